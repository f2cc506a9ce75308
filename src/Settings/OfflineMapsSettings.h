/*
 * Declares the offline map limits as lazily created facts, readable from C++ and as constant QML
 * properties.
 */
#pragma once

#include "SettingsGroup.h"

/// Limits of offline map downloads.
class OfflineMapsSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit OfflineMapsSettings(QObject* parent = nullptr);

    DEFINE_SETTING_NAME_GROUP()

    DEFINE_SETTINGFACT(minZoomLevelDownload)
    DEFINE_SETTINGFACT(maxZoomLevelDownload)
    DEFINE_SETTINGFACT(maxTilesForDownload)
};
