/*
 * Sends and receives IPv4 datagrams over one descriptor. The constructor does not throw when
 * opening fails; it logs and leaves the descriptor at -1, which is_open reports and on which the
 * other methods return false or 0. Hosts must be dotted addresses, as no names are resolved here.
 */
#include "utility/socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "utility/log.h"

namespace net {

DatagramSocket::DatagramSocket(const SocketAddress& bind_address, bool broadcast) {
    _fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (_fd < 0) {
        VL_ERROR("Error creating socket");
        return;
    }
    const int one = 1;
    // Only a fixed port is shared: a socket that may share is also handed a port another
    // such socket already has when the kernel picks one, and would take its datagrams.
    if (bind_address.port_ != 0)
        setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (broadcast)
        setsockopt(_fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(bind_address.port_);
    if (bind_address.host_.empty())
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
    else if (inet_pton(AF_INET, bind_address.host_.c_str(), &addr.sin_addr) != 1) {
        VL_ERROR("error in ip address: {}", bind_address.host_);
        close(_fd);
        // Back to -1 so that the destructor does not close the number a second time, when it may
        // already belong to another file.
        _fd = -1;
        return;
    }
    if (bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        VL_ERROR("Error binding socket {}: {}", bind_address, std::strerror(errno));
        close(_fd);
        _fd = -1;
    }
}

DatagramSocket::~DatagramSocket() {
    if (_fd >= 0)
        close(_fd);
}

// Tells the port the kernel chose when the socket was bound to port 0; 0 means closed or failed.
std::uint16_t DatagramSocket::local_port() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (_fd < 0 || getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

bool DatagramSocket::send(const Datagram& datagram) {
    if (_fd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(datagram.destination.port_);
    if (inet_pton(AF_INET, datagram.destination.host_.c_str(), &to.sin_addr) != 1)
        return false;
    const ssize_t n = sendto(_fd, datagram.payload.data(), datagram.payload.size(), 0,
                             reinterpret_cast<sockaddr*>(&to), sizeof to);
    // An error returns -1 and so differs from any size; an empty payload that is sent counts as
    // success, 0 against 0.
    return n == static_cast<ssize_t>(datagram.payload.size());
}

bool DatagramSocket::receive(Datagram& datagram, const common::Duration& timeout) {
    if (_fd < 0)
        return false;
    pollfd p{_fd, POLLIN, 0};
    // Cut to whole milliseconds, so 900 microseconds only polls once. Negative values become 0
    // below, because poll would take them as no time limit.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
    const int rc = poll(&p, 1, static_cast<int>(std::max<long long>(0, ms)));
    // Covers the timeout as well as errors, including a signal that interrupts the wait early.
    if (rc <= 0)
        return false;
    // An empty payload would leave no room for data, so it gets the largest size.
    if (datagram.payload.empty())
        datagram.payload.resize(Datagram::MAX_UDP_DATAGRAM_LENGTH);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = recvfrom(_fd, datagram.payload.data(), datagram.payload.size(), 0,
                               reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0)
        return false;
    // The new size limits the next receive into the same object: after 100 bytes arrive, a
    // 500-byte datagram would be cut to 100. Clear or resize the payload before using it again.
    datagram.payload.resize(static_cast<std::size_t>(n));
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    datagram.source = SocketAddress(text, ntohs(from.sin_port));
    return true;
}

} // namespace net
