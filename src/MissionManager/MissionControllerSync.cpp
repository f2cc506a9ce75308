// MissionController: the side that faces the vehicle and the passage of time. Starting
// and initialising the item list, taking over what the mission manager downloaded,
// sending and clearing, following the item the vehicle flies in the fly view (regions
// of interest to the gimbal, the takeoff a VTOL flew in another mode), and the
// recalculations after edits: the bounding cube, land altitudes and segment ends.

#include "MissionController.h"
#include "MissionListLoad.h"

#include "Utility/DeleteInBatches.h"
#include "Utility/LoopPass.h"

#include "StraightLandingComplexItem.h"
#include "VTOLLandingComplexItem.h"

#include "FirmwarePlugin.h"
#include "FlightPathSegment.h"
#include "GimbalManager.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MissionSettingsItem.h"
#include "MultiVehicleManager.h"
#include "PlanMasterController.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"
#include "Vehicle.h"
#include "VehicleHost.h"
#include "VisualMissionItem.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kUpdateTimeoutMsecs = 200;

// Whether the vehicle's mission list starts with the home position as item 0.
bool homeIsItemZero(Vehicle* vehicle)
{
    return vehicle && vehicle->firmwarePlugin() && vehicle->firmwarePlugin()->sendHomePositionToVehicle();
}

} // namespace

void MissionController::ItemsExtent::add(const QGeoCoordinate& coordinate)
{
    if (!coordinate.isValid()) {
        return;
    }
    found = true;
    north = std::max(north, coordinate.latitude());
    south = std::min(south, coordinate.latitude());
    east = std::max(east, coordinate.longitude());
    west = std::min(west, coordinate.longitude());
}

void MissionController::ItemsExtent::add(VisualMissionItem* item)
{
    if (!item) {
        return;
    }
    if (item->specifiesCoordinate() || item->isStandaloneCoordinate()) {
        add(item->coordinate());
        add(item->exitCoordinate());
    }
    if (auto* takeoff = qobject_cast<TakeoffMissionItem*>(item)) {
        add(takeoff->launchCoordinate());
    }
    OrvGeoBoundingCube* cube = item->boundingCube();
    if (cube && cube->isValid()) {
        add(cube->pointNW);
        add(cube->pointSE);
    }
}

QVariantList MissionController::ItemsExtent::corners() const
{
    if (!found) {
        return {};
    }
    return { QVariant::fromValue(QGeoCoordinate(north, west)), QVariant::fromValue(QGeoCoordinate(south, east)) };
}

void MissionController::start(bool flyView)
{
    qCDebug(MissionControllerLog) << "start flyView" << flyView;

    _bindManagerVehicle(_masterController->managerVehicle());
    connect(_masterController, &PlanMasterController::managerVehicleChanged, this, &MissionController::_bindManagerVehicle,
            Qt::UniqueConnection);

    PlanElementController::start(flyView);
    _init();
}

void MissionController::_bindManagerVehicle(Vehicle* managerVehicle)
{
    _managerVehicleChanged(managerVehicle);
    _vehicleMissionChanged = false;
    if (_missionManager) {
        // After the binding's own reload on a new identity, which it connects first.
        connect(_missionManager, &PlanManager::opaqueIdChanged, this, &MissionController::_vehicleMissionIdentityChanged,
                Qt::UniqueConnection);
    }
}

void MissionController::_init()
{
    _addMissionSettings(_visualItems);
    _initAllVisualItems();
}

void MissionController::_initAllVisualItems(const ListPreparation* prepared)
{
    if (!_settingsItem) {
        _settingsItem = _visualItems && _visualItems->count() > 0 ? _visualItems->value<MissionSettingsItem*>(0) : nullptr;
        if (!_settingsItem) {
            qCWarning(MissionControllerLog) << "First item not MissionSettingsItem";
            return;
        }
        emit settingsItemChanged();
    }

    connect(_settingsItem, &MissionSettingsItem::coordinateChanged, this, &MissionController::_recalcAll, Qt::UniqueConnection);
    connect(_settingsItem, &MissionSettingsItem::coordinateChanged, this, &MissionController::plannedHomePositionChanged,
            Qt::UniqueConnection);

    if (prepared) {
        // Wired, numbered and with their child items: what is left depends on the file's
        // settings and the plan's home, the list's now.
        _takeoffMissionItem = prepared->takeoff;
        if (auto* relay = static_cast<MissionItemRelay*>(prepared->relay)) {
            relay->connectTo(this);
        }
        if (prepared->ahead) {
            // The plain waypoints were held to their constraints as they were prepared: the
            // altitudes clamped then are told now, the other items are held to theirs.
            disconnect(prepared->clampCount);
            for (int clamped = 0; clamped < prepared->heldClamps; clamped++) {
                emit waypointAltitudeClamped();
            }
            for (int i : prepared->constrainAtTakeOver) {
                if (auto* item = i < _visualItems->count() ? _visualItems->value<VisualMissionItem*>(i) : nullptr) {
                    item->enforceConstraints();
                }
            }
        } else {
            for (int i = 0; i < _visualItems->count(); i++) {
                if (auto* item = _visualItems->value<VisualMissionItem*>(i)) {
                    item->enforceConstraints();
                }
            }
        }
        if (!_flyView) {
            _setPlannedHomePositionFromFirstCoordinate(QGeoCoordinate());
        }
        if (prepared->ahead) {
            // As _updateLandAltitude does, for the land items found as the list was prepared.
            const double homeAltitude = plannedHomePosition().altitude();
            for (const auto& landing : prepared->landings) {
                auto* before = qobject_cast<SimpleMissionItem*>(landing.first);
                const double altitude = before ? before->amslEntryAlt() : landing.first->amslExitAlt();
                if (!std::isnan(altitude)) {
                    landing.second->altitude()->setCookedValue(altitude - homeAltitude);
                }
            }
        } else {
            _updateLandAltitude();
        }
        _updateTimer.start(kUpdateTimeoutMsecs);
        if (prepared->ahead) {
            _takeOverExtent = prepared->extent;
            _takeOverExtent.list = _visualItems;
            _takeOverExtent.count = _visualItems->count();
            // For this turn only: an edit later moves the waypoints.
            QTimer::singleShot(0, this, [this]() { _takeOverExtent = PreparedExtent(); });
        }
    } else {
        for (int i = 0; i < _visualItems->count(); i++) {
            auto* item = _visualItems->value<VisualMissionItem*>(i);
            if (!item) {
                continue;
            }
            _initVisualItem(item);
            item->enforceConstraints();
            if (auto* takeoff = qobject_cast<TakeoffMissionItem*>(item)) {
                _takeoffMissionItem = takeoff;
            }
        }
        _recalcAll();
    }

    connect(_settingsItem, &VisualMissionItem::altitudeModeChanged, this, &MissionController::_settingsItemAltitudeModeChanged,
            Qt::UniqueConnection);
    connect(_settingsItem, &MissionSettingsItem::missionEndActionChanged, this, &MissionController::_updateTimerForPathPredictor,
            Qt::UniqueConnection);
    // The end action's way home counts in the flight figures and meets the fence.
    connect(_settingsItem, &MissionSettingsItem::missionEndActionChanged, this, &MissionController::_recalcMissionFlightStatusSignal,
            Qt::UniqueConnection);
    connect(_settingsItem, &MissionSettingsItem::missionEndActionChanged, this, &MissionController::implausibilityWarningsChanged,
            Qt::UniqueConnection);
    connect(_visualItems, &QmlObjectListModel::dirtyChanged, this, &MissionController::_updateTimerForPathPredictor, Qt::UniqueConnection);
    connect(_visualItems, &QmlObjectListModel::anyFactChanged, this, &MissionController::_updateTimerForPathPredictor, Qt::UniqueConnection);
    connect(_visualItems, &QmlObjectListModel::dirtyChanged, this, &MissionController::_visualItemsDirtyChanged, Qt::UniqueConnection);
    connect(_visualItems, &QmlObjectListModel::countChanged, this, &MissionController::_updateContainsItems, Qt::UniqueConnection);

    emit visualItemsChanged();
    // The list's take-off is the new list's (or none): what reads it (the fly view's offer
    // of a VTOL's mission) reads it again.
    emit takeoffMissionItemChanged();
    emit containsItemsChanged(containsItems());
    const bool ahead = prepared && prepared->ahead;
    {
        // The waypoints of a list prepared ahead heard the planned home then: told again,
        // each would announce its place a second time. What else listens hears it.
        const QSignalBlocker told(ahead ? prepared->homeRelay : nullptr);
        emit plannedHomePositionChanged(plannedHomePosition());
    }
    emit wayPointLabelsChanged();

    if (!_flyView) {
        if (ahead && prepared->scanCurrent) {
            _missionSegmentModel.useLayers(&prepared->layers);
        }
        if (prepared && prepared->scanCurrent && prepared->currentScan.scanned == _visualItems->count()) {
            // Chosen as the items were prepared.
            _applyCurrentItemScan(prepared->currentScan);
        } else {
            setCurrentPlanViewSeqNum(0, true);
        }
        _missionSegmentModel.useLayers(nullptr);
    }
    // Not dirty: neither the list nor any of its items, so that the next edit of an item
    // is seen as one.
    if (ahead && !_visualItems->dirty()) {
        // Cleaned, items and all, as it was prepared (an item made dirty since would have
        // made the list dirty again): what listens to the list hears it now.
        emit _visualItems->dirtyChanged(false);
    } else {
        for (int i = 0; i < _visualItems->count(); i++) {
            if (auto* item = _visualItems->value<VisualMissionItem*>(i)) {
                item->setDirty(false);
            }
        }
        setDirty(false);
    }
    if (ahead && !_flightPathSegmentsQueued) {
        // Asked for last, and of a later turn: the segments of a list of thousands of
        // items are built a slice at a time after the turn it went in, not in it. What
        // asks for them meanwhile (the items' announcements above) joins the request.
        _flightPathSegmentsQueued = true;
        QTimer::singleShot(1, Qt::PreciseTimer, this, [this]() {
            _flightPathSegmentsQueued = false;
            _recalcFlightPathSegments();
        });
    } else if (prepared) {
        // Asked for last: the items' own queued announcements above (the planned home
        // told to every waypoint) then arrive while this one request is pending and
        // join it, instead of making a second run after it.
        emit _recalcFlightPathSegmentsSignal();
    }
}

bool MissionController::_prepareLoadedItems(QmlObjectListModel* list, ListPreparation& preparation, int budgetMsecs)
{
    if (preparation.done) {
        return true;
    }
    QElapsedTimer clock;
    clock.start();
    // A slice of a long list's walk does at least this many items before it looks at the
    // clock.
    constexpr int kSliceLeastItems = 1000;
    const auto sliceSpent = [&clock, budgetMsecs](int walked) {
        return budgetMsecs >= 0 && walked >= kSliceLeastItems && clock.elapsed() >= budgetMsecs;
    };
    if (!preparation.scanned) {
        if (budgetMsecs < 0 || list->count() <= kPreparedAheadItems) {
            preparation.scanned = true;
            _scanForAdditionalSettings(list, _masterController);
            if (budgetMsecs >= 0 && list->count() > 0) {
                return false;
            }
        } else {
            // As _scanForAdditionalSettings scans, a slice at a time.
            if (!preparation.scanBegun) {
                preparation.scanBegun = true;
                _scanForLandingPatterns(list, _masterController);
            }
            int walked = 0;
            while (preparation.scanNext < list->count()) {
                _scanItemForSettings(list, preparation.scanNext++, _masterController);
                if (sliceSpent(++walked)) {
                    return false;
                }
            }
            preparation.scanned = true;
            // The items are prepared from a later turn on.
            return false;
        }
    }
    // The numbers an item is given report its last one again: the controller's own list
    // is not numbered anew for it.
    const bool inRecalcSequence = _inRecalcSequence;
    _inRecalcSequence = true;
    const QString pointOfInterest = QStringLiteral("Point of Interest");
    if (preparation.next == 0) {
        preparation.scanCurrent = !_flyView;
        preparation.currentScan = CurrentItemScan();
        preparation.ahead = budgetMsecs >= 0 && list->count() > kPreparedAheadItems;
    }
    while (preparation.next < list->count()) {
        const int i = preparation.next++;
        auto* item = list->value<VisualMissionItem*>(i);
        if (!item) {
            ++preparation.currentScan.scanned;
            continue;
        }
        if (!preparation.relay) {
            preparation.relay = new MissionItemRelay(list);
            if (preparation.ahead) {
                // Held until the list goes in, as the items' clamped altitudes were told then.
                int* held = &preparation.heldClamps;
                preparation.clampCount = connect(static_cast<MissionItemRelay*>(preparation.relay),
                                                 &MissionItemRelay::waypointAltitudeClamped, preparation.relay,
                                                 [held]() { ++*held; });
            }
        }
        if (preparation.ahead) {
            // A plain waypoint's constraints are its command's and the plan view's default
            // altitude range, neither of which the file's settings put in place when the
            // list goes in (a default altitude changed meanwhile holds the item to them
            // again itself): it is held to them now, before anything reads its values.
            // A takeoff's follow the launch point and a complex item's its pattern: theirs
            // wait for the take-over.
            auto* relay = static_cast<MissionItemRelay*>(preparation.relay);
            connect(item, &VisualMissionItem::waypointAltitudeClamped, relay, &MissionItemRelay::waypointAltitudeClamped);
            auto* simple = qobject_cast<SimpleMissionItem*>(item);
            if (simple && !qobject_cast<TakeoffMissionItem*>(simple)) {
                simple->enforceConstraints();
            } else {
                preparation.constrainAtTakeOver.append(i);
            }
        } else {
            // The controller hears of an altitude clamped when the list goes in (its
            // constraints follow the file's settings, put in place then).
            connect(item, &VisualMissionItem::waypointAltitudeClamped, this, &MissionController::waypointAltitudeClamped);
        }
        if (auto* takeoff = qobject_cast<TakeoffMissionItem*>(item)) {
            preparation.takeoff = takeoff;
        }
        // As _recalcSequence and _recalcChildItems number and group a list.
        if (item->specifiesCoordinate() && item->commandName() != pointOfInterest) {
            item->setDisplayedSequenceNumber(preparation.displayedSequenceNumber++);
        }
        item->setSequenceNumber(preparation.sequenceNumber);
        preparation.sequenceNumber = item->lastSequenceNumber() + 1;
        if (i == 0) {
            preparation.currentParent = item;
            item->childItems()->clear();
        } else {
            item->setParentItem(nullptr);
            item->setHasCurrentChildItem(false);
            if (item->specifiesCoordinate()) {
                item->childItems()->clear();
                preparation.currentParent = item;
            } else if (item->isSimpleItem() && preparation.currentParent) {
                item->setParentItem(preparation.currentParent);
                preparation.currentParent->childItems()->append(item);
                if (item->isCurrentItem()) {
                    preparation.currentParent->setHasCurrentChildItem(true);
                }
            }
        }
        if (preparation.scanCurrent) {
            _scanForCurrentItem(preparation.currentScan, item, i);
        }
        if (preparation.ahead) {
            auto* simple = qobject_cast<SimpleMissionItem*>(item);
            if (!simple || !(simple->isRoiBeginItem() || simple->isRoiCancelItem())) {
                if (simple && simple->isLandCommand() && preparation.lastAltitudeItem) {
                    preparation.landings.append({ preparation.lastAltitudeItem, simple });
                }
                preparation.lastAltitudeItem = item;
            }
            if (simple && !qobject_cast<TakeoffMissionItem*>(simple)) {
                preparation.extent.waypoints.add(simple);
            } else {
                preparation.extent.others.append(i);
            }
            if (simple) {
                // What the planned home told to the list sets off in a waypoint: its place
                // announced again (and its terrain asked for anew). Before the item is
                // wired to the relay, which would only queue a recalculation the list's
                // take-over asks for anyway.
                emit simple->coordinateChanged(simple->coordinate());
            }
        }
        _connectItemTo(item, static_cast<MissionItemRelay*>(preparation.relay), false);
        if (budgetMsecs >= 0 && clock.elapsed() >= budgetMsecs) {
            break;
        }
    }
    if (preparation.ahead && preparation.scanCurrent) {
        // The items numbered so far, as the take-over's choice of the current item sorts
        // them for the plan view's layers.
        _missionSegmentModel.sortAhead(list, preparation.layers, preparation.next);
    }
    _inRecalcSequence = inRecalcSequence;
    if (preparation.next < list->count()) {
        return false;
    }
    if (preparation.ahead) {
        // The list's walk that marks its items not dirty, done before it goes in and a
        // slice at a time: the take-over's then finds nothing to do unless something made
        // them dirty since. As the list's own walk: the list first, then each item, so
        // that an item made dirty meanwhile leaves the list dirty.
        if (preparation.cleanNext < 0) {
            if (budgetMsecs >= 0 && clock.elapsed() >= budgetMsecs) {
                return false;
            }
            preparation.cleanNext = 0;
            list->clearOwnDirty();
        }
        int walked = 0;
        while (preparation.cleanNext < list->count()) {
            QObject* object = list->get(preparation.cleanNext++);
            if (auto* item = qobject_cast<VisualMissionItem*>(object)) {
                item->setDirty(false);
            } else if (object && object->property("dirty").isValid()) {
                object->setProperty("dirty", false);
            }
            if (sliceSpent(++walked)) {
                return false;
            }
        }
    }
    preparation.done = true;
    return true;
}

void MissionController::_initLoadedVisualItems(QmlObjectListModel* loadedVisualItems, const ListPreparation* prepared)
{
    // A file's plan: not the vehicle's, and nothing worked out of the list it replaces
    // stays on show.
    _leaveVehicleMission(false);
    _dropFiguresOfReplacedList();
    if (_visualItems) {
        _deinitAllVisualItems();
        _releaseVisualItems(_visualItems);
    }
    _settingsItem = nullptr;
    _takeoffMissionItem = nullptr;

    _visualItems = loadedVisualItems;
    _visualItems->setParent(this);
    _visualItemsHomeRelay = prepared ? prepared->homeRelay : nullptr;

    if (_visualItems->count() > 0) {
        _settingsItem = _visualItems->value<MissionSettingsItem*>(0);
        emit settingsItemChanged();
    } else {
        _addMissionSettings(_visualItems);
    }

    if (prepared && prepared->done && _settingsItem) {
        _initAllVisualItems(prepared);
    } else {
        _scanForAdditionalSettings(_visualItems, _masterController);
        _initAllVisualItems();
    }
    // New waypoints are measured from this list's items, not from the list it replaced.
    _lastInsertedCoordinate = QGeoCoordinate();

    if (_visualItems->count() < 2) {
        _allItemsRemoved();
    } else {
        _firstItemAdded();
    }
}

QmlObjectListModel* MissionController::_newItemList()
{
    auto* list = new QmlObjectListModel(this);
    list->setHoldsMembersApart(true);
    return list;
}

void MissionController::_releaseVisualItems(QmlObjectListModel* visualItems)
{
    // Items may be parented to the controller rather than to their list (inserts,
    // downloads): each goes with the list it belonged to, the list after them. Later, as
    // QML may still hold them until it has seen the new list, and a share of a turn at a
    // time: the items of a plan of thousands take as long to delete as to build. Nothing
    // but the controller deletes them meanwhile, and the list goes with it: the list
    // stands for them all, with no guard set on each of tens of thousands.
    // The settings item, first in the list, goes after the others: a takeoff reads its
    // launch point from it.
    QList<QObject*> objects;
    objects.reserve(visualItems->count());
    for (int i = 1; i < visualItems->count(); i++) {
        if (QObject* item = visualItems->get(i)) {
            objects.append(item);
        }
    }
    if (QObject* first = visualItems->get(0)) {
        objects.append(first);
    }
    visualItems->clear();
    std::vector<BatchDeletion::Leftover> list;
    list.push_back([visualItems = QPointer<QmlObjectListModel>(visualItems)](const QDeadlineTimer&) {
        delete visualItems.data();
        return false;
    });
    BatchDeletion::startTimed(visualItems, objects, kItemLetGoMsecs, std::move(list));
}

void MissionController::_recalcAll()
{
    _recalcAllWithCoordinate(QGeoCoordinate());
}

void MissionController::_recalcAllWithCoordinate(const QGeoCoordinate& coordinate)
{
    if (!_flyView) {
        _setPlannedHomePositionFromFirstCoordinate(coordinate);
    }
    _recalcSequence();
    _recalcChildItems();
    _updateLandAltitude();
    emit _recalcFlightPathSegmentsSignal();
    // A burst of edits gives one bounding-cube update, 200 ms after the last of them.
    _updateTimer.start(kUpdateTimeoutMsecs);
}

void MissionController::removeAll()
{
    if (!_visualItems) {
        return;
    }
    _leaveVehicleMission(false);
    _dropFiguresOfReplacedList();
    _deinitAllVisualItems();
    _releaseVisualItems(_visualItems);
    _settingsItem = nullptr;
    _takeoffMissionItem = nullptr;
    _visualItems = _newItemList();
    _wayPointLabels.clear();
    _addMissionSettings(_visualItems);
    _initAllVisualItems();
    setDirty(true);
    _resetMissionFlightStatus();
    _allItemsRemoved();
    // In the frame new plans start in.
    _onAltFrameSettingChanged();
}

bool MissionController::showPlanFromManagerVehicle()
{
    qCDebug(MissionControllerLog) << "showPlanFromManagerVehicle flyView" << _flyView;
    if (_masterController->offline()) {
        qCWarning(MissionControllerLog) << "MissionController::showPlanFromManagerVehicle called while offline";
        return true;
    }
    if (!_managerVehicle->initialPlanRequestComplete()) {
        // The download that completes the initial plan request delivers the mission.
        qCDebug(MissionControllerLog) << "showPlanFromManagerVehicle: !initialPlanRequestComplete, wait for signal";
        return true;
    }
    if (syncInProgress()) {
        qCDebug(MissionControllerLog) << "showPlanFromManagerVehicle: syncInProgress wait for signal";
        return true;
    }
    qCDebug(MissionControllerLog) << "showPlanFromManagerVehicle: sync complete simulate signal";
    _itemsRequested = true;
    _vehicleMissionChanged = false;
    _newMissionItemsAvailableFromVehicle();
    return false;
}

void MissionController::_managerSendComplete(bool error)
{
    const bool ours = _sendPending;
    _sendPending = false;
    // What the vehicle holds now is this station's upload (or what it had before).
    _vehicleMissionChanged = false;
    if (error) {
        // The vehicle did not take the plan: it still differs from what the vehicle holds.
        setDirty(true);
        return;
    }
    if (ours && !dirty()) {
        // What the vehicle says of its mission from now on is said of this plan (a
        // refusal heard while the upload ran is said already).
        _becomeVehicleMission();
    }
    if (_flyView) {
        showPlanFromManagerVehicle();
    }
}

void MissionController::_managerRemoveAllComplete(bool error)
{
    if (!error) {
        showPlanFromManagerVehicle();
    }
}

void MissionController::_vehicleMissionIdentityChanged()
{
    // The vehicle's mission was changed elsewhere (another station, the autopilot
    // itself) and the binding has started downloading it again: that download is no
    // request of this station's user, so it replaces only a plan with nothing of the
    // user's in it.
    _vehicleMissionChanged = _missionManager && _missionManager->inProgress();
    // This plan is no longer what the vehicle holds; one the vehicle refused stays refused.
    _leaveVehicleMission(true);
}

void MissionController::_vehicleVerdictChanged()
{
    MissionVerdict* verdict = vehicleVerdict();
    if (verdict && _planOnVehicle && !verdict->refusal().isEmpty()) {
        _setVehicleRefusal(verdict->refusal());
    }
}

void MissionController::_setVehicleRefusal(const QString& refusal)
{
    if (refusal != _vehicleRefusal) {
        _vehicleRefusal = refusal;
        emit vehicleRefusalChanged();
    }
}

void MissionController::_leaveVehicleMission(bool keepRefusal)
{
    _planOnVehicle = false;
    if (!keepRefusal) {
        _setVehicleRefusal(QString());
    }
}

void MissionController::_becomeVehicleMission()
{
    _setVehicleRefusal(QString());
    _planOnVehicle = true;
    _vehicleVerdictChanged();
}

void MissionController::_dropFiguresOfReplacedList()
{
    // The legs on the map, the path and the distance and times of the list before: the
    // new list's are worked out after it went in, over turns for a long one.
    _stopSegmentBuild();
    _simpleFlightPathSegments.clear();
    _directionArrows.clear();
    if (!_waypointPath.isEmpty()) {
        _waypointPath.clear();
        emit waypointPathChanged();
    }
    _resetMissionFlightStatus();
    _setFlightFiguresPending(true);
}

void MissionController::_setFlightFiguresPending(bool pending)
{
    if (pending != _flightFiguresPending) {
        _flightFiguresPending = pending;
        emit flightFiguresPendingChanged();
    }
}

bool MissionController::otherStationSeen() const
{
    return (_managerVehicle && _managerVehicle->otherStationSeen()) || (_missionManager && !_missionManager->isController());
}

void MissionController::_newMissionItemsAvailableFromVehicle()
{
    if (!_missionManager) {
        return;
    }
    const bool vehicleMissionChanged = _vehicleMissionChanged;
    _vehicleMissionChanged = false;

    const bool requested = _itemsRequested && !vehicleMissionChanged;
    // Unasked, the vehicle's mission takes no part of a plan that holds the operator's
    // work: edits neither saved nor sent, or a plan the vehicle refused (on no vehicle).
    const bool keepsWork = _masterController && _masterController->unsavedWork();
    const bool takeOver = _flyView || requested
                          || (!keepsWork && (isEmpty() || (!dirty() && _vehicleRefusal.isEmpty()
                                                           && (vehicleMissionChanged || !_missionManager->isController()))));
    if (!takeOver) {
        qCDebug(MissionControllerLog) << "_newMissionItemsAvailableFromVehicle: plan view keeps its edited plan";
        if (vehicleMissionChanged) {
            _itemsRequested = false;
        }
        if (vehicleMissionChanged && _masterController) {
            // Said until the plan goes to the vehicle or is replaced, no longer.
            _masterController->showPlanNotice(
                dirty() || _vehicleRefusal.isEmpty()
                    ? tr("The mission on the vehicle was changed. Your edited plan is kept: upload it to replace the vehicle's "
                         "mission, or download the vehicle's mission to discard your changes.")
                    : tr("The mission on the vehicle was changed. The plan the vehicle refused is kept: mend and upload it, "
                         "or download the vehicle's mission in its place."));
        }
        return;
    }
    qCDebug(MissionControllerLog) << "_newMissionItemsAvailableFromVehicle flyView" << _flyView;

    // The plan view's plan is now the vehicle's: it is edited for that vehicle's firmware
    // and type (which the offline-editing settings hold since the vehicle was bound), not
    // for those of the plan it replaces. Its items are read for them too (whether item 0
    // is the home position, the commands' metadata).
    if (!_flyView) {
        _allItemsRemoved();
    }

    _dropFiguresOfReplacedList();
    if (_visualItems) {
        _deinitAllVisualItems();
        _releaseVisualItems(_visualItems);
    }
    _visualItems = nullptr;
    _settingsItem = nullptr;
    _takeoffMissionItem = nullptr;
    _lastInsertedCoordinate = QGeoCoordinate();
    _updateContainsItems();

    auto* newItems = _newItemList();
    _visualItems = newItems;

    const QList<MissionItem*>& downloaded = _missionManager->vehicleItems();
    _missionItemCount = downloaded.count();
    emit missionItemCountChanged(_missionItemCount);

    MissionSettingsItem* settingsItem = _addMissionSettings(newItems);

    int first = 0;
    if (settingsItem && homeIsItemZero(_controllerVehicle) && !downloaded.isEmpty()) {
        // The vehicle's item 0 is its home position; (0, 0) means it has none.
        const MissionItem* home = downloaded.first();
        if (home->param5() != 0 || home->param6() != 0) {
            settingsItem->setInitialHomePosition(home->coordinate());
        }
        first = 1;
    }
    for (int i = first; i < downloaded.count(); i++) {
        const MissionItem& missionItem = *downloaded[i];
        SimpleMissionItem* item = nullptr;
        if (TakeoffMissionItem::isTakeoffCommand(static_cast<MAV_CMD>(missionItem.command()))) {
            auto* takeoff = new TakeoffMissionItem(missionItem, _masterController, _flyView, settingsItem, newItems);
            _takeoffMissionItem = takeoff;
            item = takeoff;
        } else {
            item = new SimpleMissionItem(_masterController, _flyView, missionItem, newItems);
        }
        newItems->append(item);
    }

    if (_managerVehicle && settingsItem) {
        connect(_managerVehicle, &Vehicle::homePositionChanged, settingsItem, &MissionSettingsItem::flyViewHomePositionChanged,
                Qt::UniqueConnection);
    }
    emit settingsItemChanged();

    // A VTOL or straight landing pattern at the end is rebuilt; the vehicle learns where
    // its approach begins.
    QGeoCoordinate vtolLandingCoordinate;
    if (VTOLLandingComplexItem::scanForItem(newItems, _flyView, _masterController)) {
        for (int i = newItems->count() - 1; i >= 0; i--) {
            if (auto* vtol = newItems->value<VTOLLandingComplexItem*>(i)) {
                vtolLandingCoordinate = QGeoCoordinate(vtol->loiterCoordinate().latitude(), vtol->loiterCoordinate().longitude(),
                                                       vtol->amslEntryAlt());
                break;
            }
        }
    } else if (StraightLandingComplexItem::scanForItem(newItems, _flyView, _masterController)) {
        for (int i = newItems->count() - 1; i >= 0; i--) {
            if (auto* straight = newItems->value<StraightLandingComplexItem*>(i)) {
                vtolLandingCoordinate = QGeoCoordinate(straight->loiterCoordinate().latitude(),
                                                       straight->loiterCoordinate().longitude(), straight->amslEntryAlt());
                break;
            }
        }
    }
    if (_managerVehicle) {
        _managerVehicle->setMissionVtolLandingCoordinate(vtolLandingCoordinate);
    }

    _scanForAdditionalSettings(newItems, _masterController);
    _initAllVisualItems();
    _updateContainsItems();
    if (!_flyView && _visualItems->count() > 1) {
        _firstItemAdded();
    }
    _missionStartFromVehicleMission();

    // The vehicle's own mission: what the vehicle says of it is said of this plan.
    _becomeVehicleMission();
    emit newItemsFromVehicle();
    _itemsRequested = false;
}

void MissionController::_missionStartFromVehicleMission()
{
    if (_flyView || !_settingsItem || !_visualItems) {
        return;
    }
    // The vehicle keeps no Mission Start: the plan shows what its mission flies at, the
    // first item that flies at an altitude of its own (a take-off, a landing and a region
    // of interest aside), for the items added to it.
    for (int i = 1; i < _visualItems->count(); ++i) {
        auto* simple = _visualItems->value<SimpleMissionItem*>(i);
        const bool takeoff = simple && (simple->isTakeoffItem() || simple->command() == MAV_CMD_NAV_TAKEOFF
                                        || simple->command() == MAV_CMD_NAV_VTOL_TAKEOFF);
        if (!simple || takeoff || !simple->specifiesAltitude() || simple->isLandCommand()
            || simple->isRoiBeginItem() || simple->isRoiCancelItem()
            || simple->altitudeMode() == OrvaneQmlGlobal::AltitudeModeNone) {
            continue;
        }
        _settingsItem->missionAltitude()->setRawValue(simple->altitude()->rawValue());
        setGlobalAltitudeMode(simple->altitudeMode());
        return;
    }
}

void MissionController::sendToVehicle()
{
    if (_masterController->offline()) {
        qCWarning(MissionControllerLog) << "MissionControllerLog::sendToVehicle called while offline";
        return;
    }
    if (syncInProgress()) {
        qCWarning(MissionControllerLog) << "MissionControllerLog::sendToVehicle called while syncInProgress";
        return;
    }
    if (!_enforceSupportedMissionItems()) {
        // The user has been shown the first unsupported item.
        qCWarning(MissionControllerLog) << "MissionControllerLog::sendToVehicle mission contains invalid items";
        return;
    }

    qCDebug(MissionControllerLog) << "MissionControllerLog::sendToVehicle";
    // The vehicle judges the mission anew.
    _leaveVehicleMission(false);
    setDirty(false);
    if (_visualItems->count() == 1) {
        // Nothing but the settings item: the vehicle's mission is cleared.
        QmlObjectListModel emptyList;
        sendItemsToVehicle(_managerVehicle, &emptyList);
    } else {
        sendItemsToVehicle(_managerVehicle, _visualItems);
    }
    _sendPending = syncInProgress();
}

void MissionController::_currentMissionIndexChanged(int sequenceNumber)
{
    if (!_flyView || !_visualItems) {
        return;
    }

    int current = sequenceNumber;
    if (!homeIsItemZero(_controllerVehicle)) {
        // The vehicle's list lacks the planned home: its item 0 is the plan's item 1.
        current++;
    }
    if (sequenceNumber == 0 && _managerVehicle && _managerVehicle->flying() && _managerVehicle->vtol() && _takeoffMissionItem
        && _managerVehicle->flightMode() != _managerVehicle->missionFlightMode()) {
        // The takeoff was flown in another mode: the item after it is the one flown.
        current++;
    }

    VisualMissionItem* currentItem = nullptr;
    for (int i = 0; i < _visualItems->count(); i++) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        if (!item) {
            continue;
        }
        if (item->sequenceNumber() == current) {
            currentItem = item;
            item->setIsCurrentItem(true);
            _currentMissionItemCoordinate = item->coordinate();
            emit currentMissionItemCoordinateChanged();
            _checkItemsForROIAction(_lastMissionIndexForROI, current);
            _lastMissionIndexForROI = current;
        } else {
            item->setIsCurrentItem(false);
        }
    }
    if (_missionManager) {
        _missionManager->setCurrentMissionItem(currentItem);
    }

    emit currentMissionIndexChanged(currentMissionIndex());
}

void MissionController::_increaseStartMissionIndex(bool flying)
{
    if (!_flyView || !flying || !_managerVehicle || !_managerVehicle->vtol() || !_takeoffMissionItem
        || _managerVehicle->flightMode() == _managerVehicle->missionFlightMode()) {
        return;
    }
    _currentMissionIndexChanged(currentMissionIndex() + (homeIsItemZero(_controllerVehicle) ? 1 : 0));
}

void MissionController::_checkItemsForROIAction(int fromSequenceNumber, int toSequenceNumber)
{
    const int passedCount = toSequenceNumber - fromSequenceNumber;
    if (passedCount <= 0) {
        // Moving backwards applies nothing.
        return;
    }

    // The items passed: those whose sequence range meets (from, to]. A complex item
    // covers a range of numbers, so the numbers passed are counted by range.
    QList<VisualMissionItem*> passed;
    int covered = 0;
    for (int i = 0; i < _visualItems->count(); i++) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        if (!item) {
            continue;
        }
        const int first = item->sequenceNumber();
        const int last = qMax(first, item->lastSequenceNumber());
        const int low = qMax(first, fromSequenceNumber + 1);
        const int high = qMin(last, toSequenceNumber);
        if (low <= high) {
            passed.append(item);
            covered += high - low + 1;
        }
    }
    if (covered < passedCount) {
        qCWarning(MissionControllerLog) << "[_checkItemsForROIAction] Internal error: could not find all items in range"
                                        << fromSequenceNumber << toSequenceNumber;
        return;
    }
    std::stable_sort(passed.begin(), passed.end(), [](VisualMissionItem* a, VisualMissionItem* b) {
        return a->sequenceNumber() < b->sequenceNumber();
    });

    // Only the last region-of-interest start or cancel passed counts.
    for (int i = passed.count() - 1; i >= 0; i--) {
        if (_setActiveVehicleROIFromItem(passed[i])) {
            qCDebug(MissionControllerLog) << "_checkItemsForROIAction: Applied ROI settings from mission item"
                                          << passed[i]->sequenceNumber();
            break;
        }
    }
}

bool MissionController::_setActiveVehicleROIFromItem(VisualMissionItem* item)
{
    if (!item || !item->isSimpleItem() || !qobject_cast<SimpleMissionItem*>(item)) {
        return false;
    }
    MultiVehicleManager* manager = vehicleManagerInstance();
    Vehicle* active = manager ? manager->activeVehicle() : nullptr;
    GimbalManager* gimbal = active ? active->gimbalManager() : nullptr;
    if (!gimbal) {
        return false;
    }
    if (item->isRoiBeginItem()) {
        qCDebug(MissionControllerLog) << "_setROIActiveFromItem: Set ROI active";
        gimbal->setRoiCoordinate(item->coordinate());
        gimbal->setRoiActive(true);
        return true;
    }
    if (item->isRoiCancelItem()) {
        qCDebug(MissionControllerLog) << "_setROIActiveFromItem: Set ROI inactive";
        gimbal->setRoiActive(false);
        return true;
    }
    return false;
}

void MissionController::_updateTimeout()
{
    if (_boundingWalk.active) {
        // Walked again once this walk is done, with what changed meanwhile.
        _boundingWalk.again = true;
        return;
    }
    _startBoundingWalk();
    _runBoundingSlice();
}

void MissionController::_startBoundingWalk()
{
    // A continuation or repeat still waiting is answered by this walk.
    ++_boundingTicket;
    _boundingWalk = _BoundingWalk();
    _boundingWalk.active = true;
    _boundingWalk.list = _visualItems;
    _boundingWalk.count = _visualItems ? _visualItems->count() : 0;
    _boundingWalk.minAlt = OrvGeoBoundingCube::MaxAlt;
    _boundingWalk.maxAlt = OrvGeoBoundingCube::MinAlt;
}

void MissionController::_runBoundingSlice()
{
    _BoundingWalk& walk = _boundingWalk;
    if (walk.list != _visualItems || (walk.list && walk.list->count() != walk.count)) {
        // The list changed under the walk: it starts over on the list as it is now.
        const bool again = walk.again;
        _startBoundingWalk();
        walk.again = again;
    }
    SliceClock clock;
    int walked = 0;
    for (; walk.list && walk.next < walk.count; walk.next++) {
        if (walked >= kFlightStatusSliceItems && (walked & 63) == 0 && clock.over(_flightStatusSliceMsecs)) {
            QTimer::singleShot(1, Qt::PreciseTimer, this, [this, ticket = ++_boundingTicket]() {
                if (ticket == _boundingTicket) {
                    _runBoundingSlice();
                }
            });
            return;
        }
        ++walked;
        auto* item = walk.list->value<VisualMissionItem*>(walk.next);
        if (!item) {
            continue;
        }
        if (item->isSimpleItem()) {
            auto* simple = qobject_cast<SimpleMissionItem*>(item);
            if (!simple) {
                continue;
            }
            const int command = simple->command();
            if (command != MAV_CMD_NAV_WAYPOINT && command != MAV_CMD_NAV_LAND && command != MAV_CMD_NAV_TAKEOFF) {
                continue;
            }
            const QGeoCoordinate coordinate = simple->coordinate();
            if (!coordinate.isValid()) {
                continue;
            }
            const double lat = _normalizeLat(coordinate.latitude());
            const double lon = _normalizeLon(coordinate.longitude());
            walk.north = qMax(walk.north, lat);
            walk.south = qMin(walk.south, lat);
            walk.east = qMax(walk.east, lon);
            walk.west = qMin(walk.west, lon);
            const double altitude = simple->amslEntryAlt();
            walk.minAlt = qMin(walk.minAlt, altitude);
            walk.maxAlt = qMax(walk.maxAlt, altitude);
            if (command == MAV_CMD_NAV_TAKEOFF) {
                walk.takeoffCoordinate = coordinate;
            } else if (!walk.firstCoordinate.isValid()) {
                walk.firstCoordinate = coordinate;
            }
        } else {
            OrvGeoBoundingCube* cube = item->boundingCube();
            if (!cube || !cube->isValid()) {
                continue;
            }
            walk.north = qMax(walk.north, _normalizeLat(cube->pointNW.latitude()));
            walk.south = qMin(walk.south, _normalizeLat(cube->pointSE.latitude()));
            walk.east = qMax(walk.east, _normalizeLon(cube->pointSE.longitude()));
            walk.west = qMin(walk.west, _normalizeLon(cube->pointNW.longitude()));
            walk.minAlt = qMin(walk.minAlt, cube->pointNW.altitude());
            walk.maxAlt = qMax(walk.maxAlt, cube->pointSE.altitude());
            if (!walk.firstCoordinate.isValid() && item->coordinate().isValid()) {
                walk.firstCoordinate = item->coordinate();
            }
        }
    }

    const double north = walk.north;
    const double south = walk.south;
    const double east = walk.east;
    const double west = walk.west;
    const double minAlt = walk.minAlt;
    const double maxAlt = walk.maxAlt;
    QGeoCoordinate takeoffCoordinate = walk.takeoffCoordinate;
    const QGeoCoordinate firstCoordinate = walk.firstCoordinate;
    const bool again = walk.again;
    _boundingWalk = _BoundingWalk();
    // Still asked for until the next walk begins.
    _boundingWalk.again = again;

    if (!takeoffCoordinate.isValid()) {
        takeoffCoordinate = firstCoordinate.isValid() ? firstCoordinate : plannedHomePosition();
    }

    const OrvGeoBoundingCube cube(QGeoCoordinate(north - 90.0, west - 180.0, minAlt), QGeoCoordinate(south - 90.0, east - 180.0, maxAlt));
    if (_travelBoundingCube != cube || _takeoffCoordinate != takeoffCoordinate) {
        _travelBoundingCube = cube;
        _takeoffCoordinate = takeoffCoordinate;
        emit missionBoundingCubeChanged();
        qCDebug(MissionControllerLog) << "Bounding cube:" << _travelBoundingCube.pointNW << _travelBoundingCube.pointSE;
    }
    if (again) {
        QTimer::singleShot(1, Qt::PreciseTimer, this, [this, ticket = ++_boundingTicket]() {
            if (ticket == _boundingTicket) {
                _updateTimeout();
            }
        });
    }
}

void MissionController::_updateLandAltitude()
{
    if (!_visualItems) {
        return;
    }
    const double homeAltitude = plannedHomePosition().altitude();
    double previousAltitude = qQNaN();
    for (int i = 0; i < _visualItems->count(); i++) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        if (!item) {
            continue;
        }
        auto* simple = qobject_cast<SimpleMissionItem*>(item);
        if (simple && (simple->isRoiBeginItem() || simple->isRoiCancelItem())) {
            continue;
        }
        if (simple && simple->isLandCommand() && !std::isnan(previousAltitude)) {
            // A land item is planned at the altitude of the item before it, above home.
            simple->altitude()->setCookedValue(previousAltitude - homeAltitude);
        }
        previousAltitude = simple ? simple->amslEntryAlt() : item->amslExitAlt();
    }
}

void MissionController::_updateFlightPathSegments()
{
    for (auto it = _flightPathSegmentHashTable.constBegin(); it != _flightPathSegmentHashTable.constEnd(); ++it) {
        VisualMissionItem* from = it.key().first;
        VisualMissionItem* to = it.key().second;
        FlightPathSegment* segment = it.value();
        if (!from || !to || !segment) {
            continue;
        }
        if (from->isMissionSettingsItem() && to->isTakeoffItem()) {
            continue;
        }

        const bool fromSimple = from->isSimpleItem();
        const double fromAltitude = fromSimple ? from->amslEntryAlt() : from->amslExitAlt();
        const double toAltitude = to->amslEntryAlt();
        auto fromSignal = fromSimple ? &VisualMissionItem::amslEntryAltChanged : &VisualMissionItem::amslExitAltChanged;

        // A land leg is drawn level, at the altitude of the item at its other end.
        if (from->isLandCommand()) {
            segment->setCoord1AMSLAlt(toAltitude);
            disconnect(from, fromSignal, segment, &FlightPathSegment::setCoord1AMSLAlt);
            connect(to, &VisualMissionItem::amslEntryAltChanged, segment, &FlightPathSegment::setCoord1AMSLAlt, Qt::UniqueConnection);
        } else {
            segment->setCoord1AMSLAlt(fromAltitude);
            disconnect(to, &VisualMissionItem::amslEntryAltChanged, segment, &FlightPathSegment::setCoord1AMSLAlt);
            connect(from, fromSignal, segment, &FlightPathSegment::setCoord1AMSLAlt, Qt::UniqueConnection);
        }
        if (to->isLandCommand()) {
            segment->setCoord2AMSLAlt(fromAltitude);
            disconnect(to, &VisualMissionItem::amslEntryAltChanged, segment, &FlightPathSegment::setCoord2AMSLAlt);
            connect(from, fromSignal, segment, &FlightPathSegment::setCoord2AMSLAlt, Qt::UniqueConnection);
        } else {
            segment->setCoord2AMSLAlt(toAltitude);
            disconnect(from, fromSignal, segment, &FlightPathSegment::setCoord2AMSLAlt);
            connect(to, &VisualMissionItem::amslEntryAltChanged, segment, &FlightPathSegment::setCoord2AMSLAlt, Qt::UniqueConnection);
        }
    }
    _updateLandAltitude();
}
