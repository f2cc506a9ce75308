// From the process start to what the operator first sees, against a bare process doing
// the least that shows the same thing, started the same way in the same run.
//
// BM_FirstFrame: the time from the process start until the window's first frame is
// drawn (offscreen, software scene graph; the frame is the render loop's own log line
// "Frame rendered with ..."). Arg 0, the peer: a bare Qt Quick window of the program's
// size (this benchmark with --bare-window); arg 1: the program's first start in a fresh
// home; arg 2: the program's later start, in a home an earlier run has used. The root
// window's log line is timed beside it.
//
// BM_VehicleShown: a vehicle is already sending its heartbeat once a second to UDP
// 14550 on 127.0.0.1 (a thread of the benchmark) when the process starts. Arg 0, the
// peer: a bare receiver on the MAVLink project's C library bound to 14550 (this
// benchmark with --first-heartbeat) until its first heartbeat; arg 1: the program in a
// fresh home until it adds the vehicle ("Adding new vehicle"). Each start comes at a
// random moment of the heartbeat's second (seven repetitions for that spread). Besides
// the time from the start, heartbeat_to_shown_ms is the time since the last heartbeat sent before it:
// what the process adds once a heartbeat can reach it.
//
// Every process runs as the test user (the program refuses root) and in a network
// namespace of its own (the program listens on UDP 14550), e.g.
//   scripts/own-netns.sh build/bench/App/bench_start_to_screen --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>

#include "ProgramProcess.h"
#ifdef SKYLOOM_HAVE_MAVLINK_REFERENCE
#include "reference_receiver.h"
#endif

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr const char* kFrameLine = "Frame rendered with";
constexpr const char* kVehicleLine = "Adding new vehicle";
constexpr const char* kFirstHeartbeatLine = "First heartbeat from system";
constexpr quint16 kVehiclePort = 14550;
constexpr int kHeartbeatMSecs = 1000;
constexpr int kWaitMSecs = 30000;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start, Clock::time_point then)
{
    return std::chrono::duration<double, std::milli>(then - start).count();
}

QCoreApplication* application()
{
    static int argc = 1;
    static char name[] = "bench_start_to_screen";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return app;
}

QString& selfPath()
{
    static QString path;
    return path;
}

// The executables the test user runs, copied once into a folder it may enter.
struct Executables
{
    QTemporaryDir folder;
    QString program;
    QString self;

    Executables()
    {
        program = ProgramProcess::copyForTestUser(folder, QStringLiteral(SKYLOOM_PROGRAM), QStringLiteral("skyloom"));
        self = ProgramProcess::copyForTestUser(folder, selfPath(), QStringLiteral("bench_start_to_screen"));
        qputenv("SKYLOOM_AS_TEST_USER", SKYLOOM_AS_TEST_USER_SCRIPT);
    }
    bool ok() const { return !program.isEmpty() && !self.isEmpty(); }
};

// Destroyed at exit, so its folder goes with the run.
Executables& executables()
{
    static Executables made;
    return made;
}

// A fresh home folder handed to the test user; taken back when it goes.
struct Home
{
    QTemporaryDir dir;
    bool ok = false;

    Home() { ok = dir.isValid() && ProgramProcess::prepareHome(dir.path()) && ProgramProcess::handHomeToTestUser(dir.path()); }
    ~Home() { ProgramProcess::takeHomeBack(dir.path()); }
    QString path() const { return dir.path(); }
};

// Waits for the text in the process's output; the moment it came, or nothing.
bool waitForLine(ProgramProcess::Program& process, const QString& text, Clock::time_point* when)
{
    if (!process.waitForOutput(text, kWaitMSecs)) {
        return false;
    }
    *when = Clock::now();
    return true;
}

void stop(ProgramProcess::Program& process)
{
    process.signal(SIGTERM);
    if (!process.waitForFinished(10000)) {
        process.signal(SIGKILL);
        process.waitForFinished(5000);
    }
}

// A vehicle's heartbeat sent to 127.0.0.1:14550 once a second from a thread of its own,
// the moment of each send kept.
class HeartbeatSender
{
public:
    HeartbeatSender()
    {
        _thread = std::thread([this]() { run(); });
    }
    ~HeartbeatSender()
    {
        _stop = true;
        _thread.join();
    }

    // The last send at or before the moment; false when none was.
    bool lastSendBefore(Clock::time_point moment, Clock::time_point* sent)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        bool found = false;
        for (const Clock::time_point& at : _sends) {
            if (at <= moment) {
                *sent = at;
                found = true;
            }
        }
        return found;
    }

private:
    void run()
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in target {};
        target.sin_family = AF_INET;
        target.sin_port = htons(kVehiclePort);
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        uint8_t frame[280];
        Clock::time_point next = Clock::now();
        while (!_stop) {
#ifdef SKYLOOM_HAVE_MAVLINK_REFERENCE
            const uint16_t length = reference_pack_heartbeat(1, frame);
#else
            const uint16_t length = 0;
#endif
            {
                std::lock_guard<std::mutex> lock(_mutex);
                _sends.push_back(Clock::now());
            }
            ::sendto(fd, frame, length, 0, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
            next += std::chrono::milliseconds(kHeartbeatMSecs);
            while (!_stop && Clock::now() < next) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        ::close(fd);
    }

    std::thread _thread;
    std::atomic<bool> _stop { false };
    std::mutex _mutex;
    std::vector<Clock::time_point> _sends;
};

ProgramProcess::Program* startProcess(const QString& executable, const QString& home, const QStringList& args, bool frameLog)
{
    auto* process = new ProgramProcess::Program(executable, home, ProgramProcess::uniqueGuardKey(), true);
    process->setEnvironmentValue(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    if (frameLog) {
        process->setEnvironmentValue(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.scenegraph.time.renderloop.debug=true"));
    }
    process->start(args);
    return process;
}

} // namespace

// arg 0: a bare Qt Quick window (the peer); arg 1: the program's first start in a fresh
// home; arg 2: its later start in a home an earlier run has used.
static void BM_FirstFrame(benchmark::State& state)
{
    application();
    const int mode = int(state.range(0));
    if (!executables().ok()) {
        state.SkipWithError("cannot copy the executables for the test user");
        return;
    }
    double firstFrameMs = 0;
    double rootWindowMs = 0;
    for (auto _ : state) {
        Home home;
        if (!home.ok) {
            state.SkipWithError("cannot prepare the home folder");
            break;
        }
        const QString executable = mode == 0 ? executables().self : executables().program;
        const QStringList args = mode == 0 ? QStringList{ QStringLiteral("--bare-window") } : QStringList();
        if (mode == 2) {
            std::unique_ptr<ProgramProcess::Program> earlier(startProcess(executable, home.path(), args, true));
            Clock::time_point ignored;
            const bool drew = waitForLine(*earlier, QString::fromLatin1(kFrameLine), &ignored);
            // The earlier run settles and writes its caches before it goes.
            earlier->waitForOutput(QStringLiteral("no such line"), 3000);
            stop(*earlier);
            if (!drew) {
                state.SkipWithError("the earlier run drew no frame");
                break;
            }
        }
        const Clock::time_point start = Clock::now();
        std::unique_ptr<ProgramProcess::Program> process(startProcess(executable, home.path(), args, true));
        Clock::time_point rootWindow = start;
        if (mode != 0 && !waitForLine(*process, QString::fromLatin1(ProgramProcess::kRootWindowLine), &rootWindow)) {
            state.SkipWithError("the program made no root window");
            stop(*process);
            break;
        }
        Clock::time_point frame;
        if (!waitForLine(*process, QString::fromLatin1(kFrameLine), &frame)) {
            state.SkipWithError(qPrintable(QStringLiteral("no frame drawn: %1").arg(process->output().right(2000))));
            stop(*process);
            break;
        }
        firstFrameMs = msSince(start, frame);
        rootWindowMs = msSince(start, rootWindow);
        state.SetIterationTime(firstFrameMs / 1e3);
        stop(*process);
    }
    state.counters["first_frame_ms"] = firstFrameMs;
    if (mode != 0) {
        state.counters["root_window_ms"] = rootWindowMs;
    }
}
BENCHMARK(BM_FirstFrame)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// arg 0: the bare receiver until its first heartbeat (the peer); arg 1: the program in a
// fresh home until it adds the vehicle.
static void BM_VehicleShown(benchmark::State& state)
{
    application();
    const bool program = state.range(0) == 1;
#ifndef SKYLOOM_HAVE_MAVLINK_REFERENCE
    state.SkipWithError("built without the MAVLink project's C library (../shared/mavlink-ref)");
    return;
#endif
    if (!executables().ok()) {
        state.SkipWithError("cannot copy the executables for the test user");
        return;
    }
    // One vehicle for the whole run, and each start at a random moment of its heartbeat's
    // second: the wait for the next heartbeat is the operator's, and part of the figure.
    static HeartbeatSender* vehicle = new HeartbeatSender;
    static std::mt19937 random { std::random_device {}() };
    std::uniform_int_distribution<int> phase(0, kHeartbeatMSecs - 1);
    double shownMs = 0;
    double sinceHeartbeatMs = 0;
    for (auto _ : state) {
        Home home;
        if (!home.ok) {
            state.SkipWithError("cannot prepare the home folder");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(phase(random)));
        const Clock::time_point start = Clock::now();
        std::unique_ptr<ProgramProcess::Program> process(
            program ? startProcess(executables().program, home.path(), { QStringLiteral("--logging:MultiVehicleManagerLog") }, false)
                    : startProcess(executables().self, home.path(), { QStringLiteral("--first-heartbeat") }, false));
        Clock::time_point shown;
        if (!waitForLine(*process, QString::fromLatin1(program ? kVehicleLine : kFirstHeartbeatLine), &shown)) {
            state.SkipWithError(qPrintable(QStringLiteral("no vehicle: %1").arg(process->output().right(2000))));
            stop(*process);
            break;
        }
        Clock::time_point sent;
        if (!vehicle->lastSendBefore(shown, &sent)) {
            state.SkipWithError("no heartbeat was sent before");
            stop(*process);
            break;
        }
        shownMs = msSince(start, shown);
        sinceHeartbeatMs = msSince(sent, shown);
        state.SetIterationTime(shownMs / 1e3);
        stop(*process);
    }
    state.counters["shown_ms"] = shownMs;
    state.counters["heartbeat_to_shown_ms"] = sinceHeartbeatMs;
}
BENCHMARK(BM_VehicleShown)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(7)->UseManualTime()->Unit(benchmark::kMillisecond);

namespace {

// The peers' own processes.
int bareWindow(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                    "Window { visible: true; width: 1280; height: 800; color: \"#222222\" }\n");
    return engine.rootObjects().isEmpty() ? 1 : app.exec();
}

int firstHeartbeat()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(kVehiclePort);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        fprintf(stderr, "UDP %d is taken: run this in a network namespace of its own\n", kVehiclePort);
        return 1;
    }
#ifdef SKYLOOM_HAVE_MAVLINK_REFERENCE
    const int system = reference_wait_heartbeat(fd, kWaitMSecs);
#else
    const int system = -1;
#endif
    if (system < 0) {
        return 1;
    }
    fprintf(stderr, "%s %d\n", kFirstHeartbeatLine, system);
    fflush(stderr);
    // Until the benchmark ends it, as the program is.
    ::pause();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0) {
        return bareWindow(argc, argv);
    }
    if (argc > 1 && std::strcmp(argv[1], "--first-heartbeat") == 0) {
        return firstHeartbeat();
    }
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n > 0) {
        selfPath() = QString::fromLocal8Bit(self, int(n));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
