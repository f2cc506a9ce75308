#include "PlanMasterController.h"

#include "Vehicle.h"

PlanMasterController::PlanMasterController(Vehicle* controllerVehicle, QObject* parent)
    : QObject(parent)
    , _controllerVehicle(controllerVehicle)
    , _managerVehicle(controllerVehicle)
    , _missionController(this)
{
}

bool PlanMasterController::offline() const
{
    return !_managerVehicle || _managerVehicle->isOfflineEditingVehicle();
}

void PlanMasterController::setManagerVehicle(Vehicle* vehicle)
{
    if (vehicle != _managerVehicle) {
        _managerVehicle = vehicle;
        emit managerVehicleChanged(_managerVehicle);
    }
}
