// Packing, serialising, decoding and the tables of the generated skyloom dialect,
// checked against frames built by hand from the wire format.
#include <mavlink.h>

#include "MavlinkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace mavtest;

// The function is compiled as C, so it needs C linkage here; a mangled C++ name would not link.
// The declaration is repeated by hand and has to match the definition.
extern "C" int skyloom_mavlink_c_roundtrip(void);

namespace {

// Channels used by this file; each test resets what it uses.
constexpr uint8_t kTxChan = 5;
// A second channel, so that parsing cannot lean on anything that packing left behind on the first.
constexpr uint8_t kRxChan = 6;

// Clears the parser state, flags and send sequence of a channel but keeps its outgoing version. A
// plain memset would silently turn a MAVLink 1 channel back into a MAVLink 2 one.
void resetChannel(uint8_t chan)
{
    // Points at the library's own record for the channel, so the writes below take effect
    // directly.
    mavlink_status_t* st = mavlink_get_channel_status(chan);
    const uint8_t out1 = st->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
    std::memset(st, 0, sizeof(*st));
    st->flags = out1;
}

// Chooses the framing of later pack calls on this channel: flag set for MAVLink 1, cleared for
// MAVLink 2. The other flags keep their values.
void setMavlink1(uint8_t chan, bool on)
{
    mavlink_status_t* st = mavlink_get_channel_status(chan);
    if (on)
        st->flags |= MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
    else
        st->flags &= ~MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
}

// Gives the wire bytes of a packed or received message. Just the n bytes that were written are
// returned, so the result can be compared with a hand-built frame in one step.
Bytes serialise(const mavlink_message_t& msg)
{
    uint8_t buf[MAVLINK_MAX_PACKET_LEN];
    const uint16_t n = mavlink_msg_to_send_buffer(buf, &msg);
    return Bytes(buf, buf + n);
}

// Parses bytes on a channel, returning every completed message.
std::vector<mavlink_message_t> parseAll(uint8_t chan, const Bytes& bytes)
{
    std::vector<mavlink_message_t> out;
    mavlink_message_t msg;
    mavlink_status_t status;
    // The parser keeps its position in the channel and not in these locals, so a frame cut off at
    // the end of bytes stays pending for the next call on the same channel.
    for (uint8_t b : bytes)
        if (mavlink_parse_char(chan, b, &msg, &status))
            out.push_back(msg);
    return out;
}

// Starts each test with both channels in MAVLink 2 mode, at sequence 0 and with no half-read
// frame. Channel state is global in the library, so without this a result would depend on which
// tests ran before.
class ChannelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (uint8_t c : {kTxChan, kRxChan}) {
            // Has to come before resetChannel, which keeps the version flag it finds. In the other
            // order a channel left in MAVLink 1 mode would stay in it.
            setMavlink1(c, false);
            resetChannel(c);
            mavlink_reset_channel_status(c);
        }
    }
};

// ---- golden frames ----

enum class Kind { Heartbeat, Attitude, CommandAck, StatusText, UniqueIdentifier, GlobalPositionInt };

// One message together with the frame it has to produce. The length of payload is also the
// expected length byte, so it has to be exact.
struct GoldenCase {
    const char* name;
    Kind kind;
    // Sets both the mode of the sending channel and the hand-built frame that is compared with it.
    bool mavlink1;
    // MAVLink 2 ids have 24 bits, but rows with mavlink1 set need an id of at most 255, because
    // the test narrows it to one byte for frame1.
    uint32_t msgid;
    uint8_t crcExtra;  // the published CRC_EXTRA of the message
    Bytes payload;     // as it must appear on the wire (MAVLink 2: trailing zeros cut)
};

// Packs fixed values for each kind. The payloads of the golden table are worked out from these
// very arguments, so a change here needs the matching bytes changed too. The system and component
// ids of 1 equal the defaults of Header.
void packKind(Kind kind, mavlink_message_t* msg)
{
    switch (kind) {
    case Kind::Heartbeat:
        // The protocol version is not among the arguments; the packer adds it, and it shows up as
        // the last payload byte.
        mavlink_msg_heartbeat_pack_chan(1, 1, kTxChan, msg, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4,
                                        MAV_MODE_FLAG_SAFETY_ARMED | MAV_MODE_FLAG_CUSTOM_MODE_ENABLED,
                                        0x00040000, MAV_STATE_ACTIVE);
        break;
    case Kind::Attitude:
        // The three rates at the end are zero on purpose: they make the 12 trailing bytes that
        // MAVLink 2 cuts.
        mavlink_msg_attitude_pack_chan(1, 1, kTxChan, msg, 1000, 1.5f, -0.25f, 0.5f, 0.0f, 0.0f, 0.0f);
        break;
    case Kind::CommandAck:
        // The last four arguments are extension fields, which a MAVLink 1 frame leaves out.
        mavlink_msg_command_ack_pack_chan(1, 1, kTxChan, msg, MAV_CMD_COMPONENT_ARM_DISARM, MAV_RESULT_ACCEPTED,
                                          0, 0, 255, 190);
        break;
    case Kind::StatusText:
        mavlink_msg_statustext_pack_chan(1, 1, kTxChan, msg, MAV_SEVERITY_INFO, "Hi", 0, 0);
        break;
    case Kind::UniqueIdentifier:
        // 32 characters fill the field completely, so no terminating zero is sent.
        mavlink_msg_unique_identifier_pack_chan(1, 1, kTxChan, msg, "0123456789abcdef0123456789abcdef");
        break;
    case Kind::GlobalPositionInt:
        // 0x01020304 consists of four different bytes, so a wrong byte order shows up, and -5 does
        // the same for the sign of a 16-bit field.
        mavlink_msg_global_position_int_pack_chan(1, 1, kTxChan, msg, 0x01020304, 473977418, 85455939, 488000,
                                                  12000, -5, 7, 0, 9000);
        break;
    }
}

// SetUp of the fixture runs before each case, so the MAVLink 1 flag of one row does not leak into
// the next.
class GoldenFrames : public ChannelFixture, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenFrames, PackedFrameMatchesHandBuiltBytes)
{
    const GoldenCase& c = GetParam();
    // Must precede packing, because the framing and the cutting of zeros are decided when the
    // message is packed.
    setMavlink1(kTxChan, c.mavlink1);
    mavlink_message_t msg;
    packKind(c.kind, &msg);
    // The expected bytes come from the helper functions and not from the library, so a mistake
    // shared by its packer and parser cannot cancel out. The default header has sequence 0, which
    // fits the first message on a freshly reset channel.
    const Bytes expected = c.mavlink1 ? frame1(uint8_t(c.msgid), c.payload, c.crcExtra)
                                      : frame2(c.msgid, c.payload, c.crcExtra);
    EXPECT_EQ(serialise(msg), expected);
    // The length has to be right without serialising, since callers can use it to size a buffer.
    EXPECT_EQ(mavlink_msg_get_send_buffer_length(&msg), expected.size());

    // ... and the hand-built frame parses back to the same message.
    const auto parsed = parseAll(kRxChan, expected);
    // Stops here if nothing was parsed, as the checks below read parsed[0].
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].msgid, c.msgid);
    // len is the length that was sent, not the full one: 16 instead of 28 for the shortened
    // ATTITUDE.
    EXPECT_EQ(parsed[0].len, c.payload.size());
    EXPECT_EQ(parsed[0].magic, c.mavlink1 ? MAVLINK_STX_MAVLINK1 : MAVLINK_STX);
    EXPECT_EQ(std::memcmp(_MAV_PAYLOAD(&parsed[0]), c.payload.data(), c.payload.size()), 0);
    // Both checksums cover the same bytes, one computed while packing and the other taken from the
    // hand-built frame.
    EXPECT_EQ(parsed[0].checksum, msg.checksum);
}

// The wire order is not the argument order, since MAVLink puts larger fields first. The four-byte
// custom mode 0x00040000 therefore leads as 00 00 04 00, followed by the one-byte fields.
const Bytes kHeartbeatPayload = {0x00, 0x00, 0x04, 0x00, 0x02, 0x0C, 0x81, 0x04, 0x03};
// The time and three angles, four bytes each, make 16 bytes. Floats go out as little-endian IEEE
// 754: 1.5 is 0x3FC00000 and is sent as 00 00 C0 3F.
const Bytes kAttitudeHead = cat({le32(1000), {0x00, 0x00, 0xC0, 0x3F}, {0x00, 0x00, 0x80, 0xBE}, {0x00, 0x00, 0x00, 0x3F}});
const Bytes kUuid = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f',
                     '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
// Five 4-byte fields and four 2-byte fields give 28 bytes. The cast turns -5 into 0xFFFB, sent as
// FB FF. The heading of 9000 ends in a non-zero byte, so nothing is cut.
const Bytes kGpiPayload = cat({le32(0x01020304), le32(473977418), le32(85455939), le32(488000), le32(12000),
                               le16(uint16_t(-5)), le16(7), le16(0), le16(9000)});

// Fills up to n bytes with zeros, as a sender does that cuts nothing. n must not be smaller than
// the size of b, or resize would drop real bytes. The argument is a copy, so the shared constants
// stay as they are.
Bytes padded(Bytes b, size_t n)
{
    b.resize(n, 0);
    return b;
}

// Only zeros at the very end are cut. The MAVLink 2 COMMAND_ACK keeps its six inner zeros because
// 255 and 190 follow them, while the MAVLink 1 row sends its final zero byte as well. The lambda
// turns each name into part of a test name, so names have to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Codec, GoldenFrames,
    ::testing::Values(
        GoldenCase{"HeartbeatV2", Kind::Heartbeat, false, 0, 50, kHeartbeatPayload},
        GoldenCase{"HeartbeatV1", Kind::Heartbeat, true, 0, 50, kHeartbeatPayload},
        // zero rates at the end are cut in MAVLink 2, sent in MAVLink 1
        GoldenCase{"AttitudeV2Truncated", Kind::Attitude, false, 30, 39, kAttitudeHead},
        GoldenCase{"AttitudeV1Full", Kind::Attitude, true, 30, 39, padded(kAttitudeHead, 28)},
        // MAVLink 2 carries the extension fields, MAVLink 1 only the three base bytes
        GoldenCase{"CommandAckV2Extensions", Kind::CommandAck, false, 77, 143,
                   {0x90, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xBE}},
        GoldenCase{"CommandAckV1BaseOnly", Kind::CommandAck, true, 77, 143, {0x90, 0x01, 0x00}},
        GoldenCase{"StatusTextV2Truncated", Kind::StatusText, false, 253, 83, {0x06, 'H', 'i'}},
        GoldenCase{"StatusTextV1", Kind::StatusText, true, 253, 83, padded({0x06, 'H', 'i'}, 51)},
        GoldenCase{"UniqueIdentifierV2", Kind::UniqueIdentifier, false, 13470, 113, kUuid},
        GoldenCase{"GlobalPositionIntV2", Kind::GlobalPositionInt, false, 33, 104, kGpiPayload}),
    [](const ::testing::TestParamInfo<GoldenCase>& i) { return std::string(i.param.name); });

// ---- CRC_EXTRA and lengths ----

struct CrcCase {
    uint32_t msgid;
    // A seed derived from the message definition that goes into the checksum. If the two ends
    // disagree on it, frames of this message are rejected.
    uint8_t crc;
    // Length of the base fields, which is also the length of a MAVLink 1 frame.
    uint8_t minLen;
    // Length including the extension fields; equal to minLen when the message has none.
    uint8_t maxLen;
};

// Reads constant tables only, so it needs no channel fixture.
class PublishedConstants : public ::testing::TestWithParam<CrcCase> {};

TEST_P(PublishedConstants, EntryTableHasThem)
{
    const CrcCase& c = GetParam();
    const mavlink_msg_entry_t* e = mavlink_get_msg_entry(c.msgid);
    // The entry is dereferenced below, hence the assertion. The id is printed because the cases of
    // this suite have no names of their own, just running numbers.
    ASSERT_NE(e, nullptr) << c.msgid;
    EXPECT_EQ(e->crc_extra, c.crc) << c.msgid;
    EXPECT_EQ(e->min_msg_len, c.minLen) << c.msgid;
    EXPECT_EQ(e->max_msg_len, c.maxLen) << c.msgid;
}

// A row holds id, CRC_EXTRA, minimum and maximum length. For COMMAND_ACK, {77, 143, 3, 10} means
// three base bytes and seven extension bytes, the same lengths as its two golden frames.
INSTANTIATE_TEST_SUITE_P(
    Codec, PublishedConstants,
    ::testing::Values(CrcCase{0, 50, 9, 9}, CrcCase{1, 124, 31, 43}, CrcCase{2, 137, 12, 12},
                      CrcCase{22, 220, 25, 25}, CrcCase{24, 24, 30, 52}, CrcCase{30, 39, 28, 28},
                      CrcCase{33, 104, 28, 28}, CrcCase{42, 28, 2, 18}, CrcCase{65, 118, 42, 42},
                      CrcCase{74, 20, 20, 20}, CrcCase{75, 158, 35, 35}, CrcCase{76, 152, 33, 33},
                      CrcCase{77, 143, 3, 10}, CrcCase{110, 84, 254, 254}, CrcCase{148, 178, 60, 78},
                      CrcCase{235, 179, 42, 42}, CrcCase{246, 184, 38, 38}, CrcCase{253, 83, 51, 54},
                      CrcCase{301, 243, 58, 58}, CrcCase{373, 117, 42, 42}, CrcCase{435, 134, 46, 46},
                      CrcCase{436, 193, 9, 9},
                      // standard messages the cross-check package does not carry
                      CrcCase{8, 117, 36, 36}, CrcCase{290, 251, 46, 46}, CrcCase{291, 10, 57, 57},
                      // a sample of the rest of the standard set
                      CrcCase{63, 119, 181, 181}, CrcCase{105, 93, 62, 63}, CrcCase{331, 91, 230, 233},
                      CrcCase{340, 99, 70, 70}, CrcCase{115, 4, 64, 64}));

TEST(Codec, HeaderMacrosAgreeWithEntryTable)
{
    EXPECT_EQ(MAVLINK_MSG_ID_HEARTBEAT, 0);
    EXPECT_EQ(MAVLINK_MSG_ID_HEARTBEAT_CRC, 50);
    EXPECT_EQ(MAVLINK_MSG_ID_SYS_STATUS_LEN, 43);
    EXPECT_EQ(MAVLINK_MSG_ID_SYS_STATUS_MIN_LEN, 31);
    EXPECT_EQ(MAVLINK_MSG_ID_PIXEL_TO_LLA_RESULT_CRC, 202);
    // The struct is packed: 8 + 3 * 8 + 9 * 4 + 1 + 100 = 169 bytes, the same as on the wire. With
    // normal alignment the size would be rounded up to 176, and copying a payload straight into
    // the struct would no longer be exact.
    EXPECT_EQ(sizeof(mavlink_pixel_to_lla_result_t), 169u);
    EXPECT_EQ(MAVLINK_COMM_NUM_BUFFERS, 16);
    // The sizes here and below fit together: the payload starts at 12 and takes 264 bytes, ck
    // follows at 276, and its 2 bytes plus a 13-byte signature end at 291. A field added or moved
    // in the message breaks at least one of them.
    EXPECT_EQ(sizeof(mavlink_message_t), 291u);
    EXPECT_EQ(offsetof(mavlink_message_t, payload64), 12u);
    // sizeof does not evaluate its operand, so the null pointer is not followed.
    EXPECT_EQ(sizeof(((mavlink_message_t*)nullptr)->payload64), 264u);
    EXPECT_EQ(offsetof(mavlink_message_t, ck), 276u);
    // An unused id has to give null and not a neighbouring entry. 3 lies between ids that are in
    // use, and 0xFFFFFF is the largest id that 24 bits can hold.
    EXPECT_EQ(mavlink_get_msg_entry(3), nullptr);
    EXPECT_EQ(mavlink_get_msg_entry(0xFFFFFF), nullptr);
}

// ---- messages whose layout this system fixes (absent from or different in the standard set) ----

struct FieldAt {
    const char* name;
    // Type of a single element when the field is an array.
    mavlink_message_type_t type;
    // Position in the payload in bytes, counted from its first byte.
    unsigned offset;
    // 0 marks a single value; otherwise it is the number of elements.
    unsigned arrayLength;
};

struct LayoutCase {
    const char* name;
    uint32_t msgid;
    int crc;  // -1: not fixed by this system (standard value kept)
    uint8_t minLen;
    uint8_t maxLen;
    std::vector<FieldAt> fields;  // in wire order
};

// Compares the descriptive table, with names, types and offsets, and the entry table used for
// framing against one expected row.
class SystemLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SystemLayouts, InformationTableMatches)
{
    const LayoutCase& c = GetParam();
    const mavlink_message_info_t* info = mavlink_get_message_info_by_id(c.msgid);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, c.name);
    const mavlink_msg_entry_t* e = mavlink_get_msg_entry(c.msgid);
    ASSERT_NE(e, nullptr);
    // With -1 the CRC is left unchecked here, while the lengths are still compared.
    if (c.crc >= 0) {
        EXPECT_EQ(e->crc_extra, c.crc);
    }
    EXPECT_EQ(e->min_msg_len, c.minLen);
    EXPECT_EQ(e->max_msg_len, c.maxLen);
    // Rows without fields check just the name, lengths and CRC.
    if (c.fields.empty())
        return;
    // Has to be an assertion: the loop runs over the expected fields and would otherwise index
    // past the end of a shorter table.
    ASSERT_EQ(info->num_fields, c.fields.size());
    for (size_t i = 0; i < c.fields.size(); ++i) {
        // Adds the field name to a failure inside the loop, where the line alone would not tell
        // which field was wrong.
        SCOPED_TRACE(c.fields[i].name);
        EXPECT_STREQ(info->fields[i].name, c.fields[i].name);
        EXPECT_EQ(info->fields[i].type, c.fields[i].type);
        EXPECT_EQ(info->fields[i].wire_offset, c.fields[i].offset);
        EXPECT_EQ(info->fields[i].array_length, c.fields[i].arrayLength);
    }
}

// Each offset is the sum of the field sizes before it. Base fields are sorted by size, extension
// fields keep their declared order: in CELLULAR_STATUS the base part ends at byte 10, which is
// also its minimum length, then band_number takes one byte and the float band_frequency starts at
// the odd offset 11. Readers therefore cannot count on aligned fields.
INSTANTIATE_TEST_SUITE_P(
    Codec, SystemLayouts,
    ::testing::Values(
        LayoutCase{"GLOBAL_POSITION", 296, -1, 35, 35,
                   {{"time_usec", MAVLINK_TYPE_UINT64_T, 0, 0}, {"lat", MAVLINK_TYPE_INT32_T, 8, 0},
                    {"lon", MAVLINK_TYPE_INT32_T, 12, 0}, {"alt", MAVLINK_TYPE_FLOAT, 16, 0},
                    {"alt_ellipsoid", MAVLINK_TYPE_FLOAT, 20, 0}, {"eph", MAVLINK_TYPE_FLOAT, 24, 0},
                    {"epv", MAVLINK_TYPE_FLOAT, 28, 0}, {"id", MAVLINK_TYPE_UINT8_T, 32, 0},
                    {"source", MAVLINK_TYPE_UINT8_T, 33, 0}, {"flags", MAVLINK_TYPE_UINT8_T, 34, 0}}},
        LayoutCase{"CELLULAR_STATUS", 334, 72, 10, 49,
                   {{"mcc", MAVLINK_TYPE_UINT16_T, 0, 0}, {"mnc", MAVLINK_TYPE_UINT16_T, 2, 0},
                    {"lac", MAVLINK_TYPE_UINT16_T, 4, 0}, {"status", MAVLINK_TYPE_UINT8_T, 6, 0},
                    {"failure_reason", MAVLINK_TYPE_UINT8_T, 7, 0}, {"type", MAVLINK_TYPE_UINT8_T, 8, 0},
                    {"quality", MAVLINK_TYPE_UINT8_T, 9, 0}, {"band_number", MAVLINK_TYPE_UINT8_T, 10, 0},
                    {"band_frequency", MAVLINK_TYPE_FLOAT, 11, 0}, {"channel_number", MAVLINK_TYPE_UINT16_T, 15, 0},
                    {"rx_level", MAVLINK_TYPE_FLOAT, 17, 0}, {"tx_level", MAVLINK_TYPE_FLOAT, 21, 0},
                    {"rx_quality", MAVLINK_TYPE_FLOAT, 25, 0}, {"link_tx_rate", MAVLINK_TYPE_UINT32_T, 29, 0},
                    {"link_rx_rate", MAVLINK_TYPE_UINT32_T, 33, 0}, {"ber", MAVLINK_TYPE_UINT16_T, 37, 0},
                    {"id", MAVLINK_TYPE_UINT8_T, 39, 0}, {"cell_tower_id", MAVLINK_TYPE_CHAR, 40, 9}}},
        LayoutCase{"TRACKER_DETECTION_2D", 501, 178, 58, 58,
                   {{"img_ts", MAVLINK_TYPE_UINT64_T, 0, 0}, {"img_id", MAVLINK_TYPE_UINT64_T, 8, 0},
                    {"object_id", MAVLINK_TYPE_UINT32_T, 16, 0}, {"class_id", MAVLINK_TYPE_UINT32_T, 20, 0},
                    {"lat", MAVLINK_TYPE_INT32_T, 24, 0}, {"lon", MAVLINK_TYPE_INT32_T, 28, 0},
                    {"alt", MAVLINK_TYPE_FLOAT, 32, 0}, {"vel_n", MAVLINK_TYPE_FLOAT, 36, 0},
                    {"vel_e", MAVLINK_TYPE_FLOAT, 40, 0}, {"vel_up", MAVLINK_TYPE_FLOAT, 44, 0},
                    {"bbox_top_left_x", MAVLINK_TYPE_UINT16_T, 48, 0}, {"bbox_top_left_y", MAVLINK_TYPE_UINT16_T, 50, 0},
                    {"bbox_bot_right_x", MAVLINK_TYPE_UINT16_T, 52, 0}, {"bbox_bot_right_y", MAVLINK_TYPE_UINT16_T, 54, 0},
                    {"tracking_status", MAVLINK_TYPE_UINT8_T, 56, 0}, {"confidence", MAVLINK_TYPE_UINT8_T, 57, 0}}},
        LayoutCase{"PIXEL_TO_LLA_REQUEST", 600, 239, 25, 25,
                   {{"uid", MAVLINK_TYPE_UINT64_T, 0, 0}, {"img_unix_ts", MAVLINK_TYPE_UINT64_T, 8, 0},
                    {"img_rel_x", MAVLINK_TYPE_FLOAT, 16, 0}, {"img_rel_y", MAVLINK_TYPE_FLOAT, 20, 0},
                    {"camera_id", MAVLINK_TYPE_UINT8_T, 24, 0}}},
        LayoutCase{"PIXEL_TO_LLA_ACK", 601, 190, 109, 109,
                   {{"uid", MAVLINK_TYPE_UINT64_T, 0, 0}, {"status", MAVLINK_TYPE_UINT8_T, 8, 0},
                    {"error_message", MAVLINK_TYPE_CHAR, 9, 100}}},
        LayoutCase{"PIXEL_TO_LLA_RESULT", 602, 202, 169, 169,
                   {{"uid", MAVLINK_TYPE_UINT64_T, 0, 0}, {"latitude", MAVLINK_TYPE_DOUBLE, 8, 0},
                    {"longitude", MAVLINK_TYPE_DOUBLE, 16, 0}, {"altitude", MAVLINK_TYPE_DOUBLE, 24, 0},
                    {"ned_homography_matrix", MAVLINK_TYPE_FLOAT, 32, 9}, {"status", MAVLINK_TYPE_UINT8_T, 68, 0},
                    {"error_message", MAVLINK_TYPE_CHAR, 69, 100}}},
        LayoutCase{"CONTROL_STATUS_REPORT", 13441, 21, 2, 2,
                   {{"current_flight_controller", MAVLINK_TYPE_UINT8_T, 0, 0},
                    {"current_payload_controller", MAVLINK_TYPE_UINT8_T, 1, 0}}},
        LayoutCase{"REQUEST_CONTROL", 13442, 172, 142, 142,
                   {{"control_target", MAVLINK_TYPE_UINT8_T, 0, 0}, {"request_priority", MAVLINK_TYPE_UINT8_T, 1, 0},
                    {"requester_id", MAVLINK_TYPE_CHAR, 2, 40}, {"reason", MAVLINK_TYPE_CHAR, 42, 100}}},
        LayoutCase{"REQUEST_CONTROL_ACK", 13443, 131, 2, 2,
                   {{"control_target", MAVLINK_TYPE_UINT8_T, 0, 0}, {"error_code", MAVLINK_TYPE_UINT8_T, 1, 0}}},
        LayoutCase{"RELEASE_CONTROL", 13444, 235, 1, 1, {{"control_target", MAVLINK_TYPE_UINT8_T, 0, 0}}},
        LayoutCase{"REQUEST_HANDOFF", 13445, 195, 141, 141,
                   {{"control_target", MAVLINK_TYPE_UINT8_T, 0, 0}, {"requester_id", MAVLINK_TYPE_CHAR, 1, 40},
                    {"reason", MAVLINK_TYPE_CHAR, 41, 100}}},
        LayoutCase{"HANDOFF_RESPOND", 13446, 47, 2, 2,
                   {{"control_target", MAVLINK_TYPE_UINT8_T, 0, 0}, {"handoff_decision", MAVLINK_TYPE_UINT8_T, 1, 0}}},
        LayoutCase{"UNIQUE_IDENTIFIER", 13470, 113, 32, 32, {{"uuid", MAVLINK_TYPE_CHAR, 0, 32}}},
        // standard messages the cross-check package does not carry
        LayoutCase{"LINK_NODE_STATUS", 8, 117, 36, 36,
                   {{"timestamp", MAVLINK_TYPE_UINT64_T, 0, 0}, {"tx_rate", MAVLINK_TYPE_UINT32_T, 8, 0},
                    {"rx_rate", MAVLINK_TYPE_UINT32_T, 12, 0}, {"messages_sent", MAVLINK_TYPE_UINT32_T, 16, 0},
                    {"messages_received", MAVLINK_TYPE_UINT32_T, 20, 0}, {"messages_lost", MAVLINK_TYPE_UINT32_T, 24, 0},
                    {"rx_parse_err", MAVLINK_TYPE_UINT16_T, 28, 0}, {"tx_overflows", MAVLINK_TYPE_UINT16_T, 30, 0},
                    {"rx_overflows", MAVLINK_TYPE_UINT16_T, 32, 0}, {"tx_buf", MAVLINK_TYPE_UINT8_T, 34, 0},
                    {"rx_buf", MAVLINK_TYPE_UINT8_T, 35, 0}}},
        LayoutCase{"ESC_INFO", 290, 251, 46, 46,
                   {{"time_usec", MAVLINK_TYPE_UINT64_T, 0, 0}, {"error_count", MAVLINK_TYPE_UINT32_T, 8, 4},
                    {"counter", MAVLINK_TYPE_UINT16_T, 24, 0}, {"failure_flags", MAVLINK_TYPE_UINT16_T, 26, 4},
                    {"temperature", MAVLINK_TYPE_INT16_T, 34, 4}, {"index", MAVLINK_TYPE_UINT8_T, 42, 0},
                    {"count", MAVLINK_TYPE_UINT8_T, 43, 0}, {"connection_type", MAVLINK_TYPE_UINT8_T, 44, 0},
                    {"info", MAVLINK_TYPE_UINT8_T, 45, 0}}},
        LayoutCase{"ESC_STATUS", 291, 10, 57, 57,
                   {{"time_usec", MAVLINK_TYPE_UINT64_T, 0, 0}, {"rpm", MAVLINK_TYPE_INT32_T, 8, 4},
                    {"voltage", MAVLINK_TYPE_FLOAT, 24, 4}, {"current", MAVLINK_TYPE_FLOAT, 40, 4},
                    {"index", MAVLINK_TYPE_UINT8_T, 56, 0}}},
        LayoutCase{"SET_VELOCITY_LIMITS", 354, 210, 14, 14,
                   {{"horizontal_speed_limit", MAVLINK_TYPE_FLOAT, 0, 0}, {"vertical_speed_limit", MAVLINK_TYPE_FLOAT, 4, 0},
                    {"yaw_rate_limit", MAVLINK_TYPE_FLOAT, 8, 0}, {"target_system", MAVLINK_TYPE_UINT8_T, 12, 0},
                    {"target_component", MAVLINK_TYPE_UINT8_T, 13, 0}}},
        // the standard base fields and gimbal_device_id, then the newer cap_flags2 extension
        LayoutCase{"GIMBAL_DEVICE_INFORMATION", 283, 74, 144, 149,
                   {{"uid", MAVLINK_TYPE_UINT64_T, 0, 0}, {"time_boot_ms", MAVLINK_TYPE_UINT32_T, 8, 0},
                    {"firmware_version", MAVLINK_TYPE_UINT32_T, 12, 0}, {"hardware_version", MAVLINK_TYPE_UINT32_T, 16, 0},
                    {"roll_min", MAVLINK_TYPE_FLOAT, 20, 0}, {"roll_max", MAVLINK_TYPE_FLOAT, 24, 0},
                    {"pitch_min", MAVLINK_TYPE_FLOAT, 28, 0}, {"pitch_max", MAVLINK_TYPE_FLOAT, 32, 0},
                    {"yaw_min", MAVLINK_TYPE_FLOAT, 36, 0}, {"yaw_max", MAVLINK_TYPE_FLOAT, 40, 0},
                    {"cap_flags", MAVLINK_TYPE_UINT16_T, 44, 0}, {"custom_cap_flags", MAVLINK_TYPE_UINT16_T, 46, 0},
                    {"vendor_name", MAVLINK_TYPE_CHAR, 48, 32}, {"model_name", MAVLINK_TYPE_CHAR, 80, 32},
                    {"custom_name", MAVLINK_TYPE_CHAR, 112, 32}, {"gimbal_device_id", MAVLINK_TYPE_UINT8_T, 144, 0},
                    {"cap_flags2", MAVLINK_TYPE_UINT32_T, 145, 0}}},
        // lengths the receive paths rely on
        LayoutCase{"HEARTBEAT", 0, 50, 9, 9, {}},
        LayoutCase{"HIGH_LATENCY2", 235, -1, 42, 42, {}},
        LayoutCase{"ADSB_VEHICLE", 246, -1, 38, 38, {}},
        LayoutCase{"STATUSTEXT", 253, -1, 51, 54, {}},
        LayoutCase{"AIS_VESSEL", 301, -1, 58, 58, {}},
        LayoutCase{"GENERATOR_STATUS", 373, -1, 42, 42, {}},
        LayoutCase{"AVAILABLE_MODES", 435, -1, 46, 46, {}},
        LayoutCase{"CURRENT_MODE", 436, -1, 9, 9, {}},
        LayoutCase{"MISSION_CURRENT", 42, -1, 2, 18, {}},
        LayoutCase{"AUTOPILOT_VERSION", 148, -1, 60, 78, {}},
        LayoutCase{"CAMERA_IMAGE_CAPTURED", 263, -1, 255, 255, {}},
        LayoutCase{"FILE_TRANSFER_PROTOCOL", 110, 84, 254, 254, {}}),
    [](const ::testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.name); });

TEST(Codec, InformationTableIsSortedAndComplete)
{
    unsigned count = 0;
    const mavlink_message_info_t* table = mavlink_message_info_table(&count);
    // The later checks index the table up to count, and the macro has to agree with it for code
    // that sizes arrays by it.
    ASSERT_EQ(count, unsigned(MAVLINK_MESSAGE_COUNT));
    for (unsigned i = 0; i < count; ++i) {
        SCOPED_TRACE(table[i].name);
        if (i > 0) {
            // Strictly less, so a duplicate id fails as well as a wrong order.
            EXPECT_LT(table[i - 1].msgid, table[i].msgid);
        }
        // Compares addresses: the lookup has to return the entry in this table and not a copy.
        EXPECT_EQ(mavlink_get_message_info_by_id(table[i].msgid), &table[i]);
        // Two messages with the same name would fail here, since one name can lead to only one
        // entry.
        EXPECT_EQ(mavlink_get_message_info_by_name(table[i].name), &table[i]);
        const mavlink_msg_entry_t* e = mavlink_get_msg_entry(table[i].msgid);
        ASSERT_NE(e, nullptr);
        // fields are contiguous in wire order and end at the full length
        unsigned end = 0;
        for (unsigned f = 0; f < table[i].num_fields; ++f) {
            const mavlink_field_info_t& fi = table[i].fields[f];
            EXPECT_EQ(fi.wire_offset, end) << fi.name;
            // Element sizes in bytes, indexed by the type enumeration: char, the integers from 8
            // to 64 bits, float, double. The order has to follow that enumeration.
            static const unsigned sizes[] = {1, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8};
            // An array length of 0 stands for a single value and counts once. In ESC_INFO,
            // error_count has four elements of four bytes and moves the end from 8 to 24, where
            // counter starts.
            end += sizes[fi.type] * (fi.array_length ? fi.array_length : 1);
        }
        // Catches a field missing at the end of the list, which the offset check in the loop
        // cannot see.
        EXPECT_EQ(end, e->max_msg_len);
    }
    EXPECT_EQ(mavlink_get_message_info_by_id(3), nullptr);
    EXPECT_EQ(mavlink_get_message_info_by_name("NO_SUCH_MESSAGE"), nullptr);
}

TEST_F(ChannelFixture, MessageInfoOfReceivedMessage)
{
    mavlink_message_t msg;
    // No parsing is needed here: a freshly packed message carries the id that the lookup uses.
    mavlink_msg_system_time_pack_chan(1, 1, kTxChan, &msg, 1700000000000000ull, 1234);
    const mavlink_message_info_t* info = mavlink_get_message_info(&msg);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, "SYSTEM_TIME");
    ASSERT_EQ(info->num_fields, 2u);
    EXPECT_STREQ(info->fields[0].name, "time_unix_usec");
    EXPECT_EQ(info->fields[0].type, MAVLINK_TYPE_UINT64_T);
    EXPECT_STREQ(info->fields[1].name, "time_boot_ms");
    // The 8-byte time comes first, so the 4-byte one starts right behind it.
    EXPECT_EQ(info->fields[1].wire_offset, 8u);
    uint32_t bootMs;
    // Reads the value with nothing but the table, as a generic message viewer would. memcpy avoids
    // trouble with alignment. 1234 is 0x04D2, so its two upper bytes are trimmed from the length,
    // yet they still read as zero from the buffer.
    std::memcpy(&bootMs, _MAV_PAYLOAD(&msg) + info->fields[1].wire_offset, 4);
    EXPECT_EQ(bootMs, 1234u);
}

// ---- truncation and zero-fill ----

TEST_F(ChannelFixture, AllZeroPayloadKeepsOneByte)
{
    mavlink_message_t msg;
    mavlink_msg_attitude_pack_chan(1, 1, kTxChan, &msg, 0, 0, 0, 0, 0, 0, 0);
    // Cutting stops at one byte: 28 zero bytes become a payload of length 1, not 0.
    EXPECT_EQ(msg.len, 1);
    const Bytes wire = serialise(msg);
    EXPECT_EQ(wire, frame2(30, {0x00}, 39));
    const auto parsed = parseAll(kRxChan, wire);
    ASSERT_EQ(parsed.size(), 1u);
    mavlink_attitude_t att;
    // The filler makes gaps visible. A decoder that copied just the one received byte would leave
    // 0xAB in the remaining fields.
    std::memset(&att, 0xAB, sizeof(att));
    mavlink_msg_attitude_decode(&parsed[0], &att);
    EXPECT_EQ(att.time_boot_ms, 0u);
    EXPECT_EQ(att.yawspeed, 0.0f);
}

TEST_F(ChannelFixture, ShortPayloadDecodesWithZerosAfterLongerMessageOnSameChannel)
{
    // A full-length message first leaves non-zero bytes in the channel's buffer ...
    mavlink_message_t msg;
    mavlink_msg_battery_status_pack_chan(1, 1, kTxChan, &msg, 1, 0, 1, 2500, nullptr, 1234, 5000, 6000, 77, 3600, 1,
                                         nullptr, 2, 0x55);
    // If this long frame were not accepted, the buffer would stay empty and the rest of the test
    // would prove nothing.
    ASSERT_EQ(parseAll(kRxChan, serialise(msg)).size(), 1u);
    // ... then a hand-made MAVLink 2 BATTERY_STATUS of only 10 bytes: everything after reads zero.
    Bytes payload = {0x11, 0x00, 0x00, 0x00, 0x22, 0x00, 0x00, 0x00, 0x33, 0x00};
    // The ten bytes are two 4-byte fields and one 2-byte field; no later field was sent.
    const auto parsed = parseAll(kRxChan, frame2(147, payload, 154));
    ASSERT_EQ(parsed.size(), 1u);
    // The length stays as received; the zeros are filled in behind it without being counted.
    EXPECT_EQ(parsed[0].len, 10);
    mavlink_battery_status_t bs;
    std::memset(&bs, 0xAB, sizeof(bs));
    mavlink_msg_battery_status_decode(&parsed[0], &bs);
    EXPECT_EQ(bs.current_consumed, 0x11);
    EXPECT_EQ(bs.energy_consumed, 0x22);
    EXPECT_EQ(bs.temperature, 0x33);
    EXPECT_EQ(bs.battery_remaining, 0);
    EXPECT_EQ(bs.time_remaining, 0);
    EXPECT_EQ(bs.fault_bitmask, 0u);
    EXPECT_EQ(bs.mode, 0);
    // the accessors read the same zeros as the decoder
    EXPECT_EQ(mavlink_msg_battery_status_get_fault_bitmask(&parsed[0]), 0u);
    EXPECT_EQ(mavlink_msg_battery_status_get_current_battery(&parsed[0]), 0);
    // and the whole record beyond the payload is clean
    const char* p = _MAV_PAYLOAD(&parsed[0]);
    // Goes to the end of the buffer rather than to the end of the message, so any remains of the
    // longer frame are found. The assertion stops at the first bad byte instead of reporting up to
    // 254 of them.
    for (size_t i = parsed[0].len; i < sizeof(parsed[0].payload64); ++i)
        ASSERT_EQ(p[i], 0) << "byte " << i;
}

TEST_F(ChannelFixture, TrailingZerosOfReceivedUntrimmedFrameAreCutWithValidChecksum)
{
    // A sender that does not trim: ATTITUDE with 12 zero bytes at the end.
    const Bytes full = padded(kAttitudeHead, 28);
    // Sequence 7 and system 42 differ from what the channel would fill in itself, so the
    // comparison below also shows that forwarding keeps the sender's header.
    const auto parsed = parseAll(kRxChan, frame2(30, full, 39, {7, 42, 1}));
    ASSERT_EQ(parsed.size(), 1u);
    const Bytes forwarded = serialise(parsed[0]);
    // The payload shrinks from 28 to 16 bytes. The checksum covers the length byte and the
    // payload, so the received one no longer fits and a new one is needed.
    EXPECT_EQ(forwarded, frame2(30, kAttitudeHead, 39, {7, 42, 1}));
    // the shortened frame still parses (its checksum was recomputed)
    EXPECT_EQ(parseAll(kTxChan, forwarded).size(), 1u);
}

// ---- signed frames ----

TEST_F(ChannelFixture, SignedFrameIsAcceptedWithSignatureCarriedAndForwardedVerbatim)
{
    // Thirteen arbitrary bytes, not computed from a key: the test is about carrying a signature
    // along, not about verifying it.
    const Bytes sig = {0x01, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    // signed frames are never shortened: its payload even ends in zeros
    const Bytes payload = padded(kAttitudeHead, 28);
    // The values are sequence, system, component, incompatibility flags and compatibility flags.
    // The flag tells the parser that 13 more bytes follow the checksum.
    Header h{9, 1, 1, MAVLINK_IFLAG_SIGNED, 0};
    const Bytes wire = frame2(30, payload, 39, h, sig);
    mavlink_status_t status;
    mavlink_message_t msg;
    int got = 0;
    for (uint8_t b : wire)
        got += mavlink_parse_char(kRxChan, b, &msg, &status);
    // Exactly one: the message must not be reported at the checksum and then again at the end of
    // the signature.
    ASSERT_EQ(got, 1);
    EXPECT_EQ(msg.incompat_flags & MAVLINK_IFLAG_SIGNED, MAVLINK_IFLAG_SIGNED);
    EXPECT_EQ(Bytes(msg.signature, msg.signature + 13), sig);
    EXPECT_TRUE(status.flags & MAVLINK_STATUS_FLAG_IN_SIGNED);
    // The signature is computed over the payload and checksum, so cutting the zeros as for an
    // unsigned frame would make it invalid for the next receiver.
    EXPECT_EQ(serialise(msg), wire);
    EXPECT_EQ(mavlink_msg_get_send_buffer_length(&msg), wire.size());

    // An unsigned frame afterwards carries no stale signature.
    const auto next = parseAll(kRxChan, frame2(0, kHeartbeatPayload, 50));
    ASSERT_EQ(next.size(), 1u);
    // The signature bytes have to be cleared and not just ignored, or a reader of the field would
    // take the earlier one for part of this message.
    EXPECT_EQ(Bytes(next[0].signature, next[0].signature + 13), Bytes(13, 0));
    // Asks the channel itself, because parseAll does not hand out its status.
    EXPECT_FALSE(mavlink_get_channel_status(kRxChan)->flags & MAVLINK_STATUS_FLAG_IN_SIGNED);
}

// ---- sending: per-channel version flag and sequence ----

TEST_F(ChannelFixture, SequenceNumbersArePerChannel)
{
    mavlink_message_t msg;
    for (int i = 0; i < 3; ++i) {
        mavlink_msg_heartbeat_pack_chan(255, 190, kTxChan, &msg, MAV_TYPE_GCS, MAV_AUTOPILOT_INVALID, 0, 0, 0);
        // The message gets the current number and the counter moves on afterwards, so the first
        // one is 0.
        EXPECT_EQ(msg.seq, i);
    }
    // The other channel still starts at 0, although three messages have gone out on the first.
    mavlink_msg_heartbeat_pack_chan(255, 190, kRxChan, &msg, MAV_TYPE_GCS, MAV_AUTOPILOT_INVALID, 0, 0, 0);
    EXPECT_EQ(msg.seq, 0);
    // Jumps close to the end of the range instead of packing hundreds of messages.
    mavlink_get_channel_status(kTxChan)->current_tx_seq = 255;
    mavlink_msg_heartbeat_pack_chan(255, 190, kTxChan, &msg, MAV_TYPE_GCS, MAV_AUTOPILOT_INVALID, 0, 0, 0);
    EXPECT_EQ(msg.seq, 255);
    mavlink_msg_heartbeat_pack_chan(255, 190, kTxChan, &msg, MAV_TYPE_GCS, MAV_AUTOPILOT_INVALID, 0, 0, 0);
    // The number has eight bits, so 0 follows 255; receivers that count losses have to expect
    // this.
    EXPECT_EQ(msg.seq, 0);
    EXPECT_EQ(msg.sysid, 255);
    EXPECT_EQ(msg.compid, 190);
}

TEST_F(ChannelFixture, Mavlink1FlagSwitchesFramingOfItsChannelOnly)
{
    mavlink_message_t a, b;
    setMavlink1(kTxChan, true);
    mavlink_msg_sys_status_pack_chan(1, 1, kTxChan, &a, 1, 1, 1, 500, 12000, 100, 80, 0, 0, 0, 0, 0, 0, 7, 7, 0x07000000);
    // The same values as above on a channel without the flag, so any difference comes from the
    // framing alone.
    mavlink_msg_sys_status_pack_chan(1, 1, kRxChan, &b, 1, 1, 1, 500, 12000, 100, 80, 0, 0, 0, 0, 0, 0, 7, 7, 0x07000000);
    EXPECT_EQ(a.magic, MAVLINK_STX_MAVLINK1);
    // The MAVLink 1 message stops after the 31 base bytes and drops the three extension values at
    // the end.
    EXPECT_EQ(a.len, MAVLINK_MSG_ID_SYS_STATUS_MIN_LEN);
    // The 8 extra bytes are the six-byte MAVLink 1 header and the two-byte checksum.
    EXPECT_EQ(serialise(a).size(), size_t(MAVLINK_MSG_ID_SYS_STATUS_MIN_LEN + 8));
    EXPECT_EQ(b.magic, MAVLINK_STX);
    // The full 43 bytes survive because the last value, 0x07000000, has a non-zero top byte, which
    // goes out last. A smaller value would be trimmed and this check would fail.
    EXPECT_EQ(b.len, MAVLINK_MSG_ID_SYS_STATUS_LEN);
    setMavlink1(kTxChan, false);
    // The flag is looked at on each pack call, so the switch back works without resetting the
    // channel.
    mavlink_msg_sys_status_pack_chan(1, 1, kTxChan, &a, 1, 1, 1, 500, 12000, 100, 80, 0, 0, 0, 0, 0, 0, 7, 7, 0x07000000);
    EXPECT_EQ(a.magic, MAVLINK_STX);
}

TEST_F(ChannelFixture, IncomingVersionFlagFollowsLastFrame)
{
    mavlink_status_t st;
    mavlink_message_t msg;
    for (uint8_t b : frame1(0, kHeartbeatPayload, 50))
        mavlink_parse_char(kRxChan, b, &msg, &st);
    // The flag describes the frame just received. It is separate from the outgoing flag, which
    // this test leaves alone.
    EXPECT_TRUE(st.flags & MAVLINK_STATUS_FLAG_IN_MAVLINK1);
    for (uint8_t b : frame2(0, kHeartbeatPayload, 50))
        mavlink_parse_char(kRxChan, b, &msg, &st);
    EXPECT_FALSE(st.flags & MAVLINK_STATUS_FLAG_IN_MAVLINK1);
    // The status handed to the caller has to agree with the channel's own record, flags included.
    EXPECT_EQ(st.flags, mavlink_get_channel_status(kRxChan)->flags);
}

// ---- pack / encode / decode / accessors ----

TEST_F(ChannelFixture, EncodeDecodeRoundTripKeepsEveryField)
{
    mavlink_pixel_to_lla_result_t in;
    // Needed for the memcmp below: strcpy fills just the start of error_message, and the bytes
    // behind it would otherwise be random and differ from the zeros that are decoded.
    std::memset(&in, 0, sizeof(in));
    in.uid = 0x1122334455667788ull;
    in.latitude = 47.397742;
    in.longitude = 8.545594;
    in.altitude = 488.25;
    // Multiples of 0.5 are exact in binary, so the values can be compared without a tolerance.
    for (int i = 0; i < 9; ++i)
        in.ned_homography_matrix[i] = float(i) * 0.5f;
    in.status = 1;
    std::strcpy(in.error_message, "none");
    mavlink_message_t msg;
    mavlink_msg_pixel_to_lla_result_encode_chan(255, 190, kTxChan, &msg, &in);
    const auto parsed = parseAll(kRxChan, serialise(msg));
    ASSERT_EQ(parsed.size(), 1u);
    mavlink_pixel_to_lla_result_t out;
    mavlink_msg_pixel_to_lla_result_decode(&parsed[0], &out);
    // A byte comparison covers every field at once, and works because the packed struct has no
    // padding.
    EXPECT_EQ(std::memcmp(&in, &out, sizeof(in)), 0);
    EXPECT_EQ(mavlink_msg_pixel_to_lla_result_get_uid(&parsed[0]), in.uid);
    EXPECT_DOUBLE_EQ(mavlink_msg_pixel_to_lla_result_get_altitude(&parsed[0]), 488.25);
    float m[9];
    // The accessor returns the number of elements, 9, not the 36 bytes it copies.
    EXPECT_EQ(mavlink_msg_pixel_to_lla_result_get_ned_homography_matrix(&parsed[0], m), 9);
    EXPECT_EQ(m[8], 4.0f);
    // As large as the field. The accessor copies raw characters, and the text is terminated here
    // only because it is shorter than 100.
    char text[100];
    mavlink_msg_pixel_to_lla_result_get_error_message(&parsed[0], text);
    EXPECT_STREQ(text, "none");
}

TEST_F(ChannelFixture, HeartbeatCarriesProtocolVersionThree)
{
    mavlink_heartbeat_t hb;
    std::memset(&hb, 0, sizeof(hb));
    hb.type = MAV_TYPE_GCS;
    hb.mavlink_version = 99;  // not the caller's to choose
    mavlink_message_t msg;
    // The struct path and the argument path below both have to write the version themselves; here
    // the 99 has to be replaced.
    mavlink_msg_heartbeat_encode_chan(255, 190, kTxChan, &msg, &hb);
    EXPECT_EQ(mavlink_msg_heartbeat_get_mavlink_version(&msg), 3);
    mavlink_msg_heartbeat_pack_chan(255, 190, kTxChan, &msg, MAV_TYPE_GCS, MAV_AUTOPILOT_INVALID, 0, 0, 0);
    EXPECT_EQ(mavlink_msg_heartbeat_get_mavlink_version(&msg), 3);
}

struct TextCase {
    const char* name;
    std::string text;
    std::string field;  // the 40 bytes of requester_id as sent, trailing zeros dropped
};

class TextFields : public ChannelFixture, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextFields, TextIsCopiedUpToItsEndAndPaddedWithZeros)
{
    const TextCase& c = GetParam();
    mavlink_message_t msg;
    // The reason that follows is not empty, so the zeros behind a short requester_id lie inside
    // the payload and are not trimmed.
    mavlink_msg_request_control_pack_chan(255, 190, kTxChan, &msg, 0, 0, c.text.c_str(), "why");
    // No room for a terminating zero, because a full field has none.
    char id[40];
    mavlink_msg_request_control_get_requester_id(&msg, id);
    // strnlen stops after 40 characters; building the string from the bare pointer would run past
    // the array for a full field.
    EXPECT_EQ(std::string(id, strnlen(id, 40)), c.field);
    for (size_t i = c.field.size(); i < 40; ++i)
        EXPECT_EQ(id[i], 0);
}

// The two long rows mark the limit: 40 characters fill the field without a terminator, and of 45
// the last five are dropped.
INSTANTIATE_TEST_SUITE_P(Codec, TextFields,
                         ::testing::Values(TextCase{"Short", "GCS-7", "GCS-7"}, TextCase{"Empty", "", ""},
                                           TextCase{"Exactly40", std::string(40, 'x'), std::string(40, 'x')},
                                           TextCase{"LongerIsCut", std::string(45, 'y'), std::string(40, 'y')}),
                         [](const ::testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

TEST_F(ChannelFixture, NullArrayArgumentsPackAsZeros)
{
    mavlink_message_t msg;
    // The null pointer is passed for repr_offset_q, the last field.
    mavlink_msg_attitude_quaternion_pack_chan(1, 1, kTxChan, &msg, 5, 1, 0, 0, 0, 0, 0, 0, nullptr);
    // Starts with ones, so zeros afterwards can only come from the message.
    float q[4] = {1, 1, 1, 1};
    mavlink_msg_attitude_quaternion_get_repr_offset_q(&msg, q);
    EXPECT_EQ(q[0], 0.0f);
    EXPECT_EQ(q[3], 0.0f);
}

TEST(Codec, UsableFromC)
{
    // Any other value is the number of the check that failed inside the C function.
    EXPECT_EQ(skyloom_mavlink_c_roundtrip(), 0);
}

// These numbers travel between vehicle and station, so they are compared with literals. A wrong
// value in the header would compile without complaint and be understood as something else at the
// other end.
TEST(Codec, EnumsHaveStandardValues)
{
    EXPECT_EQ(MAV_CMD_REQUEST_MESSAGE, 512);
    EXPECT_EQ(MAV_CMD_COMPONENT_ARM_DISARM, 400);
    EXPECT_EQ(MAV_CMD_DO_WINCH, 42600);
    EXPECT_EQ(MAV_CMD_ACTUATOR_TEST, 310);
    EXPECT_EQ(MAV_COMP_ID_MISSIONPLANNER, 190);
    EXPECT_EQ(MAV_TYPE_ODID, 34);
    EXPECT_EQ(MAV_RESULT_IN_PROGRESS, 5);
    EXPECT_EQ(MAV_RESULT_NOT_IN_CONTROL, 10);
    EXPECT_EQ(MAV_COMP_ID_TELEMETRY_RADIO, 68);
    EXPECT_EQ(MAV_COMP_ID_RADIO, 110);
    EXPECT_EQ(MAV_COMP_ID_RADIO2, 111);
    EXPECT_EQ(MAV_COMP_ID_RADIO3, 112);
    EXPECT_EQ(MAV_PROTOCOL_CAPABILITY_MAVLINK2, 8192);
    EXPECT_EQ(MAV_BATTERY_TYPE_PAYLOAD, 4);
    EXPECT_EQ(MAV_SYS_STATUS_OBSTACLE_AVOIDANCE, 1 << 29);
    EXPECT_EQ(SERIAL_CONTROL_DEV_SHELL, 10);
    // Three separate bits, 2, 4 and 16, which add up to 22; flags that shared a bit would give
    // another sum.
    EXPECT_EQ(SERIAL_CONTROL_FLAG_RESPOND | SERIAL_CONTROL_FLAG_EXCLUSIVE | SERIAL_CONTROL_FLAG_MULTI, 22);
    EXPECT_EQ(GIMBAL_MANAGER_CAP_FLAGS_CAN_POINT_LOCATION_GLOBAL, 131072);
    EXPECT_EQ(WINCH_LOAD_PAYLOAD, 9);
    // The end marker is one above the last action, so it moves when an action is appended.
    EXPECT_EQ(WINCH_ACTIONS_ENUM_END, 10);
}

} // namespace
