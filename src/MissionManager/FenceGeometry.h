#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QVarLengthArray>
#include <QVector>

// A plan's fence as the vehicle holds it, for weighing the positions a mission flies to
// and the straight legs between them. A point is inside the fence when it lies inside at
// least one inclusion shape (or there is none) and inside no exclusion shape; the edge of
// a shape counts as outside it.
//
// Each shape lies on the tangent plane about a point of its own (a circle's centre, a
// polygon's first vertex, as the plan's polygons lay themselves out), in metres, and a
// leg is the straight line between its ends on that plane: where a leg meets a shape, it
// is measured on that shape's own plane. At fence scale (legs and shapes of a few
// kilometres) the line on the plane and the great circle the vehicle flies lie within
// millimetres of each other.
class FenceGeometry
{
public:
    enum Fault {
        None,
        OutsideInclusion,   // a point outside every inclusion shape; a leg with a stretch outside all of them
        InsideExclusion,    // a point inside an exclusion shape; a leg through one
    };

    // Shapes the vehicle cannot hold (a circle without a centre or with no radius, a
    // polygon of fewer than three vertices) enclose nothing and are left out.
    void addCircle(const QGeoCoordinate& centre, double radius, bool inclusion);
    void addPolygon(const QList<QGeoCoordinate>& vertices, bool inclusion);

    bool isEmpty() const { return _shapes.isEmpty(); }
    int shapeCount() const { return _shapes.count(); }

    // A position on the plane of each shape, in the order of the shapes: laid out once,
    // it serves every leg that starts or ends there.
    using Placed = QVector<QPointF>;
    void place(const QGeoCoordinate& coordinate, Placed& placed) const;

    Fault pointFault(const Placed& point) const;
    // The exclusion shapes first: a leg through one is told as that, whatever else.
    // Stretches shorter than kToleranceMeters do not count: a leg that touches a shape's
    // edge or corner does not enter it.
    Fault legFault(const Placed& from, const Placed& to) const;

    Fault pointFault(const QGeoCoordinate& point) const;
    Fault legFault(const QGeoCoordinate& from, const QGeoCoordinate& to) const;

    static constexpr double kToleranceMeters = 0.01;

private:
    struct Shape {
        QGeoCoordinate origin;
        bool inclusion = true;
        bool circle = false;
        double radius = 0;    // a circle's, m
        QPolygonF polygon;    // a polygon's vertices on the plane
        QRectF bounds;        // the shape's extent on the plane
    };

    using Cuts = QVarLengthArray<double, 32>;

    static bool _inside(const Shape& shape, const QPointF& point);
    // Appends the fractions along a to b (0 < t < 1) where the line crosses or touches the
    // shape's edge.
    static void _edgeCrossings(const Shape& shape, const QPointF& a, const QPointF& b, Cuts& cuts);
    static bool _mayMeet(const Shape& shape, const QPointF& a, const QPointF& b);

    QVector<Shape> _shapes;
    bool _hasInclusion = false;
};
