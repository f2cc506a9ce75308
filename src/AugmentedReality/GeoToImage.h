#pragma once

#include <QGeoCoordinate>

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace augmented_reality {

/// Where a geographic point lies in the picture of a camera at `cameraPosition` whose
/// attitude turns its frame (x along the optical axis, y right, z down in the picture)
/// into north-east-down at the camera. The result is relative to the fields of view,
/// linear in angle: (0.5, 0.5) is the optical axis, 0 and 1 the edges, x to the right
/// and y downward; points outside the picture fall outside 0..1. A field of view of
/// (about) zero gives the largest double in both coordinates. Pure; safe on any thread.
Eigen::Vector2d geoCoordinateToRelativeImagePosition(const QGeoCoordinate& point, const QGeoCoordinate& cameraPosition,
                                                     const Eigen::Quaterniond& cameraAttitude,
                                                     double horizontalFovDegrees, double verticalFovDegrees);

} // namespace augmented_reality
