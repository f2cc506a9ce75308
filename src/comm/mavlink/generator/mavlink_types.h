/* MAVLink frame, parser status and table types (copied by the generator). */
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
#define MAVLINK_HELPER inline
#else
#define MAVLINK_HELPER static inline
#endif

#ifndef MAVPACKED
#define MAVPACKED(__Declaration__) __Declaration__ __attribute__((packed))
#endif

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "these MAVLink headers assume a little-endian machine"
#endif

#define MAVLINK_MAX_PAYLOAD_LEN 255
#define MAVLINK_CORE_HEADER_LEN 9
#define MAVLINK_CORE_HEADER_MAVLINK1_LEN 5
#define MAVLINK_NUM_HEADER_BYTES (MAVLINK_CORE_HEADER_LEN + 1)
#define MAVLINK_NUM_CHECKSUM_BYTES 2
#define MAVLINK_NUM_NON_PAYLOAD_BYTES (MAVLINK_NUM_HEADER_BYTES + MAVLINK_NUM_CHECKSUM_BYTES)
#define MAVLINK_SIGNATURE_BLOCK_LEN 13
#define MAVLINK_MAX_PACKET_LEN (MAVLINK_MAX_PAYLOAD_LEN + MAVLINK_NUM_NON_PAYLOAD_BYTES + MAVLINK_SIGNATURE_BLOCK_LEN)

#define MAVLINK_STX 0xFD
#define MAVLINK_STX_MAVLINK1 0xFE

#define MAVLINK_IFLAG_SIGNED 0x01
#define MAVLINK_IFLAG_MASK 0x01

#ifndef MAVLINK_COMM_NUM_BUFFERS
#define MAVLINK_COMM_NUM_BUFFERS 16
#endif

#define MAVLINK_MAX_FIELDS 64

MAVPACKED(
typedef struct __mavlink_message {
    uint16_t checksum;      /* frame checksum (CRC-16/MCRF4XX with CRC_EXTRA) */
    uint8_t magic;          /* start byte: 0xFE MAVLink 1, 0xFD MAVLink 2 */
    uint8_t len;            /* payload length */
    uint8_t incompat_flags; /* flags that must be understood */
    uint8_t compat_flags;   /* flags that may be ignored */
    uint8_t seq;            /* sequence number */
    uint8_t sysid;          /* sender system id */
    uint8_t compid;         /* sender component id */
    uint32_t msgid : 24;    /* message id */
    uint64_t payload64[(MAVLINK_MAX_PAYLOAD_LEN + MAVLINK_NUM_CHECKSUM_BYTES + 7) / 8];
    uint8_t ck[2];          /* checksum bytes as received */
    uint8_t signature[MAVLINK_SIGNATURE_BLOCK_LEN];
}) mavlink_message_t;

#ifdef __cplusplus
static_assert(sizeof(mavlink_message_t) == 291, "mavlink_message_t layout");
#endif

typedef enum {
    MAVLINK_TYPE_CHAR = 0,
    MAVLINK_TYPE_UINT8_T = 1,
    MAVLINK_TYPE_INT8_T = 2,
    MAVLINK_TYPE_UINT16_T = 3,
    MAVLINK_TYPE_INT16_T = 4,
    MAVLINK_TYPE_UINT32_T = 5,
    MAVLINK_TYPE_INT32_T = 6,
    MAVLINK_TYPE_UINT64_T = 7,
    MAVLINK_TYPE_INT64_T = 8,
    MAVLINK_TYPE_FLOAT = 9,
    MAVLINK_TYPE_DOUBLE = 10
} mavlink_message_type_t;

typedef struct __mavlink_field_info {
    const char *name;
    const char *print_format;
    mavlink_message_type_t type;
    unsigned int array_length;   /* 0 for a plain field */
    unsigned int wire_offset;
    unsigned int structure_offset;
} mavlink_field_info_t;

typedef struct __mavlink_message_info {
    uint32_t msgid;
    const char *name;
    unsigned num_fields;
    const mavlink_field_info_t *fields;   /* in wire order */
} mavlink_message_info_t;

#define MAV_MSG_ENTRY_FLAG_HAVE_TARGET_SYSTEM 1
#define MAV_MSG_ENTRY_FLAG_HAVE_TARGET_COMPONENT 2

typedef struct __mavlink_msg_entry {
    uint32_t msgid;
    uint8_t crc_extra;
    uint8_t min_msg_len;
    uint8_t max_msg_len;
    uint8_t flags;
    uint8_t target_system_ofs;
    uint8_t target_component_ofs;
} mavlink_msg_entry_t;

typedef enum {
    MAVLINK_PARSE_STATE_UNINIT = 0,
    MAVLINK_PARSE_STATE_IDLE,
    MAVLINK_PARSE_STATE_GOT_STX,
    MAVLINK_PARSE_STATE_GOT_LENGTH,
    MAVLINK_PARSE_STATE_GOT_INCOMPAT_FLAGS,
    MAVLINK_PARSE_STATE_GOT_COMPAT_FLAGS,
    MAVLINK_PARSE_STATE_GOT_SEQ,
    MAVLINK_PARSE_STATE_GOT_SYSID,
    MAVLINK_PARSE_STATE_GOT_COMPID,
    MAVLINK_PARSE_STATE_GOT_MSGID1,
    MAVLINK_PARSE_STATE_GOT_MSGID2,
    MAVLINK_PARSE_STATE_GOT_MSGID3,
    MAVLINK_PARSE_STATE_GOT_PAYLOAD,
    MAVLINK_PARSE_STATE_GOT_CRC1,
    MAVLINK_PARSE_STATE_GOT_BAD_CRC1,
    MAVLINK_PARSE_STATE_SIGNATURE_WAIT
} mavlink_parse_state_t;

typedef enum {
    MAVLINK_FRAMING_INCOMPLETE = 0,
    MAVLINK_FRAMING_OK = 1,
    MAVLINK_FRAMING_BAD_CRC = 2,
    MAVLINK_FRAMING_BAD_SIGNATURE = 3
} mavlink_framing_t;

#define MAVLINK_STATUS_FLAG_IN_MAVLINK1 1   /* last incoming frame was MAVLink 1 */
#define MAVLINK_STATUS_FLAG_OUT_MAVLINK1 2  /* the channel sends MAVLink 1 */
#define MAVLINK_STATUS_FLAG_IN_SIGNED 4     /* last incoming frame was signed */
#define MAVLINK_STATUS_FLAG_IN_BADSIG 8     /* last incoming signature was bad (never set: not verified) */

struct __mavlink_signing;
struct __mavlink_signing_streams;

typedef struct __mavlink_status {
    uint8_t msg_received;                /* mavlink_framing_t of the last byte that ended a frame */
    uint8_t buffer_overrun;
    uint8_t parse_error;                 /* frames dropped (bad checksum, unknown id, bad flags); wraps */
    mavlink_parse_state_t parse_state;
    uint8_t packet_idx;                  /* payload bytes received of the current frame */
    uint8_t current_rx_seq;              /* sequence number of the last frame received */
    uint8_t current_tx_seq;              /* sequence number of the next frame sent */
    uint16_t packet_rx_success_count;    /* frames received */
    uint16_t packet_rx_drop_count;       /* frames dropped */
    uint8_t flags;                       /* MAVLINK_STATUS_FLAG_* */
    uint8_t signature_wait;              /* signature bytes still to come */
    struct __mavlink_signing *signing;   /* never installed: signatures are carried, not checked */
    struct __mavlink_signing_streams *signing_streams;
} mavlink_status_t;

typedef enum {
    MAVLINK_COMM_0, MAVLINK_COMM_1, MAVLINK_COMM_2, MAVLINK_COMM_3
} mavlink_channel_t;

#define _MAV_PAYLOAD(msg) ((const char *)(msg) + offsetof(mavlink_message_t, payload64))
#define _MAV_PAYLOAD_NON_CONST(msg) ((char *)(msg) + offsetof(mavlink_message_t, payload64))

#define mavlink_ck_a(msg) ((msg)->ck[0])
#define mavlink_ck_b(msg) ((msg)->ck[1])
