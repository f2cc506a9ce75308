// The TrellisWare driver against a mutually authenticated HTTPS radio on
// 127.0.0.60:443 (its own network namespace), with certificates made at test time.
#include <sys/socket.h>

#include <cstdio>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TlsFixtures.h"
#include "trellisware/connection_driver_trellisware.h"
#include "utility/json_utils.h"

using namespace vorlink_test;
using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

Json::Value parse(const std::string& text) { return parse_json(text); }

// The radio thread adds an entry as soon as a request is read, before the reply is sent, so a
// request still waiting for its answer or about to be refused is listed too.
struct Exchange {
    std::string method, path, body;
};

// The radio's REST interface; it accepts only clients with a certificate of the test CA.
class FakeTrellisWare {
public:
    // The acceptor is bound and listening once the member initialisers have run, so a driver
    // started straight after construction finds the port open even if the thread has not reached
    // accept yet.
    explicit FakeTrellisWare(const TestCertificates& certs) : acceptor(ioc, {asio::ip::make_address("127.0.0.60"), 443}) {
        ssl.use_certificate_chain_file(certs.server_cert);
        ssl.use_private_key_file(certs.server_key, asio::ssl::context::pem);
        ssl.load_verify_file(certs.ca);
        // On a server, verify_peer alone asks for a client certificate but still lets in a client
        // that sends none; the second flag makes that handshake fail.
        ssl.set_verify_mode(asio::ssl::verify_peer | asio::ssl::verify_fail_if_no_peer_cert);
        thread = std::thread([this] { run(); });
    }
    // The flag is set before the socket is shut down, so the loop sees it when the blocked accept
    // returns. A slow reply notices it within one 100 ms step, which keeps the join short.
    ~FakeTrellisWare() {
        stop = true;
        ::shutdown(acceptor.native_handle(), SHUT_RDWR);
        thread.join();
    }
    // Returns a copy taken under the lock, because the radio thread may append while the test
    // walks the list.
    std::vector<Exchange> exchanges() {
        std::lock_guard lock(m);
        return log;
    }
    // The writes in order of arrival, refused ones included. It locks m through exchanges(), so
    // calling it with m already held would deadlock.
    std::vector<Exchange> posts() {
        std::vector<Exchange> out;
        for (auto& e : exchanges())
            if (e.method == "POST")
                out.push_back(e);
        return out;
    }
    // Guards the log and the reply fields below; a test takes it before changing them, since the
    // radio thread reads them for each request.
    std::mutex m;
    std::string preset = "0";
    std::string document = R"([{"frequency":2500000000,"bandwidth":10000000,"transmit_power":2000,"name":"A"},
                               {"frequency":2200000000,"bandwidth":4000000,"transmit_power":100,"name":"B"}])";
    // Differs from the 2000 in preset A, so a reading shows which of the two sources the driver
    // used.
    std::string override_mw = "1500";
    // Applies to writes of the document only; a write of the override is answered with 200
    // whatever this holds.
    unsigned document_write_status = 200;
    // Compared with the whole request path, so slowing "/raw/tww/configuration" leaves the longer
    // override path below it fast.
    std::string slow_path; // answered after 15 s

private:
    // Serves one connection at a time and one request on each, then closes it. A slow answer
    // therefore holds up the connections behind it.
    void run() {
        while (!stop) {
            beast::error_code ec;
            asio::ip::tcp::socket sock(ioc);
            acceptor.accept(sock, ec);
            if (ec || stop)
                return;
            beast::ssl_stream<asio::ip::tcp::socket> tls(std::move(sock), ssl);
            tls.handshake(asio::ssl::stream_base::server, ec);
            // A client that fails the handshake is dropped without a log entry and the radio goes
            // on serving; an empty exchange list thus means that no request was read.
            if (ec)
                continue;
            beast::flat_buffer buffer;
            beast::http::request<beast::http::string_body> req;
            beast::http::read(tls, buffer, req, ec);
            if (ec)
                continue;
            const std::string path(req.target());
            unsigned status = 200;
            std::string body;
            bool slow = false;
            {
                // The lock covers only the logging and the choice of reply. Holding it during the
                // slow wait below would block a test that calls exchanges() to see the pending
                // request.
                std::lock_guard lock(m);
                log.push_back({std::string(req.method_string()), path, req.body()});
                slow = path == slow_path;
                if (req.method() == beast::http::verb::get) {
                    // The preset number and the override are picked out by a part of their path; a
                    // GET for anything else receives the document.
                    body = path.find("active_preset") != std::string::npos ? preset
                           : path.find("override") != std::string::npos    ? override_mw
                                                                           : document;
                } else if (path.find("override") != std::string::npos) {
                    override_mw = req.body();
                } else {
                    // A refused write leaves the stored document as it was, so later reads still
                    // return the old values.
                    status = document_write_status;
                    if (status == 200)
                        document = req.body();
                    else
                        body = "<html>internal error</html>";
                }
            }
            // Up to 150 steps of 100 ms make the 15 s; short steps let the destructor cut the wait
            // off.
            for (int i = 0; slow && i < 150 && !stop; ++i)
                std::this_thread::sleep_for(100ms);
            beast::http::response<beast::http::string_body> res{static_cast<beast::http::status>(status), 11};
            res.body() = body;
            res.prepare_payload();
            // The error is not examined, because a client that gave up during a slow reply is
            // expected and the loop must carry on to the next connection.
            beast::http::write(tls, res, ec);
            tls.shutdown(ec);
        }
    }
    asio::io_context ioc;
    asio::ssl::context ssl{asio::ssl::context::tls_server};
    // Declared after ioc, which its initialiser uses; members are built in declaration order.
    asio::ip::tcp::acceptor acceptor;
    std::atomic<bool> stop{false};
    std::vector<Exchange> log;
    std::thread thread;
};

class TrellisWareTest : public ::testing::Test {
protected:
    void SetUp() override {
        VORLINK_REQUIRE_NETNS();
        // A skip here also skips the test body, but TearDown still runs, with both pointers null.
        if (!certs.ok)
            GTEST_SKIP() << "openssl could not make the test certificates";
        // The bundle as an installation provides it: client certificate, its CA, key.
        write_file(bundle(), read_file(certs.client_cert) + read_file(certs.ca) + read_file(certs.client_key));
        radio = std::make_unique<FakeTrellisWare>(certs);
    }
    std::string bundle() const { return certs.dir.file("bundle.pem"); }
    // The period and the callback are set before init, so that no early status is missed and tests
    // that wait for several cycles fit in their 5 s. A failed assertion here only returns from
    // this helper; the calling test goes on.
    void start(const std::string& pem_file) {
        driver = std::make_unique<ConnectionDriverTrellisWare>();
        driver->set_worker_period(100ms);
        driver->register_status_callback([this](const DriverStatusEnum& s) {
            // Statuses can arrive on a driver thread while the test thread reads the list.
            std::lock_guard lock(m);
            statuses.push_back(s);
        });
        ASSERT_TRUE(driver->init(parse(R"({"name":"TW","ip":"127.0.0.60","client_pem_file":")" + pem_file + "\"}")));
    }
    // Counts reports received so far, not the current state, so a status that came and went is
    // still seen.
    int count(DriverStatusEnum s) {
        std::lock_guard lock(m);
        return static_cast<int>(std::count(statuses.begin(), statuses.end(), s));
    }
    // The driver goes first: its callback uses m and statuses, which are declared after it and
    // would be destroyed before it. The radio follows once no client is left to keep its thread in
    // a read.
    void TearDown() override {
        driver.reset();
        radio.reset();
    }
    TestCertificates certs{"127.0.0.60"};
    LogCapture log;
    std::unique_ptr<FakeTrellisWare> radio;
    std::unique_ptr<ConnectionDriverTrellisWare> driver;
    std::mutex m;
    std::vector<DriverStatusEnum> statuses;
};

} // namespace

TEST_F(TrellisWareTest, ReadsTheRadioAndTheOverrideWinsOverThePreset) {
    start(bundle());
    ASSERT_TRUE(wait_until([&] { return driver->status() == DriverStatusEnum::CONNECTED; }, 5s));
    const Json::Value s = driver->connection_settings();
    EXPECT_EQ(s[0]["values"].size(), 81u);
    EXPECT_EQ(s[0]["values"][0], "1800000000");
    // The 81 choices run from 1800 to 2600 MHz in steps of 10, so 1800 + 70 * 10 = 2500.
    EXPECT_EQ(s[0]["index"], 70u); // 2500 MHz
    EXPECT_EQ(s[1]["index"], 3u);  // 10 MHz
    EXPECT_EQ(s[2]["index"], 0u) << "1500 mW from the override is not among the choices";
    EXPECT_EQ(s[2]["local"], true);
    const Json::Value p = driver->pairing_settings();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[2]["description"], "Pairing Frequency");
    EXPECT_EQ(p[3]["description"], "Pairing Bandwidth");
}

TEST_F(TrellisWareTest, ConfigureWritesTheOverrideFirstThenTheDocument) {
    start(bundle());
    ASSERT_TRUE(wait_until([&] { return driver->status() == DriverStatusEnum::CONNECTED; }, 5s));
    ASSERT_TRUE(driver->configure(parse(R"({"frequency":"2450000000","bandwidth":"20000000","tx_power":"500"})")));
    const auto posts = radio->posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].path, "/raw/tww/configuration/transmit_power_override_mw");
    EXPECT_EQ(posts[0].body, "500");
    EXPECT_EQ(posts[1].path, "/raw/tww/configuration");
    const Json::Value doc = parse(posts[1].body);
    // Read as 64 bits because 2450000000 is above the signed 32-bit limit of 2147483647. The
    // setting arrives as text and is written as a number.
    EXPECT_EQ(doc[0]["frequency"].asUInt64(), 2450000000ULL);
    EXPECT_EQ(doc[0]["bandwidth"], 20000000);
    EXPECT_EQ(doc[0]["transmit_power"], 500);
    EXPECT_EQ(doc[0]["name"], "A");
    // The whole array is posted back, so the preset that is not active must come through
    // unchanged.
    EXPECT_EQ(doc[1], parse(R"({"frequency":2200000000,"bandwidth":4000000,"transmit_power":100,"name":"B"})"));
    // The same values again: nothing written.
    ASSERT_TRUE(driver->configure(parse(R"({"frequency":"2450000000","bandwidth":"20000000","tx_power":"500"})")));
    EXPECT_EQ(radio->posts().size(), 2u);
    EXPECT_TRUE(log.contains("Frequency already set. Skipping."));
    EXPECT_TRUE(log.contains("tx_power already set. Skipping."));
    // A later change starts from the document as written, not as first read.
    ASSERT_TRUE(driver->configure(parse(R"({"bandwidth":"40000000"})")));
    const Json::Value later = parse(radio->posts().back().body);
    EXPECT_EQ(later[0]["frequency"].asUInt64(), 2450000000ULL);
    EXPECT_EQ(later[0]["bandwidth"], 40000000);
}

TEST_F(TrellisWareTest, ARefusedWriteIsNotRememberedAsApplied) {
    start(bundle());
    ASSERT_TRUE(wait_until([&] { return driver->status() == DriverStatusEnum::CONNECTED; }, 5s));
    {
        std::lock_guard lock(radio->m);
        radio->document_write_status = 500;
    }
    EXPECT_FALSE(driver->configure(parse(R"({"frequency":"2400000000"})")));
    EXPECT_TRUE(log.contains("Failed to set parameters"));
    {
        std::lock_guard lock(radio->m);
        radio->document_write_status = 200;
    }
    EXPECT_TRUE(driver->configure(parse(R"({"frequency":"2400000000"})")));
    // The radio logs the refused post as well, so two entries mean one refusal and one real retry;
    // a driver that had kept the refused value would have skipped the second.
    EXPECT_EQ(radio->posts().size(), 2u) << "written again after the refusal";
    EXPECT_EQ(driver->connection_settings()[0]["values"][driver->connection_settings()[0]["index"].asUInt()],
              "2400000000");
}

// A reading the driver cannot use is a failed reading, never a connected radio
// with an empty picture of its settings.
struct UnusableReading {
    std::string name, preset, document, logged;
};
void PrintTo(const UnusableReading& c, std::ostream* os) { *os << c.name; }
// WithParamInterface adds the parameter without a second ::testing::Test base, which the fixture
// already has.
class TrellisWareReadingTest : public TrellisWareTest, public ::testing::WithParamInterface<UnusableReading> {};

TEST_P(TrellisWareReadingTest, FailsTheReading) {
    {
        // Set before the driver starts, so its very first reading meets the unusable answer.
        std::lock_guard lock(radio->m);
        radio->preset = GetParam().preset;
        if (!GetParam().document.empty())
            radio->document = GetParam().document;
    }
    start(bundle());
    ASSERT_TRUE(wait_until([&] { return count(DriverStatusEnum::CONFIGURATION_ERROR) >= 1; }, 5s));
    EXPECT_NE(driver->status(), DriverStatusEnum::CONNECTED);
    // Looks at the whole history, so even a brief CONNECTED before the error fails the test.
    EXPECT_EQ(count(DriverStatusEnum::CONNECTED), 0);
    EXPECT_TRUE(log.contains(GetParam().logged));
}

INSTANTIATE_TEST_SUITE_P(
    TrellisWare, TrellisWareReadingTest,
    ::testing::Values(UnusableReading{"ActivePresetPastTheDocument", "5", "", "Failed to convert setings from json with"},
                      UnusableReading{"DocumentThatIsNotJson", "0", "<html>maintenance</html>",
                                      "Failed to get all radio settings"}),
    [](const auto& info) { return info.param.name; });

// The client certificate in this bundle is still the one the radio accepts, so the refusal has to
// come from the driver's check of the server.
TEST_F(TrellisWareTest, OnlyTheBundlesAuthorityIsTrusted) {
    // A bundle whose authority did not sign the radio: no exchange gets through.
    write_file(certs.dir.file("wrong.pem"),
               read_file(certs.client_cert) + read_file(certs.other_ca) + read_file(certs.client_key));
    start(certs.dir.file("wrong.pem"));
    ASSERT_TRUE(wait_until([&] { return count(DriverStatusEnum::CONFIGURATION_ERROR) >= 1; }, 5s));
    EXPECT_TRUE(radio->exchanges().empty());
    EXPECT_FALSE(driver->configure(parse(R"({"frequency":"2400000000"})")));
}

// A client identity that cannot be read (not installed yet, or an empty file) keeps the
// radio from connecting, and nothing is sent to it; once the bundle is installed a later
// cycle reads it and the radio connects, with the station still running.
TEST_F(TrellisWareTest, ABundleInstalledLaterIsRead) {
    for (const bool file_present : {false, true}) {
        SCOPED_TRACE(file_present ? "empty file" : "no file");
        const std::string later = certs.dir.file(file_present ? "empty.pem" : "later.pem");
        if (file_present)
            write_file(later, "");
        {
            std::lock_guard lock(m);
            // Both passes share one list and one radio, hence the clearing here and the baselines
            // below. No driver is alive at this point to add a late report.
            statuses.clear();
        }
        const int logged = log.count("Cannot read the TrellisWare client identity");
        const auto exchanged = radio->exchanges().size();
        start(later);
        // Three error reports show that the driver has tried repeatedly, which gives the "said
        // once" check below its meaning.
        ASSERT_TRUE(wait_until([&] { return count(DriverStatusEnum::CONFIGURATION_ERROR) >= 3; }, 5s));
        EXPECT_EQ(radio->exchanges().size(), exchanged);
        EXPECT_EQ(log.count("Cannot read the TrellisWare client identity"), logged + 1) << "said once, not every cycle";
        // Installed whole, as an installer puts a file in place.
        write_file(later + ".part", read_file(bundle()));
        // A rename within one directory replaces the target in a single step, so the driver cannot
        // read a half-written bundle.
        ASSERT_EQ(std::rename((later + ".part").c_str(), later.c_str()), 0);
        ASSERT_TRUE(wait_until([&] { return driver->status() == DriverStatusEnum::CONNECTED; }, 5s));
        EXPECT_GT(radio->exchanges().size(), exchanged);
        EXPECT_EQ(driver->connection_settings()[0]["index"], 70u);
        driver.reset();
    }
}

TEST_F(TrellisWareTest, DestroyingTheDriverEndsARequestInFlightPromptly) {
    {
        std::lock_guard lock(radio->m);
        radio->slow_path = "/raw/tww/configuration";
    }
    start(bundle());
    ASSERT_TRUE(wait_until(
        [&] {
            // The path is logged before the radio begins its wait, so seeing it last means the
            // request is still unanswered.
            const auto e = radio->exchanges();
            return !e.empty() && e.back().path == "/raw/tww/configuration";
        },
        5s));
    std::this_thread::sleep_for(200ms);
    const auto t0 = std::chrono::steady_clock::now();
    driver.reset();
    // The reply would take 15 s, so finishing in under 500 ms shows that destruction did not wait
    // for it.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
    std::lock_guard lock(m);
    EXPECT_EQ(statuses.back(), DriverStatusEnum::NOT_CONNECTED);
}

// Needs neither radio nor certificates: the driver here is never initialised.
TEST(TrellisWareBasicsTest, ConversionsAndTables) {
    int i = 7;
    // Leading blanks and a trailing unit are accepted; a text without a leading number or beyond
    // the range of int gives false, and the "MHz" case also shows that the old value is kept.
    EXPECT_TRUE(ConnectionDriverTrellisWare::convert(" 42 MHz", i));
    EXPECT_EQ(i, 42);
    EXPECT_FALSE(ConnectionDriverTrellisWare::convert("MHz", i));
    EXPECT_EQ(i, 42);
    EXPECT_FALSE(ConnectionDriverTrellisWare::convert("99999999999", i));
    long long ll = 0;
    EXPECT_TRUE(ConnectionDriverTrellisWare::convert("2450000000 Hz", ll));
    EXPECT_EQ(ll, 2450000000LL);
    ConnectionDriverTrellisWare d;
    EXPECT_EQ(d.get_frequencies().size(), 81u);
    // This table is in MHz, whereas the settings list gives the same choices as text in Hz, such
    // as "1800000000".
    EXPECT_EQ(d.get_frequencies().back(), 2600u);
    EXPECT_EQ(d.get_defaults()["pairing"]["tx_power"], 2000);
    EXPECT_FALSE(d.configure(parse(R"({"frequency":"2400000000"})")));
    EXPECT_FALSE(d.read_configuration().isMember("frequency")) << "not stored while not connected";
}
