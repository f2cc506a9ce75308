// The zone keeper with a fake vehicle over UDP loopback: the preloaded file, imports
// that succeed and fail (the zones in force and the kept copy survive a bad file),
// the outline detail per zoom, the warnings as the vehicle flies towards and into a
// zone (and nothing above a zone's ceiling), the on-ground warnings, and arming held
// back until zones are loaded while geo-awareness is enforced. A file opened from the
// panel is read on a worker while the GUI thread turns, tells what an import tells, and
// is not put in place when a later import, open or unload came first; a file loaded
// while the map shows part of the region puts only that part's zones on the map.

#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include "Fact.h"
#include "GeoJsonDisplay.h"
#include "GeoJsonManager.h"
#include "Support/GuiThreadGaps.h"
#include "VehicleTestSupport.h"

namespace {

// Z: a square of about 220 m by 225 m, prohibited at every height (German style).
// Low: a circle of 150 m, prohibited from the ground to 120 m (geographical zone style).
const char* kZones = R"({"name":"Test zones","features":[
  {"geometry":{"type":"Polygon","coordinates":[[[8.5500,47.4000],[8.5530,47.4000],[8.5530,47.4020],[8.5500,47.4020]]]},
   "properties":{"id":"Z-1","name":"Z"}},
  {"identifier":"LOW-1","name":"Low","restriction":"PROHIBITED",
   "geometry":[{"uomDimensions":"M","lowerLimit":0,"upperLimit":120,"lowerVerticalReference":"AGL","upperVerticalReference":"AGL",
     "horizontalProjection":{"type":"Circle","center":[8.5500,47.4100],"radius":150}}]}
]})";

const char* kOtherZones = R"({"features":[
  {"geometry":{"type":"Circle","center":[9.0,48.0],"radius":100},"properties":{"id":"O","name":"Other"}}]})";

const char* kPartlyBroken = R"({"features":[
  {"geometry":{"type":"Circle","center":[9.0,48.0],"radius":100},"properties":{"id":"A","name":"A"}},
  {"geometry":{"type":"Circle","center":[9.0,48.0],"radius":"100"},"properties":{"id":"B"}},
  {"geometry":{"type":"Polygon","coordinates":[]},"properties":{"id":"C"}}]})";

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& contents)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(contents);
    }
    return path;
}

// A region's fields: 10,000 square zones "F<i>" of 0.004 degrees (some 300 m by 440 m),
// 100 a row, 0.01 degrees apart, from 8 E 47 N; each outline of 20 vertices and its
// closing repeat. Some 6 MB.
constexpr int kFields = 10000;
double fieldWest(int i) { return 8.0 + (i % 100) * 0.01; }
double fieldSouth(int i) { return 47.0 + (i / 100) * 0.01; }
constexpr double kFieldSide = 0.004;

QByteArray fieldZones()
{
    QByteArray text = "{\"name\":\"Fields\",\"features\":[";
    text.reserve(7 * 1024 * 1024);
    for (int i = 0; i < kFields; ++i) {
        const double w = fieldWest(i), s = fieldSouth(i), d = kFieldSide;
        text += i ? ",{" : "{";
        text += "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[";
        for (int k = 0; k <= 20; ++k) {
            const int side = (k % 20) / 5;
            const double f = ((k % 20) % 5) / 5.0;
            const double lon = side == 0 ? w : side == 1 ? w + f * d : side == 2 ? w + d : w + d - f * d;
            const double lat = side == 0 ? s + f * d : side == 1 ? s + d : side == 2 ? s + d - f * d : s;
            text += (k ? ",[" : "[") + QByteArray::number(lon, 'f', 6) + ',' + QByteArray::number(lat, 'f', 6) + ']';
        }
        text += "]]},\"properties\":{\"id\":\"F" + QByteArray::number(i) + "\",\"name\":\"F" + QByteArray::number(i) + "\"}}";
    }
    return text + "]}";
}

// The names of the fields whose outline meets the rectangle, in file order; the
// rectangle runs east from west to east, across the date line when west > east.
QStringList fieldsMeeting(double north, double west, double south, double east)
{
    const auto lonMeets = [](double w, double e, double west, double east) {
        return west <= east ? (w <= east && e >= west) : (e >= west || w <= east);
    };
    QStringList names;
    for (int i = 0; i < kFields; ++i) {
        const double w = fieldWest(i), s = fieldSouth(i);
        if (s <= north && s + kFieldSide >= south && lonMeets(w, w + kFieldSide, west, east)) {
            names << QStringLiteral("F%1").arg(i);
        }
    }
    return names;
}

QStringList namesIn(QmlObjectListModel* model)
{
    QStringList names;
    for (int i = 0; i < model->count(); ++i) {
        names << model->value<GeoJsonDisplay*>(i)->name();
    }
    return names;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(PolygonResolution)

class GeoJsonManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void preloadAtStart();
    void failedImportsKeepZones_data();
    void failedImportsKeepZones();
    void importOfTheKeptCopy();
    void limits_data();
    void limits();
    void partlyBrokenFile();
    void unloadForgets();
    void zoomSelectsDetail_data();
    void zoomSelectsDetail();
    void flightIntoZones();
    void flightIntoAZoneBeyondTheMapsLatitudes();
    void groundWarnings();
    void armingWaitsForZones();
    void openKeepsTheGuiThreadTurning();
    void failedOpensKeepZones_data();
    void failedOpensKeepZones();
    void laterChangeSupersedesAnOpen_data();
    void laterChangeSupersedesAnOpen();
    void mapShowsTheZonesInView_data();
    void mapShowsTheZonesInView();

private:
    // Waits for the outcome of an open (or, when none comes, for its read to end).
    static void waitForReads();
    void connectVehicle();
    // Position, speed, course and flight state of the fake vehicle; back once the
    // station's vehicle shows the position and the height.
    void fly(double lat, double lon, double relativeAlt, double groundSpeed, double course, bool inAir = true,
             int fixType = GPS_FIX_TYPE_3D_FIX);
    QStringList messagesSince(int index, int* type = nullptr) const;

    std::unique_ptr<VehicleFixture> _f;
    std::unique_ptr<FakeVehicle>    _fake;
    std::unique_ptr<QTemporaryDir>  _markers;
    std::unique_ptr<QTemporaryDir>  _files;
    Vehicle*                        _vehicle = nullptr;
};

void GeoJsonManagerTest::init()
{
    _f = std::make_unique<VehicleFixture>();
    _markers = std::make_unique<QTemporaryDir>();
    _files = std::make_unique<QTemporaryDir>();
    QVERIFY(_markers->isValid() && _files->isValid());
}

void GeoJsonManagerTest::cleanup()
{
    _fake.reset();
    _f.reset();
    _vehicle = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _markers.reset();
    _files.reset();
}

void GeoJsonManagerTest::connectVehicle()
{
    _fake = std::make_unique<FakeVehicle>(1, 1);
    QVERIFY(_f->connectVehicle(*_fake, QStringLiteral("udp")));
    _fake->startHeartbeats(200);
    _vehicle = _f->waitForVehicle(1);
    QVERIFY(_vehicle);
    WAIT_UNTIL(_f->manager.activeVehicle() == _vehicle, 3000);
    QCOMPARE(_f->manager.activeVehicle(), _vehicle);
}

void GeoJsonManagerTest::fly(double lat, double lon, double relativeAlt, double groundSpeed, double course, bool inAir,
                             int fixType)
{
    mavlink_message_t message;
    mavlink_extended_sys_state_t state{};
    state.landed_state = inAir ? MAV_LANDED_STATE_IN_AIR : MAV_LANDED_STATE_ON_GROUND;
    mavlink_msg_extended_sys_state_encode(1, 1, &message, &state);
    _fake->sendMessage(message);

    mavlink_vfr_hud_t hud{};
    hud.groundspeed = static_cast<float>(groundSpeed);
    hud.climb = 0.0f;
    mavlink_msg_vfr_hud_encode(1, 1, &message, &hud);
    _fake->sendMessage(message);

    mavlink_gps_raw_int_t gps{};
    gps.fix_type = static_cast<uint8_t>(fixType);
    gps.lat = static_cast<int32_t>(lat * 1e7);
    gps.lon = static_cast<int32_t>(lon * 1e7);
    gps.cog = static_cast<uint16_t>(course * 100);
    gps.satellites_visible = 12;
    mavlink_msg_gps_raw_int_encode(1, 1, &message, &gps);
    _fake->sendMessage(message);

    mavlink_global_position_int_t position{};
    position.lat = static_cast<int32_t>(lat * 1e7);
    position.lon = static_cast<int32_t>(lon * 1e7);
    position.alt = static_cast<int32_t>((400.0 + relativeAlt) * 1000);
    position.relative_alt = static_cast<int32_t>(relativeAlt * 1000);
    mavlink_msg_global_position_int_encode(1, 1, &message, &position);
    _fake->sendMessage(message);

    WAIT_UNTIL(std::fabs(_vehicle->coordinate().latitude() - lat) < 1e-6 && std::fabs(_vehicle->coordinate().longitude() - lon) < 1e-6
                   && std::fabs(_vehicle->altitudeRelative()->rawValue().toDouble() - relativeAlt) < 0.01
                   && _vehicle->flying() == inAir
                   && _vehicle->gpsFactGroup()->lock()->rawValue().toInt() == fixType,
               3000);
    QVERIFY(std::fabs(_vehicle->coordinate().latitude() - lat) < 1e-6);
    QCOMPARE(_vehicle->flying(), inAir);
    QCOMPARE(_vehicle->gpsFactGroup()->lock()->rawValue().toInt(), fixType);
}

QStringList GeoJsonManagerTest::messagesSince(int index, int* type) const
{
    QStringList texts;
    for (int i = index; i < _f->host.messages.size(); ++i) {
        texts << _f->host.messages.at(i).text;
        if (type) {
            *type = _f->host.messages.at(i).type;
        }
    }
    return texts;
}

// Zones kept from the last run are in place before any vehicle; the check stops while
// there is no vehicle and runs again once one is active.
void GeoJsonManagerTest::preloadAtStart()
{
    writeFile(*_markers, QStringLiteral("preload.geojson"), kZones);
    GeoJsonManager manager(&_f->manager, _markers->path());
    // Read on a worker: in place soon after the start.
    QTRY_VERIFY_WITH_TIMEOUT(manager.hasZones(), 10000);
    QCOMPARE(manager.document()->featureCount(), 2);
    QVERIFY(!manager.loadingFile());
    QVERIFY(manager.breachCheckTimer().isActive());
    QCOMPARE(manager.breachCheckTimer().interval(), 3000);
    manager.checkForBreaches();
    QVERIFY(!manager.breachCheckTimer().isActive());
    QVERIFY(!manager.inBreachZone());
    connectVehicle();
    QVERIFY(manager.breachCheckTimer().isActive());
}

void GeoJsonManagerTest::failedImportsKeepZones_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("message");
    QTest::newRow("invalid JSON") << QByteArray("{\"features\": [") << "Invalid JSON format";
    QTest::newRow("JSON array") << QByteArray("[1,2]") << "Invalid JSON format";
    QTest::newRow("no features") << QByteArray(R"({"type":"FeatureCollection"})")
                                 << "Failed to import document, invalid format detected";
    QTest::newRow("no readable zone") << QByteArray(R"({"features":[{"geometry":{"type":"Point"}}]})")
                                      << "No zones found in document: the one zone could not be imported "
                                         "(zone 1: its Point geometry does not read)";
    // A zone that is there but refused is told with its reason, not as an empty file.
    QTest::newRow("circle radius as text")
        << QByteArray(R"({"features":[{"geometry":{"type":"Circle","center":[9.0,48.0],"radius":"500"},)"
                      R"("properties":{"name":"Airfield"}}]})")
        << "No zones found in document: the one zone could not be imported "
           "(zone \"Airfield\": its radius (\"500\") is no positive number of metres)";
    QTest::newRow("circles without a usable radius")
        << QByteArray(R"({"features":[{"geometry":{"type":"Circle","center":[9.0,48.0]}},)"
                      R"({"geometry":{"type":"Circle","center":[9.0,48.0],"radius":"1 km"}}]})")
        << "No zones found in document: all 2 zones could not be imported (zone 1: it has no radius)";
    QTest::newRow("unknown geometry")
        << QByteArray(R"({"features":[{"geometry":{"type":"Sphere"},"properties":{"id":"S1"}}]})")
        << "No zones found in document: the one zone could not be imported (zone \"S1\": its geometry type "
           "\"Sphere\" is not one of Point, LineString, Circle, Polygon and MultiPolygon)";
    QTest::newRow("empty collection") << QByteArray(R"({"features":[]})") << "No zones found in document";
    QTest::newRow("missing file") << QByteArray() << "Failed to open file";
}

void GeoJsonManagerTest::failedImportsKeepZones()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);
    GeoJsonManager manager(&_f->manager, _markers->path());
    QVERIFY(!manager.hasZones());
    QVERIFY(manager.import(QUrl::fromLocalFile(writeFile(*_files, QStringLiteral("zones.geojson"), kZones))));
    QCOMPARE(readBytes(manager.internalDocumentPath()), QByteArray(kZones));
    QVERIFY(manager.breachCheckTimer().isActive());
    QSignalSpy changed(&manager, &GeoJsonManager::zonesChanged);

    const QString bad = contents.isEmpty() ? _files->filePath(QStringLiteral("absent.geojson"))
                                           : writeFile(*_files, QStringLiteral("bad.json"), contents);
    const int before = _f->host.messages.size();
    int type = -1;
    QVERIFY(!manager.import(QUrl::fromLocalFile(bad)));
    QCOMPARE(messagesSince(before, &type), QStringList{ message });
    QCOMPARE(type, int(VehicleHost::MessageError));
    // The zones in force, on the map and on disk, are those of the good file.
    QCOMPARE(manager.document()->featureCount(), 2);
    QCOMPARE(manager.document()->getTitle(), QStringLiteral("Test zones"));
    QCOMPARE(manager.document()->getPolygonRestrictions()->count(), 1);
    QCOMPARE(manager.document()->getCircleRestrictions()->count(), 1);
    QCOMPARE(readBytes(manager.internalDocumentPath()), QByteArray(kZones));
    QVERIFY(manager.breachCheckTimer().isActive());
    QCOMPARE(changed.count(), 0);

    // A later good file replaces both.
    QVERIFY(manager.import(QUrl::fromLocalFile(writeFile(*_files, QStringLiteral("other.geojson"), kOtherZones))));
    QCOMPARE(manager.document()->featureCount(), 1);
    QCOMPARE(readBytes(manager.internalDocumentPath()), QByteArray(kOtherZones));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(QDir(_markers->path()).entryList(QDir::Files), QStringList{ "preload.geojson" });
}

// A count or size at its bound reads; one over is refused with the bound named, and the
// zones in force stay.
void GeoJsonManagerTest::limits_data()
{
    QTest::addColumn<QString>("what");      // zones, vertices, bytes
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("message");   // empty: loaded
    QTest::newRow("10000 zones") << "zones" << 10000 << QString();
    QTest::newRow("10001 zones") << "zones" << 10001 << "The file holds 10001 zones; at most 10000 are read";
    QTest::newRow("a zone of 250000 vertices") << "vertices" << 250000 << QString();
    QTest::newRow("a zone of 250001 vertices") << "vertices" << 250001 << "The zones hold 250001 vertices; at most 250000 are read";
    QTest::newRow("a file of 32 MiB") << "bytes" << 32 * 1024 * 1024 << QString();
    QTest::newRow("a file of 32 MiB and a byte") << "bytes" << 32 * 1024 * 1024 + 1
        << "The file is 33554433 bytes; a zone file of more than 32 MiB (33554432 bytes) is not read";
}

void GeoJsonManagerTest::limits()
{
    QFETCH(QString, what);
    QFETCH(int, count);
    QFETCH(QString, message);

    QByteArray text;
    int zones = 1;
    if (what == QLatin1String("zones")) {
        // Circles of 100 m in a grid.
        text = "{\"features\":[";
        for (int i = 0; i < count; ++i) {
            text += QStringLiteral("%1{\"geometry\":{\"type\":\"Circle\",\"center\":[%2,%3],\"radius\":100},\"properties\":{\"id\":\"C%4\"}}")
                        .arg(i ? "," : "").arg(9.0 + (i % 100) * 0.01).arg(48.0 + (i / 100) * 0.01).arg(i).toUtf8();
        }
        text += "]}";
        zones = count;
    } else if (what == QLatin1String("vertices")) {
        // One ring of about 2 km round.
        text = "{\"features\":[{\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[";
        for (int i = 0; i < count; ++i) {
            const double angle = 2 * M_PI * i / count;
            text += QStringLiteral("%1[%2,%3]").arg(i ? "," : "").arg(9.0 + 0.01 * std::cos(angle), 0, 'f', 9)
                        .arg(48.0 + 0.01 * std::sin(angle), 0, 'f', 9).toUtf8();
        }
        text += "]]},\"properties\":{\"id\":\"R\",\"name\":\"Ring\"}}]}";
    } else {
        text = kOtherZones;
        text.append(QByteArray(count - text.size(), '\n'));
    }
    const QString path = writeFile(*_files, QStringLiteral("limits.geojson"), text);
    QCOMPARE(QFileInfo(path).size(), qint64(text.size()));
    text.clear();

    GeoJsonManager manager(&_f->manager, _markers->path());
    QVERIFY(manager.import(QUrl::fromLocalFile(writeFile(*_files, QStringLiteral("zones.geojson"), kZones))));
    const int before = _f->host.messages.size();
    QCOMPARE(manager.import(QUrl::fromLocalFile(path)), message.isEmpty());
    if (message.isEmpty()) {
        QCOMPARE(messagesSince(before), QStringList());
        QCOMPARE(manager.document()->featureCount(), zones);
    } else {
        QCOMPARE(messagesSince(before), QStringList{ message });
        QCOMPARE(manager.document()->featureCount(), 2);
        QCOMPARE(readBytes(manager.internalDocumentPath()), QByteArray(kZones));
    }
}

void GeoJsonManagerTest::importOfTheKeptCopy()
{
    writeFile(*_markers, QStringLiteral("preload.geojson"), kZones);
    GeoJsonManager manager(&_f->manager, _markers->path());
    QVERIFY(manager.import(QUrl::fromLocalFile(manager.internalDocumentPath())));
    QCOMPARE(manager.document()->featureCount(), 2);
    QCOMPARE(readBytes(manager.internalDocumentPath()), QByteArray(kZones));
}

void GeoJsonManagerTest::partlyBrokenFile()
{
    GeoJsonManager manager(&_f->manager, _markers->path());
    const int before = _f->host.messages.size();
    QVERIFY(manager.import(QUrl::fromLocalFile(writeFile(*_files, QStringLiteral("partly.geojson"), kPartlyBroken))));
    QCOMPARE(messagesSince(before),
             QStringList{ "Failed to import 2 features (zone \"B\": its radius (\"100\") is no positive number of metres)" });
    QCOMPARE(manager.document()->featureCount(), 1);
    QCOMPARE(manager.document()->getFeatureCollection().getFailedImports(), (QStringList{ "B", "C" }));
}

void GeoJsonManagerTest::unloadForgets()
{
    GeoJsonManager manager(&_f->manager, _markers->path());
    QVERIFY(manager.import(QUrl::fromLocalFile(writeFile(*_files, QStringLiteral("zones.geojson"), kZones))));
    QVERIFY(QFile::exists(manager.internalDocumentPath()));
    manager.unload();
    QVERIFY(!manager.hasZones());
    QVERIFY(manager.document()->getIsEmpty());
    QVERIFY(!QFile::exists(manager.internalDocumentPath()));
    // Nothing comes back at the next start.
    GeoJsonManager next(&_f->manager, _markers->path());
    QVERIFY(!next.hasZones());
}

void GeoJsonManagerTest::zoomSelectsDetail_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<PolygonResolution>("resolution");
    QTest::newRow("9") << 9 << PolygonResolution::Low;
    QTest::newRow("10") << 10 << PolygonResolution::Medium;
    QTest::newRow("14") << 14 << PolygonResolution::Medium;
    QTest::newRow("15") << 15 << PolygonResolution::High;
}

void GeoJsonManagerTest::zoomSelectsDetail()
{
    QFETCH(int, zoom);
    QFETCH(PolygonResolution, resolution);
    GeoJsonManager manager(&_f->manager, _markers->path());
    QVERIFY(manager.import(QUrl::fromLocalFile(writeFile(*_files, QStringLiteral("zones.geojson"), kZones))));
    GeoJsonDisplay* polygon = manager.document()->getPolygonRestrictions()->value<GeoJsonDisplay*>(0);
    // Start from the detail the other end of the range shows.
    manager.viewportMoved(QGeoRectangle(QGeoCoordinate(48, 8), QGeoCoordinate(47, 9)), resolution == PolygonResolution::Low ? 16 : 5);
    QSignalSpy shape(polygon, &GeoJsonDisplay::shapeChanged);
    const QGeoRectangle view(QGeoCoordinate(47.405, 8.545), QGeoCoordinate(47.398, 8.556));
    manager.viewportMoved(view, zoom);
    manager.viewportMoved(view, zoom);
    QCOMPARE(polygon->resolution(), resolution);
    QCOMPARE(shape.count(), 1);
    // The view holds the square only.
    QCOMPARE(manager.document()->getPolygonRestrictions()->count(), 1);
    QCOMPARE(manager.document()->getCircleRestrictions()->count(), 0);

    // A file imported later shows the detail of the zoom in force.
    QVERIFY(manager.import(QUrl::fromLocalFile(writeFile(*_files, QStringLiteral("again.geojson"), kZones))));
    QCOMPARE(manager.document()->getPolygonRestrictions()->value<GeoJsonDisplay*>(0)->resolution(), resolution);
}

void GeoJsonManagerTest::flightIntoZones()
{
    GeoJsonManager manager(&_f->manager, _markers->path());
    QVERIFY(manager.import(QUrl::fromLocalFile(writeFile(*_files, QStringLiteral("zones.geojson"), kZones))));
    connectVehicle();
    QVERIFY(manager.breachCheckTimer().isActive());

    // About 55 m south of Z, northbound at 10 m/s: Z lies within the next ten seconds.
    fly(47.3995, 8.5515, 50, 10, 0);
    int index = _f->host.messages.size();
    int type = -1;
    manager.checkForBreaches();
    QCOMPARE(messagesSince(index, &type), QStringList{ "On breach course with prohibited airspace: Z" });
    QCOMPARE(type, int(VehicleHost::MessageWarning));
    index = _f->host.messages.size();
    manager.checkForBreaches();
    QCOMPARE(messagesSince(index), QStringList{});

    // Inside: entered once, and not on course for the zone it is in.
    fly(47.4010, 8.5515, 50, 10, 0);
    manager.checkForBreaches();
    QCOMPARE(messagesSince(index, &type), QStringList{ "Entered prohibited airspace: Z" });
    QCOMPARE(type, int(VehicleHost::MessageError));
    QVERIFY(manager.inBreachZone());
    index = _f->host.messages.size();
    manager.checkForBreaches();
    QCOMPARE(messagesSince(index), QStringList{});

    // Out to the north and back in: entered again.
    fly(47.4035, 8.5515, 50, 10, 0);
    manager.checkForBreaches();
    QVERIFY(manager.breachesNow().isEmpty());
    fly(47.4010, 8.5515, 50, 0, 0);
    manager.checkForBreaches();
    QCOMPARE(messagesSince(index), QStringList{ "Entered prohibited airspace: Z" });

    // Above Low's ceiling nothing, hovering or heading across it; below it, entered.
    index = _f->host.messages.size();
    fly(47.4100, 8.5500, 200, 0, 0);
    manager.checkForBreaches();
    fly(47.4090, 8.5500, 200, 10, 0);
    manager.checkForBreaches();
    QCOMPARE(messagesSince(index), QStringList{});
    QVERIFY(!manager.inBreachZone());
    fly(47.4100, 8.5500, 100, 0, 0);
    manager.checkForBreaches();
    QCOMPARE(messagesSince(index), QStringList{ "Entered prohibited airspace: Low" });

    // Landing empties what was announced; after take-off it is announced again.
    fly(47.4100, 8.5500, 0, 0, 0, false);
    manager.checkForBreaches();
    QVERIFY(manager.breachesNow().isEmpty() && manager.breachesFuture().isEmpty());
    index = _f->host.messages.size();
    fly(47.4100, 8.5500, 10, 0, 0, true);
    manager.checkForBreaches();
    QCOMPARE(messagesSince(index), QStringList{ "Entered prohibited airspace: Low" });

    // The timer drives the same checks.
    index = _f->host.messages.size();
    fly(47.4300, 8.5500, 10, 0, 0);
    fly(47.4010, 8.5515, 10, 0, 0);
    manager.breachCheckTimer().setInterval(20);
    WAIT_UNTIL(messagesSince(index).contains(QStringLiteral("Entered prohibited airspace: Z")), 2000);
    QVERIFY(messagesSince(index).contains(QStringLiteral("Entered prohibited airspace: Z")));
}

// A zone near the pole, beyond the latitudes the map shows: the vehicle that flies into it
// is told so, as below them.
void GeoJsonManagerTest::flightIntoAZoneBeyondTheMapsLatitudes()
{
    const QByteArray polar = R"({"features":[
      {"geometry":{"type":"Polygon","coordinates":[[[10.0,87.00],[14.0,87.00],[14.0,87.05],[10.0,87.05],[10.0,87.00]]]},
       "properties":{"id":"P-1","name":"Polar"}}]})";
    GeoJsonManager manager(&_f->manager, _markers->path());
    QVERIFY(manager.import(QUrl::fromLocalFile(writeFile(*_files, QStringLiteral("polar.geojson"), polar))));
    connectVehicle();
    fly(86.98, 12.0, 50, 0, 0);
    int index = _f->host.messages.size();
    manager.checkForBreaches();
    QCOMPARE(messagesSince(index), QStringList{});
    QVERIFY(!manager.inBreachZone());
    fly(87.02, 12.0, 50, 0, 0);
    manager.checkForBreaches();
    QCOMPARE(messagesSince(index), QStringList{ "Entered prohibited airspace: Polar" });
    QVERIFY(manager.inBreachZone());
}

void GeoJsonManagerTest::groundWarnings()
{
    GeoJsonManager manager(&_f->manager, _markers->path());
    QVERIFY(manager.import(QUrl::fromLocalFile(writeFile(*_files, QStringLiteral("zones.geojson"), kZones))));
    connectVehicle();
    int index = _f->host.messages.size();
    int type = -1;
    // The first valid position on the ground inside Z.
    fly(47.4010, 8.5515, 0, 0, 0, false);
    QCOMPARE(messagesSince(index, &type), QStringList{ "Restricted Zone! The vehicle is in a no-fly area." });
    QCOMPARE(type, int(VehicleHost::MessageWarning));

    // The fix lost on the ground: a warning while disarmed, an error while armed.
    index = _f->host.messages.size();
    fly(47.4010, 8.5515, 0, 0, 0, false, GPS_FIX_TYPE_NO_FIX);
    QCOMPARE(messagesSince(index, &type), QStringList{ "Geo-awareness impaired: no GPS available" });
    QCOMPARE(type, int(VehicleHost::MessageWarning));
    _fake->setArmed(true);
    WAIT_UNTIL(_vehicle->armed(), 3000);
    QVERIFY(_vehicle->armed());
    fly(47.4010, 8.5515, 0, 0, 0, false, GPS_FIX_TYPE_3D_FIX);
    index = _f->host.messages.size();
    fly(47.4010, 8.5515, 0, 0, 0, false, GPS_FIX_TYPE_NO_FIX);
    QCOMPARE(messagesSince(index, &type), QStringList{ "Geo-awareness impaired: no GPS available" });
    QCOMPARE(type, int(VehicleHost::MessageError));

    // Without zones nothing is said.
    manager.unload();
    fly(47.4010, 8.5515, 0, 0, 0, false, GPS_FIX_TYPE_3D_FIX);
    index = _f->host.messages.size();
    fly(47.4010, 8.5515, 0, 0, 0, false, GPS_FIX_TYPE_NO_FIX);
    QCOMPARE(messagesSince(index), QStringList{});
}

void GeoJsonManagerTest::armingWaitsForZones()
{
    Fact enforce(0, QStringLiteral("enforceGeoAwarenessData"), FactMetaData::Bool);
    enforce.setRawValue(true);
    _f->host.settings[VehicleHost::EnforceGeoAwarenessData] = &enforce;
    GeoJsonManager manager(&_f->manager, _markers->path());
    connectVehicle();
    QVERIFY(!_vehicle->canArm());
    QVERIFY(_vehicle->armingProhibitedText().contains(QStringLiteral("geo-awareness")));
    _vehicle->setArmed(true);
    QCOMPARE(_f->host.appMessages.last(), _vehicle->armingProhibitedText());
    QCOMPARE(_fake->commandCount(MAV_CMD_COMPONENT_ARM_DISARM), 0);

    QSignalSpy canArm(_vehicle, &Vehicle::canArmChanged);
    // A failed import leaves arming refused.
    QVERIFY(!manager.import(QUrl::fromLocalFile(writeFile(*_files, QStringLiteral("bad.json"), "{"))));
    QVERIFY(!_vehicle->canArm());
    QVERIFY(manager.import(QUrl::fromLocalFile(writeFile(*_files, QStringLiteral("zones.geojson"), kZones))));
    QVERIFY(_vehicle->canArm());
    QCOMPARE(canArm.count(), 1);
    _vehicle->setArmed(true);
    WAIT_UNTIL(_fake->commandCount(MAV_CMD_COMPONENT_ARM_DISARM) == 1, 3000);
    QCOMPARE(_fake->commandCount(MAV_CMD_COMPONENT_ARM_DISARM), 1);

    manager.unload();
    QVERIFY(!_vehicle->canArm());
    enforce.setRawValue(false);
    QVERIFY(_vehicle->canArm());
}

void GeoJsonManagerTest::waitForReads()
{
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    QTest::qWait(50);
}

// A file of 10,000 zones takes the worker a second or more to read; the GUI thread goes
// on with its events meanwhile (a gap of a few hundred milliseconds allows for a loaded
// machine), the zones in force stay until the new ones are ready, and the file is then
// in force and kept as an import keeps it.
void GeoJsonManagerTest::openKeepsTheGuiThreadTurning()
{
    const QByteArray fields = fieldZones();
    const QString path = writeFile(*_files, QStringLiteral("fields.geojson"), fields);
    GeoJsonManager manager(&_f->manager, _markers->path());
    QVERIFY(manager.import(QUrl::fromLocalFile(writeFile(*_files, QStringLiteral("zones.geojson"), kZones))));
    const int before = _f->host.messages.size();
    QSignalSpy opened(&manager, &GeoJsonManager::fileOpened);
    QSignalSpy loading(&manager, &GeoJsonManager::loadingFileChanged);
    QSignalSpy changed(&manager, &GeoJsonManager::zonesChanged);

    GuiThreadGaps gaps;
    gaps.start();
    manager.openFile(QUrl::fromLocalFile(path));
    QVERIFY(manager.loadingFile());
    QCOMPARE(manager.document()->featureCount(), 2);
    QVERIFY(manager.hasZones());
    QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 60000);
    gaps.stop();

    QVERIFY2(gaps.longestMsecs() < 400,
             qPrintable(QStringLiteral("the GUI thread stood still for %1 ms").arg(gaps.longestMsecs())));
    QCOMPARE(opened.first().first().toBool(), true);
    QVERIFY(!manager.loadingFile());
    QCOMPARE(loading.count(), 2);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(messagesSince(before), QStringList());
    QCOMPARE(manager.document()->featureCount(), kFields);
    QCOMPARE(manager.document()->getTitle(), QStringLiteral("Fields"));
    QCOMPARE(manager.document()->getPolygonRestrictions()->count(), kFields);
    QCOMPARE(manager.document()->getCircleRestrictions()->count(), 0);
    QCOMPARE(readBytes(manager.internalDocumentPath()), fields);
    QVERIFY(manager.breachCheckTimer().isActive());
}

void GeoJsonManagerTest::failedOpensKeepZones_data()
{
    failedImportsKeepZones_data();
}

// The texts of a failed import, and the zones in force stay on the map and on disk.
void GeoJsonManagerTest::failedOpensKeepZones()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);
    GeoJsonManager manager(&_f->manager, _markers->path());
    QVERIFY(manager.import(QUrl::fromLocalFile(writeFile(*_files, QStringLiteral("zones.geojson"), kZones))));
    QSignalSpy opened(&manager, &GeoJsonManager::fileOpened);
    QSignalSpy changed(&manager, &GeoJsonManager::zonesChanged);

    const QString bad = contents.isEmpty() ? _files->filePath(QStringLiteral("absent.geojson"))
                                           : writeFile(*_files, QStringLiteral("bad.json"), contents);
    const int before = _f->host.messages.size();
    int type = -1;
    manager.openFile(QUrl::fromLocalFile(bad));
    QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 10000);
    QCOMPARE(opened.first().first().toBool(), false);
    QCOMPARE(messagesSince(before, &type), QStringList{ message });
    QCOMPARE(type, int(VehicleHost::MessageError));
    QVERIFY(!manager.loadingFile());
    QCOMPARE(manager.document()->featureCount(), 2);
    QCOMPARE(manager.document()->getPolygonRestrictions()->count(), 1);
    QCOMPARE(manager.document()->getCircleRestrictions()->count(), 1);
    QCOMPARE(readBytes(manager.internalDocumentPath()), QByteArray(kZones));
    QVERIFY(manager.breachCheckTimer().isActive());
    QCOMPARE(changed.count(), 0);
}

// An import, a second open or an unload made while a file is still being read is the
// operator's later word: the file's arrival changes nothing and tells nothing.
void GeoJsonManagerTest::laterChangeSupersedesAnOpen_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("an import") << "import";
    QTest::newRow("a second open") << "open";
    QTest::newRow("an unload") << "unload";
}

void GeoJsonManagerTest::laterChangeSupersedesAnOpen()
{
    QFETCH(QString, change);
    const QString fields = writeFile(*_files, QStringLiteral("fields.geojson"), fieldZones());
    const QString other = writeFile(*_files, QStringLiteral("other.geojson"), kOtherZones);
    GeoJsonManager manager(&_f->manager, _markers->path());
    QSignalSpy opened(&manager, &GeoJsonManager::fileOpened);

    manager.openFile(QUrl::fromLocalFile(fields));
    if (change == QLatin1String("import")) {
        QVERIFY(manager.import(QUrl::fromLocalFile(other)));
    } else if (change == QLatin1String("open")) {
        manager.openFile(QUrl::fromLocalFile(other));
    } else {
        manager.unload();
        QVERIFY(!manager.loadingFile());
    }
    const int before = _f->host.messages.size();
    waitForReads();

    QCOMPARE(opened.count(), change == QLatin1String("open") ? 1 : 0);
    if (change == QLatin1String("open")) {
        QCOMPARE(opened.first().first().toBool(), true);
    }
    QCOMPARE(messagesSince(before), QStringList());
    QVERIFY(!manager.loadingFile());
    if (change == QLatin1String("unload")) {
        QVERIFY(!manager.hasZones());
        QVERIFY(!QFile::exists(manager.internalDocumentPath()));
    } else {
        QCOMPARE(manager.document()->featureCount(), 1);
        QCOMPARE(readBytes(manager.internalDocumentPath()), QByteArray(kOtherZones));
    }
}

// A file loaded while the map shows a part of the region puts only the zones of that
// part on the map (no map object is made for the others only to be dropped again);
// moving the map then shows the zones the new view meets.
void GeoJsonManagerTest::mapShowsTheZonesInView_data()
{
    QTest::addColumn<QVector<double>>("view");      // north, west, south, east
    QTest::newRow("a few fields") << QVector<double>{ 47.0357, 8.0213, 47.0143, 8.0527 };
    QTest::newRow("no field") << QVector<double>{ 46.5, 7.0, 46.4, 7.1 };
    QTest::newRow("the whole region") << QVector<double>{ 48.0, 7.5, 46.5, 9.5 };
    QTest::newRow("a band over the east edge") << QVector<double>{ 47.5, 8.9857, 46.5, 9.3 };
    QTest::newRow("the world across the date line, not the region's west")
        << QVector<double>{ 80.0, 8.2057, -80.0, 7.9 };
}

void GeoJsonManagerTest::mapShowsTheZonesInView()
{
    QFETCH(QVector<double>, view);
    const QString path = writeFile(*_files, QStringLiteral("fields.geojson"), fieldZones());
    const QGeoRectangle first(QGeoCoordinate(47.2557, 8.3057), QGeoCoordinate(47.2243, 8.3443));
    const QGeoRectangle second(QGeoCoordinate(view[0], view[1]), QGeoCoordinate(view[2], view[3]));

    GeoJsonManager manager(&_f->manager, _markers->path());
    manager.viewportMoved(first, 13);
    QmlObjectListModel* polygons = manager.document()->getPolygonRestrictions();
    QSignalSpy inserted(polygons, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(polygons, &QAbstractItemModel::rowsRemoved);
    QVERIFY(manager.import(QUrl::fromLocalFile(path)));
    QCOMPARE(manager.document()->featureCount(), kFields);

    const QStringList inFirst = fieldsMeeting(47.2557, 8.3057, 47.2243, 8.3443);
    QCOMPARE(inFirst.count(), 12);
    QCOMPARE(namesIn(polygons), inFirst);
    int rows = 0;
    for (const QList<QVariant>& signal : qAsConst(inserted)) {
        rows += signal.at(2).toInt() - signal.at(1).toInt() + 1;
    }
    QCOMPARE(rows, inFirst.count());
    QCOMPARE(removed.count(), 0);

    manager.viewportMoved(second, 13);
    QStringList shown = namesIn(polygons);
    std::sort(shown.begin(), shown.end(), [](const QString& a, const QString& b) { return a.mid(1).toInt() < b.mid(1).toInt(); });
    QCOMPARE(shown, fieldsMeeting(view[0], view[1], view[2], view[3]));
    // Back to the first view: its zones again, in file order.
    manager.viewportMoved(first, 13);
    QCOMPARE(namesIn(polygons), inFirst);
}

QTEST_MAIN(GeoJsonManagerTest)
#include "tst_GeoJsonManager.moc"
