#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace usm {

enum Transition : std::int32_t { T_REPEAT = 0, T_NEXT1 = 1, T_NEXT2 = 2, T_NEXT3 = 3, T_NEXT4 = 4, T_ERROR = 5 };

// A small state machine over an enumeration: each step runs the current state's
// body, whose answer picks the next state. One step at a time (`_state_mutex` is
// held for the whole step).
template <typename State>
class StateMachine {
public:
    explicit StateMachine(State initial) : _current_state(initial) {}
    virtual ~StateMachine() = default;

    // One step; false when the state answered T_REPEAT.
    bool iterate_once() {
        std::lock_guard lock(_state_mutex);
        const Transition t = run_current_state(_current_state);
        if (t == T_REPEAT) {
            if (_print_repeat_transition)
                print_transition(_current_state, _current_state, t);
            return false;
        }
        const State next = choose_next_state(_current_state, t);
        print_transition(_current_state, next, t);
        _current_state = next;
        return true;
    }

    State get_state() {
        std::lock_guard lock(_state_mutex);
        return _current_state;
    }
    State get_state_unlocked() const { return _current_state; }

protected:
    virtual Transition run_current_state(State state) = 0;
    virtual State choose_next_state(State current, Transition transition) = 0;
    virtual void print_transition(State from, State to, Transition transition) const = 0;

    void state_lock() { _state_mutex.lock(); }
    void state_unlock() { _state_mutex.unlock(); }

    static std::string transition_to_string(Transition t) {
        switch (t) {
        case T_REPEAT: return "REPEAT";
        case T_NEXT1: return "NEXT1";
        case T_NEXT2: return "NEXT2";
        case T_NEXT3: return "NEXT3";
        case T_NEXT4: return "NEXT4";
        case T_ERROR: return "ERROR";
        }
        return "UNKNOWN";
    }

    bool _print_repeat_transition = false;
    std::mutex _state_mutex;
    State _current_state;
};

} // namespace usm
