/* A bare MAVLink receiver on the MAVLink project's generated C library: datagrams off a
 * UDP socket, every byte through mavlink_parse_char, each message dispatched by its id
 * and the telemetry a station shows decoded. In a translation unit of its own (its types
 * share the project's names). */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct reference_receive_tally {
    uint64_t messages;    /* completed messages */
    uint64_t decoded;     /* of them, telemetry decoded by id */
    double checksum;      /* a sum over decoded fields, so the decoding is not optimised away */
} reference_receive_tally;

/* Receives on the bound UDP socket fd until *stop is set (checked at least every 50 ms);
 * fills tally. */
void reference_receive_until(int fd, const volatile int* stop, reference_receive_tally* tally);

#ifdef __cplusplus
}
#endif
