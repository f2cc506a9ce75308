// A joystick flying a vehicle: the sticks of an SDL virtual device become
// MANUAL_CONTROL messages that reach a fake vehicle over UDP loopback.

#include <QSignalSpy>
#include <QtTest>

#include "FakeParameterServer.h"
#include "JoystickTestSupport.h"
#include "ParameterCache.h"
#include "ParameterManager.h"
#include "VehicleTestSupport.h"
#include "VirtualPad.h"

namespace {

// The fake vehicle and the station's vehicle for it; becomes valid on loadParameters().
struct JoystickStation
{
    // Members are built in the order they are declared, not in the order of this list. `cacheDir`
    // must therefore stay above `cache`, which takes its path, and `fake` above `server`, which
    // keeps working on it.
    JoystickStation()
        : fake(1, 1)
        , server(&fake)
        , cache(QDir(cacheDir.path()), 10)
    {
        server.addGeneratedParameters(1, 20);
        // The connect sequence stops at its first request (AUTOPILOT_VERSION, accepted
        // and never sent): the vehicle becomes ready only when a test loads parameters.
        fake.setMessageRequestRule(MAVLINK_MSG_ID_AUTOPILOT_VERSION, FakeVehicle::MessageRequestRule{ false, MAV_RESULT_ACCEPTED });
        // The qualified name is needed because the struct has its own connect(), which would hide
        // the Qt function. The lambda captures `this`, so the station must stay at the address
        // where it was built.
        QObject::connect(&fake, &FakeVehicle::messageReceived, &fake, [this](int, mavlink_message_t message) {
            // Other traffic from the station is skipped. `controls` and `senders` grow together,
            // so the last entry of one belongs to the last entry of the other.
            if (message.msgid == MAVLINK_MSG_ID_MANUAL_CONTROL) {
                mavlink_manual_control_t control;
                mavlink_msg_manual_control_decode(&message, &control);
                controls << control;
                // The sender's ids come from the message header. The payload only names the
                // vehicle addressed, which is `control.target`.
                senders << qMakePair(int(message.sysid), int(message.compid));
            }
        });
    }

    // Call it first: loadParameters() dereferences `vehicle`, which stays null until the wait here
    // succeeds. It returns false both when the link cannot be made and when no vehicle turns up,
    // so tests wrap it in QVERIFY.
    bool connect()
    {
        if (!fixture.connectVehicle(fake, QStringLiteral("joystick"))) {
            return false;
        }
        fake.startHeartbeats(100);
        vehicle = fixture.waitForVehicle(1);
        return vehicle != nullptr;
    }

    // Needs a successful connect(). The station's temporary cache is handed to the manager before
    // the check begins. The return value reads isValid() afresh after the wait, so a vehicle that
    // did not become ready gives false.
    bool loadParameters()
    {
        ParameterManager* manager = vehicle->parameterManager();
        manager->setParameterCache(&cache);
        manager->checkParamCache(0);
        WAIT_UNTIL(vehicle->isValid(), 20000);
        return vehicle->isValid();
    }

    VehicleFixture                  fixture;
    QTemporaryDir                   cacheDir;
    FakeVehicle                     fake;
    FakeParameterServer             server;
    ParameterCache                  cache;
    // Null until connect() has found the vehicle. The station does not delete it.
    Vehicle*                        vehicle = nullptr;
    QList<mavlink_manual_control_t> controls;
    QList<QPair<int, int>>          senders;
};

// Must run before the Discovered object is built, because a joystick takes its layout from the
// settings when it is made. The values land under "Joysticks/<name>/<key>".
void storeJoystick(const QString& name, const QVariantMap& values)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Joysticks"));
    settings.beginGroup(name);
    // A calibrated, enabled stick: roll, pitch, yaw, throttle on axes 0 to 3.
    const QVariantMap base { { "Enabled", true }, { "Calibrated4", true }, { "RollAxis", 0 }, { "PitchAxis", 1 },
                             { "YawAxis", 2 }, { "ThrottleAxis", 3 } };
    for (auto it = base.cbegin(); it != base.cend(); ++it) {
        settings.setValue(it.key(), it.value());
    }
    // Written after the base values, so a test can override one of them by passing the same key.
    // With an empty map the stick gets just the base layout.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        settings.setValue(it.key(), it.value());
    }
}

} // namespace

// The class holds no data. Each test builds its own station, pad and settings, so the tests do not
// depend on the order they run in. Qt Test calls the private slots by name, pairing a function
// with its `_data` table.
class JoystickManualControlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void sticksBecomeManualControl_data();
    void sticksBecomeManualControl();
    void sendsAtTheAxisFrequency();
    void waitsForTheVehicleToBeReady();
    void stoppedWhileWaitingStaysStopped();
    void stopsSendingWhenPollingStops();
    void uncalibratedStickSendsNothing();
    void accumulatorsArePerJoystick();
};

// A failure here makes Qt Test skip the test functions, so none of them has to check SDL again.
void JoystickManualControlTest::initTestCase()
{
    QVERIFY2(JoystickSDL::init(), SDL_GetError());
}

// Qt Test runs this after each row, not just after each function. storeJoystick() only adds keys,
// so without it the `Axis0Rev` of the reversed roll row would still be there for the rows after
// it.
void JoystickManualControlTest::cleanup()
{
    JoystickTestEnvironment::clearSettings();
}

// Axes are given as roll, pitch, yaw, throttle and the spare axis, while the expected values start
// with pitch (x) and then roll (y). In the "all four sticks" row -9831 / 32767 is -0.3 and gives y
// = -300. The throttle's 6554 is 0.2 of the half travel, and (0.2 + 1) / 2 gives z = 600.
void JoystickManualControlTest::sticksBecomeManualControl_data()
{
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QList<int>>("axes");       // raw values of axes 0 to 4
    QTest::addColumn<QList<int>>("pressed");    // buttons held
    QTest::addColumn<QList<int>>("expected");   // x, y, z, r, buttons, extensions, aux3

    const QList<int> centred { 0, 0, 0, 0, 0 };
    QTest::newRow("centred sticks, throttle down") << QVariantMap() << QList<int>({ 0, 0, 0, -32768, 0 }) << QList<int>()
                                                   << QList<int>({ 0, 0, 0, 0, 0, 0, 0 });
    QTest::newRow("throttle centred is half") << QVariantMap() << centred << QList<int>() << QList<int>({ 0, 0, 500, 0, 0, 0, 0 });
    QTest::newRow("throttle full") << QVariantMap() << QList<int>({ 0, 0, 0, 32767, 0 }) << QList<int>()
                                   << QList<int>({ 0, 0, 1000, 0, 0, 0, 0 });
    // Pitch 0.7, roll −0.3, throttle 0.6 of the stick's travel, yaw 0.2.
    QTest::newRow("all four sticks") << QVariantMap() << QList<int>({ -9831, 22938, 6554, 6554, 0 }) << QList<int>()
                                     << QList<int>({ 700, -300, 600, 200, 0, 0, 0 });
    // Half stick is 0.5. The expected value agrees with 0.5 × 0.5³ + 0.5 × 0.5 = 0.3125, cut to
    // 312.
    QTest::newRow("exponential") << QVariantMap({ { "Exponential", -0.5 } }) << QList<int>({ 16384, 0, 0, 0, 0 })
                                 << QList<int>() << QList<int>({ 0, 312, 500, 0, 0, 0, 0 });
    // The same curve with 0.005 would give about 0.498, so 498. Expecting exactly 500 shows that
    // the stick stays linear.
    QTest::newRow("exponential too small to act") << QVariantMap({ { "Exponential", -0.005 } })
                                                  << QList<int>({ 16384, 0, 0, 0, 0 }) << QList<int>()
                                                  << QList<int>({ 0, 500, 500, 0, 0, 0, 0 });
    // 900 lies inside the band of 1000. Without the band it would come out as 900 / 32767, about
    // 27.
    QTest::newRow("dead band applied") << QVariantMap({ { "Deadband", true }, { "Axis0Deadbnd", 1000 } })
                                       << QList<int>({ 900, 0, 0, 0, 0 }) << QList<int>() << QList<int>({ 0, 0, 500, 0, 0, 0, 0 });
    QTest::newRow("reversed roll") << QVariantMap({ { "Axis0Rev", true } }) << QList<int>({ 32767, 0, 0, 0, 0 })
                                   << QList<int>() << QList<int>({ 0, -1000, 500, 0, 0, 0, 0 });
    // Centre-zero throttle on a vehicle that has it: below centre is no throttle.
    QTest::newRow("centre-zero throttle, stick down") << QVariantMap({ { "ThrottleMode", 0 } })
                                                      << QList<int>({ 0, 0, 0, -16384, 0 }) << QList<int>()
                                                      << QList<int>({ 0, 0, 0, 0, 0, 0, 0 });
    // Half up gives 500 here. In the default mode, where the whole travel counts, the same stick
    // would give (0.5 + 1) / 2, so 750.
    QTest::newRow("centre-zero throttle, stick up") << QVariantMap({ { "ThrottleMode", 0 } })
                                                    << QList<int>({ 0, 0, 0, 16384, 0 }) << QList<int>()
                                                    << QList<int>({ 0, 0, 500, 0, 0, 0, 0 });
    // Only buttons 0 to 15 fit in the word.
    QTest::newRow("buttons") << QVariantMap() << centred << QList<int>({ 2, 15, 17 })
                             << QList<int>({ 0, 0, 500, 0, 0x8004, 0, 0 });
    // Bit 4 of the extensions (0x10) marks aux3 as valid in MANUAL_CONTROL. 16384 is half of the
    // axis and gives 500.
    QTest::newRow("axis on AUX 3") << QVariantMap({ { "Axis4Aux", 3 } }) << QList<int>({ 0, 0, 0, 0, 16384 }) << QList<int>()
                                   << QList<int>({ 0, 0, 500, 0, 0, 0x10, 500 });
    // The expected value is +1000, not -1000: the reversal is not applied to the value sent on an
    // AUX channel.
    QTest::newRow("reversed axis on AUX 3") << QVariantMap({ { "Axis4Aux", 3 }, { "Axis4Rev", true } })
                                            << QList<int>({ 0, 0, 0, 0, 32767 }) << QList<int>()
                                            << QList<int>({ 0, 0, 500, 0, 0, 0x10, 1000 });
}

void JoystickManualControlTest::sticksBecomeManualControl()
{
    QFETCH(QVariantMap, settings);
    QFETCH(QList<int>, axes);
    QFETCH(QList<int>, pressed);
    QFETCH(QList<int>, expected);

    // Locals are destroyed in reverse order, so the joysticks in `found` go before the station
    // whose manager and vehicle they use. Keep the station first.
    JoystickStation station;
    QVERIFY(station.connect());
    QVERIFY(station.loadParameters());

    VirtualPad pad;
    // Five axes leave axis 4 free for the AUX rows, and 20 buttons make button 17 a real button of
    // the device.
    QVERIFY(pad.attach(QStringLiteral("Flight stick"), VirtualPad::Shape::plainStick(5, 20)));
    for (int axis = 0; axis < axes.size(); ++axis) {
        pad.setAxis(axis, axes[axis]);
    }
    // Buttons 2 and 15 set bits 2 and 15, so 0x0004 + 0x8000 = 0x8004. Button 17 has no bit there,
    // and the check of `buttons2` shows that it is not sent in the second word either.
    for (int button : pressed) {
        pad.setButton(button, true);
    }
    storeJoystick(QStringLiteral("Flight stick"), settings);

    Discovered found(&station.fixture.manager);
    JoystickSDL* joystick = found["Flight stick"];
    QVERIFY(joystick->calibrated());
    joystick->startPolling(station.vehicle);
    QVERIFY(joystick->isRunning());

    // The first messages may predate the first device read.
    QTRY_VERIFY(station.controls.size() >= 3);
    const mavlink_manual_control_t control = station.controls.last();
    // The order must match that of the `expected` column.
    const QList<int> got { control.x, control.y, control.z, control.r, control.buttons, control.enabled_extensions, control.aux3 };
    QCOMPARE(got, expected);
    QCOMPARE(int(control.target), 1);
    QCOMPARE(station.senders.last(), qMakePair(255, 190));
    QCOMPARE(int(control.buttons2), 0);

    // The test waits for polling to end before the locals it uses go out of scope.
    joystick->stopPolling();
    QTRY_VERIFY(!joystick->isRunning());
}

// Counts messages in one-second windows. 25 Hz gives 25 and 10 Hz gives 10. The bounds allow one
// extra message at the edge of a window and more below, for timers that fire late.
void JoystickManualControlTest::sendsAtTheAxisFrequency()
{
    JoystickStation station;
    QVERIFY(station.connect());
    QVERIFY(station.loadParameters());
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Rate stick"), VirtualPad::Shape::plainStick()));
    storeJoystick(QStringLiteral("Rate stick"), {});
    Discovered found(&station.fixture.manager);
    JoystickSDL* joystick = found["Rate stick"];
    joystick->startPolling(station.vehicle);
    // Nothing was stored for the frequency, so this is the default.
    QCOMPARE(joystick->axisFrequency(), 25.f);

    // Sent whether or not the sticks move: about every 40 ms, then every 100 ms.
    QTRY_VERIFY(!station.controls.isEmpty());
    // Polling is known to run by now, so the window does not include its start-up time.
    station.controls.clear();
    QTest::qWait(1000);
    QVERIFY2(station.controls.size() >= 18 && station.controls.size() <= 26, qPrintable(QString::number(station.controls.size())));

    joystick->setAxisFrequency(10);
    // Lets an interval begun at the old rate run out before the count starts.
    QTest::qWait(100);
    station.controls.clear();
    QTest::qWait(1000);
    QVERIFY2(station.controls.size() >= 7 && station.controls.size() <= 11, qPrintable(QString::number(station.controls.size())));
    joystick->stopPolling();
    QTRY_VERIFY(!joystick->isRunning());
}

// The request to poll is made once, before the vehicle is ready. It has to be remembered, because
// nothing calls startPolling() again after the parameters arrive.
void JoystickManualControlTest::waitsForTheVehicleToBeReady()
{
    JoystickStation station;
    QVERIFY(station.connect());
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Early stick"), VirtualPad::Shape::plainStick()));
    storeJoystick(QStringLiteral("Early stick"), {});
    Discovered found(&station.fixture.manager);
    JoystickSDL* joystick = found["Early stick"];

    joystick->startPolling(station.vehicle);
    QVERIFY(!joystick->isRunning());
    QTest::qWait(200);
    QVERIFY(station.controls.isEmpty());

    QVERIFY(station.loadParameters());
    QTRY_VERIFY(joystick->isRunning());
    QTRY_VERIFY(!station.controls.isEmpty());
    joystick->stopPolling();
    QTRY_VERIFY(!joystick->isRunning());
}

void JoystickManualControlTest::stoppedWhileWaitingStaysStopped()
{
    JoystickStation station;
    QVERIFY(station.connect());
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Waiting stick"), VirtualPad::Shape::plainStick()));
    storeJoystick(QStringLiteral("Waiting stick"), {});
    Discovered found(&station.fixture.manager);
    JoystickSDL* joystick = found["Waiting stick"];
    joystick->startPolling(station.vehicle);
    QVERIFY(!joystick->isRunning());
    // Stopped before the vehicle is ready: its readiness starts nothing.
    joystick->stopPolling();
    QVERIFY(station.loadParameters());
    // A wrong start could come late, so the test has to allow it some time. At 25 Hz, 300 ms would
    // hold seven messages.
    QTest::qWait(300);
    QVERIFY(!joystick->isRunning());
    QVERIFY(station.controls.isEmpty());
}

void JoystickManualControlTest::stopsSendingWhenPollingStops()
{
    JoystickStation station;
    QVERIFY(station.connect());
    QVERIFY(station.loadParameters());
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Stop stick"), VirtualPad::Shape::plainStick()));
    storeJoystick(QStringLiteral("Stop stick"), {});
    Discovered found(&station.fixture.manager);
    JoystickSDL* joystick = found["Stop stick"];
    joystick->startPolling(station.vehicle);
    QTRY_VERIFY(!station.controls.isEmpty());
    joystick->stopPolling();
    QTRY_VERIFY(!joystick->isRunning());
    // Messages sent just before the stop may still be on their way over UDP. They get 100 ms to
    // arrive and are then dropped, so the second wait sees only messages sent after the stop.
    QTest::qWait(100);
    station.controls.clear();
    QTest::qWait(300);
    QVERIFY(station.controls.isEmpty());
}

void JoystickManualControlTest::uncalibratedStickSendsNothing()
{
    JoystickStation station;
    QVERIFY(station.connect());
    QVERIFY(station.loadParameters());
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Raw stick"), VirtualPad::Shape::plainStick()));
    // Enabled but never calibrated: polling disables it.
    QSettings settings;
    // storeJoystick() is not used here, because it would also store `Calibrated4` as true.
    settings.setValue(QStringLiteral("Joysticks/Raw stick/Enabled"), true);
    Discovered found(&station.fixture.manager);
    JoystickSDL* joystick = found["Raw stick"];
    QVERIFY(!joystick->calibrated());
    QSignalSpy enabled(joystick, &Joystick::enabledChanged);
    joystick->startPolling(station.vehicle);
    // Checked without waiting: the stick must already be disabled when startPolling() returns.
    QCOMPARE(enabled.count(), 1);
    QVERIFY(!joystick->enabled());
    QTest::qWait(300);
    QVERIFY(station.controls.isEmpty());
    joystick->stopPolling();
    QTRY_VERIFY(!joystick->isRunning());
}

void JoystickManualControlTest::accumulatorsArePerJoystick()
{
    JoystickStation station;
    QVERIFY(station.connect());
    QVERIFY(station.loadParameters());
    VirtualPad climbing, resting;
    QVERIFY(climbing.attach(QStringLiteral("Climbing"), VirtualPad::Shape::plainStick()));
    QVERIFY(resting.attach(QStringLiteral("Resting"), VirtualPad::Shape::plainStick()));
    // Axis 3 is the throttle in the stored layout. The resting pad's axes are left untouched.
    climbing.setAxis(3, 32767);
    const QVariantMap accumulate { { "ThrottleMode", 0 }, { "Accumulator", true } };
    storeJoystick(QStringLiteral("Climbing"), accumulate);
    storeJoystick(QStringLiteral("Resting"), accumulate);
    Discovered found(&station.fixture.manager);

    // Lives in the test's thread. With queued connections the lambdas run in that thread's event
    // loop, so the two floats need no lock.
    QObject receiver;
    float climbingThrottle = 0;
    float restingThrottle = 0;
    connect(found["Climbing"], &Joystick::axisValues, &receiver,
            [&](float, float, float, float throttle) { climbingThrottle = throttle; }, Qt::QueuedConnection);
    connect(found["Resting"], &Joystick::axisValues, &receiver,
            [&](float, float, float, float throttle) { restingThrottle = throttle; }, Qt::QueuedConnection);
    found["Climbing"]->startPolling(station.vehicle);
    found["Resting"]->startPolling(station.vehicle);

    // Full stick moves one accumulator by 0.04 a step; the other pad's stays put.
    QTRY_VERIFY(climbingThrottle >= 0.5f);
    // Thirteen steps of 0.04 reach 0.52, about half a second at 25 Hz. An accumulator shared by
    // the two joysticks would have moved this value as well.
    QCOMPARE(restingThrottle, 0.f);
    found["Climbing"]->stopPolling();
    found["Resting"]->stopPolling();
    QTRY_VERIFY(!found["Climbing"]->isRunning() && !found["Resting"]->isRunning());
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(JoystickManualControlTest)
#include "tst_JoystickManualControl.moc"
