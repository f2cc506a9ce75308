/*
 * Offers blocking calls on top of Beast's asynchronous TLS websocket. Each step starts one
 * operation whose handler stores the error and sets a flag, and State::run drives the io_context
 * on the calling thread until the flag is set or time runs out. connect must succeed before read
 * or write; failures surface as websocket_error, and after one in read or write a new connect is
 * needed. Nothing here takes a lock, so one object serves one thread at a time.
 */
#include "utility/websocket.h"

#include <openssl/sha.h>
#include <openssl/x509.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <cctype>
#include <mutex>
#include <optional>

#include "utility/log.h"

namespace net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Makes differently written fingerprints comparable: "AB:CD 0F" becomes "abcd0f". Letters of a
// label count too, so "sha256:" would leave "a256" in front and spoil the match.
std::string normalised_fingerprint(const std::string& text) {
    std::string out;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

// Hashes the whole encoded certificate, not just its key, so a renewed certificate has another
// fingerprint even with the same key. Byte 0xAF becomes "af", in the lower case that
// normalised_fingerprint produces.
std::string certificate_sha256(X509* cert) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!cert || X509_digest(cert, EVP_sha256(), md, &len) != 1)
        return {};
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out.push_back(hex[md[i] >> 4]);
        out.push_back(hex[md[i] & 15]);
    }
    return out;
}

} // namespace

// The stream is declared after the io_context it runs on, so it is destroyed first; keep that
// order.
struct SecureWebsocket::State {
    // Limits each step, not a whole call: connect runs four steps, so with 5 seconds it can take
    // nearly 20.
    common::Duration operation_timeout;
    asio::io_context ioc;
    asio::ssl::context ssl{asio::ssl::context::tls_client};
    std::optional<ws::stream<beast::ssl_stream<beast::tcp_stream>>> stream;
    TlsTrust trust;
    bool connected = false;

    // Runs the queued operation until it completes or time runs out.
    void run(const char* step, const bool& done) {
        // The previous step left the io_context stopped for lack of work; without a restart
        // run_for would return at once.
        ioc.restart();
        ioc.run_for(std::chrono::duration_cast<std::chrono::milliseconds>(operation_timeout));
        if (!done) {
            connected = false;
            if (stream)
                beast::get_lowest_layer(*stream).close();
            // Closing the socket cancels the operation, but its handler still has to run. It
            // writes to locals of the calling method through references, so it gets up to 100 ms
            // here, before the exception unwinds them.
            ioc.restart();
            ioc.run_for(std::chrono::milliseconds(100)); // let the cancelled operation finish
            (void)step;
            throw websocket_error("Timeout reached");
        }
    }
};

SecureWebsocket::SecureWebsocket(common::Duration operation_timeout, common::Duration idle_timeout)
    : _state(std::make_unique<State>()) {
    _state->operation_timeout = operation_timeout;
    (void)idle_timeout;
}

SecureWebsocket::~SecureWebsocket() = default;

void SecureWebsocket::set_trust(const TlsTrust& trust) { _state->trust = trust; }

// The flag records failures seen by this class, while is_open reflects the state of the websocket
// itself; both must agree.
bool SecureWebsocket::is_connected() const { return _state->connected && _state->stream && _state->stream->is_open(); }

// Drops any earlier connection, then resolves, connects, does the TLS handshake, compares the
// pinned fingerprint and does the websocket handshake. The connected flag is set only at the end,
// so a throw on the way leaves it false.
void SecureWebsocket::connect(const Endpoint& endpoint) {
    State& s = *_state;
    if (s.trust.empty())
        throw websocket_error("SSL handshake failed with: no CA or pinned certificate configured for the radio");
    s.connected = false;
    s.stream.reset();
    // A fresh context keeps the CA and verify mode of an earlier connect from carrying over.
    s.ssl = asio::ssl::context(asio::ssl::context::tls_client);
    beast::error_code ec;
    bool verify_host = false;
    // With a CA file, the chain and the host name are verified, and a fingerprint, if given, must
    // match as well. With a fingerprint alone, the comparison after the handshake decides.
    if (!s.trust.ca_file.empty()) {
        s.ssl.load_verify_file(s.trust.ca_file, ec);
        if (ec)
            throw websocket_error("SSL handshake failed with: " + ec.message());
        s.ssl.set_verify_mode(asio::ssl::verify_peer);
        verify_host = true;
    } else {
        s.ssl.set_verify_mode(asio::ssl::verify_none); // the pinned fingerprint is checked below
    }
    // Created only now because the TLS session takes over the context's verify mode at creation.
    s.stream.emplace(s.ioc, s.ssl);
    auto& tls = s.stream->next_layer();
    if (verify_host)
        tls.set_verify_callback(asio::ssl::host_name_verification(endpoint.address_.host_));
    // Sent in the client's first handshake message, so it has to be set before the handshake
    // starts.
    if (!SSL_set_tlsext_host_name(tls.native_handle(), endpoint.address_.host_.c_str()))
        throw websocket_error("SSL handshake failed with: server name");

    bool done = false;
    tcp::resolver resolver(s.ioc);
    tcp::resolver::results_type results;
    resolver.async_resolve(endpoint.address_.host_, std::to_string(endpoint.address_.port_),
                           [&](beast::error_code e, tcp::resolver::results_type r) {
                               ec = e;
                               results = r;
                               done = true;
                           });
    s.run("Hostname resolution", done);
    if (ec)
        throw websocket_error("Hostname resolution failed with: " + ec.message());

    // Reset before each step; a value left at true would make run take a timeout for success.
    done = false;
    beast::get_lowest_layer(*s.stream).async_connect(results, [&](beast::error_code e, const tcp::endpoint&) {
        ec = e;
        done = true;
    });
    s.run("Connecting", done);
    if (ec)
        throw websocket_error("Connecting failed with: " + ec.message());

    done = false;
    tls.async_handshake(asio::ssl::stream_base::client, [&](beast::error_code e) {
        ec = e;
        done = true;
    });
    s.run("SSL handshake", done);
    if (ec)
        throw websocket_error("SSL handshake failed with: " + ec.message());
    // Comes before the websocket handshake, so a peer with the wrong certificate does not get to
    // see the request or its path.
    if (!s.trust.sha256_fingerprint.empty()) {
        X509* cert = SSL_get1_peer_certificate(tls.native_handle());
        const std::string got = certificate_sha256(cert);
        // The get1 call handed over a reference of its own, which must be released; X509_free
        // accepts null.
        X509_free(cert);
        if (got != normalised_fingerprint(s.trust.sha256_fingerprint)) {
            beast::get_lowest_layer(*s.stream).close();
            throw websocket_error("SSL handshake failed with: the radio's certificate is not the pinned one");
        }
    }

    done = false;
    s.stream->async_handshake(endpoint.address_.host_, endpoint.path_.empty() ? "/" : endpoint.path_,
                              [&](beast::error_code e) {
                                  ec = e;
                                  done = true;
                              });
    s.run("Websocket handshake", done);
    if (ec)
        throw websocket_error("Websocket handshake failed with: " + ec.message());
    // Makes later writes go out as text messages, which must hold valid UTF-8.
    s.stream->text(true);
    s.connected = true;
}

void SecureWebsocket::write(const std::string& bytes) {
    State& s = *_state;
    if (!is_connected())
        throw websocket_error("Not connected");
    bool done = false;
    beast::error_code ec;
    // The buffer only points into `bytes`, which works because run keeps this method, and so the
    // caller's string, in place until the write is over.
    s.stream->async_write(asio::buffer(bytes), [&](beast::error_code e, std::size_t) {
        ec = e;
        done = true;
    });
    s.run("Writing to websocket", done);
    if (ec) {
        s.connected = false;
        throw websocket_error("Writing to websocket failed with: " + ec.message());
    }
}

// Returns one complete message, even if it came in several frames. A timeout is not harmless: run
// closes the connection, so a peer silent for longer than the operation timeout costs a reconnect.
std::string SecureWebsocket::read() {
    State& s = *_state;
    if (!is_connected())
        throw websocket_error("Not connected");
    bool done = false;
    beast::error_code ec;
    beast::flat_buffer buffer;
    s.stream->async_read(buffer, [&](beast::error_code e, std::size_t) {
        ec = e;
        done = true;
    });
    s.run("Reading from websocket", done);
    if (ec) {
        s.connected = false;
        throw websocket_error("Reading from websocket failed with: " + ec.message());
    }
    return beast::buffers_to_string(buffer.data());
}

void SecureWebsocket::close() {
    State& s = *_state;
    if (!s.stream) {
        s.connected = false;
        return;
    }
    // Taken before the flag is cleared, because is_connected reads that flag.
    const bool was = is_connected();
    s.connected = false;
    // Without a working websocket there is no closing handshake to do, so the TCP socket is just
    // closed and errors are ignored.
    if (!was) {
        beast::error_code ignored;
        beast::get_lowest_layer(*s.stream).socket().close(ignored);
        s.stream.reset();
        return;
    }
    bool done = false;
    beast::error_code ec;
    s.stream->async_close(ws::close_code::normal, [&](beast::error_code e) {
        ec = e;
        done = true;
    });
    try {
        s.run("Closing websocket", done);
    } catch (const websocket_error&) {
        s.stream.reset();
        throw websocket_error("Closing websocket failed with: Timeout reached");
    }
    // The stream is released before the error is examined, so the object is ready for another
    // connect even if this call throws.
    beast::get_lowest_layer(*s.stream).close();
    s.stream.reset();
    // Both exceptions mean that the peer dropped the connection without a full TLS shutdown, which
    // counts as a normal end here.
    if (ec && ec != asio::error::eof && ec != asio::ssl::error::stream_truncated)
        throw websocket_error("Closing websocket failed with: " + ec.message());
}

} // namespace net
