/* The byte parser of the MAVLink project's own generated C library, run over a whole
 * stream in a translation unit of its own (its types share the project's names). */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Feeds every byte of the stream to mavlink_parse_char on the channel; returns the
 * number of messages completed. */
uint64_t reference_parse_char_stream(uint8_t chan, const uint8_t* data, size_t length);

/* The same parse, returning a digest of every completed message (id, system, component,
 * sequence, length and payload) and its count, to check both parsers accept the same
 * frames with the same contents. */
uint64_t reference_parse_digest(uint8_t chan, const uint8_t* data, size_t length, uint64_t* messages);

/* Frames the channel dropped (bad checksum or unknown message). */
uint32_t reference_parse_drops(uint8_t chan);

#ifdef __cplusplus
}
#endif

/* FNV-1a over one message's identity and payload, shared by both sides. */
static inline uint64_t parse_digest_step(uint64_t h, uint32_t msgid, uint8_t sysid, uint8_t compid, uint8_t seq,
                                         uint8_t len, const uint8_t* payload)
{
    const uint8_t head[8] = { (uint8_t)msgid, (uint8_t)(msgid >> 8), (uint8_t)(msgid >> 16), sysid, compid, seq, len, 0 };
    for (unsigned i = 0; i < sizeof(head); i++) h = (h ^ head[i]) * 1099511628211ull;
    for (unsigned i = 0; i < len; i++) h = (h ^ payload[i]) * 1099511628211ull;
    return h;
}
