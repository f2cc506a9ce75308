// The vehicle's plans: the mission, geofence and rally point managers, their error
// messages, the take-off position and the camera trigger points.

#include "Vehicle.h"

#include "GeoFenceManager.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MissionTimer.h"
#include "Utility/OrvQGeoCoordinate.h"
#include "RallyPointManager.h"
#include "SafePointLandApproaches.h"
#include "VehicleHost.h"

// Slot for the mission manager's currentIndexChanged. It reads the index from the manager itself,
// so it can be called at any time, also before the manager exists.
void Vehicle::_updateMissionItemIndex()
{
    // Before the vehicle names a current item the index reads -1; the fact shows 0.
    _missionItemIndexFact.setRawValue(_missionManager ? qMax(0, _missionManager->currentIndex()) : 0);
}

// The order of creation matters: _createHomeLandApproaches() connects to the rally point manager's
// signals, so it comes last. vtol() is asked here, so the type must be known by then: a VTOL gets
// home land approaches and no mission timer, other vehicles the reverse.
void Vehicle::_createPlanManagers()
{
    _missionManager = new MissionManager(this);
    connect(_missionManager, &PlanManager::error, this, &Vehicle::_missionManagerError);
    connect(_missionManager, &PlanManager::newMissionItemsAvailable, this, &Vehicle::_firstMissionLoadComplete);
    connect(_missionManager, &PlanManager::currentIndexChanged, this, &Vehicle::_updateMissionItemIndex);
    connect(_missionManager, &PlanManager::currentIndexChanged, this, &Vehicle::_updateHeadingToNextWP);

    // Without a timer, remainingMissionTime() answers 0 and missionTimerActive() false.
    if (!vtol()) {
        _missionTimer = new MissionTimer(this, this);
        connect(_missionTimer, &MissionTimer::remainingMissionTimeChanged, this, &Vehicle::remainingMissionTimeChanged);
        connect(_missionTimer, &MissionTimer::missionTimerActiveChanged, this, &Vehicle::missionTimerActiveChanged);
        _missionTimer->start();
    }

    _geoFenceManager = new GeoFenceManager(this);
    connect(_geoFenceManager, &GeoFenceManager::error, this, &Vehicle::_geoFenceManagerError);
    connect(_geoFenceManager, &GeoFenceManager::loadComplete, this, &Vehicle::_firstGeoFenceLoadComplete);

    _rallyPointManager = new RallyPointManager(this);
    connect(_rallyPointManager, &RallyPointManager::error, this, &Vehicle::_rallyPointManagerError);
    connect(_rallyPointManager, &RallyPointManager::loadComplete, this, &Vehicle::_firstRallyPointLoadComplete);

    if (vtol()) {
        _createHomeLandApproaches();
    }
}

// ---- home land approaches of VTOL vehicles ----

void Vehicle::_createHomeLandApproaches()
{
    _homeLandApproaches = new SafePointLandApproaches(this);
    // The radius and descend height come from parameters, so they are passed on when these are
    // ready.
    connect(this, &Vehicle::paramReady, this, &Vehicle::setVtolHomeLandApproachesParams);
    // _followVehicleWithLandApproaches() makes this same connection again later;
    // Qt::UniqueConnection on both keeps the slot from running twice for one position.
    connect(this, &Vehicle::coordinateChanged, this, &Vehicle::_setLandApproachesOnVehiclePositionChanged, Qt::UniqueConnection);
    connect(this, &Vehicle::homePositionChanged, this, &Vehicle::_initializeLandApproachesOnHomePositionChanged, Qt::UniqueConnection);
    // A load, a send and a removal can each change whether a home set is stored, so all three lead
    // to the same setup, which reads the storage again.
    connect(_rallyPointManager, &RallyPointManager::loadComplete, this, &Vehicle::setupInitialVtolHomeLandApproaches);
    connect(_rallyPointManager, &RallyPointManager::sendComplete, this, &Vehicle::setupInitialVtolHomeLandApproaches);
    connect(_rallyPointManager, &RallyPointManager::removeAllComplete, this, &Vehicle::setupInitialVtolHomeLandApproaches);
    connect(_rallyPointManager, &RallyPointManager::hasHomeLandApproachesChanged, this, &Vehicle::hasHomeLandApproachesChanged);
}

bool Vehicle::hasHomeLandApproaches() const
{
    // False both for a vehicle without approaches and for one whose approaches have no clear
    // sector.
    return _homeLandApproaches && _homeLandApproaches->getNumClearSectors() != 0;
}

void Vehicle::setVtolHomeLandApproachesParams()
{
    if (_homeLandApproaches) {
        _homeLandApproaches->updateSafeAreaRadiusFromParameter(loiterRadiusRTL());
        _homeLandApproaches->setDescendHeight(descendHeight());
    }
}

void Vehicle::_followVehicleWithLandApproaches(bool follow)
{
    if (follow) {
        connect(this, &Vehicle::coordinateChanged, this, &Vehicle::_setLandApproachesOnVehiclePositionChanged, Qt::UniqueConnection);
    } else {
        disconnect(this, &Vehicle::coordinateChanged, this, &Vehicle::_setLandApproachesOnVehiclePositionChanged);
    }
}

// Sets up the approaches at the first home position that comes after the rally points have loaded.
// Until then it cannot be told whether a stored set exists, so earlier home positions are passed
// over and the connection stays.
void Vehicle::_initializeLandApproachesOnHomePositionChanged()
{
    if (!vtol() || !_homeLandApproaches || !_rallyPointManager->loadFinished()) {
        return;
    }
    // The slot ends its own connection one call late: the home position that initializes sets the
    // flag, and the next one finds it set and disconnects.
    if (_rallyPointManager->hasHomeLandApproaches() || _landApproachesInitialized) {
        disconnect(this, &Vehicle::homePositionChanged, this, &Vehicle::_initializeLandApproachesOnHomePositionChanged);
        return;
    }
    setupInitialVtolHomeLandApproaches();
    _landApproachesInitialized = true;
}

void Vehicle::setupInitialVtolHomeLandApproaches()
{
    if (!vtol() || !_homeLandApproaches) {
        return;
    }
    // With no stored set, a disarmed vehicle is followed. An armed one keeps its connection as it
    // is, and the position slot does nothing while armed.
    if (_rallyPointManager->hasHomeLandApproaches()) {
        // The stored set is fixed.
        _followVehicleWithLandApproaches(false);
    } else if (!armed()) {
        _followVehicleWithLandApproaches(true);
    }
    // The items belong to this method, which deletes them once setFromMissionItems() has read
    // them. The signal goes out even when the list is empty, as after a removal.
    const QList<MissionItem*> items = _rallyPointManager->getHomeLandApproachesFromStorage();
    _homeLandApproaches->setFromMissionItems(items, homePosition());
    qDeleteAll(items);
    emit homeLandApproachesChanged();
}

void Vehicle::_setLandApproachesOnVehiclePositionChanged(const QGeoCoordinate& position)
{
    // Only a disarmed vehicle without a stored set drags the approaches along. Once it arms, the
    // centre stays at the last place taken on the ground.
    if (!vtol() || !_homeLandApproaches || !_rallyPointManager->loadFinished() || armed()
            || _rallyPointManager->hasHomeLandApproaches()) {
        return;
    }
    // The distance is in metres from the stored centre, not from the previous position, so
    // position noise is ignored but slow drift adds up: at 0.6 m nothing happens, at 1.2 m the
    // centre moves to the vehicle.
    if (_homeLandApproaches->centerCoordinate().distanceTo(position) >= 1.0) {
        _homeLandApproaches->setCenterCoordinate(position);
        emit homeLandApproachesChanged();
    }
}

double Vehicle::remainingMissionTime() const
{
    return _missionTimer ? _missionTimer->remainingMissionTime() : 0;
}

bool Vehicle::missionTimerActive() const
{
    return _missionTimer && _missionTimer->missionTimerActive();
}

// Tells the plan managers that exist that the vehicle is being removed. The error slots below show
// no message for PlanManager::ErrVehicleRemoved.
void Vehicle::_cutPlanTransfers()
{
    // The mission manager is a PlanManager itself, while the fence and rally point managers hand
    // out the one they use. Null entries are skipped in the loop.
    const std::initializer_list<PlanManager*> managers = {
        _missionManager,
        _geoFenceManager ? _geoFenceManager->planManager() : nullptr,
        _rallyPointManager ? _rallyPointManager->planManager() : nullptr,
    };
    for (PlanManager* manager : managers) {
        if (manager) {
            manager->vehicleRemoved();
        }
    }
}

// A transfer that the vehicle's removal cut is told by whoever asked for it, as part of
// what became of the plan (the plan view's upload, download or clear); one the station
// started by itself (the connect-time download, a reload) goes with the vehicle unsaid.
void Vehicle::_missionManagerError(int errorCode, const QString& errorMsg)
{
    if (errorCode != PlanManager::ErrVehicleRemoved) {
        showAppMessage(tr("Mission transfer failed. Error: %1").arg(errorMsg));
    }
}

void Vehicle::_geoFenceManagerError(int errorCode, const QString& errorMsg)
{
    if (errorCode != PlanManager::ErrVehicleRemoved) {
        showAppMessage(tr("GeoFence transfer failed. Error: %1").arg(errorMsg));
    }
}

void Vehicle::_rallyPointManagerError(int errorCode, const QString& errorMsg)
{
    if (errorCode != PlanManager::ErrVehicleRemoved) {
        showAppMessage(tr("Rally Point transfer failed. Error: %1").arg(errorMsg));
    }
}

// The signal is sent on each call, even for an unchanged position, unlike
// setMissionVtolLandingCoordinate().
void Vehicle::setTakeoffPosition(QGeoCoordinate toHeading)
{
    _takeoffPosition = toHeading;
    emit takeoffPositionChanged(toHeading);
}

void Vehicle::setMissionVtolLandingCoordinate(const QGeoCoordinate& coordinate)
{
    if (coordinate != _missionVtolLandingCoordinate) {
        // Logged before the assignment, so that the line shows the old and the new coordinate.
        qCDebug(VehicleLog) << "setMissionVtolLandingCoordinate" << _missionVtolLandingCoordinate << coordinate;
        _missionVtolLandingCoordinate = coordinate;
        emit missionVtolLandingCoordinateChanged(_missionVtolLandingCoordinate);
    }
}

void Vehicle::addCameraTriggerPoint(const QGeoCoordinate& coordinate)
{
    // The list holds pointers to objects made here; clearCameraTriggerPoints() deletes them as it
    // empties the list.
    _cameraTriggerPoints.append(new OrvQGeoCoordinate(coordinate, this));
}

void Vehicle::clearCameraTriggerPoints()
{
    _cameraTriggerPoints.clearAndDeleteContents();
}
