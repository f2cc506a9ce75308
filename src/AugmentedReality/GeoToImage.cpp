/*
 * Projects a geographic point into camera picture coordinates. Point and camera are converted to
 * earth-centred coordinates; their difference is turned first into north-east-down at the camera
 * and then into the camera's own frame. The two angles of that direction, divided by the fields of
 * view, give the result. Angles are in radians from toEcef onward; degrees appear just at the
 * interface.
 */
#include "GeoToImage.h"

#include <cmath>
#include <limits>

namespace augmented_reality {

namespace {
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kSemiMajorAxis = 6378137.0;
constexpr double kEccentricitySquared = 0.0066943799901414;
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
constexpr double kHalfPi = 1.5707963267948966;

// Ellipsoid to earth-centred x, y, z in metres; `n` is the distance from the surface to the polar
// axis along the local vertical. A coordinate without altitude has NaN there, which spreads to all
// three components.
Eigen::Vector3d toEcef(const QGeoCoordinate& coordinate)
{
    const double latitude = coordinate.latitude() * kDegToRad;
    const double longitude = coordinate.longitude() * kDegToRad;
    const double height = coordinate.altitude();
    const double sinLat = std::sin(latitude);
    const double n = kSemiMajorAxis / std::sqrt(1.0 - kEccentricitySquared * sinLat * sinLat);
    return {(n + height) * std::cos(latitude) * std::cos(longitude),
            (n + height) * std::cos(latitude) * std::sin(longitude),
            (n * (1.0 - kEccentricitySquared) + height) * sinLat};
}
} // namespace

Eigen::Vector2d geoCoordinateToRelativeImagePosition(const QGeoCoordinate& point, const QGeoCoordinate& cameraPosition,
                                                     const Eigen::Quaterniond& cameraAttitude,
                                                     double horizontalFovDegrees, double verticalFovDegrees)
{
    const Eigen::Vector3d d = toEcef(point) - toEcef(cameraPosition);
    const double latitude = cameraPosition.latitude() * kDegToRad;
    const double longitude = cameraPosition.longitude() * kDegToRad;
    const double sinLat = std::sin(latitude), cosLat = std::cos(latitude);
    const double sinLon = std::sin(longitude), cosLon = std::cos(longitude);
    // The rows are the north, east and down unit vectors at the camera. At latitude 0 and
    // longitude 0 they reduce to (d.z, d.y, -d.x).
    const Eigen::Vector3d ned(-sinLat * cosLon * d.x() - sinLat * sinLon * d.y() + cosLat * d.z(),
                              -sinLon * d.x() + cosLon * d.y(),
                              -cosLat * cosLon * d.x() - cosLat * sinLon * d.y() - sinLat * d.z());

    Eigen::Vector3d c = ned;
    const double normSquared = cameraAttitude.squaredNorm();
    // A zero quaternion has no inverse; the direction then stays in north-east-down, as for a
    // level camera facing north.
    if (normSquared > 0.0) {
        c = cameraAttitude.inverse() * ned;
    }

    double azimuth = 0.0;
    double polar = 0.0;
    const double r = c.norm();
    // Written as a negation so that a NaN distance enters the branch and yields NaN angles, not
    // the zeros above.
    if (!(r < kEpsilon)) {
        azimuth = std::atan2(c.y(), c.x());
        polar = std::acos(c.z() / r);
    }

    const double horizontalFov = horizontalFovDegrees * kDegToRad;
    const double verticalFov = verticalFovDegrees * kDegToRad;
    if (std::abs(horizontalFov) < kEpsilon || std::abs(verticalFov) < kEpsilon) {
        constexpr double kMax = std::numeric_limits<double>::max();
        return {kMax, kMax};
    }
    // `polar` is measured from the down axis, so 90 degrees is the optical axis. With fields of
    // view of 60 by 40 degrees, azimuth 15 and polar 80 give 15/60 + 0.5 = 0.75 and 0.5 + 10/40 =
    // 0.75, right of and below the centre.
    return {azimuth / horizontalFov + 0.5, 0.5 - (polar - kHalfPi) / verticalFov};
}

} // namespace augmented_reality
