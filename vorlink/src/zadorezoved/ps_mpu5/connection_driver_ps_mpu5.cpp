#include "ps_mpu5/connection_driver_ps_mpu5.h"

#include <cmath>
#include <map>
#include <sstream>

#include "utility/factory_settings.h"
#include "utility/json_members.h"
#include "utility/json_utils.h"
#include "utility/log.h"
#include "utility/net_utils.h"

namespace ps_mpu5 {

namespace {
std::string fixed(double v, int decimals) {
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(decimals);
    s << v;
    return s.str();
}
} // namespace

ConnectionDriverPsMpu5::ConnectionDriverPsMpu5()
    : _socket(std::make_unique<net::SecureWebsocket>(_socket_operation_timeout, _socket_idle_timeout)),
      _state_machine(state::Disconnected(*this), state::Connected(*this), state::Waiting(std::chrono::seconds(5))) {}

ConnectionDriverPsMpu5::~ConnectionDriverPsMpu5() {
    try {
        auto machine = _state_machine.write();
        machine->handle(event::Disconnect{});
    } catch (const std::exception& e) {
        VL_ERROR("Exception in destructor: {}", e.what());
    }
    try {
        exit_promise_.set_value();
    } catch (const std::future_error&) {
    }
    if (_worker_thread.joinable())
        _worker_thread.join();
}

net::TlsTrust ConnectionDriverPsMpu5::trust() const {
    const Json::Value cfg = read_configuration();
    auto text = [&](const char* key, const char* installed) {
        const Json::Value& v = json_members::member(cfg, key);
        return v.isString() ? v.asString() : factory_settings::get(installed, "");
    };
    net::TlsTrust t;
    t.ca_file = text("tls_ca_file", "psmpu5_ca_file");
    t.sha256_fingerprint = text("tls_certificate_sha256", "psmpu5_certificate_sha256");
    return t;
}

bool ConnectionDriverPsMpu5::init(const Json::Value& configuration) {
    if (!ConnectionDriver::init(configuration))
        return false;
    factory_settings::warn_if_factory_secret("Driver " + name(), configuration);
    if (get_ip().empty())
        set_ip(_default_host);
    exit_promise_ = std::promise<void>();
    _worker_thread = std::thread(&ConnectionDriverPsMpu5::worker, this, exit_promise_.get_future());
    return true;
}

void ConnectionDriverPsMpu5::worker(std::future<void> exit_future) {
    set_thread_name("Worker" + name());
    run_worker("worker", [&] {
        while (true) {
            {
                auto machine = _state_machine.write();
                machine->handle(event::Update{});
            }
            {
                auto machine = _state_machine.write();
                if (machine->isInState<state::Disconnected>()) {
                    _socket->set_trust(trust());
                    machine->handle(event::Connect{net::Endpoint(net::SocketAddress(get_ip(), 443), "/")});
                }
            }
            if (exit_future.wait_for(worker_period_) == std::future_status::ready)
                return;
        }
    });
}

bool ConnectionDriverPsMpu5::configure(const Json::Value& configuration) {
    if (!ConnectionDriver::configure(configuration))
        return false;
    if (!is_connected())
        return false;
    if (get_ip().empty())
        set_ip(_default_host);
    // Values come from the station or a peer: anything but an object carries none,
    // and a value is taken as text whatever its kind.
    Json::Value copy = configuration.isObject() ? configuration : Json::Value(Json::objectValue);
    auto text = [](const Json::Value& v) { return v.isString() ? v.asString() : json_to_string(v, false); };
    auto credential = [&](const Json::Value& v) { return v.isNull() ? std::string() : text(v); };
    event::Request::Credentials credentials;
    if (copy.isMember(json_driver_username)) {
        credentials.username = credential(copy[json_driver_username]);
        copy.removeMember(json_driver_username);
    }
    if (copy.isMember(json_driver_password)) {
        credentials.password = credential(copy[json_driver_password]);
        copy.removeMember(json_driver_password);
    }
    Settings settings;
    for (const auto& member : copy.getMemberNames())
        if (_supported_settings.count(member))
            settings.emplace_back(member, text(copy[member]));
    event::Request request(event::Request::Type::set, settings, credentials);
    {
        auto machine = _state_machine.write();
        machine->handle(request);
    }
    if (!request.error.empty()) {
        VL_WARN("Failed to configure radio with error: {}", request.error);
        return false;
    }
    return true;
}

Json::Value ConnectionDriverPsMpu5::connection_settings() {
    Settings asked;
    for (const auto& name : _supported_settings)
        asked.emplace_back(name);
    event::Request request(event::Request::Type::get, asked);
    {
        auto machine = _state_machine.write();
        machine->handle(request);
    }
    if (!request.error.empty()) {
        VL_ERROR("Couldn't get requested settings with error: {}", request.error);
        return Json::Value();
    }
    std::map<std::string, std::string> values;
    for (const auto& s : request.settings)
        values[s.name] = s.value;
    // The radio's answer is outside data: a value that does not read as a number
    // gives no settings rather than an exception on the caller's thread.
    RadioDatabase::Bandwidth bandwidth = 0;
    RadioDatabase::Frequency frequency = 0;
    float tx_power = 0;
    try {
        bandwidth = static_cast<RadioDatabase::Bandwidth>(std::stoi(values[json_driver_bandwidth]));
        frequency = static_cast<RadioDatabase::Frequency>(std::stoi(values[json_driver_channel]));
        tx_power = std::stof(values[json_driver_tx_power]);
    } catch (const std::exception&) {
        VL_ERROR("Couldn't read the radio's bandwidth, channel and transmit power");
        return Json::Value();
    }
    auto entry = [](const char* name, const char* description, const auto& list, auto current, auto label) {
        Json::Value e;
        e[json_setting_name] = name;
        e[json_setting_description] = description;
        if (list.empty()) {
            e[json_setting_values] = Json::Value();
            e[json_setting_labels] = Json::Value();
            e[json_setting_index] = 0;
            return e;
        }
        Json::Value values(Json::arrayValue), labels(Json::arrayValue);
        int index = static_cast<int>(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            values.append(Json::UInt(list[i]));
            labels.append(label(list[i]));
            if (list[i] == current && index == static_cast<int>(list.size()))
                index = static_cast<int>(i);
        }
        e[json_setting_values] = values;
        e[json_setting_labels] = labels;
        e[json_setting_index] = index;
        return e;
    };
    auto mhz = [](std::uint32_t v) { return std::to_string(v) + " MHz"; };
    std::vector<RadioDatabase::Bandwidth> bandwidths;
    std::vector<RadioDatabase::Frequency> frequencies;
    try {
        bandwidths = _radio_database.select_bandwidths(frequency, bandwidth);
    } catch (const std::exception&) {
    }
    try {
        frequencies = _radio_database.select_frequencies(frequency, bandwidth);
    } catch (const std::exception&) {
    }
    Json::Value result(Json::arrayValue);
    result.append(entry("bandwidth", "Bandwidth", bandwidths, bandwidth, mhz));
    result.append(entry("channel", "Frequency", frequencies, frequency, mhz));

    Json::Value power;
    power[json_setting_name] = json_driver_tx_power;
    power[json_setting_description] = "TX Power";
    Json::Value power_values(Json::arrayValue), labels(Json::arrayValue);
    int index = 34;
    for (int i = 0; i < 34; ++i) {
        const float p = static_cast<float>(165 + 5 * i) / 10.0f;
        power_values.append(fixed(p, 1));
        labels.append(fixed(static_cast<double>(p) + 4.77, 2) + " dBm");
        if (p == tx_power && index == 34)
            index = i;
    }
    power[json_setting_values] = power_values;
    power[json_setting_labels] = labels;
    power[json_setting_index] = index;
    power[json_setting_allow_local] = true;
    result.append(power);
    return result;
}

Json::Value ConnectionDriverPsMpu5::pairing_settings() {
    Json::Value result;
    if (!string_to_json(static_settings, &result))
        throw std::invalid_argument("Parsing pairing settings failed!");
    if (is_connected()) {
        const Json::Value live = connection_settings();
        for (const auto& e : live)
            result.append(e);
    }
    return result;
}

} // namespace ps_mpu5
