/*
 * Defines the mission planning group and keeps three altitude facts consistent. The constructor
 * first connects the two bounds to handlers, then seeds the limits from the stored values and
 * clamps the default altitude, so both later edits and old stored values end up in range. The
 * remaining facts are created on first access.
 */
#include "PlanViewSettings.h"

#include <QtQml/QQmlEngine>

DECLARE_SETTINGGROUP(PlanViewSettings, "PlanView", "PlanView")

PlanViewSettings::PlanViewSettings(QObject* parent)
    : SettingsGroup(QString(name), QString(settingsGroup), parent)
{
    SETTINGS_GROUP_REGISTER_QML(PlanViewSettings);

    // Raising the minimum from 5 to 50 while the default altitude is 30 moves the lower limit of
    // the other two facts to 50, then lifts the altitude to 50.
    connect(defaultMissionItemAltitudeMin(), &Fact::rawValueChanged, this, [this](QVariant value) {
        defaultMissionItemAltitude()->setMin(value);
        defaultMissionItemAltitudeMax()->setMin(value);
        clampDefaultMissionItemAltitude();
    });
    // The altitude fact's own upper limit is not changed here; the clamp alone applies the user's
    // maximum.
    connect(defaultMissionItemAltitudeMax(), &Fact::rawValueChanged, this, [this](QVariant value) {
        defaultMissionItemAltitudeMin()->setMax(value);
        clampDefaultMissionItemAltitude();
    });

    // The handlers see later changes only, so the limits for the values already loaded have to be
    // set here.
    defaultMissionItemAltitudeMax()->setMin(defaultMissionItemAltitudeMin()->rawValue());
    defaultMissionItemAltitudeMin()->setMax(defaultMissionItemAltitudeMax()->rawValue());
    defaultMissionItemAltitude()->setMin(defaultMissionItemAltitudeMin()->rawValue());
    defaultMissionItemAltitude()->setMax(QVariant(10000u));
    clampDefaultMissionItemAltitude();

    // This overrides whatever was stored at each construction. The accessor call also creates the
    // fact, which is why the pointer on the next line is not null.
    takeoffItemNotRequired()->setRawValue(true);
    _takeoffItemNotRequiredFact->setVisible(false);
}

DECLARE_SETTINGSFACT(PlanViewSettings, displayPresetsTabFirst)
DECLARE_SETTINGSFACT(PlanViewSettings, showMissionItemStatus)
DECLARE_SETTINGSFACT(PlanViewSettings, useConditionGate)
DECLARE_SETTINGSFACT(PlanViewSettings, takeoffItemNotRequired)
DECLARE_SETTINGSFACT(PlanViewSettings, showGimbalOnlyWhenSet)
DECLARE_SETTINGSFACT(PlanViewSettings, vtolTransitionDistance)
DECLARE_SETTINGSFACT(PlanViewSettings, defaultMissionItemAltitude)
DECLARE_SETTINGSFACT(PlanViewSettings, defaultMissionItemAltitudeMin)
DECLARE_SETTINGSFACT(PlanViewSettings, defaultMissionItemAltitudeMax)
DECLARE_SETTINGSFACT(PlanViewSettings, usePathPredictor)
DECLARE_SETTINGSFACT(PlanViewSettings, displayPredictedLabels)
DECLARE_SETTINGSFACT(PlanViewSettings, useDubinsPath)
DECLARE_SETTINGSFACT(PlanViewSettings, vavCustomAction)
DECLARE_SETTINGSFACT(PlanViewSettings, missionAltitudeMode)
DECLARE_SETTINGSFACT(PlanViewSettings, offlineTargetLandingSinkDistance)

void PlanViewSettings::clampDefaultMissionItemAltitude()
{
    // The bounds are read afresh on each call, and a value equal to a bound is left alone. With
    // bounds 10 and 120, an altitude of 150 becomes 120 and one of 10 causes no write.
    const double altitude = defaultMissionItemAltitude()->rawValue().toDouble();
    const double minAltitude = defaultMissionItemAltitudeMin()->rawValue().toDouble();
    const double maxAltitude = defaultMissionItemAltitudeMax()->rawValue().toDouble();
    if (minAltitude > altitude) {
        defaultMissionItemAltitude()->setRawValue(minAltitude);
    } else if (altitude > maxAltitude) {
        defaultMissionItemAltitude()->setRawValue(maxAltitude);
    }
}
