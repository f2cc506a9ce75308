/*
 * Sets up the group that holds the indoor and outdoor brand images; apart from QML registration it
 * adds no behaviour.
 */
#include "BrandImageSettings.h"

#include <QtQml/QQmlEngine>

DECLARE_SETTINGGROUP(BrandImageSettings, "BrandImage", "Branding")

BrandImageSettings::BrandImageSettings(QObject* parent)
    : SettingsGroup(QString(name), QString(settingsGroup), parent)
{
    SETTINGS_GROUP_REGISTER_QML(BrandImageSettings);
}

DECLARE_SETTINGSFACT(BrandImageSettings, userBrandImageIndoor)
DECLARE_SETTINGSFACT(BrandImageSettings, userBrandImageOutdoor)
