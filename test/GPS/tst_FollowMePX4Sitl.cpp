#include "VehicleTestSupport.h"

#include "AppSettings.h"
#include "CustomFirmwarePlugin.h"
#include "FollowMe.h"
#include "InitialConnectStateMachine.h"
#include "NmeaTestSupport.h"
#include "OrvPositionManager.h"
#include "Px4Kit.h"
#include "UdpIODevice.h"

// The station's position, read as NMEA from a UDP socket, reaches the PX4
// autopilot as FOLLOW_TARGET: its follow_target topic shows it.
class FollowMePX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void stationPositionReachesTheAutopilot();
    void kitsFollowModeIsFollowed();

private:
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void FollowMePX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void FollowMePX4SitlTest::stationPositionReachesTheAutopilot()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);

    VehicleFixture f;
    QVERIFY(f.listenForAutopilot());

    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));
    Vehicle* vehicle = f.waitForVehicle(_kit->systemId(), 15000);
    QVERIFY(vehicle);

    OrvPositionManager positions(nullptr, nullptr);
    positions.startSources(nullptr, nullptr);
    UdpIODevice nmeaSocket;
    QVERIFY(nmeaSocket.bind(QHostAddress(QHostAddress::LocalHost), 0));
    positions.setNmeaSourceDevice(&nmeaSocket);
    NmeaSender receiver(nmeaSocket.localPort());

    AppSettings settings;
    settings.followTarget()->setRawValue(FollowMe::ModeAlways);
    FollowMe followMe(nullptr, nullptr);
    followMe.setServices(settings.followTarget(), &f.manager, &positions);
    QVERIFY(followMe.reporting());

    QString topic;
    for (int i = 0; i < 60 && !topic.contains(QLatin1String("lat: 47.3912")); i++) {
        receiver.send(nmea::rmc(47.3912345, 8.5432100, 90.0, 2.0));
        receiver.send(nmea::gga(47.3912345, 8.5432100, 510.0, 47.4));
        QTest::qWait(500);
        topic = _kit->command(QStringLiteral("listener"), { QStringLiteral("follow_target") }, 5000);
    }
    QVERIFY2(topic.contains(QLatin1String("lat: 47.3912")), qPrintable(topic));
    QVERIFY2(topic.contains(QLatin1String("lon: 8.5432")), qPrintable(topic));
    _kit->stop();
}

// The autopilot names its modes itself ("Follow Target" for its follow mode): switched to
// it while the station has no position, the operator is told that the vehicle has no
// target; once the station has a position it goes to the autopilot.
void FollowMePX4SitlTest::kitsFollowModeIsFollowed()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);

    VehicleFixture f;
    QVERIFY(f.listenForAutopilot());

    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));
    Vehicle* vehicle = f.waitForVehicle(_kit->systemId(), 15000);
    QVERIFY(vehicle);
    // Its modes are in (the follow mode is an advanced one, not listed to every operator).
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->initialConnectStateMachine()->active(), 60000);
    // The estimator has a position: the autopilot takes its auto modes.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid(), 90000);

    OrvPositionManager positions(nullptr, nullptr);
    positions.startSources(nullptr, nullptr);
    UdpIODevice nmeaSocket;
    QVERIFY(nmeaSocket.bind(QHostAddress(QHostAddress::LocalHost), 0));
    positions.setNmeaSourceDevice(&nmeaSocket);

    AppSettings settings;
    settings.followTarget()->setRawValue(FollowMe::ModeFollowFlightMode);
    FollowMe followMe(nullptr, nullptr);
    followMe.setServices(settings.followTarget(), &f.manager, &positions);
    QVERIFY(!followMe.reporting());

    for (int i = 0; i < 30 && vehicle->flightMode() != QLatin1String("Follow Target"); i++) {
        vehicle->setFlightMode(QStringLiteral("Follow Target"));
        QTest::qWaitFor([vehicle]() { return vehicle->flightMode() == QLatin1String("Follow Target"); }, 2000);
    }
    QCOMPARE(vehicle->flightMode(), QStringLiteral("Follow Target"));
    QTRY_VERIFY(followMe.reporting());
    QTRY_VERIFY_WITH_TIMEOUT(!f.host.appMessages.filter(QStringLiteral("no position of its own")).isEmpty(), 5000);
    QVERIFY2(f.host.appMessages.filter(QStringLiteral("no position of its own")).first().contains(QLatin1String("Follow Target")),
             qPrintable(f.host.appMessages.join(QLatin1Char('\n'))));

    NmeaSender receiver(nmeaSocket.localPort());
    QString topic;
    for (int i = 0; i < 60 && !topic.contains(QLatin1String("lat: 47.3912")); i++) {
        receiver.send(nmea::rmc(47.3912345, 8.5432100, 90.0, 2.0));
        receiver.send(nmea::gga(47.3912345, 8.5432100, 510.0, 47.4));
        QTest::qWait(500);
        topic = _kit->command(QStringLiteral("listener"), { QStringLiteral("follow_target") }, 5000);
    }
    QVERIFY2(topic.contains(QLatin1String("lat: 47.3912")), qPrintable(topic));
    _kit->stop();
}

QTEST_GUILESS_MAIN(FollowMePX4SitlTest)
#include "tst_FollowMePX4Sitl.moc"
