/*
 * Delivers finished events over one UDP socket or one TCP client connection, whichever configure()
 * last set up. CursorOnTarget posts configure(), send() and teardown() to the thread this object
 * lives on, so the sockets made here as its children belong to that thread. send() picks a single
 * datagram, fragments or a stream write, while tick() and the disconnect handler share the counter
 * and interval that decide when a lost TCP connection is tried again. The pauses block the whole
 * thread, so later calls wait in its event queue.
 */
#include "CoTSender.h"

#include <QtCore/QThread>
#include <QtNetwork/QTcpSocket>
#include <QtNetwork/QUdpSocket>

#include <cstring>
#include <random>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "CursorOnTarget.h"
#include "CursorOnTargetLog.h"

namespace {
// A packet of exactly kFragmentPayload bytes therefore goes out as one fragment with a header, not
// as a bare datagram.
constexpr int kSingleDatagramMax = CursorOnTarget::kFragmentPayload - 1;
// Pauses of the sending thread that keep receivers from being flooded.
constexpr unsigned long kFragmentPauseMs = 2;
constexpr unsigned long kTcpPauseMs = 5;
}

CoTSender::~CoTSender()
{
    teardown();
}

void CoTSender::configure(bool sendUDP, const QString& address, quint16 port, bool multicast, const QHostAddress& localAddress)
{
    teardown();
    _sendUDP = sendUDP;
    _address = address;
    _port = port;
    _multicast = multicast;
    _tcpCheckCount = 0;
    _tcpCheckInterval = 1;
    if (_sendUDP) {
        _openUdp(localAddress);
    } else if (!_multicast) {
        _connectTcp();
    }
}

void CoTSender::_openUdp(const QHostAddress& localAddress)
{
    _udp = new QUdpSocket(this);
    connect(_udp, &QUdpSocket::errorOccurred, this, &CoTSender::_socketError);
    // Only a literal address parses here, since QHostAddress looks up no names; the TCP path hands
    // the text to connectToHost, which does.
    const QHostAddress destination(_address);
    if (destination.isNull()) {
        return;     // every write fails and is reported; nothing to bind for
    }
    const bool v6 = destination.protocol() == QAbstractSocket::IPv6Protocol;
    QHostAddress local = v6 ? QHostAddress(QHostAddress::AnyIPv6) : QHostAddress(QHostAddress::AnyIPv4);
    // A loopback local address with a destination elsewhere, or one of the other address family,
    // leaves the wildcard chosen above in place.
    if (!localAddress.isNull() && localAddress.protocol() == destination.protocol()
        && (!localAddress.isLoopback() || destination.isLoopback())) {
        local = localAddress;
    }
    if (!_udp->bind(local, 0)) {
        qCDebug(CursorOnTargetLog) << "UDP send socket cannot bind to" << local.toString();
        return;
    }
    // Connected, the socket takes datagrams only from the destination; the writes name
    // the destination all the same.
    const int fd = int(_udp->socketDescriptor());
    // Qt is not told of this system-level connect: after its own connectToHost, writeDatagram with
    // an explicit destination may fail.
    int result = -1;
    if (v6) {
        sockaddr_in6 peer {};
        peer.sin6_family = AF_INET6;
        peer.sin6_port = htons(_port);
        const Q_IPV6ADDR bytes = destination.toIPv6Address();
        memcpy(&peer.sin6_addr, &bytes, sizeof(peer.sin6_addr));
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer));
    } else {
        sockaddr_in peer {};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(_port);
        // toIPv4Address gives a number in host order, so it is converted here; the IPv6 bytes
        // above are in network order already.
        peer.sin_addr.s_addr = htonl(destination.toIPv4Address());
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer));
    }
    if (result != 0) {
        qCDebug(CursorOnTargetLog) << "UDP send socket cannot be tied to" << _address << _port;
    }
}

void CoTSender::teardown()
{
    if (_udp) {
        _udp->close();
        delete _udp;
        _udp = nullptr;
    }
    if (_tcp) {
        // Cut first, since abort() can emit disconnected and would otherwise run _tcpDisconnected
        // in the middle of the teardown.
        _tcp->disconnect(this);
        _tcp->abort();
        delete _tcp;
        _tcp = nullptr;
    }
}

void CoTSender::_connectTcp()
{
    if (_tcp) {
        _tcp->disconnect(this);
        _tcp->abort();
        _tcp->deleteLater();
    }
    _tcp = new QTcpSocket(this);
    connect(_tcp, &QTcpSocket::errorOccurred, this, &CoTSender::_socketError);
    connect(_tcp, &QTcpSocket::disconnected, this, &CoTSender::_tcpDisconnected);
    _tcp->connectToHost(_address, _port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void CoTSender::send(const QByteArray& packet)
{
    if (_sendUDP) {
        if (!_udp) {
            return;
        }
        if (packet.size() <= kSingleDatagramMax) {
            _udp->writeDatagram(packet, QHostAddress(_address), _port);
        } else {
            _sendFragments(packet);
        }
        return;
    }
    // _tcp is null for a multicast destination, and an event that meets a connection still coming
    // up is not kept for later.
    if (_tcp && _tcp->state() == QAbstractSocket::ConnectedState) {
        _tcp->write(packet);
        _tcp->flush();
        QThread::msleep(kTcpPauseMs);
    }
}

void CoTSender::_sendFragments(const QByteArray& packet)
{
    std::random_device device("default");
    std::mt19937 generator(device());
    // One id for the whole packet, repeated in each fragment header, ties the pieces together at
    // the receiving end. A packet of 3000 bytes becomes payloads of 1455, 1455 and 90 bytes and
    // costs three pauses, 6 ms.
    const quint32 packetId = quint32(generator());
    const std::vector<QByteArray> datagrams = CursorOnTarget::fragments(packet, packetId);
    // send() passes in no empty packet, so no datagrams here means that more than 65535 fragments
    // would be needed.
    if (datagrams.empty()) {
        qCWarning(CursorOnTargetLog) << "Image size too large to send in fragments.";
        return;
    }
    qCDebug(CursorOnTargetLog) << "Total file size: " << packet.size() << " bytes. Sending in " << datagrams.size()
                               << " fragments.";
    qCDebug(CursorOnTargetLog) << "Generated Packet ID: " << packetId;
    const QHostAddress destination(_address);
    for (const QByteArray& datagram : datagrams) {
        const qint64 sent = _udp->writeDatagram(datagram, destination, _port);
        if (sent < 0) {
            qCDebug(CursorOnTargetLog) << "Error sending data";
        } else {
            qCDebug(CursorOnTargetLog) << "Sent " << sent << " bytes.";
        }
        QThread::msleep(kFragmentPauseMs);
    }
}

void CoTSender::tick()
{
    if (++_tcpCheckCount < _tcpCheckInterval) {
        return;
    }
    _tcpCheckCount = 0;
    // The interval doubles on each check whatever the outcome: 1, 2, 4, 8, then 16 ticks, where it
    // stays until configure() or a disconnect resets it.
    _tcpCheckInterval = qMin(_tcpCheckInterval * 2, kTcpCheckCeiling);
    if (_sendUDP || _multicast) {
        return;
    }
    // A plain TCP destination keeps its connection whether or not a TAK bridge
    // service is configured.
    if (!_tcp || _tcp->state() == QAbstractSocket::UnconnectedState) {
        qCDebug(CursorOnTargetLog) << "TCP reconnecting";
        _connectTcp();
    } else {
        qCDebug(CursorOnTargetLog) << "TCP is already open/connecting, skip reconnect.";
    }
}

void CoTSender::_tcpDisconnected()
{
    qCDebug(CursorOnTargetLog) << "TCP disconnected";
    _tcpCheckCount = 0;
    _tcpCheckInterval = 1;
}

void CoTSender::_socketError(QAbstractSocket::SocketError)
{
    if (_tcp) {
        qCDebug(CursorOnTargetLog) << "TCP socket error thrown." << _tcp->errorString();
    } else if (_sendUDP) {
        qCDebug(CursorOnTargetLog) << "CursorOnTarget socket error thrown. UDP details likely invalid.";
    } else {
        qCDebug(CursorOnTargetLog) << "CursorOnTarget socket error thrown. TCP details likely invalid.";
    }
}
