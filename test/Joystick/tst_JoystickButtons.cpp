// Joystick buttons on an SDL virtual stick: the action catalogue for the vehicle, the
// press state machine (single, repeat, double, long, combination, hold-to-fire), the
// actions' signals, AUX channels in MANUAL_CONTROL, and the button keys of the settings.

#include <QSignalSpy>
#include <QtTest>

#include "FakeGimbal.h"
#include "FakeParameterServer.h"
#include "GimbalDeviceInformation.h"
#include "GimbalManager.h"
#include "Joystick/JoystickActions.h"
#include "JoystickTestSupport.h"
#include "ParameterCache.h"
#include "ParameterManager.h"
#include "QmlObjectListModel.h"
#include "VehicleTestSupport.h"
#include "VirtualPad.h"

namespace {

// Joins a fake vehicle, its parameter server and a private parameter cache with the vehicle
// fixture, so that a test gets a complete vehicle from one start() call. Tests then attach a
// VirtualPad, store its settings, build Discovered and start polling. MANUAL_CONTROL messages that
// reach the fake end up in lastControl and controls, where the AUX test reads them.
struct ButtonStation
{
    // The initialisers use fake and cacheDir, so both members have to stay declared before server
    // and cache. Destruction runs the other way round: the cache and the server go before the
    // vehicle and the directory they were built on.
    ButtonStation() : fake(1, 1), server(&fake), cache(QDir(cacheDir.path()), 10)
    {
        server.addGeneratedParameters(1, 20);
        // The lambda writes to members through this, so a station has to stay where it was built.
        // With fake as the context object, the connection ends when the fake vehicle is destroyed.
        QObject::connect(&fake, &FakeVehicle::messageReceived, &fake, [this](int, mavlink_message_t message) {
            if (message.msgid == MAVLINK_MSG_ID_MANUAL_CONTROL) {
                mavlink_manual_control_t control;
                mavlink_msg_manual_control_decode(&message, &control);
                // Only the newest message is kept, so tests poll for the value they want with
                // QTRY_COMPARE and don't count on seeing each message.
                lastControl = control;
                ++controls;
            }
        });
    }

    // Brings the vehicle up in order: link, heartbeats, discovery of vehicle 1, then the
    // parameters. It returns false as soon as the link or the vehicle fails to come, which is why
    // callers wrap it in QVERIFY before they touch vehicle.
    bool start()
    {
        if (!fixture.connectVehicle(fake, QStringLiteral("buttons"))) {
            return false;
        }
        fake.startHeartbeats(100);
        vehicle = fixture.waitForVehicle(1);
        if (!vehicle) {
            return false;
        }
        // The temporary cache has to be set before checkParamCache(), so that the lookup goes to
        // this station's own directory and not to files left by another run.
        vehicle->parameterManager()->setParameterCache(&cache);
        vehicle->parameterManager()->checkParamCache(0);
        WAIT_UNTIL(vehicle->isValid(), 20000);
        // Asks again after the wait of up to 20 seconds, so the caller learns the state the
        // vehicle really reached.
        return vehicle->isValid();
    }

    VehicleFixture              fixture;
    // Removed from the disk with the station, so each station starts with an empty cache
    // directory.
    QTemporaryDir               cacheDir;
    FakeVehicle                 fake;
    FakeParameterServer         server;
    ParameterCache              cache;
    // Null until start() has found the vehicle, and still null if start() failed before that.
    Vehicle*                    vehicle = nullptr;
    // Zeroed until the first message. A test that waits for aux3 to be -1000 therefore can't pass
    // on the initial value, but one that waits for 0 could, so controls is checked first.
    mavlink_manual_control_t    lastControl {};
    int                         controls = 0;
};

// Eight buttons give the valid indexes 0 to 7. The tests lean on this: bindingsPersistAndReload()
// expects 8 entries, and invalidButtonsChangeNothing() uses 8 as the first index out of range.
VirtualPad::Shape stick()
{
    return VirtualPad::Shape::plainStick(4, 8);
}

// Writes the settings of a calibrated, enabled joystick. The name has to equal the one given to
// pad.attach(), because it forms the settings group, and the call has to come before Discovered is
// built so that the joystick finds the keys. cleanup() removes them again.
void storeCalibrated(const QString& name)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Joysticks/") + name);
    // Each of the four axes gets one role, 0 to 3, with none shared. The keys are distinct, so the
    // order in which the loop writes them doesn't matter.
    const QVariantMap base { { "Enabled", true }, { "Calibrated4", true }, { "RollAxis", 0 }, { "PitchAxis", 1 },
                             { "YawAxis", 2 }, { "ThrottleAxis", 3 } };
    for (auto it = base.cbegin(); it != base.cend(); ++it) {
        settings.setValue(it.key(), it.value());
    }
}

// The actions a joystick fired, in order, as the main thread receives them.
class ActionLog : public QObject
{
public:
    // Connect it after the bindings are made and before the first press. The queued connections
    // carry each signal from the polling thread to the thread of the log, so entries needs no
    // lock, but nothing is added until that thread runs its event loop. The log keeps the order of
    // the signals, not their times.
    explicit ActionLog(Joystick* joystick)
    {
        // Builds a slot for signals whose arguments don't matter. The inner lambda holds its own
        // copy of the text, since the reference ends with the call to log(). For example,
        // log("triggerCamera") gives a slot that appends exactly that word.
        auto log = [this](const QString& text) { return [this, text]() { entries << text; }; };
        connect(joystick, &Joystick::triggerCamera, this, log("triggerCamera"), Qt::QueuedConnection);
        connect(joystick, &Joystick::toggleCameraMode, this, log("toggleCameraMode"), Qt::QueuedConnection);
        connect(joystick, &Joystick::emergencyStop, this, log("emergencyStop"), Qt::QueuedConnection);
        connect(joystick, &Joystick::stopContinuousZoom, this, log("stopContinuousZoom"), Qt::QueuedConnection);
        connect(joystick, &Joystick::setNadirGimbal, this, log("setNadirGimbal"), Qt::QueuedConnection);
        connect(joystick, &Joystick::stopContinuousGimbalPitch, this, log("stopContinuousGimbalPitch"), Qt::QueuedConnection);
        // A bool is formatted as a number, so arming is logged as "setArmed(1)" and disarming as
        // "setArmed(0)".
        connect(joystick, &Joystick::setArmed, this, [this](bool arm) { entries << QStringLiteral("setArmed(%1)").arg(arm); },
                Qt::QueuedConnection);
        connect(joystick, &Joystick::stepZoom, this, [this](int d) { entries << QStringLiteral("stepZoom(%1)").arg(d); },
                Qt::QueuedConnection);
        connect(joystick, &Joystick::startContinuousZoom, this,
                [this](int d) { entries << QStringLiteral("startContinuousZoom(%1)").arg(d); }, Qt::QueuedConnection);
        connect(joystick, &Joystick::setFlightMode, this,
                [this](const QString& mode) { entries << QStringLiteral("setFlightMode(%1)").arg(mode); }, Qt::QueuedConnection);
        // Whole doubles are printed without decimals: -90.0 and 0.0 become
        // "setGimbalPitchYaw(-90,0)", the form the expected lists use.
        connect(joystick, &Joystick::setGimbalPitchYaw, this,
                [this](double p, double y) { entries << QStringLiteral("setGimbalPitchYaw(%1,%2)").arg(p).arg(y); },
                Qt::QueuedConnection);
        // Logs only a pitch other than zero with a yaw of zero; other calls are dropped. No row of
        // pressPatterns_data() expects a "tracker" entry, so one that appears makes its row fail.
        connect(joystick, &Joystick::manualControlGimbal, this,
                [this](double p, double y) { if (p != 0 && y == 0) entries << QStringLiteral("tracker(%1)").arg(p); },
                Qt::QueuedConnection);
    }
    QStringList entries;
};

} // namespace

// Each test builds its own pad and joystick, and all but the one for invalid buttons a
// ButtonStation too, so no state passes between them except through QSettings, which cleanup()
// clears. Qt Test pairs a slot with the _data slot of the same name and runs it once per row.
class JoystickButtonsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void catalogueFollowsTheVehicle();
    void catalogueFollowsTheAdvancedInterface();
    void pressPatterns_data();
    void pressPatterns();
    void auxButtonDrivesItsChannel();
    void bindingsPersistAndReload();
    void repeatOnlyWhereTheActionAllowsIt();
    void auxChannelHasOneSource();
    void invalidButtonsChangeNothing();
    void gimbalPresetSentOncePerPress_data();
    void gimbalPresetSentOncePerPress();
};

// Runs once before the tests. The virtual sticks need SDL running, and a failure here makes Qt
// Test skip the test functions, with SDL's own error text as the reason.
void JoystickButtonsTest::initTestCase()
{
    QVERIFY2(JoystickSDL::init(), SDL_GetError());
}

// Runs after each test function and each data row, failed ones included. pressPatterns() uses the
// name "Buttons" in every row, so without this the bindings of one row would still be stored for
// the next.
void JoystickButtonsTest::cleanup()
{
    JoystickTestEnvironment::clearSettings();
}

// Compares the catalogue with what the vehicle offers. With n flight modes it holds n + 32
// entries, and n + 50 once the advanced interface adds its 18.
void JoystickButtonsTest::catalogueFollowsTheVehicle()
{
    ButtonStation station;
    QVERIFY(station.start());
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Catalogue"), stick()));
    storeCalibrated(QStringLiteral("Catalogue"));
    Discovered found(&station.fixture.manager);
    JoystickSDL* joystick = found["Catalogue"];
    // The spy has to exist before startPolling(), because the catalogue is built during that call.
    // More than one rebuild is accepted here.
    QSignalSpy changed(joystick, &Joystick::assignableActionsChanged);
    joystick->startPolling(station.vehicle);
    QVERIFY(changed.count() >= 1);

    // The flight modes the vehicle offers for joysticks come first (the kit's test binds one).
    const QStringList modes = station.vehicle->joystickFlightModes();
    QCOMPARE(joystick->assignableActions()->count(), modes.size() + 32);
    const QStringList titles = joystick->assignableActionTitles();
    QCOMPARE(titles.first(), QStringLiteral("No Action"));
    QCOMPARE(titles.count(QStringLiteral("No Action")), 2);
    // The two angles keep their order in the list: 45° stands before 90°.
    QVERIFY(titles.indexOf(QStringLiteral("Gimbal Pitch 45°")) < titles.indexOf(QStringLiteral("Gimbal Pitch 90°")));
    QVERIFY(!titles.contains(QStringLiteral("Gimbal Up")));
    QVERIFY(!titles.contains(QStringLiteral("VTOL: Fixed Wing")));
    QVERIFY(joystick->getAssignableAction(QStringLiteral("Step Zoom In"))->canRepeat());
    QVERIFY(!joystick->getAssignableAction(QStringLiteral("Toggle Arm"))->canRepeat());
    // The lookup needs the exact title. An unknown one, such as "arm" in lower case, gives null,
    // so callers have to check the result.
    QVERIFY(!joystick->getAssignableAction(QStringLiteral("arm")));

    // The advanced interface adds its entries at the next rebuild.
    station.fixture.host.advancedUI = true;
    // Setting the flag alone rebuilds nothing; the vehicle's signal does. The count is compared
    // straight after the emit, without an event loop, so the rebuild has to happen within the
    // signal.
    emit station.vehicle->flightModesChanged();
    QCOMPARE(joystick->assignableActions()->count(), modes.size() + 32 + 18);
    QVERIFY(joystick->assignableActionTitles().contains(QStringLiteral("Gimbal Up")));
    joystick->stopPolling();
    // stopPolling() may return while the thread still runs. The wait keeps the joystick, the pad
    // and the station alive until the thread has ended; leaving the function destroys them in that
    // order.
    QTRY_VERIFY(!joystick->isRunning());
}

// Here the catalogue has to follow the host's switch directly, since a disabled joystick hears
// nothing from the vehicle.
void JoystickButtonsTest::catalogueFollowsTheAdvancedInterface()
{
    ButtonStation station;
    QVERIFY(station.start());
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Switched"), stick()));
    // Calibrated but switched off: the setup page still offers its catalogue, and the
    // vehicle's own signals are not connected to a disabled joystick.
    storeCalibrated(QStringLiteral("Switched"));
    // Has to follow storeCalibrated(), which writes true under the same key.
    QSettings().setValue(QStringLiteral("Joysticks/Switched/Enabled"), false);
    Discovered found(&station.fixture.manager);
    JoystickSDL* joystick = found["Switched"];
    joystick->startPolling(station.vehicle);
    QVERIFY(!joystick->enabled());
    const int fixed = station.vehicle->joystickFlightModes().size() + 32;
    QCOMPARE(joystick->assignableActions()->count(), fixed);

    // Created after startPolling(), so the rebuild made there isn't counted and the switch has to
    // account for exactly one signal.
    QSignalSpy changed(joystick, &Joystick::assignableActionsChanged);
    station.fixture.host.switchAdvancedUI(true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(joystick->assignableActions()->count(), fixed + 18);
    QVERIFY(joystick->assignableActionTitles().contains(QStringLiteral("Gripper Open")));

    // Switching back takes out the same 18 entries: from fixed + 18 to fixed.
    station.fixture.host.switchAdvancedUI(false);
    QCOMPARE(joystick->assignableActions()->count(), fixed);
    QVERIFY(!joystick->assignableActionTitles().contains(QStringLiteral("Gripper Open")));
    joystick->stopPolling();
    QTRY_VERIFY(!joystick->isRunning());
}

// Each row is a small script: setup lines bind the buttons, press lines move them in real time.
// Waits are in milliseconds and stay well clear of the time limits they test, so a slow machine
// doesn't tip a row over. The final wait leaves room for an action that should not come.
void JoystickButtonsTest::pressPatterns_data()
{
    QTest::addColumn<QStringList>("setup");     // "bind b name", "second b name", "long b", "double b", "combo b1 b2 name", "repeat b"
    QTest::addColumn<QStringList>("presses");   // "down b", "up b", "wait ms"
    QTest::addColumn<QStringList>("expected");  // fired actions in order

    QTest::newRow("single press") << QStringList({ "bind 0 Trigger Camera" })
                                  << QStringList({ "down 0", "wait 150", "up 0", "wait 150" })
                                  << QStringList({ "triggerCamera" });
    // Holding for 700 ms without a repeat still gives one entry.
    QTest::newRow("held, no repeat") << QStringList({ "bind 0 Trigger Camera" })
                                     << QStringList({ "down 0", "wait 700", "up 0", "wait 150" })
                                     << QStringList({ "triggerCamera" });
    // A repeat asked for an action that must not repeat is refused.
    QTest::newRow("toggle arm held with repeat asked") << QStringList({ "bind 0 Toggle Arm", "repeat 0" })
                                                       << QStringList({ "down 0", "wait 1000", "up 0", "wait 150" })
                                                       << QStringList({ "setArmed(1)" });
    // The press starts the zoom with direction -1 and the release stops it, so one press gives two
    // entries.
    QTest::newRow("continuous zoom") << QStringList({ "bind 1 Continuous Zoom Out" })
                                     << QStringList({ "down 1", "wait 150", "up 1", "wait 150" })
                                     << QStringList({ "startContinuousZoom(-1)", "stopContinuousZoom" });
    QTest::newRow("NADIR has no release") << QStringList({ "bind 1 NADIR" })
                                          << QStringList({ "down 1", "wait 150", "up 1", "wait 150" })
                                          << QStringList({ "setNadirGimbal", "startContinuousZoom(-1)" });
    // The title gives the angle as a positive number, but the signal carries it as a negative
    // pitch with yaw 0. The release adds no entry.
    QTest::newRow("gimbal pitch 90") << QStringList({ "bind 1 Gimbal Pitch 90°" })
                                     << QStringList({ "down 1", "wait 150", "up 1", "wait 150" })
                                     << QStringList({ "setGimbalPitchYaw(-90,0)" });
    QTest::newRow("gimbal pitch 45") << QStringList({ "bind 1 Gimbal Pitch 45°" })
                                     << QStringList({ "down 1", "wait 150", "up 1", "wait 150" })
                                     << QStringList({ "setGimbalPitchYaw(-45,0)" });
    QTest::newRow("step zoom release does nothing") << QStringList({ "bind 1 Step Zoom In" })
                                                    << QStringList({ "down 1", "wait 150", "up 1", "wait 150" })
                                                    << QStringList({ "stepZoom(1)" });
    // Ending the flight takes a deliberate hold: a tap does nothing.
    QTest::newRow("terminate tapped") << QStringList({ "bind 2 Terminate" })
                                      << QStringList({ "down 2", "wait 200", "up 2", "wait 300" }) << QStringList();
    // Together with the tapped row this brackets the hold time: 200 ms is too short, 1200 ms is
    // enough.
    QTest::newRow("terminate held") << QStringList({ "bind 2 Terminate" })
                                    << QStringList({ "down 2", "wait 1200", "up 2", "wait 150" })
                                    << QStringList({ "emergencyStop" });
    // The primary must not fire first: during the hold the joystick can't yet know which of the
    // two is meant, so only the secondary appears.
    QTest::newRow("long press fires the secondary")
        << QStringList({ "bind 3 Trigger Camera", "second 3 Toggle Camera Mode", "long 3" })
        << QStringList({ "down 3", "wait 1200", "up 3", "wait 150" }) << QStringList({ "toggleCameraMode" });
    // After 200 ms the press can no longer become a long one once the button is up, so the primary
    // fires.
    QTest::newRow("short press of a long button fires the primary")
        << QStringList({ "bind 3 Trigger Camera", "second 3 Toggle Camera Mode", "long 3" })
        << QStringList({ "down 3", "wait 200", "up 3", "wait 150" }) << QStringList({ "triggerCamera" });
    // A continuous action on a button with a secondary type stops with the release.
    QTest::newRow("continuous zoom on a long button stops")
        << QStringList({ "bind 3 Continuous Zoom In", "second 3 Trigger Camera", "long 3" })
        << QStringList({ "down 3", "wait 200", "up 3", "wait 150" })
        << QStringList({ "startContinuousZoom(1)", "stopContinuousZoom" });
    QTest::newRow("continuous zoom on a double button stops while held")
        << QStringList({ "bind 3 Continuous Zoom In", "second 3 Trigger Camera", "double 3" })
        << QStringList({ "down 3", "wait 600", "up 3", "wait 150" })
        << QStringList({ "startContinuousZoom(1)", "stopContinuousZoom" });
    // The second press begins 160 ms after the first (80 down, 80 up). The last 500 ms would show
    // a primary still pending from the first press.
    QTest::newRow("double press fires the secondary")
        << QStringList({ "bind 4 Trigger Camera", "second 4 Toggle Camera Mode", "double 4" })
        << QStringList({ "down 4", "wait 80", "up 4", "wait 80", "down 4", "wait 80", "up 4", "wait 500" })
        << QStringList({ "toggleCameraMode" });
    // The primary can only fire once no second press can follow, so the row waits 600 ms after the
    // release.
    QTest::newRow("single press of a double button waits its window")
        << QStringList({ "bind 4 Trigger Camera", "second 4 Toggle Camera Mode", "double 4" })
        << QStringList({ "down 4", "wait 80", "up 4", "wait 600" }) << QStringList({ "triggerCamera" });
    // 60 ms between the presses counts as together. Neither button's own action may appear, though
    // both are bound.
    QTest::newRow("combination fires once")
        << QStringList({ "bind 5 Trigger Camera", "bind 6 Step Zoom In", "combo 5 6 Toggle Camera Mode" })
        << QStringList({ "down 5", "wait 60", "down 6", "wait 300", "up 5", "up 6", "wait 150" })
        << QStringList({ "toggleCameraMode" });
    // 350 ms between the presses is too long for a combination, so each button fires its own
    // action in the order pressed: 5, then 6. The window lies between 60 and 350 ms.
    QTest::newRow("presses too far apart fire their own")
        << QStringList({ "bind 5 Trigger Camera", "bind 6 Step Zoom In", "combo 5 6 Toggle Camera Mode" })
        << QStringList({ "down 5", "wait 350", "down 6", "wait 350", "up 5", "up 6", "wait 150" })
        << QStringList({ "triggerCamera", "stepZoom(1)" });
}

// Runs one row: applies the setup lines to a polling joystick, plays the presses on the pad and
// compares the log with the expected list, order and number included.
void JoystickButtonsTest::pressPatterns()
{
    QFETCH(QStringList, setup);
    QFETCH(QStringList, presses);
    QFETCH(QStringList, expected);

    ButtonStation station;
    QVERIFY(station.start());
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Buttons"), stick()));
    storeCalibrated(QStringLiteral("Buttons"));
    Discovered found(&station.fixture.manager);
    JoystickSDL* joystick = found["Buttons"];
    joystick->startPolling(station.vehicle);
    QVERIFY(joystick->isRunning());

    // The lines run in order, and "bind" has to come before "long", "double" or "repeat" for the
    // same button, because a button without an action refuses such a type. A word that matches no
    // branch is passed over without an error.
    for (const QString& line : setup) {
        const QStringList words = line.split(QLatin1Char(' '));
        const int button = words.value(1).toInt();
        if (words[0] == QLatin1String("bind")) {
            // Action names contain spaces, so the words from the third on are joined again: "bind
            // 1 Gimbal Pitch 90°" gives button 1 and "Gimbal Pitch 90°". The last argument picks
            // the primary action, false in the next branch the secondary.
            joystick->setButtonAction(button, words.mid(2).join(QLatin1Char(' ')), true);
        } else if (words[0] == QLatin1String("second")) {
            joystick->setButtonAction(button, words.mid(2).join(QLatin1Char(' ')), false);
        } else if (words[0] == QLatin1String("long")) {
            joystick->setButtonLong(button, true);
        } else if (words[0] == QLatin1String("double")) {
            joystick->setButtonDouble(button, true);
        } else if (words[0] == QLatin1String("repeat")) {
            joystick->setButtonRepeat(button, true);
        } else if (words[0] == QLatin1String("combo")) {
            // The name starts one word later here: "combo 5 6 Toggle Camera Mode" gives button 5,
            // partner 6 and the words from the fourth on.
            joystick->setButtonCombo(button, words[2].toInt(), words.mid(3).join(QLatin1Char(' ')), true);
        }
    }

    ActionLog log(joystick);
    for (const QString& step : presses) {
        const QStringList words = step.split(QLatin1Char(' '));
        if (words[0] == QLatin1String("wait")) {
            // qWait() keeps the event loop running, so queued actions reach the log during the
            // waits; a plain sleep would hold them back.
            QTest::qWait(words[1].toInt());
        } else {
            // Anything but "wait" moves a button: "down" presses it, any other word releases it.
            pad.setButton(words[1].toInt(), words[0] == QLatin1String("down"));
        }
    }
    // Gives actions still in the queue time to arrive before the comparison.
    QTest::qWait(50);
    QCOMPARE(log.entries, expected);
    joystick->stopPolling();
    QTRY_VERIFY(!joystick->isRunning());
}

// Follows one AUX channel from the button to the message the vehicle receives: -1000 at rest, 1000
// while held, and 0 once the button is unbound.
void JoystickButtonsTest::auxButtonDrivesItsChannel()
{
    ButtonStation station;
    QVERIFY(station.start());
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Aux buttons"), stick()));
    storeCalibrated(QStringLiteral("Aux buttons"));
    Discovered found(&station.fixture.manager);
    JoystickSDL* joystick = found["Aux buttons"];
    joystick->startPolling(station.vehicle);
    joystick->setButtonAction(2, QStringLiteral("AUX 3"), true);

    // At rest the channel is released, and in use.
    QTRY_VERIFY(station.controls > 2);
    QTRY_COMPARE(int(station.lastControl.aux3), -1000);
    // 0x10 is bit 4, the bit for aux3 in MANUAL_CONTROL. No other bit may be set, as AUX 3 is the
    // only channel bound.
    QCOMPARE(int(station.lastControl.enabled_extensions), 0x10);
    pad.setButton(2, true);
    QTRY_COMPARE(int(station.lastControl.aux3), 1000);
    pad.setButton(2, false);
    QTRY_COMPARE(int(station.lastControl.aux3), -1000);

    // Unbound: the channel rests at 0 and leaves the mask.
    joystick->setButtonAction(2, QStringLiteral("No Action"), true);
    // The mask is awaited first: it was 0x10 until now, so a 0 proves that a message sent after
    // the unbinding has arrived.
    QTRY_COMPARE(int(station.lastControl.enabled_extensions), 0);
    QTRY_COMPARE(int(station.lastControl.aux3), 0);
    joystick->stopPolling();
    QTRY_VERIFY(!joystick->isRunning());
}

// Makes bindings with one joystick object, checks the stored keys, then builds a second object
// that can know the bindings only from the settings.
void JoystickButtonsTest::bindingsPersistAndReload()
{
    ButtonStation station;
    QVERIFY(station.start());
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Stored"), stick()));
    storeCalibrated(QStringLiteral("Stored"));
    {
        // The inner block destroys the first joystick before the second is made, so nothing can
        // carry over in memory.
        Discovered found(&station.fixture.manager);
        JoystickSDL* joystick = found["Stored"];
        joystick->startPolling(station.vehicle);
        joystick->setButtonAction(0, QStringLiteral("Trigger Camera"), true);
        joystick->setButtonAction(0, QStringLiteral("Toggle Camera Mode"), false);
        joystick->setButtonLong(0, true);
        joystick->setButtonAction(1, QStringLiteral("Step Zoom In"), true);
        joystick->setButtonRepeat(1, true);
        joystick->stopPolling();
        QTRY_VERIFY(!joystick->isRunning());
    }
    QSettings settings;
    settings.beginGroup(QStringLiteral("Joysticks/Stored"));
    QCOMPARE(settings.value("ButtonActionName0").toString(), QStringLiteral("Trigger Camera"));
    QCOMPARE(settings.value("ButtonSecondaryActionName0").toString(), QStringLiteral("Toggle Camera Mode"));
    // 2 is the stored form of the long press set by setButtonLong() above.
    QCOMPARE(settings.value("ButtonSecondaryActionType0").toInt(), 2);
    QCOMPARE(settings.value("ButtonActionRepeat1").toBool(), true);
    // A binding to an action no vehicle offers stays in the file but is not made.
    settings.setValue("ButtonActionName2", QStringLiteral("VTOL: Fixed Wing"));
    settings.endGroup();

    // QSettings objects in one process share their values, so the key just added for button 2 is
    // visible here without a sync.
    Discovered again(&station.fixture.manager);
    JoystickSDL* joystick = again["Stored"];
    joystick->startPolling(station.vehicle);
    QCOMPARE(joystick->getButtonAction(0, true), QStringLiteral("Trigger Camera"));
    QCOMPARE(joystick->getButtonAction(0, false), QStringLiteral("Toggle Camera Mode"));
    QVERIFY(joystick->getButtonRepeat(1));
    QCOMPARE(joystick->getButtonAction(2, true), QStringLiteral("No Action"));
    // The list has one entry for each of the eight buttons, bound or not; only 0 and 1 have an
    // action here.
    QCOMPARE(joystick->buttonActions().size(), 8);

    // Clearing both names unbinds the button and removes its keys.
    joystick->setButtonAction(0, QStringLiteral("No Action"), true);
    // The primary and the secondary are cleared by separate calls, and the button counts as
    // unbound only after both.
    joystick->setButtonAction(0, QStringLiteral("No Action"), false);
    QCOMPARE(joystick->getButtonAction(0, false), QStringLiteral("No Action"));
    QVERIFY(!QSettings().contains(QStringLiteral("Joysticks/Stored/ButtonActionName0")));
    QVERIFY(!QSettings().contains(QStringLiteral("Joysticks/Stored/ButtonSecondaryActionName0")));
    joystick->stopPolling();
    QTRY_VERIFY(!joystick->isRunning());
}

// Tests the repeat rule on both ways in: keys read from the settings and calls made at run time.
void JoystickButtonsTest::repeatOnlyWhereTheActionAllowsIt()
{
    ButtonStation station;
    QVERIFY(station.start());
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Repeat"), stick()));
    storeCalibrated(QStringLiteral("Repeat"));
    // Stored by hand: a repeating arm toggle is not taken.
    QSettings().setValue(QStringLiteral("Joysticks/Repeat/ButtonActionName0"), QStringLiteral("Toggle Arm"));
    // Written before Discovered is built, so that the joystick meets the unwanted repeat while it
    // loads. The action itself is still taken, only the repeat is dropped.
    QSettings().setValue(QStringLiteral("Joysticks/Repeat/ButtonActionRepeat0"), true);
    Discovered found(&station.fixture.manager);
    JoystickSDL* joystick = found["Repeat"];
    joystick->startPolling(station.vehicle);
    QCOMPARE(joystick->getButtonAction(0, true), QStringLiteral("Toggle Arm"));
    QVERIFY(!joystick->getButtonRepeat(0));

    joystick->setButtonAction(1, QStringLiteral("Gimbal Center"), true);
    joystick->setButtonDouble(1, true);
    QSignalSpy repeat(joystick, &Joystick::buttonRepeatChanged);
    joystick->setButtonAction(1, QStringLiteral("Step Zoom Out"), true);
    // Button 1 still has its double press from above, yet the repeat is accepted: the newer choice
    // wins.
    joystick->setButtonRepeat(1, true);
    QVERIFY(joystick->getButtonRepeat(1));
    // Repeat and a secondary type exclude each other.
    joystick->setButtonDouble(1, true);
    QVERIFY(!joystick->getButtonRepeat(1));
    // The signal carries the button and its new state. Turning on the double press has to report
    // (1, false), so that a listener learns the repeat was lost without asking for it.
    QCOMPARE(repeat.last().at(0).toInt(), 1);
    QCOMPARE(repeat.last().at(1).toBool(), false);
    joystick->stopPolling();
    QTRY_VERIFY(!joystick->isRunning());
}

// The last one to claim a channel gets it: first button 3 from button 1, then axis 0 from button
// 3. The loser falls back to "No Action".
void JoystickButtonsTest::auxChannelHasOneSource()
{
    ButtonStation station;
    QVERIFY(station.start());
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("One source"), stick()));
    storeCalibrated(QStringLiteral("One source"));
    Discovered found(&station.fixture.manager);
    JoystickSDL* joystick = found["One source"];
    joystick->startPolling(station.vehicle);
    joystick->setButtonAction(1, QStringLiteral("AUX 2"), true);
    joystick->setButtonAction(3, QStringLiteral("AUX 2"), true);
    QCOMPARE(joystick->getButtonAction(1, true), QStringLiteral("No Action"));
    QCOMPARE(joystick->getButtonAction(3, true), QStringLiteral("AUX 2"));
    // An axis taking the channel frees it from the button.
    joystick->setAxisAux(0, 2);
    QCOMPARE(joystick->getButtonAction(3, true), QStringLiteral("No Action"));
    // The list is indexed by axis, so its first entry is axis 0, now on channel 2.
    QCOMPARE(joystick->axisAuxList().first().toInt(), 2);
    joystick->stopPolling();
    QTRY_VERIFY(!joystick->isRunning());
}

// Needs no vehicle and no polling, because the index and binding checks come before either
// matters.
void JoystickButtonsTest::invalidButtonsChangeNothing()
{
    VirtualPad pad;
    JoystickTestEnvironment environment;
    QVERIFY(pad.attach(QStringLiteral("Invalid"), stick()));
    Discovered found;
    JoystickSDL* joystick = found["Invalid"];
    // Expected warnings have to be announced before the call that prints them. Qt Test also fails
    // the test if one of them never comes, so these lines check the refusal as well.
    QTest::ignoreMessage(QtWarningMsg, "Checking for invalid button index 8");
    QTest::ignoreMessage(QtWarningMsg, "set Button Action failed... INDEX ISSUE 8");
    joystick->setButtonAction(8, QStringLiteral("Arm"), true);
    QCOMPARE(joystick->getButtonAction(8, true), QStringLiteral("No Action"));
    QTest::ignoreMessage(QtWarningMsg, "set Button DOUBLE failed... INDEX ISSUE 2");
    joystick->setButtonDouble(2, true);     // unbound
    // Two buttons in one combination must differ: nothing is written.
    joystick->setButtonCombo(4, 4, QStringLiteral("Arm"), true);
    QVERIFY(!QSettings().contains(QStringLiteral("Joysticks/Invalid/ButtonSecondaryActionName4")));
}

// An empty value takes neither branch of the test and serves as the plain case that the other two
// rows have to match.
void JoystickButtonsTest::gimbalPresetSentOncePerPress_data()
{
    QTest::addColumn<QString>("again");     // how the joystick is attached to the vehicle again

    QTest::newRow("attached once") << QString();
    QTest::newRow("polling started again for the vehicle") << QStringLiteral("start");
    QTest::newRow("switched off and on in the setup") << QStringLiteral("enable");
}

// A button bound to a gimbal preset sends the gimbal one attitude per press, however
// often the joystick was attached to the vehicle: a second start of the polling for the
// same vehicle, or the joystick switched off and on again, adds no second sender.
void JoystickButtonsTest::gimbalPresetSentOncePerPress()
{
    QFETCH(QString, again);

    ButtonStation station;
    FakeGimbal gimbal(&station.fake);
    // Set before the gimbal starts, and start() comes before the manager is asked, so the wait
    // below can see the vehicle's gimbal under control.
    gimbal.setPrimaryControl(255, MAV_COMP_ID_MISSIONPLANNER);
    QVERIFY(station.start());
    gimbal.start(100);
    GimbalManager* manager = station.vehicle->gimbalManager();
    QVERIFY(manager);
    // The condition is evaluated again and again while the gimbal is being discovered. value()
    // gives null for a component not yet known, so it is tested before controlState() is called on
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(manager->hasGimbal() && manager->gimbalDevices().value(FakeGimbal::kComponentId)
                             && manager->gimbalDevices().value(FakeGimbal::kComponentId)->controlState()
                                    == GimbalDeviceInformation::ControlStateInControl, 10000);

    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Preset"), stick()));
    storeCalibrated(QStringLiteral("Preset"));
    Discovered found(&station.fixture.manager);
    JoystickSDL* joystick = found["Preset"];
    joystick->startPolling(station.vehicle);
    QVERIFY(joystick->isRunning());
    // Attaching again comes before the binding and the press, so a connection made twice would
    // already be in place when the button goes down.
    if (again == QLatin1String("start")) {
        joystick->startPolling(station.vehicle);
    } else if (again == QLatin1String("enable")) {
        joystick->enable(false);
        joystick->enable(true);
    }
    QVERIFY(joystick->enabled());
    joystick->setButtonAction(2, QStringLiteral("Gimbal Pitch 90°"), true);

    // The presses, as the main thread gets them from the polling thread.
    int fired = 0;
    // Context for the queued connection, which makes the lambda run in this thread. It is declared
    // after fired and so destroyed first, which ends the connection while the counter still
    // exists.
    QObject counter;
    connect(joystick, &Joystick::setGimbalPitchYaw, &counter, [&fired]() { ++fired; }, Qt::QueuedConnection);
    // Drops what the gimbal received during setup, so that only attitudes from the press are
    // counted.
    gimbal.clearReceived();
    pad.setButton(2, true);
    QTRY_COMPARE(fired, 1);
    pad.setButton(2, false);
    // The two counts look at different ends: fired at the joystick's signal, the gimbal's list at
    // what was sent for it. One signal with two attitudes would mean two senders.
    QTRY_VERIFY_WITH_TIMEOUT(!gimbal.setAttitudes().isEmpty(), 5000);
    // A second one would follow at once, from the same press.
    QTest::qWait(500);
    QCOMPARE(fired, 1);
    QCOMPARE(gimbal.setAttitudes().size(), 1);
    joystick->stopPolling();
    QTRY_VERIFY(!joystick->isRunning());
    gimbal.stop();
}

// Runs the tests under a QCoreApplication, which needs no display but still provides the event
// loop for the queued signals. The .moc file is included because the Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(JoystickButtonsTest)
#include "tst_JoystickButtons.moc"
