/*
 * Checks the functions of gimbal_calculator as plain geometry, with no vehicle or link. Each data
 * function fills a table, and Qt Test runs its partner once per row, so both must agree on column
 * names and types. Where a calculation can be refused, rows carry a solution flag: false expects
 * an invalid coordinate and ends the row early, true has the resulting position checked. The
 * forward and reverse calculations are also run against each other, so a sign changed in just one
 * of them shows up.
 */
#include <QtTest>

#include "GimbalCalculator.h"

#include <cmath>

// The line-of-sight geometry: ground crossings over flat ground and the vehicle
// positions that see a ground point, with the cases that have no solution.

namespace {

// Has no altitude but is still a valid coordinate in Qt; tests that need a height set one on a
// copy.
const QGeoCoordinate kOrigin(47.3977, 8.5456);

QGeoCoordinate at(double altitude)
{
    QGeoCoordinate c = kOrigin;
    c.setAltitude(altitude);
    return c;
}

} // namespace

class GimbalCalculatorTest : public QObject
{
    Q_OBJECT

private slots:
    void imageVector_data();
    void imageVector();
    void groundCrossing_data();
    void groundCrossing();
    void vehicleFromCfov_data();
    void vehicleFromCfov();
    void imagePointAgreesWithCentre_data();
    void imagePointAgreesWithCentre();
    void imagePointRefusals_data();
    void imagePointRefusals();
};

void GimbalCalculatorTest::imageVector_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QVector3D>("expected");
    QTest::newRow("centre") << QPointF(0.5, 0.5) << QVector3D(1, 0, 0);
    // tan(45°) = 1: the right edge of a 90° field lies one unit to the right.
    QTest::newRow("right edge") << QPointF(1.0, 0.5) << QVector3D(1, 1, 0);
    // Image y grows downwards, and so does z of the vector. The top edge of a 60° field lies 30°
    // above the centre, hence -tan(30°) = -0.577; the left edge gives -tan(45°) = -1.
    QTest::newRow("top left") << QPointF(0.0, 0.0) << QVector3D(1, -1, -float(std::tan(M_PI / 6)));
}

void GimbalCalculatorTest::imageVector()
{
    QFETCH(QPointF, point);
    QFETCH(QVector3D, expected);
    const QVector3D v = gimbal_calculator::getImageVector(point, 90, 60);
    // qFuzzyCompare is relative and leaves no tolerance around zero. Adding 1 to each component
    // moves the expected zeros to 1, where rounding errors are tolerated.
    QVERIFY2(qFuzzyCompare(v + QVector3D(1, 1, 1), expected + QVector3D(1, 1, 1)), qPrintable(QStringLiteral("%1 %2 %3").arg(v.x()).arg(v.y()).arg(v.z())));
}

void GimbalCalculatorTest::groundCrossing_data()
{
    QTest::addColumn<double>("altitude");
    QTest::addColumn<double>("pitch");
    QTest::addColumn<double>("yaw");
    QTest::addColumn<bool>("solution");
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("azimuth");
    // The distance is the height over ground divided by the tangent of the downward angle: 100 /
    // tan(45°) = 100 m.
    QTest::newRow("45 down looking east") << 100.0 << -45.0 << 90.0 << true << 100.0 << 90.0;
    QTest::newRow("nadir within 0.1") << 100.0 << -90.05 << 0.0 << true << 0.0 << 0.0;
    QTest::newRow("looking up") << 100.0 << -0.05 << 0.0 << false << 0.0 << 0.0;
    // 100 / tan(0.2°) is about 28,600 m, over the 20 km limit.
    QTest::newRow("beyond 20 km") << 100.0 << -0.2 << 0.0 << false << 0.0 << 0.0;
    QTest::newRow("below ground") << -5.0 << -45.0 << 0.0 << false << 0.0 << 0.0;
    QTest::newRow("30 down north-west") << 50.0 << -30.0 << 315.0 << true << 50.0 / std::tan(M_PI / 6) << 315.0;
}

void GimbalCalculatorTest::groundCrossing()
{
    QFETCH(double, altitude);
    QFETCH(double, pitch);
    QFETCH(double, yaw);
    QFETCH(bool, solution);
    const float ground = 0.0f;
    const QGeoCoordinate crossing = gimbal_calculator::computeGroundCrossingCoordinateFlatEarth(at(altitude), 0, pitch, yaw, ground);
    QCOMPARE(crossing.isValid(), solution);
    // Rows without a solution carry zeros as distance and azimuth; these are fillers and must not
    // be compared.
    if (!solution) {
        return;
    }
    QFETCH(double, distance);
    QFETCH(double, azimuth);
    QCOMPARE(crossing.altitude(), 0.0);
    QVERIFY2(std::fabs(kOrigin.distanceTo(crossing) - distance) < 0.1, qPrintable(QString::number(kOrigin.distanceTo(crossing))));
    // At the nadir both points coincide and the azimuth between them has no meaning.
    if (distance > 0) {
        QVERIFY(std::fabs(kOrigin.azimuthTo(crossing) - azimuth) < 0.01);
    }
}

void GimbalCalculatorTest::vehicleFromCfov_data()
{
    QTest::addColumn<double>("cfovAltitude");
    QTest::addColumn<double>("pitch");
    QTest::addColumn<double>("yaw");
    QTest::addColumn<double>("vehicleMsl");
    QTest::addColumn<bool>("solution");
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("azimuth");
    // The vehicle stands behind the viewed point: looking north with yaw 0 puts it at azimuth 180,
    // and 100 m of height at 45° puts it 100 m away.
    QTest::newRow("45 down looking north") << 0.0 << -45.0 << 0.0 << 100.0 << true << 100.0 << 180.0;
    QTest::newRow("level camera") << 0.0 << 0.0 << 0.0 << 100.0 << false << 0.0 << 0.0;
    // 100 / tan(0.5°) is about 11,460 m, past the 10 km limit of this direction, which is half
    // that of the ground crossing.
    QTest::newRow("beyond 10 km") << 0.0 << -0.5 << 0.0 << 100.0 << false << 0.0 << 0.0;
    // No height difference gives a valid answer at distance 0, while 10 m below the point, in the
    // next row, is refused.
    QTest::newRow("vehicle at ground height") << 30.0 << -45.0 << 0.0 << 30.0 << true << 0.0 << 0.0;
    QTest::newRow("vehicle below ground") << 30.0 << -45.0 << 0.0 << 20.0 << false << 0.0 << 0.0;
    QTest::newRow("pitch above horizon") << 0.0 << 5.0 << 0.0 << 100.0 << false << 0.0 << 0.0;
    QTest::newRow("pitch beyond nadir") << 0.0 << -91.0 << 0.0 << 100.0 << false << 0.0 << 0.0;
    QTest::newRow("no yaw") << 0.0 << -45.0 << qQNaN() << 100.0 << false << 0.0 << 0.0;
    QTest::newRow("no vehicle altitude") << 0.0 << -45.0 << 0.0 << qQNaN() << false << 0.0 << 0.0;
}

void GimbalCalculatorTest::vehicleFromCfov()
{
    QFETCH(double, cfovAltitude);
    QFETCH(double, pitch);
    QFETCH(double, yaw);
    QFETCH(double, vehicleMsl);
    QFETCH(bool, solution);
    const QGeoCoordinate cfov = at(cfovAltitude);
    const QGeoCoordinate vehicle = gimbal_calculator::computeVehiclePositionFromCfov(cfov, pitch, yaw, vehicleMsl);
    QCOMPARE(vehicle.isValid(), solution);
    if (!solution) {
        return;
    }
    QFETCH(double, distance);
    QFETCH(double, azimuth);
    QVERIFY(std::fabs(vehicle.altitude() - vehicleMsl) < 0.01);
    QVERIFY2(std::fabs(cfov.distanceTo(vehicle) - distance) < 0.1, qPrintable(QString::number(cfov.distanceTo(vehicle))));
    if (distance > 0) {
        QVERIFY(std::fabs(cfov.azimuthTo(vehicle) - azimuth) < 0.01);
    }
    // Looking back from there along the same pitch and yaw finds the field-of-view centre.
    const QGeoCoordinate back = gimbal_calculator::computeGroundCrossingCoordinateFlatEarth(vehicle, 0, pitch, yaw, float(cfovAltitude));
    // A vehicle at ground height has no height to look down from, so the way back is checked just
    // for rows with a real distance.
    if (distance > 0) {
        QVERIFY(back.distanceTo(cfov) < 0.5);
    }
}

void GimbalCalculatorTest::imagePointAgreesWithCentre_data()
{
    QTest::addColumn<double>("pitch");
    QTest::addColumn<double>("yaw");
    QTest::newRow("45 down north") << -45.0 << 0.0;
    QTest::newRow("30 down east") << -30.0 << 90.0;
    QTest::newRow("60 down south-west") << -60.0 << 225.0;
}

void GimbalCalculatorTest::imagePointAgreesWithCentre()
{
    QFETCH(double, pitch);
    QFETCH(double, yaw);
    const QGeoCoordinate ground = at(0);
    const QGeoCoordinate fromCentre = gimbal_calculator::computeVehiclePositionFromCfov(ground, pitch, yaw, 100);
    const QGeoCoordinate fromImage = gimbal_calculator::computeVehiclePosition(QPointF(0.5, 0.5), ground, 0, pitch, yaw, 60, 40, 100);
    QVERIFY(fromCentre.isValid());
    QVERIFY(fromImage.isValid());
    // The two functions need not match exactly: at 30° down the vehicle is 173 m away, and less
    // than 3 m of difference is accepted.
    QVERIFY2(fromCentre.distanceTo(fromImage) < 3.0, qPrintable(QString::number(fromCentre.distanceTo(fromImage))));
    QVERIFY(std::fabs(fromImage.altitude() - 100) < 0.01);
}

void GimbalCalculatorTest::imagePointRefusals_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<double>("groundAltitude");
    QTest::addColumn<double>("pitch");
    QTest::addColumn<double>("vehicleMsl");
    QTest::addColumn<bool>("solution");
    QTest::newRow("x beyond the image") << QPointF(1.2, 0.5) << 0.0 << -45.0 << 100.0 << false;
    // A NaN altitude leaves the coordinate itself valid in Qt, so the refusal has to come from the
    // calculation.
    QTest::newRow("no ground altitude") << QPointF(0.5, 0.5) << qQNaN() << -45.0 << 100.0 << false;
    QTest::newRow("no pitch") << QPointF(0.5, 0.5) << 0.0 << qQNaN() << 100.0 << false;
    QTest::newRow("vehicle below ground") << QPointF(0.5, 0.5) << 50.0 << -45.0 << 10.0 << false;
    QTest::newRow("level view") << QPointF(0.5, 0.5) << 0.0 << 0.0 << 100.0 << false;
    QTest::newRow("shallow view beyond 10 km") << QPointF(0.5, 0.5) << 0.0 << -0.3 << 100.0 << false;
    // With equal heights the vehicle is at the ground point itself, even though the image point
    // 0.2, 0.7 is off the centre.
    QTest::newRow("at ground height") << QPointF(0.2, 0.7) << 100.0 << -45.0 << 100.0 << true;
}

void GimbalCalculatorTest::imagePointRefusals()
{
    QFETCH(QPointF, point);
    QFETCH(double, groundAltitude);
    QFETCH(double, pitch);
    QFETCH(double, vehicleMsl);
    QFETCH(bool, solution);
    QGeoCoordinate ground = kOrigin;
    ground.setAltitude(groundAltitude);
    const QGeoCoordinate vehicle = gimbal_calculator::computeVehiclePosition(point, ground, 0, pitch, 0, 60, 40, vehicleMsl);
    QCOMPARE(vehicle.isValid(), solution);
    if (solution) {
        QCOMPARE(vehicle, ground);
    }
}

QTEST_GUILESS_MAIN(GimbalCalculatorTest)
#include "tst_GimbalCalculator.moc"
