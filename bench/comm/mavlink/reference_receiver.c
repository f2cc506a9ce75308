/* Compiled against the MAVLink project's generated C library (common dialect), never
 * against the project's own headers. */
#include "reference_receiver.h"

#include <mavlink.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>

/* Clears the tally, then alternates between one recv and parsing what it brought, looking at *stop
   between datagrams. The parser's state lives in the channel, so a frame begun in one datagram can
   be completed by the next. */
void reference_receive_until(int fd, const volatile int* stop, reference_receive_tally* tally)
{
    /* 50000 microseconds: without this limit recv would block on a silent socket and *stop would
       not be seen. */
    struct timeval wait = { 0, 50000 };
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    uint8_t datagram[2048];
    mavlink_message_t msg;
    mavlink_status_t status;
    tally->messages = 0;
    tally->decoded = 0;
    tally->checksum = 0;
    while (!*stop) {
        /* The length stays signed: on a time-out recv returns -1 and the loop below runs zero
           times. */
        const ssize_t length = recv(fd, datagram, sizeof(datagram), 0);
        for (ssize_t i = 0; i < length; i++) {
            if (!mavlink_parse_char(MAVLINK_COMM_3, datagram[i], &msg, &status)) {
                continue;
            }
            tally->messages++;
            switch (msg.msgid) {
            case MAVLINK_MSG_ID_HEARTBEAT: {
                mavlink_heartbeat_t m;
                mavlink_msg_heartbeat_decode(&msg, &m);
                tally->checksum += m.custom_mode;
                break;
            }
            case MAVLINK_MSG_ID_ATTITUDE: {
                mavlink_attitude_t m;
                mavlink_msg_attitude_decode(&msg, &m);
                tally->checksum += m.roll + m.pitch + m.yaw;
                break;
            }
            case MAVLINK_MSG_ID_GLOBAL_POSITION_INT: {
                mavlink_global_position_int_t m;
                mavlink_msg_global_position_int_decode(&msg, &m);
                /* Latitude and longitude arrive in units of 1e-7 degree, so 473977418 adds about
                   47.3977; relative_alt is added unscaled. */
                tally->checksum += m.lat * 1e-7 + m.lon * 1e-7 + m.relative_alt;
                break;
            }
            case MAVLINK_MSG_ID_LOCAL_POSITION_NED: {
                mavlink_local_position_ned_t m;
                mavlink_msg_local_position_ned_decode(&msg, &m);
                tally->checksum += m.x + m.y + m.z;
                break;
            }
            case MAVLINK_MSG_ID_VFR_HUD: {
                mavlink_vfr_hud_t m;
                mavlink_msg_vfr_hud_decode(&msg, &m);
                tally->checksum += m.groundspeed + m.alt + m.heading;
                break;
            }
            case MAVLINK_MSG_ID_GPS_RAW_INT: {
                mavlink_gps_raw_int_t m;
                mavlink_msg_gps_raw_int_decode(&msg, &m);
                tally->checksum += m.satellites_visible + m.eph;
                break;
            }
            case MAVLINK_MSG_ID_SYS_STATUS: {
                mavlink_sys_status_t m;
                mavlink_msg_sys_status_decode(&msg, &m);
                tally->checksum += m.voltage_battery;
                break;
            }
            case MAVLINK_MSG_ID_BATTERY_STATUS: {
                mavlink_battery_status_t m;
                mavlink_msg_battery_status_decode(&msg, &m);
                tally->checksum += m.current_battery + m.battery_remaining;
                break;
            }
            case MAVLINK_MSG_ID_ALTITUDE: {
                mavlink_altitude_t m;
                mavlink_msg_altitude_decode(&msg, &m);
                tally->checksum += m.altitude_amsl;
                break;
            }
            case MAVLINK_MSG_ID_HIGHRES_IMU: {
                mavlink_highres_imu_t m;
                mavlink_msg_highres_imu_decode(&msg, &m);
                tally->checksum += m.xacc + m.temperature;
                break;
            }
            default:
                /* Continues the byte loop, not the switch, and so skips the increment below: an id
                   without a case counts in messages but not in decoded. */
                continue;
            }
            tally->decoded++;
        }
    }
}

/* Packs on channel 2, apart from channel 3 on which this receiver parses. */
uint16_t reference_pack_heartbeat(uint8_t sysid, uint8_t* buffer)
{
    mavlink_message_t msg;
    mavlink_msg_heartbeat_pack_chan(sysid, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_2, &msg, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4,
                                    MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 0, MAV_STATE_STANDBY);
    return mavlink_msg_to_send_buffer(buffer, &msg);
}

/* Returns as soon as a heartbeat completes, leaving the rest of that datagram unparsed; messages
   of other ids are passed over. The system id is 0 to 255, so it cannot be mistaken for -1. */
int reference_wait_heartbeat(int fd, int timeout_ms)
{
    struct timeval wait = { 0, 50000 };
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    struct timespec start;
    /* The monotonic clock keeps the time-out right when the system time is changed. */
    clock_gettime(CLOCK_MONOTONIC, &start);
    uint8_t datagram[2048];
    mavlink_message_t msg;
    mavlink_status_t status;
    for (;;) {
        const ssize_t length = recv(fd, datagram, sizeof(datagram), 0);
        for (ssize_t i = 0; i < length; i++) {
            if (mavlink_parse_char(MAVLINK_COMM_3, datagram[i], &msg, &status) && msg.msgid == MAVLINK_MSG_ID_HEARTBEAT) {
                return msg.sysid;
            }
        }
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        /* The nanosecond part may be negative and still adds up: from 10.900 s to 11.150 s gives
           1000 - 750 = 250 ms. The test comes after a recv of up to 50 ms, so the wait can overrun
           by about that much, and a timeout_ms of 0 still makes one attempt. */
        if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 >= timeout_ms) {
            return -1;
        }
    }
}
