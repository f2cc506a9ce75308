/*
 * Collects a vehicle's telemetry for a compass display and limits how often the UI is notified.
 * Fact signals drive the setters, which round each value, store it and mark its group dirty only
 * when the rounded value differs or is NaN. A repeating timer then runs updateUI, which emits one
 * signal for each dirty group. Changes of the distance sensor's validity and range are also
 * signalled at once, without waiting for the timer.
 */
#include "CompassUiAdapter.h"

#include "GimbalManager.h"

#include "OrvAppServices.h"
#include "SettingsManager.h"
#include "UnitsSettings.h"
#include "Vehicle.h"

#include <cmath>

namespace {
constexpr double kFeetPerMeter = 3.280839;
}

CompassUiAdapter::CompassUiAdapter(QObject* parent)
    : QObject(parent)
{
    // The unit choice is read at construction; if the toolbox or its settings are not available,
    // _metric keeps its initial value.
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    SettingsManager* settings = toolbox ? toolbox->settingsManager() : nullptr;
    if (settings && settings->unitsSettings()) {
        _metric = settings->unitsSettings()->horizontalDistanceUnits()->rawValue().toInt() == 1;
    }
    // However many updates arrive between two ticks, a group is signalled at most once per tick.
    // The timer may run before a vehicle is set, as updateUI does nothing while no group is dirty.
    _updateTimer.setInterval(kUpdateIntervalMsecs);
    connect(&_updateTimer, &QTimer::timeout, this, &CompassUiAdapter::updateUI);
    _updateTimer.start();
}

void CompassUiAdapter::setVehicle(Vehicle* vehicle)
{
    // Null leaves the current vehicle in place. Passing the same vehicle again is ignored, because
    // connecting twice would run each setter twice per change.
    if (vehicle && vehicle != _vehicle) {
        _vehicle = vehicle;
        initConnections();
    }
}

void CompassUiAdapter::initConnections()
{
    // Each value starts from what the vehicle's fact holds now: one the vehicle has not
    // reported yet (an altitude above sea level before any position) reads as unknown, not 0.
    auto follow = [this](Fact* fact, void (CompassUiAdapter::*setter)(QVariant)) {
        if (fact) {
            connect(fact, &Fact::valueChanged, this, setter);
            (this->*setter)(fact->cookedValue());
        }
    };
    // Unlike the facts below, the yaw is not read here: the stored value stays as it is until the
    // first change signal, when the lambda fetches the current yaw.
    if (GimbalManager* gimbalManager = _vehicle->gimbalManager()) {
        connect(gimbalManager, &GimbalManager::gimbalYawChanged, this,
                [this, gimbalManager]() { setGimbalYaw(gimbalManager->gimbalYaw()); });
    }
    follow(_vehicle->roll(), &CompassUiAdapter::setRoll);
    follow(_vehicle->pitch(), &CompassUiAdapter::setPitch);
    follow(_vehicle->heading(), &CompassUiAdapter::setHeading);
    follow(_vehicle->headingToHome(), &CompassUiAdapter::setHeadingToHome);
    follow(_vehicle->groundSpeed(), &CompassUiAdapter::setGroundSpeed);
    follow(_vehicle->airSpeed(), &CompassUiAdapter::setAirSpeed);
    follow(_vehicle->climbRate(), &CompassUiAdapter::setClimbRate);
    // The altitudes share one group, so a climb that changes them all gives a single
    // altitudeChanged per tick. A reading of 9.87 is stored as 9.8, and 10.4 as 10.
    follow(_vehicle->altitudeRelative(), &CompassUiAdapter::setAltitudeRelative);
    follow(_vehicle->altitudeAMSL(), &CompassUiAdapter::setAltitudeAMSL);
    follow(_vehicle->altitudeAGL(), &CompassUiAdapter::setAltitudeAGL);
    follow(_vehicle->distanceToHome(), &CompassUiAdapter::setDistanceToHome);

    if (auto* wind = qobject_cast<VehicleWindFactGroup*>(_vehicle->windFactGroup())) {
        follow(wind->speed(), &CompassUiAdapter::setWindSpeed);
        follow(wind->direction(), &CompassUiAdapter::setWindDirection);
    }
    if (auto* distance = qobject_cast<VehicleDistanceSensorFactGroup*>(_vehicle->distanceSensorFactGroup())) {
        // The read-out keeps its initial state (valid, 0 m) until the sensor reports.
        connect(distance->currentDistance(), &Fact::valueChanged, this, &CompassUiAdapter::setCurrDistanceSensor);
        connect(distance->signalQuality(), &Fact::valueChanged, this, &CompassUiAdapter::setDistanceSensorQualitySignal);
        connect(distance->maxDistance(), &Fact::valueChanged, this, &CompassUiAdapter::setMaxDistanceSensor);
        // The range is taken at once, since it may never change after connecting. The raw value is
        // passed because the setter divides by 100 to get metres.
        setMaxDistanceSensor(distance->maxDistance()->rawValue());
    }
    _connected = true;
}

// Tenths, the rest dropped toward zero: a value that wobbles about zero (the climb rate
// of a vehicle standing still) reads 0.0 on both sides, not -0.1 each time it dips below.
double CompassUiAdapter::_tenths(double value)
{
    // For example 12.39 becomes 12.3 and -3.27 becomes -3.2.
    return std::trunc(value * 10) / 10;
}

// Expects a value that is already rounded: 12.31 and 12.34 both arrive as 12.3, so the second does
// not mark the group.
void CompassUiAdapter::_store(double& field, double value, Group group)
{
    // NaN compares unequal even to itself, so an unknown value marks its group on every call, and
    // the first real number after it is stored too.
    if (value != field || std::isnan(value)) {
        field = value;
        _dirty[group] = true;
    }
}

static bool toDouble(const QVariant& value, double* out)
{
    // A failed conversion writes 0 to the output, so callers must check the result or they would
    // store a false zero.
    bool ok = false;
    *out = value.toDouble(&ok);
    return ok;
}

void CompassUiAdapter::setGimbalYaw(double gimbalYaw)
{
    _store(_gimbalYaw, _tenths(gimbalYaw), GimbalYaw);
}

// Generates one setter per value. Input that does not convert to a number leaves the last stored
// value and the dirty flag untouched.
#define COMPASS_TENTHS_SETTER(name, field, group)   \
    void CompassUiAdapter::name(QVariant value)     \
    {                                               \
        double v;                                   \
        if (toDouble(value, &v)) {                  \
            _store(field, _tenths(v), group);       \
        }                                           \
    }

// The last argument picks the signal that updateUI will emit. Values in one group, such as wind
// speed and direction, reach the UI together.
COMPASS_TENTHS_SETTER(setRoll,           _roll,           Roll)
COMPASS_TENTHS_SETTER(setPitch,          _pitch,          Pitch)
COMPASS_TENTHS_SETTER(setHeading,        _heading,        Heading)
COMPASS_TENTHS_SETTER(setHeadingToHome,  _headingToHome,  Heading)
COMPASS_TENTHS_SETTER(setWindSpeed,      _windSpeed,      Wind)
COMPASS_TENTHS_SETTER(setWindDirection,  _windDirection,  Wind)
COMPASS_TENTHS_SETTER(setGroundSpeed,    _groundSpeed,    Speed)
COMPASS_TENTHS_SETTER(setAirSpeed,       _airSpeed,       Speed)
COMPASS_TENTHS_SETTER(setClimbRate,      _climbRate,      Speed)
COMPASS_TENTHS_SETTER(setDistanceToHome, _distanceToHome, DistanceToHome)

// Altitudes above 10 m in whole metres, below in tenths.
#define COMPASS_ALTITUDE_SETTER(name, field)                                    \
    void CompassUiAdapter::name(QVariant value)                                 \
    {                                                                           \
        double v;                                                               \
        if (toDouble(value, &v)) {                                              \
            _store(field, v > 10 ? std::floor(v) : _tenths(v), Altitude);       \
        }                                                                       \
    }

COMPASS_ALTITUDE_SETTER(setAltitudeRelative, _altitudeRelative)
COMPASS_ALTITUDE_SETTER(setAltitudeAMSL,     _altitudeAMSL)
COMPASS_ALTITUDE_SETTER(setAltitudeAGL,      _altitudeAGL)

void CompassUiAdapter::setCurrDistanceSensor(QVariant value)
{
    double v;
    if (toDouble(value, &v)) {
        // Centimetres to metres before rounding: 1234 gives 12.34, stored as 12.3.
        _store(_currDistanceSensor, _tenths(v / 100), DistanceSensor);
    }
}

void CompassUiAdapter::setDistanceSensorQualitySignal(QVariant value)
{
    bool ok = false;
    const unsigned quality = value.toUInt(&ok);
    if (!ok) {
        return;
    }
    _distanceSensorQuality = static_cast<uint8_t>(quality & 0xFF);
    // A quality of 5 is still invalid and 6 is valid. Signals go out only when this verdict flips,
    // not on each new quality value.
    const bool valid = _distanceSensorQuality > 5;
    if (valid != _distanceSensorValid) {
        _distanceSensorValid = valid;
        // The read-out turns between the reading and "beyond range" with it.
        _dirty[DistanceSensor] = true;
        emit distanceSensorValidChanged();
    }
}

void CompassUiAdapter::setMaxDistanceSensor(QVariant value)
{
    bool ok = false;
    const unsigned centimetres = value.toUInt(&ok);
    if (!ok) {
        return;
    }
    // Whole metres, with the remainder dropped: 1250 cm gives 12, so a change to 1280 cm is not
    // signalled.
    const int range = static_cast<int>(centimetres / 100);
    if (range != _maxDistanceSensor) {
        _maxDistanceSensor = range;
        // The "beyond range" read-out names the range.
        _dirty[DistanceSensor] = true;
        emit maxDistanceSensorChanged();
    }
}

double CompassUiAdapter::convertDistanceSensorValue(double value) const
{
    // The feet value is cut to tenths as well: 3.0 m is 9.84 ft and gives 9.8.
    return _metric ? value : std::floor(value * kFeetPerMeter * 10) / 10;
}

unsigned CompassUiAdapter::convertDistanceSensorValue(unsigned value) const
{
    // Whole feet for the range: 12 m is 39.37 ft and gives 39.
    return _metric ? value : static_cast<unsigned>(std::trunc(value * kFeetPerMeter * 10) / 10);
}

unsigned CompassUiAdapter::maxDistanceSensor() const
{
    // The cast selects the unsigned overload; a plain int would convert equally well to double,
    // and the call would be ambiguous.
    return convertDistanceSensorValue(static_cast<unsigned>(_maxDistanceSensor));
}

QString CompassUiAdapter::currDistanceSensor() const
{
    if (_distanceSensorValid) {
        // A stored 3.0 reads "3.0" in metric units and "9.8" in feet. The conversion happens on
        // reading, so the field itself stays in metres.
        return QString::number(convertDistanceSensorValue(_currDistanceSensor), 'f', 1);
    }
    return QStringLiteral("%1+").arg(maxDistanceSensor() - 1);
}

void CompassUiAdapter::updateUI()
{
    // Must run before the loop, which clears the flags tested here. A heading of 350.5 with a
    // gimbal yaw of 20.0 sums to 370.5, is cut to 370 and wraps to 10.
    if (_dirty[GimbalYaw] || _dirty[Heading]) {
        _fovDirection = static_cast<int>(_heading + _gimbalYaw) % 360;
        emit fovDirectionChanged();
    }
    for (int group = 0; group < GroupCount; ++group) {
        if (!_dirty[group]) {
            continue;
        }
        // Cleared before the signal, so if a slot leads to a new value in this group, the mark
        // survives for the next tick.
        _dirty[group] = false;
        // A new group needs its own case here; without one its flag would be cleared and no signal
        // sent.
        switch (group) {
        case GimbalYaw:      emit gimbalYawChanged(); break;
        case Roll:           emit rollChanged(); break;
        case Pitch:          emit pitchChanged(); break;
        case Heading:        emit headingChanged(); break;
        case Wind:           emit windChanged(); break;
        case Speed:          emit speedChanged(); break;
        case Altitude:       emit altitudeChanged(); break;
        case DistanceToHome: emit distanceToHomeChanged(); break;
        case DistanceSensor: emit currDistanceSensorChanged(); break;
        }
    }
}
