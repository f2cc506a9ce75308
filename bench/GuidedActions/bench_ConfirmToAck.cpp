// Confirming a go-to and an orbit against the PX4 autopilot kit: from the actions
// controller's confirm() to the autopilot's COMMAND_ACK relayed by the vehicle, against a
// minimal client of the project's own (POSIX sockets and the generated MAVLink headers)
// sending the same COMMAND_INT and waiting for its COMMAND_ACK, in the same run. Runs in
// a network namespace of its own (the autopilot talks on UDP 14550):
//   unshare -n sh -c 'ip link set lo up; build/bench/GuidedActions/bench_confirm_to_ack'
// Without the kit or outside a namespace it skips.

#include "ActionsTestSupport.h"
#include "BenchSupport.h"
#include "KitStation.h"
#include "MinimalMavlinkClient.h"

#include "GuidedActions/ActionsController.h"
#include "GuidedActions/Actions/GeoAction.h"
#include "GuidedActions/Ports/Px4VehicleCommands.h"
#include "GuidedActions/Terrain/TerrainCollisionInterface.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <chrono>
#include <cmath>

namespace {

using namespace guided_actions;
using KitBench::waitFor;
using KitBench::waitMs;

struct KitRun : KitBench::KitStation {
    KitRun()
    {
        if (!start()) {
            return;
        }
        if (!waitFor([this] { return vehicle->coordinate().isValid() && vehicle->homePosition().isValid(); }, 90000)) {
            error = "the autopilot has no position";
            return;
        }
        ports = std::make_unique<guided_actions_test::TestPorts>(vehicle);
        ports->vehicleData->_setStaticVehicleType(VehicleData::StaticVehicleType::MultiRotor);
        ports->vehicleData->_setDynamicVehicleType(VehicleData::DynamicVehicleType::MultiRotor);
        auto commands = Px4VehicleCommands::createShared(vehicle);
        auto tci = TerrainCollisionInterface::createShared(ports->appSettings, ports->vehicleData, Milliseconds(500));
        if (!commands || !tci) {
            error = "the command port could not be built";
            return;
        }
        QSharedPointer<AltitudeSlider> slider = ports->slider;
        controller.reset(new ActionsController(ports->vehicleData, ports->appSettings, *commands, std::move(slider),
                                               std::move(*tci), Milliseconds(3000)));
        ok = true;
    }

    // The action set up at a point 60 m north-east of the vehicle, confirmed; the time
    // from the confirmation to the command's acknowledgement, or a negative value.
    double confirmToAck(Action::Id id, MAV_CMD command)
    {
        controller->discard();
        if (!controller->initialize(id)) {
            return -1;
        }
        auto geo = controller->action().objectCast<GeoAction>();
        if (!geo || !geo->setCoordinate(vehicle->coordinate().atDistanceAndAzimuth(60, 45))) {
            return -1;
        }
        if (!waitFor([&geo] { return geo->executable(); }, 10000)) {
            return -1;
        }
        // The time is taken when the vehicle relays the acknowledgement, not when the
        // wait below next looks.
        bool acked = false;
        double seconds = -1;
        QElapsedTimer clock;
        QMetaObject::Connection c = QObject::connect(vehicle, &Vehicle::mavCommandResult,
            [&](int, int, MAV_CMD cmd, MAV_RESULT, bool noResponse, int) {
                if (cmd == command && !noResponse && !acked) {
                    acked = true;
                    seconds = clock.nsecsElapsed() / 1e9;
                }
            });
        clock.start();
        const bool confirmed = bool(controller->confirm());
        const bool settled = confirmed && waitFor([&acked] { return acked; }, 6000);
        QObject::disconnect(c);
        return settled ? seconds : -1;
    }

    std::unique_ptr<guided_actions_test::TestPorts> ports;
    QSharedPointer<ActionsController> controller;
    bool ok = false;
};

KitRun& kitRun()
{
    return KitBench::sharedRun<KitRun>("bench_confirm_to_ack");
}

void stationConfirm(benchmark::State& state, Action::Id id, MAV_CMD command)
{
    KitRun& run = kitRun();
    if (!run.ok) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    for (auto _ : state) {
        const double seconds = run.confirmToAck(id, command);
        if (seconds < 0) {
            state.SkipWithError("the confirmed action got no acknowledgement");
            return;
        }
        state.SetIterationTime(seconds);
        waitMs(300);
    }
}

// The same command as the station's port sends it, from the minimal client.
class MinimalCommandClient : public MinimalMavlinkClient
{
public:
    using MinimalMavlinkClient::MinimalMavlinkClient;

    double commandToAck(MAV_CMD command, double latitude, double longitude, float altitude)
    {
        mavlink_message_t m;
        mavlink_msg_heartbeat_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, _channel, &m, MAV_TYPE_GCS, MAV_AUTOPILOT_INVALID, 0, 0,
                                        MAV_STATE_ACTIVE);
        send(m);
        const float p1 = command == MAV_CMD_DO_ORBIT ? 80.0f : -1.0f;
        mavlink_msg_command_int_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, _channel, &m, _target, 1, MAV_FRAME_GLOBAL, command,
                                          0, 0, p1, command == MAV_CMD_DO_REPOSITION ? float(MAV_DO_REPOSITION_FLAGS_CHANGE_MODE) : NAN,
                                          NAN, NAN, static_cast<int32_t>(std::lround(latitude * 1e7)),
                                          static_cast<int32_t>(std::lround(longitude * 1e7)), altitude);
        const auto start = std::chrono::steady_clock::now();
        send(m);
        mavlink_message_t ack;
        while (receive({ MAVLINK_MSG_ID_COMMAND_ACK }, ack, 3000)) {
            if (mavlink_msg_command_ack_get_command(&ack) == command) {
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
        }
        return -1;
    }
};

void minimalCommand(benchmark::State& state, MAV_CMD command)
{
    KitRun& run = kitRun();
    if (!run.ok) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    // The autopilot answers the sender it heard last: the station lets go of UDP 14550.
    const QGeoCoordinate target = run.vehicle->coordinate().atDistanceAndAzimuth(60, 45);
    const float altitude = static_cast<float>(run.vehicle->homePosition().altitude() + 20);
    run.linkManager.disconnectAll();
    waitMs(500);
    MinimalCommandClient client(run.kit->instance());
    for (auto _ : state) {
        const double seconds = client.commandToAck(command, target.latitude(), target.longitude(), altitude);
        if (seconds < 0) {
            state.SkipWithError("the minimal client got no acknowledgement");
            return;
        }
        state.SetIterationTime(seconds);
        waitMs(300);
    }
}

} // namespace

static void BM_StationConfirmGoTo(benchmark::State& state) { stationConfirm(state, Action::Id::GoTo, MAV_CMD_DO_REPOSITION); }
BENCHMARK(BM_StationConfirmGoTo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
static void BM_StationConfirmOrbit(benchmark::State& state) { stationConfirm(state, Action::Id::Orbit, MAV_CMD_DO_ORBIT); }
BENCHMARK(BM_StationConfirmOrbit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
static void BM_MinimalClientGoTo(benchmark::State& state) { minimalCommand(state, MAV_CMD_DO_REPOSITION); }
BENCHMARK(BM_MinimalClientGoTo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
static void BM_MinimalClientOrbit(benchmark::State& state) { minimalCommand(state, MAV_CMD_DO_ORBIT); }
BENCHMARK(BM_MinimalClientOrbit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
