#pragma once

#include "OrvaneQmlGlobal.h"
#include "QmlObjectListModel.h"

#include <QGeoCoordinate>
#include <QObject>

class KMLPlanDomDocument;
class PlanMasterController;
class QFile;

// The plan's mission: what its items read of it while they are edited. It keeps the
// planned home position (the mission settings item's coordinate), the plan's global
// altitude mode, its list of items and the count of complex items whose flight path collides with
// terrain, and carries the request for a new terrain profile.
class MissionController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate plannedHomePosition READ plannedHomePosition NOTIFY plannedHomePositionChanged)
    Q_PROPERTY(OrvaneQmlGlobal::AltitudeMode globalAltitudeMode READ globalAltitudeMode WRITE setGlobalAltitudeMode NOTIFY globalAltitudeModeChanged)
    Q_PROPERTY(bool complexItemsColliding READ complexItemsColliding NOTIFY complexItemsCollidingChanged)
    Q_PROPERTY(QmlObjectListModel* visualItems READ visualItems CONSTANT)

public:
    // The mission state before an item, handed to each item while the plan is walked.
    // NaN yaw or pitch: none is set.
    struct _MissionFlightStatus_t {
        double vehicleSpeed = 0;
        double gimbalYaw = qQNaN();
        double gimbalPitch = qQNaN();
    };

    explicit MissionController(PlanMasterController* masterController, QObject* parent = nullptr);

    PlanMasterController* masterController() const { return _masterController; }

    // The plan's items, the mission settings item first; the list does not own them.
    QmlObjectListModel* visualItems() { return &_visualItems; }
    // Nothing planned yet: at most the mission settings item.
    bool isEmpty() const { return _visualItems.count() <= 1; }

    QGeoCoordinate plannedHomePosition() const { return _plannedHomePosition; }
    void setPlannedHomePosition(const QGeoCoordinate& coordinate);

    OrvaneQmlGlobal::AltitudeMode globalAltitudeMode() const { return _globalAltitudeMode; }
    OrvaneQmlGlobal::AltitudeMode globalAltitudeModeDefault() const;
    void setGlobalAltitudeMode(OrvaneQmlGlobal::AltitudeMode mode);

    // Builds a mission of plain waypoints, one per point of a GPX file, into visualItems
    // (expected empty): the mission settings item, then the waypoints numbered from 1.
    // GPX elevations are above mean sea level, so the waypoints take them as absolute
    // altitudes. False with the reason when the file gives no point.
    bool _loadGPXFile(QFile& file, QmlObjectListModel* visualItems, QString& errorString);

    // Adds the plan's items, their flight path and the patterns' own shapes to a KML
    // export.
    void addMissionToKML(KMLPlanDomDocument& document);

    // One up for true, one down for false.
    void setComplexItemsColliding(bool colliding);
    int complexItemsCollidingCount() const { return _collidingComplexItems; }
    bool complexItemsColliding() const { return _collidingComplexItems > 0; }

signals:
    void plannedHomePositionChanged(QGeoCoordinate plannedHomePosition);
    void globalAltitudeModeChanged();
    void complexItemsCollidingChanged(bool colliding);
    void recalcTerrainProfile();

private:
    PlanMasterController* _masterController;
    QGeoCoordinate _plannedHomePosition;
    OrvaneQmlGlobal::AltitudeMode _globalAltitudeMode = OrvaneQmlGlobal::AltitudeModeRelative;
    int _collidingComplexItems = 0;
    QmlObjectListModel _visualItems;
};
