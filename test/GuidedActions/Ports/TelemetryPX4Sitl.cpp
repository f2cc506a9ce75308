#include "ActionsTestSupport.h"
#include "VehicleTestSupport.h"

#include "CustomFirmwarePlugin.h"
#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/Actions/CommandActions.h"
#include "GuidedActions/Actions/GoTo.h"
#include "GuidedActions/Actions/MultiRotorTakeoff.h"
#include "GuidedActions/Actions/Orbit.h"
#include "GuidedActions/Ports/Px4VehicleCommands.h"
#include "Px4KitVehicle.h"

#include <QSignalSpy>

#include <memory>

using namespace guided_actions;
using namespace guided_actions_test;

// The telemetry port against the PX4 autopilot kit (SIH quadrotor): a go-to and an
// orbit, each accepted by PX4, come back in the vehicle's own reports (the position
// target and the orbit execution status), which confirm the expected flight task. The
// test runs itself again in a network namespace of its own; it skips without the kit.
class TelemetryPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reportsConfirmExpectedTasks();

private:
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void TelemetryPX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    qRegisterMetaType<std::optional<QGeoCoordinate>>();
    qRegisterMetaType<QSharedPointer<ActionData>>();
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void TelemetryPX4SitlTest::reportsConfirmExpectedTasks()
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
                if (result != MAV_RESULT_IN_PROGRESS) {
                    results.append({static_cast<int>(command), noResponse ? -2 : static_cast<int>(result)});
                }
            });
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
    auto execute = [&](const QSharedPointer<Action>& action) {
        WAIT_UNTIL(f.protocol.pendingCommandCount(_kit->systemId()) == 0, 10000);
        results.clear();
        return bool(action->execute(port)) && action->state() == Action::State::Executed;
    };

    WAIT_UNTIL(vehicle->canArm() && vehicle->coordinate().isValid() && vehicle->homePosition().isValid(), 60000);
    QVERIFY2(vehicle->canArm(), qPrintable(vehicle->armingProhibitedText()));
    TestPorts p(vehicle);
    p.vehicleData->_setDynamicVehicleType(VehicleData::DynamicVehicleType::MultiRotor);
    QVERIFY(p.telemetry->position());
    const QGeoCoordinate start = *p.telemetry->position();
    QSignalSpy confirmed(p.telemetry.data(), &Telemetry::expectedFlightTaskConfirmed);

    QVERIFY(execute(*Arm::createShared(nullptr)));
    WAIT_UNTIL(vehicle->armed(), 10000);
    auto takeoff = *MultiRotorTakeoff::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(takeoff->initialize());
    QVERIFY(p.slider->setValue(10));
    QVERIFY(execute(takeoff));
    QCOMPARE(answered(MAV_CMD_NAV_TAKEOFF), static_cast<int>(MAV_RESULT_ACCEPTED));
    WAIT_UNTIL(vehicle->altitudeRelative()->rawValue().toDouble() > 5.0, 30000);
    takeoff.reset();

    // Go-to: the position target PX4 reports is the commanded point, to 1e-7 degrees.
    auto goTo = *GoTo::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(goTo->initialize());
    QVERIFY(p.slider->setValue(15));
    QVERIFY(goTo->setCoordinate(start.atDistanceAndAzimuth(30, 45)));
    const QGeoCoordinate target = *goTo->coordinate();
    QVERIFY(execute(goTo));
    QCOMPARE(answered(MAV_CMD_DO_REPOSITION), static_cast<int>(MAV_RESULT_ACCEPTED));
    QVERIFY(p.telemetry->setExpectedFlightTask(goTo->data()));
    QCOMPARE(p.telemetry->flightTaskId(), Action::Id::GoTo);
    WAIT_UNTIL(confirmed.count() == 1, 3000);
    QCOMPARE(confirmed.count(), 1);
    const auto reported = p.telemetry->globalPositionTarget();
    QVERIFY(reported);
    QVERIFY(std::abs(reported->coordinate().latitude() - target.latitude()) < 2e-7);
    QVERIFY(std::abs(reported->coordinate().longitude() - target.longitude()) < 2e-7);
    QVERIFY(std::abs(reported->coordinate().altitude() - target.altitude()) < 0.1);
    goTo.reset();
    // PX4 reports the orbit at the altitude it flies at when the orbit starts, and the
    // orbit set up here takes the altitude of now: let it settle at the go-to's altitude
    // first, well inside the 0.1 m a report is matched to.
    WAIT_UNTIL(std::abs(vehicle->altitudeAMSL()->rawValue().toDouble() - target.altitude()) < 0.03, 30000);

    // Orbit: the execution status carries the centre, the radius and the direction.
    auto orbit = *Orbit::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(orbit->initialize());
    QVERIFY(orbit->setRadius(40));
    QVERIFY(orbit->setDirection(OrbitData::Direction::CounterClockwise));
    QVERIFY(orbit->setCoordinate(start));
    const auto expectedOrbit = orbit->data();
    QVERIFY(execute(orbit));
    QCOMPARE(answered(MAV_CMD_DO_ORBIT), static_cast<int>(MAV_RESULT_ACCEPTED));
    QVERIFY(p.telemetry->setExpectedFlightTask(expectedOrbit));
    WAIT_UNTIL(confirmed.count() == 2, 3000);
    const auto status = p.telemetry->orbitExecutionStatus();
    QVERIFY(status);
    const auto expectedCentre = expectedOrbit.dynamicCast<OrbitData>()->coordinate();
    QVERIFY2(confirmed.count() == 2,
             qPrintable(QStringLiteral("reported orbit: radius %1, direction %2, centre %3 m off, altitude %4, expected %5")
                            .arg(status->radius())
                            .arg(int(status->direction()))
                            .arg(status->coordinate().distanceTo(expectedCentre))
                            .arg(status->coordinate().altitude())
                            .arg(expectedCentre.altitude())));
    QCOMPARE(status->radius(), 40.0f);
    QCOMPARE(status->direction(), OrbitData::Direction::CounterClockwise);
    QVERIFY(status->coordinate().distanceTo(start) < 0.1);
    QCOMPARE(p.telemetry->flightTaskId(), Action::Id::Orbit);
    orbit.reset();

    QVERIFY(execute(*Land::createShared(nullptr)));
    WAIT_UNTIL(vehicle->flightMode() == vehicle->landFlightMode(), 15000);
}

QTEST_GUILESS_MAIN(TelemetryPX4SitlTest)
#include "TelemetryPX4Sitl.moc"
