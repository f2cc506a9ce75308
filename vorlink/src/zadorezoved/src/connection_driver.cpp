#include "connection_driver.h"

#include <climits>

#include "utility/json_utils.h"
#include "utility/log.h"
#include "utility/net_utils.h"

bool ConnectionDriver::init(const Json::Value& configuration) {
    *_configuration.write() = configuration;
    VL_INFO("Init: {}", json_to_string_obf(*_configuration.read(), false));
    return true;
}

bool ConnectionDriver::configure(const Json::Value& configuration) {
    auto cfg = _configuration.write();
    if (configuration.isObject()) {
        if (!cfg->isObject())
            *cfg = Json::Value(Json::objectValue);
        for (const auto& name : configuration.getMemberNames())
            (*cfg)[name] = configuration[name];
    }
    VL_INFO("Configure: {}", json_to_string_obf(*cfg, false));
    return true;
}

std::string ConnectionDriver::get_local_ip() const { return get_preferred_source_address(get_ip()); }

std::string ConnectionDriver::get_network_interface() const { return get_network_interface_for_ip(get_local_ip()); }

Json::Value ConnectionDriver::get_broadcast_info() const {
    if (!is_connected())
        return Json::Value();
    Json::Value info = get_configuration();
    info[json_driver_type] = type();
    return info;
}

Json::Value ConnectionDriver::get_configuration() const {
    Json::Value result;
    const Json::Value cfg = read_configuration();
    const Json::Value defaults = get_defaults();
    const Json::Value& pairing = defaults[json_driver_section_pairing];
    if (!pairing.isObject())
        return result;
    if (!cfg.isObject())
        return result;
    for (const auto& name : pairing.getMemberNames())
        if (cfg.isMember(name))
            result[name] = cfg[name];
    return result;
}

Json::Value ConnectionDriver::read_configuration() const { return *_configuration.read(); }

std::string ConnectionDriver::get_ip() const {
    auto cfg = _configuration.read();
    if (!cfg->isObject() || !(*cfg)[json_driver_ip].isString())
        return {};
    return (*cfg)[json_driver_ip].asString();
}

void ConnectionDriver::set_ip(const std::string& ip) { (*_configuration.write())[json_driver_ip] = ip; }

bool ConnectionDriver::is_connected() const {
    const auto s = _current_status.load();
    return s == DriverStatusEnum::CONNECTED || s == DriverStatusEnum::CONFIGURING;
}

void ConnectionDriver::register_telemetry_callback(const TelemetryCallback& callback) {
    *_telemetry_callback.write() = callback;
}

void ConnectionDriver::register_status_callback(const StatusCallback& callback) { *_status_callback.write() = callback; }

void ConnectionDriver::report_telemetry(const std::string& telemetry) const {
    auto cb = _telemetry_callback.read();
    if (*cb)
        (*cb)(telemetry);
}

void ConnectionDriver::report_status(const DriverStatusEnum& status) {
    auto cb = _status_callback.read();
    if (!*cb)
        return;
    (*cb)(status);
    if (status != _current_status.load()) {
        VL_INFO("Driver {} reported status: {}", name(), static_cast<int>(status));
        _current_status = status;
    }
}

bool ConnectionDriver::autopair() const {
    auto cfg = _configuration.read();
    return cfg->isObject() && (*cfg)[json_driver_autopair].isBool() && (*cfg)[json_driver_autopair].asBool();
}

void ConnectionDriver::set_autopair(bool value) { (*_configuration.write())[json_driver_autopair] = value; }

bool ConnectionDriver::is_mavlink_enabled() const {
    auto cfg = _configuration.read();
    if (!cfg->isObject() || !(*cfg)[json_driver_mavlink].isBool())
        return true;
    return (*cfg)[json_driver_mavlink].asBool();
}

std::string ConnectionDriver::name() const {
    auto cfg = _configuration.read();
    if (!cfg->isObject() || !(*cfg)[json_driver_name].isString())
        return {};
    return (*cfg)[json_driver_name].asString();
}

void ConnectionDriver::rename(const std::string& name) { (*_configuration.write())[json_driver_name] = name; }

int ConnectionDriver::integer_member(const std::string& key, int fallback) const {
    auto cfg = _configuration.read();
    if (!cfg->isObject() || !cfg->isMember(key))
        return fallback;
    const Json::Value& v = (*cfg)[key];
    if (v.isInt())
        return v.asInt();
    if (v.isNumeric() && v.asDouble() >= INT_MIN && v.asDouble() <= INT_MAX)
        return static_cast<int>(v.asDouble());
    if (v.isString()) {
        try {
            std::size_t used = 0;
            const long n = std::stol(v.asString(), &used);
            if (used == v.asString().size() && n >= INT_MIN && n <= INT_MAX)
                return static_cast<int>(n);
        } catch (const std::exception&) {
        }
    }
    return fallback;
}

int ConnectionDriver::download_bandwidth() const { return integer_member(json_driver_download_bandwidth, INT_MAX); }
int ConnectionDriver::streaming_priority() const { return integer_member(json_driver_streaming_priority, INT_MAX); }
int ConnectionDriver::rtsp_jitter_buffer() const {
    return integer_member(json_driver_rtsp_jitter_buffer, get_default_rtsp_jitter_buffer());
}

void ConnectionDriver::add_custom_setting(std::string key, std::string value) {
    VL_INFO("Setting custom setting {} with value {}", key, mask_if_secret(key, value));
    _custom_settings[key] = std::move(value);
}

void ConnectionDriver::worker_fault() noexcept {
    // The report may fail in its turn (a callback that throws): the thread ends all the same.
    try {
        report_status(DriverStatusEnum::CONNECTION_ERROR);
    } catch (...) {
    }
}
