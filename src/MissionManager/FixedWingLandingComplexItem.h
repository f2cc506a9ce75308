#pragma once

#include "LandingComplexItem.h"
#include "SettingsFact.h"

#include <QPointer>

Q_DECLARE_LOGGING_CATEGORY(FixedWingLandingComplexItemLog)

// The fixed-wing landing: the aircraft circles down at the loiter point, leaves the
// circle on the tangent pointing at the landing point and glides down to land. The user
// edits either the distance from the tangent point to the landing point or the glide
// slope; the other follows from the two altitudes.
class FixedWingLandingComplexItem : public LandingComplexItem
{
    Q_OBJECT

public:
    FixedWingLandingComplexItem(PlanMasterController* masterController, bool flyView, QObject* parent);

    Q_PROPERTY(Fact* valueSetIsDistance READ valueSetIsDistance CONSTANT)
    Q_PROPERTY(Fact* glideSlope         READ glideSlope         CONSTANT)
    // What the plan's vehicle will make of the glide slope: empty while the vehicle takes
    // it or does not say what it takes.
    Q_PROPERTY(QString vehicleGlideSlopeWarning READ vehicleGlideSlopeWarning NOTIFY vehicleGlideSlopeWarningChanged)

    Fact* glideSlope()         { return &_glideSlopeFact; }
    Fact* valueSetIsDistance() { return &_valueSetIsDistanceFact; }

    Q_INVOKABLE void moveLandingPosition(const QGeoCoordinate& coordinate);

    // The steepest glide slope the plan's vehicle lands on, in degrees (PX4's FW_LND_ANG);
    // NaN while no vehicle with its parameters says.
    double  vehicleMaxGlideSlope() const;
    QString vehicleGlideSlopeWarning() const;
    // A new pattern glides shallower than the plan's vehicle lands, where the vehicle says.
    void    keepGlideSlopeWithinVehicle();

    static bool scanForItem(QmlObjectListModel* visualItems, bool flyView, PlanMasterController* masterController);

    static const QString name;
    static constexpr const char* jsonComplexItemTypeValue = "fwLandingPattern";
    static constexpr const char* _settingsGroup           = "FixedWingLanding";

    // LandingComplexItem
    Fact* loiterAltitude() override   { return &_loiterAltitudeFact; }
    Fact* loiterRadius() override     { return &_loiterRadiusFact; }
    Fact* landingAltitude() override  { return &_landingAltitudeFact; }
    Fact* landingDistance() override  { return &_landingDistanceFact; }
    Fact* landingHeading() override   { return &_landingHeadingFact; }
    Fact* stopTakingPhotos() override { return &_stopTakingPhotosFact; }
    Fact* stopTakingVideo() override  { return &_stopTakingVideoFact; }

    // ComplexMissionItem
    QString patternName() const override { return name; }
    bool    load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString) override;
    bool    ignoreTerrainCollisionResult() const override { return true; }

    // VisualMissionItem
    QString commandDescription() const override { return QStringLiteral("FW Landing Pattern"); }
    QString commandName() const override        { return QStringLiteral("FW Landing Pattern"); }
    QString abbreviation() const override       { return QStringLiteral("L"); }
    int     lastSequenceNumber() const override;
    void    setSequenceNumber(int sequenceNumber) override;
    ReadyForSaveState readyForSaveState() const override;
    void    save(QJsonArray& missionItems) override;
    QString mapVisualQML() const override { return QStringLiteral("FWLandingPatternMapVisual.qml"); }
    void    appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent, int groupTag) override;
    void    applyNewAltitude(double newAltitude) override { _loiterAltitudeFact.setRawValue(newAltitude); }

signals:
    void valueSetIsDistanceChanged(bool valueSetIsDistance);
    void vehicleGlideSlopeWarningChanged();

private slots:
    void _recalcFromHeadingAndDistanceChange() override;
    void _recalcFromCoordinateChange();
    void _recalcFromRadiusChange();
    void _updateLoiterCoodinateAltitudeFromFact();
    void _updateLandingCoodinateAltitudeFromFact();
    // Angles counter-clockwise from east and headings clockwise from north, in [0, 360).
    double _mathematicAngleToHeading(double angle);
    double _headingToMathematicAngle(double heading);
    void _setDirty();
    void _glideSlopeChanged();
    void _signalLastSequenceNumberChanged();

private:
    void _calcGlideSlope();
    // Follows the glide slope setting of the vehicle the plan is for.
    void _bindVehicleGlideSlope();

    FactMetaData* _meta(const char* name);

    SettingsFact _landingDistanceFact;
    SettingsFact _loiterRadiusFact;
    SettingsFact _landingHeadingFact;
    SettingsFact _glideSlopeFact;
    SettingsFact _stopTakingPhotosFact;
    SettingsFact _stopTakingVideoFact;
    SettingsFact _valueSetIsDistanceFact;

    QPointer<Vehicle>              _slopeVehicle;
    QPointer<Fact>                 _vehicleSlopeFact;
    QList<QMetaObject::Connection> _slopeConnections;
};
