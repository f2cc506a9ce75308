/*
 * Passes the calls of the public client on to one ConnectionManagerMaster, which the client owns
 * through a pointer to a private class. The client and its DataLinks part work on the same
 * manager: DataLinks holds a pointer to the client and goes through it for questions about driver
 * instances. Questions about the settings of a driver type go to a temporary DriverFactory
 * instead. Lookups of a driver's details by id turn the exceptions for an unknown id into an empty
 * string or false.
 */
#include "connection_manager/client.h"

#include "client_internal.h"
#include "connection_manager_master.h"
#include "driver_factory.h"

namespace connection_manager {

// Keeps the manager's type out of the definition of Client. The manager is built with the client
// and destroyed with it.
class Client::impl {
public:
    ConnectionManagerMaster connman_;
};

// DataLinks is given this object's address and reaches the manager through it, so it may be used
// only while this client exists at that address.
Client::Client() : pimpl(std::make_unique<impl>()), data_links_(this) {}
// Defaulted here rather than in the class, because unique_ptr can delete impl only where impl is a
// complete type.
Client::~Client() = default;

bool Client::init(const std::string& configuration) { return pimpl->connman_.init(configuration); }
void Client::stop() { pimpl->connman_.stop(); }

// The callback receives no data; the list itself comes from get_pairing_list.
void Client::register_pairing_list_changed_callback(std::function<void()> callback) {
    pimpl->connman_.register_pairing_list_changed_callback(std::move(callback));
}
void Client::register_paired_list_changed_callback(std::function<void()> callback) {
    pimpl->connman_.register_paired_list_changed_callback(std::move(callback));
}
void Client::register_connected_list_changed_callback(std::function<void()> callback) {
    pimpl->connman_.register_connected_list_changed_callback(std::move(callback));
}
void Client::register_connected_callback(std::function<void(const std::string&)> callback) {
    pimpl->connman_.register_connected_callback(std::move(callback));
}
void Client::register_telemetry_callback(
    std::function<void(const switchboard::DriverId&, const std::string&)> callback) {
    // The wrapper owns the callback, moved into it. DriverId is an alias of unsigned int, so the
    // id passes through without conversion.
    pimpl->connman_.register_telemetry_callback(
        [cb = std::move(callback)](const unsigned& id, const std::string& t) { cb(id, t); });
}
void Client::register_status_callback(std::function<void(ConnectionStatus)> callback) {
    pimpl->connman_.register_status_callback(std::move(callback));
}

// The lists are returned by value: the caller holds a snapshot that does not follow later changes.
std::vector<std::string> Client::get_pairing_list() { return pimpl->connman_.get_pairing_list(); }
std::vector<std::string> Client::get_paired_list() { return pimpl->connman_.get_paired_list(); }
std::vector<std::string> Client::get_connected_list() { return pimpl->connman_.get_connected_list(); }
void Client::enter_pairing_mode() { pimpl->connman_.enter_pairing_mode(); }
void Client::stop_pairing() { pimpl->connman_.stop_pairing(); }
void Client::pair_to(const std::string& name, bool skip_config) { pimpl->connman_.pair_to(name, skip_config); }
void Client::connect_to(const std::string& name) { pimpl->connman_.connect_to(name); }
void Client::stop_connecting(const std::string& name) { pimpl->connman_.stop_connecting(name); }
void Client::disconnect_from(const std::string& name) { pimpl->connman_.disconnect_from(name); }
void Client::unpair_from(const std::string& name) { pimpl->connman_.unpair_from(name); }
bool Client::is_autoconnect_enabled_for(const std::string& name) {
    return pimpl->connman_.is_autoconnect_enabled_for(name);
}
void Client::use_connection_info(const std::string& info) { pimpl->connman_.use_connection_info(info); }
std::string Client::get_vehicle_connection_settings(const std::string& vehicle) {
    return pimpl->connman_.get_vehicle_connection_settings(vehicle);
}
bool Client::set_vehicle_connection_settings(const std::string& vehicle, const std::string& cfg) {
    return pimpl->connman_.set_vehicle_connection_settings(vehicle, cfg);
}
bool Client::reconfigure(const std::string& cfg, bool local_only) { return pimpl->connman_.reconfigure(cfg, local_only); }
bool Client::set_encryption_key(const std::string& key) { return pimpl->connman_.set_encryption_key(key); }
bool Client::set_instance_pairing_setting_values(const switchboard::DriverId& id,
                                                 const std::map<std::string, std::string>& settings) {
    return pimpl->connman_.set_instance_pairing_setting_values(id, settings);
}
std::vector<zadorezoved::DriverId> Client::get_connected_drivers(const std::string& name) {
    return pimpl->connman_.get_connected_drivers(name);
}
std::vector<std::string> Client::get_active_mavlink_endpoints(const std::string& name) {
    return pimpl->connman_.get_active_mavlink_endpoints(name);
}
std::string Client::get_best_ip_for_download(const std::string& name, int* best_bandwidth) {
    return pimpl->connman_.get_best_ip_for_download(name, best_bandwidth);
}
// Besides the returned address, the manager can write to driver_id, rtsp_jitter_buffer and
// network_interface, which are handed on as references to the caller's own variables.
std::string Client::get_best_ip_for_streaming(const std::string& name, std::optional<switchboard::DriverId>& driver_id,
                                              int& rtsp_jitter_buffer, std::string& network_interface) {
    return pimpl->connman_.get_best_ip_for_streaming(name, driver_id, rtsp_jitter_buffer, network_interface);
}

// --- DataLinks --------------------------------------------------------------------

namespace {
// A lookup that answers `fallback` for an id the manager does not have: callers
// hold ids that a removal may have ended meanwhile.
template <typename F, typename R>
R guarded(F&& f, R fallback) {
    // R is taken from the fallback, so std::string() gives a string lookup and false a boolean
    // one. Two handlers are needed because std::out_of_range derives from std::logic_error, not
    // from std::runtime_error. Exceptions of other kinds still reach the caller.
    try {
        return f();
    } catch (const std::out_of_range&) {
        return fallback;
    } catch (const std::runtime_error&) {
        return fallback;
    }
}
} // namespace

// Asks about a type, not an instance, so neither the client nor its manager is involved; the same
// holds for the next three methods.
std::string Client::DataLinks::static_settings(const std::string& type) const {
    return zadorezoved::DriverFactory().get_static_settings(type);
}
std::string Client::DataLinks::default_settings(const std::string& type) const {
    return zadorezoved::DriverFactory().get_default_settings(type);
}
std::string Client::DataLinks::get_all_default_settings() const {
    return zadorezoved::DriverFactory().get_all_default_settings();
}
std::vector<std::string> Client::DataLinks::supported_data_link_types() const {
    return zadorezoved::DriverFactory().supported_types();
}
// Not wrapped in guarded, since it takes a type instead of an id: an exception from the manager
// would reach the caller.
std::vector<zadorezoved::DriverId> Client::DataLinks::of_type(const std::string& type) const {
    return client_->pimpl->connman_.get_drivers_of_type(type);
}
// An empty string can stand for an unknown id; contains tells whether the manager has the id.
std::string Client::DataLinks::configuration(const switchboard::DriverId& id) const {
    return guarded([&] { return client_->pimpl->connman_.data_link_configuration(id); }, std::string());
}
std::string Client::DataLinks::get_all_configurations() const {
    return client_->pimpl->connman_.get_all_driver_instance_configurations();
}
std::string Client::DataLinks::pairing_settings(const switchboard::DriverId& id) const {
    return guarded([&] { return client_->pimpl->connman_.get_driver_pairing_settings(id); }, std::string());
}
std::string Client::DataLinks::connection_settings(const switchboard::DriverId& id) const {
    return guarded([&] { return client_->pimpl->connman_.get_driver_connection_settings(id); }, std::string());
}
std::string Client::DataLinks::name(const switchboard::DriverId& id) const {
    return guarded([&] { return client_->pimpl->connman_.get_driver_name(id); }, std::string());
}
std::string Client::DataLinks::radio_webpage(const switchboard::DriverId& id) const {
    return guarded([&] { return client_->pimpl->connman_.radio_webpage(id); }, std::string());
}
bool Client::DataLinks::contains(const switchboard::DriverId& id) const { return client_->pimpl->connman_.contains(id); }
// False means either that the driver is not connected or that the id is unknown.
bool Client::DataLinks::is_connected(const switchboard::DriverId& id) const {
    return guarded([&] { return client_->pimpl->connman_.is_connected(id); }, false);
}
std::optional<zadorezoved::DriverId> Client::DataLinks::add(const std::string& configuration) {
    return client_->pimpl->connman_.add_driver(configuration);
}
bool Client::DataLinks::remove(const switchboard::DriverId& id) {
    // An unknown id is answered here and never reaches remove_driver; for a known id the result is
    // the manager's.
    if (!client_->pimpl->connman_.contains(id))
        return false;
    return client_->pimpl->connman_.remove_driver(id);
}

namespace internal {
// The reference points into the client and is valid only while that client lives.
ConnectionManagerMaster& master_of(Client& client) { return client.pimpl->connman_; }
} // namespace internal

} // namespace connection_manager
