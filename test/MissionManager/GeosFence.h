#pragma once

// Reference geometry for the fence tests: GEOS lays a fence's circles and polygons on a
// plane in metres, and says of a point whether it lies inside an exclusion shape or
// outside every inclusion shape, and of a straight leg whether it passes through an
// exclusion shape or leaves the union of the inclusion shapes. A shape's edge lies outside
// it, and so does all that lies within a centimetre of it: a leg passes through an
// exclusion when some of it lies inside the shape drawn in by a centimetre (GEOS's buffer
// of minus a centimetre), and leaves the inclusion shapes when a piece of it longer than a
// centimetre lies outside their union, or a piece inside it longer than that lies wholly
// within a centimetre of the union's edge. So a leg that touches an edge or a corner, or
// runs along an edge, does not enter; one that passes a corner a few millimetres inside,
// and lies deeper elsewhere, does.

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
        for (const GEOSPreparedGeometry* core : _exclusionCores + QList<const GEOSPreparedGeometry*> { _unionCore }) {
            if (core) {
                GEOSPreparedGeom_destroy_r(_context, core);
            }
        }
        for (GEOSGeometry* shape : _inclusions + _exclusions + _exclusionEdges + _coreShapes) {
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
            // Deeper inside than the edge's centimetre.
            if (GEOSPreparedIntersects_r(_context, _exclusionCores[i], line) == 1) {
                fault = InsideExclusion;
            }
        }
        if (fault == None && _union) {
            GEOSGeometry* outside = GEOSDifference_r(_context, line, _union);
            GEOSGeometry* inside = GEOSIntersection_r(_context, line, _union);
            for (int i = 0; outside && i < GEOSGetNumGeometries_r(_context, outside) && fault == None; ++i) {
                if (_length(GEOSGeom_clone_r(_context, GEOSGetGeometryN_r(_context, outside, i))) > kToleranceMeters) {
                    fault = OutsideInclusion;
                }
            }
            for (int i = 0; inside && i < GEOSGetNumGeometries_r(_context, inside) && fault == None; ++i) {
                const GEOSGeometry* piece = GEOSGetGeometryN_r(_context, inside, i);
                if (_length(GEOSGeom_clone_r(_context, piece)) > kToleranceMeters
                    && GEOSPreparedIntersects_r(_context, _unionCore, piece) != 1) {
                    fault = OutsideInclusion;
                }
            }
            for (GEOSGeometry* pieces : { outside, inside }) {
                if (pieces) {
                    GEOSGeom_destroy_r(_context, pieces);
                }
            }
        }
        GEOSGeom_destroy_r(_context, line);
        return fault;
    }

    // A point inside the inclusion shapes' union (GEOS's point on its surface).
    QPointF pointInside() const
    {
        QPointF inside;
        if (_union) {
            GEOSGeometry* point = GEOSPointOnSurface_r(_context, _union);
            double x = 0, y = 0;
            if (point && GEOSGeomGetX_r(_context, point, &x) == 1 && GEOSGeomGetY_r(_context, point, &y) == 1) {
                inside = QPointF(x, y);
            }
            if (point) {
                GEOSGeom_destroy_r(_context, point);
            }
        }
        return inside;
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
            _exclusionCores << _core(shape);
            return;
        }
        if (_unionCore) {
            GEOSPreparedGeom_destroy_r(_context, _unionCore);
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
        _unionCore = _core(_union);
        GEOSGeom_destroy_r(_context, collection);
    }

    // The shape drawn in by the edge's centimetre, prepared for many legs (kept until the
    // fence goes).
    const GEOSPreparedGeometry* _core(const GEOSGeometry* shape)
    {
        _coreShapes << GEOSBuffer_r(_context, shape, -kToleranceMeters, kQuarterSegments);
        return GEOSPrepare_r(_context, _coreShapes.last());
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
    QList<const GEOSPreparedGeometry*> _exclusionCores;   // each exclusion drawn in by the edge's centimetre
    QList<GEOSGeometry*> _coreShapes;                     // what the cores are prepared from
    GEOSGeometry* _union = nullptr;
    GEOSGeometry* _unionEdge = nullptr;
    const GEOSPreparedGeometry* _unionCore = nullptr;
};
