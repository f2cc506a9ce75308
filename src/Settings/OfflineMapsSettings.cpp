/*
 * Defines the offline map group, whose zoom and tile limits are facts created on first access from
 * :/json/OfflineMaps.SettingsGroup.json; no limit is enforced here.
 */
#include "OfflineMapsSettings.h"

#include <QtQml/QQmlEngine>

DECLARE_SETTINGGROUP(OfflineMapsSettings, "OfflineMaps", "OfflineMaps")

OfflineMapsSettings::OfflineMapsSettings(QObject* parent)
    : SettingsGroup(QString(name), QString(settingsGroup), parent)
{
    SETTINGS_GROUP_REGISTER_QML(OfflineMapsSettings);
}

DECLARE_SETTINGSFACT(OfflineMapsSettings, minZoomLevelDownload)
DECLARE_SETTINGSFACT(OfflineMapsSettings, maxZoomLevelDownload)
DECLARE_SETTINGSFACT(OfflineMapsSettings, maxTilesForDownload)
