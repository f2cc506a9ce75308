/*
 * Declares a plain settings group with two facts, each matched by a DECLARE_SETTINGSFACT line in
 * the source file.
 */
#pragma once

#include "SettingsGroup.h"

/// User-selected brand images.
class BrandImageSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit BrandImageSettings(QObject* parent = nullptr);

    DEFINE_SETTING_NAME_GROUP()

    DEFINE_SETTINGFACT(userBrandImageIndoor)
    DEFINE_SETTINGFACT(userBrandImageOutdoor)
};
