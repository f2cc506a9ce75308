#pragma once

#include "SettingsGroup.h"

/// Switches of the airspace providers.
class TarvexonAirspaceSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit TarvexonAirspaceSettings(QObject* parent = nullptr);

    DEFINE_SETTING_NAME_GROUP()

    DEFINE_SETTINGFACT(enable)
    DEFINE_SETTINGFACT(loadFromScreen)
    DEFINE_SETTINGFACT(removeOnClick)
    DEFINE_SETTINGFACT(ignoreUpperAirspace)
    DEFINE_SETTINGFACT(ignoreGroundHazards)
    DEFINE_SETTINGFACT(ignoreComplexAirspaces)
    // The restriction service: its base address (scheme and host) and its API key,
    // which is kept in the credential store, never in the settings file.
    DEFINE_SETTINGFACT(serviceUrl)
    DEFINE_SETTINGFACT(apiKey)
};
