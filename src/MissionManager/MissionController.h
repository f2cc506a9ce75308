#pragma once

#include "OrvaneQmlGlobal.h"
#include "PlanElementController.h"
#include "QmlObjectListModel.h"

#include <QGeoCoordinate>
#include <QObject>

class KMLPlanDomDocument;
class MissionSettingsItem;
class PlanMasterController;
class QFile;
class TakeoffMissionItem;

// The plan's mission: what its items read of it while they are edited. It keeps the
// planned home position (the mission settings item's coordinate), the plan's global
// altitude mode, its list of items and the count of complex items whose flight path collides with
// terrain, and carries the request for a new terrain profile.
class MissionController : public PlanElementController
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate plannedHomePosition READ plannedHomePosition NOTIFY plannedHomePositionChanged)
    Q_PROPERTY(OrvaneQmlGlobal::AltitudeMode globalAltitudeMode READ globalAltitudeMode WRITE setGlobalAltitudeMode NOTIFY globalAltitudeModeChanged)
    Q_PROPERTY(bool complexItemsColliding READ complexItemsColliding NOTIFY complexItemsCollidingChanged)
    Q_PROPERTY(QmlObjectListModel* visualItems READ visualItems CONSTANT)
    Q_PROPERTY(double missionDistance READ missionDistance NOTIFY missionDistanceChanged)
    Q_PROPERTY(double minAMSLAltitude READ minAMSLAltitude NOTIFY minAMSLAltitudeChanged)
    Q_PROPERTY(double maxAMSLAltitude READ maxAMSLAltitude NOTIFY maxAMSLAltitudeChanged)

public:
    // The mission state before an item, handed to each item while the plan is walked.
    // NaN yaw or pitch: none is set.
    struct _MissionFlightStatus_t {
        double vehicleSpeed = 0;
        double gimbalYaw = qQNaN();
        double gimbalPitch = qQNaN();
    };

    explicit MissionController(PlanMasterController* masterController, QObject* parent = nullptr);

    // The plan element's operations; the bodies here are the seam's until the whole
    // controller lands.
    void save(QJsonObject& json) override;
    bool load(const QJsonObject& json, QString& errorString) override;
    void loadFromVehicle() override {}
    void removeAll() override {}
    bool showPlanFromManagerVehicle() override { return false; }
    bool supported() const override { return true; }
    bool containsItems() const override { return !isEmpty(); }
    bool syncInProgress() const override { return false; }
    void sendToVehicle() override {}
    void removeAllFromVehicle() override {}

    // The plan's items, the mission settings item first; the list does not own them.
    QmlObjectListModel* visualItems() { return &_visualItems; }
    // Nothing planned yet: at most the mission settings item.
    bool isEmpty() const { return _visualItems.count() <= 1; }
    // The mission settings item heading the list, and the plan's takeoff item; null without.
    MissionSettingsItem* settingsItem() const;
    TakeoffMissionItem* takeoffMissionItem() const;

    // The mission's flown distance (metres) and the lowest and highest AMSL altitudes of
    // its flight path, as the recomputation of the flight status finds them. The terrain
    // profile is active after it for missions of at most kMaxTerrainProfileDistance.
    double missionDistance() const { return _missionDistance; }
    double minAMSLAltitude() const { return _minAMSLAltitude; }
    double maxAMSLAltitude() const { return _maxAMSLAltitude; }
    void setMissionFlightSummary(double missionDistance, double minAMSLAltitude, double maxAMSLAltitude);

    static constexpr double kMaxTerrainProfileDistance = 300000.0;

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
    void visualItemsChanged();
    void terrainProfileActiveChanged(bool isActive);
    void missionDistanceChanged(double missionDistance);
    void minAMSLAltitudeChanged(double minAMSLAltitude);
    void maxAMSLAltitudeChanged(double maxAMSLAltitude);

private:
    QGeoCoordinate _plannedHomePosition;
    OrvaneQmlGlobal::AltitudeMode _globalAltitudeMode = OrvaneQmlGlobal::AltitudeModeRelative;
    int _collidingComplexItems = 0;
    double _missionDistance = 0;
    double _minAMSLAltitude = 0;
    double _maxAMSLAltitude = 0;
    QmlObjectListModel _visualItems;
};
