#pragma once

#include <QObject>
#include <QTimer>

#include "Utility/SteadyClock.h"

// A small sequencer for multi-step exchanges with a vehicle: an ordered table of state
// functions, the index of the state now running and an active flag. A state function
// runs synchronously inside advance() or move(); a state that finishes at once
// advances again from within the same call.
//
// A state that waits for the vehicle may arm a time-out for itself
// (_startStateTimeout); the time-out is dropped whenever the machine leaves the state
// and, when it expires first, stateTimedOut() is called with that state's index so
// that the subclass can take the state's failure path. Nothing waits forever then.
class StateMachine : public QObject
{
    Q_OBJECT

public:
    typedef void (*StateFn)(StateMachine* stateMachine);

    explicit StateMachine(QObject* parent = nullptr);
    ~StateMachine() override;

    bool active() const     { return _active; }
    int  stateIndex() const { return _stateIndex; }

    // Makes the machine active and runs the first state.
    virtual void start();
    // Runs the next state; after the last one the machine goes inactive and
    // statesCompleted() is called. Nothing happens while the machine is inactive.
    virtual void advance();
    // Jumps to the state whose function is stateFn and runs it; nothing happens while
    // the machine is inactive or when stateFn is not in the table.
    virtual void move(StateFn stateFn);

    virtual int             stateCount() const = 0;
    virtual const StateFn*  rgStates() const = 0;
    // Called once after the last state has run.
    virtual void            statesCompleted() const;

protected:
    // Arms the time-out of the state now running (replaces an earlier one).
    void _startStateTimeout(int msecs);
    void _stopStateTimeout();
    bool _stateTimeoutActive() const { return _stateTimer.isActive(); }
    // The state with this index did not finish within its time-out. Default: nothing.
    virtual void stateTimedOut(int stateIndex);

    bool    _active     = false;
    int     _stateIndex = -1;

private:
    void _runState(int index);

    SteadyTimer _stateTimer;    // on the clock the vehicle judges its senders by
    int     _timedStateIndex = -1;
};
