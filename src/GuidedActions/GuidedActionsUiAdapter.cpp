/*
 * Wraps one GuidedActions object for QML. The constructor checks the parts it needs, builds an
 * adapter for each and relays the signals. Afterwards each call from QML passes through
 * _missing(), which stops it when there is no object, and calls that can fail also pass through
 * _report(), which turns the Result into a bool and logs the error. The confirmation adapter is
 * the one part that is rebuilt at run time, each time the confirmation changes.
 */
#include "GuidedActionsUiAdapter.h"

#include "GuidedActions/Ports/TelemetryUiAdapter.h"

#include "GuidedActions/ActionsControllerUiAdapter.h"
#include "GuidedActions/Cascade.h"
#include "GuidedActions/Controls/Confirmations.h"
#include "GuidedActions/Copilot/Copilot.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/VehicleCapabilities.h"
#include "GuidedActions/Ports/VehicleDataImpl.h"

namespace guided_actions {

// If a required part is missing, the constructor logs it and stops before it builds an adapter or
// connects a signal, so the adapter getters return null. The copilot is required here, although
// GuidedActions itself accepts a null one.
GuidedActionsUiAdapter::GuidedActionsUiAdapter(const QSharedPointer<GuidedActions>& guidedActions,
                                               Milliseconds holdTime, QObject* parent)
    : QObject(parent), _guidedActions(guidedActions)
{
    // The order matters: the later checks dereference the object that the first one has tested.
    // Only the first missing part is logged.
    const char* missing = nullptr;
    if (!_guidedActions) {
        missing = "guided actions is null";
    } else if (!_guidedActions->vehicleData()) {
        missing = "vehicle data is null";
    } else if (!_guidedActions->actionsController()) {
        missing = "actions controller is null";
    } else if (!_guidedActions->cascadeController()) {
        missing = "cascade controller is null";
    } else if (!_guidedActions->copilot()) {
        missing = "copilot is null";
    }
    if (missing) {
        qCCritical(GuidedActionsLog) << "GuidedActionsUiAdapter" << missing;
        return;
    }
    _vehicleCapabilities =
        std::make_unique<VehicleCapabilitiesUiAdapter>(_guidedActions->vehicleData()->vehicleCapabilities());
    _vehicleData = std::make_unique<VehicleDataUiAdapter>(_guidedActions->vehicleData());
    // Telemetry is optional: without it the telemetry property stays null and the rest is still
    // built.
    if (_guidedActions->vehicleData()->telemetry()) {
        _telemetry = std::make_unique<TelemetryUiAdapter>(_guidedActions->vehicleData()->telemetry());
    }
    _controller = std::make_unique<ActionsControllerUiAdapter>(_guidedActions->actionsController(), holdTime);
    _cascadeController = std::make_unique<CascadeControllerUiAdapter>(_guidedActions->cascadeController());
    _copilot = std::make_unique<CopilotUiAdapter>(_guidedActions->copilot());

    connect(_guidedActions.data(), &GuidedActions::confirmChanged, this, &GuidedActionsUiAdapter::_onConfirmChanged);
    // Connecting does not replay earlier signals, so a confirmation that already exists is picked
    // up by this direct call.
    _onConfirmChanged();
    connect(_guidedActions.data(), &GuidedActions::enabledChanged, this, &GuidedActionsUiAdapter::enabledChanged);
    connect(_guidedActions.data(), &GuidedActions::initializingChanged, this,
            &GuidedActionsUiAdapter::initializingChanged);
}

GuidedActionsUiAdapter::~GuidedActionsUiAdapter()
{
    // Children first, in the reverse order of their creation, then the facade.
    _confirm.reset();
    _copilot.reset();
    _cascadeController.reset();
    _controller.reset();
    _telemetry.reset();
    _vehicleData.reset();
    _vehicleCapabilities.reset();
}

// Brings the adapter in line with the current confirmation. It runs once from the constructor and
// then on each confirmChanged of the wrapped object.
void GuidedActionsUiAdapter::_onConfirmChanged()
{
    if (!_guidedActions) {
        qCCritical(GuidedActionsLog) << "_onConfirmChanged" << "guided actions is null";
        return;
    }
    const QSharedPointer<Confirm>& confirm = _guidedActions->confirm();
    qCDebug(GuidedActionsLog) << "_onConfirmChanged" << "confirm changed:" << !confirm.isNull();
    if (confirm) {
        // The new adapter is built first, then the assignment deletes the old one. Pointers taken
        // from confirm() before this point dangle afterwards and must be read again.
        _confirm = std::make_unique<ConfirmUiAdapter>(confirm);
        _confirm->setVisible(true);
    } else {
        _confirm.reset();
    }
    // Emitted last, so that a binding which reads confirm() in response gets the new adapter,
    // already visible, or null.
    emit confirmChanged();
}

// True means the call must not go on. The name of the operation goes into the log so that the
// entry shows which call was stopped.
bool GuidedActionsUiAdapter::_missing(const char* name) const
{
    if (_guidedActions) {
        return false;
    }
    qCCritical(GuidedActionsLog) << name << "guided actions is null";
    return true;
}

// The error itself goes only to the log; the caller gets just success or failure. The bool is what
// the invokable methods return to QML.
bool GuidedActionsUiAdapter::_report(const char* name, const Result<void>& result, const char* failureText) const
{
    if (!result) {
        qCCritical(GuidedActionsLog) << name << failureText << result.error();
        return false;
    }
    return true;
}

void GuidedActionsUiAdapter::discard()
{
    if (!_missing("discard")) {
        _guidedActions->discard();
    }
}

// The && keeps the order: with a null object _missing() logs and returns true, the right-hand side
// is never evaluated and QML gets false. Otherwise the operation runs first, as an argument, and
// _report() judges its Result. The other bool methods work the same way.
bool GuidedActionsUiAdapter::initializeAction(Action::Id id)
{
    return !_missing("initializeAction") &&
           _report("initializeAction", _guidedActions->initializeAction(id), "failed to initialize action");
}

bool GuidedActionsUiAdapter::confirmAction()
{
    return !_missing("confirmAction") &&
           _report("confirmAction", _guidedActions->confirmAction(), "failed to confirm action");
}

void GuidedActionsUiAdapter::discardAction()
{
    if (!_missing("discardAction")) {
        _guidedActions->discardAction();
    }
}

bool GuidedActionsUiAdapter::executeAction(Action::Id id)
{
    return !_missing("executeAction") &&
           _report("executeAction", _guidedActions->executeAction(id), "failed to execute action");
}

bool GuidedActionsUiAdapter::initializeEmergencyAction(Action::Id id)
{
    return !_missing("initializeEmergencyAction") &&
           _report("initializeEmergencyAction", _guidedActions->initializeEmergencyAction(id),
                   "failed to initialize action");
}

bool GuidedActionsUiAdapter::confirmEmergencyAction()
{
    return !_missing("confirmEmergencyAction") &&
           _report("confirmEmergencyAction", _guidedActions->confirmEmergencyAction(), "failed to confirm action");
}

// The wrapped call returns a bool, which is not passed on to QML. The same holds for discard(),
// discardFollowMode() and discardCascade().
void GuidedActionsUiAdapter::discardEmergencyAction()
{
    if (!_missing("discardEmergencyAction")) {
        _guidedActions->discardEmergencyAction();
    }
}

bool GuidedActionsUiAdapter::initializeFollowMode()
{
    return !_missing("initializeFollowMode") &&
           _report("initializeFollowMode", _guidedActions->initializeFollowMode(), "failed to initialize follow mode");
}

bool GuidedActionsUiAdapter::confirmFollowMode()
{
    return !_missing("confirmFollowMode") &&
           _report("confirmFollowMode", _guidedActions->confirmFollowMode(), "failed to confirm follow mode");
}

void GuidedActionsUiAdapter::discardFollowMode()
{
    if (!_missing("discardFollowMode")) {
        _guidedActions->discardFollowMode();
    }
}

void GuidedActionsUiAdapter::disableFollowMode()
{
    if (!_missing("disableFollowMode")) {
        _guidedActions->disableFollowMode();
    }
}

bool GuidedActionsUiAdapter::initializeCascade(Cascade::Id id)
{
    return !_missing("initializeCascade") &&
           _report("initializeCascade", _guidedActions->initializeCascade(id), "failed to initialize action");
}

void GuidedActionsUiAdapter::discardCascade()
{
    if (!_missing("discardCascade")) {
        _guidedActions->discardCascade();
    }
}

} // namespace guided_actions
