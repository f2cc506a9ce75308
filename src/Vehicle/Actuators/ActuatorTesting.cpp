/*
 * Drives actuators on request, one MAVLink command at a time, and stops those not refreshed in
 * time. setChannelTo() and stopControl() record the wish in _states; sendNext() picks the next
 * entry with something to send, and ackHandler() frees the line and calls it again. Entry i of
 * _states belongs to entry i of _actuators, so both are rebuilt together. The timed tests feed
 * setChannelTo() like any other caller.
 */
#include "ActuatorTesting.h"

#include <cmath>
#include <limits>

#include "Common.h"
#include "MAVLinkProtocol.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VehicleHost.h"

using namespace ActuatorTesting;

ActuatorTest::ActuatorTest(Vehicle* vehicle)
    : QObject(nullptr)
    , _actuators(new QmlObjectListModel(this))
    , _vehicle(vehicle)
{
    _watchdogTimer.setInterval(100);
    connect(&_watchdogTimer, &QTimer::timeout, this, &ActuatorTest::watchdogTimeout);
    _watchdogTimer.start();
    // Below the watchdog's 100 ms limit, so a running test keeps its channels alive. The timer
    // starts only with a test.
    _sequenceTimer.setInterval(75);
}

ActuatorTest::~ActuatorTest()
{
    _actuators->clearAndDeleteContents();
}

// Takes over the actuators: the list deletes them on the next update or in the destructor.
void ActuatorTest::updateFunctions(const QList<Actuator*>& actuators)
{
    _actuators->clearAndDeleteContents();
    if (_allMotorsActuator) {
        _allMotorsActuator->deleteLater();
    }
    _allMotorsActuator = nullptr;

    Actuator* lastMotor = nullptr;
    for (Actuator* actuator : actuators) {
        _actuators->append(actuator);
        if (actuator->isMotor()) {
            lastMotor = actuator;
        }
    }
    if (lastMotor) {
        // Takes its range and function from the last motor and stays out of _actuators, so it has
        // no index or state there.
        _allMotorsActuator = new Actuator(this, tr("All Motors"), lastMotor->min(), lastMotor->max(), lastMotor->defaultValue(),
                                          lastMotor->function(), true);
    }
    // Before the signal, so that a listener finds as many states as actuators.
    resetStates();
    emit actuatorsChanged();
}

void ActuatorTest::resetStates()
{
    _states.clear();
    // The next search starts at entry 0, and an answer still due for the old list touches no
    // state.
    _currentState = -1;
    for (int i = 0; i < _actuators->count(); i++) {
        _states.append(ActuatorState());
    }
}

void ActuatorTest::setActive(bool active)
{
    qCDebug(ActuatorsConfigLog) << "setting active: " << (active ? "true" : "false");
    if (!active) {
        stopControl(-1);
    } else if (!_active && _hadFailure) {
        // Only a fresh activation clears the failure and so lets a message appear again.
        _hadFailure = false;
        emit hadFailureChanged();
    }
    _active = active;
}

void ActuatorTest::setChannelTo(int index, float value)
{
    if (!_active || index < 0 || index >= _states.count()) {
        return;
    }
    _states[index].value = value;
    _states[index].state = ChannelState::Driven;
    _states[index].lastUpdate.restart();
    // Set even when the value is the same, so repeated calls keep renewing the 1 s timeout sent
    // with it. While a command is under way, a newer value replaces the unsent one.
    _states[index].valueUnsent = true;
    sendNext();
}

void ActuatorTest::stopControl(int index)
{
    if (index >= _states.count() || index < -1) {
        return;
    }
    qCDebug(ActuatorsConfigLog) << "stop actuator control: index:" << index;
    for (int i = 0; i < _states.count(); i++) {
        // Only driven entries move, so a stop already pending or sent is not repeated. Index -1
        // means every actuator.
        if ((index == -1 || index == i) && _states[i].state == ChannelState::Driven) {
            _states[i].state = ChannelState::StopPending;
        }
    }
    sendNext();
}

void ActuatorTest::watchdogTimeout()
{
    for (int i = 0; i < _states.count(); i++) {
        // Checked every 100 ms, so a stop is marked roughly 100 to 200 ms after the last
        // setChannelTo().
        if (_states[i].state == ChannelState::Driven && _states[i].lastUpdate.elapsed() > 100) {
            qCWarning(ActuatorsConfigLog) << "Stopping actuator due to timeout:" << i;
            _states[i].state = ChannelState::StopPending;
        }
    }
    sendNext();
}

void ActuatorTest::sendNext()
{
    if (_commandInProgress) {
        return;
    }
    const int count = _states.count();
    // Round robin from the entry after the last one served, so a busy actuator cannot starve the
    // rest: with 4 entries and _currentState 2 the order is 3, 0, 1, 2. With no entries the loop
    // and its modulo are skipped.
    for (int i = 0; i < count; i++) {
        _currentState = (_currentState + 1) % count;
        auto* actuator = qobject_cast<Actuator*>(_actuators->get(_currentState));
        if (!actuator) {
            continue;
        }
        ActuatorState& state = _states[_currentState];
        if (state.state == ChannelState::Driven && state.valueUnsent) {
            state.valueUnsent = false;
            sendMavlinkRequest(actuator->function(), state.value, 1.f);
            return;
        }
        if (state.state == ChannelState::StopPending) {
            state.state = ChannelState::StopSent;
            // NaN with timeout 0 ends the test, where 0 would still be a value to output.
            sendMavlinkRequest(actuator->function(), std::numeric_limits<float>::quiet_NaN(), 0.f);
            return;
        }
    }
}

bool ActuatorTesting::sendActuatorTestCommand(Vehicle* vehicle, int function, float value, float timeout)
{
    qCDebug(ActuatorsConfigLog) << "Sending actuator test function:" << function << "value:" << value;
    MAVLinkProtocol* mavlink = vehicle ? vehicle->mavlinkProtocol() : nullptr;
    if (!mavlink) {
        return false;
    }
    MAVLinkProtocol::CommandPayload payload(vehicle, MAV_CMD_ACTUATOR_TEST);
    payload.showError = false;
    payload.param1 = value;
    payload.param2 = timeout;
    payload.param5 = 1000 + function;
    mavlink->sendMavCommand(payload);
    return true;
}

void ActuatorTest::sendMavlinkRequest(int function, float value, float timeout)
{
    // If nothing was sent no answer will come, so the line must stay free.
    if (sendActuatorTestCommand(_vehicle, function, value, timeout)) {
        _commandInProgress = true;
    }
}

void ActuatorTest::ackHandler(MAV_RESULT result, bool noResponseFromVehicle)
{
    _commandInProgress = false;
    if (!noResponseFromVehicle) {
        if (result == MAV_RESULT_ACCEPTED) {
            // _currentState still names the answered entry, since nothing else is sent meanwhile.
            // An entry set again during the wait is Driven and stays so.
            if (_currentState != -1 && _states[_currentState].state == ChannelState::StopSent) {
                _states[_currentState].state = ChannelState::Idle;
            }
        } else {
            if (_currentState != -1) {
                _states[_currentState].state = ChannelState::Idle;
            }
            // One message per activation; otherwise each rejected command of a moving slider would
            // raise one.
            if (!_hadFailure) {
                QString text;
                switch (result) {
                case MAV_RESULT_TEMPORARILY_REJECTED: text = tr("Actuator test command temporarily rejected"); break;
                case MAV_RESULT_DENIED:               text = tr("Actuator test command denied"); break;
                case MAV_RESULT_UNSUPPORTED:          text = tr("Actuator test command not supported"); break;
                default:                              text = tr("Actuator test command failed"); break;
                }
                vehicleHost()->showAppMessage(text);
                _hadFailure = true;
                emit hadFailureChanged();
            }
        }
    }
    // Runs after a missing answer too, so a lost command does not hold up the queue.
    sendNext();
}

void ActuatorTest::startActuatorTestMode(ActuatorTestType type)
{
    setActive(true);
    _sequenceValue = 0.f;
    // Both tests share the timer; without this, a tick would also run the earlier test's slot.
    disconnect(&_sequenceTimer, nullptr, nullptr, nullptr);
    if (type == ActuatorTestType::TiltTest) {
        _sequenceStep = 1;
        connect(&_sequenceTimer, &QTimer::timeout, this, &ActuatorTest::_tiltTest, Qt::UniqueConnection);
    } else {
        _sequenceStep = 0;
        connect(&_sequenceTimer, &QTimer::timeout, this, &ActuatorTest::_controlSurfaceTest, Qt::UniqueConnection);
    }
    qCDebug(ActuatorsConfigLog) << "Start Actuator test type " << static_cast<int>(type);
    _sequenceClock.start();
    _sequenceTimer.start();
}

void ActuatorTest::_sequenceTick(ActuatorTestType type, const int (&next)[6], const float (&values)[6], const bool (&setsValue)[6])
{
    // With ticks about 75 ms apart, 16 make 1200, which is not over the limit, so the step changes
    // on the 17th, near 1275 ms.
    if (_sequenceClock.elapsed() > 1200) {
        _sequenceClock.restart();
        const int step = _sequenceStep;
        _sequenceStep = next[step];
        // The step being left chooses the value; without setsValue the old one holds for another
        // step.
        if (setsValue[step]) {
            _sequenceValue = values[step];
        }
    }
    for (int i = 0; i < _actuators->count(); i++) {
        auto* actuator = qobject_cast<Actuator*>(_actuators->get(i));
        if (actuator && actuator->testType() == type) {
            // Repeated on each tick, not only on a change, or the watchdog would stop the channel.
            setChannelTo(i, _sequenceValue);
        }
    }
    // Step 6 ends the test. The timer stops here, so 6 never indexes the arrays of six.
    if (_sequenceStep == 6) {
        qCDebug(ActuatorsConfigLog) << (type == ActuatorTestType::TiltTest ? "_tiltTest" : "_controlSurfaceTest") << "done";
        _sequenceTimer.stop();
        _sequenceClock.invalidate();
        setActive(false);
    }
}

void ActuatorTest::_tiltTest()
{
    // The path is 1, 0, 3, 4, 2, 5, 6: value 0 for one step, 1 for two, 0 for two, -1 for one,
    // then the stop.
    static const int next[6] = { 3, 0, 5, 4, 2, 6 };
    static const float values[6] = { 0.f, 1.f, -1.f, 0.f, 0.f, 0.f };
    static const bool sets[6] = { false, true, true, true, false, false };
    _sequenceTick(ActuatorTestType::TiltTest, next, values, sets);
}

void ActuatorTest::_controlSurfaceTest()
{
    // The path is 0, 1, 4, 2, 5, 6: value 0 for one step, 1 for two, -1 for two, then 0 on the
    // last tick before the stop.
    static const int next[6] = { 1, 4, 5, 3, 2, 6 };
    static const float values[6] = { 1.f, 0.f, 0.f, 0.f, -1.f, 0.f };
    static const bool sets[6] = { true, false, false, false, true, true };
    _sequenceTick(ActuatorTestType::ControlSurfaceTest, next, values, sets);
}
