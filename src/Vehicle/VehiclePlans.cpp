// The vehicle's plans: the mission, geofence and rally point managers, their error
// messages, the take-off position and the camera trigger points.

#include "Vehicle.h"

#include "GeoFenceManager.h"
#include "MissionManager.h"
#include "MissionTimer.h"
#include "Utility/OrvQGeoCoordinate.h"
#include "RallyPointManager.h"
#include "VehicleHost.h"

void Vehicle::_createPlanManagers()
{
    _missionManager = new MissionManager(this);
    connect(_missionManager, &PlanManager::error, this, &Vehicle::_missionManagerError);
    connect(_missionManager, &PlanManager::newMissionItemsAvailable, this, &Vehicle::_firstMissionLoadComplete);
    connect(_missionManager, &PlanManager::currentIndexChanged, this, [this](int currentIndex) {
        _missionItemIndexFact.setRawValue(qMax(0, currentIndex));
    });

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
}

double Vehicle::remainingMissionTime() const
{
    return _missionTimer ? _missionTimer->remainingMissionTime() : 0;
}

bool Vehicle::missionTimerActive() const
{
    return _missionTimer && _missionTimer->missionTimerActive();
}

void Vehicle::_missionManagerError(int errorCode, const QString& errorMsg)
{
    Q_UNUSED(errorCode)
    vehicleHost()->showAppMessage(tr("Mission transfer failed. Error: %1").arg(errorMsg));
}

void Vehicle::_geoFenceManagerError(int errorCode, const QString& errorMsg)
{
    Q_UNUSED(errorCode)
    vehicleHost()->showAppMessage(tr("GeoFence transfer failed. Error: %1").arg(errorMsg));
}

void Vehicle::_rallyPointManagerError(int errorCode, const QString& errorMsg)
{
    Q_UNUSED(errorCode)
    vehicleHost()->showAppMessage(tr("Rally Point transfer failed. Error: %1").arg(errorMsg));
}

void Vehicle::setTakeoffPosition(QGeoCoordinate toHeading)
{
    _takeoffPosition = toHeading;
    emit takeoffPositionChanged(toHeading);
}

void Vehicle::setMissionVtolLandingCoordinate(const QGeoCoordinate& coordinate)
{
    if (coordinate != _missionVtolLandingCoordinate) {
        qCDebug(VehicleLog) << "setMissionVtolLandingCoordinate" << _missionVtolLandingCoordinate << coordinate;
        _missionVtolLandingCoordinate = coordinate;
        emit missionVtolLandingCoordinateChanged(_missionVtolLandingCoordinate);
    }
}

void Vehicle::addCameraTriggerPoint(const QGeoCoordinate& coordinate)
{
    _cameraTriggerPoints.append(new OrvQGeoCoordinate(coordinate, this));
}

void Vehicle::clearCameraTriggerPoints()
{
    _cameraTriggerPoints.clearAndDeleteContents();
}
