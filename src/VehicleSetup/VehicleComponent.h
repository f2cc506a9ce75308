#pragma once

#include <QStringList>
#include <QVariant>

#include "SetupComponent.h"

class AutoPilotPlugin;
class QQmlContext;
class QQuickItem;
class Vehicle;

// The setup page of one vehicle. Changes of the parameters it names in
// setupCompleteChangedTriggerList() announce that its setup state may have changed.
class VehicleComponent : public SetupComponent
{
    Q_OBJECT

public:
    VehicleComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    // A summary button of the component made in context under parent.
    virtual void        addSummaryQmlComponent(QQmlContext* context, QQuickItem* parent);
    virtual QStringList setupCompleteChangedTriggerList() const = 0;
    // Connects the trigger parameters the vehicle has (default component). Calling it
    // again adds no second connection.
    virtual void        setupTriggerSignals();

    Vehicle*            vehicle() const     { return _vehicle; }
    AutoPilotPlugin*    autopilot() const   { return _autopilot; }

protected slots:
    void _triggerUpdated(QVariant value);

protected:
    Vehicle*            _vehicle;
    AutoPilotPlugin*    _autopilot;
};

Q_DECLARE_METATYPE(VehicleComponent*)
