// The editable map polygon: its coordinate list and vertex model kept in step, the
// reset that brackets bulk edits, selection, file and JSON forms, and its geometry in
// the plane tangent at vertex 0 (centre, area, containment, offset, winding).

#include <QAbstractItemModel>
#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "KMLDomDocument.h"
#include "Math/OrvGeo.h"
#include "OrvMapPolygon.h"
#include "Utility/OrvQGeoCoordinate.h"
#include "VehicleTestSupport.h"

namespace {

// Squares built by square() start exactly here, so vertex 0 of such a polygon is the origin both
// of at() and of the polygon's own tangent plane. Metre values in the tests can therefore be
// compared directly with areas and distances that the polygon computes.
const QGeoCoordinate kOrigin(47.3977, 8.5456);

// A point given in metres north and east of kOrigin.
QGeoCoordinate at(double north, double east)
{
    QGeoCoordinate coordinate;
    convertNedToGeo(north, east, 0, kOrigin, &coordinate);
    return coordinate;
}

// A square of the given side with its south-west corner at kOrigin.
QList<QGeoCoordinate> square(double side, bool clockwise)
{
    // North comes first in at(), so for side 100 the order is (0,0), (100,0), (100,100), (0,100):
    // south-west, north-west, north-east, south-east, which is clockwise seen from above.
    QList<QGeoCoordinate> corners = { at(0, 0), at(side, 0), at(side, side), at(0, side) };
    if (!clockwise) {
        // Swapping corners 1 and 3 reverses the winding while vertex 0, and with it the tangent
        // plane, stays at the south-west corner.
        corners = { at(0, 0), at(0, side), at(side, side), at(side, 0) };
    }
    return corners;
}

// Collects the warnings logged while it lives.
class WarningLog
{
public:
    WarningLog() { _current = this; _previous = qInstallMessageHandler(&WarningLog::handler); }
    ~WarningLog() { qInstallMessageHandler(_previous); _current = nullptr; }
    QStringList warnings;

private:
    // Static because qInstallMessageHandler() takes a plain function pointer without a context
    // argument; _current leads back to the live object.
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        // Messages of other types are dropped here, so a test that expects an empty list is not
        // upset by debug or info output.
        if (type == QtWarningMsg && _current) {
            _current->warnings << message;
        }
    }
    static inline WarningLog* _current = nullptr;
    QtMessageHandler _previous = nullptr;
};

// Reads the vertices through the model's objects rather than through the coordinate list.
// Comparing the result with coordinateList() exposes an edit that reached just one of the two
// views. The pointer is not checked, so each model entry must be a coordinate object.
QList<QGeoCoordinate> modelCoordinates(OrvMapPolygon& polygon)
{
    QList<QGeoCoordinate> list;
    for (int i = 0; i < polygon.pathModel().count(); i++) {
        list << polygon.pathModel().value<OrvQGeoCoordinate*>(i)->coordinate();
    }
    return list;
}

} // namespace

// Qt Test runs the private slots as test functions in the order they are declared. A slot named
// like another with _data added is not run as a test: it fills the rows for its partner, which
// then runs once per row. The column names and types must match the QFETCH calls there.
class MapPolygonTest : public QObject
{
    Q_OBJECT

private slots:
    void newPolygonIsEmptyAndClean();
    void appendKeepsBothViewsInStep();
    void clearShowsOneVertexThenEmpties();
    void removeVertex_data();
    void removeVertex();
    void selectionOutOfRange();
    void splitSegment_data();
    void splitSegment();
    void editAtBadIndexChangesNothing_data();
    void editAtBadIndexChangesNothing();
    void editsByTheMapEditorMakeItDirty_data();
    void editsByTheMapEditorMakeItDirty();
    void adjustVertexAndCenterDrag();
    void bracketedEditResetsTheModelOnce();
    void fileLoadOpensItsOwnReset();
    void jsonAndKml();
    void copyStartsDirtyWithoutCentre();

    void area_data();
    void area();
    void containsCoordinate();
    void centre_data();
    void centre();
    void centreBecomesInvalidBelowThreeVertices();
    void moveByCentre_data();
    void moveByCentre();
    void offset_data();
    void offset();
    void offsetThatCannotBeBuiltChangesNothing_data();
    void offsetThatCannotBeBuiltChangesNothing();
    void winding_data();
    void winding();
};

void MapPolygonTest::newPolygonIsEmptyAndClean()
{
    OrvMapPolygon polygon;
    QCOMPARE(polygon.count(), 0);
    QVERIFY(polygon.isEmpty());
    QVERIFY(!polygon.isValid());
    QVERIFY(!polygon.center().isValid());
    // -1 stands for no selection; the removal and selection tests below rely on the same value.
    QCOMPARE(polygon.selectedVertex(), -1);
    QVERIFY(!polygon.dirty());
}

void MapPolygonTest::appendKeepsBothViewsInStep()
{
    OrvMapPolygon polygon;
    QSignalSpy count(&polygon, &OrvMapPolygon::countChanged);
    QSignalSpy valid(&polygon, &OrvMapPolygon::isValidChanged);
    QSignalSpy empty(&polygon, &OrvMapPolygon::isEmptyChanged);
    QSignalSpy dirty(&polygon, &DirtyState::dirtyChanged);

    const QList<QGeoCoordinate> corners = square(100, true);
    for (int i = 0; i < 3; i++) {
        polygon.appendVertex(corners[i]);
        // Three vertices are the least that make a polygon valid, so this turns true at i = 2.
        QCOMPARE(polygon.isValid(), i == 2);
        QCOMPARE(count.count(), i + 1);
        // The validity and emptiness signals come with each append, not just when the value flips:
        // after the second vertex both counts are 2, although the polygon is still invalid and was
        // already non-empty.
        QCOMPARE(valid.count(), i + 1);
        QCOMPARE(empty.count(), i + 1);
    }
    // Unlike the signals above, dirtyChanged marks a transition: three appends to a polygon that
    // started clean give one signal.
    QCOMPARE(dirty.count(), 1);
    QVERIFY(polygon.dirty());
    QCOMPARE(modelCoordinates(polygon), corners.mid(0, 3));

    // An entry that holds no coordinate is not skipped. It becomes an invalid vertex, so 3 + 2
    // entries give a count of 5 and index 4 is the invalid one.
    polygon.appendVertices(QVariantList { QVariant::fromValue(corners[3]), QStringLiteral("not a coordinate") });
    QCOMPARE(polygon.count(), 5);
    QCOMPARE(polygon.pathModel().count(), 5);
    QVERIFY(!polygon.vertexCoordinate(4).isValid());
    // This works with the invalid vertex in the list because QGeoCoordinate treats two NaN
    // components as equal.
    QCOMPARE(modelCoordinates(polygon), polygon.coordinateList());

    // A clean polygon cleans its vertices; moving one makes the polygon dirty again.
    polygon.setDirty(false);
    QVERIFY(!polygon.pathModel().dirty());
    polygon.pathModel().value<OrvQGeoCoordinate*>(1)->setCoordinate(at(5, 5));
    QVERIFY(polygon.dirty());
}

void MapPolygonTest::clearShowsOneVertexThenEmpties()
{
    OrvMapPolygon polygon;
    polygon.appendVertices(square(100, true));
    polygon.setDirty(false);
    // QPointer turns null when its object is destroyed, which lets the end of the test check that
    // the vertex was freed.
    QPointer<QObject> firstVertex = polygon.pathModel()[0];

    QList<int> pathCounts;
    // The handler records the count at the moment of the signal, which a QSignalSpy would not
    // keep. Listeners of pathChanged see one vertex left during clear(), and the count reaches 0
    // afterwards without a second pathChanged.
    connect(&polygon, &OrvMapPolygon::pathChanged, this, [&]() { pathCounts << polygon.count(); });
    QSignalSpy cleared(&polygon, &OrvMapPolygon::cleared);
    polygon.clear();

    QCOMPARE(pathCounts, QList<int> { 1 });
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(polygon.count(), 0);
    QCOMPARE(polygon.pathModel().count(), 0);
    QVERIFY(polygon.isEmpty());
    QVERIFY(polygon.dirty());
    // Vertices are released by deferred deletion, and no event loop runs inside a test function.
    // The pending deletions must be delivered by hand before the pointer can be expected to be
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(firstVertex.isNull());
}

void MapPolygonTest::removeVertex_data()
{
    QTest::addColumn<int>("vertexCount");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("countAfter");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<QString>("warning");

    const QString badIndex = QStringLiteral("Call to removePolygonCoordinate with bad vertexIndex:count");
    const QString fewer = QStringLiteral("Having less than 3 different coordinates in the MapPolygon's path results in undefined behavior");
    // Valid indexes for four vertices are 0 to 3, so -1 and 4 are the nearest values on either
    // side. Both are refused with a warning and leave four vertices.
    QTest::newRow("below range") << 4 << -1 << -1 << 4 << -1 << badIndex;
    QTest::newRow("at count") << 4 << -1 << 4 << 4 << -1 << badIndex;
    // The removal is carried out although it leaves too few vertices for a valid polygon; the
    // warning reports the result and does not block it.
    QTest::newRow("triangle to two") << 3 << -1 << 0 << 2 << -1 << fewer;
    // The selection follows its vertex: with vertex 2 selected, removing vertex 0 shifts it down
    // to index 1. Removing the selected vertex clears the selection, and removing a later one
    // leaves the index alone.
    QTest::newRow("before the selection") << 4 << 2 << 0 << 3 << 1 << QString();
    QTest::newRow("the selection itself") << 4 << 2 << 2 << 3 << -1 << QString();
    QTest::newRow("after the selection") << 4 << 1 << 3 << 3 << 1 << QString();
}

void MapPolygonTest::removeVertex()
{
    QFETCH(int, vertexCount);
    QFETCH(int, selected);
    QFETCH(int, index);
    QFETCH(int, countAfter);
    QFETCH(int, selectedAfter);
    QFETCH(QString, warning);

    OrvMapPolygon polygon;
    const QList<QGeoCoordinate> corners = square(100, true).mid(0, vertexCount);
    polygon.appendVertices(corners);
    polygon.selectVertex(selected);

    // Created after the set-up, so that the log holds just what removeVertex() itself reports.
    WarningLog log;
    polygon.removeVertex(index);
    QCOMPARE(polygon.count(), countAfter);
    QCOMPARE(polygon.pathModel().count(), countAfter);
    QCOMPARE(polygon.selectedVertex(), selectedAfter);
    QCOMPARE(modelCoordinates(polygon), polygon.coordinateList());
    if (warning.isEmpty()) {
        QVERIFY2(log.warnings.isEmpty(), qPrintable(log.warnings.join('\n')));
    } else {
        QCOMPARE(log.warnings.count(), 1);
        // Only the start of the message is compared, so the text that follows it may vary with the
        // index and count.
        QVERIFY2(log.warnings.first().startsWith(warning), qPrintable(log.warnings.first()));
    }
    // True just for the rows in which a vertex really went. The bad-index rows keep four, and
    // calling removeAt() with -1 or 4 on the expected list would itself be out of range.
    if (countAfter == vertexCount - 1) {
        QList<QGeoCoordinate> expected = corners;
        expected.removeAt(index);
        QCOMPARE(polygon.coordinateList(), expected);
    }
}

void MapPolygonTest::selectionOutOfRange()
{
    OrvMapPolygon polygon;
    polygon.appendVertices(square(100, true));
    QSignalSpy selection(&polygon, &OrvMapPolygon::selectedVertexChanged);
    // The expectation has to be set before the call that logs; the test also fails if the message
    // never comes. The text is escaped because its parentheses, brackets and dots have a meaning
    // in a regular expression.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(
        "OrvMapPolygon: Selected vertex index (4) is out of bounds! Polygon vertices indexes range is [0..3].")));
    polygon.selectVertex(4);
    QCOMPARE(polygon.selectedVertex(), -1);
    // Reported even though the selection was -1 already.
    QCOMPARE(selection.count(), 1);
    // The signal carries the resulting selection, not the index that was asked for.
    QCOMPARE(selection.first().first().toInt(), -1);
}

void MapPolygonTest::splitSegment_data()
{
    QTest::addColumn<int>("segment");
    QTest::addColumn<int>("newIndex");
    QTest::addColumn<QGeoCoordinate>("midpoint");
    // Segment i runs from vertex i to the next one, and the new vertex goes in at i + 1. Segment 0
    // joins (0,0) and (100,0), so its midpoint is (50,0) at index 1.
    QTest::newRow("first edge") << 0 << 1 << at(50, 0);
    // Segment 3 runs from the last vertex (0,100) back to vertex 0. Its midpoint (0,50) is
    // appended at index 4 and not put in front, so vertex 0 keeps its place.
    QTest::newRow("closing edge") << 3 << 4 << at(0, 50);
}

void MapPolygonTest::splitSegment()
{
    QFETCH(int, segment);
    QFETCH(int, newIndex);
    QFETCH(QGeoCoordinate, midpoint);

    OrvMapPolygon polygon;
    polygon.appendVertices(square(100, true));
    polygon.splitPolygonSegment(segment);
    QCOMPARE(polygon.count(), 5);
    QCOMPARE(modelCoordinates(polygon), polygon.coordinateList());
    QVERIFY2(polygon.vertexCoordinate(newIndex).distanceTo(midpoint) < 0.1,
             qPrintable(QString::number(polygon.vertexCoordinate(newIndex).distanceTo(midpoint))));
}

// A handle of the map editor left over from an edit that took vertices away names a
// vertex that is no longer there: the polygon says so and stays as it was.
void MapPolygonTest::editAtBadIndexChangesNothing_data()
{
    QTest::addColumn<int>("vertexCount");
    QTest::addColumn<bool>("split");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("warning");

    const QString adjust = QStringLiteral("OrvMapPolygon::adjustVertex bad vertexIndex:count");
    const QString split = QStringLiteral("OrvMapPolygon::splitPolygonSegment bad vertexIndex:count");
    QTest::newRow("adjust below range") << 4 << false << -1 << adjust;
    QTest::newRow("adjust at count") << 4 << false << 4 << adjust;
    // With no vertices even index 0 equals the count and is out of range.
    QTest::newRow("adjust on an empty polygon") << 0 << false << 0 << adjust;
    QTest::newRow("split below range") << 4 << true << -1 << split;
    QTest::newRow("split at count") << 4 << true << 4 << split;
    QTest::newRow("split on an empty polygon") << 0 << true << 0 << split;
}

void MapPolygonTest::editAtBadIndexChangesNothing()
{
    QFETCH(int, vertexCount);
    QFETCH(bool, split);
    QFETCH(int, index);
    QFETCH(QString, warning);

    OrvMapPolygon polygon;
    const QList<QGeoCoordinate> corners = square(100, true).mid(0, vertexCount);
    polygon.appendVertices(corners);
    // Appending made the polygon dirty. It has to be clean here, or the check at the end could not
    // tell whether the refused edit touched it.
    polygon.setDirty(false);
    QSignalSpy path(&polygon, &OrvMapPolygon::pathChanged);

    WarningLog log;
    if (split) {
        polygon.splitPolygonSegment(index);
    } else {
        // The target is far from all corners of the 100 m square, so a write to a wrong vertex
        // would show in the comparisons below.
        polygon.adjustVertex(index, at(500, 500));
    }
    QCOMPARE(log.warnings.count(), 1);
    QVERIFY2(log.warnings.first().startsWith(warning), qPrintable(log.warnings.first()));
    QCOMPARE(polygon.coordinateList(), corners);
    QCOMPARE(modelCoordinates(polygon), corners);
    QCOMPARE(path.count(), 0);
    QVERIFY(!polygon.dirty());
}

// Each edit the map editor makes (a corner added halfway along an edge, one taken away,
// one moved, a traced corner appended) changes the path and leaves the polygon dirty, so
// that its owner rebuilds and the plan is marked as changed.
void MapPolygonTest::editsByTheMapEditorMakeItDirty_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("countAfter");
    QTest::newRow("split") << QStringLiteral("split") << 5;
    QTest::newRow("remove") << QStringLiteral("remove") << 3;
    QTest::newRow("adjust") << QStringLiteral("adjust") << 4;
    QTest::newRow("append") << QStringLiteral("append") << 5;
}

void MapPolygonTest::editsByTheMapEditorMakeItDirty()
{
    QFETCH(QString, edit);
    QFETCH(int, countAfter);

    OrvMapPolygon polygon;
    polygon.appendVertices(square(100, true));
    // Starting clean makes the edit cause a real transition; on a polygon that was already dirty,
    // dirtyChanged would not be emitted.
    polygon.setDirty(false);
    QSignalSpy path(&polygon, &OrvMapPolygon::pathChanged);
    QSignalSpy dirty(&polygon, &OrvMapPolygon::dirtyChanged);
    if (edit == QLatin1String("split")) {
        polygon.splitPolygonSegment(1);
    } else if (edit == QLatin1String("remove")) {
        polygon.removeVertex(1);
    } else if (edit == QLatin1String("adjust")) {
        polygon.adjustVertex(1, at(120, -20));
    } else {
        // The remaining row, "append", ends up here, as would any new row whose name is not tested
        // above.
        polygon.appendVertex(at(-20, 50));
    }
    QCOMPARE(polygon.count(), countAfter);
    QCOMPARE(modelCoordinates(polygon), polygon.coordinateList());
    // One edit gives one pathChanged, although the coordinate list and the model are both updated.
    // Listeners can rebuild on the signal without doing the work twice.
    QCOMPARE(path.count(), 1);
    QVERIFY(polygon.dirty());
    QCOMPARE(dirty.count(), 1);
    QCOMPARE(dirty.first().first().toBool(), true);
}

void MapPolygonTest::adjustVertexAndCenterDrag()
{
    OrvMapPolygon polygon;
    polygon.appendVertices(square(100, true));
    polygon.setDirty(false);
    QSignalSpy path(&polygon, &OrvMapPolygon::pathChanged);

    polygon.adjustVertex(2, at(120, 120));
    QCOMPARE(path.count(), 1);
    QVERIFY(polygon.dirty());
    QCOMPARE(polygon.pathModel().value<OrvQGeoCoordinate*>(2)->coordinate(), at(120, 120));

    // During a centre drag adjustVertex() still stores the new coordinate but holds back
    // pathChanged, so the count stays at 1 below. This is what lets moveByCentre() expect a single
    // signal for a drag that moves four corners.
    polygon.setCenterDrag(true);
    polygon.adjustVertex(2, at(100, 100));
    QCOMPARE(path.count(), 1);
    QCOMPARE(polygon.vertexCoordinate(2), at(100, 100));
}

void MapPolygonTest::bracketedEditResetsTheModelOnce()
{
    OrvMapPolygon polygon;
    polygon.appendVertices(square(100, true));
    QAbstractItemModel* model = polygon.qmlPathModel();
    QSignalSpy aboutToReset(model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy centre(&polygon, &OrvMapPolygon::centerChanged);

    WarningLog log;
    polygon.beginReset();
    polygon.clear();
    polygon.appendVertices(square(200, true));
    // clear() and appendVertices() would otherwise deal with the model on their own; inside the
    // bracket neither of them ends the reset. Views learn of the new contents once, from
    // endReset().
    QCOMPARE(reset.count(), 0);
    polygon.endReset();

    QVERIFY2(log.warnings.isEmpty(), qPrintable(log.warnings.join('\n')));
    QCOMPARE(aboutToReset.count(), 1);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(polygon.count(), 4);
    QCOMPARE(modelCoordinates(polygon), square(200, true));
    // The end of the reset reports the centre, whether or not it moved.
    QVERIFY(!centre.isEmpty());
    QCOMPARE(centre.last().first().value<QGeoCoordinate>(), polygon.center());

    // A bulk operation on its own opens and closes a reset of its own.
    polygon.verifyClockwiseWinding();
    // The square is already clockwise, so the winding check has nothing to reverse. Together the
    // two calls add exactly one reset to the one from the bracket, which gives 2.
    polygon.offset(5);
    QCOMPARE(reset.count(), 2);
    QCOMPARE(aboutToReset.count(), 2);
    QVERIFY2(log.warnings.isEmpty(), qPrintable(log.warnings.join('\n')));
}

void MapPolygonTest::fileLoadOpensItsOwnReset()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("area.kml"));
    QFile kml(file);
    QVERIFY(kml.open(QIODevice::WriteOnly));
    // KML writes longitude before latitude, and a ring repeats its first point at the end. These
    // four tuples therefore describe a triangle, and the loader must drop the closing point to
    // reach the count of 3 checked below.
    kml.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark><Polygon><outerBoundaryIs><LinearRing>"
              "<coordinates>8.54,47.37,0 8.55,47.37,0 8.55,47.38,0 8.54,47.37,0</coordinates>"
              "</LinearRing></outerBoundaryIs></Polygon></Placemark></Document></kml>\n");
    // Closing flushes the buffered text to disk; the loader opens the file by name and could
    // otherwise find it incomplete.
    kml.close();

    // Set up before the load, so that a message meant for the user would be found in appMessages.
    RecordingVehicleHost host;
    OrvMapPolygon polygon;
    polygon.appendVertices(square(100, true));
    QSignalSpy reset(polygon.qmlPathModel(), &QAbstractItemModel::modelReset);
    WarningLog log;
    QVERIFY(polygon.loadKMLOrSHPFile(file));
    QVERIFY2(host.appMessages.isEmpty(), qPrintable(host.appMessages.join('\n')));
    QVERIFY2(log.warnings.isEmpty(), qPrintable(log.warnings.join('\n')));
    // The four old vertices and the three new ones are exchanged within a single reset.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(polygon.count(), 3);
    QCOMPARE(modelCoordinates(polygon), polygon.coordinateList());

    // The reset is closed again: an outside bracket starts cleanly.
    polygon.beginReset();
    polygon.endReset();
    QVERIFY2(log.warnings.isEmpty(), qPrintable(log.warnings.join('\n')));
    QCOMPARE(reset.count(), 2);
}

void MapPolygonTest::jsonAndKml()
{
    OrvMapPolygon polygon;
    polygon.appendVertices({ QGeoCoordinate(47.1, 8.2), QGeoCoordinate(47.2, 8.3) });
    QJsonObject json;
    polygon.saveToJson(json);
    // JSON keeps latitude before longitude, the reverse of KML, and no altitude. Two vertices are
    // enough to save: validity is not a condition for writing.
    QCOMPARE(QJsonDocument(json).toJson(QJsonDocument::Compact), QByteArray("{\"polygon\":[[47.1,8.2],[47.2,8.3]]}"));

    OrvMapPolygon back;
    QString error;
    QVERIFY2(back.loadFromJson(json, true, error), qPrintable(error));
    QCOMPARE(back.coordinateList(), polygon.coordinateList());
    QCOMPARE(modelCoordinates(back), polygon.coordinateList());
    // A polygon that has just been loaded matches its source and is clean, in contrast to one
    // built by appending.
    QVERIFY(!back.dirty());

    OrvMapPolygon optional;
    optional.appendVertex(QGeoCoordinate(1, 2));
    // The second argument says whether the key is required. When it is not and the key is missing,
    // the load succeeds but still empties the polygon, and since that discards a vertex the
    // polygon ends up dirty.
    QVERIFY(optional.loadFromJson(QJsonObject(), false, error));
    QVERIFY(optional.isEmpty());
    QVERIFY(optional.dirty());

    const QJsonObject threeNumbers = QJsonDocument::fromJson("{\"polygon\":[[47.1,8.2,5]]}").object();
    QVERIFY(!back.loadFromJson(threeNumbers, true, error));
    QCOMPARE(error, QStringLiteral("Coordinate array must contain 2 values"));
    // A failed load leaves the earlier contents: the two vertices from the first load are still
    // there.
    QCOMPARE(back.count(), 2);

    OrvMapPolygon triangle;
    triangle.appendVertices({ QGeoCoordinate(47.1, 8.2), QGeoCoordinate(47.2, 8.3), QGeoCoordinate(47.1, 8.4) });
    KMLDomDocument document(QStringLiteral("test"));
    const QDomElement element = triangle.kmlPolygonElement(document);
    QCOMPARE(element.tagName(), QStringLiteral("Polygon"));
    QCOMPARE(element.firstChildElement(QStringLiteral("altitudeMode")).text(), QStringLiteral("clampToGround"));
    const QString ring = element.firstChildElement(QStringLiteral("outerBoundaryIs"))
                             .firstChildElement(QStringLiteral("LinearRing"))
                             .firstChildElement(QStringLiteral("coordinates")).text();
    const QStringList lines = ring.split('\n', Qt::SkipEmptyParts);
    // Three vertices give four lines because the ring is closed by repeating the first. Each line
    // holds longitude, latitude and altitude, with seven decimals for the angles and two for the
    // altitude.
    QCOMPARE(lines.count(), 4);
    QCOMPARE(lines.first(), QStringLiteral("8.2000000,47.1000000,0.00"));
    QCOMPARE(lines.last(), lines.first());
}

void MapPolygonTest::copyStartsDirtyWithoutCentre()
{
    OrvMapPolygon original;
    original.appendVertices(square(100, true));
    original.setInteractive(true);
    original.setCircleRadius(30);
    // The original is clean, interactive and has a radius, all unlike what the copy shows below.
    // That proves these states are not taken over; only then does the dirty flag of the copy say
    // anything.
    original.setDirty(false);
    QVERIFY(original.center().isValid());

    OrvMapPolygon copy(original);
    QCOMPARE(copy.coordinateList(), original.coordinateList());
    QCOMPARE(modelCoordinates(copy), original.coordinateList());
    QVERIFY(copy.dirty());
    QVERIFY(!copy.center().isValid());
    QVERIFY(!copy.interactive());
    QCOMPARE(copy.circleRadius(), 0.0);
    // The copy's vertices are its own.
    QVERIFY(copy.pathModel()[0] != original.pathModel()[0]);
    // As children of the copy the vertices are destroyed with it, and deleting the original cannot
    // leave the copy with dangling pointers.
    QCOMPARE(copy.pathModel()[0]->parent(), &copy);
}

void MapPolygonTest::area_data()
{
    QTest::addColumn<QList<QGeoCoordinate>>("vertices");
    QTest::addColumn<double>("expected");
    QTest::newRow("clockwise square") << square(100, true) << 10000.0;
    // The area is positive for either winding, so callers need not fix the order of the vertices
    // first.
    QTest::newRow("counter-clockwise square") << square(100, false) << 10000.0;
    // Legs of 300 m and 400 m give 300 * 400 / 2 = 60000 square metres.
    QTest::newRow("right triangle") << QList<QGeoCoordinate> { at(0, 0), at(300, 0), at(0, 400) } << 60000.0;
    QTest::newRow("two vertices") << square(100, true).mid(0, 2) << 0.0;
}

void MapPolygonTest::area()
{
    QFETCH(QList<QGeoCoordinate>, vertices);
    QFETCH(double, expected);
    OrvMapPolygon polygon;
    polygon.appendVertices(vertices);
    QVERIFY2(qAbs(polygon.area() - expected) < 0.01, qPrintable(QString::number(polygon.area(), 'f', 4)));
    // Reading through the property system checks the route that QML uses, against the direct call.
    QCOMPARE(polygon.property("area").toDouble(), polygon.area());
}

void MapPolygonTest::containsCoordinate()
{
    OrvMapPolygon polygon;
    polygon.appendVertices(square(100, true));
    QVERIFY(polygon.containsCoordinate(at(50, 50)));
    QVERIFY(!polygon.containsCoordinate(at(150, 50)));
    // One metre west of the western edge, to show that the test follows the outline closely.
    QVERIFY(!polygon.containsCoordinate(at(50, -1)));

    OrvMapPolygon line;
    line.appendVertices(square(100, true).mid(0, 2));
    // Fewer than three vertices enclose nothing: neither the midpoint of the line nor one of its
    // own end points counts as contained.
    QVERIFY(!line.containsCoordinate(at(50, 0)));
    QVERIFY(!line.containsCoordinate(at(0, 0)));
}

void MapPolygonTest::centre_data()
{
    QTest::addColumn<QList<QGeoCoordinate>>("vertices");
    QTest::addColumn<QGeoCoordinate>("expected");
    QTest::addColumn<bool>("inside");
    QTest::newRow("square") << square(100, true) << at(50, 50) << true;
    // A V shape: the mean of its vertices lies in the notch, outside the polygon.
    QTest::newRow("concave") << QList<QGeoCoordinate> { at(0, 0), at(300, 0), at(30, 150), at(300, 300), at(0, 300) }
                             << at(126, 150) << false;
}

void MapPolygonTest::centre()
{
    QFETCH(QList<QGeoCoordinate>, vertices);
    QFETCH(QGeoCoordinate, expected);
    QFETCH(bool, inside);
    OrvMapPolygon polygon;
    polygon.appendVertices(vertices);
    QVERIFY2(polygon.center().distanceTo(expected) < 0.05, qPrintable(QString::number(polygon.center().distanceTo(expected))));
    QCOMPARE(polygon.containsCoordinate(polygon.center()), inside);
}

void MapPolygonTest::centreBecomesInvalidBelowThreeVertices()
{
    OrvMapPolygon polygon;
    polygon.appendVertices(square(100, true).mid(0, 3));
    QVERIFY(polygon.center().isValid());
    QSignalSpy centre(&polygon, &OrvMapPolygon::centerChanged);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Having less than 3")));
    polygon.removeVertex(1);
    QCOMPARE(centre.count(), 1);
    // Losing the centre is announced like any other change, with an invalid coordinate as the
    // argument, so listeners must check it before use.
    QVERIFY(!centre.first().first().value<QGeoCoordinate>().isValid());
    QVERIFY(!polygon.center().isValid());
}

void MapPolygonTest::moveByCentre_data()
{
    QTest::addColumn<bool>("centerDrag");
    QTest::addColumn<int>("pathChanges");
    QTest::newRow("dragging the centre handle") << true << 1;
    // Without the drag flag each of the four moved corners reports its own pathChanged, so a
    // listener may see the polygon half moved.
    QTest::newRow("a centre set from outside") << false << 4;
}

void MapPolygonTest::moveByCentre()
{
    QFETCH(bool, centerDrag);
    QFETCH(int, pathChanges);

    OrvMapPolygon polygon;
    const QList<QGeoCoordinate> corners = square(100, true);
    polygon.appendVertices(corners);
    polygon.setCenterDrag(centerDrag);
    polygon.setDirty(false);
    // Azimuth 0 is due north, so each corner should end up 100 m north of where it was.
    const QGeoCoordinate target = polygon.center().atDistanceAndAzimuth(100, 0);

    QSignalSpy path(&polygon, &OrvMapPolygon::pathChanged);
    QSignalSpy centre(&polygon, &OrvMapPolygon::centerChanged);
    // Sets the centre through the property, as a QML binding would, and so runs the property's
    // write function.
    polygon.setProperty("center", QVariant::fromValue(target));

    QCOMPARE(path.count(), pathChanges);
    // However many path signals there are, the centre is reported once and with exactly the value
    // requested, not one recomputed from the moved corners.
    QCOMPARE(centre.count(), 1);
    QCOMPARE(centre.first().first().value<QGeoCoordinate>(), target);
    QCOMPARE(polygon.center(), target);
    QVERIFY(polygon.dirty());
    for (int i = 0; i < corners.count(); i++) {
        QVERIFY2(qAbs(corners[i].distanceTo(polygon.vertexCoordinate(i)) - 100) < 0.01, qPrintable(QString::number(i)));
        QVERIFY2(qAbs(corners[i].azimuthTo(polygon.vertexCoordinate(i))) < 0.01, qPrintable(QString::number(i)));
        QCOMPARE(polygon.pathModel().value<OrvQGeoCoordinate*>(i)->coordinate(), polygon.vertexCoordinate(i));
    }
}

void MapPolygonTest::offset_data()
{
    QTest::addColumn<bool>("clockwise");
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("side");
    // A positive distance moves each edge to the left of its direction of travel: outwards for
    // clockwise order, inwards for counter-clockwise. Both opposite edges move, so the side
    // becomes 100 + 2 * 10 = 120 or 100 - 2 * 10 = 80.
    QTest::newRow("clockwise, outwards") << true << 10.0 << 120.0;
    QTest::newRow("clockwise, inwards") << true << -10.0 << 80.0;
    QTest::newRow("counter-clockwise shrinks") << false << 10.0 << 80.0;
    QTest::newRow("counter-clockwise, negative grows") << false << -10.0 << 120.0;
}

void MapPolygonTest::offset()
{
    QFETCH(bool, clockwise);
    QFETCH(double, distance);
    QFETCH(double, side);

    OrvMapPolygon polygon;
    polygon.appendVertices(square(100, clockwise));
    const QGeoCoordinate centre = polygon.center();
    polygon.offset(distance);

    QCOMPARE(polygon.count(), 4);
    QCOMPARE(modelCoordinates(polygon), polygon.coordinateList());
    QVERIFY2(polygon.center().distanceTo(centre) < 0.05, qPrintable(QString::number(polygon.center().distanceTo(centre))));
    QVERIFY2(qAbs(polygon.area() - side * side) < 1, qPrintable(QString::number(polygon.area())));
    // New vertex i is the corner of old vertex i: the south-west corner stays first.
    const double shift = (100 - side) / 2;
    QVERIFY2(polygon.vertexCoordinate(0).distanceTo(at(shift, shift)) < 0.05,
             qPrintable(QString::number(polygon.vertexCoordinate(0).distanceTo(at(shift, shift)))));
    for (int i = 0; i < 4; i++) {
        // The modulo takes vertex 3 back to vertex 0, so that the closing edge is measured too.
        const double edge = polygon.vertexCoordinate(i).distanceTo(polygon.vertexCoordinate((i + 1) % 4));
        QVERIFY2(qAbs(edge - side) < 0.05, qPrintable(QString::number(edge)));
    }
}

void MapPolygonTest::offsetThatCannotBeBuiltChangesNothing_data()
{
    QTest::addColumn<QList<QGeoCoordinate>>("vertices");
    QTest::addColumn<bool>("warns");
    // Edges 0-1 and 1-2 lie on one line. Once moved they still do, so they have no single crossing
    // point from which to take the new vertex 1.
    QTest::newRow("three on vertex 0's meridian") << QList<QGeoCoordinate> { at(0, 0), at(50, 0), at(100, 0), at(100, 100), at(0, 100) } << true;
    // The edge between the equal points has no length and hence no direction in which it could be
    // moved.
    QTest::newRow("two equal neighbours") << QList<QGeoCoordinate> { at(0, 0), at(100, 0), at(100, 0), at(100, 100), at(0, 100) } << true;
    // No edges to move: the two vertices are kept rather than thrown away.
    QTest::newRow("two vertices") << square(100, true).mid(0, 2) << false;
}

void MapPolygonTest::offsetThatCannotBeBuiltChangesNothing()
{
    QFETCH(QList<QGeoCoordinate>, vertices);
    QFETCH(bool, warns);

    OrvMapPolygon polygon;
    polygon.appendVertices(vertices);
    polygon.setDirty(false);
    QSignalSpy path(&polygon, &OrvMapPolygon::pathChanged);
    WarningLog log;
    polygon.offset(10);

    // The whole list is compared, so a failing offset must warn exactly once and must not go on to
    // the other corners with further warnings.
    QCOMPARE(log.warnings, warns ? QStringList { QStringLiteral("Intersection failed") } : QStringList());
    QCOMPARE(polygon.coordinateList(), vertices);
    QCOMPARE(modelCoordinates(polygon), vertices);
    // The offset is all or nothing: on failure no corner is replaced, and neither listeners nor
    // the dirty flag notice the attempt.
    QCOMPARE(path.count(), 0);
    QVERIFY(!polygon.dirty());
}

void MapPolygonTest::winding_data()
{
    QTest::addColumn<QList<QGeoCoordinate>>("vertices");
    QTest::addColumn<QList<QGeoCoordinate>>("expected");
    const QGeoCoordinate a = at(0, 0), b = at(0, 100), c = at(100, 50);
    // From a east to b and then north to c is counter-clockwise. The whole list is reversed, so c
    // becomes vertex 0; indexes held from before the call then name other vertices.
    QTest::newRow("counter-clockwise triangle") << QList<QGeoCoordinate> { a, b, c } << QList<QGeoCoordinate> { c, b, a };
    QTest::newRow("clockwise triangle") << QList<QGeoCoordinate> { c, b, a } << QList<QGeoCoordinate> { c, b, a };
    // Two points have no winding and keep their order.
    QTest::newRow("two vertices") << QList<QGeoCoordinate> { b, a } << QList<QGeoCoordinate> { b, a };
}

void MapPolygonTest::winding()
{
    QFETCH(QList<QGeoCoordinate>, vertices);
    QFETCH(QList<QGeoCoordinate>, expected);
    OrvMapPolygon polygon;
    polygon.appendVertices(vertices);
    polygon.verifyClockwiseWinding();
    QCOMPARE(polygon.coordinateList(), expected);
    QCOMPARE(modelCoordinates(polygon), expected);
}

// Creates a QCoreApplication without any GUI, which is enough for signals and for the posted
// deletions. The moc output is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(MapPolygonTest)
#include "tst_MapPolygon.moc"
