// Parts of the core on their own: the UDP link layer, the connection manager's
// configuration, state-machine worker, pairing file and paired remotes.
#include <arpa/inet.h>
#include <net/if.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

#include "TestDrivers.h"
#include "TestSupport.h"
#include "connection_manager.h"
#include "connection_manager_master.h"
#include "link_layer_udp.h"
#include "utility/json_utils.h"
#include "utility/socket.h"

using namespace vorlink_test;
using namespace std::chrono_literals;

namespace {

Json::Value parse(const std::string& text) { return parse_json(text); }

// --- link layer -------------------------------------------------------------------

class LinkLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        link.register_message_callback([this](const std::string& msg, const std::string& from) {
            std::lock_guard lock(m);
            messages.emplace_back(msg, from);
        });
        link.set_receive_timeout(100ms);
        ASSERT_TRUE(link.init());
    }
    void send(net::DatagramSocket& s, const std::string& bytes) {
        net::Datagram d;
        d.destination = net::SocketAddress("127.0.0.1", link.get_local_port());
        d.payload.assign(bytes.begin(), bytes.end());
        ASSERT_TRUE(s.send(d));
    }
    std::vector<std::pair<std::string, std::string>> wait(std::size_t n, std::chrono::milliseconds timeout = 2s) {
        wait_until(
            [&] {
                std::lock_guard lock(m);
                return messages.size() >= n;
            },
            timeout);
        std::lock_guard lock(m);
        return messages;
    }
    // What has been delivered so far.
    std::vector<std::pair<std::string, std::string>> received() {
        std::lock_guard lock(m);
        return messages;
    }
    LinkLayerUDP link{0};
    std::mutex m;
    std::vector<std::pair<std::string, std::string>> messages;
};

TEST_F(LinkLayerTest, MessagesAreNulTerminatedDatagrams) {
    net::DatagramSocket peer(net::SocketAddress("127.0.0.1", 0));
    ASSERT_TRUE(link.send("hello", "127.0.0.1", peer.local_port()));
    net::Datagram in;
    ASSERT_TRUE(peer.receive(in, 1s));
    EXPECT_EQ(in.payload.size(), 6u);
    EXPECT_EQ(in.payload.back(), 0);
    LogCapture log;
    EXPECT_FALSE(link.send("x", "10.1.0", 29360));
    EXPECT_TRUE(log.contains("error in ip address: 10.1.0"));
    EXPECT_FALSE(link.send("x", parse(R"({"port":29360})")));
    EXPECT_TRUE(log.contains("Parameters don't contain remote ip."));
    EXPECT_FALSE(link.send("x", parse(R"({"remote_ip":"127.0.0.1"})")));
    EXPECT_TRUE(log.contains("Parameters don't contain port."));
    EXPECT_TRUE(link.send("x", parse(R"({"remote_ip":"127.0.0.1","port":)" + std::to_string(peer.local_port()) + "}")));
    EXPECT_FALSE(link.init());
    EXPECT_TRUE(log.contains("Error starting worker thread: may already be running?"));
}

TEST_F(LinkLayerTest, PiecesAreJoinedPerSender) {
    net::DatagramSocket a(net::SocketAddress("127.0.0.1", 0));
    net::DatagramSocket b(net::SocketAddress("127.0.0.2", 0));
    send(a, "ab");
    send(b, "XY"); // another host's piece does not mix into a's message
    send(a, std::string("cd\0", 3));
    send(b, std::string("Z\0", 2));
    send(a, std::string("e\0f\0", 4));
    const auto got = wait(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], std::make_pair(std::string("abcd"), "127.0.0.1:" + std::to_string(a.local_port())));
    EXPECT_EQ(got[1], std::make_pair(std::string("XYZ"), "127.0.0.2:" + std::to_string(b.local_port())));
    EXPECT_EQ(got[2].first, "e");
}

TEST_F(LinkLayerTest, LargeDatagramsArriveWholeAndEndlessPiecesAreBounded) {
    net::DatagramSocket a(net::SocketAddress("127.0.0.1", 0));
    const std::string big(30000, 'q');
    send(a, big + std::string(1, '\0'));
    const auto got = wait(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, big);
    // Pieces that never end stop at the cap and are dropped, not delivered joined.
    LogCapture log;
    const std::string piece(60000, 'p');
    for (int i = 0; i < 6; ++i) {
        // Each piece is taken in before the next is sent (the receive buffer holds only a
        // few); each one changes what is kept, the fifth by dropping the message.
        const std::size_t before = link.pending_bytes();
        send(a, piece);
        ASSERT_TRUE(wait_until([&] { return link.pending_bytes() != before; }, 20s)) << "piece " << i;
    }
    send(a, std::string("end\0", 4));
    const auto after = wait(2);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_LE(after[1].first.size(), LinkLayerUDP::kMaxPendingBytes);
    EXPECT_TRUE(log.contains("Dropping an oversized message"));
}

// Unfinished messages from ever new senders (a new source port every few datagrams)
// stay within the bounds of all senders together: the oldest go, the newest complete.
TEST_F(LinkLayerTest, UnfinishedMessagesOfManySendersAreBoundedTogether) {
    LogCapture log;
    // A busy machine may take longer than the usual lifetime to send them all; only the
    // bounds may let a message go here.
    link.set_pending_lifetime(10min);
    const std::string piece(60000, 'p');
    std::vector<std::unique_ptr<net::DatagramSocket>> senders;
    const std::size_t count = LinkLayerUDP::kMaxPendingSenders + 16;
    for (std::size_t i = 0; i < count; ++i) {
        senders.push_back(std::make_unique<net::DatagramSocket>(net::SocketAddress("127.0.0.1", 0)));
        send(*senders.back(), piece);
        // Each piece is taken in before the next is sent: the receive buffer holds only a
        // few of them. A piece taken either starts a sender's message or pushed one out.
        const bool taken = wait_until(
            [&] { return link.pending_senders() + log.count("too many unfinished messages") == i + 1; }, 20s);
        ASSERT_TRUE(taken) << "piece " << i << ": " << link.pending_senders() << " senders pending";
        EXPECT_LE(link.pending_senders(), LinkLayerUDP::kMaxPendingSenders);
        EXPECT_LE(link.pending_bytes(), LinkLayerUDP::kMaxPendingTotalBytes);
    }
    send(*senders.back(), std::string("end\0", 4));
    send(*senders.front(), std::string("first\0", 6));
    const auto got = wait(2, 20s);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, piece + "end");             // the newest sender's message is whole
    EXPECT_EQ(got[1].first, "first");                   // the oldest one's start was let go
    EXPECT_TRUE(log.contains("too many unfinished messages"));
    EXPECT_LE(link.pending_senders(), LinkLayerUDP::kMaxPendingSenders);
    EXPECT_LE(link.pending_bytes(), LinkLayerUDP::kMaxPendingTotalBytes);
    EXPECT_GT(link.pending_bytes(), 0u);
}

// An unfinished message is let go once it has waited past its lifetime: the end that
// comes after it is a message of its own.
TEST_F(LinkLayerTest, UnfinishedMessagesExpire) {
    link.set_pending_lifetime(300ms);
    net::DatagramSocket a(net::SocketAddress("127.0.0.1", 0));
    send(a, "stale");
    ASSERT_TRUE(wait_until([&] { return link.pending_senders() == 1u; }, 20s));
    ASSERT_TRUE(wait_until([&] { return link.pending_senders() == 0u; }, 20s));
    EXPECT_EQ(link.pending_bytes(), 0u);
    send(a, std::string("end\0", 4));
    const auto got = wait(1, 20s);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, "end");
}

// Intake limited to networks: a datagram counts only when it arrived on the network's
// interface from a source inside it. Loopback stands in for the radios: 127/8 is lo,
// so a /24 of it is a network and another 127 address a stranger outside it.
namespace {

std::uint32_t ipv4(const std::string& text) {
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, text.c_str(), &a), 1) << text;
    return ntohl(a.s_addr);
}

struct IntakeNet {
    std::string network;
    int prefix;
    bool on_lo; // otherwise on an interface index no datagram arrives on
};

LinkLayerUDP::Network make_network(const IntakeNet& n) {
    LinkLayerUDP::Network out;
    out.interface_index = n.on_lo ? if_nametoindex("lo") : if_nametoindex("lo") + 1000;
    out.interface = n.on_lo ? "lo" : "elsewhere";
    out.mask = n.prefix ? ~0u << (32 - n.prefix) : 0;
    out.network = ipv4(n.network);
    return out;
}

struct IntakeCase {
    std::string name;
    std::vector<IntakeNet> networks;
    std::string sender;
    bool taken;
};
void PrintTo(const IntakeCase& c, std::ostream* os) { *os << c.name; }

} // namespace

class LinkLayerIntakeTest : public LinkLayerTest, public ::testing::WithParamInterface<IntakeCase> {};

TEST_P(LinkLayerIntakeTest, OnlyDatagramsFromAcceptedNetworksAreKept) {
    const auto& p = GetParam();
    std::vector<LinkLayerUDP::Network> networks;
    for (const auto& n : p.networks)
        networks.push_back(make_network(n));
    link.accept_only_from(networks);
    LogCapture log;
    // A busy machine may take longer than the usual lifetime to send them all; only the
    // bounds may let a message go here.
    link.set_pending_lifetime(10min);
    const std::string piece(60000, 'p');
    std::vector<std::unique_ptr<net::DatagramSocket>> senders;
    for (int i = 0; i < 4; ++i) {
        senders.push_back(std::make_unique<net::DatagramSocket>(net::SocketAddress(p.sender, 0)));
        ASSERT_TRUE(senders.back()->is_open());
        send(*senders.back(), piece);
        // Taken in (kept or refused) before the next is sent: the receive buffer holds
        // only a few of them.
        ASSERT_TRUE(wait_until([&] { return link.pending_senders() + link.refused_datagrams() == std::size_t(i + 1); }, 20s))
            << "piece " << i;
    }
    if (!p.taken) {
        ASSERT_TRUE(wait_until([&] { return link.refused_datagrams() == 4; }, 2s)) << link.refused_datagrams();
        EXPECT_EQ(link.pending_bytes(), 0u);
        EXPECT_EQ(link.pending_senders(), 0u);
        send(*senders.front(), std::string("{}\0", 3));
        ASSERT_TRUE(wait_until([&] { return link.refused_datagrams() == 5; }, 2s));
        EXPECT_TRUE(received().empty()) << "a whole message from outside is not delivered either";
        EXPECT_EQ(log.count("Ignoring peer datagrams from outside the radio networks, the first from " + p.sender + ":"),
                  1);
        return;
    }
    ASSERT_TRUE(wait_until([&] { return link.pending_bytes() == 4 * piece.size(); }, 2s)) << link.pending_bytes();
    EXPECT_EQ(link.pending_senders(), 4u);
    send(*senders.front(), std::string("end\0", 4));
    const auto got = wait(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, piece + "end");
    EXPECT_EQ(link.refused_datagrams(), 0u);
    EXPECT_FALSE(log.contains("Ignoring peer datagrams"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkLayerIntakeTest,
    ::testing::Values(IntakeCase{"InsideTheNetwork", {{"127.0.0.0", 24, true}}, "127.0.0.20", true},
                      IntakeCase{"OutsideTheNetwork", {{"127.0.0.0", 24, true}}, "127.0.1.9", false},
                      IntakeCase{"LastAddressOfTheNetwork", {{"127.0.0.0", 24, true}}, "127.0.0.255", true},
                      IntakeCase{"InTheSecondOfTwoNetworks", {{"10.61.0.0", 16, true}, {"127.0.0.0", 24, true}},
                                 "127.0.0.20", true},
                      IntakeCase{"NetworkOfAnotherInterface", {{"127.0.0.0", 24, false}}, "127.0.0.20", false},
                      IntakeCase{"HostNetwork", {{"127.0.0.20", 32, true}}, "127.0.0.20", true},
                      IntakeCase{"NoNetworkTakesNothing", {}, "127.0.0.20", false}),
    [](const auto& info) { return info.param.name; });

// The accepted set can change while the link runs; each new set logs its first refusal again.
TEST_F(LinkLayerTest, AcceptedNetworksCanChangeWhileRunning) {
    LogCapture log;
    net::DatagramSocket stranger(net::SocketAddress("127.0.1.9", 0));
    link.accept_only_from({make_network({"127.0.0.0", 24, true})});
    send(stranger, std::string("one\0", 4));
    send(stranger, std::string("two\0", 4));
    ASSERT_TRUE(wait_until([&] { return link.refused_datagrams() == 2; }, 2s));
    link.accept_only_from({make_network({"127.0.0.0", 16, true})});
    send(stranger, std::string("three\0", 6));
    auto got = wait(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, "three");
    link.accept_only_from({});
    send(stranger, std::string("four\0", 5));
    // A refusal is counted before it is logged.
    const auto refusalsLogged = [&] { return log.count("Ignoring peer datagrams from outside the radio networks"); };
    ASSERT_TRUE(wait_until([&] { return link.refused_datagrams() == 3 && refusalsLogged() >= 2; }, 2s)) << refusalsLogged();
    EXPECT_EQ(received().size(), 1u);
    EXPECT_EQ(refusalsLogged(), 2);
    EXPECT_EQ((LinkLayerUDP::Network{7, "eth1", ipv4("10.223.0.0"), ~0u << 16}.to_string()), "10.223.0.0/16 on eth1");
}

// --- connection manager --------------------------------------------------------------

// The connection manager with its protected parts reachable and a step that can
// be made to take its time.
class TestManager : public ConnectionManager {
public:
    using ConnectionManager::add_paired;
    using ConnectionManager::remove_paired;
    using ConnectionManager::get_paired_record;
    using ConnectionManager::get_paired_remote_connection_info;
    using ConnectionManager::merge_configurations;
    using ConnectionManager::next_state;
    using ConnectionManager::read_internal_configuration;
    using ConnectionManager::set_paired_autoconnect;
    using ConnectionManager::update_paired;
    using ConnectionManager::aes_encrypt;
    using ConnectionManager::parse_received_message;
    ~TestManager() override { ConnectionManager::stop(); }
    void stop() override { ConnectionManager::stop(); }
    void iterate() override {
        ++runs;
        std::this_thread::sleep_for(step_time);
    }
    std::atomic<int> runs{0};
    std::chrono::milliseconds step_time{0};
};

class ConnectionManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zadorezoved::DriverFactory::set_default_extra_types(&test_driver_table()); }
    static void TearDownTestSuite() { zadorezoved::DriverFactory::set_default_extra_types(nullptr); }
    std::string file() const { return dir.file("pairing.json"); }
    std::string cfg(const std::string& drivers, const std::string& extra = "") const {
        return R"({"configuration_file":")" + file() + R"(","drivers":)" + drivers + extra + "}";
    }
    TempDir dir;
    LogCapture log;
};

TEST_F(ConnectionManagerTest, StartUpReadsTheConfiguration) {
    TestManager m;
    EXPECT_FALSE(m.init("not json"));
    ASSERT_TRUE(m.init(R"({"configuration_file":")" + file() + "\"}"));
    EXPECT_EQ(m.machine_name(), "UnknownMachine");
    EXPECT_TRUE(m.read_internal_configuration()["drivers"].isNull());
    EXPECT_TRUE(log.contains(file() + ": Error reading file"));
    EXPECT_FALSE(file_exists(file())) << "nothing written on a first start";
    m.stop();
    m.stop();
}

TEST_F(ConnectionManagerTest, DriverElementsBecomeInstances) {
    TestManager m;
    ASSERT_TRUE(m.init(cfg(R"([{"name":"TestPlain","instance":3},
                               {"type":"NoSuchType"},
                               {"type":"TestPlain","ip":"top","local":{"ip":"local","type":"Other","zz":"local"},"zz":"top"}])")));
    EXPECT_TRUE(log.contains("Configuration error: driver type not specified!"));
    EXPECT_TRUE(log.contains("Error adding driver NoSuchType"));
    const Json::Value drivers = parse(m.get_all_driver_instance_configurations());
    ASSERT_EQ(drivers.size(), 3u);
    EXPECT_EQ(drivers[0]["type"], "TestPlain");
    EXPECT_EQ(drivers[0]["local_id"], 1);
    EXPECT_FALSE(drivers[0].isMember("instance"));
    EXPECT_FALSE(drivers[1].isMember("local_id"));
    EXPECT_EQ(drivers[2]["local_id"], 2);
    // "local" counts as a top-level member named "local": what sorts after it wins.
    const Json::Value d2 = parse(m.data_link_configuration(2));
    EXPECT_EQ(d2["local"]["ip"], "local");
    EXPECT_EQ(parse(m.data_link_configuration(1))["local_id"], 1);
    try {
        m.data_link_configuration(7);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Driver with id \"7\" not found");
    }
}

TEST_F(ConnectionManagerTest, AWakeUpDuringAStepGivesOneMoreStep) {
    TestManager m;
    m.step_time = 200ms;
    ASSERT_TRUE(m.init(R"({"configuration_file":")" + file() + "\"}"));
    ASSERT_TRUE(wait_until([&] { return m.runs.load() == 1; }, 1s)); // the first step of init
    m.next_state();
    m.next_state(); // both during the step: one more run, not two and not none
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(m.runs.load(), 2);
}

TEST_F(ConnectionManagerTest, AddRemoveAndBackgroundConfiguration) {
    TestManager m;
    ASSERT_TRUE(m.init(cfg("[]")));
    EXPECT_FALSE(m.add_driver("not json").has_value());
    EXPECT_FALSE(m.add_driver(R"({"name":"x"})").has_value());
    const auto wifi = m.add_driver(R"({"type":"WIFI"})");
    ASSERT_TRUE(wifi.has_value());
    EXPECT_EQ(*wifi, 1u);
    EXPECT_EQ(m.data_link_configuration(1), R"({"local_id":1,"type":"WIFI"})");
    const auto slow = m.add_driver(R"({"type":"TestSlow","channel":7,"ip":"127.0.0.9","password":"p",
                                       "pairing":{"channel":7,"encryption_key":"k","ip":"127.0.0.9"}})");
    ASSERT_TRUE(slow.has_value());
    SlowDriver::configure_ms = 100;
    // Two edits before the worker reaches them: one configure with both.
    EXPECT_TRUE(m.set_instance_pairing_setting_values(*slow, {{"channel", "9"}}));
    EXPECT_TRUE(m.set_instance_pairing_setting_values(*slow, {{"encryption_key", "new"}}));
    EXPECT_FALSE(m.set_instance_pairing_setting_values(*slow, {{"nothing", "1"}}));
    EXPECT_FALSE(m.set_instance_pairing_setting_values(99, {{"channel", "1"}}));
    const Json::Value stored = parse(m.data_link_configuration(*slow));
    EXPECT_EQ(stored["channel"], 9) << "a number stays a number";
    EXPECT_EQ(stored["pairing"]["encryption_key"], "new");
    EXPECT_FALSE(log.contains("\"new\"")) << "keys stay out of the log";
    EXPECT_TRUE(m.remove_driver(1));
    ASSERT_TRUE(wait_until([&] { return parse(m.get_all_driver_instance_configurations()).size() == 1; }, 3s));
    EXPECT_EQ(parse(m.get_all_driver_instance_configurations())[0]["type"], "TestSlow");
}

TEST_F(ConnectionManagerTest, PairingFileSavesOnlyChangesDurablyAndPrivately) {
    TestManager m;
    ASSERT_TRUE(m.init(cfg("[]")));
    m.add_paired(parse(R"({"machine_name":"B","drivers":[{"type":"Generic","local_id":1,"remote_id":4,"remote_ip":"127.0.0.2"}]})"));
    m.add_paired(parse(R"({"machine_name":"A","request":"connect","drivers":[]})"));
    const std::string first = read_file(file());
    const Json::Value saved = parse(first);
    ASSERT_TRUE(saved.isArray());
    EXPECT_EQ(saved[0]["machine_name"], "A");
    EXPECT_FALSE(saved[0].isMember("request"));
    EXPECT_FALSE(saved[1]["drivers"][0].isMember("local_id"));
    EXPECT_FALSE(saved[1]["drivers"][0].isMember("remote_id"));
    EXPECT_EQ(saved[0]["last_connected"], true);
    struct stat st {};
    ASSERT_EQ(stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing changed: nothing written, and no empty temporary file left behind.
    EXPECT_FALSE(m.set_paired_autoconnect("Z", true));
    m.set_last_connected("A");
    EXPECT_EQ(read_file(file()), first);
    EXPECT_FALSE(file_exists(file() + ".temp"));
    EXPECT_EQ(read_file(file() + ".backup"), first);
}

TEST_F(ConnectionManagerTest, RecoveryPrefersTheTemporaryThenTheRegularThenTheBackup) {
    write_file(file() + ".backup", R"([{"machine_name":"FromBackup","drivers":[]}])");
    write_file(file(), "{ broken");
    {
        TestManager m;
        ASSERT_TRUE(m.init(cfg("[]")));
        EXPECT_EQ(m.get_paired_list(), std::vector<std::string>{"FromBackup"});
        EXPECT_TRUE(log.contains("Used backup pairing file as regular couldn't be loaded"));
    }
    write_file(file() + ".temp", R"([{"machine_name":"FromTemp","drivers":[]}])");
    {
        TestManager m;
        ASSERT_TRUE(m.init(cfg("[]")));
        EXPECT_EQ(m.get_paired_list(), std::vector<std::string>{"FromTemp"});
        EXPECT_FALSE(file_exists(file() + ".temp"));
    }
    write_file(file() + ".temp", ""); // an interrupted save
    {
        TestManager m;
        ASSERT_TRUE(m.init(cfg("[]")));
        EXPECT_EQ(m.get_paired_list(), std::vector<std::string>{"FromTemp"});
    }
}

TEST_F(ConnectionManagerTest, EncryptedFileIsDeterministicAndBoundToItsKey) {
    std::string sealed;
    {
        TestManager m;
        ASSERT_TRUE(m.init(cfg("[]", R"(,"aes_encryption":true,"encryption_key":"one")")));
        m.add_paired(parse(R"({"machine_name":"V","drivers":[]})"));
        sealed = read_file(file());
        EXPECT_EQ(sealed.find("machine_name"), std::string::npos);
        m.reset_pairing_info();
        EXPECT_FALSE(file_exists(file()));
        m.remove_paired("V");
        m.add_paired(parse(R"({"machine_name":"V","drivers":[]})"));
        EXPECT_EQ(read_file(file()), sealed) << "the same list under one key gives the same bytes";
    }
    {
        TestManager m;
        ASSERT_TRUE(m.init(cfg("[]", R"(,"aes_encryption":true,"encryption_key":"two")")));
        EXPECT_TRUE(m.get_paired_list().empty());
        EXPECT_TRUE(log.contains("Failed to decrypt file"));
    }
    {
        TestManager m;
        ASSERT_TRUE(m.init(cfg("[]", R"(,"aes_encryption":true,"encryption_key":"one")")));
        EXPECT_EQ(m.get_paired_list(), std::vector<std::string>{"V"});
        // A datagram sealed the same way opens; a plain one is dropped.
        Json::Value parsed;
        EXPECT_TRUE(m.parse_received_message(m.aes_encrypt(R"({"request":"broadcast"})"), "x", parsed));
        EXPECT_EQ(parsed["request"], "broadcast");
        EXPECT_FALSE(m.parse_received_message(R"({"request":"broadcast"})", "127.0.0.9:29360", parsed));
        EXPECT_TRUE(log.contains("Failed to parse message from 127.0.0.9:29360"));
    }
}

TEST_F(ConnectionManagerTest, PairedRecordMergeRules) {
    TestManager m;
    ASSERT_TRUE(m.init(cfg(R"([{"type":"TestPlain","mavlink":false,"ip":"127.0.0.9","pairing":{"x":1}}])")));
    m.add_paired(parse(R"({"machine_name":"V","auto_connect":true,"drivers":[]})"));
    // Re-pairing keeps a true "auto_connect"; two id-less drivers merge into one.
    m.add_paired(parse(R"({"machine_name":"V","drivers":[{"type":"A","x":1},{"type":"B","y":2,"pairing":{"k":1},"local":{"z":1}}]})"));
    Json::Value r = m.get_paired_record("V");
    EXPECT_EQ(r["auto_connect"], true);
    ASSERT_EQ(r["drivers"].size(), 1u);
    EXPECT_EQ(r["drivers"][0]["type"], "B");
    EXPECT_EQ(r["drivers"][0]["x"], 1);
    EXPECT_FALSE(r["drivers"][0].isMember("pairing"));
    EXPECT_FALSE(r["drivers"][0].isMember("local"));
    EXPECT_TRUE(m.set_paired_autoconnect("V", false));
    EXPECT_FALSE(m.set_paired_autoconnect("V", false));
    m.add_paired(parse(R"({"machine_name":"W","drivers":[{"type":"TestPlain","local_id":1,"mavlink":true}]})"));
    EXPECT_EQ(m.get_last_connected(), "W");
    // Connection info is completed from the local instance, never overwriting the remote's values.
    const Json::Value info = m.get_paired_remote_connection_info("W");
    EXPECT_EQ(info["drivers"][0]["mavlink"], true);
    EXPECT_EQ(info["drivers"][0]["ip"], "127.0.0.9");
    EXPECT_FALSE(info["drivers"][0].isMember("pairing"));
}

// The ground side's link queries with only its paired store running (no peer link): a
// remote unpaired on another thread while its address is looked up.
class StoreOnlyMaster : public ConnectionManagerMaster {
public:
    using ConnectionManager::add_paired;
    using ConnectionManager::remove_paired;
    bool init_store(const std::string& configuration) { return ConnectionManager::init(configuration); }
    ~StoreOnlyMaster() override { ConnectionManager::stop(); }
    void stop() override { ConnectionManager::stop(); }
    void iterate() override {}
};

TEST_F(ConnectionManagerTest, RemoteAddressOfALinkWhileTheRemoteIsUnpaired) {
    StoreOnlyMaster m;
    // The pairing file in a folder that does not exist: nothing is written, so a pairing
    // and an unpairing take microseconds and the readers meet many of them.
    ASSERT_TRUE(m.init_store(R"({"configuration_file":")" + dir.file("none/pairing.json") +
                             R"(","drivers":[{"type":"TestPlain","ip":"127.0.0.9"}]})"));
    const Json::Value record =
        parse(R"({"machine_name":"V","drivers":[{"type":"TestPlain","local_id":1,"remote_ip":"127.0.0.20"}]})");
    m.add_paired(record);
    ASSERT_EQ(m.get_remote_ip_for_instance("V", 1), "127.0.0.20");
    EXPECT_EQ(m.get_remote_ip_for_instance("V", 2), "");
    m.remove_paired("V");
    EXPECT_EQ(m.get_remote_ip_for_instance("V", 1), "");

    // Readers look the address up while the remote is paired and unpaired over and over;
    // each answer is the paired address or nothing, and no look-up fails.
    std::atomic<bool> done{false};
    std::atomic<int> failures{0}, answers{0}, paired_answers{0};
    std::mutex wrong_mutex;
    std::vector<std::string> wrong;
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!done) {
                try {
                    const std::string ip = m.get_remote_ip_for_instance("V", 1);
                    ++answers;
                    if (ip == "127.0.0.20") {
                        ++paired_answers;
                    } else if (!ip.empty()) {
                        std::lock_guard lock(wrong_mutex);
                        wrong.push_back(ip);
                    }
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    for (int cycle = 0; cycle < 20000 && failures == 0 && std::chrono::steady_clock::now() < deadline; ++cycle) {
        m.add_paired(record);
        // Each pairing is seen by a reader before it is taken away again.
        const int seen = paired_answers;
        wait_until([&] { return paired_answers > seen; }, 1s);
        m.remove_paired("V");
    }
    done = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(wrong.empty());
    EXPECT_GT(paired_answers, 0);
}

} // namespace
