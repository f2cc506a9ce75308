// The Silvus driver against a JSON-RPC radio on 127.0.0.50:80 that sends RSSI
// reports to UDP 2000, in a network namespace of its own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "silvus/connection_driver_silvus.h"
#include "utility/json_utils.h"

using namespace vorlink_test;
using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

// Shorter name for parse_json(), so text that is not JSON counts as a test failure here too,
// including a request body that the fake radio receives.
Json::Value parse(const std::string& text) { return parse_json(text); }

using Ext = ConnectionDriverSilvus::RadioStatusExtensions;

// Builds a datagram as the radio would send it: the header 0x1391 (5009) with length 0, then one
// record for each pair. A record is a big-endian type, a two-byte length and the value as text, so
// {5000, "45"} becomes 0x13 0x88 0 2 '4' '5'. The high length byte is fixed at 0, which limits a
// value to 255 bytes.
std::vector<unsigned char> report(const std::vector<std::pair<int, std::string>>& records) {
    std::vector<unsigned char> d = {0x13, 0x91, 0, 0};
    for (const auto& [type, value] : records) {
        d.push_back(static_cast<unsigned char>(type >> 8));
        d.push_back(static_cast<unsigned char>(type & 0xFF));
        d.push_back(0);
        d.push_back(static_cast<unsigned char>(value.size()));
        d.insert(d.end(), value.begin(), value.end());
    }
    return d;
}

// A Silvus radio: answers JSON-RPC calls from a table of results, records them.
class FakeSilvus {
public:
    // The acceptor is bound and listening once it is constructed, so a driver may connect as soon
    // as the constructor returns. The thread starts last because run() reads the results filled in
    // just before.
    explicit FakeSilvus(const char* address = "127.0.0.50") : acceptor(ioc, {asio::ip::make_address(address), 80}) {
        results = parse(R"({"nw_name":["OLDNETWORK"],"enc_profile":["0","256"],"enc_key":["old-radio-key"],
            "freq_bw":["2490","10"],"power_dBm":["30"],"battery_percent":["87%"],
            "gps_mode":["locked-2d"],"gps_coordinates":["47.5","8.25","400"]})");
        thread = std::thread([this] { run(); });
    }
    ~FakeSilvus() {
        // The flag has to be set before the shutdown: the shutdown wakes the blocking accept(),
        // and run() then looks at the flag. The flag also cuts short a slow answer, which would
        // otherwise hold up join() for up to 15 s.
        stop = true;
        ::shutdown(acceptor.native_handle(), SHUT_RDWR);
        thread.join();
    }
    // Returns a copy, so the caller can index it while the radio goes on recording. It takes m
    // itself, so neither this nor methods() may be called with m held.
    std::vector<Json::Value> calls() {
        std::lock_guard lock(m);
        return received;
    }
    std::vector<std::string> methods() {
        std::vector<std::string> out;
        for (const auto& c : calls())
            out.push_back(c["method"].asString());
        return out;
    }
    // run() holds this while it records a call and looks up its answer. Take it to change the
    // tables while the radio is running.
    std::mutex m;
    Json::Value results;
    std::string slow_method; // answered after 15 s
    std::set<std::string> refused;

private:
    // Serves one connection at a time and one request on each; the socket closes at the end of the
    // loop body.
    void run() {
        while (!stop) {
            beast::error_code ec;
            asio::ip::tcp::socket sock(ioc);
            acceptor.accept(sock, ec);
            if (ec || stop)
                return;
            beast::flat_buffer buffer;
            beast::http::request<beast::http::string_body> req;
            beast::http::read(sock, buffer, req, ec);
            if (ec)
                continue;
            Json::Value call = parse(req.body());
            bool slow = false;
            Json::Value body;
            {
                // The call is recorded before its answer goes out, so a test can see a request
                // that is still waiting for its reply.
                std::lock_guard lock(m);
                received.push_back(call);
                const std::string method = call["method"].asString();
                slow = method == slow_method;
                body["jsonrpc"] = "2.0";
                // The id sent back is the method name, not the id of the call; the two agree
                // because the driver uses the method name as its id.
                body["id"] = method;
                if (refused.count(method))
                    body["error"] = "refused";
                else
                    body["result"] = results.isMember(method) ? results[method] : parse("[]");
                // A write replaces the stored value only for a method already in the table, and
                // after the answer was chosen. Writing nw_name ["NEWNETWORK"] thus returns
                // ["OLDNETWORK"], and the next read returns the new name. A refused write changes
                // nothing.
                if (!refused.count(method) && call.isMember("params") && results.isMember(method))
                    results[method] = call["params"];
            }
            // The wait is outside the lock, so calls() still works while the request hangs. It
            // sleeps in steps of 100 ms to notice stop soon.
            if (slow)
                for (int i = 0; i < 150 && !stop; ++i)
                    std::this_thread::sleep_for(100ms);
            beast::http::response<beast::http::string_body> res{beast::http::status::ok, 11};
            res.body() = json_to_string(body, false);
            res.prepare_payload();
            beast::http::write(sock, res, ec);
        }
    }
    asio::io_context ioc;
    asio::ip::tcp::acceptor acceptor;
    std::atomic<bool> stop{false};
    std::vector<Json::Value> received;
    std::thread thread;
};

class SilvusTest : public ::testing::Test {
protected:
    void SetUp() override { VORLINK_REQUIRE_NETNS(); }
    // Brings the driver up and returns once its startup writes are done. The text in extra is
    // pasted in before the closing brace, so it has to begin with a comma, as in ,"beacon":true.
    void start(const std::string& extra = "") {
        driver = std::make_unique<ConnectionDriverSilvus>();
        driver->set_worker_period(100ms);
        driver->register_status_callback([this](const DriverStatusEnum& s) {
            std::lock_guard lock(m);
            statuses.push_back(s);
        });
        driver->register_telemetry_callback([this](const std::string& t) {
            std::lock_guard lock(m);
            telemetry.push_back(parse(t));
        });
        // Channel, bandwidth and power equal what the fake radio already holds, while network id
        // and key differ. That difference decides which writes the connection sequence makes.
        ASSERT_TRUE(driver->init(parse(R"({"name":"Silvus","ip":"127.0.0.50","battery":true,
            "network_id":"NEWNETWORK","encryption_key":"new-key","encryption_method":"AES ECB 256",
            "channel":"2490","bandwidth":"10","tx_power":"30")" + extra + "}")));
        ASSERT_TRUE(wait_until([&] { return driver->status() == DriverStatusEnum::CONNECTED; }, 5s));
        // CONNECTED alone is not enough: the flash write ends the startup writes, and tests that
        // count or index calls need those to be over.
        ASSERT_TRUE(wait_until([&] {
            const auto ms = radio.methods();
            return std::find(ms.begin(), ms.end(), "setenvlinsingle") != ms.end();
        }, 5s));
    }
    // Searches from the newest message back and returns null when none has the key, which is what
    // the callers poll for.
    Json::Value telemetry_with(const std::string& key) {
        std::lock_guard lock(m);
        for (auto it = telemetry.rbegin(); it != telemetry.rend(); ++it)
            if (it->isMember(key))
                return *it;
        return Json::Value();
    }
    void send_report(const std::string& from, const std::vector<unsigned char>& d) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &a.sin_addr);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(2000);
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        close(fd);
    }
    // The driver has to go first: its callbacks use m, statuses and telemetry, which are declared
    // after it and would otherwise be destroyed before it.
    void TearDown() override { driver.reset(); }

    LogCapture log;
    FakeSilvus radio;
    std::unique_ptr<ConnectionDriverSilvus> driver;
    std::mutex m;
    std::vector<DriverStatusEnum> statuses;
    std::vector<Json::Value> telemetry;
};

} // namespace

// --- RSSI reports -------------------------------------------------------------------------

struct ReportCase {
    std::string name;
    std::vector<std::pair<int, std::string>> records;
    // Expected values after decoding; 0 stands for a value that the records do not provide.
    int rssi, rssi1, rssi2, snr, noise;
};
class SilvusReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(SilvusReportTest, Decoded) {
    const auto d = report(GetParam().records);
    Ext e;
    ASSERT_TRUE(ConnectionDriverSilvus::parse_rssi_report(d.data(), d.size(), e));
    EXPECT_EQ(e._rssi, GetParam().rssi);
    EXPECT_EQ(e._rssi1, GetParam().rssi1);
    EXPECT_EQ(e._rssi2, GetParam().rssi2);
    EXPECT_EQ(e._snr, GetParam().snr);
    EXPECT_EQ(e._noise, GetParam().noise);
}

// In Plain the SNR is 45 - 20 = 25, and in NoSignalRecords it is 0 - (-90) = 90.
// WeakUsesSyncPowers keeps 950 and 960 as the two antenna values but expects 0 for the combined
// RSSI, and takes the SNR of 19 from the sync powers 5100 and 5151 instead of from the noise.
INSTANTIATE_TEST_SUITE_P(
    Cases, SilvusReportTest,
    ::testing::Values(ReportCase{"Plain", {{5000, "45"}, {5001, "50"}, {5004, "20"}}, 45, 45, 50, 25, 20},
                      ReportCase{"WeakUsesSyncPowers",
                                 {{5000, "950"}, {5001, "960"}, {5004, "945"}, {5005, "5100"}, {5006, "5151"}},
                                 0, 950, 960, 19, 945},
                      // Equal sync powers have no ratio: no SNR instead of a division by zero.
                      ReportCase{"EqualSyncPowers", {{5004, "5"}, {5005, "300"}, {5006, "300"}}, 0, 0, 0, 0, 5},
                      ReportCase{"NoSignalRecords", {{5004, "-90"}}, 0, 0, 0, 90, -90}),
    [](const auto& info) { return info.param.name; });

TEST(SilvusReportTest, OnlyReportsAreTakenAndNothingPastTheDatagramIsRead) {
    Ext e;
    // Starts with 0x1388 (5000), the type of a record, where a report has 0x1391.
    const unsigned char not_a_report[] = {0x13, 0x88, 0, 2, '4', '5'};
    EXPECT_FALSE(ConnectionDriverSilvus::parse_rssi_report(not_a_report, sizeof not_a_report, e));
    // A length that reaches past the received bytes takes only what is there.
    std::vector<unsigned char> cut = {0x13, 0x91, 0, 0, 0x13, 0x88, 0, 200, '4', '2'};
    // The bytes after the datagram are all the digit 9, so reading on would turn 42 into a longer
    // number. The record claims 200 bytes, but only two of the ten bytes passed are its value.
    std::vector<unsigned char> buffer(255, '9');
    std::copy(cut.begin(), cut.end(), buffer.begin());
    ASSERT_TRUE(ConnectionDriverSilvus::parse_rssi_report(buffer.data(), cut.size(), e));
    EXPECT_EQ(e._rssi1, 42);
    // Starts at a value other than the expected one, so the 19 must come from the call.
    int snr = 1;
    ConnectionDriverSilvus::compute_sync_snr_db(5100, 5151, snr);
    EXPECT_EQ(snr, 19);
}

// --- against the radio -------------------------------------------------------------------

TEST_F(SilvusTest, ConnectionSequenceReadsTheRadioAndWritesThePairingValues) {
    start();
    const auto ms = radio.methods();
    // Four calls set up the RSSI reports, three switch encryption locks off, and five read the
    // current settings. start() has seen the later flash write, so at least twelve calls are
    // there.
    const std::vector<std::string> first(ms.begin(), ms.begin() + 12);
    EXPECT_EQ(first, (std::vector<std::string>{"mcast_xor_disable", "rssi_report_address", "rssi_report_period",
                                               "rssi_report_enable", "enc_disable", "enc_disable_confirm",
                                               "enc_key_volatile_disable", "nw_name", "enc_profile", "enc_key",
                                               "freq_bw", "power_dBm"}));
    const auto calls = radio.calls();
    EXPECT_EQ(calls[1]["params"], parse(R"(["127.0.0.1","2000"])"));
    EXPECT_EQ(calls[0]["id"], "mcast_xor_disable");
    // Then only what differs: the network id and the key, and the flash write.
    std::vector<std::string> writes(ms.begin() + 12, ms.end());
    // Cuts off the periodic status requests that may already have followed the flash write.
    writes.resize(3);
    EXPECT_EQ(writes, (std::vector<std::string>{"nw_name", "enc_key", "setenvlinsingle"}));
    EXPECT_EQ(calls[12]["params"], parse(R"(["NEWNETWORK"])"));
    // LogCapture sets the trace level, so this covers the most detailed lines as well: neither the
    // new key nor the one read from the radio may appear.
    for (const auto& l : log.lines()) {
        EXPECT_EQ(l.find("new-key"), std::string::npos) << l;
        EXPECT_EQ(l.find("old-radio-key"), std::string::npos) << l;
    }
    const Json::Value settings = driver->connection_settings();
    EXPECT_EQ(settings[0]["index"], 16);
    EXPECT_EQ(settings[1]["index"], 1);
    // The list goes up in steps of 1 dB from 10 dBm, so index 20 is 30 dBm. The watts follow from
    // 10^(dBm/10) mW: 30 dBm is 1000 mW or 1.000 W, and 10 dBm is 10 mW or 0.010 W.
    EXPECT_EQ(settings[2]["values"].size(), 27u);
    EXPECT_EQ(settings[2]["labels"][20], "30 dBm - 1.000 W");
    EXPECT_EQ(settings[2]["labels"][0], "10 dBm - 0.010 W");
    EXPECT_EQ(driver->pairing_settings().size(), 6u);
    EXPECT_EQ(driver->custom_settings().at("max_tx_power_en"), "0");
}

TEST_F(SilvusTest, BandwidthOnlyChangeIsOneRequestWithoutFlash) {
    start();
    const auto before = radio.calls().size();
    ASSERT_TRUE(driver->configure(parse(R"({"bandwidth":"20"})")));
    const auto calls = radio.calls();
    std::vector<Json::Value> sent(calls.begin() + before, calls.end());
    std::vector<Json::Value> writes;
    // The worker keeps polling during the test; its reads carry no params, so this leaves just the
    // writes.
    for (const auto& c : sent)
        if (c.isMember("params"))
            writes.push_back(c);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0]["method"], "freq_bw");
    // One method holds both frequency and bandwidth, so the unchanged 2490 has to be sent along
    // with the new 20.
    EXPECT_EQ(writes[0]["params"], parse(R"(["2490","20"])"));
    for (const auto& c : sent)
        EXPECT_NE(c["method"], "setenvlinsingle");
    // A refused power is only logged.
    radio.refused.insert("power_dBm");
    EXPECT_TRUE(driver->configure(parse(R"({"tx_power":"25"})")));
    EXPECT_TRUE(log.contains("Failed to set tx power"));
    // A new profile is written with its code and flashed.
    const auto mark = radio.calls().size();
    EXPECT_TRUE(driver->configure(parse(R"({"encryption_method":"AES GCM 256"})")));
    // Looks at the newest call because the list already holds a setenvlinsingle from start(),
    // which a search through all calls would find at once.
    ASSERT_TRUE(wait_until([&] { return radio.methods().back() == "setenvlinsingle"; }, 3s))
        << "the flash write reaches the radio although nobody waits for it";
    bool profile = false;
    // The last enc_profile call after the mark decides the result.
    for (std::size_t i = mark; i < radio.calls().size(); ++i)
        if (radio.calls()[i]["method"] == "enc_profile")
            profile = radio.calls()[i]["params"] == parse(R"(["27","256"])");
    EXPECT_TRUE(profile);
}

TEST_F(SilvusTest, RssiReportsFromTheRadioBecomeTelemetry) {
    start();
    // A report from another host is not the radio's.
    send_report("127.0.0.51", report({{5000, "11"}, {5001, "12"}, {5004, "1"}}));
    // The foreign report went out first with other numbers, so the checks below also tell the two
    // senders apart.
    send_report("127.0.0.50", report({{5000, "45"}, {5001, "50"}, {5004, "20"}}));
    ASSERT_TRUE(wait_until([&] { return !telemetry_with("RSSI1").isNull(); }, 3s));
    const Json::Value t = telemetry_with("RSSI1");
    EXPECT_EQ(t["RSSI"], 45);
    EXPECT_EQ(t["RSSI2"], 50);
    EXPECT_EQ(t["SNR"], 25);
    EXPECT_EQ(t["noise"], 20);
    EXPECT_EQ(t["frequency"], 2490);
    EXPECT_EQ(t["bandwidth"], 10);
    EXPECT_EQ(t["network_id"], "NEWNETWORK");
    ASSERT_TRUE(wait_until([&] { return !telemetry_with("battery").isNull(); }, 8s));
    // The radio answers "87%"; the telemetry has the plain number.
    EXPECT_EQ(telemetry_with("battery")["battery"], 87);
    ASSERT_TRUE(wait_until([&] { return !telemetry_with("gps_status").isNull(); }, 6s));
    // Compares the whole message: with locked-2d the status is 1 and the altitude of 400 is left
    // out.
    EXPECT_EQ(telemetry_with("gps_status"), parse(R"({"gps_lat":47.5,"gps_lon":8.25,"gps_status":1})"));
}

TEST_F(SilvusTest, StopEndsARequestInFlightPromptly) {
    start();
    {
        // The lock must be released before the wait below, since methods() takes the same mutex.
        std::lock_guard lock(radio.m);
        radio.slow_method = "battery_percent";
    }
    // The radio records the call before it starts its 15 s wait, so seeing it as the newest means
    // the driver is waiting for the answer.
    ASSERT_TRUE(wait_until([&] { return !radio.methods().empty() && radio.methods().back() == "battery_percent"; }, 8s));
    const auto t0 = std::chrono::steady_clock::now();
    driver->stop();
    // Far below the 15 s of the answer, so stop() has to break off the request and not wait for
    // it.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
}

TEST_F(SilvusTest, NewAddressRestartsTheWorkerWithoutDeadlock) {
    start();
    const auto t0 = std::chrono::steady_clock::now();
    // No fake radio listens at this address, so configure() has to succeed without a connection to
    // the new one.
    EXPECT_TRUE(driver->configure(parse(R"({"ip":"127.0.0.52"})")));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
    EXPECT_EQ(driver->get_ip(), "127.0.0.52");
    EXPECT_EQ(driver->get_radio_webpage(), "http://127.0.0.52");
}

// --- Beacon ------------------------------------------------------------------------------

// The own radio (127.0.0.50, node 7) measures the time of flight to beacon nodes;
// node 51's radio answers at 127.0.0.51, node 52 has no radio that answers.
struct BeaconCase {
    std::string name;
    // JSON texts for the radios' tables. tof is a flat list of triples: node, time of flight in
    // seconds, delay. network_status has triples of own node, other node and link quality. The two
    // GPS texts go to the radio of node 51.
    std::string tof, network_status, beacon_gps_mode, beacon_gps_coordinates;
    std::string expected; // the beacon telemetry, distance aside
};
// GoogleTest finds this by argument-dependent lookup and names the case in its output instead of
// dumping the bytes of the struct.
void PrintTo(const BeaconCase& c, std::ostream* os) { *os << c.name; }
// WithParamInterface adds just the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one from SilvusTest.
class SilvusBeaconTest : public SilvusTest, public ::testing::WithParamInterface<BeaconCase> {};

TEST_P(SilvusBeaconTest, Reported) {
    const BeaconCase& c = GetParam();
    FakeSilvus beacon_radio("127.0.0.51");
    {
        std::lock_guard lock(beacon_radio.m);
        beacon_radio.results["gps_mode"] = parse(c.beacon_gps_mode);
        beacon_radio.results["gps_coordinates"] = parse(c.beacon_gps_coordinates);
    }
    {
        // Filled before start(), because the driver begins its queries once it is connected.
        std::lock_guard lock(radio.m);
        radio.results["nodeid"] = parse(R"(["7"])");
        radio.results["current_tof"] = parse(c.tof);
        radio.results["network_status"] = parse(c.network_status);
    }
    start(R"(,"beacon":true)");
    ASSERT_TRUE(wait_until([&] { return !telemetry_with("beacon_id").isNull(); }, 5s));
    Json::Value t = telemetry_with("beacon_id");
    // 0.0000001 s at 299792458 m/s is 29.9792458 m, so the time counts as one way. The distance is
    // checked with a tolerance and removed, so that the rest can be compared exactly.
    EXPECT_NEAR(t["beacon_distance"].asDouble(), 29.9792458, 1e-6);
    t.removeMember("beacon_distance");
    EXPECT_EQ(t, parse(c.expected)) << json_to_string(t, false);
}

// The GPS mode decides which fields follow: locked-3d gives status 2 with altitude, locked-2d
// gives 1 without it even if the radio sends one, and searching gives 0 and no position. A
// latitude of "n/a" keeps status 1 but drops the position. Where node 52 is listed too, the
// expected message is still that of node 51.
INSTANTIATE_TEST_SUITE_P(
    Silvus, SilvusBeaconTest,
    ::testing::Values(
        BeaconCase{"LinkedBeaconWithAFix", R"(["51","0.0000001","3"])", R"(["7","51","80"])", R"(["locked-3d"])",
                   R"(["1.5","2.5","30"])",
                   R"({"beacon_id":51,"beacon_delay":3.0,"beacon_link_quality":80,"beacon_gps_status":2,
                       "beacon_gps_lat":1.5,"beacon_gps_lon":2.5,"beacon_gps_alt":30.0})"},
        BeaconCase{"BeaconWithoutAFixEndsTheQuery", R"(["51","0.0000001","3","52","0.0000002","4"])",
                   R"(["7","51","80","7","52","60"])", R"(["searching"])", R"(["1.5","2.5","30"])",
                   R"({"beacon_id":51,"beacon_delay":3.0,"beacon_link_quality":80,"beacon_gps_status":0})"},
        BeaconCase{"PositionThatDoesNotReadEndsTheQuery", R"(["51","0.0000001","3","52","0.0000002","4"])",
                   R"(["7","51","80","7","52","60"])", R"(["locked-2d"])", R"(["n/a","2.5"])",
                   R"({"beacon_id":51,"beacon_delay":3.0,"beacon_link_quality":80,"beacon_gps_status":1})"},
        BeaconCase{"TrailingPartialTripleIsLeftOut", R"(["51","0.0000001","3","52"])", R"(["7","51","80"])",
                   R"(["locked-2d"])", R"(["1.5","2.5","30"])",
                   R"({"beacon_id":51,"beacon_delay":3.0,"beacon_link_quality":80,"beacon_gps_status":1,
                       "beacon_gps_lat":1.5,"beacon_gps_lon":2.5})"}),
    [](const auto& info) { return info.param.name; });
