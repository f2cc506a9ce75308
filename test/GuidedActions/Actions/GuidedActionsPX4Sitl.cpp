/*
 * Flies one continuous scenario in a simulated PX4 and checks after each action that the autopilot
 * took it. Every action runs through the same command port and is judged by the acknowledgement
 * the vehicle signals, by its armed state or by its flight mode. The steps build on each other:
 * arming comes before the climb, and the go-to and the orbit are both placed from the position
 * noted before take-off. A step that fails ends the flight, since the later ones rely on it.
 */
#include "ActionsTestSupport.h"
#include "GuidedActionsTestSupport.h"
#include "VehicleTestSupport.h"

#include "CustomFirmwarePlugin.h"
#include "GuidedActions/Actions/ChangeAltitude.h"
#include "GuidedActions/Actions/CommandActions.h"
#include "GuidedActions/Actions/GoTo.h"
#include "GuidedActions/Actions/MultiRotorTakeoff.h"
#include "GuidedActions/Actions/Orbit.h"
#include "GuidedActions/Ports/Px4VehicleCommands.h"
#include "Px4KitVehicle.h"

#include <memory>

using namespace guided_actions;
using namespace guided_actions_test;

// The guided actions against the PX4 autopilot kit (SIH quadrotor), executed through
// the vehicle's command port with the telemetry fed by the vehicle: arm, take off,
// go to a point, orbit, change altitude, return and land, each accepted by PX4. The
// test runs itself again in a network namespace of its own; it skips without the kit.
class GuidedActionsPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void flight();

private:
    // Declared before the kit so that the kit, which is given this path, is destroyed first and
    // the directory is removed after it.
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void GuidedActionsPX4SitlTest::initTestCase()
{
    // Static, so the factory lives on after this function returns.
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    qRegisterMetaType<std::optional<QGeoCoordinate>>();
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void GuidedActionsPX4SitlTest::flight()
{
    PX4KIT_IN_OWN_NAMESPACE(120000);

    VehicleFixture f;
    Vehicle* vehicle = startKitVehicle(f, *_kit);
    if (!vehicle) {
        return;
    }
    auto port = *Px4VehicleCommands::createShared(vehicle);

    QList<QPair<int, int>> results; // command, final result (-2: no answer)
    connect(vehicle, &Vehicle::mavCommandResult, this,
            [&results](int, int, MAV_CMD command, MAV_RESULT result, bool noResponse, int) {
                // Progress reports are left out: answered() takes the first entry of a command,
                // and a progress report would pass for its final result.
                if (result != MAV_RESULT_IN_PROGRESS) {
                    results.append({static_cast<int>(command), noResponse ? -2 : static_cast<int>(result)});
                }
            });
    // Waits up to 10 s for a final result of the command. It gives -1 when none came, which equals
    // no MAV_RESULT and so fails the caller's comparison.
    auto answered = [&](int command) {
        auto find = [&]() {
            for (const auto& r : results) {
                if (r.first == command) {
                    return r.second;
                }
            }
            return -1;
        };
        WAIT_UNTIL(find() != -1, 10000);
        return find();
    };
    auto idle = [&]() { WAIT_UNTIL(f.protocol.pendingCommandCount(_kit->systemId()) == 0, 10000); };
    // Waits until no command is pending before clearing the results, so that a late answer cannot
    // be counted for this action. The go-to and the altitude change both send
    // MAV_CMD_DO_REPOSITION: without the clearing, the second would find the first one's answer.
    auto executed = [&](const QSharedPointer<Action>& action) {
        idle();
        results.clear();
        const auto result = action->execute(port);
        if (!result) {
            qWarning() << action->name() << "not executed:" << result.error();
        }
        return bool(result) && action->state() == Action::State::Executed;
    };

    WAIT_UNTIL(vehicle->canArm() && vehicle->coordinate().isValid() && vehicle->homePosition().isValid(), 60000);
    QVERIFY2(vehicle->canArm(), qPrintable(vehicle->armingProhibitedText()));

    TestPorts p(vehicle);
    QVERIFY(p.telemetry->position());
    QVERIFY(p.telemetry->homePosition());
    p.vehicleData->_setDynamicVehicleType(VehicleData::DynamicVehicleType::MultiRotor);
    const QGeoCoordinate start = *p.telemetry->position();

    QVERIFY(executed(*Arm::createShared(nullptr)));
    WAIT_UNTIL(vehicle->armed(), 10000);
    QVERIFY(vehicle->armed());

    auto takeoff = *MultiRotorTakeoff::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(takeoff->initialize());
    QVERIFY(p.slider->setValue(10));
    QVERIFY(executed(takeoff));
    QCOMPARE(answered(MAV_CMD_NAV_TAKEOFF), static_cast<int>(MAV_RESULT_ACCEPTED));
    // Half of the 10 m asked for is enough to be airborne for the next action.
    WAIT_UNTIL(vehicle->altitudeRelative()->rawValue().toDouble() > 5.0, 30000);
    takeoff.reset(); // one action at a time, as the controller holds them

    auto goTo = *GoTo::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(goTo->initialize());
    QVERIFY(p.slider->setValue(15));
    QVERIFY(goTo->setCoordinate(start.atDistanceAndAzimuth(40, 0)));
    // PX4 sets home again when it arms: the target follows the home it reports now.
    QVERIFY(std::abs(goTo->coordinate()->altitude() - (p.telemetry->homePosition()->altitude() + 15)) < 0.01);
    QVERIFY(executed(goTo));
    QCOMPARE(answered(MAV_CMD_DO_REPOSITION), static_cast<int>(MAV_RESULT_ACCEPTED));
    goTo.reset();

    auto orbit = *Orbit::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(orbit->initialize());
    QVERIFY(orbit->setRadius(40));
    QVERIFY(orbit->setDirection(OrbitData::Direction::CounterClockwise));
    // The circle of 40 m around the start passes through the go-to's point, 40 m north of it.
    QVERIFY(orbit->setCoordinate(start));
    QVERIFY(executed(orbit));
    QCOMPARE(answered(MAV_CMD_DO_ORBIT), static_cast<int>(MAV_RESULT_ACCEPTED));
    orbit.reset();

    auto change = *ChangeAltitude::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(change->initialize());
    QVERIFY(p.slider->setValue(20));
    QVERIFY(executed(change));
    QCOMPARE(answered(MAV_CMD_DO_REPOSITION), static_cast<int>(MAV_RESULT_ACCEPTED));

    QVERIFY(executed(*Rtl::createShared(nullptr)));
    // Return and landing are judged by the flight mode. The test ends once PX4 has switched to
    // landing, not at touchdown.
    WAIT_UNTIL(vehicle->flightMode() == vehicle->rtlFlightMode(), 15000);
    QCOMPARE(vehicle->flightMode(), vehicle->rtlFlightMode());
    QVERIFY(executed(*Land::createShared(nullptr)));
    WAIT_UNTIL(vehicle->flightMode() == vehicle->landFlightMode(), 15000);
    QCOMPARE(vehicle->flightMode(), vehicle->landFlightMode());
}

QTEST_GUILESS_MAIN(GuidedActionsPX4SitlTest)
#include "GuidedActionsPX4Sitl.moc"
