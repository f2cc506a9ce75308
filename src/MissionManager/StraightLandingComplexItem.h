#pragma once

#include "LandingComplexItem.h"
#include "SettingsFact.h"

// The straight landing: the vehicle reaches the descent start at its altitude, descends
// in a straight line to the descent end and flies level from there to the land point,
// changing over to hover, before it lands vertically. The descent end lies the landing
// distance from the land point against the heading; the descent start lies beyond it by
// the distance the vehicle needs to lose the height between the two, which follows from
// its sink-rate and airspeed parameters.
class StraightLandingComplexItem : public LandingComplexItem
{
    Q_OBJECT

public:
    StraightLandingComplexItem(PlanMasterController* masterController, bool flyView, QObject* parent);
    ~StraightLandingComplexItem() override;

    Q_PROPERTY(QGeoCoordinate descentEndCoordinate READ descentEndCoordinate NOTIFY descentEndCoordinateChanged)
    Q_PROPERTY(Fact*          descentEndAltitude   READ descentEndAltitude   CONSTANT)
    Q_PROPERTY(bool           descentDistanceValid READ descentDistanceValid NOTIFY descentDistanceValidChanged)
    Q_PROPERTY(bool           descentDistanceKnown READ descentDistanceKnown NOTIFY descentDistanceValidChanged)

    QGeoCoordinate descentEndCoordinate() const { return _descentEndCoordinate; }
    Fact*          descentEndAltitude()         { return &_descentEndAltitudeFact; }
    Fact*          descentEndAMSLAltitude()     { return &_descentEndAMSLAltitudeFact; }
    // False while the descent is too short, and while the vehicle's parameters give no
    // required distance to check it against.
    bool           descentDistanceValid() const { return _descentDistanceValid; }
    // Whether the vehicle's parameters gave a required distance at the last check.
    bool           descentDistanceKnown() const { return _descentDistanceKnown; }

    Q_INVOKABLE void setDescentStartAndConstrainDescentEnd(const QGeoCoordinate& descentStart);
    Q_INVOKABLE void setLandAndConstrainDescentEnd(const QGeoCoordinate& landCoordinate);
    Q_INVOKABLE void setConstrainedDescentEnd(const QGeoCoordinate& descentEnd);

    void   constrainLandingDistance();
    double amslDescentEndAlt() const;

    static bool scanForItem(QmlObjectListModel* visualItems, bool flyView, PlanMasterController* masterController);
    static MissionItem* createDoLandStartItem(int seqNum, QObject* parent);
    static MissionItem* createDescentItem(int seqNum, bool altRel, double lat, double lon, double alt, QObject* parent);
    static MissionItem* createLandItem(int seqNum, bool altRel, double lat, double lon, double alt, QObject* parent);

    static const QString name;
    static constexpr const char* jsonComplexItemTypeValue = "straightLandingPattern";
    static constexpr const char* _settingsGroup           = "StraightLanding";

    // LandingComplexItem
    Fact* loiterAltitude() override   { return &_loiterAltitudeFact; }
    Fact* loiterRadius() override     { return nullptr; }
    Fact* landingAltitude() override  { return &_landingAltitudeFact; }
    Fact* landingDistance() override  { return &_landingDistanceFact; }
    Fact* landingHeading() override   { return &_landingHeadingFact; }
    Fact* stopTakingPhotos() override { return &_stopTakingPhotosFact; }
    Fact* stopTakingVideo() override  { return &_stopTakingVideoFact; }

    // ComplexMissionItem
    QString patternName() const override { return name; }
    bool    load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString) override;
    double  complexDistance() const override;

    // VisualMissionItem
    QString commandDescription() const override { return QStringLiteral("Landing Pattern"); }
    QString commandName() const override        { return QStringLiteral("Landing Pattern"); }
    QString abbreviation() const override       { return QStringLiteral("L"); }
    int     lastSequenceNumber() const override;
    void    setSequenceNumber(int sequenceNumber) override;
    ReadyForSaveState readyForSaveState() const override { return _landingReadyForSaveState(); }
    void    save(QJsonArray& missionItems) override;
    QString mapVisualQML() const override { return QStringLiteral("StraightLandingPatternMapVisual.qml"); }
    void    appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent, int groupTag) override;
    void    applyNewAltitude(double newAltitude) override { Q_UNUSED(newAltitude) }
    void    enforceConstraints() override;

signals:
    void descentEndCoordinateChanged(QGeoCoordinate coordinate);
    void descentDistanceValidChanged();

public slots:
    void _terrainDataReceived(bool success, const QList<double>& heights) override;
    void _reallyUpdateTerrainAltitude() override;

private slots:
    void   _setDirty();
    void   _recalcFromCoordinateChange();
    void   _updateLoiterCoodAltitudeFromFact();
    void   _updateDescentEndCoodAltitudeFromFact();
    void   _updateDescentEndAmslAltitudeFromFact();
    void   _updateLandingCoodAltitudeFromFact();
    void   _setDescentDistanceValid();
    double _requiredDescentDistance();
    void   _setDescentEndCoordinate(const QGeoCoordinate& coordinate);
    QGeoCoordinate _getConstrainedDescentEndPoint(const QGeoCoordinate& descentStart, const QGeoCoordinate& descentEnd,
                                                  const QGeoCoordinate& land);
    void   _recalcFromHeadingAndDistanceChange() override;
    void   _updateFlightPathSegmentsDontCallDirectly() override;
    void   _updateTerrainAltitudes() override;
    void   _onDefaultMissionItemAltitudeChanged() override;

private:
    FactMetaData* _meta(const char* name);
    double _maxSinkRate() const;
    double _arspTrim() const;
    bool   _terrainAltitudesMissing() const override;

    SettingsFact    _descentEndAltitudeFact;
    SettingsFact    _landingDistanceFact;
    SettingsFact    _landingHeadingFact;
    SettingsFact    _stopTakingPhotosFact;
    SettingsFact    _stopTakingVideoFact;
    Fact            _descentEndAMSLAltitudeFact;
    QGeoCoordinate  _descentEndCoordinate;
    QGeoCoordinate  _descentStartTerrainPoint;
    QGeoCoordinate  _descentEndTerrainPoint;
    QGeoCoordinate  _landTerrainPoint;
    bool            _descentDistanceValid = true;
    bool            _descentDistanceKnown = false;
    bool            _warnAboutMissingParameters = true;
    bool            _skipNextDescentCheck = false;
};
