#include "trellisware/connection_driver_trellisware.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "utility/factory_settings.h"
#include "utility/http.h"
#include "utility/json_members.h"
#include "utility/json_utils.h"
#include "utility/log.h"
#include "utility/net_utils.h"
#include "utility/process.h"

namespace {

const std::string default_frequency = "2500000000";
const std::string default_bandwidth = "10000000";
const std::string default_tx_power = "2000";
constexpr int missed_pings_before_timeout = 3;
const std::string configuration_path = "/raw/tww/configuration";
const std::string active_preset_path = "/raw/tww/configuration/active_preset/index";
const std::string tx_power_override_path = "/raw/tww/configuration/transmit_power_override_mw";

std::string text_of(const Json::Value& v) {
    if (v.isString())
        return v.asString();
    if (v.isNull())
        return {};
    if (v.isObject() || v.isArray())
        throw Json::LogicError("not a value");
    return json_to_string(v, false);
}

} // namespace

ConnectionDriverTrellisWare::~ConnectionDriverTrellisWare() {
    _should_exit = true;
    {
        std::lock_guard lock(_exit_thread_mutex);
    }
    _cv_exit_thread.notify_one();
    if (_worker_thread.joinable())
        _worker_thread.join();
}

bool ConnectionDriverTrellisWare::convert(const std::string& s, int& i) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (end == s.c_str() || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    i = static_cast<int>(v);
    return true;
}

bool ConnectionDriverTrellisWare::convert(const std::string& s, long long& ll) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (end == s.c_str() || errno == ERANGE)
        return false;
    ll = v;
    return true;
}

std::vector<std::uint32_t> ConnectionDriverTrellisWare::get_frequencies() const {
    std::vector<std::uint32_t> v;
    for (std::uint32_t f = 1800; f <= 2600; f += 10)
        v.push_back(f);
    return v;
}
std::vector<std::uint32_t> ConnectionDriverTrellisWare::get_bandwidths() const { return {4, 6, 8, 10, 12, 16, 20, 40}; }
std::vector<std::uint32_t> ConnectionDriverTrellisWare::get_tx_powers() const { return {100, 250, 500, 1000, 2000}; }

std::string ConnectionDriverTrellisWare::identity_bundle() const {
    std::lock_guard lock(_pem_mutex);
    if (_pem)
        return *_pem;
    const Json::Value cfg = read_configuration();
    const Json::Value& configured = json_members::member(cfg, "client_pem_file");
    const std::string file = configured.isString()
                                 ? configured.asString()
                                 : factory_settings::get(factory_settings::trellisware_pem, trellisware::kDefaultPemFile);
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    std::string pem = s.str();
    if (!in || pem.empty()) {
        // Not kept: a later request reads the file again, so a bundle installed while
        // the station runs is taken without a restart. Said once until it is read.
        if (!_pem_error_logged)
            VL_ERROR("Cannot read the TrellisWare client identity {}", file);
        _pem_error_logged = true;
        return {};
    }
    _pem = std::move(pem);
    return *_pem;
}

bool ConnectionDriverTrellisWare::request(const std::string& path, const std::string& body, std::string& reply) const {
    if (_should_exit)
        return false;
    // Without the client identity the radio takes no exchange: none is tried.
    const std::string pem = identity_bundle();
    if (pem.empty())
        return false;
    const net::Endpoint endpoint(net::SocketAddress(get_ip(), 443), path);
    VL_INFO("Sending request: https://{}", endpoint);
    const auto method = body.empty() ? net::http::Method::get : net::http::Method::post;
    const auto start = std::chrono::steady_clock::now();
    auto future = net::http::secure_request(method, endpoint, {{net::http::FieldType::content_type, "application/json"}},
                                            body, _request_timeout, pem);
    while (!_should_exit && std::chrono::steady_clock::now() < start + _request_timeout) {
        if (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            continue;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        VL_DEBUG("Operation took: {:.2f} ms", ms);
        const net::http::Response response = future.get();
        if (response.status_code < 200 || response.status_code > 299) {
            VL_ERROR("Radio answered {} with status {}", path, response.status_code);
            if (!response.response.empty())
                reply = response.response;
            return false;
        }
        if (body.empty() && response.response.empty())
            return false;
        reply = response.response;
        return true;
    }
    return false;
}

bool ConnectionDriverTrellisWare::is_radio_available() {
    for (int i = 0; i < missed_pings_before_timeout; ++i)
        if (can_ping(get_ip(), 100))
            return true;
    return false;
}

void ConnectionDriverTrellisWare::reset_last_settings() {
    _last_frequency.reset();
    _last_bandwidth.reset();
    _last_tx_power.reset();
}

bool ConnectionDriverTrellisWare::request_all_settings() {
    VL_INFO("Requesting all radio settings");
    std::string reply;
    if (!request(active_preset_path, "", reply) || !convert(reply, _active_preset)) {
        VL_ERROR("Failed to get active preset");
        return false;
    }
    if (!request(configuration_path, "", reply)) {
        VL_ERROR("Failed to get all radio settings");
        return false;
    }
    Json::Value document;
    if (!string_to_json(reply, &document)) {
        VL_ERROR("Failed to get all radio settings");
        return false;
    }
    try {
        if (!document.isArray() || _active_preset < 0 ||
            static_cast<Json::ArrayIndex>(_active_preset) >= document.size() ||
            !document[static_cast<Json::ArrayIndex>(_active_preset)].isObject())
            throw Json::LogicError("the active preset " + std::to_string(_active_preset) +
                                   " is not a preset of the radio's configuration");
        const Json::Value& preset = document[static_cast<Json::ArrayIndex>(_active_preset)];
        _tw_configuration = document;
        _last_frequency = text_of(preset["frequency"]);
        _last_bandwidth = text_of(preset["bandwidth"]);
        _last_tx_power = text_of(preset["transmit_power"]);
        int tx_power = 0;
        if (request(tx_power_override_path, "", reply) && convert(reply, tx_power))
            _last_tx_power = std::to_string(tx_power);
        VL_INFO("{}", std::string(57, '*'));
        VL_INFO("Active preset: {}", _active_preset);
        VL_INFO("Frequency: {}", *_last_frequency);
        VL_INFO("Bandwidth: {}", *_last_bandwidth);
        VL_INFO("TX Power:  {}", *_last_tx_power);
        VL_INFO("{}", std::string(57, '*'));
        return true;
    } catch (const Json::Exception& e) {
        VL_ERROR("Failed to convert setings from json with: {}", e.what());
        return false;
    }
}

bool ConnectionDriverTrellisWare::check_radio_availability_and_timeout() {
    if (is_radio_available()) {
        if (is_connected())
            return false;
        VL_INFO("Trying to connect to radio.");
        bool ok = false;
        {
            std::lock_guard lock(_mutex);
            ok = tw_init();
            if (!ok)
                reset_last_settings();
        }
        report_status(ok ? DriverStatusEnum::CONNECTED : DriverStatusEnum::CONFIGURATION_ERROR);
        return false;
    }
    if (!is_connected())
        return false;
    VL_WARN("Radio timeout!");
    report_status(DriverStatusEnum::NOT_CONNECTED);
    std::lock_guard lock(_mutex);
    reset_last_settings();
    return true;
}

void ConnectionDriverTrellisWare::worker() {
    set_thread_name("Worker" + name());
    VL_INFO("Starting ConnectionDriverTrellisWare worker thread.");
    int delay = 0;
    bool first_run = true;
    while (true) {
        if (_should_exit) {
            report_status(DriverStatusEnum::NOT_CONNECTED);
            return;
        }
        if (delay > 0) {
            --delay;
        } else if (check_radio_availability_and_timeout()) {
            delay = 10;
        }
        if (first_run) {
            first_run = false;
            if (!is_connected())
                report_status(DriverStatusEnum::NOT_CONNECTED);
        }
        std::unique_lock lock(_exit_thread_mutex);
        _cv_exit_thread.wait_for(lock, _period, [this] { return _should_exit.load(); });
    }
}

bool ConnectionDriverTrellisWare::init(const Json::Value& configuration) {
    if (!ConnectionDriver::init(configuration))
        return false;
    _worker_thread = std::thread([this] { run_worker("worker", [this] { worker(); }); });
    return true;
}

bool ConnectionDriverTrellisWare::configure(const Json::Value& configuration) {
    if (!is_connected())
        return false;
    VL_INFO("Configure TrellisWare Radio");
    if (!ConnectionDriver::configure(configuration))
        return false;
    std::lock_guard lock(_mutex);
    Json::Value params = _tw_configuration;
    bool changed = false;
    std::optional<std::string> frequency, bandwidth, tx_power;
    try {
        const Json::ArrayIndex preset = static_cast<Json::ArrayIndex>(_active_preset);
        if (json_members::has_member(configuration, json_driver_frequency)) {
            const std::string text = text_of(configuration[json_driver_frequency]);
            if (!_last_frequency || *_last_frequency != text) {
                VL_INFO("Setting frequency: {}", text);
                long long fq = 0;
                if (convert(text, fq) && fq >= 0) {
                    params[preset]["frequency"] = Json::UInt64(fq);
                    frequency = text;
                    changed = true;
                }
            } else {
                VL_WARN("Frequency already set. Skipping.");
            }
        }
        if (json_members::has_member(configuration, json_driver_bandwidth)) {
            const std::string text = text_of(configuration[json_driver_bandwidth]);
            if (!_last_bandwidth || *_last_bandwidth != text) {
                VL_INFO("Setting bandwidth: {}", text);
                int bw = 0;
                if (convert(text, bw)) {
                    params[preset]["bandwidth"] = bw;
                    bandwidth = text;
                    changed = true;
                }
            } else {
                VL_WARN("Bandwidth already set. Skipping.");
            }
        }
        std::string reply;
        if (json_members::has_member(configuration, json_driver_tx_power)) {
            const std::string text = text_of(configuration[json_driver_tx_power]);
            if (!_last_tx_power || *_last_tx_power != text) {
                VL_INFO("Setting tx_power: {}", text);
                int tp = 0;
                if (convert(text, tp)) {
                    params[preset]["transmit_power"] = tp;
                    // Remembered only once the radio took it.
                    if (request(tx_power_override_path, text, reply))
                        _last_tx_power = text;
                    else {
                        VL_ERROR("Failed to set parameters {}", loggable_text(reply));
                        return false;
                    }
                }
            } else {
                VL_WARN("tx_power already set. Skipping.");
            }
        }
        if (changed) {
            reply.clear();
            if (!request(configuration_path, json_to_string(params, false), reply) || !reply.empty()) {
                VL_ERROR("Failed to set parameters {}", loggable_text(reply));
                return false;
            }
            // The document as written is the radio's now: later writes start from it.
            _tw_configuration = params;
            if (frequency)
                _last_frequency = frequency;
            if (bandwidth)
                _last_bandwidth = bandwidth;
        }
        return true;
    } catch (const Json::Exception& e) {
        VL_ERROR("Failed to convert setings to json with: {}", e.what());
        return false;
    }
}

Json::Value ConnectionDriverTrellisWare::connection_settings() {
    std::lock_guard lock(_mutex);
    auto record = [](const char* name, const char* description, const std::vector<std::uint32_t>& table,
                     std::uint64_t scale, const char* unit, const std::string& current) {
        Json::Value r;
        r[json_setting_name] = name;
        r[json_setting_description] = description;
        Json::UInt index = 0;
        for (std::size_t i = 0; i < table.size(); ++i) {
            const std::string value = std::to_string(static_cast<std::uint64_t>(table[i]) * scale);
            r[json_setting_values].append(value);
            r[json_setting_labels].append(std::to_string(table[i]) + unit);
            if (value == current && index == 0)
                index = static_cast<Json::UInt>(i);
        }
        r[json_setting_index] = index;
        return r;
    };
    Json::Value list(Json::arrayValue);
    list.append(record("frequency", "Frequency", get_frequencies(), 1000000, " MHz",
                       _last_frequency.value_or(default_frequency)));
    list.append(record("bandwidth", "Bandwidth", get_bandwidths(), 1000000, " MHz",
                       _last_bandwidth.value_or(default_bandwidth)));
    Json::Value power = record("tx_power", "TX Power", get_tx_powers(), 1, " mW", _last_tx_power.value_or(default_tx_power));
    power[json_setting_allow_local] = true;
    list.append(power);
    return list;
}

Json::Value ConnectionDriverTrellisWare::pairing_settings() {
    Json::Value result;
    if (!string_to_json(static_settings, &result))
        throw std::invalid_argument("Parsing pairing settings failed!");
    for (const auto& entry : connection_settings()) {
        if (entry[json_setting_name] == json_driver_tx_power)
            continue;
        Json::Value copy = entry;
        copy[json_setting_description] =
            entry[json_setting_name] == json_driver_frequency ? "Pairing Frequency" : "Pairing Bandwidth";
        result.append(copy);
    }
    return result;
}
