#pragma once

// Reference geometry for the fence tests: GEOS lays a fence's circles and polygons on a
// plane in metres, and says of a point whether it lies inside an exclusion shape or
// outside every inclusion shape, and of a straight leg whether it passes through an
// exclusion shape or leaves the union of the inclusion shapes. A shape's edge lies outside
// it: what of a leg runs along an exclusion's edge does not pass through it, and what runs
// along the edge of the inclusion shapes' union leaves them. Pieces shorter than a
// centimetre do not count: a leg that touches an edge or a corner does not enter.

#include <QList>
#include <QPointF>
#include <QVector>

#include <geos_c.h>

#include <algorithm>
#include <cmath>

class GeosFence
{
public:
    enum Fault { None, OutsideInclusion, InsideExclusion };

    static constexpr double kToleranceMeters = 0.01;
    // Segments a circle's quarter is drawn with: the polygon lies within 3 mm of a circle
    // of 40 m, inside it.
    static constexpr int kQuarterSegments = 64;

    GeosFence() { _context = GEOS_init_r(); }
    ~GeosFence()
    {
        for (GEOSGeometry* shape : _inclusions + _exclusions + _exclusionEdges) {
            GEOSGeom_destroy_r(_context, shape);
        }
        for (GEOSGeometry* shape : { _union, _unionEdge }) {
            if (shape) {
                GEOSGeom_destroy_r(_context, shape);
            }
        }
        GEOS_finish_r(_context);
    }
    GeosFence(const GeosFence&) = delete;
    GeosFence& operator=(const GeosFence&) = delete;

    bool isEmpty() const { return _inclusions.isEmpty() && _exclusions.isEmpty(); }

    void addCircle(const QPointF& centre, double radius, bool inclusion)
    {
        GEOSGeometry* point = _point(centre);
        _add(GEOSBuffer_r(_context, point, radius, kQuarterSegments), inclusion);
        GEOSGeom_destroy_r(_context, point);
    }

    // An unclosed ring.
    void addPolygon(const QList<QPointF>& vertices, bool inclusion)
    {
        GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(_context, static_cast<unsigned>(vertices.count() + 1), 2);
        for (int i = 0; i <= vertices.count(); ++i) {
            const QPointF& vertex = vertices[i % vertices.count()];
            GEOSCoordSeq_setXY_r(_context, sequence, static_cast<unsigned>(i), vertex.x(), vertex.y());
        }
        _add(GEOSGeom_createPolygon_r(_context, GEOSGeom_createLinearRing_r(_context, sequence), nullptr, 0), inclusion);
    }

    Fault point(const QPointF& at) const
    {
        GEOSGeometry* point = _point(at);
        Fault fault = _inclusions.isEmpty() ? None : OutsideInclusion;
        for (GEOSGeometry* shape : _exclusions) {
            if (GEOSContains_r(_context, shape, point) == 1) {
                fault = InsideExclusion;
            }
        }
        if (fault != InsideExclusion) {
            for (GEOSGeometry* shape : _inclusions) {
                if (GEOSContains_r(_context, shape, point) == 1) {
                    fault = None;
                }
            }
        }
        GEOSGeom_destroy_r(_context, point);
        return fault;
    }

    Fault leg(const QPointF& from, const QPointF& to) const
    {
        const QPointF d = to - from;
        if (std::hypot(d.x(), d.y()) <= kToleranceMeters) {
            return None;
        }
        GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(_context, 2, 2);
        GEOSCoordSeq_setXY_r(_context, sequence, 0, from.x(), from.y());
        GEOSCoordSeq_setXY_r(_context, sequence, 1, to.x(), to.y());
        GEOSGeometry* line = GEOSGeom_createLineString_r(_context, sequence);
        Fault fault = None;
        for (int i = 0; i < _exclusions.count() && fault == None; ++i) {
            // Inside, not along the edge.
            const double within = _length(GEOSIntersection_r(_context, line, _exclusions[i]))
                - _length(GEOSIntersection_r(_context, line, _exclusionEdges[i]));
            if (within > kToleranceMeters) {
                fault = InsideExclusion;
            }
        }
        if (fault == None && _union
            && _length(GEOSDifference_r(_context, line, _union)) + _length(GEOSIntersection_r(_context, line, _unionEdge))
                > kToleranceMeters) {
            fault = OutsideInclusion;
        }
        GEOSGeom_destroy_r(_context, line);
        return fault;
    }

    // How far the point lies from the nearest edge of the shapes (of the inclusion shapes'
    // union, and of each exclusion).
    double distanceToEdge(const QPointF& at) const
    {
        GEOSGeometry* point = _point(at);
        double nearest = INFINITY;
        for (GEOSGeometry* edge : _exclusionEdges + QList<GEOSGeometry*> { _unionEdge }) {
            double distance = INFINITY;
            if (edge && GEOSDistance_r(_context, point, edge, &distance) == 1) {
                nearest = std::min(nearest, distance);
            }
        }
        GEOSGeom_destroy_r(_context, point);
        return nearest;
    }

private:
    GEOSGeometry* _point(const QPointF& at) const
    {
        GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(_context, 1, 2);
        GEOSCoordSeq_setXY_r(_context, sequence, 0, at.x(), at.y());
        return GEOSGeom_createPoint_r(_context, sequence);
    }

    void _add(GEOSGeometry* shape, bool inclusion)
    {
        (inclusion ? _inclusions : _exclusions) << shape;
        if (!inclusion) {
            _exclusionEdges << GEOSBoundary_r(_context, shape);
            return;
        }
        for (GEOSGeometry* old : { _union, _unionEdge }) {
            if (old) {
                GEOSGeom_destroy_r(_context, old);
            }
        }
        QVector<GEOSGeometry*> copies;
        for (GEOSGeometry* included : _inclusions) {
            copies << GEOSGeom_clone_r(_context, included);
        }
        GEOSGeometry* collection = GEOSGeom_createCollection_r(_context, GEOS_GEOMETRYCOLLECTION, copies.data(),
                                                               static_cast<unsigned>(copies.count()));
        _union = GEOSUnaryUnion_r(_context, collection);
        _unionEdge = GEOSBoundary_r(_context, _union);
        GEOSGeom_destroy_r(_context, collection);
    }

    // Takes the geometry over.
    double _length(GEOSGeometry* geometry) const
    {
        double length = 0;
        if (geometry) {
            GEOSLength_r(_context, geometry, &length);
            GEOSGeom_destroy_r(_context, geometry);
        }
        return length;
    }

    GEOSContextHandle_t _context = nullptr;
    QList<GEOSGeometry*> _inclusions;
    QList<GEOSGeometry*> _exclusions;
    QList<GEOSGeometry*> _exclusionEdges;   // each exclusion's boundary
    GEOSGeometry* _union = nullptr;
    GEOSGeometry* _unionEdge = nullptr;
};
