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
#include "GimbalManager.h"
#include "Vehicle.h"
#include "VehicleBenchStation.h"

namespace {

QCoreApplication* app()
{
    return BenchSupport::application("bench_gimbal_dispatch", BenchSupport::ConfigHome::Temporary);
}

constexpr int kSys = 3;

// Emits vehicle messages the way the vehicle does.
class Emitter : public QObject
{
    Q_OBJECT
signals:
    void mavlinkMessageReceived(const mavlink_message_t& message);
};

class NoOpReceiver : public QObject
{
    Q_OBJECT
public slots:
    void handleMavlinkMessages(const mavlink_message_t& message) { benchmark::DoNotOptimize(&message); }
};

QList<mavlink_message_t> telemetryMix()
{
    QList<mavlink_message_t> mix;
    mavlink_message_t m;
    mavlink_msg_attitude_pack(kSys, 1, &m, 0, 0.1f, 0.2f, 0.3f, 0, 0, 0);
    mix << m;
    mavlink_msg_global_position_int_pack(kSys, 1, &m, 0, 473977000, 85456000, 500000, 100000, 0, 0, 0, 9000);
    mix << m;
    mavlink_msg_sys_status_pack(kSys, 1, &m, 0, 0, 0, 500, 12000, 100, 80, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    mix << m;
    mavlink_msg_vfr_hud_pack(kSys, 1, &m, 0, 0, 90, 50, 100, 0);
    mix << m;
    mavlink_msg_gps_raw_int_pack(kSys, 1, &m, 0, 3, 473977000, 85456000, 500000, 100, 100, 0, 0, 10, 0, 0, 0, 0, 0, 0);
    mix << m;
    mavlink_msg_heartbeat_pack(kSys, 1, &m, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0, 0, MAV_STATE_ACTIVE);
    mix << m;
    const uint16_t voltages[10] = { 4000, 4000, 4000, 4000, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX };
    const uint16_t ext[4] = {};
    mavlink_msg_battery_status_pack(kSys, 1, &m, 0, 0, 0, 2500, voltages, 500, 100, 200, 80, 0, 0, ext, 0, 0);
    mix << m;
    mavlink_msg_altitude_pack(kSys, 1, &m, 0, 500, 500, 20, 20, 480, 20);
    mix << m;
    return mix;
}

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
    deliver(state, &receiver, telemetryMix());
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
    deliver(state, vehicle->gimbalManager(), telemetryMix());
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
