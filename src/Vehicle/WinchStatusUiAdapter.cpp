/*
 * Turns winch reports into properties with change signals. handleWinchStatus passes one report
 * through the setters, and the flag properties are computed from the stored status bits when read.
 */
#include "WinchStatusUiAdapter.h"

#include <cmath>

WinchStatusUiAdapter::WinchStatusUiAdapter(QObject* parent)
    : QObject(parent)
{
}

// For 10 and 10.00005 the scaled difference is about 5, not above 10, so they are equal; 10 and
// 10.001 give about 100 and differ.
bool WinchStatusUiAdapter::fuzzyEqual(float a, float b)
{
    return std::fabs(a - b) * 100000.f <= std::fmin(std::fabs(a), std::fabs(b));
}

void WinchStatusUiAdapter::handleWinchStatus(float lineLength, float speed, float tension, float voltage, float current,
                                             int status, int temperature)
{
    // Each setter signals at once, so a slot on an early signal still reads the previous report's
    // later values.
    setLineLenght(lineLength);
    setSpeed(speed);
    setTension(tension);
    setVoltage(voltage);
    setCurrent(current);
    setStatus(status);
    setTemperature(temperature);
}

QString WinchStatusUiAdapter::extraStatus() const
{
    // The order of tests is the priority: 288 (256 + 32) gives "Dropping".
    if (_status & kDropping) {
        return QStringLiteral("Dropping");
    }
    if (_status & kGroundSense) {
        return QStringLiteral("GroundSense");
    }
    if (_status & kRetracting) {
        return QStringLiteral("Retracting");
    }
    if (_status & kLocking) {
        return QStringLiteral("Locking");
    }
    return QString();
}

// An equal value is not stored, so small steps add up against the last stored one until they count
// as a change.
#define WINCH_FLOAT_SETTER(Name, member, signal) \
    void WinchStatusUiAdapter::Name(float value) \
    { \
        if (!fuzzyEqual(member, value)) { \
            member = value; \
            emit signal(); \
        } \
    }

WINCH_FLOAT_SETTER(setLineLenght, _lineLenght, lineLenghtChanged)
WINCH_FLOAT_SETTER(setSpeed, _speed, speedChanged)
WINCH_FLOAT_SETTER(setTension, _tension, tensionChanged)
WINCH_FLOAT_SETTER(setVoltage, _voltage, voltageChanged)
WINCH_FLOAT_SETTER(setCurrent, _current, currentChanged)

#undef WINCH_FLOAT_SETTER

void WinchStatusUiAdapter::setTemperature(int value)
{
    if (_temperature != value) {
        _temperature = value;
        emit temperatureChanged();
    }
}

void WinchStatusUiAdapter::setStatus(int value)
{
    if (_status != value) {
        _status = value;
        emit statusChanged();
    }
}
