// The whole program's GUI thread while its vehicle floods it with status texts, 100 a
// second, against the same program while the vehicle is idle (heartbeats only), in one
// run. The figures: the longest time the GUI thread was held up (a 5 ms timer on the GUI
// thread, late by that much), how often it was held up more than 16 ms, the 99th
// percentile of the hold-ups, and the GUI thread's CPU share. The flood comes as
// warnings of a new text each time (each one listed, counted unread and shown in the
// window's message area), as one repeated error (the area counts it), and as new texts
// with the vehicle's message list open.
//
// The vehicle is the fake vehicle (with parameters, so its connect sequence ends) over
// UDP loopback; the status texts come from a thread of their own, so the sender adds
// nothing to the GUI thread. The window is drawn offscreen in software. The program
// refuses root: run it as the test user,
//   scripts/as-test-user.sh build/bench/Screens/MessageFloodBench

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTime>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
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
#include "LinkManager.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "QmlObjectListModel.h"
#include "StateMachine.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "InitialConnectStateMachine.h"
#include "VehicleMessageHandler.h"

namespace {

constexpr int kVehicleId = 1;
constexpr int kTextsPerSecond = 100;
constexpr int kProbeMsecs = 5;

enum class Flood { None, NewTexts, RepeatedText, NewTextsListOpen };

// The program, its window and its vehicle, made once for the run.
struct Station
{
    QQuickWindow* window = nullptr;
    Vehicle* vehicle = nullptr;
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
    auto* config = new UDPConfiguration(QStringLiteral("Flood vehicle"));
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
    // Steady state: the connect sequence has ended, and the vehicle's texts are listed
    // at once (there is no events metadata to wait for).
    waitFor([&station]() { return !station.vehicle->initialConnectStateMachine()->active(); }, 120000);
    station.vehicle->setEventsMetadata(1, QString(), QString());
    QCoreApplication::processEvents();
    return true;
}

// The flood's datagrams, packed beforehand as the vehicle would send them.
std::vector<QByteArray> floodDatagrams(Flood flood, int count)
{
    std::vector<QByteArray> datagrams;
    datagrams.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        char text[MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN] = {};
        uint8_t severity = MAV_SEVERITY_WARNING;
        if (flood == Flood::RepeatedText) {
            qstrncpy(text, "motion, retrying..", sizeof(text));
            severity = MAV_SEVERITY_CRITICAL;
        } else {
            qsnprintf(text, sizeof(text), "Flood text %d of the vehicle", i);
        }
        mavlink_message_t message;
        mavlink_msg_statustext_pack_chan(kVehicleId, 1, MAVLINK_COMM_0, &message, severity, text, 0, 0);
        FakeVehicle::finalize(message, kVehicleId, 1, static_cast<uint8_t>(i), false);
        uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
        const uint16_t length = mavlink_msg_to_send_buffer(buffer, &message);
        datagrams.emplace_back(reinterpret_cast<const char*>(buffer), length);
    }
    return datagrams;
}

// Sends the datagrams to the program's link port, kTextsPerSecond a second, from a
// thread of its own; stops early when told.
void sendFlood(const std::vector<QByteArray>& datagrams, quint16 port, const std::atomic<bool>& stop)
{
    const int socketFd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timespec next {};
    clock_gettime(CLOCK_MONOTONIC, &next);
    const long step = 1000000000L / kTextsPerSecond;
    for (const QByteArray& datagram : datagrams) {
        if (stop) {
            break;
        }
        ::sendto(socketFd, datagram.constData(), static_cast<size_t>(datagram.size()), 0,
                 reinterpret_cast<const sockaddr*>(&target), sizeof(target));
        next.tv_nsec += step;
        while (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            next.tv_sec++;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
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
    VehicleMessageHandler* handler = station.vehicle->messageHandler();
    QObject* messageArea = station.window->findChild<QObject*>(QStringLiteral("messageArea"));

    QObject* indicator = findNamed(station.window->contentItem(), QStringLiteral("messageIndicator"));
    if (flood == Flood::NewTextsListOpen && !(indicator && QMetaObject::invokeMethod(indicator, "openList"))) {
        state.SkipWithError("the message list did not open");
        return;
    }

    clockid_t mainClock;
    pthread_getcpuclockid(pthread_self(), &mainClock);
    const std::vector<QByteArray> datagrams =
        flood == Flood::None ? std::vector<QByteArray>() : floodDatagrams(flood, kTextsPerSecond * seconds);

    for (auto _ : state) {
        handler->clearMessages();
        QCoreApplication::processEvents();
        const int listedBefore = handler->messageCount();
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
        if (!datagrams.empty()) {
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
        state.counters["longest_hold_ms"] = longest;
        state.counters["p99_hold_ms"] = p99;
        state.counters["holds_over_16ms"] = static_cast<double>(over16);
        state.counters["gui_cpu_pct"] = 100.0 * cpuMsecs / wallMsecs;
        state.counters["texts_listed"] = handler->messageCount() - listedBefore;
        state.counters["area_entries"] = messageArea ? messageArea->property("count").toInt() : -1;
        state.counters["area_repeats"] = messageArea ? messageArea->property("shownRepeats").toInt() : -1;
    }
    if (flood == Flood::NewTextsListOpen && indicator) {
        QObject* list = findNamed(station.window->contentItem(), QStringLiteral("messageList"));
        if (list) {
            QMetaObject::invokeMethod(list, "close");
        }
    }
    // The next case starts from an empty area.
    while (messageArea && messageArea->property("count").toInt() > 0) {
        QMetaObject::invokeMethod(messageArea, "dismiss");
    }
    handler->clearMessages();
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
    // As the program's main: its log takes every line, and the map views find its plugin.
    AppMessages::installHandler();
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        Station station;
        g_station = &station;
        openStation(station);
        const int seconds = 20;
        for (auto [name, flood] : { std::make_pair("GuiThread/idle", Flood::None),
                                    std::make_pair("GuiThread/new_texts_100_per_s", Flood::NewTexts),
                                    std::make_pair("GuiThread/repeated_text_100_per_s", Flood::RepeatedText),
                                    std::make_pair("GuiThread/new_texts_100_per_s_list_open", Flood::NewTextsListOpen) }) {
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
