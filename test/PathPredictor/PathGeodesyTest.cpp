// The spherical geodesy, angle helpers and L1 guidance under the mission simulation.

#include <cmath>
#include <limits>

#include <QtTest/QtTest>

#include "PathPredictor/ECL_L1_Pos_Controller.h"
#include "PathPredictor/PathGeodesy.h"

namespace {
// About 111194.9 m, the arc length of one degree of latitude. The tests use it in both directions:
// to turn degrees into expected metres, and to place points a chosen number of metres from an
// origin.
constexpr double kMetresPerDegree = 6371000.0 * M_PI / 180.0;   // on the sphere of the predictor
const float kNaN = std::numeric_limits<float>::quiet_NaN();
}

// Qt Test calls the private slots in turn. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name, which then runs once per row and reads its columns with
// QFETCH. The column names and types in the two must therefore match. The class has no fields, so
// no test depends on what another left behind.
class PathGeodesyTest : public QObject
{
    Q_OBJECT

private slots:
    void wrapPi_data();
    void wrapPi();
    void constrainPassesNaN();

    void projectionOfReferenceIsOrigin();
    void projectionRoundTrip_data();
    void projectionRoundTrip();
    void unsetReferenceWritesNothing();

    void distanceAndBearing_data();
    void distanceAndBearing();
    void identicalPoints();
    void destinationPoint_data();
    void destinationPoint();
    void distance3d();

    void l1Configuration();
    void rollSetpoint_data();
    void rollSetpoint();
    void waypointsCoincidingSteerTowardsB();
    void behindStartFliesToStart();
    void onLegNoCorrection();
    void loiterCaptureAndTrack();
};

void PathGeodesyTest::wrapPi_data()
{
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("expected");
    QTest::newRow("zero") << 0.0f << 0.0f;
    QTest::newRow("inside") << 3.0f << 3.0f;
    // The result range is half-open: -pi belongs to it and +pi does not, so both this row and the
    // next expect -pi.
    QTest::newRow("minus pi stays") << -math::kPi << -math::kPi;
    QTest::newRow("pi wraps to minus pi") << math::kPi << -math::kPi;
    // This one needs two full turns: 11 - 6.283 = 4.717 is still above pi, and 11 - 12.566 =
    // -1.566 is in range. Seven needs just one, giving 0.717.
    QTest::newRow("eleven") << 11.0f << 11.0f - 4.0f * math::kPi;
    QTest::newRow("seven") << 7.0f << 7.0f - 2.0f * math::kPi;
    QTest::newRow("minus four") << -4.0f << -4.0f + 2.0f * math::kPi;
}

void PathGeodesyTest::wrapPi()
{
    QFETCH(float, x);
    QFETCH(float, expected);
    const float wrapped = matrix::wrap_pi(x);
    QVERIFY2(std::fabs(wrapped - expected) < 1e-5f, qPrintable(QString::number(wrapped)));
    // The tolerance above would accept a value slightly outside the range, so the bounds are
    // checked separately and without tolerance.
    QVERIFY(wrapped >= -math::kPi && wrapped < math::kPi);
}

void PathGeodesyTest::constrainPassesNaN()
{
    QCOMPARE(math::constrain(5.0f, 0.0f, 1.0f), 1.0f);
    QCOMPARE(math::constrain(-5.0f, 0.0f, 1.0f), 0.0f);
    // A NaN input comes out as NaN instead of being turned into one of the limits. It is tested
    // with isnan because NaN compares unequal even to itself.
    QVERIFY(std::isnan(math::constrain(kNaN, 0.0f, 1.0f)));
    QCOMPARE(math::radians(180.0f), math::kPi);
    QCOMPARE(math::degrees(math::kPi), 180.0f);
}

void PathGeodesyTest::projectionOfReferenceIsOrigin()
{
    map_projection_reference_s ref;
    QCOMPARE(map_projection_init(&ref, 47.397742, 8.545594), 0);
    QVERIFY(map_projection_initialized(&ref));

    // Starting from 1 shows that the zeros expected below were really written by the call.
    float x = 1, y = 1;
    QCOMPARE(map_projection_project(&ref, 47.397742, 8.545594, &x, &y), 0);
    // QCOMPARE on floats uses a relative tolerance, which shrinks to nothing when one side is
    // zero, so the origin has to be exactly zero.
    QCOMPARE(x, 0.0f);
    QCOMPARE(y, 0.0f);

    double lat = 0, lon = 0;
    QCOMPARE(map_projection_reproject(&ref, 0, 0, &lat, &lon), 0);
    // the reference point, rounded to single precision
    QCOMPARE(lat, static_cast<double>(static_cast<float>(47.397742)));
    QVERIFY(std::fabs(lon - 8.545594) < 1e-5);
    // A cast to float and back leaves the longitude unchanged, so the returned double holds no
    // more than single precision. Near 8.5 degrees neighbouring floats are about 1e-6 degrees
    // apart, well within the 1e-5 allowed above.
    QCOMPARE(static_cast<double>(static_cast<float>(lon)), lon);
}

void PathGeodesyTest::projectionRoundTrip_data()
{
    QTest::addColumn<double>("north");
    QTest::addColumn<double>("east");
    QTest::newRow("1 km north") << 1000.0 << 0.0;
    QTest::newRow("1 km east") << 0.0 << 1000.0;
    // Both offsets are negative, which would expose a lost sign. The expected distance from the
    // reference is hypot(700, 300), about 761.6 m.
    QTest::newRow("south-west") << -700.0 << -300.0;
}

void PathGeodesyTest::projectionRoundTrip()
{
    QFETCH(double, north);
    QFETCH(double, east);
    map_projection_reference_s ref;
    map_projection_init(&ref, 47.0, 8.0);

    double lat = 0, lon = 0;
    // Reprojecting first gives a geographic point whose distance can be checked independently by
    // the haversine. Projecting it back then has to return the original north and east offsets.
    QCOMPARE(map_projection_reproject(&ref, static_cast<float>(north), static_cast<float>(east), &lat, &lon), 0);
    // the point lies at the given distance from the reference
    const double expected = std::hypot(north, east);
    QVERIFY2(std::fabs(get_distance_to_next_waypoint(47.0, 8.0, lat, lon) - expected) < 2.0, "distance");

    float x = 0, y = 0;
    QCOMPARE(map_projection_project(&ref, lat, lon, &x, &y), 0);
    // within the single-precision step of the degree values
    QVERIFY2(std::fabs(x - north) < 2.0 && std::fabs(y - east) < 2.0, qPrintable(QString("%1 %2").arg(x).arg(y)));
}

void PathGeodesyTest::unsetReferenceWritesNothing()
{
    map_projection_reference_s ref;
    // A newly constructed reference counts as not initialized until map_projection_init has been
    // called on it.
    QVERIFY(!map_projection_initialized(&ref));
    // Arbitrary marker values: after the failed call with its -1 result they must still be there,
    // so a caller's previous outputs survive.
    float x = 12, y = 34;
    QCOMPARE(map_projection_project(&ref, 47.0, 8.0, &x, &y), -1);
    QCOMPARE(x, 12.0f);
    QCOMPARE(y, 34.0f);
    double lat = 56, lon = 78;
    QCOMPARE(map_projection_reproject(&ref, 10, 10, &lat, &lon), -1);
    QCOMPARE(lat, 56.0);
    QCOMPARE(lon, 78.0);
}

void PathGeodesyTest::distanceAndBearing_data()
{
    QTest::addColumn<double>("latNext");
    QTest::addColumn<double>("lonNext");
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("bearing");
    // from (0, 0)
    QTest::newRow("north") << 0.01 << 0.0 << 0.01 * kMetresPerDegree << 0.0;
    QTest::newRow("east") << 0.0 << 0.01 << 0.01 * kMetresPerDegree << M_PI / 2;
    // Due south is expected as -pi, not +pi, in line with the half-open range of wrap_pi. The test
    // takes a plain difference, so +pi would fail although it is the same direction.
    QTest::newRow("south") << -0.01 << 0.0 << 0.01 * kMetresPerDegree << -M_PI;
    QTest::newRow("west") << 0.0 << -0.01 << 0.01 * kMetresPerDegree << -M_PI / 2;
    QTest::newRow("one degree") << 1.0 << 0.0 << kMetresPerDegree << 0.0;
}

void PathGeodesyTest::distanceAndBearing()
{
    QFETCH(double, latNext);
    QFETCH(double, lonNext);
    QFETCH(double, distance);
    QFETCH(double, bearing);
    const float d = get_distance_to_next_waypoint(0.0, 0.0, latNext, lonNext);
    // The tolerance is relative, 0.1 percent: about 1.1 m for the rows of 0.01 degrees (1112 m)
    // and about 111 m for the one of a full degree.
    QVERIFY2(std::fabs(d - distance) < 1e-3 * distance, qPrintable(QString::number(d)));
    const float b = get_bearing_to_next_waypoint(0.0, 0.0, latNext, lonNext);
    QVERIFY2(std::fabs(b - bearing) < 1e-4, qPrintable(QString::number(b)));
}

void PathGeodesyTest::identicalPoints()
{
    QCOMPARE(get_distance_to_next_waypoint(47.1, 8.2, 47.1, 8.2), 0.0f);
    // The direction between identical points is undefined, so the value is fixed by convention:
    // zero, and not NaN.
    QCOMPARE(get_bearing_to_next_waypoint(47.1, 8.2, 47.1, 8.2), 0.0f);
}

void PathGeodesyTest::destinationPoint_data()
{
    QTest::addColumn<float>("bearing");
    QTest::addColumn<float>("distance");
    QTest::addColumn<float>("sameAsBearing");
    QTest::addColumn<float>("sameAsDistance");
    QTest::newRow("full turn is north") << 2.0f * math::kPi << 100.0f << 0.0f << 100.0f;
    // The sign of the distance is dropped: -100 m at bearing 1.0 gives the same point as +100 m at
    // bearing 1.0, not the point in the opposite direction.
    QTest::newRow("negative distance") << 1.0f << -100.0f << 1.0f << 100.0f;
    QTest::newRow("negative bearing") << -math::kPi / 2.0f << 250.0f << 1.5f * math::kPi << 250.0f;
}

void PathGeodesyTest::destinationPoint()
{
    QFETCH(float, bearing);
    QFETCH(float, distance);
    QFETCH(float, sameAsBearing);
    QFETCH(float, sameAsDistance);

    double lat = 0, lon = 0, latRef = 0, lonRef = 0;
    waypoint_from_heading_and_distance(47.0, 8.0, bearing, distance, &lat, &lon);
    waypoint_from_heading_and_distance(47.0, 8.0, sameAsBearing, sameAsDistance, &latRef, &lonRef);
    // 1e-6 degrees is about 0.11 m of latitude, so the two ways of writing the same destination
    // must practically coincide.
    QVERIFY(std::fabs(lat - latRef) < 1e-6 && std::fabs(lon - lonRef) < 1e-6);

    // it lies at that distance and bearing; the outputs may alias the inputs
    QVERIFY(std::fabs(get_distance_to_next_waypoint(47.0, 8.0, lat, lon) - sameAsDistance) < 2.0f);
    double latInPlace = 47.0, lonInPlace = 8.0;
    // With the outputs aliasing the inputs, a latitude stored before the longitude has been
    // computed from the old one would shift the result.
    waypoint_from_heading_and_distance(latInPlace, lonInPlace, bearing, distance, &latInPlace, &lonInPlace);
    QCOMPARE(latInPlace, lat);
    QCOMPARE(lonInPlace, lon);
}

void PathGeodesyTest::distance3d()
{
    double lat = 0, lon = 0;
    waypoint_from_heading_and_distance(47.0, 8.0, 0.7f, 30.0f, &lat, &lon);
    const float horizontal = get_distance_to_next_waypoint(47.0, 8.0, lat, lon);

    float dxy = 0, dz = 0;
    const float d = get_distance_to_point_global_wgs84(47.0, 8.0, 400.0f, lat, lon, 440.0f, &dxy, &dz);
    // (this one converts in double precision, the haversine above in single)
    QVERIFY2(std::fabs(dxy - horizontal) < 0.25f, qPrintable(QString("%1 %2").arg(dxy).arg(horizontal)));
    // The altitude difference is reported as a magnitude: 40 here for a target that is higher, and
    // 40 again below for one that is lower (100 to 60).
    QCOMPARE(dz, 40.0f);
    QVERIFY2(std::fabs(d - std::sqrt(dxy * dxy + 1600.0f)) < 1e-3f, qPrintable(QString::number(d)));
    // A 3-4-5 triangle: 30 m horizontally and 40 m vertically make 50 m. A horizontal error enters
    // the total at about 30/50 of its size.
    QVERIFY(std::fabs(d - 50.0f) < 1.0f);   // 30 m within single-precision rounding of the destination

    // exactly 30 m along a meridian (double-precision conversion here)
    const double dLat = 30.0 / kMetresPerDegree;
    const float exact = get_distance_to_point_global_wgs84(10.0, 20.0, 100.0f, 10.0 + dLat, 20.0, 60.0f, &dxy, &dz);
    QVERIFY2(std::fabs(exact - 50.0f) < 1e-3f, qPrintable(QString::number(exact)));
    QVERIFY(std::fabs(dxy - 30.0f) < 1e-3f);
    QCOMPARE(dz, 40.0f);
}

void PathGeodesyTest::l1Configuration()
{
    ECL_L1_Pos_Controller l1;
    QCOMPARE(l1.l1_ratio, 5.0f);
    QCOMPARE(l1.k_l1, 2.0f);
    QCOMPARE(l1.roll_limit, math::radians(30.0f));

    // damping first, then period: the ratio ends from the two new values
    l1.set_l1_damping(0.75f);
    l1.set_l1_period(20.0f);
    // The ratio is damping * period / pi = 0.75 * 20 / pi, about 4.77, and the gain is 4 *
    // damping^2 = 2.25.
    QVERIFY(std::fabs(l1.l1_ratio - 0.75f * 20.0f / math::kPi) < 1e-5f);
    QVERIFY(std::fabs(l1.k_l1 - 4.0f * 0.75f * 0.75f) < 1e-6f);
    // A large radius of 500 is cut down to the current L1 distance, while a small one of 5 is
    // returned as it is.
    QCOMPARE(l1.switch_distance(500.0f), l1.l1_distance);
    QCOMPARE(l1.switch_distance(5.0f), 5.0f);
}

void PathGeodesyTest::rollSetpoint_data()
{
    QTest::addColumn<float>("lateralAccel");
    QTest::addColumn<float>("rollLimitDeg");
    QTest::addColumn<float>("dt");
    QTest::addColumn<float>("slewDegPerS");
    QTest::addColumn<float>("previousDeg");
    QTest::addColumn<float>("expectedDeg");
    // The bank angle follows atan(lateral acceleration / g), so an acceleration equal to g gives
    // atan(1) = 45 degrees. Angles in this table are in degrees and are converted to radians in
    // the test.
    QTest::newRow("one g is 45 degrees") << 9.80665f << 60.0f << 0.0f << 0.0f << 0.0f << 45.0f;
    QTest::newRow("limited by roll limit") << 9.80665f << 30.0f << 0.0f << 0.0f << 0.0f << 30.0f;
    QTest::newRow("left bank") << -9.80665f << 60.0f << 0.0f << 0.0f << 0.0f << -45.0f;
    // 10 degrees per second over 0.5 s allow a change of 5 degrees, so the setpoint moves from 0
    // to 5 and not to the demanded 45. The slew limit applies only when both dt and the rate are
    // set, as the next two rows show.
    QTest::newRow("slew limited") << 9.80665f << 60.0f << 0.5f << 10.0f << 0.0f << 5.0f;
    QTest::newRow("no dt, no slew limit") << 9.80665f << 60.0f << 0.0f << 10.0f << 0.0f << 45.0f;
    QTest::newRow("no slew rate, no slew limit") << 9.80665f << 60.0f << 0.5f << 0.0f << 0.0f << 45.0f;
    // The previous setpoint is 12 rather than 0 so that keeping it can be told apart from
    // resetting it.
    QTest::newRow("NaN keeps the setpoint") << kNaN << 60.0f << 0.5f << 10.0f << 12.0f << 12.0f;
}

void PathGeodesyTest::rollSetpoint()
{
    QFETCH(float, lateralAccel);
    QFETCH(float, rollLimitDeg);
    QFETCH(float, dt);
    QFETCH(float, slewDegPerS);
    QFETCH(float, previousDeg);
    QFETCH(float, expectedDeg);

    ECL_L1_Pos_Controller l1;
    l1.roll_limit = math::radians(rollLimitDeg);
    l1.dt = dt;
    l1.roll_slew_rate = math::radians(slewDegPerS);
    l1.roll_setpoint = math::radians(previousDeg);
    // The acceleration is set directly, without a navigate call, so that the conversion to a roll
    // angle is tested apart from the guidance.
    l1.lateral_accel = lateralAccel;
    l1.update_roll_setpoint();
    QVERIFY2(std::fabs(math::degrees(l1.roll_setpoint) - expectedDeg) < 1e-3f, qPrintable(QString::number(math::degrees(l1.roll_setpoint))));
}

void PathGeodesyTest::waypointsCoincidingSteerTowardsB()
{
    ECL_L1_Pos_Controller l1;
    const PathVector2f B(47.0f, 8.0f);
    double lat = 0, lon = 0;
    waypoint_from_heading_and_distance(47.0, 8.0, math::kPi, 500.0f, &lat, &lon);   // 500 m south of B
    const PathVector2f P(static_cast<float>(lat), static_cast<float>(lon));

    // flying north, straight at B: no turn
    l1.navigate_waypoints(B, B, P, PathVector2f(10.0f, 0.0f));
    QVERIFY2(std::fabs(l1.lateral_accel) < 0.05f, qPrintable(QString::number(l1.lateral_accel)));

    // flying east with B to the north: turn left, hard
    l1.navigate_waypoints(B, B, P, PathVector2f(0.0f, 10.0f));
    // With the default gain 2 and ratio 5, a speed of 10 gives an L1 distance of 50 m and a full
    // demand of 2 * 100 / 50 = 4. B lies 90 degrees to the left, so about -4 is expected.
    QVERIFY2(l1.lateral_accel < -3.9f, qPrintable(QString::number(l1.lateral_accel)));
    QVERIFY(!l1.circle_mode);
    QVERIFY(l1.roll_setpoint < 0.0f);
}

void PathGeodesyTest::behindStartFliesToStart()
{
    // A at the origin, B 1 km north; the vehicle 200 m south and 100 m east of A,
    // flying north: farther than the L1 distance (50 m) from A and within 45 degrees
    // of the leg's backward extension, so it heads for A rather than for the leg
    ECL_L1_Pos_Controller l1;
    const float metresPerDegree = static_cast<float>(kMetresPerDegree);
    const PathVector2f A(10.0f, 20.0f);
    const PathVector2f B(10.0f + 1000.0f / metresPerDegree, 20.0f);
    const float cosLat = std::cos(math::radians(10.0f));
    // Away from the equator a degree of longitude is shorter by the cosine of the latitude, so 100
    // m east takes slightly more degrees there.
    const PathVector2f P(10.0f - 200.0f / metresPerDegree, 20.0f + 100.0f / (metresPerDegree * cosLat));

    l1.navigate_waypoints(A, B, P, PathVector2f(10.0f, 0.0f));
    // The default ratio of 5 times the ground speed of 10 m/s.
    QCOMPARE(l1.l1_distance, 50.0f);
    // k_l1 gs^2 / L1 sin(eta) with eta the angle to A: atan2(-1, 2)
    const float expected = 2.0f * 100.0f / 50.0f * std::sin(std::atan2(-1.0f, 2.0f));
    QVERIFY2(std::fabs(l1.lateral_accel - expected) < 0.02f, qPrintable(QString::number(l1.lateral_accel)));
}

void PathGeodesyTest::onLegNoCorrection()
{
    // on the leg and flying along it: no lateral demand; 30 m to its right: turn left
    ECL_L1_Pos_Controller l1;
    const float metresPerDegree = static_cast<float>(kMetresPerDegree);
    const PathVector2f A(0.0f, 0.0f);
    // On the equator a degree of longitude is as long as one of latitude, so the offsets below
    // need no cosine.
    const PathVector2f B(1000.0f / metresPerDegree, 0.0f);
    const PathVector2f onLeg(300.0f / metresPerDegree, 0.0f);
    l1.navigate_waypoints(A, B, onLeg, PathVector2f(10.0f, 0.0f));
    QVERIFY2(std::fabs(l1.lateral_accel) < 1e-3f, qPrintable(QString::number(l1.lateral_accel)));

    const PathVector2f right(300.0f / metresPerDegree, 30.0f / metresPerDegree);
    l1.navigate_waypoints(A, B, right, PathVector2f(10.0f, 0.0f));
    // Equal to 4 * -0.6 = -2.4. The vehicle flies parallel to the leg, so the whole angle comes
    // from the offset of 30 m to the right.
    const float expected = 4.0f * std::sin(std::asin(-0.6f));   // cross-track 30 m of an L1 distance of 50 m
    QVERIFY2(std::fabs(l1.lateral_accel - expected) < 0.02f, qPrintable(QString::number(l1.lateral_accel)));
}

void PathGeodesyTest::loiterCaptureAndTrack()
{
    ECL_L1_Pos_Controller l1;
    l1.set_l1_damping(0.75f);
    l1.set_l1_period(20.0f);
    const float metresPerDegree = static_cast<float>(kMetresPerDegree);
    const PathVector2f C(0.0f, 0.0f);

    // 2 km north of the centre, flying east: captures the centre
    l1.navigate_loiter(C, PathVector2f(2000.0f / metresPerDegree, 0.0f), 80.0f, 1, PathVector2f(0.0f, 15.0f));
    QVERIFY(!l1.circle_mode);

    // on the circle's northern point flying east, clockwise: tracks the circle with the
    // centripetal acceleration v^2/r to the right
    l1.navigate_loiter(C, PathVector2f(80.0f / metresPerDegree, 0.0f), 80.0f, 1, PathVector2f(0.0f, 15.0f));
    // The same controller is used for both calls, so circle_mode has to change from false to true
    // with the new position.
    QVERIFY(l1.circle_mode);
    // 15^2 / 80 = 2.81 m/s^2, positive because the centre is to the right when flying clockwise.
    QVERIFY2(std::fabs(l1.lateral_accel - 225.0f / 80.0f) < 0.15f, qPrintable(QString::number(l1.lateral_accel)));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(PathGeodesyTest)
#include "PathGeodesyTest.moc"
