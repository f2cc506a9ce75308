/*
 * Runs HTTP and HTTPS exchanges on one shared I/O thread and hands each result back through a
 * future. A request function builds a session on the caller's thread, takes its future and posts
 * start(); from then on the steps run as a chain of handlers on the I/O thread, so session state
 * needs no lock. Each handler captures a shared pointer that keeps its session alive. Waiting on
 * the I/O thread for a pending future would block for good, since that thread is the one that
 * completes it.
 */
#include "utility/http.h"

#include <memory>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "utility/log.h"
#include "utility/net_utils.h"
#include "utility/thread_guard.h"

namespace net::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

// The one I/O thread of the layer, for the life of the process.
class IoThread {
public:
    // The work guard keeps run() from returning while no exchange is pending. The thread starts in
    // the body, when _ioc and _guard are already built.
    IoThread() : _guard(asio::make_work_guard(_ioc)) {
        _thread = std::thread([this] {
            set_thread_name("VorlinkHttpIo");
            // A handler that fails ends its own exchange only: the thread serves the others on.
            while (!utility::run_guarded("HTTP exchange", [this] { _ioc.run(); })) {
            }
        });
    }
    // stop() makes run() return without waiting for unfinished exchanges, so the join does not
    // last as long as their time-outs.
    ~IoThread() {
        _guard.reset();
        _ioc.stop();
        _thread.join();
    }
    asio::io_context& context() { return _ioc; }

private:
    asio::io_context _ioc;
    asio::executor_work_guard<asio::io_context::executor_type> _guard;
    std::thread _thread;
};

IoThread& io() {
    static IoThread thread;
    return thread;
}

beast::http::verb verb_of(Method m) {
    switch (m) {
    case Method::get: return beast::http::verb::get;
    case Method::head: return beast::http::verb::head;
    case Method::post: return beast::http::verb::post;
    case Method::put: return beast::http::verb::put;
    case Method::options: return beast::http::verb::options;
    }
    return beast::http::verb::get;
}

// A plain exchange. Its handlers run one after another and each path ends in a single fail() or
// set_value(), so the promise is fulfilled once.
struct Session : std::enable_shared_from_this<Session> {
    explicit Session(asio::io_context& ioc) : resolver(ioc), stream(ioc) {}
    tcp::resolver resolver;
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    beast::http::request<beast::http::string_body> req;
    beast::http::response<beast::http::string_body> res;
    std::promise<Response> promise;
    std::string port;
    std::string host;

    void fail(const char* step, const beast::error_code& ec) {
        promise.set_exception(std::make_exception_ptr(std::runtime_error(std::string(step) + " failed with: " + ec.message())));
    }
    void start(common::Duration timeout) {
        // Set once and not renewed, so connecting, writing and reading share what name resolution
        // leaves: with 20 s and a 5 s lookup, 15 s remain.
        stream.expires_after(timeout);
        auto self = shared_from_this();
        resolver.async_resolve(host, port, [self](beast::error_code ec, tcp::resolver::results_type results) {
            if (ec)
                return self->fail("Hostname resolution", ec);
            self->stream.async_connect(results, [self](beast::error_code ec, const tcp::endpoint&) {
                if (ec)
                    return self->fail("Connecting to socket", ec);
                beast::http::async_write(self->stream, self->req, [self](beast::error_code ec, std::size_t) {
                    if (ec)
                        return self->fail("Writing to socket", ec);
                    beast::http::async_read(self->stream, self->buffer, self->res,
                                            [self](beast::error_code ec, std::size_t) {
                                                if (ec)
                                                    return self->fail("Reading response", ec);
                                                // The whole response is in hand, so an error from
                                                // shutdown, say because the peer closed first,
                                                // changes nothing.
                                                beast::error_code ignored;
                                                self->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
                                                self->promise.set_value(
                                                    Response{self->res.result_int(), self->res.body()});
                                            });
                });
            });
        });
    }
};

void fill(beast::http::request<beast::http::string_body>& req, Method method, const Endpoint& endpoint,
          const std::vector<HeaderField>& headers, const std::string& body) {
    req.method(verb_of(method));
    req.target(endpoint.path_.empty() ? "/" : endpoint.path_);
    req.version(11);
    req.set(beast::http::field::host, endpoint.address_.host_);
    // set() replaces a field of the same name, so of two cookie entries the last one is sent.
    for (const auto& h : headers)
        req.set(h.type == FieldType::content_type ? beast::http::field::content_type : beast::http::field::cookie,
                h.content);
    req.body() = body;
    // Derives Content-Length from the body, so it must follow the assignment above.
    req.prepare_payload();
}

// Loads a PEM bundle into the context: its authority certificates as the only
// trust anchors, its first certificate and its key as the client identity.
bool load_bundle(asio::ssl::context& ctx, const std::string& pem) {
    SSL_CTX* native = ctx.native_handle();
    X509_STORE* store = X509_STORE_new();
    // The context takes ownership of the store, so it is not freed here, and the store it held
    // before is dropped.
    SSL_CTX_set_cert_store(native, store);
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    bool first = true, ok = false;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        // Given a client certificate, an authority and a key, the first pass sets the identity and
        // the second adds the authority to the store. An authority that comes first serves as
        // both.
        if (first) {
            ok = SSL_CTX_use_certificate(native, cert) == 1;
            first = false;
        }
        if (X509_check_ca(cert) > 0)
            X509_STORE_add_cert(store, cert);
        X509_free(cert);
    }
    BIO_free(bio);
    // The loop ends on a failed read, which leaves an entry in OpenSSL's per-thread error queue;
    // left there, it could be taken for the error of a later call.
    ERR_clear_error();
    // The first BIO is used up. A fresh one finds the key wherever it stands, as the PEM reader
    // skips blocks of other types.
    bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!key)
        return false;
    ok = ok && SSL_CTX_use_PrivateKey(native, key) == 1;
    EVP_PKEY_free(key);
    return ok;
}

// A TLS exchange. Unlike the plain one, two paths race to end it, the handler chain and the timer,
// and `finished` lets the first one win.
struct SecureSession : std::enable_shared_from_this<SecureSession> {
    SecureSession(asio::io_context& ioc, std::shared_ptr<asio::ssl::context> c)
        : ctx(std::move(c)), resolver(ioc), stream(ioc, *ctx), timer(ioc) {}
    // Declared before stream, whose initialiser dereferences it: members are built in declaration
    // order.
    std::shared_ptr<asio::ssl::context> ctx;
    tcp::resolver resolver;
    beast::ssl_stream<beast::tcp_stream> stream;
    asio::steady_timer timer;
    beast::flat_buffer buffer;
    beast::http::request<beast::http::string_body> req;
    beast::http::response<beast::http::string_body> res;
    std::promise<Response> promise;
    std::string host, port;
    bool finished = false;
    bool timed_out = false;

    void finish(std::uint32_t status, std::string text = {}) {
        // A second set_value() would throw std::future_error; handlers aborted after a time-out
        // end here.
        if (finished)
            return;
        finished = true;
        timer.cancel();
        promise.set_value(Response{status, std::move(text)});
    }
    void fail(const char* step, const beast::error_code& ec, std::uint32_t status) {
        VL_DEBUG("{} failed with: {}", step, ec.message());
        finish(timed_out ? 408 : status);
    }
    void start(common::Duration timeout) {
        auto self = shared_from_this();
        timer.expires_after(timeout);
        timer.async_wait([self](beast::error_code ec) {
            // Cancelling the timer calls this with an error; `finished` covers an expiry that was
            // already queued when the exchange ended.
            if (ec || self->finished)
                return;
            self->timed_out = true;
            // Closing the socket and cancelling the lookup make the pending step complete with an
            // error, which releases its hold on the session.
            beast::get_lowest_layer(self->stream).close();
            self->resolver.cancel();
            self->finish(408);
        });
        resolver.async_resolve(host, port, [self](beast::error_code ec, tcp::resolver::results_type results) {
            if (ec)
                return self->fail("Hostname resolution", ec, 404);
            beast::get_lowest_layer(self->stream).async_connect(results, [self](beast::error_code ec, const tcp::endpoint&) {
                if (ec)
                    return self->fail("Connecting to socket", ec, 404);
                self->stream.async_handshake(asio::ssl::stream_base::client, [self](beast::error_code ec) {
                    if (ec)
                        return self->fail("SSL handshake", ec, 401);
                    beast::http::async_write(self->stream, self->req, [self](beast::error_code ec, std::size_t) {
                        if (ec)
                            return self->fail("Writing to socket", ec, 400);
                        beast::http::async_read(self->stream, self->buffer, self->res,
                                                [self](beast::error_code ec, std::size_t) {
                                                    if (ec)
                                                        return self->fail("Reading response", ec, 404);
                                                    beast::get_lowest_layer(self->stream).close();
                                                    self->finish(self->res.result_int(), self->res.body());
                                                });
                    });
                });
            });
        });
    }
};

} // namespace

std::future<Response> secure_request(Method method, const Endpoint& endpoint, const std::vector<HeaderField>& headers,
                                     const std::string& body, common::Duration timeout, const std::string& pem) {
    // A new context for each call keeps one bundle's trust anchors and identity out of other
    // requests.
    auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tlsv12_client);
    ctx->set_options(asio::ssl::context::no_compression | asio::ssl::context::default_workarounds);
    ctx->set_verify_mode(asio::ssl::verify_peer);
    std::promise<Response> failed;
    if (pem.empty()) {
        ctx->set_default_verify_paths();
    } else if (!load_bundle(*ctx, pem)) {
        VL_DEBUG("SSL handshake failed with: the identity bundle holds no usable certificate and key");
        // The same status as a failed handshake, given at once with no connection made.
        failed.set_value(Response{401, {}});
        return failed.get_future();
    }
    // Made only after the bundle is loaded: the stream takes its certificate and key from the
    // context at construction.
    auto session = std::make_shared<SecureSession>(io().context(), ctx);
    session->host = endpoint.address_.host_;
    session->port = std::to_string(endpoint.address_.port_);
    // verify_peer alone checks the chain; this callback also requires the certificate to name the
    // host.
    session->stream.set_verify_callback(asio::ssl::host_name_verification(endpoint.address_.host_));
    SSL_set_tlsext_host_name(session->stream.native_handle(), endpoint.address_.host_.c_str());
    fill(session->req, method, endpoint, headers, body);
    // After the post the session belongs to the I/O thread, so the future is taken first.
    auto future = session->promise.get_future();
    asio::post(io().context(), [session, timeout] { session->start(timeout); });
    return future;
}

std::future<Response> request(Method method, const Endpoint& endpoint, const std::vector<HeaderField>& headers,
                              const std::string& body, common::Duration timeout) {
    auto session = std::make_shared<Session>(io().context());
    session->host = endpoint.address_.host_;
    session->port = std::to_string(endpoint.address_.port_);
    fill(session->req, method, endpoint, headers, body);
    auto future = session->promise.get_future();
    asio::post(io().context(), [session, timeout] { session->start(timeout); });
    return future;
}

} // namespace net::http
