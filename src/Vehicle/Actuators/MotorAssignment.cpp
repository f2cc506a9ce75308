/*
 * Walks the identification through three states: initAssignment() checks the current assignment,
 * stores a plan and moves to Init, start() applies it and moves to Running, and the last
 * selectMotor() writes the result and returns to Idle. While Running, the single-shot timer and
 * the clicks take turns: a timeout spins one motor, a click records the answer and arms the timer
 * again. The number of clicks so far is the only progress counter, so it also decides which motor
 * spins next. ackHandler() has to see the outcome of each test command, because no further spin is
 * sent while one is outstanding.
 */
#include "MotorAssignment.h"

#include <QSet>

#include "ActuatorOutputs.h"
#include "ActuatorTesting.h"
#include "Fact.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VehicleHost.h"

using namespace ActuatorOutputs;

MotorAssignment::MotorAssignment(QObject* parent, Vehicle* vehicle, QmlObjectListModel* actuatorOutputs)
    : QObject(parent)
    , _vehicle(vehicle)
    , _actuatorOutputs(actuatorOutputs)
{
    _spinTimer.setInterval(1000);
    // One timeout gives one spin; the next has to wait for selectMotor() to start the timer again.
    _spinTimer.setSingleShot(true);
    connect(&_spinTimer, &QTimer::timeout, this, &MotorAssignment::spinTimeout);
}

bool MotorAssignment::initAssignment(int selectedActuatorOutput, int firstMotorsFunction, int numMotors)
{
    if (_state == State::Running) {
        // The functions are being renumbered: a new plan would mix two assignments.
        qWarning() << "Already init/running";
        return false;
    }
    if (_state != State::Idle) {
        qWarning() << "Already init/running";
    }

    QList<QList<Fact*>> functionFacts;
    for (int i = 0; i < _actuatorOutputs->count(); i++) {
        QList<Fact*> facts;
        for (ActuatorOutputChannel* channel : qobject_cast<ActuatorOutput*>(_actuatorOutputs->get(i))->allChannels()) {
            // Channels without a function fact are left out, so positions in this list count
            // assignable channels, not all channels of the output.
            if (Fact* fact = channel->functionFact()) {
                facts.append(fact);
            }
        }
        functionFacts.append(facts);
    }

    // Sets, so a motor function found on two channels counts as one motor.
    QSet<int> onSelected;
    QSet<int> onAny;
    for (int group = 0; group < functionFacts.count(); group++) {
        for (Fact* fact : std::as_const(functionFacts[group])) {
            const int motor = fact->rawValue().toInt() - firstMotorsFunction;
            if (motor >= 0 && motor < numMotors) {
                onAny.insert(motor);
                if (group == selectedActuatorOutput) {
                    onSelected.insert(motor);
                }
            }
        }
    }

    // An index outside the list counts as an output with no channels, so motors can't be assigned
    // to it below.
    const bool validSelection = selectedActuatorOutput >= 0 && selectedActuatorOutput < functionFacts.count();
    const int selectedChannels = validSelection ? functionFacts[selectedActuatorOutput].count() : 0;
    const QString selectedLabel =
        validSelection ? qobject_cast<ActuatorOutput*>(_actuatorOutputs->get(selectedActuatorOutput))->label() : QString();

    bool assignMotors = false;
    bool ok = true;
    QString extraMessage;
    if (onAny.isEmpty()) {
        // With zero motors nothing is ever found as assigned, and any channel count would pass;
        // the second test refuses that case.
        if (selectedChannels >= numMotors && numMotors > 0) {
            assignMotors = true;
            extraMessage = tr("<br />No motors are assigned yet.\nBy saying yes, all motors will be assigned to the first %1 channels of the selected output (%2)\n (you can also first assign all motors, then start the identification).<br />")
                               .arg(numMotors)
                               .arg(selectedLabel);
        } else {
            ok = false;
        }
    } else if (onSelected.isEmpty() && selectedChannels >= numMotors) {
        assignMotors = true;
        extraMessage = tr("<br />Motors are currently assigned to a different output.\nBy saying yes, all motors will be reassigned to the first %1 channels of the selected output (%2).<br />")
                           .arg(numMotors)
                           .arg(selectedLabel);
    } else if (onAny.count() < numMotors) {
        // Some motors are missing: with 4 motors from function 101, channels set to 101, 102, 102
        // and 104 give only 3 distinct ones.
        ok = false;
    }

    if (!ok) {
        _message = tr("Not all motors are assigned yet. Either clear all existing assignments or assign all motors to an output.");
        emit messageChanged();
        return false;
    }

    _message = tr("This will automatically spin individual motors at 15% thrust.<br /><br />\n"
                  "<b>Warning: Only proceed if you removed all propellers</b>.<br />\n"
                  "%1\n"
                  "<br />\n"
                  "The procedure is as following:<br />\n"
                  "- After confirming, the first motor starts to spin for 0.5 seconds.<br />\n"
                  "- Then click on the motor that was spinning.<br />\n"
                  "- The above steps are repeated for all motors.<br />\n"
                  "- The motor output functions will automatically be reassigned by the selected order.<br />\n"
                  "<br />\n"
                  "Do you wish to proceed?")
                   .arg(extraMessage);
    emit messageChanged();
    // Stored only after the checks have passed, so a refused call changes nothing but the message.
    _functionFacts = functionFacts;
    _assignMotors = assignMotors;
    _firstMotorFunction = firstMotorsFunction;
    _selectedOutputIndex = selectedActuatorOutput;
    _numMotors = numMotors;
    _selectedMotors.clear();
    _state = State::Init;
    emit activeChanged();
    return true;
}

void MotorAssignment::start()
{
    if (_state != State::Init) {
        qWarning() << "Invalid state";
        return;
    }
    if (_assignMotors) {
        // Old motor functions are cleared on every output before the new ones are written; the
        // other way round, this loop would wipe the new assignment too.
        for (const QList<Fact*>& facts : std::as_const(_functionFacts)) {
            for (Fact* fact : facts) {
                if (isMotorFunction(fact->rawValue().toInt())) {
                    fact->setRawValue(0);
                }
            }
        }
        const QList<Fact*>& selected = _functionFacts[_selectedOutputIndex];
        for (int i = 0; i < _numMotors && i < selected.count(); i++) {
            selected[i]->setRawValue(_firstMotorFunction + i);
        }
    }
    _state = State::Running;
    emit activeChanged();
    // New functions take the vehicle a moment to apply.
    _spinTimer.start(_assignMotors ? 3000 : 1000);
}

void MotorAssignment::selectMotor(int motorIndex)
{
    if (_state != State::Running) {
        qCDebug(ActuatorsConfigLog) << "Not running";
        return;
    }
    // The position in this list is the spin order, the value is the motor clicked.
    _selectedMotors.append(motorIndex);
    if (_selectedMotors.count() == _numMotors) {
        for (const QList<Fact*>& facts : std::as_const(_functionFacts)) {
            for (Fact* fact : facts) {
                const int function = fact->rawValue().toInt();
                if (isMotorFunction(function)) {
                    // Each fact is read and written once, so the renumbering can be done in place.
                    // With first function 101 and clicks 2, 0, 1, the channel that had 101 gets
                    // 103, 102 becomes 101 and 103 becomes 102.
                    fact->setRawValue(_firstMotorFunction + _selectedMotors[function - _firstMotorFunction]);
                }
            }
        }
        _state = State::Idle;
        emit activeChanged();
    } else {
        _spinTimer.start(1000);
    }
}

void MotorAssignment::spinTimeout()
{
    spinCurrentMotor();
}

// Calling this again before a click repeats the same motor, since the function comes from the
// number of clicks: after two, with first function 101, it spins 103.
void MotorAssignment::spinCurrentMotor()
{
    if (_commandInProgress) {
        return;
    }
    // When called directly, a timeout still pending would spin the motor a second time.
    _spinTimer.stop();
    sendMavlinkRequest(_firstMotorFunction + _selectedMotors.count(), kSpinValue);
}

void MotorAssignment::sendMavlinkRequest(int function, float value)
{
    if (ActuatorTesting::sendActuatorTestCommand(_vehicle, function, value, kSpinSeconds)) {
        // Set only if the send call returned true; a flag left set with no answer to come would
        // block every later spin.
        _commandInProgress = true;
    }
}

void MotorAssignment::ackHandler(MAV_RESULT result, bool noResponseFromVehicle)
{
    _commandInProgress = false;
    // A missing response doesn't end the run, only an answer other than accepted does.
    if (!noResponseFromVehicle && result != MAV_RESULT_ACCEPTED) {
        abort();
        vehicleHost()->showAppMessage(tr("Actuator test command failed"));
    }
}

// Functions already written by start() stay as they are; the clicks made so far have changed none,
// as they are applied only after the last one.
void MotorAssignment::abort()
{
    _spinTimer.stop();
    _state = State::Idle;
    emit activeChanged();
    emit onAbort();
}
