#include "OrvMapMultiShape.h"

#include "OrvMapCircle.h"
#include "OrvMapPolygon.h"
#include "OrvMapPolyline.h"
#include "SHPFileHelper.h"
#include "Utility/FileUtils.h"
#include "Utility/OrvQGeoCoordinate.h"
#include "VehicleHost.h"

OrvMapMultiShape::OrvMapMultiShape(QObject* parent)
    : DirtyState(parent)
{
    _loaders.insert(ShapeFileHelper::Polygon, &KMLHelper::loadMultiPolygonFromFile);
    _loaders.insert(ShapeFileHelper::Polyline, &KMLHelper::loadMultiPolylineFromFile);
    _loaders.insert(ShapeFileHelper::Point, &KMLHelper::loadMultiCircleFromFile);
}

bool OrvMapMultiShape::loadKMLFile(const QString& file)
{
    if (file.endsWith(QStringLiteral(".%1").arg(QLatin1String(ShapeFileHelper::shpFileExtension)))) {
        return _loadShapeFile(file);
    }

    const ShapeFileHelper::ShapeType kind = KMLHelper::shapeInfo(file).shapeType;
    const auto loader = _loaders.constFind(kind);
    if (loader == _loaders.constEnd()) {
        // Not a kind of shape this overlay shows (or no file at all).
        return false;
    }

    // The whole file is read before anything shown changes.
    const KMLHelper::MultiShapeResult result = (*loader)(file);
    if (!result.second.isEmpty()) {
        vehicleHost()->showAppMessage(result.second);
        return false;
    }

    clear();
    const QVector<QList<QGeoCoordinate>> shapes = result.first.toVector();
    switch (kind) {
    case ShapeFileHelper::Polygon:
        append<OrvMapPolygon>(shapes);
        break;
    case ShapeFileHelper::Polyline:
        append<OrvMapPolyline>(shapes);
        break;
    default:
        append<OrvMapCircle>(shapes);
        break;
    }
    // Shapes that did not read, and holes, are not drawn: say so.
    if (!result.note.isEmpty()) {
        vehicleHost()->showAppMessage(result.note);
    }
    return true;
}

// A shapefile gives its first polygon. As with a KML file, a file that is no polygon file at
// all is refused without a word (the caller tells the operator why); a polygon that
// does not read is told here.
bool OrvMapMultiShape::_loadShapeFile(const QString& file)
{
    QString error;
    if (SHPFileHelper::determineShapeType(file, error) != ShapeFileHelper::Polygon) {
        return false;
    }
    QList<QGeoCoordinate> vertices;
    QString note;
    if (!SHPFileHelper::loadPolygonFromFile(file, vertices, error, &note)) {
        vehicleHost()->showAppMessage(error);
        return false;
    }
    clear();
    append<OrvMapPolygon>(QVector<QList<QGeoCoordinate>>{vertices});
    // A file of several shapes shows one: say which.
    if (!note.isEmpty()) {
        vehicleHost()->showAppMessage(note);
    }
    return true;
}

bool OrvMapMultiShape::loadKMLFileFromUrl(const QUrl& url)
{
    return loadKMLFile(FileUtils::toLocalFile(url));
}

template <typename Shape>
void OrvMapMultiShape::append(const QVector<QList<QGeoCoordinate>>& shapes)
{
    _shapes.beginReset();
    QList<QObject*> objects;
    objects.reserve(shapes.count());
    for (const QList<QGeoCoordinate>& coordinates : shapes) {
        Shape* shape = new Shape(this);
        shape->appendVertices(coordinates);
        objects.append(shape);
        append(coordinates);
    }
    _shapes.append(objects);
    _shapes.endReset();
    setDirty(true);
    emit countChanged();
}

template void OrvMapMultiShape::append<OrvMapPolygon>(const QVector<QList<QGeoCoordinate>>&);
template void OrvMapMultiShape::append<OrvMapPolyline>(const QVector<QList<QGeoCoordinate>>&);
template void OrvMapMultiShape::append<OrvMapCircle>(const QVector<QList<QGeoCoordinate>>&);

void OrvMapMultiShape::append(const QList<QGeoCoordinate>& coordinates)
{
    _coordinatesModel.beginReset();
    QList<QObject*> objects;
    objects.reserve(coordinates.count());
    _coordinates.reserve(_coordinates.count() + coordinates.count());
    for (const QGeoCoordinate& coordinate : coordinates) {
        objects.append(new OrvQGeoCoordinate(coordinate, this));
        _coordinates.append(QVariant::fromValue(coordinate));
    }
    _coordinatesModel.append(objects);
    _coordinatesModel.endReset();
}

void OrvMapMultiShape::clear()
{
    _shapes.clearAndDeleteContents();
    _coordinatesModel.clearAndDeleteContents();
    _coordinates.clear();
    setDirty(true);
    emit countChanged();
}
