/*
 * Runs a scripted chain of guided actions as a queue whose head is the step now set up on the
 * actions controller. Starting a run builds the queue and sets up the head. A confirmation, from
 * the operator or from the step itself, sends the command, and a matching success removes the head
 * and sets up the next step. An empty queue completes the run, while a failed command drops the
 * remaining steps. Both endings go through one cleanup that returns the state to None, so the
 * outcome states are only passed through. A take-off guard follows the runs alongside.
 */
#include "Cascade.h"

#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/GuidedActionsMessages.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/VehicleData.h"

#include <QMetaEnum>

namespace guided_actions {

namespace {

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

template <typename E>
const char* keyOf(E value)
{
    // valueToKey() returns null for a number that has no key in the enum, so the fallback keeps
    // the result printable. The enum must be registered with Q_ENUM.
    const char* key = QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value));
    return key ? key : "Unknown";
}

using Step = Cascade::ActionMetaData;

// The step that arms the vehicle at the end of a takeoff script: it runs by itself
// once the take-off is accepted, covered by the operator's confirmation of the
// take-off. A vehicle that does not arm is taken out of the take-off mode again
// (TakeoffModeGuard).
Step armStep()
{
    return Step(Action::Id::Arm, false, false, true, true);
}

// Decides for which steps confirm() informs the take-off guard; a take-off action left out here
// would be sent without the guard knowing.
bool isTakeoff(Action::Id id)
{
    return id == Action::Id::MultiRotorTakeoff || id == Action::Id::FixedWingTakeoff || id == Action::Id::VtolTakeoff;
}

// A step that is shown, required and waits for the operator. With hasResponse false, confirm()
// sets the state to None instead of waiting for a result.
Step userStep(Action::Id id, bool hasResponse = true)
{
    return Step(id, true, true, false, hasResponse);
}

} // namespace

QString Cascade::ActionMetaData::description() const
{
    return QStringLiteral("ActionMetaData(id: %1, showUi: %2, required: %3, autoExecute: %4, hasResponse: %5)")
        .arg(QString::fromLatin1(keyOf(id)), QString::fromLatin1(boolText(showUi)),
             QString::fromLatin1(boolText(required)), QString::fromLatin1(boolText(autoExecute)),
             QString::fromLatin1(boolText(hasResponse)));
}

Cascade::Cascade(Id id, QVector<ActionMetaData>&& queue) : _id(id), _queue(std::move(queue)) {}

// Lists the steps in the order they run. An id without a script, None and End included, gives
// InvalidArgument, so a created cascade starts with at least two steps.
Result<QSharedPointer<Cascade>> Cascade::createShared(Id id)
{
    QVector<ActionMetaData> queue;
    switch (id) {
    case Id::MultiRotorTakeoffAndArm:
        queue = {userStep(Action::Id::MultiRotorTakeoff), armStep()};
        break;
    case Id::FixedWingTakeoffAndArm:
        queue = {userStep(Action::Id::FixedWingTakeoff), armStep()};
        break;
    case Id::ModifyLandApproachesAndVtolTakeoff:
        queue = {userStep(Action::Id::LandApproaches), userStep(Action::Id::VtolTakeoff), armStep()};
        break;
    case Id::ModifyLandApproachesSetWindAndVtolTakeoff:
        // The wind step stands before arming, so the arm command goes out only after both the
        // take-off and the wind change were accepted.
        queue = {userStep(Action::Id::LandApproaches), userStep(Action::Id::VtolTakeoff),
                 userStep(Action::Id::ChangeWind), armStep()};
        break;
    case Id::ModifyLandApproachesAndRtl:
        queue = {userStep(Action::Id::LandApproaches), userStep(Action::Id::Rtl)};
        break;
    case Id::SetWindAndStartMission:
        queue = {userStep(Action::Id::ChangeWind), userStep(Action::Id::StartMission, false)};
        break;
    case Id::OrbitAndPoi:
        queue = {userStep(Action::Id::Orbit), Step(Action::Id::Poi, false, false, true, true)};
        break;
    case Id::None:
    case Id::End:
    default:
        return fail(Error::Code::InvalidArgument);
    }
    return QSharedPointer<Cascade>(new Cascade(id, std::move(queue)));
}

// ---- CascadeController -------------------------------------------------------------

Result<QSharedPointer<CascadeController>> CascadeController::createShared(
    const QSharedPointer<ActionsController>& actionsController, const QSharedPointer<VehicleData>& vehicleData)
{
    // Both pointers are refused when null because the constructor and the later methods use them
    // without a check.
    if (!actionsController) {
        return fail(Error::Code::ActionsControllerIsNull);
    }
    if (!vehicleData) {
        return fail(Error::Code::VehicleDataIsNull);
    }
    return QSharedPointer<CascadeController>(new CascadeController(actionsController, vehicleData));
}

CascadeController::CascadeController(const QSharedPointer<ActionsController>& actionsController,
                                     const QSharedPointer<VehicleData>& vehicleData)
    : _actionsController(actionsController), _vehicleData(vehicleData)
{
    _takeoffGuard.watchDisarming(_vehicleData->vehicle());
}

void CascadeController::setOrbitPoi(bool orbitPoi)
{
    // The flag is read when the POI step reaches the head of the queue, so a change made while the
    // orbit step still waits counts for that run.
    if (_orbitPoi == orbitPoi) {
        return;
    }
    _orbitPoi = orbitPoi;
    qCDebug(GuidedActionsLog) << "orbit poi changed:" << orbitPoi;
    emit orbitPoiChanged(orbitPoi);
}

void CascadeController::_setState(State state)
{
    // A repeated state is not signalled: an automatic step is set to WaitingForCommandResult
    // during setup and again in confirm(), but listeners hear of it once.
    if (_state != state) {
        qCDebug(GuidedActionsLog) << "cascade state:" << keyOf(_state) << "->" << keyOf(state);
        _state = state;
        emit stateChanged(state);
    }
}

void CascadeController::_setCascadeId(Cascade::Id id)
{
    if (_cascadeId != id) {
        _cascadeId = id;
        emit cascadeIdChanged(id);
    }
}

Result<void> CascadeController::initialize(Cascade::Id id)
{
    qCDebug(GuidedActionsLog) << "initialize:" << keyOf(id);
    // A run still in progress is dropped first. newRun() has to follow this cleanup, because
    // _clear() itself reports runEnded() to the guard.
    _clear();
    _takeoffGuard.newRun();
    auto cascade = Cascade::createShared(id);
    if (!cascade) {
        discard();
        return tl::make_unexpected(cascade.error());
    }
    _cascade = std::move(*cascade);
    QStringList steps;
    for (const auto& step : _cascade->queue()) {
        steps.append(step.description());
    }
    qCDebug(GuidedActionsLog) << "action queue:" << steps;
    _setCascadeId(id);
    if (_cascade->gateKeeper()) {
        qCDebug(GuidedActionsLog) << "Gate keeper active";
        _setState(State::GateKeeperActive);
        return {};
    }
    const auto setup = _setupNextAction();
    if (!setup) {
        // The failed setup left the state at Error, so discard() does clear the run, and listeners
        // see Error followed by None.
        discard();
        return setup;
    }
    return {};
}

// Sets up the head of the queue; the loop repeats only to skip a step. For MultiRotorTakeoffAndArm
// the queue goes from take-off and arm, to arm alone after the first success, to empty after the
// second. The operator confirms the take-off, the arm step confirms itself, and the third call
// here completes the run.
Result<void> CascadeController::_setupNextAction()
{
    while (true) {
        if (!_cascade) {
            _setState(State::Error);
            return fail(Error::Code::CascadeIsNull);
        }
        auto& queue = _cascade->queue();
        if (queue.isEmpty()) {
            _setState(State::Complete);
            _clear();
            return {};
        }
        // A copy, because the queue can change or be cleared before this method is done with the
        // step.
        const Cascade::ActionMetaData step = queue.first();
        // With the flag off, an OrbitAndPoi run ends after the orbit: the POI step is removed and
        // the next turn of the loop finds the queue empty.
        if (_cascade->id() == Cascade::Id::OrbitAndPoi && step.id == Action::Id::Poi && !_orbitPoi) {
            queue.removeFirst();
            continue;
        }
        qCDebug(GuidedActionsLog) << "_setupNextAction" << step.description();
        _setState(State::Initializing);
        // One connection serves the whole run; connecting again for each step would deliver every
        // result several times.
        if (!_resultConnection) {
            _resultConnection = connect(_actionsController.data(), &ActionsController::commandResult, this,
                                        &CascadeController::_onCommandResult);
        }
        const auto initialized = _actionsController->initialize(step.id, true, step.showUi, false);
        if (!initialized) {
            const QString text = initialized.error().toString();
            qCCritical(GuidedActionsLog) << "Failed to initialize action:" << text;
            showErrorMessage(tr("Failed to initialize action: %1").arg(text));
            _setState(State::Error);
            return tl::make_unexpected(initialized.error());
        }
        if (_cascade->id() == Cascade::Id::OrbitAndPoi && step.id == Action::Id::Poi && _orbitPoi) {
            // The POI takes its coordinate from the orbit that telemetry reports as the current
            // flight task, not from the data confirmed in the first step. Missing telemetry, no
            // task or a task of another type all end as a null orbit and fail the step.
            const auto task = _vehicleData->telemetry() ? _vehicleData->telemetry()->flightTask()
                                                        : QSharedPointer<GeoActionData>();
            const auto orbit = task.dynamicCast<OrbitData>();
            if (!orbit || orbit->id() != Action::Id::Orbit || !orbit->isValid()) {
                qCCritical(GuidedActionsLog) << "Failed to attach poi to orbit: invalid orbit";
                showWarningMessage(tr("Failed to send POI command"));
                _setState(State::Error);
                return fail(Error::Code::FlightTaskInvalid);
            }
            const auto set = _actionsController->setActionCoordinate(orbit->coordinate());
            if (!set) {
                qCCritical(GuidedActionsLog) << "Failed to set poi coordinate:" << set.error().toString();
                showWarningMessage(tr("Failed to send POI command"));
                _setState(State::Error);
                return set;
            }
        }
        if (step.autoExecute) {
            _setState(State::WaitingForCommandResult);
            if (!_executableConnection) {
                _executableConnection = connect(_actionsController.data(), &ActionsController::actionExecutableChanged,
                                                this, &CascadeController::_onActionExecutableChanged);
            }
            // The signal tells only of later changes, so the present value is passed in by hand;
            // an action that is executable already would otherwise wait for a change that may not
            // come.
            _onActionExecutableChanged(_actionsController->actionExecutable());
            return {};
        }
        disconnect(_executableConnection);
        _executableConnection = {};
        _setState(_actionsController->actionRequiresConfirmation() ? State::WaitingForUserConfirmation
                                                                   : State::WaitingForCommandResult);
        return {};
    }
}

Result<void> CascadeController::confirm()
{
    if (!_cascade || _cascade->queue().isEmpty()) {
        return fail(Error::Code::CascadeIsNull);
    }
    if (_state == State::GateKeeperActive) {
        qCDebug(GuidedActionsLog) << "Gate keeper confirmed";
        return _setupNextAction();
    }
    // A copy, because a result that arrives during the controller's confirm() may remove this step
    // from the queue while its id is still needed below.
    const Cascade::ActionMetaData step = _cascade->queue().first();
    // The controller is also handed out to others, so its action may have been replaced;
    // confirming it then would send something other than this step.
    if (step.id != _actionsController->actionId()) {
        qCCritical(GuidedActionsLog) << "Action" << keyOf(_actionsController->actionId())
                                     << "is not the first action in the queue";
        _clear();
        return fail(Error::Code::ActionInvalid);
    }
    // The state, the expected data and the guard are set before the command goes out, so a result
    // delivered during the call finds them in place.
    _setState(step.hasResponse ? State::WaitingForCommandResult : State::None);
    _confirmedData = _actionsController->actionData();
    const bool takeoff = isTakeoff(step.id);
    if (takeoff) {
        _takeoffGuard.takeoffSent(_vehicleData->vehicle());
    }
    const auto confirmed = _actionsController->confirm();
    if (!confirmed) {
        if (takeoff) {
            _takeoffGuard.release();   // nothing went out
        }
        _confirmedData.reset();
        // For an automatic step, _onActionExecutableChanged() turns the first outcome into an
        // error and ends the run, as no operator would confirm again.
        if (_actionsController->actionId() == step.id) {
            // Still set up (not ready yet): the operator may confirm again.
            _setState(State::WaitingForUserConfirmation);
        } else {
            _setState(State::Error);
            _clear();
        }
        return tl::make_unexpected(confirmed.error());
    }
    return {};
}

void CascadeController::_onActionExecutableChanged(bool executable)
{
    qCDebug(GuidedActionsLog) << "_onActionExecutableChanged" << executable;
    if (!executable) {
        return;
    }
    // Disconnected before confirming, so that a further change of readiness cannot confirm the
    // same step twice.
    disconnect(_executableConnection);
    _executableConnection = {};
    const auto confirmed = confirm();
    if (!confirmed) {
        const QString text = confirmed.error().toString();
        qCWarning(GuidedActionsLog) << "_onActionExecutableChanged" << "failed to confirm action:" << text;
        // Nothing would ever settle this step: end the run and say so.
        if (_state != State::None) {
            showErrorMessage(tr("Failed to confirm action: %1").arg(text));
            _setState(State::Error);
            _clear();
        }
    }
}

void CascadeController::_onCommandResult(ActionsController::CommandResult result, QSharedPointer<ActionData> data)
{
    // Without confirmed data no command of this run is outstanding, so the result is ignored and
    // the run stays as it is.
    if (!data || !_confirmedData) {
        qCCritical(GuidedActionsLog) << "_onCommandResult" << "action data are null";
        return;
    }
    if (*data != *_confirmedData) {
        // The result of another command: the step's own result (or its time-out) follows.
        qCWarning(GuidedActionsLog) << "_onCommandResult" << "action data mismatch";
        return;
    }
    qCDebug(GuidedActionsLog) << "_onCommandResult" << keyOf(result) << keyOf(data->id());
    // Must be reset before the next setup: an automatic step stores its own confirmed data inside
    // _setupNextAction(), and a later reset would wipe it.
    _confirmedData.reset();
    if (_cascade && !_cascade->queue().isEmpty() && result == ActionsController::CommandResult::Success) {
        if (data->id() == Action::Id::Arm) {
            _takeoffGuard.release();
        }
        _cascade->queue().removeFirst();
        const auto setup = _setupNextAction();
        if (!setup) {
            _clear();
        }
        return;
    }
    // Any result but success ends the run without a retry. If the take-off is rejected, for
    // example, the arm step behind it is never sent.
    _setState(State::CommandFailed);
    _clear();
}

void CascadeController::_clear()
{
    // The signals are cut before the controller is discarded, so nothing it emits meanwhile comes
    // back into a run being taken down. The cascade is released before the state changes, so a
    // listener that reacts to None already finds cascade() null.
    disconnect(_resultConnection);
    disconnect(_executableConnection);
    _resultConnection = {};
    _executableConnection = {};
    _actionsController->discard();
    _cascade.reset();
    _confirmedData.reset();
    _setState(State::None);
    _setCascadeId(Cascade::Id::None);
    _takeoffGuard.runEnded();
}

bool CascadeController::discard()
{
    // The return value tells whether the state was anything but None, that is, whether this call
    // cleared something.
    if (_state == State::None) {
        return false;
    }
    _clear();
    return true;
}

// ---- CascadeControllerUiAdapter ----------------------------------------------------

CascadeControllerUiAdapter::CascadeControllerUiAdapter(const QSharedPointer<CascadeController>& controller,
                                                       QObject* parent)
    : QObject(parent), _controller(controller)
{
    // Without a controller the adapter stays usable but inert: orbitPoi() reads false and writes
    // are only logged.
    if (!_controller) {
        qCCritical(GuidedActionsLog) << "CascadeController is null";
        return;
    }
    connect(_controller.data(), &CascadeController::orbitPoiChanged, this,
            &CascadeControllerUiAdapter::orbitPoiChanged, Qt::UniqueConnection);
}

bool CascadeControllerUiAdapter::orbitPoi() const
{
    return _controller && _controller->orbitPoi();
}

void CascadeControllerUiAdapter::setOrbitPoi(bool orbitPoi)
{
    if (!_controller) {
        qCCritical(GuidedActionsLog) << "CascadeController is null";
        return;
    }
    if (_controller->orbitPoi() != orbitPoi) {
        _controller->setOrbitPoi(orbitPoi);
    }
}

} // namespace guided_actions
