/*
 * Keeps a number within a range and step grid, and links it to QML through a rate-limiting holder.
 * Values set on the slider are clamped, snapped and announced only if the result differs. In the
 * adapter, operator input enters the holder, which shows it and later commits it to the slider; a
 * change made on the slider travels back into the holder. The altitude variants add a reference
 * frame, which is checked but never used to convert the number.
 */
#include "Slider.h"

#include "GuidedActions/GuidedActionsLogging.h"

#include <cmath>

namespace guided_actions {

namespace {

Slider::ValueType variantToValue(const QVariant& value)
{
    // Qt reports a failed conversion through ok, so text such as "12.5" gives 12.5, while "abc" or
    // an empty variant gives 0.
    bool ok = false;
    const float converted = value.toFloat(&ok);
    return ok ? converted : 0.0f;
}

} // namespace

bool Slider::Settings::operator==(const Settings& other) const
{
    // The fuzzy comparison makes settings that differ only by float rounding count as equal, so
    // setSettings() does not announce them as a change.
    return fuzzyEqual(stepSize, other.stepSize) && fuzzyEqual(minimum, other.minimum)
           && fuzzyEqual(maximum, other.maximum);
}

QDebug operator<<(QDebug stream, const Slider::Settings& settings)
{
    stream.nospace() << "Settings(" << "stepSize: " << settings.stepSize << ", minimum: " << settings.minimum
                     << ", maximum: " << settings.maximum << ")";
    return stream;
}

bool Slider::settingsValid(const Settings& settings)
{
    // Equal bounds are allowed and leave one possible value. A step of 0 is allowed too and means
    // that there is no grid.
    return !(settings.minimum > settings.maximum || settings.stepSize < 0);
}

Result<QSharedPointer<Slider>> Slider::createShared(Settings&& settings, std::optional<ValueType> value,
                                                    QObject* parent)
{
    if (!settingsValid(settings)) {
        return fail(Error::Code::SliderInvalidSettings);
    }
    // Phrased as "not inside" because comparisons with NaN are false: a NaN start value fails the
    // inner test and is refused, which a plain "below or above" test would let through.
    if (value && !(*value >= settings.minimum && *value <= settings.maximum)) {
        return fail(Error::Code::ValueOutOfRange);
    }
    return QSharedPointer<Slider>(new Slider(settings, value, parent));
}

Slider::Slider(const Settings& settings, std::optional<ValueType> value, QObject* parent)
    : Control(parent), _settings(settings)
{
    // Tested again because the constructor is public and cannot return an error; an unusable start
    // value falls back to the middle here instead of failing.
    if (value && *value >= settings.minimum && *value <= settings.maximum) {
        _value = *value;
    } else {
        // The middle of the range: with bounds 20 and 120 this gives 100 * 0.5 + 20 = 70.
        _value = (settings.maximum - settings.minimum) * 0.5f + settings.minimum;
    }
}

void Slider::setLabel(const QString& label)
{
    if (_label == label) {
        return;
    }
    _label = label;
    emit labelChanged();
}

// The grid starts at the minimum, so that the range's own bounds are always on it,
// and a snapped value never leaves the range.
Slider::ValueType Slider::_clampAndSnapValue(ValueType value) const
{
    if (_settings.minimum > value) {
        return _settings.minimum;
    }
    if (value > _settings.maximum) {
        return _settings.maximum;
    }
    if (_settings.stepSize > 0) {
        // With minimum 10, maximum 100 and step 25, the value 96 is 3.44 steps above the minimum,
        // rounds to 3 and becomes 85.
        const ValueType steps = std::round((value - _settings.minimum) / _settings.stepSize);
        const ValueType snapped = _settings.minimum + steps * _settings.stepSize;
        // Rounding up can pass the maximum when the range is not a whole number of steps. In the
        // same range 99 rounds to 4 steps, which is 110, and is cut to 100.
        if (snapped > _settings.maximum) {
            return _settings.maximum;
        }
        return snapped;
    }
    return value;
}

// A value outside the range is not an error: it is moved to the nearer bound and the call
// succeeds. Callers that need to know what was stored must read value().
Result<void> Slider::setValue(ValueType value)
{
    // NaN has to stop here, because both range comparisons in _clampAndSnapValue() are false for
    // it and it would be stored.
    if (std::isnan(value)) {
        return fail(Error::Code::ValueIsNan);
    }
    const ValueType snapped = _clampAndSnapValue(value);
    // Compares the snapped result, so input that moves within the same step causes no signal.
    if (!fuzzyEqual(snapped, _value)) {
        _value = snapped;
        emit valueChanged(snapped);
    }
    return {};
}

Result<void> Slider::setSettings(const Settings& settings)
{
    if (!settingsValid(settings)) {
        return fail(Error::Code::SliderInvalidSettings);
    }
    if (settings == _settings) {
        return {};
    }
    _settings = settings;
    // Listeners run before the value has been fitted to the new range, so a handler that reads
    // value() here still gets the old number.
    emit settingsChanged();
    // Fits the current value to the new settings. A value of 80 becomes 50 when the range shrinks
    // to 0 to 50, and valueChanged follows.
    return setValue(_value);
}

// The old value is fitted first, so valueChanged can come twice: going from 80 to range 0 to 50
// with value 20 announces 50 and then 20. Invalid settings leave both settings and value
// untouched.
Result<void> Slider::setSettingsAndValue(const Settings& settings, ValueType value)
{
    auto result = setSettings(settings);
    if (!result) {
        return result;
    }
    return setValue(value);
}

Result<QSharedPointer<AltitudeSlider>> AltitudeSlider::createShared(Settings&& settings, Altitude::Frame frame,
                                                                    QObject* parent)
{
    if (!settingsValid(settings)) {
        return fail(Error::Code::SliderInvalidSettings);
    }
    return QSharedPointer<AltitudeSlider>(new AltitudeSlider(settings, frame, parent));
}

// With no start value given, the base constructor places the altitude in the middle of the range.
AltitudeSlider::AltitudeSlider(const Settings& settings, Altitude::Frame frame, QObject* parent)
    : Slider(settings, std::nullopt, parent), _frame(frame)
{
}

Result<void> AltitudeSlider::setAltitudeFrame(Altitude::Frame frame)
{
    if (!Altitude::isValid(frame)) {
        return fail(Error::Code::AltitudeFrameInvalid);
    }
    if (frame != _frame) {
        _frame = frame;
        emit altitudeFrameChanged(frame);
    }
    return {};
}

Result<void> AltitudeSlider::setAltitude(const Altitude& altitude)
{
    // A number from another frame means a different height, so it is refused rather than
    // converted. Callers that change both must set the frame first.
    if (altitude.frame() != _frame) {
        return fail(Error::Code::AltitudeFrameInvalid);
    }
    if (fuzzyEqual(altitude.value(), value())) {
        return {};
    }
    return setValue(altitude.value());
}

SliderUiAdapter::SliderUiAdapter(const QSharedPointer<Slider>& slider, bool trackingEnabled,
                                 Milliseconds minEmissionInterval, QObject* parent)
    : ControlUiAdapter(slider, false, parent),
      _slider(slider),
      _trackingEnabled(trackingEnabled),
      _minEmissionInterval(minEmissionInterval),
      _hold(QVariant(slider ? slider->value() : 0.0f),
            std::chrono::duration_cast<std::chrono::milliseconds>(minEmissionInterval), this)
{
    // Without a slider no connection is made, so the handlers below may use _slider unchecked. The
    // holder still exists, starting at 0, and value() stays callable.
    if (!_slider) {
        qCCritical(GuidedActionsLog) << "SliderUiAdapter" << "Slider is null";
        return;
    }
    // Downward path: a value released by the holder goes to the slider, which may still clamp or
    // snap it.
    connect(&_hold, &ChockedVariant::valueChanged, this, [this](const QVariant& committed) {
        auto result = _slider->setValue(variantToValue(committed));
        if (!result) {
            qCWarning(GuidedActionsLog) << "operator()" << "Failed to set value:" << committed;
        }
    });
    connect(_slider.data(), &Slider::valueChanged, this, [this](Slider::ValueType value) {
        // Stops the echo of a value that came from the holder itself. If the slider snapped a
        // committed 12.3 to 12, the two differ and the holder is forced to 12.
        if (!fuzzyEqual(value, variantToValue(_hold.value()))) {
            _hold.forceValue(QVariant(value));
        }
    });
    // QML is told about the holder's UI value, the same one that value() returns, and not directly
    // about the slider's number.
    connect(&_hold, &ChockedVariant::uiValueChanged, this,
            [this](const QVariant& value) { emit valueChanged(variantToValue(value)); });
    connect(_slider.data(), &Slider::settingsChanged, this, &SliderUiAdapter::settingsChanged);
    connect(_slider.data(), &Slider::labelChanged, this, &SliderUiAdapter::labelChanged);
}

QString SliderUiAdapter::label() const
{
    return _slider ? _slider->label() : QString();
}

Slider::ValueType SliderUiAdapter::value() const
{
    return variantToValue(_hold.uiValue());
}

void SliderUiAdapter::setValue(Slider::ValueType value)
{
    // The input goes to the holder rather than the slider, so Slider::value() may lag behind what
    // is shown.
    _hold.setValue(QVariant(value));
}

Slider::ValueType SliderUiAdapter::minimum() const
{
    return _slider ? _slider->minimum() : 0.0f;
}

Slider::ValueType SliderUiAdapter::maximum() const
{
    return _slider ? _slider->maximum() : 0.0f;
}

Slider::ValueType SliderUiAdapter::stepSize() const
{
    return _slider ? _slider->stepSize() : 0.0f;
}

AltitudeSliderUiAdapter::AltitudeSliderUiAdapter(const QSharedPointer<AltitudeSlider>& slider, bool trackingEnabled,
                                                 Milliseconds minEmissionInterval, QObject* parent)
    : SliderUiAdapter(slider, trackingEnabled, minEmissionInterval, parent), _altitudeSlider(slider)
{
    // No log for null here, because the base constructor has already reported it.
    if (_altitudeSlider) {
        connect(_altitudeSlider.data(), &AltitudeSlider::altitudeFrameChanged, this,
                &AltitudeSliderUiAdapter::altitudeFrameChanged);
    }
}

QString AltitudeSliderUiAdapter::altitudeFrame() const
{
    if (!_altitudeSlider) {
        return QStringLiteral("N.a.");
    }
    switch (_altitudeSlider->altitudeFrame()) {
    case Altitude::Frame::Hgt:
        return QStringLiteral("HGT");
    case Altitude::Frame::Agl:
        return QStringLiteral("AGL");
    case Altitude::Frame::Msl:
        return QStringLiteral("MSL");
    // A frame without a label of its own reads the same as a missing slider.
    default:
        return QStringLiteral("N.a.");
    }
}

} // namespace guided_actions
