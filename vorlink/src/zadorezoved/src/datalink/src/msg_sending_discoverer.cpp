#include <stdexcept>

#include "datalink/src/discovery.h"

namespace datalink::discovery {

void SimpleMsgProvider::set_option(const Option& option) {
    if (const auto* d = dynamic_cast<const MsgProvider::destination_address*>(&option))
        datagram_.destination = d->address;
}

MsgSendingDiscoverer::MsgSendingDiscoverer(std::unique_ptr<net::Socket> socket, std::unique_ptr<MsgProvider> provider,
                                           std::unique_ptr<MsgDecoder> decoder, std::unique_ptr<Selector> selector,
                                           const common::Duration& discovery_timeout)
    : socket_(std::move(socket)), msg_provider_(std::move(provider)), msg_decoder_(std::move(decoder)),
      selector_(std::move(selector)), discovery_timeout_(discovery_timeout) {}

std::optional<Info> MsgSendingDiscoverer::try_discover() {
    (void)socket_->send(msg_provider_->msg());
    const auto deadline = common::Clock::now() + discovery_timeout_;
    std::vector<Info> candidates;
    while (common::Clock::now() < deadline) {
        net::Datagram datagram;
        datagram.payload.resize(net::Datagram::MAX_UDP_DATAGRAM_LENGTH);
        if (socket_->receive(datagram, receive_timeout_)) {
            if (candidates.size() < max_candidates) {
                if (auto info = msg_decoder_->try_decode(datagram))
                    candidates.push_back(std::move(*info));
            }
        }
    }
    return selector_->select(candidates);
}

std::unique_ptr<Discoverer> MsgSendingDiscovererBuilder::build() {
    if (!socket_ || !msg_provider_ || !msg_decoder_)
        throw std::logic_error("Discovery needs a socket, a message and a decoder");
    return std::make_unique<MsgSendingDiscoverer>(std::move(socket_), std::move(msg_provider_),
                                                  std::move(msg_decoder_), std::move(selector_), discovery_timeout_);
}

} // namespace datalink::discovery
