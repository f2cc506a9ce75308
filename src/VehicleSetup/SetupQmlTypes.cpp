#include "SetupQmlTypes.h"

#include <QQmlEngine>

#include "AutoPilotPlugin.h"
#include "ADSBOutComponentController.h"
#include "FirmwareUpgradeController.h"
#include "JoystickConfigController.h"
#include "PowerComponentController.h"
#include "RadioComponentController.h"
#include "RCChannelMonitorController.h"
#include "RCToParamDialogController.h"
#include "PX4SimpleFlightModesController.h"
#include "SensorsComponentController.h"
#include "SyslinkComponentController.h"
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
    qmlRegisterType<PX4SimpleFlightModesController>("Orvane.Controllers", 1, 0, "PX4SimpleFlightModesController");
    qmlRegisterType<PowerComponentController>("Orvane.Controllers", 1, 0, "PowerComponentController");
    qmlRegisterType<ADSBOutComponentController>("Orvane.Controllers", 1, 0, "ADSBOutComponentController");
    qmlRegisterType<RadioComponentController>("Orvane.Controllers", 1, 0, "RadioComponentController");
    qmlRegisterType<RCChannelMonitorController>("Orvane.Controllers", 1, 0, "RCChannelMonitorController");
    qmlRegisterType<RCToParamDialogController>("Orvane.Controllers", 1, 0, "RCToParamDialogController");
    qmlRegisterType<SyslinkComponentController>("Orvane.Controllers", 1, 0, "SyslinkComponentController");
    qmlRegisterType<FirmwareUpgradeController>("Orvane.Controllers", 1, 0, "FirmwareUpgradeController");
    qmlRegisterType<JoystickConfigController>("Orvane.Controllers", 1, 0, "JoystickConfigController");
}
