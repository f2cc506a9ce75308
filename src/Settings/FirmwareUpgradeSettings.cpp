/*
 * Sets up the group with the firmware page's preselected choices and download servers; the code
 * here only registers it for QML.
 */
#include "FirmwareUpgradeSettings.h"

#include <QtQml/QQmlEngine>

DECLARE_SETTINGGROUP(FirmwareUpgradeSettings, "FirmwareUpgrade", "FirmwareUpgrade")

FirmwareUpgradeSettings::FirmwareUpgradeSettings(QObject* parent)
    : SettingsGroup(QString(name), QString(settingsGroup), parent)
{
    SETTINGS_GROUP_REGISTER_QML(FirmwareUpgradeSettings);
}

// These entries match the DEFINE_SETTINGFACT list in the header name for name, so a new setting
// needs a line in both.
DECLARE_SETTINGSFACT(FirmwareUpgradeSettings, defaultFirmwareType)
DECLARE_SETTINGSFACT(FirmwareUpgradeSettings, apmChibiOS)
DECLARE_SETTINGSFACT(FirmwareUpgradeSettings, apmVehicleType)
DECLARE_SETTINGSFACT(FirmwareUpgradeSettings, px4BuildServer)
DECLARE_SETTINGSFACT(FirmwareUpgradeSettings, aerocoreBuildServer)
DECLARE_SETTINGSFACT(FirmwareUpgradeSettings, releaseListServer)
