/*
 * Builds and owns the standard PX4 setup pages. vehicleComponents() creates them on first use and
 * keeps them in _components, with a typed pointer to each in its own slot;
 * resetVehicleComponents() deletes the pages and clears both. When parameters become ready,
 * parametersReadyPreChecks() drops a list built too early and warns about simulation modes.
 * Derived plugins reuse the helpers and slots to assemble a different list.
 */
#include "PX4AutoPilotPlugin.h"

#include <QDebug>

#include "Actuators.h"
#include "Fact.h"
#include "MotorComponent.h"
#include "ParameterManager.h"
#include "PX4SetupComponents.h"
#include "SyslinkComponent.h"
#include "Vehicle.h"
#include "VehicleHost.h"

PX4AutoPilotPlugin::PX4AutoPilotPlugin(Vehicle* vehicle, QObject* parent)
    : AutoPilotPlugin(vehicle, parent)
{
    if (!vehicle) {
        qWarning() << "Internal error";
    }
}

PX4AutoPilotPlugin::~PX4AutoPilotPlugin() = default;

bool PX4AutoPilotPlugin::_hasParameter(const char* name) const
{
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    return parameters && parameters->parameterExists(-1, QString::fromLatin1(name));
}

bool PX4AutoPilotPlugin::_parametersReady() const
{
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    return parameters && parameters->parametersReady();
}

void PX4AutoPilotPlugin::_addActuatorsOrMotors()
{
    Actuators* actuators = _vehicle->actuators();
    if (actuators) {
        // The actuators object is initialised before showUi() is asked which of the two pages
        // applies.
        actuators->init();
    }
    if (actuators && actuators->showUi()) {
        _add(_actuatorComponent);
    } else {
        _add(_motorComponent);
    }
}

void PX4AutoPilotPlugin::_addSyslinkIfPresent()
{
    if (_hasParameter("SLNK_RADIO_CHAN")) {
        _add(_syslinkComponent);
    }
}

const QVariantList& PX4AutoPilotPlugin::vehicleComponents()
{
    // A filled list is returned as it stands, so later parameter changes do not add or remove
    // pages until a reset.
    if (!_components.isEmpty()) {
        return _components;
    }
    if (!_vehicle) {
        qWarning() << "Internal error";
        return _components;
    }
    if (_parametersReady()) {
        _add(_radioComponent);
        _add(_flightModesComponent);
        _add(_powerComponent);
        _addActuatorsOrMotors();
        _add(_tuningComponent);
        if (_hasParameter("SYS_VEHICLE_RESP")) {
            _add(_flightBehavior);
        }
        if (_hasParameter("TRIG_MODE")) {
            _add(_cameraComponent);
        }
    } else {
        qWarning() << "Call to vehicleCompenents prior to parametersReady";
    }
    _addSyslinkIfPresent();
    // Only a list with content needs the flag: an empty one is built afresh on the next call
    // anyway.
    _builtBeforeParametersReady = !_parametersReady() && !_components.isEmpty();
    return _components;
}

void PX4AutoPilotPlugin::resetVehicleComponents()
{
    _builtBeforeParametersReady = false;
    // The pages are deleted here, so pointers obtained from an earlier list must not be used after
    // a reset.
    for (const QVariant& element : std::as_const(_components)) {
        delete qobject_cast<VehicleComponent*>(element.value<QObject*>());
    }
    _components.clear();
    // Each slot pointed to a page just deleted. Clearing them matters beyond tidiness, as
    // prerequisiteSetup() tests _radioComponent before using it. A newly added slot needs its line
    // here as well.
    _cameraComponent = nullptr;
    _flightModesComponent = nullptr;
    _motorComponent = nullptr;
    _actuatorComponent = nullptr;
    _radioComponent = nullptr;
    _tuningComponent = nullptr;
    _powerComponent = nullptr;
    _uavCanComponent = nullptr;
    _adsbOutComponent = nullptr;
    _flightBehavior = nullptr;
    _syslinkComponent = nullptr;
    _firmwareComponent = nullptr;
    _px4FlowComponent = nullptr;
}

void PX4AutoPilotPlugin::parametersReadyPreChecks()
{
    // A list made from part of the parameters would never get the other pages.
    if (_builtBeforeParametersReady) {
        // The qualified call bypasses overrides, so a derived class does not rebuild and announce
        // its list at this point; the next vehicleComponents() call builds it in full.
        PX4AutoPilotPlugin::resetVehicleComponents();
    }
    AutoPilotPlugin::parametersReadyPreChecks();

    if (!_hasParameter("SYS_HITL")) {
        return;
    }
    Fact* hitl = _vehicle->parameterManager()->getParameter(-1, QStringLiteral("SYS_HITL"));
    if (hitl->rawValue().toBool()) {
        // This compares the position in the parameter's list of enum choices, not its raw value.
        // Any other enabled choice gets the HITL warning.
        if (hitl->enumIndex() == 3) {
            vehicleHost()->showAppDialog(tr("Warning SIH"), tr("Simulation in Hardware (SIH) is enabled for this vehicle."),
                                         VehicleHost::WarningDialog);
        } else {
            vehicleHost()->showAppDialog(tr("Warning HITL"), tr("Hardware In The Loop (HITL) simulation is enabled for this vehicle."),
                                         VehicleHost::WarningDialog);
        }
    }
}

QString PX4AutoPilotPlugin::prerequisiteSetup(VehicleComponent* component) const
{
    // Only the flight modes page has a prerequisite, and only where a radio page was created.
    // CustomAutoPilotPlugin creates none, so its flight modes page is never held back.
    if (!qobject_cast<FlightModesComponent*>(component) || !_radioComponent) {
        return QString();
    }
    // With joystick input, the transmitter need not be calibrated before flight modes are set.
    const bool rcInModeIsJoystick = _hasParameter("DUV_RC_IN_MODE")
        && _vehicle->parameterManager()->getParameter(-1, QStringLiteral("DUV_RC_IN_MODE"))->rawValue().toInt() == 1;
    if (!rcInModeIsJoystick && !_radioComponent->setupComplete()) {
        return _radioComponent->name();
    }
    return QString();
}
