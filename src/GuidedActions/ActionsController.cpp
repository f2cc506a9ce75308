/*
 * Holds at most one guided action, takes it from set-up to execution and follows the sent command
 * until it is settled. initialize() creates the action and either runs it by itself or waits for
 * confirm() or discard(); executing it stores its record in _pendingCommands and tells the
 * telemetry which flight task to expect. A command answer, a flight mode, a confirmed flight task
 * or the time-out then removes the entry and reports a result. The terrain check and the distance
 * and time readouts follow the held action. Records are compared by pointer, so a late event
 * cannot clear the expectation that belongs to a newer command.
 */
#include "ActionsController.h"

#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/Actions/ChangeAltitude.h"
#include "GuidedActions/Actions/CommandActions.h"
#include "GuidedActions/Actions/FigureEight.h"
#include "GuidedActions/Actions/GeoAction.h"
#include "GuidedActions/Actions/GoTo.h"
#include "GuidedActions/Actions/HomePosition.h"
#include "GuidedActions/Actions/LandApproaches/LandApproaches.h"
#include "GuidedActions/Actions/MultiRotorTakeoff.h"
#include "GuidedActions/Actions/Orbit.h"
#include "GuidedActions/Actions/Poi.h"
#include "GuidedActions/Actions/SpeedAndWind.h"
#include "GuidedActions/Actions/VehicleEstimates.h"
#include "GuidedActions/Actions/VtolTakeoff.h"
#include "GuidedActions/Controls/Slider.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/GuidedActionsMessages.h"
#include "GuidedActions/Ports/AppSettingsData.h"
#include "GuidedActions/Ports/Px4VehicleCommands.h"
#include "GuidedActions/Ports/VehicleData.h"
#include "Vehicle.h"

#include <QMetaEnum>

#include <chrono>
#include <cmath>

namespace guided_actions {

QDebug operator<<(QDebug debug, Action::Id id)
{
    // valueToKey returns null for a number the enumeration does not name, and the fallback text
    // covers that. The state saver puts back the caller's quoting and spacing options.
    const char* key = QMetaEnum::fromType<Action::Id>().valueToKey(static_cast<int>(id));
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << (key ? key : "Unknown");
    return debug;
}

namespace {

const char* stateName(ActionsController::State state)
{
    const char* key = QMetaEnum::fromType<ActionsController::State>().valueToKey(static_cast<int>(state));
    return key ? key : "Unknown";
}

// Commands of these actions are supervised until something settles them.
bool tracked(Action::Id id)
{
    switch (id) {
    case Action::Id::Rtl:
    case Action::Id::MultiRotorTakeoff:
    case Action::Id::Arm:
    case Action::Id::ChangeAltitude:
    case Action::Id::GoTo:
    case Action::Id::Orbit:
    case Action::Id::Pause:
    case Action::Id::VtolTransitionToAero:
    case Action::Id::VtolTransitionToHover:
    case Action::Id::Poi:
    case Action::Id::VtolTakeoff:
    case Action::Id::LandApproaches:
    case Action::Id::ChangeWind:
    case Action::Id::FigureEight:
    case Action::Id::AltitudeFlightMode:
    case Action::Id::VehiclePosition:
    case Action::Id::VehicleHeading:
    case Action::Id::CfovPosition:
    case Action::Id::FixedWingTakeoff:
        return true;
    // The others, such as Land, Disarm or ChangeSpeed, are sent without an entry in the pending
    // commands, so no commandResult and no time-out follows them. An identifier added above needs
    // something that settles it, or it ends as timed out.
    default:
        return false;
    }
}

bool showsReadouts(Action::Id id)
{
    return id == Action::Id::GoTo || id == Action::Id::Orbit || id == Action::Id::LandApproaches ||
           id == Action::Id::FigureEight;
}

// Lets factories with different result types share one switch: an error is passed on unchanged,
// and a created action is moved into a pointer to the base class.
template <typename T>
Result<QSharedPointer<Action>> asAction(Result<QSharedPointer<T>>&& made)
{
    if (!made) {
        return tl::make_unexpected(made.error());
    }
    return QSharedPointer<Action>(std::move(*made));
}

// Whole seconds of a duration, none when it is not a finite number.
std::optional<qint64> wholeSeconds(double seconds)
{
    // Converting NaN or infinity to an integer is undefined, so both are turned away before the
    // cast. The cast cuts toward zero: 12.9 becomes 12 and -12.9 becomes -12.
    if (!std::isfinite(seconds)) {
        return std::nullopt;
    }
    return static_cast<qint64>(seconds);
}

} // namespace

// Builds the collaborators first and the controller last, so a failure leaves nothing half made.
// With withoutSlider the altitude slider stays null, and factories that insist on one, such as
// those of VtolTakeoff and FixedWingTakeoff, then refuse to create their action.
Result<QSharedPointer<ActionsController>> ActionsController::createShared(
    const QSharedPointer<VehicleData>& vehicleData, const QSharedPointer<AppSettingsData>& appSettings,
    bool withoutSlider)
{
    if (!vehicleData) {
        qCWarning(GuidedActionsLog) << "createShared" << "vehicle data is null";
        return fail(Error::Code::VehicleDataIsNull);
    }
    if (!appSettings) {
        qCWarning(GuidedActionsLog) << "createShared" << "app settings is null";
        return fail(Error::Code::AppSettingsIsNull);
    }
    auto commands = Px4VehicleCommands::createShared(vehicleData->vehicle());
    if (!commands) {
        qCWarning(GuidedActionsLog) << "createShared" << "failed to create px4 commands interface" << commands.error();
        return tl::make_unexpected(commands.error());
    }
    QSharedPointer<AltitudeSlider> slider;
    if (!withoutSlider) {
        const auto minimum = appSettings->minAltitudeValue();
        const auto maximum = appSettings->maxAltitudeValue();
        // If a limit cannot be read from the settings, 10 or 120 takes its place, so the slider
        // still gets a range.
        Slider::Settings settings{0.0f, minimum ? *minimum : 10.0f, maximum ? *maximum : 120.0f};
        auto made = AltitudeSlider::createShared(std::move(settings), Altitude::Frame::Hgt);
        if (!made) {
            qCCritical(GuidedActionsLog) << "createShared" << "failed to create altitude slider" << made.error();
            return tl::make_unexpected(made.error());
        }
        slider = std::move(*made);
    }
    auto tci = TerrainCollisionInterface::createShared(appSettings, vehicleData, constants::kTcmMinUpdateInterval);
    if (!tci) {
        qCCritical(GuidedActionsLog) << "createShared" << "failed to create terrain collision interface"
                                     << tci.error();
        return tl::make_unexpected(tci.error());
    }
    return QSharedPointer<ActionsController>(new ActionsController(vehicleData, appSettings, *commands,
                                                                   std::move(slider), std::move(*tci),
                                                                   constants::kCommandTimeout));
}

// Wires up the sources that can settle a pending command: the time-out, the vehicle's command
// results, its flight mode and the confirmation of a flight task. Missing collaborators are
// tolerated, and their connections are then left out.
ActionsController::ActionsController(const QSharedPointer<VehicleData>& vehicleData,
                                     const QSharedPointer<AppSettingsData>& appSettings,
                                     const QSharedPointer<IVehicleCommands>& commands,
                                     QSharedPointer<AltitudeSlider>&& altitudeSlider,
                                     QSharedPointer<TerrainCollisionInterface>&& tci, Milliseconds commandTimeout)
    : _vehicle(vehicleData ? vehicleData->vehicle() : nullptr), _commands(commands), _commandTimeout(commandTimeout),
      _tci(std::move(tci)), _vehicleData(vehicleData), _appSettings(appSettings),
      _altitudeSlider(std::move(altitudeSlider))
{
    _staleCommandTimer.setSingleShot(true);
    // A coarse timer may fire a little early; the sweep would then find the command just
    // short of its time-out and keep it until the next sweep, by which time the vehicle's
    // command queue has given up on it and the operator never reads that it timed out.
    _staleCommandTimer.setTimerType(Qt::PreciseTimer);
    _staleCommandTimer.setInterval(static_cast<int>(_commandTimeout.count()));
    connect(&_staleCommandTimer, &QTimer::timeout, this, &ActionsController::_removeStaleCommands);
    if (_vehicle) {
        connect(_vehicle, &Vehicle::mavCommandResult, this, &ActionsController::_mavCommandResultSlot);
    }
    if (_appSettings) {
        connect(_appSettings.data(), &AppSettingsData::terrainCollisionCheckEnabledChanged, this,
                &ActionsController::_onTerrainCollisionChecksEnabledChanged);
    }
    if (_tci) {
        connect(_tci.data(), &TerrainCollisionInterface::stateChanged, this, &ActionsController::_onTciStateChanged);
    }
    if (_vehicleData && _vehicleData->telemetry()) {
        Telemetry* telemetry = _vehicleData->telemetry().data();
        connect(telemetry, &Telemetry::flightModeChanged, this, &ActionsController::_onFlightModeChanged);
        connect(telemetry, &Telemetry::expectedFlightTaskConfirmed, this,
                &ActionsController::_onExpectedFlightTaskConfirmed);
    }
}

ActionsController::~ActionsController()
{
    // The action is shared and may outlive the controller. The QObject destructor would cut the
    // connections too, but only after the members of this class are gone, and a signal arriving in
    // between would reach a half-destroyed object.
    if (_action) {
        disconnect(_action.data(), nullptr, this, nullptr);
    }
}

// ---- Queries -----------------------------------------------------------------------

Action::Id ActionsController::actionId() const
{
    return _action ? _action->id() : Action::Id::None;
}

Action::State ActionsController::actionState() const
{
    return _action ? _action->state() : Action::State::None;
}

QString ActionsController::actionName() const
{
    return _action ? _action->name() : QString();
}

QString ActionsController::actionInfo() const
{
    return _action ? _action->info() : QString();
}

Action::ExecutionPolicy ActionsController::actionExecutionPolicy() const
{
    // With no action held this still reads ConfirmationRequired, whereas
    // actionRequiresConfirmation gives false. Use actionId to find out whether an action is there.
    return _action ? _action->executionPolicy() : Action::ExecutionPolicy::ConfirmationRequired;
}

bool ActionsController::actionRequiresConfirmation() const
{
    return _action && _action->executionPolicy() == Action::ExecutionPolicy::ConfirmationRequired;
}

QSharedPointer<ActionData> ActionsController::actionData() const
{
    return _action ? _action->data() : QSharedPointer<ActionData>();
}

TerrainCollisionModel::State ActionsController::terrainCollisionState() const
{
    return _tci ? _tci->state() : TerrainCollisionModel::State::None;
}

bool ActionsController::onlyRtlCollision() const
{
    return _tci && _tci->onlyRtlCollision();
}

bool ActionsController::terrainCollisionChecksEnabled() const
{
    if (!_appSettings) {
        return false;
    }
    // A setting that cannot be read counts as switched off.
    const auto enabled = _appSettings->terrainCollisionCheckEnabled();
    return enabled && *enabled;
}

bool ActionsController::terrainCollisionFree() const
{
    // States the absence of a collision only when the checks are on and have reached that result.
    // With checks off or no result yet the answer is false, which does not mean that a collision
    // was found.
    return terrainCollisionChecksEnabled() && _tci && _tci->state() == TerrainCollisionModel::State::CollisionFree;
}

QList<Action::Id> ActionsController::pendingCommands() const
{
    // The list follows the order of the map, by identifier, not the order in which the commands
    // were sent.
    QList<Action::Id> ids;
    for (const auto& entry : _pendingCommands) {
        ids.append(entry.first);
    }
    return ids;
}

// ---- Life cycle of the held action -------------------------------------------------

Result<bool> ActionsController::initialize(Action::Id id, bool autoInitData, bool showUi, bool enableAutoExecute)
{
    // The result is true when the action now waits for the operator. It is false when the same
    // action was already held, or when it was handed to automatic execution, whether or not it has
    // run yet. Errors cover an action that could not be created or could not fill in its data.
    qCDebug(GuidedActionsLog) << "initialize:" << id << "autoInitData:" << autoInitData << "showUi:" << showUi
                              << "enableAutoExecute:" << enableAutoExecute;
    // Asking for the held action again keeps its set-up, including a point the operator has moved;
    // the other arguments are ignored in that case.
    if (_action && _action->id() == id) {
        qCDebug(GuidedActionsLog) << "initialize" << "action already initialized" << id;
        return false;
    }
    if (_action) {
        qCDebug(GuidedActionsLog) << "initialize" << "clearing previous action" << _action->id();
        // The old action must no longer drive this controller.
        _dropAction();
        // Announced before the new action is created, so listeners let go of the old one first. If
        // the creation then fails, the controller is left without an action.
        emit actionIdChanged(Action::Id::None);
    }
    _setState(State::Initializing);

    auto created = _createAction(id);
    if (!created) {
        qCCritical(GuidedActionsLog) << "initialize" << "failed to create action" << created.error();
        _setState(State::Idle);
        return tl::make_unexpected(created.error());
    }
    QSharedPointer<Action> action = std::move(*created);
    // The new action stays in a local variable until its data is ready. A failure here therefore
    // leaves no partly initialized action in _action, and the state returns to Idle.
    if (autoInitData) {
        const auto initialized = action->initialize();
        if (!initialized) {
            qCCritical(GuidedActionsLog) << "initialize" << "failed to init action data" << initialized.error();
            _setState(State::Idle);
            return tl::make_unexpected(initialized.error());
        }
    }
    _action = action;

    // Needs _action to be set, hence its place after the assignment. A failure costs the operator
    // the terrain check and shows a warning, but the action can still be flown.
    const auto tci = _initialiceTci();
    if (!tci) {
        qCWarning(GuidedActionsLog) << "initialize" << "failed to initialize terrain collision interface:"
                                    << tci.error();
        showWarningMessage(tr("Terrain collision checks currently unavailable"));
    }
    connect(action.data(), &Action::stateChanged, this, &ActionsController::_onActionStateChanged,
            Qt::UniqueConnection);

    const Action::ExecutionPolicy policy = action->executionPolicy();
    // Two conditions have to meet: the caller allows automatic execution and the action's policy
    // does not ask for confirmation. Otherwise the action waits, even with a policy that needs no
    // confirmation.
    const bool autoExecute = enableAutoExecute && (policy == Action::ExecutionPolicy::NoConfirmationRequired ||
                                                   policy == Action::ExecutionPolicy::Continuous);
    if (autoExecute) {
        qCDebug(GuidedActionsLog) << "initialize" << "action will be executed automatically:" << id;
        // An action that is not ready yet runs later, when it reports that it has become ready.
        connect(action.data(), &Action::readyToExecuteChanged, this, &ActionsController::_autoExecuteAction,
                Qt::UniqueConnection);
    }
    _setShowUi(showUi);
    emit actionIdChanged(id);
    // The action may have changed state in its own initialize(), before the connection above
    // existed, so the present state is published by hand.
    _onActionStateChanged(action->state());

    if (autoExecute) {
        // The ready signal may have fired before it was connected, so the present readiness is
        // passed in directly. An action that needs no confirmation can be executed and released
        // within this call; the local pointer keeps the object alive until the return.
        _autoExecuteAction(action->executable());
        return false;
    }
    if (showsReadouts(id)) {
        _connectDisplay();
        // The readouts kept from the last action are not this one's: measured at once
        // when the action starts with its point (land approaches start at home), and
        // whenever the operator moves the point, not only when the vehicle moves.
        _setReadoutsMeasured(false);
        if (const auto geo = action.dynamicCast<GeoAction>()) {
            connect(geo.data(), &GeoAction::coordinateChanged, this, &ActionsController::_onActionPointChanged,
                    Qt::UniqueConnection);
        }
        // Not throttled, since a measurement made for the previous action may be less than 250 ms
        // old.
        _measureReadouts(false);
    }
    return true;
}

// Picks the factory for an identifier and hands it the collaborators it needs. For VehicleHeading
// the nullptr is the QObject parent: the shared pointer owns the action, and a parent would delete
// it a second time.
Result<QSharedPointer<Action>> ActionsController::_createAction(Action::Id id) const
{
    const auto& s = _appSettings;
    const auto& v = _vehicleData;
    const auto& a = _altitudeSlider;
    switch (id) {
    case Action::Id::Rtl: return asAction(Rtl::createShared(nullptr));
    case Action::Id::Land: return asAction(Land::createShared(nullptr));
    case Action::Id::LandAbort: return asAction(LandAbort::createShared(nullptr));
    case Action::Id::StartMission: return asAction(StartMission::createShared(nullptr));
    case Action::Id::ContinueMission: return asAction(ContinueMission::createShared(nullptr));
    case Action::Id::ResumeMission: return asAction(ResumeMission::createShared(nullptr));
    case Action::Id::ResumeMissionUpload: return asAction(ResumeMissionUpload::createShared(nullptr));
    case Action::Id::SetWaypoint: return asAction(SetWaypoint::createShared(nullptr));
    case Action::Id::MultiRotorTakeoff: return asAction(MultiRotorTakeoff::createShared(s, v, a));
    case Action::Id::Arm: return asAction(Arm::createShared(nullptr));
    case Action::Id::Disarm: return asAction(Disarm::createShared(nullptr));
    case Action::Id::EmergencyStop: return asAction(EmergencyStop::createShared(nullptr));
    case Action::Id::ChangeAltitude: return asAction(ChangeAltitude::createShared(s, v, a));
    case Action::Id::GoTo: return asAction(GoTo::createShared(s, v, a));
    case Action::Id::Orbit: return asAction(Orbit::createShared(s, v, a));
    case Action::Id::Pause: return asAction(Pause::createShared(nullptr));
    case Action::Id::VtolTransitionToAero: return asAction(VtolTransitionToAero::createShared(nullptr));
    case Action::Id::VtolTransitionToHover: return asAction(VtolTransitionToHover::createShared(nullptr));
    case Action::Id::Poi: return asAction(Poi::createShared(s, v, a));
    case Action::Id::VtolTakeoff: return asAction(VtolTakeoff::createShared(s, v, a));
    case Action::Id::LandApproaches: return asAction(LandApproaches::createShared(s, v, a));
    case Action::Id::ChangeSpeed: return asAction(ChangeSpeed::createShared(v, nullptr));
    case Action::Id::ChangeWind: return asAction(ChangeWind::createShared(v, nullptr));
    case Action::Id::FigureEight: return asAction(FigureEight::createShared(s, v, a));
    case Action::Id::AltitudeFlightMode: return asAction(AltitudeFlightMode::createShared(nullptr));
    case Action::Id::HomePosition: return asAction(HomePosition::createShared(s, v));
    case Action::Id::VehiclePosition: return asAction(VehiclePosition::createShared(s, v));
    case Action::Id::VehicleHeading: return asAction(VehicleHeading::createShared(v, nullptr));
    case Action::Id::CfovPosition: return asAction(CfovPosition::createShared(s, v));
    case Action::Id::Abort: return asAction(Abort::createShared(s));
    case Action::Id::FixedWingTakeoff: return asAction(FixedWingTakeoff::createShared(s, v, a));
    // The switch has no default, so a compiler that checks enumerations can point out an
    // identifier without a factory. None ends in the error below.
    case Action::Id::None: break;
    }
    return fail(Error::Code::ActionNotSupported);
}

Result<QSharedPointer<ActionData>> ActionsController::confirm()
{
    if (!_action) {
        return fail(Error::Code::ActionIsNull);
    }
    // Refuses an action in continuous execution, which is already being sent without the
    // operator's confirmation.
    if (_state != State::Initializing) {
        return fail(Error::Code::NoActionInitialized);
    }
    qCDebug(GuidedActionsLog) << "confirm:" << _action->id();
    if (!_action->executable()) {
        // The operator keeps the set-up and may finish it.
        qCWarning(GuidedActionsLog) << "confirm" << "action is not ready";
        return fail(Error::Code::ActionNotReady);
    }
    auto executed = _executeAction();
    // The action is released whether or not the command could be sent, so after a refusal the
    // operator has to set it up again. The returned value still carries the record or the error.
    _clearAction();
    return executed;
}

bool ActionsController::discard()
{
    // Besides an action being set up, one that runs continuously can be ended this way. Commands
    // already sent stay pending and are settled as usual.
    if (!_action || (_state != State::Initializing && _state != State::ContinuousExecution)) {
        return false;
    }
    qCInfo(GuidedActionsLog) << "Discard:" << _action->id();
    _clearAction();
    // Sent after the clean-up, so a receiver finds the controller idle and without an action.
    emit discarded();
    return true;
}

// Runs both as the slot for the action's ready signal and as a direct call from initialize(). A
// change to not ready is ignored and does not stop a continuous action.
void ActionsController::_autoExecuteAction(bool readyToExecute)
{
    if (!readyToExecute || !_action) {
        return;
    }
    const Action::Id id = _action->id();
    switch (_action->executionPolicy()) {
    case Action::ExecutionPolicy::NoConfirmationRequired: {
        qCDebug(GuidedActionsLog) << "_autoExecuteAction" << "Executing action" << id;
        // Goes through confirm(), so the action is released after this single execution.
        const auto confirmed = confirm();
        if (!confirmed) {
            qCWarning(GuidedActionsLog) << "_autoExecuteAction" << "failed to execute action" << confirmed.error();
        }
        break;
    }
    case Action::ExecutionPolicy::Continuous: {
        qCDebug(GuidedActionsLog) << "_autoExecuteAction" << "Executing action" << id;
        // Calls _executeAction directly and so keeps the action, which is sent again at the next
        // ready signal. A failure releases it.
        const auto executed = _executeAction();
        if (!executed) {
            qCWarning(GuidedActionsLog) << "_autoExecuteAction" << "failed to execute action" << executed.error();
            _clearAction();
        }
        // Also after a failure, with the action released: the controller stays in
        // continuous execution until the next action is set up.
        _setState(State::ContinuousExecution);
        break;
    }
    case Action::ExecutionPolicy::ConfirmationRequired:
        qCWarning(GuidedActionsLog) << "_autoExecuteAction" << "Error, action requires confirmation";
        break;
    }
}

// Records the command before sending it: the pending entry and the expected flight task have to
// exist in case an answer arrives while execute() is still running. The state is left at
// Executing, and the callers move it on, confirm() to Idle and the continuous path to
// ContinuousExecution.
Result<QSharedPointer<ActionData>> ActionsController::_executeAction()
{
    if (!_action) {
        qCWarning(GuidedActionsLog) << "_executeAction" << "action is null";
        return fail(Error::Code::ActionIsNull);
    }
    if (!_action->executable()) {
        qCWarning(GuidedActionsLog) << "_executeAction" << "action is not ready";
        return fail(Error::Code::ActionNotReady);
    }
    _setState(State::Executing);
    const Action::Id id = _action->id();
    // Taken once and shared from here on: the pending map, the telemetry and the signals must hold
    // the same object, because later checks compare the pointers.
    QSharedPointer<ActionData> record = _action->data();
    if (!record) {
        qCWarning(GuidedActionsLog) << "_executeAction" << "action gave no data";
        return fail(Error::Code::ActionDataIsInvalid);
    }
    // A previous entry of the same identifier, restored when this execution is refused.
    std::optional<QSharedPointer<ActionData>> previous;
    if (tracked(id)) {
        const auto it = _pendingCommands.find(id);
        if (it != _pendingCommands.end()) {
            previous = it->second;
        }
        // There is one entry for an identifier, so a newer command replaces an older one that is
        // still unanswered.
        _pendingCommands[id] = record;
    }
    _setExpectedFlightTask(id, record);

    qCInfo(GuidedActionsLog) << "Execute:" << id;
    const auto executed = _action->execute(_commands);
    if (!executed) {
        qCWarning(GuidedActionsLog) << "Failed to execute action:" << executed.error();
        // Nothing was sent: nothing is waited for, and nothing is expected of the vehicle.
        if (tracked(id)) {
            // If a first GoTo is still unanswered and a second one is refused, the entry of the
            // first returns and can still be settled or time out.
            if (previous) {
                _pendingCommands[id] = *previous;
            } else {
                _pendingCommands.erase(id);
            }
        }
        if (_vehicleData && _vehicleData->telemetry()) {
            const auto& telemetry = _vehicleData->telemetry();
            // Clears the expectation only if it is the one set for this record.
            if (telemetry->flightTask() == record) {
                telemetry->clearExpectedFlightTask();
            }
        }
        return tl::make_unexpected(executed.error());
    }
    // A running timer is not restarted, as that would push back the deadline of commands sent
    // earlier.
    if (!_staleCommandTimer.isActive() && !_pendingCommands.empty()) {
        _staleCommandTimer.start();
    }
    emit actionExecuted(id, record);
    if (_vehicleData && _vehicleData->telemetry()) {
        // The vehicle may already be in the mode the command asks for, for example Loiter when
        // Pause is sent. No mode change would follow, so the present mode is checked at once to
        // settle the command.
        _onFlightModeChanged(_vehicleData->telemetry()->flightMode());
    }
    return record;
}

// Sorts actions by what they do to the expected flight task. Those with a place or path to fly set
// their record, those that merely adjust something leave the expectation alone, and the rest clear
// it. A failure to set it is logged and does not hold back the command.
void ActionsController::_setExpectedFlightTask(Action::Id id, const QSharedPointer<ActionData>& record)
{
    if (!_vehicleData || !_vehicleData->telemetry()) {
        return;
    }
    const auto& telemetry = _vehicleData->telemetry();
    switch (id) {
    case Action::Id::Rtl:
        telemetry->clearFlightTask();
        break;
    case Action::Id::MultiRotorTakeoff:
    case Action::Id::GoTo:
    case Action::Id::Orbit:
    case Action::Id::Poi:
    case Action::Id::VtolTakeoff:
    case Action::Id::LandApproaches:
    case Action::Id::FigureEight:
    case Action::Id::FixedWingTakeoff: {
        const auto set = telemetry->setExpectedFlightTask(record);
        if (!set) {
            qCCritical(GuidedActionsLog) << "Failed to set expected flight task" << set.error();
        }
        break;
    }
    case Action::Id::Arm:
    case Action::Id::ChangeAltitude:
    case Action::Id::ChangeSpeed:
    case Action::Id::ChangeWind:
    case Action::Id::VehiclePosition:
    case Action::Id::VehicleHeading:
    case Action::Id::CfovPosition:
    case Action::Id::Abort:
        break;
    case Action::Id::Pause: {
        // A vehicle that can hover has no task after a pause. A fixed-wing one cannot stop in the
        // air, so a circle around its present position becomes the expected task.
        telemetry->clearExpectedFlightTask();
        const auto type = _vehicleData->dynamicVehicleType();
        if (!type) {
            qCCritical(GuidedActionsLog) << "Failed to get vehicle type" << type.error();
            break;
        }
        if (*type != VehicleData::DynamicVehicleType::FixedWing) {
            break;
        }
        // Position and radius are both needed to describe the circle. Without either of them the
        // expectation stays cleared by the call above.
        const auto radius = _vehicleData->defaultLoiterRadius();
        if (!telemetry->position() || !radius) {
            qCCritical(GuidedActionsLog) << "Failed to get vehicle position or default loiter radius";
            break;
        }
        const auto loiter = QSharedPointer<OrbitData>::create(*telemetry->position(), radius->minimum,
                                                              OrbitData::Direction::Clockwise);
        const auto set = telemetry->setExpectedFlightTask(loiter);
        if (!set) {
            qCCritical(GuidedActionsLog) << "Failed to set expected flight task" << set.error();
        }
        break;
    }
    // An identifier added to the enumeration lands here unless it is listed above, and its
    // execution then clears the expected task.
    default:
        telemetry->clearExpectedFlightTask();
        break;
    }
}

// Needs a held action; both callers check for one. This cuts the action's signals to all
// receivers, not just to this controller, so other objects that still share the action hear
// nothing more from it.
void ActionsController::_dropAction()
{
    disconnect(_action.data(), nullptr, nullptr, nullptr);
    _action.reset();
}

// Brings the controller back to rest. The terrain check and the telemetry connections are released
// even when no action is held, but in that case no signal about the action is sent and the state
// is not touched.
void ActionsController::_clearAction()
{
    if (_tci) {
        _tci->clear();
    }
    _disconnectDisplay();
    if (!_action) {
        return;
    }
    qCDebug(GuidedActionsLog) << "Clear action:" << _action->id();
    _dropAction();
    // Comes after _action is reset, so the executable flag is worked out as false and published as
    // well. Idle is announced last, when state and identifier already read None.
    _onActionStateChanged(Action::State::None);
    emit actionIdChanged(Action::Id::None);
    _setState(State::Idle);
}

void ActionsController::_setState(State state)
{
    if (_state == state) {
        return;
    }
    qCDebug(GuidedActionsLog) << "_setState:" << stateName(_state) << "->" << stateName(state);
    // Stored before the signal goes out, so a receiver that asks for the state gets the new one.
    // Setting the present state again sends nothing.
    _state = state;
    emit stateChanged(state);
}

void ActionsController::_setShowUi(bool showUi)
{
    if (_showUi == showUi) {
        return;
    }
    qCDebug(GuidedActionsLog) << "showUi changed:" << showUi;
    _showUi = showUi;
    emit showUiChanged(showUi);
}

// Keeps the last published state and readiness and reports a change in either. It is also called
// directly when an action is set up or dropped, as those changes do not come through the action's
// signal.
void ActionsController::_onActionStateChanged(Action::State state)
{
    if (state != _actionState) {
        qCDebug(GuidedActionsLog) << "_onActionStateChanged" << "Action state changed:" << state;
        _actionState = state;
        emit actionStateChanged(state);
    }
    // Asked of the action and not derived from the state. Without an action it is false.
    const bool executable = _action && _action->executable();
    if (executable != _actionExecutable) {
        qCDebug(GuidedActionsLog) << "_onActionStateChanged" << "Executable changed:" << executable;
        _actionExecutable = executable;
        emit actionExecutableChanged(executable);
    }
}

void ActionsController::_onTciStateChanged(TerrainCollisionModel::State state)
{
    qCDebug(GuidedActionsLog) << "Terrain collision state changed:" << state;
    emit terrainCollisionStateChanged(state);
}

// ---- Terrain collision -------------------------------------------------------------

Result<void> ActionsController::_initialiceTci()
{
    // Success here does not mean that a check is running: it is also returned without a collision
    // interface, for an unsupported action and with checks switched off. Errors are left for a
    // missing action and for an action the interface refuses.
    if (!_action) {
        qCCritical(GuidedActionsLog) << "_initialiceTci" << "action is null";
        return fail(Error::Code::ActionIsNull);
    }
    if (!_tci) {
        return {};
    }
    if (!_tci->actionSupported(_action->id())) {
        // Removes what the interface may still hold from the previous action.
        _tci->clear();
        qCDebug(GuidedActionsLog) << "_initialiceTci" << "Terrain collision not supported for this action";
        return {};
    }
    bool enabled = false;
    // The explicit Result<bool> gives both branches of the conditional the same type. An
    // unreadable setting is logged and leaves the check off.
    const auto setting = _appSettings ? _appSettings->terrainCollisionCheckEnabled()
                                      : Result<bool>(tl::make_unexpected(makeError(Error::Code::AppSettingsIsNull)));
    if (!setting) {
        qCCritical(GuidedActionsLog) << "_initialiceTci" << "failed to get terrain collision check enabled"
                                     << setting.error();
    } else {
        enabled = *setting;
    }
    if (!enabled) {
        qCDebug(GuidedActionsLog) << "_initialiceTci" << "Terrain collision check disabled";
        return {};
    }
    qCDebug(GuidedActionsLog) << "_initialiceTci" << "Initializing terrain collision interface";
    const auto set = _tci->setAction(_action.dynamicCast<GeoAction>());
    if (!set) {
        qCCritical(GuidedActionsLog) << "_initialiceTci" << "failed to set action" << set.error();
        return set;
    }
    return {};
}

void ActionsController::_onTerrainCollisionChecksEnabledChanged(bool enabled)
{
    qCInfo(GuidedActionsLog) << "Terrain collision checks enabled changed:" << enabled;
    // Switching off stops the running check. Switching on starts one for the action already held,
    // so the operator need not set it up again.
    if (!enabled) {
        if (_tci) {
            _tci->clear();
        }
    } else if (_action) {
        const auto set = _initialiceTci();
        if (!set) {
            qCWarning(GuidedActionsLog) << "Failed to initialize terrain collision interface" << set.error();
        }
    }
    // Sent after the interface was updated, and also when starting the check failed.
    emit terrainCollisionChecksEnabledChanged(enabled);
}

// ---- Pass-through to the held action -----------------------------------------------

#define GA_REQUIRE_ACTION(op)                                                                                          \
    if (!_action) {                                                                                                    \
        qCCritical(GuidedActionsLog) << op << "action is null";                                                        \
        return fail(Error::Code::ActionIsNull);                                                                        \
    }

// The macro returns from the function that uses it, with a null-action error, so it fits only
// functions that return a Result. It is undefined again after the last of them.
Result<void> ActionsController::setActionData(const QSharedPointer<ActionData>& data)
{
    GA_REQUIRE_ACTION("setActionData")
    return _action->setData(data);
}

Result<std::optional<QGeoCoordinate>> ActionsController::actionCoordinate() const
{
    GA_REQUIRE_ACTION("actionCoordinate")
    const auto geo = _action.dynamicCast<GeoAction>();
    if (!geo) {
        qCCritical(GuidedActionsLog) << "actionCoordinate" << "action is not a geo action";
        return fail(Error::Code::ActionIsNotGeoAction);
    }
    // An empty optional means that the action has no point yet. A missing action or one without a
    // coordinate is an error instead.
    return geo->coordinate();
}

Result<void> ActionsController::setActionCoordinate(const QGeoCoordinate& coordinate)
{
    GA_REQUIRE_ACTION("setActionCoordinate")
    const auto geo = _action.dynamicCast<GeoAction>();
    if (!geo) {
        qCCritical(GuidedActionsLog) << "setActionCoordinate" << "action is not a geo action";
        return fail(Error::Code::ActionIsNotGeoAction);
    }
    // A virtual call, so the action applies its own rules: the takeoffs, for instance, refuse a
    // point too far to the side of the vehicle's heading. The error reaches the caller unchanged.
    const auto set = geo->setCoordinate(coordinate);
    if (!set) {
        qCCritical(GuidedActionsLog) << "setActionCoordinate" << "failed to set coordinate" << set.error();
    }
    return set;
}

Result<std::optional<Altitude>> ActionsController::actionAltitude() const
{
    GA_REQUIRE_ACTION("actionAltitude")
    const auto geo = _action.dynamicCast<GeoAction>();
    if (!geo) {
        qCCritical(GuidedActionsLog) << "actionAltitude" << "action is not a geo action";
        return fail(Error::Code::ActionIsNotGeoAction);
    }
    return geo->altitude();
}

Result<void> ActionsController::setActionAltitude(const Altitude& altitude)
{
    GA_REQUIRE_ACTION("setActionAltitude")
    const auto geo = _action.dynamicCast<GeoAction>();
    if (!geo) {
        qCCritical(GuidedActionsLog) << "setActionAltitude" << "action is not a geo action";
        return fail(Error::Code::ActionIsNotGeoAction);
    }
    // Once the action is known to be a geo action this reports success; the altitude is passed on
    // and no outcome is read back.
    geo->setPriorityAltitude(altitude);
    return {};
}

Result<double> ActionsController::actionRadius() const
{
    // The cast accepts classes derived from Orbit as well, so the VTOL and fixed-wing takeoffs
    // also report their loiter radius here.
    GA_REQUIRE_ACTION("actionRadius")
    const auto orbit = _action.dynamicCast<Orbit>();
    if (!orbit) {
        qCCritical(GuidedActionsLog) << "actionRadius" << "action is not an orbit";
        return fail(Error::Code::ActionIsNotOrbit);
    }
    return static_cast<double>(orbit->radius());
}

Result<void> ActionsController::setActionRadius(float radius)
{
    GA_REQUIRE_ACTION("setActionRadius")
    const auto orbit = _action.dynamicCast<Orbit>();
    if (!orbit) {
        qCCritical(GuidedActionsLog) << "setActionRadius" << "action is not an orbit";
        return fail(Error::Code::ActionIsNotOrbit);
    }
    return orbit->setRadius(radius);
}

// This and the next two setters work on a figure eight and on nothing else. Each logs a refused
// value and passes the action's error on.
Result<void> ActionsController::setActionMajorRadius(float majorRadius)
{
    GA_REQUIRE_ACTION("setActionMajorRadius")
    const auto figureEight = _action.dynamicCast<FigureEight>();
    if (!figureEight) {
        qCCritical(GuidedActionsLog) << "setActionMajorRadius" << "action is not a figure eight";
        return fail(Error::Code::ActionIsNotFigureEight);
    }
    const auto set = figureEight->setMajorRadius(majorRadius);
    if (!set) {
        qCCritical(GuidedActionsLog) << "setActionMajorRadius" << "failed to set major radius" << set.error();
    }
    return set;
}

Result<void> ActionsController::setActionAzimuth(float azimuth)
{
    GA_REQUIRE_ACTION("setActionAzimuth")
    const auto figureEight = _action.dynamicCast<FigureEight>();
    if (!figureEight) {
        qCCritical(GuidedActionsLog) << "setActionAzimuth" << "action is not a figure eight";
        return fail(Error::Code::ActionIsNotFigureEight);
    }
    const auto set = figureEight->setAzimuth(azimuth);
    if (!set) {
        qCCritical(GuidedActionsLog) << "setActionAzimuth" << "failed to set azimuth" << set.error();
    }
    return set;
}

Result<void> ActionsController::setActionDirection(FigureEightData::Direction direction)
{
    GA_REQUIRE_ACTION("setActionDirection")
    const auto figureEight = _action.dynamicCast<FigureEight>();
    if (!figureEight) {
        qCCritical(GuidedActionsLog) << "setActionDirection" << "action is not a figure eight";
        return fail(Error::Code::ActionIsNotFigureEight);
    }
    const auto set = figureEight->setDirection(direction);
    if (!set) {
        qCCritical(GuidedActionsLog) << "setActionDirection" << "failed to set direction" << set.error();
    }
    return set;
}

#undef GA_REQUIRE_ACTION

// ---- Settlement of sent commands ---------------------------------------------------

void ActionsController::_removeStaleCommands()
{
    // The timer fires once, so it is started again while entries remain. With a time-out of 4 s
    // and a second command sent 3 s after the first, the sweep at 4 s removes the first and keeps
    // the second at an age of 1 s; the next sweep, at 8 s, removes it.
    _clearPendingCommands(_commandTimeout);
    if (!_pendingCommands.empty()) {
        _staleCommandTimer.start();
    }
}

// Reports and removes the entries that have reached the given age. Receivers of commandResult may
// change the map during the loop, so the iterator is not used again after that signal.
void ActionsController::_clearPendingCommands(Milliseconds timeout)
{
    const auto now = std::chrono::system_clock::now();
    for (auto it = _pendingCommands.begin(); it != _pendingCommands.end();) {
        // A copy of the pointer, not a reference into the map: the record must survive if a
        // receiver erases the entry.
        const QSharedPointer<ActionData> record = it->second;
        const auto age = std::chrono::duration_cast<Milliseconds>(now - record->timeStamp());
        // An age equal to the time-out already counts as stale, so a sweep that fires exactly on
        // time removes the command it was started for.
        if (age < timeout) {
            ++it;
            continue;
        }
        const Action::Id id = it->first;
        qCInfo(GuidedActionsLog) << "Erasing stale command:" << id;
        showWarningMessage(tr("Command timed out: %1").arg(record->name()));
        // Done before the result is announced. If a newer command has set its own task in the
        // meantime, that one stays.
        if (_vehicleData && _vehicleData->telemetry() && _vehicleData->telemetry()->flightTask() == record) {
            qCDebug(GuidedActionsLog) << "_clearPendingCommands" << "Clearing expected action" << id;
            _vehicleData->telemetry()->clearExpectedFlightTask();
        }
        emit commandResult(CommandResult::NoResponse, record);
        // A receiver may have settled or replaced entries: look the entry up again.
        const auto current = _pendingCommands.find(id);
        // The pointer comparison tells the timed-out entry from a new command under the same
        // identifier, sent by a receiver in reaction to the result.
        if (current != _pendingCommands.end() && current->second == record) {
            it = _pendingCommands.erase(current);
        } else {
            // Goes on behind the identifier. A replacement entry is passed over and waits for a
            // later sweep with its own time stamp.
            it = _pendingCommands.upper_bound(id);
        }
    }
}

void ActionsController::_mavCommandResultSlot(int sysId, int component, MAV_CMD command, MAV_RESULT result,
                                              bool noReponseFromVehicle)
{
    Q_UNUSED(component)
    if (!_vehicle || sysId != _vehicle->id() || _pendingCommands.empty()) {
        // Results of other systems on the link are ignored, and so are results that arrive while
        // nothing is pending.
        return;
    }
    _handleMavResult(command, result, noReponseFromVehicle);
}

void ActionsController::_handleMavResult(MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle)
{
    if (_pendingCommands.empty()) {
        return;
    }
    if (result == MAV_RESULT_IN_PROGRESS && !noReponseFromVehicle) {
        // The vehicle is still carrying the command out; its final answer settles it.
        return;
    }
    // Both parts are needed: when the vehicle did not respond, the result value does not count as
    // an answer from it.
    const bool success = result == MAV_RESULT_ACCEPTED && !noReponseFromVehicle;
    // Maps a command number to the actions it can answer. Several actions may share a number, and
    // then each is tried; an identifier with no pending entry is simply passed over.
    switch (static_cast<int>(command)) {
    case 22:
        // Two kinds of takeoff share this command, and the vehicle's type, read when the answer
        // arrives, decides which entry is meant.
        _handleMavResultCommand(success, _vehicle && _vehicle->multiRotor() ? Action::Id::MultiRotorTakeoff
                                                                             : Action::Id::FixedWingTakeoff);
        break;
    case 34: _handleMavResultCommand(success, Action::Id::Orbit); break;
    case 35: _handleMavResultCommand(success, Action::Id::FigureEight); break;
    case 84: _handleMavResultCommand(success, Action::Id::VtolTakeoff); break;
    case 186: _handleMavResultCommand(success, Action::Id::ChangeAltitude); break;
    case 192:
        // One answer settles both if both are pending. ChangeAltitude also appears under the
        // number before, so either command can complete it.
        _handleMavResultCommand(success, Action::Id::GoTo);
        _handleMavResultCommand(success, Action::Id::ChangeAltitude);
        break;
    case 195: _handleMavResultCommand(success, Action::Id::Poi); break;
    case 400: _handleMavResultCommand(success, Action::Id::Arm); break;
    case 620: _handleMavResultCommand(success, Action::Id::VehicleHeading); break;
    case 3000:
        // The answer does not tell the direction of the transition, so both identifiers are tried.
        _handleMavResultCommand(success, Action::Id::VtolTransitionToHover);
        _handleMavResultCommand(success, Action::Id::VtolTransitionToAero);
        break;
    case 43003:
        _handleMavResultCommand(success, Action::Id::VehiclePosition);
        _handleMavResultCommand(success, Action::Id::CfovPosition);
        break;
    case 43004: _handleMavResultCommand(success, Action::Id::ChangeWind); break;
    default: break;
    }
}

// The common end for answers, flight modes and confirmed tasks. An identifier that is not pending
// is ignored, so a second event for the same command does not produce a second result.
void ActionsController::_handleMavResultCommand(bool success, Action::Id id)
{
    const auto it = _pendingCommands.find(id);
    if (it == _pendingCommands.end()) {
        return;
    }
    const QSharedPointer<ActionData> record = it->second;
    // Erased before the telemetry is told: if confirming the task makes it send
    // expectedFlightTaskConfirmed, the slot finds no entry and returns, and the success is
    // reported once.
    _pendingCommands.erase(it);
    const QSharedPointer<Telemetry> telemetry = _vehicleData ? _vehicleData->telemetry() : QSharedPointer<Telemetry>();
    if (success) {
        qCInfo(GuidedActionsLog) << "Command succeeded:" << id;
        if (telemetry) {
            const auto confirmed = telemetry->confirmExpectedFlightTask(record);
            // Not every command has a flight task to confirm, and a refusal here does not change
            // the reported success.
            if (!confirmed) {
                qCWarning(GuidedActionsLog) << "Failed to confirm expected flight task:" << confirmed.error();
            }
        }
        emit commandResult(CommandResult::Success, record);
    } else {
        qCWarning(GuidedActionsLog) << "Command failed:" << id;
        // A failed command withdraws its own expectation and leaves a task set by another command
        // in place.
        if (telemetry && telemetry->flightTask() == record) {
            qCDebug(GuidedActionsLog) << "Clearing expected action:" << id;
            telemetry->clearExpectedFlightTask();
        }
        emit commandResult(CommandResult::Failed, record);
    }
}

// For Pause, Rtl and AltitudeFlightMode the mode itself is the answer, since no command number
// above is mapped to them. An unknown mode settles nothing.
void ActionsController::_onFlightModeChanged(std::optional<Telemetry::FlightMode> mode)
{
    if (!mode) {
        return;
    }
    switch (*mode) {
    case Telemetry::FlightMode::Loiter: _handleMavResultCommand(true, Action::Id::Pause); break;
    case Telemetry::FlightMode::Rtl: _handleMavResultCommand(true, Action::Id::Rtl); break;
    case Telemetry::FlightMode::Altitude: _handleMavResultCommand(true, Action::Id::AltitudeFlightMode); break;
    default: break;
    }
}

// Settles a command because the vehicle is seen flying its task. LandApproaches depends on this
// path: neither a command number nor a flight mode is mapped to it.
void ActionsController::_onExpectedFlightTaskConfirmed(QSharedPointer<ActionData> data)
{
    if (!data || _pendingCommands.find(data->id()) == _pendingCommands.end()) {
        return;
    }
    qCDebug(GuidedActionsLog) << "Expected flight task confirmed:" << data->id();
    _handleMavResultCommand(true, data->id());
}

// ---- Readouts ----------------------------------------------------------------------

void ActionsController::_connectDisplay()
{
    if (!_vehicleData || !_vehicleData->telemetry()) {
        return;
    }
    Telemetry* telemetry = _vehicleData->telemetry().data();
    // The stored handles prevent a second connection when one action with readouts follows
    // another; a double connection would call the slot twice for one change.
    if (!_positionConnection) {
        _positionConnection =
            connect(telemetry, &Telemetry::positionChanged, this, &ActionsController::_updateDisplayDistance);
    }
    if (!_homeConnection) {
        _homeConnection =
            connect(telemetry, &Telemetry::homePositionChanged, this, &ActionsController::_updateDisplayDistance);
    }
}

void ActionsController::_disconnectDisplay()
{
    disconnect(_positionConnection);
    disconnect(_homeConnection);
    // The handles are emptied because _connectDisplay reads them to decide whether to connect
    // again.
    _positionConnection = {};
    _homeConnection = {};
}

void ActionsController::_updateDisplayDistance()
{
    _measureReadouts(true);
}

void ActionsController::_onActionPointChanged()
{
    // Marks the old numbers as outdated first. If the new point cannot be measured, for example
    // because the home position is unknown, the flag stays false and they are not taken for the
    // new point's.
    _setReadoutsMeasured(false);
    _measureReadouts(false);
}

void ActionsController::_setReadoutsMeasured(bool measured)
{
    if (_readoutsMeasured != measured) {
        _readoutsMeasured = measured;
        emit readoutsMeasuredChanged(measured);
    }
}

// Telemetry drives the readouts at most every 250 ms; a measure the operator's own
// change asks for (a new action, a moved point) comes at once and leaves the telemetry's
// throttle as it was.
void ActionsController::_measureReadouts(bool throttled)
{
    if (!_action || !_vehicle || !_vehicleData || !_vehicleData->telemetry()) {
        return;
    }
    const auto& telemetry = _vehicleData->telemetry();
    // Both positions have to be known, even though the home position serves just one of the
    // readouts.
    if (!telemetry->homePosition() || !telemetry->position()) {
        return;
    }
    // The timer is invalid until its first restart, so the first telemetry update is measured
    // without waiting.
    if (throttled && _distanceThrottle.isValid() && !_distanceThrottle.hasExpired(250)) {
        return;
    }
    const auto data = _action->data().dynamicCast<GeoActionData>();
    // Without a point (the operator has not chosen it yet) there is nothing to measure:
    // an invalid coordinate would read as 0 m away.
    if (!data || !data->coordinate().isValid()) {
        return;
    }
    // Restarted only after the data proved usable, so an attempt without a point does not use up
    // the interval.
    if (throttled) {
        _distanceThrottle.restart();
    }
    _setDistanceToHome(data);

    // On station, travel distance and time are zero and the rest is skipped. The station time is
    // still refreshed, because the battery keeps draining.
    if (_performingAction(data)) {
        if (_timeToEntryPoint != TimeData(0)) {
            _timeToEntryPoint = 0;
            emit timeToEntryPointChanged();
        }
        if (_distanceToEntryPoint != 0.0) {
            _distanceToEntryPoint = 0.0;
            emit distanceToEntryPointChanged();
        }
        _setStationTime(TimeData(0));
        _setReadoutsMeasured(true);
        return;
    }
    const QGeoCoordinate& vehicle = *telemetry->position();
    const QGeoCoordinate& target = data->coordinate();
    const double radius = _getActionRadius(data);
    const double azimuth = vehicle.azimuthTo(target);
    // The negative distance steps back from the centre toward the vehicle, to the near side of the
    // circle. At 500 m from the centre of a 100 m circle the entry lies about 400 m ahead. At 60
    // m, inside the circle, it lies about 40 m behind the vehicle.
    QGeoCoordinate entry = target.atDistanceAndAzimuth(-radius, azimuth);
    entry.setAltitude(target.altitude());
    const DistanceData distance(vehicle.distanceTo(entry));
    // Positive when the vehicle has to climb. The distance above is horizontal only, as distanceTo
    // leaves altitude out.
    const DistanceData height(target.altitude() - vehicle.altitude());
    if (distance != _distanceToEntryPoint) {
        _distanceToEntryPoint = distance;
        emit distanceToEntryPointChanged();
    }
    _updateDisplayTime(height, distance);
    _setReadoutsMeasured(true);
}

void ActionsController::_setDistanceToHome(const QSharedPointer<GeoActionData>& data)
{
    if (!_vehicleData || !_vehicleData->telemetry()) {
        qCWarning(GuidedActionsLog) << "_setDistanceToHome" << "cannot set distance to home, vehicle point null";
        return;
    }
    const auto& home = _vehicleData->telemetry()->homePosition();
    // Measured from the action's point, not from the vehicle. NaN stands for a home position that
    // is present but invalid.
    const DistanceData distance(home && home->isValid() ? data->coordinate().distanceTo(*home)
                                                        : std::numeric_limits<double>::quiet_NaN());
    if (distance != _distanceToHome) {
        _distanceToHome = distance;
        emit distanceToHomeChanged();
    }
}

// Zero for actions without a circle, such as GoTo, which makes the entry point the target itself.
// Identifier and record type must both match before a radius is read.
float ActionsController::_getActionRadius(const QSharedPointer<GeoActionData>& data) const
{
    if (!data) {
        return 0.0f;
    }
    if (data->id() == Action::Id::Orbit) {
        if (const auto orbit = data.dynamicCast<OrbitData>()) {
            return orbit->radius();
        }
    }
    if (data->id() == Action::Id::FigureEight) {
        if (const auto figureEight = data.dynamicCast<FigureEightData>()) {
            return figureEight->radius();
        }
    }
    return 0.0f;
}

bool ActionsController::_performingAction(const QSharedPointer<GeoActionData>& data) const
{
    if (!data) {
        qCWarning(GuidedActionsLog) << "_performingAction" << "action null pointer";
        return false;
    }
    if (!_vehicleData || !_vehicleData->telemetry() || !_vehicleData->telemetry()->position()) {
        qCWarning(GuidedActionsLog) << "_performingAction" << "vehicle null pointer";
        return false;
    }
    const QGeoCoordinate& vehicle = *_vehicleData->telemetry()->position();
    // On the action's circle: a vehicle inside an orbit is as far from its entry point
    // as one outside it.
    const double horizontal = std::abs(vehicle.distanceTo(data->coordinate()) - _getActionRadius(data));
    const double vertical = std::abs(vehicle.altitude() - data->coordinate().altitude());
    // Both tolerances are 2 m. A point without altitude makes the vertical difference NaN, the
    // comparison fails and the action does not count as being flown.
    return horizontal <= 2.0 && vertical <= 2.0;
}

// Needs vehicle data; the caller has checked it. Horizontal and vertical travel are taken to
// happen at the same time, so the longer one counts: 900 m at 15 m/s takes 60 s, a climb of 100 m
// at 2 m/s takes 50 s, and the readout is 60 s.
void ActionsController::_updateDisplayTime(const DistanceData& altitudeDifference, const DistanceData& distance)
{
    double speed = 0.0;
    if (const auto defaultSpeed = _vehicleData->defaultSpeed()) {
        speed = defaultSpeed->value;
    }
    double rate = 0.0;
    const auto verticalRate =
        altitudeDifference < 0.0 ? _vehicleData->defaultSinkRate() : _vehicleData->defaultClimbRate();
    if (verticalRate && *verticalRate) {
        rate = **verticalRate;
    }
    // A distance that is not a number (a point without altitude) counts as no time.
    qint64 horizontal = 0;
    // Guards the division: an unknown speed stays at zero and adds no time, so the vertical part
    // alone decides.
    if (speed > 0.0 && std::isfinite(speed)) {
        horizontal = wholeSeconds(distance.getData() / speed).value_or(0);
    }
    qint64 vertical = 0;
    if (rate > 0.0 && std::isfinite(rate)) {
        vertical = wholeSeconds(std::abs(altitudeDifference.getData()) / rate).value_or(0);
    }
    const TimeData time(std::max(horizontal, vertical));
    if (time != _timeToEntryPoint) {
        _timeToEntryPoint = time;
        emit timeToEntryPointChanged();
    }
    _setStationTime(time);
}

void ActionsController::_setStationTime(const TimeData& timeToEntryPoint)
{
    if (!_vehicleData) {
        qCWarning(GuidedActionsLog) << "_setStationTime" << "cannot set station time, vehicle point null";
        return;
    }
    const auto battery = _vehicleData->batteryRemainingTime();
    const auto safeReturn = _vehicleData->safeReturnTime();
    // When either time is unknown, the last station time is kept.
    if (!battery || !*battery || !safeReturn || !*safeReturn) {
        return;
    }
    const auto margin = wholeSeconds(**battery - **safeReturn);
    if (!margin) {
        return;
    }
    // What is left at the target after reserving the way home: 1200 s of battery less 300.5 s for
    // the return gives 899 whole seconds, and 60 s of travel leave 839. The value is not clamped
    // and turns negative when the battery does not cover the plan.
    const TimeData station(*margin - timeToEntryPoint.getData());
    if (station != _stationTime) {
        _stationTime = station;
        emit stationTimeChanged();
    }
}

} // namespace guided_actions
