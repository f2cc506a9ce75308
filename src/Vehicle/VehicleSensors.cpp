#include "VehicleSensors.h"

#include "Vehicle.h"

namespace {

// Sensors whose ill health makes a warning: gyro, accelerometer, magnetometer, GPS,
// AHRS, battery and the pre-arm check.
const uint32_t kWarningStateBits = VehicleSensors::SysStatusSensor3dGyro | VehicleSensors::SysStatusSensor3dAccel
                                 | VehicleSensors::SysStatusSensor3dMag | VehicleSensors::SysStatusSensorGPS
                                 | VehicleSensors::SysStatusSensorAHRS | VehicleSensors::SysStatusSensorBattery
                                 | VehicleSensors::SysStatusSensorPreamCheck;
static_assert(kWarningStateBits == 0x12200027, "warning mask");

const char* const kSensorNames[] = {
    "Gyro", "Accelerometer", "Magnetometer", "Absolute pressure", "Differential pressure", "GPS", "Optical flow",
    "Computer vision position", "Laser based position", "External ground truth", "Angular rate control",
    "Attitude stabilization", "Yaw position", "Z/altitude control", "X/Y position control", "Motor outputs / control",
    "RC receiver", "Gyro 2", "Accelerometer 2", "Magnetometer 2", "GeoFence", "AHRS", "Terrain", "Motors reversed",
    "Logging", "Battery",
};

} // namespace

VehicleSensors::VehicleSensors(Vehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
{
}

QStringList VehicleSensors::unhealthySensors() const
{
    QStringList names;
    for (size_t bit = 0; bit < sizeof(kSensorNames) / sizeof(kSensorNames[0]); bit++) {
        const uint32_t mask = 1u << bit;
        if ((_enabled & mask) && !(_health & mask)) {
            names << QString::fromLatin1(kSensorNames[bit]);
        }
    }
    return names;
}

bool VehicleSensors::setupState()
{
    return _unhealthy & 7u;
}

bool VehicleSensors::warningState()
{
    if (setupState()) {
        return false;
    }
    return _unhealthy & kWarningStateBits;
}

bool VehicleSensors::errorState()
{
    return warningState() && _vehicle && _vehicle->armed();
}

bool VehicleSensors::readyToFly()
{
    return !(_unhealthy & kWarningStateBits) && (_health & SysStatusSensorPreamCheck);
}

void VehicleSensors::updateSensors(uint32_t present, uint32_t enabled, uint32_t health,
                                   uint32_t presentExtended, uint32_t enabledExtended, uint32_t healthExtended)
{
    if (present != _present || presentExtended != _presentExtended) {
        _present = present;
        _presentExtended = presentExtended;
        emit sensorsPresentBitsChanged(static_cast<int>(present), static_cast<int>(presentExtended));
    }

    bool changed = false;
    if (enabled != _enabled || enabledExtended != _enabledExtended) {
        _enabled = enabled;
        _enabledExtended = enabledExtended;
        changed = true;
        emit sensorsEnabledBitsChanged(static_cast<int>(enabled), static_cast<int>(enabledExtended));
    }
    if (health != _health || healthExtended != _healthExtended) {
        _health = health;
        _healthExtended = healthExtended;
        changed = true;
        emit sensorsHealthBitsChanged(static_cast<int>(health), static_cast<int>(healthExtended));
    }
    if (!changed) {
        return;
    }
    _unhealthy = _enabled & ~_health;
    _unhealthyExtended = _enabledExtended & ~_healthExtended;
    emit unhealthySensorsChanged();
    emit sensorsUnhealthyBitsChanged(static_cast<int>(_unhealthy), static_cast<int>(_unhealthyExtended));
}
