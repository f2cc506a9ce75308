/*
 * Turns a centre, an azimuth, a radius and a ratio into a closed figure-eight polyline with two
 * direction markers. A change to one of those four inputs reaches _updatePath through a signal and
 * rebuilds the whole path. A change of rotation takes a shorter route: it turns the stored marker
 * heading round and leaves the path alone.
 */
#include "OrvMapFigureEight.h"

#include <cmath>

#include "FactMetaData.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleHost.h"

namespace {

constexpr int kArcPoints = 21;
constexpr double kDegreesPerRadian = 180.0 / M_PI;

} // namespace

OrvMapFigureEight::OrvMapFigureEight(QObject* parent)
    : QObject(parent)
    , _minorRadius(-1, QLatin1String(_minorRadiusFactName), FactMetaData::Double)
    , _majorOverMinorRatio(-1, QLatin1String(_radiusRatioFactName), FactMetaData::Double)
{
    Q_INIT_RESOURCE(MissionCommands);
    _metaDataMap = FactMetaData::createMapFromJsonFile(QLatin1String(_metaDataFile), this);
    // Defaults are loaded before the connections below exist, so they build no path; it stays
    // empty until an input changes.
    _minorRadius.setMetaData(_metaDataMap.value(QLatin1String(_minorRadiusFactName)), true /* setDefaultFromMetaData */);
    _majorOverMinorRatio.setMetaData(_metaDataMap.value(QLatin1String(_radiusRatioFactName)), true /* setDefaultFromMetaData */);

    connect(this, &OrvMapFigureEight::centerChanged, this, &OrvMapFigureEight::_updatePath);
    connect(this, &OrvMapFigureEight::azimuthChanged, this, &OrvMapFigureEight::_updatePath);
    connect(&_minorRadius, &Fact::rawValueChanged, this, &OrvMapFigureEight::_updatePath);
    connect(&_majorOverMinorRatio, &Fact::rawValueChanged, this, &OrvMapFigureEight::_updatePath);
    connect(this, &OrvMapFigureEight::clockWiseRotationChanged, this, &OrvMapFigureEight::_invertRotationIndicatorDirection);
}

const OrvMapFigureEight& OrvMapFigureEight::operator=(const OrvMapFigureEight& other)
{
    setCenter(other._center);
    _minorRadius.setRawValue(other._minorRadius.rawValue());
    _majorOverMinorRatio.setRawValue(other._majorOverMinorRatio.rawValue());
    setAzimuthDegrees(other._azimuth);
    setClockwiseRotation(other._clockwiseRotation);
    return *this;
}

void OrvMapFigureEight::setCenter(const QGeoCoordinate& center)
{
    // Altitude is not compared, so a centre differing only in height is ignored. An invalid
    // coordinate holds NaN, which never compares equal, so the first real centre gets through.
    if (qFuzzyCompare(center.latitude(), _center.latitude()) && qFuzzyCompare(center.longitude(), _center.longitude())) {
        return;
    }
    _center = center;
    emit centerChanged();
}

void OrvMapFigureEight::setAzimuthDegrees(double degrees)
{
    if (qFuzzyCompare(degrees, _azimuth)) {
        return;
    }
    _azimuth = degrees;
    emit azimuthChanged();
}

void OrvMapFigureEight::setClockwiseRotation(bool clockwise)
{
    if (clockwise != _clockwiseRotation) {
        _clockwiseRotation = clockwise;
        emit clockWiseRotationChanged();
    }
}

double OrvMapFigureEight::wrapPi(double angle)
{
    while (angle > M_PI) {
        angle -= 2 * M_PI;
    }
    while (angle < -M_PI) {
        angle += 2 * M_PI;
    }
    return angle;
}

double OrvMapFigureEight::getHeadingRadians() const
{
    // An azimuth of 270 gives 4.712, which wraps to -1.571.
    return wrapPi(_azimuth * M_PI / 180.0);
}

void OrvMapFigureEight::_updatePath()
{
    _path.clear();

    const double r = _minorRadius.rawValue().toDouble();
    const double k = _majorOverMinorRatio.rawValue().toDouble();
    const QGeoCoordinate& c = _center;
    const double a = _azimuth;

    // Distance from the centre to each circle's centre: a radius of 100 and a ratio of 3 give 200.
    const double d = std::fabs(r * k) - r;
    // Written as negations so that NaN is rejected too. A ratio of 2 still passes: the circles
    // then touch at the centre and the legs have no length.
    if (!(r > 0) || !(d >= r)) {
        // Outside the facts' limits the two circles overlap and there is no figure.
        _topLeftRotationInd = QGeoCoordinate();
        _bottomRightRotationInd = QGeoCoordinate();
        emit pathChanged();
        emit indicatorDirectionChanged();
        return;
    }
    const QGeoCoordinate c1 = c.atDistanceAndAzimuth(d, a);
    const QGeoCoordinate c2 = c.atDistanceAndAzimuth(d, a + 180);

    // Angle between the axis and a tangent leg: asin(100 / 200) is 30 degrees, with a leg of 173.2
    // from centre to tangent point.
    const double theta = std::asin(r / d) * kDegreesPerRadian;
    const double t = std::sqrt(d * d - r * r);
    const QGeoCoordinate t1 = c.atDistanceAndAzimuth(t, a + theta);
    // The negative distance goes the opposite way, so t3 lies straight across the centre from
    // where the first arc ends.
    const QGeoCoordinate t3 = c.atDistanceAndAzimuth(-t, a - theta);

    // For 30 degrees each arc sweeps 240, so 21 points, both ends included, are 12 degrees apart.
    const double step = (2 * theta + 180) / (kArcPoints - 1);
    _path.reserve(2 * kArcPoints + 2);

    double bearing = c1.azimuthTo(t1);
    _topLeftRotationInd = QGeoCoordinate();
    for (int n = 0; n < kArcPoints; n++) {
        _path.append(QVariant::fromValue(c1.atDistanceAndAzimuth(r, bearing)));
        bearing -= step;
        // Taken once, at n = 16, after bearing has moved on, so the marker sits on the arc's next
        // point.
        if (n >= 16 && !_topLeftRotationInd.isValid()) {
            _topLeftRotationInd = c1.atDistanceAndAzimuth(r, bearing);
            _bottomRightRotationInd = c.atDistanceAndAzimuth(-c.distanceTo(_topLeftRotationInd), c.azimuthTo(_topLeftRotationInd));
            // One heading serves both markers: the figure is symmetric about its centre, so travel
            // at opposite points runs the same way.
            _rotationIndDirection = _clockwiseRotation ? bearing + 90 : bearing - 90;
        }
    }

    _path.append(QVariant::fromValue(t3));

    bearing = c2.azimuthTo(t3);
    for (int n = 0; n < kArcPoints; n++) {
        _path.append(QVariant::fromValue(c2.atDistanceAndAzimuth(r, bearing)));
        bearing += step;
    }

    // Returns to the first arc's start, closing the loop through the centre.
    _path.append(QVariant::fromValue(t1));

    emit pathChanged();
    emit indicatorDirectionChanged();
}

void OrvMapFigureEight::_invertRotationIndicatorDirection()
{
    // The flag has already changed here: a heading of -174 becomes 6 on turning clockwise, just as
    // a rebuild would give.
    _rotationIndDirection += _clockwiseRotation ? 180 : -180;
    emit indicatorDirectionChanged();
}

void OrvMapFigureEight::constrainRadiusToLoiterRadius()
{
    MultiVehicleManager* manager = vehicleManagerInstance();
    Vehicle* vehicle = manager ? manager->activeVehicle() : nullptr;
    if (!vehicle) {
        return;
    }
    FactMetaData* metaData = _metaDataMap.value(QLatin1String(_minorRadiusFactName));
    if (!metaData) {
        return;
    }
    const double minimum = vehicle->minLoiterRadiusMeters();
    // NaN leaves that limit as it stands; the two limits are handled independently.
    if (!std::isnan(minimum)) {
        metaData->setRawMin(minimum);
    }
    const double maximum = vehicle->maxLoiterRadiusMeters();
    if (!std::isnan(maximum)) {
        metaData->setRawMax(maximum);
    }
    _minorRadius.setMetaData(metaData, true /* setDefaultFromMetaData */);
}
