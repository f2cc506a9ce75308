// MissionController: what of the mission the plan's own geofence leaves out. A vehicle
// checks the positions of a mission against its fence after it took it, and refuses the
// whole mission for one waypoint outside; the legs between them it does not check, and
// takes a mission whose leg runs through an exclusion zone, to stop at the fence in
// flight. It ignores the shapes of its fence that leave its home out. The plan view says
// all of it before the upload, naming the items as its list does.

#include "MissionController.h"

#include "ComplexMissionItem.h"
#include "FlightPathSegment.h"
#include "GeoFenceController.h"
#include "MissionItem.h"
#include "OrvFenceCircle.h"
#include "OrvFencePolygon.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SimpleMissionItem.h"
#include "Vehicle.h"
#include "VisualItemTitle.h"
#include "VisualMissionItem.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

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

bool positioned(const VisualMissionItem* item)
{
    return item->specifiesCoordinate() && !item->isStandaloneCoordinate() && item->coordinate().isValid();
}

} // namespace

MissionController::_FenceWalker::_FenceWalker(const MissionController* controller)
{
    GeoFenceController* fence = controller->_masterController ? controller->_masterController->geoFenceController() : nullptr;
    if (!fence) {
        return;
    }
    // The vehicle weighs its fence against its home: a shape that leaves the home out of
    // the fence it leaves out itself, and says only that its fence does not contain its
    // home. The plan says which, named as the fence's list names them.
    const QGeoCoordinate home = controller->plannedHomePosition();
    _fence.setHome(home);
    const auto leftOut = [this](FenceGeometry::Added added, const QString& name, bool inclusion) {
        if (added == FenceGeometry::ShapeLeftOutByHome) {
            _warn(inclusion ? tr("%1, an inclusion fence, does not contain the planned home: the vehicle ignores it.").arg(name)
                            : tr("%1, an exclusion fence, contains the planned home: the vehicle ignores it.").arg(name));
        }
    };
    for (int i = 0; i < fence->polygons()->count(); i++) {
        if (const auto* polygon = fence->polygons()->value<OrvFencePolygon*>(i)) {
            leftOut(_fence.addPolygon(polygon->coordinateList(), polygon->inclusion()), tr("Polygon %1").arg(i + 1),
                    polygon->inclusion());
        }
    }
    for (int i = 0; i < fence->circles()->count(); i++) {
        if (auto* circle = fence->circles()->value<OrvFenceCircle*>(i)) {
            leftOut(_fence.addCircle(circle->center(), circle->radius()->rawValue().toDouble(), circle->inclusion()),
                    tr("Circle %1").arg(i + 1), circle->inclusion());
        }
    }
    if (_fence.isEmpty()) {
        return;
    }
    _returnAtEnd = controller->_visualItems && controller->_visualItems->count() > 0
        && _endActionReturns(controller->_visualItems->value<VisualMissionItem*>(0));
    // As the map draws the legs: a rover sets out from home, another vehicle only when it
    // takes off there.
    _linkHome = controller->_managerVehicle && controller->_managerVehicle->rover();
    if (home.isValid()) {
        _place(home, tr("the planned home"), _home);
    }
}

void MissionController::_FenceWalker::_place(const QGeoCoordinate& coordinate, const QString& name, Position& position) const
{
    position.valid = true;
    position.name = name;
    _fence.place(coordinate, position.placed);
    position.fault = false;
}

void MissionController::_FenceWalker::_warn(const QString& warning)
{
    if (_warnings.count() < kMaxFenceWarnings) {
        _warnings << warning;
    } else {
        ++_untold;
    }
}

void MissionController::_FenceWalker::_leg(const Position& from, const Position& to)
{
    // A position the fence leaves out is warned of already, and the vehicle refuses the
    // mission for it.
    if (from.fault || to.fault) {
        return;
    }
    switch (_fence.legFault(from.placed, to.placed)) {
    case FenceGeometry::None:
        break;
    case FenceGeometry::InsideExclusion:
        _warn(tr("The leg from %1 to %2 passes through an exclusion fence: the vehicle takes the mission and meets "
                 "the fence in flight.")
                  .arg(from.name, to.name));
        break;
    case FenceGeometry::OutsideInclusion:
        _warn(tr("The leg from %1 to %2 leaves the inclusion fence: the vehicle takes the mission and meets the fence "
                 "in flight.")
                  .arg(from.name, to.name));
        break;
    }
}

void MissionController::_FenceWalker::_flyOn()
{
    if (_last.valid) {
        _leg(_last, _next);
    } else if (!_sawPosition && _linkHome && _home.valid) {
        _leg(_home, _next);
    }
    _sawPosition = true;
    // Swapped, each keeps its own buffers for the next position.
    std::swap(_last, _next);
}

void MissionController::_FenceWalker::step(QmlObjectListModel* items, int index)
{
    if (_fence.isEmpty()) {
        return;
    }
    auto* item = items->value<VisualMissionItem*>(index);
    if (_pattern.item) {
        if (_pattern.item == item) {
            _patternShare();
            return;
        }
        // Another item at its place: the walk is set up again before it goes on.
        _pattern = Pattern();
    }
    if (!item) {
        return;
    }
    _lastLanded = _endsLanded(item);
    const auto* simple = qobject_cast<const SimpleMissionItem*>(item);
    if (simple && !_returned) {
        const int command = simple->command();
        if (command == MAV_CMD_NAV_TAKEOFF || command == MAV_CMD_NAV_VTOL_TAKEOFF) {
            if (!_sawPosition) {
                _linkHome = true;
            }
        } else if (command == MAV_CMD_NAV_RETURN_TO_LAUNCH) {
            // The way back home, and nothing flown after it.
            if (_last.valid && _home.valid) {
                _leg(_last, _home);
            }
            _returned = true;
        }
    }
    const bool placed = positioned(item);
    const QString name = visualItemTitle(item);

    if (item->isSimpleItem()) {
        if (!placed) {
            return;
        }
        _place(item->coordinate(), name, _next);
        switch (_fence.pointFault(_next.placed)) {
        case FenceGeometry::None:
            break;
        case FenceGeometry::OutsideInclusion:
            _next.fault = true;
            _warn(tr("%1 lies outside the inclusion fence: the vehicle refuses the mission.").arg(name));
            break;
        case FenceGeometry::InsideExclusion:
            _next.fault = true;
            _warn(tr("%1 lies inside an exclusion fence: the vehicle refuses the mission.").arg(name));
            break;
        }
        if (!_returned) {
            _flyOn();
        }
        return;
    }

    // A pattern: every position it flies to, then its own path, a share a step.
    _pattern.item = item;
    _pattern.name = name;
    _pattern.placed = placed;
    if (const auto* complex = qobject_cast<const ComplexMissionItem*>(item)) {
        complex->appendItemPositions(_pattern.positions);
    } else {
        QObject parent;
        QList<MissionItem*> missionItems;
        item->appendMissionItems(missionItems, &parent, 0);
        for (const MissionItem* missionItem : qAsConst(missionItems)) {
            _pattern.positions.append({ missionItem->command(), missionItem->param5(), missionItem->param6() });
        }
    }
    _patternShare();
}

void MissionController::_FenceWalker::_patternShare()
{
    const VisualMissionItem* item = _pattern.item;
    const auto* pattern = qobject_cast<const ComplexMissionItem*>(item);
    int share = kPatternShare;
    if (!_pattern.alongPath) {
        const QVector<MissionItemPosition>& positions = _pattern.positions;
        const int shapes = _fence.shapeCount();
        if (_pattern.next == 0) {
            _pattern.laidAt.reserve(positions.count());
            _pattern.laid.reserve(positions.count() * shapes);
        }
        for (; _pattern.next < positions.count() && share > 0; ++_pattern.next, --share) {
            const MissionItemPosition& position = positions[_pattern.next];
            if (fencedCommand(position.command)) {
                const double noAltitude = std::numeric_limits<double>::quiet_NaN();
                if (_fence.place(position.latitude, position.longitude, noAltitude, _legFrom)) {
                    _pattern.laidAt.append({ position.latitude, position.longitude });
                    _pattern.laid.append(_legFrom);
                }
                _pattern.fault = _fence.pointFault(_legFrom);
                if (_pattern.fault != FenceGeometry::None) {
                    break;
                }
            }
        }
        if (_pattern.fault == FenceGeometry::None && _pattern.next < positions.count()) {
            return;
        }
        const QString& name = _pattern.name;
        if (_pattern.fault == FenceGeometry::OutsideInclusion) {
            _warn(tr("%1 leaves the inclusion fence: the vehicle refuses the mission.").arg(name));
        } else if (_pattern.fault == FenceGeometry::InsideExclusion) {
            _warn(tr("%1 enters an exclusion fence: the vehicle refuses the mission.").arg(name));
        }
        if (!_pattern.placed || _returned) {
            _pattern = Pattern();
            return;
        }
        if (pattern && pattern->isIncomplete()) {
            // Not laid out yet: no leg into it, and none out of it to the next item.
            _last.valid = false;
            _sawPosition = true;
            _pattern = Pattern();
            return;
        }
        // Into the pattern, along its own path, and on from where it ends.
        _place(item->coordinate(), name, _next);
        _next.fault = _fence.pointFault(_next.placed) != FenceGeometry::None;
        _flyOn();
        _pattern.alongPath = true;
        _pattern.next = 0;
        if (!pattern || _pattern.fault != FenceGeometry::None) {
            _patternEnd();
            return;
        }
    }
    // Its path's legs the fence stops the vehicle on, counted.
    QmlObjectListModel* segments = const_cast<ComplexMissionItem*>(pattern)->flightPathSegments();
    for (; _pattern.next < segments->count() && share > 0; ++_pattern.next, --share) {
        // The pattern's own list holds its segments only.
        const auto* segment = static_cast<const FlightPathSegment*>(segments->get(_pattern.next));
        const QGeoCoordinate from = segment ? segment->coordinate1() : QGeoCoordinate();
        const QGeoCoordinate to = segment ? segment->coordinate2() : QGeoCoordinate();
        if (!from.isValid() || !to.isValid()) {
            continue;
        }
        // A path's legs follow on from each other: the end of one is laid out once.
        if (_pattern.placedAt.isValid() && from == _pattern.placedAt) {
            std::swap(_legFrom, _legTo);
        } else if (!_placedBefore(from, _legFrom)) {
            _fence.place(from, _legFrom);
        }
        if (!_placedBefore(to, _legTo)) {
            _fence.place(to, _legTo);
        }
        _pattern.placedAt = to;
        switch (_fence.legFault(_legFrom, _legTo)) {
        case FenceGeometry::None:
            break;
        case FenceGeometry::InsideExclusion:
            ++_pattern.throughExclusion;
            break;
        case FenceGeometry::OutsideInclusion:
            ++_pattern.outOfInclusion;
            break;
        }
    }
    if (_pattern.next < segments->count()) {
        return;
    }
    const QString& name = _pattern.name;
    if (_pattern.throughExclusion > 0) {
        _warn(tr("%1 passes through an exclusion fence on %n of its legs: the vehicle takes the mission and meets the "
                 "fence in flight.", nullptr, _pattern.throughExclusion)
                  .arg(name));
    }
    if (_pattern.outOfInclusion > 0) {
        _warn(tr("%1 leaves the inclusion fence on %n of its legs: the vehicle takes the mission and meets the fence "
                 "in flight.", nullptr, _pattern.outOfInclusion)
                  .arg(name));
    }
    _patternEnd();
}

bool MissionController::_FenceWalker::_placedBefore(const QGeoCoordinate& coordinate, FenceGeometry::Placed& placed)
{
    // The path runs through the positions in their order, with a few of its own between.
    constexpr int kLookAhead = 4;
    const QPair<double, double> at(coordinate.latitude(), coordinate.longitude());
    const int shapes = _fence.shapeCount();
    const int end = std::min(_pattern.reuse + kLookAhead, static_cast<int>(_pattern.laidAt.count()));
    for (int i = _pattern.reuse; i < end; ++i) {
        if (_pattern.laidAt[i] == at) {
            placed.resize(shapes);
            std::copy_n(_pattern.laid.constBegin() + i * shapes, shapes, placed.begin());
            _pattern.reuse = i + 1;
            return true;
        }
    }
    return false;
}

void MissionController::_FenceWalker::_patternEnd()
{
    const VisualMissionItem* item = _pattern.item;
    const QGeoCoordinate exit = item->exitCoordinateSameAsEntry() || !item->exitCoordinate().isValid() ? item->coordinate()
                                                                                                       : item->exitCoordinate();
    _place(exit, _pattern.name, _last);
    _last.fault = _fence.pointFault(_last.placed) != FenceGeometry::None;
    _pattern = Pattern();
}

QStringList MissionController::_FenceWalker::answer()
{
    if (!_ended) {
        _ended = true;
        // The end action's way home, as a return item's.
        if (_returnAtEnd && !_returned && !_lastLanded && _last.valid && _home.valid) {
            _leg(_last, _home);
        }
    }
    if (_untold == 0) {
        return _warnings;
    }
    return _warnings
        + QStringList { tr("The fence meets %n more of the mission's items and legs.", nullptr, _untold) };
}

QStringList MissionController::fenceWarnings() const
{
    _FenceWalker walker(this);
    for (int i = 1; _visualItems && i < _visualItems->count(); ++i) {
        do {
            walker.step(_visualItems, i);
        } while (walker.midItem());
    }
    return walker.answer();
}
