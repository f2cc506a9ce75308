/*
 * Runs one client session to an NTRIP caster over TCP or TLS and turns the answer into either a
 * source table or a sequence of checked RTCM 3 frames. startSession clears the state and starts a
 * chain of asynchronous steps, each handler starting the next: resolve, connect, TLS handshake if
 * wanted, write, then repeated reads. _decode_state steers what onRead does with the bytes, and
 * _message serves in turn as header, table and frame buffer, so it has to be emptied between these
 * uses. A separate deadline timer runs beside the chain and can abandon it. The outcome goes out
 * twice, as state callbacks and as one number in the future; an accepted RTCM stream leaves the
 * future pending while it runs.
 */
#include "rtkfeed_impl.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include <boost/asio/connect.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <spdlog/spdlog.h>

namespace ntrip {

namespace net = boost::asio;
namespace beast = boost::beast;

namespace {

// Bounds one network step on the stream, and is set again before each of them. It does not bound a
// caster that sends a byte now and then, since every read starts it afresh; _deadline covers that.
constexpr auto kStepTimeout = std::chrono::seconds(10);

// Packs three bytes into 24 bits and writes them as four 6-bit letters, so "Man" becomes "TWFu".
// One or two bytes left over are padded with "=": "M" gives "TQ==" and "Ma" gives "TWE=". Empty
// input gives an empty string.
std::string base64(const std::string& in)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        // The casts to uint8_t matter: a char with its top bit set could be negative and would
        // spread ones over the other bytes.
        const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (i + 1 == in.size()) {
        const uint32_t v = uint8_t(in[i]) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// A text shorter than the prefix compares unequal, so this is false for a status line that has
// arrived only in part. The comparison is case sensitive.
bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// True when `text` is shorter than `prefix` and is its beginning: more bytes
// are needed to decide.
bool couldStillBecome(const std::string& text, const char* prefix)
{
    // An empty text passes as the beginning of a prefix, which is why determineNtripVersion tests
    // for an empty header itself.
    const std::size_t n = std::strlen(prefix);
    return text.size() < n && std::memcmp(text.data(), prefix, text.size()) == 0;
}

std::string lower(std::string s)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// A 2.0 header that announces a chunked body.
bool headerSaysChunked(const std::string& header)
{
    // Header names and the coding name are matched without regard to case. The leading line break
    // in the search keeps the name from matching in the middle of another line.
    const std::string h = lower(header);
    std::size_t pos = 0;
    while ((pos = h.find("\r\ntransfer-encoding:", pos)) != std::string::npos) {
        // 20 is the length of the searched text: the line break, 17 letters of the name and
        // hyphen, and the colon. The position then stays before the line's end, so the break there
        // can start the match of a following header.
        pos += 20;
        const std::size_t eol = h.find("\r\n", pos);
        if (h.substr(pos, eol - pos).find("chunked") != std::string::npos)
            return true;
    }
    return false;
}

uint32_t crcTable[256];
// Fills the table during static initialization; the bool exists to give the lambda a reason to
// run. Each entry is the CRC of one byte. For i = 1, seven shifts bring the bit to 0x800000, and
// the eighth step gives 0x1000000 ^ 0x1864CFB = 0x864CFB. A crc24q call from another static
// initializer that runs earlier would see zeros.
bool crcTableReady = [] {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 16;
        for (int b = 0; b < 8; ++b)
            c = (c & 0x800000) ? ((c << 1) ^ 0x1864CFB) : (c << 1);
        crcTable[i] = c & 0xFFFFFF;
    }
    return true;
}();

} // namespace

// Takes one byte per step: the top byte of the running value, mixed with the data byte, picks the
// table entry, and the rest moves up by eight bits. It starts at zero, so empty input gives 0 and
// leading zero bytes leave the value at 0.
uint32_t crc24q(const uint8_t* data, std::size_t size)
{
    uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i)
        crc = ((crc << 8) & 0xFFFFFF) ^ crcTable[((crc >> 16) ^ data[i]) & 0xFF];
    return crc;
}

// The handlers started by this session capture a plain this pointer, so the object has to outlive
// whatever is still pending on the io_context.
RtkfeedSession::RtkfeedSession(net::io_context& ioc)
    : _ioc(ioc), _resolver(net::make_strand(ioc)), _buffer(READ_BUFFER_SIZE, 0), _deadline(ioc)
{
}

// Keeps just the encoded "user:password" pair for the Basic header. It is read when the request
// text is built, so a change after that point has no effect on the running session.
void RtkfeedSession::setUserAndPassword(const std::string& user, const std::string& password)
{
    _user_encoded = base64(user + ":" + password);
}

std::future<uint16_t> RtkfeedSession::listAvailableMountpoints(const std::string& host, uint32_t port, bool tls,
                                                               bool insecure)
{
    // With no mountpoint the request line becomes "GET / HTTP/1.1". What is decoded afterwards
    // depends on the caster's answer, not on which of the two start methods was called.
    return startSession(host, port, tls, insecure, std::string());
}

std::future<uint16_t> RtkfeedSession::startRTCMDataStream(const std::string& host, uint32_t port, bool tls,
                                                          bool insecure, const std::string& mountpoint)
{
    return startSession(host, port, tls, insecure, mountpoint);
}

// Calls the callback directly on the current thread. The text may be a view of a local string, as
// in isFailure, so a callback that wants to keep it has to copy it.
void RtkfeedSession::stateChanged(rtkfeed_state_t state, std::string_view text)
{
    if (_state_change_callback)
        _state_change_callback(state, text);
}

// Puts the decoder back to the start of an answer. _result_set must be cleared here or the new
// promise would never be fulfilled. The total of dropped bytes and the time of the last GGA
// sending are not touched and carry over to the next session.
void RtkfeedSession::reset()
{
    stateChanged(rtkfeed_state_t::IDLE, "Reset");
    _decode_state = DECODE_HEADER;
    _message.clear();
    _result_set = false;
    _table_delivered = false;
    _chunked = false;
    _chunk_state = ChunkState::Size;
    _chunk_left = 0;
    _chunk_size_digits = false;
    _chunk_in_extension = false;
    _abandoned = false;
    _read_chain_ended = false;
    _bytes_without_frame = 0;
    _rtcm_budget = double(RTCM_BURST_BYTES);
    // The zero time marks the refill clock as not started, so the time before the first refill is
    // not credited.
    _rtcm_budget_time = {};
    _rtcm_dropping = false;
    _reading_to_drop = false;
}

void RtkfeedSession::setResult(const ResponsePromisePtr& promise, uint16_t value)
{
    // The first result wins. Several paths can end one session, and a second set_value on the same
    // promise would throw.
    if (_result_set)
        return;
    _result_set = true;
    // With the result known there is nothing left to wait for. The cancelled wait still calls
    // onDeadline, with an error code, and returns there.
    _deadline.cancel();
    promise->set_value(value);
}

// Also used to replace a running deadline: expires_after cancels the earlier wait, whose handler
// then gets an error and does nothing. This is how the answer deadline turns into the table or
// RTCM deadline once the header is accepted.
void RtkfeedSession::armDeadline(const ResponsePromisePtr& promise, std::chrono::steady_clock::duration after)
{
    _deadline.expires_after(after);
    _deadline.async_wait([this, promise](const boost::system::error_code& ec) { onDeadline(promise, ec); });
}

void RtkfeedSession::onDeadline(const ResponsePromisePtr& promise, const boost::system::error_code& ec)
{
    // A handler that was already queued when the timer was cancelled can arrive without an error,
    // so the state flags are checked as well as ec.
    if (ec || _abandoned || _result_set || _read_chain_ended)
        return;
    switch (_decode_state) {
    case DECODE_HEADER:
        SPDLOG_ERROR("No complete answer from the caster in time, abort");
        abandon(promise, "Response timed out", 404);
        return;
    case DECODE_MOUNTPOINTS:
        SPDLOG_ERROR("Source table not complete in time, abort");
        abandon(promise, "Source table timed out", 404);
        return;
    case DECODE_RTCM: {
        // The timer is not moved for each frame; when it fires, the age of the last valid frame
        // decides. With a limit of 30 s and a frame 12 s ago, it is armed again for the remaining
        // 18 s.
        const auto since = std::chrono::steady_clock::now() - _last_valid_frame;
        if (since >= _rtcm_deadline) {
            noValidRtcm(promise);
        } else {
            armDeadline(promise, _rtcm_deadline - since);
        }
        return;
    }
    case FAILED:
        return;
    }
}

// Ends the session from outside the read chain. Callers have to stop using the stream on return,
// which is why the handlers and consumeBody's loop look at _abandoned.
void RtkfeedSession::abandon(const ResponsePromisePtr& promise, const std::string& text, uint16_t result)
{
    // Set before the socket is closed: the pending operation then completes with an error, and its
    // handler must return without reporting a second failure.
    _abandoned = true;
    _decode_state = FAILED;
    boost::system::error_code ignored;
    _resolver.cancel();
    // The deadline is one for all steps, so it may fire while the resolver is still at work;
    // cancelling the resolver covers that case and closing the socket covers the later ones.
    if (_tcpStream || _sslStream)
        socket().close(ignored);
    stateChanged(rtkfeed_state_t::NTRIP_ERROR, text);
    setResult(promise, result);
}

// Reached in two ways: too long without a valid frame (onDeadline), or too many bytes without one
// (consumeBody).
void RtkfeedSession::noValidRtcm(const ResponsePromisePtr& promise)
{
    SPDLOG_ERROR("The stream carries no valid RTCM data, abort");
    abandon(promise, "No valid RTCM data", 400);
}

// Logs and reports the error, and leaves the rest to the caller: it neither closes the socket nor
// sets the result.
bool RtkfeedSession::isFailure(const boost::system::error_code& ec, const char* step)
{
    if (!ec)
        return false;
    SPDLOG_ERROR("{} failed with: {}", step, ec.message());
    const std::string text = std::string(step) + " failed with: " + ec.message();
    stateChanged(rtkfeed_state_t::NTRIP_ERROR, text);
    return true;
}

// Picks the stream by _tls, so it may be called only after startSession has created the stream of
// that kind.
RtkfeedSession::tcp::socket& RtkfeedSession::socket()
{
    if (_tls)
        return beast::get_lowest_layer(*_sslStream).socket();
    return _tcpStream->socket();
}

void RtkfeedSession::closeSocket()
{
    boost::system::error_code ignored;
    socket().close(ignored);
}

std::string RtkfeedSession::requestText() const
{
    std::string request = "GET /" + _mountpoint + " HTTP/1.1\r\n";
    request += "Host: " + _request_host + "\r\n";
    request += "Ntrip-Version: Ntrip/2.0\r\n";
    request += std::string("User-Agent: ") + USER_AGENT + "\r\n";
    // Both optional lines are left out when their value was not set. The stored position is sent
    // with the current UTC time, not with the time it was recorded.
    if (_user_encoded)
        request += "Authorization: Basic " + *_user_encoded + "\r\n";
    if (_nmea_string)
        request += "Ntrip-GGA: " + ggaAtTime(*_nmea_string, std::time(nullptr)) + "\r\n";
    request += "Connection: close\r\n\r\n";
    return request;
}

// Prepares promise, stream and deadline and starts the name lookup. It returns at once; the work
// happens in handlers while the io_context runs.
std::future<uint16_t> RtkfeedSession::startSession(const std::string& host, uint32_t port, bool tls, bool insecure,
                                                   const std::string& mountpoint)
{
    reset();

    // The request text is made when it is written (its GGA line with the time of then).
    _request_host = host;
    _mountpoint = mountpoint;

    auto promise = std::make_shared<std::promise<uint16_t>>();
    std::future<uint16_t> future = promise->get_future();
    // Held for the session's life: once the caster has closed an accepted stream no
    // handler holds the promise any more, and its end would make the future ready
    // (a broken promise) and end the call before it is stopped.
    _promise = promise;
    _tls = tls;

    if (tls) {
        // Kept for onConnect, which needs the name again for the handshake.
        _host = host;
        // The old stream is destroyed first because it was made from the context that the next
        // line replaces.
        _sslStream.reset();
        _sslContext = std::make_unique<net::ssl::context>(net::ssl::context::tls_client);
        // The same minimum and maximum pin the connection to TLS 1.2; a caster that offers only
        // another version fails in the handshake.
        SSL_CTX_set_min_proto_version(_sslContext->native_handle(), TLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(_sslContext->native_handle(), TLS1_2_VERSION);
        _sslContext->set_options(net::ssl::context::no_compression);
        boost::system::error_code ec;
        _sslContext->set_default_verify_paths(ec);
        if (ec) {
            SPDLOG_ERROR("Error setting default verify paths: {}", ec.message());
            // The future is already fulfilled when it is returned, and no network step has been
            // started. The value 1 sets this local failure apart from the HTTP-like results.
            setResult(promise, 1);
            return future;
        }
        // With insecure set, neither the certificate chain nor the host name is checked. Otherwise
        // both are: verify_peer handles the chain, and the callback set below compares the
        // certificate with the requested host.
        _sslContext->set_verify_mode(insecure ? net::ssl::verify_none : net::ssl::verify_peer);
        _sslStream = std::make_unique<SslStream>(net::make_strand(_ioc), *_sslContext);
        if (!insecure)
            _sslStream->set_verify_callback(net::ssl::host_name_verification(host));
        beast::get_lowest_layer(*_sslStream).expires_after(kStepTimeout);
    } else {
        if (_tcpStream) {
            boost::system::error_code ignored;
            _tcpStream->socket().close(ignored);
        }
        _tcpStream = std::make_unique<TcpStream>(net::make_strand(_ioc));
        _tcpStream->expires_after(kStepTimeout);
    }

    // Runs from here until the header is complete, over all steps together. It is also what bounds
    // the name lookup, which the stream's own timeout does not cover.
    armDeadline(promise, _answer_deadline);
    _resolver.async_resolve(host, std::to_string(port),
                            [this, promise](const boost::system::error_code& ec, tcp::resolver::results_type results) {
                                onResolve(promise, ec, std::move(results));
                            });
    stateChanged(rtkfeed_state_t::RESOLVE, "Resolve endpoint");
    return future;
}

void RtkfeedSession::onResolve(ResponsePromisePtr promise, const boost::system::error_code& ec,
                               tcp::resolver::results_type results)
{
    // The session was ended by abandon, which has already reported the state and set the result.
    if (_abandoned)
        return;
    if (isFailure(ec, "Hostname resolution")) {
        setResult(promise, 404);
        return;
    }
    auto handler = [this, promise](const boost::system::error_code& e, const tcp::endpoint&) { onConnect(promise, e); };
    if (_tls) {
        // The expiry is a point in time, not a span per operation, and the lookup has used up part
        // of the one set before.
        beast::get_lowest_layer(*_sslStream).expires_after(kStepTimeout);
        beast::get_lowest_layer(*_sslStream).async_connect(results, handler);
    } else {
        _tcpStream->expires_after(kStepTimeout);
        _tcpStream->async_connect(results, handler);
    }
    stateChanged(rtkfeed_state_t::CONNECT, "Connect to server");
}

void RtkfeedSession::onConnect(ResponsePromisePtr promise, const boost::system::error_code& ec)
{
    if (_abandoned)
        return;
    if (isFailure(ec, "Socket connection")) {
        setResult(promise, 404);
        return;
    }
    if (!_tls) {
        _tcpStream->expires_after(kStepTimeout);
        // The text is kept in a member because async_write does not copy the buffer; it has to
        // stay alive and unchanged until onWrite.
        _http_request = requestText();
        net::async_write(*_tcpStream, net::buffer(_http_request),
                         [this, promise](const boost::system::error_code& e, std::size_t) { onWrite(promise, e); });
        stateChanged(rtkfeed_state_t::REQUEST_DATA, "Request data from server");
        return;
    }
    beast::get_lowest_layer(*_sslStream).expires_after(kStepTimeout);
    // The server name travels in the first handshake message, so it has to be set before
    // async_handshake. Casters that share one address use it to choose their certificate.
    if (!SSL_set_tlsext_host_name(_sslStream->native_handle(), _host.c_str())) {
        // Takes the error from OpenSSL's queue and wraps it with the SSL category, so that
        // message() gives OpenSSL's own text.
        const boost::system::error_code sniError(static_cast<int>(::ERR_get_error()), net::error::get_ssl_category());
        SPDLOG_ERROR("Failed to set SNI Hostname: {}", sniError.message());
        closeSocket();
        setResult(promise, 404);
        return;
    }
    _sslStream->async_handshake(net::ssl::stream_base::client,
                                [this, promise](const boost::system::error_code& e) { onHandshake(promise, e); });
    stateChanged(rtkfeed_state_t::CONNECT, "Establish secure connection");
}

void RtkfeedSession::onHandshake(ResponsePromisePtr promise, const boost::system::error_code& ec)
{
    if (_abandoned)
        return;
    if (isFailure(ec, "SSL handshake")) {
        closeSocket();
        setResult(promise, 404);
        return;
    }
    beast::get_lowest_layer(*_sslStream).expires_after(kStepTimeout);
    _http_request = requestText();
    net::async_write(*_sslStream, net::buffer(_http_request),
                     [this, promise](const boost::system::error_code& e, std::size_t) { onWrite(promise, e); });
    stateChanged(rtkfeed_state_t::REQUEST_DATA, "Request data from server");
}

void RtkfeedSession::onWrite(ResponsePromisePtr promise, const boost::system::error_code& ec)
{
    if (_abandoned)
        return;
    if (isFailure(ec, "Write request")) {
        closeSocket();
        setResult(promise, 404);
        return;
    }
    // Reads start only after the request is out, and from then on each onRead starts at most one
    // more. So a single read is pending at a time, and the buffers can be reused.
    publishNMEAString();
    readNextChunk(promise);
}

void RtkfeedSession::readNextChunk(ResponsePromisePtr promise)
{
    auto handler = [this, promise](const boost::system::error_code& ec, std::size_t n) { onRead(promise, ec, n); };
    // While a flood is dropped, it is read in large pieces: fewer reads for the same bytes.
    if (_rtcm_rate > 0 && _rtcm_dropping)
        refillRtcmBudget();
    // Remembered for the whole read, because _rtcm_dropping can change before the bytes are
    // handled. onRead needs to know which buffer was filled, and admitRtcm whether the bytes were
    // asked for during a flood.
    _reading_to_drop = _rtcm_dropping && _decode_state == DECODE_RTCM;
    // Allocated at the first flood, so sessions without one do not pay for the memory.
    if (_reading_to_drop && _drop_buffer.empty())
        _drop_buffer.resize(DROP_BUFFER_SIZE);
    MessageData& into = _reading_to_drop ? _drop_buffer : _buffer;
    if (_tls) {
        beast::get_lowest_layer(*_sslStream).expires_after(kStepTimeout);
        _sslStream->async_read_some(net::buffer(into), handler);
    } else {
        // A caster that stays silent for the step timeout ends the session: the read completes
        // with a timeout error and onRead gives 404.
        _tcpStream->expires_after(kStepTimeout);
        _tcpStream->async_read_some(net::buffer(into), handler);
    }
}

// The orderly end of the read chain, after the caster's close or a failed decode. The flag keeps a
// deadline handler that is already queued from reporting a timeout on top.
void RtkfeedSession::postRead()
{
    _read_chain_ended = true;
    _deadline.cancel();
    boost::system::error_code ec;
    socket().shutdown(tcp::socket::shutdown_both, ec);
    // A socket the peer has already taken down gives not_connected, which is normal here and not
    // worth an error.
    if (ec && ec != net::error::not_connected)
        isFailure(ec, "Shutdown");
}

// Marks the decode as failed and gives 400, but leaves the connection alone; onRead sees FAILED
// afterwards and calls postRead.
void RtkfeedSession::protocolError(const ResponsePromisePtr& promise)
{
    _decode_state = FAILED;
    stateChanged(rtkfeed_state_t::NTRIP_ERROR, "Protocol error");
    setResult(promise, 400);
}

// The centre of the session: it hands the bytes to the decoder of the current state, then either
// ends the chain or starts the next read. Any decoder may change _decode_state or abandon the
// session, so both are looked at again after each call.
void RtkfeedSession::onRead(ResponsePromisePtr promise, const boost::system::error_code& ec, std::size_t n)
{
    if (_abandoned)
        return;
    // A TLS caster that closes without a close notification ends the stream too.
    const bool eof = ec == net::error::eof || ec == net::ssl::error::stream_truncated;
    if (ec && !eof) {
        isFailure(ec, "Reading response");
        closeSocket();
        setResult(promise, 404);
        return;
    }

    switch (_decode_state) {
    case DECODE_HEADER: {
        // A header may come in pieces, so the bytes are gathered and the whole of _message is
        // parsed again after each read.
        _message.insert(_message.end(), _buffer.begin(), _buffer.begin() + n);
        const std::optional<std::size_t> end = processResponseHeader(promise);
        if (_decode_state == DECODE_MOUNTPOINTS || _decode_state == DECODE_RTCM) {
            if (_decode_state == DECODE_RTCM) {
                // The stream gets its full time for the first frame, counted from the accepted
                // header.
                _last_valid_frame = std::chrono::steady_clock::now();
                armDeadline(promise, _rtcm_deadline);
            } else {
                armDeadline(promise, _sourcetable_deadline);
            }
            // The first body bytes often share a read with the header. They are copied out because
            // _message must be empty before it collects table or frame bytes; *end is set whenever
            // the state has become one of these two.
            const MessageData body(_message.begin() + *end, _message.end());
            _message.clear();
            consumeBody(promise, body.data(), body.size(), eof);
            if (_abandoned)
                return;
        } else if (_decode_state == DECODE_HEADER) {
            if (_message.size() > MAX_HEADER_SIZE) {
                SPDLOG_ERROR("Response header exceeds {} bytes, abort", MAX_HEADER_SIZE);
                protocolError(promise);
            } else if (eof) {
                // An NTRIP 2.0 caster that refuses and closes after its status
                // line without the empty line still gave its answer: read it.
                if (startsWith(std::string(_message.begin(), _message.end()), "HTTP")) {
                    // Adding the missing empty line lets the normal header path parse the status
                    // line, so a refusal such as 401 gives its own result.
                    _message.insert(_message.end(), END_OF_HTTP_HEADER, END_OF_HTTP_HEADER + 4);
                    processResponseHeader(promise);
                }
                // Closed in the middle of an accepted 1.0 status line's header:
                // nothing to report, and no result.
                if (_decode_state != FAILED) {
                    if (_decode_state == DECODE_RTCM)
                        stateChanged(rtkfeed_state_t::NTRIP_ERROR, "RTCM Stream stopped");
                    else if (_decode_state == DECODE_MOUNTPOINTS)
                        appendTable(promise, nullptr, 0, true);
                    postRead();
                    return;
                }
            }
        }
        if (_decode_state == FAILED) {
            postRead();
            return;
        }
        break;
    }
    case DECODE_MOUNTPOINTS:
    case DECODE_RTCM:
        // The buffer has to be the one this read was given, hence the flag stored in readNextChunk
        // and not the present dropping state.
        consumeBody(promise, _reading_to_drop ? _drop_buffer.data() : _buffer.data(), n, eof);
        if (_abandoned)
            return;
        if (_decode_state == FAILED) {
            postRead();
            return;
        }
        // The end of an accepted stream shows up as a state change alone; the future is not
        // fulfilled.
        if (eof && _decode_state == DECODE_RTCM)
            stateChanged(rtkfeed_state_t::NTRIP_ERROR, "RTCM Stream stopped");
        break;
    case FAILED:
        return;
    }

    if (eof) {
        postRead();
        return;
    }
    // The GGA sentence goes out between reads, so its timing depends on data coming in.
    publishNMEAString();
    readNextChunk(promise);
}

// Removes the chunk framing if the header announced one and passes the plain bytes to the frame or
// table decoder. The chunk state lives in members, so a read may end at any byte, even within a
// size line.
void RtkfeedSession::consumeBody(const ResponsePromisePtr& promise, const uint8_t* data, std::size_t size, bool eof)
{
    auto deliver = [&](const uint8_t* p, std::size_t count) {
        if (_decode_state == DECODE_RTCM) {
            // A piece is taken or dropped as a whole. Dropped bytes do not count towards
            // MAX_BYTES_WITHOUT_FRAME, but the time without a valid frame goes on.
            if (!admitRtcm(count))
                return;
            for (std::size_t i = 0; i < count && !_abandoned; ++i) {
                frameByte(p[i]);
                // frameByte sets the counter back to zero for each valid frame, so the limit
                // applies to the garbage since the last one.
                if (++_bytes_without_frame > MAX_BYTES_WITHOUT_FRAME)
                    noValidRtcm(promise);
            }
        } else {
            appendTable(promise, p, count, false);
        }
    };

    if (!_chunked) {
        deliver(data, size);
    } else {
        // i moves only when a byte is used up. The error branches leave it where it is and rely on
        // the FAILED state to end the loop.
        for (std::size_t i = 0; i < size && _decode_state != FAILED;) {
            const uint8_t c = data[i];
            switch (_chunk_state) {
            case ChunkState::Size:
                if (std::isxdigit(c) && !_chunk_in_extension) {
                    // Tested before the multiplication, so the value stays below 2^28 + 16 and
                    // cannot overflow even a 32-bit size_t.
                    if (_chunk_left > (std::size_t(1) << 24)) {
                        SPDLOG_ERROR("Chunk size too large, abort");
                        protocolError(promise);
                        break;
                    }
                    // Hex digits arrive one at a time: "1a" gives 1, then 1 * 16 + 10 = 26. The
                    // start value of zero comes from reset or from the previous chunk being used
                    // up.
                    _chunk_left = _chunk_left * 16 + std::size_t(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
                    _chunk_size_digits = true;
                } else if (c == '\r') {
                    _chunk_state = ChunkState::SizeLineEnd;
                } else if (c == ';' || _chunk_in_extension) {
                    // Everything from the semicolon to the carriage return is skipped; the flag
                    // keeps letters such as "a" in an extension from being read as size digits.
                    _chunk_in_extension = true;
                } else if (c != ' ' && c != '\t') {
                    SPDLOG_ERROR("Malformed chunk size line, abort");
                    protocolError(promise);
                    break;
                }
                ++i;
                break;
            case ChunkState::SizeLineEnd:
                // Without the digit check an empty line would pass as size zero and end the body
                // early.
                if (c != '\n' || !_chunk_size_digits) {
                    SPDLOG_ERROR("Malformed chunk size line, abort");
                    protocolError(promise);
                    break;
                }
                ++i;
                _chunk_in_extension = false;
                _chunk_size_digits = false;
                _chunk_state = _chunk_left == 0 ? ChunkState::Trailer : ChunkState::Data;
                break;
            case ChunkState::Data: {
                // A chunk may go on in the next read. With 26 bytes left and 10 in the buffer, 10
                // are delivered, 16 remain, and the state stays Data.
                const std::size_t take = std::min(_chunk_left, size - i);
                deliver(data + i, take);
                i += take;
                _chunk_left -= take;
                if (_chunk_left == 0)
                    _chunk_state = ChunkState::DataCr;
                break;
            }
            // The two bytes of the line end have a state each, because a read can end between
            // them.
            case ChunkState::DataCr:
            case ChunkState::DataLf:
                if ((_chunk_state == ChunkState::DataCr && c != '\r') || (_chunk_state == ChunkState::DataLf && c != '\n')) {
                    SPDLOG_ERROR("Malformed chunk end, abort");
                    protocolError(promise);
                    break;
                }
                _chunk_state = _chunk_state == ChunkState::DataCr ? ChunkState::DataLf : ChunkState::Size;
                ++i;
                break;
            case ChunkState::Trailer:
            case ChunkState::Done:
                // The last chunk: whatever follows (trailer fields) carries no data.
                _chunk_state = ChunkState::Done;
                i = size;
                break;
            }
        }
    }
    // Covers a table without the end marker: the close of the connection or the last chunk
    // completes it. An unchunked body never reaches Done, so there the close decides.
    if (_decode_state == DECODE_MOUNTPOINTS && (eof || _chunk_state == ChunkState::Done))
        appendTable(promise, nullptr, 0, true);
}

// Collects the table until its marker arrives or the caller says it has ended, then delivers it
// once. Bytes after that are ignored while reading goes on to the close.
void RtkfeedSession::appendTable(const ResponsePromisePtr& promise, const uint8_t* data, std::size_t size, bool end)
{
    if (_table_delivered)
        return;
    // Tested before the insert, so _message does not grow past the limit.
    if (_message.size() + size > MAX_SOURCETABLE_SIZE) {
        SPDLOG_ERROR("Source table exceeds {} bytes, abort", MAX_SOURCETABLE_SIZE);
        protocolError(promise);
        return;
    }
    // Only the new bytes and the few before them can complete the end marker.
    static const std::string marker = "ENDSOURCETABLE";
    // The marker has 14 letters, so up to 13 of them may have come earlier. With 100 bytes held
    // the search starts at 87, which finds a marker whose last letter is the first new byte,
    // without searching the whole table each time.
    const std::size_t searchFrom = _message.size() >= marker.size() ? _message.size() - marker.size() + 1 : 0;
    _message.insert(_message.end(), data, data + size);
    const bool complete = end || std::search(_message.begin() + searchFrom, _message.end(), marker.begin(),
                                             marker.end()) != _message.end();
    if (!complete)
        return;
    // Set before the callback and the result, so the call that comes with the end of the
    // connection returns early. The callback has finished by the time the future becomes ready.
    _table_delivered = true;
    if (_available_mountpoints_callback)
        _available_mountpoints_callback(std::string(_message.begin(), _message.end()));
    setResult(promise, 200);
}

// Gives the index just after the terminator, which is where the body begins: a 4-byte terminator
// found at 15 gives 19.
std::optional<std::size_t> RtkfeedSession::endOfHeader(const MessageData& received, const std::string& terminator)
{
    auto it = std::search(received.begin(), received.end(), terminator.begin(), terminator.end());
    if (it == received.end())
        return std::nullopt;
    return std::size_t(it - received.begin()) + terminator.size();
}

// Decides by the first word alone. An empty header is not undecided, so a caster that closes
// without sending a byte ends as a protocol error and not as a wait for more.
RtkfeedSession::ntrip_version_t RtkfeedSession::determineNtripVersion(const std::string& header, bool* undecided) const
{
    *undecided = false;
    if (startsWith(header, "ICY") || startsWith(header, "SOURCETABLE"))
        return NTRIP_1_0;
    if (startsWith(header, "HTTP"))
        return NTRIP_2_0;
    // A first segment shorter than the marker ("HT") is decided by later bytes.
    *undecided = !header.empty() && (couldStillBecome(header, "ICY") || couldStillBecome(header, "SOURCETABLE") ||
                                     couldStillBecome(header, "HTTP"));
    return UNKNOWN;
}

bool RtkfeedSession::checkResponseICYOK(const std::string& r) { return startsWith(r, "ICY 200 OK"); }
bool RtkfeedSession::checkResponseSourceTableOK(const std::string& r) { return startsWith(r, "SOURCETABLE 200 OK"); }
bool RtkfeedSession::checkResponseOK(const std::string& r)
{
    return startsWith(r, "HTTP/1.0 200 OK") || startsWith(r, "HTTP/1.1 200 OK");
}
// Accepts both spellings of the reason text. A 401 with other wording is handled by
// processV2Header as a general error, with 400.
bool RtkfeedSession::checkResponseUnauthorized(const std::string& r)
{
    return startsWith(r, "HTTP/1.0 401 Unauthorized") || startsWith(r, "HTTP/1.0 401 UNAUTHORIZED") ||
           startsWith(r, "HTTP/1.1 401 Unauthorized") || startsWith(r, "HTTP/1.1 401 UNAUTHORIZED");
}
bool RtkfeedSession::checkResponseNotFound(const std::string& r)
{
    return startsWith(r, "HTTP/1.0 404 Not Found") || startsWith(r, "HTTP/1.0 404 NOT FOUND") ||
           startsWith(r, "HTTP/1.1 404 Not Found") || startsWith(r, "HTTP/1.1 404 NOT FOUND");
}

// Returns where the body begins. An empty return means either "wait for more bytes" or "failed";
// _decode_state tells them apart, as it is still DECODE_HEADER in the first case.
std::optional<std::size_t> RtkfeedSession::processResponseHeader(const ResponsePromisePtr& promise)
{
    const std::string header(_message.begin(), _message.end());
    bool undecided = false;
    const ntrip_version_t version = determineNtripVersion(header, &undecided);
    if (undecided)
        return std::nullopt;

    if (version == NTRIP_1_0) {
        SPDLOG_INFO("Ntrip protocol version 1.0");
        if (checkResponseICYOK(header)) {
            // The two 1.0 answers end differently: the ICY line has its own terminator and is
            // followed by data, while the source table has a header block closed like that of
            // HTTP.
            const auto end = endOfHeader(_message, END_OF_ICY_HEADER);
            if (!end)
                return std::nullopt;
            _decode_state = DECODE_RTCM;
            stateChanged(rtkfeed_state_t::RECEIVE_RTCM_STREAM, "Receive RTCM stream");
            return end;
        }
        if (checkResponseSourceTableOK(header)) {
            const auto end = endOfHeader(_message, END_OF_HTTP_HEADER);
            if (!end)
                return std::nullopt;
            _decode_state = DECODE_MOUNTPOINTS;
            stateChanged(rtkfeed_state_t::RECEIVE_MOUNTPOINTS, "Receive available mountpoints");
            return end;
        }
        // Only the first bytes of an accepted status line so far: wait for more.
        if (couldStillBecome(header, "ICY 200 OK") || couldStillBecome(header, "SOURCETABLE 200 OK"))
            return std::nullopt;
        protocolError(promise);
        return std::nullopt;
    }

    if (version == NTRIP_2_0) {
        SPDLOG_INFO("Ntrip protocol version 2.0");
        const auto end = endOfHeader(_message, END_OF_HTTP_HEADER);
        if (!end)
            return std::nullopt;
        // Body bytes may already follow, so the checks below get the header part alone; otherwise
        // table text could pass for a header line.
        const std::string v2header = header.substr(0, *end);
        const uint16_t status = processV2Header(v2header);
        // A refusal is final and sets the result now. A status of 200 is not passed on: the result
        // for a table comes from appendTable when it is complete, and a running stream has none.
        if (_decode_state == FAILED)
            setResult(promise, status);
        else
            _chunked = headerSaysChunked(v2header);
        return end;
    }

    SPDLOG_ERROR("Failed to detect Ntrip version, abort");
    SPDLOG_ERROR("Response Header: \n{}", header);
    protocolError(promise);
    return std::nullopt;
}

uint16_t RtkfeedSession::processV2Header(const std::string& header)
{
    // Failure is the default; only detectContentType changes it, when it recognises the body. Each
    // path that keeps FAILED reports its state here and leaves the result to the caller.
    _decode_state = FAILED;
    if (checkResponseOK(header)) {
        if (detectContentType(header))
            return 200;
        SPDLOG_ERROR("Invalid or missing content type");
        stateChanged(rtkfeed_state_t::NTRIP_ERROR, "Protocol error");
        return 400;
    }
    if (checkResponseUnauthorized(header)) {
        SPDLOG_ERROR("Response: 401 Unauthorized");
        stateChanged(rtkfeed_state_t::NTRIP_ERROR, "Authorization failed");
        return 401;
    }
    if (checkResponseNotFound(header)) {
        SPDLOG_ERROR("Response: 404 Not Found");
        stateChanged(rtkfeed_state_t::NTRIP_ERROR, "Not found");
        return 404;
    }
    SPDLOG_ERROR("Response: Error");
    stateChanged(rtkfeed_state_t::NTRIP_ERROR, "Bad request");
    return 400;
}

// The content type alone decides between table and stream. The value is compared as a prefix, so
// parameters after it do not matter, and the match is case sensitive.
bool RtkfeedSession::detectContentType(const std::string& header)
{
    const std::size_t pos = header.find(CONTENT_TYPE);
    if (pos == std::string::npos)
        return false;
    const std::size_t value = pos + std::strlen(CONTENT_TYPE);
    if (header.compare(value, std::strlen(GNSS_SOURCETABLE), GNSS_SOURCETABLE) == 0) {
        _decode_state = DECODE_MOUNTPOINTS;
        stateChanged(rtkfeed_state_t::RECEIVE_MOUNTPOINTS, "Receive available mountpoints");
        return true;
    }
    if (header.compare(value, std::strlen(GNSS_DATA), GNSS_DATA) == 0) {
        _decode_state = DECODE_RTCM;
        stateChanged(rtkfeed_state_t::RECEIVE_RTCM_STREAM, "Receive RTCM stream");
        return true;
    }
    return false;
}

// ---- RTCM 3 framing -------------------------------------------------------

void RtkfeedSession::refillRtcmBudget()
{
    const auto now = std::chrono::steady_clock::now();
    // The first call just starts the clock. Later ones credit the elapsed time: at 1000 bytes a
    // second, half a second adds 500, up to the burst size.
    if (_rtcm_budget_time != std::chrono::steady_clock::time_point()) {
        const double elapsed = std::chrono::duration<double>(now - _rtcm_budget_time).count();
        _rtcm_budget = std::min(double(RTCM_BURST_BYTES), _rtcm_budget + elapsed * double(_rtcm_rate));
    }
    _rtcm_budget_time = now;
    // Dropping ends at half the burst and not at the first free byte; otherwise data would switch
    // between accepted and dropped in tiny pieces and few frames would come through whole.
    if (_rtcm_dropping && _rtcm_budget >= double(RTCM_BURST_BYTES) / 2)
        _rtcm_dropping = false;
}

// Decides whether a piece fits the byte budget and pays for it if so. A rate of 0 means no bound.
// Dropped bytes cost nothing, so the budget recovers during a flood.
bool RtkfeedSession::admitRtcm(std::size_t size)
{
    if (_rtcm_rate == 0 || size == 0)
        return true;
    refillRtcmBudget();
    // What a read to the drop buffer brought came while over the bound.
    if (!_reading_to_drop && !_rtcm_dropping && _rtcm_budget >= double(size)) {
        _rtcm_budget -= double(size);
        return true;
    }
    if (!_rtcm_dropping && !_reading_to_drop) {
        // The frame in progress cannot be completed from what follows the gap.
        _rtcm_dropping = true;
        _message.clear();
    }
    _rtcm_dropped_bytes += size;
    const auto now = std::chrono::steady_clock::now();
    // At most one warning in five seconds, with the running total, so a flood does not fill the
    // log too.
    if (now - _rtcm_drop_reported >= std::chrono::seconds(5)) {
        _rtcm_drop_reported = now;
        SPDLOG_WARN("The caster sends more than {} bytes of RTCM a second: {} bytes dropped so far", _rtcm_rate,
                    _rtcm_dropped_bytes);
    }
    return false;
}

void RtkfeedSession::appendRTCMData(MessageData::const_iterator begin, MessageData::const_iterator end)
{
    // Goes straight to the framing, without the byte budget and the count of bytes without a frame
    // that consumeBody applies.
    for (auto it = begin; it != end; ++it)
        frameByte(*it);
}

// Builds one frame in _message: 3 header bytes, the payload and a 3-byte CRC. Outside a frame,
// bytes are skipped until a preamble. State is kept between calls, so frames may span reads and
// chunks.
void RtkfeedSession::frameByte(uint8_t byte)
{
    if (_message.empty() && byte != RTCM3_PREAMBLE)
        return;
    _message.push_back(byte);
    if (_message.size() == 3) {
        // The length has 10 bits, two in the second byte and eight in the third. Bytes 0x01 and
        // 0x2C give 256 + 44 = 300, so the frame is complete at 306 bytes; at most 1029 are held.
        _rtcm_message_size = uint16_t(((_message[1] & 0x03) << 8) | _message[2]);
        return;
    }
    if (_message.size() < 6 || _message.size() != std::size_t(_rtcm_message_size) + 6)
        return;

    const std::size_t n = _message.size();
    const uint32_t expected = (uint32_t(_message[n - 3]) << 16) | (uint32_t(_message[n - 2]) << 8) | _message[n - 1];
    // The CRC covers the header and payload and is stored with its highest byte first.
    if (crc24q(_message.data(), n - 3) == expected) {
        _bytes_without_frame = 0;
        _last_valid_frame = std::chrono::steady_clock::now();
        if (_rtcm_message_callback)
            _rtcm_message_callback(std::make_shared<std::vector<uint8_t>>(_message));
        _message.clear();
        return;
    }
    // Not a frame: the preamble was a data byte. Look for the next frame
    // start from the byte after it, so a real frame inside is not lost.
    SPDLOG_DEBUG("RTCM frame with a wrong CRC dropped");
    // Copied out first because frameByte writes to _message. The replay may meet another false
    // start and recurse, but each level has at least one byte less, so it ends. An unfinished
    // frame at the end of the bytes stays in _message and continues with the next read.
    const MessageData rest(_message.begin() + 1, _message.end());
    _message.clear();
    for (uint8_t b : rest)
        frameByte(b);
}

// ---- GGA publishing -------------------------------------------------------

std::string ggaAtTime(const std::string& sentence, time_t utc)
{
    // "$" + two talker letters + "GGA," + the time field, and "*" + checksum at the end.
    const std::size_t star = sentence.size() >= 3 ? sentence.size() - 3 : std::string::npos;
    // The star has to be the third character from the end, so a sentence with a trailing line
    // break is returned unchanged, like anything else of another shape. The old checksum is only
    // tested for hex digits, not for its value.
    if (sentence.size() < 10 || sentence[0] != '$' || sentence.compare(3, 4, "GGA,") != 0 || sentence[star] != '*' ||
        !std::isxdigit(static_cast<unsigned char>(sentence[star + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(sentence[star + 2])))
        return sentence;
    // Index 7 follows "$GPGGA,". An empty time field is accepted: the next comma is then at 7
    // itself and the stamp is inserted there.
    const std::size_t timeBegin = 7;
    const std::size_t timeEnd = sentence.find(',', timeBegin);
    if (timeEnd == std::string::npos || timeEnd > star)
        return sentence;
    struct tm tm {};
    gmtime_r(&utc, &tm);
    char stamp[16];
    if (std::strftime(stamp, sizeof stamp, "%H%M%S.00", &tm) == 0)
        return sentence;
    // For 12:35:19 UTC, "$GPGGA,080000,4807.038,..." becomes "GPGGA," + "123519.00" +
    // ",4807.038,...". The text between "$" and "*" is what the checksum covers, so it is computed
    // anew for the changed time.
    const std::string body = sentence.substr(1, timeBegin - 1) + stamp + sentence.substr(timeEnd, star - timeEnd);
    char checksum[4];
    std::snprintf(checksum, sizeof checksum, "%02X", Rtkfeed::calculateNMEAChecksum(body));
    return "$" + body + "*" + checksum;
}

void RtkfeedSession::publishNMEAString()
{
    if (!_nmea_string)
        return;
    const auto now = std::chrono::steady_clock::now();
    // Whole seconds are compared, and equal still counts as too early: with a period of 10, a call
    // after 10.9 s returns and one after 11 s sends.
    if (std::chrono::duration_cast<std::chrono::seconds>(now - _last_nmea_publish).count() <= NMEA_PUBLISH_PERIOD_S)
        return;
    // Held in a member because the asynchronous write reads it after this method has returned.
    _nmea_in_flight = ggaAtTime(*_nmea_string, std::time(nullptr));
    auto done = [](const boost::system::error_code& ec, std::size_t) {
        // A failed sending is only logged. The session does not end here; a broken connection
        // shows up in the pending read.
        if (ec)
            SPDLOG_ERROR("publishNMEAString failed: {}", ec.message());
    };
    if (_tls)
        net::async_write(*_sslStream, net::buffer(_nmea_in_flight), done);
    else
        net::async_write(*_tcpStream, net::buffer(_nmea_in_flight), done);
    // Taken when the write starts, so a failed sending also waits a full period before the next
    // try.
    _last_nmea_publish = now;
}

} // namespace ntrip
