#include "SetupTestSupport.h"

#include "ADSBOutComponentController.h"
#include "PowerComponentController.h"
#include "PX4FirmwarePlugin.h"
#include "PX4SimpleFlightModesController.h"
#include "SyslinkComponentController.h"

// The controllers of the flight-mode, power and UAVCAN, ADS-B out and Syslink pages,
// over a fake PX4 vehicle's parameters and status texts on UDP loopback.


class SetupControllersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void flightModePosition_data();
    void flightModePosition();
    void flightModeChannelStates();
    void escCalibration_data();
    void escCalibration();
    void busConfiguration();
    void callsignToParameters_data();
    void callsignToParameters();
    void callsignFromParameters_data();
    void callsignFromParameters();
    void syslinkRadio();

private:
    void _say(const QList<QByteArray>& lines, int systemId = 1);
    Fact* _fact(const char* name) { return _sv->fact(name); }

    std::unique_ptr<SetupVehicle> _sv;
};

void SetupControllersTest::initTestCase()
{
    SetupTestFactory::instance()->plugin = new PX4FirmwarePlugin();
}

void SetupControllersTest::init()
{
    _sv = std::make_unique<SetupVehicle>();
    QList<SetupParam> params = {
        { "RC_MAP_FLTMODE", MAV_PARAM_TYPE_INT32, 5 }, { "RC5_REV", MAV_PARAM_TYPE_REAL32, 1.f }, { "RC5_MIN", MAV_PARAM_TYPE_REAL32, 1000.f },
        { "RC5_MAX", MAV_PARAM_TYPE_REAL32, 2000.f }, { "RC5_TRIM", MAV_PARAM_TYPE_REAL32, 1500.f }, { "RC5_DZ", MAV_PARAM_TYPE_REAL32, 10.f },
        { "ADSB_CALLSIGN_1", MAV_PARAM_TYPE_INT32, 0 }, { "ADSB_CALLSIGN_2", MAV_PARAM_TYPE_INT32, 0 },
        { "SLNK_RADIO_CHAN", MAV_PARAM_TYPE_UINT8, 80 }, { "SLNK_RADIO_RATE", MAV_PARAM_TYPE_UINT8, 2 },
        { "SLNK_RADIO_ADDR1", MAV_PARAM_TYPE_UINT32, 0xE7 }, { "SLNK_RADIO_ADDR2", MAV_PARAM_TYPE_UINT32, 0xE7E7E7E7u },
    };
    static const char* const modes[6] = { "DUV_FLTMODE1", "DUV_FLTMODE2", "DUV_FLTMODE3", "DUV_FLTMODE4", "DUV_FLTMODE5", "DUV_FLTMODE6" };
    for (const char* mode : modes) {
        params.append({ mode, MAV_PARAM_TYPE_INT32, 0 });
    }
    _sv->add(params);
    QVERIFY(_sv->connect());
    WAIT_UNTIL(_sv->fixture.manager.activeVehicle() == _sv->vehicle, 5000);
}

void SetupControllersTest::cleanup()
{
    _sv.reset();
}

void SetupControllersTest::_say(const QList<QByteArray>& lines, int systemId)
{
    for (const QByteArray& line : lines) {
        QSignalSpy texts(_sv->vehicle, &Vehicle::textMessageReceived);
        _sv->fake.sendMessage(setupStatusText(systemId, line));
        if (systemId == _sv->vehicle->id()) {
            QVERIFY(texts.wait(3000));
        } else {
            QTest::qWait(200);
        }
    }
}

void SetupControllersTest::flightModePosition_data()
{
    QTest::addColumn<float>("reverse");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("position");

    const QList<QPair<int, int>> forward = { { 1000, 1 }, { 1104, 1 }, { 1105, 2 }, { 1276, 2 }, { 1277, 3 }, { 1447, 3 },
                                             { 1448, 4 }, { 1500, 4 }, { 1639, 4 }, { 1640, 5 }, { 1810, 5 }, { 1811, 6 },
                                             { 2000, 6 }, { -1, 0 } };
    for (const auto& row : forward) {
        QTest::addRow("%d", row.first) << 1.f << row.first << row.second;
    }
    QTest::newRow("reversed 1000") << -1.f << 1000 << 6;
    QTest::newRow("reversed 2000") << -1.f << 2000 << 1;
    // Far outside the calibrated range still names the nearest position.
    QTest::newRow("far below the minimum") << 1.f << 500 << 1;
    QTest::newRow("far above the maximum") << 1.f << 2600 << 6;
}

void SetupControllersTest::flightModePosition()
{
    QFETCH(float, reverse);
    QFETCH(int, value);
    QFETCH(int, position);
    _fact("RC5_REV")->setRawValue(reverse);
    PX4SimpleFlightModesController controller;
    QSignalSpy changed(&controller, &PX4SimpleFlightModesController::activeFlightModeChanged);
    int pwm[Vehicle::cMaxRcChannels];
    std::fill(std::begin(pwm), std::end(pwm), 1500);
    pwm[4] = value;
    emit _sv->vehicle->rcChannelsChanged(8, pwm);
    QCOMPARE(controller.activeFlightMode(), position);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(controller.rcChannelValues().count(), 8);
    QCOMPARE(controller.rcChannelValues().at(4).toInt(), value);
    QCOMPARE(controller.channelCount(), 18);
}

void SetupControllersTest::flightModeChannelStates()
{
    PX4SimpleFlightModesController controller;
    int pwm[Vehicle::cMaxRcChannels];
    std::fill(std::begin(pwm), std::end(pwm), 1900);
    emit _sv->vehicle->rcChannelsChanged(8, pwm);
    QCOMPARE(controller.activeFlightMode(), 6);
    // The mode channel beyond the channels reported: the position stays.
    emit _sv->vehicle->rcChannelsChanged(4, pwm);
    QCOMPARE(controller.activeFlightMode(), 6);
    QCOMPARE(controller.rcChannelValues().count(), 4);
    // No mode channel: position 0.
    _fact("RC_MAP_FLTMODE")->setRawValue(0);
    emit _sv->vehicle->rcChannelsChanged(8, pwm);
    QCOMPARE(controller.activeFlightMode(), 0);
}

void SetupControllersTest::escCalibration_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("stillFollowing");

    QTest::newRow("success with warnings")
        << QList<QByteArray> { "[cal] calibration started: 2 esc", "[cal] Connect battery now", "[cal] Battery connected",
                               "[cal] config warning: ESC 2 slow", "[cal] config warning: ESC 4 slow", "[cal] calibration done: esc" }
        << QStringList { "connect", "connected", "success:ESC 2 slow|ESC 4 slow" } << false;
    QTest::newRow("battery to disconnect first")
        << QList<QByteArray> { "[cal] calibration failed: Disconnect battery and try again" }
        << QStringList { "disconnect" } << true;
    QTest::newRow("failed")
        << QList<QByteArray> { "[cal] calibration failed: no battery" }
        << QStringList { "failed:no battery" } << false;
    QTest::newRow("another start protocol")
        << QList<QByteArray> { "[cal] calibration started: 2 esc extra" } << QStringList { "firmware" } << true;
    QTest::newRow("not a calibration text")
        << QList<QByteArray> { "calibration done: esc" } << QStringList() << true;
}

void SetupControllersTest::escCalibration()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QStringList, events);
    QFETCH(bool, stillFollowing);

    PowerComponentController controller;
    QStringList seen;
    connect(&controller, &PowerComponentController::connectBattery, [&seen]() { seen << "connect"; });
    connect(&controller, &PowerComponentController::batteryConnected, [&seen]() { seen << "connected"; });
    connect(&controller, &PowerComponentController::disconnectBattery, [&seen]() { seen << "disconnect"; });
    connect(&controller, &PowerComponentController::incorrectFirmwareRevReporting, [&seen]() { seen << "firmware"; });
    connect(&controller, &PowerComponentController::calibrationFailed, [&seen](const QString& m) { seen << "failed:" + m; });
    connect(&controller, &PowerComponentController::calibrationSuccess, [&seen](const QStringList& w) { seen << "success:" + w.join('|'); });

    _sv->fake.clearReceived();
    controller.calibrateEsc();
    QTRY_COMPARE(_sv->fake.commandCount(MAV_CMD_PREFLIGHT_CALIBRATION), 1);
    QCOMPARE(_sv->fake.lastCommand(MAV_CMD_PREFLIGHT_CALIBRATION).param7, 1.f);
    _say(lines);
    QCOMPARE(seen, events);
    // Following or not: a later end is taken or ignored.
    seen.clear();
    _say({ "[cal] calibration failed: late" });
    QCOMPARE(seen.isEmpty(), !stillFollowing);
    // Another system's texts are not this vehicle's.
    seen.clear();
    controller.calibrateEsc();
    _say({ "[cal] Connect battery now" }, 9);
    QVERIFY(seen.isEmpty());
}

void SetupControllersTest::busConfiguration()
{
    PowerComponentController controller;
    QSignalSpy failed(&controller, &PowerComponentController::calibrationFailed);
    QSignalSpy success(&controller, &PowerComponentController::calibrationSuccess);
    _sv->fake.clearReceived();
    controller.busConfigureActuators();
    QTRY_COMPARE(_sv->fake.commandCount(MAV_CMD_PREFLIGHT_UAVCAN), 1);
    QCOMPARE(_sv->fake.lastCommand(MAV_CMD_PREFLIGHT_UAVCAN).param1, 1.f);
    QTRY_COMPARE(_sv->fixture.protocol.pendingCommandCount(_sv->vehicle->id()), 0);
    _say({ "[cal] bus conf warn: node 12 silent", "[cal] bus conf done" });
    // The configuration ends on its own line, with its warnings.
    QCOMPARE(success.count(), 1);
    QCOMPARE(success.at(0).at(0).toStringList(), QStringList { QStringLiteral("node 12 silent") });
    _say({ "[cal] bus conf fail: too late" });
    QCOMPARE(failed.count(), 0);

    controller.busConfigureActuators();
    QTRY_COMPARE(_sv->fixture.protocol.pendingCommandCount(_sv->vehicle->id()), 0);
    _say({ "[cal] bus conf fail: no ESC found" });
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral(" no ESC found"));

    _sv->fake.clearReceived();
    controller.busConfigureActuators();
    QTRY_COMPARE(_sv->fake.commandCount(MAV_CMD_PREFLIGHT_UAVCAN), 1);
    QTRY_COMPARE(_sv->fixture.protocol.pendingCommandCount(_sv->vehicle->id()), 0);   // its answer is in
    controller.stopBusConfigureActuators();
    QTRY_COMPARE(_sv->fake.commandCount(MAV_CMD_PREFLIGHT_UAVCAN), 2);
    QCOMPARE(_sv->fake.lastCommand(MAV_CMD_PREFLIGHT_UAVCAN).param1, 0.f);
    _say({ "[cal] bus conf fail: after the stop" });
    QCOMPARE(failed.count(), 1);
}

void SetupControllersTest::callsignToParameters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<quint32>("word1");
    QTest::addColumn<quint32>("word2");

    QTest::newRow("AB12") << "AB12" << true << 0x41423132u << 0u;
    // A short callsign starts at the first byte too.
    QTest::newRow("AB") << "AB" << true << 0x41420000u << 0u;
    QTest::newRow("ABC123") << "ABC123" << true << 0x41424331u << 0x32330000u;
    QTest::newRow("ABCD1234") << "ABCD1234" << true << 0x41424344u << 0x31323334u;
    QTest::newRow("lower case") << "ab12" << false << 0x11111111u << 0x22222222u;
    QTest::newRow("nine characters") << "ABCDE1234" << false << 0x11111111u << 0x22222222u;
}

void SetupControllersTest::callsignToParameters()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(quint32, word1);
    QFETCH(quint32, word2);
    _fact("ADSB_CALLSIGN_1")->setRawValue(0x11111111);
    _fact("ADSB_CALLSIGN_2")->setRawValue(0x22222222);
    ADSBOutComponentController controller;
    QCOMPARE(controller.fromStringtoParams(text), accepted);
    QCOMPARE(static_cast<quint32>(_fact("ADSB_CALLSIGN_1")->rawValue().toInt()), word1);
    QCOMPARE(static_cast<quint32>(_fact("ADSB_CALLSIGN_2")->rawValue().toInt()), word2);
    if (accepted) {
        QCOMPARE(controller.fromParamsToString(_fact("ADSB_CALLSIGN_1")->rawValue(), _fact("ADSB_CALLSIGN_2")->rawValue()), text);
        // The same text again writes nothing.
        QTest::qWait(500);      // the writes above are confirmed
        _sv->server.clearRecords();
        QVERIFY(controller.fromStringtoParams(text));
        QTest::qWait(200);
        QCOMPARE(_sv->server.receivedSets().count(), 0);
    }
}

void SetupControllersTest::callsignFromParameters_data()
{
    QTest::addColumn<quint32>("word1");
    QTest::addColumn<quint32>("word2");
    QTest::addColumn<QString>("text");
    QTest::newRow("leading zeros") << 0x00004142u << 0x43444546u << "ABCDEF";
    QTest::newRow("stored short callsign") << 0x00004142u << 0u << "AB";
    QTest::newRow("blanks only") << 0x20202020u << 0u << "    ";
    QTest::newRow("byte outside the set") << 0x61000000u << 0u << "";
}

void SetupControllersTest::callsignFromParameters()
{
    QFETCH(quint32, word1);
    QFETCH(quint32, word2);
    QFETCH(QString, text);
    ADSBOutComponentController controller;
    QCOMPARE(controller.fromParamsToString(static_cast<int>(word1), static_cast<int>(word2)), text);
}

void SetupControllersTest::syslinkRadio()
{
    SyslinkComponentController controller;
    QCOMPARE(controller.radioAddress(), QStringLiteral("e7e7e7e7e7"));
    QCOMPARE(controller.radioChannel(), 80);
    QCOMPARE(controller.radioRate(), 2);
    QCOMPARE(controller.radioRates(), (QStringList { "750Kb/s", "1Mb/s", "2Mb/s" }));

    QSignalSpy address(&controller, &SyslinkComponentController::radioAddressChanged);
    _fact("SLNK_RADIO_ADDR2")->setRawValue(0x12345678u);
    QCOMPARE(address.count(), 1);
    QCOMPARE(controller.radioAddress(), QStringLiteral("e712345678"));
    controller.setRadioAddress(QStringLiteral("E7E7E7E7E7"));
    QCOMPARE(_fact("SLNK_RADIO_ADDR1")->rawValue().toUInt(), 0xE7u);
    QCOMPARE(_fact("SLNK_RADIO_ADDR2")->rawValue().toUInt(), 0xE7E7E7E7u);
    for (const char* bad : { "11112222333344445", "E7G7" }) {
        controller.setRadioAddress(QString::fromLatin1(bad));
        QCOMPARE(_fact("SLNK_RADIO_ADDR1")->rawValue().toUInt(), 0u);
        QCOMPARE(_fact("SLNK_RADIO_ADDR2")->rawValue().toUInt(), 0u);
    }

    _sv->server.clearRecords();
    controller.setRadioRate(3);
    controller.setRadioRate(-1);
    controller.setRadioRate(2);
    QTest::qWait(200);
    QCOMPARE(_sv->server.setCount(QStringLiteral("SLNK_RADIO_RATE")), 0);
    controller.setRadioRate(0);
    QCOMPARE(controller.radioRate(), 0);
}

QTEST_GUILESS_MAIN(SetupControllersTest)
#include "tst_SetupControllers.moc"
