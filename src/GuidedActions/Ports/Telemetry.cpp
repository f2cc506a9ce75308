/*
 * Turns the vehicle's signals and MAVLink messages into stored state that announces its changes,
 * and follows which flight task, point of interest and set of land approaches are in force.
 * Handlers first reduce incomplete or unreadable values to nullopt, then setters compare, store
 * and emit, so a listener woken by a signal reads the new value. Execution reports go to one of
 * three trackers, which also take the tasks the application expects, so that a report can confirm
 * an expectation. The return coordinate is derived from land approaches, mission landing and home,
 * and is worked out again when one of these changes. The time of the last received message decides
 * whether a silent task may be taken as over.
 */
#include "Telemetry.h"

#include "Fact.h"
#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/Actions/FigureEight.h"
#include "GuidedActions/Actions/LandApproaches/ApproachSectors.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/Gimbal.h"
#include "SafePointLandApproaches.h"
#include "Vehicle.h"

#include <cmath>

namespace guided_actions {

namespace {

// Converts the orientation of a figure eight report, which arrives in radians: 1.5708 becomes
// about 90 degrees.
constexpr float kRadiansToDegrees = 57.29578f;

// Takes the stream by reference and returns it, so that callers can chain on one named QDebug and
// the whole change is printed as a single log entry.
QDebug& printOptional(QDebug& line, const std::optional<QGeoCoordinate>& value)
{
    if (value) {
        line << *value;
    } else {
        line << "nullopt";
    }
    return line;
}

} // namespace

// Refuses a null vehicle before anything is built, and passes a gimbal failure on with its own
// error, so a caller gets either a Telemetry with vehicle and gimbal or the reason why there is
// none.
Result<QSharedPointer<Telemetry>> Telemetry::createShared(Vehicle* vehicle, Milliseconds timeout)
{
    if (!vehicle) {
        qCCritical(GuidedActionsLog) << "createShared" << "vehicle is null";
        return fail(Error::Code::VehicleIsNull);
    }
    auto gimbal = Gimbal::createShared(vehicle);
    if (!gimbal) {
        qCCritical(GuidedActionsLog) << "createShared" << "failed to create gimbal:" << gimbal.error();
        return tl::make_unexpected(gimbal.error());
    }
    // No parent is passed, which leaves the shared pointer as the owner; a QObject parent as well
    // would mean two owners deleting the same object.
    return QSharedPointer<Telemetry>(new Telemetry(vehicle, std::move(*gimbal), timeout));
}

// Wires up the signals first and reads the vehicle's present values last. The order matters: the
// setters called at the end emit change signals, and the internal connections must exist by then
// for the return coordinate to follow them. Outside listeners cannot be connected yet, so they
// have to read the initial state through the getters.
Telemetry::Telemetry(Vehicle* vehicle, QSharedPointer<Gimbal>&& gimbal, Milliseconds timeout, QObject* parent)
    : QObject(parent), _vehicle(vehicle), _gimbal(std::move(gimbal)), _timeout(timeout),
      _flightTaskTracker(timeout, timeout), _poiTracker(Milliseconds(0), timeout),
      _landApproachesTracker(Milliseconds(0), timeout)
{
    if (vehicle) {
        connect(vehicle, &Vehicle::mavlinkMessageReceived, this, &Telemetry::_mavlinkMessageReceived);
        connect(vehicle, &Vehicle::homePositionChanged, this, &Telemetry::_onVehicleHomePositionChanged);
        connect(vehicle, &Vehicle::missionVtolLandingCoordinateChanged, this,
                &Telemetry::_onVehicleMissionLandCoordinateChanged);
        connect(vehicle, &Vehicle::coordinateChanged, this, &Telemetry::_onVehicleCoordinateChanged);
        connect(vehicle->heading(), &Fact::rawValueChanged, this, &Telemetry::_onVehicleHeadingChanged);
        connect(vehicle->groundSpeed(), &Fact::rawValueChanged, this, &Telemetry::_onVehicleGroundSpeedChanged);
        connect(vehicle, &Vehicle::flightModeChanged, this, &Telemetry::_onVehicleFlightModeChanged);
        connect(vehicle, &Vehicle::vehicleSystemStatusChanged, this, &Telemetry::_onVehicleSystemStatusChanged);
        connect(vehicle, &Vehicle::homeLandApproachesChanged, this, &Telemetry::_onVehicleHomeLandApproachesChanged);
        connect(vehicle, &Vehicle::armedChanged, this, &Telemetry::_onVehicleArmedChanged);
        connect(vehicle, &Vehicle::flyingChanged, this, &Telemetry::_onVehicleFlyingChanged);
    } else {
        qCCritical(GuidedActionsLog) << "Vehicle is null";
    }
    if (_gimbal) {
        connect(_gimbal.data(), &Gimbal::poiCoordinateChanged, this, &Telemetry::_onPoiCoordinateChanged);
    }
    // A reported task the vehicle goes on with while the link is down is not over: it
    // ends when the vehicle, heard again, no longer reports it.
    _flightTaskTracker.setTelemetryHeldWhile([this]() { return !_heardThroughout(); });
    // The id is read at the moment of emission, so listeners get Action::Id::None once the tracker
    // has no task left.
    connect(&_flightTaskTracker, &ExpectedAction::changed, this, [this]() { emit flightTaskChanged(flightTaskId()); });
    // Confirmations from all three trackers leave through the same signal, so a listener must not
    // assume that a confirmed action is a flight task.
    connect(&_flightTaskTracker, &ExpectedAction::confirmed, this, &Telemetry::expectedFlightTaskConfirmed);
    connect(&_poiTracker, &ExpectedAction::confirmed, this, &Telemetry::expectedFlightTaskConfirmed);
    connect(&_landApproachesTracker, &ExpectedAction::confirmed, this, &Telemetry::expectedFlightTaskConfirmed);
    connect(&_poiTracker, &ExpectedAction::changed, this, &Telemetry::poiChanged);
    // Qt runs slots in the order they were connected. With the return coordinate updated first, a
    // listener of homeLandApproachesChanged already reads a coordinate that fits the new
    // approaches.
    connect(&_landApproachesTracker, &ExpectedAction::telemetryChanged, this, &Telemetry::_updateRtlCoordinate);
    connect(&_landApproachesTracker, &ExpectedAction::telemetryChanged, this, &Telemetry::homeLandApproachesChanged);
    // The tracker announces no new telemetry when its telemetry is cleared: the return
    // coordinate must not keep pointing at approaches that are gone.
    connect(&_landApproachesTracker, &ExpectedAction::changed, this, [this]() {
        if (_landApproachesTracker.telemetry()) {
            return;
        }
        // When the return coordinate came from the mission landing or from home, losing the
        // approaches does not alter it and no update is needed.
        if (_rtlTarget == RtlTarget::LandApproaches) {
            _updateRtlCoordinate();
        }
        emit homeLandApproachesChanged();
    });
    connect(this, &Telemetry::vtolMissionLandingCoordinateChanged, this, &Telemetry::_updateRtlCoordinate);
    connect(this, &Telemetry::homePositionChanged, this, &Telemetry::_updateRtlCoordinate);

    if (vehicle) {
        // Values the vehicle already has count from the start.
        _onVehicleHomePositionChanged(vehicle->homePosition());
        _onVehicleMissionLandCoordinateChanged(vehicle->missionVtolLandingCoordinate());
        _onVehicleCoordinateChanged(vehicle->coordinate());
        _onVehicleHeadingChanged();
        _onVehicleGroundSpeedChanged();
        // Assigned directly, without armedChanged: this is the starting value and not a change.
        _armed = vehicle->armed();
        _flying = vehicle->flying();
        _onVehicleSystemStatusChanged();
    }
    // Covers the case in which none of the values above emitted a change, for example with no home
    // position known yet, so that coordinate and target are still set to a defined state.
    _updateRtlCoordinate();
}

Telemetry::~Telemetry() = default;

Action::Id Telemetry::flightTaskId() const
{
    const auto& task = _flightTaskTracker.get();
    return task ? task->id() : Action::Id::None;
}

// The cast yields null both when there is no task and when the task carries no GeoActionData, so a
// null result does not prove that flightTaskId() is None.
QSharedPointer<GeoActionData> Telemetry::flightTask() const
{
    return _flightTaskTracker.get().dynamicCast<GeoActionData>();
}

QSharedPointer<PoiData> Telemetry::currentPoi() const
{
    return _poiTracker.get().dynamicCast<PoiData>();
}

// Reads the tracker's telemetry and not get(), so that the return coordinate rests on approaches
// that were reported, not on a set merely expected through setExpectedFlightTask.
QSharedPointer<LandApproachesData> Telemetry::reportedHomeLandApproaches() const
{
    return _landApproachesTracker.telemetry().dynamicCast<LandApproachesData>();
}

// --- values from the vehicle ---------------------------------------------------------

namespace {

// Qt gives a two-dimensional coordinate a NaN altitude, so a position without height becomes
// nullopt here. The setters then clear the old value instead of rejecting the new one and keeping
// a stale position.
std::optional<QGeoCoordinate> complete(const QGeoCoordinate& coordinate)
{
    if (std::isnan(coordinate.latitude()) || std::isnan(coordinate.longitude()) || std::isnan(coordinate.altitude())) {
        return std::nullopt;
    }
    return coordinate;
}

} // namespace

void Telemetry::_onVehicleHomePositionChanged(const QGeoCoordinate& homePosition)
{
    if (!_setHomePosition(complete(homePosition))) {
        qCWarning(GuidedActionsLog) << "_onVehicleHomePositionChanged" << "failed to set coordinate";
    }
}

void Telemetry::_onVehicleMissionLandCoordinateChanged(const QGeoCoordinate& coordinate)
{
    if (!_setMissionLandingCoordinate(complete(coordinate))) {
        qCWarning(GuidedActionsLog) << "_onVehicleMissionLandCoordinateChanged" << "failed to set coordinate";
    }
}

void Telemetry::_onVehicleCoordinateChanged(const QGeoCoordinate& coordinate)
{
    if (!_setPosition(complete(coordinate))) {
        qCWarning(GuidedActionsLog) << "_onVehicleCoordinateChanged" << "failed to set coordinate";
    }
}

void Telemetry::_onVehicleHeadingChanged()
{
    if (!_vehicle) {
        return;
    }
    bool ok = false;
    const double heading = _vehicle->heading()->rawValue().toDouble(&ok);
    // A value that does not convert to a number, or is NaN, is stored as unknown. The previous
    // heading is dropped rather than kept as if it were current.
    if (!_setHeading(ok && !std::isnan(heading) ? std::optional<double>(heading) : std::nullopt)) {
        qCWarning(GuidedActionsLog) << "_onVehicleHeadingChanged" << "failed to set heading";
    }
}

void Telemetry::_onVehicleGroundSpeedChanged()
{
    if (!_vehicle) {
        return;
    }
    bool ok = false;
    const double speed = _vehicle->groundSpeed()->rawValue().toDouble(&ok);
    if (!_setGroundSpeed(ok && !std::isnan(speed) ? std::optional<double>(speed) : std::nullopt)) {
        qCWarning(GuidedActionsLog) << "_onVehicleGroundSpeedChanged" << "failed to set ground speed";
    }
}

// Maps the firmware's mode name to a FlightMode by comparing it with the names the vehicle itself
// gives. The first match wins, so the order of the branches decides if two names are equal. A
// disarmed vehicle or a missing name gives nullopt, while an armed vehicle in an unknown mode
// gives Other; the two must stay distinct.
void Telemetry::_onVehicleFlightModeChanged(const QString& flightMode)
{
    std::optional<FlightMode> mode;
    if (_vehicle && _vehicle->armed() && !flightMode.isEmpty()) {
        const auto is = [&flightMode](const QString& name) { return !name.isEmpty() && name == flightMode; };
        if (is(_vehicle->landFlightMode())) {
            mode = FlightMode::Land;
        } else if (is(_vehicle->missionFlightMode())) {
            mode = FlightMode::Mission;
        } else if (is(_vehicle->positionFlightMode())) {
            mode = FlightMode::Position;
        } else if (is(_vehicle->altitudeFlightMode())) {
            mode = FlightMode::Altitude;
        } else if (is(_vehicle->rtlFlightMode()) || is(_vehicle->smartRTLFlightMode())) {
            mode = FlightMode::Rtl;
        } else if (is(_vehicle->takeoffFlightMode()) || is(_vehicle->vtolTakeoffFlightMode())) {
            // Several firmware modes share one value: both takeoff names end as Takeoff, smart
            // return ends as Rtl, and hold, pause and orbit end as Loiter. Whoever needs to tell
            // an orbit from a hold has to look at the flight task.
            mode = FlightMode::Takeoff;
        } else if (is(_vehicle->pauseFlightMode()) || _vehicle->isHoldFlightMode()
                   || is(_vehicle->orbitFlightMode())) {
            mode = FlightMode::Loiter;
        } else {
            qCDebug(GuidedActionsLog) << "_onVehicleFlightModeChanged" << "flight mode not handled:" << flightMode;
            mode = FlightMode::Other;
        }
    }
    if (const auto result = _setFlightMode(mode); !result) {
        qCWarning(GuidedActionsLog) << "_onVehicleFlightModeChanged" << "failed to set flight mode" << result.error();
    }
}

// Works the mode out again from the current name, because the result also depends on whether the
// vehicle is armed, and that can change while the name stays the same.
void Telemetry::_onVehicleSystemStatusChanged()
{
    _onVehicleFlightModeChanged(_vehicle ? _vehicle->flightMode() : QString());
}

void Telemetry::_onVehicleArmedChanged(bool armed)
{
    _setArmed(armed);
}

void Telemetry::_onVehicleFlyingChanged(bool flying)
{
    _setFlying(flying);
}

// Missing approaches are handed on as nullopt, which clears the tracker and lets the return
// coordinate fall back to the mission landing or home.
void Telemetry::_onVehicleHomeLandApproachesChanged()
{
    if (!_vehicle || !_vehicle->homeLandApproaches()) {
        qCWarning(GuidedActionsLog) << "_onVehicleHomeLandApproachesChanged" << "vehicle land approaches are null";
        _handleLandApproaches(std::nullopt);
        return;
    }
    _handleLandApproaches(_vehicle->homeLandApproaches()->getSafeArea());
}

void Telemetry::_onPoiCoordinateChanged(const std::optional<QGeoCoordinate>& coordinate)
{
    _handlePoiCoordinate(coordinate);
}

// --- setters ---------------------------------------------------------------------------

bool Telemetry::_coordinateValid(const std::optional<QGeoCoordinate>& coordinate)
{
    // An absent coordinate counts as valid because it means "unknown" and is how a stored value
    // gets cleared. The setters can therefore dereference a rejected coordinate in their warnings:
    // a rejected one is present.
    return !coordinate
           || (!std::isnan(coordinate->latitude()) && !std::isnan(coordinate->longitude())
               && !std::isnan(coordinate->altitude()));
}

// Shared last step of the coordinate setters. An equal value returns success without a signal,
// which keeps repeated reports from waking listeners. The value is stored before the signal goes
// out, since _updateRtlCoordinate runs on homePositionChanged and reads the member, not the
// argument.
Result<void> Telemetry::_setCoordinate(std::optional<QGeoCoordinate>& stored,
                                       const std::optional<QGeoCoordinate>& value,
                                       void (Telemetry::*changed)(std::optional<QGeoCoordinate>))
{
    if (stored == value) {
        return {};
    }
    stored = value;
    emit(this->*changed)(stored);
    return {};
}

Result<void> Telemetry::_setHomePosition(const std::optional<QGeoCoordinate>& homePosition)
{
    if (!_coordinateValid(homePosition)) {
        qCWarning(GuidedActionsLog) << "_setHomePosition" << "coordinate is not 3d" << *homePosition;
        return fail(Error::Code::CoordinateInvalid);
    }
    // Logged before _setCoordinate overwrites the member, while the old value can still be
    // printed.
    if (_homePosition != homePosition) {
        QDebug line = qInfo(GuidedActionsLog);
        line << "home position changed:";
        printOptional(line, _homePosition) << "->";
        printOptional(line, homePosition);
    }
    return _setCoordinate(_homePosition, homePosition, &Telemetry::homePositionChanged);
}

Result<void> Telemetry::_setMissionLandingCoordinate(const std::optional<QGeoCoordinate>& coordinate)
{
    if (!_coordinateValid(coordinate)) {
        qCWarning(GuidedActionsLog) << "_setMissionLandingCoordinate" << "coordinate is not 3d" << *coordinate;
        return fail(Error::Code::CoordinateInvalid);
    }
    if (_missionLandingCoordinate != coordinate) {
        QDebug line = qInfo(GuidedActionsLog);
        line << "mission landing coordinate changed:";
        printOptional(line, _missionLandingCoordinate) << "->";
        printOptional(line, coordinate);
    }
    return _setCoordinate(_missionLandingCoordinate, coordinate, &Telemetry::vtolMissionLandingCoordinateChanged);
}

Result<void> Telemetry::_setRtlCoordinate(const std::optional<QGeoCoordinate>& coordinate)
{
    if (!_coordinateValid(coordinate)) {
        qCWarning(GuidedActionsLog) << "_setRtlCoordinate" << "coordinate is not 3d" << *coordinate;
        return fail(Error::Code::CoordinateInvalid);
    }
    if (_rtlCoordinate != coordinate) {
        QDebug line = qInfo(GuidedActionsLog);
        line << "RTL coordinate changed:";
        printOptional(line, _rtlCoordinate) << "->";
        printOptional(line, coordinate);
    }
    return _setCoordinate(_rtlCoordinate, coordinate, &Telemetry::rtlCoordinateChanged);
}

Result<void> Telemetry::_setPosition(const std::optional<QGeoCoordinate>& position)
{
    if (!_coordinateValid(position)) {
        qCWarning(GuidedActionsLog) << "_setPosition" << "coordinate is not 3d" << *position;
        return fail(Error::Code::CoordinateInvalid);
    }
    return _setCoordinate(_position, position, &Telemetry::positionChanged);
}

Result<void> Telemetry::_setHeading(const std::optional<double>& heading)
{
    // NaN is unequal to itself, so a stored NaN would make each later update look like a change
    // and emit again.
    if (heading && std::isnan(*heading)) {
        return fail(Error::Code::ValueIsNan);
    }
    if (_heading == heading) {
        return {};
    }
    _heading = heading;
    emit headingChanged(_heading);
    return {};
}

Result<void> Telemetry::_setGroundSpeed(const std::optional<double>& groundSpeed)
{
    if (groundSpeed && std::isnan(*groundSpeed)) {
        return fail(Error::Code::ValueIsNan);
    }
    if (_groundSpeed == groundSpeed) {
        return {};
    }
    _groundSpeed = groundSpeed;
    emit groundSpeedChanged(_groundSpeed);
    return {};
}

// Stores the mode and ends flight tasks that do not outlive a mode change. The clears tied to the
// mode being left run before the new mode is stored, so a listener they wake still reads the old
// mode. All clears run before flightModeChanged, so its listeners find the task already settled.
Result<void> Telemetry::_setFlightMode(const std::optional<FlightMode>& flightMode)
{
    if (_flightMode == flightMode) {
        return {};
    }
    {
        // The enclosing block ends the QDebug object, which writes its line on destruction.
        // Without the block this entry would appear after the messages logged further down.
        QDebug line = qInfo(GuidedActionsLog);
        line << "_setFlightMode";
        if (_flightMode) {
            line << *_flightMode;
        } else {
            line << "nullopt";
        }
        line << "->";
        if (flightMode) {
            line << *flightMode;
        } else {
            line << "nullopt";
        }
    }
    const auto old = _flightMode;
    // Leaving Takeoff withdraws just the expectation of a VTOL takeoff. Other expected tasks stay:
    // a GoTo requested during the climb, for instance, is still pending after the change from
    // Takeoff to Loiter.
    if (old == FlightMode::Takeoff && _flightTaskTracker.expected()
        && _flightTaskTracker.expected()->id() == Action::Id::VtolTakeoff) {
        _flightTaskTracker.clearExpected();
    }
    // Applies to any way out of Rtl, including disarming, where the mode becomes nullopt.
    if (old == FlightMode::Rtl) {
        _flightTaskTracker.clearAll();
    }
    _flightMode = flightMode;
    // Entering one of these two modes ends the task whatever the mode before was; a change from
    // Loiter to Position clears it, a change from Mission to Loiter does not.
    if (flightMode == FlightMode::Position || flightMode == FlightMode::Altitude) {
        qCInfo(GuidedActionsLog) << "_setFlightMode" << "Clearing flight task due to flight mode change:"
                                 << *flightMode;
        _flightTaskTracker.clearAll();
    }
    emit flightModeChanged(_flightMode);
    return {};
}

void Telemetry::_setArmed(bool armed)
{
    if (_armed == armed) {
        return;
    }
    _armed = armed;
    emit armedChanged(armed);
}

// Unlike _setArmed this emits nothing, so code that depends on the flying state has to read it
// when needed.
void Telemetry::_setFlying(bool flying)
{
    _flying = flying;
}

// Null means "no task" and clears the tracker. A refused telemetry update is logged and goes no
// further, since there is no result to return.
void Telemetry::_setFlightTask(const QSharedPointer<ActionData>& flightTask)
{
    if (!flightTask) {
        _flightTaskTracker.clearAll();
        return;
    }
    if (const auto result = _flightTaskTracker.setTelemetry(flightTask); !result) {
        qCWarning(GuidedActionsLog) << "_setFlightTask" << "failed to set telemetry" << result.error();
    }
}

void Telemetry::_setPoi(const QSharedPointer<PoiData>& poi)
{
    if (!poi) {
        _poiTracker.clearAll();
        return;
    }
    if (const auto result = _poiTracker.setTelemetry(poi); !result) {
        qCWarning(GuidedActionsLog) << "_setPoi" << "failed to set telemetry" << result.error();
    }
}

// Replaces the stored report without telling the flight task tracker, in contrast to
// _handleOrbitExecutionStatus, which does both.
void Telemetry::_setOrbitExecutionStatus(const QSharedPointer<OrbitData>& orbit)
{
    _orbitExecutionStatus = orbit;
}

void Telemetry::_setFigureEightExecutionStatus(const QSharedPointer<FigureEightData>& figureEight)
{
    _figureEightExecutionStatus = figureEight;
}

void Telemetry::_setHomeLandApproaches(const QSharedPointer<LandApproachesData>& landApproaches)
{
    if (!landApproaches) {
        _landApproachesTracker.clearAll();
        return;
    }
    if (const auto result = _landApproachesTracker.setTelemetry(landApproaches); !result) {
        qCWarning(GuidedActionsLog) << "_setHomeLandApproaches" << "failed to set telemetry" << result.error();
    }
}

// --- return coordinate -----------------------------------------------------------------

void Telemetry::_updateRtlCoordinate()
{
    // Picks the return target by priority: land approaches, then mission landing, then home.
    // Approaches count if at least one sector is selected. With approaches reported but no sector
    // selected, and a mission landing at hand, the target is MissionLanding; without that landing
    // it is Home; with nothing known, both target and coordinate become nullopt.
    std::optional<QGeoCoordinate> coordinate;
    std::optional<RtlTarget> target;
    const auto approaches = reportedHomeLandApproaches();
    bool anySelected = false;
    if (approaches) {
        for (const auto& sector : approaches->sectors()) {
            anySelected = anySelected || sector.selected();
        }
    }
    if (anySelected) {
        // anySelected can be true only when approaches is non-null, so it also guards this
        // dereference.
        coordinate = approaches->coordinate();
        target = RtlTarget::LandApproaches;
    } else if (_missionLandingCoordinate) {
        coordinate = _missionLandingCoordinate;
        target = RtlTarget::MissionLanding;
    } else if (_homePosition) {
        coordinate = _homePosition;
        target = RtlTarget::Home;
    } else {
        qCInfo(GuidedActionsLog) << "No coordinate available for RTL";
    }
    // Set before the coordinate, because _setRtlCoordinate emits and a listener must not meet the
    // new coordinate with the old target.
    _rtlTarget = target;
    if (const auto result = _setRtlCoordinate(coordinate); !result) {
        qCWarning(GuidedActionsLog) << "_updateRtlCoordinate" << "failed to set RTL coordinate" << result.error();
    }
}

// --- execution reports ------------------------------------------------------------------

qint64 Telemetry::_hearingGapMsecs() const
{
    // The longest silence that still counts as unbroken reception. Capping it at half the timeout
    // makes a lost link show before the timeout runs out: with a timeout of 3000 ms, the gap is at
    // most 1500 ms.
    return qMin<qint64>(kHearingGapMsecs, _timeout.count() / 2);
}

void Telemetry::_mavlinkMessageReceived(const mavlink_message_t& message)
{
    // The gap has to be measured before _lastHeard restarts, or it would read as almost zero. The
    // first message, or one after a long silence, begins a new period of reception; each message
    // counts, whatever its type.
    if (!_lastHeard.isValid() || _lastHeard.elapsed() > _hearingGapMsecs()) {
        _heardSince.start();
    }
    _lastHeard.start();
    _handleMessage(message);
}

// True when the last message is recent and reception has lasted a full timeout without a gap.
// After the link returns, a reported task is thus held for one more timeout, which gives the
// vehicle time to report it again. _heardSince needs no validity check, since the first message
// starts both timers.
bool Telemetry::_heardThroughout() const
{
    return _lastHeard.isValid() && _lastHeard.elapsed() <= _hearingGapMsecs() && _heardSince.elapsed() >= _timeout.count();
}

void Telemetry::_handleMessage(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_POSITION_TARGET_GLOBAL_INT:
        _handlePositionTargetGlobalInt(message);
        break;
    case MAVLINK_MSG_ID_ORBIT_EXECUTION_STATUS:
        _handleOrbitExecutionStatus(message);
        break;
    case MAVLINK_MSG_ID_FIGURE_EIGHT_EXECUTION_STATUS:
        _handleFigureEightExecutionStatus(message);
        break;
    default:
        break;
    }
}

// Brings a reported position to an altitude above mean sea level, or returns nullopt if that
// cannot be done. An altitude of 50 m above a home at 488 m becomes 538 m. The handler name serves
// the log messages alone.
std::optional<QGeoCoordinate> Telemetry::_globalCoordinate(const char* handler, uint8_t frame, double latitude,
                                                           double longitude, double altitude) const
{
    switch (frame) {
    case MAV_FRAME_GLOBAL:
    case MAV_FRAME_GLOBAL_INT:
        return QGeoCoordinate(latitude, longitude, altitude);
    case MAV_FRAME_GLOBAL_RELATIVE_ALT:
    case MAV_FRAME_GLOBAL_RELATIVE_ALT_INT:
        if (!_homePosition) {
            qCWarning(GuidedActionsLog) << handler << "altitude above home without a home position";
            return std::nullopt;
        }
        return QGeoCoordinate(latitude, longitude, altitude + _homePosition->altitude());
    default:
        // Altitudes above terrain and local frames cannot be placed above mean sea
        // level here; taking them as such would put the task at a wrong height.
        qCWarning(GuidedActionsLog) << handler << "frame not supported:" << frame;
        return std::nullopt;
    }
}

// Keeps the latest position setpoint and uses it as telemetry for a GoTo. Latitude and longitude
// arrive as integers in units of 1e-7 degrees: 473977420 stands for 47.397742. A setpoint that
// cannot be placed or is invalid leaves the previous one in force.
void Telemetry::_handlePositionTargetGlobalInt(const mavlink_message_t& message)
{
    mavlink_position_target_global_int_t target;
    mavlink_msg_position_target_global_int_decode(&message, &target);
    const auto coordinate = _globalCoordinate("_handlePositionTargetGlobalInt", target.coordinate_frame,
                                              target.lat_int * 1e-7, target.lon_int * 1e-7, target.alt);
    if (!coordinate) {
        return;
    }
    const auto data = QSharedPointer<GoToData>::create(*coordinate);
    if (!data->isValid()) {
        qCWarning(GuidedActionsLog) << "_handlePositionTargetGlobalInt position setpoint is invalid:" << *coordinate;
        return;
    }
    // Compares the contents, because each message creates a new object and the pointers would
    // differ even for an unchanged target.
    const bool changed = !_globalPositionTarget || !(*_globalPositionTarget == *data);
    _globalPositionTarget = data;
    if (changed) {
        emit globalPositionTargetChanged();
    }
    const auto& current = _flightTaskTracker.get();
    // A setpoint does not say which task it belongs to, so it counts as a report when the current
    // task is already a GoTo. It is passed on even if unchanged, since the tracker has to see that
    // the task is still being reported.
    if (current && current->id() == Action::Id::GoTo) {
        if (const auto result = _flightTaskTracker.setTelemetry(data); !result) {
            qCWarning(GuidedActionsLog) << "_handlePositionTargetGlobalInt" << "failed to set telemetry"
                                        << result.error();
        }
    }
}

void Telemetry::_handleOrbitExecutionStatus(const mavlink_message_t& message)
{
    mavlink_orbit_execution_status_t status;
    mavlink_msg_orbit_execution_status_decode(&message, &status);
    const auto coordinate =
        _globalCoordinate("_handleOrbitExecutionStatus", status.frame, status.x * 1e-7, status.y * 1e-7, status.z);
    if (!coordinate) {
        return;
    }
    // The sign of the radius carries the direction: -80 becomes a radius of 80 flown
    // counterclockwise. The size and the direction have to be split here, as the data object takes
    // them separately.
    const auto direction =
        status.radius > 0.0f ? OrbitData::Direction::Clockwise : OrbitData::Direction::CounterClockwise;
    const auto data = QSharedPointer<OrbitData>::create(*coordinate, std::abs(status.radius), direction);
    if (!data->isValid()) {
        qCWarning(GuidedActionsLog) << "_handleOrbitExecutionStatus" << "orbit execution status is invalid:" << *data;
        return;
    }
    _orbitExecutionStatus = data;
    if (const auto result = _flightTaskTracker.setTelemetry(data); !result) {
        qCWarning(GuidedActionsLog) << "_handleOrbitExecutionStatus" << "failed to set telemetry" << result.error();
    }
}

// Turns the report into centre, major radius, ratio, orientation and direction. A major radius of
// -150 with a minor radius of 50 gives 150, a ratio of 3 and a counterclockwise main arc. Invalid
// reports change neither the stored status nor the tracker.
void Telemetry::_handleFigureEightExecutionStatus(const mavlink_message_t& message)
{
    mavlink_figure_eight_execution_status_t status;
    mavlink_msg_figure_eight_execution_status_decode(&message, &status);
    const auto coordinate = _globalCoordinate("_handleFigureEightExecutionStatus", status.frame, status.x * 1e-7,
                                              status.y * 1e-7, status.z);
    if (!coordinate) {
        return;
    }
    // A minor radius of zero gives no ratio: the report describes no figure eight.
    const float ratio = status.minor_radius != 0.0f ? std::abs(status.major_radius / status.minor_radius)
                                                    : std::numeric_limits<float>::quiet_NaN();
    const auto direction = status.major_radius > 0.0f ? FigureEightData::Direction::MainArcClockwise
                                                      : FigureEightData::Direction::MainArcCounterClockwise;
    const auto data = QSharedPointer<FigureEightData>::create(*coordinate, std::abs(status.major_radius), ratio,
                                                              status.orientation * kRadiansToDegrees, direction);
    // The ratio is tested on its own so that a NaN or infinite one is rejected whatever isValid()
    // says. The object is built beforehand so that the warning can print it.
    if (!data->isValid() || !std::isfinite(ratio)) {
        qCWarning(GuidedActionsLog) << "_handleFigureEightExecutionStatus"
                                    << "figure eight execution status is invalid:" << *data;
        return;
    }
    _figureEightExecutionStatus = data;
    if (const auto result = _flightTaskTracker.setTelemetry(data); !result) {
        qCWarning(GuidedActionsLog) << "_handleFigureEightExecutionStatus" << "failed to set telemetry"
                                    << result.error();
    }
}

// An absent coordinate clears the point of interest, whereas a present but invalid one is ignored
// and the current point stays.
void Telemetry::_handlePoiCoordinate(const std::optional<QGeoCoordinate>& coordinate)
{
    if (!coordinate) {
        qCDebug(GuidedActionsLog) << "_handlePoiCoordinate" << "coordinate invalid, clearing poi data";
        _poiTracker.clearAll();
        return;
    }
    const auto data = QSharedPointer<PoiData>::create(*coordinate);
    if (!data->isValid()) {
        qCWarning(GuidedActionsLog) << "_handlePoiCoordinate" << "poi data is invalid:" << *data;
        return;
    }
    if (const auto result = _poiTracker.setTelemetry(data); !result) {
        qCWarning(GuidedActionsLog) << "_handlePoiCoordinate" << "failed to set telemetry" << result.error();
    }
}

void Telemetry::_handleLandApproaches(const std::optional<SafePointLandArea>& area)
{
    if (!area) {
        qCInfo(GuidedActionsLog) << "Clearing land approaches";
        _landApproachesTracker.clearAll();
        return;
    }
    const auto data = QSharedPointer<LandApproachesData>::create(*area);
    if (!data->isValid()) {
        qCWarning(GuidedActionsLog) << "_handleLandApproaches" << "land approaches data is invalid:" << data;
        // Invalid approaches clear the tracker, unlike an invalid point of interest, so the return
        // coordinate does not go on using a set that the vehicle has replaced.
        _landApproachesTracker.clearAll();
        return;
    }
    qCInfo(GuidedActionsLog) << "_handleLandApproaches" << *data;
    if (const auto result = _landApproachesTracker.setTelemetry(data); !result) {
        qCWarning(GuidedActionsLog) << "_handleLandApproaches" << "failed to set telemetry" << result.error();
    }
}

// --- expected flight tasks --------------------------------------------------------------

Result<void> Telemetry::setExpectedFlightTask(const QSharedPointer<ActionData>& data)
{
    if (!data) {
        return fail(Error::Code::ActionIsNull);
    }
    // Routes the expectation to the tracker that receives the matching reports. A new kind of task
    // needs an entry here, otherwise the caller gets NotImplemented and nothing is expected.
    switch (data->id()) {
    case Action::Id::MultiRotorTakeoff:
    case Action::Id::GoTo:
    case Action::Id::Orbit:
    case Action::Id::VtolTakeoff:
    case Action::Id::FigureEight:
    case Action::Id::FixedWingTakeoff:
        return _flightTaskTracker.setExpected(data);
    case Action::Id::LandApproaches:
        return _landApproachesTracker.setExpected(data);
    case Action::Id::Poi:
        return _poiTracker.setExpected(data);
    default:
        qCDebug(GuidedActionsLog) << "setExpectedFlightTask ignoring" << data->id() << "not implemented";
        return fail(Error::Code::NotImplemented);
    }
}

// Called with an action to settle what it means for the expected task. Takeoffs are confirmed here
// because none of the messages handled above reports one; orbits, figure eights and GoTo get their
// telemetry from those messages. Success is also returned when there was nothing to do.
Result<void> Telemetry::confirmExpectedFlightTask(const QSharedPointer<ActionData>& data)
{
    if (!data) {
        qCCritical(GuidedActionsLog) << "confirmExpectedFlightTask" << "data is null";
        return fail(Error::Code::ActionIsNull);
    }
    const auto isTakeoff = [](Action::Id id) {
        return id == Action::Id::MultiRotorTakeoff || id == Action::Id::VtolTakeoff
               || id == Action::Id::FixedWingTakeoff;
    };
    const auto& expected = _flightTaskTracker.expected();
    if (expected && expected->id() == data->id() && isTakeoff(data->id())) {
        _flightTaskTracker.confirmExpected(false);
    }
    if (data->id() == Action::Id::ChangeAltitude) {
        const auto change = data.dynamicCast<ChangeAltitudeData>();
        if (!change) {
            qCCritical(GuidedActionsLog) << "confirmExpectedFlightTask" << "failed to cast action to ChangeAltitude";
            return fail(Error::Code::CastFailed);
        }
        // Casting a null pointer gives null again, so having no current task and having one
        // without GeoActionData both end in CastFailed.
        const auto task = _flightTaskTracker.get().dynamicCast<GeoActionData>();
        if (!task) {
            qCCritical(GuidedActionsLog) << "confirmExpectedFlightTask"
                                         << "failed to cast expected flight task to GeoActionData";
            return fail(Error::Code::CastFailed);
        }
        if (!change->altitude()) {
            qCCritical(GuidedActionsLog) << "confirmExpectedFlightTask"
                                         << "failed to update expected flight task altitude";
            return fail(Error::Code::AltitudeInvalid);
        }
        // Changes the shared object in place, so other holders of this pointer see the new
        // altitude too. An orbit at 500 changed to 550 keeps its centre, radius and direction, and
        // is then expected again at the new altitude.
        task->setAltitude(change->altitude());
        return _flightTaskTracker.setExpected(task);
    }
    return {};
}

// Withdraws the expectation and leaves a reported task alone, while clearFlightTask drops both.
// Neither touches the point of interest or the land approaches.
void Telemetry::clearExpectedFlightTask()
{
    _flightTaskTracker.clearExpected();
}

void Telemetry::clearFlightTask()
{
    _flightTaskTracker.clearAll();
}

} // namespace guided_actions
