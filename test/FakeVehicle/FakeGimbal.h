#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

#include "FakeVehicle.h"

// A gimbal of a FakeVehicle: component 154 (MAV_TYPE_GIMBAL) of the vehicle's system,
// acting as its own gimbal manager as many gimbals do. It sends heartbeats, answers
// requests for GIMBAL_MANAGER_INFORMATION and GIMBAL_DEVICE_INFORMATION, reports its
// status (who controls it) and its attitude, hands primary control to whoever asks with
// MAV_CMD_DO_GIMBAL_MANAGER_CONFIGURE, follows GIMBAL_MANAGER_SET_ATTITUDE from its
// controller, and records the set and manual-control messages and the region-of-interest
// commands it receives.
// As a gimbal device behind the autopilot's gimbal manager it sends only heartbeats and its
// attitude, and answers the requests for its device information, which an autopilot
// broadcasts to all components.
class FakeGimbal : public QObject
{
    Q_OBJECT

public:
    static constexpr int kComponentId = 154;    // MAV_COMP_ID_GIMBAL

    struct Identity {
        QByteArray  vendor          = "Fakeworks";
        QByteArray  model           = "FG-1";
        uint32_t    firmwareVersion = 0x00030201;   // 1.2.3 as major.minor.patch bytes
        uint32_t    capFlags        = GIMBAL_MANAGER_CAP_FLAGS_HAS_PITCH_AXIS | GIMBAL_MANAGER_CAP_FLAGS_HAS_YAW_AXIS
                                      | GIMBAL_MANAGER_CAP_FLAGS_CAN_POINT_LOCATION_GLOBAL;
        uint8_t     gimbalDeviceId  = kComponentId;
    };

    enum class Role { Manager, Device };

    FakeGimbal(FakeVehicle* vehicle, int componentId = kComponentId, QObject* parent = nullptr);

    void setRole(Role role)                         { _role = role; }

    void setIdentity(const Identity& identity)      { _identity = identity; }
    const Identity& identity() const                { return _identity; }
    int  componentId() const                        { return _componentId; }

    // Heartbeats, manager status and attitude every intervalMsecs (the first at once).
    void start(int intervalMsecs = 200);
    void stop();

    // Primary control as the status reports it (0, 0: nobody).
    void setPrimaryControl(uint8_t systemId, uint8_t componentId) { _primarySystem = systemId; _primaryComponent = componentId; }
    uint8_t primarySystem() const                   { return _primarySystem; }
    // Whether MAV_CMD_DO_GIMBAL_MANAGER_CONFIGURE hands over control (else DENIED).
    void setGiveControl(bool give)                  { _giveControl = give; }
    // The result of the region-of-interest commands.
    void setRoiResult(MAV_RESULT result)            { _roiResult = result; }
    // Whether requests for its information are answered (a gimbal not yet booted is silent).
    void setAnswerRequests(bool answer)             { _answerRequests = answer; }
    // The attitude it reports, as Euler angles in degrees (earth frame yaw) and flags.
    void setAttitude(float rollDeg, float pitchDeg, float yawDeg, uint16_t flags = GIMBAL_DEVICE_FLAGS_ROLL_LOCK | GIMBAL_DEVICE_FLAGS_PITCH_LOCK);

    mavlink_message_t heartbeat();
    mavlink_message_t managerInformation();
    mavlink_message_t deviceInformation();
    mavlink_message_t managerStatus();
    mavlink_message_t attitudeStatus();
    mavlink_message_t attitudeStatus(const float q[4], uint16_t flags);
    mavlink_message_t mountOrientation(float rollDeg, float pitchDeg, float yawDeg);
    mavlink_message_t trackingGeoStatus(double latitude, double longitude, float altitude, int fromComponent);

    const QList<mavlink_gimbal_manager_set_attitude_t>&        setAttitudes() const   { return _setAttitudes; }
    const QList<mavlink_gimbal_manager_set_manual_control_t>&  manualControls() const { return _manualControls; }
    const QList<FakeVehicle::ReceivedCommand>&                 commands() const       { return _commands; }
    int  commandCount(int command) const;
    void clearReceived();

private:
    void _handleCommand(const FakeVehicle::ReceivedCommand& command);
    void _send(const mavlink_message_t& message);
    void _tick();

    FakeVehicle*    _vehicle;
    int             _componentId;
    Identity        _identity;
    Role            _role = Role::Manager;
    QTimer          _timer;
    uint8_t         _sequence = 0;
    uint8_t         _primarySystem = 0;
    uint8_t         _primaryComponent = 0;
    bool            _giveControl = true;
    bool            _answerRequests = true;
    MAV_RESULT      _roiResult = MAV_RESULT_ACCEPTED;
    float           _q[4] = { 1, 0, 0, 0 };
    uint16_t        _attitudeFlags = GIMBAL_DEVICE_FLAGS_ROLL_LOCK | GIMBAL_DEVICE_FLAGS_PITCH_LOCK;
    QList<mavlink_gimbal_manager_set_attitude_t>        _setAttitudes;
    QList<mavlink_gimbal_manager_set_manual_control_t>  _manualControls;
    QList<FakeVehicle::ReceivedCommand>                 _commands;
};
