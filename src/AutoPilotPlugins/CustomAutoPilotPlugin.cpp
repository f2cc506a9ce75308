/*
 * Chooses the setup pages from the vehicle's parameters, its model, its link, the advanced
 * interface switch and the vehicle target. vehicleComponents() builds the list on demand and then
 * returns the stored one, so any change to these inputs has to pass through
 * resetVehicleComponents(). That method discards the pages, builds them again once parameters are
 * ready, and then announces the new list.
 */
#include "CustomAutoPilotPlugin.h"

#include <QDebug>

#include "LinkInterface.h"
#include "MotorComponent.h"
#include "ParameterManager.h"
#include "PX4SetupComponents.h"
#include "SyslinkComponent.h"
#include "Vehicle.h"
#include "VehicleHost.h"

CustomAutoPilotPlugin::CustomAutoPilotPlugin(Vehicle* vehicle, QObject* parent)
    : PX4AutoPilotPlugin(vehicle, parent)
{
    vehicleHost()->connectShowAdvancedUIChanged(this, [this](bool advanced) { _advancedChanged(advanced); });
}

void CustomAutoPilotPlugin::_advancedChanged(bool advanced)
{
    Q_UNUSED(advanced)
    resetVehicleComponents();
}

void CustomAutoPilotPlugin::_resetComponentsHandler()
{
    resetVehicleComponents();
}

void CustomAutoPilotPlugin::setVehicleTarget(const QString& target)
{
    // A rebuild deletes every page object, so repeating the current target must not cause one.
    if (target == _vehicleTarget) {
        return;
    }
    _vehicleTarget = target;
    resetVehicleComponents();
}

void CustomAutoPilotPlugin::resetVehicleComponents()
{
    // The base call has to come first: it empties _components, and vehicleComponents() would
    // otherwise hand back the old list.
    PX4AutoPilotPlugin::resetVehicleComponents();
    // The new list is built and followed at once, so the aggregate setup state keeps
    // tracking the components that are shown.
    if (_vehicle && _parametersReady()) {
        vehicleComponents();
        _connectComponents();
        _recalcSetupComplete();
    }
    emit vehicleComponentsChanged();
}

const QVariantList& CustomAutoPilotPlugin::vehicleComponents()
{
    if (!_components.isEmpty()) {
        return _components;
    }
    if (!_vehicle) {
        qWarning() << "Internal error";
        return _components;
    }
    const bool advanced = vehicleHost()->showAdvancedUI();
    if (_parametersReady()) {
        if (vehicleHost()->showFirmwareUpgrade() && !_isProduction()) {
            // Passing false leaves the page's parameter triggers unconnected.
            _add(_firmwareComponent, false);
        }
        LinkInterface* link = _vehicle->priorityLink();
        if (link && link->isPX4Flow()) {
            _add(_px4FlowComponent, false);
        }
        if (advanced) {
            _add(_flightModesComponent);
            if (_hasParameter("BAT_V_DIV") && _hasParameter("BAT_A_PER_V")) {
                _add(_powerComponent);
            }
            if (!_isProduction()) {
                _add(_uavCanComponent);
            }
            _addActuatorsOrMotors();
        }
        if (_vehicle->vector() || _vehicle->riraderu() || _vehicle->ruda()) {
            _add(_adsbOutComponent);
        }
        if (advanced) {
            // QUVO_INPUT_TYPE suppresses this page even where SYS_VEHICLE_RESP exists.
            if (!_isProduction() && _hasParameter("SYS_VEHICLE_RESP") && !_hasParameter("QUVO_INPUT_TYPE")) {
                _add(_flightBehavior);
            }
            if (_hasParameter("TRIG_MODE")) {
                _add(_cameraComponent);
            }
        }
    } else {
        qWarning() << "Call to vehicleCompenents prior to parametersReady";
    }
    // This stands outside the readiness check, so the list can hold the Syslink page alone while
    // parameters are still loading. The flag below records that, and parametersReadyPreChecks()
    // then discards the partial list.
    _addSyslinkIfPresent();
    _builtBeforeParametersReady = !_parametersReady() && !_components.isEmpty();
    return _components;
}
