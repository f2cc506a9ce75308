/*
 * Sets out how guided work on one vehicle is driven from outside: a piece of work is initialized,
 * then confirmed or discarded, and each kind has its own set of calls. Operations that can be
 * refused answer with a Result<void> that carries the error. Listeners learn of changes through
 * signals and then read the matching getter, as GuidedActionsUiAdapter does for QML. The ports and
 * controllers are held by shared pointer, so they live at least as long as this object.
 */
#pragma once

#include "GuidedActions/ActionsController.h"
#include "GuidedActions/Cascade.h"
#include "GuidedActions/Controls/Control.h"
#include "GuidedActions/Copilot/FollowController.h"
#include "GuidedActions/Ports/VehicleData.h"
#include "GuidedActions/Utils/GuidedActionsTypes.h"

#include <QObject>
#include <QSharedPointer>

class Vehicle;

namespace guided_actions {

// Names are enough here because the shared pointers are only stored and returned. Code that
// dereferences them, such as GuidedActionsUiAdapter.cpp with the copilot, has to include the full
// definition.
class AppSettingsData;
class Confirm;
class Copilot;

// The per-vehicle entry of guided actions: whether the station may act, which one kind
// of work (a single action, follow mode or a cascade) is being set up, which
// confirmation the operator sees and what confirming it means, and the emergency mode.
class GuidedActions : public QObject
{
    Q_OBJECT

public:
    // Creation can fail, so test the Result before taking the pointer out of it.
    static Result<QSharedPointer<GuidedActions>> createShared(Vehicle* vehicle);

    // The copilot may be null: follow mode is then refused.
    GuidedActions(QSharedPointer<VehicleData>&& vehicleData, QSharedPointer<AppSettingsData>&& appSettings,
                  QSharedPointer<ActionsController>&& actionsController, QSharedPointer<Copilot>&& copilot,
                  QSharedPointer<CascadeController>&& cascadeController);
    ~GuidedActions() override;

    // Worked out from the two flags on every call; the _enabled member is not read. With the
    // in-class defaults (supported true, pilot false) the answer is false.
    bool enabled() const { return _guidedModeSupported && _isPilot; }
    bool initializing() const { return _initializing; }
    bool emergencyActionInProgress() const { return _emergencyActionInProgress; }

    const QSharedPointer<VehicleData>& vehicleData() const { return _vehicleData; }
    const QSharedPointer<AppSettingsData>& appSettings() const { return _appSettings; }
    const QSharedPointer<ActionsController>& actionsController() const { return _actionsController; }
    const QSharedPointer<Copilot>& copilot() const { return _copilot; }
    const QSharedPointer<CascadeController>& cascadeController() const { return _cascadeController; }
    // The reference follows the member: it shows the new confirmation, or null, once _confirm
    // changes. Copy the pointer to keep one particular confirmation alive.
    const QSharedPointer<Confirm>& confirm() const { return _confirm; }

    Result<void> initializeAction(Action::Id id);
    Result<void> confirmAction();
    void discardAction();
    Result<void> executeAction(Action::Id id);
    Result<void> initializeEmergencyAction(Action::Id id);
    Result<void> confirmEmergencyAction();
    bool discardEmergencyAction();
    Result<void> initializeFollowMode();
    Result<void> confirmFollowMode();
    bool discardFollowMode();
    void disableFollowMode();
    Result<void> initializeCascade(Cascade::Id id);
    Result<void> confirmCascade();
    bool discardCascade();
    bool discard();

signals:
    // Carries no argument: receivers read confirm() again and must be ready for null, which means
    // there is nothing to show.
    void confirmChanged();
    void enabledChanged(bool enabled);
    void initializingChanged(bool initializing);

private slots:
    void _onIsPilotChanged(bool isPilot);
    void _onIsAdvancedChanged(bool advanced);
    void _onVehicleCapabilitiesChanged();
    // The argument type is spelled with its namespace because moc records signatures as text, and
    // connections made by name compare that text.
    void _onDynamicVehicleTypeChanged(guided_actions::VehicleData::DynamicVehicleType type);
    void _onVehicleActiveChanged(bool active);
    void _updateInitializing();
    void _onFollowControllerStateChanged(guided_actions::FollowController::State state);
    void _onConfirmed();
    void _onDiscarded();

private:
    Result<void> _checkPermission() const;
    bool _emergencyBlocked(const char* operation, const QString& detail = QString()) const;
    Result<void> _createConfirm(Control::Id id);
    void _resetConfirm();
    void _updateEnabled();
    bool _discardCopilot();
    void _disableCopilot();
    // Logs the failure, tells the operator and hands the error back.
    Result<void> _failed(const util::Error& error, const char* logText, const QString& message) const;

    QSharedPointer<VehicleData> _vehicleData;
    QSharedPointer<AppSettingsData> _appSettings;
    QSharedPointer<ActionsController> _actionsController;
    QSharedPointer<Copilot> _copilot;
    QSharedPointer<CascadeController> _cascadeController;
    QSharedPointer<Confirm> _confirm;
    bool _enabled = false;
    bool _isPilot = false;
    bool _guidedModeSupported = true;
    bool _initializing = false;
    bool _emergencyActionInProgress = false;
};

} // namespace guided_actions
