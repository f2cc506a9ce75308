#include "MissionController.h"

MissionController::MissionController(PlanMasterController* masterController, QObject* parent)
    : QObject(parent)
    , _masterController(masterController)
{
}

void MissionController::setPlannedHomePosition(const QGeoCoordinate& coordinate)
{
    if (coordinate != _plannedHomePosition || coordinate.altitude() != _plannedHomePosition.altitude()) {
        _plannedHomePosition = coordinate;
        emit plannedHomePositionChanged(_plannedHomePosition);
    }
}

OrvaneQmlGlobal::AltitudeMode MissionController::globalAltitudeModeDefault() const
{
    return _globalAltitudeMode == OrvaneQmlGlobal::AltitudeModeNone ? OrvaneQmlGlobal::AltitudeModeRelative : _globalAltitudeMode;
}

void MissionController::setGlobalAltitudeMode(OrvaneQmlGlobal::AltitudeMode mode)
{
    if (mode != _globalAltitudeMode) {
        _globalAltitudeMode = mode;
        emit globalAltitudeModeChanged();
    }
}

void MissionController::setComplexItemsColliding(bool colliding)
{
    const bool before = complexItemsColliding();
    _collidingComplexItems += colliding ? 1 : -1;
    if (_collidingComplexItems < 0) {
        _collidingComplexItems = 0;
    }
    if (before != complexItemsColliding()) {
        emit complexItemsCollidingChanged(complexItemsColliding());
    }
}
