// MissionController: the items the plan's own geofence leaves out. A vehicle checks a
// mission against its fence after it took it and refuses the whole mission for one
// waypoint outside: the plan view says so before the upload, naming the item.

#include "MissionController.h"

#include "ComplexMissionItem.h"
#include "GeoFenceController.h"
#include "MissionItem.h"
#include "OrvFenceCircle.h"
#include "OrvFencePolygon.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "VisualItemTitle.h"
#include "VisualMissionItem.h"

#include <QVector>

namespace {

// The fence as the vehicle holds it: a point is inside when it lies inside at least one
// inclusion shape (or there is none) and inside no exclusion shape.
struct FenceShapes {
    QVector<OrvFencePolygon*> polygons;
    QVector<OrvFenceCircle*> circles;
    bool hasInclusion = false;

    bool empty() const { return polygons.isEmpty() && circles.isEmpty(); }

    enum Fault { None, OutsideInclusion, InsideExclusion };

    Fault fault(const QGeoCoordinate& point) const
    {
        bool included = !hasInclusion;
        for (OrvFencePolygon* polygon : polygons) {
            if (polygon->containsCoordinate(point)) {
                if (!polygon->inclusion()) {
                    return InsideExclusion;
                }
                included = true;
            }
        }
        for (OrvFenceCircle* circle : circles) {
            if (circle->center().distanceTo(point) < circle->radius()->rawValue().toDouble()) {
                if (!circle->inclusion()) {
                    return InsideExclusion;
                }
                included = true;
            }
        }
        return included ? None : OutsideInclusion;
    }
};

FenceShapes fenceShapes(GeoFenceController* fence)
{
    FenceShapes shapes;
    for (int i = 0; i < fence->polygons()->count(); i++) {
        auto* polygon = fence->polygons()->value<OrvFencePolygon*>(i);
        // Fewer than three vertices enclose nothing: the vehicle takes no such fence.
        if (polygon && polygon->count() >= 3) {
            shapes.polygons << polygon;
            shapes.hasInclusion |= polygon->inclusion();
        }
    }
    for (int i = 0; i < fence->circles()->count(); i++) {
        auto* circle = fence->circles()->value<OrvFenceCircle*>(i);
        if (circle && circle->center().isValid() && circle->radius()->rawValue().toDouble() > 0) {
            shapes.circles << circle;
            shapes.hasInclusion |= circle->inclusion();
        }
    }
    return shapes;
}

// The mission commands the vehicle flies to a position of, which its fence check weighs.
bool fencedCommand(int command)
{
    switch (command) {
    case MAV_CMD_NAV_WAYPOINT:
    case MAV_CMD_NAV_LOITER_UNLIM:
    case MAV_CMD_NAV_LOITER_TURNS:
    case MAV_CMD_NAV_LOITER_TIME:
    case MAV_CMD_NAV_LAND:
    case MAV_CMD_NAV_TAKEOFF:
    case MAV_CMD_NAV_LOITER_TO_ALT:
    case MAV_CMD_NAV_VTOL_TAKEOFF:
    case MAV_CMD_NAV_VTOL_LAND:
        return true;
    default:
        return false;
    }
}

} // namespace

QStringList MissionController::fenceWarnings() const
{
    QStringList warnings;
    GeoFenceController* fence = _masterController ? _masterController->geoFenceController() : nullptr;
    if (!fence || !_visualItems) {
        return warnings;
    }
    const FenceShapes shapes = fenceShapes(fence);
    if (shapes.empty()) {
        return warnings;
    }
    for (int i = 1; i < _visualItems->count(); ++i) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        if (!item) {
            continue;
        }
        const QString name = visualItemTitle(item);
        FenceShapes::Fault fault = FenceShapes::None;
        if (item->isSimpleItem()) {
            if (item->specifiesCoordinate() && !item->isStandaloneCoordinate() && item->coordinate().isValid()) {
                fault = shapes.fault(item->coordinate());
            }
            if (fault == FenceShapes::OutsideInclusion) {
                warnings << tr("%1 lies outside the inclusion fence: the vehicle refuses the mission.").arg(name);
            } else if (fault == FenceShapes::InsideExclusion) {
                warnings << tr("%1 lies inside an exclusion fence: the vehicle refuses the mission.").arg(name);
            }
            continue;
        }
        // A pattern: every position it flies to.
        QObject parent;
        QList<MissionItem*> missionItems;
        item->appendMissionItems(missionItems, &parent, 0);
        for (const MissionItem* missionItem : qAsConst(missionItems)) {
            if (fencedCommand(missionItem->command())) {
                fault = shapes.fault(QGeoCoordinate(missionItem->param5(), missionItem->param6()));
                if (fault != FenceShapes::None) {
                    break;
                }
            }
        }
        if (fault == FenceShapes::OutsideInclusion) {
            warnings << tr("%1 leaves the inclusion fence: the vehicle refuses the mission.").arg(name);
        } else if (fault == FenceShapes::InsideExclusion) {
            warnings << tr("%1 enters an exclusion fence: the vehicle refuses the mission.").arg(name);
        }
    }
    return warnings;
}
