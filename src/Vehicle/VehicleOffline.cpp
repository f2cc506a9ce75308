// The offline-editing vehicle: no link, its firmware type, vehicle type and default
// speeds taken from the offline-editing settings, so that the planner offers what the
// chosen kind of vehicle can do.

#include "Vehicle.h"

#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "MultiVehicleManager.h"
#include "VehicleHost.h"

namespace {

// Starting set of capabilities, assigned as a whole in _initOfflineEditing. The terrain bit is
// left out because _offlineFirmwareTypeSettingChanged adds or removes it according to the firmware
// type.
constexpr quint64 kOfflineCapabilityBits = MAV_PROTOCOL_CAPABILITY_MISSION_FENCE | MAV_PROTOCOL_CAPABILITY_MISSION_RALLY;

// Callers test the result for null before they read it or connect to it, so a setting the host
// does not offer leaves the vehicle's current value in place.
Fact* offlineSetting(VehicleHost::Setting setting)
{
    return vehicleHost()->settingFact(setting);
}

} // namespace

// Sets the members without emitting; later changes come through the slots that _initOfflineEditing
// connects. The highest hover speed is the upper limit of the hover setting, not a setting of its
// own.
void Vehicle::_readDefaultSpeedSettings()
{
    if (Fact* cruise = offlineSetting(VehicleHost::OfflineEditingCruiseSpeed)) {
        _defaultCruiseSpeed = cruise->rawValue().toDouble();
    }
    if (Fact* hover = offlineSetting(VehicleHost::OfflineEditingHoverSpeed)) {
        _defaultHoverSpeed = hover->rawValue().toDouble();
        _defaultHoverSpeedMax = hover->rawMax().toDouble();
    }
}

void Vehicle::_initOfflineEditing()
{
    // Speeds, protocol version and capabilities are filled in before _commonInit, so that whatever
    // it sets up finds them in place.
    _readDefaultSpeedSettings();
    _protocolVersionKnown = true;
    _maxProtoVersion = 200;
    _capabilityBitsKnown = true;
    _capabilityBits = kOfflineCapabilityBits;

    _commonInit();

    // The offline-editing vehicle follows the model picked among the known models.
    MultiVehicleManager* manager = qobject_cast<MultiVehicleManager*>(parent());
    // A vehicle whose QObject parent is not the manager falls back to the shared instance.
    if (!manager) {
        manager = vehicleManagerInstance();
    }
    if (manager) {
        connect(manager, &MultiVehicleManager::knownVehicleModelsIndexChanged, this, &Vehicle::_knownVehicleModelsIndexChanged);
    }
    if (Fact* cruise = offlineSetting(VehicleHost::OfflineEditingCruiseSpeed)) {
        connect(cruise, &Fact::rawValueChanged, this, &Vehicle::_offlineCruiseSpeedSettingChanged);
    }
    if (Fact* hover = offlineSetting(VehicleHost::OfflineEditingHoverSpeed)) {
        connect(hover, &Fact::rawValueChanged, this, &Vehicle::_offlineHoverSpeedSettingChanged);
        connect(hover, &Fact::rawMaxValueChanged, this, &Vehicle::_offlineHoverSpeedMaxSettingChanged);
    }

    // Called directly to choose the plugin and the terrain bit for the current type. It has to
    // follow the assignment of _capabilityBits, which would wipe the terrain bit, and precede
    // initializeVehicle, which needs the plugin.
    _offlineFirmwareTypeSettingChanged(static_cast<int>(_firmwareType));
    if (_firmwarePlugin) {
        _firmwarePlugin->initializeVehicle(this);
    }

    _createMakeModel();
}

// Dropping the old connections first lets this be called repeatedly without a slot running twice
// per change. Each slot is also called once with the present value, since the signal reports later
// changes only.
void Vehicle::trackFirmwareVehicleTypeChanges()
{
    Fact* firmwareSetting = offlineSetting(VehicleHost::OfflineEditingFirmwareType);
    Fact* vehicleSetting = offlineSetting(VehicleHost::OfflineEditingVehicleType);
    disconnect(_offlineFirmwareTypeConnection);
    disconnect(_offlineVehicleTypeConnection);
    if (firmwareSetting) {
        _offlineFirmwareTypeConnection = connect(firmwareSetting, &Fact::rawValueChanged, this, &Vehicle::_offlineFirmwareTypeSettingChanged);
        _offlineFirmwareTypeSettingChanged(firmwareSetting->rawValue());
    }
    if (vehicleSetting) {
        _offlineVehicleTypeConnection = connect(vehicleSetting, &Fact::rawValueChanged, this, &Vehicle::_offlineVehicleTypeSettingChanged);
        _offlineVehicleTypeSettingChanged(vehicleSetting->rawValue());
    }
}

// The vehicle keeps the types it last took over. The speed settings stay connected.
void Vehicle::stopTrackingFirmwareVehicleTypeChanges()
{
    disconnect(_offlineFirmwareTypeConnection);
    disconnect(_offlineVehicleTypeConnection);
}

void Vehicle::_offlineFirmwareTypeSettingChanged(QVariant value)
{
    _firmwareType = static_cast<MAV_AUTOPILOT>(value.toInt());
    // Without a plugin manager the earlier plugin stays, while the type and the terrain bit still
    // change.
    if (_firmwarePluginManager) {
        _firmwarePlugin = _firmwarePluginManager->firmwarePluginForAutopilot(_firmwareType, _vehicleType);
    }
    if (_firmwareType == MAV_AUTOPILOT_ARDUPILOTMEGA) {
        _capabilityBits |= MAV_PROTOCOL_CAPABILITY_TERRAIN;
    } else {
        // Widened to 64 bits before it is inverted, the mask clears the terrain bit alone and
        // keeps fence and rally.
        _capabilityBits &= ~static_cast<quint64>(MAV_PROTOCOL_CAPABILITY_TERRAIN);
    }
    emit firmwareTypeChanged();
    emit capabilityBitsChanged(_capabilityBits);
}

void Vehicle::_offlineVehicleTypeSettingChanged(QVariant value)
{
    _vehicleType = static_cast<MAV_TYPE>(value.toInt());
    emit vehicleTypeChanged();
}

void Vehicle::_offlineCruiseSpeedSettingChanged(QVariant value)
{
    _defaultCruiseSpeed = value.toDouble();
    emit defaultCruiseSpeedChanged(_defaultCruiseSpeed);
}

void Vehicle::_offlineHoverSpeedSettingChanged(QVariant value)
{
    _defaultHoverSpeed = value.toDouble();
    emit defaultHoverSpeedChanged(_defaultHoverSpeed);
}

// Driven by a change of the hover setting's upper limit, not of its value.
void Vehicle::_offlineHoverSpeedMaxSettingChanged(QVariant value)
{
    _defaultHoverSpeedMax = value.toDouble();
    emit defaultHoverSpeedMaxChanged(_defaultHoverSpeedMax);
}
