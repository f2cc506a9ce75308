#include "comm/protocol/ProtocolTestSupport.h"

#include <QProcess>
#include <QUdpSocket>

#include "Px4Kit.h"

#include <memory>
#include <vector>

// The UDP link against the real autopilot (PX4 SITL of ../shared/px4-sitl): while a
// stranger on other ports floods the link's port with the start of a long MAVLink 2
// frame and with one-byte datagrams, the autopilot's messages keep arriving, only
// the autopilot becomes a reply target, and the station's requests reach it.
class UDPLinkPx4Test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void autopilotHeardThroughStrangersFlood();

private:
    int             _systemId = 0;          // the instance number + 1

    std::unique_ptr<IsolatedEnvironment> _env = std::make_unique<IsolatedEnvironment>();
    QTemporaryDir   _work;
    std::unique_ptr<Px4Kit> _kit;
    quint16         _port = 0;
};

void UDPLinkPx4Test::initTestCase()
{
    PX4KIT_REQUIRED();
    {
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        _port = probe.localPort();
    }
    _kit = std::make_unique<Px4Kit>(_work.path());
    QString error;
    QVERIFY2(_kit->start(&error, QStringLiteral("sihsim_quadx"), _port), qPrintable(error));
    _systemId = _kit->systemId();
}

void UDPLinkPx4Test::cleanupTestCase()
{
    _kit.reset();
}

void UDPLinkPx4Test::autopilotHeardThroughStrangersFlood()
{
    ProtocolFixture f;
    auto* config = new UDPConfiguration(QStringLiteral("px4"));
    config->setLocalPort(_port);
    config->setDynamic(true);
    QSharedPointer<LinkConfiguration> shared = f.linkManager.addConfiguration(config);
    auto* link = qobject_cast<UDPLink*>(f.linkManager.createConnectedLink(shared));
    QVERIFY(link);
    QTRY_VERIFY_WITH_TIMEOUT(link->isConnected(), 5000);

    int fromAutopilot = 0;
    int autopilotVersions = 0;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, this, [&](LinkInterface*, const mavlink_message_t& m) {
        if (m.sysid == _systemId) {
            fromAutopilot++;
            if (m.msgid == MAVLINK_MSG_ID_AUTOPILOT_VERSION) {
                autopilotVersions++;
            }
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(fromAutopilot > 0, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(link->sessionTargetCount(), 1, 5000);

    // What the autopilot sends in two quiet seconds.
    QTest::qWait(1000);
    fromAutopilot = 0;
    QTest::qWait(2000);
    const int quiet = fromAutopilot;
    QVERIFY2(quiet > 20, qPrintable(QString::number(quiet)));

    // The same two seconds under the flood, with a request for the autopilot's version.
    QUdpSocket stranger;
    QVERIFY(stranger.bind(QHostAddress(QHostAddress::LocalHost), 0));
    std::vector<std::unique_ptr<QUdpSocket>> noise;
    for (int i = 0; i < 200; i++) {
        noise.push_back(std::make_unique<QUdpSocket>());
        QVERIFY(noise.back()->bind(QHostAddress(QHostAddress::LocalHost), 0));
    }
    const QByteArray header = QByteArray::fromHex("FDFF00000701011E0000");
    fromAutopilot = 0;
    mavlink_message_t request;
    mavlink_msg_command_long_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, link->mavlinkChannel(), &request, _systemId, 1,
                                       MAV_CMD_REQUEST_MESSAGE, 0, MAVLINK_MSG_ID_AUTOPILOT_VERSION, 0, 0, 0, 0, 0, 0);
    QVERIFY(f.protocol.sendMessageOnLink(link, request));
    QElapsedTimer flood;
    flood.start();
    int tick = 0;
    while (flood.elapsed() < 2000) {
        stranger.writeDatagram(header, QHostAddress::LocalHost, _port);
        noise[static_cast<size_t>(tick % noise.size())]->writeDatagram(QByteArray(1, '\x01'), QHostAddress::LocalHost, _port);
        tick++;
        QTest::qWait(2);
    }
    const int flooded = fromAutopilot;
    QVERIFY2(flooded >= quiet * 9 / 10, qPrintable(QStringLiteral("quiet %1, flooded %2, stranger datagrams %3").arg(quiet).arg(flooded).arg(tick)));
    QTRY_VERIFY_WITH_TIMEOUT(autopilotVersions > 0, 3000);
    QCOMPARE(link->sessionTargetCount(), 1);
    f.linkManager.disconnectAll();
}

QTEST_GUILESS_MAIN(UDPLinkPx4Test)
#include "UDPLinkPx4Test.moc"
