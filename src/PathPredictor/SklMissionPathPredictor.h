#pragma once

// Entry to the path predictors: the Dubins path through a mission's waypoints, its
// JSON for the vehicle's path app, and the time-stepped flight simulation of a
// mission. Holds no state: every call builds its own worker, so calls never
// influence each other and may run on different threads at once.

#include "PathPredictorTypes.h"

#include <QGeoCoordinate>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

class SklMissionPathPredictor
{
public:
    // Appends one curve_s or line_s per path piece to segments, replaces coordinates
    // with the sampled path (at the first waypoint's altitude) and sets speed to the
    // speed the path was built for; the incoming speed is not read.
    void generateDubinsPath(const QVector<mission_item_s>& items, std::vector<std::unique_ptr<segment_s>>& segments,
                            QVector<QGeoCoordinate>& coordinates, double& speed);

    QJsonObject toJson(const std::vector<std::unique_ptr<segment_s>>& segments, double speed) const;

    // params: vehicle parameter name to value (a missing name reads as 0); timeStep in
    // seconds; smoothing is the half-width of a moving average over the track, 0 for none.
    simulation_result_s simulateMissionPath(QVector<mission_item_s> items, QGeoCoordinate home, QMap<QString, float> params,
                                            float timeStep, simulation_state_s state, int smoothing);
};
