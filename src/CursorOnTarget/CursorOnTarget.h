#pragma once

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QAbstractSocket>
#include <QtPositioning/QGeoCoordinate>

#include <functional>
#include <list>
#include <vector>

#include "CoTMarkerHost.h"
#include "CursorOnTargetPort.h"
#include "OrvaneQmlGlobal.h"

class CoTEntity;
class CoTSender;
class MapIcon;
class MapIconManager;
class QTcpServer;
class QTcpSocket;
class QUdpSocket;
class SettingsManager;
class Vehicle;

/// The station's Cursor-on-Target exchange. While active it sends, once a second, the
/// station's own event and for every tracked vehicle its vehicle, sensor and focus-point
/// events and the station's AR markers; it turns events received from the network into
/// entities shown as map icons and external AR markers.
///
/// The events are built on the main thread (they read the vehicles); the send timer and
/// the sending itself, with its pacing between fragments, run on the worker thread
/// "CoT thread", so the main thread never waits on the network. The receive sockets,
/// the entity table and the map icons stay on the main thread.
class CursorOnTarget : public QObject, public CursorOnTargetPort
{
    Q_OBJECT
    Q_PROPERTY(bool isActive  READ isActive  NOTIFY isActiveChanged)
    Q_PROPERTY(bool isShowing READ isShowing NOTIFY isShowingChanged)

public:
    /// Where the service finds the rest of the program; the plain constructor takes
    /// everything from the toolbox.
    struct Environment {
        SettingsManager*               settings = nullptr;
        MapIconManager*                icons = nullptr;
        CoTMarkerHost*                 markers = nullptr;
        std::function<QGeoCoordinate()> stationPosition;
    };

    explicit CursorOnTarget(QObject* parent = nullptr);
    CursorOnTarget(const Environment& environment, QObject* parent = nullptr);
    ~CursorOnTarget() override;

    // The AR marker controller the plain constructor uses; the shell sets it once the
    // controller exists (none: no markers are sent or made).
    static std::function<CoTMarkerHost*()>& markerHostProvider();

    bool isActive() const { return _active; }
    bool isShowing() const override { return _showing; }

    void trackVehicle(Vehicle* vehicle) override;
    void removeVehicle(Vehicle* vehicle) override;

    Q_INVOKABLE void toggleShow() override;
    Q_INVOKABLE void show();
    Q_INVOKABLE void hide();
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

    // The intervals of the send timer and of the entity refresh (1000 ms each).
    void setSendIntervalMs(int intervalMs);
    void setRefreshIntervalMs(int intervalMs) { _refreshTimer.setInterval(intervalMs); }

    // What the TCP receiver takes: buffered bytes of one connection without a complete
    // event (the connection is dropped beyond it) and connections at once.
    static constexpr int kMaxTcpBufferBytes = 256 * 1024;
    static constexpr int kMaxTcpConnections = 16;
    // Entities the table holds at most: beyond it the one received longest ago goes
    // (logged once for each time the table runs full, with the count when it is over).
    static constexpr int kMaxEntities = 500;
    // Datagrams taken per turn of the event loop, and bytes of a TCP connection: a flood
    // never keeps the main thread from the rest of its work.
    static constexpr int kMaxDatagramsPerTurn = 64;
    // The largest datagram read whole (a UDP datagram's own limit).
    static constexpr int kMaxDatagramBytes = 65536;
    static constexpr int kTcpReadChunkBytes = 64 * 1024;
    // Entities that made way for newer ones since the start.
    int droppedEntities() const { return _droppedTotal; }

    // Entities and the icons shown for them (for the tests and the map).
    QStringList entityIds() const;
    const CoTEntity* entity(const QString& uid) const;
    const MapIcon* shownIcon(const QString& uid) const { return _icons.value(uid, nullptr); }

    // The UDP fragment header: payload bytes per fragment, and the CRC-32 of the block
    // the header's check field covers.
    static constexpr int kFragmentPayload = 1455;
    static constexpr int kFragmentHeader = 17;
    static quint32 fragmentHeaderCrc(quint32 packetId, quint16 index, quint16 count, quint16 length);
    // The fragments a packet of this size needs, 0 when it needs more than 65535.
    static int fragmentCount(qint64 size);
    // The datagrams of one packet cut into fragments; empty when it needs more than
    // 65535 of them.
    static std::vector<QByteArray> fragments(const QByteArray& packet, quint32 packetId);

signals:
    void isActiveChanged();
    void cotStarted();
    void cotStopped();
    void isShowingChanged();
    void createArMarker(QString name, QString uid, OrvaneQmlGlobal::AffiliationType type, QString icon, QGeoCoordinate location);
    void removeArMarker(QString uid);

private slots:
    void _configChanged();
    void _socketError(QAbstractSocket::SocketError socketError);
    void _newTcpConnection();
    void _processPendingDatagrams();
    void _autorefreshIcons();
    void _sendData();

private:
    void _init();
    void _readSettings();
    void _createNetwork();
    void _destroyNetwork();
    void _sendDatagram(QByteArray* packet);
    bool _hasActiveVehicles() const;
    void _processDatagram(QByteArray& bytes);
    void _readTcp(QTcpSocket* connection);
    void _storeEntity(CoTEntity* entity);
    void _removeEntity(const QString& uid);
    void _refreshEntities();
    MapIcon* _getIcon(CoTEntity* entity);
    void _showIcon(MapIcon* icon);
    void _hideIcon(MapIcon* icon);

    Environment _env;
    // The map's icon list, which may go before the service as the program ends.
    QPointer<MapIconManager> _iconManager;
    bool        _active = false;
    bool        _showing = false;

    quint16 _incomingPort = 0;
    QString _incomingAddress;
    bool    _receiveUDP = true;
    QString _callsign;
    QString _vehicleNamePrefix;
    QString _destinationAddress;
    quint16 _destinationPort = 0;
    bool    _sendUDP = true;

    QUdpSocket* _receiveSocket = nullptr;
    QTcpServer* _tcpServer = nullptr;
    QMap<QTcpSocket*, QByteArray> _tcpBuffers;

    QMap<QString, CoTEntity*> _entities;
    QMap<QString, MapIcon*>   _icons;
    std::list<QString>        _byAge;           // received longest ago first
    QHash<QString, std::list<QString>::iterator> _agePos;
    bool                      _refreshing = false;  // entries are cleared, not erased
    bool                      _readPosted = false;
    QByteArray                _datagram;
    int                       _droppedTotal = 0;
    int                       _droppedEpisode = 0;
    mutable QMutex            _entityMutex;
    QMap<Vehicle*, bool>      _tracking;

    QTimer*    _sendTimer = nullptr;
    CoTSender* _sender = nullptr;
    QThread    _cotWorkerThread;
    QTimer     _refreshTimer;
};
