// Geographic points placed in a camera's picture: the cases of a level camera, turned and
// pitched cameras, points above, below and behind, and the degenerate inputs.

#include "GeoToImage.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

constexpr double kDeg = M_PI / 180.0;
// Semi-major axis in metres and squared eccentricity of the ellipsoid from which offset() takes
// its two radii of curvature.
constexpr double kA = 6378137.0;
constexpr double kE2 = 0.0066943799901414;

// A point `north`, `east` metres from `origin` and `down` metres below it (to first
// order, exact enough for offsets of a few metres).
QGeoCoordinate offset(const QGeoCoordinate& origin, double north, double east, double down)
{
    // Metres become angles when divided by the local radius plus the height: the meridian radius
    // for north, the normal radius shrunk by the cosine of the latitude for east. At kCamera the
    // radii are about 6370 km and 6390 km. The origin needs an altitude and must not be a pole,
    // where the cosine vanishes.
    const double phi = origin.latitude() * kDeg;
    const double w = 1.0 - kE2 * std::sin(phi) * std::sin(phi);
    const double meridian = kA * (1.0 - kE2) / std::pow(w, 1.5);
    const double normal = kA / std::sqrt(w);
    return QGeoCoordinate(origin.latitude() + north / (meridian + origin.altitude()) / kDeg,
                          origin.longitude() + east / ((normal + origin.altitude()) * std::cos(phi)) / kDeg,
                          origin.altitude() - down);
}

// The axis must have unit length. With x north, y east and z down, a positive angle turns the
// camera right about z and raises it about y.
Eigen::Quaterniond rotation(double degrees, const Eigen::Vector3d& axis)
{
    return Eigen::Quaterniond(Eigen::AngleAxisd(degrees * kDeg, axis));
}

const QGeoCoordinate kCamera(47.3977, 8.5456, 500.0);

} // namespace

// Lets the quaternion be a column of the test table. The macro specialises a Qt template, so it
// stands at global scope, ahead of the first addColumn().
Q_DECLARE_METATYPE(Eigen::Quaterniond)

class GeoToImageTest : public QObject
{
    Q_OBJECT

private slots:
    void placesPoints_data();
    void placesPoints();
    void pointBehindTheCameraIsOutsideThePicture();
    void zeroFieldOfViewGivesLargestDouble();
    void missingAltitudeGivesNaN();
};

// The expected values follow one rule: 0.5 plus the angle off the camera's axis divided by the
// field of view, x growing to the right and y downwards. The picture spans 0 to 1, and places
// outside it are not clamped.
void GeoToImageTest::placesPoints_data()
{
    QTest::addColumn<double>("north");
    QTest::addColumn<double>("east");
    QTest::addColumn<double>("down");
    QTest::addColumn<Eigen::Quaterniond>("attitude");
    QTest::addColumn<double>("hfov");
    QTest::addColumn<double>("vfov");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    // Set per row because the 1000 m row needs a tighter one: the drop there is half of 1000 /
    // 6370500 rad, about 0.0045 deg, which moves y by 0.0045 / 90 = 0.00005. With 5e-6 a
    // flat-Earth answer of 0.5 fails.
    QTest::addColumn<double>("tolerance");

    const Eigen::Quaterniond level = Eigen::Quaterniond::Identity();
    QTest::newRow("1 m north, level") << 1.0 << 0.0 << 0.0 << level << 90.0 << 90.0 << 0.5 << 0.5 << 1e-5;
    // On the curved Earth a point 1000 m away at the same height lies below the camera's
    // horizontal plane.
    QTest::newRow("1000 m north, level") << 1000.0 << 0.0 << 0.0 << level << 90.0 << 90.0 << 0.5 << 0.50005 << 5e-6;
    QTest::newRow("45 deg right, on the right edge")
        << std::cos(45 * kDeg) << std::sin(45 * kDeg) << 0.0 << level << 90.0 << 90.0 << 1.0 << 0.5 << 1e-5;
    // The camera turns and the point stays, so the point moves to the left edge: 0.5 - 45 / 90 =
    // 0.
    QTest::newRow("camera turned right 45 deg") << 1.0 << 0.0 << 0.0 << rotation(45, Eigen::Vector3d::UnitZ()) << 90.0
                                                << 90.0 << 0.0 << 0.5 << 1e-5;
    QTest::newRow("camera pitched up 45 deg") << 1.0 << 0.0 << 0.0 << rotation(45, Eigen::Vector3d::UnitY()) << 90.0
                                              << 90.0 << 0.5 << 1.0 << 1e-5;
    // Straight up or down the azimuth is undefined: only y is checked (x NaN here).
    QTest::newRow("directly below") << 0.0 << 0.0 << 10.0 << level << 90.0 << 90.0 << qQNaN() << 1.5 << 1e-5;
    QTest::newRow("directly above") << 0.0 << 0.0 << -10.0 << level << 90.0 << 90.0 << qQNaN() << -0.5 << 1e-5;
    QTest::newRow("20 deg left, narrow lens")
        << std::cos(20 * kDeg) << -std::sin(20 * kDeg) << 0.0 << level << 60.0 << 40.0 << 0.5 - 20.0 / 60.0 << 0.5 << 1e-5;
    // The mapping is linear in angle: 10 deg below the axis of a 40 deg vertical field.
    QTest::newRow("10 deg down, narrow lens")
        << std::cos(10 * kDeg) << 0.0 << std::sin(10 * kDeg) << level << 60.0 << 40.0 << 0.5 << 0.75 << 1e-5;
    // The camera's own position counts as straight down.
    QTest::newRow("at the camera") << 0.0 << 0.0 << 0.0 << level << 90.0 << 90.0 << 0.5 << 1.5 << 1e-9;
}

void GeoToImageTest::placesPoints()
{
    QFETCH(double, north);
    QFETCH(double, east);
    QFETCH(double, down);
    QFETCH(Eigen::Quaterniond, attitude);
    QFETCH(double, hfov);
    QFETCH(double, vfov);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, tolerance);

    const QGeoCoordinate point = (north == 0 && east == 0 && down == 0) ? kCamera : offset(kCamera, north, east, down);
    const Eigen::Vector2d p = augmented_reality::geoCoordinateToRelativeImagePosition(point, kCamera, attitude, hfov, vfov);
    // An expected NaN switches the x check off. A computed NaN fails in the other rows, because
    // its comparison with the tolerance is false.
    QVERIFY2(std::isnan(x) || std::abs(p.x() - x) < tolerance, qPrintable(QStringLiteral("x %1, expected %2").arg(p.x(), 0, 'g', 12).arg(x)));
    QVERIFY2(std::abs(p.y() - y) < tolerance, qPrintable(QStringLiteral("y %1, expected %2").arg(p.y(), 0, 'g', 12).arg(y)));
}

void GeoToImageTest::pointBehindTheCameraIsOutsideThePicture()
{
    // 5 m behind and 1 m to the right is about 168.7 deg off the axis, so even at 179 deg x is 0.5
    // + 168.7 / 179, about 1.44. A perspective division would use 1 / -5 and land inside the
    // picture, at 0.4 for 90 deg.
    const QGeoCoordinate behind = offset(kCamera, -5.0, 1.0, 0.0);
    for (double hfov : {30.0, 90.0, 179.0}) {
        const Eigen::Vector2d p = augmented_reality::geoCoordinateToRelativeImagePosition(
            behind, kCamera, Eigen::Quaterniond::Identity(), hfov, 60.0);
        QVERIFY2(std::abs(p.x() - 0.5) > 0.5, qPrintable(QString::number(p.x())));
    }
}

void GeoToImageTest::zeroFieldOfViewGivesLargestDouble()
{
    const QGeoCoordinate point = offset(kCamera, 10.0, 0.0, 0.0);
    // One field at zero is enough to spoil both coordinates, so each axis takes its turn.
    for (const auto& fov : {std::make_pair(0.0, 60.0), std::make_pair(60.0, 0.0)}) {
        const Eigen::Vector2d p = augmented_reality::geoCoordinateToRelativeImagePosition(
            point, kCamera, Eigen::Quaterniond::Identity(), fov.first, fov.second);
        QCOMPARE(p.x(), std::numeric_limits<double>::max());
        QCOMPARE(p.y(), std::numeric_limits<double>::max());
    }
}

void GeoToImageTest::missingAltitudeGivesNaN()
{
    // The two-argument constructor leaves the altitude NaN. First the point lacks it, then the
    // camera.
    const QGeoCoordinate flat(kCamera.latitude() + 0.001, kCamera.longitude());
    Eigen::Vector2d p = augmented_reality::geoCoordinateToRelativeImagePosition(flat, kCamera, Eigen::Quaterniond::Identity(), 90, 90);
    QVERIFY(std::isnan(p.x()) && std::isnan(p.y()));
    p = augmented_reality::geoCoordinateToRelativeImagePosition(kCamera, QGeoCoordinate(47.0, 8.0), Eigen::Quaterniond::Identity(), 90, 90);
    QVERIFY(std::isnan(p.x()) && std::isnan(p.y()));
}

QTEST_APPLESS_MAIN(GeoToImageTest)
#include "tst_GeoToImage.moc"
