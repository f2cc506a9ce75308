// GPX import: the points of files written by GDAL's ogr2ogr (waypoints, routes, tracks
// with elevations), small edits of those files that break them, and the mission built
// from the points: a take-off for vehicles that take off, then one waypoint per point at
// a height that is told to the operator.

#include "PlanItemTestSupport.h"
#include "PlanTransferSupport.h"

#include "GPXImporter.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtTest/QtTest>

#include <memory>

namespace {

// One GeoJSON feature of a source layer: a point, or a line of points.
QJsonObject pointFeature(double lat, double lon, const QVariant& ele = QVariant())
{
    QJsonObject properties;
    if (ele.isValid()) {
        properties.insert(QStringLiteral("ele"), ele.toDouble());   // GDAL writes a waypoint's "ele" from this field
    }
    return QJsonObject {
        { QStringLiteral("type"), QStringLiteral("Feature") },
        { QStringLiteral("properties"), properties },
        { QStringLiteral("geometry"), QJsonObject { { QStringLiteral("type"), QStringLiteral("Point") },
                                                    { QStringLiteral("coordinates"), QJsonArray { lon, lat } } } },
    };
}

// A line with elevations; as a multi-line GDAL writes it as a track, as a line as a route.
QJsonObject lineFeature(const QList<QGeoCoordinate>& points, bool track)
{
    QJsonArray coordinates;
    for (const QGeoCoordinate& point : points) {
        coordinates.append(QJsonArray { point.longitude(), point.latitude(), point.altitude() });
    }
    return QJsonObject {
        { QStringLiteral("type"), QStringLiteral("Feature") },
        { QStringLiteral("properties"), QJsonObject() },
        { QStringLiteral("geometry"),
          QJsonObject { { QStringLiteral("type"), track ? QStringLiteral("MultiLineString") : QStringLiteral("LineString") },
                        { QStringLiteral("coordinates"), track ? QJsonArray { coordinates } : coordinates } } },
    };
}

QList<QGeoCoordinate> trackPoints(int count)
{
    QList<QGeoCoordinate> points;
    for (int i = 0; i < count; ++i) {
        points << QGeoCoordinate(47.30 + i * 0.0001, 8.50 + i * 0.0002, 600.0 + i * 0.25);
    }
    return points;
}

// The source layers of a fixture, in the order ogr2ogr writes them to the GPX file.
struct Layers {
    QList<QJsonObject> waypoints;
    QList<QJsonObject> routes;
    QList<QJsonObject> tracks;
};

} // namespace

Q_DECLARE_METATYPE(QList<QGeoCoordinate>)

class GPXImportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void pointsRead_data();
    void pointsRead();
    void brokenFiles_data();
    void brokenFiles();
    void pointKinds();
    void missionFromTheFile();
    void noTakeoffForARover();
    void homeAtTheFirstPointsElevation_data();
    void homeAtTheFirstPointsElevation();
    void planeClimbsOutTowardsTheFirstPoint();
    void openingTellsWhatWasImported();
    void noPointNoMission_data();
    void noPointNoMission();
    void longTrack();
    void startsWhereTheVehicleIs_data();
    void startsWhereTheVehicleIs();
    void endActionChangeIsTold();

private:
    QString _ogrGpx(const QString& name, const Layers& layers);
    QString _edited(const QString& source, const QString& name, const std::function<QString(QString)>& edit);
    QString _fixture(const QString& name);
    void _compare(const QList<QGeoCoordinate>& actual, const QList<QGeoCoordinate>& expected);

    // A fake vehicle over UDP loopback, its home reported: started once.
    PlanStation* _station();

    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    std::unique_ptr<PlanStation> _connected;
    Vehicle* _quad = nullptr;
    QTemporaryDir _dir;
};

void GPXImportTest::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("ogr2ogr")).isEmpty()) {
        QSKIP("ogr2ogr (gdal-bin) is not installed: scripts/deps.sh installs it");
    }
    QVERIFY(_dir.isValid());
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
    _quad = _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
}

void GPXImportTest::cleanupTestCase()
{
    _connected.reset();
    _tree.reset();
    _bed.stop();
}

void GPXImportTest::init()
{
    _bed.resetForEditing();
}

// Writes the layers as GeoJSON files and has ogr2ogr make a GPX file of them.
QString GPXImportTest::_ogrGpx(const QString& name, const Layers& layers)
{
    const QString dir = _dir.filePath(name);
    QDir().mkpath(dir);
    QString vrt = QStringLiteral("<OGRVRTDataSource>\n");
    const QList<QPair<QString, QList<QJsonObject>>> all = {
        { QStringLiteral("waypoints"), layers.waypoints },
        { QStringLiteral("routes"), layers.routes },
        { QStringLiteral("tracks"), layers.tracks },
    };
    for (const auto& layer : all) {
        if (layer.second.isEmpty()) {
            continue;
        }
        QJsonArray features;
        for (const QJsonObject& feature : layer.second) {
            features.append(feature);
        }
        QFile source(dir + QLatin1Char('/') + layer.first + QStringLiteral(".geojson"));
        if (!source.open(QIODevice::WriteOnly)) {
            return QString();
        }
        source.write(QJsonDocument(QJsonObject { { QStringLiteral("type"), QStringLiteral("FeatureCollection") },
                                                 { QStringLiteral("features"), features } })
                         .toJson());
        vrt += QStringLiteral("  <OGRVRTLayer name=\"%1\"><SrcDataSource>%2</SrcDataSource><SrcLayer>%1</SrcLayer></OGRVRTLayer>\n")
                   .arg(layer.first, source.fileName());
    }
    vrt += QStringLiteral("</OGRVRTDataSource>\n");
    QFile vrtFile(dir + QStringLiteral("/layers.vrt"));
    if (!vrtFile.open(QIODevice::WriteOnly)) {
        return QString();
    }
    vrtFile.write(vrt.toUtf8());
    vrtFile.close();

    const QString gpx = dir + QStringLiteral(".gpx");
    QFile::remove(gpx);
    QProcess ogr;
    ogr.start(QStringLiteral("ogr2ogr"), { QStringLiteral("-f"), QStringLiteral("GPX"), gpx, vrtFile.fileName() });
    if (!ogr.waitForFinished(60000) || ogr.exitCode() != 0 || !QFile::exists(gpx)) {
        qWarning() << "ogr2ogr failed:" << ogr.readAllStandardError();
        return QString();
    }
    return gpx;
}

// A copy of a GPX file with its text changed.
QString GPXImportTest::_edited(const QString& source, const QString& name, const std::function<QString(QString)>& edit)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return QString();
    }
    const QString text = QString::fromUtf8(in.readAll());
    const QString edited = edit(text);
    if (edited == text) {
        qWarning() << "the edit of" << name << "changed nothing";
        return QString();
    }
    const QString path = _dir.filePath(name + QStringLiteral(".gpx"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return QString();
    }
    out.write(edited.toUtf8());
    return path;
}

QString GPXImportTest::_fixture(const QString& name)
{
    const QList<QGeoCoordinate> track = { { 47.30, 8.50, 600.0 }, { 47.31, 8.51, 610.25 }, { 47.32, 8.52, 620.0 } };
    const QList<QGeoCoordinate> route = { { 46.0, 9.0, 100.0 }, { 46.1, 9.1, 110.0 } };
    const Layers waypoints { { pointFeature(47.37, 8.55, 512.5), pointFeature(47.38, 8.56) }, {}, {} };
    const Layers mixed { { pointFeature(47.37, 8.55, 512.5), pointFeature(47.38, 8.56) }, { lineFeature(route, false) },
                         { lineFeature(track, true) } };

    if (name == QLatin1String("waypoints")) {
        return _ogrGpx(name, waypoints);
    }
    if (name == QLatin1String("track")) {
        return _ogrGpx(name, Layers { {}, {}, { lineFeature(track, true) } });
    }
    if (name == QLatin1String("mixed")) {
        return _ogrGpx(name, mixed);
    }
    if (name == QLatin1String("route only")) {
        return _ogrGpx(name, Layers { {}, { lineFeature(route, false) }, {} });
    }
    if (name == QLatin1String("route without positions")) {
        return _edited(_fixture(QStringLiteral("route only")), name, [](QString text) {
            return text.replace(QStringLiteral(" lat=\""), QStringLiteral(" latitude=\""));
        });
    }
    if (name == QLatin1String("long track")) {
        return _ogrGpx(name, Layers { {}, {}, { lineFeature(trackPoints(500), true) } });
    }
    // Edits of the track file.
    const QString trackFile = _ogrGpx(QStringLiteral("track for ") + name, Layers { {}, {}, { lineFeature(track, true) } });
    if (name == QLatin1String("prefixed")) {
        // The same document with every element in a "g:" prefixed namespace.
        return _edited(trackFile, name, [](QString text) {
            text.replace(QRegularExpression(QStringLiteral("<(/?)(?!\\?)")), QStringLiteral("<\\1g:"));
            text.replace(QStringLiteral("xmlns=\""), QStringLiteral("xmlns:g=\""));
            return text;
        });
    }
    if (name == QLatin1String("latitude no number")) {
        return _edited(trackFile, name, [](QString text) {
            return text.replace(QStringLiteral("lat=\"47.31\""), QStringLiteral("lat=\"north\""));
        });
    }
    if (name == QLatin1String("no longitude")) {
        return _edited(trackFile, name, [](QString text) {
            return text.replace(QStringLiteral(" lon=\"8.52\""), QString());
        });
    }
    if (name == QLatin1String("two elevations")) {
        return _edited(trackFile, name, [](QString text) {
            return text.replace(QStringLiteral("<ele>600.0</ele>"), QStringLiteral("<ele>1.5</ele><name>x</name><ele>601.5</ele>"));
        });
    }
    if (name == QLatin1String("elevation no number")) {
        return _edited(trackFile, name, [](QString text) {
            return text.replace(QStringLiteral("<ele>610.25</ele>"), QStringLiteral("<ele>high</ele>"));
        });
    }
    if (name == QLatin1String("cut inside a point")) {
        // The file ends after the second point's elevation: the first point was complete.
        return _edited(trackFile, name, [](QString text) {
            return text.left(text.indexOf(QStringLiteral("<ele>610.25</ele>")) + int(qstrlen("<ele>610.25</ele>")));
        });
    }
    if (name == QLatin1String("unclosed element")) {
        return _edited(trackFile, name, [](QString text) {
            return text.replace(QStringLiteral("</trkpt>"), QStringLiteral("</trk>"));
        });
    }
    return QString();
}

void GPXImportTest::_compare(const QList<QGeoCoordinate>& actual, const QList<QGeoCoordinate>& expected)
{
    QCOMPARE(actual.count(), expected.count());
    for (int i = 0; i < actual.count(); ++i) {
        QCOMPARE(actual[i].latitude(), expected[i].latitude());
        QCOMPARE(actual[i].longitude(), expected[i].longitude());
        QCOMPARE(actual[i].altitude(), expected[i].altitude());
    }
}

void GPXImportTest::pointsRead_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QList<QGeoCoordinate>>("points");

    QTest::newRow("waypoints, one without elevation")
        << "waypoints" << QList<QGeoCoordinate> { { 47.37, 8.55, 512.5 }, { 47.38, 8.56, 0.0 } };
    QTest::newRow("track with elevations")
        << "track" << QList<QGeoCoordinate> { { 47.30, 8.50, 600.0 }, { 47.31, 8.51, 610.25 }, { 47.32, 8.52, 620.0 } };
    // Waypoints, route points and track points in document order.
    QTest::newRow("waypoints, route and track")
        << "mixed" << QList<QGeoCoordinate> { { 47.37, 8.55, 512.5 }, { 47.38, 8.56, 0.0 }, { 46.0, 9.0, 100.0 },
                                               { 46.1, 9.1, 110.0 }, { 47.30, 8.50, 600.0 },
                                               { 47.31, 8.51, 610.25 }, { 47.32, 8.52, 620.0 } };
    QTest::newRow("namespace prefix")
        << "prefixed" << QList<QGeoCoordinate> { { 47.30, 8.50, 600.0 }, { 47.31, 8.51, 610.25 }, { 47.32, 8.52, 620.0 } };
    QTest::newRow("latitude no number: point dropped")
        << "latitude no number" << QList<QGeoCoordinate> { { 47.30, 8.50, 600.0 }, { 47.32, 8.52, 620.0 } };
    QTest::newRow("no longitude: point dropped")
        << "no longitude" << QList<QGeoCoordinate> { { 47.30, 8.50, 600.0 }, { 47.31, 8.51, 610.25 } };
    QTest::newRow("two elevations: the last counts")
        << "two elevations" << QList<QGeoCoordinate> { { 47.30, 8.50, 601.5 }, { 47.31, 8.51, 610.25 }, { 47.32, 8.52, 620.0 } };
    QTest::newRow("elevation no number: 0")
        << "elevation no number" << QList<QGeoCoordinate> { { 47.30, 8.50, 600.0 }, { 47.31, 8.51, 0.0 }, { 47.32, 8.52, 620.0 } };
    QTest::newRow("route only") << "route only" << QList<QGeoCoordinate> { { 46.0, 9.0, 100.0 }, { 46.1, 9.1, 110.0 } };
    QTest::newRow("route without positions: no point") << "route without positions" << QList<QGeoCoordinate>();
}

void GPXImportTest::pointsRead()
{
    QFETCH(QString, fixture);
    QFETCH(QList<QGeoCoordinate>, points);

    const QString path = _fixture(fixture);
    QVERIFY(!path.isEmpty());
    QFile file(path);
    GPXImporter importer;
    QString errorString;
    QVERIFY(importer.loadGpxFromFile(file, errorString));
    QVERIFY2(errorString.isEmpty(), qPrintable(errorString));
    QVERIFY(!file.isOpen());
    _compare(importer.waypoints(), points);
}

void GPXImportTest::brokenFiles_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("error");

    QTest::newRow("cut inside a point") << "cut inside a point" << "Error parsing GPX file:Premature end of document.";
    QTest::newRow("unclosed element") << "unclosed element" << "Error parsing GPX file:Opening and ending tag mismatch.";
}

// A malformed file gives the reader's error and none of its points, the complete ones
// before the fault included.
void GPXImportTest::brokenFiles()
{
    QFETCH(QString, fixture);
    QFETCH(QString, error);

    const QString path = _fixture(fixture);
    QVERIFY(!path.isEmpty());
    QFile file(path);
    GPXImporter importer;
    QString errorString;
    QVERIFY(!importer.loadGpxFromFile(file, errorString));
    QCOMPARE(errorString, error);
    QVERIFY(importer.waypoints().isEmpty());
}

// Each point's kind, and whether the file gave it a height.
void GPXImportTest::pointKinds()
{
    const QString path = _fixture(QStringLiteral("mixed"));
    QVERIFY(!path.isEmpty());
    QFile file(path);
    GPXImporter importer;
    QString errorString;
    QVERIFY(importer.loadGpxFromFile(file, errorString));
    using Kind = GPXImporter::Kind;
    const QList<Kind> kinds = { Kind::Waypoint, Kind::Waypoint, Kind::RoutePoint, Kind::RoutePoint,
                                Kind::TrackPoint, Kind::TrackPoint, Kind::TrackPoint };
    const QList<bool> elevations = { true, false, true, true, true, true, true };
    const QList<GPXImporter::Point> points = importer.points();
    QCOMPARE(points.count(), kinds.count());
    for (int i = 0; i < points.count(); ++i) {
        QVERIFY2(points[i].kind == kinds[i], qPrintable(QString::number(i)));
        QCOMPARE(points[i].hasElevation(), elevations[i]);
    }
}

// The settings item, a take-off as the editor adds it, then one waypoint per point. A
// waypoint's or route point's elevation is above mean sea level and is flown at; a track
// point's is the ground it was recorded on and is flown at the plan's altitude above it;
// a point without one flies at the plan's altitude above home, not at 0 m.
void GPXImportTest::missionFromTheFile()
{
    const QString path = _fixture(QStringLiteral("mixed"));
    QVERIFY(!path.isEmpty());
    PlanMasterController plan(_quad);
    MissionController* mission = plan.missionController();
    QmlObjectListModel items;
    QFile file(path);
    QString errorString = QStringLiteral("untouched");
    QString summary;
    QVERIFY(mission->_loadGPXFile(file, &items, errorString, &summary));
    QCOMPARE(errorString, QStringLiteral("untouched"));

    struct Expected {
        QGeoCoordinate coordinate;
        OrvaneQmlGlobal::AltitudeMode mode;
        MAV_FRAME frame;
    };
    const auto abs = OrvaneQmlGlobal::AltitudeModeAbsolute;
    const auto rel = OrvaneQmlGlobal::AltitudeModeRelative;
    const QList<Expected> expected = {
        { { 47.37, 8.55, 512.5 }, abs, MAV_FRAME_GLOBAL },
        { { 47.38, 8.56, 50.0 }, rel, MAV_FRAME_GLOBAL_RELATIVE_ALT },
        { { 46.0, 9.0, 100.0 }, abs, MAV_FRAME_GLOBAL },
        { { 46.1, 9.1, 110.0 }, abs, MAV_FRAME_GLOBAL },
        { { 47.30, 8.50, 650.0 }, abs, MAV_FRAME_GLOBAL },
        { { 47.31, 8.51, 660.25 }, abs, MAV_FRAME_GLOBAL },
        { { 47.32, 8.52, 670.0 }, abs, MAV_FRAME_GLOBAL },
    };
    QCOMPARE(items.count(), expected.count() + 2);
    auto* settings = qobject_cast<MissionSettingsItem*>(items.get(0));
    QVERIFY(settings);
    QCOMPARE(settings->sequenceNumber(), 0);
    QCOMPARE(settings->parent(), &items);

    auto* takeoff = qobject_cast<TakeoffMissionItem*>(items.get(1));
    QVERIFY(takeoff);
    QCOMPARE(takeoff->command(), int(MAV_CMD_NAV_TAKEOFF));
    QCOMPARE(takeoff->sequenceNumber(), 1);
    QCOMPARE(takeoff->altitudeMode(), rel);
    // Placed, at the planned home north of the first point where the quad is launched:
    // nothing left for the operator to click.
    const QGeoCoordinate launch = QGeoCoordinate(47.37, 8.55).atDistanceAndAzimuth(30, 0);
    QVERIFY2(takeoff->coordinate().distanceTo(launch) < 0.01, qPrintable(takeoff->coordinate().toString()));
    QVERIFY2(settings->coordinate().distanceTo(launch) < 0.01, qPrintable(settings->coordinate().toString()));
    // As the editor's take-off for this vehicle.
    PlanMasterController editor(_quad);
    auto* edited = qobject_cast<TakeoffMissionItem*>(editor.missionController()->insertTakeoffItem(QGeoCoordinate()));
    QVERIFY(edited);
    QCOMPARE(takeoff->altitude()->rawValue().toDouble(), edited->altitude()->rawValue().toDouble());

    for (int i = 0; i < expected.count(); ++i) {
        auto* item = qobject_cast<SimpleMissionItem*>(items.get(i + 2));
        QVERIFY(item);
        QCOMPARE(item->parent(), &items);
        QCOMPARE(item->sequenceNumber(), i + 2);
        QCOMPARE(item->command(), int(MAV_CMD_NAV_WAYPOINT));
        QCOMPARE(item->altitudeMode(), expected[i].mode);
        QCOMPARE(item->altitude()->rawValue().toDouble(), expected[i].coordinate.altitude());
        QVERIFY(!item->dirty());

        const MissionItem& record = item->missionItem();
        QCOMPARE(int(record.frame()), int(expected[i].frame));
        QCOMPARE(record.param5(), expected[i].coordinate.latitude());
        QCOMPARE(record.param6(), expected[i].coordinate.longitude());
        QCOMPARE(record.param7(), expected[i].coordinate.altitude());
        QVERIFY(record.autoContinue());
        QVERIFY(!record.isCurrentItem());
    }

    QCOMPARE(summary, QStringLiteral("GPX import: 2 waypoints, 2 route points, 3 track points became 7 waypoints. "
                                     "3 with an elevation fly at it, above mean sea level. 3 track points fly 50 m "
                                     "above their recorded elevation, above mean sea level. 1 without an elevation "
                                     "fly at the plan's altitude of 50 m above home. A take-off was added first. The planned "
                                     "home was put 30 m north of the first point, at its elevation of 512.5 m: move it to "
                                     "the launch point."));
}

// A vehicle that does not take off gets the waypoints alone.
void GPXImportTest::noTakeoffForARover()
{
    const QString path = _fixture(QStringLiteral("route only"));
    QVERIFY(!path.isEmpty());
    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_GROUND_ROVER));
    QmlObjectListModel items;
    QFile file(path);
    QString errorString;
    QString summary;
    QVERIFY(plan.missionController()->_loadGPXFile(file, &items, errorString, &summary));
    QCOMPARE(items.count(), 3);
    for (int i = 1; i < 3; ++i) {
        auto* item = qobject_cast<SimpleMissionItem*>(items.get(i));
        QVERIFY(item);
        QVERIFY(!qobject_cast<TakeoffMissionItem*>(item));
        QCOMPARE(item->command(), int(MAV_CMD_NAV_WAYPOINT));
    }
    QCOMPARE(summary, QStringLiteral("GPX import: 2 route points became 2 waypoints. 2 with an elevation fly at it, "
                                     "above mean sea level. The planned home was put 30 m north of the first point, at its "
                                     "elevation of 100 m: move it to the launch point."));
}

void GPXImportTest::homeAtTheFirstPointsElevation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<QGeoCoordinate>>("track");   // empty: the two waypoints below
    QTest::addColumn<bool>("firstWithElevation");
    QTest::addColumn<int>("type");                      // MAV_TYPE

    const QList<QGeoCoordinate> walk { { 47.2010, 8.3010, 32.25 }, { 47.2020, 8.3030, 35.5 }, { 47.2030, 8.3050, 41.0 } };
    QTest::newRow("track, quad") << "walk" << walk << true << int(MAV_TYPE_QUADROTOR);
    QTest::newRow("track, rover") << "walk for a rover" << walk << true << int(MAV_TYPE_GROUND_ROVER);
    QTest::newRow("waypoint with an elevation first") << "marked" << QList<QGeoCoordinate>() << true << int(MAV_TYPE_QUADROTOR);
    QTest::newRow("waypoint without one first") << "unmarked" << QList<QGeoCoordinate>() << false << int(MAV_TYPE_QUADROTOR);
}

// Without a vehicle the planned home goes 30 m north of the first point at that point's
// elevation as the file gives it (above mean sea level, as the home's altitude is), and
// the mission settings show that altitude; a first point without one leaves it at 0 m.
void GPXImportTest::homeAtTheFirstPointsElevation()
{
    QFETCH(QString, name);
    QFETCH(QList<QGeoCoordinate>, track);
    QFETCH(bool, firstWithElevation);
    QFETCH(int, type);

    QGeoCoordinate first;
    QString path;
    if (!track.isEmpty()) {
        first = track.first();
        path = _ogrGpx(name, Layers { {}, {}, { lineFeature(track, true) } });
    } else {
        first = QGeoCoordinate(47.2010, 8.3010, 32.25);
        const QJsonObject marked = firstWithElevation ? pointFeature(first.latitude(), first.longitude(), first.altitude())
                                                      : pointFeature(first.latitude(), first.longitude());
        path = _ogrGpx(name, Layers { { marked, pointFeature(47.2020, 8.3030, 35.5) }, {}, {} });
    }
    QVERIFY(!path.isEmpty());
    const double expected = firstWithElevation ? first.altitude() : 0.0;

    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, static_cast<MAV_TYPE>(type)));
    _bed.settings->env.messages.clear();
    QVERIFY(plan.loadFromFile(path));
    MissionController* mission = plan.missionController();
    const QGeoCoordinate home = mission->plannedHomePosition();
    QVERIFY2(home.distanceTo(first.atDistanceAndAzimuth(30, 0)) < 0.05, qPrintable(home.toString()));
    QCOMPARE(home.altitude(), expected);
    QCOMPARE(mission->settingsItem()->plannedHomePositionAltitude()->rawValue().toDouble(), expected);
    QCOMPARE(_bed.settings->env.messages.count(), 1);
    const QString told = firstWithElevation
                             ? QStringLiteral("30 m north of the first point, at its elevation of %1 m").arg(expected)
                             : QStringLiteral("30 m north of the first point, at 0 m");
    QVERIFY2(_bed.settings->env.messages.first().contains(told), qPrintable(_bed.settings->env.messages.first()));
}

// A plane's take-off is not where it is launched: it climbs out towards the first point.
// A point without height flies at the plane's plan altitude.
void GPXImportTest::planeClimbsOutTowardsTheFirstPoint()
{
    const QString path = _fixture(QStringLiteral("waypoints"));
    QVERIFY(!path.isEmpty());
    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING));
    const double planAltitude = _bed.planView()->defaultMissionItemAltitude()->rawValue().toDouble();
    QmlObjectListModel items;
    QFile file(path);
    QString errorString;
    QVERIFY(plan.missionController()->_loadGPXFile(file, &items, errorString));
    QCOMPARE(items.count(), 4);
    auto* takeoff = qobject_cast<TakeoffMissionItem*>(items.get(1));
    QVERIFY(takeoff);
    QCOMPARE(takeoff->command(), int(MAV_CMD_NAV_TAKEOFF));
    QVERIFY2(takeoff->coordinate().distanceTo(QGeoCoordinate(47.37, 8.55)) < 0.01, qPrintable(takeoff->coordinate().toString()));
    auto* noHeight = qobject_cast<SimpleMissionItem*>(items.get(3));
    QVERIFY(noHeight);
    QCOMPARE(noHeight->altitudeMode(), OrvaneQmlGlobal::AltitudeModeRelative);
    QCOMPARE(noHeight->missionItem().param7(), planAltitude);
}

// Opening a GPX file in the plan puts its mission in place and tells the operator what
// became of the file.
void GPXImportTest::openingTellsWhatWasImported()
{
    const QString path = _fixture(QStringLiteral("waypoints"));
    QVERIFY(!path.isEmpty());
    PlanMasterController plan(_quad);
    _bed.settings->env.messages.clear();
    QVERIFY(plan.loadFromFile(path));
    QCOMPARE(_bed.settings->env.messages,
             QStringList { QStringLiteral("GPX import: 2 waypoints became 2 waypoints. 1 with an elevation fly at it, "
                                          "above mean sea level. 1 without an elevation fly at the plan's altitude of "
                                          "50 m above home. A take-off was added first. The planned home was put 30 m north of "
                                          "the first point, at its elevation of 512.5 m: move it to the launch point.") });
    MissionController* mission = plan.missionController();
    QVERIFY(mission->takeoffMissionItem());
    QCOMPARE(mission->visualItems()->count(), 4);
    auto* noHeight = qobject_cast<SimpleMissionItem*>(mission->visualItems()->get(3));
    QVERIFY(noHeight);
    QCOMPARE(noHeight->altitudeMode(), OrvaneQmlGlobal::AltitudeModeRelative);
    QCOMPARE(noHeight->missionItem().param7(), 50.0);
}

void GPXImportTest::noPointNoMission_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("error");

    QTest::newRow("route without positions") << "route without positions"
                                << QStringLiteral("The mission file is not compatible with this version of %1.")
                                       .arg(QCoreApplication::applicationName());
    QTest::newRow("cut inside a point") << "cut inside a point" << "Error parsing GPX file:Premature end of document.";
    QTest::newRow("missing file") << "" << QString();
}

// No mission, not even the settings item, from a file without a usable point.
void GPXImportTest::noPointNoMission()
{
    QFETCH(QString, fixture);
    QFETCH(QString, error);

    QString path = fixture.isEmpty() ? _dir.filePath(QStringLiteral("nowhere/missing.gpx")) : _fixture(fixture);
    QVERIFY(!path.isEmpty());
    if (error.isEmpty()) {
        error = QStringLiteral("Failed to open GPX file:") + path;
    }
    PlanMasterController plan(_quad);
    QmlObjectListModel items;
    QFile file(path);
    QString errorString;
    QVERIFY(!plan.missionController()->_loadGPXFile(file, &items, errorString));
    QCOMPARE(errorString, error);
    QCOMPARE(items.count(), 0);
}

void GPXImportTest::longTrack()
{
    const QString path = _fixture(QStringLiteral("long track"));
    QVERIFY(!path.isEmpty());
    PlanMasterController plan(_quad);
    QmlObjectListModel items;
    QFile file(path);
    QString errorString;
    QVERIFY(plan.missionController()->_loadGPXFile(file, &items, errorString));
    // The settings item, the take-off and one waypoint per track point.
    QCOMPARE(items.count(), 502);
    const QList<QGeoCoordinate> expected = trackPoints(500);
    auto* last = qobject_cast<SimpleMissionItem*>(items.get(501));
    QVERIFY(last);
    QCOMPARE(last->sequenceNumber(), 501);
    QCOMPARE(last->coordinate().latitude(), expected.last().latitude());
    QCOMPARE(last->coordinate().longitude(), expected.last().longitude());
    QCOMPARE(last->missionItem().param7(), expected.last().altitude() + 50.0);
}

PlanStation* GPXImportTest::_station()
{
    if (!_connected) {
        auto station = std::make_unique<PlanStation>();
        if (!station->start()) {
            return nullptr;
        }
        _connected = std::move(station);
    }
    return _connected.get();
}

// With a vehicle connected the plan starts where it is: the planned home and the quad's
// take-off at the vehicle's home (or, before it has one, its position), at its height;
// a point with an elevation below the launch point is told, by its number. Without a
// vehicle, the home north of the first point at 0 m is told as such.
void GPXImportTest::startsWhereTheVehicleIs_data()
{
    QTest::addColumn<bool>("reportHome");

    // In this order: the station's vehicle keeps the home it was told.
    QTest::newRow("the vehicle's position, no home yet") << false;
    QTest::newRow("the vehicle's home") << true;
}

void GPXImportTest::startsWhereTheVehicleIs()
{
    QFETCH(bool, reportHome);

    // Points about 100 m from the vehicle: 10 m above its ground, 2 m below it, 0.4 m
    // below, and one without an elevation.
    const QGeoCoordinate ground(47.3712, 8.5417, 412.5);
    const Layers layers { { pointFeature(47.3720, 8.5425, 422.5), pointFeature(47.3722, 8.5427, 410.5),
                            pointFeature(47.3724, 8.5429, 412.1), pointFeature(47.3726, 8.5431) },
                          {}, {} };
    const QString path = _ogrGpx(QStringLiteral("near the vehicle"), layers);
    QVERIFY(!path.isEmpty());

    // Offline first: the home north of the first point at its elevation, said.
    {
        PlanMasterController plan(_quad);
        _bed.settings->env.messages.clear();
        QVERIFY(plan.loadFromFile(path));
        QCOMPARE(_bed.settings->env.messages.count(), 1);
        QVERIFY2(_bed.settings->env.messages.first().contains(
                     QStringLiteral("30 m north of the first point, at its elevation of 422.5 m")),
                 qPrintable(_bed.settings->env.messages.first()));
        QVERIFY(!_bed.settings->env.messages.first().contains(QStringLiteral("below the launch point")));
    }

    PlanStation* station = _station();
    QVERIFY(station);
    Vehicle* vehicle = station->vehicle;
    if (reportHome) {
        mavlink_message_t message;
        const float q[4] = { 1, 0, 0, 0 };
        mavlink_msg_home_position_pack_chan(station->fake.systemId(), 1, MAVLINK_COMM_0, &message,
                                            int32_t(std::lround(ground.latitude() * 1e7)), int32_t(std::lround(ground.longitude() * 1e7)),
                                            int32_t(std::lround(ground.altitude() * 1000)), 0, 0, 0, q, 0, 0, 0, 0);
        station->fake.finalize(message);
        station->fake.sendMessage(message);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->homePosition().isValid(), 20000);
    } else {
        QVERIFY(!vehicle->homePosition().isValid());
        mavlink_message_t message;
        mavlink_msg_global_position_int_pack_chan(station->fake.systemId(), 1, MAVLINK_COMM_0, &message, 1000,
                                                  int32_t(std::lround(ground.latitude() * 1e7)),
                                                  int32_t(std::lround(ground.longitude() * 1e7)),
                                                  int32_t(std::lround(ground.altitude() * 1000)), 0, 0, 0, 0, 0);
        station->fake.finalize(message);
        QTRY_VERIFY_WITH_TIMEOUT(([&]() {
                                     station->fake.sendMessage(message);
                                     return vehicle->coordinate().isValid();
                                 }()),
                                 20000);
    }
    const QGeoCoordinate launch = reportHome ? vehicle->homePosition() : vehicle->coordinate();
    QVERIFY(launch.distanceTo(ground) < 0.05);
    QCOMPARE(launch.altitude(), ground.altitude());

    PlanMasterController plan(_quad);
    plan.setManagerVehicle(vehicle);
    QVERIFY(!plan.offline());
    _bed.settings->env.messages.clear();
    QVERIFY(plan.loadFromFile(path));
    MissionController* mission = plan.missionController();
    QCOMPARE(mission->visualItems()->count(), 6);
    const QGeoCoordinate home = mission->plannedHomePosition();
    QVERIFY2(home.distanceTo(ground) < 0.05, qPrintable(home.toString()));
    QCOMPARE(home.altitude(), ground.altitude());
    // The mission settings show that altitude.
    QCOMPARE(mission->settingsItem()->plannedHomePositionAltitude()->rawValue().toDouble(), ground.altitude());
    auto* takeoff = qobject_cast<TakeoffMissionItem*>(mission->visualItems()->get(1));
    QVERIFY(takeoff);
    QVERIFY2(takeoff->coordinate().distanceTo(ground) < 0.05, qPrintable(takeoff->coordinate().toString()));

    QCOMPARE(_bed.settings->env.messages.count(), 1);
    const QString told = _bed.settings->env.messages.first();
    QVERIFY2(told.contains(QStringLiteral("The planned home is the vehicle's position.")), qPrintable(told));
    QVERIFY2(!told.contains(QStringLiteral("30 m north")), qPrintable(told));
    // Waypoints 3 and 4 (after the settings item and the take-off), not 2 nor the one
    // without an elevation, which flies above home.
    QVERIFY2(told.contains(QStringLiteral("2 waypoints fly below the launch point (412.5 m above mean sea level): 3, 4. "
                                          "Check their heights.")),
             qPrintable(told));
}

// The file holds no end action: the mission's end decides it, and when that is another
// than the plan it replaces had, the operator is told.
void GPXImportTest::endActionChangeIsTold()
{
    const QString path = _fixture(QStringLiteral("waypoints"));
    QVERIFY(!path.isEmpty());
    PlanMasterController plan(_quad);
    plan.missionController()->start(false);
    MissionSettingsItem* before = plan.missionController()->settingsItem();
    QVERIFY(before);
    before->setMissionEndAction(MissionSettingsItem::ReturnToLaunch);
    _bed.settings->env.messages.clear();
    QVERIFY(plan.loadFromFile(path));
    MissionSettingsItem* after = plan.missionController()->settingsItem();
    QVERIFY(after && after != before);
    // The mission of points ends at its last waypoint: it holds there, and says so.
    QCOMPARE(after->missionEndAction()->rawValue().toInt(), int(MissionSettingsItem::Hold));
    QCOMPARE(_bed.settings->env.messages.count(), 1);
    const QString told = _bed.settings->env.messages.first();
    QVERIFY2(told.endsWith(QStringLiteral("The end action is now Hold (it was Return to Launch).")), qPrintable(told));

    // Imported again over a plan that already holds: nothing to tell of the end action.
    _bed.settings->env.messages.clear();
    QVERIFY(plan.loadFromFile(path));
    QCOMPARE(_bed.settings->env.messages.count(), 1);
    QVERIFY2(!_bed.settings->env.messages.first().contains(QStringLiteral("end action")), qPrintable(_bed.settings->env.messages.first()));
}

QTEST_MAIN(GPXImportTest)
#include "tst_GPXImport.moc"
