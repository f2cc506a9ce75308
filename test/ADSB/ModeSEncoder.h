#pragma once

// Mode S extended squitter (DF17) frames for a test's aircraft: identification,
// airborne position in the even and odd CPR formats, and airborne velocity, each
// with its CRC-24 parity, as the hex text a Mode S decoder's raw input takes.

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdint>

namespace ModeS {

// The Mode S parity: CRC-24 with the generator 0x1FFF409 over the frame's first 88 bits.
inline uint32_t crc24(const QByteArray& bytes)
{
    uint32_t crc = 0;
    for (char c : bytes) {
        crc ^= uint32_t(uint8_t(c)) << 16;
        for (int bit = 0; bit < 8; bit++) {
            crc <<= 1;
            if (crc & 0x1000000u) {
                crc ^= 0x1FFF409u;
            }
        }
    }
    return crc & 0xFFFFFFu;
}

// A DF17 frame of an ICAO address and a 56-bit message, as "*HEX;".
inline QByteArray frame(uint32_t icao, uint64_t me)
{
    QByteArray bytes;
    bytes.append(char(0x8D));   // DF 17, capability 5
    bytes.append(char((icao >> 16) & 0xFF)).append(char((icao >> 8) & 0xFF)).append(char(icao & 0xFF));
    for (int shift = 48; shift >= 0; shift -= 8) {
        bytes.append(char((me >> shift) & 0xFF));
    }
    const uint32_t parity = crc24(bytes);
    bytes.append(char((parity >> 16) & 0xFF)).append(char((parity >> 8) & 0xFF)).append(char(parity & 0xFF));
    return "*" + bytes.toHex().toUpper() + ";";
}

// Number of longitude zones at a latitude (the CPR NL function).
inline int nl(double lat)
{
    lat = std::fabs(lat);
    if (lat == 0) {
        return 59;
    }
    if (lat == 87) {
        return 2;
    }
    if (lat > 87) {
        return 1;
    }
    const double pi = 3.14159265358979323846;
    const double a = 1 - std::cos(pi / (2 * 15));
    const double b = std::cos(pi / 180.0 * lat);
    return int(std::floor(2 * pi / std::acos(1 - a / (b * b))));
}

inline double cprMod(double x, double y) { return x - y * std::floor(x / y); }

// Airborne position (type code 11) in the even (odd false) or odd CPR format.
inline QByteArray position(uint32_t icao, double lat, double lon, int altitudeFeet, bool odd)
{
    const int i = odd ? 1 : 0;
    const double dlat = 360.0 / (60 - i);
    const double scale = 131072.0;      // 2^17
    const double yz = std::floor(scale * cprMod(lat, dlat) / dlat + 0.5);
    const double rlat = dlat * (yz / scale + std::floor(lat / dlat));
    const int zones = nl(rlat) - i;
    const double dlon = 360.0 / (zones > 0 ? zones : 1);
    const double xz = std::floor(scale * cprMod(lon, dlon) / dlon + 0.5);
    const uint64_t latCpr = uint64_t(yz) & 0x1FFFF;
    const uint64_t lonCpr = uint64_t(xz) & 0x1FFFF;

    // 25-foot steps with the Q bit set.
    const uint32_t n = uint32_t((altitudeFeet + 1000) / 25);
    const uint64_t alt = ((n & 0x7F0u) << 1) | 0x10u | (n & 0x0Fu);

    uint64_t me = 0;
    me |= uint64_t(11) << 51;
    me |= alt << 36;
    me |= uint64_t(i) << 34;
    me |= latCpr << 17;
    me |= lonCpr;
    return frame(icao, me);
}

// Identification (type code 4) with up to eight characters.
inline QByteArray identification(uint32_t icao, const QString& callsign)
{
    static const char charset[] = "#ABCDEFGHIJKLMNOPQRSTUVWXYZ##### ###############0123456789######";
    uint64_t me = uint64_t(4) << 51;
    const QString padded = callsign.leftJustified(8, QLatin1Char(' '), true);
    for (int c = 0; c < 8; c++) {
        const char ch = padded.at(c).toLatin1();
        int code = 32;
        for (int k = 0; k < 64; k++) {
            if (charset[k] == ch && ch != '#') {
                code = k;
                break;
            }
        }
        me |= uint64_t(code) << (42 - 6 * c);
    }
    return frame(icao, me);
}

// Airborne velocity over ground (type code 19, subtype 1): east and north speeds in knots.
inline QByteArray velocity(uint32_t icao, int eastKnots, int northKnots, int verticalFeetPerMinute)
{
    uint64_t me = uint64_t(19) << 51;
    me |= uint64_t(1) << 48;                                    // subtype 1
    me |= uint64_t(eastKnots < 0 ? 1 : 0) << 42;                // 1 for west
    me |= uint64_t(std::abs(eastKnots) + 1) << 32;
    me |= uint64_t(northKnots < 0 ? 1 : 0) << 31;               // 1 for south
    me |= uint64_t(std::abs(northKnots) + 1) << 21;
    me |= uint64_t(verticalFeetPerMinute < 0 ? 1 : 0) << 19;
    me |= uint64_t(std::abs(verticalFeetPerMinute) / 64 + 1) << 10;
    return frame(icao, me);
}

} // namespace ModeS
