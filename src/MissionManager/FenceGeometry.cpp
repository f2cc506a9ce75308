#include "FenceGeometry.h"

#include "Math/OrvGeo.h"

#include <QtMath>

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

// Metres of a degree of latitude, on the sphere the plan's local planes are laid on.
constexpr double kMetersPerDegree = 6371000.0 * M_PI / 180.0;

} // namespace

FenceGeometry::Added FenceGeometry::addCircle(const QGeoCoordinate& centre, double radius, bool inclusion)
{
    if (!centre.isValid() || !(radius > 0) || !std::isfinite(radius)) {
        return ShapeUnusable;
    }
    Shape shape;
    shape.origin = centre;
    shape.originLatitude = centre.latitude();
    shape.originLongitude = centre.longitude();
    shape.originAngles = geoNedAngles(shape.originLatitude, shape.originLongitude);
    shape.inclusion = inclusion;
    shape.circle = true;
    shape.radius = radius;
    shape.bounds = QRectF(-radius, -radius, 2 * radius, 2 * radius);
    if (_leftOutByHome(shape)) {
        return ShapeLeftOutByHome;
    }
    _shapes.append(shape);
    _hasInclusion |= inclusion;
    return ShapeAdded;
}

FenceGeometry::Added FenceGeometry::addPolygon(const QList<QGeoCoordinate>& vertices, bool inclusion)
{
    if (vertices.count() < 3) {
        return ShapeUnusable;
    }
    Shape shape;
    shape.origin = vertices.first();
    shape.originLatitude = shape.origin.latitude();
    shape.originLongitude = shape.origin.longitude();
    shape.originAngles = geoNedAngles(shape.originLatitude, shape.originLongitude);
    shape.inclusion = inclusion;
    // The vehicle takes a polygon's edges as straight lines in latitude and longitude: the
    // plane is latitude and longitude, scaled to metres at the first vertex (east, and
    // north upward), on which those lines are straight. (A plane of true distances about
    // the vertex would bend them into great circles, which bulge from a parallel by metres
    // over a few kilometres far from the equator.)
    shape.eastMetersPerDegree = kMetersPerDegree * std::max(std::cos(qDegreesToRadians(shape.originLatitude)), 1e-9);
    for (const QGeoCoordinate& vertex : vertices) {
        shape.polygon.append(_onPolygonPlane(shape, vertex.latitude(), vertex.longitude()));
    }
    shape.bounds = shape.polygon.boundingRect();
    if (!std::isfinite(shape.bounds.left()) || !std::isfinite(shape.bounds.right()) || !std::isfinite(shape.bounds.top())
        || !std::isfinite(shape.bounds.bottom())) {
        return ShapeUnusable;
    }
    _buildGrid(shape);
    if (_leftOutByHome(shape)) {
        return ShapeLeftOutByHome;
    }
    _shapes.append(shape);
    _hasInclusion |= inclusion;
    return ShapeAdded;
}

bool FenceGeometry::_leftOutByHome(const Shape& shape) const
{
    if (!_home.isValid()) {
        return false;
    }
    QPointF home;
    if (shape.circle) {
        double north = 0, east = 0;
        if (_home.latitude() != shape.originLatitude || _home.longitude() != shape.originLongitude) {
            convertGeoToNed(geoNedAngles(_home.latitude(), _home.longitude()), shape.originAngles, &north, &east);
        }
        home = QPointF(east, -north);
    } else {
        home = _onPolygonPlane(shape, _home.latitude(), _home.longitude());
    }
    return _inside(shape, home) != shape.inclusion;
}

int FenceGeometry::EdgeGrid::column(double x) const
{
    const double at = std::floor((x - corner.x()) / cellWidth);
    return at <= 0 ? 0 : at >= columns - 1 ? columns - 1 : static_cast<int>(at);
}

int FenceGeometry::EdgeGrid::row(double y) const
{
    const double at = std::floor((y - corner.y()) / cellHeight);
    return at <= 0 ? 0 : at >= rows - 1 ? rows - 1 : static_cast<int>(at);
}

template <typename Cell>
void FenceGeometry::EdgeGrid::forCellsAlong(const QPointF& a, const QPointF& b, double margin, const Cell& cell) const
{
    if (std::max(a.y(), b.y()) + margin < corner.y() || std::min(a.y(), b.y()) - margin > corner.y() + rows * cellHeight
        || std::max(a.x(), b.x()) + margin < corner.x() || std::min(a.x(), b.x()) - margin > corner.x() + columns * cellWidth) {
        return;
    }
    const QPointF d = b - a;
    const int lastRow = row(std::max(a.y(), b.y()) + margin);
    for (int r = row(std::min(a.y(), b.y()) - margin); r <= lastRow; ++r) {
        // The stretch of a to b within the row's band, widened by the margin.
        const double low = corner.y() + r * cellHeight - margin;
        const double high = low + cellHeight + 2 * margin;
        double from = 0, to = 1;
        if (d.y() != 0) {
            double enter = (low - a.y()) / d.y();
            double leave = (high - a.y()) / d.y();
            if (enter > leave) {
                std::swap(enter, leave);
            }
            from = std::max(from, enter);
            to = std::min(to, leave);
            if (from > to) {
                continue;
            }
        } else if (a.y() < low || a.y() > high) {
            continue;
        }
        const double x1 = a.x() + d.x() * from;
        const double x2 = a.x() + d.x() * to;
        const int lastColumn = column(std::max(x1, x2) + margin);
        for (int c = column(std::min(x1, x2) - margin); c <= lastColumn; ++c) {
            cell(r * columns + c);
        }
    }
}

void FenceGeometry::_buildGrid(Shape& shape)
{
    // Square cells of about four edges' length, so that a cell the edge passes through
    // holds a few of its corners; at most kMaxSide cells a side.
    constexpr int kMaxSide = 512;
    const QPolygonF& polygon = shape.polygon;
    const int count = polygon.count();
    EdgeGrid& grid = shape.grid;
    const double margin = kToleranceMeters;
    const QRectF extent = shape.bounds.adjusted(-margin, -margin, margin, margin);
    double perimeter = 0;
    for (int i = 0; i < count; ++i) {
        perimeter += length(polygon[(i + 1) % count] - polygon[i]);
    }
    const double side = std::max(4 * perimeter / count, std::max(extent.width(), extent.height()) / kMaxSide);
    const auto cellsAcross = [side](double length) {
        const double cells = std::ceil(length / side);
        return cells >= kMaxSide ? kMaxSide : cells <= 1 ? 1 : static_cast<int>(cells);
    };
    grid.corner = extent.topLeft();
    grid.columns = cellsAcross(extent.width());
    grid.rows = cellsAcross(extent.height());
    grid.cellWidth = extent.width() / grid.columns;
    grid.cellHeight = extent.height() / grid.rows;

    // Each edge in every cell it passes within the margin of, by cell.
    QVector<QPair<int, int>> filed;
    filed.reserve(3 * count);
    for (int i = 0; i < count; ++i) {
        grid.forCellsAlong(polygon[i], polygon[(i + 1) % count], margin, [&filed, i](int cell) { filed.append({ cell, i }); });
    }
    std::sort(filed.begin(), filed.end());
    const int cells = grid.columns * grid.rows;
    grid.cellStart.fill(0, cells + 1);
    grid.edges.resize(filed.count());
    for (int k = 0; k < filed.count(); ++k) {
        ++grid.cellStart[filed[k].first + 1];
        grid.edges[k] = filed[k].second;
    }
    for (int c = 0; c < cells; ++c) {
        grid.cellStart[c + 1] += grid.cellStart[c];
    }
    shape.marks.assign(static_cast<size_t>(count), 0);

    // Each cell without edges lies on one side of the edge all over: the odd-even rule
    // along the middle of its row, from the grid's west side, tells which.
    grid.inside.fill(-1, cells);
    QVector<double> crossings;
    for (int r = 0; r < grid.rows; ++r) {
        const double y = grid.corner.y() + (r + 0.5) * grid.cellHeight;
        const quint32 visit = _beginVisit(shape);
        crossings.clear();
        for (int cell = r * grid.columns; cell < (r + 1) * grid.columns; ++cell) {
            for (int k = grid.cellStart[cell]; k < grid.cellStart[cell + 1]; ++k) {
                const int edge = grid.edges[k];
                if (shape.marks[static_cast<size_t>(edge)] == visit) {
                    continue;
                }
                shape.marks[static_cast<size_t>(edge)] = visit;
                const QPointF& p = polygon[edge];
                const QPointF& q = polygon[(edge + 1) % count];
                if ((p.y() > y) != (q.y() > y)) {
                    crossings.append(p.x() + (y - p.y()) * (q.x() - p.x()) / (q.y() - p.y()));
                }
            }
        }
        std::sort(crossings.begin(), crossings.end());
        int crossed = 0;
        for (int c = 0; c < grid.columns; ++c) {
            const double middle = grid.left(c) + grid.cellWidth / 2;
            while (crossed < crossings.count() && crossings[crossed] < middle) {
                ++crossed;
            }
            const int cell = r * grid.columns + c;
            if (grid.cellStart[cell] == grid.cellStart[cell + 1]) {
                grid.inside[cell] = static_cast<qint8>(crossed % 2);
            }
        }
    }
}

quint32 FenceGeometry::_beginVisit(const Shape& shape)
{
    if (++shape.visits == 0) {
        std::fill(shape.marks.begin(), shape.marks.end(), 0);
        shape.visits = 1;
    }
    return shape.visits;
}

void FenceGeometry::place(const QGeoCoordinate& coordinate, Placed& placed) const
{
    place(coordinate.latitude(), coordinate.longitude(), coordinate.altitude(), placed);
}

QPointF FenceGeometry::_onPolygonPlane(const Shape& shape, double latitude, double longitude)
{
    return QPointF((longitude - shape.originLongitude) * shape.eastMetersPerDegree, -(latitude - shape.originLatitude) * kMetersPerDegree);
}

bool FenceGeometry::place(double latitude, double longitude, double altitude, Placed& placed) const
{
    // A circle's plane as convertGeoToNed lays it out, the origin itself at the plane's
    // centre: its distances from the centre are the great-circle distances the vehicle
    // measures a circle's radius by.
    const auto apart = [](double a, double b) { return std::fabs(a - b) > 1e-9 * (std::fabs(a) + std::fabs(b)); };
    GeoNedAngles angles;
    bool anglesKnown = false;
    placed.resize(_shapes.count());
    bool anyHeight = true;
    for (int i = 0; i < _shapes.count(); ++i) {
        const Shape& shape = _shapes[i];
        if (!shape.circle) {
            placed[i] = _onPolygonPlane(shape, latitude, longitude);
            continue;
        }
        if (!anglesKnown) {
            angles = geoNedAngles(latitude, longitude);
            anglesKnown = true;
        }
        double north = 0, east = 0;
        bool atOrigin = false;
        if (!apart(latitude, shape.originLatitude) && !apart(longitude, shape.originLongitude)) {
            // Near enough to the origin that the coordinates' own comparison decides.
            QGeoCoordinate coordinate;
            coordinate.setLatitude(latitude);
            coordinate.setLongitude(longitude);
            coordinate.setAltitude(altitude);
            atOrigin = coordinate == shape.origin;
            anyHeight = false;
        }
        if (!atOrigin) {
            convertGeoToNed(angles, shape.originAngles, &north, &east);
        }
        placed[i] = QPointF(east, -north);
    }
    return anyHeight;
}

bool FenceGeometry::_inside(const Shape& shape, const QPointF& point) const
{
    if (shape.circle) {
        const double inner = shape.radius - kToleranceMeters;
        return inner > 0 && dot(point, point) < inner * inner;
    }
    return _insidePolygon(shape, point) && !_onEdge(shape, point);
}

bool FenceGeometry::_insidePolygon(const Shape& shape, const QPointF& point) const
{
    if (!(point.x() >= shape.bounds.left() && point.x() <= shape.bounds.right() && point.y() >= shape.bounds.top()
          && point.y() <= shape.bounds.bottom())) {
        return false;
    }
    // The edges the ray from the point along its row crosses, each counted in the cell
    // where it crosses the row.
    const EdgeGrid& grid = shape.grid;
    const QPolygonF& polygon = shape.polygon;
    const int count = polygon.count();
    const int row = grid.row(point.y());
    const int column = grid.column(point.x());
    if (grid.inside[row * grid.columns + column] >= 0) {
        return grid.inside[row * grid.columns + column] == 1;
    }
    // Towards the nearer side, as far as a cell without edges, whose side is known.
    const bool east = column >= grid.columns / 2;
    const int step = east ? 1 : -1;
    bool inside = false;
    for (int c = column; c >= 0 && c < grid.columns; c += step) {
        const int cell = row * grid.columns + c;
        if (grid.inside[cell] >= 0) {
            return inside != (grid.inside[cell] == 1);
        }
        for (int k = grid.cellStart[cell]; k < grid.cellStart[cell + 1]; ++k) {
            const int edge = grid.edges[k];
            const QPointF& p = polygon[edge];
            const QPointF& q = polygon[(edge + 1) % count];
            ++_edgesVisited;
            if ((p.y() > point.y()) == (q.y() > point.y())) {
                continue;
            }
            const double x = p.x() + (point.y() - p.y()) * (q.x() - p.x()) / (q.y() - p.y());
            if (grid.column(x) == c && (east ? x > point.x() : x < point.x())) {
                inside = !inside;
            }
        }
    }
    return inside;
}

bool FenceGeometry::_onEdge(const Shape& shape, const QPointF& point) const
{
    const EdgeGrid& grid = shape.grid;
    const QPolygonF& polygon = shape.polygon;
    const int count = polygon.count();
    const int cell = grid.row(point.y()) * grid.columns + grid.column(point.x());
    for (int k = grid.cellStart[cell]; k < grid.cellStart[cell + 1]; ++k) {
        const int edge = grid.edges[k];
        const QPointF& p = polygon[edge];
        const QPointF s = polygon[(edge + 1) % count] - p;
        const QPointF ap = point - p;
        ++_edgesVisited;
        const double ss = dot(s, s);
        const double t = ss > 0 ? std::clamp(dot(ap, s) / ss, 0.0, 1.0) : 0.0;
        if (length(ap - s * t) <= kToleranceMeters) {
            return true;
        }
    }
    return false;
}

template <typename Edge>
void FenceGeometry::_forEdgesAlong(const Shape& shape, const QPointF& a, const QPointF& b, const Edge& edge) const
{
    const QPolygonF& polygon = shape.polygon;
    const int count = polygon.count();
    const quint32 visit = _beginVisit(shape);
    shape.grid.forCellsAlong(a, b, kToleranceMeters, [&](int cell) {
        for (int k = shape.grid.cellStart[cell]; k < shape.grid.cellStart[cell + 1]; ++k) {
            const int index = shape.grid.edges[k];
            if (shape.marks[static_cast<size_t>(index)] == visit) {
                continue;
            }
            shape.marks[static_cast<size_t>(index)] = visit;
            ++_edgesVisited;
            edge(polygon[index], polygon[(index + 1) % count]);
        }
    });
}

bool FenceGeometry::_stretchInside(const Shape& shape, const QPointF& a, const QPointF& b) const
{
    const QPointF d = b - a;
    if (shape.circle) {
        // Its point nearest the centre is its deepest.
        const double dd = dot(d, d);
        const double t = dd > 0 ? std::clamp(-dot(a, d) / dd, 0.0, 1.0) : 0.0;
        return _inside(shape, a + d * t);
    }
    const QPointF middle = a + d * 0.5;
    if (!_onEdge(shape, middle)) {
        return _insidePolygon(shape, middle);
    }
    // The middle lies on the edge: the stretch does only if all of it does.
    double clear = 0;
    return _clearOfEdges(shape, a, b, clear) && _insidePolygon(shape, a + d * clear);
}

bool FenceGeometry::_clearOfEdges(const Shape& shape, const QPointF& a, const QPointF& b, double& clear) const
{
    const QPointF d = b - a;
    const double dd = dot(d, d);
    if (dd <= 0) {
        return false;
    }
    const double r = kToleranceMeters;
    // Where the line a + t d lies within r of each edge near it: an interval of t, as the
    // band about an edge (the edge widened by r, its ends rounded) is convex.
    QVarLengthArray<QPair<double, double>, 32> near;
    const auto nearEnd = [&](const QPointF& end, double& low, double& high) {
        const QPointF w = a - end;
        const double half = dot(w, d);
        const double discriminant = half * half - dd * (dot(w, w) - r * r);
        if (discriminant >= 0) {
            const double root = std::sqrt(discriminant);
            low = std::min(low, (-half - root) / dd);
            high = std::max(high, (-half + root) / dd);
        }
    };
    // Narrows from to the t where value + t rate lies within [low, high].
    const auto within = [](double value, double rate, double low, double high, double& from, double& to) {
        if (rate == 0) {
            return value >= low && value <= high;
        }
        double enter = (low - value) / rate;
        double leave = (high - value) / rate;
        if (enter > leave) {
            std::swap(enter, leave);
        }
        from = std::max(from, enter);
        to = std::min(to, leave);
        return from <= to;
    };
    _forEdgesAlong(shape, a, b, [&](const QPointF& p, const QPointF& q) {
        double low = INFINITY, high = -INFINITY;
        nearEnd(p, low, high);
        nearEnd(q, low, high);
        const QPointF s = q - p;
        const double edgeLength = length(s);
        if (edgeLength > 0) {
            // Beside the edge, between its ends.
            const QPointF along = s / edgeLength;
            const QPointF across(-along.y(), along.x());
            const QPointF w = a - p;
            double from = -INFINITY, to = INFINITY;
            if (within(dot(w, across), dot(d, across), -r, r, from, to)
                && within(dot(w, along), dot(d, along), 0, edgeLength, from, to)) {
                low = std::min(low, from);
                high = std::max(high, to);
            }
        }
        if (low <= high && high > 0 && low < 1) {
            near.append({ std::max(low, 0.0), std::min(high, 1.0) });
        }
    });
    // The first gap between them, wider than rounding.
    std::sort(near.begin(), near.end());
    const double gap = kCornerSlackMeters / std::sqrt(dd);
    double reach = 0;
    for (const QPair<double, double>& interval : qAsConst(near)) {
        if (interval.first > reach + gap) {
            clear = (reach + interval.first) / 2;
            return true;
        }
        reach = std::max(reach, interval.second);
    }
    if (reach < 1 - gap) {
        clear = (reach + 1) / 2;
        return true;
    }
    return false;
}

bool FenceGeometry::_mayMeet(const Shape& shape, const QPointF& a, const QPointF& b)
{
    const double margin = kToleranceMeters;
    return std::max(a.x(), b.x()) >= shape.bounds.left() - margin && std::min(a.x(), b.x()) <= shape.bounds.right() + margin
        && std::max(a.y(), b.y()) >= shape.bounds.top() - margin && std::min(a.y(), b.y()) <= shape.bounds.bottom() + margin;
}

void FenceGeometry::_edgeCrossings(const Shape& shape, const QPointF& a, const QPointF& b, Cuts& cuts) const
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
    _forEdgesAlong(shape, a, b, [&](const QPointF& p, const QPointF& q) {
        const QPointF s = q - p;
        const double edgeLength = length(s);
        if (edgeLength <= 0) {
            return;
        }
        const QPointF ap = p - a;
        const double denominator = cross(d, s);
        if (std::fabs(denominator) > 1e-12 * legLength * edgeLength) {
            const double t = cross(ap, s) / denominator;
            const double u = cross(ap, d) / denominator;
            // A leg through a corner crosses both edges there, as rounding may put it
            // just beyond the end of either: a crossing within kCornerSlackMeters of
            // an edge's end is found on that edge.
            const double along = u * edgeLength;
            if (along >= -kCornerSlackMeters && along <= edgeLength + kCornerSlackMeters) {
                add(t);
            }
        } else if (std::fabs(cross(ap, d)) / legLength < 1e-6) {
            // Along the edge: where the edge's ends lie on the leg.
            add(dot(ap, d) / dd);
            add(dot(q - a, d) / dd);
        }
    });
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

bool FenceGeometry::_acrossDateLine(const Placed& from, const Placed& to, Placed& toLine, Placed& fromLine) const
{
    const int count = std::min({ _shapes.count(), from.count(), to.count() });
    int polygon = 0;
    while (polygon < count && _shapes[polygon].circle) {
        ++polygon;
    }
    if (polygon == count) {
        // Circles lie on planes about their centres, across the line as well as anywhere.
        return false;
    }
    const Shape& shape = _shapes[polygon];
    const double a = shape.originLongitude + from[polygon].x() / shape.eastMetersPerDegree;
    const double b = shape.originLongitude + to[polygon].x() / shape.eastMetersPerDegree;
    if (!(std::fabs(b - a) > 180) || std::fabs(a) > 180 || std::fabs(b) > 180) {
        return false;
    }
    // Eastward over 180 when the far end's longitude is the lower, westward over -180.
    const double line = b < a ? 180.0 : -180.0;
    const double t = (line - a) / ((b < a ? b + 360 : b - 360) - a);
    toLine.resize(count);
    fromLine.resize(count);
    for (int i = 0; i < count; ++i) {
        const QPointF on = from[i] + (to[i] - from[i]) * t;
        if (_shapes[i].circle) {
            toLine[i] = on;
            fromLine[i] = on;
        } else {
            toLine[i] = QPointF((line - _shapes[i].originLongitude) * _shapes[i].eastMetersPerDegree, on.y());
            fromLine[i] = QPointF((-line - _shapes[i].originLongitude) * _shapes[i].eastMetersPerDegree, on.y());
        }
    }
    return true;
}

FenceGeometry::Fault FenceGeometry::legFault(const Placed& from, const Placed& to) const
{
    const int count = std::min({ _shapes.count(), from.count(), to.count() });
    if (count == 0) {
        return None;
    }
    Placed toLine, fromLine;
    if (_acrossDateLine(from, to, toLine, fromLine)) {
        const Fault before = legFault(from, toLine);
        const Fault after = legFault(fromLine, to);
        if (before == InsideExclusion || after == InsideExclusion) {
            return InsideExclusion;
        }
        return before != None ? before : after;
    }
    // The leg's ends and the fractions where it crosses edges, in order.
    Cuts cuts;
    const auto sortCuts = [&cuts]() {
        cuts.append(0.0);
        cuts.append(1.0);
        std::sort(cuts.begin(), cuts.end());
    };

    // Through an exclusion shape: a stretch between two of its edge crossings that lies
    // inside it, deeper than the edge somewhere.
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
                && _stretchInside(shape, from[i] + d * cuts[c - 1], from[i] + d * cuts[c])) {
                return InsideExclusion;
            }
        }
    }
    if (!_hasInclusion) {
        return None;
    }

    // Out of the inclusion fence: a stretch, between the edge crossings of all the
    // inclusion shapes, that lies in none of them (or only on their edges). Inside one
    // shape, then another that overlaps it, is inside all along.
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
        bool included = false;
        for (int i = 0; i < count && !included; ++i) {
            const Shape& shape = _shapes[i];
            const QPointF d = to[i] - from[i];
            included = shape.inclusion && _mayMeet(shape, from[i], to[i])
                && _stretchInside(shape, from[i] + d * cuts[c - 1], from[i] + d * cuts[c]);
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
