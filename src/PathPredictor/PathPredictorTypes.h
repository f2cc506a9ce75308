#pragma once

// Records exchanged with the path predictors. Angles are radians; bearings are
// clockwise from north; local positions are metres north, east and down unless a
// record says otherwise.

#include <QVector>

#include <cmath>
#include <cstdint>
#include <limits>

// One mission item as the predictors read it; zero-filled unless set.
struct mission_item_s {
    double  latitude           = 0;      // degrees
    double  longitude          = 0;      // degrees
    float   hold_time          = 0;      // seconds to stay
    float   acceptance_radius  = 0;      // metres
    float   loiter_radius      = 0;      // metres, the sign gives the loiter direction
    float   yaw                = 0;      // radians, NaN when not set
    float   altitude           = 0;      // metres
    int32_t command            = 0;      // MAV_CMD
    int32_t group_tag          = 0;      // flight times are summed per group
    bool    relative_altitude  = false;  // altitude is relative to home
    bool    heading_required   = false;  // loiter heading must be reached
    bool    exit_xtrack        = false;  // leave the loiter on the cross-track line
    float   speed              = 0;      // m/s
};

// Dubins output records. In them x is the latitude in degrees, y the longitude in
// degrees and z the altitude in metres.
struct vector3d_s {
    double x = 0;
    double y = 0;
    double z = 0;
};

struct pose3d_s {
    vector3d_s position;
    double     theta = 0;   // heading, counter-clockwise from east
};

enum dubins_type_s : int32_t {
    RIGHT    = -1,  // clockwise
    STRAIGHT = 0,
    LEFT     = 1,   // counter-clockwise
};

struct segment_s {
    virtual ~segment_s() = default;
    int32_t type = STRAIGHT;
};

// A circular arc; only end.theta carries a heading.
struct curve_s : segment_s {
    pose3d_s start;
    pose3d_s end;
    pose3d_s center;
    double   length    = 0;  // arc length, m
    double   radius    = 0;  // m
    double   arc_angle = 0;  // swept angle in [0, 2 pi)
};

// A straight piece from a to b.
struct line_s : segment_s {
    pose3d_s a;
    pose3d_s b;
};

// Flight time of one group of mission items.
struct inter_waypoint_data_s {
    int32_t group_tag   = 0;
    float   flight_time = 0;  // s
};

// The vehicle state of one simulation step.
struct simulation_state_s {
    float  x           = 0;  // m north of home
    float  y           = 0;  // m east of home
    float  z           = 0;  // m down, relative to the home altitude
    double lat         = 0;  // degrees
    double lon         = 0;  // degrees
    float  alt         = 0;  // m above mean sea level
    float  vx          = 0;  // m/s north
    float  vy          = 0;  // m/s east
    float  vz          = 0;  // m/s down
    float  yaw         = 0;  // heading of the horizontal velocity
    float  time        = 0;  // s since the start of the simulation
    bool   rotary_wing = true;
};

struct simulation_result_s {
    QVector<double> latitudes;
    QVector<double> longitudes;
    QVector<double> altitudes;
    float rotary_wing_time = 0;  // s
    float fixed_wing_time  = 0;  // s
    QVector<inter_waypoint_data_s> inter_waypoint_data;
};

// A setpoint of the simulated mission mode.
struct position_setpoint_s {
    static constexpr int32_t SETPOINT_TYPE_POSITION      = 0;
    static constexpr int32_t SETPOINT_TYPE_VELOCITY      = 1;
    static constexpr int32_t SETPOINT_TYPE_LOITER        = 2;
    static constexpr int32_t SETPOINT_TYPE_TAKEOFF       = 3;
    static constexpr int32_t SETPOINT_TYPE_LAND          = 4;
    static constexpr int32_t SETPOINT_TYPE_IDLE          = 5;
    static constexpr int32_t SETPOINT_TYPE_OFFBOARD      = 6;
    static constexpr int32_t SETPOINT_TYPE_FOLLOW_TARGET = 7;
    static constexpr int32_t VELOCITY_FRAME_LOCAL_NED    = 1;
    static constexpr int32_t VELOCITY_FRAME_BODY_NED     = 8;

    bool    valid            = false;
    int32_t type             = SETPOINT_TYPE_POSITION;
    bool    alt_valid        = false;
    double  lat              = 0;   // degrees
    double  lon              = 0;   // degrees
    float   alt              = 0;   // m AMSL
    float   yaw              = 0;   // NaN = none
    float   loiter_radius    = 0;   // m
    int32_t loiter_direction = 0;   // +1 clockwise, -1 counter-clockwise
    float   cruising_speed   = 0;   // m/s; not finite or not positive: the default
};

struct position_setpoint_triplet_s {
    position_setpoint_s previous;
    position_setpoint_s current;
    position_setpoint_s next;
};
