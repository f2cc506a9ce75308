#pragma once

#include <QGeoCoordinate>
#include <QLoggingCategory>
#include <QPointer>

#include "ComplexMissionItem.h"
#include "JsonHelper.h"
#include "Fact.h"

Q_DECLARE_LOGGING_CATEGORY(LandingComplexItemLog)

class MissionItem;
class TerrainAtCoordinateQuery;

// Base of the landing patterns: the landing point the user clicks, the approach point
// (called the loiter point, since most patterns circle there), the tangent point where
// the path leaves the circle towards the landing point, the two altitudes, the loiter
// direction and the terrain heights under both points with the AMSL altitudes the
// terrain-relative mode sends. Each pattern adds its facts, its mission items, its file
// format and the rule that places the loiter point.
class LandingComplexItem : public ComplexMissionItem
{
    Q_OBJECT

public:
    LandingComplexItem(PlanMasterController* masterController, bool flyView, QObject* parent);
    ~LandingComplexItem() override;

    Q_PROPERTY(Fact*            loiterAltitude          READ loiterAltitude                                     CONSTANT)
    Q_PROPERTY(Fact*            loiterRadius            READ loiterRadius                                       CONSTANT)
    Q_PROPERTY(Fact*            landingAltitude         READ landingAltitude                                    CONSTANT)
    Q_PROPERTY(Fact*            landingHeading          READ landingHeading                                     CONSTANT)
    Q_PROPERTY(Fact*            landingDistance         READ landingDistance                                    CONSTANT)
    Q_PROPERTY(bool             loiterClockwise         MEMBER _loiterClockwise                                 NOTIFY loiterClockwiseChanged)
    Q_PROPERTY(Fact*            stopTakingPhotos        READ stopTakingPhotos                                   CONSTANT)
    Q_PROPERTY(Fact*            stopTakingVideo         READ stopTakingVideo                                    CONSTANT)
    Q_PROPERTY(QGeoCoordinate   loiterCoordinate        READ loiterCoordinate       WRITE setLoiterCoordinate   NOTIFY loiterCoordinateChanged)
    Q_PROPERTY(QGeoCoordinate   loiterTangentCoordinate READ loiterTangentCoordinate                            NOTIFY loiterTangentCoordinateChanged)
    Q_PROPERTY(QGeoCoordinate   landingCoordinate       READ landingCoordinate      WRITE setLandingCoordinate  NOTIFY landingCoordinateChanged)
    Q_PROPERTY(bool             landingCoordSet         MEMBER _landingCoordSet                                 NOTIFY landingCoordSetChanged)

    static constexpr const char* _jsonAltitudeModeKey              = "AltitudeMode";
    static constexpr const char* _jsonLoiterAMSLAltAboveTerrainKey = "LoiterAMSLAltAboveTerrain";
    static constexpr const char* _jsonLandAMSLAltAboveTerrainKey   = "LandAMSLAltAboveTerrain";

    virtual Fact* loiterAltitude()   = 0;
    virtual Fact* loiterRadius()     = 0;
    virtual Fact* landingAltitude()  = 0;
    virtual Fact* landingDistance()  = 0;
    virtual Fact* landingHeading()   = 0;
    virtual Fact* stopTakingPhotos() = 0;
    virtual Fact* stopTakingVideo()  = 0;

    QGeoCoordinate loiterCoordinate() const        { return _loiterCoordinate; }
    QGeoCoordinate loiterTangentCoordinate() const { return _loiterTangentCoordinate; }
    QGeoCoordinate landingCoordinate() const       { return _landingCoordinate; }
    bool           landingCoordSet() const         { return _landingCoordSet; }
    bool           loiterClockwise() const         { return _loiterClockwise; }
    void           setLoiterClockwise(bool clockwise);
    void           setLandingCoordSet(bool set);

    void setLoiterCoordinate(const QGeoCoordinate& coordinate);
    void setLandingCoordinate(const QGeoCoordinate& coordinate);

    // Applies a range to the loiter altitude; in the absolute mode a higher current
    // altitude raises the maximum instead of being clamped.
    void handleLoiterAltitudeFactConstraints(double minAltitude, double maxAltitude);
    Q_INVOKABLE void setLandingHeadingToTakeoffHeading();

    Fact* loiterAMSLAltitude()  { return &_amslAltAboveTerrainFact; }
    Fact* landingAMSLAltitude() { return &_landingAMSLAltitudeFact; }
    // Terrain heights of the last reply, NaN without one.
    double loiterTerrainHeight() const  { return _lastQueriedLoiter.altitude(); }
    double landingTerrainHeight() const { return _lastQueriedLanding.altitude(); }

    // ComplexMissionItem
    double      complexDistance() const override;
    double      amslEntryAlt() const override;
    double      amslExitAlt() const override;
    QStringList getAltitudeModeLabels() const override;
    QString     displayTextPromptMapClick() const override { return tr("Click on map to set Landing location"); }
    // The pattern's loiter and landing points are flown in one altitude mode: the plan's
    // mode given to all items reaches them too.
    void        applyNewAltitudeMode(OrvaneQmlGlobal::AltitudeMode altitudeMode) override { setAltitudeMode(altitudeMode); }

    // VisualMissionItem
    QGeoCoordinate coordinate() const override     { return _loiterCoordinate; }
    QGeoCoordinate exitCoordinate() const override { return _landingCoordinate; }
    void setCoordinate(const QGeoCoordinate& coordinate) override { setLoiterCoordinate(coordinate); }
    int  sequenceNumber() const override           { return _sequenceNumber; }
    bool isSimpleItem() const override             { return false; }
    bool isStandaloneCoordinate() const override   { return false; }
    bool specifiesCoordinate() const override      { return true; }
    bool specifiesAltitudeOnly() const override    { return false; }
    bool exitCoordinateSameAsEntry() const override { return false; }
    double specifiedFlightSpeed() override         { return qQNaN(); }
    double specifiedGimbalYaw() override           { return qQNaN(); }
    double specifiedGimbalPitch() override         { return qQNaN(); }
    double additionalTimeDelay() const override    { return 0; }
    double minAMSLAltitude() const override        { return amslExitAlt(); }
    double maxAMSLAltitude() const override        { return amslEntryAlt(); }
    double greatestDistanceTo(const QGeoCoordinate& other) const override;

signals:
    void loiterCoordinateChanged(QGeoCoordinate coordinate);
    void loiterTangentCoordinateChanged(QGeoCoordinate coordinate);
    void landingCoordinateChanged(QGeoCoordinate coordinate);
    void landingCoordSetChanged(bool landingCoordSet);
    void loiterClockwiseChanged(bool loiterClockwise);
    void _updateFlightPathSegmentsSignal();

public slots:
    void _terrainDataReceived(bool success, const QList<double>& heights) override;
    void _reallyUpdateTerrainAltitude() override;

protected slots:
    virtual void _recalcFromHeadingAndDistanceChange() = 0;
    virtual void _updateTerrainAltitudes();
    virtual void _updateFlightPathSegmentsDontCallDirectly();
    void _altitudeModeChanged();

protected:
    // Reading a saved pattern: the keys every complex item has (version, type, complex
    // type) followed by the pattern's own `patternKeys` are there with their types, and
    // the object holds a pattern of `complexItemType`.
    static bool _validateLoadObject(const QJsonObject& object, const QList<JsonHelper::KeyValidateInfo>& patternKeys,
                                    const char* complexItemType, QString& errorString);
    // Reading the altitude mode and the loiter and landing AMSL altitudes a saved pattern
    // keeps since it has an altitude mode; false (with the reason) where one is missing.
    bool _loadAltitudeModeAndTerrain(const QJsonObject& object, QString& errorString);
    // Whether the terrain-relative mode lacks an AMSL altitude it must send: the item
    // is then not ready (its terrain is unknown).
    virtual bool _terrainAltitudesMissing() const;
    // ReadyForSave once the landing point is placed and the terrain-relative altitudes
    // are known.
    ReadyForSaveState _landingReadyForSaveState() const;
    // Frame of the positional items: relative in the relative mode, else global.
    int  _positionFrame() const;

    // The mission controller while it lives: a pattern deleted with the controller's
    // item list (as the controller goes) has no controller left to tell.
    QPointer<MissionController> _liveMissionController;
    Fact            _landingAMSLAltitudeFact;
    Fact            _loiterAltitudeFact;
    Fact            _landingAltitudeFact;
    int             _sequenceNumber = 0;
    QGeoCoordinate  _loiterCoordinate;
    QGeoCoordinate  _loiterTangentCoordinate;
    QGeoCoordinate  _landingCoordinate;
    bool            _landingCoordSet = false;
    bool            _ignoreRecalcSignals = false;   // the recalculation guard
    bool            _loiterClockwise = true;
    QGeoCoordinate  _lastQueriedLoiter;
    QGeoCoordinate  _lastQueriedLanding;
};
