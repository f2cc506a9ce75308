#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connection_manager/connection_status.h"
#include "connection_manager/export.h"

class ConnectionManagerMaster;

namespace connection_manager {

class Client;
namespace internal {
ConnectionManagerMaster& master_of(Client& client);
}

// Vorlink's client: pairs with vehicles over managed radios, connects to them,
// configures the radios on both ends and names the endpoints that carry each
// vehicle's MAVLink and video. Every JSON text across this interface is compact.
// Callbacks run on library threads (see each registration); the three list and
// connected callbacks must not register those callbacks again nor call stop().
class VORLINK_EXPORT Client {
public:
    class impl;

    // The driver instances of this client. Lookups of an id that does not exist
    // give an empty text (false for is_connected); check contains() to tell.
    class VORLINK_EXPORT DataLinks {
    public:
        explicit DataLinks(Client* client) : client_(client) {}

        std::string static_settings(const std::string& type) const;
        std::string default_settings(const std::string& type) const;
        std::string get_all_default_settings() const;
        std::vector<std::string> supported_data_link_types() const;
        std::vector<zadorezoved::DriverId> of_type(const std::string& type) const;
        std::string configuration(const switchboard::DriverId& id) const;
        std::string get_all_configurations() const;
        std::string pairing_settings(const switchboard::DriverId& id) const;
        std::string connection_settings(const switchboard::DriverId& id) const;
        std::string name(const switchboard::DriverId& id) const;
        std::string radio_webpage(const switchboard::DriverId& id) const;
        bool contains(const switchboard::DriverId& id) const;
        bool is_connected(const switchboard::DriverId& id) const;
        std::optional<zadorezoved::DriverId> add(const std::string& configuration);
        bool remove(const switchboard::DriverId& id);

    private:
        Client* client_;
    };

    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    Client(Client&&) = delete;
    Client& operator=(Client&&) = delete;

    bool init(const std::string& configuration);
    void stop();

    void register_pairing_list_changed_callback(std::function<void()> callback);
    void register_paired_list_changed_callback(std::function<void()> callback);
    void register_connected_list_changed_callback(std::function<void()> callback);
    void register_connected_callback(std::function<void(const std::string& name)> callback);
    void register_telemetry_callback(
        std::function<void(const switchboard::DriverId& id, const std::string& telemetry_json)> callback);
    void register_status_callback(std::function<void(ConnectionStatus)> callback);

    std::vector<std::string> get_pairing_list();
    std::vector<std::string> get_paired_list();
    std::vector<std::string> get_connected_list();
    void enter_pairing_mode();
    void stop_pairing();
    void pair_to(const std::string& name, bool skip_config);
    void connect_to(const std::string& name);
    void stop_connecting(const std::string& name);
    void disconnect_from(const std::string& name);
    void unpair_from(const std::string& name);
    bool is_autoconnect_enabled_for(const std::string& name);
    void use_connection_info(const std::string& connection_info);
    std::string get_vehicle_connection_settings(const std::string& vehicle);
    bool set_vehicle_connection_settings(const std::string& vehicle, const std::string& new_configuration);
    bool reconfigure(const std::string& new_configuration, bool local_only);
    bool set_encryption_key(const std::string& key);
    bool set_instance_pairing_setting_values(const switchboard::DriverId& id,
                                             const std::map<std::string, std::string>& settings);

    std::vector<zadorezoved::DriverId> get_connected_drivers(const std::string& name);
    std::vector<std::string> get_active_mavlink_endpoints(const std::string& name);
    std::string get_best_ip_for_download(const std::string& name, int* best_bandwidth);
    std::string get_best_ip_for_streaming(const std::string& name, std::optional<switchboard::DriverId>& driver_id,
                                          int& rtsp_jitter_buffer, std::string& network_interface);

    DataLinks& data_links() { return data_links_; }
    const DataLinks& data_links() const { return data_links_; }

private:
    friend ConnectionManagerMaster& internal::master_of(Client& client);
    const std::unique_ptr<impl> pimpl;
    DataLinks data_links_;
};

} // namespace connection_manager
