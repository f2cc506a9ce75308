/*
 * Turns the current camera's lens data into a yaw-rate limit and sends it with the fixed speed
 * limits. A flight mode change enters updateIsSlowMode, which runs the repeat timer and picks the
 * camera; from there onCameraInfoChanged computes the rate and sends it. The rate is kept in
 * radians per second and stays NaN until one has been computed. _slowMode gates the camera path,
 * so it has to be set before the camera is handed over.
 */
#include "VelocityLimits.h"

#include <cmath>

#include "MAVLinkProtocol.h"
#include "OrvCameraControl.h"
#include "OrvCameraManager.h"
#include "Vehicle.h"

ORV_LOGGING_CATEGORY(VelocityLimitsLog, "VelocityLimitsLog")

VelocityLimits::VelocityLimits(Vehicle* vehicle, float horizontalSpeed, float verticalSpeed, float baseYawRateDeg,
                               float standardFocalLength, float yawRateFactor, QObject* parent)
    : QObject(parent)
    , _horizontalSpeed(horizontalSpeed)
    , _verticalSpeed(verticalSpeed)
    , _yawRate(NAN)
    , _baseYawRate(baseYawRateDeg)
    , _standardFocalLength(standardFocalLength)
    , _yawRateFactor(yawRateFactor)
{
    // The negated comparison also catches NaN. A NaN standard focal length makes both scales NaN,
    // and with them the yaw rate of any valid lens.
    if (!(_standardFocalLength > 0)) {
        qCDebug(VelocityLimitsLog) << "Invalid standard focal length";
        _standardFocalLength = NAN;
    }
    connect(&_sendTimer, &QTimer::timeout, this, &VelocityLimits::sendVelocityLimits);
    _sendTimer.setInterval(1000);
    _sendTimer.setSingleShot(false);
    if (vehicle) {
        _vehicle = vehicle;
        connect(vehicle, &Vehicle::flightModeChanged, this, &VelocityLimits::updateIsSlowMode);
        // The signal reports later changes, so the mode the vehicle is already in is read here.
        updateIsSlowMode();
    }
}

void VelocityLimits::setCurrentCamera(OrvCameraControl* camera)
{
    // The camera that was current no longer sets the limits.
    if (_currentCamera && _currentCamera != camera) {
        // Cuts every connection from the old camera to this object; its later zoom changes would
        // otherwise trigger a recomputation.
        disconnect(_currentCamera, nullptr, this, nullptr);
    }
    _currentCamera = camera;
    if (camera) {
        // updateIsSlowMode hands over the same camera again on a mode change; without
        // UniqueConnection the slot would then run several times per signal.
        connect(camera, &OrvCameraControl::infoChanged, this, &VelocityLimits::onCameraInfoChanged, Qt::UniqueConnection);
        connect(camera, &OrvCameraControl::zoomLevelChanged, this, &VelocityLimits::onCameraInfoChanged, Qt::UniqueConnection);
        onCameraInfoChanged();
    }
}

void VelocityLimits::updateIsSlowMode()
{
    if (!_vehicle) {
        _sendTimer.stop();
        return;
    }
    // Set before setCurrentCamera below, which calls onCameraInfoChanged, and that returns early
    // while the flag is false.
    _slowMode = _vehicle->flightMode() == _vehicle->slowFlightMode();
    if (_slowMode) {
        _sendTimer.start();
        if (OrvCameraManager* manager = _vehicle->cameraManager()) {
            setCurrentCamera(manager->currentCameraInstance());
        }
    } else {
        _sendTimer.stop();
    }
}

void VelocityLimits::onCameraInfoChanged()
{
    if (!_slowMode) {
        return;
    }
    if (!_currentCamera) {
        qCWarning(VelocityLimitsLog) << "onCameraInfoChanged" << "Error camera control is nullptr, returning";
        return;
    }
    computeAndUpdateYawRate(static_cast<float>(_currentCamera->focalLength()), static_cast<float>(_currentCamera->zoomLevel()), 0);
    sendVelocityLimits();
}

float VelocityLimits::_computeLinearScale(float focalLength, float zoomLevel)
{
    if (focalLength <= 0 || zoomLevel <= 0) {
        qCDebug(VelocityLimitsLog) << "_computeLinearScale" << "Invalid focal length or zoom level";
        return 1.0f;
    }
    // With a standard of 24, a focal length of 24 and zoom 2 the scale is 24 / 48 = 0.5.
    return _standardFocalLength / (zoomLevel * focalLength);
}

float VelocityLimits::_computeQuadraticScale(float focalLength, float zoomLevel)
{
    if (focalLength <= 0 || zoomLevel <= 0) {
        qCDebug(VelocityLimitsLog) << "Invalid focal length or zoom level";
        return 1.0f;
    }
    const float scale = _standardFocalLength / (zoomLevel * focalLength);
    // The same 24, 24 and zoom 2 give 0.5 * 0.5 = 0.25, so the limit drops faster as the camera
    // zooms in.
    return scale * scale;
}

bool VelocityLimits::computeAndUpdateYawRate(float focalLength, float zoomLevel, int mode)
{
    qCDebug(VelocityLimitsLog) << "computeAndUpdateYawRate" << "Focal length" << focalLength << "zoom level" << zoomLevel << "mode" << mode;
    float degrees = _baseYawRate;
    if (!std::isnan(focalLength) && !std::isnan(zoomLevel) && focalLength > 0 && zoomLevel > 0) {
        const float scale = mode == 1 ? _computeQuadraticScale(focalLength, zoomLevel) : _computeLinearScale(focalLength, zoomLevel);
        // Base 90, factor 1 and scale 0.5 give 45 degrees per second, stored as about 0.785 rad/s.
        // A lens that is NaN, zero or negative keeps the plain base rate, without the factor.
        degrees = scale * _baseYawRate * _yawRateFactor;
    }
    return setYawRateInDegrees(degrees);
}

bool VelocityLimits::setYawRateInDegrees(float degreesPerSecond)
{
    return setYawRate(degreesPerSecond * 0.017453292f);
}

bool VelocityLimits::setYawRate(float radPerSecond)
{
    // Any comparison with NaN is false, so the difference test alone would miss a step from NaN to
    // a number or back. The result tells whether the stored rate changed; differences up to 1e-5
    // rad/s do not count.
    const bool oldNan = std::isnan(_yawRate);
    const bool newNan = std::isnan(radPerSecond);
    if (oldNan != newNan || (!oldNan && !newNan && std::fabs(_yawRate - radPerSecond) > 1e-5f)) {
        _yawRate = radPerSecond;
        return true;
    }
    return false;
}

void VelocityLimits::sendVelocityLimits()
{
    LinkInterface* link = _vehicle ? _vehicle->priorityLink() : nullptr;
    if (!link) {
        qCWarning(VelocityLimitsLog) << "sendVelocityLimits" << "Error active vehicle is nullptr or priority link is nullptr, returning";
        return;
    }
    MAVLinkProtocol* protocol = _vehicle->mavlinkProtocol();
    if (!protocol) {
        qCWarning(VelocityLimitsLog) << "sendVelocityLimits" << "Error, some of the required info are nullptr, returning";
        return;
    }
    mavlink_message_t message;
    mavlink_msg_set_velocity_limits_pack_chan(static_cast<uint8_t>(protocol->getSystemId()), MAVLinkProtocol::kGcsComponentId,
                                              link->mavlinkChannel(), &message, static_cast<uint8_t>(_vehicle->id()),
                                              MAV_COMP_ID_AUTOPILOT1, _horizontalSpeed, _verticalSpeed, _yawRate);
    qCDebug(VelocityLimitsLog) << "sendVelocityLimits" << "Trying to send" << "HorizontalSpeed" << _horizontalSpeed
                               << "VerticalSpeed" << _verticalSpeed << "YawRate" << _yawRate;
    if (!protocol->sendMessageOnLink(link, message)) {
        qCWarning(VelocityLimitsLog) << "sendVelocityLimits" << "Error sending velocity limit message over mavlink";
    }
}
