// The fence polygon and circle: their plan-file form, version and key checks, a failed
// load that leaves the shape as it was, and polygons imported from KML and SHP files
// that GDAL's ogr2ogr writes.

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "VehicleTestSupport.h"

#include "OrvFenceCircle.h"
#include "OrvFencePolygon.h"

// Puts fence polygons and circles through saving, loading, assignment and file import, and checks
// both the resulting shape and what it signals or reports. Qt Test calls each private slot as a
// test, running one that has a matching _data slot once per row of its table. Shapes are local to
// each test, so no test depends on another. Load tests work on JSON in memory, while import tests
// write files to a temporary directory and read the reported errors from a RecordingVehicleHost.
class FenceShapesTest : public QObject
{
    Q_OBJECT

private slots:
    void roundTrips();
    void loadErrors_data();
    void loadErrors();
    void assignmentMarksDirty();
    void importFromFile_data();
    void importFromFile();
    void failedImportKeepsThePolygon();
};

namespace {

// Latitude comes first here, longitude first in the GeoJSON of importFromFile: its [8.54,47.37] is
// the first corner. Change both together, since that test looks for each of these corners in the
// imported polygon.
const QList<QGeoCoordinate> kCorners = { QGeoCoordinate(47.37, 8.54), QGeoCoordinate(47.37, 8.55),
                                         QGeoCoordinate(47.38, 8.55), QGeoCoordinate(47.38, 8.54) };

} // namespace

// Malformed text yields an empty object, not a failure here, so a row's text must be valid JSON to
// test the fault it is named for.
static QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

void FenceShapesTest::roundTrips()
{
    OrvFencePolygon polygon(false);
    polygon.appendVertices({ QGeoCoordinate(47, 8), QGeoCoordinate(47.1, 8), QGeoCoordinate(47.1, 8.1) });
    QJsonObject saved;
    polygon.saveToJson(saved);
    QCOMPARE(saved[QStringLiteral("version")].toInt(), 1);
    QCOMPARE(saved[QStringLiteral("inclusion")].toBool(), false);
    QCOMPARE(saved[QStringLiteral("polygon")].toArray().count(), 3);
    // Starts with the opposite inclusion to the saved polygon, so the false found after loading
    // must have come from the JSON.
    OrvFencePolygon back(true);
    QString error;
    QVERIFY2(back.loadFromJson(saved, true, error), qPrintable(error));
    QVERIFY(!back.inclusion());
    QCOMPARE(back.coordinateList(), polygon.coordinateList());

    OrvFenceCircle circle(QGeoCoordinate(47.2, 8.2), 75, false);
    circle.setInteractive(true);
    QJsonObject circleJson;
    circle.saveToJson(circleJson);
    OrvFenceCircle circleBack;
    QVERIFY(circleBack.inclusion());
    QVERIFY2(circleBack.loadFromJson(circleJson, error), qPrintable(error));
    QCOMPARE(circleBack.center(), QGeoCoordinate(47.2, 8.2));
    QCOMPARE(circleBack.radiusValue(), 75.0);
    QVERIFY(!circleBack.inclusion());
    // The saved circle was interactive and the loaded one is not: the flag does not travel with
    // the plan.
    QVERIFY(!circleBack.interactive());
}

void FenceShapesTest::loadErrors_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<bool>("circle");
    // An empty text means the wording is left open; loadErrors then requires only that some
    // message was given.
    QTest::addColumn<QString>("error");
    QTest::newRow("polygon version 2") << json(R"({"version":2,"inclusion":true,"polygon":[[1,2],[3,4],[5,6]]})") << false
        << "GeoFence Polygon only supports version 1";
    QTest::newRow("circle version 2") << json(R"({"version":2,"inclusion":true,"circle":{"center":[1,2],"radius":5}})") << true
        << "GeoFence Circle only supports version 1";
    QTest::newRow("no inclusion") << json(R"({"version":1,"polygon":[[1,2],[3,4],[5,6]]})") << false
        << "The following required keys are missing: inclusion";
    // Only the second vertex is bad, so a loader that stored vertices as it read them would
    // already have changed the shape.
    QTest::newRow("bad vertex") << json(R"({"version":1,"inclusion":true,"polygon":[[1,2],["a",4],[5,6]]})") << false << "";
    QTest::newRow("circle without radius") << json(R"({"version":1,"inclusion":false,"circle":{"center":[1,2]}})") << true << "";
}

void FenceShapesTest::loadErrors()
{
    QFETCH(QJsonObject, object);
    QFETCH(bool, circle);
    QFETCH(QString, error);
    QString errorString;
    if (circle) {
        // Centre and radius differ from those in the rows, so a load that applied some values
        // before failing would show.
        OrvFenceCircle shape(QGeoCoordinate(10, 20), 30, true);
        QVERIFY(!shape.loadFromJson(object, errorString));
        QCOMPARE(shape.center(), QGeoCoordinate(10, 20));
        QCOMPARE(shape.radiusValue(), 30.0);
        QVERIFY(shape.inclusion());
    } else {
        OrvFencePolygon shape(true);
        shape.appendVertices({ QGeoCoordinate(10, 20), QGeoCoordinate(11, 20), QGeoCoordinate(11, 21) });
        QVERIFY(!shape.loadFromJson(object, true, errorString));
        // A failed load leaves the polygon it had, not an empty one.
        QCOMPARE(shape.count(), 3);
        QVERIFY(shape.inclusion());
    }
    QVERIFY(!errorString.isEmpty());
    if (!error.isEmpty()) {
        QCOMPARE(errorString, error);
    }
}

void FenceShapesTest::assignmentMarksDirty()
{
    OrvFenceCircle target(QGeoCoordinate(1, 1), 10, true);
    target.setDirty(false);
    // Differs from the target in inclusion alone, so the signal and the dirty flag can come from
    // nothing else.
    OrvFenceCircle source(QGeoCoordinate(1, 1), 10, false);
    QSignalSpy inclusion(&target, &OrvFenceCircle::inclusionChanged);
    target = source;
    QCOMPARE(inclusion.count(), 1);
    QCOMPARE(inclusion[0][0].toBool(), false);
    QVERIFY(target.dirty());
}

void FenceShapesTest::importFromFile_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("KML") << "KML" << ".kml";
    QTest::newRow("SHP") << "ESRI Shapefile" << ".shp";
}

// A polygon ring in GeoJSON, converted by ogr2ogr, imported into a fence polygon.
void FenceShapesTest::importFromFile()
{
    QFETCH(QString, driver);
    QFETCH(QString, suffix);
    const QString ogr2ogr = QStandardPaths::findExecutable(QStringLiteral("ogr2ogr"));
    if (ogr2ogr.isEmpty()) {
        QSKIP("ogr2ogr (gdal-bin) is not installed");
    }
    QTemporaryDir dir;
    const QString geojson = dir.filePath(QStringLiteral("area.geojson"));
    {
        // The inner scope closes the file, which flushes it to disk before ogr2ogr reads it.
        QFile file(geojson);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{\"name\":\"area\"},"
                   "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[8.54,47.37],[8.55,47.37],[8.55,47.38],[8.54,47.38],[8.54,47.37]]]}}]}");
    }
    const QString converted = dir.filePath(QStringLiteral("area") + suffix);
    QProcess process;
    process.start(ogr2ogr, { QStringLiteral("-f"), driver, converted, geojson });
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());

    RecordingVehicleHost host;
    OrvFencePolygon polygon(true);
    // A leftover vertex outside the area: four vertices afterwards, not five, show that the import
    // replaces the path. The file's ring has five positions, the last repeating the first, so the
    // closing one must be dropped too.
    polygon.appendVertex(QGeoCoordinate(1, 1));
    polygon.setDirty(false);
    QList<int> pathCounts;
    // Takes the count during the signal, so the list holds what a listener would have seen at that
    // moment.
    connect(&polygon, &OrvMapPolygon::pathChanged, this, [&]() { pathCounts << polygon.count(); });
    QVERIFY(polygon.loadKMLOrSHPFileFromUrl(QUrl::fromLocalFile(converted)));
    QVERIFY(host.appMessages.isEmpty());
    QCOMPARE(polygon.count(), 4);
    // Map drawing last hears of the path once it holds the whole imported polygon.
    QVERIFY(!pathCounts.isEmpty());
    QCOMPARE(pathCounts.last(), 4);
    QVERIFY(polygon.dirty());
    // Corners are matched by distance, within 1 cm, not by index: shapefiles store outer rings
    // clockwise and the source ring runs counter-clockwise, so the order may change.
    for (const QGeoCoordinate& corner : kCorners) {
        bool found = false;
        for (const QGeoCoordinate& vertex : polygon.coordinateList()) {
            found = found || vertex.distanceTo(corner) < 0.01;
        }
        QVERIFY2(found, qPrintable(corner.toString()));
    }
}

void FenceShapesTest::failedImportKeepsThePolygon()
{
    QTemporaryDir dir;
    const QString notAPolygon = dir.filePath(QStringLiteral("line.kml"));
    {
        QFile file(notAPolygon);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark><LineString>"
                   "<coordinates>8.54,47.37,0 8.55,47.37,0</coordinates></LineString></Placemark></Document></kml>");
    }
    RecordingVehicleHost host;
    OrvFencePolygon polygon(true);
    polygon.appendVertices(kCorners.mid(0, 3));
    // The order matters, as the last message is checked for the unsupported suffix. That file is
    // never created, so the suffix has to be judged before the file is looked for.
    for (const QString& file : { notAPolygon, dir.filePath(QStringLiteral("missing.shp")), dir.filePath(QStringLiteral("area.txt")) }) {
        QVERIFY(!polygon.loadKMLOrSHPFile(file));
        QCOMPARE(polygon.coordinateList(), kCorners.mid(0, 3));
    }
    QCOMPARE(host.appMessages.count(), 3);
    QVERIFY2(host.appMessages.last().contains(QStringLiteral("Only .kml and .shp are supported")), qPrintable(host.appMessages.last()));
}

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(FenceShapesTest)
#include "tst_FenceShapes.moc"
