// Every radio driver against a radio whose replies are valid JSON of the wrong
// kind (an array, a number, a text... where an object belongs, and the other way
// round), each driver on its own address in a network namespace of its own; and
// a fault inside a driver's own thread, which ends that driver only.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TlsFixtures.h"
#include "ps_mpu5/connection_driver_ps_mpu5.h"
#include "silvus/connection_driver_silvus.h"
#include "trellisware/connection_driver_trellisware.h"
#include "utility/json_utils.h"

using namespace vorlink_test;
using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

enum class Radio { PsMpu5, Silvus, TrellisWare };

const char* radioName(Radio radio) {
    return radio == Radio::PsMpu5 ? "PsMpu5" : radio == Radio::Silvus ? "Silvus" : "TrellisWare";
}

// A radio's management interface over HTTP (Silvus) or mutually authenticated
// HTTPS (TrellisWare): every request is answered by `answer` (path, body) with a
// body; what was asked is kept.
class HttpRadio {
public:
    using Answer = std::function<std::string(const std::string& path, const std::string& body)>;
    HttpRadio(const char* address, const TestCertificates* certs, Answer answer)
        : _answer(std::move(answer)), _acceptor(_ioc, {asio::ip::make_address(address), certs ? 443 : 80}) {
        if (certs) {
            _ssl = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
            _ssl->use_certificate_chain_file(certs->server_cert);
            _ssl->use_private_key_file(certs->server_key, asio::ssl::context::pem);
            _ssl->load_verify_file(certs->ca);
            _ssl->set_verify_mode(asio::ssl::verify_peer | asio::ssl::verify_fail_if_no_peer_cert);
        }
        _thread = std::thread([this] { run(); });
    }
    ~HttpRadio() {
        _stop = true;
        ::shutdown(_acceptor.native_handle(), SHUT_RDWR);
        _thread.join();
    }
    // The requests so far: path and body.
    std::vector<std::pair<std::string, std::string>> asked() {
        std::lock_guard lock(_mutex);
        return _asked;
    }

private:
    template <typename Stream>
    void serve(Stream& stream) {
        beast::error_code ec;
        beast::flat_buffer buffer;
        beast::http::request<beast::http::string_body> req;
        beast::http::read(stream, buffer, req, ec);
        if (ec)
            return;
        const std::string path(req.target());
        {
            std::lock_guard lock(_mutex);
            _asked.emplace_back(path, req.body());
        }
        beast::http::response<beast::http::string_body> res{beast::http::status::ok, 11};
        res.body() = _answer(path, req.body());
        res.prepare_payload();
        beast::http::write(stream, res, ec);
    }
    void run() {
        while (!_stop) {
            beast::error_code ec;
            asio::ip::tcp::socket sock(_ioc);
            _acceptor.accept(sock, ec);
            if (ec || _stop)
                return;
            if (!_ssl) {
                serve(sock);
                continue;
            }
            beast::ssl_stream<asio::ip::tcp::socket> tls(std::move(sock), *_ssl);
            tls.handshake(asio::ssl::stream_base::server, ec);
            if (ec)
                continue;
            serve(tls);
            tls.shutdown(ec);
        }
    }
    Answer _answer;
    asio::io_context _ioc;
    std::unique_ptr<asio::ssl::context> _ssl;
    asio::ip::tcp::acceptor _acceptor;
    std::atomic<bool> _stop{false};
    std::mutex _mutex;
    std::vector<std::pair<std::string, std::string>> _asked;
    std::thread _thread;
};

// One driver and the radio it manages, the radio answering with `reply`.
class RadioBench {
public:
    RadioBench(Radio radio, const std::string& reply) : _radio(radio), _certs(address(radio)) {
        if (!_certs.ok)
            return;
        switch (radio) {
        case Radio::PsMpu5:
            _websocket = std::make_unique<TlsWebsocketServer>(address(radio), 443, _certs, [this, reply](const std::string&) {
                ++_websocketRequests;
                return reply;
            });
            break;
        case Radio::Silvus:
            _http = std::make_unique<HttpRadio>(address(radio), nullptr,
                                                [reply](const std::string&, const std::string&) { return reply; });
            break;
        case Radio::TrellisWare:
            write_file(_certs.dir.file("bundle.pem"),
                       read_file(_certs.client_cert) + read_file(_certs.ca) + read_file(_certs.client_key));
            _http = std::make_unique<HttpRadio>(address(radio), &_certs,
                                                [reply](const std::string& path, const std::string&) {
                                                    if (path.find("active_preset") != std::string::npos)
                                                        return std::string("0");
                                                    if (path.find("override") != std::string::npos)
                                                        return std::string("1500");
                                                    return reply;
                                                });
            break;
        }
    }
    ~RadioBench() {
        _driver.reset();
        _http.reset();
        _websocket.reset();
    }
    bool ready() const { return _certs.ok; }

    // Starts the driver with callbacks that keep what it reports; when `throwing`,
    // the first call of either throws, as a broken caller's would.
    void start(bool throwing = false) {
        _throwOnce = throwing;
        auto status = [this](const DriverStatusEnum& s) {
            {
                std::lock_guard lock(_mutex);
                _statuses.push_back(s);
            }
            if (_throwOnce.exchange(false))
                throw std::runtime_error("status callback broke");
        };
        auto telemetry = [this](const std::string&) {
            if (_throwOnce.exchange(false))
                throw std::runtime_error("telemetry callback broke");
        };
        const std::string ip = address(_radio);
        switch (_radio) {
        case Radio::PsMpu5: {
            auto d = std::make_unique<ps_mpu5::ConnectionDriverPsMpu5>();
            d->set_worker_period(100ms);
            _driver = std::move(d);
            _configuration = R"({"name":"PsMpu5","ip":")" + ip + R"(","tls_ca_file":")" + _certs.ca + "\"}";
            break;
        }
        case Radio::Silvus: {
            auto d = std::make_unique<ConnectionDriverSilvus>();
            d->set_worker_period(100ms);
            _driver = std::move(d);
            // The beacon is asked every cycle: a sign of life after each reading.
            _configuration = R"({"name":"Silvus","ip":")" + ip + R"(","beacon":true})";
            break;
        }
        case Radio::TrellisWare: {
            auto d = std::make_unique<ConnectionDriverTrellisWare>();
            d->set_worker_period(100ms);
            _driver = std::move(d);
            _configuration =
                R"({"name":"TW","ip":")" + ip + R"(","client_pem_file":")" + _certs.dir.file("bundle.pem") + "\"}";
            break;
        }
        }
        _driver->register_status_callback(status);
        _driver->register_telemetry_callback(telemetry);
        ASSERT_TRUE(_driver->init(parse_json(_configuration)));
    }

    // How often the radio was asked what `what` names: a websocket request (MPU5),
    // a JSON-RPC method (Silvus), a REST path (TrellisWare).
    int asked(const std::string& what) {
        if (_radio == Radio::PsMpu5)
            return _websocketRequests;
        int n = 0;
        for (const auto& [path, body] : _http->asked())
            if (_radio == Radio::Silvus ? body.find("\"method\":\"" + what + "\"") != std::string::npos : path == what)
                ++n;
        return n;
    }
    // The JSON-RPC methods asked, in order (Silvus).
    std::vector<std::string> methods() {
        std::vector<std::string> out;
        for (const auto& [path, body] : _http->asked()) {
            Json::Value call;
            if (string_to_json(body, &call) && call.isObject() && call["method"].isString())
                out.push_back(call["method"].asString());
        }
        return out;
    }
    // The driver asked the radio again after its reply was refused.
    bool askedAgain() {
        switch (_radio) {
        case Radio::PsMpu5: return asked("") >= 3;
        case Radio::Silvus: return asked("mcast_xor_disable") >= 2;
        case Radio::TrellisWare: return asked("/raw/tww/configuration") >= 2;
        }
        return false;
    }
    // The driver took in every reading of the reply and went on: connected, and for
    // Silvus every reading of the connection sequence, the position's, and a call of
    // a later cycle (the beacon's) after that.
    bool readAll() {
        if (_radio != Radio::Silvus)
            return _driver->status() == DriverStatusEnum::CONNECTED;
        const auto m = methods();
        const auto gps = std::find(m.begin(), m.end(), "gps_mode");
        return std::find(m.begin(), m.end(), "power_dBm") != m.end() && gps != m.end() && std::next(gps) != m.end();
    }
    int reported(DriverStatusEnum s) {
        std::lock_guard lock(_mutex);
        return static_cast<int>(std::count(_statuses.begin(), _statuses.end(), s));
    }
    ConnectionDriver& driver() { return *_driver; }
    void stop() { _driver.reset(); }

    static const char* address(Radio radio) {
        switch (radio) {
        case Radio::PsMpu5: return "127.0.0.40";
        case Radio::Silvus: return "127.0.0.50";
        case Radio::TrellisWare: return "127.0.0.60";
        }
        return "";
    }

private:
    Radio _radio;
    TestCertificates _certs;
    std::unique_ptr<TlsWebsocketServer> _websocket;
    std::atomic<int> _websocketRequests{0};
    std::unique_ptr<HttpRadio> _http;
    std::unique_ptr<ConnectionDriver> _driver;
    std::string _configuration;
    std::atomic<bool> _throwOnce{false};
    std::mutex _mutex;
    std::vector<DriverStatusEnum> _statuses;
};

// JSON of every kind but the object, and the empty object.
const std::vector<std::pair<std::string, std::string>>& kinds() {
    static const std::vector<std::pair<std::string, std::string>> k = {
        {"EmptyArray", "[]"}, {"Array", "[1,\"2\"]"}, {"Number", "5"},     {"Negative", "-1.5"},
        {"Text", "\"x\""},    {"True", "true"},      {"Null", "null"},    {"EmptyObject", "{}"}};
    return k;
}

struct ReplyCase {
    std::string name;
    Radio radio;
    std::string reply;
    bool connects; // the reply is a usable answer after all
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name << ": " << c.reply; }

std::string with(const std::string& pattern, const std::string& kind) {
    const auto at = pattern.find('@');
    return pattern.substr(0, at) + kind + pattern.substr(at + 1);
}

std::vector<ReplyCase> cases() {
    struct Placement {
        Radio radio;
        const char* name;
        const char* pattern; // '@' stands for the kind
        std::function<bool(const std::string&)> connects;
    };
    auto never = [](const std::string&) { return false; };
    auto always = [](const std::string&) { return true; };
    const std::vector<Placement> placements = {
        // MPU5: the whole reply, its "variables", one variable, one variable's value.
        {Radio::PsMpu5, "Reply", "@", never},
        {Radio::PsMpu5, "Variables", R"({"variables":@})", [](const std::string& k) { return k == "{}"; }},
        {Radio::PsMpu5, "Variable", R"({"variables":{"radio1_frequency":@}})", never},
        {Radio::PsMpu5, "Neighbours", R"({"variables":{"waverelay_neighbors_json":{"value":@}}})", always},
        {Radio::PsMpu5, "NeighbourEntry", R"({"variables":{"waverelay_neighbors_json":{"value":[@]}}})", always},
        {Radio::PsMpu5, "Error", R"({"error":@,"variables":{}})", never},
        // Silvus: the whole reply, and the "result" that every call's reading takes apart.
        {Radio::Silvus, "Reply", "@", never},
        {Radio::Silvus, "Result", R"({"jsonrpc":"2.0","id":"m","result":@})", always},
        // TrellisWare: the configuration document, its active preset, a preset's value.
        {Radio::TrellisWare, "Document", "@", never},
        {Radio::TrellisWare, "Preset", "[@]", [](const std::string& k) { return k == "{}"; }},
        {Radio::TrellisWare, "PresetValue", R"([{"frequency":@,"bandwidth":10000000,"transmit_power":2000}])",
         [](const std::string& k) { return k[0] != '[' && k[0] != '{'; }},
    };
    std::vector<ReplyCase> out;
    for (const auto& p : placements)
        for (const auto& [name, kind] : kinds()) {
            out.push_back({std::string(radioName(p.radio)) + p.name + name, p.radio, with(p.pattern, kind), p.connects(kind)});
        }
    return out;
}

class RadioReplyTest : public ::testing::TestWithParam<ReplyCase> {
protected:
    void SetUp() override { VORLINK_REQUIRE_NETNS(); }
    LogCapture log;
};

} // namespace

// The driver takes the reply apart without an exception escaping its thread (which
// would end the program): it reads on, reporting the reply refused where it is no
// answer, connected where it is one.
TEST_P(RadioReplyTest, AReplyOfAnyKindEndsNothing) {
    const ReplyCase& c = GetParam();
    RadioBench bench(c.radio, c.reply);
    if (!bench.ready())
        GTEST_SKIP() << "openssl could not make the test certificates";
    bench.start();
    if (c.connects) {
        ASSERT_TRUE(wait_until([&] { return bench.readAll(); }, 20s));
        EXPECT_GE(bench.reported(DriverStatusEnum::CONNECTED), 1);
    } else {
        // Refused, and asked again after the pause (MPU5: the connection is made again
        // and polled again).
        ASSERT_TRUE(wait_until([&] { return bench.askedAgain(); }, 20s));
        if (c.radio != Radio::Silvus)
            EXPECT_GE(bench.reported(DriverStatusEnum::CONFIGURATION_ERROR), 1);
        EXPECT_EQ(bench.reported(DriverStatusEnum::CONNECTED), 0);
    }
    EXPECT_FALSE(log.contains("stopped by an internal fault"));
    bench.stop();
}

INSTANTIATE_TEST_SUITE_P(Drivers, RadioReplyTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

class DriverFaultTest : public ::testing::TestWithParam<Radio> {
protected:
    void SetUp() override { VORLINK_REQUIRE_NETNS(); }
    LogCapture log;
};

// A fault that escapes a driver's own thread (here callbacks that throw) ends that
// thread with a logged error and the driver in error; the program goes on, and the
// driver can still be removed.
TEST_P(DriverFaultTest, AFaultInADriversThreadEndsThatDriverOnly) {
    const Radio radio = GetParam();
    const std::string usable = radio == Radio::PsMpu5 ? R"({"variables":{}})"
                               : radio == Radio::Silvus
                                   ? R"({"jsonrpc":"2.0","id":"m","result":["1"]})"
                                   : R"([{"frequency":2500000000,"bandwidth":10000000,"transmit_power":2000}])";
    RadioBench bench(radio, usable);
    if (!bench.ready())
        GTEST_SKIP() << "openssl could not make the test certificates";
    bench.start(true);
    ASSERT_TRUE(wait_until([&] { return log.contains("stopped by an internal fault"); }, 20s));
    EXPECT_TRUE(log.contains("callback broke")) << "the fault's own text is told";
    EXPECT_TRUE(log.contains("Driver " + bench.driver().name() + " worker"));
    EXPECT_TRUE(wait_until([&] { return bench.reported(DriverStatusEnum::CONNECTION_ERROR) == 1; }, 5s));
    EXPECT_EQ(bench.driver().status(), DriverStatusEnum::CONNECTION_ERROR) << "told in error, not left as it was";
    bench.stop();
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriverFaultTest, ::testing::Values(Radio::PsMpu5, Radio::Silvus, Radio::TrellisWare),
                         [](const auto& info) { return std::string(radioName(info.param)); });
