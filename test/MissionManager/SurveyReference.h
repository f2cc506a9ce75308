#pragma once

// Reference geometry for the survey tests and benchmarks: parallel lines laid here over a
// polygon's whole extent at any angle, GEOS clipping them to the same polygon, CGAL
// partitioning it into the fewest convex pieces.

#include <QLineF>
#include <QList>
#include <QPolygonF>
#include <QVector>

#include <geos_c.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>

// Parallel lines at compass bearing `bearing` (degrees, in the east-north plane), `spacing`
// apart, laid across the whole reach of an unclosed outline and reaching past it at both
// ends. Line k runs through anchor + k * spacing * normal, normal pointing toward bearing +
// 90, for every k whose line can meet the outline, in increasing k.
inline QList<QLineF> referenceLines(const QPolygonF& outline, double bearing, double spacing, const QPointF& anchor)
{
    const double radians = bearing * M_PI / 180.0;
    const QPointF direction(std::sin(radians), std::cos(radians));
    const QPointF normal(std::cos(radians), -std::sin(radians));
    double low = 0, high = 0, reach = 0;
    for (int i = 0; i < outline.count(); ++i) {
        const QPointF offset = outline[i] - anchor;
        const double across = offset.x() * normal.x() + offset.y() * normal.y();
        const double along = offset.x() * direction.x() + offset.y() * direction.y();
        low = i == 0 ? across : std::min(low, across);
        high = i == 0 ? across : std::max(high, across);
        reach = std::max(reach, std::abs(along));
    }
    QList<QLineF> lines;
    const double length = reach + 10.0;
    for (long k = static_cast<long>(std::floor(low / spacing)); k <= static_cast<long>(std::ceil(high / spacing)); ++k) {
        const QPointF through = anchor + normal * (k * spacing);
        lines << QLineF(through - direction * length, through + direction * length);
    }
    return lines;
}

class GeosClipper
{
public:
    GeosClipper() { _context = GEOS_init_r(); GEOSContext_setErrorMessageHandler_r(_context, &GeosClipper::_error, nullptr); }
    ~GeosClipper()
    {
        if (_polygon) {
            GEOSPreparedGeom_destroy_r(_context, _prepared);
            GEOSGeom_destroy_r(_context, _polygon);
        }
        GEOS_finish_r(_context);
    }
    GeosClipper(const GeosClipper&) = delete;
    GeosClipper& operator=(const GeosClipper&) = delete;

    // An unclosed ring; holes, when given, are unclosed rings too.
    void setPolygon(const QPolygonF& outline, const QList<QPolygonF>& holes = {})
    {
        GEOSGeometry* shell = _ring(outline);
        QVector<GEOSGeometry*> inner;
        for (const QPolygonF& hole : holes) {
            inner << _ring(hole);
        }
        _polygon = GEOSGeom_createPolygon_r(_context, shell, inner.data(), static_cast<unsigned>(inner.count()));
        _prepared = GEOSPrepare_r(_context, _polygon);
    }

    // The pieces of a line inside the polygon, each from where the line enters it to where
    // it leaves it.
    QList<QLineF> insideParts(const QLineF& line) const
    {
        QList<QLineF> parts;
        GEOSGeometry* lineString = _line(line);
        GEOSGeometry* inside = GEOSIntersection_r(_context, _polygon, lineString);
        for (int g = 0; g < GEOSGetNumGeometries_r(_context, inside); ++g) {
            const GEOSGeometry* part = GEOSGetGeometryN_r(_context, inside, g);
            if (GEOSGeomTypeId_r(_context, part) != GEOS_LINESTRING) {
                continue;
            }
            const GEOSCoordSequence* coords = GEOSGeom_getCoordSeq_r(_context, part);
            unsigned int size = 0;
            if (!coords || !GEOSCoordSeq_getSize_r(_context, coords, &size) || size < 2) {
                continue;
            }
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            GEOSCoordSeq_getXY_r(_context, coords, 0, &x1, &y1);
            GEOSCoordSeq_getXY_r(_context, coords, size - 1, &x2, &y2);
            parts << QLineF(x1, y1, x2, y2);
        }
        GEOSGeom_destroy_r(_context, inside);
        GEOSGeom_destroy_r(_context, lineString);
        return parts;
    }

    // Widens the polygon by distance on every side (corners kept square): a line running
    // along an edge, a rounding error off it, then lies inside.
    void grow(double distance)
    {
        GEOSGeometry* grown = GEOSBufferWithStyle_r(_context, _polygon, distance, 8, GEOSBUF_CAP_SQUARE, GEOSBUF_JOIN_MITRE, 5.0);
        GEOSPreparedGeom_destroy_r(_context, _prepared);
        GEOSGeom_destroy_r(_context, _polygon);
        _polygon = grown;
        _prepared = GEOSPrepare_r(_context, _polygon);
    }

    // The part of a line inside the polygon, reduced to its two extreme points along the
    // line (the whole span, across any notch); false when nothing or a single point is inside.
    bool clip(const QLineF& line, QLineF& span) const
    {
        GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(_context, 2, 2);
        GEOSCoordSeq_setXY_r(_context, sequence, 0, line.x1(), line.y1());
        GEOSCoordSeq_setXY_r(_context, sequence, 1, line.x2(), line.y2());
        GEOSGeometry* lineString = GEOSGeom_createLineString_r(_context, sequence);
        bool found = false;
        if (GEOSPreparedIntersects_r(_context, _prepared, lineString)) {
            GEOSGeometry* inside = GEOSIntersection_r(_context, _polygon, lineString);
            double low = 0, high = 0;
            bool first = true;
            const QPointF direction = (line.p2() - line.p1()) / line.length();
            const int parts = GEOSGetNumGeometries_r(_context, inside);
            for (int g = 0; g < parts; ++g) {
                const GEOSGeometry* part = GEOSGetGeometryN_r(_context, inside, g);
                const GEOSCoordSequence* coords = GEOSGeom_getCoordSeq_r(_context, part);
                unsigned int size = 0;
                if (!coords || !GEOSCoordSeq_getSize_r(_context, coords, &size)) {
                    continue;
                }
                for (unsigned int i = 0; i < size; ++i) {
                    double x = 0, y = 0;
                    GEOSCoordSeq_getXY_r(_context, coords, i, &x, &y);
                    const double along = (x - line.x1()) * direction.x() + (y - line.y1()) * direction.y();
                    if (first || along < low) { low = first ? along : qMin(low, along); }
                    if (first || along > high) { high = first ? along : qMax(high, along); }
                    first = false;
                }
            }
            if (!first && high - low > 1e-9) {
                span = QLineF(line.p1() + direction * low, line.p1() + direction * high);
                found = true;
            }
            GEOSGeom_destroy_r(_context, inside);
        }
        GEOSGeom_destroy_r(_context, lineString);
        return found;
    }

    // The length of a line inside the polygon, and of each piece of it outside.
    double insideLength(const QLineF& line, QList<double>* outsidePieces = nullptr) const
    {
        GEOSGeometry* lineString = _line(line);
        GEOSGeometry* inside = GEOSIntersection_r(_context, _polygon, lineString);
        double length = 0;
        GEOSLength_r(_context, inside, &length);
        GEOSGeom_destroy_r(_context, inside);
        if (outsidePieces) {
            outsidePieces->clear();
            GEOSGeometry* outside = GEOSDifference_r(_context, lineString, _polygon);
            for (int g = 0; g < GEOSGetNumGeometries_r(_context, outside); ++g) {
                double piece = 0;
                GEOSLength_r(_context, GEOSGetGeometryN_r(_context, outside, g), &piece);
                if (piece > 0) {
                    outsidePieces->append(piece);
                }
            }
            GEOSGeom_destroy_r(_context, outside);
        }
        GEOSGeom_destroy_r(_context, lineString);
        return length;
    }

    // The share of the polygon's area lying within halfWidth of any of the lines, each
    // line's strip cut square at its ends: what a camera seeing that far to either side of
    // its track takes of the area.
    double coveredShare(const QList<QLineF>& lines, double halfWidth) const
    {
        QVector<GEOSGeometry*> strips;
        for (const QLineF& line : lines) {
            if (!(line.length() > 0)) {
                continue;
            }
            GEOSGeometry* lineString = _line(line);
            strips << GEOSBufferWithStyle_r(_context, lineString, halfWidth, 8, GEOSBUF_CAP_FLAT, GEOSBUF_JOIN_MITRE, 5.0);
            GEOSGeom_destroy_r(_context, lineString);
        }
        GEOSGeometry* collection = GEOSGeom_createCollection_r(_context, GEOS_GEOMETRYCOLLECTION, strips.data(),
                                                               static_cast<unsigned>(strips.count()));
        GEOSGeometry* united = GEOSUnaryUnion_r(_context, collection);
        GEOSGeometry* seen = GEOSIntersection_r(_context, united, _polygon);
        double seenArea = 0;
        double area = 0;
        GEOSArea_r(_context, seen, &seenArea);
        GEOSArea_r(_context, _polygon, &area);
        GEOSGeom_destroy_r(_context, seen);
        GEOSGeom_destroy_r(_context, united);
        GEOSGeom_destroy_r(_context, collection);
        return area > 0 ? seenArea / area : 0;
    }

private:
    GEOSGeometry* _line(const QLineF& line) const
    {
        GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(_context, 2, 2);
        GEOSCoordSeq_setXY_r(_context, sequence, 0, line.x1(), line.y1());
        GEOSCoordSeq_setXY_r(_context, sequence, 1, line.x2(), line.y2());
        return GEOSGeom_createLineString_r(_context, sequence);
    }

    GEOSGeometry* _ring(const QPolygonF& ring)
    {
        GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(_context, static_cast<unsigned>(ring.count() + 1), 2);
        for (int i = 0; i <= ring.count(); ++i) {
            const QPointF& p = ring[i % ring.count()];
            GEOSCoordSeq_setXY_r(_context, sequence, static_cast<unsigned>(i), p.x(), p.y());
        }
        return GEOSGeom_createLinearRing_r(_context, sequence);
    }
    static void _error(const char* message, void*) { std::fprintf(stderr, "GEOS: %s\n", message); }

    GEOSContextHandle_t _context = nullptr;
    GEOSGeometry* _polygon = nullptr;
    const GEOSPreparedGeometry* _prepared = nullptr;
};
