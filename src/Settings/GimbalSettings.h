/*
 * Declares the gimbal group; each macro line adds a static name, a fact pointer that starts null
 * and a QML property whose first read creates the fact.
 */
#pragma once

#include "SettingsGroup.h"

/// Gimbal controls and marker filtering.
class GimbalSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit GimbalSettings(QObject* parent = nullptr);

    DEFINE_SETTING_NAME_GROUP()

    DEFINE_SETTINGFACT(showGimbalIndicator)
    DEFINE_SETTINGFACT(showVirtualGimbalJoystick)
    DEFINE_SETTINGFACT(invertGimbal)
    DEFINE_SETTINGFACT(useEmbeddedGimbal)
    DEFINE_SETTINGFACT(sensitivity)
    DEFINE_SETTINGFACT(markerFilterTime)
};
