/*
 * Each call here creates a worker on the stack, runs it and copies out what it leaves behind. The
 * two Dubins calls only pass their arguments on, while the simulation also turns the worker's
 * track and flight times into plain result arrays.
 */
#include "SklMissionPathPredictor.h"
#include "DubinsPathPredictor.h"
#include "MissionPathPredictor.h"

void SklMissionPathPredictor::generateDubinsPath(const QVector<mission_item_s>& items, std::vector<std::unique_ptr<segment_s>>& segments,
                                                 QVector<QGeoCoordinate>& coordinates, double& speed)
{
    DubinsPathPredictor predictor;
    predictor.generateDubinsPath(items, segments, coordinates, speed);
}

QJsonObject SklMissionPathPredictor::toJson(const std::vector<std::unique_ptr<segment_s>>& segments, double speed) const
{
    const DubinsPathPredictor predictor;
    return predictor.toJson(segments, speed);
}

simulation_result_s SklMissionPathPredictor::simulateMissionPath(QVector<mission_item_s> items, QGeoCoordinate home, QMap<QString, float> params,
                                                                 float timeStep, simulation_state_s state, int smoothing)
{
    MissionPathPredictor simulator;
    // The step length is a member of the worker, not an argument of the run, so it has to be set
    // before the simulation starts.
    simulator._dt = timeStep;
    const QVector<QGeoCoordinate> track = simulator.simulateMissionPath(items, home, params, state, smoothing);

    simulation_result_s result;
    // The three arrays run in parallel: index i in each belongs to the same track point.
    result.latitudes.reserve(track.count());
    result.longitudes.reserve(track.count());
    result.altitudes.reserve(track.count());
    for (const QGeoCoordinate& coordinate : track) {
        result.latitudes.append(coordinate.latitude());
        result.longitudes.append(coordinate.longitude());
        result.altitudes.append(coordinate.altitude());
    }
    // Read only after the run, from the same worker that flew the track.
    result.rotary_wing_time = simulator._rotaryWingTime;
    result.fixed_wing_time = simulator._fixedWingTime;
    result.inter_waypoint_data = simulator.getInterWaypointFlightTime();
    return result;
}
