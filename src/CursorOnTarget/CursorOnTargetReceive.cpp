// The receive side of the Cursor-on-Target service: received events become entities,
// shown as map icons and handed on as external AR markers, until five minutes after
// they turn stale.

#include "CursorOnTarget.h"

#include <QtCore/QMutexLocker>
#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtNetwork/QUdpSocket>

#include "CoTEntity.h"
#include "CursorOnTargetLog.h"
#include "MapIconManager.h"

namespace {
const QByteArray kEventEnd = QByteArrayLiteral("</event>");
}

void CursorOnTarget::_processPendingDatagrams()
{
    int budget = kMaxDatagramsPerTurn;
    // Each call reads until the socket has nothing left, rather than asking first: a read
    // notice can come when the datagrams it told of were already read (by the rest of a
    // turn's share, run in the same pass), and a notice answered without a read leaves
    // the socket telling of no datagram ever again.
    while (_receiveSocket) {
        if (budget-- == 0) {
            // The rest in the next turn, after whatever else waits.
            if (!_readPosted) {
                _readPosted = true;
                QMetaObject::invokeMethod(this, [this]() {
                    _readPosted = false;
                    _processPendingDatagrams();
                }, Qt::QueuedConnection);
            }
            return;
        }
        _datagram.resize(kMaxDatagramBytes);
        const qint64 read = _receiveSocket->readDatagram(_datagram.data(), _datagram.size());
        if (read < 0) {
            // Nothing left (or an error): the socket tells of the next datagram.
            break;
        }
        _datagram.resize(int(read));
        _processDatagram(_datagram);
    }
}

void CursorOnTarget::_newTcpConnection()
{
    while (_tcpServer && _tcpServer->hasPendingConnections()) {
        QTcpSocket* connection = _tcpServer->nextPendingConnection();
        if (_tcpBuffers.size() >= kMaxTcpConnections) {
            qCDebug(CursorOnTargetLog) << "Too many CoT connections, refusing" << connection->peerAddress().toString();
            connection->abort();
            connection->deleteLater();
            continue;
        }
        _tcpBuffers.insert(connection, QByteArray());
        connection->setReadBufferSize(kMaxTcpBufferBytes);
        connect(connection, &QTcpSocket::readyRead, connection, [this, connection]() { _readTcp(connection); }, Qt::DirectConnection);
        connect(connection, &QTcpSocket::disconnected, this, [this, connection]() {
            _tcpBuffers.remove(connection);
            connection->deleteLater();
        });
    }
}

// The stream carries events one after the other: each ends with its closing event tag.
void CursorOnTarget::_readTcp(QTcpSocket* connection)
{
    auto it = _tcpBuffers.find(connection);
    if (it == _tcpBuffers.end()) {
        return;
    }
    {
        it.value().append(connection->read(kTcpReadChunkBytes));
        QByteArray& buffer = it.value();
        int from = 0;
        for (int end = buffer.indexOf(kEventEnd, from); end >= 0; end = buffer.indexOf(kEventEnd, from)) {
            QByteArray event = buffer.mid(from, end + kEventEnd.size() - from).trimmed();
            from = end + kEventEnd.size();
            _processDatagram(event);
        }
        buffer.remove(0, from);
        // A whole event that ends otherwise (an empty event element) is taken as it stands.
        const QByteArray rest = buffer.trimmed();
        if (!rest.isEmpty()) {
            std::unique_ptr<CoTEntity> whole(CoTEntity::fromDatagram(rest, this));
            if (whole) {
                buffer.clear();
                _storeEntity(whole.release());
            }
        }
        if (buffer.size() > kMaxTcpBufferBytes) {
            qCDebug(CursorOnTargetLog) << "CoT connection sent too much without an event, dropped"
                                       << connection->peerAddress().toString();
            _tcpBuffers.erase(it);
            connection->disconnect(this);
            connection->abort();
            connection->deleteLater();
            return;
        }
    }
    if (connection->bytesAvailable() > 0) {
        // One chunk per turn of the event loop; the rest follows.
        QMetaObject::invokeMethod(connection, [this, connection]() { _readTcp(connection); }, Qt::QueuedConnection);
    }
}

void CursorOnTarget::_processDatagram(QByteArray& bytes)
{
    CoTEntity* entity = CoTEntity::fromDatagram(bytes, this);
    if (!entity && bytes.size() > 3) {
        entity = CoTEntity::fromDatagram(bytes.mid(3), this);
    }
    if (entity) {
        _storeEntity(entity);
    }
}

void CursorOnTarget::_storeEntity(CoTEntity* entity)
{
    const QString uid = entity->id();
    _removeEntity(uid);
    if (_agePos.size() >= kMaxEntities) {
        if (_droppedEpisode == 0) {
            qCWarning(CursorOnTargetLog) << "CoT entity table full at" << kMaxEntities
                                         << "entities: those received longest ago make way for new ones";
        }
        _droppedEpisode++;
        _droppedTotal++;
        const QString oldest = _byAge.front();
        _removeEntity(oldest);
    }
    {
        QMutexLocker lock(&_entityMutex);
        _entities.insert(uid, entity);
    }
    _byAge.push_back(uid);
    _agePos.insert(uid, std::prev(_byAge.end()));
    if (_showing) {
        _showIcon(_getIcon(entity));
    }
    emit createArMarker(entity->name(), uid, entity->affiliationType(), entity->icon(), entity->location());
}

void CursorOnTarget::_removeEntity(const QString& uid)
{
    auto it = _entities.find(uid);
    if (it == _entities.end() || !it.value()) {
        return;
    }
    if (MapIcon* icon = _icons.value(uid, nullptr)) {
        _hideIcon(icon);
    }
    emit removeArMarker(uid);
    {
        QMutexLocker lock(&_entityMutex);
        delete it.value();
        // A walk of the table clears the entry and erases it once it is done.
        if (_refreshing) {
            it.value() = nullptr;
        } else {
            _entities.erase(it);
        }
    }
    const auto age = _agePos.find(uid);
    if (age != _agePos.end()) {
        _byAge.erase(age.value());
        _agePos.erase(age);
    }
    qCDebug(CursorOnTargetLog) << "Removed entity " << uid;
}

void CursorOnTarget::_refreshEntities()
{
    if (_droppedEpisode > 0 && _agePos.size() < kMaxEntities) {
        qCWarning(CursorOnTargetLog) << "CoT entity table no longer full;" << _droppedEpisode
                                     << "entities made way for newer ones while it was";
        _droppedEpisode = 0;
    }

    _refreshing = true;
    const QStringList uids = _entities.keys();
    for (const QString& uid : uids) {
        CoTEntity* entity = _entities.value(uid, nullptr);
        if (!entity) {
            continue;
        }
        if (!entity->shouldShow()) {
            _removeEntity(uid);
            continue;
        }
        MapIcon* shown = _icons.value(uid, nullptr);
        if (_showing) {
            MapIcon* fresh = _getIcon(entity);
            if (!shown) {
                _showIcon(fresh);
            } else if (!(*shown == *fresh)) {
                _showIcon(fresh);
                delete shown;
            } else {
                delete fresh;
            }
        } else if (shown) {
            _hideIcon(shown);
        }
    }
    _refreshing = false;
    QMutexLocker lock(&_entityMutex);
    for (auto it = _entities.begin(); it != _entities.end();) {
        it = it.value() ? std::next(it) : _entities.erase(it);
    }
}

void CursorOnTarget::_autorefreshIcons()
{
    if (!_active) {
        return;
    }
    _refreshEntities();
    if (!_refreshTimer.isActive()) {
        _refreshTimer.start();
    }
}

MapIcon* CursorOnTarget::_getIcon(CoTEntity* entity)
{
    return new MapIcon(entity->id(), entity->name(), entity->icon(), entity->location(), nullptr);
}

void CursorOnTarget::_showIcon(MapIcon* icon)
{
    if (!icon) {
        return;
    }
    _icons.insert(icon->id(), icon);
    if (_iconManager) {
        _iconManager->showIcon(icon);
    }
}

void CursorOnTarget::_hideIcon(MapIcon* icon)
{
    if (!icon) {
        return;
    }
    const QString uid = icon->id();
    if (_iconManager) {
        _iconManager->hideIcon(icon);
    }
    delete _icons.value(uid, nullptr);
    _icons.remove(uid);
}

void CursorOnTarget::show()
{
    if (!_showing) {
        _showing = true;
        emit isShowingChanged();
    }
    _refreshEntities();
}

void CursorOnTarget::hide()
{
    if (_showing) {
        _showing = false;
        emit isShowingChanged();
    }
    _refreshEntities();
}

void CursorOnTarget::toggleShow()
{
    if (_showing) {
        hide();
    } else {
        show();
    }
}

QStringList CursorOnTarget::entityIds() const
{
    QStringList ids;
    QMutexLocker lock(&_entityMutex);
    for (auto it = _entities.cbegin(); it != _entities.cend(); ++it) {
        if (it.value()) {
            ids << it.key();
        }
    }
    return ids;
}

const CoTEntity* CursorOnTarget::entity(const QString& uid) const
{
    return _entities.value(uid, nullptr);
}
