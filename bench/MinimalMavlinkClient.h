#pragma once

// The socket side of the minimal clients of the benchmarks and kit tests (C++ standard
// library, POSIX UDP and the generated MAVLink headers): by default bound to
// 127.0.0.1:14550, where the kit's autopilot sends, and talking to the autopilot
// instance's own port; or on any other pair of loopback ports (the kit's API link). Its
// socket buffers are the station's UDP link's, so that a burst the station holds in its
// buffer is not dropped by the peer it is compared with.

#include "MAVLinkLib.h"
#include "UDPLinkBuffers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

// Gives a peer's socket the send and receive buffers the station's UDP link asks for.
inline void matchStationBuffers(int fd)
{
    const int send = UDPLinkBuffers::kSendBytes;
    const int receive = UDPLinkBuffers::kReceiveBytes;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send, sizeof(send));
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive, sizeof(receive));
}

class MinimalMavlinkClient
{
public:
    explicit MinimalMavlinkClient(int instance)
        : MinimalMavlinkClient(static_cast<uint8_t>(instance + 1), 14550, static_cast<uint16_t>(18570 + instance))
    {
    }
    // Bound to 127.0.0.1:localPort, talking to system targetSystem at 127.0.0.1:remotePort.
    MinimalMavlinkClient(uint8_t targetSystem, uint16_t localPort, uint16_t remotePort)
        : _target(targetSystem)
    {
        _fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_port = htons(localPort);
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int reuse = 1;
        ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
        matchStationBuffers(_fd);
        if (::bind(_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
            ::close(_fd);
            _fd = -1;
        }
        _px4.sin_family = AF_INET;
        _px4.sin_port = htons(remotePort);
        _px4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        mavlink_reset_channel_status(_channel);
    }
    ~MinimalMavlinkClient()
    {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    MinimalMavlinkClient(const MinimalMavlinkClient&) = delete;
    MinimalMavlinkClient& operator=(const MinimalMavlinkClient&) = delete;

    // False when the local port could not be had.
    bool ok() const { return _fd >= 0; }

    void send(mavlink_message_t& m)
    {
        uint8_t buf[MAVLINK_MAX_PACKET_LEN];
        const uint16_t len = mavlink_msg_to_send_buffer(buf, &m);
        ::sendto(_fd, buf, len, 0, reinterpret_cast<sockaddr*>(&_px4), sizeof(_px4));
    }

    // The next message of one of the given ids within msecs.
    bool receive(std::initializer_list<uint32_t> ids, mavlink_message_t& out, int msecs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(msecs);
        while (true) {
            while (_pending < _length) {
                const uint8_t byte = _buffer[_pending++];
                if (mavlink_parse_char(_channel, byte, &_message, &_status) == MAVLINK_FRAMING_OK) {
                    for (uint32_t id : ids) {
                        if (_message.msgid == id) {
                            out = _message;
                            return true;
                        }
                    }
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) {
                return false;
            }
            pollfd p { _fd, POLLIN, 0 };
            if (::poll(&p, 1, static_cast<int>(left)) > 0) {
                const ssize_t n = ::recv(_fd, _buffer, sizeof(_buffer), 0);
                _length = n > 0 ? static_cast<size_t>(n) : 0;
                _pending = 0;
            }
        }
    }

protected:
    // The autopilot's system id, and the MAVLink channel the client parses and packs on.
    const uint8_t _target;
    const uint8_t _channel = MAVLINK_COMM_NUM_BUFFERS - 1;

private:
    int _fd = -1;
    sockaddr_in _px4 {};
    mavlink_status_t _status {};
    mavlink_message_t _message {};
    uint8_t _buffer[2048];
    size_t _length = 0;
    size_t _pending = 0;
};
