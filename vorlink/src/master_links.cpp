// Which local links carry a connected remote, and the addresses to use on them.
#include <climits>

#include "connection_manager_master.h"
#include "utility/json_members.h"
#include "utility/json_utils.h"
#include "utility/log.h"
#include "utility/net_utils.h"

using json_members::text_of;
using json_members::uint_of;


bool ConnectionManagerMaster::is_connected_to(const std::string& name) {
    std::lock_guard lock(_connected_map_mutex);
    return _connected_map.count(name) != 0;
}

std::vector<std::string> ConnectionManagerMaster::get_connected_list() {
    std::lock_guard lock(_connected_map_mutex);
    std::vector<std::string> names;
    for (const auto& [name, info] : _connected_map)
        names.push_back(name);
    return names;
}

std::vector<ConnectionManagerMaster::DriverId> ConnectionManagerMaster::get_connected_drivers(const std::string& name) {
    std::lock_guard lock(_connected_map_mutex);
    return get_connected_drivers_unlocked(name);
}

std::vector<ConnectionManagerMaster::DriverId>
ConnectionManagerMaster::get_connected_drivers_unlocked(const std::string& name) {
    std::vector<DriverId> result;
    auto it = _connected_map.find(name);
    if (it == _connected_map.end())
        return result;
    for (const auto& [source, stamp] : it->second.time_stamps) {
        std::string local = get_preferred_source_address(source);
        if (local.empty())
            for (const auto& d : it->second.connect_response_json[json_drivers])
                if (d.isObject() && text_of(d[json_remote_ip]) == source) {
                    local = text_of(d[json_local_ip]);
                    break;
                }
        auto manager = driver_manager().read();
        for (const auto id : manager->ids())
            if (manager->at(id).get_local_ip() == local &&
                std::find(result.begin(), result.end(), id) == result.end())
                result.push_back(id);
    }
    return result;
}

bool ConnectionManagerMaster::is_connected_to_all_drivers(const std::string& name) {
    std::lock_guard lock(_connected_map_mutex);
    auto it = _connected_map.find(name);
    if (it == _connected_map.end())
        return false;
    for (const auto id : get_connected_drivers_unlocked(name)) {
        bool found = false;
        for (const auto& d : it->second.connect_response_json[json_drivers])
            if (d.isObject() && d.isMember(json_driver_local_id) && uint_of(d[json_driver_local_id]) == id)
                found = true;
        if (!found)
            return false;
    }
    return true;
}

bool ConnectionManagerMaster::has_new_available_connections(const std::string& name, const Json::Value& drivers) {
    const auto carrying = get_connected_drivers(name);
    if (carrying.empty())
        return false;
    for (const auto& entry : drivers) {
        const auto associated = associate_driver_id(entry);
        auto manager = driver_manager().read();
        for (const auto id : manager->ids()) {
            const auto s = manager->at(id).status();
            if ((s == DriverStatusEnum::CONNECTED || s == DriverStatusEnum::CONFIGURING) &&
                std::find(carrying.begin(), carrying.end(), id) == carrying.end() &&
                std::find(associated.begin(), associated.end(), id) != associated.end())
                return true;
        }
    }
    return false;
}

std::string ConnectionManagerMaster::get_remote_ip_for_instance(const std::string& name, const DriverId& id) {
    const auto info = find_paired_remote_connection_info(name);
    if (!info)
        return {};
    for (const auto& d : (*info)[json_drivers]) {
        if (!d.isObject() || uint_of(d[json_driver_local_id]) != id)
            continue;
        if (d[json_driver_simulation].isBool() && d[json_driver_simulation].asBool())
            return {};
        return text_of(d[json_remote_ip]);
    }
    return {};
}

std::string ConnectionManagerMaster::get_best_ip_for_download(const std::string& name, int* best_bandwidth) {
    if (!is_connected_to(name))
        return {};
    std::string answer;
    for (const auto id : get_connected_drivers(name)) {
        int bandwidth = 0;
        {
            auto manager = driver_manager().read();
            if (!manager->contains(id))
                continue;
            bandwidth = manager->at(id).download_bandwidth();
        }
        if (bandwidth > 0 && bandwidth > *best_bandwidth) {
            const std::string ip = get_remote_ip_for_instance(name, id);
            if (!ip.empty()) {
                *best_bandwidth = bandwidth;
                answer = ip;
            }
        }
    }
    return answer;
}

std::string ConnectionManagerMaster::get_best_ip_for_streaming(const std::string& name, std::optional<DriverId>& driver_id,
                                                               int& rtsp_jitter_buffer, std::string& network_interface) {
    network_interface.clear();
    if (!is_connected_to(name))
        return {};
    const auto carrying = get_connected_drivers(name);
    if (carrying.empty())
        return {};
    auto read_driver = [&](DriverId id, int& jitter, std::string& interface_name) {
        auto manager = driver_manager().read();
        if (!manager->contains(id))
            return false;
        jitter = manager->at(id).rtsp_jitter_buffer();
        interface_name = manager->at(id).get_network_interface();
        return true;
    };
    if (driver_id && std::find(carrying.begin(), carrying.end(), *driver_id) != carrying.end()) {
        read_driver(*driver_id, rtsp_jitter_buffer, network_interface);
        return get_remote_ip_for_instance(name, *driver_id);
    }
    int best = INT_MAX;
    std::string answer;
    for (const auto id : carrying) {
        int priority = 0;
        {
            auto manager = driver_manager().read();
            if (!manager->contains(id))
                continue;
            priority = manager->at(id).streaming_priority();
        }
        if (priority > 0 && priority < best) {
            const std::string ip = get_remote_ip_for_instance(name, id);
            if (!ip.empty()) {
                driver_id = id;
                read_driver(id, rtsp_jitter_buffer, network_interface);
                best = priority;
                answer = ip;
            }
        }
    }
    return answer;
}

std::optional<std::uint16_t> ConnectionManagerMaster::get_mavlink_port(const std::string& name, DriverId id) {
    const auto key = std::make_tuple(name, id);
    auto it = _assigned_mavlink_ports.find(key);
    if (it != _assigned_mavlink_ports.end())
        return it->second;
    const auto port = get_free_udp_port();
    if (port)
        _assigned_mavlink_ports[key] = *port;
    return port;
}

std::string ConnectionManagerMaster::get_connected_driver_mavlink_endpoint(const std::string& name,
                                                                           const DriverId& remote_driver_id) {
    std::lock_guard lock(_connected_map_mutex);
    auto it = _connected_map.find(name);
    if (it == _connected_map.end())
        return {};
    for (const auto& d : it->second.connect_response_json[json_drivers])
        if (d.isObject() && d.isMember(json_driver_remote_id) && d.isMember(json_driver_mavlink_endpoint) &&
            uint_of(d[json_driver_remote_id]) == remote_driver_id)
            return text_of(d[json_driver_mavlink_endpoint]);
    return {};
}

std::vector<std::string> ConnectionManagerMaster::get_active_mavlink_endpoints(const std::string& name) {
    std::lock_guard lock(_connected_map_mutex);
    std::vector<std::string> endpoints;
    auto it = _connected_map.find(name);
    if (it == _connected_map.end())
        return endpoints;
    for (const auto& d : it->second.connect_response_json[json_drivers])
        if (d.isObject() && d.isMember(json_driver_mavlink_endpoint))
            endpoints.push_back(text_of(d[json_driver_mavlink_endpoint]));
    return endpoints;
}

bool ConnectionManagerMaster::contains(const DriverId& id) const { return driver_manager().read()->contains(id); }

bool ConnectionManagerMaster::is_connected(const DriverId& id) const {
    auto manager = driver_manager().read();
    const auto s = manager->at(id).status();
    return s == DriverStatusEnum::CONNECTED || s == DriverStatusEnum::CONFIGURING;
}

std::string ConnectionManagerMaster::radio_webpage(const DriverId& id) const {
    auto manager = driver_manager().read();
    return manager->at(id).get_radio_webpage();
}

std::string ConnectionManagerMaster::get_driver_pairing_settings(const DriverId& id) const {
    auto manager = driver_manager().read();
    return json_to_string(manager->at(id).pairing_settings(), false);
}

std::string ConnectionManagerMaster::get_driver_connection_settings(const DriverId& id) const {
    auto manager = driver_manager().read();
    return json_to_string(manager->at(id).connection_settings(), false);
}

std::string ConnectionManagerMaster::get_driver_name(const DriverId& id) const {
    auto manager = driver_manager().read();
    return manager->at(id).name();
}

std::vector<ConnectionManagerMaster::DriverId> ConnectionManagerMaster::get_drivers_of_type(const std::string& type) const {
    auto manager = driver_manager().read();
    std::vector<DriverId> ids;
    for (const auto id : manager->ids())
        if (manager->at(id).type() == type)
            ids.push_back(id);
    return ids;
}
