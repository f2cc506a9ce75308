/*
 * Declares the object that QML binds to for one vehicle's guided actions. Properties marked
 * CONSTANT are set up in the constructor and never replaced, so QML may read them once, while
 * confirm, enabled and initializing have signals because they change. The invokable methods
 * forward to the shared GuidedActions object and reduce its results to a bool or nothing. Adapters
 * are owned here and handed out as plain pointers.
 */
#pragma once

#include "GuidedActions/GuidedActions.h"
#include "GuidedActions/Utils/GuidedActionsTypes.h"

#include <QObject>
#include <QSharedPointer>

#include <memory>

namespace guided_actions {

// Forward declarations keep the adapter headers out of this one. The price is that the unique_ptr
// members can only be destroyed where the classes are complete.
class ActionsControllerUiAdapter;
class CascadeControllerUiAdapter;
class ConfirmUiAdapter;
class CopilotUiAdapter;
class TelemetryUiAdapter;
class VehicleCapabilitiesUiAdapter;
class VehicleDataUiAdapter;

// The QML face of one vehicle's guided actions: the adapters of its ports and
// controllers, the confirmation being shown, and each operation as a plain success flag.
class GuidedActionsUiAdapter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(guided_actions::VehicleCapabilitiesUiAdapter* vehicleCapabilities READ vehicleCapabilities CONSTANT)
    Q_PROPERTY(guided_actions::VehicleDataUiAdapter* vehicleData READ vehicleData CONSTANT)
    Q_PROPERTY(guided_actions::TelemetryUiAdapter* telemetry READ telemetry CONSTANT)
    Q_PROPERTY(guided_actions::ActionsControllerUiAdapter* controller READ controller CONSTANT)
    Q_PROPERTY(guided_actions::CascadeControllerUiAdapter* cascadeController READ cascadeController CONSTANT)
    Q_PROPERTY(guided_actions::CopilotUiAdapter* copilot READ copilot CONSTANT)
    Q_PROPERTY(guided_actions::ConfirmUiAdapter* confirm READ confirm NOTIFY confirmChanged)
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(bool initializing READ initializing NOTIFY initializingChanged)

public:
    // The hold time is not kept here; it is handed to the actions controller's adapter.
    GuidedActionsUiAdapter(const QSharedPointer<GuidedActions>& guidedActions, Milliseconds holdTime,
                           QObject* parent = nullptr);
    // Must stay defined in the source file: a destructor generated here would have to delete
    // adapters of incomplete type and would not compile.
    ~GuidedActionsUiAdapter() override;

    // The pointers returned by these getters are borrowed: they are valid only while this object
    // lives, and are null when the constructor stopped early.
    VehicleCapabilitiesUiAdapter* vehicleCapabilities() const { return _vehicleCapabilities.get(); }
    VehicleDataUiAdapter* vehicleData() const { return _vehicleData.get(); }
    TelemetryUiAdapter* telemetry() const { return _telemetry.get(); }
    ActionsControllerUiAdapter* controller() const { return _controller.get(); }
    CascadeControllerUiAdapter* cascadeController() const { return _cascadeController.get(); }
    CopilotUiAdapter* copilot() const { return _copilot.get(); }
    ConfirmUiAdapter* confirm() const { return _confirm.get(); }
    // Read from the wrapped object each time, with false as the answer when there is none.
    bool enabled() const { return _guidedActions && _guidedActions->enabled(); }
    bool initializing() const { return _guidedActions && _guidedActions->initializing(); }

    Q_INVOKABLE void discard();
    // The argument types carry their namespace because moc stores the signature as text and the
    // type is looked up from it.
    Q_INVOKABLE bool initializeAction(guided_actions::Action::Id id);
    Q_INVOKABLE bool confirmAction();
    Q_INVOKABLE void discardAction();
    Q_INVOKABLE bool executeAction(guided_actions::Action::Id id);
    Q_INVOKABLE bool initializeEmergencyAction(guided_actions::Action::Id id);
    Q_INVOKABLE bool confirmEmergencyAction();
    Q_INVOKABLE void discardEmergencyAction();
    Q_INVOKABLE bool initializeFollowMode();
    Q_INVOKABLE bool confirmFollowMode();
    Q_INVOKABLE void discardFollowMode();
    Q_INVOKABLE void disableFollowMode();
    Q_INVOKABLE bool initializeCascade(guided_actions::Cascade::Id id);
    Q_INVOKABLE void discardCascade();

signals:
    void confirmChanged();
    void enabledChanged(bool enabled);
    void initializingChanged(bool initializing);

private slots:
    void _onConfirmChanged();

private:
    bool _report(const char* name, const Result<void>& result, const char* failureText) const;
    bool _missing(const char* name) const;

    // Declared before the adapters, so it is released after them and the guided actions cannot
    // disappear while an adapter still exists.
    QSharedPointer<GuidedActions> _guidedActions;
    std::unique_ptr<VehicleCapabilitiesUiAdapter> _vehicleCapabilities;
    std::unique_ptr<VehicleDataUiAdapter> _vehicleData;
    std::unique_ptr<TelemetryUiAdapter> _telemetry;
    std::unique_ptr<ActionsControllerUiAdapter> _controller;
    std::unique_ptr<CascadeControllerUiAdapter> _cascadeController;
    std::unique_ptr<CopilotUiAdapter> _copilot;
    // Null while no confirmation is shown, and replaced on each change, unlike the adapters above.
    std::unique_ptr<ConfirmUiAdapter> _confirm;
};

} // namespace guided_actions
