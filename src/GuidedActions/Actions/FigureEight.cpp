/*
 * Turns a centre, a major radius, an azimuth and a turn sense into a figure eight command, and
 * offers the same values to the UI along with a sampled outline. createShared derives the radius
 * limits from the vehicle's loiter radius; after that the radius, azimuth and direction setters
 * are the gate that operator input, loaded data and telemetry all pass. The centre and its
 * altitude are kept by GeoAction, so setCoordinate here first turns the figure and then hands the
 * point to the base. _executeImpl derives the lobe radius and converts the angle when the command
 * is sent. The UI adapters mirror radius and azimuth in both directions and use flags to keep a
 * forced control value from returning as an edit.
 */
#include "FigureEight.h"

#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/AppSettingsData.h"
#include "GuidedActions/Ports/Gimbal.h"
#include "GuidedActions/Ports/IVehicleCommands.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/VehicleData.h"

#include <cmath>
#include <sstream>
#include <typeinfo>

namespace guided_actions {

// ---- FigureEightData ----

FigureEightData::FigureEightData(const QGeoCoordinate& centre, float majorRadius, float majorOverMinorRatio,
                                 float azimuth, Direction direction)
    : GeoActionData(centre, Action::Id::FigureEight, std::optional<Altitude>()), _majorRadius(majorRadius),
      _ratio(majorOverMinorRatio), _azimuth(azimuth), _direction(direction)
{
}

// Stores the altitude in its own frame beside the centre. The overloads without an altitude pass
// an explicit empty optional, which selects the base constructor that stores "no altitude" even
// when the centre carries a height; leaving the argument out would make the base derive an MSL
// altitude from the centre.
FigureEightData::FigureEightData(const QGeoCoordinate& centre, float majorRadius, float majorOverMinorRatio,
                                 float azimuth, Direction direction, const Altitude& altitude)
    : GeoActionData(centre, Action::Id::FigureEight, std::optional<Altitude>(altitude)), _majorRadius(majorRadius),
      _ratio(majorOverMinorRatio), _azimuth(azimuth), _direction(direction)
{
}

// Lets a caller store the same shape under another action id; the two overloads above always use
// Id::FigureEight.
FigureEightData::FigureEightData(const QGeoCoordinate& centre, float majorRadius, float majorOverMinorRatio,
                                 float azimuth, Direction direction, Action::Id id)
    : GeoActionData(centre, id, std::optional<Altitude>()), _majorRadius(majorRadius), _ratio(majorOverMinorRatio),
      _azimuth(azimuth), _direction(direction)
{
}

bool FigureEightData::isValid() const
{
    // Direction::None fails here, so data without a turn sense is never valid. Radius limits are
    // not tested at this point: they belong to the action, and setMajorRadius applies them when
    // the data is loaded.
    return GeoActionData::isValid() && !std::isnan(_majorRadius) && !std::isnan(_ratio) && !std::isnan(_azimuth)
           && (_direction == Direction::MainArcClockwise || _direction == Direction::MainArcCounterClockwise);
}

bool FigureEightData::_equals(const ActionData& other) const
{
    // The type test has to come before the cast below: other may be any ActionData, and
    // static_cast would read members that another type does not have.
    if (!GeoActionData::_equals(other) || typeid(*this) != typeid(other)) {
        return false;
    }
    const auto& eight = static_cast<const FigureEightData&>(other);
    // Radius and azimuth match within 0.1, so radii of 80.0 and 80.05 count as equal and 80.0 and
    // 80.2 do not. A NaN in either field makes the comparison false.
    return std::abs(static_cast<double>(_majorRadius - eight._majorRadius)) < 0.1
           && std::abs(static_cast<double>(_azimuth - eight._azimuth)) < 0.1 && _direction == eight._direction;
}

std::ostream& operator<<(std::ostream& stream, FigureEightData::Direction direction)
{
    // There is no default branch, so a compiler that checks enum switches can point out a newly
    // added direction. A number cast to the enum without a matching name falls through to the text
    // after the switch.
    switch (direction) {
    case FigureEightData::Direction::None:
        return stream << "None";
    case FigureEightData::Direction::MainArcClockwise:
        return stream << "MainArcClockwise";
    case FigureEightData::Direction::MainArcCounterClockwise:
        return stream << "MainArcCounterClockwise";
    }
    return stream << "Invalid value";
}

QDebug operator<<(QDebug stream, FigureEightData::Direction direction)
{
    // Goes through the std::ostream operator so that both kinds of log show the same words.
    std::ostringstream text;
    text << direction;
    // Must be created before noquote(), because it records the stream's format settings and puts
    // them back when it leaves scope. Without it the caller's later strings would lose their
    // quotes.
    QDebugStateSaver saver(stream);
    stream.noquote() << QString::fromStdString(text.str());
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const FigureEightData& data)
{
    const QGeoCoordinate& c = data.coordinate();
    stream << "FigureEightData(QGeoCoordinate(" << c.latitude() << ", " << c.longitude();
    // QGeoCoordinate reports NaN for a missing altitude, so a flat centre prints two numbers and a
    // full one prints three.
    if (!std::isnan(c.altitude())) {
        stream << ", " << c.altitude();
    }
    // The leading bracket closes the coordinate. A flat centre gives, for example,
    // FigureEightData(QGeoCoordinate(47.4, 8.5), majorRadius: 200, majorOverMinorRatio: 2.5,
    // azimuth: 90, MainArcClockwise).
    return stream << "), majorRadius: " << data.majorRadius() << ", majorOverMinorRatio: "
                  << data.majorOverMinorRatio() << ", azimuth: " << data.azimuth() << ", " << data.direction() << ")";
}

QDebug operator<<(QDebug stream, const FigureEightData& data)
{
    stream.nospace() << "FigureEightData(" << data.coordinate() << ", majorRadius: " << data.majorRadius()
                     << ", majorOverMinorRatio: " << data.majorOverMinorRatio() << ", azimuth: " << data.azimuth()
                     << ", " << data.direction() << ")";
    return stream;
}

// ---- FigureEight ----

Result<QSharedPointer<FigureEight>> FigureEight::createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                              const QSharedPointer<VehicleData>& vehicleData,
                                                              const QSharedPointer<AltitudeSlider>& altitudeSlider)
{
    // Both are required because the ratio comes from the settings and the radius limits from the
    // vehicle. The slider may be null.
    if (!appSettings || !vehicleData) {
        return fail(Error::Code::InvalidArgument);
    }
    // Without a slider the base skips its slider update, but it cannot compute an altitude either:
    // _computeCoordinateAltitude fails with GeoActionSliderNotSet. A headless caller therefore has
    // to supply the height through setPriorityAltitude before it sets a point.
    if (!altitudeSlider) {
        qCDebug(GuidedActionsLog) << "createShared" << "headless mode";
    }
    // Read once and then held for the life of the action. No method reassigns it, so a later
    // change of the setting does not reach an existing action.
    const float ratio = static_cast<float>(appSettings->figureEightRadiusRation());
    const auto loiter = vehicleData->defaultLoiterRadius();
    if (!loiter) {
        qCCritical(GuidedActionsLog) << "createShared" << "default radius not available";
        return fail(Error::Code::DefaultRadiusNotAvailable);
    }
    // The loiter radius is taken as the lobe size, and the ratio scales it to the major radius. A
    // loiter radius of 80 within 25 to 1000 and a ratio of 2.5 give 200 within 62.5 to 2500.
    // _executeImpl divides by the same ratio, which brings the lobe back into the vehicle's loiter
    // range.
    const float maximum = loiter->maximum * ratio;
    const float minimum = loiter->minimum * ratio;
    const float value = loiter->value * ratio;
    // NaN needs its own tests because any ordering comparison with NaN is false. The order test
    // catches limits that swap places, as a negative ratio would cause.
    if (std::isnan(maximum) || std::isnan(minimum) || std::isnan(value) || minimum > maximum) {
        qCCritical(GuidedActionsLog) << "createShared" << "default major radius not available";
        return fail(Error::Code::DefaultRadiusNotAvailable);
    }
    // Clamps the default into the limits: a scaled value of 50 with a minimum of 62.5 starts at
    // 62.5. From here on the value lies between minimum and maximum, and setMajorRadius keeps it
    // so.
    const ConstrainedValue<float> majorRadius{value < minimum ? minimum : std::min(value, maximum), minimum, maximum};
    return QSharedPointer<FigureEight>(new FigureEight(appSettings, vehicleData, altitudeSlider, majorRadius, ratio));
}

// Expects a radius already clamped and checks nothing itself, which is why createShared is the way
// in. The empty fixed frame makes the base follow the altitude frame from the app settings, and
// the null parent leaves ownership to the shared pointer.
FigureEight::FigureEight(const QSharedPointer<AppSettingsData>& appSettings,
                         const QSharedPointer<VehicleData>& vehicleData,
                         const QSharedPointer<AltitudeSlider>& altitudeSlider,
                         const ConstrainedValue<float>& majorRadius, float ratio)
    : GeoAction(appSettings, vehicleData, altitudeSlider, std::nullopt, nullptr), _majorRadius(majorRadius),
      _ratio(ratio)
{
}

QString FigureEight::name() const
{
    return tr("Figure Eight");
}

Result<void> FigureEight::setMajorRadius(float majorRadius)
{
    // Has to come before the range test: both comparisons there are false for NaN, so NaN would be
    // stored.
    if (std::isnan(majorRadius)) {
        return fail(Error::Code::ValueIsNan);
    }
    // The limits themselves are allowed. A value outside them is refused, not clamped, and the old
    // radius stays.
    if (majorRadius < _majorRadius.minimum || majorRadius > _majorRadius.maximum) {
        return fail(Error::Code::ValueOutOfRange);
    }
    _majorRadius.value = majorRadius;
    qCDebug(GuidedActionsLog) << "setMajorRadius" << majorRadius;
    // Sent on each accepted call, even when the radius is the same as before. Listeners that write
    // back need their own equality check, as the UI adapter has.
    emit majorRadiusChanged(static_cast<double>(majorRadius));
    return {};
}

Result<void> FigureEight::setAzimuth(float azimuth)
{
    if (std::isnan(azimuth)) {
        return fail(Error::Code::ValueIsNan);
    }
    // An azimuth that fuzzyEqual treats as the present one succeeds without a signal, which also
    // ends the round trip between action and UI control.
    if (fuzzyEqual(azimuth, _azimuth)) {
        return {};
    }
    qCDebug(GuidedActionsLog) << "setAzimuth" << azimuth;
    // Stored before the signal so that a slot calling azimuth() already reads the new value.
    _azimuth = azimuth;
    emit azimuthChanged(static_cast<double>(azimuth));
    return {};
}

Result<void> FigureEight::setDirection(FigureEightData::Direction direction)
{
    // Rejects None as well as numbers outside the enum. As the member starts clockwise and is
    // written only below, it always holds one of the two real senses, and _executeImpl can reduce
    // it to a bool.
    if (direction != FigureEightData::Direction::MainArcClockwise
        && direction != FigureEightData::Direction::MainArcCounterClockwise) {
        return fail(Error::Code::ValueOutOfRange);
    }
    if (direction != _direction) {
        _direction = direction;
        emit directionChanged(direction);
    }
    return {};
}

Result<void> FigureEight::_realignUsingActivePoi(const QGeoCoordinate& centre)
{
    // An invalid centre is the one case that fails. A missing telemetry, gimbal or point of
    // interest means there is nothing to align with and counts as success.
    if (!centre.isValid()) {
        return fail(Error::Code::CoordinateInvalid);
    }
    const auto& telemetry = _telemetry();
    // Because one branch is a temporary, the expression yields a new shared pointer and the
    // reference extends its life. The gimbal therefore stays held until the method returns.
    const auto& gimbal = telemetry ? telemetry->gimbal() : QSharedPointer<Gimbal>();
    if (!gimbal || !gimbal->poiCoordinate()) {
        return {};
    }
    // The bearing from the centre to the point plus 90 degrees puts the long axis across the line
    // of sight. A point due north (0) gives 90, so the lobes lie east and west of the centre.
    const float azimuth = static_cast<float>(centre.azimuthTo(*gimbal->poiCoordinate()) + 90.0);
    auto result = setAzimuth(azimuth);
    if (result) {
        // While a point of interest is active, this replaces the direction the operator chose,
        // just as the azimuth above is replaced.
        result = setDirection(FigureEightData::Direction::MainArcCounterClockwise);
    }
    if (result) {
        qCDebug(GuidedActionsLog) << "setCoordinate: align figure 8 with the active POI";
    } else {
        qCDebug(GuidedActionsLog) << "setCoordinate: failed to align figure 8 with the active POI";
    }
    // A refused azimuth or direction is only logged. Alignment is an extra and must not stop the
    // caller from placing the centre.
    return {};
}

Result<void> FigureEight::setCoordinate(const QGeoCoordinate& coordinate)
{
    // Aligning first means that azimuthChanged and directionChanged go out before the base emits
    // coordinateChanged, so a listener that redraws on the new centre reads the final shape. An
    // invalid point returns here with nothing changed.
    const auto aligned = _realignUsingActivePoi(coordinate);
    if (!aligned) {
        return aligned;
    }
    return GeoAction::setCoordinate(coordinate);
}

Result<void> FigureEight::setData(const QSharedPointer<ActionData>& data)
{
    // The base places the centre through _setCoordinate and not through setCoordinate above, so
    // loading data does not realign the figure with a point of interest.
    const auto base = GeoAction::setData(data);
    if (!base) {
        return base;
    }
    // The base accepts any valid GeoActionData; the shape fields exist only in this type, and the
    // cast gives null for others.
    const auto eight = data.dynamicCast<FigureEightData>();
    if (!eight || !eight->isValid()) {
        return fail(Error::Code::InvalidArgument);
    }
    // The steps stop at the first refusal and are not rolled back: if the radius lies outside this
    // action's limits, the centre has already been set and the azimuth and direction stay as they
    // were.
    auto result = setMajorRadius(eight->majorRadius());
    if (result) {
        result = setAzimuth(eight->azimuth());
    }
    if (result) {
        result = setDirection(eight->direction());
    }
    return result;
}

Result<void> FigureEight::initialize()
{
    // Looks for starting values in order: the flight task now active, then the last execution
    // report, then the defaults of the base class.
    const auto& telemetry = _telemetry();
    const auto task = telemetry ? telemetry->flightTask().dynamicCast<FigureEightData>()
                                : QSharedPointer<FigureEightData>();
    if (task) {
        if (setData(task)) {
            // setData has just taken the azimuth and direction from the task. The explicit call
            // below replaces them if a point of interest is active, since setData does not align
            // by itself.
            qCDebug(GuidedActionsLog) << "initialize" << "using current telemetry figure eight data";
            (void)_realignUsingActivePoi(task->coordinate());
            return {};
        }
        // A refused task leads straight to the base defaults. The execution report is not tried,
        // because its branch belongs to the case without a task.
        qCDebug(GuidedActionsLog) << "initialize" << "failed to set current figure eight data";
    } else if (const auto report = telemetry ? telemetry->figureEightExecutionStatus()
                                             : QSharedPointer<FigureEightData>()) {
        // Takes only the shape from the report and leaves its centre aside, so the operator still
        // has to choose a point.
        auto result = setMajorRadius(report->majorRadius());
        if (result) {
            result = setAzimuth(report->azimuth());
        }
        if (result) {
            result = setDirection(report->direction());
        }
        if (result) {
            qCDebug(GuidedActionsLog) << "initialize" << "using last figure eight report for radius and direction";
            return {};
        }
        qCDebug(GuidedActionsLog) << "initialize" << "failed to set last figure eight report";
    } else {
        qCDebug(GuidedActionsLog) << "initialize" << "no figure eight data available";
    }
    // Reached when no source existed or its values were refused. Values that a setter accepted
    // before the refusal remain in place.
    return GeoAction::initialize();
}

QSharedPointer<ActionData> FigureEight::data() const
{
    // Without a point this is a default QGeoCoordinate, whose latitude and longitude are NaN. The
    // returned object is then never null, but its isValid() is false.
    const QGeoCoordinate c = _coordinate.value_or(QGeoCoordinate());
    if (!_coordinate) {
        return QSharedPointer<FigureEightData>::create(c, _majorRadius.value, _ratio, _azimuth, _direction);   // no point chosen yet: nothing failed
    }
    // _coordinate holds its height as MSL; this expresses it in the frame the operator is working
    // in.
    const auto altitude = _getCoordinateAltitude(_currentAltitudeFrame);
    if (altitude) {
        return QSharedPointer<FigureEightData>::create(c, _majorRadius.value, _ratio, _azimuth, _direction, *altitude);
    }
    // Happens, for example, in the Agl frame when no terrain height is available. The data still
    // carries the centre with its MSL height but has no altitude in a frame.
    qCWarning(GuidedActionsLog) << "data" << "failed to get altitude:" << altitude.error();
    return QSharedPointer<FigureEightData>::create(c, _majorRadius.value, _ratio, _azimuth, _direction);
}

Result<void> FigureEight::_executeImpl(const QSharedPointer<IVehicleCommands>& commands) const
{
    // _coordinate is filled only once an altitude has been resolved, so a point that is still
    // waiting for terrain does not pass.
    if (!_coordinate || std::isnan(_majorRadius.value) || std::isnan(_azimuth)) {
        qCCritical(GuidedActionsLog) << "_executeImpl" << "failed, data is not valid";
        return fail(Error::Code::ActionNotReady);
    }
    qCInfo(GuidedActionsLog) << "_executeImpl:" << *_coordinate << _majorRadius.value << _direction;
    // Undoes the scaling from createShared: a major radius of 200 with a ratio of 2.5 commands
    // lobes of 80.
    const float minor = _majorRadius.value / _ratio;
    // Degrees become radians here: 90 turns into about 1.5708. The rest of the class works in
    // degrees.
    const float orientation = _azimuth * 0.017453292f;
    return commands->figureEight(*_coordinate, static_cast<double>(_majorRadius.value), static_cast<double>(minor),
                                 static_cast<double>(orientation),
                                 _direction == FigureEightData::Direction::MainArcClockwise);
}

Result<GeoPath> FigureEight::samplePath(const QGeoCoordinate& center, float majorRadius, float majorOverMinorRatio,
                                        float azimuth)
{
    // Below a ratio of 2 the lobes overlap and the tangent construction has no
    // solution: such a figure (a vehicle may report one) has no path.
    if (!center.isValid() || std::isnan(majorRadius) || std::isnan(azimuth) || std::isnan(majorOverMinorRatio)
        || majorOverMinorRatio < kMinimumRatio) {
        qCDebug(GuidedActionsLog) << "samplePath" << "invalid arguments";
        return fail(Error::Code::InvalidArgument);
    }
    // r is the lobe radius and d the distance from the centre to each lobe's centre, so r + d is
    // the major radius. With 200 and a ratio of 2.5, r is 80 and d is 120. At a ratio of exactly 2
    // both are equal and the lobes just touch.
    const float r = majorRadius / majorOverMinorRatio;
    const float d = majorRadius - r;
    // One lobe lies along the azimuth and the other directly opposite.
    const QGeoCoordinate ca = center.atDistanceAndAzimuth(d, azimuth);
    const QGeoCoordinate cb = center.atDistanceAndAzimuth(d, 180.0f + azimuth);
    // The straight legs are the lines through the centre that touch both lobes. alpha is their
    // angle to the long axis and t the distance from the centre to a touching point: for r = 80
    // and d = 120, alpha is about 41.8 degrees and t about 89.4.
    const float alpha = static_cast<float>(std::asin(static_cast<double>(r / d)) * 57.29577951308232);
    const float t = static_cast<float>(std::sqrt(static_cast<double>(d) * d - static_cast<double>(r) * r));
    const QGeoCoordinate p1 = center.atDistanceAndAzimuth(t, azimuth + alpha);
    // The negative distance walks backwards along the bearing, which lands on the opposite lobe.
    // With azimuth 90, p1 lies south-east of the centre and p3 south-west.
    const QGeoCoordinate p3 = center.atDistanceAndAzimuth(-static_cast<double>(t), azimuth - alpha);
    // Each lobe is followed around its far side for 180 + 2 * alpha degrees, about 263.6 in the
    // example. Twenty steps of about 13.2 degrees make 21 points with both ends included.
    const float step = (2.0f * alpha + 180.0f) / 20.0f;

    GeoPath path;
    // Two arcs of 21 points plus the two joining points p3 and p1.
    path.reserve(44);
    float b = static_cast<float>(ca.azimuthTo(p1));
    for (int i = 0; i < 21; ++i) {
        path.append(ca.atDistanceAndAzimuth(r, b));
        // This arc runs counterclockwise and the second one clockwise, because the sense of turn
        // changes when a figure eight crosses its centre. Swapping one sign would send that arc
        // around the inner side. Bearings may leave 0 to 360, which the trigonometry tolerates.
        b -= step;
    }
    // Draws the straight leg through the centre to the start of the second lobe.
    path.append(p3);
    b = static_cast<float>(cb.azimuthTo(p3));
    for (int i = 0; i < 21; ++i) {
        path.append(cb.atDistanceAndAzimuth(r, b));
        b += step;
    }
    // Returns to the first point, so the outline is closed.
    path.append(p1);
    return path;
}

// ---- adapters ----

FigureEightUiAdapter::FigureEightUiAdapter(const QSharedPointer<Action>& action, Milliseconds hold, QObject* parent)
    : GeoActionUiAdapter(action, std::chrono::milliseconds(hold.count()), parent),
      _figureEight(action.dynamicCast<FigureEight>()), _majorRadiusControl(std::chrono::milliseconds(hold.count()), this),
      _azimuthControl(std::chrono::milliseconds(hold.count()), this)
{
    // On a wrong action type nothing is connected. The object stays usable: the other methods test
    // the pointer and return fallback values or do nothing.
    if (!_figureEight) {
        qCCritical(GuidedActionsLog) << "FigureEightUiAdapter" << "failed to cast action to FigureEight";
        return;
    }
    // A QVariant that cannot be converted to float counts as 0, which then goes through the
    // setter's own checks.
    auto toFloat = [](const QVariant& value) {
        bool ok = false;
        const float f = value.toFloat(&ok);
        return ok ? f : 0.0f;
    };
    // Direction from control to action. The flag skips changes that the action itself has just
    // forced into the control.
    connect(&_majorRadiusControl, &ChockedVariant::valueChanged, this, [this, toFloat](const QVariant& value) {
        if (!_figureEight || _forcingRadius) {
            return;
        }
        const auto result = _figureEight->setMajorRadius(toFloat(value));
        if (!result) {
            qCWarning(GuidedActionsLog) << "operator()" << "Failed to set major radius:" << toFloat(value)
                                        << result.error();
        }
    });
    // Direction from action to control. If the control already shows the value, the change came
    // from there and the round trip ends here.
    connect(_figureEight.data(), &FigureEight::majorRadiusChanged, this, [this, toFloat](double radius) {
        if (fuzzyEqual(static_cast<float>(radius), toFloat(_majorRadiusControl.value()))) {
            return;
        }
        // The flag must surround forceValue: a valueChanged raised by it would otherwise call
        // setMajorRadius again, which signals on every accepted call.
        _forcingRadius = true;
        _majorRadiusControl.forceValue(QVariant::fromValue(static_cast<float>(radius)));
        _forcingRadius = false;
    });
    _majorRadiusControl.setReal(static_cast<double>(_figureEight->majorRadius()));
    // The limits can be read once because the action changes only the value after its
    // construction.
    _majorRadiusControl.setMin(static_cast<double>(_figureEight->majorRadiusLimits().minimum));
    _majorRadiusControl.setMax(static_cast<double>(_figureEight->majorRadiusLimits().maximum));
    connect(&_azimuthControl, &ChockedVariant::valueChanged, this, [this, toFloat](const QVariant& value) {
        if (!_figureEight || _forcingAzimuth) {
            return;
        }
        const auto result = _figureEight->setAzimuth(toFloat(value));
        if (!result) {
            qCWarning(GuidedActionsLog) << "operator()" << "Failed to set azimuth:" << toFloat(value) << result.error();
        }
    });
    // Same scheme as for the radius, with a flag of its own so that forcing one control does not
    // mute edits of the other.
    connect(_figureEight.data(), &FigureEight::azimuthChanged, this, [this, toFloat](double azimuth) {
        if (fuzzyEqual(static_cast<float>(azimuth), toFloat(_azimuthControl.value()))) {
            return;
        }
        _forcingAzimuth = true;
        _azimuthControl.forceValue(QVariant::fromValue(static_cast<float>(azimuth)));
        _forcingAzimuth = false;
    });
    _azimuthControl.setReal(static_cast<double>(_figureEight->azimuth()));
    _azimuthControl.setMin(0);
    _azimuthControl.setMax(360);
    // The action's signal is passed on directly as this adapter's signal, which serves as the
    // notifier of the clockwise property.
    connect(_figureEight.data(), &FigureEight::directionChanged, this, &FigureEightUiAdapter::directionChanged,
            Qt::UniqueConnection);
}

float FigureEightUiAdapter::majorOverMinorRatio() const
{
    return _figureEight ? _figureEight->majorOverMinorRatio() : qQNaN();
}

bool FigureEightUiAdapter::clockwise() const
{
    // The fallback of true agrees with the direction a new FigureEight starts with.
    return _figureEight ? _figureEight->direction() == FigureEightData::Direction::MainArcClockwise : true;
}

void FigureEightUiAdapter::setClockwise(bool clockwise)
{
    if (!_figureEight) {
        qCDebug(GuidedActionsLog) << "setClockwise" << "failed, action is null";
        return;
    }
    // Nothing is signalled from here; setDirection emits directionChanged when the value differs,
    // and that reaches the UI through the forwarding connection.
    const auto result = _figureEight->setDirection(clockwise ? FigureEightData::Direction::MainArcClockwise
                                                             : FigureEightData::Direction::MainArcCounterClockwise);
    if (!result) {
        qCWarning(GuidedActionsLog) << "setClockwise" << "failed" << result.error();
    }
}

QList<QGeoCoordinate> FigureEightUiAdapter::samplePath(QGeoCoordinate center, float majorRadius,
                                                       float majorOverMinorRatio, float azimuth) const
{
    const auto path = FigureEight::samplePath(center, majorRadius, majorOverMinorRatio, azimuth);
    // A shape without a path becomes an empty list, so QML receives no error and simply has
    // nothing to draw.
    return path ? *path : GeoPath();
}

FigureEightDataUiAdapter::FigureEightDataUiAdapter(const QSharedPointer<ActionData>& data, QObject* parent)
    : GeoActionDataUiAdapter(data, parent), _figureData(data.dynamicCast<FigureEightData>())
{
    // The failed cast is only logged; the getters below answer NaN, or true for clockwise, when
    // there is no figure eight data.
    if (!_figureData) {
        qCCritical(GuidedActionsLog) << "FigureEightDataUiAdapter" << "failed to cast action data to FigureEightData";
    }
}

float FigureEightDataUiAdapter::majorRadius() const
{
    return _figureData ? _figureData->majorRadius() : qQNaN();
}

float FigureEightDataUiAdapter::majorOverMinorRatio() const
{
    return _figureData ? _figureData->majorOverMinorRatio() : qQNaN();
}

float FigureEightDataUiAdapter::azimuth() const
{
    return _figureData ? _figureData->azimuth() : qQNaN();
}

bool FigureEightDataUiAdapter::clockwise() const
{
    return _figureData ? _figureData->direction() == FigureEightData::Direction::MainArcClockwise : true;
}

QList<QGeoCoordinate> FigureEightDataUiAdapter::samplePath(QGeoCoordinate center, float majorRadius,
                                                           float majorOverMinorRatio, float azimuth) const
{
    // Uses the static sampler, so an outline can be computed from plain data with no action at
    // hand.
    const auto path = FigureEight::samplePath(center, majorRadius, majorOverMinorRatio, azimuth);
    return path ? *path : GeoPath();
}

} // namespace guided_actions
