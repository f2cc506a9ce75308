#include "ps_mpu5/states.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "connection_manager/connection_manager_keys.h"
#include "utility/factory_settings.h"
#include "utility/json_members.h"
#include "utility/json_utils.h"
#include "utility/log.h"

namespace ps_mpu5::state {

using json_members::element;
using json_members::has_member;
using json_members::member;

namespace {

constexpr const char* kSecurityMode = "CTR-AES-256+HMAC-SHA-256";
constexpr const char* kMask = "********";

std::string api_token() { return factory_settings::get(factory_settings::mpu5_token, "q3wt8rnv2mz6hc0pjd5xk9ysa"); }

// A request or response as a log line: the login, the token and the link key masked.
// The radio's answer may be any JSON at all, so every member is looked up by kind.
std::string masked(Json::Value message) {
    if (message.isObject()) {
        for (const char* name : {"password", "token"})
            if (message.isMember(name))
                message[name] = kMask;
        Json::Value* variables = message.isMember("variables") ? &message["variables"] : nullptr;
        if (variables && has_member(member(*variables, "security_key"), "value"))
            (*variables)["security_key"]["value"] = kMask;
    }
    return json_to_string(message, false);
}

// The leading decimal integer of a text (white space skipped, optional sign).
std::optional<int> leading_int(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return std::nullopt;
    return static_cast<int>(v);
}

const std::string& value_of(const Settings& list, const std::string& name) {
    static const std::string empty;
    for (const auto& s : list)
        if (s.name == name)
            return s.value;
    return empty;
}

} // namespace

// --- Disconnected -------------------------------------------------------------------

fsm::Nothing Disconnected::handle(event::Request& request) {
    request.error = "Not connected!";
    return {};
}

fsm::OneOf<fsm::TransitionTo<Connected>, fsm::TransitionTo<Waiting>> Disconnected::handle(const event::Connect& connect) {
    if (_context->websocket().is_connected())
        return fsm::TransitionTo<Connected>{};
    try {
        _context->websocket().connect(connect.endpoint);
        return fsm::TransitionTo<Connected>{};
    } catch (const net::websocket_error& e) {
        VL_DEBUG("Failed to connect to websocket: {}", e.what());
        return fsm::TransitionTo<Waiting>{};
    }
}

void Disconnected::enter() {
    try {
        _context->websocket().close();
    } catch (const net::websocket_error& e) {
        VL_DEBUG("Failed to close websocket: {}", e.what());
    }
    _context->report_status(DriverStatusEnum::NOT_CONNECTED);
}

// --- Connected ----------------------------------------------------------------------

Connected::Connected(PsMpu5Context& context)
    : _context(&context), _username(factory_settings::get(factory_settings::mpu5_username, "godzumr")),
      _password(factory_settings::get(factory_settings::mpu5_password, "meshlink")) {
    _settings.emplace(json_driver_channel, Setting("radio1_frequency"));
    _settings.emplace(json_driver_bandwidth, Setting("radio1_bandwidth"));
    _settings.emplace(json_driver_tx_power, Setting("radio1_tx_power"));
    _settings.emplace(json_driver_telemetry_snr, Setting("waverelay_neighbors_json"));
    _settings.emplace(json_driver_telemetry_battery_percentage, Setting("supply_battery_percent"));
    _settings.emplace(json_driver_encryption_key, Setting("security_key"));
}

Connected::Connected(Connected&& other)
    : _context(other._context), _username(factory_settings::get(factory_settings::mpu5_username, "godzumr")),
      _password(factory_settings::get(factory_settings::mpu5_password, "meshlink")) {
    std::lock_guard lock(other._send_mutex);
    _settings = std::move(other._settings);
}

fsm::Maybe<fsm::TransitionTo<Disconnected>> Connected::handle(const event::Update&) {
    Settings list;
    for (const auto& [key, setting] : _settings)
        list.emplace_back(key);
    if (!send_request("all settings", event::Request::Type::get, list)) {
        VL_ERROR("Couldn't get settings!");
        return fsm::TransitionTo<Disconnected>{};
    }
    Json::Value telemetry;
    const std::string& snr = value_of(list, json_driver_telemetry_snr);
    if (!snr.empty())
        if (const auto v = leading_int(snr))
            telemetry[json_driver_telemetry_snr] = *v;
    const std::string& battery = value_of(list, json_driver_telemetry_battery_percentage);
    if (!battery.empty() && battery != "Unknown")
        if (const auto v = leading_int(battery))
            telemetry[json_driver_telemetry_battery_percentage] = *v;
    _context->report_telemetry(json_to_string(telemetry, false));
    if (!_context->websocket().is_connected())
        return fsm::TransitionTo<Disconnected>{};
    _context->report_status(DriverStatusEnum::CONNECTED);
    return fsm::Nothing{};
}

fsm::Maybe<fsm::TransitionTo<Disconnected>> Connected::handle(event::Request& request) {
    if (!_context->websocket().is_connected()) {
        request.error = "Not connected!";
        return fsm::TransitionTo<Disconnected>{};
    }
    if (request.credentials.username)
        _username = *request.credentials.username;
    if (request.credentials.password)
        _password = *request.credentials.password;
    const char* name = request.type == event::Request::Type::get ? "get" : "set";
    if (!send_request(name, request.type, request.settings))
        request.error = "Sending request failed!";
    return fsm::Nothing{};
}

fsm::TransitionTo<Disconnected> Connected::handle(const event::Disconnect&) {
    try {
        _context->websocket().close();
    } catch (const net::websocket_error&) {
    }
    return {};
}

Json::Value Connected::settings_to_json(const Settings& settings) const {
    Json::Value result;
    for (const auto& s : settings) {
        auto it = _settings.find(s.name);
        if (it == _settings.end()) {
            VL_WARN("Unknown setting \"{}\"!", s.name);
            continue;
        }
        Json::Value v(Json::objectValue);
        if (!s.value.empty())
            v["value"] = s.value;
        if (s.name == json_driver_encryption_key)
            result["security_mode"]["value"] = kSecurityMode;
        result[it->second.name] = v;
    }
    return result;
}

std::optional<Settings> Connected::json_to_settings(const Json::Value& response) const {
    if (has_member(response, "error")) {
        VL_WARN("Radio responded with error: {}", json_to_string(member(response, "error"), false));
        return std::nullopt;
    }
    const Json::Value& variables = member(response, "variables");
    if (!variables.isObject()) {
        VL_ERROR("Radio responded with invalid json: {}", masked(response));
        return std::nullopt;
    }
    Settings out;
    for (const auto& name : variables.getMemberNames()) {
        const Json::Value& entry = variables[name];
        if (!has_member(entry, "value")) {
            VL_ERROR("Radio responded with invalid json: {}", masked(response));
            return std::nullopt;
        }
        const Json::Value& value = entry["value"];
        std::string text;
        if (name == "waverelay_neighbors_json") {
            const Json::Value& snr = member(element(value, 0), "snr");
            if (snr.isString())
                text = snr.asString();
            else if (!snr.isNull() && !snr.isObject() && !snr.isArray())
                text = json_to_string(snr, false);
        } else if (value.isString()) {
            text = value.asString();
        } else if (!value.isNull() && !value.isObject() && !value.isArray()) {
            text = json_to_string(value, false);
        }
        out.emplace_back(name, text);
    }
    return out;
}

bool Connected::send_request(std::string_view request_name, event::Request::Type type, Settings& settings) {
    std::lock_guard lock(_send_mutex);
    Settings filtered;
    for (const auto& s : settings)
        if (_settings.count(s.name))
            filtered.push_back(s);
    if (type == event::Request::Type::set) {
        bool all_equal = true;
        for (const auto& s : filtered)
            if (_settings.at(s.name).value != s.value)
                all_equal = false;
        if (all_equal) {
            replace(settings, filtered);
            return true;
        }
    }
    Json::Value request;
    request["protocol_version"] = "1.1.0";
    request["msgtype"] = "req";
    request["token"] = api_token();
    request["username"] = _username;
    request["password"] = _password;
    request["command"] = type == event::Request::Type::get ? "get" : "set";
    request["variables"] = settings_to_json(filtered);
    const std::string text = json_to_string(request, false);
    VL_TRACE("Sending '{}' request: {}", request_name, masked(request));
    try {
        _context->websocket().write(text);
    } catch (const net::websocket_error& e) {
        VL_ERROR("Sending \"{}\" request failed with error: {}", request_name, e.what());
        _context->report_status(DriverStatusEnum::CONFIGURATION_ERROR);
        return false;
    }
    std::string reply;
    try {
        reply = _context->websocket().read();
    } catch (const net::websocket_error& e) {
        VL_ERROR("Receiving \"{}\" response failed with error: {}", request_name, e.what());
        _context->report_status(DriverStatusEnum::CONFIGURATION_ERROR);
        return false;
    }
    Json::Value response;
    if (!string_to_json(reply, &response)) {
        VL_ERROR("Parsing \"{}\" response failed!", request_name);
        _context->report_status(DriverStatusEnum::CONFIGURATION_ERROR);
        return false;
    }
    VL_TRACE("Received '{}' response: {}", request_name, masked(response));
    const auto returned = json_to_settings(response);
    if (!returned) {
        VL_ERROR("Retrieving settings from \"{}\" response json failed!", request_name);
        _context->report_status(DriverStatusEnum::CONFIGURATION_ERROR);
        return false;
    }
    settings.clear();
    for (const auto& r : *returned) {
        for (auto& [key, entry] : _settings) {
            if (entry.name != r.name)
                continue;
            entry.value = r.value;
            settings.emplace_back(key, r.value);
            break;
        }
    }
    return true;
}

} // namespace ps_mpu5::state
