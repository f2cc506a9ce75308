/*
 * Takes a guided-action controller through whole set-ups against a fake autopilot and checks the
 * signals, states, error texts and readouts that come out. The fake vehicle is started once and
 * shared, while the ports and the controller are built anew before each test and dropped after it.
 * A typical test first shapes the fake's answers or the telemetry, attaches its signal spies,
 * initializes an action, gives it altitude and point, and confirms it. How a command ended is read
 * from the commandResult signal and the list of pending commands. The last tests go through the
 * adapter that the user interface reads.
 */
#include "ControlTestSupport.h"

#include "GuidedActions/ActionsControllerUiAdapter.h"
#include "GuidedActions/GuidedActionsRegistration.h"
#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/Actions/GeoAction.h"
#include "GuidedActions/Actions/SpeedAndWind.h"
#include "GuidedActions/Actions/VtolTakeoff.h"
#include "GuidedActions/Controls/Slider.h"
#include "GuidedActions/Actions/GoTo.h"
#include "GuidedActions/Actions/Orbit.h"
#include "GuidedActions/Utils/GuidedActionsError.h"

#include <QScopeGuard>
#include <QSignalSpy>

#include <cmath>

using namespace guided_actions;
using namespace guided_actions_test;
using Code = Error::Code;
using CommandResult = ActionsController::CommandResult;
using ControllerState = ActionsController::State;

// Lets a rule travel in a QVariant, which is how a test's data table stores its columns for
// QFETCH.
Q_DECLARE_METATYPE(FakeVehicle::CommandRule)

// The actions controller of one vehicle against the fake autopilot: how a sent command
// is settled (answer, flight mode, reported flight task, time-out), what a refused or
// unready execution leaves behind, and the readouts of a point action.
class ActionsControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void armSettledByTheAnswer_data();
    void armSettledByTheAnswer();
    void answerSettlesEveryActionOfItsCommand();
    void flightModeSettlesPause_data();
    void flightModeSettlesPause();
    void reportedFlightTaskSettlesByIdentifier();
    void refusedExecutionLeavesNothingPending();
    void unreadyConfirmKeepsTheSetup();
    void failedInitialisationReturnsToIdle_data();
    void failedInitialisationReturnsToIdle();
    void replacedActionNoLongerDrivesTheController();
    void sameActionTwiceChangesNothing();
    void continuousActionRunsAgainWhileHeld();
    void failedContinuousExecutionReleasesTheAction();
    void readouts_data();
    void readouts();
    void targetWithoutAltitudeCountsNoClimbTime();
    void pointNotChosenYetMeasuresNothing_data();
    void pointNotChosenYetMeasuresNothing();
    void readoutsBelongToTheHeldActionsPoint_data();
    void readoutsBelongToTheHeldActionsPoint();
    void uiAdapterPerAction_data();
    void uiAdapterPerAction();
    void uiAdapterReadoutTexts();
    void uiAdapterWithoutController();

private:
    QStringList _messages() const;
    // Sets up and confirms a go-to to kTarget at the slider's altitude.
    QSharedPointer<ActionData> _confirmGoTo();

    // The bench with its fake autopilot lasts for the whole run; the ports and the controller are
    // made in init() for each test. The controller works on the ports, so it is declared after
    // them and is also released first in cleanup().
    FakeVehicleBench _bench;
    std::unique_ptr<TestPorts> _ports;
    QSharedPointer<ActionsController> _controller;
};

void ActionsControllerTest::initTestCase()
{
    qRegisterMetaType<FakeVehicle::ReceivedCommand>();
    registerTypes(); // as at start-up: QML reads the typed adapters through their pointer types
    // The rest of the typed adapters, as QML registers them on first use.
    qRegisterMetaType<ChangeSpeedUiAdapter*>();
    qRegisterMetaType<ChangeWindUiAdapter*>();
    qRegisterMetaType<FixedWingTakeoffUiAdapter*>();
    // Signal spies keep arguments as QVariants: the result and the shared record must be known
    // types for the tests to read them back with value<>().
    qRegisterMetaType<ActionsController::CommandResult>();
    qRegisterMetaType<QSharedPointer<ActionData>>();
    QVERIFY(_bench.start());
}

void ActionsControllerTest::cleanupTestCase()
{
    _bench.stop();
}

// Builds a fresh controller with a command time-out of 400 ms, short enough for the tests to wait
// it out; the 500 ms waits further down rely on it. Messages and received commands are cleared
// last, so that a test starts counting from nothing.
void ActionsControllerTest::init()
{
    _ports = std::make_unique<TestPorts>(_bench.vehicle);
    _controller = makeController(*_ports, Milliseconds(400));
    QVERIFY(_controller);
    _bench.fixture->host.messages.clear();
    _bench.fake->clearReceived();
}

void ActionsControllerTest::cleanup()
{
    _controller.reset();
    _ports.reset();
    // The fake outlives the test, so its rules go back to the defaults here. A test that sets a
    // rule for a further command must add that command to this list, or the rule leaks into the
    // tests after it.
    for (int command : {MAV_CMD_COMPONENT_ARM_DISARM, MAV_CMD_DO_REPOSITION, MAV_CMD_NAV_VTOL_TAKEOFF}) {
        _bench.fake->setCommandRule(command, FakeVehicle::CommandRule());
    }
}

QStringList ActionsControllerTest::_messages() const
{
    QStringList texts;
    for (const auto& m : _bench.fixture->host.messages) {
        texts << m.text;
    }
    return texts;
}

// Each failed step gives a null pointer, and so does a go-to that is already held, for which
// initialize() returns false rather than an error. Callers check the pointer before going on. On
// success it is the record that was sent, the same object the controller later reports in
// commandResult.
QSharedPointer<ActionData> ActionsControllerTest::_confirmGoTo()
{
    auto initialized = _controller->initialize(Action::Id::GoTo);
    if (!initialized || !*initialized) {
        return {};
    }
    (void)_ports->slider->setValue(30);
    if (!_controller->setActionCoordinate(kTarget)) {
        return {};
    }
    auto confirmed = _controller->confirm();
    return confirmed ? *confirmed : QSharedPointer<ActionData>();
}

void ActionsControllerTest::armSettledByTheAnswer_data()
{
    QTest::addColumn<FakeVehicle::CommandRule>("rule");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");

    // Left unchanged, a rule has the fake accept the command.
    FakeVehicle::CommandRule accepted;
    FakeVehicle::CommandRule denied;
    denied.result = MAV_RESULT_DENIED;
    FakeVehicle::CommandRule working; // the autopilot reports progress, then accepts
    // Two progress reports 60 ms apart leave ample room before the 400 ms time-out, so this row
    // ends by the acceptance.
    working.inProgressAcks = 2;
    working.inProgressIntervalMsecs = 60;
    FakeVehicle::CommandRule workingForEver;
    // One progress report without a final answer: progress alone settles nothing, so the command
    // still ends as NoResponse.
    workingForEver.inProgressAcks = 1;
    workingForEver.finalAck = false;
    FakeVehicle::CommandRule silent;
    silent.neverAnswer = true;

    // Only a time-out is expected to produce a message; a denial is reported through the signal
    // alone.
    const QString none;
    const QString timedOut = QStringLiteral("Command timed out: Arm");
    QTest::newRow("accepted") << accepted << int(CommandResult::Success) << none;
    QTest::newRow("denied") << denied << int(CommandResult::Failed) << none;
    QTest::newRow("in progress, then accepted") << working << int(CommandResult::Success) << none;
    QTest::newRow("in progress, never finished") << workingForEver << int(CommandResult::NoResponse) << timedOut;
    QTest::newRow("no answer") << silent << int(CommandResult::NoResponse) << timedOut;
}

// Executing and settling are separate: confirm() sends the command, releases the action and
// returns to Idle at once, while the command stays in pendingCommands() until an answer or the
// time-out ends it. The checks directly after confirm() look at that state in between, so no wait
// may be put before them.
void ActionsControllerTest::armSettledByTheAnswer()
{
    QFETCH(FakeVehicle::CommandRule, rule);
    QFETCH(int, result);
    QFETCH(QString, message);
    _bench.fake->setCommandRule(MAV_CMD_COMPONENT_ARM_DISARM, rule);

    QSignalSpy results(_controller.data(), &ActionsController::commandResult);
    QSignalSpy executed(_controller.data(), &ActionsController::actionExecuted);
    QCOMPARE(*_controller->initialize(Action::Id::Arm), true);
    QCOMPARE(_controller->state(), ControllerState::Initializing);
    auto confirmed = _controller->confirm();
    QVERIFY2(confirmed, qPrintable(errorOf(confirmed)));
    QCOMPARE(executed.count(), 1);
    QCOMPARE(_controller->state(), ControllerState::Idle);
    QVERIFY(!_controller->action());
    QCOMPARE(_controller->pendingCommands(), QList<Action::Id>{Action::Id::Arm});

    // 3 s is far more than the 400 ms time-out, so the rows without a final answer have time to
    // end as NoResponse.
    WAIT_UNTIL(results.count() >= 1, 3000);
    QTest::qWait(100); // a second settlement of the same command would come now
    QCOMPARE(results.count(), 1);
    QCOMPARE(int(results.first().at(0).value<CommandResult>()), result);
    // The record reported is the one that was executed.
    QCOMPARE(results.first().at(1).value<QSharedPointer<ActionData>>(), *confirmed);
    QVERIFY(_controller->pendingCommands().isEmpty());
    QCOMPARE(_messages(), message.isEmpty() ? QStringList() : QStringList{message});
}

// The fake stays silent, which leaves both actions pending, and the test emits the vehicle's
// answers itself. No wait may come in between: after 400 ms the entries would end as NoResponse.
void ActionsControllerTest::answerSettlesEveryActionOfItsCommand()
{
    // Go-to and change altitude both fly by a reposition; its answer settles both.
    FakeVehicle::CommandRule silent;
    silent.neverAnswer = true;
    _bench.fake->setCommandRule(MAV_CMD_DO_REPOSITION, silent);
    QVERIFY(_confirmGoTo());
    QVERIFY(*_controller->initialize(Action::Id::ChangeAltitude));
    (void)_ports->slider->setValue(60);
    QVERIFY(_controller->confirm());
    // The pending list is not in sending order: the altitude change stands first although the
    // go-to was sent before it. The results below do come in sending order.
    QCOMPARE(_controller->pendingCommands(), (QList<Action::Id>{Action::Id::ChangeAltitude, Action::Id::GoTo}));

    QSignalSpy results(_controller.data(), &ActionsController::commandResult);
    Vehicle* vehicle = _bench.vehicle;
    // Another vehicle's answer, and an answer to a command nothing waits for, change nothing.
    emit vehicle->mavCommandResult(vehicle->id() + 1, 1, MAV_CMD_DO_REPOSITION, MAV_RESULT_ACCEPTED, false, 0);
    emit vehicle->mavCommandResult(vehicle->id(), 1, MAV_CMD_NAV_LAND, MAV_RESULT_ACCEPTED, false, 0);
    QCOMPARE(results.count(), 0);
    emit vehicle->mavCommandResult(vehicle->id(), 1, MAV_CMD_DO_REPOSITION, MAV_RESULT_ACCEPTED, false, 0);
    // The controller's slot runs inside the emit, so both results are there without waiting.
    QCOMPARE(results.count(), 2);
    QCOMPARE(results.at(0).at(1).value<QSharedPointer<ActionData>>()->id(), Action::Id::GoTo);
    QCOMPARE(results.at(1).at(1).value<QSharedPointer<ActionData>>()->id(), Action::Id::ChangeAltitude);
    for (const auto& r : results) {
        QCOMPARE(r.at(0).value<CommandResult>(), CommandResult::Success);
    }
    QVERIFY(_controller->pendingCommands().isEmpty());
}

void ActionsControllerTest::flightModeSettlesPause_data()
{
    QTest::addColumn<bool>("alreadyLoitering");
    QTest::newRow("vehicle starts loitering afterwards") << false;
    QTest::newRow("vehicle loiters already") << true;
}

// A pause can be settled without an acknowledgement, by the vehicle being in the mode it asks for.
// With that mode reached beforehand there is no change to wait for, so the mode held at the time
// of sending has to count; the result is then there as soon as confirm() returns.
void ActionsControllerTest::flightModeSettlesPause()
{
    QFETCH(bool, alreadyLoitering);
    FakeVehicle::CommandRule silent;
    silent.neverAnswer = true;
    _bench.fake->setCommandRule(MAV_CMD_DO_REPOSITION, silent);
    _ports->telemetry->_setFlightMode(alreadyLoitering ? Telemetry::FlightMode::Loiter
                                                       : Telemetry::FlightMode::Position);

    // Attached before confirm(), which in the loitering row already reports the result.
    QSignalSpy results(_controller.data(), &ActionsController::commandResult);
    QVERIFY(*_controller->initialize(Action::Id::Pause));
    QVERIFY(_controller->confirm());
    if (!alreadyLoitering) {
        QCOMPARE(results.count(), 0);
        _ports->telemetry->_setFlightMode(Telemetry::FlightMode::Mission); // not the asked mode
        QCOMPARE(results.count(), 0);
        _ports->telemetry->_setFlightMode(Telemetry::FlightMode::Loiter);
    }
    QCOMPARE(results.count(), 1);
    QCOMPARE(results.first().at(0).value<CommandResult>(), CommandResult::Success);
    QVERIFY(_controller->pendingCommands().isEmpty());
}

// A go-to can also be settled by the vehicle reporting the task it now flies. The report carries a
// record of its own, so matching must go by kind and not by pointer, and the result must still
// hand out the record that was sent.
void ActionsControllerTest::reportedFlightTaskSettlesByIdentifier()
{
    FakeVehicle::CommandRule silent;
    silent.neverAnswer = true;
    _bench.fake->setCommandRule(MAV_CMD_DO_REPOSITION, silent);
    const auto sent = _confirmGoTo();
    QVERIFY(sent);
    // Sending also tells the telemetry which task to expect: the very record that confirm()
    // returned.
    QCOMPARE(_ports->telemetry->flightTask(), sent.dynamicCast<GeoActionData>());

    QSignalSpy results(_controller.data(), &ActionsController::commandResult);
    // The vehicle's report is another record of the same kind.
    emit _ports->telemetry->expectedFlightTaskConfirmed(QSharedPointer<GoToData>::create(kTarget));
    QCOMPARE(results.count(), 1);
    QCOMPARE(results.first().at(0).value<CommandResult>(), CommandResult::Success);
    QCOMPARE(results.first().at(1).value<QSharedPointer<ActionData>>(), sent);
    QTest::qWait(500); // past the command time-out: nothing is left to time out
    QCOMPARE(results.count(), 1);
    QVERIFY(_messages().isEmpty());
}

void ActionsControllerTest::refusedExecutionLeavesNothingPending()
{
    // A VTOL takeoff without approaches at home is ready, but its execution is refused:
    // nothing reaches the autopilot, so nothing may later be reported as timed out.
    (void)_ports->telemetry->_setHeading(0.0);
    QVERIFY(*_controller->initialize(Action::Id::VtolTakeoff));
    (void)_ports->slider->setValue(25);
    // Ready as far as the controller can tell, so the refusal below comes from the execution
    // itself and not from the readiness check, which would give ActionNotReady.
    QVERIFY(_controller->actionExecutable());
    QSignalSpy results(_controller.data(), &ActionsController::commandResult);
    auto refused = _controller->confirm();
    QVERIFY(!refused);
    QCOMPARE(refused.error().toString(), errorText(Code::NoHomeLandApproachesSet));
    QVERIFY(_controller->pendingCommands().isEmpty());
    // No flight task may be expected either, since the vehicle was never asked to fly it.
    QVERIFY(!_ports->telemetry->flightTask());

    // A command sent afterwards starts the time-out sweep; it finds only its own entry.
    QVERIFY(*_controller->initialize(Action::Id::Arm));
    QVERIFY(_controller->confirm());
    WAIT_UNTIL(results.count() >= 1, 3000);
    // 500 ms is past the 400 ms time-out: an entry left by the refused takeoff would by now show
    // as a second result.
    QTest::qWait(500);
    QCOMPARE(results.count(), 1);
    QCOMPARE(results.first().at(1).value<QSharedPointer<ActionData>>()->id(), Action::Id::Arm);
    QVERIFY(_messages().isEmpty());
}

// Confirming too early is an error but costs the operator nothing: the same action object stays
// held in Initializing, and once altitude and point are set a second confirm() sends it.
void ActionsControllerTest::unreadyConfirmKeepsTheSetup()
{
    QVERIFY(*_controller->initialize(Action::Id::GoTo));
    const auto action = _controller->action();
    QVERIFY(!_controller->actionExecutable()); // no point picked yet
    auto early = _controller->confirm();
    QVERIFY(!early);
    QCOMPARE(early.error().toString(), errorText(Code::ActionNotReady));
    QCOMPARE(_controller->action(), action);
    QCOMPARE(_controller->state(), ControllerState::Initializing);
    QVERIFY(_bench.fake->receivedCommands().isEmpty());

    (void)_ports->slider->setValue(30);
    QVERIFY(_controller->setActionCoordinate(kTarget));
    QVERIFY(_controller->actionExecutable());
    QVERIFY(_controller->confirm());
    WAIT_UNTIL(_bench.fake->commandCount(MAV_CMD_DO_REPOSITION) >= 1, 3000);
    // Exactly one: the early attempt sent nothing, neither then nor later.
    QCOMPARE(_bench.fake->commandCount(MAV_CMD_DO_REPOSITION), 1);
}

void ActionsControllerTest::failedInitialisationReturnsToIdle_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("error");
    QTest::newRow("no action") << int(Action::Id::None) << errorText(Code::ActionNotSupported);
    QTest::newRow("outside the catalogue") << 99 << errorText(Code::ActionNotSupported);
    // This row gives no error text, so only the failure itself is checked.
    QTest::newRow("orbit without a loiter radius") << int(Action::Id::Orbit) << QString();
}

void ActionsControllerTest::failedInitialisationReturnsToIdle()
{
    QFETCH(int, id);
    QFETCH(QString, error);
    // Set for each row, but it is the orbit that needs it: its set-up asks for the loiter radius
    // and fails when there is none.
    _ports->vehicleData->loiterRadius = tl::make_unexpected(util::Error(Code::VehicleParametersUnavailable));

    // A land action is held first, so that the failing initialize() has something to replace. The
    // spies are attached after it and do not see its own set-up.
    QVERIFY(*_controller->initialize(Action::Id::Land));
    QSignalSpy states(_controller.data(), &ActionsController::stateChanged);
    QSignalSpy ids(_controller.data(), &ActionsController::actionIdChanged);
    auto failed = _controller->initialize(static_cast<Action::Id>(id));
    QVERIFY(!failed);
    if (!error.isEmpty()) {
        QCOMPARE(failed.error().toString(), error);
    }
    QCOMPARE(_controller->state(), ControllerState::Idle);
    QVERIFY(!_controller->action());
    QCOMPARE(ids.count(), 1); // the replaced action is announced gone
    QCOMPARE(ids.first().at(0).value<Action::Id>(), Action::Id::None);
    QVERIFY(!states.isEmpty());
    // Only the last state is compared; how many steps lead back to Idle is left open.
    QCOMPARE(states.last().at(0).value<ControllerState>(), ControllerState::Idle);
    // Nothing is left over: the next set-up starts afresh.
    QVERIFY(*_controller->initialize(Action::Id::Rtl));
    QCOMPARE(_controller->state(), ControllerState::Initializing);
}

void ActionsControllerTest::replacedActionNoLongerDrivesTheController()
{
    QVERIFY(*_controller->initialize(Action::Id::GoTo));
    // This pointer keeps the replaced action alive, so that its signals can still be emitted
    // below.
    const QSharedPointer<Action> old = _controller->action();
    QVERIFY(*_controller->initialize(Action::Id::Rtl));
    QCOMPARE(_controller->actionId(), Action::Id::Rtl);

    QSignalSpy states(_controller.data(), &ActionsController::actionStateChanged);
    QSignalSpy executable(_controller.data(), &ActionsController::actionExecutableChanged);
    emit old->stateChanged(Action::State::Error);
    emit old->readyToExecuteChanged(true);
    QCOMPARE(states.count(), 0);
    QCOMPARE(executable.count(), 0);
    // This is the return's own state: it needs no further input and is already Complete. The
    // emitted Error must not show here.
    QCOMPARE(_controller->actionState(), Action::State::Complete);
}

// initialize() has three outcomes: true for a newly set-up action, false when the same one is
// already held, and an error. On false the held object stays in place and no signal is sent, so
// asking twice does not disturb a set-up under way.
void ActionsControllerTest::sameActionTwiceChangesNothing()
{
    QVERIFY(*_controller->initialize(Action::Id::GoTo));
    const auto action = _controller->action();
    QSignalSpy states(_controller.data(), &ActionsController::stateChanged);
    QSignalSpy ids(_controller.data(), &ActionsController::actionIdChanged);
    auto again = _controller->initialize(Action::Id::GoTo);
    QVERIFY(again);
    QCOMPARE(*again, false);
    QCOMPARE(_controller->action(), action);
    QCOMPARE(states.count(), 0);
    QCOMPARE(ids.count(), 0);
    // Discarding it announces the release.
    QSignalSpy discarded(_controller.data(), &ActionsController::discarded);
    QVERIFY(_controller->discard());
    QCOMPARE(discarded.count(), 1);
    QCOMPARE(_controller->state(), ControllerState::Idle);
    // With nothing held any more, discard() returns false.
    QVERIFY(!_controller->discard());
}

void ActionsControllerTest::continuousActionRunsAgainWhileHeld()
{
    // A point of interest needs no confirmation: each time it is ready it is sent, and
    // it stays held until discarded.
    auto initialized = _controller->initialize(Action::Id::Poi);
    QVERIFY(initialized);
    QCOMPARE(_controller->state(), ControllerState::Initializing);
    QSignalSpy executed(_controller.data(), &ActionsController::actionExecuted);
    (void)_ports->slider->setValue(30);
    QVERIFY(_controller->setActionCoordinate(kTarget));
    QTRY_COMPARE_WITH_TIMEOUT(executed.count(), 1, 10000);
    // Unlike the arm command, after which the controller was Idle, the action is still held once
    // it has been sent.
    QCOMPARE(_controller->state(), ControllerState::ContinuousExecution);
    QCOMPARE(_controller->actionId(), Action::Id::Poi);

    // A new point makes it ready again: sent again, still held.
    QVERIFY(_controller->setActionCoordinate(QGeoCoordinate(kTarget.latitude() + 0.001, kTarget.longitude())));
    // The second point lies about 111 m north of the first, which is 0.001 degree of latitude. The
    // sending need not happen within the call, hence the polling.
    QTRY_COMPARE_WITH_TIMEOUT(executed.count(), 2, 10000);
    QCOMPARE(_controller->state(), ControllerState::ContinuousExecution);
    // confirm() belongs to the set-up phase: in continuous execution it is refused even though an
    // action is held.
    QCOMPARE(_controller->confirm().error().toString(), errorText(Code::NoActionInitialized));

    QVERIFY(_controller->discard());
    QCOMPARE(_controller->state(), ControllerState::Idle);
    QVERIFY(!_controller->action());
}

void ActionsControllerTest::failedContinuousExecutionReleasesTheAction()
{
    // Ready reported while the point is still missing: the execution fails, the action
    // is released and the controller stays in continuous execution without one.
    QVERIFY(_controller->initialize(Action::Id::Poi));
    const auto action = _controller->action();
    QVERIFY(action);
    // The action is really not ready. The signal emitted by hand below claims that it is, which
    // drives the controller straight into an execution that has to fail.
    QVERIFY(!_controller->actionExecutable());
    QSignalSpy executed(_controller.data(), &ActionsController::actionExecuted);
    QSignalSpy ids(_controller.data(), &ActionsController::actionIdChanged);
    QSignalSpy states(_controller.data(), &ActionsController::stateChanged);

    emit action->readyToExecuteChanged(true);

    QCOMPARE(executed.count(), 0);
    QVERIFY(!_controller->action());
    QCOMPARE(ids.count(), 1);
    QCOMPARE(ids.first().at(0).value<Action::Id>(), Action::Id::None);
    // The state does not fall back to Idle here, unlike after a failed initialize(). The next
    // initialize() therefore has to be able to start from this state as well.
    QCOMPARE(_controller->state(), ControllerState::ContinuousExecution);
    QCOMPARE(states.last().at(0).value<ControllerState>(), ControllerState::ContinuousExecution);
    QVERIFY(_bench.fake->receivedCommands().isEmpty());
    // Nothing is held, so there is nothing to discard; the next action starts afresh.
    QVERIFY(!_controller->discard());
    QVERIFY(*_controller->initialize(Action::Id::Rtl));
    QCOMPARE(_controller->state(), ControllerState::Initializing);
}

// The expected values can be worked out by hand. First orbit: 1000 m to the centre less the radius
// of 200 m is 800 m, at 10 m/s 80 s. Second orbit: the radius of 80 m less 50 m is 30 m, or 3 s. A
// 0 in the rate and battery columns stands for a value that is not known.
void ActionsControllerTest::readouts_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<double>("radius");      // orbit radius
    QTest::addColumn<double>("distance");    // vehicle to the action's point, metres
    QTest::addColumn<double>("above");       // the point's height above the vehicle
    QTest::addColumn<double>("climbRate");   // 0: none
    QTest::addColumn<double>("sinkRate");    // 0: none
    QTest::addColumn<double>("battery");     // remaining flight time, 0: none
    QTest::addColumn<double>("safeReturn");  // 0: none
    QTest::addColumn<double>("toEntry");     // expected distance to the entry point
    QTest::addColumn<qint64>("timeToEntry");
    // -1 cannot serve as a real expectation, because it marks the rows whose station time keeps
    // its initial 0. Other negative values are compared as they are.
    QTest::addColumn<qint64>("stationTime"); // -1: unchanged from 0

    // Default speed 10 m/s in every row.
    QTest::newRow("orbit: entry on the circle facing the vehicle")
        << int(Action::Id::Orbit) << 200.0 << 1000.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 800.0 << qint64(80)
        << qint64(-1);
    // Inside the circle the entry point is where the circle meets the line from the
    // centre through the vehicle: 30 m on, not "there".
    QTest::newRow("orbit: vehicle inside the circle")
        << int(Action::Id::Orbit) << 80.0 << 50.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 30.0 << qint64(3)
        << qint64(-1);
    // The flight takes 300 / 10 = 30 s and the climb 100 / 2 = 50 s. Both run at the same time, so
    // the longer one counts and not the sum of 80 s.
    QTest::newRow("climb takes longer than the flight")
        << int(Action::Id::GoTo) << 0.0 << 300.0 << 100.0 << 2.0 << 0.0 << 0.0 << 0.0 << 300.0 << qint64(50)
        << qint64(-1);
    // The point lies 100 m below the vehicle: 100 / 4 = 25 s of sinking fits into the 30 s of
    // flight.
    QTest::newRow("sink is quicker than the flight")
        << int(Action::Id::GoTo) << 0.0 << 300.0 << -100.0 << 0.0 << 4.0 << 0.0 << 0.0 << 300.0 << qint64(30)
        << qint64(-1);
    // 600 s of battery less 50 s to the point and 200 s for the safe return leave 350 s.
    QTest::newRow("station time is what the battery leaves")
        << int(Action::Id::GoTo) << 0.0 << 500.0 << 0.0 << 0.0 << 0.0 << 600.0 << 200.0 << 500.0 << qint64(50)
        << qint64(350);
    // 100 - 50 - 200 = -150: the controller passes a shortfall on as a negative number, and the
    // user interface's adapter turns it into "N/A".
    QTest::newRow("battery does not suffice")
        << int(Action::Id::GoTo) << 0.0 << 500.0 << 0.0 << 0.0 << 0.0 << 100.0 << 200.0 << 500.0 << qint64(50)
        << qint64(-150);
}

void ActionsControllerTest::readouts()
{
    QFETCH(int, id);
    QFETCH(double, radius);
    QFETCH(double, distance);
    QFETCH(double, above);
    QFETCH(double, climbRate);
    QFETCH(double, sinkRate);
    QFETCH(double, battery);
    QFETCH(double, safeReturn);
    QFETCH(double, toEntry);
    QFETCH(qint64, timeToEntry);
    QFETCH(qint64, stationTime);

    auto& data = *_ports->vehicleData;
    data.speed = ConstrainedValue<float>{10.0f, 0.1f, 20.0f};
    // Turns the 0 of a row into an empty optional, so that the controller meets an absent value
    // and not a rate of zero.
    auto rate = [](double r) { return r > 0 ? std::optional<double>(r) : std::optional<double>(); };
    data.climbRate = rate(climbRate);
    data.sinkRate = rate(sinkRate);
    data.battery = rate(battery);
    data.safeReturn = rate(safeReturn);

    QVERIFY(*_controller->initialize(static_cast<Action::Id>(id)));
    (void)_ports->slider->setValue(50); // 50 m above home
    const QGeoCoordinate point = kTarget;
    QVERIFY(_controller->setActionCoordinate(point));
    if (id == int(Action::Id::Orbit)) {
        QVERIFY(_controller->setActionRadius(float(radius)));
    }
    const auto geo = _controller->actionData().dynamicCast<GeoActionData>();
    QVERIFY(geo);
    // The altitude is read back from the action, which takes it from the slider and home. The
    // vehicle is placed relative to it, so the row's height difference holds whatever altitude
    // home has.
    const double pointAltitude = geo->coordinate().altitude();
    QVERIFY(!std::isnan(pointAltitude));

    // Attached after point and radius are set, since setting them can already measure; only the
    // position update is to be counted.
    QSignalSpy entryChanged(_controller.data(), &ActionsController::distanceToEntryPointChanged);
    // The bearing does not enter the expected values, only the distance does.
    QGeoCoordinate vehicle = point.atDistanceAndAzimuth(distance, 200.0);
    vehicle.setAltitude(pointAltitude - above);
    QVERIFY(_ports->telemetry->_setPosition(vehicle));
    QCOMPARE(entryChanged.count(), 1);
    QVERIFY(std::abs(_controller->getDistanceToEntryPoint().getData() - toEntry) < 0.5);
    QCOMPARE(_controller->getTimeToEntryPoint().getData(), timeToEntry);
    QCOMPARE(_controller->getStationTime().getData(), stationTime == -1 ? qint64(0) : stationTime);
    // Home is known: the distance from the point to home is a number.
    QVERIFY(std::abs(_controller->getDistanceToHome().getData() - point.distanceTo(kHome)) < 0.5);

    // A second update at once is held back by the throttle.
    vehicle = point.atDistanceAndAzimuth(distance + 100.0, 200.0);
    vehicle.setAltitude(pointAltitude - above);
    QVERIFY(_ports->telemetry->_setPosition(vehicle));
    // The vehicle is 100 m further away, yet no second signal has come.
    QCOMPARE(entryChanged.count(), 1);
}

void ActionsControllerTest::targetWithoutAltitudeCountsNoClimbTime()
{
    // A boat's go-to is a point without altitude: the height difference is not a number,
    // and the vertical part of the time counts as nothing.
    auto& data = *_ports->vehicleData;
    data._setStaticVehicleType(VehicleData::StaticVehicleType::Boat);
    data.speed = ConstrainedValue<float>{10.0f, 0.1f, 20.0f};
    // Both rates are given, so a vertical time would be counted if the height difference were a
    // number.
    data.climbRate = std::optional<double>(2.0);
    data.sinkRate = std::optional<double>(2.0);
    QVERIFY(*_controller->initialize(Action::Id::GoTo));
    QVERIFY(_controller->setActionCoordinate(kTarget));
    const auto geo = _controller->actionData().dynamicCast<GeoActionData>();
    QVERIFY(geo);
    QVERIFY(std::isnan(geo->coordinate().altitude()));
    QGeoCoordinate vehicle = geo->coordinate().atDistanceAndAzimuth(300.0, 90.0);
    vehicle.setAltitude(kPosition.altitude());
    QVERIFY(_ports->telemetry->_setPosition(vehicle));
    // 300 m at 10 m/s. The NaN of the height difference must not spread into this result.
    QCOMPARE(_controller->getTimeToEntryPoint().getData(), qint64(30));
}

void ActionsControllerTest::pointNotChosenYetMeasuresNothing_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("go to") << int(Action::Id::GoTo);
    QTest::newRow("orbit") << int(Action::Id::Orbit);
}

void ActionsControllerTest::pointNotChosenYetMeasuresNothing()
{
    QFETCH(int, id);
    // Waiting for the operator's tap the action has no point: the vehicle flying meanwhile
    // is no failure to report, at each position, and no distance to show.
    static QStringList warnings;
    // The message handler is a plain function pointer, so its lambda cannot capture and writes to
    // a static list. That list survives from row to row and has to be emptied here.
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        // Only warnings of these two categories are collected. Whatever else is logged meanwhile
        // is dropped, as this handler passes nothing on.
        const bool guidedActions = context.category && (qstrcmp(context.category, "GuidedActionsLog") == 0
                                                        || qstrcmp(context.category, "TerrainCollisionLog") == 0);
        if (guidedActions && (type == QtWarningMsg || type == QtCriticalMsg)) {
            warnings << text;
        }
    });
    // A failing QVERIFY returns from the function, which would leave the handler installed for the
    // tests after it. The guard puts the former one back on those ways out.
    auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    QVERIFY(*_controller->initialize(static_cast<Action::Id>(id)));
    QVERIFY(!_controller->actionData().dynamicCast<GeoActionData>()->coordinate().isValid());
    QSignalSpy entryChanged(_controller.data(), &ActionsController::distanceToEntryPointChanged);
    QSignalSpy homeChanged(_controller.data(), &ActionsController::distanceToHomeChanged);
    for (int i = 0; i < 4; i++) {
        // 10, 20, 30 and 40 m east: each is a new position and comes after the throttle time, so
        // if no signal is sent, that is not the throttle's doing.
        const QGeoCoordinate vehicle = kPosition.atDistanceAndAzimuth(10.0 * (i + 1), 90.0);
        QVERIFY(_ports->telemetry->_setPosition(vehicle));
        QTest::qWait(260); // past the readouts' throttle
    }
    // The former handler is put back before the results are checked, so that a failure is printed
    // in the usual way. The guard is dismissed so that this does not happen twice.
    restore.dismiss();
    qInstallMessageHandler(previous);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    QCOMPARE(entryChanged.count(), 0);
    QCOMPARE(homeChanged.count(), 0);

    // The point chosen: measured at the next position.
    QVERIFY(_controller->setActionCoordinate(kTarget));
    QVERIFY(_ports->telemetry->_setPosition(kPosition));
    // At least one and not exactly one, as setting the point can measure already, before the new
    // position does.
    QVERIFY(entryChanged.count() >= 1);
    QVERIFY(std::abs(_controller->getDistanceToHome().getData() - kTarget.distanceTo(kHome)) < 0.5);
}

void ActionsControllerTest::readoutsBelongToTheHeldActionsPoint_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::newRow("orbit after a go-to") << int(Action::Id::GoTo) << int(Action::Id::Orbit);
    QTest::newRow("go-to after an orbit") << int(Action::Id::Orbit) << int(Action::Id::GoTo);
    QTest::newRow("land approaches after a go-to") << int(Action::Id::GoTo) << int(Action::Id::LandApproaches);
}

// The panel shows the readouts only while they were measured for the point of the action
// held now: a new action's readouts are the last action's until its point is measured,
// which happens as soon as the point is known, whether or not the vehicle moves.
void ActionsControllerTest::readoutsBelongToTheHeldActionsPoint()
{
    QFETCH(int, first);
    QFETCH(int, second);
    _ports->vehicleData->speed = ConstrainedValue<float>{10.0f, 0.1f, 20.0f};
    _ports->vehicleData->backTransition = std::optional<Altitude>(*Altitude::createHgt(30, kHome));
    QVERIFY(_ports->telemetry->_setHomePosition(kHome));
    // The vehicle 300 m east of home, standing still from here on.
    const QGeoCoordinate vehicle = kPosition.atDistanceAndAzimuth(300.0, 90.0);
    QVERIFY(_ports->telemetry->_setPosition(vehicle));
    ActionsControllerUiAdapter adapter(_controller, Milliseconds(100));

    QVERIFY(adapter.initialize(static_cast<Action::Id>(first)));
    // Vehicle and home are known, but without a point there is nothing to measure to.
    QVERIFY(!adapter.readoutsMeasured());
    QVERIFY(_controller->setActionCoordinate(kTarget));
    // The flag turns true within the call that sets the point, with no position update in between.
    QVERIFY(adapter.readoutsMeasured());
    // Kept to show further down that the controller's number survives the change of action.
    const double firstToHome = _controller->getDistanceToHome().getData();
    QVERIFY2(std::abs(firstToHome - kTarget.distanceTo(kHome)) < 0.5, qPrintable(QString::number(firstToHome)));

    // Attached only now, to see the flag fall again when the second action takes over.
    QSignalSpy measured(&adapter, &ActionsControllerUiAdapter::readoutsMeasuredChanged);
    QVERIFY(adapter.initialize(static_cast<Action::Id>(second)));
    // Land approaches have home as their point as soon as they are set up, so this row expects a
    // distance to home of nearly 0 and ends early.
    const bool startsAtHome = second == int(Action::Id::LandApproaches);
    if (startsAtHome) {
        // Its land point is home from the start: measured at once, without a position.
        QVERIFY(adapter.readoutsMeasured());
        QVERIFY2(_controller->getDistanceToHome().getData() < 0.5,
                 qPrintable(QString::number(_controller->getDistanceToHome().getData())));
        QVERIFY2(std::abs(_controller->getDistanceToEntryPoint().getData() - vehicle.distanceTo(kHome)) < 1.0,
                 qPrintable(QString::number(_controller->getDistanceToEntryPoint().getData())));
        return;
    }
    // No point yet: the readouts still hold the last action's values, which are not this one's.
    QVERIFY(!adapter.readoutsMeasured());
    QVERIFY(measured.count() >= 1);
    // The controller keeps the old number. It is the adapter's flag that tells the panel not to
    // show it, so code that reads the controller alone must not take this value for the held
    // action's.
    QCOMPARE(_controller->getDistanceToHome().getData(), firstToHome);
    // The vehicle moving does not make them this action's either.
    for (int i = 0; i < 2; i++) {
        QVERIFY(_ports->telemetry->_setPosition(vehicle.atDistanceAndAzimuth(5.0 * (i + 1), 0.0)));
        QTest::qWait(260); // past the readouts' throttle
        QVERIFY(!adapter.readoutsMeasured());
    }
    // The operator's point, 400 m north of home: measured at once, the vehicle standing still.
    const QGeoCoordinate point = kHome.atDistanceAndAzimuth(400.0, 0.0);
    QVERIFY(_controller->setActionCoordinate(point));
    QVERIFY(adapter.readoutsMeasured());
    QVERIFY2(std::abs(_controller->getDistanceToHome().getData() - 400.0) < 0.5,
             qPrintable(QString::number(_controller->getDistanceToHome().getData())));
    // Moved again: measured again at once.
    const QGeoCoordinate moved = kHome.atDistanceAndAzimuth(700.0, 0.0);
    QVERIFY(_controller->setActionCoordinate(moved));
    // There was no wait for the throttle since the last measurement: it holds back position
    // updates, while a changed point is measured right away.
    QVERIFY(adapter.readoutsMeasured());
    QVERIFY2(std::abs(_controller->getDistanceToHome().getData() - 700.0) < 0.5,
             qPrintable(QString::number(_controller->getDistanceToHome().getData())));
}

// In these rows an action with a point keeps map items from starting another one, and an action
// without a point allows it. The slider does not follow that split: the take-off has no point but
// still needs an altitude.
void ActionsControllerTest::uiAdapterPerAction_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("property"); // the typed property that is set
    QTest::addColumn<bool>("geo");         // geoAction is set too
    QTest::addColumn<bool>("slider");      // the altitude slider is shown
    QTest::addColumn<bool>("fromMapItem"); // map items may start actions meanwhile

    QTest::newRow("go-to") << int(Action::Id::GoTo) << "goTo" << true << true << false;
    QTest::newRow("orbit") << int(Action::Id::Orbit) << "orbit" << true << true << false;
    // A VTOL takeoff is an orbit by kind, but only its own property names it.
    QTest::newRow("VTOL takeoff") << int(Action::Id::VtolTakeoff) << "vtolTakeoff" << true << true << false;
    QTest::newRow("change speed") << int(Action::Id::ChangeSpeed) << "changeSpeed" << false << false << true;
    // "action" stands for an action without a typed property. The name is not in the list the test
    // goes through, so each typed property must then be null.
    QTest::newRow("return") << int(Action::Id::Rtl) << "action" << false << false << true;
    QTest::newRow("take-off") << int(Action::Id::MultiRotorTakeoff) << "action" << false << true << true;
}

void ActionsControllerTest::uiAdapterPerAction()
{
    QFETCH(int, id);
    QFETCH(QString, property);
    QFETCH(bool, geo);
    QFETCH(bool, slider);
    QFETCH(bool, fromMapItem);
    (void)_ports->telemetry->_setHeading(0.0);

    ActionsControllerUiAdapter adapter(_controller, Milliseconds(100));
    // The slider's adapter is there before any action is held and stays after discard(), when it
    // is merely hidden. The action's adapter comes and goes with the action.
    QVERIFY(adapter.altitudeSlider());
    QVERIFY(!adapter.actionUiAdapter());
    QSignalSpy changed(&adapter, &ActionsControllerUiAdapter::actionIdChanged);
    QVERIFY(adapter.initialize(static_cast<Action::Id>(id)));
    QVERIFY(changed.count() >= 1);
    QVERIFY(adapter.actionUiAdapter());
    QCOMPARE(adapter.actionUiAdapter()->id(), static_cast<Action::Id>(id));
    // property() answers an unknown name with an invalid variant, which reads as null just like a
    // property that is not set. When a property is renamed, its name has to change here as well.
    const QStringList typed{"goTo", "orbit", "figureEight", "vtolTakeoff", "fwTakeoffUiAdapter", "poi", "changeSpeed",
                            "changeWind"};
    for (const QString& name : typed) {
        // Reading the typed pointer as QObject* relies on the adapters' pointer types being
        // registered, which initTestCase() sees to.
        const bool set = adapter.property(qPrintable(name)).value<QObject*>() != nullptr;
        // Checks both ways: the property named by the row must be set, and the others must not be.
        QVERIFY2(set == (name == property), qPrintable(name));
    }
    QCOMPARE(adapter.geoAction() != nullptr, geo);
    QCOMPARE(adapter.altitudeSlider()->visible(), slider);
    QCOMPARE(adapter.initFromMapItemEnabled(), fromMapItem);
    // Initializing the held action again succeeds without a change.
    QVERIFY(adapter.initialize(static_cast<Action::Id>(id)));

    adapter.discard();
    QVERIFY(!adapter.actionUiAdapter());
    QVERIFY(!adapter.altitudeSlider()->visible());
}

// Follows one measurement into the texts the panel shows: 1000 m less the radius of 200 m gives
// "800m", which at 10 m/s is 80 s or "1m 20s". The station time of 100 - 80 - 200 = -180 s becomes
// "N/A".
void ActionsControllerTest::uiAdapterReadoutTexts()
{
    auto& data = *_ports->vehicleData;
    data.speed = ConstrainedValue<float>{10.0f, 0.1f, 20.0f};
    data.battery = std::optional<double>(100.0);
    data.safeReturn = std::optional<double>(200.0);
    _ports->appSettings->maxDistanceValue = 1000.0;
    ActionsControllerUiAdapter adapter(_controller, Milliseconds(100));
    QVERIFY(adapter.initialize(Action::Id::Orbit));
    (void)_ports->slider->setValue(50);
    QVERIFY(_controller->setActionCoordinate(kTarget));
    QVERIFY(_controller->setActionRadius(200.0f));
    QVERIFY(adapter.showAdditionalInfo());
    const double altitude = _controller->actionData().dynamicCast<GeoActionData>()->coordinate().altitude();
    QGeoCoordinate vehicle = kTarget.atDistanceAndAzimuth(1000.0, 10.0);
    // Level with the point, so that no climb or sink enters the time.
    vehicle.setAltitude(altitude);
    QVERIFY(_ports->telemetry->_setPosition(vehicle));

    QCOMPARE(adapter.distanceToEntryPoint(), QStringLiteral("800m"));
    QCOMPARE(adapter.timeToEntryPoint(), QStringLiteral("1m 20s"));
    QCOMPARE(adapter.stationTime(), QStringLiteral("N/A")); // the battery does not suffice
    QVERIFY(!adapter.distanceToEntryPointExceeded());

    QSignalSpy entry(&adapter, &ActionsControllerUiAdapter::distanceToEntryPointChanged);
    QSignalSpy home(&adapter, &ActionsControllerUiAdapter::distanceToHomeChanged);
    // The distance stays the same, but its text depends on the unit, so both distance signals have
    // to be sent again. 800 m are 2624.7 ft, shown rounded as 2625.
    _ports->appSettings->setUnits(UnitsSettings::HorizontalDistanceUnitsFeet);
    QCOMPARE(entry.count(), 1);
    QCOMPARE(home.count(), 1);
    QCOMPARE(adapter.distanceToEntryPoint(), QStringLiteral("2625ft"));

    QSignalSpy exceeded(&adapter, &ActionsControllerUiAdapter::distanceToEntryPointExceededChanged);
    // The limit drops from 1000 m to 800.5 m, still above the 800 m measured, so the flag keeps
    // its value and no signal is sent. At 799 m the distance is over the limit, and the change is
    // announced once.
    _ports->appSettings->setMaxDistance(800.5);
    QCOMPARE(exceeded.count(), 0);
    _ports->appSettings->setMaxDistance(799.0);
    QCOMPARE(exceeded.count(), 1);
    QVERIFY(adapter.distanceToEntryPointExceeded());
}

// The adapter has to work without a controller: pointers come back null, flags false and texts as
// "N/A", and initialize() returns false.
void ActionsControllerTest::uiAdapterWithoutController()
{
    ActionsControllerUiAdapter adapter(QSharedPointer<ActionsController>(), Milliseconds(100));
    QVERIFY(!adapter.actionUiAdapter());
    QVERIFY(!adapter.geoAction());
    QVERIFY(!adapter.altitudeSlider());
    QVERIFY(!adapter.terrainCollisionInterface());
    QVERIFY(!adapter.initFromMapItemEnabled());
    QVERIFY(!adapter.showAdditionalInfo());
    QVERIFY(!adapter.initialize(Action::Id::Land));
    for (const QString& text : {adapter.distanceToHome(), adapter.distanceToEntryPoint(), adapter.timeToEntryPoint(),
                                adapter.stationTime()}) {
        QCOMPARE(text, QStringLiteral("N/A"));
    }
}

QTEST_MAIN(ActionsControllerTest)
#include "ActionsControllerTest.moc"
