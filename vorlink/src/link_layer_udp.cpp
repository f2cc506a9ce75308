#include "link_layer_udp.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "connection_manager/connection_manager_keys.h"
#include "utility/log.h"
#include "utility/net_utils.h"
#include "utility/thread_guard.h"

bool LinkLayerUDP::init() {
    if (_worker_thread.joinable()) {
        VL_ERROR("Error starting worker thread: may already be running?");
        return false;
    }
    _sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (_sock < 0) {
        VL_ERROR("Error creating socket");
        return false;
    }
    const int one = 1;
    timeval tv{};
    tv.tv_sec = _receive_timeout.count() / 1000;
    tv.tv_usec = (_receive_timeout.count() % 1000) * 1000;
    // A fixed port is shared; a picked one is not (see DatagramSocket).
    if ((_port != 0 && setsockopt(_sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) ||
        setsockopt(_sock, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0 ||
        setsockopt(_sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
        setsockopt(_sock, IPPROTO_IP, IP_PKTINFO, &one, sizeof one) != 0) {
        VL_ERROR("Error in setsockopt");
        close(_sock);
        _sock = -1;
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(_port);
    if (bind(_sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        VL_ERROR("Error binding socket");
        close(_sock);
        _sock = -1;
        return false;
    }
    if (_port == 0) {
        socklen_t len = sizeof addr;
        if (getsockname(_sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            VL_ERROR("Error getting socket port");
            close(_sock);
            _sock = -1;
            return false;
        }
        _port = ntohs(addr.sin_port);
    }
    _should_exit = false;
    _worker_thread = std::thread([this] { utility::run_guarded("UDP link layer", [this] { worker(); }); });
    return true;
}

void LinkLayerUDP::stop() {
    if (_should_exit.exchange(true))
        return;
    if (_worker_thread.joinable())
        _worker_thread.join();
    if (_sock >= 0) {
        close(_sock);
        _sock = -1;
    }
}

std::string LinkLayerUDP::Network::to_string() const {
    char text[INET_ADDRSTRLEN] = {};
    const in_addr a{htonl(network)};
    inet_ntop(AF_INET, &a, text, sizeof text);
    const int bits = __builtin_popcount(mask);
    return std::string(text) + "/" + std::to_string(bits) + " on " + interface;
}

void LinkLayerUDP::accept_only_from(std::vector<Network> networks) {
    for (auto& n : networks)
        n.network &= n.mask;
    std::lock_guard lock(_networks_mutex);
    _networks = std::move(networks);
    _refusal_logged = false;
}

bool LinkLayerUDP::accepted(std::uint32_t source, unsigned interface_index) {
    std::lock_guard lock(_networks_mutex);
    if (!_networks)
        return true;
    for (const auto& n : *_networks)
        if (n.interface_index == interface_index && (source & n.mask) == n.network)
            return true;
    return false;
}

void LinkLayerUDP::worker() {
    set_thread_name("WorkerLinkLayerUDP");
    std::vector<char> buffer(kMaxDatagram + 1);
    std::map<std::string, Pending> pending;
    std::size_t total = 0;
    const auto drop = [&](std::map<std::string, Pending>::iterator it) {
        total -= it->second.text.size();
        return pending.erase(it);
    };
    const auto drop_oldest_except = [&](const std::string& keep) {
        auto oldest = pending.end();
        for (auto it = pending.begin(); it != pending.end(); ++it)
            if (it->first != keep && (oldest == pending.end() || it->second.first < oldest->second.first))
                oldest = it;
        if (oldest == pending.end())
            return false;
        VL_WARN("Dropping the unfinished message of {}: too many unfinished messages", oldest->first);
        drop(oldest);
        return true;
    };
    const auto publish = [&] {
        _pending_senders = pending.size();
        _pending_bytes = total;
    };
    while (!_should_exit) {
        sockaddr_in from{};
        iovec data{buffer.data(), kMaxDatagram};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        msghdr header{};
        header.msg_name = &from;
        header.msg_namelen = sizeof from;
        header.msg_iov = &data;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(_sock, &header, 0);
        const auto now = std::chrono::steady_clock::now();
        const std::chrono::milliseconds lifetime(_pending_lifetime_ms.load());
        for (auto it = pending.begin(); it != pending.end();)
            it = now - it->second.first > lifetime ? drop(it) : std::next(it);
        publish();
        if (n <= 0 || _should_exit)
            continue;
        unsigned arrival = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c))
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
                arrival = reinterpret_cast<const in_pktinfo*>(CMSG_DATA(c))->ipi_ifindex;
        char ip[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
        const std::string sender = std::string(ip) + ":" + std::to_string(ntohs(from.sin_port));
        if (!accepted(ntohl(from.sin_addr.s_addr), arrival)) {
            ++_refused;
            bool first = false;
            {
                std::lock_guard lock(_networks_mutex);
                first = !std::exchange(_refusal_logged, true);
            }
            if (first) {
                char name[IF_NAMESIZE] = {};
                VL_WARN("Ignoring peer datagrams from outside the radio networks, the first from {} on {}", sender,
                        if_indextoname(arrival, name) ? name : "an unknown interface");
            }
            continue;
        }
        buffer[static_cast<std::size_t>(n)] = '\0';
        const std::string piece(buffer.data()); // the bytes before the first NUL
        auto it = pending.find(sender);
        if (buffer[static_cast<std::size_t>(n) - 1] != '\0') {
            if (it == pending.end()) {
                while (pending.size() >= kMaxPendingSenders && drop_oldest_except(sender)) {
                }
                it = pending.emplace(sender, Pending{{}, now}).first;
            }
            if (it->second.text.size() + piece.size() > kMaxPendingBytes) {
                VL_WARN("Dropping an oversized message from {}", sender);
                drop(it);
                publish();
                continue;
            }
            while (total + piece.size() > kMaxPendingTotalBytes && drop_oldest_except(sender)) {
            }
            it->second.text += piece;
            total += piece.size();
            publish();
            continue;
        }
        std::string message;
        if (it != pending.end()) {
            message = std::move(it->second.text);
            total -= message.size();
            pending.erase(it);
            publish();
        }
        message += piece;
        // A peer's message whose handling fails is dropped; the next one is read.
        try {
            message_received(message, sender);
        } catch (const std::exception& e) {
            VL_ERROR("Dropping a message from {} whose handling failed: {}", sender, e.what());
        }
    }
}

bool LinkLayerUDP::send(const std::string& msg, const std::string& ip, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (inet_pton(AF_INET, ip.c_str(), &to.sin_addr) != 1) {
        VL_ERROR("error in ip address: {}", ip);
        return false;
    }
    const ssize_t n = sendto(_sock, msg.c_str(), msg.size() + 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (n != static_cast<ssize_t>(msg.size() + 1)) {
        VL_ERROR("sendto error: {} - {}", errno, std::strerror(errno));
        return false;
    }
    return true;
}

bool LinkLayerUDP::send(const std::string& message, const Json::Value& params) {
    if (!params.isObject() || !params.isMember(json_remote_ip)) {
        VL_ERROR("Parameters don't contain remote ip.");
        return false;
    }
    if (!params.isMember(json_port)) {
        VL_ERROR("Parameters don't contain port.");
        return false;
    }
    const Json::Value& port = params[json_port];
    const unsigned value = port.isConvertibleTo(Json::uintValue) ? port.asUInt() : 0u;
    return send(message, params[json_remote_ip].asString(), static_cast<std::uint16_t>(value));
}
