// Traffic a vehicle relays: ADSB_VEHICLE and AIS_VESSEL from the fake vehicle over UDP
// loopback reach the vehicle host as traffic records, stale or positionless reports
// are dropped, and the airspace service's traffic becomes an ADS-B record, also when it
// comes from the service's own manager of the vehicle.

#include "VehicleTestSupport.h"

#include "ADSBVehicle.h"
#include "AISVehicle.h"
#include "AirspaceVehicleManager.h"

#include <cmath>
#include <cstring>

namespace {
mavlink_adsb_vehicle_t adsb(uint32_t icao, uint16_t flags, uint8_t tslc)
{
    mavlink_adsb_vehicle_t m{};
    m.ICAO_address = icao;
    m.lat = 473977420;
    m.lon = 85455940;
    m.altitude = 1234567;       // mm
    m.heading = 27050;          // cdeg
    m.flags = flags;
    m.tslc = tslc;
    std::strncpy(m.callsign, "SKY123", sizeof(m.callsign));
    return m;
}

mavlink_ais_vessel_t vessel(uint32_t mmsi, uint16_t tslc)
{
    mavlink_ais_vessel_t m{};
    m.MMSI = mmsi;
    m.lat = 540000000;
    m.lon = 100000000;
    m.heading = 9000;
    m.COG = 8950;
    m.velocity = 514;
    m.turn_rate = -10;
    m.navigational_status = 5 /* moored */;
    m.type = 70 /* cargo */;
    m.dimension_bow = 100;
    m.dimension_stern = 20;
    m.dimension_port = 8;
    m.dimension_starboard = 7;
    m.tslc = tslc;
    m.flags = AIS_FLAGS_VALID_COG | AIS_FLAGS_VALID_VELOCITY | AIS_FLAGS_VALID_TURN_RATE | AIS_FLAGS_VALID_DIMENSIONS
            | AIS_FLAGS_VALID_CALLSIGN | AIS_FLAGS_VALID_NAME;
    std::memcpy(m.callsign, "AB12  \0", 7);
    std::strncpy(m.name, " NORDIC STAR ", sizeof(m.name));
    return m;
}
// An airspace service's work for one vehicle as a provider would give it: it follows
// the telemetry stream the vehicle's arming switches.
class AirspaceFeed : public AirspaceVehicleManager
{
public:
    explicit AirspaceFeed(Vehicle& vehicle) : AirspaceVehicleManager(nullptr, vehicle) {}
    void startTelemetryStream() override { streaming = true; }
    void stopTelemetryStream() override { streaming = false; }
    bool isTelemetryStreaming() override { return streaming; }
    void endFlight() override {}

    bool streaming = false;

protected:
    void vehicleMavlinkMessageReceived(const mavlink_message_t&) override {}
};

// An airspace service's side of one vehicle as a provider fills it in; only its traffic
// feed matters here.
class TrafficFeed : public AirspaceVehicleManager
{
public:
    TrafficFeed(QObject* parent, Vehicle& vehicle) : AirspaceVehicleManager(parent, vehicle) {}
    void startTelemetryStream() override {}
    void stopTelemetryStream() override {}
    bool isTelemetryStreaming() override { return false; }
    void endFlight() override {}

protected:
    void vehicleMavlinkMessageReceived(const mavlink_message_t&) override {}
};
} // namespace

class VehicleTrafficTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void adsbAcceptance_data();
    void adsbAcceptance();
    void adsbRecordFields();
    void adsbTruncatedPayload();
    void adsbFullCallsign();
    void aisAcceptance_data();
    void aisAcceptance();
    void aisRecordFields();
    void airspaceTraffic();
    void airspaceServiceTraffic();
    void airspaceServiceFeed_data();
    void airspaceServiceFeed();

private:
    void sendAdsb(const mavlink_adsb_vehicle_t& m);
    void sendAis(const mavlink_ais_vessel_t& m);
    // A heartbeat after the traffic: once it is heard, everything sent before is in.
    void flush();

    std::unique_ptr<VehicleFixture> _f;
    std::unique_ptr<FakeVehicle>    _fake;
    Vehicle*                        _vehicle = nullptr;
};

void VehicleTrafficTest::init()
{
    _f = std::make_unique<VehicleFixture>();
    _fake = std::make_unique<FakeVehicle>(1, 1);
    QVERIFY(_f->connectVehicle(*_fake, QStringLiteral("udp")));
    _fake->startHeartbeats(200);
    _vehicle = _f->waitForVehicle(1);
    QVERIFY(_vehicle);
}

void VehicleTrafficTest::cleanup()
{
    _fake.reset();
    _f.reset();
    _vehicle = nullptr;
}

void VehicleTrafficTest::sendAdsb(const mavlink_adsb_vehicle_t& m)
{
    mavlink_message_t message;
    mavlink_msg_adsb_vehicle_encode(1, 1, &message, &m);
    _fake->sendMessage(message);
}

void VehicleTrafficTest::sendAis(const mavlink_ais_vessel_t& m)
{
    mavlink_message_t message;
    mavlink_msg_ais_vessel_encode(1, 1, &message, &m);
    _fake->sendMessage(message);
}

void VehicleTrafficTest::flush()
{
    // A marker aircraft that is always accepted; every report before it has arrived
    // once it has.
    const int before = _f->host.adsbReports.size();
    sendAdsb(adsb(0xFFFFFF, ADSB_FLAGS_VALID_COORDS, 0));
    WAIT_UNTIL(_f->host.adsbReports.size() > before && _f->host.adsbReports.last().icaoAddress == 0xFFFFFF, 3000);
    QVERIFY(!_f->host.adsbReports.isEmpty());
    _f->host.adsbReports.removeLast();
}

void VehicleTrafficTest::adsbAcceptance_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("tslc");
    QTest::addColumn<bool>("forwarded");

    QTest::newRow("fresh") << int(ADSB_FLAGS_VALID_COORDS) << 0 << true;
    QTest::newRow("tslc 15") << int(ADSB_FLAGS_VALID_COORDS) << 15 << true;
    QTest::newRow("tslc 16") << int(ADSB_FLAGS_VALID_COORDS) << 16 << false;
    QTest::newRow("no coordinates") << int(ADSB_FLAGS_VALID_ALTITUDE | ADSB_FLAGS_VALID_HEADING | ADSB_FLAGS_VALID_CALLSIGN) << 0 << false;
}

void VehicleTrafficTest::adsbAcceptance()
{
    QFETCH(int, flags);
    QFETCH(int, tslc);
    QFETCH(bool, forwarded);

    sendAdsb(adsb(0x40621D, uint16_t(flags), uint8_t(tslc)));
    flush();
    QCOMPARE(_f->host.adsbReports.size(), forwarded ? 1 : 0);
    if (forwarded) {
        QCOMPARE(_f->host.adsbReports.first().icaoAddress, 0x40621Du);
    }
}

void VehicleTrafficTest::adsbRecordFields()
{
    sendAdsb(adsb(0xABCDEF, ADSB_FLAGS_VALID_COORDS | ADSB_FLAGS_VALID_ALTITUDE | ADSB_FLAGS_VALID_HEADING, 3));
    // Altitude valid, heading not: the record leaves the heading out.
    sendAdsb(adsb(0xABCDEF, ADSB_FLAGS_VALID_COORDS | ADSB_FLAGS_VALID_ALTITUDE, 3));
    flush();
    QCOMPARE(_f->host.adsbReports.size(), 2);

    const ADSBVehicle::VehicleInfo_t full = _f->host.adsbReports.at(0);
    QCOMPARE(full.callsign, QStringLiteral("SKY123"));
    QCOMPARE(full.coordinate.latitude(), 47.397742);
    QCOMPARE(full.coordinate.longitude(), 8.545594);
    QVERIFY(std::isnan(full.coordinate.altitude()));
    QCOMPARE(full.altitude, 1234.567);
    QCOMPARE(full.heading, 270.5);
    QCOMPARE(full.availability, uint32_t(ADSBVehicle::HasLocation | ADSBVehicle::HasCallsign | ADSBVehicle::HasAltitude
                                         | ADSBVehicle::HasHeading));
    QCOMPARE(full.alert, false);

    const ADSBVehicle::VehicleInfo_t noHeading = _f->host.adsbReports.at(1);
    QCOMPARE(noHeading.availability, uint32_t(ADSBVehicle::HasLocation | ADSBVehicle::HasCallsign | ADSBVehicle::HasAltitude));
}

void VehicleTrafficTest::adsbTruncatedPayload()
{
    // Call sign, emitter type and tslc all zero: MAVLink 2 cuts them off the wire.
    mavlink_adsb_vehicle_t m = adsb(0x123456, ADSB_FLAGS_VALID_COORDS, 0);
    std::memset(m.callsign, 0, sizeof(m.callsign));
    m.emitter_type = 0;
    m.squawk = 0;
    mavlink_message_t message;
    mavlink_msg_adsb_vehicle_encode(1, 1, &message, &m);
    QVERIFY(message.len < MAVLINK_MSG_ID_ADSB_VEHICLE_LEN);
    _fake->sendMessage(message);
    flush();
    QCOMPARE(_f->host.adsbReports.size(), 1);
    QCOMPARE(_f->host.adsbReports.first().icaoAddress, 0x123456u);
    QCOMPARE(_f->host.adsbReports.first().callsign, QString());
    QVERIFY(_f->host.adsbReports.first().availability & ADSBVehicle::HasCallsign);
}

void VehicleTrafficTest::adsbFullCallsign()
{
    mavlink_adsb_vehicle_t m = adsb(0x654321, ADSB_FLAGS_VALID_COORDS, 1);
    std::memcpy(m.callsign, "ABCDEFGHI", 9);
    m.emitter_type = 14;        // the byte after the call sign is not part of it
    sendAdsb(m);
    flush();
    QCOMPARE(_f->host.adsbReports.size(), 1);
    QCOMPARE(_f->host.adsbReports.first().callsign, QStringLiteral("ABCDEFGHI"));
}

void VehicleTrafficTest::aisAcceptance_data()
{
    QTest::addColumn<int>("tslc");
    QTest::addColumn<bool>("forwarded");
    QTest::newRow("fresh") << 0 << true;
    QTest::newRow("tslc 120") << 120 << true;
    QTest::newRow("tslc 121") << 121 << false;
}

void VehicleTrafficTest::aisAcceptance()
{
    QFETCH(int, tslc);
    QFETCH(bool, forwarded);
    sendAis(vessel(211000001, uint16_t(tslc)));
    flush();
    QCOMPARE(_f->host.aisReports.size(), forwarded ? 1 : 0);
}

void VehicleTrafficTest::aisRecordFields()
{
    sendAis(vessel(211000002, 5));
    flush();
    QCOMPARE(_f->host.aisReports.size(), 1);
    const AISVehicle::VehicleInfo info = _f->host.aisReports.first();
    QCOMPARE(info.mmsi, 211000002u);
    QCOMPARE(info.location, QGeoCoordinate(54.0, 10.0));
    QCOMPARE(info.heading, 90.0);
    QCOMPARE(info.cog, 89.5);
    QCOMPARE(info.velocity, 5.14);
    QCOMPARE(info.turnRate, -0.1);
    QCOMPARE(int(info.navigationalStatus), int(5 /* moored */));
    QCOMPARE(int(info.vesselType), int(70 /* cargo */));
    QCOMPARE(int(info.dimensionBow), 100);
    QCOMPARE(int(info.dimensionStarboard), 7);
    QCOMPARE(info.callsign, QStringLiteral("AB12"));
    QCOMPARE(info.name, QStringLiteral("NORDIC STAR"));
    QCOMPARE(int(info.tslc), 5);
}

void VehicleTrafficTest::airspaceTraffic()
{
    const bool invoked = QMetaObject::invokeMethod(
        _vehicle, "_trafficUpdate", Q_ARG(bool, true), Q_ARG(QString, QStringLiteral("a1b2c3")),
        Q_ARG(QString, QStringLiteral("N123AB")), Q_ARG(QGeoCoordinate, QGeoCoordinate(47.1, 8.2, 950.0)), Q_ARG(float, 45.0f));
    QVERIFY(invoked);
    QMetaObject::invokeMethod(_vehicle, "_trafficUpdate", Q_ARG(bool, false), Q_ARG(QString, QStringLiteral("not-an-icao")),
                              Q_ARG(QString, QStringLiteral("DRONE7")), Q_ARG(QGeoCoordinate, QGeoCoordinate(47.2, 8.3, 100.0)),
                              Q_ARG(float, 10.0f));
    QCOMPARE(_f->host.adsbReports.size(), 2);
    const ADSBVehicle::VehicleInfo_t icao = _f->host.adsbReports.at(0);
    QCOMPARE(icao.icaoAddress, 0xA1B2C3u);
    QCOMPARE(icao.callsign, QStringLiteral("N123AB"));
    QCOMPARE(icao.altitude, 950.0);
    QCOMPARE(icao.heading, 45.0);
    QCOMPARE(icao.availability, 30u);
    QCOMPARE(icao.alert, false);
    QVERIFY(!icao.coordinate.isValid() || std::isnan(icao.coordinate.altitude()));
    // Another id is filed above the ICAO range: it can never replace a real aircraft.
    QVERIFY(_f->host.adsbReports.at(1).icaoAddress > 0xFFFFFFu);
}

void VehicleTrafficTest::airspaceServiceTraffic()
{
    // A station with an airspace service: each vehicle asks it once, while it
    // initialises, for its part of the service's work.
    cleanup();
    _f = std::make_unique<VehicleFixture>();
    QList<Vehicle*> asked;
    QPointer<AirspaceFeed> feed;
    _f->host.airspaceVehicleManagerFor = [&asked, &feed](Vehicle& vehicle) -> AirspaceVehicleManager* {
        asked << &vehicle;
        feed = new AirspaceFeed(vehicle);
        return feed;
    };
    _fake = std::make_unique<FakeVehicle>(1, 1);
    QVERIFY(_f->connectVehicle(*_fake, QStringLiteral("udp")));
    _fake->startHeartbeats(200);
    _vehicle = _f->waitForVehicle(1);
    QVERIFY(_vehicle);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first(), _vehicle);
    QVERIFY(feed);
    QCOMPARE(feed->parent(), _vehicle);     // kept for the vehicle's life

    // Traffic the service reports near the vehicle reaches the ADS-B list.
    const int before = _f->host.adsbReports.size();
    emit feed->trafficUpdate(true, QStringLiteral("a1b2c3"), QStringLiteral("N123AB"), QGeoCoordinate(47.1, 8.2, 950.0),
                             45.0f);
    QCOMPARE(_f->host.adsbReports.size(), before + 1);
    const ADSBVehicle::VehicleInfo_t report = _f->host.adsbReports.last();
    QCOMPARE(report.callsign, QStringLiteral("N123AB"));
    QCOMPARE(report.coordinate.latitude(), 47.1);
    QCOMPARE(report.coordinate.longitude(), 8.2);
    QCOMPARE(report.altitude, 950.0);
    QCOMPARE(report.heading, 45.0);
    QCOMPARE(report.availability, 30u);

    // The part the vehicle keeps is live: arming starts the telemetry stream, disarming
    // stops it.
    _fake->setArmed(true);
    WAIT_UNTIL(feed->isTelemetryStreaming(), 5000);
    QVERIFY(feed->isTelemetryStreaming());
    _fake->setArmed(false);
    WAIT_UNTIL(!feed->isTelemetryStreaming(), 5000);
    QVERIFY(!feed->isTelemetryStreaming());
    QCOMPARE(asked.size(), 1);
}

void VehicleTrafficTest::airspaceServiceFeed_data()
{
    QTest::addColumn<bool>("serviceKeepsIt");
    QTest::newRow("handed over") << false;
    QTest::newRow("kept by the service") << true;
}

void VehicleTrafficTest::airspaceServiceFeed()
{
    QFETCH(bool, serviceKeepsIt);

    // Vehicle 1 came before the service had anything per vehicle: it asked all the same.
    QCOMPARE(_f->host.airspaceAskers.count(_vehicle), 1);

    QObject service;
    QPointer<TrafficFeed> feed;
    _f->host.airspaceVehicleManagerFor = [&](Vehicle& vehicle) -> AirspaceVehicleManager* {
        feed = new TrafficFeed(serviceKeepsIt ? &service : nullptr, vehicle);
        return feed;
    };
    FakeVehicle second(2, 1);
    QVERIFY(_f->connectVehicle(second, QStringLiteral("udp2")));
    second.startHeartbeats(200);
    QPointer<Vehicle> vehicle = _f->waitForVehicle(2);
    QVERIFY(vehicle);
    QCOMPARE(_f->host.airspaceAskers.count(vehicle), 1);
    QVERIFY(feed);

    // The service's traffic near vehicle 2 reaches the traffic list.
    _f->host.adsbReports.clear();
    emit feed->trafficUpdate(false, QStringLiteral("4840d6"), QStringLiteral("PH-BXA"), QGeoCoordinate(52.3, 4.76, 420.0), 181.5f);
    QCOMPARE(_f->host.adsbReports.size(), 1);
    const ADSBVehicle::VehicleInfo_t report = _f->host.adsbReports.first();
    QCOMPARE(report.icaoAddress, 0x4840D6u);
    QCOMPARE(report.callsign, QStringLiteral("PH-BXA"));
    QCOMPARE(report.coordinate.latitude(), 52.3);
    QCOMPARE(report.coordinate.longitude(), 4.76);
    QCOMPARE(report.altitude, 420.0);
    QCOMPARE(report.heading, 181.5);

    // Vehicle 2 goes: a manager handed over without an owner goes with it, one the
    // service keeps stays, and its traffic then reaches no vehicle.
    QSignalSpy removed(&_f->manager, &MultiVehicleManager::vehicleRemoved);
    second.stopHeartbeats();
    vehicle->disconnectInactiveVehicle();
    QTRY_COMPARE(removed.count(), 1);
    QTRY_VERIFY(vehicle.isNull());
    QCOMPARE(feed.isNull(), !serviceKeepsIt);
    if (feed) {
        emit feed->trafficUpdate(false, QStringLiteral("4840d7"), QStringLiteral("PH-BXB"), QGeoCoordinate(52.4, 4.8, 400.0), 90.0f);
        QCOMPARE(_f->host.adsbReports.size(), 1);
    }
}

QTEST_GUILESS_MAIN(VehicleTrafficTest)
#include "tst_VehicleTraffic.moc"
