// MissionController: start, transfers with the vehicle, progress in flight and the
// recomputation after edits.

#include "MissionController.h"

void MissionController::start(bool flyView)
{
    PlanElementController::start(flyView);
}

void MissionController::removeAll()
{
}

bool MissionController::showPlanFromManagerVehicle()
{
    return false;
}

void MissionController::sendToVehicle()
{
}

void MissionController::_newMissionItemsAvailableFromVehicle()
{
}

void MissionController::_managerSendComplete(bool /*error*/)
{
}

void MissionController::_managerRemoveAllComplete(bool /*error*/)
{
}

void MissionController::_currentMissionIndexChanged(int /*sequenceNumber*/)
{
}

void MissionController::_increaseStartMissionIndex(bool /*flying*/)
{
}

void MissionController::_recalcAll()
{
}

void MissionController::_updateTimeout()
{
}

void MissionController::_updateLandAltitude()
{
}

void MissionController::_updateFlightPathSegments()
{
}

void MissionController::_init()
{
}

void MissionController::_initAllVisualItems()
{
}

void MissionController::_initLoadedVisualItems(QmlObjectListModel* /*loadedVisualItems*/)
{
}

void MissionController::_recalcAllWithCoordinate(const QGeoCoordinate& /*coordinate*/)
{
}

void MissionController::_checkItemsForROIAction(int /*fromSequenceNumber*/, int /*toSequenceNumber*/)
{
}

bool MissionController::_setActiveVehicleROIFromItem(VisualMissionItem* /*item*/)
{
    return false;
}
