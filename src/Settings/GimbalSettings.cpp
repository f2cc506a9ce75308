/*
 * Defines the gimbal settings group: its two names select the resource
 * :/json/Gimbal.SettingsGroup.json and the Gimbal section of the settings file, and each accessor
 * creates its fact on the first call.
 */
#include "GimbalSettings.h"

#include <QtQml/QQmlEngine>

DECLARE_SETTINGGROUP(GimbalSettings, "Gimbal", "Gimbal")

GimbalSettings::GimbalSettings(QObject* parent)
    : SettingsGroup(QString(name), QString(settingsGroup), parent)
{
    SETTINGS_GROUP_REGISTER_QML(GimbalSettings);
}

DECLARE_SETTINGSFACT(GimbalSettings, showGimbalIndicator)
DECLARE_SETTINGSFACT(GimbalSettings, showVirtualGimbalJoystick)
DECLARE_SETTINGSFACT(GimbalSettings, invertGimbal)
DECLARE_SETTINGSFACT(GimbalSettings, useEmbeddedGimbal)
DECLARE_SETTINGSFACT(GimbalSettings, sensitivity)
DECLARE_SETTINGSFACT(GimbalSettings, markerFilterTime)
