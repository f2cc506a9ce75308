/*
 * Declares the planning group. Its facts are created on first access, except those the constructor
 * touches: the three default-altitude facts and takeoffItemNotRequired exist as soon as the group
 * does.
 */
#pragma once

#include "SettingsGroup.h"

/// Preferences of mission planning, with the default altitude kept inside the
/// user's altitude bounds.
class PlanViewSettings : public SettingsGroup
{
    Q_OBJECT

public:
    // Facts are created during construction, so whatever their creation depends on, such as the
    // units settings, must be ready before this runs.
    explicit PlanViewSettings(QObject* parent = nullptr);

    DEFINE_SETTING_NAME_GROUP()

    DEFINE_SETTINGFACT(displayPresetsTabFirst)
    DEFINE_SETTINGFACT(showMissionItemStatus)
    DEFINE_SETTINGFACT(useConditionGate)
    DEFINE_SETTINGFACT(takeoffItemNotRequired)
    DEFINE_SETTINGFACT(showGimbalOnlyWhenSet)
    DEFINE_SETTINGFACT(vtolTransitionDistance)
    DEFINE_SETTINGFACT(defaultMissionItemAltitude)
    DEFINE_SETTINGFACT(defaultMissionItemAltitudeMin)
    DEFINE_SETTINGFACT(defaultMissionItemAltitudeMax)
    DEFINE_SETTINGFACT(usePathPredictor)
    DEFINE_SETTINGFACT(displayPredictedLabels)
    DEFINE_SETTINGFACT(useDubinsPath)
    DEFINE_SETTINGFACT(vavCustomAction)
    DEFINE_SETTINGFACT(missionAltitudeMode)
    DEFINE_SETTINGFACT(offlineTargetLandingSinkDistance)

    void clampDefaultMissionItemAltitude();
};
