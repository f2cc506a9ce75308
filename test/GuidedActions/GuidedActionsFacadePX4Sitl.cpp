#include "ActionsTestSupport.h"
#include "ControlTestSupport.h"
#include "GuidedActionsTestSupport.h"
#include "VehicleTestSupport.h"

#include "CustomFirmwarePlugin.h"
#include "GuidedActions/Cascade.h"
#include "GuidedActions/Controls/Confirmations.h"
#include "GuidedActions/GuidedActions.h"
#include "Px4Kit.h"

#include <QSignalSpy>

#include <memory>

using namespace guided_actions;
using namespace guided_actions_test;
using CascadeState = CascadeController::State;
using CommandResult = ActionsController::CommandResult;

// The operator's way through guided actions against the PX4 autopilot kit (SIH
// quadrotor): take off and arm as one chain, each step confirmed on the panel, then go
// to a point and land, each settled by what the autopilot answers. The test runs itself
// again in a network namespace of its own; it skips without the kit.
class GuidedActionsFacadePX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void takeOffGoToAndLand();

private:
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void GuidedActionsFacadePX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    qRegisterMetaType<std::optional<QGeoCoordinate>>();
    qRegisterMetaType<ActionsController::CommandResult>();
    qRegisterMetaType<QSharedPointer<ActionData>>();
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void GuidedActionsFacadePX4SitlTest::takeOffGoToAndLand()
{
    PX4KIT_IN_OWN_NAMESPACE(120000);

    VehicleFixture f;
    QVERIFY(f.listenForAutopilot());

    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));
    Vehicle* vehicle = f.waitForVehicle(_kit->systemId(), 15000);
    QVERIFY(vehicle);
    WAIT_UNTIL(vehicle->canArm() && vehicle->coordinate().isValid() && vehicle->homePosition().isValid(), 60000);
    QVERIFY2(vehicle->canArm(), qPrintable(vehicle->armingProhibitedText()));

    TestPorts p(vehicle);
    p.vehicleData->_setDynamicVehicleType(VehicleData::DynamicVehicleType::MultiRotor);
    const QGeoCoordinate start = *p.telemetry->position();
    auto controller = makeController(p, Milliseconds(3000));
    QVERIFY(controller);
    auto cascades = CascadeController::createShared(controller, p.vehicleData);
    QVERIFY(cascades);
    GuidedActions facade(QSharedPointer<VehicleData>(p.vehicleData), QSharedPointer<AppSettingsData>(p.appSettings),
                         QSharedPointer<ActionsController>(controller), QSharedPointer<Copilot>(),
                         QSharedPointer<CascadeController>(*cascades));
    QVERIFY(facade.enabled());
    QSignalSpy results(controller.data(), &ActionsController::commandResult);
    auto settled = [&](Action::Id id) {
        auto find = [&]() {
            for (const auto& r : results) {
                if (r.at(1).value<QSharedPointer<ActionData>>()->id() == id) {
                    return static_cast<int>(r.at(0).value<CommandResult>());
                }
            }
            return -1;
        };
        WAIT_UNTIL(find() != -1, 8000);
        return find();
    };

    // Take off, then arm: one confirmation, the arming follows the accepted take-off.
    QVERIFY(facade.initializeCascade(Cascade::Id::MultiRotorTakeoffAndArm));
    QSharedPointer<Confirm> panel = facade.confirm();
    QVERIFY(panel && panel->visible());
    QVERIFY(p.slider->setValue(10));
    WAIT_UNTIL(panel->executable(), 3000);
    panel->confirm();
    QCOMPARE(settled(Action::Id::MultiRotorTakeoff), int(CommandResult::Success));
    QCOMPARE(settled(Action::Id::Arm), int(CommandResult::Success));
    WAIT_UNTIL((*cascades)->state() == CascadeState::None, 3000);
    WAIT_UNTIL(vehicle->armed() && vehicle->altitudeRelative()->rawValue().toDouble() > 5.0, 30000);
    QVERIFY(vehicle->armed());
    QVERIFY(vehicle->altitudeRelative()->rawValue().toDouble() > 5.0);

    // Go to a point 40 m north, confirmed on the panel and accepted by the autopilot.
    QVERIFY(facade.initializeAction(Action::Id::GoTo));
    panel = facade.confirm();
    QVERIFY(panel && panel->visible());
    QCOMPARE(panel->hint(), QStringLiteral("Tap on map to set position"));
    QVERIFY(p.slider->setValue(15));
    QVERIFY(controller->setActionCoordinate(start.atDistanceAndAzimuth(40, 0)));
    QVERIFY(panel->executable());
    panel->confirm();
    QCOMPARE(settled(Action::Id::GoTo), int(CommandResult::Success));
    QVERIFY(!controller->action());

    // Land as the emergency action: no panel, the autopilot switches to landing.
    QVERIFY(facade.initializeEmergencyAction(Action::Id::Land));
    QVERIFY(!facade.confirm());
    QVERIFY(facade.confirmEmergencyAction());
    WAIT_UNTIL(vehicle->flightMode() == vehicle->landFlightMode(), 15000);
    QCOMPARE(vehicle->flightMode(), vehicle->landFlightMode());
}

QTEST_GUILESS_MAIN(GuidedActionsFacadePX4SitlTest)
#include "GuidedActionsFacadePX4Sitl.moc"
