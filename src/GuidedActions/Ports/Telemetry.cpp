#include "Telemetry.h"

#include "Fact.h"
#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/Actions/FigureEight.h"
#include "GuidedActions/Actions/LandApproaches/ApproachSectors.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/Gimbal.h"
#include "Vehicle.h"

#include <cmath>

namespace guided_actions {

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
    return QSharedPointer<Telemetry>(new Telemetry(vehicle, std::move(*gimbal), timeout));
}

Telemetry::Telemetry(Vehicle* vehicle, QSharedPointer<Gimbal>&& gimbal, Milliseconds timeout, QObject* parent)
    : QObject(parent), _vehicle(vehicle), _gimbal(std::move(gimbal)), _timeout(timeout)
{
    if (!vehicle) {
        return;
    }
    connect(vehicle, &Vehicle::homePositionChanged, this, &Telemetry::_onVehicleHomePositionChanged);
    connect(vehicle, &Vehicle::coordinateChanged, this, &Telemetry::_onVehicleCoordinateChanged);
    connect(vehicle->heading(), &Fact::rawValueChanged, this, &Telemetry::_onVehicleHeadingChanged);
    connect(vehicle, &Vehicle::armedChanged, this, &Telemetry::_onVehicleArmedChanged);
    connect(vehicle, &Vehicle::flyingChanged, this, &Telemetry::_onVehicleFlyingChanged);
    _onVehicleHomePositionChanged(vehicle->homePosition());
    _onVehicleCoordinateChanged(vehicle->coordinate());
    _onVehicleHeadingChanged();
    _armed = vehicle->armed();
    _flying = vehicle->flying();
}

Telemetry::~Telemetry() = default;

Action::Id Telemetry::flightTaskId() const
{
    const QSharedPointer<ActionData>& task = _expectedFlightTask ? _expectedFlightTask : _flightTask;
    return task ? task->id() : Action::Id::None;
}

QSharedPointer<GeoActionData> Telemetry::flightTask() const
{
    return (_expectedFlightTask ? _expectedFlightTask : _flightTask).dynamicCast<GeoActionData>();
}

Result<void> Telemetry::setExpectedFlightTask(const QSharedPointer<ActionData>& expected)
{
    if (!expected) {
        return fail(Error::Code::ActionIsNull);
    }
    _expectedFlightTask = expected;
    emit flightTaskChanged(flightTaskId());
    return {};
}

Result<void> Telemetry::confirmExpectedFlightTask(const QSharedPointer<ActionData>& expected)
{
    if (!expected) {
        return fail(Error::Code::ActionIsNull);
    }
    return {};
}

void Telemetry::clearExpectedFlightTask()
{
    if (_expectedFlightTask) {
        _expectedFlightTask.reset();
        emit flightTaskChanged(flightTaskId());
    }
}

void Telemetry::clearFlightTask()
{
    if (_expectedFlightTask || _flightTask) {
        _expectedFlightTask.reset();
        _flightTask.reset();
        emit flightTaskChanged(Action::Id::None);
    }
}

QSharedPointer<PoiData> Telemetry::currentPoi() const
{
    return _poi;
}

void Telemetry::_onVehicleHomePositionChanged(const QGeoCoordinate& homePosition)
{
    const auto result = _setHomePosition(homePosition.isValid() ? std::optional<QGeoCoordinate>(homePosition)
                                                                : std::nullopt);
    if (!result) {
        qCWarning(GuidedActionsLog) << "_onVehicleHomePositionChanged" << "failed:" << result.error();
    }
}

void Telemetry::_onVehicleCoordinateChanged(const QGeoCoordinate& coordinate)
{
    const auto result = _setPosition(coordinate.isValid() ? std::optional<QGeoCoordinate>(coordinate)
                                                          : std::nullopt);
    if (!result) {
        qCWarning(GuidedActionsLog) << "_onVehicleCoordinateChanged" << "failed:" << result.error();
    }
}

void Telemetry::_onVehicleHeadingChanged()
{
    if (!_vehicle) {
        return;
    }
    bool ok = false;
    const double heading = _vehicle->heading()->rawValue().toDouble(&ok);
    const auto result = _setHeading(ok && !std::isnan(heading) ? std::optional<double>(heading) : std::nullopt);
    if (!result) {
        qCWarning(GuidedActionsLog) << "_onVehicleHeadingChanged" << "failed:" << result.error();
    }
}

void Telemetry::_onVehicleArmedChanged(bool armed)
{
    _setArmed(armed);
}

void Telemetry::_onVehicleFlyingChanged(bool flying)
{
    _setFlying(flying);
}

bool Telemetry::_coordinateValid(const std::optional<QGeoCoordinate>& coordinate)
{
    return !coordinate
           || (!std::isnan(coordinate->latitude()) && !std::isnan(coordinate->longitude())
               && !std::isnan(coordinate->altitude()));
}

Result<void> Telemetry::_setCoordinate(std::optional<QGeoCoordinate>& stored,
                                       const std::optional<QGeoCoordinate>& value,
                                       void (Telemetry::*changed)(std::optional<QGeoCoordinate>))
{
    if (!_coordinateValid(value)) {
        return fail(Error::Code::CoordinateInvalid);
    }
    if (stored == value) {
        return {};
    }
    stored = value;
    emit(this->*changed)(stored);
    return {};
}

Result<void> Telemetry::_setHomePosition(const std::optional<QGeoCoordinate>& homePosition)
{
    return _setCoordinate(_homePosition, homePosition, &Telemetry::homePositionChanged);
}

Result<void> Telemetry::_setMissionLandingCoordinate(const std::optional<QGeoCoordinate>& coordinate)
{
    return _setCoordinate(_missionLandingCoordinate, coordinate, &Telemetry::vtolMissionLandingCoordinateChanged);
}

Result<void> Telemetry::_setPosition(const std::optional<QGeoCoordinate>& position)
{
    return _setCoordinate(_position, position, &Telemetry::positionChanged);
}

Result<void> Telemetry::_setHeading(const std::optional<double>& heading)
{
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

void Telemetry::_setFlightMode(const std::optional<FlightMode>& flightMode)
{
    if (_flightMode == flightMode) {
        return;
    }
    _flightMode = flightMode;
    emit flightModeChanged(_flightMode);
}

void Telemetry::_setArmed(bool armed)
{
    if (_armed == armed) {
        return;
    }
    _armed = armed;
    emit armedChanged(armed);
}

void Telemetry::_setFlying(bool flying)
{
    _flying = flying;
}

void Telemetry::_setFlightTask(const QSharedPointer<ActionData>& flightTask)
{
    _flightTask = flightTask;
    emit flightTaskChanged(flightTaskId());
}

void Telemetry::_setPoi(const QSharedPointer<PoiData>& poi)
{
    _poi = poi;
    emit poiChanged();
}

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
    _homeLandApproaches = landApproaches;
    emit homeLandApproachesChanged();
}

} // namespace guided_actions
