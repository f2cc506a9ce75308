#pragma once

// One NTRIP request over one TCP or TLS connection. Everything runs on the
// I/O context of the owning Rtkfeed call; the outcome is one result value set
// at most once through a promise.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "rtkfeed/rtkfeed.h"

namespace ntrip {

inline constexpr const char* USER_AGENT = "NTRIP TarvexonClient/0.1";
inline constexpr const char* END_OF_HTTP_HEADER = "\r\n\r\n";
inline constexpr const char* END_OF_ICY_HEADER = "\r\n";
inline constexpr const char* CONTENT_TYPE = "Content-Type: ";
inline constexpr const char* GNSS_SOURCETABLE = "gnss/sourcetable";
inline constexpr const char* GNSS_DATA = "gnss/data";
inline constexpr int NMEA_PUBLISH_PERIOD_S = 30;
inline constexpr uint8_t RTCM3_PREAMBLE = 0xD3;

// A caster's response header and source table are bounded: a peer that never
// ends them must not exhaust memory.
inline constexpr std::size_t MAX_HEADER_SIZE = 64 * 1024;
inline constexpr std::size_t MAX_SOURCETABLE_SIZE = 4 * 1024 * 1024;

// Each step's own timeout restarts with every read, so a caster that sends a
// byte now and then would hold a request for ever. The whole answer (from the
// start of the request to the end of the response header) has a deadline of
// its own, and so has a whole source table.
inline constexpr std::chrono::seconds ANSWER_DEADLINE{20};
inline constexpr std::chrono::seconds SOURCETABLE_DEADLINE{60};
// An accepted stream must carry valid RTCM: a stream that brings no frame with a
// correct CRC for this long, or this many bytes in a row that make no such
// frame (the longest frame is 1029 bytes), is not a correction stream.
inline constexpr std::chrono::seconds RTCM_DEADLINE{30};
inline constexpr std::size_t MAX_BYTES_WITHOUT_FRAME = 16 * 1024;

// CRC-24Q of the RTCM 3 transport frame.
uint32_t crc24q(const uint8_t* data, std::size_t size);

// `sentence` with its time field set to `utc` and its checksum made anew. A text
// that is not a GGA sentence ("$" + talker + "GGA," ... "*" + two hex digits) is
// returned unchanged.
std::string ggaAtTime(const std::string& sentence, time_t utc);

// The RTCM bound's burst: a flood is passed on in runs of half this many bytes and
// more, long enough to hold whole frames of the largest size and for a stream that
// makes no frames to be told as such (MAX_BYTES_WITHOUT_FRAME) within one run.
inline constexpr std::size_t RTCM_BURST_BYTES = 2 * MAX_BYTES_WITHOUT_FRAME + 2 * 1024;

class RtkfeedSession {
public:
    enum decode_state_t : int { FAILED = -1, DECODE_HEADER = 0, DECODE_MOUNTPOINTS = 1, DECODE_RTCM = 2 };
    enum ntrip_version_t : unsigned { UNKNOWN = 0, NTRIP_1_0 = 1, NTRIP_2_0 = 2 };
    using ResponsePromisePtr = std::shared_ptr<std::promise<uint16_t>>;
    using MessageData = std::vector<uint8_t>;
    static constexpr std::size_t READ_BUFFER_SIZE = 1024;
    static constexpr std::size_t DROP_BUFFER_SIZE = 64 * 1024;

    explicit RtkfeedSession(boost::asio::io_context& ioc);

    std::future<uint16_t> listAvailableMountpoints(const std::string& host, uint32_t port, bool tls, bool insecure);
    std::future<uint16_t> startRTCMDataStream(const std::string& host, uint32_t port, bool tls, bool insecure,
                                              const std::string& mountpoint);

    void registerRTCMMessageCallback(RTCMMessageFunction callback) { _rtcm_message_callback = std::move(callback); }
    void registerStatusChangeCallback(StateChangeFunction callback) { _state_change_callback = std::move(callback); }
    void registerAvailableMountpointsCallback(AvailableMountpointsFunction callback)
    {
        _available_mountpoints_callback = std::move(callback);
    }
    void setUserAndPassword(const std::string& user, const std::string& password);
    void setNmeaString(const std::string& nmea) { _nmea_string = nmea; }
    // The most RTCM bytes a second handed to the framer; 0 for no bound.
    void setRtcmRateLimit(std::size_t bytesPerSecond) { _rtcm_rate = bytesPerSecond; }
    // The deadlines above, shortened by tests; before the request starts.
    void setDeadlines(std::chrono::steady_clock::duration answer, std::chrono::steady_clock::duration sourceTable,
                      std::chrono::steady_clock::duration rtcm)
    {
        _answer_deadline = answer;
        _sourcetable_deadline = sourceTable;
        _rtcm_deadline = rtcm;
    }

    // The stream's byte-wise framer; public so that it can be fed directly.
    void appendRTCMData(MessageData::const_iterator begin, MessageData::const_iterator end);

private:
    using tcp = boost::asio::ip::tcp;
    using TcpStream = boost::beast::tcp_stream;
    using SslStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

    std::future<uint16_t> startSession(const std::string& host, uint32_t port, bool tls, bool insecure,
                                       const std::string& mountpoint);
    void onResolve(ResponsePromisePtr promise, const boost::system::error_code& ec, tcp::resolver::results_type results);
    void onConnect(ResponsePromisePtr promise, const boost::system::error_code& ec);
    void onHandshake(ResponsePromisePtr promise, const boost::system::error_code& ec);
    void onWrite(ResponsePromisePtr promise, const boost::system::error_code& ec);
    void onRead(ResponsePromisePtr promise, const boost::system::error_code& ec, std::size_t n);
    void readNextChunk(ResponsePromisePtr promise);
    void postRead();
    std::optional<std::size_t> processResponseHeader(const ResponsePromisePtr& promise);
    uint16_t processV2Header(const std::string& header);
    bool detectContentType(const std::string& header);
    bool isFailure(const boost::system::error_code& ec, const char* step);
    ntrip_version_t determineNtripVersion(const std::string& header, bool* undecided) const;
    static bool checkResponseICYOK(const std::string& r);
    static bool checkResponseOK(const std::string& r);
    static bool checkResponseSourceTableOK(const std::string& r);
    static bool checkResponseUnauthorized(const std::string& r);
    static bool checkResponseNotFound(const std::string& r);
    static std::optional<std::size_t> endOfHeader(const MessageData& received, const std::string& terminator);
    void reset();
    void stateChanged(rtkfeed_state_t state, std::string_view text);
    void publishNMEAString();
    void setResult(const ResponsePromisePtr& promise, uint16_t value);
    void protocolError(const ResponsePromisePtr& promise);
    void closeSocket();
    tcp::socket& socket();
    // Body bytes after the header: de-chunked when the caster sends a chunked
    // body, then handed to the framer or the table.
    void consumeBody(const ResponsePromisePtr& promise, const uint8_t* data, std::size_t size, bool eof);
    void appendTable(const ResponsePromisePtr& promise, const uint8_t* data, std::size_t size, bool eof);
    void frameByte(uint8_t byte);
    void armDeadline(const ResponsePromisePtr& promise, std::chrono::steady_clock::duration after);
    void onDeadline(const ResponsePromisePtr& promise, const boost::system::error_code& ec);
    // Ends the request with an error of its own: nothing that is still pending
    // reports afterwards.
    void abandon(const ResponsePromisePtr& promise, const std::string& text, uint16_t result);
    void noValidRtcm(const ResponsePromisePtr& promise);
    // The request text, its GGA line with the time of now.
    std::string requestText() const;
    // Whether `size` more stream bytes may reach the framer under the RTCM bound.
    bool admitRtcm(std::size_t size);
    void refillRtcmBudget();

    boost::asio::io_context& _ioc;
    tcp::resolver _resolver;
    bool _tls = false;
    std::string _host;
    // The TLS context outlives the stream made with it.
    std::unique_ptr<boost::asio::ssl::context> _sslContext;
    std::unique_ptr<TcpStream> _tcpStream;
    std::unique_ptr<SslStream> _sslStream;
    std::optional<std::string> _user_encoded;
    std::string _http_request;
    MessageData _buffer;
    decode_state_t _decode_state = DECODE_HEADER;
    MessageData _message;
    uint16_t _rtcm_message_size = 0;
    std::optional<std::string> _nmea_string;
    std::chrono::steady_clock::time_point _last_nmea_publish{};
    RTCMMessageFunction _rtcm_message_callback;
    StateChangeFunction _state_change_callback;
    AvailableMountpointsFunction _available_mountpoints_callback;

    bool _result_set = false;
    ResponsePromisePtr _promise;
    bool _table_delivered = false;
    std::string _nmea_in_flight;
    // Chunked transfer decoding of an NTRIP 2.0 body.
    bool _chunked = false;
    enum class ChunkState { Size, SizeLineEnd, Data, DataCr, DataLf, Trailer, Done } _chunk_state = ChunkState::Size;
    std::size_t _chunk_left = 0;
    bool _chunk_size_digits = false;
    bool _chunk_in_extension = false;

    boost::asio::steady_timer _deadline;
    std::chrono::steady_clock::duration _answer_deadline = ANSWER_DEADLINE;
    std::chrono::steady_clock::duration _sourcetable_deadline = SOURCETABLE_DEADLINE;
    std::chrono::steady_clock::duration _rtcm_deadline = RTCM_DEADLINE;
    // Set when the request was ended by a deadline or a stream without RTCM.
    bool _abandoned = false;
    // The read chain has ended (the caster closed, or the answer was refused).
    bool _read_chain_ended = false;
    std::chrono::steady_clock::time_point _last_valid_frame{};
    std::size_t _bytes_without_frame = 0;
    std::string _mountpoint;
    std::string _request_host;
    // The RTCM bound: a byte budget refilled at `_rtcm_rate` up to the burst. Once it
    // ran out, reads are dropped until half the burst has come back, so what passes
    // comes in runs that hold whole frames.
    std::size_t _rtcm_rate = 0;
    double _rtcm_budget = double(RTCM_BURST_BYTES);
    std::chrono::steady_clock::time_point _rtcm_budget_time{};
    bool _rtcm_dropping = false;
    std::size_t _rtcm_dropped_bytes = 0;
    std::chrono::steady_clock::time_point _rtcm_drop_reported{};
    // The read in progress goes to the drop buffer (what it brings is over the bound).
    bool _reading_to_drop = false;
    MessageData _drop_buffer;
};

} // namespace ntrip
