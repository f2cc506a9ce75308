/*
 * Keeps a set of UDP sockets in step with the listener's settings and passes each accepted payload
 * on as a signal. Setters only store a value and emit a change signal; the slots connected in
 * _init() then tear down or rebuild the sockets. _maintainSockets() is the one place that opens
 * sockets, and it can run repeatedly because multicast interfaces that already have one are
 * skipped. _sockets is keyed by interface name, or by a fixed key for the single unicast socket.
 * The data handlers hang on the sockets' readyRead and stay quiet while the listener is disabled.
 */
#include "UdpListener.h"

#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QUdpSocket>

#include "OrvLoggingCategory.h"

ORV_LOGGING_CATEGORY(UdpApiLog, "UdpApiLog")

namespace {
const QString kUnicastKey = QStringLiteral("N/A");
}

UdpListener::UdpListener(QString ip, int port, QObject* parent)
    : QObject(parent), _ip(std::move(ip)), _port(port)
{
    _init();
}

// Copies the settings only. Sockets, timers and signal connections belong to one object, so the
// copy makes its own in _init() and, if enabled, starts listening at once beside the original.
UdpListener::UdpListener(const UdpListener& other)
    : QObject(other.parent())
    , _ip(other._ip)
    , _port(other._port)
    , _ifaceBlacklist(other._ifaceBlacklist)
    , _enabled(other._enabled)
{
    _init();
}

UdpListener::~UdpListener()
{
    // Set directly rather than through setEnabled(), so no enabledChanged goes out from an object
    // being destroyed.
    _enabled = false;
    _stop();
    _clearSockets();
}

void UdpListener::_init()
{
    qRegisterMetaType<QNetworkInterface>("QNetworkInterface");
    connect(this, &UdpListener::networkSettingsChanged, this, &UdpListener::_resetSockets);
    connect(this, &UdpListener::enabledChanged, this, &UdpListener::_handleEnabled);
    connect(&_maintenanceTimer, &QTimer::timeout, this, &UdpListener::_maintainSockets);
    connect(&_resetTimer, &QTimer::timeout, this, &UdpListener::_resetSockets);
    // Constructing an enabled listener opens its sockets here, before a caller can connect to
    // messageReceived; datagrams are delivered once the event loop runs.
    _handleEnabled();
}

void UdpListener::setIp(const QString& ip)
{
    if (ip != _ip) {
        _ip = ip;
        emit networkSettingsChanged();
    }
}

void UdpListener::setPort(int port)
{
    if (port != _port) {
        _port = port;
        emit networkSettingsChanged();
    }
}

void UdpListener::setIfaceBlacklist(const QStringList& blacklist)
{
    if (blacklist != _ifaceBlacklist) {
        _ifaceBlacklist = blacklist;
        emit networkSettingsChanged();
    }
}

void UdpListener::setEnabled(bool enabled)
{
    if (enabled != _enabled) {
        _enabled = enabled;
        emit enabledChanged();
    }
}

QString UdpListener::socketString() const
{
    const QHostAddress address(_ip);
    // An address that does not parse leaves the part before the colon empty, as in ":5000".
    return (address.isNull() ? QString() : address.toString()) + QLatin1Char(':') + QString::number(_port);
}

QString UdpListener::stringSelf() const
{
    return socketString() + QLatin1Char(' ') + (_enabled ? QStringLiteral("ENABLED") : QStringLiteral("DISABLED"));
}

void UdpListener::_handleEnabled()
{
    // Both timers start before the first pass because that pass stops them again for a unicast
    // address.
    if (_enabled) {
        _maintenanceTimer.start(5000);
        _resetTimer.start(300000);
        _maintainSockets();
    } else {
        _stop();
        _clearSockets();
    }
}

// Serves both a settings change and the 5-minute timer. On a disabled listener _handleEnabled()
// opens nothing, so changed settings simply wait until it is enabled.
void UdpListener::_resetSockets()
{
    _clearSockets();
    _handleEnabled();
}

void UdpListener::_stop()
{
    _maintenanceTimer.stop();
    _resetTimer.stop();
}

void UdpListener::_clearSockets()
{
    // _destroySocket() leaves the map alone, which keeps this iteration valid; the entries are
    // cleared afterwards in one go.
    for (QUdpSocket* socket : qAsConst(_sockets)) {
        _destroySocket(socket);
    }
    _sockets.clear();
}

void UdpListener::_destroySocket(QUdpSocket* socket)
{
    if (!socket) {
        return;
    }
    // Removes the lambda connections too, since they were made with this object as their context.
    // Deletion is deferred because a messageReceived handler may disable the listener while this
    // very socket is still in its read loop.
    disconnect(socket, &QUdpSocket::readyRead, this, nullptr);
    socket->close();
    socket->deleteLater();
}

bool UdpListener::_checkValid() const
{
    bool valid = true;
    if (QHostAddress(_ip).isNull()) {
        qCWarning(UdpApiLog) << "Error: Invalid destination address:" << _ip;
        valid = false;
    }
    // The cast folds the negative check into the upper bound: -1 becomes 4294967295 and is
    // refused.
    if (quint32(_port) > 65535) {
        qCWarning(UdpApiLog) << "Error: Invalid destination port:" << _port;
        valid = false;
    }
    return valid;
}

bool UdpListener::ifaceIsBlacklisted(const QString& name) const
{
    if (name.isEmpty()) {
        return true;
    }
    for (const QString& entry : _ifaceBlacklist) {
        // An empty entry matches every interface name.
        if (entry.isEmpty() || name == entry) {
            return true;
        }
        if (name.startsWith(entry)) {
            // The index is in range: the name starts with the entry but is not equal to it, so it
            // is longer. With the entry "lo", "lo1" matches on the digit, while "lowpan0" goes on
            // to the next entry because "w" is no separator.
            const QChar next = name.at(entry.size());
            if (next.isDigit() || next == QLatin1Char('.') || next == QLatin1Char(':') || next == QLatin1Char('-') ||
                next == QLatin1Char('_')) {
                return true;
            }
        }
    }
    return false;
}

void UdpListener::_maintainSockets()
{
    if (!_enabled || !_checkValid()) {
        return;
    }
    const QHostAddress address(_ip);
    if (!address.isMulticast()) {
        // The timers serve only multicast, where interfaces come and go. A unicast address gets
        // one bind attempt per enabling or settings change.
        _stop();
        auto* socket = new QUdpSocket(this);
        connect(socket, &QAbstractSocket::errorOccurred, this, [](QAbstractSocket::SocketError error) {
            qCDebug(UdpApiLog) << "Error on listener socket" << error;
        });
        if (socket->bind(address, quint16(_port), QAbstractSocket::ReuseAddressHint)) {
            connect(socket, &QUdpSocket::readyRead, this, [this, socket] { _processUnicastData(socket); });
            if (QUdpSocket* old = _sockets.value(kUnicastKey)) {
                _destroySocket(old);
            }
            _sockets.insert(kUnicastKey, socket);
            qCDebug(UdpApiLog) << "Bound to unicast socket " << socketString();
        } else {
            qCDebug(UdpApiLog) << "Error: Failed to bind socket to port" << _port;
            _destroySocket(socket);
        }
        return;
    }

    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    int ignored = 0;
    for (const QNetworkInterface& iface : interfaces) {
        const QString name = iface.name();
        // Names already found blacklisted skip the test and its log line, but still count as
        // ignored in the comparison after the loop.
        if (_ignored.contains(name)) {
            ignored++;
            continue;
        }
        if (ifaceIsBlacklisted(name)) {
            ignored++;
            qCDebug(UdpApiLog) << "UdpListener on " << socketString() << "choosing to ignore interface: " << name;
            _ignored.append(name);
            continue;
        }
        if (_sockets.contains(name)) {
            continue;
        }
        auto* socket = new QUdpSocket(this);
        // Every interface's socket binds the same port, which only works with the address shared.
        if (!socket->bind(QHostAddress::AnyIPv4, quint16(_port), QAbstractSocket::ShareAddress)) {
            qCDebug(UdpApiLog) << "UdpListener on " << socketString() << "Receiving-UDP failed to bind to port" << _port;
            _destroySocket(socket);
            continue;
        }
        if (!socket->joinMulticastGroup(address, iface)) {
            ignored++;
            qCDebug(UdpApiLog) << "UdpListener on " << socketString() << "Failed to join multicast group for listening on"
                               << name << ". Will keep trying...";
            // Not remembered: the next pass tries the interface again (its
            // link may come up later).
            _destroySocket(socket);
            continue;
        }
        // Connected only once the group is joined, so a socket given up above never delivers. The
        // interface is captured by value: its address list is the one read in this pass and is
        // renewed when the sockets are rebuilt.
        connect(socket, &QUdpSocket::readyRead, this, [this, socket, iface] { _processMulticastData(socket, iface); });
        _sockets.insert(name, socket);
        qCDebug(UdpApiLog) << "UdpListener on " << socketString() << "now listening for UDP packets on interface" << name;
    }

    // Fewer usable interfaces than sockets means that one has vanished. With 4 interfaces, 1 of
    // them ignored, and 3 sockets, losing one gives 3 - 1 = 2, which is below 3, and the search
    // starts.
    if (interfaces.size() - ignored < _sockets.size()) {
        qCDebug(UdpApiLog) << "UdpListener on " << socketString() << "Disconnected interface detected. Identifying...";
        QStringList gone;
        for (auto it = _sockets.constBegin(); it != _sockets.constEnd(); ++it) {
            bool present = false;
            for (const QNetworkInterface& iface : interfaces) {
                present |= iface.name() == it.key();
            }
            if (!present) {
                gone.append(it.key());
            }
        }
        // The names are gathered first because take() changes the map that the loop above walks.
        for (const QString& name : gone) {
            qCDebug(UdpApiLog) << "UdpListener on " << socketString() << "Forgetting socket on disconnected interface "
                               << name;
            _destroySocket(_sockets.take(name));
        }
    }
}

void UdpListener::_processUnicastData(QUdpSocket* socket)
{
    if (!_enabled || !socket) {
        return;
    }
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (datagram.isValid()) {
            emit messageReceived(datagram.data());
        }
    }
}

void UdpListener::_processMulticastData(QUdpSocket* socket, QNetworkInterface iface)
{
    if (!_enabled || !socket || !iface.isValid()) {
        return;
    }
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (!datagram.isValid()) {
            continue;
        }
        // Multicast sent from this machine can loop back to it, so datagrams from one of the
        // interface's own addresses are dropped. The tolerant comparison also matches an IPv4
        // address written in its IPv6-mapped form.
        bool own = false;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            own |= entry.ip().isEqual(datagram.senderAddress(), QHostAddress::TolerantConversion);
        }
        if (own) {
            continue;
        }
        qCDebug(UdpApiLog) << "UdpListener on " << socketString() << "datagram from" << datagram.senderAddress()
                           << "on" << iface.name();
        // Checked again for each datagram, since a handler of the previous messageReceived may
        // have disabled the listener.
        if (_enabled) {
            emit messageReceived(datagram.data());
        }
    }
}
