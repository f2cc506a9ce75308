#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"
#include "OrvToolbox.h"

ORV_DECLARE_LOGGING_CATEGORY(MultiGCSManagerLog)

class CursorOnTargetSettings;
class MAVLinkProtocol;
class MultiVehicleManager;
class Vehicle;

// This station's side of control handover between ground stations. A control
// service on the vehicle side tells every station who is in control (the pilot
// station) and who only observes; a station asks it for control, and the station
// in control is asked to hand it over. The manager watches the active vehicle's
// messages, keeps the station's role and any pending request with its 30-second
// countdown, and sends the station's requests and answers on the vehicle's
// priority link.
//
// Only messages of the control service are believed: the component that sends the
// status reports is taken as the service until its reports stop, and answers and
// handoff requests of any other component are ignored. The station's identifier is
// given only to a request addressed to this station.
class MultiGCSManager : public OrvTool
{
    Q_OBJECT
    Q_PROPERTY(bool     isConnected         READ isConnected        NOTIFY isConnectedChanged)
    Q_PROPERTY(bool     controlRequested    READ controlRequested   NOTIFY controlRequestedChanged)
    Q_PROPERTY(bool     noOneInControl      READ noOneInControl     NOTIFY noOneInControlChanged)
    Q_PROPERTY(QString  requesterName       READ requesterName      NOTIFY requesterNameChanged)
    Q_PROPERTY(QString  timeoutStr          READ timeoutStr         NOTIFY timeoutStrChanged)
    Q_PROPERTY(int      notificationCount   READ notificationCount  NOTIFY notificationCountChanged)

public:
    static constexpr int      kConnectionTimeoutMsecs     = 5000;
    static constexpr unsigned kRequestDeclineTimeoutSecs  = 30;
    static constexpr int      kIdentityDeliveredMsecs     = 500;

    // The message ids of the exchange.
    static constexpr uint32_t kControlStatusReportId  = MAVLINK_MSG_ID_CONTROL_STATUS_REPORT;
    static constexpr uint32_t kRequestControlAckId    = MAVLINK_MSG_ID_REQUEST_CONTROL_ACK;
    static constexpr uint32_t kRequestHandoffId       = MAVLINK_MSG_ID_REQUEST_HANDOFF;
    static constexpr uint32_t kUniqueIdentifierId     = MAVLINK_MSG_ID_UNIQUE_IDENTIFIER;

    // The program's: the toolbox's protocol, vehicles and settings, the
    // application's machine identifier.
    MultiGCSManager(OrvApplication* app, OrvToolbox* toolbox);
    // With the services handed in (no toolbox).
    MultiGCSManager(MAVLinkProtocol* protocol, MultiVehicleManager* vehicles, CursorOnTargetSettings* cursorOnTarget,
                    const QString& machineId, QObject* parent = nullptr);
    ~MultiGCSManager() override;

    Q_INVOKABLE void requestHandoffControl(Vehicle* vehicle);
    Q_INVOKABLE void respondHandoffControl(bool accepted);

    bool    isConnected() const         { return _connected; }
    bool    isController() const        { return _isController; }
    bool    controlRequested() const    { return _controlRequested; }
    bool    noOneInControl() const      { return _noOneInControl; }
    QString requesterName() const       { return _requesterName; }
    QString timeoutStr() const          { return QString::number(_secondsLeft); }
    int     notificationCount() const   { return _notificationCount; }

    // The feedback text of a REQUEST_CONTROL_ACK error code; null for a code without one.
    static QString requestAckText(int errorCode);

    static const char* kControlRequestDenied;
    static const char* kControlRequestDeniedConcurrent;
    static const char* kControlRequestNoControlAuthority;
    static const char* kControlRequestNoPriorityAuthority;
    static const char* kControlRequestTimeout;

signals:
    void isControllerChanged(bool isController);
    void isConnectedChanged();
    void controlRequestedChanged();
    void noOneInControlChanged();
    void requesterNameChanged();
    void timeoutStrChanged();
    void notificationCountChanged();
    void requestControlAckChanged(QString ack);

private slots:
    void _mavlinkMessageReceived(const mavlink_message_t& message);
    void _activeVehicleChanged(Vehicle* vehicle);

private:
    void _handleConnectionTimeout();
    void _updateRequestDeclineTimeout();
    void _init();
    QString _machineId() const;
    QString _callsign() const;

    void _handleCommandInt(const mavlink_message_t& message);
    void _handleControlStatus(const mavlink_message_t& message);
    void _handleRequestControlAck(const mavlink_message_t& message);
    void _handleRequestHandoff(const mavlink_message_t& message);
    bool _fromControlService(const mavlink_message_t& message) const;

    // Packs with this station's ids on the vehicle's priority link and sends there;
    // false when the vehicle has no priority link.
    template <typename Pack>
    bool _sendOnPriorityLink(Vehicle* vehicle, Pack pack);

    void _setIsController(bool isController);
    void _setControlRequested(bool requested);
    void _setNoOneInControl(bool noOneInControl);
    void _setNotificationCount(bool raise);
    void _setRequesterName(const QString& name);

    MAVLinkProtocol*         _mavlink = nullptr;
    MultiVehicleManager*     _multiVehicleManager = nullptr;
    CursorOnTargetSettings*  _cursorOnTarget = nullptr;
    QString                  _fixedMachineId;
    bool                     _useFixedMachineId = false;
    QPointer<Vehicle>        _activeVehicle;

    bool        _connected = false;
    bool        _isController = true;
    bool        _controlRequested = false;
    QString     _requesterName;
    bool        _identityDelivered = false;
    bool        _noOneInControl = false;
    int         _notificationCount = 0;
    unsigned    _secondsLeft = kRequestDeclineTimeoutSecs;
    int         _serviceComponent = -1;     // the reporting component; -1 until a report

    QTimer      _connectionTimer;
    QTimer      _requestDeclineTimer;
    QTimer      _identityTimer;
};
