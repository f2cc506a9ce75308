// MissionController: flight-path segments, waypoint labels and the mission's flight status.

#include "MissionController.h"

#include "FlightPathSegment.h"
#include "VisualMissionItem.h"

void MissionController::setMissionFlightSummary(double missionDistance, double minAMSLAltitude, double maxAMSLAltitude)
{
    if (missionDistance != _missionFlightStatus.totalDistance) {
        _missionFlightStatus.totalDistance = missionDistance;
        emit missionDistanceChanged(missionDistance);
    }
    if (minAMSLAltitude != _minAMSLAltitude) {
        _minAMSLAltitude = minAMSLAltitude;
        emit minAMSLAltitudeChanged(_minAMSLAltitude);
    }
    if (maxAMSLAltitude != _maxAMSLAltitude) {
        _maxAMSLAltitude = maxAMSLAltitude;
        emit maxAMSLAltitudeChanged(_maxAMSLAltitude);
    }
    emit terrainProfileActiveChanged(missionDistance <= kMaxTerrainProfileDistance);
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

bool MissionController::checkMissionCollisions()
{
    return false;
}

void MissionController::createWayPointLabels()
{
}

double MissionController::getStationTime(const QGeoCoordinate& /*coordinate*/, float /*transitTime*/, double /*remainingTimeBattery1*/,
                                         double /*remainingTimeBattery2*/, double /*trimAirspeed*/, double /*sinkRate*/,
                                         double /*climbRate*/)
{
    return 0;
}

void MissionController::_recalcFlightPathSegments()
{
}

void MissionController::_recalcMissionFlightStatus()
{
}

void MissionController::_recalcROISpecialVisuals()
{
}

void MissionController::_refreshTerrainAltitudes()
{
}

void MissionController::_checkSegmentsTerrainCollisions()
{
}

void MissionController::_updateTerrainCollisionWarning()
{
}

FlightPathSegment* MissionController::_addFlightPathSegment(FlightPathSegmentHashTable& /*oldTable*/, const VisualItemPair& /*pair*/)
{
    return nullptr;
}

FlightPathSegment* MissionController::_createFlightPathSegmentWorker(VisualItemPair& /*pair*/)
{
    return nullptr;
}

void MissionController::_resetMissionFlightStatus()
{
}

void MissionController::_addHoverTime(double /*hoverTime*/, double /*hoverDistance*/, int /*waypointIndex*/)
{
}

void MissionController::_addCruiseTime(double /*cruiseTime*/, double /*cruiseDistance*/, int /*waypointIndex*/)
{
}

void MissionController::_addTimeDistance(bool /*vtolInHover*/, double /*hoverTime*/, double /*cruiseTime*/, double /*extraTime*/,
                                         double /*distance*/, int /*seqNum*/)
{
}

void MissionController::_addTimeDistanceForLoitering(bool /*vtolInHover*/, double /*loiterTime*/, double /*distance*/, int /*seqNum*/)
{
}

void MissionController::_calcPrevWaypointValues(VisualMissionItem* /*currentItem*/, VisualMissionItem* /*prevItem*/, double* azimuth,
                                                double* distance, double* altDifference)
{
    *azimuth = 0;
    *distance = 0;
    *altDifference = 0;
}

double MissionController::_calcDistanceToHome(VisualMissionItem* /*currentItem*/, VisualMissionItem* /*homeItem*/)
{
    return 0;
}

void MissionController::_updateBatteryInfo(int /*waypointIndex*/)
{
}
