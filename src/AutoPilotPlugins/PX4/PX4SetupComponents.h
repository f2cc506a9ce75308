#pragma once

#include "VehicleComponent.h"

class Actuators;

// The setup pages of PX4 vehicles. Each knows its identity (name, texts, icon and
// QML documents) and its own completion rule over the vehicle's parameters (default
// component).

// A page with fixed identity; derived pages give their rules.
class PX4VehicleComponent : public VehicleComponent
{
    Q_OBJECT

public:
    struct Identity {
        const char* name;
        const char* description;
        const char* icon;
        const char* page;       // empty: no page of its own
        const char* summary;    // empty: no summary
    };

    PX4VehicleComponent(const Identity& identity, Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent);

    QString     name() const override           { return _name; }
    QString     description() const override    { return _description; }
    QString     iconResource() const override   { return _icon; }
    bool        requiresSetup() const override  { return false; }
    bool        setupComplete() const override  { return true; }
    QUrl        setupSource() const override    { return _page; }
    QUrl        summaryQmlSource() const override { return _summary; }
    QStringList setupCompleteChangedTriggerList() const override { return {}; }

protected:
    // The parameter's value in the default component; 0 without it.
    int     _intParam(const char* name) const;
    double  _floatParam(const char* name) const;
    bool    _hasParam(const char* name) const;
    // Whether this station controls the vehicle: true while no control handover is
    // in place.
    bool    _isController() const;

    QString _name;
    QString _description;
    QString _icon;
    QUrl    _page;
    QUrl    _summary;
};

class PX4RadioComponent : public PX4VehicleComponent
{
    Q_OBJECT
public:
    PX4RadioComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);
    bool        requiresSetup() const override;
    bool        setupComplete() const override;
    QStringList setupCompleteChangedTriggerList() const override;
};

class FlightModesComponent : public PX4VehicleComponent
{
    Q_OBJECT
public:
    FlightModesComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);
    bool        requiresSetup() const override;
    bool        setupComplete() const override;
    // Every parameter the completion rule reads, so that a change of any re-evaluates it.
    QStringList setupCompleteChangedTriggerList() const override;
};

class PowerComponent : public PX4VehicleComponent
{
    Q_OBJECT
public:
    PowerComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);
    bool        requiresSetup() const override  { return true; }
    bool        setupComplete() const override;
    QStringList setupCompleteChangedTriggerList() const override;
    bool        allowSetupWhileArmed() const override { return true; }
};

class ActuatorComponent : public PX4VehicleComponent
{
    Q_OBJECT
public:
    ActuatorComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);
    bool        requiresSetup() const override  { return true; }
    bool        setupComplete() const override;
    bool        enabled() const override        { return _isController(); }

    // Whether the picture provider has been registered with an engine (once per process).
    static bool imageProviderRegistered();

private:
    Actuators*  _actuators;
};

class PX4TuningComponent : public PX4VehicleComponent
{
    Q_OBJECT
public:
    PX4TuningComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);
    bool        enabled() const override                { return _isController(); }
    bool        allowSetupWhileArmed() const override   { return true; }
    bool        allowSetupWhileFlying() const override  { return true; }
};

class PX4FlightBehavior : public PX4VehicleComponent
{
    Q_OBJECT
public:
    PX4FlightBehavior(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);
    bool        allowSetupWhileArmed() const override   { return true; }
    bool        allowSetupWhileFlying() const override  { return true; }
};

class CameraComponent : public PX4VehicleComponent
{
    Q_OBJECT
public:
    CameraComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);
};

class FirmwareComponent : public PX4VehicleComponent
{
    Q_OBJECT
public:
    FirmwareComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);
};

class PX4FlowsensorComponent : public PX4VehicleComponent
{
    Q_OBJECT
public:
    PX4FlowsensorComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);
};

class UavCanComponent : public PX4VehicleComponent
{
    Q_OBJECT
public:
    UavCanComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);
};

class ADSBOutComponent : public PX4VehicleComponent
{
    Q_OBJECT
public:
    ADSBOutComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);
    bool        allowSetupWhileArmed() const override   { return true; }
    bool        allowSetupWhileFlying() const override  { return true; }
};
