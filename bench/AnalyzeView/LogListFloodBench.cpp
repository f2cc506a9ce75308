// The whole program's GUI thread while a vehicle floods its log list with LOG_ENTRY,
// against the same program with the vehicle idle (heartbeats only), in one run. The log
// download page is open and listing (as after a click on Refresh) when the flood comes:
// 65,535 logs announced with every id in order, the same ids shuffled and each sent
// twice, and a list of 1,000 logs buried in 64,535 entries past its end. The entries
// come at 20,000 a second from a thread of their own, so the sender adds nothing to
// the GUI thread. An honest list of 50 logs is the peer for the page's own cost of
// filling its table (its first rows' delegates), which every listing pays once.
//
// The figures: the longest time the GUI thread was held up (a 5 ms timer on the GUI
// thread, late by that much), how often it was held up more than 16 ms, the 99th
// percentile of the hold-ups, the GUI thread's CPU share, and the rows the table got
// and received. The window is drawn offscreen in software. The program refuses root:
// run it as the test user,
//   scripts/as-test-user.sh build/bench/AnalyzeView/LogListFloodBench

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTime>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <random>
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
#include "LogDownloadController.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "UDPLink.h"
#include "Vehicle.h"

namespace {

constexpr int kVehicleId = 1;
constexpr int kEntriesPerSecond = 20000;
constexpr int kEntriesPerBurst = 20;        // one burst a millisecond
constexpr int kProbeMsecs = 5;

enum class Flood { None, HonestList, InOrder, ShuffledTwice, PastTheEnd };

struct Station
{
    QQuickWindow* window = nullptr;
    Vehicle* vehicle = nullptr;
    LogDownloadController* logs = nullptr;
    quint16 linkPort = 0;
    std::unique_ptr<FakeVehicle> fake;
    std::unique_ptr<FakeParameterServer> parameters;
    QString error;
};

Station* g_station = nullptr;

void waitFor(const std::function<bool()>& condition, int msecs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < msecs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

bool openStation(Station& station)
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
    auto* config = new UDPConfiguration(QStringLiteral("Log flood vehicle"));
    config->setLocalPort(station.linkPort);
    config->setDynamic(true);
    QSharedPointer<LinkConfiguration> shared = links->addConfiguration(config);
    LinkInterface* link = links->createConnectedLink(shared);
    waitFor([link]() { return link && link->isConnected(); }, 5000);
    if (!link || !link->isConnected()) {
        station.error = QStringLiteral("the program's link did not open");
        return false;
    }

    station.fake = std::make_unique<FakeVehicle>(kVehicleId, 1);
    station.fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    station.parameters = std::make_unique<FakeParameterServer>(station.fake.get());
    station.parameters->addParameter(1, QStringLiteral("BAT_N_CELLS"), MAV_PARAM_TYPE_INT32, 4);
    station.parameters->addParameter(1, QStringLiteral("SYS_AUTOCONFIG"), MAV_PARAM_TYPE_INT32, 0);
    if (station.fake->addUdpTransport(station.linkPort) < 0) {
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

    // The analyze view, whose first page is the log download, and its controller.
    station.window->setProperty("currentViewIndex", station.window->property("analyzeViewIndex"));
    QObject* view = nullptr;
    waitFor([&]() { return (view = findNamed(station.window->contentItem(), QStringLiteral("analyzeView"))) != nullptr; }, 10000);
    waitFor([&]() { return findNamed(station.window->contentItem(), QStringLiteral("logTable")) != nullptr; }, 10000);
    station.logs = view ? qobject_cast<LogDownloadController*>(view->property("logDownloadController").value<QObject*>()) : nullptr;
    if (!station.logs || !findNamed(station.window->contentItem(), QStringLiteral("logTable"))) {
        station.error = QStringLiteral("the log download page did not open");
        return false;
    }
    QCoreApplication::processEvents();
    return true;
}

QByteArray entryDatagram(int id, int numLogs, uint8_t sequence)
{
    mavlink_message_t message;
    mavlink_msg_log_entry_pack_chan(kVehicleId, 1, MAVLINK_COMM_0, &message, static_cast<uint16_t>(id), static_cast<uint16_t>(numLogs),
                                    static_cast<uint16_t>(numLogs - 1), 1700000000u + static_cast<uint32_t>(id), 4096u + static_cast<uint32_t>(id));
    FakeVehicle::finalize(message, kVehicleId, 1, sequence, false);
    uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
    const uint16_t length = mavlink_msg_to_send_buffer(buffer, &message);
    return QByteArray(reinterpret_cast<const char*>(buffer), length);
}

// The flood's datagrams, packed beforehand as the vehicle would send them.
std::vector<QByteArray> floodDatagrams(Flood flood)
{
    std::vector<int> ids;
    int numLogs = 65535;
    switch (flood) {
    case Flood::None:
        return {};
    case Flood::HonestList:
        numLogs = 50;
        for (int id = 0; id < numLogs; id++) {
            ids.push_back(id);
        }
        break;
    case Flood::InOrder:
        for (int id = 0; id < 65535; id++) {
            ids.push_back(id);
        }
        break;
    case Flood::ShuffledTwice:
        for (int id = 0; id < 65535; id++) {
            ids.push_back(id);
            ids.push_back(id);
        }
        std::shuffle(ids.begin(), ids.end(), std::mt19937(33));
        break;
    case Flood::PastTheEnd:
        numLogs = 1000;
        for (int id = numLogs; id < 65535; id++) {
            ids.push_back(id);
        }
        for (int id = 0; id < numLogs; id++) {
            ids.push_back(id);
        }
        break;
    }
    std::vector<QByteArray> datagrams;
    datagrams.reserve(ids.size());
    uint8_t sequence = 0;
    for (int id : ids) {
        datagrams.push_back(entryDatagram(id, numLogs, sequence++));
    }
    return datagrams;
}

// Sends the datagrams to the program's link port, kEntriesPerSecond a second in bursts
// of kEntriesPerBurst, from a thread of its own; stops early when told.
void sendFlood(const std::vector<QByteArray>& datagrams, quint16 port, const std::atomic<bool>& stop)
{
    const int socketFd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timespec next {};
    clock_gettime(CLOCK_MONOTONIC, &next);
    const long step = 1000000000L / kEntriesPerSecond * kEntriesPerBurst;
    for (size_t i = 0; i < datagrams.size() && !stop; i++) {
        ::sendto(socketFd, datagrams[i].constData(), static_cast<size_t>(datagrams[i].size()), 0,
                 reinterpret_cast<const sockaddr*>(&target), sizeof(target));
        if ((i + 1) % kEntriesPerBurst == 0) {
            next.tv_nsec += step;
            while (next.tv_nsec >= 1000000000L) {
                next.tv_nsec -= 1000000000L;
                next.tv_sec++;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    }
    ::close(socketFd);
}

double threadCpuMsecs(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void guiThread(benchmark::State& state, Flood flood)
{
    if (!g_station || !g_station->error.isEmpty()) {
        state.SkipWithError(g_station ? qPrintable(g_station->error) : "no program");
        return;
    }
    Station& station = *g_station;
    const int seconds = static_cast<int>(state.range(0));
    clockid_t mainClock;
    pthread_getcpuclockid(pthread_self(), &mainClock);
    const std::vector<QByteArray> datagrams = floodDatagrams(flood);

    for (auto _ : state) {
        std::vector<double> lateness;
        lateness.reserve(static_cast<size_t>(seconds * 1000 / kProbeMsecs + 16));
        QElapsedTimer clock;
        QElapsedTimer sinceTick;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(kProbeMsecs);
        QObject::connect(&probe, &QTimer::timeout, [&]() {
            lateness.push_back(std::max(0.0, sinceTick.nsecsElapsed() / 1e6 - kProbeMsecs));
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
        if (!datagrams.empty()) {
            // As a click on Refresh does: the old table goes, the list is asked for.
            station.logs->refresh();
            sender = std::thread([&]() { sendFlood(datagrams, station.linkPort, stop); });
        }
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        probe.stop();
        stop = true;
        if (sender.joinable()) {
            sender.join();
        }
        const double wallMsecs = clock.nsecsElapsed() / 1e6;
        const double cpuMsecs = threadCpuMsecs(mainClock) - cpuBefore;
        state.SetIterationTime(wallMsecs / 1e3);

        std::vector<double> sorted = lateness;
        std::sort(sorted.begin(), sorted.end());
        const double longest = sorted.empty() ? 0 : sorted.back();
        const double p99 = sorted.empty() ? 0 : sorted[static_cast<size_t>(0.99 * (sorted.size() - 1))];
        const auto over16 = std::count_if(sorted.begin(), sorted.end(), [](double late) { return late > 16.0; });
        OrvLogModel* model = station.logs->model();
        int received = 0;
        for (int row = 0; row < model->count(); row++) {
            received += model->get(row)->received() ? 1 : 0;
        }
        state.counters["longest_hold_ms"] = longest;
        state.counters["p99_hold_ms"] = p99;
        state.counters["holds_over_16ms"] = static_cast<double>(over16);
        state.counters["gui_cpu_pct"] = 100.0 * cpuMsecs / wallMsecs;
        state.counters["rows"] = model->count();
        state.counters["rows_received"] = received;
        state.counters["still_listing"] = station.logs->requestingList() ? 1 : 0;
        station.logs->cancel();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (::getuid() == 0) {
        fprintf(stderr, "The program refuses root: run this as the test user, "
                        "scripts/as-test-user.sh %s\n", argv[0]);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    benchmark::Initialize(&argc, argv);
    AppMessages::installHandler();
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        Station station;
        g_station = &station;
        openStation(station);
        const int seconds = 10;
        for (auto [name, flood] : { std::make_pair("GuiThread/idle", Flood::None),
                                    std::make_pair("GuiThread/list_of_50", Flood::HonestList),
                                    std::make_pair("GuiThread/entries_65535_in_order", Flood::InOrder),
                                    std::make_pair("GuiThread/entries_65535_shuffled_twice", Flood::ShuffledTwice),
                                    std::make_pair("GuiThread/list_of_1000_past_the_end", Flood::PastTheEnd) }) {
            benchmark::RegisterBenchmark(name, guiThread, flood)
                ->Arg(seconds)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_station = nullptr;
        if (station.fake) {
            station.fake->stopHeartbeats();
        }
        station.parameters.reset();
        station.fake.reset();
        return 0;
    });
}
