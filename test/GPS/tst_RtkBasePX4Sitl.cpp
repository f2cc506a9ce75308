/*
 * Runs the whole chain once against a PX4 autopilot: the scripted receiver feeds GPSManager, and
 * the autopilot's own listener command is polled for the result. The order matters: the fixture
 * listens before the autopilot starts, and the receiver is connected only after the vehicle has
 * appeared.
 */
#include "VehicleTestSupport.h"

#include "CustomFirmwarePlugin.h"
#include "FakeUbloxBase.h"
#include "GPSManager.h"
#include "Px4Kit.h"

// Corrections of an RTK base receiver (a scripted u-blox receiver on a socat
// pty pair) reach the PX4 autopilot after the survey-in starts: its
// gps_inject_data topic shows them.
class RtkBasePX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void baseCorrectionsReachTheAutopilot();

private:
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void RtkBasePX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void RtkBasePX4SitlTest::baseCorrectionsReachTheAutopilot()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);

    FakeUbloxBase receiver;
    if (!receiver.start()) {
        QSKIP("socat or python3 is not installed");
    }
    VehicleFixture f;
    QVERIFY(f.listenForAutopilot());

    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));
    QVERIFY(f.waitForVehicle(_kit->systemId(), 15000));

    GPSManager gps(nullptr, nullptr);
    // The spy is attached before connectGPS so that an early signal is not missed.
    QSignalSpy survey(&gps, &GPSManager::surveyInStatus);
    gps.connectGPS(receiver.stationEnd(), QStringLiteral("U-blox RTK GPS"));
    QTRY_VERIFY_WITH_TIMEOUT(!survey.isEmpty(), 15000);

    QString topic;
    // 25 bytes are the 19 bytes of the 1005 message plus 3 of header and 3 of checksum. The loop
    // gives up after 60 tries, at least half a second apart.
    for (int i = 0; i < 60 && !topic.contains(QLatin1String("len: 25")); i++) {
        QTest::qWait(500);
        topic = _kit->command(QStringLiteral("listener"), { QStringLiteral("gps_inject_data") }, 5000);
    }
    QVERIFY2(topic.contains(QLatin1String("len: 25")), qPrintable(topic));   // the 1005 message, framed
    gps.disconnectGPS();
    _kit->stop();
}

QTEST_GUILESS_MAIN(RtkBasePX4SitlTest)
#include "tst_RtkBasePX4Sitl.moc"
