/*
 * Drives the guided-actions facade and its QML adapter against a simulated autopilot that records
 * the commands it receives, so many checks come down to what was sent, how often, and in which
 * state the controllers end. One bench with a connected vehicle serves the whole run, while init()
 * builds new ports, controllers and a facade for each test and cleanup() takes them down again. A
 * typical test first sets how the autopilot answers a command, then sets up an action or a
 * cascade, confirms it and waits for the outcome. Because the vehicle is shared, a test that
 * changes its mode or its answers has to leave it usable for the next one.
 */
#include "ControlTestSupport.h"

#include "GuidedActions/ActionsControllerUiAdapter.h"
#include "GuidedActions/Cascade.h"
#include "GuidedActions/Controls/Confirmations.h"
#include "GuidedActions/Copilot/Copilot.h"
#include "GuidedActions/GuidedActions.h"
#include "GuidedActions/GuidedActionsUiAdapter.h"
#include "GuidedActions/Ports/TelemetryUiAdapter.h"
#include "GuidedActions/Ports/VehicleCapabilities.h"
#include "GuidedActions/Ports/VehicleDataImpl.h"
#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/Actions/GoTo.h"
#include "GuidedActions/Utils/GuidedActionsError.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <functional>

using namespace guided_actions;
using namespace guided_actions_test;
using Code = Error::Code;
using CascadeState = CascadeController::State;

// The per-vehicle entry of guided actions over a vehicle talking to the fake autopilot:
// who may act, the one kind of work set up at a time, the emergency mode, the
// confirmation the operator sees and what confirming it sends; the chained actions
// and their confirmation; the QML face.
class GuidedActionsTest : public QObject
{
    Q_OBJECT

public:
    using Operation = std::function<Result<void>(GuidedActions&)>;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void withoutPilotRoleNothingStarts_data();
    void withoutPilotRoleNothingStarts();
    void unreadablePilotRoleFailsClosed();
    void losingPilotRoleDiscardsTheSetup();
    void emergencyModeHoldsOtherSetupsOff();
    void confirmingThePanelSendsTheAction();
    void takeoffCascadeArmsOnceTheTakeoffIsAccepted();
    void takeoffThatDoesNotArmLeavesTheTakeoffMode_data();
    void takeoffThatDoesNotArmLeavesTheTakeoffMode();
    void takeoffEndedDisarmedSetsTheVehicleToHold_data();
    void takeoffEndedDisarmedSetsTheVehicleToHold();
    void failedCascadeStepEndsTheRun_data();
    void failedCascadeStepEndsTheRun();
    void otherCommandsResultLeavesTheStepWaiting();
    void orbitCascadeWithoutPoiCompletes();
    void cascadeOutsideTheScriptsIsRefused();
    void estimateOrFigureEightSettledByTheVehicle_data();
    void estimateOrFigureEightSettledByTheVehicle();
    void refusedWindEndsTheWindCascade();
    void confirmationTexts_data();
    void confirmationTexts();
    void uiAdapterShowsTheCurrentConfirmation();
    void uiAdapterWithoutFacade();

private:
    QStringList _messages() const;
    // Counts since init() last cleared the received list; tests compare with 1 where a single send
    // is required and with "at least 1" where retries may add to it.
    int _sent(int command) const { return _bench.fake->commandCount(command); }

    // Started once in initTestCase() and shared by the tests, so the simulated vehicle's mode,
    // arming state and answer rules carry over unless something resets them.
    FakeVehicleBench _bench;
    // This member and those below are rebuilt by init(). Later ones are built from earlier ones,
    // which is why cleanup() releases them from the facade backwards.
    std::unique_ptr<TestPorts> _ports;
    QSharedPointer<ActionsController> _controller;
    QSharedPointer<CascadeController> _cascades;
    QSharedPointer<GuidedActions> _facade;
};

// Lets a test table carry these types in its columns. The macro has to stand outside the class and
// name the alias, which is why Operation is public.
Q_DECLARE_METATYPE(GuidedActionsTest::Operation)
Q_DECLARE_METATYPE(FakeVehicle::CommandRule)

namespace {
// The command time-out of the controllers this test makes.
constexpr int kCommandTimeoutMs = 1000;
// PX4's modes as its heartbeat carries them (main mode in the third byte, sub mode in
// the fourth).
constexpr uint32_t kPositionMode = 3u << 16;
// Main mode 4 and sub mode 2 give 0x02040000; the VTOL take-off, Hold and Land values below differ
// from it only in the sub-mode byte.
constexpr uint32_t kTakeoffMode = (4u << 16) | (2u << 24);
constexpr uint32_t kVtolTakeoffMode = (4u << 16) | (10u << 24);
constexpr uint32_t kHoldMode = (4u << 16) | (3u << 24);
constexpr uint32_t kLandMode = (4u << 16) | (6u << 24);

// The mode a DO_SET_MODE asks PX4 for.
uint32_t askedMode(const FakeVehicle::ReceivedCommand& command)
{
    // The parameters arrive as floats, which hold such small integers exactly. Param2 of 4 and
    // param3 of 3 give 0x03040000, equal to kHoldMode; 3 and 0 give kPositionMode.
    return (uint32_t(command.param2) << 16) | (uint32_t(command.param3) << 24);
}
} // namespace

void GuidedActionsTest::initTestCase()
{
    // Signal spies store arguments as variants, so the argument types have to be registered before
    // the first spy is made.
    qRegisterMetaType<FakeVehicle::ReceivedCommand>();
    qRegisterMetaType<CascadeController::State>();
    qRegisterMetaType<ActionsController::CommandResult>();
    qRegisterMetaType<QSharedPointer<ActionData>>();
    QVERIFY(_bench.start());
}

void GuidedActionsTest::cleanupTestCase()
{
    _bench.stop();
}

void GuidedActionsTest::init()
{
    // A command an earlier test left unanswered is still retried: let the queue drain.
    WAIT_UNTIL(_bench.fixture->protocol.pendingCommandCount(_bench.vehicle->id()) == 0, 10000);
    // The ports come first because the controllers take them; the cascade controller and the
    // copilot in turn take the actions controller, and the facade takes all of these.
    _ports = std::make_unique<TestPorts>(_bench.vehicle);
    _controller = makeController(*_ports, Milliseconds(kCommandTimeoutMs));
    QVERIFY(_controller);
    // createShared() returns a result that may hold an error, so it is checked before it is
    // dereferenced.
    auto cascades = CascadeController::createShared(_controller, _ports->vehicleData);
    QVERIFY(cascades);
    _cascades = *cascades;
    auto copilot = Copilot::createShared(_ports->vehicleData, _ports->appSettings, _controller);
    QVERIFY(copilot);
    // The temporary copies leave the test its own references, through which it looks at the same
    // controllers the facade uses. The copilot is moved in, as no test keeps it.
    _facade.reset(new GuidedActions(QSharedPointer<VehicleData>(_ports->vehicleData),
                                    QSharedPointer<AppSettingsData>(_ports->appSettings),
                                    QSharedPointer<ActionsController>(_controller), std::move(*copilot),
                                    QSharedPointer<CascadeController>(_cascades)));
    QVERIFY(_facade->enabled());
    // Cleared last, so that anything reported or sent while the objects were being built does not
    // count in the test.
    _bench.fixture->host.messages.clear();
    _bench.fake->clearReceived();
}

void GuidedActionsTest::cleanup()
{
    // Undoes the queue time-outs that one row of the figure-eight and estimate test changes;
    // without it later tests would run with those values.
    _bench.useBenchCommandTimeouts();
    // Released in the reverse of the order in init(), so that a user goes before what it uses.
    _facade.reset();
    _cascades.reset();
    _controller.reset();
    _ports.reset();
    // These are the commands for which tests in this class set an answer rule. A test that sets a
    // rule for another command has to add it here, or the rule stays on the shared vehicle for the
    // tests that follow.
    for (int command : {int(MAV_CMD_COMPONENT_ARM_DISARM), int(MAV_CMD_NAV_TAKEOFF), int(MAV_CMD_DO_FIGURE_EIGHT),
                        int(MAV_CMD_EXTERNAL_POSITION_ESTIMATE), int(MAV_CMD_EXTERNAL_WIND_ESTIMATE),
                        int(MAV_CMD_EXTERNAL_ATTITUDE_ESTIMATE)}) {
        _bench.fake->setCommandRule(command, FakeVehicle::CommandRule());
    }
}

// Gives only the texts, in the order the host recorded them; tests that care about the severity
// read the host's list directly.
QStringList GuidedActionsTest::_messages() const
{
    QStringList texts;
    for (const auto& m : _bench.fixture->host.messages) {
        texts << m.text;
    }
    return texts;
}

// Wraps the facade's calls that set up, confirm or execute work in one signature, so that a single
// test body can hold them all to the same refusal. The rows that confirm have nothing set up
// beforehand.
void GuidedActionsTest::withoutPilotRoleNothingStarts_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::newRow("initialize action") << Operation([](GuidedActions& g) { return g.initializeAction(Action::Id::Arm); });
    QTest::newRow("confirm action") << Operation([](GuidedActions& g) { return g.confirmAction(); });
    QTest::newRow("execute pause") << Operation([](GuidedActions& g) { return g.executeAction(Action::Id::Pause); });
    QTest::newRow("initialize emergency land")
        << Operation([](GuidedActions& g) { return g.initializeEmergencyAction(Action::Id::Land); });
    QTest::newRow("confirm emergency action") << Operation([](GuidedActions& g) { return g.confirmEmergencyAction(); });
    QTest::newRow("initialize follow mode") << Operation([](GuidedActions& g) { return g.initializeFollowMode(); });
    QTest::newRow("confirm follow mode") << Operation([](GuidedActions& g) { return g.confirmFollowMode(); });
    QTest::newRow("initialize cascade")
        << Operation([](GuidedActions& g) { return g.initializeCascade(Cascade::Id::MultiRotorTakeoffAndArm); });
    QTest::newRow("confirm cascade") << Operation([](GuidedActions& g) { return g.confirmCascade(); });
}

void GuidedActionsTest::withoutPilotRoleNothingStarts()
{
    QFETCH(Operation, operation);
    _ports->appSettings->setPilot(false);
    // Cleared after the role is taken away, so the list compared below can hold only what the
    // refused call itself reports.
    _bench.fixture->host.messages.clear();

    const auto result = operation(*_facade);
    QVERIFY(!result);
    QCOMPARE(result.error().toString(), errorText(Code::UserIsNotPilot));
    // Comparing the whole list proves exactly one message. For the confirm rows it also shows that
    // the role is judged before the question whether there is anything to confirm.
    QCOMPARE(_messages(), QStringList{QStringLiteral("Action not allowed: User is not pilot")});
    QCOMPARE(_bench.fixture->host.messages.first().type, int(VehicleHost::MessageWarning));
    // Gives a command sent by mistake time to reach the simulated vehicle before the counts are
    // read.
    QTest::qWait(100);
    for (int command : {MAV_CMD_COMPONENT_ARM_DISARM, MAV_CMD_DO_REPOSITION, MAV_CMD_NAV_LAND, MAV_CMD_NAV_TAKEOFF}) {
        QCOMPARE(_sent(command), 0);
    }
}

void GuidedActionsTest::unreadablePilotRoleFailsClosed()
{
    // Without an answer to "is this station the pilot" the station may not command.
    _ports->appSettings->pilot = tl::make_unexpected(util::Error(Code::AppSettingsUnavailable));
    // A second facade over the same controllers, built while the role holds an error, so the
    // constructor itself meets the unreadable answer. Its copilot pointer is null, as nothing here
    // follows a target.
    GuidedActions facade(QSharedPointer<VehicleData>(_ports->vehicleData),
                         QSharedPointer<AppSettingsData>(_ports->appSettings),
                         QSharedPointer<ActionsController>(_controller), QSharedPointer<Copilot>(),
                         QSharedPointer<CascadeController>(_cascades));
    QVERIFY(!facade.enabled());
    const auto refused = facade.initializeAction(Action::Id::Arm);
    QVERIFY(!refused);
    QCOMPARE(refused.error().toString(), errorText(Code::UserIsNotPilot));
    // The refusal comes before the controller is touched: no action is left half set up.
    QCOMPARE(_controller->state(), ActionsController::State::Idle);

    // The same facade recovers when the role becomes readable, with one signal and without being
    // rebuilt.
    QSignalSpy enabled(&facade, &GuidedActions::enabledChanged);
    _ports->appSettings->setPilot(true);
    QCOMPARE(enabled.count(), 1);
    QCOMPARE(enabled.first().at(0).toBool(), true);
    QVERIFY(facade.initializeAction(Action::Id::Arm));
}

void GuidedActionsTest::losingPilotRoleDiscardsTheSetup()
{
    QVERIFY(_facade->initializeAction(Action::Id::GoTo));
    QVERIFY(_facade->confirm());
    QSignalSpy enabled(_facade.data(), &GuidedActions::enabledChanged);
    _ports->appSettings->setPilot(false);
    // Read directly after setPilot(), with no event loop in between: the set-up action has to be
    // gone by the time that call returns.
    QVERIFY(!_controller->action());
    QCOMPARE(_controller->state(), ActionsController::State::Idle);
    QCOMPARE(enabled.count(), 1);
    QCOMPARE(enabled.at(0).at(0).toBool(), false);
    _ports->appSettings->setPilot(true);
    // The spy's count runs on: one signal for the loss and one for the return make two.
    QCOMPARE(enabled.count(), 2);
    QCOMPARE(enabled.at(1).at(0).toBool(), true);
    QVERIFY(!_controller->action()); // regaining the role starts nothing
}

void GuidedActionsTest::emergencyModeHoldsOtherSetupsOff()
{
    QVERIFY(_facade->initializeAction(Action::Id::GoTo));
    QVERIFY(_facade->confirm());
    // Made after the go-to panel has appeared, so it counts only what the emergency action
    // changes.
    QSignalSpy confirms(_facade.data(), &GuidedActions::confirmChanged);
    QVERIFY(_facade->initializeEmergencyAction(Action::Id::Land));
    // An emergency action has no panel. The go-to panel is taken away with a single change signal,
    // and the controller's action is replaced by Land.
    QVERIFY(!_facade->confirm());
    QCOMPARE(confirms.count(), 1);
    QCOMPARE(_controller->actionId(), Action::Id::Land);

    const auto blocked = _facade->initializeAction(Action::Id::GoTo);
    QVERIFY(!blocked);
    QCOMPARE(blocked.error().toString(), errorText(Code::EmergencyActionInProgress));
    // The ordinary discard is refused too, so a cancelled panel cannot drop an emergency action;
    // discardEmergencyAction() further down is the way out.
    QVERIFY(!_facade->discard());
    QCOMPARE(_controller->actionId(), Action::Id::Land);
    // Another emergency action is accepted; other actions are not emergency actions.
    QVERIFY(_facade->initializeEmergencyAction(Action::Id::EmergencyStop));
    const auto notEmergency = _facade->initializeEmergencyAction(Action::Id::Rtl);
    // The refused Rtl must not disturb the emergency action already held, hence the check of the
    // controller's action that follows.
    QCOMPARE(notEmergency.error().toString(), errorText(Code::ActionNotSupported));
    QCOMPARE(_controller->actionId(), Action::Id::EmergencyStop);

    QVERIFY(_facade->discardEmergencyAction());
    QVERIFY(!_facade->emergencyActionInProgress());
    // Shows that the mode has really ended: the same go-to that was blocked above is accepted
    // again.
    QVERIFY(_facade->initializeAction(Action::Id::GoTo));
}

void GuidedActionsTest::confirmingThePanelSendsTheAction()
{
    QSignalSpy confirms(_facade.data(), &GuidedActions::confirmChanged);
    QVERIFY(_facade->initializeAction(Action::Id::Arm));
    QCOMPARE(confirms.count(), 1);
    // Held by the test, so the panel can still be examined after its action has been released.
    const QSharedPointer<Confirm> confirm = _facade->confirm();
    QVERIFY(confirm);
    QCOMPARE(confirm->id(), Control::Id::ActionConfirm);
    QVERIFY(confirm->visible());
    QCOMPARE(confirm->title(), QStringLiteral("Arm"));
    QCOMPARE(confirm->buttonText(), QStringLiteral("Confirm"));
    QVERIFY(confirm->executable());
    // The same action again keeps the panel.
    QVERIFY(_facade->initializeAction(Action::Id::Arm));
    QCOMPARE(confirms.count(), 1);

    QSignalSpy results(_controller.data(), &ActionsController::commandResult);
    confirm->confirm();
    WAIT_UNTIL(results.count() >= 1, 3000);
    // Exactly one arming command, although the action was initialized twice: repeating the set-up
    // does not queue a second send.
    QCOMPARE(_sent(MAV_CMD_COMPONENT_ARM_DISARM), 1);
    QCOMPARE(results.first().at(0).value<ActionsController::CommandResult>(), ActionsController::CommandResult::Success);
    QVERIFY(!confirm->visible()); // the released action hides the panel
}

// Follows a two-step cascade from set-up to its end. The panel confirms the cascade rather than a
// single action, the take-off goes out, its acceptance triggers the arming, and the accepted
// arming completes the run.
void GuidedActionsTest::takeoffCascadeArmsOnceTheTakeoffIsAccepted()
{
    QVERIFY(_facade->initializeCascade(Cascade::Id::MultiRotorTakeoffAndArm));
    const QSharedPointer<Confirm> confirm = _facade->confirm();
    QVERIFY(confirm);
    QCOMPARE(confirm->id(), Control::Id::CascadeConfirm);
    QCOMPARE(_cascades->state(), CascadeState::WaitingForUserConfirmation);
    QCOMPARE(confirm->title(), QStringLiteral("Takeoff"));
    (void)_ports->slider->setValue(10);
    QVERIFY(confirm->executable());
    // Setting up the cascade and moving the slider send nothing; the first command has to wait for
    // the confirmation.
    QCOMPARE(_sent(MAV_CMD_NAV_TAKEOFF), 0);
    QCOMPARE(_sent(MAV_CMD_COMPONENT_ARM_DISARM), 0);

    // The one confirmation covers the whole take-off: the arming follows the accepted
    // take-off by itself, with nothing more for the operator to confirm.
    QSignalSpy states(_cascades.data(), &CascadeController::stateChanged);
    confirm->confirm();
    WAIT_UNTIL(_cascades->state() == CascadeState::None, 3000);
    QCOMPARE(_sent(MAV_CMD_NAV_TAKEOFF), 1);
    QCOMPARE(_sent(MAV_CMD_COMPONENT_ARM_DISARM), 1);
    // With one command of each kind counted, the arming being the last one received proves the
    // order: take-off first, then arm.
    QCOMPARE(_bench.fake->receivedCommands().last().command, int(MAV_CMD_COMPONENT_ARM_DISARM));
    // Param1 of the arm/disarm command is 1 to arm and 0 to disarm.
    QCOMPARE(_bench.fake->receivedCommands().last().param1, 1.0f);
    for (const QVariantList& state : states) {
        QVERIFY(state.at(0).value<CascadeState>() != CascadeState::WaitingForUserConfirmation);
    }
    // A run announces how it ended and then falls back to None, so the outcome is the last entry
    // but one. With four recorded states it is at index 2 and None at index 3. The count is
    // checked first because the index would otherwise be negative.
    QVERIFY(states.count() >= 2);
    QCOMPARE(states.at(states.count() - 2).at(0).value<CascadeState>(), CascadeState::Complete);
    QVERIFY(!confirm->visible());
    // Armed as asked: the mode is the autopilot's to change.
    QTest::qWait(300);
    QCOMPARE(_sent(MAV_CMD_DO_SET_MODE), 0);
}

// Three ways for a take-off to leave the vehicle disarmed in its take-off mode: the arming is
// denied, the arming gets no answer, or the run is dropped before the autopilot switches modes.
void GuidedActionsTest::takeoffThatDoesNotArmLeavesTheTakeoffMode_data()
{
    QTest::addColumn<int>("armResult");        // MAV_RESULT of the arming; -1: never answered
    QTest::addColumn<bool>("giveUpEarly");     // the run is given up before the take-off is answered
    QTest::newRow("arming refused") << int(MAV_RESULT_DENIED) << false;
    QTest::newRow("arming never answered") << -1 << false;
    QTest::newRow("run given up, take-off answered late") << int(MAV_RESULT_ACCEPTED) << true;
}

void GuidedActionsTest::takeoffThatDoesNotArmLeavesTheTakeoffMode()
{
    QFETCH(int, armResult);
    QFETCH(bool, giveUpEarly);

    // PX4 as it behaves: it takes the take-off disarmed and shows its take-off mode;
    // it takes any mode asked for while disarmed.
    FakeVehicle* fake = _bench.fake.get();
    Vehicle* vehicle = _bench.vehicle;
    // The run has to start from a known mode that the station has already seen, because that mode
    // is what it must ask for at the end.
    fake->setArmed(false);
    fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPositionMode);
    WAIT_UNTIL(vehicle->customMode() == kPositionMode && !vehicle->armed(), 3000);
    QCOMPARE(vehicle->flightMode(), vehicle->positionFlightMode());
    // Plays the autopilot's side: a received command changes the mode in the heartbeat, and the
    // station learns of it only from there.
    const QMetaObject::Connection follow = connect(fake, &FakeVehicle::commandReceived, this,
                                                   [fake, giveUpEarly](const FakeVehicle::ReceivedCommand& command) {
        // When the run is given up early the take-off does not switch the mode here; the test
        // makes that switch itself once the run is gone.
        if (command.command == MAV_CMD_NAV_TAKEOFF && !giveUpEarly) {
            fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kTakeoffMode);
        } else if (command.command == MAV_CMD_DO_SET_MODE) {
            fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, askedMode(command));
        }
    });
    FakeVehicle::CommandRule arm;
    // The table's -1 is no MAV_RESULT, so a valid value is stored instead and neverAnswer keeps it
    // from being sent.
    arm.result = armResult < 0 ? MAV_RESULT_ACCEPTED : MAV_RESULT(armResult);
    arm.neverAnswer = armResult < 0;
    fake->setCommandRule(MAV_CMD_COMPONENT_ARM_DISARM, arm);
    if (giveUpEarly) {
        FakeVehicle::CommandRule silent;
        silent.neverAnswer = true;
        fake->setCommandRule(MAV_CMD_NAV_TAKEOFF, silent);
    }

    QVERIFY(_facade->initializeCascade(Cascade::Id::MultiRotorTakeoffAndArm));
    (void)_ports->slider->setValue(10);
    QVERIFY(_facade->confirmCascade());
    WAIT_UNTIL(_sent(MAV_CMD_NAV_TAKEOFF) >= 1, 3000);
    if (giveUpEarly) {
        // The operator starts something else; the answer and PX4's switch come after.
        QVERIFY(_cascades->discard());
        QCOMPARE(_cascades->state(), CascadeState::None);
        QTest::qWait(300);
        // The vehicle still shows the position mode, so there is nothing to set back yet.
        QCOMPARE(_sent(MAV_CMD_DO_SET_MODE), 0);
        // The late switch arrives when no cascade is running any more; the station still has to
        // recognize it as the result of its own take-off.
        fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kTakeoffMode);
    } else {
        WAIT_UNTIL(_sent(MAV_CMD_COMPONENT_ARM_DISARM) >= 1, 3000);
    }
    // Either condition will do, because the station may already have asked for another mode by the
    // time the take-off mode is looked for.
    WAIT_UNTIL(vehicle->flightMode() == vehicle->takeoffFlightMode() || _sent(MAV_CMD_DO_SET_MODE) > 0, 3000);

    // The run ends without the vehicle armed: it is set back to the mode it was in.
    WAIT_UNTIL(_cascades->state() == CascadeState::None && _sent(MAV_CMD_DO_SET_MODE) > 0, 6000);
    QCOMPARE(_cascades->state(), CascadeState::None);
    QVERIFY(_sent(MAV_CMD_DO_SET_MODE) > 0);
    // The loop runs through the whole list without stopping, so setMode ends up as the latest
    // request, should the station have asked more than once.
    FakeVehicle::ReceivedCommand setMode {};
    for (const auto& command : fake->receivedCommands()) {
        if (command.command == MAV_CMD_DO_SET_MODE) {
            setMode = command;
        }
    }
    // The mode asked for is the one from before the take-off, position mode 0x00030000, and not
    // Hold.
    QCOMPARE(askedMode(setMode), kPositionMode);
    WAIT_UNTIL(vehicle->flightMode() == vehicle->positionFlightMode(), 3000);
    QCOMPARE(vehicle->flightMode(), vehicle->positionFlightMode());
    QVERIFY(!vehicle->armed());
    QVERIFY2(_messages().join(QLatin1Char('\n')).contains(QStringLiteral("did not arm")), qPrintable(_messages().join(QLatin1Char('\n'))));
    // Once back, it stays: no more asking.
    const int asked = _sent(MAV_CMD_DO_SET_MODE);
    // Half a second with the vehicle back in its old mode, in which a station that kept asking
    // would raise the count.
    QTest::qWait(500);
    QCOMPARE(_sent(MAV_CMD_DO_SET_MODE), asked);
    // The simulated vehicle and the test object outlive this function, so without this the lambda
    // would go on changing modes during later tests.
    disconnect(follow);
}

// A take-off that went ends on the ground disarmed by another path (an emergency
// landing, a stall, a forced disarm) with PX4 still in its take-off mode: the station
// sets the vehicle to Hold, so that the next arming does not launch it. Disarmed in any
// other mode, the mode is left as it is.
void GuidedActionsTest::takeoffEndedDisarmedSetsTheVehicleToHold_data()
{
    // The rows differ in how the vehicle got into the air and in the mode shown when it disarms. A
    // request for Hold is expected only where that last mode is a take-off mode, whoever started
    // the take-off.
    QTest::addColumn<bool>("byTheStation");   // the station's take-off chain, else the vehicle armed in the mode
    QTest::addColumn<uint>("takeoffMode");
    QTest::addColumn<uint>("modeAtDisarm");
    QTest::addColumn<bool>("toHold");
    QTest::newRow("take-off chain, disarmed in the take-off")
        << true << uint(kTakeoffMode) << uint(kTakeoffMode) << true;
    QTest::newRow("take-off from elsewhere, disarmed in it")
        << false << uint(kTakeoffMode) << uint(kTakeoffMode) << true;
    QTest::newRow("VTOL take-off, disarmed in it")
        << false << uint(kVtolTakeoffMode) << uint(kVtolTakeoffMode) << true;
    QTest::newRow("take-off chain, landed and disarmed in the land mode")
        << true << uint(kTakeoffMode) << uint(kLandMode) << false;
    QTest::newRow("disarmed in the position mode")
        << false << uint(kPositionMode) << uint(kPositionMode) << false;
}

// In the first row the mode goes from position (0x00030000) to take-off (0x02040000), the cascade
// arms, and the disarming comes with the take-off mode still shown; exactly one mode request with
// parameters 4 and 3 must follow, which is Hold (0x03040000). In the land row the mode at the
// disarming is 0x06040000 and no request may follow.
void GuidedActionsTest::takeoffEndedDisarmedSetsTheVehicleToHold()
{
    QFETCH(bool, byTheStation);
    QFETCH(uint, takeoffMode);
    QFETCH(uint, modeAtDisarm);
    QFETCH(bool, toHold);

    // PX4 as it behaves: it takes the take-off disarmed and shows its take-off mode, arms
    // when asked, and takes any mode asked for.
    FakeVehicle* fake = _bench.fake.get();
    Vehicle* vehicle = _bench.vehicle;
    fake->setArmed(false);
    fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPositionMode);
    WAIT_UNTIL(vehicle->customMode() == kPositionMode && !vehicle->armed(), 3000);
    // Unlike in the test before, the arming command takes effect here, so the cascade can complete
    // and the vehicle really flies as far as the station can tell.
    const QMetaObject::Connection follow = connect(fake, &FakeVehicle::commandReceived, this,
                                                   [fake, takeoffMode](const FakeVehicle::ReceivedCommand& command) {
        if (command.command == MAV_CMD_NAV_TAKEOFF) {
            fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, takeoffMode);
        } else if (command.command == MAV_CMD_COMPONENT_ARM_DISARM) {
            fake->setArmed(command.param1 == 1.0f);
        } else if (command.command == MAV_CMD_DO_SET_MODE) {
            fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, askedMode(command));
        }
    });

    if (byTheStation) {
        QVERIFY(_facade->initializeCascade(Cascade::Id::MultiRotorTakeoffAndArm));
        (void)_ports->slider->setValue(10);
        QVERIFY(_facade->confirmCascade());
        WAIT_UNTIL(_cascades->state() == CascadeState::None && vehicle->armed(), 5000);
        QCOMPARE(_cascades->state(), CascadeState::None);
    } else {
        // No command passes through the station in this branch: it sees a vehicle that someone
        // else has armed in that mode.
        fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, takeoffMode);
        fake->setArmed(true);
    }
    // Both facts have to be visible to the station before the disarming, or it would have no armed
    // take-off to see ending.
    WAIT_UNTIL(vehicle->armed() && vehicle->customMode() == takeoffMode, 3000);
    QVERIFY(vehicle->armed());
    QCOMPARE(vehicle->customMode(), uint32_t(takeoffMode));
    // Armed and under way: nothing for the station to change.
    QCOMPARE(_sent(MAV_CMD_DO_SET_MODE), 0);
    // Drops what the take-off itself reported, so the text searched for below can only come from
    // the disarming.
    _bench.fixture->host.messages.clear();

    // Down and disarmed, by another path than the station's; the mode it then shows
    // comes in the same report as the disarming.
    fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, modeAtDisarm);
    fake->setArmed(false);
    WAIT_UNTIL(!vehicle->armed(), 3000);
    QVERIFY(!vehicle->armed());
    if (toHold) {
        WAIT_UNTIL(_sent(MAV_CMD_DO_SET_MODE) > 0, 5000);
        // One request and no more: the simulated vehicle takes the mode at once, so there is no
        // reason to ask again.
        QCOMPARE(_sent(MAV_CMD_DO_SET_MODE), 1);
        FakeVehicle::ReceivedCommand setMode {};
        for (const auto& command : fake->receivedCommands()) {
            if (command.command == MAV_CMD_DO_SET_MODE) {
                setMode = command;
            }
        }
        QCOMPARE(askedMode(setMode), kHoldMode);
        WAIT_UNTIL(vehicle->flightMode() == vehicle->pauseFlightMode(), 3000);
        QCOMPARE(vehicle->flightMode(), vehicle->pauseFlightMode());
        QVERIFY2(_messages().join(QLatin1Char('\n')).contains(QStringLiteral("take-off ended with the vehicle disarmed")),
                 qPrintable(_messages().join(QLatin1Char('\n'))));
    } else {
        // Whatever the station sent on the disarming has reached the vehicle before a
        // request it makes afterwards.
        QCoreApplication::sendPostedEvents();
        MAVLinkProtocol::CommandPayload marker(vehicle, MAV_CMD_REQUEST_MESSAGE);
        // Param1 of this command is the id of the wanted message. The request itself changes
        // neither the mode nor the arming.
        marker.param1 = MAVLINK_MSG_ID_HOME_POSITION;
        QVERIFY(vehicle->sendMavCommand(marker));
        WAIT_UNTIL(_sent(MAV_CMD_REQUEST_MESSAGE) > 0, 3000);
        QVERIFY(_sent(MAV_CMD_REQUEST_MESSAGE) > 0);
        QCOMPARE(_sent(MAV_CMD_DO_SET_MODE), 0);
        QCOMPARE(vehicle->customMode(), uint32_t(modeAtDisarm));
    }
    disconnect(follow);
    // Returns the shared vehicle to the position mode, since the rows leave it in Hold, Land or
    // position mode.
    fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPositionMode);
    WAIT_UNTIL(vehicle->customMode() == kPositionMode, 3000);
}

// A refusal and a silence reach the cascade by different routes, an answer from the vehicle or the
// controller's time-out, and both have to end the run in the same way.
void GuidedActionsTest::failedCascadeStepEndsTheRun_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("takeoff refused") << false;
    QTest::newRow("takeoff never answered") << true;
}

void GuidedActionsTest::failedCascadeStepEndsTheRun()
{
    QFETCH(bool, silent);
    FakeVehicle::CommandRule rule;
    // Set for both rows, but it matters only when an answer is sent; in the silent row the
    // time-out decides.
    rule.result = MAV_RESULT_DENIED;
    rule.neverAnswer = silent;
    _bench.fake->setCommandRule(MAV_CMD_NAV_TAKEOFF, rule);

    QVERIFY(_facade->initializeCascade(Cascade::Id::MultiRotorTakeoffAndArm));
    (void)_ports->slider->setValue(10);
    QSignalSpy states(_cascades.data(), &CascadeController::stateChanged);
    QVERIFY(_facade->confirmCascade());
    // Long enough for the silent row, in which the controller gives up only after its time-out of
    // 1000 ms.
    WAIT_UNTIL(_cascades->state() == CascadeState::None, 4000);
    QCOMPARE(_cascades->state(), CascadeState::None);
    QVERIFY(states.count() >= 2);
    // The run passes through CommandFailed before it returns to None, so a listener can tell a
    // failure from a completed run although both end in None.
    QCOMPARE(states.at(states.count() - 2).at(0).value<CascadeState>(), CascadeState::CommandFailed);
    QVERIFY(!_controller->action());
    // The facade still holds the panel object; it is only hidden, which is why it can be
    // dereferenced here.
    QVERIFY(!_facade->confirm()->visible());
    // The second step must not follow a failed first one: a refused take-off never leads to
    // arming.
    QCOMPARE(_sent(MAV_CMD_COMPONENT_ARM_DISARM), 0);
}

// Feeds the controllers signals by hand while the take-off stays unanswered, so it is certain
// which result moves the cascade on.
void GuidedActionsTest::otherCommandsResultLeavesTheStepWaiting()
{
    FakeVehicle::CommandRule late; // the takeoff is answered only when the test says so
    late.neverAnswer = true;
    _bench.fake->setCommandRule(MAV_CMD_NAV_TAKEOFF, late);
    QVERIFY(_facade->initializeCascade(Cascade::Id::MultiRotorTakeoffAndArm));
    (void)_ports->slider->setValue(10);
    QVERIFY(_facade->confirmCascade());
    QCOMPARE(_cascades->state(), CascadeState::WaitingForCommandResult);

    // The result of some other command says nothing about the step.
    emit _controller->commandResult(ActionsController::CommandResult::Success,
                                    QSharedPointer<ActionData>::create(Action::Id::Rtl));
    // Signals within one thread are delivered directly, so the cascade has already seen the
    // foreign Rtl result at this point and has kept both its state and its id.
    QCOMPARE(_cascades->state(), CascadeState::WaitingForCommandResult);
    QCOMPARE(_cascades->cascadeId(), Cascade::Id::MultiRotorTakeoffAndArm);

    // The step's own answer moves the run on.
    Vehicle* vehicle = _bench.vehicle;
    // Stands in for the acknowledgement of the take-off from component 1 that the silent rule
    // holds back.
    emit vehicle->mavCommandResult(vehicle->id(), 1, MAV_CMD_NAV_TAKEOFF, MAV_RESULT_ACCEPTED, false, 0);
    // The state has the same name as before but now belongs to the next step: the take-off is
    // settled and the run waits for the arming, as the command count below confirms.
    QCOMPARE(_cascades->state(), CascadeState::WaitingForCommandResult);
    WAIT_UNTIL(_sent(MAV_CMD_COMPONENT_ARM_DISARM) == 1, 3000);
    WAIT_UNTIL(_cascades->state() == CascadeState::None, 3000);
}

// The cascade has a second step that depends on a point of interest. With none set the run has to
// end as complete after the orbit instead of waiting or failing.
void GuidedActionsTest::orbitCascadeWithoutPoiCompletes()
{
    QVERIFY(!_cascades->orbitPoi());
    QVERIFY(_facade->initializeCascade(Cascade::Id::OrbitAndPoi));
    (void)_ports->slider->setValue(40);
    // The orbit needs a place on the map as well as the slider value before it can be confirmed.
    QVERIFY(_controller->setActionCoordinate(kTarget));
    QSignalSpy states(_cascades.data(), &CascadeController::stateChanged);
    QVERIFY(_facade->confirmCascade());
    WAIT_UNTIL(_cascades->state() == CascadeState::None, 3000);
    QCOMPARE(_sent(MAV_CMD_DO_ORBIT), 1);
    // No location command goes out, so the missing point is skipped and not replaced by the
    // orbit's centre.
    QCOMPARE(_sent(MAV_CMD_DO_SET_ROI_LOCATION), 0);
    QVERIFY(states.count() >= 2);
    QCOMPARE(states.at(states.count() - 2).at(0).value<CascadeState>(), CascadeState::Complete);
}

void GuidedActionsTest::cascadeOutsideTheScriptsIsRefused()
{
    // None and End are enumerators without a script. Initializing either must leave no trace: no
    // state change, no signal, and nothing to discard.
    for (Cascade::Id id : {Cascade::Id::None, Cascade::Id::End}) {
        QSignalSpy states(_cascades.data(), &CascadeController::stateChanged);
        const auto refused = _cascades->initialize(id);
        QVERIFY(!refused);
        QCOMPARE(refused.error().toString(), errorText(Code::InvalidArgument));
        QCOMPARE(_cascades->state(), CascadeState::None);
        QCOMPARE(states.count(), 0);
        QVERIFY(!_cascades->discard());
    }
    // A confirmation for a step that is not the controller's action clears the run.
    QVERIFY(_cascades->initialize(Cascade::Id::OrbitAndPoi));
    // The call returns a result that holds a bool, so the star reads whether the action was taken
    // up. Land now replaces the cascade's own step in the controller, behind the cascade's back.
    QVERIFY(*_controller->initialize(Action::Id::Land));
    const auto mismatch = _cascades->confirm();
    QCOMPARE(mismatch.error().toString(), errorText(Code::ActionInvalid));
    // The mismatch does more than refuse the confirmation: it ends the run, so a second confirm
    // cannot send the wrong action.
    QCOMPARE(_cascades->state(), CascadeState::None);
}

// Each row names an action, the command it is sent as, the vehicle's answer, and then the result
// and message expected from them. Accepted gives Success, silence gives NoResponse with a time-out
// message, and unsupported gives Failed with no message from here.
void GuidedActionsTest::estimateOrFigureEightSettledByTheVehicle_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("command");
    QTest::addColumn<FakeVehicle::CommandRule>("rule");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message"); // what the operator is shown; empty: nothing
    // A value of 0 leaves the bench's own queue time-outs in force.
    QTest::addColumn<int>("queueTimeoutMs"); // when the vehicle's command queue gives up; 0: well after

    FakeVehicle::CommandRule accepted;
    FakeVehicle::CommandRule silent;
    silent.neverAnswer = true;
    FakeVehicle::CommandRule unsupported;
    unsupported.result = MAV_RESULT_UNSUPPORTED;
    using R = ActionsController::CommandResult;

    QTest::newRow("figure eight accepted") << int(Action::Id::FigureEight) << int(MAV_CMD_DO_FIGURE_EIGHT) << accepted
                                           << int(R::Success) << QString() << 0;
    QTest::newRow("figure eight never answered")
        << int(Action::Id::FigureEight) << int(MAV_CMD_DO_FIGURE_EIGHT) << silent << int(R::NoResponse)
        << QStringLiteral("Command timed out: Figure Eight") << 0;
    // As in the program, where the queue gives up about when the controller does: the
    // controller's sweep must not look before the time-out has passed.
    QTest::newRow("figure eight never answered, queue giving up just after")
        << int(Action::Id::FigureEight) << int(MAV_CMD_DO_FIGURE_EIGHT) << silent << int(R::NoResponse)
        << QStringLiteral("Command timed out: Figure Eight") << kCommandTimeoutMs + 250;
    QTest::newRow("position estimate never answered")
        << int(Action::Id::VehiclePosition) << int(MAV_CMD_EXTERNAL_POSITION_ESTIMATE) << silent << int(R::NoResponse)
        << QStringLiteral("Command timed out: Vehicle Position") << 0;
    QTest::newRow("wind estimate unsupported") << int(Action::Id::ChangeWind) << int(MAV_CMD_EXTERNAL_WIND_ESTIMATE)
                                               << unsupported << int(R::Failed) << QString() << 0;
    QTest::newRow("heading estimate unsupported")
        << int(Action::Id::VehicleHeading) << int(MAV_CMD_EXTERNAL_ATTITUDE_ESTIMATE) << unsupported << int(R::Failed)
        << QString() << 0;
}

void GuidedActionsTest::estimateOrFigureEightSettledByTheVehicle()
{
    // Set up, confirmed and settled the way the fly view does it, through the QML face.
    QFETCH(int, id);
    QFETCH(int, command);
    QFETCH(FakeVehicle::CommandRule, rule);
    QFETCH(int, result);
    QFETCH(QString, message);
    QFETCH(int, queueTimeoutMs);
    const auto actionId = static_cast<Action::Id>(id);
    _bench.fake->setCommandRule(command, rule);
    if (queueTimeoutMs > 0) {
        // For the row with 1250 ms this passes 1250 and twice that, 2500, so the queue's limit
        // lies only a quarter of a second beyond the controller's 1000 ms.
        _bench.fixture->protocol.setCommandTimeouts(20, queueTimeoutMs, 2 * queueTimeoutMs);
    }

    if (actionId == Action::Id::VehiclePosition) {
        // In flight the operator places the vehicle on the map: a horizontal position.
        _ports->telemetry->_setArmed(true);
    }

    GuidedActionsUiAdapter adapter(_facade, Milliseconds(100));
    QVERIFY(adapter.initializeAction(actionId));
    QCOMPARE(_controller->actionId(), actionId);
    // The adapter exposes the figure eight's own object only while that action is held, and this
    // action also needs a slider value.
    if (actionId == Action::Id::FigureEight) {
        QVERIFY(adapter.controller()->figureEight());
        (void)_ports->slider->setValue(40);
    }
    // Asks the controller whether the action needs a place on the map, so the same body serves
    // rows with and without one; the wind estimate, for example, may need none.
    if (adapter.controller()->geoAction()) {
        QVERIFY(_controller->setActionCoordinate(kTarget));
    }
    // The controller lets go of the action when it is confirmed, so the test keeps its own
    // reference to read the state afterwards.
    const QSharedPointer<Action> action = _controller->action();
    QVERIFY(adapter.confirm());
    QVERIFY(adapter.confirm()->executable());

    QSignalSpy results(_controller.data(), &ActionsController::commandResult);
    // Started before the confirmation, so the measured time covers the controller's whole wait and
    // the lower bound checked below cannot fail through a late start.
    QElapsedTimer sent;
    sent.start();
    QVERIFY(adapter.confirm()->confirm());
    // Executed means sent, not answered: the action is finished and released at once, while its id
    // stays among the pending commands until a result settles it.
    QCOMPARE(action->state(), Action::State::Executed);
    QVERIFY(!_controller->action());
    QCOMPARE(_controller->pendingCommands(), QList<Action::Id>{actionId});

    // An unanswered command is given up by the controller's sweep between one and two
    // time-outs after it was sent (the vehicle's own command queue gives up later).
    WAIT_UNTIL(results.count() >= 1, 2 * kCommandTimeoutMs + 1500);
    // Exactly one result within the 3500 ms allowed (twice 1000 plus 1500); the settled command
    // must not be reported a second time.
    QCOMPARE(results.count(), 1);
    QCOMPARE(int(results.first().at(0).value<ActionsController::CommandResult>()), result);
    QCOMPARE(results.first().at(1).value<QSharedPointer<ActionData>>()->id(), actionId);
    if (result == int(ActionsController::CommandResult::NoResponse)) {
        // A time-out reported before 1000 ms would mean that the controller gave up too early, for
        // instance on its first sweep after the sending.
        QVERIFY2(sent.elapsed() >= kCommandTimeoutMs, qPrintable(QString::number(sent.elapsed())));
    }
    // At least one and not exactly one, because an unanswered command may be sent again.
    QVERIFY(_sent(command) >= 1);
    QVERIFY(_controller->pendingCommands().isEmpty());
    // Only an accepted figure eight stays expected, until the vehicle reports flying it.
    QCOMPARE(bool(_ports->telemetry->flightTask()), result == int(ActionsController::CommandResult::Success));
    // The whole list is compared, so a row with an empty message also proves that nothing was
    // shown to the operator.
    QCOMPARE(_messages(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty()) {
        QCOMPARE(_bench.fixture->host.messages.first().type, int(VehicleHost::MessageWarning));
    }
}

void GuidedActionsTest::refusedWindEndsTheWindCascade()
{
    // Without satellite navigation the mission starts only after the wind is set: a
    // refused wind estimate ends the chain before the mission is started.
    FakeVehicle::CommandRule unsupported;
    // Unsupported is an answer, so the step ends as Failed as soon as it arrives and not through
    // the time-out.
    unsupported.result = MAV_RESULT_UNSUPPORTED;
    _bench.fake->setCommandRule(MAV_CMD_EXTERNAL_WIND_ESTIMATE, unsupported);

    QSignalSpy states(_cascades.data(), &CascadeController::stateChanged);
    QVERIFY(_facade->initializeCascade(Cascade::Id::SetWindAndStartMission));
    // The cascade has placed its first step in the controller and waits; the panel takes its title
    // from that step.
    QCOMPARE(_controller->actionId(), Action::Id::ChangeWind);
    QCOMPARE(_cascades->state(), CascadeState::WaitingForUserConfirmation);
    const QSharedPointer<Confirm> confirm = _facade->confirm();
    QVERIFY(confirm && confirm->visible());
    QCOMPARE(confirm->title(), QStringLiteral("Set Wind"));

    QSignalSpy results(_controller.data(), &ActionsController::commandResult);
    confirm->confirm();
    WAIT_UNTIL(_cascades->state() == CascadeState::None, 3000);
    // One result for the whole run: only the wind step was ever tried.
    QCOMPARE(results.count(), 1);
    QCOMPARE(results.first().at(0).value<ActionsController::CommandResult>(),
             ActionsController::CommandResult::Failed);
    QCOMPARE(_cascades->state(), CascadeState::None);
    // The id is cleared along with the state, so nothing of the ended run can be confirmed later.
    QCOMPARE(_cascades->cascadeId(), Cascade::Id::None);
    QVERIFY(states.count() >= 2);
    QCOMPARE(states.at(states.count() - 2).at(0).value<CascadeState>(), CascadeState::CommandFailed);
    QVERIFY(!_controller->action());
    QVERIFY(!confirm->visible());
    // Leaves time for a wrongly started mission to show up in the counts below.
    QTest::qWait(100);
    QCOMPARE(_sent(MAV_CMD_EXTERNAL_WIND_ESTIMATE), 1);
    // Starting a mission could show as the start command itself, as a mode change or as an arming,
    // so all three have to stay at zero.
    for (int command : {int(MAV_CMD_MISSION_START), int(MAV_CMD_DO_SET_MODE), int(MAV_CMD_COMPONENT_ARM_DISARM)}) {
        QCOMPARE(_sent(command), 0);
    }
    QVERIFY(_messages().isEmpty());
}

// The same go-to appears three times, without a point, with one, and with one beyond the allowed
// distance, so the rows show that a missing point disables the panel without a warning while a bad
// one also explains itself.
void GuidedActionsTest::confirmationTexts_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("placed"); // a point is picked on the map
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("executable");

    QTest::newRow("go-to before a point is picked")
        << int(Action::Id::GoTo) << false << "Tap on map to set position" << "" << false;
    QTest::newRow("go-to placed") << int(Action::Id::GoTo) << true << "Tap on map to set position" << "" << true;
    QTest::newRow("go-to too far")
        << int(Action::Id::GoTo) << true << "Tap on map to set position" << "Error: Location too far" << false;
    QTest::newRow("orbit placed") << int(Action::Id::Orbit) << true << "Tap on map to set position" << "" << true;
    QTest::newRow("return") << int(Action::Id::Rtl) << false << "" << "" << true;
}

void GuidedActionsTest::confirmationTexts()
{
    QFETCH(int, id);
    QFETCH(bool, placed);
    QFETCH(QString, hint);
    QFETCH(QString, warning);
    QFETCH(bool, executable);
    // The expected warning also chooses the set-up: with the limit lowered to 50 the target counts
    // as too far, while the other rows that place the same point keep the default limit and pass.
    if (warning.startsWith(QStringLiteral("Error: Location too far"))) {
        _ports->appSettings->maxDistanceValue = 50;
    }

    // Built straight on the controller, without the facade, so the texts depend on the
    // controller's action alone.
    auto confirm = ActionConfirm::createShared(_controller);
    QVERIFY(confirm);
    QVERIFY(!(*confirm)->visible()); // nothing held yet
    QCOMPARE((*confirm)->title(), QString());
    const auto initialized = _controller->initialize(static_cast<Action::Id>(id));
    // Two checks in one: the call gave no error, and the bool it returned is true.
    QVERIFY2(initialized && *initialized, qPrintable(errorOf(initialized)));
    if (placed) {
        (void)_ports->slider->setValue(30);
        // Setting the coordinate succeeds even in the row that is too far; the distance shows only
        // in the panel's warning and in executable().
        QVERIFY(_controller->setActionCoordinate(kTarget));
    }
    QVERIFY((*confirm)->visible());
    QCOMPARE((*confirm)->title(), _controller->actionName());
    QCOMPARE((*confirm)->hint(), hint);
    QCOMPARE((*confirm)->warning(), warning);
    QCOMPARE((*confirm)->executable(), executable);
    QVERIFY((*confirm)->requiresConfirmation());
    // Dropping the action hides the panel and clears it.
    QSignalSpy discarded(confirm->data(), &Confirm::discarded);
    QVERIFY(_controller->discard());
    // Discarding the action in the controller reaches the panel by signal, once, without the panel
    // being told directly.
    QCOMPARE(discarded.count(), 1);
    QVERIFY(!(*confirm)->visible());
    QCOMPARE((*confirm)->hint(), QString());
}

// The adapter has to mirror the facade it is given: the same panel, the same role and the same
// refusals, with its own signals raised as often as the facade's changes require.
void GuidedActionsTest::uiAdapterShowsTheCurrentConfirmation()
{
    GuidedActionsUiAdapter adapter(_facade, Milliseconds(100));
    QVERIFY(!adapter.confirm());
    QVERIFY(adapter.controller());
    QVERIFY(adapter.cascadeController());
    QVERIFY(adapter.vehicleCapabilities());
    // The vehicle-data face shows the same capability flags as the adapter's own.
    QVERIFY(adapter.vehicleData());
    QVERIFY(adapter.vehicleData()->vehicleCapabilities());
    // The flags are compared with each other and not with fixed values, so this holds whatever the
    // vehicle supports.
    QCOMPARE(adapter.vehicleData()->vehicleCapabilities()->guidedModeSupported(),
             adapter.vehicleCapabilities()->guidedModeSupported());
    QCOMPARE(adapter.vehicleData()->vehicleCapabilities()->takeoffVehicleSupported(),
             adapter.vehicleCapabilities()->takeoffVehicleSupported());
    QVERIFY(adapter.copilot() && adapter.copilot()->followController());
    QVERIFY(adapter.enabled());
    // The telemetry face shows the facade's own telemetry: its flight task as it is set.
    QVERIFY(adapter.telemetry());
    // The task is set on the port and read from the adapter. The check waits for the signal, so an
    // update that comes a little later passes, and a repeated one does no harm.
    QSignalSpy taskShown(adapter.telemetry(), &TelemetryUiAdapter::flightTaskChanged);
    _ports->telemetry->_setFlightTask(QSharedPointer<GoToData>::create(QGeoCoordinate(47.3, 8.5, 500)));
    QTRY_VERIFY(taskShown.count() >= 1);
    QCOMPARE(adapter.telemetry()->flightTaskId(), Action::Id::GoTo);

    QSignalSpy confirms(&adapter, &GuidedActionsUiAdapter::confirmChanged);
    QVERIFY(adapter.initializeAction(Action::Id::GoTo));
    QCOMPARE(confirms.count(), 1);
    QVERIFY(adapter.confirm());
    QVERIFY(adapter.confirm()->visible());
    QCOMPARE(adapter.confirm()->title(), _controller->actionName());
    // Of the per-action objects only the one matching the held action is there; QML can test them
    // for null to choose what to show.
    QVERIFY(adapter.controller()->goTo());
    QVERIFY(!adapter.controller()->orbit());

    QVERIFY(adapter.initializeEmergencyAction(Action::Id::Land));
    // One change for the go-to panel appearing and one for the emergency action removing it.
    QCOMPARE(confirms.count(), 2);
    QVERIFY(!adapter.confirm());
    // Ends the emergency mode, so that the refusal checked further down comes from the lost role
    // and not from the emergency block.
    adapter.discardEmergencyAction();

    QSignalSpy enabled(&adapter, &GuidedActionsUiAdapter::enabledChanged);
    _ports->appSettings->setPilot(false);
    QCOMPARE(enabled.count(), 1);
    QVERIFY(!adapter.enabled());
    QVERIFY(!adapter.initializeAction(Action::Id::GoTo));
    QVERIFY(_messages().contains(QStringLiteral("Action not allowed: User is not pilot")));
}

// With a null facade the adapter's accessors have to give null or false and its calls have to fail
// quietly, so that QML bound to it keeps working. An accessor added to the adapter needs the same
// check for null.
void GuidedActionsTest::uiAdapterWithoutFacade()
{
    GuidedActionsUiAdapter adapter(QSharedPointer<GuidedActions>(), Milliseconds(100));
    QVERIFY(!adapter.vehicleCapabilities());
    QVERIFY(!adapter.vehicleData());
    QVERIFY(!adapter.telemetry());
    QVERIFY(!adapter.controller());
    QVERIFY(!adapter.cascadeController());
    QVERIFY(!adapter.confirm());
    QVERIFY(!adapter.enabled());
    QVERIFY(!adapter.initializing());
    QVERIFY(!adapter.initializeAction(Action::Id::Land));
    QVERIFY(!adapter.executeAction(Action::Id::Pause));
    adapter.discard(); // does nothing, and does not crash
}

QTEST_MAIN(GuidedActionsTest)
#include "GuidedActionsTest.moc"
