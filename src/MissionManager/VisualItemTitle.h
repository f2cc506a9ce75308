#pragma once

#include "VisualMissionItem.h"

#include <QCoreApplication>
#include <QString>

// An item as the plan view's list and map name it: its command and the number its marker
// shows (the count of positions flown, as _recalcSequence gives it, not its place among
// the vehicle's mission items), or the command alone for an item the map does not number.
inline QString visualItemTitle(const VisualMissionItem* item)
{
    if (!item) {
        return QString();
    }
    if (item->specifiesCoordinate() && item->commandName() != QLatin1String("Point of Interest")) {
        return QCoreApplication::translate("MissionController", "%1 %2").arg(item->commandName()).arg(item->displayedSequenceNumber());
    }
    return item->commandName();
}
