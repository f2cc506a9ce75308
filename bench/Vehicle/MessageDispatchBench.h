#pragma once

// The pieces of the benchmarks of what a vehicle's message handlers add to each
// message: the vehicle's signal, a receiver whose slot does nothing, and a mix of a
// vehicle's everyday telemetry.

#include <benchmark/benchmark.h>

#include <QList>
#include <QObject>

#include "MAVLinkLib.h"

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

// Attitude, position, status, VFR HUD, GPS, autopilot heartbeat, battery and altitude of
// system sys.
inline QList<mavlink_message_t> telemetryMix(int sys)
{
    QList<mavlink_message_t> mix;
    mavlink_message_t m;
    mavlink_msg_attitude_pack(sys, 1, &m, 0, 0.1f, 0.2f, 0.3f, 0, 0, 0);
    mix << m;
    mavlink_msg_global_position_int_pack(sys, 1, &m, 0, 473977000, 85456000, 500000, 100000, 0, 0, 0, 9000);
    mix << m;
    mavlink_msg_sys_status_pack(sys, 1, &m, 0, 0, 0, 500, 12000, 100, 80, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    mix << m;
    mavlink_msg_vfr_hud_pack(sys, 1, &m, 0, 0, 90, 50, 100, 0);
    mix << m;
    mavlink_msg_gps_raw_int_pack(sys, 1, &m, 0, 3, 473977000, 85456000, 500000, 100, 100, 0, 0, 10, 0, 0, 0, 0, 0, 0);
    mix << m;
    mavlink_msg_heartbeat_pack(sys, 1, &m, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0, 0, MAV_STATE_ACTIVE);
    mix << m;
    const uint16_t voltages[10] = { 4000, 4000, 4000, 4000, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX };
    const uint16_t ext[4] = {};
    mavlink_msg_battery_status_pack(sys, 1, &m, 0, 0, 0, 2500, voltages, 500, 100, 200, 80, 0, 0, ext, 0, 0);
    mix << m;
    mavlink_msg_altitude_pack(sys, 1, &m, 0, 500, 500, 20, 20, 480, 20);
    mix << m;
    return mix;
}
