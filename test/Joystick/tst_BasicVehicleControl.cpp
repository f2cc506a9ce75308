// The keyboard controls' action base: its key slots and their settings, the catalogue
// with and without a vehicle, and what a key press or release of each action emits,
// on a live vehicle made from heartbeats.

#include <QSignalSpy>
#include <QtTest>

#include "CustomFirmwarePlugin.h"
#include "Joystick/BasicVehicleControl.h"
#include "Joystick/JoystickActions.h"
#include "VehicleTestSupport.h"

namespace {

class TestControl : public BasicVehicleControl
{
public:
    TestControl(KeyboardType type, int count) : BasicVehicleControl(type, count) {}

    void setVehicle(Vehicle* vehicle)   { _activeVehicle = vehicle; }
    bool execute(const QString& action, bool down) { return _executeButtonAction(action, down); }
    void build(Vehicle* vehicle)        { _buildActionList(vehicle); }
    int  catalogueSize() const          { return _assignableButtonActions.count(); }
};

// The signals a control emitted, in order.
class Emitted : public QObject
{
public:
    explicit Emitted(BasicVehicleControl* control)
    {
        auto plain = [this](const char* name) { return [this, name]() { entries << QString::fromLatin1(name); }; };
        auto withInt = [this](const char* name) {
            return [this, name](int value) { entries << QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(value); };
        };
        connect(control, &BasicVehicleControl::startContinuousZoom, this, withInt("startContinuousZoom"));
        connect(control, &BasicVehicleControl::stopContinuousZoom, this, plain("stopContinuousZoom"));
        connect(control, &BasicVehicleControl::stepZoom, this, withInt("stepZoom"));
        connect(control, &BasicVehicleControl::stepCamera, this, withInt("stepCamera"));
        connect(control, &BasicVehicleControl::stepStream, this, withInt("stepStream"));
        connect(control, &BasicVehicleControl::triggerCamera, this, plain("triggerCamera"));
        connect(control, &BasicVehicleControl::toggleCameraMode, this, plain("toggleCameraMode"));
        connect(control, &BasicVehicleControl::startVideoRecord, this, plain("startVideoRecord"));
        connect(control, &BasicVehicleControl::toggleThermal, this, plain("toggleThermal"));
        connect(control, &BasicVehicleControl::toggleMapVideo, this, plain("toggleMapVideo"));
        connect(control, &BasicVehicleControl::nextCameraCustomAction, this,
                [this](Camera::CustomCameraAction action) { entries << QStringLiteral("nextCameraCustomAction(%1)").arg(int(action)); });
        connect(control, &BasicVehicleControl::gimbalPitchStep, this, withInt("gimbalPitchStep"));
        connect(control, &BasicVehicleControl::gimbalYawStep, this, withInt("gimbalYawStep"));
        connect(control, &BasicVehicleControl::centerGimbal, this, plain("centerGimbal"));
        connect(control, &BasicVehicleControl::startContinuousGimbalPitch, this, withInt("startContinuousGimbalPitch"));
        connect(control, &BasicVehicleControl::stopContinuousGimbalPitch, this, plain("stopContinuousGimbalPitch"));
        connect(control, &BasicVehicleControl::setArmed, this, [this](bool arm) { entries << QStringLiteral("setArmed(%1)").arg(arm); });
        connect(control, &BasicVehicleControl::setVtolInFwdFlight, this,
                [this](bool set) { entries << QStringLiteral("setVtolInFwdFlight(%1)").arg(set); });
        connect(control, &BasicVehicleControl::setFlightMode, this,
                [this](const QString& mode) { entries << QStringLiteral("setFlightMode(%1)").arg(mode); });
        connect(control, &BasicVehicleControl::emergencyStop, this, plain("emergencyStop"));
        connect(control, &BasicVehicleControl::cameraAction, this,
                [this](const QString& action) { entries << QStringLiteral("cameraAction(%1)").arg(action); });
        connect(control, &BasicVehicleControl::gripperAction, this,
                [this](GRIPPER_ACTIONS action) { entries << QStringLiteral("gripperAction(%1)").arg(int(action)); });
        connect(control, &BasicVehicleControl::setNadirGimbal, this, plain("setNadirGimbal"));
        connect(control, &BasicVehicleControl::setFpvGimbal, this, plain("setFpvGimbal"));
    }
    QStringList entries;
};

void deliverHeartbeat(SinkLinkStation& station, bool armed)
{
    mavlink_message_t message;
    mavlink_msg_heartbeat_pack_chan(3, 1, station.link->mavlinkChannel(), &message, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4,
                                    armed ? MAV_MODE_FLAG_SAFETY_ARMED | MAV_MODE_FLAG_CUSTOM_MODE_ENABLED
                                          : MAV_MODE_FLAG_CUSTOM_MODE_ENABLED,
                                    0, MAV_STATE_ACTIVE);
    station.deliver(message);
}

void deliverLandedState(SinkLinkStation& station, MAV_LANDED_STATE state)
{
    mavlink_message_t message;
    mavlink_msg_extended_sys_state_pack_chan(3, 1, station.link->mavlinkChannel(), &message, MAV_VTOL_STATE_UNDEFINED, state);
    station.deliver(message);
}

} // namespace

class BasicVehicleControlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void newControlHasUnboundSlots_data();
    void newControlHasUnboundSlots();
    void catalogueWithoutVehicle();
    void catalogueFollowsTheVehicleType_data();
    void catalogueFollowsTheVehicleType();
    void keyPressesAndReleases_data();
    void keyPressesAndReleases();
    void flightModesAndArmingFollowTheVehicle();
    void abortAnswersWithAMessage();
    void emergencyStopNeedsAHold();
    void bindingsAndTheirSettings();
};

void BasicVehicleControlTest::initTestCase()
{
    // The vehicles' firmware plugins come from this factory.
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
}

void BasicVehicleControlTest::cleanup()
{
    QSettings().clear();
}

void BasicVehicleControlTest::newControlHasUnboundSlots_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("slotCount");
    QTest::addColumn<QString>("group");
    QTest::newRow("key list") << int(BasicVehicleControl::BUTTON_MAPPING_LIST_KB) << 95
                              << QStringLiteral("BasicVehicleControls/BUTTON_MAPPING_LIST_KB");
    QTest::newRow("manual control") << int(BasicVehicleControl::MANUAL_CONTROL_KB) << 9
                                    << QStringLiteral("BasicVehicleControls/MANUAL_CONTROL_KB");
    QTest::newRow("tracker control") << int(BasicVehicleControl::PIP_CONTROL_KB) << 5
                                     << QStringLiteral("BasicVehicleControls/PIP_CONTROL_KB");
}

void BasicVehicleControlTest::newControlHasUnboundSlots()
{
    QFETCH(int, type);
    QFETCH(int, slotCount);
    QFETCH(QString, group);
    VehicleTestEnvironment environment;
    RecordingVehicleHost host;
    TestControl control(static_cast<BasicVehicleControl::KeyboardType>(type), slotCount);
    QCOMPARE(control.buttonActions(), QStringList(QVector<QString>(slotCount, QStringLiteral("No Action")).toList()));
    QCOMPARE(control.settingsGroup(), group);
    QCOMPARE(control.keyboardType(), static_cast<BasicVehicleControl::KeyboardType>(type));
    // Nothing is carried out without a vehicle.
    QVERIFY(!control.execute(QStringLiteral("Arm"), true));
}

void BasicVehicleControlTest::catalogueWithoutVehicle()
{
    VehicleTestEnvironment environment;
    RecordingVehicleHost host;
    TestControl control(BasicVehicleControl::BUTTON_MAPPING_LIST_KB, 95);
    QSignalSpy changed(&control, &BasicVehicleControl::assignableActionsChanged);
    control.build(nullptr);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(control.catalogueSize(), 21);
    const QStringList titles = control.assignableActionTitles();
    QCOMPARE(titles.size(), 22);
    QCOMPARE(titles.first(), QStringLiteral("No Action"));
    const int again = titles.lastIndexOf(QStringLiteral("No Action"));
    QCOMPARE(titles.at(again - 1), QStringLiteral("Next Camera"));
    QCOMPARE(titles.at(again + 1), QStringLiteral("Start Recording Video"));
    // Joystick-only names are not offered to keys.
    QVERIFY(!titles.contains(QStringLiteral("Terminate")));
    QVERIFY(!titles.contains(QStringLiteral("AUX 1")));
    QVERIFY(titles.contains(QStringLiteral("Abort")));
    QVERIFY(control.getAssignableAction(QStringLiteral("Continuous Zoom In"))->canRepeat());
    QVERIFY(!control.getAssignableAction(QStringLiteral("Toggle Arm"))->canRepeat());
    QVERIFY(!control.getAssignableAction(QStringLiteral("Emergency Stop")));

    // The advanced interface adds its entries, rebuilt as a whole.
    host.advancedUI = true;
    control.build(nullptr);
    QCOMPARE(control.catalogueSize(), 36);
    QVERIFY(control.getAssignableAction(QStringLiteral("Emergency Stop")));
    QVERIFY(control.getAssignableAction(QStringLiteral("Gimbal Up"))->canRepeat());
}

void BasicVehicleControlTest::catalogueFollowsTheVehicleType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("multirotor") << int(MAV_TYPE_QUADROTOR) << QStringList()
                                << QStringList({ "VTOL: Fixed Wing", "VTOL: Multi-Rotor", "Manual" });
    QTest::newRow("vtol") << int(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR) << QStringList({ "VTOL: Fixed Wing", "VTOL: Multi-Rotor" })
                          << QStringList({ "Manual" });
    QTest::newRow("rover") << int(MAV_TYPE_GROUND_ROVER) << QStringList({ "Manual" })
                           << QStringList({ "VTOL: Fixed Wing" });
}

void BasicVehicleControlTest::catalogueFollowsTheVehicleType()
{
    QFETCH(int, type);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    SinkLinkStation station;
    QVERIFY(station.start(static_cast<MAV_TYPE>(type)));
    TestControl control(BasicVehicleControl::BUTTON_MAPPING_LIST_KB, 95);
    control.build(station.vehicle);
    const QStringList modes = station.vehicle->joystickFlightModes();
    QVERIFY(!modes.isEmpty());
    QCOMPARE(control.catalogueSize(), modes.size() + 21 + present.size());
    // The vehicle's flight modes come first, in its order.
    for (int i = 0; i < modes.size(); ++i) {
        QCOMPARE(control.assignableActionTitles().count(modes[i]) >= 1, true);
    }
    for (const QString& name : present) {
        QVERIFY2(control.getAssignableAction(name), qPrintable(name));
    }
    for (const QString& name : absent) {
        QVERIFY2(!control.getAssignableAction(name), qPrintable(name));
    }
}

void BasicVehicleControlTest::keyPressesAndReleases_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("arm") << "Arm" << true << true << QStringList({ "setArmed(1)" });
    QTest::newRow("disarm") << "Disarm" << true << true << QStringList({ "setArmed(0)" });
    QTest::newRow("vtol forward") << "VTOL: Fixed Wing" << true << true << QStringList({ "setVtolInFwdFlight(1)" });
    QTest::newRow("trigger") << "Trigger Camera" << true << true << QStringList({ "triggerCamera" });
    QTest::newRow("step zoom out") << "Step Zoom Out" << true << true << QStringList({ "stepZoom(-1)" });
    QTest::newRow("step zoom release") << "Step Zoom In" << false << false << QStringList();
    QTest::newRow("continuous zoom in") << "Continuous Zoom In" << true << true << QStringList({ "startContinuousZoom(1)" });
    // A release stops the zoom even without a press before it.
    QTest::newRow("continuous zoom release") << "Continuous Zoom Out" << false << true << QStringList({ "stopContinuousZoom" });
    QTest::newRow("gimbal pitching release") << "Gimbal Pitching Down" << false << true
                                             << QStringList({ "stopContinuousGimbalPitch" });
    QTest::newRow("gimbal pitching") << "Gimbal Pitching Up" << true << true << QStringList({ "startContinuousGimbalPitch(1)" });
    QTest::newRow("nadir") << "NADIR" << true << true << QStringList({ "setNadirGimbal", "startContinuousZoom(-1)" });
    QTest::newRow("fpv") << "FPV" << true << true << QStringList({ "setFpvGimbal", "startContinuousZoom(-1)" });
    QTest::newRow("nadir release") << "NADIR" << false << false << QStringList();
    QTest::newRow("gimbal left") << "Gimbal Left" << true << true << QStringList({ "gimbalYawStep(-1)" });
    QTest::newRow("gimbal up") << "Gimbal Up" << true << true << QStringList({ "gimbalPitchStep(1)" });
    QTest::newRow("gimbal center") << "Gimbal Center" << true << true << QStringList({ "centerGimbal" });
    QTest::newRow("previous stream") << "Previous Video Stream" << true << true << QStringList({ "stepStream(-1)" });
    QTest::newRow("previous camera") << "Previous Camera" << true << true << QStringList({ "stepCamera(-1)" });
    QTest::newRow("thermal") << "Thermal ON/OFF" << true << true << QStringList({ "toggleThermal" });
    QTest::newRow("map video") << "Toggle Map/Video" << true << true << QStringList({ "toggleMapVideo" });
    // Not offered by the catalogue, but a stored binding still works.
    QTest::newRow("custom action 2") << "Next Custom Act Camera 2" << true << true << QStringList({ "nextCameraCustomAction(1)" });
    QTest::newRow("gripper close") << "Gripper Close" << true << true << QStringList({ "gripperAction(1)" });
    QTest::newRow("gripper open") << "Gripper Open" << true << true << QStringList({ "gripperAction(0)" });
    QTest::newRow("names are exact") << "arm" << true << false << QStringList();
    QTest::newRow("no action") << "No Action" << true << false << QStringList();
    QTest::newRow("joystick-only name") << "Terminate" << true << false << QStringList();
}

void BasicVehicleControlTest::keyPressesAndReleases()
{
    QFETCH(QString, action);
    QFETCH(bool, down);
    QFETCH(bool, handled);
    QFETCH(QStringList, expected);
    SinkLinkStation station;
    QVERIFY(station.start(MAV_TYPE_QUADROTOR));
    TestControl control(BasicVehicleControl::BUTTON_MAPPING_LIST_KB, 95);
    control.setVehicle(station.vehicle);
    Emitted emitted(&control);
    QCOMPARE(control.execute(action, down), handled);
    QCOMPARE(emitted.entries, expected);
}

void BasicVehicleControlTest::flightModesAndArmingFollowTheVehicle()
{
    SinkLinkStation station;
    QVERIFY(station.start(MAV_TYPE_QUADROTOR));
    TestControl control(BasicVehicleControl::BUTTON_MAPPING_LIST_KB, 95);
    control.setVehicle(station.vehicle);
    Emitted emitted(&control);

    const QStringList modes = station.vehicle->joystickFlightModes();
    QVERIFY(!modes.isEmpty());
    QVERIFY(control.execute(modes.first(), true));

    // Toggle Arm asks for the opposite of what the vehicle reports now.
    QVERIFY(control.execute(QStringLiteral("Toggle Arm"), true));
    deliverHeartbeat(station, true);
    QTRY_VERIFY(station.vehicle->armed());
    QVERIFY(control.execute(QStringLiteral("Toggle Arm"), true));
    QCOMPARE(emitted.entries, QStringList({ QStringLiteral("setFlightMode(%1)").arg(modes.first()),
                                            QStringLiteral("setArmed(1)"), QStringLiteral("setArmed(0)") }));

    // Once the vehicle is gone nothing runs.
    control.setVehicle(nullptr);
    QVERIFY(!control.execute(QStringLiteral("Arm"), true));
    QCOMPARE(emitted.entries.size(), 3);
}

void BasicVehicleControlTest::abortAnswersWithAMessage()
{
    SinkLinkStation station;
    QVERIFY(station.start(MAV_TYPE_QUADROTOR));
    TestControl control(BasicVehicleControl::BUTTON_MAPPING_LIST_KB, 95);
    control.setVehicle(station.vehicle);
    Emitted emitted(&control);

    QVERIFY(control.execute(QStringLiteral("Abort"), true));
    QCOMPARE(station.fixture.host.messages.size(), 1);
    QCOMPARE(station.fixture.host.messages.first().text, QStringLiteral("Abort action is only available during flight."));
    QCOMPARE(station.fixture.host.messages.first().type, int(VehicleHost::MessageNormal));

    // In flight the abort would need the guided actions; it says so and sends nothing.
    deliverHeartbeat(station, true);
    deliverLandedState(station, MAV_LANDED_STATE_IN_AIR);
    QTRY_VERIFY(station.vehicle->flying());
    QVERIFY(control.execute(QStringLiteral("Abort"), true));
    QCOMPARE(station.fixture.host.messages.size(), 2);
    QVERIFY(station.fixture.host.messages.last().text.contains(QStringLiteral("guided actions")));
    QVERIFY(emitted.entries.isEmpty());
}

void BasicVehicleControlTest::emergencyStopNeedsAHold()
{
    SinkLinkStation station;
    QVERIFY(station.start(MAV_TYPE_QUADROTOR));
    TestControl control(BasicVehicleControl::BUTTON_MAPPING_LIST_KB, 95);
    control.setHoldToFireInterval(150);
    control.setVehicle(station.vehicle);
    QSignalSpy stops(&control, &BasicVehicleControl::emergencyStop);

    // A tap ends nothing.
    QVERIFY(control.execute(QStringLiteral("Emergency Stop"), true));
    QTest::qWait(30);
    QVERIFY(control.execute(QStringLiteral("Emergency Stop"), false));
    QTest::qWait(250);
    QCOMPARE(stops.count(), 0);

    // Held for the whole interval it fires once; presses while held do not fire again.
    QVERIFY(control.execute(QStringLiteral("Emergency Stop"), true));
    QTest::qWait(60);
    QVERIFY(control.execute(QStringLiteral("Emergency Stop"), true));
    QTRY_COMPARE(stops.count(), 1);
    QVERIFY(control.execute(QStringLiteral("Emergency Stop"), true));
    QTest::qWait(250);
    QCOMPARE(stops.count(), 1);
    QVERIFY(control.execute(QStringLiteral("Emergency Stop"), false));
    QCOMPARE(stops.count(), 1);

    // A vehicle gone while the key is held stops nothing, and the key let go meanwhile
    // leaves no hold behind for the next vehicle.
    QVERIFY(control.execute(QStringLiteral("Emergency Stop"), true));
    control.setVehicle(nullptr);
    QVERIFY(control.execute(QStringLiteral("Emergency Stop"), false));
    QTest::qWait(250);
    QCOMPARE(stops.count(), 1);
    control.setVehicle(station.vehicle);
    QVERIFY(control.execute(QStringLiteral("Emergency Stop"), true));
    QTRY_COMPARE(stops.count(), 2);
}

void BasicVehicleControlTest::bindingsAndTheirSettings()
{
    VehicleTestEnvironment environment;
    RecordingVehicleHost host;
    TestControl control(BasicVehicleControl::MANUAL_CONTROL_KB, 9);
    control.build(nullptr);
    QSignalSpy changed(&control, &BasicVehicleControl::buttonActionsChanged);
    const QString group = QStringLiteral("BasicVehicleControls/MANUAL_CONTROL_KB/");

    control.setButtonAction(2, QStringLiteral("Trigger Camera"), true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(control.getButtonAction(2), QStringLiteral("Trigger Camera"));
    QCOMPARE(control.buttonActions().at(2), QStringLiteral("Trigger Camera"));
    {
        QSettings settings;
        QCOMPARE(settings.value(group + QStringLiteral("ButtonActionName2")).toString(), QStringLiteral("Trigger Camera"));
        QCOMPARE(settings.value(group + QStringLiteral("ButtonActionRepeat2")).toBool(), false);
    }

    // A secondary on an unbound slot makes an entry with no primary action.
    control.setButtonAction(4, QStringLiteral("Toggle Camera Mode"), false);
    QCOMPARE(control.getButtonAction(4, true), QStringLiteral("No Action"));
    QCOMPARE(control.getButtonAction(4, false), QStringLiteral("Toggle Camera Mode"));
    QCOMPARE(QSettings().value(group + QStringLiteral("ButtonSecondaryActionName4")).toString(), QStringLiteral("Toggle Camera Mode"));
    QCOMPARE(QSettings().value(group + QStringLiteral("ButtonSecondaryActionType4")).toInt(), 0);

    // Any non-empty name may be bound, even one the catalogue does not offer.
    control.setButtonAction(3, QStringLiteral("Next Custom Act Camera 1"), true);
    QCOMPARE(control.getButtonAction(3), QStringLiteral("Next Custom Act Camera 1"));

    // Clearing the primary of a primary-only binding keeps the entry and removes its keys.
    control.setButtonAction(2, QStringLiteral("No Action"), true);
    QCOMPARE(control.getButtonAction(2), QStringLiteral("No Action"));
    QVERIFY(!QSettings().contains(group + QStringLiteral("ButtonActionName2")));
    QVERIFY(!QSettings().contains(group + QStringLiteral("ButtonActionRepeat2")));
    control.setButtonAction(4, QStringLiteral("No Action"), false);
    QVERIFY(!QSettings().contains(group + QStringLiteral("ButtonSecondaryActionName4")));
    QVERIFY(!QSettings().contains(group + QStringLiteral("ButtonSecondaryActionType4")));

    // Refused: an index outside the slots, an empty name.
    const int before = changed.count();
    QTest::ignoreMessage(QtWarningMsg, "Checking for invalid button index 9");
    QTest::ignoreMessage(QtWarningMsg, "set Button Action failed... INDEX ISSUE 9");
    control.setButtonAction(9, QStringLiteral("Arm"), true);
    QTest::ignoreMessage(QtWarningMsg, "set Button Action failed... INDEX ISSUE 1");
    control.setButtonAction(1, QString(), true);
    QCOMPARE(changed.count(), before);
    QVERIFY(!QSettings().contains(group + QStringLiteral("ButtonActionName9")));
    QTest::ignoreMessage(QtWarningMsg, "Checking for invalid button index -1");
    QCOMPARE(control.getButtonAction(-1), QStringLiteral("No Action"));
}

QTEST_GUILESS_MAIN(BasicVehicleControlTest)
#include "tst_BasicVehicleControl.moc"
