/*
 * Runs the station's side of the Cursor-on-Target exchange: it turns the settings into a receiving
 * socket or server and a configured sender, and on each timer tick builds the current events and
 * passes them on. A changed setting goes through _configChanged to stop() and start(), which
 * rebuild both ends. The send timer and the sender live on a worker thread and are reached by
 * signals and posted calls, while the events are built on this object's own thread and cross over
 * in _sendDatagram. The fragment functions at the end use no object state, so the sender can call
 * them from the worker.
 */
#include "CursorOnTarget.h"

#include <QtNetwork/QNetworkInterface>

#include <QtCore/QtEndian>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtNetwork/QUdpSocket>

#include <zlib.h>

#include "AppSettings.h"
#include "CoTEntity.h"
#include "CoTMessageBuilder.h"
#include "CoTSender.h"
#include "CursorOnTargetLog.h"
#include "CursorOnTargetSettings.h"
#include "FocusPoint.h"
#include "GimbalManager.h"
#include "MapIconManager.h"
#include "OrvApplication.h"
#include "OrvPositionManager.h"
#include "OrvToolbox.h"
#include "SettingsManager.h"
#include "Vehicle.h"

ORV_LOGGING_CATEGORY(CursorOnTargetLog, "CursorOnTargetLog")

namespace {

CursorOnTarget::Environment toolboxEnvironment()
{
    CursorOnTarget::Environment env;
    OrvApplication* app = orvApp();
    OrvToolbox* toolbox = app ? app->toolbox() : nullptr;
    if (toolbox) {
        env.settings = toolbox->settingsManager();
        env.icons = toolbox->mapIconManager();
        OrvPositionManager* position = toolbox->positionManager();
        env.stationPosition = [position]() { return position ? position->gcsPosition() : QGeoCoordinate(); };
    }
    if (CursorOnTarget::markerHostProvider()) {
        env.markers = CursorOnTarget::markerHostProvider()();
    }
    return env;
}

} // namespace

// The provider is asked once, while the default environment is built, so it must be assigned
// before the default constructor runs. The function-local static exists from its first use,
// whatever the order of static initialisation.
std::function<CoTMarkerHost*()>& CursorOnTarget::markerHostProvider()
{
    static std::function<CoTMarkerHost*()> provider;
    return provider;
}

CursorOnTarget::CursorOnTarget(QObject* parent)
    : CursorOnTarget(toolboxEnvironment(), parent)
{
}

CursorOnTarget::CursorOnTarget(const Environment& environment, QObject* parent)
    : QObject(parent)
    , _env(environment)
    , _iconManager(environment.icons)
{
    _init();
}

void CursorOnTarget::_init()
{
    _readSettings();
    _vehicleNamePrefix.clear();
    if (_env.settings) {
        CursorOnTargetSettings* cot = _env.settings->cursorOnTargetSettings();
        // The on-startup setting is not watched; _configChanged reads it when one of these facts
        // or the connection manager setting changes.
        for (Fact* fact : { cot->enableCursorOnTarget(), cot->cursorOnTargetIncomingPort(), cot->cursorOnTargetIncomingAddress(),
                            cot->cursorOnTargetReceiveUDP(), cot->cursorOnTargetControllerCallsign(),
                            cot->cursorOnTargetVehicleNamePrefix(), cot->cursorOnTargetDestinationAddress(),
                            cot->cursorOnTargetDestinationPort(), cot->cursorOnTargetSendUDP() }) {
            connect(fact, &Fact::valueChanged, this, &CursorOnTarget::_configChanged);
        }
        connect(_env.settings->appSettings()->useConnectionManager(), &Fact::rawValueChanged, this,
                &CursorOnTarget::_configChanged);
    }

    _cotWorkerThread.setObjectName(QStringLiteral("CoT thread"));
    // Neither object gets a parent: Qt refuses to move an object that has one to another thread.
    _sendTimer = new QTimer();
    _sendTimer->setInterval(1000);
    _sender = new CoTSender();
    _sendTimer->moveToThread(&_cotWorkerThread);
    _sender->moveToThread(&_cotWorkerThread);
    _cotWorkerThread.start(QThread::InheritPriority);

    // A QTimer may be started and stopped only on its own thread. As the timer lives on the
    // worker, these emissions reach it as queued calls, and its timeout comes back queued to
    // _sendData on this object's thread.
    connect(this, &CursorOnTarget::cotStarted, _sendTimer, QOverload<>::of(&QTimer::start));
    connect(this, &CursorOnTarget::cotStopped, _sendTimer, &QTimer::stop);
    connect(_sendTimer, &QTimer::timeout, this, &CursorOnTarget::_sendData);
    // The TCP supervision runs beside the sending, on the worker thread.
    connect(_sendTimer, &QTimer::timeout, _sender, &CoTSender::tick, Qt::DirectConnection);

    _refreshTimer.setSingleShot(true);
    _refreshTimer.setInterval(1000);
    connect(&_refreshTimer, &QTimer::timeout, this, &CursorOnTarget::_autorefreshIcons);

    if (_env.markers) {
        // The lambdas keep the bare host pointer, so the host has to stay alive as long as these
        // signals can fire.
        CoTMarkerHost* markers = _env.markers;
        connect(this, &CursorOnTarget::createArMarker, this,
                [markers](const QString& name, const QString& uid, OrvaneQmlGlobal::AffiliationType type, const QString& icon,
                          const QGeoCoordinate& location) { markers->addCoTMarker(name, uid, type, icon, location); });
        // An entity that goes takes its external marker with it.
        connect(this, &CursorOnTarget::removeArMarker, this, [markers](const QString& uid) { markers->removeByUid(uid); });
    }
    // Last, because it may call start() at once, and that needs the thread, the sender and the
    // connections made above.
    _configChanged();
}

CursorOnTarget::~CursorOnTarget()
{
    // The timer and the sender go on their own thread, then the thread ends.
    QTimer* timer = _sendTimer;
    CoTSender* sender = _sender;
    // Blocks until the worker has run the calls posted before and then the deletion. The worker's
    // event loop must still be running and this must not be the worker thread, or the wait would
    // never end.
    QMetaObject::invokeMethod(
        sender,
        [timer, sender]() {
            delete timer;
            delete sender;
        },
        Qt::BlockingQueuedConnection);
    // _destroyNetwork below tests _sender, so the null keeps it from posting a teardown to the
    // deleted object.
    _sendTimer = nullptr;
    _sender = nullptr;
    _cotWorkerThread.quit();
    _cotWorkerThread.wait();
    qCDebug(CursorOnTargetLog) << "Done waiting for _cotWorkerThread";
    _refreshTimer.stop();
    hide();
    _destroyNetwork();
    for (CoTEntity* entity : qAsConst(_entities)) {
        delete entity;
    }
    _entities.clear();
    qDeleteAll(_icons);
    _icons.clear();
}

void CursorOnTarget::setSendIntervalMs(int intervalMs)
{
    QTimer* timer = _sendTimer;
    // The interval is changed on the timer's own thread, so it takes effect once the worker gets
    // to the call; the captured copy keeps the lambda off this object's members.
    QMetaObject::invokeMethod(timer, [timer, intervalMs]() { timer->setInterval(intervalMs); }, Qt::QueuedConnection);
}

void CursorOnTarget::_readSettings()
{
    if (!_env.settings) {
        return;
    }
    CursorOnTargetSettings* cot = _env.settings->cursorOnTargetSettings();
    _incomingPort = quint16(cot->cursorOnTargetIncomingPort()->rawValue().toUInt());
    _incomingAddress = cot->cursorOnTargetIncomingAddress()->rawValueString().trimmed();
    _receiveUDP = cot->cursorOnTargetReceiveUDP()->rawValue().toBool();
    _callsign = cot->cursorOnTargetControllerCallsign()->rawValueString();
    _destinationAddress = cot->cursorOnTargetDestinationAddress()->rawValueString();
    _destinationPort = quint16(cot->cursorOnTargetDestinationPort()->rawValue().toUInt());
    _sendUDP = cot->cursorOnTargetSendUDP()->rawValue().toBool();
}

void CursorOnTarget::_configChanged()
{
    if (!_env.settings) {
        return;
    }
    CursorOnTargetSettings* cot = _env.settings->cursorOnTargetSettings();
    const bool enabled = cot->enableCursorOnTarget()->rawValue().toBool();
    // Needed before start(), which returns at once while the service is active and would leave the
    // old sockets in place.
    stop();
    if (enabled) {
        start();
        if (cot->enableCursorOnTargetOnStartup()->rawValue().toBool()) {
            show();
        }
    } else {
        hide();
    }
    // Must follow start(): _createNetwork stores the plain prefix setting in this same member, and
    // with the connection manager in use the empty prefix has to replace it.
    _vehicleNamePrefix = _env.settings->appSettings()->useConnectionManager()->rawValue().toBool()
                             ? QString()
                             : cot->cursorOnTargetVehicleNamePrefix()->rawValueString();
}

void CursorOnTarget::start()
{
    if (_active) {
        return;
    }
    // Set before _sendData, which does nothing while this is false. _createNetwork posts the
    // sender's configuration ahead of the first event, so the worker meets them in that order;
    // over TCP that event may still be dropped, as the connection may not be up yet.
    _active = true;
    emit isActiveChanged();
    emit cotStarted();
    _createNetwork();
    _sendData();
    _autorefreshIcons();
}

void CursorOnTarget::stop()
{
    if (!_active) {
        return;
    }
    // A timeout already queued when the timer is stopped still reaches _sendData, which then sees
    // false and returns.
    _active = false;
    emit isActiveChanged();
    emit cotStopped();
    _destroyNetwork();
}

void CursorOnTarget::_createNetwork()
{
    _readSettings();
    if (_env.settings) {
        _vehicleNamePrefix = _env.settings->cursorOnTargetSettings()->cursorOnTargetVehicleNamePrefix()->rawValueString();
    }
    const bool multicast = CursorOnTargetSettings::isMulticastIP(_destinationAddress);
    qCDebug(CursorOnTargetLog) << "isLocalBroadcast=" << (CursorOnTargetSettings::isLocalSubnetBroadcastIP(_destinationAddress) ? "true" : "false");

    // The receiver listens on the configured address only; without one (or with one that
    // is no address) on the loopback address. An operator opens it to every interface by
    // naming the wildcard address (0.0.0.0 or ::).
    QHostAddress local(_incomingAddress);
    if (local.isNull()) {
        if (!_incomingAddress.isEmpty()) {
            qCWarning(CursorOnTargetLog) << "CoT receive address" << _incomingAddress << "is no address: loopback used";
        }
        local = QHostAddress(QHostAddress::LocalHost);
    }
    if (_receiveUDP) {
        _receiveSocket = new QUdpSocket(this);
        if (multicast) {
            // Bound to the group itself, the socket takes the group's datagrams and no
            // others; it joins the group on the interface of the configured address.
            const QHostAddress group(_destinationAddress);
            // Sharing the port lets other programs on the machine listen to the same group; the
            // unicast bind below does not ask for it.
            const bool bound = _receiveSocket->bind(group, _incomingPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
            qCDebug(CursorOnTargetLog) << (bound ? "Multicast, UDP binded to incoming port=" : "Multicast, UDP cannot bind to incoming port=")
                                       << _incomingPort;
            QNetworkInterface joinOn;
            // Loopback and wildcard addresses name no interface to join on. They, and an address
            // that no interface carries, leave joinOn invalid, and the system then picks the
            // interface.
            if (!local.isLoopback() && local != QHostAddress(QHostAddress::AnyIPv4) && local != QHostAddress(QHostAddress::Any)
                && local != QHostAddress(QHostAddress::AnyIPv6)) {
                for (const QNetworkInterface& candidate : QNetworkInterface::allInterfaces()) {
                    for (const QNetworkAddressEntry& entry : candidate.addressEntries()) {
                        if (entry.ip().isEqual(local)) {
                            joinOn = candidate;
                        }
                    }
                }
            }
            const bool joined = bound && (joinOn.isValid() ? _receiveSocket->joinMulticastGroup(group, joinOn)
                                                           : _receiveSocket->joinMulticastGroup(group));
            if (bound && !joined) {
                qCDebug(CursorOnTargetLog) << "Cannot join multicast group" << _destinationAddress;
            }
        } else {
            const bool bound = _receiveSocket->bind(local, _incomingPort);
            qCDebug(CursorOnTargetLog) << (bound ? "Broadcast/unicast, UDP binded to incoming port="
                                                 : "Broadcast/unicast, UDP cannot bind to incoming port=")
                                       << _incomingPort << local.toString();
        }
        connect(_receiveSocket, &QUdpSocket::readyRead, this, &CursorOnTarget::_processPendingDatagrams);
        connect(_receiveSocket, &QUdpSocket::errorOccurred, this, &CursorOnTarget::_socketError);
    } else {
        _tcpServer = new QTcpServer(this);
        _tcpServer->setMaxPendingConnections(kMaxTcpConnections);
        connect(_tcpServer, &QTcpServer::newConnection, this, &CursorOnTarget::_newTcpConnection);
        if (!_tcpServer->listen(local, _incomingPort)) {
            if (OrvApplication* app = orvApp()) {
                app->showMessage(tr("Error starting CoT listener. Please verify settings."));
            }
            qCDebug(CursorOnTargetLog) << "Error starting tcp listener.";
        }
    }

    // Copies, so that the lambda on the worker reads none of this object's members, which a later
    // change of settings may rewrite meanwhile.
    CoTSender* sender = _sender;
    const bool sendUDP = _sendUDP;
    const QString address = _destinationAddress;
    const quint16 port = _destinationPort;
    QMetaObject::invokeMethod(sender, [=]() { sender->configure(sendUDP, address, port, multicast, local); }, Qt::QueuedConnection);
}

void CursorOnTarget::_destroyNetwork()
{
    if (_receiveSocket) {
        _receiveSocket->close();
        _receiveSocket->deleteLater();
        _receiveSocket = nullptr;
    }
    if (_tcpServer) {
        _tcpServer->close();
        _tcpServer->deleteLater();
        _tcpServer = nullptr;
    }
    for (auto it = _tcpBuffers.begin(); it != _tcpBuffers.end(); ++it) {
        // Disconnected before the abort, whose signals could otherwise run a handler that changes
        // the map under the iterator.
        it.key()->disconnect(this);
        it.key()->abort();
        it.key()->deleteLater();
    }
    _tcpBuffers.clear();
    if (CoTSender* sender = _sender) {
        QMetaObject::invokeMethod(sender, [sender]() { sender->teardown(); }, Qt::QueuedConnection);
    }
}

void CursorOnTarget::_socketError(QAbstractSocket::SocketError)
{
    qCDebug(CursorOnTargetLog) << "CursorOnTarget socket error thrown."
                               << (_receiveSocket ? _receiveSocket->errorString() : QString());
}

void CursorOnTarget::trackVehicle(Vehicle* vehicle)
{
    _tracking[vehicle] = true;
}

void CursorOnTarget::removeVehicle(Vehicle* vehicle)
{
    // The key stays with the value false, so the map may hold pointers to vehicles that no longer
    // exist; the flag has to be checked before a key is used.
    _tracking[vehicle] = false;
}

bool CursorOnTarget::_hasActiveVehicles() const
{
    for (auto it = _tracking.cbegin(); it != _tracking.cend(); ++it) {
        if (it.value()) {
            return true;
        }
    }
    return false;
}

void CursorOnTarget::_sendData()
{
    if (!_active) {
        return;
    }
    const QGeoCoordinate station = _env.stationPosition ? _env.stationPosition() : QGeoCoordinate();
    // A station without a valid position yields null, which _sendDatagram passes over; the
    // vehicles are still served.
    _sendDatagram(CoTMessageBuilder::buildControllerPacket(_callsign, station));
    if (!_hasActiveVehicles()) {
        return;
    }
    for (auto it = _tracking.cbegin(); it != _tracking.cend(); ++it) {
        if (!it.value()) {
            continue;
        }
        Vehicle* vehicle = it.key();
        _sendDatagram(CoTMessageBuilder::buildVehiclePacket(vehicle, _callsign, _vehicleNamePrefix));
        _sendDatagram(CoTMessageBuilder::buildSensorPacket(vehicle));
        FocusPoint* focus = vehicle->gimbalManager() ? vehicle->gimbalManager()->focusPoint() : nullptr;
        if (focus) {
            // In modes other than the two below no focus event is sent. The builder's scale
            // argument is set for UDP, where the size of a packet decides the number of fragments.
            const FocusPoint::FocusPointMode mode = focus->fetchSetFocusPointModeType();
            if (mode == FocusPoint::FocusPointMode::FocusPointModeLockOnPoint
                || mode == FocusPoint::FocusPointMode::FocusPointModePlaceOnPoint) {
                _sendDatagram(CoTMessageBuilder::buildFocusPointPacket(vehicle, _callsign, _sendUDP));
            }
        }
        if (_env.markers) {
            for (const CoTMarker& marker : _env.markers->localMarkers()) {
                _sendDatagram(CoTMessageBuilder::buildMarkerPacket(marker));
            }
        }
    }
}

// Takes ownership of the packet and accepts the null a builder may return, so results can be
// passed straight in.
void CursorOnTarget::_sendDatagram(QByteArray* packet)
{
    if (!packet) {
        return;
    }
    // The sender takes the bytes (implicitly shared, no copy) on its own thread.
    CoTSender* sender = _sender;
    const QByteArray bytes = std::move(*packet);
    delete packet;
    QMetaObject::invokeMethod(sender, [sender, bytes]() { sender->send(bytes); }, Qt::QueuedConnection);
}

// The checksum covers the three letters, id, index, count, length and two zero bytes, 15 in all,
// with the numbers big-endian. The payload is not covered, so a mismatch shows a damaged header,
// not damaged content. A receiver must build the same block to compare.
quint32 CursorOnTarget::fragmentHeaderCrc(quint32 packetId, quint16 index, quint16 count, quint16 length)
{
    uchar block[15] = { 'G', 'F', 'P' };
    qToBigEndian(packetId, block + 3);
    qToBigEndian(index, block + 7);
    qToBigEndian(count, block + 9);
    qToBigEndian(length, block + 11);
    block[13] = 0;
    block[14] = 0;
    return quint32(crc32(0L, block, sizeof(block)));
}

int CursorOnTarget::fragmentCount(qint64 size)
{
    // Rounds up: 1455 bytes give 1, 1456 give 2. Index and count travel as 16-bit numbers, so
    // above 65535 fragments, or 95353425 bytes, the result is 0; an empty packet gives 0 too.
    const qint64 count = (size + kFragmentPayload - 1) / kFragmentPayload;
    return count > 65535 ? 0 : int(count);
}

std::vector<QByteArray> CursorOnTarget::fragments(const QByteArray& packet, quint32 packetId)
{
    std::vector<QByteArray> result;
    const qint64 size = packet.size();
    const int count = fragmentCount(size);
    if (count == 0) {
        return result;
    }
    result.reserve(size_t(count));
    for (qint64 i = 0; i < count; i++) {
        const qint64 offset = i * kFragmentPayload;
        // A full payload except, as a rule, in the last fragment: for 5000 bytes and index 3 the
        // offset is 4365 and 635 bytes remain.
        const quint16 length = quint16(qMin<qint64>(kFragmentPayload, size - offset));
        QByteArray datagram(kFragmentHeader + length, Qt::Uninitialized);
        uchar* header = reinterpret_cast<uchar*>(datagram.data());
        header[0] = 'G';
        header[1] = 'F';
        header[2] = 'P';
        qToBigEndian(packetId, header + 3);
        // In the datagram the checksum stands between id and index, at bytes 7 to 10; the block it
        // is computed from has no place for it. Indexes run from 0 to count - 1.
        qToBigEndian(fragmentHeaderCrc(packetId, quint16(i), quint16(count), length), header + 7);
        qToBigEndian(quint16(i), header + 11);
        qToBigEndian(quint16(count), header + 13);
        qToBigEndian(length, header + 15);
        memcpy(header + kFragmentHeader, packet.constData() + offset, length);
        result.push_back(std::move(datagram));
    }
    return result;
}
