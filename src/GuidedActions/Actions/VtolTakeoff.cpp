/*
 * Builds the takeoffs of winged vehicles, checks the loiter point the operator moves and turns the
 * result into a vehicle command. A factory derives a fixed radius, a distance band and a heading
 * band from the vehicle data before an object exists. After that, initialize() places a first
 * loiter centre ahead of the vehicle, and setCoordinate() takes later ones. The altitude of the
 * stored coordinate is the transition or takeoff altitude that is sent, while the record for the
 * flight task carries the climb-out altitude as well. The fixed-wing variant reuses this path with
 * its own identifier, texts and command.
 */
#include "VtolTakeoff.h"

#include "GuidedActions/Actions/MultiRotorTakeoff.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/IVehicleCommands.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/VehicleData.h"

#include <cmath>

namespace guided_actions {

// fmod leaves a value strictly between -360 and 360, so one correction is enough. From 350 to 10
// the raw difference is -340, which becomes 20; from 10 to 190 it is 180, which becomes -180, as
// the upper end is excluded. A NaN bearing passes through as NaN.
double bearingDifference(double a, double b)
{
    double d = std::fmod(b - a, 360.0);
    if (d < -180.0) {
        d += 360.0;
    } else if (d >= 180.0) {
        d -= 360.0;
    }
    return d;
}

Result<ConstrainedValue<float>> VtolTakeoff::_takeoffRadius(const QSharedPointer<VehicleData>& vehicleData)
{
    const auto radius = vehicleData->defaultLoiterRadius();
    if (!radius) {
        qCCritical(GuidedActionsLog) << "createShared" << "defaultLoiterRadius not available";
        return tl::make_unexpected(radius.error());
    }
    // The lower limit of the default loiter radius is used, not its current value. Returning it as
    // value, minimum and maximum gives a band of zero width, which fixes the radius for this
    // action.
    const float r = radius->minimum;
    if (std::isnan(r)) {
        qCCritical(GuidedActionsLog) << "createShared" << "takeoffLoiterRadius is invalid";
        return fail(Error::Code::ValueIsNan);
    }
    return ConstrainedValue<float>{r, r, r};
}

// Scales the band with the loiter radius: a radius of 80 m allows centres from 120 m to 320 m away
// and starts at 160 m. The lower limit of 1.5 radii keeps the vehicle's position outside the
// circle by half a radius.
Result<ConstrainedValue<double>> VtolTakeoff::_distanceBand(float radius)
{
    const double r = static_cast<double>(radius);
    const double minimum = 1.5 * r;
    const double maximum = 4.0 * r;
    const double value = 2.0 * r;
    if (std::isnan(minimum) || std::isnan(maximum) || std::isnan(value)) {
        qCCritical(GuidedActionsLog) << "createShared" << "loiterDistance is invalid";
        return fail(Error::Code::ValueIsNan);
    }
    // Catches a negative radius: -10 gives a minimum of -15 and a maximum of -40. It also has to
    // come before std::clamp, whose behaviour is undefined when the lower limit exceeds the upper
    // one.
    if (minimum > maximum) {
        qCCritical(GuidedActionsLog) << "createShared" << "loiterDistance is invalid";
        return fail(Error::Code::ValueOutOfRange);
    }
    return ConstrainedValue<double>{std::clamp(value, minimum, maximum), minimum, maximum};
}

Result<ConstrainedValue<double>> VtolTakeoff::_headingBand(const QSharedPointer<VehicleData>& vehicleData,
                                                          double halfWindow)
{
    const auto& telemetry = vehicleData->telemetry();
    if (!telemetry || !telemetry->heading()) {
        qCWarning(GuidedActionsLog) << "createShared" << "vehicle heading not available";
        return fail(Error::Code::VehicleHeadingUnavailable);
    }
    // The limits are deliberately left unfolded so that minimum <= maximum holds across north. A
    // heading of 350 with a half window of 75 gives 275 to 425, and a heading of 10 gives -65 to
    // 85. Code that compares an azimuth from 0 to 360 with them must unwrap it first, as
    // setCoordinate does.
    const double h = *telemetry->heading();
    const double minimum = h - halfWindow;
    const double maximum = h + halfWindow;
    if (std::isnan(minimum) || std::isnan(maximum)) {
        qCCritical(GuidedActionsLog) << "createShared" << "loiterHeading is invalid";
        return fail(Error::Code::ValueIsNan);
    }
    if (minimum > maximum) {
        qCCritical(GuidedActionsLog) << "createShared" << "loiterHeading is invalid";
        return fail(Error::Code::ValueOutOfRange);
    }
    return ConstrainedValue<double>{h, minimum, maximum};
}

Result<QSharedPointer<VtolTakeoff>> VtolTakeoff::createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                              const QSharedPointer<VehicleData>& vehicleData,
                                                              const QSharedPointer<AltitudeSlider>& altitudeSlider)
{
    if (!appSettings || !vehicleData || !altitudeSlider) {
        qCCritical(GuidedActionsLog) << "createShared" << "invalid argument";
        return fail(Error::Code::InvalidArgument);
    }
    // The steps depend on one another: the distance band needs the radius. The heading is read
    // once here, so the band does not follow a vehicle that turns afterwards. The caller still has
    // to run initialize() or setCoordinate() to give the action a point.
    const auto radius = _takeoffRadius(vehicleData);
    if (!radius) {
        return tl::make_unexpected(radius.error());
    }
    const auto distance = _distanceBand(radius->value);
    if (!distance) {
        return tl::make_unexpected(distance.error());
    }
    const auto heading = _headingBand(vehicleData, kHeadingHalfWindow);
    if (!heading) {
        return tl::make_unexpected(heading.error());
    }
    return QSharedPointer<VtolTakeoff>(
        new VtolTakeoff(appSettings, vehicleData, altitudeSlider, *radius, *distance, *heading));
}

VtolTakeoff::VtolTakeoff(const QSharedPointer<AppSettingsData>& appSettings,
                         const QSharedPointer<VehicleData>& vehicleData,
                         const QSharedPointer<AltitudeSlider>& altitudeSlider,
                         const ConstrainedValue<float>& loiterRadius, const ConstrainedValue<double>& loiterDistance,
                         const ConstrainedValue<double>& loiterHeading)
    : Orbit(appSettings, vehicleData, altitudeSlider, Altitude::Frame::Rtv, loiterRadius),
      _loiterDistance(loiterDistance), _loiterHeading(loiterHeading)
{
    _mapClicksEnabled = false;
    if (!_vehicleData) {
        qCCritical(GuidedActionsLog) << "VtolTakeoff" << "vehicle data not available";
        return;
    }
    // The Orbit constructor has already run, so its two connections exist and can be cut. Position
    // changes then go to the handler of this class, which filters by altitude, and the vehicle's
    // takeoff limits trigger a recomputation because the slider range is derived from them.
    disconnect(_homePositionConnection);
    disconnect(_positionConnection);
    if (const auto& telemetry = _telemetry()) {
        connect(telemetry.data(), &Telemetry::positionChanged, this, &VtolTakeoff::_onVehicleCoordinateChanged);
    }
    connect(_vehicleData.data(), &VehicleData::minTakeoffAltitudeChanged, this, &GeoAction::_recomputeSlot);
    connect(_vehicleData.data(), &VehicleData::maxTakeoffAltitudeChanged, this, &GeoAction::_recomputeSlot);
}

QString VtolTakeoff::name() const
{
    return tr("VTOL Takeoff");
}

std::optional<QGeoCoordinate> VtolTakeoff::vehicleCoordinate() const
{
    const auto& telemetry = _telemetry();
    return telemetry ? telemetry->position() : std::nullopt;
}

Result<void> VtolTakeoff::initialize()
{
    const auto position = vehicleCoordinate();
    if (!position) {
        qCWarning(GuidedActionsLog) << "initialize" << "vehicle position not available";
        return fail(Error::Code::VehiclePositionUnavailable);
    }
    // With a radius of 80 m and a heading of 30 the first centre lies 160 m away at azimuth 30.
    // atDistanceAndAzimuth carries over the vehicle's own altitude, so it is replaced by NaN and
    // does not pass for a chosen one. The coordinate stays valid without it.
    QGeoCoordinate centre = position->atDistanceAndAzimuth(_loiterDistance.value, _loiterHeading.value);
    centre.setAltitude(qQNaN());
    qCDebug(GuidedActionsLog) << "initialize" << "initial coordinate" << centre;
    return setCoordinate(centre);
}

// Needs a current heading and position, as the test is made against where the vehicle points now.
// A refusal leaves the stored coordinate and loiter heading as they were.
Result<void> VtolTakeoff::setCoordinate(const QGeoCoordinate& coordinate)
{
    const auto& telemetry = _telemetry();
    if (!telemetry || !telemetry->heading()) {
        qCCritical(GuidedActionsLog) << "_setCoordinate" << "vehicle heading is unavailable";
        return fail(Error::Code::VehicleHeadingUnavailable);
    }
    if (!telemetry->position()) {
        qCCritical(GuidedActionsLog) << "_setCoordinate" << "vehicle coordinate is unavailable";
        return fail(Error::Code::VehiclePositionUnavailable);
    }
    // An invalid coordinate has no azimuth to test, so the base class decides what it means.
    if (!coordinate.isValid()) {
        return GeoAction::setCoordinate(coordinate);
    }
    // Bearings are compared across north: a heading of 350 and a point at 10 are 20
    // degrees apart.
    const double azimuth = telemetry->position()->azimuthTo(coordinate);
    if (std::abs(bearingDifference(*telemetry->heading(), azimuth)) > kHeadingHalfWindow) {
        qCWarning(GuidedActionsLog) << "_setCoordinate" << "new heading is too far from vehicle heading";
        return fail(Error::Code::ValueOutOfRange);
    }
    // Shifts the azimuth by whole turns to the side of the band where it belongs. For a band of
    // 275 to 425 the centre is 350; an azimuth of 10 becomes 350 + 20 = 370 and fits, while the
    // plain 10 would not. The stored value may therefore lie below 0 or above 360.
    const double centre = (_loiterHeading.minimum + _loiterHeading.maximum) * 0.5;
    const double heading = centre + bearingDifference(centre, azimuth);
    if (heading >= _loiterHeading.minimum && heading <= _loiterHeading.maximum) {
        _loiterHeading.value = heading;
    } else {
        qCWarning(GuidedActionsLog) << "_setCoordinate" << "failed to set loiter heading";
    }
    return GeoAction::setCoordinate(coordinate);
}

void VtolTakeoff::_onVehicleCoordinateChanged(std::optional<QGeoCoordinate> coord)
{
    if (!coord) {
        qCCritical(GuidedActionsLog) << "_onVehicleCoordinateChanged" << "coordinate not available";
        _lastVehicleAltitude.reset();
        return;
    }
    // The comparison is with the last altitude acted on, not the last one received, so a slow
    // climb adds up: after 100.00, a reading of 100.06 is dropped and 100.12 passes. Losing the
    // position resets the reference, and the next reading passes at once.
    if (_lastVehicleAltitude && std::abs(coord->altitude() - *_lastVehicleAltitude) < 0.1) {
        return;
    }
    _lastVehicleAltitude = coord->altitude();
    const auto result = _updateCoordinateAltitude();
    if (!result) {
        qCWarning(GuidedActionsLog) << "_onVehicleCoordinateChanged failed to update coordiante altitude"
                                    << result.error();
    }
    emit vehicleCoordinateChanged(coord);
}

QString VtolTakeoff::_getSliderText() const
{
    return tr("Transition\nto Aero");
}

namespace {

// What the log says about one of the vehicle's takeoff limits when the slider cannot use it.
struct TakeoffLimitTexts
{
    const char* operation;
    const char* unavailable;
    const char* unspecified;
    const char* badFrame;
};

// The branches here serve the log alone; the number comes from takeoffLimit. Their order matters,
// because the result has to hold a value before the optional is read, and the optional before its
// frame is read.
Result<float> loggedTakeoffLimit(const Result<std::optional<Altitude>>& limit, const Result<float>& fallback,
                                 const TakeoffLimitTexts& texts)
{
    if (!limit) {
        qCDebug(GuidedActionsLog) << texts.operation << texts.unavailable;
    } else if (!*limit) {
        qCDebug(GuidedActionsLog) << texts.operation << texts.unspecified;
    } else if ((*limit)->frame() != Altitude::Frame::Rtv) {
        qCDebug(GuidedActionsLog) << texts.operation << texts.badFrame << (*limit)->frame();
    }
    return takeoffLimit(limit, fallback);
}

} // namespace

Result<float> VtolTakeoff::_getSliderMinValue() const
{
    static const TakeoffLimitTexts texts{"_getSliderMinValue", "takeoff min altitude not available",
                                         "takeoff min altitude is not specified, using default guided mode min altitude",
                                         "min takeoff altitude frame is invalid:"};
    return loggedTakeoffLimit(_vehicleData->minTakeoffAltitude(), GeoAction::_getSliderMinValue(), texts);
}

Result<float> VtolTakeoff::_getSliderMaxValue() const
{
    static const TakeoffLimitTexts texts{"_getSliderMaxValue", "max takeoff altitude not available",
                                         "max takeoff altitude is not specified, using default guided mode max altitude",
                                         "max takeoff altitude frame is invalid"};
    return loggedTakeoffLimit(_vehicleData->maxTakeoffAltitude(), GeoAction::_getSliderMaxValue(), texts);
}

// A failed read and an unspecified altitude are different cases. The first is reported as an
// error, the second falls back to the vehicle's present altitude above mean sea level.
Result<Altitude> VtolTakeoff::_getSliderResetAltitude() const
{
    const auto takeoff = _vehicleData->defaultTakeoffAltitude();
    if (!takeoff) {
        return fail(Error::Code::VehicleDefaultTakeoffAltitudeUnavailable);
    }
    if (*takeoff) {
        qCDebug(GuidedActionsLog) << "_getSliderResetAltitude" << "using default takeoff altitude" << **takeoff;
        return **takeoff;
    }
    return Altitude::createMsl(vehicleCoordinate());
}

// Builds a record even when parts are missing: each gap is logged and stored as an empty altitude
// or an invalid coordinate, so the caller gets a non-null pointer and must check the contents.
QSharedPointer<ActionData> VtolTakeoff::_takeoffData(Action::Id id) const
{
    const auto position = vehicleCoordinate();
    if (!position) {
        qCCritical(GuidedActionsLog) << "vehicle position not available";
    }
    QGeoCoordinate loiter = _coordinate.value_or(QGeoCoordinate());
    const auto climbOut = _vehicleData->vtolTakeoffClimbOutAltitude();
    if (climbOut && *climbOut && _coordinate) {
        // Two altitudes meet here: the copy of the coordinate receives the climb-out altitude,
        // converted to mean sea level, while the transition altitude is read from the action's own
        // coordinate and recorded separately.
        loiter.setAltitude(static_cast<double>((*climbOut)->toMsl().value()));
    } else {
        qCCritical(GuidedActionsLog) << "loiter altitude not available";
    }
    const auto transition = _getCoordinateAltitude(Altitude::Frame::Rtv);
    if (!transition) {
        qCCritical(GuidedActionsLog) << "transition altitude not available";
    }
    return QSharedPointer<VtolTakeoffData>::create(
        id, transition ? std::optional<Altitude>(*transition) : std::nullopt, position.value_or(QGeoCoordinate()),
        loiter, _radius.value, _direction);
}

QSharedPointer<ActionData> VtolTakeoff::data() const
{
    return _takeoffData(Id::VtolTakeoff);
}

Result<void> VtolTakeoff::_executeImpl(const QSharedPointer<IVehicleCommands>& commands) const
{
    if (!_coordinate) {
        qCCritical(GuidedActionsLog) << "_executeImpl" << "failed: coordinate not available";
        return fail(Error::Code::CoordinateIsNull);
    }
    qCInfo(GuidedActionsLog) << "Execute:" << *_coordinate << "transition altitude:" << _coordinate->altitude();
    // The point goes out without altitude, and the transition altitude travels as a separate
    // argument.
    return commands->vtolTakeoff(QGeoCoordinate(_coordinate->latitude(), _coordinate->longitude()),
                                 _coordinate->altitude());
}

Result<QSharedPointer<FixedWingTakeoff>> FixedWingTakeoff::createShared(
    const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData,
    const QSharedPointer<AltitudeSlider>& altitudeSlider)
{
    if (!appSettings || !vehicleData || !altitudeSlider) {
        return fail(Error::Code::InvalidArgument);
    }
    // Uses the same helpers as the VTOL factory, but kHeadingHalfWindow names this class's
    // constant here: a heading of 100 gives a band from 10 to 190.
    const auto radius = _takeoffRadius(vehicleData);
    if (!radius) {
        return tl::make_unexpected(radius.error());
    }
    const auto distance = _distanceBand(radius->value);
    if (!distance) {
        return tl::make_unexpected(distance.error());
    }
    const auto heading = _headingBand(vehicleData, kHeadingHalfWindow);
    if (!heading) {
        return tl::make_unexpected(heading.error());
    }
    return QSharedPointer<FixedWingTakeoff>(
        new FixedWingTakeoff(appSettings, vehicleData, altitudeSlider, *radius, *distance, *heading));
}

QString FixedWingTakeoff::name() const
{
    return tr("Arm & Takeoff");
}

QSharedPointer<ActionData> FixedWingTakeoff::data() const
{
    // Its own identifier, so that the takeoff the vehicle is expected to fly is this one.
    return _takeoffData(Id::FixedWingTakeoff);
}

QString FixedWingTakeoff::_getSliderText() const
{
    return tr("Altitude");
}

Result<float> FixedWingTakeoff::_getSliderMaxValue() const
{
    // Steps over the VTOL override, so the vehicle's maximum takeoff altitude does not limit this
    // slider. The lower limit is still the inherited one.
    return GeoAction::_getSliderMaxValue();
}

Result<void> FixedWingTakeoff::_executeImpl(const QSharedPointer<IVehicleCommands>& commands) const
{
    if (!_coordinate) {
        qCCritical(GuidedActionsLog) << "_executeImpl" << "coordinate not available";
        return fail(Error::Code::CoordinateIsNull);
    }
    qCInfo(GuidedActionsLog) << "FixedWingTakeoff::execute" << _coordinate->altitude() << "MSL";
    return commands->fixedWingTakeoff(QGeoCoordinate(_coordinate->latitude(), _coordinate->longitude()),
                                      _coordinate->altitude());
}

VtolTakeoffUiAdapter::VtolTakeoffUiAdapter(const QSharedPointer<Action>& action, Milliseconds hold, QObject* parent)
    : OrbitUiAdapter(action, hold, parent), _takeoff(action.dynamicCast<VtolTakeoff>())
{
    // With an action of another type the adapter stays usable but empty: the getters below return
    // NaN or an invalid coordinate, and no signal is connected.
    if (!_takeoff) {
        qCCritical(GuidedActionsLog) << "VtolTakeoffUiAdapter" << "failed to cast action to VtolTakeoff";
        return;
    }
    connect(_takeoff.data(), &VtolTakeoff::vehicleCoordinateChanged, this,
            &VtolTakeoffUiAdapter::vehicleCoordinateChanged);
}

QGeoCoordinate VtolTakeoffUiAdapter::vehicleCoordinate() const
{
    return _takeoff ? _takeoff->vehicleCoordinate().value_or(QGeoCoordinate()) : QGeoCoordinate();
}

double VtolTakeoffUiAdapter::loiterHeading() const
{
    return _takeoff ? _takeoff->loiterHeading().value : qQNaN();
}

double VtolTakeoffUiAdapter::minLoiterDistance() const
{
    return _takeoff ? _takeoff->loiterDistance().minimum : qQNaN();
}

double VtolTakeoffUiAdapter::maxLoiterDistance() const
{
    return _takeoff ? _takeoff->loiterDistance().maximum : qQNaN();
}

double VtolTakeoffUiAdapter::minLoiterHeading() const
{
    return _takeoff ? _takeoff->loiterHeading().minimum : qQNaN();
}

double VtolTakeoffUiAdapter::maxLoiterHeading() const
{
    return _takeoff ? _takeoff->loiterHeading().maximum : qQNaN();
}

} // namespace guided_actions
