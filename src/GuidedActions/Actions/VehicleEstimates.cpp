/*
 * Implements two actions through which the operator corrects what the vehicle believes about
 * itself: its position and its heading. The position action chooses between a 2D and a 3D mode in
 * initialize(), and that choice decides whether the point is timed, which stored coordinate is
 * sent and with what delay. The heading action is a dial that starts at the reported heading;
 * wrapHeading() is applied both to that start value and to the value sent. Each has an adapter for
 * the user interface.
 */
#include "VehicleEstimates.h"

#include "Fact.h"
#include "GuidedActions/Controls/Slider.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/IVehicleCommands.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/VehicleData.h"
#include "Vehicle.h"

#include <cmath>

namespace guided_actions {

Result<QSharedPointer<VehiclePosition>> VehiclePosition::createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                                      const QSharedPointer<VehicleData>& vehicleData)
{
    if (!appSettings || !vehicleData) {
        return fail(Error::Code::InvalidArgument);
    }
    return QSharedPointer<VehiclePosition>(new VehiclePosition(appSettings, vehicleData));
}

// The altitude frame is fixed to Agl and there is no altitude slider, so the operator chooses only
// where the point is.
VehiclePosition::VehiclePosition(const QSharedPointer<AppSettingsData>& appSettings,
                                 const QSharedPointer<VehicleData>& vehicleData)
    : GeoAction(appSettings, vehicleData, QSharedPointer<AltitudeSlider>(), Altitude::Frame::Agl, nullptr)
{
    _distanceCheckEnabled = false;
}

QString VehiclePosition::name() const
{
    return tr("Vehicle Position");
}

Result<void> VehiclePosition::setCoordinate(const QGeoCoordinate& coordinate)
{
    // Only the 2D mode sends a delay, so only there is the time of the point kept. The mode flag
    // must already be set when this runs.
    if (_coordinate2dOnly) {
        _coordinateTimer.restart();
    }
    return GeoAction::setCoordinate(coordinate);
}

// An armed vehicle gives the 2D mode, which waits for the operator to choose a point. Otherwise
// the mode is 3D and starts from the vehicle's own position if telemetry has a valid one. Without
// telemetry the mode is 3D too, but it waits for input. The call succeeds in every case, even if
// the vehicle position is refused.
Result<void> VehiclePosition::initialize()
{
    const auto& telemetry = _telemetry();
    // Set before the call to setCoordinate() below, which reads it.
    _coordinate2dOnly = telemetry && telemetry->armed();
    qCInfo(GuidedActionsLog) << "initialize" << "as" << (_coordinate2dOnly ? "2D" : "3D") << "action";
    if (telemetry && telemetry->position() && !_coordinate2dOnly && telemetry->position()->isValid()) {
        qCDebug(GuidedActionsLog) << "initialize" << "using vehicle position";
        const auto set = setCoordinate(*telemetry->position());
        if (!set) {
            qCDebug(GuidedActionsLog) << "initialize" << "failed to initialise action using vehicle position coordinate"
                                      << set.error();
        }
    } else {
        qCDebug(GuidedActionsLog) << "initialize" << "waiting for user input";
        _setState(State::WaitingForUserCoordinate);
    }
    return {};
}

Result<Altitude> VehiclePosition::_computeCoordinateAltitude() const
{
    // Without terrain only the vehicle's own altitude is known, at its own position.
    const auto& telemetry = _telemetry();
    // Without telemetry an empty position is passed on, so the helper has to deal with both cases.
    return _groundAltitudeKnownAt(telemetry ? telemetry->position() : std::nullopt);
}

Result<void> VehiclePosition::_executeImpl(const QSharedPointer<IVehicleCommands>& commands) const
{
    // Each mode sends only its own coordinate. If that one is missing the call ends in the error
    // at the bottom, even when the other is set.
    if (_coordinate2dOnly && _coordinate2d) {
        // Milliseconds since the point was set, as seconds: 2500 becomes 2.5. A timer that never
        // started counts as no delay.
        const double delay = _coordinateTimer.isValid() ? static_cast<float>(_coordinateTimer.elapsed()) / 1000.0f : 0.0;
        qCInfo(GuidedActionsLog) << "_executeImpl: 2D mode:" << *_coordinate2d << "delay:" << delay;
        return commands->externalPositionEstimate(*_coordinate2d, delay);
    }
    if (!_coordinate2dOnly && _coordinate) {
        qCInfo(GuidedActionsLog) << "_executeImpl: 3D mode:" << *_coordinate;
        // The 3D mode keeps no time for its point, so the delay is 0.
        return commands->externalPositionEstimate(*_coordinate, 0);
    }
    qCCritical(GuidedActionsLog) << "_executeImpl" << "coordinate not available";
    return fail(Error::Code::CoordinateIsNull);
}

VehiclePositionUiAdapter::VehiclePositionUiAdapter(const QSharedPointer<Action>& action,
                                                   std::chrono::milliseconds hold, QObject* parent)
    : GeoActionUiAdapter(action, hold, parent)
{
    if (!action.dynamicCast<GeoAction>()) {
        qCCritical(GuidedActionsLog) << "VehiclePositionUiAdapter" << "action is null";
    }
}

namespace {
// A compass direction in [0, 360): a full turn is north again.
double wrapHeading(double heading)
{
    // fmod keeps the sign of the heading, so negative results need a full turn added: -90 becomes
    // 270, 450 becomes 90 and 360 becomes 0.
    const double wrapped = std::fmod(heading, 360.0);
    return wrapped < 0 ? wrapped + 360.0 : wrapped;
}
} // namespace

Result<QSharedPointer<VehicleHeading>> VehicleHeading::createShared(const QSharedPointer<VehicleData>& vehicleData,
                                                                    QObject* parent)
{
    if (!vehicleData) {
        qCCritical(GuidedActionsLog) << "createShared" << "failed: vehicleData is null";
        return fail(Error::Code::NullArgument);
    }
    // North is the start value when there is no vehicle, or when its heading is NaN or can't be
    // read as a number.
    double start = 0;
    if (Vehicle* vehicle = vehicleData->vehicle()) {
        bool ok = false;
        const double heading = vehicle->heading()->rawValue().toDouble(&ok);
        if (ok && !std::isnan(heading)) {
            start = wrapHeading(heading);
        }
    }
    // The start value is below 360 after wrapping, yet the dial itself reaches 360, so
    // _executeImpl() has to wrap again.
    auto slider = Slider::createShared(Slider::Settings{1.0f, 0.0f, 360.0f}, static_cast<float>(start));
    if (!slider) {
        qCCritical(GuidedActionsLog) << "createShared" << "failed to create heading slider"
                                     << slider.error().toString();
        return tl::make_unexpected(slider.error());
    }
    return QSharedPointer<VehicleHeading>(new VehicleHeading(vehicleData, *slider, parent));
}

VehicleHeading::VehicleHeading(const QSharedPointer<VehicleData>& vehicleData,
                               const QSharedPointer<Slider>& headingSlider, QObject* parent)
    : SimpleAction(parent), _vehicleData(vehicleData), _headingSlider(headingSlider)
{
    if (_headingSlider) {
        _headingSlider->setLabel(tr("Vehicle\nHeading"));
    }
}

QString VehicleHeading::name() const
{
    return tr("Set Heading");
}

Result<void> VehicleHeading::_executeImpl(const QSharedPointer<IVehicleCommands>& commands) const
{
    // The dial reaches 360 at its end stop, which is north as much as 0 is.
    const double value = static_cast<double>(_headingSlider->value());
    // NaN is handed to the command unchanged, not replaced by a direction. Otherwise 360 is sent
    // as 0, and 359 stays 359.
    return commands->externalAttitudeEstimate(std::isnan(value) ? value : wrapHeading(value));
}

VehicleHeadingUiAdapter::VehicleHeadingUiAdapter(const QSharedPointer<Action>& action, Milliseconds hold,
                                                 QObject* parent)
    : ActionUiAdapter(action, parent)
{
    const auto heading = action.dynamicCast<VehicleHeading>();
    // After a failed cast the adapter exists without a slider, so users of _headingSlider must
    // expect null.
    if (!heading) {
        qCCritical(GuidedActionsLog) << "VehicleHeadingUiAdapter" << "failed to cast action to VehicleHeading";
        return;
    }
    // Wraps the action's own slider, so the heading set on the dial is the one the action sends.
    _headingSlider = QSharedPointer<SliderUiAdapter>(new SliderUiAdapter(heading->headingSlider(), true, hold));
    _headingSlider->setVisible(true);
}

} // namespace guided_actions
