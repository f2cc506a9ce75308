// The gimbal manager's control commands: manual rates, angles, steps and presets, sent
// with the gimbal-manager protocol after taking control, or as mount commands to
// vehicles that show no gimbal manager.

#include "GimbalManager.h"

#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleHost.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A manual rate counts as a stop only when both axes are below this value.
constexpr float kZeroRate = 1.1920929e-7f;
// Commanded movement above this on either axis ends the "ROI is current" state.
constexpr double kMovementThreshold = 0.001;
constexpr unsigned kZeroRateMessages = 3;

} // namespace

// Blocks gimbalControlManual and gimbalControlValue through _mayControl. The region-of-interest
// commands do not check this flag.
void GimbalManager::pauseGimbalControl(bool bEnable)
{
    _controlEnabled = !bEnable;
}

// NaN rates leave the rate fields unset, so the command is a pure angle target. It is forced, so
// the throttle cannot drop it.
void GimbalManager::setPitchYaw(double pitch, double yaw)
{
    gimbalControlValue(pitch, yaw, qQNaN(), qQNaN(), true, kCenterFlags);
}

// Steps from the last known angles: at pitch -20, a direction of 1 asks for -19 degrees. The send
// is not forced, so a step inside the throttle window is dropped, not queued.
void GimbalManager::gimbalPitchStep(int direction)
{
    if (!_hasGimbal) {
        return;
    }
    gimbalControlValue(_pitch + direction, _yaw, 0, direction, false, 0);
}

void GimbalManager::gimbalYawStep(int direction)
{
    if (!_hasGimbal) {
        qCDebug(GimbalManagerLog) << "gimbalYawStep" << " no gimbal!!, returning";
        return;
    }
    gimbalControlValue(_pitch, _yaw + direction, direction, 0, false, 0);
}

void GimbalManager::centerGimbal()
{
    if (_hasGimbal) {
        gimbalControlValue(0, 0, qQNaN(), qQNaN(), true, kCenterFlags);
    }
}

// Looks 15 degrees below the horizon, straight ahead.
void GimbalManager::pilotView()
{
    if (_hasGimbal) {
        gimbalControlValue(-15, 0, qQNaN(), qQNaN(), true, 0);
    }
}

void GimbalManager::toNadir()
{
    if (_hasGimbal) {
        gimbalControlValue(-90, 0, qQNaN(), qQNaN(), true, 0);
    }
}

// Shared gate of the manual and value commands. Code behind it may use _vehicle without another
// null check.
bool GimbalManager::_mayControl() const
{
    return _vehicle && _hasGimbal && _controlEnabled && _isController;
}

// Changes its arguments in place, so callers that loop over devices must pass fresh copies or the
// scaling would add up.
void GimbalManager::_processPitchAndYaw(double& pitch, double& yaw) const
{
    VehicleHost* host = vehicleHost();
    if (host->settingValue(VehicleHost::InvertGimbal).toBool()) {
        pitch = -pitch;
        yaw = -yaw;
    }
    // Sensitivity 0 gives a factor of 0.5 and sensitivity 1 gives 1.0. With sensitivity 0.5 and
    // zoom 3 the factor is 0.75 / 3 = 0.25, so an input of 0.8 becomes 0.2.
    double factor = (1.0 + host->settingValue(VehicleHost::GimbalSensitivity).toDouble()) * 0.5;

    MultiVehicleManager* manager = vehicleManagerInstance();
    if (manager && std::find(manager->vehicles()->cbegin(), manager->vehicles()->cend(), _vehicle.data()) != manager->vehicles()->cend()) {
        const std::optional<CameraView> camera = _currentCamera();
        // The lower bound of 1.0 keeps a zoom of zero or a fraction from dividing by zero or
        // speeding the gimbal up.
        if (camera && camera->hasZoom && camera->adaptiveGimbalRate && camera->zoomLevel >= 1.0) {
            factor /= camera->zoomLevel;
        }
    }
    pitch *= factor;
    yaw *= factor;
}

// Has a side effect: for a free device it asks for control and still returns false. The current
// command is therefore not sent to that device; a later call passes once the device's state shows
// it is in control.
bool GimbalManager::_checkInControl(GimbalDeviceInformation* device)
{
    if (!device) {
        qCWarning(GimbalManagerLog) << "GimbalManager::_checkInControl: gimbalDeviceInfo is null";
        return false;
    }
    switch (device->controlState()) {
    case GimbalDeviceInformation::ControlStateInControl:
        return true;
    case GimbalDeviceInformation::ControlStateFree: {
        if (_vehicle && _protocol) {
            MAVLinkProtocol::CommandPayload configure(_vehicle->id(), device->componentId(), _vehicle->priorityLink(),
                                                      MAV_CMD_DO_GIMBAL_MANAGER_CONFIGURE);
            configure.param1 = static_cast<float>(_protocol->getSystemId());
            configure.param2 = MAV_COMP_ID_MISSIONPLANNER;
            _vehicle->sendMavCommand(configure);
        }
        qCDebug(GimbalManagerLog) << "ControlState not in control, trying to gain control";
        return false;
    }
    case GimbalDeviceInformation::ControlStateOtherInControl:
        qCDebug(GimbalManagerLog) << "ControlState someone else in control";
        return false;
    case GimbalDeviceInformation::ControlStateUnknown:
        qCWarning(GimbalManagerLog) << "ControlState unknown";
        return false;
    }
    // Reached only by a state value outside the cases above, which is treated as not in control.
    qCWarning(GimbalManagerLog) << "ControlState not implemented";
    return false;
}

// Calls the packer at once, before returning, so lambdas that capture locals by reference are
// valid here. The packer must use the channel it is given, because MAVLink keeps its sequence
// numbers per channel. Returns false without packing when there is no link or protocol.
bool GimbalManager::_sendOnPrimaryLink(const std::function<void(uint8_t, uint8_t, mavlink_message_t*)>& pack)
{
    LinkInterface* link = _vehicle ? _vehicle->priorityLink() : nullptr;
    if (!link || !_protocol) {
        return false;
    }
    mavlink_message_t message;
    pack(static_cast<uint8_t>(_protocol->getSystemId()), link->mavlinkChannel(), &message);
    return _protocol->sendMessageOnLink(link, message);
}

// Once the operator moves the gimbal, image clicks no longer nudge the old region of interest. NaN
// compares false, so NaN values leave the flag as it is.
void GimbalManager::_clearLastRoiLocationCurrent(double pitch, double yaw)
{
    if (_lastRoiLocationCurrent && (std::fabs(pitch) > kMovementThreshold || std::fabs(yaw) > kMovementThreshold)) {
        qCDebug(GimbalManagerLog) << "set last roi location current = false";
        _lastRoiLocationCurrent = false;
    }
}

// Takes degrees. The caller must have checked _vehicle, which _mayControl does.
void GimbalManager::_sendMountControl(double pitch, double yaw)
{
    MAVLinkProtocol::CommandPayload mount(_vehicle->id(), _vehicle->defaultComponentId(), _vehicle->priorityLink(),
                                          MAV_CMD_DO_MOUNT_CONTROL);
    mount.ack = false;
    mount.param1 = static_cast<float>(pitch);
    mount.param3 = static_cast<float>(yaw);
    mount.param7 = MAV_MOUNT_MODE_MAVLINK_TARGETING;
    _vehicle->sendMavCommand(mount);
}

void GimbalManager::gimbalControlManual(double pitchUnitless, double yawUnitless)
{
    if (!_mayControl() || _throttle.elapsed() <= kThrottleMsecs) {
        return;
    }
    // Restarted before any send, so the interval also counts when no device turns out to be
    // eligible.
    _throttle.restart();

    if (!_managerInformationReceived) {
        double pitch = pitchUnitless;
        double yaw = yawUnitless;
        _processPitchAndYaw(pitch, yaw);
        // Without a gimbal manager the unitless input becomes an angle: a scaled pitch of 0.5 asks
        // for 45 degrees, a yaw of 0.5 for 90.
        _sendMountControl(static_cast<float>(pitch) * 90.0f, static_cast<float>(yaw) * 180.0f);
        _clearLastRoiLocationCurrent(pitch, yaw);
        return;
    }

    const bool slowMode = _vehicle->flightMode() == _vehicle->slowFlightMode();
    for (GimbalDeviceInformation* device : qAsConst(_devices)) {
        // In the slow flight mode a device controlled by someone else is still commanded. The test
        // comes first, so _checkInControl is skipped for such a device.
        const bool eligible = (slowMode && device->controlState() == GimbalDeviceInformation::ControlStateOtherInControl)
                              || _checkInControl(device);
        if (!eligible) {
            continue;
        }
        double pitch = pitchUnitless;
        double yaw = yawUnitless;
        _processPitchAndYaw(pitch, yaw);

        const bool zero = std::fabs(pitch) < kZeroRate && std::fabs(yaw) < kZeroRate;
        bool send = true;
        if (zero) {
            // A stop is repeated a few times in case a message is lost, then the link goes quiet.
            // With one device, inputs 0.4, 0, 0, 0, 0 send four messages and drop the last; the
            // next movement resets the count.
            send = _zeroRateCount < kZeroRateMessages;
            if (send) {
                _zeroRateCount++;
            }
        } else {
            _zeroRateCount = 0;
        }
        if (send) {
            const uint8_t target = static_cast<uint8_t>(_vehicle->id());
            _sendOnPrimaryLink([&](uint8_t systemId, uint8_t channel, mavlink_message_t* message) {
                // The two NaN values are the angles, left unset so that only the rates steer.
                mavlink_msg_gimbal_manager_set_manual_control_pack_chan(
                    systemId, MAV_COMP_ID_MISSIONPLANNER, channel, message, target, device->componentId(), kCenterFlags,
                    device->gimbalDeviceId(), std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                    static_cast<float>(pitch), static_cast<float>(yaw));
            });
        }
        _clearLastRoiLocationCurrent(pitch, yaw);
    }
}

// Takes angles in degrees and rates in degrees per second. forceSend skips the throttle check but
// still restarts the timer, so a manual command right after a preset is held back.
void GimbalManager::gimbalControlValue(double pitch, double yaw, double pitchRate, double yawRate, bool forceSend, uint32_t flags)
{
    if (!_mayControl() || !(forceSend || _throttle.elapsed() > kThrottleMsecs)) {
        return;
    }
    _throttle.restart();

    if (!_managerInformationReceived) {
        double mountPitch = pitch;
        double mountYaw = yaw;
        _processPitchAndYaw(mountPitch, mountYaw);
        _sendMountControl(mountPitch, mountYaw);
        _clearLastRoiLocationCurrent(mountPitch, mountYaw);
        return;
    }

    for (GimbalDeviceInformation* device : qAsConst(_devices)) {
        // The order matters: a device without manager information is skipped before
        // _checkInControl could send it a request for control.
        if (!device->managerInformationReceived() || !_checkInControl(device)) {
            continue;
        }
        float q[4];
        // Builds a quaternion (w, x, y, z) from yaw and pitch with zero roll. Pitch -90 and yaw 0
        // give about (0.707, 0, -0.707, 0). If either angle is not finite, all four parts become
        // NaN, which marks the attitude as unset.
        if (std::isfinite(pitch) && std::isfinite(yaw)) {
            const float halfPitch = static_cast<float>(qDegreesToRadians(pitch)) / 2.0f;
            const float halfYaw = static_cast<float>(qDegreesToRadians(yaw)) / 2.0f;
            q[0] = std::cos(halfPitch) * std::cos(halfYaw);
            q[1] = -std::sin(halfPitch) * std::sin(halfYaw);
            q[2] = std::sin(halfPitch) * std::cos(halfYaw);
            q[3] = std::cos(halfPitch) * std::sin(halfYaw);
        } else {
            q[0] = q[1] = q[2] = q[3] = std::numeric_limits<float>::quiet_NaN();
        }
        double processedPitchRate = pitchRate;
        double processedYawRate = yawRate;
        _processPitchAndYaw(processedPitchRate, processedYawRate);

        const uint8_t target = static_cast<uint8_t>(_vehicle->id());
        _sendOnPrimaryLink([&](uint8_t systemId, uint8_t channel, mavlink_message_t* message) {
            // The message carries rates in radians per second, so the degrees are converted here;
            // the roll rate is fixed at zero.
            mavlink_msg_gimbal_manager_set_attitude_pack_chan(
                systemId, MAV_COMP_ID_MISSIONPLANNER, channel, message, target, device->componentId(), flags, 0, q, 0.0f,
                static_cast<float>(qDegreesToRadians(processedPitchRate)), static_cast<float>(qDegreesToRadians(processedYawRate)));
        });
        _clearLastRoiLocationCurrent(processedPitchRate, processedYawRate);
    }
}
