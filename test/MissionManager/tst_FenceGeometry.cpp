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

// The plane of the tests: latitude and longitude, in metres east (x) and north (y) of the
// origin at the origin's scale, on which the lines the vehicle takes a polygon's edges for
// are straight.
QGeoCoordinate at(const QPointF& point)
{
    const double metersPerDegree = 6371000.0 * M_PI / 180.0;
    return QGeoCoordinate(kOrigin.latitude() + point.y() / metersPerDegree,
                          kOrigin.longitude() + point.x() / (metersPerDegree * std::cos(qDegreesToRadians(kOrigin.latitude()))),
                          kOrigin.altitude());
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

// A corner of a polygon. It is not the polygon's first vertex: the fence lays the polygon
// on a plane about that vertex, and the corner's place there is rounded as the place of a
// leg's ends is.
struct Corner {
    QList<QPointF> polygon;
    QPointF point;            // the corner
    QPointF inward;           // unit vector halving the angle inside the polygon
    double degrees;           // the angle inside the polygon
};

double crossOf(const QPointF& a, const QPointF& b)
{
    return a.x() * b.y() - a.y() * b.x();
}

QPointF unit(const QPointF& a)
{
    return a / std::hypot(a.x(), a.y());
}

QPointF turned(const QPointF& a, double degrees)
{
    const double c = std::cos(qDegreesToRadians(degrees));
    const double s = std::sin(qDegreesToRadians(degrees));
    return QPointF(a.x() * c - a.y() * s, a.x() * s + a.y() * c);
}

Corner cornerOf(const QList<QPointF>& vertices, int index)
{
    const int count = vertices.count();
    double area = 0;
    for (int i = 0; i < count; ++i) {
        area += crossOf(vertices[i], vertices[(i + 1) % count]);
    }
    const QPointF at = vertices[index];
    const QPointF back = unit(vertices[(index + count - 1) % count] - at);
    const QPointF on = unit(vertices[(index + 1) % count] - at);
    // Turning left at the corner on a counter-clockwise walk (or right on a clockwise
    // one) is a convex corner.
    const bool convex = (crossOf(-back, on) > 0) == (area > 0);
    const double between = qRadiansToDegrees(std::acos(std::clamp(back.x() * on.x() + back.y() * on.y(), -1.0, 1.0)));
    Corner corner;
    corner.polygon = vertices;
    corner.point = at;
    corner.inward = convex ? unit(back + on) : -unit(back + on);
    corner.degrees = convex ? between : 360 - between;
    return corner;
}

// An L 300 m across, its one reflex corner at (100, 100), and a jagged star of 14 points,
// its points and notches of unequal angles.
QList<QPointF> ell()
{
    return { QPointF(0, 0), QPointF(300, 0), QPointF(300, 100), QPointF(100, 100), QPointF(100, 300), QPointF(0, 300) };
}

QList<QPointF> jagged()
{
    QList<QPointF> vertices;
    for (int k = 0; k < 28; ++k) {
        const double angle = qDegreesToRadians(360.0 * k / 28 + (k % 3) * 2.5);
        const double radius = k % 2 == 0 ? 160 + 9 * (k % 5) : 95 + 7 * (k % 4);
        vertices << QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    return vertices;
}

int faultOf(FenceGeometry::Fault fault)
{
    return fault == FenceGeometry::InsideExclusion ? GeosFence::InsideExclusion
        : fault == FenceGeometry::OutsideInclusion ? GeosFence::OutsideInclusion
                                                   : GeosFence::None;
}

} // namespace

Q_DECLARE_METATYPE(QList<PlaneShape>)
Q_DECLARE_METATYPE(Corner)
Q_DECLARE_METATYPE(QList<QPointF>)

class FenceGeometryTest : public QObject
{
    Q_OBJECT

private slots:
    void legsAtTheEdges_data();
    void legsAtTheEdges();
    void largeFenceMeetsOnlyNearbyEdges();
    void legsAtCorners_data();
    void legsAtCorners();
    void legsThroughCornersWhateverTheRounding_data();
    void legsThroughCornersWhateverTheRounding();
    void legsAcrossTheDateLine_data();
    void legsAcrossTheDateLine();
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

// Legs of 9.6 m at a reflex and a convex corner of an L and of a jagged star, each on an
// exclusion and on an inclusion polygon: through the corner (in from one side, out on the
// other), touching it, ending on it, and passing half a centimetre and two centimetres
// inside and outside it. Each leg lies slanted to the corner's halving line, its ends
// equally far from the point it passes the corner at.
void FenceGeometryTest::legsAtCorners_data()
{
    QTest::addColumn<Corner>("corner");
    QTest::addColumn<bool>("inclusion");
    QTest::addColumn<QPointF>("from");   // from the corner
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<int>("fault");

    const int none = GeosFence::None;
    const int through = GeosFence::InsideExclusion;
    const int out = GeosFence::OutsideInclusion;
    constexpr double kHalf = 4.8;
    // wide: at a reflex corner, the leg half a centimetre outside crosses more than a
    // centimetre of the notch (the L's right angle) or less (the star's narrow notch); at
    // a convex corner, the leg two centimetres inside reaches more than a centimetre deep
    // (the L's right angle) or not (the star's sharp point).
    struct Case {
        const char* name;
        Corner corner;
        bool wide;
    };
    const QList<Case> corners {
        { "L, reflex", cornerOf(ell(), 3), true },
        { "L, convex", cornerOf(ell(), 1), true },
        { "jagged, reflex", cornerOf(jagged(), 3), false },
        { "jagged, convex", cornerOf(jagged(), 2), false },
    };
    for (const auto& [name, corner, wide] : corners) {
        const bool reflex = corner.degrees > 180;
        // Slanted by a third of the room on either side, so no leg is symmetric about the corner.
        const double slant = std::fabs(corner.degrees - 180) / 6;
        const double steep = std::min(corner.degrees, 360 - corner.degrees) / 6;
        const QPointF across = turned(QPointF(-corner.inward.y(), corner.inward.x()), slant);
        const QPointF normal = turned(corner.inward, slant);
        const QPointF into = turned(corner.inward, steep);
        struct Leg {
            QString passage;
            QPointF from;
            QPointF to;
            int exclusion;   // the verdict on an exclusion polygon
            int inclusion;   // and on an inclusion polygon
        };
        const auto beside = [&](double offset) {
            return QPair<QPointF, QPointF>(normal * offset - across * kHalf, normal * offset + across * kHalf);
        };
        QList<Leg> legs {
            // In along the halving line and out on the far side.
            { "through", into * kHalf, -into * kHalf, through, out },
            // Across the corner's point: inside on both sides of a reflex corner, outside
            // on both sides of a convex one.
            { "touching", beside(0).first, beside(0).second, reflex ? through : none, reflex ? none : out },
            { "ending on it from inside", into * 2 * kHalf, QPointF(0, 0), through, none },
            // A reflex corner: the leg lies wholly inside, its middle half a centimetre
            // from the corner. A convex corner: it cuts off a sliver all within the edges'
            // centimetre.
            { "0.5 cm inside", beside(0.005).first, beside(0.005).second, reflex ? through : none, reflex ? none : out },
            { "2 cm inside", beside(0.02).first, beside(0.02).second, reflex || wide ? through : none, reflex ? none : out },
            // A reflex corner: the leg crosses the notch outside it, and lies inside beyond.
            { "0.5 cm outside", beside(-0.005).first, beside(-0.005).second, reflex ? through : none,
              !reflex || wide ? out : none },
            { "2 cm outside", beside(-0.02).first, beside(-0.02).second, reflex ? through : none, out },
        };
        for (const Leg& leg : qAsConst(legs)) {
            for (const bool inclusion : { false, true }) {
                QTest::addRow("%s corner (%.0f degrees), %s, %s", name, corner.degrees, qPrintable(leg.passage),
                              inclusion ? "inclusion" : "exclusion")
                    << corner << inclusion << leg.from << leg.to << (inclusion ? leg.inclusion : leg.exclusion);
            }
        }
    }
}

void FenceGeometryTest::legsAtCorners()
{
    QFETCH(Corner, corner);
    QFETCH(bool, inclusion);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(int, fault);

    FenceGeometry geometry;
    GeosFence reference;
    lay({ PlaneShape { inclusion, corner.polygon, 0 } }, geometry, reference);
    from += corner.point;
    to += corner.point;
    QCOMPARE(int(reference.leg(from, to)), fault);
    QCOMPARE(faultOf(geometry.legFault(at(from), at(to))), fault);
    // Backwards, the same.
    QCOMPARE(faultOf(geometry.legFault(at(to), at(from))), fault);
}

// Legs through a corner's point, in many directions and with their ends at many
// distances: where the leg meets the two edges at the corner, the plane's rounding puts the
// crossing just before or just beyond either edge's end. The verdict is GEOS's whichever
// way it falls.
void FenceGeometryTest::legsThroughCornersWhateverTheRounding_data()
{
    QTest::addColumn<Corner>("corner");
    QTest::addColumn<bool>("crossing");   // from inside to outside, or touching
    const QList<QPair<const char*, Corner>> corners {
        { "L, reflex", cornerOf(ell(), 3) },
        { "L, convex", cornerOf(ell(), 1) },
        { "jagged, reflex", cornerOf(jagged(), 3) },
        { "jagged, convex", cornerOf(jagged(), 2) },
    };
    for (const auto& [name, corner] : corners) {
        QTest::addRow("%s corner, in and out through it", name) << corner << true;
        QTest::addRow("%s corner, touching it", name) << corner << false;
    }
}

void FenceGeometryTest::legsThroughCornersWhateverTheRounding()
{
    QFETCH(Corner, corner);
    QFETCH(bool, crossing);

    constexpr int kDirections = 40;
    const bool reflex = corner.degrees > 180;
    for (const bool inclusion : { false, true }) {
        FenceGeometry geometry;
        GeosFence reference;
        lay({ PlaneShape { inclusion, corner.polygon, 0 } }, geometry, reference);
        // In and out is through an exclusion and out of an inclusion; touching a reflex
        // corner lies inside the polygon, touching a convex one outside.
        const int verdict = inclusion ? (crossing || !reflex ? GeosFence::OutsideInclusion : GeosFence::None)
                                      : (crossing || reflex ? GeosFence::InsideExclusion : GeosFence::None);
        for (int i = 0; i < kDirections; ++i) {
            // Spread over the directions that keep the leg what it is, never to an edge.
            const double share = (i + 0.5) / kDirections - 0.5;
            const double room = crossing ? std::min(corner.degrees, 360 - corner.degrees) : std::fabs(corner.degrees - 180);
            const QPointF direction = crossing ? turned(corner.inward, share * room * 0.9)
                                               : turned(QPointF(-corner.inward.y(), corner.inward.x()), share * room * 0.9);
            // The corner at the leg's middle for every other leg, off it for the rest.
            const double before = 3 + (i % 4) * 1.7;
            const double after = i % 2 == 0 ? before : 2 + (i % 5) * 2.3;
            const QPointF from = corner.point + direction * before;
            const QPointF to = corner.point - direction * after;
            QCOMPARE(int(reference.leg(from, to)), verdict);
            QCOMPARE(faultOf(geometry.legFault(at(from), at(to))), verdict);
            QCOMPARE(faultOf(geometry.legFault(at(to), at(from))), verdict);
        }
    }
}

void FenceGeometryTest::legsAcrossTheDateLine_data()
{
    // Shapes and legs in degrees as they stand (x longitude, y latitude), near 17 S: a
    // polygon (inclusion or exclusion) given by its corners, and a circle by its centre
    // and radius (m).
    QTest::addColumn<QList<QPointF>>("polygon");
    QTest::addColumn<bool>("inclusion");
    QTest::addColumn<QPointF>("circle");
    QTest::addColumn<double>("radius");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<int>("fault");

    const auto box = [](double west, double east, double south, double north) {
        return QList<QPointF> { QPointF(west, south), QPointF(east, south), QPointF(east, north), QPointF(west, north) };
    };
    const int none = GeosFence::None;
    const int through = GeosFence::InsideExclusion;
    const int out = GeosFence::OutsideInclusion;
    const QPointF noCircle;

    QTest::newRow("westward across the line into an exclusion east of it")
        << box(179.90, 179.95, -17.02, -16.98) << false << noCircle << 0.0 << QPointF(-179.95, -17.0) << QPointF(179.85, -17.0) << through;
    QTest::newRow("westward across the line, north of that exclusion")
        << box(179.90, 179.95, -17.02, -16.98) << false << noCircle << 0.0 << QPointF(-179.95, -16.95) << QPointF(179.85, -16.95) << none;
    QTest::newRow("eastward across the line into an exclusion west of it")
        << box(-179.95, -179.90, -17.02, -16.98) << false << noCircle << 0.0 << QPointF(179.9, -17.0) << QPointF(-179.85, -17.0) << through;
    QTest::newRow("across the line, an exclusion on the meridian of 0 far from the leg")
        << box(-0.05, 0.05, -17.05, -16.95) << false << noCircle << 0.0 << QPointF(179.9, -17.0) << QPointF(-179.9, -17.0) << none;
    QTest::newRow("across the line out of an inclusion band running the long way round")
        << box(-179.5, 179.5, -17.1, -16.9) << true << noCircle << 0.0 << QPointF(179.4, -17.0) << QPointF(-179.4, -17.0) << out;
    QTest::newRow("within a square drawn across the line, which runs the long way round")
        << QList<QPointF> { QPointF(179.9, -17.05), QPointF(-179.9, -17.05), QPointF(-179.9, -16.95), QPointF(179.9, -16.95) } << true
        << noCircle << 0.0 << QPointF(179.95, -17.0) << QPointF(-179.95, -17.0) << out;
    QTest::newRow("within that long band, from one of its ends to the other the short way")
        << box(-179.5, 179.5, -17.1, -16.9) << true << noCircle << 0.0 << QPointF(0.0, -17.0) << QPointF(179.4, -17.05) << none;
    QTest::newRow("across the line through an exclusion circle east of it, a polygon far off")
        << box(10.0, 10.1, -17.05, -16.95) << false << QPointF(179.99, -17.0) << 500.0 << QPointF(-179.95, -17.0) << QPointF(179.95, -17.0)
        << through;
}

// Longitudes stand as they are, from -180 to 180, as the vehicle takes them: a polygon's
// edge between 179 and -179 runs the long way round. A leg whose ends lie more than half
// the globe apart in longitude is flown across the date line: it is weighed as the two
// legs either side of the line. GEOS lays the same shapes on latitude and longitude (as
// they stand, scaled to metres), and the leg as its two parts.
void FenceGeometryTest::legsAcrossTheDateLine()
{
    QFETCH(QList<QPointF>, polygon);
    QFETCH(bool, inclusion);
    QFETCH(QPointF, circle);
    QFETCH(double, radius);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(int, fault);

    const double metersPerDegree = 6371000.0 * M_PI / 180.0;
    const double east = metersPerDegree * std::cos(qDegreesToRadians(17.0));
    const auto onPlane = [&](const QPointF& degrees) { return QPointF(degrees.x() * east, degrees.y() * metersPerDegree); };
    const auto coordinate = [](const QPointF& degrees) { return QGeoCoordinate(degrees.y(), degrees.x(), 0); };

    FenceGeometry geometry;
    GeosFence reference;
    QList<QGeoCoordinate> vertices;
    QList<QPointF> corners;
    for (const QPointF& vertex : polygon) {
        vertices << coordinate(vertex);
        corners << onPlane(vertex);
    }
    QCOMPARE(geometry.addPolygon(vertices, inclusion), FenceGeometry::ShapeAdded);
    reference.addPolygon(corners, inclusion);
    if (radius > 0) {
        QCOMPARE(geometry.addCircle(coordinate(circle), radius, false), FenceGeometry::ShapeAdded);
        reference.addCircle(onPlane(circle), radius, false);
    }

    // The leg as flown, on either side of the line where it crosses it.
    QList<QPair<QPointF, QPointF>> parts;
    if (std::fabs(to.x() - from.x()) > 180) {
        const double line = to.x() < from.x() ? 180.0 : -180.0;
        const double unwrapped = to.x() < from.x() ? to.x() + 360 : to.x() - 360;
        const double t = (line - from.x()) / (unwrapped - from.x());
        const double latitude = from.y() + t * (to.y() - from.y());
        parts << qMakePair(from, QPointF(line, latitude)) << qMakePair(QPointF(-line, latitude), to);
    } else {
        parts << qMakePair(from, to);
    }
    int told = GeosFence::None;
    for (const auto& part : parts) {
        const int verdict = reference.leg(onPlane(part.first), onPlane(part.second));
        // Through an exclusion on either side is told before out of the inclusion.
        if (verdict == GeosFence::InsideExclusion || told == GeosFence::None) {
            told = verdict;
        }
    }
    QCOMPARE(told, fault);
    QCOMPARE(faultOf(geometry.legFault(coordinate(from), coordinate(to))), fault);
    QCOMPARE(faultOf(geometry.legFault(coordinate(to), coordinate(from))), fault);
    for (const QPointF& end : { from, to }) {
        QCOMPARE(faultOf(geometry.pointFault(coordinate(end))), int(reference.point(onPlane(end))));
    }
}

QTEST_GUILESS_MAIN(FenceGeometryTest)
#include "tst_FenceGeometry.moc"
