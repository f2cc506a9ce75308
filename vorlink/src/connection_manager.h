#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "connection_manager/connection_manager_keys.h"
#include "connection_manager/connection_status.h"
#include "driver_manager.h"
#include "link_layer.h"
#include "openssl_facade/openssl_aes.h"
#include "utility/concurrent.h"

class DHCPProbe;

// Waits of the connection manager and its master. The defaults are the ones the
// peers expect; tests shorten them.
struct ConnectionManagerTimings {
    std::chrono::milliseconds status_period{2000};        // the master's supervision pass
    std::chrono::milliseconds status_timeout{6000};       // a remote or candidate silent this long is gone
    std::chrono::seconds minimum_reconnect_timeout{30};   // floor of the reconnect time-out
    std::chrono::milliseconds idle_sleep{500};            // after sending connection requests
    std::chrono::milliseconds between_reconfigure_requests{100};
    std::chrono::milliseconds driver_configure_timeout{30000};
    std::chrono::milliseconds outstanding_connect{10000}; // how long a connect request waits for its response
};

// The ground station's connection manager without the peer protocol: the
// configuration, the driver instances, the paired remotes and their file, the
// cipher, the callback lists and the state-machine worker. Lock order, outer
// first: _paired_map_mutex, _remote_mutex, configuration read lock, driver manager
// read lock; configuration write lock, _configure_thread_mutex, driver manager
// write lock.
class ConnectionManager {
public:
    using DriverId = zadorezoved::DriverId;

    ConnectionManager();
    virtual ~ConnectionManager();

    virtual bool init(const std::string& configuration);
    virtual void iterate() {}

    void register_status_callback(std::function<void(ConnectionStatus)> callback);
    void register_telemetry_callback(std::function<void(const unsigned&, const std::string&)> callback);
    void register_paired_list_changed_callback(std::function<void()> callback);

    // Paired remotes
    std::vector<std::string> get_paired_list() const;
    bool is_paired_to(const std::string& name) const;
    bool is_autoconnect_enabled_for(const std::string& name) const;
    void set_last_connected(const std::string& name);
    std::string get_last_connected() const;

    // Driver instances
    std::optional<DriverId> add_driver(const std::string& configuration);
    bool remove_driver(const DriverId& id);
    std::string data_link_configuration(const DriverId& driver_id) const;
    std::string get_all_driver_instance_configurations() const;
    bool set_instance_pairing_setting_values(const DriverId& id, const std::map<std::string, std::string>& settings);
    bool should_report_wired_status(const DriverId& driver_id);
    static void get_radio_candidate_list(std::set<std::string>& candidate_list);

    // Pairing file
    bool set_encryption_key(const std::string& encryption_key);
    void reset_pairing_info();

    void set_timings(const ConnectionManagerTimings& timings) { _timings = timings; }
    const ConnectionManagerTimings& timings() const { return _timings; }
    std::string machine_name() const { return _machine_name; }

protected:
    virtual bool message_received_filter(const Json::Value&) { return false; }
    virtual void stop();
    virtual void driver_status_callback(const std::string& context, const ConnectionStatusEnum& code);

    void next_state();
    void report_status(const ConnectionStatusEnum& code, const std::string& context);

    // Envelope
    std::string aes_encrypt(const std::string& text);
    std::string aes_decrypt(const std::string& text);
    bool parse_received_message(const std::string& msg, const std::string& from, Json::Value& parsed);

    // Pairing file; save_pairing_info needs _paired_map_mutex held.
    void save_pairing_info();
    bool load_pairing_info();
    void process_machine_section(Json::Value& config);
    Json::Value get_current_pairing_info();

    // Paired remotes
    void add_paired(const Json::Value& val);
    void update_paired(const std::string& name, const Json::Value& val, bool add_missing_drivers);
    void remove_paired(const std::string& name);
    bool set_paired_autoconnect(const std::string& name, bool val);
    void set_paired_instance_ips(const std::string& name, const DriverId& driver_id, const std::string& local_ip,
                                 const std::string& remote_ip);
    bool set_remote_connection_settings(const std::string& remote, const std::string& new_configuration);
    // The name must be paired (std::out_of_range otherwise).
    Json::Value get_paired_remote_connection_info(const std::string& name) const;
    // The same in one step under the store's lock, or nothing when the name is not paired
    // (an unpair on another thread may come between a separate check and the read).
    std::optional<Json::Value> find_paired_remote_connection_info(const std::string& name) const;
    // A copy of the record, or null when the name is not paired.
    Json::Value get_paired_record(const std::string& name) const;
    static void merge_configurations(Json::Value& a, const Json::Value& b, bool add_missing_drivers);

    // Drivers
    bool configure_drivers(const Json::Value& settings, std::chrono::seconds& reconnect_timeout,
                           const std::string& section);
    std::vector<DriverId> associate_driver_id(const Json::Value& driver_config) const;
    void try_associate_drivers();
    DriverId get_driver_local_id(const Json::Value& driver_config);

    utility::Concurrent<zadorezoved::DriverManager>& driver_manager() { return _driver_manager; }
    const utility::Concurrent<zadorezoved::DriverManager>& driver_manager() const { return _driver_manager; }
    utility::Concurrent<Json::Value>& internal_configuration() { return _configuration; }
    Json::Value read_internal_configuration() const { return *_configuration.read(); }
    void set_configuration_file(const std::string& path) { _configuration_file = path; }

    const int _mavlink_router_period = 10000;
    const int _broadcast_period = 3000;
    std::chrono::seconds _reconnect_timeout{30};
    bool _use_aes_encryption = false;
    std::string _machine_name = "UnknownMachine";
    std::shared_ptr<LinkLayer> _link_layer;
    std::string _ethernet_device = "eth0";
    ConnectionManagerTimings _timings;

private:
    bool load_pairing_info(const std::string& file_name, std::string& error_string);
    void remove_driver_ids(Json::Value& config) const;
    void associate_drivers(Json::Value& config) const;
    void trigger_paired_list_changed();
    void register_callbacks_to_all_data_links();
    void state_machine_worker();
    void configure_drivers_in_background(const DriverId& id, const Json::Value& cfg);
    void start_configure_thread();
    void configure_thread_worker();
    static void merge_sections_from_a_into_b(const Json::Value& a, Json::Value& b);
    static void copy_contents(const Json::Value& from, Json::Value& to);
    static bool drivers_match(const Json::Value& da, const Json::Value& db);

    OpenSSL_AES _aes;
    mutable std::mutex _remote_mutex;
    std::mutex _paired_list_changed_mutex;
    std::function<void()> _paired_list_changed;
    mutable std::mutex _paired_map_mutex;
    std::map<std::string, Json::Value> _paired_remote_configs;
    std::atomic<bool> _should_exit{true};
    std::thread _state_machine_thread;
    std::mutex _state_machine_mutex;
    std::condition_variable _cv_state_machine;
    bool _wake_pending = false; // a run was asked for and not yet started
    std::mutex _status_callback_mutex;
    std::list<std::function<void(ConnectionStatus)>> _status_callbacks;
    std::mutex _telemetry_callback_mutex;
    std::list<std::function<void(const unsigned&, const std::string&)>> _telemetry_callbacks;
    std::string _configuration_file = json_default_configuration_file;
    utility::Concurrent<zadorezoved::DriverManager> _driver_manager;
    std::string _current_pairing_info;
    utility::Concurrent<Json::Value> _configuration;
    std::mutex _configure_thread_mutex;
    std::thread _configure_thread;
    bool _configure_thread_running = false;
    std::map<DriverId, Json::Value> _pending_configuration;
    std::set<DriverId> _remove_driver_set;
};
