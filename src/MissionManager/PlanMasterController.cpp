#include "PlanMasterController.h"

#include "Vehicle.h"

PlanMasterController::PlanMasterController(Vehicle* controllerVehicle, QObject* parent)
    : QObject(parent)
    , _controllerVehicle(controllerVehicle)
    , _managerVehicle(controllerVehicle)
    , _missionController(this)
    , _geoFenceController(this)
    , _rallyPointController(this)
{
    _followManagerVehicle();
}

bool PlanMasterController::offline() const
{
    return !_managerVehicle || _managerVehicle->isOfflineEditingVehicle();
}

void PlanMasterController::setManagerVehicle(Vehicle* vehicle)
{
    if (vehicle != _managerVehicle) {
        disconnect(_managerVehicleDestroyed);
        _managerVehicle = vehicle;
        _followManagerVehicle();
        emit managerVehicleChanged(_managerVehicle);
    }
}

void PlanMasterController::_followManagerVehicle()
{
    // A vehicle that goes away (its link lost) no longer loads or sends the plan, and
    // the plan and its items must not keep it: the plan goes back to the vehicle it is
    // edited for (the offline-editing vehicle), or to none when that was the one.
    if (_managerVehicle) {
        _managerVehicleDestroyed = connect(_managerVehicle, &QObject::destroyed, this, [this](QObject* gone) {
            _managerVehicle = gone == _controllerVehicle ? nullptr : _controllerVehicle;
            _followManagerVehicle();
            emit managerVehicleChanged(_managerVehicle);
        });
    }
}
