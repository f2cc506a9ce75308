#pragma once

// A vehicle's flood of datagrams at a radio's pace, sent from a thread of its own so that
// the sender adds nothing to the station's thread.

#include <QByteArray>

#include <atomic>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

// Sends the datagrams to port on 127.0.0.1, perSecond a second in bursts of perBurst, from
// the calling thread; stops early when told. fromSocket: the socket to send from (a
// vehicle's own, whose address the station knows); -1: a socket of its own.
inline void sendPacedDatagrams(const std::vector<QByteArray>& datagrams, quint16 port, int perSecond, int perBurst,
                               const std::atomic<bool>& stop, int fromSocket = -1)
{
    const int socketFd = fromSocket >= 0 ? fromSocket : ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timespec next {};
    clock_gettime(CLOCK_MONOTONIC, &next);
    const long step = 1000000000L / perSecond * perBurst;
    for (size_t i = 0; i < datagrams.size() && !stop; i++) {
        ::sendto(socketFd, datagrams[i].constData(), static_cast<size_t>(datagrams[i].size()), 0,
                 reinterpret_cast<const sockaddr*>(&target), sizeof(target));
        if ((i + 1) % static_cast<size_t>(perBurst) == 0) {
            next.tv_nsec += step;
            while (next.tv_nsec >= 1000000000L) {
                next.tv_nsec -= 1000000000L;
                next.tv_sec++;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    }
    if (socketFd != fromSocket) {
        ::close(socketFd);
    }
}
