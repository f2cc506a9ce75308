// Parameter load against the fake vehicle over UDP loopback: the time from the
// request to parametersReady next to the time the stream itself takes, and the
// load from the parameter cache for growing parameter counts.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <random>
#include <vector>

#include "OrvLoggingCategory.h"
#include "ParameterTestSupport.h"

namespace {

// A fake ArduPilot vehicle with count parameters, streamed at a fixed pace, and a manager
// whose first cache check has let the fake vehicle learn the station's port.
ParameterManager* startPacedStream(ParamFixture& f, int count)
{
    f.setFirmware(MAV_AUTOPILOT_ARDUPILOTMEGA);
    f.server.addGeneratedParameters(1, count);
    f.server.setStreamPace(25, 0);
    ParameterManager* m = f.makeManager();
    m->checkParamCache(0);
    PARAM_WAIT_UNTIL(f.server.readByNameCount(QStringLiteral("_HASH_CHECK")) == 1, 5000);
    return m;
}

void streamedLoad(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    double streamTotal = 0;
    double loadTotal = 0;
    int runs = 0;
    for (auto _ : state) {
        ParamFixture f;
        ParameterManager* m = startPacedStream(f, count);

        QElapsedTimer timer;
        qint64 lastValue = 0;
        int values = 0;
        QObject::connect(&f.protocol, &MAVLinkProtocol::messageReceived, &f.protocol, [&](LinkInterface*, mavlink_message_t message) {
            if (message.msgid == MAVLINK_MSG_ID_PARAM_VALUE && ++values == count) {
                lastValue = timer.nsecsElapsed();
            }
        });
        qint64 ready = 0;
        QObject::connect(m, &ParameterManager::parametersReadyChanged, m, [&]() { ready = timer.nsecsElapsed(); });
        timer.start();
        m->refreshAllParameters(0);
        PARAM_WAIT_UNTIL(m->parametersReady(), 30000);
        if (!m->parametersReady() || lastValue == 0) {
            state.SkipWithError("load did not complete");
            break;
        }
        state.SetIterationTime(static_cast<double>(ready) / 1e9);
        streamTotal += static_cast<double>(lastValue) / 1e6;
        loadTotal += static_cast<double>(ready) / 1e6;
        runs++;
        state.counters["rereads"] = f.server.totalReadByIndexCount();
    }
    if (runs) {
        state.counters["stream_ms"] = streamTotal / runs;
        state.counters["load_ms"] = loadTotal / runs;
        state.counters["overhead_pct"] = 100.0 * (loadTotal - streamTotal) / streamTotal;
    }
}

// The same stream with nobody booking the values: the floor the load is held to.
void streamOnly(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ParamFixture f;
        ParameterManager* m = startPacedStream(f, count);
        std::unique_ptr<ParameterManager> sender(f.manager.release());   // sends, books nothing

        QElapsedTimer timer;
        qint64 lastValue = 0;
        int values = 0;
        QObject::connect(&f.protocol, &MAVLinkProtocol::messageReceived, &f.protocol, [&](LinkInterface*, mavlink_message_t message) {
            if (message.msgid == MAVLINK_MSG_ID_PARAM_VALUE && ++values == count) {
                lastValue = timer.nsecsElapsed();
            }
        });
        timer.start();
        sender->refreshAllParameters(0);
        PARAM_WAIT_UNTIL(lastValue != 0, 30000);
        if (lastValue == 0) {
            state.SkipWithError("stream did not complete");
            break;
        }
        state.SetIterationTime(static_cast<double>(lastValue) / 1e9);
    }
}

// A vehicle of its own thread, as a real vehicle is a process of its own: the manager's
// work on the station's thread cannot slow the vehicle's stream down.
struct ThreadedVehicle
{
    ThreadedVehicle(int count)
    {
        thread.start();
        QObject context;
        context.moveToThread(&thread);
        QMetaObject::invokeMethod(&context, [this, count]() {
            fake = new FakeVehicle(1, 1);
            server = new FakeParameterServer(fake, fake);
            server->setAnswersHashCheck(false);
            server->addGeneratedParameters(1, count);
            server->setStreamPace(25, 0);
            port = fake->udpLocalPort(fake->addUdpTransport(0));
        }, Qt::BlockingQueuedConnection);
        context.moveToThread(QThread::currentThread());
    }
    ~ThreadedVehicle()
    {
        QObject context;
        context.moveToThread(&thread);
        QMetaObject::invokeMethod(&context, [this]() { delete fake; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    QThread                 thread;
    FakeVehicle*            fake = nullptr;
    FakeParameterServer*    server = nullptr;
    quint16                 port = 0;
};

// stream_ms: the list request until the last value is in (nobody books them);
// load_ms: the list request until parametersReady, the values booked as they come.
void threadedVehicle(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const bool book = state.range(1) != 0;
    for (auto _ : state) {
        ThreadedVehicle v(count);
        TestVehicle vehicle;
        vehicle.firmware = MAV_AUTOPILOT_ARDUPILOTMEGA;
        MAVLinkProtocol protocol(nullptr, nullptr);
        LinkManager linkManager(nullptr, nullptr);
        protocol.setLinkManager(&linkManager);
        linkManager.setMavlinkProtocol(&protocol);
        auto* config = new UDPConfiguration(QStringLiteral("bench"));
        config->setLocalPort(0);
        config->setDynamic(true);
        config->addHost(QStringLiteral("127.0.0.1"), v.port);
        QSharedPointer<LinkConfiguration> shared = linkManager.addConfiguration(config);
        vehicle.link = linkManager.createConnectedLink(shared);
        vehicle.protocol = &protocol;
        PARAM_WAIT_UNTIL(vehicle.link && vehicle.link->isConnected(), 5000);
        ParameterManager manager(&vehicle);
        QElapsedTimer timer;
        qint64 done = 0;
        int values = 0;
        QObject::connect(&protocol, &MAVLinkProtocol::messageReceived, &protocol, [&](LinkInterface*, mavlink_message_t message) {
            if (message.msgid != MAVLINK_MSG_ID_PARAM_VALUE) {
                return;
            }
            if (book) {
                manager.processParamValueMsg(&message);
            } else if (++values == count) {
                done = timer.nsecsElapsed();
            }
        });
        QObject::connect(&manager, &ParameterManager::parametersReadyChanged, &manager, [&]() { done = timer.nsecsElapsed(); });
        // Teach the vehicle the station's port, then time the list.
        manager.checkParamCache(0);
        QTest::qWait(50);
        timer.start();
        manager.refreshAllParameters(0);
        PARAM_WAIT_UNTIL(done != 0, 30000);
        if (done == 0) {
            state.SkipWithError("no complete stream");
            break;
        }
        state.SetIterationTime(static_cast<double>(done) / 1e9);
        linkManager.disconnectAll();
    }
}

void cachedLoad(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    ParamFixture f;
    f.setFirmware(MAV_AUTOPILOT_PX4);
    f.server.addGeneratedParameters(1, count);
    if (!f.load(30000)) {
        state.SkipWithError("first load did not complete");
        return;
    }
    for (auto _ : state) {
        ParameterManager* m = f.makeManager();
        QElapsedTimer timer;
        qint64 ready = 0;
        QObject::connect(m, &ParameterManager::parametersReadyChanged, m, [&]() { ready = timer.nsecsElapsed(); });
        timer.start();
        m->checkParamCache(0);
        PARAM_WAIT_UNTIL(m->parametersReady(), 30000);
        state.SetIterationTime(static_cast<double>(ready) / 1e9);
        if (!m->parametersReady()) {
            state.SkipWithError("cached load did not complete");
            break;
        }
    }
    state.counters["lists_requested"] = f.server.requestListCount() - 1;
}

// One PARAM_VALUE into the manager while `components` components (1..) each announced
// `count` parameters and the waiting time-out has passed, so every awaited index counts:
// values of random components and indices, names from a set of 64 per component.
// announced 0: only the autopilot made itself known (as in a flood from a stranger).
void paramValueHandling(benchmark::State& state)
{
    const int components = static_cast<int>(state.range(0));
    const bool announced = state.range(1) != 0;
    const int count = static_cast<int>(state.range(2));
    TestVehicle vehicle;
    vehicle.firmware = MAV_AUTOPILOT_ARDUPILOTMEGA;
    MAVLinkProtocol protocol(nullptr, nullptr);
    vehicle.protocol = &protocol;
    ParameterManager manager(&vehicle);
    manager.setTimeScaleForTesting(100);
    auto value = [](int comp, int count, int index) {
        mavlink_message_t msg;
        char id[16] = {};
        snprintf(id, sizeof(id), "FLOOD_%d", index % 64);
        mavlink_msg_param_value_pack_chan(1, static_cast<uint8_t>(comp), MAVLINK_COMM_0, &msg, id, 1.0f, MAV_PARAM_TYPE_REAL32,
                                          static_cast<uint16_t>(count), static_cast<uint16_t>(index));
        return msg;
    };
    for (int comp = 1; comp <= components; comp++) {
        if (announced) {
            emit protocol.vehicleHeartbeatInfo(nullptr, 1, comp, MAV_AUTOPILOT_INVALID, MAV_TYPE_ONBOARD_CONTROLLER);
        }
        const mavlink_message_t first = value(comp, count, 0);
        manager.processParamValueMsg(&first);
    }
    PARAM_WAIT_UNTIL(false, 60);
    std::vector<mavlink_message_t> messages;
    std::mt19937 random(25);
    for (int i = 0; i < 4096; i++) {
        messages.push_back(value(1 + static_cast<int>(random() % static_cast<unsigned>(components)), count,
                                 static_cast<int>(random() % static_cast<unsigned>(count))));
    }
    size_t next = 0;
    for (auto _ : state) {
        manager.processParamValueMsg(&messages[next++ % messages.size()]);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["components_booked"] = manager.componentIds().count();
}

} // namespace

BENCHMARK(paramValueHandling)->ArgNames({"components", "announced", "count"})
    ->Args({1, 0, 65535})->Args({61, 0, 65535})
    ->Args({1, 1, ParameterManager::kMaxParameterCount})->Args({61, 1, ParameterManager::kMaxParameterCount})
    ->Unit(benchmark::kNanosecond);
BENCHMARK(threadedVehicle)->ArgNames({"params", "book"})->Args({1000, 0})->Args({1000, 1})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(streamOnly)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(streamedLoad)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(cachedLoad)->Arg(100)->Arg(1000)->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ParamTestEnvironment env;
    // The program's logging rules: most debug output off.
    OrvLoggingCategoryRegister::instance()->setFilterRulesFromSettings(QString());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
