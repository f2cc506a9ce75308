/*
 * Throttles edits by keeping two values: one for display that follows each write and one committed
 * for consumers. The first write commits at once and starts a hold timer; writes during the hold
 * move only the displayed value, and the timeout commits the latest one. The typed subclasses add
 * conversion, and limits for numbers, on top of this.
 */
#include "ChockedValues.h"

#include <cmath>
#include <limits>

namespace guided_actions {

namespace {

double variantToReal(const QVariant& value)
{
    // A double passes unchanged, NaN included; anything that cannot be converted reads as 0.
    if (value.userType() == QMetaType::Double) {
        return value.toDouble();
    }
    bool ok = false;
    const double converted = value.toDouble(&ok);
    return ok ? converted : 0.0;
}

// QVariant compares custom types by their bytes unless a comparator was registered, so
// coordinates are compared by value here.
bool sameValue(const QVariant& a, const QVariant& b)
{
    const int coordinateType = qMetaTypeId<QGeoCoordinate>();
    if (a.userType() == coordinateType && b.userType() == coordinateType) {
        return a.value<QGeoCoordinate>() == b.value<QGeoCoordinate>();
    }
    return a == b;
}

} // namespace

ChockedVariant::ChockedVariant(const QVariant& initial, std::chrono::milliseconds hold, QObject* parent)
    : QObject(parent), _uiValue(initial), _value(initial)
{
    _holdTimer.setSingleShot(true);
    _holdTimer.setInterval(static_cast<int>(hold.count()));
    // With a hold of 100 ms and writes of 1, 2 and 3 at 0, 30 and 60 ms, 1 is committed at 0 and 3
    // at 100, while 2 is only displayed. That commit starts the timer again; if nothing new came
    // by 200 ms, _setValue() returns early and the timer rests.
    connect(&_holdTimer, &QTimer::timeout, this, [this]() { _setValue(_uiValue); });
}

void ChockedVariant::setValue(const QVariant& value)
{
    if (_holdTimer.isActive()) {
        _setUiValue(value);
        return;
    }
    _setUiValue(value);
    _setValue(value);
}

void ChockedVariant::forceValue(const QVariant& value)
{
    _holdTimer.stop();
    _value = value;
    // Both signals are emitted even for an equal value and while paused.
    emit valueChanged(_value);
    _uiValue = value;
    emit uiValueChanged(_uiValue);
}

void ChockedVariant::setPaused(bool paused)
{
    if (_paused == paused) {
        return;
    }
    _paused = paused;
    emit pausedChanged(paused);
    if (paused) {
        _holdTimer.stop();
    } else {
        // Commits the last value displayed during the pause; _paused is already false here, or
        // _setValue() would refuse it.
        _setValue(_uiValue);
    }
}

void ChockedVariant::_setUiValue(const QVariant& value)
{
    if (sameValue(value, _uiValue)) {
        return;
    }
    _uiValue = value;
    emit uiValueChanged(_uiValue);
}

void ChockedVariant::_setValue(const QVariant& value)
{
    if (_paused || sameValue(value, _value)) {
        return;
    }
    _value = value;
    emit valueChanged(_value);
    _holdTimer.start();
}

ChockedReal::ChockedReal(std::chrono::milliseconds hold, QObject* parent)
    : ChockedVariant(QVariant(std::numeric_limits<double>::quiet_NaN()), hold, parent),
      _min(std::numeric_limits<double>::quiet_NaN()),
      _max(std::numeric_limits<double>::quiet_NaN())
{
    connect(this, &ChockedVariant::uiValueChanged, this,
            [this](const QVariant& value) { emit uiRealChanged(variantToReal(value)); });
}

void ChockedReal::setReal(double value)
{
    if (std::isnan(value)) {
        return;
    }
    // With limits 10 and 50, a write of 5 becomes 10 and 70 becomes 50. A limit that is still NaN
    // compares false and does not restrict.
    if (value < _min) {
        value = _min;
    } else if (value > _max) {
        value = _max;
    }
    setValue(QVariant(value));
}

double ChockedReal::real() const
{
    return variantToReal(value());
}

double ChockedReal::uiReal() const
{
    return variantToReal(uiValue());
}

void ChockedReal::setMin(double min)
{
    // The held value is not clamped again; the new limit applies from the next setReal().
    _min = min;
    emit minChanged(min);
}

void ChockedReal::setMax(double max)
{
    _max = max;
    emit maxChanged(max);
}

ChockedCoordinate::ChockedCoordinate(std::chrono::milliseconds hold, QObject* parent)
    : ChockedVariant(QVariant::fromValue(QGeoCoordinate()), hold, parent)
{
    connect(this, &ChockedVariant::uiValueChanged, this,
            [this](const QVariant& value) { emit uiCoordinateChanged(value.value<QGeoCoordinate>()); });
}

void ChockedCoordinate::setCoordinate(const QGeoCoordinate& coordinate)
{
    setValue(QVariant::fromValue(coordinate));
}

QGeoCoordinate ChockedCoordinate::coordinate() const
{
    return value().value<QGeoCoordinate>();
}

QGeoCoordinate ChockedCoordinate::uiCoordinate() const
{
    return uiValue().value<QGeoCoordinate>();
}

} // namespace guided_actions
