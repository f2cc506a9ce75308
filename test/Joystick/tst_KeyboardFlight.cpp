// Keyboard flight against a fake vehicle over UDP loopback: held keys in a real
// window become MANUAL_CONTROL, keys the station cannot see released go back to
// neutral, and keys bound to actions fire once per deliberate press.

#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include "CustomFirmwarePlugin.h"
#include "FakeParameterServer.h"
#include "JoystickActions.h"
#include "KeyboardButtonListControl.h"
#include "KeyboardInputManager.h"
#include "KeyboardManualControl.h"
#include "KeyboardPIPControl.h"
#include "ParameterCache.h"
#include "ParameterManager.h"
#include "VehicleTestSupport.h"

namespace {

// PX4 custom modes: main mode in bits 16 to 23, sub mode in bits 24 to 31.
constexpr uint32_t kManual   = 1u << 16;
constexpr uint32_t kAltitude = 2u << 16;
constexpr uint32_t kPosition = 3u << 16;
// Main mode 4 with sub mode 4 gives 0x04040000. The three modes above leave the sub mode at zero,
// so Position is 0x00030000.
constexpr uint32_t kMission  = (4u << 16) | (4u << 24);

// A fake PX4 vehicle with its parameter server, connected to a real vehicle manager. Each
// MANUAL_CONTROL that reaches the fake is recorded, so a test works keys on one side and reads
// sticks on the other. Call start() and check its result before using the vehicle pointer, which
// is null until then.
struct KeyboardStation
{
    explicit KeyboardStation(MAV_TYPE type = MAV_TYPE_QUADROTOR)
        : fake(1, 1)
        , server(&fake)
        , cache(QDir(cacheDir.path()), 10)
    {
        fake.setVehicleType(type, MAV_AUTOPILOT_PX4);
        fake.setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPosition);
        server.addGeneratedParameters(1, 20);
        fake.setMessageRequestRule(MAVLINK_MSG_ID_AUTOPILOT_VERSION, FakeVehicle::MessageRequestRule{ false, MAV_RESULT_ACCEPTED });
        // Controls and sender ids are appended together, but tests clear only the controls.
        // Indexes in the two lists therefore need not match later on; use the last sender, not the
        // one at a control's index.
        QObject::connect(&fake, &FakeVehicle::messageReceived, &fake, [this](int, mavlink_message_t message) {
            if (message.msgid == MAVLINK_MSG_ID_MANUAL_CONTROL) {
                mavlink_manual_control_t control;
                mavlink_msg_manual_control_decode(&message, &control);
                controls << control;
                senders << qMakePair(int(message.sysid), int(message.compid));
            }
        });
    }

    bool start()
    {
        if (!fixture.connectVehicle(fake, QStringLiteral("keyboard"))) {
            return false;
        }
        fake.startHeartbeats(50);
        vehicle = fixture.waitForVehicle(1);
        if (!vehicle) {
            return false;
        }
        ParameterManager* manager = vehicle->parameterManager();
        // The cache lives in this station's own temporary directory, so no parameters carry over
        // from another test. It has to be in place before the cache check that follows.
        manager->setParameterCache(&cache);
        manager->checkParamCache(0);
        WAIT_UNTIL(vehicle->isValid(), 20000);
        // The wait can end by timeout, so the state is read again for the result.
        return vehicle->isValid();
    }

    // The next MANUAL_CONTROL sent after this call.
    mavlink_manual_control_t next()
    {
        // Two more messages are awaited, because the first may have been on its way before the key
        // changed. With 7 recorded, this waits for 9 and returns the latest. On a timeout the
        // result is all zeros, whose z of 0 differs from the neutral 500, so a silent link cannot
        // pass for released sticks.
        const int seen = controls.size();
        WAIT_UNTIL(controls.size() > seen + 1, 2000);
        return controls.size() > seen + 1 ? controls.last() : mavlink_manual_control_t {};
    }

    // Members are built in this order: the server needs the fake, and the cache takes its path
    // from cacheDir, so both must stay declared ahead of their users.
    VehicleFixture                  fixture;
    QTemporaryDir                   cacheDir;
    FakeVehicle                     fake;
    FakeParameterServer             server;
    ParameterCache                  cache;
    Vehicle*                        vehicle = nullptr;
    QList<mavlink_manual_control_t> controls;
    QList<QPair<int, int>>          senders;
};

QList<int> sticks(const mavlink_manual_control_t& control)
{
    return { control.x, control.y, control.z, control.r };
}

// In the order of sticks(): x, y, z, r. Throttle rests at 500, half of the 1000 that
// throttleRampsUp() reaches, while the other axes rest at 0.
const QList<int> kNeutral { 0, 0, 500, 0 };
const QList<int> kPitchUp { 1000, 0, 500, 0 };

// The keyboard manager with its controls on a shown window, flying the station's vehicle.
struct KeyboardWindow
{
    explicit KeyboardWindow(Vehicle* vehicle)
        : manager(nullptr, nullptr)
    {
        // The controls exist only after init(); before it the lookup returns null. The casts below
        // are unchecked and rely on the index matching the control's type, which
        // controlsByIndexAndWindows() verifies.
        manager.init();
        manual = static_cast<KeyboardManualControl*>(manager.getKeyboardControlByIndex(BasicVehicleControl::MANUAL_CONTROL_KB));
        buttons = static_cast<KeyboardButtonListControl*>(manager.getKeyboardControlByIndex(BasicVehicleControl::BUTTON_MAPPING_LIST_KB));
        // The tracker control gets the vehicle too but is not activated here; a test that needs it
        // does so itself.
        for (int index = 0; index < 3; ++index) {
            manager.getKeyboardControlByIndex(index)->connectToActiveVehicle(vehicle);
        }
        manual->setActive(true);
        buttons->setActive(true);

        // A minimal scene with one text input, so tests can tell a key taken by the filter from
        // one that went on to the focused item. The object name is what findChild looks for.
        QQmlComponent component(&engine);
        component.setData("import QtQuick 2.15\nItem { anchors.fill: parent; TextInput { objectName: \"field\"; width: 200; height: 30 } }",
                          QUrl());
        content = qobject_cast<QQuickItem*>(component.create());
        content->setParentItem(window.contentItem());
        field = content->findChild<QQuickItem*>(QStringLiteral("field"));
        window.resize(400, 300);
        window.show();
        window.requestActivate();
        manager.setupEventFilter(true, &window);
    }

    // The caller owns what create() returns, and setParentItem() sets only the visual parent.
    // Deleting here, in the destructor body, happens while the window and the engine still exist.
    ~KeyboardWindow() { delete content; }

    void press(Qt::Key key) { QTest::keyPress(&window, key); }
    void release(Qt::Key key) { QTest::keyRelease(&window, key); }
    // Sends an event marked as auto-repeat, which press() and release() do not produce. A platform
    // that repeats a held key as pairs is imitated by calling this with false and then true.
    // Delivery is synchronous, so the key has been handled on return.
    void repeat(Qt::Key key, bool down)
    {
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(&window, &event);
    }

    QQmlEngine                  engine;
    QQuickWindow                window;
    QQuickItem*                 content = nullptr;
    QQuickItem*                 field = nullptr;
    KeyboardInputManager        manager;
    KeyboardManualControl*      manual = nullptr;
    KeyboardButtonListControl*  buttons = nullptr;
};

} // namespace

class KeyboardFlightTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void heldKeysBecomeSticks_data();
    void heldKeysBecomeSticks();
    void keysOutsideManualModesAreNotTaken();
    void heldKeyInTheWindowFliesAndReleaseStops();
    void typingInATextFieldFliesNothing();
    void heldKeyAcrossEvents_data();
    void heldKeyAcrossEvents();
    void actionKeysIgnoreAutoRepeat();
    void flightEndingActionsNeedAHold();
    void trackerKeysQueueRates();
    void heldTrackerKeyKeepsNudging_data();
    void heldTrackerKeyKeepsNudging();
    void throttleRampsUp();
    void controlsByIndexAndWindows();
    void keyListEditing();
};

// The factory is static so that it outlives this function and is there for the vehicles of all the
// tests.
void KeyboardFlightTest::initTestCase()
{
    // The PX4 plugin names the flight modes.
    static CustomFirmwarePluginFactory factory;
}

void KeyboardFlightTest::heldKeysBecomeSticks_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QList<int>>("expected");   // x, y, z, r

    const int quad = MAV_TYPE_QUADROTOR;
    QTest::newRow("nothing held") << quad << QList<int>() << kNeutral;
    QTest::newRow("W on a multirotor") << quad << QList<int>({ Qt::Key_W }) << kPitchUp;
    QTest::newRow("S on a multirotor") << quad << QList<int>({ Qt::Key_S }) << QList<int>({ -1000, 0, 500, 0 });
    QTest::newRow("A rolls left") << quad << QList<int>({ Qt::Key_A }) << QList<int>({ 0, -1000, 500, 0 });
    // Opposite keys do not cancel: A alone gives y = -1000, and adding D turns it to 1000 rather
    // than 0. The order of keys in the list is therefore part of the case.
    QTest::newRow("A and D: the later key wins") << quad << QList<int>({ Qt::Key_A, Qt::Key_D }) << QList<int>({ 0, 1000, 500, 0 });
    QTest::newRow("W and D together") << quad << QList<int>({ Qt::Key_W, Qt::Key_D }) << QList<int>({ 1000, 1000, 500, 0 });
    QTest::newRow("Space is no stick") << quad << QList<int>({ Qt::Key_Space }) << kNeutral;
    // The same key gives the opposite x for a fixed wing, so the expected sticks depend on the
    // vehicle type as well as the key.
    QTest::newRow("W on a fixed wing pitches down") << int(MAV_TYPE_FIXED_WING) << QList<int>({ Qt::Key_W })
                                                   << QList<int>({ -1000, 0, 500, 0 });
}

void KeyboardFlightTest::heldKeysBecomeSticks()
{
    QFETCH(int, vehicleType);
    QFETCH(QList<int>, keys);
    QFETCH(QList<int>, expected);

    KeyboardStation station(static_cast<MAV_TYPE>(vehicleType));
    QVERIFY(station.start());
    KeyboardManualControl control(BasicVehicleControl::MANUAL_CONTROL_KB, 9, &station.fixture.manager, nullptr);
    control.connectToActiveVehicle(station.vehicle);
    // Keys are refused outside manual modes, so the control must have seen Position before any are
    // pressed.
    QTRY_VERIFY(control.manualFlightMode());
    control.setActive(true);

    for (int key : keys) {
        control.keyPressed(static_cast<Qt::Key>(key), true);
    }
    const mavlink_manual_control_t sent = station.next();
    QCOMPARE(sticks(sent), expected);
    QCOMPARE(int(sent.target), 1);
    QCOMPARE(int(sent.buttons), 0);
    // 255 and 190 are the ground station's system and component ids; the fake itself is 1 and 1.
    QCOMPARE(station.senders.last(), qMakePair(255, 190));

    // Ten a second while active, none once it is switched off.
    station.controls.clear();
    QTest::qWait(550);
    // At ten a second, 550 ms should bring five or six messages; 3 to 8 leaves room for timer
    // jitter on a busy machine.
    QVERIFY2(station.controls.size() >= 3 && station.controls.size() <= 8, qPrintable(QString::number(station.controls.size())));
    control.setActive(false);
    // Lets a message already under way arrive before the list is cleared, so that anything
    // recorded afterwards was sent by an inactive control.
    QTest::qWait(150);
    station.controls.clear();
    QTest::qWait(300);
    QVERIFY(station.controls.isEmpty());
}

void KeyboardFlightTest::keysOutsideManualModesAreNotTaken()
{
    KeyboardStation station;
    station.fake.setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kMission);
    QVERIFY(station.start());
    KeyboardManualControl control(BasicVehicleControl::MANUAL_CONTROL_KB, 9, &station.fixture.manager, nullptr);
    control.connectToActiveVehicle(station.vehicle);
    control.setActive(true);
    // Without this wait the key could be refused merely because no mode was known yet, and the
    // check would prove nothing about missions.
    QTRY_COMPARE(station.vehicle->flightMode(), QStringLiteral("Mission"));

    // False means the key was not taken and may go elsewhere. The active control goes on sending,
    // with neutral sticks.
    QVERIFY(!control.keyPressed(Qt::Key_W, true));
    QCOMPARE(sticks(station.next()), kNeutral);

    // Manual is a manual-capable mode too: the key is taken there.
    station.fake.setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kManual);
    QTRY_VERIFY(control.manualFlightMode());
    QVERIFY(control.keyPressed(Qt::Key_W, true));
    QCOMPARE(sticks(station.next()), kPitchUp);
}

void KeyboardFlightTest::heldKeyInTheWindowFliesAndReleaseStops()
{
    KeyboardStation station;
    QVERIFY(station.start());
    KeyboardWindow keyboard(station.vehicle);
    QVERIFY(QTest::qWaitForWindowExposed(&keyboard.window));
    QTRY_VERIFY(keyboard.manual->manualFlightMode());

    // The field would take the key if the filter let it through.
    keyboard.field->forceActiveFocus();
    keyboard.press(Qt::Key_W);
    QCOMPARE(sticks(station.next()), kPitchUp);
    // Held: the platform repeats the key, the stick stays.
    keyboard.repeat(Qt::Key_W, false);
    keyboard.repeat(Qt::Key_W, true);
    QCOMPARE(sticks(station.next()), kPitchUp);
    keyboard.release(Qt::Key_W);
    QCOMPARE(sticks(station.next()), kNeutral);
    // The field had the focus throughout, so its empty text shows that the filter consumed W.
    QCOMPARE(keyboard.field->property("text").toString(), QString());
}

void KeyboardFlightTest::typingInATextFieldFliesNothing()
{
    KeyboardStation station;
    QVERIFY(station.start());
    KeyboardWindow keyboard(station.vehicle);
    QVERIFY(QTest::qWaitForWindowExposed(&keyboard.window));
    QTRY_VERIFY(keyboard.manual->manualFlightMode());

    keyboard.field->forceActiveFocus();
    // Focus on the item is not enough: heldKeyInTheWindowFliesAndReleaseStops() also focuses the
    // field, and its keys still fly. The manager has to be told that text is being typed.
    keyboard.manager.setTextFieldInFocus(true);
    for (char key : { 'w', 'a', 's', 'd' }) {
        QTest::keyClick(&keyboard.window, key);
    }
    // W is kept down while sticks are read, since the clicks above are over too soon to show in a
    // message. It also types, which accounts for the fifth letter in "wasdw".
    keyboard.press(Qt::Key_W);
    QCOMPARE(sticks(station.next()), kNeutral);
    keyboard.release(Qt::Key_W);
    QCOMPARE(keyboard.field->property("text").toString(), QStringLiteral("wasdw"));
}

// The string selects the branch in the test. "mission" has no comparison of its own and falls to
// the last else, so a new or misspelled event name would run as the mission case.
void KeyboardFlightTest::heldKeyAcrossEvents_data()
{
    QTest::addColumn<QString>("event");
    QTest::newRow("the window loses the focus") << "focus";
    QTest::newRow("a text field takes the focus") << "text field";
    QTest::newRow("the filter is removed") << "filter";
    QTest::newRow("the mode changes to another manual mode") << "altitude";
    QTest::newRow("the mode changes to a mission") << "mission";
    // PX4 follows the heartbeat of a new mode with CURRENT_MODE, which signals the same mode
    // again: the key stays held.
    QTest::newRow("the same mode is reported again") << "same mode";
}

void KeyboardFlightTest::heldKeyAcrossEvents()
{
    QFETCH(QString, event);

    KeyboardStation station;
    QVERIFY(station.start());
    KeyboardWindow keyboard(station.vehicle);
    QVERIFY(QTest::qWaitForWindowExposed(&keyboard.window));
    QTRY_VERIFY(keyboard.manual->manualFlightMode());

    keyboard.press(Qt::Key_W);
    QCOMPARE(sticks(station.next()), kPitchUp);

    // W stays held; its release is never seen by the station.
    QWindow other;
    if (event == "focus") {
        other.resize(50, 50);
        other.show();
        other.requestActivate();
        // The focus loss is also sent by hand, so the case does not depend on the platform really
        // moving the focus to the other window.
        QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(&keyboard.window, &focusOut);
    } else if (event == "text field") {
        keyboard.manager.setTextFieldInFocus(true);
    } else if (event == "filter") {
        keyboard.manager.setupEventFilter(false, &keyboard.window);
    } else if (event == "same mode") {
        QSignalSpy modeSignals(station.vehicle, &Vehicle::flightModeChanged);
        mavlink_message_t message;
        mavlink_msg_current_mode_pack(1, 1, &message, 0, kPosition, kPosition);
        station.fake.sendMessage(message);
        // Waiting for the signal makes sure the repeated report was processed; otherwise the
        // sticks could be read before it had any chance to disturb them.
        QTRY_COMPARE(modeSignals.count(), 1);
        QCOMPARE(modeSignals.first().first().toString(), QStringLiteral("Position"));
        QCOMPARE(sticks(station.next()), kPitchUp);
        QCOMPARE(sticks(station.next()), kPitchUp);
        keyboard.release(Qt::Key_W);
        QCOMPARE(sticks(station.next()), kNeutral);
        // The one case in which the key must survive, so it ends here, before the shared checks
        // that expect neutral sticks.
        return;
    } else if (event == "altitude") {
        station.fake.setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kAltitude);
        // Altitude accepts keys just as Position does, so neutral sticks here come from the mode
        // change itself and not from leaving the manual modes.
        QTRY_COMPARE(station.vehicle->flightMode(), QStringLiteral("Altitude"));
    } else {
        station.fake.setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kMission);
        QTRY_COMPARE(station.vehicle->flightMode(), QStringLiteral("Mission"));
    }
    QCOMPARE(sticks(station.next()), kNeutral);

    // Back in Position the old key state does not come back.
    station.fake.setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPosition);
    QTRY_COMPARE(station.vehicle->flightMode(), QStringLiteral("Position"));
    // W was not released as far as the station knows. Flight resumes only with a new press, so
    // returning to a manual mode must not move the vehicle.
    QCOMPARE(sticks(station.next()), kNeutral);
}

void KeyboardFlightTest::actionKeysIgnoreAutoRepeat()
{
    KeyboardStation station;
    QVERIFY(station.start());
    KeyboardWindow keyboard(station.vehicle);
    QVERIFY(QTest::qWaitForWindowExposed(&keyboard.window));
    keyboard.buttons->newKeyboardKey();
    keyboard.buttons->newKeyboardKey();
    QCOMPARE(keyboard.buttons->assignedKeysList(), QStringList({ "B", "C" }));
    // Keys are passed as their character code less 32: 'B' is 66 and goes in as 34, 'T' is 84 and
    // goes in as 52. The first number names the existing entry, the second its new key. An empty
    // string means success, otherwise the reason for the refusal is returned.
    QCOMPARE(keyboard.buttons->updateKeyboardKey('B' - 32, 'T' - 32, QStringLiteral("Toggle Arm")), QString());
    QCOMPARE(keyboard.buttons->updateKeyboardKey('C' - 32, 'C' - 32, QStringLiteral("Step Zoom In")), QString());
    QSignalSpy armed(keyboard.buttons, &BasicVehicleControl::setArmed);
    QSignalSpy zoom(keyboard.buttons, &BasicVehicleControl::stepZoom);

    // A held Toggle Arm key arms once, however long the platform repeats it.
    keyboard.press(Qt::Key_T);
    for (int i = 0; i < 5; ++i) {
        keyboard.repeat(Qt::Key_T, false);
        keyboard.repeat(Qt::Key_T, true);
    }
    keyboard.release(Qt::Key_T);
    QCOMPARE(armed.count(), 1);
    // The fake's heartbeat does not carry the armed flag, so toggling asks for arming, which is
    // true.
    QCOMPARE(armed.first().first().toBool(), true);

    // An action that may repeat does.
    keyboard.press(Qt::Key_C);
    keyboard.repeat(Qt::Key_C, true);
    keyboard.repeat(Qt::Key_C, true);
    keyboard.release(Qt::Key_C);
    // One press and two repeats make three steps.
    QCOMPARE(zoom.count(), 3);

    // A key bound to nothing is not taken: it reaches the window.
    QVERIFY(!keyboard.buttons->keyPressed(Qt::Key_Z, true));
}

void KeyboardFlightTest::flightEndingActionsNeedAHold()
{
    KeyboardStation station;
    QVERIFY(station.start());
    KeyboardWindow keyboard(station.vehicle);
    QVERIFY(QTest::qWaitForWindowExposed(&keyboard.window));
    // Shortened so that the 300 ms waits below clearly outlast the hold. Raising it above them
    // would make the checks for zero pass without proving anything.
    keyboard.buttons->setHoldToFireMsecs(200);
    keyboard.buttons->newKeyboardKey();
    QCOMPARE(keyboard.buttons->updateKeyboardKey('B' - 32, 'K' - 32, QStringLiteral("Terminate")), QString());
    QSignalSpy stop(keyboard.buttons, &BasicVehicleControl::emergencyStop);

    // A tap does nothing.
    keyboard.press(Qt::Key_K);
    keyboard.release(Qt::Key_K);
    // Checking at once would miss a stop that was only delayed, so the test waits past the hold
    // time.
    QTest::qWait(300);
    QCOMPARE(stop.count(), 0);

    // Focus lost during the hold: nothing either.
    keyboard.press(Qt::Key_K);
    // Proves that a hold had really begun, so the flush that follows has something to cancel.
    QVERIFY(keyboard.buttons->holdPending());
    keyboard.manager.flushAllKeys();
    QTest::qWait(300);
    QCOMPARE(stop.count(), 0);

    // Held through its time (with repeats on the way): once.
    keyboard.press(Qt::Key_K);
    keyboard.repeat(Qt::Key_K, true);
    QTRY_COMPARE(stop.count(), 1);
    // Repeats after the stop has fired, while the key is still down, must not begin a second hold.
    keyboard.repeat(Qt::Key_K, true);
    keyboard.release(Qt::Key_K);
    QTest::qWait(300);
    QCOMPARE(stop.count(), 1);
}

void KeyboardFlightTest::trackerKeysQueueRates()
{
    KeyboardStation station;
    QVERIFY(station.start());
    KeyboardPIPControl tracker(BasicVehicleControl::PIP_CONTROL_KB, 5, &station.fixture.manager, nullptr);
    tracker.connectToActiveVehicle(station.vehicle);
    tracker.setTickInterval(20);
    QSignalSpy rates(&tracker, &BasicVehicleControl::manualControlTracker);

    // Queued while inactive, delivered one pair a tick once active.
    QVERIFY(tracker.keyPressed(Qt::Key_Up, true));
    QVERIFY(tracker.keyPressed(Qt::Key_Left, true));
    QVERIFY(tracker.keyPressed(Qt::Key_Up, false));
    QVERIFY(tracker.keyPressed(Qt::Key_Left, false));
    QVERIFY(tracker.keyPressed(Qt::Key_Down, true));
    QVERIFY(tracker.keyPressed(Qt::Key_Up, true));
    QVERIFY(!tracker.keyPressed(Qt::Key_Space, true));
    // (1,0), (1,-1), (0,-1), nothing once all are up, (-1,0); Up with Down held is no pitch.
    QCOMPARE(tracker.queuedValues(), 8);
    tracker.setActive(true);
    QTRY_COMPARE(rates.count(), 4);
    const QList<QPair<double, double>> expected { { 1, 0 }, { 1, -1 }, { 0, -1 }, { -1, 0 } };
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(qMakePair(rates[i][0].toDouble(), rates[i][1].toDouble()), expected[i]);
    }

    // A full queue is dropped whole rather than grown.
    tracker.setActive(false);
    // Down and Up are still held from above. Flushing forgets them, so the presses below start
    // from an empty queue with no other key mixed in.
    tracker.flushKeys();
    // Presses without a release queue one pair each, so five make 10 values. The sixth finds the
    // queue full and empties it, and its own pair is not kept either.
    for (int i = 0; i < 5; ++i) {
        tracker.keyPressed(Qt::Key_Right, true);
    }
    QCOMPARE(tracker.queuedValues(), 10);
    tracker.keyPressed(Qt::Key_Right, true);
    QCOMPARE(tracker.queuedValues(), 0);
}

void KeyboardFlightTest::heldTrackerKeyKeepsNudging_data()
{
    QTest::addColumn<int>("repeats");
    QTest::addColumn<int>("nudges");
    QTest::newRow("tap")        << 0 << 1;
    QTest::newRow("one repeat") << 1 << 2;
    // The first press counts as well, so nudges are one more than repeats: three repeats give
    // four.
    QTest::newRow("held")       << 3 << 4;
}

// The platform repeats a held arrow as release-and-press pairs; each repeated press
// nudges the tracker once more, and the repeated releases nudge nothing.
void KeyboardFlightTest::heldTrackerKeyKeepsNudging()
{
    QFETCH(int, repeats);
    QFETCH(int, nudges);
    KeyboardStation station;
    QVERIFY(station.start());
    KeyboardWindow keyboard(station.vehicle);
    QVERIFY(QTest::qWaitForWindowExposed(&keyboard.window));
    auto* tracker = static_cast<KeyboardPIPControl*>(keyboard.manager.getKeyboardControlByIndex(BasicVehicleControl::PIP_CONTROL_KB));
    QVERIFY(tracker);
    // Nothing drains while the key is worked.
    tracker->setTickInterval(600000);
    tracker->setActive(true);
    QSignalSpy rates(tracker, &BasicVehicleControl::manualControlTracker);

    keyboard.press(Qt::Key_Up);
    for (int i = 0; i < repeats; ++i) {
        keyboard.repeat(Qt::Key_Up, false);
        keyboard.repeat(Qt::Key_Up, true);
    }
    keyboard.release(Qt::Key_Up);
    // Two values per nudge, so the held case expects 8. The real release just before must add
    // nothing, or the count would be higher.
    QCOMPARE(tracker->queuedValues(), 2 * nudges);

    // The shorter interval takes effect on the running control, and the queued pairs now come out
    // one a tick.
    tracker->setTickInterval(10);
    QTRY_COMPARE(rates.count(), nudges);
    for (const QList<QVariant>& pair : qAsConst(rates)) {
        QCOMPARE(qMakePair(pair[0].toDouble(), pair[1].toDouble()), qMakePair(1.0, 0.0));
    }
    QCOMPARE(tracker->queuedValues(), 0);
    tracker->setActive(false);
}

void KeyboardFlightTest::keyListEditing()
{
    KeyboardStation station;
    QVERIFY(station.start());
    KeyboardButtonListControl list(BasicVehicleControl::BUTTON_MAPPING_LIST_KB, 95, &station.fixture.manager, nullptr);
    list.connectToActiveVehicle(station.vehicle);

    for (int i = 0; i < 3; ++i) {
        list.newKeyboardKey();
    }
    // A and D are kept for flight.
    QCOMPARE(list.assignedKeysList(), QStringList({ "B", "C", "E" }));
    // The refusals leave the list as it was, so B, C and E are all still there for the changes
    // that follow.
    QCOMPARE(list.updateKeyboardKey('B' - 32, 'W' - 32, QStringLiteral("Arm")),
             QStringLiteral("Cannot assign key: W, A, S, D, and Tab are reserved."));
    QCOMPARE(list.updateKeyboardKey('B' - 32, 'C' - 32, QStringLiteral("Arm")), QStringLiteral("Key already in use."));
    QCOMPARE(list.updateKeyboardKey('X' - 32, 'Y' - 32, QStringLiteral("Arm")), QStringLiteral("Cannot update key."));
    QCOMPARE(list.updateKeyboardKey('E' - 32, 'Q' - 32, QStringLiteral("Trigger Camera")), QString());
    // Keeping the same key while changing its action is allowed; "already in use" concerns only
    // other entries.
    QCOMPARE(list.updateKeyboardKey('B' - 32, 'B' - 32, QStringLiteral("Arm")), QString());
    // This takes a position in the list, not a key code. The list is B, C, Q by now, so index 1
    // removes C.
    list.removeKeyboardKey(1);
    QCOMPARE(list.assignedKeysList(), QStringList({ "B", "Q" }));

    // The bindings are stored: a new control reads them back sorted by key.
    KeyboardButtonListControl reloaded(BasicVehicleControl::BUTTON_MAPPING_LIST_KB, 95, &station.fixture.manager, nullptr);
    reloaded.connectToActiveVehicle(station.vehicle);
    QCOMPARE(reloaded.assignedKeysList(), QStringList({ "B", "Q" }));
    QCOMPARE(reloaded.getButtonAction('Q' - 32), QStringLiteral("Trigger Camera"));
    // Looking up a key with no binding gives this text instead of an empty string.
    QCOMPARE(reloaded.getButtonAction('C' - 32), QStringLiteral("No Action"));
}

void KeyboardFlightTest::throttleRampsUp()
{
    KeyboardStation station;
    QVERIFY(station.start());
    KeyboardManualControl control(BasicVehicleControl::MANUAL_CONTROL_KB, 9, &station.fixture.manager, nullptr);
    control.connectToActiveVehicle(station.vehicle);
    QTRY_VERIFY(control.manualFlightMode());
    QVERIFY(control.arrowControlsEnabled());
    control.setMappedButtonAction(Qt::Key_Up, QStringLiteral("Throttle (+)"), true);
    control.setActive(true);

    QVERIFY(control.keyPressed(Qt::Key_Up, true));
    // Drops what was sent before the press, so the first recorded value belongs to the climb.
    station.controls.clear();
    // Half throttle to full over three seconds, then full while held.
    QTRY_VERIFY_WITH_TIMEOUT(!station.controls.isEmpty() && station.controls.last().z == 1000, 5000);
    QList<int> climb;
    for (const mavlink_manual_control_t& sent : qAsConst(station.controls)) {
        climb << sent.z;
    }
    // The climb covers 500 units in three seconds, about 17 per message at ten a second. The first
    // value should thus lie just above 500; 600 leaves room for a few late messages.
    QVERIFY2(climb.first() >= 500 && climb.first() < 600, qPrintable(QString::number(climb.first())));
    // A value near the middle shows a gradual rise; a jump from 500 to 1000 would pass the other
    // range and order checks.
    QVERIFY(std::any_of(climb.begin(), climb.end(), [](int z) { return z > 650 && z < 850; }));
    QVERIFY2(std::is_sorted(climb.begin(), climb.end()), "the throttle went down while the key was held");
    // Three seconds at ten a second make about 30 messages, so 20 tolerates a slow machine.
    QVERIFY2(climb.size() >= 20, qPrintable(QString::number(climb.size())));
    QVERIFY(control.keyPressed(Qt::Key_Up, false));
    // Releasing the key returns the throttle to half at once; it neither stays at 1000 nor ramps
    // down.
    QCOMPARE(station.next().z, int16_t(500));
}

void KeyboardFlightTest::controlsByIndexAndWindows()
{
    KeyboardInputManager manager(nullptr, nullptr);
    QVERIFY(!manager.getKeyboardControlByIndex(0));     // none before init
    QQuickWindow window;
    manager.setupEventFilter(true, &window);            // no filter yet: nothing happens
    manager.init();
    QVERIFY(!manager.getKeyboardControlByIndex(-1));
    QVERIFY(!manager.getKeyboardControlByIndex(3));
    // The index equals the control's type value, which is what makes the unchecked casts elsewhere
    // in these tests valid.
    for (int index = 0; index < 3; ++index) {
        QCOMPARE(int(manager.getKeyboardControlByIndex(index)->keyboardType()), index);
    }
    QVERIFY(qobject_cast<KeyboardButtonListControl*>(manager.getKeyboardControlByIndex(0)));
    QVERIFY(qobject_cast<KeyboardManualControl*>(manager.getKeyboardControlByIndex(1)));
    QVERIFY(!manager.trackerControlVisible());

    // Installed twice, the key is seen once; removed once, keys pass untouched.
    auto* tracker = static_cast<KeyboardPIPControl*>(manager.getKeyboardControlByIndex(BasicVehicleControl::PIP_CONTROL_KB));
    tracker->setMappedButtonAction(Qt::Key_Up, QStringLiteral("Tracker Up"), true);
    tracker->setActive(true);
    manager.setupEventFilter(true, &window);
    manager.setupEventFilter(true, &window);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &up);
    // One press is one pair, so 2 values. Had the second install added another filter, the press
    // would have been queued twice and this would be 4.
    QCOMPARE(tracker->queuedValues(), 2);
    manager.setupEventFilter(false, &window);
    manager.setupEventFilter(false, &window);
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &again);
    // Still the 2 values from the first press: after removal the key no longer reaches the
    // tracker, and removing the filter again does no harm.
    QCOMPARE(tracker->queuedValues(), 2);
    tracker->setActive(false);
}

QTEST_MAIN(KeyboardFlightTest)
#include "tst_KeyboardFlight.moc"
