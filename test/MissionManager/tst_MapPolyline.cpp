// The editable map polyline: its coordinate list and vertex model kept in step, the reset
// that brackets bulk edits, selection, the KML and JSON forms, and its geometry (length
// against GeographicLib's geodesics on the same sphere, offset copies against GEOS's offset
// curve of the same plane points). Files that do not load leave the line as it was.

#include <geos_c.h>

#include <GeographicLib/Geodesic.hpp>

#include <QAbstractItemModel>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "Math/OrvGeo.h"
#include "OrvMapPolyline.h"
#include "Utility/OrvQGeoCoordinate.h"
#include "VehicleTestSupport.h"

namespace {

// Every metre offset in the tests is measured from this point, so expected values can be written
// as small plane distances. Conversions back to the plane must use the same origin the points were
// made with, or they shift.
const QGeoCoordinate kOrigin(47.3977, 8.5456);

// A point given in metres north and east of kOrigin.
QGeoCoordinate at(double north, double east)
{
    QGeoCoordinate coordinate;
    convertNedToGeo(north, east, 0, kOrigin, &coordinate);
    return coordinate;
}

// Metres north and east of an origin, as x east and y north.
QPointF planeOf(const QGeoCoordinate& coordinate, const QGeoCoordinate& origin)
{
    double north, east, down;
    convertGeoToNed(coordinate, origin, &north, &east, &down);
    return QPointF(east, north);
}

// Reads the coordinates out of the vertex objects in the model, not out of the stored list.
// Comparing the result with coordinateList() therefore shows whether an edit reached both, in the
// same order and number.
QList<QGeoCoordinate> modelCoordinates(OrvMapPolyline& polyline)
{
    QList<QGeoCoordinate> list;
    for (int i = 0; i < polyline.pathModel().count(); i++) {
        list << polyline.pathModel().value<OrvQGeoCoordinate*>(i)->coordinate();
    }
    return list;
}

// The QFile closes and flushes when it goes out of scope, so the content is on disk before the
// caller loads the path. The path is returned even if opening failed; a test would then see the
// missing-file error instead of the one it expects.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(content);
    }
    return path;
}

// The placemarks go in as they are, without escaping, so a row can supply whatever elements it
// needs inside an otherwise well-formed document.
QByteArray kmlWith(const QByteArray& placemarks)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>" + placemarks + "</Document></kml>\n";
}

// Collects the warnings logged while it lives.
class WarningLog
{
public:
    // _current is set before the handler is installed, so a warning arriving straight away already
    // has somewhere to go. The install call returns the handler it replaced, which the destructor
    // needs.
    WarningLog() { _current = this; _previous = qInstallMessageHandler(&WarningLog::handler); }
    // The earlier handler goes back first, so messages stop coming here before the pointer is
    // cleared.
    ~WarningLog() { qInstallMessageHandler(_previous); _current = nullptr; }
    QStringList warnings;

private:
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg && _current) {
            _current->warnings << message;
        }
    }
    // Qt's message handler is a plain function pointer without a user argument, so the handler can
    // only find its instance through static state.
    static inline WarningLog* _current = nullptr;
    QtMessageHandler _previous = nullptr;
};

// GEOS's offset curve of plane points with mitred corners: the reference for the
// polyline's offset copy.
QList<QPointF> geosOffset(const QList<QPointF>& points, double distance)
{
    GEOSContextHandle_t context = GEOS_init_r();
    GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context, points.count(), 2);
    for (int i = 0; i < points.count(); i++) {
        GEOSCoordSeq_setXY_r(context, sequence, i, points[i].x(), points[i].y());
    }
    // The line takes ownership of the sequence, so the sequence is not destroyed separately;
    // destroying the line below frees both.
    GEOSGeometry* line = GEOSGeom_createLineString_r(context, sequence);
    // The mitre limit of 100 is far above what the test lines need, so each corner stays a single
    // sharp point and is not bevelled into two. That keeps one reference point for each input
    // vertex. The 8 sets arc segments for round joins and has no effect on mitred ones.
    GEOSGeometry* offset = GEOSOffsetCurve_r(context, line, distance, 8, GEOSBUF_JOIN_MITRE, 100.0);

    QList<QPointF> result;
    if (offset) {
        // This sequence is borrowed from the offset geometry, so its points are copied out before
        // that geometry is destroyed.
        const GEOSCoordSequence* out = GEOSGeom_getCoordSeq_r(context, offset);
        unsigned int size = 0;
        GEOSCoordSeq_getSize_r(context, out, &size);
        for (unsigned int i = 0; i < size; i++) {
            double x = 0, y = 0;
            GEOSCoordSeq_getXY_r(context, out, i, &x, &y);
            result.append(QPointF(x, y));
        }
        GEOSGeom_destroy_r(context, offset);
    }
    GEOSGeom_destroy_r(context, line);
    GEOS_finish_r(context);
    return result;
}

} // namespace

// QtTest runs the private slots in declaration order. Where a slot has a partner ending in _data,
// the partner fills a table first and the test then runs once for each row, with a fresh polyline
// each time.
class MapPolylineTest : public QObject
{
    Q_OBJECT

private slots:
    void newPolylineIsEmptyAndClean();
    void appendKeepsBothViewsInStep();
    void appendVerticesEmitsFromItsReset();
    void adjustVertexSignalsBeforeTheHandleMoves();
    void removeVertex_data();
    void removeVertex();
    void selectionOutOfRange();
    void splitSegment_data();
    void splitSegment();
    void clearAndCopy();
    void json();
    void jsonThatDoesNotReadLeavesTheLine();
    void settingCleanReachesListeners();

    void length_data();
    void length();
    void offsetCases_data();
    void offsetCases();
    void offsetAgainstGeos_data();
    void offsetAgainstGeos();

    void kmlLineStringFromLibkmlSample();
    void fileThatDoesNotLoadLeavesTheLine_data();
    void fileThatDoesNotLoadLeavesTheLine();
};

// Fixes the starting state the other tests build on. The geometry calls matter most here: with no
// first vertex to serve as origin, they must return empty results and not reach into the list.
void MapPolylineTest::newPolylineIsEmptyAndClean()
{
    OrvMapPolyline polyline;
    QCOMPARE(polyline.count(), 0);
    QVERIFY(polyline.isEmpty());
    QVERIFY(!polyline.isValid());
    QCOMPARE(polyline.selectedVertex(), -1);
    QVERIFY(!polyline.resetDone());
    QVERIFY(!polyline.dirty());
    QCOMPARE(polyline.length(), 0.0);
    QVERIFY(polyline.offsetPolyline(10).isEmpty());
    QVERIFY(polyline.nedPolyline().isEmpty());
}

void MapPolylineTest::appendKeepsBothViewsInStep()
{
    OrvMapPolyline polyline;
    QSignalSpy count(&polyline, &OrvMapPolyline::countChanged);
    QSignalSpy valid(&polyline, &OrvMapPolyline::isValidChanged);
    QSignalSpy path(&polyline, &OrvMapPolyline::pathChanged);
    QSignalSpy dirty(&polyline, &DirtyState::dirtyChanged);

    polyline.appendVertex(at(0, 0));
    QVERIFY(!polyline.isValid());
    polyline.appendVertex(at(0, 100));
    QVERIFY(polyline.isValid());
    QVERIFY(!polyline.isEmpty());
    QCOMPARE(count.count(), 2);
    // Validity flips just once, at the second vertex, yet the signal comes with both appends.
    // Listeners have to read the value and not count the signals.
    QCOMPARE(valid.count(), 2);
    QCOMPARE(path.count(), 2);
    // The vertex model turning dirty marks the line once.
    QCOMPARE(dirty.count(), 1);
    QVERIFY(polyline.dirty());
    QCOMPARE(modelCoordinates(polyline), polyline.coordinateList());
    QCOMPARE(polyline.path().count(), 2);
    QCOMPARE(polyline.path().at(1).value<QGeoCoordinate>(), at(0, 100));
    // Vertex objects are the line's children.
    QCOMPARE(polyline.pathModel()[0]->parent(), &polyline);
}

// Bulk edits announce themselves once, however many vertices they carry: three vertices give one
// pathChanged and one model reset, where three single appends would give three pathChanged
// signals.
void MapPolylineTest::appendVerticesEmitsFromItsReset()
{
    OrvMapPolyline polyline;
    QSignalSpy path(&polyline, &OrvMapPolyline::pathChanged);
    QSignalSpy reset(polyline.qmlPathModel(), &QAbstractItemModel::modelReset);

    polyline.appendVertices({ at(0, 0), at(10, 0), at(20, 5) });
    QCOMPARE(path.count(), 1);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(polyline.count(), 3);
    QCOMPARE(modelCoordinates(polyline), polyline.coordinateList());

    // Inside an outside bracket nothing is announced until it closes.
    path.clear();
    polyline.beginReset();
    // Whatever reset appendVertices uses itself is nested in the open bracket here, so only the
    // outermost endReset may announce anything.
    polyline.appendVertices({ at(30, 5) });
    polyline.setPath(QList<QGeoCoordinate> { at(1, 1), at(2, 2) });
    QCOMPARE(path.count(), 0);
    // The path spy was cleared but this one was not, so 1 is still the reset from the first bulk
    // append. It rises to 2 when the bracket closes.
    QCOMPARE(reset.count(), 1);
    polyline.endReset();
    QCOMPARE(path.count(), 1);
    QCOMPARE(reset.count(), 2);
    // setPath replaced the three first vertices as well as the one appended inside the bracket, so
    // only its own two remain.
    QCOMPARE(polyline.coordinateList(), (QList<QGeoCoordinate> { at(1, 1), at(2, 2) }));
    QCOMPARE(modelCoordinates(polyline), polyline.coordinateList());
}

// Pins the order inside adjustVertex: pathChanged goes out while the vertex object still holds the
// old position. A listener that reads the model from that signal sees the previous coordinate;
// after the call returns, list and model agree again.
void MapPolylineTest::adjustVertexSignalsBeforeTheHandleMoves()
{
    OrvMapPolyline polyline;
    polyline.appendVertices({ at(0, 0), at(0, 100) });
    polyline.setDirty(false);

    QGeoCoordinate handleAtSignal;
    // Both objects live on the same thread, so the lambda runs inside adjustVertex, at the moment
    // of the signal. Had the signal not come, handleAtSignal would stay invalid and the comparison
    // would fail.
    connect(&polyline, &OrvMapPolyline::pathChanged, this, [&] {
        handleAtSignal = polyline.pathModel().value<OrvQGeoCoordinate*>(1)->coordinate();
    });
    polyline.adjustVertex(1, at(50, 100));
    QCOMPARE(handleAtSignal, at(0, 100));
    QCOMPARE(polyline.vertexCoordinate(1), at(50, 100));
    QCOMPARE(modelCoordinates(polyline), polyline.coordinateList());
    QVERIFY(polyline.dirty());
}

// The selection follows the vertex, not the index. With vertex 2 selected, removing vertex 0 moves
// the same vertex to index 1; removing the selected one leaves -1. In the last two rows the
// removal is refused, so count and selection stay as they were.
void MapPolylineTest::removeVertex_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<int>("countAfter");
    QTest::newRow("the selected one") << 1 << 1 << -1 << 2;
    QTest::newRow("before the selected one") << 2 << 0 << 1 << 2;
    QTest::newRow("after the selected one") << 0 << 2 << 0 << 2;
    QTest::newRow("index too large") << 1 << 3 << 1 << 3;
    QTest::newRow("negative index") << 1 << -1 << 1 << 3;
}

void MapPolylineTest::removeVertex()
{
    QFETCH(int, selected);
    QFETCH(int, removed);
    QFETCH(int, selectedAfter);
    QFETCH(int, countAfter);

    OrvMapPolyline polyline;
    const QList<QGeoCoordinate> vertices = { at(0, 0), at(10, 0), at(20, 0) };
    polyline.appendVertices(vertices);
    polyline.selectVertex(selected);

    // Created after the setup, so it holds only what removeVertex itself logs.
    WarningLog log;
    polyline.removeVertex(removed);
    QCOMPARE(polyline.count(), countAfter);
    QCOMPARE(polyline.pathModel().count(), countAfter);
    QCOMPARE(polyline.selectedVertex(), selectedAfter);
    // A count of 3 marks the rows with a bad index: exactly one warning, and the vertices
    // untouched. Otherwise the expected list is the original with the same index taken out.
    if (countAfter == 3) {
        QCOMPARE(log.warnings.count(), 1);
        QVERIFY(log.warnings.first().startsWith(QStringLiteral("Call to removeVertex with bad vertexIndex:count")));
        QCOMPARE(polyline.coordinateList(), vertices);
    } else {
        QList<QGeoCoordinate> expected = vertices;
        expected.removeAt(removed);
        QCOMPARE(polyline.coordinateList(), expected);
        QCOMPARE(modelCoordinates(polyline), expected);
    }
}

void MapPolylineTest::selectionOutOfRange()
{
    OrvMapPolyline polyline;
    polyline.appendVertices({ at(0, 0), at(10, 0) });
    polyline.selectVertex(1);
    QSignalSpy selected(&polyline, &OrvMapPolyline::selectedVertexChanged);
    // With two vertices the valid indexes are 0 and 1, so 2 is the first one past the end. It
    // clears the selection instead of keeping vertex 1, and listeners are told with -1.
    polyline.selectVertex(2);
    QCOMPARE(polyline.selectedVertex(), -1);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().first().toInt(), -1);

    WarningLog log;
    // A bad index gives an invalid coordinate and a warning, so callers can test the result with
    // isValid().
    QVERIFY(!polyline.vertexCoordinate(5).isValid());
    QCOMPARE(log.warnings, QStringList { QStringLiteral("OrvMapPolyline::vertexCoordinate bad vertex requested") });
}

// The index names the vertex a segment starts at. Three vertices make segments 0 and 1; index 2 is
// a real vertex but starts no segment, so like 7 it leaves the count at 3.
void MapPolylineTest::splitSegment_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("countAfter");
    QTest::newRow("first segment") << 0 << 4;
    QTest::newRow("last segment") << 1 << 4;
    QTest::newRow("last vertex: no next one") << 2 << 3;
    QTest::newRow("beyond the end") << 7 << 3;
}

void MapPolylineTest::splitSegment()
{
    QFETCH(int, index);
    QFETCH(int, countAfter);

    OrvMapPolyline polyline;
    const QList<QGeoCoordinate> vertices = { at(0, 0), at(0, 200), at(300, 200) };
    polyline.appendVertices(vertices);
    QSignalSpy path(&polyline, &OrvMapPolyline::pathChanged);
    polyline.splitSegment(index);
    QCOMPARE(polyline.count(), countAfter);
    // A refused split must stay silent: pathChanged comes once for a real split and not at all
    // otherwise.
    QCOMPARE(path.count(), countAfter == 4 ? 1 : 0);
    QCOMPARE(modelCoordinates(polyline), polyline.coordinateList());
    if (countAfter == 4) {
        // The new vertex takes index + 1 and pushes the segment's old end one place on, which is
        // why the end is read from the original list below. For index 0 the segment runs 200 m
        // east, so the middle must lie 100 m from both ends. Checking both distances also rules
        // out a point beside the segment.
        const QGeoCoordinate middle = polyline.vertexCoordinate(index + 1);
        const double half = vertices[index].distanceTo(vertices[index + 1]) / 2;
        QVERIFY(qAbs(vertices[index].distanceTo(middle) - half) < 0.01);
        QVERIFY(qAbs(vertices[index + 1].distanceTo(middle) - half) < 0.01);
    }
}

// Covers what a copy shares with its source and what clear() does to the vertex objects. The copy
// owns its own vertex objects, as their parent shows, so clearing it does not touch the
// original's.
void MapPolylineTest::clearAndCopy()
{
    OrvMapPolyline original;
    original.appendVertices({ at(0, 0), at(0, 100), at(100, 100) });
    original.setInteractive(true);
    original.setResetDone(true);

    OrvMapPolyline copy(original);
    QCOMPARE(copy.coordinateList(), original.coordinateList());
    QCOMPARE(modelCoordinates(copy), original.coordinateList());
    QVERIFY(copy.dirty());
    // Only the vertices are copied.
    QVERIFY(!copy.interactive());
    QVERIFY(!copy.resetDone());
    QCOMPARE(copy.pathModel()[0]->parent(), &copy);

    QSignalSpy cleared(&copy, &OrvMapPolyline::cleared);
    QSignalSpy path(&copy, &OrvMapPolyline::pathChanged);
    // A QPointer turns null by itself when its object is destroyed. No event loop runs in this
    // test, so the deferred deletion happens only when the posted events are sent by hand below.
    QPointer<QObject> vertex = copy.pathModel()[0];
    // Made clean first, so that the dirty state checked after clear() can only come from clear().
    copy.setDirty(false);
    copy.clear();
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(path.count(), 1);
    QVERIFY(copy.isEmpty());
    QVERIFY(copy.dirty());
    // The vertex objects go (later, as the map may still hold them).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(vertex.isNull());
}

void MapPolylineTest::json()
{
    OrvMapPolyline polyline;
    // The first vertex has an altitude of 30 and the second none. Both are written as latitude and
    // longitude pairs, so the altitude is lost in the round trip.
    polyline.appendVertices({ QGeoCoordinate(47.1, 8.2, 30), QGeoCoordinate(47.2, 8.3) });
    QJsonObject json;
    polyline.saveToJson(json);
    QCOMPARE(QJsonDocument(json).toJson(QJsonDocument::Compact), QByteArray("{\"polyline\":[[47.1,8.2],[47.2,8.3]]}"));
    // Saving marks the line clean, although the appends had made it dirty.
    QVERIFY(!polyline.dirty());

    OrvMapPolyline back;
    QSignalSpy path(&back, &OrvMapPolyline::pathChanged);
    QSignalSpy resetDone(&back, &OrvMapPolyline::resetDoneChanged);
    QString error;
    QVERIFY2(back.loadFromJson(json, true, error), qPrintable(error));
    QCOMPARE(back.coordinateList(), (QList<QGeoCoordinate> { QGeoCoordinate(47.1, 8.2), QGeoCoordinate(47.2, 8.3) }));
    QCOMPARE(modelCoordinates(back), back.coordinateList());
    // A loaded line matches its source, so it ends clean with resetDone set, even though filling
    // in the vertices is an edit.
    QVERIFY(!back.dirty());
    QVERIFY(back.resetDone());
    QCOMPARE(resetDone.count(), 1);
    // Only that listeners are told is required here; the number of signals during a load is left
    // open.
    QVERIFY(path.count() >= 1);

    // Absent and not required: an empty line, resetDone as it was.
    OrvMapPolyline optional;
    optional.appendVertex(QGeoCoordinate(1, 2));
    QVERIFY(optional.loadFromJson(QJsonObject(), false, error));
    QVERIFY(optional.isEmpty());
    QVERIFY(!optional.resetDone());

    // Absent and required: an error naming the key.
    QVERIFY(!back.loadFromJson(QJsonObject(), true, error));
    QVERIFY2(error.contains(QStringLiteral("polyline")), qPrintable(error));
    // The failed load keeps the two vertices read before, unlike the optional case above, where an
    // absent key empties the line and still counts as success.
    QCOMPARE(back.count(), 2);
}

// Loading is all or nothing. The first pair is readable and the second has three values where the
// saved form has two, so a loader that filled the line while reading would leave a trace in the
// list, the model or the signals.
void MapPolylineTest::jsonThatDoesNotReadLeavesTheLine()
{
    OrvMapPolyline polyline;
    const QList<QGeoCoordinate> vertices = { at(0, 0), at(0, 100), at(100, 100) };
    polyline.appendVertices(vertices);
    polyline.setDirty(false);
    QSignalSpy path(&polyline, &OrvMapPolyline::pathChanged);

    // The second vertex is bad: nothing of the first may stay.
    const QJsonObject json = QJsonDocument::fromJson("{\"polyline\":[[47.1,8.2],[47.2,8.3,5]]}").object();
    QString error;
    QVERIFY(!polyline.loadFromJson(json, true, error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(polyline.coordinateList(), vertices);
    QCOMPARE(modelCoordinates(polyline), vertices);
    QCOMPARE(path.count(), 0);
    QVERIFY(!polyline.dirty());
    QVERIFY(!polyline.resetDone());
}

void MapPolylineTest::settingCleanReachesListeners()
{
    OrvMapPolyline polyline;
    polyline.appendVertices({ at(0, 0), at(0, 100) });
    polyline.adjustVertex(0, at(1, 1));
    QVERIFY(polyline.dirty());
    // The spy starts when the line is already dirty, so its one entry is the change to clean.
    QSignalSpy dirty(&polyline, &DirtyState::dirtyChanged);
    polyline.setDirty(false);
    QCOMPARE(dirty.count(), 1);
    QCOMPARE(dirty.first().first().toBool(), false);
    // The line learns of vertex edits through its model turning dirty. The model must be made
    // clean along with it, or the next edit would cause no change there and go unnoticed.
    QVERIFY(!polyline.pathModel().dirty());
    // An edit after it marks the line again through the model.
    polyline.pathModel().value<OrvQGeoCoordinate*>(0)->setCoordinate(at(2, 2));
    QVERIFY(polyline.dirty());
}

void MapPolylineTest::length_data()
{
    QTest::addColumn<QList<QGeoCoordinate>>("vertices");
    QTest::newRow("one vertex") << QList<QGeoCoordinate> { at(0, 0) };
    QTest::newRow("two vertices") << QList<QGeoCoordinate> { at(0, 0), at(0, 500) };
    QTest::newRow("three vertices") << QList<QGeoCoordinate> { at(0, 0), at(0, 500), at(700, 900) };
    QTest::newRow("long legs across a meridian")
        << QList<QGeoCoordinate> { QGeoCoordinate(10, -2), QGeoCoordinate(12, 3), QGeoCoordinate(9, 1) };
}

void MapPolylineTest::length()
{
    QFETCH(QList<QGeoCoordinate>, vertices);
    OrvMapPolyline polyline;
    polyline.appendVertices(vertices);

    // Great-circle legs on the sphere Qt measures on (mean radius 6371.0072 km).
    const GeographicLib::Geodesic sphere(6371007.2, 0);
    // With a flattening of 0 the ellipsoid is a sphere and its geodesics are great circles.
    // Inverse() gives each leg in metres. A single vertex runs no loop step and leaves 0.
    double expected = 0;
    for (int i = 1; i < vertices.count(); i++) {
        double leg = 0;
        sphere.Inverse(vertices[i - 1].latitude(), vertices[i - 1].longitude(),
                       vertices[i].latitude(), vertices[i].longitude(), leg);
        expected += leg;
    }
    // The tolerance is one part in a million: 0.5 mm for the 500 m leg. The floor of 1 keeps it
    // above zero for the single vertex, where a strict comparison against 0 would fail even on an
    // exact match.
    QVERIFY2(qAbs(polyline.length() - expected) < 1e-6 * qMax(1.0, expected),
             qPrintable(QStringLiteral("%1 against %2").arg(polyline.length(), 0, 'f', 6).arg(expected, 0, 'f', 6)));
}

// Expected points worked out by hand. Left and right follow the direction of travel: heading east,
// +10 is north; heading north, +10 is west, so x drops from 100 to 90 on the second leg of the
// corner.
void MapPolylineTest::offsetCases_data()
{
    QTest::addColumn<QList<QPointF>>("line");        // x east, y north in metres
    QTest::addColumn<double>("distance");
    QTest::addColumn<QList<QPointF>>("expected");

    const QList<QPointF> east = { { 0, 0 }, { 100, 0 } };
    QTest::newRow("east, left is north") << east << 10.0 << QList<QPointF> { { 0, 10 }, { 100, 10 } };
    QTest::newRow("east, right is south") << east << -10.0 << QList<QPointF> { { 0, -10 }, { 100, -10 } };
    // East, then north: the corner where the moved legs meet.
    QTest::newRow("L corner") << QList<QPointF> { { 0, 0 }, { 100, 0 }, { 100, 100 } } << 10.0
                              << QList<QPointF> { { 0, 10 }, { 90, 10 }, { 90, 100 } };
    // Three vertices on one meridian: the middle one takes the offset of the last.
    QTest::newRow("collinear on a meridian") << QList<QPointF> { { 0, 0 }, { 0, 100 }, { 0, 200 } } << 10.0
                                             << QList<QPointF> { { -10, 0 }, { -10, 200 }, { -10, 200 } };
}

void MapPolylineTest::offsetCases()
{
    QFETCH(QList<QPointF>, line);
    QFETCH(double, distance);
    QFETCH(QList<QPointF>, expected);

    OrvMapPolyline polyline;
    for (const QPointF& point : line) {
        polyline.appendVertex(at(point.y(), point.x()));
    }
    // Taken to show that offsetPolyline() returns a copy and does not move the line itself.
    const QList<QGeoCoordinate> before = polyline.coordinateList();
    const QList<QGeoCoordinate> offset = polyline.offsetPolyline(distance);
    QCOMPARE(polyline.coordinateList(), before);
    // Checked before the loop, as the loop indexes both lists with the same i.
    QCOMPARE(offset.count(), expected.count());
    for (int i = 0; i < offset.count(); i++) {
        const QPointF got = planeOf(offset[i], kOrigin);
        QVERIFY2(QLineF(got, expected[i]).length() < 0.01,
                 qPrintable(QStringLiteral("point %1 at (%2, %3)").arg(i).arg(got.x()).arg(got.y())));
    }
}

void MapPolylineTest::offsetAgainstGeos_data()
{
    QTest::addColumn<QList<QPointF>>("line");
    QTest::addColumn<double>("distance");
    // Turns both right and left, so each sign of the distance meets inner and outer corners. The
    // legs are 100 m and longer against an offset of 15 m, so none of them vanishes and the vertex
    // count is kept.
    const QList<QPointF> zigzag = { { 0, 0 }, { 100, 30 }, { 200, -20 }, { 300, 40 }, { 350, 200 } };
    QTest::newRow("zigzag left") << zigzag << 15.0;
    QTest::newRow("zigzag right") << zigzag << -15.0;
    QTest::newRow("turning back west") << QList<QPointF> { { 0, 0 }, { 400, 0 }, { 450, 300 }, { 100, 350 } } << 25.0;
}

void MapPolylineTest::offsetAgainstGeos()
{
    QFETCH(QList<QPointF>, line);
    QFETCH(double, distance);

    OrvMapPolyline polyline;
    for (const QPointF& point : line) {
        polyline.appendVertex(at(point.y(), point.x()));
    }
    // The reference is computed from the polyline's own plane points, whose origin is its first
    // vertex, and not from the row's points. Any difference from projecting twice stays out of the
    // comparison.
    const QList<QPointF> plane = polyline.nedPolyline();
    QCOMPARE(plane.count(), line.count());
    QCOMPARE(plane.first(), QPointF(0, 0));

    QList<QPointF> reference = geosOffset(plane, distance);
    QCOMPARE(reference.count(), line.count());
    const QList<QGeoCoordinate> offset = polyline.offsetPolyline(distance);
    QCOMPARE(offset.count(), line.count());
    // The curves should start within a centimetre of each other. A gap above 1 m means the
    // reference begins at the far end, since the ends of these lines lie hundreds of metres apart.
    if (QLineF(reference.first(), planeOf(offset.first(), polyline.vertexCoordinate(0))).length() > 1) {
        // GEOS may give the right-hand curve in the other direction.
        std::reverse(reference.begin(), reference.end());
    }
    for (int i = 0; i < offset.count(); i++) {
        const QPointF got = planeOf(offset[i], polyline.vertexCoordinate(0));
        QVERIFY2(QLineF(got, reference[i]).length() < 0.01,
                 qPrintable(QStringLiteral("point %1 at (%2, %3), GEOS (%4, %5)")
                                .arg(i).arg(got.x()).arg(got.y()).arg(reference[i].x()).arg(reference[i].y())));
    }
}

void MapPolylineTest::kmlLineStringFromLibkmlSample()
{
    // Collects the messages meant for the user, which are checked separately from the logged
    // warnings.
    RecordingVehicleHost host;
    OrvMapPolyline polyline;
    polyline.appendVertices({ at(0, 0), at(0, 100) });
    QSignalSpy reset(polyline.qmlPathModel(), &QAbstractItemModel::modelReset);
    QSignalSpy resetDone(&polyline, &OrvMapPolyline::resetDoneChanged);

    WarningLog log;
    QVERIFY(polyline.loadKMLFile(QStringLiteral(SKYLOOM_TEST_DATA_DIR "/marin_lines.kml")));
    // The sample holds three lines: which one the corridor took is told.
    QCOMPARE(host.appMessages,
             QStringList { QStringLiteral("The file holds 3 lines; line 1 was used and the others were not loaded.") });
    QVERIFY2(log.warnings.isEmpty(), qPrintable(log.warnings.join('\n')));
    // All the vertices go in under one reset, and they replace the two from the setup: the count
    // is 41, not 43.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(resetDone.count(), 1);
    QVERIFY(polyline.resetDone());

    // The file's first line, in its order, altitudes dropped.
    QCOMPARE(polyline.count(), 41);
    QCOMPARE(modelCoordinates(polyline), polyline.coordinateList());
    QCOMPARE(polyline.vertexCoordinate(0).latitude(), 38.1858473049571);
    QCOMPARE(polyline.vertexCoordinate(0).longitude(), -122.585721893393);
    QCOMPARE(polyline.vertexCoordinate(1).longitude(), -122.585644410362);
    // A NaN altitude marks a coordinate as two-dimensional; a dropped altitude must not turn into
    // 0, which would be a height.
    QVERIFY(qIsNaN(polyline.vertexCoordinate(0).altitude()));

    // The reset is closed: an outside bracket starts cleanly.
    polyline.beginReset();
    polyline.endReset();
    // Had the load left its bracket open, this pair would only have been nested in it and the
    // count would have stayed at 1.
    QCOMPARE(reset.count(), 2);

    // By URL too.
    OrvMapPolyline byUrl;
    QVERIFY(byUrl.loadKMLFileFromUrl(QUrl::fromLocalFile(QStringLiteral(SKYLOOM_TEST_DATA_DIR "/marin_lines.kml"))));
    QCOMPARE(byUrl.coordinateList(), polyline.coordinateList());
}

// Each row gives a file name, its content and a piece of text the user message must contain. The
// reasons differ by the stage that fails: finding the file, parsing the XML, finding the elements,
// reading the tuples, counting the points.
void MapPolylineTest::fileThatDoesNotLoadLeavesTheLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    QTest::newRow("polygon only") << "area.kml"
        << kmlWith("<Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>"
                   "8.54,47.37 8.55,47.37 8.55,47.38 8.54,47.37</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>")
        << "Unable to find LineString node in KML";
    // The first tuples read well; the bad one comes after them.
    QTest::newRow("bad tuple part way") << "partial.kml"
        << kmlWith("<Placemark><LineString><coordinates>8.54,47.37,0 8.55,47.37,0 8.56,north,0 8.57,47.39,0"
                   "</coordinates></LineString></Placemark>")
        << "Invalid coordinate in KML";
    // This tuple reads well; the load is refused only because one point makes no line.
    QTest::newRow("one point") << "point.kml"
        << kmlWith("<Placemark><LineString><coordinates>8.54,47.37,0</coordinates></LineString></Placemark>")
        << "a line needs at least 2";
    QTest::newRow("no points") << "empty.kml"
        << kmlWith("<Placemark><LineString><coordinates>  </coordinates></LineString></Placemark>")
        << "a line needs at least 2";
    QTest::newRow("no coordinates element") << "bare.kml"
        << kmlWith("<Placemark><LineString></LineString></Placemark>")
        << "Unable to find coordinates node in KML";
    QTest::newRow("not XML") << "broken.kml" << QByteArray("<kml><Document><LineString>") << "Unable to parse KML file";
    // The length is passed explicitly because the data starts with a zero byte, where a QByteArray
    // built from the bare literal would end at once and be empty.
    QTest::newRow("a shapefile") << "lines.shp" << QByteArray("\x00\x00\x27\x0a", 4) << "Unable to parse KML file";
    // The empty name tells the test to write no file at all.
    QTest::newRow("missing file") << "" << QByteArray() << "File not found";
}

void MapPolylineTest::fileThatDoesNotLoadLeavesTheLine()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    // The directory is new for each row and is removed with its content at the end, so absent.kml
    // cannot exist.
    const QString file = name.isEmpty() ? dir.filePath(QStringLiteral("absent.kml")) : writeFile(dir, name, content);

    RecordingVehicleHost host;
    OrvMapPolyline polyline;
    const QList<QGeoCoordinate> vertices = { at(0, 0), at(0, 100), at(100, 100) };
    polyline.appendVertices(vertices);
    // Clean before the load, so that any edit during it would show as dirty afterwards.
    polyline.setDirty(false);
    QSignalSpy path(&polyline, &OrvMapPolyline::pathChanged);
    QSignalSpy reset(polyline.qmlPathModel(), &QAbstractItemModel::modelReset);

    QVERIFY(!polyline.loadKMLFile(file));
    QCOMPARE(host.appMessages.count(), 1);
    QVERIFY2(host.appMessages.first().startsWith(QStringLiteral("KML file load failed.")), qPrintable(host.appMessages.first()));
    QVERIFY2(host.appMessages.first().contains(reason), qPrintable(host.appMessages.first()));
    QCOMPARE(polyline.coordinateList(), vertices);
    QCOMPARE(modelCoordinates(polyline), vertices);
    QCOMPARE(path.count(), 0);
    // Not even a reset that ends with the same vertices is allowed, since it would make views
    // rebuild for nothing.
    QCOMPARE(reset.count(), 0);
    QVERIFY(!polyline.dirty());
    QVERIFY(!polyline.resetDone());

    // No reset is left open.
    polyline.beginReset();
    polyline.endReset();
    QCOMPARE(reset.count(), 1);
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(MapPolylineTest)
#include "tst_MapPolyline.moc"
