#pragma once

#include "SettingsGroup.h"

/// Choices preselected on the firmware upgrade page.
class FirmwareUpgradeSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit FirmwareUpgradeSettings(QObject* parent = nullptr);

    DEFINE_SETTING_NAME_GROUP()

    DEFINE_SETTINGFACT(defaultFirmwareType)
    DEFINE_SETTINGFACT(apmChibiOS)
    DEFINE_SETTINGFACT(apmVehicleType)
};
