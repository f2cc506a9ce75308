/*
 * Turns GeoJSON coordinate arrays into Qt Positioning shapes and answers whether a position lies
 * inside them. Parsing nests: a multipolygon hands each element to GeoJsonPolygon, which hands
 * each of its rings to GeoJsonRing, which reads each position through GeoJsonPoint; one unreadable
 * part fails the whole shape. A ring also derives two thinned outlines for the map, while a
 * polygon builds a PlanarRingIndex for its outer ring and for each hole from the full-detail
 * outline. Polygon containment rests on those indexes, so before a successful parse a polygon
 * contains nothing.
 */
#include "GeoJsonGeometry.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A position inside a line, ring or circle, read as a point of its own.
std::optional<QGeoCoordinate> readPosition(const QJsonValue& position)
{
    // Going through parse rather than toGeoCoordinate alone adds the range check: [200, 10] holds
    // two numbers but no valid longitude, so it yields no coordinate.
    GeoJsonPoint point;
    QJsonObject object;
    object.insert(QStringLiteral("coordinates"), position);
    if (!point.parse(object)) {
        return std::nullopt;
    }
    return point.getCoordinate();
}

const QString kCoordinates = QStringLiteral("coordinates");

} // namespace

// ---- point

std::optional<QGeoCoordinate> GeoJsonPoint::toGeoCoordinate(const QJsonValue& value)
{
    if (!value.isArray()) {
        return std::nullopt;
    }
    const QJsonArray array = value.toArray();
    if (array.size() < 2 || !array.at(0).isDouble() || !array.at(1).isDouble()) {
        return std::nullopt;
    }
    // GeoJSON puts longitude first, QGeoCoordinate latitude, so the elements are swapped: [8.5,
    // 47.4] becomes latitude 47.4, longitude 8.5.
    return QGeoCoordinate(array.at(1).toDouble(), array.at(0).toDouble());
}

bool GeoJsonPoint::parse(const QJsonObject& geometryObject)
{
    // Earlier results are dropped before any check, so a reused object whose new input is refused
    // does not go on showing its old shape.
    _coordinate = QGeoCoordinate();
    _shape.clear();
    _boundingBox = QGeoRectangle();
    if (!geometryObject.contains(kCoordinates)) {
        return false;
    }
    const std::optional<QGeoCoordinate> coordinate = toGeoCoordinate(geometryObject.value(kCoordinates));
    if (!coordinate) {
        return false;
    }
    _coordinate = *coordinate;
    _boundingBox = QGeoRectangle(_coordinate, _coordinate);
    _shape.append(QVariant::fromValue(_coordinate));
    return isValid();
}

// ---- line string

bool GeoJsonLineString::parse(const QJsonObject& geometryObject)
{
    _path = QGeoPath();
    _shape.clear();
    _boundingBox = QGeoRectangle();
    const QJsonValue coordinates = geometryObject.value(kCoordinates);
    if (!coordinates.isArray() || coordinates.toArray().size() < 2) {
        return false;
    }
    QList<QGeoCoordinate> path;
    for (const QJsonValue& position : coordinates.toArray()) {
        const std::optional<QGeoCoordinate> coordinate = readPosition(position);
        if (!coordinate) {
            // One unreadable position discards the whole line instead of joining its neighbours
            // across the gap; the empty path then makes isValid, and so parse, return false.
            path.clear();
            break;
        }
        path.append(*coordinate);
    }
    _path.setPath(path);
    _boundingBox = _path.boundingGeoRectangle();
    _shape.append(QVariant::fromValue(_path));
    return isValid();
}

// ---- circle

bool GeoJsonCircle::parse(const QJsonObject& geometryObject)
{
    _circle = QGeoCircle();
    _shape.clear();
    _boundingBox = QGeoRectangle();
    const QJsonValue center = geometryObject.value(QStringLiteral("center"));
    const QJsonValue radius = geometryObject.value(QStringLiteral("radius"));
    if (!center.isArray() || !radius.isDouble()) {
        return false;
    }
    // With an unreadable centre the circle keeps its default state, which is invalid, so parse
    // returns false. A radius such as -5 is stored but fails the same validity check.
    if (const std::optional<QGeoCoordinate> coordinate = readPosition(center)) {
        _circle.setCenter(*coordinate);
        _circle.setRadius(radius.toDouble());
    }
    _boundingBox = _circle.boundingGeoRectangle();
    _shape.append(QVariant::fromValue(_circle));
    return _circle.isValid();
}

bool GeoJsonCircle::contains(const QGeoCoordinate& coordinate) const
{
    // Distances are in metres and the rim counts as inside. The coordinate must be checked first,
    // because distanceTo returns 0 for an invalid one, which would lie within every radius.
    return _circle.isValid() && coordinate.isValid() && _circle.center().distanceTo(coordinate) <= _circle.radius();
}

// ---- ring

bool GeoJsonRing::parse(const QJsonObject& geometryObject)
{
    _ringHigh = QGeoPolygon();
    _ringMedium = QGeoPolygon();
    _ringLow = QGeoPolygon();
    _shapeHigh.clear();
    _shapeMedium.clear();
    _shapeLow.clear();
    _boundingBox = QGeoRectangle();
    const QJsonValue coordinates = geometryObject.value(kCoordinates);
    // Three positions suffice since an open triangle is closed below, giving four vertices.
    if (!coordinates.isArray() || coordinates.toArray().size() < 3) {
        return false;
    }
    QList<QGeoCoordinate> vertices;
    const QJsonArray positions = coordinates.toArray();
    vertices.reserve(positions.size() + 1);
    for (const QJsonValue& position : positions) {
        const std::optional<QGeoCoordinate> coordinate = readPosition(position);
        if (!coordinate) {
            vertices.clear();
            break;
        }
        vertices.append(*coordinate);
    }
    // Closing the ring here lets input that omits the repeated first vertex pass isValid, and
    // gives PlanarRingIndex the last edge it expects to find in the list.
    if (vertices.size() > 2 && vertices.first() != vertices.last()) {
        vertices.append(vertices.first());
    }
    _ringHigh.setPath(vertices);
    _boundingBox = _ringHigh.boundingGeoRectangle();

    // The perimeter in metres sets how much detail may go. A 10 km ring gets a tolerance of 5 m
    // for medium and 10 m for low; the cap of 15 m is reached at 30 km and 15 km. After a failed
    // read there are no vertices, the perimeter is 0 and both levels are copies of the empty ring.
    double perimeter = 0.0;
    for (int i = 1; i < vertices.size(); ++i) {
        perimeter += vertices.at(i - 1).distanceTo(vertices.at(i));
    }
    // simplify reads _ringHigh, so that ring must already be set at this point.
    _ringMedium = simplify(std::min(perimeter * 0.0005, 15.0));
    _ringLow = simplify(std::min(perimeter * 0.001, 15.0));

    _shapeHigh.append(QVariant::fromValue(_ringHigh));
    _shapeMedium.append(QVariant::fromValue(_ringMedium));
    _shapeLow.append(QVariant::fromValue(_ringLow));
    return isValid();
}

bool GeoJsonRing::isValid() const
{
    const QList<QGeoCoordinate> path = _ringHigh.path();
    return _ringHigh.isValid() && !path.isEmpty() && path.first() == path.last();
}

bool GeoJsonRing::contains(const QGeoCoordinate& coordinate) const
{
    // The box is a cheap rejection ahead of the search through the vertices.
    return _boundingBox.contains(coordinate) && _ringHigh.containsCoordinate(coordinate);
}

// The reference points into this ring, so it lasts no longer than the ring, and the next parse
// changes its contents.
const QList<QVariant>& GeoJsonRing::getPolygonVariantList(PolygonResolution resolution) const
{
    switch (resolution) {
    case PolygonResolution::Low:    return _shapeLow;
    case PolygonResolution::Medium: return _shapeMedium;
    default:                        return _shapeHigh;
    }
}

QGeoPolygon GeoJsonRing::getRing(PolygonResolution resolution) const
{
    switch (resolution) {
    case PolygonResolution::Low:    return _ringLow;
    case PolygonResolution::Medium: return _ringMedium;
    default:                        return _ringHigh;
    }
}

QGeoPolygon GeoJsonRing::simplify(double toleranceMetres) const
{
    const QList<QGeoCoordinate> path = _ringHigh.path();
    if (path.size() <= 2) {
        return _ringHigh;
    }
    // The reduction keeps both ends of the path, so a closed ring stays closed.
    QList<QGeoCoordinate> reduced = ramerDouglasPeucker(path, toleranceMetres);
    if (reduced.size() > 2 && reduced.first() != reduced.last()) {
        reduced.append(reduced.first());
    }
    return QGeoPolygon(reduced);
}

// Iterative form of the recursive split: national zone files hold rings of very many
// vertices, which a recursion per split could not take on the stack. The kept points
// are the same: a span is split at its first farthest point while that lies beyond the
// tolerance, otherwise only its two ends stay.
QList<QGeoCoordinate> GeoJsonRing::ramerDouglasPeucker(const QList<QGeoCoordinate>& points, double toleranceMetres)
{
    const int n = points.size();
    if (n < 3) {
        return points;
    }
    // Points are marked by index and collected in order at the end, so the order in which spans
    // are handled does not affect the result.
    std::vector<bool> keep(static_cast<size_t>(n), false);
    keep[0] = true;
    keep[static_cast<size_t>(n - 1)] = true;
    std::vector<std::pair<int, int>> spans;
    spans.emplace_back(0, n - 1);
    while (!spans.empty()) {
        const auto [first, last] = spans.back();
        spans.pop_back();
        // Neighbouring points have nothing between them to drop.
        if (last - first < 2) {
            continue;
        }
        double largest = 0.0;
        int index = -1;
        for (int i = first; i < last; ++i) {
            const double distance = perpendicularDistance(points.at(i), points.at(first), points.at(last));
            if (distance > largest) {
                largest = distance;
                index = i;
            }
        }
        // The start point has distance 0 and so is never chosen, which puts the split strictly
        // inside the span; both halves are shorter and the loop ends. For a span 0 to 4 split at
        // 2, the spans 0 to 2 and 2 to 4 follow.
        if (index > first && largest > toleranceMetres) {
            keep[static_cast<size_t>(index)] = true;
            spans.emplace_back(index, last);
            spans.emplace_back(first, index);
        }
    }
    QList<QGeoCoordinate> result;
    for (int i = 0; i < n; ++i) {
        if (keep[static_cast<size_t>(i)]) {
            result.append(points.at(i));
        }
    }
    return result;
}

double GeoJsonRing::perpendicularDistance(const QGeoCoordinate& point, const QGeoCoordinate& lineStart,
                                          const QGeoCoordinate& lineEnd)
{
    // The first span of a closed ring starts and ends at the same vertex and has no direction.
    // Plain distance is used instead, so such a ring is first split at the vertex farthest from
    // its start.
    if (lineStart == lineEnd) {
        return lineStart.distanceTo(point);
    }
    const double d = lineStart.distanceTo(point);
    const double a = lineStart.azimuthTo(point);
    const double b = lineStart.azimuthTo(lineEnd);
    // The distance is measured to the endless line through both ends, not to the segment, using
    // the angle at the start: a point 100 m away and 30 degrees off the line gives 50 m. The
    // azimuths are in degrees, hence the conversion.
    return std::fabs(std::sin((a - b) * M_PI / 180.0) * d);
}

// ---- planar ring index

namespace {

// Northing of the spherical (web) Mercator projection, in radians of the equator. The map
// shows the plane only up to 85.05 degrees of latitude; its edges run on, straight, up to
// the poles (whose northing, that of the tangent of 90 degrees in double precision, is a
// finite 38): a zone beyond the map's limit holds what it encloses there, as one below it
// does.
double mercatorY(double latitude)
{
    return std::asinh(std::tan(std::clamp(latitude, -90.0, 90.0) * M_PI / 180.0));
}

} // namespace

void PlanarRingIndex::build(const QList<QGeoCoordinate>& ring)
{
    _x.clear();
    _y.clear();
    _bandStart.clear();
    _edges.clear();
    _bands = 0;
    const int n = ring.size();
    // With fewer than three corners _bands stays 0, which contains takes as an empty ring.
    if (n < 3) {
        return;
    }
    _x.reserve(static_cast<size_t>(n));
    _y.reserve(static_cast<size_t>(n));
    // Edges run straight on the map's Mercator plane, as the map draws them; an edge
    // that crosses the date line takes the short way, its longitudes continued past
    // 180 degrees.
    double previousLongitude = ring.first().longitude();
    double minY = mercatorY(ring.first().latitude());
    double maxY = minY;
    _minX = previousLongitude;
    _maxX = previousLongitude;
    for (const QGeoCoordinate& c : ring) {
        double longitude = c.longitude();
        // Each longitude is brought within 180 degrees of the one before: after 179, a corner at
        // -179 differs by -358 and is stored as 181. The stored values may thus leave the usual
        // range, and contains has to shift its position to match.
        while (longitude - previousLongitude > 180.0) {
            longitude -= 360.0;
        }
        while (longitude - previousLongitude < -180.0) {
            longitude += 360.0;
        }
        previousLongitude = longitude;
        const double y = mercatorY(c.latitude());
        _x.push_back(longitude);
        _y.push_back(y);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        _minX = std::min(_minX, longitude);
        _maxX = std::max(_maxX, longitude);
    }
    // The ring is closed: the last corner repeats the first.
    const int edges = n - 1;
    // About eight edges per band on average if each lay in one band: 100 edges give 12 bands.
    // Small rings get a single band.
    _bands = std::max(1, edges / 8);
    _minY = minY;
    // A ring without any height gets a band height of 1 to avoid dividing by zero.
    _bandHeight = maxY > minY ? (maxY - minY) / _bands : 1.0;
    const auto bandOf = [this](double y) {
        // The topmost corner computes to exactly _bands, one past the end, and is clamped into the
        // last band.
        return std::clamp(static_cast<int>((y - _minY) / _bandHeight), 0, _bands - 1);
    };
    std::vector<uint32_t> counts(static_cast<size_t>(_bands) + 1, 0);
    for (int i = 0; i < edges; ++i) {
        const int first = bandOf(std::min(_y[i], _y[i + 1]));
        const int last = bandOf(std::max(_y[i], _y[i + 1]));
        for (int b = first; b <= last; ++b) {
            // An edge is counted in every band it touches, one slot further on, so that the
            // running sum below turns counts into start offsets: bands with 2, 3 and 1 edges give
            // 0, 2, 5, 6.
            ++counts[static_cast<size_t>(b) + 1];
        }
    }
    for (int b = 0; b < _bands; ++b) {
        counts[static_cast<size_t>(b) + 1] += counts[static_cast<size_t>(b)];
    }
    _bandStart = counts;
    _edges.resize(_bandStart.back());
    // Each band's write position begins at its start offset and moves on with every edge. This
    // pass must pick the same bands as the counting pass, or edges would spill into the next band.
    std::vector<uint32_t> fill(_bandStart.begin(), _bandStart.end() - 1);
    for (int i = 0; i < edges; ++i) {
        const int first = bandOf(std::min(_y[i], _y[i + 1]));
        const int last = bandOf(std::max(_y[i], _y[i + 1]));
        for (int b = first; b <= last; ++b) {
            _edges[fill[static_cast<size_t>(b)]++] = static_cast<uint32_t>(i);
        }
    }
}

bool PlanarRingIndex::contains(double longitude, double latitude) const
{
    if (_bands == 0) {
        return false;
    }
    // The position's longitude on the ring's side of the date line.
    double x = longitude;
    // For a ring stored from 170 to 190, a position at -175 becomes 185. A position that is still
    // outside after the shift crosses an even number of edges and is rejected by the test below.
    if (x < _minX) {
        x += 360.0;
    } else if (x > _maxX) {
        x -= 360.0;
    }
    const double y = mercatorY(latitude);
    const double offset = (y - _minY) / _bandHeight;
    if (offset < 0.0 || offset > _bands) {
        return false;
    }
    // A position level with the top corner has an offset equal to _bands and belongs to the last
    // band.
    const int band = std::min(static_cast<int>(offset), _bands - 1);
    bool inside = false;
    for (uint32_t e = _bandStart[static_cast<size_t>(band)]; e < _bandStart[static_cast<size_t>(band) + 1]; ++e) {
        const uint32_t i = _edges[e];
        const double yi = _y[i];
        const double yj = _y[i + 1];
        // Counting a corner at exactly y as below makes two edges that meet there count
        // consistently, and skips horizontal edges, so yj - yi is never zero in the division.
        if ((yi > y) != (yj > y)) {
            const double xi = _x[i];
            const double xj = _x[i + 1];
            // Each edge crossed east of the position flips the answer. Longitude is in degrees and
            // northing in radians, which does no harm: stretching one axis keeps lines straight
            // and points on the same side.
            if (x < (xj - xi) * (y - yi) / (yj - yi) + xi) {
                inside = !inside;
            }
        }
    }
    return inside;
}

// ---- polygon

void GeoJsonPolygon::_reset()
{
    _polygonHigh = QGeoPolygon();
    _polygonMedium = QGeoPolygon();
    _polygonLow = QGeoPolygon();
    _shapeHigh.clear();
    _shapeMedium.clear();
    _shapeLow.clear();
    _boundingBox = QGeoRectangle();
}

bool GeoJsonPolygon::parse(const QJsonObject& geometryObject)
{
    _reset();
    const QJsonArray rings = geometryObject.value(kCoordinates).toArray();
    for (int i = 0; i < rings.size(); ++i) {
        GeoJsonRing ring;
        QJsonObject object;
        object.insert(kCoordinates, rings.at(i).toArray());
        if (!ring.parse(object)) {
            // isValid looks at the full-detail polygon alone, so emptying it is enough to make
            // parse fail, even when the outer ring was good and only a hole was not.
            _polygonHigh = QGeoPolygon();
            break;
        }
        // The first ring is the outer boundary, and later ones are holes cut out of it at the same
        // level of detail.
        if (i == 0) {
            _polygonHigh.setPath(ring.getRing(PolygonResolution::High).path());
            _polygonMedium.setPath(ring.getRing(PolygonResolution::Medium).path());
            _polygonLow.setPath(ring.getRing(PolygonResolution::Low).path());
        } else {
            _polygonHigh.addHole(ring.getRing(PolygonResolution::High).path());
            _polygonMedium.addHole(ring.getRing(PolygonResolution::Medium).path());
            _polygonLow.addHole(ring.getRing(PolygonResolution::Low).path());
        }
    }
    _boundingBox = _polygonHigh.boundingGeoRectangle();
    _shapeHigh.append(QVariant::fromValue(_polygonHigh));
    _shapeMedium.append(QVariant::fromValue(_polygonMedium));
    _shapeLow.append(QVariant::fromValue(_polygonLow));
    // This runs after a failure too, since _reset leaves the indexes alone; they would otherwise
    // still describe the earlier polygon.
    _buildIndex();
    return isValid();
}

void GeoJsonPolygon::_buildIndex()
{
    _outer.build(_polygonHigh.path());
    _holes.clear();
    for (int i = 0; i < _polygonHigh.holesCount(); ++i) {
        QList<QGeoCoordinate> hole = _polygonHigh.holePath(i);
        _holes.emplace_back();
        _holes.back().build(hole);
    }
    if (_boundingBox.isValid()) {
        _north = _boundingBox.topLeft().latitude();
        _south = _boundingBox.bottomRight().latitude();
        _west = _boundingBox.topLeft().longitude();
        _east = _boundingBox.bottomRight().longitude();
    } else {
        // No latitude is both at least 0 and at most -1, so contains rejects everything for a
        // polygon without a valid box.
        _south = 0.0;
        _north = -1.0;
    }
    // An outline across the date line has its west edge east of its east edge.
    _acrossDateLine = _west > _east;
}

// Called for every zone on every sample of the look-ahead: the box first, then the
// rings' indexes.
bool GeoJsonPolygon::contains(const QGeoCoordinate& coordinate) const
{
    const double lat = coordinate.latitude();
    const double lon = coordinate.longitude();
    // The negated form also rejects a NaN latitude, which must not reach the band calculation.
    if (!(lat >= _south && lat <= _north)) {
        return false;
    }
    // Across the date line the box runs from its west edge on past 180 degrees.
    const bool inBox = _acrossDateLine ? (lon >= _west || lon <= _east) : (lon >= _west && lon <= _east);
    // Edges are straight on the Mercator plane and never reach past their corners, so the box
    // cannot cut off any part of the outline.
    if (!inBox || !_outer.contains(lon, lat)) {
        return false;
    }
    for (const PlanarRingIndex& hole : _holes) {
        if (hole.contains(lon, lat)) {
            return false;
        }
    }
    return true;
}

const QList<QVariant>& GeoJsonPolygon::getPolygonVariantList(PolygonResolution resolution) const
{
    switch (resolution) {
    case PolygonResolution::Low:    return _shapeLow;
    case PolygonResolution::Medium: return _shapeMedium;
    default:                        return _shapeHigh;
    }
}

QGeoPolygon GeoJsonPolygon::getPolygon(PolygonResolution resolution) const
{
    switch (resolution) {
    case PolygonResolution::Low:    return _polygonLow;
    case PolygonResolution::Medium: return _polygonMedium;
    default:                        return _polygonHigh;
    }
}

// ---- multipolygon

bool GeoJsonMultiPolygon::parse(const QJsonObject& geometryObject)
{
    _polygons.clear();
    _boundingBox = QGeoRectangle();
    const QJsonArray polygons = geometryObject.value(kCoordinates).toArray();
    for (const QJsonValue& element : polygons) {
        GeoJsonPolygon polygon;
        QJsonObject object;
        object.insert(kCoordinates, element);
        if (!polygon.parse(object)) {
            // A zone is taken whole or not at all: one bad polygon discards those already read,
            // and the empty list makes isValid return false.
            _polygons.clear();
            break;
        }
        _polygons.append(polygon);
    }
    _shapeHigh.clear();
    _shapeMedium.clear();
    _shapeLow.clear();
    for (const GeoJsonPolygon& polygon : qAsConst(_polygons)) {
        // The first polygon supplies the starting box, as there is no valid one to unite with yet.
        _boundingBox = _boundingBox.isValid() ? _boundingBox.united(polygon.getBoundingBox()) : polygon.getBoundingBox();
        // The elements of each polygon's list are added, not the list as a single entry, so all
        // polygons end up side by side in one flat list.
        _shapeHigh.append(polygon.getPolygonVariantList(PolygonResolution::High));
        _shapeMedium.append(polygon.getPolygonVariantList(PolygonResolution::Medium));
        _shapeLow.append(polygon.getPolygonVariantList(PolygonResolution::Low));
    }
    return isValid();
}

QList<QVariant> GeoJsonMultiPolygon::toVariantList() const
{
    QList<QVariant> list;
    for (const GeoJsonPolygon& polygon : _polygons) {
        list.append(polygon.toVariantList());
    }
    return list;
}

bool GeoJsonMultiPolygon::contains(const QGeoCoordinate& coordinate) const
{
    for (const GeoJsonPolygon& polygon : _polygons) {
        // One match is enough, so a position in the hole of one polygon still counts as inside
        // when another polygon covers it.
        if (polygon.contains(coordinate)) {
            return true;
        }
    }
    return false;
}

const QList<QVariant>& GeoJsonMultiPolygon::getPolygonVariantList(PolygonResolution resolution) const
{
    switch (resolution) {
    case PolygonResolution::Low:    return _shapeLow;
    case PolygonResolution::Medium: return _shapeMedium;
    default:                        return _shapeHigh;
    }
}
