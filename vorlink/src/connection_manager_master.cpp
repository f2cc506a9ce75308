// The master's state machine, its supervision thread and its life cycle.
#include "connection_manager_master.h"

#include <thread>

#include "utility/json_utils.h"
#include "utility/log.h"
#include "utility/net_utils.h"
#include "utility/thread_guard.h"

std::string transaction_state_to_string(MasterTransactionState state) {
    switch (state) {
    case M_IDLE: return "M_IDLE";
    case M_CONFIG_PAIRING: return "M_CONFIG_PAIRING";
    case M_CONFIG_CONNECT: return "M_CONFIG_CONNECT";
    case M_RECONFIGURE: return "M_RECONFIGURE";
    case M_RECONFIGURING: return "M_RECONFIGURING";
    }
    return "UNKNOWN";
}

ConnectionManagerMaster::ConnectionManagerMaster() : usm::StateMachine<MasterTransactionState>(M_IDLE) {
    _print_repeat_transition = true;
}

ConnectionManagerMaster::~ConnectionManagerMaster() { stop(); }

bool ConnectionManagerMaster::init(const std::string& configuration) {
    if (!_should_exit)
        stop();
    Json::Value cfg;
    if (!string_to_json(configuration, &cfg) || !cfg.isObject() || !cfg.isMember(json_machine_name))
        return false;
    _udp_link_layer = std::make_shared<LinkLayerUDP>(_local_port);
    // Nothing is taken before the radios are known.
    _udp_link_layer->accept_only_from({});
    {
        std::lock_guard lock(_peer_networks_mutex);
        _peer_networks.reset();
    }
    if (!_udp_link_layer->init()) {
        VL_ERROR("Error in initializing link layer");
        _udp_link_layer.reset();
        return false;
    }
    _link_layer = _udp_link_layer;
    {
        std::lock_guard lock(_mutex);
        _removed_pairings.clear();
    }
    _udp_link_layer->register_message_callback(
        [this](const std::string& msg, const std::string& from) { message_received(msg, from); });
    if (!ConnectionManager::init(configuration)) {
        _udp_link_layer->stop();
        _udp_link_layer.reset();
        _link_layer.reset();
        return false;
    }
    refresh_peer_networks();
    _should_exit = false;
    _worker_thread = std::thread([this] { utility::run_guarded("Connection manager master", [this] { worker(); }); });
    return true;
}

std::vector<LinkLayerUDP::Network> ConnectionManagerMaster::radio_networks() const {
    std::set<std::string> addresses;
    {
        auto manager = driver_manager().read();
        for (const auto id : manager->ids()) {
            const std::string local = manager->at(id).get_local_ip();
            if (!local.empty())
                addresses.insert(local);
        }
    }
    std::set<LinkLayerUDP::Network> networks;
    for (const auto& address : addresses) {
        const auto found = network_of_local_address(address);
        if (!found)
            continue;
        networks.insert({found->index, found->interface, found->address & found->mask, found->mask});
        if (found->peer)
            networks.insert({found->index, found->interface, found->peer, 0xFFFFFFFFu});
    }
    return {networks.begin(), networks.end()};
}

void ConnectionManagerMaster::refresh_peer_networks() {
    auto link = _udp_link_layer;
    if (!link)
        return;
    auto networks = radio_networks();
    {
        std::lock_guard lock(_peer_networks_mutex);
        if (_peer_networks && *_peer_networks == networks)
            return;
        _peer_networks = networks;
    }
    if (networks.empty()) {
        VL_INFO("Peer link takes no messages: no radio is on a network of this machine");
    } else {
        std::string list;
        for (const auto& n : networks)
            list += (list.empty() ? "" : ", ") + n.to_string();
        VL_INFO("Peer link takes messages from the radio networks {}", list);
    }
    link->accept_only_from(std::move(networks));
}

void ConnectionManagerMaster::stop() {
    if (_should_exit.exchange(true))
        return;
    ConnectionManager::stop();
    {
        std::lock_guard lock(_exit_thread_mutex);
    }
    _cv_exit_thread.notify_all();
    // The supervision thread uses the peer link: it ends first.
    if (_worker_thread.joinable())
        _worker_thread.join();
    if (_udp_link_layer)
        _udp_link_layer->stop();
    _udp_link_layer.reset();
    _link_layer.reset();
    bool had_candidates = false;
    {
        std::lock_guard lock(_pairing_map_mutex);
        had_candidates = !_pairing_map.empty();
        _pairing_map.clear();
    }
    std::lock_guard lock(_callback_mutex);
    if (had_candidates && _pairing_list_changed)
        _pairing_list_changed();
    _pairing_list_changed = nullptr;
    _connected_list_changed = nullptr;
    _connected_callback = nullptr;
}

void ConnectionManagerMaster::iterate() {
    while (!_should_exit && iterate_once()) {
    }
}

usm::Transition ConnectionManagerMaster::run_current_state(MasterTransactionState state) {
    switch (state) {
    case M_IDLE: return run_idle();
    case M_CONFIG_PAIRING: return run_config_pairing();
    case M_CONFIG_CONNECT: return run_config_connect();
    case M_RECONFIGURE: return run_reconfigure();
    case M_RECONFIGURING: return run_reconfiguring();
    }
    return usm::T_ERROR;
}

MasterTransactionState ConnectionManagerMaster::choose_next_state(MasterTransactionState current,
                                                                  usm::Transition transition) {
    static const MasterTransactionState table[5][5] = {
        // NEXT1            NEXT2   NEXT3             NEXT4              ERROR
        {M_CONFIG_PAIRING, M_IDLE, M_CONFIG_CONNECT, M_RECONFIGURE, M_CONFIG_CONNECT},      // M_IDLE
        {M_IDLE, M_IDLE, M_CONFIG_CONNECT, M_CONFIG_PAIRING, M_CONFIG_PAIRING},            // M_CONFIG_PAIRING
        {M_IDLE, M_IDLE, M_IDLE, M_CONFIG_CONNECT, M_CONFIG_CONNECT},                      // M_CONFIG_CONNECT
        {M_RECONFIGURING, M_IDLE, M_IDLE, M_IDLE, M_CONFIG_CONNECT},                       // M_RECONFIGURE
        {M_IDLE, M_IDLE, M_IDLE, M_IDLE, M_CONFIG_CONNECT},                                // M_RECONFIGURING
    };
    MasterTransactionState next = M_IDLE;
    const int s = static_cast<int>(current);
    const int t = static_cast<int>(transition);
    if (s >= 0 && s < 5 && t >= 1 && t <= 5)
        next = table[s][t - 1];
    _reconfigure_drivers = false;
    {
        std::lock_guard lock(_mutex);
        _stop_pairing = false;
    }
    return next;
}

void ConnectionManagerMaster::print_transition(MasterTransactionState from, MasterTransactionState to,
                                               usm::Transition transition) const {
    VL_INFO("{} -> {} [{}]", transaction_state_to_string(from), transaction_state_to_string(to),
            transition_to_string(transition));
}

usm::Transition ConnectionManagerMaster::run_idle() {
    VL_INFO("Running IDLE state");
    report_status(ConnectionStatusEnum::IDLE, "");
    {
        std::lock_guard lock(_mutex);
        if (_pairing_active) {
            VL_INFO("Pairing active!");
            return usm::T_NEXT1;
        }
        if (_reconfigure_drivers)
            return usm::T_NEXT3;
        if (!_auto_pair_to.empty() && !_skip_pair_config) {
            VL_INFO("Auto pair to {}", _auto_pair_to);
            return usm::T_NEXT1;
        }
        if (!_reconfigure_params.isNull())
            return usm::T_NEXT4;
    }
    const auto remotes = autoconnecting_remotes(false);
    for (const auto& name : remotes) {
        report_status(ConnectionStatusEnum::CONNECTING, name);
        send_connection_request(name);
    }
    if (!remotes.empty()) {
        // Sleeps through the pause, however often a signal interrupts it.
        const auto until = std::chrono::steady_clock::now() + _timings.idle_sleep;
        while (std::chrono::steady_clock::now() < until && !_should_exit)
            std::this_thread::sleep_until(std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
    }
    return usm::T_REPEAT;
}

usm::Transition ConnectionManagerMaster::run_config_pairing() {
    VL_INFO("Running CONFIG_PAIRING state");
    report_status(ConnectionStatusEnum::CONFIGURE_FOR_PAIRING, "");
    if (_reconfigure_drivers)
        return usm::T_NEXT4;
    configure_drivers(read_internal_configuration(), _reconnect_timeout, json_section_pairing);
    _pairing_active = false;
    std::lock_guard lock(_mutex);
    _skip_pair_config = true;
    return _stop_pairing ? usm::T_NEXT3 : usm::T_NEXT1;
}

usm::Transition ConnectionManagerMaster::run_config_connect() {
    VL_INFO("Running CONFIG_CONNECT state");
    if (_reconfigure_drivers)
        return usm::T_NEXT4;
    report_status(ConnectionStatusEnum::CONFIGURE_FOR_CONNECTING, "");
    Json::Value settings = read_internal_configuration();
    const auto remotes = autoconnecting_remotes(true);
    if (!remotes.empty()) {
        if (auto paired = find_paired_remote_connection_info(remotes.front()))
            settings = std::move(*paired);
    }
    const bool ok = configure_drivers(settings, _reconnect_timeout, "");
    if (ok)
        clear_pairing_map();
    if (_reconfigure_drivers)
        return usm::T_NEXT4;
    return ok ? usm::T_NEXT1 : usm::T_REPEAT;
}

usm::Transition ConnectionManagerMaster::run_reconfigure() {
    VL_INFO("Running RECONFIGURE state");
    report_status(ConnectionStatusEnum::RECONFIGURING, "");
    Json::Value params;
    {
        std::lock_guard lock(_mutex);
        _reconfiguring = true;
        params = _reconfigure_params;
    }
    const auto remotes = send_reconfigure_requests(params);
    _reconfigure_num = remotes.size();
    configure_drivers(params, _reconnect_timeout, "");
    clear_pairing_map();
    _reconfigure_time = std::chrono::steady_clock::now();
    std::lock_guard lock(_connected_map_mutex);
    for (auto& [name, info] : _connected_map)
        for (auto& [source, stamp] : info.time_stamps)
            stamp = _reconfigure_time;
    return usm::T_NEXT1;
}

void ConnectionManagerMaster::end_reconfiguration() {
    std::lock_guard lock(_mutex);
    _reconfigure_params = Json::Value();
    _reconfiguring = false;
    _reconnect_after_reconfiguration_machine_name.clear();
}

usm::Transition ConnectionManagerMaster::run_reconfiguring() {
    VL_INFO("Running RECONFIGURING state");
    report_status(ConnectionStatusEnum::RECONFIGURING, "");
    _reconfiguring = true;
    bool waiting = false;
    std::vector<std::string> connected;
    {
        std::unique_lock lock(_connected_map_mutex);
        if (_connected_map.size() != _reconfigure_num) {
            lock.unlock();
            VL_ERROR("Lost connection - reconfiguration failed.");
            report_status(ConnectionStatusEnum::ERROR_RECONFIGURING, "");
            end_reconfiguration();
            return usm::T_ERROR;
        }
        for (const auto& [name, info] : _connected_map) {
            connected.push_back(name);
            for (const auto& [source, stamp] : info.time_stamps)
                if (stamp <= _reconfigure_time)
                    waiting = true;
        }
    }
    if (waiting) {
        if (std::chrono::steady_clock::now() - _reconfigure_time <= _reconnect_timeout)
            return usm::T_REPEAT;
        VL_WARN("Reconfiguration timed out!");
        end_reconfiguration();
        return usm::T_ERROR;
    }
    report_status(ConnectionStatusEnum::RECONFIGURED, "");
    for (const auto& name : connected) {
        report_status(ConnectionStatusEnum::CONNECTED, name);
        trigger_connected_callback(name);
    }
    Json::Value params;
    {
        std::lock_guard lock(_mutex);
        if (!_reconnect_after_reconfiguration_machine_name.empty()) {
            const std::string name = _reconnect_after_reconfiguration_machine_name;
            {
                std::lock_guard map_lock(_connected_map_mutex);
                _connected_map.erase(name);
            }
            set_paired_autoconnect(name, true);
        }
        params = _reconfigure_params;
    }
    for (const auto& name : connected)
        update_paired(name, params, false);
    {
        auto cfg = internal_configuration().write();
        for (auto& entry : (*cfg)[json_drivers]) {
            if (!entry.isObject())
                continue;
            for (const auto& p : params[json_drivers]) {
                if (!p.isObject() || !p.isMember(json_driver_local_id) || !entry.isMember(json_driver_local_id) ||
                    p[json_driver_local_id].asUInt() != entry[json_driver_local_id].asUInt())
                    continue;
                for (const auto& member : p.getMemberNames())
                    entry[member] = p[member];
            }
        }
    }
    end_reconfiguration();
    return usm::T_NEXT1;
}

void ConnectionManagerMaster::worker() {
    set_thread_name("WorkerMaster");
    VL_INFO("Starting ConnectionManagerMaster worker thread.");
    while (!_should_exit) {
        const auto now = std::chrono::steady_clock::now();
        bool expired = false;
        {
            std::lock_guard lock(_pairing_map_mutex);
            for (auto& [name, candidate] : _pairing_map) {
                if (!candidate.expired && now - candidate.time_stamp > _timings.status_timeout) {
                    candidate.expired = true;
                    expired = true;
                }
            }
        }
        if (expired)
            trigger_pairing_list_changed();

        bool link_lost = false;
        std::vector<std::string> timed_out;
        {
            std::lock_guard lock(_connected_map_mutex);
            const auto timeout = _reconfiguring ? std::chrono::duration_cast<std::chrono::milliseconds>(_reconnect_timeout)
                                                : _timings.status_timeout;
            for (auto& [name, info] : _connected_map) {
                if (info.time_stamps.empty()) {
                    timed_out.push_back(name);
                    continue;
                }
                for (auto it = info.time_stamps.begin(); it != info.time_stamps.end();) {
                    if (now - it->second > timeout) {
                        VL_INFO("Status timeout for {} {}", name, it->first);
                        it = info.time_stamps.erase(it);
                        link_lost = true;
                    } else {
                        ++it;
                    }
                }
                if (info.time_stamps.empty())
                    timed_out.push_back(name);
            }
            for (const auto& name : timed_out) {
                VL_INFO("Status timeout for {}", name);
                _connected_map.erase(name);
            }
        }
        for (const auto& name : timed_out) {
            report_status(ConnectionStatusEnum::DISCONNECTED, name);
            set_paired_autoconnect(name, true);
        }
        if (link_lost) {
            trigger_connected_list_changed();
            next_state();
        } else {
            const auto state = get_state();
            if (state == M_RECONFIGURING)
                next_state();
            else if (state == M_IDLE && !autoconnecting_remotes(false).empty())
                next_state();
        }
        refresh_peer_networks();
        // Sleeps until the next pass, looking at the radio networks again whenever a
        // driver's status changes meanwhile.
        const auto until = std::chrono::steady_clock::now() + _timings.status_period;
        std::unique_lock lock(_exit_thread_mutex);
        while (!_should_exit &&
               _cv_exit_thread.wait_until(lock, until, [this] { return _should_exit || _peer_networks_due; })) {
            if (_should_exit)
                break;
            _peer_networks_due = false;
            lock.unlock();
            refresh_peer_networks();
            lock.lock();
        }
    }
}

void ConnectionManagerMaster::driver_status_callback(const std::string& context, const ConnectionStatusEnum& code) {
    bool due = false;
    {
        std::lock_guard lock(_last_driver_status_mutex);
        auto it = _last_driver_status.find(context);
        due = code == ConnectionStatusEnum::DRIVER_CONNECTED &&
              (it == _last_driver_status.end() || it->second == ConnectionStatusEnum::DRIVER_NOT_CONNECTED);
        _last_driver_status[context] = code;
    }
    ConnectionManager::driver_status_callback(context, code);
    {
        std::lock_guard lock(_exit_thread_mutex);
        _peer_networks_due = true;
    }
    _cv_exit_thread.notify_all();
    if (due) {
        _reconfigure_drivers = true;
        next_state();
    }
}

void ConnectionManagerMaster::register_pairing_list_changed_callback(std::function<void()> callback) {
    std::size_t size = 0;
    {
        std::lock_guard lock(_pairing_map_mutex);
        size = _pairing_map.size();
    }
    std::lock_guard lock(_callback_mutex);
    _pairing_list_changed = std::move(callback);
    if (size && _pairing_list_changed)
        _pairing_list_changed();
}

void ConnectionManagerMaster::register_connected_list_changed_callback(std::function<void()> callback) {
    std::lock_guard lock(_callback_mutex);
    _connected_list_changed = std::move(callback);
}

void ConnectionManagerMaster::register_connected_callback(std::function<void(const std::string&)> callback) {
    std::lock_guard lock(_callback_mutex);
    _connected_callback = std::move(callback);
}

void ConnectionManagerMaster::trigger_pairing_list_changed() {
    std::lock_guard lock(_callback_mutex);
    if (_pairing_list_changed)
        _pairing_list_changed();
}

void ConnectionManagerMaster::trigger_connected_list_changed() {
    std::lock_guard lock(_callback_mutex);
    if (_connected_list_changed)
        _connected_list_changed();
}

void ConnectionManagerMaster::trigger_connected_callback(const std::string& name) {
    std::lock_guard lock(_callback_mutex);
    if (_connected_callback)
        _connected_callback(name);
}
