#pragma once

// What a fake PX4 multirotor standing still reports to the program, for the whole-program
// window tests: its position (20 m above the ground while in the air), its home on the
// ground there, and whether it is in the air.

#include "FakeVehicle.h"

#include <QtGlobal>

inline void sendStillTelemetry(FakeVehicle& fake, double latitude, double longitude, double ground, bool inAir)
{
    const double altitude = inAir ? 20.0 : 0.0;
    const uint8_t system = uint8_t(fake.systemId());
    mavlink_message_t message;
    mavlink_msg_global_position_int_pack_chan(system, 1, MAVLINK_COMM_0, &message, 0, int32_t(qRound64(latitude * 1e7)),
                                              int32_t(qRound64(longitude * 1e7)), int32_t((ground + altitude) * 1000),
                                              int32_t(altitude * 1000), 0, 0, 0, 0);
    fake.finalize(message);
    fake.sendMessage(message);
    const float q[4] = { 1, 0, 0, 0 };
    mavlink_msg_home_position_pack_chan(system, 1, MAVLINK_COMM_0, &message, int32_t(latitude * 1e7), int32_t(longitude * 1e7),
                                        int32_t(ground * 1000), 0, 0, 0, q, 0, 0, 0, 0);
    fake.finalize(message);
    fake.sendMessage(message);
    mavlink_msg_extended_sys_state_pack_chan(system, 1, MAVLINK_COMM_0, &message, MAV_VTOL_STATE_MC,
                                             inAir ? MAV_LANDED_STATE_IN_AIR : MAV_LANDED_STATE_ON_GROUND);
    fake.finalize(message);
    fake.sendMessage(message);
}
