// Pairing, connecting, disconnecting, unpairing and reconfiguring remotes.
#include "connection_manager_master.h"
#include "openssl_facade/openssl_rand.h"
#include "utility/json_members.h"
#include "utility/json_utils.h"
#include "utility/log.h"
#include "utility/net_utils.h"

using json_members::text_of;
using json_members::uint_of;


void ConnectionManagerMaster::clear_pairing_state() {
    std::lock_guard lock(_mutex);
    _auto_pair_to.clear();
    _pairing_active = false;
    _stop_pairing = true;
    _valid_sources.clear();
}

void ConnectionManagerMaster::clear_pairing_map() {
    std::lock_guard lock(_pairing_map_mutex);
    _pairing_map.clear();
}

void ConnectionManagerMaster::enter_pairing_mode() {
    clear_pairing_state();
    bool had = false;
    {
        std::lock_guard lock(_pairing_map_mutex);
        had = !_pairing_map.empty();
        _pairing_map.clear();
    }
    if (had)
        trigger_pairing_list_changed();
    stop_connecting("");
    _pairing_active = true;
    {
        auto manager = driver_manager().read();
        for (const auto id : manager->ids())
            manager->at(id).exit_preconfigured_mode();
    }
    next_state();
}

void ConnectionManagerMaster::stop_pairing() {
    clear_pairing_state();
    next_state();
}

std::vector<std::string> ConnectionManagerMaster::get_pairing_list() {
    std::lock_guard lock(_pairing_map_mutex);
    std::vector<std::string> names;
    for (const auto& [name, candidate] : _pairing_map)
        if (!candidate.expired)
            names.push_back(name);
    return names;
}

void ConnectionManagerMaster::pair_to(const std::string& name, bool skip_config) {
    {
        std::lock_guard lock(_mutex);
        if (_auto_pair_to == name)
            return;
        VL_INFO("Pairing to {}", name);
        _auto_pair_to = name;
        _skip_pair_config = skip_config;
    }
    if (!skip_config)
        report_status(ConnectionStatusEnum::PAIRING, name);
    next_state();
}

std::list<std::string> ConnectionManagerMaster::autoconnecting_remotes(bool include_connected) {
    std::list<std::string> result;
    for (const auto& name : get_paired_list()) {
        const bool all = is_connected_to_all_drivers(name);
        const bool autoconnect = is_autoconnect_enabled_for(name);
        if (include_connected ? (all || autoconnect) : (!all && autoconnect))
            result.push_back(name);
    }
    std::string auto_pair_to;
    {
        std::lock_guard lock(_mutex);
        auto_pair_to = _auto_pair_to;
    }
    if (!auto_pair_to.empty() && (include_connected || !is_connected_to(auto_pair_to)))
        result.push_front(auto_pair_to);
    return result;
}

bool ConnectionManagerMaster::driver_usable(const DriverId& id) const {
    auto manager = driver_manager().read();
    if (!manager->contains(id))
        return false;
    const auto s = manager->at(id).status();
    return s == DriverStatusEnum::CONNECTED || s == DriverStatusEnum::CONFIGURING;
}

bool ConnectionManagerMaster::send_connection_request(const std::string& name) {
    Json::Value info;
    {
        std::lock_guard lock(_pairing_map_mutex);
        auto it = _pairing_map.find(name);
        if (it != _pairing_map.end())
            info = it->second.info;
    }
    if (!info.isNull()) {
        if (!is_paired_to(name)) {
            std::lock_guard lock(_mutex);
            _auto_pair_to = name;
        }
        for (auto& entry : info[json_drivers])
            if (entry.isObject())
                entry[json_driver_local_id] = get_driver_local_id(entry);
        configure_drivers(peer_settings_to_apply(info), _reconnect_timeout, "");
    } else {
        auto paired = find_paired_remote_connection_info(name);
        if (!paired) {
            VL_ERROR("Send connect request failed - unknown vehicle: {}", name);
            return false;
        }
        set_paired_autoconnect(name, true);
        info = std::move(*paired);
    }
    const auto carrying = get_connected_drivers(name);
    Json::Value entries(Json::arrayValue);
    bool brings_new = false;
    for (const auto& entry : info[json_drivers]) {
        if (!entry.isObject())
            continue;
        const std::string remote_ip = text_of(entry[json_remote_ip]);
        if (remote_ip.empty())
            continue;
        {
            std::lock_guard lock(_mutex);
            _valid_sources.insert(remote_ip);
        }
        const DriverId id = uint_of(entry[json_driver_local_id]);
        if (!driver_usable(id))
            continue;
        Json::Value connect;
        bool mavlink = false;
        std::string webpage;
        {
            auto manager = driver_manager().read();
            ConnectionDriver& d = manager->at(id);
            connect = d.get_broadcast_info();
            mavlink = d.is_mavlink_enabled();
            webpage = d.get_radio_webpage();
        }
        if (!connect.isObject())
            connect = Json::Value(Json::objectValue);
        connect[json_driver_remote_id] = id;
        connect[json_local_ip] = remote_ip;
        const std::string local_ip = text_of(entry[json_local_ip]);
        connect[json_remote_ip] = local_ip.empty() ? get_preferred_source_address(remote_ip) : local_ip;
        if (!webpage.empty())
            connect[json_driver_gcs_webpage] = webpage;
        if (mavlink)
            if (const auto port = get_mavlink_port(name, id))
                connect[json_driver_mavlink_endpoint] = ":" + std::to_string(*port);
        if (entry.isMember(json_driver_remote_id))
            connect[json_driver_local_id] = entry[json_driver_remote_id];
        entries.append(connect);
        if (std::find(carrying.begin(), carrying.end(), id) == carrying.end())
            brings_new = true;
    }
    if (!brings_new) {
        VL_ERROR("Send connection request failed - no drivers found for remote: {}", name);
        VL_INFO("Trying to associate drivers.");
        try_associate_drivers();
        return false;
    }
    Json::Value request;
    request[json_request] = json_connect;
    request[json_machine_name] = _machine_name;
    request[json_drivers] = entries;
    VL_INFO("Sending connection request to: {}", name);
    VL_DEBUG("{}", json_to_string_obf(request, false));
    if (!_use_aes_encryption)
        VL_WARN("Connection request to {} carries its link keys unencrypted: AES encryption is off", name);
    {
        std::lock_guard lock(_mutex);
        _outstanding_connects[name] = std::chrono::steady_clock::now();
    }
    if (_link_layer)
        for (const auto& entry : info[json_drivers])
            if (entry.isObject() && !text_of(entry[json_remote_ip]).empty())
                send_to(request, text_of(entry[json_remote_ip]));
    return true;
}

void ConnectionManagerMaster::connect_to(const std::string& name) {
    stop_connecting("");
    {
        std::lock_guard lock(_mutex);
        if (_reconfiguring) {
            VL_INFO("connect_to {} called during reconfiguring.", name);
            _reconnect_after_reconfiguration_machine_name = name;
        } else {
            VL_INFO("connect_to {}", name);
        }
    }
    if (set_paired_autoconnect(name, true)) {
        _reconfigure_drivers = true;
        next_state();
    }
}

void ConnectionManagerMaster::stop_connecting(const std::string& name) {
    bool changed = false;
    if (name.empty()) {
        for (const auto& remote : get_paired_list())
            changed = set_paired_autoconnect(remote, false) || changed;
    } else {
        changed = set_paired_autoconnect(name, false);
    }
    if (changed)
        trigger_connected_list_changed();
}

void ConnectionManagerMaster::disconnect_from(const std::string& name) {
    if (!is_paired_to(name)) {
        VL_ERROR("Send disconnect request failed - unknown vehicle: {}", name);
        return;
    }
    if (!is_connected_to(name)) {
        VL_ERROR("Send disconnect request failed - vehicle \"{}\" not connected.", name);
        return;
    }
    VL_INFO("Disconnecting from {}", name);
    {
        std::lock_guard lock(_connected_map_mutex);
        _connected_map.erase(name);
    }
    trigger_connected_list_changed();
    if (_link_layer) {
        Json::Value request;
        request[json_request] = json_disconnect;
        request[json_machine_name] = _machine_name;
        const Json::Value info = find_paired_remote_connection_info(name).value_or(Json::Value());
        for (const auto& entry : info[json_drivers])
            if (entry.isObject())
                send_to(request, text_of(entry[json_remote_ip]));
    }
    set_paired_autoconnect(name, false);
    report_status(ConnectionStatusEnum::DISCONNECTED, name);
}

void ConnectionManagerMaster::unpair_from(const std::string& name) {
    if (is_connected_to(name)) {
        VL_ERROR("Unpair failed - vehicle connected: {}", name);
        return;
    }
    VL_INFO("Unpairing from: {}", name);
    {
        std::lock_guard lock(_mutex);
        _removed_pairings.insert(name);
    }
    remove_paired(name);
}

void ConnectionManagerMaster::use_connection_info(const std::string& connection_info) {
    if (connection_info.empty())
        return;
    Json::Value v;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    const bool parsed = reader->parse(connection_info.data(), connection_info.data() + connection_info.size(), &v, &errors);
    if (parsed && (v.isNull() || v.isObject())) {
        if (v.isNull())
            return;
        if (!v.isMember(json_machine_name) || !v.isMember(json_drivers))
            return;
        if (v[json_machine_name].isString()) {
            const std::string name = v[json_machine_name].asString();
            if (is_paired_to(name))
                return;
            bool changed = false;
            {
                std::lock_guard lock(_pairing_map_mutex);
                auto it = _pairing_map.find(name);
                changed = it == _pairing_map.end() || it->second.expired;
                _pairing_map[name] = PairingInfo{v, false, std::chrono::steady_clock::now()};
            }
            if (changed)
                trigger_pairing_list_changed();
            return;
        }
    }
    // Anything else names an address to advertise this station to.
    {
        std::lock_guard lock(_mutex);
        _valid_sources.insert(connection_info);
    }
    Json::Value response;
    response[json_response] = json_broadcast;
    response[json_machine_name] = _machine_name;
    if (send_to(response, connection_info))
        VL_INFO("Advertising to {}", connection_info);
    else
        VL_ERROR("Advertise send failed");
}

bool ConnectionManagerMaster::reconfigure(const std::string& new_configuration, bool local_only) {
    {
        std::lock_guard lock(_mutex);
        Json::Value parsed;
        if (!string_to_json(new_configuration, &parsed)) {
            VL_ERROR("Error in configuration");
            return false;
        }
        // The configuration's members are looked up by name: other JSON is refused here.
        if (!parsed.isObject()) {
            VL_ERROR("Error in configuration: not a JSON object");
            return false;
        }
        if (parsed[json_drivers].isArray())
            for (auto& entry : parsed[json_drivers])
                if (entry.isObject())
                    entry[json_driver_reconfigure] = true;
        _reconfigure_params = parsed;
        _reconfigure_params_local_only = local_only;
    }
    next_state();
    return true;
}

bool ConnectionManagerMaster::set_vehicle_connection_settings(const std::string& vehicle,
                                                              const std::string& new_configuration) {
    const bool ok = set_remote_connection_settings(vehicle, new_configuration);
    if (ok)
        _reconfigure_drivers = true;
    return ok;
}

std::string ConnectionManagerMaster::get_vehicle_connection_settings(const std::string& vehicle) {
    Json::Value result(Json::arrayValue);
    if (const auto info = find_paired_remote_connection_info(vehicle)) {
        for (const auto& entry : (*info)[json_drivers]) {
            for (const auto id : associate_driver_id(entry)) {
                auto manager = driver_manager().read();
                if (!manager->contains(id))
                    continue;
                const ConnectionDriver& d = manager->at(id);
                Json::Value c = d.get_configuration();
                if (!c.isObject())
                    c = Json::Value(Json::objectValue);
                c[json_driver_type] = d.type();
                c[json_driver_name] = d.name();
                c[json_driver_local_id] = id;
                result.append(c);
            }
        }
    }
    return result.empty() ? std::string("null") : json_to_string(result, false);
}

bool ConnectionManagerMaster::handle_randomize_encryption_key(const std::string& name) {
    const Json::Value configuration = read_internal_configuration();
    const auto info = find_paired_remote_connection_info(name);
    if (!info)
        return false;
    for (const auto& stored : (*info)[json_drivers]) {
        if (!stored.isObject() || !stored.isMember(json_encryption_key) || !stored.isMember(json_driver_local_id))
            continue;
        for (const auto& cfg : configuration[json_drivers]) {
            if (!cfg.isObject() || !cfg.isMember(json_driver_type) || !cfg[json_section_pairing].isObject() ||
                !cfg[json_section_pairing].isMember(json_encryption_key))
                continue;
            if (text_of(cfg[json_driver_type]) != text_of(stored[json_driver_type]) ||
                stored[json_encryption_key] != cfg[json_section_pairing][json_encryption_key])
                continue;
            const std::string key = OpenSSL_Rand::random_string(16);
            {
                std::lock_guard lock(_mutex);
                Json::Value entry;
                entry[json_driver_local_id] = stored[json_driver_local_id];
                entry[json_encryption_key] = key;
                _reconfigure_params = Json::Value(Json::objectValue);
                _reconfigure_params[json_drivers].append(entry);
                _reconfigure_params_local_only = false;
            }
            VL_INFO("Randomizing encryption key for {}", name);
            return true;
        }
    }
    return false;
}
