// Auto-connect on the GUI thread, and idle CPU.
//
// The stall benchmarks run the GUI thread's event loop with a 1 ms probe timer for
// three auto-connect periods and report the longest gap between two probes: with
// the link manager's own timer (the port listing runs on its scanner thread), and,
// as the reference, with the listing done on the GUI thread twice per period as
// the pass once did.
//
// The idle benchmarks start a process offscreen, let it settle, and report its CPU
// use over 60 s: the program without a vehicle, and a bare Qt Quick window of the
// same size. Run them in a network namespace of their own (the program listens on
// UDP 14550), e.g.  unshare -n sh -c 'ip link set lo up; build/bench/comm/links/bench_auto_connect'

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "LinkHost.h"
#include "LinkManager.h"
#include "ProgramProcess.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QSerialPortInfo>
#include <QTimer>

#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

constexpr int kPeriodMSecs = 3000;   // the link manager's auto-connect period
constexpr int kIdleSeconds = 60;     // the idle benchmarks' measuring time

// Listens on a free port instead of 14550; every other setting is the default.
class BenchLinkHost : public LinkHost
{
public:
    quint32 udpListenPort() override { return 0; }
};

QGuiApplication* guiApplication()
{
    static int argc = 1;
    static char name[] = "bench_auto_connect";
    static char* argv[] = { name, nullptr };
    static QGuiApplication* app = nullptr;
    if (!app) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QGuiApplication(argc, argv);
        BenchSupport::useProgramLogging();
    }
    return app;
}

// Runs the event loop for the time and returns the longest gap between two ticks of
// a 1 ms timer, in milliseconds.
double longestStall(int msecs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    probe.start();
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
    return longest / 1e6;
}

// CPU seconds (user and system) the process has used so far.
double cpuSeconds(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; i++) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

} // namespace

static void BM_SerialPortListing(benchmark::State& state)
{
    guiApplication();
    int ports = 0;
    for (auto _ : state) {
        const QList<QSerialPortInfo> list = QSerialPortInfo::availablePorts();
        ports = list.size();
        benchmark::DoNotOptimize(ports);
    }
    state.counters["ports"] = ports;
}
BENCHMARK(BM_SerialPortListing)->Unit(benchmark::kMillisecond)->Iterations(10);

static void BM_GuiThreadStall_AutoConnect(benchmark::State& state)
{
    guiApplication();
    BenchLinkHost host;
    setLinkHost(&host);
    double stall = 0;
    int passes = 0;
    for (auto _ : state) {
        LinkManager manager(nullptr, nullptr);
        QObject::connect(&manager, &LinkManager::commPortsChanged, [&passes] { passes++; });
        manager.setToolbox(nullptr);   // starts the auto-connect timer
        stall = longestStall(3 * kPeriodMSecs + 500);
        manager.disconnectAll();
    }
    setLinkHost(nullptr);
    state.counters["max_stall_ms"] = stall;
    state.counters["passes"] = passes;
}
BENCHMARK(BM_GuiThreadStall_AutoConnect)->Unit(benchmark::kMillisecond)->Iterations(1);

// The machine's own floor: the probe alone.
static void BM_GuiThreadStall_ProbeOnly(benchmark::State& state)
{
    guiApplication();
    double stall = 0;
    for (auto _ : state) {
        stall = longestStall(3 * kPeriodMSecs + 500);
    }
    state.counters["max_stall_ms"] = stall;
}
BENCHMARK(BM_GuiThreadStall_ProbeOnly)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_GuiThreadStall_ListingOnGuiThread(benchmark::State& state)
{
    guiApplication();
    double stall = 0;
    for (auto _ : state) {
        QTimer pass;
        pass.setInterval(kPeriodMSecs);
        QObject::connect(&pass, &QTimer::timeout, [] {
            benchmark::DoNotOptimize(QSerialPortInfo::availablePorts());
            benchmark::DoNotOptimize(QSerialPortInfo::availablePorts());
        });
        pass.start();
        stall = longestStall(3 * kPeriodMSecs + 500);
    }
    state.counters["max_stall_ms"] = stall;
}
BENCHMARK(BM_GuiThreadStall_ListingOnGuiThread)->Unit(benchmark::kMillisecond)->Iterations(1);

// arg 0: a bare Qt Quick window (this benchmark started with --bare-window);
// arg 1: the program without a vehicle.
static void BM_IdleCpu(benchmark::State& state)
{
    const bool program = state.range(0) == 1;
    QTemporaryDir bin;
    QTemporaryDir home;
    const QString executable = program ? ProgramProcess::copyForTestUser(bin, QStringLiteral(SKYLOOM_PROGRAM), QStringLiteral("skyloom"))
                                       : QString::fromLocal8Bit(qgetenv("BENCH_SELF"));
    if (executable.isEmpty() || !ProgramProcess::prepareHome(home.path())) {
        state.SkipWithError("cannot prepare the process");
        return;
    }
    qputenv("SKYLOOM_AS_TEST_USER", SKYLOOM_AS_TEST_USER_SCRIPT);
    if (program && !ProgramProcess::handHomeToTestUser(home.path())) {
        state.SkipWithError("cannot hand the home folder to the test user");
        return;
    }
    double percent = 0;
    double cpuMs = 0;
    for (auto _ : state) {
        ProgramProcess::Program process(executable, home.path(), ProgramProcess::uniqueGuardKey(), program);
        process.setEnvironmentValue(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        process.start(program ? QStringList() : QStringList{ QStringLiteral("--bare-window") });
        if (program && !process.waitForOutput(QString::fromLatin1(ProgramProcess::kRootWindowLine))) {
            state.SkipWithError("the program did not start");
            break;
        }
        ::sleep(5);   // start-up settles
        const qint64 pid = process.processId();
        const double before = cpuSeconds(pid);
        ::sleep(kIdleSeconds);
        const double after = cpuSeconds(pid);
        cpuMs = 1000.0 * (after - before);
        percent = 100.0 * (after - before) / kIdleSeconds;
        process.signal(SIGTERM);
        process.waitForFinished(10000);
    }
    ProgramProcess::takeHomeBack(home.path());
    state.counters["cpu_percent"] = percent;
    state.counters["cpu_ms"] = cpuMs;
}
BENCHMARK(BM_IdleCpu)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

// With --bare-window this program is the bare Qt Quick window of the idle benchmark.
int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0) {
        QGuiApplication app(argc, argv);
        QQmlApplicationEngine engine;
        engine.loadData("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                        "Window { visible: true; width: 1280; height: 800; color: \"#222222\" }\n");
        return engine.rootObjects().isEmpty() ? 1 : app.exec();
    }
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n > 0) {
        qputenv("BENCH_SELF", QByteArray(self, int(n)));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
