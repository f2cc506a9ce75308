#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "link_layer.h"

// One IPv4 UDP socket bound to all interfaces on a fixed port (0: any), able to
// send broadcasts, and one receive thread. A message is a text and one NUL byte in
// one datagram; datagrams without a final NUL are leading pieces of a message from
// the same sender, kept per sender up to kMaxPendingBytes and for kPendingLifetime.
// Unfinished messages of all senders together stay within kMaxPendingSenders and
// kMaxPendingTotalBytes: a new sender past either bound pushes out the oldest one.
// Once restricted to a set of networks (accept_only_from), a datagram is taken only
// when it arrived on one of their interfaces from a source inside that network;
// the others are counted and dropped before anything is kept of them.
class LinkLayerUDP : public LinkLayer {
public:
    // Datagrams that arrive on interface `interface_index` from a source inside
    // `network`/`mask` (host byte order). `interface` names it in the log.
    struct Network {
        unsigned interface_index = 0;
        std::string interface;
        std::uint32_t network = 0;
        std::uint32_t mask = 0;
        bool operator==(const Network& o) const {
            return interface_index == o.interface_index && network == o.network && mask == o.mask;
        }
        bool operator<(const Network& o) const {
            return std::tie(interface_index, network, mask) < std::tie(o.interface_index, o.network, o.mask);
        }
        // "10.223.0.0/16 on eth1"
        std::string to_string() const;
    };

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
    // How long an unfinished message is kept (kPendingLifetime).
    void set_pending_lifetime(std::chrono::milliseconds t) { _pending_lifetime_ms = t.count(); }

    // From now on only datagrams from these networks are taken; an empty set takes
    // nothing. Until the first call every datagram is taken.
    void accept_only_from(std::vector<Network> networks);
    // Datagrams dropped because they came from no accepted network.
    std::uint64_t refused_datagrams() const { return _refused; }

    // What the unfinished messages hold now: their senders and bytes.
    std::size_t pending_senders() const { return _pending_senders; }
    std::size_t pending_bytes() const { return _pending_bytes; }

private:
    struct Pending {
        std::string text;
        std::chrono::steady_clock::time_point first;
    };
    void worker();
    bool accepted(std::uint32_t source, unsigned interface_index);

    std::atomic<bool> _should_exit{false};
    std::thread _worker_thread;
    int _sock = -1;
    std::uint16_t _port = 0;
    std::chrono::milliseconds _receive_timeout{1000};
    std::atomic<std::int64_t> _pending_lifetime_ms{std::chrono::milliseconds(kPendingLifetime).count()};
    std::atomic<std::size_t> _pending_senders{0};
    std::atomic<std::size_t> _pending_bytes{0};
    std::mutex _networks_mutex;
    std::optional<std::vector<Network>> _networks;
    bool _refusal_logged = false;
    std::atomic<std::uint64_t> _refused{0};
};
