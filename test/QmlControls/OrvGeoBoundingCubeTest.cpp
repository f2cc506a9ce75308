// The geographic bounding box of plan items: validity, centre, sizes, its outline with
// and without clipping, and boxes across the ±180° meridian.

#include <QtTest>

#include "OrvGeoBoundingCube.h"

// pointNW holds the highest latitude and altitude, pointSE the lowest. Longitude runs eastwards
// from pointNW to pointSE, so a western edge with the larger number means a box across the
// meridian, not an inverted one.
class OrvGeoBoundingCubeTest : public QObject
{
    Q_OBJECT

private slots:
    void resetBoxIsInvalid();
    void validity_data();
    void validity();
    void sizesAndCentre();
    void outlineAndClipping();
    void acrossTheAntimeridian();
    void comparison();
};

// An invalid box reports zero sizes, an invalid centre and an empty outline, so callers can query
// it without checking first.
void OrvGeoBoundingCubeTest::resetBoxIsInvalid()
{
    OrvGeoBoundingCube cube;
    QVERIFY(!cube.isValid());
    QVERIFY(!cube.center().isValid());
    QCOMPARE(cube.width(), 0.0);
    QCOMPARE(cube.height(), 0.0);
    QCOMPARE(cube.area(), 0.0);
    QCOMPARE(cube.radius(), 0.0);
    QVERIFY(cube.polygon2D().isEmpty());

    // Widened over points and reset again.
    cube.pointNW = QGeoCoordinate(10, 20, 100);
    cube.pointSE = QGeoCoordinate(9, 21, 0);
    QVERIFY(cube.isValid());
    cube.reset();
    QVERIFY(!cube.isValid());
    // The reset corners are deliberately inside out: north at -90, south at 90, and likewise for
    // longitude and altitude. Taking the minimum or maximum with a first real point then replaces
    // each of them.
    QCOMPARE(cube.pointNW, QGeoCoordinate(-90, 180, 1000000));
    QCOMPARE(cube.pointSE, QGeoCoordinate(90, -180, -1000000));
}

// Both corners must be valid, the northern latitude strictly greater and the longitudes different.
// Altitude is optional.
void OrvGeoBoundingCubeTest::validity_data()
{
    QTest::addColumn<QGeoCoordinate>("nw");
    QTest::addColumn<QGeoCoordinate>("se");
    QTest::addColumn<bool>("valid");
    QTest::newRow("ordinary") << QGeoCoordinate(47.4, 8.5, 50) << QGeoCoordinate(47.3, 8.6, 0) << true;
    QTest::newRow("same latitude") << QGeoCoordinate(47.4, 8.5) << QGeoCoordinate(47.4, 8.6) << false;
    QTest::newRow("same longitude") << QGeoCoordinate(47.4, 8.5) << QGeoCoordinate(47.3, 8.5) << false;
    QTest::newRow("latitudes inverted") << QGeoCoordinate(47.3, 8.5) << QGeoCoordinate(47.4, 8.6) << false;
    QTest::newRow("corner invalid") << QGeoCoordinate() << QGeoCoordinate(47.3, 8.6) << false;
    QTest::newRow("across 180") << QGeoCoordinate(-16.0, 179.5) << QGeoCoordinate(-17.0, -179.5) << true;
}

void OrvGeoBoundingCubeTest::validity()
{
    QFETCH(QGeoCoordinate, nw);
    QFETCH(QGeoCoordinate, se);
    QFETCH(bool, valid);
    QCOMPARE(OrvGeoBoundingCube(nw, se).isValid(), valid);
}

// The centre averages all three coordinates, altitude included: (120 + 20) / 2 = 70. Width is
// measured along the northern edge and height along the western one.
void OrvGeoBoundingCubeTest::sizesAndCentre()
{
    const QGeoCoordinate nw(47.40, 8.50, 120);
    const QGeoCoordinate se(47.38, 8.53, 20);
    OrvGeoBoundingCube cube(nw, se);
    QCOMPARE(cube.center(), QGeoCoordinate(47.39, 8.515, 70));
    const double width = nw.distanceTo(QGeoCoordinate(47.40, 8.53));
    const double height = nw.distanceTo(QGeoCoordinate(47.38, 8.50));
    QCOMPARE(cube.width(), width);
    QCOMPARE(cube.height(), height);
    QVERIFY(qAbs(cube.height() - 2224) < 5);   // 0.02° of latitude
    // Lengths are in metres, while the area is in square kilometres, hence the division by 1000
    // for each side.
    QCOMPARE(cube.area(), (height / 1000) * (width / 1000));
    // Half the diagonal, so a circle of this radius around the centre roughly encloses the box.
    QCOMPARE(cube.radius(), nw.distanceTo(se) / 2);
}

void OrvGeoBoundingCubeTest::outlineAndClipping()
{
    // About 10 km²: 0.0284° of latitude (3.16 km) by 3.16 km of longitude at 47.4°.
    const QGeoCoordinate nw(47.4142, 8.50, 300);
    const QGeoCoordinate se(47.3858, 8.5419, 100);
    OrvGeoBoundingCube cube(nw, se);
    QVERIFY(qAbs(cube.area() - 10.0) < 0.2);

    // The limit of 20 km² exceeds the area, so the box's own corners come back: a closed ring with
    // NW at index 0, SE at index 2 and NW repeated at the end, all at the lower altitude.
    const QList<QGeoCoordinate> own = cube.polygon2D(20);
    QCOMPARE(own.count(), 5);
    QCOMPARE(own.first(), QGeoCoordinate(nw.latitude(), nw.longitude(), 100));
    QCOMPARE(own.last(), own.first());
    QCOMPARE(own[2], se);
    for (const QGeoCoordinate& point : own) {
        QCOMPARE(point.altitude(), 100.0);
    }
    QCOMPARE(cube.polygon2D(), own);

    // Clipped to 4 km²: a 2 km square around the centre.
    const QList<QGeoCoordinate> clipped = cube.polygon2D(4);
    QCOMPARE(clipped.count(), 5);
    const QGeoCoordinate centre = cube.center();
    const QGeoCoordinate clippedNW = clipped[0];
    const QGeoCoordinate clippedSE = clipped[2];
    // Half the diagonal of a 2 km square: 1000 m times the square root of 2 is 1414.2 m. The
    // azimuths of 315° and 135° place the corners exactly northwest and southeast.
    QVERIFY(qAbs(centre.distanceTo(clippedNW) - 1414.2) < 1.0);
    QVERIFY(qAbs(centre.distanceTo(clippedSE) - 1414.2) < 1.0);
    QVERIFY(qAbs(centre.azimuthTo(clippedNW) - 315.0) < 0.1);
    QVERIFY(qAbs(centre.azimuthTo(clippedSE) - 135.0) < 0.1);
    QVERIFY(qAbs(OrvGeoBoundingCube(clippedNW, clippedSE).area() - 4.0) < 0.05);
}

// A plan by Fiji: the box runs from 179.5° E eastwards across the meridian to 179.5° W.
void OrvGeoBoundingCubeTest::acrossTheAntimeridian()
{
    OrvGeoBoundingCube cube(QGeoCoordinate(-16.0, 179.5, 50), QGeoCoordinate(-17.0, -179.5, 0));
    QVERIFY(cube.crossesAntimeridian());
    const QGeoCoordinate centre = cube.center();
    QCOMPARE(centre.latitude(), -16.5);
    // 180 and -180 name the same meridian, so either sign is accepted.
    QVERIFY(qAbs(qAbs(centre.longitude()) - 180.0) < 1e-9);
    // One degree wide, not 359.
    const double degreeAtLatitude = QGeoCoordinate(-16.0, 0).distanceTo(QGeoCoordinate(-16.0, 1));
    QVERIFY(qAbs(cube.width() - degreeAtLatitude) < 1.0);
    // One degree each way at this latitude is about 111 km by 107 km, close to 11,900 km².
    QVERIFY(cube.area() > 10000 && cube.area() < 13000);
    QCOMPARE(cube.polygon2D().count(), 5);

    OrvGeoBoundingCube eastOf(QGeoCoordinate(-16.0, 179.0), QGeoCoordinate(-17.0, 179.9));
    QVERIFY(!eastOf.crossesAntimeridian());
}

// Altitude takes part in comparing two boxes. A box also compares with a list of points, which
// must equal its closed outline: without the repeated last point the two differ.
void OrvGeoBoundingCubeTest::comparison()
{
    OrvGeoBoundingCube a(QGeoCoordinate(1, 1, 5), QGeoCoordinate(0, 2, 0));
    OrvGeoBoundingCube b(a);
    QVERIFY(a == b);
    b.pointSE.setAltitude(1);
    QVERIFY(a != b);

    QList<QGeoCoordinate> outline = a.polygon2D();
    QVERIFY(a == outline);
    outline.removeLast();
    QVERIFY(!(a == outline));
}

QTEST_GUILESS_MAIN(OrvGeoBoundingCubeTest)
#include "OrvGeoBoundingCubeTest.moc"
