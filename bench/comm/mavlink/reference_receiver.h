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

/* A heartbeat of a PX4 quadrotor standing on the ground, of system sysid, packed into
 * buffer (room for a whole frame: 280 bytes); returns its length. */
uint16_t reference_pack_heartbeat(uint8_t sysid, uint8_t* buffer);

/* Receives on the bound UDP socket fd until a heartbeat is complete or timeout_ms pass;
 * the heartbeat's system id, or -1 on the time-out. */
int reference_wait_heartbeat(int fd, int timeout_ms);

#ifdef __cplusplus
}
#endif
