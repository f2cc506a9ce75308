#pragma once

#include "SettingsGroup.h"

/// The local link-control API, the global low-bandwidth switch and the
/// communication-lost timeout.
class LinkSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit LinkSettings(QObject* parent = nullptr);

    DEFINE_SETTING_NAME_GROUP()

    DEFINE_SETTINGFACT(apiEnabled)
    DEFINE_SETTINGFACT(apiIp)
    DEFINE_SETTINGFACT(apiPort)
    DEFINE_SETTINGFACT(apiStatusIp)
    DEFINE_SETTINGFACT(apiStatusPort)
    DEFINE_SETTINGFACT(apiAllowRemote)
    DEFINE_SETTINGFACT(isLowBandwidthGlobal)
    DEFINE_SETTINGFACT(commLostTimeout)
};
