/*
 * Defines the RTK base station group. Each accessor looks its name up in
 * :/json/RTK.SettingsGroup.json on the first call, and a name missing there ends the program at
 * that moment, not at start-up.
 */
#include "RTKSettings.h"

#include <QtQml/QQmlEngine>

DECLARE_SETTINGGROUP(RTKSettings, "RTK", "RTK")

RTKSettings::RTKSettings(QObject* parent)
    : SettingsGroup(QString(name), QString(settingsGroup), parent)
{
    SETTINGS_GROUP_REGISTER_QML(RTKSettings);
}

DECLARE_SETTINGSFACT(RTKSettings, surveyInAccuracyLimit)
DECLARE_SETTINGSFACT(RTKSettings, surveyInMinObservationDuration)
DECLARE_SETTINGSFACT(RTKSettings, useFixedBasePosition)
DECLARE_SETTINGSFACT(RTKSettings, fixedBasePositionLatitude)
DECLARE_SETTINGSFACT(RTKSettings, fixedBasePositionLongitude)
DECLARE_SETTINGSFACT(RTKSettings, fixedBasePositionAltitude)
DECLARE_SETTINGSFACT(RTKSettings, fixedBasePositionAccuracy)
