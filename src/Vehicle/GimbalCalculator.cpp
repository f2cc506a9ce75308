/*
 * Turns camera angles and heights into horizontal distances over flat ground and then into
 * coordinates. The ground crossing walks forward from the camera, while the two vehicle position
 * methods walk back from a known ground point. Inputs are checked first, then the special cases
 * that would divide by zero, and last the distance limit. The methods share no state, and
 * getImageVector feeds only the method that accepts an arbitrary image point.
 */
#include "GimbalCalculator.h"

#include <QQuaternion>
#include <QtMath>

#include <cmath>

ORV_LOGGING_CATEGORY(GimbalCalculatorLog, "GimbalCalculatorLog")

namespace gimbal_calculator {

namespace {

constexpr double kFlatEarthSearchDistance = 20000.0;  // metres
constexpr double kVehicleSearchDistance = 10000.0;    // metres

bool hasAltitude(const QGeoCoordinate& coordinate)
{
    // QGeoCoordinate counts a latitude and longitude without altitude as valid, with NaN as its
    // altitude, so the second test is needed before heights are subtracted.
    return coordinate.isValid() && !std::isnan(coordinate.altitude());
}

QQuaternion axisRotation(float x, float y, float z, double degrees)
{
    return QQuaternion::fromAxisAndAngle(x, y, z, static_cast<float>(degrees));
}

} // namespace

QVector3D getImageVector(const QPointF& relativeImagePosition, double hfov, double vfov)
{
    // The offset is linear on an image plane one unit ahead of the camera, not linear in angle.
    // With hfov 90, x = 1 gives 0.5 * 2 * tan(45) = 1, and x = 0.75 gives 0.5.
    const double right = (relativeImagePosition.x() - 0.5) * 2.0 * std::tan(qDegreesToRadians(hfov) / 2.0);
    const double down = (relativeImagePosition.y() - 0.5) * 2.0 * std::tan(qDegreesToRadians(vfov) / 2.0);
    return QVector3D(1.0f, static_cast<float>(right), static_cast<float>(down));
}

QGeoCoordinate computeGroundCrossingCoordinateFlatEarth(const QGeoCoordinate& position, double roll, double pitch,
                                                        double yaw, float groundAltitude)
{
    Q_UNUSED(roll)
    const float height = static_cast<float>(position.altitude() - groundAltitude);
    if (height < 0) {
        qCDebug(GimbalCalculatorLog) << "computeGroundCrossingCoordinateFlatEarth: No solution: gimbal is below ground level";
        return QGeoCoordinate();
    }
    // Close to the horizon the tangent below nears zero and the distance grows without bound: from
    // 100 m up, a pitch of -0.1 already gives about 57 km.
    if (pitch > -0.1) {
        qCDebug(GimbalCalculatorLog) << "computeGroundCrossingCoordinateFlatEarth: No solution: gimbal is looking up";
        return QGeoCoordinate();
    }
    // Looking straight down, the crossing is the camera's own position at ground altitude, and the
    // yaw has no meaning.
    if (std::fabs(pitch + 90.0) < 0.1) {
        QGeoCoordinate below = position;
        below.setAltitude(groundAltitude);
        return below;
    }
    const float pitchRadians = static_cast<float>(qDegreesToRadians(-pitch));
    // The pitch was negated, so it is now the angle below the horizon. A height of 100 m gives 100
    // m at pitch -45 and about 173 m at pitch -30.
    const float distance = static_cast<float>(height / std::tan(pitchRadians));
    if (distance > kFlatEarthSearchDistance) {
        qCDebug(GimbalCalculatorLog) << "computeGroundCrossingCoordinateFlatEarth: No solution: beyond search distance";
        return QGeoCoordinate();
    }
    QGeoCoordinate crossing = position.atDistanceAndAzimuth(distance, yaw);
    crossing.setAltitude(groundAltitude);
    return crossing;
}

QGeoCoordinate computeVehiclePositionFromCfov(const QGeoCoordinate& cfov, double pitch, double yaw, double vehicleMsl)
{
    if (!hasAltitude(cfov)) {
        qCDebug(GimbalCalculatorLog) << "computeVehiclePositionFromCfov: invalid ground reference";
        return QGeoCoordinate();
    }
    if (std::isnan(pitch) || pitch < -90.0 || pitch > 0.0) {
        qCDebug(GimbalCalculatorLog) << "computeVehiclePositionFromCfov: invalid pitch angle" << pitch;
        return QGeoCoordinate();
    }
    if (std::isnan(yaw)) {
        qCDebug(GimbalCalculatorLog) << "computeVehiclePositionFromCfov: invalid yaw angle";
        return QGeoCoordinate();
    }
    if (std::isnan(vehicleMsl)) {
        qCDebug(GimbalCalculatorLog) << "computeVehiclePositionFromCfov: invalid vehicle msl";
        return QGeoCoordinate();
    }
    if (cfov.altitude() > vehicleMsl) {
        qCDebug(GimbalCalculatorLog) << "computeVehiclePositionFromCfov: invalid vehicle msl, below ground msl";
        return QGeoCoordinate();
    }
    const double height = vehicleMsl - cfov.altitude();
    // On level with the target the distance would be 0 at a slanted pitch, so the point itself is
    // the answer. This comes before the tangent test, so it also holds for a pitch of 0.
    if (height == 0.0) {
        return cfov;
    }
    const double t = std::tan(qDegreesToRadians(-pitch));
    if (t == 0.0) {
        qCDebug(GimbalCalculatorLog) << "computeVehiclePositionFromCfov: pitch angle is 0";
        return QGeoCoordinate();
    }
    const double distance = height / t;
    if (std::fabs(distance) > kVehicleSearchDistance) {
        qCDebug(GimbalCalculatorLog) << "computeVehiclePositionFromCfov: distance too large: " << distance << "m";
        return QGeoCoordinate();
    }
    // The vehicle stands behind the point, against the viewing direction, and height lifts the
    // result to vehicleMsl. For ground at 400 m, a vehicle at 500 m, pitch -45 and yaw 90, that is
    // 100 m to the west.
    return cfov.atDistanceAndAzimuth(distance, yaw - 180.0, height);
}

QGeoCoordinate computeVehiclePosition(const QPointF& relativeImagePosition, const QGeoCoordinate& groundReference,
                                      double roll, double pitch, double yaw, double hfov, double vfov, double vehicleMsl)
{
    const double x = relativeImagePosition.x();
    const double y = relativeImagePosition.y();
    // Written as a negated range test so that NaN, which fails every comparison, is rejected too.
    if (!(x >= 0.0 && x <= 1.0 && y >= 0.0 && y <= 1.0)) {
        qCDebug(GimbalCalculatorLog) << "computeVehiclePosition: invalid relative image position";
        return QGeoCoordinate();
    }
    if (!hasAltitude(groundReference)) {
        qCDebug(GimbalCalculatorLog) << "computeVehiclePosition: invalid ground reference";
        return QGeoCoordinate();
    }
    if (std::isnan(roll) || std::isnan(pitch) || std::isnan(yaw)) {
        qCDebug(GimbalCalculatorLog) << "computeVehiclePosition: invalid rpy angles";
        return QGeoCoordinate();
    }
    if (std::isnan(vehicleMsl)) {
        qCDebug(GimbalCalculatorLog) << "computeVehiclePosition: invalid vehicle msl";
        return QGeoCoordinate();
    }
    if (groundReference.altitude() > vehicleMsl) {
        qCDebug(GimbalCalculatorLog) << "computeVehiclePosition: invalid vehicle msl, below ground msl";
        return QGeoCoordinate();
    }
    const double height = vehicleMsl - groundReference.altitude();
    if (height == 0.0) {
        return groundReference;
    }
    // Yaw about down, then pitch about right (positive raises the nose), then roll
    // about forward: the camera frame turned into north-east-down.
    const QQuaternion orientation = axisRotation(0, 0, 1, yaw) * axisRotation(0, 1, 0, pitch) * axisRotation(1, 0, 0, roll);
    const QVector3D view = orientation.rotatedVector(getImageVector(relativeImagePosition, hfov, vfov)).normalized();
    const double north = view.x();
    const double east = view.y();
    const double down = view.z();
    if (down == 0.0) {
        qCDebug(GimbalCalculatorLog) << "computeVehiclePosition: view direction is parallel to ground";
        return QGeoCoordinate();
    }
    // For a view below the horizon down is positive and the distance negative, which moves against
    // the view's azimuth. At the image centre with height 100, pitch -45 and yaw 90, east and down
    // are both 0.707, so the distance is -100 along azimuth 90: 100 m to the west.
    const double distance = -(height / down) * std::sqrt(north * north + east * east);
    if (std::fabs(distance) > kVehicleSearchDistance) {
        qCDebug(GimbalCalculatorLog) << "computeVehiclePosition: distance too large: " << distance << "m";
        return QGeoCoordinate();
    }
    return groundReference.atDistanceAndAzimuth(distance, qRadiansToDegrees(std::atan2(east, north)), height);
}

} // namespace gimbal_calculator
