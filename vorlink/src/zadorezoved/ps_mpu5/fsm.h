#pragma once

#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

// A state machine with static dispatch: the states live in a tuple, the current
// one is a pointer into it, and each handler returns a small action value that is
// executed at once. No heap, no virtual calls.
namespace fsm {

namespace detail {
template <typename S, typename E>
auto enter(S& s, const E& e, int) -> decltype(s.onEnter(e), void()) {
    s.onEnter(e);
}
template <typename S, typename E>
void enter(S&, const E&, long) {}
template <typename S, typename E>
auto leave(S& s, const E& e, int) -> decltype(s.onLeave(e), void()) {
    s.onLeave(e);
}
template <typename S, typename E>
void leave(S&, const E&, long) {}
} // namespace detail

struct Nothing {
    template <typename Machine, typename State, typename Event>
    void execute(Machine&, State&, const Event&) {}
};

template <typename Target>
struct TransitionTo {
    template <typename Machine, typename State, typename Event>
    void execute(Machine& machine, State& state, const Event& event) {
        detail::leave(state, event, 0);
        Target& target = machine.template transitionTo<Target>();
        detail::enter(target, event, 0);
    }
};

template <typename... Actions>
struct OneOf {
    template <typename Action>
    OneOf(Action action) : options_(std::move(action)) {}
    template <typename Machine, typename State, typename Event>
    void execute(Machine& machine, State& state, const Event& event) {
        std::visit([&](auto& action) { action.execute(machine, state, event); }, options_);
    }
    std::variant<Actions...> options_;
};

template <typename Action>
using Maybe = OneOf<Action, Nothing>;

template <typename... States>
class StateMachine {
public:
    explicit StateMachine(States... states) : states_(std::move(states)...) {}
    StateMachine(const StateMachine&) = delete;
    StateMachine& operator=(const StateMachine&) = delete;

    template <typename Event>
    void handle(Event&& event) {
        handleBy(event, *this);
    }
    template <typename Event, typename Machine>
    void handleBy(Event& event, Machine& machine) {
        std::visit(
            [&](auto* state) {
                auto action = state->handle(event);
                action.execute(machine, *state, event);
            },
            currentState_);
    }
    template <typename State>
    State& transitionTo() {
        State& s = std::get<State>(states_);
        currentState_ = &s;
        return s;
    }
    template <typename State>
    bool isInState() const {
        return std::holds_alternative<State*>(currentState_);
    }

private:
    std::tuple<States...> states_;
    std::variant<States*...> currentState_{&std::get<0>(states_)};
};

} // namespace fsm
