#include "VehicleScreen.h"

#include "AppSettings.h"
#include "CameraProjection.h"
#include "CustomCameraManager.h"
#include "CustomFirmwarePlugin.h"
#include "FakeCamera.h"
#include "FakeGimbal.h"
#include "GimbalManager.h"
#include "OrvCameraManager.h"
#include "FirmwarePlugin.h"
#include "LoopbackHttpServer.h"
#include "Px4Kit.h"
#include "UDPLink.h"
#include "OrvMapEngine.h"
#include "TerrainTileManager.h"
#include "UnitsSettings.h"
#include "FlightMapSettings.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QScopeGuard>
#include <QtCore/QUrlQuery>
#include <QtCore/QtMath>
#include <QtGui/QPainter>
#include <QtQuick/QQuickItemGrabResult>
#include <QtQuick/QQuickWindow>

// The settings the vehicles read, as the program's host gives them from its settings
// manager (that host is tested in ProgramHostsTest).
class MapVehicleHost : public RecordingVehicleHost
{
public:
    AppSettings* appSettings() override { return ScreensGlobal::settings->appSettings(); }
    int coordinateUnits() override { return ScreensGlobal::settings->unitsSettings()->coordinateUnits()->rawValue().toInt(); }
};

// The fly view's map against a vehicle: tiles from a loopback stand-in for the tile
// service, the vehicle at its position and heading, its trail while armed, its home
// and its position in MGRS. Pictures go to the build tree.
class FlyViewMapTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void vehicleAtItsPositionAndHeading();
    void trailGrowsWhileArmed();
    void homeAndMgrs();
    void roiByMapClick();
    void cameraFootprintAndViewCentre();
    void kitVehicleOnTheMap();

private:
    Vehicle* _connect();
    void _sendPosition(const QGeoCoordinate& coordinate, double headingDegrees);
    void _grab(const QString& name);
    static QByteArray _labelledTile(const QByteArray& path);

    ScreensEnvironment* _env = nullptr;
    VehicleScreen _screen;
    QQuickWindow* _window = nullptr;
    FakeVehicle* _fake = nullptr;
    MapVehicleHost* _host = nullptr;
    std::unique_ptr<LoopbackHttpServer> _tiles;
};

// The position of the autopilot kit's simulated vehicle.
static const QGeoCoordinate kStart(45.467116, -73.757837);

void FlyViewMapTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("FlyViewMapTest"));
    // PX4 vehicles get the build's PX4 plugin, as in the program (whose toolbox makes the
    // factory): without it the generic plugin refuses guided take-off and flight.
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _tiles = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        if (request.path.startsWith("/api/v1/carpet")) {
            // The terrain service: flat ground at 36 m.
            const QStringList p = QUrlQuery(QUrl(QString::fromUtf8(request.path)).query())
                                      .queryItemValue(QStringLiteral("points")).split(QLatin1Char(','));
            const double south = p.value(0).toDouble(), west = p.value(1).toDouble();
            QJsonArray rows;
            for (int r = 0; r < 11; ++r) {
                QJsonArray row;
                for (int c = 0; c < 11; ++c) {
                    row.append(36.0);
                }
                rows.append(row);
            }
            const QJsonObject data { { "bounds", QJsonObject { { "sw", QJsonArray { south, west } },
                                                               { "ne", QJsonArray { south + 0.01, west + 0.01 } } } },
                                     { "stats", QJsonObject { { "min", 36 }, { "max", 36 }, { "avg", 36 } } },
                                     { "carpet", rows } };
            response.body = QJsonDocument(QJsonObject { { "status", "success" }, { "data", data } }).toJson();
            return response;
        }
        response.body = _labelledTile(request.path);
        return response;
    });
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_tiles->port()).toUtf8());
    ScreensGlobal::settings = makeSettingsManager();
    ScreensGlobal::settings->flightMapSettings()->mapProvider()->setRawValue(QStringLiteral("OpenSeaMap"));
    ScreensGlobal::settings->flightMapSettings()->mapType()->setRawValue(QStringLiteral("Street"));
    getOrvMapEngine()->init();
}

void FlyViewMapTest::cleanupTestCase()
{
    TerrainTileManager::destroyInstance();
    destroyMapEngine();
}

QByteArray FlyViewMapTest::_labelledTile(const QByteArray& path)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(0xe8, 0xe4, 0xd8));
    QPainter painter(&image);
    painter.setPen(QColor(0x90, 0x90, 0x90));
    painter.drawRect(0, 0, 255, 255);
    painter.setPen(Qt::darkBlue);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::fromUtf8(path));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void FlyViewMapTest::init()
{
    _screen.openFixture();
    _host = new MapVehicleHost;
    const QString error = _screen.create(QUrl(QStringLiteral("qrc:/qml/FlyView/FlyView.qml")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    _window = new QQuickWindow;
    _window->resize(800, 600);
    auto* item = qobject_cast<QQuickItem*>(_screen.item);
    QVERIFY(item);
    item->setParentItem(_window->contentItem());
    item->setSize(QSizeF(800, 600));
    _window->show();
    _fake = new FakeVehicle(1, 1);
}

void FlyViewMapTest::cleanup()
{
    _fake->stopHeartbeats();
    delete _fake;
    _fake = nullptr;
    const QStringList messages = _screen.close();
    delete _host;
    _host = nullptr;
    QCOMPARE(messages, QStringList());
    delete _window;
    _window = nullptr;
}

Vehicle* FlyViewMapTest::_connect()
{
    if (!_screen.fixture->connectVehicle(*_fake, QStringLiteral("Vehicle link"))) {
        return nullptr;
    }
    _fake->startHeartbeats(100);
    Vehicle* vehicle = _screen.fixture->waitForVehicle(_fake->systemId());
    WAIT_UNTIL(_screen.fixture->manager.activeVehicle() == vehicle, 5000);
    return vehicle;
}

void FlyViewMapTest::_sendPosition(const QGeoCoordinate& coordinate, double headingDegrees)
{
    mavlink_message_t m;
    mavlink_msg_global_position_int_pack_chan(1, 1, MAVLINK_COMM_0, &m, 0, qRound(coordinate.latitude() * 1e7),
                                              qRound(coordinate.longitude() * 1e7), 50000, 20000, 0, 0, 0,
                                              static_cast<uint16_t>(qRound(headingDegrees * 100)));
    _fake->sendMessage(m);
    mavlink_msg_attitude_pack_chan(1, 1, MAVLINK_COMM_0, &m, 0, 0, 0, static_cast<float>(qDegreesToRadians(headingDegrees)), 0, 0, 0);
    _fake->sendMessage(m);
}

void FlyViewMapTest::_grab(const QString& name)
{
    QVERIFY(!savedWindowPicture(_window, QStringLiteral(SKYLOOM_SCREENSHOT_DIR), name).isNull());
}

void FlyViewMapTest::vehicleAtItsPositionAndHeading()
{
    Vehicle* vehicle = _connect();
    QVERIFY(vehicle);
    QObject* map = findNamed(_screen.item, QStringLiteral("flyViewMap"));
    QObject* marker = findNamed(_screen.item, QStringLiteral("vehicleMarker"));
    QVERIFY(map && marker);
    QVERIFY(!marker->property("visible").toBool());
    QTRY_COMPARE(map->property("activeMapType").value<QObject*>()->property("name").toString(), QStringLiteral("OpenSeaMap Street"));

    _sendPosition(kStart, 90.0);
    QTRY_VERIFY(marker->property("visible").toBool());
    const QGeoCoordinate shown = marker->property("coordinate").value<QGeoCoordinate>();
    QVERIFY(shown.distanceTo(kStart) < 0.5);
    QObject* icon = findNamed(_screen.item, QStringLiteral("vehicleIcon"));
    // Attitude is taken at most every 100 ms.
    for (int i = 0; i < 30 && vehicle->heading()->rawValue().toDouble() != 90.0; ++i) {
        QTest::qWait(150);
        _sendPosition(kStart, 90.0);
    }
    QCOMPARE(vehicle->heading()->rawValue().toDouble(), 90.0);
    QTRY_COMPARE(icon->property("rotation").toDouble(), 90.0);
    // The map follows the vehicle and fetches the tiles around it from the tile service.
    QTRY_VERIFY(map->property("center").value<QGeoCoordinate>().distanceTo(kStart) < 1.0);
    QTRY_VERIFY(!_tiles->requests.isEmpty());
    const int zoom = qRound(map->property("zoomLevel").toDouble());
    const int x = getOrvMapEngine()->urlFactory()->long2tileX(TileSource("OpenSeaMap Street"), kStart.longitude(), zoom);
    const QByteArray column = QByteArray("/") + QByteArray::number(zoom) + "/" + QByteArray::number(x) + "/";
    QTRY_VERIFY(std::any_of(_tiles->requests.cbegin(), _tiles->requests.cend(),
                            [&](const LoopbackHttpServer::Request& r) { return r.path.startsWith(column); }));
    QTest::qWait(500);
    _grab(QStringLiteral("flyViewMap_vehicle"));
}

void FlyViewMapTest::trailGrowsWhileArmed()
{
    Vehicle* vehicle = _connect();
    QVERIFY(vehicle);
    _sendPosition(kStart, 0);
    QObject* trail = findNamed(_screen.item, QStringLiteral("vehicleTrail"));
    QVERIFY(trail);
    QTRY_VERIFY(vehicle->coordinate().isValid());
    _fake->setArmed(true);
    QTRY_VERIFY(vehicle->armed());
    // North, then east, then south: a point where the direction changes.
    QGeoCoordinate position = kStart;
    const QList<double> legs { 0, 0, 0, 0, 90, 90, 90, 90, 180, 180, 180 };
    for (double azimuth : legs) {
        position = position.atDistanceAndAzimuth(20, azimuth);
        _sendPosition(position, azimuth);
        QTest::qWait(150);
    }
    int length = 0;
    QTRY_VERIFY((QMetaObject::invokeMethod(trail, "pathLength", Q_RETURN_ARG(int, length)), length >= 3));
    const QVariantList path = trail->property("path").toList();
    QVERIFY(path.last().value<QGeoCoordinate>().distanceTo(position) < 1.0);
    _grab(QStringLiteral("flyViewMap_trail"));

    _fake->setArmed(false);
}

void FlyViewMapTest::homeAndMgrs()
{
    Vehicle* vehicle = _connect();
    QVERIFY(vehicle);
    ScreensGlobal::settings->unitsSettings()->coordinateUnits()->setRawValue(1);
    mavlink_message_t m;
    const float q[4] = { 1, 0, 0, 0 };
    mavlink_msg_home_position_pack_chan(1, 1, MAVLINK_COMM_0, &m, qRound(kStart.latitude() * 1e7), qRound(kStart.longitude() * 1e7),
                                        20000, 0, 0, 0, q, 0, 0, 0, 0);
    _fake->sendMessage(m);
    mavlink_msg_gps_raw_int_pack_chan(1, 1, MAVLINK_COMM_0, &m, 0, 3, qRound(kStart.latitude() * 1e7),
                                      qRound(kStart.longitude() * 1e7), 20000, 100, 100, 0, 0, 12, 0, 0, 0, 0, 0, 0);
    _fake->sendMessage(m);
    _sendPosition(kStart.atDistanceAndAzimuth(60, 45), 45);
    QObject* home = findNamed(_screen.item, QStringLiteral("homeMarker"));
    QTRY_VERIFY(home->property("visible").toBool());
    QVERIFY(home->property("coordinate").value<QGeoCoordinate>().distanceTo(kStart) < 0.5);
    QObject* readout = findNamed(_screen.item, QStringLiteral("positionText"));
    QTRY_VERIFY2(readout->property("text").toString().startsWith(QStringLiteral("18T")),
                 qPrintable(readout->property("text").toString()));
    // Under the position, the terrain height there from the (loopback) terrain service.
    QObject* terrain = findNamed(_screen.item, QStringLiteral("terrainText"));
    QVERIFY(terrain);
    QTRY_COMPARE_WITH_TIMEOUT(terrain->property("text").toString(), QStringLiteral("Terrain 36.0 m"), 10000);
    QVERIFY(terrain->property("visible").toBool());
    QTest::qWait(300);
    _grab(QStringLiteral("flyViewMap_home_mgrs"));
    ScreensGlobal::settings->unitsSettings()->coordinateUnits()->setRawValue(0);
    QTRY_VERIFY(readout->property("text").toString().startsWith(QStringLiteral("45.4")));
}

// The gimbal panel's "ROI on map" and a click on the map: the vehicle's camera points its
// gimbal at the clicked spot, at the terrain's height there; the map marks the region of
// interest until it is cleared. Picking ends with the click.
void FlyViewMapTest::roiByMapClick()
{
    FakeCamera camera(_fake);
    FakeGimbal gimbal(_fake);
    gimbal.setPrimaryControl(255, 190);
    Vehicle* vehicle = _connect();
    QVERIFY(vehicle);
    _sendPosition(kStart, 0);
    camera.startHeartbeats(200);
    gimbal.start(100);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->cameraManager()->currentCameraInstance(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->gimbalManager()->hasGimbal() && vehicle->gimbalManager()->roiSupported(), 5000);
    auto* pick = qobject_cast<QQuickItem*>(findNamed(_screen.item, QStringLiteral("roiPick")));
    QVERIFY(pick);
    QTRY_VERIFY(pick->isVisible() && pick->isEnabled());
    QObject* roiText = findNamed(_screen.item, QStringLiteral("roiText"));
    QCOMPARE(roiText->property("text").toString(), QStringLiteral("No ROI"));
    clickItem(_window, pick);
    QCOMPARE(roiText->property("text").toString(), QStringLiteral("Click the map for a ROI"));

    QObject* map = findNamed(_screen.item, QStringLiteral("flyViewMap"));
    const QPointF spot(560, 420);
    QGeoCoordinate expected;
    QVERIFY(QMetaObject::invokeMethod(map, "toCoordinate", Q_RETURN_ARG(QGeoCoordinate, expected), Q_ARG(QPointF, spot), Q_ARG(bool, true)));
    QVERIFY(expected.isValid());
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, spot.toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(gimbal.commandCount(MAV_CMD_DO_SET_ROI_LOCATION), 1, 10000);
    FakeVehicle::ReceivedCommand sent;
    for (const FakeVehicle::ReceivedCommand& c : gimbal.commands()) {
        if (c.command == MAV_CMD_DO_SET_ROI_LOCATION) {
            sent = c;
        }
    }
    const QGeoCoordinate pointed = sent.commandInt ? QGeoCoordinate(sent.param5 / 1e7, sent.param6 / 1e7) : QGeoCoordinate(sent.param5, sent.param6);
    QVERIFY2(pointed.distanceTo(expected) < 1.0, qPrintable(QStringLiteral("%1 m off").arg(pointed.distanceTo(expected))));
    // At the height of the (loopback) terrain service's ground.
    QCOMPARE(sent.param7, 36.0f);
    QTRY_COMPARE_WITH_TIMEOUT(roiText->property("text").toString(), QStringLiteral("ROI active"), 5000);
    QObject* marker = findNamed(_screen.item, QStringLiteral("roiMarker"));
    QTRY_VERIFY(marker->property("visible").toBool());
    QVERIFY(marker->property("coordinate").value<QGeoCoordinate>().distanceTo(expected) < 1.0);
    QTest::qWait(300);
    _grab(QStringLiteral("flyViewMap_roi"));

    // Picking ended with the click: another click moves nothing.
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, QPoint(600, 200));
    QTest::qWait(500);
    QCOMPARE(gimbal.commandCount(MAV_CMD_DO_SET_ROI_LOCATION), 1);

    // Cleared from the panel: the marker goes.
    clickItem(_window, qobject_cast<QQuickItem*>(findNamed(_screen.item, QStringLiteral("roiNone"))));
    QTRY_COMPARE_WITH_TIMEOUT(gimbal.commandCount(MAV_CMD_DO_SET_ROI_NONE), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!marker->property("visible").toBool(), 5000);
    camera.stopHeartbeats();
    gimbal.stop();
}

// A vehicle 14 m above flat ground (50 m above sea level, the terrain service's ground at
// 36 m), heading south, with a camera of 80 x 60 degrees whose gimbal looks 45 degrees
// down: the centre of the camera's view lies on the ground 14 m south of the vehicle, and
// the map draws the camera's footprint where the projection puts its corners, joined
// to the vehicle at the near edge; with the footprint setting off it goes.
void FlyViewMapTest::cameraFootprintAndViewCentre()
{
    FakeCamera camera(_fake);
    // The centre of the view is computed for the payload cameras that track.
    camera.setNames("NextVision", "NV-Test");
    mavlink_camera_information_t& info = camera.info();
    info.focal_length = 10;
    info.sensor_size_h = 2.0f * 10.0f * std::tan(40.0f * float(M_PI) / 180.0f);
    info.sensor_size_v = 2.0f * 10.0f * std::tan(30.0f * float(M_PI) / 180.0f);
    info.resolution_h = 1920;
    info.resolution_v = 1080;
    FakeGimbal gimbal(_fake);
    gimbal.setAttitude(0, -45, 0);
    Vehicle* vehicle = _connect();
    QVERIFY(vehicle);
    // The vehicle keeps reporting where it is (its attitude is taken at most every 100 ms).
    QTimer position;
    connect(&position, &QTimer::timeout, this, [this]() { _sendPosition(kStart, 180.0); });
    position.start(100);
    camera.startHeartbeats(200);
    gimbal.start(100);
    GimbalManager* gimbalManager = vehicle->gimbalManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->cameraManager()->currentCameraInstance(), 10000);
    OrvCameraControl* cameraControl = vehicle->cameraManager()->currentCameraInstance();
    QTRY_VERIFY_WITH_TIMEOUT(gimbalManager->hasGimbal() && std::fabs(gimbalManager->gimbalPitch() + 45.0) < 0.1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->heading()->rawValue().toDouble(), 180.0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(std::fabs(cameraControl->currentFov().width() - 80.0) < 0.5, 10000);
    QObject* map = findNamed(_screen.item, QStringLiteral("flyViewMap"));
    map->setProperty("zoomLevel", 18.0);

    // The centre of the view: a cross on the ground in front of the camera.
    QObject* cross = findNamed(_screen.item, QStringLiteral("cfovMarker"));
    QVERIFY(cross);
    QTRY_VERIFY_WITH_TIMEOUT(cross->property("visible").toBool(), 30000);
    const QGeoCoordinate centre = cross->property("coordinate").value<QGeoCoordinate>();
    QCOMPARE(centre, gimbalManager->cfovCoordinate());
    const QGeoCoordinate expectedCentre = kStart.atDistanceAndAzimuth(14.0, 180.0);
    QVERIFY2(centre.distanceTo(expectedCentre) < 1.0,
             qPrintable(QStringLiteral("%1 m off, %2 m from the vehicle").arg(centre.distanceTo(expectedCentre)).arg(centre.distanceTo(kStart))));
    QVERIFY2(std::fabs(centre.altitude() - 36.0) < 0.5, qPrintable(QString::number(centre.altitude())));

    // The footprint: the corners for the vehicle's position, its height above the centre
    // of the view, the camera's field of view, the heading and the gimbal's pitch.
    auto* manager = qobject_cast<CustomCameraManager*>(vehicle->cameraManager());
    QVERIFY(manager);
    CameraProjection* projection = manager->cameraProjection();
    QVERIFY(projection);
    CameraProjection::Inputs inputs;
    inputs.coordinate = QGeoCoordinate(kStart.latitude(), kStart.longitude(), 14.0);
    inputs.hfov = cameraControl->currentFov().width();
    inputs.vfov = cameraControl->currentFov().height();
    inputs.yaw = 180.0;
    inputs.pitch = -45.0;
    const QVector<QGeoCoordinate> expected = CameraProjection::footprint(inputs);
    QCOMPARE(expected.count(), 4);
    QObject* footprint = findNamed(_screen.item, QStringLiteral("cameraFootprint"));
    QObject* edges[2] = { findNamed(_screen.item, QStringLiteral("cameraFootprintEdge0")),
                          findNamed(_screen.item, QStringLiteral("cameraFootprintEdge3")) };
    QVERIFY(footprint && edges[0] && edges[1]);
    auto drawn = [](QObject* item) {
        QVector<QGeoCoordinate> points;
        for (const QVariant& point : item->property("path").toList()) {
            points.append(point.value<QGeoCoordinate>());
        }
        return points;
    };
    QString off;
    auto settled = [&]() {
        const QVector<QGeoCoordinate> published = projection->projectionPolygon();
        const QVector<QGeoCoordinate> polygon = drawn(footprint);
        if (published.count() != 4 || polygon.count() != 4 || !footprint->property("visible").toBool()) {
            off = QStringLiteral("%1 corners published, %2 drawn").arg(published.count()).arg(polygon.count());
            return false;
        }
        for (int i = 0; i < 4; i++) {
            // Drawn where the projection publishes them, which is where the inputs put them.
            if (polygon[i].distanceTo(published[i]) > 0.01 || published[i].distanceTo(expected[i]) > 1.5) {
                off = QStringLiteral("corner %1: %2 m from the published one, %3 m from the expected one")
                          .arg(i).arg(polygon[i].distanceTo(published[i])).arg(published[i].distanceTo(expected[i]));
                return false;
            }
        }
        return true;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(settled(), qPrintable(off), 15000);
    // The near edge (the first and the last corner) joined to the vehicle.
    const QVector<QGeoCoordinate> polygon = drawn(footprint);
    for (int e = 0; e < 2; e++) {
        const QVector<QGeoCoordinate> line = drawn(edges[e]);
        QVERIFY(edges[e]->property("visible").toBool());
        QCOMPARE(line.count(), 2);
        QVERIFY(line[0].distanceTo(kStart) < 0.5);
        QVERIFY(line[1].distanceTo(polygon[e == 0 ? 0 : 3]) < 0.01);
    }
    QCOMPARE(footprint->property("border").value<QObject*>()->property("color").value<QColor>(), QColor(Qt::white));
    position.stop();
    QTest::qWait(500);
    const QImage shown = savedWindowPicture(_window, QStringLiteral(SKYLOOM_SCREENSHOT_DIR), QStringLiteral("flyViewMap_footprint"));
    QVERIFY(!shown.isNull());
    // A spot inside the footprint, between the centre of the view and its far right corner.
    QPointF inside;
    const QGeoCoordinate spot(centre.latitude() * 0.6 + polygon[1].latitude() * 0.4, centre.longitude() * 0.6 + polygon[1].longitude() * 0.4);
    QVERIFY(QMetaObject::invokeMethod(map, "fromCoordinate", Q_RETURN_ARG(QPointF, inside), Q_ARG(QGeoCoordinate, spot), Q_ARG(bool, true)));
    QVERIFY2(QRectF(QPointF(0, 0), QSizeF(_window->size())).contains(inside), qPrintable(QStringLiteral("%1, %2").arg(inside.x()).arg(inside.y())));

    // The footprint setting off: no projection, nothing drawn; the spot is the map's again.
    Fact* setting = ScreensGlobal::settings->appSettings()->showCameraProjection();
    const auto restore = qScopeGuard([setting]() { setting->setRawValue(true); });
    setting->setRawValue(false);
    QVERIFY(!manager->cameraProjection());
    QTRY_VERIFY(!footprint->property("visible").toBool());
    QVERIFY(!edges[0]->property("visible").toBool() && !edges[1]->property("visible").toBool());
    QTest::qWait(300);
    const QImage hidden = savedWindowPicture(_window, QStringLiteral(SKYLOOM_SCREENSHOT_DIR), QStringLiteral("flyViewMap_footprint_off"));
    const QPoint pixel = (inside * shown.devicePixelRatio()).toPoint();
    const QColor under = hidden.pixelColor(pixel);
    const QColor over = shown.pixelColor(pixel);
    // The translucent white fill lightens the map under it.
    QVERIFY2(over.blue() >= under.blue() + 10 && over.red() >= under.red() + 5,
             qPrintable(QStringLiteral("%1 drawn, %2 without").arg(over.name(), under.name())));
    setting->setRawValue(true);
    QVERIFY(manager->cameraProjection());
    camera.stopHeartbeats();
    gimbal.stop();
}

void FlyViewMapTest::kitVehicleOnTheMap()
{
    PX4KIT_IN_OWN_NAMESPACE(280000);
    QTemporaryDir work;
    Px4Kit kit(work.path());
    auto* config = new UDPConfiguration(QStringLiteral("px4"));
    config->setLocalPort(14550);
    config->setDynamic(true);
    QSharedPointer<LinkConfiguration> shared = _screen.fixture->linkManager.addConfiguration(config);
    QVERIFY(_screen.fixture->linkManager.createConnectedLink(shared));
    QString error;
    QVERIFY2(kit.start(&error), qPrintable(error));
    Vehicle* vehicle = _screen.fixture->waitForVehicle(kit.systemId(), 15000);
    QVERIFY(vehicle);
    WAIT_UNTIL(_screen.fixture->manager.activeVehicle() == vehicle, 5000);
    ScreensGlobal::settings->unitsSettings()->coordinateUnits()->setRawValue(1);

    // Once the estimator has a position the map shows the vehicle at the simulator's home.
    QObject* marker = findNamed(_screen.item, QStringLiteral("vehicleMarker"));
    WAIT_UNTIL(marker->property("visible").toBool(), 60000);
    QVERIFY(marker->property("visible").toBool());
    QVERIFY2(vehicle->coordinate().distanceTo(kStart) < 50.0, qPrintable(vehicle->coordinate().toString()));
    QObject* readout = findNamed(_screen.item, QStringLiteral("positionText"));
    WAIT_UNTIL(readout->property("text").toString().startsWith(QStringLiteral("18T")), 10000);
    QVERIFY2(readout->property("text").toString().startsWith(QStringLiteral("18T")), qPrintable(readout->property("text").toString()));
    // The terrain height under the vehicle comes from the (loopback) terrain service.
    WAIT_UNTIL(vehicle->altitudeTerrain()->rawValue().toDouble() == 36.0, 20000);
    QCOMPARE(vehicle->altitudeTerrain()->rawValue().toDouble(), 36.0);
    _grab(QStringLiteral("flyViewMap_kit_ready"));

    // Arm, take off and fly a leg: the trail grows behind the vehicle.
    WAIT_UNTIL(vehicle->canArm() && !std::isnan(vehicle->altitudeAMSL()->rawValue().toDouble()), 90000);
    QVERIFY2(vehicle->canArm(), qPrintable(vehicle->armingProhibitedText()));
    QTest::qWait(2000);
    vehicle->setArmed(true);
    WAIT_UNTIL(vehicle->armed(), 10000);
    QVERIFY(vehicle->armed());
    vehicle->firmwarePlugin()->guidedModeTakeoff(vehicle, vehicle->altitudeAMSL()->rawValue().toDouble() + 5.0, qQNaN(), qQNaN());
    WAIT_UNTIL(vehicle->altitudeRelative()->rawValue().toDouble() > 4.0, 40000);
    QVERIFY(vehicle->altitudeRelative()->rawValue().toDouble() > 4.0);
    QTest::qWait(3000);
    const QGeoCoordinate target = vehicle->coordinate().atDistanceAndAzimuth(40, 60);
    vehicle->firmwarePlugin()->guidedModeGotoLocation(vehicle, target);
    QObject* trail = findNamed(_screen.item, QStringLiteral("vehicleTrail"));
    int length = 0;
    WAIT_UNTIL((QMetaObject::invokeMethod(trail, "pathLength", Q_RETURN_ARG(int, length)), length >= 2
                && vehicle->coordinate().distanceTo(target) < 8.0), 40000);
    QVERIFY2(length >= 2, qPrintable(QString::number(length)));
    _grab(QStringLiteral("flyViewMap_kit_trail"));

    vehicle->setFlightMode(QStringLiteral("Land"));
    WAIT_UNTIL(!vehicle->armed(), 60000);
    ScreensGlobal::settings->unitsSettings()->coordinateUnits()->setRawValue(0);
    kit.stop();
}

QTEST_MAIN(FlyViewMapTest)
#include "FlyViewMapTest.moc"
