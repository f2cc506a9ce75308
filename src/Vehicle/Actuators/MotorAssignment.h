#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include "MAVLinkLib.h"

class Fact;
class QmlObjectListModel;
class Vehicle;

// Finds which physical motor is on which output: spins the motors one after the other,
// the user clicks the one that turned in the airframe picture, and the motor output
// functions are renumbered to match the geometry.
class MotorAssignment : public QObject
{
    Q_OBJECT

public:
    enum class State { Idle = 0, Init = 1, Running = 2 };

    MotorAssignment(QObject* parent, Vehicle* vehicle, QmlObjectListModel* actuatorOutputs);

    bool initAssignment(int selectedActuatorOutput, int firstMotorsFunction, int numMotors);
    void start();
    void selectMotor(int motorIndex);
    void spinCurrentMotor();
    void abort();

    void ackHandler(MAV_RESULT result, bool noResponseFromVehicle);
    bool commandInProgress() const { return _commandInProgress; }

    bool active() const { return _state == State::Running; }
    State state() const { return _state; }
    const QString& message() const { return _message; }

    static constexpr float kSpinValue = 0.15f;
    static constexpr float kSpinSeconds = 0.5f;

signals:
    void activeChanged();
    void messageChanged();
    void onAbort();

private slots:
    void spinTimeout();

private:
    void sendMavlinkRequest(int function, float value);
    bool isMotorFunction(int function) const
    {
        return function >= _firstMotorFunction && function < _firstMotorFunction + _numMotors;
    }

    Vehicle* _vehicle;
    QmlObjectListModel* _actuatorOutputs;
    int _selectedOutputIndex = -1;
    int _firstMotorFunction = 0;
    int _numMotors = 0;
    QTimer _spinTimer;
    State _state = State::Idle;
    bool _assignMotors = false;
    QList<int> _selectedMotors;
    bool _commandInProgress = false;
    QList<QList<Fact*>> _functionFacts;
    QString _message;
};
