#pragma once

#include <QGeoPolygon>
#include <QGeoRectangle>
#include <QObject>
#include <QVector>

#include "TarvexonAirspaceRestrictionManager.h"

// One thinning run over the display copies of large restriction polygons, on a
// thread of its own. It works on copies of the outlines it is given and hands the
// thinned shapes back by signal.
class DynamicPolygonsWorker : public QObject
{
    Q_OBJECT

public:
    // One large polygon: the key of its display record, its full-detail outline and
    // the outline the map shows now.
    struct Outline {
        QString key;
        QGeoPolygon full;
        QGeoPolygon display;
    };

    using QObject::QObject;

    // The thinned path: walking back from the last vertex, a vertex closer to the last
    // kept one than the threshold (4 x spacing inside the viewport, 500 m outside) is
    // dropped, until 10 or fewer remain. Vertex 0 always stays.
    static QList<QGeoCoordinate> thin(QList<QGeoCoordinate> path, double spacingMeters, const QGeoRectangle& viewport);

public slots:
    void simplifyPolygons(QVector<DynamicPolygonsWorker::Outline> outlines, double spacingMeters,
                          double lastSpacingMeters, QGeoRectangle viewport, bool reset);

signals:
    void polygonsSimplified(PolyMap map);
    void workCompleted();
};

Q_DECLARE_METATYPE(DynamicPolygonsWorker::Outline)
Q_DECLARE_METATYPE(QVector<DynamicPolygonsWorker::Outline>)
