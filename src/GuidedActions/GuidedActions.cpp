/*
 * Forms the command layer between the user and the vehicle's guided operations: single actions,
 * cascades and follow mode. Operations that set up or confirm something first check that the user
 * is the pilot, and most also refuse while an emergency action is in progress; starting one kind
 * of setup discards the others. A single _confirm object stands for the pending ordinary setup,
 * and its signals are routed back into the matching confirm or discard operation. Settings,
 * capability and vehicle signals keep the cached enabled, pilot and initializing values current
 * and cancel setups that no longer apply.
 */
#include "GuidedActions.h"

#include "GuidedActions/Controls/Confirmations.h"
#include "GuidedActions/Copilot/Copilot.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/GuidedActionsMessages.h"
#include "GuidedActions/Ports/AppSettingsData.h"
#include "GuidedActions/Ports/VehicleCapabilities.h"
#include "GuidedActions/Ports/VehicleDataImpl.h"
#include "Vehicle.h"

#include <QMetaEnum>

namespace guided_actions {

namespace {

// Gives the enum's name as text for logs, or "Unknown" when the number is not listed in the enum.
template <typename E>
QString keyOf(E value)
{
    const char* key = QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value));
    return QString::fromLatin1(key ? key : "Unknown");
}

} // namespace

// Builds the parts in order of dependency: the actions controller needs the vehicle data, the
// copilot needs both, and the cascade controller needs the actions controller. The first failure
// ends the build and its error is passed on, so a caller gets either a complete object or the
// reason there is none.
Result<QSharedPointer<GuidedActions>> GuidedActions::createShared(Vehicle* vehicle)
{
    if (!vehicle) {
        return fail(Error::Code::VehicleIsNull);
    }
    // One settings object is shared by the actions controller, the copilot and this class, so they
    // work from the same instance.
    QSharedPointer<AppSettingsData> appSettings(new AppSettingsData);
    auto vehicleData = VehicleDataImpl::createShared(vehicle);
    if (!vehicleData) {
        qCCritical(GuidedActionsLog) << "createShared" << "failed to create vehicle data" << vehicleData.error();
        // The error is wrapped again because the failed result holds a different value type from
        // the one returned here.
        return tl::make_unexpected(vehicleData.error());
    }
    auto actionsController = ActionsController::createShared(*vehicleData, appSettings, false);
    if (!actionsController) {
        qCCritical(GuidedActionsLog) << "createShared" << "failed to create actions controller"
                                     << actionsController.error();
        return tl::make_unexpected(actionsController.error());
    }
    auto copilot = Copilot::createShared(*vehicleData, appSettings, *actionsController);
    if (!copilot) {
        qCCritical(GuidedActionsLog) << "createShared" << "failed to create copilot" << copilot.error();
        return tl::make_unexpected(copilot.error());
    }
    auto cascadeController = CascadeController::createShared(*actionsController, *vehicleData);
    if (!cascadeController) {
        qCCritical(GuidedActionsLog) << "createShared" << "failed to create cascade controller"
                                     << cascadeController.error();
        return tl::make_unexpected(cascadeController.error());
    }
    return QSharedPointer<GuidedActions>(new GuidedActions(std::move(*vehicleData), std::move(appSettings),
                                                           std::move(*actionsController), std::move(*copilot),
                                                           std::move(*cascadeController)));
}

// Takes over the parts and connects them. A missing required part is logged and ends the
// constructor before any signal is connected. The copilot is not among the required parts; the
// code that uses it checks for null.
GuidedActions::GuidedActions(QSharedPointer<VehicleData>&& vehicleData, QSharedPointer<AppSettingsData>&& appSettings,
                             QSharedPointer<ActionsController>&& actionsController, QSharedPointer<Copilot>&& copilot,
                             QSharedPointer<CascadeController>&& cascadeController)
    : _vehicleData(std::move(vehicleData)), _appSettings(std::move(appSettings)),
      _actionsController(std::move(actionsController)), _copilot(std::move(copilot)),
      _cascadeController(std::move(cascadeController))
{
    if (!_vehicleData) {
        qCCritical(GuidedActionsLog) << "GuidedActions" << "vehicle data is null";
        return;
    }
    if (!_appSettings) {
        qCCritical(GuidedActionsLog) << "GuidedActions" << "app settings is null";
        return;
    }
    if (!_actionsController) {
        qCCritical(GuidedActionsLog) << "GuidedActions" << "actions controller is null";
        return;
    }
    if (!_cascadeController) {
        qCCritical(GuidedActionsLog) << "GuidedActions" << "cascade controller is null";
        return;
    }
    connect(_appSettings.data(), &AppSettingsData::isPilotChanged, this, &GuidedActions::_onIsPilotChanged);
    connect(_appSettings.data(), &AppSettingsData::isAdvancedChanged, this, &GuidedActions::_onIsAdvancedChanged);
    // Capabilities may be absent; guided mode then counts as unsupported here and in
    // _onVehicleCapabilitiesChanged.
    if (const auto& capabilities = _vehicleData->vehicleCapabilities()) {
        connect(capabilities.data(), &VehicleCapabilities::capabilitiesChanged, this,
                &GuidedActions::_onVehicleCapabilitiesChanged);
    }
    connect(_vehicleData.data(), &VehicleData::dynamicVehicleTypeChanged, this,
            &GuidedActions::_onDynamicVehicleTypeChanged);
    if (Vehicle* vehicle = _vehicleData->vehicle()) {
        connect(vehicle, &Vehicle::activeChanged, this, &GuidedActions::_onVehicleActiveChanged);
    }
    connect(_actionsController.data(), &ActionsController::stateChanged, this, &GuidedActions::_updateInitializing);
    connect(_cascadeController.data(), &CascadeController::stateChanged, this, &GuidedActions::_updateInitializing);
    // Two slots listen to the same follow signal. Qt calls directly connected slots in the order
    // they were connected, so the initializing value is updated before the follow confirmation is
    // created.
    if (_copilot && _copilot->followController()) {
        FollowController* follow = _copilot->followController().data();
        connect(follow, &FollowController::stateChanged, this, &GuidedActions::_updateInitializing);
        connect(follow, &FollowController::stateChanged, this, &GuidedActions::_onFollowControllerStateChanged);
    }

    // The signals above report later changes only, so the starting values are read here.
    const auto isPilot = _appSettings->isPilot();
    if (isPilot) {
        qCInfo(GuidedActionsLog) << "GCS is pilot:" << *isPilot;
        _isPilot = *isPilot;
    } else {
        // Without an answer the station is not allowed to command the vehicle.
        qCCritical(GuidedActionsLog) << "Failed to get isPilot:" << isPilot.error();
        _isPilot = false;
    }
    const auto& capabilities = _vehicleData->vehicleCapabilities();
    _guidedModeSupported = capabilities ? capabilities->guidedModeSupported() : false;
    // Starting point for _updateEnabled, which emits when the value differs from this one.
    _enabled = enabled();
}

// _confirm is a shared pointer, so another holder may keep the object alive after this one is
// gone. Its signals are cut here so that none arrives during destruction.
GuidedActions::~GuidedActions()
{
    if (_confirm) {
        disconnect(_confirm.data(), nullptr, this, nullptr);
    }
}

// ---- Rules -------------------------------------------------------------------------

void GuidedActions::_updateEnabled()
{
    // enabled() is worked out afresh and compared with the cached value, so a change of pilot or
    // capabilities that leaves the result the same emits nothing.
    const bool value = enabled();
    if (value != _enabled) {
        _enabled = value;
        emit enabledChanged(value);
    }
}

void GuidedActions::_onIsPilotChanged(bool isPilot)
{
    if (isPilot == _isPilot) {
        return;
    }
    qCInfo(GuidedActionsLog) << "GCS is pilot changed:" << isPilot;
    _isPilot = isPilot;
    // Must be cleared before discard() below, which refuses to do anything while the flag is set.
    // In the other order, a user who loses the pilot role during an emergency setup would leave
    // that setup in place.
    _emergencyActionInProgress = false;
    // Only losing the role cancels a setup; gaining it skips discard() through the short circuit.
    // The log line appears only if something was really discarded.
    if (!isPilot && discard()) {
        qCInfo(GuidedActionsLog) << "Action setup cancelled due to pilot change";
    }
    _updateEnabled();
}

void GuidedActions::_onVehicleCapabilitiesChanged()
{
    const auto& capabilities = _vehicleData->vehicleCapabilities();
    const bool supported = capabilities && capabilities->guidedModeSupported();
    if (supported == _guidedModeSupported) {
        return;
    }
    qCInfo(GuidedActionsLog) << "Guided mode supported changed:" << supported;
    _guidedModeSupported = supported;
    _updateEnabled();
}

// Combines three sources into one value: the actions controller, the follow controller and the
// cascade controller. If follow leaves Initializing while a cascade is still in it, the result
// stays true and no signal is sent.
void GuidedActions::_updateInitializing()
{
    const bool follow = _copilot && _copilot->followController() &&
                        _copilot->followController()->state() == FollowController::State::Initializing;
    const bool value = _actionsController->state() == ActionsController::State::Initializing || follow ||
                       _cascadeController->state() == CascadeController::State::Initializing;
    if (value != _initializing) {
        _initializing = value;
        emit initializingChanged(value);
    }
}

void GuidedActions::_onIsAdvancedChanged(bool advanced)
{
    // Leaving advanced mode cancels just an action that requires it; an ordinary action being set
    // up is kept.
    if (!advanced && _actionsController->action() && _actionsController->action()->advancedModeOnly()) {
        _actionsController->discard();
    }
}

// Becoming active needs no handling. On becoming inactive the setups are dropped, except during an
// emergency action, when discard() leaves them alone.
void GuidedActions::_onVehicleActiveChanged(bool active)
{
    if (!active) {
        qCDebug(GuidedActionsLog) << "Vehicle active changed: discarding actions";
        discard();
    }
}

void GuidedActions::_onDynamicVehicleTypeChanged(VehicleData::DynamicVehicleType type)
{
    Q_UNUSED(type)
    if (discard()) {
        showWarningMessage(tr("Action setup cancelled due to flight mode transition"));
    }
}

// Shows the warning itself, so callers simply return the error and need no message of their own.
Result<void> GuidedActions::_checkPermission() const
{
    if (_isPilot) {
        return {};
    }
    showWarningMessage(tr("Action not allowed: User is not pilot"));
    return fail(Error::Code::UserIsNotPilot);
}

// Returns true when the caller has to stop. It only logs and shows nothing to the user; the
// optional detail, such as the name of an action, is added to the log line.
bool GuidedActions::_emergencyBlocked(const char* operation, const QString& detail) const
{
    if (!_emergencyActionInProgress) {
        return false;
    }
    if (detail.isEmpty()) {
        qCInfo(GuidedActionsLog) << operation << "blocked: emergency action already in progress";
    } else {
        qCInfo(GuidedActionsLog) << operation << detail << "blocked: emergency action already in progress";
    }
    return true;
}

// Common exit for failed operations: logs the error, shows it to the user and returns it, so a
// caller can write it as one return statement. The message must contain %1, which is replaced by
// the error text.
Result<void> GuidedActions::_failed(const util::Error& error, const char* logText, const QString& message) const
{
    qCCritical(GuidedActionsLog) << logText << error;
    showErrorMessage(message.arg(error.toString()));
    return tl::make_unexpected(error);
}

// Reports whether something was discarded; a missing copilot counts as nothing.
bool GuidedActions::_discardCopilot()
{
    return _copilot && _copilot->discard();
}

void GuidedActions::_disableCopilot()
{
    if (_copilot) {
        _copilot->disable();
    }
}

// Creates the confirmation whenever follow enters Initializing, including when it gets there by a
// route other than initializeFollowMode. If both ask for one, the second request finds the same id
// in _createConfirm and leaves the existing object in place.
void GuidedActions::_onFollowControllerStateChanged(FollowController::State state)
{
    if (state != FollowController::State::Initializing) {
        return;
    }
    qCDebug(GuidedActionsLog) << "_onFollowControllerStateChanged";
    if (const auto created = _createConfirm(Control::Id::FollowConfirm); !created) {
        qCCritical(GuidedActionsLog) << "_onFollowControllerStateChanged" << "failed create confirm:" << created.error();
    }
}

// ---- Operations --------------------------------------------------------------------

Result<void> GuidedActions::initializeAction(Action::Id id)
{
    // Permission is checked before the emergency state, so a user who is not the pilot gets the
    // pilot warning in either case.
    if (auto permission = _checkPermission(); !permission) {
        return permission;
    }
    if (_emergencyBlocked("initializeAction")) {
        return fail(Error::Code::EmergencyActionInProgress);
    }
    // Other pending setups are cleared first, so the confirmation created below is not competing
    // with a follow or cascade setup.
    _discardCopilot();
    _cascadeController->discard();
    const auto initialized = _actionsController->initialize(id);
    if (!initialized) {
        return _failed(initialized.error(), "failed to initialize action", tr("Failed to initialize action: %1"));
    }
    // Success carries a flag of its own: initialize can succeed with false, and then no
    // confirmation is created and the call still returns success.
    if (*initialized) {
        const auto created = _createConfirm(Control::Id::ActionConfirm);
        if (!created) {
            return _failed(created.error(), "failed to initialize action", tr("Failed to initialize action: %1"));
        }
    }
    return {};
}

Result<void> GuidedActions::confirmAction()
{
    if (auto permission = _checkPermission(); !permission) {
        return permission;
    }
    if (_emergencyBlocked("confirmAction")) {
        return fail(Error::Code::EmergencyActionInProgress);
    }
    // The copilot is disabled before the action is confirmed, so its automatic control has been
    // told to stop by the time the new action goes out.
    _disableCopilot();
    const auto confirmed = _actionsController->confirm();
    if (!confirmed) {
        return _failed(confirmed.error(), "failed to confirm action", tr("Failed to confirm action: %1"));
    }
    return {};
}

void GuidedActions::discardAction()
{
    // An emergency action is set up in the same _actionsController, so an ordinary discard would
    // cancel it. During an emergency the way out is discardEmergencyAction.
    if (_emergencyBlocked("discardAction")) {
        return;
    }
    _actionsController->discard();
}

// Sets up and confirms in one call, without a confirmation object. It is limited to the two
// actions below; Land, for instance, is answered with ActionNotSupported.
Result<void> GuidedActions::executeAction(Action::Id id)
{
    if (auto permission = _checkPermission(); !permission) {
        return permission;
    }
    if (_emergencyBlocked("executeAction", keyOf(id))) {
        return fail(Error::Code::EmergencyActionInProgress);
    }
    if (id != Action::Id::ResumeMission && id != Action::Id::Pause) {
        return fail(Error::Code::ActionNotSupported);
    }
    (void)_actionsController->initialize(id);
    const auto confirmed = _actionsController->confirm();
    if (!confirmed) {
        return _failed(confirmed.error(), "failed to execute action", tr("Failed to execute action: %1"));
    }
    return {};
}

// Does not test for an emergency already in progress, so one emergency action can replace another:
// EmergencyStop can be set up while Land is still waiting. Other action ids are rejected before
// anything is discarded.
Result<void> GuidedActions::initializeEmergencyAction(Action::Id id)
{
    if (auto permission = _checkPermission(); !permission) {
        return permission;
    }
    if (id != Action::Id::Land && id != Action::Id::EmergencyStop) {
        return fail(Error::Code::ActionNotSupported);
    }
    _discardCopilot();
    _cascadeController->discard();
    const auto initialized = _actionsController->initialize(id);
    if (!initialized) {
        return _failed(initialized.error(), "failed to initialize action", tr("Failed to initialize action: %1"));
    }
    // An ordinary action confirmation left on display would act on the controller that now holds
    // the emergency action, so it is removed.
    _resetConfirm();
    // Set only after initialize has succeeded. From here on, ordinary action and cascade
    // operations that check the flag are blocked until the emergency is confirmed, discarded or
    // ended by a pilot change.
    _emergencyActionInProgress = true;
    return {};
}

Result<void> GuidedActions::confirmEmergencyAction()
{
    if (auto permission = _checkPermission(); !permission) {
        return permission;
    }
    // Cleared before confirming, so a failed confirm does not leave ordinary operations blocked. A
    // refusal for lack of permission returns earlier and leaves the flag as it was.
    _emergencyActionInProgress = false;
    _disableCopilot();
    const auto confirmed = _actionsController->confirm();
    if (!confirmed) {
        return _failed(confirmed.error(), "failed to confirm action", tr("Failed to confirm action: %1"));
    }
    return {};
}

// Needs no pilot permission. It releases the block even if the controller had nothing to discard,
// which the return value then shows as false.
bool GuidedActions::discardEmergencyAction()
{
    _emergencyActionInProgress = false;
    return _actionsController->discard();
}

Result<void> GuidedActions::initializeFollowMode()
{
    if (auto permission = _checkPermission(); !permission) {
        return permission;
    }
    if (_emergencyBlocked("initializeFollowMode")) {
        return fail(Error::Code::EmergencyActionInProgress);
    }
    // The copilot is not discarded here, unlike in the action and cascade setups, because it owns
    // the follow mode about to be initialised.
    _actionsController->discard();
    _cascadeController->discard();
    if (!_copilot) {
        // There is no failed call to take an error from, so one is made to pass through the same
        // reporting path.
        return _failed(makeError(Error::Code::CopilotIsNull), "failed to initialize follow mode",
                       tr("Failed to initialize Follow: %1"));
    }
    const auto initialized = _copilot->initializeFollowMode();
    if (!initialized) {
        return _failed(initialized.error(), "failed to initialize follow mode", tr("Failed to initialize Follow: %1"));
    }
    const auto created = _createConfirm(Control::Id::FollowConfirm);
    if (!created) {
        return _failed(created.error(), "failed to initialize follow mode", tr("Failed to initialize Follow: %1"));
    }
    return {};
}

Result<void> GuidedActions::confirmFollowMode()
{
    if (auto permission = _checkPermission(); !permission) {
        return permission;
    }
    // Both branches must have the same type, so the missing copilot is expressed as a failed
    // Result<void> and handled by the check below like any other failure.
    const auto confirmed = _copilot ? _copilot->confirmFollowMode()
                                    : Result<void>(tl::make_unexpected(makeError(Error::Code::CopilotIsNull)));
    if (!confirmed) {
        return _failed(confirmed.error(), "failed to confirm follow mode", tr("Failed to confirm Follow: %1"));
    }
    return {};
}

// False means there was nothing to discard or there is no copilot; neither is treated as an error.
bool GuidedActions::discardFollowMode()
{
    return _copilot && _copilot->discardFollowMode();
}

void GuidedActions::disableFollowMode()
{
    if (_copilot) {
        _copilot->disableFollowMode();
    }
}

Result<void> GuidedActions::initializeCascade(Cascade::Id id)
{
    if (auto permission = _checkPermission(); !permission) {
        return permission;
    }
    if (_emergencyBlocked("initializeCascade", keyOf(id))) {
        return fail(Error::Code::EmergencyActionInProgress);
    }
    // Same idea as in initializeAction with the roles swapped: a pending action and the copilot's
    // setup give way to the cascade.
    _actionsController->discard();
    _discardCopilot();
    const auto initialized = _cascadeController->initialize(id);
    if (!initialized) {
        return _failed(initialized.error(), "failed to initialize action", tr("Failed to initialize action: %1"));
    }
    // Reached only when the cascade has been initialised, so the confirmation has a setup to act
    // on.
    const auto created = _createConfirm(Control::Id::CascadeConfirm);
    if (!created) {
        return _failed(created.error(), "failed to initialize action", tr("Failed to initialize action: %1"));
    }
    return {};
}

Result<void> GuidedActions::confirmCascade()
{
    if (auto permission = _checkPermission(); !permission) {
        return permission;
    }
    if (_emergencyBlocked("confirmCascade")) {
        return fail(Error::Code::EmergencyActionInProgress);
    }
    // Follows the order used in confirmAction: the copilot is disabled before the cascade takes
    // over.
    _disableCopilot();
    const auto confirmed = _cascadeController->confirm();
    if (!confirmed) {
        return _failed(confirmed.error(), "failed to confirm cascade", tr("Failed to confirm cascade: %1"));
    }
    return {};
}

bool GuidedActions::discardCascade()
{
    return _cascadeController->discard();
}

// Cancels any ordinary setup and reports whether there was one. During an emergency it returns
// false without touching anything, so callers such as _onDynamicVehicleTypeChanged show no
// cancellation message.
bool GuidedActions::discard()
{
    if (_emergencyBlocked("discard")) {
        return false;
    }
    // The three results are stored first and combined afterwards. Joining the calls directly with
    // || would stop at the first true, so a discarded action would leave the cascade and copilot
    // untouched.
    const bool action = _actionsController->discard();
    const bool cascade = _cascadeController->discard();
    const bool copilot = _discardCopilot();
    return action || cascade || copilot;
}

// ---- Confirmations -----------------------------------------------------------------

Result<void> GuidedActions::_createConfirm(Control::Id id)
{
    // A confirmation of the same kind is reused, because it is tied to a controller and not to one
    // particular setup. Starting a second action therefore keeps the object and emits no
    // confirmChanged.
    if (_confirm && _confirm->id() == id) {
        return {};
    }
    if (_confirm) {
        // The slots identify the operation by the id of the current _confirm, not by the sender. A
        // signal from an old confirmation still held elsewhere would be taken for the new one, so
        // it is disconnected before being replaced.
        disconnect(_confirm.data(), nullptr, this, nullptr);
        _confirm.reset();
    }
    qCDebug(GuidedActionsLog) << "_createConfirm" << keyOf(id);
    // Held in a local until the factory succeeds, so _confirm never points to a confirmation that
    // could not be built.
    QSharedPointer<Confirm> created;
    switch (id) {
    case Control::Id::FollowConfirm: {
        auto made = FollowConfirm::createShared(_copilot ? _copilot->followController()
                                                         : QSharedPointer<FollowController>());
        if (!made) {
            qCCritical(GuidedActionsLog) << "_createConfirm" << "failed to create follow confirm:" << made.error();
            return tl::make_unexpected(made.error());
        }
        created = std::move(*made);
        break;
    }
    case Control::Id::CascadeConfirm: {
        auto made = CascadeConfirm::createShared(_cascadeController);
        if (!made) {
            qCCritical(GuidedActionsLog) << "_createConfirm" << "failed to create cascade confirm:" << made.error();
            return tl::make_unexpected(made.error());
        }
        created = std::move(*made);
        break;
    }
    case Control::Id::ActionConfirm: {
        auto made = ActionConfirm::createShared(_actionsController);
        if (!made) {
            qCCritical(GuidedActionsLog) << "_createConfirm" << "failed to create action confirm:" << made.error();
            return tl::make_unexpected(made.error());
        }
        created = std::move(*made);
        break;
    }
    default:
        return fail(Error::Code::NotImplemented);
    }
    _confirm = std::move(created);
    // The signals are connected before confirmChanged is emitted, so a listener that reacts at
    // once already finds a working confirmation.
    connect(_confirm.data(), &Confirm::confirmed, this, &GuidedActions::_onConfirmed);
    connect(_confirm.data(), &Confirm::discarded, this, &GuidedActions::_onDiscarded);
    emit confirmChanged();
    return {};
}

// Removes the confirmation without discarding the setup behind it. confirmChanged is emitted even
// if there was none.
void GuidedActions::_resetConfirm()
{
    if (_confirm) {
        disconnect(_confirm.data(), nullptr, this, nullptr);
    }
    _confirm.reset();
    emit confirmChanged();
}

void GuidedActions::_onConfirmed()
{
    if (!_confirm) {
        qCWarning(GuidedActionsLog) << "_onConfirmed" << "confirm is null";
        return;
    }
    // The id is copied first, since the operation called below can lead to _confirm being replaced
    // or cleared.
    const Control::Id id = _confirm->id();
    qCDebug(GuidedActionsLog) << "_onConfirmed" << keyOf(id);
    // Goes through the public operations, so permission is checked again at the moment of
    // confirming: a user who lost the pilot role since the setup is refused here. Those operations
    // already show the user a message, so failures are just logged.
    switch (id) {
    case Control::Id::FollowConfirm:
        if (const auto r = confirmFollowMode(); !r) {
            qCCritical(GuidedActionsLog) << "_onConfirmed" << "failed to confirm follow mode:" << r.error();
        }
        break;
    case Control::Id::CascadeConfirm:
        if (const auto r = confirmCascade(); !r) {
            qCCritical(GuidedActionsLog) << "_onConfirmed" << "failed to confirm cascade:" << r.error();
        }
        break;
    case Control::Id::ActionConfirm:
        if (const auto r = confirmAction(); !r) {
            qCCritical(GuidedActionsLog) << "_onConfirmed" << "failed to confirm action:" << r.error();
        }
        break;
    default:
        qCCritical(GuidedActionsLog) << "_onConfirmed" << "unknown confirm id:" << keyOf(id);
        break;
    }
}

// Counterpart of _onConfirmed. The results are ignored because having nothing left to discard is
// acceptable, and discardAction still leaves an emergency action alone.
void GuidedActions::_onDiscarded()
{
    if (!_confirm) {
        qCWarning(GuidedActionsLog) << "_onDiscarded" << "confirm is null";
        return;
    }
    const Control::Id id = _confirm->id();
    qCDebug(GuidedActionsLog) << "_onDiscarded" << keyOf(id);
    switch (id) {
    case Control::Id::FollowConfirm: discardFollowMode(); break;
    case Control::Id::CascadeConfirm: discardCascade(); break;
    case Control::Id::ActionConfirm: discardAction(); break;
    default: qCCritical(GuidedActionsLog) << "_onDiscarded" << "unknown confirm id:" << keyOf(id); break;
    }
}

} // namespace guided_actions
