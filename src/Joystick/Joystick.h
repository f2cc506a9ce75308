#pragma once

#include <QObject>

// What the rest of the station reads of a game controller: whether its axes are
// calibrated and how many it has. The joystick service implements it for the
// controllers it finds.
class Joystick : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool calibrated READ calibrated NOTIFY calibratedChanged)
    Q_PROPERTY(int  axisCount  READ axisCount  CONSTANT)

public:
    using QObject::QObject;

    virtual bool calibrated() const = 0;
    virtual int  axisCount() const = 0;

signals:
    void calibratedChanged(bool calibrated);
};

// The station's joystick service as its users see it: the controller chosen for
// flying, if any.
class JoystickManager : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Null when no controller is chosen.
    virtual Joystick* activeJoystick() const = 0;

signals:
    void activeJoystickChanged(Joystick* joystick);
};
