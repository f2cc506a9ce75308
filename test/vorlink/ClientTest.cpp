// The exported client through the shared library alone, at the library's own
// periods (2 s supervision, 6 s status time-out): pairing with and connecting to a
// vehicle-side peer, and the peer going silent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <json/json.h>

#include "TestSupport.h"
#include "connection_manager/client.h"
#include "connection_manager/logging.h"

using namespace vorlink_test;
using namespace std::chrono_literals;

namespace {

// An empty indentation setting makes the writer put the whole value on one line, which suits a
// message that has to fit in one datagram.
std::string compact(const Json::Value& v) {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    return Json::writeString(b, v);
}

// A vehicle-side peer on 127.0.0.20:29360 with plain sockets: broadcasts, answers
// connect requests, sends status requests every second until silenced.
class Peer {
public:
    // The socket is bound and given its receive time-out before the thread starts, so run() works
    // with a finished descriptor.
    Peer() {
        _fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(29360);
        inet_pton(AF_INET, "127.0.0.20", &a.sin_addr);
        bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // recv() gives up after 50 ms. Without this limit it would block while nothing arrives,
        // and run() could neither send its periodic requests nor notice _stop.
        timeval tv{0, 50000};
        setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        _thread = std::thread([this] { run(); });
    }
    // The descriptor is closed only after the join, because run() uses it until it sees _stop, at
    // the latest about one receive time-out later.
    ~Peer() {
        _stop = true;
        _thread.join();
        close(_fd);
    }
    // Set by the test thread and read by the peer's thread, hence atomic. While false, run() still
    // empties the socket but neither answers nor sends, so the client sees a vehicle that has
    // vanished.
    std::atomic<bool> talking{true};

private:
    void send(const Json::Value& m) {
        const std::string text = compact(m);
        sockaddr_in g{};
        g.sin_family = AF_INET;
        g.sin_port = htons(29350);
        inet_pton(AF_INET, "127.0.0.1", &g.sin_addr);
        // The length includes the terminating zero, so the receiver gets a finished text.
        sendto(_fd, text.c_str(), text.size() + 1, 0, reinterpret_cast<sockaddr*>(&g), sizeof g);
    }
    Json::Value drivers() const {
        Json::Value d;
        d["type"] = "Generic";
        d["remote_id"] = 1;
        d["remote_ip"] = "127.0.0.20";
        Json::Value list(Json::arrayValue);
        list.append(d);
        return list;
    }
    void run() {
        // The first request is already due when the loop starts, so it goes out on the first pass,
        // once recv() has returned.
        auto next = std::chrono::steady_clock::now();
        int seq = 0;
        while (!_stop) {
            char buf[65536];
            // One byte is held back so that the zero written at buf[n] stays inside the buffer. On
            // a time-out n is -1 and the message part is skipped.
            const ssize_t n = recv(_fd, buf, sizeof buf - 1, 0);
            if (n > 0 && talking) {
                buf[n] = 0;
                Json::Value m;
                Json::CharReaderBuilder b;
                std::string err;
                std::unique_ptr<Json::CharReader> r(b.newCharReader());
                if (r->parse(buf, buf + std::strlen(buf), &m, &err) && m["request"] == "connect") {
                    Json::Value resp;
                    resp["response"] = "connect";
                    resp["machine_name"] = "Vehicle1";
                    Json::Value list(Json::arrayValue);
                    for (const auto& e : m["drivers"]) {
                        Json::Value d;
                        d["type"] = "Generic";
                        // The request describes the link from this peer's side, so its "remote"
                        // fields mean the station. The answer is written from the station's side,
                        // and the same values therefore come back as "local".
                        d["local_id"] = e["remote_id"];
                        d["local_ip"] = e["remote_ip"];
                        d["remote_ip"] = "127.0.0.20";
                        d["remote_id"] = 1;
                        d["mavlink_endpoint"] = "127.0.0.20" + e["mavlink_endpoint"].asString();
                        list.append(d);
                    }
                    resp["drivers"] = list;
                    send(resp);
                    // From now on run() sends status requests instead of broadcasts; nothing sets
                    // this back.
                    _connected = true;
                }
            }
            // Incoming messages are handled on every pass, but the sending part below is reached
            // at most once a second.
            if (std::chrono::steady_clock::now() < next || !talking)
                continue;
            next = std::chrono::steady_clock::now() + 1s;
            Json::Value b;
            b["request"] = _connected ? "status" : "broadcast";
            b["machine_name"] = "Vehicle1";
            b["remote_id"] = 1;
            b["seq"] = ++seq;
            b["timestamp"] = seq;
            b["drivers"] = drivers();
            send(b);
        }
    }
    int _fd = -1;
    std::atomic<bool> _stop{false}, _connected{false};
    std::thread _thread;
};

} // namespace

TEST(ClientTest, FreshClientNeedsNoInit) {
    // init() is left out on purpose: stop(), also when repeated, and the queries must work on a
    // client that was never started. No port is opened, so no network namespace is asked for.
    connection_manager::Client c;
    c.stop();
    c.stop();
    EXPECT_EQ(c.data_links().supported_data_link_types().size(), 10u);
    EXPECT_FALSE(c.data_links().default_settings("Generic").empty());
    // With no drivers the answer is the text of a JSON null, not an empty string.
    EXPECT_EQ(c.data_links().get_all_configurations(), "null");
    EXPECT_FALSE(c.data_links().contains(1));
    // Unknown ids answer empty instead of throwing into the caller.
    EXPECT_EQ(c.data_links().name(1), "");
    EXPECT_EQ(c.data_links().configuration(1), "");
    EXPECT_FALSE(c.data_links().is_connected(1));
    EXPECT_FALSE(c.data_links().remove(1));
    EXPECT_TRUE(c.get_pairing_list().empty());
}

TEST(ClientTest, InitWithoutMachineNameStartsNothing) {
    VORLINK_REQUIRE_NETNS();
    connection_manager::Client c;
    // The first text is valid JSON without a machine name, the second is not JSON at all; both
    // must be refused.
    EXPECT_FALSE(c.init(R"({"drivers":[]})"));
    EXPECT_FALSE(c.init("not json"));
    // Nothing holds the peer port.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(29350);
    // The zeroed address means all local addresses, and this socket does not ask to share its
    // port, so bind() fails if another UDP socket holds 29350 on whichever address.
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    close(fd);
}

TEST(ClientTest, PairsConnectsAndLosesASilentPeerAtTheRealPeriods) {
    VORLINK_REQUIRE_NETNS();
    TempDir dir;
    std::mutex m;
    std::vector<std::string> lines;
    utility::logging::register_logger(
        [&](const std::string& l) {
            std::lock_guard lock(m);
            lines.push_back(l);
        },
        [] {});
    connection_manager::Client c;
    // Atomic because the callbacks may run on the client's threads while this thread polls the
    // counters.
    std::atomic<int> pairing_changes{0}, connected{0}, disconnected{0};
    c.stop();
    c.register_pairing_list_changed_callback([&] { ++pairing_changes; });
    c.register_connected_callback([&](const std::string&) { ++connected; });
    c.register_status_callback([&](ConnectionStatus s) {
        // The callback receives other states too, so only the loss of this vehicle is counted.
        if (s.code == ConnectionStatusEnum::DISCONNECTED && s.context == "Vehicle1")
            ++disconnected;
    });
    ASSERT_TRUE(c.init(R"({"machine_name":"GCS","link_layer":"udp","configuration_file":")" + dir.file("p.json") +
                       R"(","drivers":[{"type":"Generic","name":"Generic","ip":"127.0.0.5"}]})"));
    // The single configured radio has id 1. The peer is created only after that radio is up.
    ASSERT_TRUE(wait_until([&] { return c.data_links().is_connected(1); }, 3s));
    Peer peer;
    c.enter_pairing_mode();
    ASSERT_TRUE(wait_until([&] { return c.get_pairing_list().size() == 1; }, 4s));
    // A late registration hears of the known candidates at once, on this thread.
    std::atomic<int> late{0};
    c.register_pairing_list_changed_callback([&] { ++late; });
    EXPECT_EQ(late.load(), 1);
    c.pair_to("Vehicle1", false);
    ASSERT_TRUE(wait_until([&] { return connected.load() == 1; }, 8s));
    const auto endpoints = c.get_active_mavlink_endpoints("Vehicle1");
    ASSERT_EQ(endpoints.size(), 1u);
    // rfind() from position 0 tests for a prefix. The port is the client's choice, so only the
    // address can be compared.
    EXPECT_EQ(endpoints[0].rfind("127.0.0.20:", 0), 0u);
    peer.talking = false;
    const auto silent = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_until([&] { return disconnected.load() == 1; }, 12s));
    const auto took = std::chrono::steady_clock::now() - silent;
    // The last message may have been sent up to 1 s before the silence began, so the 6 s time-out
    // can end after about 5 s. Supervision every 2 s can add to it, giving about 8 s, and the rest
    // up to 10 s is slack.
    EXPECT_GE(took, 5s);
    EXPECT_LE(took, 10s);
    EXPECT_TRUE(c.get_connected_list().empty());
    c.stop();
    // The logger registered above refers to the local mutex and vector. One that captures nothing
    // takes its place before they go out of scope.
    utility::logging::register_logger([](const std::string&) {}, [] {});
}
