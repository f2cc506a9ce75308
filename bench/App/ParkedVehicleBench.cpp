// The whole program as the operator runs it while its vehicle stands still: the real
// executable, started as the test user in a fresh home, its window on the fly view (the
// view it opens with) drawn offscreen in software, listening on UDP 14550 as it always
// does. The figures are the frames its window draws a second and its share of a core
// (the whole process and its GUI thread, from /proc over the measuring window), beside
// the machine's load average meanwhile (the machine may be shared).
//
// BM_ParkedVehicle/0, the peer: a vehicle that only sends its heartbeat (a PX4 quad
// of the fake vehicle, once a second, from this process). BM_ParkedVehicle/1: the PX4
// autopilot kit's simulated quad standing on the ground with its estimator settled,
// sending its own streams to the program. Frames are counted from the render loop's
// own log line, one a frame ("Frame rendered with").
//
// Each start waits until the program has added the vehicle and ended its connect
// sequence (for the kit also until the autopilot is ready to take off), then lets the
// program settle before it measures. Run as root (the kit runs as root, the program as
// the test user), in a network namespace of its own:
//   scripts/own-netns.sh build/bench/App/bench_parked_vehicle --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>

#include "FakeVehicle.h"
#include "ProgramProcess.h"
#include "Px4Kit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include <unistd.h>

namespace {

constexpr const char* kFrameLine = "Frame rendered with";
constexpr const char* kVehicleLine = "Adding new vehicle";
constexpr const char* kConnectedLine = "initialConnectComplete";
constexpr int kStartMSecs = 60000;       // the program adds the vehicle within this time
constexpr int kConnectMSecs = 180000;    // its connect sequence ends within this time
constexpr int kKitReadyMSecs = 120000;   // the kit's estimator is ready within this time
constexpr int kSettleMSecs = 10000;      // the program has settled this long after that
constexpr int kWindowMSecs = 30000;      // the measuring window

QCoreApplication* application()
{
    static int argc = 1;
    static char name[] = "bench_parked_vehicle";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return app;
}

// Runs the event loop (the fake vehicle and the process's output are served meanwhile).
void spin(int msecs)
{
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename Condition>
bool spinUntil(Condition condition, int msecs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < msecs) {
        spin(50);
    }
    return condition();
}

// The program copied once into a folder the test user may enter.
struct Executable
{
    QTemporaryDir folder;
    QString path;

    Executable()
    {
        path = ProgramProcess::copyForTestUser(folder, QStringLiteral(SKYLOOM_PROGRAM), QStringLiteral("skyloom"));
        qputenv("SKYLOOM_AS_TEST_USER", SKYLOOM_AS_TEST_USER_SCRIPT);
    }
};

// Destroyed at exit, so its folder goes with the run.
Executable& executable()
{
    static Executable made;
    return made;
}

// A fresh home folder handed to the test user; taken back when it goes.
struct Home
{
    QTemporaryDir dir;
    bool ok = false;

    Home() { ok = dir.isValid() && ProgramProcess::prepareHome(dir.path()) && ProgramProcess::handHomeToTestUser(dir.path()); }
    ~Home() { ProgramProcess::takeHomeBack(dir.path()); }
};

// User and system CPU time of a process, or of one of its threads, in milliseconds.
double cpuMsecs(const QString& statPath)
{
    QFile stat(statPath);
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // The fields after the command's closing parenthesis: state is the 3rd field, utime the 14th.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() <= 12) {
        return 0;
    }
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

double loadAverage()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    return load.open(QIODevice::ReadOnly) ? load.readAll().split(' ').value(0).toDouble() : 0;
}

// The kit's commander says the vehicle may take off: its estimator has a position and its
// home is set.
bool kitReady(const Px4Kit& kit)
{
    QFile log(kit.logPath());
    return log.open(QIODevice::ReadOnly) && log.readAll().contains("Ready for takeoff");
}

} // namespace

// arg 0: a heartbeats-only vehicle (the peer); arg 1: the PX4 kit's quad on the ground.
static void BM_ParkedVehicle(benchmark::State& state)
{
    application();
    const bool withKit = state.range(0) == 1;
    if (executable().path.isEmpty()) {
        state.SkipWithError("cannot copy the program for the test user");
        return;
    }
    if (withKit && Px4Kit::location().isEmpty()) {
        state.SkipWithError("the PX4 autopilot kit (../shared/px4-sitl) is not here");
        return;
    }
    for (auto _ : state) {
        Home home;
        if (!home.ok) {
            state.SkipWithError("cannot prepare the home folder");
            break;
        }
        // The vehicle of this start only: the other case's vehicle would be a second one.
        std::unique_ptr<FakeVehicle> heartbeats;
        QTemporaryDir kitWork;
        std::unique_ptr<Px4Kit> autopilot;
        if (withKit) {
            autopilot = std::make_unique<Px4Kit>(kitWork.path());
            QString error;
            if (!autopilot->start(&error, QStringLiteral("sihsim_quadx"), 14550)) {
                state.SkipWithError(qPrintable(QStringLiteral("the autopilot did not start: %1").arg(error)));
                break;
            }
        } else {
            heartbeats = std::make_unique<FakeVehicle>(1, 1);
            heartbeats->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
            heartbeats->addUdpTransport(14550);
            heartbeats->startHeartbeats(1000);
        }
        ProgramProcess::Program program(executable().path, home.dir.path(), ProgramProcess::uniqueGuardKey(),
                                        ProgramProcess::runningAsRoot());
        program.setEnvironmentValue(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        program.setEnvironmentValue(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.scenegraph.time.renderloop.debug=true"));
        program.start({ QStringLiteral("--logging:MultiVehicleManagerLog,InitialConnectStateMachineLog") });
        const bool added = spinUntil([&]() { return program.output().contains(QLatin1String(kVehicleLine)) || !program.running(); },
                                     kStartMSecs)
                           && program.running();
        const bool connected = added
                               && spinUntil([&]() { return program.output().contains(QLatin1String(kConnectedLine)) || !program.running(); },
                                            kConnectMSecs);
        const bool ready = connected && (!autopilot || spinUntil([&]() { return kitReady(*autopilot); }, kKitReadyMSecs));
        if (!ready || !program.running()) {
            state.SkipWithError(qPrintable(QStringLiteral("%1: %2")
                                               .arg(!added ? QStringLiteral("no vehicle added")
                                                           : !connected ? QStringLiteral("the connect sequence did not end")
                                                                        : QStringLiteral("the autopilot was not ready"))
                                               .arg(program.output().right(2000))));
            program.signal(SIGTERM);
            program.waitForFinished(10000);
            if (autopilot) {
                autopilot->stop();
            }
            break;
        }
        spin(kSettleMSecs);

        const qint64 pid = program.processId();
        const QString processStat = QStringLiteral("/proc/%1/stat").arg(pid);
        const QString guiStat = QStringLiteral("/proc/%1/task/%1/stat").arg(pid);
        const int outputBefore = program.output().size();
        const double loadBefore = loadAverage();
        const double processBefore = cpuMsecs(processStat);
        const double guiBefore = cpuMsecs(guiStat);
        QElapsedTimer wall;
        wall.start();
        spin(kWindowMSecs);
        const double processMs = cpuMsecs(processStat) - processBefore;
        const double guiMs = cpuMsecs(guiStat) - guiBefore;
        const double wallMs = double(wall.nsecsElapsed()) / 1e6;
        const int frames = program.output().mid(outputBefore).count(QLatin1String(kFrameLine));

        state.SetIterationTime(wallMs / 1e3);
        state.counters["frames_per_s"] = frames * 1000.0 / wallMs;
        state.counters["program_cpu_pct"] = 100.0 * processMs / wallMs;
        state.counters["gui_cpu_pct"] = 100.0 * guiMs / wallMs;
        state.counters["machine_load"] = (loadBefore + loadAverage()) / 2;
        program.signal(SIGTERM);
        if (!program.waitForFinished(10000)) {
            program.signal(SIGKILL);
            program.waitForFinished(5000);
        }
        if (autopilot) {
            autopilot->stop();
        }
    }
}
BENCHMARK(BM_ParkedVehicle)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
