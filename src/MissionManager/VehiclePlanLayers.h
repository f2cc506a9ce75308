#pragma once

#include <QGeoCoordinate>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVector>

class MissionController;
class Vehicle;

/// What a vehicle holds of its plan, as the fly view's map draws it: the mission as
/// the vehicle stores it (the flight path through its positional items, a marker per
/// such item and the item it flies now), the geofence (inclusion and exclusion
/// polygons and circles, the breach return point) and the rally points; and the
/// mission time left. Read from the vehicle's mission, geofence and rally point
/// managers, and rebuilt whenever a transfer of theirs ends.
///
/// The lists are plain values for map item views: each entry of `missionItems` has
/// "sequence" (the vehicle's item number), "label" (the number the operator sees: the
/// number the plan gives the item it belongs to, so that the items of a pattern, a
/// landing's loiter and touchdown say, share their pattern's number),
/// "command" and "coordinate"; `fencePolygons` entries "path" and "inclusion";
/// `fenceCircles` entries "center", "radius" (metres) and "inclusion".
class VehiclePlanLayers : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Vehicle*       vehicle                  READ vehicle                  WRITE setVehicle NOTIFY vehicleChanged)
    /// The fly view's plan of the vehicle's mission, whose items give the labels: the plan
    /// numbers its items as the plan view does, a pattern once. Without it, or while it
    /// does not hold the vehicle's mission yet, every positional item but a point of
    /// interest takes a number of its own.
    Q_PROPERTY(MissionController* missionController READ missionController WRITE setMissionController NOTIFY missionControllerChanged)
    Q_PROPERTY(QVariantList   missionItems             READ missionItems             NOTIFY missionChanged)
    Q_PROPERTY(QVariantList   missionPath              READ missionPath              NOTIFY missionChanged)
    Q_PROPERTY(int            currentIndex             READ currentIndex             NOTIFY currentChanged)
    Q_PROPERTY(int            currentSequence          READ currentSequence          NOTIFY currentChanged)
    Q_PROPERTY(QGeoCoordinate currentCoordinate        READ currentCoordinate        NOTIFY currentChanged)
    Q_PROPERTY(QVariantList   fencePolygons            READ fencePolygons            NOTIFY fenceChanged)
    Q_PROPERTY(QVariantList   fenceCircles             READ fenceCircles             NOTIFY fenceChanged)
    Q_PROPERTY(QGeoCoordinate breachReturnPoint        READ breachReturnPoint        NOTIFY fenceChanged)
    Q_PROPERTY(QVariantList   rallyPoints              READ rallyPoints              NOTIFY rallyPointsChanged)
    Q_PROPERTY(bool           missionTimerActive       READ missionTimerActive       NOTIFY missionTimeChanged)
    Q_PROPERTY(QString        remainingMissionTimeText READ remainingMissionTimeText NOTIFY missionTimeChanged)

public:
    explicit VehiclePlanLayers(QObject* parent = nullptr);
    ~VehiclePlanLayers() override;

    Vehicle* vehicle() const { return _vehicle; }
    void setVehicle(Vehicle* vehicle);
    MissionController* missionController() const { return _missionController; }
    void setMissionController(MissionController* missionController);

    QVariantList   missionItems() const       { return _missionItems; }
    QVariantList   missionPath() const        { return _missionPath; }
    /// The item the vehicle reports as current (MISSION_CURRENT), -1 before it does.
    int            currentIndex() const       { return _currentIndex; }
    /// The positional item marked as current: the current item itself, or, while the
    /// vehicle runs an item without a position (a speed change, a region of interest),
    /// the next one it flies to. -1 when there is none.
    int            currentSequence() const    { return _currentSequence; }
    QGeoCoordinate currentCoordinate() const  { return _currentCoordinate; }
    QVariantList   fencePolygons() const      { return _fencePolygons; }
    QVariantList   fenceCircles() const       { return _fenceCircles; }
    QGeoCoordinate breachReturnPoint() const  { return _breachReturnPoint; }
    QVariantList   rallyPoints() const        { return _rallyPoints; }
    bool           missionTimerActive() const;
    /// The remaining time in whole seconds, rounded up, as "1h 55m 31s", "48m 31s" or "35s".
    QString        remainingMissionTimeText() const;

signals:
    void vehicleChanged();
    void missionControllerChanged();
    void missionChanged();
    void currentChanged();
    void fenceChanged();
    void rallyPointsChanged();
    void missionTimeChanged();

private:
    void _connectVehicle();
    void _disconnectVehicle();
    void _vehicleDestroyed();
    void _updateMission();
    void _updateCurrent();
    void _updateFence();
    void _updateRallyPoints();
    // The plan's number of the item of the vehicle's mission at that sequence number, for
    // items in the vehicle's order; -1 when the plan does not hold the vehicle's mission.
    class PlanNumbers;

    QPointer<Vehicle>               _vehicle;
    QVector<QMetaObject::Connection> _connections;
    QPointer<MissionController>     _missionController;
    QMetaObject::Connection         _missionControllerConnection;

    QVariantList    _missionItems;
    QVariantList    _missionPath;
    QVector<int>    _positionalSequences;   // in mission order, beside _missionItems
    int             _currentIndex = -1;
    int             _currentSequence = -1;
    QGeoCoordinate  _currentCoordinate;
    QVariantList    _fencePolygons;
    QVariantList    _fenceCircles;
    QGeoCoordinate  _breachReturnPoint;
    QVariantList    _rallyPoints;
};
