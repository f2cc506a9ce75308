/*
 * Runs one caster request at a time on the caller's thread and builds the GGA sentences a caster
 * may ask for. Each call creates its own I/O context and session, hands over the stored settings
 * and callbacks, then drives the I/O until the session's future is ready or the exit flag is set.
 * The future's value is not read, so callers learn the outcome through the callbacks. The sentence
 * builder is separate and static: it formats the fields, then adds the checksum, and gives an
 * empty string if a step fails.
 */
#include "rtkfeed/rtkfeed.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "rtkfeed_impl.h"

namespace ntrip {

namespace {

// Runs the session's I/O until it has a result or the user asked to stop.
void runUntilDone(boost::asio::io_context& ioc, std::future<uint16_t>& result, const std::atomic<bool>& shouldExit)
{
    // The flag is looked at only between turns, so a stop takes effect after at most about one
    // second of running I/O.
    while (!shouldExit) {
        // The short wait also keeps the loop from spinning when the context has no work and
        // `run_for` returns at once.
        if (result.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready)
            break;
        // A context that ran out of work stays stopped, and `run_for` would return without doing
        // anything until it is restarted.
        ioc.restart();
        ioc.run_for(std::chrono::seconds(1));
    }
}

} // namespace

void Rtkfeed::listAvailableMountpoints(const std::string& host, uint32_t port, bool tls)
{
    // Clears an earlier stop, so `stop` affects a call that is already running, not the next one.
    _should_exit = false;
    boost::asio::io_context ioc;
    auto session = std::make_unique<RtkfeedSession>(ioc);
    // Credentials are passed on only when both are present.
    if (_user && _password)
        session->setUserAndPassword(*_user, *_password);
    session->registerStatusChangeCallback(_state_change_callback);
    session->registerAvailableMountpointsCallback(_available_mountpoints_callback);
    std::future<uint16_t> result = session->listAvailableMountpoints(host, port, tls, false);
    runUntilDone(ioc, result, _should_exit);
    ioc.stop();
    result = {};
    // The session uses the context, so it is destroyed while the context still exists.
    session.reset();
}

void Rtkfeed::startRTCMDataStream(const std::string& host, uint32_t port, bool tls, const std::string& mountpoint)
{
    startRTCMDataStream(host, port, tls, false, mountpoint);
}

void Rtkfeed::startRTCMDataStream(const std::string& host, uint32_t port, bool tls, bool insecure,
                                  const std::string& mountpoint)
{
    _should_exit = false;
    boost::asio::io_context ioc;
    auto session = std::make_unique<RtkfeedSession>(ioc);
    if (_user && _password)
        session->setUserAndPassword(*_user, *_password);
    if (_nmea_string)
        session->setNmeaString(*_nmea_string);
    session->setRtcmRateLimit(_rtcm_bytes_per_second);
    session->registerStatusChangeCallback(_state_change_callback);
    session->registerRTCMMessageCallback(_rtcm_message_callback);
    session->registerAvailableMountpointsCallback(_available_mountpoints_callback);
    std::future<uint16_t> result = session->startRTCMDataStream(host, port, tls, insecure, mountpoint);
    runUntilDone(ioc, result, _should_exit);
    // From here on nothing reaches the user any more.
    session->registerStatusChangeCallback({});
    session->registerRTCMMessageCallback({});
    session->registerAvailableMountpointsCallback({});
    // Comes after the callbacks are emptied, so that nothing the teardown sets off can call into
    // user code.
    ioc.stop();
    result = {};
    session.reset();
}

void Rtkfeed::startRTCMDataStream(const std::string& host, uint32_t port, bool tls, bool insecure,
                                  const std::string& mountpoint, const std::string& user, const std::string& password,
                                  const std::string& nmea_string)
{
    // These values stay stored, so later calls through the shorter overloads use them too.
    _user = user;
    _password = password;
    _nmea_string = nmea_string;
    startRTCMDataStream(host, port, tls, insecure, mountpoint);
}

void Rtkfeed::stop()
{
    // Only sets an atomic flag, so it returns at once and may also be called from within a
    // callback.
    _should_exit = true;
}

// Turns decimal degrees into degrees and minutes: 47.3977 with 'N' gives 47 and 23.862, printed as
// "4723.8620000,N". `fmt` must take an unsigned, a double and a char, in that order.
std::string Rtkfeed::formatGNSS(double c, const char* fmt, char flag, char flag_neg)
{
    if (!std::isfinite(c))
        return std::string();
    // Exactly zero takes the negative letter.
    const char letter = c > 0 ? flag : flag_neg;
    const double a = std::fabs(c);
    // Latitude fields end in N/S, longitude fields in E/W.
    const double limit = (flag == 'N' || flag == 'S') ? 90.0 : 180.0;
    if (a > limit)
        return std::string();
    unsigned degrees = static_cast<unsigned>(a);
    double minutes = (a - degrees) * 60.0;
    // Minutes that would print as 60.0000000 belong to the next degree.
    if (std::round(minutes * 1e7) >= 60.0 * 1e7) {
        // 46.99999999999 gives minutes of 59.9999999994, which would print as 60.0000000; it
        // becomes 47 degrees and 0 minutes. The factor 1e7 matches the seven decimals in the
        // formats.
        degrees += 1;
        minutes = 0.0;
    }
    // A longitude fills this exactly: 3 digits, 10 for the minutes, comma, letter and the
    // terminator make 16.
    char field[16];
    const int n = std::snprintf(field, sizeof field, fmt, degrees, minutes, letter);
    if (n <= 0 || n >= int(sizeof field))
        return std::string();
    return std::string(field, std::size_t(n));
}

// Takes the text without "$" and "*", since it skips nothing.
uint8_t Rtkfeed::calculateNMEAChecksum(const std::string& nmea)
{
    uint8_t sum = 0;
    for (unsigned char c : nmea)
        sum ^= c;
    return sum;
}

std::string Rtkfeed::combineWithChecksum(const std::string& nmea)
{
    // A body from generateNMEAString has at most 127 characters; "$", "*", two hex digits and the
    // terminator bring it to 132.
    char out[160];
    const int n = std::snprintf(out, sizeof out, "$%s*%02X", nmea.c_str(), calculateNMEAChecksum(nmea));
    if (n <= 0 || n >= int(sizeof out))
        return std::string();
    return std::string(out, std::size_t(n));
}

std::string Rtkfeed::generateNMEAString(time_t utc, double lat, double lon, uint8_t fix, uint8_t num_sat, float eph,
                                        float alt_m, float msl_m)
{
    struct tm tm {};
    gmtime_r(&utc, &tm);
    // Whole seconds only, so the hundredths are constant: 12:35:19 becomes "123519.00".
    char time[16];
    if (std::strftime(time, sizeof time, "%H%M%S.00", &tm) == 0)
        return std::string();
    const std::string latField = formatGNSS(lat, "%02u%010.7f,%c", 'N', 'S');
    const std::string lonField = formatGNSS(lon, "%03u%010.7f,%c", 'E', 'W');
    if (latField.empty() || lonField.empty())
        return std::string();

    // A value that is not a finite number leaves its field empty rather than
    // writing "nan" into the sentence.
    auto value = [](float v) {
        char text[24];
        // The 1e9 bound keeps the text within 14 characters, so the length needs no check against
        // the buffer.
        if (!std::isfinite(v) || std::fabs(v) > 1e9f)
            return std::string();
        const int n = std::snprintf(text, sizeof text, "%0.2f", double(v));
        return n > 0 ? std::string(text, std::size_t(n)) : std::string();
    };
    char body[128];
    // Each coordinate string already holds its comma and letter, filling two GGA fields. The
    // closing commas leave the last two fields empty.
    const int n = std::snprintf(body, sizeof body, "GPGGA,%s,%s,%s,%u,%02u,%s,%s,M,%s,M,,", time, latField.c_str(),
                                lonField.c_str(), unsigned(fix), unsigned(num_sat), value(eph).c_str(),
                                value(alt_m).c_str(), value(msl_m).c_str());
    if (n <= 0 || n >= int(sizeof body))
        return std::string();
    return combineWithChecksum(std::string(body, std::size_t(n)));
}

} // namespace ntrip
