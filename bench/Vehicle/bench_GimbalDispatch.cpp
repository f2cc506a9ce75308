// What the gimbal manager adds to every message of its vehicle. The vehicle hands each
// message of its system to the manager through its mavlinkMessageReceived signal; this
// measures that delivery into the manager against the same delivery into a receiver
// whose slot does nothing, in the same run:
//
// BM_NoOpReceiver/BM_GimbalManager: a rotating mix of a vehicle's telemetry (attitude,
//   position, status, VFR HUD, GPS, autopilot heartbeat, battery, altitude), which the
//   manager looks at and passes by.
// BM_GimbalManagerAttitude: GIMBAL_DEVICE_ATTITUDE_STATUS at changing angles after the
//   gimbal manager's information, the manager's heaviest message (orientation, yaw
//   formula, earth-frame quaternion, change signals).

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cmath>

#include "BenchSupport.h"
#include "MessageDispatchBench.h"
#include "GimbalManager.h"
#include "Vehicle.h"
#include "VehicleBenchStation.h"

namespace {

QCoreApplication* app()
{
    return BenchSupport::application("bench_gimbal_dispatch", BenchSupport::ConfigHome::Temporary);
}

constexpr int kSys = 3;


template <typename Receiver>
void deliver(benchmark::State& state, Receiver* receiver, const QList<mavlink_message_t>& messages)
{
    Emitter emitter;
    QObject::connect(&emitter, &Emitter::mavlinkMessageReceived, receiver, &Receiver::handleMavlinkMessages);
    int i = 0;
    for (auto _ : state) {
        emit emitter.mavlinkMessageReceived(messages[i]);
        i = (i + 1) % messages.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_NoOpReceiver(benchmark::State& state)
{
    app();
    NoOpReceiver receiver;
    deliver(state, &receiver, telemetryMix(kSys));
}
BENCHMARK(BM_NoOpReceiver);

void BM_GimbalManager(benchmark::State& state)
{
    app();
    VehicleBenchStation station;
    Vehicle* vehicle = station.heardVehicle(kSys);
    if (!vehicle) {
        state.SkipWithError("no vehicle");
        return;
    }
    deliver(state, vehicle->gimbalManager(), telemetryMix(kSys));
}
BENCHMARK(BM_GimbalManager);

void BM_GimbalManagerAttitude(benchmark::State& state)
{
    app();
    VehicleBenchStation station;
    Vehicle* vehicle = station.heardVehicle(kSys);
    if (!vehicle) {
        state.SkipWithError("no vehicle");
        return;
    }
    GimbalManager* manager = vehicle->gimbalManager();
    mavlink_message_t information;
    mavlink_msg_gimbal_manager_information_pack(kSys, 154, &information, 0, GIMBAL_MANAGER_CAP_FLAGS_CAN_POINT_LOCATION_GLOBAL,
                                                154, 0, 0, -1.5f, 0.5f, -3.1f, 3.1f);
    manager->handleMavlinkMessages(information);
    QList<mavlink_message_t> attitudes;
    for (int i = 0; i < 16; i++) {
        const float pitch = static_cast<float>(-0.5 + 0.02 * i), yaw = static_cast<float>(0.1 * i);
        const float q[4] = { std::cos(pitch / 2) * std::cos(yaw / 2), -std::sin(pitch / 2) * std::sin(yaw / 2),
                             std::sin(pitch / 2) * std::cos(yaw / 2), std::cos(pitch / 2) * std::sin(yaw / 2) };
        mavlink_message_t m;
        mavlink_msg_gimbal_device_attitude_status_pack(kSys, 154, &m, 0, 0, 0, GIMBAL_DEVICE_FLAGS_ROLL_LOCK | GIMBAL_DEVICE_FLAGS_PITCH_LOCK,
                                                       q, 0, 0, 0, 0, NAN, NAN, 154);
        attitudes << m;
    }
    deliver(state, manager, attitudes);
}
BENCHMARK(BM_GimbalManagerAttitude);

} // namespace

#include "bench_GimbalDispatch.moc"
