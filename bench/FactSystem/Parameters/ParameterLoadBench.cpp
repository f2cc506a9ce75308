// Parameter load against the fake vehicle over UDP loopback: the time from the
// request to parametersReady next to the time the stream itself takes, and the
// load from the parameter cache for growing parameter counts.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "ParameterTestSupport.h"

namespace {

void streamedLoad(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    double streamTotal = 0;
    double loadTotal = 0;
    int runs = 0;
    for (auto _ : state) {
        ParamFixture f;
        f.setFirmware(MAV_AUTOPILOT_ARDUPILOTMEGA);
        f.server.addGeneratedParameters(1, count);
        f.server.setStreamPace(25, 0);
        ParameterManager* m = f.makeManager();
        // Let the fake vehicle learn the station's port first.
        m->checkParamCache(0);
        PARAM_WAIT_UNTIL(f.server.readByNameCount(QStringLiteral("_HASH_CHECK")) == 1, 5000);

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
        f.setFirmware(MAV_AUTOPILOT_ARDUPILOTMEGA);
        f.server.addGeneratedParameters(1, count);
        f.server.setStreamPace(25, 0);
        ParameterManager* m = f.makeManager();
        m->checkParamCache(0);
        PARAM_WAIT_UNTIL(f.server.readByNameCount(QStringLiteral("_HASH_CHECK")) == 1, 5000);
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

} // namespace

BENCHMARK(streamOnly)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(streamedLoad)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(cachedLoad)->Arg(100)->Arg(1000)->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ParamTestEnvironment env;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
