/*
 * Sets up the group of fly view and guided action preferences. The constructor passes the group's
 * name to SettingsGroup and registers the type for QML, and the macro list supplies the facts. No
 * state is kept here besides them.
 */
#include "FlyViewSettings.h"

#include <QtQml/QQmlEngine>

DECLARE_SETTINGGROUP(FlyViewSettings, "FlyView", "FlyView")

FlyViewSettings::FlyViewSettings(QObject* parent)
    : SettingsGroup(QString(name), QString(settingsGroup), parent)
{
    SETTINGS_GROUP_REGISTER_QML(FlyViewSettings);
}

// The list follows the header's in the same order, which makes a missing entry easy to spot. Each
// fact stands alone: the class adds no rule tying guidedMinimumAltitude to guidedMaximumAltitude.
DECLARE_SETTINGSFACT(FlyViewSettings, guidedActionsAltitudeFrame)
DECLARE_SETTINGSFACT(FlyViewSettings, guidedMinimumAltitude)
DECLARE_SETTINGSFACT(FlyViewSettings, guidedMaximumAltitude)
DECLARE_SETTINGSFACT(FlyViewSettings, guidedAbortAltitude)
DECLARE_SETTINGSFACT(FlyViewSettings, showLogReplayStatusBar)
DECLARE_SETTINGSFACT(FlyViewSettings, alternateInstrumentPanel)
DECLARE_SETTINGSFACT(FlyViewSettings, showAdditionalIndicatorsCompass)
DECLARE_SETTINGSFACT(FlyViewSettings, lockNoseUpCompass)
DECLARE_SETTINGSFACT(FlyViewSettings, maxGoToLocationDistance)
DECLARE_SETTINGSFACT(FlyViewSettings, keepMapCenteredOnVehicle)
DECLARE_SETTINGSFACT(FlyViewSettings, gimbalNudgePitchRate)
DECLARE_SETTINGSFACT(FlyViewSettings, gimbalNudgeYawRate)
DECLARE_SETTINGSFACT(FlyViewSettings, enableTerrainCollisionChecks)
DECLARE_SETTINGSFACT(FlyViewSettings, mavlinkInspector)
DECLARE_SETTINGSFACT(FlyViewSettings, displayMGRSCoordinates)
DECLARE_SETTINGSFACT(FlyViewSettings, displayGNSSDeniedFeatures)
DECLARE_SETTINGSFACT(FlyViewSettings, windEstimateEnabled)
DECLARE_SETTINGSFACT(FlyViewSettings, vehicleHomePositionFeature)
DECLARE_SETTINGSFACT(FlyViewSettings, mapIndicatorTarget)
DECLARE_SETTINGSFACT(FlyViewSettings, mobileOperationsEnabled)
DECLARE_SETTINGSFACT(FlyViewSettings, visualiseFusionRawPositions)
