#include "VehicleDataImpl.h"

#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/VehicleCapabilities.h"
#include "Vehicle.h"

namespace guided_actions {

Result<QSharedPointer<VehicleData>> VehicleDataImpl::createShared(Vehicle* vehicle)
{
    if (!vehicle) {
        return fail(Error::Code::VehicleIsNull);
    }
    auto capabilities = VehicleCapabilities::createShared(vehicle);
    if (!capabilities) {
        return tl::make_unexpected(capabilities.error());
    }
    auto telemetry = Telemetry::createShared(vehicle, Milliseconds(3000));
    if (!telemetry) {
        return tl::make_unexpected(telemetry.error());
    }
    return QSharedPointer<VehicleData>(new VehicleDataImpl(vehicle, std::move(*capabilities), std::move(*telemetry)));
}

VehicleDataImpl::VehicleDataImpl(Vehicle* vehicle, QSharedPointer<VehicleCapabilities>&& capabilities,
                                 QSharedPointer<Telemetry>&& telemetry, QObject* parent)
    : VehicleData(std::move(capabilities), std::move(telemetry),
                  Altitude::Frames{Altitude::Frame::Hgt, Altitude::Frame::Agl, Altitude::Frame::Msl,
                                   Altitude::Frame::Rtv},
                  parent),
      _vehicle(vehicle)
{
    if (!_vehicle) {
        qCCritical(GuidedActionsLog) << "VehicleDataImpl" << "vehicle is null";
        return;
    }
    connect(_vehicle, &Vehicle::vehicleTypeChanged, this, &VehicleDataImpl::_updateTypes);
    connect(_vehicle, &Vehicle::vtolInFwdFlightChanged, this, &VehicleDataImpl::_updateTypes);
    _updateTypes();
}

void VehicleDataImpl::_updateTypes()
{
    StaticVehicleType type = StaticVehicleType::Other;
    DynamicVehicleType dynamic = DynamicVehicleType::Other;
    if (_vehicle->vtol()) {
        type = StaticVehicleType::Vtol;
        dynamic = _vehicle->vtolInFwdFlight() ? DynamicVehicleType::FixedWing : DynamicVehicleType::MultiRotor;
    } else if (_vehicle->multiRotor()) {
        type = StaticVehicleType::MultiRotor;
        dynamic = DynamicVehicleType::MultiRotor;
    } else if (_vehicle->fixedWing()) {
        type = StaticVehicleType::FixedWing;
        dynamic = DynamicVehicleType::FixedWing;
    } else if (_vehicle->rover()) {
        type = StaticVehicleType::Boat;
        dynamic = DynamicVehicleType::Boat;
    }
    _setStaticVehicleType(type);
    _setDynamicVehicleType(dynamic);
}

} // namespace guided_actions
