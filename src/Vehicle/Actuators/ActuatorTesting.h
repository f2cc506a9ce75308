#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include "MAVLinkLib.h"

class QmlObjectListModel;
class Vehicle;

namespace ActuatorTesting {

// Sends MAV_CMD_ACTUATOR_TEST: drive output function @p function to @p value for
// @p timeout seconds (NaN stops it). False when the vehicle has no link to send on.
bool sendActuatorTestCommand(Vehicle* vehicle, int function, float value, float timeout);

enum class ActuatorTestType { NoTest = 0, TiltTest = 1, ControlSurfaceTest = 2 };

// One output function that can be driven from the actuator test.
class Actuator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString label        READ label          CONSTANT)
    Q_PROPERTY(float   min          READ min            CONSTANT)
    Q_PROPERTY(float   max          READ max            CONSTANT)
    Q_PROPERTY(float   defaultValue READ defaultValue   CONSTANT)
    Q_PROPERTY(int     function     READ function       CONSTANT)
    Q_PROPERTY(bool    isMotor      READ isMotor        CONSTANT)

public:
    Actuator(QObject* parent, const QString& label, float min, float max, float defaultValue, int function, bool isMotor,
             ActuatorTestType testType = ActuatorTestType::NoTest)
        : QObject(parent), _label(label), _min(min), _max(max), _defaultValue(defaultValue), _function(function)
        , _isMotor(isMotor), _testType(testType) {}

    QString label() const           { return _label; }
    float   min() const             { return _min; }
    float   max() const             { return _max; }
    float   defaultValue() const    { return _defaultValue; }
    int     function() const        { return _function; }
    bool    isMotor() const         { return _isMotor; }
    ActuatorTestType testType() const { return _testType; }

private:
    QString _label;
    float   _min;
    float   _max;
    float   _defaultValue;
    int     _function;
    bool    _isMotor;
    ActuatorTestType _testType;
};

// Drives single outputs of the vehicle with MAV_CMD_ACTUATOR_TEST while the user
// holds them, one command outstanding at a time and one command for each value set;
// a watchdog stops an output that is not refreshed within 100 ms. Also runs the
// tilt-servo and control-surface sweeps.
class ActuatorTest : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* actuators         READ actuators         NOTIFY actuatorsChanged)
    Q_PROPERTY(Actuator*           allMotorsActuator READ allMotorsActuator NOTIFY actuatorsChanged)
    Q_PROPERTY(bool                hadFailure        READ hadFailure        NOTIFY hadFailureChanged)

public:
    explicit ActuatorTest(Vehicle* vehicle);
    ~ActuatorTest() override;

    QmlObjectListModel* actuators() const   { return _actuators; }
    Actuator*   allMotorsActuator() const   { return _allMotorsActuator; }
    bool        hadFailure() const          { return _hadFailure; }
    bool        commandInProgress() const   { return _commandInProgress; }

    // A new run (arming the test) starts with no failure shown, so a refusal of the new
    // run is told again.
    Q_INVOKABLE void setActive(bool active);
    Q_INVOKABLE void setChannelTo(int index, float value);
    Q_INVOKABLE void stopControl(int index);

    void updateFunctions(const QList<Actuator*>& actuators);
    void startActuatorTestMode(ActuatorTestType type);
    void ackHandler(MAV_RESULT result, bool noResponseFromVehicle);

signals:
    void actuatorsChanged();
    void hadFailureChanged();

private slots:
    void watchdogTimeout();
    void _tiltTest();
    void _controlSurfaceTest();

private:
    enum class ChannelState { Idle = 0, Driven, StopPending, StopSent };
    struct ActuatorState {
        ChannelState    state = ChannelState::Idle;
        float           value = 0.f;
        QElapsedTimer   lastUpdate;
        // A driven channel goes out once per value set: the caller's refresh paces the
        // commands, not the vehicle's answers.
        bool            valueUnsent = false;
    };

    void resetStates();
    void sendNext();
    void sendMavlinkRequest(int function, float value, float timeout);
    void _sequenceTick(ActuatorTestType type, const int (&next)[6], const float (&values)[6], const bool (&setsValue)[6]);

    QmlObjectListModel*     _actuators;
    Vehicle*                _vehicle;
    Actuator*               _allMotorsActuator = nullptr;
    bool                    _active = false;
    bool                    _commandInProgress = false;
    QList<ActuatorState>    _states;
    int                     _currentState = -1;
    QTimer                  _watchdogTimer;
    bool                    _hadFailure = false;
    QTimer                  _sequenceTimer;
    QElapsedTimer           _sequenceClock;
    int                     _sequenceStep = 0;
    float                   _sequenceValue = 0.f;
};

} // namespace ActuatorTesting
