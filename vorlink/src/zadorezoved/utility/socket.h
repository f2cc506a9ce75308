#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace common {
using Clock = std::chrono::steady_clock;
using Duration = std::chrono::nanoseconds;
using TimePoint = Clock::time_point;
} // namespace common

namespace net {

struct SocketAddress {
    SocketAddress() = default;
    SocketAddress(std::string host, std::uint16_t port) : host_(std::move(host)), port_(port) {}
    std::string host_;
    std::uint16_t port_ = 0;
    bool operator==(const SocketAddress& o) const { return host_ == o.host_ && port_ == o.port_; }
};

struct Endpoint {
    Endpoint() = default;
    Endpoint(SocketAddress address, std::string path) : address_(std::move(address)), path_(std::move(path)) {}
    SocketAddress address_;
    std::string path_;
};

struct Datagram {
    static constexpr std::size_t MAX_UDP_DATAGRAM_LENGTH = 65507;
    SocketAddress source;
    SocketAddress destination;
    std::vector<std::uint8_t> payload;
};

class Socket {
public:
    virtual ~Socket() = default;
    // Sends the payload to the datagram's destination.
    virtual bool send(const Datagram& datagram) = 0;
    // Waits at most `timeout`; on success fills the source and the payload (resized to
    // what arrived; the payload's size on entry is the most that is taken).
    virtual bool receive(Datagram& datagram, const common::Duration& timeout) = 0;
};

// An IPv4 UDP socket bound to an address and port (port 0: any).
class DatagramSocket : public Socket {
public:
    explicit DatagramSocket(const SocketAddress& bind_address, bool broadcast = false);
    ~DatagramSocket() override;
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;

    bool send(const Datagram& datagram) override;
    bool receive(Datagram& datagram, const common::Duration& timeout) override;
    bool is_open() const { return _fd >= 0; }
    std::uint16_t local_port() const;

private:
    int _fd = -1;
};

// A UDP socket bound to a given address that may send to broadcast addresses.
class BroadcastSocket : public DatagramSocket {
public:
    explicit BroadcastSocket(const SocketAddress& bind_address) : DatagramSocket(bind_address, true) {}
};

} // namespace net

template <>
struct fmt::formatter<net::SocketAddress> : fmt::formatter<std::string> {
    template <typename Ctx>
    auto format(const net::SocketAddress& a, Ctx& ctx) const {
        return fmt::formatter<std::string>::format(fmt::format("{}:{}", a.host_, a.port_), ctx);
    }
};

template <>
struct fmt::formatter<net::Endpoint> : fmt::formatter<std::string> {
    template <typename Ctx>
    auto format(const net::Endpoint& e, Ctx& ctx) const {
        return fmt::formatter<std::string>::format(fmt::format("{}{}", e.address_, e.path_), ctx);
    }
};
