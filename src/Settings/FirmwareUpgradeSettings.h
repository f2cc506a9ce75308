#pragma once

#include "SettingsGroup.h"

/// Choices preselected on the firmware upgrade page and the servers its catalogue downloads from.
class FirmwareUpgradeSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit FirmwareUpgradeSettings(QObject* parent = nullptr);

    DEFINE_SETTING_NAME_GROUP()

    DEFINE_SETTINGFACT(defaultFirmwareType)
    DEFINE_SETTINGFACT(apmChibiOS)
    DEFINE_SETTINGFACT(apmVehicleType)
    DEFINE_SETTINGFACT(px4BuildServer)
    DEFINE_SETTINGFACT(aerocoreBuildServer)
    DEFINE_SETTINGFACT(releaseListServer)
};
