/*
 * Rewrites the target system of a MAVLink message and returns the result as a new message. The
 * list of targeted message types is expanded into the cases of one switch; each case decodes the
 * payload, replaces target_system and encodes the message again for the given channel. A message
 * whose target is 0, MAVLink's broadcast address, and a message of a type outside the list come
 * back as plain copies. A further type is supported by adding its upper-case and lower-case name
 * to the list.
 */
#include "connection_manager/change_mavlink_target_system_id.h"

// Every message type of the common set that names a target system.
#define VORLINK_TARGETED_MESSAGES(X)                                                                         \
    X(PING, ping) X(CHANGE_OPERATOR_CONTROL, change_operator_control) X(SET_MODE, set_mode)                   \
    X(PARAM_REQUEST_READ, param_request_read) X(PARAM_REQUEST_LIST, param_request_list) X(PARAM_SET, param_set) \
    X(MISSION_REQUEST_PARTIAL_LIST, mission_request_partial_list)                                           \
    X(MISSION_WRITE_PARTIAL_LIST, mission_write_partial_list) X(MISSION_ITEM, mission_item)                   \
    X(MISSION_REQUEST, mission_request) X(MISSION_SET_CURRENT, mission_set_current)                           \
    X(MISSION_REQUEST_LIST, mission_request_list) X(MISSION_COUNT, mission_count)                             \
    X(MISSION_CLEAR_ALL, mission_clear_all) X(MISSION_ACK, mission_ack)                                       \
    X(SET_GPS_GLOBAL_ORIGIN, set_gps_global_origin) X(PARAM_MAP_RC, param_map_rc)                             \
    X(MISSION_REQUEST_INT, mission_request_int) X(SAFETY_SET_ALLOWED_AREA, safety_set_allowed_area)           \
    X(REQUEST_DATA_STREAM, request_data_stream) X(RC_CHANNELS_OVERRIDE, rc_channels_override)                 \
    X(MISSION_ITEM_INT, mission_item_int) X(COMMAND_INT, command_int) X(COMMAND_LONG, command_long)           \
    X(COMMAND_ACK, command_ack) X(COMMAND_CANCEL, command_cancel) X(SET_ATTITUDE_TARGET, set_attitude_target) \
    X(SET_POSITION_TARGET_LOCAL_NED, set_position_target_local_ned)                                         \
    X(SET_POSITION_TARGET_GLOBAL_INT, set_position_target_global_int)                                       \
    X(FILE_TRANSFER_PROTOCOL, file_transfer_protocol) X(TIMESYNC, timesync)                                   \
    X(LOG_REQUEST_LIST, log_request_list) X(LOG_REQUEST_DATA, log_request_data) X(LOG_ERASE, log_erase)       \
    X(LOG_REQUEST_END, log_request_end) X(GPS_INJECT_DATA, gps_inject_data) X(SERIAL_CONTROL, serial_control) \
    X(SET_ACTUATOR_CONTROL_TARGET, set_actuator_control_target) X(SET_HOME_POSITION, set_home_position)       \
    X(V2_EXTENSION, v2_extension) X(SETUP_SIGNING, setup_signing) X(PLAY_TUNE, play_tune)                     \
    X(LOGGING_DATA, logging_data) X(LOGGING_DATA_ACKED, logging_data_acked) X(LOGGING_ACK, logging_ack)       \
    X(GIMBAL_MANAGER_SET_ATTITUDE, gimbal_manager_set_attitude)                                             \
    X(GIMBAL_DEVICE_SET_ATTITUDE, gimbal_device_set_attitude)                                               \
    X(GIMBAL_DEVICE_ATTITUDE_STATUS, gimbal_device_attitude_status)                                         \
    X(AUTOPILOT_STATE_FOR_GIMBAL_DEVICE, autopilot_state_for_gimbal_device)                                 \
    X(GIMBAL_MANAGER_SET_PITCHYAW, gimbal_manager_set_pitchyaw)                                             \
    X(GIMBAL_MANAGER_SET_MANUAL_CONTROL, gimbal_manager_set_manual_control)                                 \
    X(PARAM_EXT_REQUEST_READ, param_ext_request_read) X(PARAM_EXT_REQUEST_LIST, param_ext_request_list)       \
    X(PARAM_EXT_SET, param_ext_set) X(TUNNEL, tunnel) X(CAN_FRAME, can_frame) X(CANFD_FRAME, canfd_frame)     \
    X(CAN_FILTER_MODIFY, can_filter_modify) X(PLAY_TUNE_V2, play_tune_v2) X(SUPPORTED_TUNES, supported_tunes) \
    X(REQUEST_EVENT, request_event) X(RESPONSE_EVENT_ERROR, response_event_error)                             \
    X(OPEN_DRONE_ID_BASIC_ID, open_drone_id_basic_id) X(OPEN_DRONE_ID_LOCATION, open_drone_id_location)       \
    X(OPEN_DRONE_ID_AUTHENTICATION, open_drone_id_authentication)                                           \
    X(OPEN_DRONE_ID_SELF_ID, open_drone_id_self_id) X(OPEN_DRONE_ID_SYSTEM, open_drone_id_system)             \
    X(OPEN_DRONE_ID_OPERATOR_ID, open_drone_id_operator_id)                                                 \
    X(OPEN_DRONE_ID_MESSAGE_PACK, open_drone_id_message_pack)                                               \
    X(OPEN_DRONE_ID_SYSTEM_UPDATE, open_drone_id_system_update)

// Keeps the sender's system and component ids and leaves msg untouched. Encoding takes the
// sequence number from the channel's own counter and computes a new checksum, so mavlink_channel
// must be a channel index the MAVLink library has a status for. A COMMAND_LONG for system 1 with
// new_target_system 7 comes back addressed to 7; the same command for system 0 comes back still
// addressed to 0.
mavlink_message_t change_mavlink_target_system_id(const mavlink_message_t& msg, uint8_t new_target_system,
                                                  uint8_t mavlink_channel) {
    // Encoding writes into the message it is given, so the work is done on a copy.
    mavlink_message_t copy = msg;
    switch (msg.msgid) {
// For X(PING, ping) the pasted names are MAVLINK_MSG_ID_PING, mavlink_ping_t,
// mavlink_msg_ping_decode and mavlink_msg_ping_encode_chan. Decoding fills payload bytes that did
// not arrive with zeros, so a target_system missing from a shorter message reads as 0 and is
// treated as broadcast.
#define VORLINK_RETARGET(NAME, name)                                                                          \
    case MAVLINK_MSG_ID_##NAME: {                                                                             \
        mavlink_##name##_t record;                                                                            \
        mavlink_msg_##name##_decode(&copy, &record);                                                          \
        if (record.target_system == 0)                                                                        \
            return copy;                                                                                      \
        record.target_system = new_target_system;                                                             \
        mavlink_msg_##name##_encode_chan(copy.sysid, copy.compid, mavlink_channel, &copy, &record);           \
        return copy;                                                                                          \
    }
        // A type listed twice would give two equal case labels, and a type without a target_system
        // field would lack the member used above; both stop the build.
        VORLINK_TARGETED_MESSAGES(VORLINK_RETARGET)
#undef VORLINK_RETARGET
    default:
        // Types without a case, HEARTBEAT for example, keep their sequence number, checksum and
        // signature because nothing is encoded again.
        return copy;
    }
}
