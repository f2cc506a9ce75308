#include "FirmwareUpgradeSettings.h"

#include <QtQml/QQmlEngine>

DECLARE_SETTINGGROUP(FirmwareUpgradeSettings, "FirmwareUpgrade", "FirmwareUpgrade")

FirmwareUpgradeSettings::FirmwareUpgradeSettings(QObject* parent)
    : SettingsGroup(QString(name), QString(settingsGroup), parent)
{
    SETTINGS_GROUP_REGISTER_QML(FirmwareUpgradeSettings);
}

DECLARE_SETTINGSFACT(FirmwareUpgradeSettings, defaultFirmwareType)
DECLARE_SETTINGSFACT(FirmwareUpgradeSettings, apmChibiOS)
DECLARE_SETTINGSFACT(FirmwareUpgradeSettings, apmVehicleType)
