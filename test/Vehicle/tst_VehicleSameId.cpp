#include "VehicleTestSupport.h"

#include "SameIdTestSupport.h"
#include "TCPLink.h"

// Two aircraft that use one system id: a second one on another link (UDP or TCP), and
// another sender on the vehicle's own UDP port. Only the vehicle's own link and sender
// move its armed state, mode and position, and only they answer its commands.
class VehicleSameIdTest : public QObject
{
    Q_OBJECT

private slots:
    void secondAircraftOnAnotherLink_data();
    void secondAircraftOnAnotherLink();
    void framesOfTheOtherAircraftAreNotCopies_data();
    void framesOfTheOtherAircraftAreNotCopies();
    void anotherSenderOnThePortMovesNothing_data();
    void anotherSenderOnThePortMovesNothing();
    void commandAnsweredOnlyByTheVehicle_data();
    void commandAnsweredOnlyByTheVehicle();
};

namespace {

using namespace same_id_test;

const QGeoCoordinate kHere(kLatE7 / 1e7, kLonE7 / 1e7);

LinkInterface* addTcpLink(VehicleFixture& f, const QString& name, quint16 port)
{
    auto* config = new TCPConfiguration(name);
    config->setHost(QStringLiteral("127.0.0.1"));
    config->setPort(port);
    QSharedPointer<LinkConfiguration> shared = f.linkManager.addConfiguration(config);
    LinkInterface* link = f.linkManager.createConnectedLink(shared);
    if (link) {
        WAIT_UNTIL(link->isConnected(), 5000);
    }
    return link;
}

// A second aircraft on its own link to the station: UDP or TCP.
LinkInterface* connectSecond(VehicleFixture& f, FakeVehicle& fake, const QString& transport, const QString& name)
{
    if (transport == QLatin1String("udp")) {
        return f.connectVehicle(fake, name);
    }
    fake.answerFilesMissing(VehicleFixture::kRegistryComponentId);
    const int server = fake.listenTcp();
    if (server < 0) {
        return nullptr;
    }
    LinkInterface* link = addTcpLink(f, name, fake.tcpServerPort(server));
    WAIT_UNTIL(fake.tcpConnectionCount(server) > 0, 5000);
    return link;
}

} // namespace

void VehicleSameIdTest::secondAircraftOnAnotherLink_data()
{
    QTest::addColumn<QString>("transport");     // of the second link
    QTest::addColumn<int>("secondType");
    QTest::addColumn<double>("northKm");        // where the second aircraft is
    QTest::addColumn<QString>("told");          // what the operator is told; empty: nothing
    QTest::newRow("same type 70 km away, UDP") << "udp" << int(MAV_TYPE_QUADROTOR) << 70.0 << "70.0 km away";
    QTest::newRow("same type 70 km away, TCP") << "tcp" << int(MAV_TYPE_QUADROTOR) << 70.0 << "70.0 km away";
    QTest::newRow("same type 3 km away, UDP") << "udp" << int(MAV_TYPE_QUADROTOR) << 3.0 << "3.0 km away";
    QTest::newRow("another type, UDP") << "udp" << int(MAV_TYPE_FIXED_WING) << 0.0 << "of another vehicle type (Fixed wing aircraft)";
    QTest::newRow("another type, TCP") << "tcp" << int(MAV_TYPE_FIXED_WING) << 0.0 << "of another vehicle type (Fixed wing aircraft)";
    // The vehicle itself heard over a second radio: the same frames on both links.
    QTest::newRow("the same aircraft over UDP") << "udp" << int(MAV_TYPE_QUADROTOR) << 0.0 << QString();
    QTest::newRow("the same aircraft over TCP") << "tcp" << int(MAV_TYPE_QUADROTOR) << 0.0 << QString();
    // Another aircraft with its own frames, where the vehicle is: it is heard together with
    // the vehicle and is told.
    QTest::newRow("another aircraft where the vehicle is, UDP") << "udp" << int(MAV_TYPE_QUADROTOR) << 0.0
                                                               << "at the same time as the vehicle";
}

void VehicleSameIdTest::secondAircraftOnAnotherLink()
{
    QFETCH(QString, transport);
    QFETCH(int, secondType);
    QFETCH(double, northKm);
    QFETCH(QString, told);

    VehicleFixture f;
    FakeVehicle first(1, 1);
    first.setTelemetryPosition(kLatE7, kLonE7);
    LinkInterface* a = f.connectVehicle(first, QStringLiteral("Radio A"));
    QVERIFY(a);
    first.startTelemetry(50);
    Vehicle* vehicle = f.waitForVehicle(1);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid(), 5000);
    QVERIFY(vehicle->coordinate().distanceTo(kHere) < 100);

    double farthest = 0;
    connect(vehicle, &Vehicle::coordinateChanged, this, [&farthest](const QGeoCoordinate& c) {
        farthest = qMax(farthest, c.distanceTo(kHere));
    });

    // The vehicle's second radio sends what the first does; another aircraft its own.
    const bool sameAircraft = told.isEmpty();
    FakeVehicle other(1, 1);
    other.setVehicleType(static_cast<MAV_TYPE>(secondType), MAV_AUTOPILOT_PX4);
    other.setTelemetryPosition(latNorth(northKm), kLonE7);
    FakeVehicle& second = sameAircraft ? first : other;
    LinkInterface* b = connectSecond(f, second, transport, QStringLiteral("Radio B"));
    QVERIFY(b);
    second.startTelemetry(50);

    if (told.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(vehicle->linkList(), (QList<LinkInterface*>{ a, b }), 5000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(f.host.appMessages.count(), 1, 5000);
        const QString message = f.host.appMessages.first();
        QVERIFY2(message.contains(QStringLiteral("Radio A")) && message.contains(QStringLiteral("Radio B")), qPrintable(message));
        QVERIFY2(message.contains(told), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("Vehicle 1")), qPrintable(message));
    }

    // Both go on for a while: 150 more messages of the second aircraft, positions among them;
    // link B brings them. The vehicle is heard there only when they are its own.
    const int sent = second.telemetrySent();
    const quint64 received = f.protocol.receivedMessageCount(b->mavlinkChannel());
    QTRY_VERIFY_WITH_TIMEOUT(second.telemetrySent() > sent + 150, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(f.protocol.receivedMessageCount(b->mavlinkChannel()) > received + 100, 3000);
    if (sameAircraft) {
        QTRY_VERIFY_WITH_TIMEOUT(b->link_active(1), 3000);
    } else {
        QVERIFY(!b->link_active(1));
    }

    // One vehicle, at the first aircraft's place; the operator was told once.
    QCOMPARE(f.manager.vehicles()->count(), 1);
    QCOMPARE(f.manager.getVehicleById(1), vehicle);
    QVERIFY2(farthest < 1000, qPrintable(QString::number(farthest)));
    QVERIFY(vehicle->coordinate().distanceTo(kHere) < 1000);
    QCOMPARE(f.host.appMessages.count(), told.isEmpty() ? 0 : 1);
    if (!told.isEmpty() && northKm > 0) {
        QCOMPARE(vehicle->linkList(), QList<LinkInterface*>{ a });
        QCOMPARE(vehicle->priorityLink(), a);
        QVERIFY(f.linkManager.containsLink(b));
    }
    first.stopTelemetry();
    second.stopTelemetry();
}

// Frames of the two aircraft that are alike byte for byte: the vehicle's are dropped as
// copies only while the other link carries the vehicle itself (its second radio, proven
// one of its own by the copies of its frames).
void VehicleSameIdTest::framesOfTheOtherAircraftAreNotCopies_data()
{
    QTest::addColumn<double>("northKm");
    QTest::addColumn<int>("takenOnA");
    QTest::newRow("another aircraft 70 km away") << 70.0 << 5;
    QTest::newRow("the same aircraft: copies") << 0.0 << 0;
}

void VehicleSameIdTest::framesOfTheOtherAircraftAreNotCopies()
{
    QFETCH(double, northKm);
    QFETCH(int, takenOnA);

    VehicleFixture f;
    FakeVehicle first(1, 1);
    first.setTelemetryPosition(kLatE7, kLonE7);
    LinkInterface* a = f.connectVehicle(first, QStringLiteral("Radio A"));
    QVERIFY(a);
    first.startTelemetry(20);
    Vehicle* vehicle = f.waitForVehicle(1);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid(), 5000);

    // The other aircraft on a radio of its own; or the vehicle's second radio, which sends
    // what the first does (its transport 1).
    const bool sameAircraft = northKm == 0;
    FakeVehicle other(1, 1);
    other.setTelemetryPosition(latNorth(northKm), kLonE7);
    FakeVehicle& second = sameAircraft ? first : other;
    LinkInterface* b = f.connectVehicle(second, QStringLiteral("Radio B"));
    QVERIFY(b);
    second.startTelemetry(20);
    if (!sameAircraft) {
        QTRY_COMPARE_WITH_TIMEOUT(f.host.appMessages.count(), 1, 5000);
        QTRY_VERIFY(f.protocol.separateSystemOnLink(b, 1));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(vehicle->linkList().count(), 2, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->heardFrom(b) || vehicle->autopilotSource(b) != 0, 10000);
        const int sent = second.telemetrySent();
        QTRY_VERIFY_WITH_TIMEOUT(second.telemetrySent() > sent + 20, 5000);
        QVERIFY(!f.protocol.separateSystemOnLink(b, 1));
    }

    // The streams stop before the copies are sent: a frame that follows the last one heard
    // of its component in sequence is taken without a look at the recent frames, and a
    // stream frame heard between the two copies could make the second copy follow it.
    first.stopTelemetry();
    second.stopTelemetry();
    first.stopHeartbeats();
    second.stopHeartbeats();
    const int onA = 0;
    const int onB = sameAircraft ? 1 : 0;

    int takenOnLinkA = 0;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, this, [&](LinkInterface* link, mavlink_message_t m) {
        if (link == a && m.msgid == MAVLINK_MSG_ID_STATUSTEXT) {
            takenOnLinkA++;
        }
    });
    // The second aircraft's copy arrives first each time.
    for (int i = 0; i < 5; i++) {
        mavlink_message_t text;
        mavlink_msg_statustext_pack_chan(1, 1, MAVLINK_COMM_0, &text, MAV_SEVERITY_INFO, "Ready", 0, 0);
        FakeVehicle::finalize(text, 1, 1, static_cast<uint8_t>(200 + i), false);
        const quint64 before = f.protocol.receivedMessageCount(b->mavlinkChannel());
        second.sendMessageOn(onB, text);
        QTRY_VERIFY(f.protocol.receivedMessageCount(b->mavlinkChannel()) > before);
        const quint64 beforeA = f.protocol.receivedMessageCount(a->mavlinkChannel());
        first.sendMessageOn(onA, text);
        QTRY_VERIFY(f.protocol.receivedMessageCount(a->mavlinkChannel()) > beforeA);
    }
    QCOMPARE(takenOnLinkA, takenOnA);
}

// A program on the vehicle's UDP port that sends with the vehicle's system and
// component id, from a port of its own: armed, another mode, 70 km away.
void VehicleSameIdTest::anotherSenderOnThePortMovesNothing_data()
{
    QTest::addColumn<bool>("fromStranger");
    QTest::newRow("another sender") << true;
    QTest::newRow("the vehicle's own sender") << false;
}

void VehicleSameIdTest::anotherSenderOnThePortMovesNothing()
{
    QFETCH(bool, fromStranger);
    constexpr uint8_t kCustom = MAV_MODE_FLAG_CUSTOM_MODE_ENABLED;
    constexpr uint32_t kPosition = 3u << 16;       // PX4 main mode 3: position
    constexpr uint32_t kStabilized = 7u << 16;     // PX4 main mode 7: stabilized

    VehicleFixture f(1000);
    const quint16 port = freePort();
    QVERIFY(port);
    FakeVehicle real(1, 1);
    real.answerFilesMissing(VehicleFixture::kRegistryComponentId);
    const int transport = real.addUdpTransport(0);
    QVERIFY(transport >= 0);
    LinkInterface* link = f.addUdpLink(QStringLiteral("shared"), real.udpLocalPort(transport), false, port);
    QVERIFY(link);
    real.setHeartbeatMode(kCustom, kPosition);
    real.setTelemetryPosition(kLatE7, kLonE7);
    real.startTelemetry(20);
    Vehicle* vehicle = f.waitForVehicle(1);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid(), 5000);
    QTRY_VERIFY(!vehicle->flightMode().isEmpty());
    const QString mode = vehicle->flightMode();
    QVERIFY(!vehicle->armed());

    FakeVehicle stranger(1, 1);
    const int strangerPort = stranger.addUdpTransport(port);
    QVERIFY(strangerPort >= 0);
    const quint16 strangerSourcePort = stranger.udpLocalPort(strangerPort);
    int strangerHeartbeats = 0;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, this, [&](LinkInterface* l, mavlink_message_t m) {
        if (l == link && m.msgid == MAVLINK_MSG_ID_HEARTBEAT && UDPLink::sourcePort(l->receiveSource()) == strangerSourcePort) {
            strangerHeartbeats++;
        }
    });
    FakeVehicle& mover = fromStranger ? stranger : real;
    mover.setArmed(true);
    mover.setHeartbeatMode(kCustom | MAV_MODE_FLAG_SAFETY_ARMED, kStabilized);
    mover.setTelemetryPosition(latNorth(70), kLonE7);
    if (fromStranger) {
        stranger.startTelemetry(20);
        QTRY_VERIFY_WITH_TIMEOUT(strangerHeartbeats >= 4, 8000);
        const int sent = stranger.telemetrySent();
        QTRY_VERIFY_WITH_TIMEOUT(stranger.telemetrySent() > sent + 20, 5000);
        QVERIFY(!vehicle->armed());
        QCOMPARE(vehicle->flightMode(), mode);
        QVERIFY(vehicle->coordinate().distanceTo(kHere) < 1000);
        QVERIFY(link->link_active(1));
        QCOMPARE(f.manager.getVehicleById(1), vehicle);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed(), 5000);
        QTRY_VERIFY(vehicle->flightMode() != mode);
        QTRY_VERIFY(vehicle->coordinate().distanceTo(kHere) > 60000);
    }
    real.stopTelemetry();
    stranger.stopTelemetry();
}

// A command the vehicle leaves unanswered; something else with the vehicle's ids sends
// acknowledgements of it all along.
void VehicleSameIdTest::commandAnsweredOnlyByTheVehicle_data()
{
    QTest::addColumn<QString>("answerer");
    QTest::newRow("another sender on the vehicle's port") << "stranger";
    QTest::newRow("another aircraft on another link") << "other link";
    QTest::newRow("the vehicle") << "vehicle";
}

void VehicleSameIdTest::commandAnsweredOnlyByTheVehicle()
{
    QFETCH(QString, answerer);
    constexpr MAV_CMD kCommand = kServoCommand;

    VehicleFixture f;
    f.protocol.setCommandTimeouts(20, 200, 400);
    const quint16 port = freePort();
    QVERIFY(port);
    FakeVehicle real(1, 1);
    real.answerFilesMissing(VehicleFixture::kRegistryComponentId);
    const int transport = real.addUdpTransport(0);
    QVERIFY(transport >= 0);
    LinkInterface* link = f.addUdpLink(QStringLiteral("shared"), real.udpLocalPort(transport), false, port);
    QVERIFY(link);
    real.setTelemetryPosition(kLatE7, kLonE7);
    real.startTelemetry(20);
    Vehicle* vehicle = f.waitForVehicle(1);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid(), 5000);
    if (answerer != QLatin1String("vehicle")) {
        FakeVehicle::CommandRule silent;
        silent.neverAnswer = true;
        real.setCommandRule(kCommand, silent);
    }

    FakeVehicle other(1, 1);
    if (answerer == QLatin1String("stranger")) {
        QVERIFY(other.addUdpTransport(port) >= 0);
        other.startHeartbeats(100);
    } else if (answerer == QLatin1String("other link")) {
        other.setTelemetryPosition(latNorth(70), kLonE7);
        QVERIFY(f.connectVehicle(other, QStringLiteral("Radio B")));
        other.startTelemetry(20);
        QTRY_COMPARE_WITH_TIMEOUT(f.host.appMessages.count(), 1, 5000);
    }
    int othersAcks = 0;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, this, [&](LinkInterface* l, mavlink_message_t m) {
        if (m.msgid == MAVLINK_MSG_ID_COMMAND_ACK && !(l == link && vehicle->repliesFrom(l, m.compid))) {
            othersAcks++;
        }
    });
    QTimer acks;
    connect(&acks, &QTimer::timeout, this, [&other]() {
        mavlink_message_t ack;
        mavlink_msg_command_ack_pack_chan(1, 1, MAVLINK_COMM_0, &ack, kCommand, MAV_RESULT_ACCEPTED, 0, 0, 255, MAVLinkProtocol::kGcsComponentId);
        other.finalize(ack);
        other.sendMessage(ack);
    });
    if (answerer != QLatin1String("vehicle")) {
        acks.start(20);
    }

    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    QVERIFY(sendServoCommand(vehicle));
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 10000);
    acks.stop();
    const int result = results[0][3].toInt();
    const bool noResponse = results[0][4].toBool();
    if (answerer == QLatin1String("vehicle")) {
        QCOMPARE(result, int(MAV_RESULT_ACCEPTED));
        QVERIFY(!noResponse);
    } else {
        QVERIFY(othersAcks > 0);
        QVERIFY(result != int(MAV_RESULT_ACCEPTED));
        QVERIFY(noResponse);
        QVERIFY(real.commandCount(kCommand) > 0);
    }
    real.stopTelemetry();
    other.stopTelemetry();
}

QTEST_GUILESS_MAIN(VehicleSameIdTest)
#include "tst_VehicleSameId.moc"
