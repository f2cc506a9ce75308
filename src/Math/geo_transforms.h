#pragma once

#include <Eigen/Core>

// Conversions on the WGS 84 ellipsoid between geodetic coordinates (latitude
// and longitude in radians, altitude in metres), earth-centred earth-fixed
// coordinates and local north-east-down offsets from a reference point.
// Pure functions; any thread may call them.
namespace geo_transforms {

// Olson's closed-form ECEF to geodetic conversion. Points closer than 100 km
// to the earth's centre give (0, 0, 0).
Eigen::Vector3d ecef2lla(const Eigen::Vector3d& ecef);

Eigen::Vector3d lla2ecef(const Eigen::Vector3d& lla);

// NED offset of point from reference (both geodetic).
Eigen::Vector3d lla2ned(const Eigen::Vector3d& point, const Eigen::Vector3d& reference);

// Geodetic position at the NED offset from reference.
Eigen::Vector3d ned2lla(const Eigen::Vector3d& ned, const Eigen::Vector3d& reference);

} // namespace geo_transforms
