// MissionController: flight-path segments, waypoint labels and the mission's flight status.

#include "MissionController.h"

#include "AppSettings.h"
#include "ComplexMissionItem.h"
#include "FirmwarePlugin.h"
#include "FlightPathSegment.h"
#include "LandingComplexItem.h"
#include "MissionSettingsItem.h"
#include "ParameterManager.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "SimpleMissionItem.h"
#include "Utility/LoopPass.h"
#include "Vehicle.h"
#include "VisualMissionItem.h"
#include "Utility/DeleteInBatches.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Seconds to cover a distance at a speed; none (0) without a usable speed, so that a
// vehicle that reports no default speed adds no infinite time to the mission.
double legTime(double distance, double speed)
{
    return speed > 0 && std::isfinite(speed) ? distance / speed : 0;
}

// A speed an item may set: positive and finite. MAVLink's -1 ("no change") and a 0 do
// not change the speed the legs are flown at.
bool usableSpeed(double speed)
{
    return std::isfinite(speed) && speed > 0;
}

// The battery figures need a capacity and amp-minutes to spend; a warning level of
// 100 % leaves none, and the mission then has no battery estimate.
bool batteryEstimated(const MissionController::_MissionFlightStatus_t& status)
{
    return status.mAhBattery != 0 && status.ampMinutesAvailable > 0 && std::isfinite(status.ampMinutesAvailable);
}

bool isTakeoffCommand(int command)
{
    return command == MAV_CMD_NAV_TAKEOFF || command == MAV_CMD_NAV_VTOL_TAKEOFF;
}

double parameterOrZero(Vehicle* vehicle, const QString& name)
{
    ParameterManager* parameters = vehicle ? vehicle->parameterManager() : nullptr;
    if (!parameters || !parameters->parameterExists(-1, name)) {
        return 0;
    }
    return parameters->getParameter(-1, name)->rawValue().toDouble();
}

double batteryTimeRemaining(FactGroup* battery)
{
    Fact* fact = battery ? battery->getFact(QStringLiteral("timeRemaining")) : nullptr;
    return fact ? fact->rawValue().toDouble() : qQNaN();
}

}   // namespace

// ---- flight-path segments

// A rebuild of the flight-path segments: the walk over the items and what it has made so
// far. Nothing of it is shown until the walk is over; then it replaces the controller's
// table and lists in one step.
struct MissionController::SegmentBuild {
    QPointer<QmlObjectListModel> items;
    QList<QMetaObject::Connection> itemListConnections;
    int walks = 0;          // walks begun; a newer request begins the walk again
    bool spread = false;    // the walk has gone on over a turn: the lists take the new segments whole

    // Where the build is: walking the items, then sorting out the segments the new table
    // leaves out, then the swap (a turn of its own once the build has gone on over turns).
    enum class Stage { Walk, SortOut, Swap };
    Stage stage = Stage::Walk;

    // Segments made by this build, by pair, with the from-item's land command at the time
    // (its first-end altitude follows from it). A walk begun again takes them back.
    struct Made {
        FlightPathSegment* segment = nullptr;
        bool fromLand = false;
    };
    QHash<VisualItemPair, Made> made;
    int madeTaken = 0;      // of them, those the walk has put in its table

    // The walk, as _recalcFlightPathSegments did it in one loop.
    int next = 1;
    VisualMissionItem* settingsItem = nullptr;
    VisualMissionItem* lastFlyThroughVI = nullptr;
    int lastFlyThroughIndex = 0;
    VisualItemPair lastSegmentVisualItemPair;
    bool haveLastSegmentPair = false;
    int segmentCount = 0;
    bool firstCoordinateNotFound = true;
    bool linkStartToHome = false;
    bool foundRTL = false;
    bool homePositionValid = false;
    bool previousItemIsIncomplete = false;
    bool hasVtolTakeoff = false;

    // What the walk gives.
    FlightPathSegmentHashTable table;
    QList<QObject*> segments;
    QList<QObject*> arrows;
    QVariantList waypointPath;
    // By position, each walked item and the segment that leaves it (none for most in the fly
    // view), set on the items at the swap.
    QVector<QPair<VisualMissionItem*, FlightPathSegment*>> leaving;
    FlightPathSegment* endToHomeSegment = nullptr;
    int linkedSegments = 0;
    int linkedArrows = 0;

    // The sorting out: the shown table as the walk ended (it shares the shown one's entries,
    // so that a change of those leaves this walk over it whole), and the segments of it and
    // of this build the new table leaves out.
    FlightPathSegmentHashTable shownTable;
    FlightPathSegmentHashTable::const_iterator shownAt;
    QHash<VisualItemPair, Made>::const_iterator madeAt;
    QVector<FlightPathSegment*> gone;               // in address order once sorted out
    QList<QObject*> goneInChildOrder;
    bool goneSortedOut = false;

    // What a walk begun again no longer needs goes over the turns after, not in this one.
    void letGoOfWalk(std::vector<BatchDeletion::Leftover>& leftovers)
    {
        if (table.count() > kSegmentSliceItems) {
            leftovers.push_back(BatchDeletion::hashLeftover(std::move(table)));
        }
        table = FlightPathSegmentHashTable();
        if (waypointPath.count() > kSegmentSliceItems) {
            leftovers.push_back(BatchDeletion::listLeftover(std::move(waypointPath)));
        }
        waypointPath = QVariantList();
    }

    void beginWalk(QmlObjectListModel* list, bool rover)
    {
        ++walks;
        stage = Stage::Walk;
        next = 1;
        settingsItem = list->value<VisualMissionItem*>(0);
        lastFlyThroughVI = settingsItem;
        lastFlyThroughIndex = 0;
        lastSegmentVisualItemPair = VisualItemPair();
        haveLastSegmentPair = false;
        segmentCount = 0;
        firstCoordinateNotFound = true;
        linkStartToHome = rover;
        foundRTL = false;
        homePositionValid = settingsItem->coordinate().isValid();
        previousItemIsIncomplete = false;
        hasVtolTakeoff = false;
        std::vector<BatchDeletion::Leftover> leftovers;
        letGoOfWalk(leftovers);
        BatchDeletion::startTimed(nullptr, {}, kSegmentLetGoMsecs, std::move(leftovers));
        table.reserve(list->count());
        if (made.isEmpty()) {
            made.reserve(list->count());
        }
        segments.clear();
        arrows.clear();
        leaving.clear();
        leaving.reserve(list->count());
        leaving.append({ settingsItem, nullptr });
        endToHomeSegment = nullptr;
        linkedSegments = 0;
        linkedArrows = 0;
        madeTaken = 0;
        shownTable = FlightPathSegmentHashTable();
        gone.clear();
        goneInChildOrder.clear();
        goneSortedOut = false;
    }
};

void MissionController::SegmentBuildDeleter::operator()(SegmentBuild* build) const
{
    for (const QMetaObject::Connection& connection : qAsConst(build->itemListConnections)) {
        QObject::disconnect(connection);
    }
    delete build;
}

void MissionController::_recalcFlightPathSegments()
{
    _startSegmentBuild(false);
}

void MissionController::_recalcFlightPathSegmentsInOnePiece()
{
    _startSegmentBuild(true);
}

void MissionController::_startSegmentBuild(bool inOnePiece)
{
    if (!_visualItems || _visualItems->count() == 0) {
        _stopSegmentBuild();
        return;
    }
    if (_segmentBuild && _segmentBuild->items != _visualItems) {
        _stopSegmentBuild();
    }
    if (!_segmentBuild) {
        _segmentBuild.reset(new SegmentBuild);
        _segmentBuild->items = _visualItems;
        // A walk holds items of the list: a change of the list ends the walk (the change
        // asks for segments again). Items going may leave their addresses to new ones:
        // the segments made for them go too. Items coming or moving leave those made good
        // to take back.
        const auto itemsGoing = [this]() {
            if (_segmentBuild) {
                _stopSegmentBuild();
                emit _recalcFlightPathSegmentsSignal();
            }
        };
        const auto itemsComing = [this]() {
            if (_segmentBuild) {
                _segmentBuildTimer.stop();
                emit _recalcFlightPathSegmentsSignal();
            }
        };
        QList<QMetaObject::Connection>& connections = _segmentBuild->itemListConnections;
        connections << connect(_visualItems, &QAbstractItemModel::modelAboutToBeReset, this, itemsGoing)
                    << connect(_visualItems, &QAbstractItemModel::rowsAboutToBeRemoved, this, itemsGoing)
                    << connect(_visualItems, &QAbstractItemModel::rowsAboutToBeInserted, this, itemsComing)
                    << connect(_visualItems, &QAbstractItemModel::rowsAboutToBeMoved, this, itemsComing)
                    << connect(_visualItems, &QObject::destroyed, this, [this]() { _stopSegmentBuild(); });
        if (!_segmentBuildTimer.isSingleShot()) {
            // The walk goes on by a timer of no interval, so that the thread's other timers
            // have their turn between its slices.
            _segmentBuildTimer.setSingleShot(true);
            _segmentBuildTimer.setInterval(0);
            connect(&_segmentBuildTimer, &QTimer::timeout, this, [this]() {
                if (_segmentBuild) {
                    _runSegmentBuild(false);
                }
            });
        }
    }
    _segmentBuildTimer.stop();

    // A request while a walk runs begins it again for the plan as it is now; the segments
    // made so far are taken back. Under a steady stream of requests the walk after a few
    // given up goes in one piece, so that the segments do arrive.
    const bool rover = _managerVehicle && _managerVehicle->rover();
    _segmentBuild->beginWalk(_visualItems, rover);
    qCDebug(MissionControllerLog) << "_recalcFlightPathSegments homePositionValid" << _segmentBuild->homePositionValid;
    _runSegmentBuild(inOnePiece || _segmentBuild->walks > kSegmentWalkRestarts);
}

void MissionController::_runSegmentBuild(bool inOnePiece)
{
    SegmentBuild& build = *_segmentBuild;
    if (!inOnePiece && _flightPathSegmentsQueued) {
        // A newer request waits in the event queue: it begins the walk again, and the
        // plan before it is never shown.
        return;
    }
    SliceClock clock;
    int walked = 0;
    const auto sliceOver = [&]() {
        if (inOnePiece || ++walked < kSegmentSliceItems || !clock.over(kSegmentSliceMsecs)) {
            return false;
        }
        build.spread = true;
        _linkBuiltSegments(build);
        _segmentBuildTimer.start();
        return true;
    };
    if (build.stage == SegmentBuild::Stage::Walk) {
        while (_segmentBuildStep(build)) {
            if (sliceOver()) {
                return;
            }
        }
        _endSegmentWalk(build);
    }
    if (build.stage == SegmentBuild::Stage::SortOut) {
        while (_sortOutSegmentsStep(build)) {
            if (sliceOver()) {
                return;
            }
        }
        build.stage = SegmentBuild::Stage::Swap;
        if (build.spread && !inOnePiece) {
            // The swap takes a turn of its own.
            _segmentBuildTimer.start();
            return;
        }
    }
    _finishSegmentBuild();
}

// Links the segments made since the last slice to the lists they will be shown in, so that
// the lists take them whole when the walk is over.
void MissionController::_linkBuiltSegments(SegmentBuild& build)
{
    _simpleFlightPathSegments.linkAhead(build.segments.mid(build.linkedSegments), build.linkedSegments);
    build.linkedSegments = build.segments.count();
    _directionArrows.linkAhead(build.arrows.mid(build.linkedArrows), build.linkedArrows);
    build.linkedArrows = build.arrows.count();
}

// One item of the walk; false once there is none left to walk (or an RTL ended it).
bool MissionController::_segmentBuildStep(SegmentBuild& build)
{
    if (build.foundRTL || build.next >= _visualItems->count()) {
        return false;
    }
    const int i = build.next++;
    auto* visualItem = _visualItems->value<VisualMissionItem*>(i);
    auto* simpleItem = qobject_cast<SimpleMissionItem*>(visualItem);
    build.leaving.append({ visualItem, nullptr });

    if (simpleItem) {
        const int command = simpleItem->missionItem().command();
        if (isTakeoffCommand(command)) {
            build.hasVtolTakeoff = command == MAV_CMD_NAV_VTOL_TAKEOFF;
            if (build.firstCoordinateNotFound) {
                // The vehicle takes off from home: the first leg starts there.
                build.linkStartToHome = true;
            }
        } else if (command == MAV_CMD_NAV_RETURN_TO_LAUNCH) {
            build.foundRTL = true;
            return false;
        }
    }

    if (!visualItem->specifiesCoordinate() || visualItem->isStandaloneCoordinate()) {
        return true;
    }

    if (!visualItem->coordinate().isValid()) {
        // An item still waiting for its place (a takeoff of a plan template before
        // it is put on the map, a landing pattern before its landing point is
        // clicked) has no leg yet, and no point in the path the map draws.
        return true;
    }

    if (!simpleItem) {
        auto* complexItem = qobject_cast<ComplexMissionItem*>(visualItem);
        if (complexItem && complexItem->isIncomplete()) {
            // No line into an incomplete pattern, and none out of it.
            build.previousItemIsIncomplete = true;
            return true;
        }
    }

    if (build.previousItemIsIncomplete) {
        build.previousItemIsIncomplete = false;
        build.firstCoordinateNotFound = false;
        build.lastFlyThroughVI = visualItem;
        build.lastFlyThroughIndex = i;
        return true;
    }

    if (build.lastFlyThroughVI != build.settingsItem || (build.homePositionValid && build.linkStartToHome)) {
        bool addDirectionArrow = false;
        if (i != 1) {
            if (build.firstCoordinateNotFound || !build.lastFlyThroughVI->isSimpleItem() || !visualItem->isSimpleItem()) {
                // Arrows mark the leg from home and every leg into or out of a pattern.
                addDirectionArrow = true;
                build.segmentCount++;
            } else if (build.segmentCount > 5) {
                // ... and every sixth leg of a run of simple items.
                addDirectionArrow = true;
                build.segmentCount = 1;
            } else {
                build.segmentCount++;
            }
        }

        build.lastSegmentVisualItemPair = VisualItemPair(build.lastFlyThroughVI, visualItem);
        build.haveLastSegmentPair = true;
        if (!_flyView || addDirectionArrow) {
            FlightPathSegment* segment = _addFlightPathSegment(build, build.lastSegmentVisualItemPair);
            build.leaving[build.lastFlyThroughIndex].second = segment;
            if (addDirectionArrow) {
                build.arrows.append(segment);
            }
        }
    }

    build.waypointPath.append(QVariant::fromValue(visualItem->coordinate()));
    build.lastFlyThroughVI = visualItem;
    build.lastFlyThroughIndex = i;
    build.firstCoordinateNotFound = false;
    return true;
}

// The walk is over: the leg back home, the arrow on the last leg, the path's start.
void MissionController::_endSegmentWalk(SegmentBuild& build)
{
    VisualMissionItem* settingsItem = build.settingsItem;
    VisualMissionItem* lastFlyThroughVI = build.lastFlyThroughVI;

    if (build.linkStartToHome && build.homePositionValid) {
        build.waypointPath.prepend(QVariant::fromValue(settingsItem->coordinate()));
    }

    if (build.foundRTL && lastFlyThroughVI != settingsItem && build.homePositionValid) {
        if (_flyView) {
            build.waypointPath.append(QVariant::fromValue(settingsItem->coordinate()));
        }
        build.endToHomeSegment = _addFlightPathSegment(build, VisualItemPair(lastFlyThroughVI, settingsItem));
        build.leaving[build.lastFlyThroughIndex].second = build.endToHomeSegment;
    }

    // The last leg always carries an arrow.
    if (build.haveLastSegmentPair) {
        const VisualItemPair& pair = build.lastSegmentVisualItemPair;
        FlightPathSegment* segment = build.table.value(pair, nullptr);
        if (!segment) {
            segment = _flightPathSegmentHashTable.value(pair, nullptr);
        }
        if (!segment) {
            segment = build.made.value(pair).segment;
            build.madeTaken += segment ? 1 : 0;
        }
        if (!segment) {
            VisualMissionItem* from = pair.first;
            VisualMissionItem* to = pair.second;
            const bool fromSimple = from->isSimpleItem();
            const bool ignoreCollision = (_controllerVehicle && _controllerVehicle->boat())
                                         || (_managerVehicle && _managerVehicle->fixedWing() && to->isTakeoffItem());
            segment = new FlightPathSegment(fromSimple ? from->coordinate() : from->exitCoordinate(),
                                            fromSimple ? from->amslEntryAlt() : from->amslExitAlt(), to->coordinate(),
                                            to->amslEntryAlt(), _flyView, ignoreCollision, this);
        }
        build.table[pair] = segment;
        build.arrows.append(segment);
    }
    if (build.spread) {
        _linkBuiltSegments(build);
    }

    build.shownTable = _flightPathSegmentHashTable;
    build.shownAt = build.shownTable.constBegin();
    build.madeAt = build.made.constBegin();
    build.stage = SegmentBuild::Stage::SortOut;
}

// One segment of the sorting out: those of the shown table and of this build that the new
// table leaves out belong to pairs that are gone. False once all are sorted out.
bool MissionController::_sortOutSegmentsStep(SegmentBuild& build)
{
    if (build.shownAt != build.shownTable.constEnd()) {
        if (build.table.value(build.shownAt.key(), nullptr) != build.shownAt.value()) {
            build.gone.append(build.shownAt.value());
        }
        ++build.shownAt;
        return true;
    }
    if (build.madeTaken < build.made.size() && build.madeAt != build.made.constEnd()) {
        if (build.table.value(build.madeAt.key(), nullptr) != build.madeAt->segment) {
            build.gone.append(build.madeAt->segment);
        }
        ++build.madeAt;
        return true;
    }
    if (!build.goneSortedOut) {
        build.goneSortedOut = true;
        build.goneInChildOrder = _inChildOrder(build.gone);
        return true;
    }
    return false;
}

// The segments in the order of the controller's children, the order they go in at the least
// cost (each one leaving its parent looks for itself in the children from the first on);
// the segments themselves end in address order.
QList<QObject*> MissionController::_inChildOrder(QVector<FlightPathSegment*>& segments) const
{
    std::sort(segments.begin(), segments.end());
    segments.erase(std::unique(segments.begin(), segments.end()), segments.end());
    QList<QObject*> ordered;
    ordered.reserve(segments.count());
    std::vector<bool> found(size_t(segments.count()), false);
    for (QObject* child : children()) {
        const auto at = std::lower_bound(segments.cbegin(), segments.cend(), child,
                                         [](const FlightPathSegment* segment, const QObject* object) { return segment < object; });
        if (at != segments.cend() && *at == child && !found[size_t(at - segments.cbegin())]) {
            found[size_t(at - segments.cbegin())] = true;
            ordered.append(child);
        }
    }
    for (int i = 0; i < segments.count(); i++) {
        if (!found[size_t(i)]) {
            ordered.append(segments.at(i));
        }
    }
    return ordered;
}

// The walk is over and sorted out: its segments replace the shown ones in one step.
void MissionController::_finishSegmentBuild()
{
    _segmentBuildTimer.stop();
    const std::unique_ptr<SegmentBuild, SegmentBuildDeleter> owned = std::move(_segmentBuild);
    SegmentBuild& build = *owned;

    if (!build.shownTable.isSharedWith(_flightPathSegmentHashTable)) {
        // The shown table changed since the walk ended: sorted out again against it.
        build.shownTable = _flightPathSegmentHashTable;
        build.shownAt = build.shownTable.constBegin();
        build.madeAt = build.made.constBegin();
        build.gone.clear();
        build.goneInChildOrder.clear();
        build.goneSortedOut = false;
        while (_sortOutSegmentsStep(build)) {
        }
    }
    build.shownTable = FlightPathSegmentHashTable();

    _hasVtolTakeoff = build.hasVtolTakeoff;
    // The path shown before goes with the build.
    _waypointPath.swap(build.waypointPath);

    // Segments are owned by the table, not by the models: clearing the models keeps them.
    _simpleFlightPathSegments.beginReset();
    _directionArrows.beginReset();
    _incompleteComplexItemLines.beginReset();
    if (build.spread) {
        // Linked slice by slice: the lists take them whole.
        _linkBuiltSegments(build);
        _simpleFlightPathSegments.swapObjectList(build.segments);
        _directionArrows.swapObjectList(build.arrows);
        for (QmlObjectListModel* list : { &_simpleFlightPathSegments, &_directionArrows }) {
            emit list->countChanged(list->count());
            if (list->count() > 0) {
                list->setDirty(true);
            }
        }
    } else {
        _simpleFlightPathSegments.clear();
        _directionArrows.clear();
        for (QObject* segment : qAsConst(build.segments)) {
            _simpleFlightPathSegments.append(segment);
        }
        for (QObject* segment : qAsConst(build.arrows)) {
            _directionArrows.append(segment);
        }
    }
    _incompleteComplexItemLines.clearAndDeleteContents();

    // Every walked item takes the segment that leaves it (or none); the others forget theirs
    // when it is gone.
    const auto isGone = [&build](FlightPathSegment* segment) {
        return std::binary_search(build.gone.cbegin(), build.gone.cend(), segment);
    };
    for (int i = 1; i < build.leaving.count(); i++) {
        build.leaving.at(i).first->setSimpleFlightPathSegment(build.leaving.at(i).second);
    }
    if (FlightPathSegment* fromHome = build.leaving.at(0).second) {
        build.leaving.at(0).first->setSimpleFlightPathSegment(fromHome);
    }
    if (!build.gone.isEmpty()) {
        // The settings item when no leg leaves it now, and the items after a return.
        VisualMissionItem* settings = build.leaving.at(0).first;
        if (!build.leaving.at(0).second && settings->simpleFlightPathSegment() && isGone(settings->simpleFlightPathSegment())) {
            settings->clearSimpleFlightPathSegment();
        }
        for (int i = build.leaving.count(); i < _visualItems->count(); i++) {
            auto* visualItem = _visualItems->value<VisualMissionItem*>(i);
            if (visualItem->simpleFlightPathSegment() && isGone(visualItem->simpleFlightPathSegment())) {
                visualItem->clearSimpleFlightPathSegment();
            }
        }
    }
    _endToHomeSegment = build.endToHomeSegment;
    if (_endToHomeSegment) {
        // The return leg is drawn level, at the altitude the mission ends on.
        VisualMissionItem* lastFlyThroughVI = build.lastFlyThroughVI;
        _endToHomeSegment->setCoord2AMSLAlt(lastFlyThroughVI->isSimpleItem() ? lastFlyThroughVI->amslEntryAlt()
                                                                              : lastFlyThroughVI->amslExitAlt());
    }

    _simpleFlightPathSegments.endReset();
    _directionArrows.endReset();
    _incompleteComplexItemLines.endReset();

    _flightPathSegmentHashTable.swap(build.table);
    if (_splitSegment && isGone(_splitSegment)) {
        _splitSegment = nullptr;
        emit splitSegmentChanged();
    }
    // What the build and the table before it held goes over the turns after this one.
    std::vector<BatchDeletion::Leftover> leftovers;
    build.letGoOfWalk(leftovers);
    if (build.made.count() > kSegmentSliceItems) {
        leftovers.push_back(BatchDeletion::hashLeftover(std::move(build.made)));
    }
    build.made = QHash<VisualItemPair, SegmentBuild::Made>();
    _letGoOfSegments(build.goneInChildOrder, std::move(leftovers));

    emit _recalcMissionFlightStatusSignal();

    if (_waypointPath.isEmpty()) {
        // A map polyline that showed a path keeps it unless it gets one to replace it.
        _waypointPath.append(QVariant::fromValue(QGeoCoordinate(0, 0)));
        _waypointPath.append(QVariant::fromValue(QGeoCoordinate(0, 0)));
    }

    _checkSegmentsTerrainCollisions();
    createWayPointLabels();
    emit waypointPathChanged();
    emit recalcTerrainProfile();
    emit endToHomeSegmentChanged();
}

// A build let go (its list changed or went): the segments it made are not shown anywhere
// and go with it; the shown ones stay as they are.
void MissionController::_stopSegmentBuild()
{
    _segmentBuildTimer.stop();
    if (!_segmentBuild) {
        return;
    }
    const std::unique_ptr<SegmentBuild, SegmentBuildDeleter> build = std::move(_segmentBuild);
    QVector<FlightPathSegment*> notShown;
    notShown.reserve(build->made.count());
    for (auto it = build->made.constBegin(); it != build->made.constEnd(); ++it) {
        if (_flightPathSegmentHashTable.value(it.key(), nullptr) != it.value().segment) {
            notShown.append(it.value().segment);
        }
    }
    const QList<QObject*> made = _inChildOrder(notShown);
    std::vector<BatchDeletion::Leftover> leftovers;
    build->letGoOfWalk(leftovers);
    if (made.count() > kSegmentSliceItems) {
        leftovers.push_back(BatchDeletion::hashLeftover(std::move(build->made)));
    }
    _letGoOfSegments(made, std::move(leftovers));
}

void MissionController::_letGoOfSegments(const QList<QObject*>& segments, std::vector<BatchDeletion::Leftover> leftovers)
{
    if (segments.count() <= kSegmentSliceItems) {
        qDeleteAll(segments);
        BatchDeletion::startTimed(nullptr, {}, kSegmentLetGoMsecs, std::move(leftovers));
        return;
    }
    // The legs of a replaced large plan: silent from now on (a terrain answer for one of
    // them sets nothing off) and let go a share of a turn at a time, not all in this one.
    for (QObject* segment : segments) {
        segment->blockSignals(true);
    }
    BatchDeletion::startTimed(this, segments, kSegmentLetGoMsecs, std::move(leftovers));
}

FlightPathSegment* MissionController::_addFlightPathSegment(SegmentBuild& build, const VisualItemPair& pair)
{
    // The shown segment of the pair, else one this build made for it before it began its
    // walk again, else a new one.
    FlightPathSegment* segment = _flightPathSegmentHashTable.value(pair, nullptr);
    if (!segment) {
        auto made = build.made.find(pair);
        if (made != build.made.end() && made->fromLand != pair.first->isLandCommand()) {
            // Its first end was wired for the command the item had then.
            delete made->segment;
            build.made.erase(made);
            made = build.made.end();
        }
        if (made != build.made.end()) {
            segment = made->segment;
        } else {
            VisualItemPair newPair = pair;
            segment = _createFlightPathSegmentWorker(newPair);
            build.made.insert(pair, { segment, pair.first->isLandCommand() });
        }
        ++build.madeTaken;
    }
    build.table.insert(pair, segment);
    build.segments.append(segment);
    return segment;
}

FlightPathSegment* MissionController::_createFlightPathSegmentWorker(VisualItemPair& pair)
{
    VisualMissionItem* from = pair.first;
    VisualMissionItem* to = pair.second;
    const bool fromSimple = from->isSimpleItem();

    // No collision on a boat's legs, nor on a fixed wing's leg up to its takeoff point.
    const bool ignoreCollision = (_controllerVehicle && _controllerVehicle->boat())
                                 || (_managerVehicle && _managerVehicle->fixedWing() && to->isTakeoffItem());

    auto* segment = new FlightPathSegment(fromSimple ? from->coordinate() : from->exitCoordinate(),
                                          fromSimple ? from->amslEntryAlt() : from->amslExitAlt(), to->coordinate(),
                                          to->amslEntryAlt(), _flyView, ignoreCollision, this);

    if (fromSimple) {
        connect(from, &VisualMissionItem::coordinateChanged, segment, &FlightPathSegment::setCoordinate1);
    } else {
        connect(from, &VisualMissionItem::exitCoordinateChanged, segment, &FlightPathSegment::setCoordinate1);
    }
    connect(to, &VisualMissionItem::coordinateChanged, segment, &FlightPathSegment::setCoordinate2);

    // A VTOL rises straight up from home and from a landing: those legs are drawn level at
    // the next item's altitude.
    const bool levelAtNextItem = _managerVehicle && _managerVehicle->vtol()
                                 && ((from->isMissionSettingsItem() && to->isTakeoffItem()) || from->isLandCommand());
    if (levelAtNextItem) {
        segment->setCoord1AMSLAlt(to->amslEntryAlt());
        connect(to, &VisualMissionItem::amslEntryAltChanged, segment, &FlightPathSegment::setCoord1AMSLAlt);
    } else if (fromSimple) {
        connect(from, &VisualMissionItem::amslEntryAltChanged, segment, &FlightPathSegment::setCoord1AMSLAlt);
    } else {
        connect(from, &VisualMissionItem::amslExitAltChanged, segment, &FlightPathSegment::setCoord1AMSLAlt);
    }
    connect(to, &VisualMissionItem::amslEntryAltChanged, segment, &FlightPathSegment::setCoord2AMSLAlt);
    connect(from, &VisualMissionItem::terrainAltitudeChanged, segment, &FlightPathSegment::refreshTerrainAltitudes);
    connect(to, &VisualMissionItem::terrainAltitudeChanged, segment, &FlightPathSegment::refreshTerrainAltitudes);

    connect(to, &VisualMissionItem::coordinateChanged, this, &MissionController::_recalcMissionFlightStatusSignal, Qt::QueuedConnection);
    connect(segment, &FlightPathSegment::coord1AMSLAltChanged, this, &MissionController::_recalcMissionFlightStatusSignal,
            Qt::QueuedConnection);
    connect(segment, &FlightPathSegment::coord2AMSLAltChanged, this, &MissionController::_recalcMissionFlightStatusSignal,
            Qt::QueuedConnection);
    connect(segment, &FlightPathSegment::totalDistanceChanged, this, &MissionController::recalcTerrainProfile);
    connect(segment, &FlightPathSegment::amslTerrainHeightsChanged, this, &MissionController::recalcTerrainProfile);
    connect(segment, &FlightPathSegment::terrainUnavailableChanged, this, &MissionController::recalcTerrainProfile);
    connect(to, &VisualMissionItem::isLandCommandChanged, this, &MissionController::_updateFlightPathSegments, Qt::UniqueConnection);
    connect(segment, &FlightPathSegment::terrainCollisionChanged, this, &MissionController::_updateTerrainCollisionWarning);

    return segment;
}

// ---- terrain collisions

void MissionController::_checkSegmentsTerrainCollisions()
{
    for (int i = 0; i < _simpleFlightPathSegments.count(); i++) {
        if (auto* segment = _simpleFlightPathSegments.value<FlightPathSegment*>(i)) {
            segment->checkTerrainCollisions();
        }
    }
}

bool MissionController::checkMissionCollisions()
{
    // The complex items of this plan that collide (each plan counts its own).
    if (_collidingComplexItems > 0) {
        return true;
    }
    for (int i = 0; i < _simpleFlightPathSegments.count(); i++) {
        auto* segment = _simpleFlightPathSegments.value<FlightPathSegment*>(i);
        if (segment && segment->terrainCollision()) {
            return true;
        }
    }
    return false;
}

void MissionController::_updateTerrainCollisionWarning()
{
    const bool collision = checkMissionCollisions();
    if (collision != _missionHasCollision) {
        _missionHasCollision = collision;
        emit missionHasCollisionChanged(_missionHasCollision);
    }
}

void MissionController::setComplexItemsColliding(bool colliding)
{
    const bool before = complexItemsColliding();
    _collidingComplexItems += colliding ? 1 : -1;
    if (_collidingComplexItems < 0) {
        _collidingComplexItems = 0;
    }
    if (before != complexItemsColliding()) {
        emit complexItemsCollidingChanged(complexItemsColliding());
    }
    _updateTerrainCollisionWarning();
}

// ---- region-of-interest highlighting

void MissionController::_recalcROISpecialVisuals()
{
    auto* current = qobject_cast<VisualMissionItem*>(_currentPlanViewItem);
    if (!_visualItems || !current || !current->isSimpleItem() || !current->isRoiBeginItem()) {
        return;
    }

    bool roiActive = false;
    bool cancelPassed = false;
    VisualMissionItem* lastCoordinateItem = _visualItems->value<VisualMissionItem*>(0);
    for (int i = 1; i < _visualItems->count(); i++) {
        auto* visualItem = _visualItems->value<VisualMissionItem*>(i);
        if (visualItem->isSimpleItem()) {
            if (roiActive) {
                if (visualItem->isRoiCancelItem()) {
                    roiActive = false;
                    cancelPassed = true;
                }
            } else if (!cancelPassed && visualItem->isRoiBeginItem() && visualItem->sequenceNumber() >= current->sequenceNumber()) {
                roiActive = true;
            }
        }
        if (visualItem->specifiesCoordinate() && !visualItem->isStandaloneCoordinate()) {
            if (FlightPathSegment* segment = _flightPathSegmentHashTable.value(VisualItemPair(lastCoordinateItem, visualItem), nullptr)) {
                segment->setSpecialVisual(roiActive);
            }
            lastCoordinateItem = visualItem;
        }
    }
}

// ---- waypoint labels

void MissionController::createWayPointLabels()
{
    _wayPointLabels.clear();
    if (!_controllerVehicle || !_controllerVehicle->vtol()) {
        return;
    }

    const double battery1Time = _managerVehicle ? batteryTimeRemaining(_managerVehicle->battery1FactGroup()) : qQNaN();
    const double battery2Time = _managerVehicle ? batteryTimeRemaining(_managerVehicle->battery2FactGroup()) : qQNaN();
    const double trimAirspeed = parameterOrZero(_managerVehicle, QStringLiteral("FW_AIRSPD_TRIM"));
    const double sinkRate = parameterOrZero(_managerVehicle, QStringLiteral("FW_T_SINK_R_SP"));
    const double climbRate = parameterOrZero(_managerVehicle, QStringLiteral("FW_T_CLMB_R_SP"));
    const bool offline = _masterController && _masterController->offline();

    for (int i = 0; i < _simpleFlightPathSegments.count(); i++) {
        auto* segment = _simpleFlightPathSegments.value<FlightPathSegment*>(i);
        if (!segment) {
            qCWarning(MissionControllerLog) << "createWayPointLabels" << "failed to convert flightpathsegment";
            break;
        }
        TimeData legTimeData(-1);
        if (i < _interWaypointData.count()) {
            legTimeData = static_cast<qint64>(_interWaypointData.at(i).flight_time);
        }
        const TimeData stationTime(static_cast<qint64>(
            getStationTime(segment->coordinate2(), 0, battery1Time, battery2Time, trimAirspeed, sinkRate, climbRate)));
        const WaypointLabel label(segment->coordinate1(), segment->coordinate2(), legTimeData, stationTime, offline);
        if (!label.isLocationValid()) {
            qCWarning(MissionControllerLog) << "createWayPointLabels" << "invalid WaypointLabel GeoCoordinate";
            break;
        }
        _wayPointLabels.append(label);
    }
}

void MissionController::_refreshTerrainAltitudes()
{
    if (!_visualItems) {
        return;
    }
    qCDebug(MissionControllerLog) << "_refreshTerrainAltitudes count:" << _visualItems->count();
    for (int i = 0; i < _visualItems->count(); i++) {
        _visualItems->value<VisualMissionItem*>(i)->refreshTerrainAltitude();
    }
}

// ---- flight status

void MissionController::setMissionFlightSummary(double missionDistance, double minAMSLAltitude, double maxAMSLAltitude)
{
    if (missionDistance != _missionFlightStatus.totalDistance) {
        _missionFlightStatus.totalDistance = missionDistance;
        emit missionDistanceChanged(missionDistance);
    }
    if (minAMSLAltitude != _minAMSLAltitude) {
        _minAMSLAltitude = minAMSLAltitude;
        emit minAMSLAltitudeChanged(_minAMSLAltitude);
    }
    if (maxAMSLAltitude != _maxAMSLAltitude) {
        _maxAMSLAltitude = maxAMSLAltitude;
        emit maxAMSLAltitudeChanged(_maxAMSLAltitude);
    }
    emit terrainProfileActiveChanged(missionDistance <= kMaxTerrainProfileDistance);
}

MissionController::_MissionFlightStatus_t MissionController::_initialMissionFlightStatus() const
{
    _MissionFlightStatus_t status;

    const bool hoverVehicle = (_controllerVehicle && _controllerVehicle->multiRotor()) || (_managerVehicle && _managerVehicle->vtol());
    status.cruiseSpeed = _controllerVehicle ? _controllerVehicle->defaultCruiseSpeed() : 0;
    status.hoverSpeed = _controllerVehicle ? _controllerVehicle->defaultHoverSpeed() : 0;
    status.vehicleSpeed = hoverVehicle ? status.hoverSpeed : status.cruiseSpeed;
    status.vehicleYaw = 0;
    status.gimbalYaw = qQNaN();
    status.gimbalPitch = qQNaN();
    status.batteryChangePoint = -1;
    status.batteriesRequired = -1;

    if (_controllerVehicle && _controllerVehicle->firmwarePlugin()) {
        _controllerVehicle->firmwarePlugin()->batteryConsumptionData(_controllerVehicle, status.mAhBattery, status.hoverAmps,
                                                                      status.cruiseAmps);
    }
    if (status.mAhBattery != 0) {
        const double percentRemainingAnnounce
            = _appSettings ? _appSettings->batteryPercentRemainingAnnounce()->rawValue().toDouble() : 30.0;
        status.ampMinutesAvailable
            = static_cast<double>(status.mAhBattery) / 1000.0 * 60.0 * ((100.0 - percentRemainingAnnounce) / 100.0);
    }
    return status;
}

void MissionController::_resetMissionFlightStatus()
{
    _missionFlightStatus = _initialMissionFlightStatus();

    emit terrainProfileActiveChanged(false);
    emit missionDistanceChanged(_missionFlightStatus.totalDistance);
    emit missionTimeChanged();
    emit missionHoverDistanceChanged(_missionFlightStatus.hoverDistance);
    emit missionCruiseDistanceChanged(_missionFlightStatus.cruiseDistance);
    emit missionHoverTimeChanged();
    emit missionCruiseTimeChanged();
    emit missionMaxTelemetryChanged(_missionFlightStatus.maxTelemetryDistance);
    emit batteryChangePointChanged(_missionFlightStatus.batteryChangePoint);
    emit batteriesRequiredChanged(_missionFlightStatus.batteriesRequired);
}

void MissionController::_addHoverTime(double hoverTime, double hoverDistance, int waypointIndex)
{
    _missionFlightStatus.totalTime += hoverTime;
    _missionFlightStatus.hoverTime += hoverTime;
    _missionFlightStatus.hoverDistance += hoverDistance;
    _missionFlightStatus.totalDistance += hoverDistance;
    _updateBatteryInfo(waypointIndex);
}

void MissionController::_addCruiseTime(double cruiseTime, double cruiseDistance, int waypointIndex)
{
    _missionFlightStatus.totalTime += cruiseTime;
    _missionFlightStatus.cruiseTime += cruiseTime;
    _missionFlightStatus.cruiseDistance += cruiseDistance;
    _missionFlightStatus.totalDistance += cruiseDistance;
    _updateBatteryInfo(waypointIndex);
}

void MissionController::_addTimeDistance(bool vtolInHover, double hoverTime, double cruiseTime, double extraTime, double distance,
                                         int seqNum)
{
    const bool vtol = _controllerVehicle && _controllerVehicle->vtol();
    const bool inHover = vtol ? vtolInHover : (_controllerVehicle && _controllerVehicle->multiRotor());
    if (inHover) {
        _addHoverTime(hoverTime, distance, seqNum);
        _addHoverTime(extraTime, 0, -1);
    } else {
        _addCruiseTime(cruiseTime, distance, seqNum);
        _addCruiseTime(extraTime, 0, -1);
    }
}

void MissionController::_addTimeDistanceForLoitering(bool vtolInHover, double loiterTime, double distance, int seqNum)
{
    const bool vtol = _controllerVehicle && _controllerVehicle->vtol();
    const bool inHover = vtol ? vtolInHover : (_controllerVehicle && _controllerVehicle->multiRotor());
    if (inHover) {
        _addHoverTime(loiterTime, distance, seqNum);
    } else {
        _addCruiseTime(loiterTime, distance, seqNum);
    }
}

void MissionController::_calcPrevWaypointValues(VisualMissionItem* currentItem, VisualMissionItem* prevItem, double* azimuth,
                                                double* distance, double* altDifference)
{
    const QGeoCoordinate currentCoord = currentItem->coordinate();
    const QGeoCoordinate prevCoord = prevItem->exitCoordinate();
    *altDifference = currentItem->amslEntryAlt() - prevItem->amslExitAlt();
    *distance = prevCoord.distanceTo(currentCoord);
    *azimuth = prevCoord.azimuthTo(currentCoord);
}

double MissionController::_calcDistanceToHome(VisualMissionItem* currentItem, VisualMissionItem* homeItem)
{
    return homeItem->exitCoordinate().distanceTo(currentItem->coordinate());
}

void MissionController::_updateBatteryInfo(int waypointIndex)
{
    if (!batteryEstimated(_missionFlightStatus)) {
        return;
    }
    _missionFlightStatus.hoverAmpsTotal = (_missionFlightStatus.hoverTime / 60.0) * _missionFlightStatus.hoverAmps;
    _missionFlightStatus.cruiseAmpsTotal = (_missionFlightStatus.cruiseTime / 60.0) * _missionFlightStatus.cruiseAmps;
    _missionFlightStatus.batteriesRequired = static_cast<int>(
        std::ceil((_missionFlightStatus.hoverAmpsTotal + _missionFlightStatus.cruiseAmpsTotal) / _missionFlightStatus.ampMinutesAvailable));
    if (waypointIndex != -1 && _missionFlightStatus.batteriesRequired == 2 && _missionFlightStatus.batteryChangePoint == -1) {
        _missionFlightStatus.batteryChangePoint = waypointIndex - 1;
    }
}

void MissionController::_recalcMissionFlightStatus()
{
    if (_flightStatusWalk.active || _flightStatusWalkAgain) {
        // The walk under way ends first; the plan is then walked again, as it is by then.
        _flightStatusWalkAgain = true;
        return;
    }
    if (_beginFlightStatusWalk()) {
        _runFlightStatusSlice();
    }
}

bool MissionController::_beginFlightStatusWalk()
{
    if (!_visualItems || _visualItems->count() == 0) {
        return false;
    }
    auto* settingsItem = _visualItems->value<VisualMissionItem*>(0);

    _FlightStatusWalk& walk = _flightStatusWalk;
    walk = _FlightStatusWalk();
    walk.active = true;
    walk.list = _visualItems;
    walk.count = _visualItems->count();
    // Whatever changes the list under the walk makes it start over: the items it holds by
    // their place in the list may have moved or gone.
    const auto listChanged = [this]() { _flightStatusWalk.listChanged = true; };
    walk.listConnections << connect(_visualItems, &QmlObjectListModel::countChanged, this, listChanged)
                         << connect(_visualItems, &QAbstractItemModel::rowsMoved, this, listChanged)
                         << connect(_visualItems, &QAbstractItemModel::modelAboutToBeReset, this, listChanged)
                         << connect(_visualItems, &QAbstractItemModel::dataChanged, this, listChanged);

    walk.homePositionValid = settingsItem->coordinate().isValid();
    walk.returnAtEnd = _endActionReturns(settingsItem);
    walk.endsLanded = false;
    walk.vtolInHover = _hasVtolTakeoff;
    walk.vtolController = _controllerVehicle && _controllerVehicle->vtol();
    walk.multiRotorController = _controllerVehicle && _controllerVehicle->multiRotor();
    walk.ascentSpeed = _appSettings ? _appSettings->offlineEditingAscentSpeed()->rawValue().toDouble() : 3.0;
    walk.descentSpeed = _appSettings ? _appSettings->offlineEditingDescentSpeed()->rawValue().toDouble() : 1.0;
    walk.showGimbalOnlyWhenSet = _planViewSettings && _planViewSettings->showGimbalOnlyWhenSet()->rawValue().toBool();

    qCDebug(MissionControllerLog) << "_recalcMissionFlightStatus";

    settingsItem->setAltDifference(0);
    settingsItem->setAzimuth(0);
    settingsItem->setDistance(0);

    walk.minAMSLAltitude = walk.maxAMSLAltitude = settingsItem->coordinate().altitude();
    // The record starts as a reset leaves it. A walk that ends inside this call resets
    // the published figures as it starts; a longer one keeps those in force until it has
    // new ones, rather than showing a mission of nothing for the turns it takes.
    if (walk.count <= kFlightStatusSliceItems) {
        _resetMissionFlightStatus();
    }
    walk.status = _initialMissionFlightStatus();
    walk.band.reserve(walk.count);
    return true;
}

void MissionController::_endFlightStatusWalk()
{
    for (const QMetaObject::Connection& connection : qAsConst(_flightStatusWalk.listConnections)) {
        disconnect(connection);
    }
    _flightStatusWalk = _FlightStatusWalk();
    ++_flightStatusTicket;
}

void MissionController::_scheduleFlightStatusSlice()
{
    // A timer, not a posted call: a call posted while posted events are delivered can be
    // delivered in the same pass, two slices in one turn.
    QTimer::singleShot(1, Qt::PreciseTimer, this, [this, ticket = ++_flightStatusTicket]() {
        if (ticket == _flightStatusTicket) {
            _continueFlightStatusWalk();
        }
    });
}

void MissionController::_continueFlightStatusWalk()
{
    if (!_flightStatusWalk.active) {
        // Asked for while the last walk ran: the plan is walked anew.
        _flightStatusWalkAgain = false;
        if (!_beginFlightStatusWalk()) {
            return;
        }
    }
    _runFlightStatusSlice();
}

bool MissionController::_endActionReturns(const VisualMissionItem* settingsItem)
{
    const auto* settings = qobject_cast<const MissionSettingsItem*>(settingsItem);
    return settings && settings->endActionReturns();
}

bool MissionController::_endsLanded(const VisualMissionItem* item)
{
    return item && (item->isLandCommand() || qobject_cast<const LandingComplexItem*>(item));
}

bool MissionController::_flightStatusSliceLeft()
{
    // Each item is visited twice, for its leg and for its place in the altitude band: a
    // plan of kFlightStatusSliceItems is walked whole before the clock is looked at.
    constexpr int kVisits = 2 * kFlightStatusSliceItems;
    ++_flightStatusSliceWalked;
    if (_flightStatusSliceWalked < kVisits || (_flightStatusSliceWalked != kVisits && (_flightStatusSliceWalked & 63) != 0)) {
        return true;
    }
    return !_flightStatusSliceClock.over(_flightStatusSliceMsecs);
}

void MissionController::_runFlightStatusSlice()
{
    _FlightStatusWalk& walk = _flightStatusWalk;
    _flightStatusSliceClock.start();
    _flightStatusSliceWalked = 0;

    if (walk.listChanged || !walk.list || walk.list != _visualItems || walk.list->count() != walk.count) {
        // The walk starts over on the list as it is now, which answers the requests made
        // so far too.
        _endFlightStatusWalk();
        _flightStatusWalkAgain = false;
        if (!_beginFlightStatusWalk()) {
            return;
        }
    }

    if (!walk.legsDone) {
        // The record being built stands in for the published one while the legs are
        // walked (each item is handed the record as it is before the item); the published
        // one is kept aside until the walk is done.
        std::swap(_missionFlightStatus, walk.status);
        if (!_walkFlightStatusLegs()) {
            std::swap(_missionFlightStatus, walk.status);
            _scheduleFlightStatusSlice();
            return;
        }
        walk.legsDone = true;
        _publishFlightStatusTotals();
    }

    if (!_walkAltitudeBand()) {
        _scheduleFlightStatusSlice();
        return;
    }

    _endFlightStatusWalk();
    _updateTerrainCollisionWarning();
    _updateTimer.start(200);
    _updateTimerForPathPredictor();
    emit recalcTerrainProfile();

    if (_flightStatusWalkAgain) {
        _scheduleFlightStatusSlice();
    }
}

bool MissionController::_walkFlightStatusLegs()
{
    _FlightStatusWalk& walk = _flightStatusWalk;
    QmlObjectListModel& list = *walk.list;
    auto* settingsItem = list.value<VisualMissionItem*>(0);
    VisualMissionItem* lastFlyThroughVI = list.value<VisualMissionItem*>(walk.lastFlyThroughIndex);
    const QGeoCoordinate home = settingsItem->exitCoordinate();

    const auto walkItem = [&](int i) {
        // One cast finds a simple item; only other items are cast again.
        QObject* object = list[i];
        auto* simpleItem = qobject_cast<SimpleMissionItem*>(object);
        auto* complexItem = simpleItem ? nullptr : qobject_cast<ComplexMissionItem*>(object);
        VisualMissionItem* item = simpleItem ? static_cast<VisualMissionItem*>(simpleItem)
                                             : complexItem ? static_cast<VisualMissionItem*>(complexItem)
                                                           : qobject_cast<VisualMissionItem*>(object);
        const int command = simpleItem ? simpleItem->missionItem().command() : -1;

        if (command == MAV_CMD_NAV_RETURN_TO_LAUNCH) {
            walk.foundRTL = true;
        }
        if (i > 0) {
            walk.endsLanded = _endsLanded(item);
        }
        item->setAzimuth(0);
        item->setDistance(0);

        // A speed applies to the item's own leg and to every later one.
        const double newSpeed = item->specifiedFlightSpeed();
        if (usableSpeed(newSpeed)) {
            if (walk.multiRotorController || (walk.vtolController && walk.vtolInHover)) {
                _missionFlightStatus.hoverSpeed = newSpeed;
            } else {
                _missionFlightStatus.cruiseSpeed = newSpeed;
            }
            _missionFlightStatus.vehicleSpeed = newSpeed;
        }

        if (command == MAV_CMD_NAV_ROI || command == MAV_CMD_DO_SET_ROI_LOCATION || command == MAV_CMD_DO_SET_ROI_WPNEXT_OFFSET) {
            // A region of interest takes the gimbal over.
            _missionFlightStatus.gimbalYaw = qQNaN();
            _missionFlightStatus.gimbalPitch = qQNaN();
        }
        const double gimbalYaw = item->specifiedGimbalYaw();
        if (!std::isnan(gimbalYaw) || walk.showGimbalOnlyWhenSet) {
            _missionFlightStatus.gimbalYaw = gimbalYaw;
        }
        const double gimbalPitch = item->specifiedGimbalPitch();
        if (!std::isnan(gimbalPitch) || walk.showGimbalOnlyWhenSet) {
            _missionFlightStatus.gimbalPitch = gimbalPitch;
        }

        const bool specifiesCoordinate = item->specifiesCoordinate();
        if (i == 0 || walk.foundRTL) {
            if (specifiesCoordinate) {
                walk.band.append({ item, 0, false });
            }
            return;
        }

        if (walk.firstCoordinateItem && simpleItem && isTakeoffCommand(command) && walk.homePositionValid) {
            if (walk.multiRotorController || walk.vtolController) {
                // The climb from home to the takeoff altitude.
                double azimuth, distance, altDifference;
                _calcPrevWaypointValues(settingsItem, simpleItem, &azimuth, &distance, &altDifference);
                _addHoverTime(legTime(std::fabs(altDifference), walk.ascentSpeed), 0, -1);
            }
            walk.linkStartToHome = true;
        }

        bool itemInHover = walk.vtolInHover;
        if (simpleItem) {
            if (walk.vtolController) {
                switch (command) {
                case MAV_CMD_NAV_VTOL_LAND:
                    itemInHover = true;
                    break;
                case MAV_CMD_DO_VTOL_TRANSITION: {
                    const int state = static_cast<int>(simpleItem->missionItem().param1());
                    if (state == MAV_VTOL_STATE_MC) {
                        itemInHover = true;
                    } else if (state == MAV_VTOL_STATE_FW) {
                        itemInHover = false;
                    }
                    break;
                }
                case MAV_CMD_NAV_LAND:
                case MAV_CMD_NAV_TAKEOFF:
                case MAV_CMD_NAV_VTOL_TAKEOFF:
                    itemInHover = false;
                    break;
                default:
                    break;
                }
            }
            _addTimeDistance(itemInHover, 0, 0, item->additionalTimeDelay(), 0, -1);
            if (simpleItem->hasLoiterTime()) {
                _addTimeDistanceForLoitering(itemInHover, simpleItem->loiterTimeFact()->rawValue().toDouble(), 0,
                                             simpleItem->sequenceNumber());
            }
            if (!specifiesCoordinate) {
                walk.vtolInHover = itemInHover;
            }
        } else {
            _addTimeDistance(walk.vtolInHover, 0, 0, item->additionalTimeDelay(), 0, -1);
        }

        if (!specifiesCoordinate) {
            return;
        }

        // A simple item's entry altitude is read once for the band, the leg and the
        // altitude band pass.
        double amslEntryAlt = 0;
        if (simpleItem) {
            amslEntryAlt = item->amslEntryAlt();
            walk.minAMSLAltitude = qMin(walk.minAMSLAltitude, amslEntryAlt);
            walk.maxAMSLAltitude = qMax(walk.maxAMSLAltitude, amslEntryAlt);
            walk.vtolInHover = itemInHover;
        } else if (complexItem) {
            walk.minAMSLAltitude = qMin(walk.minAMSLAltitude, complexItem->minAMSLAltitude());
            walk.maxAMSLAltitude = qMax(walk.maxAMSLAltitude, complexItem->maxAMSLAltitude());
        }
        walk.band.append({ item, amslEntryAlt, simpleItem != nullptr });

        if (item->isStandaloneCoordinate()) {
            return;
        }

        const QGeoCoordinate coordinate = item->coordinate();
        QGeoCoordinate previousExit;
        bool previousExitRead = false;
        if (item != lastFlyThroughVI) {
            const double specifiedVehicleYaw = simpleItem ? item->specifiedVehicleYaw() : qQNaN();
            if (!std::isnan(specifiedVehicleYaw)) {
                // Once a yaw is given it holds for every later leg.
                _missionFlightStatus.vehicleYaw = specifiedVehicleYaw;
                walk.vehicleYawSpecificallySet = true;
            } else if (!walk.vehicleYawSpecificallySet) {
                previousExit = lastFlyThroughVI->exitCoordinate();
                previousExitRead = true;
                _missionFlightStatus.vehicleYaw = previousExit.azimuthTo(coordinate);
            }
            lastFlyThroughVI->setMissionVehicleYaw(_missionFlightStatus.vehicleYaw);
        }

        if (lastFlyThroughVI != settingsItem || walk.linkStartToHome) {
            // The leg from where the item before ends: what _calcPrevWaypointValues gives,
            // from the values read once.
            if (!previousExitRead) {
                previousExit = lastFlyThroughVI->exitCoordinate();
            }
            const double altDifference = (simpleItem ? amslEntryAlt : item->amslEntryAlt()) - lastFlyThroughVI->amslExitAlt();
            const double distance = previousExit.distanceTo(coordinate);
            const double azimuth = previousExit.azimuthTo(coordinate);
            walk.totalHorizontalDistance += distance;
            item->setAltDifference(altDifference);
            item->setAzimuth(azimuth);
            item->setDistance(distance);
            item->setDistanceFromStart(walk.totalHorizontalDistance);

            _missionFlightStatus.maxTelemetryDistance = qMax(_missionFlightStatus.maxTelemetryDistance, home.distanceTo(coordinate));

            _addTimeDistance(walk.vtolInHover, legTime(distance, _missionFlightStatus.hoverSpeed),
                             legTime(distance, _missionFlightStatus.cruiseSpeed), 0, distance, item->sequenceNumber());
        }

        if (complexItem) {
            const double complexDistance = complexItem->complexDistance();
            _missionFlightStatus.maxTelemetryDistance
                = qMax(_missionFlightStatus.maxTelemetryDistance, complexItem->greatestDistanceTo(complexItem->exitCoordinate()));
            _addTimeDistance(walk.vtolInHover, legTime(complexDistance, _missionFlightStatus.hoverSpeed),
                             legTime(complexDistance, _missionFlightStatus.cruiseSpeed), 0, complexDistance, item->sequenceNumber());
            walk.totalHorizontalDistance += complexDistance;
        }

        item->setMissionFlightStatus(_missionFlightStatus);
        lastFlyThroughVI = item;
        walk.lastFlyThroughIndex = i;
        walk.firstCoordinateItem = false;
    };

    while (walk.next < walk.count) {
        if (walk.listChanged) {
            return false;
        }
        walkItem(walk.next++);
        if (walk.next < walk.count && !_flightStatusSliceLeft()) {
            return false;
        }
    }
    if (walk.listChanged) {
        return false;
    }

    lastFlyThroughVI->setMissionVehicleYaw(_missionFlightStatus.vehicleYaw);

    // The end action's way home is flown as a return item's is.
    const bool returns = walk.foundRTL || (walk.returnAtEnd && !walk.endsLanded);
    if (returns && lastFlyThroughVI != settingsItem && walk.homePositionValid) {
        // The way back, and the descent at home: from where the last item ends (a
        // pattern's exit, not its entry) to home.
        double azimuth, distance, altDifference;
        _calcPrevWaypointValues(settingsItem, lastFlyThroughVI, &azimuth, &distance, &altDifference);
        const double landTime = legTime(std::fabs(altDifference), walk.descentSpeed);
        _addTimeDistance(walk.vtolInHover, legTime(distance, _missionFlightStatus.hoverSpeed),
                         legTime(distance, _missionFlightStatus.cruiseSpeed), landTime, distance, -1);
    }

    if (batteryEstimated(_missionFlightStatus) && _missionFlightStatus.batteryChangePoint == -1) {
        _missionFlightStatus.batteryChangePoint = 0;
    }
    return true;
}

void MissionController::_publishFlightStatusTotals()
{
    const _MissionFlightStatus_t& status = _missionFlightStatus;
    _minAMSLAltitude = _flightStatusWalk.minAMSLAltitude;
    _maxAMSLAltitude = _flightStatusWalk.maxAMSLAltitude;

    emit terrainProfileActiveChanged(status.totalDistance <= kMaxTerrainProfileDistance);
    emit missionMaxTelemetryChanged(status.maxTelemetryDistance);
    emit missionDistanceChanged(status.totalDistance);
    emit missionHoverDistanceChanged(status.hoverDistance);
    emit missionCruiseDistanceChanged(status.cruiseDistance);
    emit missionTimeChanged();
    emit missionHoverTimeChanged();
    emit missionCruiseTimeChanged();
    emit batteryChangePointChanged(status.batteryChangePoint);
    emit batteriesRequiredChanged(status.batteriesRequired);
    emit minAMSLAltitudeChanged(_minAMSLAltitude);
    emit maxAMSLAltitudeChanged(_maxAMSLAltitude);
    // The figures of the list that took another's place are in.
    _setFlightFiguresPending(false);
}

bool MissionController::_walkAltitudeBand()
{
    // Each item's place in the mission's altitude band, and its clearance over terrain.
    _FlightStatusWalk& walk = _flightStatusWalk;
    const double minAMSLAltitude = walk.minAMSLAltitude;
    const double altRange = walk.maxAMSLAltitude - minAMSLAltitude;
    const int count = walk.band.count();
    while (walk.nextBand < count) {
        if (walk.listChanged) {
            return false;
        }
        const _FlightStatusBandItem entry = walk.band.at(walk.nextBand++);
        VisualMissionItem* item = entry.item;
        if (altRange == 0.0) {
            item->setAltPercent(0);
            item->setTerrainPercent(qQNaN());
            item->setTerrainCollision(false);
        } else {
            const double amslAlt = entry.altitudeKnown ? entry.amslEntryAlt : item->amslEntryAlt();
            item->setAltPercent((amslAlt - minAMSLAltitude) / altRange);
            const double terrainAltitude = item->terrainAltitude();
            if (std::isnan(terrainAltitude)) {
                item->setTerrainPercent(qQNaN());
                item->setTerrainCollision(false);
            } else {
                item->setTerrainPercent((terrainAltitude - minAMSLAltitude) / altRange);
                item->setTerrainCollision(terrainAltitude > amslAlt);
            }
        }
        if (walk.nextBand < count && !_flightStatusSliceLeft()) {
            return false;
        }
    }
    return !walk.listChanged;
}

double MissionController::getStationTime(const QGeoCoordinate& coordinate, float transitTime, double remainingTimeBattery1,
                                         double remainingTimeBattery2, double trimAirspeed, double sinkRate, double climbRate)
{
    double remaining;
    if (std::isnan(remainingTimeBattery1)) {
        remaining = remainingTimeBattery2;
    } else if (std::isnan(remainingTimeBattery2)) {
        remaining = remainingTimeBattery1;
    } else {
        remaining = qMin(remainingTimeBattery1, remainingTimeBattery2);
    }
    if (std::isnan(remaining) || remaining <= 0) {
        return 0;
    }

    const QGeoCoordinate home = _managerVehicle ? _managerVehicle->homePosition() : QGeoCoordinate();
    const double horizontalDistance = coordinate.distanceTo(home);
    double altDifference = coordinate.altitude() - home.altitude();
    const double rate = altDifference < 0 ? sinkRate : climbRate;
    altDifference = std::fabs(altDifference);
    const bool rateUsable = rate > 0 && std::isfinite(rate);

    double travelTime = 0;
    if (trimAirspeed > 0 && std::isfinite(trimAirspeed)) {
        const double horizontalTime = horizontalDistance / trimAirspeed;
        travelTime = rateUsable ? qMax(horizontalTime, altDifference / rate) : horizontalTime;
    } else if (rateUsable) {
        travelTime = altDifference / rate;
    }

    return remaining - (static_cast<double>(transitTime) + travelTime);
}
