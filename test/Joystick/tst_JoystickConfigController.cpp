// The joystick calibration wizard on SDL virtual sticks moved by a script: the steps it
// runs for the axes there are, what it learns and writes into the joystick, the stick
// pictures per transmitter mode, dead bands, and what a cancel leaves behind.

#include <QSignalSpy>
#include <QtTest>

#include "CustomFirmwarePlugin.h"
#include "JoystickConfigController.h"
#include "JoystickManager.h"
#include "JoystickTestSupport.h"
#include "VehicleTestSupport.h"
#include "VirtualPad.h"

namespace {

VirtualPad::Shape plainStick(int axes)
{
    return VirtualPad::Shape::plainStick(axes);
}

// One pad, the joystick manager that found it, and a controller on it.
struct CalibrationBench
{
    // Attaches the pad first, so that init() finds it, and hands the services over before init()
    // runs. The name check matters on a machine with other devices: a bench whose manager picked
    // something else reports false instead of testing the wrong stick. The controller is created
    // last, when there is an active joystick for it to read.
    bool start(const QString& name, int axes)
    {
        if (!pad.attach(name, plainStick(axes))) {
            return false;
        }
        manager.setServices(&fixture.manager);
        manager.init();
        if (!manager.activeJoystick() || manager.activeJoystick()->name() != name) {
            return false;
        }
        controller = std::make_unique<JoystickConfigController>(&manager, &fixture.manager);
        controller->start();
        return true;
    }

    // Asks the manager anew on each call, so the result follows a change of the active joystick. A
    // test that needs the earlier one must keep the pointer itself.
    Joystick* joystick() const { return manager.activeJoystick(); }

    // Until the polling thread has the device open and its values arrive.
    bool waitForValues()
    {
        QSignalSpy values(controller.get(), &JoystickConfigController::axisValueChanged);
        return values.count() > 0 || values.wait(3000);
    }

    // Holds the stick at a value until the wizard moves on from the step it is in.
    bool holdUntilNextStep(int axis, int value)
    {
        const int step = controller->stepIndex();
        pad.setAxis(axis, value);
        QElapsedTimer waited;
        waited.start();
        while (controller->stepIndex() == step && waited.elapsed() < 4000) {
            QTest::qWait(20);
        }
        return controller->stepIndex() != step;
    }

    // The controller goes first because it was given pointers to both managers, then the pad is
    // detached while the joystick manager still exists. The remaining members follow after the
    // body, in reverse order of declaration.
    ~CalibrationBench()
    {
        controller.reset();
        pad.detach();
    }

    // The order counts: the fixture is declared first and so destroyed last, after the joystick
    // manager that was given a pointer to its vehicle manager.
    VehicleFixture  fixture;
    VirtualPad      pad;
    JoystickManager manager { nullptr, nullptr };
    std::unique_ptr<JoystickConfigController> controller;
};

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row.
class JoystickConfigControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void scriptedStickCalibratesFourAxes();
    void moveThresholdStartsDetection_data();
    void moveThresholdStartsDetection();
    void tooFewAxes_data();
    void tooFewAxes();
    void stickPicturesFollowTheMode_data();
    void stickPicturesFollowTheMode();
    void deadBands();
    void cancelLeavesTheStoredCalibration();
    void calibratesWhileAVehicleConnects();
    void withoutAJoystick();
    void unpluggedWhileCalibrating();
    void otherJoystickChosenWhileCalibrating();
};

// Qt Test calls this after each test function and after each data row. Joysticks keep their
// bindings in QSettings, and without the clearing a later test could start from what an earlier
// one stored.
void JoystickConfigControllerTest::cleanup()
{
    QSettings().clear();
}

void JoystickConfigControllerTest::scriptedStickCalibratesFourAxes()
{
    CalibrationBench bench;
    QVERIFY(bench.start(QStringLiteral("Calibrated stick"), 4));
    JoystickConfigController& controller = *bench.controller;
    QCOMPARE(controller.endStateText(), QStringLiteral("All settings have been captured.\nClick Next to enable the joystick."));
    QVERIFY(!controller.calibrating());
    QCOMPARE(controller.transmitterMode(), 2);

    // Collects the steps in the order they are shown. A text change within the same step adds
    // nothing, and neither does one that comes while no calibration runs, such as the emptying of
    // the text at the end.
    QList<int> steps;
    connect(&controller, &JoystickConfigController::statusTextChanged, this, [&]() {
        if (controller.calibrating() && (steps.isEmpty() || steps.last() != controller.stepIndex())) {
            steps << controller.stepIndex();
        }
    });
    // Roll on axis 0, pitch on axis 1 (up gives lower values), throttle on axis 2
    // (the same), yaw on axis 3; the sticks rest slightly off centre.
    bench.pad.setAxis(0, 120);
    bench.pad.setAxis(1, -80);
    bench.pad.setAxis(2, 0);
    bench.pad.setAxis(3, 40);
    // Gives the polling time to deliver the resting values; they become the centres when the
    // second click takes the trims.
    QTest::qWait(100);
    // The first click opens step 0, where the sticks rest and Next stays enabled. The second takes
    // the trims and goes to step 1; from there the stick moves carry the wizard on, which is why
    // Next is disabled.
    controller.nextButtonClicked();
    QVERIFY(controller.calibrating());
    QVERIFY(controller.nextEnabled());
    QVERIFY(bench.joystick()->calibrationMode());
    QTest::qWait(100);
    controller.nextButtonClicked();                         // trims taken
    QCOMPARE(controller.stepIndex(), 1);
    QVERIFY(!controller.nextEnabled());

    // Up is sent as a negative value. The wizard was told to expect "up", so the sign it sees
    // tells it that this axis is reversed. The axis is not known beforehand either: the one that
    // moves becomes the throttle.
    QVERIFY(bench.holdUntilNextStep(2, -32767));            // throttle up
    QVERIFY(bench.holdUntilNextStep(2, 32767));             // throttle down
    bench.pad.setAxis(2, 0);
    QVERIFY(bench.holdUntilNextStep(3, 32767));             // yaw right
    // One lower than the other ends, the lowest value of a signed 16-bit axis. It has to come
    // through unclipped, as the last check of this test shows.
    QVERIFY(bench.holdUntilNextStep(3, -32768));            // yaw left
    bench.pad.setAxis(3, 40);
    QVERIFY(bench.holdUntilNextStep(0, 32000));             // roll right
    QVERIFY(bench.holdUntilNextStep(0, -32000));            // roll left
    bench.pad.setAxis(0, 120);
    QVERIFY(bench.holdUntilNextStep(1, -32767));            // pitch up
    QVERIFY(bench.holdUntilNextStep(1, 32767));             // pitch down
    // The ninth hold waits for the pitch stick to come back instead of going out. The value is the
    // trim taken from axis 1 at the start, not 0.
    QVERIFY(bench.holdUntilNextStep(1, -80));               // back to centre
    // Four axes: no gimbal steps, straight to the end.
    QCOMPARE(controller.statusText(), controller.endStateText());
    // Two clicks and nine holds: the second click goes from 0 to 1, the first eight holds go from
    // 1 to 9, and the ninth jumps from 9 to 14. The numbers 10 to 13 are passed over with four
    // axes.
    QCOMPARE(steps, QList<int>({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14 }));
    QVERIFY(controller.throttleAxisMapped() && controller.yawAxisMapped() && controller.rollAxisMapped()
            && controller.pitchAxisMapped());
    // Throttle up and pitch up were sent as -32767, so both count as reversed; roll right was sent
    // as +32000, so roll does not.
    QCOMPARE(controller.throttleAxisReversed(), 1);
    QCOMPARE(controller.pitchAxisReversed(), 1);
    QCOMPARE(controller.rollAxisReversed(), 0);
    QVERIFY(!controller.gimbalPitchAxisMapped());

    // The click at the end step hands the result to the joystick. It also leaves calibration mode
    // and enables the joystick, so the checks below read from the joystick and no longer from the
    // wizard.
    controller.nextButtonClicked();                         // written
    QVERIFY(!controller.calibrating());
    QVERIFY(controller.statusText().isEmpty());
    Joystick* joystick = bench.joystick();
    QVERIFY(!joystick->calibrationMode());
    QVERIFY(joystick->enabled());
    QVERIFY(joystick->calibrated());
    QCOMPARE(joystick->getFunctionAxis(Joystick::rollFunction), 0);
    QCOMPARE(joystick->getFunctionAxis(Joystick::pitchFunction), 1);
    QCOMPARE(joystick->getFunctionAxis(Joystick::throttleFunction), 2);
    QCOMPARE(joystick->getFunctionAxis(Joystick::yawFunction), 3);
    const Joystick::Calibration_t throttle = joystick->getCalibration(2);
    // The limits are the furthest values the axis reached, and the centre is its trim. Roll shows
    // this best: it went to 32000 and -32000 and rested at 120, and these three numbers come back,
    // not the full axis range.
    QCOMPARE(throttle.min, -32767);
    QCOMPARE(throttle.max, 32767);
    QCOMPARE(throttle.center, 0);
    QVERIFY(throttle.reversed);
    const Joystick::Calibration_t roll = joystick->getCalibration(0);
    QCOMPARE(roll.min, -32000);
    QCOMPARE(roll.max, 32000);
    QCOMPARE(roll.center, 120);
    QVERIFY(!roll.reversed);
    QCOMPARE(joystick->getCalibration(3).min, -32768);
}

void JoystickConfigControllerTest::moveThresholdStartsDetection_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("detected");
    // The stick rests at 0, so the value is also the distance moved. Half of 32768 is 16384: that
    // value is enough, and one less is not.
    QTest::newRow("just short of half the range") << 16383 << false;
    QTest::newRow("half the range") << 16384 << true;
}

void JoystickConfigControllerTest::moveThresholdStartsDetection()
{
    QFETCH(int, value);
    QFETCH(bool, detected);
    CalibrationBench bench;
    QVERIFY(bench.start(QStringLiteral("Threshold stick"), 4));
    JoystickConfigController& controller = *bench.controller;
    controller.nextButtonClicked();
    QTest::qWait(80);
    controller.nextButtonClicked();
    QCOMPARE(controller.stepIndex(), 1);
    bench.pad.setAxis(2, value);
    // A fixed wait, since one row has to show that nothing happens. It must be longer than the
    // wizard needs to accept a held stick, or the row that expects detection would fail.
    QTest::qWait(1500);
    // One comparison serves both rows: the step is 2 exactly when detection is expected, otherwise
    // the wizard is still at 1. The throttle axis is known as soon as step 1 ends, before the
    // stick has been moved the other way.
    QCOMPARE(controller.stepIndex() == 2, detected);
    QCOMPARE(controller.throttleAxisMapped(), detected);
}

void JoystickConfigControllerTest::tooFewAxes_data()
{
    QTest::addColumn<int>("axes");
    QTest::addColumn<bool>("gimbalOnly");
    QTest::addColumn<QString>("message");
    QTest::newRow("three axes") << 3 << false << QStringLiteral("Detected 3 joystick axes. To operate PX4, you need at least 4 axes.");
    // Three axes draw no message when the joystick is assigned to the gimbal; the minimum of four
    // holds for flying the vehicle.
    QTest::newRow("three axes for the gimbal") << 3 << true << QString();
    QTest::newRow("four axes") << 4 << false << QString();
}

void JoystickConfigControllerTest::tooFewAxes()
{
    QFETCH(int, axes);
    QFETCH(bool, gimbalOnly);
    QFETCH(QString, message);
    CalibrationBench bench;
    QVERIFY(bench.start(QStringLiteral("Few axes"), axes));
    // Set on the joystick after the controller has started. The controller has to report it
    // without another start(), and camera zoom is offered along with it.
    bench.joystick()->setAssignedToGimbal(gimbalOnly);
    JoystickConfigController& controller = *bench.controller;
    QCOMPARE(controller.assignedToGimbal(), gimbalOnly);
    QCOMPARE(controller.hasCameraZoom(), gimbalOnly);
    controller.nextButtonClicked();
    // The list is compared as a whole, so a second message or an unexpected one fails as well. The
    // message does not stop the calibration, unlike the case of no joystick at all in
    // withoutAJoystick().
    QCOMPARE(bench.fixture.host.appMessages, message.isEmpty() ? QStringList() : QStringList({ message }));
    QVERIFY(bench.waitForValues());
    // The calibration runs with the steps the axes allow.
    QVERIFY(controller.calibrating());
    QCOMPARE(controller.stepIndex(), 0);
    controller.cancelButtonClicked();
    QVERIFY(!controller.calibrating());
    QVERIFY(!bench.joystick()->calibrationMode());
}

// The four numbers are x and y of the left stick, then x and y of the right one. Centred sticks
// are at 0.25, 0.5 and 0.75, 0.5. A stick pushed up has the smaller y of 0.3084, in second place
// when the throttle is on the left (modes 2 and 4) and in fourth place when it is on the right
// (modes 1 and 3).
void JoystickConfigControllerTest::stickPicturesFollowTheMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<qreal>>("throttleUp");
    QTest::newRow("mode 1: right stick") << 1 << QList<qreal>({ 0.25, 0.5, 0.75, 0.3084 });
    QTest::newRow("mode 2: left stick") << 2 << QList<qreal>({ 0.25, 0.3084, 0.75, 0.5 });
    QTest::newRow("mode 3: right stick") << 3 << QList<qreal>({ 0.25, 0.5, 0.75, 0.3084 });
    QTest::newRow("mode 4: left stick") << 4 << QList<qreal>({ 0.25, 0.3084, 0.75, 0.5 });
}

void JoystickConfigControllerTest::stickPicturesFollowTheMode()
{
    QFETCH(int, mode);
    QFETCH(QList<qreal>, throttleUp);
    CalibrationBench bench;
    QVERIFY(bench.start(QStringLiteral("Mode stick"), 4));
    JoystickConfigController& controller = *bench.controller;
    QSignalSpy modeChanged(&controller, &JoystickConfigController::transmitterModeChanged);
    controller.setTransmitterMode(mode);
    QCOMPARE(controller.transmitterMode(), mode);
    QCOMPARE(bench.joystick()->getTXMode(), mode);
    // The signal may come more than once, so only the last value counts. It is expected in the row
    // for mode 2 as well, although the wizard already starts in that mode.
    QVERIFY(modeChanged.count() >= 1);
    QCOMPARE(modeChanged.last().first().toInt(), mode);
    // Out of range: nothing changes.
    controller.setTransmitterMode(5);
    QCOMPARE(controller.transmitterMode(), mode);

    QCOMPARE(controller.stickPositions(), QList<qreal>({ 0.25, 0.5, 0.75, 0.5 }));
    // Two clicks reach step 1, throttle up, the first step whose picture depends on the mode.
    controller.nextButtonClicked();
    QTest::qWait(60);
    controller.nextButtonClicked();
    QCOMPARE(controller.stickPositions(), throttleUp);
    // The gimbal picture is the same in all four rows; the transmitter mode has no effect on it.
    QCOMPARE(controller.gimbalPositions(), QList<qreal>({ 0.5, 0.5, 0.5, 0.3 }));
    // No mode change while calibrating.
    controller.setTransmitterMode(mode == 1 ? 2 : 1);
    QCOMPARE(controller.transmitterMode(), mode);
    controller.cancelButtonClicked();
    QCOMPARE(controller.stickPositions(), QList<qreal>({ 0.25, 0.5, 0.75, 0.5 }));
    // Ends each row on mode 2, the mode that scriptedStickCalibratesFourAxes() and
    // withoutAJoystick() expect to find.
    bench.joystick()->setTXMode(2);
}

void JoystickConfigControllerTest::deadBands()
{
    CalibrationBench bench;
    QVERIFY(bench.start(QStringLiteral("Dead band stick"), 4));
    JoystickConfigController& controller = *bench.controller;
    QSignalSpy deadbands(&controller, &JoystickConfigController::axisDeadbandChanged);
    QSignalSpy toggled(&controller, &JoystickConfigController::deadbandToggled);
    // Switched on before the first click, because the noise is measured in step 0, while the
    // sticks are meant to be at rest.
    controller.setDeadbandToggle(true);
    QVERIFY(controller.deadbandToggle());
    QCOMPARE(toggled.count(), 1);

    // Noise of ±200 while the sticks rest gives a dead band of 110 % of it.
    controller.nextButtonClicked();
    // The axis swings to both sides of 0 and the larger distance counts: 200 * 1.1 = 220. The
    // waits let each value be polled before the next one replaces it.
    bench.pad.setAxis(1, 200);
    QTest::qWait(150);
    bench.pad.setAxis(1, -200);
    QTest::qWait(150);
    QCOMPARE(controller.axisCalibration(1).deadband, 220);
    controller.cancelButtonClicked();

    // A value from the page goes to the joystick as the dead band the page shows:
    // never negative, never above the axis range.
    struct Case { int value; int expected; };
    // The sign is dropped first and the limit applied after that: -500 becomes 500, and -40000
    // becomes 40000 and then 32767. 32766 lies just below the limit and stays as it is.
    for (const Case& c : { Case { 300, 300 }, Case { -500, 500 }, Case { -40000, 32767 }, Case { 32766, 32766 } }) {
        // Emptied for each value, so that the count of one and first() refer to the call that
        // follows.
        deadbands.clear();
        // No calibration is running here. The value reaches the joystick at once, without the
        // final Next that a calibration needs.
        controller.setDeadbandValue(2, c.value);
        QCOMPARE(bench.joystick()->getCalibration(2).deadband, c.expected);
        QCOMPARE(controller.axisCalibration(2).deadband, c.expected);
        QCOMPARE(deadbands.count(), 1);
        QCOMPARE(deadbands.first().at(1).toInt(), c.expected);
    }
    // Outside the axes: nothing.
    controller.setDeadbandValue(4, 100);
    controller.setDeadbandValue(-1, 100);
}

void JoystickConfigControllerTest::cancelLeavesTheStoredCalibration()
{
    CalibrationBench bench;
    QVERIFY(bench.start(QStringLiteral("Cancelled stick"), 4));
    Joystick* joystick = bench.joystick();
    // Only the reversed flag differs from the defaults, which is enough to recognise the stored
    // calibration again after the cancel.
    Joystick::Calibration_t reversedAxis;
    reversedAxis.reversed = true;
    joystick->setCalibration(1, reversedAxis);
    joystick->setFunctionAxis(Joystick::rollFunction, 0);
    joystick->setFunctionAxis(Joystick::pitchFunction, 1);
    JoystickConfigController& controller = *bench.controller;
    // The bench has already started the controller once, before these bindings existed. A second
    // start() makes it read them from the joystick.
    controller.start();
    QVERIFY(controller.rollAxisMapped());
    QCOMPARE(controller.pitchAxisReversed(), 1);

    // A calibration starts from nothing ...
    controller.nextButtonClicked();
    QVERIFY(!controller.rollAxisMapped());
    QCOMPARE(controller.pitchAxisReversed(), 0);
    QTest::qWait(60);
    controller.nextButtonClicked();
    QVERIFY(bench.holdUntilNextStep(2, 32767));
    QVERIFY(controller.throttleAxisMapped());
    // ... and a cancel leaves what the joystick holds.
    controller.cancelButtonClicked();
    QVERIFY(!controller.calibrating());
    QVERIFY(controller.rollAxisMapped());
    QCOMPARE(controller.pitchAxisReversed(), 1);
    // Axis 2 was moved and mapped in the wizard, but the joystick was never given a calibration
    // for it, so its maximum is still that of a default Calibration_t.
    QCOMPARE(joystick->getCalibration(2).max, Joystick::Calibration_t().max);
    QVERIFY(!joystick->calibrationMode());
}

void JoystickConfigControllerTest::calibratesWhileAVehicleConnects()
{
    // A vehicle heard but without its parameters: the joystick's own start waits for it.
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    CalibrationBench bench;
    // Gives the link a local port to send to. Port 0 lets the system choose a free one, which
    // localPort() then names; nothing reads what arrives.
    QUdpSocket sink;
    QVERIFY(sink.bind(QHostAddress(QHostAddress::LocalHost), 0));
    LinkInterface* link = bench.fixture.addUdpLink(QStringLiteral("sink"), sink.localPort());
    QVERIFY(link);
    // Sends the protocol's signal directly, as if a heartbeat had been received. The 3 is the
    // vehicle's id, used to look it up on the next line.
    emit bench.fixture.protocol.vehicleHeartbeatInfo(link, 3, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    Vehicle* vehicle = bench.fixture.manager.getVehicleById(3);
    QVERIFY(vehicle);
    QTRY_COMPARE(bench.fixture.manager.activeVehicle(), vehicle);
    QVERIFY(!vehicle->isValid());
    // The bench starts only now, so that the manager finds the joystick while a vehicle without
    // parameters is active. With the order turned round, the state checked below, an active
    // joystick that is not being polled, would not be set up.
    QVERIFY(bench.start(QStringLiteral("Early stick"), 4));
    Joystick* joystick = bench.joystick();
    QVERIFY(!joystick->isRunning());

    JoystickConfigController& controller = *bench.controller;
    controller.nextButtonClicked();
    // The click starts the polling that the vehicle still holds back; without it no value would
    // reach the wizard. QTRY_VERIFY is needed because the start takes a moment.
    QTRY_VERIFY(joystick->isRunning());
    QTest::qWait(80);
    controller.nextButtonClicked();
    QVERIFY(bench.holdUntilNextStep(2, 32767));
    QVERIFY(controller.throttleAxisMapped());

    // Cancelled: the polling started for the calibration ends, the vehicle's start still waits.
    controller.cancelButtonClicked();
    QTRY_VERIFY(!joystick->isRunning());
}

// Does without the bench, whose start() needs a pad. The manager is never initialised and so has
// no active joystick. The controller is declared last and destroyed first, ahead of the two
// objects it points to.
void JoystickConfigControllerTest::withoutAJoystick()
{
    VehicleFixture fixture;
    JoystickManager manager(nullptr, nullptr);
    JoystickConfigController controller(&manager, &fixture.manager);
    QCOMPARE(controller.endStateText(), QStringLiteral("All settings have been captured.\nClick Next to enable the joystick."));
    controller.nextButtonClicked();
    QCOMPARE(fixture.host.appMessages,
             QStringList({ QStringLiteral("Detected 0 joystick axes. To operate PX4, you need at least 4 axes.") }));
    QVERIFY(!controller.calibrating());
    // Nothing to work on: the settings stay as they are.
    controller.setDeadbandToggle(true);
    QVERIFY(!controller.deadbandToggle());
    // Mode 3 is a valid mode, so it is the missing joystick that keeps the mode at 2.
    controller.setTransmitterMode(3);
    QCOMPARE(controller.transmitterMode(), 2);
    controller.setDeadbandValue(0, 100);
    controller.cancelButtonClicked();
    QVERIFY(controller.statusText().isEmpty());
}

void JoystickConfigControllerTest::unpluggedWhileCalibrating()
{
    CalibrationBench bench;
    QVERIFY(bench.start(QStringLiteral("Unplugged stick"), 4));
    JoystickConfigController& controller = *bench.controller;
    QSignalSpy calibrating(&controller, &JoystickConfigController::calibratingChanged);
    controller.nextButtonClicked();
    QVERIFY(controller.calibrating());
    // Makes sure the device is open and delivering before it is pulled out, so the test covers a
    // calibration in progress and not one still starting.
    QVERIFY(bench.waitForValues());
    bench.pad.detach();
    QTRY_VERIFY_WITH_TIMEOUT(!bench.manager.activeJoystick(), 5000);
    // The calibration ends with its joystick.
    QVERIFY(!controller.calibrating());
    QVERIFY(controller.statusText().isEmpty());
    QVERIFY(!controller.nextEnabled());
    // Once for the start and once for the end; a repeated end would be counted here.
    QCOMPARE(calibrating.count(), 2);
    QVERIFY(!controller.hasGimbalPitch());
}

void JoystickConfigControllerTest::otherJoystickChosenWhileCalibrating()
{
    // The calibration ends with the joystick it ran on: that joystick leaves
    // calibration mode (it flies again once chosen), and the wizard shows the new one.
    VirtualPad second;
    // Attached before the bench starts, so that the manager finds both pads; start() then insists
    // that the first one is active. Six axes against four make the two easy to tell apart: the
    // wizard offers gimbal pitch and yaw with six and no gimbal pitch with four.
    QVERIFY(second.attach(QStringLiteral("Second stick"), plainStick(6)));
    CalibrationBench bench;
    QVERIFY(bench.start(QStringLiteral("First stick"), 4));
    JoystickConfigController& controller = *bench.controller;
    // Kept because bench.joystick() returns the second pad after the switch, while the first one
    // still has to be asked whether it left calibration mode.
    Joystick* first = bench.joystick();
    controller.nextButtonClicked();
    QVERIFY(controller.calibrating());
    QVERIFY(first->calibrationMode());
    QVERIFY(!controller.hasGimbalPitch());

    // Made after the calibration has started, so what it counts comes from the switch.
    QSignalSpy calibrating(&controller, &JoystickConfigController::calibratingChanged);
    QVERIFY(bench.manager.setActiveJoystickName(QStringLiteral("Second stick")));
    QCOMPARE(bench.joystick()->name(), QStringLiteral("Second stick"));
    QVERIFY(!controller.calibrating());
    QVERIFY(calibrating.count() >= 1);
    QVERIFY(controller.statusText().isEmpty());
    QVERIFY(!controller.nextEnabled());
    QVERIFY(!first->calibrationMode());
    QVERIFY(!bench.joystick()->calibrationMode());
    QVERIFY(controller.hasGimbalPitch());
    QVERIFY(controller.hasGimbalYaw());

    // A new calibration runs on the chosen joystick only.
    controller.nextButtonClicked();
    QVERIFY(controller.calibrating());
    QVERIFY(bench.joystick()->calibrationMode());
    QVERIFY(!first->calibrationMode());
    controller.cancelButtonClicked();
    second.detach();
}

// Runs the tests with a QCoreApplication: an event loop for signals and timers, but no display.
// The moc file is included after it because the class with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(JoystickConfigControllerTest)
#include "tst_JoystickConfigController.moc"
