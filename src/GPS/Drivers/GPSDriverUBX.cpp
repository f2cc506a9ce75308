/*
 * Drives a u-blox receiver over the owner's callback: configure sends commands one by one and
 * waits for each acknowledgement, then receive is called repeatedly to collect data. Both feed the
 * bytes they read to _parse, which cuts UBX and RTCM frames out of one mixed stream and keeps an
 * incomplete tail in _buffer for the next read. Position data goes into the caller's records,
 * while RTCM frames and survey-in progress leave through callbacks. Since both paths share the
 * parser, such data is also delivered while a command waits for its answer. The survey-in or
 * fixed-position settings must be made before configure.
 */
#include "GPSDriverUBX.h"

#include <chrono>
#include <cmath>
#include <cstring>

namespace {

constexpr uint8_t kSync1 = 0xB5;
constexpr uint8_t kSync2 = 0x62;
constexpr uint8_t kRtcmPreamble = 0xD3;

constexpr uint8_t kClassNav = 0x01;
constexpr uint8_t kClassAck = 0x05;
constexpr uint8_t kClassCfg = 0x06;
constexpr uint8_t kClassRtcm = 0xF5;

constexpr uint8_t kNavPvt = 0x07;
constexpr uint8_t kNavSvin = 0x3B;
constexpr uint8_t kAckNak = 0x00;
constexpr uint8_t kAckAck = 0x01;
constexpr uint8_t kCfgMsg = 0x01;
constexpr uint8_t kCfgTmode3 = 0x71;

// Bytes of one read: the read buffer's first four bytes carry the timeout.
constexpr int kReadChunk = 256;
// A UBX payload longer than this is not one the driver knows: resynchronise.
constexpr int kMaxPayload = 1024;

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Copies bytes instead of casting the pointer, because payload fields need not be aligned. UBX
// fields are little-endian and are taken in host order. There is no bounds check: callers check
// the payload size first.
template <typename T>
T get(const std::vector<uint8_t>& p, size_t offset)
{
    T value;
    std::memcpy(&value, p.data() + offset, sizeof(T));
    return value;
}

template <typename T>
void put(std::vector<uint8_t>& p, size_t offset, T value)
{
    std::memcpy(p.data() + offset, &value, sizeof(T));
}

// The CRC-24Q that ends an RTCM 3 frame, computed bit by bit from the top of a 24-bit register.
// Run over everything before the three CRC bytes, it must equal them.
uint32_t crc24q(const uint8_t* data, size_t length)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < length; i++) {
        crc ^= static_cast<uint32_t>(data[i]) << 16;
        for (int bit = 0; bit < 8; bit++) {
            crc <<= 1;
            if (crc & 0x1000000) {
                crc ^= 0x1864CFB;
            }
        }
    }
    return crc & 0xFFFFFF;
}

} // namespace

// The two records remain the caller's. Their pointers are kept and written through without a null
// check, so both must be valid for as long as the driver is used.
GPSDriverUBX::GPSDriverUBX(Interface, GPSCallbackPtr callback, void* callbackUser, sensor_gps_s* gpsPosition,
                           satellite_info_s* satelliteInfo, uint8_t, float, int, UBXMode)
    : GPSBaseStationSupport(callback, callbackUser)
    , _gpsPosition(gpsPosition)
    , _satelliteInfo(satelliteInfo)
{
}

std::vector<uint8_t> GPSDriverUBX::frame(uint8_t msgClass, uint8_t msgId, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> out;
    out.reserve(payload.size() + 8);
    out.push_back(kSync1);
    out.push_back(kSync2);
    out.push_back(msgClass);
    out.push_back(msgId);
    // Length goes low byte first: a payload of 40 bytes gives 0x28 0x00.
    out.push_back(static_cast<uint8_t>(payload.size() & 0xFF));
    out.push_back(static_cast<uint8_t>(payload.size() >> 8));
    for (uint8_t byte : payload) {
        out.push_back(byte);
    }
    uint8_t a = 0;
    uint8_t b = 0;
    // The checksum starts at the class byte and leaves out the two sync bytes. For class 0x06, id
    // 0x01 and payload 01 07 01 it comes to 0x13 0x51, and the frame is 11 bytes long.
    for (size_t i = 2; i < out.size(); i++) {
        a = static_cast<uint8_t>(a + out[i]);
        b = static_cast<uint8_t>(b + a);
    }
    out.push_back(a);
    out.push_back(b);
    return out;
}

std::vector<uint8_t> GPSDriverUBX::tmode3Payload() const
{
    std::vector<uint8_t> p(40, 0);
    if (_useFixedPosition) {
        // Fixed mode, position as latitude, longitude and height.
        put<uint16_t>(p, 2, 2 | (1 << 8));
        // Each coordinate is split into a whole part and hundredths of it, because 1e-7 degree
        // alone is coarser than a base position needs. A latitude of 47.39774185° becomes
        // 473977418 and 50. The cast truncates towards zero, so both parts carry the same sign for
        // negative values.
        const double lat = _fixedLatitude * 1e7;
        const double lon = _fixedLongitude * 1e7;
        const double altCm = static_cast<double>(_fixedAltitude) * 100.0;
        const int32_t latInt = static_cast<int32_t>(lat);
        const int32_t lonInt = static_cast<int32_t>(lon);
        const int32_t altInt = static_cast<int32_t>(altCm);
        put<int32_t>(p, 4, latInt);
        put<int32_t>(p, 8, lonInt);
        put<int32_t>(p, 12, altInt);
        put<int8_t>(p, 16, static_cast<int8_t>(std::lround((lat - latInt) * 100.0)));
        put<int8_t>(p, 17, static_cast<int8_t>(std::lround((lon - lonInt) * 100.0)));
        put<int8_t>(p, 18, static_cast<int8_t>(std::lround((altCm - altInt) * 100.0)));
        // Millimetres to units of 0.1 mm. The survey-in limit below is already held in that unit
        // and goes out unchanged.
        put<uint32_t>(p, 20, static_cast<uint32_t>(_fixedAccuracyMM * 10.0f));
    } else {
        put<uint16_t>(p, 2, 1);
        put<uint32_t>(p, 24, _surveyInMinimumDuration);
        put<uint32_t>(p, 28, _surveyInAccuracyLimit);
    }
    return p;
}

// Returns true only if the receiver acknowledged this very command. A refusal, a timeout, a short
// write and a read error all give false.
bool GPSDriverUBX::_sendAndWait(uint8_t msgClass, uint8_t msgId, const std::vector<uint8_t>& payload)
{
    const std::vector<uint8_t> bytes = frame(msgClass, msgId, payload);
    if (write(bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size())) {
        return false;
    }
    // Set before the first read, since _handleUbx compares each acknowledgement with these fields.
    _ackClass = msgClass;
    _ackId = msgId;
    _ack = Ack::Waiting;
    const int64_t deadline = nowMs() + kAckTimeoutMs;
    uint8_t buffer[kReadChunk];
    while (_ack == Ack::Waiting) {
        const int64_t left = deadline - nowMs();
        if (left <= 0) {
            break;
        }
        // Each read gets only the time left, so a receiver that streams other messages cannot
        // stretch the wait past kAckTimeoutMs by much.
        const int n = read(buffer, sizeof(buffer), static_cast<int>(left));
        if (n < 0) {
            return false;
        }
        _parse(buffer, n);
    }
    return _ack == Ack::Acked;
}

int GPSDriverUBX::configure(unsigned& baud, const GPSConfig& config)
{
    // Without a known rate, the first rate at which the receiver answers.
    static const unsigned kRates[] = { 38400, 9600, 115200, 57600, 230400 };
    const std::vector<uint8_t> pvtOn{ kClassNav, kNavPvt, 1 };
    bool answered = false;
    if (baud != 0) {
        // A given rate is tried alone, with no fallback to the list.
        answered = setBaudrate(baud) && _sendAndWait(kClassCfg, kCfgMsg, pvtOn);
    } else {
        for (unsigned rate : kRates) {
            // Bytes read at the wrong rate are noise, and a false frame start among them could
            // hold back the answer at the next rate.
            _buffer.clear();
            if (setBaudrate(rate) && _sendAndWait(kClassCfg, kCfgMsg, pvtOn)) {
                // Tells the caller which rate worked; baud stays 0 if none did.
                baud = rate;
                answered = true;
                break;
            }
        }
    }
    if (!answered) {
        return -1;
    }

    std::vector<std::vector<uint8_t>> messages{ { kClassNav, kNavSvin, 1 } };
    if (config.output_mode != OutputMode::GPS) {
        // Station position every 5 s, observations of each constellation every
        // second, GLONASS biases every 5 s.
        for (const auto& rtcm : std::vector<std::pair<uint8_t, uint8_t>>{ { 0x05, 5 }, { 0x4D, 1 }, { 0x57, 1 }, { 0x61, 1 },
                                                                            { 0x7F, 1 }, { 0xE6, 5 } }) {
            messages.push_back({ kClassRtcm, rtcm.first, rtcm.second });
        }
    }
    for (const auto& message : messages) {
        // The first command not acknowledged ends the configuration, leaving those already
        // accepted in force.
        if (!_sendAndWait(kClassCfg, kCfgMsg, message)) {
            return -1;
        }
    }
    // Sent last, when the survey-in reports are already enabled. The payload is built from the
    // settings as they stand at this moment.
    if (config.output_mode == OutputMode::RTCM && !_sendAndWait(kClassCfg, kCfgTmode3, tmode3Payload())) {
        return -1;
    }
    return 0;
}

// Returns as soon as a position has been decoded. Otherwise it reads until the deadline and
// returns the bits gathered so far, so a call that saw only RTCM frames lasts the full timeout and
// returns 4. A timeout of 0 returns 0 without reading.
int GPSDriverUBX::receive(unsigned timeoutMs)
{
    uint8_t buffer[kReadChunk];
    const int64_t deadline = nowMs() + timeoutMs;
    int result = 0;
    bool anyData = false;
    while (true) {
        const int64_t left = deadline - nowMs();
        if (left <= 0) {
            break;
        }
        const int n = read(buffer, sizeof(buffer), static_cast<int>(left));
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            continue;
        }
        result |= _parse(buffer, n);
        anyData = anyData || result != 0;
        if (result & 1) {
            break;
        }
    }
    return anyData ? result : 0;
}

// Consumes complete frames and skips bytes that cannot start one. A failed check gives up a single
// byte rather than the supposed frame, so a real frame beginning inside it is still found. Each
// break means that more bytes are needed, and start then stays on the partial frame.
int GPSDriverUBX::_parse(const uint8_t* data, int length)
{
    _buffer.insert(_buffer.end(), data, data + length);
    int result = 0;
    size_t start = 0;
    while (start < _buffer.size()) {
        const uint8_t first = _buffer[start];
        const size_t available = _buffer.size() - start;
        if (first == kSync1) {
            if (available < 2) {
                break;
            }
            if (_buffer[start + 1] != kSync2) {
                start++;
                continue;
            }
            if (available < 6) {
                break;
            }
            const size_t payloadLength = _buffer[start + 4] | (_buffer[start + 5] << 8);
            // Without this limit a corrupted length, up to 65535, would hold the parser waiting
            // for bytes while good frames pile up behind it.
            if (payloadLength > kMaxPayload) {
                start++;
                continue;
            }
            // Six header bytes and two checksum bytes surround the payload.
            if (available < payloadLength + 8) {
                break;
            }
            uint8_t a = 0;
            uint8_t b = 0;
            for (size_t i = start + 2; i < start + 6 + payloadLength; i++) {
                a = static_cast<uint8_t>(a + _buffer[i]);
                b = static_cast<uint8_t>(b + a);
            }
            if (a != _buffer[start + 6 + payloadLength] || b != _buffer[start + 7 + payloadLength]) {
                start++;
                continue;
            }
            const std::vector<uint8_t> payload(_buffer.begin() + static_cast<long>(start + 6),
                                               _buffer.begin() + static_cast<long>(start + 6 + payloadLength));
            // A position message yields 4 | 3 = 7; other valid UBX frames, acknowledgements
            // included, yield 4.
            result |= 4 | _handleUbx(_buffer[start + 2], _buffer[start + 3], payload);
            start += payloadLength + 8;
        } else if (first == kRtcmPreamble) {
            if (available < 3) {
                break;
            }
            // The length has 10 bits: 0x01 0x2C gives 300, so the whole frame is 306 bytes with
            // its 3-byte header and 3-byte CRC.
            const size_t payloadLength = ((_buffer[start + 1] & 0x03) << 8) | _buffer[start + 2];
            // These six bits are zero in a real header, which weeds out many chance 0xD3 bytes
            // before waiting for a full frame.
            if ((_buffer[start + 1] & 0xFC) != 0) {
                start++;
                continue;
            }
            const size_t total = payloadLength + 6;
            if (available < total) {
                break;
            }
            const uint32_t crc = (uint32_t(_buffer[start + total - 3]) << 16) | (uint32_t(_buffer[start + total - 2]) << 8)
                               | _buffer[start + total - 1];
            if (crc24q(_buffer.data() + start, total - 3) != crc) {
                start++;
                continue;
            }
            // Passes the whole frame, header and CRC included. The pointer leads into _buffer and
            // is good only during the call, as the erase below moves the bytes.
            gotRTCMMessage(_buffer.data() + start, static_cast<int>(total));
            result |= 4;
            start += total;
        } else {
            start++;
        }
    }
    _buffer.erase(_buffer.begin(), _buffer.begin() + static_cast<long>(start));
    return result;
}

int GPSDriverUBX::_handleUbx(uint8_t msgClass, uint8_t msgId, const std::vector<uint8_t>& payload)
{
    if (msgClass == kClassAck && payload.size() >= 2) {
        // The payload names the command being answered, so an answer to another command or one
        // arriving when none is awaited changes nothing.
        if (payload[0] == _ackClass && payload[1] == _ackId && _ack == Ack::Waiting) {
            _ack = msgId == kAckAck ? Ack::Acked : Ack::Refused;
        }
        return 0;
    }
    // The size check covers the fixed offsets read below; a shorter message is ignored.
    if (msgClass == kClassNav && msgId == kNavPvt && payload.size() >= 92) {
        _gpsPosition->fix_type = payload[20];
        _gpsPosition->satellites_used = payload[23];
        _gpsPosition->longitude_deg = get<int32_t>(payload, 24) * 1e-7;
        _gpsPosition->latitude_deg = get<int32_t>(payload, 28) * 1e-7;
        _gpsPosition->altitude_msl_m = get<int32_t>(payload, 36) * 1e-3;
        _satelliteInfo->count = payload[23];
        return 1 | 2;
    }
    if (msgClass == kClassNav && msgId == kNavSvin && payload.size() >= 40) {
        // Centimetres plus a fine part in units of 0.1 mm: 412345678 and 25 give 4123456.7825 m.
        const double x = get<int32_t>(payload, 12) * 0.01 + get<int8_t>(payload, 24) * 0.0001;
        const double y = get<int32_t>(payload, 16) * 0.01 + get<int8_t>(payload, 25) * 0.0001;
        const double z = get<int32_t>(payload, 20) * 0.01 + get<int8_t>(payload, 26) * 0.0001;
        SurveyInStatus status;
        double alt = 0;
        ecefToGeodetic(x, y, z, &status.latitude, &status.longitude, &alt);
        status.altitude = static_cast<float>(alt);
        status.duration = get<uint32_t>(payload, 8);
        // From 0.1 mm to whole millimetres, dropping the remainder: 12345 becomes 1234.
        status.mean_accuracy = get<uint32_t>(payload, 28) / 10;
        // A survey still running and not yet valid gives 2; a finished valid one gives 1.
        status.flags = static_cast<uint8_t>((payload[36] ? 1 : 0) | (payload[37] ? 2 : 0));
        surveyInStatus(status);
        return 0;
    }
    return 0;
}

void GPSDriverUBX::ecefToGeodetic(double x, double y, double z, double* lat, double* lon, double* alt)
{
    constexpr double a = 6378137.0;
    constexpr double f = 1.0 / 298.257223563;
    constexpr double e2 = f * (2 - f);
    const double p = std::sqrt(x * x + y * y);
    // The Earth's centre has no latitude or longitude, so an all-zero position is reported as
    // zeros.
    if (p < 1e-9 && std::fabs(z) < 1e-9) {
        *lat = *lon = *alt = 0;
        return;
    }
    double phi = std::atan2(z, p * (1 - e2));
    double h = 0;
    // Height and latitude depend on each other through the curvature radius n, so both are refined
    // in turn for a fixed ten rounds, with no convergence test.
    for (int i = 0; i < 10; i++) {
        const double n = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
        h = p / std::cos(phi) - n;
        phi = std::atan2(z, p * (1 - e2 * n / (n + h)));
    }
    *lat = phi * 180.0 / M_PI;
    *lon = std::atan2(y, x) * 180.0 / M_PI;
    *alt = h;
}
