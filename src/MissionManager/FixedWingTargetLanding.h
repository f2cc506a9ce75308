#pragma once

#include "LandingComplexItem.h"
#include "SettingsFact.h"

#include <QPointer>

class VehicleApps;

// A fixed-wing landing on a target with the help of the vehicle's landing app: the
// aircraft flies to a start point and descends in a straight line at a fixed pitch to
// the landing point. The start point must be far enough out to lose the height between
// the two altitudes; that required sink distance follows from the vehicle's maximum sink
// rate and trim airspeed. Before the mission goes up the target is pushed to the app.
class FixedWingTargetLanding : public LandingComplexItem
{
    Q_OBJECT

public:
    FixedWingTargetLanding(PlanMasterController* masterController, bool flyView, QObject* parent);
    ~FixedWingTargetLanding() override;

    Q_PROPERTY(Fact*   pitchAngle          READ pitchAngle          CONSTANT)
    Q_PROPERTY(bool    sinkDistanceValid   READ sinkDistanceValid   NOTIFY sinkDistanceValidChanged)
    Q_PROPERTY(QString landAltModeHelpText READ landAltModeHelpText NOTIFY landAltModeHelpTextChanged)

    Fact*   pitchAngle()              { return &_pitchAngleFact; }
    bool    sinkDistanceValid() const { return _sinkDistanceValid; }
    QString landAltModeHelpText() const;
    double  trimAirspeed() const      { return _trimAirspeed; }

    Q_INVOKABLE void moveLandingPosition(const QGeoCoordinate& coordinate);
    // Pushes the landing target, its altitude, the pitch and the pattern's first sequence
    // number to the landing app; nothing without one.
    void updateAppSettings();
    // Uses this landing app (the program's, found at construction, or another one).
    void attachLandingApp(VehicleApps* app);

    // The remembered sink distance of the aircraft the plan is for, -1 when none; kept per
    // aircraft model so that planning offline never uses another aircraft's figure.
    double offlineSinkDistance() const;

    static bool scanForItem(QmlObjectListModel* visualItems, bool flyView, PlanMasterController* masterController);

    static const QString name;
    static constexpr const char* jsonComplexItemTypeValue = "fixedWingTargetLandingPattern";
    static constexpr const char* _settingsGroup           = "TargetLanding";

    // LandingComplexItem
    Fact* loiterAltitude() override   { return &_loiterAltitudeFact; }
    Fact* loiterRadius() override     { return nullptr; }
    Fact* landingAltitude() override  { return &_landingAltitudeFact; }
    Fact* landingDistance() override  { return &_landingDistanceFact; }
    Fact* landingHeading() override   { return &_landingHeadingFact; }
    Fact* stopTakingPhotos() override { return nullptr; }
    Fact* stopTakingVideo() override  { return nullptr; }

    // ComplexMissionItem
    QString patternName() const override { return name; }
    bool    load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString) override;
    double  complexDistance() const override { return _loiterCoordinate.distanceTo(_landingCoordinate); }

    // VisualMissionItem
    QString commandDescription() const override { return tr("FW Landing Pattern"); }
    QString commandName() const override        { return tr("FW Landing Pattern"); }
    QString abbreviation() const override       { return QStringLiteral("T"); }
    int     lastSequenceNumber() const override { return _sequenceNumber + 2; }
    void    setSequenceNumber(int sequenceNumber) override;
    ReadyForSaveState readyForSaveState() const override { return _landingReadyForSaveState(); }
    void    save(QJsonArray& missionItems) override;
    QString mapVisualQML() const override { return QStringLiteral("FixedWingTargetLandingMapVisual.qml"); }
    void    appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent, int groupTag) override;
    void    applyNewAltitude(double newAltitude) override { Q_UNUSED(newAltitude) }
    void    setDirty(bool dirty) override;

signals:
    void sinkDistanceValidChanged();
    void landAltModeHelpTextChanged();

private slots:
    void   _setDirty();
    void   _recalcFromCoordinateChange();
    void   _updateLoiterCoodAltitudeFromFact();
    void   _updateLandingCoodAltitudeFromFact();
    void   _setSinkDistanceValid();
    double _requiredSinkDistance();
    void   _onFwLandingArspdTrimChanged(double arspdTrim);
    void   _onFwLandingPitchAngleChanged(double pitchAngle);
    void   _recalcFromHeadingAndDistanceChange() override;
    void   _updateFlightPathSegmentsDontCallDirectly() override;
    void   _onDefaultMissionItemAltitudeChanged() override;

private:
    FactMetaData* _meta(const char* name);
    void   _initVehicleApps();
    double _maxSinkRate() const;
    QString _sinkDistanceSettingsKey() const;
    void   _storeOfflineSinkDistance(double distance);

    SettingsFact            _landingDistanceFact;
    SettingsFact            _landingHeadingFact;
    SettingsFact            _pitchAngleFact;
    QPointer<VehicleApps>   _landingApp;
    bool                    _sinkDistanceValid = true;
    bool                    _warnAboutMissingParameters = true;
    bool                    _skipNextSinkCheck = false;
    bool                    _pitchAngleFromFile = false;
    double                  _trimAirspeed = 17.0;
};
