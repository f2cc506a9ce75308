// The MPU5 driver against a TLS websocket radio on 127.0.0.40:443 (its own
// network namespace), and its frequency tables.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TlsFixtures.h"
#include "ps_mpu5/connection_driver_ps_mpu5.h"
#include "ps_mpu5/radio_database.h"
#include "utility/json_utils.h"

using namespace vorlink_test;
using namespace std::chrono_literals;

namespace {

Json::Value parse(const std::string& text) { return parse_json(text); }

using F = ps_mpu5::RadioDatabase::Frequency;
using B = ps_mpu5::RadioDatabase::Bandwidth;

// Both ends are included when last lies on the 5 MHz steps: range(4440, 4990) gives (4990 - 4440)
// / 5 + 1 = 111 values.
std::vector<F> range(F first, F last) {
    std::vector<F> v;
    for (F f = first; f <= last; f += 5)
        v.push_back(f);
    return v;
}

} // namespace

// --- frequency tables -------------------------------------------------------------------

struct BandwidthCase {
    F frequency;
    std::vector<B> bandwidths;
};
class Mpu5BandwidthTest : public ::testing::TestWithParam<BandwidthCase> {};
TEST_P(Mpu5BandwidthTest, AllowedAtAFrequency) {
    ps_mpu5::RadioDatabase db;
    EXPECT_EQ(db.select_bandwidths(GetParam().frequency, 5), GetParam().bandwidths);
}
// The sets differ within a band: 2217 lacks 5 MHz, 2302 has nothing else, and 4995 lacks 20 MHz,
// which is why the 20 MHz list in the next test ends at 4990.
INSTANTIATE_TEST_SUITE_P(Cases, Mpu5BandwidthTest,
                         ::testing::Values(BandwidthCase{2217, {10, 20}}, BandwidthCase{1387, {5}},
                                           BandwidthCase{4995, {5, 10}}, BandwidthCase{2302, {5}},
                                           BandwidthCase{1357, {5, 10}}, BandwidthCase{2412, {5, 10, 20}},
                                           BandwidthCase{4440, {5, 10, 20}}));

TEST(Mpu5RadioDatabaseTest, FrequenciesOfTheCurrentBand) {
    ps_mpu5::RadioDatabase db;
    // The first argument only picks the band and the second filters it. The frequency itself need
    // not be in the result: 2472 below has no 20 MHz, yet its band's list comes back.
    EXPECT_EQ(db.select_frequencies(1372, 20), (std::vector<F>{1362, 1367, 1372, 1377}));
    EXPECT_EQ(db.select_frequencies(4600, 20), range(4440, 4990));
    EXPECT_EQ(db.select_frequencies(4600, 20).size(), 111u);
    // The 20 MHz list of this band has gaps, so it is put together from three runs of 15, 14 and
    // 11 values.
    std::vector<F> s20 = range(2217, 2287);
    for (F f : range(2312, 2377))
        s20.push_back(f);
    for (F f : range(2412, 2462))
        s20.push_back(f);
    EXPECT_EQ(db.select_frequencies(2472, 20), s20);
    const auto s5 = db.select_frequencies(2472, 5);
    EXPECT_EQ(s5.size(), 50u); // 51 S frequencies, 2217 has no 5 MHz
    EXPECT_EQ(s5.front(), 2212u);
    EXPECT_EQ(std::count(s5.begin(), s5.end(), 2217u), 0);
    // A bandwidth that no frequency of the band offers gives an empty list, not an exception.
    EXPECT_TRUE(db.select_frequencies(2472, 15).empty());
}

TEST(Mpu5RadioDatabaseTest, FrequenciesOutsideTheBandsAndOffTheGrid) {
    ps_mpu5::RadioDatabase db;
    // Values just outside a band, such as 2211 below 2212 and 2473 above 2472. The exception is
    // caught by hand because its text is compared too.
    for (F f : {1356u, 2211u, 2473u, 4434u, 4996u}) {
        try {
            db.select_table(f);
            ADD_FAILURE() << f;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid frequency \"" + std::to_string(f) + "\"");
        }
    }
    for (F f : {1357u, 2472u, 4995u})
        EXPECT_NO_THROW(db.select_table(f));
    // Inside a band but without an entry is a different error from outside the bands. 2392 lies on
    // the 5 MHz steps from 2212 but is left out of the table; 2300 is off the steps altogether.
    EXPECT_THROW(db.select_bandwidths(2392, 5), std::out_of_range);
    EXPECT_THROW(db.select_bandwidths(2300, 5), std::out_of_range);
    // Listing needs only the band, so 2392 works here although it has no entry of its own.
    EXPECT_FALSE(db.select_frequencies(2392, 5).empty());
}

// --- the driver against a radio -----------------------------------------------------------

namespace {

// A radio: its variables, answers to "get" and "set", what it was sent.
class FakeMpu5Radio {
public:
    explicit FakeMpu5Radio(const TestCertificates& certs)
        : server("127.0.0.40", 443, certs, [this](const std::string& r) { return answer(r); }) {}

    // Returns a copy, so callers can walk it while the radio goes on receiving. It takes m itself
    // and must not be called with m held.
    std::vector<Json::Value> requests() {
        std::lock_guard lock(m);
        return received;
    }
    // Guards the variables, the refusal text and the received requests; a test that changes one of
    // them while the server runs must hold it.
    std::mutex m;
    Json::Value variables = parse(R"({
        "radio1_frequency": {"value": "2472"}, "radio1_bandwidth": {"value": "5"},
        "radio1_tx_power": {"value": "20"},
        "waverelay_neighbors_json": {"value": [{"snr": 17}, {"snr": 3}]},
        "supply_battery_percent": {"value": "80"}, "security_key": {"value": "radio-secret"},
        "security_mode": {"value": "CTR-AES-256+HMAC-SHA-256"}})");
    std::string error_for_set; // non-empty: "set" is refused with it

private:
    std::string answer(const std::string& text) {
        std::lock_guard lock(m);
        Json::Value r = parse(text);
        received.push_back(r);
        Json::Value reply;
        // A refused set changes nothing, and its reply carries both the error and the full
        // variables, so a driver that looked at the variables first would miss the refusal.
        if (r["command"] == "set" && !error_for_set.empty()) {
            reply["error"] = error_for_set;
            reply["variables"] = variables;
            return json_to_string(reply, false);
        }
        // Starts as an object, so a request without known names is answered with {} and not null.
        Json::Value out(Json::objectValue);
        if (r["variables"].isObject()) {
            for (const auto& name : r["variables"].getMemberNames()) {
                // Only a set writes. The poll also sends a value, for security_mode, and that must
                // leave the radio's variables alone.
                if (r["command"] == "set" && r["variables"][name].isMember("value"))
                    variables[name]["value"] = r["variables"][name]["value"];
                // Names the radio does not know are left out of the reply without an error.
                if (variables.isMember(name))
                    out[name] = variables[name];
            }
        }
        reply["variables"] = out;
        return json_to_string(reply, false);
    }
    std::vector<Json::Value> received;

public:
    // Declared last so that the mutex, variables and request list its handler uses are built
    // before it and destroyed after it.
    TlsWebsocketServer server;
};

class Mpu5DriverTest : public ::testing::Test {
protected:
    // A skip here also skips the test body, but TearDown still runs; resetting the empty pointers
    // then does nothing.
    void SetUp() override {
        VORLINK_REQUIRE_NETNS();
        if (!certs.ok)
            GTEST_SKIP() << "openssl could not make the test certificates";
    }
    // trust_members is pasted into the JSON object after the ip, so it must begin with a comma or
    // be empty. A failed ASSERT in here returns only from start(), not from the test.
    void start(const std::string& trust_members) {
        radio = std::make_unique<FakeMpu5Radio>(certs);
        driver = std::make_unique<ps_mpu5::ConnectionDriverPsMpu5>();
        // The callbacks are registered before init() so that the first reports are not missed.
        driver->register_status_callback([this](const DriverStatusEnum& s) {
            std::lock_guard lock(m);
            statuses.push_back(s);
        });
        driver->register_telemetry_callback([this](const std::string& t) {
            std::lock_guard lock(m);
            telemetry.push_back(t);
        });
        // A short period, so that tests waiting for the next poll finish quickly.
        driver->set_worker_period(100ms);
        ASSERT_TRUE(driver->init(parse(R"({"name":"PsMpu5","ip":"127.0.0.40")" + trust_members + "}")));
    }
    int count(DriverStatusEnum s) {
        std::lock_guard lock(m);
        return static_cast<int>(std::count(statuses.begin(), statuses.end(), s));
    }
    void TearDown() override {
        // The driver has to go before the fixture's members do: m, statuses and telemetry are
        // declared after it, so they would be destroyed first while its callbacks still refer to
        // them. The radio goes after its client.
        driver.reset();
        radio.reset();
    }
    TestCertificates certs{"127.0.0.40"};
    LogCapture log;
    std::unique_ptr<FakeMpu5Radio> radio;
    std::unique_ptr<ps_mpu5::ConnectionDriverPsMpu5> driver;
    std::mutex m;
    std::vector<DriverStatusEnum> statuses;
    std::vector<std::string> telemetry;
};

} // namespace

TEST_F(Mpu5DriverTest, PollsTheRadioAndOffersItsSettings) {
    start(R"(,"tls_ca_file":")" + certs.ca + "\"");
    ASSERT_TRUE(wait_until([&] { return driver->status() == DriverStatusEnum::CONNECTED; }, 5s));
    {
        std::lock_guard lock(m);
        // Telemetry must already have been delivered once the status reads CONNECTED. Of the
        // neighbours' 17 and 3 the report carries 17, and the battery text "80" becomes a number.
        ASSERT_FALSE(telemetry.empty());
        EXPECT_EQ(parse(telemetry.back()), parse(R"({"SNR":17,"battery":80})"));
    }
    const Json::Value poll = radio->requests().front();
    EXPECT_EQ(poll["protocol_version"], "1.1.0");
    EXPECT_EQ(poll["msgtype"], "req");
    EXPECT_EQ(poll["username"], "godzumr");
    EXPECT_EQ(poll["command"], "get");
    EXPECT_TRUE(poll["variables"]["security_key"].isObject());
    EXPECT_EQ(poll["variables"]["security_mode"]["value"], "CTR-AES-256+HMAC-SHA-256");

    const Json::Value settings = driver->connection_settings();
    ASSERT_EQ(settings.size(), 3u);
    EXPECT_EQ(settings[0]["name"], "bandwidth");
    // At 2472 MHz the radio can use only 5 MHz, so there is one choice and its index is 0.
    ASSERT_EQ(settings[0]["values"].size(), 1u);
    EXPECT_EQ(settings[0]["values"][0].asUInt(), 5u);
    EXPECT_EQ(settings[0]["index"], 0);
    EXPECT_EQ(settings[0]["labels"], parse(R"(["5 MHz"])"));
    EXPECT_EQ(settings[1]["name"], "channel");
    // The current 2472 is the last frequency of its band, hence the last index; the list starts at
    // 2212, the first one with 5 MHz.
    EXPECT_EQ(settings[1]["index"].asInt(), static_cast<int>(settings[1]["values"].size()) - 1);
    EXPECT_EQ(settings[1]["labels"][0], "2212 MHz");
    const Json::Value& power = settings[2];
    // From 16.5 to 33.0 in steps of 0.5 makes 34 values. The radio's "20" has to match the entry
    // 16.5 + 7 * 0.5 = 20.0, index 7. Each label checked lies 4.77 above its value.
    EXPECT_EQ(power["values"].size(), 34u);
    EXPECT_EQ(power["values"][0], "16.5");
    EXPECT_EQ(power["values"][33], "33.0");
    EXPECT_EQ(power["labels"][0], "21.27 dBm");
    EXPECT_EQ(power["labels"][33], "37.77 dBm");
    EXPECT_EQ(power["index"], 7);
    EXPECT_EQ(power["local"], true);
    // Six with a connected radio, against three in the tests below that have none.
    EXPECT_EQ(driver->pairing_settings().size(), 6u);
    {
        std::lock_guard lock(radio->m);
        // 20.3 falls between two steps. The very next call must show it, with no wait for a poll.
        radio->variables["radio1_tx_power"]["value"] = "20.3";
    }
    EXPECT_EQ(driver->connection_settings()[2]["index"], 34) << "a value not offered gives one past the end";
}

TEST_F(Mpu5DriverTest, ConfigureSendsOnlyTheRadiosSettingsAndMasksSecrets) {
    start(R"(,"tls_ca_file":")" + certs.ca + "\"");
    ASSERT_TRUE(wait_until([&] { return driver->status() == DriverStatusEnum::CONNECTED; }, 5s));
    ASSERT_TRUE(driver->configure(parse(R"({"channel":"2462","bandwidth":"10","tx_power":"25.0",
        "encryption_key":"new-link-key","network_id":"NETWORK01","username":"admin","password":"pw-123"})")));
    std::vector<Json::Value> sets;
    for (const auto& r : radio->requests())
        if (r["command"] == "set")
            sets.push_back(r);
    ASSERT_EQ(sets.size(), 1u);
    const Json::Value& v = sets[0]["variables"];
    // Member names come back sorted. network_id is not passed to the radio, the login travels
    // beside the variables, and security_mode is added although the configuration does not name
    // it.
    EXPECT_EQ(v.getMemberNames(), (std::vector<std::string>{"radio1_bandwidth", "radio1_frequency", "radio1_tx_power",
                                                           "security_key", "security_mode"}));
    EXPECT_EQ(v["security_key"]["value"], "new-link-key");
    EXPECT_EQ(sets[0]["username"], "admin");
    EXPECT_EQ(sets[0]["password"], "pw-123");
    // Later polls use the new login.
    ASSERT_TRUE(wait_until([&] { return radio->requests().back()["command"] == "get"; }, 2s));
    EXPECT_EQ(radio->requests().back()["password"], "pw-123");
    for (const auto& l : log.lines()) {
        EXPECT_EQ(l.find("new-link-key"), std::string::npos) << l;
        EXPECT_EQ(l.find("pw-123"), std::string::npos) << l;
        EXPECT_EQ(l.find("q3wt8rnv2mz6hc0pjd5xk9ysa"), std::string::npos) << l;
        // This key was never configured here; it comes from the radio's own variables, so logging
        // a raw reply would reveal it.
        EXPECT_EQ(l.find("radio-secret"), std::string::npos) << l;
    }
    // Shows that the messages are logged with the secret masked; without it, the checks above
    // would also pass on an empty log.
    EXPECT_TRUE(log.contains("\"password\":\"********\""));
    // The same values again: nothing to write.
    const auto before = radio->requests().size();
    ASSERT_TRUE(driver->configure(parse(R"({"channel":"2462"})")));
    // Polls may arrive meanwhile, so the check is that no set is among the new requests, not that
    // there are none.
    for (std::size_t i = before; i < radio->requests().size(); ++i)
        EXPECT_NE(radio->requests()[i]["command"], "set");
}

TEST_F(Mpu5DriverTest, ARefusalWinsOverTheVariablesOfTheSameReply) {
    start(R"(,"tls_ca_file":")" + certs.ca + "\"");
    ASSERT_TRUE(wait_until([&] { return driver->status() == DriverStatusEnum::CONNECTED; }, 5s));
    {
        std::lock_guard lock(radio->m);
        // Only set requests are refused, so polls keep succeeding and can bring the status back to
        // CONNECTED.
        radio->error_for_set = "permission denied";
    }
    EXPECT_FALSE(driver->configure(parse(R"({"channel":"2412"})")));
    EXPECT_GE(count(DriverStatusEnum::CONFIGURATION_ERROR), 1);
    EXPECT_TRUE(log.contains("Radio responded with error: \"permission denied\""));
    EXPECT_TRUE(log.contains("Failed to configure radio with error: Sending request failed!"));
    ASSERT_TRUE(wait_until([&] { return driver->status() == DriverStatusEnum::CONNECTED; }, 3s))
        << "the next poll reports the radio connected again";
}

struct TrustCase {
    std::string name;
    int mode; // 0 CA, 1 pinned, 2 wrong CA, 3 wrong pin, 4 nothing
    bool connects;
};
// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second ::testing::Test base.
class Mpu5TrustTest : public Mpu5DriverTest, public ::testing::WithParamInterface<TrustCase> {};

TEST_P(Mpu5TrustTest, TheRadioIsVerifiedBeforeItIsTrusted) {
    const auto& p = GetParam();
    std::string trust;
    switch (p.mode) {
    case 0: trust = R"(,"tls_ca_file":")" + certs.ca + "\""; break;
    case 1: trust = R"(,"tls_certificate_sha256":")" + certs.server_sha256 + "\""; break;
    case 2: trust = R"(,"tls_ca_file":")" + certs.other_ca + "\""; break;
    // Three bytes can never equal a SHA-256 digest, which has 32.
    case 3: trust = R"(,"tls_certificate_sha256":"00:11:22")"; break;
    default: break;
    }
    start(trust);
    // Kept as a value and not asserted, because three of the cases must stay unconnected for the
    // full 3 s.
    const bool connected = wait_until([&] { return driver->status() == DriverStatusEnum::CONNECTED; }, 3s);
    EXPECT_EQ(connected, p.connects);
    if (!p.connects) {
        EXPECT_TRUE(radio->requests().empty()) << "no login reached an unverified radio";
        // The call fails since the radio was not reached, but the new channel is still kept in the
        // driver's configuration.
        EXPECT_FALSE(driver->configure(parse(R"({"channel":"2412"})")));
        EXPECT_EQ(parse(driver->read_configuration().toStyledString())["channel"], "2412") << "merged all the same";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Mpu5TrustTest,
                         ::testing::Values(TrustCase{"CertificateAuthority", 0, true}, TrustCase{"PinnedCertificate", 1, true},
                                           TrustCase{"OtherAuthority", 2, false}, TrustCase{"OtherPin", 3, false},
                                           TrustCase{"NothingConfigured", 4, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Mpu5DriverTest, AnUnreachableRadioIsToldNotConnectedOnlyAfterTheWait) {
    VORLINK_REQUIRE_NETNS();
    // Nothing listens on 127.0.0.41: every connect fails at once.
    driver = std::make_unique<ps_mpu5::ConnectionDriverPsMpu5>();
    driver->register_status_callback([this](const DriverStatusEnum& s) {
        std::lock_guard lock(m);
        statuses.push_back(s);
    });
    driver->set_worker_period(100ms);
    // Taken before init(), so the time measured below cannot come out shorter than the wait
    // itself.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(driver->init(parse(R"({"name":"PsMpu5","ip":"127.0.0.41","tls_ca_file":")" + certs.ca + "\"}")));
    ASSERT_TRUE(wait_until([&] { return log.contains("Failed to connect to websocket"); }, 3s));

    // While the machine waits after the failed connect, a settings request is refused.
    EXPECT_TRUE(driver->connection_settings().isNull());
    EXPECT_TRUE(log.contains("Couldn't get requested settings with error: Not connected!"));
    EXPECT_EQ(driver->pairing_settings().size(), 3u);

    ASSERT_TRUE(wait_until([&] { return count(DriverStatusEnum::NOT_CONNECTED) >= 1; }, 10s));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 5s) << "the first report comes when the 5 s wait ends";
    {
        std::lock_guard lock(m);
        // Compared with a list of the same length holding only NOT_CONNECTED, so any other status
        // reported along the way fails the test.
        EXPECT_EQ(statuses, std::vector<DriverStatusEnum>(statuses.size(), DriverStatusEnum::NOT_CONNECTED));
    }
    EXPECT_FALSE(driver->configure(parse(R"({"channel":"2412"})")));
}

TEST(Mpu5DriverBasicsTest, DefaultsAndSettingsWithoutARadio) {
    // init() is never called, so these answers, and the destructor, must work without a
    // configuration or a radio.
    ps_mpu5::ConnectionDriverPsMpu5 d;
    const Json::Value defaults = d.get_defaults();
    EXPECT_EQ(defaults["type"], "PsMpu5");
    // The default is the lowest transmit power on offer, the first of the 34 values above.
    EXPECT_EQ(defaults["pairing"]["tx_power"], "16.5");
    EXPECT_EQ(d.pairing_settings().size(), 3u);
    EXPECT_TRUE(d.should_report_wired_status());
    EXPECT_EQ(d.rtsp_jitter_buffer(), 17);
    EXPECT_FALSE(d.autopair());
}
