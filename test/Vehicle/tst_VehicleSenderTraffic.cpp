#include "VehicleTestSupport.h"

#include "FakeMissionPeer.h"
#include "FakeParameterServer.h"
#include "FakePingProbe.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "ParameterManager.h"
#include "PlanManager.h"
#include "SameIdTestSupport.h"
#include "TCPLink.h"

// What the station sends its vehicle while another aircraft with the vehicle's system id
// also sends to the station: the vehicle gets it, the other aircraft none of it
// (its mission, its commands, the answers to its pings), whether the other one talks
// beside the live vehicle or was refused after the vehicle fell silent, or comes on a UDP
// or TCP link of its own. The station's own heartbeat still reaches every peer.
class VehicleSenderTrafficTest : public QObject
{
    Q_OBJECT

private slots:
    void nothingForTheVehicleGoesToAnotherAircraft_data();
    void nothingForTheVehicleGoesToAnotherAircraft();
};

namespace {

constexpr unsigned kSilenceMsecs = 1000;
using namespace same_id_test;

// An aircraft with system id 1 on the loopback interface: heartbeats every 200 ms,
// telemetry with its position, its parameters and a mission peer.
struct Aircraft {
    explicit Aircraft(double northKm)
        : fake(1, 1)
        , peer(&fake)
        , params(&fake)
    {
        params.addGeneratedParameters(1, 5);
        fake.answerFilesMissing(VehicleFixture::kRegistryComponentId);
        fake.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
        fake.setTelemetryPosition(latNorth(northKm), kLonE7);
    }
    void start()
    {
        fake.startHeartbeats(200);
        fake.startTelemetry(20);
    }
    // What of the station's came addressed to system 1, of one message kind.
    int addressedToTheVehicle(int messageId) const { return addressedTo(fake, static_cast<uint32_t>(messageId), 1); }

    FakeVehicle         fake;
    FakeMissionPeer     peer;
    FakeParameterServer params;
};

} // namespace

void VehicleSenderTrafficTest::nothingForTheVehicleGoesToAnotherAircraft_data()
{
    // Where the other aircraft is: on the vehicle's UDP port, heard beside the live vehicle
    // or refused after the vehicle's silence; or on a link of its own (UDP, TCP).
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("kind");              // what the station sends the vehicle
    const QStringList places = { QStringLiteral("beside the live vehicle"), QStringLiteral("refused after the vehicle's silence"),
                                 QStringLiteral("on a UDP link of its own"), QStringLiteral("on a TCP link of its own") };
    const QStringList kinds = { QStringLiteral("mission count and items"), QStringLiteral("command"),
                                QStringLiteral("ping answers") };
    for (const QString& where : places) {
        for (const QString& kind : kinds) {
            QTest::addRow("%s: %s", qPrintable(where), qPrintable(kind)) << where << kind;
        }
    }
}

void VehicleSenderTrafficTest::nothingForTheVehicleGoesToAnotherAircraft()
{
    QFETCH(QString, where);
    QFETCH(QString, kind);
    const bool onThePort = where.startsWith(QLatin1String("beside")) || where.startsWith(QLatin1String("refused"));
    const bool afterSilence = where.startsWith(QLatin1String("refused"));

    VehicleFixture f{ kSilenceMsecs };
    QObject::connect(&f.manager, &MultiVehicleManager::vehicleAdded, &f.manager,
                     [](Vehicle* v) { v->parameterManager()->setTimeScaleForTesting(20); });
    Aircraft real(0.0);
    const quint16 stationPort = freePort();
    const int realTransport = real.fake.addUdpTransport(0);
    QVERIFY(stationPort && realTransport >= 0);
    const quint16 realPort = real.fake.udpLocalPort(realTransport);
    LinkInterface* link = f.addUdpLink(QStringLiteral("shared"), realPort, false, stationPort);
    QVERIFY(link);
    real.start();
    Vehicle* vehicle = f.waitForVehicle(1);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->initialPlanRequestComplete(), 20000);
    // Where the vehicle is: what a new sender's first position is weighed against.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid(), 5000);

    // ---- another aircraft with id 1, 75 km away, sending from a port of its own ----
    Aircraft stranger(75.0);
    if (onThePort) {
        QVERIFY(stranger.fake.addUdpTransport(stationPort) >= 0);
    } else if (where.contains(QLatin1String("UDP"))) {
        QVERIFY(f.connectVehicle(stranger.fake, QStringLiteral("other")));
    } else {
        const int server = stranger.fake.listenTcp();
        QVERIFY(server >= 0);
        auto* config = new TCPConfiguration(QStringLiteral("other"));
        config->setHost(QStringLiteral("127.0.0.1"));
        config->setPort(stranger.fake.tcpServerPort(server));
        QSharedPointer<LinkConfiguration> shared = f.linkManager.addConfiguration(config);
        LinkInterface* tcp = f.linkManager.createConnectedLink(shared);
        QVERIFY(tcp);
        QTRY_VERIFY_WITH_TIMEOUT(tcp->isConnected() && stranger.fake.tcpConnectionCount(server) > 0, 5000);
    }
    if (afterSilence) {
        real.fake.setMuted(true);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 5000);
    }
    stranger.start();
    if (where.startsWith(QLatin1String("beside"))) {
        const int sent = stranger.fake.telemetrySent();
        QTRY_VERIFY_WITH_TIMEOUT(stranger.fake.telemetrySent() > sent + 50, 10000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(f.host.appMessages.count(), 1, 10000);
        QVERIFY2(f.host.appMessages.first().contains(QStringLiteral("75.0 km away")), qPrintable(f.host.appMessages.first()));
        real.fake.setMuted(false);
        QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 5000);
    }
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), realPort);
    // The station sends to the other aircraft's port: its heartbeats get there.
    QTRY_VERIFY_WITH_TIMEOUT(stationHeartbeats(stranger.fake) > 0, 5000);
    stranger.fake.clearReceived();
    real.fake.clearReceived();

    // ---- the station sends the vehicle something; the vehicle takes it ----
    int messageKinds[2] = { 0, 0 };
    std::unique_ptr<FakePingProbe> probe;
    if (kind == QLatin1String("mission count and items")) {
        messageKinds[0] = MAVLINK_MSG_ID_MISSION_COUNT;
        messageKinds[1] = MAVLINK_MSG_ID_MISSION_ITEM_INT;
        // The planned home item stays with the caller; the upload takes the others.
        auto waypointAt = [](int seq, double km, double altitude) {
            const QGeoCoordinate at(latNorth(km) / 1e7, kLonE7 / 1e7);
            return new MissionItem(seq, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), at.latitude(),
                                   at.longitude(), altitude, true, false);
        };
        std::unique_ptr<MissionItem> plannedHome(waypointAt(0, 0, 0));
        QList<MissionItem*> items{ plannedHome.get() };
        for (int i = 1; i <= 4; i++) {
            items << waypointAt(i, 0.1 * i, 20 + i);
        }
        QSignalSpy uploaded(vehicle->missionManager(), &PlanManager::sendComplete);
        vehicle->missionManager()->writeMissionItems(items);
        QTRY_COMPARE_WITH_TIMEOUT(uploaded.count(), 1, 30000);
        QCOMPARE(uploaded[0][0].toBool(), false);
        QCOMPARE(real.peer.items(MAV_MISSION_TYPE_MISSION).count(), 4);
        QCOMPARE(real.fake.messageCount(MAVLINK_MSG_ID_MISSION_ITEM_INT), 4);
    } else if (kind == QLatin1String("command")) {
        messageKinds[0] = MAVLINK_MSG_ID_COMMAND_LONG;
        QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
        QVERIFY(sendServoCommand(vehicle));
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 10000);
        QCOMPARE(results[0][3].toInt(), int(MAV_RESULT_ACCEPTED));
        QCOMPARE(real.fake.commandCount(kServoCommand), 1);
    } else {
        messageKinds[0] = MAVLINK_MSG_ID_PING;
        probe = std::make_unique<FakePingProbe>(&real.fake);
        QTRY_VERIFY_WITH_TIMEOUT(probe->answers() >= 3, 10000);
    }
    QVERIFY(real.addressedToTheVehicle(messageKinds[0]) > 0);

    // ---- the other aircraft got none of it, while the station's heartbeats still reach it ----
    const int heartbeats = stationHeartbeats(stranger.fake);
    QTRY_VERIFY_WITH_TIMEOUT(stationHeartbeats(stranger.fake) >= heartbeats + 2, 5000);
    for (int messageId : messageKinds) {
        if (messageId != 0) {
            QCOMPARE(stranger.addressedToTheVehicle(messageId), 0);
        }
    }
    QCOMPARE(stranger.fake.commandCount(kServoCommand), 0);
    QVERIFY(stranger.peer.items(MAV_MISSION_TYPE_MISSION).isEmpty());
    probe.reset();
    real.fake.stopTelemetry();
    stranger.fake.stopTelemetry();
}

QTEST_GUILESS_MAIN(VehicleSenderTrafficTest)
#include "tst_VehicleSenderTraffic.moc"
