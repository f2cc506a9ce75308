/*
 * Drives follow mode as a state machine fed by signals of the gimbal, the telemetry and the
 * actions controllers. Initializing sets up an orbit in the shared controller; enabling keeps its
 * altitude and radius, drops that action and starts the update cycle. From then on a data change
 * or the end of the minimum interval leads to _initializeAction, which builds an orbit in a second
 * controller, and _onActionStateChanged confirms it once it is complete and any enabled terrain
 * check has passed. The lock state gates these steps. The adapter at the end links the controller
 * to the user interface.
 */
#include "FollowController.h"

#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/GuidedActionsMessages.h"
#include "GuidedActions/Ports/Gimbal.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/VehicleData.h"
#include "Utility/EnumUtils.h"

#include <cmath>

namespace guided_actions {

namespace {

// Degrees, seen from the vehicle: a larger swing of the view counts as a new target, so the filter
// jumps there instead of gliding across.
constexpr double kResetBearingChange = 60.0;
// Metres, used while no follow distance is set, as during the first set-up.
constexpr double kDefaultMaxFollowDistance = 2000.0;
// Once the orbit radius is known the limit scales with it: a follow distance of 300 m allows
// targets up to 1200 m from the vehicle.
constexpr double kMaxFollowDistanceFactor = 4.0;
// Metres between the centre of the orbit being flown and the new coordinate; smaller moves do not
// lead to a new orbit.
constexpr double kUpdateThreshold = 20.0;

// valueToKey gives a null pointer for a value the enum does not declare, hence the fallback text.
// E has to be registered with Q_ENUM.
template <typename E>
QString keyOf(E value)
{
    const char* key = QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value));
    return QString::fromLatin1(key ? key : "Unknown");
}

QString lockText(const std::optional<FollowController::LockState>& lock)
{
    return lock ? keyOf(*lock) : QStringLiteral("nullopt");
}

// The difference of two bearings folded into [-180, 180]: 359 and 1 degrees are 2 apart.
double bearingChange(double a, double b)
{
    // fmod keeps the sign of b - a and stays below 360 in size, so one correction is enough: from
    // 350 to 10 gives -340, then 20; from 10 to 350 gives 340, then -20.
    double d = std::fmod(b - a, 360.0);
    if (d > 180.0) {
        d -= 360.0;
    } else if (d < -180.0) {
        d += 360.0;
    }
    return d;
}

} // namespace

// Checks the arguments, then creates a second ActionsController. Follow orbits are built in that
// one, so they do not overwrite the action the operator sets up in the shared one.
Result<QSharedPointer<FollowController>> FollowController::createShared(
    const QSharedPointer<VehicleData>& vehicleData, const QSharedPointer<AppSettingsData>& appSettings,
    const QSharedPointer<ActionsController>& shared, Milliseconds minFollowUpdateInterval,
    Milliseconds followLossDisableTimeout, double filterGain)
{
    if (!vehicleData) {
        return fail(Error::Code::VehicleDataIsNull);
    }
    if (!shared) {
        return fail(Error::Code::ActionsControllerIsNull);
    }
    // A NaN gain would turn the filtered latitude and longitude into NaN with the first update.
    if (std::isnan(filterGain)) {
        return fail(Error::Code::ValueIsNan);
    }
    auto own = ActionsController::createShared(vehicleData, appSettings, true);
    if (!own) {
        qCCritical(GuidedActionsLog) << "createShared" << "failed to create actions controller" << own.error();
        return tl::make_unexpected(own.error());
    }
    return QSharedPointer<FollowController>(new FollowController(vehicleData->telemetry(), appSettings, shared, *own,
                                                                 minFollowUpdateInterval, followLossDisableTimeout,
                                                                 filterGain));
}

// The gimbal is fetched once, here. Without telemetry there is none, and the controller then stays
// locked with NoGimbal.
FollowController::FollowController(const QSharedPointer<Telemetry>& telemetry,
                                   const QSharedPointer<AppSettingsData>& appSettings,
                                   const QSharedPointer<ActionsController>& shared,
                                   const QSharedPointer<ActionsController>& own, Milliseconds minFollowUpdateInterval,
                                   Milliseconds followLossDisableTimeout, double filterGain)
    : _telemetry(telemetry), _gimbal(telemetry ? telemetry->gimbal() : QSharedPointer<Gimbal>()),
      _appSettings(appSettings), _actionsController(shared), _followActionsController(own),
      _minFollowUpdateInterval(minFollowUpdateInterval), _followLossDisableTimeout(followLossDisableTimeout),
      _filterGain(filterGain), _coordinateFilter(filterGain)
{
    // This timer spaces the orbits: it is started by enable and after a confirmed orbit, and
    // _initializeAction issues nothing while it runs.
    _initializeActionTimer.setSingleShot(true);
    _initializeActionTimer.setInterval(static_cast<int>(_minFollowUpdateInterval.count()));
    connect(&_initializeActionTimer, &QTimer::timeout, this, &FollowController::_initializeActionTimeout);
    // These three share one timeout. Single shot matters to _updateLockState: Qt stops such a
    // timer before it emits timeout, so isActive is already false in the slot and the wait reads
    // as over.
    for (QTimer* timer : {&_cfovLossTimer, &_poiLossTimer, &_terrainWaitTimer}) {
        timer->setSingleShot(true);
        timer->setInterval(static_cast<int>(_followLossDisableTimeout.count()));
    }
    connect(&_cfovLossTimer, &QTimer::timeout, this, &FollowController::_onCfovLossTimeout);
    connect(&_poiLossTimer, &QTimer::timeout, this, &FollowController::_onPoiLossTimeout);
    connect(&_terrainWaitTimer, &QTimer::timeout, this, &FollowController::_onTerrainWaitTimeout);
    // The data signals are connected later, in _setState, so the lock state is computed once here
    // to give callers a real value before follow mode starts.
    _updateLockState();
}

bool FollowController::_poiSelected() const
{
    return _gimbal && _gimbal->systemMode() && _gimbal->systemMode()->type == SystemMode::Poi;
}

// The first check that fails names the lock, so a missing gimbal hides a wrong flight mode. The
// lock clears only if the gimbal is online, the flight mode is Loiter, the gimbal mode gives a
// target, no mode change is awaited and the target's coordinate is there.
void FollowController::_updateLockState()
{
    if (!_gimbal || !_gimbal->online()) {
        _setLockState(LockState::NoGimbal);
        return;
    }
    if (!_telemetry || !_telemetry->flightMode()) {
        _setLockState(LockState::Disarmed);
        return;
    }
    if (*_telemetry->flightMode() != Telemetry::FlightMode::Loiter) {
        _setLockState(LockState::ForbiddenFlightMode);
        return;
    }
    const auto& mode = _gimbal->systemMode();
    if (!mode) {
        // An empty mode is Unknown, which ends a running follow, unless a switch is expected; then
        // it is just a wait.
        _setLockState(_expectedGimbalMode ? LockState::WaitingForGimbalMode : LockState::Unknown);
        return;
    }
    bool poi = false;
    // Point of interest mode follows the PoI coordinate; Track and the mode named GRR follow the
    // centre of the camera view. Other modes give no target.
    if (mode->type == SystemMode::Poi) {
        poi = true;
    } else if (mode->type == SystemMode::Track || mode->name == QStringLiteral("GRR")) {
        poi = false;
    } else {
        _setLockState(LockState::ForbiddenGimbalMode);
        return;
    }
    // Between the arrival of a PoI and the change of the gimbal mode, the old mode's coordinate is
    // not used: it would start an orbit around the spot being left.
    if (_expectedGimbalMode) {
        _setLockState(LockState::WaitingForGimbalMode);
        return;
    }
    const bool present = poi ? _gimbal->poiCoordinate().has_value() : _gimbal->cfovCoordinate().has_value();
    if (present) {
        _setLockState(std::nullopt);
        return;
    }
    // The loss timer of the chosen source tells a short gap from a loss. While it runs, a running
    // follow survives; without it the lock is NoFollowCoordinate and follow ends.
    const bool waiting = poi ? _poiLossTimer.isActive() : _cfovLossTimer.isActive();
    _setLockState(waiting ? LockState::WaitingForFollowCoordinate : LockState::NoFollowCoordinate);
}

void FollowController::_setLockState(const std::optional<LockState>& lockState)
{
    if (lockState == _lockState) {
        return;
    }
    qCInfo(GuidedActionsLog) << "Lock state changed:" << lockText(_lockState) << "->" << lockText(lockState);
    // Stored before the signal goes out, so a slot that asks for the lock state sees the new
    // value.
    _lockState = lockState;
    emit lockStateChanged(lockState);
}

// The one place where the state changes, together with the work tied to it: data signals are
// connected on leaving Disabled and dropped on returning. Setting the current state again does
// nothing, which lets _initializeFollow call this on repeated passes.
void FollowController::_setState(State state)
{
    if (state == _state) {
        return;
    }
    qCDebug(GuidedActionsLog) << "state changed:" << keyOf(_state) << "->" << keyOf(state);
    _previousState = _state;
    _state = state;
    // Stays true when a new set-up is opened over a running follow (Enabled, then Initializing),
    // so orbits are still issued meanwhile. From Disabled to Initializing it is false.
    _following = state == State::Enabled || (state == State::Initializing && _previousState == State::Enabled);
    // The set-up in the shared controller is over in both states, so the next one has to be built
    // anew.
    if (state == State::Enabled || state == State::Disabled) {
        _uiActionInitialized = false;
    }
    if (state == State::Disabled) {
        _disconnectData();
        // An orbit still waiting for its terrain verdict no longer reaches this object.
        disconnect(_followActionsController.data(), nullptr, this, nullptr);
        // Coming from Enabled there is no open set-up, so whatever the shared controller holds is
        // left alone.
        if (_previousState == State::Initializing) {
            _actionsController->discard();
        }
        _dataConnected = false;
        _followCoordinate.reset();
        _followAltitude.reset();
        _followDistance.reset();
        // Makes the next session take its first coordinate without the threshold test and restart
        // the filter.
        _forceFollowUpdate = true;
        _initializeActionTimer.stop();
        _cfovLossTimer.stop();
        _poiLossTimer.stop();
        _terrainWaitTimer.stop();
    } else if (!_dataConnected) {
        _connectData();
        _dataConnected = true;
        emit stateChanged(_state);
        // Signals only tell of later changes, so the data already there is evaluated now; this
        // also clears a gimbal mode expected in an earlier session. It can change the state again,
        // so it comes after the signal for this change, and the return avoids a second signal.
        _onSystemModeChanged();
        return;
    }
    emit stateChanged(_state);
}

void FollowController::_connectData()
{
    // The connection handles are kept so that _disconnectData can remove just these.
    if (_telemetry) {
        _dataConnections << connect(_telemetry.data(), &Telemetry::flightModeChanged, this,
                                    &FollowController::_onDataChanges, Qt::UniqueConnection);
    }
    if (_gimbal) {
        Gimbal* g = _gimbal.data();
        _dataConnections << connect(g, &Gimbal::onlineChanged, this, &FollowController::_onDataChanges,
                                    Qt::UniqueConnection)
                         << connect(g, &Gimbal::systemModeChanged, this, &FollowController::_onSystemModeChanged,
                                    Qt::UniqueConnection)
                         << connect(g, &Gimbal::poiCoordinateChanged, this, &FollowController::_onPoiCoordinateChanged,
                                    Qt::UniqueConnection)
                         << connect(g, &Gimbal::cfovCoordinateChanged, this,
                                    &FollowController::_onCfovCoordinateChanged, Qt::UniqueConnection);
    }
}

void FollowController::_disconnectData()
{
    for (const auto& c : _dataConnections) {
        disconnect(c);
    }
    _dataConnections.clear();
}

// ---- Operations --------------------------------------------------------------------

Result<void> FollowController::initialize()
{
    qCDebug(GuidedActionsLog) << "Initialize";
    return _initializeFollow();
}

// Starts the set-up or moves it on; _onDataChanges calls it repeatedly, and _uiActionInitialized
// keeps the action from being built twice. While locked it returns success and stays in
// Initializing, so the set-up goes on when the lock clears.
Result<void> FollowController::_initializeFollow()
{
    qCDebug(GuidedActionsLog) << "_initializeFollow";
    // On the way out of Disabled this connects the data and, if nothing is locked, runs this
    // method once more from within. When that inner pass succeeds, the outer one finds
    // _uiActionInitialized set and has nothing left to build.
    _setState(State::Initializing);
    _updateLockState();
    if (_lockState) {
        qCDebug(GuidedActionsLog) << "_initializeFollow" << "locked:" << lockText(_lockState);
        return {};
    }
    if (!_uiActionInitialized) {
        const auto initialized = _actionsController->initialize(Action::Id::Orbit, true, true, false);
        if (!initialized) {
            qCCritical(GuidedActionsLog) << "Failed to initialize action:" << initialized.error();
            _disable(QString());
            return tl::make_unexpected(initialized.error());
        }
        // A result of false is no error here: the target lies within the threshold, and the set-up
        // uses the coordinate already held.
        const auto updated = _updateFollowCoordinate();
        if (!updated) {
            qCCritical(GuidedActionsLog) << "Failed to set follow coordinate:" << updated.error();
            _disable(QString());
            return tl::make_unexpected(updated.error());
        }
        if (_followCoordinate) {
            const auto set = _actionsController->setActionCoordinate(*_followCoordinate);
            if (!set) {
                qCCritical(GuidedActionsLog) << "Failed to set action coordinate:" << set.error();
                _disable(QString());
                return set;
            }
        }
        _uiActionInitialized = true;
    }
    return {};
}

// Turns the operator's set-up into a running follow. The action is not confirmed: its altitude and
// radius are copied, it is discarded, and orbits then come from _initializeAction. The checks come
// before the discard, so a refusal leaves the set-up open.
Result<void> FollowController::enable()
{
    // The operator's confirmation holds only while every precondition does and the
    // orbit set up is clear of the terrain.
    _updateLockState();
    if (_lockState) {
        qCWarning(GuidedActionsLog) << "enable" << "locked:" << lockText(_lockState);
        return fail(Error::Code::FollowControllerLocked);
    }
    if (_actionsController->terrainCollisionChecksEnabled() && !_actionsController->terrainCollisionFree()) {
        qCWarning(GuidedActionsLog) << "enable" << "orbit not clear of the terrain";
        return fail(Error::Code::TerrainError);
    }
    const auto altitude = _actionsController->actionAltitude();
    if (!altitude) {
        qCWarning(GuidedActionsLog) << "enable" << "follow altitude is null";
        return fail(Error::Code::FollowAltitudeUnavailable);
    }
    const auto radius = _actionsController->actionRadius();
    if (!radius) {
        qCWarning(GuidedActionsLog) << "enable" << "follow distance is null";
        return fail(Error::Code::FollowDistanceUnavailable);
    }
    _actionsController->discard();
    // The first follow orbit has to be issued even if the vehicle already orbits near that spot.
    _forceFollowUpdate = true;
    // The first orbit then comes from this timer's timeout. An interval of zero means no spacing,
    // and the next data change brings the orbit.
    if (_minFollowUpdateInterval.count() > 0) {
        _initializeActionTimer.start();
    }
    qCInfo(GuidedActionsLog) << "Enabled";
    QString altitudeText = QStringLiteral("nullopt");
    if (*altitude) {
        altitudeText.clear();
        QDebug(&altitudeText) << **altitude;
    }
    qCDebug(GuidedActionsLog).noquote() << "Follow altitude and distance:" << altitudeText << *radius;
    // Both are stored before the state change, so that slots of stateChanged find them in place.
    _followAltitude = *altitude;
    _followDistance = *radius;
    _setState(State::Enabled);
    return {};
}

// Cancels a set-up and returns true only if one was open. A set-up opened over a running follow
// goes back to Enabled with the old altitude and distance; a first one ends in Disabled.
bool FollowController::discard()
{
    qCDebug(GuidedActionsLog) << "Discard";
    _actionsController->discard();
    if (_state != State::Initializing) {
        return false;
    }
    _setState(_following ? State::Enabled : State::Disabled);
    return true;
}

void FollowController::disable()
{
    qCDebug(GuidedActionsLog) << "Disable";
    _disable(QString());
}

// An empty reason ends follow mode without a message to the operator, as for the operator's own
// request or a failure that is just logged.
void FollowController::_disable(const QString& reason)
{
    _setState(State::Disabled);
    if (!reason.isEmpty()) {
        showWarningMessage(QStringLiteral("Follow mode disabled: ") + reason);
    }
}

// ---- Reactions ---------------------------------------------------------------------

void FollowController::_onDataChanges()
{
    // Data signals and loss timers end up here. The lock has to be fresh first, since the
    // decisions below read it: end follow, move the set-up on, or issue an orbit.
    _updateLockState();
    if (_following && _lockState) {
        const QString text = enum_utils::toPrettyString(*_lockState);
        qCDebug(GuidedActionsLog) << "_onDataChanges" << "lock engaged while controller enabled:" << text;
        // Waiting locks leave follow on for the time being. Example: the centre of the view is
        // lost, _cfovLossTimer starts and the lock is WaitingForFollowCoordinate. If no coordinate
        // returns, the timeout leads here again, the lock is NoFollowCoordinate and the default
        // case disables.
        switch (*_lockState) {
        case LockState::WaitingForGimbalMode:
        case LockState::WaitingForFollowCoordinate:
            return;
        case LockState::Unknown:
            qCCritical(GuidedActionsLog) << "_onDataChanges" << "unknown lock state:" << text;
            _disable(QString());
            return;
        default:
            _disable(text);
            return;
        }
    }
    if (_state == State::Initializing) {
        if (_following || !_lockState) {
            const auto step = _initializeFollow();
            if (!step) {
                qCDebug(GuidedActionsLog) << "_onDataChanges" << "initialize follow failed:" << step.error();
            }
        } else {
            // A lock while following was handled above, so this one belongs to a first set-up. The
            // action is dropped but the state stays Initializing, and _initializeFollow builds the
            // action again once the lock clears.
            _uiActionInitialized = false;
            _actionsController->discard();
            return;
        }
    }
    // _initializeAction does nothing unless following, so a first set-up passes through here
    // without issuing an orbit.
    if (!_lockState) {
        const auto action = _initializeAction();
        if (!action) {
            qCDebug(GuidedActionsLog) << "_onDataChanges" << "initialize action failed:" << action.error();
        }
    }
}

// A PoI coordinate that arrives while the gimbal is in another mode announces a switch to PoI
// mode. Remembering it locks the controller as WaitingForGimbalMode until a mode change or the
// loss of the PoI clears it.
void FollowController::_onPoiCoordinateChanged()
{
    if (_gimbal && _gimbal->poiCoordinate()) {
        _poiLossTimer.stop();
        if (_gimbal->systemMode() && _gimbal->systemMode()->type != SystemMode::Poi) {
            _expectedGimbalMode = SystemMode::Poi;
        }
    } else {
        qCDebug(GuidedActionsLog) << "_onPoiCoordinateChanged" << "start poi loss timer";
        _expectedGimbalMode.reset();
        // Started before _onDataChanges, which reads isActive to choose between waiting and loss.
        _poiLossTimer.start();
    }
    _onDataChanges();
}

// The timer also starts while a PoI is followed; that is harmless to the follow, since
// _updateLockState looks just at the timer of the source in use.
void FollowController::_onCfovCoordinateChanged()
{
    if (_gimbal && _gimbal->cfovCoordinate()) {
        _cfovLossTimer.stop();
    } else {
        qCDebug(GuidedActionsLog) << "_onCfovCoordinateChanged" << "start cfov loss timer";
        _cfovLossTimer.start();
    }
    _onDataChanges();
}

// A reported mode ends the wait for the expected one, whichever mode it is, and this has to happen
// before the lock is computed.
void FollowController::_onSystemModeChanged()
{
    _expectedGimbalMode.reset();
    _onDataChanges();
}

// No decision is made here: the timer has stopped, and _updateLockState reads that as the loss.
void FollowController::_onCfovLossTimeout()
{
    qCDebug(GuidedActionsLog) << "CFoV coordinate timed out";
    _onDataChanges();
}

void FollowController::_onPoiLossTimeout()
{
    qCDebug(GuidedActionsLog) << "POI coordinate timed out";
    _onDataChanges();
}

// Changes that came while the interval ran were dropped, not queued. Example: with 1000 ms,
// changes at 200 and 700 ms issue nothing, and at 1000 ms this takes the coordinate the gimbal has
// at that moment.
void FollowController::_initializeActionTimeout()
{
    const auto action = _initializeAction();
    if (!action) {
        qCCritical(GuidedActionsLog) << "_initializeActionTimeout" << "update failed:" << action.error();
    }
}

// Issues the next follow orbit if one is due. An early return with success means nothing to do
// now; a later data change or the timer tries again.
Result<void> FollowController::_initializeAction()
{
    if (!_following) {
        qCDebug(GuidedActionsLog) << "_initializeAction" << "not following";
        return {};
    }
    if (_initializeActionTimer.isActive()) {
        return {};
    }
    if (_lockState) {
        qCInfo(GuidedActionsLog) << "Locked:" << lockText(_lockState);
        return {};
    }
    if (!_followAltitude) {
        qCCritical(GuidedActionsLog) << "_initializeAction" << "follow altitude is null";
        _disable(QString());
        return fail(Error::Code::FollowAltitudeUnavailable);
    }
    if (!_followDistance) {
        qCCritical(GuidedActionsLog) << "_initializeAction" << "follow distance is null";
        _disable(QString());
        return fail(Error::Code::FollowDistanceUnavailable);
    }
    if (!_gimbal || (!_gimbal->poiCoordinate() && !_gimbal->cfovCoordinate())) {
        qCDebug(GuidedActionsLog) << "_initializeAction" << "waiting for poi or cfov coordinate";
        return {};
    }
    // A failure here leaves follow on, unlike those further down: it may come from data that is
    // back with the next change.
    const auto updated = _updateFollowCoordinate();
    if (!updated) {
        qCDebug(GuidedActionsLog) << "_initializeAction" << "update follow coordinate failed:" << updated.error();
        return tl::make_unexpected(updated.error());
    }
    if (!*updated) {
        qCDebug(GuidedActionsLog) << "_initializeAction" << "follow coordinate did not change";
        return {};
    }
    // An orbit that cannot be built completely ends follow mode: the four steps below share this
    // way out, which logs, disables and passes the error on.
    auto failed = [this](const char* text, const util::Error& error) -> Result<void> {
        qCCritical(GuidedActionsLog) << text << error;
        _disable(QString());
        return tl::make_unexpected(error);
    };
    if (const auto r = _followActionsController->initialize(Action::Id::Orbit); !r) {
        return failed("Failed to initialize action:", r.error());
    }
    if (const auto r = _followActionsController->setActionAltitude(*_followAltitude); !r) {
        return failed("Failed to set action altitude:", r.error());
    }
    if (const auto r = _followActionsController->setActionCoordinate(*_followCoordinate); !r) {
        return failed("Failed to set action coordinate:", r.error());
    }
    if (const auto r = _followActionsController->setActionRadius(static_cast<float>(*_followDistance)); !r) {
        return failed("Failed to set action radius:", r.error());
    }
    // UniqueConnection, because an orbit still waiting for its terrain verdict may be replaced by
    // a new one while the connections of the former are in place.
    connect(_followActionsController.data(), &ActionsController::actionStateChanged, this,
            &FollowController::_onActionStateChanged, Qt::UniqueConnection);
    connect(_followActionsController.data(), &ActionsController::terrainCollisionStateChanged, this,
            &FollowController::_onActionStateChanged, Qt::UniqueConnection);
    // The action may have completed during the setters above, before the connections existed, so
    // its state is checked once directly.
    _onActionStateChanged();
    return {};
}

// Confirms the follow orbit when it is ready. It listens to both the action state and the terrain
// verdict, since either may come last.
void FollowController::_onActionStateChanged()
{
    if (!_following || _followActionsController->actionState() != Action::State::Complete) {
        return;
    }
    if (_followActionsController->terrainCollisionChecksEnabled()) {
        const auto state = _followActionsController->terrainCollisionState();
        qCDebug(GuidedActionsLog) << "Terrain collision state:" << keyOf(state);
        switch (state) {
        case TerrainCollisionModel::State::None:
        case TerrainCollisionModel::State::InProgress:
            // The verdict may never come: the wait is bounded.
            if (!_terrainWaitTimer.isActive()) {
                // Not restarted while it runs: repeated signals or a replaced orbit would
                // otherwise keep pushing the deadline back.
                _terrainWaitTimer.start();
            }
            return;
        case TerrainCollisionModel::State::Collision:
        case TerrainCollisionModel::State::TerrainError:
            // A terrain error is treated like a collision: without a clear verdict the orbit is
            // not flown.
            _disable(QStringLiteral("terrain collision detected"));
            return;
        case TerrainCollisionModel::State::CollisionFree:
            break;
        }
    }
    _terrainWaitTimer.stop();
    // The connections stay in place if this fails, so a later state change tries again.
    const auto confirmed = _followActionsController->confirm();
    if (!confirmed) {
        qCWarning(GuidedActionsLog) << "_onActionStateChanged" << "confirm failed:" << confirmed.error();
        return;
    }
    if (_minFollowUpdateInterval.count() > 0) {
        _initializeActionTimer.start();
    }
    qCInfo(GuidedActionsLog) << "Action confirmed";
    // The confirmed action may go on changing state, which could otherwise confirm it a second
    // time. _initializeAction connects again for the next orbit.
    disconnect(_followActionsController.data(), &ActionsController::actionStateChanged, this,
               &FollowController::_onActionStateChanged);
    disconnect(_followActionsController.data(), &ActionsController::terrainCollisionStateChanged, this,
               &FollowController::_onActionStateChanged);
}

void FollowController::_onTerrainWaitTimeout()
{
    // Running out of time ends follow mode; an orbit without a terrain verdict is not confirmed.
    if (_following && _followActionsController->action()) {
        _disable(QStringLiteral("terrain data not available"));
    }
}

// ---- Follow coordinate -------------------------------------------------------------

Result<QGeoCoordinate> FollowController::_getFollowCoordinate(bool resetFilter)
{
    // A point of interest is taken unfiltered; the centre of the view is smoothed and held within
    // a maximum distance of the vehicle. resetFilter drops the smoothing history.
    if (!_gimbal || !_gimbal->systemMode()) {
        qCDebug(GuidedActionsLog) << "_getFollowCoordinate" << "no gimbal mode";
        return fail(Error::Code::GimbalModeUnavailable);
    }
    if (!_telemetry || !_telemetry->position()) {
        qCDebug(GuidedActionsLog) << "_getFollowCoordinate" << "Disabling follow: invalid vehicle position";
        return fail(Error::Code::VehiclePositionUnavailable);
    }
    if (!_gimbal->poiCoordinate() && !_gimbal->cfovCoordinate()) {
        qCDebug(GuidedActionsLog) << "_getFollowCoordinate" << "no poi and cfov coordinate";
        return fail(Error::Code::PoiAndCfovUnavailable);
    }
    const QGeoCoordinate& vehicle = *_telemetry->position();
    QGeoCoordinate candidate;
    if (_poiSelected()) {
        qCDebug(GuidedActionsLog) << "_getFollowCoordinate" << "using PoI coordinate";
        // Makes a later return to the camera view start from its first sample, not from where the
        // view was before the PoI.
        _coordinateFilter.invalidate();
        candidate = _gimbal->poiCoordinate() ? *_gimbal->poiCoordinate() : QGeoCoordinate();
    } else {
        qCDebug(GuidedActionsLog) << "_getFollowCoordinate" << "using CFoV coordinate";
        const auto& cfov = _gimbal->cfovCoordinate();
        if (!cfov || !cfov->isValid()) {
            qCDebug(GuidedActionsLog) << "_getFollowCoordinate" << "Disabling follow: invalid coordinates";
            return fail(Error::Code::CfovCoordinateInvalid);
        }
        if (!_coordinateFilter.coordinate().isValid() || resetFilter) {
            _coordinateFilter.reset(*cfov);
        } else {
            // With the filter at a bearing of 10 degrees, a sample at 80 differs by 70 and resets
            // it, while one at 50 differs by 40 and is smoothed.
            const double change =
                bearingChange(vehicle.azimuthTo(_coordinateFilter.coordinate()), vehicle.azimuthTo(*cfov));
            if (std::abs(change) > kResetBearingChange) {
                _coordinateFilter.reset(*cfov);
            } else {
                _coordinateFilter.update(*cfov);
            }
        }
        candidate = _coordinateFilter.coordinate();
        const double maximum =
            _followDistance ? kMaxFollowDistanceFactor * *_followDistance : kDefaultMaxFollowDistance;
        // With a follow distance of 300 m, a target at 1500 m is pulled in to 1200 m on the same
        // bearing. The new point takes the vehicle's altitude.
        if (vehicle.distanceTo(candidate) > maximum) {
            qCDebug(GuidedActionsLog) << "_getFollowCoordinate" << "limit max distance to" << maximum << "m";
            candidate = vehicle.atDistanceAndAzimuth(maximum, vehicle.azimuthTo(candidate));
            // Moves the filter to the limit too; otherwise the next samples would be blended with
            // the point far out.
            _coordinateFilter.reset(candidate);
        }
    }
    // Also catches PoI mode without a PoI coordinate, where the candidate was left empty.
    if (!candidate.isValid()) {
        qCDebug(GuidedActionsLog) << "_getFollowCoordinate" << "Disabling follow: invalid follow coordinate";
        return fail(Error::Code::CoordinateInvalid);
    }
    return candidate;
}

Result<bool> FollowController::_updateFollowCoordinate()
{
    // Gives true if a new orbit is due and false if the target is too near the one being flown.
    // The filter takes in the view's sample in both cases, so a slow drift still adds up until it
    // passes the threshold.
    const auto coordinate = _getFollowCoordinate(_forceFollowUpdate);
    if (!coordinate) {
        qCDebug(GuidedActionsLog) << "_updateFollowCoordinate" << "failed to get follow coordinate:"
                                  << coordinate.error();
        return tl::make_unexpected(coordinate.error());
    }
    if (!_forceFollowUpdate && _followCoordinate && _telemetry) {
        // The reference is the orbit the telemetry reports, not the last coordinate set here: a
        // target 15 m from its centre gives false, one 25 m away a new orbit. If the vehicle flies
        // no orbit, the cast is null and the update goes ahead.
        const auto orbit = _telemetry->flightTask().dynamicCast<OrbitData>();
        if (orbit && orbit->coordinate().isValid()) {
            const double distance = orbit->coordinate().distanceTo(*coordinate);
            if (distance < kUpdateThreshold) {
                qCDebug(GuidedActionsLog) << "_updateFollowCoordinate"
                                          << "not updating, distance below update threshold:" << distance;
                return false;
            }
        }
    }
    const auto set = _setFollowCoordinate(*coordinate);
    if (!set) {
        qCCritical(GuidedActionsLog) << "Failed to set follow coordinate:" << set.error();
        return tl::make_unexpected(set.error());
    }
    // Cleared after a success alone, so a failed attempt is forced again the next time.
    _forceFollowUpdate = false;
    return true;
}

Result<void> FollowController::_setFollowCoordinate(const std::optional<QGeoCoordinate>& value)
{
    // A QGeoCoordinate without an altitude holds NaN there, so 2D points are refused. An empty
    // value passes and clears the coordinate.
    if (value && (std::isnan(value->latitude()) || std::isnan(value->longitude()) || std::isnan(value->altitude()))) {
        qCWarning(GuidedActionsLog) << "_setFollowCoordinate" << "coordinate is not 3d" << *value;
        return fail(Error::Code::CoordinateInvalid);
    }
    // An unchanged coordinate is a success without a signal, so _updateFollowCoordinate can still
    // ask for a new orbit.
    if (value == _followCoordinate) {
        return {};
    }
    qCDebug(GuidedActionsLog) << "Follow coordinate changed:"
                              << (_followCoordinate ? _followCoordinate->toString() : QStringLiteral("nullopt")) << "->"
                              << (value ? value->toString() : QStringLiteral("nullopt"));
    _followCoordinate = value;
    emit followCoordinateChanged(value);
    return {};
}

// ---- FollowControllerUiAdapter -----------------------------------------------------

FollowControllerUiAdapter::FollowControllerUiAdapter(const QSharedPointer<FollowController>& controller,
                                                     QObject* parent)
    : QObject(parent), _controller(controller)
{
    // A null controller is tolerated: the adapter then reports Disabled, and its operations log an
    // error and do nothing.
    if (!_controller) {
        qCCritical(GuidedActionsLog) << "FollowControllerUiAdapter" << "follow or actions controller is null";
        return;
    }
    connect(_controller.data(), &FollowController::stateChanged, this, &FollowControllerUiAdapter::_onStateChanged);
}

FollowController::State FollowControllerUiAdapter::state() const
{
    if (!_controller) {
        qCCritical(GuidedActionsLog) << "state" << "follow controller is null";
        return FollowController::State::Disabled;
    }
    return _controller->state();
}

bool FollowControllerUiAdapter::initialize()
{
    if (!_controller) {
        qCCritical(GuidedActionsLog) << "initialize" << "follow controller is null";
        return false;
    }
    const auto initialized = _controller->initialize();
    if (!initialized) {
        qCDebug(GuidedActionsLog) << "initialize" << "failed to initialize follow controller:" << initialized.error();
    }
    // True also while the controller is locked, since a locked set-up waits instead of failing; it
    // does not mean that the orbit is ready.
    return static_cast<bool>(initialized);
}

void FollowControllerUiAdapter::disable()
{
    if (!_controller) {
        qCCritical(GuidedActionsLog) << "disable" << "follow controller is null";
        return;
    }
    _controller->disable();
}

// Passing the signal on makes QML bindings to the state property read it again.
void FollowControllerUiAdapter::_onStateChanged(FollowController::State state)
{
    emit stateChanged(state);
}

} // namespace guided_actions
