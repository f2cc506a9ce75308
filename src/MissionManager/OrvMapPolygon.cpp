/*
 * Edits, loads, saves and measures a polygon on the ground. An edit changes _path and
 * _polygonModel at the same index; pathChanged then lets _updateCenter recompute the centre, while
 * the model's count signal is relayed as countChanged and on to the valid and empty signals.
 * Vertices from a file, an offset or a winding change go through _replaceVertices, those from a
 * plan through setPath. A file load has two halves, a static read that fills a FileRead and a step
 * that applies it to this object, with _fileReads deciding whether a late result still counts.
 */
#include "OrvMapPolygon.h"

#include <QDebug>
#include <QFile>
#include <QDomDocument>
#include <QJsonArray>
#include <QLineF>

#include "JsonHelper.h"
#include "KMLDomDocument.h"
#include "Math/OrvGeo.h"
#include "OrvLoggingCategory.h"
#include "ShapeFileHelper.h"
#include "Utility/FileUtils.h"
#include "Utility/OrvQGeoCoordinate.h"
#include "VehicleHost.h"

namespace {

// A variant that does not convert gives an invalid coordinate instead of being skipped, so a list
// built from variants keeps one entry per input and its indexes still match the caller's.
QGeoCoordinate toCoordinate(const QVariant& variant)
{
    if (variant.canConvert<QGeoCoordinate>()) {
        return variant.value<QGeoCoordinate>();
    }
    return QGeoCoordinate();
}

} // namespace

OrvMapPolygon::OrvMapPolygon(QObject* parent)
    : DirtyState(parent)
{
    _init();
}

OrvMapPolygon::OrvMapPolygon(const OrvMapPolygon& other, QObject* parent)
    : DirtyState(parent)
{
    *this = other;
    _init();
}

// isValid() and isEmpty() read the model's count, so their signals hang on countChanged. The
// centre hangs on pathChanged instead, because moving a vertex changes the centre but not the
// count.
void OrvMapPolygon::_init()
{
    connect(&_polygonModel, &QmlObjectListModel::dirtyChanged, this, &OrvMapPolygon::_polygonModelDirtyChanged);
    connect(&_polygonModel, &QmlObjectListModel::countChanged, this, &OrvMapPolygon::_polygonModelCountChanged);
    connect(this, &OrvMapPolygon::pathChanged, this, &OrvMapPolygon::_updateCenter);
    connect(this, &OrvMapPolygon::countChanged, this, &OrvMapPolygon::isValidChanged);
    connect(this, &OrvMapPolygon::countChanged, this, &OrvMapPolygon::isEmptyChanged);
}

// Takes over the vertices only: selection, drag, trace, colour and circle settings keep the values
// this object had. A pending file read is superseded first, or its result would later replace the
// copied vertices.
const OrvMapPolygon& OrvMapPolygon::operator=(const OrvMapPolygon& other)
{
    _fileReads.supersede();
    clear();
    appendVertices(other._path);
    setDirty(true);
    return *this;
}

// Clearing the flag is passed down to the vertex model; setting it is not. If the flag is already
// clear, the early return leaves the model untouched.
void OrvMapPolygon::setDirty(bool dirty)
{
    if (dirty == this->dirty()) {
        return;
    }
    if (!dirty) {
        _polygonModel.setDirty(false);
    }
    DirtyState::setDirty(dirty);
}

void OrvMapPolygon::_polygonModelDirtyChanged(bool dirty)
{
    // Only a change to dirty travels up. The model also signals when setDirty(false) cleans it,
    // and that must not start another round.
    if (dirty) {
        setDirty(true);
    }
}

void OrvMapPolygon::_polygonModelCountChanged(int count)
{
    emit countChanged(count);
}

QVariantList OrvMapPolygon::path() const
{
    // Builds a new variant list on every call, since _path holds plain coordinates. C++ callers
    // that only read can take coordinateList() by reference.
    QVariantList list;
    list.reserve(_path.count());
    for (const QGeoCoordinate& coordinate : _path) {
        list.append(QVariant::fromValue(coordinate));
    }
    return list;
}

void OrvMapPolygon::clear()
{
    // Map drawing is shown a one-vertex path before the path goes empty.
    if (_path.count() > 1) {
        while (_path.count() > 1) {
            _path.removeLast();
        }
        emit pathChanged();
    }
    _path.clear();
    _polygonModel.clearAndDeleteContents();
    emit cleared();
    setDirty(true);
}

void OrvMapPolygon::appendVertex(const QGeoCoordinate& coordinate)
{
    // _path grows before the model so that count(), which reads _path, already gives the new
    // number when the model's count change is relayed.
    _path.append(coordinate);
    _polygonModel.append(new OrvQGeoCoordinate(coordinate, this));
    emit pathChanged();
}

// Called from _replaceVertices, this finds a reset open and leaves closing it to the caller.
// pathChanged is emitted here in either case, so a call that opened its own reset sends it twice,
// the first time from endReset.
void OrvMapPolygon::appendVertices(const QList<QGeoCoordinate>& coordinates)
{
    const bool begun = _beginResetIfNotActive();
    QList<QObject*> objects;
    objects.reserve(coordinates.count());
    for (const QGeoCoordinate& coordinate : coordinates) {
        objects.append(new OrvQGeoCoordinate(coordinate, this));
        _path.append(coordinate);
    }
    _polygonModel.append(objects);
    _endResetIfNotActive(begun);
    emit pathChanged();
}

void OrvMapPolygon::appendVertices(const QVariantList& varCoords)
{
    QList<QGeoCoordinate> coordinates;
    coordinates.reserve(varCoords.count());
    for (const QVariant& variant : varCoords) {
        coordinates.append(toCoordinate(variant));
    }
    appendVertices(coordinates);
}

void OrvMapPolygon::adjustVertex(int vertexIndex, const QGeoCoordinate& coordinate)
{
    // The map editor's handles name their vertex by index; one left over from an edit
    // that took vertices away names none.
    if (vertexIndex < 0 || vertexIndex >= count()) {
        qWarning() << "OrvMapPolygon::adjustVertex bad vertexIndex:count" << vertexIndex << count();
        return;
    }
    _path[vertexIndex] = coordinate;
    _polygonModel.value<OrvQGeoCoordinate*>(vertexIndex)->setCoordinate(coordinate);
    if (!_centerDrag) {
        // When dragging by the centre the mover emits once for all vertices.
        emit pathChanged();
    }
    setDirty(true);
}

void OrvMapPolygon::removeVertex(int vertexIndex)
{
    if (vertexIndex < 0 || vertexIndex >= count()) {
        qWarning() << "Call to removePolygonCoordinate with bad vertexIndex:count" << vertexIndex << count();
        return;
    }
    // Going below three vertices is logged but not refused. Removing one of three leaves two, and
    // then isValid() is false, area() is 0 and the centre is invalid.
    if (count() <= 3) {
        qWarning() << "Having less than 3 different coordinates in the MapPolygon's path results in undefined behavior";
    }

    QObject* vertexObject = _polygonModel.removeAt(vertexIndex);
    if (vertexObject) {
        // deleteLater keeps the object alive until control returns to the event loop, so handlers
        // now running on it can finish.
        vertexObject->deleteLater();
    }
    // Keeps the selection on the same vertex: with 4 selected, removing 1 selects 3, and removing
    // 4 selects none. This runs before _path shrinks, so selectVertex checks the index against the
    // old count.
    if (vertexIndex == _selectedVertex) {
        selectVertex(-1);
    } else if (vertexIndex < _selectedVertex) {
        selectVertex(_selectedVertex - 1);
    }
    _path.removeAt(vertexIndex);
    emit pathChanged();
}

void OrvMapPolygon::splitPolygonSegment(int vertexIndex)
{
    if (vertexIndex < 0 || vertexIndex >= count()) {
        qWarning() << "OrvMapPolygon::splitPolygonSegment bad vertexIndex:count" << vertexIndex << count();
        return;
    }
    // The last vertex's edge runs back to vertex 0: with 4 vertices, index 3 gives a next index of
    // 0. Its midpoint is then appended as vertex 4, because inserting it at 0 would make it the
    // first vertex and so move the origin of the flat plane.
    const int nextIndex = vertexIndex + 1 > count() - 1 ? 0 : vertexIndex + 1;
    const QGeoCoordinate first = _path[vertexIndex];
    const QGeoCoordinate second = _path[nextIndex];
    const double distance = first.distanceTo(second);
    const double azimuth = first.azimuthTo(second);
    const QGeoCoordinate middle = first.atDistanceAndAzimuth(distance / 2, azimuth);

    if (nextIndex == 0) {
        appendVertex(middle);
    } else {
        _polygonModel.insert(nextIndex, new OrvQGeoCoordinate(middle, this));
        _path.insert(nextIndex, middle);
        emit pathChanged();
    }
}

QGeoCoordinate OrvMapPolygon::vertexCoordinate(int vertex) const
{
    if (vertex < 0 || vertex >= count()) {
        qWarning() << "OrvMapPolygon::vertexCoordinate bad vertex requested:count" << vertex << count();
        return QGeoCoordinate();
    }
    return _path[vertex];
}

void OrvMapPolygon::setPath(const QList<QGeoCoordinate>& path)
{
    _path.clear();
    _polygonModel.clearAndDeleteContents();
    for (const QGeoCoordinate& coordinate : path) {
        _path.append(coordinate);
        _polygonModel.append(new OrvQGeoCoordinate(coordinate, this));
    }
    // A loader that wants an unmodified polygon has to clear this flag after the call, as
    // loadFromJson does.
    setDirty(true);
    emit pathChanged();
}

void OrvMapPolygon::setPath(const QVariantList& path)
{
    QList<QGeoCoordinate> coordinates;
    coordinates.reserve(path.count());
    for (const QVariant& variant : path) {
        coordinates.append(toCoordinate(variant));
    }
    setPath(coordinates);
}

void OrvMapPolygon::selectVertex(int index)
{
    if (index == _selectedVertex) {
        return;
    }
    // -1 stands for no selection. With 4 vertices, -1 to 3 are accepted; 4 is logged and becomes
    // -1, and the signal goes out even if -1 was already selected.
    if (index >= -1 && index < count()) {
        _selectedVertex = index;
    } else {
        qCWarning(ParameterManagerLog) << QStringLiteral("OrvMapPolygon: Selected vertex index (%1) is out of bounds! "
                                                         "Polygon vertices indexes range is [%2..%3].")
                                              .arg(index).arg(0).arg(count() - 1);
        _selectedVertex = -1;
    }
    emit selectedVertexChanged(_selectedVertex);
}

void OrvMapPolygon::setCenterDrag(bool centerDrag)
{
    if (centerDrag != _centerDrag) {
        _centerDrag = centerDrag;
        emit centerDragChanged(centerDrag);
    }
}

void OrvMapPolygon::setInteractive(bool interactive)
{
    if (interactive != _interactive) {
        _interactive = interactive;
        emit interactiveChanged(interactive);
    }
}

void OrvMapPolygon::setTraceMode(bool traceMode)
{
    if (traceMode != _traceMode) {
        _traceMode = traceMode;
        emit traceModeChanged(traceMode);
    }
}

void OrvMapPolygon::setShowAltColor(bool showAltColor)
{
    if (showAltColor != _showAltColor) {
        _showAltColor = showAltColor;
        emit showAltColorChanged(showAltColor);
    }
}

void OrvMapPolygon::setCircleMode(bool circleMode)
{
    if (circleMode != _circleMode) {
        _circleMode = circleMode;
        emit circleModeChanged(circleMode);
    }
}

void OrvMapPolygon::setCircleRadius(double radius)
{
    // The comparison is relative, so a change of less than about one part in 10^12 is ignored,
    // while from the initial 0 every other radius counts as a change.
    if (!qFuzzyCompare(radius, _circleRadius)) {
        _circleRadius = radius;
        emit circleRadiusChanged(radius);
    }
}

void OrvMapPolygon::beginReset()
{
    // A plain flag, not a depth count, so begin and end pairs do not nest. Code that may run
    // inside another reset uses _beginResetIfNotActive.
    _resetActive = true;
    _polygonModel.beginReset();
}

void OrvMapPolygon::endReset()
{
    _resetActive = false;
    _polygonModel.endReset();
    // Sent after the model's reset has ended. Through _updateCenter it refreshes _center before
    // the next line sends it, and that line signals even when the centre has not moved.
    emit pathChanged();
    emit centerChanged(_center);
}

bool OrvMapPolygon::_beginResetIfNotActive()
{
    if (_resetActive) {
        return false;
    }
    beginReset();
    return true;
}

void OrvMapPolygon::_endResetIfNotActive(bool begun)
{
    if (begun) {
        endReset();
    }
}

// The outer reset makes clear() and appendVertices() one change of the vertex model. The argument
// has to be a list apart from _path, which clear() empties before the argument is read.
void OrvMapPolygon::_replaceVertices(const QList<QGeoCoordinate>& coordinates)
{
    const bool begun = _beginResetIfNotActive();
    clear();
    appendVertices(coordinates);
    _endResetIfNotActive(begun);
}

// openKMLOrSHPFile runs this on a worker thread, so it is static and touches no member. Error and
// note travel back in the result, and _applyFileRead shows them.
OrvMapPolygon::FileRead OrvMapPolygon::_readKMLOrSHPFile(const QString& file)
{
    FileRead read;
    read.ok = ShapeFileHelper::loadPolygonFromFile(file, read.coordinates, read.errorString, &read.note);
    return read;
}

bool OrvMapPolygon::_applyFileRead(const FileRead& read)
{
    if (!read.ok) {
        vehicleHost()->showAppMessage(read.errorString);
        return false;
    }
    _replaceVertices(read.coordinates);
    // A file of several shapes gives one, and only the outline is read: an area with
    // holes is covered whole. The operator must know either before flying it.
    if (!read.note.isEmpty()) {
        vehicleHost()->showAppMessage(read.note);
    }
    return true;
}

bool OrvMapPolygon::loadKMLOrSHPFile(const QString& file)
{
    // A read still under way must not undo this one when it arrives.
    _fileReads.supersede();
    return _applyFileRead(_readKMLOrSHPFile(file));
}

bool OrvMapPolygon::loadKMLOrSHPFileFromUrl(const QUrl& url)
{
    return loadKMLOrSHPFile(FileUtils::toLocalFile(url));
}

void OrvMapPolygon::openKMLOrSHPFile(const QString& file)
{
    // Each open takes a new ticket, and a result is applied only while its ticket is current. If A
    // and then B are opened before A has been read, A's result is dropped without a
    // kmlOrSHPFileOpened, so a caller must not wait for one signal per open. The path is captured
    // by value because the read can outlast this call.
    const quint64 ticket = _fileReads.next();
    readOffThread(
        this, [file]() { return _readKMLOrSHPFile(file); },
        [this, ticket](const FileRead& read) {
            if (!_fileReads.isCurrent(ticket)) {
                return;
            }
            emit kmlOrSHPFileOpened(_applyFileRead(read));
        });
}

void OrvMapPolygon::openKMLOrSHPFileFromUrl(const QUrl& url)
{
    openKMLOrSHPFile(FileUtils::toLocalFile(url));
}

// Altitudes are left out, and the dirty flag stays as it was.
void OrvMapPolygon::saveToJson(QJsonObject& json) const
{
    QJsonValue value;
    JsonHelper::saveGeoCoordinateArray(path(), false /* writeAltitude */, value);
    json[QLatin1String(jsonPolygonKey)] = value;
}

// A missing key is an error only when required; otherwise it means an empty polygon, and the old
// vertices go. Both error returns come before supersede(), so a pending file read stays in force
// when the plan's polygon is rejected.
bool OrvMapPolygon::loadFromJson(const QJsonObject& json, bool required, QString& errorString)
{
    errorString.clear();
    if (!json.contains(QLatin1String(jsonPolygonKey))) {
        if (required) {
            return JsonHelper::validateRequiredKeys(json, { QLatin1String(jsonPolygonKey) }, errorString);
        }
        _fileReads.supersede();
        clear();
        return true;
    }

    // Read into a temporary first: a bad file leaves the polygon as it was.
    QList<QGeoCoordinate> vertices;
    if (!JsonHelper::loadGeoCoordinateArray(json[QLatin1String(jsonPolygonKey)], false /* altitudeRequired */, vertices, errorString)) {
        return false;
    }
    // The plan's polygon: a file still being read must not replace it when it arrives.
    _fileReads.supersede();
    setPath(vertices);
    // Has to follow setPath, which marks the polygon dirty.
    setDirty(false);
    return true;
}

// Returns an element not yet attached to a parent; the caller has to append it. Coordinates go one
// to a line, so four vertices give five lines, the fifth repeating the first. An empty polygon
// gives an empty coordinates text.
QDomElement OrvMapPolygon::kmlPolygonElement(KMLDomDocument& kmlDocument) const
{
    QDomElement polygonElement = kmlDocument.createElement(QStringLiteral("Polygon"));
    kmlDocument.addTextElement(polygonElement, QStringLiteral("altitudeMode"), QStringLiteral("clampToGround"));

    QDomElement outerBoundary = kmlDocument.createElement(QStringLiteral("outerBoundaryIs"));
    QDomElement linearRing = kmlDocument.createElement(QStringLiteral("LinearRing"));
    outerBoundary.appendChild(linearRing);
    polygonElement.appendChild(outerBoundary);

    QString coordinates;
    for (const QGeoCoordinate& vertex : _path) {
        coordinates += kmlDocument.kmlCoordString(vertex) + QLatin1Char('\n');
    }
    if (!_path.isEmpty()) {
        // The ring closes on its first vertex.
        coordinates += kmlDocument.kmlCoordString(_path.first()) + QLatin1Char('\n');
    }
    kmlDocument.addTextElement(linearRing, QStringLiteral("coordinates"), coordinates);
    return polygonElement;
}

// Geometry in the plane tangent at vertex 0.

QList<QPointF> OrvMapPolygon::nedPolygon() const
{
    QList<QPointF> points;
    if (_path.isEmpty()) {
        return points;
    }
    const QGeoCoordinate origin = _path.first();
    points.reserve(_polygonModel.count());
    for (int i = 0; i < _polygonModel.count(); i++) {
        // Vertex 0 is the origin, so it is written as exact zeros with no rounding from a
        // conversion. The loop counts by the model but reads _path through vertexCoordinate, so it
        // relies on both having the same length.
        if (i == 0) {
            points.append(QPointF(0, 0));
        } else {
            double north, east, down;
            convertGeoToNed(vertexCoordinate(i), origin, &north, &east, &down);
            points.append(QPointF(east, north));
        }
    }
    return points;
}

QPointF OrvMapPolygon::_pointFFromCoord(const QGeoCoordinate& coordinate) const
{
    if (_path.isEmpty()) {
        return QPointF();
    }
    double north, east, down;
    convertGeoToNed(coordinate, _path.first(), &north, &east, &down);
    // Here y grows southwards, as on a Qt drawing surface, while nedPolygon has y north. A spot 10
    // m east and 20 m north of vertex 0 is (10, -20) here and (10, 20) there, so the two kinds of
    // point must not be mixed. _coordFromPointF turns the sign back.
    return QPointF(east, -north);
}

QGeoCoordinate OrvMapPolygon::_coordFromPointF(const QPointF& point) const
{
    QGeoCoordinate coordinate;
    if (!_path.isEmpty()) {
        convertNedToGeo(-point.y(), point.x(), 0, _path.first(), &coordinate);
    }
    return coordinate;
}

QPolygonF OrvMapPolygon::_toPolygonF() const
{
    QPolygonF polygon;
    if (_path.count() > 2) {
        for (const QGeoCoordinate& vertex : _path) {
            polygon.append(_pointFFromCoord(vertex));
        }
    }
    return polygon;
}

bool OrvMapPolygon::containsCoordinate(const QGeoCoordinate& coordinate) const
{
    if (_path.count() <= 2) {
        return false;
    }
    // With odd-even fill, a spot that a self-crossing outline encloses twice counts as outside.
    // QPolygonF joins the last point to the first by itself, so no closing vertex is added.
    return _toPolygonF().containsPoint(_pointFFromCoord(coordinate), Qt::OddEvenFill);
}

double OrvMapPolygon::area() const
{
    if (_path.count() <= 2) {
        return 0;
    }
    const QList<QPointF> points = nedPolygon();
    // Shoelace formula. For the square (0,0), (0,100), (100,100), (100,0) the terms are 0, 0,
    // -10000 and -10000, which gives 10000 square metres. The sign only tells the winding, so qAbs
    // drops it.
    double sum = 0;
    for (int i = 0; i < points.count(); i++) {
        const QPointF& previous = points[i == 0 ? points.count() - 1 : i - 1];
        sum += previous.x() * points[i].y() - points[i].x() * previous.y();
    }
    return 0.5 * qAbs(sum);
}

void OrvMapPolygon::_updateCenter()
{
    if (_ignoreCenterUpdates) {
        return;
    }
    QGeoCoordinate center;
    if (_path.count() > 2) {
        const QPolygonF polygon = _toPolygonF();
        QPointF sum(0, 0);
        for (const QPointF& point : polygon) {
            sum += point;
        }
        // The mean of the vertices, not the centroid of the surface, so extra vertices along one
        // side pull the centre that way. The count check above also keeps the divisor from being
        // zero.
        center = _coordFromPointF(sum / polygon.count());
    }
    if (center != _center) {
        _center = center;
        emit centerChanged(_center);
    }
}

void OrvMapPolygon::setCenter(const QGeoCoordinate& newCenter)
{
    if (newCenter == _center) {
        return;
    }
    // Each adjustVertex below can emit pathChanged, and _updateCenter would then work from a
    // half-moved polygon. With updates held off, _center stays put until all vertices have moved
    // by the same distance and azimuth, and then takes the requested value exactly.
    _ignoreCenterUpdates = true;
    const double distance = _center.distanceTo(newCenter);
    const double azimuth = _center.azimuthTo(newCenter);
    for (int i = 0; i < count(); i++) {
        adjustVertex(i, _path[i].atDistanceAndAzimuth(distance, azimuth));
    }
    if (_centerDrag) {
        emit pathChanged();
    }
    _ignoreCenterUpdates = false;
    _center = newCenter;
    emit centerChanged(newCenter);
}

void OrvMapPolygon::offset(double distance)
{
    if (count() <= 2) {
        // Not a polygon yet: there are no edges to move, and the vertices stay.
        return;
    }
    QList<QGeoCoordinate> newVertices;
    {
        const QList<QPointF> points = nedPolygon();
        const int n = points.count();

        // Each edge moved by distance along its left normal.
        QList<QLineF> offsetEdges;
        offsetEdges.reserve(n);
        for (int i = 0; i < n; i++) {
            const int j = i == n - 1 ? 0 : i + 1;
            QLineF worker(points[i], points[j]);
            if (worker.length() > 0) {
                worker.setLength(distance);
            }
            // Qt's angles assume y growing downwards, but y is north here, so -90 turns left. An
            // edge going north from (0,0) has angle 270, which becomes 180, and a distance of 10
            // puts its start at (-10,0). The end is found from the reversed edge, so it takes +90
            // to reach the same side. A negative distance moves the edge to the right.
            worker.setAngle(worker.angle() - 90);
            const QPointF first = worker.p2();

            worker = QLineF(points[j], points[i]);
            if (worker.length() > 0) {
                worker.setLength(distance);
            }
            worker.setAngle(worker.angle() + 90);
            offsetEdges.append(QLineF(first, worker.p2()));
        }

        const QGeoCoordinate origin = vertexCoordinate(0);
        for (int i = 0; i < n; i++) {
            // Vertex i becomes the point where the moved edges on either side of it meet, which
            // keeps order and count. For a clockwise 100 m square starting at its south-west
            // corner, a distance of 10 puts vertex 0 at (-10,-10), beyond the ends of both
            // segments, so intersections outside the segments are accepted.
            const QLineF& previous = offsetEdges[i == 0 ? n - 1 : i - 1];
            QPointF corner;
            if (previous.intersects(offsetEdges[i], &corner) == QLineF::NoIntersection) {
                qWarning() << "Intersection failed";
                // The vertices have not been touched yet, so the polygon stays as it was. Exactly
                // parallel neighbouring edges lead here, and so does a repeated vertex, whose edge
                // has no length.
                return;
            }
            QGeoCoordinate vertex;
            convertNedToGeo(corner.y(), corner.x(), 0, origin, &vertex);
            newVertices.append(vertex);
        }
    }
    _replaceVertices(newVertices);
}

void OrvMapPolygon::verifyClockwiseWinding()
{
    if (count() <= 2) {
        return;
    }
    // Sums (lat1 + lat2) * (lon2 - lon1) over the edges, which is positive for a clockwise ring.
    // Going (0,0), (1,0), (1,1), (0,1) in latitude and longitude gives 2 and is kept; the reverse
    // order gives -2 and is turned round.
    double sum = 0;
    for (int i = 0; i < count(); i++) {
        const QGeoCoordinate& here = _path[i];
        const QGeoCoordinate& next = _path[i == count() - 1 ? 0 : i + 1];
        sum += (here.latitude() + next.latitude()) * (next.longitude() - here.longitude());
    }
    if (sum < 0) {
        QList<QGeoCoordinate> reversed;
        reversed.reserve(count());
        for (int i = count() - 1; i >= 0; i--) {
            reversed.append(_path[i]);
        }
        // The former last vertex becomes vertex 0, so the origin of the flat plane moves with it.
        _replaceVertices(reversed);
    }
}
