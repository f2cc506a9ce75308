// The airspace manager of the build with a fake vehicle over UDP loopback and a
// loopback restriction service: the region of interest it chooses (station, vehicle,
// the station moving), the debounce of regions from the map, the once-a-second check
// that tells which zone the vehicle is heading into and which it has entered (a hole
// of a zone is outside it), the breaches forgotten on landing, the restrictions at a
// clicked point, the service's switch, and arming held back inside its prohibited zones
// while geo-awareness is enforced.

#include <QGeoPositionInfo>
#include <QJsonDocument>
#include <QSignalSpy>

#include "AirspaceFlightPlanProvider.h"
#include "AirspaceRestriction.h"
#include "AirspaceRestrictionProvider.h"
#include "AppSettings.h"
#include "Fact.h"
#include "GPS/OrvPositionManager.h"
#include "LoopbackHttpServer.h"
#include "SettingsManager.h"
#include "TarvexonAirspaceManager.h"
#include "TarvexonAirspaceRestrictionManager.h"
#include "TarvexonAirspaceSettings.h"
#include "VehicleTestSupport.h"

namespace {

// Z: a prohibited square of about 440 m with a hole of about 110 m in its middle.
// C: a circle of 200 m that overlaps Z's north-east corner.
const char* kZones = R"({"type":"FeatureCollection","features":[
  {"id":"Z","properties":{"detailedCategory":"type:p","name":"Zone Z","display":{"title":"x","detailedCategory":"Prohibited"}},
   "geometry":{"type":"Polygon","coordinates":[
     [[8.548,47.398],[8.552,47.398],[8.552,47.402],[8.548,47.402],[8.548,47.398]],
     [[8.5495,47.3995],[8.5505,47.3995],[8.5505,47.4005],[8.5495,47.4005],[8.5495,47.3995]]]}},
  {"id":"C","properties":{"detailedCategory":"class:c","radius":"200","name":"Circle C","display":{"title":"x","detailedCategory":"Class C"}},
   "geometry":{"type":"Point","coordinates":[8.5530,47.4030]}}
]})";

} // namespace

class AirspaceManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void regionOfInterest();
    void regionsFromTheMap();
    void breachesAsTheVehicleFlies();
    void restrictionsAtAPoint();
    void serviceSwitchedOff();
    void armingInProhibitedZones_data();
    void armingInProhibitedZones();

private:
    void connectVehicle();
    void fly(double lat, double lon, double groundSpeed, bool inAir = true);
    void check() { QMetaObject::invokeMethod(_manager.get(), "_vehiclePositionTimeout", Qt::DirectConnection); }
    void stationAt(const QGeoCoordinate& position);
    QStringList names(const QSignalSpy& spy) const;
    bool zonesLoaded();
    int armCommands() const;

    std::unique_ptr<VehicleFixture> _f;
    SettingsManager* _settings = nullptr;
    std::unique_ptr<LoopbackHttpServer> _server;
    std::unique_ptr<OrvPositionManager> _station;
    std::unique_ptr<TarvexonAirspaceManager> _manager;
    std::unique_ptr<FakeVehicle> _fake;
    Vehicle* _vehicle = nullptr;
    std::unique_ptr<Fact> _enforce;
};

void AirspaceManagerTest::init()
{
    _f = std::make_unique<VehicleFixture>();
    _settings = new SettingsManager(nullptr, nullptr);
    _settings->setToolbox(nullptr);
    _settings->appSettings()->savePath()->setRawValue(_f->environment._root.filePath(QStringLiteral("save")));
    _settings->appSettings()->enableAirspaceManagement()->setRawValue(true);
    _server = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.body = kZones;
        return response;
    });
    _settings->tarvexonAirspaceSettings()->serviceUrl()->setRawValue(QStringLiteral("http://%1").arg(_server->address()));
    _station = std::make_unique<OrvPositionManager>(nullptr, nullptr);
    _manager = std::make_unique<TarvexonAirspaceManager>(nullptr, nullptr);
    _manager->setServices(&_f->manager, _station.get());
    _manager->setToolbox(nullptr);
    // The checks run when the test says so.
    _manager->positionTimer().stop();
    _manager->requestTimer().stop();
}

void AirspaceManagerTest::cleanup()
{
    _manager.reset();
    _fake.reset();
    _station.reset();
    _f.reset();
    _enforce.reset();
    _vehicle = nullptr;
    delete _settings;
    _settings = nullptr;
    _server.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void AirspaceManagerTest::connectVehicle()
{
    _fake = std::make_unique<FakeVehicle>(1, 1);
    QVERIFY(_f->connectVehicle(*_fake, QStringLiteral("udp")));
    _fake->startHeartbeats(200);
    _vehicle = _f->waitForVehicle(1);
    QVERIFY(_vehicle);
    WAIT_UNTIL(_f->manager.activeVehicle() == _vehicle, 3000);
    QCOMPARE(_f->manager.activeVehicle(), _vehicle);
}

void AirspaceManagerTest::fly(double lat, double lon, double groundSpeed, bool inAir)
{
    mavlink_message_t message;
    mavlink_extended_sys_state_t state{};
    state.landed_state = inAir ? MAV_LANDED_STATE_IN_AIR : MAV_LANDED_STATE_ON_GROUND;
    mavlink_msg_extended_sys_state_encode(1, 1, &message, &state);
    _fake->sendMessage(message);
    mavlink_vfr_hud_t hud{};
    hud.groundspeed = static_cast<float>(groundSpeed);
    mavlink_msg_vfr_hud_encode(1, 1, &message, &hud);
    _fake->sendMessage(message);
    mavlink_global_position_int_t position{};
    position.lat = static_cast<int32_t>(lat * 1e7);
    position.lon = static_cast<int32_t>(lon * 1e7);
    position.alt = 440000;
    position.relative_alt = 40000;
    mavlink_msg_global_position_int_encode(1, 1, &message, &position);
    _fake->sendMessage(message);
    WAIT_UNTIL(std::fabs(_vehicle->coordinate().latitude() - lat) < 1e-6 && std::fabs(_vehicle->coordinate().longitude() - lon) < 1e-6
                   && _vehicle->flying() == inAir
                   && std::fabs(_vehicle->groundSpeed()->rawValue().toDouble() - groundSpeed) < 0.01,
               3000);
    QVERIFY(std::fabs(_vehicle->coordinate().latitude() - lat) < 1e-6);
    QCOMPARE(_vehicle->flying(), inAir);
}

void AirspaceManagerTest::stationAt(const QGeoCoordinate& position)
{
    QGeoPositionInfo info(position, QDateTime::currentDateTimeUtc());
    QMetaObject::invokeMethod(_station.get(), "_positionUpdated", Qt::DirectConnection, Q_ARG(QGeoPositionInfo, info));
    QCOMPARE(_station->gcsPosition(), position);
}

QStringList AirspaceManagerTest::names(const QSignalSpy& spy) const
{
    QStringList out;
    for (const QList<QVariant>& arguments : spy) {
        out << qobject_cast<AirspaceRestriction*>(arguments.first().value<QObject*>())->airspaceName();
    }
    return out;
}

bool AirspaceManagerTest::zonesLoaded()
{
    AirspaceRestrictionProvider* zones = _manager->airspaces();
    WAIT_UNTIL(zones->polygons()->count() == 1 && zones->circles()->count() == 1, 5000);
    return zones->polygons()->count() == 1 && zones->circles()->count() == 1;
}

int AirspaceManagerTest::armCommands() const
{
    int count = 0;
    for (const FakeVehicle::ReceivedCommand& command : _fake->receivedCommands()) {
        count += command.command == MAV_CMD_COMPONENT_ARM_DISARM;
    }
    return count;
}

void AirspaceManagerTest::regionOfInterest()
{
    QCOMPARE(_manager->providerName(), QStringLiteral("Tarvexon Airspace Management"));
    QVERIFY(_manager->connected());
    QVERIFY(!_manager->weatherInfo() && !_manager->advisories() && !_manager->ruleSets());
    QVERIFY(_manager->airspaceVisible());
    // Nothing to go by yet: no request.
    QTest::qWait(100);
    QCOMPARE(_server->requests.size(), 0);

    // The station's position: a box of 0.03 degrees on each side.
    stationAt(QGeoCoordinate(47.40, 8.55));
    WAIT_UNTIL(_server->requests.size() == 1, 3000);
    QCOMPARE(_server->requests.size(), 1);
    QCOMPARE(_server->requests.last().path, QByteArray("/v2/mapdata/geojson?n=47.43&e=8.58&s=47.37&w=8.52"));
    QVERIFY(zonesLoaded());

    // Moving up to 1000 m is not far enough for new data; a little more is.
    stationAt(QGeoCoordinate(47.40, 8.55).atDistanceAndAzimuth(999.5, 90.0));
    QTest::qWait(200);
    QCOMPARE(_server->requests.size(), 1);
    stationAt(QGeoCoordinate(47.40, 8.55).atDistanceAndAzimuth(1000.5, 90.0));
    WAIT_UNTIL(_server->requests.size() == 2, 3000);
    QCOMPARE(_server->requests.size(), 2);

    // A vehicle with its position comes first from then on.
    connectVehicle();
    fly(47.20, 8.40, 0.0, false);
    QMetaObject::invokeMethod(_manager.get(), "_requestData", Qt::DirectConnection);
    WAIT_UNTIL(_server->requests.last().path.contains("n=47.23&e=8.43&s=47.17&w=8.37"), 3000);
    QVERIFY(_server->requests.last().path.contains("n=47.23&e=8.43&s=47.17&w=8.37"));
}

void AirspaceManagerTest::regionsFromTheMap()
{
    _manager->updateTimer().setInterval(50);
    const QGeoCoordinate nw(47.43, 8.52);
    const QGeoCoordinate se(47.37, 8.58);
    // The same corners twice, without reset: one request once the map has settled.
    _manager->setROI(nw, se, false);
    _manager->setROI(nw, se, false);
    WAIT_UNTIL(_server->requests.size() == 1, 3000);
    QTest::qWait(200);
    QCOMPARE(_server->requests.size(), 1);
    // With reset each call goes at once (the second while the first is out is parked).
    QVERIFY(zonesLoaded());
    _manager->setROI(QGeoCoordinate(47.53, 8.52), QGeoCoordinate(47.47, 8.58), false, true);
    WAIT_UNTIL(_server->requests.size() == 2, 3000);
    QCOMPARE(_server->requests.size(), 2);
    QVERIFY(_server->requests.last().path.contains("n=47.53"));
    // Zoom 0 gives no thinning run, and a refresh without a large polygon does nothing.
    _manager->refreshLoD(0.0, QGeoRectangle(nw, se));
}

void AirspaceManagerTest::breachesAsTheVehicleFlies()
{
    connectVehicle();
    stationAt(QGeoCoordinate(47.40, 8.55));
    QVERIFY(zonesLoaded());
    // The vehicle only becomes known to the manager as it is announced.
    QMetaObject::invokeMethod(_manager.get(), "_onActiveVehicleChanged", Qt::DirectConnection, Q_ARG(Vehicle*, _vehicle));

    QSignalSpy now(_manager.get(), &AirspaceManager::zoneBreachNow);
    QSignalSpy future(_manager.get(), &AirspaceManager::zoneBreachFuture);
    QSignalSpy cleared(_manager.get(), &AirspaceManager::zoneAllBreachesCleared);

    // South of Z, northbound at 55 m a check; the first check only keeps the position.
    fly(47.3950, 8.5490, 10.0);
    check();
    QCOMPARE(future.count() + now.count(), 0);
    // Eight more steps of the last one reach Z: heading into it, told once.
    fly(47.3955, 8.5490, 10.0);
    check();
    QCOMPARE(names(future), QStringList{ QStringLiteral("Zone Z") });
    fly(47.3960, 8.5490, 10.0);
    check();
    QCOMPARE(future.count(), 1);
    QCOMPARE(now.count(), 0);
    // In Z: entered, once while it stays.
    fly(47.3985, 8.5490, 10.0);
    check();
    QCOMPARE(names(now), QStringList{ QStringLiteral("Zone Z") });
    fly(47.3988, 8.5490, 10.0);
    check();
    QCOMPARE(now.count(), 1);
    // In Z's hole the vehicle is outside Z; back in the ring it has entered again.
    fly(47.4000, 8.5500, 0.0);
    check();
    QCOMPARE(now.count(), 1);
    fly(47.4015, 8.5500, 0.0);
    check();
    QCOMPARE(names(now), (QStringList{ QStringLiteral("Zone Z"), QStringLiteral("Zone Z") }));
    // Standing still: no prediction, nothing ahead.
    QCOMPARE(future.count(), 1);
    // Into the overlap of Z and C: only C is new.
    fly(47.4019, 8.5518, 0.0);
    check();
    QCOMPARE(names(now).last(), QStringLiteral("Circle C"));
    QCOMPARE(now.count(), 3);

    // Landing forgets the breaches, once; standing in the zone tells of it again.
    QCOMPARE(cleared.count(), 0);
    fly(47.4019, 8.5518, 0.0, false);
    check();
    QCOMPARE(cleared.count(), 1);
    check();
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(now.count(), 5);
}

void AirspaceManagerTest::restrictionsAtAPoint()
{
    stationAt(QGeoCoordinate(47.40, 8.55));
    QVERIFY(zonesLoaded());
    QSignalSpy focused(_manager.get(), &AirspaceManager::focusedInfoChanged);
    // Z and C overlap: the polygon first, then the circle.
    QVERIFY(_manager->getRestrictionsAt(QGeoCoordinate(47.4019, 8.5518)));
    QCOMPARE(_manager->focusedInfo()->count(), 2);
    QCOMPARE(qobject_cast<AirspaceRestriction*>(_manager->focusedInfo()->get(0))->airspaceName(), QStringLiteral("Zone Z"));
    QCOMPARE(qobject_cast<AirspaceRestriction*>(_manager->focusedInfo()->get(1))->airspaceName(), QStringLiteral("Circle C"));
    QCOMPARE(focused.count(), 1);
    // In the hole: nothing.
    QVERIFY(!_manager->getRestrictionsAt(QGeoCoordinate(47.4000, 8.5500)));
    QCOMPARE(_manager->focusedInfo()->count(), 0);
    // A zone that goes leaves the list it is in.
    QVERIFY(_manager->getRestrictionsAt(QGeoCoordinate(47.4019, 8.5518)));
    QVERIFY(_manager->removeItem(QStringLiteral("C")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(_manager->focusedInfo()->count(), 1);
}

void AirspaceManagerTest::serviceSwitchedOff()
{
    connectVehicle();
    stationAt(QGeoCoordinate(47.40, 8.55));
    QVERIFY(zonesLoaded());
    QMetaObject::invokeMethod(_manager.get(), "_onActiveVehicleChanged", Qt::DirectConnection, Q_ARG(Vehicle*, _vehicle));
    QSignalSpy now(_manager.get(), &AirspaceManager::zoneBreachNow);
    // The service's switch off: no breach is told, the zones stay on the map.
    _settings->tarvexonAirspaceSettings()->enable()->setRawValue(false);
    fly(47.3985, 8.5490, 0.0);
    check();
    check();
    QCOMPARE(now.count(), 0);
    QCOMPARE(_manager->airspaces()->polygons()->count(), 1);
    // The application's switch off empties the lists; on again, the zones come back.
    _settings->tarvexonAirspaceSettings()->enable()->setRawValue(true);
    _settings->appSettings()->enableAirspaceManagement()->setRawValue(false);
    QCOMPARE(_manager->airspaces()->polygons()->count(), 0);
    QCOMPARE(_manager->airspaces()->circles()->count(), 0);
    QVERIFY(!_manager->positionTimer().isActive());
    _settings->appSettings()->enableAirspaceManagement()->setRawValue(true);
    QVERIFY(zonesLoaded());
}

void AirspaceManagerTest::armingInProhibitedZones_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<bool>("enforced");
    QTest::addColumn<bool>("serviceOn");
    // Whether the once-a-second check ran after the vehicle got there.
    QTest::addColumn<bool>("checked");
    // Empty: arming allowed; else what the refusal says besides its first sentence.
    QTest::addColumn<QString>("refusal");
    const QString inZ = QStringLiteral("The vehicle is inside prohibited airspace: Zone Z.");
    QTest::newRow("outside") << 47.3950 << 8.5490 << true << true << true << QString();
    QTest::newRow("in Z") << 47.3985 << 8.5490 << true << true << true << inZ;
    QTest::newRow("in Z, before the next check") << 47.3985 << 8.5490 << true << true << false << inZ;
    QTest::newRow("in Z's hole") << 47.4000 << 8.5500 << true << true << true << QString();
    QTest::newRow("in Z and the circle") << 47.4019 << 8.5518 << true << true << true << inZ;
    QTest::newRow("in the restricted circle only") << 47.4040 << 8.5540 << true << true << true << QString();
    QTest::newRow("in Z, not enforced") << 47.3985 << 8.5490 << false << true << true << QString();
    QTest::newRow("in Z, service off") << 47.3985 << 8.5490 << true << false << true
                                        << QStringLiteral("Ensure geo-awareness data are available.");
}

void AirspaceManagerTest::armingInProhibitedZones()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(bool, enforced);
    QFETCH(bool, serviceOn);
    QFETCH(bool, checked);
    QFETCH(QString, refusal);
    _enforce = std::make_unique<Fact>(0, QStringLiteral("enforceGeoAwarenessData"), FactMetaData::Bool);
    _enforce->setRawValue(enforced);
    _f->host.settings[VehicleHost::EnforceGeoAwarenessData] = _enforce.get();
    connectVehicle();
    QMetaObject::invokeMethod(_manager.get(), "_onActiveVehicleChanged", Qt::DirectConnection, Q_ARG(Vehicle*, _vehicle));
    // On the ground south of Z while the zones come in.
    fly(47.3900, 8.5490, 0.0, false);
    check();
    stationAt(QGeoCoordinate(47.40, 8.55));
    QVERIFY(zonesLoaded());
    WAIT_UNTIL(_vehicle->canArm() == true, 3000);
    QVERIFY2(_vehicle->canArm(), qPrintable(_vehicle->armingProhibitedText()));
    _settings->tarvexonAirspaceSettings()->enable()->setRawValue(serviceOn);

    fly(lat, lon, 0.0, false);
    if (checked) {
        check();
        QCOMPARE(_vehicle->canArm(), refusal.isEmpty());
        if (!refusal.isEmpty()) {
            QCOMPARE(_vehicle->armingProhibitedText(), QStringLiteral("Arming is currently prohibited. ") + refusal);
        }
    }
    _vehicle->setArmed(true);
    if (refusal.isEmpty()) {
        WAIT_UNTIL(armCommands() == 1, 3000);
        QCOMPARE(armCommands(), 1);
    } else {
        QCOMPARE(_vehicle->canArm(), false);
        QCOMPARE(_f->host.appMessages.last(), QStringLiteral("Arming is currently prohibited. ") + refusal);
        QTest::qWait(100);
        QCOMPARE(armCommands(), 0);
    }
}

QTEST_MAIN(AirspaceManagerTest)
#include "tst_AirspaceManager.moc"
