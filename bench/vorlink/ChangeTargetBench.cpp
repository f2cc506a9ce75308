// change_mavlink_target_system_id over a mix of every readdressed message type,
// beside a plain copy of the same frames (the floor any rewrite is measured by).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "connection_manager/change_mavlink_target_system_id.h"

namespace {

// Both benchmarks step through frames built in this order, and ids without an entry in the MAVLink
// message table are left out. An id added here must belong to a message with a target system
// field, because its offset is used without a look at the entry's flags.
const uint32_t kIds[] = {
    MAVLINK_MSG_ID_PING, MAVLINK_MSG_ID_CHANGE_OPERATOR_CONTROL, MAVLINK_MSG_ID_SET_MODE,
    MAVLINK_MSG_ID_PARAM_REQUEST_READ, MAVLINK_MSG_ID_PARAM_REQUEST_LIST, MAVLINK_MSG_ID_PARAM_SET,
    MAVLINK_MSG_ID_MISSION_REQUEST_PARTIAL_LIST, MAVLINK_MSG_ID_MISSION_WRITE_PARTIAL_LIST, MAVLINK_MSG_ID_MISSION_ITEM,
    MAVLINK_MSG_ID_MISSION_REQUEST, MAVLINK_MSG_ID_MISSION_SET_CURRENT, MAVLINK_MSG_ID_MISSION_REQUEST_LIST,
    MAVLINK_MSG_ID_MISSION_COUNT, MAVLINK_MSG_ID_MISSION_CLEAR_ALL, MAVLINK_MSG_ID_MISSION_ACK,
    MAVLINK_MSG_ID_SET_GPS_GLOBAL_ORIGIN, MAVLINK_MSG_ID_PARAM_MAP_RC, MAVLINK_MSG_ID_MISSION_REQUEST_INT,
    MAVLINK_MSG_ID_SAFETY_SET_ALLOWED_AREA, MAVLINK_MSG_ID_REQUEST_DATA_STREAM, MAVLINK_MSG_ID_RC_CHANNELS_OVERRIDE,
    MAVLINK_MSG_ID_MISSION_ITEM_INT, MAVLINK_MSG_ID_COMMAND_INT, MAVLINK_MSG_ID_COMMAND_LONG,
    MAVLINK_MSG_ID_COMMAND_ACK, MAVLINK_MSG_ID_COMMAND_CANCEL, MAVLINK_MSG_ID_SET_ATTITUDE_TARGET,
    MAVLINK_MSG_ID_SET_POSITION_TARGET_LOCAL_NED, MAVLINK_MSG_ID_SET_POSITION_TARGET_GLOBAL_INT,
    MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL, MAVLINK_MSG_ID_TIMESYNC, MAVLINK_MSG_ID_LOG_REQUEST_LIST,
    MAVLINK_MSG_ID_LOG_REQUEST_DATA, MAVLINK_MSG_ID_LOG_ERASE, MAVLINK_MSG_ID_LOG_REQUEST_END,
    MAVLINK_MSG_ID_GPS_INJECT_DATA, MAVLINK_MSG_ID_SERIAL_CONTROL, MAVLINK_MSG_ID_SET_ACTUATOR_CONTROL_TARGET,
    MAVLINK_MSG_ID_SET_HOME_POSITION, MAVLINK_MSG_ID_V2_EXTENSION, MAVLINK_MSG_ID_SETUP_SIGNING,
    MAVLINK_MSG_ID_PLAY_TUNE, MAVLINK_MSG_ID_LOGGING_DATA, MAVLINK_MSG_ID_LOGGING_DATA_ACKED, MAVLINK_MSG_ID_LOGGING_ACK,
    MAVLINK_MSG_ID_GIMBAL_MANAGER_SET_ATTITUDE, MAVLINK_MSG_ID_GIMBAL_DEVICE_SET_ATTITUDE,
    MAVLINK_MSG_ID_GIMBAL_DEVICE_ATTITUDE_STATUS, MAVLINK_MSG_ID_AUTOPILOT_STATE_FOR_GIMBAL_DEVICE,
    MAVLINK_MSG_ID_GIMBAL_MANAGER_SET_PITCHYAW, MAVLINK_MSG_ID_GIMBAL_MANAGER_SET_MANUAL_CONTROL,
    MAVLINK_MSG_ID_PARAM_EXT_REQUEST_READ, MAVLINK_MSG_ID_PARAM_EXT_REQUEST_LIST, MAVLINK_MSG_ID_PARAM_EXT_SET,
    MAVLINK_MSG_ID_TUNNEL, MAVLINK_MSG_ID_CAN_FRAME, MAVLINK_MSG_ID_CANFD_FRAME, MAVLINK_MSG_ID_CAN_FILTER_MODIFY,
    MAVLINK_MSG_ID_PLAY_TUNE_V2, MAVLINK_MSG_ID_SUPPORTED_TUNES, MAVLINK_MSG_ID_REQUEST_EVENT,
    MAVLINK_MSG_ID_RESPONSE_EVENT_ERROR, MAVLINK_MSG_ID_OPEN_DRONE_ID_BASIC_ID, MAVLINK_MSG_ID_OPEN_DRONE_ID_LOCATION,
    MAVLINK_MSG_ID_OPEN_DRONE_ID_AUTHENTICATION, MAVLINK_MSG_ID_OPEN_DRONE_ID_SELF_ID,
    MAVLINK_MSG_ID_OPEN_DRONE_ID_SYSTEM, MAVLINK_MSG_ID_OPEN_DRONE_ID_OPERATOR_ID,
    MAVLINK_MSG_ID_OPEN_DRONE_ID_MESSAGE_PACK, MAVLINK_MSG_ID_OPEN_DRONE_ID_SYSTEM_UPDATE};

// One frame of each type addressed to system 1, with random field values.
const std::vector<mavlink_message_t>& frames() {
    // Built once, on the first call, and shared by both benchmarks. They fetch it before their
    // timed loops, so the building is not measured.
    static const std::vector<mavlink_message_t> all = [] {
        std::vector<mavlink_message_t> v;
        // The fixed seed gives the same field values on each run, so results can be compared
        // between runs.
        std::mt19937 rng(7);
        for (uint32_t id : kIds) {
            const mavlink_msg_entry_t* e = mavlink_get_msg_entry(id);
            if (!e)
                continue;
            mavlink_message_t m{};
            m.msgid = id;
            // Setting the lowest bit keeps a byte from being zero: a draw ending in 0x40 is stored
            // as 0x41. MAVLink 2 cuts trailing zero bytes off a payload, so a frame ending in
            // zeros would come out shorter than its type's full length.
            for (int i = 0; i < e->max_msg_len; ++i)
                _MAV_PAYLOAD_NON_CONST(&m)[i] = static_cast<char>(rng() | 1);
            _MAV_PAYLOAD_NON_CONST(&m)[e->target_system_ofs] = 1;
            // Has to come after the last payload write, since the checksum it computes covers
            // those bytes.
            mavlink_finalize_message_chan(&m, 255, 190, 0, e->min_msg_len, e->max_msg_len, e->crc_extra);
            v.push_back(m);
        }
        return v;
    }();
    return all;
}

void BM_ChangeTargetSystem(benchmark::State& state) {
    const auto& in = frames();
    std::size_t i = 0;
    for (auto _ : state) {
        // The input list is const and the result is a new message, so the frames stay addressed to
        // system 1 and each lap repeats the same work.
        mavlink_message_t out = change_mavlink_target_system_id(in[i], 5, 1);
        benchmark::DoNotOptimize(out);
        // Wraps to the first frame after the last. The frame is read before this test, so the list
        // must not be empty.
        if (++i == in.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    // Falls below the length of kIds when some ids were skipped.
    state.counters["types"] = static_cast<double>(in.size());
}
BENCHMARK(BM_ChangeTargetSystem);

void BM_PlainCopy(benchmark::State& state) {
    const auto& in = frames();
    std::size_t i = 0;
    mavlink_message_t out;
    for (auto _ : state) {
        // Copies the whole struct, unused payload room included, so the cost does not depend on
        // the message type.
        std::memcpy(&out, &in[i], sizeof out);
        benchmark::DoNotOptimize(out);
        // Without this the compiler could drop copies into a buffer that the next pass overwrites.
        benchmark::ClobberMemory();
        if (++i == in.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainCopy);

} // namespace
