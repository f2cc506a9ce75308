#pragma once

#include <QString>
#include <QStringList>
#include <QTest>

#include "Px4Instance.h"

#include <functional>
#include <memory>

// The PX4 autopilot kit (../shared/px4-sitl) for tests: finds it, runs it from a working
// copy, picks an instance no other test program holds and runs its shell commands.
//
// The kit's bin/px4-* commands may arrive as small plain files naming "px4" instead of
// links to it, and start.sh then fails; the working copy has real links in their place.
// Instances 0-9 are shared by every program on the machine (PX4 keeps a lock and a
// command socket per instance in /tmp): start() takes one through Px4InstanceClaim, which
// passes over instances any autopilot runs and ones another test program of ours holds.
class Px4Kit
{
public:
    // Exit code of runInOwnNamespace() when no network namespace can be made.
    static constexpr int NoNamespace = 77;

    // The kit's folder, or empty when the kit is not here.
    static QString location();
    // True inside the network namespace runInOwnNamespace() made.
    static bool inOwnNamespace();
    // Runs the given test function of this test program again inside a network namespace
    // of its own, with the loopback interface up; its output goes to this one's. Returns
    // its exit code, or NoNamespace.
    static int runInOwnNamespace(const QString& testFunction, int timeoutMs);
    // The running test function with its data row ("function:row"), as the command line
    // of a Qt test program selects it: a row re-run in the namespace runs only itself.
    static QString currentTestCase();
    // How long start() waits for an instance to come free when all are in use
    // (SKYLOOM_PX4_WAIT_MS, 240 s by default), and the line it prints when it waited.
    static int instancePatienceMs();
    static const char* waitedMarker();

    // workDir: a writable folder the kit copy and the autopilot's rootfs go in.
    explicit Px4Kit(const QString& workDir);
    ~Px4Kit();
    Px4Kit(const Px4Kit&) = delete;
    Px4Kit& operator=(const Px4Kit&) = delete;

    // Starts an autopilot (returns once it is up; its estimator needs 20-40 s more before
    // it can arm). Its ground-station link sends to 127.0.0.1:gcsPort.
    bool start(QString* error, const QString& model = QStringLiteral("sihsim_quadx"), int gcsPort = 14550);
    // Stops the autopilot and starts it again from defaults as that model on the same
    // instance: the same system id and ports, so to a station the same sender, now
    // another vehicle; whileStopped, when given, runs between. The instance stays claimed.
    bool restartAs(QString* error, const QString& model, const std::function<void()>& whileStopped = nullptr, int gcsPort = 14550);
    void stop();
    bool running() const { return _instance >= 0; }
    // The started autopilot's process is still there (it can die on its own).
    bool alive() const;

    int instance() const { return _instance; }
    int systemId() const { return _instance + 1; }
    // The kit copy's folder: etc/ and bin/ as in the kit.
    QString kitPath() const { return _kit; }
    QString etcPath() const { return _kit + QStringLiteral("/etc"); }
    QString rootfs() const { return _run + QStringLiteral("/rootfs"); }
    QString logPath() const { return _run + QStringLiteral("/px4.log"); }

    // Runs bin/px4-<name> --instance N with args from the rootfs and returns what it
    // printed (stdout and stderr); exitCode gets its exit code (-1 on a time-out).
    QString command(const QString& name, const QStringList& args, int timeoutMs = 10000, int* exitCode = nullptr) const;
    // Sets one of the autopilot's parameters through its shell. Returns an empty string
    // once it is set, else what the shell said. On a busy machine the shell's client may
    // not get through to the autopilot in time: setting a value again is harmless, so it
    // tries a few times before giving up.
    QString setParameter(const QString& name, const QString& value) const;

private:
    bool _makeCopy(QString* error);
    // Runs start.sh for that instance; failure gets what went wrong when it did not start.
    bool _startInstance(int instance, const QString& model, int gcsPort, QString* failure);

    QString _work;
    QString _kit;
    QString _run;
    int _instance = -1;
    std::unique_ptr<Px4InstanceClaim> _claim;
};

// First statement of a test function (or of each row of one) that talks to the kit on fixed ports (UDP 14550):
// skips with a clear message without the kit or a network namespace; outside the
// namespace it runs this function again inside one and checks how that went.
#define PX4KIT_IN_OWN_NAMESPACE(timeoutMs)                                                                   \
    do {                                                                                                     \
        if (Px4Kit::location().isEmpty()) {                                                                  \
            QSKIP("The PX4 autopilot kit (../shared/px4-sitl) is not here: the autopilot test is skipped");  \
        }                                                                                                    \
        if (!Px4Kit::inOwnNamespace()) {                                                                     \
            const int px4kitExit = Px4Kit::runInOwnNamespace(Px4Kit::currentTestCase(), (timeoutMs));           \
            if (px4kitExit == Px4Kit::NoNamespace) {                                                         \
                QSKIP("No network namespace can be made here (needs root): the autopilot test is skipped");  \
            }                                                                                                \
            QCOMPARE(px4kitExit, 0);                                                                         \
            return;                                                                                          \
        }                                                                                                    \
    } while (false)

// As PX4KIT_IN_OWN_NAMESPACE, for a test that needs only the kit (a free GCS port, say).
#define PX4KIT_REQUIRED()                                                                                    \
    do {                                                                                                     \
        if (Px4Kit::location().isEmpty()) {                                                                  \
            QSKIP("The PX4 autopilot kit (../shared/px4-sitl) is not here: the autopilot test is skipped");  \
        }                                                                                                    \
    } while (false)
