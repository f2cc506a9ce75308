// Driver instances of the connection manager: adding and removing them while
// running, the background configuration worker, concurrent configuration and the
// association of a remote's links with local instances.
#include <stdexcept>

#include "connection_manager.h"
#include "utility/json_members.h"
#include "utility/json_utils.h"
#include "utility/log.h"
#include "utility/net_utils.h"
#include "utility/thread_guard.h"

namespace {

unsigned local_id_of(const Json::Value& element) { return json_members::uint_of(element[json_driver_local_id]); }

// A setting edited as text, stored with the JSON type the member had: numbers stay
// numbers and booleans booleans where the text reads as one.
Json::Value typed_like(const Json::Value& previous, const std::string& text) {
    try {
        std::size_t used = 0;
        if (previous.isBool()) {
            if (text == "true" || text == "1")
                return true;
            if (text == "false" || text == "0")
                return false;
        } else if (previous.isInt() || previous.isUInt()) {
            const long long n = std::stoll(text, &used);
            if (used == text.size())
                return Json::Value(static_cast<Json::Int64>(n));
        } else if (previous.isDouble()) {
            const double d = std::stod(text, &used);
            if (used == text.size())
                return d;
        }
    } catch (const std::exception&) {
    }
    return text;
}

} // namespace

std::optional<ConnectionManager::DriverId> ConnectionManager::add_driver(const std::string& configuration) {
    Json::Value cfg;
    const bool parsed = string_to_json(configuration, &cfg);
    VL_INFO("add_driver {}", parsed ? json_to_string_obf(cfg, false) : loggable_text(configuration));
    if (!parsed || !cfg.isObject() || !cfg.isMember(json_driver_type))
        return std::nullopt;
    const std::string type = cfg[json_driver_type].asString();
    DriverId id = 0;
    try {
        id = _driver_manager.write()->add_driver(type, cfg);
    } catch (const std::exception& e) {
        VL_ERROR("Error adding driver {}: {}", type, e.what());
        return std::nullopt;
    }
    if (id == 0)
        return std::nullopt;
    cfg[json_driver_local_id] = id;
    {
        auto stored = _configuration.write();
        if (!(*stored).isObject())
            *stored = Json::Value(Json::objectValue);
        (*stored)[json_drivers].append(cfg);
    }
    register_callbacks_to_all_data_links();
    return id;
}

bool ConnectionManager::remove_driver(const DriverId& id) {
    std::lock_guard lock(_configure_thread_mutex);
    _remove_driver_set.insert(id);
    _pending_configuration.erase(id);
    start_configure_thread();
    return true;
}

void ConnectionManager::configure_drivers_in_background(const DriverId& id, const Json::Value& cfg) {
    std::lock_guard lock(_configure_thread_mutex);
    Json::Value& queued = _pending_configuration[id];
    if (!queued.isObject())
        queued = Json::Value(Json::objectValue);
    copy_contents(cfg, queued);
    start_configure_thread();
}

void ConnectionManager::start_configure_thread() {
    if (_configure_thread_running)
        return;
    _configure_thread_running = true;
    if (_configure_thread.joinable())
        _configure_thread.join(); // an earlier worker that is ending
    _configure_thread = std::thread([this] {
        if (!utility::run_guarded("Connection manager configuration", [this] { configure_thread_worker(); })) {
            std::lock_guard lock(_configure_thread_mutex);
            _configure_thread_running = false;
        }
    });
}

void ConnectionManager::configure_thread_worker() {
    while (true) {
        if (_should_exit) {
            std::lock_guard lock(_configure_thread_mutex);
            _configure_thread_running = false;
            return;
        }
        bool removal = false;
        DriverId id = 0;
        Json::Value configuration;
        {
            std::lock_guard lock(_configure_thread_mutex);
            if (!_remove_driver_set.empty()) {
                removal = true;
                id = *_remove_driver_set.begin();
                _remove_driver_set.erase(_remove_driver_set.begin());
            } else if (!_pending_configuration.empty()) {
                id = _pending_configuration.begin()->first;
                configuration = _pending_configuration.begin()->second;
                _pending_configuration.erase(_pending_configuration.begin());
            } else {
                _configure_thread_running = false;
                return;
            }
        }
        try {
            if (removal) {
                auto stored = _configuration.write();
                Json::Value& drivers = (*stored)[json_drivers];
                if (!drivers.isArray())
                    continue;
                for (Json::ArrayIndex i = 0; i < drivers.size(); ++i) {
                    if (local_id_of(drivers[i]) != id)
                        continue;
                    VL_INFO("remove_driver {}", id);
                    Json::Value removed;
                    drivers.removeIndex(i, &removed);
                    _driver_manager.write()->erase(id);
                    break;
                }
            } else {
                auto manager = _driver_manager.read();
                manager->at(id).configure(configuration);
            }
        } catch (const std::exception&) {
            // an id without instance: nothing to do
        }
    }
}

std::string ConnectionManager::data_link_configuration(const DriverId& driver_id) const {
    auto stored = _configuration.read();
    for (const auto& element : (*stored)[json_drivers])
        if (element.isObject() && element.isMember(json_driver_local_id) && local_id_of(element) == driver_id)
            return json_to_string(element, false);
    throw std::runtime_error("Driver with id \"" + std::to_string(driver_id) + "\" not found");
}

std::string ConnectionManager::get_all_driver_instance_configurations() const {
    auto stored = _configuration.read();
    return json_to_string((*stored)[json_drivers], false);
}

bool ConnectionManager::configure_drivers(const Json::Value& settings, std::chrono::seconds& reconnect_timeout,
                                          const std::string& section) {
    std::vector<std::pair<unsigned int, Json::Value>> list;
    for (const auto& element : settings[json_drivers]) {
        if (!element.isObject() || !element.isMember(json_driver_local_id) || element[json_driver_local_id].isNull())
            continue;
        Json::Value flat(Json::objectValue);
        for (const auto& name : element.getMemberNames())
            if (!element[name].isObject() && name != json_driver_ip)
                flat[name] = element[name];
        if (!section.empty() && element[section].isObject())
            copy_contents(element[section], flat);
        if (element[json_section_local].isObject())
            copy_contents(element[json_section_local], flat);
        list.emplace_back(local_id_of(element), flat);
    }
    std::chrono::seconds largest{0};
    bool result = false;
    {
        auto manager = _driver_manager.read();
        result = manager->configure_many(list, _timings.driver_configure_timeout, largest);
    }
    // Never below the floor of 30 s, except where a shorter floor is set for tests.
    reconnect_timeout = largest > std::chrono::seconds(30) ? largest : _timings.minimum_reconnect_timeout;
    return result;
}

bool ConnectionManager::set_instance_pairing_setting_values(const DriverId& id,
                                                            const std::map<std::string, std::string>& settings) {
    Json::Value flat(Json::objectValue);
    bool changed = false;
    {
        auto stored = _configuration.write();
        Json::Value* element = nullptr;
        for (auto& e : (*stored)[json_drivers])
            if (e.isObject() && local_id_of(e) == id)
                element = &e;
        if (!element)
            return false;
        bool touches_ip_or_password = false;
        for (const auto& [name, value] : settings) {
            if (element->isMember(name) && !(*element)[name].isObject()) {
                (*element)[name] = typed_like((*element)[name], value);
                changed = true;
            }
            Json::Value& pairing = (*element)[json_section_pairing];
            if (pairing.isObject() && pairing.isMember(name)) {
                VL_INFO("set_instance_pairing_setting_value {} {} {}", id, name, mask_if_secret(name, value));
                pairing[name] = typed_like(pairing[name], value);
                changed = true;
                if (name == json_driver_ip || name == json_driver_password)
                    touches_ip_or_password = true;
            }
        }
        if (!changed)
            return false;
        for (const auto& name : element->getMemberNames()) {
            if ((*element)[name].isObject())
                continue;
            if (!touches_ip_or_password && (name == json_driver_ip || name == json_driver_password))
                continue;
            flat[name] = (*element)[name];
        }
        if ((*element)[json_section_pairing].isObject())
            copy_contents((*element)[json_section_pairing], flat);
        configure_drivers_in_background(id, flat);
    }
    return changed;
}

std::vector<ConnectionManager::DriverId> ConnectionManager::associate_driver_id(const Json::Value& driver_config) const {
    std::vector<DriverId> ids;
    if (!driver_config.isObject())
        return ids;
    std::string local_ip = driver_config[json_local_ip].isString() ? driver_config[json_local_ip].asString() : "";
    if (local_ip.empty())
        local_ip = get_preferred_source_address(driver_config[json_remote_ip].isString()
                                                    ? driver_config[json_remote_ip].asString()
                                                    : std::string());
    if (local_ip.empty())
        return ids;
    const std::string type = driver_config[json_driver_type].isString() ? driver_config[json_driver_type].asString() : "";
    auto manager = _driver_manager.read();
    for (const auto id : manager->ids()) {
        const ConnectionDriver& d = manager->at(id);
        if (d.type() == type && d.get_local_ip() == local_ip)
            ids.push_back(id);
    }
    return ids;
}

void ConnectionManager::associate_drivers(Json::Value& config) const {
    if (!config.isMember(json_drivers)) {
        VL_WARN("Couldn't find drivers section in config: {}", json_to_string_obf(config, false));
        return;
    }
    for (auto& element : config[json_drivers]) {
        const auto ids = associate_driver_id(element);
        if (ids.empty())
            VL_WARN("Couldn't associate driver to config: {}", json_to_string_obf(element, false));
        else
            element[json_driver_local_id] = ids.front();
    }
}

void ConnectionManager::try_associate_drivers() {
    std::lock_guard lock(_paired_map_mutex);
    for (auto& [name, record] : _paired_remote_configs)
        associate_drivers(record);
}

ConnectionManager::DriverId ConnectionManager::get_driver_local_id(const Json::Value& driver_config) {
    const DriverId id = driver_config.isMember(json_driver_local_id) ? local_id_of(driver_config) : 0u;
    {
        auto manager = _driver_manager.read();
        if (manager->contains(id))
            return id;
    }
    const auto ids = associate_driver_id(driver_config);
    return ids.empty() ? id : ids.front();
}

bool ConnectionManager::should_report_wired_status(const DriverId& driver_id) {
    auto manager = _driver_manager.read();
    return manager->at(driver_id).should_report_wired_status();
}
