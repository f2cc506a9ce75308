#include "VehicleTestSupport.h"
#include <vector>
#include <memory>
#include <QUdpSocket>
#include <QTimer>

// Links of a vehicle: the priority link over two links, communication lost and
// regained, and removal after the links stay quiet. The links time a vehicle out
// after 400 ms without its messages.
class VehicleLinksTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void priorityLinkMovesWhenItGoesQuiet_data();
    void priorityLinkMovesWhenItGoesQuiet();
    void priorityLinkByName();
    void lostAndRegainedWithinDisconnectTime();
    void quietVehicleIsRemoved();
    void lostTextsNameTheVehicleWhenSeveralAreConnected();
    void autoDisconnectRemovesAtOnce();
    void displayName_data();
    void displayName();
    void heartbeatOfAnotherTypeOnTheLink_data();
    void heartbeatOfAnotherTypeOnTheLink();
    void strangersOnFreshPortsKeepTheVehicleTarget();

private:
    VehicleFixture* _f = nullptr;
};

static constexpr unsigned kCommLostMsecs = 400;

void VehicleLinksTest::init()
{
    _f = new VehicleFixture(kCommLostMsecs);
}

void VehicleLinksTest::cleanup()
{
    delete _f;
    _f = nullptr;
}

void VehicleLinksTest::priorityLinkMovesWhenItGoesQuiet_data()
{
    QTest::addColumn<bool>("secondHighLatency");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("messageType");
    QTest::newRow("normal second link") << false << QStringLiteral("Primary link restored, switching to B.") << int(VehicleHost::MessageNormal);
    QTest::newRow("high-latency second link") << true << QStringLiteral("Primary link lost, fallback to B") << int(VehicleHost::MessageWarning);
}

void VehicleLinksTest::priorityLinkMovesWhenItGoesQuiet()
{
    QFETCH(bool, secondHighLatency);
    QFETCH(QString, message);
    QFETCH(int, messageType);

    // The same vehicle heard first on A, later on B.
    FakeVehicle onA(1, 1);
    FakeVehicle onB(1, 1);
    LinkInterface* a = _f->connectVehicle(onA, QStringLiteral("A"));
    LinkInterface* b = _f->connectVehicle(onB, QStringLiteral("B"), secondHighLatency);
    QVERIFY(a && b);
    onA.startHeartbeats(100);
    Vehicle* vehicle = _f->waitForVehicle(1);
    QVERIFY(vehicle);
    QSignalSpy auxiliary(vehicle, &Vehicle::auxiliaryLinkAdded);
    onB.startHeartbeats(100);
    // Waits that a busy machine (or a sanitizer build) may stretch well past Qt's default.
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->linkList().count(), 2, 20000);
    QCOMPARE(vehicle->linkList(), (QList<LinkInterface*>{ a, b }));
    QCOMPARE(auxiliary.count(), 1);
    QCOMPARE(auxiliary[0][1].value<LinkInterface*>(), b);
    QTRY_VERIFY_WITH_TIMEOUT(b->link_active(1), 20000);

    // A stays priority while it works.
    QTest::qWait(200);
    QCOMPARE(vehicle->priorityLink(), a);
    QVERIFY(a->isPriority());
    QVERIFY(!b->isPriority());
    QVERIFY(_f->host.messages.isEmpty());

    QSignalSpy lost(vehicle, &Vehicle::connectionLostChanged);
    // Link A breaks: nothing of the vehicle comes over it any more, neither heartbeats
    // nor answers to what the station still asks over it.
    FakeVehicle::CommandRule silent;
    silent.neverAnswer = true;
    onA.setDefaultCommandRule(silent);
    onA.stopHeartbeats();
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->priorityLink(), b, 3000);
    QCOMPARE(vehicle->priorityLinkName(), QStringLiteral("B"));
    QVERIFY(b->isPriority());
    QVERIFY(!a->isPriority());
    QCOMPARE(vehicle->highLatencyLink(), secondHighLatency);
    QCOMPARE(_f->host.messages.count(), 1);
    QCOMPARE(_f->host.messages[0].text, message);
    QCOMPARE(_f->host.messages[0].type, messageType);

    // Moving to a working link is no loss of communication.
    QTest::qWait(300);
    QCOMPARE(lost.count(), 0);
    QVERIFY(!vehicle->connectionLost());
    QVERIFY(_f->host.spoken.isEmpty());
}

void VehicleLinksTest::priorityLinkByName()
{
    FakeVehicle onA(1, 1);
    FakeVehicle onB(1, 1);
    LinkInterface* a = _f->connectVehicle(onA, QStringLiteral("A"));
    LinkInterface* b = _f->connectVehicle(onB, QStringLiteral("B"));
    QVERIFY(a && b);
    onA.startHeartbeats(100);
    Vehicle* vehicle = _f->waitForVehicle(1);
    QVERIFY(vehicle);
    onB.startHeartbeats(100);
    QTRY_COMPARE(vehicle->linkList().count(), 2);
    QTRY_VERIFY(b->link_active(1));

    QSignalSpy nameChanged(vehicle, &Vehicle::priorityLinkNameChanged);
    vehicle->setPriorityLinkByName(QStringLiteral("no such link"));
    vehicle->setPriorityLinkByName(QStringLiteral("A"));
    QCOMPARE(nameChanged.count(), 0);

    QVERIFY(a->isPriority());
    vehicle->setPriorityLinkByName(QStringLiteral("B"));
    QCOMPARE(vehicle->priorityLink(), b);
    QVERIFY(b->isPriority());
    QVERIFY(!a->isPriority());
    QCOMPARE(nameChanged.count(), 1);
    QCOMPARE(nameChanged[0][0].toString(), QStringLiteral("B"));

    // A commanded link stays while it is active, even though A works too.
    QTest::qWait(300);
    QCOMPARE(vehicle->priorityLink(), b);

    // When the commanded link goes quiet the automatic choice takes A, without a loss.
    onB.stopHeartbeats();
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->priorityLink(), a, 3000);
    QVERIFY(a->isPriority());
    QVERIFY(!b->isPriority());
    QVERIFY(!vehicle->connectionLost());
}

void VehicleLinksTest::lostAndRegainedWithinDisconnectTime()
{
    FakeVehicle fake(1, 1);
    LinkInterface* link = _f->connectVehicle(fake, QStringLiteral("A"));
    QVERIFY(link);
    fake.startHeartbeats(100);
    Vehicle* vehicle = _f->waitForVehicle(1);
    QVERIFY(vehicle);
    QTRY_VERIFY(link->link_active(1));
    QSignalSpy lost(vehicle, &Vehicle::connectionLostChanged);
    QSignalSpy timeout(&_f->manager, &MultiVehicleManager::commLossTimeout);

    fake.stopHeartbeats();
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 3000);
    QCOMPARE(lost[0][0].toBool(), true);
    QVERIFY(vehicle->connectionLost());
    QCOMPARE(_f->host.spoken, QStringList{ QStringLiteral("communication lost") });
    QVERIFY(_f->host.appMessages.isEmpty());

    fake.startHeartbeats(100);
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 2, 3000);
    QCOMPARE(lost[1][0].toBool(), false);
    QVERIFY(!vehicle->connectionLost());
    QCOMPARE(_f->host.spoken, (QStringList{ QStringLiteral("communication lost"), QStringLiteral("communication regained") }));
    QCOMPARE(_f->host.rtspTimeout, 60);

    // The disconnect timer was stopped: the vehicle stays.
    QTest::qWait(Vehicle::kDisconnectTimeoutMsecs + 500);
    QCOMPARE(timeout.count(), 0);
    QCOMPARE(_f->manager.getVehicleById(1), vehicle);
}

void VehicleLinksTest::quietVehicleIsRemoved()
{
    FakeVehicle fake(1, 1);
    LinkInterface* link = _f->connectVehicle(fake, QStringLiteral("A"));
    QVERIFY(link);
    fake.startHeartbeats(100);
    Vehicle* vehicle = _f->waitForVehicle(1);
    QVERIFY(vehicle);
    QTRY_COMPARE(_f->manager.activeVehicle(), vehicle);
    QTRY_VERIFY(link->link_active(1));

    QSignalSpy timeout(&_f->manager, &MultiVehicleManager::commLossTimeout);
    QSignalSpy removed(&_f->manager, &MultiVehicleManager::vehicleRemoved);
    QSignalSpy activeChanged(&_f->manager, &MultiVehicleManager::activeVehicleChanged);
    // The vehicle is deleted soon after: keep the address the signal carried.
    quintptr timedOut = 0;
    connect(&_f->manager, &MultiVehicleManager::commLossTimeout, this,
            [&timedOut](Vehicle* v) { timedOut = reinterpret_cast<quintptr>(v); });
    const quintptr address = reinterpret_cast<quintptr>(vehicle);
    QPointer<Vehicle> gone(vehicle);
    QElapsedTimer sinceQuiet;
    fake.stopHeartbeats();
    sinceQuiet.start();

    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(timeout.count(), 1, Vehicle::kDisconnectTimeoutMsecs + 3000);
    QVERIFY(sinceQuiet.elapsed() >= Vehicle::kDisconnectTimeoutMsecs);
    QCOMPARE(timedOut, address);
    QCOMPARE(_f->host.rtspTimeout, 1);

    // Disarmed: its link is closed and the vehicle removed in two steps.
    QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 3000);
    QVERIFY(!_f->linkManager.links().contains(link));
    QTRY_VERIFY(gone.isNull());
    QVERIFY(!_f->manager.activeVehicle());
    QVERIFY(activeChanged.last()[0].value<QObject*>() == nullptr);
    QCOMPARE(_f->manager.vehicles()->count(), 0);
}

void VehicleLinksTest::lostTextsNameTheVehicleWhenSeveralAreConnected()
{
    FakeVehicle three(3, 1);
    FakeVehicle four(4, 1);
    LinkInterface* linkThree = _f->connectVehicle(three, QStringLiteral("three"));
    LinkInterface* linkFour = _f->connectVehicle(four, QStringLiteral("four"));
    QVERIFY(linkThree && linkFour);
    three.startHeartbeats(100);
    four.startHeartbeats(100);
    Vehicle* vehicle = _f->waitForVehicle(3);
    QVERIFY(vehicle);
    QVERIFY(_f->waitForVehicle(4));
    QTRY_VERIFY(linkThree->link_active(3));

    three.stopHeartbeats();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 3000);
    QCOMPARE(_f->host.spoken, QStringList{ QStringLiteral("communication lost to vehicle 3") });
    QCOMPARE(_f->host.appMessages, QStringList{ QStringLiteral("Communication lost to vehicle 3") });

    three.startHeartbeats(100);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 3000);
    QCOMPARE(_f->host.spoken.last(), QStringLiteral("communication regained to vehicle 3"));
    QCOMPARE(_f->host.appMessages.last(), QStringLiteral("Communication regained to vehicle 3"));
    QVERIFY(!_f->manager.getVehicleById(4)->connectionLost());
}

void VehicleLinksTest::autoDisconnectRemovesAtOnce()
{
    FakeVehicle fake(1, 1);
    LinkInterface* link = _f->connectVehicle(fake, QStringLiteral("A"));
    QVERIFY(link);
    fake.startHeartbeats(100);
    Vehicle* vehicle = _f->waitForVehicle(1);
    QVERIFY(vehicle);
    QTRY_VERIFY(link->link_active(1));

    QSignalSpy autoChanged(vehicle, &Vehicle::autoDisconnectChanged);
    vehicle->setProperty("autoDisconnect", true);
    vehicle->setProperty("autoDisconnect", true);
    QCOMPARE(autoChanged.count(), 1);

    QSignalSpy removed(&_f->manager, &MultiVehicleManager::vehicleRemoved);
    QSignalSpy timeout(&_f->manager, &MultiVehicleManager::commLossTimeout);
    QElapsedTimer sinceQuiet;
    fake.stopHeartbeats();
    sinceQuiet.start();
    QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 4000);
    QVERIFY(sinceQuiet.elapsed() < Vehicle::kDisconnectTimeoutMsecs);
    QCOMPARE(timeout.count(), 0);
}

void VehicleLinksTest::displayName_data()
{
    QTest::addColumn<QString>("linkName");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain link name") << "Radio" << "Vehicle 3";
    QTest::newRow("paired") << "Drone (Paired 1234)" << "Drone";
    QTest::newRow("paired at start") << " (Paired 1234)" << "Vehicle 3";
}

void VehicleLinksTest::displayName()
{
    QFETCH(QString, linkName);
    QFETCH(QString, name);
    QUdpSocket sink;
    QVERIFY(sink.bind(QHostAddress(QHostAddress::LocalHost), 0));
    LinkInterface* link = _f->addUdpLink(linkName, sink.localPort());
    QVERIFY(link);
    emit _f->protocol.vehicleHeartbeatInfo(link, 3, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    Vehicle* vehicle = _f->manager.getVehicleById(3);
    QVERIFY(vehicle);
    QCOMPARE(vehicle->name(), name);
    QCOMPARE(vehicle->priorityLinkName(), linkName);
}

// A heartbeat of system 1 with another vehicle type on the vehicle's link: from the
// vehicle's own sender the link is disconnected as before; from another sender on
// the same UDP port it is dropped, and the link and the vehicle stay.
void VehicleLinksTest::heartbeatOfAnotherTypeOnTheLink_data()
{
    QTest::addColumn<bool>("fromAnotherSender");
    QTest::addColumn<bool>("strangerFirstMimics");
    QTest::newRow("another sender")        << true << false;
    // One heartbeat of the vehicle's own type does not make a stranger the vehicle's sender.
    QTest::newRow("another sender, first of the vehicle's type") << true << true;
    QTest::newRow("the vehicle's sender")  << false << false;
}

void VehicleLinksTest::heartbeatOfAnotherTypeOnTheLink()
{
    QFETCH(bool, fromAnotherSender);
    QFETCH(bool, strangerFirstMimics);
    quint16 port = 0;
    {
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        port = probe.localPort();
    }
    FakeVehicle real(1, 1);
    const int transport = real.addUdpTransport(0);
    QVERIFY(transport >= 0);
    LinkInterface* link = _f->addUdpLink(QStringLiteral("shared"), real.udpLocalPort(transport), false, port);
    QVERIFY(link);
    real.startHeartbeats(100);
    Vehicle* vehicle = _f->waitForVehicle(1);
    QVERIFY(vehicle);
    QTest::qWait(300);

    FakeVehicle stranger(1, 1);
    if (fromAnotherSender) {
        QVERIFY(stranger.addUdpTransport(port) >= 0);
        // The mimicking heartbeat comes right before the other type, with no heartbeat of
        // the vehicle between them.
        const mavlink_message_t mimic = stranger.heartbeat();
        stranger.setVehicleType(MAV_TYPE_FIXED_WING, MAV_AUTOPILOT_PX4);
        if (strangerFirstMimics) {
            stranger.sendMessage(mimic);
        }
        for (int i = 0; i < 5; i++) {
            stranger.sendMessage(stranger.heartbeat());
            QTest::qWait(100);
        }
        QTest::qWait(300);
        QVERIFY(_f->linkManager.containsLink(link));
        QCOMPARE(_f->manager.getVehicleById(1), vehicle);
        QCOMPARE(vehicle->linkList(), QList<LinkInterface*>{ link });
        QVERIFY(!vehicle->connectionLost());
    } else {
        real.setVehicleType(MAV_TYPE_FIXED_WING, MAV_AUTOPILOT_PX4);
        QTRY_VERIFY_WITH_TIMEOUT(!_f->linkManager.containsLink(link), 3000);
    }
    real.stopHeartbeats();
}

// Valid frames from ever new source ports on the station's listening port fill its reply
// targets over and over; the vehicle, which sends only a few datagrams a second, keeps its
// place and hears every heartbeat of the station.
void VehicleLinksTest::strangersOnFreshPortsKeepTheVehicleTarget()
{
    quint16 port = 0;
    {
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        port = probe.localPort();
    }
    LinkInterface* link = _f->listenForAutopilot(port);
    QVERIFY(link);
    QTRY_VERIFY_WITH_TIMEOUT(link->isConnected(), 5000);
    FakeVehicle real(1, 1);
    QVERIFY(real.addUdpTransport(port) >= 0);
    real.startHeartbeats(200);
    QVERIFY(_f->waitForVehicle(1));

    // 200 strangers in turn, each back only after the 64 targets have moved on past it.
    std::vector<std::unique_ptr<QUdpSocket>> strangers;
    for (int i = 0; i < 200; i++) {
        strangers.push_back(std::make_unique<QUdpSocket>());
        QVERIFY(strangers.back()->bind(QHostAddress(QHostAddress::LocalHost), 0));
    }
    mavlink_message_t message;
    mavlink_msg_heartbeat_pack_chan(77, 1, MAVLINK_COMM_1, &message, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0, 0, MAV_STATE_ACTIVE);
    uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
    const QByteArray frame(reinterpret_cast<const char*>(buffer), mavlink_msg_to_send_buffer(buffer, &message));
    size_t next = 0;
    QTimer storm;
    connect(&storm, &QTimer::timeout, this, [&]() {
        for (int i = 0; i < 10; i++) {
            strangers[next++ % strangers.size()]->writeDatagram(frame, QHostAddress::LocalHost, port);
        }
    });
    storm.start(10);
    QTest::qWait(500);

    auto stationHeartbeats = [&real]() {
        int count = 0;
        for (const mavlink_message_t& m : real.receivedMessages()) {
            count += m.msgid == MAVLINK_MSG_ID_HEARTBEAT && m.sysid == 255 ? 1 : 0;
        }
        return count;
    };
    real.clearReceived();
    // The station's heartbeat goes out once a second.
    QTest::qWait(4200);
    storm.stop();
    const int heard = stationHeartbeats();
    QVERIFY2(heard >= 4, qPrintable(QStringLiteral("station heartbeats heard by the vehicle: %1").arg(heard)));
    QVERIFY2(next > 2000, qPrintable(QString::number(next)));
    real.stopHeartbeats();
}

QTEST_GUILESS_MAIN(VehicleLinksTest)
#include "tst_VehicleLinks.moc"
