/*
 * Answers whether a vehicle supports each kind of guided action by asking its firmware plugin, and
 * passes those answers on to the user interface. The capability getters end in one lookup that
 * takes the plugin afresh from the vehicle, so nothing is cached and no refresh step is needed.
 * Changes of vehicle type or capability bits come out as one signal, which the adapter repeats for
 * its own listeners.
 */
#include "VehicleCapabilities.h"

#include "FirmwarePlugin.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "Vehicle.h"

namespace guided_actions {

Result<QSharedPointer<VehicleCapabilities>> VehicleCapabilities::createShared(Vehicle* vehicle)
{
    if (!vehicle) {
        return fail(Error::Code::VehicleIsNull);
    }
    return QSharedPointer<VehicleCapabilities>(new VehicleCapabilities(vehicle));
}

VehicleCapabilities::VehicleCapabilities(Vehicle* vehicle, QObject* parent) : QObject(parent), _vehicle(vehicle)
{
    // A null vehicle leaves the object usable: nothing is connected and the getters keep answering
    // false.
    if (!_vehicle) {
        qCCritical(GuidedActionsLog) << "VehicleCapabilities" << "vehicle is null";
        return;
    }
    connect(_vehicle, &Vehicle::vehicleTypeChanged, this, &VehicleCapabilities::capabilitiesChanged);
    connect(_vehicle, &Vehicle::capabilityBitsChanged, this, &VehicleCapabilities::capabilitiesChanged);
}

// Without a vehicle or a plugin the answer is false, so an unknown capability reads the same as an
// unsupported one.
bool VehicleCapabilities::_capable(int capability) const
{
    if (!_vehicle || !_vehicle->firmwarePlugin()) {
        return false;
    }
    // The cast lets callers pass plain integers as well as the plugin's named flags.
    return _vehicle->firmwarePlugin()->isCapable(_vehicle, static_cast<FirmwarePlugin::FirmwareCapabilities>(capability));
}

bool VehicleCapabilities::guidedModeSupported() const
{
    return _capable(FirmwarePlugin::GuidedModeCapability);
}

bool VehicleCapabilities::pauseVehicleSupported() const
{
    return _capable(FirmwarePlugin::PauseVehicleCapability);
}

bool VehicleCapabilities::orbitModeSupported() const
{
    return _capable(FirmwarePlugin::OrbitModeCapability);
}

// The figure eight is offered where the plugin announces the capability of value 64.
bool VehicleCapabilities::figureEightSupported() const
{
    return _capable(64);
}

bool VehicleCapabilities::takeoffVehicleSupported() const
{
    return _capable(FirmwarePlugin::TakeoffVehicleCapability);
}

VehicleCapabilitiesUiAdapter::VehicleCapabilitiesUiAdapter(const QSharedPointer<VehicleCapabilities>& capabilities,
                                                           QObject* parent)
    : QObject(parent), _capabilities(capabilities)
{
    if (!_capabilities) {
        qCritical() << "VehicleCapabilitiesUiAdapter" << "capabilities is null";
        return;
    }
    connect(_capabilities.data(), &VehicleCapabilities::capabilitiesChanged, this,
            &VehicleCapabilitiesUiAdapter::capabilitiesChanged);
}

// Generates one forwarding getter per use. The name must match a VehicleCapabilities method, since
// it becomes both the method defined and the method called. A null source logs the getter's name
// and yields false.
#define ORV_CAPABILITY_GETTER(name)                                      \
    bool VehicleCapabilitiesUiAdapter::name() const                      \
    {                                                                    \
        if (!_capabilities) {                                            \
            qCritical() << #name << "capabilities is null";              \
            return false;                                                \
        }                                                                \
        return _capabilities->name();                                    \
    }

ORV_CAPABILITY_GETTER(guidedModeSupported)
ORV_CAPABILITY_GETTER(pauseVehicleSupported)
ORV_CAPABILITY_GETTER(orbitModeSupported)
ORV_CAPABILITY_GETTER(figureEightSupported)
ORV_CAPABILITY_GETTER(takeoffVehicleSupported)

#undef ORV_CAPABILITY_GETTER

} // namespace guided_actions
