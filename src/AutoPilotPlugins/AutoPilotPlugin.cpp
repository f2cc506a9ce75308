/*
 * Combines the setup states of a vehicle's components into one flag and warns the user once the
 * parameters are loaded. The list comes from the derived plugin through vehicleComponents().
 * parametersReadyPreChecks computes the flag, then connects each component's setupCompleteChanged
 * to _recalcSetupComplete, which keeps the flag current from then on.
 */
#include "AutoPilotPlugin.h"

#include <QDebug>

#include "Vehicle.h"
#include "VehicleComponent.h"
#include "VehicleHost.h"

namespace {
const char* const kIncorrectlyTyped = "AutoPilotPlugin::_recalcSetupComplete Incorrectly typed VehicleComponent";

// Null when the element holds no QObject or one of another class; the callers check for that.
VehicleComponent* componentOf(const QVariant& element)
{
    return qobject_cast<VehicleComponent*>(element.value<QObject*>());
}
} // namespace

// A null vehicle is accepted and leaves `_firmwarePlugin` null too.
AutoPilotPlugin::AutoPilotPlugin(Vehicle* vehicle, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
    , _firmwarePlugin(vehicle ? vehicle->firmwarePlugin() : nullptr)
{
}

AutoPilotPlugin::~AutoPilotPlugin() = default;

// One incomplete component settles the answer. Elements of a wrong type are logged and passed
// over, so they do not hold the flag back, and an empty list counts as complete. The signal goes
// out only on a change.
void AutoPilotPlugin::_recalcSetupComplete()
{
    bool complete = true;
    for (const QVariant& element : vehicleComponents()) {
        VehicleComponent* component = componentOf(element);
        if (!component) {
            qWarning() << kIncorrectlyTyped;
            continue;
        }
        if (!component->setupComplete()) {
            complete = false;
            break;
        }
    }
    if (complete != _setupComplete) {
        _setupComplete = complete;
        emit setupCompleteChanged(complete);
    }
}

void AutoPilotPlugin::_connectComponents()
{
    for (const QVariant& element : vehicleComponents()) {
        VehicleComponent* component = componentOf(element);
        if (!component) {
            qWarning() << kIncorrectlyTyped;
            continue;
        }
        // The unique connection lets this run again over a list that still holds components
        // connected earlier.
        connect(component, &VehicleComponent::setupCompleteChanged, this, &AutoPilotPlugin::_recalcSetupComplete,
                Qt::UniqueConnection);
    }
}

QStringList AutoPilotPlugin::_componentsNeedingSetup()
{
    QStringList names;
    for (const QVariant& element : vehicleComponents()) {
        VehicleComponent* component = componentOf(element);
        if (component && !component->setupComplete()) {
            names.append(component->name());
        }
    }
    return names;
}

void AutoPilotPlugin::parametersReadyPreChecks()
{
    // Must come before the test of `_setupComplete` below, which starts as false and would
    // otherwise bring up the message for a vehicle that is fully set up.
    _recalcSetupComplete();
    _connectComponents();
    // The list is first built here; the setup view may have read it (empty) while the
    // parameters were still loading, so it is told to read it again.
    emit vehicleComponentsChanged();
    if (!_setupComplete) {
        QString message = tr("One or more vehicle components require setup prior to flight.");
        const QStringList names = _componentsNeedingSetup();
        if (!names.isEmpty()) {
            message += QLatin1Char(' ') + tr("Needing setup: %1.").arg(names.join(QStringLiteral(", ")));
        }
        vehicleHost()->showAppMessage(message);
    }
}
