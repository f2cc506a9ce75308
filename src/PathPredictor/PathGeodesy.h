#pragma once

// Spherical-earth geodesy and the small angle helpers of the mission simulation.
//
// The degree/radian conversions are single precision and every routine below passes
// its degree inputs through them, so positions resolve to the float step of the degree
// value (0.4 m to 1.7 m). Predicted tracks depend on that rounding; keep it.

#include <cstdint>

namespace math {

constexpr float kPi = 3.14159265358979323846f;

inline float radians(float degrees) { return degrees / 180.0f * kPi; }
inline float degrees(float radians) { return radians * 180.0f / kPi; }
inline float min(float a, float b) { return a < b ? a : b; }
inline float max(float a, float b) { return a > b ? a : b; }
// A NaN value passes through.
inline float constrain(float v, float lo, float hi) { return v < lo ? lo : (hi < v ? hi : v); }

}

namespace matrix {

// x brought into [-pi, pi).
float wrap_pi(float x);

}

namespace PathGeodesy {
constexpr double kEarthRadius = 6371000.0;  // m
constexpr float  kGravity     = 9.80665f;   // m/s^2
}

// Reference point of the local (azimuthal equidistant) projection.
struct map_projection_reference_s {
    uint64_t timestamp = 0;
    double   lat_rad   = 0;
    double   lon_rad   = 0;
    double   sin_lat   = 0;
    double   cos_lat   = 0;
    bool     init_done = false;
};

int  map_projection_init_timestamped(map_projection_reference_s* ref, double lat0, double lon0, uint64_t timestamp);
int  map_projection_init(map_projection_reference_s* ref, double lat0, double lon0);
bool map_projection_initialized(const map_projection_reference_s* ref);

// Degrees to local metres (x north, y east) and back; -1 when the reference is unset
// (the outputs are then left alone), else 0.
int map_projection_project(const map_projection_reference_s* ref, double lat, double lon, float* x, float* y);
int map_projection_reproject(const map_projection_reference_s* ref, float x, float y, double* lat, double* lon);

// Great-circle (haversine) distance, m.
float get_distance_to_next_waypoint(double lat_now, double lon_now, double lat_next, double lon_next);

// Initial great-circle bearing in [-pi, pi); 0 for identical points.
float get_bearing_to_next_waypoint(double lat_now, double lon_now, double lat_next, double lon_next);

// Destination point from a start, a bearing and a distance (its sign is ignored). The
// outputs may be the very variables the start was read from.
void waypoint_from_heading_and_distance(double lat_start, double lon_start, float bearing, float dist,
                                        double* lat_target, double* lon_target);

// Horizontal haversine distance combined with an altitude difference; writes both
// parts. Converts degrees in double precision, unlike the routines above.
float get_distance_to_point_global_wgs84(double lat_now, double lon_now, float alt_now,
                                         double lat_next, double lon_next, float alt_next,
                                         float* dist_xy, float* dist_z);
