#include "VehicleTestSupport.h"

#include <cstring>

#include "FakeUbloxBase.h"
#include "GPSManager.h"
#include "RTCMMavlink.h"
#include "RTKSettings.h"

// The RTK base station: a scripted u-blox receiver on a socat pty pair is
// configured as a base, and its RTCM output reaches a fake vehicle on UDP
// loopback as GPS_RTCM_DATA.
class GPSBaseStationTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void typeFromName_data();
    void typeFromName();
    void surveyInToCorrections();
    void fixedBasePosition();
    void refusedConfigurationIsRetried();
    void silentReceiverIsConfiguredAnew();
    void reconnectStartsAFreshConnection();
    void busyConnectionLetGoEndsOnItsOwn_data();
    void busyConnectionLetGoEndsOnItsOwn();
    void deviceThatCannotBeOpened();
    void unsupportedReceiverStaysDisconnected_data();
    void unsupportedReceiverStaysDisconnected();

private:
    static int32_t i32(const QByteArray& p, int offset)
    {
        int32_t v;
        std::memcpy(&v, p.constData() + offset, sizeof(v));
        return v;
    }
    static uint32_t u32(const QByteArray& p, int offset) { return static_cast<uint32_t>(i32(p, offset)); }

    RTKSettings* _settings = nullptr;
    GPSManager* _gps = nullptr;
};

void GPSBaseStationTest::init()
{
    _settings = new RTKSettings();
    _gps = new GPSManager(nullptr, nullptr);
    _gps->setRtkSettings(_settings);
}

void GPSBaseStationTest::cleanup()
{
    delete _gps;
    _gps = nullptr;
    for (Fact* fact : { _settings->surveyInAccuracyLimit(), _settings->surveyInMinObservationDuration(),
                        _settings->useFixedBasePosition(), _settings->fixedBasePositionLatitude(),
                        _settings->fixedBasePositionLongitude(), _settings->fixedBasePositionAltitude(),
                        _settings->fixedBasePositionAccuracy() }) {
        fact->setRawValue(fact->rawDefaultValue());
    }
    delete _settings;
}

void GPSBaseStationTest::typeFromName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::newRow("u-blox") << "U-blox RTK GPS" << int(GPSProvider::gps_ublox);
    QTest::newRow("trimble") << "Trimble RTK GPS" << int(GPSProvider::gps_trimble);
    QTest::newRow("septentrio") << "Septentrio RTK GPS" << int(GPSProvider::gps_septentrio);
    QTest::newRow("capitals") << "TRIMBLE" << int(GPSProvider::gps_trimble);
    QTest::newRow("both: trimble first") << "septentrio and trimble" << int(GPSProvider::gps_trimble);
    QTest::newRow("femtomes") << "FemToMes board" << int(GPSProvider::gps_femtomes);
    QTest::newRow("empty") << "" << int(GPSProvider::gps_ublox);
    QTest::newRow("other") << "Some GNSS" << int(GPSProvider::gps_ublox);
}

void GPSBaseStationTest::typeFromName()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QCOMPARE(int(GPSManager::gpsTypeFromName(name)), type);
}

void GPSBaseStationTest::surveyInToCorrections()
{
    FakeUbloxBase receiver;
    if (!receiver.start()) {
        QSKIP("socat or python3 is not installed");
    }
    VehicleFixture fixture;
    FakeVehicle fake(31, 1);
    QVERIFY(fixture.connectVehicle(fake, QStringLiteral("rover")));
    fake.startHeartbeats(100);
    QVERIFY(fixture.waitForVehicle(31));

    QSignalSpy connected(_gps, &GPSManager::onConnect);
    QSignalSpy disconnected(_gps, &GPSManager::onDisconnect);
    QSignalSpy survey(_gps, &GPSManager::surveyInStatus);
    QSignalSpy satellites(_gps, &GPSManager::satelliteUpdate);
    _gps->connectGPS(receiver.stationEnd(), QStringLiteral("U-blox RTK GPS"));
    QCOMPARE(connected.count(), 1);
    QVERIFY(_gps->connected());

    // Survey-in with the default settings: 2.0 m as 20000 units of 0.1 mm, 180 s.
    QTRY_COMPARE_WITH_TIMEOUT(receiver.tmode3().size(), 1, 10000);
    const QByteArray tmode = receiver.tmode3().first();
    QCOMPARE(int(tmode.at(2)), 1);
    QCOMPARE(u32(tmode, 24), 180u);
    QCOMPARE(u32(tmode, 28), 20000u);

    QTRY_VERIFY_WITH_TIMEOUT(!survey.isEmpty(), 5000);
    const QList<QVariant> first = survey.first();
    QVERIFY(first.at(6).toBool());                       // active
    QVERIFY(!first.at(5).toBool());                      // not valid yet
    QCOMPARE(first.at(1).toFloat(), 5750.0f);            // mean accuracy in mm
    QVERIFY(std::fabs(first.at(2).toDouble() - 47.3977421) < 1e-6);
    QVERIFY(std::fabs(first.at(3).toDouble() - 8.5455941) < 1e-6);
    QVERIFY(std::fabs(first.at(4).toFloat() - 540.25f) < 0.01f);
    QTRY_VERIFY_WITH_TIMEOUT(survey.last().at(5).toBool() && !survey.last().at(6).toBool(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!satellites.isEmpty(), 5000);
    QCOMPARE(satellites.last().at(0).toInt(), 14);

    // The receiver's 1005 messages reach the vehicle whole.
    QByteArray corrections;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
        for (const mavlink_message_t& m : fake.receivedMessages()) {
            if (m.msgid == MAVLINK_MSG_ID_GPS_RTCM_DATA) {
                mavlink_gps_rtcm_data_t rtcm;
                mavlink_msg_gps_rtcm_data_decode(&m, &rtcm);
                corrections = QByteArray(reinterpret_cast<const char*>(rtcm.data), rtcm.len);
                return true;
            }
        }
        return false;
    }()), 5000);
    QCOMPARE(corrections.size(), 25);
    QCOMPARE(uint8_t(corrections.at(0)), uint8_t(0xD3));
    QCOMPARE((uint8_t(corrections.at(3)) << 4) | (uint8_t(corrections.at(4)) >> 4), 1005);

    _gps->disconnectGPS();
    QVERIFY(!_gps->connected());
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, 5000);
    // Nothing waits for a connection that is gone.
    _gps->disconnectGPS();
    QTest::qWait(100);
    QCOMPARE(disconnected.count(), 1);
}

void GPSBaseStationTest::fixedBasePosition()
{
    FakeUbloxBase receiver;
    if (!receiver.start()) {
        QSKIP("socat or python3 is not installed");
    }
    _settings->useFixedBasePosition()->setRawValue(true);
    _settings->fixedBasePositionLatitude()->setRawValue(-33.85678901);
    _settings->fixedBasePositionLongitude()->setRawValue(151.21534567);
    _settings->fixedBasePositionAltitude()->setRawValue(42.37);
    _settings->fixedBasePositionAccuracy()->setRawValue(0.5);
    _settings->surveyInAccuracyLimit()->setRawValue(0.00015);
    _gps->connectGPS(receiver.stationEnd(), QStringLiteral("U-blox RTK GPS"));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.tmode3().size(), 1, 10000);
    const QByteArray tmode = receiver.tmode3().first();
    // Fixed mode, position as latitude, longitude and height.
    QCOMPARE(uint16_t(uint8_t(tmode.at(2)) | (uint8_t(tmode.at(3)) << 8)), uint16_t(2 | 0x100));
    QCOMPARE(i32(tmode, 4), -338567890);
    QCOMPARE(i32(tmode, 8), 1512153456);
    QVERIFY(qAbs(i32(tmode, 12) - 4237) <= 1);
    QCOMPARE(u32(tmode, 20), 5000u);    // 500 mm in units of 0.1 mm
    QCOMPARE(u32(tmode, 28), 0u);       // no survey-in limits
    QCOMPARE(GPSProvider::surveyInAccuracyUnits(0.00015), 1u);
}

void GPSBaseStationTest::refusedConfigurationIsRetried()
{
    FakeUbloxBase receiver;
    if (!receiver.start({ QStringLiteral("--refuse-tmode3"), QStringLiteral("2") })) {
        QSKIP("socat or python3 is not installed");
    }
    QSignalSpy survey(_gps, &GPSManager::surveyInStatus);
    _gps->connectGPS(receiver.stationEnd(), QStringLiteral("U-blox RTK GPS"));
    // Refused twice, a new driver configures the receiver again each time.
    QTRY_VERIFY_WITH_TIMEOUT(!survey.isEmpty(), 15000);
    QCOMPARE(receiver.tmode3().size(), 3);
    QVERIFY(_gps->connected());
}

void GPSBaseStationTest::silentReceiverIsConfiguredAnew()
{
    FakeUbloxBase receiver;
    if (!receiver.start({ QStringLiteral("--silent-after"), QStringLiteral("1") })) {
        QSKIP("socat or python3 is not installed");
    }
    QSignalSpy disconnected(_gps, &GPSManager::onDisconnect);
    _gps->connectGPS(receiver.stationEnd(), QStringLiteral("U-blox RTK GPS"));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.tmode3().size(), 1, 10000);
    // Three reads of 1.2 s without data: the receiver is set up again, on the
    // same thread.
    QTRY_COMPARE_WITH_TIMEOUT(receiver.tmode3().size(), 2, 12000);
    QVERIFY(_gps->connected());
    QCOMPARE(disconnected.count(), 0);
}

void GPSBaseStationTest::reconnectStartsAFreshConnection()
{
    FakeUbloxBase receiver;
    if (!receiver.start()) {
        QSKIP("socat or python3 is not installed");
    }
    QSignalSpy connected(_gps, &GPSManager::onConnect);
    _gps->connectGPS(receiver.stationEnd(), QStringLiteral("U-blox RTK GPS"));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.tmode3().size(), 1, 10000);
    QPointer<GPSProvider> firstProvider(_gps->provider());
    QPointer<RTCMMavlink> firstForwarder(_gps->forwarder());
    _gps->connectGPS(receiver.stationEnd(), QStringLiteral("U-blox RTK GPS"));
    QCOMPARE(connected.count(), 2);
    QVERIFY(_gps->forwarder() != firstForwarder.data());
    QCOMPARE(_gps->forwarder()->sequenceId(), uint8_t(0));
    QTRY_VERIFY_WITH_TIMEOUT(!firstProvider && !firstForwarder, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.tmode3().size(), 2, 10000);
    QVERIFY(_gps->connected());
}

void GPSBaseStationTest::busyConnectionLetGoEndsOnItsOwn_data()
{
    QTest::addColumn<bool>("reconnect");
    // A new connection at once clears the manager's stop request again.
    QTest::newRow("reconnected at once") << true;
    // The manager that let go of the thread is gone before the thread ends.
    QTest::newRow("manager destroyed") << false;
}

// A receiver that does not answer keeps the thread in its configuration (five
// baud rates tried for 600 ms each) longer than a disconnection waits for it:
// the thread is let go while still busy and has to end by itself afterwards.
void GPSBaseStationTest::busyConnectionLetGoEndsOnItsOwn()
{
    QFETCH(bool, reconnect);
    FakeUbloxBase receiver;
    if (!receiver.start({ QStringLiteral("--deaf-for"), QStringLiteral("5") })) {
        QSKIP("socat or python3 is not installed");
    }
    _gps->connectGPS(receiver.stationEnd(), QStringLiteral("U-blox RTK GPS"));
    QTRY_VERIFY_WITH_TIMEOUT(!receiver.commands().isEmpty(), 5000);
    QPointer<GPSProvider> busy(_gps->provider());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Failed to wait for GPS thread exit"));
    if (reconnect) {
        _gps->connectGPS(receiver.stationEnd(), QStringLiteral("U-blox RTK GPS"));
        QVERIFY(_gps->provider() != busy.data());
    } else {
        delete _gps;
        _gps = nullptr;
    }
    QVERIFY(busy);
    // It ends once its configuration has failed, and it is deleted then.
    QTRY_VERIFY_WITH_TIMEOUT(!busy, 10000);
    if (reconnect) {
        // The port is free again: the new connection, alone on it, sets up the
        // receiver once the receiver answers.
        QTRY_COMPARE_WITH_TIMEOUT(receiver.tmode3().size(), 1, 15000);
        QVERIFY(_gps->connected());
        QTest::qWait(1500);
        QCOMPARE(receiver.tmode3().size(), 1);
    }
}

void GPSBaseStationTest::deviceThatCannotBeOpened()
{
    QSignalSpy disconnected(_gps, &GPSManager::onDisconnect);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("GPS: Failed to open Serial Device"));
    _gps->connectGPS(QStringLiteral("/nonexistent/ttyACM9"), QStringLiteral("U-blox RTK GPS"));
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, 5000);
    QVERIFY(!_gps->connected());
}

void GPSBaseStationTest::unsupportedReceiverStaysDisconnected_data()
{
    QTest::addColumn<QString>("board");
    QTest::newRow("Trimble") << "Trimble RTK GPS";
    QTest::newRow("Septentrio") << "Septentrio RTK GPS";
    QTest::newRow("Femtomes") << "Femtomes RTK GPS";
}

// A base receiver without a driver here: no receiver thread, no "connected", and the
// operator is told once, however often auto-connect offers the port; once more when the
// port has gone and comes back.
void GPSBaseStationTest::unsupportedReceiverStaysDisconnected()
{
    QFETCH(QString, board);
    RecordingVehicleHost host;
    QSignalSpy connected(_gps, &GPSManager::onConnect);
    const QString device = QStringLiteral("/dev/ttyACM7");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("RTK base receiver not supported: \"%1\"").arg(board)));
    for (int pass = 0; pass < 3; ++pass) {
        _gps->connectGPS(device, board);
        QVERIFY(!_gps->provider());
        QVERIFY(!_gps->connected());
    }
    QCOMPARE(connected.count(), 0);
    QCOMPARE(host.appMessages.size(), 1);
    QVERIFY(host.appMessages.first().contains(board));
    QVERIFY(host.appMessages.first().contains(QStringLiteral("not supported")));

    _gps->disconnectGPS();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("RTK base receiver not supported")));
    _gps->connectGPS(device, board);
    QCOMPARE(host.appMessages.size(), 2);
    QCOMPARE(connected.count(), 0);
}

QTEST_MAIN(GPSBaseStationTest)
#include "tst_GPSBaseStation.moc"
