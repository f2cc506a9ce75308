#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include <json/json.h>

#include "ps_mpu5/fsm.h"
#include "ps_mpu5/records.h"

namespace ps_mpu5::state {

class Connected;
class Waiting;

class Disconnected {
public:
    explicit Disconnected(PsMpu5Context& context) : _context(&context) {}
    fsm::Nothing handle(const event::Update&) { return {}; }
    fsm::Nothing handle(const event::Disconnect&) { return {}; }
    fsm::Nothing handle(event::Request& request);
    fsm::OneOf<fsm::TransitionTo<Connected>, fsm::TransitionTo<Waiting>> handle(const event::Connect& connect);

    template <typename Event>
    void onEnter(const Event&) {
        enter();
    }

private:
    void enter();
    PsMpu5Context* _context;
};

class Connected {
public:
    explicit Connected(PsMpu5Context& context);
    Connected(Connected&& other);

    fsm::Maybe<fsm::TransitionTo<Disconnected>> handle(const event::Update&);
    fsm::Nothing handle(const event::Connect&) { return {}; }
    fsm::Maybe<fsm::TransitionTo<Disconnected>> handle(event::Request& request);
    fsm::TransitionTo<Disconnected> handle(const event::Disconnect&);

    // One exchange with the radio (see the driver's notes); false when it failed,
    // which was logged and reported.
    bool send_request(std::string_view request_name, event::Request::Type type, Settings& settings);
    Json::Value settings_to_json(const Settings& settings) const;
    std::optional<Settings> json_to_settings(const Json::Value& response) const;

private:
    PsMpu5Context* _context;
    std::unordered_map<std::string, Setting> _settings;
    std::string _username;
    std::string _password;
    std::mutex _send_mutex;
};

class Waiting {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::nanoseconds;
    explicit Waiting(Duration waiting_time) : _waiting_time(waiting_time) {}

    template <typename Event>
    fsm::Maybe<fsm::TransitionTo<Disconnected>> handle(const Event&) {
        return handle();
    }
    fsm::Maybe<fsm::TransitionTo<Disconnected>> handle(event::Request& request) {
        request.error = "Not connected!";
        return handle();
    }
    fsm::TransitionTo<Disconnected> handle(const event::Disconnect&) { return {}; }
    void onEnter(const event::Connect&) { _timeout_time = std::chrono::steady_clock::now() + _waiting_time; }

private:
    fsm::Maybe<fsm::TransitionTo<Disconnected>> handle() {
        if (std::chrono::steady_clock::now() >= _timeout_time)
            return fsm::TransitionTo<Disconnected>{};
        return fsm::Nothing{};
    }
    TimePoint _timeout_time{};
    Duration _waiting_time;
};

} // namespace ps_mpu5::state
