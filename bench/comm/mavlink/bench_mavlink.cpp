// Throughput of the MAVLink codec on a mixed MAVLink 2 telemetry stream: byte-wise
// parsing (mavlink_parse_char), run-wise parsing (mavlink_parse_buffer) and packing.
// The byte-wise parser's peer is the MAVLink project's own generated C library parsing
// the same stream in the same run (BM_ReferenceParseChar); both feed every byte through
// mavlink_parse_char in the same loop, compiled with the same flags, and before timing
// the two are checked to complete the same messages with the same contents.
#include <mavlink.h>

#ifdef SKYLOOM_HAVE_MAVLINK_REFERENCE
#include "reference_parser.h"
#endif

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Packing gets a channel of its own: stream() packs on 0 and the parsers run on 2, 3 and 4, so no
// benchmark disturbs the channel state of another.
constexpr uint8_t kPackChan = 1;

// Packs six messages of different ids back to back and returns their total length. The caller must
// give out room for six whole frames, as both callers do with 6 * MAVLINK_MAX_PACKET_LEN. The
// round number i goes into the fields, so successive rounds carry different payloads.
size_t packMixed(uint32_t i, uint8_t chan, uint8_t* out)
{
    mavlink_message_t msg;
    // Serves both as the length so far and as the offset where the next frame starts.
    size_t n = 0;
    const float f = float(i) * 0.001f;
    mavlink_msg_heartbeat_pack_chan(1, 1, chan, &msg, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0x81, 0x04000000 + i,
                                    MAV_STATE_ACTIVE);
    n += mavlink_msg_to_send_buffer(out + n, &msg);
    mavlink_msg_attitude_pack_chan(1, 1, chan, &msg, i * 20, 0.1f + f, -0.05f + f, 1.2f + f, 0.01f, -0.02f, 0.03f + f);
    n += mavlink_msg_to_send_buffer(out + n, &msg);
    mavlink_msg_global_position_int_pack_chan(1, 1, chan, &msg, i * 20, 473977418 + int32_t(i), 85455939 - int32_t(i),
                                              488000 + int32_t(i), 12000 + int32_t(i), 120, -35, 12, uint16_t(9000 + i % 100));
    n += mavlink_msg_to_send_buffer(out + n, &msg);
    // The modulo keeps the heading in 0 to 359 however long the benchmark runs: round 725 gives 5.
    mavlink_msg_vfr_hud_pack_chan(1, 1, chan, &msg, 12.5f + f, 11.9f + f, int16_t(i % 360), 55, 488.0f + f, 0.4f);
    n += mavlink_msg_to_send_buffer(out + n, &msg);
    // The round is widened before the multiplication, since in 32 bits the product would wrap from
    // round 21475 on.
    mavlink_msg_gps_raw_int_pack_chan(1, 1, chan, &msg, uint64_t(i) * 200000, GPS_FIX_TYPE_3D_FIX, 473977418 + int32_t(i),
                                      85455939, 488000, 80, 120, 1190, uint16_t(i % 36000), 14, 488500, 900, 1400, 150,
                                      2000, 0);
    n += mavlink_msg_to_send_buffer(out + n, &msg);
    mavlink_msg_sys_status_pack_chan(1, 1, chan, &msg, 0x3520FC2F, 0x3520FC2F, 0x3520FC2F, 450, 12340, 1230, 76, 0,
                                     0, 0, 0, 0, 0, 1, 1, 1);
    n += mavlink_msg_to_send_buffer(out + n, &msg);
    return n;
}

// Built on the first call and then shared by the parse benchmarks. They fetch it ahead of their
// timed loops, so building it is not measured.
const std::vector<uint8_t>& stream()
{
    static const std::vector<uint8_t> s = [] {
        std::vector<uint8_t> out;
        uint8_t buf[6 * MAVLINK_MAX_PACKET_LEN];
        // Only whole rounds are appended, until at least 1 MiB is reached. The stream therefore
        // ends on a frame boundary, and feeding it again on the same channel starts with a fresh
        // frame.
        for (uint32_t i = 0; out.size() < (1u << 20); ++i) {
            const size_t n = packMixed(i, 0, buf);
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }();
    return s;
}

// The peer's loop, in the program's own headers: every byte through mavlink_parse_char.
uint64_t parseCharStream(uint8_t chan, const uint8_t* data, size_t length)
{
    mavlink_message_t msg;
    mavlink_status_t status;
    uint64_t messages = 0;
    // The parser returns nonzero only for the byte that completes a message, so summing its
    // results counts messages without a branch.
    for (size_t i = 0; i < length; i++)
        messages += mavlink_parse_char(chan, data[i], &msg, &status);
    return messages;
}

void BM_ParseChar(benchmark::State& state)
{
    const std::vector<uint8_t>& s = stream();
    uint64_t messages = 0;
    for (auto _ : state) {
        messages += parseCharStream(2, s.data(), s.size());
        // Makes the compiler assume that memory is read here, so it cannot drop the stores of a
        // pass whose messages nobody looks at.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
    // kIsRate divides the total over all iterations by the elapsed time.
    state.counters["msgs/s"] = benchmark::Counter(double(messages), benchmark::Counter::kIsRate);
    state.counters["errors"] = mavlink_get_channel_status(2)->packet_rx_drop_count;
}
BENCHMARK(BM_ParseChar);

#ifdef SKYLOOM_HAVE_MAVLINK_REFERENCE
// Digest of the messages the program's parser completes on the stream (fresh channel).
uint64_t parseDigest(uint8_t chan, const std::vector<uint8_t>& s, uint64_t* messages)
{
    mavlink_message_t msg;
    mavlink_status_t status;
    // The FNV-1a start value; reference_parse_digest has to start from the same one, or equal
    // messages would give different digests.
    uint64_t h = 14695981039346656037ull;
    *messages = 0;
    for (uint8_t b : s) {
        if (mavlink_parse_char(chan, b, &msg, &status)) {
            ++*messages;
            // Each step continues from the previous hash, so the order of the messages counts as
            // well as their contents. msg is read only after the parser has reported a complete
            // message.
            h = parse_digest_step(h, msg.msgid, msg.sysid, msg.compid, msg.seq, msg.len,
                                  reinterpret_cast<const uint8_t*>(_MAV_PAYLOAD(&msg)));
        }
    }
    return h;
}

// The MAVLink project's generated C library on the same stream, the same loop.
void BM_ReferenceParseChar(benchmark::State& state)
{
    const std::vector<uint8_t>& s = stream();
    uint64_t ours = 0, theirs = 0;
    // The comparison runs on channel 4 on both sides, which leaves channel 2 to the timed loops.
    const uint64_t ourDigest = parseDigest(4, s, &ours);
    const uint64_t theirDigest = reference_parse_digest(4, s.data(), s.size(), &theirs);
    // The test for zero matters: two parsers that complete nothing would agree on both count and
    // digest and pass as equal.
    if (ours != theirs || ourDigest != theirDigest || ours == 0) {
        state.SkipWithError("the two parsers do not complete the same messages on the stream");
        return;
    }
    uint64_t messages = 0;
    for (auto _ : state) {
        messages += reference_parse_char_stream(2, s.data(), s.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
    state.counters["msgs/s"] = benchmark::Counter(double(messages), benchmark::Counter::kIsRate);
    state.counters["errors"] = reference_parse_drops(2);
}
BENCHMARK(BM_ReferenceParseChar);
#endif

// Parses by runs: each call reports how many bytes it used and whether they completed a message,
// and the loop goes on from there with the rest of the stream.
void BM_ParseBuffer(benchmark::State& state)
{
    const std::vector<uint8_t>& s = stream();
    mavlink_message_t msg;
    mavlink_status_t status;
    uint64_t messages = 0;
    for (auto _ : state) {
        const uint8_t* p = s.data();
        size_t left = s.size();
        // The loop ends only because each call uses at least one byte while some are left; a call
        // that used none would repeat forever.
        while (left) {
            // Cleared before each call, so a run that completes no message adds nothing to the
            // count.
            uint8_t got = 0;
            const size_t used = mavlink_parse_buffer(3, p, left, &msg, &status, &got);
            messages += got;
            p += used;
            left -= used;
        }
        benchmark::DoNotOptimize(msg);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
    state.counters["msgs/s"] = benchmark::Counter(double(messages), benchmark::Counter::kIsRate);
    state.counters["errors"] = mavlink_get_channel_status(3)->packet_rx_drop_count;
}
BENCHMARK(BM_ParseBuffer);

void BM_PackAndSerialise(benchmark::State& state)
{
    uint8_t buf[6 * MAVLINK_MAX_PACKET_LEN];
    uint64_t bytes = 0;
    uint32_t i = 0;
    for (auto _ : state) {
        // Lengths are summed as returned rather than computed as a fixed size per round, because
        // the payload changes with i and a frame's length may change with it.
        bytes += packMixed(i++, kPackChan, buf);
        benchmark::DoNotOptimize(buf);
    }
    state.SetBytesProcessed(int64_t(bytes));
    // The factor 6 is the number of messages packMixed writes per round and must change along with
    // it.
    state.counters["msgs/s"] = benchmark::Counter(double(state.iterations()) * 6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PackAndSerialise);

} // namespace
