// The peer messages the master reads and sends.
#include <regex>

#include "connection_manager_master.h"
#include "utility/json_members.h"
#include "utility/json_utils.h"
#include "utility/log.h"
#include "utility/net_utils.h"

using json_members::text_of;
using json_members::uint_of;

namespace {

std::string address_of(const std::string& from) {
    const auto pieces = split(from, ':');
    return pieces.empty() ? std::string() : pieces.front();
}


// "host:port" or ":port"; the host an IPv4 literal, the port 1-65535.
bool valid_endpoint(const std::string& endpoint) {
    static const std::regex pattern(R"(^([0-9.]*):([0-9]{1,5})$)");
    std::smatch m;
    if (!std::regex_match(endpoint, m, pattern))
        return false;
    // The pattern lets through one to five digits, so stoi gets at most 99999 and cannot throw.
    // The range check then turns down values such as 0 and 70000.
    const int port = std::stoi(m[2].str());
    if (port < 1 || port > 65535)
        return false;
    // An empty host, as in ":14550", is accepted. The pattern only limits a host to digits and
    // dots, so "1..2" gets this far and its shape is left to is_ipv4_literal.
    return m[1].str().empty() || is_ipv4_literal(m[1].str());
}

} // namespace

// Encrypts the whole message and hands it to the link layer with the peer port. False means there
// is no link layer or its send reported failure.
bool ConnectionManagerMaster::send_to(const Json::Value& message, const std::string& address) {
    // Read once into a local, so that the null test and the send use the same link even if the
    // member is replaced in between.
    auto link = _link_layer;
    if (!link)
        return false;
    Json::Value destination;
    destination[json_remote_ip] = address;
    destination[json_port] = _peer_port;
    return link->send(aes_encrypt(json_to_string(message, false)), destination);
}

// Filters in order (parse, object check, source check) and then picks a handler by the kind of
// message. The handlers rely on getting a JSON object.
void ConnectionManagerMaster::message_received(const std::string& message, const std::string& from) {
    Json::Value json;
    if (!parse_received_message(message, from, json)) {
        // The datagram itself may hold keys in the clear: only its size is logged.
        VL_WARN("Couldn't parse message: {}", "<" + std::to_string(message.size()) + " bytes from " + from + ">");
        return;
    }
    // jsoncpp raises an error when a member is looked up by name in an array or a scalar, so such
    // messages must stop before isMember.
    if (!json.isObject())
        return;
    if (!source_valid(from)) {
        VL_DEBUG("Invalid source \"{}\" with message: {}", from, json_to_string_obf(json, false));
        return;
    }
    std::string kind;
    // The request member wins when a message carries both; with neither, kind stays empty.
    if (json.isMember(json_request))
        kind = text_of(json[json_request]);
    else if (json.isMember(json_response))
        kind = text_of(json[json_response]);
    if (kind == json_broadcast) {
        VL_INFO("Received broadcast request from {}", from);
        process_broadcast_request(json, from);
    } else if (kind == json_connect) {
        VL_INFO("Received connect response from {}", from);
        process_connect_response(json, from);
    } else if (kind == json_status) {
        VL_DEBUG("Received status request from {}", from);
        process_status_request(json, from);
    } else {
        VL_WARN("Received unknown message: {} from {}", kind, from);
    }
}

// Accepts a sender in two ways: its address is already in _valid_sources, or the local address
// this host would use to reach it belongs to a connected driver. _mutex is released before the
// driver manager is locked, so the two are not held together here.
bool ConnectionManagerMaster::source_valid(const std::string& from) {
    const std::string address = address_of(from);
    {
        std::lock_guard lock(_mutex);
        if (_valid_sources.count(address))
            return true;
    }
    const std::string local = get_preferred_source_address(address);
    // Without this check an empty result would equal the empty local address of a driver that has
    // none.
    if (local.empty())
        return false;
    auto manager = driver_manager().read();
    for (const auto id : manager->ids()) {
        const ConnectionDriver& d = manager->at(id);
        if (d.status() == DriverStatusEnum::CONNECTED && d.get_local_ip() == local)
            return true;
    }
    return false;
}

// Matches the peer's drivers with local ones, stores the annotated message in _pairing_map under
// the machine name, and then decides whether to start pairing without the user.
void ConnectionManagerMaster::process_broadcast_request(const Json::Value& message, const std::string& from) {
    VL_DEBUG("Processing broadcast request from {} {}", from, json_to_string_obf(message, false));
    // The local address and driver id are written into this copy, which is what the pairing map
    // keeps.
    Json::Value copy = message;
    const std::string sender = address_of(from);
    const std::string local_source = get_preferred_source_address(sender);
    const bool valid = source_valid(from);
    bool matched = false;
    bool autopair = false;
    // A message without a driver list gives a null value here; the loop then does nothing and the
    // method leaves at the matched test.
    for (auto& entry : copy[json_drivers]) {
        if (!entry.isObject())
            continue;
        std::vector<DriverId> candidates;
        if (valid) {
            auto manager = driver_manager().read();
            for (const auto id : manager->ids())
                if (manager->at(id).type() == text_of(entry[json_driver_type]))
                    candidates.push_back(id);
        } else {
            candidates = associate_driver_id(entry);
        }
        if (candidates.empty())
            continue;
        // Set before the address is looked up, so a machine is listed even when none of its
        // candidate drivers has a local address yet.
        matched = true;
        auto manager = driver_manager().read();
        for (const auto id : candidates) {
            // The ids were collected earlier and the lock may have been released since, so a
            // driver can be gone by now.
            if (!manager->contains(id))
                continue;
            const ConnectionDriver& d = manager->at(id);
            const std::string ip = d.get_local_ip();
            if (ip.empty())
                continue;
            entry[json_local_ip] = ip;
            entry[json_driver_local_id] = id;
            // The autopair setting counts from the driver whose address is the one used to reach
            // the sender. A matching driver on another network leaves the flag as it was.
            if (ip == local_source)
                autopair = d.autopair();
            // The first candidate with a local address serves the entry; later ones are not looked
            // at.
            break;
        }
    }
    if (!matched)
        return;
    const std::string name = text_of(copy[json_machine_name]);
    bool changed = false;
    {
        std::lock_guard lock(_pairing_map_mutex);
        auto it = _pairing_map.find(name);
        // Must be worked out before the entry is overwritten below. A repeated broadcast renews
        // the time stamp but does not announce a list change unless the machine was new or had
        // expired.
        changed = it == _pairing_map.end() || it->second.expired;
        _pairing_map[name] = PairingInfo{copy, false, std::chrono::steady_clock::now()};
    }
    if (changed)
        trigger_pairing_list_changed();
    if (!is_connected_to(name)) {
        bool removed = false;
        {
            std::lock_guard lock(_mutex);
            removed = _removed_pairings.count(name) != 0;
        }
        // An unknown machine may be paired, a known one only with autoconnect enabled. Both also
        // need autopair on the receiving driver, and a pairing recorded in _removed_pairings is
        // not brought back by a broadcast.
        if ((!is_paired_to(name) || is_autoconnect_enabled_for(name)) && autopair && !removed)
            pair_to(name, true);
    } else if (has_new_available_connections(name, copy[json_drivers])) {
        pair_to(name, true);
    }
}

// Drops a bad endpoint from a copy of the message and keeps the rest of that driver entry, so one
// malformed member does not cost the connection.
Json::Value ConnectionManagerMaster::checked_connect_response(const Json::Value& message) const {
    Json::Value checked = message;
    for (auto& entry : checked[json_drivers]) {
        if (!entry.isObject() || !entry.isMember(json_driver_mavlink_endpoint))
            continue;
        const std::string endpoint = text_of(entry[json_driver_mavlink_endpoint]);
        if (!valid_endpoint(endpoint)) {
            VL_WARN("Ignoring invalid mavlink endpoint \"{}\" of {}", endpoint, text_of(message[json_machine_name]));
            entry.removeMember(json_driver_mavlink_endpoint);
        }
    }
    return checked;
}

// Builds each result entry from nothing and copies in permitted names, so an unexpected member
// sent by the peer is left out by default.
Json::Value ConnectionManagerMaster::peer_settings_to_apply(const Json::Value& message) const {
    // A peer may set the parameters that both ends of a link must share (those of
    // the driver type's pairing section), never this side's addresses, logins or
    // local-only values.
    Json::Value result(Json::objectValue);
    // Starts as an array so that a response with no usable entry yields an empty list and not
    // null.
    result[json_drivers] = Json::Value(Json::arrayValue);
    auto manager = driver_manager().read();
    for (const auto& entry : message[json_drivers]) {
        if (!entry.isObject() || !entry.isMember(json_driver_local_id))
            continue;
        // The peer writes ids from the receiver's point of view, so its json_driver_local_id names
        // a driver on this side.
        const DriverId id = uint_of(entry[json_driver_local_id]);
        if (!manager->contains(id))
            continue;
        const ConnectionDriver& d = manager->at(id);
        const Json::Value pairing = d.get_defaults()[json_section_pairing];
        Json::Value allowed(Json::objectValue);
        allowed[json_driver_local_id] = id;
        // The names come from the driver's own defaults, not from the message. A listed name is
        // still skipped when the peer sends an object or array for it.
        if (pairing.isObject())
            for (const auto& name : pairing.getMemberNames())
                if (entry.isMember(name) && !entry[name].isObject() && !entry[name].isArray())
                    allowed[name] = entry[name];
        result[json_drivers].append(allowed);
    }
    return result;
}

// Completes a connection this side asked for. The steps are ordered: use up the outstanding
// request, drop bad endpoints, add the pairing if it is new, record the link, and then apply the
// peer's settings and report.
void ConnectionManagerMaster::process_connect_response(const Json::Value& message, const std::string& from) {
    VL_DEBUG("process_connect_response from {} {}", from, json_to_string_obf(message, false));
    const std::string name = text_of(message[json_machine_name]);
    {
        // Only an answer to a request this side sent, while it may still arrive.
        std::lock_guard lock(_mutex);
        auto it = _outstanding_connects.find(name);
        if (it == _outstanding_connects.end() ||
            std::chrono::steady_clock::now() - it->second > _timings.outstanding_connect) {
            VL_WARN("Ignoring connect response from {} ({}): no connection request is outstanding", from, name);
            return;
        }
        // A request is good for one answer: a second copy of the same response finds no entry and
        // is ignored.
        _outstanding_connects.erase(it);
    }
    const Json::Value response = checked_connect_response(message);
    if (!is_paired_to(name)) {
        Json::Value info;
        {
            std::lock_guard lock(_pairing_map_mutex);
            auto it = _pairing_map.find(name);
            // No broadcast from this machine may have been kept, in which case the merge below
            // works with a null info.
            if (it == _pairing_map.end())
                it = _pairing_map.emplace(name, PairingInfo{Json::Value(), false, std::chrono::steady_clock::time_point{}})
                         .first;
            info = it->second.info;
        }
        // Merged in a separate copy, because the response itself is stored and applied further
        // down without the pairing data.
        Json::Value merged = response;
        merge_configurations(merged, info, false);
        add_paired(merged);
    }
    {
        std::lock_guard lock(_mutex);
        if (_auto_pair_to == name) {
            _auto_pair_to.clear();
            _skip_pair_config = false;
        }
    }
    set_last_connected(name);
    {
        std::lock_guard lock(_connected_map_mutex);
        auto& info = _connected_map[name];
        info.time_stamps[address_of(from)] = std::chrono::steady_clock::now();
        // process_status_request later searches this stored response for the driver types the peer
        // connected with.
        info.connect_response_json = response;
    }
    for (const auto& entry : response[json_drivers]) {
        if (entry.isObject() && !text_of(entry[json_remote_ip]).empty())
            set_paired_instance_ips(name, uint_of(entry[json_driver_local_id]), text_of(entry[json_local_ip]),
                                    text_of(entry[json_remote_ip]));
    }
    // Passes on the filtered settings and not the response itself, which would let the peer change
    // values of this side alone.
    configure_drivers(peer_settings_to_apply(response), _reconnect_timeout, "");
    update_paired(name, response, true);
    set_paired_autoconnect(name, true);
    trigger_connected_list_changed();
    const Json::Value& randomize = response[json_randomize_encryption_key];
    // isBool comes first because asBool raises an error on a string. When the key change starts,
    // the method returns early and the CONNECTED status and callback below are skipped.
    if (randomize.isBool() && randomize.asBool() && handle_randomize_encryption_key(name)) {
        next_state(); // the new key goes out now, not at some later wake-up
        return;
    }
    report_status(ConnectionStatusEnum::CONNECTED, name);
    trigger_connected_callback(name);
}

// Renews the sender's time stamp, answers on the matching links, and then looks for connections
// the peer offers that are not in use yet.
void ConnectionManagerMaster::process_status_request(const Json::Value& message, const std::string& from) {
    const std::string name = text_of(message[json_machine_name]);
    const std::string sender = address_of(from);
    bool new_link = false;
    bool connected = false;
    {
        std::lock_guard lock(_connected_map_mutex);
        auto it = _connected_map.find(name);
        if (it != _connected_map.end()) {
            connected = true;
            // Has to be read before the next line, which creates the missing key and would make
            // every link look known.
            new_link = it->second.time_stamps.count(sender) == 0;
            it->second.time_stamps[sender] = std::chrono::steady_clock::now();
        }
    }
    if (new_link)
        trigger_connected_list_changed();

    // Answers go to the remote that asked, on its entries with the peer driver id R.
    const unsigned remote_id = uint_of(message[json_driver_remote_id]);
    if (connected && is_paired_to(name)) {
        const Json::Value record = get_paired_record(name);
        const std::string endpoint = get_connected_driver_mavlink_endpoint(name, remote_id);
        for (const auto& entry : record[json_drivers]) {
            if (!entry.isObject() || !entry.isMember(json_driver_remote_id) || uint_of(entry[json_driver_remote_id]) != remote_id)
                continue;
            Json::Value response;
            response[json_response] = json_status;
            response[json_machine_name] = _machine_name;
            response[json_sequence] = message[json_sequence];
            response[json_timestamp] = message[json_timestamp];
            // Ids are swapped to suit the receiver. If the request names remote id 3 and the
            // matching entry has local id 1, the answer carries local id 3 and remote id 1.
            response[json_driver_local_id] = message[json_driver_remote_id];
            response[json_driver_remote_id] = entry[json_driver_local_id];
            if (!endpoint.empty())
                response[json_driver_mavlink_endpoint] = endpoint;
            {
                auto manager = driver_manager().read();
                const DriverId local = uint_of(entry[json_driver_local_id]);
                // This driver's local address is the remote one as the peer sees it.
                if (manager->contains(local))
                    response[json_remote_ip] = manager->at(local).get_local_ip();
            }
            VL_DEBUG("Sending status response to {}: {}", name, json_to_string_obf(response, false));
            if (!send_to(response, text_of(entry[json_remote_ip])))
                VL_ERROR("Send message failed");
        }
    }

    if (is_paired_to(name) && has_new_available_connections(name, message[json_drivers])) {
        VL_DEBUG("New available connections for {}", name);
        pair_to(name, true);
        return;
    }
    // Looks for a configured driver type that has drivers here but is absent from the peer's
    // stored connect response. Unless a local driver already holds the address that leads to the
    // entry's remote, the machine's record in _connected_map is dropped.
    const Json::Value configuration = read_internal_configuration();
    for (const auto& entry : configuration[json_drivers]) {
        const std::string type = text_of(entry[json_driver_type]);
        if (get_drivers_of_type(type).empty() || !is_connected_to(name))
            continue;
        bool has_type = false;
        {
            std::lock_guard lock(_connected_map_mutex);
            auto it = _connected_map.find(name);
            if (it != _connected_map.end())
                for (const auto& d : it->second.connect_response_json[json_drivers])
                    if (d.isObject() && text_of(d[json_driver_type]) == type)
                        has_type = true;
        }
        if (has_type)
            continue;
        const std::string local_for_remote = get_preferred_source_address(text_of(entry[json_remote_ip]));
        bool served = false;
        {
            auto manager = driver_manager().read();
            for (const auto id : manager->ids())
                if (manager->at(id).get_local_ip() == local_for_remote)
                    served = true;
        }
        if (served)
            continue;
        {
            std::lock_guard lock(_connected_map_mutex);
            _connected_map.erase(name);
        }
        // The record is gone, so the remaining entries have nothing left to decide.
        break;
    }
}

// Sends the new parameters to the connected machines, with driver ids translated for each, and
// returns the names it started from. With _reconfigure_params_local_only set, the names are
// returned and nothing is sent.
std::vector<std::string> ConnectionManagerMaster::send_reconfigure_requests(const Json::Value& parameters) {
    const auto remotes = get_connected_list();
    if (_reconfigure_params_local_only)
        return remotes;
    for (const auto& name : remotes) {
        // The pauses below take time, so a machine may have dropped out since the list was read.
        if (!is_connected_to(name))
            continue;
        const Json::Value record = get_paired_record(name);
        Json::Value request = parameters.isObject() ? parameters : Json::Value(Json::objectValue);
        request[json_request] = json_reconfigure;
        request[json_machine_name] = _machine_name;
        Json::Value drivers(Json::arrayValue);
        for (const auto& p : parameters[json_drivers]) {
            if (!p.isObject())
                continue;
            const unsigned local = uint_of(p[json_driver_local_id]);
            bool found = false;
            for (const auto& r : record[json_drivers]) {
                if (r.isObject() && r.isMember(json_driver_local_id) && uint_of(r[json_driver_local_id]) == local) {
                    Json::Value translated = p;
                    // Swaps the ids for the receiver: if the record pairs local 2 with remote 5,
                    // an entry for driver 2 goes out with remote id 2 and local id 5.
                    translated[json_driver_remote_id] = local;
                    translated[json_driver_local_id] = uint_of(r[json_driver_remote_id]);
                    drivers.append(translated);
                    found = true;
                    break;
                }
            }
            // The unmatched driver is left out, but the request still goes out with the others.
            if (!found)
                VL_ERROR("Could not find remote driver ID for remote \"{}\" and local driver ID: {}", name, local);
        }
        request[json_drivers] = drivers;
        VL_INFO("Sending reconfigure request to {}: {}", name, json_to_string_obf(parameters, false));
        if (!_link_layer)
            continue;
        // Each round sends to the remote address of every recorded link and then pauses, also
        // after the last round. The caller is blocked meanwhile: 5 rounds with a 100 ms pause take
        // at least half a second per machine.
        for (int i = 0; i < _number_of_reconfigure_requests; ++i) {
            for (const auto& r : record[json_drivers])
                if (r.isObject())
                    send_to(request, text_of(r[json_remote_ip]));
            std::this_thread::sleep_for(_timings.between_reconfigure_requests);
        }
    }
    return remotes;
}
