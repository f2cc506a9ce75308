#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

#include "link_layer.h"

// One IPv4 UDP socket bound to all interfaces on a fixed port (0: any), able to
// send broadcasts, and one receive thread. A message is a text and one NUL byte in
// one datagram; datagrams without a final NUL are leading pieces of a message from
// the same sender, kept per sender up to kMaxPendingBytes and for kPendingLifetime.
// Unfinished messages of all senders together stay within kMaxPendingSenders and
// kMaxPendingTotalBytes: a new sender past either bound pushes out the oldest one.
class LinkLayerUDP : public LinkLayer {
public:
    static constexpr std::size_t kMaxDatagram = 65507;
    static constexpr std::size_t kMaxPendingBytes = 256 * 1024;
    static constexpr std::size_t kMaxPendingSenders = 64;
    static constexpr std::size_t kMaxPendingTotalBytes = 4 * 1024 * 1024;
    static constexpr std::chrono::seconds kPendingLifetime{5};

    explicit LinkLayerUDP(std::uint16_t port) : _port(port) {}
    ~LinkLayerUDP() override { stop(); }

    bool init() override;
    void stop() override;
    bool send(const std::string& message, const Json::Value& params) override;
    bool send(const std::string& msg, const std::string& ip, std::uint16_t port);
    std::uint16_t get_local_port() const { return _port; }

    // Receive time-out of the worker (one second); bounds how long stop waits.
    void set_receive_timeout(std::chrono::milliseconds t) { _receive_timeout = t; }

    // What the unfinished messages hold now: their senders and bytes.
    std::size_t pending_senders() const { return _pending_senders; }
    std::size_t pending_bytes() const { return _pending_bytes; }

private:
    struct Pending {
        std::string text;
        std::chrono::steady_clock::time_point first;
    };
    void worker();

    std::atomic<bool> _should_exit{false};
    std::thread _worker_thread;
    int _sock = -1;
    std::uint16_t _port = 0;
    std::chrono::milliseconds _receive_timeout{1000};
    std::atomic<std::size_t> _pending_senders{0};
    std::atomic<std::size_t> _pending_bytes{0};
};
