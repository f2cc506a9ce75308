#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <json/json.h>

#include "utility/socket.h"

namespace datalink {

struct Info {
    Info(net::SocketAddress a, Json::Value d) : address(std::move(a)), data(std::move(d)) {}
    net::SocketAddress address;
    Json::Value data;
};

namespace discovery {

struct Option {
    virtual ~Option() = default;
};

class MsgProvider {
public:
    struct destination_address : Option {
        explicit destination_address(net::SocketAddress a) : address(std::move(a)) {}
        net::SocketAddress address;
    };
    virtual ~MsgProvider() = default;
    virtual net::Datagram msg() = 0;
    virtual void set_option(const Option& option) = 0;
};

class SimpleMsgProvider : public MsgProvider {
public:
    explicit SimpleMsgProvider(net::Datagram datagram) : datagram_(std::move(datagram)) {}
    net::Datagram msg() override { return datagram_; }
    void set_option(const Option& option) override;

private:
    net::Datagram datagram_;
};

class MsgDecoder {
public:
    virtual ~MsgDecoder() = default;
    virtual std::optional<Info> try_decode(const net::Datagram& datagram) = 0;
};

class Selector {
public:
    virtual ~Selector() = default;
    virtual std::optional<Info> select(const std::vector<Info>& candidates) = 0;
};

// The candidate that answers a ping fastest, within a limit (40 ms by default).
// A candidate whose ping failed never wins: it carries the largest duration, which
// exceeds every limit. Each host is pinged once per selection, however often it
// answered the probe: its later entries carry the time of its first.
class LowestPingSelector : public Selector {
public:
    LowestPingSelector() = default;
    explicit LowestPingSelector(common::Duration max_ping_time) : max_ping_time_(max_ping_time) {}
    std::optional<Info> select(const std::vector<Info>& candidates) override;

private:
    common::Duration max_ping_time_ = std::chrono::milliseconds(40);
};

class Discoverer {
public:
    virtual ~Discoverer() = default;
    virtual std::optional<Info> try_discover() = 0;
    virtual void set_option(const Option& option) = 0;
};

// Sends the probe, collects decoded replies until the discovery time is over and
// hands them to the selector. At most `max_candidates` replies are kept (the first
// to arrive); later ones are still read and dropped, so a flood of answers neither
// grows memory nor multiplies the selector's pings.
class MsgSendingDiscoverer : public Discoverer {
public:
    static constexpr std::size_t max_candidates = 64;

    MsgSendingDiscoverer(std::unique_ptr<net::Socket> socket, std::unique_ptr<MsgProvider> provider,
                         std::unique_ptr<MsgDecoder> decoder, std::unique_ptr<Selector> selector,
                         const common::Duration& discovery_timeout);
    std::optional<Info> try_discover() override;
    void set_option(const Option& option) override { msg_provider_->set_option(option); }

private:
    std::unique_ptr<net::Socket> socket_;
    std::unique_ptr<MsgProvider> msg_provider_;
    std::unique_ptr<MsgDecoder> msg_decoder_;
    std::unique_ptr<Selector> selector_;
    common::Duration discovery_timeout_;
    common::Duration receive_timeout_ = std::chrono::milliseconds(10);
};

class MsgSendingDiscovererBuilder {
public:
    template <typename S, typename... Args>
    MsgSendingDiscovererBuilder& with_socket(Args&&... args) {
        socket_ = std::make_unique<S>(std::forward<Args>(args)...);
        return *this;
    }
    // A socket made elsewhere (for sockets that need more than constructor arguments).
    MsgSendingDiscovererBuilder& with_socket(std::unique_ptr<net::Socket> socket) {
        socket_ = std::move(socket);
        return *this;
    }
    MsgSendingDiscovererBuilder& with_msg_provider(net::Datagram&& datagram) {
        msg_provider_ = std::make_unique<SimpleMsgProvider>(std::move(datagram));
        return *this;
    }
    template <typename D>
    MsgSendingDiscovererBuilder& with_msg_decoder() {
        msg_decoder_ = std::make_unique<D>();
        return *this;
    }
    MsgSendingDiscovererBuilder& with_selector(std::unique_ptr<Selector> selector) {
        selector_ = std::move(selector);
        return *this;
    }
    MsgSendingDiscovererBuilder& with_discovery_timeout(common::Duration timeout) {
        discovery_timeout_ = timeout;
        return *this;
    }
    std::unique_ptr<Discoverer> build();

private:
    std::unique_ptr<net::Socket> socket_;
    std::unique_ptr<MsgProvider> msg_provider_;
    std::unique_ptr<MsgDecoder> msg_decoder_;
    std::unique_ptr<Selector> selector_ = std::make_unique<LowestPingSelector>();
    common::Duration discovery_timeout_ = std::chrono::seconds(1);
};

} // namespace discovery
} // namespace datalink
