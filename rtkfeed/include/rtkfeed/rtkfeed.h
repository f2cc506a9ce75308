#pragma once

// Rtkfeed: an NTRIP client that streams RTCM 3 corrections from a caster.
//
// The class below is defined whole here: its members, their order and their
// initial values are shared by the library and every program built against it.
// One call (listing or stream) runs at a time on the caller's thread and
// delivers everything through the registered callbacks on that thread; `stop`
// may be called from any thread to end a running call.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#define RTKFEED_EXPORT __attribute__((visibility("default")))

namespace ntrip {

enum class rtkfeed_state_t : int {
    SHUTDOWN = -3,
    NTRIP_ERROR = -2,
    RECEIVE_MOUNTPOINTS = -1,
    IDLE = 0,
    RESOLVE = 1,
    CONNECT = 2,
    REQUEST_DATA = 3,
    RECEIVE_RTCM_STREAM = 4,
};

// One complete RTCM 3 frame (preamble, length, payload and CRC).
using RTCMMessagePtr = std::shared_ptr<std::vector<uint8_t>>;
using RTCMMessageFunction = std::function<void(RTCMMessagePtr)>;
// The text is valid only during the call.
using StateChangeFunction = std::function<void(rtkfeed_state_t, std::string_view)>;
using AvailableMountpointsFunction = std::function<void(const std::string&)>;

class RTKFEED_EXPORT Rtkfeed {
public:
    // Blocking request for the caster's source table (certificate always verified).
    void listAvailableMountpoints(const std::string& host, uint32_t port, bool tls);
    void startRTCMDataStream(const std::string& host, uint32_t port, bool tls, const std::string& mountpoint);
    // Blocking RTCM stream request; returns when the request has a result or on `stop`.
    // A caster whose answer is not complete within 20 s, or whose accepted stream
    // brings no valid RTCM frame (30 s, or 16 KiB in a row), ends it with NTRIP_ERROR.
    void startRTCMDataStream(const std::string& host, uint32_t port, bool tls, bool insecure,
                             const std::string& mountpoint);
    // Stores user, password and GGA text (all become present), then streams.
    void startRTCMDataStream(const std::string& host, uint32_t port, bool tls, bool insecure,
                             const std::string& mountpoint, const std::string& user, const std::string& password,
                             const std::string& nmea_string);
    void stop();

    void registerRTCMMessageCallback(RTCMMessageFunction callback) { _rtcm_message_callback = std::move(callback); }
    void registerStatusChangeCallback(StateChangeFunction callback) { _state_change_callback = std::move(callback); }
    void registerAvailableMountpointsCallback(AvailableMountpointsFunction callback)
    {
        _available_mountpoints_callback = std::move(callback);
    }
    void setUserAndPassword(const std::string& user, const std::string& password)
    {
        _user = user;
        _password = password;
    }
    // The GGA sentence to send. Its time field is set to the current UTC time each
    // time it is sent (in the request and every 31 s after), so a sentence stored once
    // never carries a stale time, on a reconnect neither.
    void setNmeaString(const std::string& nmea_string) { _nmea_string = nmea_string; }
    // The most RTCM bytes a second that a stream call passes on to the RTCM callback
    // (0, the default: no bound). Bytes over it are dropped as they are read, before
    // framing, so a caster that floods costs little more than the reading.
    void setRtcmByteRateLimit(std::size_t bytes_per_second) { _rtcm_bytes_per_second = bytes_per_second; }

    // A checksummed GGA sentence without line terminator; empty when a field
    // cannot be written (coordinates out of range or not finite).
    static std::string generateNMEAString(time_t utc, double lat, double lon, uint8_t fix, uint8_t num_sat,
                                          float eph, float alt_m, float msl_m);
    // Exclusive-or of every byte of the text between "$" and "*".
    static uint8_t calculateNMEAChecksum(const std::string& nmea);

private:
    static std::string formatGNSS(double c, const char* fmt, char flag, char flag_neg);
    static std::string combineWithChecksum(const std::string& nmea);

    std::atomic<bool> _should_exit{false};
    std::string _host;
    uint16_t _port = 2101;
    std::optional<std::string> _user;
    std::optional<std::string> _password;
    std::optional<std::string> _nmea_string;
    RTCMMessageFunction _rtcm_message_callback;
    StateChangeFunction _state_change_callback;
    AvailableMountpointsFunction _available_mountpoints_callback;
    std::size_t _rtcm_bytes_per_second = 0;
};

} // namespace ntrip
