#pragma once

#include "Math/OrvGeo.h"

#include <QGeoCoordinate>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QVarLengthArray>
#include <QVector>

#include <vector>

// A plan's fence as the vehicle holds it, for weighing the positions a mission flies to
// and the straight legs between them. A point is inside the fence when it lies inside at
// least one inclusion shape (or there is none) and inside no exclusion shape; the edge of
// a shape counts as outside it.
//
// Each shape lies on a plane of its own, in metres, as the vehicle weighs positions against
// it: a circle on the tangent plane about its centre, whose distances from the centre are
// the great-circle distances the vehicle measures its radius by; a polygon on latitude and
// longitude themselves, scaled to metres at its first vertex, for the vehicle takes its
// edges as straight lines in latitude and longitude (not great circles, which bulge from a
// parallel by 2 m over 10 km at 45 degrees, 59 m at 88). The longitudes are taken as they
// stand, from -180 to 180, as the vehicle takes them: an edge between 179 and -179 runs
// the long way round, through 0, not across the date line. A leg is the straight line
// between its ends on that plane: where a leg meets a shape, it is measured on that
// shape's own plane. A leg whose ends lie more than half the globe apart in longitude is
// flown across the date line, and weighed as the two legs on either side of it.
//
// The vehicle leaves out of its fence each inclusion shape its home does not lie inside
// and each exclusion shape its home lies inside, and weighs the mission against the
// others: with a home set, such shapes are not added.
//
// A polygon's edges are filed in a grid of cells over its extent, each cell about four
// edges across: a leg, or a point, meets only the edges of the cells it lies in, and a
// fence of ten thousand corners costs a leg a few dozen of them. The grid's marks are kept between
// calls: one geometry serves one thread.
class FenceGeometry
{
public:
    enum Fault {
        None,
        OutsideInclusion,   // a point outside every inclusion shape; a leg with a stretch outside all of them
        InsideExclusion,    // a point inside an exclusion shape; a leg through one
    };

    enum Added {
        ShapeAdded,
        ShapeUnusable,        // a shape the vehicle cannot hold
        ShapeLeftOutByHome,   // an inclusion shape without the home inside, an exclusion one with it
    };

    // The vehicle's home, against which the shapes added after it are weighed; an invalid
    // one (the initial) leaves every shape in.
    void setHome(const QGeoCoordinate& home) { _home = home; }

    // Shapes the vehicle cannot hold (a circle without a centre or with no radius, a
    // polygon of fewer than three vertices) enclose nothing and are left out.
    Added addCircle(const QGeoCoordinate& centre, double radius, bool inclusion);
    Added addPolygon(const QList<QGeoCoordinate>& vertices, bool inclusion);

    bool isEmpty() const { return _shapes.isEmpty(); }
    int shapeCount() const { return _shapes.count(); }

    // A position on the plane of each shape, in the order of the shapes: laid out once,
    // it serves every leg that starts or ends there.
    using Placed = QVector<QPointF>;
    void place(const QGeoCoordinate& coordinate, Placed& placed) const;
    // The same, of a position given in degrees (and metres; NaN: none), without making a
    // coordinate of it: the position's own trigonometry is worked out once for all the
    // circles. False when the position lies so near a circle's centre that its altitude
    // counted (the centre itself lies at the centre of the plane, a position at another
    // height does not): true, the same latitude and longitude at any height lie there too.
    bool place(double latitude, double longitude, double altitude, Placed& placed) const;

    // A point within kToleranceMeters of a shape's edge lies on the edge, and so outside
    // the shape.
    Fault pointFault(const Placed& point) const;
    // The exclusion shapes first: a leg through one is told as that, whatever else.
    // Stretches shorter than kToleranceMeters do not count, and a stretch along an edge
    // (all of it within kToleranceMeters of it) lies outside the shape, as the edge does:
    // a leg that touches a shape's edge or corner, or runs along an edge, does not enter
    // it. A stretch that reaches deeper somewhere lies inside, however near to an edge or
    // a corner its middle passes.
    Fault legFault(const Placed& from, const Placed& to) const;

    Fault pointFault(const QGeoCoordinate& point) const;
    Fault legFault(const QGeoCoordinate& from, const QGeoCoordinate& to) const;

    static constexpr double kToleranceMeters = 0.01;
    // Far above the plane's rounding (nanometres at fence scale), far below the edge's
    // bound: a leg through a corner meets both its edges however its ends were rounded.
    static constexpr double kCornerSlackMeters = 1e-6;

    // The polygon edges weighed since the geometry was made (each edge once a leg or a
    // point, however many cells it lies in).
    quint64 edgesVisited() const { return _edgesVisited; }

private:
    // A polygon's edges by the cells of a grid over its extent: each cell lists the edges
    // that pass within kToleranceMeters of it.
    struct EdgeGrid {
        QPointF corner;           // the extent's top left
        double cellWidth = 1;
        double cellHeight = 1;
        int columns = 0;
        int rows = 0;
        QVector<int> cellStart;   // cell c's edges: edges[cellStart[c]] up to edges[cellStart[c + 1]]
        QVector<int> edges;
        // A cell no edge comes near lies wholly inside the polygon (1) or outside (0); -1: a
        // cell with edges.
        QVector<qint8> inside;

        int column(double x) const;
        int row(double y) const;
        double left(int column) const { return corner.x() + column * cellWidth; }
        // Calls cell(index) for each cell that a to b passes within margin of.
        template <typename Cell>
        void forCellsAlong(const QPointF& a, const QPointF& b, double margin, const Cell& cell) const;
    };

    struct Shape {
        QGeoCoordinate origin;
        double originLatitude = 0;
        double originLongitude = 0;
        double eastMetersPerDegree = 0;   // a polygon's, of longitude, at the origin
        GeoNedAngles originAngles;   // the origin's trigonometry
        bool inclusion = true;
        bool circle = false;
        double radius = 0;    // a circle's, m
        QPolygonF polygon;    // a polygon's vertices on the plane
        QRectF bounds;        // the shape's extent on the plane
        EdgeGrid grid;        // a polygon's
        // Per edge, the last visit that weighed it, and the visits so far.
        mutable std::vector<quint32> marks;
        mutable quint32 visits = 0;
    };

    using Cuts = QVarLengthArray<double, 32>;

    static void _buildGrid(Shape& shape);
    // Whether the vehicle leaves the shape out, weighed against the home.
    bool _leftOutByHome(const Shape& shape) const;
    // Of a leg flown across the date line: where it meets the line, on each shape's plane,
    // as the end of its part before the line and the start of its part after it. False
    // for a leg that does not cross it.
    bool _acrossDateLine(const Placed& from, const Placed& to, Placed& toLine, Placed& fromLine) const;
    // A position on a polygon's plane.
    static QPointF _onPolygonPlane(const Shape& shape, double latitude, double longitude);
    // Inside and not on the edge (see pointFault).
    bool _inside(const Shape& shape, const QPointF& point) const;
    // Whether an edge of the polygon passes within kToleranceMeters of the point.
    bool _onEdge(const Shape& shape, const QPointF& point) const;
    // Of a stretch that crosses no edge of the shape (inside it or outside all along):
    // whether it lies inside, deeper than kToleranceMeters somewhere. A stretch counts as
    // on the edge only when all of it lies within kToleranceMeters of the edge.
    bool _stretchInside(const Shape& shape, const QPointF& a, const QPointF& b) const;
    // A point of a to b (a + clear (b - a)) farther than kToleranceMeters from every edge
    // of the polygon; false when there is none.
    bool _clearOfEdges(const Shape& shape, const QPointF& a, const QPointF& b, double& clear) const;
    // Odd-even rule along the point's row of cells, towards the nearer side of the grid.
    bool _insidePolygon(const Shape& shape, const QPointF& point) const;
    // Appends the fractions along a to b (0 < t < 1) where the line crosses or touches the
    // shape's edge.
    void _edgeCrossings(const Shape& shape, const QPointF& a, const QPointF& b, Cuts& cuts) const;
    static bool _mayMeet(const Shape& shape, const QPointF& a, const QPointF& b);
    // Calls edge(p, q) once for each edge of the polygon that passes near a to b.
    template <typename Edge>
    void _forEdgesAlong(const Shape& shape, const QPointF& a, const QPointF& b, const Edge& edge) const;
    // A new visit of the shape's edges: each edge it meets weighed once.
    static quint32 _beginVisit(const Shape& shape);

    QVector<Shape> _shapes;
    QGeoCoordinate _home;
    bool _hasInclusion = false;
    mutable quint64 _edgesVisited = 0;
};
