/*
 * Keeps a list of UDP listeners, at most one created per ip and port, and sends datagrams through
 * sockets that are cached between sends. A send checks the address and port, then takes a socket
 * from the cache or makes one; multicast repeats this for each suitable network interface. Each
 * cached socket is paired with a single-shot timer under the same key, and both go when the timer
 * fires. The lists and caches have no lock and the timers need an event loop, so calls belong on
 * the object's own thread.
 */
#include "UdpApi.h"

#include <QtCore/QTimer>
#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QUdpSocket>
#include <QtQml/QQmlEngine>

// Held as ints, the form in which sendData() compares an interface's type.
const QVariantList BROADCAST_INTERFACES{ int(QNetworkInterface::Ethernet), int(QNetworkInterface::Wifi),
                                         int(QNetworkInterface::Unknown) };

UdpApi::UdpApi(QObject* parent)
    : QObject(parent)
{
    // A static local is initialized once per process, so further UdpApi objects don't register the
    // types again.
    static const int registered = registerQml();
    Q_UNUSED(registered)
}

UdpApi::~UdpApi()
{
    for (QUdpSocket* socket : qAsConst(_sendSockets)) {
        if (socket) {
            socket->close();
            socket->deleteLater();
        }
    }
    _sendSockets.clear();
    // Drops the pointers only; the timers are children of this object and are deleted with it.
    _ttlTimers.clear();
}

int UdpApi::registerQml()
{
    qmlRegisterUncreatableType<UdpApi>("Orvane.NetworkAPI", 1, 0, "UdpApi", QString());
    return qRegisterMetaType<QList<UdpListener*>>("QList<UdpListener*>");
}

UdpListener* UdpApi::getListener(QString ip, int port)
{
    for (UdpListener* listener : qAsConst(_listeners)) {
        if (listener->ip() == ip && listener->port() == port) {
            return listener;
        }
    }
    return nullptr;
}

// With overwrite, an existing listener for the address is replaced, and listenersChanged is
// emitted twice: for the removal and for the addition. Without it, an existing listener makes the
// call return null.
UdpListener* UdpApi::createListener(QString ip, int port, bool overwrite)
{
    if (overwrite) {
        removeListener(ip, port);
    } else if (getListener(ip, port)) {
        qCWarning(UdpApiLog) << "Listener already exists for" << ip << port;
        return nullptr;
    }
    auto* listener = new UdpListener(ip, port, this);
    _listeners.append(listener);
    emit listenersChanged();
    qCDebug(UdpApiLog) << "Created listener for" << ip << port;
    return listener;
}

UdpListener* UdpApi::getOrCreateListener(QString ip, int port)
{
    UdpListener* listener = getListener(ip, port);
    return listener ? listener : createListener(ip, port, false);
}

bool UdpApi::removeListener(QString ip, int port)
{
    for (int i = 0; i < _listeners.size(); i++) {
        UdpListener* listener = _listeners[i];
        if (listener->ip() == ip && listener->port() == port) {
            _listeners.removeAt(i);
            // Deletion waits for the event loop, so code still running in the listener can finish
            // first.
            listener->deleteLater();
            emit listenersChanged();
            qCDebug(UdpApiLog) << "Removed listener for" << ip << port;
            return true;
        }
    }
    return false;
}

bool UdpApi::removeListener(UdpListener* listener)
{
    if (!listener) {
        return false;
    }
    // Goes by address, not by pointer: the entry removed is the one with this ip and port.
    return removeListener(listener->ip(), listener->port());
}

UdpListener* UdpApi::createLocalhostListener(int port)
{
    return createListener(QStringLiteral("127.0.0.1"), port, false);
}

UdpListener* UdpApi::getLocalhostListener(int port)
{
    return getListener(QStringLiteral("127.0.0.1"), port);
}

bool UdpApi::removeLocalhostListener(int port)
{
    return removeListener(QStringLiteral("127.0.0.1"), port);
}

void UdpApi::sendData(QString str, QString ip, int port, QVariantList interfaceTypes)
{
    sendData(str.toUtf8(), ip, port, interfaceTypes);
}

void UdpApi::sendData(QByteArray data, QString ip, int port, QVariantList interfaceTypes)
{
    // Parses literal addresses only; a host name gives a null address and is not looked up.
    const QHostAddress address(ip);
    if (address.isNull()) {
        qCDebug(UdpApiLog) << "Error on UDP send socket: null IP address" << ip;
        return;
    }
    // The cast turns negative ports into large values, -1 into 4294967295, so one comparison
    // rejects both ends.
    if (quint32(port) >= 65536) {
        qCDebug(UdpApiLog) << "Error on UDP send socket: invalid port" << port;
        return;
    }
    QNetworkDatagram datagram(data, address, quint16(port));
    // Outside multicast the system's routing picks the interface, and interfaceTypes is ignored.
    if (!address.isMulticast()) {
        if (QUdpSocket* socket = _getSendSocket(ip, port, QNetworkInterface())) {
            socket->writeDatagram(datagram);
        }
        return;
    }
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        // An empty interfaceTypes matches no interface, so a multicast send then sends nothing.
        if (!interfaceTypes.contains(QVariant(int(iface.type())))) {
            continue;
        }
        if (!(iface.flags() & QNetworkInterface::CanMulticast)) {
            qCDebug(UdpApiLog) << "Interface doesn't support multicast:" << iface.name();
            continue;
        }
        if (!(iface.flags() & QNetworkInterface::IsUp) || !(iface.flags() & QNetworkInterface::IsRunning)) {
            continue;
        }
        QUdpSocket* socket = _getSendSocket(ip, port, iface);
        if (!socket) {
            continue;
        }
        // The one datagram is reused, so its interface index must be set anew on each pass.
        datagram.setInterfaceIndex(uint(iface.index()));
        if (socket->writeDatagram(datagram) < 0) {
            qCDebug(UdpApiLog) << "No data sent on interface" << iface.name();
        }
    }
}

QUdpSocket* UdpApi::_getSendSocket(const QString& ip, int port, const QNetworkInterface& networkInterface)
{
    const QString key = ip + QLatin1Char(':') + QString::number(port) + QLatin1Char(':') + networkInterface.name();
    if (QUdpSocket* cached = _sendSockets.value(key)) {
        QTimer* timer = _ttlTimers.value(key);
        if (!timer) {
            qCWarning(UdpApiLog) << "Error: ttlTimer should not be null..." << key;
            return cached;
        }
        // Restarts the countdown, so a socket expires kSendSocketTtlMs after its last use, not
        // after its creation.
        timer->start(kSendSocketTtlMs);
        return cached;
    }
    qCDebug(UdpApiLog) << "Creating new sendSocket for" << key;
    auto* socket = new QUdpSocket(this);
    connect(socket, &QAbstractSocket::errorOccurred, this,
            [](QAbstractSocket::SocketError error) { qCDebug(UdpApiLog) << "Error on UDP send socket" << error; });
    if (QHostAddress(ip).isMulticast()) {
        const QList<QNetworkAddressEntry> entries = networkInterface.addressEntries();
        if (entries.isEmpty()) {
            socket->deleteLater();
            return nullptr;
        }
        // Binding comes first because Qt sets a multicast interface only on a bound socket.
        // Datagrams leave with the destination port as their source port too.
        socket->bind(entries.first().ip(), quint16(port), QAbstractSocket::ReuseAddressHint);
        socket->setMulticastInterface(networkInterface);
        // setMulticastInterface() returns nothing, so reading the interface back is how a failure
        // shows. The socket is not cached yet, so the next send tries afresh.
        if (socket->multicastInterface().name() != networkInterface.name()) {
            qCDebug(UdpApiLog) << "Failed to join multicast group on interface" << networkInterface.name();
            socket->deleteLater();
            return nullptr;
        }
    }
    _sendSockets.insert(key, socket);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(kSendSocketTtlMs);
    _ttlTimers.insert(key, timer);
    connect(timer, &QTimer::timeout, this, [this, key, timer] {
        // Taking the socket out of the cache before closing it makes a later send create a new one
        // instead of getting the closed one.
        if (QUdpSocket* expired = _sendSockets.take(key)) {
            expired->close();
            expired->deleteLater();
        }
        timer->disconnect();
        _ttlTimers.remove(key);
        timer->deleteLater();
        qCDebug(UdpApiLog) << "deleted socket and TTL for" << key;
    });
    timer->start();
    return socket;
}
