#pragma once

#include <QLoggingCategory>
#include <QMap>

#include "CameraSection.h"
#include "ComplexMissionItem.h"
#include "Fact.h"
#include "SpeedSection.h"

class FactMetaData;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(MissionSettingsComplexItemLog)

// The first item of every mission: the planned home position, which becomes item 0
// of the MAVLink mission, with what applies to the whole mission: a camera and a speed
// section acting from its start, the altitude offered for new items and the action at
// its end (hold, land or return to launch).
class MissionSettingsItem : public ComplexMissionItem
{
    Q_OBJECT
    Q_PROPERTY(Fact*          missionAltitude             READ missionAltitude             CONSTANT)
    Q_PROPERTY(Fact*          plannedHomePositionAltitude READ plannedHomePositionAltitude CONSTANT)
    Q_PROPERTY(Fact*          missionEndAction            READ missionEndAction            CONSTANT)
    Q_PROPERTY(CameraSection* cameraSection               READ cameraSection               CONSTANT)
    Q_PROPERTY(SpeedSection*  speedSection                READ speedSection                CONSTANT)
    Q_PROPERTY(QGeoCoordinate flyViewHomePosition         READ flyViewHomePosition WRITE setFlyViewHomePosition NOTIFY flyViewHomePositionChanged)

public:
    MissionSettingsItem(PlanMasterController* masterController, bool flyView, QObject* parent);

    enum MissionEndAction {
        Hold = 0,
        Land = 1,
        ReturnToLaunch = 2,
    };
    Q_ENUM(MissionEndAction)

    Fact*          missionAltitude()             { return &_missionAltitudeFact; }
    Fact*          plannedHomePositionAltitude() { return &_plannedHomePositionAltitudeFact; }
    Fact*          missionEndAction()            { return &_missionEndActionFact; }
    CameraSection* cameraSection()               { return &_cameraSection; }
    SpeedSection*  speedSection()                { return &_speedSection; }
    QGeoCoordinate flyViewHomePosition() const   { return _flyViewHomePosition; }
    void           setFlyViewHomePosition(const QGeoCoordinate& coordinate);

    // The mission controller places the home position through these: from a mission
    // the vehicle sent, and from the user's own placing or an older plan file.
    void setInitialHomePosition(const QGeoCoordinate& coordinate);
    void setInitialHomePositionFromUser(const QGeoCoordinate& coordinate);
    // The planned home moved by the program to where the vehicle is launched, not by the
    // operator; followingVehicle() is true while the move is reported.
    void followVehicle(const QGeoCoordinate& coordinate);
    bool followingVehicle() const { return _followingVehicle; }

    // Puts the default altitude for new items in the mission altitude (the operator's
    // choice, if any, goes).
    void recomputeDefaultMissionAltitude();
    void setMissionEndAction(const MissionEndAction& action);

    // Appends the end action after the whole mission built so far (items starts with
    // the planned home item); true when an item was appended.
    bool addMissionEndAction(QList<MissionItem*>& items, int seqNum, QObject* missionItemParent, int groupTag);
    // Whether the end action flies the vehicle home: Return to Launch, for a vehicle that is
    // given an end action. A mission that ends in a return or a landing of its own is
    // given none.
    bool endActionReturns() const;
    // Recognises the sections' items at scanIndex and the end action at the end of the
    // list; true when either section took items.
    bool scanForMissionSettings(QmlObjectListModel* visualItems, int scanIndex);

    // DirtyState
    void setDirty(bool dirty) override;

    // VisualMissionItem
    bool            isSimpleItem() const override            { return false; }
    bool            isMissionSettingsItem() const override   { return true; }
    bool            isStandaloneCoordinate() const override  { return false; }
    bool            specifiesCoordinate() const override     { return true; }
    bool            specifiesAltitudeOnly() const override   { return false; }
    QString         commandDescription() const override      { return tr("Mission Start"); }
    QString         commandName() const override             { return tr("Mission Settings"); }
    QString         abbreviation() const override            { return tr("H"); }
    QGeoCoordinate  coordinate() const override              { return _plannedHomePositionCoordinate; }
    QGeoCoordinate  exitCoordinate() const override          { return _plannedHomePositionCoordinate; }
    double          amslEntryAlt() const override            { return _plannedHomePositionCoordinate.altitude(); }
    double          amslExitAlt() const override             { return _plannedHomePositionCoordinate.altitude(); }
    int             sequenceNumber() const override          { return _sequenceNumber; }
    double          specifiedFlightSpeed() override          { return _speedSection.specifiedFlightSpeed(); }
    double          specifiedGimbalYaw() override            { return _cameraSection.specifiedGimbalYaw(); }
    double          specifiedGimbalPitch() override          { return _cameraSection.specifiedGimbalPitch(); }
    bool            exitCoordinateSameAsEntry() const override { return true; }
    void            setCoordinate(const QGeoCoordinate& coordinate) override;
    void            setSequenceNumber(int sequenceNumber) override;
    int             lastSequenceNumber() const override;
    void            save(QJsonArray& missionItems) override;
    QString         mapVisualQML() const override            { return QStringLiteral("SimpleItemMapVisual.qml"); }
    void            appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent, int groupTag) override;
    void            applyNewAltitude(double newAltitude) override { Q_UNUSED(newAltitude) }
    double          additionalTimeDelay() const override     { return 0; }

    // ComplexMissionItem
    QString patternName() const override                     { return QString(); }
    bool    terrainCollision() const override                { return false; }
    double  minAMSLAltitude() const override                 { return _plannedHomePositionCoordinate.altitude(); }
    double  maxAMSLAltitude() const override                 { return _plannedHomePositionCoordinate.altitude(); }
    double  complexDistance() const override                 { return 0; }
    bool    load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString) override;
    bool    isSingleItem() const override                    { return true; }
    double  greatestDistanceTo(const QGeoCoordinate& other) const override { Q_UNUSED(other) return 0; }

    static constexpr const char* _plannedHomePositionAltitudeName = "PlannedHomePositionAltitude";
    static constexpr const char* _missionAltitudeName             = "MissionAltitude";
    static constexpr const char* _missionEndActionName            = "MissionEndAction";
    static constexpr const char* _missionBoatEndActionName        = "MissionBoatEndAction";

signals:
    // Whether the mission-wide speed section sets a flight speed.
    void specifyMissionFlightSpeedChanged(bool specifyMissionFlightSpeed);
    void missionEndActionChanged();
    void flyViewHomePositionChanged(QGeoCoordinate coordinate);

private slots:
    void _setDirtyAndUpdateLastSequenceNumber();
    void _setDirty();
    void _sectionDirtyChanged(bool dirty);
    void _updateAltitudeInCoordinate(QVariant value);
    void _setHomeAltFromTerrain(double terrainAltitude);
    void _setCoordinateWorker(QGeoCoordinate coordinate);
    void _updateHomePosition(QGeoCoordinate homePosition);
    void _setAltitudeMode();
    void _setAltitudeDefaultValue();

private:
    void _managerVehicleChanged(Vehicle* managerVehicle);
    MissionEndAction _missionEndAction() const;
    bool _boatControllerVehicle() const;
    // The plan's manager vehicle now: it changes when a vehicle connects to an offline
    // plan or goes away.
    Vehicle* _managerVehicle() const;
    // A vehicle whose mission ends without an end action (fixed-wing, VTOL, ...).
    bool _noEndActionVehicle() const;
    // The coordinate, at the altitude field's altitude when it has none of its own.
    QGeoCoordinate _withPlannedAltitude(QGeoCoordinate coordinate) const;

    QMetaObject::Connection _homePositionConnection;
    QGeoCoordinate  _plannedHomePositionCoordinate;
    QGeoCoordinate  _flyViewHomePosition;
    Fact            _missionAltitudeFact;
    Fact            _plannedHomePositionAltitudeFact;
    Fact            _missionEndActionFact;
    int             _sequenceNumber = 0;
    bool            _followingVehicle = false;
    // The mission altitude holds a value set on purpose (typed, or a file's), not the
    // default: a change of frame or of the home leaves it.
    bool            _missionAltitudeChosen = false;
    bool            _settingDefaultAltitude = false;
    CameraSection   _cameraSection;
    SpeedSection    _speedSection;

    static QMap<QString, FactMetaData*> _metaDataMap;
};
