#include "Orv.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>

namespace Orv {

namespace {

uint64_t gBootTime = 0;

// 20 pi: beyond this the angle is first reduced by a remainder of 2 pi.
constexpr double kLargeAngle = 62.83185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// crctab[k][i]: CRC of byte i followed by k zero bytes. crctab[0] is the classic
// byte table; the others let the loop fold eight bytes per step.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables makeCrcTables()
{
    CrcTables tables{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t crc = i;
        for (int bit = 0; bit < 8; bit++) {
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : (crc >> 1);
        }
        tables[0][i] = crc;
    }
    for (uint32_t i = 0; i < 256; i++) {
        for (std::size_t k = 1; k < tables.size(); k++) {
            const uint32_t previous = tables[k - 1][i];
            tables[k][i] = (previous >> 8) ^ tables[0][previous & 0xFFu];
        }
    }
    return tables;
}

constexpr CrcTables crctab = makeCrcTables();

} // namespace

uint64_t groundTimeMilliseconds()
{
    return static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch());
}

uint64_t groundTimeUsecs()
{
    return groundTimeMilliseconds() * 1000u;
}

double groundTimeSeconds()
{
    return static_cast<double>(groundTimeMilliseconds()) / 1000.0;
}

void initTimer()
{
    gBootTime = groundTimeMilliseconds();
}

uint64_t bootTimeMilliseconds()
{
    return groundTimeMilliseconds() - gBootTime;
}

float limitAngleToPMPIf(double angle)
{
    if (!(angle > -kLargeAngle && angle < kLargeAngle)) {
        // Reduce by whole turns first so the loops below stay short; NaN stays NaN.
        angle = std::fmod(angle, kTwoPi);
    }
    // Bounds and step are float pi and float 2 pi, taken in double precision.
    while (angle > 3.1415929794311523) {
        angle -= 6.2831854820251465;
    }
    while (angle <= -3.1415929794311523) {
        angle += 6.2831854820251465;
    }
    return static_cast<float>(angle);
}

double limitAngleToPMPId(double angle)
{
    if (!(angle > -kLargeAngle && angle < kLargeAngle)) {
        angle = std::fmod(angle, kTwoPi);
    }
    if (angle < -kPi) {
        while (angle < -kPi) {
            angle += kTwoPi;
        }
    } else {
        while (angle > kPi) {
            angle -= kTwoPi;
        }
    }
    return angle;
}

uint32_t crc32(const unsigned char* buffer, unsigned length, unsigned crc)
{
    uint32_t value = crc;
    const unsigned char* p = buffer;
    while (length >= 8) {
        const uint32_t low = value ^ (uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16)
                                      | (uint32_t(p[3]) << 24));
        value = crctab[7][low & 0xFFu] ^ crctab[6][(low >> 8) & 0xFFu] ^ crctab[5][(low >> 16) & 0xFFu]
                ^ crctab[4][low >> 24] ^ crctab[3][p[4]] ^ crctab[2][p[5]] ^ crctab[1][p[6]]
                ^ crctab[0][p[7]];
        p += 8;
        length -= 8;
    }
    while (length-- > 0) {
        value = (value >> 8) ^ crctab[0][(value ^ *p++) & 0xFFu];
    }
    return value;
}

bool fuzzyCompare(double value1, double value2)
{
    if (std::isnan(value1)) {
        return std::isnan(value2);
    }
    if (std::isnan(value2)) {
        return false;
    }
    if (value1 == value2) {
        return true;
    }
    return std::abs(value1 - value2) * 1000000000000. <= std::min(std::abs(value1), std::abs(value2));
}

} // namespace Orv
