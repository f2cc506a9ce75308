/*
 * Builds two slider-driven actions, one that changes the vehicle's speed and one that reports the
 * wind, along with the adapters that show their sliders. Each createShared() reads start values
 * from the vehicle data, makes the sliders and only then the action, so a slider that can't be
 * made means no action. The action and its adapter work on the same slider objects, and
 * _executeImpl() reads their values at the moment of sending. Wind reports first pass through
 * windStart(), which turns them into values the sliders can take.
 */
#include "SpeedAndWind.h"

#include "Fact.h"
#include "FactGroup.h"
#include "GuidedActions/Controls/Slider.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/IVehicleCommands.h"
#include "GuidedActions/Ports/VehicleData.h"
#include "Vehicle.h"

#include <cmath>

namespace guided_actions {

namespace {
// The wind speed slider ends here unless the reported wind comes closer to this value than the
// margin, or exceeds it.
constexpr float kWindSpeedMaximum = 60.0f;
constexpr float kWindSpeedMargin = 5.0f;

// A null group, an unknown name and a value that isn't a number all come back as NaN, so callers
// have a single case to test for.
double rawFact(FactGroup* group, const char* name)
{
    Fact* fact = group ? group->getFact(QString::fromLatin1(name)) : nullptr;
    if (!fact) {
        return qQNaN();
    }
    bool ok = false;
    const double value = fact->rawValue().toDouble(&ok);
    return ok ? value : qQNaN();
}
} // namespace

WindStart windStart(double reportedDirection, double reportedSpeed)
{
    // These values stay in place for whatever is reported as NaN; direction and speed are handled
    // independently, so one can be known without the other.
    WindStart start{0.0f, 0.0f, kWindSpeedMaximum};
    if (!std::isnan(reportedDirection)) {
        // Any reported direction (also one below -180 or beyond a full turn) gives a
        // start value on the dial.
        double direction = std::fmod(reportedDirection + 180.0, 360.0);
        // fmod keeps the sign of its first argument, so a low report needs a full turn added: -270
        // gives -90 and then 270. Zero is moved as well, which makes a report of 180 start at 360,
        // while 0 is left for a direction that isn't known. A report of 90 simply gives 270.
        if (direction <= 0) {
            direction += 360.0;
        }
        start.direction = static_cast<float>(direction);
    }
    if (!std::isnan(reportedSpeed)) {
        // A wind speed is not negative; a negative report is taken as calm.
        const float speed = static_cast<float>(std::max(0.0, reportedSpeed));
        start.speed = speed;
        // Keeps the start value below the slider's end with room to raise it. A wind of 50 leaves
        // the maximum at 60, 58 raises it to 63, and 70 raises it to 75.
        start.maximum = std::max(kWindSpeedMaximum, speed + kWindSpeedMargin);
    }
    return start;
}

Result<QSharedPointer<ChangeSpeed>> ChangeSpeed::createShared(const QSharedPointer<VehicleData>& vehicleData,
                                                              QObject* parent)
{
    if (!vehicleData) {
        qCCritical(GuidedActionsLog) << "createShared" << "vehicleData is null";
        return fail(Error::Code::NullArgument);
    }
    // The vehicle data supplies the start value and both limits. If it can't, the caller sees
    // SliderInvalidSettings and the underlying error appears only in the log, whereas an error
    // from the slider itself is passed on unchanged.
    const auto speed = vehicleData->defaultSpeed();
    if (!speed) {
        qCCritical(GuidedActionsLog) << "createShared" << speed.error();
        return fail(Error::Code::SliderInvalidSettings);
    }
    auto slider = Slider::createShared(Slider::Settings{0.0f, speed->minimum, speed->maximum}, speed->value);
    if (!slider) {
        qCCritical(GuidedActionsLog) << "createShared" << "failed to create the speed slider:" << slider.error();
        return tl::make_unexpected(slider.error());
    }
    return QSharedPointer<ChangeSpeed>(new ChangeSpeed(vehicleData, *slider, parent));
}

ChangeSpeed::ChangeSpeed(const QSharedPointer<VehicleData>& vehicleData, const QSharedPointer<Slider>& slider,
                         QObject* parent)
    : SimpleAction(parent), _vehicleData(vehicleData), _slider(slider)
{
    if (_slider) {
        // The label is worked out once, here. It reads the vehicle data, which must therefore not
        // be null when a slider is given.
        _slider->setLabel(_getSliderText());
    }
}

QString ChangeSpeed::name() const
{
    return tr("Change Speed");
}

// An unknown vehicle type is no reason to refuse the action: it gets an empty label and a warning
// in the log.
QString ChangeSpeed::_getSliderText() const
{
    const auto type = _vehicleData->dynamicVehicleType();
    if (!type) {
        qCWarning(GuidedActionsLog) << "_getSliderText:" << type.error();
        return QString();
    }
    return *type == VehicleData::DynamicVehicleType::FixedWing ? QStringLiteral("Change\nAirspeed")
                                                               : QStringLiteral("Change\nSpeed");
}

Result<void> ChangeSpeed::_executeImpl(const QSharedPointer<IVehicleCommands>& commands) const
{
    // The slider is dereferenced without a check, so an action that is to be executed must have
    // been built with one.
    return commands->changeSpeed(static_cast<double>(_slider->value()));
}

Result<QSharedPointer<ChangeWind>> ChangeWind::createShared(const QSharedPointer<VehicleData>& vehicleData,
                                                            QObject* parent)
{
    if (!vehicleData) {
        qCCritical(GuidedActionsLog) << "createShared" << "failed: vehicleData is null";
        return fail(Error::Code::NullArgument);
    }
    // NaN stands for "not reported". Without a vehicle both values stay that way, and windStart()
    // then gives direction 0, speed 0 and the default maximum.
    double direction = qQNaN();
    double speed = qQNaN();
    if (Vehicle* vehicle = vehicleData->vehicle()) {
        direction = rawFact(vehicle->windFactGroup(), "direction");
        speed = rawFact(vehicle->windFactGroup(), "speed");
    }
    const WindStart start = windStart(direction, speed);
    // The maximum must come from the same windStart() result as the start value, or a strong
    // reported wind could lie outside the slider's range.
    auto speedSlider = Slider::createShared(Slider::Settings{0.0f, 0.0f, start.maximum}, start.speed);
    if (!speedSlider) {
        qCCritical(GuidedActionsLog) << "createShared" << "failed to create wind speed slider" << speedSlider.error();
        return tl::make_unexpected(speedSlider.error());
    }
    // The range includes 360 as well as 0, because windStart() returns 360 for a report of 180.
    auto directionSlider = Slider::createShared(Slider::Settings{1.0f, 0.0f, 360.0f}, start.direction);
    if (!directionSlider) {
        qCCritical(GuidedActionsLog) << "createShared" << "failed to create wind direction slider"
                                     << directionSlider.error();
        return tl::make_unexpected(directionSlider.error());
    }
    return QSharedPointer<ChangeWind>(new ChangeWind(vehicleData, *speedSlider, *directionSlider, parent));
}

ChangeWind::ChangeWind(const QSharedPointer<VehicleData>& vehicleData, const QSharedPointer<Slider>& windSpeedSlider,
                       const QSharedPointer<Slider>& windDirectionSlider, QObject* parent)
    : SimpleAction(parent), _vehicleData(vehicleData), _speedSlider(windSpeedSlider),
      _directionSlider(windDirectionSlider)
{
    // Only the speed slider gets a label here; the direction slider is left as it was created.
    if (_speedSlider) {
        _speedSlider->setLabel(_getSliderText());
    }
}

QString ChangeWind::name() const
{
    return tr("Set Wind");
}

QString ChangeWind::_getSliderText() const
{
    return QStringLiteral("Wind\n Speed ");
}

Result<void> ChangeWind::_executeImpl(const QSharedPointer<IVehicleCommands>& commands) const
{
    // The dial value is sent as it stands. The half turn was applied to the reported direction
    // when the slider was created and is not undone here.
    return commands->externalWindEstimate(static_cast<double>(_speedSlider->value()),
                                          static_cast<double>(_directionSlider->value()));
}

// With an action of another type the adapter is still constructed, but its slider stays null and
// speedSlider() returns null.
ChangeSpeedUiAdapter::ChangeSpeedUiAdapter(const QSharedPointer<Action>& action, Milliseconds interval,
                                           QObject* parent)
    : ActionUiAdapter(action, parent)
{
    const auto speed = action.dynamicCast<ChangeSpeed>();
    if (!speed) {
        qCCritical(GuidedActionsLog) << "ChangeSpeedUiAdapter" << "failed to cast action to ChangeSpeed";
        return;
    }
    _speedSlider = QSharedPointer<SliderUiAdapter>(new SliderUiAdapter(speed->speedSlider(), true, interval));
    _speedSlider->setVisible(true);
}

ChangeWindUiAdapter::ChangeWindUiAdapter(const QSharedPointer<Action>& action, Milliseconds interval, QObject* parent)
    : ActionUiAdapter(action, parent)
{
    const auto wind = action.dynamicCast<ChangeWind>();
    if (!wind) {
        qCCritical(GuidedActionsLog) << "ChangeWindUiAdapter" << "failed to cast action to ChangeWind";
        return;
    }
    // The adapter wraps the action's own slider, so what the operator sets is what _executeImpl()
    // reads. A failed cast above leaves both wind sliders null.
    _windSlider = QSharedPointer<SliderUiAdapter>(new SliderUiAdapter(wind->windSpeedSlider(), true, interval));
    _windSlider->setVisible(true);
    _windDirectionSlider =
        QSharedPointer<SliderUiAdapter>(new SliderUiAdapter(wind->windDirectionSlider(), true, interval));
    _windDirectionSlider->setVisible(true);
}

} // namespace guided_actions
