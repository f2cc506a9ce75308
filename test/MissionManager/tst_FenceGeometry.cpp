// The fence's own geometry: legs along, across and beside the edges of exclusion and
// inclusion squares and circles, and the legs and points of a flight over a fence of
// 10,000 corners, against GEOS laying the same shapes on the same plane; the edges such a
// fence's legs are weighed against are the few near them, not all of them.

#include "GeosFence.h"

#include "FenceGeometry.h"

#include <QRandomGenerator>
#include <QtMath>
#include <QtTest/QtTest>

namespace {

const QGeoCoordinate kOrigin(47.3977, 8.5456, 488);

// The plane of the tests: metres east (x) and north (y) of the origin, laid through Qt's
// own distances and azimuths.
QGeoCoordinate at(const QPointF& point)
{
    const double distance = std::hypot(point.x(), point.y());
    return distance > 0 ? kOrigin.atDistanceAndAzimuth(distance, qRadiansToDegrees(std::atan2(point.x(), point.y()))) : kOrigin;
}

// A fence shape on that plane: a circle (one point, its centre) or a polygon.
struct PlaneShape {
    bool inclusion;
    QList<QPointF> points;
    double radius;   // 0: a polygon
};

void lay(const QList<PlaneShape>& shapes, FenceGeometry& fence, GeosFence& reference)
{
    for (const PlaneShape& shape : shapes) {
        if (shape.radius > 0) {
            fence.addCircle(at(shape.points.first()), shape.radius, shape.inclusion);
            reference.addCircle(shape.points.first(), shape.radius, shape.inclusion);
        } else {
            QList<QGeoCoordinate> vertices;
            for (const QPointF& point : shape.points) {
                vertices << at(point);
            }
            fence.addPolygon(vertices, shape.inclusion);
            reference.addPolygon(shape.points, shape.inclusion);
        }
    }
}

int faultOf(FenceGeometry::Fault fault)
{
    return fault == FenceGeometry::InsideExclusion ? GeosFence::InsideExclusion
        : fault == FenceGeometry::OutsideInclusion ? GeosFence::OutsideInclusion
                                                   : GeosFence::None;
}

} // namespace

Q_DECLARE_METATYPE(QList<PlaneShape>)

class FenceGeometryTest : public QObject
{
    Q_OBJECT

private slots:
    void legsAtTheEdges_data();
    void legsAtTheEdges();
    void largeFenceMeetsOnlyNearbyEdges();
};

// Each row: the fence, a leg and what GEOS says of it (and of the leg's ends): the row's
// own expectation, checked against GEOS first.
void FenceGeometryTest::legsAtTheEdges_data()
{
    QTest::addColumn<QList<PlaneShape>>("fence");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<int>("fault");

    // An exclusion square from x 100 to 200 and y 200 to 300, 250 m from the origin.
    const PlaneShape square { false, { QPointF(100, 200), QPointF(200, 200), QPointF(200, 300), QPointF(100, 300) }, 0 };
    const PlaneShape circle { false, { QPointF(500, 500) }, 40 };
    const PlaneShape inclusion { true, { QPointF(-500, -500), QPointF(500, -500), QPointF(500, 500), QPointF(-500, 500) }, 0 };
    const QList<PlaneShape> exclusions { square, circle };
    const int none = GeosFence::None;
    const int through = GeosFence::InsideExclusion;
    const int out = GeosFence::OutsideInclusion;

    // Along each edge: it only touches the square, whichever edge it is.
    QTest::newRow("along the north edge, past both corners") << exclusions << QPointF(50, 300) << QPointF(250, 300) << none;
    QTest::newRow("along the south edge, past both corners") << exclusions << QPointF(50, 200) << QPointF(250, 200) << none;
    QTest::newRow("along the west edge, past both corners") << exclusions << QPointF(100, 150) << QPointF(100, 350) << none;
    QTest::newRow("along the east edge, past both corners") << exclusions << QPointF(200, 150) << QPointF(200, 350) << none;
    QTest::newRow("along the north edge, westward") << exclusions << QPointF(250, 300) << QPointF(50, 300) << none;
    QTest::newRow("along part of the north edge") << exclusions << QPointF(120, 300) << QPointF(180, 300) << none;
    QTest::newRow("along the east edge from a corner") << exclusions << QPointF(200, 200) << QPointF(200, 280) << none;
    QTest::newRow("half a metre inside the north edge") << exclusions << QPointF(50, 299.5) << QPointF(250, 299.5) << through;
    QTest::newRow("half a metre outside the north edge") << exclusions << QPointF(50, 300.5) << QPointF(250, 300.5) << none;
    QTest::newRow("half a metre inside the west edge") << exclusions << QPointF(100.5, 150) << QPointF(100.5, 350) << through;
    QTest::newRow("across the square") << exclusions << QPointF(50, 250) << QPointF(250, 250) << through;
    QTest::newRow("into the square, ending inside") << exclusions << QPointF(50, 250) << QPointF(150, 250) << through;
    QTest::newRow("from a corner across the square") << exclusions << QPointF(100, 200) << QPointF(200, 300) << through;
    QTest::newRow("touching a corner") << exclusions << QPointF(0, 300) << QPointF(200, 100) << none;
    QTest::newRow("cutting a corner") << exclusions << QPointF(50, 300) << QPointF(150, 150) << through;
    QTest::newRow("ending on the north edge") << exclusions << QPointF(150, 400) << QPointF(150, 300) << none;
    QTest::newRow("through the circle") << exclusions << QPointF(400, 500) << QPointF(600, 500) << through;
    QTest::newRow("touching the circle") << exclusions << QPointF(400, 540) << QPointF(600, 540) << none;
    QTest::newRow("half a metre inside the circle") << exclusions << QPointF(400, 539.5) << QPointF(600, 539.5) << through;
    // The inclusion's edge lies outside it as well.
    QTest::newRow("inside the inclusion") << QList<PlaneShape> { inclusion } << QPointF(-100, 400) << QPointF(100, 400) << none;
    QTest::newRow("along the inclusion's north edge") << QList<PlaneShape> { inclusion } << QPointF(-100, 500) << QPointF(100, 500) << out;
    QTest::newRow("out of the inclusion") << QList<PlaneShape> { inclusion } << QPointF(400, 400) << QPointF(600, 400) << out;
    QTest::newRow("from inside the inclusion to its edge") << QList<PlaneShape> { inclusion } << QPointF(0, 0) << QPointF(0, 500) << none;
}

void FenceGeometryTest::legsAtTheEdges()
{
    QFETCH(QList<PlaneShape>, fence);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(int, fault);

    FenceGeometry geometry;
    GeosFence reference;
    lay(fence, geometry, reference);
    QCOMPARE(int(reference.leg(from, to)), fault);
    QCOMPARE(faultOf(geometry.legFault(at(from), at(to))), fault);
    // The leg's ends, as points.
    for (const QPointF& end : { from, to }) {
        QCOMPARE(faultOf(geometry.pointFault(at(end))), int(reference.point(end)));
    }
}

// A fence of 10,000 corners (a boundary of 1.5 km walked by a surveyor: a circle, a metre
// in and out at every other corner) and two exclusion circles on it, and 3000 legs of 5 to
// 200 m about its edge and inside it. Each leg and each point is told as GEOS tells it,
// and weighing a leg meets the edges of the few cells along it and about its middles,
// never all 10,000.
void FenceGeometryTest::largeFenceMeetsOnlyNearbyEdges()
{
    constexpr int kCorners = 10000;
    constexpr int kLegs = 3000;
    QList<QPointF> corners;
    for (int i = 0; i < kCorners; ++i) {
        const double angle = 2 * M_PI * i / kCorners;
        const double radius = 1500 + (i % 2 == 0 ? 1.0 : -1.0);
        corners << QPointF(radius * std::sin(angle), radius * std::cos(angle));
    }
    FenceGeometry geometry;
    GeosFence reference;
    lay({ PlaneShape { true, corners, 0 }, PlaneShape { false, { QPointF(1500, 0) }, 60 },
          PlaneShape { false, { QPointF(0, 700) }, 40 } },
        geometry, reference);

    QRandomGenerator random(75);
    const auto somewhere = [&random]() {
        // Two thirds about the fence's edge, a third within it.
        const double angle = random.bounded(2 * M_PI);
        const double radius = random.bounded(3) < 2 ? 1400 + random.bounded(200.0) : random.bounded(1400.0);
        return QPointF(radius * std::sin(angle), radius * std::cos(angle));
    };
    int faults[3] = { 0, 0, 0 };
    quint64 mostEdges = 0;
    for (int i = 0; i < kLegs; ++i) {
        const QPointF from = somewhere();
        const double length = 5 + random.bounded(195.0);
        const double heading = random.bounded(2 * M_PI);
        const QPointF to = from + QPointF(length * std::sin(heading), length * std::cos(heading));
        FenceGeometry::Placed a, b;
        geometry.place(at(from), a);
        geometry.place(at(to), b);
        const quint64 before = geometry.edgesVisited();
        const int fault = faultOf(geometry.legFault(a, b));
        mostEdges = std::max(mostEdges, geometry.edgesVisited() - before);
        QCOMPARE(fault, int(reference.leg(from, to)));
        ++faults[fault];
        // Within the tolerance of an edge a point lies on it: left to the legs.
        if (reference.distanceToEdge(from) > 2 * FenceGeometry::kToleranceMeters) {
            QCOMPARE(faultOf(geometry.pointFault(a)), int(reference.point(from)));
        }
    }
    qInfo() << "legs inside" << faults[GeosFence::None] << "leaving" << faults[GeosFence::OutsideInclusion] << "through"
            << faults[GeosFence::InsideExclusion] << "most edges a leg met" << mostEdges;
    // The flight is what it says it is: legs of each kind.
    QVERIFY(faults[GeosFence::None] > 100 && faults[GeosFence::OutsideInclusion] > 100 && faults[GeosFence::InsideExclusion] > 10);
    // A leg across the edge meets the cells along it and the cells of the rows its
    // stretches are told inside or out in, each holding a few corners (30,000 edges a leg
    // when every edge is weighed for its crossings and for each of its stretches).
    QVERIFY2(mostEdges <= kCorners / 20, qPrintable(QString::number(mostEdges)));
}

QTEST_GUILESS_MAIN(FenceGeometryTest)
#include "tst_FenceGeometry.moc"
