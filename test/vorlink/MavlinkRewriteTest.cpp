// Readdressing MAVLink messages to another target system.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "Px4Instance.h"
#include "TestSupport.h"
#include "connection_manager/change_mavlink_target_system_id.h"
#include "utility/process.h"

using namespace vorlink_test;

namespace {

std::vector<uint8_t> wire(const mavlink_message_t& m) {
    // The buffer starts at the largest packet size and is then cut to the number of bytes written,
    // so two results can be compared byte for byte.
    std::vector<uint8_t> buf(MAVLINK_MAX_PACKET_LEN);
    buf.resize(mavlink_msg_to_send_buffer(buf.data(), &m));
    return buf;
}

// Parses the frame on a channel of its own: true when it is whole with a valid checksum.
bool frame_valid(const mavlink_message_t& m, mavlink_message_t* out = nullptr) {
    // No other test here uses channel 12. The reset drops a half-read frame that an earlier call
    // may have left in the parser.
    constexpr uint8_t chan = 12;
    mavlink_reset_channel_status(chan);
    mavlink_status_t status{};
    mavlink_message_t parsed{};
    bool ok = false;
    for (uint8_t b : wire(m))
        if (mavlink_parse_char(chan, b, &parsed, &status) == MAVLINK_FRAMING_OK)
            ok = true;
    if (out)
        *out = parsed;
    return ok;
}

// The flag belongs to the channel and lasts for the whole process, so a test that depends on the
// framing sets it first, in either direction.
void use_mavlink1(uint8_t chan, bool v1) {
    mavlink_status_t* s = mavlink_get_channel_status(chan);
    if (v1)
        s->flags |= MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
    else
        s->flags &= ~MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
}

// Encoding takes a sequence number from chan. The default of 1 keeps the channels whose numbering
// is checked untouched.
mavlink_message_t command_long(uint8_t target_system, uint8_t chan = 1) {
    mavlink_command_long_t c{};
    c.target_system = target_system;
    c.target_component = 1;
    c.command = MAV_CMD_REQUEST_MESSAGE;
    c.param1 = MAVLINK_MSG_ID_AUTOPILOT_VERSION;
    mavlink_message_t m;
    mavlink_msg_command_long_encode_chan(255, 190, chan, &m, &c);
    return m;
}

} // namespace

TEST(MavlinkRewriteTest, MessagesWithoutTargetComeBackUnchanged) {
    mavlink_heartbeat_t hb{};
    hb.type = MAV_TYPE_GCS;
    mavlink_message_t m;
    mavlink_msg_heartbeat_encode_chan(255, 190, 1, &m, &hb);
    // A heartbeat has no target field. Comparing wire bytes also proves that the sequence number
    // and checksum were left alone.
    EXPECT_EQ(wire(change_mavlink_target_system_id(m, 5, 2)), wire(m));
}

TEST(MavlinkRewriteTest, CommandIsReaddressedAndFramedAgain) {
    constexpr uint8_t chan = 3;
    use_mavlink1(chan, false);
    const mavlink_message_t in = command_long(1);
    // Read before the rewrite, which takes this number and moves the channel on by one.
    const uint8_t expected_seq = mavlink_get_channel_status(chan)->current_tx_seq;
    const mavlink_message_t out = change_mavlink_target_system_id(in, 5, chan);
    mavlink_message_t parsed;
    ASSERT_TRUE(frame_valid(out, &parsed));
    mavlink_command_long_t c;
    mavlink_msg_command_long_decode(&parsed, &c);
    EXPECT_EQ(c.target_system, 5);
    EXPECT_EQ(c.target_component, 1);
    EXPECT_EQ(c.command, MAV_CMD_REQUEST_MESSAGE);
    // The rewritten command must still come from the original sender, 255/190; only its target
    // changes.
    EXPECT_EQ(parsed.sysid, 255);
    EXPECT_EQ(parsed.compid, 190);
    EXPECT_EQ(out.seq, expected_seq);
    // The cast makes the expected number wrap from 255 to 0 as the one-byte counter does.
    EXPECT_EQ(change_mavlink_target_system_id(in, 5, chan).seq, static_cast<uint8_t>(expected_seq + 1));
    // The input is not touched.
    mavlink_msg_command_long_decode(&in, &c);
    EXPECT_EQ(c.target_system, 1);
}

TEST(MavlinkRewriteTest, BroadcastsAndShortMavlink1AcknowledgementsStay) {
    // Target 0 addresses every system, so replacing it with 5 would narrow a broadcast to one
    // vehicle. The ping below leaves its target at 0 as well.
    const mavlink_message_t to_all = command_long(0);
    EXPECT_EQ(wire(change_mavlink_target_system_id(to_all, 5, 3)), wire(to_all));
    mavlink_ping_t p{};
    p.seq = 9;
    mavlink_message_t ping;
    mavlink_msg_ping_encode_chan(1, 1, 1, &ping, &p);
    EXPECT_EQ(wire(change_mavlink_target_system_id(ping, 5, 3)), wire(ping));
    // A MAVLink 1 COMMAND_ACK has no room for its target: it reads 0.
    constexpr uint8_t v1 = 4;
    use_mavlink1(v1, true);
    mavlink_command_ack_t a{};
    a.command = 400;
    a.target_system = 7;
    mavlink_message_t ack;
    mavlink_msg_command_ack_encode_chan(1, 1, v1, &ack, &a);
    // Two bytes of command and one of result are all that MAVLink 1 carries, so the 7 set above is
    // lost on encoding. Without this check the comparison below could pass for the wrong reason.
    ASSERT_EQ(ack.len, 3);
    EXPECT_EQ(wire(change_mavlink_target_system_id(ack, 5, 3)), wire(ack));
}

struct FramingCase {
    std::string name;
    bool mavlink1;
};
class MavlinkFramingTest : public ::testing::TestWithParam<FramingCase> {};

TEST_P(MavlinkFramingTest, MissionRequestIntFollowsTheChannel) {
    // Each case has its own channel, so the MAVLink 1 flag of one cannot leak into the other.
    const uint8_t chan = GetParam().mavlink1 ? 6 : 5;
    use_mavlink1(chan, GetParam().mavlink1);
    mavlink_mission_request_int_t r{};
    r.target_system = 1;
    r.target_component = 1;
    r.seq = 0; // trailing zero bytes in a MAVLink 2 payload
    mavlink_message_t in;
    // The input is encoded on channel 5 in both cases. The Mavlink1 case therefore starts from a
    // MAVLink 2 frame and shows that the framing comes from the output channel, not from the
    // input.
    mavlink_msg_mission_request_int_encode_chan(255, 190, 5, &in, &r);
    const mavlink_message_t out = change_mavlink_target_system_id(in, 5, chan);
    ASSERT_TRUE(frame_valid(out));
    const auto bytes = wire(out);
    if (GetParam().mavlink1) {
        EXPECT_EQ(bytes[0], MAVLINK_STX_MAVLINK1);
        // MAVLink 1 leaves out the extension field mission_type, so the payload has exactly the
        // minimum length, with no trimming.
        EXPECT_EQ(out.len, MAVLINK_MSG_ID_MISSION_REQUEST_INT_MIN_LEN);
    } else {
        EXPECT_EQ(bytes[0], MAVLINK_STX);
        // The full payload is 00 00 05 01 00: seq, system, component, mission type. Only the zero
        // at the end is cut, giving length 4 instead of 5; the leading zeros stay.
        EXPECT_LT(out.len, MAVLINK_MSG_ID_MISSION_REQUEST_INT_LEN);
        EXPECT_NE(_MAV_PAYLOAD(&out)[out.len - 1], 0) << "trailing zeros are trimmed";
    }
    mavlink_mission_request_int_t back;
    mavlink_msg_mission_request_int_decode(&out, &back);
    EXPECT_EQ(back.target_system, 5);
}

INSTANTIATE_TEST_SUITE_P(Channels, MavlinkFramingTest,
                         ::testing::Values(FramingCase{"Mavlink2", false}, FramingCase{"Mavlink1", true}),
                         [](const auto& info) { return info.param.name; });

// The real autopilot answers a request built for system 5 and rewritten to its own id.
TEST(MavlinkRewritePx4Test, AutopilotAnswersTheRewrittenRequest) {
    const std::string kit = std::string(SKYLOOM_SOURCE_DIR) + "/../shared/px4-sitl";
    const std::string start = std::filesystem::exists(kit) ? kit + "/start.sh" : "/work/shared/px4-sitl/start.sh";
    if (!std::filesystem::exists(start))
        GTEST_SKIP() << "no PX4 SITL kit (../shared/px4-sitl)";
    VORLINK_REQUIRE_NETNS();
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in gcs{};
    gcs.sin_family = AF_INET;
    gcs.sin_port = htons(14550);
    inet_pton(AF_INET, "127.0.0.1", &gcs.sin_addr);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&gcs), sizeof gcs), 0);
    // With a 200 ms receive timeout the loop below keeps checking its deadline and repeating its
    // request even when nothing arrives.
    timeval tv{0, 200000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    TempDir work;
    // The kit's px4-* command links may arrive as plain files naming "px4"; a kit of
    // links beside the work folder runs either way.
    namespace fs = std::filesystem;
    const fs::path original = fs::path(start).parent_path();
    const fs::path kit_copy = fs::path(work.path()) / "kit";
    fs::create_directories(kit_copy / "bin");
    fs::create_directory_symlink(original / "etc", kit_copy / "etc");
    fs::copy_file(original / "start.sh", kit_copy / "start.sh");
    fs::copy_file(original / "stop.sh", kit_copy / "stop.sh");
    for (const auto& f : fs::directory_iterator(original / "bin")) {
        const auto name = f.path().filename();
        if (name == "px4")
            fs::create_symlink(f.path(), kit_copy / "bin" / name);
        else if (read_file(f.path().string()).rfind("px4", 0) == 0 && fs::file_size(f.path()) <= 4)
            fs::create_symlink("px4", kit_copy / "bin" / name);
        else
            fs::copy(f.path(), kit_copy / "bin" / name);
    }
    // An instance no autopilot on the machine uses, held until the end of the test; one that
    // fails to start gives way to the next.
    setenv("PX4_GCS_PORT", "14550", 1);
    const std::string run = work.path() + "/run";
    Px4InstanceClaim claim; // outlives the autopilot it was taken for
    // Runs the stop script on every way out, including the early return of a failed ASSERT. It is
    // declared after claim and work, so it is destroyed first: the autopilot is stopped before its
    // instance is given up and its run folder goes.
    struct Stop {
        std::string script, dir;
        ~Stop() { exec({"sh", script, dir}); }
    } stop{(kit_copy / "stop.sh").string(), run};
    std::vector<int> tried;
    std::string why;
    bool started = false;
    while (!started && claim.claimFirstFreeWaiting(Px4InstanceClaim::preferredOrder(), tried, &why, 240000)) {
        // Noted before the start attempt, so that a failed instance is passed over in the next
        // claim.
        tried.push_back(claim.instance());
        why += exec({"sh", (kit_copy / "start.sh").string(), run, std::to_string(claim.instance())}, true);
        // Success is judged by the autopilot's own log, not by what start.sh returns.
        started = read_file(run + "/px4.log").find("Startup script returned successfully") != std::string::npos;
        if (!started) {
            // Stop first, then release; otherwise another process could claim the instance while
            // its autopilot still runs.
            exec({"sh", (kit_copy / "stop.sh").string(), run});
            claim.release();
        }
    }
    ASSERT_TRUE(started) << "no PX4 instance could be started:\n" << why;
    const int instance = claim.instance(); // the vehicle is system instance + 1

    // Receiving and sending have separate channels, both apart from the one frame_valid() resets.
    constexpr uint8_t rx = 13, tx = 14;
    mavlink_reset_channel_status(rx);
    sockaddr_in vehicle{};
    bool heard = false, answered = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until && !answered) {
        uint8_t buf[2048];
        // recvfrom overwrites len, so it is set again on each pass. The sender's address lands in
        // vehicle, which is where the request is sent.
        socklen_t len = sizeof vehicle;
        const ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&vehicle), &len);
        // On a timeout n is -1 and the loop is skipped. The parser state lives in the channel, so
        // a frame may also span two reads.
        for (ssize_t i = 0; i < n; ++i) {
            mavlink_message_t m;
            mavlink_status_t s;
            if (mavlink_parse_char(rx, buf[i], &m, &s) != MAVLINK_FRAMING_OK)
                continue;
            // The sender must be the claimed instance: instance 0 answers as system 1, instance 3
            // as system 4.
            if (m.msgid == MAVLINK_MSG_ID_AUTOPILOT_VERSION && m.sysid == instance + 1)
                answered = true;
            if (m.msgid == MAVLINK_MSG_ID_HEARTBEAT)
                heard = true;
        }
        // Nothing is sent until a heartbeat has shown that the autopilot is up. After that the
        // request is repeated on every pass, since a UDP datagram may be lost.
        if (heard) {
            const mavlink_message_t out = change_mavlink_target_system_id(command_long(5, tx), instance + 1, tx);
            const auto bytes = wire(out);
            sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&vehicle), sizeof vehicle);
        }
    }
    close(fd);
    EXPECT_TRUE(heard) << "no heartbeat from the autopilot";
    EXPECT_TRUE(answered) << "the autopilot did not answer the rewritten request";
}
