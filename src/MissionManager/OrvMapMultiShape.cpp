#include "OrvMapMultiShape.h"

#include <QElapsedTimer>

#include "OrvMapCircle.h"
#include "OrvMapPolygon.h"
#include "OrvMapPolyline.h"
#include "SHPFileHelper.h"
#include "Utility/FileUtils.h"
#include "Utility/OrvQGeoCoordinate.h"
#include "VehicleHost.h"

namespace {

// How long one turn of the GUI thread's event loop goes on putting a file in place or
// deleting what it replaced, and how much one step of that does: about so many vertices
// of shapes made, a long vertex list of one shape given to it in parts of so many (a
// single outline of the overlay's whole bound is not made in one turn), or so many
// objects linked, made or deleted.
constexpr qint64 kSliceMsecs = 8;
constexpr int kStepVertices = 1000;
constexpr int kShapePart = 2500;
constexpr int kStepObjects = 1000;

QVariantList flatVariants(const QList<QList<QGeoCoordinate>>& shapes)
{
    int count = 0;
    for (const QList<QGeoCoordinate>& shape : shapes) {
        count += shape.count();
    }
    QVariantList variants;
    variants.reserve(count);
    for (const QList<QGeoCoordinate>& shape : shapes) {
        for (const QGeoCoordinate& coordinate : shape) {
            variants.append(QVariant::fromValue(coordinate));
        }
    }
    return variants;
}

QObject* newShape(ShapeFileHelper::ShapeType kind, QObject* parent)
{
    switch (kind) {
    case ShapeFileHelper::Polygon:
        return new OrvMapPolygon(parent);
    case ShapeFileHelper::Polyline:
        return new OrvMapPolyline(parent);
    default:
        return new OrvMapCircle(parent);
    }
}

// A shape given its vertices in several parts holds its path model's reset open over
// them: the model is reset once, and a polygon works out its centre once a part, not twice.
void beginShapeReset(ShapeFileHelper::ShapeType kind, QObject* shape)
{
    if (kind == ShapeFileHelper::Polygon) {
        static_cast<OrvMapPolygon*>(shape)->beginReset();
    } else if (kind == ShapeFileHelper::Polyline) {
        static_cast<OrvMapPolyline*>(shape)->beginReset();
    }
}

void endShapeReset(ShapeFileHelper::ShapeType kind, QObject* shape)
{
    if (kind == ShapeFileHelper::Polygon) {
        static_cast<OrvMapPolygon*>(shape)->endReset();
    } else if (kind == ShapeFileHelper::Polyline) {
        static_cast<OrvMapPolyline*>(shape)->endReset();
    }
}

void appendToShape(ShapeFileHelper::ShapeType kind, QObject* shape, const QList<QGeoCoordinate>& vertices)
{
    switch (kind) {
    case ShapeFileHelper::Polygon:
        static_cast<OrvMapPolygon*>(shape)->appendVertices(vertices);
        break;
    case ShapeFileHelper::Polyline:
        static_cast<OrvMapPolyline*>(shape)->appendVertices(vertices);
        break;
    default:
        static_cast<OrvMapCircle*>(shape)->appendVertices(vertices);
        break;
    }
}

} // namespace

OrvMapMultiShape::OrvMapMultiShape(QObject* parent)
    : DirtyState(parent)
{
    // The work goes on by a timer of no interval, not by queued calls: with a queued call
    // after every slice the thread's other timers would get their turn only every other one.
    _workTimer.setSingleShot(true);
    _workTimer.setInterval(0);
    connect(&_workTimer, &QTimer::timeout, this, [this]() {
        _disposing.append(_toDispose);
        _toDispose.clear();
        _releasing.append(_toRelease);
        _toRelease.clear();
        _work();
    });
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

bool OrvMapMultiShape::_acceptFileRead(const FileRead& read)
{
    if (read.kind != ShapeFileHelper::Polygon && read.kind != ShapeFileHelper::Polyline
        && read.kind != ShapeFileHelper::Point) {
        return false;
    }
    if (!read.errorString.isEmpty()) {
        vehicleHost()->showAppMessage(read.errorString);
        return false;
    }
    return true;
}

bool OrvMapMultiShape::_applyFileRead(const FileRead& read)
{
    if (!_acceptFileRead(read)) {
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
    // A read still under way, or being put in place, must not undo this one when it is done.
    _fileReads.supersede();
    _stopBuild();
    return _applyFileRead(_readFile(file, _loaders));
}

void OrvMapMultiShape::openKMLFile(const QString& file)
{
    const quint64 ticket = _fileReads.next();
    _stopBuild();
    struct Read {
        FileRead        file;
        QVariantList    coordinates;
    };
    readOffThread(
        this,
        [file, loaders = _loaders]() {
            Read read;
            read.file = _readFile(file, loaders);
            if (read.file.errorString.isEmpty()) {
                read.coordinates = flatVariants(read.file.shapes);
            }
            return read;
        },
        [this, ticket](const Read& read) {
            if (!_fileReads.isCurrent(ticket)) {
                return;
            }
            if (!_acceptFileRead(read.file)) {
                emit kmlFileOpened(false);
                return;
            }
            _startBuild(ticket, read.file, read.coordinates);
        });
}

void OrvMapMultiShape::_startBuild(quint64 ticket, const FileRead& read, const QVariantList& coordinates)
{
    _stopBuild();
    _build = std::make_unique<Build>();
    _build->ticket = ticket;
    _build->read = read;
    _build->coordinates = coordinates;
    _build->shapes.reserve(read.shapes.count());
    _build->coordinateObjects.reserve(coordinates.count());
    // The first slice in this turn: a small file is in place at once.
    _work();
}

// Makes the next few shapes (or the next part of one), links a few of them to the shape
// list, or makes the next few flat coordinate objects, in that order; true once all of
// it is ready.
bool OrvMapMultiShape::_buildStep(Build& build)
{
    const QList<QList<QGeoCoordinate>>& shapes = build.read.shapes;
    if (build.shape < shapes.count()) {
        int vertices = 0;
        while (build.shape < shapes.count() && vertices < kStepVertices) {
            const QList<QGeoCoordinate>& shape = shapes.at(build.shape);
            if (build.shapes.count() == build.shape) {
                build.shapes.append(newShape(build.read.kind, this));
                build.inParts = shape.count() > kShapePart;
                if (build.inParts) {
                    beginShapeReset(build.read.kind, build.shapes.last());
                }
            }
            if (!build.inParts) {
                appendToShape(build.read.kind, build.shapes.last(), shape);
                // A shape counts for a vertex at least: its object takes as long to make.
                vertices += qMax(shape.count(), 1);
                ++build.shape;
                continue;
            }
            // A part of a long vertex list is a step of its own, and so is its end.
            if (build.vertex < shape.count()) {
                const int part = qMin(kShapePart, shape.count() - build.vertex);
                appendToShape(build.read.kind, build.shapes.last(), shape.mid(build.vertex, part));
                build.vertex += part;
            } else {
                endShapeReset(build.read.kind, build.shapes.last());
                build.vertex = 0;
                ++build.shape;
            }
            break;
        }
        return false;
    }
    if (build.linkedShapes < build.shapes.count()) {
        const QList<QObject*> part = build.shapes.mid(build.linkedShapes, kStepObjects);
        _shapes.linkAhead(part, build.linkedShapes);
        build.linkedShapes += part.count();
        return false;
    }
    const int made = build.coordinateObjects.count();
    if (made < build.coordinates.count()) {
        const int end = qMin(made + kStepObjects, build.coordinates.count());
        QList<QObject*> part;
        part.reserve(end - made);
        for (int i = made; i < end; ++i) {
            part.append(new OrvQGeoCoordinate(build.coordinates.at(i).value<QGeoCoordinate>(), this));
        }
        _coordinatesModel.linkAhead(part, made);
        build.coordinateObjects.append(part);
        return false;
    }
    return true;
}

// All of the file is ready: it replaces what was shown in one step.
void OrvMapMultiShape::_finishBuild()
{
    const std::unique_ptr<Build> build = std::move(_build);
    QList<QObject*> replaced = _shapes.swapObjectList(build->shapes);
    replaced.append(_coordinatesModel.swapObjectList(build->coordinateObjects));
    _shapes.setDirty(true);
    _coordinatesModel.setDirty(true);
    _release(_coordinates);
    _coordinates = build->coordinates;
    setDirty(true);
    emit countChanged();
    _dispose(replaced);
    // Shapes that did not read, holes, and a shapefile's other records are not drawn: say so.
    if (!build->read.note.isEmpty()) {
        vehicleHost()->showAppMessage(build->read.note);
    }
    emit kmlFileOpened(true);
}

void OrvMapMultiShape::_stopBuild()
{
    if (!_build) {
        return;
    }
    const std::unique_ptr<Build> build = std::move(_build);
    _dispose(build->shapes);
    _dispose(build->coordinateObjects);
}

void OrvMapMultiShape::_dispose(const QList<QObject*>& objects)
{
    if (objects.isEmpty()) {
        return;
    }
    _toDispose.append(objects);
    _scheduleWork();
}

// The coordinate list given up, freed from the next turn on a part at a time: freed
// whole in one turn, its some hundred thousand values leave the allocator that much to
// tidy up at once later on.
void OrvMapMultiShape::_release(const QVariantList& coordinates)
{
    if (coordinates.isEmpty()) {
        return;
    }
    _toRelease.append(coordinates);
    _scheduleWork();
}

// A shape let go with a long vertex list loses its vertex objects a slice at a time
// before it goes itself (a single one of the overlay's bound holds a hundred thousand):
// it is out of every list, and nothing reads them any more. True while it had some.
bool OrvMapMultiShape::_deleteVertexObjects(QObject* shape, int count)
{
    if (shape->children().count() <= count) {
        return false;
    }
    QObjectList vertices;
    for (QObject* child : shape->children()) {
        if (qobject_cast<OrvQGeoCoordinate*>(child)) {
            vertices.append(child);
            if (vertices.count() == count) {
                break;
            }
        }
    }
    qDeleteAll(vertices);
    return !vertices.isEmpty();
}

void OrvMapMultiShape::_scheduleWork()
{
    if (!_workTimer.isActive()) {
        _workTimer.start();
    }
}

// One slice of the work left: the file being put in place first, then the deletion of
// what is gone. What is left goes on in a later turn.
void OrvMapMultiShape::_work()
{
    QElapsedTimer slice;
    slice.start();
    while (slice.elapsed() < kSliceMsecs) {
        if (_build) {
            if (!_fileReads.isCurrent(_build->ticket)) {
                _stopBuild();
            } else if (_buildStep(*_build)) {
                _finishBuild();
            }
            continue;
        }
        if (!_releasing.isEmpty()) {
            // A list still shared (the map fitting itself to it, say) is freed by its last holder.
            QVariantList& coordinates = _releasing.first();
            for (int i = 0; i < kStepObjects && coordinates.isDetached() && !coordinates.isEmpty(); ++i) {
                coordinates.removeLast();
            }
            if (!coordinates.isDetached() || coordinates.isEmpty()) {
                _releasing.removeFirst();
            }
            continue;
        }
        if (_disposing.isEmpty()) {
            return;
        }
        // In the order they were made: a child leaving its parent is looked for in the
        // parent's list of children from the front.
        for (int i = 0; i < kStepObjects / 4 && !_disposing.isEmpty(); ++i) {
            QObject* object = _disposing.first();
            if (_deleteVertexObjects(object, kStepObjects / 4)) {
                break;
            }
            _disposing.removeFirst();
            delete object;
        }
    }
    _scheduleWork();
}

bool OrvMapMultiShape::loadKMLFileFromUrl(const QUrl& url)
{
    return loadKMLFile(FileUtils::toLocalFile(url));
}

template <typename Shape>
void OrvMapMultiShape::append(const QVector<QList<QGeoCoordinate>>& shapes)
{
    int vertices = 0;
    for (const QList<QGeoCoordinate>& coordinates : shapes) {
        vertices += coordinates.count();
    }
    // Room for all of them at once, and one reset for the views: grown and reset shape by
    // shape, the flat lists would be copied and shown again whole for each.
    _coordinates.reserve(_coordinates.count() + vertices);
    _shapes.beginReset();
    _coordinatesModel.beginReset();
    QList<QObject*> objects;
    objects.reserve(shapes.count());
    QList<QObject*> coordinateObjects;
    coordinateObjects.reserve(vertices);
    for (const QList<QGeoCoordinate>& coordinates : shapes) {
        Shape* shape = new Shape(this);
        shape->appendVertices(coordinates);
        objects.append(shape);
        _appendFlat(coordinates, coordinateObjects);
    }
    _coordinatesModel.append(coordinateObjects);
    _coordinatesModel.endReset();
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
    _appendFlat(coordinates, objects);
    _coordinatesModel.append(objects);
    _coordinatesModel.endReset();
}

void OrvMapMultiShape::_appendFlat(const QList<QGeoCoordinate>& coordinates, QList<QObject*>& objects)
{
    for (const QGeoCoordinate& coordinate : coordinates) {
        objects.append(new OrvQGeoCoordinate(coordinate, this));
        _coordinates.append(QVariant::fromValue(coordinate));
    }
}

void OrvMapMultiShape::clear()
{
    // Forgotten on request: a file still being read is not shown when it arrives.
    _fileReads.supersede();
    _stopBuild();
    // The objects go over the next turns: a file at the overlay's bound gives some
    // hundred thousand of them.
    QList<QObject*> gone = _shapes.swapObjectList({});
    gone.append(_coordinatesModel.swapObjectList({}));
    _release(_coordinates);
    _coordinates.clear();
    setDirty(true);
    emit countChanged();
    _dispose(gone);
}

void OrvMapMultiShape::_clearContent()
{
    _shapes.clearAndDeleteContents();
    _coordinatesModel.clearAndDeleteContents();
    _coordinates.clear();
    setDirty(true);
    emit countChanged();
}
