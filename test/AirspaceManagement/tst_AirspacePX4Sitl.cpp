// The airspace service against the PX4 autopilot kit: the station asks the loopback
// restriction service for the zones around the kit's own position, the breach check
// finds the kit standing inside the zone made there, not in the one beside it, and
// with geo-awareness enforced the station does not let the kit arm inside that
// prohibited zone, but does once the zone has gone. Then the kit flies a mission the
// station uploads through a zone the service holds on its way: the manager tells of it
// as ahead first, then as entered.

#include "VehicleTestSupport.h"

#include <QUrlQuery>

#include <atomic>
#include <mutex>
#include <memory>

#include "AirspaceRestriction.h"
#include "AirspaceRestrictionProvider.h"
#include "AppSettings.h"
#include "CustomFirmwarePlugin.h"
#include "GPS/OrvPositionManager.h"
#include "HealthAndArmingCheckReport.h"
#include "LoopbackHttpServer.h"
#include "KitStraightFlight.h"
#include "Px4Kit.h"
#include "SettingsManager.h"
#include "TarvexonAirspaceManager.h"
#include "TarvexonAirspaceSettings.h"

class AirspacePX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void zonesAroundTheKit();

private:
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void AirspacePX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void AirspacePX4SitlTest::zonesAroundTheKit()
{
    PX4KIT_IN_OWN_NAMESPACE(270000);

    VehicleFixture f;
    Fact enforce(0, QStringLiteral("enforceGeoAwarenessData"), FactMetaData::Bool);
    enforce.setRawValue(true);
    f.host.settings[VehicleHost::EnforceGeoAwarenessData] = &enforce;
    auto* settings = new SettingsManager(nullptr, nullptr, this);
    settings->setToolbox(nullptr);
    settings->appSettings()->savePath()->setRawValue(_work.filePath(QStringLiteral("save")));
    settings->appSettings()->enableAirspaceManagement()->setRawValue(true);
    // Zones made around the centre of the region asked for: HERE on it, BESIDE 2 km east.
    // Once HERE is taken away, the service no longer sends it. AHEAD stays where the
    // first request put it, 60 to 100 m north of its centre, 80 m wide.
    std::atomic<bool> hereGone{ false };
    std::mutex anchorLock;
    QGeoCoordinate anchor;
    LoopbackHttpServer service([&hereGone, &anchorLock, &anchor](const LoopbackHttpServer::Request& request) {
        const QUrlQuery query(QUrl(QString::fromLatin1(request.path)).query());
        const double lat = (query.queryItemValue(QStringLiteral("n")).toDouble() + query.queryItemValue(QStringLiteral("s")).toDouble()) / 2.0;
        const double lon = (query.queryItemValue(QStringLiteral("e")).toDouble() + query.queryItemValue(QStringLiteral("w")).toDouble()) / 2.0;
        const auto ring = [](double la, double lo, double h = 0.005, double hLat = 0.005) {
            return QStringLiteral("[[[%1,%2],[%3,%2],[%3,%4],[%1,%4],[%1,%2]]]")
                .arg(lo - h, 0, 'f', 7).arg(la - hLat, 0, 'f', 7).arg(lo + h, 0, 'f', 7).arg(la + hLat, 0, 'f', 7);
        };
        QGeoCoordinate ahead;
        double aheadHalfWidth = 0;
        {
            std::lock_guard<std::mutex> lock(anchorLock);
            if (!anchor.isValid()) {
                anchor = QGeoCoordinate(lat, lon);
            }
            ahead = anchor.atDistanceAndAzimuth(80, 0);
            aheadHalfWidth = anchor.atDistanceAndAzimuth(40, 90).longitude() - anchor.longitude();
        }
        const double aheadHalfDepth = ahead.atDistanceAndAzimuth(20, 0).latitude() - ahead.latitude();
        LoopbackHttpServer::Response response;
        const QString here = hereGone ? QString() : QStringLiteral(R"(
          {"id":"HERE","properties":{"detailedCategory":"type:p","name":"Here","display":{"title":"t","detailedCategory":"P"}},
           "geometry":{"type":"Polygon","coordinates":%1}},)").arg(ring(lat, lon));
        response.body = QStringLiteral(R"({"type":"FeatureCollection","features":[%1
          {"id":"BESIDE","properties":{"detailedCategory":"type:p","name":"Beside","display":{"title":"t","detailedCategory":"P"}},
           "geometry":{"type":"Polygon","coordinates":%2}},
          {"id":"AHEAD","properties":{"detailedCategory":"type:p","name":"Ahead","display":{"title":"t","detailedCategory":"P"}},
           "geometry":{"type":"Polygon","coordinates":%3}}]})")
                            .arg(here, ring(lat, lon + 0.03), ring(ahead.latitude(), ahead.longitude(), aheadHalfWidth, aheadHalfDepth))
                            .toUtf8();
        return response;
    });
    settings->tarvexonAirspaceSettings()->serviceUrl()->setRawValue(QStringLiteral("http://%1").arg(service.address()));
    OrvPositionManager station(nullptr, nullptr);
    TarvexonAirspaceManager airspace(nullptr, nullptr);
    airspace.setServices(&f.manager, &station);
    airspace.setToolbox(nullptr);
    airspace.positionTimer().setInterval(200);
    QSignalSpy entered(&airspace, &AirspaceManager::zoneBreachNow);

    QVERIFY(f.listenForAutopilot(14550));
    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));
    Vehicle* vehicle = f.waitForVehicle(_kit->systemId(), 15000);
    QVERIFY(vehicle);
    WAIT_UNTIL(vehicle->coordinate().isValid(), 60000);
    QVERIFY2(vehicle->coordinate().isValid(), "the kit reported no position");

    // The request goes out around the kit's position once it has one.
    WAIT_UNTIL(airspace.airspaces()->polygons()->count() == 3, 10000);
    QCOMPARE(airspace.airspaces()->polygons()->count(), 3);
    const QUrlQuery query(QUrl(QString::fromLatin1(service.requests.last().path)).query());
    const QGeoCoordinate here = vehicle->coordinate();
    QVERIFY(std::fabs(query.queryItemValue(QStringLiteral("n")).toDouble() - (here.latitude() + 0.03)) < 1e-4);
    QVERIFY(std::fabs(query.queryItemValue(QStringLiteral("w")).toDouble() - (here.longitude() - 0.03)) < 1e-4);

    // The kit stands in HERE: the check tells of it, and of nothing else.
    WAIT_UNTIL(entered.count() >= 1, 5000);
    QCOMPARE(entered.count(), 1);
    auto* zone = qobject_cast<AirspaceRestriction*>(entered.first().first().value<QObject*>());
    QVERIFY(zone);
    QCOMPARE(zone->advisoryID(), QStringLiteral("HERE"));
    QVERIFY(airspace.getRestrictionsAt(vehicle->coordinate()));
    QCOMPARE(airspace.focusedInfo()->count(), 1);

    // The autopilot becomes ready to arm; the station holds it back inside HERE.
    HealthAndArmingCheckReport* report = vehicle->healthAndArmingCheckReport();
    WAIT_UNTIL(report->supported() && report->canArm(), 90000);
    QVERIFY2(report->canArm(), "PX4 did not become ready to arm");
    const QString refusal = QStringLiteral("Arming is currently prohibited. The vehicle is inside prohibited airspace: Here.");
    QCOMPARE(vehicle->armingProhibitedText(), refusal);
    QVERIFY(!vehicle->canArm());
    vehicle->setArmed(true);
    QCOMPARE(f.host.appMessages.last(), refusal);
    QTest::qWait(1000);
    QVERIFY(!vehicle->armed());

    // HERE gone, BESIDE and AHEAD still held: the kit arms.
    hereGone = true;
    QVERIFY(airspace.removeItem(QStringLiteral("HERE")));
    WAIT_UNTIL(vehicle->canArm(), 3000);
    QVERIFY2(vehicle->canArm(), qPrintable(vehicle->armingProhibitedText()));
    vehicle->setArmed(true);
    WAIT_UNTIL(vehicle->armed(), 15000);
    QVERIFY(vehicle->armed());
    vehicle->setArmed(false);
    WAIT_UNTIL(!vehicle->armed(), 15000);
    QVERIFY(!vehicle->armed());

    // A flight 125 m north at 12 m through AHEAD, the position checked once a second
    // as the manager does by default (its look-ahead is eight such steps).
    airspace.positionTimer().setInterval(1000);
    QStringList told;
    QObject flight;
    const auto tell = [&told](const char* what) {
        return [&told, what](QObject* zone) {
            auto* record = qobject_cast<AirspaceRestriction*>(zone);
            told << QStringLiteral("%1 %2").arg(QLatin1String(what), record ? record->advisoryID() : QStringLiteral("?"));
        };
    };
    QObject::connect(&airspace, &AirspaceManager::zoneBreachFuture, &flight, tell("ahead"));
    QObject::connect(&airspace, &AirspaceManager::zoneBreachNow, &flight, tell("entered"));
    QVERIFY2(uploadStraightFlight(vehicle, vehicle->coordinate().atDistanceAndAzimuth(125, 0), 12, &error), qPrintable(error));
    QVERIFY2(startStraightFlight(vehicle, &error), qPrintable(error));
    QElapsedTimer flown;
    flown.start();
    WAIT_UNTIL(vehicle->flying(), 15000);
    QVERIFY(vehicle->flying());
    WAIT_UNTIL(!vehicle->armed(), 120000);
    QVERIFY(!vehicle->armed());
    qInfo() << "flown in" << flown.elapsed() / 1000.0 << "s; told in flight:" << told;
    QCOMPARE(told, QStringList({ "ahead AHEAD", "entered AHEAD" }));
    _kit->stop();
}

QTEST_GUILESS_MAIN(AirspacePX4SitlTest)
#include "tst_AirspacePX4Sitl.moc"
