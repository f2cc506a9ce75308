#pragma once

#include <QGeoCoordinate>
#include <QPointF>
#include <QVector3D>

#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(GimbalCalculatorLog)

// Line-of-sight geometry of a gimbal camera over flat ground. Angles in degrees: pitch
// negative below the horizon (-90 straight down), yaw a compass azimuth, roll about the
// line of sight. The camera frame is forward-right-down, the world frame north-east-down;
// a relative image position runs from (0, 0) top left to (1, 1) bottom right. Heights
// are metres above mean sea level. An invalid coordinate means no solution; the reason
// goes to the debug log.
namespace gimbal_calculator {

// Direction of an image point in the camera frame (not normalised); the centre is (1, 0, 0).
QVector3D getImageVector(const QPointF& relativeImagePosition, double hfov, double vfov);

// Where the camera's optical axis meets flat ground at groundAltitude (roll unused).
QGeoCoordinate computeGroundCrossingCoordinateFlatEarth(const QGeoCoordinate& position, double roll, double pitch,
                                                        double yaw, float groundAltitude);

// Where a vehicle at vehicleMsl must be to see cfov at the image centre with the
// camera at pitch and yaw.
QGeoCoordinate computeVehiclePositionFromCfov(const QGeoCoordinate& cfov, double pitch, double yaw, double vehicleMsl);

// Where a vehicle at vehicleMsl must be to see groundReference at the given image point.
QGeoCoordinate computeVehiclePosition(const QPointF& relativeImagePosition, const QGeoCoordinate& groundReference,
                                      double roll, double pitch, double yaw, double hfov, double vfov, double vehicleMsl);

} // namespace gimbal_calculator
