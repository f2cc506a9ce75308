#include "silvus/connection_driver_silvus.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "utility/factory_settings.h"
#include "utility/http.h"
#include "utility/json_members.h"
#include "utility/json_utils.h"
#include "utility/log.h"
#include "utility/net_utils.h"
#include "utility/process.h"

using json_members::element;
using json_members::has_member;
using json_members::member;

namespace {

const int channels[] = {2210, 2220, 2240, 2260, 2280, 2300, 2320, 2340, 2360,
                        2380, 2385, 2390, 2420, 2440, 2452, 2480, 2490};
const int bandwidths[] = {5, 10, 20};
struct Encryption {
    const char* name;
    const char* code;
    const char* bits;
};
const Encryption encryptions[] = {
    {"AES ECB 128", "0", "128"}, {"AES GCM 256", "27", "256"}, {"AES ECB 256", "0", "256"}, {"DES ECB 64", "28", "64"}};
const char* const default_prefixes[] = {"10.16", "10.1"};
constexpr std::chrono::seconds silvus_request_timeout{15};
constexpr auto silvus_rssi_report_interval = std::chrono::milliseconds(2000);
constexpr auto silvus_battery_soc_report_interval = std::chrono::milliseconds(5000);
constexpr auto silvus_temp_report_interval = std::chrono::milliseconds(10000);
constexpr auto silvus_gps_report_interval = std::chrono::milliseconds(3400);
constexpr auto silvus_beacon_report_interval = std::chrono::milliseconds(100);

std::string power_watts(int dbm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::pow(10.0, dbm / 10.0) / 1000.0);
    return text;
}

std::string text_of(const Json::Value& v) {
    if (v.isString())
        return v.asString();
    if (v.isNull())
        return {};
    return json_to_string(v, false);
}

Json::Value array_of(std::initializer_list<std::string> items) {
    Json::Value a(Json::arrayValue);
    for (const auto& i : items)
        a.append(i);
    return a;
}

// strtol-style reading: optional sign, digits; nothing read counts as 0.
int leading_int(const std::string& text) {
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return 0;
    return static_cast<int>(v);
}

std::optional<std::uint32_t> leading_digits(const std::string& text) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > UINT32_MAX)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

Json::Value channel_record(const char* description, const std::string& current, bool use_default) {
    Json::Value r;
    r[json_setting_name] = json_driver_channel;
    r[json_setting_description] = description;
    int index = 16;
    for (int i = 0; i < 17; ++i) {
        r[json_setting_values].append(channels[i]);
        r[json_setting_labels].append(std::to_string(channels[i]) + " MHz");
        if (!use_default && std::to_string(channels[i]) == current)
            index = i;
    }
    r[json_setting_index] = index;
    return r;
}

Json::Value bandwidth_record(const char* description, const std::string& current, bool use_default) {
    Json::Value r;
    r[json_setting_name] = json_driver_bandwidth;
    r[json_setting_description] = description;
    int index = use_default ? 1 : 2;
    for (int i = 0; i < 3; ++i) {
        r[json_setting_values].append(bandwidths[i]);
        r[json_setting_labels].append(std::to_string(bandwidths[i]) + " MHz");
        if (!use_default && std::to_string(bandwidths[i]) == current)
            index = i;
    }
    r[json_setting_index] = index;
    return r;
}

} // namespace

ConnectionDriverSilvus::~ConnectionDriverSilvus() { stop(); }

bool ConnectionDriverSilvus::request(const std::string& method, const Json::Value& params, Json::Value* reply,
                                     const std::string& ip, std::chrono::seconds request_timeout) const {
    if (_should_exit)
        return false;
    try {
        Json::Value body;
        body["jsonrpc"] = "2.0";
        body["method"] = method;
        body["id"] = method;
        if (!params.empty())
            body["params"] = params;
        const std::string address = ip.empty() ? get_radio_ip() : ip;
        Json::Value logged = body;
        if (method == "enc_key" && logged.isMember("params"))
            logged["params"] = "********";
        VL_DEBUG("Sending request: {} {}", address, json_to_string(logged, false));
        auto future = net::http::request(net::http::Method::post, net::Endpoint(net::SocketAddress(address, 80), "/streamscape_api"),
                                         {{net::http::FieldType::content_type, "application/json"}},
                                         json_to_string(body, false),
                                         // Not waited for (the flash write) is not abandoned: the
                                         // exchange still runs to its end in the background.
                                         request_timeout.count() > 0 ? request_timeout : silvus_request_timeout);
        const auto deadline = std::chrono::steady_clock::now() + request_timeout;
        while (true) {
            if (std::chrono::steady_clock::now() >= deadline) {
                VL_DEBUG("Request timeout");
                return false;
            }
            if (_should_exit)
                return false;
            if (future.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready)
                break;
        }
        const net::http::Response response = future.get();
        if (response.status_code <= 399 && !response.response.empty()) {
            Json::Value parsed;
            if (string_to_json(response.response, &parsed) && parsed.isObject() && parsed.isMember("result")) {
                if (reply)
                    *reply = parsed["result"];
                return true;
            }
            VL_DEBUG("Request error: {}", loggable_text(response.response));
            return false;
        }
        VL_DEBUG("Request error: {}", response.status_code);
        return false;
    } catch (const std::exception& e) {
        VL_DEBUG("Caught exception: {}", e.what());
        return false;
    }
}

std::string ConnectionDriverSilvus::get_local_ip() const {
    const std::string ip = get_ip();
    if (!ip.empty())
        return get_preferred_source_address(ip);
    for (const char* prefix : default_prefixes) {
        const std::string local = get_preferred_source_address(prefix);
        if (!local.empty())
            return local;
    }
    return {};
}

std::string ConnectionDriverSilvus::get_radio_ip() const {
    const std::string ip = get_ip();
    if (!ip.empty())
        return ip;
    const std::string local = get_local_ip();
    const auto parts = split(local, '.');
    if (parts.size() != 4)
        return local;
    int b = 0;
    try {
        b = std::stoi(parts[1]);
    } catch (const std::exception&) {
        return local;
    }
    return parts[0] + "." + std::to_string(b <= 15 ? 0 : b - 16) + "." + parts[2] + "." + parts[3];
}

void ConnectionDriverSilvus::load_custom_settings() {
    const char* v = std::getenv("CONN_MAN_SILVUS_MAX_TX_POWER_EN");
    add_custom_setting(json_driver_max_tx_power_en, v ? v : "0");
}

void ConnectionDriverSilvus::reset_last_settings() {
    std::lock_guard lock(_configure_mutex);
    _cfg_encryption_key.clear();
    _cfg_channel.clear();
    _cfg_tx_power.clear();
    _cfg_network_id.clear();
}

bool ConnectionDriverSilvus::init(const Json::Value& configuration) {
    if (!ConnectionDriver::init(configuration))
        return false;
    factory_settings::warn_if_factory_secret("Driver " + name(), configuration);
    auto flag = [&](const std::string& key) {
        const Json::Value& v = member(configuration, key);
        return v.isBool() && v.asBool();
    };
    _battery_present = flag(json_driver_battery);
    _beacon_present = flag(json_driver_beacon);
    _report_extended_telemetry = flag(json_driver_extended_telemetry);
    load_custom_settings();
    _should_exit = false;
    _worker_thread = std::thread([this] { run_worker("worker", [this] { worker(); }); });
    return true;
}

void ConnectionDriverSilvus::stop() {
    _should_exit = true;
    {
        std::lock_guard lock(_exit_thread_mutex);
    }
    _cv_exit_thread.notify_all();
    if (_worker_thread.joinable() && _worker_thread.get_id() != std::this_thread::get_id())
        _worker_thread.join();
}

bool ConnectionDriverSilvus::configure(const Json::Value& configuration) {
    // A new radio address restarts the worker. It is stopped before the mutex is
    // taken: the worker itself takes the mutex for its connection sequence.
    if (has_member(configuration, json_driver_ip) && text_of(member(configuration, json_driver_ip)) != get_ip()) {
        VL_INFO("Configuring Silvus Radio with configuration: {}", json_to_string_obf(configuration, false));
        stop();
        if (connected())
            report_status(DriverStatusEnum::NOT_CONNECTED);
        Json::Value merged = read_configuration();
        if (!merged.isObject())
            merged = Json::Value(Json::objectValue);
        for (const auto& name : configuration.getMemberNames())
            merged[name] = configuration[name];
        std::lock_guard lock(_configure_mutex);
        init(merged);
        return true;
    }
    std::lock_guard lock(_configure_mutex);
    return configure_unlocked(configuration);
}

bool ConnectionDriverSilvus::configure_unlocked(const Json::Value& configuration) {
    VL_INFO("Configuring Silvus Radio with configuration: {}", json_to_string_obf(configuration, false));
    if (!connected())
        return false;
    _configuring = true;
    bool result = ConnectionDriver::configure(configuration);
    bool flash = false;
    auto has = [&](const std::string& key) { return has_member(configuration, key); };
    if (has(json_driver_network_id) && text_of(configuration[json_driver_network_id]) != _cfg_network_id) {
        const std::string id = text_of(configuration[json_driver_network_id]);
        VL_INFO("Setting network id to {}", id);
        if (request("nw_name", array_of({id}), nullptr, "", silvus_request_timeout)) {
            _cfg_network_id = id;
            flash = true;
        } else {
            VL_ERROR("Failed to set network id");
            result = false;
        }
    }
    const std::string method = has(json_driver_encryption_method) ? text_of(configuration[json_driver_encryption_method]) : "";
    for (const auto& e : encryptions) {
        if (method != e.name || method == _cfg_encryption_method)
            continue;
        VL_INFO("Setting encryption profile to {}", method);
        if (request("enc_profile", array_of({e.code, e.bits}), nullptr, "", silvus_request_timeout)) {
            _cfg_encryption_method = method;
            flash = true;
        } else {
            VL_ERROR("Failed to set encryption profile");
            result = false;
        }
        break;
    }
    if (has(json_driver_encryption_key) && text_of(configuration[json_driver_encryption_key]) != _cfg_encryption_key) {
        const std::string key = text_of(configuration[json_driver_encryption_key]);
        VL_INFO("Setting encryption key to {}", "********");
        if (request("enc_key", array_of({key}), nullptr, "", silvus_request_timeout)) {
            _cfg_encryption_key = key;
            flash = true;
        } else {
            VL_ERROR("Failed to set encryption key");
            result = false;
        }
    }
    const bool channel_changed = has(json_driver_channel) && text_of(configuration[json_driver_channel]) != _cfg_channel;
    const bool bandwidth_changed =
        has(json_driver_bandwidth) && text_of(configuration[json_driver_bandwidth]) != _cfg_bandwidth;
    if (channel_changed || bandwidth_changed) {
        const std::string channel = has(json_driver_channel) ? text_of(configuration[json_driver_channel]) : _cfg_channel;
        const std::string bandwidth =
            has(json_driver_bandwidth) ? text_of(configuration[json_driver_bandwidth]) : _cfg_bandwidth;
        VL_INFO("Setting frequency to {} and bandwidth to {}", channel, bandwidth);
        if (request("freq_bw", array_of({channel, bandwidth}), nullptr, "", silvus_request_timeout)) {
            _cfg_channel = channel;
            _cfg_bandwidth = bandwidth;
        } else {
            VL_ERROR("Failed to set bandwidth and frequency");
            result = false;
        }
    }
    if (has(json_driver_tx_power) && text_of(configuration[json_driver_tx_power]) != _cfg_tx_power) {
        const std::string power = text_of(configuration[json_driver_tx_power]);
        VL_INFO("Setting tx power to {}", power);
        if (request("power_dBm", array_of({power}), nullptr, "", silvus_request_timeout))
            _cfg_tx_power = power;
        else
            VL_ERROR("Failed to set tx power");
    }
    if (has(json_driver_max_tx_power_en)) {
        const std::string v = text_of(configuration[json_driver_max_tx_power_en]);
        VL_INFO("Silvus: setting high power mode to: {}", v);
        _high_power_mode = v == "1";
    }
    if (!result) {
        report_status(DriverStatusEnum::NOT_CONNECTED);
    } else if (flash) {
        VL_INFO("Write to flash");
        request("setenvlinsingle", Json::Value(), nullptr, "", std::chrono::seconds(0));
    }
    _configuring = false;
    return result;
}

bool ConnectionDriverSilvus::silvus_init() {
    std::lock_guard lock(_configure_mutex);
    Json::Value result;
    auto step = [&](const char* method, const Json::Value& params, const char* error) {
        if (request(method, params, &result, "", silvus_request_timeout))
            return true;
        if (error)
            VL_ERROR("{}", error);
        return false;
    };
    if (!step("mcast_xor_disable", array_of({"0"}), nullptr))
        return false;
    report_status(DriverStatusEnum::CONNECTED);
    if (!step("rssi_report_address", array_of({get_local_ip(), std::to_string(_rssi_port)}),
              "Failed to set rssi report address") ||
        !step("rssi_report_period", array_of({"1000"}), "Failed to set rssi report period") ||
        !step("rssi_report_enable", array_of({"1"}), "Failed to enable rssi report") ||
        !step("enc_disable", array_of({"0"}), "Failed to enable encryption") ||
        !step("enc_disable_confirm", array_of({"0"}), "Failed to confirm enable encryption") ||
        !step("enc_key_volatile_disable", array_of({"1"}), "Failed to set enc key volatile disable"))
        return false;
    if (!step("nw_name", Json::Value(), "Failed to get network id."))
        return false;
    _cfg_network_id = text_of(element(result, 0));
    VL_INFO("Got network id: {}", _cfg_network_id);
    if (!step("enc_profile", Json::Value(), "Failed to get encryption profile."))
        return false;
    for (const auto& e : encryptions) {
        if (element(result, 0) == Json::Value(e.code) && element(result, 1) == Json::Value(e.bits)) {
            _cfg_encryption_method = e.name;
            VL_INFO("Got encryption method: {}", _cfg_encryption_method);
            break;
        }
    }
    if (!step("enc_key", Json::Value(), "Failed to get encryption key."))
        return false;
    _cfg_encryption_key = text_of(element(result, 0));
    VL_INFO("Got encryption key: {}", "********");
    if (!step("freq_bw", Json::Value(), "Failed to get channel and bandwidth."))
        return false;
    _cfg_channel = text_of(element(result, 0));
    _cfg_bandwidth = text_of(element(result, 1));
    VL_INFO("Got channel: {} and bandwidth: {}", _cfg_channel, _cfg_bandwidth);
    if (!step("power_dBm", Json::Value(), "Failed to get tx power."))
        return false;
    _cfg_tx_power = text_of(element(result, 0));
    VL_INFO("Got tx power: {}", _cfg_tx_power);
    configure_unlocked(get_configuration());
    return true;
}

bool ConnectionDriverSilvus::parse_rssi_report(const unsigned char* message, std::size_t length,
                                               RadioStatusExtensions& out) {
    if (length < 2 || message[0] != 0x13 || message[1] != 0x91)
        return false;
    std::string values[7];
    // Every read stays within the bytes received.
    for (std::size_t p = 1; p <= 108 && p + 2 < length; ++p) {
        if (message[p - 1] != 0x13 || message[p] < 0x88 || message[p] > 0x8E)
            continue;
        const std::size_t n = message[p + 2];
        if (n == 0)
            continue;
        const std::size_t begin = p + 3;
        const std::size_t end = std::min(length, begin + n);
        if (begin < end)
            values[message[p] - 0x88].append(reinterpret_cast<const char*>(message + begin), end - begin);
    }
    const int s1 = leading_int(values[0]);
    const int s2 = leading_int(values[1]);
    const int noise = leading_int(values[4]);
    const int min = std::min({9999, s1, s2});
    int snr = static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, static_cast<long long>(min) - noise)));
    if (snr < 10)
        compute_sync_snr_db(leading_int(values[5]), leading_int(values[6]), snr);
    out._rssi = min < 900 ? min : 0;
    out._rssi1 = s1;
    out._rssi2 = s2;
    out._snr = snr;
    out._noise = noise;
    return true;
}

void ConnectionDriverSilvus::compute_sync_snr_db(int sync_signal, int sync_noise, int& snr) {
    const double z = (static_cast<double>(sync_noise) - sync_signal) / 51.0;
    const double ratio = z != 0.0 ? (sync_signal - 12.0 * z) / (64.0 * z) : 0.0;
    // Equal powers, or a ratio that is not positive, have no logarithm: no SNR.
    if (!(ratio > 0.0) || !std::isfinite(ratio)) {
        snr = 0;
        return;
    }
    const double db = std::floor(10.0 * std::log10(ratio));
    snr = db >= INT_MAX ? INT_MAX : db <= INT_MIN ? INT_MIN : static_cast<int>(db);
}

void ConnectionDriverSilvus::report_rssi_telemetry() {
    const auto& r = _radio_status_extensions;
    Json::Value t;
    t[json_driver_telemetry_rssi] = r._rssi;
    t[json_driver_telemetry_rssi1] = r._rssi1;
    t[json_driver_telemetry_rssi2] = r._rssi2;
    t[json_driver_telemetry_snr] = r._snr;
    t[json_driver_telemetry_noise] = r._noise;
    {
        std::lock_guard lock(_configure_mutex);
        // Values the radio has not told yet are left out.
        auto number = [&](const char* key, const std::string& text) {
            try {
                std::size_t used = 0;
                const int v = std::stoi(text, &used);
                t[key] = v;
            } catch (const std::exception&) {
            }
        };
        number(json_driver_telemetry_frequency.c_str(), _cfg_channel);
        number(json_driver_telemetry_bandwidth.c_str(), _cfg_bandwidth);
        number(json_driver_telemetry_txpower.c_str(), _cfg_tx_power);
        t[json_driver_telemetry_network_id] = _cfg_network_id;
    }
    report_telemetry(json_to_string(t, false));
}

Json::Value ConnectionDriverSilvus::query_battery() const {
    Json::Value result;
    if (!request("battery_percent", Json::Value(), &result, "", silvus_request_timeout))
        return Json::Value();
    const auto v = leading_digits(text_of(element(result, 0)));
    if (!v)
        return Json::Value();
    Json::Value t;
    t[json_driver_telemetry_battery_percentage] = *v;
    return t;
}

Json::Value ConnectionDriverSilvus::query_temperature() const {
    Json::Value result;
    if (!request("read_current_temperature", Json::Value(), &result, "", silvus_request_timeout))
        return Json::Value();
    const auto v = leading_digits(text_of(element(result, 0)));
    if (!v)
        return Json::Value();
    Json::Value t;
    t[json_driver_telemetry_rssi] = _radio_status_extensions._rssi;
    t[json_driver_telemetry_snr] = _radio_status_extensions._snr;
    t[json_driver_telemetry_temperature] = static_cast<int>(static_cast<std::int16_t>(*v & 0xFFFF));
    return t;
}

Json::Value ConnectionDriverSilvus::query_gps(const std::string& ip, const char* prefix, bool* ended) const {
    Json::Value t;
    if (ended)
        *ended = false;
    const std::string p = prefix;
    Json::Value result;
    bool altitude = false;
    if (request("gps_mode", Json::Value(), &result, ip, silvus_request_timeout)) {
        const std::string mode = text_of(element(result, 0));
        if (mode == "locked-3d") {
            t[p + "gps_status"] = 2;
            altitude = true;
        } else if (mode == "locked-2d") {
            t[p + "gps_status"] = 1;
        } else {
            t[p + "gps_status"] = 0;
            if (ended)
                *ended = true;
            return t;
        }
    }
    try {
        if (request("gps_coordinates", Json::Value(), &result, ip, silvus_request_timeout)) {
            t[p + "gps_lat"] = std::stod(text_of(element(result, 0)));
            t[p + "gps_lon"] = std::stod(text_of(element(result, 1)));
            if (altitude)
                t[p + "gps_alt"] = std::stod(text_of(element(result, 2)));
        }
    } catch (const std::exception& e) {
        VL_WARN("Caught exception: {}", e.what());
        if (ended)
            *ended = true;
    }
    return t;
}

Json::Value ConnectionDriverSilvus::query_beacon() {
    auto usable = [](const Json::Value& r) { return !text_of(element(r, 0)).empty(); };
    Json::Value result;
    if (_nodeid_self.empty()) {
        if (!request("nodeid", Json::Value(), &result, "", silvus_request_timeout) || !usable(result))
            return Json::Value();
        _nodeid_self = text_of(element(result, 0));
        VL_INFO("NodeID Dudaro: {}", _nodeid_self);
    }
    Json::Value tof;
    if (!request("current_tof", Json::Value(), &tof, "", silvus_request_timeout) || !usable(tof))
        return Json::Value();
    Json::Value net;
    const bool have_net = request("network_status", Json::Value(), &net, "", silvus_request_timeout);
    Json::Value t;
    try {
        // A trailing partial triple would mix its id with the previous beacon's
        // values: it is left out.
        for (Json::ArrayIndex i = 0; i + 2 < tof.size(); i += 3) {
            const int id = std::stoi(text_of(element(tof, i)));
            t[json_driver_telemetry_beacon_id] = id;
            t[json_driver_telemetry_beacon_distance] = std::stod(text_of(element(tof, i + 1))) * 299792458.0;
            t[json_driver_telemetry_beacon_delay] = std::stod(text_of(element(tof, i + 2)));
            const auto parts = split(get_radio_ip(), '.');
            if (parts.size() < 2)
                continue;
            const std::string beacon_ip = parts[0] + "." + parts[1] + "." + std::to_string(id / 256) + "." +
                                          std::to_string(id % 256);
            bool linked = false;
            if (have_net)
                for (Json::ArrayIndex j = 0; j + 2 < net.size(); j += 3)
                    if (text_of(element(net, j)) == _nodeid_self && element(net, j + 1) == element(tof, i)) {
                        t[json_driver_telemetry_beacon_link_quality] = std::stoi(text_of(element(net, j + 2)));
                        linked = true;
                    }
            if (linked) {
                // A beacon without a fix, or with a position that does not read,
                // ends the query with what it has.
                bool ended = false;
                const Json::Value gps = query_gps(beacon_ip, "beacon_", &ended);
                for (const auto& name : gps.getMemberNames())
                    t[name] = gps[name];
                if (ended)
                    return t;
            }
        }
    } catch (const std::exception& e) {
        VL_WARN("Caught exception: {}", e.what());
    }
    return t;
}

void ConnectionDriverSilvus::worker() {
    set_thread_name("Worker" + name());
    VL_INFO("Starting ConnectionDriverSilvus worker thread.");
    int sock = -1;
    int skip = 0;
    const auto now0 = std::chrono::steady_clock::now();
    auto last_rssi = now0 - silvus_rssi_report_interval;
    auto last_battery = now0, last_temp = now0, last_beacon = now0, last_gps = now0;
    auto close_socket = [&] {
        if (sock >= 0)
            ::close(sock);
        sock = -1;
    };
    while (true) {
        if (_should_exit) {
            close_socket();
            report_status(DriverStatusEnum::NOT_CONNECTED);
            return;
        }
        bool receive = false;
        if (skip > 0) {
            --skip;
        } else {
            const bool answered = can_ping(get_radio_ip(), 100);
            if (answered && connected()) {
                receive = true;
            } else if (answered) {
                close_socket();
                if (silvus_init())
                    report_status(DriverStatusEnum::CONNECTED);
                else {
                    report_status(DriverStatusEnum::CONFIGURATION_ERROR);
                    skip = 10;
                }
                receive = connected();
            } else if (connected()) {
                reset_last_settings();
                report_status(DriverStatusEnum::NOT_CONNECTED);
                receive = connected();
            }
        }
        if (receive) {
            if (sock < 0) {
                // Reports are taken on this station's address on the radio network only.
                sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                if (sock < 0) {
                    VL_ERROR("Cannot open socket");
                } else {
                    const int one = 1;
                    timeval tv{0, 200000};
                    sockaddr_in addr{};
                    addr.sin_family = AF_INET;
                    addr.sin_port = htons(_rssi_port);
                    const std::string local = get_local_ip();
                    if (setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
                        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
                        VL_ERROR("Error in setsockopt");
                        close_socket();
                    } else if (inet_pton(AF_INET, local.c_str(), &addr.sin_addr) != 1 ||
                               bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
                        VL_ERROR("Socket bind error");
                        close_socket();
                    }
                }
            }
            if (sock >= 0) {
                unsigned char buffer[255];
                std::size_t got = 0;
                const std::string radio = get_radio_ip();
                while (!_should_exit) {
                    unsigned char datagram[255];
                    sockaddr_in from{};
                    socklen_t len = sizeof from;
                    const ssize_t n = recvfrom(sock, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &len);
                    if (n <= 0)
                        break;
                    char source[INET_ADDRSTRLEN] = {};
                    inet_ntop(AF_INET, &from.sin_addr, source, sizeof source);
                    if (radio != source)
                        continue; // not from our radio
                    std::memcpy(buffer, datagram, static_cast<std::size_t>(n));
                    got = static_cast<std::size_t>(n);
                }
                if (got && parse_rssi_report(buffer, got, _radio_status_extensions) &&
                    std::chrono::steady_clock::now() - last_rssi >= silvus_rssi_report_interval) {
                    report_rssi_telemetry();
                    last_rssi = std::chrono::steady_clock::now();
                }
            }
        }
        if (_should_exit || _configuring)
            continue;
        if (receive || connected()) {
            const auto now = std::chrono::steady_clock::now();
            auto send = [&](const Json::Value& v) {
                if (!v.isNull())
                    report_telemetry(json_to_string(v, false));
            };
            if (_battery_present && now - last_battery >= silvus_battery_soc_report_interval) {
                send(query_battery());
                last_battery = std::chrono::steady_clock::now();
            }
            if (_report_extended_telemetry && now - last_temp >= silvus_temp_report_interval) {
                send(query_temperature());
                last_temp = std::chrono::steady_clock::now();
            }
            if (_beacon_present && now - last_beacon >= silvus_beacon_report_interval) {
                send(query_beacon());
                last_beacon = std::chrono::steady_clock::now();
            }
            if (now - last_gps >= silvus_gps_report_interval) {
                const Json::Value gps = query_gps("", "");
                send(gps.empty() ? Json::Value() : gps);
                last_gps = std::chrono::steady_clock::now();
            }
        }
        std::unique_lock lock(_exit_thread_mutex);
        _cv_exit_thread.wait_for(lock, _period, [this] { return _should_exit.load(); });
    }
}

Json::Value ConnectionDriverSilvus::connection_settings() {
    std::lock_guard lock(_configure_mutex);
    Json::Value list(Json::arrayValue);
    list.append(channel_record("Channel", _cfg_channel, false));
    list.append(bandwidth_record("Bandwidth", _cfg_bandwidth, false));
    Json::Value power;
    power[json_setting_name] = json_driver_tx_power;
    power[json_setting_description] = "TX Power";
    power[json_setting_allow_local] = true;
    const int top = _high_power_mode ? 40 : 36;
    int index = 20;
    for (int dbm = 10; dbm <= top; ++dbm) {
        power[json_setting_values].append(Json::UInt(dbm));
        char label[64];
        std::snprintf(label, sizeof label, "%02d dBm - %s W", dbm, power_watts(dbm).c_str());
        power[json_setting_labels].append(label);
        if (std::to_string(dbm) == _cfg_tx_power)
            index = dbm - 10;
    }
    power[json_setting_index] = index;
    list.append(power);
    return list;
}

Json::Value ConnectionDriverSilvus::pairing_settings() {
    Json::Value list;
    if (!string_to_json(static_settings, &list))
        throw std::invalid_argument("Couldn't parse pairing settings!");
    list.append(channel_record("Pairing Channel", "", true));
    list.append(bandwidth_record("Pairing Bandwidth", "", true));
    Json::Value e;
    e[json_setting_name] = json_driver_encryption_method;
    e[json_setting_description] = "Pairing Encryption Method";
    int index = 2;
    std::string current;
    {
        std::lock_guard lock(_configure_mutex);
        current = _cfg_encryption_method;
    }
    for (int i = 0; i < 4; ++i) {
        e[json_setting_values].append(encryptions[i].name);
        e[json_setting_labels].append(encryptions[i].name);
        if (current == encryptions[i].name)
            index = i;
    }
    e[json_setting_index] = index;
    list.append(e);
    return list;
}
