// The parameter load against the PX4 autopilot kit: the station's parameter manager
// asking for the whole list (PARAM_REQUEST_LIST to every component) until every index of
// every component it knows has come in again, against a minimal PARAM_* client of the
// project's own (POSIX sockets and the generated MAVLink headers, no Qt) doing the same in
// the same run. Runs in a network namespace of its own (the autopilot talks on UDP 14550):
//   scripts/own-netns.sh build/bench/Vehicle/bench_parameter_load_px4
// Without the kit or outside a namespace it skips. The station's cases run first: the
// minimal client takes UDP 14550 over once the station has let the autopilot go.

#include "BenchSupport.h"
#include "KitStation.h"
#include "MinimalMavlinkClient.h"
#include "ParameterManager.h"
#include "Vehicle.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <map>
#include <set>
#include <string>

namespace {

using KitBench::waitFor;
using KitBench::waitMs;

// A minimal client of the parameter protocol: the whole list asked for once, every value
// booked by component and index, and what is still missing after 250 ms of silence asked
// for again by index, as long as anything comes.
class MinimalParamClient : public MinimalMavlinkClient
{
public:
    using MinimalMavlinkClient::MinimalMavlinkClient;

    // The number of values booked, 0 when the load did not complete.
    int load()
    {
        mavlink_message_t list;
        mavlink_msg_param_request_list_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, _channel, &list, _target, 0);
        send(list);
        std::map<uint8_t, std::pair<uint16_t, std::set<uint16_t>>> components;
        const auto complete = [&components]() {
            if (components.empty()) {
                return false;
            }
            for (const auto& [component, seen] : components) {
                if (seen.second.size() < seen.first) {
                    return false;
                }
            }
            return true;
        };
        int silences = 0;
        while (!complete() && silences < 20) {
            mavlink_message_t m;
            if (!receive({ MAVLINK_MSG_ID_PARAM_VALUE }, m, 250)) {
                silences++;
                if (components.empty()) {
                    send(list);
                    continue;
                }
                for (const auto& [component, seen] : components) {
                    for (uint16_t index = 0; index < seen.first; index++) {
                        if (!seen.second.count(index)) {
                            mavlink_message_t read;
                            mavlink_msg_param_request_read_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, _channel, &read, _target,
                                                                     component, "", static_cast<int16_t>(index));
                            send(read);
                        }
                    }
                }
                continue;
            }
            if (m.sysid != _target) {
                continue;
            }
            mavlink_param_value_t value;
            mavlink_msg_param_value_decode(&m, &value);
            if (value.param_index == UINT16_MAX) {
                continue;
            }
            auto& seen = components[m.compid];
            if (seen.first == 0) {
                seen.first = value.param_count;
            }
            seen.second.insert(value.param_index);
            silences = 0;
        }
        if (!complete()) {
            return 0;
        }
        int booked = 0;
        for (const auto& [component, seen] : components) {
            booked += static_cast<int>(seen.second.size());
        }
        return booked;
    }
};

// The autopilot and a station on UDP 14550 with its vehicle, made once for the whole run,
// once the vehicle's first parameter load has ended.
struct ParamRun : KitBench::KitStation {
    ParamRun()
    {
        if (!start()) {
            return;
        }
        if (!waitFor([this] { return vehicle->parameterManager()->parametersReady(); }, 90000)) {
            error = "the vehicle's parameters did not load";
            return;
        }
        ok = true;
    }

    bool ok = false;
    // The station has closed its link for the minimal client; its vehicle is gone.
    bool released = false;
};

ParamRun& paramRun()
{
    return KitBench::sharedRun<ParamRun>("bench_parameter_load_px4");
}

// The station's manager asking for every parameter again, the event loop running as in the
// program; timed from the request to the manager's progress falling back to 0, which it does
// when the last awaited index has come in.
void BM_StationParameterLoad(benchmark::State& state)
{
    ParamRun& run = paramRun();
    if (!run.ok) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    if (run.released) {
        state.SkipWithError("the station has let the autopilot go to the minimal client: the station's case runs first");
        return;
    }
    ParameterManager* parameters = run.vehicle->parameterManager();
    int count = 0;
    for (const int component : parameters->componentIds()) {
        count += parameters->parameterNames(component).count();
    }
    for (auto _ : state) {
        QEventLoop loop;
        bool started = false;
        bool done = false;
        const QMetaObject::Connection progress =
            QObject::connect(parameters, &ParameterManager::loadProgressChanged, &loop, [&](float value) {
                started = started || value > 0;
                if (started && value == 0) {
                    done = true;
                    loop.quit();
                }
            });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        parameters->refreshAllParameters(0);
        loop.exec();
        QObject::disconnect(progress);
        if (!done) {
            state.SkipWithError("the station's parameter load did not complete");
            return;
        }
    }
    state.counters["parameters"] = count;
}
BENCHMARK(BM_StationParameterLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The minimal client's load of the same parameters in the same run.
void BM_MinimalParameterLoad(benchmark::State& state)
{
    ParamRun& run = paramRun();
    if (!run.ok) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    if (!run.released) {
        run.released = true;
        run.linkManager.disconnectAll();
        waitMs(500);
    }
    MinimalParamClient client(run.kit->instance());
    if (!client.ok()) {
        state.SkipWithError("UDP 14550 is still taken");
        return;
    }
    int count = 0;
    for (auto _ : state) {
        count = client.load();
        if (count == 0) {
            state.SkipWithError("the minimal client's parameter load did not complete");
            return;
        }
    }
    state.counters["parameters"] = count;
}
BENCHMARK(BM_MinimalParameterLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
