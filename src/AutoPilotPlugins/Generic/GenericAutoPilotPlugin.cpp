/*
 * Offers no setup pages and no prerequisites; the empty list is a static object, so the returned
 * reference stays valid after the call.
 */
#include "GenericAutoPilotPlugin.h"

#include <QDebug>

GenericAutoPilotPlugin::GenericAutoPilotPlugin(Vehicle* vehicle, QObject* parent)
    : AutoPilotPlugin(vehicle, parent)
{
    if (!vehicle) {
        qWarning() << "Internal error";
    }
}

const QVariantList& GenericAutoPilotPlugin::vehicleComponents()
{
    static const QVariantList empty;
    return empty;
}

QString GenericAutoPilotPlugin::prerequisiteSetup(VehicleComponent* component) const
{
    Q_UNUSED(component)
    return QString();
}
