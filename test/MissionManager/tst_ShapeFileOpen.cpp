// KML files and shapefiles opened into the map shapes the way the editors and the fly
// view open them: read on a worker thread and put in place on the GUI thread. A file
// large enough to hold the thread for seconds leaves it turning meanwhile, and a small
// file, good or bad, gives the shape, the texts and the outcome the operator is used to.
// A load or a clear made while a file is still being read is not undone by its arrival.
// The fly view's overlay puts a file at its bound in place over several turns of the
// thread, and lets what it replaces (or a clear) go the same way; a change made meanwhile
// wins there too.

#include <memory>
#include <vector>

#include <shapefil.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include "KMLHelper.h"
#include "OrvMapCircle.h"
#include "OrvMapMultiShape.h"
#include "OrvMapPolygon.h"
#include "OrvMapPolyline.h"
#include "ShapeFileFixtures.h"
#include "ShapeFileHelper.h"
#include "Support/GuiThreadGaps.h"
#include "Utility/OrvQGeoCoordinate.h"
#include "VehicleTestSupport.h"

namespace {

// A closed ring of four vertices about 200 m across, the index-th of a grid of them
// round Zurich, as a mapping program exports the fields of a region.
QByteArray ringTuples(int index)
{
    const double lon = 8.0 + (index % 200) * 0.005;
    const double lat = 47.0 + (index / 200) * 0.005;
    QByteArray text;
    for (int i = 0; i <= 4; ++i) {
        const double a = -0.5 * M_PI * (i % 4);
        text += QByteArray::number(lon + 0.001 * std::cos(a), 'f', 4) + ','
                + QByteArray::number(lat + 0.001 * std::sin(a), 'f', 4) + ' ';
    }
    return text;
}

constexpr int kLargeShapes = 40000;

// The attributes such an export gives each shape.
QByteArray attributes(int index)
{
    return "<ExtendedData><Data name=\"id\"><value>" + QByteArray::number(index)
           + "</value></Data><Data name=\"crop\"><value>wheat</value></Data>"
             "<Data name=\"ha\"><value>4.2</value></Data></ExtendedData>";
}

const QByteArray kSquare = "8.50,47.30,0 8.50,47.31,0 8.51,47.31,0 8.51,47.30,0 8.50,47.30,0";
const QList<QGeoCoordinate> kBefore = { QGeoCoordinate(46.1, 7.1), QGeoCoordinate(46.2, 7.1), QGeoCoordinate(46.2, 7.2) };

// A shapefile of one polygon, a square of about 1 km, with its projection file.
QString writeShapefile(const QTemporaryDir& dir, const QString& name)
{
    return writeShapefile(dir, name, SHPT_POLYGON, { squarePart(47.0, 8.0) });
}

// What one open gave: its outcome, what the operator was told, and the shape.
struct Outcome {
    bool        arrived = false;
    bool        success = false;
    QStringList messages;
    int         vertices = 0;       // of the polygon or line; the overlay's coordinates
    int         kind = -1;          // readShapeType's values
    QString     kindError;
    qint64      longestGapMsecs = 0;
};

// Opens file into a fresh shape of the kind named by target (starting from kBefore for
// the polygon and the line) and waits for the outcome while the GUI thread's gaps are
// measured.
Outcome open(const QString& target, const QString& file, RecordingVehicleHost& host)
{
    Outcome outcome;
    const int before = host.appMessages.count();
    OrvMapPolygon polygon;
    polygon.appendVertices(kBefore);
    OrvMapPolyline polyline;
    polyline.appendVertices(kBefore);
    OrvMapMultiShape overlay;
    ShapeFileHelper helper;

    std::unique_ptr<QSignalSpy> done;
    GuiThreadGaps gaps;
    gaps.start();
    if (target == QLatin1String("polygon")) {
        done = std::make_unique<QSignalSpy>(&polygon, &OrvMapPolygon::kmlOrSHPFileOpened);
        polygon.openKMLOrSHPFile(file);
    } else if (target == QLatin1String("polyline")) {
        done = std::make_unique<QSignalSpy>(&polyline, &OrvMapPolyline::kmlFileOpened);
        polyline.openKMLFile(file);
    } else if (target == QLatin1String("overlay")) {
        done = std::make_unique<QSignalSpy>(&overlay, &OrvMapMultiShape::kmlFileOpened);
        overlay.openKMLFile(file);
    } else {
        done = std::make_unique<QSignalSpy>(&helper, &ShapeFileHelper::shapeTypeRead);
        helper.readShapeType(file);
    }
    for (int waited = 0; done->isEmpty() && waited < 60000; waited += 10) {
        QTest::qWait(10);
    }
    gaps.stop();

    outcome.longestGapMsecs = gaps.longestMsecs();
    outcome.arrived = done->count() == 1;
    if (!outcome.arrived) {
        return outcome;
    }
    if (target == QLatin1String("shapeType")) {
        outcome.success = done->first().at(0).toString() == file;
        const QVariantList info = done->first().at(1).toList();
        outcome.kind = info.value(0).toInt();
        outcome.kindError = info.value(1).toString();
    } else {
        outcome.success = done->first().at(0).toBool();
    }
    outcome.messages = host.appMessages.mid(before);
    outcome.vertices = target == QLatin1String("polygon")    ? polygon.count()
                       : target == QLatin1String("polyline") ? polyline.count()
                                                             : overlay.coordinates().count();
    return outcome;
}

// What an overlay shows: its shapes (class and path of each), its flat coordinates and
// the coordinates of its point objects.
struct OverlayContent {
    int                             count = 0;
    QStringList                     classes;
    QList<QList<QGeoCoordinate>>    paths;
    QList<QGeoCoordinate>           coordinates;
    QList<QGeoCoordinate>           modelCoordinates;
};

QList<QGeoCoordinate> listed(const QVariantList& variants)
{
    QList<QGeoCoordinate> list;
    list.reserve(variants.count());
    for (const QVariant& variant : variants) {
        list << variant.value<QGeoCoordinate>();
    }
    return list;
}

OverlayContent contentOf(OrvMapMultiShape& overlay)
{
    OverlayContent content;
    content.count = overlay.count();
    for (int i = 0; i < overlay.model()->count(); ++i) {
        QObject* shape = overlay.model()->get(i);
        content.classes << QString::fromLatin1(shape->metaObject()->className());
        if (auto* polygon = qobject_cast<OrvMapPolygon*>(shape)) {
            content.paths << polygon->coordinateList();
        } else if (auto* line = qobject_cast<OrvMapPolyline*>(shape)) {
            content.paths << line->coordinateList();
        } else if (auto* circle = qobject_cast<OrvMapCircle*>(shape)) {
            content.paths << listed(circle->coordinates());
        }
    }
    content.coordinates = listed(overlay.coordinates());
    QmlObjectListModel* model = overlay.coordinatesModel();
    for (int i = 0; i < model->count(); ++i) {
        content.modelCoordinates << model->value<OrvQGeoCoordinate*>(i)->coordinate();
    }
    return content;
}

// Files at the overlay's bound of 100,000 vertices, as the fly view is given them: the
// fields of a region, one long survey outline, the tracks of a season, a point survey.
QByteArray fieldsAtTheBound()
{
    QByteArray placemarks;
    for (int i = 0; i < 25000; ++i) {
        placemarks += kmlPolygon(ringTuples(i));       // four vertices and the closing one
    }
    return kmlDocument(placemarks);
}

QByteArray outlineAtTheBound()
{
    QByteArray ring;
    for (int i = 0; i <= 100000; ++i) {
        const double a = 2 * M_PI * (i % 100000) / 100000;
        ring += QByteArray::number(8.5 + 0.2 * std::cos(a), 'f', 7) + ',' + QByteArray::number(47.3 + 0.1 * std::sin(a), 'f', 7)
                + ' ';
    }
    return kmlDocument(kmlPolygon(ring));
}

QByteArray tracksAtTheBound()
{
    QByteArray placemarks;
    for (int i = 0; i < 20000; ++i) {
        placemarks += kmlLine(ringTuples(i));          // five points
    }
    return kmlDocument(placemarks);
}

QByteArray pointsAtTheBound()
{
    QByteArray placemarks;
    for (int i = 0; i < 100000; ++i) {
        placemarks += kmlPoint(QByteArray::number(8.0 + (i % 400) * 0.001, 'f', 3) + ','
                               + QByteArray::number(47.0 + (i / 400) * 0.001, 'f', 3));
    }
    return kmlDocument(placemarks);
}

} // namespace

class ShapeFileOpenTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void largeFileKeepsTheGuiThreadTurning_data();
    void largeFileKeepsTheGuiThreadTurning();
    void smallFileAsBefore_data();
    void smallFileAsBefore();
    void laterChangeIsNotUndone_data();
    void laterChangeIsNotUndone();
    void overlayAtItsBoundKeepsTheGuiThreadTurning_data();
    void overlayAtItsBoundKeepsTheGuiThreadTurning();
    void changeWhileTheOverlayIsPutInPlace_data();
    void changeWhileTheOverlayIsPutInPlace();

private:
    QString _write(const QString& name, const QByteArray& contents);

    QTemporaryDir   _dir;
    QString         _largePolygon;
    QString         _largeLine;
    QHash<QString, QString> _bound;     // the files at the overlay's bound, by what they hold
};

QString ShapeFileOpenTest::_write(const QString& name, const QByteArray& contents)
{
    const QString path = _dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        return QString();
    }
    return path;
}

void ShapeFileOpenTest::initTestCase()
{
    QVERIFY(_dir.isValid());
    // 40,000 shapes of five tuples with their attributes (some 14 MB), read whole whichever
    // part of them is used.
    QByteArray polygons;
    QByteArray lines;
    for (int i = 0; i < kLargeShapes; ++i) {
        polygons += kmlPolygon(ringTuples(i)).replace("<Placemark>", "<Placemark>" + attributes(i));
        lines += kmlLine(ringTuples(i)).replace("<Placemark>", "<Placemark>" + attributes(i));
    }
    _largePolygon = _write(QStringLiteral("large-polygons.kml"), kmlDocument(polygons));
    _largeLine = _write(QStringLiteral("large-lines.kml"), kmlDocument(lines));
    QVERIFY(!_largePolygon.isEmpty() && !_largeLine.isEmpty());

    _bound.insert(QStringLiteral("fields"), _write(QStringLiteral("bound-fields.kml"), fieldsAtTheBound()));
    _bound.insert(QStringLiteral("outline"), _write(QStringLiteral("bound-outline.kml"), outlineAtTheBound()));
    _bound.insert(QStringLiteral("tracks"), _write(QStringLiteral("bound-tracks.kml"), tracksAtTheBound()));
    _bound.insert(QStringLiteral("points"), _write(QStringLiteral("bound-points.kml"), pointsAtTheBound()));
    for (const QString& path : qAsConst(_bound)) {
        QVERIFY(!path.isEmpty());
    }
}

void ShapeFileOpenTest::largeFileKeepsTheGuiThreadTurning_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("line");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("vertices");

    QTest::newRow("area of a survey, structure or fence") << "polygon" << false << true
        << "The file holds 40000 polygons; polygon 1 was used and the others were not loaded." << 4;
    QTest::newRow("corridor line") << "polyline" << true << true
        << "The file holds 40000 lines; line 1 was used and the others were not loaded." << 5;
    QTest::newRow("fly view overlay, over its bound") << "overlay" << false << false
        << "KML file load failed. The file holds more than 100000 vertices; at most 100000 are read." << 0;
    QTest::newRow("shape kind for the fly view") << "shapeType" << true << true << QString() << 0;
}

// The reads of these files take the worker a second or more; the GUI thread goes on
// with its events meanwhile (a gap of a few hundred milliseconds allows for a loaded
// machine) and the outcome is the one a direct load gives.
void ShapeFileOpenTest::largeFileKeepsTheGuiThreadTurning()
{
    QFETCH(QString, target);
    QFETCH(bool, line);
    QFETCH(bool, success);
    QFETCH(QString, message);
    QFETCH(int, vertices);

    RecordingVehicleHost host;
    const QString file = line ? _largeLine : _largePolygon;
    const Outcome outcome = open(target, file, host);
    QVERIFY(outcome.arrived);
    QVERIFY2(outcome.longestGapMsecs < 300,
             qPrintable(QStringLiteral("the GUI thread stood still for %1 ms").arg(outcome.longestGapMsecs)));
    QCOMPARE(outcome.messages, message.isEmpty() ? QStringList() : QStringList{ message });
    QCOMPARE(outcome.success, success);
    if (target == QLatin1String("shapeType")) {
        QCOMPARE(outcome.kind, int(ShapeFileHelper::Polyline));
        QCOMPARE(outcome.kindError, QString());
        return;
    }
    QCOMPARE(outcome.messages, QStringList{ message });
    QCOMPARE(outcome.vertices, vertices);
}

void ShapeFileOpenTest::smallFileAsBefore_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");   // empty: no such file
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");       // %1: the file's path
    QTest::addColumn<int>("vertices");

    const QByteArray two = kmlDocument(kmlPolygon(kSquare) + kmlPolygon("9.0,47.0 9.0,47.1 9.1,47.1 9.0,47.0"));
    QTest::newRow("polygon: one area") << "polygon" << "area.kml" << kmlDocument(kmlPolygon(kSquare)) << true << QString() << 4;
    QTest::newRow("polygon: the first of two") << "polygon" << "two.kml" << two << true
        << "The file holds 2 polygons; polygon 1 was used and the others were not loaded." << 4;
    QTest::newRow("polygon: a shapefile") << "polygon" << "square.shp" << QByteArray("shp") << true << QString() << 4;
    QTest::newRow("polygon: no polygon") << "polygon" << "line.kml" << kmlDocument(kmlLine(kSquare)) << false
        << "KML file load failed. Unable to find Polygon node in KML" << kBefore.count();
    QTest::newRow("polygon: a bad tuple") << "polygon" << "bad.kml" << kmlDocument(kmlPolygon("8.5,47.3 north 8.6,47.4")) << false
        << "KML file load failed. Invalid coordinate in KML: north" << kBefore.count();
    QTest::newRow("polygon: no such file") << "polygon" << "absent.kml" << QByteArray() << false
        << "KML file load failed. File not found: %1" << kBefore.count();
    QTest::newRow("polygon: not a shape file") << "polygon" << "area.txt" << kmlDocument(kmlPolygon(kSquare)) << false
        << "Shape file load failed. Unsupported file type. Only .kml and .shp are supported." << kBefore.count();
    QTest::newRow("polyline: a line") << "polyline" << "line.kml" << kmlDocument(kmlLine(kSquare)) << true << QString() << 5;
    QTest::newRow("polyline: no line") << "polyline" << "area.kml" << kmlDocument(kmlPolygon(kSquare)) << false
        << "KML file load failed. Unable to find LineString node in KML" << kBefore.count();
    QTest::newRow("overlay: two areas") << "overlay" << "two.kml" << two << true << QString() << 7;
    QTest::newRow("overlay: points") << "overlay" << "points.kml"
        << kmlDocument(kmlPoint("8.5,47.3") + kmlPoint("8.6,47.4") + kmlPoint("8.7,47.5")) << true << QString() << 3;
    QTest::newRow("overlay: a shapefile") << "overlay" << "square.shp" << QByteArray("shp") << true << QString() << 4;
    QTest::newRow("overlay: no shapes, nothing said") << "overlay" << "names.kml"
        << kmlDocument("<Placemark><name>Only a name</name></Placemark>") << false << QString() << 0;
    QTest::newRow("overlay: a bad point") << "overlay" << "bad.kml" << kmlDocument(kmlPoint("8.5,north")) << false
        << "KML file load failed. Invalid coordinate in KML: 8.5,north" << 0;
    QTest::newRow("kind: no such file") << "shapeType" << "absent.kml" << QByteArray() << true
        << "KML file load failed. File not found: %1" << 0;
    QTest::newRow("kind: not a shape file") << "shapeType" << "area.txt" << kmlDocument(kmlPolygon(kSquare)) << true
        << "Shape file load failed. Unsupported file type. Only .kml and .shp are supported." << 0;
    QTest::newRow("kind: points") << "shapeType" << "points.kml" << kmlDocument(kmlPoint("8.5,47.3")) << true << QString() << 0;
}

void ShapeFileOpenTest::smallFileAsBefore()
{
    QFETCH(QString, target);
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(bool, success);
    QFETCH(QString, message);
    QFETCH(int, vertices);

    const QString tag = QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(':'), 0, 0);
    QDir().mkpath(_dir.filePath(tag));
    const QString file = contents.isEmpty()       ? _dir.filePath(tag + QLatin1Char('/') + name)
                         : name.endsWith(".shp") ? writeShapefile(_dir, tag + QLatin1String("/square"))
                                                 : _write(tag + QLatin1Char('/') + name, contents);
    QVERIFY(!file.isEmpty());
    if (message.contains(QLatin1String("%1"))) {
        message = message.arg(file);
    }

    RecordingVehicleHost host;
    const Outcome outcome = open(target, file, host);
    QVERIFY(outcome.arrived);
    QCOMPARE(outcome.success, success);
    if (target == QLatin1String("shapeType")) {
        const ShapeFileHelper::ShapeType kind = name == QLatin1String("points.kml") ? ShapeFileHelper::Point
                                                                                    : ShapeFileHelper::Error;
        QCOMPARE(outcome.kind, int(kind));
        QCOMPARE(outcome.kindError, message);
        QCOMPARE(host.appMessages, QStringList());
        return;
    }
    QCOMPARE(outcome.messages, message.isEmpty() ? QStringList() : QStringList{ message });
    QCOMPARE(outcome.vertices, vertices);
}

// A direct load, a plan's shape or a clear made while a file is still being read is the
// operator's later word: the file's arrival changes nothing and tells nothing.
void ShapeFileOpenTest::laterChangeIsNotUndone_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("change");
    QTest::newRow("polygon, a direct load") << "polygon" << "load";
    QTest::newRow("polygon, the plan's area") << "polygon" << "plan";
    QTest::newRow("polyline, a direct load") << "polyline" << "load";
    QTest::newRow("polyline, the plan's line") << "polyline" << "plan";
    QTest::newRow("overlay, a direct load") << "overlay" << "load";
    QTest::newRow("overlay, cleared") << "overlay" << "clear";
}

void ShapeFileOpenTest::laterChangeIsNotUndone()
{
    QFETCH(QString, target);
    QFETCH(QString, change);

    // The large files' shapes would come with a note: an arrival that counted would say so.
    const QString small = _write(QStringLiteral("later.kml"), kmlDocument(kmlPolygon(kSquare) + kmlLine(kSquare)));
    QVERIFY(!small.isEmpty());
    RecordingVehicleHost host;
    QJsonObject plan;
    QJsonArray ring;
    for (const QGeoCoordinate& c : kBefore) {
        ring.append(QJsonArray{ c.latitude(), c.longitude() });
    }
    plan[OrvMapPolygon::jsonPolygonKey] = ring;
    plan[OrvMapPolyline::jsonPolylineKey] = ring;
    QString error;

    int count = -1;
    std::unique_ptr<QSignalSpy> opened;
    OrvMapPolygon polygon;
    OrvMapPolyline polyline;
    OrvMapMultiShape overlay;
    if (target == QLatin1String("polygon")) {
        opened = std::make_unique<QSignalSpy>(&polygon, &OrvMapPolygon::kmlOrSHPFileOpened);
        polygon.openKMLOrSHPFile(_largePolygon);
        QVERIFY(change == QLatin1String("load") ? polygon.loadKMLOrSHPFile(small) : polygon.loadFromJson(plan, true, error));
        count = polygon.count();
    } else if (target == QLatin1String("polyline")) {
        opened = std::make_unique<QSignalSpy>(&polyline, &OrvMapPolyline::kmlFileOpened);
        polyline.openKMLFile(_largeLine);
        QVERIFY(change == QLatin1String("load") ? polyline.loadKMLFile(small) : polyline.loadFromJson(plan, true, error));
        count = polyline.count();
    } else {
        opened = std::make_unique<QSignalSpy>(&overlay, &OrvMapMultiShape::kmlFileOpened);
        overlay.openKMLFile(_largePolygon);
        if (change == QLatin1String("load")) {
            QVERIFY(overlay.loadKMLFile(small));
        } else {
            overlay.clear();
        }
        count = overlay.coordinates().count();
    }
    QVERIFY(count > 0 || change == QLatin1String("clear"));
    const QStringList messages = host.appMessages;

    // The read done, and its arrival handled.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    QTest::qWait(50);
    QCOMPARE(opened->count(), 0);
    QCOMPARE(host.appMessages, messages);
    QCOMPARE(target == QLatin1String("polygon")    ? polygon.count()
             : target == QLatin1String("polyline") ? polyline.count()
                                                   : overlay.coordinates().count(),
             count);
}

void ShapeFileOpenTest::overlayAtItsBoundKeepsTheGuiThreadTurning_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("shapeClass");
    QTest::addColumn<int>("shapes");

    QTest::newRow("25,000 fields") << "fields" << "OrvMapPolygon" << 25000;
    QTest::newRow("one outline of 100,000 vertices") << "outline" << "OrvMapPolygon" << 1;
    QTest::newRow("20,000 tracks") << "tracks" << "OrvMapPolyline" << 20000;
    QTest::newRow("100,000 points") << "points" << "OrvMapCircle" << 1;
}

// A file at the overlay's bound is put in place without holding the GUI thread for the
// time a direct load of it spends after the read, and shows just what the direct load
// shows. Opened again, it replaces itself the same way; and the overlay is cleared so.
void ShapeFileOpenTest::overlayAtItsBoundKeepsTheGuiThreadTurning()
{
    QFETCH(QString, file);
    QFETCH(QString, shapeClass);
    QFETCH(int, shapes);
    const QString path = _bound.value(file);

    // The reads a direct load makes of the file, for its kind of shape and for the shapes.
    RecordingVehicleHost host;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(int(KMLHelper::shapeInfo(path).shapeType),
             int(shapeClass == QLatin1String("OrvMapPolygon")    ? ShapeFileHelper::Polygon
                 : shapeClass == QLatin1String("OrvMapPolyline") ? ShapeFileHelper::Polyline
                                                                 : ShapeFileHelper::Point));
    const KMLHelper::MultiShapeResult read = shapeClass == QLatin1String("OrvMapPolygon")
        ? KMLHelper::loadMultiPolygonFromFile(path)
        : shapeClass == QLatin1String("OrvMapPolyline") ? KMLHelper::loadMultiPolylineFromFile(path)
                                                        : KMLHelper::loadMultiCircleFromFile(path);
    const qint64 readMsecs = clock.elapsed();
    QCOMPARE(read.second, QString());
    // What the direct load does past its reads, in the thread's processor time (which a
    // busy machine does not stretch): the shapes read made on an overlay of their own (the
    // whole load less the reads is too near the reads' own spread to measure by).
    OrvMapMultiShape direct;
    const QVector<QList<QGeoCoordinate>> readShapes = read.first.toVector();
    const double putInPlaceFrom = GuiThreadGaps::threadCpuMsecs();
    if (shapeClass == QLatin1String("OrvMapPolygon")) {
        direct.append<OrvMapPolygon>(readShapes);
    } else if (shapeClass == QLatin1String("OrvMapPolyline")) {
        direct.append<OrvMapPolyline>(readShapes);
    } else {
        direct.append<OrvMapCircle>(readShapes);
    }
    const double putInPlaceMsecs = GuiThreadGaps::threadCpuMsecs() - putInPlaceFrom;
    OrvMapMultiShape loaded;
    QVERIFY(loaded.loadKMLFile(path));
    const QStringList loadMessages = host.appMessages;
    host.appMessages.clear();

    const OverlayContent expected = contentOf(loaded);
    QCOMPARE(expected.count, shapes);
    QCOMPARE(expected.coordinates.count(), KMLHelper::kMaxOverlayVertices);
    QCOMPARE(expected.classes, QStringList() << QVector<QString>(shapes, shapeClass).toList());

    OrvMapMultiShape opened;
    QSignalSpy done(&opened, &OrvMapMultiShape::kmlFileOpened);
    // The shapes and the flat coordinate objects are the overlay's children; once the
    // objects of a file replaced or cleared are deleted, only those shown are left.
    const auto shownAlone = [&]() { return opened.children().count() == opened.count() + opened.coordinates().count(); };
    for (const QString& step : { QStringLiteral("open"), QStringLiteral("open again"), QStringLiteral("clear") }) {
        done.clear();
        GuiThreadGaps gaps(1);
        gaps.start();
        if (step == QLatin1String("clear")) {
            opened.clear();
            QCOMPARE(opened.count(), 0);
        } else {
            opened.openKMLFile(path);
            QVERIFY(done.wait(60000));
            // The map fits itself to the shapes when told of them: they are all there by then.
            QCOMPARE(done.count(), 1);
            QCOMPARE(done.first().at(0).toBool(), true);
            QCOMPARE(opened.count(), shapes);
            QCOMPARE(opened.coordinates().count(), KMLHelper::kMaxOverlayVertices);
        }
        QTRY_VERIFY_WITH_TIMEOUT(shownAlone(), 30000);
        gaps.stop();
        qInfo("%s: longest turn %lld ms, %.1f ms of processor time; a direct load: %.1f ms past its reads of %lld ms",
              qPrintable(step), gaps.longestMsecs(), gaps.longestCpuMsecs(), putInPlaceMsecs, readMsecs);
        // At the end of a clear the allocator hands the memory of the whole file back to
        // the system in one go, which no slicing splits: the clear is allowed half of the
        // direct load's share, not a third.
        const int share = step == QLatin1String("clear") ? 2 : 3;
        QVERIFY2(gaps.longestCpuMsecs() * share < putInPlaceMsecs,
                 qPrintable(QStringLiteral("%1: the GUI thread worked %2 ms between two turns; a direct load spent %3 ms past its reads")
                                .arg(step)
                                .arg(gaps.longestCpuMsecs())
                                .arg(putInPlaceMsecs)));
        if (step == QLatin1String("clear")) {
            QVERIFY(opened.children().isEmpty());
            break;
        }
        QCOMPARE(host.appMessages, loadMessages);
        host.appMessages.clear();

        const OverlayContent content = contentOf(opened);
        QCOMPARE(content.count, expected.count);
        QCOMPARE(content.classes, expected.classes);
        QCOMPARE(content.paths, expected.paths);
        QCOMPARE(content.coordinates, expected.coordinates);
        QCOMPARE(content.modelCoordinates, expected.modelCoordinates);
        for (int i = 0; i < opened.model()->count(); ++i) {
            QCOMPARE(opened.model()->get(i)->parent(), &opened);
        }
        QCOMPARE(opened.dirty(), loaded.dirty());
    }
}

void ShapeFileOpenTest::changeWhileTheOverlayIsPutInPlace_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("change");

    QTest::newRow("fields, cleared") << "fields" << "clear";
    QTest::newRow("fields, a direct load") << "fields" << "load";
    QTest::newRow("fields, a later open") << "fields" << "open";
    QTest::newRow("fields, the overlay destroyed") << "fields" << "destroy";
    QTest::newRow("points, cleared") << "points" << "clear";
    QTest::newRow("points, a later open") << "points" << "open";
    QTest::newRow("points, the overlay destroyed") << "points" << "destroy";
}

// The file has been read and its shapes are being put in place when the operator clears
// the overlay, loads or opens another file, or leaves the view: what the operator did
// last is what stays, the earlier file shows nothing and tells nothing, and what it had
// put in place so far goes.
void ShapeFileOpenTest::changeWhileTheOverlayIsPutInPlace()
{
    QFETCH(QString, file);
    QFETCH(QString, change);

    const QString small = _write(QStringLiteral("during.kml"), kmlDocument(kmlPolygon(kSquare) + kmlPolygon(kSquare)));
    QVERIFY(!small.isEmpty());
    RecordingVehicleHost host;
    auto overlay = std::make_unique<OrvMapMultiShape>();
    QVERIFY(overlay->loadKMLFile(small));
    const int before = overlay->children().count();
    QSignalSpy opened(overlay.get(), &OrvMapMultiShape::kmlFileOpened);

    // Past the read, the overlay's new objects appear before the open is told done: the
    // change comes then.
    QList<QPointer<QObject>> putInPlace;
    bool changed = false;
    QTimer watch;
    watch.setInterval(1);
    connect(&watch, &QTimer::timeout, this, [&]() {
        if (changed || !overlay || overlay->children().count() <= before + 2 || !opened.isEmpty()) {
            return;
        }
        changed = true;
        for (QObject* child : overlay->children()) {
            putInPlace << child;
        }
        if (change == QLatin1String("clear")) {
            overlay->clear();
        } else if (change == QLatin1String("load")) {
            overlay->loadKMLFile(small);
        } else if (change == QLatin1String("open")) {
            overlay->openKMLFile(small);
        } else {
            overlay.reset();
        }
    });
    watch.start();
    overlay->openKMLFile(_bound.value(file));
    // Until the change has been made (or the open has been told done without it) and a
    // later open has been told done.
    const auto settled = [&]() {
        return changed ? change != QLatin1String("open") || !overlay || !opened.isEmpty() : !opened.isEmpty();
    };
    for (int waited = 0; waited < 60000 && !settled(); waited += 10) {
        QTest::qWait(10);
    }
    QVERIFY2(changed, "the overlay was never seen part way through putting the file in place");
    // Time for anything of the earlier file still to come.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    QTest::qWait(300);
    watch.stop();

    QCOMPARE(host.appMessages, QStringList());
    if (change == QLatin1String("destroy")) {
        QVERIFY(!overlay);
    } else {
        const OverlayContent content = contentOf(*overlay);
        QCOMPARE(opened.count(), change == QLatin1String("open") ? 1 : 0);
        if (change == QLatin1String("open")) {
            QCOMPARE(opened.first().at(0).toBool(), true);
        }
        QCOMPARE(content.count, change == QLatin1String("clear") ? 0 : 2);
        QCOMPARE(content.coordinates.count(), change == QLatin1String("clear") ? 0 : 8);
        QCOMPARE(content.modelCoordinates, content.coordinates);
        // Nothing of the earlier file is left behind: the overlay's children are the
        // shapes and the coordinate objects it shows.
        QTRY_COMPARE_WITH_TIMEOUT(overlay->children().count(), content.count + content.coordinates.count(), 30000);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int left = 0;
    for (const QPointer<QObject>& object : qAsConst(putInPlace)) {
        left += object.isNull() ? 0 : 1;
    }
    QCOMPARE(left, 0);
}

QTEST_MAIN(ShapeFileOpenTest)
#include "tst_ShapeFileOpen.moc"
