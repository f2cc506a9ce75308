// Keyboard flight in the running program: a fake vehicle on the program's own UDP port
// 14550 (a Radova, whose registry allows keyboard flight) in Position mode; W held
// through the X server (xdotool) and through Qt key events on the main window sends
// forward pitch in MANUAL_CONTROL, its release neutral; losing the window's focus or a
// mode change while W is held gives neutral; typing W into a text field of the plan view
// moves nothing; the setting and an enabled joystick switch keyboard flight off; a key
// bound to Toggle Map/Video swaps the fly view's map and video; the controller view,
// opened from the tool bar's drawer, binds a key to Abort on its Keyboard tab, refuses a
// flight key, and that key aborts the flying vehicle through the guided actions; in the
// fly view's video moved to a window of its own, the keys fly while that window has the focus.
// Pictures go to SKYLOOM_PICTURES_DIR.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a network
// namespace of its own.

#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "Joystick/KeyboardButtonListControl.h"
#include "Joystick/Joystick.h"
#include "Joystick/JoystickManager.h"
#include "Joystick/KeyboardInputManager.h"
#include "Joystick/VirtualPad.h"
#include "OrvCorePlugin.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "AppSettings.h"
#include "Fact.h"
#include "SettingsManager.h"
#include "VideoSettings.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowTestItems.h"
#include "Support/WindowPictures.h"
#include "Support/QuickVehicleMenuNavigation.h"
#include "Vehicle.h"

#include <QDir>
#include <QGuiApplication>
#include <QStyleHints>
#include <QProcess>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

using quick_menu_navigation::shownItem;

namespace {

constexpr uint32_t kAltitude = 2u << 16;
constexpr uint32_t kPosition = 3u << 16;
const QList<int> kNeutral { 0, 0, 500, 0 };
const QList<int> kForward { 1000, 0, 500, 0 };

} // namespace

class KeyboardFlightWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void realKeysFly();
    void windowKeysAndLostReleases();
    void typingInATextFieldFliesNothing();
    void settingSwitchesKeyboardFlight();
    void keySwapsMapAndVideo();
    void keysFlyFromTheVideoWindow();
    void enabledJoystickSwitchesKeyboardOff();
    void keyAssignmentFromTheControllerView();
    void channelMonitorInTheControllerView();
    void trackerControlFromTheControllerView();
    void cleanupTestCase();

private:
    // The sticks of the next MANUAL_CONTROL the fake vehicle receives.
    QList<int> _nextSticks()
    {
        const int seen = _controls.size();
        QElapsedTimer waited;
        waited.start();
        while (_controls.size() <= seen + 1 && waited.elapsed() < 3000) {
            QTest::qWait(10);
        }
        if (_controls.size() <= seen + 1) {
            return {};
        }
        const mavlink_manual_control_t& c = _controls.last();
        return { c.x, c.y, c.z, c.r };
    }
    // X key events reach the program on their own time: waits for the first message with
    // these sticks and gives the sticks of the one after it.
    QList<int> _sticksBecome(const QList<int>& expected)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000) {
            if (!_controls.isEmpty()) {
                const mavlink_manual_control_t& c = _controls.last();
                if (QList<int>({ c.x, c.y, c.z, c.r }) == expected) {
                    return _nextSticks();
                }
            }
            QTest::qWait(10);
        }
        return _nextSticks();
    }
    bool _xdotool(const QStringList& args)
    {
        return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
    }
    void _activateMainWindow()
    {
        _window->requestActivate();
        QTRY_VERIFY_WITH_TIMEOUT(_window->isActive(), 10000);
    }
    void _picture(const QString& name);
    void _openKeyboardTab();
    // The tool bar's drawer: its button while the bar has room for it, else a swipe from
    // the window's left edge.
    void _openDrawer() { openToolBarDrawer(_window); }

    QQuickWindow*                        _window = nullptr;
    KeyboardInputManager*                _keyboard = nullptr;
    std::unique_ptr<FakeVehicle>         _fake;
    std::unique_ptr<FakeParameterServer> _params;
    QList<mavlink_manual_control_t>      _controls;
};

void KeyboardFlightWindowTest::_picture(const QString& name)
{
    QTest::qWait(300);
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("keyboardFlight-%1.png").arg(name)).isNull());
}

void KeyboardFlightWindowTest::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        QSKIP("xdotool is needed (scripts/deps.sh installs it)");
    }
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _keyboard = orvApp()->toolbox()->keyboardInputManager();
    QVERIFY(_keyboard);

    _fake = std::make_unique<FakeVehicle>(1, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    _fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPosition);
    _params = std::make_unique<FakeParameterServer>(_fake.get());
    _params->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 1300004);
    _params->addParameter(1, QStringLiteral("RTL_RETURN_ALT"), MAV_PARAM_TYPE_REAL32, 60.0f);
    _params->addParameter(1, QStringLiteral("RTL_DESCEND_ALT"), MAV_PARAM_TYPE_REAL32, 30.0f);
    _params->addParameter(1, QStringLiteral("GF_MAX_VER_DIST"), MAV_PARAM_TYPE_REAL32, 0.0f);
    connect(_fake.get(), &FakeVehicle::messageReceived, this, [this](int, mavlink_message_t message) {
        if (message.msgid == MAVLINK_MSG_ID_MANUAL_CONTROL) {
            mavlink_manual_control_t control;
            mavlink_msg_manual_control_decode(&message, &control);
            _controls << control;
        }
    });
    QVERIFY(_fake->addUdpTransport(14550) >= 0);
    _fake->startHeartbeats(100);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle()->parameterManager()->parametersReady(), 60000);
    // The Radova registry allows keyboard flight: ten messages a second from then on.
    QTRY_VERIFY_WITH_TIMEOUT(_keyboard->manualControlActive(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(vehicles->activeVehicle()->flightMode(), QStringLiteral("Position"), 10000);
    acceptMessageDialogs();
    QCOMPARE(_nextSticks(), kNeutral);
}

void KeyboardFlightWindowTest::realKeysFly()
{
    _activateMainWindow();
    QVERIFY(_xdotool({ QStringLiteral("keydown"), QStringLiteral("w") }));
    QCOMPARE(_sticksBecome(kForward), kForward);
    // Held past the X server's repeat delay: still forward.
    QTest::qWait(900);
    QCOMPARE(_nextSticks(), kForward);
    _picture(QStringLiteral("wHeld"));
    QVERIFY(_xdotool({ QStringLiteral("keyup"), QStringLiteral("w") }));
    QCOMPARE(_sticksBecome(kNeutral), kNeutral);

    // A and D together: the later key wins.
    QVERIFY(_xdotool({ QStringLiteral("keydown"), QStringLiteral("a") }));
    QVERIFY(_xdotool({ QStringLiteral("keydown"), QStringLiteral("d") }));
    QCOMPARE(_sticksBecome(QList<int>({ 0, 1000, 500, 0 })), QList<int>({ 0, 1000, 500, 0 }));
    QVERIFY(_xdotool({ QStringLiteral("keyup"), QStringLiteral("d") }));
    QVERIFY(_xdotool({ QStringLiteral("keyup"), QStringLiteral("a") }));
    QCOMPARE(_sticksBecome(kNeutral), kNeutral);
}

void KeyboardFlightWindowTest::windowKeysAndLostReleases()
{
    _activateMainWindow();
    QTest::keyPress(_window, Qt::Key_W);
    QCOMPARE(_nextSticks(), kForward);
    QTest::keyRelease(_window, Qt::Key_W);
    QCOMPARE(_nextSticks(), kNeutral);

    // Another window takes the keyboard while W is held: its release goes there.
    QTest::keyPress(_window, Qt::Key_W);
    QCOMPARE(_nextSticks(), kForward);
    {
        QWindow other;
        other.resize(200, 100);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.requestActivate();
        QTRY_VERIFY_WITH_TIMEOUT(!_window->isActive(), 10000);
        QCOMPARE(_nextSticks(), kNeutral);
    }

    // The mode changes while W is held: neutral, also back in Position.
    _activateMainWindow();
    QTest::keyPress(_window, Qt::Key_W);
    QCOMPARE(_nextSticks(), kForward);
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    _fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kAltitude);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->flightMode(), QStringLiteral("Altitude"), 10000);
    QCOMPARE(_nextSticks(), kNeutral);
    _fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPosition);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->flightMode(), QStringLiteral("Position"), 10000);
    QCOMPARE(_nextSticks(), kNeutral);
    QTest::keyRelease(_window, Qt::Key_W);
}

void KeyboardFlightWindowTest::typingInATextFieldFliesNothing()
{
    _activateMainWindow();
    acceptMessageDialogs();
    // The plan view's mission settings: a text field in a view where keys fly.
    QQuickItem* planButton = qobject_cast<QQuickItem*>(findNamed(_window, QStringLiteral("viewButton1")));
    QVERIFY(planButton);
    clickItem(_window, planButton);
    QTRY_VERIFY_WITH_TIMEOUT(findNamed(_window, QStringLiteral("missionAltitudeField")), 15000);
    auto* field = textFieldOf(qobject_cast<QQuickItem*>(findNamed(_window, QStringLiteral("missionAltitudeField"))));
    QVERIFY(field);
    QTRY_VERIFY_WITH_TIMEOUT(field->isVisible(), 15000);
    clickItem(_window, field);
    QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), 15000);
    QTRY_VERIFY(_keyboard->textFieldInFocus());
    QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(_window, Qt::Key_Backspace);

    // Once the field has the W, the messages after it are still neutral.
    QVERIFY(_xdotool({ QStringLiteral("keydown"), QStringLiteral("w") }));
    QTRY_VERIFY_WITH_TIMEOUT(field->property("text").toString().startsWith(QLatin1Char('w')), 5000);
    QCOMPARE(_nextSticks(), kNeutral);
    QCOMPARE(_nextSticks(), kNeutral);
    QVERIFY(_xdotool({ QStringLiteral("keyup"), QStringLiteral("w") }));
    _picture(QStringLiteral("typedIntoField"));

    // Out of the field (the map takes the focus) the keys fly again.
    QTest::keyClick(_window, Qt::Key_Escape);
    QQuickItem* map = qobject_cast<QQuickItem*>(findNamed(_window, QStringLiteral("planMap")));
    if (map) {
        map->forceActiveFocus();
    }
    QTRY_VERIFY(!_keyboard->textFieldInFocus());
    QTest::keyPress(_window, Qt::Key_W);
    QCOMPARE(_nextSticks(), kForward);
    QTest::keyRelease(_window, Qt::Key_W);
    QCOMPARE(_nextSticks(), kNeutral);
}

void KeyboardFlightWindowTest::settingSwitchesKeyboardFlight()
{
    Fact* enabled = orvApp()->toolbox()->settingsManager()->appSettings()->enableKBFlightControl();
    enabled->setRawValue(false);
    QVERIFY(!_keyboard->manualControlActive());
    QTest::qWait(200);
    const int stopped = _controls.size();
    QTest::qWait(500);
    QCOMPARE(_controls.size(), stopped);

    enabled->setRawValue(true);
    QVERIFY(_keyboard->manualControlActive());
    QCOMPARE(_nextSticks(), kNeutral);
}

void KeyboardFlightWindowTest::keySwapsMapAndVideo()
{
    auto* keys = qobject_cast<KeyboardButtonListControl*>(
        _keyboard->getKeyboardControlByIndex(BasicVehicleControl::BUTTON_MAPPING_LIST_KB));
    QVERIFY(keys && keys->active());
    keys->newKeyboardKey();
    const QStringList assigned = keys->assignedKeysList();
    QVERIFY(!assigned.isEmpty());
    const int code = assigned.last().at(0).unicode();
    QCOMPARE(keys->updateKeyboardKey(code - 32, 'M' - 32, QStringLiteral("Toggle Map/Video")), QString());

    _activateMainWindow();
    QQuickItem* flyButton = qobject_cast<QQuickItem*>(findNamed(_window, QStringLiteral("viewButton0")));
    QVERIFY(flyButton);
    clickItem(_window, flyButton);
    OrvCorePlugin* plugin = orvApp()->toolbox()->corePlugin();
    const bool mapWasMain = plugin->mainIsMap();
    QVERIFY(_xdotool({ QStringLiteral("key"), QStringLiteral("m") }));
    QTRY_COMPARE_WITH_TIMEOUT(plugin->mainIsMap(), !mapWasMain, 5000);
    _picture(QStringLiteral("mapVideoSwapped"));
    QVERIFY(_xdotool({ QStringLiteral("key"), QStringLiteral("m") }));
    QTRY_COMPARE_WITH_TIMEOUT(plugin->mainIsMap(), mapWasMain, 5000);
}

void KeyboardFlightWindowTest::keysFlyFromTheVideoWindow()
{
    // The fly view's video moved to a window of its own: while that window has the
    // focus, the keys fly the vehicle as in the main window; closed, it takes no keys.
    Fact* source = orvApp()->toolbox()->settingsManager()->videoSettings()->videoSource();
    const QVariant previousSource = source->rawValue();
    source->setRawValue(QString::fromLatin1(VideoSettings::videoSourceUDPH264));
    _activateMainWindow();
    acceptMessageDialogs();
    QQuickItem* flyButton = qobject_cast<QQuickItem*>(findNamed(_window, QStringLiteral("viewButton0")));
    QVERIFY(flyButton);
    clickItem(_window, flyButton);
    QTRY_VERIFY_WITH_TIMEOUT(findNamed(_window, QStringLiteral("detachButton")), 10000);
    QQuickItem* detach = qobject_cast<QQuickItem*>(findNamed(_window, QStringLiteral("detachButton")));
    QVERIFY(detach);
    QTRY_VERIFY_WITH_TIMEOUT(detach->isVisible(), 10000);
    clickItem(_window, detach);

    QQuickWindow* videoWindow = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT([&]() {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->objectName() == QLatin1String("videoPopupWindow") && window->isVisible()) {
                videoWindow = qobject_cast<QQuickWindow*>(window);
            }
        }
        return videoWindow != nullptr;
    }(), 10000);
    QVERIFY(QTest::qWaitForWindowExposed(videoWindow));
    videoWindow->requestActivate();
    QTRY_VERIFY_WITH_TIMEOUT(videoWindow->isActive(), 10000);
    QCOMPARE(_nextSticks(), kNeutral);

    QVERIFY(_xdotool({ QStringLiteral("keydown"), QStringLiteral("w") }));
    QCOMPARE(_sticksBecome(kForward), kForward);
    QVERIFY(_xdotool({ QStringLiteral("keyup"), QStringLiteral("w") }));
    QCOMPARE(_sticksBecome(kNeutral), kNeutral);
    QTest::keyPress(videoWindow, Qt::Key_W);
    QCOMPARE(_nextSticks(), kForward);
    QTest::keyRelease(videoWindow, Qt::Key_W);
    QCOMPARE(_nextSticks(), kNeutral);

    // Closed, the video goes back into the fly view and the window's keys fly nothing.
    videoWindow->close();
    QTRY_VERIFY_WITH_TIMEOUT(!videoWindow->isVisible(), 5000);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, QStringLiteral("w"));
    QCoreApplication::sendEvent(videoWindow, &press);
    QCOMPARE(_nextSticks(), kNeutral);
    QCOMPARE(_nextSticks(), kNeutral);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_W, Qt::NoModifier, QStringLiteral("w"));
    QCoreApplication::sendEvent(videoWindow, &release);
    source->setRawValue(previousSource);
    _activateMainWindow();
}

void KeyboardFlightWindowTest::enabledJoystickSwitchesKeyboardOff()
{
    JoystickManager* joysticks = orvApp()->toolbox()->joystickManager();
    VirtualPad pad;
    QVERIFY2(pad.attach(QStringLiteral("Skyloom Pad")), SDL_GetError());
    QTRY_VERIFY_WITH_TIMEOUT(joysticks->activeJoystick(), 10000);
    Joystick* joystick = joysticks->activeJoystick();
    joystick->enable(true);
    QTRY_VERIFY(!_keyboard->manualControlActive());
    joystick->enable(false);
    QTRY_VERIFY(_keyboard->manualControlActive());
    // Enabled again and unplugged: the keyboard flies again.
    joystick->enable(true);
    QTRY_VERIFY(!_keyboard->manualControlActive());
    pad.detach();
    QTRY_VERIFY_WITH_TIMEOUT(!joysticks->activeJoystick(), 10000);
    QTRY_VERIFY(_keyboard->manualControlActive());
}

void KeyboardFlightWindowTest::_openKeyboardTab()
{
    _openDrawer();
    QQuickItem* entry = shownItem(_window, QStringLiteral("controllerViewEntry"), 10000);
    QVERIFY(entry);
    clickItem(_window, entry);
    // The drawer gone, the view takes clicks.
    QObject* drawer = findNamed(_window, QStringLiteral("toolBarDrawer"));
    QVERIFY(drawer);
    QTRY_VERIFY_WITH_TIMEOUT(!drawer->property("visible").toBool(), 5000);
    QVERIFY2(shownItem(_window, QStringLiteral("controllerView"), 10000), "the controller view did not open");
    QQuickItem* tab = shownItem(_window, QStringLiteral("controllerTab_Keyboard"), 10000);
    QVERIFY(tab);
    clickItem(_window, tab);
    QVERIFY(shownItem(_window, QStringLiteral("keyAssignmentPage"), 10000));
}

void KeyboardFlightWindowTest::keyAssignmentFromTheControllerView()
{
    auto* keys = qobject_cast<KeyboardButtonListControl*>(
        _keyboard->getKeyboardControlByIndex(BasicVehicleControl::BUTTON_MAPPING_LIST_KB));
    QVERIFY(keys);
    _activateMainWindow();
    acceptMessageDialogs();

    // Tool bar drawer, "Controllers", the Keyboard tab and its key list.
    _openKeyboardTab();
    // This vehicle may fly by keys: its flight keys have a page too.
    QVERIFY(shownItem(_window, QStringLiteral("controllerSubPage_Flight"), 5000));

    // A new row, given the key K and the action Abort as the operator does.
    QQuickItem* add = shownItem(_window, QStringLiteral("addButtonAction"), 5000);
    QVERIFY(add);
    const QStringList before = keys->assignedKeysList();
    clickItem(_window, add);
    QTRY_COMPARE(keys->assignedKeysList().size(), before.size() + 1);
    const QString added = keys->assignedKeysList().last();
    QCOMPARE(added, QStringLiteral("B"));
    // The row bound before shows its action.
    QCOMPARE(shownItem(_window, QStringLiteral("keyAction_M"), 5000)->property("currentText").toString(),
             QStringLiteral("Toggle Map/Video"));
    typeIntoField(_window, shownItem(_window, QStringLiteral("keyField_B"), 5000), QStringLiteral("k"));
    QTRY_VERIFY(keys->assignedKeysList().contains(QStringLiteral("K")));
    QVERIFY(!keys->assignedKeysList().contains(QStringLiteral("B")));
    chooseInCombo(_window, shownItem(_window, QStringLiteral("keyAction_K"), 5000), QStringLiteral("Abort"));
    QTRY_COMPARE(keys->getButtonAction('K' - 32), QStringLiteral("Abort"));
    QSettings stored;
    QCOMPARE(stored.value(QStringLiteral("BasicVehicleControls/BUTTON_MAPPING_LIST_KB/ButtonActionName%1").arg('K' - 32))
                 .toString(),
             QStringLiteral("Abort"));
    _picture(QStringLiteral("keyAssignment"));

    // A flight key is refused with the reason, and the row keeps its key.
    QQuickItem* field = shownItem(_window, QStringLiteral("keyField_K"), 5000);
    typeIntoField(_window, field, QStringLiteral("w"));
    QQuickItem* error = shownItem(_window, QStringLiteral("keyAssignmentError"), 5000);
    QVERIFY(error);
    QCOMPARE(error->property("text").toString(), QStringLiteral("Cannot assign key: W, A, S, D, and Tab are reserved."));
    QTRY_COMPARE(shownItem(_window, QStringLiteral("keyField_K"), 5000)->property("text").toString(), QStringLiteral("K"));
    QCOMPARE(keys->getButtonAction('K' - 32), QStringLiteral("Abort"));
    _picture(QStringLiteral("keyReserved"));

    QQuickItem* flightPage = shownItem(_window, QStringLiteral("controllerSubPage_Flight"), 5000);
    clickItem(_window, flightPage);
    QVERIFY(shownItem(_window, QStringLiteral("keyboardFlightPage"), 5000));
    QQuickItem* w = shownItem(_window, QStringLiteral("mappedKey_W"), 5000);
    QVERIFY(w);
    QCOMPARE(w->property("currentText").toString(), QStringLiteral("Pitch Up"));
    _picture(QStringLiteral("flightKeys"));

    // The vehicle in the air, then K in the fly view: the guided abort sends it on.
    mavlink_message_t message;
    mavlink_msg_extended_sys_state_pack(1, 1, &message, MAV_VTOL_STATE_UNDEFINED, MAV_LANDED_STATE_IN_AIR);
    _fake->sendMessage(message);
    mavlink_msg_global_position_int_pack(1, 1, &message, 1000, 473977420, 85455940, 530000, 50000, 0, 0, 0, 9000);
    _fake->sendMessage(message);
    mavlink_msg_attitude_pack(1, 1, &message, 1000, 0, 0, float(M_PI / 2), 0, 0, 0);
    _fake->sendMessage(message);
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->flying(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid(), 10000);
    QQuickItem* flyButton = qobject_cast<QQuickItem*>(findNamed(_window, QStringLiteral("viewButton0")));
    QVERIFY(flyButton);
    clickItem(_window, flyButton);
    _activateMainWindow();
    const int commandsBefore = _fake->receivedCommands().size();
    QVERIFY(_xdotool({ QStringLiteral("key"), QStringLiteral("k") }));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&]() {
            const auto& commands = _fake->receivedCommands();
            for (int i = commandsBefore; i < commands.size(); ++i) {
                if (commands[i].command == MAV_CMD_DO_REPOSITION) {
                    return true;
                }
            }
            return false;
        }(),
        10000);
    _picture(QStringLiteral("abortedByKey"));

    // The row removed from the list: the key is free and stored nowhere.
    acceptMessageDialogs();
    _openKeyboardTab();
    QQuickItem* remove = shownItem(_window, QStringLiteral("keyRemove_K"), 10000);
    QVERIFY(remove);
    clickItem(_window, remove);
    QTRY_VERIFY(!keys->assignedKeysList().contains(QStringLiteral("K")));
    QCOMPARE(keys->getButtonAction('K' - 32), QStringLiteral("No Action"));
    stored.sync();
    QVERIFY(!stored.contains(QStringLiteral("BasicVehicleControls/BUTTON_MAPPING_LIST_KB/ButtonActionName%1").arg('K' - 32)));
}

// The controller view's Radio tab holds the channel monitor: one row per channel the
// vehicle reports, each showing the channel's value; a channel without a value keeps
// showing its last one (1500 before any).
void KeyboardFlightWindowTest::channelMonitorInTheControllerView()
{
    _activateMainWindow();
    acceptMessageDialogs();
    _openDrawer();
    QQuickItem* entry = shownItem(_window, QStringLiteral("controllerViewEntry"), 10000);
    QVERIFY(entry);
    clickItem(_window, entry);
    // The drawer gone, the view takes clicks (one that comes while it slides out is its).
    QObject* drawer = findNamed(_window, QStringLiteral("toolBarDrawer"));
    QVERIFY(drawer);
    QTRY_VERIFY_WITH_TIMEOUT(!drawer->property("visible").toBool(), 5000);
    QVERIFY2(shownItem(_window, QStringLiteral("controllerView"), 10000), "the controller view did not open");
    QQuickItem* tab = shownItem(_window, QStringLiteral("controllerTab_Radio"), 10000);
    QVERIFY(tab);
    clickItem(_window, tab);
    QQuickItem* monitor = shownItem(_window, QStringLiteral("channelMonitor"), 10000);
    QVERIFY(monitor);

    auto sendChannels = [this](int count, const QList<uint16_t>& values) {
        uint16_t raw[18];
        for (int i = 0; i < 18; ++i) {
            raw[i] = i < values.size() ? values[i] : UINT16_MAX;
        }
        mavlink_message_t message;
        mavlink_msg_rc_channels_pack(uint8_t(_fake->systemId()), 1, &message, 0, uint8_t(count), raw[0], raw[1], raw[2],
                                     raw[3], raw[4], raw[5], raw[6], raw[7], raw[8], raw[9], raw[10], raw[11], raw[12],
                                     raw[13], raw[14], raw[15], raw[16], raw[17], 200);
        _fake->sendMessage(message);
    };
    auto rowValue = [this](int row) {
        QQuickItem* item = qobject_cast<QQuickItem*>(findNamed(_window, QStringLiteral("channelRow_%1").arg(row)));
        return item ? item->property("rcValue").toInt() : -1;
    };
    // Six channels, the third without a value.
    sendChannels(6, { 1100, 1200, UINT16_MAX, 1400, 1900, 2000 });
    QTRY_VERIFY_WITH_TIMEOUT(shownItem(_window, QStringLiteral("channelRow_6"), 100) != nullptr, 10000);
    QVERIFY(!findNamed(_window, QStringLiteral("channelRow_7")));
    QTRY_COMPARE(rowValue(1), 1100);
    QCOMPARE(rowValue(2), 1200);
    QCOMPARE(rowValue(3), 1500);
    QCOMPARE(rowValue(4), 1400);
    QCOMPARE(rowValue(6), 2000);
    _picture(QStringLiteral("channelMonitor"));
    // The next report moves the channels that have a value and leaves the others.
    sendChannels(6, { 1150, UINT16_MAX, 1300 });
    QTRY_COMPARE(rowValue(1), 1150);
    QCOMPARE(rowValue(2), 1200);
    QCOMPARE(rowValue(3), 1300);

    // The radio page asked for receiver calibration parameters this vehicle does not
    // have; the program's message about them is taken away before the next test.
    QObject* root = orvApp()->mainRootWindow();
    QTest::qWaitFor([root]() { return root->property("messageDialogOpen").toBool(); }, 3000);
    acceptMessageDialogs();
}

// The Keyboard tab's "Tracker Control" page, offered for a vehicle that may be flown by
// keys: the arrow keys' tracker actions, editable while the tracker control is on, and
// the switch that turns it on and off.
void KeyboardFlightWindowTest::trackerControlFromTheControllerView()
{
    _activateMainWindow();
    acceptMessageDialogs();
    QTRY_VERIFY_WITH_TIMEOUT(_keyboard->trackerControlVisible(), 10000);
    _openKeyboardTab();
    QQuickItem* entry = shownItem(_window, QStringLiteral("controllerSubPage_Tracker Control"), 5000);
    QVERIFY(entry);
    clickItem(_window, entry);
    // The page's items as they are on screen now (the pages are made again when the tab
    // changes).
    auto pageItem = [this](const QString& name) -> QQuickItem* {
        QQuickItem* page = shownItem(_window, QStringLiteral("trackerControlPage"), 5000);
        return page ? qobject_cast<QQuickItem*>(findNamed(page, name)) : nullptr;
    };
    const QStringList keys = { QStringLiteral("Up"), QStringLiteral("Left"), QStringLiteral("Down"), QStringLiteral("Right") };
    for (const QString& key : keys) {
        QTRY_VERIFY2(pageItem(QStringLiteral("mappedKey_") + key), qPrintable(key));
        QTRY_COMPARE(pageItem(QStringLiteral("mappedKey_") + key)->property("currentText").toString(),
                     QStringLiteral("Tracker ") + key);
    }

    Fact* setting = orvApp()->toolbox()->settingsManager()->appSettings()->enablePIPControl();
    const bool before = setting->rawValue().toBool();
    QCOMPARE(_keyboard->trackerControlActive(), before);
    QCOMPARE(pageItem(QStringLiteral("mappedKey_Up"))->isEnabled(), before);
    // The operator's switch, clicked once the page stands still.
    auto clickSwitch = [&]() {
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        QQuickItem* toggle = pageItem(QStringLiteral("enableTrackerControl"));
        QVERIFY(toggle && toggle->isEnabled() && toggle->width() > 0);
        clickItem(_window, toggle);
    };
    clickSwitch();
    QTRY_COMPARE(setting->rawValue().toBool(), !before);
    QTRY_COMPARE(_keyboard->trackerControlActive(), !before);
    QTRY_COMPARE(pageItem(QStringLiteral("mappedKey_Up"))->isEnabled(), !before);
    _picture(QStringLiteral("trackerControl"));
    clickSwitch();
    QTRY_COMPARE(setting->rawValue().toBool(), before);
    QTRY_COMPARE(_keyboard->trackerControlActive(), before);
}

void KeyboardFlightWindowTest::cleanupTestCase()
{
    if (_fake) {
        _fake->stopHeartbeats();
    }
    _params.reset();
    _fake.reset();
}

int main(int argc, char* argv[])
{
    return runInsideApplication({ argv[0] }, [&]() {
        KeyboardFlightWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}
#include "KeyboardFlightWindowTest.moc"
