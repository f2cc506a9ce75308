#include "VehicleScreen.h"

#include "AppSettings.h"
#include "CameraProjection.h"
#include "CustomCameraManager.h"
#include "CustomFirmwarePlugin.h"
#include "FakeCamera.h"
#include "FakeFtpServer.h"
#include "FakeGimbal.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "StandardModes.h"
#include "DataTypes/TimeData.h"
#include "FakeMissionPeer.h"
#include "FakeParameterExtServer.h"
#include "FakeParameterServer.h"
#include "GroupPicturesPerAssetManager.h"
#include "MissionCommandTree.h"
#include "GimbalManager.h"
#include "OrvCameraControl.h"
#include "OrvCameraManager.h"
#include "FirmwarePlugin.h"
#include "ImageBytes.h"
#include "LoopbackHttpServer.h"
#include "Px4Kit.h"
#include "UDPLink.h"
#include "OrvMapEngine.h"
#include "TerrainTileManager.h"
#include "UnitsSettings.h"
#include "FlightMapSettings.h"
#include "FlyViewSettings.h"

#include <QtCore/QJsonArray>
#include <algorithm>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QScopeGuard>
#include <QtCore/QUrlQuery>
#include <QtCore/QtMath>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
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
    void seaMarksOverTheOpenSeaMap();
    void trailGrowsWhileArmed();
    void homeAndMgrs();
    void roiByMapClick();
    void cameraFootprintAndViewCentre();
    void planLayersAtTheirMapPoints();
    void currentItemAndMissionTime();
    void flightTaskReplacesTheMissionItemAsActiveItem();
    void assetPinsAndGroupingPanel();
    void cameraChosenWhileGroupingStopsItThere();
    void zoomControlsAndTheirLimits();
    void scaleInTheUsersUnits_data();
    void scaleInTheUsersUnits();
    void backToTheVehicleAndKeptOnIt();
    void standingStillMovesNothing();
    void noNetworkNoticeOncePerOutage();
    void kitVehicleOnTheMap();
    void kitFliesItsMission();

private:
    Vehicle* _connect();
    Vehicle* _connectHoldingPlan(FakeMissionPeer& peer, FakeParameterServer& params);
    void _setFlightMode(Vehicle* vehicle, const QString& mode);
    void _startKitVehicle(Px4Kit& kit, Vehicle** vehicle);
    QPointF _pixelOf(const QGeoCoordinate& coordinate) const;
    QPointF _shownAt(QObject* mapQuickItem) const;
    QRectF _shownBounds(QObject* mapItem) const;
    void _sendPosition(const QGeoCoordinate& coordinate, double headingDegrees);
    void _grab(const QString& name);
    // Where the view's panels lie over the map, in the scene.
    QList<QRectF> _panelsOverTheMap() const;
    // A spot of the map that no panel covers (the n-th found, row by row from the top
    // left), or (-1, -1).
    QPointF _clearMapSpot(int n) const;
    static QByteArray _labelledTile(const QByteArray& path);
    static QByteArray _seaMarkTile(const QByteArray& path);
    static QFileDialog* _visibleFileDialog();

    std::unique_ptr<ScreensEnvironment> _env;
    VehicleScreen _screen;
    QQuickWindow* _window = nullptr;
    FakeVehicle* _fake = nullptr;
    MapVehicleHost* _host = nullptr;
    // The program's picture-grouping manager, as its core plugin publishes it.
    GroupPicturesPerAssetManager* _groupPictures = nullptr;
    std::unique_ptr<LoopbackHttpServer> _tiles;
    std::unique_ptr<MissionCommandTree> _commands;
};

// The position of the autopilot kit's simulated vehicle.
static const QGeoCoordinate kStart(45.467116, -73.757837);

void FlyViewMapTest::initTestCase()
{
    _env = std::make_unique<ScreensEnvironment>(QStringLiteral("FlyViewMapTest"));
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
        // The sea marks are drawn over the base map: their tiles are clear but for the label.
        response.body = request.path.startsWith("/seamark/") ? _seaMarkTile(request.path) : _labelledTile(request.path);
        return response;
    });
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_tiles->port()).toUtf8());
    ScreensGlobal::settings = makeSettingsManager();
    ScreensGlobal::settings->flightMapSettings()->mapProvider()->setRawValue(QStringLiteral("OpenSeaMap"));
    ScreensGlobal::settings->flightMapSettings()->mapType()->setRawValue(QStringLiteral("Street"));
    getOrvMapEngine()->init();
    // The program's command metadata, which tells the mission's positional items apart.
    _commands = std::make_unique<MissionCommandTree>();
}

void FlyViewMapTest::cleanupTestCase()
{
    _commands.reset();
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
    return pngBytes(image);
}

QByteArray FlyViewMapTest::_seaMarkTile(const QByteArray& path)
{
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::darkRed);
    painter.drawText(image.rect().adjusted(0, 0, 0, -40), Qt::AlignCenter, QString::fromUtf8(path));
    painter.end();
    return pngBytes(image);
}

void FlyViewMapTest::init()
{
    _screen.openFixture();
    _host = new MapVehicleHost;
    _groupPictures = new GroupPicturesPerAssetManager(&_screen.fixture->manager);
    _screen.engine = new RecordingEngine;
    _screen.engine->rootContext()->setContextProperty(QStringLiteral("groupPicturesPerAssetManager"), _groupPictures);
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
    delete _groupPictures;
    _groupPictures = nullptr;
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

// The file dialog the screen has open, if any.
QFileDialog* FlyViewMapTest::_visibleFileDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

void FlyViewMapTest::_grab(const QString& name)
{
    QVERIFY(!savedWindowPicture(_window, QStringLiteral(SKYLOOM_SCREENSHOT_DIR), name).isNull());
}

QList<QRectF> FlyViewMapTest::_panelsOverTheMap() const
{
    QList<QRectF> panels;
    for (const char* name : { "payloadPanels", "instrumentPanel", "arMarkerPanel", "arMarkerButton", "guidedActionColumn",
                              "mapZoomControls", "positionReadout", "mapNoNetworkNotice" }) {
        auto* panel = qobject_cast<QQuickItem*>(findNamed(_screen.item, QString::fromLatin1(name)));
        if (panel && panel->isVisible()) {
            panels << panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
        }
    }
    return panels;
}

QPointF FlyViewMapTest::_clearMapSpot(int n) const
{
    const QList<QRectF> panels = _panelsOverTheMap();
    const QSize size = _window->size();
    for (int y = size.height() / 5; y < size.height() - 40; y += 40) {
        for (int x = size.width() / 10; x < size.width() - 40; x += 40) {
            const QPointF spot(x, y);
            const bool covered = std::any_of(panels.cbegin(), panels.cend(), [&](const QRectF& r) { return r.adjusted(-8, -8, 8, 8).contains(spot); });
            if (!covered && n-- == 0) {
                return spot;
            }
        }
    }
    return QPointF(-1, -1);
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

// With the OpenSeaMap base map the sea marks come as a second, transparent map that
// follows the first; another provider has none.
void FlyViewMapTest::seaMarksOverTheOpenSeaMap()
{
    FlightMapSettings* mapSettings = ScreensGlobal::settings->flightMapSettings();
    const auto restore = qScopeGuard([mapSettings]() {
        mapSettings->mapProvider()->setRawValue(QStringLiteral("OpenSeaMap"));
        mapSettings->mapType()->setRawValue(QStringLiteral("Street"));
    });
    QObject* map = findNamed(_screen.item, QStringLiteral("flyViewMap"));
    QVERIFY(map);
    QObject* seaMarks = nullptr;
    QTRY_VERIFY((seaMarks = findNamed(map, QStringLiteral("seaMarksMap"))) != nullptr);
    QTRY_COMPARE(seaMarks->property("activeMapType").value<QObject*>()->property("name").toString(),
                 QStringLiteral("OpenSeaMapChart Nautical"));
    QVERIFY(seaMarks->property("visible").toBool());

    // Moved with the base map, and its tiles come from the sea-mark service's own path.
    const QGeoCoordinate elsewhere(45.5, -73.6);
    map->setProperty("zoomLevel", 13.0);
    map->setProperty("center", QVariant::fromValue(elsewhere));
    QTRY_VERIFY(seaMarks->property("center").value<QGeoCoordinate>().distanceTo(elsewhere) < 1.0);
    QTRY_COMPARE(seaMarks->property("zoomLevel").toDouble(), 13.0);
    const int x = getOrvMapEngine()->urlFactory()->long2tileX(TileSource("OpenSeaMapChart Nautical"), elsewhere.longitude(), 13);
    const QByteArray column = QByteArray("/seamark/13/") + QByteArray::number(x) + "/";
    QTRY_VERIFY(std::any_of(_tiles->requests.cbegin(), _tiles->requests.cend(),
                            [&](const LoopbackHttpServer::Request& r) { return r.path.startsWith(column); }));
    QTest::qWait(500);
    _grab(QStringLiteral("flyViewMap_seaMarks"));

    mapSettings->mapProvider()->setRawValue(QStringLiteral("Bing"));
    mapSettings->mapType()->setRawValue(QStringLiteral("Road"));
    QTRY_COMPARE(map->property("activeMapType").value<QObject*>()->property("name").toString(), QStringLiteral("Bing Road"));
    QTRY_VERIFY(!findNamed(map, QStringLiteral("seaMarksMap")));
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
    // Where the map is not under one of the view's panels.
    const QPointF spot = _clearMapSpot(0);
    QVERIFY(spot.x() >= 0);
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

    // Picking ended with the click: another click on the map moves nothing.
    const QPointF another = _clearMapSpot(3);
    QVERIFY(another.x() >= 0);
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, another.toPoint());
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
    // At an operator's 1280x800: in a view of 800x600 the camera's and the gimbal's panels
    // cover the middle of the map, where the vehicle and its footprint are.
    _window->resize(1280, 800);
    qobject_cast<QQuickItem*>(_screen.item)->setSize(QSizeF(1280, 800));
    QTRY_COMPARE(_window->size(), QSize(1280, 800));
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
    // A spot inside the footprint, between the centre of the view and one of its far
    // corners, where no panel of the view lies over the map.
    const QList<QRectF> panels = _panelsOverTheMap();
    QPointF inside(-1, -1);
    for (int corner : { 1, 2, 0, 3 }) {
        for (double share : { 0.4, 0.25, 0.55, 0.7, 0.85 }) {
            const QGeoCoordinate spot(centre.latitude() * (1 - share) + polygon[corner].latitude() * share,
                                      centre.longitude() * (1 - share) + polygon[corner].longitude() * share);
            QPointF at;
            QVERIFY(QMetaObject::invokeMethod(map, "fromCoordinate", Q_RETURN_ARG(QPointF, at), Q_ARG(QGeoCoordinate, spot), Q_ARG(bool, true)));
            const QPointF scene = qobject_cast<QQuickItem*>(map)->mapToScene(at);
            const bool covered = std::any_of(panels.cbegin(), panels.cend(), [&](const QRectF& r) { return r.adjusted(-4, -4, 4, 4).contains(scene); });
            if (!covered && QRectF(QPointF(0, 0), QSizeF(_window->size())).contains(scene) && inside.x() < 0) {
                inside = scene;
            }
        }
    }
    QVERIFY2(inside.x() >= 0, "every spot of the footprint tried lies under a panel or outside the window");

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

// ---- the plan the vehicle holds

namespace {

// The mission, fence and rally points the fake vehicle holds, around its position: a
// take-off, two waypoints with a speed change between them, a landing; a square
// inclusion fence with an exclusion circle inside it; two rally points.
// West of the vehicle: the instrument panel covers the map's top right.
const QGeoCoordinate kWaypointA = kStart.atDistanceAndAzimuth(120, 300, 0);
const QGeoCoordinate kWaypointB = kWaypointA.atDistanceAndAzimuth(120, 210, 0);
const QGeoCoordinate kLanding = kWaypointB.atDistanceAndAzimuth(80, 120, 0);
const QGeoCoordinate kNoFlyCentre = kStart.atDistanceAndAzimuth(70, 180, 0);
constexpr double kNoFlyRadius = 30;
const QList<QGeoCoordinate> kFence { kStart.atDistanceAndAzimuth(250, 307), kStart.atDistanceAndAzimuth(250, 53),
                                     kStart.atDistanceAndAzimuth(250, 127), kStart.atDistanceAndAzimuth(250, 233) };
const QList<QGeoCoordinate> kRally { kStart.atDistanceAndAzimuth(100, 200, 0), kStart.atDistanceAndAzimuth(100, 330, 0) };

FakeMissionPeer::Item planItem(uint16_t command, uint8_t frame, const QGeoCoordinate& at, float z, float param1 = 0)
{
    FakeMissionPeer::Item item;
    item.command = command;
    item.frame = frame;
    item.x = at.latitude();
    item.y = at.longitude();
    item.z = z;
    item.param1 = param1;
    return item;
}

} // namespace

Vehicle* FlyViewMapTest::_connectHoldingPlan(FakeMissionPeer& peer, FakeParameterServer& params)
{
    FakeVehicle::AutopilotVersion version;
    version.capabilities |= MAV_PROTOCOL_CAPABILITY_MISSION_FENCE | MAV_PROTOCOL_CAPABILITY_MISSION_RALLY;
    _fake->setAutopilotVersion(version);
    params.addGeneratedParameters(1, 5);
    peer.setItems(MAV_MISSION_TYPE_MISSION, {
        planItem(MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, kStart, 20),
        planItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, kWaypointA, 20),
        planItem(MAV_CMD_DO_CHANGE_SPEED, MAV_FRAME_MISSION, QGeoCoordinate(0, 0), 0, 1),
        planItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, kWaypointB, 20),
        planItem(MAV_CMD_NAV_LAND, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, kLanding, 0),
    });
    QList<FakeMissionPeer::Item> fence;
    for (const QGeoCoordinate& vertex : kFence) {
        fence << planItem(MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION, MAV_FRAME_GLOBAL, vertex, 0, kFence.count());
    }
    fence << planItem(MAV_CMD_NAV_FENCE_CIRCLE_EXCLUSION, MAV_FRAME_GLOBAL, kNoFlyCentre, 0, kNoFlyRadius);
    peer.setItems(MAV_MISSION_TYPE_FENCE, fence);
    peer.setItems(MAV_MISSION_TYPE_RALLY, { planItem(MAV_CMD_NAV_RALLY_POINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, kRally[0], 30, 1),
                                            planItem(MAV_CMD_NAV_RALLY_POINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, kRally[1], 30, 1) });
    QObject::connect(&_screen.fixture->manager, &MultiVehicleManager::vehicleAdded, &_screen.fixture->manager,
                     [](Vehicle* v) { v->parameterManager()->setTimeScaleForTesting(20); });
    Vehicle* vehicle = _connect();
    if (!vehicle) {
        return nullptr;
    }
    WAIT_UNTIL(vehicle->initialPlanRequestComplete(), 30000);
    if (!vehicle->initialPlanRequestComplete()) {
        return nullptr;
    }
    // Home where the vehicle stands; the map centres on it.
    mavlink_message_t m;
    const float q[4] = { 1, 0, 0, 0 };
    mavlink_msg_home_position_pack_chan(1, 1, MAVLINK_COMM_0, &m, qRound(kStart.latitude() * 1e7), qRound(kStart.longitude() * 1e7),
                                        20000, 0, 0, 0, q, 0, 0, 0, 0);
    _fake->sendMessage(m);
    _sendPosition(kStart, 0);
    QObject* map = findNamed(_screen.item, QStringLiteral("flyViewMap"));
    WAIT_UNTIL(vehicle->homePositionValid() && map->property("center").value<QGeoCoordinate>().distanceTo(kStart) < 1.0, 15000);
    return vehicle->homePositionValid() ? vehicle : nullptr;
}

void FlyViewMapTest::_setFlightMode(Vehicle* vehicle, const QString& mode)
{
    uint8_t base = 0;
    uint32_t custom = 0;
    QVERIFY(vehicle->firmwarePlugin()->setFlightMode(mode, &base, &custom));
    _fake->setHeartbeatMode(base, custom);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->flightMode(), mode, 15000);
}

// Where the map puts a coordinate, in the map item's own pixels.
QPointF FlyViewMapTest::_pixelOf(const QGeoCoordinate& coordinate) const
{
    QObject* map = findNamed(_screen.item, QStringLiteral("flyViewMap"));
    QPointF point;
    QMetaObject::invokeMethod(map, "fromCoordinate", Q_RETURN_ARG(QPointF, point), Q_ARG(QGeoCoordinate, coordinate), Q_ARG(bool, false));
    return point;
}

// Where a marker's anchor (the point that stands on its coordinate) is drawn.
QPointF FlyViewMapTest::_shownAt(QObject* mapQuickItem) const
{
    auto* map = qobject_cast<QQuickItem*>(findNamed(_screen.item, QStringLiteral("flyViewMap")));
    auto* item = qobject_cast<QQuickItem*>(mapQuickItem);
    return item->mapToItem(map, mapQuickItem->property("anchorPoint").toPointF());
}

// The area a map shape covers on the map, in the map item's pixels.
QRectF FlyViewMapTest::_shownBounds(QObject* mapItem) const
{
    auto* map = qobject_cast<QQuickItem*>(findNamed(_screen.item, QStringLiteral("flyViewMap")));
    auto* item = qobject_cast<QQuickItem*>(mapItem);
    return item->mapRectToItem(map, QRectF(0, 0, item->width(), item->height()));
}

static QRectF boundsOf(const QList<QPointF>& points)
{
    QPointF low = points.first();
    QPointF high = points.first();
    for (const QPointF& p : points) {
        low = QPointF(qMin(low.x(), p.x()), qMin(low.y(), p.y()));
        high = QPointF(qMax(high.x(), p.x()), qMax(high.y(), p.y()));
    }
    return QRectF(low, high);
}

static bool closeTo(const QPointF& a, const QPointF& b, double pixels)
{
    return QLineF(a, b).length() <= pixels;
}

static QString describe(const QPointF& p)
{
    return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'f', 1).arg(p.y(), 0, 'f', 1);
}

static QString describe(const QRectF& r)
{
    return describe(r.topLeft()) + "-" + describe(r.bottomRight());
}

// A shape drawn over an area: all of it, and no more than its outline's width around it.
static bool covers(const QRectF& shown, const QRectF& expected)
{
    return shown.adjusted(-1.5, -1.5, 1.5, 1.5).contains(expected) && expected.adjusted(-6, -6, 6, 6).contains(shown);
}

// The mission, fence and rally points the vehicle holds stand on the map where their
// coordinates are: the path through the take-off, the waypoints and the landing (not
// through the speed change), a numbered marker on each, the inclusion square and the
// exclusion circle drawn apart, the rally points.
void FlyViewMapTest::planLayersAtTheirMapPoints()
{
    FakeMissionPeer peer(_fake);
    FakeParameterServer params(_fake);
    Vehicle* vehicle = _connectHoldingPlan(peer, params);
    QVERIFY(vehicle);

    // The path, in mission order, and where it lies on the map.
    QObject* path = findNamed(_screen.item, QStringLiteral("missionPath"));
    QVERIFY(path);
    const QList<QGeoCoordinate> flown { kStart, kWaypointA, kWaypointB, kLanding };
    QTRY_COMPARE_WITH_TIMEOUT(path->property("path").toList().count(), flown.count(), 15000);
    const QVariantList shownPath = path->property("path").toList();
    QList<QPointF> pathPixels;
    for (int i = 0; i < flown.count(); i++) {
        QVERIFY2(shownPath[i].value<QGeoCoordinate>().distanceTo(flown[i]) < 0.05, qPrintable(QString::number(i)));
        pathPixels << _pixelOf(flown[i]);
    }
    // The line covers its points, and no more than its own width around them.
    const QRectF expectedPathBounds = boundsOf(pathPixels);
    QTRY_VERIFY2_WITH_TIMEOUT(covers(_shownBounds(path), expectedPathBounds),
                              qPrintable(describe(_shownBounds(path)) + " for " + describe(expectedPathBounds)), 5000);

    // A marker per positional item, numbered as in the plan (the planned home is 0, the
    // speed change takes no number).
    const QList<int> sequences { 0, 1, 3, 4 };
    const QList<int> numbers { 1, 2, 3, 4 };
    for (int i = 0; i < sequences.count(); i++) {
        QObject* marker = findNamed(_screen.item, QStringLiteral("missionItemMarker_%1").arg(sequences[i]));
        QVERIFY2(marker, qPrintable(QString::number(sequences[i])));
        QCOMPARE(marker->property("label").toString(), QString::number(numbers[i]));
        QVERIFY2(closeTo(_shownAt(marker), pathPixels[i], 1.5),
                 qPrintable(describe(_shownAt(marker)) + " " + describe(pathPixels[i])));
    }
    QVERIFY(!findNamed(_screen.item, QStringLiteral("missionItemMarker_2")));
    QVERIFY(!findNamed(_screen.item, QStringLiteral("currentMissionItemMarker"))->property("visible").toBool());

    // The fence: the square it must stay in, the circle it must keep out of.
    QObject* polygon = findNamed(_screen.item, QStringLiteral("fencePolygon_0"));
    QObject* circle = findNamed(_screen.item, QStringLiteral("fenceCircle_0"));
    QVERIFY(polygon && circle);
    QVERIFY(!findNamed(_screen.item, QStringLiteral("fencePolygon_1")));
    QVERIFY(polygon->property("inclusion").toBool());
    QVERIFY(!circle->property("inclusion").toBool());
    const QColor inclusionColour = polygon->property("border").value<QObject*>()->property("color").value<QColor>();
    const QColor exclusionColour = circle->property("border").value<QObject*>()->property("color").value<QColor>();
    QVERIFY2(inclusionColour.green() > inclusionColour.red() && exclusionColour.red() > exclusionColour.green(),
             qPrintable(inclusionColour.name() + " " + exclusionColour.name()));
    QList<QPointF> fencePixels;
    for (const QGeoCoordinate& vertex : kFence) {
        fencePixels << _pixelOf(vertex);
    }
    const QRectF expectedPolygonBounds = boundsOf(fencePixels);
    QTRY_VERIFY2_WITH_TIMEOUT(covers(_shownBounds(polygon), expectedPolygonBounds),
                              qPrintable(describe(_shownBounds(polygon)) + " for " + describe(expectedPolygonBounds)), 5000);
    // The circle: centred on its centre, as wide as its radius in metres on this map.
    const QPointF centrePixel = _pixelOf(kNoFlyCentre);
    const double radiusPixels = QLineF(centrePixel, _pixelOf(kNoFlyCentre.atDistanceAndAzimuth(kNoFlyRadius, 90))).length();
    QVERIFY(radiusPixels > 20);
    const QRectF expectedCircleBounds(centrePixel - QPointF(radiusPixels, radiusPixels), QSizeF(2 * radiusPixels, 2 * radiusPixels));
    QTRY_VERIFY2_WITH_TIMEOUT(covers(_shownBounds(circle), expectedCircleBounds),
                              qPrintable(describe(_shownBounds(circle)) + " for " + describe(expectedCircleBounds)), 5000);

    for (int i = 0; i < kRally.count(); i++) {
        QObject* rally = findNamed(_screen.item, QStringLiteral("rallyPointMarker_%1").arg(i));
        QVERIFY(rally);
        QVERIFY2(closeTo(_shownAt(rally), _pixelOf(kRally[i]), 1.5), qPrintable(describe(_shownAt(rally))));
    }
    QVERIFY(!findNamed(_screen.item, QStringLiteral("rallyPointMarker_2")));
    QTest::qWait(500);
    _grab(QStringLiteral("flyViewMap_plan"));
}

// MISSION_CURRENT moves the mark from item to item, past the speed change to the waypoint
// after it; in the mission flight mode the mission time left counts down, and it goes
// when the vehicle holds.
void FlyViewMapTest::currentItemAndMissionTime()
{
    FakeMissionPeer peer(_fake);
    FakeParameterServer params(_fake);
    Vehicle* vehicle = _connectHoldingPlan(peer, params);
    QVERIFY(vehicle);
    QObject* mark = findNamed(_screen.item, QStringLiteral("currentMissionItemMarker"));
    QObject* timer = findNamed(_screen.item, QStringLiteral("missionTimer"));
    QObject* timerText = findNamed(_screen.item, QStringLiteral("missionTimerText"));
    QVERIFY(mark && timer && timerText);
    QVERIFY(!timer->property("visible").toBool());

    struct Step { int current; int marked; QGeoCoordinate at; };
    const QList<Step> steps { { 1, 1, kWaypointA }, { 2, 3, kWaypointB }, { 4, 4, kLanding } };
    for (const Step& step : steps) {
        peer.sendMissionCurrent(static_cast<uint16_t>(step.current));
        QObject* marker = findNamed(_screen.item, QStringLiteral("missionItemMarker_%1").arg(step.marked));
        QVERIFY(marker);
        QTRY_VERIFY_WITH_TIMEOUT(marker->property("current").toBool(), 15000);
        QVERIFY(mark->property("visible").toBool());
        // The map places the mark at its next polish.
        QTRY_VERIFY2_WITH_TIMEOUT(closeTo(_shownAt(mark), _pixelOf(step.at), 1.5),
                                  qPrintable(describe(_shownAt(mark)) + " " + describe(_pixelOf(step.at))), 5000);
        // Only one item is marked.
        for (int sequence : { 0, 1, 3, 4 }) {
            if (sequence != step.marked) {
                QVERIFY(!findNamed(_screen.item, QStringLiteral("missionItemMarker_%1").arg(sequence))->property("current").toBool());
            }
        }
        if (step.current == 1) {
            QTest::qWait(300);
            _grab(QStringLiteral("flyViewMap_current_item"));
        }
    }

    // Back to the first waypoint, then fly the mission: the time left shows and counts down.
    peer.sendMissionCurrent(1);
    QObject* layers = findNamed(_screen.item, QStringLiteral("planLayers"));
    QTRY_COMPARE_WITH_TIMEOUT(layers->property("currentSequence").toInt(), 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(findNamed(_screen.item, QStringLiteral("missionItemMarker_1"))->property("current").toBool(), 15000);
    _setFlightMode(vehicle, vehicle->missionFlightMode());
    QTRY_VERIFY_WITH_TIMEOUT(timer->property("visible").toBool(), 15000);
    const double first = vehicle->remainingMissionTime();
    QVERIFY2(first > 60, qPrintable(QString::number(first)));
    auto shown = [&] {
        return QStringLiteral("Mission time left %1").arg(TimeData(static_cast<qint64>(qCeil(vehicle->remainingMissionTime()))).getInHoursMinutesSeconds());
    };
    QTRY_COMPARE_WITH_TIMEOUT(timerText->property("text").toString(), shown(), 5000);
    const QString before = timerText->property("text").toString();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->remainingMissionTime() <= first - 2, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(timerText->property("text").toString(), shown(), 5000);
    QVERIFY(timerText->property("text").toString() != before);
    QTest::qWait(200);
    _grab(QStringLiteral("flyViewMap_mission_time"));

    _setFlightMode(vehicle, vehicle->pauseFlightMode());
    QTRY_VERIFY_WITH_TIMEOUT(!timer->property("visible").toBool(), 15000);
}

// While the vehicle reports a flight task of its own (here an orbit), that task is the
// map's active item: its ring stands round the orbit's centre and the mission item's
// ring goes; when the reports end, the mission item is the active item again.
void FlyViewMapTest::flightTaskReplacesTheMissionItemAsActiveItem()
{
    FakeMissionPeer peer(_fake);
    FakeParameterServer params(_fake);
    Vehicle* vehicle = _connectHoldingPlan(peer, params);
    QVERIFY(vehicle);
    QObject* missionRing = findNamed(_screen.item, QStringLiteral("currentMissionItemMarker"));
    QObject* taskRing = findNamed(_screen.item, QStringLiteral("activeFlightTaskMarker"));
    QVERIFY(missionRing && taskRing);
    peer.sendMissionCurrent(1);
    QTRY_VERIFY_WITH_TIMEOUT(missionRing->property("visible").toBool(), 15000);
    QTRY_VERIFY(closeTo(_shownAt(missionRing), _pixelOf(kWaypointA), 1.5));
    QVERIFY(!taskRing->property("visible").toBool());

    // The orbit's centre between the start and the first waypoint, reported twice a second.
    const QGeoCoordinate centre = kStart.atDistanceAndAzimuth(kStart.distanceTo(kWaypointA) / 2, kStart.azimuthTo(kWaypointA));
    QTimer reports;
    connect(&reports, &QTimer::timeout, this, [this, centre]() {
        mavlink_message_t m;
        mavlink_msg_orbit_execution_status_pack_chan(1, 1, MAVLINK_COMM_0, &m, 0, 60.0f, MAV_FRAME_GLOBAL,
                                                     qRound(centre.latitude() * 1e7), qRound(centre.longitude() * 1e7), 80.0f);
        _fake->sendMessage(m);
    });
    reports.start(500);
    QTRY_VERIFY_WITH_TIMEOUT(taskRing->property("visible").toBool(), 10000);
    QVERIFY(!missionRing->property("visible").toBool());
    QTRY_VERIFY2_WITH_TIMEOUT(closeTo(_shownAt(taskRing), _pixelOf(centre), 1.5),
                              qPrintable(describe(_shownAt(taskRing)) + " " + describe(_pixelOf(centre))), 5000);
    QTest::qWait(200);
    _grab(QStringLiteral("flyViewMap_flight_task_active"));

    reports.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!taskRing->property("visible").toBool(), 10000);
    QVERIFY(missionRing->property("visible").toBool());
    QTRY_VERIFY(closeTo(_shownAt(missionRing), _pixelOf(kWaypointA), 1.5));
}

// Pictures grouped per asset, with the mouse: the "Asset Tag" map tool appears once the
// camera's definition brings its image-group parameter; it shows the asset layer and the
// assets panel; a file chosen in the panel's file dialog puts its assets on the map and
// in the list; a pin or a row selects an asset; "Start Grouping" writes the asset's name
// to the camera's image-group parameter, "Stop Grouping" empties it.
void FlyViewMapTest::assetPinsAndGroupingPanel()
{
    // The vehicle's own parameters and a file server where its registry would be: its
    // connect sequence runs through, which the camera's definition transfer waits for.
    FakeParameterServer vehicleParameters(_fake);
    vehicleParameters.addGeneratedParameters(1, 5);
    FakeFtpServer registryFtp(_fake, 60);
    FakeFtpServer cameraFtp(_fake, MAV_COMP_ID_CAMERA);
    _fake->setMessageHandler(MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL, [&](int transport, const mavlink_message_t& message) {
        registryFtp.handle(transport, message);
        cameraFtp.handle(transport, message);
    });
    cameraFtp.addFile(QStringLiteral("survey.xml"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><mavlinkcamera><definition version=\"1\"><model>Survey Cam</model>"
                      "<vendor>Skyloom Optics</vendor></definition><parameters>"
                      "<parameter name=\"PM_IMAGE_GROUP\" type=\"custom\" default=\"\"><description>Image group</description></parameter>"
                      "</parameters></mavlinkcamera>");
    FakeParameterExtServer paramExt(_fake);
    paramExt.setValue(MAV_COMP_ID_CAMERA, QStringLiteral("PM_IMAGE_GROUP"), MAV_PARAM_EXT_TYPE_CUSTOM, QByteArray(128, '\0'));
    FakeCamera camera(_fake);
    camera.setDefinitionUri("mavlinkftp://survey.xml", 1);
    auto groupWrites = [&paramExt]() { return paramExt.textsWritten(QStringLiteral("PM_IMAGE_GROUP")); };

    Vehicle* vehicle = _connect();
    QVERIFY(vehicle);
    _sendPosition(kStart, 0);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid(), 10000);
    auto* tool = qobject_cast<QQuickItem*>(findNamed(_screen.item, QStringLiteral("assetTagTool")));
    auto* panel = qobject_cast<QQuickItem*>(findNamed(_screen.item, QStringLiteral("groupPicturesPanel")));
    QVERIFY(tool && panel);
    // No camera that groups its pictures yet: no map tool.
    QVERIFY(!tool->isVisible());
    camera.startHeartbeats(200);
    QTRY_VERIFY_WITH_TIMEOUT(_groupPictures->available(), 30000);
    QTRY_VERIFY(tool->isVisible());
    QCOMPARE(tool->property("text").toString(), QStringLiteral("Asset Tag"));
    QVERIFY(!tool->property("checked").toBool());
    QVERIFY(!panel->isVisible());

    // The tool shows the asset layer and the panel, empty so far.
    clickItem(_window, tool);
    QVERIFY(_groupPictures->showGroupPicturePerAsset());
    QTRY_VERIFY(panel->isVisible());
    QVERIFY(tool->property("checked").toBool());
    auto* noAssets = qobject_cast<QQuickItem*>(findNamed(panel, QStringLiteral("noAssetsText")));
    auto* grouping = qobject_cast<QQuickItem*>(findNamed(panel, QStringLiteral("groupingButton")));
    QVERIFY(noAssets && grouping);
    QVERIFY(noAssets->isVisible());
    QCOMPARE(noAssets->property("text").toString(), QStringLiteral("Import an assets file"));
    QCOMPARE(grouping->property("text").toString(), QStringLiteral("Start Grouping"));
    QVERIFY(!grouping->isEnabled());

    // An asset file around the vehicle: three assets, and one without a longitude, which
    // is left out.
    QTemporaryDir files;
    const QGeoCoordinate north = kStart.atDistanceAndAzimuth(60, 0);
    const QGeoCoordinate west = kStart.atDistanceAndAzimuth(60, 270);
    const QGeoCoordinate south = kStart.atDistanceAndAzimuth(60, 180);
    auto asset = [](const QString& name, const QGeoCoordinate& c) {
        return QJsonObject { { "name", name }, { "lat", c.latitude() }, { "lon", c.longitude() } };
    };
    const QString path = files.filePath(QStringLiteral("assets.json"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonArray { asset("Tower A", north), asset("Tower B", west),
                                              QJsonObject { { "name", "No place" }, { "lat", 45.0 } },
                                              asset("Bridge", south) }).toJson());
    }
    QObject* dialog = findNamed(panel, QStringLiteral("assetsFileDialog"));
    QVERIFY(dialog);
    QVERIFY(dialog->property("nameFilters").toStringList().contains(QStringLiteral("Assets (*.json)")));
    clickItem(_window, qobject_cast<QQuickItem*>(findNamed(panel, QStringLiteral("importAssets"))));
    QTRY_VERIFY(dialog->property("visible").toBool());
    // The file as the operator picks it in the dialog: its path typed in the file name
    // field, then Return.
    QFileDialog* picker = nullptr;
    QTRY_VERIFY((picker = _visibleFileDialog()) != nullptr);
    QVERIFY2(picker->nameFilters().contains(QStringLiteral("Assets (*.json)")), qPrintable(picker->nameFilters().join(", ")));
    auto* fileName = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(fileName);
    fileName->clear();
    QTest::keyClicks(fileName, path);
    QTest::keyClick(fileName, Qt::Key_Return);
    QTRY_VERIFY(!picker->isVisible());
    // The dialog gone, the fly view's window takes the mouse again.
    _window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(_window));
    QTRY_COMPARE(_groupPictures->assets().count(), 3);
    QTRY_VERIFY(!noAssets->isVisible());
    const QStringList names { QStringLiteral("Tower A"), QStringLiteral("Tower B"), QStringLiteral("Bridge") };
    const QList<QGeoCoordinate> places { north, west, south };
    QList<QQuickItem*> pins;
    QObject* map = findNamed(_screen.item, QStringLiteral("flyViewMap"));
    for (int i = 0; i < 3; i++) {
        auto* row = qobject_cast<QQuickItem*>(findNamed(panel, QStringLiteral("assetRow%1").arg(i)));
        QVERIFY(row && row->isVisible());
        auto* pin = qobject_cast<QQuickItem*>(findNamed(map, QStringLiteral("assetPin%1").arg(i)));
        QVERIFY2(pin, qPrintable(names[i]));
        QTRY_VERIFY(pin->isVisible());
        QVERIFY(pin->property("coordinate").value<QGeoCoordinate>().distanceTo(places[i]) < 0.01);
        pins.append(pin);
    }
    // Nothing chosen yet: every pin red, grouping not possible.
    auto pinColour = [](QQuickItem* pin) { return findNamed(pin, QStringLiteral("assetPinShape"))->property("color").value<QColor>(); };
    for (QQuickItem* pin : pins) {
        QCOMPARE(pinColour(pin), QColor(Qt::red));
    }
    QVERIFY(!grouping->isEnabled());

    // A click on the west pin (above its coordinate: the pin stands on it) selects Tower B.
    QPointF at;
    QVERIFY(QMetaObject::invokeMethod(map, "fromCoordinate", Q_RETURN_ARG(QPointF, at), Q_ARG(QGeoCoordinate, west), Q_ARG(bool, true)));
    const QPoint onPin = (at - QPointF(0, 12)).toPoint();
    // Once the map has placed the pin there.
    QTRY_VERIFY(pins[1]->mapRectToScene(QRectF(0, 0, pins[1]->width(), pins[1]->height())).contains(onPin));
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, onPin);
    QTRY_COMPARE(_groupPictures->currentIndex(), 1);
    QTRY_COMPARE(pinColour(pins[1]), QColor(Qt::blue));
    QCOMPARE(pinColour(pins[0]), QColor(Qt::red));
    QVERIFY(_groupPictures->assets()[1]->selected());
    QVERIFY(grouping->isEnabled());
    // A click on a row selects its asset.
    clickItem(_window, qobject_cast<QQuickItem*>(findNamed(panel, QStringLiteral("assetRow2"))));
    QTRY_COMPARE(_groupPictures->currentIndex(), 2);
    QTRY_COMPARE(pinColour(pins[2]), QColor(Qt::blue));
    QCOMPARE(pinColour(pins[1]), QColor(Qt::red));

    // Grouping under the bridge: the camera's image group is its name.
    clickItem(_window, grouping);
    QVERIFY(_groupPictures->enableGroupPicturesPerAsset());
    QTRY_COMPARE(grouping->property("text").toString(), QStringLiteral("Stop Grouping"));
    QTRY_COMPARE_WITH_TIMEOUT(groupWrites(), QStringList({ QStringLiteral("Bridge") }), 10000);
    QTest::qWait(300);
    QVERIFY(!savedWindowPicture(_window, QStringLiteral(SKYLOOM_SCREENSHOT_DIR), QStringLiteral("flyViewMap_group_pictures")).isNull());

    // Stopped: the image group is emptied and no asset stays chosen.
    clickItem(_window, grouping);
    QVERIFY(!_groupPictures->enableGroupPicturesPerAsset());
    QTRY_COMPARE_WITH_TIMEOUT(groupWrites(), QStringList({ QStringLiteral("Bridge"), QString() }), 10000);
    QCOMPARE(_groupPictures->currentIndex(), -1);
    QTRY_COMPARE(grouping->property("text").toString(), QStringLiteral("Start Grouping"));
    QVERIFY(!grouping->isEnabled());
    for (QQuickItem* pin : pins) {
        QTRY_COMPARE(pinColour(pin), QColor(Qt::red));
    }

    // The tool hides the layer again: no pins, no panel; the assets stay for later.
    clickItem(_window, tool);
    QVERIFY(!_groupPictures->showGroupPicturePerAsset());
    QTRY_VERIFY(!panel->isVisible());
    QTRY_VERIFY(!findNamed(map, QStringLiteral("assetPin0")));
    QCOMPARE(_groupPictures->assets().count(), 3);
    camera.stopHeartbeats();
    _fake->removeMessageHandler(MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL);
}

// Another camera chosen in the camera panel while grouping runs on the first: the
// assets panel says grouping is off, and the camera now chosen holds no group (its
// stale name from before is emptied), while the first camera keeps the asset's name.
void FlyViewMapTest::cameraChosenWhileGroupingStopsItThere()
{
    FakeParameterServer vehicleParameters(_fake);
    vehicleParameters.addGeneratedParameters(1, 5);
    FakeFtpServer registryFtp(_fake, 60);
    FakeFtpServer firstFtp(_fake, MAV_COMP_ID_CAMERA);
    FakeFtpServer secondFtp(_fake, MAV_COMP_ID_CAMERA2);
    _fake->setMessageHandler(MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL, [&](int transport, const mavlink_message_t& message) {
        registryFtp.handle(transport, message);
        firstFtp.handle(transport, message);
        secondFtp.handle(transport, message);
    });
    auto definition = [](const QByteArray& model) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><mavlinkcamera><definition version=\"1\"><model>" + model
               + "</model><vendor>Skyloom Optics</vendor></definition><parameters>"
                 "<parameter name=\"PM_IMAGE_GROUP\" type=\"custom\" default=\"\"><description>Image group</description></parameter>"
                 "</parameters></mavlinkcamera>";
    };
    firstFtp.addFile(QStringLiteral("survey.xml"), definition("Survey Cam"));
    // A definition of its own name: the station keeps definitions by their address.
    secondFtp.addFile(QStringLiteral("wide.xml"), definition("Wide Cam"));
    FakeParameterExtServer paramExt(_fake);
    paramExt.setValue(MAV_COMP_ID_CAMERA, QStringLiteral("PM_IMAGE_GROUP"), MAV_PARAM_EXT_TYPE_CUSTOM, QByteArray(128, '\0'));
    paramExt.setValue(MAV_COMP_ID_CAMERA2, QStringLiteral("PM_IMAGE_GROUP"), MAV_PARAM_EXT_TYPE_CUSTOM, FakeParameterExtServer::pad("Depot"));
    FakeCamera first(_fake);
    first.setNames("Skyloom Optics", "Survey Cam");
    first.setDefinitionUri("mavlinkftp://survey.xml", 1);
    FakeCamera second(_fake, MAV_COMP_ID_CAMERA2);
    second.setNames("Skyloom Optics", "Wide Cam");
    second.setDefinitionUri("mavlinkftp://wide.xml", 1);
    // The texts each camera received for its image group.
    auto writesTo = [&paramExt](int component) {
        QStringList texts;
        for (const FakeParameterExtServer::ReceivedSet& set : paramExt.receivedSets()) {
            if (set.name == QLatin1String("PM_IMAGE_GROUP") && set.targetComponent == component) {
                const int end = set.bytes.indexOf('\0');
                texts << QString::fromUtf8(end >= 0 ? set.bytes.left(end) : set.bytes);
            }
        }
        return texts;
    };

    Vehicle* vehicle = _connect();
    QVERIFY(vehicle);
    _sendPosition(kStart, 0);
    first.startHeartbeats(200);
    second.startHeartbeats(200);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->cameraManager() && vehicle->cameraManager()->cameras()->count() == 2, 30000);
    auto* wide = qobject_cast<OrvCameraControl*>(vehicle->cameraManager()->cameras()->get(1));
    QVERIFY(wide);
    QTRY_VERIFY_WITH_TIMEOUT(wide->imageGroupNameFact(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(wide->imageGroupNameFact()->rawValue().toString(), QStringLiteral("Depot"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_groupPictures->available(), 30000);

    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("assets.json"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonArray { QJsonObject { { "name", "Tower A" }, { "lat", kStart.latitude() }, { "lon", kStart.longitude() } } })
                       .toJson());
    }
    _groupPictures->importAssets(QUrl::fromLocalFile(path));
    QCOMPARE(_groupPictures->assets().count(), 1);

    // Grouping under Tower A on the camera in use, from the assets panel.
    auto* tool = qobject_cast<QQuickItem*>(findNamed(_screen.item, QStringLiteral("assetTagTool")));
    auto* panel = qobject_cast<QQuickItem*>(findNamed(_screen.item, QStringLiteral("groupPicturesPanel")));
    QVERIFY(tool && panel);
    QTRY_VERIFY(tool->isVisible());
    clickItem(_window, tool);
    QTRY_VERIFY(panel->isVisible());
    auto* row = qobject_cast<QQuickItem*>(findNamed(panel, QStringLiteral("assetRow0")));
    auto* grouping = qobject_cast<QQuickItem*>(findNamed(panel, QStringLiteral("groupingButton")));
    QVERIFY(row && grouping);
    QTRY_VERIFY(row->isVisible());
    clickItem(_window, row);
    QTRY_VERIFY(grouping->isEnabled());
    clickItem(_window, grouping);
    QTRY_COMPARE(grouping->property("text").toString(), QStringLiteral("Stop Grouping"));
    QTRY_COMPARE_WITH_TIMEOUT(writesTo(MAV_COMP_ID_CAMERA), QStringList { QStringLiteral("Tower A") }, 10000);

    // The wide camera chosen in the camera panel.
    auto* choice = qobject_cast<QQuickItem*>(findNamed(_screen.item, QStringLiteral("cameraChoice")));
    QVERIFY(choice);
    QTRY_VERIFY(choice->isVisible());
    chooseInCombo(_window, choice, QStringLiteral("Wide Cam"));
    QTRY_COMPARE(vehicle->cameraManager()->currentCameraInstance(), wide);
    QTRY_COMPARE(grouping->property("text").toString(), QStringLiteral("Start Grouping"));
    QTRY_COMPARE_WITH_TIMEOUT(writesTo(MAV_COMP_ID_CAMERA2), QStringList { QString() }, 10000);
    QCOMPARE(wide->imageGroupNameFact()->rawValue().toString(), QString());
    QCOMPARE(writesTo(MAV_COMP_ID_CAMERA), QStringList { QStringLiteral("Tower A") });
    _grab(QStringLiteral("flyViewMap_group_pictures_camera_switch"));

    clickItem(_window, tool);
    QTRY_VERIFY(!panel->isVisible());
    first.stopHeartbeats();
    second.stopHeartbeats();
    _fake->removeMessageHandler(MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL);
}

// Starts the kit behind the station's port and waits until its vehicle is the active
// one; *vehicle stays null when that fails (the failure is recorded).
void FlyViewMapTest::_startKitVehicle(Px4Kit& kit, Vehicle** vehicle)
{
    QVERIFY(_screen.fixture->listenForAutopilot(14550));
    QString error;
    QVERIFY2(kit.start(&error), qPrintable(error));
    Vehicle* found = _screen.fixture->waitForVehicle(kit.systemId(), 15000);
    QVERIFY(found);
    WAIT_UNTIL(_screen.fixture->manager.activeVehicle() == found, 5000);
    *vehicle = found;
}

// The zoom buttons: one level a click, disabled at the map's limits (2 and 23).
void FlyViewMapTest::zoomControlsAndTheirLimits()
{
    QObject* map = findNamed(_screen.item, QStringLiteral("flyViewMap"));
    auto* in = qobject_cast<QQuickItem*>(findNamed(_screen.item, QStringLiteral("mapZoomInButton")));
    auto* out = qobject_cast<QQuickItem*>(findNamed(_screen.item, QStringLiteral("mapZoomOutButton")));
    QVERIFY(map && in && out);
    QTest::qWaitForWindowExposed(_window);
    map->setProperty("zoomLevel", 12.4);
    clickItem(_window, in);
    QTRY_COMPARE(map->property("zoomLevel").toDouble(), 13.0);
    clickItem(_window, out);
    clickItem(_window, out);
    QTRY_COMPARE(map->property("zoomLevel").toDouble(), 11.0);

    map->setProperty("zoomLevel", 22.6);
    clickItem(_window, in);
    QTRY_COMPARE(map->property("zoomLevel").toDouble(), 23.0);
    QTRY_VERIFY(!in->isEnabled());
    QVERIFY(out->isEnabled());
    map->setProperty("zoomLevel", 2.0);
    QTRY_VERIFY(!out->isEnabled());
    QVERIFY(in->isEnabled());
    clickItem(_window, out);
    QCOMPARE(map->property("zoomLevel").toDouble(), 2.0);
}

void FlyViewMapTest::scaleInTheUsersUnits_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QString>("text");
    // 45.47 degrees north: 0.838 m per pixel at zoom 17, so 140 pixels hold 117 m.
    QTest::newRow("metres") << int(UnitsSettings::HorizontalDistanceUnitsMeters) << 17.0 << QStringLiteral("100 m");
    QTest::newRow("kilometres") << int(UnitsSettings::HorizontalDistanceUnitsMeters) << 12.0 << QStringLiteral("2 km");
    QTest::newRow("feet") << int(UnitsSettings::HorizontalDistanceUnitsFeet) << 17.0 << QStringLiteral("200 ft");
    QTest::newRow("miles") << int(UnitsSettings::HorizontalDistanceUnitsFeet) << 11.0 << QStringLiteral("2 mi");
}

// The scale: a round length of the user's unit (the larger unit from 1000 m or 5280 ft
// on), no longer than 140 pixels, whose length on the screen is its length on the ground.
void FlyViewMapTest::scaleInTheUsersUnits()
{
    QFETCH(int, units);
    QFETCH(double, zoom);
    QFETCH(QString, text);
    Fact* unitsFact = ScreensGlobal::settings->unitsSettings()->horizontalDistanceUnits();
    const QVariant before = unitsFact->rawValue();
    unitsFact->setRawValue(units);
    const auto restore = qScopeGuard([&]() { unitsFact->setRawValue(before); });
    QObject* map = findNamed(_screen.item, QStringLiteral("flyViewMap"));
    auto* scale = qobject_cast<QQuickItem*>(findNamed(_screen.item, QStringLiteral("mapScale")));
    QVERIFY(map && scale);
    map->setProperty("center", QVariant::fromValue(kStart));
    map->setProperty("zoomLevel", zoom);
    QTRY_COMPARE(findNamed(_screen.item, QStringLiteral("mapScaleText"))->property("text").toString(), text);
    QVERIFY(scale->isVisible());
    const double barWidth = scale->property("barWidth").toDouble();
    QVERIFY2(barWidth > 56 && barWidth <= 140.5, qPrintable(QString::number(barWidth)));
    // The bar's ends, on the map, lie its length apart.
    auto* bar = qobject_cast<QQuickItem*>(findNamed(_screen.item, QStringLiteral("mapScaleBar")));
    QVERIFY(bar);
    const auto* mapItem = qobject_cast<QQuickItem*>(map);
    const double y = bar->mapToItem(mapItem, QPointF(0, bar->height() / 2)).y();
    QGeoCoordinate left;
    QGeoCoordinate right;
    QMetaObject::invokeMethod(map, "toCoordinate", Q_RETURN_ARG(QGeoCoordinate, left),
                              Q_ARG(QPointF, QPointF(bar->mapToItem(mapItem, QPointF(0, 0)).x(), y)), Q_ARG(bool, false));
    QMetaObject::invokeMethod(map, "toCoordinate", Q_RETURN_ARG(QGeoCoordinate, right),
                              Q_ARG(QPointF, QPointF(bar->mapToItem(mapItem, QPointF(bar->width(), 0)).x(), y)), Q_ARG(bool, false));
    QVERIFY(qAbs(bar->width() - barWidth) < 0.5);
    const double metres = scale->property("barMeters").toDouble();
    QVERIFY2(qAbs(left.distanceTo(right) / metres - 1.0) < 0.01, qPrintable(QStringLiteral("%1 m").arg(left.distanceTo(right))));
    const double perUnit = text.endsWith(QLatin1String(" m")) ? 1.0 : text.endsWith(QLatin1String(" km")) ? 1000.0
                           : text.endsWith(QLatin1String(" ft")) ? 0.3048 : 1609.344;
    QVERIFY(qAbs(metres / perUnit - text.section(QLatin1Char(' '), 0, 0).toDouble()) < 1e-6);
    QTest::qWait(500);
    _grab(QStringLiteral("flyViewMap_scale_") + QString::fromLatin1(QTest::currentDataTag()));
}

// Moved away by the operator, the map stays where it was put until the centre button
// brings it back to the vehicle, which it follows again. With the fly-view setting "Keep
// map centered on vehicle" it comes back with the vehicle's next position by itself.
void FlyViewMapTest::backToTheVehicleAndKeptOnIt()
{
    Vehicle* vehicle = _connect();
    QVERIFY(vehicle);
    QObject* map = findNamed(_screen.item, QStringLiteral("flyViewMap"));
    auto* centre = qobject_cast<QQuickItem*>(findNamed(_screen.item, QStringLiteral("mapCenterVehicleButton")));
    QVERIFY(map && centre);
    QVERIFY(!centre->isEnabled());
    _sendPosition(kStart, 0);
    QTRY_VERIFY(centre->isEnabled());
    QTRY_VERIFY(map->property("center").value<QGeoCoordinate>().distanceTo(kStart) < 1.0);

    const auto drag = [this, map]() {
        const auto* item = qobject_cast<QQuickItem*>(map);
        const QPoint from = item->mapToScene(QPointF(item->width() * 0.6, item->height() * 0.6)).toPoint();
        const QPoint to = from + QPoint(-200, -120);
        QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 20; ++step) {
            QTest::mouseMove(_window, from + (to - from) * step / 20, 15);
        }
        QTest::qWait(300);
        QTest::mouseMove(_window, to, 15);
        QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, to, 15);
    };
    drag();
    QTRY_VERIFY(!map->property("followVehicle").toBool());
    QTRY_VERIFY(map->property("center").value<QGeoCoordinate>().distanceTo(kStart) > 50.0);
    QTest::qWait(300);
    const QGeoCoordinate left = map->property("center").value<QGeoCoordinate>();
    const QGeoCoordinate next = kStart.atDistanceAndAzimuth(40, 90);
    _sendPosition(next, 90);
    QTRY_VERIFY(vehicle->coordinate().distanceTo(next) < 0.5);
    QTest::qWait(300);
    QVERIFY(map->property("center").value<QGeoCoordinate>().distanceTo(left) < 1.0);
    clickItem(_window, centre);
    QTRY_VERIFY(map->property("followVehicle").toBool());
    QTRY_VERIFY(map->property("center").value<QGeoCoordinate>().distanceTo(next) < 1.0);

    Fact* keep = ScreensGlobal::settings->flyViewSettings()->keepMapCenteredOnVehicle();
    keep->setRawValue(true);
    const auto restore = qScopeGuard([keep]() { keep->setRawValue(false); });
    drag();
    QTRY_VERIFY(!map->property("followVehicle").toBool());
    const QGeoCoordinate later = next.atDistanceAndAzimuth(40, 0);
    _sendPosition(later, 0);
    QTRY_VERIFY(map->property("center").value<QGeoCoordinate>().distanceTo(later) < 1.0);
}

// A vehicle standing still reports a position that wanders by centimetres: the map neither
// moves under it nor moves its marker for that, while the readout shows each position;
// a move of a few pixels moves both.
void FlyViewMapTest::standingStillMovesNothing()
{
    Vehicle* vehicle = _connect();
    QVERIFY(vehicle);
    QObject* map = findNamed(_screen.item, QStringLiteral("flyViewMap"));
    QObject* marker = findNamed(_screen.item, QStringLiteral("vehicleMarker"));
    QObject* readout = findNamed(_screen.item, QStringLiteral("positionText"));
    QVERIFY(map && marker && readout);
    const auto readoutOf = [](const QGeoCoordinate& c) {
        return QStringLiteral("%1, %2").arg(c.latitude(), 0, 'f', 6).arg(c.longitude(), 0, 'f', 6);
    };
    _sendPosition(kStart, 0);
    QTRY_COMPARE(readout->property("text").toString(), readoutOf(kStart));
    QTRY_VERIFY(map->property("center").value<QGeoCoordinate>().distanceTo(kStart) < 0.5);
    QTRY_VERIFY(marker->property("coordinate").value<QGeoCoordinate>().distanceTo(kStart) < 0.5);
    const double pixelsPerMetre = QLineF(_pixelOf(kStart), _pixelOf(kStart.atDistanceAndAzimuth(10, 90))).length() / 10;
    QVERIFY(pixelsPerMetre > 0.1);

    QSignalSpy centreMoves(map, SIGNAL(centerChanged(QGeoCoordinate)));
    QSignalSpy markerMoves(marker, SIGNAL(coordinateChanged()));
    // A quarter of a pixel around the first position, each reading shown in the readout.
    for (double azimuth : { 0.0, 90.0, 180.0, 270.0, 45.0 }) {
        const QGeoCoordinate wobble = kStart.atDistanceAndAzimuth(0.25 / pixelsPerMetre, azimuth);
        _sendPosition(wobble, 0);
        QTRY_COMPARE(readout->property("text").toString(), readoutOf(wobble));
    }
    QCOMPARE(centreMoves.count(), 0);
    QCOMPARE(markerMoves.count(), 0);

    const QGeoCoordinate moved = kStart.atDistanceAndAzimuth(3 / pixelsPerMetre, 90);
    _sendPosition(moved, 0);
    QTRY_COMPARE(readout->property("text").toString(), readoutOf(moved));
    QTRY_VERIFY(map->property("center").value<QGeoCoordinate>().distanceTo(moved) < 0.1);
    QVERIFY(marker->property("coordinate").value<QGeoCoordinate>().distanceTo(moved) < 0.1);
    QVERIFY(QLineF(_shownAt(marker), _pixelOf(moved)).length() < 1.0);
}

// While the internet test finds no network the map says so once, above the map; closed, the
// notice stays away for that outage and comes back with the next one.
void FlyViewMapTest::noNetworkNoticeOncePerOutage()
{
    QObject* notice = findNamed(_screen.item, QStringLiteral("mapNoNetworkNotice"));
    auto* close = qobject_cast<QQuickItem*>(findNamed(_screen.item, QStringLiteral("mapNoNetworkClose")));
    QVERIFY(notice && close);
    OrvMapEngine* engine = getOrvMapEngine();
    QVERIFY(engine->isInternetActive());
    QVERIFY(!notice->property("visible").toBool());
    const auto restore = qScopeGuard([engine]() { QMetaObject::invokeMethod(engine, "_internetStatus", Q_ARG(bool, true)); });

    QVERIFY(QMetaObject::invokeMethod(engine, "_internetStatus", Q_ARG(bool, false)));
    QTRY_VERIFY(notice->property("visible").toBool());
    QTest::qWait(300);
    _grab(QStringLiteral("flyViewMap_noNetwork"));
    clickItem(_window, close);
    QTRY_VERIFY(!notice->property("visible").toBool());
    // A test that finds no network again brings nothing back.
    QVERIFY(QMetaObject::invokeMethod(engine, "_internetStatus", Q_ARG(bool, false)));
    QVERIFY(!notice->property("visible").toBool());
    QVERIFY(QMetaObject::invokeMethod(engine, "_internetStatus", Q_ARG(bool, true)));
    QVERIFY(!notice->property("visible").toBool());
    QVERIFY(QMetaObject::invokeMethod(engine, "_internetStatus", Q_ARG(bool, false)));
    QTRY_VERIFY(notice->property("visible").toBool());
    // Without internet tests the network counts as there.
    ScreensGlobal::settings->appSettings()->checkInternet()->setRawValue(false);
    QVERIFY(QMetaObject::invokeMethod(engine, "_internetStatus", Q_ARG(bool, true)));
    QVERIFY(QMetaObject::invokeMethod(engine, "_internetStatus", Q_ARG(bool, false)));
    QTRY_VERIFY(!notice->property("visible").toBool());
    ScreensGlobal::settings->appSettings()->checkInternet()->setRawValue(true);
}

void FlyViewMapTest::kitVehicleOnTheMap()
{
    PX4KIT_IN_OWN_NAMESPACE(280000);
    QTemporaryDir work;
    Px4Kit kit(work.path());
    Vehicle* vehicle = nullptr;
    _startKitVehicle(kit, &vehicle);
    if (!vehicle) {
        return;
    }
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

// The PX4 kit flies a short mission in Mission mode: the map shows the mission as the
// vehicle holds it, rings the item it flies to as MISSION_CURRENT advances, and counts
// the mission time left down from PX4's own speed limits.
void FlyViewMapTest::kitFliesItsMission()
{
    PX4KIT_IN_OWN_NAMESPACE(400000);
    QTemporaryDir work;
    Px4Kit kit(work.path());
    Vehicle* vehicle = nullptr;
    _startKitVehicle(kit, &vehicle);
    if (!vehicle) {
        return;
    }
    WAIT_UNTIL(vehicle->initialPlanRequestComplete() && vehicle->homePosition().isValid(), 90000);
    QVERIFY(vehicle->initialPlanRequestComplete());
    QVERIFY(vehicle->homePosition().isValid());
    QObject* map = findNamed(_screen.item, QStringLiteral("flyViewMap"));
    map->setProperty("zoomLevel", 19.0);

    // Take off at home, a leg of about 22 m north and one of about 23 m west (clear of the
    // instrument panel on the map's right), land at the end of the second.
    const QGeoCoordinate home = vehicle->homePosition();
    const QGeoCoordinate north(home.latitude() + 0.0002, home.longitude());
    const QGeoCoordinate west(home.latitude() + 0.0002, home.longitude() - 0.0003);
    QList<MissionItem*> items;
    items << new MissionItem(0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), home.latitude(), home.longitude(), 0, true, false);
    items << new MissionItem(1, MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), home.latitude(), home.longitude(), 5, true, false);
    items << new MissionItem(2, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), north.latitude(), north.longitude(), 5, true, false);
    items << new MissionItem(3, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), west.latitude(), west.longitude(), 5, true, false);
    items << new MissionItem(4, MAV_CMD_NAV_LAND, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), west.latitude(), west.longitude(), 0, true, false);
    // The planned home stays with the caller: PX4 holds no home item.
    std::unique_ptr<MissionItem> plannedHome(items[0]);
    QSignalSpy sent(vehicle->missionManager(), &PlanManager::sendComplete);
    vehicle->missionManager()->writeMissionItems(items);
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 30000);
    QCOMPARE(sent[0][0].toBool(), false);

    // The mission as the kit holds it: its items 0 to 3 on the map.
    const QList<QGeoCoordinate> positions { home, north, west, west };
    for (int sequence = 0; sequence < positions.count(); sequence++) {
        QObject* marker = findNamed(_screen.item, QStringLiteral("missionItemMarker_%1").arg(sequence));
        QVERIFY2(marker, qPrintable(QString::number(sequence)));
        QTRY_VERIFY2_WITH_TIMEOUT(closeTo(_shownAt(marker), _pixelOf(positions[sequence]), 1.5),
                                  qPrintable(describe(_shownAt(marker)) + " " + describe(_pixelOf(positions[sequence]))), 5000);
    }
    QObject* path = findNamed(_screen.item, QStringLiteral("missionPath"));
    QCOMPARE(path->property("path").toList().count(), positions.count());

    // Armed once the estimator is ready, then Mission mode.
    WAIT_UNTIL(vehicle->canArm() && vehicle->standardModes()->hasModes() && !std::isnan(vehicle->altitudeAMSL()->rawValue().toDouble()), 120000);
    QVERIFY2(vehicle->canArm(), qPrintable(vehicle->armingProhibitedText()));
    QTest::qWait(2000);
    for (int attempt = 0; attempt < 3 && !vehicle->armed(); attempt++) {
        vehicle->setArmed(true);
        WAIT_UNTIL(vehicle->armed(), 10000);
    }
    QVERIFY(vehicle->armed());
    vehicle->setFlightMode(vehicle->missionFlightMode());
    WAIT_UNTIL(vehicle->flightMode() == vehicle->missionFlightMode(), 10000);
    QCOMPARE(vehicle->flightMode(), vehicle->missionFlightMode());

    // The mission time left shows and counts down.
    QObject* timer = findNamed(_screen.item, QStringLiteral("missionTimer"));
    QObject* timerText = findNamed(_screen.item, QStringLiteral("missionTimerText"));
    WAIT_UNTIL(timer->property("visible").toBool() && vehicle->remainingMissionTime() > 0, 15000);
    QVERIFY(timer->property("visible").toBool());
    const QString atStart = timerText->property("text").toString();
    QVERIFY2(atStart.startsWith(QStringLiteral("Mission time left ")), qPrintable(atStart));
    const double remainingAtStart = vehicle->remainingMissionTime();
    _grab(QStringLiteral("flyViewMap_kit_mission_start"));
    WAIT_UNTIL(vehicle->remainingMissionTime() <= remainingAtStart - 2, 15000);
    QVERIFY2(vehicle->remainingMissionTime() <= remainingAtStart - 2, qPrintable(QString::number(vehicle->remainingMissionTime())));
    const QString later = QStringLiteral("Mission time left %1")
                              .arg(TimeData(static_cast<qint64>(qCeil(vehicle->remainingMissionTime()))).getInHoursMinutesSeconds());
    QTRY_COMPARE_WITH_TIMEOUT(timerText->property("text").toString(), later, 5000);
    QVERIFY(later != atStart);

    // MISSION_CURRENT advances past the take-off: the ring moves to the waypoint flown to.
    QObject* mark = findNamed(_screen.item, QStringLiteral("currentMissionItemMarker"));
    WAIT_UNTIL(vehicle->missionManager()->currentIndex() >= 1 && vehicle->missionManager()->currentIndex() <= 2, 60000);
    const int flyingTo = vehicle->missionManager()->currentIndex();
    QVERIFY2(flyingTo == 1 || flyingTo == 2, qPrintable(QString::number(flyingTo)));
    QTRY_VERIFY2_WITH_TIMEOUT(closeTo(_shownAt(mark), _pixelOf(positions[flyingTo]), 1.5),
                              qPrintable(describe(_shownAt(mark)) + " " + describe(_pixelOf(positions[flyingTo]))), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(findNamed(_screen.item, QStringLiteral("missionItemMarker_%1").arg(flyingTo))->property("current").toBool(), 5000);
    _grab(QStringLiteral("flyViewMap_kit_current_item"));
    WAIT_UNTIL(vehicle->missionManager()->currentIndex() >= 3, 120000);
    QVERIFY2(vehicle->missionManager()->currentIndex() >= 3, qPrintable(QString::number(vehicle->missionManager()->currentIndex())));
    QTRY_VERIFY_WITH_TIMEOUT(findNamed(_screen.item, QStringLiteral("missionItemMarker_3"))->property("current").toBool(), 5000);
    _grab(QStringLiteral("flyViewMap_kit_landing"));

    WAIT_UNTIL(!vehicle->armed(), 120000);
    QVERIFY(!vehicle->armed());
    kit.stop();
}

QTEST_MAIN(FlyViewMapTest)
#include "FlyViewMapTest.moc"
