// Restriction zones in the running program, reached from the main tool bar's Fly
// button and the fly-view map's overlay button: the overlay panel opens the desktop's
// file dialog "Select Polygon File", the chosen GeoJSON file's zones show on the map,
// a click on a zone opens the zone popup with its details, a fake vehicle on the
// program's UDP port 14550 flying towards and into the zone brings the warnings to
// the message area, and the panel's clear button forgets the zones after asking. The
// same file entry shows the shapes of a KML file over the map beside the zones, and a
// shapefile's polygon; a KML file without shapes is said and leaves everything shown as
// it was. With geo-awareness enforced, the vehicle's state line above the instruments says
// that the zones are missing, in red, until a zone file is opened, and again once the
// zones are cleared. A point zone is neither drawn nor entered, a radius beside it or not.
//
// run-window-test.sh starts the program as the test user on an X server of its own, in
// a network namespace of its own; SKYLOOM_PICTURES_DIR is the folder for the pictures.

#include "AppSettings.h"
#include "CustomPlugin.h"
#include "FakeVehicle.h"
#include "GeoJsonDisplay.h"
#include "GeoJsonManager.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowTestItems.h"
#include "Support/WindowPictures.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGeoCoordinate>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QQuickItemGrabResult>
#include <QScopeGuard>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

namespace {
constexpr int kSystemId = 1;
const QGeoCoordinate kCentre(47.4010, 8.5515);

// Two fields north-west of the zones.
const char* kFields =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>Fields</name>\n"
    "<Placemark><name>North</name><Polygon><outerBoundaryIs><LinearRing><coordinates>\n"
    "8.5470,47.4030,0 8.5490,47.4030,0 8.5490,47.4040,0 8.5470,47.4040,0 8.5470,47.4030,0\n"
    "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>\n"
    "<Placemark><name>West</name><Polygon><outerBoundaryIs><LinearRing><coordinates>\n"
    "8.5450,47.4000 8.5465,47.4000 8.5465,47.4020 8.5450,47.4000\n"
    "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>\n"
    "</Document></kml>\n";
// Three masts west of the zones.
const char* kMasts =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\n"
    "<Placemark><name>A</name><Point><coordinates>8.5455,47.4030,0</coordinates></Point></Placemark>\n"
    "<Placemark><name>B</name><Point><coordinates>8.5460,47.4035</coordinates></Point></Placemark>\n"
    "<Placemark><name>C</name><Point><coordinates>8.5465,47.4025,12</coordinates></Point></Placemark>\n"
    "</Document></kml>\n";
const char* kNoShapes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark><name>Only a name</name></Placemark></Document></kml>\n";

const char* kZones = R"({"name":"Window test zones","features":[
  {"geometry":{"type":"Polygon","coordinates":[[[8.5500,47.4000],[8.5530,47.4000],[8.5530,47.4020],[8.5500,47.4020]],
     [[8.5505,47.4003],[8.5510,47.4003],[8.5510,47.4006],[8.5505,47.4006]]]},
   "properties":{"id":"Z-1","name":"Z","type":"power_plant"}},
  {"identifier":"LOW-1","name":"Low","restriction":"PROHIBITED","message":"Heliport",
   "geometry":[{"uomDimensions":"M","lowerLimit":0,"upperLimit":120,"lowerVerticalReference":"AGL","upperVerticalReference":"AGL",
     "horizontalProjection":{"type":"Circle","center":[8.5560,47.4010],"radius":80}}]},
  {"geometry":{"type":"Point","coordinates":[8.5515,47.4012]},"properties":{"id":"M-1","name":"Mast","type":"power_plant","radius":300}}
]})";

} // namespace

class GeoJsonZonesWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void zonePanelFromTheFlyView();
    void zonesFromTheFileDialog();
    void kmlShapesFromTheFileDialog();
    void zonePopupOnClick();
    void warningsAsTheVehicleFliesIn();
    void clearAfterAsking();
    void stateLineFollowsTheZones();

private:
    QQuickItem* _item(const QString& name) const;
    // A popup or dialog (not an item itself) and its content.
    QObject* _popup(const QString& name) const;
    static QQuickItem* _content(QObject* popup) { return popup->property("contentItem").value<QQuickItem*>(); }
    void _click(const QString& name);
    void _acceptMessages();
    // Opens the file through the panel's open button and the desktop's file dialog.
    void _openThroughPanel(const QString& path);
    void _picture(const QString& name, QQuickItem* item);
    void _fly(double lat, double lon, double relativeAlt, double groundSpeed, double course);
    // On the ground, disarmed, every sensor and the pre-arm check healthy.
    void _readyOnTheGround();
    QStringList _areaMessages();

    QQuickWindow*                _window = nullptr;
    GeoJsonManager*              _zones = nullptr;
    std::unique_ptr<FakeVehicle> _fake;
    QString                      _file;
    QString                      _kml;
    QString                      _emptyKml;
    QString                      _masts;
};

QQuickItem* GeoJsonZonesWindowTest::_item(const QString& name) const
{
    QObject* found = findNamed(_window, name);
    if (!found) {
        found = findNamed(_window->contentItem(), name);
    }
    return qobject_cast<QQuickItem*>(found);
}

QObject* GeoJsonZonesWindowTest::_popup(const QString& name) const
{
    return findInWindow(_window, name);
}

void GeoJsonZonesWindowTest::_acceptMessages()
{
    QObject* dialog = _window->findChild<QObject*>(QStringLiteral("messageDialog"));
    for (int i = 0; dialog && i < 20 && _window->property("messageDialogOpen").toBool(); i++) {
        qInfo() << "Closing the program's message:" << _window->property("messageDialogText").toString();
        QMetaObject::invokeMethod(dialog, "accept");
        QTest::qWait(100);
    }
}

void GeoJsonZonesWindowTest::_click(const QString& name)
{
    _acceptMessages();
    QTRY_VERIFY2_WITH_TIMEOUT(_item(name) && _item(name)->isVisible() && _item(name)->isEnabled(), qPrintable(name), 15000);
    clickItem(_window, _item(name));
}

void GeoJsonZonesWindowTest::_picture(const QString& name, QQuickItem* item)
{
    QTest::qWait(300);
    const QImage picture = takePicture(_window->contentItem(), QStringLiteral("zones_%1.png").arg(name));
    QVERIFY2(!picture.isNull(), qPrintable(name));
    QVERIFY2(coloursOver(picture, _window, item) > 4, qPrintable(name));
}

void GeoJsonZonesWindowTest::_fly(double lat, double lon, double relativeAlt, double groundSpeed, double course)
{
    mavlink_message_t message;
    mavlink_extended_sys_state_t state{};
    state.landed_state = MAV_LANDED_STATE_IN_AIR;
    mavlink_msg_extended_sys_state_encode(kSystemId, 1, &message, &state);
    _fake->sendMessage(message);
    mavlink_vfr_hud_t hud{};
    hud.groundspeed = float(groundSpeed);
    mavlink_msg_vfr_hud_encode(kSystemId, 1, &message, &hud);
    _fake->sendMessage(message);
    mavlink_gps_raw_int_t gps{};
    gps.fix_type = GPS_FIX_TYPE_3D_FIX;
    gps.lat = int32_t(lat * 1e7);
    gps.lon = int32_t(lon * 1e7);
    gps.cog = uint16_t(course * 100);
    gps.satellites_visible = 12;
    mavlink_msg_gps_raw_int_encode(kSystemId, 1, &message, &gps);
    _fake->sendMessage(message);
    mavlink_global_position_int_t position{};
    position.lat = int32_t(lat * 1e7);
    position.lon = int32_t(lon * 1e7);
    position.alt = int32_t((400 + relativeAlt) * 1000);
    position.relative_alt = int32_t(relativeAlt * 1000);
    mavlink_msg_global_position_int_encode(kSystemId, 1, &message, &position);
    _fake->sendMessage(message);
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->getVehicleById(kSystemId);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->flying() && std::fabs(vehicle->coordinate().latitude() - lat) < 1e-6
                                 && std::fabs(vehicle->groundSpeed()->rawValue().toDouble() - groundSpeed) < 0.01,
                             5000);
}

void GeoJsonZonesWindowTest::_readyOnTheGround()
{
    mavlink_message_t message;
    mavlink_extended_sys_state_t state{};
    state.landed_state = MAV_LANDED_STATE_ON_GROUND;
    mavlink_msg_extended_sys_state_encode(kSystemId, 1, &message, &state);
    _fake->sendMessage(message);
    const uint32_t sensors = MAV_SYS_STATUS_SENSOR_3D_GYRO | MAV_SYS_STATUS_SENSOR_3D_ACCEL | MAV_SYS_STATUS_SENSOR_3D_MAG
                             | MAV_SYS_STATUS_SENSOR_GPS | MAV_SYS_STATUS_AHRS | MAV_SYS_STATUS_PREARM_CHECK;
    mavlink_msg_sys_status_pack_chan(kSystemId, 1, MAVLINK_COMM_0, &message, sensors, sensors, sensors, 250, 16200, -1, 87,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0);
    _fake->sendMessage(message);
}

QStringList GeoJsonZonesWindowTest::_areaMessages()
{
    QObject* area = _window->findChild<QObject*>(QStringLiteral("messageArea"));
    QStringList texts;
    for (int i = 0; area && i < 20 && area->property("count").toInt() > 0; i++) {
        texts << area->property("shownText").toString();
        QMetaObject::invokeMethod(area, "dismiss");
    }
    return texts;
}

void GeoJsonZonesWindowTest::initTestCase()
{
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    auto* plugin = qobject_cast<CustomPlugin*>(orvApp()->toolbox()->corePlugin());
    QVERIFY(plugin);
    _zones = plugin->geoJsonManager();
    QVERIFY(_zones);
    // A file kept from an earlier run does not count.
    _zones->unload();

    const QString dir = qEnvironmentVariable("SKYLOOM_WINDOW_TEST_DIR", QDir::tempPath());
    _file = QDir(dir).filePath(QStringLiteral("window-zones.geojson"));
    _kml = QDir(dir).filePath(QStringLiteral("window-fields.kml"));
    _emptyKml = QDir(dir).filePath(QStringLiteral("window-names.kml"));
    _masts = QDir(dir).filePath(QStringLiteral("window-masts.kml"));
    for (const auto& [path, content] : { std::make_pair(_file, kZones), std::make_pair(_kml, kFields),
                                         std::make_pair(_emptyKml, kNoShapes), std::make_pair(_masts, kMasts) }) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
}

void GeoJsonZonesWindowTest::cleanupTestCase()
{
    _fake.reset();
    if (_zones) {
        _zones->unload();
    }
    QFile::remove(_file);
    QFile::remove(_kml);
    QFile::remove(_emptyKml);
    QFile::remove(_masts);
}

void GeoJsonZonesWindowTest::zonePanelFromTheFlyView()
{
    _click(QStringLiteral("viewButton0"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("flyViewMap")) && _item(QStringLiteral("flyViewMap"))->isVisible(), 15000);
    QQuickItem* map = _item(QStringLiteral("flyViewMap"));
    map->setProperty("followVehicle", false);
    map->setProperty("zoomLevel", 16.0);
    map->setProperty("center", QVariant::fromValue(kCentre));

    _click(QStringLiteral("mapOverlaysButton"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("geoJsonOverlayPanel"))->isVisible(), 5000);
    // Nothing to show or clear yet.
    QVERIFY(!_item(QStringLiteral("geoJsonShowHideButton"))->isEnabled());
    QVERIFY(!_item(QStringLiteral("geoJsonClearButton"))->isEnabled());
    _picture(QStringLiteral("panel"), _item(QStringLiteral("geoJsonOverlayPanel")));
}

void GeoJsonZonesWindowTest::_openThroughPanel(const QString& path)
{
    _click(QStringLiteral("geoJsonOpenButton"));
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = openDesktopFileDialog()) != nullptr, 15000);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Select Polygon File"));
    QVERIFY(dialog->nameFilters().join(QLatin1Char(';')).contains(QStringLiteral("*.geojson")));
    QVERIFY(dialog->nameFilters().join(QLatin1Char(';')).contains(QStringLiteral("*.kml *.shp")));
    chooseInFileDialog(path);
}

void GeoJsonZonesWindowTest::zonesFromTheFileDialog()
{
    _openThroughPanel(_file);
    if (QTest::currentTestFailed()) {
        return;
    }

    QTRY_VERIFY_WITH_TIMEOUT(_zones->hasZones(), 5000);
    QCOMPARE(_zones->document()->getTitle(), QStringLiteral("Window test zones"));
    // Kept in the markers folder for the next start.
    QVERIFY(_zones->internalDocumentPath().endsWith(QStringLiteral("/preload.geojson")));
    QVERIFY(QFile::exists(_zones->internalDocumentPath()));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("geoJsonPolygon_0")) && _item(QStringLiteral("geoJsonCircle_0")), 5000);
    // The mast is a point zone (the radius beside it makes no circle of it): kept, not drawn.
    QCOMPARE(_zones->document()->featureCount(), 3);
    QVERIFY(!_item(QStringLiteral("geoJsonCircle_1")));
    QVERIFY(_item(QStringLiteral("geoJsonShowHideButton"))->isEnabled());
    QCOMPARE(_item(QStringLiteral("geoJsonShowHideButton"))->property("text").toString(), QStringLiteral("Hide"));
    _picture(QStringLiteral("onTheMap"), _item(QStringLiteral("geoJsonPolygon_0")));

    // Hidden and shown again from the panel.
    _click(QStringLiteral("geoJsonShowHideButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("geoJsonPolygon_0")), 5000);
    _click(QStringLiteral("geoJsonShowHideButton"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("geoJsonPolygon_0")), 5000);
    // The map tells the zones its view a second after it moved: the zoom of 16 keeps
    // the outlines at full detail.
    QTest::qWait(1300);
    QCOMPARE(_zones->document()->displays().first()->resolution(), PolygonResolution::High);
    _item(QStringLiteral("flyViewMap"))->setProperty("zoomLevel", 12.0);
    QTRY_COMPARE_WITH_TIMEOUT(_zones->document()->displays().first()->resolution(), PolygonResolution::Medium, 5000);
    _item(QStringLiteral("flyViewMap"))->setProperty("zoomLevel", 16.0);
    QTRY_COMPARE_WITH_TIMEOUT(_zones->document()->displays().first()->resolution(), PolygonResolution::High, 5000);
}

void GeoJsonZonesWindowTest::kmlShapesFromTheFileDialog()
{
    QQuickItem* map = _item(QStringLiteral("flyViewMap"));
    // A KML file without shapes: said, and nothing shown changes.
    _openThroughPanel(_emptyKml);
    if (QTest::currentTestFailed()) {
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(_window->property("messageDialogOpen").toBool(), 5000);
    QCOMPARE(_window->property("messageDialogText").toString(),
             QStringLiteral("KML file load failed. No supported type found in KML file."));
    _picture(QStringLiteral("kmlRefused"), _content(_popup(QStringLiteral("messageDialog"))));
    _acceptMessages();
    QVERIFY(_zones->hasZones());
    QVERIFY(_item(QStringLiteral("geoJsonPolygon_0")));
    QVERIFY(!_item(QStringLiteral("shapeOverlayPolygon_0")));
    QVERIFY(!map->property("hasShapeOverlay").toBool());

    // Two fields: drawn over the map, the map fitted to them; the zones stay.
    _openThroughPanel(_kml);
    if (QTest::currentTestFailed()) {
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("shapeOverlayPolygon_0")) && _item(QStringLiteral("shapeOverlayPolygon_1")), 5000);
    QVERIFY2(!_window->property("messageDialogOpen").toBool(), qPrintable(_window->property("messageDialogText").toString()));
    QVERIFY(map->property("hasShapeOverlay").toBool());
    QVERIFY(_zones->hasZones());
    QVERIFY(_item(QStringLiteral("geoJsonPolygon_0")));
    const QList<QGeoCoordinate> corners = { QGeoCoordinate(47.4040, 8.5470), QGeoCoordinate(47.4000, 8.5450),
                                            QGeoCoordinate(47.4030, 8.5490) };
    for (const QGeoCoordinate& corner : corners) {
        QPointF point;
        QVERIFY(QMetaObject::invokeMethod(map, "fromCoordinate", Q_RETURN_ARG(QPointF, point),
                                          Q_ARG(QGeoCoordinate, corner), Q_ARG(bool, false)));
        QVERIFY2(QRectF(0, 0, map->width(), map->height()).contains(point), qPrintable(corner.toString()));
    }
    auto* north = qobject_cast<QQuickItem*>(_item(QStringLiteral("shapeOverlayPolygon_0")));
    QCOMPARE(north->property("path").toList().size(), 4);
    // Over the triangle, whose slanted edge blends into the map.
    _picture(QStringLiteral("kmlOnTheMap"), _item(QStringLiteral("shapeOverlayPolygon_1")));

    // Points: a small circle each, beside the fields, which stay.
    _openThroughPanel(_masts);
    if (QTest::currentTestFailed()) {
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("shapeOverlayPoint_2")), 5000);
    QVERIFY(!_item(QStringLiteral("shapeOverlayPoint_3")));
    QVERIFY(_item(QStringLiteral("shapeOverlayPolygon_1")));
    QCOMPARE(_item(QStringLiteral("shapeOverlayPoint_1"))->property("center").value<QGeoCoordinate>(), QGeoCoordinate(47.4035, 8.5460));
    QVERIFY(_item(QStringLiteral("shapeOverlayPoint_1"))->property("radius").toDouble() > 0);
    _picture(QStringLiteral("kmlPoints"), _item(QStringLiteral("shapeOverlayPoint_1")));

    // Hidden and shown with the zones.
    _click(QStringLiteral("geoJsonShowHideButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("shapeOverlayPolygon_0")), 5000);
    _click(QStringLiteral("geoJsonShowHideButton"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("shapeOverlayPolygon_0")), 5000);

    // A shapefile written by GDAL: its polygon takes the place of the file's polygons.
    const QString ogr2ogr = QStandardPaths::findExecutable(QStringLiteral("ogr2ogr"));
    if (!ogr2ogr.isEmpty()) {
        const QString dir = QFileInfo(_kml).absolutePath();
        const QString source = QDir(dir).filePath(QStringLiteral("window-square.geojson"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},"geometry":{"type":"Polygon",)"
                   R"("coordinates":[[[8.5540,47.3990],[8.5560,47.3990],[8.5560,47.4000],[8.5540,47.4000],[8.5540,47.3990]]]}}]})");
        file.close();
        const QString shp = QDir(dir).filePath(QStringLiteral("window-square.shp"));
        QProcess process;
        process.start(ogr2ogr, { QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), QStringLiteral("-t_srs"),
                                 QStringLiteral("EPSG:32632"), shp, source });
        QVERIFY(process.waitForFinished(30000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        _openThroughPanel(shp);
        if (QTest::currentTestFailed()) {
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("shapeOverlayPolygon_1")), 5000);
        QVERIFY2(!_window->property("messageDialogOpen").toBool(), qPrintable(_window->property("messageDialogText").toString()));
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("shapeOverlayPolygon_0")), 5000);
        const QVariantList square = _item(QStringLiteral("shapeOverlayPolygon_0"))->property("path").toList();
        QCOMPARE(square.size(), 4);
        QVERIFY2(square.first().value<QGeoCoordinate>().distanceTo(QGeoCoordinate(47.3990, 8.5540)) < 0.1,
                 qPrintable(square.first().value<QGeoCoordinate>().toString()));
        _picture(QStringLiteral("shpOnTheMap"), _item(QStringLiteral("shapeOverlayPolygon_0")));
        for (const char* suffix : { "shp", "shx", "dbf", "prj", "geojson" }) {
            QFile::remove(QDir(dir).filePath(QStringLiteral("window-square.") + suffix));
        }
    } else {
        qInfo() << "ogr2ogr (gdal-bin) is not installed: no shapefile through the panel";
    }
    // Back to the zones' part of the map.
    map->setProperty("zoomLevel", 16.0);
    map->setProperty("center", QVariant::fromValue(kCentre));
}

void GeoJsonZonesWindowTest::zonePopupOnClick()
{
    _click(QStringLiteral("mapOverlaysButton"));       // the panel out of the way
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("geoJsonPolygon_0")), 5000);
    QTest::qWait(300);
    _click(QStringLiteral("geoJsonCircle_0"));
    QTRY_VERIFY_WITH_TIMEOUT(_popup(QStringLiteral("geoJsonZonePopup"))
                                 && _popup(QStringLiteral("geoJsonZonePopup"))->property("visible").toBool(), 5000);
    QObject* popupObject = _popup(QStringLiteral("geoJsonZonePopup"));
    QQuickItem* popup = _content(popupObject);
    QVERIFY(popup);
    QCOMPARE(findNamed(popup, QStringLiteral("geoJsonZonePopupTitle"))->property("text").toString(), QStringLiteral("Restricted Zone(s)"));
    QQuickItem* heading = qobject_cast<QQuickItem*>(findNamed(popup, QStringLiteral("geoJsonZoneHeading")));
    QVERIFY(heading);
    QCOMPARE(heading->property("text").toString(), QStringLiteral("Low : Unknown"));
    QQuickItem* details = qobject_cast<QQuickItem*>(findNamed(popup, QStringLiteral("geoJsonZoneDetails")));
    QVERIFY(!details->isVisible());
    clickItem(_window, heading);
    QTRY_VERIFY_WITH_TIMEOUT(details->isVisible(), 3000);
    QCOMPARE(details->property("text").toString(),
             QStringLiteral("Restriction Level: prohibited\nLower Altitude Limit: 0 AGL\nUpper Altitude Limit: 120 AGL\nDetails: Heliport"));
    _picture(QStringLiteral("popup"), popup);
    // A press outside closes it and forgets its zones.
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QTRY_VERIFY_WITH_TIMEOUT(!popupObject->property("visible").toBool(), 3000);
    QCOMPARE(popupObject->property("zones").toList().size(), 0);
}

void GeoJsonZonesWindowTest::warningsAsTheVehicleFliesIn()
{
    _fake = std::make_unique<FakeVehicle>(kSystemId, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    QVERIFY(_fake->addUdpTransport(14550) >= 0);
    _fake->startHeartbeats(200);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle() && vehicles->activeVehicle()->id() == kSystemId, 30000);
    _acceptMessages();
    _areaMessages();

    // South of Z, northbound: on course; then inside: entered. Over Low's ceiling: nothing.
    _fly(47.3995, 8.5515, 40, 10, 0);
    _zones->checkForBreaches();
    _fly(47.4012, 8.5515, 40, 10, 0);
    _zones->checkForBreaches();
    _fly(47.4010, 8.5560, 200, 0, 0);
    _zones->checkForBreaches();
    QTest::qWait(300);
    QObject* area = _window->findChild<QObject*>(QStringLiteral("messageArea"));
    QVERIFY(area);
    QCOMPARE(area->property("shownCategory").toInt(), int(OrvApplication::MessageCategoryGeoJson));
    _picture(QStringLiteral("message"), _item(QStringLiteral("shownMessage")));
    const QStringList shown = _areaMessages();
    QVERIFY2(shown.contains(QStringLiteral("On breach course with prohibited airspace: Z")), qPrintable(shown.join('|')));
    QVERIFY2(shown.contains(QStringLiteral("Entered prohibited airspace: Z")), qPrintable(shown.join('|')));
    QVERIFY2(!shown.contains(QStringLiteral("Entered prohibited airspace: Low")), qPrintable(shown.join('|')));
    // Right at the mast, a point zone: never entered.
    QVERIFY2(!shown.join('|').contains(QStringLiteral("Mast")), qPrintable(shown.join('|')));
}

void GeoJsonZonesWindowTest::clearAfterAsking()
{
    _click(QStringLiteral("mapOverlaysButton"));
    _click(QStringLiteral("geoJsonClearButton"));
    QTRY_VERIFY_WITH_TIMEOUT(_popup(QStringLiteral("geoJsonClearDialog"))
                                 && _popup(QStringLiteral("geoJsonClearDialog"))->property("visible").toBool(), 5000);
    QObject* dialog = _popup(QStringLiteral("geoJsonClearDialog"));
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Clear map overlays"));
    QCOMPARE(findNamed(_content(dialog), QStringLiteral("geoJsonClearText"))->property("text").toString(),
             QStringLiteral("Are you sure you want to remove all the map overlays?"));
    _picture(QStringLiteral("clear"), _content(dialog));
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_VERIFY_WITH_TIMEOUT(!_zones->hasZones(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("geoJsonPolygon_0")), 5000);
    QVERIFY(!QFile::exists(_zones->internalDocumentPath()));
    // The KML overlay goes with them.
    QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("shapeOverlayPolygon_0")), 5000);
    QVERIFY(!_item(QStringLiteral("flyViewMap"))->property("hasShapeOverlay").toBool());
}

// Enforced geo-awareness holds a vehicle that is otherwise ready until zones are loaded:
// the state line says so in red, and it follows the zone file opened from the overlay
// panel and cleared there, with no other news from the vehicle.
void GeoJsonZonesWindowTest::stateLineFollowsTheZones()
{
    QVERIFY(_fake);
    QVERIFY(!_zones->hasZones());
    AppSettings* app = orvApp()->toolbox()->settingsManager()->appSettings();
    Fact* enforce = app->enforceGeoAwarenessData();
    const QVariant wasEnforced = enforce->rawValue();
    const auto restore = qScopeGuard([enforce, wasEnforced]() { enforce->setRawValue(wasEnforced); });
    enforce->setRawValue(true);
    _readyOnTheGround();
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->getVehicleById(kSystemId);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->flying(), 5000);

    QQuickItem* line = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((line = _item(QStringLiteral("vehicleStateText"))) && line->isVisible(), 10000);
    const QString missing = QStringLiteral("Geo-awareness data missing");
    auto isRed = [](const QColor& colour) { return colour.red() > 2 * colour.green() && colour.red() > 2 * colour.blue(); };
    QTRY_COMPARE_WITH_TIMEOUT(line->property("text").toString(), missing, 10000);
    // Orange for the vehicle's first seconds at the station, then red.
    QTRY_VERIFY2_WITH_TIMEOUT(isRed(line->property("color").value<QColor>()),
                              qPrintable(line->property("color").value<QColor>().name()), 15000);
    QCOMPARE(line->property("text").toString(), missing);

    // The zones from the file dialog: nothing else changes, yet the line does.
    if (!_item(QStringLiteral("geoJsonOverlayPanel"))->isVisible()) {
        _click(QStringLiteral("mapOverlaysButton"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("geoJsonOverlayPanel"))->isVisible(), 5000);
    _openThroughPanel(_file);
    if (QTest::currentTestFailed()) {
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(_zones->hasZones(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(line->property("text").toString().startsWith(QStringLiteral("Ready")), 5000);
    QVERIFY(!isRed(line->property("color").value<QColor>()));
    QCOMPARE(line->property("color").value<QColor>(), vehicle->stateColor());

    // Cleared after asking: missing again.
    _click(QStringLiteral("geoJsonClearButton"));
    QTRY_VERIFY_WITH_TIMEOUT(_popup(QStringLiteral("geoJsonClearDialog"))
                                 && _popup(QStringLiteral("geoJsonClearDialog"))->property("visible").toBool(), 5000);
    QMetaObject::invokeMethod(_popup(QStringLiteral("geoJsonClearDialog")), "accept");
    QTRY_VERIFY_WITH_TIMEOUT(!_zones->hasZones(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(line->property("text").toString(), missing, 5000);
    QVERIFY(isRed(line->property("color").value<QColor>()));
}

int main(int argc, char** argv)
{
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        GeoJsonZonesWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "GeoJsonZonesWindowTest.moc"
