// The keyboard controls' action base: its catalogue with and without a vehicle, the
// bindings and their settings keys, what a key press and release of each action
// emits, the guided abort, and the hold that actions ending the flight need. The
// vehicles are live PX4 vehicles on a station link whose far end is a bare socket.

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include "BasicVehicleControl.h"
#include "CustomFirmwarePlugin.h"
#include "GuidedActions/GuidedActionsUiAdapter.h"
#include "JoystickActions.h"
#include "VehicleTestSupport.h"

namespace {

// The base with its protected operations in reach, as the keyboard controls use them.
class Control : public BasicVehicleControl
{
public:
    explicit Control(KeyboardType type = BUTTON_MAPPING_LIST_KB, int buttons = 95)
        : BasicVehicleControl(type, buttons, nullptr)
    {
    }
    // Sets only the vehicle that actions run on. The catalogue is built separately with build(),
    // so a test can have a catalogue for a vehicle without holding it, or let go of the vehicle
    // while the catalogue stays.
    void hold(Vehicle* vehicle) { _activeVehicle = vehicle; }
    void build(Vehicle* vehicle) { _buildActionList(vehicle); }
    bool run(const QString& action, bool down) { return _executeButtonAction(action, down); }
    int  find(const QString& action) const { return _findAssignableButtonAction(action); }
    void cancelHold() { _cancelHold(); }
};

// Every signal of the base that an action may emit, as "name(arguments)" in the order
// of the interface; several emissions of one signal appear once each.
class Emitted
{
public:
    // Walks the meta-object from methodOffset(), which leaves out the signals inherited from the
    // parent classes. Signals ending in "Changed" are skipped because they report state and not an
    // action, so building a catalogue or editing bindings leaves no trace here. Create it before
    // the key event, since a spy sees only what is emitted after it was connected.
    explicit Emitted(BasicVehicleControl* control)
    {
        const QMetaObject& meta = BasicVehicleControl::staticMetaObject;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            if (method.methodType() == QMetaMethod::Signal && !QByteArray(method.name()).endsWith("Changed")) {
                // QSignalSpy expects the form the SIGNAL() macro produces, which is the signature
                // with a leading "2".
                _spies.emplace_back(std::make_unique<QSignalSpy>(control, ("2" + method.methodSignature()).constData()));
                _names << QString::fromLatin1(method.name());
            }
        }
    }
    // The list follows the order of the spies, not the order in time. A signal that was emitted
    // second can therefore stand first, and a test that cares about time has to record it
    // separately, as keyPressEmits() does.
    QStringList all() const
    {
        QStringList list;
        for (size_t i = 0; i < _spies.size(); ++i) {
            for (const QList<QVariant>& arguments : *_spies[i]) {
                QStringList values;
                for (const QVariant& value : arguments) {
                    // Enumerations by number.
                    const bool enumeration = QMetaType::typeFlags(value.userType()) & QMetaType::IsEnumeration;
                    // An enumeration value of 1 gives "1", so closing the gripper reads
                    // "gripperAction(1)". A plain bool or string goes through toString(), as in
                    // "setArmed(true)".
                    values << (enumeration ? QString::number(value.toInt()) : value.toString());
                }
                list << _names[int(i)] + QLatin1Char('(') + values.join(QLatin1Char(',')) + QLatin1Char(')');
            }
        }
        return list;
    }

private:
    std::vector<std::unique_ptr<QSignalSpy>> _spies;
    QStringList                              _names;
};

QStringList titles(const BasicVehicleControl& control) { return control.assignableActionTitles(); }

// Opens the settings group in which a control of this kind keeps its bindings. The caller owns the
// returned object, and the tests put it in a unique_ptr. It is a separate QSettings from the
// control's own, which is why the tests sync() a long-lived one before they read it again.
QSettings* keyGroup(BasicVehicleControl::KeyboardType type)
{
    auto* settings = new QSettings;
    settings->beginGroup(QStringLiteral("BasicVehicleControls"));
    settings->beginGroup(BasicVehicleControl::keyboardTypeName(type));
    return settings;
}

// The commands the station sent to the sink within waitMsecs.
QList<mavlink_message_t> sentCommands(QUdpSocket& sink, int waitMsecs)
{
    QList<mavlink_message_t> commands;
    mavlink_status_t status {};
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < waitMsecs) {
        // Runs the event loop, without which the station in this same process could not send
        // anything.
        QTest::qWait(20);
        while (sink.hasPendingDatagrams()) {
            QByteArray datagram(int(sink.pendingDatagramSize()), 0);
            sink.readDatagram(datagram.data(), datagram.size());
            for (char byte : datagram) {
                mavlink_message_t message;
                // The parser returns nonzero only on the byte that completes a message. Its state
                // belongs to the channel number, not to this function, so a message begun in one
                // datagram can be finished in the next. The channel is the second highest index
                // the library has.
                if (mavlink_parse_char(MAVLINK_COMM_NUM_BUFFERS - 2, uint8_t(byte), &message, &status)
                    && (message.msgid == MAVLINK_MSG_ID_COMMAND_LONG || message.msgid == MAVLINK_MSG_ID_COMMAND_INT)) {
                    commands << message;
                }
            }
        }
    }
    return commands;
}

bool repositionSent(QUdpSocket& sink, int waitMsecs)
{
    for (const mavlink_message_t& message : sentCommands(sink, waitMsecs)) {
        // The same command can travel in either message type, and each has its own decoder.
        const int command = message.msgid == MAVLINK_MSG_ID_COMMAND_INT ? mavlink_msg_command_int_get_command(&message)
                                                                        : mavlink_msg_command_long_get_command(&message);
        if (command == MAV_CMD_DO_REPOSITION) {
            return true;
        }
    }
    return false;
}

} // namespace

// Lets a QVariant hold the enumeration, which the signal spies need to record gripperAction. It
// has to stand at global scope and before the qRegisterMetaType call that uses the type.
Q_DECLARE_METATYPE(GRIPPER_ACTIONS)

class BasicVehicleControlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void newControlHasNoBindings_data();
    void newControlHasNoBindings();
    void catalogueWithoutVehicle_data();
    void catalogueWithoutVehicle();
    void catalogueFollowsTheVehicle_data();
    void catalogueFollowsTheVehicle();
    void keyPressEmits_data();
    void keyPressEmits();
    void joystickOnlyNamesDoNothing_data();
    void joystickOnlyNamesDoNothing();
    void keyReleaseStopsOnlyContinuousActions_data();
    void keyReleaseStopsOnlyContinuousActions();
    void nothingRunsWithoutAVehicle();
    void abortOnTheGroundSaysWhy();
    void abortInFlightGoesThroughGuidedActions();
    void emergencyStopNeedsAHold();
    void bindingsAndTheirSettings();
    void invalidBindingsAreRefused();

private:
    Vehicle* _start(MAV_TYPE type);

    // The vehicle goes away together with the station, so a pointer from _start() is good only
    // until this is reset or replaced.
    std::unique_ptr<SinkLinkStation> _station;
};

void BasicVehicleControlTest::initTestCase()
{
    // The PX4 plugin names the flight modes.
    static CustomFirmwarePluginFactory factory;
    // QSignalSpy can record an argument only if its type is known to the meta-type system by name,
    // so both enumerations are registered before the first spy is made.
    qRegisterMetaType<Camera::CustomCameraAction>("Camera::CustomCameraAction");
    qRegisterMetaType<GRIPPER_ACTIONS>("GRIPPER_ACTIONS");
}

void BasicVehicleControlTest::init()
{
    // Runs before every test and every data row. Without it, _start() would construct the next
    // station while the one before still existed, because the assignment there destroys the old
    // object only after the new one is made.
    _station.reset();
}

// Gives nullptr if the station could not bring up the vehicle, so callers check the result before
// they use it.
Vehicle* BasicVehicleControlTest::_start(MAV_TYPE type)
{
    _station = std::make_unique<SinkLinkStation>();
    return _station->start(type) ? _station->vehicle : nullptr;
}

// One row for each kind of control, with the number of buttons it is created with.
void BasicVehicleControlTest::newControlHasNoBindings_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("buttons");
    QTest::newRow("key list") << int(BasicVehicleControl::BUTTON_MAPPING_LIST_KB) << 95;
    QTest::newRow("manual") << int(BasicVehicleControl::MANUAL_CONTROL_KB) << 9;
    QTest::newRow("tracker") << int(BasicVehicleControl::PIP_CONTROL_KB) << 5;
}

void BasicVehicleControlTest::newControlHasNoBindings()
{
    QFETCH(int, type);
    QFETCH(int, buttons);
    Control control(BasicVehicleControl::KeyboardType(type), buttons);
    QCOMPARE(int(control.keyboardType()), type);
    QCOMPARE(control.buttonActions(), QStringList(QVector<QString>(buttons, QStringLiteral("No Action")).toList()));
    // The valid indexes end at buttons - 1, so this asks one past the end, and the next line asks
    // below zero for the secondary side. Both must answer "No Action" and not reach outside the
    // list.
    QCOMPARE(control.getButtonAction(buttons), QStringLiteral("No Action"));
    QCOMPARE(control.getButtonAction(-1, false), QStringLiteral("No Action"));
    // Nothing to find before the first catalogue.
    QCOMPARE(control.find(QStringLiteral("Arm")), -1);
    QVERIFY(titles(control).isEmpty());
}

// The column "entries" leaves out the extra "No Action" at the head of the titles: 21 entries give
// 22 titles, and 36 give 37. The columns "before" and "after" name the neighbours of the second
// "No Action" in the sorted part; they differ because the advanced interface adds entries such as
// "Next Video Stream" and "Previous Camera".
void BasicVehicleControlTest::catalogueWithoutVehicle_data()
{
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("plain") << false << 21 << "Next Camera" << "Start Recording Video";
    QTest::newRow("advanced") << true << 36 << "Next Video Stream" << "Previous Camera";
}

void BasicVehicleControlTest::catalogueWithoutVehicle()
{
    QFETCH(bool, advanced);
    QFETCH(int, entries);
    QFETCH(QString, before);
    QFETCH(QString, after);
    VehicleFixture fixture;
    // Set before build(), since the size of the catalogue depends on it.
    fixture.host.advancedUI = advanced;
    Control control;
    QSignalSpy changed(&control, &BasicVehicleControl::assignableActionsChanged);
    control.build(nullptr);
    QCOMPARE(changed.count(), 1);

    const QStringList list = titles(control);
    QCOMPARE(list.size(), entries + 1);
    // "No Action" first, and again in its sorted place.
    QCOMPARE(list.first(), QStringLiteral("No Action"));
    // lastIndexOf() finds the sorted entry, as the one at the head has index 0. An index of 0 here
    // would mean that the sorted one is missing.
    const int again = list.lastIndexOf(QStringLiteral("No Action"));
    QVERIFY(again > 0);
    QCOMPARE(list.at(again - 1), before);
    QCOMPARE(list.at(again + 1), after);
    // Starts by comparing entries 1 and 2, because the "No Action" at index 0 stands outside the
    // sorted order. The comparison ignores case.
    for (int i = 2; i < list.size(); ++i) {
        QVERIFY2(list.at(i - 1).compare(list.at(i), Qt::CaseInsensitive) <= 0, qPrintable(list.at(i)));
    }

    // The keyboard's own entries in place of the joystick's.
    QVERIFY(list.contains(QStringLiteral("Abort")));
    // The names go through fromUtf8() because some contain a degree sign.
    for (const char* joystickOnly : { "Terminate", "Gimbal Pitch 90°", "Gimbal Pitch 45°", "Next Custom Act Camera 1", "AUX 1" }) {
        QVERIFY2(!list.contains(QString::fromUtf8(joystickOnly)), joystickOnly);
    }
    QCOMPARE(list.contains(QStringLiteral("Emergency Stop")), advanced);
    QCOMPARE(list.contains(QStringLiteral("Gripper Open")), advanced);

    // Which entries may repeat.
    QVERIFY(control.getAssignableAction(QStringLiteral("Step Zoom In"))->canRepeat());
    QVERIFY(control.getAssignableAction(QStringLiteral("Continuous Zoom Out"))->canRepeat());
    QVERIFY(!control.getAssignableAction(QStringLiteral("Toggle Arm"))->canRepeat());
    QVERIFY(!control.getAssignableAction(QStringLiteral("Abort"))->canRepeat());
    // "Emergency Stop" is in the catalogue only with the advanced interface, so without it there
    // is no entry whose repeat flag could be asked.
    if (advanced) {
        QVERIFY(control.getAssignableAction(QStringLiteral("Gimbal Up"))->canRepeat());
        QVERIFY(!control.getAssignableAction(QStringLiteral("Emergency Stop"))->canRepeat());
    }

    // A rebuild replaces the catalogue rather than adding to it.
    control.build(nullptr);
    QCOMPARE(titles(control).size(), entries + 1);
}

// The rows differ in the vehicle type: the transition entries belong to a VTOL alone, and "Manual"
// is expected for a rover.
void BasicVehicleControlTest::catalogueFollowsTheVehicle_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("multirotor") << int(MAV_TYPE_QUADROTOR) << QStringList({ "Return", "Hold" })
                                << QStringList({ "VTOL: Fixed Wing", "VTOL: Multi-Rotor" });
    QTest::newRow("VTOL") << int(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR)
                          << QStringList({ "Hold", "VTOL: Fixed Wing", "VTOL: Multi-Rotor" }) << QStringList();
    QTest::newRow("rover") << int(MAV_TYPE_GROUND_ROVER) << QStringList({ "Manual" })
                           << QStringList({ "VTOL: Fixed Wing" });
}

void BasicVehicleControlTest::catalogueFollowsTheVehicle()
{
    QFETCH(int, type);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    Vehicle* vehicle = _start(MAV_TYPE(type));
    QVERIFY(vehicle);
    Control control;
    control.build(vehicle);
    const QStringList list = titles(control);
    for (const QString& name : present) {
        QVERIFY2(list.contains(name), qPrintable(name));
    }
    for (const QString& name : absent) {
        QVERIFY2(!list.contains(name), qPrintable(name));
    }
    // The vehicle's flight modes lead the catalogue, none of them repeats.
    const QStringList modes = vehicle->joystickFlightModes();
    QVERIFY(!modes.isEmpty());
    QCOMPARE(control.find(modes.first()), 0);
    QVERIFY(!control.getAssignableAction(modes.first())->canRepeat());
    // The rover's "Manual" acts only where the rover has such a flight mode.
    if (vehicle->rover()) {
        // run() works on the held vehicle, which build() does not set.
        control.hold(vehicle);
        QSignalSpy modeSet(&control, &BasicVehicleControl::setFlightMode);
        // The expected result is taken from the vehicle's own mode list. With "Manual" in that
        // list the key is handled and gives one signal; otherwise it is not handled and gives
        // none.
        QCOMPARE(control.run(QStringLiteral("Manual"), true), modes.contains(QStringLiteral("Manual")));
        QCOMPARE(modeSet.count(), modes.contains(QStringLiteral("Manual")) ? 1 : 0);
    }
    // Without the vehicle again, its entries go.
    control.build(nullptr);
    // A first mode named "Manual" is let through, because that title may be in the catalogue for
    // another reason than the flight mode.
    QVERIFY(!titles(control).contains(modes.first()) || modes.first() == QLatin1String("Manual"));
    // The same size as the plain catalogue without a vehicle: 21 entries and the "No Action" at
    // the head.
    QCOMPARE(titles(control).size(), 22);
}

// Each row is one key press on a disarmed quadrotor. Directions are given as 1 and -1: zooming in,
// next and up are 1, while zooming out, previous, left and down are -1. Where two signals are
// expected, they are listed in the order Emitted reports them, not in the order they are sent.
void BasicVehicleControlTest::keyPressEmits_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("emitted");
    QTest::newRow("arm") << "Arm" << QStringList({ "setArmed(true)" });
    QTest::newRow("disarm") << "Disarm" << QStringList({ "setArmed(false)" });
    // The signal carries the wanted state, so a disarmed vehicle gives true.
    QTest::newRow("toggle arm, disarmed") << "Toggle Arm" << QStringList({ "setArmed(true)" });
    QTest::newRow("flight mode") << "Hold" << QStringList({ "setFlightMode(Hold)" });
    QTest::newRow("step zoom") << "Step Zoom Out" << QStringList({ "stepZoom(-1)" });
    QTest::newRow("continuous zoom") << "Continuous Zoom In" << QStringList({ "startContinuousZoom(1)" });
    QTest::newRow("nadir") << "NADIR" << QStringList({ "startContinuousZoom(-1)", "setNadirGimbal()" });
    QTest::newRow("pilot view") << "FPV" << QStringList({ "startContinuousZoom(-1)", "setFpvGimbal()" });
    QTest::newRow("camera") << "Previous Camera" << QStringList({ "stepCamera(-1)" });
    QTest::newRow("stream") << "Next Video Stream" << QStringList({ "stepStream(1)" });
    QTest::newRow("photo") << "Trigger Camera" << QStringList({ "triggerCamera()" });
    QTest::newRow("photo or video") << "Trigger Camera / Video" << QStringList({ "triggerCamToggleVid()" });
    QTest::newRow("gimbal left") << "Gimbal Left" << QStringList({ "gimbalYawStep(-1)" });
    QTest::newRow("gimbal up") << "Gimbal Up" << QStringList({ "gimbalPitchStep(1)" });
    QTest::newRow("gimbal pitching") << "Gimbal Pitching Down" << QStringList({ "startContinuousGimbalPitch(-1)" });
    QTest::newRow("thermal") << "Thermal OFF" << QStringList({ "switchThermalOff()" });
    QTest::newRow("map and video") << "Toggle Map/Video" << QStringList({ "toggleMapVideo()" });
    QTest::newRow("gripper") << "Gripper Close" << QStringList({ "gripperAction(1)" });
    // The number in the name counts from 1 and the argument from 0, so camera 2 gives 1.
    QTest::newRow("custom camera action by name") << "Next Custom Act Camera 2" << QStringList({ "nextCameraCustomAction(1)" });
    // The vehicle here is a quadrotor, whose catalogue has no VTOL entries. The action still runs,
    // because run() goes by the name and does not ask whether the catalogue offers it.
    QTest::newRow("VTOL transition") << "VTOL: Multi-Rotor" << QStringList({ "setVtolInFwdFlight(false)" });
}

void BasicVehicleControlTest::keyPressEmits()
{
    QFETCH(QString, action);
    QFETCH(QStringList, emitted);
    Vehicle* vehicle = _start(MAV_TYPE_QUADROTOR);
    QVERIFY(vehicle);
    Control control;
    control.hold(vehicle);
    control.build(vehicle);
    Emitted seen(&control);
    // Notes the order in time, which the list from Emitted cannot show: for "NADIR" that list has
    // startContinuousZoom first although setNadirGimbal is emitted before it.
    QStringList order;
    connect(&control, &BasicVehicleControl::setNadirGimbal, this, [&order]() { order << "gimbal"; });
    connect(&control, &BasicVehicleControl::setFpvGimbal, this, [&order]() { order << "gimbal"; });
    connect(&control, &BasicVehicleControl::startContinuousZoom, this, [&order]() { order << "zoom"; });

    QVERIFY(control.run(action, true));
    QCOMPARE(seen.all(), emitted);
    if (action == QLatin1String("NADIR") || action == QLatin1String("FPV")) {
        // The gimbal moves first, then the camera zooms out.
        QCOMPARE(order, QStringList({ "gimbal", "zoom" }));
    }
}

// Names only the joystick's catalogue has, bound to a key by other means than the
// keyboard's catalogue (a settings entry): the key does nothing and is not taken.
void BasicVehicleControlTest::joystickOnlyNamesDoNothing_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("gimbal pitch 90") << QStringLiteral("Gimbal Pitch 90°");
    QTest::newRow("gimbal pitch 45") << QStringLiteral("Gimbal Pitch 45°");
    QTest::newRow("aux channel") << QStringLiteral("AUX 2");
    QTest::newRow("tracker") << QStringLiteral("Tracker Up");
}

void BasicVehicleControlTest::joystickOnlyNamesDoNothing()
{
    QFETCH(QString, action);
    Vehicle* vehicle = _start(MAV_TYPE_QUADROTOR);
    QVERIFY(vehicle);
    Control control;
    control.hold(vehicle);
    control.build(vehicle);
    // Confirms that the name really is unknown to the catalogue. That alone would not stop it from
    // running, so the press and the release are tried as well.
    QCOMPARE(control.getAssignableAction(action), nullptr);
    Emitted seen(&control);

    QVERIFY(!control.run(action, true));
    QVERIFY(!control.run(action, false));
    QCOMPARE(seen.all(), QStringList());
}

// "handled" is the value run() returns for the release. It is true only for actions that go on
// while the key is down and so need a stop.
void BasicVehicleControlTest::keyReleaseStopsOnlyContinuousActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QStringList>("emitted");
    QTest::newRow("step zoom") << "Step Zoom In" << false << QStringList();
    QTest::newRow("continuous zoom") << "Continuous Zoom Out" << true << QStringList({ "stopContinuousZoom()" });
    QTest::newRow("gimbal pitching") << "Gimbal Pitching Up" << true << QStringList({ "stopContinuousGimbalPitch()" });
    // The press starts a zoom out, and the release must not stop it, so the camera goes on zooming
    // after a short tap.
    QTest::newRow("nadir keeps zooming") << "NADIR" << false << QStringList();
    QTest::newRow("arm") << "Arm" << false << QStringList();
}

void BasicVehicleControlTest::keyReleaseStopsOnlyContinuousActions()
{
    QFETCH(QString, action);
    QFETCH(bool, handled);
    QFETCH(QStringList, emitted);
    Vehicle* vehicle = _start(MAV_TYPE_QUADROTOR);
    QVERIFY(vehicle);
    Control control;
    control.hold(vehicle);
    control.build(vehicle);
    Emitted seen(&control);
    // Without a press before it.
    QCOMPARE(control.run(action, false), handled);
    QCOMPARE(seen.all(), emitted);
}

void BasicVehicleControlTest::nothingRunsWithoutAVehicle()
{
    Vehicle* vehicle = _start(MAV_TYPE_QUADROTOR);
    QVERIFY(vehicle);
    Control control;
    // The catalogue is built for the vehicle, but hold() is not called yet. A full catalogue is
    // thus not enough to run an action, and even the release of a continuous zoom, which is
    // handled with a vehicle, is refused.
    control.build(vehicle);
    Emitted seen(&control);
    QVERIFY(!control.run(QStringLiteral("Arm"), true));
    QVERIFY(!control.run(QStringLiteral("Continuous Zoom In"), false));

    // From here on a vehicle is held, so the refusals below come from the names: the placeholder,
    // an unknown one and an empty one.
    control.hold(vehicle);
    QVERIFY(!control.run(QStringLiteral("No Action"), true));
    QVERIFY(!control.run(QStringLiteral("Warp Drive"), true));
    QVERIFY(!control.run(QString(), true));
    QVERIFY(seen.all().isEmpty());

    // The vehicle goes: the control holds nothing any more.
    _station.reset();
    QVERIFY(!control.run(QStringLiteral("Arm"), true));
    QVERIFY(seen.all().isEmpty());
}

void BasicVehicleControlTest::abortOnTheGroundSaysWhy()
{
    Vehicle* vehicle = _start(MAV_TYPE_QUADROTOR);
    QVERIFY(vehicle);
    QVERIFY(!vehicle->flying());
    Control control;
    control.hold(vehicle);
    control.build(vehicle);
    // Throws away what the station sends by itself after the connection, so that the check at the
    // end looks only at what follows the key press.
    sentCommands(*_station->sink, 200);
    // The key counts as handled even though no command results, because the pilot gets a message
    // instead.
    QVERIFY(control.run(QStringLiteral("Abort"), true));
    const auto& messages = _station->fixture.host.messages;
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text, QStringLiteral("Abort action is only available during flight."));
    QCOMPARE(messages.first().type, int(VehicleHost::MessageNormal));
    // Watches for half a second, since a command could leave the station some time after the key
    // press.
    QVERIFY(!repositionSent(*_station->sink, 500));
}

void BasicVehicleControlTest::abortInFlightGoesThroughGuidedActions()
{
    Vehicle* vehicle = _start(MAV_TYPE_QUADROTOR);
    QVERIFY(vehicle);
    QVERIFY(vehicle->guidedActions());
    mavlink_message_t message;
    // The landed state in this message is what makes flying() true. It is packed with system 3 and
    // component 1 as its sender and handed to the station as if it had come over the link.
    mavlink_msg_extended_sys_state_pack_chan(3, 1, MAVLINK_COMM_0, &message, MAV_VTOL_STATE_UNDEFINED,
                                             MAV_LANDED_STATE_IN_AIR);
    _station->deliver(message);
    // Delivery may need turns of the event loop, so the state is polled and not read once.
    QTRY_VERIFY(vehicle->flying());

    Control control;
    control.hold(vehicle);
    control.build(vehicle);
    QVERIFY(control.run(QStringLiteral("Abort"), true));
    // The guided actions take it and run their own checks: a station without the
    // operator's role (no program around this test) is refused by them, in their words.
    // The whole-program keyboard test sees the abort reach the vehicle.
    const auto& messages = _station->fixture.host.messages;
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text, QStringLiteral("Action not allowed: User is not pilot"));
    QCOMPARE(messages.first().type, int(VehicleHost::MessageWarning));
}

void BasicVehicleControlTest::emergencyStopNeedsAHold()
{
    Vehicle* vehicle = _start(MAV_TYPE_QUADROTOR);
    QVERIFY(vehicle);
    Control control;
    control.hold(vehicle);
    control.build(vehicle);
    // The waits below are chosen around this interval: 250 ms is long enough for a hold to run
    // out, and 50 ms falls in the middle of one.
    control.setHoldToFireMsecs(150);
    QSignalSpy stop(&control, &BasicVehicleControl::emergencyStop);

    // A tap: nothing.
    QVERIFY(control.run(QStringLiteral("Emergency Stop"), true));
    QVERIFY(control.holdPending());
    // The release is handled because it has a pending hold to cancel.
    QVERIFY(control.run(QStringLiteral("Emergency Stop"), false));
    QVERIFY(!control.holdPending());
    QTest::qWait(250);
    QCOMPARE(stop.count(), 0);

    // Held through the interval, pressed again on the way: once.
    QVERIFY(control.run(QStringLiteral("Emergency Stop"), true));
    QTest::qWait(50);
    // A second press during the hold is accepted but must not lead to a second stop.
    QVERIFY(control.run(QStringLiteral("Emergency Stop"), true));
    QTRY_COMPARE(stop.count(), 1);
    // Leaves time for a wrongly started second hold to show: one begun by the press at 50 ms would
    // end at about 200 ms, well inside this wait.
    QTest::qWait(200);
    QCOMPARE(stop.count(), 1);
    // Its release afterwards is no action of its own.
    QVERIFY(!control.run(QStringLiteral("Emergency Stop"), false));

    // The joystick's name for it holds alike.
    QVERIFY(control.run(QStringLiteral("Terminate"), true));
    QVERIFY(control.holdPending());
    // Ends the hold without a key release. The count stays at the 1 from the earlier full hold,
    // here and in the last case.
    control.cancelHold();
    QTest::qWait(250);
    QCOMPARE(stop.count(), 1);

    // The vehicle lets go of the control during the hold: nothing.
    QVERIFY(control.run(QStringLiteral("Emergency Stop"), true));
    // The hold was started with a vehicle, but none is there when the interval ends, so the stop
    // must not be sent.
    control.hold(nullptr);
    QTest::qWait(250);
    QCOMPARE(stop.count(), 1);
}

void BasicVehicleControlTest::bindingsAndTheirSettings()
{
    VehicleFixture fixture;
    // "Gimbal Up" and its permission to repeat are checked with the advanced interface on, so the
    // catalogue is built with it.
    fixture.host.advancedUI = true;
    Control control;
    control.build(nullptr);
    QSignalSpy changed(&control, &BasicVehicleControl::buttonActionsChanged);
    std::unique_ptr<QSettings> stored(keyGroup(BasicVehicleControl::BUTTON_MAPPING_LIST_KB));

    // A new primary binding: name and repeat flag stored.
    control.setButtonAction(3, QStringLiteral("Gimbal Up"), true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(control.buttonActions().at(3), QStringLiteral("Gimbal Up"));
    stored->sync();
    QCOMPARE(stored->value(QStringLiteral("ButtonActionName3")).toString(), QStringLiteral("Gimbal Up"));
    QCOMPARE(stored->value(QStringLiteral("ButtonActionRepeat3")).toBool(), false);

    // A repeating binding keeps its flag for a name that may repeat or that the catalogue
    // does not know, and loses it for one that may not.
    control.buttonAction(3)->repeat = true;
    control.setButtonAction(3, QStringLiteral("Step Zoom Out"), true);
    QVERIFY(control.buttonAction(3)->repeat);
    control.setButtonAction(3, QStringLiteral("Made Up Action"), true);
    QVERIFY(control.buttonAction(3)->repeat);
    stored->sync();
    QCOMPARE(stored->value(QStringLiteral("ButtonActionName3")).toString(), QStringLiteral("Made Up Action"));
    QCOMPARE(stored->value(QStringLiteral("ButtonActionRepeat3")).toBool(), true);
    control.setButtonAction(3, QStringLiteral("Trigger Camera"), true);
    QVERIFY(!control.buttonAction(3)->repeat);

    // A secondary side: stored with its type and the repeat flag.
    control.setButtonAction(3, QStringLiteral("Arm"), false);
    QCOMPARE(control.getButtonAction(3, false), QStringLiteral("Arm"));
    QCOMPARE(control.getButtonAction(3, true), QStringLiteral("Trigger Camera"));
    stored->sync();
    QCOMPARE(stored->value(QStringLiteral("ButtonSecondaryActionName3")).toString(), QStringLiteral("Arm"));
    QCOMPARE(stored->value(QStringLiteral("ButtonSecondaryActionType3")).toInt(), 0);
    QVERIFY(stored->contains(QStringLiteral("ButtonActionRepeat3")));

    // Clearing the primary side keeps the binding for its secondary.
    stored->setValue(QStringLiteral("ButtonCombo3"), 2);
    stored->sync();
    control.setButtonAction(3, QStringLiteral("No Action"), true);
    // The button's object stays as long as one side has an action. Only the primary's name and
    // repeat flag leave the settings.
    QVERIFY(control.buttonAction(3));
    QCOMPARE(control.getButtonAction(3, true), QStringLiteral("No Action"));
    QCOMPARE(control.getButtonAction(3, false), QStringLiteral("Arm"));
    stored->sync();
    QVERIFY(!stored->contains(QStringLiteral("ButtonActionName3")));
    QVERIFY(!stored->contains(QStringLiteral("ButtonActionRepeat3")));
    QVERIFY(stored->contains(QStringLiteral("ButtonSecondaryActionName3")));

    // Clearing the other side too: nothing is left, the key is free.
    control.setButtonAction(3, QStringLiteral("No Action"), false);
    // With both sides empty the object is gone and buttonAction() gives nullptr, while the list of
    // names still shows "No Action" for the key.
    QVERIFY(!control.buttonAction(3));
    QCOMPARE(control.buttonActions().at(3), QStringLiteral("No Action"));
    stored->sync();
    QVERIFY(!stored->contains(QStringLiteral("ButtonSecondaryActionName3")));
    QVERIFY(!stored->contains(QStringLiteral("ButtonSecondaryActionType3")));
    QVERIFY(!stored->contains(QStringLiteral("ButtonCombo3")));

    // A secondary binding on an unbound button: no primary action.
    control.setButtonAction(7, QStringLiteral("Disarm"), false);
    QCOMPARE(control.getButtonAction(7, true), QStringLiteral("No Action"));
    QCOMPARE(control.getButtonAction(7, false), QStringLiteral("Disarm"));
    // Clearing a button that has nothing writes nothing and still announces it.
    const int before = changed.count();
    control.setButtonAction(9, QStringLiteral("No Action"), true);
    QCOMPARE(changed.count(), before + 1);
    stored->sync();
    QVERIFY(!stored->contains(QStringLiteral("ButtonActionName9")));

    // Each control kind keeps its own group.
    Control manual(BasicVehicleControl::MANUAL_CONTROL_KB, 9);
    manual.setButtonAction(3, QStringLiteral("Pitch Up"), true);
    std::unique_ptr<QSettings> manualStored(keyGroup(BasicVehicleControl::MANUAL_CONTROL_KB));
    QCOMPARE(manualStored->value(QStringLiteral("ButtonActionName3")).toString(), QStringLiteral("Pitch Up"));
    stored->sync();
    // Key 3 of the key list was freed above, so its name would be back here only if the manual
    // control had written to the wrong group.
    QVERIFY(!stored->contains(QStringLiteral("ButtonActionName3")));
}

void BasicVehicleControlTest::invalidBindingsAreRefused()
{
    // Uses the third kind of control, whose settings group the binding test above does not write
    // to, so the group can be expected to be empty at the end.
    Control control(BasicVehicleControl::PIP_CONTROL_KB, 5);
    control.build(nullptr);
    QSignalSpy changed(&control, &BasicVehicleControl::buttonActionsChanged);
    // Three refusals: 5 is one past the last of the five buttons (0 to 4), -1 lies below the
    // first, and button 2 exists but gets an empty name.
    control.setButtonAction(5, QStringLiteral("Arm"), true);
    control.setButtonAction(-1, QStringLiteral("Arm"), true);
    control.setButtonAction(2, QString(), true);
    // A refused call is silent, unlike clearing a button that has nothing, which does emit the
    // signal.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(control.buttonActions(), QStringList(QVector<QString>(5, QStringLiteral("No Action")).toList()));
    std::unique_ptr<QSettings> stored(keyGroup(BasicVehicleControl::PIP_CONTROL_KB));
    // childKeys() lists the keys directly in the group, so this would also catch an entry stored
    // under an index outside the range.
    QVERIFY(stored->childKeys().isEmpty());
}

QTEST_MAIN(BasicVehicleControlTest)
#include "tst_BasicVehicleControl.moc"
