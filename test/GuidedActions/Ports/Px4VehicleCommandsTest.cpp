/*
 * Checks the command port against what a fake autopilot receives. Each test that needs a vehicle
 * builds its own Station, connects it with _connect and calls an operation on the port; the fake
 * records the commands that arrive, and the helpers turn them into text for comparison. An
 * operation's return value says only whether the request was taken for sending, while the
 * autopilot's answer comes later as a vehicle signal. Arrivals are therefore awaited with the
 * event loop running, and absence is checked after a fixed delay.
 */
#include "VehicleTestSupport.h"

#include "CustomFirmwarePlugin.h"
#include "GuidedActions/Ports/Px4VehicleCommands.h"
#include "GuidedActions/Utils/GuidedActionsError.h"

#include <cmath>
#include <functional>
#include <limits>

using guided_actions::IVehicleCommands;
using guided_actions::Px4VehicleCommands;
using Code = guided_actions::Error::Code;

// The command port over a vehicle talking to a fake PX4 autopilot on UDP loopback:
// what each operation puts on the wire (command, COMMAND_LONG or COMMAND_INT and the
// parameters), the arguments it refuses without sending anything, and the requests
// the vehicle layer does not send, which the port reports as failures.
class Px4VehicleCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nullVehicleRefused();
    void sentCommands_data();
    void sentCommands();
    void refusedArguments_data();
    void refusedArguments();
    void goToWithoutPositionIsNotSuccess();
    void duplicateWaitingCommandIsNotSuccess();
    void abortTarget_data();
    void abortTarget();
    void acknowledgementsArriveLater();

private:
    // Everything one test needs, built afresh so that no recorded command carries over. Members
    // are destroyed in reverse order: the port goes first, then the fake, then the fixture. The
    // vehicle pointer stays null until _connect finds the vehicle.
    struct Station {
        Station() : fake(7, 1) {}
        VehicleFixture                      f;
        FakeVehicle                         fake;
        Vehicle*                            vehicle = nullptr;
        QSharedPointer<Px4VehicleCommands>  port;
    };

    // Brings a Station up to the point where its port can be used. With commandInt false the fake
    // does not claim support for COMMAND_INT, which makes the port fall back to COMMAND_LONG.
    // Returns false if any step fails or the capabilities do not become known in time.
    bool _connect(Station& s, bool commandInt);
    void _sendPosition(Station& s, const QGeoCoordinate& position);
    static QString _describe(const FakeVehicle::ReceivedCommand& c);
    static QStringList _commands(const FakeVehicle& fake, int id);
};

using Operation = std::function<Result<void>(IVehicleCommands&)>;
// Lets a test row hold a callable: QTest stores column values by meta-type.
Q_DECLARE_METATYPE(Operation)

namespace {
// Has an altitude, which the operations need. As COMMAND_INT integers the position is 473977419
// and 85455938.
const QGeoCoordinate kCentre(47.3977419, 8.5455938, 535.0);
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QString errorText(Code code)
{
    return util::Error(code).toString();
}

// A null string stands for success, so comparing with an error text also catches a call that
// should have been refused.
QString errorOf(const Result<void>& result)
{
    return result ? QString() : result.error().toString();
}
} // namespace

void Px4VehicleCommandsTest::initTestCase()
{
    // Static, so the factory lives on for the vehicles created by the tests.
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    qRegisterMetaType<FakeVehicle::ReceivedCommand>();
}

bool Px4VehicleCommandsTest::_connect(Station& s, bool commandInt)
{
    s.f.protocol.setCommandTimeouts(50, 300, 600);
    FakeVehicle::AutopilotVersion version;
    if (!commandInt) {
        // Clears this one bit and keeps the others. The cast comes before the complement so that
        // the upper 32 bits of the mask are ones; a 32-bit complement would clear them too.
        version.capabilities &= ~static_cast<uint64_t>(MAV_PROTOCOL_CAPABILITY_COMMAND_INT);
    }
    version.flightSwVersion = 0x010F0400;
    // Has to be set before connecting, because the capability bits the vehicle learns come from
    // this version.
    s.fake.setAutopilotVersion(version);
    if (!s.f.connectVehicle(s.fake, QStringLiteral("udp"))) {
        return false;
    }
    // The station creates a vehicle only once it hears heartbeats, so they start before the wait.
    s.fake.startHeartbeats(100);
    s.vehicle = s.f.waitForVehicle(7);
    if (!s.vehicle) {
        return false;
    }
    // The choice between COMMAND_INT and COMMAND_LONG depends on these bits, so no test may send
    // before they are known. The wait can run out, hence the same check again in the return value.
    WAIT_UNTIL(s.vehicle->capabilityBitsKnown(), 5000);
    auto port = Px4VehicleCommands::createShared(s.vehicle);
    if (!port) {
        return false;
    }
    s.port = *port;
    return s.vehicle->capabilityBitsKnown();
}

// Reports a position as the autopilot would and waits until the vehicle has taken it over. The
// message uses degrees times 1e7 and millimetres: latitude 47.39 is sent as 473900000 and an
// altitude of 500 m as 500000. The 10000 is the height above home, 10 m.
void Px4VehicleCommandsTest::_sendPosition(Station& s, const QGeoCoordinate& position)
{
    mavlink_message_t m;
    mavlink_msg_global_position_int_pack(7, 1, &m, 0, qRound(position.latitude() * 1e7),
                                         qRound(position.longitude() * 1e7), qRound(position.altitude() * 1000), 10000,
                                         0, 0, 0, 0);
    s.fake.sendMessage(m);
    WAIT_UNTIL(s.vehicle->coordinate().isValid(), 3000);
}

// Writes a command as its number, an "i" if it came as COMMAND_INT, then the seven parameters, as
// in 178i:1,4,-1,0,0,0,0. The form of the message is thus part of each comparison.
QString Px4VehicleCommandsTest::_describe(const FakeVehicle::ReceivedCommand& c)
{
    // NaN is written out by hand so that its text does not depend on the formatter. Ten digits
    // print a scaled latitude such as 473977419 in full, and also show the rounding of
    // single-precision values.
    auto num = [](double v) { return std::isnan(v) ? QStringLiteral("nan") : QString::number(v, 'g', 10); };
    return QStringLiteral("%1%2:%3,%4,%5,%6,%7,%8,%9")
        .arg(c.command)
        .arg(c.commandInt ? QStringLiteral("i") : QString())
        .arg(num(c.param1), num(c.param2), num(c.param3), num(c.param4), num(c.param5), num(c.param6), num(c.param7));
}

// Keeps the order of arrival and any repeats, so a command sent twice gives two entries.
QStringList Px4VehicleCommandsTest::_commands(const FakeVehicle& fake, int id)
{
    QStringList list;
    for (const FakeVehicle::ReceivedCommand& c : fake.receivedCommands()) {
        if (c.command == id) {
            list << _describe(c);
        }
    }
    return list;
}

void Px4VehicleCommandsTest::nullVehicleRefused()
{
    const auto port = Px4VehicleCommands::createShared(nullptr);
    QVERIFY(!port);
    QCOMPARE(port.error().toString(), errorText(Code::VehicleIsNull));
}

void Px4VehicleCommandsTest::sentCommands_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<bool>("commandInt");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("expected");

    // Latitude and longitude of COMMAND_INT arrive as degrees times 1e7; those of
    // COMMAND_LONG in single precision.
    const QString intPosition = QStringLiteral("473977419,85455938,535");
    // The direction travels in the sign of the radius: 120 counter-clockwise becomes -120.
    QTest::newRow("orbit counter-clockwise")
        << Operation([](IVehicleCommands& p) { return p.orbit(kCentre, 120, false); }) << true << 34
        << QStringLiteral("34i:-120,nan,5,0,") + intPosition;
    // Zero is the smallest radius accepted; it is sent as it is, while -1 is refused.
    QTest::newRow("orbit radius 0")
        << Operation([](IVehicleCommands& p) { return p.orbit(kCentre, 0, true); }) << true << 34
        << QStringLiteral("34i:0,nan,5,0,") + intPosition;
    // In single precision the latitude 47.3977419 becomes 47.39774323, about 15 cm off, which is
    // what COMMAND_INT avoids.
    QTest::newRow("orbit without COMMAND_INT")
        << Operation([](IVehicleCommands& p) { return p.orbit(kCentre, 80, true); }) << false << 34
        << QStringLiteral("34:80,nan,5,0,47.39774323,8.545594215,535");
    // Counter-clockwise negates both radii, 200 and 80, and leaves the azimuth alone.
    QTest::newRow("figure eight counter-clockwise")
        << Operation([](IVehicleCommands& p) { return p.figureEight(kCentre, 200, 80, 45, false); }) << true << 35
        << QStringLiteral("35i:-200,-80,nan,45,") + intPosition;
    QTest::newRow("figure eight clockwise")
        << Operation([](IVehicleCommands& p) { return p.figureEight(kCentre, 200, 80, 1.5, true); }) << true << 35
        << QStringLiteral("35i:200,80,nan,1.5,") + intPosition;
    // The first parameter is 0, which selects the given position instead of the vehicle's current
    // one.
    QTest::newRow("set home as COMMAND_INT")
        << Operation([](IVehicleCommands& p) { return p.setHomePosition(kCentre); }) << true << 179
        << QStringLiteral("179i:0,0,0,nan,") + intPosition;
    QTest::newRow("set home to a vehicle without COMMAND_INT")
        << Operation([](IVehicleCommands& p) { return p.setHomePosition(kCentre); }) << false << 179
        << QStringLiteral("179:0,0,0,nan,47.39774323,8.545594215,535");
    // The lower end of the accepted headings, which run from 0 up to but not including 360.
    QTest::newRow("heading 0")
        << Operation([](IVehicleCommands& p) { return p.externalAttitudeEstimate(0); }) << true << 620
        << QStringLiteral("620i:nan,nan,0,nan,0,0,nan");
    // Close to the upper end. The parameter is a float, so 359.9 reads back as 359.8999939.
    QTest::newRow("heading 359.9")
        << Operation([](IVehicleCommands& p) { return p.externalAttitudeEstimate(359.9); }) << false << 620
        << QStringLiteral("620:nan,nan,359.8999939,nan,0,0,nan");
    // The caller gives speed 6.5 and direction 270; the port itself adds the accuracies 0.5 and
    // 20.
    QTest::newRow("wind estimate")
        << Operation([](IVehicleCommands& p) { return p.externalWindEstimate(6.5, 270); }) << true << 43004
        << QStringLiteral("43004i:6.5,0.5,270,20,0,0,0");
    QTest::newRow("multi-rotor ground speed")
        << Operation([](IVehicleCommands& p) { return p.changeSpeed(4); }) << true << 178
        << QStringLiteral("178i:1,4,-1,0,0,0,0");
    // Goes out as COMMAND_LONG although the vehicle supports COMMAND_INT: latitude and longitude
    // are NaN, meaning unchanged, and integer fields cannot hold a NaN.
    QTest::newRow("change altitude")
        << Operation([](IVehicleCommands& p) { return p.changeAltitude(612.5); }) << true << 192
        << QStringLiteral("192:-1,1,0,nan,nan,nan,612.5");
    // The same reposition as a change of altitude, with the altitude left as NaN too, so the
    // vehicle holds where it is.
    QTest::newRow("pause")
        << Operation([](IVehicleCommands& p) { return p.pause(); }) << true << 192
        << QStringLiteral("192:-1,1,0,nan,nan,nan,nan");
    QTest::newRow("land abort climbs 50 m")
        << Operation([](IVehicleCommands& p) { return p.landAbort(); }) << true << 191
        << QStringLiteral("191i:50,0,0,0,0,0,0");
}

void Px4VehicleCommandsTest::sentCommands()
{
    QFETCH(Operation, operation);
    QFETCH(bool, commandInt);
    QFETCH(int, id);
    QFETCH(QString, expected);

    Station s;
    QVERIFY(_connect(s, commandInt));
    const auto result = operation(*s.port);
    QVERIFY2(result, qPrintable(errorOf(result)));
    WAIT_UNTIL(!_commands(s.fake, id).isEmpty(), 3000);
    // Comparing the whole list, not just its first entry, also fails if the command had arrived
    // twice by then.
    QCOMPARE(_commands(s.fake, id), QStringList{expected});
}

void Px4VehicleCommandsTest::refusedArguments_data()
{
    // The second column is a regular expression for the warning: the operation's name, then the
    // start of its message.
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("warning");

    QTest::newRow("orbit negative radius")
        << Operation([](IVehicleCommands& p) { return p.orbit(kCentre, -1, true); }) << "orbit.*Invalid radius:";
    // A coordinate made from latitude and longitude alone is valid for Qt but has a NaN altitude,
    // so a validity check on its own would let it through.
    QTest::newRow("figure eight centre without altitude")
        << Operation([](IVehicleCommands& p) { return p.figureEight(QGeoCoordinate(47, 8), 200, 80, 0, true); })
        << "figureEight.*Invalid arguments:";
    QTest::newRow("figure eight negative minor radius")
        << Operation([](IVehicleCommands& p) { return p.figureEight(kCentre, 200, -1, 0, true); })
        << "figureEight.*Invalid arguments:";
    QTest::newRow("figure eight NaN azimuth")
        << Operation([](IVehicleCommands& p) { return p.figureEight(kCentre, 200, 80, kNaN, true); })
        << "figureEight.*Invalid arguments:";
    QTest::newRow("set home without altitude")
        << Operation([](IVehicleCommands& p) { return p.setHomePosition(QGeoCoordinate(47, 8)); })
        << "setHomePosition.*Invalid argument:";
    // 360 is refused, not wrapped to 0.
    QTest::newRow("heading 360")
        << Operation([](IVehicleCommands& p) { return p.externalAttitudeEstimate(360); })
        << "externalAttitudeEstimate.*Invalid heading argument:";
    QTest::newRow("heading -0.1")
        << Operation([](IVehicleCommands& p) { return p.externalAttitudeEstimate(-0.1); })
        << "externalAttitudeEstimate.*Invalid heading argument:";
    QTest::newRow("takeoff NaN altitude")
        << Operation([](IVehicleCommands& p) { return p.multiRotorTakeoff(kNaN); })
        << "multiRotorTakeoff.*Invalid argument:";
    QTest::newRow("change speed NaN")
        << Operation([](IVehicleCommands& p) { return p.changeSpeed(kNaN); }) << "changeSpeed.*Invalid argument:";
    QTest::newRow("wind NaN direction")
        << Operation([](IVehicleCommands& p) { return p.externalWindEstimate(3, kNaN); })
        << "externalWindEstimate.*Invalid argument:";
    QTest::newRow("position estimate NaN age")
        << Operation([](IVehicleCommands& p) { return p.externalPositionEstimate(kCentre, kNaN); })
        << "externalPositionEstimate.*Invalid arguments:";
    // The first approach is good; a single invalid one is enough to refuse the whole list.
    QTest::newRow("one invalid approach")
        << Operation([](IVehicleCommands& p) {
               return p.setLandApproaches(kCentre, {kCentre.atDistanceAndAzimuth(300, 0), QGeoCoordinate()}, 80, 30);
           })
        << "setLandApproaches.*Invalid coordinate:";
}

void Px4VehicleCommandsTest::refusedArguments()
{
    QFETCH(Operation, operation);
    QFETCH(QString, warning);

    Station s;
    QVERIFY(_connect(s, true));
    // Registered before the call; the test fails if the operation refuses without logging this
    // warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QCOMPARE(errorOf(operation(*s.port)), errorText(Code::InvalidActionData));
    // A command sent by mistake would need time to cross the loopback, so the event loop runs for
    // a while before the check that nothing came.
    QTest::qWait(200);
    // None of the commands the operations send arrived (the vehicle's own start-up
    // requests may).
    for (int id : {22, 34, 35, 178, 179, 192, 620, 43003, 43004}) {
        QVERIFY2(_commands(s.fake, id).isEmpty(), qPrintable(_commands(s.fake, id).join(' ')));
    }
}

void Px4VehicleCommandsTest::goToWithoutPositionIsNotSuccess()
{
    Station s;
    QVERIFY(_connect(s, true));
    // The plugin refuses a go-to while the vehicle's altitude is unknown and sends nothing.
    QCOMPARE(errorOf(s.port->goTo(kCentre)), errorText(Code::ActionNotReady));
    QTest::qWait(200);
    QVERIFY(_commands(s.fake, 192).isEmpty());
    QVERIFY(s.f.host.appMessages.contains(QStringLiteral("Unable to go to location, vehicle position not known.")));

    // With a position known the same call succeeds. The command carries the altitude of the
    // target, 535, not the 500 of the vehicle.
    _sendPosition(s, QGeoCoordinate(47.39, 8.54, 500));
    QVERIFY(s.port->goTo(kCentre));
    WAIT_UNTIL(!_commands(s.fake, 192).isEmpty(), 3000);
    QCOMPARE(_commands(s.fake, 192), QStringList{QStringLiteral("192i:-1,1,0,nan,473977419,85455938,535")});
}

void Px4VehicleCommandsTest::duplicateWaitingCommandIsNotSuccess()
{
    Station s;
    QVERIFY(_connect(s, true));
    FakeVehicle::CommandRule silent;
    // Without an answer the first set-home stays pending, which is the state the second call has
    // to meet.
    silent.neverAnswer = true;
    s.fake.setCommandRule(MAV_CMD_DO_SET_HOME, silent);
    QVERIFY(s.port->setHomePosition(kCentre));
    // The queue drops a second set-home while the first still waits: not a success.
    QCOMPARE(errorOf(s.port->setHomePosition(kCentre.atDistanceAndAzimuth(10, 0))), errorText(Code::ActionNotReady));
    // Orbits may be queued twice.
    QVERIFY(s.port->orbit(kCentre, 100, true));
    QVERIFY(s.port->orbit(kCentre, 150, true));
    // Both orbits arrive, although the set-home before them is still unanswered.
    WAIT_UNTIL(_commands(s.fake, 34).count() == 2, 3000);
    QCOMPARE(_commands(s.fake, 179).count(), 1);
    QCOMPARE(_commands(s.fake, 34).count(), 2);
}

void Px4VehicleCommandsTest::abortTarget_data()
{
    QTest::addColumn<double>("terrain");
    QTest::addColumn<double>("altitude");

    // The target altitude is the given 40 m above the terrain, 320 + 40 = 360. Terrain that is NaN
    // or exactly 0 counts as unknown, and the 40 m are then added to the vehicle's own altitude:
    // 500 + 40 = 540.
    QTest::newRow("terrain known") << 320.0 << 360.0;
    QTest::newRow("terrain 0") << 0.0 << 540.0;
    QTest::newRow("no terrain data") << kNaN << 540.0;
}

void Px4VehicleCommandsTest::abortTarget()
{
    QFETCH(double, terrain);
    QFETCH(double, altitude);

    Station s;
    QVERIFY(_connect(s, true));
    // Without a position there is nothing to compute a target from, and this case has an error
    // code of its own.
    QCOMPARE(errorOf(s.port->abort(40)), errorText(Code::VehiclePositionUnavailable));

    const QGeoCoordinate position(47.39, 8.54, 500);
    _sendPosition(s, position);
    // Heading and terrain are set directly on the vehicle's facts. A heading of 90 puts the target
    // due east.
    s.vehicle->heading()->setRawValue(90.0);
    s.vehicle->altitudeTerrain()->setRawValue(terrain);
    QVERIFY(s.port->abort(40));
    WAIT_UNTIL(!_commands(s.fake, 192).isEmpty(), 3000);
    // Bound once, so that begin, end and the iterator found all belong to the same list.
    const auto& commands = s.fake.receivedCommands();
    auto sent = std::find_if(commands.begin(), commands.end(), [](const auto& c) { return c.command == 192; });
    QVERIFY(sent != commands.end());
    QCOMPARE(static_cast<double>(sent->param7), altitude);
    // The command came as COMMAND_INT, so its position is scaled back from 1e7 to degrees.
    const QGeoCoordinate target(sent->param5 / 1e7, sent->param6 / 1e7);
    // The target lies 2000 m ahead along the heading. The tolerances of 1 m and 0.1 degrees leave
    // room for rounding in the conversion.
    QVERIFY(std::abs(position.distanceTo(target) - 2000.0) < 1.0);
    QVERIFY(std::abs(position.azimuthTo(target) - 90.0) < 0.1);
}

void Px4VehicleCommandsTest::acknowledgementsArriveLater()
{
    Station s;
    QVERIFY(_connect(s, true));
    FakeVehicle::CommandRule denied;
    // The rule is in place before the orbit is sent, so the fake denies the first one it receives.
    denied.result = MAV_RESULT_DENIED;
    s.fake.setCommandRule(MAV_CMD_DO_ORBIT, denied);
    QSignalSpy results(s.vehicle, &Vehicle::mavCommandResult);
    // The port answers at once; the vehicle's refusal comes as a command result.
    QVERIFY(s.port->orbit(kCentre, 100, true));
    // No events have been processed since the call, so the answer cannot have been seen yet.
    QCOMPARE(results.count(), 0);
    // Searches all recorded results, because answers to other requests of the vehicle may come in
    // between. Arguments 2 and 3 of the signal are the command and its result.
    QTRY_VERIFY(std::any_of(results.begin(), results.end(), [](const QList<QVariant>& r) {
        return r.at(2).toInt() == MAV_CMD_DO_ORBIT && r.at(3).toInt() == MAV_RESULT_DENIED;
    }));
}

QTEST_GUILESS_MAIN(Px4VehicleCommandsTest)
#include "Px4VehicleCommandsTest.moc"
