#include "SetupTestSupport.h"

#include "PageItems.h"
#include "PX4FirmwarePlugin.h"
#include "SensorsComponentController.h"

#include "FakeGimbal.h"
#include "GimbalDeviceInformation.h"
#include "GimbalManager.h"

#include <QScopeGuard>

// The sensor calibrations of a PX4 vehicle: the command that starts each, and the
// vehicle's "[cal] " status texts driving progress, sides, log and the end of the
// calibration, scripted by a fake vehicle over UDP loopback.


class SensorsCalibrationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void accelerometerFollowsTheSides();
    void startLineOfAnotherProtocolKeepsToTheLog_data();
    void startLineOfAnotherProtocolKeepsToTheLog();
    void compassShowsItsSidesAndRotates();
    void endings_data();
    void endings();
    void otherSystemsAreIgnored();
    void calibrationCommands_data();
    void calibrationCommands();
    void factoryReset();
    void largeVehicleCalibration_data();
    void largeVehicleCalibration();
    void calibrationPausesTheGimbal();

private:
    // Sends the lines as the vehicle's status texts and waits until the last is handled.
    void _say(const QList<QByteArray>& lines, int systemId = 1);
    bool _side(const char* side, const char* flag) const;

    std::unique_ptr<SetupVehicle>               _sv;
    std::unique_ptr<SensorsComponentController> _controller;
    PageItem    _log, _progress, _help;
    QQuickItem  _compass, _gyro, _accel, _airspeed, _level, _cancel, _orientations;
    int         _handled = 0;
};

void SensorsCalibrationTest::initTestCase()
{
    SetupTestFactory::instance()->plugin = new PX4FirmwarePlugin();
}

void SensorsCalibrationTest::init()
{
    _sv = std::make_unique<SetupVehicle>();
    _sv->add({ { "CAL_MAG_SIDES", MAV_PARAM_TYPE_INT32, 34 }, { "CAL_GYRO0_ID", MAV_PARAM_TYPE_INT32, 1 },
               { "SENS_BOARD_ROT", MAV_PARAM_TYPE_INT32, 0 } });
    QVERIFY(_sv->connect());
    WAIT_UNTIL(_sv->fixture.manager.activeVehicle() == _sv->vehicle, 5000);
    _controller = std::make_unique<SensorsComponentController>();
    QCOMPARE(_controller->vehicle(), _sv->vehicle);
    _controller->setProperty("statusLog", QVariant::fromValue<QQuickItem*>(&_log));
    _controller->setProperty("progressBar", QVariant::fromValue<QQuickItem*>(&_progress));
    _controller->setProperty("orientationCalAreaHelpText", QVariant::fromValue<QQuickItem*>(&_help));
    const QList<QPair<const char*, QQuickItem*>> buttons = {
        { "compassButton", &_compass }, { "gyroButton", &_gyro }, { "accelButton", &_accel }, { "airspeedButton", &_airspeed },
        { "levelButton", &_level }, { "cancelButton", &_cancel }, { "setOrientationsButton", &_orientations } };
    for (const auto& b : buttons) {
        QVERIFY(_controller->setProperty(b.first, QVariant::fromValue<QQuickItem*>(b.second)));
        b.second->setEnabled(true);
    }
    _log.lines.clear();
    _progress.value = -1;
    _help.text.clear();
    _handled = 0;
    connect(_sv->vehicle, &Vehicle::textMessageReceived, this, [this]() { ++_handled; });
}

void SensorsCalibrationTest::cleanup()
{
    _controller.reset();
    _sv.reset();
}

void SensorsCalibrationTest::_say(const QList<QByteArray>& lines, int systemId)
{
    for (const QByteArray& line : lines) {
        const int before = _handled;
        _sv->fake.sendMessage(setupStatusText(systemId, line));
        if (systemId == _sv->vehicle->id()) {
            WAIT_UNTIL(_handled > before, 3000);
        } else {
            QTest::qWait(200);
        }
    }
}

bool SensorsCalibrationTest::_side(const char* side, const char* flag) const
{
    return _controller->property(QByteArray("orientationCal") + side + "Side" + flag).toBool();
}

void SensorsCalibrationTest::accelerometerFollowsTheSides()
{
    QSignalSpy reset(_controller.get(), &SensorsComponentController::resetStatusTextArea);
    _controller->calibrateAccel();
    QVERIFY(!_cancel.isEnabled());
    _say({ "[cal] calibration started: 2 accel" });
    for (const char* side : { "Down", "UpsideDown", "Left", "Right", "NoseDown", "TailDown" }) {
        QVERIFY2(_side(side, "Visible") && !_side(side, "Done") && !_side(side, "InProgress"), side);
    }
    QVERIFY(_controller->property("showOrientationCalArea").toBool());
    QVERIFY(_cancel.isEnabled());
    QVERIFY(!_accel.isEnabled() && !_gyro.isEnabled() && !_orientations.isEnabled());
    QCOMPARE(_progress.value, 0.0);

    _say({ "[cal] back orientation detected" });
    QVERIFY(_side("TailDown", "InProgress"));
    QVERIFY(!_side("TailDown", "Rotate"));
    QCOMPARE(_help.text, QStringLiteral("Hold still in the current orientation"));
    _say({ "[cal] progress <45>" });
    QCOMPARE(static_cast<float>(_progress.value), 0.45f);
    _say({ "[cal] back side done, rotate to a different side" });
    QVERIFY(_side("TailDown", "Done"));
    QVERIFY(!_side("TailDown", "InProgress"));
    _say({ "[cal] back side already completed" });
    QVERIFY(_help.text.startsWith(QStringLiteral("Orientation already completed")));

    _say({ "[cal] calibration done: accel" });
    QCOMPARE(_progress.value, 1.0);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(_help.text, QStringLiteral("Calibration complete"));
    QVERIFY(_accel.isEnabled() && _gyro.isEnabled() && !_cancel.isEnabled());
    // Every line but the progress went to the log.
    QCOMPARE(_log.lines, (QStringList { "[cal] calibration started: 2 accel", "[cal] back orientation detected",
                                        "[cal] back side done, rotate to a different side", "[cal] back side already completed",
                                        "[cal] calibration done: accel" }));
    // Stopped: later texts are no longer followed.
    _say({ "[cal] calibration started: 2 gyro" });
    QCOMPARE(_log.lines.count(), 5);
}

void SensorsCalibrationTest::startLineOfAnotherProtocolKeepsToTheLog_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("version 1") << QByteArray("[cal] calibration started: 1 accel");
    QTest::newRow("no type") << QByteArray("[cal] calibration started: 2");
    QTest::newRow("two blanks") << QByteArray("[cal] calibration started: 2  accel");
}

void SensorsCalibrationTest::startLineOfAnotherProtocolKeepsToTheLog()
{
    QFETCH(QByteArray, line);
    _controller->calibrateAccel();
    _say({ line, "[cal] calibration done: accel" });
    QCOMPARE(_log.lines, (QStringList { QString::fromLatin1(line), "Unsupported calibration firmware version, using log",
                                        "[cal] calibration done: accel" }));
    QVERIFY(!_controller->property("showOrientationCalArea").toBool());
    QCOMPARE(_progress.value, -1.0);
}

void SensorsCalibrationTest::compassShowsItsSidesAndRotates()
{
    QSignalSpy magDone(_controller.get(), &SensorsComponentController::magCalComplete);
    _controller->calibrateCompass();
    _say({ "[cal] calibration started: 2 mag" });
    // CAL_MAG_SIDES 34: bits 1 and 5.
    QVERIFY(_side("Down", "Visible") && _side("NoseDown", "Visible"));
    for (const char* side : { "UpsideDown", "Left", "Right", "TailDown" }) {
        QVERIFY2(!_side(side, "Visible"), side);
    }
    _say({ "[cal] front orientation detected" });
    QVERIFY(_side("NoseDown", "InProgress") && _side("NoseDown", "Rotate"));
    QVERIFY(_help.text.startsWith(QStringLiteral("Rotate the vehicle continuously")));
    _say({ "[cal] calibration done: mag" });
    QCOMPARE(magDone.count(), 1);
}

void SensorsCalibrationTest::endings_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("cancelFirst");
    QTest::addColumn<QByteArray>("end");
    QTest::addColumn<int>("resets");
    QTest::addColumn<bool>("failureMessage");
    // The log's last line after the end (empty: the log is cleared, or not checked).
    QTest::addColumn<QString>("lastLine");

    // A cancel keeps the log, which ends with the vehicle's line and the result.
    QTest::newRow("cancelled on request") << QByteArray("accel") << true << QByteArray("[cal] calibration cancelled") << 0 << false
                                          << QStringLiteral("Calibration cancelled");
    QTest::newRow("cancelled by the vehicle") << QByteArray("accel") << false << QByteArray("[cal] calibration cancelled") << 0 << true
                                              << QStringLiteral("[cal] calibration cancelled");
    QTest::newRow("failed") << QByteArray("gyro") << false << QByteArray("[cal] calibration failed: motion") << 0 << true
                            << QStringLiteral("[cal] calibration failed: motion");
    QTest::newRow("level done") << QByteArray("level") << false << QByteArray("[cal] calibration done: level") << 0 << false
                                << QStringLiteral("[cal] calibration done: level");
    QTest::newRow("airspeed done") << QByteArray("airspeed") << false << QByteArray("[cal] calibration done: airspeed") << 0 << false
                                   << QStringLiteral("[cal] calibration done: airspeed");
    QTest::newRow("gyro done") << QByteArray("gyro") << false << QByteArray("[cal] calibration done: gyro") << 1 << false << QString();
}

void SensorsCalibrationTest::endings()
{
    QFETCH(QByteArray, type);
    QFETCH(bool, cancelFirst);
    QFETCH(QByteArray, end);
    QFETCH(int, resets);
    QFETCH(bool, failureMessage);
    QFETCH(QString, lastLine);

    QSignalSpy reset(_controller.get(), &SensorsComponentController::resetStatusTextArea);
    _controller->calibrateGyro();
    _say({ "[cal] calibration started: 2 " + type });
    if (cancelFirst) {
        _sv->fake.clearReceived();
        _controller->cancelCalibration();
        QVERIFY(_controller->property("waitingForCancel").toBool());
        QVERIFY(!_cancel.isEnabled());
        // The stop command: a calibration command with every parameter 0.
        WAIT_UNTIL(_sv->fake.commandCount(MAV_CMD_PREFLIGHT_CALIBRATION) > 0, 3000);
        const FakeVehicle::ReceivedCommand stop = _sv->fake.lastCommand(MAV_CMD_PREFLIGHT_CALIBRATION);
        QCOMPARE(stop.command, static_cast<uint16_t>(MAV_CMD_PREFLIGHT_CALIBRATION));
        QVERIFY(stop.param1 == 0 && stop.param2 == 0 && stop.param5 == 0 && stop.param6 == 0 && stop.param7 == 0);
    }
    _sv->host.appMessages.clear();
    _say({ end });
    QCOMPARE(reset.count(), resets);
    QCOMPARE(_sv->host.appMessages.contains(QStringLiteral("Calibration failed. Calibration log will be displayed.")), failureMessage);
    QVERIFY(!_controller->property("waitingForCancel").toBool());
    QVERIFY(!_controller->property("showOrientationCalArea").toBool() || !end.contains("cancelled"));
    QVERIFY(_gyro.isEnabled() && !_cancel.isEnabled());
    if (!lastLine.isEmpty()) {
        QVERIFY(!_log.lines.isEmpty());
        QCOMPARE(_log.lines.last(), lastLine);
        QVERIFY2(_log.lines.contains(QStringLiteral("[cal] calibration started: 2 ") + QString::fromLatin1(type)),
                 qPrintable(_log.lines.join(QLatin1Char('|'))));
    }
    if (cancelFirst) {
        // The result follows the vehicle's own line, once.
        QCOMPARE(_log.lines.count(QStringLiteral("Calibration cancelled")), 1);
        QCOMPARE(_log.lines.at(_log.lines.count() - 2), QString::fromLatin1(end));
    }
}

void SensorsCalibrationTest::otherSystemsAreIgnored()
{
    _controller->calibrateAccel();
    _say({ "[cal] calibration started: 2 accel" }, 7);
    QVERIFY(_log.lines.isEmpty());
    QVERIFY(!_controller->property("showOrientationCalArea").toBool());
}

void SensorsCalibrationTest::calibrationCommands_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QList<float>>("params");      // param1 .. param7

    QTest::newRow("gyro")     << "calibrateGyro"     << QList<float> { 1, 0, 0, 0, 0, 0, 0 };
    QTest::newRow("compass")  << "calibrateCompass"  << QList<float> { 0, 1, 0, 0, 0, 0, 0 };
    QTest::newRow("accel")    << "calibrateAccel"    << QList<float> { 0, 0, 0, 0, 1, 0, 0 };
    QTest::newRow("level")    << "calibrateLevel"    << QList<float> { 0, 0, 0, 0, 2, 0, 0 };
    QTest::newRow("airspeed") << "calibrateAirspeed" << QList<float> { 0, 0, 0, 0, 0, 1, 0 };
}

void SensorsCalibrationTest::calibrationCommands()
{
    QFETCH(QString, method);
    QFETCH(QList<float>, params);
    _sv->fake.clearReceived();
    QVERIFY(QMetaObject::invokeMethod(_controller.get(), method.toLatin1().constData()));
    WAIT_UNTIL(_sv->fake.commandCount(MAV_CMD_PREFLIGHT_CALIBRATION) == 1, 3000);
    QCOMPARE(_sv->fake.commandCount(MAV_CMD_PREFLIGHT_CALIBRATION), 1);
    const FakeVehicle::ReceivedCommand c = _sv->fake.lastCommand(MAV_CMD_PREFLIGHT_CALIBRATION);
    const QList<float> got = { c.param1, c.param2, c.param3, c.param4, static_cast<float>(c.param5),
                               static_cast<float>(c.param6), c.param7 };
    QCOMPARE(got, params);
    QCOMPARE(c.targetSystem, static_cast<uint8_t>(1));
}

void SensorsCalibrationTest::factoryReset()
{
    _sv->fake.clearReceived();
    _controller->resetFactoryParameters();
    WAIT_UNTIL(_sv->fake.commandCount(MAV_CMD_PREFLIGHT_STORAGE) == 1, 3000);
    const FakeVehicle::ReceivedCommand c = _sv->fake.lastCommand(MAV_CMD_PREFLIGHT_STORAGE);
    QCOMPARE(c.param1, 3.f);
    QCOMPARE(c.param2, -1.f);
    WAIT_UNTIL(!_sv->host.dialogs.isEmpty(), 3000);
    QCOMPARE(_sv->host.dialogs, QStringList { QStringLiteral("Reset successful: ") });

    FakeVehicle::CommandRule refuse;
    refuse.result = MAV_RESULT_DENIED;
    _sv->fake.setCommandRule(MAV_CMD_PREFLIGHT_STORAGE, refuse);
    _controller->resetFactoryParameters();
    WAIT_UNTIL(_sv->host.dialogs.count() == 2, 3000);
    QCOMPARE(_sv->host.dialogs.last(), QStringLiteral("Reset failed: "));
}

// The quick compass calibration of a large vehicle: one command with the heading and
// the position as the vehicle takes them (single floats), and the vehicle's
// answer in the calibration log.
void SensorsCalibrationTest::largeVehicleCalibration_data()
{
    QTest::addColumn<double>("heading");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("logged");

    QTest::newRow("accepted") << 271.5 << 47.3977419 << 8.5455938 << int(MAV_RESULT_ACCEPTED)
                              << "Large vehicle configuration success!";
    QTest::newRow("north, southern and western hemisphere") << 0.0 << -33.8688197 << -151.2092955
                                                            << int(MAV_RESULT_ACCEPTED) << "Large vehicle configuration success!";
    QTest::newRow("denied") << 90.0 << 47.3977419 << 8.5455938 << int(MAV_RESULT_DENIED)
                            << "Large vehicle configuration failed!";
    QTest::newRow("failed") << 359.9 << 1.0e-7 << 179.9999999 << int(MAV_RESULT_FAILED)
                            << "Large vehicle configuration failed!";
}

void SensorsCalibrationTest::largeVehicleCalibration()
{
    QFETCH(double, heading);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(int, result);
    QFETCH(QString, logged);

    FakeVehicle::CommandRule rule;
    rule.result = static_cast<MAV_RESULT>(result);
    _sv->fake.setCommandRule(MAV_CMD_FIXED_MAG_CAL_YAW, rule);
    _sv->fake.clearReceived();
    _controller->sendLargeVehicleCalMessage(heading, latitude, longitude);
    WAIT_UNTIL(_log.lines.size() == 1, 5000);
    QCOMPARE(_sv->fake.commandCount(MAV_CMD_FIXED_MAG_CAL_YAW), 1);
    const FakeVehicle::ReceivedCommand c = _sv->fake.lastCommand(MAV_CMD_FIXED_MAG_CAL_YAW);
    QVERIFY(!c.commandInt);
    QCOMPARE(c.targetSystem, static_cast<uint8_t>(1));
    QCOMPARE(c.targetComponent, static_cast<uint8_t>(1));
    QCOMPARE(c.param1, static_cast<float>(heading));
    QCOMPARE(c.param2, 0.f);    // every compass
    QCOMPARE(c.param3, static_cast<float>(latitude));
    QCOMPARE(c.param4, static_cast<float>(longitude));
    const QRegularExpression line(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] ") + QRegularExpression::escape(logged) + QStringLiteral("$"));
    QVERIFY2(line.match(_log.lines.first()).hasMatch(), qPrintable(_log.lines.first()));
}

QTEST_MAIN(SensorsCalibrationTest)

// While the page says a sensor calibration runs, the vehicle's gimbal is not steered
// from the station; once it says the calibration is over, it is steered again.
void SensorsCalibrationTest::calibrationPausesTheGimbal()
{
    // The vehicle gets a gimbal that this station controls.
    auto gimbal = std::make_unique<FakeGimbal>(&_sv->fake);
    // The vehicle goes before the gimbal whose handlers it holds.
    const auto vehicleFirst = qScopeGuard([this]() {
        _controller.reset();
        _sv.reset();
    });
    gimbal->setPrimaryControl(255, 190);
    gimbal->start(100);
    GimbalManager* manager = _sv->vehicle->gimbalManager();
    QVERIFY(manager);
    auto inControl = [manager]() {
        GimbalDeviceInformation* device = manager->gimbalDevices().value(FakeGimbal::kComponentId);
        return manager->hasGimbal() && device && device->controlState() == GimbalDeviceInformation::ControlStateInControl;
    };
    WAIT_UNTIL(inControl(), 5000);
    QVERIFY(inControl());

    _controller->setSensorCalibrationActive(true);
    manager->centerGimbal();                // level: would arrive first had it gone out
    _controller->setSensorCalibrationActive(false);
    manager->toNadir();                     // straight down
    WAIT_UNTIL(!gimbal->setAttitudes().isEmpty(), 5000);
    QVERIFY(!gimbal->setAttitudes().isEmpty());
    // The first attitude the gimbal was asked for is the one after the calibration:
    // pitch -90 degrees, w = cos 45 degrees.
    const float w = gimbal->setAttitudes().first().q[0];
    QVERIFY2(qAbs(w - 0.70710678f) < 1e-3f, qPrintable(QString::number(w)));
    gimbal->stop();
}

#include "tst_SensorsCalibration.moc"
