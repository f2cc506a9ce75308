#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "connection_manager.h"
#include "link_layer_udp.h"
#include "usm/state_machine.h"

enum MasterTransactionState : std::int32_t {
    M_IDLE = 0,
    M_CONFIG_PAIRING = 1,
    M_CONFIG_CONNECT = 2,
    M_RECONFIGURE = 3,
    M_RECONFIGURING = 4,
};

std::string transaction_state_to_string(MasterTransactionState state);

// The ground side of the connection manager: the peer link on UDP 29350, the
// pairing / connecting / reconfiguring state machine, the supervision thread
// "WorkerMaster" and the bookkeeping of candidates and connected remotes.
// Lock order: _mutex, _connected_map_mutex, the driver manager's read lock;
// _pairing_map_mutex and _callback_mutex are never held while taking another.
class ConnectionManagerMaster : public ConnectionManager, public usm::StateMachine<MasterTransactionState> {
public:
    static constexpr std::uint16_t kLocalPort = 29350;
    static constexpr std::uint16_t kPeerPort = 29360;

    ConnectionManagerMaster();
    ~ConnectionManagerMaster() override;

    bool init(const std::string& configuration) override;
    void iterate() override;
    void stop() override;

    void register_pairing_list_changed_callback(std::function<void()> callback);
    void register_connected_list_changed_callback(std::function<void()> callback);
    void register_connected_callback(std::function<void(const std::string&)> callback);

    // Pairing and connection control
    void enter_pairing_mode();
    void stop_pairing();
    std::vector<std::string> get_pairing_list();
    void pair_to(const std::string& name, bool skip_config);
    void connect_to(const std::string& name);
    void stop_connecting(const std::string& name);
    void disconnect_from(const std::string& name);
    void unpair_from(const std::string& name);
    void use_connection_info(const std::string& connection_info);
    bool reconfigure(const std::string& new_configuration, bool local_only);
    std::string get_vehicle_connection_settings(const std::string& vehicle);
    bool set_vehicle_connection_settings(const std::string& vehicle, const std::string& new_configuration);

    // Remote and link queries
    bool is_connected_to(const std::string& name);
    std::vector<std::string> get_connected_list();
    std::vector<DriverId> get_connected_drivers(const std::string& name);
    bool is_connected_to_all_drivers(const std::string& name);
    bool has_new_available_connections(const std::string& name, const Json::Value& drivers);
    std::string get_remote_ip_for_instance(const std::string& name, const DriverId& id);
    std::string get_best_ip_for_download(const std::string& name, int* best_bandwidth);
    std::string get_best_ip_for_streaming(const std::string& name, std::optional<DriverId>& driver_id,
                                          int& rtsp_jitter_buffer, std::string& network_interface);
    std::optional<std::uint16_t> get_mavlink_port(const std::string& name, DriverId id);
    std::string get_connected_driver_mavlink_endpoint(const std::string& name, const DriverId& remote_driver_id);
    std::vector<std::string> get_active_mavlink_endpoints(const std::string& name);

    // Driver instance queries (std::out_of_range for an id that does not exist)
    bool contains(const DriverId& id) const;
    bool is_connected(const DriverId& id) const;
    std::string radio_webpage(const DriverId& id) const;
    std::string get_driver_pairing_settings(const DriverId& id) const;
    std::string get_driver_connection_settings(const DriverId& id) const;
    std::string get_driver_name(const DriverId& id) const;
    std::vector<DriverId> get_drivers_of_type(const std::string& type) const;

    // The peer link while running (null otherwise).
    std::shared_ptr<LinkLayerUDP> peer_link() const { return _udp_link_layer; }

    // The local port of the peer link while running (29350 unless set for tests).
    void set_local_port(std::uint16_t port) { _local_port = port; }
    void set_peer_port(std::uint16_t port) { _peer_port = port; }

protected:
    void driver_status_callback(const std::string& context, const ConnectionStatusEnum& code) override;
    usm::Transition run_current_state(MasterTransactionState state) override;
    MasterTransactionState choose_next_state(MasterTransactionState current, usm::Transition transition) override;
    void print_transition(MasterTransactionState from, MasterTransactionState to,
                          usm::Transition transition) const override;

private:
    struct PairingInfo {
        Json::Value info;
        bool expired = false;
        std::chrono::steady_clock::time_point time_stamp;
    };
    struct DriverConnectionInfo {
        Json::Value connect_response_json;
        std::map<std::string, std::chrono::steady_clock::time_point> time_stamps;
    };

    usm::Transition run_idle();
    usm::Transition run_config_pairing();
    usm::Transition run_config_connect();
    usm::Transition run_reconfigure();
    usm::Transition run_reconfiguring();
    void end_reconfiguration();
    void worker();
    // Lets the peer link take datagrams only from the networks the local radios are on
    // now: the interface networks of the driver instances' local addresses.
    void refresh_peer_networks();
    std::vector<LinkLayerUDP::Network> radio_networks() const;

    void trigger_pairing_list_changed();
    void trigger_connected_list_changed();
    void trigger_connected_callback(const std::string& name);

    // Peer messages
    void message_received(const std::string& message, const std::string& from);
    bool source_valid(const std::string& from);
    void process_broadcast_request(const Json::Value& message, const std::string& from);
    void process_connect_response(const Json::Value& message, const std::string& from);
    void process_status_request(const Json::Value& message, const std::string& from);
    std::vector<std::string> send_reconfigure_requests(const Json::Value& parameters);
    bool send_to(const Json::Value& message, const std::string& address);
    // The members of a peer's driver entry that may change a local driver.
    Json::Value peer_settings_to_apply(const Json::Value& message) const;
    // A peer's connect response with its MAVLink endpoints checked.
    Json::Value checked_connect_response(const Json::Value& message) const;

    // Pairing control helpers
    void clear_pairing_state();
    void clear_pairing_map();
    std::list<std::string> autoconnecting_remotes(bool include_connected);
    bool send_connection_request(const std::string& name);
    bool handle_randomize_encryption_key(const std::string& name);
    std::vector<DriverId> get_connected_drivers_unlocked(const std::string& name);
    bool driver_usable(const DriverId& id) const;

    const int _number_of_reconfigure_requests = 3;
    std::atomic<bool> _should_exit{true};
    std::mutex _exit_thread_mutex;
    std::mutex _callback_mutex;
    std::condition_variable _cv_exit_thread;
    std::thread _worker_thread;
    std::function<void()> _pairing_list_changed;
    std::mutex _pairing_map_mutex;
    std::map<std::string, PairingInfo> _pairing_map;
    std::function<void()> _connected_list_changed;
    std::function<void(const std::string&)> _connected_callback;
    std::mutex _connected_map_mutex;
    std::map<std::string, DriverConnectionInfo> _connected_map;
    std::shared_ptr<LinkLayerUDP> _udp_link_layer;
    std::mutex _mutex;
    std::string _auto_pair_to;
    std::set<std::string> _removed_pairings;
    bool _stop_pairing = false;
    bool _skip_pair_config = false;
    Json::Value _reconfigure_params;
    std::atomic<bool> _reconfigure_params_local_only{false};
    std::atomic<bool> _pairing_active{false};
    std::atomic<bool> _reconfigure_drivers{false};
    std::atomic<bool> _reconfiguring{false};
    std::atomic<std::size_t> _reconfigure_num{0};
    std::chrono::steady_clock::time_point _reconfigure_time;
    std::string _reconnect_after_reconfiguration_machine_name;
    std::set<std::string> _valid_sources;
    // Remotes a connect request went to, with when; a connect response is taken
    // only from one of them.
    std::map<std::string, std::chrono::steady_clock::time_point> _outstanding_connects;
    std::map<std::tuple<std::string, DriverId>, std::uint16_t> _assigned_mavlink_ports;
    std::mutex _last_driver_status_mutex;
    std::map<std::string, ConnectionStatusEnum, std::less<>> _last_driver_status;
    std::mutex _peer_networks_mutex;
    std::optional<std::vector<LinkLayerUDP::Network>> _peer_networks;
    // A driver's status changed: the supervision thread looks at the networks again.
    std::atomic<bool> _peer_networks_due{false};
    std::uint16_t _local_port = kLocalPort;
    std::uint16_t _peer_port = kPeerPort;
};
