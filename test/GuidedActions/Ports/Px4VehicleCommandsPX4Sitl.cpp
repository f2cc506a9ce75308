#include "VehicleTestSupport.h"

#include "CustomFirmwarePlugin.h"
#include "GuidedActions/Ports/Px4VehicleCommands.h"
#include "Px4KitVehicle.h"

#include <memory>

using guided_actions::Px4VehicleCommands;

// The command port against the PX4 autopilot kit (SIH quadrotor): arm, take off, go
// to a point, orbit, change speed and altitude, set home (as COMMAND_INT), return and
// land, each answered by PX4 as the port's callers expect. The test runs itself again
// in a network namespace of its own; it skips without the kit.
class Px4VehicleCommandsPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void flight();

private:
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void Px4VehicleCommandsPX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _kit = std::make_unique<Px4Kit>(_work.path());
}

namespace {

struct CommandResult {
    int command;
    int result;
    bool noResponse;
};

// The final answer to a command (not IN_PROGRESS), -1 while none came.
int finalResult(const QList<CommandResult>& results, int command)
{
    for (const CommandResult& r : results) {
        if (r.command == command && r.result != MAV_RESULT_IN_PROGRESS) {
            return r.noResponse ? -2 : r.result;
        }
    }
    return -1;
}

} // namespace

void Px4VehicleCommandsPX4SitlTest::flight()
{
    PX4KIT_IN_OWN_NAMESPACE(380000);

    VehicleFixture f;
    Vehicle* vehicle = startKitVehicle(f, *_kit);
    if (!vehicle) {
        return;
    }
    WAIT_UNTIL(vehicle->capabilityBitsKnown(), 15000);
    QVERIFY(vehicle->capabilityBits() & MAV_PROTOCOL_CAPABILITY_COMMAND_INT);
    auto created = Px4VehicleCommands::createShared(vehicle);
    QVERIFY(created);
    QSharedPointer<Px4VehicleCommands> port = *created;

    QList<CommandResult> results;
    connect(vehicle, &Vehicle::mavCommandResult, this,
            [&results](int, int, MAV_CMD command, MAV_RESULT result, bool noResponse, int) {
                results.append({static_cast<int>(command), static_cast<int>(result), noResponse});
            });
    auto answered = [&](int command) {
        WAIT_UNTIL(finalResult(results, command) != -1, 10000);
        return finalResult(results, command);
    };
    auto idle = [&]() { WAIT_UNTIL(f.protocol.pendingCommandCount(_kit->systemId()) == 0, 10000); };

    // Ready to fly: arm through the port, take off 10 m above where the vehicle stands.
    WAIT_UNTIL(vehicle->canArm() && vehicle->coordinate().isValid()
                   && !std::isnan(vehicle->altitudeAMSL()->rawValue().toDouble()),
               120000);
    QVERIFY2(vehicle->canArm(), qPrintable(vehicle->armingProhibitedText()));
    QTest::qWait(2000);
    const double ground = vehicle->altitudeAMSL()->rawValue().toDouble();
    QVERIFY(port->arm());
    WAIT_UNTIL(vehicle->armed(), 10000);
    QVERIFY(vehicle->armed());
    idle();
    // The simulator keeps lockstep with its own clock: on a busy machine the climb takes
    // several times its flight time.
    QVERIFY(port->multiRotorTakeoff(ground + 10.0));
    QCOMPARE(answered(MAV_CMD_NAV_TAKEOFF), static_cast<int>(MAV_RESULT_ACCEPTED));
    WAIT_UNTIL(vehicle->altitudeRelative()->rawValue().toDouble() > 8.0, 90000);
    QVERIFY2(vehicle->altitudeRelative()->rawValue().toDouble() > 8.0,
             qPrintable(QString::number(vehicle->altitudeRelative()->rawValue().toDouble())));

    // Go to a point 40 m north at 15 m.
    const QGeoCoordinate start = vehicle->coordinate();
    QGeoCoordinate target = start.atDistanceAndAzimuth(40, 0);
    target.setAltitude(ground + 15.0);
    idle();
    QVERIFY(port->goTo(target));
    QCOMPARE(answered(MAV_CMD_DO_REPOSITION), static_cast<int>(MAV_RESULT_ACCEPTED));
    WAIT_UNTIL(vehicle->coordinate().distanceTo(target) < 5.0, 90000);
    QVERIFY2(vehicle->coordinate().distanceTo(target) < 5.0,
             qPrintable(QString::number(vehicle->coordinate().distanceTo(target))));

    // Speed and orbit.
    idle();
    QVERIFY(port->changeSpeed(4.0));
    QCOMPARE(answered(MAV_CMD_DO_CHANGE_SPEED), static_cast<int>(MAV_RESULT_ACCEPTED));
    QGeoCoordinate centre = start;
    centre.setAltitude(ground + 15.0);
    idle();
    QVERIFY(port->orbit(centre, 40.0, false));
    QCOMPARE(answered(MAV_CMD_DO_ORBIT), static_cast<int>(MAV_RESULT_ACCEPTED));
    WAIT_UNTIL(vehicle->flightMode() == QStringLiteral("Orbit"), 10000);
    qInfo() << "flight mode while orbiting:" << vehicle->flightMode();

    // Altitude change (a reposition where the vehicle is).
    results.clear();
    idle();
    QVERIFY(port->changeAltitude(ground + 20.0));
    QCOMPARE(answered(MAV_CMD_DO_REPOSITION), static_cast<int>(MAV_RESULT_ACCEPTED));

    // Home to a point 30 m east of the start, at ground height: sent as COMMAND_INT, so
    // PX4 reports the point to well under a metre.
    QGeoCoordinate home = start.atDistanceAndAzimuth(30, 90);
    home.setAltitude(ground);
    idle();
    QVERIFY(port->setHomePosition(home));
    QCOMPARE(answered(MAV_CMD_DO_SET_HOME), static_cast<int>(MAV_RESULT_ACCEPTED));
    WAIT_UNTIL(vehicle->homePosition().isValid() && vehicle->homePosition().distanceTo(home) < 0.5, 10000);
    QVERIFY2(vehicle->homePosition().distanceTo(home) < 0.5,
             qPrintable(QString::number(vehicle->homePosition().distanceTo(home))));

    // Return, then land: mode changes PX4 follows.
    idle();
    QVERIFY(port->rtl());
    WAIT_UNTIL(vehicle->flightMode() == vehicle->rtlFlightMode(), 15000);
    QCOMPARE(vehicle->flightMode(), vehicle->rtlFlightMode());
    idle();
    QVERIFY(port->land());
    WAIT_UNTIL(vehicle->flightMode() == vehicle->landFlightMode(), 15000);
    QCOMPARE(vehicle->flightMode(), vehicle->landFlightMode());
    WAIT_UNTIL(!vehicle->armed(), 90000);
    QVERIFY(!vehicle->armed());
}

QTEST_GUILESS_MAIN(Px4VehicleCommandsPX4SitlTest)
#include "Px4VehicleCommandsPX4Sitl.moc"
