/*
 * Plays a gimbal component on a FakeVehicle. A timer tick sends the periodic messages, while
 * commands and gimbal manager messages arrive through handlers set on the vehicle and are recorded
 * for a test to inspect. Both sides share the primary controller ids and the quaternion: incoming
 * traffic can change them, and the next status message reports the change. The message builders
 * pack with system and component 0, so _send() puts in the real ids before a message leaves.
 */
#include "FakeGimbal.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kDegreesToRadians = static_cast<float>(M_PI / 180.0);

// Takes radians, applied in yaw, pitch, roll order, and stores a unit quaternion as w, x, y, z. A
// yaw of 90 degrees alone gives cy = sy = 0.7071 and so q = {0.7071, 0, 0, 0.7071}.
void eulerToQuaternion(float roll, float pitch, float yaw, float q[4])
{
    const float cr = std::cos(roll / 2), sr = std::sin(roll / 2);
    const float cp = std::cos(pitch / 2), sp = std::sin(pitch / 2);
    const float cy = std::cos(yaw / 2), sy = std::sin(yaw / 2);
    q[0] = cr * cp * cy + sr * sp * sy;
    q[1] = sr * cp * cy - cr * sp * sy;
    q[2] = cr * sp * cy + sr * cp * sy;
    q[3] = cr * cp * sy - sr * sp * cy;
}

} // namespace

FakeGimbal::FakeGimbal(FakeVehicle* vehicle, int componentId, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
    , _componentId(componentId)
{
    connect(&_timer, &QTimer::timeout, this, &FakeGimbal::_tick);
    vehicle->setComponentCommandHandler(componentId, [this](int, const FakeVehicle::ReceivedCommand& command) { _handleCommand(command); });
    // Requests for everyone reach the device too (the component handler takes only its own).
    connect(vehicle, &FakeVehicle::commandReceived, this, [this](const FakeVehicle::ReceivedCommand& command) {
        // A manager skips this path. The test for component 0 keeps a command addressed to the
        // device itself from being handled twice.
        if (_role == Role::Device && command.targetComponent == 0 && command.command == MAV_CMD_REQUEST_MESSAGE
            && static_cast<int>(command.param1) == MAVLINK_MSG_ID_GIMBAL_DEVICE_INFORMATION
            && (command.targetSystem == 0 || command.targetSystem == _vehicle->systemId())) {
            _handleCommand(command);
        }
    });
    vehicle->setMessageHandler(MAVLINK_MSG_ID_GIMBAL_MANAGER_SET_ATTITUDE, [this](int, const mavlink_message_t& message) {
        mavlink_gimbal_manager_set_attitude_t set;
        mavlink_msg_gimbal_manager_set_attitude_decode(&message, &set);
        if (set.target_component != _componentId) {
            return;
        }
        // Recorded before the sender is checked, so a test also sees attempts from a station
        // without control.
        _setAttitudes.append(set);
        // Only the primary controller moves the gimbal; NaN angles leave it where it is.
        if (message.sysid == _primarySystem && message.compid == _primaryComponent && !std::isnan(set.q[0])) {
            // The new attitude holds at once, with no simulated motion, and _attitudeFlags stays
            // as it was.
            memcpy(_q, set.q, sizeof(_q));
        }
    });
    vehicle->setMessageHandler(MAVLINK_MSG_ID_GIMBAL_MANAGER_SET_MANUAL_CONTROL, [this](int, const mavlink_message_t& message) {
        mavlink_gimbal_manager_set_manual_control_t manual;
        mavlink_msg_gimbal_manager_set_manual_control_decode(&message, &manual);
        if (manual.target_component == _componentId) {
            _manualControls.append(manual);
        }
    });
}

void FakeGimbal::start(int intervalMsecs)
{
    _timer.start(intervalMsecs);
    // QTimer first fires after a full interval, so this call sends the first set before start()
    // returns.
    _tick();
}

void FakeGimbal::stop()
{
    _timer.stop();
}

void FakeGimbal::setAttitude(float rollDeg, float pitchDeg, float yawDeg, uint16_t flags)
{
    eulerToQuaternion(rollDeg * kDegreesToRadians, pitchDeg * kDegreesToRadians, yawDeg * kDegreesToRadians, _q);
    _attitudeFlags = flags;
}

void FakeGimbal::_tick()
{
    _send(heartbeat());
    if (_role == Role::Manager) {
        _send(managerStatus());
    }
    _send(attitudeStatus());
}

// Stamps a copy, since the argument is const, with the vehicle's system id, the gimbal's component
// id and its own sequence number, which wraps from 255 to 0.
void FakeGimbal::_send(const mavlink_message_t& message)
{
    mavlink_message_t copy = message;
    _vehicle->finalize(copy, static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_componentId), _sequence++);
    _vehicle->sendMessage(copy);
}

mavlink_message_t FakeGimbal::heartbeat()
{
    mavlink_message_t message;
    mavlink_msg_heartbeat_pack(0, 0, &message, MAV_TYPE_GIMBAL, MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
    return message;
}

mavlink_message_t FakeGimbal::managerInformation()
{
    mavlink_message_t message;
    // The limits are radians, minimum then maximum for roll, pitch and yaw: pitch runs from -1.6
    // (about -92 degrees) to 0.5 (about 29 degrees).
    mavlink_msg_gimbal_manager_information_pack(0, 0, &message, 0, _identity.capFlags, _identity.gimbalDeviceId,
                                                -0.5f, 0.5f, -1.6f, 0.5f, -3.1f, 3.1f);
    return message;
}

mavlink_message_t FakeGimbal::deviceInformation()
{
    mavlink_gimbal_device_information_t information;
    memset(&information, 0, sizeof(information));
    // strncpy() pads a short name with zeros and cuts a long one at the field size; a name that
    // fills the field has no terminator.
    strncpy(information.vendor_name, _identity.vendor.constData(), sizeof(information.vendor_name));
    strncpy(information.model_name, _identity.model.constData(), sizeof(information.model_name));
    information.firmware_version = _identity.firmwareVersion;
    // The device message has 16 bits for capabilities, so higher manager flags such as
    // CAN_POINT_LOCATION_GLOBAL drop out here.
    information.cap_flags = static_cast<uint16_t>(_identity.capFlags);
    information.gimbal_device_id = 0;
    mavlink_message_t message;
    mavlink_msg_gimbal_device_information_encode(0, 0, &message, &information);
    return message;
}

mavlink_message_t FakeGimbal::managerStatus()
{
    mavlink_message_t message;
    mavlink_msg_gimbal_manager_status_pack(0, 0, &message, 0, 0, _identity.gimbalDeviceId, _primarySystem, _primaryComponent, 0, 0);
    return message;
}

mavlink_message_t FakeGimbal::attitudeStatus()
{
    return attitudeStatus(_q, _attitudeFlags);
}

// Builds a report from the given values without touching the stored attitude. The angular rates
// are zero, and NaN marks delta yaw and its rate as unknown.
mavlink_message_t FakeGimbal::attitudeStatus(const float q[4], uint16_t flags)
{
    mavlink_message_t message;
    mavlink_msg_gimbal_device_attitude_status_pack(0, 0, &message, 0, 0, 0, flags, q, 0, 0, 0, 0, qQNaN(), qQNaN(),
                                                   _identity.gimbalDeviceId);
    return message;
}

mavlink_message_t FakeGimbal::mountOrientation(float rollDeg, float pitchDeg, float yawDeg)
{
    mavlink_message_t message;
    mavlink_msg_mount_orientation_pack(0, 0, &message, 0, rollDeg, pitchDeg, yawDeg, yawDeg);
    return message;
}

mavlink_message_t FakeGimbal::trackingGeoStatus(double latitude, double longitude, float altitude, int fromComponent)
{
    mavlink_message_t message;
    mavlink_msg_camera_tracking_geo_status_pack(0, 0, &message, CAMERA_TRACKING_STATUS_FLAGS_ACTIVE,
                                                static_cast<int32_t>(std::lround(latitude * 1e7)),
                                                static_cast<int32_t>(std::lround(longitude * 1e7)), altitude,
                                                0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // Finalized here rather than in _send() because the sender is fromComponent, not the gimbal;
    // the sequence counter is still the gimbal's.
    _vehicle->finalize(message, static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(fromComponent), _sequence++);
    return message;
}

void FakeGimbal::_handleCommand(const FakeVehicle::ReceivedCommand& command)
{
    _commands.append(command);
    switch (command.command) {
    case MAV_CMD_REQUEST_MESSAGE: {
        // A silent gimbal sends no ack either, though the command is already recorded.
        if (!_answerRequests) {
            return;
        }
        const int id = static_cast<int>(command.param1);
        if ((id == MAVLINK_MSG_ID_GIMBAL_MANAGER_INFORMATION && _role == Role::Manager) || id == MAVLINK_MSG_ID_GIMBAL_DEVICE_INFORMATION) {
            _vehicle->sendCommandAck(command, MAV_RESULT_ACCEPTED, _componentId);
            _send(id == MAVLINK_MSG_ID_GIMBAL_MANAGER_INFORMATION ? managerInformation() : deviceInformation());
        } else {
            _vehicle->sendCommandAck(command, MAV_RESULT_DENIED, _componentId);
        }
        return;
    }
    case MAV_CMD_DO_GIMBAL_MANAGER_CONFIGURE:
        if (_giveControl) {
            _primarySystem = static_cast<uint8_t>(command.param1);
            _primaryComponent = static_cast<uint8_t>(command.param2);
        }
        _vehicle->sendCommandAck(command, _giveControl ? MAV_RESULT_ACCEPTED : MAV_RESULT_DENIED, _componentId);
        // Sent whether or not control changed hands, so the asker learns who is in control without
        // waiting for the next tick.
        _send(managerStatus());
        return;
    case MAV_CMD_DO_SET_ROI_LOCATION:
    case MAV_CMD_DO_SET_ROI_NONE:
        _vehicle->sendCommandAck(command, _roiResult, _componentId);
        return;
    default:
        _vehicle->sendCommandAck(command, MAV_RESULT_UNSUPPORTED, _componentId);
        return;
    }
}

int FakeGimbal::commandCount(int command) const
{
    int count = 0;
    for (const FakeVehicle::ReceivedCommand& c : _commands) {
        count += c.command == command ? 1 : 0;
    }
    return count;
}

void FakeGimbal::clearReceived()
{
    _setAttitudes.clear();
    _manualControls.clear();
    _commands.clear();
}
