// The zone document: its texts, the map lists per kind of shape, the switch of outline
// detail with the zoom, the viewport filter, and handing over a document loaded aside.

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include "GeoJsonDisplay.h"
#include "GeoJsonDocument.h"

namespace {

// A file that cannot be opened or is not valid JSON comes back as an empty object. That has no
// features array, so a missing file shows up as a failed parse() in the calling test, not as a
// test of nothing.
QJsonObject readFile(const QString& name)
{
    QFile file(QStringLiteral(SKYLOOM_TEST_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Names come back in model order, so comparing the result with a list checks the order of the
// zones as well as which ones are there. The model's entries must be GeoJsonDisplay objects.
QStringList names(QmlObjectListModel* model)
{
    QStringList result;
    for (int i = 0; i < model->count(); ++i) {
        result << model->value<GeoJsonDisplay*>(i)->name();
    }
    return result;
}

} // namespace

class GeoJsonDocumentTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void listsPerShape();
    // Qt Test pairs a slot ending in _data with the test of the same name and runs that test once
    // per row. Renaming one of the two without the other breaks the link.
    void rootWithoutFeatures_data();
    void rootWithoutFeatures();
    void bareFeatureIsOneZone();
    void pointWithRadius_data();
    void pointWithRadius();
    void texts_data();
    void texts();
    void resolutionSwitch();
    void viewportFilter();
    void clearAlwaysSignals();
    void takingOverLoadedContent();
};

// Qt Test calls this after each test function and again after each data row, when the test's local
// documents are already gone. No event loop runs between tests, so the pending deletions have to
// be delivered by hand.
void GeoJsonDocumentTest::cleanup()
{
    // The documents hand their map objects to deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void GeoJsonDocumentTest::listsPerShape()
{
    GeoJsonDocument document;
    // The spy has to exist before parse(), because it records only signals sent after its
    // creation.
    QSignalSpy empty(&document, &GeoJsonDocument::isEmptyChanged);
    QVERIFY(document.parse(readFile(QStringLiteral("shapes.geojson"))));
    QCOMPARE(document.featureCount(), 5);
    QVERIFY(!document.getIsEmpty());
    QVERIFY(empty.count() >= 1);
    QCOMPARE(names(document.getPolygonRestrictions()), (QStringList{ "West square", "East square" }));
    QCOMPARE(names(document.getCircleRestrictions()), QStringList{ "Circle" });
    QCOMPARE(names(document.getLineRestrictions()), QStringList{ "Line" });
    QCOMPARE(names(document.getPointRestrictions()), QStringList{ "Point" });
    // The full list covers the four models together: two polygons, one circle, one line and one
    // point make 5.
    QCOMPARE(document.displays().size(), 5);
    QCOMPARE(document.getTitle(), QStringLiteral("Every kind of shape"));
    QCOMPARE(document.getRevision(), QStringLiteral("3"));
}

void GeoJsonDocumentTest::rootWithoutFeatures_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("features object") << QByteArray(R"({"name":"x","features":{}})");
    QTest::newRow("no features") << QByteArray(R"({"name":"x"})");
}

void GeoJsonDocumentTest::rootWithoutFeatures()
{
    QFETCH(QByteArray, json);
    GeoJsonDocument document;
    // The document is filled first, so that the failing parse below has something to remove. On a
    // fresh document the checks for emptiness would pass without proving anything.
    QVERIFY(document.parse(readFile(QStringLiteral("shapes.geojson"))));
    // Both spies are created after the successful parse, so the counts of exactly 1 belong to the
    // failing parse alone.
    QSignalSpy meta(&document, &GeoJsonDocument::metaDataChanged);
    QSignalSpy empty(&document, &GeoJsonDocument::isEmptyChanged);
    // The expected warning must be announced before the call that prints it. The text has to match
    // exactly, and the test also fails if the warning never appears.
    QTest::ignoreMessage(QtWarningMsg, "GeoJSON document does not contain a valid features array.");
    QVERIFY(!document.parse(QJsonDocument::fromJson(json).object()));
    QCOMPARE(meta.count(), 1);
    QCOMPARE(empty.count(), 1);
    QVERIFY(document.getIsEmpty());
    QCOMPARE(document.featureCount(), 0);
    QCOMPARE(document.getPolygonRestrictions()->count(), 0);
    // The rejected root has the name "x", yet the title ends up empty: a refused document passes
    // on neither its zones nor its texts, and the former title is gone too.
    QVERIFY(document.getTitle().isEmpty());
}

// A GeoJSON text may be a single Feature (RFC 7946): a file of that one zone.
void GeoJsonDocumentTest::bareFeatureIsOneZone()
{
    GeoJsonDocument document;
    QSignalSpy empty(&document, &GeoJsonDocument::isEmptyChanged);
    // GeoJSON writes longitude first. The ring is a triangle with corners at 8.50/47.30,
    // 8.52/47.30 and 8.52/47.32, so its long side runs diagonally from south-west to north-east.
    QVERIFY(document.parse(QJsonDocument::fromJson(R"({"type":"Feature","properties":{"name":"Field","id":"F-1"},
        "geometry":{"type":"Polygon","coordinates":[[[8.50,47.30],[8.52,47.30],[8.52,47.32],[8.50,47.30]]]}})").object()));
    QVERIFY(!document.getIsEmpty());
    QCOMPARE(document.featureCount(), 1);
    QCOMPARE(document.getPolygonRestrictions()->count(), 1);
    // QGeoCoordinate takes latitude first. From the south-west corner this point is 0.005 degrees
    // north and 0.015 east, below the diagonal and therefore inside.
    const QSet<BreachInfo> breaches = document.getFeatureCollection().checkForBreaches(QGeoCoordinate(47.305, 8.515), 10, 500);
    QCOMPARE(breaches.count(), 1);
    QCOMPARE(breaches.begin()->name, QStringLiteral("Field"));
    // Here it is 0.015 degrees north and 0.005 east: still within the triangle's bounding box but
    // above the diagonal. A test of the box alone would wrongly report a breach.
    QVERIFY(document.getFeatureCollection().checkForBreaches(QGeoCoordinate(47.315, 8.505), 10, 500).isEmpty());

    // Some other object is still no zone file.
    QTest::ignoreMessage(QtWarningMsg, "GeoJSON document does not contain a valid features array.");
    QVERIFY(!document.parse(QJsonDocument::fromJson(R"({"type":"Polygon","coordinates":[]})").object()));
    QCOMPARE(document.featureCount(), 0);
}

void GeoJsonDocumentTest::pointWithRadius_data()
{
    QTest::addColumn<QByteArray>("feature");

    QTest::newRow("radius among the properties") << QByteArray(R"({"type":"Feature","properties":{"name":"Z","radius":500},
        "geometry":{"type":"Point","coordinates":[8.5,47.3]}})");
    QTest::newRow("radius on the geometry") << QByteArray(R"({"type":"Feature","properties":{"name":"Z"},
        "geometry":{"type":"Point","coordinates":[8.5,47.3],"radius":500}})");
    // A radius given as text must not make the feature fail either; the test expects an empty list
    // of failed imports for this row as for the others.
    QTest::newRow("radius as text") << QByteArray(R"({"type":"Feature","properties":{"name":"Z","radius":"500 m"},
        "geometry":{"type":"Point","coordinates":[8.5,47.3]}})");
    QTest::newRow("radius 0") << QByteArray(R"({"type":"Feature","properties":{"name":"Z","radius":0},
        "geometry":{"type":"Point","coordinates":[8.5,47.3]}})");
}

// GeoJSON has no circles: a Point is a point zone whatever members beside it say. It is
// kept (a radius of any kind fails nothing), drawn as no area and in no breach result,
// not even at the point itself; a circle is the "Circle" geometry with its "radius".
void GeoJsonDocumentTest::pointWithRadius()
{
    QFETCH(QByteArray, feature);

    GeoJsonDocument document;
    QVERIFY(document.parse(QJsonDocument::fromJson("{\"features\":[" + feature + "]}").object()));
    QCOMPARE(document.featureCount(), 1);
    QVERIFY(document.getFeatureCollection().getFailedImports().isEmpty());
    QCOMPARE(document.getPointRestrictions()->count(), 1);
    QCOMPARE(document.getCircleRestrictions()->count(), 0);
    // In the rows that name 500 as radius, all three distances lie within it, so treating the
    // point as a circle would show up here as a breach.
    for (const double distance : { 0.0, 100.0, 400.0 }) {
        const QGeoCoordinate near = QGeoCoordinate(47.3, 8.5).atDistanceAndAzimuth(distance, 70);
        QVERIFY2(document.getFeatureCollection().checkForBreaches(near, 10, 500).isEmpty(), qPrintable(QString::number(distance)));
    }
}

void GeoJsonDocumentTest::texts_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("empty");
    // An empty features array is a valid document: parse() succeeds and the document is merely
    // empty, unlike a root whose array is missing. The number 5 is not turned into the text "5".
    QTest::newRow("numeric name") << QByteArray(R"({"name":5,"features":[]})") << QString() << true;
    // A null QString and an empty one compare as equal, so this row and the one above pin only
    // that the title has no characters.
    QTest::newRow("empty name") << QByteArray(R"({"name":"","features":[]})") << QString("") << true;
    // The feature has neither "type" nor "properties" and still counts as a zone, which is why
    // this document is not empty.
    QTest::newRow("named") << QByteArray(R"({"name":"Zones","features":[{"geometry":{"type":"Point","coordinates":[1,2]}}]})")
                           << QString("Zones") << false;
}

void GeoJsonDocumentTest::texts()
{
    QFETCH(QByteArray, json);
    GeoJsonDocument document;
    QVERIFY(document.parse(QJsonDocument::fromJson(json).object()));
    QTEST(document.getTitle(), "title");
    QTEST(document.getIsEmpty(), "empty");
}

void GeoJsonDocumentTest::resolutionSwitch()
{
    GeoJsonDocument document;
    QVERIFY(document.parse(readFile(QStringLiteral("shapes.geojson"))));
    // One spy per display, in the order of displays(), so that index i below means the same object
    // in both lists. QSignalSpy cannot be copied, hence the shared pointers.
    QList<std::shared_ptr<QSignalSpy>> spies;
    for (GeoJsonDisplay* display : document.displays()) {
        spies << std::make_shared<QSignalSpy>(display, &GeoJsonDisplay::shapeChanged);
        QCOMPARE(display->shape(), display->shapeAt(PolygonResolution::High));
    }
    document.updatePolygonResolution(PolygonResolution::Low);
    // The second call asks for the detail already in use. A polygon must therefore have signalled
    // once after both calls, not twice.
    document.updatePolygonResolution(PolygonResolution::Low);
    for (int i = 0; i < document.displays().size(); ++i) {
        GeoJsonDisplay* display = document.displays().at(i);
        // Only polygons switch their outline. The other kinds stay at High and send no
        // shapeChanged, which spares the map a needless redraw.
        const bool polygon = display->type() == GeoJsonType::Polygon;
        QCOMPARE(spies.at(i)->count(), polygon ? 1 : 0);
        QCOMPARE(display->shape(), display->shapeAt(polygon ? PolygonResolution::Low : PolygonResolution::High));
        QCOMPARE(display->resolution(), polygon ? PolygonResolution::Low : PolygonResolution::High);
    }
}

void GeoJsonDocumentTest::viewportFilter()
{
    GeoJsonDocument document;
    QVERIFY(document.parse(readFile(QStringLiteral("shapes.geojson"))));
    // The model is fetched once and used to the end, so the test also relies on the filter
    // changing this same list and not putting another in its place.
    QmlObjectListModel* polygons = document.getPolygonRestrictions();
    QSignalSpy resets(polygons, &QAbstractItemModel::modelReset);

    // Only the east square in view.
    document.updateRenderedDisplay(QGeoRectangle(QGeoCoordinate(47.05, 8.95), QGeoCoordinate(46.95, 9.05)));
    QCOMPARE(names(polygons), QStringList{ "East square" });
    QCOMPARE(document.getCircleRestrictions()->count(), 0);
    QCOMPARE(document.getLineRestrictions()->count(), 0);
    QCOMPARE(document.getPointRestrictions()->count(), 0);
    // Nothing in view.
    document.updateRenderedDisplay(QGeoRectangle(QGeoCoordinate(10.1, 10.0), QGeoCoordinate(10.0, 10.1)));
    QCOMPARE(polygons->count(), 0);
    // Back to the east square, then everything: the returning ones come after it.
    document.updateRenderedDisplay(QGeoRectangle(QGeoCoordinate(47.05, 8.95), QGeoCoordinate(46.95, 9.05)));
    document.updateRenderedDisplay(QGeoRectangle(QGeoCoordinate(48.0, 7.0), QGeoCoordinate(46.0, 10.0)));
    // A zone that stays in view keeps its row and returning ones are appended. The order after
    // filtering can thus differ from the order after loading, which was west before east.
    QCOMPARE(names(polygons), (QStringList{ "East square", "West square" }));
    QCOMPARE(names(document.getCircleRestrictions()), QStringList{ "Circle" });
    QCOMPARE(names(document.getPointRestrictions()), QStringList{ "Point" });
    // The filter has to work through row insertions and removals. A model reset would make an
    // attached view drop and rebuild all its items whenever the map moves.
    QCOMPARE(resets.count(), 0);
}

void GeoJsonDocumentTest::clearAlwaysSignals()
{
    GeoJsonDocument document;
    QSignalSpy meta(&document, &GeoJsonDocument::metaDataChanged);
    QSignalSpy empty(&document, &GeoJsonDocument::isEmptyChanged);
    // Clearing a document that is already empty still sends each signal exactly once, so listeners
    // may count on being told after any clear().
    document.clear();
    QCOMPARE(meta.count(), 1);
    QCOMPARE(empty.count(), 1);

    QVERIFY(document.parse(readFile(QStringLiteral("shapes.geojson"))));
    // QPointer becomes null when its object is destroyed, which lets the test tell a display that
    // was only taken off the lists from one that was really deleted.
    QPointer<GeoJsonDisplay> display = document.displays().first();
    document.clear();
    QVERIFY(document.getIsEmpty());
    QVERIFY(document.displays().isEmpty());
    QCOMPARE(document.getPolygonRestrictions()->count(), 0);
    // The lists are empty straight after clear(), but the object itself goes only when its
    // deferred deletion is delivered, which is done here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(display.isNull());
}

void GeoJsonDocumentTest::takingOverLoadedContent()
{
    GeoJsonDocument shown;
    QVERIFY(shown.parse(QJsonDocument::fromJson(R"({"features":[{"geometry":{"type":"Circle","center":[1,2],"radius":5},
        "properties":{"name":"Old"}}]})").object()));
    QPointer<GeoJsonDisplay> old = shown.displays().first();

    GeoJsonDocument loaded;
    QVERIFY(loaded.parse(readFile(QStringLiteral("shapes.geojson"))));
    // The pointers are copied before the handover. Comparing them afterwards shows that the very
    // same display objects changed hands and none was built anew.
    const QList<GeoJsonDisplay*> moved = loaded.displays();
    QSignalSpy meta(&shown, &GeoJsonDocument::metaDataChanged);
    shown.takeContentOf(loaded);
    QCOMPARE(shown.featureCount(), 5);
    QCOMPARE(shown.displays(), moved);
    QCOMPARE(shown.getTitle(), QStringLiteral("Every kind of shape"));
    QCOMPARE(names(shown.getCircleRestrictions()), QStringList{ "Circle" });
    QVERIFY(meta.count() >= 1);
    QCOMPARE(loaded.featureCount(), 0);
    QVERIFY(loaded.displays().isEmpty());
    QCOMPARE(loaded.getPolygonRestrictions()->count(), 0);

    // Delivering the deletions now settles both questions at once: the replaced display must
    // vanish, while a moved display wrongly queued by the emptied source would vanish with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(old.isNull());
    // The handed-over displays live on with their new document.
    QCOMPARE(shown.displays().first()->name(), QStringLiteral("West square"));
}

// This main creates a QCoreApplication without any GUI, which is enough for the posted deletions.
// The .moc include after it is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(GeoJsonDocumentTest)
#include "tst_GeoJsonDocument.moc"
