// The KML overlay's group of shapes: every polygon, every line or all points of a file
// as shape objects of their kind plus a flat list of their coordinates; a new file
// replaces the content, a file that does not load leaves it as it was. Shapefiles,
// written by GDAL's ogr2ogr in the test, give their one polygon.

#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "KMLHelper.h"
#include "ShapeFileFixtures.h"
#include "OrvMapCircle.h"
#include "OrvMapMultiShape.h"
#include "OrvMapPolygon.h"
#include "OrvMapPolyline.h"
#include "Utility/OrvQGeoCoordinate.h"
#include "VehicleTestSupport.h"

namespace {

const QString kMarinLines = QStringLiteral(SKYLOOM_TEST_DATA_DIR "/marin_lines.kml");
// libkml's sample of the US states: 133 polygons (and 50 points, which polygons win over).
const QString kLibkmlStates = QStringLiteral("/usr/share/doc/libkml-dev/examples/kml/polygons2d.kml");

// Two fields near Zurich: the first written clockwise, the second anticlockwise.
const QByteArray kTwoPolygons = kmlDocument(
    kmlPolygon("8.54,47.37,0 8.54,47.38,0 8.55,47.38,0 8.55,47.37,0 8.54,47.37,0")
    + kmlPolygon("8.60,47.40 8.62,47.40 8.62,47.41 8.60,47.40"));

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(content);
    }
    return path;
}

// A GeoJSON geometry written as a shapefile by ogr2ogr in the given reference system;
// empty with the reason in error when that fails.
QString ogrShapefile(const QTemporaryDir& dir, const QString& name, const QString& geometry, const QString& srs,
                     QString* error)
{
    const QString ogr2ogr = QStandardPaths::findExecutable(QStringLiteral("ogr2ogr"));
    if (ogr2ogr.isEmpty()) {
        *error = QStringLiteral("ogr2ogr (gdal-bin) is not installed");
        return QString();
    }
    const QString source = writeFile(dir, name + QStringLiteral(".geojson"),
        QStringLiteral("{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{},"
                       "\"geometry\":%1}]}").arg(geometry).toUtf8());
    const QString shp = dir.filePath(name + QStringLiteral(".shp"));
    QProcess process;
    process.start(ogr2ogr, { QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), QStringLiteral("-t_srs"), srs, shp, source });
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        *error = QString::fromLocal8Bit(process.readAllStandardError());
        return QString();
    }
    return shp;
}

const QString kSquare = QStringLiteral(
    "{\"type\":\"Polygon\",\"coordinates\":[[[8.54,47.37],[8.55,47.37],[8.55,47.38],[8.54,47.38],[8.54,47.37]]]}");

QList<QGeoCoordinate> listed(const QVariantList& variants)
{
    QList<QGeoCoordinate> list;
    for (const QVariant& variant : variants) {
        list << variant.value<QGeoCoordinate>();
    }
    return list;
}

QList<QGeoCoordinate> modelCoordinates(QmlObjectListModel* model)
{
    QList<QGeoCoordinate> list;
    for (int i = 0; i < model->count(); i++) {
        list << model->value<OrvQGeoCoordinate*>(i)->coordinate();
    }
    return list;
}

} // namespace

class MapMultiShapeTest : public QObject
{
    Q_OBJECT

private slots:
    void startsEmptyAndClean();
    void polygons();
    void linesFromLibkmlSample();
    void linesWinOverPolygons();
    void pointsMakeOneCircle();
    void aNewFileReplacesTheShapes();
    void fileThatDoesNotLoadKeepsTheShapes_data();
    void fileThatDoesNotLoadKeepsTheShapes();
    void clearingAnEmptyGroup();
    void polygonsFromLibkmlSample();
    void shapefilePolygon_data();
    void shapefilePolygon();
    void shapefileThatDoesNotLoadKeepsTheShapes_data();
    void shapefileThatDoesNotLoadKeepsTheShapes();
    void overlayTellsWhatItLeavesOut();
    void mapPolygonTellsWhichShapeItTook();
    void mapPolylineTellsWhichLineItTook();
    void shapefileOfSeveralRecords();

private:
    QString _ogrKml(const QString& name, const QString& features, QString* error);
    void _refusedFileKeepsTheShapes(const QString& file, const QString& message);
    QTemporaryDir _dir;
};

void MapMultiShapeTest::startsEmptyAndClean()
{
    OrvMapMultiShape shapes;
    QCOMPARE(shapes.count(), 0);
    QCOMPARE(shapes.model()->count(), 0);
    QCOMPARE(shapes.coordinatesModel()->count(), 0);
    QVERIFY(shapes.coordinates().isEmpty());
    QVERIFY(!shapes.dirty());
}

void MapMultiShapeTest::polygons()
{
    RecordingVehicleHost host;
    const QString file = writeFile(_dir, QStringLiteral("fields.kml"), kTwoPolygons);
    OrvMapMultiShape shapes;
    QSignalSpy count(&shapes, &OrvMapMultiShape::countChanged);
    QVERIFY(shapes.loadKMLFile(file));
    QVERIFY2(host.appMessages.isEmpty(), qPrintable(host.appMessages.join('\n')));
    // Once for the clearing, once for the new shapes.
    QCOMPARE(count.count(), 2);
    QVERIFY(shapes.dirty());
    QCOMPARE(shapes.count(), 2);

    // The outer rings as the KML reader gives them: no closing repeat, clockwise.
    const KMLHelper::MultiShapeResult rings = KMLHelper::loadMultiPolygonFromFile(file);
    QList<QGeoCoordinate> all;
    for (int i = 0; i < 2; i++) {
        auto* polygon = qobject_cast<OrvMapPolygon*>(shapes.model()->get(i));
        QVERIFY(polygon);
        QCOMPARE(polygon->parent(), &shapes);
        QCOMPARE(polygon->coordinateList(), rings.first[i]);
        all << polygon->coordinateList();
    }
    auto* second = qobject_cast<OrvMapPolygon*>(shapes.model()->get(1));
    QCOMPARE(second->count(), 3);
    QCOMPARE(second->vertexCoordinate(0), QGeoCoordinate(47.41, 8.62));
    QCOMPARE(all.count(), 7);
    QCOMPARE(listed(shapes.coordinates()), all);
    QCOMPARE(modelCoordinates(shapes.coordinatesModel()), all);
    QCOMPARE(shapes.coordinatesModel()->get(0)->parent(), &shapes);
}

void MapMultiShapeTest::linesFromLibkmlSample()
{
    RecordingVehicleHost host;
    OrvMapMultiShape shapes;
    QVERIFY(shapes.loadKMLFileFromUrl(QUrl::fromLocalFile(kMarinLines)));
    QCOMPARE(shapes.count(), 3);
    const QList<int> points = { 41, 14, 2 };
    QList<QGeoCoordinate> all;
    for (int i = 0; i < 3; i++) {
        auto* line = qobject_cast<OrvMapPolyline*>(shapes.model()->get(i));
        QVERIFY(line);
        QCOMPARE(line->count(), points[i]);
        all << line->coordinateList();
    }
    // The first line as the polyline reads it on its own.
    OrvMapPolyline single;
    QVERIFY(single.loadKMLFile(kMarinLines));
    QCOMPARE(qobject_cast<OrvMapPolyline*>(shapes.model()->get(0))->coordinateList(), single.coordinateList());
    QCOMPARE(listed(shapes.coordinates()), all);
    QCOMPARE(shapes.coordinatesModel()->count(), 57);
}

void MapMultiShapeTest::linesWinOverPolygons()
{
    const QString file = writeFile(_dir, QStringLiteral("mixed.kml"), kmlDocument(
        kmlPolygon("8.54,47.37 8.54,47.38 8.55,47.38 8.54,47.37")
        + "<Placemark><LineString><coordinates>8.50,47.30 8.51,47.31 8.52,47.30</coordinates></LineString></Placemark>"
        + kmlPoint("8.53,47.33")));
    RecordingVehicleHost host;
    OrvMapMultiShape shapes;
    QVERIFY(shapes.loadKMLFile(file));
    QCOMPARE(shapes.count(), 1);
    auto* line = qobject_cast<OrvMapPolyline*>(shapes.model()->get(0));
    QVERIFY(line);
    QCOMPARE(line->count(), 3);
    QCOMPARE(shapes.coordinates().count(), 3);
}

void MapMultiShapeTest::pointsMakeOneCircle()
{
    const QString file = writeFile(_dir, QStringLiteral("points.kml"), kmlDocument(
        kmlPoint("8.51,47.31,0") + kmlPoint("8.52,47.32") + kmlPoint(" 8.53,47.33 ")
        + kmlPoint("8.54,47.34,120") + kmlPoint("8.55,47.35")));
    RecordingVehicleHost host;
    OrvMapMultiShape shapes;
    QVERIFY(shapes.loadKMLFile(file));
    QCOMPARE(shapes.count(), 1);
    auto* circle = qobject_cast<OrvMapCircle*>(shapes.model()->get(0));
    QVERIFY(circle);
    QCOMPARE(circle->count(), 5);
    const QList<QGeoCoordinate> expected = { QGeoCoordinate(47.31, 8.51), QGeoCoordinate(47.32, 8.52), QGeoCoordinate(47.33, 8.53),
                                             QGeoCoordinate(47.34, 8.54), QGeoCoordinate(47.35, 8.55) };
    QCOMPARE(listed(circle->coordinates()), expected);
    QCOMPARE(listed(shapes.coordinates()), expected);
    QCOMPARE(modelCoordinates(shapes.coordinatesModel()), expected);
}

void MapMultiShapeTest::aNewFileReplacesTheShapes()
{
    RecordingVehicleHost host;
    OrvMapMultiShape shapes;
    QVERIFY(shapes.loadKMLFile(writeFile(_dir, QStringLiteral("fields.kml"), kTwoPolygons)));
    QPointer<QObject> polygon = shapes.model()->get(0);
    QPointer<QObject> vertex = shapes.coordinatesModel()->get(0);
    shapes.setDirty(false);

    QSignalSpy count(&shapes, &OrvMapMultiShape::countChanged);
    QVERIFY(shapes.loadKMLFile(kMarinLines));
    QCOMPARE(shapes.count(), 3);
    QCOMPARE(shapes.coordinates().count(), 57);
    QCOMPARE(shapes.coordinatesModel()->count(), 57);
    QVERIFY(qobject_cast<OrvMapPolyline*>(shapes.model()->get(0)));
    QVERIFY(shapes.dirty());
    // Once for the clearing, once for the new shapes.
    QCOMPARE(count.count(), 2);
    // The old shapes and coordinate objects are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(polygon.isNull());
    QVERIFY(vertex.isNull());
}

void MapMultiShapeTest::fileThatDoesNotLoadKeepsTheShapes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");       // empty: none is shown

    // Nothing the overlay shows: refused without a word.
    QTest::newRow("no shapes") << "styles.kml" << kmlDocument("<Placemark><name>nothing</name></Placemark>") << "";
    QTest::newRow("not XML") << "broken.kml" << QByteArray("<kml><Document>") << "";
    QTest::newRow("missing file") << "" << QByteArray() << "";
    // No polygon of the file reads: the first one's reason is told.
    QTest::newRow("no polygon reads") << "half.kml"
        << kmlDocument(kmlPolygon("8.54,47.37 8.54,x 8.55,47.38 8.54,47.37")
                   + kmlPolygon("8.60,47.40 8.62,x 8.62,47.41 8.60,47.40"))
        << "Invalid coordinate in KML: 8.54,x";
    QTest::newRow("polygon without a ring") << "noring.kml" << kmlDocument("<Placemark><Polygon></Polygon></Placemark>")
                                             << "Unable to find coordinates node in KML";
    QTest::newRow("degenerate polygon") << "flat.kml" << kmlDocument(kmlPolygon("8.54,47.37 8.55,47.37 8.54,47.37"))
                                        << "a polygon needs at least 3";
    QTest::newRow("one-point line") << "dot.kml"
        << kmlDocument("<Placemark><LineString><coordinates>8.50,47.30</coordinates></LineString></Placemark>")
        << "a line needs at least 2";
    QTest::newRow("bad point") << "badpoint.kml" << kmlDocument(kmlPoint("8.51,47.31") + kmlPoint("east,47.32"))
                               << "Invalid coordinate in KML";
}

void MapMultiShapeTest::fileThatDoesNotLoadKeepsTheShapes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    const QString file = name.isEmpty() ? _dir.filePath(QStringLiteral("absent.kml")) : writeFile(_dir, name, content);
    _refusedFileKeepsTheShapes(file, message);
}

void MapMultiShapeTest::clearingAnEmptyGroup()
{
    OrvMapMultiShape shapes;
    QSignalSpy count(&shapes, &OrvMapMultiShape::countChanged);
    shapes.clear();
    QCOMPARE(count.count(), 1);
    QVERIFY(shapes.dirty());
    QCOMPARE(shapes.count(), 0);
}

void MapMultiShapeTest::polygonsFromLibkmlSample()
{
    if (!QFile::exists(kLibkmlStates)) {
        QSKIP("libkml's sample files are not installed (libkml-dev)");
    }
    RecordingVehicleHost host;
    OrvMapMultiShape shapes;
    QVERIFY(shapes.loadKMLFile(kLibkmlStates));
    // Each state's label point is left out, and said to be.
    QCOMPARE(host.appMessages,
             QStringList{ "Not shown: 50 points of the file (a file with polygons is shown as its polygons only)." });
    QCOMPARE(shapes.count(), 133);
    int vertices = 0;
    for (int i = 0; i < shapes.count(); i++) {
        auto* polygon = qobject_cast<OrvMapPolygon*>(shapes.model()->get(i));
        QVERIFY(polygon);
        QVERIFY2(polygon->count() >= 3, qPrintable(QString::number(i)));
        for (const QGeoCoordinate& vertex : polygon->coordinateList()) {
            // The states, Alaska and Hawaii included.
            QVERIFY2(vertex.latitude() > 18 && vertex.latitude() < 72 && vertex.longitude() > -180 && vertex.longitude() < -66,
                     qPrintable(vertex.toString()));
        }
        vertices += polygon->count();
    }
    QCOMPARE(shapes.coordinates().count(), vertices);
    QCOMPARE(shapes.coordinatesModel()->count(), vertices);
}

void MapMultiShapeTest::shapefilePolygon_data()
{
    QTest::addColumn<QString>("srs");
    QTest::newRow("geographic WGS 84") << "EPSG:4326";
    QTest::newRow("UTM zone 32 north") << "EPSG:32632";
}

void MapMultiShapeTest::shapefilePolygon()
{
    QFETCH(QString, srs);
    QString error;
    const QString shp = ogrShapefile(_dir, QStringLiteral("square_%1").arg(srs.mid(5)), kSquare, srs, &error);
    if (shp.isEmpty()) {
        QSKIP(qPrintable(error));
    }
    RecordingVehicleHost host;
    OrvMapMultiShape shapes;
    // What was shown before goes: a shapefile replaces it like a KML file.
    QVERIFY(shapes.loadKMLFile(kMarinLines));
    QSignalSpy count(&shapes, &OrvMapMultiShape::countChanged);
    QVERIFY(shapes.loadKMLFileFromUrl(QUrl::fromLocalFile(shp)));
    QVERIFY2(host.appMessages.isEmpty(), qPrintable(host.appMessages.join('\n')));
    QCOMPARE(count.count(), 2);
    QCOMPARE(shapes.count(), 1);
    auto* polygon = qobject_cast<OrvMapPolygon*>(shapes.model()->get(0));
    QVERIFY(polygon);
    // The four corners, the closing repeat dropped, back in geographic coordinates.
    QCOMPARE(polygon->count(), 4);
    const QList<QGeoCoordinate> corners = { QGeoCoordinate(47.37, 8.54), QGeoCoordinate(47.37, 8.55),
                                            QGeoCoordinate(47.38, 8.55), QGeoCoordinate(47.38, 8.54) };
    for (const QGeoCoordinate& corner : corners) {
        bool found = false;
        for (const QGeoCoordinate& vertex : polygon->coordinateList()) {
            found = found || vertex.distanceTo(corner) < 0.05;
        }
        QVERIFY2(found, qPrintable(corner.toString()));
    }
    QCOMPARE(listed(shapes.coordinates()), polygon->coordinateList());
    QCOMPARE(shapes.coordinatesModel()->count(), 4);
}

void MapMultiShapeTest::shapefileThatDoesNotLoadKeepsTheShapes_data()
{
    QTest::addColumn<QString>("geometry");      // empty: bytes that are no shapefile
    QTest::addColumn<bool>("projection");       // the .prj beside it
    QTest::addColumn<QString>("message");       // empty: none is shown

    // Not a polygon file at all: refused without a word, as a KML file without shapes.
    QTest::newRow("no projection file") << kSquare << false << "";
    QTest::newRow("not a shapefile") << "" << true << "";
    QTest::newRow("points") << "{\"type\":\"Point\",\"coordinates\":[8.54,47.37]}" << true << "";
    // A polygon file whose polygon does not read: told.
    QTest::newRow("polygon of two parts")
        << "{\"type\":\"MultiPolygon\",\"coordinates\":[[[[8.54,47.37],[8.55,47.37],[8.55,47.38],[8.54,47.37]]],"
           "[[[8.60,47.40],[8.61,47.40],[8.61,47.41],[8.60,47.40]]]]}"
        << true << "Only single part polygons are supported.";
}

void MapMultiShapeTest::shapefileThatDoesNotLoadKeepsTheShapes()
{
    QFETCH(QString, geometry);
    QFETCH(bool, projection);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QString shp;
    if (geometry.isEmpty()) {
        shp = writeFile(dir, QStringLiteral("junk.shp"), QByteArray("no shapes in here, only text"));
        writeFile(dir, QStringLiteral("junk.prj"), QByteArray("GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\"]]\n"));
    } else {
        QString error;
        shp = ogrShapefile(dir, QStringLiteral("bad"), geometry, QStringLiteral("EPSG:4326"), &error);
        if (shp.isEmpty()) {
            QSKIP(qPrintable(error));
        }
        if (!projection) {
            QVERIFY(QFile::remove(dir.filePath(QStringLiteral("bad.prj"))));
        }
    }

    _refusedFileKeepsTheShapes(shp, message);
}

// ogr2ogr's KML of these GeoJSON features. GDAL writes a feature without geometry as a
// placemark without one; the first such placemark gets an empty Polygon, as other tools
// write an area not drawn yet.
QString MapMultiShapeTest::_ogrKml(const QString& name, const QString& features, QString* error)
{
    const QString ogr2ogr = QStandardPaths::findExecutable(QStringLiteral("ogr2ogr"));
    if (ogr2ogr.isEmpty()) {
        *error = QStringLiteral("ogr2ogr (gdal-bin) is not installed");
        return QString();
    }
    const QString source = writeFile(_dir, name + QStringLiteral(".geojson"),
        QStringLiteral("{\"type\":\"FeatureCollection\",\"features\":[%1]}").arg(features).toUtf8());
    const QString kml = _dir.filePath(name + QStringLiteral(".kml"));
    QFile::remove(kml);
    QProcess process;
    process.start(ogr2ogr, { QStringLiteral("-f"), QStringLiteral("KML"), kml, source });
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        *error = QString::fromLocal8Bit(process.readAllStandardError());
        return QString();
    }
    QFile file(kml);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return QString();
    }
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    text.replace(QRegularExpression(QStringLiteral("(<name>empty</name>)")), QStringLiteral("\\1<Polygon></Polygon>"));
    return writeFile(_dir, name + QStringLiteral("-edited.kml"), text.toUtf8());
}

namespace {

QString feature(const QString& name, const QString& geometry)
{
    return QStringLiteral("{\"type\":\"Feature\",\"properties\":{\"name\":\"%1\"},\"geometry\":%2}").arg(name, geometry);
}

// An empty placemark, a lake with an island and a field.
QString emptyLakeAndField()
{
    return feature(QStringLiteral("empty"), QStringLiteral("null")) + QLatin1Char(',')
        + feature(QStringLiteral("lake"), QStringLiteral("{\"type\":\"Polygon\",\"coordinates\":[[[8.50,47.30],[8.56,47.30],"
                                                        "[8.56,47.36],[8.50,47.36],[8.50,47.30]],[[8.52,47.32],[8.52,47.34],"
                                                        "[8.54,47.34],[8.54,47.32],[8.52,47.32]]]}"))
        + QLatin1Char(',')
        + feature(QStringLiteral("field"), QStringLiteral("{\"type\":\"Polygon\",\"coordinates\":[[[8.60,47.40],[8.62,47.40],"
                                                         "[8.62,47.41],[8.60,47.40]]]}"));
}

} // namespace

// The overlay shows every polygon that reads; the empty placemark and the lake's island
// are not drawn, and the operator is told both.
void MapMultiShapeTest::overlayTellsWhatItLeavesOut()
{
    QString error;
    const QString file = _ogrKml(QStringLiteral("lakes"), emptyLakeAndField(), &error);
    if (file.isEmpty()) {
        QSKIP(qPrintable(error));
    }
    RecordingVehicleHost host;
    OrvMapMultiShape shapes;
    QVERIFY(shapes.loadKMLFile(file));
    QCOMPARE(shapes.count(), 2);
    QCOMPARE(qobject_cast<OrvMapPolygon*>(shapes.model()->get(0))->count(), 4);
    QCOMPARE(qobject_cast<OrvMapPolygon*>(shapes.model()->get(1))->count(), 3);
    QCOMPARE(host.appMessages, QStringList { QStringLiteral(
        "1 of the 3 polygons in the file could not be read and is not shown (polygon 1: Internal error: Unable to "
        "find coordinates node in KML). 1 of the polygons has holes (inner boundaries), which are not shown: only "
        "its outline is drawn.") });
}

// An area takes the first polygon that reads, and the operator learns which one of how
// many, why the one before was passed over, and that its island is flown over.
void MapMultiShapeTest::mapPolygonTellsWhichShapeItTook()
{
    QString error;
    const QString file = _ogrKml(QStringLiteral("area"), emptyLakeAndField(), &error);
    if (file.isEmpty()) {
        QSKIP(qPrintable(error));
    }
    RecordingVehicleHost host;
    OrvMapPolygon polygon;
    QVERIFY(polygon.loadKMLOrSHPFile(file));
    QCOMPARE(polygon.count(), 4);
    for (const QGeoCoordinate& vertex : polygon.coordinateList()) {
        QVERIFY2(vertex.latitude() < 47.37, qPrintable(vertex.toString()));
    }
    QCOMPARE(host.appMessages, QStringList { QStringLiteral(
        "The file holds 3 polygons; polygon 2 was used and the others were not loaded. Polygon 1 could not be read: "
        "Internal error: Unable to find coordinates node in KML The area's holes (inner boundaries) were not kept: "
        "only its outline is used.") });
}

void MapMultiShapeTest::mapPolylineTellsWhichLineItTook()
{
    QString error;
    const QString file = _ogrKml(QStringLiteral("paths"),
        feature(QStringLiteral("a"), QStringLiteral("{\"type\":\"LineString\",\"coordinates\":[[8.50,47.30],[8.51,47.31]]}"))
        + QLatin1Char(',')
        + feature(QStringLiteral("b"), QStringLiteral("{\"type\":\"LineString\",\"coordinates\":[[8.60,47.40],[8.61,47.41],[8.62,47.40]]}")),
        &error);
    if (file.isEmpty()) {
        QSKIP(qPrintable(error));
    }
    RecordingVehicleHost host;
    OrvMapPolyline line;
    QVERIFY(line.loadKMLFile(file));
    QCOMPARE(line.coordinateList(), (QList<QGeoCoordinate> { QGeoCoordinate(47.30, 8.50), QGeoCoordinate(47.31, 8.51) }));
    QCOMPARE(host.appMessages, QStringList { QStringLiteral(
        "The file holds 2 lines; line 1 was used and the others were not loaded.") });
}

// A shapefile of several records made by ogr2ogr is shown, not refused: its first polygon
// that reads, with a word about the others.
void MapMultiShapeTest::shapefileOfSeveralRecords()
{
    const QString ogr2ogr = QStandardPaths::findExecutable(QStringLiteral("ogr2ogr"));
    if (ogr2ogr.isEmpty()) {
        QSKIP("ogr2ogr (gdal-bin) is not installed");
    }
    // The lake with its island and the field, without the empty feature.
    const QString features = emptyLakeAndField().mid(emptyLakeAndField().indexOf(QStringLiteral("{\"type\":\"Feature\",\"properties\":{\"name\":\"lake")));
    const QString source = writeFile(_dir, QStringLiteral("records.geojson"),
        QStringLiteral("{\"type\":\"FeatureCollection\",\"features\":[%1]}").arg(features).toUtf8());
    const QString shp = _dir.filePath(QStringLiteral("records.shp"));
    QProcess process;
    process.start(ogr2ogr, { QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), shp, source });
    QVERIFY(process.waitForFinished(30000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());

    RecordingVehicleHost host;
    OrvMapMultiShape shapes;
    QVERIFY(shapes.loadKMLFile(shp));
    QCOMPARE(shapes.count(), 1);
    // The lake with its island is a polygon of two parts, which is not taken: the field is.
    QCOMPARE(shapes.coordinates().count(), 3);
    for (const QVariant& vertex : shapes.coordinates()) {
        QVERIFY(vertex.value<QGeoCoordinate>().latitude() >= 47.40 - 1e-9);
    }
    QCOMPARE(host.appMessages, QStringList { QStringLiteral(
        "The shapefile holds 2 shapes; shape 2 was used and the others were not loaded. Shape 1 could not be read: "
        "Only single part polygons are supported.") });
}

// Loads three lines, then the given file, which must be refused: the lines stay as they
// were, nothing is signalled, and the operator is told the message (or nothing when empty).
void MapMultiShapeTest::_refusedFileKeepsTheShapes(const QString& file, const QString& message)
{
    RecordingVehicleHost host;
    OrvMapMultiShape shapes;
    QVERIFY(shapes.loadKMLFile(kMarinLines));
    shapes.setDirty(false);
    const QVariantList before = shapes.coordinates();
    QObject* first = shapes.model()->get(0);
    host.appMessages.clear();

    QSignalSpy count(&shapes, &OrvMapMultiShape::countChanged);
    QVERIFY(!shapes.loadKMLFile(file));
    if (message.isEmpty()) {
        QVERIFY2(host.appMessages.isEmpty(), qPrintable(host.appMessages.join('\n')));
    } else {
        QCOMPARE(host.appMessages.count(), 1);
        QVERIFY2(host.appMessages.first().contains(message), qPrintable(host.appMessages.first()));
    }
    QCOMPARE(shapes.count(), 3);
    QCOMPARE(shapes.model()->get(0), first);
    QCOMPARE(listed(shapes.coordinates()), listed(before));
    QCOMPARE(shapes.coordinatesModel()->count(), before.count());
    QCOMPARE(count.count(), 0);
    QVERIFY(!shapes.dirty());
}

QTEST_GUILESS_MAIN(MapMultiShapeTest)
#include "tst_MapMultiShape.moc"
