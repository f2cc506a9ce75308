#include "MissionController.h"

#include <cmath>

MissionController::MissionController(PlanMasterController* masterController, QObject* parent)
    : QObject(parent)
    , _masterController(masterController)
{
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
