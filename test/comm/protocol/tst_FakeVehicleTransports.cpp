/*
 * Runs a simulated vehicle and the station's protocol service in one process and checks what
 * passes between them over UDP, TCP and a serial pseudo-terminal. A test opens a transport on a
 * FakeVehicle, has _linkFor connect a station link to it, then compares MAVLinkProtocol's signals
 * and per-channel counters with what the vehicle sent. The links and the service belong to a
 * ProtocolFixture rebuilt around each test, so counts start afresh. Traffic must not start until
 * the vehicle can reach the station, so the tests settle that first.
 */
#include "ProtocolTestSupport.h"

#include "SerialLink.h"
#include "TCPLink.h"

#include <QStandardPaths>

// The fake vehicle over every transport it offers, through the station's real
// links into the protocol service, and commands back out.
class FakeVehicleTransportsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void heartbeatsAndCommandsOverEachTransport_data();
    void heartbeatsAndCommandsOverEachTransport();
    void samePacketsOverUdpAndTcpDeliveredOnce();
    void telemetryStreamAtItsRate();

private:
    LinkInterface* _linkFor(const QString& kind, FakeVehicle& vehicle, int transport);

    // Lives as long as the test object and is declared before _f, so it is destroyed after any
    // fixture still held.
    std::unique_ptr<IsolatedEnvironment> _env = std::make_unique<IsolatedEnvironment>();
    std::unique_ptr<ProtocolFixture> _f;
};

void FakeVehicleTransportsTest::init()
{
    _f = std::make_unique<ProtocolFixture>();
}

void FakeVehicleTransportsTest::cleanup()
{
    _f.reset();
}

// Returns null when no link could be created. The wait for TCP and serial is bounded, so a
// returned link may still be unconnected and the caller has to check.
LinkInterface* FakeVehicleTransportsTest::_linkFor(const QString& kind, FakeVehicle& vehicle, int transport)
{
    if (kind == "udp") {
        return _f->addUdpLink("udp", vehicle.udpLocalPort(transport));
    }
    LinkConfiguration* config = nullptr;
    if (kind == "tcp") {
        auto* tcp = new TCPConfiguration(QStringLiteral("tcp"));
        tcp->setAddress(QHostAddress::LocalHost);
        tcp->setPort(vehicle.tcpServerPort(transport));
        config = tcp;
    } else {
        auto* serial = new SerialConfiguration(QStringLiteral("serial"));
        serial->setPortName(vehicle.stationPtyPath(transport));
        serial->setBaud(57600);
        config = serial;
    }
    config->setDynamic(true);
    // The raw pointer is handed over here; from now on the configuration is used through the
    // shared pointer.
    QSharedPointer<LinkConfiguration> shared = _f->linkManager.addConfiguration(config);
    LinkInterface* link = _f->linkManager.createConnectedLink(shared);
    if (link) {
        WAIT_UNTIL(link->isConnected(), 5000);
    }
    return link;
}

void FakeVehicleTransportsTest::heartbeatsAndCommandsOverEachTransport_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("udp") << "udp";
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("serial pty") << "serial";
}

void FakeVehicleTransportsTest::heartbeatsAndCommandsOverEachTransport()
{
    QFETCH(QString, kind);
    if (kind == "serial" && QStandardPaths::findExecutable("socat").isEmpty()) {
        QSKIP("socat is not installed");
    }
    FakeVehicle vehicle(1, 1);
    vehicle.setArmed(true);
    // The index of the new transport, by which _linkFor asks for its port or path; a negative
    // value means it could not be opened.
    const int t = kind == "udp" ? vehicle.addUdpTransport() : kind == "tcp" ? vehicle.listenTcp() : vehicle.addPtyTransport();
    QVERIFY(t >= 0);
    LinkInterface* link = _linkFor(kind, vehicle, t);
    QVERIFY(link);
    QVERIFY(link->isConnected());

    // UDP: the vehicle learns the station's port from its first datagram.
    if (kind == "udp") {
        mavlink_message_t gcs;
        mavlink_msg_heartbeat_pack_chan(255, 190, link->mavlinkChannel(), &gcs, MAV_TYPE_GCS, MAV_AUTOPILOT_INVALID, 0, 0, 0);
        QVERIFY(_f->protocol.sendMessageOnLink(link, gcs));
        // Heartbeats may start only after this datagram is in, since before it the vehicle has no
        // port to send to.
        QTRY_COMPARE_WITH_TIMEOUT(vehicle.messageCount(MAVLINK_MSG_ID_HEARTBEAT), 1, 5000);
    }

    // Attached before the heartbeats start, so entry 0 is the first one announced.
    QSignalSpy info(&_f->protocol, &MAVLinkProtocol::vehicleHeartbeatInfo);
    vehicle.startHeartbeats(50);
    QTRY_VERIFY_WITH_TIMEOUT(info.count() >= 3, 5000);
    QCOMPARE(info[0][0].value<LinkInterface*>(), link);
    QCOMPARE(info[0][1].toInt(), 1);
    QCOMPARE(info[0][3].toInt(), static_cast<int>(MAV_AUTOPILOT_PX4));
    QCOMPARE(info[0][4].toInt(), static_cast<int>(MAV_TYPE_QUADROTOR));

    QSignalSpy results(&_f->protocol, &MAVLinkProtocol::mavCommandResult);
    _f->protocol.sendMavCommand(MAVLinkProtocol::CommandPayload(1, 1, link, MAV_CMD_COMPONENT_ARM_DISARM));
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 5000);
    QCOMPARE(results[0][3].value<MAV_RESULT>(), MAV_RESULT_ACCEPTED);
    // Exactly one: the command was answered without having been sent again.
    QCOMPARE(vehicle.commandCount(MAV_CMD_COMPONENT_ARM_DISARM), 1);
    QCOMPARE(vehicle.parseErrors(), 0);
    vehicle.stopHeartbeats();
}

void FakeVehicleTransportsTest::samePacketsOverUdpAndTcpDeliveredOnce()
{
    FakeVehicle vehicle(3, 1);
    const int udp = vehicle.addUdpTransport();
    const int tcp = vehicle.listenTcp();
    QVERIFY(udp >= 0 && tcp >= 0);
    LinkInterface* udpLink = _linkFor("udp", vehicle, udp);
    LinkInterface* tcpLink = _linkFor("tcp", vehicle, tcp);
    QVERIFY(udpLink && tcpLink);
    // The station's end can be connected before the vehicle has accepted. A script played that
    // early would miss TCP, and the total of 40 below would never be reached.
    QTRY_COMPARE_WITH_TIMEOUT(vehicle.tcpConnectionCount(tcp), 1, 5000);
    mavlink_message_t gcs;
    mavlink_msg_heartbeat_pack_chan(255, 190, udpLink->mavlinkChannel(), &gcs, MAV_TYPE_GCS, MAV_AUTOPILOT_INVALID, 0, 0, 0);
    QVERIFY(_f->protocol.sendMessageOnLink(udpLink, gcs));
    QTRY_COMPARE_WITH_TIMEOUT(vehicle.messageCount(MAVLINK_MSG_ID_HEARTBEAT), 1, 5000);

    QSignalSpy received(&_f->protocol, &MAVLinkProtocol::messageReceived);
    QList<mavlink_message_t> script;
    for (int i = 0; i < 20; i++) {
        mavlink_message_t m;
        // The index goes in as the boot time, which makes each payload distinct and lets the order
        // of delivery be checked below.
        mavlink_msg_attitude_pack_chan(3, 1, MAVLINK_COMM_0, &m, static_cast<uint32_t>(i), 0.01f * i, 0, 0, 0, 0, 0);
        vehicle.finalize(m);
        script.append(m);
    }
    vehicle.playScript(script, 5);
    // Counts include dropped copies: 20 packets on two transports make 40. Which link brings a
    // packet first is left to timing, so only sums over both channels are compared.
    QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(_f->protocol.receivedMessageCount(udpLink->mavlinkChannel())
                                               + _f->protocol.receivedMessageCount(tcpLink->mavlinkChannel())), 40, 5000);
    QCOMPARE(received.count(), 20);
    for (int i = 0; i < 20; i++) {
        mavlink_attitude_t a;
        const mavlink_message_t m = received[i][1].value<mavlink_message_t>();
        mavlink_msg_attitude_decode(&m, &a);
        QCOMPARE(a.time_boot_ms, static_cast<uint32_t>(i));
    }
    QCOMPARE(_f->protocol.duplicateMessageCount(udpLink->mavlinkChannel()) + _f->protocol.duplicateMessageCount(tcpLink->mavlinkChannel()), 20u);
}

void FakeVehicleTransportsTest::telemetryStreamAtItsRate()
{
    FakeVehicle vehicle(1, 1);
    const int t = vehicle.listenTcp();
    LinkInterface* link = _linkFor("tcp", vehicle, t);
    QVERIFY(link);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle.tcpConnectionCount(t), 1, 5000);
    QHash<int, int> byId;
    connect(&_f->protocol, &MAVLinkProtocol::messageReceived, this, [&byId](LinkInterface*, mavlink_message_t m) {
        byId[static_cast<int>(m.msgid)]++;
    });
    vehicle.startTelemetry(500);
    QTest::qWait(1000);
    // Stopped before the count is read, so that sent is final while the last frames are still on
    // their way.
    vehicle.stopTelemetry();
    const int sent = vehicle.telemetrySent();
    // A rate of 500 for one second gives about 500; 400 leaves room for a slow machine.
    QVERIFY2(sent >= 400, qPrintable(QString::number(sent)));
    // The five telemetry kinds must add up to sent exactly; heartbeats are left out of the sum and
    // checked separately.
    QTRY_COMPARE_WITH_TIMEOUT(byId.value(MAVLINK_MSG_ID_ATTITUDE) + byId.value(MAVLINK_MSG_ID_SYS_STATUS)
                              + byId.value(MAVLINK_MSG_ID_GLOBAL_POSITION_INT) + byId.value(MAVLINK_MSG_ID_GPS_RAW_INT)
                              + byId.value(MAVLINK_MSG_ID_VFR_HUD), sent, 5000);
    QVERIFY(byId.value(MAVLINK_MSG_ID_HEARTBEAT) >= 1);
    // One of five kinds, so at least a fifth: 500 sent asks for 100, and 402 for 80, as the
    // division rounds down.
    QVERIFY(byId.value(MAVLINK_MSG_ID_GLOBAL_POSITION_INT) >= sent / 5);
    // Over 400 frames the 8-bit sequence number wraps past 255, and a reused number must not make
    // new data count as a copy.
    QCOMPARE(_f->protocol.duplicateMessageCount(link->mavlinkChannel()), 0u);
}

QTEST_GUILESS_MAIN(FakeVehicleTransportsTest)
#include "tst_FakeVehicleTransports.moc"
