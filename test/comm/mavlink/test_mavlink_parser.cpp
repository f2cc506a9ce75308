// Robustness of the per-channel MAVLink parser: damaged and random input, split frames,
// independent channels, restart after a bad frame. Built with AddressSanitizer and
// UndefinedBehaviorSanitizer, so any read or write out of bounds fails the test.
#include <mavlink.h>

#include "MavlinkTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

using namespace mavtest;

namespace {

// CRC_EXTRA seeds of the three message types, mixed into a frame's checksum after its bytes. The
// parser applies its own seed for the received message id, so a wrong value here would make
// correctly built frames fail their checksum.
constexpr uint8_t kCrcHeartbeat = 50;
constexpr uint8_t kCrcAttitude = 39;
constexpr uint8_t kCrcStatusText = 83;

// Nine bytes ending in a nonzero one, so trimming of trailing zeros in MAVLink 2 cannot shorten
// it. A MAVLink 2 frame around it has 10 + 9 + 2 = 21 bytes.
const Bytes kHeartbeat = {0x00, 0x00, 0x04, 0x00, 0x02, 0x0C, 0x81, 0x04, 0x03};

// Builds 28 bytes, a 4-byte time and six floats, that differ for each t. The damage table relies
// on this length to find the checksum.
Bytes attitudePayload(uint32_t t)
{
    Bytes p = le32(t);
    for (int i = 0; i < 6; ++i) {
        // 0x3F800000 is the bit pattern of 1.0f, so the fields are distinct floats just above 1.
        // With t = 1 and i = 0 the bytes are 01 00 80 3F. The top byte stays nonzero for the small
        // t used here, which keeps the payload at full length.
        const Bytes f = le32(0x3F800000u + uint32_t(i) + t);
        p.insert(p.end(), f.begin(), f.end());
    }
    return p;
}

// Zeroing the whole status puts the channel back to idle and clears its counters, flags and
// sequence tracking together. A half-received frame is forgotten as well.
void resetChannel(uint8_t chan)
{
    mavlink_status_t* st = mavlink_get_channel_status(chan);
    std::memset(st, 0, sizeof(*st));
}

struct Result {
    std::vector<mavlink_message_t> messages;
    unsigned parseErrors = 0;
};

// Parses byte by byte and leaves the channel as the last byte left it, so a later call on the same
// channel continues an unfinished frame. Messages are copied out because msg is reused for the
// next one.
Result feed(uint8_t chan, const Bytes& bytes)
{
    Result r;
    const uint8_t before = mavlink_get_channel_status(chan)->parse_error;
    mavlink_message_t msg;
    mavlink_status_t status;
    for (uint8_t b : bytes)
        if (mavlink_parse_char(chan, b, &msg, &status))
            r.messages.push_back(msg);
    // The counter is eight bits wide and keeps running across calls, so the difference is cut back
    // to eight bits. Going from 250 to 4 gives 10, not a negative number. The result is the error
    // count modulo 256.
    r.parseErrors = uint8_t(mavlink_get_channel_status(chan)->parse_error - before);
    return r;
}

// Counterpart of feed for the buffer parser, handing over the bytes in pieces of chunk bytes.
// chunk must not be zero, or the outer loop would never advance. Ten bytes with chunk 4 go in as
// 4, 4 and 2.
Result feedBuffer(uint8_t chan, const Bytes& bytes, size_t chunk)
{
    Result r;
    const uint8_t before = mavlink_get_channel_status(chan)->parse_error;
    mavlink_message_t msg;
    mavlink_status_t status;
    for (size_t start = 0; start < bytes.size(); start += chunk) {
        const size_t n = std::min(chunk, bytes.size() - start);
        const uint8_t* p = bytes.data() + start;
        size_t left = n;
        // One call reports at most one message and may stop before the end of the piece, so the
        // rest is offered again until it is used up.
        while (left) {
            uint8_t got = 0;
            const size_t used = mavlink_parse_buffer(chan, p, left, &msg, &status, &got);
            EXPECT_LE(used, left);
            if (got)
                r.messages.push_back(msg);
            p += used;
            left -= used;
            // Without a message the piece counts as finished. This also ends the loop if a call
            // consumes nothing, which would otherwise repeat forever.
            if (!got)
                break;
        }
    }
    r.parseErrors = uint8_t(mavlink_get_channel_status(chan)->parse_error - before);
    return r;
}

// Compares the complete record, including payload space beyond len and the signature field. Stale
// bytes there make two otherwise equal messages differ.
bool sameMessage(const mavlink_message_t& a, const mavlink_message_t& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

class Parser : public ::testing::Test {
protected:
    // Channel state is global to the process and outlives a test, so each test starts by clearing
    // it. The tests use channels 0 to 15, so MAVLINK_COMM_NUM_BUFFERS must be at least 16.
    void SetUp() override
    {
        for (uint8_t c = 0; c < MAVLINK_COMM_NUM_BUFFERS; ++c)
            resetChannel(c);
    }
};

// ---- damaged frames are dropped and counted ----

struct DamageCase {
    const char* name;
    size_t index;      // byte of the MAVLink 2 ATTITUDE frame to change
    uint8_t value;     // new value, or
    bool flip;         // flip all bits instead
};

// Parser already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class DamagedFrames : public Parser, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedFrames, AreDroppedAndCountedAndTheNextFrameStillArrives)
{
    const DamageCase& c = GetParam();
    Bytes bad = frame2(30, attitudePayload(1), kCrcAttitude);
    // Guards the write below if the payload size or a table index is changed.
    ASSERT_LT(c.index, bad.size());
    bad[c.index] = c.flip ? uint8_t(~bad[c.index]) : c.value;
    const Bytes good = frame2(0, kHeartbeat, kCrcHeartbeat, {5, 1, 1});
    // padding of 300 zero bytes lets a frame whose length byte grew finish consuming
    const Result r = feed(3, cat({bad, Bytes(300, 0), good}));
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].msgid, 0u);
    EXPECT_EQ(r.messages[0].seq, 5);
    EXPECT_EQ(r.parseErrors, 1u);
}

// The frame has 10 header bytes, 28 payload bytes and the checksum at 38 and 39. Header bytes
// after the start byte are covered by the checksum, so a changed sequence number fails too. Value
// 0x40 at index 8 turns id 30 into 16414. Length 20 makes bytes 30 and 31 count as the checksum.
// Length 200 needs 212 bytes, so 172 of the padding zeros are swallowed before the check.
INSTANTIATE_TEST_SUITE_P(
    Parser, DamagedFrames,
    ::testing::Values(DamageCase{"ChecksumLow", 38, 0, true}, DamageCase{"ChecksumHigh", 39, 0, true},
                      DamageCase{"PayloadByte", 15, 0, true}, DamageCase{"SequenceByte", 4, 0, true},
                      DamageCase{"MessageIdUnknown", 7, 3, false},
                      DamageCase{"MessageIdHighByte", 8, 0x40, false},
                      DamageCase{"UnknownIncompatFlag", 2, 0x02, false},
                      DamageCase{"LengthShorter", 1, 20, false}, DamageCase{"LengthLonger", 1, 200, false}),
    [](const ::testing::TestParamInfo<DamageCase>& i) { return std::string(i.param.name); });

TEST_F(Parser, BadMavlink1ChecksumIsCountedToo)
{
    Bytes bad = frame1(30, attitudePayload(2), kCrcAttitude);
    // XOR with a nonzero value is certain to change the byte, whatever the checksum was.
    bad.back() ^= 0x5A;
    const Result r = feed(4, cat({bad, frame1(0, kHeartbeat, kCrcHeartbeat)}));
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].msgid, 0u);
    EXPECT_EQ(r.parseErrors, 1u);
}

TEST_F(Parser, SignedFrameWithBadChecksumIsDropped)
{
    const Bytes sig(13, 0x77);
    // The signature follows the checksum and is not covered by it, so the damage must go 14 bytes
    // from the end: 53 - 14 = 39.
    Bytes bad = frame2(30, attitudePayload(3), kCrcAttitude, {1, 1, 1, MAVLINK_IFLAG_SIGNED, 0}, sig);
    bad[bad.size() - 14] ^= 0x01;  // high checksum byte, before the signature
    const Result r = feed(4, cat({bad, frame2(0, kHeartbeat, kCrcHeartbeat)}));
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].msgid, 0u);
    EXPECT_EQ(r.parseErrors, 1u);
}

TEST_F(Parser, FrameCharReportsFramingOutcomeOfTheLastByte)
{
    Bytes bad = frame2(0, kHeartbeat, kCrcHeartbeat);
    bad.back() ^= 0x01;
    const Bytes good = frame2(0, kHeartbeat, kCrcHeartbeat);
    mavlink_message_t msg;
    mavlink_status_t st;
    std::vector<uint8_t> outcomes;
    for (uint8_t b : cat({bad, good}))
        outcomes.push_back(mavlink_frame_char(4, b, &msg, &st));
    // Both frames have 21 bytes, so the bad checksum is due at index 20 and the good frame at
    // index 41. All other bytes must report an incomplete frame, including the first byte after
    // the failure.
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const uint8_t expected = i == bad.size() - 1 ? MAVLINK_FRAMING_BAD_CRC
                                 : i == outcomes.size() - 1 ? MAVLINK_FRAMING_OK
                                                            : MAVLINK_FRAMING_INCOMPLETE;
        EXPECT_EQ(outcomes[i], expected) << "byte " << i;
    }
    EXPECT_EQ(st.parse_error, 1);
    EXPECT_EQ(st.packet_rx_success_count, 1);
}

// ---- restart at a MAVLink 2 start byte that ends a bad frame ----

struct RestartCase {
    const char* name;
    bool badIsMavlink1;
};

class RestartAfterBadFrame : public Parser, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartAfterBadFrame, StartByteThatBreaksAFrameBeginsTheNextOne)
{
    // The bad frame's last checksum byte is replaced by 0xFD, which is at the same time the
    // start byte of the following frame.
    Bytes bad = GetParam().badIsMavlink1 ? frame1(30, attitudePayload(4), kCrcAttitude)
                                         : frame2(30, attitudePayload(4), kCrcAttitude);
    // Writing 0xFD over an equal byte would leave the frame intact, and there would be no bad
    // frame to recover from.
    if (bad.back() == 0xFD)
        GTEST_SKIP() << "checksum happens to be 0xFD";
    bad.back() = 0xFD;
    const Bytes next = frame2(0, kHeartbeat, kCrcHeartbeat, {9, 2, 1});
    // The start byte of next is left out because the last byte of bad stands in for it. A parser
    // that merely discards that byte would lose the good frame.
    const Result r = feed(7, cat({bad, Bytes(next.begin() + 1, next.end())}));
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].msgid, 0u);
    EXPECT_EQ(r.messages[0].seq, 9);
    EXPECT_EQ(r.messages[0].magic, MAVLINK_STX);
    EXPECT_EQ(r.parseErrors, 1u);
    // After a broken MAVLink 1 frame the restart must also switch the channel back to MAVLink 2,
    // or the new header would be read in the wrong layout.
    EXPECT_FALSE(mavlink_get_channel_status(7)->flags & MAVLINK_STATUS_FLAG_IN_MAVLINK1);
}

INSTANTIATE_TEST_SUITE_P(Parser, RestartAfterBadFrame,
                         ::testing::Values(RestartCase{"AfterMavlink2", false}, RestartCase{"AfterMavlink1", true}),
                         [](const ::testing::TestParamInfo<RestartCase>& i) { return std::string(i.param.name); });

// ---- split frames and channels ----

TEST_F(Parser, FrameSplitAtEveryPositionIsReassembled)
{
    const Bytes frame = frame2(253, {0x06, 'h', 'e', 'l', 'l', 'o'}, kCrcStatusText, {3, 1, 1});
    // Cuts run from 1 to size - 1, so neither part is empty. The 18-byte frame gives 17 cuts,
    // through header, payload and checksum.
    for (size_t cut = 1; cut < frame.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Result first = feed(2, Bytes(frame.begin(), frame.begin() + long(cut)));
        EXPECT_TRUE(first.messages.empty());
        // No reset between the two calls: the state kept in channel 2 is what joins the parts.
        const Result second = feed(2, Bytes(frame.begin() + long(cut), frame.end()));
        ASSERT_EQ(second.messages.size(), 1u);
        EXPECT_EQ(second.messages[0].msgid, 253u);
        EXPECT_EQ(second.messages[0].len, 6);
        // The first payload byte is the severity, so the text starts one byte in.
        EXPECT_EQ(std::memcmp(_MAV_PAYLOAD(&second.messages[0]) + 1, "hello", 5), 0);
    }
}

TEST_F(Parser, InterleavedChannelsDoNotDisturbEachOther)
{
    const Bytes a = cat({frame2(30, attitudePayload(5), kCrcAttitude, {1, 1, 1}),
                         frame2(0, kHeartbeat, kCrcHeartbeat, {2, 1, 1})});
    const Bytes b = cat({frame1(0, kHeartbeat, kCrcHeartbeat, {7, 9, 1}),
                         frame2(253, {0x04, 'x'}, kCrcStatusText, {8, 9, 1})});
    std::vector<mavlink_message_t> gotA, gotB;
    mavlink_message_t msg;
    mavlink_status_t st;
    // Channels 10 and 11 take turns byte by byte until the shorter stream ends. They share msg and
    // st, so a message must be copied as soon as the call returns nonzero. Channel 11 also changes
    // from MAVLink 1 to 2 midway, which must not affect channel 10.
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i < a.size() && mavlink_parse_char(10, a[i], &msg, &st))
            gotA.push_back(msg);
        if (i < b.size() && mavlink_parse_char(11, b[i], &msg, &st))
            gotB.push_back(msg);
    }
    ASSERT_EQ(gotA.size(), 2u);
    ASSERT_EQ(gotB.size(), 2u);
    EXPECT_EQ(gotA[0].msgid, 30u);
    EXPECT_EQ(gotA[1].msgid, 0u);
    EXPECT_EQ(gotB[0].magic, MAVLINK_STX_MAVLINK1);
    EXPECT_EQ(gotB[0].sysid, 9);
    EXPECT_EQ(gotB[1].msgid, 253u);
    EXPECT_EQ(mavlink_get_channel_status(10)->parse_error, 0);
    EXPECT_EQ(mavlink_get_channel_status(11)->parse_error, 0);
    EXPECT_EQ(mavlink_get_channel_status(10)->packet_rx_success_count, 2);
}

TEST_F(Parser, HalfFrameOnOneChannelAndRestOnAnotherYieldsNothing)
{
    const Bytes frame = frame2(0, kHeartbeat, kCrcHeartbeat);
    // 21 / 2 = 10, so the cut falls exactly between header and payload, and the second channel
    // gets no start byte.
    const size_t cut = frame.size() / 2;
    EXPECT_TRUE(feed(12, Bytes(frame.begin(), frame.begin() + long(cut))).messages.empty());
    EXPECT_TRUE(feed(13, Bytes(frame.begin() + long(cut), frame.end())).messages.empty());
}

TEST_F(Parser, SameFrameOnTwoChannelsGivesIdenticalRecords)
{
    // Different history on each channel must not leak into the record: the receive path
    // compares whole records to find duplicates.
    feed(14, frame2(147, Bytes(54, 0x5A), 154));
    feed(14, frame2(30, attitudePayload(9), kCrcAttitude, {1, 1, 1, MAVLINK_IFLAG_SIGNED, 0}, Bytes(13, 0x33)));
    feed(15, frame2(0, kHeartbeat, kCrcHeartbeat));
    // Short and unsigned on purpose: bytes left from the longer payloads and the signature seen by
    // channel 14 would show up behind these three payload bytes.
    const Bytes frame = frame2(253, {0x02, 'o', 'k'}, kCrcStatusText, {4, 1, 1});
    const Result a = feed(14, frame);
    const Result b = feed(15, frame);
    ASSERT_EQ(a.messages.size(), 1u);
    ASSERT_EQ(b.messages.size(), 1u);
    EXPECT_TRUE(sameMessage(a.messages[0], b.messages[0]));
}

TEST_F(Parser, ChannelOutOfRangeYieldsNothingAndHarmsNoChannel)
{
    const Bytes frame = frame2(0, kHeartbeat, kCrcHeartbeat);
    mavlink_message_t msg;
    mavlink_status_t st;
    int got = 0;
    // Tries the first invalid index and the largest value a uint8_t can hold.
    for (uint8_t b : frame)
        got += mavlink_parse_char(MAVLINK_COMM_NUM_BUFFERS, b, &msg, &st) + mavlink_parse_char(255, b, &msg, &st);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(feed(15, frame).messages.size(), 1u);
}

TEST_F(Parser, LongerPayloadThanKnownIsKept)
{
    // A newer sender may append extension fields we do not know yet.
    Bytes payload = cat({Bytes{0x90, 0x01, 0x00}, Bytes(7, 0), Bytes{0x11, 0x22}});
    const Result r = feed(9, frame2(77, payload, 143));
    ASSERT_EQ(r.messages.size(), 1u);
    // The payload is 3 + 7 + 2 = 12 bytes, two more than COMMAND_ACK defines, and its nonzero end
    // keeps it from being trimmed.
    EXPECT_EQ(r.messages[0].len, 12);
    mavlink_command_ack_t ack;
    mavlink_msg_command_ack_decode(&r.messages[0], &ack);
    // 0x90, 0x01 in little-endian order is 0x0190 = 400.
    EXPECT_EQ(ack.command, 400);
}

// ---- random and mutated streams ----

Bytes validStream(std::mt19937& rng, int frames)
{
    // Mixes MAVLink 2, MAVLink 1 and signed frames in an order fixed by the generator's seed. The
    // sequence number is the frame index cut to eight bits, so it wraps from 255 to 0 as on a real
    // link.
    Bytes out;
    for (int i = 0; i < frames; ++i) {
        switch (rng() % 4) {
        case 0: out = cat({out, frame2(0, kHeartbeat, kCrcHeartbeat, {uint8_t(i)})}); break;
        case 1: out = cat({out, frame2(30, attitudePayload(uint32_t(i)), kCrcAttitude, {uint8_t(i)})}); break;
        case 2: out = cat({out, frame1(30, attitudePayload(uint32_t(i)), kCrcAttitude, {uint8_t(i)})}); break;
        default:
            out = cat({out, frame2(30, attitudePayload(uint32_t(i)), kCrcAttitude,
                                   {uint8_t(i), 1, 1, MAVLINK_IFLAG_SIGNED, 0}, Bytes(13, uint8_t(i)))});
        }
    }
    return out;
}

// Every message a parser hands out must be a well-formed frame: serialising it and parsing
// the bytes again on a clean channel gives the same record.
void expectWellFormed(const std::vector<mavlink_message_t>& msgs)
{
    for (const mavlink_message_t& m : msgs) {
        uint8_t buf[MAVLINK_MAX_PACKET_LEN];
        const uint16_t n = mavlink_msg_to_send_buffer(buf, &m);
        // Channel 0 is scratch space here and is cleared for each message, so callers must not
        // keep a stream of their own on it.
        resetChannel(0);
        const Result again = feed(0, Bytes(buf, buf + n));
        // A failure returns from this helper only, and the calling test goes on. The check also
        // protects the access to element 0 below.
        ASSERT_EQ(again.messages.size(), 1u);
        EXPECT_EQ(again.messages[0].msgid, m.msgid);
        EXPECT_EQ(again.messages[0].seq, m.seq);
    }
}

TEST_F(Parser, RandomBytesNeverCrashAndYieldOnlyWellFormedFrames)
{
    // The fixed seed makes a failing run repeatable.
    std::mt19937 rng(12345);
    Bytes noise(1 << 20);
    for (auto& b : noise)
        b = uint8_t(rng());
    // sprinkle start bytes so that many frames begin
    for (size_t i = 0; i < noise.size(); i += 97)
        noise[i] = (i & 1) ? 0xFD : 0xFE;
    const Result r = feed(1, noise);
    expectWellFormed(r.messages);
    EXPECT_GT(mavlink_get_channel_status(1)->packet_rx_drop_count, 0);
}

TEST_F(Parser, MutatedStreamsNeverCrashAndBufferParsingAgreesWithBytewise)
{
    std::mt19937 rng(777);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        Bytes s = validStream(rng, 20);
        const int mutations = 1 + int(rng() % 8);
        for (int m = 0; m < mutations; ++m) {
            // The stream cannot become empty, which would make this a division by zero. Twenty
            // frames have at least 20 * 21 = 420 bytes, and eight mutations remove at most 8 * 39
            // = 312.
            const size_t at = rng() % s.size();
            switch (rng() % 4) {
            case 0: s[at] = uint8_t(rng()); break;
            case 1: s.erase(s.begin() + long(at)); break;
            case 2: s.insert(s.begin() + long(at), uint8_t(rng())); break;
            // Removes 0 to 39 bytes, with the end limited to the end of the stream.
            default: s.erase(s.begin() + long(at), s.begin() + long(std::min(s.size(), at + rng() % 40))); break;
            }
        }
        // A mutated stream may end inside a frame. Both channels are cleared so that the rest does
        // not run into the next round and both parsers start equal.
        resetChannel(5);
        resetChannel(6);
        const Result byte = feed(5, s);
        // Pieces of 1 to 64 bytes make frames straddle calls at changing positions.
        const Result buffered = feedBuffer(6, s, 1 + rng() % 64);
        // Stops the test on a difference, since the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(byte.messages.size(), buffered.messages.size());
        for (size_t i = 0; i < byte.messages.size(); ++i)
            EXPECT_TRUE(sameMessage(byte.messages[i], buffered.messages[i])) << i;
        EXPECT_EQ(byte.parseErrors, buffered.parseErrors);
        expectWellFormed(byte.messages);
    }
}

TEST_F(Parser, CleanStreamIsFullyReceivedByBothParsers)
{
    std::mt19937 rng(4242);
    // With 500 frames the payloads also contain start byte values: frame 253 of a type with a time
    // field begins its payload with 0xFD. Inside a frame these must be taken as data.
    const Bytes s = validStream(rng, 500);
    const Result byte = feed(8, s);
    // A piece of 4096 bytes holds many complete frames, so this relies on the inner loop of
    // feedBuffer to collect them one at a time.
    const Result buffered = feedBuffer(9, s, 4096);
    EXPECT_EQ(byte.messages.size(), 500u);
    EXPECT_EQ(buffered.messages.size(), 500u);
    EXPECT_EQ(byte.parseErrors, 0u);
    EXPECT_EQ(buffered.parseErrors, 0u);
}

} // namespace
