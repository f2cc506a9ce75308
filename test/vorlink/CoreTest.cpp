// The connection manager end to end: the public client with a Generic radio on
// loopback and fake vehicle-side peers, in a network namespace of its own (the
// master binds UDP 29350 on all addresses, the peers 29360).
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "FakePeer.h"
#include "TestSupport.h"
#include "client_internal.h"
#include "connection_manager/client.h"
#include "connection_manager_master.h"
#include "generic/ip_detection.h"
#include "utility/json_utils.h"
#include "utility/socket.h"

using namespace vorlink_test;
using namespace std::chrono_literals;

namespace {

Json::Value parse(const std::string& text) { return parse_json(text); }

// What the client's callbacks saw.
struct Recorder {
    // Mutable so that the const counting methods can lock it. The callbacks write the fields below
    // under the same lock.
    mutable std::mutex m;
    std::vector<ConnectionStatus> statuses;
    std::vector<std::string> connected;
    int pairing_changes = 0, paired_changes = 0, connected_list_changes = 0;

    // The callbacks keep a plain pointer to this object, so it must outlive the client they are
    // registered with.
    void attach(connection_manager::Client& c) {
        c.register_status_callback([this](ConnectionStatus s) {
            std::lock_guard lock(m);
            statuses.push_back(s);
        });
        c.register_pairing_list_changed_callback([this] {
            std::lock_guard lock(m);
            ++pairing_changes;
        });
        c.register_paired_list_changed_callback([this] {
            std::lock_guard lock(m);
            ++paired_changes;
        });
        c.register_connected_list_changed_callback([this] {
            std::lock_guard lock(m);
            ++connected_list_changes;
        });
        c.register_connected_callback([this](const std::string& name) {
            std::lock_guard lock(m);
            connected.push_back(name);
        });
    }
    // The default "*" accepts every context. An empty string is no wildcard: it matches only
    // statuses whose context is empty.
    int count(ConnectionStatusEnum code, const std::string& context = "*") const {
        std::lock_guard lock(m);
        int n = 0;
        for (const auto& s : statuses)
            if (s.code == code && (context == "*" || s.context == context))
                ++n;
        return n;
    }
    int connected_count() const {
        std::lock_guard lock(m);
        return static_cast<int>(connected.size());
    }
    int pairing() const {
        std::lock_guard lock(m);
        return pairing_changes;
    }
};

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        VORLINK_REQUIRE_NETNS();
        // The period is a static setting shared by the whole process, not part of this fixture,
        // which is why TearDown() puts 1000 ms back.
        IpDetection::set_period(50ms);
    }
    void TearDown() override {
        // The client goes first, while the recorder its callbacks point to still exists. Left to
        // the members' own destruction the order would be the reverse, since rec is declared after
        // client.
        client.reset();
        IpDetection::set_period(1000ms);
    }

    // The extra text is pasted in just before the closing brace, so it must be empty or start with
    // a comma, as in ,"aes_encryption":true. It can add top-level values only, nothing inside the
    // driver entry.
    std::string config(const std::string& extra = "") const {
        return R"({"machine_name":"GCS","configuration_file":")" + dir.file("pairing.json") +
               R"(","loglevel":"debug","drivers":[{"type":"Generic","name":"Generic","ip":"127.0.0.5"}])" + extra + "}";
    }

    // A client with short waits and its callbacks recorded, not yet started.
    void make_client() {
        client = std::make_unique<connection_manager::Client>();
        ConnectionManagerTimings t;
        // The time-out spans five status periods (5 x 200 ms = 1000 ms), so a single late message
        // does not count as silence.
        t.status_period = 200ms;
        t.status_timeout = 1000ms;
        t.minimum_reconnect_timeout = 3s;
        t.idle_sleep = 50ms;
        // The timings are set before init(), so the manager runs with them from its start.
        connection_manager::internal::master_of(*client).set_timings(t);
        client->stop();
        // Each new client gets a new recorder, so the counts in a test that restarts the client
        // begin at zero again.
        rec = std::make_unique<Recorder>();
        rec->attach(*client);
    }

    // Returns once radio 1 is up, so that tests can go straight on to pairing.
    void start(const std::string& extra = "") {
        make_client();
        ASSERT_TRUE(client->init(config(extra)));
        ASSERT_TRUE(wait_until([&] { return client->data_links().is_connected(1); }, 3s));
    }

    // Expects a started client and a peer named Vehicle1 as the only candidate, since the whole
    // list is compared. On success the connected callback has run at least once.
    void pair(FakePeer& peer) {
        client->enter_pairing_mode();
        ASSERT_TRUE(wait_until([&] { return client->get_pairing_list() == std::vector<std::string>{"Vehicle1"}; }, 3s));
        client->pair_to("Vehicle1", false);
        ASSERT_TRUE(wait_until([&] { return rec->connected_count() >= 1; }, 5s));
    }

    // Members are destroyed in reverse order, so the directory and the log capture outlive the
    // client that writes to them.
    TempDir dir;
    LogCapture log;
    std::unique_ptr<connection_manager::Client> client;
    std::unique_ptr<Recorder> rec;
};

} // namespace

TEST_F(CoreTest, PairsConnectsAndReportsTheMavlinkEndpoint) {
    start();
    FakePeer peer({});
    client->enter_pairing_mode();
    ASSERT_TRUE(wait_until([&] { return client->get_pairing_list() == std::vector<std::string>{"Vehicle1"}; }, 3s));
    EXPECT_GE(rec->pairing(), 1);
    EXPECT_TRUE(peer.received("connect").empty()) << "no request before the operator picks the vehicle";

    client->pair_to("Vehicle1", false);
    // The repeated call must not begin a second pairing: below, PAIRING and CONNECTED are each
    // expected exactly once. CONNECTING may be reported more often.
    client->pair_to("Vehicle1", false);
    ASSERT_TRUE(wait_until([&] { return rec->connected_count() == 1; }, 5s));
    EXPECT_EQ(rec->count(ConnectionStatusEnum::PAIRING, "Vehicle1"), 1);
    EXPECT_GE(rec->count(ConnectionStatusEnum::CONNECTING, "Vehicle1"), 1);
    EXPECT_EQ(rec->count(ConnectionStatusEnum::CONNECTED, "Vehicle1"), 1);
    EXPECT_EQ(client->get_connected_list(), std::vector<std::string>{"Vehicle1"});
    EXPECT_EQ(client->get_paired_list(), std::vector<std::string>{"Vehicle1"});
    EXPECT_TRUE(client->is_autoconnect_enabled_for("Vehicle1"));

    // The request named this station and offered a MAVLink port; the peer completed it.
    const auto requests = peer.received("connect");
    ASSERT_FALSE(requests.empty());
    // The entry is written from the peer's point of view: "remote" is this station with its driver
    // id 1, and "local" is the vehicle's address.
    const Json::Value entry = requests.front()["drivers"][0];
    EXPECT_EQ(requests.front()["machine_name"], "GCS");
    EXPECT_EQ(entry["remote_id"], 1);
    EXPECT_EQ(entry["local_ip"], "127.0.0.20");
    EXPECT_EQ(entry["remote_ip"], "127.0.0.1");
    // Only a port is offered, as ":14560" would be. The peer knows its own address and puts it in
    // front, which gives the full endpoint compared next.
    ASSERT_EQ(entry["mavlink_endpoint"].asString().front(), ':');
    EXPECT_EQ(client->get_active_mavlink_endpoints("Vehicle1"),
              std::vector<std::string>{"127.0.0.20" + entry["mavlink_endpoint"].asString()});
    EXPECT_EQ(client->get_connected_drivers("Vehicle1"), std::vector<zadorezoved::DriverId>{1});

    // Status requests are answered with their sequence and the endpoint.
    ASSERT_TRUE(peer.wait_for("status", 2, 3s));
    const Json::Value answer = peer.received("status").back();
    EXPECT_EQ(answer["machine_name"], "GCS");
    EXPECT_EQ(answer["local_id"], 1);
    EXPECT_EQ(answer["remote_id"], 1);
    EXPECT_TRUE(answer["seq"].isInt());
    EXPECT_EQ(answer["mavlink_endpoint"], peer.mavlink_endpoint());

    // The pairing file holds the vehicle, readable by this user only.
    struct stat st {};
    ASSERT_EQ(stat(dir.file("pairing.json").c_str(), &st), 0);
    // The mask removes the file type bits, leaving the permissions alone to compare.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(read_file(dir.file("pairing.json")).find("Vehicle1"), std::string::npos);
    // The temporary file must be gone once the save is complete.
    EXPECT_FALSE(file_exists(dir.file("pairing.json.temp")));
}

TEST_F(CoreTest, SilentPeerIsDisconnectedAndConnectedAgainWhenHeard) {
    start();
    FakePeer peer({});
    pair(peer);
    ASSERT_TRUE(peer.wait_for("status", 1, 3s));
    // With all three switched off, the peer sends no broadcasts, no connect answers and no status
    // requests, and the 1000 ms status time-out can run out.
    peer.set_broadcasting(false);
    peer.set_answer_connect(false);
    peer.set_sending_status(false);
    ASSERT_TRUE(wait_until([&] { return rec->count(ConnectionStatusEnum::DISCONNECTED, "Vehicle1") == 1; }, 3s));
    EXPECT_TRUE(client->get_connected_list().empty());
    // Losing a vehicle through silence keeps its autoconnect on, unlike disconnect_from(), which
    // turns it off. This is what sends the connection requests out again.
    EXPECT_TRUE(client->is_autoconnect_enabled_for("Vehicle1"));
    // Connection requests go out again, about every period, until the peer answers.
    const auto before = peer.received("connect").size();
    // Two further requests are awaited, because a single one could have been on its way when the
    // count was taken.
    ASSERT_TRUE(peer.wait_for("connect", before + 2, 3s));
    // Broadcasts stay off, so the new connection has to come from the client's repeated requests
    // and not from a fresh announcement.
    peer.set_answer_connect(true);
    peer.set_sending_status(true);
    ASSERT_TRUE(wait_until([&] { return rec->connected_count() == 2; }, 5s));
    EXPECT_EQ(client->get_connected_list(), std::vector<std::string>{"Vehicle1"});
}

TEST_F(CoreTest, ReconfigureSendsThreeTranslatedRequestsAndConfirms) {
    start();
    FakePeer peer({});
    pair(peer);
    ASSERT_TRUE(peer.wait_for("status", 1, 3s));
    // The caller names this station's driver by local_id. In the message to the peer the ids are
    // seen from the other side, so this driver appears there as remote_id.
    ASSERT_TRUE(client->reconfigure(R"({"drivers":[{"local_id":1,"channel":"9"}]})", false));
    ASSERT_TRUE(peer.wait_for("reconfigure", 3, 3s));
    const auto requests = peer.received("reconfigure");
    EXPECT_EQ(requests.size(), 3u);
    const Json::Value entry = requests.front()["drivers"][0];
    EXPECT_EQ(entry["local_id"], 1) << "the peer's own driver id";
    EXPECT_EQ(entry["remote_id"], 1);
    EXPECT_EQ(entry["channel"], "9");
    // Not part of the caller's text: the client adds this mark to the entry.
    EXPECT_EQ(entry["reconfigure_driver"], true);
    const auto times = peer.received_times("reconfigure");
    // The three requests have to be spread out, so that one short disturbance does not swallow
    // them all. With 90 ms as the lower bound for each gap, they cover at least 180 ms.
    EXPECT_GE(times[1] - times[0], 90ms);
    EXPECT_GE(times[2] - times[1], 90ms);
    ASSERT_TRUE(wait_until([&] { return rec->count(ConnectionStatusEnum::RECONFIGURED) == 1; }, 5s));
    // pair() accounts for the first connected callback; the confirmed reconfiguration brings the
    // second.
    EXPECT_TRUE(wait_until([&] { return rec->connected_count() == 2; }, 2s));
    // The parameters join this station's configuration once confirmed.
    EXPECT_TRUE(wait_until([&] { return parse(client->data_links().configuration(1))["channel"] == "9"; }, 2s));
}

TEST_F(CoreTest, ReconfigureWithTextThatIsNotJsonStartsNothing) {
    start();
    FakePeer peer({});
    pair(peer);
    EXPECT_FALSE(client->reconfigure("{\"drivers\":[", false));
    // There is no event to wait for when nothing should happen. 600 ms covers three 200 ms status
    // periods, enough for a wrongly started reconfiguration to show.
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(rec->count(ConnectionStatusEnum::RECONFIGURING), 0);
    EXPECT_TRUE(peer.received("reconfigure").empty());
}

TEST_F(CoreTest, ReconfigureWithJsonThatIsNotAnObjectIsRefused) {
    start();
    FakePeer peer({});
    pair(peer);
    // Each text is valid JSON, so the parser accepts it and the refusal has to come from the check
    // of its type. The second one does contain an object, but inside an array.
    for (const char* text : {"[1, 2]", "[{\"drivers\": []}]", "42", "\"drivers\"", "true", "null"}) {
        EXPECT_FALSE(client->reconfigure(text, false)) << text;
        EXPECT_FALSE(client->reconfigure(text, true)) << text;
    }
    EXPECT_TRUE(log.contains("Error in configuration: not a JSON object"));
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(rec->count(ConnectionStatusEnum::RECONFIGURING), 0);
    EXPECT_TRUE(peer.received("reconfigure").empty());
}

TEST_F(CoreTest, DownloadVideoAndMavlinkPortChoiceOnTheCarryingLink) {
    // start() is not used here because the bandwidth, priority and jitter values belong inside the
    // driver entry, where config() cannot add anything.
    make_client();
    ASSERT_TRUE(client->init(R"({"machine_name":"GCS","configuration_file":")" + dir.file("pairing.json") +
                             R"(","drivers":[{"type":"Generic","name":"Generic","ip":"127.0.0.5",
                             "download_bandwidth":300000,"streaming_priority":5,"rtsp_jitter_buffer":40}]})"));
    ASSERT_TRUE(wait_until([&] { return client->data_links().is_connected(1); }, 3s));
    FakePeer peer({});
    pair(peer);
    auto& master = connection_manager::internal::master_of(*client);

    // Downloads: the caller's bandwidth is a floor that only a larger one passes.
    int best = 0;
    // The second argument is read and written. It goes in as 0, the link's 300000 is larger, so
    // the address is returned and best becomes 300000.
    EXPECT_EQ(client->get_best_ip_for_download("Vehicle1", &best), "127.0.0.20");
    EXPECT_EQ(best, 300000);
    // Now the floor equals the link's bandwidth. 300000 is not larger than 300000, so no address
    // is returned and best stays as it was.
    EXPECT_EQ(client->get_best_ip_for_download("Vehicle1", &best), "");
    EXPECT_EQ(best, 300000);
    // With the floor back at 0, an empty answer can only come from the unknown name.
    best = 0;
    EXPECT_EQ(client->get_best_ip_for_download("Nobody", &best), "");

    // Video: with no link chosen yet, or one that no longer carries the vehicle, the
    // link of the smallest positive priority is taken and named back.
    for (const std::optional<switchboard::DriverId> given : {std::optional<switchboard::DriverId>(), std::optional<switchboard::DriverId>(7)}) {
        // A copy for each round, since the call overwrites it. The rounds start with no link and
        // with 7, an id that no driver has here, and both must end at 1.
        std::optional<switchboard::DriverId> id = given;
        int jitter = 0;
        // A value from an earlier call must not survive: it is replaced by the interface found, or
        // cleared when there is none, as checked for "Nobody" below.
        std::string interface_name = "stale";
        EXPECT_EQ(client->get_best_ip_for_streaming("Vehicle1", id, jitter, interface_name), "127.0.0.20");
        EXPECT_EQ(id, std::optional<switchboard::DriverId>(1));
        EXPECT_EQ(jitter, 40);
        EXPECT_EQ(interface_name, "lo");
    }
    std::optional<switchboard::DriverId> id;
    int jitter = 0;
    std::string interface_name = "stale";
    EXPECT_EQ(client->get_best_ip_for_streaming("Nobody", id, jitter, interface_name), "");
    EXPECT_EQ(interface_name, "");
    EXPECT_FALSE(id.has_value());

    // A link keeps its MAVLink port, also across a restart of the manager.
    const auto port = master.get_mavlink_port("Vehicle1", 1);
    ASSERT_TRUE(port.has_value());
    // Asking again must return the port already chosen instead of picking another.
    EXPECT_EQ(master.get_mavlink_port("Vehicle1", 1), port);
    EXPECT_TRUE(master.is_connected_to_all_drivers("Vehicle1"));
    client->stop();
    // The same client object starts again, now with the plain configuration. The port must still
    // be the one chosen before the stop.
    ASSERT_TRUE(client->init(config()));
    EXPECT_EQ(master.get_mavlink_port("Vehicle1", 1), port);
}

TEST_F(CoreTest, DisconnectAndUnpair) {
    start();
    FakePeer peer({});
    pair(peer);
    // Unpairing is refused while the vehicle is connected, so the list stays as it is and the log
    // gives the reason. The same call succeeds after the disconnect below.
    client->unpair_from("Vehicle1");
    EXPECT_EQ(client->get_paired_list(), std::vector<std::string>{"Vehicle1"}) << "a connected vehicle stays paired";
    EXPECT_TRUE(log.contains("Unpair failed - vehicle connected: Vehicle1"));
    peer.set_broadcasting(false);
    client->disconnect_from("Vehicle1");
    // Checked without waiting: the status must have been reported by the time disconnect_from()
    // returns.
    EXPECT_EQ(rec->count(ConnectionStatusEnum::DISCONNECTED, "Vehicle1"), 1);
    // A disconnect ordered by the operator also ends the autoconnect; otherwise the client would
    // soon connect again.
    EXPECT_FALSE(client->is_autoconnect_enabled_for("Vehicle1"));
    ASSERT_TRUE(peer.wait_for("disconnect", 1, 2s));
    client->unpair_from("Vehicle1");
    EXPECT_TRUE(client->get_paired_list().empty());
    // The count is taken after the unpairing and compared 600 ms, or three status periods, later.
    // It must not have grown.
    const auto requests = peer.received("connect").size();
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(peer.received("connect").size(), requests) << "no more connection requests";
}

// One combination of keys for the two ends, with the expected outcome. The name also becomes the
// test's name, so it must be unique and made of letters, digits or underscores.
struct AesCase {
    std::string name;
    std::string ground_key; // empty: AES off here
    std::string peer_key;   // empty: plain at the peer
    bool connects;
};
class CoreAesTest : public CoreTest, public ::testing::WithParamInterface<AesCase> {};

TEST_P(CoreAesTest, BothEndsMustAgree) {
    const auto& p = GetParam();
    // The raw string ends inside the key's opening quote and the last piece closes it. With a key
    // K the addition reads ,"aes_encryption":true,"encryption_key":"K".
    start(p.ground_key.empty() ? "" : R"(,"aes_encryption":true,"encryption_key":")" + p.ground_key + "\"");
    FakePeer::Options o;
    o.aes_key = p.peer_key;
    FakePeer peer(o);
    client->enter_pairing_mode();
    // The result is kept instead of asserted, because in the cases that must fail the list stays
    // empty and the full 2 s are used up.
    const bool listed = wait_until([&] { return !client->get_pairing_list().empty(); }, 2s);
    EXPECT_EQ(listed, p.connects);
    // When the ends disagree, the peer's broadcasts cannot be read. It never becomes a candidate,
    // so there is nothing to pair with and the test ends here.
    if (!p.connects) {
        EXPECT_TRUE(log.contains("Failed to parse message from 127.0.0.20:29360"));
        return;
    }
    client->pair_to("Vehicle1", false);
    ASSERT_TRUE(wait_until([&] { return rec->connected_count() == 1; }, 5s));
    // With encryption on, the vehicle's name must not be found as plain text in the file.
    if (!p.ground_key.empty()) {
        // The pairing file is sealed as well.
        EXPECT_EQ(read_file(dir.file("pairing.json")).find("Vehicle1"), std::string::npos);
    }
}

// The ends agree in the first two cases. The others cover a key on one side only, in both
// directions, and two sides that both encrypt but with different keys.
INSTANTIATE_TEST_SUITE_P(Cases, CoreAesTest,
                         ::testing::Values(AesCase{"BothOff", "", "", true}, AesCase{"BothOn", "s3cret", "s3cret", true},
                                           AesCase{"OnHereOffThere", "s3cret", "", false},
                                           AesCase{"OffHereOnThere", "", "s3cret", false},
                                           AesCase{"DifferentKeys", "s3cret", "other", false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(CoreTest, PairedVehicleSurvivesARestartAndIsConnectedAgain) {
    start();
    {
        // This peer exists only inside the block, so its address is free again for the second peer
        // further down.
        FakePeer peer({});
        pair(peer);
    }
    client->stop();
    // A new client object is needed here: after a mere stop() the pairing could still be held in
    // memory, whereas now it can only come from the file.
    client.reset();
    start();
    EXPECT_EQ(client->get_paired_list(), std::vector<std::string>{"Vehicle1"});
    EXPECT_TRUE(client->is_autoconnect_enabled_for("Vehicle1"));
    FakePeer::Options o;
    // Without broadcasts the client cannot learn of the vehicle from the network and has to make
    // the first move itself.
    o.broadcast = false;
    FakePeer peer(o);
    ASSERT_TRUE(wait_until([&] { return rec->connected_count() == 1; }, 5s)) << "connected from the stored record";
}

TEST_F(CoreTest, PairingFileRecoveryFromTheBackup) {
    start();
    {
        FakePeer peer({});
        pair(peer);
    }
    client->stop();
    client.reset();
    // Checked before the main file is damaged, since the recovery depends on this copy.
    ASSERT_TRUE(file_exists(dir.file("pairing.json.backup")));
    // The opening brace is never closed, so the file exists but does not parse.
    write_file(dir.file("pairing.json"), "{ truncated");
    start();
    EXPECT_EQ(client->get_paired_list(), std::vector<std::string>{"Vehicle1"});
    EXPECT_TRUE(log.contains("Used backup pairing file as regular couldn't be loaded"));
    // Recovery also repairs the main file, so the next start does not depend on the backup again.
    EXPECT_NE(read_file(dir.file("pairing.json")).find("Vehicle1"), std::string::npos);
}

TEST_F(CoreTest, ConnectResponseWithoutARequestIsIgnored) {
    start();
    FakePeer::Options o;
    o.broadcast = false;
    FakePeer peer(o);
    // The driver id, addresses and endpoint all fit this set-up. What the message lacks is a
    // preceding request from this station, and that alone must make the client ignore it.
    Json::Value forged = parse(R"({"response":"connect","machine_name":"Intruder","drivers":[
        {"type":"Generic","local_id":1,"local_ip":"127.0.0.1","remote_ip":"127.0.0.20","remote_id":1,
         "mavlink_endpoint":"127.0.0.20:14550"}]})");
    peer.send(forged);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(client->get_paired_list().empty());
    EXPECT_TRUE(client->get_connected_list().empty());
    EXPECT_EQ(rec->count(ConnectionStatusEnum::CONNECTED), 0);
}

TEST_F(CoreTest, PeerCannotChangeLocalOnlyValuesAndBadEndpointsAreDropped) {
    start();
    FakePeer::Options o;
    // These values try to replace the radio's address, directly and through a nested "local"
    // object, and to add credentials. After pairing, the station's own address must remain and
    // neither credential may appear.
    o.response_extras = parse(R"({"ip":"10.9.9.9","password":"x","username":"u","local":{"ip":"10.9.9.8"},
                                  "mavlink":false})");
    FakePeer peer(o);
    pair(peer);
    const Json::Value cfg = parse(client->data_links().configuration(1));
    EXPECT_EQ(cfg["ip"], "127.0.0.5");
    EXPECT_FALSE(cfg.isMember("password"));
    EXPECT_FALSE(cfg.isMember("username"));
    EXPECT_TRUE(client->data_links().is_connected(1)) << "the radio keeps its own address";

    FakePeer::Options bad;
    // The first peer is still running, so the second needs a name and an address of its own.
    bad.machine_name = "Vehicle2";
    bad.ip = "127.0.0.21";
    // Port numbers end at 65535, so 99999 cannot be used. The endpoint alone is dropped: the
    // vehicle still connects, but its endpoint list stays empty.
    bad.response_extras = parse(R"({"mavlink_endpoint":"127.0.0.21:99999"})");
    FakePeer second(bad);
    client->enter_pairing_mode();
    ASSERT_TRUE(wait_until(
        [&] {
            // The list is searched and not compared as a whole, because the first vehicle may be
            // in it as well.
            const auto l = client->get_pairing_list();
            return std::find(l.begin(), l.end(), "Vehicle2") != l.end();
        },
        3s));
    client->pair_to("Vehicle2", false);
    ASSERT_TRUE(wait_until([&] { return rec->count(ConnectionStatusEnum::CONNECTED, "Vehicle2") == 1; }, 5s));
    EXPECT_TRUE(client->get_active_mavlink_endpoints("Vehicle2").empty());
}

TEST_F(CoreTest, ConnectionInfoAdvertisesOrAddsACandidate) {
    start();
    FakePeer::Options o;
    o.ip = "127.0.0.30";
    // The peer does not announce itself, so an entry in the pairing list can only come from the
    // calls below.
    o.broadcast = false;
    FakePeer peer(o);
    // An empty object and an empty text are accepted quietly and add no candidate.
    client->use_connection_info("{}");
    client->use_connection_info("");
    EXPECT_TRUE(client->get_pairing_list().empty());
    // A bare address makes the client send its own broadcast message there, carrying this
    // station's name; it does not add a candidate.
    client->use_connection_info("127.0.0.30");
    ASSERT_TRUE(peer.wait_for("broadcast", 1, 2s));
    EXPECT_EQ(peer.received("broadcast").front()["machine_name"], "GCS");
    EXPECT_TRUE(log.contains("Advertising to 127.0.0.30"));
    // 300 is larger than the 255 an address part can hold, so the send fails and is logged.
    client->use_connection_info("127.0.0.300");
    EXPECT_TRUE(log.contains("Advertise send failed"));
    client->use_connection_info(R"({"machine_name":"Boat","drivers":[{"type":"Generic","remote_ip":"127.0.0.31"}]})");
    EXPECT_EQ(client->get_pairing_list(), std::vector<std::string>{"Boat"});
}

TEST_F(CoreTest, FreshKeyAfterPairingIsSentAsAReconfiguration) {
    start();
    FakePeer::Options o;
    o.randomize_key = true;
    o.response_extras = parse(R"({"encryption_key":"5829361740"})");
    FakePeer peer(o);
    // The configured pairing key of this station's Generic radio.
    client->stop();
    // start() cannot supply a "pairing" section inside the driver entry, so the client is built
    // anew and given a configuration that has one.
    client.reset();
    make_client();
    ASSERT_TRUE(client->init(R"({"machine_name":"GCS","configuration_file":")" + dir.file("pairing.json") +
                             R"(","drivers":[{"type":"Generic","name":"Generic","ip":"127.0.0.5",
                                "pairing":{"encryption_key":"5829361740"}}]})"));
    ASSERT_TRUE(wait_until([&] { return client->data_links().is_connected(1); }, 3s));
    client->enter_pairing_mode();
    ASSERT_TRUE(wait_until([&] { return !client->get_pairing_list().empty(); }, 3s));
    client->pair_to("Vehicle1", false);
    // The test never calls reconfigure(): the pairing itself must lead to these three requests.
    ASSERT_TRUE(peer.wait_for("reconfigure", 3, 3s));
    const std::string key = peer.received("reconfigure").front()["drivers"][0]["encryption_key"].asString();
    // The new key has 16 characters and must differ from the one used for pairing.
    EXPECT_EQ(key.size(), 16u);
    EXPECT_NE(key, "5829361740");
    EXPECT_FALSE(log.contains(key)) << "the new key stays out of the log";
    // The outcome is stored before it is asserted, so that on failure the relevant log lines can
    // be printed first. The search text "econfig" leaves out the first letter to match both
    // spellings, with a capital and without.
    const bool confirmed = wait_until([&] { return rec->connected_count() == 1; }, 5s);
    if (!confirmed)
        for (const auto& l : log.lines())
            if (l.find("Running") != std::string::npos || l.find("->") != std::string::npos || l.find("econfig") != std::string::npos)
                std::cerr << l << "\n";
    ASSERT_TRUE(confirmed) << "confirmed by the reconfiguration";
}

TEST_F(CoreTest, StatusAnswersGoToTheVehicleThatAsked) {
    start();
    FakePeer first({});
    pair(first);
    FakePeer::Options o;
    o.machine_name = "Vehicle2";
    // Both vehicles use driver id 1, so the id alone cannot tell them apart and an answer has to
    // be directed by the vehicle that asked.
    o.ip = "127.0.0.21"; // the same peer driver id 1 as the first vehicle
    FakePeer second(o);
    client->enter_pairing_mode();
    ASSERT_TRUE(wait_until(
        [&] {
            const auto l = client->get_pairing_list();
            return std::find(l.begin(), l.end(), "Vehicle2") != l.end();
        },
        3s));
    client->pair_to("Vehicle2", false);
    ASSERT_TRUE(wait_until([&] { return client->get_connected_list().size() == 2; }, 5s));
    second.set_sending_status(false);
    // Answers already on their way to the second vehicle get 100 ms to arrive, so they are part of
    // the count taken next.
    std::this_thread::sleep_for(100ms);
    const auto answers_to_second = second.received("status").size();
    const auto answers_to_first = first.received("status").size();
    std::this_thread::sleep_for(600ms); // the first vehicle keeps asking meanwhile
    EXPECT_GT(first.received("status").size(), answers_to_first);
    EXPECT_EQ(second.received("status").size(), answers_to_second);
}

TEST_F(CoreTest, PairingModeRunsThePairingConfigurationInOneWakeUp) {
    start();
    // Lines written while the client started are removed, so the transitions found below belong to
    // the pairing mode.
    log.clear();
    client->enter_pairing_mode();
    // The return to M_IDLE is awaited first; the entry into M_CONFIG_PAIRING comes before it and
    // must then be in the log already.
    ASSERT_TRUE(wait_until([&] { return log.contains("M_CONFIG_PAIRING -> M_IDLE [NEXT1]"); }, 3s));
    EXPECT_TRUE(log.contains("M_IDLE -> M_CONFIG_PAIRING [NEXT1]"));
    EXPECT_GE(rec->count(ConnectionStatusEnum::CONFIGURE_FOR_PAIRING), 1);
    EXPECT_TRUE(log.contains("M_IDLE -> M_IDLE [REPEAT]"));
}

TEST_F(CoreTest, ConnectingAnUnknownVehicleOnlyStopsTheOthersAutoconnect) {
    start();
    {
        FakePeer peer({});
        pair(peer);
    }
    // The peer ended with the block above, so the silence time-out empties the list. The pairing
    // and its autoconnect remain, which the rest of the test needs.
    ASSERT_TRUE(wait_until([&] { return client->get_connected_list().empty(); }, 3s));
    ASSERT_TRUE(client->is_autoconnect_enabled_for("Vehicle1"));
    int before = 0;
    {
        // The callbacks may change this count on another thread, so it is read under the
        // recorder's lock.
        std::lock_guard lock(rec->m);
        before = rec->connected_list_changes;
    }
    // The name is not paired, so no connection can follow. The call still turns off the
    // autoconnect of Vehicle1, but leaves its pairing in place.
    client->connect_to("Nobody");
    EXPECT_FALSE(client->is_autoconnect_enabled_for("Vehicle1"));
    EXPECT_EQ(client->get_paired_list(), std::vector<std::string>{"Vehicle1"});
    {
        std::lock_guard lock(rec->m);
        EXPECT_EQ(rec->connected_list_changes, before + 1) << "one change: the autoconnect stopped";
    }
    // Autoconnect is already off, so this call changes nothing and must not report a change of the
    // list.
    client->stop_connecting("");
    std::lock_guard lock(rec->m);
    EXPECT_EQ(rec->connected_list_changes, before + 1) << "nothing left to stop";
}

// --- the peer link hears only the radio networks ----------------------------------

namespace {

// Addresses of a second network on lo for the length of a test, in the test's own
// namespace: 10.61.0.1 stands for this station's address on a radio network (under an
// address label, as some set-ups name their radio addresses) and 10.61.0.20 for a
// vehicle on it.
class RadioNetworkOnLoopback {
public:
    RadioNetworkOnLoopback() {
        // The commands are chained with &&, so ok becomes true only if both addresses were added.
        ok = std::system("ip addr add 10.61.0.1/24 dev lo label lo:radio && ip addr add 10.61.0.20/24 dev lo") == 0;
    }
    // The commands are separated by a semicolon, so the second address is removed even if removing
    // the first fails. Error output is dropped because the addresses may never have been added.
    ~RadioNetworkOnLoopback() {
        (void)std::system("ip addr del 10.61.0.20/24 dev lo 2>/dev/null; ip addr del 10.61.0.1/24 dev lo 2>/dev/null");
    }
    // The result is kept for SetUp() to check, since a fatal gtest assertion cannot be used in a
    // constructor.
    bool ok = false;
};

// Pieces of a message that never ends, each from a new source port, as a flood does.
void send_unfinished_pieces(const std::string& from, const std::string& to, int count) {
    // The text has no terminating zero, so the receiver has to hold it as the start of an
    // unfinished message. 60000 bytes still fit into a single UDP datagram.
    const std::string piece(60000, 'p');
    // Every socket stays open until all have sent: one closed could hand its port to the
    // next, which would then be the same sender.
    std::vector<std::unique_ptr<net::DatagramSocket>> senders;
    for (int i = 0; i < count; ++i) {
        // Port 0 lets the system pick a free port for each socket, which makes every piece come
        // from a different sender.
        senders.push_back(std::make_unique<net::DatagramSocket>(net::SocketAddress(from, 0)));
        net::DatagramSocket& s = *senders.back();
        ASSERT_TRUE(s.is_open()) << from;
        net::Datagram d;
        d.destination = net::SocketAddress(to, ConnectionManagerMaster::kLocalPort);
        d.payload.assign(piece.begin(), piece.end());
        ASSERT_TRUE(s.send(d));
        std::this_thread::sleep_for(15ms); // within the receive buffer, also on a busy machine
    }
}

// One radio set-up and one sending address. The drivers field is the JSON array put into the
// configuration, and log_line is the text, or a part of it, that must be logged at start.
struct IntakeCase {
    std::string name;
    std::string drivers;
    std::string sender;
    bool taken;
    std::string log_line;
};
// gtest uses this to show a case by its name instead of as raw bytes.
void PrintTo(const IntakeCase& c, std::ostream* os) { *os << c.name; }

} // namespace

class CoreIntakeTest : public CoreTest, public ::testing::WithParamInterface<IntakeCase> {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // A skip inside the base SetUp() only leaves that function, so it has to be checked here
        // before going on.
        if (IsSkipped())
            return;
        ASSERT_TRUE(network.ok) << "could not add 10.61.0.0/24 to lo";
    }
    LinkLayerUDP& peer_link() {
        auto link = connection_manager::internal::master_of(*client).peer_link();
        EXPECT_TRUE(link);
        return *link;
    }
    // Takes the complete drivers array, "[]" included, where config() always sets up the one radio
    // on 127.0.0.5.
    std::string config_with(const std::string& drivers) const {
        return R"({"machine_name":"GCS","configuration_file":")" + dir.file("pairing.json") +
               R"(","loglevel":"debug","drivers":)" + drivers + "}";
    }
    // Created with the fixture, so the addresses exist before a client starts. They are removed
    // only after TearDown() has destroyed the client.
    RadioNetworkOnLoopback network;
};

TEST_P(CoreIntakeTest, DatagramsFromOutsideTheRadioNetworksAreDroppedBeforeBuffering) {
    const auto& p = GetParam();
    make_client();
    ASSERT_TRUE(client->init(config_with(p.drivers)));
    // Checked without waiting: the networks must have been worked out by the time init() returns.
    EXPECT_TRUE(log.contains(p.log_line));
    const std::string to = p.sender.rfind("10.61.", 0) == 0 ? "10.61.0.1" : "127.0.0.1";
    send_unfinished_pieces(p.sender, to, 4);
    if (p.taken) {
        // All four pieces stay buffered, 4 x 60000 = 240000 bytes, each under its own sender.
        ASSERT_TRUE(wait_until([&] { return peer_link().pending_bytes() == 4 * 60000u; }, 2s))
            << peer_link().pending_bytes();
        EXPECT_EQ(peer_link().pending_senders(), 4u);
        EXPECT_EQ(peer_link().refused_datagrams(), 0u);
        return;
    }
    ASSERT_TRUE(wait_until([&] { return peer_link().refused_datagrams() == 4; }, 2s))
        << peer_link().refused_datagrams();
    EXPECT_EQ(peer_link().pending_bytes(), 0u);
    EXPECT_EQ(peer_link().pending_senders(), 0u);
    // Four datagrams are refused but only one line is logged, so a flood does not fill the log as
    // well.
    EXPECT_EQ(log.count("Ignoring peer datagrams from outside the radio networks, the first from " + p.sender), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CoreIntakeTest,
    ::testing::Values(
        IntakeCase{"NoRadio", "[]", "127.0.0.9", false,
                   "Peer link takes no messages: no radio is on a network of this machine"},
        IntakeCase{"RadioOnNoLocalNetwork", R"([{"type":"Generic","name":"Generic","ip":"10.99.0.5"}])", "127.0.0.9",
                   false, "Peer link takes no messages"},
        IntakeCase{"StrangerBesideTheRadioNetwork", R"([{"type":"Generic","name":"Generic","ip":"10.61.0.7"}])",
                   "127.0.0.9", false, "Peer link takes messages from the radio networks 10.61.0.0/24 on lo:radio"},
        IntakeCase{"VehicleOnTheRadioNetwork", R"([{"type":"Generic","name":"Generic","ip":"10.61.0.7"}])",
                   "10.61.0.20", true, "Peer link takes messages from the radio networks 10.61.0.0/24 on lo:radio"},
        IntakeCase{"VehicleOnALoopbackRadio", R"([{"type":"Generic","name":"Generic","ip":"127.0.0.5"}])", "127.0.0.9",
                   true, "Peer link takes messages from the radio networks 127.0.0.0/8 on lo"}),
    [](const auto& info) { return info.param.name; });

// The networks follow the radios: a radio whose pairing configuration moves it onto
// the vehicle's network lets the pairing through; with the radio removed the vehicle's
// messages are dropped, and a radio added there connects it again.
TEST_F(CoreIntakeTest, RadioNetworksFollowTheDrivers) {
    make_client();
    ASSERT_TRUE(client->init(
        config_with(R"([{"type":"Generic","name":"Generic","ip":"10.61.0.7","pairing":{"ip":"127.0.0.5"}}])")));
    ASSERT_TRUE(wait_until([&] { return client->data_links().is_connected(1); }, 3s));
    FakePeer peer({}); // on 127.0.0.20, outside the radio's network until it pairs
    // Two refusals show that the peer's broadcasts do reach the station and are turned away, so
    // the empty pairing list is not merely a matter of timing.
    ASSERT_TRUE(wait_until([&] { return peer_link().refused_datagrams() >= 2; }, 3s));
    EXPECT_TRUE(client->get_pairing_list().empty());

    client->enter_pairing_mode();
    ASSERT_TRUE(wait_until([&] { return client->get_pairing_list() == std::vector<std::string>{"Vehicle1"}; }, 3s));
    EXPECT_TRUE(log.contains("Peer link takes messages from the radio networks 127.0.0.0/8 on lo"));
    client->pair_to("Vehicle1", false);
    ASSERT_TRUE(wait_until([&] { return rec->connected_count() == 1; }, 5s));

    // With its only radio gone, the station has no radio network left and takes no messages.
    ASSERT_TRUE(client->data_links().remove(1));
    ASSERT_TRUE(wait_until([&] { return log.contains("Peer link takes no messages"); }, 3s));
    // Earlier broadcasts were counted too, so the vehicle's status requests are measured from the
    // present value.
    const auto refused = peer_link().refused_datagrams();
    ASSERT_TRUE(wait_until([&] { return peer_link().refused_datagrams() >= refused + 2; }, 3s))
        << "the vehicle's status requests are dropped";
    // The vehicle is still sending, but dropped messages do not count as hearing from it, so the
    // status time-out ends the connection.
    ASSERT_TRUE(wait_until([&] { return rec->count(ConnectionStatusEnum::DISCONNECTED, "Vehicle1") == 1; }, 3s));

    ASSERT_TRUE(client->data_links().add(R"({"type":"Generic","name":"Again","ip":"127.0.0.5"})").has_value());
    // The pairing was kept, so no new pair_to() is needed. 8 s leaves room for the 3 s minimum
    // reconnect time-out set in make_client().
    ASSERT_TRUE(wait_until([&] { return rec->connected_count() == 2; }, 8s)) << "connected again through the new radio";
    EXPECT_EQ(client->get_connected_list(), std::vector<std::string>{"Vehicle1"});
}

// A radio behind a point-to-point tunnel (the Generic radio's default "tun" prefix): its
// network is the tunnel's far end, and the station's own end.
TEST_F(CoreIntakeTest, TunnelRadioNetworkIsItsFarEnd) {
    // Creating a tunnel needs rights and a device that not every machine offers, so the test is
    // skipped there and does not fail.
    if (std::system("ip tuntap add dev tun7 mode tun && ip addr add 10.62.0.1 peer 10.62.0.2 dev tun7") != 0)
        GTEST_SKIP() << "no tunnel device here";
    make_client();
    // "tun" is no address but the beginning of an interface name, and tun7 matches it.
    ASSERT_TRUE(client->init(config_with(R"([{"type":"Generic","name":"Tunnel","ip":"tun"}])")));
    // Each end is listed as a /32, a single address, so nothing beyond the two ends of the tunnel
    // is accepted.
    EXPECT_TRUE(log.contains("Peer link takes messages from the radio networks 10.62.0.1/32 on tun7, 10.62.0.2/32 on tun7"));
    // The client is destroyed before the device it uses is deleted.
    client.reset();
    (void)std::system("ip tuntap del dev tun7 mode tun");
}
