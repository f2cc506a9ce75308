#include "VehicleComponent.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

#include "Fact.h"
#include "ParameterManager.h"
#include "Vehicle.h"

VehicleComponent::VehicleComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : SetupComponent(parent)
    , _vehicle(vehicle)
    , _autopilot(autopilot)
{
}

void VehicleComponent::setupTriggerSignals()
{
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    if (!parameters) {
        return;
    }
    for (const QString& name : setupCompleteChangedTriggerList()) {
        if (parameters->parameterExists(-1, name)) {
            Fact* fact = parameters->getParameter(-1, name);
            connect(fact, &Fact::valueChanged, this, &VehicleComponent::_triggerUpdated, Qt::UniqueConnection);
        }
    }
}

void VehicleComponent::_triggerUpdated(QVariant value)
{
    Q_UNUSED(value)
    emit setupCompleteChanged(setupComplete());
}

void VehicleComponent::addSummaryQmlComponent(QQmlContext* context, QQuickItem* parent)
{
    if (!context) {
        qWarning() << "Internal error";
        return;
    }
    // The setup summary shows each component's own summary page instead: this default button
    // may be absent from the resources, and the call then ends at the warning below.
    QQmlComponent component(context->engine(), QUrl::fromUserInput(QStringLiteral("qrc:/qml/VehicleComponentSummaryButton.qml")));
    if (component.status() == QQmlComponent::Error) {
        qWarning() << component.errors();
        return;
    }
    QObject* object = component.create(context);
    QQuickItem* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        qWarning() << "Internal error";
        delete object;
        return;
    }
    item->setParentItem(parent);
    item->setProperty("vehicleComponent", QVariant::fromValue(static_cast<QObject*>(this)));
}
