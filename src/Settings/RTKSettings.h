/*
 * Declares the survey-in and fixed-position facts of the base station. They are independent here:
 * switching useFixedBasePosition neither clears nor checks the values of the other mode.
 */
#pragma once

#include "SettingsGroup.h"

/// How the RTK base station determines its own position.
class RTKSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit RTKSettings(QObject* parent = nullptr);

    DEFINE_SETTING_NAME_GROUP()

    DEFINE_SETTINGFACT(surveyInAccuracyLimit)
    DEFINE_SETTINGFACT(surveyInMinObservationDuration)
    DEFINE_SETTINGFACT(useFixedBasePosition)
    DEFINE_SETTINGFACT(fixedBasePositionLatitude)
    DEFINE_SETTINGFACT(fixedBasePositionLongitude)
    DEFINE_SETTINGFACT(fixedBasePositionAltitude)
    DEFINE_SETTINGFACT(fixedBasePositionAccuracy)
};
