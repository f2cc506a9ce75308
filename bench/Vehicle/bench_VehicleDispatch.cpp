// Bytes of a PX4-like telemetry stream into MAVLinkProtocol::receiveBytes, through
// the link timing, the multi-vehicle manager and the vehicle's dispatch and handlers
// into its facts. The stream mixes the messages PX4 sends on a UDP link in the
// proportions of its normal-mode rates (about 75 messages per second); at ten times
// those rates a vehicle receives about 750 messages per second, so the share of one
// core is 750 x the time per message.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "BenchSupport.h"
#include "VehicleBenchStation.h"
#include "FakeVehicle.h"
#include "FirmwarePluginManager.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "UDPLink.h"
#include "Vehicle.h"

#include <cstring>

namespace {

QCoreApplication* app()
{
    return BenchSupport::application("bench_vehicle_dispatch", BenchSupport::ConfigHome::Temporary);
}

// One message of the mix, packed for system 1, component 1.
mavlink_message_t messageOfKind(int kind, int step)
{
    mavlink_message_t m;
    const float q[4] = { 0.99f, 0.01f, 0.02f, 0.1f };
    switch (kind) {
    case 0:  mavlink_msg_attitude_pack_chan(1, 1, MAVLINK_COMM_1, &m, step, 0.1f, 0.05f, 1.0f, 0.01f, 0.02f, 0.03f); break;
    case 1:  mavlink_msg_global_position_int_pack_chan(1, 1, MAVLINK_COMM_1, &m, step, 473977420 + step, 85455940, 488000, 12000, 10, 20, 0, 9000); break;
    case 2:  mavlink_msg_vfr_hud_pack_chan(1, 1, MAVLINK_COMM_1, &m, 12.0f, 11.0f, 90, 55, 488.0f, 0.5f); break;
    case 3:  mavlink_msg_rc_channels_pack_chan(1, 1, MAVLINK_COMM_1, &m, step, 8, 1500, 1500, 1000, 1500, 1500, 1500, 1500, 1500,
                                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 80); break;
    case 4:  mavlink_msg_attitude_target_pack_chan(1, 1, MAVLINK_COMM_1, &m, step, 0, q, 0.1f, 0.1f, 0.1f, 0.5f); break;
    case 5:  mavlink_msg_nav_controller_output_pack_chan(1, 1, MAVLINK_COMM_1, &m, 0, 0, 90, 90, 10, 0, 0.5f, 0); break;
    case 6:  mavlink_msg_sys_status_pack_chan(1, 1, MAVLINK_COMM_1, &m, 0x1F, 0x1F, 0x1F, 200, 16400, 1200, 77, 0, 0, 0, 0, 0, 0, 0, 0, 0); break;
    case 7:  mavlink_msg_gps_raw_int_pack_chan(1, 1, MAVLINK_COMM_1, &m, step, 3, 473977420, 85455940, 488000, 80, 120, 500, 9000, 14, 0, 800, 1200, 0, 0, 0); break;
    case 8:  mavlink_msg_heartbeat_pack_chan(1, 1, MAVLINK_COMM_1, &m, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0x1D, 0x30000, MAV_STATE_ACTIVE); break;
    case 9:  mavlink_msg_altitude_pack_chan(1, 1, MAVLINK_COMM_1, &m, step, 488.0f, 488.0f, 0, 12.0f, 10.0f, 12.0f); break;
    case 10: mavlink_msg_extended_sys_state_pack_chan(1, 1, MAVLINK_COMM_1, &m, 0, MAV_LANDED_STATE_IN_AIR); break;
    case 11: {
        uint16_t cells[10] = { 4100, 4100, 4100, 4100, UINT16_MAX, 0, 0, 0, 0, 0 };
        uint16_t ext[4] = { 0, 0, 0, 0 };
        mavlink_msg_battery_status_pack_chan(1, 1, MAVLINK_COMM_1, &m, 0, 0, 0, 2500, cells, 1200, 800, -1, 77, 900, 1, ext, 0, 0);
        break;
    }
    case 12: mavlink_msg_estimator_status_pack_chan(1, 1, MAVLINK_COMM_1, &m, step, 0x1F, 0, 0, 0, 0, 0, 0, 0.5f, 0.8f); break;
    case 13: mavlink_msg_vibration_pack_chan(1, 1, MAVLINK_COMM_1, &m, step, 0.1f, 0.2f, 0.3f, 0, 0, 0); break;
    case 14: mavlink_msg_wind_cov_pack_chan(1, 1, MAVLINK_COMM_1, &m, step, 1.0f, 2.0f, 0, 0, 0, 0, 0, 0); break;
    default: mavlink_msg_home_position_pack_chan(1, 1, MAVLINK_COMM_1, &m, 473977420, 85455940, 488000, 0, 0, 0, q, 0, 0, 0, step); break;
    }
    return m;
}

// PX4 normal-mode rates (messages per second) of the kinds above, in kind order.
const double kRates[] = { 15, 5, 4, 5, 2, 1.5, 1, 1, 1, 1, 1, 0.5, 0.5, 0.5, 0.5, 0.5 };
constexpr double kPx4MessagesPerSecond = 15 + 5 + 4 + 5 + 2 + 1.5 + 1 + 1 + 1 + 1 + 1 + 0.5 * 5;

// 256 messages (one full cycle of sequence numbers) in the proportions of the rates.
QByteArray telemetryBlock()
{
    QByteArray bytes;
    double credit[16] = {};
    for (int seq = 0; seq < 256; seq++) {
        int kind = 0;
        double best = -1;
        for (int k = 0; k < 16; k++) {
            credit[k] += kRates[k];
            if (credit[k] > best) {
                best = credit[k];
                kind = k;
            }
        }
        credit[kind] -= kPx4MessagesPerSecond;
        mavlink_message_t m = messageOfKind(kind, seq);
        FakeVehicle::finalize(m, 1, 1, static_cast<uint8_t>(seq), false);
        bytes += FakeVehicle::frame(m);
    }
    return bytes;
}

void BM_VehicleTelemetryDispatch(benchmark::State& state)
{
    app();
    VehicleBenchStation station;
    Vehicle* vehicle = station.heardVehicle(1);
    if (!vehicle) {
        state.SkipWithError("no vehicle");
        return;
    }
    const QByteArray block = telemetryBlock();
    int64_t messages = 0;
    for (auto _ : state) {
        station.protocol.receiveBytes(station.link, block);
        messages += 256;
        // Let the fact groups' batch timers and queued signals run as they would.
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(messages);
    benchmark::DoNotOptimize(vehicle->groundSpeed()->rawValue());
}
BENCHMARK(BM_VehicleTelemetryDispatch)->Unit(benchmark::kMicrosecond);

} // namespace
