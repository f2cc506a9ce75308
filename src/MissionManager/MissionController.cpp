/*
 * Edits a vehicle mission as a list of visual items, in which index 0 is the mission settings item
 * and the rest are waypoints, commands and patterns. An insert builds an item, numbers it from the
 * end of the list, gives it an altitude, wires its signals, puts it in the list and then asks for
 * the recomputation and, if wanted, the selection. Selecting an item scans the whole list and
 * derives from it which further inserts the editor may offer. Item signals come back as queued
 * requests, so a burst of edits leads to one run of the costly calculations. A change of vehicle
 * moves the connections over and leaves a plan that holds items as it is, while an empty plan
 * takes the new vehicle's defaults.
 */
#include "MissionController.h"
#include "MissionListLoad.h"
#include "SurveyComplexItem.h"
#include "CorridorScanComplexItem.h"
#include "StructureScanComplexItem.h"
#include "CameraSection.h"

#include "FixedWingLandingComplexItem.h"
#include "FixedWingTargetLanding.h"
#include "StraightLandingComplexItem.h"
#include "VTOLLandingComplexItem.h"

#include "AppSettings.h"
#include "ComplexMissionItem.h"
#include "FactEnvironment.h"
#include "FactMetaData.h"
#include "FirmwarePlugin.h"
#include "FlightPathSegment.h"
#include "MissionManager.h"
#include "MissionSettingsItem.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvCorePlugin.h"
#include "OrvToolbox.h"
#include "OfflineTileSetSeam.h"
#include "ParameterManager.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "SettingsFact.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"
#include "TerrainSettings.h"
#include "Vehicle.h"
#include "VehicleHost.h"
#include "VehicleMakeModel.h"
#include "VisualMissionItem.h"

#include <QMetaMethod>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>

ORV_LOGGING_CATEGORY(MissionControllerLog, "MissionControllerLog")

const int MissionController::_missionFileVersion = 2;

namespace {

// Null when no fact environment exists, so callers test the result before asking it for a settings
// group.
SettingsManager* settingsManager()
{
    FactEnvironment* environment = FactEnvironment::instance();
    return environment ? environment->settingsManager() : nullptr;
}

// Null as soon as one link of the chain is absent: no application object, no toolbox, or no plugin
// in it. Callers then fall back to the behaviour without a plugin.
OrvCorePlugin* corePlugin()
{
    OrvApplication* app = orvApp();
    return app && app->toolbox() ? app->toolbox()->corePlugin() : nullptr;
}

// Without a fact environment the message is dropped silently. Callers therefore signal a refusal
// through their return value as well and do not count on the text being seen.
void showAppMessage(const QString& message)
{
    if (FactEnvironment* environment = FactEnvironment::instance()) {
        environment->showAppMessage(message, QString());
    }
}

// False for a null item and for a pattern, since the cast gives null for both; callers need no
// check of their own.
bool isSimpleCommand(VisualMissionItem* item, int command)
{
    auto* simple = qobject_cast<SimpleMissionItem*>(item);
    return simple && simple->command() == command;
}

} // namespace

// QML registration with qmlRegisterType needs a constructor without arguments. It delegates with
// no master controller, which leaves both vehicles and the mission manager null, so the methods
// test these pointers before use.
MissionController::MissionController()
    : MissionController(nullptr, nullptr)
{
}

// The mission manager is read from _managerVehicle, and the vehicles from the master controller.
// C++ initializes members in the order of their declaration, so _managerVehicle has to stay
// declared ahead of _missionManager. The body then connects the signals before it calls the
// handlers that set the first values.
MissionController::MissionController(PlanMasterController* masterController, QObject* parent)
    : PlanElementController(masterController, parent)
    , _controllerVehicle(masterController ? masterController->controllerVehicle() : nullptr)
    , _managerVehicle(masterController ? masterController->managerVehicle() : nullptr)
    , _missionManager(_managerVehicle ? _managerVehicle->missionManager() : nullptr)
    , _visualItems(_newItemList())
    , _missionSegmentModel(this)
{
    // The settings may be absent as a whole. Both group pointers are then null, and the
    // connections below that depend on them are skipped.
    SettingsManager* settings = settingsManager();
    _planViewSettings = settings ? settings->planViewSettings() : nullptr;
    _appSettings = settings ? settings->appSettings() : nullptr;

    _resetMissionFlightStatus();
    // Both timers fire once per start. Starting a running timer begins its interval again, so they
    // act as a delay after the last request rather than as a periodic tick.
    _updateTimer.setSingleShot(true);
    _pathPredictorTimer.setSingleShot(true);
    connect(&_updateTimer, &QTimer::timeout, this, &MissionController::_updateTimeout);

    if (_planViewSettings) {
        connect(_planViewSettings->takeoffItemNotRequired(), &Fact::rawValueChanged, this,
                &MissionController::_takeoffItemNotRequiredChanged);
    }
    connect(this, &MissionController::missionDistanceChanged, this, &MissionController::recalcTerrainProfile);
    // One timeout serves both predictors, and Qt calls the slots in the order of these two
    // connections: the Dubins path first, the path predictor after it.
    connect(&_pathPredictorTimer, &QTimer::timeout, this, &MissionController::_updateDubinsPathPredictor);
    connect(&_pathPredictorTimer, &QTimer::timeout, this, &MissionController::_updatePathPredictor);
    if (_planViewSettings) {
        connect(_planViewSettings->useDubinsPath(), &Fact::rawValueChanged, this, &MissionController::_onDubinsPathSettingChanged);
        connect(_planViewSettings->usePathPredictor(), &Fact::rawValueChanged, this,
                &MissionController::_onPredictedPathSettingChanged);
    }
    if (masterController) {
        connect(masterController, &PlanMasterController::offlineChanged, this, &MissionController::_offlineChanged);
    }
    // Changed signals report later changes and not the present value, so both handlers run once by
    // hand to take in the settings as they stand at construction.
    _onDubinsPathSettingChanged();
    _onPredictedPathSettingChanged();

    // Bursts of item changes come together into one recomputation: the requests reach
    // their slots queued, and the application merges pending deliveries of one signal.
    if (TerrainSettings* terrain = settings ? settings->terrainSettings() : nullptr) {
        if (OfflineTileSetSeam* tileSet = terrain->offlineTileSet()) {
            connect(tileSet, &OfflineTileSetSeam::tileSetChanged, this, &MissionController::_refreshTerrainAltitudes,
                    Qt::QueuedConnection);
        }
        connect(terrain->primaryProvider(), &Fact::valueChanged, this, &MissionController::_refreshTerrainAltitudes,
                Qt::QueuedConnection);
    }
    // A burst of requests (every item of a loaded plan, say) gives one run after it, also
    // where no application merges the pending deliveries.
    connect(this, &MissionController::_recalcMissionFlightStatusSignal, this,
            [this]() { _runOnceQueued(_missionFlightStatusQueued, &MissionController::_recalcMissionFlightStatus); });
    connect(this, &MissionController::_recalcFlightPathSegmentsSignal, this,
            [this]() { _runOnceQueued(_flightPathSegmentsQueued, &MissionController::_recalcFlightPathSegments); });
    // Queued because _applyCurrentItemScan emits this signal in the middle of a row of others. The
    // ROI visuals are then recalculated after that method has returned, not between two of its
    // notifications.
    connect(this, &MissionController::isROIBeginCurrentItemChanged, this, &MissionController::_recalcROISpecialVisuals,
            Qt::QueuedConnection);
    if (OrvApplication* app = orvApp()) {
        app->registerCompressedSignal(QMetaMethod::fromSignal(&MissionController::_recalcMissionFlightStatusSignal));
        app->registerCompressedSignal(QMetaMethod::fromSignal(&MissionController::_recalcFlightPathSegmentsSignal));
        app->registerCompressedSignal(QMetaMethod::fromSignal(&MissionController::recalcTerrainProfile));
    }

    // The vehicle's kind is applied first and the stored setting after it, so the setting's
    // handler has the last word at construction. The two connections that follow keep both inputs
    // live afterwards.
    _setAltFrameFromVehicleType();
    _onAltFrameSettingChanged();
    if (_appSettings) {
        connect(_appSettings->offlineEditingVehicleType(), &Fact::rawValueChanged, this,
                &MissionController::_setAltFrameFromVehicleType);
    }
    if (_planViewSettings) {
        connect(_planViewSettings->missionAltitudeMode(), &Fact::rawValueChanged, this,
                &MissionController::_onAltFrameSettingChanged);
    }

    // The warning text is computed on request from three inputs: the collision state, the
    // readiness of the parameters and the validity of a straight landing. A change of one of them
    // has to announce the text too, or a binding to it would keep showing the old sentence.
    connect(this, &MissionController::missionHasCollisionChanged, this, &MissionController::missionNotReadyToUploadWarningChanged);
    connect(this, &MissionController::managerVehicleParamReadyChanged, this,
            &MissionController::missionNotReadyToUploadWarningChanged);
    connect(this, &MissionController::validStraightLandingChanged, this,
            &MissionController::missionNotReadyToUploadWarningChanged);

    // Single shot at 1000 ms: _handleTakeoffPosition starts it again while the vehicle has no
    // valid position, which makes a retry once a second that ends by itself with the first valid
    // position.
    _takeoffPositionTimer.setSingleShot(true);
    _takeoffPositionTimer.setInterval(1000);
    connect(&_takeoffPositionTimer, &QTimer::timeout, this, &MissionController::_handleTakeoffPosition);
}

// A load still under way is cancelled and the position retry stopped while the members they work
// on still exist.
MissionController::~MissionController()
{
    cancelLoad();
    _takeoffPositionTimer.stop();
}

void MissionController::registerQmlType()
{
    qmlRegisterType<MissionController>("Orvane.Controllers", 1, 0, "MissionController");
}

// ---- editing: inserts

bool MissionController::_refuseInsertWhenFull()
{
    // Compares the number the next item would get, not the count of list entries, because one
    // pattern can span many mission items. Number 0 is Mission Start, so with a limit of 100 a
    // list ending at 99 still takes an item (number 100), while one ending at 100 is refused
    // (101). An empty list is let through, as it has no last item to number from.
    if (_visualItems && _visualItems->count() > 0 && _nextSequenceNumber() > MissionItem::maxItemCount) {
        showAppMessage(tr("A mission holds at most %1 items: nothing was added.").arg(MissionItem::maxItemCount));
        return true;
    }
    return false;
}

// Common path of the waypoint, ROI, cancel-ROI and return-to-launch inserts. It returns null when
// the mission is full, which callers have to test before they adjust the item. An index of -1
// appends.
VisualMissionItem* MissionController::_insertSimpleMissionItemWorker(QGeoCoordinate coordinate, MAV_CMD command,
                                                                     int visualItemIndex, bool makeCurrentItem)
{
    if (_refuseInsertWhenFull()) {
        return nullptr;
    }
    // Taken from the end of the list, so for an insert in the middle it is provisional. The
    // selection below therefore reads the item's number again after the recomputation instead of
    // using this variable.
    const int sequenceNumber = _nextSequenceNumber();
    auto* newItem = new SimpleMissionItem(_masterController, _flyView, false, this);
    newItem->setSequenceNumber(sequenceNumber);
    newItem->setCoordinate(coordinate);
    newItem->setCommand(command);
    _initVisualItem(newItem);
    // Kept as the reference point from which isWaypointValid measures the distance to the next
    // click.
    _lastInsertedCoordinate = coordinate;

    // The search for an earlier altitude starts just before visualItemIndex. An append passes -1,
    // finds nothing and so takes the altitude and frame of Mission Start. An insert at 3 looks at
    // items 2, 1 and 0 and copies the nearest usable one.
    if (newItem->specifiesAltitude() && !_setPreviousAltitude(newItem, visualItemIndex)) {
        _setMissionStartAltitude(newItem);
    }
    newItem->setMissionFlightStatus(_missionFlightStatus);
    if (visualItemIndex == -1) {
        _visualItems->append(newItem);
    } else {
        _visualItems->insert(visualItemIndex, newItem);
    }
    connect(newItem, &VisualMissionItem::amslEntryAltChanged, this, &MissionController::_updateLandAltitude);

    _recalcAllWithCoordinate(coordinate);
    // The selection looks up the segment that ends at the new item in _flightPathSegmentHashTable.
    // The ordinary recalculation is queued and would come after that lookup, so the segments are
    // brought up to date here first.
    if (makeCurrentItem) {
        _recalcFlightPathSegmentsInOnePiece();
        setCurrentPlanViewSeqNum(newItem->sequenceNumber(), true);
    }
    _firstItemAdded();
    return newItem;
}

VisualMissionItem* MissionController::insertSimpleMissionItem(QGeoCoordinate coordinate, int visualItemIndex, bool makeCurrentItem)
{
    return _insertSimpleMissionItemWorker(coordinate, MAV_CMD_NAV_WAYPOINT, visualItemIndex, makeCurrentItem);
}

// Builds the item with the location command and converts it afterwards if the firmware lacks that
// command. The item is by then in the list and possibly selected, so the later changes reach the
// plan through the item's own signals.
VisualMissionItem* MissionController::insertROIMissionItem(QGeoCoordinate coordinate, int visualItemIndex, bool makeCurrentItem)
{
    auto* item = qobject_cast<SimpleMissionItem*>(
        _insertSimpleMissionItemWorker(coordinate, MAV_CMD_DO_SET_ROI_LOCATION, visualItemIndex, makeCurrentItem));
    if (!item) {
        return nullptr;
    }
    // Replaces the altitude inherited from the preceding items: the region of interest is placed
    // on the ground, 0 above terrain, whatever height the waypoints around it fly at.
    item->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeAboveTerrain);
    item->applyNewAltitude(0);
    // Firmware without the location command takes the older one, whose param1 gives the mode.
    if (!_firmwareSupportsCommand(MAV_CMD_DO_SET_ROI_LOCATION)) {
        item->setCommand(MAV_CMD_DO_SET_ROI);
        item->missionItem().setParam1(MAV_ROI_LOCATION);
    }
    return item;
}

// Passes an invalid coordinate, since ending a region of interest has no place on the map. The
// same fallback as for the begin item applies: the older command with a mode in param1 that means
// none.
VisualMissionItem* MissionController::insertCancelROIMissionItem(int visualItemIndex, bool makeCurrentItem)
{
    auto* item = qobject_cast<SimpleMissionItem*>(
        _insertSimpleMissionItemWorker(QGeoCoordinate(), MAV_CMD_DO_SET_ROI_NONE, visualItemIndex, makeCurrentItem));
    if (!item) {
        return nullptr;
    }
    if (!_firmwareSupportsCommand(MAV_CMD_DO_SET_ROI_NONE)) {
        item->setCommand(MAV_CMD_DO_SET_ROI);
        item->missionItem().setParam1(MAV_ROI_NONE);
    }
    // Clears the mark that removeVisualItem sets when a cancel item is taken out, since the plan
    // has one again.
    _roiNoneDeleted = false;
    emit roiNoneDeletedChanged();
    return item;
}

// Takes no coordinate, so it cannot use the common worker, which stores one as the last inserted
// position. The remaining steps follow the same order: number, command, altitude, wiring, list,
// recomputation, selection.
VisualMissionItem* MissionController::insertLoiterIndefiniteItem(int visualItemIndex, bool makeCurrentItem)
{
    if (_refuseInsertWhenFull()) {
        return nullptr;
    }
    // The editor asks for the loiter's position with a map click (wizard mode).
    auto* newItem = new SimpleMissionItem(_masterController, _flyView, false, this);
    newItem->setWizardMode(true);
    newItem->setSequenceNumber(_nextSequenceNumber());
    newItem->setCommand(MAV_CMD_NAV_LOITER_UNLIM);
    if (newItem->specifiesAltitude() && !_setPreviousAltitude(newItem, visualItemIndex)) {
        _setMissionStartAltitude(newItem);
    }
    newItem->setMissionFlightStatus(_missionFlightStatus);
    // Wired and numbered like every other insert: an item inserted before others would
    // otherwise share its sequence number with the item after it until the list is next
    // built again, and its edits would not reach the recomputations. Wired before it
    // joins the list, whose insertion marks the plan changed.
    _initVisualItem(newItem);
    if (visualItemIndex == -1) {
        _visualItems->append(newItem);
    } else {
        _visualItems->insert(visualItemIndex, newItem);
    }
    connect(newItem, &VisualMissionItem::amslEntryAltChanged, this, &MissionController::_updateLandAltitude);
    _recalcAll();
    if (makeCurrentItem) {
        _recalcFlightPathSegmentsInOnePiece();
        setCurrentPlanViewSeqNum(newItem->sequenceNumber(), true);
    }
    _firstItemAdded();
    return newItem;
}

// A plan has at most one takeoff item made here. A second request shows a message and returns the
// existing item rather than null, so the caller still gets something to work with. The coordinate
// argument is ignored: the item is constructed with the settings item instead.
VisualMissionItem* MissionController::insertTakeoffItem(QGeoCoordinate /*coordinate*/, bool makeCurrentItem)
{
    if (_takeoffMissionItem) {
        showAppMessage(tr("Takeoff item already exists"));
        return _takeoffMissionItem;
    }
    if (_refuseInsertWhenFull()) {
        return nullptr;
    }

    const MAV_CMD takeoffCommand = _controllerVehicle && _controllerVehicle->vtol() ? MAV_CMD_NAV_VTOL_TAKEOFF : MAV_CMD_NAV_TAKEOFF;
    _takeoffMissionItem = new TakeoffMissionItem(takeoffCommand, _masterController, _flyView, _settingsItem, this);
    // In the frame Mission Start shows, where the takeoff offers it; its altitude is the
    // vehicle's takeoff altitude.
    const OrvaneQmlGlobal::AltitudeMode frame = _missionStartAltitudeMode();
    // The frame is set only if the takeoff lists it among its own modes. Without a match the loop
    // ends and the item keeps the frame it was constructed with.
    for (const VisualMissionItem::AltitudeModePair& offered : _takeoffMissionItem->getAltitudeModes()) {
        if (offered.second == frame) {
            _takeoffMissionItem->setAltitudeMode(frame);
            break;
        }
    }

    // Before the first item that has a position.
    int index = 1;
    while (index < _visualItems->count()) {
        if (_visualItems->value<VisualMissionItem*>(index)->specifiesCoordinate()) {
            break;
        }
        ++index;
    }
    // The inner maximum keeps the index from dropping to 0 on a list that holds just the settings
    // item: with a count of 1 it is max(0, 1) = 1, so the takeoff goes in behind Mission Start.
    index = std::min(index, std::max(_visualItems->count() - 1, 1));

    _takeoffMissionItem->setMissionFlightStatus(_missionFlightStatus);
    // Wired before it joins the list: wiring an item clears the plan's changed state,
    // which the insertion then sets.
    _initVisualItem(_takeoffMissionItem);
    // The recomputation comes after the insertion and before the selection, because the selection
    // is made by sequence number and needs the number the item has at its final place.
    _visualItems->insert(index, _takeoffMissionItem);
    _recalcAll();
    if (makeCurrentItem) {
        setCurrentPlanViewSeqNum(_takeoffMissionItem->sequenceNumber(), true);
    }
    _firstItemAdded();
    emit takeoffMissionItemChanged();
    return _takeoffMissionItem;
}

// Maps the kind of landing asked for to a pattern the vehicle can fly. OrbitLand gives the
// fixed-wing pattern on a plane and the VTOL pattern on a VTOL. A combination without a pattern,
// such as VtolStraightLand on a plane, and a multirotor or absent vehicle get a return to launch
// instead. The manager vehicle decides here, not the controller vehicle.
VisualMissionItem* MissionController::insertLandItem(QGeoCoordinate coordinate, int visualItemIndex, bool makeCurrentItem,
                                                     MissionSegmentModel::MissionLandType landPatternType)
{
    Vehicle* vehicle = _managerVehicle;
    QString patternName;
    if (vehicle && vehicle->fixedWing()) {
        if (landPatternType == MissionSegmentModel::OrbitLand) {
            patternName = QStringLiteral("Fixed Wing Landing");
        } else if (landPatternType == MissionSegmentModel::FixedWingTargetLand) {
            patternName = QStringLiteral("FW Target Landing");
        }
    } else if (vehicle && vehicle->vtol()) {
        if (landPatternType == MissionSegmentModel::OrbitLand) {
            patternName = QStringLiteral("VTOL Landing");
        } else if (landPatternType == MissionSegmentModel::VtolStraightLand) {
            patternName = QStringLiteral("Straight Landing");
        }
    }
    if (!patternName.isEmpty()) {
        return insertComplexMissionItem(patternName, coordinate, visualItemIndex, makeCurrentItem);
    }
    return _insertSimpleMissionItemWorker(coordinate, MAV_CMD_NAV_RETURN_TO_LAUNCH, visualItemIndex, makeCurrentItem);
}

// The first three names are compared in their translated form, so itemName has to be the display
// name as complexMissionItemNames gives it, not a fixed English key. An unknown name logs a
// warning and returns null before the plan is touched.
VisualMissionItem* MissionController::insertComplexMissionItem(QString itemName, QGeoCoordinate mapCenterCoordinate,
                                                               int visualItemIndex, bool makeCurrentItem)
{
    ComplexMissionItem* newItem = nullptr;
    if (itemName == surveyComplexItemName()) {
        newItem = new SurveyComplexItem(_masterController, _flyView, QString(), _visualItems);
    } else if (itemName == corridorScanComplexItemName()) {
        newItem = new CorridorScanComplexItem(_masterController, _flyView, QString(), _visualItems);
    } else if (itemName == structureScanComplexItemName()) {
        newItem = new StructureScanComplexItem(_masterController, _flyView, QString(), _visualItems);
    } else if (itemName == FixedWingLandingComplexItem::name) {
        auto* landing = new FixedWingLandingComplexItem(_masterController, _flyView, _visualItems);
        landing->keepGlideSlopeWithinVehicle();
        newItem = landing;
    } else if (itemName == VTOLLandingComplexItem::name) {
        newItem = new VTOLLandingComplexItem(_masterController, _flyView, _visualItems);
    } else if (itemName == StraightLandingComplexItem::name) {
        newItem = new StraightLandingComplexItem(_masterController, _flyView, _visualItems);
    } else if (itemName == FixedWingTargetLanding::name) {
        newItem = new FixedWingTargetLanding(_masterController, _flyView, _visualItems);
    }
    if (!newItem) {
        qCWarning(MissionControllerLog) << "Internal error: Unknown complex item:" << itemName;
        return nullptr;
    }
    return _insertComplexMissionItemWorker(mapCenterCoordinate, newItem, visualItemIndex, makeCurrentItem);
}

// The file counterpart of insertComplexMissionItem, for the three patterns whose constructors take
// a file. Landing patterns have no such form and end in the warning. No map centre is passed, as
// the shape comes from the file.
VisualMissionItem* MissionController::insertComplexMissionItemFromKMLOrSHP(QString itemName, QString file,
                                                                           int visualItemIndex, bool makeCurrentItem)
{
    ComplexMissionItem* item = nullptr;
    if (itemName == surveyComplexItemName()) {
        item = new SurveyComplexItem(_masterController, _flyView, file, _visualItems);
    } else if (itemName == corridorScanComplexItemName()) {
        item = new CorridorScanComplexItem(_masterController, _flyView, file, _visualItems);
    } else if (itemName == structureScanComplexItemName()) {
        item = new StructureScanComplexItem(_masterController, _flyView, file, _visualItems);
    }
    if (!item) {
        qCWarning(MissionControllerLog) << "Internal error: Unknown complex item:" << itemName;
        return nullptr;
    }
    return _insertComplexMissionItemWorker(QGeoCoordinate(), item, visualItemIndex, makeCurrentItem);
}

// Takes over complexItem: on a full mission it deletes the item and returns null, so callers must
// not touch their pointer after a null result. Otherwise the item joins the list and is returned.
VisualMissionItem* MissionController::_insertComplexMissionItemWorker(const QGeoCoordinate& mapCenterCoordinate,
                                                                      ComplexMissionItem* complexItem, int visualItemIndex,
                                                                      bool makeCurrentItem)
{
    if (_refuseInsertWhenFull()) {
        delete complexItem;
        return nullptr;
    }
    const int sequenceNumber = _nextSequenceNumber();
    // The number is set before the item is wired. Afterwards a change of the item's last sequence
    // number would call _recalcSequence while the item is not yet in the list.
    complexItem->setSequenceNumber(sequenceNumber);
    complexItem->setWizardMode(true);
    // A survey, corridor or structure scan photographs: the mission starts with the camera
    // in survey mode and the gimbal pointing down, unless the plan already says otherwise.
    if ((qobject_cast<TransectStyleComplexItem*>(complexItem) || qobject_cast<StructureScanComplexItem*>(complexItem)) && _settingsItem) {
        CameraSection* camera = _settingsItem->cameraSection();
        if (camera->cameraModeSupported() && !camera->specifyCameraMode()) {
            camera->setSpecifyCameraMode(true);
            camera->cameraMode()->setRawValue(2);
        }
        // hasGimbal fills in these three flags as well as returning its result. Pitch is the one
        // that matters, since a gimbal that cannot tilt cannot be pointed down. A gimbal setting
        // already in the plan is left alone.
        bool roll = false, pitch = false, yaw = false;
        if (_controllerVehicle && _controllerVehicle->firmwarePlugin()
            && _controllerVehicle->firmwarePlugin()->hasGimbal(_controllerVehicle, roll, pitch, yaw) && pitch
            && !camera->specifyGimbal()) {
            camera->setSpecifyGimbal(true);
            camera->gimbalPitch()->setRawValue(-90.0);
        }
    }
    // A survey or corridor inserted among the items flies at the altitude of the items
    // before it; appended, it keeps its own.
    if (auto* transect = qobject_cast<TransectStyleComplexItem*>(complexItem)) {
        double previousAltitude = 0;
        int previousAltitudeMode = OrvaneQmlGlobal::AltitudeModeRelative;
        // Just the altitude is used; the frame that the search also delivers is dropped. An append
        // (-1) makes the search return false, so the pattern keeps its own distance to the
        // surface.
        if (_findPreviousAltitude(visualItemIndex, &previousAltitude, &previousAltitudeMode)) {
            transect->cameraCalc()->distanceToSurface()->setRawValue(previousAltitude);
        }
    }
    // A landing pattern flies in the frame Mission Start gives new items, where it offers
    // that frame (its altitudes are above its landing point: MSL is not among them).
    if (auto* landing = qobject_cast<LandingComplexItem*>(complexItem)) {
        const OrvaneQmlGlobal::AltitudeMode frame = _missionStartAltitudeMode();
        // Both tests have to hold: the frame differs from the one the landing has, and the landing
        // accepts it for the manager vehicle. Otherwise the pattern stays in its own frame.
        if (landing->altitudeMode() != frame
            && _takesPlanAltitudeMode(landing, frame, _masterController ? _masterController->managerVehicle() : nullptr)) {
            landing->setAltitudeMode(frame);
        }
    }
    _initVisualItem(complexItem);
    if (visualItemIndex == -1) {
        _visualItems->append(complexItem);
    } else {
        _visualItems->insert(visualItemIndex, complexItem);
    }
    // These two connections come after the insertion and belong to the pattern alone. The bounding
    // box leads to the delayed update through _updateTimer, the exit altitude to the landing
    // altitude, because the flight leaves a pattern at another height than it enters.
    connect(complexItem, &VisualMissionItem::boundingCubeChanged, this, &MissionController::_complexBoundingBoxChanged);
    connect(complexItem, &VisualMissionItem::amslExitAltChanged, this, &MissionController::_updateLandAltitude);

    _recalcAllWithCoordinate(mapCenterCoordinate);
    if (makeCurrentItem) {
        setCurrentPlanViewSeqNum(complexItem->sequenceNumber(), true);
    }
    // A new corridor is drawn by clicks on the map; one read from a file has its line. A
    // structure scan read from a file has its outline too: neither waits for drawing.
    if (auto* corridor = qobject_cast<CorridorScanComplexItem*>(complexItem)) {
        if (corridor->corridorPolyline()->isValid()) {
            corridor->setWizardMode(false);
        } else {
            corridor->corridorPolyline()->setTraceMode(true);
        }
    } else if (auto* structure = qobject_cast<StructureScanComplexItem*>(complexItem); structure && structure->structurePolygon()->isValid()) {
        structure->setWizardMode(false);
    }
    _firstItemAdded();
    return complexItem;
}

// ---- editing: removals

void MissionController::removeVisualItem(int viIndex)
{
    if (viIndex <= 0 || viIndex >= _visualItems->count()) {
        qCWarning(MissionControllerLog) << "MissionController::removeVisualItem called with bad index - count:index"
                                        << _visualItems->count() << viIndex;
        return;
    }

    const bool removingTransectItem = qobject_cast<TransectStyleComplexItem*>(_visualItems->get(viIndex)) != nullptr;
    auto* item = qobject_cast<VisualMissionItem*>(_visualItems->removeAt(viIndex));
    // Cleared before the recomputation and the selection, so that nothing in them reaches for an
    // item on its way to deletion.
    if (item == _takeoffMissionItem) {
        _takeoffMissionItem = nullptr;
        emit takeoffMissionItemChanged();
    }
    if (isSimpleCommand(item, MAV_CMD_DO_SET_ROI_NONE)) {
        _roiNoneDeleted = true;
        emit roiNoneDeletedChanged();
    }
    // The item's signals are cut first and the deletion waits for the event loop. Handlers or
    // views still busy with the item in this turn keep a living object, and it can no longer start
    // a recomputation of the plan.
    _deinitVisualItem(item);
    item->deleteLater();

    // Has to follow the removal from the list, since the method looks through the list for
    // remaining surveys and corridors and would otherwise find the one being removed.
    if (removingTransectItem) {
        _undoTransectCameraSettings();
    }

    _recalcAll();

    // The item now at the position, or the last one when the last was removed.
    const int newIndex = std::min(viIndex, _visualItems->count() - 1);
    // Forced, because the neighbour often has the number the removed item had. Without the force
    // the call would return early and the current item would still be the removed one.
    setCurrentPlanViewSeqNum(_visualItems->value<VisualMissionItem*>(newIndex)->sequenceNumber(), true);

    setDirty(true);
    emit edited();
    // One item left means just the settings item, the state in which a plan counts as empty.
    if (_visualItems->count() == 1) {
        _allItemsRemoved();
        // In the frame new plans start in.
        _onAltFrameSettingChanged();
    }
}

void MissionController::_undoTransectCameraSettings()
{
    if (!_settingsItem) {
        return;
    }
    // One survey or corridor still in the list is enough to keep the camera set-up, since it
    // relies on it too.
    for (int i = 1; i < _visualItems->count(); ++i) {
        if (qobject_cast<TransectStyleComplexItem*>(_visualItems->get(i))) {
            return;
        }
    }
    // The last survey or corridor is gone: the mission's camera set-up goes back to what it
    // was before the first came in, where the plan still holds what insertion set.
    CameraSection* camera = _settingsItem->cameraSection();
    bool roll = false, pitch = false, yaw = false;
    // The gimbal section is switched off only while it still holds a pitch of -90 and a yaw of 0.
    // If the operator has since chosen, say, -60, the values are theirs and stay.
    if (_controllerVehicle && _controllerVehicle->firmwarePlugin()
        && _controllerVehicle->firmwarePlugin()->hasGimbal(_controllerVehicle, roll, pitch, yaw) && pitch
        && camera->specifyGimbal() && camera->gimbalPitch()->rawValue().toDouble() == -90.0
        && camera->gimbalYaw()->rawValue().toDouble() == 0.0) {
        camera->setSpecifyGimbal(false);
    }
    if (camera->cameraModeSupported() && camera->specifyCameraMode() && camera->cameraMode()->rawValue().toInt() == 0) {
        camera->setSpecifyCameraMode(false);
    }
}

// Compares with the first number of an item. If a survey covers 5 to 12, then 5 removes it and 8
// matches nothing. The loop stops right after the removal, because the list and its numbers have
// changed underneath it.
void MissionController::removeVisualItemBySequenceNumber(int sequenceNumber)
{
    for (int i = 0; i < _visualItems->count(); ++i) {
        if (_visualItems->value<VisualMissionItem*>(i)->sequenceNumber() == sequenceNumber) {
            removeVisualItem(i);
            return;
        }
    }
}

// Mission Start (0) cannot be removed. A takeoff can go just when nothing but Mission Start is
// left beside it: with a count of 2 it is removable, with 3 it is not, so the items behind it do
// not lose their takeoff. A number that no item starts with gives true.
bool MissionController::isItemRemovable(int sequenceNumber)
{
    if (sequenceNumber == 0) {
        return false;
    }
    for (int i = 0; i < _visualItems->count(); ++i) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        if (item->sequenceNumber() == sequenceNumber) {
            return !(qobject_cast<TakeoffMissionItem*>(item) && _visualItems->count() > 2);
        }
    }
    return true;
}

// ---- the current item of the plan view

QVariantList MissionController::itemsExtent() const
{
    ItemsExtent extent;
    if (_visualItems && _takeOverExtent.list == _visualItems && _takeOverExtent.count == _visualItems->count()
        && !_visualItems->dirty()) {
        // The list just went in, as it was read: its waypoints were measured as it was
        // prepared. An edit since (which leaves the list dirty) is measured anew.
        extent = _takeOverExtent.waypoints;
        for (int i : _takeOverExtent.others) {
            extent.add(_visualItems->value<VisualMissionItem*>(i));
        }
        return extent.corners();
    }
    for (int i = 0; _visualItems && i < _visualItems->count(); ++i) {
        extent.add(_visualItems->value<VisualMissionItem*>(i));
    }
    return extent.corners();
}

// Selects by sequence number. With force the scan is repeated even for the number already
// selected, which edits need: after an insert or a removal the same number may belong to another
// item, and the allowed inserts may differ. A number that matches no item still updates the state,
// from the scan's initial values.
void MissionController::setCurrentPlanViewSeqNum(int sequenceNumber, bool force)
{
    if (!_visualItems || (!force && sequenceNumber == _currentPlanViewSeqNum)) {
        return;
    }
    CurrentItemScan scan;
    scan.current = sequenceNumber;
    for (int i = 0; i < _visualItems->count(); ++i) {
        _scanForCurrentItem(scan, _visualItems->value<VisualMissionItem*>(i), i);
    }
    _applyCurrentItemScan(scan);
}

// Handles one item of the pass and gathers what the selection needs in scan, without changing the
// controller's own state. Items have to come in list order, because the previous coordinate, the
// ROI state and the first landing depend on what came before. As a side effect it sets or clears
// the item's current marks.
void MissionController::_scanForCurrentItem(CurrentItemScan& scan, VisualMissionItem* item, int index)
{
    ++scan.scanned;
    if (!item) {
        return;
    }
    const int current = scan.current;
    auto* simple = qobject_cast<SimpleMissionItem*>(item);
    const int seqNum = item->sequenceNumber();
    // A standalone coordinate is a place the vehicle does not fly through, so it does not count as
    // a position on the path in the tests below.
    const bool positionItem = item->specifiesCoordinate() && !item->isStandaloneCoordinate();

    // A takeoff goes in only while nothing with a position precedes the current item.
    if (current != 0 && seqNum <= current && positionItem) {
        scan.insertTakeoffValid = false;
    }
    if (qobject_cast<TakeoffMissionItem*>(item)) {
        scan.insertTakeoffValid = false;
        scan.takeoffSeqNum = seqNum;
    }
    if (item->isMissionEndItem()) {
        scan.endItemSeqNum = seqNum;
    }
    // A landing pattern lands as the landing commands do.
    if (!scan.foundLanding && qobject_cast<LandingComplexItem*>(item)) {
        scan.foundLanding = true;
        scan.firstLandingSeqNum = seqNum;
    }
    if (!scan.foundLanding && simple) {
        switch (simple->command()) {
        case MAV_CMD_NAV_VTOL_LAND:
        case MAV_CMD_NAV_RETURN_TO_LAUNCH:
        case MAV_CMD_NAV_LAND:
        case MAV_CMD_DO_LAND_START:
            scan.foundLanding = true;
            scan.firstLandingSeqNum = seqNum;
            break;
        default:
            break;
        }
    }
    // Overwritten by each later match, so at the end it holds the last simple position item before
    // the current one. Patterns do not contribute, as the cast leaves them out.
    if (simple && seqNum < current && positionItem) {
        scan.previousCoordinate = item->coordinate();
    }
    // Follows the ROI state up to and including the current item. With a begin at 3 and a cancel
    // at 6, selecting 4 reports an active ROI, while selecting 6 or 2 does not.
    if (simple && seqNum <= current) {
        if (!scan.roiActive && item->isRoiBeginItem()) {
            scan.roiActive = true;
        } else if (scan.roiActive && item->isRoiCancelItem()) {
            scan.roiActive = false;
        }
    }
    // Patterns count here even if they give no coordinate of their own; Mission Start, at index 0,
    // does not count. The result tells whether something is still flown after the current item.
    if (index != 0 && (!simple || positionItem)) {
        scan.lastPositionSeqNum = seqNum;
    }

    if (seqNum == current) {
        item->setIsCurrentItem(true);
        item->setHasCurrentChildItem(false);
        scan.item = item;
        scan.seqNum = seqNum;
        scan.index = index;
        scan.itemIsPosition = positionItem;
        if (simple && item->isRoiBeginItem()) {
            scan.roiBeginCurrent = true;
        }
        // A command without a place of its own is shown under its parent, so the parent is marked
        // as well. The parent comes earlier in the list and had its mark cleared in its own turn,
        // which is why this later setting lasts.
        if (!positionItem && !item->specifiesCoordinate() && item->parentItem()) {
            item->parentItem()->setHasCurrentChildItem(true);
        }
    } else {
        item->setIsCurrentItem(false);
        item->setHasCurrentChildItem(false);
    }
}

// Turns a finished scan into the controller's state. All fields are set before the first signal
// goes out, so a handler that reads several of them sees values of the same selection.
void MissionController::_applyCurrentItemScan(const CurrentItemScan& scan)
{
    const int current = scan.current;

    _splitSegment = nullptr;
    _currentPlanViewItem = scan.item;
    _currentPlanViewSeqNum = scan.seqNum;
    _currentPlanViewVIIndex = scan.index;
    const bool takeoffRequired = !(_planViewSettings && _planViewSettings->takeoffItemNotRequired()->rawValue().toBool());
    // True for a plan with nothing but the settings item, unless the setting lifts the takeoff
    // requirement. It then blocks landings and fly-through commands until a takeoff is in.
    _onlyInsertTakeoffValid = takeoffRequired && _visualItems->count() == 1;
    _isInsertTakeoffValid = scan.insertTakeoffValid;
    _isInsertLandValid = true;
    _flyThroughCommandsAllowed = true;
    _isROIActive = scan.roiActive;
    _isROIBeginCurrentItem = scan.roiBeginCurrent;
    _previousCoordinate = scan.previousCoordinate;

    if (scan.item && scan.itemIsPosition && scan.index < _visualItems->count()) {
        // The segment that ends at the current item: the pair with the position item
        // nearest before it that has one.
        for (int j = scan.index - 1; j > 0; --j) {
            auto* previous = _visualItems->value<VisualMissionItem*>(j);
            if (previous->specifiesCoordinate() && !previous->isStandaloneCoordinate()) {
                const VisualItemPair pair(previous, scan.item);
                if (_flightPathSegmentHashTable.contains(pair)) {
                    _splitSegment = _flightPathSegmentHashTable.value(pair);
                }
            }
        }
    }

    // The takeoff lies behind the selected item, so an insert here would come before it: neither a
    // landing nor a fly-through command makes sense. The value -1 stands for no takeoff in the
    // plan. With the takeoff at 2, selecting 1 blocks both and selecting 2 does not.
    if (scan.takeoffSeqNum != -1 && scan.takeoffSeqNum > current) {
        _isInsertLandValid = false;
        _flyThroughCommandsAllowed = false;
    }
    // A landing may go in just behind the last place flown to. With positions at 2, 3 and 5,
    // selecting 3 forbids it and selecting 5 leaves it open.
    if (scan.lastPositionSeqNum != -1 && scan.lastPositionSeqNum > current) {
        _isInsertLandValid = false;
    }
    const bool endItemPassed = scan.endItemSeqNum >= 0 && scan.endItemSeqNum <= current;
    // A multirotor takes this branch even if the plan has a landing, so it can fly on after one;
    // just an end item at or before the selection stops it. For other vehicles a landing in the
    // plan rules out a second one, and fly-through commands are allowed only ahead of it.
    if (!scan.foundLanding || (_managerVehicle && _managerVehicle->multiRotor())) {
        _isInsertLandValid = _isInsertLandValid && !_onlyInsertTakeoffValid;
        _flyThroughCommandsAllowed = endItemPassed ? false : _flyThroughCommandsAllowed && !_onlyInsertTakeoffValid;
    } else {
        _isInsertLandValid = false;
        // With the first landing at 7, selecting 5 still allows waypoints, while selecting 7 or 8
        // does not.
        if (scan.firstLandingSeqNum <= current || endItemPassed) {
            _flyThroughCommandsAllowed = false;
        } else {
            _flyThroughCommandsAllowed = _flyThroughCommandsAllowed && !_onlyInsertTakeoffValid;
        }
    }

    emit currentPlanViewSeqNumChanged();
    emit currentPlanViewVIIndexChanged();
    emit currentPlanViewItemChanged();
    emit splitSegmentChanged();
    emit onlyInsertTakeoffValidChanged();
    emit isInsertTakeoffValidChanged();
    emit isInsertLandValidChanged();
    emit isROIActiveChanged();
    emit isROIBeginCurrentItemChanged();
    emit flyThroughCommandsAllowedChanged();
    emit previousCoordinateChanged();
}

// The setting enters the allowed inserts through _applyCurrentItemScan, so the same item is
// selected again, by force, to derive them anew.
void MissionController::_takeoffItemNotRequiredChanged()
{
    setCurrentPlanViewSeqNum(_currentPlanViewSeqNum, true);
}

// ---- checks before an upload

MissionController::SendToVehiclePreCheckState MissionController::sendToVehiclePreCheck()
{
    if (!_managerVehicle || _managerVehicle->isOfflineEditingVehicle()) {
        return SendToVehiclePreCheckStateNoActiveVehicle;
    }
    if (_managerVehicle->armed() && _managerVehicle->flightMode() == _managerVehicle->missionFlightMode()) {
        return SendToVehiclePreCheckStateActiveMission;
    }
    // Compared as the offline-editing settings keep a vehicle, by autopilot and by kind: a
    // plan edited for the connected hexarotor holds the multirotor type, and is no plan
    // of another vehicle.
    if (_controllerVehicle
        && (AppSettings::offlineEditingFirmwareTypeFromFirmwareType(_controllerVehicle->firmwareType())
                != AppSettings::offlineEditingFirmwareTypeFromFirmwareType(_managerVehicle->firmwareType())
            || AppSettings::offlineEditingVehicleTypeFromVehicleType(_controllerVehicle->vehicleType())
                != AppSettings::offlineEditingVehicleTypeFromVehicleType(_managerVehicle->vehicleType()))) {
        return SendToVehiclePreCheckStateFirwmareVehicleMismatch;
    }
    return SendToVehiclePreCheckStateOk;
}

// Tells whether the items fit the commands the vehicle's profile lists. An advanced view, a
// missing profile or an empty list of commands means there is no restriction, and the result is
// true.
bool MissionController::_enforceSupportedMissionItems()
{
    OrvCorePlugin* plugin = corePlugin();
    if (plugin && plugin->advancedViewAllowed()) {
        return true;
    }
    VehicleMakeModel* profile = _managerVehicle ? _managerVehicle->makeModel() : nullptr;
    if (!profile) {
        return true;
    }
    const std::vector<MAV_CMD> commands = profile->crosscheckCommands();
    if (commands.empty()) {
        return true;
    }
    // Starts behind the settings item. For a pattern the cast gives null, so patterns pass without
    // a check. The first unsupported command ends the search, and the message names that item
    // alone.
    for (int i = 1; i < _visualItems->count(); ++i) {
        auto* simple = _visualItems->value<SimpleMissionItem*>(i);
        if (simple && std::find(commands.begin(), commands.end(), static_cast<MAV_CMD>(simple->command())) == commands.end()) {
            showAppMessage(tr("Mission upload failed. Item #%1 is not supported. Command: %2")
                               .arg(simple->sequenceNumber())
                               .arg(simple->commandName()));
            return false;
        }
    }
    return true;
}

// ---- vehicle operations

void MissionController::loadFromVehicle()
{
    if (_masterController && _masterController->offline()) {
        qCWarning(MissionControllerLog) << "MissionControllerLog::loadFromVehicle called while offline";
    } else if (syncInProgress()) {
        qCWarning(MissionControllerLog) << "MissionControllerLog::loadFromVehicle called while syncInProgress";
    } else if (_missionManager) {
        // Set before the call, so that the mark is already there if the manager answers at once.
        // It tells a download or removal asked for here from a mission that arrives unasked.
        _itemsRequested = true;
        _missionManager->loadFromVehicle();
    }
}

void MissionController::removeAllFromVehicle()
{
    if (_masterController && _masterController->offline()) {
        qCWarning(MissionControllerLog) << "MissionControllerLog::removeAllFromVehicle called while offline";
    } else if (syncInProgress()) {
        qCWarning(MissionControllerLog) << "MissionControllerLog::removeAllFromVehicle called while syncInProgress";
    } else if (_missionManager) {
        _itemsRequested = true;
        _missionManager->removeAll();
        _updateTimerForPathPredictor();
    }
}

// Works on the list and vehicle it is given, which need not be the controller's own. Without a
// vehicle or its mission manager it returns quietly.
void MissionController::sendItemsToVehicle(Vehicle* vehicle, QmlObjectListModel* visualMissionItems)
{
    if (!vehicle || !vehicle->missionManager()) {
        return;
    }
    QList<MissionItem*> missionItems;
    _convertToMissionItems(visualMissionItems, missionItems, vehicle);
    // The target of a final target landing goes to the vehicle's landing app.
    if (visualMissionItems && visualMissionItems->count() > 0) {
        // Just the last item of the list is considered: a target landing counts when it ends the
        // mission.
        if (auto* target = qobject_cast<FixedWingTargetLanding*>(visualMissionItems->get(visualMissionItems->count() - 1))) {
            target->updateAppSettings();
        }
    }
    vehicle->missionManager()->writeMissionItems(missionItems);
}

// Translates an index of the plan into one of the vehicle. The plan has Mission Start at 0;
// firmware that is not sent the home position counts without it, so its numbers are one lower and
// plan index 4 becomes 3.
void MissionController::resumeMission(int resumeIndex)
{
    FirmwarePlugin* plugin = _controllerVehicle ? _controllerVehicle->firmwarePlugin() : nullptr;
    if (plugin && !plugin->sendHomePositionToVehicle()) {
        resumeIndex--;
    }
    if (_missionManager) {
        _missionManager->generateResumeMission(resumeIndex);
    }
}

// The plan index to resume from, or 0 if there is nothing to resume. Suppose the vehicle last
// headed for its item 4 and is not sent the home position: the plan index is 5, the result 4, and
// resumeMission turns that into 3 for the vehicle. An index of 1 or less, or that of the last
// item, gives 0.
int MissionController::resumeMissionIndex() const
{
    if (!_flyView || !_missionManager) {
        return 0;
    }
    FirmwarePlugin* plugin = _controllerVehicle ? _controllerVehicle->firmwarePlugin() : nullptr;
    int resumeIndex = _missionManager->lastCurrentIndex() + (plugin && !plugin->sendHomePositionToVehicle() ? 1 : 0);
    const int lastSequenceNumber = _visualItems->count() > 0
        ? _visualItems->value<VisualMissionItem*>(_visualItems->count() - 1)->sequenceNumber()
        : -1;
    if (resumeIndex > 1 && resumeIndex != lastSequenceNumber) {
        // Resume at the item before the one the vehicle was heading to.
        return resumeIndex - 1;
    }
    return 0;
}

// -1 outside the fly view or without a mission manager. Otherwise the vehicle's index is raised by
// one for firmware that is not sent the home position, the reverse of the step in resumeMission.
int MissionController::currentMissionIndex() const
{
    if (!_flyView || !_missionManager) {
        return -1;
    }
    FirmwarePlugin* plugin = _controllerVehicle ? _controllerVehicle->firmwarePlugin() : nullptr;
    return _missionManager->currentIndex() + (plugin && !plugin->sendHomePositionToVehicle() ? 1 : 0);
}

bool MissionController::isWaypointValid(QGeoCoordinate newCoordinate)
{
    constexpr double kMinimumDistance = 50;     // m
    constexpr double kMaximumDistance = 50000;  // m
    // A default QGeoCoordinate has a NaN latitude. It means that there is no position to measure
    // from, as at the start or after the plan was emptied, so the first waypoint is accepted
    // wherever it is.
    if (std::isnan(_lastInsertedCoordinate.latitude())) {
        return true;
    }
    const double distance = _lastInsertedCoordinate.distanceTo(newCoordinate);
    // The limits are held in metres, but the message shows them in the operator's unit, rounded to
    // a whole number: with feet, the 50 m become 164.
    const auto limitText = [](double meters) {
        return QString::number(std::round(FactMetaData::metersToAppSettingsHorizontalDistanceUnits(meters).toDouble()));
    };
    if (distance < kMinimumDistance) {
        showAppMessage(tr("New location is too close. Must be greater than %1 %2.")
                           .arg(limitText(kMinimumDistance), FactMetaData::appSettingsHorizontalDistanceUnitsString()));
        return false;
    }
    if (distance > kMaximumDistance) {
        showAppMessage(tr("New location is too far. Must be less than %1 %2.")
                           .arg(limitText(kMaximumDistance), FactMetaData::appSettingsHorizontalDistanceUnitsString()));
        return false;
    }
    return true;
}

// The signal goes out on a real change only, which keeps a two-way binding from looping. -1 stands
// for no waypoint chosen.
void MissionController::setFlyViewUserWaypointIndex(int index)
{
    if (index != _flyViewUserWaypointIndex) {
        qCDebug(MissionControllerLog) << "setFlyViewUserWaypointIndex:" << _flyViewUserWaypointIndex << "->" << index;
        _flyViewUserWaypointIndex = index;
        emit flyViewUserWaypointIndexChanged();
    }
}

void MissionController::clearFlyViewUserWaypointIndex()
{
    setFlyViewUserWaypointIndex(-1);
}

// ---- the plan element's state

bool MissionController::dirty() const
{
    return _visualItems ? _visualItems->dirty() : false;
}

// The list keeps the flag, and the controller stores no copy. A change comes back through the
// list's dirtyChanged to _visualItemsDirtyChanged.
void MissionController::setDirty(bool dirty)
{
    if (_visualItems) {
        _visualItems->setDirty(dirty);
    }
}

// The settings item does not count as content, so a list with one entry is empty and one with two
// holds items. isEmpty is the exact opposite, also while there is no list.
bool MissionController::containsItems() const
{
    return _visualItems && _visualItems->count() > 1;
}

bool MissionController::isEmpty() const
{
    return !_visualItems || _visualItems->count() < 2;
}

bool MissionController::syncInProgress() const
{
    return _missionManager && _missionManager->inProgress();
}

MissionVerdict* MissionController::vehicleVerdict() const
{
    return _missionManager ? _missionManager->verdict() : nullptr;
}

// ---- queries

// The first item that is not ready to be saved (or uploaded); none before the list exists.
static VisualMissionItem* firstItemNotReady(const QmlObjectListModel* items, bool forUpload)
{
    for (int i = 0; items && i < items->count(); ++i) {
        auto* item = items->value<VisualMissionItem*>(i);
        if (item && (forUpload ? item->readyForUploadState() != VisualMissionItem::ReadyForUpload
                               : item->readyForSaveState() != VisualMissionItem::ReadyForSave)) {
            return item;
        }
    }
    return nullptr;
}

int MissionController::readyForSaveState() const
{
    const VisualMissionItem* item = firstItemNotReady(_visualItems, false);
    return item ? item->readyForSaveState() : VisualMissionItem::ReadyForSave;
}

QString MissionController::readyForSaveText() const
{
    const VisualMissionItem* item = firstItemNotReady(_visualItems, false);
    return item ? item->readyForSaveText() : QString();
}

int MissionController::readyForUploadState() const
{
    const VisualMissionItem* item = firstItemNotReady(_visualItems, true);
    return item ? item->readyForUploadState() : VisualMissionItem::ReadyForUpload;
}

QString MissionController::readyForUploadText() const
{
    const VisualMissionItem* item = firstItemNotReady(_visualItems, true);
    return item ? item->readyForUploadText() : QString();
}

// The first warning found in list order is returned; an empty text means that no fixed-wing
// landing has one.
QString MissionController::vehicleSettingsWarning() const
{
    for (int i = 0; _visualItems && i < _visualItems->count(); ++i) {
        if (auto* landing = _visualItems->value<FixedWingLandingComplexItem*>(i)) {
            const QString warning = landing->vehicleGlideSlopeWarning();
            if (!warning.isEmpty()) {
                return warning;
            }
        }
    }
    return QString();
}

QString MissionController::missionNotReadyToUploadWarning() const
{
    // Missing parameters are reported ahead of the other reasons. This test also establishes that
    // _managerVehicle is set, on which the tests of the vehicle's kind below rely.
    const bool paramsReady = _managerVehicle && _managerVehicle->parameterManager()
        && _managerVehicle->parameterManager()->parametersReady();
    if (!paramsReady) {
        return tr("Warning: Waiting for vehicle parameters.");
    }
    if (_missionHasCollision) {
        return tr("Warning: Mission contains terrain collisions.");
    }
    if (_validStraightLanding) {
        return QString();
    }
    if (_managerVehicle->vtol()) {
        return tr("Unable to reach the specified Descent End point.\n"
                  "Increase the distance between Descent Start and End\n"
                  "or decrease the altitude difference between them.");
    }
    if (_managerVehicle->fixedWing()) {
        return tr("Unable to reach the specified Touchdown point.\n"
                  "Increase the distance between Land Start and Touchdown\n"
                  "or decrease the altitude difference between them.");
    }
    return QString();
}

// The plugin receives the basic names along with the vehicle and decides what is offered; without
// a plugin the basic names stand as they are.
QStringList MissionController::complexMissionItemNames() const
{
    QStringList names = { surveyComplexItemName(), corridorScanComplexItemName() };
    OrvCorePlugin* plugin = corePlugin();
    return plugin ? plugin->complexMissionItemNames(_managerVehicle, names) : names;
}

// The display names of the pattern items (survey, corridor scan, structure scan).
QString MissionController::surveyComplexItemName()
{
    return tr("Survey");
}

QString MissionController::corridorScanComplexItemName()
{
    return tr("Corridor Scan");
}

QString MissionController::structureScanComplexItemName()
{
    return tr("Structure Scan");
}

// The stored pointer comes first. Before it is set, the head of the list is tried, and the cast
// gives null if something else stands there.
MissionSettingsItem* MissionController::settingsItem() const
{
    if (_settingsItem) {
        return _settingsItem;
    }
    return _visualItems->count() > 0 ? _visualItems->value<MissionSettingsItem*>(0) : nullptr;
}

// Falls back to a search, because a takeoff can also come into the list by another way than
// insertTakeoffItem.
TakeoffMissionItem* MissionController::takeoffMissionItem() const
{
    if (_takeoffMissionItem) {
        return _takeoffMissionItem;
    }
    for (int i = 0; i < _visualItems->count(); ++i) {
        if (auto* takeoff = _visualItems->value<TakeoffMissionItem*>(i)) {
            return takeoff;
        }
    }
    return nullptr;
}

QGeoCoordinate MissionController::plannedHomePosition() const
{
    // Items of a list not (yet) headed by the controller's own settings item read the
    // home their settings item last reported.
    return _settingsItem ? _settingsItem->coordinate() : _plannedHomePosition;
}

// A predicted time counts once it is above 0; until then the sum from the flight status is used.
double MissionController::missionTime() const
{
    return _predictedMissionTime > 0 ? _predictedMissionTime : _missionFlightStatus.totalTime;
}

void MissionController::setManagerVehicleParamReady(bool ready)
{
    if (ready != _managerVehicleParamReady) {
        _managerVehicleParamReady = ready;
        emit managerVehicleParamReadyChanged();
    }
}

void MissionController::setPlannedHomePosition(const QGeoCoordinate& coordinate)
{
    if (_holdPlannedHomePosition(coordinate)) {
        emit plannedHomePositionChanged(_plannedHomePosition);
    }
}

// Stores the coordinate and returns whether it differs, leaving the signal to the caller. That
// lets a caller update the home without announcing it at once.
bool MissionController::_holdPlannedHomePosition(const QGeoCoordinate& coordinate)
{
    // The coordinate's own comparison is fuzzy in altitude; an exact change counts, while
    // two unknown (NaN) altitudes are the same.
    const double altitude = coordinate.altitude();
    const double previous = _plannedHomePosition.altitude();
    // NaN compares unequal to itself, so without the first part two unknown altitudes would count
    // as a change on each call and be announced again and again.
    const bool altitudeChanged = !(std::isnan(altitude) && std::isnan(previous)) && altitude != previous;
    if (coordinate != _plannedHomePosition || altitudeChanged) {
        _plannedHomePosition = coordinate;
        return true;
    }
    return false;
}

// ---- the manager vehicle

void MissionController::_runOnceQueued(bool& queued, void (MissionController::*run)())
{
    if (queued) {
        return;
    }
    queued = true;
    QMetaObject::invokeMethod(this, [this, &queued, run]() {
        // Cleared before the run, so a request that the run itself causes queues a further run
        // instead of being lost.
        queued = false;
        (this->*run)();
    }, Qt::QueuedConnection);
}

// Cuts the ties to the old vehicle, forgets what was pending with it, and then connects the new
// one. The order matters: the old connections are dropped while _managerVehicle and
// _missionManager still point at the old objects. A null vehicle leaves the controller without a
// mission manager.
void MissionController::_managerVehicleChanged(Vehicle* managerVehicle)
{
    if (_managerVehicle) {
        if (_missionManager) {
            _missionManager->disconnect(this);
        }
        _managerVehicle->disconnect(this);
        _missionManager = nullptr;
    }
    // The verdict is an object of its own, so disconnecting the mission manager does not cover it;
    // its connection is kept in a handle for this purpose.
    disconnect(_verdictConnection);
    _sendPending = false;
    // A download asked of the previous vehicle (cut by its removal, say) asks nothing of
    // this one: its mission joins the plan by the rule for a mission that comes unasked.
    _itemsRequested = false;
    // The plan is not the new vehicle's mission, nor refused by it.
    _leaveVehicleMission(false);

    _managerVehicle = managerVehicle;
    if (!_managerVehicle) {
        qCWarning(MissionControllerLog) << "MissionController::managerVehicleChanged managerVehicle=NULL";
        emit vehicleVerdictChanged();
        return;
    }

    // Parameters may have arrived before this vehicle became the manager vehicle, in which case
    // paramReady would not come again. The state is therefore read once and then followed.
    setManagerVehicleParamReady(_managerVehicle->parameterManager() && _managerVehicle->parameterManager()->parametersReady());
    connect(_managerVehicle, &Vehicle::paramReady, this, &MissionController::_managerVehicleParamsReady);

    _missionManager = _managerVehicle->missionManager();
    if (_missionManager) {
        connect(_missionManager, &MissionManager::newMissionItemsAvailable, this,
                &MissionController::_newMissionItemsAvailableFromVehicle);
        connect(_missionManager, &MissionManager::sendComplete, this, &MissionController::_managerSendComplete);
        connect(_missionManager, &MissionManager::removeAllComplete, this, &MissionController::_managerRemoveAllComplete);
        connect(_missionManager, &MissionManager::inProgressChanged, this, &MissionController::_inProgressChanged);
        connect(_missionManager, &MissionManager::progressPct, this, &MissionController::_progressPctChanged);
        connect(_missionManager, &MissionManager::currentIndexChanged, this, &MissionController::_currentMissionIndexChanged);
        connect(_missionManager, &MissionManager::lastCurrentIndexChanged, this, &MissionController::resumeMissionIndexChanged);
        connect(_missionManager, &MissionManager::resumeMissionReady, this, &MissionController::resumeMissionReady);
        connect(_missionManager, &MissionManager::resumeMissionUploadFail, this, &MissionController::resumeMissionUploadFail);
        // A changed mission identity on the vehicle means another mission: load it.
        connect(_missionManager, &MissionManager::opaqueIdChanged, this, &MissionController::loadFromVehicle);
        _verdictConnection = connect(_missionManager->verdict(), &MissionVerdict::changed, this, &MissionController::_vehicleVerdictChanged);
    }
    emit vehicleVerdictChanged();

    connect(_managerVehicle, &Vehicle::defaultCruiseSpeedChanged, this, &MissionController::_recalcMissionFlightStatusSignal,
            Qt::QueuedConnection);
    connect(_managerVehicle, &Vehicle::defaultHoverSpeedChanged, this, &MissionController::_recalcMissionFlightStatusSignal,
            Qt::QueuedConnection);
    connect(_managerVehicle, &Vehicle::vehicleTypeChanged, this, &MissionController::complexMissionItemNamesChanged);
    connect(_managerVehicle, &Vehicle::flyingChanged, this, &MissionController::_increaseStartMissionIndex);
    // After landing the planned home follows the vehicle again.
    connect(_managerVehicle, &Vehicle::flyingChanged, this, [this](bool flying) {
        if (!flying) {
            _handleTakeoffPosition();
        }
    });
    connect(_managerVehicle, &Vehicle::vehicleTypeChanged, this, &MissionController::_managerVehicleTypeChanged);
    connect(_managerVehicle, &Vehicle::coordinateChanged, this, &MissionController::_vehicleWhereaboutsChanged);
    connect(_managerVehicle, &Vehicle::flyingChanged, this, &MissionController::_vehicleWhereaboutsChanged);
    // The signals connected above report changes from now on, so the present whereabouts are taken
    // in with a direct call.
    _vehicleWhereaboutsChanged();

    emit complexMissionItemNamesChanged();
    emit resumeMissionIndexChanged();
    _handleTakeoffPosition();

    // A plan that holds items stays as it is for the new vehicle; an empty one is a new
    // plan for it. (The offline-editing settings already name the new vehicle's kind, but
    // were written before it became the plan's.)
    if (isEmpty()) {
        _applyVehicleDefaults();
    }
}

// The default altitude of the plan is worked out anew only if the floor really changed the setting
// and the plan is still empty. Items already placed keep the altitude they were given.
void MissionController::_managerVehicleTypeChanged()
{
    if (_applyWingedAltitudeFloor() && isEmpty() && _settingsItem) {
        _settingsItem->recomputeDefaultMissionAltitude();
    }
}

bool MissionController::_applyWingedAltitudeFloor()
{
    // Fixed-wing and VTOL vehicles fly new items at 100 m at least, for as long as the
    // plan is theirs: the operator's own altitude stays stored, and comes back for other
    // vehicles. The plan view's plan decides; the fly view's plans make no items.
    constexpr double kWingedAltitudeFloor = 100;
    if (_flyView || !_planViewSettings || !_managerVehicle) {
        return false;
    }
    auto* defaultAltitude = qobject_cast<SettingsFact*>(_planViewSettings->defaultMissionItemAltitude());
    if (!defaultAltitude) {
        return false;
    }
    // Compared with the value at the end to report a change. With a stored 50, switching to a VTOL
    // raises it to 100 and returns true, and switching to a multirotor brings back 50 and returns
    // true. A stored 120 is above the floor, so for a VTOL it stays and the result is false.
    const QVariant before = defaultAltitude->rawValue();
    if (_managerVehicle->vtol() || _managerVehicle->fixedWing()) {
        if (before.toDouble() < kWingedAltitudeFloor) {
            defaultAltitude->setRawValueForSession(kWingedAltitudeFloor);
        }
    } else {
        defaultAltitude->revertToStoredValue();
    }
    return defaultAltitude->rawValue() != before;
}

// The order counts: frame and altitude floor are settled first, because the settings item then
// computes its default altitude from them. The fly view keeps out, and a plan with items gets new
// defaults for later inserts but no new mission altitude.
void MissionController::_applyVehicleDefaults()
{
    if (_flyView) {
        return;
    }
    _setAltFrameFromVehicleType();
    _applyWingedAltitudeFloor();
    if (_settingsItem && isEmpty()) {
        _settingsItem->recomputeDefaultMissionAltitude();
    }
}

void MissionController::_managerVehicleParamsReady()
{
    setManagerVehicleParamReady(_managerVehicle && _managerVehicle->parameterManager()
                                && _managerVehicle->parameterManager()->parametersReady());

    // The airframe test asks the active vehicle, which need not be the manager vehicle; without a
    // manager or an active vehicle nothing is enforced.
    MultiVehicleManager* manager = vehicleManagerInstance();
    Vehicle* activeVehicle = manager ? manager->activeVehicle() : nullptr;
    if (activeVehicle && (activeVehicle->vector() || activeVehicle->vav())) {
        // Each item applies the limits of these airframes (the landing patterns
        // their radius and landing distance).
        for (int i = 0; i < _visualItems->count(); ++i) {
            _visualItems->value<VisualMissionItem*>(i)->enforceConstraints();
        }
    }
}

// Has no effect in flight, where the planned home must not move along with the vehicle. The
// pending retry is stopped first, as the call below does its work and starts the timer again if it
// is still needed.
void MissionController::followManagerVehicleAgain()
{
    if (_managerVehicle && !_managerVehicle->flying()) {
        _takeoffPositionTimer.stop();
        _handleTakeoffPosition();
    }
}

// Moves the planned home to the vehicle, or tries again after a second if the position is not
// valid yet. With no vehicle or no settings item it does nothing and starts no retry; the next
// vehicle change calls it again.
void MissionController::_handleTakeoffPosition()
{
    if (!_managerVehicle || !_settingsItem) {
        return;
    }
    const QGeoCoordinate position = _managerVehicle->coordinate();
    if (position.isValid()) {
        _settingsItem->followVehicle(position);
        emit takeoffMissionItemChanged();
    } else {
        _takeoffPositionTimer.start();
    }
}

// ---- relays

void MissionController::_itemCommandChanged()
{
    _recalcChildItems();
    emit _recalcFlightPathSegmentsSignal();
}

void MissionController::_inProgressChanged(bool inProgress)
{
    emit syncInProgressChanged(inProgress);
}

void MissionController::_updateContainsItems()
{
    emit containsItemsChanged(containsItems());
}

void MissionController::_progressPctChanged(double progressPct)
{
    if (!qFuzzyCompare(progressPct, _progressPct)) {
        _progressPct = progressPct;
        emit progressPctChanged(progressPct);
    }
}

// Becoming dirty breaks the link between the plan and the mission on the vehicle before the edit
// is announced. Becoming clean does neither; it is just passed on.
void MissionController::_visualItemsDirtyChanged(bool dirty)
{
    if (dirty) {
        // Edited: no longer the mission the vehicle holds or refused.
        _leaveVehicleMission(false);
        emit edited();
    }
    emit PlanElementController::dirtyChanged(dirty);
}

// Starting a running timer begins its 200 ms anew, so the update waits for a pause. Changes at 0,
// 100 and 250 ms give a single update at 450 ms.
void MissionController::_complexBoundingBoxChanged()
{
    _updateTimer.start(200);
}

// Runs after each successful insert, not just the first one. While the plan holds items, the
// controller vehicle stops following the firmware and vehicle type, so that the plan does not
// change its kind under them; _allItemsRemoved turns that on again.
void MissionController::_firstItemAdded()
{
    if (_controllerVehicle) {
        _controllerVehicle->stopTrackingFirmwareVehicleTypeChanges();
    }
}

void MissionController::_allItemsRemoved()
{
    // The item a new waypoint's distance was measured from is gone with the list.
    _lastInsertedCoordinate = QGeoCoordinate();
    if (_controllerVehicle) {
        _controllerVehicle->trackFirmwareVehicleTypeChanges();
    }
    // What follows is a new plan, for the vehicle the plan is for now.
    _applyVehicleDefaults();
}

// ---- item wiring

void MissionController::_initVisualItem(VisualMissionItem* item)
{
    setDirty(false);
    _connectVisualItem(item);
}

// Wires one item to a receiver, which is this controller or a relay with members of the same
// names. Recomputations are queued so that a setter that changes several things finishes before
// anything reads the item. Shared signals come first, then those of a simple item or of a pattern.
template <typename Receiver>
void MissionController::_connectItemTo(VisualMissionItem* item, Receiver* receiver, bool clampNotice)
{
    connect(item, &VisualMissionItem::specifiesCoordinateChanged, receiver, &Receiver::_recalcFlightPathSegmentsSignal,
            Qt::QueuedConnection);
    // The path the map draws runs through the items' places: it follows an item that is
    // moved, and takes in one that gets its place after it was inserted.
    connect(item, &VisualMissionItem::coordinateChanged, receiver, &Receiver::_recalcFlightPathSegmentsSignal,
            Qt::QueuedConnection);
    connect(item, &VisualMissionItem::specifiedFlightSpeedChanged, receiver, &Receiver::_recalcMissionFlightStatusSignal,
            Qt::QueuedConnection);
    connect(item, &VisualMissionItem::specifiedGimbalYawChanged, receiver, &Receiver::_recalcMissionFlightStatusSignal,
            Qt::QueuedConnection);
    connect(item, &VisualMissionItem::specifiedGimbalPitchChanged, receiver, &Receiver::_recalcMissionFlightStatusSignal,
            Qt::QueuedConnection);
    connect(item, &VisualMissionItem::specifiedVehicleYawChanged, receiver, &Receiver::_recalcMissionFlightStatusSignal,
            Qt::QueuedConnection);
    connect(item, &VisualMissionItem::terrainAltitudeChanged, receiver, &Receiver::_recalcMissionFlightStatusSignal,
            Qt::QueuedConnection);
    connect(item, &VisualMissionItem::additionalTimeDelayChanged, receiver, &Receiver::_recalcMissionFlightStatusSignal,
            Qt::QueuedConnection);
    // Direct, unlike the neighbours: the numbers of the items after this one have to be right as
    // soon as its length changes. _recalcSequence guards itself against being called again from
    // its own work.
    connect(item, &VisualMissionItem::lastSequenceNumberChanged, receiver, &Receiver::_recalcSequence);
    if (clampNotice) {
        connect(item, &VisualMissionItem::waypointAltitudeClamped, receiver, &Receiver::waypointAltitudeClamped);
    }
    // The plan's readiness is that of its items.
    connect(item, &VisualMissionItem::readyForSaveStateChanged, receiver, &Receiver::readinessChanged);
    connect(item, &VisualMissionItem::readyForUploadStateChanged, receiver, &Receiver::readinessChanged);
    if (auto* landing = qobject_cast<FixedWingLandingComplexItem*>(item)) {
        connect(landing, &FixedWingLandingComplexItem::vehicleGlideSlopeWarningChanged, receiver, &Receiver::readinessChanged);
    }
    if (auto* transects = qobject_cast<TransectStyleComplexItem*>(item)) {
        connect(transects, &TransectStyleComplexItem::cameraShotsChanged, receiver, &Receiver::implausibilityWarningsChanged);
    } else if (auto* structure = qobject_cast<StructureScanComplexItem*>(item)) {
        connect(structure, &StructureScanComplexItem::cameraShotsChanged, receiver, &Receiver::implausibilityWarningsChanged);
    }

    if (item->isSimpleItem()) {
        auto* simpleItem = qobject_cast<SimpleMissionItem*>(item);
        if (!simpleItem) {
            qCWarning(MissionControllerLog) << "isSimpleItem == true, yet not SimpleMissionItem";
            return;
        }
        // Direct as well, so the parent of each command is right immediately; _itemCommandChanged
        // queues the costly part itself.
        connect(simpleItem->missionItem().commandFact(), &Fact::valueChanged, receiver, &Receiver::_itemCommandChanged);
        connect(simpleItem, &SimpleMissionItem::loiterTimeChanged, receiver, &Receiver::_recalcMissionFlightStatusSignal,
                Qt::QueuedConnection);
    } else {
        auto* complexItem = qobject_cast<ComplexMissionItem*>(item);
        if (!complexItem) {
            qCWarning(MissionControllerLog) << "ComplexMissionItem not found";
            return;
        }
        connect(complexItem, &ComplexMissionItem::complexDistanceChanged, receiver,
                &Receiver::_recalcMissionFlightStatusSignal, Qt::QueuedConnection);
        connect(complexItem, &ComplexMissionItem::greatestDistanceToChanged, receiver,
                &Receiver::_recalcMissionFlightStatusSignal, Qt::QueuedConnection);
        connect(complexItem, &ComplexMissionItem::minAMSLAltitudeChanged, receiver,
                &Receiver::_recalcMissionFlightStatusSignal, Qt::QueuedConnection);
        connect(complexItem, &ComplexMissionItem::maxAMSLAltitudeChanged, receiver,
                &Receiver::_recalcMissionFlightStatusSignal, Qt::QueuedConnection);
        connect(complexItem, &ComplexMissionItem::isIncompleteChanged, receiver, &Receiver::_recalcFlightPathSegmentsSignal,
                Qt::QueuedConnection);
        // The fence's warnings weigh the pattern's own path, which it lays out anew a turn
        // after a change of its shape or settings.
        QmlObjectListModel* path = complexItem->flightPathSegments();
        connect(path, &QAbstractItemModel::modelReset, receiver, &Receiver::implausibilityWarningsChanged);
        connect(path, &QAbstractItemModel::rowsInserted, receiver, &Receiver::implausibilityWarningsChanged);
        connect(path, &QAbstractItemModel::rowsRemoved, receiver, &Receiver::implausibilityWarningsChanged);
    }
}

void MissionController::_connectVisualItem(VisualMissionItem* item, bool clampNotice)
{
    _connectItemTo(item, this, clampNotice);
}

// The template body is in a source file, so its code for the relay has to be generated here; a use
// of the relay elsewhere would otherwise fail to link.
template void MissionController::_connectItemTo<MissionItemRelay>(VisualMissionItem*, MissionItemRelay*, bool);

void MissionController::_deinitVisualItem(VisualMissionItem* item)
{
    // Every connection of the item, whoever receives it, and those of its path to this.
    item->disconnect();
    if (auto* complexItem = qobject_cast<ComplexMissionItem*>(item)) {
        QObject::disconnect(complexItem->flightPathSegments(), nullptr, this, nullptr);
    }
}

// Takes the whole list out of service ahead of its replacement. It does not delete items; it stops
// them and the list from reaching this controller. The handlers removed at the end match those a
// list is connected to when it goes in, so a connection added there needs its counterpart here.
void MissionController::_deinitAllVisualItems()
{
    if (_settingsItem) {
        disconnect(_settingsItem, &VisualMissionItem::coordinateChanged, this, &MissionController::_recalcAll);
        disconnect(_settingsItem, &VisualMissionItem::coordinateChanged, this, &MissionController::plannedHomePositionChanged);
    }
    if (_takeoffMissionItem) {
        _takeoffMissionItem->deinit();
    }
    // The items go (the list is let go a batch a turn after this). A large plan's are
    // silenced rather than disconnected one by one: breaking tens of thousands of items'
    // connections in one turn takes as long as making them; each goes with its item.
    const bool silence = _visualItems->count() > kPreparedAheadItems;
    for (int i = 0; i < _visualItems->count(); ++i) {
        if (silence) {
            // Asked nothing of the item (not even its kind): one look at each.
            _visualItems->get(i)->blockSignals(true);
        } else {
            _deinitVisualItem(_visualItems->value<VisualMissionItem*>(i));
        }
    }
    if (_visualItemsHomeRelay) {
        // The list's waypoints, let go, hear no more of the planned home.
        disconnect(this, &MissionController::plannedHomePositionChanged, _visualItemsHomeRelay, nullptr);
        _visualItemsHomeRelay = nullptr;
    }
    disconnect(_visualItems, &QmlObjectListModel::dirtyChanged, this, &PlanElementController::dirtyChanged);
    disconnect(_visualItems, &QmlObjectListModel::dirtyChanged, this, &MissionController::_visualItemsDirtyChanged);
    disconnect(_visualItems, &QmlObjectListModel::anyFactChanged, this, &MissionController::_updateTimerForPathPredictor);
    disconnect(_visualItems, &QmlObjectListModel::dirtyChanged, this, &MissionController::_updateTimerForPathPredictor);
    disconnect(_visualItems, &QmlObjectListModel::countChanged, this, &MissionController::_updateContainsItems);
}

// ---- numbering and child items

void MissionController::_recalcSequence()
{
    // The setters below report the items' last sequence numbers again.
    if (_inRecalcSequence) {
        return;
    }
    _inRecalcSequence = true;

    int sequenceNumber = 0;
    int displayedSequenceNumber = 0;
    for (int i = 0; i < _visualItems->count(); ++i) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        if (!item) {
            continue;
        }
        if (item->specifiesCoordinate() && item->commandName() != QStringLiteral("Point of Interest")) {
            item->setDisplayedSequenceNumber(displayedSequenceNumber++);
        }
        item->setSequenceNumber(sequenceNumber);
        // Read after the number was set, because the last number of a pattern follows from its
        // first.
        sequenceNumber = item->lastSequenceNumber() + 1;
    }

    _inRecalcSequence = false;
}

// Hangs each simple command without a place under the nearest item before it that has one. For
// waypoint A, a camera command, a speed change and waypoint B, the two commands become children of
// A. Commands ahead of the first placed item go to Mission Start. A pattern without a coordinate
// becomes neither parent nor child.
void MissionController::_recalcChildItems()
{
    if (_visualItems->count() == 0) {
        return;
    }
    auto* currentParent = _visualItems->value<VisualMissionItem*>(0);
    currentParent->childItems()->clear();

    for (int i = 1; i < _visualItems->count(); ++i) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        item->setParentItem(nullptr);
        item->setHasCurrentChildItem(false);
        if (item->specifiesCoordinate()) {
            item->childItems()->clear();
            currentParent = item;
        } else if (item->isSimpleItem()) {
            item->setParentItem(currentParent);
            currentParent->childItems()->append(item);
            // Clearing the marks above also cleared the one for the selected command, so it is set
            // again on its new parent.
            if (item->isCurrentItem()) {
                currentParent->setHasCurrentChildItem(true);
            }
        }
    }
}

// The number after the last one used, not after the count: a list ending in a survey from 5 to 12
// gives 13. The list has to hold an item; an empty one logs a warning and gives 0.
int MissionController::_nextSequenceNumber()
{
    if (_visualItems->count() == 0) {
        qCWarning(MissionControllerLog) << "Internal error: Empty visual item list";
        return 0;
    }
    return _visualItems->value<VisualMissionItem*>(_visualItems->count() - 1)->lastSequenceNumber() + 1;
}

// ---- the settings item and the planned home

MissionSettingsItem* MissionController::_addMissionSettings(QmlObjectListModel* visualItems)
{
    qCDebug(MissionControllerLog) << "_addMissionSettings";
    auto* settingsItem = new MissionSettingsItem(_masterController, _flyView, visualItems);
    visualItems->insert(0, settingsItem);
    if (visualItems == _visualItems) {
        _settingsItem = settingsItem;
        emit settingsItemChanged();
    }
    return settingsItem;
}

void MissionController::_scanForAdditionalSettings(QmlObjectListModel* visualItems, PlanMasterController* masterController)
{
    _scanForLandingPatterns(visualItems, masterController);
    // The count is asked for on each turn because an item may take the ones behind it out of the
    // list. With ten items and a waypoint at 2 that absorbs two, the next turn looks at index 3 of
    // eight.
    for (int scanIndex = 0; scanIndex < visualItems->count(); scanIndex++) {
        qCDebug(MissionControllerLog) << "MissionController::_scanForAdditionalSettings count:scanIndex" << visualItems->count()
                                      << scanIndex;
        _scanItemForSettings(visualItems, scanIndex, masterController);
    }
}

void MissionController::_scanForLandingPatterns(QmlObjectListModel* visualItems, PlanMasterController* masterController)
{
    // The landing patterns first take their runs of items back from the end of the list.
    if (!FixedWingLandingComplexItem::scanForItem(visualItems, _flyView, masterController)) {
        FixedWingTargetLanding::scanForItem(visualItems, _flyView, masterController);
    }
}

void MissionController::_scanItemForSettings(QmlObjectListModel* visualItems, int scanIndex, PlanMasterController* masterController)
{
    // The sections and settings that the items after it carry, which it takes out.
    auto* item = visualItems->value<VisualMissionItem*>(scanIndex);
    // The settings item collects its sections just outside the fly view. scanIndex + 1 is the
    // first item behind it, where its sections would start.
    if (!_flyView) {
        if (auto* settingsItem = qobject_cast<MissionSettingsItem*>(item)) {
            settingsItem->scanForMissionSettings(visualItems, scanIndex + 1);
            return;
        }
    }
    if (auto* simpleItem = qobject_cast<SimpleMissionItem*>(item)) {
        simpleItem->scanForSections(visualItems, scanIndex + 1, masterController);
    }
}

// Places the home in the middle of the box around the items that have a place, and leaves it alone
// if none has. The first such item sets all four edges; starting from 0 would pull the box towards
// a place nobody chose. Index 0 has to be the settings item.
void MissionController::_centerHomePositionOnMissionItems(QmlObjectListModel* visualItems)
{
    qCDebug(MissionControllerLog) << "_centerHomePositionOnMissionItems";
    if (visualItems->count() <= 1) {
        return;
    }
    double north = 0, south = 0, east = 0, west = 0;
    bool firstCoordinateSet = false;
    for (int i = 1; i < visualItems->count(); ++i) {
        auto* item = visualItems->value<VisualMissionItem*>(i);
        if (!item->specifiesCoordinate()) {
            continue;
        }
        const double lat = _normalizeLat(item->coordinate().latitude());
        const double lon = _normalizeLon(item->coordinate().longitude());
        if (!firstCoordinateSet) {
            firstCoordinateSet = true;
            north = south = lat;
            east = west = lon;
        } else {
            north = std::max(north, lat);
            south = std::min(south, lat);
            east = std::max(east, lon);
            west = std::min(west, lon);
        }
    }
    if (firstCoordinateSet) {
        // The normalized values are shifted back by 90 and 180 degrees. With latitudes normalized
        // to 130 and 140, the result is (140 - 130) / 2 + 130 - 90 = 45 degrees.
        visualItems->value<MissionSettingsItem*>(0)->setInitialHomePositionFromUser(
            QGeoCoordinate((north - south) / 2 + south - 90.0, (east - west) / 2 + west - 180.0, 0.0));
    }
}

// Leaves a valid home as it is. Otherwise the home goes 30 m due north (azimuth 0) of the first
// item with a valid position, so that the two markers do not cover each other. The click is used
// if no item has one, and without either the home stays unset.
void MissionController::_setPlannedHomePositionFromFirstCoordinate(const QGeoCoordinate& clickCoordinate)
{
    if (!_settingsItem || _settingsItem->coordinate().isValid()) {
        return;
    }
    QGeoCoordinate firstCoordinate;
    for (int i = 1; i < _visualItems->count(); ++i) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        if (item->specifiesCoordinate() && item->coordinate().isValid()) {
            firstCoordinate = item->coordinate();
            break;
        }
    }
    if (!firstCoordinate.isValid()) {
        firstCoordinate = clickCoordinate;
    }
    if (firstCoordinate.isValid()) {
        QGeoCoordinate plannedHome = firstCoordinate.atDistanceAndAzimuth(30, 0);
        plannedHome.setAltitude(0);
        _settingsItem->setInitialHomePositionFromUser(plannedHome);
    }
}

// ---- altitude of new items

bool MissionController::_findPreviousAltitude(int newIndex, double* prevAltitude, int* prevAltitudeMode)
{
    if (newIndex > _visualItems->count()) {
        return false;
    }
    for (int i = newIndex - 1; i >= 0; --i) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        if (qobject_cast<TakeoffMissionItem*>(item) || !item->specifiesCoordinate() || item->isStandaloneCoordinate()) {
            continue;
        }
        if (auto* simpleItem = qobject_cast<SimpleMissionItem*>(item)) {
            if (simpleItem->specifiesAltitude()) {
                *prevAltitude = simpleItem->altitude()->rawValue().toDouble();
                *prevAltitudeMode = simpleItem->altitudeMode();
                return true;
            }
        } else if (auto* settingsItem = qobject_cast<MissionSettingsItem*>(item)) {
            *prevAltitude = settingsItem->missionAltitude()->rawValue().toDouble();
            *prevAltitudeMode = _missionStartAltitudeMode();
            return true;
        }
    }
    return false;
}

bool MissionController::_setPreviousAltitude(SimpleMissionItem* newItem, int newIndex)
{
    double prevAltitude = 0;
    int prevAltitudeMode = OrvaneQmlGlobal::AltitudeModeRelative;
    if (!_findPreviousAltitude(newIndex, &prevAltitude, &prevAltitudeMode)) {
        return false;
    }
    newItem->altitude()->setRawValue(prevAltitude);
    newItem->setAltitudeMode(static_cast<OrvaneQmlGlobal::AltitudeMode>(prevAltitudeMode));
    return true;
}

// The settings item may show no frame of its own; the default then stands in, so the result is a
// usable frame for new items as far as that default is one.
OrvaneQmlGlobal::AltitudeMode MissionController::_missionStartAltitudeMode() const
{
    const OrvaneQmlGlobal::AltitudeMode shown = _settingsItem ? _settingsItem->altitudeMode() : OrvaneQmlGlobal::AltitudeModeNone;
    return shown == OrvaneQmlGlobal::AltitudeModeNone ? globalAltitudeModeDefault() : shown;
}

void MissionController::_setMissionStartAltitude(SimpleMissionItem* newItem)
{
    if (!_settingsItem) {
        return;
    }
    newItem->altitude()->setRawValue(_settingsItem->missionAltitude()->rawValue());
    newItem->setAltitudeMode(_missionStartAltitudeMode());
}

// False also without a vehicle or firmware plugin, so the ROI inserts then use the older command
// form.
bool MissionController::_firmwareSupportsCommand(MAV_CMD command) const
{
    FirmwarePlugin* plugin = _controllerVehicle ? _controllerVehicle->firmwarePlugin() : nullptr;
    return plugin && plugin->supportedMissionCommands(_controllerVehicle).contains(command);
}
