/*
 * Runs the station's vehicle and gimbal manager against a fake vehicle and a fake gimbal on a
 * local link, and checks both what the fakes receive and what the manager then shows. A case first
 * sets how the fakes behave, then calls _connect(), then acts on the manager or sends a message
 * from the fake vehicle. The settings, map engine and terrain server serve the whole run, while
 * the fixture, fakes and vehicle are built anew around each case. Commands and acknowledgements
 * travel asynchronously, so the checks wait for an expected state, or let a fixed time pass where
 * nothing should happen.
 */
#include "VehicleTestSupport.h"

#include "MapTestSupport.h"

#include "AppSettings.h"
#include "FakeGimbal.h"
#include "FocusPoint.h"
#include "GimbalManager.h"
#include "LoopbackHttpServer.h"
#include "TerrainTileManager.h"

#include <QtCore/QUrlQuery>

#include <cmath>

// Pointing the gimbal: regions of interest with their altitude from terrain (a loopback
// stand-in for the terrain service answers one height everywhere), the previous region
// or home; their acknowledgements; the point a tracking payload reports; the camera's
// field-of-view centre and its report; the focus point that follows them.


namespace {

// The fake vehicle is created with this system id, from() stamps it on messages, and _connect()
// waits for a vehicle with it, so the three must agree.
constexpr int kSys = 8;
// 432.5 is exact in a float, so it comes back unchanged from a command's float param7 and can be
// compared with the double by equality.
constexpr double kTerrainHeight = 432.5;
const QGeoCoordinate kSpot(47.3977, 8.5456);

// The position and home senders pack with system and component 0; this stamps the real sender on
// the message. It works on its own copy, so the caller's message stays as it was.
mavlink_message_t from(mavlink_message_t message, int componentId)
{
    FakeVehicle::finalize(message, kSys, static_cast<uint8_t>(componentId), 0, false);
    return message;
}

} // namespace

// Qt Test uses one object for all cases, so members carry over from case to case. The environment,
// server and settings last for the run. The fixture and the two fakes are owned by hand, made in
// init() and deleted in cleanup(). The vehicle comes from the fixture and is only forgotten here,
// not deleted.
class GimbalRoiTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Runs before each data row and not just before each function: the three rows of
    // terrainAltitude() get three separate fixtures.
    void init();
    void cleanup();

    void unsupportedSendsNothing();
    void locationAcceptedThenNone_data();
    void locationAcceptedThenNone();
    void terrainAltitude_data();
    void terrainAltitude();
    void newerLocationReplacesPendingTerrain();
    void altitudeFallbacks_data();
    void altitudeFallbacks();
    void refusedAcknowledgements_data();
    void refusedAcknowledgements();
    void twoManagersAcceptOnce();
    void spiOnlyFromPayloadComponent();
    void spiGoesStaleThenExpires();
    void impossibleTrackedPointRefused_data();
    void impossibleTrackedPointRefused();
    void cfovReport_data();
    void cfovReport();
    void roiFollowsNextCfovOnce();
    void focusPointLockFollowsCfov();
    void focusPointPlaceIsHandedOutOnce();

private:
    bool _connect();
    QList<FakeVehicle::ReceivedCommand> _gimbalCommands(int command) const;
    void _sendPosition(double latitude, double longitude, double altitude);
    void _sendHome(double latitude, double longitude, double altitude);
    // Usable only after _connect() has set the vehicle; before that the pointer is null.
    GimbalManager* _manager() const { return _vehicle->gimbalManager(); }

    // Declared first, so it is constructed before the other members and destroyed after them.
    VehicleTestEnvironment              _environment;
    std::unique_ptr<LoopbackHttpServer> _server;
    std::unique_ptr<MapTestSettings>    _settings;
    // Raised by the server for every request it answers and zeroed in init(), so a case sees only
    // its own count.
    int                                 _terrainRequests = 0;
    VehicleFixture*                     _f = nullptr;
    FakeVehicle*                        _fake = nullptr;
    FakeGimbal*                         _gimbal = nullptr;
    Vehicle*                            _vehicle = nullptr;
};

// The order matters: the server must exist before its port can be put in the environment, and the
// address must stand there before the settings and map engine are set up.
void GimbalRoiTest::initTestCase()
{
    // The cases pass this type by name through Q_ARG when they invoke the manager's slot, so the
    // meta-object system has to know it.
    qRegisterMetaType<std::optional<QGeoCoordinate>>();
    _server = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        _terrainRequests++;
        const QUrlQuery query(QUrl(QString::fromUtf8(request.path)).query());
        // The first two numbers of "points" are taken as the south-west corner. A missing number
        // becomes an empty string and so reads as 0.
        const QStringList p = query.queryItemValue(QStringLiteral("points")).split(QLatin1Char(','));
        const double south = p.value(0).toDouble(), west = p.value(1).toDouble();
        QList<QList<double>> rows;
        // 101 rows of 101 heights: over a tile 0.01° wide that is one height every 0.0001°, with
        // both edges included.
        for (int r = 0; r <= 100; ++r) {
            rows << QVector<double>(101, kTerrainHeight).toList();
        }
        response.body = carpetJson(south, west, south + 0.01, west + 0.01, rows, kTerrainHeight, kTerrainHeight);
        // The height comes some time after the request, so a location that waits for it is really
        // pending when the next call is made.
        response.delayMs = 30;
        return response;
    });
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_server->port()).toUtf8());
    _settings = std::make_unique<MapTestSettings>();
    _settings->manager->appSettings()->disableAllPersistence()->setRawValue(true);
    getOrvMapEngine()->init();
}

// The tile manager goes before the map engine, and the settings go last. The server is left for
// the destructor, so it still listens while these are torn down.
void GimbalRoiTest::cleanupTestCase()
{
    TerrainTileManager::destroyInstance();
    destroyMapEngine();
    _settings.reset();
}

void GimbalRoiTest::init()
{
    // The singleton outlives a case; destroying it keeps a case from starting with the terrain an
    // earlier one loaded.
    TerrainTileManager::destroyInstance();
    _terrainRequests = 0;
    // The settings object is shared by the run, and roiFollowsNextCfovOnce() switches this on;
    // without the reset the cases after it would run with it on.
    _settings->manager->appSettings()->showCameraProjection()->setRawValue(false);
    _f = new VehicleFixture;
    _f->host.appSettingsValue = _settings->manager->appSettings();
    _fake = new FakeVehicle(kSys, 1);
    // The default version serves most cases. One that needs other capabilities replaces it before
    // _connect(), because the vehicle learns them while connecting.
    _fake->setAutopilotVersion(FakeVehicle::AutopilotVersion {});
    _gimbal = new FakeGimbal(_fake);
}

// Qt Test calls this after a failed case too. The fakes fall silent first, then the fixture goes
// with its vehicle, and the gimbal is deleted before the fake vehicle it points to.
void GimbalRoiTest::cleanup()
{
    _gimbal->stop();
    _fake->stopHeartbeats();
    delete _f;
    _f = nullptr;
    delete _gimbal;
    _gimbal = nullptr;
    delete _fake;
    _fake = nullptr;
    _vehicle = nullptr;
}

// Returns false when the link, the vehicle or the needed information does not come. The conditions
// are read again after the wait, so a timeout shows in the result. The gimbal's identity and the
// autopilot version must be set before this call, since both are read during the connect.
bool GimbalRoiTest::_connect()
{
    if (!_f->connectVehicle(*_fake, QStringLiteral("udp"))) {
        return false;
    }
    // Heartbeats must run before the wait that follows, because a vehicle is discovered by them.
    _fake->startHeartbeats(200);
    _vehicle = _f->waitForVehicle(kSys);
    if (!_vehicle) {
        return false;
    }
    _gimbal->start(100);
    // The vehicle's capabilities come with its initial connect; the gimbal's with its information.
    WAIT_UNTIL(_vehicle->capabilityBitsKnown() && _manager()->managerInformationReceived() && _manager()->hasGimbal(), 5000);
    return _vehicle->capabilityBitsKnown() && _manager()->managerInformationReceived();
}

// Returns a copy in order of arrival, a snapshot of this moment: a later call may hold more. It
// covers only the default gimbal, not a second one that a case makes for itself.
QList<FakeVehicle::ReceivedCommand> GimbalRoiTest::_gimbalCommands(int command) const
{
    QList<FakeVehicle::ReceivedCommand> out;
    for (const FakeVehicle::ReceivedCommand& c : _gimbal->commands()) {
        if (c.command == command) {
            out << c;
        }
    }
    return out;
}

// Takes degrees and metres above sea level and sends 1e-7 degrees and millimetres: 47.3977 becomes
// 473977000 and 200 becomes 200000. Rounding matters, as a product just under the whole number
// would lose a unit if cut off. The height above home is fixed at 100 m whatever altitude is
// given.
void GimbalRoiTest::_sendPosition(double latitude, double longitude, double altitude)
{
    mavlink_message_t message;
    mavlink_msg_global_position_int_pack(0, 0, &message, 0, static_cast<int32_t>(std::lround(latitude * 1e7)),
                                         static_cast<int32_t>(std::lround(longitude * 1e7)), static_cast<int32_t>(altitude * 1000),
                                         100000, 0, 0, 0, 0);
    _fake->sendMessage(from(message, 1));
}

void GimbalRoiTest::_sendHome(double latitude, double longitude, double altitude)
{
    mavlink_message_t message;
    // The unit quaternion, meaning no rotation; home's surface orientation plays no part in these
    // cases.
    const float q[4] = { 1, 0, 0, 0 };
    mavlink_msg_home_position_pack(0, 0, &message, static_cast<int32_t>(std::lround(latitude * 1e7)),
                                   static_cast<int32_t>(std::lround(longitude * 1e7)), static_cast<int32_t>(altitude * 1000),
                                   0, 0, 0, q, 0, 0, 0, 0);
    _fake->sendMessage(from(message, 1));
}

// ---- region of interest ----

void GimbalRoiTest::unsupportedSendsNothing()
{
    FakeGimbal::Identity identity;
    // With the pitch axis as the only capability the gimbal announces no region-of-interest
    // support, which is what makes roiSupported() false.
    identity.capFlags = GIMBAL_MANAGER_CAP_FLAGS_HAS_PITCH_AXIS;
    _gimbal->setIdentity(identity);
    QVERIFY(_connect());
    QVERIFY(!_manager()->roiSupported());
    _manager()->setRoiLocation(QGeoCoordinate(kSpot.latitude(), kSpot.longitude(), 50), false, false);
    _manager()->setRoiNone();
    // Gives a command sent by mistake time to arrive; checked at once, the empty lists would prove
    // nothing.
    QTest::qWait(300);
    QVERIFY(_gimbalCommands(MAV_CMD_DO_SET_ROI_LOCATION).isEmpty());
    QVERIFY(_gimbalCommands(MAV_CMD_DO_SET_ROI_NONE).isEmpty());
}

void GimbalRoiTest::locationAcceptedThenNone_data()
{
    QTest::addColumn<bool>("commandInt");
    QTest::newRow("COMMAND_INT") << true;
    QTest::newRow("COMMAND_LONG") << false;
}

void GimbalRoiTest::locationAcceptedThenNone()
{
    QFETCH(bool, commandInt);
    FakeVehicle::AutopilotVersion version;
    if (!commandInt) {
        // Clears this one bit and leaves the other default capabilities, so the rows differ only
        // in the kind of command the vehicle accepts.
        version.capabilities &= ~uint64_t(MAV_PROTOCOL_CAPABILITY_COMMAND_INT);
    }
    _fake->setAutopilotVersion(version);
    QVERIFY(_connect());
    GimbalManager* manager = _manager();
    QSignalSpy active(manager, &GimbalManager::roiActiveChanged);
    const QGeoCoordinate target(kSpot.latitude(), kSpot.longitude(), 50);
    manager->setRoiLocation(target, false, false);
    // Nothing shows before the gimbal accepts.
    QVERIFY(!manager->roiActive());
    WAIT_UNTIL(manager->roiActive(), 3000);
    QVERIFY(manager->roiActive());
    QCOMPARE(active.count(), 1);
    QCOMPARE(manager->roiCoordinate(), target);
    QVERIFY(manager->lastRoiLocationCurrent());

    const QList<FakeVehicle::ReceivedCommand> sent = _gimbalCommands(MAV_CMD_DO_SET_ROI_LOCATION);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().commandInt, commandInt);
    QCOMPARE(sent.first().param1, float(FakeGimbal::kComponentId));
    if (commandInt) {
        QCOMPARE(int(sent.first().frame), int(MAV_FRAME_GLOBAL));
        // COMMAND_INT carries the place as whole 1e-7 degrees, 473977000 for this latitude, so a
        // tolerance of one unit is about a centimetre.
        QVERIFY(std::fabs(sent.first().param5 - kSpot.latitude() * 1e7) <= 1.0);
        QVERIFY(std::fabs(sent.first().param6 - kSpot.longitude() * 1e7) <= 1.0);
    } else {
        // COMMAND_LONG has only floats, whose step near 47 is about 0.000004°, or some 0.4 m. Both
        // sides are therefore compared as floats.
        QCOMPARE(float(sent.first().param5), float(kSpot.latitude()));
        QCOMPARE(float(sent.first().param6), float(kSpot.longitude()));
    }
    QCOMPARE(sent.first().param7, 50.0f);

    manager->setRoiNone();
    // Two states with different timing: the last location stops being current as soon as none is
    // requested, while the region stays active until the gimbal acknowledges.
    QVERIFY(!manager->lastRoiLocationCurrent());
    WAIT_UNTIL(!manager->roiActive(), 3000);
    QVERIFY(!manager->roiCoordinate().isValid());
    // One signal for the accepted location and one for its end.
    QCOMPARE(active.count(), 2);
    QCOMPARE(_gimbalCommands(MAV_CMD_DO_SET_ROI_NONE).size(), 1);
    QCOMPARE(_gimbalCommands(MAV_CMD_DO_SET_ROI_NONE).first().param1, float(FakeGimbal::kComponentId));
}

void GimbalRoiTest::terrainAltitude_data()
{
    QTest::addColumn<double>("altitude");
    QTest::addColumn<bool>("useTerrain");
    QTest::addColumn<double>("sent");
    QTest::newRow("given altitude kept") << 50.0 << false << 50.0;
    QTest::newRow("terrain over a given altitude") << 50.0 << true << kTerrainHeight;
    // A NaN altitude is how QGeoCoordinate holds a place without one. Terrain is then used
    // although useTerrain is false.
    QTest::newRow("terrain for a missing altitude") << qQNaN() << false << kTerrainHeight;
}

// Terrain not loaded yet: the location goes out once the height has come from the
// terrain service; the second time the loaded tile answers at once.
void GimbalRoiTest::terrainAltitude()
{
    QFETCH(double, altitude);
    QFETCH(bool, useTerrain);
    QFETCH(double, sent);
    QVERIFY(_connect());
    GimbalManager* manager = _manager();
    QGeoCoordinate target = kSpot;
    target.setAltitude(altitude);
    manager->setRoiLocation(target, useTerrain, true);
    WAIT_UNTIL(_gimbalCommands(MAV_CMD_DO_SET_ROI_LOCATION).size() == 1, 5000);
    QCOMPARE(_gimbalCommands(MAV_CMD_DO_SET_ROI_LOCATION).size(), 1);
    QCOMPARE(double(_gimbalCommands(MAV_CMD_DO_SET_ROI_LOCATION).first().param7), sent);
    WAIT_UNTIL(manager->roiActive(), 3000);
    // The region shows the altitude that was sent and not the one given: 50 with terrain asked for
    // reads 432.5 here.
    QCOMPARE(manager->roiCoordinate().altitude(), sent);

    const int requests = _terrainRequests;
    // 100 m north-east is roughly 0.0006° of latitude and 0.0009° of longitude, near enough to
    // stay on the tile already loaded, so the request count must not rise.
    QGeoCoordinate near = target.atDistanceAndAzimuth(100, 45);
    near.setAltitude(altitude);
    manager->setRoiLocation(near, useTerrain, true);
    QCOMPARE(_terrainRequests, requests);
    WAIT_UNTIL(_gimbalCommands(MAV_CMD_DO_SET_ROI_LOCATION).size() == 2, 3000);
    QCOMPARE(double(_gimbalCommands(MAV_CMD_DO_SET_ROI_LOCATION).last().param7), sent);
}

void GimbalRoiTest::newerLocationReplacesPendingTerrain()
{
    QVERIFY(_connect());
    GimbalManager* manager = _manager();
    const QGeoCoordinate first = kSpot;
    // 3 km east is about 0.04° of longitude, four tile widths away, so the two places wait for
    // different tiles and the first one's answer cannot serve the second.
    const QGeoCoordinate second = kSpot.atDistanceAndAzimuth(3000, 90);
    manager->setRoiLocation(first, true, true);
    manager->setRoiLocation(second, true, true);
    WAIT_UNTIL(!_gimbalCommands(MAV_CMD_DO_SET_ROI_LOCATION).isEmpty(), 5000);
    // Far longer than the server's 30 ms delay: a command for the replaced location would have
    // shown up by now.
    QTest::qWait(500);
    const QList<FakeVehicle::ReceivedCommand> sent = _gimbalCommands(MAV_CMD_DO_SET_ROI_LOCATION);
    QCOMPARE(sent.size(), 1);
    QVERIFY(std::fabs(sent.first().param5 - second.latitude() * 1e7) <= 1.0);
    QVERIFY(std::fabs(sent.first().param6 - second.longitude() * 1e7) <= 1.0);
}

void GimbalRoiTest::altitudeFallbacks_data()
{
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("home");
    QTest::addColumn<double>("sent");   // NaN: nothing sent
    // Home is known here as well, so 75 rather than 120 proves that the previous region goes
    // first.
    QTest::newRow("previous region") << true << true << 75.0;
    QTest::newRow("home") << false << true << 120.0;
    QTest::newRow("no source") << false << false << qQNaN();
}

// Without terrain and without waiting for it: the previous region's altitude, then home's.
void GimbalRoiTest::altitudeFallbacks()
{
    QFETCH(bool, previous);
    QFETCH(bool, home);
    QFETCH(double, sent);
    QVERIFY(_connect());
    GimbalManager* manager = _manager();
    if (home) {
        _sendHome(kSpot.latitude(), kSpot.longitude(), 120);
        WAIT_UNTIL(_vehicle->homePosition().isValid(), 3000);
        QVERIFY(_vehicle->homePosition().isValid());
    }
    if (previous) {
        manager->setRoiLocation(QGeoCoordinate(kSpot.latitude(), kSpot.longitude(), 75), false, false);
        WAIT_UNTIL(_gimbalCommands(MAV_CMD_DO_SET_ROI_LOCATION).size() == 1, 3000);
    }
    // The command that set the previous region is dropped, so the list below holds only what the
    // next request causes.
    _gimbal->clearReceived();
    _f->host.appMessages.clear();
    manager->setRoiLocation(QGeoCoordinate(-33.86, 151.21), false, false);   // far from any loaded terrain
    QTest::qWait(300);
    const QList<FakeVehicle::ReceivedCommand> commands = _gimbalCommands(MAV_CMD_DO_SET_ROI_LOCATION);
    // NaN is unequal even to itself, so the row that expects no command has to be recognised with
    // isnan().
    if (std::isnan(sent)) {
        QVERIFY(commands.isEmpty());
        QCOMPARE(_f->host.appMessages, QStringList { QStringLiteral("Failed to send POI command") });
    } else {
        QCOMPARE(commands.size(), 1);
        QCOMPARE(double(commands.first().param7), sent);
        QVERIFY(_f->host.appMessages.isEmpty());
    }
}

void GimbalRoiTest::refusedAcknowledgements_data()
{
    QTest::addColumn<int>("result");
    QTest::newRow("denied") << int(MAV_RESULT_DENIED);
    QTest::newRow("failed") << int(MAV_RESULT_FAILED);
    QTest::newRow("temporarily rejected") << int(MAV_RESULT_TEMPORARILY_REJECTED);
    QTest::newRow("unsupported") << int(MAV_RESULT_UNSUPPORTED);
}

void GimbalRoiTest::refusedAcknowledgements()
{
    QFETCH(int, result);
    QVERIFY(_connect());
    GimbalManager* manager = _manager();
    _gimbal->setRoiResult(static_cast<MAV_RESULT>(result));
    QSignalSpy active(manager, &GimbalManager::roiActiveChanged);
    QSignalSpy coordinate(manager, &GimbalManager::roiCoordinateChanged);
    manager->setRoiLocation(QGeoCoordinate(kSpot.latitude(), kSpot.longitude(), 50), false, false);
    WAIT_UNTIL(!_gimbalCommands(MAV_CMD_DO_SET_ROI_LOCATION).isEmpty(), 3000);
    // The command reaches the gimbal before its refusal gets back, so the manager needs this time
    // to handle the answer before its state is checked.
    QTest::qWait(300);
    QVERIFY(!manager->roiActive());
    QVERIFY(!manager->roiCoordinate().isValid());
    QCOMPARE(active.count(), 0);
    QCOMPARE(coordinate.count(), 0);
}

// Both gimbals are components of the same fake vehicle. Each must get the location once under its
// own device id, yet two acceptances may raise only one change of the active state.
void GimbalRoiTest::twoManagersAcceptOnce()
{
    FakeGimbal second(_fake, 155);
    FakeGimbal::Identity identity;
    identity.gimbalDeviceId = 155;
    second.setIdentity(identity);
    QVERIFY(_connect());
    second.start(100);
    GimbalManager* manager = _manager();
    // The devices are sorted by component, so last() is 155, the one started after the connect.
    WAIT_UNTIL(manager->gimbalDevices().size() == 2 && manager->gimbalDevices().last()->managerInformationReceived(), 5000);
    QCOMPARE(manager->gimbalDevices().size(), 2);
    QSignalSpy active(manager, &GimbalManager::roiActiveChanged);
    const QGeoCoordinate target(kSpot.latitude(), kSpot.longitude(), 60);
    manager->setRoiLocation(target, false, false);
    WAIT_UNTIL(second.commandCount(MAV_CMD_DO_SET_ROI_LOCATION) == 1 && manager->roiActive(), 3000);
    // Lets the slower of the two acknowledgements arrive, so that a second signal would be
    // counted.
    QTest::qWait(300);
    QCOMPARE(_gimbalCommands(MAV_CMD_DO_SET_ROI_LOCATION).size(), 1);
    QCOMPARE(second.commandCount(MAV_CMD_DO_SET_ROI_LOCATION), 1);
    QCOMPARE(second.commands().last().param1, 155.0f);
    QCOMPARE(active.count(), 1);
    QCOMPARE(manager->roiCoordinate(), target);
    second.stop();
}

// ---- tracked point ----

void GimbalRoiTest::spiOnlyFromPayloadComponent()
{
    QVERIFY(_connect());
    GimbalManager* manager = _manager();
    QSignalSpy spi(manager, &GimbalManager::spiCoordinateChanged);

    // Another component's report moves no marker, but fills a region waiting for one.
    manager->setRoiActive(true);
    _fake->sendMessage(_gimbal->trackingGeoStatus(47.40, 8.55, 410, 196));
    WAIT_UNTIL(manager->roiCoordinate().isValid(), 3000);
    QCOMPARE(manager->roiCoordinate(), QGeoCoordinate(47.40, 8.55, 410));
    QCOMPARE(spi.count(), 0);
    QVERIFY(!manager->spiCoordinate().isValid());

    _fake->sendMessage(_gimbal->trackingGeoStatus(47.41, 8.56, 420, GimbalManager::kSpiComponentId));
    // The same point again on purpose: a repeated position must still signal, since it shows that
    // the payload is alive.
    _fake->sendMessage(_gimbal->trackingGeoStatus(47.41, 8.56, 420, GimbalManager::kSpiComponentId));
    WAIT_UNTIL(spi.count() == 2, 3000);
    QCOMPARE(spi.count(), 2);   // every report
    QCOMPARE(manager->spiCoordinate(), QGeoCoordinate(47.41, 8.56, 420));
    QVERIFY(!manager->spiCoordinateStale());
    // The region was filled once; later reports leave it.
    QCOMPARE(manager->roiCoordinate(), QGeoCoordinate(47.40, 8.55, 410));
}

void GimbalRoiTest::spiGoesStaleThenExpires()
{
    QVERIFY(_connect());
    GimbalManager* manager = _manager();
    QSignalSpy stale(manager, &GimbalManager::spiCoordinateStaleChanged);
    QElapsedTimer clock;
    _fake->sendMessage(_gimbal->trackingGeoStatus(47.41, 8.56, 420, GimbalManager::kSpiComponentId));
    WAIT_UNTIL(manager->spiCoordinate().isValid(), 3000);
    // Started only once the marker has been seen, slightly after the manager got the report, so
    // the measured times come out a little short. The lower bounds of 4500 and 14500 ms leave room
    // for that.
    clock.start();
    WAIT_UNTIL(manager->spiCoordinateStale(), 8000);
    QVERIFY(manager->spiCoordinateStale());
    QVERIFY(clock.elapsed() >= 4500);
    QVERIFY(manager->spiCoordinate().isValid());
    WAIT_UNTIL(!manager->spiCoordinate().isValid(), 13000);
    QVERIFY(!manager->spiCoordinate().isValid());
    QVERIFY(clock.elapsed() >= 14500);
    QVERIFY(manager->spiCoordinateStale());
    // Expiry removes the coordinate but leaves the stale state as it is, so it adds no second
    // signal; the fresh report below makes it two.
    QCOMPARE(stale.count(), 1);

    // A fresh report brings it back.
    _fake->sendMessage(_gimbal->trackingGeoStatus(47.42, 8.57, 430, GimbalManager::kSpiComponentId));
    WAIT_UNTIL(!manager->spiCoordinateStale(), 3000);
    QCOMPARE(manager->spiCoordinate(), QGeoCoordinate(47.42, 8.57, 430));
    QCOMPARE(stale.count(), 2);
}

// ---- field-of-view centre ----

void GimbalRoiTest::impossibleTrackedPointRefused_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("altitude");
    // Each row has one value out of range and keeps the others plausible, so a refusal can only
    // come from that value.
    QTest::newRow("latitude 95") << 95.0 << 8.55 << 410.0;
    QTest::newRow("latitude -91") << -91.0 << 8.55 << 410.0;
    QTest::newRow("longitude 190") << 47.40 << 190.0 << 410.0;
    QTest::newRow("altitude 200 km") << 47.40 << 8.55 << 200000.0;
}

// A tracked point that cannot exist moves no marker and fills no region of interest
// waiting for its place; the next real one does.
void GimbalRoiTest::impossibleTrackedPointRefused()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(double, altitude);
    QVERIFY(_connect());
    GimbalManager* manager = _manager();
    QSignalSpy spi(manager, &GimbalManager::spiCoordinateChanged);
    manager->setRoiActive(true);

    // Sent as the payload component, whose reports normally move the marker, so only the
    // impossible value can hold it back.
    _fake->sendMessage(_gimbal->trackingGeoStatus(latitude, longitude, static_cast<float>(altitude), GimbalManager::kSpiComponentId));
    // Follows the bad point on the same link: once this one has filled the region, the bad one has
    // been handled and left no trace.
    _fake->sendMessage(_gimbal->trackingGeoStatus(47.41, 8.56, 420, 196));
    WAIT_UNTIL(manager->roiCoordinate().isValid(), 3000);
    QCOMPARE(manager->roiCoordinate(), QGeoCoordinate(47.41, 8.56, 420));
    QCOMPARE(spi.count(), 0);
    QVERIFY(!manager->spiCoordinate().isValid());
    QVERIFY(manager->roiActive());
}

void GimbalRoiTest::cfovReport_data()
{
    QTest::addColumn<bool>("intersection");
    QTest::addColumn<bool>("home");
    QTest::addColumn<bool>("valid");
    QTest::newRow("terrain hit") << true << false << true;
    QTest::newRow("flat ground at home") << false << true << true;
    // With neither a terrain hit nor a home altitude there is no ground to meet, so the centre
    // stays invalid, but the change is still signalled and reported.
    QTest::newRow("nothing") << false << false << false;
}

void GimbalRoiTest::cfovReport()
{
    QFETCH(bool, intersection);
    QFETCH(bool, home);
    QFETCH(bool, valid);
    QVERIFY(_connect());
    GimbalManager* manager = _manager();
    // The vehicle 100 m above home, the gimbal 45° down along the nose (north).
    _gimbal->setAttitude(0, -45, 0);
    _sendPosition(kSpot.latitude(), kSpot.longitude(), 200);
    if (home) {
        _sendHome(kSpot.latitude(), kSpot.longitude(), 100);
    }
    // The flat-ground result is worked out from position, home and gimbal pitch together, so all
    // of them must have arrived before the slot is invoked.
    WAIT_UNTIL(_vehicle->coordinate().isValid() && (!home || _vehicle->homePosition().isValid())
                   && std::fabs(manager->gimbalPitch() + 45) < 0.1, 3000);
    QVERIFY(std::fabs(manager->gimbalPitch() + 45) < 0.1);

    const QGeoCoordinate hit(kSpot.latitude() + 0.001, kSpot.longitude(), 150);
    std::optional<QGeoCoordinate> result;
    if (intersection) {
        result = hit;
    }
    QSignalSpy changed(manager, &GimbalManager::cfovCoordinateChanged);
    // Hands the slot a finished terrain result, an empty optional meaning no hit. Manager and test
    // share a thread, so the call runs at once and its effects can be checked on the next line.
    QVERIFY(QMetaObject::invokeMethod(manager, "_onCfovCoordinateComputed", Q_ARG(std::optional<QGeoCoordinate>, result)));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(manager->cfovCoordinate().isValid(), valid);
    if (intersection) {
        QCOMPARE(manager->cfovCoordinate(), hit);
    } else if (home) {
        // 100 m over flat ground at 45°: 100 m north, at home's altitude.
        QVERIFY(std::fabs(_vehicle->coordinate().distanceTo(manager->cfovCoordinate()) - 100) < 0.5);
        QCOMPARE(manager->cfovCoordinate().altitude(), 100.0);
        QVERIFY(std::fabs(manager->cfovDistance() - 100) < 0.5);
        // North may come out on either side of the wrap: 0.1 passes the first test, 359.9 the
        // second.
        QVERIFY(std::fabs(manager->cfovAzimuth()) < 0.5 || std::fabs(manager->cfovAzimuth() - 360) < 0.5);
    }
    if (!valid) {
        QVERIFY(std::isnan(manager->cfovAzimuth()));
        QVERIFY(std::isnan(manager->cfovDistance()));
    }

    WAIT_UNTIL(!_gimbalCommands(MAV_CMD_DO_DIGICAM_CONTROL).isEmpty(), 3000);
    const QList<FakeVehicle::ReceivedCommand> reports = _gimbalCommands(MAV_CMD_DO_DIGICAM_CONTROL);
    QCOMPARE(reports.size(), 1);
    const FakeVehicle::ReceivedCommand report = reports.first();
    QVERIFY(report.commandInt);
    QCOMPARE(report.param1, 4269.0f);
    // A float cannot hold this number and rounds it to 123456792. The sent value rounds the same
    // way, so they compare equal.
    QCOMPARE(report.param2, 123456789.0f);
    QCOMPARE(report.param3, valid ? 1.0f : -1.0f);
    if (valid) {
        QVERIFY(std::fabs(report.param5 - manager->cfovCoordinate().latitude() * 1e7) <= 1.0);
        QCOMPARE(report.param7, float(manager->cfovCoordinate().altitude()));
    } else {
        // An invalid centre is sent as zeros, which would otherwise be a real place; only param3,
        // -1 here, tells the two apart.
        QCOMPARE(report.param5, 0.0);
        QCOMPARE(report.param6, 0.0);
        QCOMPARE(report.param7, 0.0f);
    }
}

void GimbalRoiTest::roiFollowsNextCfovOnce()
{
    // Set before the connect, so the vehicle runs with it from the start.
    _settings->manager->appSettings()->showCameraProjection()->setRawValue(true);
    QVERIFY(_connect());
    GimbalManager* manager = _manager();
    _sendPosition(kSpot.latitude(), kSpot.longitude(), 200);
    WAIT_UNTIL(_vehicle->coordinate().isValid(), 3000);

    manager->setRoiActive(true);
    const QGeoCoordinate first(kSpot.latitude() + 0.001, kSpot.longitude(), 150);
    const QGeoCoordinate second(kSpot.latitude() + 0.002, kSpot.longitude(), 150);
    QVERIFY(QMetaObject::invokeMethod(manager, "_onCfovCoordinateComputed",
                                      Q_ARG(std::optional<QGeoCoordinate>, std::optional<QGeoCoordinate>(first))));
    QCOMPARE(manager->roiCoordinate(), first);
    QVERIFY(QMetaObject::invokeMethod(manager, "_onCfovCoordinateComputed",
                                      Q_ARG(std::optional<QGeoCoordinate>, std::optional<QGeoCoordinate>(second))));
    // The first centre ended the wait for a place; a later one must not drag the region along.
    QCOMPARE(manager->roiCoordinate(), first);

    // Leaving the region clears its coordinate.
    QSignalSpy coordinate(manager, &GimbalManager::roiCoordinateChanged);
    manager->setRoiActive(false);
    QVERIFY(!manager->roiCoordinate().isValid());
    QCOMPARE(coordinate.count(), 1);
}

// ---- focus point ----

void GimbalRoiTest::focusPointLockFollowsCfov()
{
    QVERIFY(_connect());
    GimbalManager* manager = _manager();
    FocusPoint* focus = manager->focusPoint();
    _sendPosition(kSpot.latitude(), kSpot.longitude(), 200);
    WAIT_UNTIL(_vehicle->coordinate().isValid(), 3000);
    const QGeoCoordinate first(kSpot.latitude() + 0.001, kSpot.longitude(), 150);
    QVERIFY(QMetaObject::invokeMethod(manager, "_onCfovCoordinateComputed",
                                      Q_ARG(std::optional<QGeoCoordinate>, std::optional<QGeoCoordinate>(first))));

    QSignalSpy coordinate(focus, &FocusPoint::focusPointModeCoordinateChanged);
    QSignalSpy mode(focus, &FocusPoint::focusPointModeChanged);
    // Choosing the lock takes the current centre at once, without waiting for a refresh, hence the
    // immediate check.
    focus->setFocusPointMode(FocusPoint::FocusPointMode::FocusPointModeLockOnPoint);
    QCOMPARE(focus->focusPointModeCoordinate(), first);
    QCOMPARE(coordinate.count(), 1);
    QCOMPARE(mode.count(), 1);

    // An unchanged centre: no signal from the refresh.
    QTest::qWait(1200);
    // A refresh that signalled without comparing would have raised the count during the wait.
    QCOMPARE(coordinate.count(), 1);

    const QGeoCoordinate moved(kSpot.latitude() + 0.003, kSpot.longitude(), 150);
    QVERIFY(QMetaObject::invokeMethod(manager, "_onCfovCoordinateComputed",
                                      Q_ARG(std::optional<QGeoCoordinate>, std::optional<QGeoCoordinate>(moved))));
    // Taken up by the next refresh.
    WAIT_UNTIL(focus->focusPointModeCoordinate() == moved, 2000);
    QCOMPARE(focus->focusPointModeCoordinate(), moved);
    QCOMPARE(coordinate.count(), 2);

    // None clears the point without a coordinate signal.
    focus->setFocusPointMode(FocusPoint::FocusPointMode::FocusPointModeNone);
    QVERIFY(!focus->focusPointModeCoordinate().isValid());
    QCOMPARE(coordinate.count(), 2);
    QCOMPARE(mode.count(), 2);
}

void GimbalRoiTest::focusPointPlaceIsHandedOutOnce()
{
    QVERIFY(_connect());
    GimbalManager* manager = _manager();
    FocusPoint* focus = manager->focusPoint();
    // Without a field-of-view centre the region of interest is the point.
    const QGeoCoordinate region(kSpot.latitude(), kSpot.longitude(), 60);
    manager->setRoiCoordinate(region);
    QSignalSpy coordinate(focus, &FocusPoint::focusPointModeCoordinateChanged);
    QSignalSpy mode(focus, &FocusPoint::focusPointModeChanged);
    // Called by name, which also proves that the method and its enum can be reached through the
    // meta-object system.
    QVERIFY(QMetaObject::invokeMethod(focus, "setFocusPointMode",
                                      Q_ARG(FocusPoint::FocusPointMode, FocusPoint::FocusPointMode::FocusPointModePlaceOnPoint)));
    QCOMPARE(focus->focusPointModeCoordinate(), region);
    QCOMPARE(coordinate.count(), 1);
    QCOMPARE(mode.count(), 1);
    QCOMPARE(focus->getTAKImagePath(), QDir(_settings->manager->appSettings()->takPath()).filePath(QStringLiteral("CFOVImage.png")));

    // Fetching a placed point uses it up: the first call returns the mode and resets it to none,
    // the second finds none. The reset raises no mode signal, so the count stays at 1.
    QCOMPARE(int(focus->fetchSetFocusPointModeType()), int(FocusPoint::FocusPointMode::FocusPointModePlaceOnPoint));
    QCOMPARE(int(focus->fetchSetFocusPointModeType()), int(FocusPoint::FocusPointMode::FocusPointModeNone));
    QCOMPARE(mode.count(), 1);
    // The placed point stays on the map until the mode is set again.
    QCOMPARE(focus->focusPointModeCoordinate(), region);

    // A locked point is handed out at every send.
    focus->setFocusPointMode(FocusPoint::FocusPointMode::FocusPointModeLockOnPoint);
    QCOMPARE(int(focus->fetchSetFocusPointModeType()), int(FocusPoint::FocusPointMode::FocusPointModeLockOnPoint));
    QCOMPARE(int(focus->fetchSetFocusPointModeType()), int(FocusPoint::FocusPointMode::FocusPointModeLockOnPoint));
}

QTEST_MAIN(GimbalRoiTest)
#include "tst_GimbalRoi.moc"
