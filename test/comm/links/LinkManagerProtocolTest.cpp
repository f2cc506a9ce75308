/*
 * Runs the link manager and the MAVLink protocol service together, with datagrams sent over
 * loopback to real UDP links. A test opens a link with addUdpLink(), plays the vehicle with a
 * plain socket, and watches messageReceived to see which bytes became messages. The path covered
 * goes from socket to link, through the parser state of the link's channel, to the protocol and
 * back to the link's activity timers. init() has to set the host's mode and give the manager its
 * protocol before setToolbox(), because that call starts the manager's work.
 */
#include "FakeVehicle.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "TestLinkHost.h"
#include "UDPLink.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

namespace {

// Builds a heartbeat with a sequence number of the caller's choice. Packing alone would take the
// number from the channel's running count, so finalize() completes the message again with seq.
mavlink_message_t heartbeat(uint8_t sysId, uint8_t compId, uint8_t seq)
{
    mavlink_message_t message;
    // Zeroed first, so bytes that packing does not write are not left over from the stack.
    memset(&message, 0, sizeof(message));
    mavlink_msg_heartbeat_pack_chan(sysId, compId, MAVLINK_COMM_0, &message, MAV_TYPE_QUADROTOR,
                                    MAV_AUTOPILOT_PX4, 0, 0, MAV_STATE_ACTIVE);
    FakeVehicle::finalize(message, sysId, compId, seq, false);
    return message;
}

} // namespace

// The link manager wired to the protocol service, with real UDP links on loopback.
class LinkManagerProtocolTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void splitFrameOnOneLinkReachesVehicleActivity_data();
    void splitFrameOnOneLinkReachesVehicleActivity();
    void framesSplitAcrossTwoLinksYieldNothing();
    void newLinkSendsInCurrentVersion();
    void disconnectedLinkIsNoLongerParsed();

private:
    LinkInterface* addUdpLink(const QString& name, quint16& port);

    QTemporaryDir       _dir;
    TestLinkHost*       _host = nullptr;
    MAVLinkProtocol*    _protocol = nullptr;
    LinkManager*        _manager = nullptr;
};

void LinkManagerProtocolTest::initTestCase()
{
    // All of this has to precede the first QSettings object and temporary file, so that the run
    // neither reads nor changes the user's own settings. On Unix, Qt takes its temporary path from
    // TMPDIR.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("LinkManagerProtocolTest"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _dir.path());
    qputenv("TMPDIR", QFile::encodeName(_dir.path()));
}

void LinkManagerProtocolTest::init()
{
    _host = new TestLinkHost;
    _host->unitTestMode = true;         // no auto-connect pass
    _protocol = new MAVLinkProtocol(nullptr, nullptr);
    _manager = new LinkManager(nullptr, nullptr);
    _manager->setMavlinkProtocol(_protocol);
    _manager->setToolbox(nullptr);
}

void LinkManagerProtocolTest::cleanup()
{
    // The links go first, while the protocol and host they work with still exist; the manager then
    // goes before the protocol it was given.
    _manager->disconnectAll();
    delete _manager;
    delete _protocol;
    delete _host;
}

// Returns a link that is already connected, or nullptr after three seconds without one. port
// receives the number that the test has to send its datagrams to.
LinkInterface* LinkManagerProtocolTest::addUdpLink(const QString& name, quint16& port)
{
    QUdpSocket probe;
    // Binding to port 0 makes the system pick a free port. The probe has to be closed again before
    // the link can bind the same number.
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    port = probe.localPort();
    probe.close();
    auto* config = new UDPConfiguration(name);
    config->setLocalPort(port);
    QSharedPointer<LinkConfiguration> shared = _manager->addConfiguration(config);
    LinkInterface* link = _manager->createConnectedLink(shared);
    QElapsedTimer timer;
    timer.start();
    // The link may still be connecting when createConnectedLink() returns. qWait() keeps the event
    // loop running meanwhile, which a plain sleep would not.
    while (link && !link->isConnected() && timer.elapsed() < 3000) {
        QTest::qWait(10);
    }
    return link && link->isConnected() ? link : nullptr;
}

void LinkManagerProtocolTest::splitFrameOnOneLinkReachesVehicleActivity_data()
{
    QTest::addColumn<int>("compId");
    QTest::addColumn<bool>("active");
    QTest::newRow("autopilot") << 1 << true;
    // The message is delivered in both rows. Only a component that is not a ground station makes
    // the system count as active on the link.
    QTest::newRow("ground station") << 190 << false;
}

void LinkManagerProtocolTest::splitFrameOnOneLinkReachesVehicleActivity()
{
    QFETCH(int, compId);
    QFETCH(bool, active);
    quint16 port = 0;
    LinkInterface* link = addUdpLink(QStringLiteral("udp"), port);
    QVERIFY(link);
    QSignalSpy messageSpy(_protocol, &MAVLinkProtocol::messageReceived);

    const QByteArray frame = FakeVehicle::frame(heartbeat(7, static_cast<uint8_t>(compId), 0));
    QUdpSocket vehicle;
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    // Five bytes are less than a MAVLink header of either version, so the parser has to keep its
    // state from one datagram to the next.
    vehicle.writeDatagram(frame.left(5), QHostAddress::LocalHost, port);
    QTest::qWait(100);
    QCOMPARE(messageSpy.count(), 0);
    vehicle.writeDatagram(frame.mid(5), QHostAddress::LocalHost, port);

    QTRY_COMPARE(messageSpy.count(), 1);
    QCOMPARE(messageSpy.at(0).at(0).value<LinkInterface*>(), link);
    QCOMPARE(link->link_active(7), active);
}

void LinkManagerProtocolTest::framesSplitAcrossTwoLinksYieldNothing()
{
    quint16 firstPort = 0;
    quint16 secondPort = 0;
    QVERIFY(addUdpLink(QStringLiteral("first"), firstPort));
    QVERIFY(addUdpLink(QStringLiteral("second"), secondPort));
    QSignalSpy messageSpy(_protocol, &MAVLinkProtocol::messageReceived);

    const QByteArray frame = FakeVehicle::frame(heartbeat(7, 1, 0));
    QUdpSocket vehicle;
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    vehicle.writeDatagram(frame.left(5), QHostAddress::LocalHost, firstPort);
    // The two parts would form a valid frame if both links fed one parser. Nothing may come out,
    // since each link parses on its own channel.
    vehicle.writeDatagram(frame.mid(5), QHostAddress::LocalHost, secondPort);
    QTest::qWait(300);
    QCOMPARE(messageSpy.count(), 0);

    // The first link completes its own frame once the rest arrives on it.
    vehicle.writeDatagram(frame.mid(5), QHostAddress::LocalHost, firstPort);
    // The first link still holds its five bytes after the pause, and the tail that went to the
    // second link has not disturbed them.
    QTRY_COMPARE(messageSpy.count(), 1);
}

void LinkManagerProtocolTest::newLinkSendsInCurrentVersion()
{
    quint16 port = 0;
    LinkInterface* mavlink2 = addUdpLink(QStringLiteral("v2"), port);
    QVERIFY(mavlink2);
    // The flag being clear means that the channel sends MAVLink 2.
    QVERIFY(!(mavlink_get_channel_status(mavlink2->mavlinkChannel())->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1));

    // Set before the second link is made: the check is that a new channel takes over the version
    // in force at that moment.
    _protocol->setVersion(100);
    LinkInterface* mavlink1 = addUdpLink(QStringLiteral("v1"), port);
    QVERIFY(mavlink1);
    QVERIFY(mavlink_get_channel_status(mavlink1->mavlinkChannel())->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1);
    _protocol->setVersion(200);
}

void LinkManagerProtocolTest::disconnectedLinkIsNoLongerParsed()
{
    quint16 port = 0;
    LinkInterface* link = addUdpLink(QStringLiteral("udp"), port);
    QVERIFY(link);
    QSignalSpy messageSpy(_protocol, &MAVLinkProtocol::messageReceived);
    QUdpSocket vehicle;
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    vehicle.writeDatagram(FakeVehicle::frame(heartbeat(7, 1, 0)), QHostAddress::LocalHost, port);
    QTRY_COMPARE(messageSpy.count(), 1);

    // The link pointer must not be used after this. What follows relies on the spy and the port
    // number alone.
    _manager->disconnectLink(link);
    QTest::qWait(100);
    // Carries sequence number 1, so it is the natural successor of the first heartbeat and not a
    // repeat of it.
    vehicle.writeDatagram(FakeVehicle::frame(heartbeat(7, 1, 1)), QHostAddress::LocalHost, port);
    QTest::qWait(300);
    QCOMPARE(messageSpy.count(), 1);
}

QTEST_GUILESS_MAIN(LinkManagerProtocolTest)
#include "LinkManagerProtocolTest.moc"
