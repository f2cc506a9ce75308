// Frame building for the MAVLink tests, written from the wire format independently of
// the generated headers: CRC-16/MCRF4XX computed bit by bit, headers laid out by hand.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace mavtest {

using Bytes = std::vector<uint8_t>;

inline uint16_t crc16(const Bytes& data, uint16_t crc = 0xFFFF)
{
    for (uint8_t b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0x8408) : uint16_t(crc >> 1);
    }
    return crc;
}

struct Header {
    uint8_t seq = 0;
    uint8_t sysid = 1;
    uint8_t compid = 1;
    uint8_t incompat = 0;
    uint8_t compat = 0;
};

// MAVLink 2 frame: FD len incompat compat seq sys comp id0 id1 id2 payload ck_a ck_b [signature]
inline Bytes frame2(uint32_t msgid, const Bytes& payload, uint8_t crcExtra, Header h = {},
                    const Bytes& signature = {})
{
    Bytes covered = {uint8_t(payload.size()), h.incompat, h.compat, h.seq, h.sysid, h.compid,
                     uint8_t(msgid), uint8_t(msgid >> 8), uint8_t(msgid >> 16)};
    covered.insert(covered.end(), payload.begin(), payload.end());
    Bytes withExtra = covered;
    withExtra.push_back(crcExtra);
    const uint16_t crc = crc16(withExtra);
    Bytes out = {0xFD};
    out.insert(out.end(), covered.begin(), covered.end());
    out.push_back(uint8_t(crc & 0xFF));
    out.push_back(uint8_t(crc >> 8));
    out.insert(out.end(), signature.begin(), signature.end());
    return out;
}

// MAVLink 1 frame: FE len seq sys comp id payload ck_a ck_b
inline Bytes frame1(uint8_t msgid, const Bytes& payload, uint8_t crcExtra, Header h = {})
{
    Bytes covered = {uint8_t(payload.size()), h.seq, h.sysid, h.compid, msgid};
    covered.insert(covered.end(), payload.begin(), payload.end());
    Bytes withExtra = covered;
    withExtra.push_back(crcExtra);
    const uint16_t crc = crc16(withExtra);
    Bytes out = {0xFE};
    out.insert(out.end(), covered.begin(), covered.end());
    out.push_back(uint8_t(crc & 0xFF));
    out.push_back(uint8_t(crc >> 8));
    return out;
}

inline Bytes le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
inline Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace mavtest
