#include "SetupQmlTypes.h"

#include <QQmlEngine>

#include "AutoPilotPlugin.h"
#include "SensorsComponentController.h"
#include "VehicleComponent.h"

void registerSetupQmlTypes()
{
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    const QString refOnly = QStringLiteral("Reference only");
    qRegisterMetaType<VehicleComponent*>("VehicleComponent*");
    qmlRegisterUncreatableType<VehicleComponent>("Orvane.AutoPilotPlugin", 1, 0, "VehicleComponent", refOnly);
    qmlRegisterUncreatableType<AutoPilotPlugin>("Orvane.AutoPilotPlugin", 1, 0, "AutoPilotPlugin", refOnly);

    qmlRegisterType<SensorsComponentController>("Orvane.Controllers", 1, 0, "SensorsComponentController");
}
