/*
 * Checks geodetic, earth-centred and local north-east-down conversions, and the intersection of
 * rays with planes and with 2D polylines. Expected values come from worked constants, from
 * GeographicLib as an independent reference, or from converting there and back. Where a slot has a
 * twin ending in _data, QTestLib first runs the twin to fill a table, then runs the slot once per
 * row, and QFETCH reads the columns by name. The class has no data members, so nothing carries
 * over from one test to the next.
 */
#include <cmath>

#include <GeographicLib/Geocentric.hpp>

#include <QtTest/QtTest>

#include "Math/geo_transforms.h"
#include "Math/linalg.h"

// Lets QTestLib store Eigen vectors in its data tables; without these declarations addColumn and
// QFETCH do not compile for them. QVector of a declared type then needs no declaration of its own.
Q_DECLARE_METATYPE(Eigen::Vector3d)
Q_DECLARE_METATYPE(Eigen::Vector2d)

namespace {

// The functions under test take latitude and longitude in radians and altitude in metres, while
// the tables and GeographicLib use degrees. Multiply by this on the way in and divide on the way
// out.
constexpr double kDeg = M_PI / 180.0;

} // namespace

// QTestLib finds tests through the meta-object, so a test must be declared under private slots to
// run at all, and a data function must match its test's name exactly.
class GeoTransformsTest : public QObject
{
    Q_OBJECT

private slots:
    void lla2nedKnownValue();
    void lla2nedIdentityAndVertical();
    void ecef2llaMatchesGeographicLib_data();
    void ecef2llaMatchesGeographicLib();
    void ecef2llaNearCentre_data();
    void ecef2llaNearCentre();
    void ned2llaRoundTrip_data();
    void ned2llaRoundTrip();

    void planeHit_data();
    void planeHit();
    void pathCreate();
    void pathHit_data();
    void pathHit();
    void pathHitFloat();
};

void GeoTransformsTest::lla2nedKnownValue()
{
    // Both positions are latitude, longitude, altitude. The down part can be checked by hand:
    // 251.702 - 234.052 = 17.650, positive because the point lies below the reference. The
    // latitude differs by about 9.24e-7 rad, which at some 6355 km of meridian radius gives the
    // 5.874 m north.
    const Eigen::Vector3d point(0.5934128783139565, -2.0478567311787645, 234.052);
    const Eigen::Vector3d reference(0.5934119541132483, -2.047857108222243, 251.702);
    const Eigen::Vector3d ned = geo_transforms::lla2ned(point, reference);
    QVERIFY2(std::fabs(ned.x() - 5.874) < 2e-3, qPrintable(QString::number(ned.x(), 'f', 4)));
    QVERIFY2(std::fabs(ned.y() - 1.996) < 2e-3, qPrintable(QString::number(ned.y(), 'f', 4)));
    QVERIFY2(std::fabs(ned.z() - 17.650) < 2e-3, qPrintable(QString::number(ned.z(), 'f', 4)));
}

void GeoTransformsTest::lla2nedIdentityAndVertical()
{
    const Eigen::Vector3d reference(47.39 * kDeg, 8.54 * kDeg, 420.0);
    QVERIFY(geo_transforms::lla2ned(reference, reference).isZero(1e-9));

    // Ten metres up must come out as -10 on the down axis, with no sideways part, since the offset
    // runs along the reference's own vertical.
    const Eigen::Vector3d above(reference.x(), reference.y(), reference.z() + 10.0);
    const Eigen::Vector3d ned = geo_transforms::lla2ned(above, reference);
    QVERIFY(std::fabs(ned.z() + 10.0) < 1e-6);
    QVERIFY(std::fabs(ned.x()) < 1e-6 && std::fabs(ned.y()) < 1e-6);

    // A zero offset must return the reference itself. The angles are in radians here, so 1e-9 is
    // about 6 mm on the ground.
    const Eigen::Vector3d back = geo_transforms::ned2lla(Eigen::Vector3d::Zero(), reference);
    QVERIFY(std::fabs(back.x() - reference.x()) < 1e-9);
    QVERIFY(std::fabs(back.y() - reference.y()) < 1e-9);
    QVERIFY(std::fabs(back.z() - reference.z()) < 1e-3);
}

void GeoTransformsTest::ecef2llaMatchesGeographicLib_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("alt");

    QTest::newRow("zurich") << 47.39 << 8.54 << 420.0;
    QTest::newRow("southern") << -33.9 << 18.4 << 12.0;
    QTest::newRow("equator, west") << 0.0 << -78.5 << 2850.0;
    // At this latitude the point is only about 11 km from the earth's axis, where longitude is
    // most sensitive to errors in x and y.
    QTest::newRow("near north pole") << 89.9 << 45.0 << 100.0;
    QTest::newRow("south pole region") << -85.0 << -120.0 << 2800.0;
    // A negative altitude is legitimate input: the height is measured from the ellipsoid, not from
    // the terrain.
    QTest::newRow("below ellipsoid") << 31.5 << 35.5 << -420.0;
    QTest::newRow("aircraft altitude") << 60.0 << 25.0 << 12000.0;
}

void GeoTransformsTest::ecef2llaMatchesGeographicLib()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(double, alt);

    const GeographicLib::Geocentric& earth = GeographicLib::Geocentric::WGS84();
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    // The earth-centred point comes from GeographicLib rather than from lla2ecef, so matching
    // errors in the two functions under test cannot cancel out.
    earth.Forward(lat, lon, alt, x, y, z);

    const Eigen::Vector3d ecef(x, y, z);
    // The forward direction is checked against the same point, to within a millimetre.
    QVERIFY((geo_transforms::lla2ecef(Eigen::Vector3d(lat * kDeg, lon * kDeg, alt)) - ecef).norm() < 1e-3);

    const Eigen::Vector3d lla = geo_transforms::ecef2lla(ecef);
    // 1e-8 degrees is about a millimetre of latitude, in line with the altitude tolerance below.
    QVERIFY2(std::fabs(lla.x() / kDeg - lat) < 1e-8, qPrintable(QString::number(lla.x() / kDeg, 'f', 10)));
    QVERIFY2(std::fabs(lla.y() / kDeg - lon) < 1e-8, qPrintable(QString::number(lla.y() / kDeg, 'f', 10)));
    QVERIFY2(std::fabs(lla.z() - alt) < 1e-3, qPrintable(QString::number(lla.z(), 'f', 6)));
}

void GeoTransformsTest::ecef2llaNearCentre_data()
{
    QTest::addColumn<Eigen::Vector3d>("ecef");
    QTest::newRow("centre") << Eigen::Vector3d(0, 0, 0);
    // The distance from the centre is 70000 * sqrt(2), about 98995 m, just inside 100 km.
    QTest::newRow("99 km out") << Eigen::Vector3d(70000, 0, 70000);
}

void GeoTransformsTest::ecef2llaNearCentre()
{
    QFETCH(Eigen::Vector3d, ecef);
    // Near the centre of the earth latitude and longitude lose their meaning, and the result
    // expected is a plain zero vector. A precision of 0 demands exact zeros, and NaN fails it too.
    QVERIFY(geo_transforms::ecef2lla(ecef).isZero(0));
}

void GeoTransformsTest::ned2llaRoundTrip_data()
{
    QTest::addColumn<Eigen::Vector3d>("ned");
    QTest::newRow("north") << Eigen::Vector3d(1500, 0, 0);
    QTest::newRow("east and down") << Eigen::Vector3d(0, -800, 35);
    QTest::newRow("all three") << Eigen::Vector3d(-2500, 4200, -150);
}

void GeoTransformsTest::ned2llaRoundTrip()
{
    QFETCH(Eigen::Vector3d, ned);
    // A reference in the southern hemisphere with non-zero longitude and altitude, so that a lost
    // sign or a dropped term shows. Both directions must use the same reference for the offset to
    // come back.
    const Eigen::Vector3d reference(-12.5 * kDeg, 130.8 * kDeg, 30.0);
    const Eigen::Vector3d lla = geo_transforms::ned2lla(ned, reference);
    const Eigen::Vector3d back = geo_transforms::lla2ned(lla, reference);
    QVERIFY2((back - ned).norm() < 1e-3, qPrintable(QStringLiteral("%1 %2 %3").arg(back.x()).arg(back.y()).arg(back.z())));
}

void GeoTransformsTest::planeHit_data()
{
    QTest::addColumn<Eigen::Vector3d>("origin");
    QTest::addColumn<Eigen::Vector3d>("direction");
    QTest::addColumn<Eigen::Vector3d>("normal");
    QTest::addColumn<bool>("hits");
    QTest::addColumn<Eigen::Vector3d>("expected");

    const Eigen::Vector3d up(0, 0, 1);
    QTest::newRow("straight down") << Eigen::Vector3d(0, 0, 1) << Eigen::Vector3d(0, 0, -1) << up << true
                                   << Eigen::Vector3d(0, 0, 0);
    QTest::newRow("pointing away") << Eigen::Vector3d(0, 0, 1) << Eigen::Vector3d(0, 0, 1) << up << false
                                   << Eigen::Vector3d();
    // The direction is at right angles to the normal and the origin lies off the plane, so there
    // is no point to return.
    QTest::newRow("parallel") << Eigen::Vector3d(0, 0, 1) << Eigen::Vector3d(1, 0, 0) << up << false
                              << Eigen::Vector3d();
    // The side the normal points to must not matter: the same ray hits the same point as in the
    // first row.
    QTest::newRow("flipped normal") << Eigen::Vector3d(0, 0, 1) << Eigen::Vector3d(0, 0, -1)
                                    << Eigen::Vector3d(0, 0, -1) << true << Eigen::Vector3d(0, 0, 0);
    // The direction is not of unit length. The hit is at (0, 0, 10) + 2 * (4, 2, -5) = (8, 4, 0),
    // so the ray parameter counts multiples of the direction, not metres.
    QTest::newRow("oblique, long direction") << Eigen::Vector3d(0, 0, 10) << Eigen::Vector3d(4, 2, -5) << up << true
                                             << Eigen::Vector3d(8, 4, 0);
    // A ray without direction reports no hit, rather than a NaN from a division by zero.
    QTest::newRow("zero direction") << Eigen::Vector3d(0, 0, 1) << Eigen::Vector3d(0, 0, 0) << up << false
                                    << Eigen::Vector3d();
    // A hit at distance zero counts, even though the ray then leaves the plane.
    QTest::newRow("origin on plane") << Eigen::Vector3d(3, 4, 0) << Eigen::Vector3d(1, 1, 1) << up << true
                                     << Eigen::Vector3d(3, 4, 0);
}

void GeoTransformsTest::planeHit()
{
    QFETCH(Eigen::Vector3d, origin);
    QFETCH(Eigen::Vector3d, direction);
    QFETCH(Eigen::Vector3d, normal);
    QFETCH(bool, hits);
    QFETCH(Eigen::Vector3d, expected);

    linalg::Plane<double> plane;
    plane.point = Eigen::Vector3d::Zero();
    plane.normal = normal;
    linalg::Ray<double, 3> ray;
    ray.origin = origin;
    ray.direction = direction;

    const auto hit = plane.hit(ray);
    // The expected point of a row without a hit is a filler and is not compared.
    QCOMPARE(hit.has_value(), hits);
    if (hits) {
        QVERIFY((*hit - expected).norm() < 1e-9);
    }
}

void GeoTransformsTest::pathCreate()
{
    using Path = linalg::Path2<double>;
    const auto single = Path::create({Eigen::Vector2d(1, 1)});
    QVERIFY(!single);
    // The text is compared as a whole, so rewording the error message means changing it here as
    // well.
    QCOMPARE(single.error().toString(), QStringLiteral("Invalid path size: Path must contain at least 2 points"));
    QVERIFY(!Path::create({}));

    const auto two = Path::create({Eigen::Vector2d(0, 0), Eigen::Vector2d(10, 0)});
    QVERIFY(two);
    QCOMPARE(two->points().size(), size_t(2));
}

void GeoTransformsTest::pathHit_data()
{
    QTest::addColumn<QVector<Eigen::Vector2d>>("points");
    QTest::addColumn<Eigen::Vector2d>("origin");
    QTest::addColumn<Eigen::Vector2d>("direction");
    QTest::addColumn<bool>("hits");
    QTest::addColumn<Eigen::Vector2d>("expected");

    const QVector<Eigen::Vector2d> line{{0, 0}, {10, 0}};
    QTest::newRow("perpendicular") << line << Eigen::Vector2d(5, -5) << Eigen::Vector2d(0, 1) << true
                                   << Eigen::Vector2d(5, 0);
    QTest::newRow("away") << line << Eigen::Vector2d(5, -5) << Eigen::Vector2d(0, -1) << false << Eigen::Vector2d();
    // The ray crosses the line's extension at x = 12, past the segment's end at x = 10, so this
    // must be a miss.
    QTest::newRow("beyond the end") << line << Eigen::Vector2d(12, -5) << Eigen::Vector2d(0, 1) << false
                                    << Eigen::Vector2d();
    QTest::newRow("end point belongs") << line << Eigen::Vector2d(10, -5) << Eigen::Vector2d(0, 1) << true
                                       << Eigen::Vector2d(10, 0);
    QTest::newRow("starts on segment") << line << Eigen::Vector2d(4, 0) << Eigen::Vector2d(1, 1) << true
                                       << Eigen::Vector2d(4, 0);

    // Terrain-like zigzag, crossed by a descending ray several times: the
    // first crossing from the origin wins, not the first segment.
    const QVector<Eigen::Vector2d> zigzag{{0, 10}, {10, 0}, {20, 10}, {30, 0}, {40, 10}};
    // At height 5 the ray, going left from x = 45, meets the zigzag at x = 35, 25, 15 and 5. The
    // nearest, 35, is on the last segment, so a search that stopped at the first matching segment
    // would return (5, 5).
    QTest::newRow("zigzag nearest crossing") << zigzag << Eigen::Vector2d(45, 5) << Eigen::Vector2d(-1, 0) << true
                                             << Eigen::Vector2d(35, 5);
    // The vertex ends one segment and begins the next, and the ray must neither slip between them
    // nor miss the point.
    QTest::newRow("through shared vertex") << zigzag << Eigen::Vector2d(20, 20) << Eigen::Vector2d(0, -1) << true
                                           << Eigen::Vector2d(20, 10);
    QTest::newRow("parallel to segment") << line << Eigen::Vector2d(0, 1) << Eigen::Vector2d(1, 0) << false
                                         << Eigen::Vector2d();
    // The repeated point makes a first segment without length or direction. It must not stop the
    // search, which goes on to find (5, 0) on the second segment.
    QTest::newRow("zero length segment skipped")
        << QVector<Eigen::Vector2d>{{0, 0}, {0, 0}, {10, 0}} << Eigen::Vector2d(5, 5) << Eigen::Vector2d(0, -1)
        << true << Eigen::Vector2d(5, 0);
}

void GeoTransformsTest::pathHit()
{
    QFETCH(QVector<Eigen::Vector2d>, points);
    QFETCH(Eigen::Vector2d, origin);
    QFETCH(Eigen::Vector2d, direction);
    QFETCH(bool, hits);
    QFETCH(Eigen::Vector2d, expected);

    linalg::Path2<double>::Points pts(points.begin(), points.end());
    const auto path = linalg::Path2<double>::create(pts);
    QVERIFY(path);
    linalg::Ray<double, 2> ray;
    ray.origin = origin;
    ray.direction = direction;
    const auto hit = path->hit(ray);
    QCOMPARE(hit.has_value(), hits);
    if (hits) {
        QVERIFY2((*hit - expected).norm() < 1e-9, qPrintable(QStringLiteral("%1 %2").arg(hit->x()).arg(hit->y())));
    }
}

void GeoTransformsTest::pathHitFloat()
{
    // The templates must also work in single precision. The tolerance is wider than in the double
    // tests because neighbouring floats near 5 are already about 5e-7 apart.
    const auto path = linalg::Path2<float>::create({Eigen::Vector2f(0, 0), Eigen::Vector2f(10, 0)});
    QVERIFY(path);
    linalg::Ray<float, 2> ray;
    ray.origin = Eigen::Vector2f(5, -5);
    ray.direction = Eigen::Vector2f(0, 1);
    const auto hit = path->hit(ray);
    QVERIFY(hit);
    QVERIFY((*hit - Eigen::Vector2f(5, 0)).norm() < 1e-5f);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(GeoTransformsTest)
#include "GeoTransformsTest.moc"
