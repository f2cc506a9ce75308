/*
 * Gives the plan item sections a checked way to read and remove entries of the plan's item list
 * while scanning.
 */
#include "Section.h"

#include "SimpleMissionItem.h"

#include "PlanMasterController.h"
#include "QmlObjectListModel.h"

MissionItem* Section::simpleItemRecord(QmlObjectListModel* visualItems, int index)
{
    if (!visualItems || !visualItems->isIndexValid(index)) {
        return nullptr;
    }
    auto* item = visualItems->value<SimpleMissionItem*>(index);
    return item ? &item->missionItem() : nullptr;
}

void Section::removeScannedItem(QmlObjectListModel* visualItems, int index)
{
    if (QObject* item = visualItems->removeAt(index)) {
        // Deletion waits for the event loop, since handlers of the removal may still hold the
        // item.
        item->deleteLater();
    }
}

Vehicle* Section::_controllerVehicle() const
{
    return _masterController ? _masterController->controllerVehicle() : nullptr;
}
