#include "MissionController.h"

#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"
#include "Vehicle.h"
#include "VisualMissionItem.h"

#include <QQmlEngine>

#include <cmath>

ORV_LOGGING_CATEGORY(MissionControllerLog, "MissionControllerLog")

const int MissionController::_missionFileVersion = 2;

MissionController::MissionController()
    : MissionController(nullptr, nullptr)
{
}

MissionController::MissionController(PlanMasterController* masterController, QObject* parent)
    : PlanElementController(masterController, parent)
    , _controllerVehicle(masterController ? masterController->controllerVehicle() : nullptr)
    , _managerVehicle(masterController ? masterController->managerVehicle() : nullptr)
    , _visualItems(new QmlObjectListModel(this))
    , _missionSegmentModel(this)
{
}

MissionController::~MissionController()
{
    _takeoffPositionTimer.stop();
}

void MissionController::registerQmlType()
{
    qmlRegisterType<MissionController>("Orvane.Controllers", 1, 0, "MissionController");
}

void MissionController::removeVisualItem(int /*viIndex*/)
{
}

void MissionController::removeVisualItemBySequenceNumber(int /*sequenceNumber*/)
{
}

VisualMissionItem* MissionController::insertSimpleMissionItem(QGeoCoordinate /*coordinate*/, int /*visualItemIndex*/, bool /*makeCurrentItem*/)
{
    return nullptr;
}

VisualMissionItem* MissionController::insertLoiterIndefiniteItem(int /*visualItemIndex*/, bool /*makeCurrentItem*/)
{
    return nullptr;
}

bool MissionController::isWaypointValid(QGeoCoordinate /*newCoordinate*/)
{
    return true;
}

VisualMissionItem* MissionController::insertTakeoffItem(QGeoCoordinate /*coordinate*/, bool /*makeCurrentItem*/)
{
    return nullptr;
}

VisualMissionItem* MissionController::insertLandItem(QGeoCoordinate /*coordinate*/, int /*visualItemIndex*/, bool /*makeCurrentItem*/,
                                                     MissionSegmentModel::MissionLandType /*landPatternType*/)
{
    return nullptr;
}

VisualMissionItem* MissionController::insertROIMissionItem(QGeoCoordinate /*coordinate*/, int /*visualItemIndex*/, bool /*makeCurrentItem*/)
{
    return nullptr;
}

VisualMissionItem* MissionController::insertCancelROIMissionItem(int /*visualItemIndex*/, bool /*makeCurrentItem*/)
{
    return nullptr;
}

VisualMissionItem* MissionController::insertComplexMissionItem(QString /*itemName*/, QGeoCoordinate /*mapCenterCoordinate*/,
                                                               int /*visualItemIndex*/, bool /*makeCurrentItem*/)
{
    return nullptr;
}

VisualMissionItem* MissionController::insertComplexMissionItemFromKMLOrSHP(QString /*itemName*/, QString /*file*/,
                                                                           int /*visualItemIndex*/, bool /*makeCurrentItem*/)
{
    return nullptr;
}

void MissionController::resumeMission(int /*resumeIndex*/)
{
}

void MissionController::setCurrentPlanViewSeqNum(int /*sequenceNumber*/, bool /*force*/)
{
}

bool MissionController::isItemRemovable(int /*sequenceNumber*/)
{
    return true;
}

MissionController::SendToVehiclePreCheckState MissionController::sendToVehiclePreCheck()
{
    return SendToVehiclePreCheckStateOk;
}

void MissionController::clearFlyViewUserWaypointIndex()
{
    setFlyViewUserWaypointIndex(-1);
}

bool MissionController::dirty() const
{
    return _visualItems ? _visualItems->dirty() : false;
}

void MissionController::setDirty(bool dirty)
{
    if (_visualItems) {
        _visualItems->setDirty(dirty);
    }
}

void MissionController::loadFromVehicle()
{
}

bool MissionController::containsItems() const
{
    return _visualItems && _visualItems->count() > 1;
}

bool MissionController::syncInProgress() const
{
    return false;
}

void MissionController::removeAllFromVehicle()
{
}

void MissionController::sendItemsToVehicle(Vehicle* /*vehicle*/, QmlObjectListModel* /*visualMissionItems*/)
{
}

bool MissionController::isEmpty() const
{
    return !_visualItems || _visualItems->count() < 2;
}

int MissionController::readyForSaveState() const
{
    return VisualMissionItem::ReadyForSave;
}

QString MissionController::readyForSaveText() const
{
    return QString();
}

int MissionController::readyForUploadState() const
{
    return VisualMissionItem::ReadyForUpload;
}

QString MissionController::readyForUploadText() const
{
    return QString();
}

QStringList MissionController::complexMissionItemNames() const
{
    return QStringList();
}

QGeoCoordinate MissionController::plannedHomePosition() const
{
    return _plannedHomePosition;
}

int MissionController::currentMissionIndex() const
{
    return -1;
}

int MissionController::resumeMissionIndex() const
{
    return 0;
}

MissionSettingsItem* MissionController::settingsItem() const
{
    if (_settingsItem) {
        return _settingsItem;
    }
    return _visualItems->count() > 0 ? _visualItems->value<MissionSettingsItem*>(0) : nullptr;
}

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

double MissionController::missionTime() const
{
    return _predictedMissionTime > 0 ? _predictedMissionTime : _missionFlightStatus.totalTime;
}

QString MissionController::surveyComplexItemName()
{
    return QString();
}

QString MissionController::corridorScanComplexItemName()
{
    return QString();
}

QString MissionController::structureScanComplexItemName()
{
    return QString();
}

void MissionController::setManagerVehicleParamReady(bool ready)
{
    if (ready != _managerVehicleParamReady) {
        _managerVehicleParamReady = ready;
        emit managerVehicleParamReadyChanged();
    }
}

QString MissionController::missionNotReadyToUploadWarning() const
{
    return QString();
}

void MissionController::setFlyViewUserWaypointIndex(int index)
{
    if (index != _flyViewUserWaypointIndex) {
        _flyViewUserWaypointIndex = index;
        emit flyViewUserWaypointIndexChanged();
    }
}

void MissionController::setPlannedHomePosition(const QGeoCoordinate& coordinate)
{
    // The coordinate's own comparison is fuzzy in altitude; an exact change counts, while
    // two unknown (NaN) altitudes are the same.
    const double altitude = coordinate.altitude();
    const double previous = _plannedHomePosition.altitude();
    const bool altitudeChanged = !(std::isnan(altitude) && std::isnan(previous)) && altitude != previous;
    if (coordinate != _plannedHomePosition || altitudeChanged) {
        _plannedHomePosition = coordinate;
        emit plannedHomePositionChanged(_plannedHomePosition);
    }
}

// ---- private slots

void MissionController::_itemCommandChanged()
{
}

void MissionController::_inProgressChanged(bool inProgress)
{
    emit syncInProgressChanged(inProgress);
}

void MissionController::_updateContainsItems()
{
    emit containsItemsChanged(containsItems());
}

void MissionController::_progressPctChanged(double /*progressPct*/)
{
}

void MissionController::_visualItemsDirtyChanged(bool dirty)
{
    emit PlanElementController::dirtyChanged(dirty);
}

void MissionController::_complexBoundingBoxChanged()
{
    _updateTimer.start(200);
}

void MissionController::_managerVehicleChanged(Vehicle* /*managerVehicle*/)
{
}

void MissionController::_takeoffItemNotRequiredChanged()
{
}

void MissionController::_handleTakeoffPosition()
{
}

void MissionController::_managerVehicleParamsReady()
{
}

void MissionController::_recalcSequence()
{
}

// ---- private

void MissionController::_managerVehicleTypeChanged()
{
}

void MissionController::_initVisualItem(VisualMissionItem* /*item*/)
{
}

void MissionController::_deinitVisualItem(VisualMissionItem* /*item*/)
{
}

void MissionController::_deinitAllVisualItems()
{
}

void MissionController::_recalcChildItems()
{
}

int MissionController::_nextSequenceNumber()
{
    return 0;
}

MissionSettingsItem* MissionController::_addMissionSettings(QmlObjectListModel* /*visualItems*/)
{
    return nullptr;
}

void MissionController::_scanForAdditionalSettings(QmlObjectListModel* /*visualItems*/, PlanMasterController* /*masterController*/)
{
}

void MissionController::_centerHomePositionOnMissionItems(QmlObjectListModel* /*visualItems*/)
{
}

void MissionController::_setPlannedHomePositionFromFirstCoordinate(const QGeoCoordinate& /*clickCoordinate*/)
{
}

bool MissionController::_findPreviousAltitude(int /*newIndex*/, double* /*prevAltitude*/, int* /*prevAltitudeMode*/)
{
    return false;
}

bool MissionController::_setPreviousAltitude(SimpleMissionItem* /*newItem*/, int /*newIndex*/)
{
    return false;
}

VisualMissionItem* MissionController::_insertSimpleMissionItemWorker(QGeoCoordinate /*coordinate*/, MAV_CMD /*command*/,
                                                                     int /*visualItemIndex*/, bool /*makeCurrentItem*/)
{
    return nullptr;
}

VisualMissionItem* MissionController::_insertComplexMissionItemWorker(const QGeoCoordinate& /*mapCenterCoordinate*/,
                                                                      ComplexMissionItem* /*complexItem*/, int /*visualItemIndex*/,
                                                                      bool /*makeCurrentItem*/)
{
    return nullptr;
}

bool MissionController::_enforceSupportedMissionItems()
{
    return true;
}

void MissionController::_firstItemAdded()
{
}

void MissionController::_allItemsRemoved()
{
}
