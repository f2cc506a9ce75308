// Traffic relayed by the PX4 autopilot kit (../shared/px4-sitl): an ADSB_VEHICLE sent
// into the autopilot's onboard link (UDP 14580+N), as an ADS-B receiver on the vehicle
// would, comes out on its ground link, reaches the station's vehicle and is listed by
// the ADS-B manager. Runs itself again in a network namespace of its own and skips
// without the kit.

#include "VehicleTestSupport.h"

#include "ADSBVehicleManager.h"
#include "Px4Kit.h"
#include "QmlObjectListModel.h"

#include <QUdpSocket>
#include <cstring>

class TrafficPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void relayedAircraftShows();
};

void TrafficPX4SitlTest::relayedAircraftShows()
{
    PX4KIT_IN_OWN_NAMESPACE(240000);

    QTemporaryDir work;
    Px4Kit kit(work.path());
    QString error;
    QVERIFY2(kit.start(&error), qPrintable(error));

    VehicleFixture f;
    QVERIFY(f.listenForAutopilot());
    Vehicle* vehicle = f.waitForVehicle(kit.systemId(), 15000);
    QVERIFY(vehicle);

    // The receiver on the vehicle: a component of the vehicle's own system on its
    // onboard link.
    QUdpSocket onboard;
    QVERIFY(onboard.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 onboardPort = quint16(14580 + kit.instance());

    mavlink_adsb_vehicle_t report{};
    report.ICAO_address = 0x3C6444;
    report.lat = 473977420;
    report.lon = 85455940;
    report.altitude = 1524000;          // 1524 m
    report.heading = 9000;
    report.hor_velocity = 12000;
    report.altitude_type = ADSB_ALTITUDE_TYPE_PRESSURE_QNH;
    report.emitter_type = ADSB_EMITTER_TYPE_LARGE;
    report.tslc = 1;
    report.flags = ADSB_FLAGS_VALID_COORDS | ADSB_FLAGS_VALID_ALTITUDE | ADSB_FLAGS_VALID_HEADING
                 | ADSB_FLAGS_VALID_CALLSIGN | ADSB_FLAGS_VALID_VELOCITY;
    std::strncpy(report.callsign, "DLH4AB", sizeof(report.callsign));

    ADSBVehicleManager manager(nullptr, nullptr);
    bool seen = false;
    for (int attempt = 0; attempt < 20 && !seen; attempt++) {
        mavlink_message_t message;
        mavlink_msg_adsb_vehicle_encode_chan(uint8_t(kit.systemId()), MAV_COMP_ID_ONBOARD_COMPUTER, MAVLINK_COMM_0,
                                             &message, &report);
        uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
        const uint16_t length = mavlink_msg_to_send_buffer(buffer, &message);
        onboard.writeDatagram(reinterpret_cast<const char*>(buffer), length, QHostAddress::LocalHost, onboardPort);
        QTest::qWait(500);
        for (const ADSBVehicle::VehicleInfo_t& info : qAsConst(f.host.adsbReports)) {
            if (info.icaoAddress == report.ICAO_address) {
                seen = true;
            }
        }
    }
    QVERIFY2(seen, "the autopilot did not relay the ADS-B report to the ground link");

    const ADSBVehicle::VehicleInfo_t info = [&] {
        for (const ADSBVehicle::VehicleInfo_t& i : qAsConst(f.host.adsbReports)) {
            if (i.icaoAddress == report.ICAO_address) {
                return i;
            }
        }
        return ADSBVehicle::VehicleInfo_t();
    }();
    QVERIFY(qAbs(info.coordinate.latitude() - 47.397742) < 1e-6);
    QVERIFY(qAbs(info.coordinate.longitude() - 8.545594) < 1e-6);
    QVERIFY(qAbs(info.altitude - 1524.0) < 0.01);
    QVERIFY(qAbs(info.heading - 90.0) < 0.01);
    QCOMPARE(info.callsign.trimmed(), QStringLiteral("DLH4AB"));

    manager.adsbVehicleUpdate(info);
    QCOMPARE(manager.adsbVehicles()->count(), 1);
    QCOMPARE(manager.vehicle(0x3C6444)->callsign().trimmed(), QStringLiteral("DLH4AB"));
    kit.stop();
}

QTEST_GUILESS_MAIN(TrafficPX4SitlTest)
#include "tst_TrafficPX4Sitl.moc"
