#pragma once

#include <QObject>
#include <QString>

// What the vehicle's payload winch last reported about itself (WINCH_STATUS): line
// length, speed, tension, its supply, temperature and status flag bits, with the flags
// the fly view's winch panel shows. Every value starts at zero; a setter tells only of
// a change (floats compared fuzzily).
class WinchStatusUiAdapter : public QObject
{
    Q_OBJECT

    Q_PROPERTY(float   lineLenght   READ lineLenght   WRITE setLineLenght   NOTIFY lineLenghtChanged)
    Q_PROPERTY(float   speed        READ speed        WRITE setSpeed        NOTIFY speedChanged)
    Q_PROPERTY(float   tension      READ tension      WRITE setTension      NOTIFY tensionChanged)
    Q_PROPERTY(float   voltage      READ voltage      WRITE setVoltage      NOTIFY voltageChanged)
    Q_PROPERTY(float   current      READ current      WRITE setCurrent      NOTIFY currentChanged)
    Q_PROPERTY(int     temperature  READ temperature  WRITE setTemperature  NOTIFY temperatureChanged)
    Q_PROPERTY(int     status       READ status       WRITE setStatus       NOTIFY statusChanged)
    Q_PROPERTY(bool    healthy      READ healthy      NOTIFY statusChanged)
    Q_PROPERTY(bool    moving       READ moving       NOTIFY statusChanged)
    Q_PROPERTY(bool    arrested     READ arrested     NOTIFY statusChanged)
    Q_PROPERTY(bool    loadPayload  READ loadPayload  NOTIFY statusChanged)
    Q_PROPERTY(QString extraStatus  READ extraStatus  NOTIFY statusChanged)

public:
    explicit WinchStatusUiAdapter(QObject* parent = nullptr);

    // Fills every value from one WINCH_STATUS message, in the message's field order.
    void handleWinchStatus(float lineLength, float speed, float tension, float voltage, float current,
                           int status, int temperature);

    float lineLenght() const    { return _lineLenght; }
    float speed() const         { return _speed; }
    float tension() const       { return _tension; }
    float voltage() const       { return _voltage; }
    float current() const       { return _current; }
    int   temperature() const   { return _temperature; }
    int   status() const        { return _status; }

    bool    healthy() const     { return _status & kHealthy; }
    bool    moving() const      { return _status & kMoving; }
    bool    arrested() const    { return _status & kArresting; }
    bool    loadPayload() const { return _status & kLoadPayload; }
    // The first of dropping, ground sense, retracting and locking whose bit is set;
    // empty when none is.
    QString extraStatus() const;

    void setLineLenght(float value);
    void setSpeed(float value);
    void setTension(float value);
    void setVoltage(float value);
    void setCurrent(float value);
    void setTemperature(int value);
    void setStatus(int value);

    // Two floats count as equal when their difference times 100000 is not above the
    // smaller of their magnitudes (0 equals only 0).
    static bool fuzzyEqual(float a, float b);

    // MAV_WINCH_STATUS_FLAG bits read here.
    enum : int {
        kHealthy     = 1,
        kMoving      = 4,
        kDropping    = 32,
        kArresting   = 64,
        kGroundSense = 128,
        kRetracting  = 256,
        kLocking     = 2048,
        kLoadPayload = 8192,
    };

signals:
    void lineLenghtChanged();
    void speedChanged();
    void tensionChanged();
    void voltageChanged();
    void currentChanged();
    void temperatureChanged();
    void statusChanged();

private:
    float _lineLenght   = 0;
    float _speed        = 0;
    float _tension      = 0;
    float _voltage      = 0;
    float _current      = 0;
    int   _temperature  = 0;
    int   _status       = 0;
};
