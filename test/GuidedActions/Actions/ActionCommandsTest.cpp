/*
 * Executes guided actions through one live vehicle link and compares what the autopilot received
 * with a text pattern. The connection is made once in initTestCase and shared by the rows, while
 * init builds new ports and empties the record of received commands before each of them. A row
 * holds a function that creates and prepares an action from those ports; the test functions call
 * it, execute the result and read the traffic back through _received. Position and home come from
 * messages sent by the fake, so the expected altitudes follow from a home at 488 m or a vehicle at
 * 535 m.
 */
#include "ActionsTestSupport.h"
#include "GuidedActionsTestSupport.h"
#include "VehicleTestSupport.h"

#include "CustomFirmwarePlugin.h"
#include "GuidedActions/Actions/ChangeAltitude.h"
#include "GuidedActions/Actions/CommandActions.h"
#include "GuidedActions/Actions/GoTo.h"
#include "GuidedActions/Actions/HomePosition.h"
#include "GuidedActions/Actions/MultiRotorTakeoff.h"
#include "GuidedActions/Actions/Orbit.h"
#include "GuidedActions/Actions/SpeedAndWind.h"
#include "GuidedActions/Actions/VehicleEstimates.h"
#include "GuidedActions/Actions/FigureEight.h"
#include "GuidedActions/Actions/VtolTakeoff.h"
#include "GuidedActions/Ports/Px4VehicleCommands.h"
#include "GuidedActions/Utils/GuidedActionsError.h"

#include <QRegularExpression>

#include <cmath>
#include <functional>

using namespace guided_actions;
using namespace guided_actions_test;
using Code = Error::Code;
using State = Action::State;

// Each action executed through the command port of a vehicle that talks to the fake
// PX4 autopilot on UDP loopback: the command that reaches the autopilot, and the
// actions that refuse to execute and send nothing.
class ActionCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void executedCommand_data();
    void executedCommand();
    void refusedExecutionSendsNothing_data();
    void refusedExecutionSendsNothing();

public:
    using Make = std::function<QSharedPointer<Action>(TestPorts&)>;

private:
    QStringList _received() const;
    QString _describe(const FakeVehicle::ReceivedCommand& c) const;

    // Fixture and fake outlast the single rows; init replaces _ports alone, so what a row leaves
    // behind in the vehicle carries over to the next one.
    std::unique_ptr<VehicleFixture> _f;
    std::unique_ptr<FakeVehicle> _fake;
    // Obtained from the fixture and not deleted here; null until waitForVehicle has found system
    // 7.
    Vehicle* _vehicle = nullptr;
    QSharedPointer<Px4VehicleCommands> _port;
    // Rebuilt for each row, so the settings, hand-set telemetry and slider position of one row do
    // not reach the next.
    std::unique_ptr<TestPorts> _ports;
};

// Makes the function type storable in a QVariant, which addColumn and QFETCH need. The macro has
// to stand at global scope, after the class that defines the alias.
Q_DECLARE_METATYPE(ActionCommandsTest::Make)

namespace {
// 47 m lie between the vehicle and home, so a target computed from the wrong reference shows in
// the result: 10 m above the vehicle is 545, above home it would be 498.
const QGeoCoordinate kPosition(47.3977419, 8.5455938, 535.0);
const QGeoCoordinate kHome(47.3977419, 8.5455938, 488.0);
// Has no altitude, so a command's altitude must come from elsewhere, such as the slider. The point
// is about 143 m from the vehicle: inside the default limit of 1000 m, outside the 50 m of the
// refusal row.
const QGeoCoordinate kTarget(47.3990000, 8.5460000);
} // namespace

void ActionCommandsTest::initTestCase()
{
    // Static, so the factory lives on after this function returns; it exists before the vehicle
    // connects.
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    qRegisterMetaType<FakeVehicle::ReceivedCommand>();
    qRegisterMetaType<std::optional<QGeoCoordinate>>();
    _f = std::make_unique<VehicleFixture>();
    _fake = std::make_unique<FakeVehicle>(7, 1);
    _f->protocol.setCommandTimeouts(50, 300, 600);
    FakeVehicle::AutopilotVersion version;
    version.flightSwVersion = 0x010F0400;
    _fake->setAutopilotVersion(version);
    QVERIFY(_f->connectVehicle(*_fake, QStringLiteral("udp")));
    _fake->startHeartbeats(100);
    // System id 7 has to be the same in the fake, in this wait and in the messages packed below,
    // or they would not belong to this vehicle.
    _vehicle = _f->waitForVehicle(7);
    QVERIFY(_vehicle);
    WAIT_UNTIL(_vehicle->capabilityBitsKnown(), 5000);
    // Repeats the condition after the wait, so that running out of time fails the set-up here and
    // not some later row.
    QVERIFY(_vehicle->capabilityBitsKnown());

    mavlink_message_t m;
    // MAVLink carries degrees times 1e7, millimetres and hundredths of a degree: latitude
    // 47.3977419 becomes 473977419, 535 m becomes 535000, 47000 is the 47 m above home and 9000 a
    // heading of 90 degrees.
    mavlink_msg_global_position_int_pack(7, 1, &m, 0, qRound(kPosition.latitude() * 1e7),
                                         qRound(kPosition.longitude() * 1e7), qRound(kPosition.altitude() * 1000),
                                         47000, 0, 0, 0, 9000);
    _fake->sendMessage(m);
    const float q[4] = {1, 0, 0, 0};
    mavlink_msg_home_position_pack(7, 1, &m, qRound(kHome.latitude() * 1e7), qRound(kHome.longitude() * 1e7),
                                   qRound(kHome.altitude() * 1000), 0, 0, 0, q, 0, 0, 0, 0);
    _fake->sendMessage(m);
    WAIT_UNTIL(_vehicle->coordinate().isValid() && _vehicle->homePosition().isValid(), 3000);
    QVERIFY(_vehicle->coordinate().isValid());
    QVERIFY(_vehicle->homePosition().isValid());

    auto port = Px4VehicleCommands::createShared(_vehicle);
    QVERIFY(port);
    // Unwrapped after the check above, since a failed result holds no port.
    _port = *port;
}

void ActionCommandsTest::cleanupTestCase()
{
    // Objects built on the vehicle go first, then the fake autopilot, and last the fixture the
    // vehicle came from.
    _ports.reset();
    _port.reset();
    _fake.reset();
    _f.reset();
}

void ActionCommandsTest::init()
{
    // Fresh ports over the same vehicle: the telemetry is fed by the vehicle itself.
    _ports = std::make_unique<TestPorts>(_vehicle);
    // New telemetry has to take over the position and home the vehicle already knows, as neither
    // message is sent again between rows.
    QVERIFY(_ports->telemetry->position());
    QVERIFY(_ports->telemetry->homePosition());
    _fake->clearReceived();
}

QString ActionCommandsTest::_describe(const FakeVehicle::ReceivedCommand& c) const
{
    // Ten significant digits keep a scaled latitude such as 473990000 whole; the default of six
    // would print 4.7399e+08 and miss the patterns.
    auto num = [](double v) { return std::isnan(v) ? QStringLiteral("nan") : QString::number(v, 'g', 10); };
    // Gives the number, an i for the integer form, and the seven parameters, for example
    // 192i:-1,1,0,nan,473990000,85460000,518.
    return QStringLiteral("%1%2:%3,%4,%5,%6,%7,%8,%9")
        .arg(c.command)
        .arg(c.commandInt ? QStringLiteral("i") : QString())
        .arg(num(c.param1), num(c.param2), num(c.param3), num(c.param4), num(c.param5), num(c.param6), num(c.param7));
}

QStringList ActionCommandsTest::_received() const
{
    // Keeps the order of arrival, on which the look at the last entry in executedCommand relies.
    QStringList list;
    for (const auto& c : _fake->receivedCommands()) {
        // The vehicle's own requests (messages, versions) are not the action's.
        if (c.command != MAV_CMD_REQUEST_MESSAGE && c.command != MAV_CMD_SET_MESSAGE_INTERVAL) {
            list << _describe(c);
        }
    }
    return list;
}

void ActionCommandsTest::executedCommand_data()
{
    // Functions are stored instead of finished actions, because the rows are prepared before init
    // creates the ports they work on.
    QTest::addColumn<Make>("make");
    QTest::addColumn<QString>("expected"); // pattern of the action's command
    QTest::addColumn<int>("count");        // commands that arrive in all

    QTest::newRow("return") << Make([](TestPorts&) { return *Rtl::createShared(nullptr); }) << "^176:" << 1;
    QTest::newRow("land") << Make([](TestPorts&) { return *Land::createShared(nullptr); }) << "^176:" << 1;
    QTest::newRow("pause") << Make([](TestPorts&) { return *Pause::createShared(nullptr); }) << "^192:-1,1," << 1;
    QTest::newRow("disarm") << Make([](TestPorts&) { return *Disarm::createShared(nullptr); }) << "^400:0,0," << 1;
    // Two commands arrive and the pattern is matched against the last one, so the order of the
    // pair matters here.
    QTest::newRow("emergency stop")
        << Make([](TestPorts&) { return *EmergencyStop::createShared(nullptr); }) << "^400:0,21196," << 2; // flight termination first
    QTest::newRow("start mission") << Make([](TestPorts&) { return *StartMission::createShared(nullptr); }) << "^\\d+" << 1;
    QTest::newRow("continue mission")
        << Make([](TestPorts&) { return *ContinueMission::createShared(nullptr); }) << "^\\d+" << 1;
    QTest::newRow("land abort") << Make([](TestPorts&) { return *LandAbort::createShared(nullptr); })
                                << "^191i:50," << 1;
    // The slider value counts from home: 488 + 30 = 518. Latitude and longitude arrive as integers
    // scaled by 1e7.
    QTest::newRow("go-to")
        << Make([](TestPorts& p) {
               auto a = *GoTo::createShared(p.appSettings, p.vehicleData, p.slider);
               a->initialize();
               (void)p.slider->setValue(30);
               a->setCoordinate(kTarget);
               return a;
           })
        << "^192i:-1,1,0,nan,473990000,85460000,518$" << 1;
    // A counter-clockwise orbit is sent as a negative radius, here -150; the altitude is 488 + 40
    // = 528.
    QTest::newRow("orbit counter-clockwise")
        << Make([](TestPorts& p) {
               auto a = *Orbit::createShared(p.appSettings, p.vehicleData, p.slider);
               a->initialize();
               (void)p.slider->setValue(40);
               (void)a->setRadius(150);
               (void)a->setDirection(OrbitData::Direction::CounterClockwise);
               a->setCoordinate(kTarget);
               return a;
           })
        << "^34i:-150,nan,5,0,473990000,85460000,528$" << 1;
    // Latitude and longitude stay nan, so the command names an altitude alone: 488 + 60 = 548.
    QTest::newRow("change altitude over the vehicle")
        << Make([](TestPorts& p) {
               auto a = *ChangeAltitude::createShared(p.appSettings, p.vehicleData, p.slider);
               a->initialize();
               (void)p.slider->setValue(60);
               return a;
           })
        << "^192:-1,1,0,nan,nan,nan,548$" << 1;
    QTest::newRow("take off 10 m above the vehicle")
        << Make([](TestPorts& p) {
               auto a = *MultiRotorTakeoff::createShared(p.appSettings, p.vehicleData, p.slider);
               a->initialize();
               (void)p.slider->setValue(10);
               return a;
           })
        << "^22:.*,545$" << 1;
    // The vehicle type is set before the action and its slider are created; 7.5 lies inside the
    // port's range of 0.1 to 10.
    QTest::newRow("change speed")
        << Make([](TestPorts& p) {
               p.vehicleData->_setDynamicVehicleType(VehicleData::DynamicVehicleType::MultiRotor);
               auto a = *ChangeSpeed::createShared(p.vehicleData);
               (void)a->speedSlider()->setValue(7.5);
               return a;
           })
        << "^178i:1,7.5,-1," << 1;
    QTest::newRow("wind estimate")
        << Make([](TestPorts& p) {
               auto a = *ChangeWind::createShared(p.vehicleData);
               (void)a->windSpeedSlider()->setValue(6.5);
               (void)a->windDirectionSlider()->setValue(270);
               return a;
           })
        << "^43004i:6.5,0.5,270,20," << 1;
    // The dial accepts 360, while the command carries the same direction as 0.
    QTest::newRow("heading at the dial's end is north")
        << Make([](TestPorts& p) {
               auto a = *VehicleHeading::createShared(p.vehicleData);
               (void)a->headingSlider()->setValue(360);
               return a;
           })
        << "^620i:nan,nan,0,nan," << 1;
    // Arming comes before creation because an armed vehicle takes a horizontal point, hence the
    // nan altitude. The second field may be any number, but not nan.
    QTest::newRow("position estimate in the air")
        << Make([](TestPorts& p) {
               p.telemetry->_setArmed(true);
               auto a = *VehiclePosition::createShared(p.appSettings, p.vehicleData);
               a->initialize();
               a->setCoordinate(kTarget);
               return a;
           })
        << "^43003i:0,[0-9.e-]+,1,0,473990000,85460000,nan$" << 1;
    // Defaults supply the rest: the loiter radius 80 times the ratio 2.5 gives the major radius
    // 200, 200 / 2.5 gives the minor 80, and the azimuth of 90 degrees is 1.570796 rad.
    // Counter-clockwise makes both radii negative.
    QTest::newRow("figure eight counter-clockwise")
        << Make([](TestPorts& p) {
               auto a = *FigureEight::createShared(p.appSettings, p.vehicleData, p.slider);
               a->initialize();
               (void)p.slider->setValue(40);
               (void)a->setDirection(FigureEightData::Direction::MainArcCounterClockwise);
               a->setCoordinate(kTarget);
               return a;
           })
        << "^35i:-200,-80,nan,1.570796\\d*,473990000,85460000,528$" << 1;
    // The heading is set before creation, which VtolTakeoff refuses without one. The altitude
    // counts from the vehicle: 535 + 25 = 560.
    QTest::newRow("fixed-wing takeoff")
        << Make([](TestPorts& p) {
               (void)p.telemetry->_setHeading(0.0);
               auto a = *FixedWingTakeoff::createShared(p.appSettings, p.vehicleData, p.slider);
               a->initialize();
               (void)p.slider->setValue(25);
               return a;
           })
        << "^22.*,560$" << 1;
    // The setting changes after the action exists, so the action has to read it later than at
    // creation; the default of 100 would give 635.
    QTest::newRow("abort at the abort altitude")
        << Make([](TestPorts& p) {
               auto a = *Abort::createShared(p.appSettings);
               p.appSettings->abort = 70;
               return a;
           })
        << "^192i?:-1,1,.*,605$" << 1; // 70 m above the vehicle at 535 m
}

void ActionCommandsTest::executedCommand()
{
    QFETCH(Make, make);
    QFETCH(QString, expected);
    QFETCH(int, count);

    const auto action = make(*_ports);
    QVERIFY(action);
    // Each command is settled by the autopilot's acknowledgement before the next row.
    QSignalSpy results(_vehicle, &Vehicle::mavCommandResult);
    QVERIFY2(action->executable(), qPrintable(QString::number(static_cast<int>(action->state()))));
    const auto result = action->execute(_port);
    QVERIFY2(result, qPrintable(errorOf(result)));
    QCOMPARE(action->state(), State::Executed);
    QVERIFY(action->executionTimePoint());
    QVERIFY(!action->executable());
    // An acknowledgement follows the arrival of its command, so after this wait the expected
    // commands are in the record.
    WAIT_UNTIL(results.count() >= count, 3000);
    const QStringList received = _received();
    QCOMPARE(received.size(), count);
    // Earlier commands, as in the emergency stop, are covered by the count alone.
    QVERIFY2(QRegularExpression(expected).match(received.last()).hasMatch(), qPrintable(received.join(' ')));
}

void ActionCommandsTest::refusedExecutionSendsNothing_data()
{
    QTest::addColumn<Make>("make");
    QTest::addColumn<QString>("error");

    QTest::newRow("go-to without a point")
        << Make([](TestPorts& p) {
               auto a = *GoTo::createShared(p.appSettings, p.vehicleData, p.slider);
               a->initialize();
               return a;
           })
        << errorText(Code::ActionNotReady);
    // The limit is in place before the action reads it; the target, about 143 m away, is beyond 50
    // m.
    QTest::newRow("go-to too far")
        << Make([](TestPorts& p) {
               p.appSettings->maxDistanceValue = 50;
               auto a = *GoTo::createShared(p.appSettings, p.vehicleData, p.slider);
               a->initialize();
               a->setCoordinate(kTarget);
               return a;
           })
        << errorText(Code::ActionNotReady);
    // Heading, position and slider are in place, so the missing approaches are the cause that
    // remains, and they have an error of their own.
    QTest::newRow("VTOL takeoff without land approaches at home")
        << Make([](TestPorts& p) {
               (void)p.telemetry->_setHeading(0.0);
               auto a = *VtolTakeoff::createShared(p.appSettings, p.vehicleData, p.slider);
               a->initialize();
               (void)p.slider->setValue(25);
               return a;
           })
        << errorText(Code::NoHomeLandApproachesSet);
    QTest::newRow("home position not placed")
        << Make([](TestPorts& p) { return *HomePosition::createShared(p.appSettings, p.vehicleData); })
        << errorText(Code::ActionNotReady);
}

void ActionCommandsTest::refusedExecutionSendsNothing()
{
    QFETCH(Make, make);
    QFETCH(QString, error);

    const auto action = make(*_ports);
    const State before = action->state();
    const auto result = action->execute(_port);
    QVERIFY(!result);
    // A row with an empty text would check the failure without its reason.
    if (!error.isEmpty()) {
        QCOMPARE(result.error().toString(), error);
    }
    QCOMPARE(action->state(), before);
    QVERIFY(!action->executionTimePoint());
    // A command sent afterwards is the only one the autopilot sees.
    QSignalSpy results(_vehicle, &Vehicle::mavCommandResult);
    // The absence of a command cannot be waited for, so a pause follows as a marker: once it is
    // acknowledged, a command from the refused action would already be in the record and make the
    // count 2.
    QVERIFY(_port->pause());
    WAIT_UNTIL(results.count() >= 1, 3000);
    QCOMPARE(_received().size(), 1);
    QVERIFY(_received().first().startsWith(QStringLiteral("192:")));
}

QTEST_MAIN(ActionCommandsTest)
#include "ActionCommandsTest.moc"
