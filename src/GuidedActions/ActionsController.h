/*
 * Declares a QObject that holds one action together with the command, terrain and readout state
 * around it. An action is set up with initialize, its data is changed through the setAction
 * methods, and confirm or discard ends the preparation. Changes are announced through signals,
 * most of them paired with a getter, so a listener such as the UI adapter can react to the signal
 * and then read the current value. Settings, vehicle data and the slider are held by shared
 * pointer, so other objects may hold them as well.
 */
#pragma once

#include "DataTypes/DistanceData.h"
#include "DataTypes/TimeData.h"
#include "GuidedActions/Actions/Action.h"
#include "GuidedActions/Actions/FigureEight.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Terrain/TerrainCollisionInterface.h"
#include "GuidedActions/Utils/GuidedActionsTypes.h"
#include "MAVLinkLib.h"

#include <QElapsedTimer>
#include <QGeoCoordinate>
#include <QObject>
#include <QSharedPointer>
#include <QTimer>

#include <map>
#include <optional>

class Vehicle;

namespace guided_actions {

// Forward declarations are enough here because the header only names these types in shared
// pointers and references. A source file that calls into them has to include their own headers.
class AltitudeSlider;
class AppSettingsData;
class GeoActionData;
class IVehicleCommands;
class VehicleData;

namespace constants {
inline constexpr Milliseconds kTcmMinUpdateInterval{500};
// The unit is part of the type, so this is 3000 ms and cannot be mixed up with a plain number of
// seconds.
inline constexpr Milliseconds kCommandTimeout{3000};
} // namespace constants

// Holds at most one guided action of one vehicle: creates it by identifier, lets the
// operator or another controller prepare it, executes it when it is confirmed or ready,
// and supervises every sent command until the vehicle's acknowledgement, a matching
// flight mode or the confirmed flight task settles it (or it times out). It also keeps
// the readouts the coordinate panel shows while a point action is set up.
class ActionsController : public QObject
{
    Q_OBJECT

public:
    // The numbers are written out because Q_ENUM publishes them to the meta-object system, where
    // QML sees them as plain integers. Renumbering changes what such code compares against.
    enum class State : int { Idle = 0, Initializing = 1, ContinuousExecution = 2, Executing = 3 };
    Q_ENUM(State)
    enum class CommandResult : int { Success = 0, Failed = 1, NoResponse = 2 };
    Q_ENUM(CommandResult)

    // withoutSlider builds a controller that has no altitude slider of its own.
    static Result<QSharedPointer<ActionsController>> createShared(const QSharedPointer<VehicleData>& vehicleData,
                                                                  const QSharedPointer<AppSettingsData>& appSettings,
                                                                  bool withoutSlider);

    // The slider and the terrain interface are taken by rvalue reference, so a caller has to move
    // them in or pass a temporary; vehicle data, settings and commands are passed as shared
    // pointers that the caller keeps. A controller built without a slider returns null from
    // altitudeSlider(), which users have to test.
    ActionsController(const QSharedPointer<VehicleData>& vehicleData, const QSharedPointer<AppSettingsData>& appSettings,
                      const QSharedPointer<IVehicleCommands>& commands, QSharedPointer<AltitudeSlider>&& altitudeSlider,
                      QSharedPointer<TerrainCollisionInterface>&& tci, Milliseconds commandTimeout);
    ~ActionsController() override;

    Result<bool> initialize(Action::Id id, bool autoInitData, bool showUi, bool enableAutoExecute);
    // Shorthand that turns on all three options: automatic data, visible UI and automatic
    // execution. The UI adapter starts its actions through this overload, so changing these
    // defaults changes what the operator gets there.
    Result<bool> initialize(Action::Id id) { return initialize(id, true, true, true); }
    Result<QSharedPointer<ActionData>> confirm();
    bool discard();

    State state() const { return _state; }
    bool showUi() const { return _showUi; }
    // Returns a reference to the member, not a copy, so the pointer seen through it changes when
    // the held action is replaced or dropped. Copy the shared pointer to keep one action alive
    // across such a change, and test it for null while no action is held.
    const QSharedPointer<Action>& action() const { return _action; }
    Action::Id actionId() const;
    Action::State actionState() const;
    QString actionName() const;
    QString actionInfo() const;
    bool actionExecutable() const { return _actionExecutable; }
    Action::ExecutionPolicy actionExecutionPolicy() const;
    bool actionRequiresConfirmation() const;
    QSharedPointer<ActionData> actionData() const;
    Milliseconds commandTimeout() const { return _commandTimeout; }
    const QSharedPointer<TerrainCollisionInterface>& terrainCollisionInterface() const { return _tci; }
    TerrainCollisionModel::State terrainCollisionState() const;
    bool onlyRtlCollision() const;
    bool terrainCollisionChecksEnabled() const;
    bool terrainCollisionFree() const;
    const QSharedPointer<AltitudeSlider>& altitudeSlider() const { return _altitudeSlider; }
    const QSharedPointer<VehicleData>& vehicleData() const { return _vehicleData; }
    const QSharedPointer<AppSettingsData>& appSettings() const { return _appSettings; }
    // Identifiers whose commands wait to be settled, ascending.
    QList<Action::Id> pendingCommands() const;

    // The four readouts come back as copies of the last stored values. Nothing in the value says
    // which point it belongs to, so check readoutsMeasured() before treating it as valid for the
    // held action.
    DistanceData getDistanceToHome() const { return _distanceToHome; }
    DistanceData getDistanceToEntryPoint() const { return _distanceToEntryPoint; }
    TimeData getTimeToEntryPoint() const { return _timeToEntryPoint; }
    TimeData getStationTime() const { return _stationTime; }
    // The four readouts were measured for the point of the action held now: false from
    // the start of an action until its point is known and measured, and again from a
    // change of that point until it is measured.
    bool readoutsMeasured() const { return _readoutsMeasured; }

    Result<void> setActionData(const QSharedPointer<ActionData>& data);
    // The two layers mean different things: a failed Result reports that the query itself could
    // not be answered, while a successful Result with an empty optional says there is no
    // coordinate yet. Test both before dereferencing. The altitude getter below has the same
    // shape.
    Result<std::optional<QGeoCoordinate>> actionCoordinate() const;
    Result<void> setActionCoordinate(const QGeoCoordinate& coordinate);
    Result<std::optional<Altitude>> actionAltitude() const;
    Result<void> setActionAltitude(const Altitude& altitude);
    // Reading yields a double while the setter takes a float, so writing a read value back may
    // round it. Avoid exact comparison between the two.
    Result<double> actionRadius() const;
    Result<void> setActionRadius(float radius);
    Result<void> setActionMajorRadius(float majorRadius);
    Result<void> setActionAzimuth(float azimuth);
    Result<void> setActionDirection(FigureEightData::Direction direction);

signals:
    // Parameter types carry their full namespace because moc records them as text, and
    // string-based connections match that text literally.
    void stateChanged(guided_actions::ActionsController::State state);
    void actionIdChanged(guided_actions::Action::Id id);
    void actionStateChanged(guided_actions::Action::State state);
    void actionExecutableChanged(bool executable);
    void actionExecuted(guided_actions::Action::Id id, QSharedPointer<guided_actions::ActionData> data);
    void commandResult(guided_actions::ActionsController::CommandResult result,
                       QSharedPointer<guided_actions::ActionData> data);
    void terrainCollisionChecksEnabledChanged(bool enabled);
    void terrainCollisionStateChanged(guided_actions::TerrainCollisionModel::State state);
    void showUiChanged(bool showUi);
    void discarded();
    void distanceToHomeChanged();
    void distanceToEntryPointChanged();
    void timeToEntryPointChanged();
    void stationTimeChanged();
    void readoutsMeasuredChanged(bool measured);

protected slots:
    void _onTerrainCollisionChecksEnabledChanged(bool enabled);
    void _onActionStateChanged(guided_actions::Action::State state);
    void _onTciStateChanged(guided_actions::TerrainCollisionModel::State state);
    void _autoExecuteAction(bool readyToExecute);
    // The mode is optional, so a handler has to cope with a change to no known mode as well as
    // with a change between two modes.
    void _onFlightModeChanged(std::optional<guided_actions::Telemetry::FlightMode> mode);
    void _onExpectedFlightTaskConfirmed(QSharedPointer<guided_actions::ActionData> data);
    void _removeStaleCommands();
    void _clearPendingCommands(guided_actions::Milliseconds timeout);
    // The last flag separates a vehicle that did not answer from one that answered with a result
    // code, so it has to be looked at before the result is interpreted.
    void _mavCommandResultSlot(int sysId, int component, MAV_CMD command, MAV_RESULT result,
                               bool noReponseFromVehicle);

private slots:
    void _updateDisplayDistance();
    void _onActionPointChanged();

private:
    void _setState(State state);
    void _setShowUi(bool showUi);
    Result<QSharedPointer<Action>> _createAction(Action::Id id) const;
    Result<QSharedPointer<ActionData>> _executeAction();
    void _clearAction();
    void _dropAction();
    Result<void> _initialiceTci();
    void _handleMavResult(MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle);
    void _handleMavResultCommand(bool success, Action::Id id);
    void _setDistanceToHome(const QSharedPointer<GeoActionData>& data);
    float _getActionRadius(const QSharedPointer<GeoActionData>& data) const;
    bool _performingAction(const QSharedPointer<GeoActionData>& data) const;
    void _updateDisplayTime(const DistanceData& altitudeDifference, const DistanceData& distance);
    void _setStationTime(const TimeData& timeToEntryPoint);
    void _connectDisplay();
    void _measureReadouts(bool throttled);
    void _setReadoutsMeasured(bool measured);
    void _disconnectDisplay();
    void _setExpectedFlightTask(Action::Id id, const QSharedPointer<ActionData>& record);

    State _state = State::Idle;
    Vehicle* _vehicle = nullptr;
    QSharedPointer<IVehicleCommands> _commands;
    Milliseconds _commandTimeout;
    bool _showUi = true;
    Action::State _actionState = Action::State::None;
    bool _actionExecutable = false;
    QSharedPointer<Action> _action;
    // The identifier is the key, so there is at most one waiting record per action kind: a second
    // command of the same kind cannot be tracked beside the first. The map is sorted by key, which
    // gives the ascending order promised by pendingCommands().
    std::map<Action::Id, QSharedPointer<ActionData>> _pendingCommands;
    // A QTimer only fires while the event loop of its thread is running, so a blocked thread also
    // delays whatever this timer drives.
    QTimer _staleCommandTimer;
    QSharedPointer<TerrainCollisionInterface> _tci;
    QSharedPointer<VehicleData> _vehicleData;
    QSharedPointer<AppSettingsData> _appSettings;
    QSharedPointer<AltitudeSlider> _altitudeSlider;
    // An elapsed timer is invalid until it is first started, and its elapsed time has no meaning
    // before that, so the first use needs an isValid() test or a start.
    QElapsedTimer _distanceThrottle;
    DistanceData _distanceToHome;
    DistanceData _distanceToEntryPoint;
    TimeData _timeToEntryPoint;
    TimeData _stationTime;
    bool _readoutsMeasured = false;
    // The handles allow exactly these two connections to be cut without touching other connections
    // between the same objects. A default-constructed handle is harmless to disconnect; the call
    // just returns false.
    QMetaObject::Connection _positionConnection;
    QMetaObject::Connection _homeConnection;
};

// Declared in the namespace that encloses Action, so argument-dependent lookup finds it when an
// identifier is streamed from code outside this namespace.
QDebug operator<<(QDebug debug, Action::Id id);

} // namespace guided_actions
