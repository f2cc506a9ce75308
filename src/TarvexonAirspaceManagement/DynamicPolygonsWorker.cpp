/*
 * Thins the outlines of large polygons and reports those whose vertex count changed.
 * simplifyPolygons picks a source path per outline, runs it through thin and gathers the new
 * shapes by key. They go out in one polygonsSimplified signal, left out when there are none;
 * workCompleted comes last in either case.
 */
#include "DynamicPolygonsWorker.h"

#include "TarvexonAirspaceManager.h"

QList<QGeoCoordinate> DynamicPolygonsWorker::thin(QList<QGeoCoordinate> path, double spacingMeters,
                                                  const QGeoRectangle& viewport)
{
    const int n = path.size();
    if (n == 0) {
        return path;
    }
    int count = n;
    QGeoCoordinate reference = path.last();
    // Going backwards keeps the lower indices valid after removeAt. The first step measures the
    // last vertex against itself, so at distance 0 it goes whenever the threshold is positive; in
    // a closed ring it only repeats vertex 0. With 12 vertices, the second drop brings count to 10
    // and ends the loop.
    for (int k = n - 1; k >= 1; --k) {
        const double threshold = viewport.contains(path.at(k)) ? 4.0 * spacingMeters : 500.0;
        if (reference.distanceTo(path.at(k)) < threshold) {
            path.removeAt(k);
            if (--count <= 10) {
                break;
            }
        } else {
            reference = path.at(k);
        }
    }
    return path;
}

void DynamicPolygonsWorker::simplifyPolygons(QVector<DynamicPolygonsWorker::Outline> outlines, double spacingMeters,
                                             double lastSpacingMeters, QGeoRectangle viewport, bool reset)
{
    PolyMap map;
    for (const Outline& outline : qAsConst(outlines)) {
        // Zoomed out: the coarser outline shown now can be thinned further.
        const QGeoPolygon& source = (!reset && spacingMeters >= lastSpacingMeters) ? outline.display : outline.full;
        const QList<QGeoCoordinate> thinned = thin(source.path(), spacingMeters, viewport);
        if (thinned.size() != outline.display.size()) {
            QGeoPolygon shape(thinned);
            // The holes stay as the service drew them.
            for (int i = 0; i < outline.full.holesCount(); ++i) {
                shape.addHole(outline.full.holePath(i));
            }
            map.insert(outline.key, shape);
            qCDebug(TarvexonAirspaceManagerLog) << "polygon had" << outline.full.size() << "vertices, and now has"
                                                << thinned.size();
        }
    }
    if (!map.isEmpty()) {
        emit polygonsSimplified(map);
    }
    emit workCompleted();
}
