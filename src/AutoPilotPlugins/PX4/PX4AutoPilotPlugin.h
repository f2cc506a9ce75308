#pragma once

#include "AutoPilotPlugin.h"

class ActuatorComponent;
class ADSBOutComponent;
class CameraComponent;
class FirmwareComponent;
class FlightModesComponent;
class MotorComponent;
class PowerComponent;
class PX4FlightBehavior;
class PX4FlowsensorComponent;
class PX4RadioComponent;
class PX4TuningComponent;
class SyslinkComponent;
class UavCanComponent;
class VehicleComponent;

// The setup plugin of PX4 vehicles: radio, flight modes, power, actuators (or the
// motor test), tuning, and the flight-behaviour, camera and Syslink pages where the
// vehicle has their parameters.
class PX4AutoPilotPlugin : public AutoPilotPlugin
{
    Q_OBJECT

public:
    PX4AutoPilotPlugin(Vehicle* vehicle, QObject* parent);
    ~PX4AutoPilotPlugin() override;

    void parametersReadyPreChecks() override;
    const QVariantList& vehicleComponents() override;
    void resetVehicleComponents() override;
    QString prerequisiteSetup(VehicleComponent* component) const override;

protected:
    // Whether the vehicle's default component has the parameter.
    bool _hasParameter(const char* name) const;
    bool _parametersReady() const;
    // Appends the component to the list and connects its parameter triggers.
    template<class T> T* _add(T*& slot, bool connectTriggers = true);
    // The actuators page when the vehicle's actuator metadata asks for it, else the motor test.
    void _addActuatorsOrMotors();
    void _addSyslinkIfPresent();

    QVariantList            _components;
    // The list holds what was built while the parameters were still loading (the
    // Syslink page of a parameter that arrived early); it is built anew once they are ready.
    bool                    _builtBeforeParametersReady = false;

    CameraComponent*        _cameraComponent = nullptr;
    FlightModesComponent*   _flightModesComponent = nullptr;
    MotorComponent*         _motorComponent = nullptr;
    ActuatorComponent*      _actuatorComponent = nullptr;
    PX4RadioComponent*      _radioComponent = nullptr;
    PX4TuningComponent*     _tuningComponent = nullptr;
    PowerComponent*         _powerComponent = nullptr;
    UavCanComponent*        _uavCanComponent = nullptr;
    ADSBOutComponent*       _adsbOutComponent = nullptr;
    PX4FlightBehavior*      _flightBehavior = nullptr;
    SyslinkComponent*       _syslinkComponent = nullptr;
    FirmwareComponent*      _firmwareComponent = nullptr;
    PX4FlowsensorComponent* _px4FlowComponent = nullptr;
};

template<class T> T* PX4AutoPilotPlugin::_add(T*& slot, bool connectTriggers)
{
    slot = new T(_vehicle, this, this);
    if (connectTriggers) {
        slot->setupTriggerSignals();
    }
    _components.append(QVariant::fromValue(static_cast<VehicleComponent*>(slot)));
    return slot;
}
