#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "openssl_facade/openssl_aes.h"
#include "utility/socket.h"

namespace vorlink_test {

// A vehicle-side connection manager on a loopback address, port 29360: it
// announces itself with broadcast requests, answers connect requests with connect
// responses written from the ground's side, and once connected sends status
// requests. Everything it receives is kept for the test to look at.
class FakePeer {
public:
    struct Options {
        std::string machine_name = "Vehicle1";
        std::string ip = "127.0.0.20";
        std::string type = "Generic";
        unsigned driver_id = 1;
        std::string ground_ip = "127.0.0.1";
        std::uint16_t ground_port = 29350;
        std::uint16_t port = 29360;
        std::chrono::milliseconds period{200}; // broadcasts and status requests
        bool broadcast = true;
        bool answer_connect = true;
        bool randomize_key = false;
        std::string aes_key; // empty: plain JSON
        // Extra members of the driver entry of the connect response.
        Json::Value response_extras = Json::Value(Json::objectValue);
    };

    explicit FakePeer(Options options);
    ~FakePeer();

    void set_broadcasting(bool on) { _broadcast = on; }
    void set_sending_status(bool on) { _status = on; }
    void set_answer_connect(bool on) { _answer = on; }
    bool connected() const { return _connected; }

    // Messages received so far whose "request" or "response" is `kind`.
    std::vector<Json::Value> received(const std::string& kind) const;
    std::vector<std::chrono::steady_clock::time_point> received_times(const std::string& kind) const;
    bool wait_for(const std::string& kind, std::size_t count, std::chrono::milliseconds timeout) const;
    // Sends any message to the ground station.
    void send(const Json::Value& message);
    void send_raw(const std::string& text);
    std::string mavlink_endpoint() const;

private:
    void run();
    void handle(const Json::Value& message);
    Json::Value drivers_entry() const;

    Options _o;
    net::DatagramSocket _socket;
    OpenSSL_AES _aes;
    std::atomic<bool> _stop{false}, _broadcast, _status{true}, _answer, _connected{false};
    mutable std::mutex _mutex;
    mutable std::condition_variable _cv;
    std::vector<std::pair<Json::Value, std::chrono::steady_clock::time_point>> _received;
    std::string _endpoint;
    int _seq = 0;
    std::thread _thread;
};

} // namespace vorlink_test
