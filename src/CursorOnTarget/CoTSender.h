#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtNetwork/QAbstractSocket>
#include <QtNetwork/QHostAddress>

class QTcpSocket;
class QUdpSocket;

/// The sending end of the Cursor-on-Target exchange. It lives on the worker thread
/// "CoT thread" with the send timer: it owns the UDP send socket or the TCP client
/// connection, cuts large UDP packets into fragments, paces its writes, and keeps the
/// TCP connection under supervision. The service hands it finished events.
class CoTSender : public QObject
{
    Q_OBJECT

public:
    explicit CoTSender(QObject* parent = nullptr) : QObject(parent) {}
    ~CoTSender() override;

    // Sockets for a new configuration (the old ones go); nothing is sent over TCP to a
    // multicast destination. The UDP socket is bound to localAddress when that address
    // can reach the destination (a loopback address only a loopback destination), and
    // is connected to the destination: it takes no datagram from anyone else.
    void configure(bool sendUDP, const QString& address, quint16 port, bool multicast,
                   const QHostAddress& localAddress = QHostAddress());
    // The UDP send socket (for the tests), or null.
    const QUdpSocket* udpSocket() const { return _udp; }
    // Closes and frees the sockets.
    void teardown();
    // Sends one event: one datagram up to 1454 bytes, fragments from 1455 on, or a
    // write on the TCP connection when it is up (dropped otherwise).
    void send(const QByteArray& packet);
    // One tick of the send timer: the TCP connection is checked at growing intervals
    // (1, 3, 7, 15, 31 ticks, then every 16), and at once after a disconnect.
    void tick();

private:
    void _connectTcp();
    void _openUdp(const QHostAddress& localAddress);
    void _sendFragments(const QByteArray& packet);
    void _socketError(QAbstractSocket::SocketError error);
    void _tcpDisconnected();

    QUdpSocket*  _udp = nullptr;
    QTcpSocket*  _tcp = nullptr;
    bool         _sendUDP = true;
    bool         _multicast = false;
    QString      _address;
    quint16      _port = 0;
    int          _tcpCheckCount = 0;
    int          _tcpCheckInterval = 1;
    static constexpr int kTcpCheckCeiling = 16;
};
