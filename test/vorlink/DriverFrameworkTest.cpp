// Driver base, registry, driver manager, IP-detected drivers, probe discovery
// and the DHCP probe.
#include <sys/stat.h>

#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "TestDrivers.h"
#include "TestSupport.h"
#include "datalink/src/discovery.h"
#include "dhcp_probe.h"
#include "driver_manager.h"
#include "generic/connection_driver_generic.h"
#include "utility/json_utils.h"
#include "utility/process.h"

using namespace vorlink_test;
using namespace std::chrono_literals;

namespace {
Json::Value parse(const std::string& text) { return parse_json(text); }
} // namespace

// --- json::parse ---------------------------------------------------------------

TEST(JsonConvTest, CommentsDroppedAndOneErrorForBadText) {
    LogCapture log;
    const auto with = json::parse("{ // line\n \"a\": /* block */ [1, 2] }");
    ASSERT_TRUE(with.has_value());
    EXPECT_EQ(*with, parse(R"({"a":[1,2]})"));
    EXPECT_FALSE(json::parse("{\"a\" 1}").has_value());
    EXPECT_EQ(log.count("Failed to parse json"), 1);
    EXPECT_EQ(json::to_string(*with, false).find('\n'), std::string::npos);
}

// --- driver base -----------------------------------------------------------------

TEST(ConnectionDriverTest, FreshDefaults) {
    PlainDriver d;
    EXPECT_FALSE(d.is_connected());
    EXPECT_EQ(d.name(), "");
    EXPECT_EQ(d.get_ip(), "");
    EXPECT_FALSE(d.autopair());
    EXPECT_TRUE(d.is_mavlink_enabled());
    EXPECT_EQ(d.download_bandwidth(), 2147483647);
    EXPECT_EQ(d.streaming_priority(), 2147483647);
    EXPECT_EQ(d.rtsp_jitter_buffer(), 17);
    EXPECT_EQ(d.get_reconnect_timeout(), 30s);
    EXPECT_EQ(d.get_radio_webpage(), "");
    EXPECT_TRUE(d.get_broadcast_info().isNull());
    EXPECT_EQ(static_cast<ConnectionDriver&>(d).type(), "TestPlain");
}

TEST(ConnectionDriverTest, ConfigureReplacesMembersWholeAndPairingParametersAreSelected) {
    PlainDriver d;
    d.init(parse(R"({"name":"A","pairing":{"channel":"1","x":1},"ip":"127.0.0.9"})"));
    d.configure(parse(R"({"pairing":{"channel":"2"},"channel":"7"})"));
    const Json::Value cfg = d.read_configuration();
    EXPECT_EQ(cfg["pairing"], parse(R"({"channel":"2"})"));
    EXPECT_EQ(cfg["name"], "A");
    // Only the names of the defaults' "pairing" section that stand at the top level.
    EXPECT_EQ(d.get_configuration(), parse(R"({"channel":"7"})"));
}

TEST(ConnectionDriverTest, StatusNeedsACallbackAndIsLoggedOnChangeOnly) {
    LogCapture log;
    PlainDriver d;
    d.rename("radio");
    d.report_status(DriverStatusEnum::CONNECTED);
    EXPECT_FALSE(d.is_connected());
    std::vector<DriverStatusEnum> seen;
    d.register_status_callback([&](const DriverStatusEnum& s) {
        EXPECT_EQ(d.status(), seen.empty() ? DriverStatusEnum::IDLE : seen.back()); // still the previous one
        seen.push_back(s);
    });
    d.report_status(DriverStatusEnum::CONFIGURING);
    d.report_status(DriverStatusEnum::CONFIGURING);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(log.count("Driver radio reported status: 102"), 1);
    Json::Value info = d.get_broadcast_info();
    EXPECT_EQ(info["type"], "TestPlain");
    d.report_status(DriverStatusEnum::NOT_CONNECTED);
    EXPECT_TRUE(d.get_broadcast_info().isNull());
}

TEST(ConnectionDriverTest, NumbersStoredAsTextStillReadAsNumbers) {
    // Values edited in the station come back as texts; reading them must not throw.
    PlainDriver d;
    d.init(parse(R"({"download_bandwidth":"300000","streaming_priority":"x","rtsp_jitter_buffer":50.0})"));
    EXPECT_EQ(d.download_bandwidth(), 300000);
    EXPECT_EQ(d.streaming_priority(), 2147483647);
    EXPECT_EQ(d.rtsp_jitter_buffer(), 50);
}

TEST(ConnectionDriverTest, CustomSettingValuesOfSecretsAreMaskedInTheLog) {
    LogCapture log;
    PlainDriver d;
    d.add_custom_setting("encryption_key", "hunter2");
    d.add_custom_setting("max_tx_power_en", "1");
    EXPECT_EQ(d.custom_settings().at("encryption_key"), "hunter2");
    EXPECT_FALSE(log.contains("hunter2"));
    EXPECT_TRUE(log.contains("Setting custom setting max_tx_power_en with value 1"));
}

// --- registry --------------------------------------------------------------------

TEST(DriverRegistryTest, TenTypesWithTextsThatParse) {
    zadorezoved::DriverFactory f;
    const auto types = f.supported_types();
    EXPECT_EQ(types, (std::vector<std::string>{"DoodleLabs", "Generic", "Herelink", "Microhard", "PsMpu5", "Silvus",
                                                "Siyi", "TrellisWare", "USB-C", "WIFI"}));
    for (const auto& t : types) {
        SCOPED_TRACE(t);
        const auto defaults = json::parse(f.get_default_settings(t));
        ASSERT_TRUE(defaults.has_value());
        EXPECT_EQ((*defaults)["type"], t);
        EXPECT_TRUE((*defaults)["max_instances"].isInt());
        const auto statics = json::parse(f.get_static_settings(t));
        ASSERT_TRUE(statics && statics->isArray());
        auto d = f.create(t);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->type(), t);
        EXPECT_EQ((*defaults), d->get_defaults());
    }
    const auto all = json::parse(f.get_all_default_settings());
    ASSERT_TRUE(all && all->isArray());
    EXPECT_EQ(all->size(), 10u);
    EXPECT_THROW(f.create("wifi"), std::out_of_range);
    EXPECT_THROW(f.get_default_settings("wifi"), std::out_of_range);
}

TEST(DriverRegistryTest, TypedValuesAndWiredStatus) {
    zadorezoved::DriverFactory f;
    auto defaults = [&](const std::string& t) { return *json::parse(f.get_default_settings(t)); };
    EXPECT_TRUE(defaults("DoodleLabs")["pairing"]["channel"].isInt());
    EXPECT_TRUE(defaults("Microhard")["pairing"]["channel"].isString());
    EXPECT_EQ(defaults("TrellisWare")["pairing"]["frequency"].asUInt64(), 2500000000ULL);
    EXPECT_EQ(defaults("PsMpu5")["pairing"]["encryption_key"].asString().size(), 130u);
    const std::map<std::string, bool> wired = {{"DoodleLabs", true}, {"Microhard", true}, {"Siyi", true},
                                               {"Generic", false},   {"Herelink", false},  {"USB-C", false},
                                               {"WIFI", false},      {"PsMpu5", true},     {"Silvus", true},
                                               {"TrellisWare", true}};
    for (const auto& [t, expected] : wired)
        EXPECT_EQ(f.create(t)->should_report_wired_status(), expected) << t;
}

// Every type that pairs on a network id starts from the one default id, in its static
// settings list and in its default configuration's pairing section.
TEST(DriverRegistryTest, EveryNetworkIdDefaultsToTheSharedOne) {
    zadorezoved::DriverFactory f;
    std::vector<std::string> withNetworkId;
    for (const auto& t : f.supported_types()) {
        SCOPED_TRACE(t);
        const Json::Value defaults = *json::parse(f.get_default_settings(t));
        bool found = false;
        if (defaults.isMember("pairing") && defaults["pairing"].isMember("network_id")) {
            EXPECT_EQ(defaults["pairing"]["network_id"], "TARVEXON");
            found = true;
        }
        for (const auto& entry : *json::parse(f.get_static_settings(t))) {
            if (entry["name"] == "network_id") {
                EXPECT_EQ(entry["value"], "TARVEXON");
                EXPECT_TRUE(found) << "a network id offered that the configuration does not hold";
            }
        }
        if (found)
            withNetworkId.push_back(t);
    }
    EXPECT_EQ(withNetworkId, (std::vector<std::string>{"DoodleLabs", "Microhard", "PsMpu5", "Silvus"}));
}

TEST(DriverRegistryTest, EveryValidatorIsAUsableExpression) {
    // The network id pattern allows letters, digits, '_', '!' and '-'.
    zadorezoved::DriverFactory f;
    int seen = 0;
    for (const auto& t : f.supported_types()) {
        const Json::Value list = *json::parse(f.get_static_settings(t));
        for (const auto& entry : list) {
            if (!entry.isMember("validator"))
                continue;
            std::string v = entry["validator"].asString();
            ASSERT_GE(v.size(), 2u);
            ASSERT_EQ(v.front(), '/');
            ASSERT_EQ(v.back(), '/');
            v = v.substr(1, v.size() - 2);
            std::regex re;
            ASSERT_NO_THROW(re = std::regex(v)) << t << " " << v;
            if (entry["name"] == "network_id") {
                ++seen;
                EXPECT_TRUE(std::regex_match("TARVEXON", re));
                EXPECT_TRUE(std::regex_match("net_work-01!", re));
                EXPECT_FALSE(std::regex_match("SHORT", re));
                EXPECT_FALSE(std::regex_match("with space", re));
            }
        }
    }
    EXPECT_EQ(seen, 4);
}

// The factory values come from the installation's file when it has them. Static
// texts are made when the library loads, so a child run of this program with the
// file named in its environment checks them.
TEST(FactorySettingsChild, InstallationValuesReplaceTheFactoryOnes) {
    if (!std::getenv("VORLINK_FACTORY_SETTINGS"))
        GTEST_SKIP() << "run by FactorySettingsTest";
    zadorezoved::DriverFactory f;
    const auto dl = *json::parse(f.get_default_settings("DoodleLabs"));
    EXPECT_EQ(dl["password"], "site-password");
    EXPECT_EQ(dl["pairing"]["encryption_key"], "site \"key\"");
    EXPECT_EQ(dl["pairing"]["network_id"], "SITENET01");
    const auto mh = *json::parse(f.get_static_settings("Microhard"));
    EXPECT_EQ(mh[2]["value"], "lomdarqusyv"); // not in the file: the factory value stays
    EXPECT_EQ(mh[3]["value"], "SITENET01");
    // The MPU5 and Silvus radios take the installation's own id for them when it has one.
    EXPECT_EQ((*json::parse(f.get_default_settings("PsMpu5")))["pairing"]["network_id"], "RADIONET1");
    EXPECT_EQ((*json::parse(f.get_static_settings("Silvus")))[2]["value"], "RADIONET1");
}

// The same with an installation file that names one network id for every radio.
TEST(FactorySettingsChild, OneInstallationNetworkIdForEveryRadio) {
    if (!std::getenv("VORLINK_FACTORY_SETTINGS"))
        GTEST_SKIP() << "run by FactorySettingsTest";
    zadorezoved::DriverFactory f;
    for (const char* t : {"DoodleLabs", "Microhard", "PsMpu5", "Silvus"})
        EXPECT_EQ((*json::parse(f.get_default_settings(t)))["pairing"]["network_id"], "ONENET001") << t;
}

TEST(FactorySettingsTest, InstallationFileIsReadOnlyWithOwnerOnlyMode) {
    TempDir dir;
    const std::string file = dir.file("factory.json");
    write_file(file, R"({"doodle_labs_password":"site-password","pairing_encryption_key":"site \"key\"","network_id":"SITENET01",)"
                     R"("radio_network_id":"RADIONET1"})");
    chmod(file.c_str(), 0600);
    setenv("VORLINK_FACTORY_SETTINGS", file.c_str(), 1);
    const std::string out = exec({"/proc/self/exe", "--gtest_filter=FactorySettingsChild.InstallationValuesReplaceTheFactoryOnes"});
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    // A file that others may read is not used.
    chmod(file.c_str(), 0644);
    const std::string refused =
        exec({"/proc/self/exe", "--gtest_filter=FactorySettingsChild.InstallationValuesReplaceTheFactoryOnes"}, true);
    unsetenv("VORLINK_FACTORY_SETTINGS");
    EXPECT_NE(refused.find("FAILED"), std::string::npos);
}

TEST(FactorySettingsTest, OneNetworkIdOfTheInstallationServesEveryRadio) {
    TempDir dir;
    const std::string file = dir.file("factory.json");
    write_file(file, R"({"network_id":"ONENET001"})");
    chmod(file.c_str(), 0600);
    setenv("VORLINK_FACTORY_SETTINGS", file.c_str(), 1);
    const std::string out = exec({"/proc/self/exe", "--gtest_filter=FactorySettingsChild.OneInstallationNetworkIdForEveryRadio"});
    unsetenv("VORLINK_FACTORY_SETTINGS");
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST(FactorySettingsTest, FactorySecretsInUseAreWarnedAbout) {
    LogCapture log;
    zadorezoved::DriverFactory f;
    auto d = f.create("DoodleLabs");
    Json::Value cfg = *json::parse(f.get_default_settings("DoodleLabs"));
    cfg["ip"] = "no-such-interface";
    d->init(cfg);
    d->stop();
    EXPECT_EQ(log.count("uses the factory password"), 1);
    EXPECT_EQ(log.count("uses the factory encryption_key"), 1);
    EXPECT_FALSE(log.contains("$p$velu"));
}

// --- driver manager -------------------------------------------------------------

class DriverManagerTest : public ::testing::Test {
protected:
    zadorezoved::DriverManager manager{zadorezoved::DriverFactory(&test_driver_table())};
};

TEST_F(DriverManagerTest, IdsGrowAndAreNeverReused) {
    EXPECT_EQ(manager.add_driver("TestPlain", parse(R"({"name":"a"})")), 1u);
    EXPECT_EQ(manager.add_driver("TestPlain", parse(R"({"name":"b"})")), 2u);
    EXPECT_EQ(manager.erase(1), 1u);
    EXPECT_EQ(manager.erase(1), 0u);
    EXPECT_EQ(manager.add_driver("TestPlain", Json::Value()), 3u);
    EXPECT_EQ(manager.ids(), (std::vector<unsigned>{2, 3}));
    EXPECT_THROW(manager.at(1), std::out_of_range);
    EXPECT_THROW(manager.add_driver("NoSuchType", Json::Value()), std::out_of_range);
    try {
        manager.add_driver("TestFailing", Json::Value());
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Error initializing driver of type: TestFailing");
    }
    EXPECT_EQ(manager.ids(), (std::vector<unsigned>{2, 3}));
    EXPECT_EQ(manager.add_driver("TestPlain", Json::Value()), 4u);
}

TEST_F(DriverManagerTest, ConfigureManyRunsInParallelAndTakesTheLargestReconnectTime) {
    std::chrono::seconds reconnect{0};
    EXPECT_FALSE(manager.configure_many({}, 30000ms, reconnect));
    EXPECT_EQ(reconnect, 30s);
    SlowDriver::configure_ms = 300;
    const auto a = manager.add_driver("TestSlow", Json::Value());
    const auto b = manager.add_driver("TestSlow", Json::Value());
    const auto c = manager.add_driver("TestPlain", Json::Value());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(manager.configure_many({{a, parse(R"({"x":1})")}, {b, parse(R"({"x":2})")}, {c, Json::Value()}},
                                       30000ms, reconnect));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 550ms) << "configurations ran one after another";
    EXPECT_EQ(reconnect, 45s);
    EXPECT_EQ(manager.at(b).read_configuration()["x"], 2);
    // An id that does not exist ends its task with an exception, which counts as finished.
    EXPECT_TRUE(manager.configure_many({{99, Json::Value()}}, 1000ms, reconnect));
    EXPECT_EQ(reconnect, 30s);
}

TEST_F(DriverManagerTest, ConfigureManyPastItsLimitIsFalseButWaitsForTheTask) {
    SlowDriver::configure_ms = 300;
    const auto a = manager.add_driver("TestSlow", Json::Value());
    std::chrono::seconds reconnect{0};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(manager.configure_many({{a, parse(R"({"x":1})")}}, 100ms, reconnect));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 290ms);
    EXPECT_EQ(manager.at(a).read_configuration()["x"], 1);
}

// --- IP-detected drivers ----------------------------------------------------------

struct DetectionCase {
    std::string type;
    std::string ip;
    DriverStatusEnum expected;
};
class IpDetectionTest : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(IpDetectionTest, ReportsWhetherTheAddressIsLocal) {
    IpDetection::set_period(50ms);
    zadorezoved::DriverFactory f;
    auto d = f.create(GetParam().type);
    std::atomic<int> reports{0};
    d->register_status_callback([&](const DriverStatusEnum&) { ++reports; });
    Json::Value cfg = *json::parse(f.get_default_settings(GetParam().type));
    cfg["ip"] = GetParam().ip;
    cfg["name"] = "x";
    ASSERT_TRUE(d->init(cfg));
    EXPECT_TRUE(wait_until([&] { return d->status() == GetParam().expected; }, 2s));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(reports.load(), 1) << "a steady link is reported once";
    d->stop();
    IpDetection::set_period(1000ms);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IpDetectionTest,
    ::testing::Values(DetectionCase{"Generic", "127.0.0.5", DriverStatusEnum::CONNECTED},
                      DetectionCase{"Generic", "lo", DriverStatusEnum::CONNECTED},
                      DetectionCase{"WIFI", "127.0", DriverStatusEnum::CONNECTED},
                      DetectionCase{"Siyi", "no-such-if", DriverStatusEnum::NOT_CONNECTED},
                      DetectionCase{"DoodleLabs", "127.0.0.9", DriverStatusEnum::CONNECTED},
                      DetectionCase{"Microhard", "", DriverStatusEnum::NOT_CONNECTED}));

TEST(IpDetectionTest, LinkComingAndGoingIsFollowed) {
    IpDetection::set_period(50ms);
    ConnectionDriverGeneric d;
    std::vector<DriverStatusEnum> seen;
    std::mutex m;
    d.register_status_callback([&](const DriverStatusEnum& s) {
        std::lock_guard lock(m);
        seen.push_back(s);
    });
    d.init(parse(R"({"name":"g","ip":"no-such-if"})"));
    ASSERT_TRUE(wait_until([&] { return d.status() == DriverStatusEnum::NOT_CONNECTED; }, 2s));
    d.set_ip("127.0.0.3");
    ASSERT_TRUE(wait_until([&] { return d.status() == DriverStatusEnum::CONNECTED; }, 2s));
    EXPECT_EQ(d.get_local_ip(), "127.0.0.1");
    EXPECT_EQ(d.get_network_interface(), "lo");
    EXPECT_EQ(d.pairing_settings()[1]["value"], "127.0.0.3");
    d.stop();
    IpDetection::set_period(1000ms);
}

// --- discovery ----------------------------------------------------------------

namespace {

// Replies that carry a JSON object are radios; anything else is not.
class JsonDecoder : public datalink::discovery::MsgDecoder {
public:
    std::optional<datalink::Info> try_decode(const net::Datagram& d) override {
        Json::Value v;
        const std::string text(d.payload.begin(), d.payload.end());
        if (!string_to_json(text, &v) || !v.isObject())
            return std::nullopt;
        return datalink::Info(d.source, v);
    }
};

// A radio on a loopback address that answers every probe after a delay.
class FakeRadio {
public:
    FakeRadio(const std::string& ip, std::string reply) : _socket(net::SocketAddress(ip, 0)), _reply(std::move(reply)) {
        _thread = std::thread([this] {
            while (!_stop) {
                net::Datagram in;
                if (!_socket.receive(in, 20ms))
                    continue;
                ++probes;
                net::Datagram out;
                out.destination = in.source;
                out.payload.assign(_reply.begin(), _reply.end());
                _socket.send(out);
            }
        });
    }
    ~FakeRadio() {
        _stop = true;
        _thread.join();
    }
    std::uint16_t port() const { return _socket.local_port(); }
    std::atomic<int> probes{0};

private:
    net::DatagramSocket _socket;
    std::string _reply;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

std::unique_ptr<datalink::discovery::Discoverer> discoverer(std::uint16_t probe_port, common::Duration timeout) {
    net::Datagram probe;
    probe.destination = net::SocketAddress("127.0.0.1", probe_port);
    probe.payload = {'?'};
    return datalink::discovery::MsgSendingDiscovererBuilder()
        .with_socket<net::BroadcastSocket>(net::SocketAddress("127.0.0.1", 0))
        .with_msg_provider(std::move(probe))
        .with_msg_decoder<JsonDecoder>()
        .with_discovery_timeout(timeout)
        .build();
}

// ping answers with the time given for each address.
void ping_times(PathShim& shim, const std::string& cases) {
    shim.add("ping", "for a; do host=$a; done\ncase $host in\n" + cases +
                         "\n*) echo '1 packets transmitted, 0 received'; exit 1;;\nesac");
}

std::string ms_line(const std::string& host, const std::string& avg) {
    return host + ") echo 'rtt min/avg/max/mdev = 0.1/" + avg + "/9.0/0.1 ms';;\n";
}

} // namespace

TEST(DiscoveryTest, NoReplyGivesNothingAfterTheDiscoveryTime) {
    net::DatagramSocket silent(net::SocketAddress("127.0.0.1", 0));
    auto d = discoverer(silent.local_port(), std::chrono::seconds(1));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(d->try_discover().has_value());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 1000ms);
    EXPECT_LT(took, 1500ms);
}

struct SelectCase {
    std::string name;
    std::vector<std::string> ping_ms; // per radio 127.0.0.21, .22; "fail" for no answer
    int expected;                     // index of the chosen radio, -1 for none
};
class LowestPingTest : public ::testing::TestWithParam<SelectCase> {};

TEST_P(LowestPingTest, ChoosesTheFastestWithinTheLimit) {
    PathShim shim;
    std::string cases;
    for (std::size_t i = 0; i < GetParam().ping_ms.size(); ++i)
        if (GetParam().ping_ms[i] != "fail")
            cases += ms_line("127.0.0.2" + std::to_string(i + 1), GetParam().ping_ms[i]);
    ping_times(shim, cases);
    std::vector<datalink::Info> candidates;
    for (std::size_t i = 0; i < GetParam().ping_ms.size(); ++i)
        candidates.emplace_back(net::SocketAddress("127.0.0.2" + std::to_string(i + 1), 5000), Json::Value(int(i)));
    datalink::discovery::LowestPingSelector selector;
    const auto chosen = selector.select(candidates);
    if (GetParam().expected < 0) {
        EXPECT_FALSE(chosen.has_value());
    } else {
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->data.asInt(), GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LowestPingTest,
                         ::testing::Values(SelectCase{"Fastest", {"12.0", "3.0"}, 1},
                                           SelectCase{"TooSlow", {"55.0"}, -1},
                                           SelectCase{"TieGoesToTheFirst", {"5.0", "5.0"}, 0},
                                           SelectCase{"FailedLosesToAnAnswer", {"fail", "30.0"}, 1},
                                           // When no ping answers, nothing is chosen.
                                           SelectCase{"AllFailed", {"fail", "fail"}, -1},
                                           SelectCase{"Empty", {}, -1}),
                         [](const auto& info) { return info.param.name; });

TEST(DiscoveryTest, RepliesAreDecodedAndTheProbeCanBeRedirected) {
    PathShim shim;
    ping_times(shim, ms_line("127.0.0.1", "2.0"));
    FakeRadio first("127.0.0.1", R"({"radio":"first"})");
    FakeRadio second("127.0.0.1", "not a radio");
    auto d = discoverer(second.port(), 200ms);
    EXPECT_FALSE(d->try_discover().has_value()) << "an undecodable reply is no candidate";
    EXPECT_EQ(second.probes.load(), 1);
    d->set_option(datalink::discovery::MsgProvider::destination_address(net::SocketAddress("127.0.0.1", first.port())));
    const auto found = d->try_discover();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->data["radio"], "first");
    EXPECT_EQ(found->address, net::SocketAddress("127.0.0.1", first.port()));
}

namespace {

// Radios on the loopback addresses 127.0.0.30, .31, ... behind one probe port: every
// probe is answered by each of them in address order, each answering `repeats` times.
class RadioCrowd {
public:
    RadioCrowd(int radios, int repeats) : _listener(net::SocketAddress("127.0.0.1", 0)), _repeats(repeats) {
        for (int i = 0; i < radios; ++i)
            _radios.push_back(std::make_unique<net::DatagramSocket>(net::SocketAddress(host(i), 0)));
        _thread = std::thread([this] {
            while (!_stop) {
                net::Datagram probe;
                probe.payload.resize(64);
                if (!_listener.receive(probe, 20ms))
                    continue;
                for (std::size_t i = 0; i < _radios.size(); ++i) {
                    for (int r = 0; r < _repeats; ++r) {
                        net::Datagram out;
                        out.destination = probe.source;
                        const std::string reply = "{\"radio\":" + std::to_string(i) + "}";
                        out.payload.assign(reply.begin(), reply.end());
                        _radios[i]->send(out);
                    }
                }
            }
        });
    }
    ~RadioCrowd() {
        _stop = true;
        _thread.join();
    }
    static std::string host(int i) { return "127.0.0." + std::to_string(30 + i); }
    std::uint16_t port() const { return _listener.local_port(); }

private:
    net::DatagramSocket _listener;
    std::vector<std::unique_ptr<net::DatagramSocket>> _radios;
    int _repeats;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

struct CrowdCase {
    std::string name;
    int radios;
    int repeats;
    int pinged; // the first radios to answer, each pinged once
};
class DiscoveryCrowdTest : public ::testing::TestWithParam<CrowdCase> {};

} // namespace

TEST_P(DiscoveryCrowdTest, ManyAnswersCostOnePingPerKeptRadio) {
    PathShim shim;
    TempDir dir;
    const std::string log = dir.file("pinged");
    shim.add("ping", "for a; do host=$a; done\necho \"$host\" >> " + log +
                         "\necho 'rtt min/avg/max/mdev = 0.1/2.0/9.0/0.1 ms'");
    RadioCrowd crowd(GetParam().radios, GetParam().repeats);
    auto d = discoverer(crowd.port(), 300ms);
    const auto found = d->try_discover();
    ASSERT_TRUE(found.has_value());
    // Equal ping times: the first radio to answer is chosen.
    EXPECT_EQ(found->address.host_, RadioCrowd::host(0));
    EXPECT_EQ(found->data["radio"], 0);
    std::vector<std::string> expected;
    for (int i = 0; i < GetParam().pinged; ++i)
        expected.push_back(RadioCrowd::host(i));
    EXPECT_EQ(split(read_file(log), '\n'), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DiscoveryCrowdTest,
                         ::testing::Values(CrowdCase{"OneRadioAnsweringOften", 1, 150, 1},
                                           CrowdCase{"ThreeRadiosAnsweringTwice", 3, 2, 3},
                                           // 64 replies are kept; the rest are read and dropped.
                                           CrowdCase{"MoreRadiosThanAreKept", 80, 1, 64}),
                         [](const auto& info) { return info.param.name; });

// --- DHCP probe -------------------------------------------------------------------

TEST(DHCPProbeTest, RunsInTheBackgroundAndMergesAnswers) {
    PathShim shim;
    TempDir dir;
    shim.add("nmap", "echo \"$@\" >> " + dir.file("runs") +
                         "\nsleep 0.1\necho '| broadcast-dhcp-discover:'\necho '|     Server Identifier: 127.0.0.40'"
                         "\necho '|     Server Identifier: '\necho 'Server Identifier: 127.0.0.41'");
    DHCPProbe probe("eth0");
    std::set<std::string> list{"stale"};
    probe.get_radio_candidate_list(list);
    EXPECT_TRUE(list.empty());
    probe.get_radio_candidate_list(list); // while running: no second run
    ASSERT_TRUE(wait_until(
        [&] {
            probe.get_radio_candidate_list(list);
            return !list.empty();
        },
        5s));
    EXPECT_EQ(list, (std::set<std::string>{"127.0.0.40", "127.0.0.41"}));
    const auto runs = split(read_file(dir.file("runs")), '\n');
    EXPECT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0], "--script broadcast-dhcp-discover -e eth0");
}

TEST(DHCPProbeTest, DeviceNamesThatAreNotPlainNamesStartNothing) {
    PathShim shim;
    TempDir dir;
    shim.add("nmap", "touch " + dir.file("ran"));
    for (const std::string device : {"", "eth0; touch x", "-oN/tmp/out"}) {
        DHCPProbe probe(device);
        std::set<std::string> list;
        probe.get_radio_candidate_list(list);
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(file_exists(dir.file("ran")));
}
