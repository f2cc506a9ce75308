#pragma once

#include <cstdint>

// Clock, angle and checksum helpers shared across the program.
namespace Orv {

// Wall-clock time since the Unix epoch (UTC).
uint64_t groundTimeMilliseconds();
uint64_t groundTimeUsecs();    // milliseconds * 1000 (millisecond resolution)
double groundTimeSeconds();

// Records the program's start; call once before anything reads the boot time.
void initTimer();
// Milliseconds since initTimer().
uint64_t bootTimeMilliseconds();

// Wrap an angle in radians into about [-pi, pi] (float) or [-pi, pi] (double).
float limitAngleToPMPIf(double angle);
double limitAngleToPMPId(double angle);

// Reflected CRC-32 (polynomial 0xEDB88320) continuing from `crc`; no initial or
// final inversion, so feeding a buffer in pieces equals one call over the whole.
uint32_t crc32(const unsigned char* buffer, unsigned length, unsigned crc);

// True when both are NaN, or they differ by at most 1e-12 of the smaller magnitude.
bool fuzzyCompare(double value1, double value2);

} // namespace Orv
