/*
 * Gives the landing of a VTOL aircraft the form of one item in a plan, on top of the general
 * LandingComplexItem. The base class reaches the pattern's values through the overridden getters,
 * which hand out pointers to facts stored inside the item. The private slots are the places where
 * a changed fact, coordinate or radius is worked back into the others. The static functions need
 * no item: they look through a list of visual items or build single mission items from plain
 * numbers.
 */
#pragma once

#include "LandingComplexItem.h"
#include "SettingsFact.h"

// The VTOL landing: the aircraft orbits down at the loiter point, leaves the circle along
// the approach line towards the land point while it transitions to hover, then descends
// vertically. Special airframes narrow the orbit radius and the approach length.
class VTOLLandingComplexItem : public LandingComplexItem
{
    Q_OBJECT

public:
    VTOLLandingComplexItem(PlanMasterController* masterController, bool flyView, QObject* parent);

    Q_INVOKABLE void setLandCoordAndConstrainLoiterCoord(const QGeoCoordinate& landCoordinate);
    Q_INVOKABLE void setLoiterCoordConstrainedToLand(const QGeoCoordinate& loiterCoordinate);

    double getLoiterTangentToLandDistance(const QGeoCoordinate& point, const QGeoCoordinate& centre, double radius) const;
    QGeoCoordinate getConstrainedLandingPoint(const QGeoCoordinate& anchor, const QGeoCoordinate& moved, double minimum,
                                              double maximum);
    void constrainLoiterRadiusForSpecialAirframes();
    void enforceConstraintsAndFactMetaDataForSpecialAirframes();

    static bool scanForItem(QmlObjectListModel* visualItems, bool flyView, PlanMasterController* masterController);
    static MissionItem* createDoLandStartItem(int seqNum, QObject* parent);
    // Latitude, longitude and altitude arrive as neighbouring doubles, not as a QGeoCoordinate, so
    // swapped arguments compile without a complaint. createLandItem() takes them in the same
    // order, with the yaw after them.
    static MissionItem* createLoiterToAltItem(int seqNum, bool altRel, double loiterRadius, double lat, double lon, double alt,
                                              QObject* parent);
    static MissionItem* createLandItem(int seqNum, bool altRel, double lat, double lon, double alt, double yaw, QObject* parent);

    static const QString name;
    static constexpr const char* jsonComplexItemTypeValue = "vtolLandingPattern";
    static constexpr const char* _settingsGroup           = "VTOLLanding";

    // LandingComplexItem
    Fact* loiterAltitude() override   { return &_loiterAltitudeFact; }
    // The pointers returned here lead to members of this item: they are valid only as long as it
    // lives, and the caller must not delete them.
    Fact* loiterRadius() override     { return &_loiterRadiusFact; }
    Fact* landingAltitude() override  { return &_landingAltitudeFact; }
    Fact* landingDistance() override  { return &_landingDistanceFact; }
    Fact* landingHeading() override   { return &_landingHeadingFact; }
    Fact* stopTakingPhotos() override { return &_stopTakingPhotosFact; }
    Fact* stopTakingVideo() override  { return &_stopTakingVideoFact; }

    // ComplexMissionItem
    QString patternName() const override { return name; }
    bool    load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString) override;

    // VisualMissionItem
    QString commandDescription() const override { return QStringLiteral("Landing Pattern"); }
    QString commandName() const override        { return QStringLiteral("Landing Pattern"); }
    QString abbreviation() const override       { return QStringLiteral("L"); }
    int     lastSequenceNumber() const override;
    void    setSequenceNumber(int sequenceNumber) override;
    ReadyForSaveState readyForSaveState() const override { return _landingReadyForSaveState(); }
    void    save(QJsonArray& missionItems) override;
    QString mapVisualQML() const override { return QStringLiteral("VTOLLandingPatternMapVisual.qml"); }
    void    appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent, int groupTag) override;
    // The new altitude is dropped on purpose of the override: a change applied to a whole plan
    // leaves the loiter and landing altitudes of this pattern as they are.
    void    applyNewAltitude(double newAltitude) override { Q_UNUSED(newAltitude) }
    void    enforceConstraints() override { enforceConstraintsAndFactMetaDataForSpecialAirframes(); }

private slots:
    // Private here, yet the overrides among these slots still run when called through a base class
    // pointer, because access is checked against the class named in the call.
    void _onDefaultMissionItemAltitudeChanged() override;
    void _recalcFromHeadingAndDistanceChange() override;
    void _recalcFromCoordinateChange();
    void _recalcFromRadiusChange();
    void _updateLoiterCoodinateAltitudeFromFact();
    void _updateLandingCoodinateAltitudeFromFact();
    static double _mathematicAngleToHeading(double angle);
    static double _headingToMathematicAngle(double heading);
    void _setDirty();
    void _signalLastSequenceNumberChanged();
    void _updateTerrainAltitudes() override;
    void _updateFlightPathSegmentsDontCallDirectly() override;

private:
    FactMetaData* _meta(const char* name);

    // Held by value, so they are destroyed with the item. The loiter and landing altitude facts
    // that the getters also return are not among them: those are inherited.
    SettingsFact _landingDistanceFact;
    SettingsFact _loiterRadiusFact;
    SettingsFact _landingHeadingFact;
    SettingsFact _stopTakingPhotosFact;
    SettingsFact _stopTakingVideoFact;
};
