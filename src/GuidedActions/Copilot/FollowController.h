/*
 * Declares the controller that runs follow mode and the adapter that shows it to QML. Two values
 * describe the controller: State says how far follow mode has come, and LockState says what stands
 * in the way. The calls go from initialize to enable, with discard to step back and disable to
 * end; signals and timers do the rest. The operator's orbit and the follow orbits live in separate
 * ActionsControllers.
 */
#pragma once

#include "CustomCameraControl.h"
#include "GuidedActions/ActionsController.h"
#include "GuidedActions/Copilot/FilteredGeoCoordinate2d.h"
#include "GuidedActions/Utils/Altitude.h"
#include "GuidedActions/Utils/GuidedActionsTypes.h"

#include <QGeoCoordinate>
#include <QObject>
#include <QSharedPointer>
#include <QTimer>

#include <optional>

namespace guided_actions {

class AppSettingsData;
class Gimbal;
class Telemetry;
class VehicleData;

// Keeps the vehicle orbiting the spot the gimbal looks at (its point of interest or the
// centre of the camera's view): the operator sets the first orbit up and confirms it,
// then the controller issues a new orbit whenever that spot has moved.
class FollowController : public QObject
{
    Q_OBJECT

public:
    // initialize leads to Initializing and enable to Enabled. Initializing can also be entered
    // from Enabled, to set up a new orbit while following goes on.
    enum class State : int { Disabled = 0, Initializing = 1, Enabled = 2 };
    Q_ENUM(State)
    enum class LockState : int {
        VehiclePositionUnavailable = 0,
        NoGimbal = 1,
        Disarmed = 2,
        ForbiddenFlightMode = 3,
        ForbiddenGimbalMode = 4,
        // This value and the next leave a running follow on; the others end it.
        WaitingForGimbalMode = 5,
        WaitingForFollowCoordinate = 6,
        NoFollowCoordinate = 7,
        Unknown = 8,
    };
    Q_ENUM(LockState)

    static Result<QSharedPointer<FollowController>> createShared(const QSharedPointer<VehicleData>& vehicleData,
                                                                 const QSharedPointer<AppSettingsData>& appSettings,
                                                                 const QSharedPointer<ActionsController>& shared,
                                                                 Milliseconds minFollowUpdateInterval,
                                                                 Milliseconds followLossDisableTimeout,
                                                                 double filterGain);

    FollowController(const QSharedPointer<Telemetry>& telemetry, const QSharedPointer<AppSettingsData>& appSettings,
                     const QSharedPointer<ActionsController>& shared, const QSharedPointer<ActionsController>& own,
                     Milliseconds minFollowUpdateInterval, Milliseconds followLossDisableTimeout, double filterGain);

    Result<void> initialize();
    // Refuses with an error while locked, while an enabled terrain check has not cleared the
    // orbit, or without an altitude or radius.
    Result<void> enable();
    bool discard();
    void disable();

    State state() const { return _state; }
    // Empty means that nothing is in the way.
    const std::optional<LockState>& lockState() const { return _lockState; }
    const QSharedPointer<ActionsController>& actionsController() const { return _actionsController; }
    const QSharedPointer<ActionsController>& followActionsController() const { return _followActionsController; }
    const std::optional<QGeoCoordinate>& followCoordinate() const { return _followCoordinate; }

signals:
    // The parameter types are written in full because moc keeps their names as text, and lookups
    // by name compare that text.
    void stateChanged(guided_actions::FollowController::State state);
    void lockStateChanged(std::optional<guided_actions::FollowController::LockState> lockState);
    void followCoordinateChanged(std::optional<QGeoCoordinate> coordinate);

protected slots:
    void _onSystemModeChanged();
    void _onPoiCoordinateChanged();
    void _onCfovCoordinateChanged();
    void _initializeActionTimeout();
    void _onCfovLossTimeout();
    void _onPoiLossTimeout();
    void _onActionStateChanged();

private slots:
    void _onDataChanges();
    void _onTerrainWaitTimeout();

private:
    void _updateLockState();
    void _setLockState(const std::optional<LockState>& lockState);
    void _setState(State state);
    void _disable(const QString& reason);
    Result<void> _initializeFollow();
    Result<void> _initializeAction();
    Result<QGeoCoordinate> _getFollowCoordinate(bool resetFilter);
    Result<bool> _updateFollowCoordinate();
    Result<void> _setFollowCoordinate(const std::optional<QGeoCoordinate>& value);
    void _connectData();
    void _disconnectData();
    bool _poiSelected() const;

    QSharedPointer<Telemetry> _telemetry;
    QSharedPointer<Gimbal> _gimbal;
    QSharedPointer<AppSettingsData> _appSettings;
    // Holds the operator's orbit during the set-up; the one below is used for the follow orbits.
    QSharedPointer<ActionsController> _actionsController;
    QSharedPointer<ActionsController> _followActionsController;
    Milliseconds _minFollowUpdateInterval;
    Milliseconds _followLossDisableTimeout;
    double _filterGain;
    State _state = State::Disabled;
    // With Initializing, tells a first set-up from one opened over a running follow.
    std::optional<State> _previousState;
    std::optional<LockState> _lockState = LockState::NoGimbal;
    std::optional<QGeoCoordinate> _followCoordinate;
    // Altitude and distance are copied from the operator's orbit by enable, used for the follow
    // orbits and cleared on disabling.
    std::optional<Altitude> _followAltitude;
    std::optional<double> _followDistance;
    // Set when a PoI coordinate arrives ahead of the gimbal mode; empty while no switch is
    // awaited.
    std::optional<SystemMode::Type> _expectedGimbalMode;
    FilteredGeoCoordinate2d _coordinateFilter;
    QTimer _initializeActionTimer;
    QTimer _cfovLossTimer;
    QTimer _poiLossTimer;
    // How long a follow orbit may wait for its terrain verdict.
    QTimer _terrainWaitTimer;
    // Makes the next update skip the distance threshold and restart the filter; a successful
    // update clears it.
    bool _forceFollowUpdate = true;
    bool _uiActionInitialized = false;
    bool _dataConnected = false;
    // Not the same as being Enabled: also true in a set-up opened while following.
    bool _following = false;
    QList<QMetaObject::Connection> _dataConnections;
};

// Turns the Result of initialize into a bool and the controller's signal into a property
// notification, which QML can use.
class FollowControllerUiAdapter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(guided_actions::FollowController::State state READ state NOTIFY stateChanged)

public:
    FollowControllerUiAdapter(const QSharedPointer<FollowController>& controller, QObject* parent = nullptr);

    FollowController::State state() const;
    Q_INVOKABLE bool initialize();
    Q_INVOKABLE void disable();

signals:
    void stateChanged(guided_actions::FollowController::State state);

protected slots:
    void _onStateChanged(guided_actions::FollowController::State state);

private:
    QSharedPointer<FollowController> _controller;
};

} // namespace guided_actions

// Lets the optional be stored in a QVariant; the macro has to stand outside the namespace.
Q_DECLARE_METATYPE(std::optional<guided_actions::FollowController::LockState>)
