/*
 * Declares the fly view's preferences as facts of one settings group, with no methods of its own
 * beyond the constructor and what the macros add.
 */
#pragma once

#include "SettingsGroup.h"

/// Preferences of the fly view and of guided actions.
class FlyViewSettings : public SettingsGroup
{
    Q_OBJECT

public:
    // Explicit, so that a QObject pointer is not silently converted into a settings group; the
    // parent, if given, owns the group.
    explicit FlyViewSettings(QObject* parent = nullptr);

    // Comes before the facts and is matched by DECLARE_SETTINGGROUP in the source file.
    DEFINE_SETTING_NAME_GROUP()

    DEFINE_SETTINGFACT(guidedActionsAltitudeFrame)
    DEFINE_SETTINGFACT(guidedMinimumAltitude)
    DEFINE_SETTINGFACT(guidedMaximumAltitude)
    DEFINE_SETTINGFACT(guidedAbortAltitude)
    DEFINE_SETTINGFACT(showLogReplayStatusBar)
    DEFINE_SETTINGFACT(alternateInstrumentPanel)
    DEFINE_SETTINGFACT(showAdditionalIndicatorsCompass)
    DEFINE_SETTINGFACT(lockNoseUpCompass)
    DEFINE_SETTINGFACT(maxGoToLocationDistance)
    DEFINE_SETTINGFACT(keepMapCenteredOnVehicle)
    DEFINE_SETTINGFACT(gimbalNudgePitchRate)
    DEFINE_SETTINGFACT(gimbalNudgeYawRate)
    DEFINE_SETTINGFACT(enableTerrainCollisionChecks)
    DEFINE_SETTINGFACT(mavlinkInspector)
    DEFINE_SETTINGFACT(displayMGRSCoordinates)
    DEFINE_SETTINGFACT(displayGNSSDeniedFeatures)
    DEFINE_SETTINGFACT(windEstimateEnabled)
    DEFINE_SETTINGFACT(vehicleHomePositionFeature)
    DEFINE_SETTINGFACT(mapIndicatorTarget)
    DEFINE_SETTINGFACT(mobileOperationsEnabled)
    DEFINE_SETTINGFACT(visualiseFusionRawPositions)
};
