#pragma once

// Time-stepped flight simulation of a mission: a point-mass vehicle with a heading,
// a horizontal speed along it and a vertical speed, steered each step by simple
// position, velocity and heading controllers that follow the setpoints of the
// mission navigator. Fixed-wing flight uses L1 guidance and a coordinated turn;
// rotary-wing flight turns straight towards the setpoint. One simulator per run.

#include "ECL_L1_Pos_Controller.h"
#include "NavigateMission.h"
#include "PathGeodesy.h"
#include "PathPredictorTypes.h"

#include <QGeoCoordinate>
#include <QMap>
#include <QString>
#include <QVector>

class MissionPathPredictor
{
public:
    // The predicted track, one coordinate per step; empty when the mission had nothing
    // to fly or did not finish within the step budget.
    QVector<QGeoCoordinate> simulateMissionPath(const QVector<mission_item_s>& items, const QGeoCoordinate& home,
                                                const QMap<QString, float>& params, const simulation_state_s& state,
                                                int smoothing);

    QVector<inter_waypoint_data_s> getInterWaypointFlightTime() const { return _navigator._interWaypointData; }

    // The number of steps a run may take with these parameters.
    int stepBudget(const QMap<QString, float>& params) const;

    simulation_state_s simulateSingleStep(const simulation_state_s& state);

    struct Control {
        float yawRate = 0;
        float acceleration = 0;
        float verticalSpeed = 0;
    };
    Control controlPosition(const simulation_state_s& state, const position_setpoint_triplet_s& triplet);
    float controlHeading(const simulation_state_s& state, const PathVector2f& A, const PathVector2f& B, float loiterRadius,
                         int32_t loiterDirection, bool rotaryWing, int32_t setpointType, float yaw);
    float controlVelocity(const simulation_state_s& state, const position_setpoint_s& setpoint);
    simulation_state_s UpdateState(const simulation_state_s& state, float acceleration, float yawRate, float verticalSpeed);

    static bool areTripletsEqual(const position_setpoint_triplet_s& a, const position_setpoint_triplet_s& b);

    float                       _dt = 0.1f;
    map_projection_reference_s  _projectionReference;
    float                       _homeAltitude = 0;
    ECL_L1_Pos_Controller       _l1Control;
    NavigateMission             _navigator;
    float                       _rotaryWingTime = 0;
    float                       _fixedWingTime = 0;
    QMap<QString, float>        _params;
    float                       _minDistanceToSetpoint = 100000;
    position_setpoint_triplet_s _lastTriplet;
};
