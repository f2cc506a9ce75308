/*
 * Answers whether a coordinate lies in a polygon or circle zone, on top of a base that carries the
 * zone's display attributes. A polygon keeps a cache of ring indexes and box edges: setPolygon()
 * marks it stale, and the next contains() or planarBox() rebuilds it through _buildIndex(). Those
 * two are const yet may write the cache, so calls from several threads need a lock held by the
 * caller. Circles keep no cache and ask QGeoCircle directly.
 */
#include "AirspaceRestriction.h"

#include "GeoJsonGeometry.h"

#include <atomic>

namespace {

// Atomic, so records made on different threads still get different numbers. Counting starts at 1,
// which leaves 0 free of any record.
std::atomic<quint64> nextSerial{ 1 };

// The index wants a closed ring: the last corner repeats the first.
QList<QGeoCoordinate> closedRing(QList<QGeoCoordinate> ring)
{
    // Corners A, B, C become A, B, C, A; a ring that is already closed, or has fewer than three
    // corners, is returned unchanged.
    if (ring.size() >= 3 && ring.first() != ring.last()) {
        ring.append(ring.first());
    }
    return ring;
}

} // namespace

AirspaceRestriction::AirspaceRestriction(QString advisoryID, const QColor& color, const QColor& lineColor,
                                         float lineWidth, QString shapeInfo, QString airspaceName,
                                         QString airspaceType, QString airspaceDetails, int restrictionLevel,
                                         QObject* parent)
    : QObject(parent)
    , _advisoryID(std::move(advisoryID))
    , _color(color)
    , _lineColor(lineColor)
    , _lineWidth(lineWidth)
    , _shapeInfo(std::move(shapeInfo))
    , _airspaceName(std::move(airspaceName))
    , _airspaceType(std::move(airspaceType))
    , _airspaceDetails(std::move(airspaceDetails))
    , _restrictionLevel(restrictionLevel)
{
}

AirspacePolygonRestriction::AirspacePolygonRestriction(const QGeoPolygon& polygon, QString advisoryID,
                                                       const QColor& color, const QColor& lineColor, float lineWidth,
                                                       QString shapeInfo, QString airspaceName, QString airspaceType,
                                                       QString airspaceDetails, int restrictionLevel, QObject* parent)
    : AirspaceRestriction(std::move(advisoryID), color, lineColor, lineWidth, std::move(shapeInfo),
                          std::move(airspaceName), std::move(airspaceType), std::move(airspaceDetails),
                          restrictionLevel, parent)
    , _polygon(polygon)
    , _serial(nextSerial++)
{
}

// Defined here because the header only forward-declares PlanarRingIndex, and destroying the
// unique_ptr and the vector needs the complete type.
AirspacePolygonRestriction::~AirspacePolygonRestriction() = default;

void AirspacePolygonRestriction::setPolygon(const QGeoPolygon& polygon)
{
    _polygon = polygon;
    // Cleared before the signal, so a slot that calls contains() at once is answered from the new
    // outline.
    _indexBuilt = false;
    emit shapeChanged();
}

void AirspacePolygonRestriction::_buildIndex() const
{
    _indexBuilt = true;
    if (!_outer) {
        _outer = std::make_unique<PlanarRingIndex>();
    }
    _outer->build(closedRing(_polygon.path()));
    // The outer index object is reused, but the holes start afresh, as their number may differ
    // from the last outline's.
    _holes.clear();
    for (int i = 0; i < _polygon.holesCount(); ++i) {
        _holes.emplace_back();
        _holes.back().build(closedRing(_polygon.holePath(i)));
    }
    const QGeoRectangle box = _polygon.boundingGeoRectangle();
    _north = box.topLeft().latitude();
    _south = box.bottomRight().latitude();
    _west = box.topLeft().longitude();
    _east = box.bottomRight().longitude();
}

bool AirspacePolygonRestriction::planarBox(double* south, double* north, double* west, double* east) const
{
    if (!_indexBuilt) {
        _buildIndex();
    }
    // NaN fails every comparison: an outline without a box has no plain one.
    if (!(_south <= _north) || !(_west <= _east)) {
        // Box edges of 170 west and -170 east cross the date line and end here too, with the
        // caller's variables left untouched.
        return false;
    }
    *south = _south;
    *north = _north;
    *west = _west;
    *east = _east;
    return true;
}

bool AirspacePolygonRestriction::contains(const QGeoCoordinate& coordinate) const
{
    if (!_indexBuilt) {
        _buildIndex();
    }
    const double lat = coordinate.latitude();
    const double lon = coordinate.longitude();
    // Written as a negated range so that a NaN latitude, or the NaN edges of an empty outline,
    // gives false.
    if (!(lat >= _south && lat <= _north)) {
        return false;
    }
    // Across the date line the box runs from its west edge on past 180 degrees; the index
    // takes the position on the outline's side of the line.
    const bool inBox = _west > _east ? (lon >= _west || lon <= _east) : (lon >= _west && lon <= _east);
    // The cheap box test spares the ring test for far positions. With edges 170 and -170,
    // longitudes 175 and -175 pass and 0 fails.
    if (!inBox || !_outer->contains(lon, lat)) {
        return false;
    }
    for (const PlanarRingIndex& hole : _holes) {
        if (hole.contains(lon, lat)) {
            return false;
        }
    }
    return true;
}

AirspaceCircularRestriction::AirspaceCircularRestriction(const QGeoCircle& circle, QString advisoryID,
                                                         const QColor& color, const QColor& lineColor,
                                                         float lineWidth, QString shapeInfo, QString airspaceName,
                                                         QString airspaceType, QString airspaceDetails,
                                                         int restrictionLevel, QObject* parent)
    : AirspaceRestriction(std::move(advisoryID), color, lineColor, lineWidth, std::move(shapeInfo),
                          std::move(airspaceName), std::move(airspaceType), std::move(airspaceDetails),
                          restrictionLevel, parent)
    , _circle(circle)
{
}

void AirspaceCircularRestriction::setCircle(const QGeoCircle& circle)
{
    _circle = circle;
    emit shapeChanged();
}
