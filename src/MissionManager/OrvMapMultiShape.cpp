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

OrvMapMultiShape::FileRead OrvMapMultiShape::_readFile(const QString& file,
                                                        const QHash<ShapeFileHelper::ShapeType, Loader>& loaders)
{
    if (file.endsWith(QStringLiteral(".%1").arg(QLatin1String(ShapeFileHelper::shpFileExtension)))) {
        return _readShapeFile(file);
    }

    FileRead read;
    const ShapeFileHelper::ShapeType kind = KMLHelper::shapeInfo(file).shapeType;
    const auto loader = loaders.constFind(kind);
    if (loader == loaders.constEnd()) {
        // Not a kind of shape this overlay shows (or no file at all).
        return read;
    }
    read.kind = kind;
    const KMLHelper::MultiShapeResult result = (*loader)(file);
    read.errorString = result.second;
    read.shapes = result.first;
    read.note = result.note;
    return read;
}

// A shapefile gives its first polygon. As with a KML file, a file that is no polygon file at
// all is refused without a word (the caller tells the operator why); a polygon that
// does not read is told.
OrvMapMultiShape::FileRead OrvMapMultiShape::_readShapeFile(const QString& file)
{
    FileRead read;
    QString error;
    if (SHPFileHelper::determineShapeType(file, error) != ShapeFileHelper::Polygon) {
        return read;
    }
    read.kind = ShapeFileHelper::Polygon;
    QList<QGeoCoordinate> vertices;
    if (SHPFileHelper::loadPolygonFromFile(file, vertices, error, &read.note)) {
        read.shapes.append(vertices);
    } else {
        read.errorString = error;
        read.note.clear();
    }
    return read;
}

bool OrvMapMultiShape::_applyFileRead(const FileRead& read)
{
    if (read.kind != ShapeFileHelper::Polygon && read.kind != ShapeFileHelper::Polyline
        && read.kind != ShapeFileHelper::Point) {
        return false;
    }
    if (!read.errorString.isEmpty()) {
        vehicleHost()->showAppMessage(read.errorString);
        return false;
    }

    _clearContent();
    const QVector<QList<QGeoCoordinate>> shapes = read.shapes.toVector();
    switch (read.kind) {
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
    // Shapes that did not read, holes, and a shapefile's other records are not drawn: say so.
    if (!read.note.isEmpty()) {
        vehicleHost()->showAppMessage(read.note);
    }
    return true;
}

bool OrvMapMultiShape::loadKMLFile(const QString& file)
{
    // A read still under way must not undo this one when it arrives.
    _fileReads.supersede();
    return _applyFileRead(_readFile(file, _loaders));
}

void OrvMapMultiShape::openKMLFile(const QString& file)
{
    const quint64 ticket = _fileReads.next();
    readOffThread(
        this, [file, loaders = _loaders]() { return _readFile(file, loaders); },
        [this, ticket](const FileRead& read) {
            if (!_fileReads.isCurrent(ticket)) {
                return;
            }
            emit kmlFileOpened(_applyFileRead(read));
        });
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
    // Forgotten on request: a file still being read is not shown when it arrives.
    _fileReads.supersede();
    _clearContent();
}

void OrvMapMultiShape::_clearContent()
{
    _shapes.clearAndDeleteContents();
    _coordinatesModel.clearAndDeleteContents();
    _coordinates.clear();
    setDirty(true);
    emit countChanged();
}
