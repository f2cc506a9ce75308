// Restriction zones against the PX4 autopilot kit: with geo-awareness enforced the
// station refuses to arm the kit while no zones are loaded, although the autopilot
// itself is ready; zones made around the kit's own position hold it on the ground
// where their floor is the ground and not where the floor is above it; once zones are
// loaded the kit arms. Then it flies a mission the station uploads through a prohibited
// zone on its way and over a zone whose ceiling is below its height: the operator is
// warned of the first before it gets there and again as it enters, of the second not
// at all.

#include "VehicleTestSupport.h"

#include <QFile>

#include <memory>

#include "CustomFirmwarePlugin.h"
#include "Fact.h"
#include "GeoJsonManager.h"
#include "HealthAndArmingCheckReport.h"
#include "KitStraightFlight.h"
#include "Px4Kit.h"

class GeoJsonPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void armingWaitsForZones();

private:
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void GeoJsonPX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void GeoJsonPX4SitlTest::armingWaitsForZones()
{
    PX4KIT_IN_OWN_NAMESPACE(270000);

    VehicleFixture f;
    Fact enforce(0, QStringLiteral("enforceGeoAwarenessData"), FactMetaData::Bool);
    enforce.setRawValue(true);
    f.host.settings[VehicleHost::EnforceGeoAwarenessData] = &enforce;
    QDir(_work.path()).mkpath(QStringLiteral("markers"));
    GeoJsonManager zones(&f.manager, _work.filePath(QStringLiteral("markers")));

    QVERIFY(f.listenForAutopilot(14550));
    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));
    Vehicle* vehicle = f.waitForVehicle(_kit->systemId(), 15000);
    QVERIFY(vehicle);

    // The autopilot becomes ready; the station still refuses for want of zones.
    HealthAndArmingCheckReport* report = vehicle->healthAndArmingCheckReport();
    WAIT_UNTIL(report->supported() && report->canArm() && vehicle->coordinate().isValid(), 90000);
    QVERIFY2(report->canArm(), "PX4 did not become ready to arm");
    QVERIFY(!vehicle->canArm());
    QVERIFY2(vehicle->armingProhibitedText().contains(QStringLiteral("geo-awareness")), qPrintable(vehicle->armingProhibitedText()));
    vehicle->setArmed(true);
    QTest::qWait(1000);
    QVERIFY(!vehicle->armed());
    QCOMPARE(f.host.appMessages.last(), vehicle->armingProhibitedText());

    // Zones around where the kit stands: one from the ground up, one from 50 m up.
    const QGeoCoordinate here = vehicle->coordinate();
    const auto square = [&here](double halfSide) {
        QStringList corners;
        for (const auto& [north, east] : { std::pair{ -1, -1 }, { -1, 1 }, { 1, 1 }, { 1, -1 } }) {
            const QGeoCoordinate c = here.atDistanceAndAzimuth(halfSide * std::sqrt(2.0), std::atan2(east, north) * 180.0 / M_PI);
            corners << QStringLiteral("[%1,%2]").arg(c.longitude(), 0, 'f', 7).arg(c.latitude(), 0, 'f', 7);
        }
        return QStringLiteral("[[%1]]").arg(corners.join(QLatin1Char(',')));
    };
    const QString json = QStringLiteral(R"({"features":[
        {"geometry":{"type":"Polygon","coordinates":%1},"properties":{"id":"HOME","name":"Home field"}},
        {"identifier":"ABOVE","name":"Above home","restriction":"PROHIBITED","geometry":[{"uomDimensions":"M","lowerLimit":50,
          "lowerVerticalReference":"AGL","upperLimit":300,"upperVerticalReference":"AGL",
          "horizontalProjection":{"type":"Polygon","coordinates":%2}}]}]})").arg(square(200), square(400));
    const QString path = _work.filePath(QStringLiteral("zones.geojson"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json.toUtf8());
    file.close();
    QVERIFY(zones.import(QUrl::fromLocalFile(path)));
    QCOMPARE(zones.document()->featureCount(), 2);

    // The kit's own position and heights: inside the ground zone only.
    QVERIFY(zones.inBreachZone());
    const QSet<BreachInfo> breaches = zones.document()->getFeatureCollection().checkForBreaches(
        vehicle->coordinate(), vehicle->altitudeRelative()->rawValue().toDouble(), vehicle->altitudeAMSL()->rawValue().toDouble());
    QCOMPARE(breaches.size(), 1);
    QCOMPARE(breaches.begin()->id, QStringLiteral("HOME"));

    // Zones loaded: the station lets the kit arm.
    QVERIFY2(vehicle->canArm(), qPrintable(vehicle->armingProhibitedText()));
    vehicle->setArmed(true);
    WAIT_UNTIL(vehicle->armed(), 15000);
    QVERIFY(vehicle->armed());
    vehicle->setArmed(false);
    WAIT_UNTIL(!vehicle->armed(), 15000);
    QVERIFY(!vehicle->armed());

    // A flight 125 m north at 12 m: LOW (up to 5 m above the ground) from 20 to 40 m
    // on the way, Z (from the ground up) from 60 to 100 m.
    const QGeoCoordinate start = vehicle->coordinate();
    const auto north = [&start](const QGeoCoordinate& c) {
        return start.distanceTo(c) * std::cos((start.azimuthTo(c)) * M_PI / 180.0);
    };
    const auto box = [&start](double from, double to, double halfWidth) {
        QStringList corners;
        for (const auto& [n, e] : { std::pair{ from, -halfWidth }, { from, halfWidth }, { to, halfWidth }, { to, -halfWidth } }) {
            const QGeoCoordinate c = start.atDistanceAndAzimuth(std::hypot(n, e), std::atan2(e, n) * 180.0 / M_PI);
            corners << QStringLiteral("[%1,%2]").arg(c.longitude(), 0, 'f', 7).arg(c.latitude(), 0, 'f', 7);
        }
        return QStringLiteral("[[%1]]").arg(corners.join(QLatin1Char(',')));
    };
    constexpr double kHeight = 12;
    constexpr double kCeiling = 5;
    const QString flightJson = QStringLiteral(R"({"features":[
        {"geometry":{"type":"Polygon","coordinates":%1},"properties":{"id":"Z-1","name":"Z"}},
        {"identifier":"LOW","name":"Low","restriction":"PROHIBITED","geometry":[{"uomDimensions":"M","lowerLimit":0,
          "lowerVerticalReference":"AGL","upperLimit":%3,"upperVerticalReference":"AGL",
          "horizontalProjection":{"type":"Polygon","coordinates":%2}}]}]})")
                                   .arg(box(60, 100, 40), box(20, 40, 40))
                                   .arg(kCeiling);
    QFile flightFile(_work.filePath(QStringLiteral("flight.geojson")));
    QVERIFY(flightFile.open(QIODevice::WriteOnly));
    flightFile.write(flightJson.toUtf8());
    flightFile.close();
    QVERIFY(zones.import(QUrl::fromLocalFile(flightFile.fileName())));
    QCOMPARE(zones.document()->featureCount(), 2);
    // Checked each second rather than every three: the kit flies 5 m/s.
    zones.breachCheckTimer().setInterval(1000);

    QVERIFY2(uploadStraightFlight(vehicle, start.atDistanceAndAzimuth(125, 0), kHeight, &error), qPrintable(error));
    // Over LOW: the lowest height above home seen there.
    double lowestOverLow = qInf();
    double farthest = 0;
    QObject flight;
    QObject::connect(vehicle, &Vehicle::coordinateChanged, &flight, [&](const QGeoCoordinate& c) {
        const double n = north(c);
        farthest = qMax(farthest, n);
        if (n > 20 && n < 40 && vehicle->flying()) {
            lowestOverLow = qMin(lowestOverLow, vehicle->altitudeRelative()->rawValue().toDouble());
        }
    });
    const int before = f.host.messages.size();
    QVERIFY2(startStraightFlight(vehicle, &error), qPrintable(error));
    QElapsedTimer flown;
    flown.start();
    WAIT_UNTIL(vehicle->flying(), 15000);
    QVERIFY(vehicle->flying());
    // Landed beyond Z, PX4 disarms.
    WAIT_UNTIL(!vehicle->armed(), 120000);
    QVERIFY2(!vehicle->armed(), qPrintable(QStringLiteral("still armed, %1 m north").arg(north(vehicle->coordinate()))));
    QVERIFY2(north(vehicle->coordinate()) > 110, qPrintable(QString::number(north(vehicle->coordinate()))));

    QStringList told;
    for (int i = before; i < f.host.messages.size(); i++) {
        if (f.host.messages[i].text.contains(QStringLiteral("airspace"))) {
            told << f.host.messages[i].text;
        }
    }
    qInfo() << "flown in" << flown.elapsed() / 1000.0 << "s; told in flight:" << told << "lowest over LOW" << lowestOverLow << "m, farthest" << farthest << "m";
    QCOMPARE(told, QStringList({ "On breach course with prohibited airspace: Z", "Entered prohibited airspace: Z" }));
    // LOW was flown over, above its ceiling.
    QVERIFY2(lowestOverLow > kCeiling && lowestOverLow < 2 * kHeight, qPrintable(QString::number(lowestOverLow)));
    _kit->stop();
}

QTEST_GUILESS_MAIN(GeoJsonPX4SitlTest)
#include "tst_GeoJsonPX4Sitl.moc"
