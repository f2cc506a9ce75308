#pragma once

// The harness of the benchmarks that time the whole program's GUI thread while a fake
// vehicle floods it: the program with its window and a vehicle whose connect sequence
// has ended, a sender that puts packed datagrams on the program's link port from a
// thread of its own (so it adds nothing to the GUI thread), and the measurement: a 5 ms
// timer on the GUI thread, and how late it comes. The window is drawn offscreen in
// software; the program refuses root, so these run as the test user.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickWindow>
#include <QTime>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "AppMessages.h"
#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "InitialConnectStateMachine.h"
#include "LinkManager.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "PacedUdpSender.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "Support/InsideApplication.h"
#include "UDPLink.h"
#include "Vehicle.h"

namespace GuiThreadBench {

constexpr int kProbeMsecs = 5;

// The program, its window and its vehicle, made once for the run.
struct Station
{
    QQuickWindow* window = nullptr;
    Vehicle* vehicle = nullptr;
    quint16 linkPort = 0;
    // The fake vehicle's UDP transport to the program's link.
    int transport = -1;
    std::unique_ptr<FakeVehicle> fake;
    std::unique_ptr<FakeParameterServer> parameters;
    QString error;
};

inline void waitFor(const std::function<bool()>& condition, int msecs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < msecs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Boots the program's window, opens a UDP link named linkName on a free port, and brings
// the fake vehicle (with parameters, so its connect sequence ends) to it; returns when
// the connect sequence has ended. On a failure, station.error says what failed.
inline bool openStation(Station& station, const QString& linkName, int vehicleId)
{
    if (!orvApp()->initForNormalAppBoot()) {
        station.error = QStringLiteral("the program's window did not start");
        return false;
    }
    station.window = orvApp()->mainRootWindow();
    station.window->resize(1280, 800);
    waitFor([&station]() { return station.window->isExposed(); }, 5000);

    {
        QUdpSocket probe;
        probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
        station.linkPort = probe.localPort();
    }
    LinkManager* links = orvApp()->toolbox()->linkManager();
    auto* config = new UDPConfiguration(linkName);
    config->setLocalPort(station.linkPort);
    config->setDynamic(true);
    QSharedPointer<LinkConfiguration> shared = links->addConfiguration(config);
    LinkInterface* link = links->createConnectedLink(shared);
    waitFor([link]() { return link && link->isConnected(); }, 5000);
    if (!link || !link->isConnected()) {
        station.error = QStringLiteral("the program's link did not open");
        return false;
    }

    station.fake = std::make_unique<FakeVehicle>(vehicleId, 1);
    station.fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    station.parameters = std::make_unique<FakeParameterServer>(station.fake.get());
    station.parameters->addParameter(1, QStringLiteral("BAT_N_CELLS"), MAV_PARAM_TYPE_INT32, 4);
    station.parameters->addParameter(1, QStringLiteral("SYS_AUTOCONFIG"), MAV_PARAM_TYPE_INT32, 0);
    station.transport = station.fake->addUdpTransport(station.linkPort);
    if (station.transport < 0) {
        station.error = QStringLiteral("the fake vehicle has no socket");
        return false;
    }
    station.fake->startHeartbeats(1000);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    waitFor([vehicles]() { return vehicles->activeVehicle() != nullptr; }, 10000);
    station.vehicle = vehicles->activeVehicle();
    if (!station.vehicle) {
        station.error = QStringLiteral("the vehicle did not come");
        return false;
    }
    waitFor([&station]() { return !station.vehicle->initialConnectStateMachine()->active(); }, 120000);
    return true;
}

// Sends the datagrams to port on 127.0.0.1, perSecond a second in bursts of perBurst,
// from the calling thread; stops early when told. fromSocket: the socket to send from (a
// vehicle's own, whose address the program knows); -1: a socket of its own.
inline void sendFlood(const std::vector<QByteArray>& datagrams, quint16 port, int perSecond, int perBurst,
                      const std::atomic<bool>& stop, int fromSocket = -1)
{
    sendPacedDatagrams(datagrams, port, perSecond, perBurst, stop, fromSocket);
}

// Runs the event loop for the given time; the wall time it took, in milliseconds.
inline double spinEventLoop(int msecs)
{
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
    return wall.nsecsElapsed() / 1e6;
}

inline double threadCpuMsecs(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Flood
{
    std::vector<QByteArray> datagrams;  // none: the vehicle stays idle
    int perSecond = 1;
    int perBurst = 1;
    int fromSocket = -1;                // the socket to send from; -1: one of the sender's own
    std::function<void()> beforeSending; // on the GUI thread, as the sender starts
};

struct HoldUps
{
    double wallMsecs = 0;
    double cpuMsecs = 0;
    double longest = 0;
    double p99 = 0;
    long over16 = 0;
};

// Runs the GUI thread's event loop for the given seconds, the flood sent to port
// meanwhile, and times the probe: each tick's lateness past kProbeMsecs is a hold-up.
inline HoldUps measure(int seconds, quint16 port, const Flood& flood)
{
    clockid_t mainClock;
    pthread_getcpuclockid(pthread_self(), &mainClock);
    std::vector<double> lateness;
    lateness.reserve(static_cast<size_t>(seconds * 1000 / kProbeMsecs + 16));
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(kProbeMsecs);
    QObject::connect(&probe, &QTimer::timeout, [&]() {
        lateness.push_back(std::max(0.0, sinceTick.nsecsElapsed() / 1e6 - kProbeMsecs));
        // When, to be found in the program's log lines.
        if (lateness.back() > 16.0) {
            fprintf(stderr, "GUI thread held up %.1f ms, %.3f s into the case, at %s\n", lateness.back(),
                    clock.nsecsElapsed() / 1e9, qPrintable(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))));
        }
        sinceTick.start();
    });

    std::atomic<bool> stop { false };
    const double cpuBefore = threadCpuMsecs(mainClock);
    clock.start();
    sinceTick.start();
    probe.start();
    std::thread sender;
    if (!flood.datagrams.empty()) {
        if (flood.beforeSending) {
            flood.beforeSending();
        }
        sender = std::thread([&]() { sendFlood(flood.datagrams, port, flood.perSecond, flood.perBurst, stop, flood.fromSocket); });
    }
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    probe.stop();
    stop = true;
    if (sender.joinable()) {
        sender.join();
    }
    HoldUps result;
    result.wallMsecs = clock.nsecsElapsed() / 1e6;
    result.cpuMsecs = threadCpuMsecs(mainClock) - cpuBefore;

    std::vector<double> sorted = lateness;
    std::sort(sorted.begin(), sorted.end());
    result.longest = sorted.empty() ? 0 : sorted.back();
    result.p99 = sorted.empty() ? 0 : sorted[static_cast<size_t>(0.99 * (sorted.size() - 1))];
    result.over16 = static_cast<long>(std::count_if(sorted.begin(), sorted.end(), [](double late) { return late > 16.0; }));
    return result;
}

// The run's station for a case, or null with the case skipped where it did not open.
template <typename StationType>
StationType* openedStation(benchmark::State& state, StationType* station)
{
    if (!station || !station->error.isEmpty()) {
        state.SkipWithError(station ? qPrintable(station->error) : "no program");
        return nullptr;
    }
    return station;
}

// The iteration's time and the hold-up figures every case reports.
inline void report(benchmark::State& state, const HoldUps& holdUps)
{
    state.SetIterationTime(holdUps.wallMsecs / 1e3);
    state.counters["longest_hold_ms"] = holdUps.longest;
    state.counters["p99_hold_ms"] = holdUps.p99;
    state.counters["holds_over_16ms"] = static_cast<double>(holdUps.over16);
    state.counters["gui_cpu_pct"] = 100.0 * holdUps.cpuMsecs / holdUps.wallMsecs;
}

// The benchmark's main as the program starts: refuses root, sets the offscreen software
// drawing, installs the program's log handler and map plugin, and runs body inside the
// program's application once the map engine is up. body registers and runs the cases.
inline int runAsProgram(int argc, char** argv, const std::function<int()>& body)
{
    if (::getuid() == 0) {
        fprintf(stderr, "The program refuses root: run this as the test user, "
                        "scripts/as-test-user.sh %s\n", argv[0]);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    benchmark::Initialize(&argc, argv);
    // As the program's main: its log takes every line, and the map views find its plugin.
    AppMessages::installHandler();
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        return body();
    });
}

// The benchmark's main with a vehicle station: inside the program's application makes the
// station (current points at it meanwhile), lets openAndRegister open it and register the
// cases, runs them, and lets the vehicle go.
template <typename StationType>
int runInsideProgram(int argc, char** argv, StationType*& current,
                     const std::function<void(StationType&)>& openAndRegister)
{
    return runAsProgram(argc, argv, [&]() {
        StationType station;
        current = &station;
        openAndRegister(station);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        current = nullptr;
        if (station.fake) {
            station.fake->stopHeartbeats();
        }
        station.parameters.reset();
        station.fake.reset();
        return 0;
    });
}

} // namespace GuiThreadBench
