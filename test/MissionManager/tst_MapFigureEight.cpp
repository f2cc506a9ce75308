// The figure eight on the map: its size facts from their metadata, its 44-point path
// checked point by point against GeographicLib's direct and inverse problems on the
// sphere Qt measures on, the rotation arrows, and the minor radius's limits narrowed to
// what the active vehicle (a fake autopilot over loopback UDP) can loiter.

#include <cmath>

#include <GeographicLib/Geodesic.hpp>

#include <QSignalSpy>
#include <QtTest>

#include "FactMetaData.h"
#include "OrvMapFigureEight.h"
#include "PlanTransferSupport.h"

namespace {

// Computes where the points of the figure should lie with independent geodesic formulas and
// compares the path of OrvMapFigureEight with them. The helpers wrap the calculations on the
// sphere and unpack the figure's path of QVariants. The geometry cases set size, azimuth and
// centre and then read the path; other cases count or order the signals a setter causes. The last
// case brings up a station whose vehicle becomes the active one, since
// constrainRadiusToLoiterRadius takes no vehicle as an argument.
const QGeoCoordinate kCentre(45.4671, -73.7578);
// The flattening of 0 makes this a sphere, with the radius in metres. On a flattened ellipsoid the
// expected points would be off by far more than the 0.01 m allowed below.
const GeographicLib::Geodesic kSphere(6371007.2, 0);

// The point reached from a start after a distance in metres along an azimuth in degrees, clockwise
// from north. The azimuth need not be reduced to one turn: the geometry case passes 217.5 + 180 =
// 397.5. The result has no altitude.
QGeoCoordinate direct(const QGeoCoordinate& from, double distance, double azimuth)
{
    double lat = 0, lon = 0;
    kSphere.Direct(from.latitude(), from.longitude(), azimuth, distance, lat, lon);
    return QGeoCoordinate(lat, lon);
}

double distance(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    double s = 0;
    kSphere.Inverse(a.latitude(), a.longitude(), b.latitude(), b.longitude(), s);
    return s;
}

// The azimuth at a towards b. On a sphere the direction changes along the way, so the one at b
// (azi2) can differ; it is computed by the call but not used.
double bearing(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    double s = 0, azi1 = 0, azi2 = 0;
    kSphere.Inverse(a.latitude(), a.longitude(), b.latitude(), b.longitude(), s, azi1, azi2);
    return azi1;
}

// The difference of two bearings, within [-180, 180).
double angleBetween(double a, double b)
{
    // remainder rounds to the nearest whole turn, so bearings of 359 and 1 differ by -2 and not by
    // 358. Tolerance checks across north depend on this.
    return std::remainder(a - b, 360.0);
}

// Unpacks the variants so that QCOMPARE compares two paths as coordinates.
QList<QGeoCoordinate> points(const QVariantList& path)
{
    QList<QGeoCoordinate> list;
    for (const QVariant& point : path) {
        list << point.value<QGeoCoordinate>();
    }
    return list;
}

// The index must lie within the path, 0 to 43 for a computed figure. An empty path has no valid
// index.
QGeoCoordinate pathPoint(const OrvMapFigureEight& figure, int index)
{
    return figure.path().at(index).value<QGeoCoordinate>();
}

} // namespace

// Holds no state and needs no setup: each case makes its own figure.
class MapFigureEightTest : public QObject
{
    Q_OBJECT

private slots:
    void factsFromTheirMetadata();
    void pathWaitsForAFirstChange();
    void geometry_data();
    void geometry();
    void circlesTouchAtRatioTwo();
    void arrows();
    void flippingTheRotationMovesOnlyTheArrows();
    void headingRadians_data();
    void headingRadians();
    void altitudeOnlyCentreChangesNothing();
    void assignmentCopiesTheFigure();
    void outsideTheLimitsThereIsNoFigure();
    void loiterLimitsOfTheActiveVehicle_data();
    void loiterLimitsOfTheActiveVehicle();
};

void MapFigureEightTest::factsFromTheirMetadata()
{
    OrvMapFigureEight figure;
    Fact* minor = figure.minorRadius();
    Fact* ratio = figure.majorOverMinorRatio();
    QCOMPARE(minor->name(), QStringLiteral("Minor Radius"));
    QCOMPARE(ratio->name(), QStringLiteral("Radius Ratio"));
    QCOMPARE(minor->rawValue().toDouble(), 100.0);
    // With the minor radius of 100 this gives a major radius of 250, the numbers behind the fixed
    // distances in later cases.
    QCOMPARE(ratio->rawValue().toDouble(), 2.5);
    QCOMPARE(minor->metaData()->shortDescription(), QStringLiteral("Minor Radius of the figure of eight"));
    QCOMPARE(ratio->metaData()->shortDescription(), QStringLiteral("Ratio between the major radius and the minor radius of the figure"));
    QCOMPARE(minor->metaData()->rawMin().toDouble(), 50.0);
    QCOMPARE(ratio->metaData()->rawMin().toDouble(), 2.0);
    QCOMPARE(minor->metaData()->decimalPlaces(), 1);
    QCOMPARE(ratio->metaData()->decimalPlaces(), 1);
    QCOMPARE(minor->metaData()->rawUnits(), QStringLiteral("m"));
    QCOMPARE(ratio->metaData()->rawUnits(), QStringLiteral("m"));
    QCOMPARE(minor->metaData()->type(), FactMetaData::Double);
    // No maximum: any value above the minimum is accepted.
    QVERIFY(minor->validate(QStringLiteral("100000"), false).isEmpty());
    // validate returns the error text, empty when the value is accepted; 49 is just below the
    // minimum of 50.
    QVERIFY(!minor->validate(QStringLiteral("49"), false).isEmpty());
    // The metadata belongs to the figure.
    QCOMPARE(minor->metaData()->parent(), &figure);
    QCOMPARE(figure.property("minorRadius").value<Fact*>(), minor);
}

void MapFigureEightTest::pathWaitsForAFirstChange()
{
    OrvMapFigureEight figure;
    QVERIFY(figure.path().isEmpty());
    QVERIFY(!figure.center().isValid());
    QCOMPARE(figure.azimuth(), 0.0);
    QVERIFY(figure.clockwiseRotation());
    QVERIFY(!figure.topLeftRotationInd().isValid());

    // Both handlers write to one list, because separate spies would give the counts but not which
    // signal came first.
    QStringList order;
    connect(&figure, &OrvMapFigureEight::pathChanged, this, [&] { order << "path"; });
    connect(&figure, &OrvMapFigureEight::indicatorDirectionChanged, this, [&] { order << "arrows"; });
    QSignalSpy centre(&figure, &OrvMapFigureEight::centerChanged);
    figure.setCenter(kCentre);
    QCOMPARE(centre.count(), 1);
    // The path is announced before the arrows, so a listener to the arrows already finds the new
    // path.
    QCOMPARE(order, (QStringList { "path", "arrows" }));
    QCOMPARE(figure.path().count(), 44);

    // The path follows the size facts.
    order.clear();
    figure.minorRadius()->setRawValue(80.0);
    QCOMPARE(order, (QStringList { "path", "arrows" }));
    // The circle's centre now lies 80 * 2.5 - 80 = 120 m north of the figure's centre, and the
    // first point must be one minor radius of 80 m away from it.
    QVERIFY(qAbs(distance(pathPoint(figure, 0), direct(kCentre, 120, 0)) - 80) < 0.01);
}

void MapFigureEightTest::geometry_data()
{
    QTest::addColumn<double>("minor");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("azimuth");
    QTest::newRow("defaults, north") << 100.0 << 2.5 << 0.0;
    QTest::newRow("defaults, east") << 100.0 << 2.5 << 90.0;
    // Neither the default sizes nor a main compass direction, so swapped axes or a fixed size in
    // the calculation would show.
    QTest::newRow("long and slanted") << 60.0 << 4.0 << 217.5;
}

void MapFigureEightTest::geometry()
{
    QFETCH(double, minor);
    QFETCH(double, ratio);
    QFETCH(double, azimuth);

    OrvMapFigureEight figure;
    figure.minorRadius()->setRawValue(minor);
    figure.majorOverMinorRatio()->setRawValue(ratio);
    figure.setAzimuthDegrees(azimuth);
    figure.setCenter(kCentre);

    // Distance from the figure's centre to the centre of either circle: major minus minor radius,
    // 250 - 100 = 150 with the defaults.
    const double d = minor * ratio - minor;
    // The straight leg from the centre to a tangent point. With the radius it forms a right
    // triangle whose hypotenuse is d: sqrt(150² - 100²) is about 111.8. The ratio must be at least
    // 2, or the root has no real value.
    const double tangent = std::sqrt(d * d - minor * minor);
    // Angle in degrees between the figure's axis and a leg: asin(100 / 150) is about 41.8.
    const double theta = std::asin(minor / d) * 180 / M_PI;
    const QGeoCoordinate c1 = direct(kCentre, d, azimuth);
    const QGeoCoordinate c2 = direct(kCentre, d, azimuth + 180);
    // T1 is on the circle ahead and T3 on the one behind, both on the same side of the axis. The
    // leg that leaves the first circle crosses the centre and arrives at T3.
    const QGeoCoordinate t1 = direct(kCentre, tangent, azimuth + theta);
    const QGeoCoordinate t3 = direct(kCentre, tangent, azimuth - theta + 180);
    // An arc covers the half circle plus theta at both ends, and its 21 points leave 20 steps:
    // (83.6 + 180) / 20 is about 13.2 degrees with the defaults.
    const double step = (2 * theta + 180) / 20;

    const QVariantList path = figure.path();
    QCOMPARE(path.count(), 44);
    // The last point repeats the first and closes the figure. In all: 21 points of an arc, T3 as
    // the end of the leg, 21 points of the other arc and the closing point.
    QCOMPARE(pathPoint(figure, 0), pathPoint(figure, 43));
    QVERIFY(distance(pathPoint(figure, 0), t1) < 0.01);
    QVERIFY(distance(pathPoint(figure, 21), t3) < 0.01);
    // T3 appears twice in a row, as the end of the leg (21) and as the start of the second arc
    // (22).
    QVERIFY(distance(pathPoint(figure, 22), t3) < 0.01);

    // The first circle ahead of the centre, swept with falling bearings from T1; the
    // second behind it, swept with rising bearings from T3.
    for (int n = 0; n < 21; n++) {
        const QGeoCoordinate first = pathPoint(figure, n);
        QVERIFY2(qAbs(distance(c1, first) - minor) < 0.01, qPrintable(QStringLiteral("point %1").arg(n)));
        // Bearings are compared through angleBetween, because subtracting n * step can take the
        // expected value below -180.
        QVERIFY(qAbs(angleBetween(bearing(c1, first), bearing(c1, t1) - n * step)) < 0.01);
        const QGeoCoordinate second = pathPoint(figure, 22 + n);
        QVERIFY2(qAbs(distance(c2, second) - minor) < 0.01, qPrintable(QStringLiteral("point %1").arg(22 + n)));
        QVERIFY(qAbs(angleBetween(bearing(c2, second), bearing(c2, t3) + n * step)) < 0.01);
    }
    // The legs touch the circles: the tangent length and the radius meet at a right angle.
    QVERIFY(qAbs(distance(kCentre, pathPoint(figure, 0)) - tangent) < 0.01);
    // The far ends of the figure lie at the major radius.
    double farthest = 0;
    for (const QVariant& point : path) {
        farthest = qMax(farthest, distance(kCentre, point.value<QGeoCoordinate>()));
    }
    // The middle point of an arc lies straight away from the centre, at d plus the minor radius:
    // 150 + 100 = 250. The tolerance is 2 m for a minor radius of 100.
    QVERIFY(qAbs(farthest - minor * ratio) < minor * 0.02);
}

void MapFigureEightTest::circlesTouchAtRatioTwo()
{
    OrvMapFigureEight figure;
    // Now d = 200 - 100 equals the minor radius, so the tangent length is 0, theta is 90 degrees
    // and a step is 360 / 20 = 18 degrees.
    figure.majorOverMinorRatio()->setRawValue(2.0);
    figure.setCenter(kCentre);
    QCOMPARE(figure.path().count(), 44);
    // No legs: both tangent points are the centre, and each arc goes all the way round.
    QVERIFY(distance(pathPoint(figure, 0), kCentre) < 0.01);
    QVERIFY(distance(pathPoint(figure, 21), kCentre) < 0.01);
    QVERIFY(distance(pathPoint(figure, 20), kCentre) < 0.01);
    QVERIFY(distance(pathPoint(figure, 42), kCentre) < 0.01);
    // Ten steps of 18 degrees are half a turn from the centre, which gives the far end at 200 m.
    // Point 32 is the same place on the second arc, 22 + 10.
    QVERIFY(distance(pathPoint(figure, 10), direct(kCentre, 200, 0)) < 0.01);
    QVERIFY(distance(pathPoint(figure, 32), direct(kCentre, 200, 180)) < 0.01);
}

void MapFigureEightTest::arrows()
{
    OrvMapFigureEight figure;
    figure.setAzimuthDegrees(30);
    figure.setCenter(kCentre);

    // 150 is again 100 * 2.5 - 100, this time along the azimuth of 30.
    const QGeoCoordinate c1 = direct(kCentre, 150, 30);
    const QGeoCoordinate top = figure.topLeftRotationInd();
    const QGeoCoordinate bottom = figure.bottomRightRotationInd();
    QVERIFY(qAbs(distance(c1, top) - 100) < 0.01);
    // Point 17 of the first arc.
    QVERIFY(distance(top, pathPoint(figure, 17)) < 0.01);
    // The second arrow is the first one mirrored through the centre: same distance, opposite
    // bearing.
    QVERIFY(qAbs(distance(kCentre, bottom) - distance(kCentre, top)) < 0.01);
    QVERIFY(qAbs(angleBetween(bearing(kCentre, bottom), bearing(kCentre, top) + 180)) < 0.01);
    // Moving clockwise on a circle means heading 90 degrees to the right of the outward radius,
    // which is the direction of the arrow.
    QVERIFY(qAbs(angleBetween(figure.rotationIndDirection(), bearing(c1, top) + 90)) < 0.01);
}

void MapFigureEightTest::flippingTheRotationMovesOnlyTheArrows()
{
    OrvMapFigureEight figure;
    figure.setCenter(kCentre);
    const QVariantList path = figure.path();
    const double direction = figure.rotationIndDirection();

    QSignalSpy pathSpy(&figure, &OrvMapFigureEight::pathChanged);
    QSignalSpy arrowSpy(&figure, &OrvMapFigureEight::indicatorDirectionChanged);
    QSignalSpy rotation(&figure, &OrvMapFigureEight::clockWiseRotationChanged);
    figure.setClockwiseRotation(false);
    // Exactly 180 less, not reduced to a range of one turn, so that flipping back restores the
    // very same number.
    QCOMPARE(figure.rotationIndDirection(), direction - 180);
    QCOMPARE(points(figure.path()), points(path));
    // Setting the value it already has must not signal; the count below stays at 1.
    figure.setClockwiseRotation(false);
    QCOMPARE(rotation.count(), 1);
    figure.setClockwiseRotation(true);
    QCOMPARE(figure.rotationIndDirection(), direction);
    QCOMPARE(pathSpy.count(), 0);
    // One signal for each real change, to false and back to true. The repeated call adds none.
    QCOMPARE(arrowSpy.count(), 2);

    // A path computed counter-clockwise has the arrows the other way from the start.
    OrvMapFigureEight counter;
    // Set while there is no path yet, so the flag has to be taken into account when setCenter
    // computes the first one.
    counter.setClockwiseRotation(false);
    counter.setCenter(kCentre);
    QCOMPARE(points(counter.path()), points(path));
    // Compared modulo a full turn, as adding and subtracting 180 describe the same direction with
    // numbers 360 apart.
    QVERIFY(qAbs(angleBetween(counter.rotationIndDirection(), direction + 180)) < 1e-9);
}

void MapFigureEightTest::headingRadians_data()
{
    QTest::addColumn<double>("azimuth");
    QTest::addColumn<double>("radians");
    QTest::newRow("90") << 90.0 << M_PI / 2;
    QTest::newRow("270") << 270.0 << -M_PI / 2;
    QTest::newRow("0") << 0.0 << 0.0;
    // Whole turns are removed first: 540 - 360 = 180 gives +pi, and -450 + 360 = -90 gives -pi /
    // 2. A half turn comes out positive.
    QTest::newRow("540") << 540.0 << M_PI;
    QTest::newRow("-450") << -450.0 << -M_PI / 2;
}

void MapFigureEightTest::headingRadians()
{
    QFETCH(double, azimuth);
    QFETCH(double, radians);
    OrvMapFigureEight figure;
    figure.setAzimuthDegrees(azimuth);
    QVERIFY2(qAbs(figure.getHeadingRadians() - radians) < 1e-12, qPrintable(QString::number(figure.getHeadingRadians())));
    // The azimuth itself is kept as given.
    QCOMPARE(figure.azimuth(), azimuth);
}

void MapFigureEightTest::altitudeOnlyCentreChangesNothing()
{
    OrvMapFigureEight figure;
    figure.setCenter(kCentre);
    QSignalSpy centre(&figure, &OrvMapFigureEight::centerChanged);
    QSignalSpy path(&figure, &OrvMapFigureEight::pathChanged);
    // Same latitude and longitude with an altitude: no change for a flat figure, so nothing is
    // signalled and the altitude is not stored either.
    figure.setCenter(QGeoCoordinate(kCentre.latitude(), kCentre.longitude(), 250));
    // 0 is the azimuth the figure already has, so this call must be silent too.
    figure.setAzimuthDegrees(0);
    QCOMPARE(centre.count(), 0);
    QCOMPARE(path.count(), 0);
    QVERIFY(qIsNaN(figure.center().altitude()));

    // A millionth of a degree, about 0.11 m, is small but still a move that must rebuild the path.
    figure.setCenter(QGeoCoordinate(kCentre.latitude() + 1e-6, kCentre.longitude()));
    QCOMPARE(centre.count(), 1);
    QCOMPARE(path.count(), 1);
}

void MapFigureEightTest::assignmentCopiesTheFigure()
{
    OrvMapFigureEight source;
    // Every property gets a value other than its default, so one forgotten by the assignment would
    // be found.
    source.setCenter(kCentre);
    source.setAzimuthDegrees(45);
    source.minorRadius()->setRawValue(70.0);
    source.majorOverMinorRatio()->setRawValue(3.0);
    source.setClockwiseRotation(false);

    OrvMapFigureEight copy;
    copy = source;
    QCOMPARE(copy.center(), source.center());
    QCOMPARE(copy.azimuth(), 45.0);
    QCOMPARE(copy.minorRadius()->rawValue().toDouble(), 70.0);
    QCOMPARE(copy.majorOverMinorRatio()->rawValue().toDouble(), 3.0);
    QVERIFY(!copy.clockwiseRotation());
    QCOMPARE(points(copy.path()), points(source.path()));
    QCOMPARE(copy.rotationIndDirection(), source.rotationIndDirection());
}

void MapFigureEightTest::outsideTheLimitsThereIsNoFigure()
{
    // Below the ratio's minimum the circles overlap: no points rather than points nowhere.
    OrvMapFigureEight figure;
    figure.setCenter(kCentre);
    QSignalSpy path(&figure, &OrvMapFigureEight::pathChanged);
    // setRawValue stores 1.5 although the metadata's minimum is 2; only validate refuses. Here d =
    // 50 is less than the radius of 100, so neither the tangent length nor theta exists.
    figure.majorOverMinorRatio()->setRawValue(1.5);
    // Losing the path is signalled like any other change, so a view can remove the old figure.
    QCOMPARE(path.count(), 1);
    QVERIFY(figure.path().isEmpty());
    QVERIFY(!figure.topLeftRotationInd().isValid());
    figure.minorRadius()->setRawValue(0.0);
    QVERIFY(figure.path().isEmpty());

    // Both values must be back within their limits before the path returns; after this line alone
    // the ratio is still 1.5.
    figure.minorRadius()->setRawValue(100.0);
    figure.majorOverMinorRatio()->setRawValue(2.5);
    QCOMPARE(figure.path().count(), 44);
    for (const QVariant& point : figure.path()) {
        // A coordinate made from NaN is not valid, so this catches a path of 44 useless points
        // that the count alone would accept.
        QVERIFY(point.value<QGeoCoordinate>().isValid());
    }
}

void MapFigureEightTest::loiterLimitsOfTheActiveVehicle_data()
{
    QTest::addColumn<int>("vehicleType");
    // An invalid QVariant means that the fake autopilot does not get the parameter at all, which
    // differs from a value of 0.
    QTest::addColumn<QVariant>("loiterRadius");     // NAV_LOITER_RAD, none when invalid
    QTest::addColumn<QVariant>("orbitMax");         // MC_ORBIT_RAD_MAX, none when invalid
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");            // NaN: the maximum stays unset

    QTest::newRow("multi-rotor with an orbit limit") << int(MAV_TYPE_QUADROTOR) << QVariant() << QVariant(400.0f) << 3.0 << 400.0;
    QTest::newRow("multi-rotor without") << int(MAV_TYPE_QUADROTOR) << QVariant() << QVariant() << 3.0 << qQNaN();
    QTest::newRow("fixed wing") << int(MAV_TYPE_FIXED_WING) << QVariant(80.0f) << QVariant() << 80.0 << qQNaN();
    // Without the parameter the minimum is 100, not the 50 of the metadata.
    QTest::newRow("fixed wing without its loiter radius") << int(MAV_TYPE_FIXED_WING) << QVariant() << QVariant() << 100.0 << qQNaN();
}

void MapFigureEightTest::loiterLimitsOfTheActiveVehicle()
{
    QFETCH(int, vehicleType);
    QFETCH(QVariant, loiterRadius);
    QFETCH(QVariant, orbitMax);
    QFETCH(double, minimum);
    QFETCH(double, maximum);

    OrvMapFigureEight figure;
    figure.setCenter(kCentre);
    // Away from the default of 100, so the return to the default after the limits are applied can
    // be seen.
    figure.minorRadius()->setRawValue(180.0);
    // Without an active vehicle nothing changes.
    figure.constrainRadiusToLoiterRadius();
    QCOMPARE(figure.minorRadius()->rawValue().toDouble(), 180.0);
    QCOMPARE(figure.minorRadius()->metaData()->rawMin().toDouble(), 50.0);

    // Made only after the call above, which needs a moment without an active vehicle.
    PlanStation station;
    station.fake.setVehicleType(static_cast<MAV_TYPE>(vehicleType), MAV_AUTOPILOT_PX4);
    // Parameters are added before the station starts, so that they are there when the vehicle
    // loads its list.
    if (loiterRadius.isValid()) {
        station.params.addParameter(1, QStringLiteral("NAV_LOITER_RAD"), MAV_PARAM_TYPE_REAL32, loiterRadius);
    }
    if (orbitMax.isValid()) {
        station.params.addParameter(1, QStringLiteral("MC_ORBIT_RAD_MAX"), MAV_PARAM_TYPE_REAL32, orbitMax);
    }
    QVERIFY(station.start());
    // The vehicle becomes active through events, so this keeps the event loop running for up to 5
    // s. Limits read earlier would find no vehicle.
    QTRY_COMPARE_WITH_TIMEOUT(station.fixture.manager.activeVehicle(), station.vehicle, 5000);
    QVERIFY(station.vehicle->parameterManager()->parametersReady());

    // Remembered because the rows without a reported maximum expect exactly this value afterwards.
    const double maximumBefore = figure.minorRadius()->metaData()->rawMax().toDouble();
    QSignalSpy path(&figure, &OrvMapFigureEight::pathChanged);
    figure.constrainRadiusToLoiterRadius();
    QCOMPARE(figure.minorRadius()->metaData()->rawMin().toDouble(), minimum);
    QCOMPARE(figure.minorRadius()->metaData()->rawMax().toDouble(), qIsNaN(maximum) ? maximumBefore : maximum);
    // The radius goes back to its default, and the figure with it.
    QCOMPARE(figure.minorRadius()->rawValue().toDouble(), 100.0);
    // The radius going from 180 to 100 rebuilds the path once; changing the limits adds no signal.
    QCOMPARE(path.count(), 1);
    // The limits are the editors' to keep; the value itself is not clamped.
    QVERIFY(!figure.minorRadius()->validate(QString::number(minimum - 1), false).isEmpty());
}

QTEST_GUILESS_MAIN(MapFigureEightTest)
#include "tst_MapFigureEight.moc"
