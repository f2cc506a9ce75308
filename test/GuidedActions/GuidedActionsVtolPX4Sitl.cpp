#include "ActionsTestSupport.h"
#include "ControlTestSupport.h"
#include "GuidedActionsTestSupport.h"
#include "VehicleTestSupport.h"

#include "CustomFirmwarePlugin.h"
#include "GuidedActions/Actions/LandApproaches/ApproachSectors.h"
#include "GuidedActions/Actions/LandApproaches/LandApproaches.h"
#include "GuidedActions/Cascade.h"
#include "GuidedActions/Controls/Confirmations.h"
#include "GuidedActions/Copilot/Copilot.h"
#include "GuidedActions/GuidedActions.h"
#include "GuidedActions/GuidedActionsUiAdapter.h"
#include "Px4Kit.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>

using namespace guided_actions;
using namespace guided_actions_test;
using CascadeState = CascadeController::State;
using CommandResult = ActionsController::CommandResult;

// A VTOL take-off of the PX4 autopilot kit's tailsitter through the guided-actions
// facade, every step confirmed on the panel. The chain that sets the wind as well ends
// unarmed, since PX4 takes no wind estimate; the chain without it writes the home land
// approaches and reads them back from the vehicle, has the take-off accepted, and the
// vehicle arms and lifts off. While it still hovers a figure eight, which PX4 flies
// only in fixed-wing flight, is refused and the operator is shown the autopilot's
// reason. Stopped by a forced disarm in that take-off, the vehicle is set to Hold. The
// test runs itself again in a network namespace of its own; it skips
// without the kit.
class GuidedActionsVtolPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void vtolTakeoffThenFigureEightInHover();

private:
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void GuidedActionsVtolPX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    qRegisterMetaType<std::optional<QGeoCoordinate>>();
    qRegisterMetaType<ActionsController::CommandResult>();
    qRegisterMetaType<QSharedPointer<ActionData>>();
    qRegisterMetaType<CascadeController::State>();
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void GuidedActionsVtolPX4SitlTest::vtolTakeoffThenFigureEightInHover()
{
    PX4KIT_IN_OWN_NAMESPACE(120000);

    VehicleFixture f;
    QVERIFY(f.listenForAutopilot());

    QString error;
    QVERIFY2(_kit->start(&error, QStringLiteral("sihsim_xvert")), qPrintable(error));
    Vehicle* vehicle = f.waitForVehicle(_kit->systemId(), 15000);
    QVERIFY(vehicle);
    QVERIFY(vehicle->vtol());

    QStringList texts; // what the autopilot says, as the station receives it
    connect(vehicle, &Vehicle::textMessageReceived, this,
            [&texts](int, int, int, const QString& text) { texts << text; });
    QList<QPair<int, int>> acks; // command, final result
    connect(vehicle, &Vehicle::mavCommandResult, this,
            [&acks](int, int, MAV_CMD command, MAV_RESULT result, bool noResponse, int) {
                if (result != MAV_RESULT_IN_PROGRESS) {
                    acks.append({static_cast<int>(command), noResponse ? -2 : static_cast<int>(result)});
                }
            });
    auto ackOf = [&acks](int command) {
        for (const auto& a : acks) {
            if (a.first == command) {
                return a.second;
            }
        }
        return -1;
    };
    auto said = [&texts](const QString& text) {
        for (const QString& t : texts) {
            if (t.contains(text)) {
                return true;
            }
        }
        return false;
    };

    WAIT_UNTIL(vehicle->canArm() && vehicle->coordinate().isValid() && vehicle->homePosition().isValid()
                   && vehicle->initialPlanRequestComplete(),
               60000);
    QVERIFY2(vehicle->canArm(), qPrintable(vehicle->armingProhibitedText()));
    QVERIFY(vehicle->initialPlanRequestComplete());

    TestPorts p(vehicle);
    QVERIFY(p.telemetry->homePosition() && p.telemetry->heading());
    // The back transition ends 30 m above home: the approaches' loiter altitude.
    p.vehicleData->backTransition = std::optional<Altitude>(*Altitude::createHgt(30, p.telemetry->homePosition()));
    auto controller = makeController(p, Milliseconds(3000));
    QVERIFY(controller);
    auto cascades = CascadeController::createShared(controller, p.vehicleData);
    QVERIFY(cascades);
    auto copilot = Copilot::createShared(p.vehicleData, p.appSettings, controller);
    QVERIFY(copilot);
    auto facade = QSharedPointer<GuidedActions>::create(
        QSharedPointer<VehicleData>(p.vehicleData), QSharedPointer<AppSettingsData>(p.appSettings),
        QSharedPointer<ActionsController>(controller), std::move(*copilot), QSharedPointer<CascadeController>(*cascades));
    QVERIFY(facade->enabled());
    GuidedActionsUiAdapter adapter(facade, Milliseconds(100));
    QSignalSpy results(controller.data(), &ActionsController::commandResult);
    auto settled = [&](Action::Id id, int timeoutMs) {
        auto find = [&]() {
            for (const auto& r : results) {
                if (r.at(1).value<QSharedPointer<ActionData>>()->id() == id) {
                    return static_cast<int>(r.at(0).value<CommandResult>());
                }
            }
            return -1;
        };
        WAIT_UNTIL(find() != -1, timeoutMs);
        return find();
    };

    // Without satellite navigation the take-off chain asks for the wind as well. The land
    // approaches at home come first, confirmed once the vehicle reports them back.
    QSignalSpy states(cascades->data(), &CascadeController::stateChanged);
    QVERIFY(adapter.initializeCascade(Cascade::Id::ModifyLandApproachesSetWindAndVtolTakeoff));
    QCOMPARE(controller->actionId(), Action::Id::LandApproaches);
    const auto land = controller->action().dynamicCast<LandApproaches>();
    QVERIFY(land);
    QVERIFY(land->toggleSector(2));
    QVERIFY(adapter.confirm() && adapter.confirm()->executable());
    QVERIFY(adapter.confirm()->confirm());
    QCOMPARE(settled(Action::Id::LandApproaches, 15000), int(CommandResult::Success));
    QVERIFY(vehicle->hasHomeLandApproaches());
    const auto readBack = p.telemetry->reportedHomeLandApproaches();
    QVERIFY(readBack);
    QCOMPARE(readBack->numSelectedSectors(), 1);
    QVERIFY(readBack->sectors()[2].selected());
    QVERIFY(readBack->coordinate().distanceTo(*p.telemetry->homePosition()) < 0.5);

    // The take-off is accepted; PX4 takes no wind estimate, and the chain ends there,
    // before the vehicle is armed.
    WAIT_UNTIL(controller->actionId() == Action::Id::VtolTakeoff, 3000);
    QCOMPARE(controller->actionId(), Action::Id::VtolTakeoff);
    QVERIFY(p.slider->setValue(20));
    WAIT_UNTIL(adapter.confirm() && adapter.confirm()->executable(), 3000);
    QVERIFY(adapter.confirm()->confirm());
    QCOMPARE(settled(Action::Id::VtolTakeoff, 8000), int(CommandResult::Success));
    QCOMPARE(ackOf(MAV_CMD_NAV_VTOL_TAKEOFF), int(MAV_RESULT_ACCEPTED));
    WAIT_UNTIL(controller->actionId() == Action::Id::ChangeWind, 3000);
    QCOMPARE(controller->actionId(), Action::Id::ChangeWind);
    QVERIFY(adapter.confirm()->confirm());
    QCOMPARE(settled(Action::Id::ChangeWind, 8000), int(CommandResult::Failed));
    QCOMPARE(ackOf(MAV_CMD_EXTERNAL_WIND_ESTIMATE), int(MAV_RESULT_UNSUPPORTED));
    WAIT_UNTIL((*cascades)->state() == CascadeState::None, 3000);
    QVERIFY(states.count() >= 2);
    QCOMPARE(states.at(states.count() - 2).at(0).value<CascadeState>(), CascadeState::CommandFailed);
    QVERIFY(!controller->action());
    QCOMPARE(ackOf(MAV_CMD_COMPONENT_ARM_DISARM), -1);
    QVERIFY(!vehicle->armed());

    // With the wind left out: the approaches as set and the take-off, each confirmed by
    // the operator, then the arming by itself.
    results.clear();
    acks.clear();
    QVERIFY(adapter.initializeCascade(Cascade::Id::ModifyLandApproachesAndVtolTakeoff));
    QCOMPARE(controller->actionId(), Action::Id::LandApproaches);
    QVERIFY(controller->action().dynamicCast<LandApproaches>()->sectors()[2].selected());
    WAIT_UNTIL(adapter.confirm() && adapter.confirm()->executable(), 3000);
    QVERIFY(adapter.confirm()->confirm());
    QCOMPARE(settled(Action::Id::LandApproaches, 15000), int(CommandResult::Success));
    WAIT_UNTIL(controller->actionId() == Action::Id::VtolTakeoff, 3000);
    QCOMPARE(controller->actionId(), Action::Id::VtolTakeoff);
    QVERIFY(p.slider->setValue(20));
    WAIT_UNTIL(adapter.confirm() && adapter.confirm()->executable(), 3000);
    QVERIFY(adapter.confirm()->confirm());
    QCOMPARE(settled(Action::Id::VtolTakeoff, 8000), int(CommandResult::Success));
    QCOMPARE(ackOf(MAV_CMD_NAV_VTOL_TAKEOFF), int(MAV_RESULT_ACCEPTED));
    QCOMPARE(settled(Action::Id::Arm, 8000), int(CommandResult::Success));
    WAIT_UNTIL((*cascades)->state() == CascadeState::None, 3000);
    WAIT_UNTIL(said(QStringLiteral("Takeoff detected")), 20000);
    QVERIFY2(said(QStringLiteral("Takeoff detected")), qPrintable(texts.join(QStringLiteral(" | "))));
    QVERIFY(vehicle->armed());

    // Still hovering: PX4 refuses the figure eight and says why.
    QVERIFY(!vehicle->vtolInFwdFlight());
    QVERIFY(adapter.initializeAction(Action::Id::FigureEight));
    QVERIFY(p.slider->setValue(40));
    QVERIFY(controller->setActionCoordinate(vehicle->coordinate().atDistanceAndAzimuth(300, 0)));
    WAIT_UNTIL(adapter.confirm() && adapter.confirm()->executable(), 3000);
    QVERIFY(adapter.confirm()->confirm());
    QCOMPARE(settled(Action::Id::FigureEight, 8000), int(CommandResult::Failed));
    QCOMPARE(ackOf(MAV_CMD_DO_FIGURE_EIGHT), int(MAV_RESULT_TEMPORARILY_REJECTED));
    const QString reason = QStringLiteral("Figure 8 command rejected, Only available in fixed wing mode.");
    auto shown = [&f, &reason]() {
        for (const auto& m : f.host.messages) {
            if (m.text.contains(reason)) {
                return true;
            }
        }
        return false;
    };
    WAIT_UNTIL(said(reason) && shown(), 5000);
    QVERIFY2(said(reason), qPrintable(texts.join(QStringLiteral(" | "))));
    QStringList shownTexts;
    for (const auto& m : f.host.messages) {
        shownTexts << m.text;
    }
    QVERIFY2(shown(), qPrintable(shownTexts.join(QStringLiteral(" | "))));
    QVERIFY(!vehicle->vtolInFwdFlight());
    QVERIFY(controller->pendingCommands().isEmpty());

    // Stopped in the middle of its take-off by another path than the guided actions (a
    // forced disarm, as an emergency stop sends): PX4 stays in its take-off mode, and
    // the station sets the vehicle to Hold, so that the next arming does not launch it.
    QCOMPARE(vehicle->flightMode(), vehicle->vtolTakeoffFlightMode());
    MAVLinkProtocol::CommandPayload stop(vehicle, MAV_CMD_COMPONENT_ARM_DISARM);
    stop.param1 = 0.0f;
    stop.param2 = 21196.0f; // forced, in the air
    acks.clear();
    QVERIFY(vehicle->sendMavCommand(stop));
    WAIT_UNTIL(ackOf(MAV_CMD_COMPONENT_ARM_DISARM) != -1 && !vehicle->armed(), 10000);
    QCOMPARE(ackOf(MAV_CMD_COMPONENT_ARM_DISARM), int(MAV_RESULT_ACCEPTED));
    QVERIFY(!vehicle->armed());
    WAIT_UNTIL(vehicle->flightMode() == vehicle->pauseFlightMode(), 15000);
    QCOMPARE(vehicle->flightMode(), vehicle->pauseFlightMode());
    QVERIFY(!vehicle->armed());
    // As PX4 itself has it: disarmed (arming state 1) in its hold (navigation state 4).
    const QString status = _kit->command(QStringLiteral("listener"), {QStringLiteral("vehicle_status")});
    QVERIFY2(status.contains(QRegularExpression(QStringLiteral("\\barming_state: 1\\b"))), qPrintable(status));
    QVERIFY2(status.contains(QRegularExpression(QStringLiteral("\\bnav_state: 4\\b"))), qPrintable(status));
}

QTEST_GUILESS_MAIN(GuidedActionsVtolPX4SitlTest)
#include "GuidedActionsVtolPX4Sitl.moc"
