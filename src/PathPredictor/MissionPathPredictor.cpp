/*
 * Flies a simulated vehicle through a mission in fixed time steps and returns the positions it
 * passes. In each step the navigator supplies the setpoint triplet, controlPosition turns it into
 * acceleration, yaw rate and vertical speed, and UpdateState integrates these into the next state.
 * Local coordinates are metres north, east and down from home. The navigator, the L1 controller
 * and the closest distance reached so far carry state between steps, so the steps must run in
 * order.
 */
#include "MissionPathPredictor.h"
#include "PathPredictorParameters.h"

#include <cmath>

using namespace PathPredictorParameter;

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr int   kDefaultBudget = 10800;  // s, when the vehicle sets no flight time limit

}

// Converts seconds to steps. A limit of 1800 s gives a budget of 5400 s, which is 54000 steps if
// _dt is 0.1 s; a zero or negative limit counts as not set.
int MissionPathPredictor::stepBudget(const QMap<QString, float>& params) const
{
    int budget = kDefaultBudget;
    if (params.contains(DUV_FLT_TIME_MAX) && params.value(DUV_FLT_TIME_MAX) > 0.0f) {
        // the vehicle's own limit plus an hour
        budget = static_cast<int>(3600.0f + params.value(DUV_FLT_TIME_MAX));
    }
    return static_cast<int>(budget / _dt);
}

QVector<QGeoCoordinate> MissionPathPredictor::simulateMissionPath(const QVector<mission_item_s>& items, const QGeoCoordinate& home,
                                                                  const QMap<QString, float>& params, const simulation_state_s& state,
                                                                  int smoothing)
{
    // Home becomes the origin of the local frame, so this must precede each project and reproject
    // call.
    map_projection_init(&_projectionReference, home.latitude(), home.longitude());
    _homeAltitude = static_cast<float>(home.altitude());

    _l1Control.set_l1_damping(params.value(FW_L1_DAMPING, 0.0f));
    _l1Control.set_l1_period(params.value(FW_L1_PERIOD, 0.0f));
    _l1Control.roll_limit = math::radians(params.value(FW_R_LIM, 0.0f));
    _l1Control.roll_slew_rate = math::radians(params.value(FW_L1_R_SLEW_MAX, 0.0f));
    _l1Control.dt = _dt;
    _navigator._dt = _dt;

    _navigator._params = params;
    // The control methods read this map with operator[], so a parameter the vehicle did not send
    // acts as 0.
    _params = params;

    simulation_state_s s = state;
    s.time = 0;
    map_projection_project(&_projectionReference, s.lat, s.lon, &s.x, &s.y);
    // z points down from home: at 550 m over a home at 500 m it is -50.
    s.z = static_cast<float>(home.altitude() - static_cast<double>(s.alt));
    _navigator._isRotaryWing = s.rotary_wing;
    _navigator._homeAltitude = _homeAltitude;

    _navigator.setMission(items, home);
    _navigator.updateGlobalPosition(s);
    _navigator.setPosSpTriplet();

    const int steps = stepBudget(params);
    QVector<simulation_state_s> track;
    int k = 1;
    while (!_navigator._missionFinished && k < steps) {
        // Multiplying instead of summing _dt keeps rounding errors from piling up in the clock.
        _navigator._now = k * _dt;
        s = simulateSingleStep(s);
        if (s.rotary_wing) {
            _rotaryWingTime += _dt;
        } else {
            _fixedWingTime += _dt;
        }
        track.append(s);
        k += 1;
    }

    if (k == steps) {
        // out of budget: no prediction
        return {};
    }

    QVector<QGeoCoordinate> result;
    result.reserve(track.count());
    const int n = track.count();
    for (int i = 0; i < n; i++) {
        // Centred moving average, read from the raw track so that smoothed points do not feed
        // later ones. Points too near either end for a full window are copied: with smoothing 2
        // and 10 points, indices 3 to 7 average five points each and the rest stay raw.
        if (smoothing > 0 && i > smoothing && i < n - smoothing) {
            double lat = 0;
            double lon = 0;
            float alt = 0;
            for (int j = i - smoothing; j <= i + smoothing; j++) {
                lat += track[j].lat;
                lon += track[j].lon;
                alt += track[j].alt;
            }
            const int width = 2 * smoothing + 1;
            result.append(QGeoCoordinate(lat / width, lon / width, alt / width));
        } else {
            result.append(QGeoCoordinate(track[i].lat, track[i].lon, track[i].alt));
        }
    }
    return result;
}

simulation_state_s MissionPathPredictor::simulateSingleStep(const simulation_state_s& state)
{
    _navigator.updateGlobalPosition(state);
    _navigator.updateCurrentSp(state);

    // Held as a copy, so one setpoint applies to the whole step. The comparison must come before
    // controlPosition, which reads the distance reset here.
    const position_setpoint_triplet_s triplet = _navigator._triplet;
    if (!areTripletsEqual(_lastTriplet, triplet)) {
        // a new setpoint: the altitude ramp starts over
        _minDistanceToSetpoint = 1000000;
        _lastTriplet = triplet;
    }

    const Control control = controlPosition(state, triplet);
    return UpdateState(state, control.acceleration, control.yawRate, control.verticalSpeed);
}

MissionPathPredictor::Control MissionPathPredictor::controlPosition(const simulation_state_s& state, const position_setpoint_triplet_s& triplet)
{
    const position_setpoint_s& prev = triplet.previous;
    const position_setpoint_s& cur = triplet.current;

    // Without a usable previous setpoint the leg starts at the vehicle itself and the altitude
    // ramp is skipped.
    const bool usePrevious = prev.valid && std::isfinite(prev.lat) && std::isfinite(prev.lon) && prev.alt_valid
                             && std::isfinite(prev.alt) && prev.alt > 0.1f && prev.alt < 10000.0f;
    PathVector2f A(static_cast<float>(state.lat), static_cast<float>(state.lon));
    float altitudeA = state.alt;
    if (usePrevious) {
        A = PathVector2f(static_cast<float>(prev.lat), static_cast<float>(prev.lon));
        altitudeA = prev.alt;
    }
    const PathVector2f B(static_cast<float>(cur.lat), static_cast<float>(cur.lon));

    Control control;
    // Must run before the margin is computed: its navigate call refreshes the L1 distance that
    // switch_distance returns.
    control.yawRate = controlHeading(state, A, B, cur.loiter_radius, cur.loiter_direction, state.rotary_wing, cur.type, cur.yaw);
    control.acceleration = controlVelocity(state, cur);

    const float distanceAB = get_distance_to_next_waypoint(B.x, B.y, A.x, A.y);

    // the altitude ramps along the leg and is reached `margin` before its end
    float margin = 5.0f;
    float threshold = 10.0f;
    if (!state.rotary_wing) {
        margin = math::max(_l1Control.switch_distance(500.0f), std::fabs(cur.loiter_radius));
        threshold = margin + 5.0f;
    }
    float altitudeSetpoint = cur.alt;
    if (usePrevious && distanceAB > threshold) {
        const float distanceToB = get_distance_to_next_waypoint(B.x, B.y, state.lat, state.lon);
        // Keeps the closest distance reached on this setpoint, so moving away from B, as in a
        // loiter, does not run the altitude ramp backwards.
        const float d = math::min(math::min(distanceToB, _minDistanceToSetpoint), distanceAB);
        _minDistanceToSetpoint = d;
        if (d > margin) {
            // Linear from altitudeA at the full leg length to cur.alt at the margin. From 50 m to
            // 100 m over a 205 m leg with margin 5, a distance of 105 m gives 75 m. The threshold
            // exceeds the margin, which keeps the divisor positive.
            altitudeSetpoint = altitudeA + (altitudeA - cur.alt) * (d - distanceAB) / (distanceAB - margin);
        }
    }

    // Positive means descend. With home at 500 m, a setpoint of 560 m and z at -50, the error is
    // -10: a climb at 10 m/s before the limits below.
    const float altitudeError = -(altitudeSetpoint - _homeAltitude) - state.z;
    if (state.rotary_wing) {
        control.verticalSpeed = math::constrain(altitudeError, -_params[MPC_Z_VEL_MAX_UP], _params[MPC_Z_VEL_MAX_DN]);
    } else {
        control.verticalSpeed = math::constrain(altitudeError, -_params[FW_T_CLMB_R_SP], _params[FW_T_SINK_R_SP]);
    }
    return control;
}

// Returns a yaw rate in rad/s. The L1 call is made for rotary wing too, because the acceptance
// radius depends on it, though its bank angle is then unused. For fixed wing, a 30 degree bank at
// a trim speed of 15 m/s gives about 0.38 rad/s.
float MissionPathPredictor::controlHeading(const simulation_state_s& state, const PathVector2f& A, const PathVector2f& B, float loiterRadius,
                                           int32_t loiterDirection, bool rotaryWing, int32_t setpointType, float yaw)
{
    const PathVector2f position(static_cast<float>(state.lat), static_cast<float>(state.lon));
    const PathVector2f velocity(state.vx, state.vy);

    if (!rotaryWing && setpointType == position_setpoint_s::SETPOINT_TYPE_LOITER) {
        if (std::fabs(loiterRadius) < kEpsilon) {
            loiterRadius = _params[NAV_LOITER_RAD];
            loiterDirection = loiterRadius > 0 ? 1 : -1;
        }
        _l1Control.navigate_loiter(B, position, loiterRadius, static_cast<int8_t>(loiterDirection), velocity);
    } else {
        _l1Control.navigate_waypoints(A, B, position, velocity);
    }
    _navigator._acceptanceRadius = _l1Control.switch_distance(500.0f);

    if (rotaryWing) {
        // the heading closes its whole error in one second
        const float headingSetpoint = std::isfinite(yaw) ? yaw : get_bearing_to_next_waypoint(state.lat, state.lon, B.x, B.y);
        // Wrapping picks the shorter turn: from 170 to -170 degrees the raw difference of -340
        // becomes +20.
        return matrix::wrap_pi(headingSetpoint - state.yaw);
    }
    // coordinated turn
    return static_cast<float>(std::tan(static_cast<double>(_l1Control.roll_setpoint)) * 9.81
                              / math::max(_params[FW_AIRSPD_TRIM], 0.1f));
}

float MissionPathPredictor::controlVelocity(const simulation_state_s& state, const position_setpoint_s& setpoint)
{
    const float speed = std::sqrt(state.vx * state.vx + state.vy * state.vy);
    const bool ownSpeed = std::isfinite(setpoint.cruising_speed) && setpoint.cruising_speed > kEpsilon;

    if (state.rotary_wing) {
        float distanceXY = 0;
        float distanceZ = 0;
        get_distance_to_point_global_wgs84(setpoint.lat, setpoint.lon, setpoint.alt, state.lat, state.lon, state.alt,
                                           &distanceXY, &distanceZ);
        // Speed falls in proportion to the remaining distance, which brakes the vehicle near the
        // setpoint. At a gain of 0.6 and a cruise speed of 6 m/s, slowing starts 10 m out.
        float speedSetpoint = math::min(_params[MPC_XY_P], 0.6f) * distanceXY;
        float limit = _params[MPC_XY_CRUISE];
        if (ownSpeed) {
            // A mission speed can lower the cruise speed but not raise it.
            limit = math::constrain(setpoint.cruising_speed, 0.0f, _params[MPC_XY_CRUISE]);
        }
        speedSetpoint = math::min(speedSetpoint, limit);
        const float accelerationLimit = _params[MPC_ACC_HOR_MAX];
        return math::constrain((speedSetpoint - speed) * _params[MPC_XY_VEL_P_ACC], -accelerationLimit, accelerationLimit);
    }

    // no wind: airspeed and ground speed are the same
    float speedSetpoint = _params[FW_AIRSPD_TRIM];
    if (ownSpeed) {
        speedSetpoint = math::constrain(setpoint.cruising_speed, _params[FW_AIRSPD_MIN], _params[FW_AIRSPD_MAX]);
    }
    // Closes half the speed error per second: 4 m/s too slow asks for 2 m/s^2.
    return (speedSetpoint - speed) * 0.5f;
}

simulation_state_s MissionPathPredictor::UpdateState(const simulation_state_s& state, float acceleration, float yawRate, float verticalSpeed)
{
    simulation_state_s s = state;
    const float speed = std::sqrt(s.vx * s.vx + s.vy * s.vy);
    // Braking stops at zero; a negative speed would move the vehicle backwards along its heading.
    const float newSpeed = math::max(speed + acceleration * _dt, 0.0f);
    const float oldVx = s.vx;
    const float oldVy = s.vy;

    s.yaw = matrix::wrap_pi(s.yaw + yawRate * _dt);
    s.vx = std::cos(s.yaw) * newSpeed;
    s.vy = std::sin(s.yaw) * newSpeed;
    s.vz = verticalSpeed;

    // Horizontal position advances with the velocity from before this step, height with the new
    // vertical speed. Latitude, longitude and alt are then derived from x, y and z, so both
    // descriptions of the position agree.
    s.x += oldVx * _dt;
    s.y += oldVy * _dt;
    s.z += s.vz * _dt;
    map_projection_reproject(&_projectionReference, s.x, s.y, &s.lat, &s.lon);
    s.alt = _homeAltitude - s.z;

    // The navigator may have switched the flight mode during this step; the new mode governs
    // control from the next step on.
    s.rotary_wing = _navigator._isRotaryWing;
    s.time += _dt;
    return s;
}

// Compares the current setpoint's position exactly. A change in its type, yaw or speed alone, or
// in the previous setpoint, does not restart the altitude ramp.
bool MissionPathPredictor::areTripletsEqual(const position_setpoint_triplet_s& a, const position_setpoint_triplet_s& b)
{
    return a.current.lat == b.current.lat && a.current.lon == b.current.lon && a.current.alt == b.current.alt;
}
