#pragma once

#include <QDateTime>
#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(RemoteIDManagerLog)

class Vehicle;

// The station's side of a vehicle's Remote ID exchange: it follows the heartbeats
// of the vehicle's Remote ID component, sends the operator's location four times
// a second while the component runs, and the signed-in operator's id every three
// seconds while it is operative.
class RemoteIDManager : public QObject
{
    Q_OBJECT

public:
    enum RemoteIDStatus { Disabled = 0, Initialized = 1, Success = 2, Failure = 3, Timeout = 4 };
    Q_ENUM(RemoteIDStatus)
    enum PositioningType { Live = 1, Fixed = 2 };
    Q_ENUM(PositioningType)

    Q_PROPERTY(RemoteIDStatus status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(uint statusFlags READ statusFlags NOTIFY statusChanged)
    Q_PROPERTY(PositioningType gcsPositionType READ gcsPositionType NOTIFY positioningtypeChanged)
    Q_PROPERTY(QGeoCoordinate gcsCoordinate READ gcsCoordinate NOTIFY gcsCoordinateChanged)
    Q_PROPERTY(bool gcsPositionValid READ gcsPositionValid NOTIFY gcsPositionValidityChanged)
    Q_PROPERTY(bool showRemoteID READ showRemoteID NOTIFY statusChanged)

    RemoteIDManager(Vehicle* vehicle, QObject* parent = nullptr);

    // Follows the vehicle's Wi-Fi controller, if it has one by now: the vehicle
    // makes its controller after this manager and calls this once it has.
    // Calling it again changes nothing.
    void followWifiController();

    RemoteIDStatus status() const { return _status; }
    QString statusText() const;
    uint statusFlags() const { return _statusFlags; }
    PositioningType gcsPositionType();
    QGeoCoordinate gcsCoordinate() const { return _gcsCoordinate; }
    bool gcsPositionValid() const { return _gcsPositionValid; }
    bool showRemoteID() const { return _status != Disabled; }
    int targetComponentId() const { return _targetComponentId; }

    static constexpr int kHeartbeatTimeoutMsecs = 3000;
    static constexpr int kOperatorIdIntervalMsecs = 3000;
    static constexpr int kPositionIntervalMsecs = 250;
    static constexpr int kMaxOperatorIdBytes = 20;
    // Seconds from 1970-01-01 to 2019-01-01, the epoch of the Remote ID time stamps.
    static constexpr qint64 kRemoteIdEpochOffset = 1546300800;

    // Seconds since 2019-01-01 00:00:00 UTC.
    static uint32_t remoteIdTimestamp(const QDateTime& time);

signals:
    void statusChanged();
    void gcsCoordinateChanged();
    void gcsPositionValidityChanged();
    void positioningtypeChanged();

protected slots:
    virtual void _mavlinkMessageReceived(const mavlink_message_t& message);
    virtual void _handleHeartbeat(const mavlink_message_t& message);
    virtual void _handleStatusChange();
    virtual void _handleHeartbeatTimeout();
    virtual void _handleOperatorIdTimeout();

private slots:
    void _openDroneIDSystemTimerHandler();
    void _positioningTypeHandler(QVariant value);
    void _onWifiEnabledChanged();

private:
    void _setStatus(RemoteIDStatus status, quint32 flags);
    void _setGCSCoordinate(const QGeoCoordinate& coordinate);
    void _setGCSPositionValidity(bool valid);
    void _setTargetComponentID(int componentId);
    bool _checkValidity(const QGeoPositionInfo& info);
    void _startGCSPositionSend();
    void _stopGCSPositionSend();
    void _sendGCSPosition(const QGeoCoordinate& coordinate, const QDateTime& timestamp);
    bool _wifiEnabled() const;

    Vehicle* _vehicle;
    RemoteIDStatus _status = Disabled;
    quint32 _statusFlags = 0;
    QGeoCoordinate _gcsCoordinate;
    bool _gcsPositionValid = false;
    QTimer _positionTimer;
    QTimer _heartbeatTimer;
    QTimer _operatorIdTimer;
    int _targetComponentId = 0;
    bool _positioningTypeFollowed = false;
};
