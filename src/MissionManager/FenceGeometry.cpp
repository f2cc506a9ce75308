#include "FenceGeometry.h"

#include "Math/OrvGeo.h"

#include <algorithm>
#include <cmath>

namespace {

double cross(const QPointF& a, const QPointF& b)
{
    return a.x() * b.y() - a.y() * b.x();
}

double dot(const QPointF& a, const QPointF& b)
{
    return a.x() * b.x() + a.y() * b.y();
}

double length(const QPointF& a)
{
    return std::sqrt(dot(a, a));
}

} // namespace

void FenceGeometry::addCircle(const QGeoCoordinate& centre, double radius, bool inclusion)
{
    if (!centre.isValid() || !(radius > 0) || !std::isfinite(radius)) {
        return;
    }
    Shape shape;
    shape.origin = centre;
    shape.inclusion = inclusion;
    shape.circle = true;
    shape.radius = radius;
    shape.bounds = QRectF(-radius, -radius, 2 * radius, 2 * radius);
    _shapes.append(shape);
    _hasInclusion |= inclusion;
}

void FenceGeometry::addPolygon(const QList<QGeoCoordinate>& vertices, bool inclusion)
{
    if (vertices.count() < 3) {
        return;
    }
    Shape shape;
    shape.origin = vertices.first();
    shape.inclusion = inclusion;
    // Laid out as the plan's polygons lay themselves out: east, and north upward.
    for (const QGeoCoordinate& vertex : vertices) {
        double north = 0, east = 0, down = 0;
        convertGeoToNed(vertex, shape.origin, &north, &east, &down);
        shape.polygon.append(QPointF(east, -north));
    }
    shape.bounds = shape.polygon.boundingRect();
    _shapes.append(shape);
    _hasInclusion |= inclusion;
}

void FenceGeometry::place(const QGeoCoordinate& coordinate, Placed& placed) const
{
    placed.resize(_shapes.count());
    for (int i = 0; i < _shapes.count(); ++i) {
        double north = 0, east = 0, down = 0;
        convertGeoToNed(coordinate, _shapes[i].origin, &north, &east, &down);
        placed[i] = QPointF(east, -north);
    }
}

bool FenceGeometry::_inside(const Shape& shape, const QPointF& point)
{
    if (shape.circle) {
        return dot(point, point) < shape.radius * shape.radius;
    }
    return shape.polygon.containsPoint(point, Qt::OddEvenFill);
}

bool FenceGeometry::_mayMeet(const Shape& shape, const QPointF& a, const QPointF& b)
{
    const double margin = kToleranceMeters;
    return std::max(a.x(), b.x()) >= shape.bounds.left() - margin && std::min(a.x(), b.x()) <= shape.bounds.right() + margin
        && std::max(a.y(), b.y()) >= shape.bounds.top() - margin && std::min(a.y(), b.y()) <= shape.bounds.bottom() + margin;
}

void FenceGeometry::_edgeCrossings(const Shape& shape, const QPointF& a, const QPointF& b, Cuts& cuts)
{
    const QPointF d = b - a;
    const double dd = dot(d, d);
    if (dd <= 0) {
        return;
    }
    const auto add = [&cuts](double t) {
        if (t > 0 && t < 1) {
            cuts.append(t);
        }
    };
    if (shape.circle) {
        // |a + t d| = r
        const double half = dot(a, d);
        const double c = dot(a, a) - shape.radius * shape.radius;
        const double discriminant = half * half - dd * c;
        if (discriminant >= 0) {
            const double root = std::sqrt(discriminant);
            add((-half - root) / dd);
            add((-half + root) / dd);
        }
        return;
    }
    const double legLength = std::sqrt(dd);
    const int count = shape.polygon.count();
    for (int i = 0; i < count; ++i) {
        const QPointF& p = shape.polygon[i];
        const QPointF& q = shape.polygon[(i + 1) % count];
        const QPointF s = q - p;
        const double edgeLength = length(s);
        if (edgeLength <= 0) {
            continue;
        }
        const QPointF ap = p - a;
        const double denominator = cross(d, s);
        if (std::fabs(denominator) > 1e-12 * legLength * edgeLength) {
            const double t = cross(ap, s) / denominator;
            const double u = cross(ap, d) / denominator;
            if (u >= -1e-12 && u <= 1 + 1e-12) {
                add(t);
            }
        } else if (std::fabs(cross(ap, d)) / legLength < 1e-6) {
            // Along the edge: where the edge's ends lie on the leg.
            add(dot(ap, d) / dd);
            add(dot(q - a, d) / dd);
        }
    }
}

FenceGeometry::Fault FenceGeometry::pointFault(const Placed& point) const
{
    bool included = !_hasInclusion;
    for (int i = 0; i < _shapes.count() && i < point.count(); ++i) {
        if (_inside(_shapes[i], point[i])) {
            if (!_shapes[i].inclusion) {
                return InsideExclusion;
            }
            included = true;
        }
    }
    return included ? None : OutsideInclusion;
}

FenceGeometry::Fault FenceGeometry::legFault(const Placed& from, const Placed& to) const
{
    const int count = std::min({ _shapes.count(), from.count(), to.count() });
    if (count == 0) {
        return None;
    }
    // The leg's ends and the fractions where it crosses edges, in order.
    Cuts cuts;
    const auto sortCuts = [&cuts]() {
        cuts.append(0.0);
        cuts.append(1.0);
        std::sort(cuts.begin(), cuts.end());
    };

    // Through an exclusion shape: a stretch between two of its edge crossings that lies
    // inside it.
    for (int i = 0; i < count; ++i) {
        const Shape& shape = _shapes[i];
        if (shape.inclusion || !_mayMeet(shape, from[i], to[i])) {
            continue;
        }
        const QPointF d = to[i] - from[i];
        const double meters = length(d);
        cuts.clear();
        _edgeCrossings(shape, from[i], to[i], cuts);
        sortCuts();
        for (int c = 1; c < cuts.count(); ++c) {
            if ((cuts[c] - cuts[c - 1]) * meters > kToleranceMeters
                && _inside(shape, from[i] + d * ((cuts[c - 1] + cuts[c]) / 2))) {
                return InsideExclusion;
            }
        }
    }
    if (!_hasInclusion) {
        return None;
    }

    // Out of the inclusion fence: a stretch, between the edge crossings of all the
    // inclusion shapes, whose middle lies in none of them. Inside one shape, then
    // another that overlaps it, is inside all along.
    cuts.clear();
    double meters = -1;
    for (int i = 0; i < count; ++i) {
        const Shape& shape = _shapes[i];
        if (!shape.inclusion) {
            continue;
        }
        if (meters < 0) {
            meters = length(to[i] - from[i]);
        }
        if (_mayMeet(shape, from[i], to[i])) {
            _edgeCrossings(shape, from[i], to[i], cuts);
        }
    }
    sortCuts();
    for (int c = 1; c < cuts.count(); ++c) {
        if ((cuts[c] - cuts[c - 1]) * meters <= kToleranceMeters) {
            continue;
        }
        const double middle = (cuts[c - 1] + cuts[c]) / 2;
        bool included = false;
        for (int i = 0; i < count && !included; ++i) {
            const Shape& shape = _shapes[i];
            included = shape.inclusion && _mayMeet(shape, from[i], to[i])
                && _inside(shape, from[i] + (to[i] - from[i]) * middle);
        }
        if (!included) {
            return OutsideInclusion;
        }
    }
    return None;
}

FenceGeometry::Fault FenceGeometry::pointFault(const QGeoCoordinate& point) const
{
    Placed placed;
    place(point, placed);
    return pointFault(placed);
}

FenceGeometry::Fault FenceGeometry::legFault(const QGeoCoordinate& from, const QGeoCoordinate& to) const
{
    Placed a, b;
    place(from, a);
    place(to, b);
    return legFault(a, b);
}
