/*
 * Runs a PX4 autopilot for a test out of a private copy of the kit, and re-runs test functions in
 * a network namespace of their own. start() makes the copy, claims an instance and launches it
 * through the kit's start.sh, moving on to another instance when that fails. From then on
 * _instance and _claim belong together: both are set by a successful start, and both are cleared
 * by stop() or a failed restart. command() and setParameter() reach the running autopilot through
 * the copy's px4-* programs and that instance number. The namespace part works across two
 * processes, where the parent reads the child's output to learn how long it waited for an
 * instance.
 */
#include "Px4Kit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextStream>

#include <unistd.h>

QString Px4Kit::location()
{
    const QString configured = qEnvironmentVariable("SKYLOOM_PX4_KIT");
    // Order matters: a folder named in SKYLOOM_PX4_KIT wins over the usual places, provided it
    // holds a start.sh.
    for (const QString& candidate : { configured,
                                      QStringLiteral(SKYLOOM_SOURCE_DIR "/../shared/px4-sitl"),
                                      QStringLiteral(SKYLOOM_SOURCE_DIR "/../../shared/px4-sitl"),
                                      QStringLiteral("/work/shared/px4-sitl") }) {
        // An unset variable gives an empty candidate, which would otherwise test for /start.sh in
        // the root folder.
        if (!candidate.isEmpty() && QFileInfo::exists(candidate + QStringLiteral("/start.sh"))) {
            return QFileInfo(candidate).canonicalFilePath();
        }
    }
    return QString();
}

// The variable is set on the child's command line by runInOwnNamespace(). Without this check
// PX4KIT_IN_OWN_NAMESPACE would start a further child from inside the child, and so on without
// end.
bool Px4Kit::inOwnNamespace()
{
    return qEnvironmentVariable("SKYLOOM_TEST_NETNS") == QLatin1String("1");
}

int Px4Kit::runInOwnNamespace(const QString& testFunction, int timeoutMs)
{
    // Tried out on a harmless command first, so that a machine that allows no namespace, or has no
    // unshare, gives NoNamespace and a skipped test, not a failed one.
    if (QProcess::execute(QStringLiteral("unshare"), { QStringLiteral("-n"), QStringLiteral("true") }) != 0) {
        return NoNamespace;
    }
    // A new network namespace starts with its loopback down, hence the ip command. Both unshare
    // and the shell's exec replace their own process, so the test program keeps the process id
    // that child.kill() strikes.
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    // No cap on warnings: a long run against the autopilot's chatter may pass Qt Test's 2000,
    // which would end the function in the middle.
    child.start(QStringLiteral("unshare"),
                { QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                  QStringLiteral("ip link set lo up && SKYLOOM_TEST_NETNS=1 exec \"$0\" -maxwarnings 0 \"$1\""),
                  QCoreApplication::applicationFilePath(), testFunction });
    QTextStream out(stdout);
    // The time the function spent waiting for a free instance (it says so) is not its own:
    // the allowance grows by it.
    qint64 allowed = timeoutMs;
    // Output arrives in arbitrary pieces, so the tail of an unfinished line stays here until its
    // newline comes; a marker split over two reads is still found.
    QByteArray unread;
    auto forward = [&]() {
        const QByteArray chunk = child.readAll();
        out << chunk;
        out.flush();
        unread += chunk;
        int end = -1;
        while ((end = unread.indexOf('\n')) >= 0) {
            const QByteArray line = unread.left(end);
            unread.remove(0, end + 1);
            // With timeoutMs 60000, a line ending in the marker and " 5000" raises the allowance
            // to 65000 ms. Several such lines add up.
            const int at = line.indexOf(waitedMarker());
            if (at >= 0) {
                allowed += line.mid(at + int(qstrlen(waitedMarker()))).trimmed().toLongLong();
            }
        }
    };
    // Forward as it comes, so a hanging autopilot test shows where it hangs.
    QObject::connect(&child, &QProcess::readyRead, forward);
    QElapsedTimer clock;
    clock.start();
    // Waking every half second lets the time limit be checked. The state is asked as well because
    // waitForFinished() also returns false for a process that is no longer running.
    while (!child.waitForFinished(500) && child.state() != QProcess::NotRunning) {
        if (clock.elapsed() > allowed) {
            child.kill();
            child.waitForFinished(5000);
            forward();
            return -1;
        }
    }
    // Picks up what was written between the last readyRead and the exit.
    forward();
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

// Three tries of up to 20 s each. The text of failed tries is returned when all three fail, and
// dropped when a later one succeeds.
QString Px4Kit::setParameter(const QString& name, const QString& value) const
{
    QString said;
    for (int attempt = 1; attempt <= 3; attempt++) {
        int exitCode = -1;
        const QString answer = command(QStringLiteral("param"), { QStringLiteral("set"), name, value }, 20000, &exitCode);
        if (exitCode == 0) {
            return QString();
        }
        said += QStringLiteral("param set %1 %2, try %3 (exit %4): %5\n").arg(name, value).arg(attempt).arg(exitCode).arg(answer.trimmed());
    }
    return said;
}

const char* Px4Kit::waitedMarker()
{
    return "Px4Kit: ms waited for a free PX4 instance:";
}

// Unset, not a number or negative falls back to 240000; 0 is accepted as given.
int Px4Kit::instancePatienceMs()
{
    bool ok = false;
    const int configured = qEnvironmentVariableIntValue("SKYLOOM_PX4_WAIT_MS", &ok);
    return ok && configured >= 0 ? configured : 240000;
}

QString Px4Kit::currentTestCase()
{
    QString testCase = QString::fromLatin1(QTest::currentTestFunction());
    const char* row = QTest::currentDataTag();
    if (row && *row) {
        testCase += QLatin1Char(':') + QString::fromLatin1(row);
    }
    return testCase;
}

Px4Kit::Px4Kit(const QString& workDir)
    : _work(workDir)
{
}

Px4Kit::~Px4Kit()
{
    stop();
}

bool Px4Kit::_makeCopy(QString* error)
{
    const QString original = location();
    if (original.isEmpty()) {
        *error = QStringLiteral("The PX4 autopilot kit (../shared/px4-sitl) is not here");
        return false;
    }
    _kit = _work + QStringLiteral("/px4-kit");
    // A later start() in the same work folder uses the copy again; QFile::link() and QFile::copy()
    // refuse a target that exists.
    if (QFileInfo::exists(_kit + QStringLiteral("/start.sh"))) {
        return true;
    }
    // etc is a link, not a copy: a change to a file under etcPath() changes the kit itself.
    if (!QDir().mkpath(_kit + QStringLiteral("/bin"))
        || !QFile::link(original + QStringLiteral("/etc"), _kit + QStringLiteral("/etc"))
        || !QFile::copy(original + QStringLiteral("/start.sh"), _kit + QStringLiteral("/start.sh"))
        || !QFile::copy(original + QStringLiteral("/stop.sh"), _kit + QStringLiteral("/stop.sh"))) {
        *error = QStringLiteral("Cannot make a copy of the PX4 kit in %1").arg(_kit);
        return false;
    }
    const QFileInfoList commands = QDir(original + QStringLiteral("/bin")).entryInfoList(QDir::Files);
    for (const QFileInfo& command : commands) {
        const QString target = _kit + QStringLiteral("/bin/") + command.fileName();
        QFile file(command.filePath());
        // Four bytes leave room for "px4" and a newline. The size is looked at first, so larger
        // programs are not read.
        const bool namesPx4 = command.size() <= 4 && file.open(QIODevice::ReadOnly) && file.readAll().startsWith("px4");
        bool made = false;
        if (command.fileName() == QLatin1String("px4")) {
            made = QFile::link(command.filePath(), target);
        } else if (namesPx4) {
            // A relative link, resolved inside the copy's bin folder, where px4 is itself a link
            // to the kit's program.
            made = QFile::link(QStringLiteral("px4"), target);
        } else {
            made = QFile::copy(command.filePath(), target);
        }
        if (!made) {
            *error = QStringLiteral("Cannot make %1").arg(target);
            return false;
        }
    }
    return true;
}

bool Px4Kit::start(QString* error, const QString& model, int gcsPort)
{
    QString ignored;
    if (!error) {
        error = &ignored;
    }
    stop();
    if (!_makeCopy(error)) {
        return false;
    }
    _run = _work + QStringLiteral("/px4-run");
    // Each instance the autopilot itself finds free is tried once; one that fails to start
    // (an autopilot of someone else's starting there at the same moment, say) gives way to
    // the next.
    QString failures;
    // Handed to the claim as the numbers ruled out, which is what ends the loop when one instance
    // after another fails.
    std::vector<int> tried;
    Px4InstanceClaim claim;
    std::string busy;
    int waited = 0;
    while (claim.claimFirstFreeWaiting(Px4InstanceClaim::preferredOrder(), tried, &busy, instancePatienceMs(), &waited)) {
        // runInOwnNamespace() looks for this line in the child's output, so its form must match
        // what is parsed there. Waits under a second are not reported.
        if (waited >= 1000) {
            QTextStream(stdout) << waitedMarker() << ' ' << waited << '\n';
        }
        busy.clear();
        const int instance = claim.instance();
        tried.push_back(instance);
        QString failure;
        if (_startInstance(instance, model, gcsPort, &failure)) {
            _instance = instance;
            // The claim must outlive this function, as it keeps our other test programs off the
            // instance while the autopilot runs.
            _claim = std::make_unique<Px4InstanceClaim>(std::move(claim));
            return true;
        }
        failures += failure;
        claim.release();
    }
    *error = QStringLiteral("No PX4 instance (0-9) could be started here:\n") + QString::fromStdString(busy) + failures;
    return false;
}

bool Px4Kit::_startInstance(int instance, const QString& model, int gcsPort, QString* failure)
{
    QProcess start;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PX4_GCS_PORT"), QString::number(gcsPort));
    start.setProcessEnvironment(env);
    // On a machine busy with other tests the kit's vehicle lost its simulated sensors
    // in mid-air ("No valid data from barometer", then Descend) or fell behind the
    // waits of the test. The autopilot gives most of its threads real-time priorities
    // itself, but those it starts as ordinary ones then wait behind the tests. Started at
    // the lowest real-time priority, they go first; the whole autopilot needs about a
    // tenth of a core. Where that is not allowed it starts as before.
    QStringList command { QStringLiteral("sh"), _kit + QStringLiteral("/start.sh"), _run, QString::number(instance), model };
    // Found out once per test program and remembered, so later starts do not run chrt for the
    // answer again.
    static const bool realTime = ::geteuid() == 0
        && QProcess::execute(QStringLiteral("chrt"), { QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("true") }) == 0;
    if (realTime) {
        command = QStringList { QStringLiteral("chrt"), QStringLiteral("-f"), QStringLiteral("1") } + command;
    }
    QTextStream(stdout) << "PX4 kit instance " << instance << " (" << model << ")"
                        << (realTime ? " starts at real-time priority\n" : " starts at normal priority (no real-time priority allowed)\n");
    // The list is passed by reference, so takeFirst() has already removed the program's name from
    // it when start() reads the arguments.
    start.start(command.takeFirst(), command);
    if (start.waitForFinished(60000) && start.exitCode() == 0) {
        return true;
    }
    *failure = QStringLiteral("instance %1: %2\n").arg(instance).arg(QString::fromLocal8Bit(start.readAllStandardError()));
    QFile log(logPath());
    if (log.open(QIODevice::ReadOnly)) {
        *failure += QString::fromLocal8Bit(log.readAll().right(600));
    }
    // Clears away what may have come up before the failure or the 60 s limit, since the next try
    // uses the same run folder.
    QProcess::execute(QStringLiteral("sh"), { _kit + QStringLiteral("/stop.sh"), _run });
    return false;
}

bool Px4Kit::restartAs(QString* error, const QString& model, const std::function<void()>& whileStopped, int gcsPort)
{
    QString ignored;
    if (!error) {
        error = &ignored;
    }
    if (_instance < 0) {
        *error = QStringLiteral("No autopilot runs to be started again");
        return false;
    }
    // Not stop(), which would give up the claim and let another program take the number in
    // between. running() therefore stays true while whileStopped runs.
    QProcess::execute(QStringLiteral("sh"), { _kit + QStringLiteral("/stop.sh"), _run });
    if (whileStopped) {
        whileStopped();
    }
    if (_startInstance(_instance, model, gcsPort, error)) {
        return true;
    }
    // No other instance is tried, since that would change the system id and ports. The object is
    // then as before start().
    _instance = -1;
    _claim.reset();
    return false;
}

bool Px4Kit::alive() const
{
    if (_instance < 0) {
        return false;
    }
    QFile pidFile(_run + QStringLiteral("/px4.pid"));
    if (!pidFile.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray pid = pidFile.readAll().trimmed();
    // An empty pid would leave just /proc/, which exists, and so count as alive.
    return !pid.isEmpty() && QFileInfo::exists(QStringLiteral("/proc/%1").arg(QString::fromLatin1(pid)));
}

// Does nothing when no autopilot was started, so start() and the destructor can call it freely.
// The claim goes last: released earlier, the instance could be claimed while its autopilot still
// runs.
void Px4Kit::stop()
{
    if (_instance < 0) {
        return;
    }
    QProcess::execute(QStringLiteral("sh"), { _kit + QStringLiteral("/stop.sh"), _run });
    _instance = -1;
    _claim.reset();
}

QString Px4Kit::command(const QString& name, const QStringList& args, int timeoutMs, int* exitCode) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(rootfs());
    // For example, command("param", {"set", name, value}) on instance 3 runs bin/px4-param
    // --instance 3 set name value.
    process.start(_kit + QStringLiteral("/bin/px4-") + name, QStringList { QStringLiteral("--instance"), QString::number(_instance) } + args);
    const bool finished = process.waitForFinished(timeoutMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(2000);
    }
    // -1 also stands for a program that crashed or could not be started. The output is returned in
    // any case, with whatever was printed before a time-out.
    if (exitCode) {
        *exitCode = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    return QString::fromLocal8Bit(process.readAll());
}
