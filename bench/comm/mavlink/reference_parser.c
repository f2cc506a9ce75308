/* Compiled against the MAVLink project's generated C library (common dialect), never
 * against the project's own headers. */
#include "reference_parser.h"

#include <mavlink.h>

/* Must stay the same loop as parseCharStream in the benchmark, so that the two timings differ by
   the parser alone. */
uint64_t reference_parse_char_stream(uint8_t chan, const uint8_t* data, size_t length)
{
    mavlink_message_t msg;
    mavlink_status_t status;
    uint64_t messages = 0;
    for (size_t i = 0; i < length; i++)
        messages += mavlink_parse_char(chan, data[i], &msg, &status);
    return messages;
}

/* Counterpart of parseDigest: start value, fields and their order must match it, or the benchmark
   is skipped with an error although both parsers agree. */
uint64_t reference_parse_digest(uint8_t chan, const uint8_t* data, size_t length, uint64_t* messages)
{
    mavlink_message_t msg;
    mavlink_status_t status;
    uint64_t h = 14695981039346656037ull;
    *messages = 0;
    for (size_t i = 0; i < length; i++) {
        /* Bytes inside a frame return 0, so msg is hashed once per completed message. */
        if (mavlink_parse_char(chan, data[i], &msg, &status)) {
            ++*messages;
            h = parse_digest_step(h, msg.msgid, msg.sysid, msg.compid, msg.seq, msg.len, (const uint8_t*)_MAV_PAYLOAD(&msg));
        }
    }
    return h;
}

uint32_t reference_parse_drops(uint8_t chan)
{
    return mavlink_get_channel_status(chan)->packet_rx_drop_count;
}
