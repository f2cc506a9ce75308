#pragma once

// L1 nonlinear guidance of a fixed-wing vehicle: turns a straight leg between two
// waypoints, or a loiter circle, into a lateral acceleration demand and a bank-angle
// setpoint. One instance per simulation.

#include "PathGeodesy.h"

#include <cstdint>

// A planar pair: (latitude, longitude) in degrees for path points, (north, east) for
// velocities and local vectors.
struct PathVector2f {
    float x = 0;
    float y = 0;

    PathVector2f() = default;
    PathVector2f(float x_, float y_) : x(x_), y(y_) {}

    PathVector2f operator-() const { return {-x, -y}; }
    PathVector2f operator/(float s) const { return {x / s, y / s}; }
    float operator*(const PathVector2f& o) const { return x * o.x + y * o.y; }   // dot product
    float operator%(const PathVector2f& o) const { return x * o.y - y * o.x; }   // cross product
    float length() const;
    PathVector2f normalized() const { return *this / length(); }
};

class ECL_L1_Pos_Controller
{
public:
    void set_l1_period(float period);
    void set_l1_damping(float damping);

    // min(radius, the L1 distance)
    float switch_distance(float waypoint_switch_radius) const;

    // Flat-earth (north, east) metres from origin to target.
    PathVector2f get_local_planar_vector(const PathVector2f& origin, const PathVector2f& target) const;

    void navigate_waypoints(const PathVector2f& vector_A, const PathVector2f& vector_B,
                            const PathVector2f& vector_curr_position, const PathVector2f& ground_speed_vector);

    // direction: +1 clockwise, -1 counter-clockwise
    void navigate_loiter(const PathVector2f& vector_A, const PathVector2f& vector_curr_position, float radius,
                         int8_t loiter_direction, const PathVector2f& ground_speed_vector);

    void update_roll_setpoint();

    float lateral_accel  = 0;     // m/s^2, positive to the right
    float l1_distance    = 20;    // m
    bool  circle_mode    = false;
    float l1_period      = 25;    // s
    float l1_damping     = 0.75f;
    float l1_ratio       = 5;     // s
    float k_l1           = 2;
    float roll_limit     = math::radians(30.0f);
    float roll_setpoint  = 0;     // rad, positive right wing down
    float roll_slew_rate = 0;     // rad/s, 0 = no slew limit
    float dt             = 0;     // s, 0 = no slew limit
};
