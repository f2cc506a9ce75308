// MissionController: what in the plan is so far out of the ordinary that it is more
// likely a slip of the operator (a typed coordinate, a loaded file, a home left where it
// was) than intended: legs and items thousands of kilometres away, surveys of hundreds
// of thousands of photos, a plan that starts far from home without a take-off, a plan
// made far from where the vehicle stands. The plan stays as it is; the plan view's tool
// bar says what looks wrong.

#include "MissionController.h"

#include "ComplexMissionItem.h"
#include "FactMetaData.h"
#include "FixedWingLandingComplexItem.h"
#include "QmlObjectListModel.h"
#include "SimpleMissionItem.h"
#include "StructureScanComplexItem.h"
#include "TransectStyleComplexItem.h"
#include "Utility/LoopPass.h"
#include "VisualItemTitle.h"
#include "Vehicle.h"
#include "VisualMissionItem.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The item's own name in the warnings, as the list and the map name it.
QString itemName(const VisualMissionItem* item)
{
    return visualItemTitle(item);
}

// How far an item reaches from a point: the farthest of its entry and exit, and for a
// pattern the farthest point it flies.
double reachFrom(const VisualMissionItem* item, const QGeoCoordinate& point)
{
    double reach = item->coordinate().isValid() ? item->coordinate().distanceTo(point) : 0.0;
    if (item->exitCoordinate().isValid()) {
        reach = std::max(reach, item->exitCoordinate().distanceTo(point));
    }
    if (const auto* complex = qobject_cast<const ComplexMissionItem*>(item)) {
        reach = std::max(reach, complex->greatestDistanceTo(point));
    }
    return reach;
}

// Whether two points are certainly no farther apart than that, told from their latitudes
// and longitudes alone: the way along a's meridian to b's latitude and then along that
// parallel is never shorter than the great circle between them. A margin keeps the answer
// on the safe side of the rounding of the distance itself; when it says no, the distance
// is measured.
bool surelyWithin(const QGeoCoordinate& a, const QGeoCoordinate& b, double meters)
{
    constexpr double kEarthRadiusMeters = 6371007.2;
    constexpr double kRadiansPerDegree = M_PI / 180.0;
    const double around = (std::fabs(a.latitude() - b.latitude()) + std::fabs(a.longitude() - b.longitude()))
        * kRadiansPerDegree * kEarthRadiusMeters;
    return around < meters * 0.99;
}

// A position given, not the (0, 0) a receiver without a fix or a file without a home has.
bool knownPosition(const QGeoCoordinate& coordinate)
{
    return coordinate.isValid() && !(coordinate.latitude() == 0 && coordinate.longitude() == 0);
}

// The item with the first position of the flight: what the vehicle flies to first.
const VisualMissionItem* firstFlownItem(const QmlObjectListModel* items)
{
    for (int i = 1; items && i < items->count(); ++i) {
        const auto* item = items->value<const VisualMissionItem*>(i);
        if (item && item->specifiesCoordinate() && !item->isStandaloneCoordinate() && item->coordinate().isValid()) {
            return item;
        }
    }
    return nullptr;
}

int photoCount(const VisualMissionItem* item)
{
    if (const auto* transects = qobject_cast<const TransectStyleComplexItem*>(item)) {
        return transects->cameraShots();
    }
    if (const auto* structure = qobject_cast<const StructureScanComplexItem*>(item)) {
        return structure->cameraShots();
    }
    return 0;
}

} // namespace

QGeoCoordinate MissionController::_vehicleStandsAt() const
{
    // In the air the vehicle is wherever its flight took it, which says nothing of
    // where the plan starts.
    if (!_managerVehicle || _managerVehicle->isOfflineEditingVehicle() || _managerVehicle->flying()) {
        return QGeoCoordinate();
    }
    const QGeoCoordinate position = _managerVehicle->coordinate();
    return knownPosition(position) ? position : QGeoCoordinate();
}

QPair<bool, bool> MissionController::_farFromVehicle() const
{
    const QGeoCoordinate vehicle = _vehicleStandsAt();
    if (!vehicle.isValid() || !_visualItems) {
        return { false, false };
    }
    const QGeoCoordinate home = plannedHomePosition();
    const VisualMissionItem* first = firstFlownItem(_visualItems);
    return { knownPosition(home) && home.distanceTo(vehicle) > kFarFromVehicleMeters,
             first && first->coordinate().distanceTo(vehicle) > kFarFromVehicleMeters };
}

void MissionController::_vehicleWhereaboutsChanged()
{
    const QPair<bool, bool> far = _farFromVehicle();
    if (far != _farFromVehicleTold) {
        _farFromVehicleTold = far;
        emit implausibilityWarningsChanged();
    }
}

// ---- the readiness answers

QList<QMetaObject::Connection> MissionController::_ReadinessWalker::watch(MissionController* controller,
                                                                          const std::function<void()>& changed)
{
    return { connect(controller, &MissionController::readinessChanged, controller, changed) };
}

void MissionController::_ReadinessWalker::step(QmlObjectListModel* items, int index)
{
    // Each item is asked once for each answer still open.
    QObject* object = items->get(index);
    const auto* item = qobject_cast<const VisualMissionItem*>(object);
    if (!item) {
        return;
    }
    if (!_saveFound && item->readyForSaveState() != VisualMissionItem::ReadyForSave) {
        _saveFound = true;
        _saveText = item->readyForSaveText();
    }
    if (!_uploadFound && item->readyForUploadState() != VisualMissionItem::ReadyForUpload) {
        _uploadFound = true;
        _uploadText = item->readyForUploadText();
        _uploadState = item->readyForUploadState();
    }
    if (_settingsWarning.isEmpty()) {
        if (const auto* landing = qobject_cast<const FixedWingLandingComplexItem*>(object)) {
            _settingsWarning = landing->vehicleGlideSlopeWarning();
        }
    }
}

QVariantMap MissionController::_ReadinessWalker::answer() const
{
    return {
        { QStringLiteral("saveText"), _saveText },
        { QStringLiteral("uploadText"), _uploadText },
        { QStringLiteral("uploadState"), _uploadFound ? _uploadState : static_cast<int>(VisualMissionItem::ReadyForUpload) },
        { QStringLiteral("vehicleSettingsWarning"), _settingsWarning },
    };
}

QVariantMap MissionController::readiness() const
{
    // The walk ends as soon as the first item not ready for saving, the first not ready
    // for upload and the first landing the vehicle refuses have all been found.
    _ReadinessWalker walker(this);
    for (int i = _ReadinessWalker::kFirstItem; _visualItems && i < _visualItems->count() && walker.needsMore(); ++i) {
        walker.step(_visualItems, i);
    }
    return walker.answer();
}

// ---- the implausibility warnings

MissionController::_ImplausibilityWalker::_ImplausibilityWalker(const MissionController* controller)
    : _controller(controller)
    , _hasItems(controller->_visualItems != nullptr)
    , _fence(controller)
{
    if (!_hasItems) {
        return;
    }
    _home = controller->plannedHomePosition();
    _homeKnown = knownPosition(_home);
    const auto text = [](double meters) { return FactMetaData::appSettingsHorizontalDistanceText(meters); };

    // The plan against the vehicle it is for, where the vehicle stands.
    const QGeoCoordinate vehicle = controller->_vehicleStandsAt();
    if (vehicle.isValid()) {
        if (_homeKnown && _home.distanceTo(vehicle) > kFarFromVehicleMeters) {
            _warnings << tr("The planned home lies %1 from the vehicle: check the home position, or plan where the vehicle is.")
                             .arg(text(_home.distanceTo(vehicle)));
        }
        const VisualMissionItem* first = firstFlownItem(controller->_visualItems);
        if (first && first->coordinate().distanceTo(vehicle) > kFarFromVehicleMeters) {
            _warnings << tr("%1, the plan's first item, lies %2 from the vehicle: check its position.")
                             .arg(itemName(first), text(first->coordinate().distanceTo(vehicle)));
        }
    }
}

QList<QMetaObject::Connection> MissionController::_ImplausibilityWalker::watch(MissionController* controller,
                                                                               const std::function<void()>& changed)
{
    // An item moved asks for its segments again.
    return { connect(controller, &MissionController::implausibilityWarningsChanged, controller, changed),
             connect(controller, &MissionController::plannedHomePositionChanged, controller, changed),
             connect(controller, &MissionController::takeoffMissionItemChanged, controller, changed),
             connect(controller, &MissionController::_recalcFlightPathSegmentsSignal, controller, changed) };
}

void MissionController::_ImplausibilityWalker::step(QmlObjectListModel* items, int index)
{
    // The item's own checks once the fence has weighed all of it.
    _fence.step(items, index);
    if (_fence.midItem()) {
        return;
    }
    const auto* item = items->value<const VisualMissionItem*>(index);
    if (!item) {
        return;
    }
    const auto text = [](double meters) { return FactMetaData::appSettingsHorizontalDistanceText(meters); };
    const int photos = photoCount(item);
    if (photos > kImplausiblePhotoCount) {
        _warnings << tr("%1 takes %2 photos: check its area and its camera.").arg(itemName(item)).arg(photos);
    }
    if (!item->specifiesCoordinate() || item->isStandaloneCoordinate() || !item->coordinate().isValid()) {
        return;
    }
    // Each position read once; a distance measured only where it may be over a limit.
    const QGeoCoordinate entry = item->coordinate();
    const QGeoCoordinate exit = item->exitCoordinateSameAsEntry() ? entry : item->exitCoordinate();
    bool saidFar = false;
    if (_firstPositionItem) {
        _firstPositionItem = false;
        if (_homeKnown && !_controller->_takeoffMissionItem && entry.distanceTo(_home) > kFarStartWithoutTakeoffMeters) {
            _warnings << tr("The plan has no take-off and starts %1 from the planned home: check the home position, "
                            "or add a take-off.")
                             .arg(text(entry.distanceTo(_home)));
            saidFar = true;
        }
    } else if (!_previousFar && _previousExit.isValid() && !surelyWithin(_previousExit, entry, kImplausibleLegMeters)
               && _previousExit.distanceTo(entry) > kImplausibleLegMeters) {
        _warnings << tr("%1 lies %2 from the item before it: check its position.")
                         .arg(itemName(item), text(_previousExit.distanceTo(entry)));
        saidFar = true;
    }
    if (!saidFar && _homeKnown) {
        const bool pattern = qobject_cast<const ComplexMissionItem*>(item) != nullptr;
        const bool near = !pattern && surelyWithin(entry, _home, kImplausibleDistanceFromHomeMeters)
            && (!exit.isValid() || surelyWithin(exit, _home, kImplausibleDistanceFromHomeMeters));
        const double reach = near ? 0.0 : reachFrom(item, _home);
        if (reach > kImplausibleDistanceFromHomeMeters) {
            _warnings << tr("%1 lies %2 from the planned home: check its position and the home position.")
                             .arg(itemName(item), text(reach));
            saidFar = true;
        }
    }
    _previousFar = saidFar;
    _previousExit = exit.isValid() ? exit : entry;
}

QStringList MissionController::_ImplausibilityWalker::answer()
{
    return _hasItems ? _warnings + _fence.answer() : QStringList();
}

QStringList MissionController::implausibilityWarnings() const
{
    _ImplausibilityWalker walker(this);
    for (int i = _ImplausibilityWalker::kFirstItem; _visualItems && i < _visualItems->count(); ++i) {
        do {
            walker.step(_visualItems, i);
        } while (walker.midItem());
    }
    return walker.answer();
}

// ---- the tool bar's checks, a slice a turn

template <typename Walker>
void MissionController::_setUpCheck(_CheckWalk<Walker>& walk)
{
    for (const QMetaObject::Connection& connection : qAsConst(walk.connections)) {
        disconnect(connection);
    }
    walk.walker = std::make_unique<Walker>(this);
    walk.list = _visualItems;
    walk.next = Walker::kFirstItem;
    walk.changed = false;
    // The walk reads the items of the list as it goes: a change of the list, or of what
    // the check weighs, sets it up again before its next item.
    const auto changed = [&walk]() { walk.changed = true; };
    walk.connections = Walker::watch(this, changed);
    walk.connections << connect(this, &MissionController::visualItemsChanged, this, changed);
    if (_visualItems) {
        walk.connections << connect(_visualItems, &QAbstractItemModel::rowsInserted, this, changed)
                         << connect(_visualItems, &QAbstractItemModel::rowsRemoved, this, changed)
                         << connect(_visualItems, &QAbstractItemModel::rowsMoved, this, changed)
                         << connect(_visualItems, &QAbstractItemModel::modelReset, this, changed);
    }
}

template <typename Walker>
bool MissionController::_walkCheckSlice(_CheckWalk<Walker>& walk, bool withinCall)
{
    if (walk.changed || walk.list != _visualItems) {
        _setUpCheck(walk);
    }
    SliceClock clock;
    int walked = 0;
    for (; walk.list && walk.next < walk.list->count() && walk.walker->needsMore();) {
        // Within the call the first kCheckSliceItems steps (an item each, or a share of a
        // large pattern) go unless they take longer than kCheckTurnMsecs (each item weighed
        // against a fence of thousands of corners); every later slice, in a turn of its
        // own, walks for its own share only.
        if (walked > 0 && (walked & 15) == 0) {
            const bool over = withinCall && walked < kCheckSliceItems ? clock.msecs() >= kCheckTurnMsecs
                                                                      : clock.over(_checkSliceMsecs);
            if (over) {
                break;
            }
        }
        ++walked;
        walk.walker->step(walk.list, walk.next);
        // A large item takes several steps, a share each.
        if (!walk.walker->midItem()) {
            ++walk.next;
        }
    }
    if (!withinCall) {
        walk.longestLaterSlice = std::max(walk.longestLaterSlice, walked);
    }
    return !(walk.list && walk.next < walk.list->count() && walk.walker->needsMore());
}

template <typename Walker>
void MissionController::_endCheck(_CheckWalk<Walker>& walk)
{
    for (const QMetaObject::Connection& connection : qAsConst(walk.connections)) {
        disconnect(connection);
    }
    walk.connections.clear();
    walk.walker.reset();
    walk.list = nullptr;
    // A continuation still waiting has nothing to walk.
    ++walk.ticket;
}

template <typename Walker, typename Answer>
void MissionController::_runCheck(_CheckWalk<Walker>& walk, void (MissionController::*told)(Answer), bool withinCall)
{
    if (!_walkCheckSlice(walk, withinCall)) {
        QTimer::singleShot(1, Qt::PreciseTimer, this, [this, &walk, told, ticket = ++walk.ticket]() {
            if (ticket == walk.ticket) {
                _runCheck(walk, told, false);
            }
        });
        return;
    }
    const auto answer = walk.walker->answer();
    _endCheck(walk);
    emit (this->*told)(answer);
}

void MissionController::checkReadiness()
{
    ++_readinessCheck.ticket;
    _setUpCheck(_readinessCheck);
    _readinessCheck.longestLaterSlice = 0;
    _runCheck(_readinessCheck, &MissionController::readinessChecked, true);
}

void MissionController::checkImplausibility()
{
    ++_implausibilityCheck.ticket;
    _setUpCheck(_implausibilityCheck);
    _implausibilityCheck.longestLaterSlice = 0;
    _runCheck(_implausibilityCheck, &MissionController::implausibilityChecked, true);
}
