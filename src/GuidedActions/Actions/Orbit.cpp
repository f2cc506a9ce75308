/*
 * Holds a circle's radius and direction on top of the centre that GeoAction manages, and links the
 * radius to a UI control. initialize() fills these from the orbit being flown, else from the last
 * orbit report, else leaves it to GeoAction. Changes to radius and direction go through
 * setRadius() and setDirection(), which check the value and emit the signals the adapter listens
 * to. data() and _executeImpl() read the same state, choosing the 2D or 3D centre by
 * _coordinate2dOnly.
 */
#include "Orbit.h"

#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Actions/GoTo.h"
#include "GuidedActions/Ports/IVehicleCommands.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/VehicleData.h"

#include <cmath>

namespace guided_actions {

Result<QSharedPointer<Orbit>> Orbit::createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                  const QSharedPointer<VehicleData>& vehicleData,
                                                  const QSharedPointer<AltitudeSlider>& altitudeSlider)
{
    if (!appSettings || !vehicleData) {
        return fail(Error::Code::InvalidArgument);
    }
    // The slider is optional here, unlike the other two arguments: without it the orbit is still
    // created.
    if (!altitudeSlider) {
        qCDebug(GuidedActionsLog) << "createShared" << "headless mode";
    }
    const auto radius = vehicleData->defaultLoiterRadius();
    // The default also brings the minimum and maximum that setRadius() checks against, so no orbit
    // can be built without it.
    if (!radius) {
        qCCritical(GuidedActionsLog) << "createShared" << "default radius not available";
        return fail(Error::Code::DefaultRadiusNotAvailable);
    }
    return QSharedPointer<Orbit>(new Orbit(appSettings, vehicleData, altitudeSlider, std::nullopt, *radius));
}

Orbit::Orbit(const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData,
             const QSharedPointer<AltitudeSlider>& altitudeSlider, const std::optional<Altitude::Frame>& fixedFrame,
             const ConstrainedValue<float>& radius)
    : GeoAction(appSettings, vehicleData, altitudeSlider, fixedFrame, nullptr), _radius(radius)
{
}

QString Orbit::name() const
{
    return tr("Orbit");
}

Result<void> Orbit::setRadius(float radius)
{
    // Needs its own test because each comparison with NaN is false, so NaN would slip through the
    // range check below. Both limits are themselves allowed.
    if (std::isnan(radius)) {
        return fail(Error::Code::ValueIsNan);
    }
    if (radius < _radius.minimum || radius > _radius.maximum) {
        return fail(Error::Code::ValueOutOfRange);
    }
    _radius.value = radius;
    qCDebug(GuidedActionsLog) << "setRadius" << radius;
    // Emitted even when the radius is unchanged, so listeners that write back must compare values
    // first, as OrbitUiAdapter does.
    emit radiusChanged(static_cast<double>(radius));
    return {};
}

Result<void> Orbit::setDirection(OrbitData::Direction direction)
{
    if (direction != OrbitData::Direction::Clockwise && direction != OrbitData::Direction::CounterClockwise) {
        return fail(Error::Code::ValueOutOfRange);
    }
    if (direction != _direction) {
        _direction = direction;
        emit directionChanged(direction);
    }
    return {};
}

Result<void> Orbit::initialize()
{
    // Decides whether data() and _executeImpl() use _coordinate2d or _coordinate.
    _coordinate2dOnly = isBoat(_vehicleData);
    qCInfo(GuidedActionsLog) << "initialize" << "as" << (_coordinate2dOnly ? "2D" : "3D") << "action";
    const auto& telemetry = _telemetry();
    // The cast gives null when the vehicle is flying some other kind of task, which then counts as
    // no current orbit.
    const auto task = telemetry ? telemetry->flightTask().dynamicCast<OrbitData>() : QSharedPointer<OrbitData>();
    if (task) {
        const auto set = setData(task);
        if (set) {
            qCDebug(GuidedActionsLog) << "initialize" << "using current telemetry orbit data";
        } else {
            qCDebug(GuidedActionsLog) << "initialize" << "failed to set current orbit data" << set.error();
        }
        return {};
    }
    const auto report = telemetry ? telemetry->orbitExecutionStatus() : QSharedPointer<OrbitData>();
    if (report) {
        // Only radius and direction are taken from the report, not its centre. Direction is tried
        // once the radius is accepted, so a radius outside this vehicle's limits leaves both as
        // they were and GeoAction::initialize() takes over.
        auto set = setRadius(report->radius());
        if (set) {
            set = setDirection(report->direction());
        }
        if (set) {
            qCDebug(GuidedActionsLog) << "initialize" << "using last orbit report for radius and direction";
            return {};
        }
        qCDebug(GuidedActionsLog) << "initialize" << "failed to set last orbit report";
    } else {
        qCDebug(GuidedActionsLog) << "initialize" << "no orbit data available";
    }
    return GeoAction::initialize();
}

Result<void> Orbit::setData(const QSharedPointer<ActionData>& data)
{
    // The whole record is checked before any of it is taken over, so that a refused
    // record leaves the orbit as it was.
    const auto orbit = data.dynamicCast<OrbitData>();
    if (data && (!orbit || !orbit->isValid())) {
        qCDebug(GuidedActionsLog) << "operator()" << "Invalid data";
        return fail(Error::Code::ActionDataIsInvalid);
    }
    if (orbit) {
        if (std::isnan(orbit->radius())) {
            return fail(Error::Code::ValueIsNan);
        }
        // Repeats the check in setRadius() because GeoAction::setData() runs before it. With
        // limits of 20 to 500, a record with radius 600 is refused here, before the base class
        // sees its centre.
        if (orbit->radius() < _radius.minimum || orbit->radius() > _radius.maximum) {
            return fail(Error::Code::ValueOutOfRange);
        }
    }
    const auto base = GeoAction::setData(data);
    if (!base) {
        return base;
    }
    const auto radius = setRadius(orbit->radius());
    if (!radius) {
        return radius;
    }
    return setDirection(orbit->direction());
}

// Returns a record in each case, even with no centre or altitude. A missing centre becomes a
// default QGeoCoordinate, which is invalid, so the receiver has to check the record before using
// it.
QSharedPointer<ActionData> Orbit::data() const
{
    if (_coordinate2dOnly) {
        return QSharedPointer<OrbitData>::create(_coordinate2d.value_or(QGeoCoordinate()), _radius.value, _direction,
                                                 true);
    }
    const QGeoCoordinate centre = _coordinate.value_or(QGeoCoordinate());
    if (!_coordinate) {
        return QSharedPointer<OrbitData>::create(centre, _radius.value, _direction);   // no centre chosen yet
    }
    // The altitude is given in the frame currently in use. If it can't be worked out, the record
    // still carries centre, radius and direction.
    const auto altitude = _getCoordinateAltitude(_currentAltitudeFrame);
    if (altitude) {
        return QSharedPointer<OrbitData>::create(centre, _radius.value, _direction, *altitude);
    }
    qCWarning(GuidedActionsLog) << "data" << "failed to get altitude:" << altitude.error();
    return QSharedPointer<OrbitData>::create(centre, _radius.value, _direction);
}

Result<void> Orbit::_executeImpl(const QSharedPointer<IVehicleCommands>& commands) const
{
    const auto& centre = _coordinate2dOnly ? _coordinate2d : _coordinate;
    // An empty centre means none has been set yet, so the command is refused before anything is
    // sent.
    if (!centre || std::isnan(_radius.value)) {
        qCCritical(GuidedActionsLog) << "_executeImpl" << "failed: data is not valid";
        return fail(Error::Code::ActionNotReady);
    }
    QGeoCoordinate c = *centre;
    // Changes only the local copy. A QGeoCoordinate without altitude reports NaN, so this gives
    // the command a real number.
    if (_coordinate2dOnly) {
        c.setAltitude(0);
    }
    qCInfo(GuidedActionsLog) << "Execute:" << c << _radius.value << _direction;
    return commands->orbit(c, static_cast<double>(_radius.value), _direction == OrbitData::Direction::Clockwise);
}

OrbitUiAdapter::OrbitUiAdapter(const QSharedPointer<Action>& action, Milliseconds hold, QObject* parent)
    : GeoActionUiAdapter(action, std::chrono::milliseconds(hold.count()), parent),
      _orbit(action.dynamicCast<Orbit>()), _radiusControl(std::chrono::milliseconds(hold.count()), this)
{
    // After a failed cast nothing is connected and the radius control isn't filled; the direction
    // methods test _orbit for null themselves.
    if (!_orbit) {
        qCCritical(GuidedActionsLog) << "OrbitUiAdapter" << "failed to cast action to Orbit";
        return;
    }
    connect(&_radiusControl, &ChockedVariant::valueChanged, this, [this](const QVariant& value) {
        // While _forcing is set, the new value came from the orbit itself, so writing it back
        // would only start another round of signals.
        if (!_orbit || _forcing) {
            return;
        }
        bool ok = false;
        float radius = value.toFloat(&ok);
        if (!ok) {
            // A value that is no number becomes 0 and still goes through the range check in
            // setRadius().
            radius = 0;
        }
        const auto result = _orbit->setRadius(radius);
        if (!result) {
            qCWarning(GuidedActionsLog) << "operator()" << "Failed to set radius:" << radius << result.error();
        }
    });
    // Brings the control in line when the radius changes elsewhere. If the user commits 80,
    // setRadius(80) emits 80, the control already holds it and the round ends here. If
    // initialize() sets 120 while the control shows 80, the control is forced to 120.
    connect(_orbit.data(), &Orbit::radiusChanged, this, [this](double radius) {
        const float value = static_cast<float>(radius);
        bool ok = false;
        float committed = _radiusControl.value().toFloat(&ok);
        if (!ok) {
            committed = 0;
        }
        if (fuzzyEqual(value, committed)) {
            return;
        }
        // Must surround forceValue() so that the valueChanged handler above ignores a change it
        // causes.
        _forcing = true;
        _radiusControl.forceValue(QVariant::fromValue(value));
        _forcing = false;
    });
    // Copies the starting state by hand, since radiusChanged reports only what happens after the
    // connection is made.
    _radiusControl.setReal(static_cast<double>(_orbit->radius()));
    _radiusControl.setMin(static_cast<double>(_orbit->radiusLimits().minimum));
    _radiusControl.setMax(static_cast<double>(_orbit->radiusLimits().maximum));
    connect(_orbit.data(), &Orbit::directionChanged, this, &OrbitUiAdapter::directionChanged, Qt::UniqueConnection);
}

OrbitData::Direction OrbitUiAdapter::direction() const
{
    // Without an action the answer is clockwise, and clockwise() falls back the same way, so the
    // two agree.
    return _orbit ? _orbit->direction() : OrbitData::Direction::Clockwise;
}

void OrbitUiAdapter::setDirection(OrbitData::Direction direction)
{
    if (!_orbit) {
        qCDebug(GuidedActionsLog) << "setDirection" << "action is null";
        return;
    }
    const auto result = _orbit->setDirection(direction);
    if (!result) {
        qCWarning(GuidedActionsLog) << "OrbitUiAdapter::setDirection failed:" << result.error();
    }
}

bool OrbitUiAdapter::clockwise() const
{
    return _orbit ? _orbit->direction() == OrbitData::Direction::Clockwise : true;
}

void OrbitUiAdapter::setClockwise(bool clockwise)
{
    // Goes through setDirection(), so the null test and the logging of a refused value apply here
    // too.
    setDirection(clockwise ? OrbitData::Direction::Clockwise : OrbitData::Direction::CounterClockwise);
}

} // namespace guided_actions
