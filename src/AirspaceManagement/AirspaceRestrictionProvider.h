#pragma once

#include <QGeoRectangle>
#include <QObject>

#include "OrvGeoBoundingCube.h"
#include "QmlObjectListModel.h"

// Where the restriction zones come from: it takes the region of interest, fetches
// the zones of that region and keeps them in three lists: the polygons at full
// detail (for the breach check), their display copies (for the map), and circles.
class AirspaceRestrictionProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* polygons        READ polygons        CONSTANT)
    Q_PROPERTY(QmlObjectListModel* dynamicPolygons READ dynamicPolygons CONSTANT)
    Q_PROPERTY(QmlObjectListModel* circles         READ circles         CONSTANT)

public:
    using QObject::QObject;

    virtual void setROI(const OrvGeoBoundingCube& roi, bool reset) = 0;
    // Adapts the display outlines to the map's zoom level and viewport.
    virtual void refreshLoD(double zoom, const QGeoRectangle& viewport, bool reset) = 0;
    // Removes every record of the zone; true when one was removed.
    virtual bool removeItem(QString id) = 0;
    virtual void clearItems() = 0;
    virtual QmlObjectListModel* polygons() = 0;
    virtual QmlObjectListModel* dynamicPolygons() = 0;
    virtual QmlObjectListModel* circles() = 0;
};
