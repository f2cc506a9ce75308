// Restriction zones against the PX4 autopilot kit: with geo-awareness enforced the
// station refuses to arm the kit while no zones are loaded, although the autopilot
// itself is ready; zones made around the kit's own position hold it on the ground
// where their floor is the ground and not where the floor is above it; once zones are
// loaded the kit arms.

#include "VehicleTestSupport.h"

#include <QFile>

#include <memory>

#include "CustomFirmwarePlugin.h"
#include "Fact.h"
#include "GeoJsonManager.h"
#include "HealthAndArmingCheckReport.h"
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
    PX4KIT_IN_OWN_NAMESPACE(150000);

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
    _kit->stop();
}

QTEST_GUILESS_MAIN(GeoJsonPX4SitlTest)
#include "tst_GeoJsonPX4Sitl.moc"
