#include "utility/http.h"

#include <memory>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "utility/net_utils.h"

namespace net::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

// The one I/O thread of the layer, for the life of the process.
class IoThread {
public:
    IoThread() : _guard(asio::make_work_guard(_ioc)) {
        _thread = std::thread([this] {
            set_thread_name("VorlinkHttpIo");
            _ioc.run();
        });
    }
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

} // namespace

std::future<Response> request(Method method, const Endpoint& endpoint, const std::vector<HeaderField>& headers,
                              const std::string& body, common::Duration timeout) {
    auto session = std::make_shared<Session>(io().context());
    session->host = endpoint.address_.host_;
    session->port = std::to_string(endpoint.address_.port_);
    session->req.method(verb_of(method));
    session->req.target(endpoint.path_.empty() ? "/" : endpoint.path_);
    session->req.version(11);
    session->req.set(beast::http::field::host, endpoint.address_.host_);
    for (const auto& h : headers)
        session->req.set(h.type == FieldType::content_type ? beast::http::field::content_type : beast::http::field::cookie,
                         h.content);
    session->req.body() = body;
    session->req.prepare_payload();
    auto future = session->promise.get_future();
    asio::post(io().context(), [session, timeout] { session->start(timeout); });
    return future;
}

} // namespace net::http
