/*
 * Walks the subclass's state table by index: start() activates the machine, and advance() and
 * move() each run a state function after dropping the time-out of the state being left.
 */
#include "StateMachine.h"

StateMachine::StateMachine(QObject* parent)
    : QObject(parent)
{
    connect(&_stateTimer, &SteadyTimer::timeout, this, [this]() {
        // Only the state that armed the time-out, and only while it still runs.
        if (_active && _timedStateIndex == _stateIndex) {
            stateTimedOut(_timedStateIndex);
        }
    });
}

StateMachine::~StateMachine() = default;

void StateMachine::start()
{
    _active = true;
    advance();
}

void StateMachine::advance()
{
    if (!_active) {
        return;
    }
    // Comes before the next state runs, so that a time-out which that state arms for itself
    // survives.
    _stopStateTimeout();
    _stateIndex++;
    if (_stateIndex < stateCount()) {
        _runState(_stateIndex);
    } else {
        // Cleared first, so active() already reads false in statesCompleted().
        _active = false;
        statesCompleted();
    }
}

void StateMachine::move(StateFn stateFn)
{
    if (!_active) {
        return;
    }
    const StateFn* states = rgStates();
    // The first match wins if a function is listed twice.
    for (int i = 0; i < stateCount(); i++) {
        if (states[i] == stateFn) {
            _stopStateTimeout();
            _stateIndex = i;
            _runState(i);
            return;
        }
    }
}

void StateMachine::_runState(int index)
{
    (*rgStates()[index])(this);
}

void StateMachine::statesCompleted() const
{
}

void StateMachine::_startStateTimeout(int msecs)
{
    _timedStateIndex = _stateIndex;
    _stateTimer.start(qMax(0, msecs));
}

void StateMachine::_stopStateTimeout()
{
    _stateTimer.stop();
    _timedStateIndex = -1;
}

void StateMachine::stateTimedOut(int)
{
}
