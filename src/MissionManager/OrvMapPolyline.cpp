/*
 * Edits, loads, saves and measures an open line on the ground, held as the variant list _path and
 * as one OrvQGeoCoordinate per vertex in _polylineModel; an edit has to change both at the same
 * index. Bulk changes run inside a reset, and endReset announces the finished path. KML files are
 * read by a static step and applied by _applyFileRead, with _fileReads telling whether a late
 * result still counts. Measuring and offsetting only read the line, and an offset comes back as a
 * new list.
 */
#include "OrvMapPolyline.h"

#include <QDebug>
#include <QLineF>

#include "JsonHelper.h"
#include "KMLHelper.h"
#include "Math/OrvGeo.h"
#include "OrvLoggingCategory.h"
#include "Utility/FileUtils.h"
#include "Utility/OrvQGeoCoordinate.h"
#include "VehicleHost.h"

OrvMapPolyline::OrvMapPolyline(QObject* parent)
    : DirtyState(parent)
{
    _init();
}

OrvMapPolyline::OrvMapPolyline(const OrvMapPolyline& other, QObject* parent)
    : DirtyState(parent)
{
    *this = other;
    _init();
}

void OrvMapPolyline::_init()
{
    connect(&_polylineModel, &QmlObjectListModel::dirtyChanged, this, &OrvMapPolyline::_polylineModelDirtyChanged);
    connect(&_polylineModel, &QmlObjectListModel::countChanged, this, &OrvMapPolyline::_polylineModelCountChanged);
    connect(this, &OrvMapPolyline::countChanged, this, &OrvMapPolyline::isValidChanged);
    connect(this, &OrvMapPolyline::countChanged, this, &OrvMapPolyline::isEmptyChanged);
}

// Only the vertices are taken over. They are appended one at a time with no reset around them, so
// pathChanged goes out for the clearing and again for each vertex.
const OrvMapPolyline& OrvMapPolyline::operator=(const OrvMapPolyline& other)
{
    _fileReads.supersede();
    clear();
    const QVariantList otherPath = other._path;
    for (const QVariant& vertex : otherPath) {
        appendVertex(vertex.value<QGeoCoordinate>());
    }
    setDirty(true);
    return *this;
}

void OrvMapPolyline::setDirty(bool dirty)
{
    if (dirty == this->dirty()) {
        return;
    }
    if (!dirty) {
        _polylineModel.setDirty(false);
    }
    DirtyState::setDirty(dirty);
}

void OrvMapPolyline::_polylineModelDirtyChanged(bool dirty)
{
    // The model going clean is ignored here: it happens as part of setDirty(false), which clears
    // this object's own flag itself.
    if (dirty) {
        setDirty(true);
    }
}

void OrvMapPolyline::_polylineModelCountChanged(int count)
{
    emit countChanged(count);
}

QList<QGeoCoordinate> OrvMapPolyline::coordinateList() const
{
    QList<QGeoCoordinate> coordinates;
    coordinates.reserve(_path.count());
    for (const QVariant& vertex : _path) {
        coordinates.append(vertex.value<QGeoCoordinate>());
    }
    return coordinates;
}

// The path is emptied and announced before the model, so a pathChanged listener finds no
// coordinates while the vertex objects are still in the model.
void OrvMapPolyline::clear()
{
    _path.clear();
    emit pathChanged();
    _polylineModel.clearAndDeleteContents();
    emit cleared();
    setDirty(true);
}

void OrvMapPolyline::appendVertex(const QGeoCoordinate& coordinate)
{
    _path.append(QVariant::fromValue(coordinate));
    _polylineModel.append(new OrvQGeoCoordinate(coordinate, this));
    emit pathChanged();
}

// pathChanged comes from endReset alone. If the caller already has a reset open, nothing is
// announced here and the caller's endReset does it; appendVertex, by contrast, announces each
// vertex at once.
void OrvMapPolyline::appendVertices(const QList<QGeoCoordinate>& coordinates)
{
    const bool begun = _beginResetIfNotActive();
    QList<QObject*> objects;
    objects.reserve(coordinates.count());
    _path.reserve(_path.count() + coordinates.count());
    for (const QGeoCoordinate& coordinate : coordinates) {
        objects.append(new OrvQGeoCoordinate(coordinate, this));
        _path.append(QVariant::fromValue(coordinate));
    }
    _polylineModel.append(objects);
    _endResetIfNotActive(begun);
}

void OrvMapPolyline::adjustVertex(int vertexIndex, const QGeoCoordinate& coordinate)
{
    if (vertexIndex < 0 || vertexIndex >= count()) {
        qWarning() << "OrvMapPolyline::adjustVertex bad vertexIndex:count" << vertexIndex << count();
        return;
    }
    _path[vertexIndex] = QVariant::fromValue(coordinate);
    emit pathChanged();
    _polylineModel.value<OrvQGeoCoordinate*>(vertexIndex)->setCoordinate(coordinate);
    setDirty(true);
}

void OrvMapPolyline::removeVertex(int vertexIndex)
{
    if (vertexIndex < 0 || vertexIndex >= count()) {
        qWarning() << "Call to removeVertex with bad vertexIndex:count" << vertexIndex << count();
        return;
    }

    QObject* vertexObject = _polylineModel.removeAt(vertexIndex);
    if (vertexObject) {
        vertexObject->deleteLater();
    }
    // The selection follows its vertex: with 3 selected, removing 1 selects 2, and removing 3
    // selects none. _path still has its old length here, so the lowered index passes the range
    // check.
    if (vertexIndex == _selectedVertex) {
        selectVertex(-1);
    } else if (vertexIndex < _selectedVertex) {
        selectVertex(_selectedVertex - 1);
    }
    _path.removeAt(vertexIndex);
    emit pathChanged();
}

void OrvMapPolyline::splitSegment(int vertexIndex)
{
    // Valid indexes end at count() - 2, since the line does not run back to its start: with 3
    // vertices, 0 and 1 name a segment and 2 does not.
    if (vertexIndex < 0 || vertexIndex >= count() - 1) {
        // No next vertex: no segment to split.
        return;
    }
    const QGeoCoordinate first = _path[vertexIndex].value<QGeoCoordinate>();
    const QGeoCoordinate second = _path[vertexIndex + 1].value<QGeoCoordinate>();
    const QGeoCoordinate middle = first.atDistanceAndAzimuth(first.distanceTo(second) / 2, first.azimuthTo(second));

    _polylineModel.insert(vertexIndex + 1, new OrvQGeoCoordinate(middle, this));
    _path.insert(vertexIndex + 1, QVariant::fromValue(middle));
    emit pathChanged();
}

QGeoCoordinate OrvMapPolyline::vertexCoordinate(int vertex) const
{
    if (vertex < 0 || vertex >= count()) {
        qWarning() << "OrvMapPolyline::vertexCoordinate bad vertex requested";
        return QGeoCoordinate();
    }
    return _path[vertex].value<QGeoCoordinate>();
}

void OrvMapPolyline::setPath(const QList<QGeoCoordinate>& path)
{
    const bool begun = _beginResetIfNotActive();
    _path.clear();
    _polylineModel.clearAndDeleteContents();
    for (const QGeoCoordinate& coordinate : path) {
        _path.append(QVariant::fromValue(coordinate));
        _polylineModel.append(new OrvQGeoCoordinate(coordinate, this));
    }
    setDirty(true);
    _endResetIfNotActive(begun);
}

void OrvMapPolyline::setPath(const QVariantList& path)
{
    const bool begun = _beginResetIfNotActive();
    // The variants are kept as passed, while the model gets the coordinate each one yields. A
    // variant that holds no coordinate gives an invalid one there.
    _path = path;
    _polylineModel.clearAndDeleteContents();
    for (const QVariant& vertex : path) {
        _polylineModel.append(new OrvQGeoCoordinate(vertex.value<QGeoCoordinate>(), this));
    }
    setDirty(true);
    _endResetIfNotActive(begun);
}

void OrvMapPolyline::selectVertex(int index)
{
    if (index == _selectedVertex) {
        return;
    }
    // -1 means no selection. With 3 vertices, -1 to 2 are accepted, and any other index is logged
    // and clears the selection.
    if (index >= -1 && index < count()) {
        _selectedVertex = index;
    } else {
        qCWarning(ParameterManagerLog) << QStringLiteral("OrvMapPolyline: Selected vertex index (%1) is out of bounds! "
                                                         "Polyline vertices indexes range is [%2..%3].")
                                              .arg(index).arg(0).arg(count() - 1);
        _selectedVertex = -1;
    }
    emit selectedVertexChanged(_selectedVertex);
}

void OrvMapPolyline::setInteractive(bool interactive)
{
    if (interactive != _interactive) {
        _interactive = interactive;
        emit interactiveChanged(interactive);
    }
}

void OrvMapPolyline::setTraceMode(bool traceMode)
{
    if (traceMode != _traceMode) {
        _traceMode = traceMode;
        emit traceModeChanged(traceMode);
    }
}

// The file and plan loads set this once the new vertices are in. Only a change is signalled, so a
// second load is silent if the flag is still true.
void OrvMapPolyline::setResetDone(bool resetDone)
{
    if (resetDone != _resetDone) {
        _resetDone = resetDone;
        emit resetDoneChanged(resetDone);
    }
}

void OrvMapPolyline::beginReset()
{
    // One flag and no depth count, so an inner step has to go through _beginResetIfNotActive, or
    // its end would close the outer reset early.
    _resetActive = true;
    _polylineModel.beginReset();
}

void OrvMapPolyline::endReset()
{
    // Dropped before the signals go out, so a listener that edits the line in response can open a
    // reset of its own.
    _resetActive = false;
    _polylineModel.endReset();
    emit pathChanged();
}

bool OrvMapPolyline::_beginResetIfNotActive()
{
    if (_resetActive) {
        return false;
    }
    beginReset();
    return true;
}

void OrvMapPolyline::_endResetIfNotActive(bool begun)
{
    if (begun) {
        endReset();
    }
}

// Runs off the object's thread when called by openKMLFile, so it uses no member and hands errors
// back in the result instead of showing them.
OrvMapPolyline::FileRead OrvMapPolyline::_readKMLFile(const QString& kmlFile)
{
    FileRead read;
    read.ok = KMLHelper::loadPolylineFromFile(kmlFile, read.coordinates, read.errorString, &read.note);
    return read;
}

// The file was read into a temporary: a file that fails part way leaves the line as it was.
bool OrvMapPolyline::_applyFileRead(const FileRead& read)
{
    if (!read.ok) {
        vehicleHost()->showAppMessage(read.errorString);
        return false;
    }

    // Holding the reset here joins clear() and appendVertices() into one change of the model;
    // appendVertices finds it open and does not start a second.
    const bool begun = _beginResetIfNotActive();
    clear();
    appendVertices(read.coordinates);
    _endResetIfNotActive(begun);
    setResetDone(true);
    // A file of several lines gives one: say which.
    if (!read.note.isEmpty()) {
        vehicleHost()->showAppMessage(read.note);
    }
    return true;
}

bool OrvMapPolyline::loadKMLFile(const QString& kmlFile)
{
    // A read still under way must not undo this one when it arrives.
    _fileReads.supersede();
    return _applyFileRead(_readKMLFile(kmlFile));
}

bool OrvMapPolyline::loadKMLFileFromUrl(const QUrl& url)
{
    return loadKMLFile(FileUtils::toLocalFile(url));
}

void OrvMapPolyline::openKMLFile(const QString& kmlFile)
{
    // A later open or load makes this ticket stale, and the result is then dropped without a
    // kmlFileOpened. A caller that opens two files in quick succession may hear only about the
    // second.
    const quint64 ticket = _fileReads.next();
    readOffThread(
        this, [kmlFile]() { return _readKMLFile(kmlFile); },
        [this, ticket](const FileRead& read) {
            if (!_fileReads.isCurrent(ticket)) {
                return;
            }
            emit kmlFileOpened(_applyFileRead(read));
        });
}

void OrvMapPolyline::openKMLFileFromUrl(const QUrl& url)
{
    openKMLFile(FileUtils::toLocalFile(url));
}

// Altitudes are not written. Saving also marks the line clean, so call this only when the JSON is
// really being stored, not to take a passing copy.
void OrvMapPolyline::saveToJson(QJsonObject& json)
{
    QJsonValue value;
    JsonHelper::saveGeoCoordinateArray(_path, false /* writeAltitude */, value);
    json[QLatin1String(jsonPolylineKey)] = value;
    setDirty(false);
}

// Without the key, an optional line is emptied and a required one is left alone with an error. A
// line that fails to parse leaves both the old vertices and a pending file read in place.
bool OrvMapPolyline::loadFromJson(const QJsonObject& json, bool required, QString& errorString)
{
    errorString.clear();
    if (!json.contains(QLatin1String(jsonPolylineKey))) {
        if (required) {
            return JsonHelper::validateRequiredKeys(json, { QLatin1String(jsonPolylineKey) }, errorString);
        }
        _fileReads.supersede();
        clear();
        return true;
    }

    // Read into a temporary first: a bad file leaves the polyline as it was.
    QList<QGeoCoordinate> vertices;
    if (!JsonHelper::loadGeoCoordinateArray(json[QLatin1String(jsonPolylineKey)], false /* altitudeRequired */, vertices, errorString)) {
        return false;
    }

    // The plan's line: a file still being read must not replace it when it arrives.
    _fileReads.supersede();
    const bool begun = _beginResetIfNotActive();
    _path.clear();
    _polylineModel.clearAndDeleteContents();
    appendVertices(vertices);
    _endResetIfNotActive(begun);
    // Comes after the edits above, since they mark the line dirty.
    setDirty(false);
    // If the caller had a reset open, the end call above did nothing, and this is the signal that
    // announces the new path. Otherwise it repeats the one from endReset.
    emit pathChanged();
    setResetDone(true);
    return true;
}

// Points are metres from the first vertex, x east and y north. The first is written as exact
// zeros, and an empty line gives an empty list.
QList<QPointF> OrvMapPolyline::nedPolyline() const
{
    QList<QPointF> points;
    if (_path.isEmpty()) {
        return points;
    }
    const QGeoCoordinate origin = _path.first().value<QGeoCoordinate>();
    points.reserve(_path.count());
    for (int i = 0; i < _path.count(); i++) {
        if (i == 0) {
            points.append(QPointF(0, 0));
        } else {
            double north, east, down;
            convertGeoToNed(_path[i].value<QGeoCoordinate>(), origin, &north, &east, &down);
            points.append(QPointF(east, north));
        }
    }
    return points;
}

// Adds up great-circle distances between neighbours, so altitude does not count. An empty line or
// a single vertex gives 0.
double OrvMapPolyline::length() const
{
    double total = 0;
    for (int i = 1; i < _path.count(); i++) {
        total += _path[i - 1].value<QGeoCoordinate>().distanceTo(_path[i].value<QGeoCoordinate>());
    }
    return total;
}

// Returns one vertex for each vertex of the line, or an empty list for fewer than two, where there
// is no leg to move. A positive distance goes to the left of the direction of travel, a negative
// one to the right.
QList<QGeoCoordinate> OrvMapPolyline::offsetPolyline(double distance) const
{
    QList<QGeoCoordinate> result;
    if (_path.count() < 2) {
        return result;
    }

    const QList<QPointF> points = nedPolyline();
    const int n = points.count();

    // Each leg moved by distance along its left normal.
    QList<QLineF> offsetEdges;
    offsetEdges.reserve(n - 1);
    for (int i = 0; i < n - 1; i++) {
        QLineF worker(points[i], points[i + 1]);
        if (worker.length() > 0) {
            worker.setLength(distance);
        }
        // With y north, Qt's -90 is a left turn. The second half starts from the far end and looks
        // back along the leg, so there +90 reaches the same side.
        worker.setAngle(worker.angle() - 90);
        const QPointF first = worker.p2();

        worker = QLineF(points[i + 1], points[i]);
        if (worker.length() > 0) {
            worker.setLength(distance);
        }
        worker.setAngle(worker.angle() + 90);
        offsetEdges.append(QLineF(first, worker.p2()));
    }

    QList<QPointF> corners;
    corners.reserve(n);
    // The two ends have a single leg each, so they take that leg's moved end point; a vertex in
    // between takes the meeting point of its two legs. The line (0,0), (0,100), (100,100) with
    // distance 10 gives (-10,0), (-10,110), (100,110), the middle one lying beyond the ends of
    // both moved legs.
    corners.append(offsetEdges.first().p1());
    for (int i = 1; i < n - 1; i++) {
        QPointF corner;
        if (offsetEdges[i - 1].intersects(offsetEdges[i], &corner) == QLineF::NoIntersection) {
            // Parallel legs: the next vertex's offset.
            corner = offsetEdges[i].p2();
        }
        corners.append(corner);
    }
    corners.append(offsetEdges.last().p2());

    const QGeoCoordinate origin = _path.first().value<QGeoCoordinate>();
    result.reserve(n);
    for (const QPointF& corner : corners) {
        QGeoCoordinate vertex;
        // y is passed as north and x as east, matching nedPolyline; the origin has to be the same
        // first vertex, or the whole result would be shifted.
        convertNedToGeo(corner.y(), corner.x(), 0, origin, &vertex);
        result.append(vertex);
    }
    return result;
}

QPointF OrvMapPolyline::_pointFFromCoord(const QGeoCoordinate& coordinate) const
{
    if (_path.isEmpty()) {
        return QPointF();
    }
    double north, east, down;
    convertGeoToNed(coordinate, _path.first().value<QGeoCoordinate>(), &north, &east, &down);
    // y is negated to grow southwards, unlike in nedPolyline: 5 m north of the first vertex is (0,
    // -5). _coordFromPointF expects this form and negates it again.
    return QPointF(east, -north);
}

QGeoCoordinate OrvMapPolyline::_coordFromPointF(const QPointF& point) const
{
    QGeoCoordinate coordinate;
    if (!_path.isEmpty()) {
        convertNedToGeo(-point.y(), point.x(), 0, _path.first().value<QGeoCoordinate>(), &coordinate);
    }
    return coordinate;
}
