/*
 * Converts between geographic degrees and local metres and works out distances, bearings and
 * destinations on a sphere. A projection reference must be filled by one of the init functions
 * before it is used to project or reproject; the other routines keep no state. Apart from
 * get_distance_to_point_global_wgs84, angles pass through the float conversions of math, so double
 * arguments do not bring double accuracy.
 */
#include "PathGeodesy.h"

#include <cmath>

namespace matrix {

float wrap_pi(float x)
{
    if (-math::kPi <= x && x < math::kPi) {
        return x;
    }
    const float range = 2.0f * math::kPi;
    // The floor copes with several turns and with negative angles: 4.0 gives floor(1.137) = 1 and
    // so -2.283, while -4.0 gives floor(-0.137) = -1 and so 2.283.
    return x - range * std::floor((x + math::kPi) / range);
}

}

using PathGeodesy::kEarthRadius;

int map_projection_init_timestamped(map_projection_reference_s* ref, double lat0, double lon0, uint64_t timestamp)
{
    // The reference is rounded to float in the same way as the points projected later, so its own
    // coordinates project to the origin.
    ref->lat_rad = math::radians(lat0);
    ref->lon_rad = math::radians(lon0);
    ref->sin_lat = std::sin(ref->lat_rad);
    ref->cos_lat = std::cos(ref->lat_rad);
    ref->timestamp = timestamp;
    ref->init_done = true;
    return 0;
}

int map_projection_init(map_projection_reference_s* ref, double lat0, double lon0)
{
    return map_projection_init_timestamped(ref, lat0, lon0, 0);
}

bool map_projection_initialized(const map_projection_reference_s* ref)
{
    return ref->init_done;
}

int map_projection_project(const map_projection_reference_s* ref, double lat, double lon, float* x, float* y)
{
    if (!map_projection_initialized(ref)) {
        return -1;
    }
    const double latRad = math::radians(lat);
    const double lonRad = math::radians(lon);
    const double sinLat = std::sin(latRad);
    const double cosLat = std::cos(latRad);
    const double cosDeltaLon = std::cos(lonRad - ref->lon_rad);

    // Rounding can push the cosine just past 1, where acos would return NaN. The float step also
    // makes c coarse, about 2200 m near the reference, but c enters only through c / sin(c), which
    // is close to 1 there; do not use it as a distance.
    const float arg = math::constrain(static_cast<float>(ref->sin_lat * sinLat + ref->cos_lat * cosLat * cosDeltaLon), -1.0f, 1.0f);
    const double c = std::acos(arg);
    const double k = c > 0 ? c / std::sin(c) : 1.0;

    *x = static_cast<float>(k * (ref->cos_lat * sinLat - ref->sin_lat * cosLat * cosDeltaLon) * kEarthRadius);
    *y = static_cast<float>(k * cosLat * std::sin(lonRad - ref->lon_rad) * kEarthRadius);
    return 0;
}

int map_projection_reproject(const map_projection_reference_s* ref, float x, float y, double* lat, double* lon)
{
    if (!map_projection_initialized(ref)) {
        return -1;
    }
    const double xRad = static_cast<double>(x) / kEarthRadius;
    const double yRad = static_cast<double>(y) / kEarthRadius;
    const double c = std::sqrt(xRad * xRad + yRad * yRad);

    double latRad = ref->lat_rad;
    double lonRad = ref->lon_rad;
    // At the origin c is 0 and the divisions below would give NaN, so the reference itself is
    // returned.
    if (c > 0) {
        const double sinC = std::sin(c);
        const double cosC = std::cos(c);
        latRad = std::asin(cosC * ref->sin_lat + (xRad * sinC * ref->cos_lat) / c);
        lonRad = ref->lon_rad + std::atan2(yRad * sinC, c * ref->cos_lat * cosC - xRad * ref->sin_lat * sinC);
    }
    *lat = math::degrees(static_cast<float>(latRad));
    *lon = math::degrees(static_cast<float>(lonRad));
    return 0;
}

float get_distance_to_next_waypoint(double lat_now, double lon_now, double lat_next, double lon_next)
{
    const double latNowRad = math::radians(lat_now);
    const double latNextRad = math::radians(lat_next);
    const double dLat = latNextRad - latNowRad;
    const double dLon = math::radians(lon_next) - math::radians(lon_now);  // taken in float

    // The squared sines make wrapping the longitude unnecessary: from 179 to -179 degrees dLon is
    // -358 degrees, and the squared sine of half of it equals that of 1 degree, half the 2 degrees
    // in between.
    const double a = std::sin(dLat / 2.0) * std::sin(dLat / 2.0)
                   + std::sin(dLon / 2.0) * std::sin(dLon / 2.0) * std::cos(latNowRad) * std::cos(latNextRad);
    const double c = std::atan2(std::sqrt(a), std::sqrt(1.0 - a));
    return static_cast<float>(2.0 * kEarthRadius * c);
}

float get_bearing_to_next_waypoint(double lat_now, double lon_now, double lat_next, double lon_next)
{
    const double latNowRad = math::radians(lat_now);
    const double latNextRad = math::radians(lat_next);
    // The longitudes are subtracted in double and only then rounded, so a short step keeps digits
    // that rounding each longitude first would lose.
    const double dLon = math::radians(static_cast<float>(lon_next - lon_now));
    const double cosLatNext = std::cos(latNextRad);

    const float y = static_cast<float>(std::sin(dLon) * cosLatNext);
    const float x = static_cast<float>(std::cos(latNowRad) * std::sin(latNextRad)
                                       - std::sin(latNowRad) * cosLatNext * std::cos(dLon));
    // For a point due south atan2 returns pi, which the wrap turns into -pi.
    return matrix::wrap_pi(std::atan2(y, x));
}

void waypoint_from_heading_and_distance(double lat_start, double lon_start, float bearing, float dist,
                                        double* lat_target, double* lon_target)
{
    const float fullCircle = 2.0f * math::kPi;
    if (!(bearing >= 0.0f && bearing < fullCircle)) {
        // Negative bearings come out positive: -pi/2 gives floor(-0.25) = -1 and so 3/2 pi.
        bearing = bearing - fullCircle * std::floor(bearing / fullCircle);
    }
    const double radiusRatio = std::fabs(static_cast<double>(dist)) / kEarthRadius;
    const double latStartRad = math::radians(lat_start);
    const double lonStartRad = math::radians(lon_start);

    const double latRad = std::asin(std::sin(latStartRad) * std::cos(radiusRatio)
                                    + std::cos(latStartRad) * std::sin(radiusRatio) * std::cos(static_cast<double>(bearing)));
    // Needs the new latitude, so it has to follow the line that computes it.
    const double lonRad = lonStartRad + std::atan2(std::sin(static_cast<double>(bearing)) * std::sin(radiusRatio) * std::cos(latStartRad),
                                                   std::cos(radiusRatio) - std::sin(latStartRad) * std::sin(latRad));
    *lat_target = math::degrees(static_cast<float>(latRad));
    *lon_target = math::degrees(static_cast<float>(lonRad));
}

float get_distance_to_point_global_wgs84(double lat_now, double lon_now, float alt_now,
                                         double lat_next, double lon_next, float alt_next,
                                         float* dist_xy, float* dist_z)
{
    const double currentLatRad = lat_now / 180.0 * M_PI;
    const double currentLonRad = lon_now / 180.0 * M_PI;
    const double latRad = lat_next / 180.0 * M_PI;
    const double lonRad = lon_next / 180.0 * M_PI;

    const double dLat = latRad - currentLatRad;
    const double dLon = lonRad - currentLonRad;
    const double a = std::sin(dLat / 2.0) * std::sin(dLat / 2.0)
                   + std::sin(dLon / 2.0) * std::sin(dLon / 2.0) * std::cos(currentLatRad) * std::cos(latRad);
    const double c = 2.0 * std::atan2(std::sqrt(a), std::sqrt(1.0 - a));

    const float dxy = static_cast<float>(kEarthRadius * c);
    const float dz = alt_now - alt_next;
    *dist_xy = std::fabs(dxy);
    *dist_z = std::fabs(dz);
    // 30 m across and 40 m of height give 50 m. NaN coordinates make the result NaN, which fails
    // the d >= 0 tests in NavigateMission.
    return std::sqrt(dxy * dxy + dz * dz);
}
