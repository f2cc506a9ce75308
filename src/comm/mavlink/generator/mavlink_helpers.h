/* MAVLink checksum, per-channel parser, finalize and serialise (copied by the generator).
 *
 * Channel state: MAVLINK_COMM_NUM_BUFFERS channels, each with a parse status and a
 * receive buffer. In C++ the state is one per program (inline functions share their
 * static locals); in C it is one per translation unit, as with any static inline
 * header library.
 *
 * Needs the dialect's tables (MAVLINK_MESSAGE_CRCS, mavlink_message_info_table) first.
 */
#pragma once

#ifndef MAVLINK_MESSAGE_CRCS
#error "include the dialect header (<mavlink.h>) instead"
#endif

/* ---- byte access (little-endian machine, unaligned-safe) ---- */

#define _MAV_PUT_IMPL(T) \
    static inline void _mav_put_##T(char *buf, unsigned ofs, T v) { memcpy(buf + ofs, &v, sizeof(T)); }
_MAV_PUT_IMPL(uint8_t)
_MAV_PUT_IMPL(int8_t)
_MAV_PUT_IMPL(uint16_t)
_MAV_PUT_IMPL(int16_t)
_MAV_PUT_IMPL(uint32_t)
_MAV_PUT_IMPL(int32_t)
_MAV_PUT_IMPL(uint64_t)
_MAV_PUT_IMPL(int64_t)
_MAV_PUT_IMPL(float)
_MAV_PUT_IMPL(double)
static inline void _mav_put_char(char *buf, unsigned ofs, char v) { buf[ofs] = v; }
#undef _MAV_PUT_IMPL

/* Copies an array field; a null source leaves the field zero. */
static inline void _mav_put_array(char *buf, unsigned ofs, const void *src, unsigned bytes)
{
    if (src) memcpy(buf + ofs, src, bytes);
}

/* Copies a text field: up to n characters, stopping at a terminating zero; the rest
 * stays zero. A text that fills the field has no terminating zero. */
static inline void _mav_put_char_array(char *buf, unsigned ofs, const char *src, unsigned n)
{
    unsigned i;
    if (!src) return;
    for (i = 0; i < n && src[i]; ++i) buf[ofs + i] = src[i];
}

#define _MAV_RET_IMPL(T) \
    static inline T _MAV_RETURN_##T(const mavlink_message_t *msg, unsigned ofs) \
    { T v; memcpy(&v, _MAV_PAYLOAD(msg) + ofs, sizeof(T)); return v; } \
    static inline uint16_t _MAV_RETURN_##T##_array(const mavlink_message_t *msg, T *dst, unsigned n, unsigned ofs) \
    { memcpy(dst, _MAV_PAYLOAD(msg) + ofs, n * sizeof(T)); return (uint16_t)n; }
_MAV_RET_IMPL(char)
_MAV_RET_IMPL(uint8_t)
_MAV_RET_IMPL(int8_t)
_MAV_RET_IMPL(uint16_t)
_MAV_RET_IMPL(int16_t)
_MAV_RET_IMPL(uint32_t)
_MAV_RET_IMPL(int32_t)
_MAV_RET_IMPL(uint64_t)
_MAV_RET_IMPL(int64_t)
_MAV_RET_IMPL(float)
_MAV_RET_IMPL(double)
#undef _MAV_RET_IMPL

/* ---- checksum: CRC-16/MCRF4XX ("X.25" in MAVLink's words) ---- */

#define X25_INIT_CRC 0xffff

static inline const uint16_t *mavlink_crc_table(void)
{
    static const uint16_t table[256] = MAVLINK_CRC_TABLE;
    return table;
}

static inline void crc_init(uint16_t *crc) { *crc = X25_INIT_CRC; }

static inline void crc_accumulate(uint8_t data, uint16_t *crc)
{
    *crc = (uint16_t)((*crc >> 8) ^ mavlink_crc_table()[(*crc ^ data) & 0xff]);
}

static inline const uint16_t (*mavlink_crc_tables8(void))[256]
{
    static const uint16_t tables[8][256] = MAVLINK_CRC_TABLES8;
    return tables;
}

/* Checksum of a run of bytes, eight at a time. */
static inline uint16_t _mav_crc_run(uint16_t c, const uint8_t *p, size_t len)
{
    const uint16_t (*t)[256] = mavlink_crc_tables8();
    while (len >= 8) {
        c = (uint16_t)(t[7][(p[0] ^ c) & 0xff] ^ t[6][(p[1] ^ (c >> 8)) & 0xff] ^ t[5][p[2]] ^ t[4][p[3]] ^
                       t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
        p += 8;
        len -= 8;
    }
    while (len--) c = (uint16_t)((c >> 8) ^ t[0][(c ^ *p++) & 0xff]);
    return c;
}

static inline void crc_accumulate_buffer(uint16_t *crc, const char *buf, uint16_t len)
{
    *crc = _mav_crc_run(*crc, (const uint8_t *)buf, len);
}

static inline uint16_t crc_calculate(const uint8_t *buf, uint16_t len)
{
    uint16_t crc = X25_INIT_CRC;
    crc_accumulate_buffer(&crc, (const char *)buf, len);
    return crc;
}

/* ---- tables ---- */

/* Entry of a message id (CRC_EXTRA, lengths, target offsets), or NULL when unknown. */
MAVLINK_HELPER const mavlink_msg_entry_t *mavlink_get_msg_entry(uint32_t msgid)
{
    static const mavlink_msg_entry_t entries[] = MAVLINK_MESSAGE_CRCS;
    static const uint16_t low_index[MAVLINK_MSG_ENTRY_INDEX_LIMIT] = MAVLINK_MSG_ENTRY_INDEX;
    uint32_t low = 0, high = sizeof(entries) / sizeof(entries[0]);
    if (msgid < MAVLINK_MSG_ENTRY_INDEX_LIMIT)
        return low_index[msgid] ? &entries[low_index[msgid] - 1] : NULL;
    while (low < high) {
        uint32_t mid = (low + high) / 2;
        if (entries[mid].msgid < msgid) low = mid + 1;
        else high = mid;
    }
    if (low < sizeof(entries) / sizeof(entries[0]) && entries[low].msgid == msgid) return &entries[low];
    return NULL;
}

MAVLINK_HELPER const mavlink_message_info_t *mavlink_get_message_info_by_id(uint32_t msgid)
{
    unsigned count = 0;
    const mavlink_message_info_t *table = mavlink_message_info_table(&count);
    unsigned low = 0, high = count;
    while (low < high) {
        unsigned mid = (low + high) / 2;
        if (table[mid].msgid < msgid) low = mid + 1;
        else high = mid;
    }
    if (low < count && table[low].msgid == msgid) return &table[low];
    return NULL;
}

MAVLINK_HELPER const mavlink_message_info_t *mavlink_get_message_info(const mavlink_message_t *msg)
{
    return mavlink_get_message_info_by_id(msg->msgid);
}

MAVLINK_HELPER const mavlink_message_info_t *mavlink_get_message_info_by_name(const char *name)
{
    unsigned count = 0, i;
    const mavlink_message_info_t *table = mavlink_message_info_table(&count);
    for (i = 0; i < count; ++i)
        if (strcmp(table[i].name, name) == 0) return &table[i];
    return NULL;
}

/* ---- channel state ---- */

typedef struct __mavlink_channel_state {
    mavlink_status_t status;
    mavlink_message_t rx;
    const mavlink_msg_entry_t *entry; /* entry of the frame being received */
    uint16_t dirty;                   /* payload bytes [0, dirty) of rx may be non-zero */
} mavlink_channel_state_t;

/* One more slot than channels: an out-of-range channel number lands in a scratch slot
 * that never yields a message. */
MAVLINK_HELPER mavlink_channel_state_t *mavlink_get_channel_state(uint8_t chan)
{
    static mavlink_channel_state_t channels[MAVLINK_COMM_NUM_BUFFERS + 1];
    return &channels[chan < MAVLINK_COMM_NUM_BUFFERS ? chan : MAVLINK_COMM_NUM_BUFFERS];
}

MAVLINK_HELPER mavlink_status_t *mavlink_get_channel_status(uint8_t chan)
{
    return &mavlink_get_channel_state(chan)->status;
}

MAVLINK_HELPER mavlink_message_t *mavlink_get_channel_buffer(uint8_t chan)
{
    return &mavlink_get_channel_state(chan)->rx;
}

MAVLINK_HELPER void mavlink_reset_channel_status(uint8_t chan)
{
    mavlink_get_channel_state(chan)->status.parse_state = MAVLINK_PARSE_STATE_IDLE;
}

/* ---- sending ---- */

/* Drops trailing zero bytes of a MAVLink 2 payload, keeping at least one byte. */
static inline uint8_t _mav_trim_payload(const char *payload, uint8_t length)
{
    while (length > 1 && payload[length - 1] == 0) length--;
    return length;
}

static inline uint16_t mavlink_frame_checksum(const mavlink_message_t *msg, uint8_t length, uint8_t crc_extra)
{
    uint8_t header[MAVLINK_CORE_HEADER_LEN];
    uint8_t header_len;
    uint16_t crc = X25_INIT_CRC;
    if (msg->magic == MAVLINK_STX_MAVLINK1) {
        header[0] = length;
        header[1] = msg->seq;
        header[2] = msg->sysid;
        header[3] = msg->compid;
        header[4] = (uint8_t)(msg->msgid & 0xFF);
        header_len = MAVLINK_CORE_HEADER_MAVLINK1_LEN;
    } else {
        header[0] = length;
        header[1] = msg->incompat_flags;
        header[2] = msg->compat_flags;
        header[3] = msg->seq;
        header[4] = msg->sysid;
        header[5] = msg->compid;
        header[6] = (uint8_t)(msg->msgid & 0xFF);
        header[7] = (uint8_t)((msg->msgid >> 8) & 0xFF);
        header[8] = (uint8_t)((msg->msgid >> 16) & 0xFF);
        header_len = MAVLINK_CORE_HEADER_LEN;
    }
    crc_accumulate_buffer(&crc, (const char *)header, header_len);
    crc_accumulate_buffer(&crc, _MAV_PAYLOAD(msg), length);
    crc_accumulate(crc_extra, &crc);
    return crc;
}

/* Completes a packed message for a channel: framing after the channel's MAVLink 1 flag
 * (MAVLink 1 carries only the base fields, MAVLink 2 drops trailing zero bytes), the
 * channel's next sequence number, sender ids and checksum. Returns the frame length. */
MAVLINK_HELPER uint16_t mavlink_finalize_message_chan(mavlink_message_t *msg, uint8_t system_id, uint8_t component_id,
                                                      uint8_t chan, uint8_t min_length, uint8_t length, uint8_t crc_extra)
{
    mavlink_status_t *status = mavlink_get_channel_status(chan);
    int mavlink1 = (status->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1) != 0;
    if (mavlink1) {
        msg->magic = MAVLINK_STX_MAVLINK1;
        msg->len = min_length;
    } else {
        msg->magic = MAVLINK_STX;
        msg->len = _mav_trim_payload(_MAV_PAYLOAD(msg), length);
    }
    msg->incompat_flags = 0;
    msg->compat_flags = 0;
    msg->sysid = system_id;
    msg->compid = component_id;
    msg->seq = status->current_tx_seq;
    status->current_tx_seq = (uint8_t)(status->current_tx_seq + 1);
    msg->checksum = mavlink_frame_checksum(msg, msg->len, crc_extra);
    msg->ck[0] = (uint8_t)(msg->checksum & 0xFF);
    msg->ck[1] = (uint8_t)(msg->checksum >> 8);
    memset(msg->signature, 0, sizeof(msg->signature));
    return (uint16_t)(msg->len + (mavlink1 ? MAVLINK_CORE_HEADER_MAVLINK1_LEN : MAVLINK_CORE_HEADER_LEN) + 1 +
                      MAVLINK_NUM_CHECKSUM_BYTES);
}

MAVLINK_HELPER uint16_t mavlink_finalize_message(mavlink_message_t *msg, uint8_t system_id, uint8_t component_id,
                                                 uint8_t min_length, uint8_t length, uint8_t crc_extra)
{
    return mavlink_finalize_message_chan(msg, system_id, component_id, MAVLINK_COMM_0, min_length, length, crc_extra);
}

MAVLINK_HELPER uint16_t mavlink_msg_get_send_buffer_length(const mavlink_message_t *msg)
{
    if (msg->magic == MAVLINK_STX_MAVLINK1)
        return (uint16_t)(msg->len + MAVLINK_CORE_HEADER_MAVLINK1_LEN + 1 + MAVLINK_NUM_CHECKSUM_BYTES);
    return (uint16_t)(msg->len + MAVLINK_NUM_NON_PAYLOAD_BYTES +
                      ((msg->incompat_flags & MAVLINK_IFLAG_SIGNED) ? MAVLINK_SIGNATURE_BLOCK_LEN : 0));
}

/* Serialises a finished message into buf (MAVLINK_MAX_PACKET_LEN bytes) and returns
 * the byte count. MAVLink 1: as it stands. MAVLink 2: trailing zero bytes of the
 * payload dropped (at least one byte stays) with the checksum recomputed to match, and
 * the signature appended when the frame is signed; a signed frame or one of an unknown
 * message is sent exactly as it came, since shortening it would break it. */
MAVLINK_HELPER uint16_t mavlink_msg_to_send_buffer(uint8_t *buf, const mavlink_message_t *msg)
{
    uint8_t length = msg->len;
    uint16_t checksum = msg->checksum;
    uint8_t header_len;
    uint8_t signature_len = 0;
    if (msg->magic == MAVLINK_STX_MAVLINK1) {
        header_len = MAVLINK_CORE_HEADER_MAVLINK1_LEN;
        buf[0] = msg->magic;
        buf[1] = length;
        buf[2] = msg->seq;
        buf[3] = msg->sysid;
        buf[4] = msg->compid;
        buf[5] = (uint8_t)(msg->msgid & 0xFF);
    } else {
        signature_len = (msg->incompat_flags & MAVLINK_IFLAG_SIGNED) ? MAVLINK_SIGNATURE_BLOCK_LEN : 0;
        if (!signature_len) {
            uint8_t trimmed = _mav_trim_payload(_MAV_PAYLOAD(msg), length);
            if (trimmed != length) {
                const mavlink_msg_entry_t *e = mavlink_get_msg_entry(msg->msgid);
                if (e) {
                    length = trimmed;
                    checksum = mavlink_frame_checksum(msg, length, e->crc_extra);
                }
            }
        }
        header_len = MAVLINK_CORE_HEADER_LEN;
        buf[0] = msg->magic;
        buf[1] = length;
        buf[2] = msg->incompat_flags;
        buf[3] = msg->compat_flags;
        buf[4] = msg->seq;
        buf[5] = msg->sysid;
        buf[6] = msg->compid;
        buf[7] = (uint8_t)(msg->msgid & 0xFF);
        buf[8] = (uint8_t)((msg->msgid >> 8) & 0xFF);
        buf[9] = (uint8_t)((msg->msgid >> 16) & 0xFF);
    }
    memcpy(&buf[1 + header_len], _MAV_PAYLOAD(msg), length);
    buf[1 + header_len + length] = (uint8_t)(checksum & 0xFF);
    buf[2 + header_len + length] = (uint8_t)(checksum >> 8);
    if (signature_len) memcpy(&buf[3 + header_len + length], msg->signature, signature_len);
    return (uint16_t)(header_len + 1 + length + MAVLINK_NUM_CHECKSUM_BYTES + signature_len);
}

/* ---- receiving ----
 * The header and payload bytes of a frame are only stored while they arrive; the
 * checksum is computed over the stored frame when its first checksum byte comes, eight
 * bytes at a time. */

static inline void _mav_parse_error(mavlink_status_t *status)
{
    status->parse_error++;
    status->packet_rx_drop_count++;
}

static inline void _mav_frame_start(mavlink_channel_state_t *ch, uint8_t c)
{
    ch->status.parse_state = MAVLINK_PARSE_STATE_GOT_STX;
    ch->status.packet_idx = 0;
    ch->rx.len = 0;
    ch->rx.magic = c;
    if (c == MAVLINK_STX_MAVLINK1) {
        ch->status.flags |= MAVLINK_STATUS_FLAG_IN_MAVLINK1;
        ch->rx.incompat_flags = 0;
        ch->rx.compat_flags = 0;
    } else {
        ch->status.flags &= (uint8_t)~MAVLINK_STATUS_FLAG_IN_MAVLINK1;
    }
}

/* Header done: look the message up and decide where the payload goes. */
static inline void _mav_header_done(mavlink_channel_state_t *ch)
{
    ch->entry = mavlink_get_msg_entry(ch->rx.msgid);
    if (ch->rx.len > ch->dirty) ch->dirty = ch->rx.len;
    ch->status.parse_state = ch->rx.len == 0 ? MAVLINK_PARSE_STATE_GOT_PAYLOAD : MAVLINK_PARSE_STATE_GOT_MSGID3;
}

/* A complete, good frame: clean the record beyond the payload (missing bytes of a
 * shortened payload read as zero, nothing of an earlier frame shows through), count it
 * and hand it out. */
static inline void _mav_frame_ok(mavlink_channel_state_t *ch, mavlink_message_t *r_message, mavlink_status_t *r_status)
{
    mavlink_message_t *rx = &ch->rx;
    if (ch->dirty > rx->len) {
        memset(_MAV_PAYLOAD_NON_CONST(rx) + rx->len, 0, (size_t)(ch->dirty - rx->len));
        ch->dirty = rx->len;
    }
    if (!(rx->incompat_flags & MAVLINK_IFLAG_SIGNED)) {
        memset(rx->signature, 0, sizeof(rx->signature));
        ch->status.flags &= (uint8_t)~MAVLINK_STATUS_FLAG_IN_SIGNED;
    } else {
        ch->status.flags |= MAVLINK_STATUS_FLAG_IN_SIGNED;
    }
    ch->status.msg_received = MAVLINK_FRAMING_OK;
    ch->status.current_rx_seq = rx->seq;
    ch->status.packet_rx_success_count++;
    ch->status.parse_state = MAVLINK_PARSE_STATE_IDLE;
    if (r_message) memcpy(r_message, rx, sizeof(*rx));
    if (r_status) *r_status = ch->status;
}

/* Feeds one byte to the channel's frame parser. Returns MAVLINK_FRAMING_OK when the byte
 * completed a good frame, MAVLINK_FRAMING_BAD_CRC when it completed a frame that fails
 * its checksum (or whose message id is unknown), else MAVLINK_FRAMING_INCOMPLETE.
 * Signatures are kept with the message and never verified. */
static inline uint8_t _mav_frame_step(mavlink_channel_state_t *ch, uint8_t c, mavlink_message_t *r_message,
                                      mavlink_status_t *r_status)
{
    mavlink_message_t *rx = &ch->rx;
    mavlink_status_t *st = &ch->status;
    if (st->parse_state == MAVLINK_PARSE_STATE_GOT_MSGID3) {
        /* payload byte: the common case */
        ((uint8_t *)_MAV_PAYLOAD_NON_CONST(rx))[st->packet_idx++] = c;
        if (st->packet_idx == rx->len) st->parse_state = MAVLINK_PARSE_STATE_GOT_PAYLOAD;
        return MAVLINK_FRAMING_INCOMPLETE;
    }
    switch (st->parse_state) {
    case MAVLINK_PARSE_STATE_UNINIT:
    case MAVLINK_PARSE_STATE_IDLE:
        if (c == MAVLINK_STX || c == MAVLINK_STX_MAVLINK1) _mav_frame_start(ch, c);
        return MAVLINK_FRAMING_INCOMPLETE;
    case MAVLINK_PARSE_STATE_GOT_STX:
        rx->len = c;
        st->parse_state = (rx->magic == MAVLINK_STX_MAVLINK1) ? MAVLINK_PARSE_STATE_GOT_COMPAT_FLAGS
                                                              : MAVLINK_PARSE_STATE_GOT_LENGTH;
        return MAVLINK_FRAMING_INCOMPLETE;
    case MAVLINK_PARSE_STATE_GOT_LENGTH:
        rx->incompat_flags = c;
        if ((c & ~MAVLINK_IFLAG_MASK) != 0) {
            _mav_parse_error(st);
            st->parse_state = MAVLINK_PARSE_STATE_IDLE;
            return MAVLINK_FRAMING_INCOMPLETE;
        }
        st->parse_state = MAVLINK_PARSE_STATE_GOT_INCOMPAT_FLAGS;
        return MAVLINK_FRAMING_INCOMPLETE;
    case MAVLINK_PARSE_STATE_GOT_INCOMPAT_FLAGS:
        rx->compat_flags = c;
        st->parse_state = MAVLINK_PARSE_STATE_GOT_COMPAT_FLAGS;
        return MAVLINK_FRAMING_INCOMPLETE;
    case MAVLINK_PARSE_STATE_GOT_COMPAT_FLAGS:
        rx->seq = c;
        st->parse_state = MAVLINK_PARSE_STATE_GOT_SEQ;
        return MAVLINK_FRAMING_INCOMPLETE;
    case MAVLINK_PARSE_STATE_GOT_SEQ:
        rx->sysid = c;
        st->parse_state = MAVLINK_PARSE_STATE_GOT_SYSID;
        return MAVLINK_FRAMING_INCOMPLETE;
    case MAVLINK_PARSE_STATE_GOT_SYSID:
        rx->compid = c;
        st->parse_state = MAVLINK_PARSE_STATE_GOT_COMPID;
        return MAVLINK_FRAMING_INCOMPLETE;
    case MAVLINK_PARSE_STATE_GOT_COMPID:
        rx->msgid = c;
        if (rx->magic == MAVLINK_STX_MAVLINK1) _mav_header_done(ch);
        else st->parse_state = MAVLINK_PARSE_STATE_GOT_MSGID1;
        return MAVLINK_FRAMING_INCOMPLETE;
    case MAVLINK_PARSE_STATE_GOT_MSGID1:
        rx->msgid = rx->msgid | ((uint32_t)c << 8);
        st->parse_state = MAVLINK_PARSE_STATE_GOT_MSGID2;
        return MAVLINK_FRAMING_INCOMPLETE;
    case MAVLINK_PARSE_STATE_GOT_MSGID2:
        rx->msgid = rx->msgid | ((uint32_t)c << 16);
        _mav_header_done(ch);
        return MAVLINK_FRAMING_INCOMPLETE;
    case MAVLINK_PARSE_STATE_GOT_MSGID3: /* handled above */
        return MAVLINK_FRAMING_INCOMPLETE;
    case MAVLINK_PARSE_STATE_GOT_PAYLOAD:
        rx->ck[0] = c;
        if (ch->entry) {
            rx->checksum = mavlink_frame_checksum(rx, rx->len, ch->entry->crc_extra);
            st->parse_state = (c == (rx->checksum & 0xFF)) ? MAVLINK_PARSE_STATE_GOT_CRC1
                                                           : MAVLINK_PARSE_STATE_GOT_BAD_CRC1;
        } else {
            st->parse_state = MAVLINK_PARSE_STATE_GOT_BAD_CRC1;
        }
        return MAVLINK_FRAMING_INCOMPLETE;
    case MAVLINK_PARSE_STATE_GOT_CRC1:
    case MAVLINK_PARSE_STATE_GOT_BAD_CRC1: {
        uint8_t good = st->parse_state == MAVLINK_PARSE_STATE_GOT_CRC1 && c == (rx->checksum >> 8);
        rx->ck[1] = c;
        if (!good) rx->checksum = (uint16_t)(rx->ck[0] | (rx->ck[1] << 8));
        st->msg_received = good ? MAVLINK_FRAMING_INCOMPLETE : MAVLINK_FRAMING_BAD_CRC;
        if (rx->incompat_flags & MAVLINK_IFLAG_SIGNED) {
            st->parse_state = MAVLINK_PARSE_STATE_SIGNATURE_WAIT;
            st->signature_wait = MAVLINK_SIGNATURE_BLOCK_LEN;
            return MAVLINK_FRAMING_INCOMPLETE;
        }
        if (!good) {
            st->parse_state = MAVLINK_PARSE_STATE_IDLE;
            return MAVLINK_FRAMING_BAD_CRC;
        }
        _mav_frame_ok(ch, r_message, r_status);
        return MAVLINK_FRAMING_OK;
    }
    case MAVLINK_PARSE_STATE_SIGNATURE_WAIT:
        rx->signature[MAVLINK_SIGNATURE_BLOCK_LEN - st->signature_wait] = c;
        if (--st->signature_wait) return MAVLINK_FRAMING_INCOMPLETE;
        if (st->msg_received == MAVLINK_FRAMING_BAD_CRC) {
            st->parse_state = MAVLINK_PARSE_STATE_IDLE;
            return MAVLINK_FRAMING_BAD_CRC;
        }
        _mav_frame_ok(ch, r_message, r_status);
        return MAVLINK_FRAMING_OK;
    }
    st->parse_state = MAVLINK_PARSE_STATE_IDLE;
    return MAVLINK_FRAMING_INCOMPLETE;
}

/* Frame-level parse of one byte: returns the mavlink_framing_t outcome; bad frames are
 * counted but the parser is not restarted on their last byte. */
MAVLINK_HELPER uint8_t mavlink_frame_char(uint8_t chan, uint8_t c, mavlink_message_t *r_message,
                                          mavlink_status_t *r_mavlink_status)
{
    mavlink_channel_state_t *ch;
    uint8_t r;
    if (chan >= MAVLINK_COMM_NUM_BUFFERS) return MAVLINK_FRAMING_INCOMPLETE;
    ch = mavlink_get_channel_state(chan);
    r = _mav_frame_step(ch, c, r_message, r_mavlink_status);
    if (r == MAVLINK_FRAMING_BAD_CRC) {
        _mav_parse_error(&ch->status);
        ch->status.msg_received = r;
        if (r_mavlink_status) *r_mavlink_status = ch->status;
    }
    return r;
}

static inline uint8_t _mav_parse_byte(mavlink_channel_state_t *ch, uint8_t c, mavlink_message_t *r_message,
                                      mavlink_status_t *r_mavlink_status)
{
    uint8_t r = _mav_frame_step(ch, c, r_message, r_mavlink_status);
    if (r == MAVLINK_FRAMING_OK) return 1;
    if (r == MAVLINK_FRAMING_BAD_CRC) {
        /* dropped; a MAVLink 2 start byte as the offending byte begins the next frame */
        _mav_parse_error(&ch->status);
        ch->status.msg_received = MAVLINK_FRAMING_INCOMPLETE;
        ch->status.parse_state = MAVLINK_PARSE_STATE_IDLE;
        if (c == MAVLINK_STX) _mav_frame_start(ch, c);
        if (r_mavlink_status) *r_mavlink_status = ch->status;
    }
    return 0;
}

/* Parses one byte of a channel. Returns 1 when it completed a good frame: the message is
 * copied to r_message and the channel status to r_mavlink_status (either may be NULL).
 * Frames with a bad checksum or an unknown message id are dropped and counted as parse
 * errors. */
MAVLINK_HELPER uint8_t mavlink_parse_char(uint8_t chan, uint8_t c, mavlink_message_t *r_message,
                                          mavlink_status_t *r_mavlink_status)
{
    if (chan >= MAVLINK_COMM_NUM_BUFFERS) return 0;
    return _mav_parse_byte(mavlink_get_channel_state(chan), c, r_message, r_mavlink_status);
}

/* Parses bytes of a channel until one completes a good frame; the same result as feeding
 * them one by one to mavlink_parse_char and stopping at the first 1, but noise and
 * payload runs are handled in one go. Returns the number of bytes consumed; *r_got is 1
 * when a message was completed (by the last consumed byte), else 0 (all bytes consumed). */
MAVLINK_HELPER size_t mavlink_parse_buffer(uint8_t chan, const uint8_t *buf, size_t len, mavlink_message_t *r_message,
                                           mavlink_status_t *r_mavlink_status, uint8_t *r_got)
{
    mavlink_channel_state_t *ch;
    size_t i = 0;
    *r_got = 0;
    if (chan >= MAVLINK_COMM_NUM_BUFFERS) return len;
    ch = mavlink_get_channel_state(chan);
    while (i < len) {
        mavlink_status_t *st = &ch->status;
        if (st->parse_state == MAVLINK_PARSE_STATE_GOT_MSGID3) {
            mavlink_message_t *rx = &ch->rx;
            size_t want = (size_t)(rx->len - st->packet_idx);
            size_t n = len - i < want ? len - i : want;
            memcpy((uint8_t *)_MAV_PAYLOAD_NON_CONST(rx) + st->packet_idx, buf + i, n);
            st->packet_idx = (uint8_t)(st->packet_idx + n);
            if (st->packet_idx == rx->len) st->parse_state = MAVLINK_PARSE_STATE_GOT_PAYLOAD;
            i += n;
            continue;
        }
        if (st->parse_state <= MAVLINK_PARSE_STATE_IDLE) {
            /* skip noise between frames */
            const uint8_t *p = buf + i;
            size_t rest = len - i, k = 0;
            while (k < rest && p[k] != MAVLINK_STX && p[k] != MAVLINK_STX_MAVLINK1) ++k;
            i += k;
            if (i == len) break;
        }
        if (_mav_parse_byte(ch, buf[i++], r_message, r_mavlink_status)) {
            *r_got = 1;
            return i;
        }
    }
    return len;
}
