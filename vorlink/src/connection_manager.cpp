/*
 * Sets up and runs the part of the connection manager that does not depend on the peer protocol.
 * init reads the JSON configuration, prepares the cipher and the pairing data, creates the drivers
 * and starts a worker thread, which calls the virtual iterate once per wake-up; next_state asks
 * for such a run. Driver status and telemetry arrive through callbacks registered on each driver
 * and are passed on to the listeners. stop undoes this in a fixed order: listeners, drivers,
 * threads, and last the driver instances.
 */
#include "connection_manager.h"

#include "dhcp_probe.h"
#include "utility/json_utils.h"
#include "utility/log.h"
#include "utility/net_utils.h"
#include "utility/thread_guard.h"

namespace {
// The fixed salt of the envelope's key derivation (its eight bytes in memory order).
constexpr unsigned long long kEnvelopeSalt = 0x5b17a9d2c4f08e63ULL;

// One probe for the whole process, because the static get_radio_candidate_list has no instance to
// take it from. The mutex guards the pointer, not the work done with the probe.
std::shared_ptr<DHCPProbe> dhcp_probe;
std::mutex dhcp_probe_mutex;
} // namespace

ConnectionManager::ConnectionManager() { utility::logging::init_logging(); }

// The worker threads must have been joined through stop by now: destroying a std::thread that is
// still joinable ends the program.
ConnectionManager::~ConnectionManager() {
    std::lock_guard lock(dhcp_probe_mutex);
    dhcp_probe.reset();
}

// Returns false only when the text is not a JSON object. A driver that cannot be created is logged
// and left out, and init still succeeds.
bool ConnectionManager::init(const std::string& configuration) {
    // Must be cleared before the worker starts, or its loop would end at once.
    _should_exit = false;
    Json::Value cfg;
    if (!string_to_json(configuration, &cfg) || !cfg.isObject()) {
        // Set back so that stop, finding no thread to join, returns at once.
        _should_exit = true;
        return false;
    }
    // A missing or non-string value keeps the member's default, here "UnknownMachine".
    if (cfg[json_machine_name].isString())
        _machine_name = cfg[json_machine_name].asString();
    if (cfg[json_configuration_file].isString())
        _configuration_file = cfg[json_configuration_file].asString();
    if (cfg.isMember(json_ethernet_device)) {
        _ethernet_device = cfg[json_ethernet_device].asString();
        std::lock_guard lock(dhcp_probe_mutex);
        dhcp_probe = std::make_shared<DHCPProbe>(_ethernet_device);
    }
    utility::logging::set_log_level(cfg["loglevel"].isString() ? cfg["loglevel"].asString() : std::string("info"));
    // Only a JSON boolean true turns encryption on; the string "true" or the number 1 leaves it
    // off.
    _use_aes_encryption = cfg[json_aes_encryption].isBool() && cfg[json_aes_encryption].asBool();
    if (_use_aes_encryption) {
        std::lock_guard lock(_remote_mutex);
        _aes.init(cfg[json_encryption_key].asString(), kEnvelopeSalt, true);
    } else if (cfg.isMember(json_encryption_key)) {
        VL_WARN("AES encryption is off: peer messages, and the link keys they carry, travel in the clear");
    }
    load_pairing_info();

    Json::Value& drivers = cfg[json_drivers];
    if (drivers.isArray()) {
        // The first pass brings the entries into shape inside cfg, and the second creates drivers
        // from them. Entries that are not objects are skipped by both.
        for (auto& element : drivers) {
            if (!element.isObject())
                continue;
            if (!element.isMember(json_driver_type)) {
                VL_WARN("Configuration error: driver type not specified! Please update your configuration file.");
                element[json_driver_type] = element[json_driver_name];
            }
            element.removeMember("instance");
        }
        for (auto& element : drivers) {
            if (!element.isObject())
                continue;
            // Drivers get a flat object: plain values are copied, members of the local section
            // move up one level, and other nested sections are left out. With a local section
            // {"b": 2}, a plain "a": 1 and some other section, the result is {"a": 1, "b": 2}.
            Json::Value flat(Json::objectValue);
            for (const auto& name : element.getMemberNames()) {
                const Json::Value& v = element[name];
                if (!v.isObject())
                    flat[name] = v;
                else if (name == json_section_local)
                    for (const auto& local_name : v.getMemberNames())
                        flat[local_name] = v[local_name];
            }
            const std::string type = element[json_driver_type].asString();
            try {
                const DriverId id = _driver_manager.write()->add_driver(type, flat);
                // Stored in cfg, which becomes the shared configuration only after the loop, so
                // readers there find the ids already in place. A driver that failed has no id from
                // this run.
                element[json_driver_local_id] = id;
            } catch (const std::exception& e) {
                VL_ERROR("Error adding driver {}: {}", type, e.what());
            }
        }
    }
    *_configuration.write() = cfg;
    register_callbacks_to_all_data_links();
    try_associate_drivers();
    {
        std::lock_guard lock(_state_machine_mutex);
        // stop leaves the flag set. Clearing it lets a restarted worker begin with the request
        // made by next_state below.
        _wake_pending = false;
    }
    _state_machine_thread = std::thread(
        [this] { utility::run_guarded("Connection manager state machine", [this] { state_machine_worker(); }); });
    trigger_paired_list_changed();
    next_state();
    return true;
}

void ConnectionManager::state_machine_worker() {
    set_thread_name("WorkerStateMachine");
    while (!_should_exit) {
        {
            std::unique_lock lock(_state_machine_mutex);
            // The condition covers spurious wake-ups and requests made before the wait began.
            _cv_state_machine.wait(lock, [this] { return _wake_pending || _should_exit; });
            // A request made while the step below runs is kept and gives one more run.
            _wake_pending = false;
        }
        // Checked again after the wait, so that the wake-up sent by stop does not cause another
        // run.
        if (_should_exit)
            break;
        // Runs without _state_machine_mutex, so iterate may itself call next_state.
        iterate();
    }
}

// Requests are merged, not counted: three calls before the worker wakes give one run. Setting the
// flag under the mutex keeps a request from slipping in between the worker's check and its sleep.
void ConnectionManager::next_state() {
    {
        std::lock_guard lock(_state_machine_mutex);
        _wake_pending = true;
    }
    _cv_state_machine.notify_one();
}

// Does nothing when the manager was never started or is already stopped. It must not be called
// from a status or telemetry callback, since those run with the mutexes that are taken here.
void ConnectionManager::stop() {
    if (_should_exit.load() && !_state_machine_thread.joinable())
        return;
    {
        std::lock_guard lock(_paired_list_changed_mutex);
        _paired_list_changed = nullptr;
    }
    {
        std::lock_guard lock(_status_callback_mutex);
        _status_callbacks.clear();
    }
    {
        std::lock_guard lock(_telemetry_callback_mutex);
        _telemetry_callbacks.clear();
    }
    _should_exit = true;
    _driver_manager.read()->stop();
    {
        std::thread worker;
        {
            // The thread is moved out under the lock and joined outside it, because a join with
            // the mutex held would never end if the worker needed that mutex to finish.
            std::lock_guard lock(_configure_thread_mutex);
            worker = std::move(_configure_thread);
        }
        if (worker.joinable())
            worker.join();
    }
    {
        // _should_exit was set without this mutex; taking it here makes sure a worker about to
        // sleep sees the change.
        std::lock_guard lock(_state_machine_mutex);
        _wake_pending = true;
    }
    _cv_state_machine.notify_all();
    if (_state_machine_thread.joinable())
        _state_machine_thread.join();
    // Comes after both joins, because the threads may use the drivers until they end.
    _driver_manager.write()->clear();
}

void ConnectionManager::register_status_callback(std::function<void(ConnectionStatus)> callback) {
    std::lock_guard lock(_status_callback_mutex);
    _status_callbacks.push_back(std::move(callback));
}

void ConnectionManager::register_telemetry_callback(std::function<void(const unsigned&, const std::string&)> callback) {
    std::lock_guard lock(_telemetry_callback_mutex);
    _telemetry_callbacks.push_back(std::move(callback));
}

// Holds a single callback: a new one replaces the old, and an empty one turns the notice off.
// Status and telemetry callbacks are added to lists instead.
void ConnectionManager::register_paired_list_changed_callback(std::function<void()> callback) {
    std::lock_guard lock(_paired_list_changed_mutex);
    _paired_list_changed = std::move(callback);
}

void ConnectionManager::trigger_paired_list_changed() {
    std::lock_guard lock(_paired_list_changed_mutex);
    if (_paired_list_changed)
        _paired_list_changed();
}

// Calls the listeners in order of registration with the mutex held, so a listener must not
// register another status callback or report a status on the same thread.
void ConnectionManager::report_status(const ConnectionStatusEnum& code, const std::string& context) {
    std::lock_guard lock(_status_callback_mutex);
    for (auto& cb : _status_callbacks)
        if (cb)
            cb(ConnectionStatus{code, context});
}

void ConnectionManager::driver_status_callback(const std::string& context, const ConnectionStatusEnum& code) {
    // Association comes before the report, so a listener told of DRIVER_CONNECTED finds that step
    // already done.
    if (code == ConnectionStatusEnum::DRIVER_CONNECTED)
        try_associate_drivers();
    report_status(code, context);
}

void ConnectionManager::register_callbacks_to_all_data_links() {
    // Read access is kept for the whole loop, so the ids stay valid for at.
    auto manager = _driver_manager.read();
    for (const auto id : manager->ids()) {
        ConnectionDriver& driver = manager->at(id);
        driver.register_status_callback([this, id](const DriverStatusEnum& status) {
            ConnectionStatusEnum code;
            // TIMEOUT_ERROR, for example, becomes ERROR_DRIVER_TIMEOUT; both are -104. IDLE has no
            // driver code to map to and takes the default branch, which logs it and reports
            // nothing.
            switch (status) {
            case DriverStatusEnum::NOT_CONNECTED: code = ConnectionStatusEnum::DRIVER_NOT_CONNECTED; break;
            case DriverStatusEnum::CONNECTED: code = ConnectionStatusEnum::DRIVER_CONNECTED; break;
            case DriverStatusEnum::CONFIGURING: code = ConnectionStatusEnum::DRIVER_CONFIGURING; break;
            case DriverStatusEnum::DETECTION_ERROR: code = ConnectionStatusEnum::ERROR_DRIVER_DETECTION; break;
            case DriverStatusEnum::CONNECTION_ERROR: code = ConnectionStatusEnum::ERROR_DRIVER_CONNECTION; break;
            case DriverStatusEnum::LOGIN_ERROR: code = ConnectionStatusEnum::ERROR_DRIVER_LOGIN; break;
            case DriverStatusEnum::CONFIGURATION_ERROR: code = ConnectionStatusEnum::ERROR_DRIVER_CONFIGURATION; break;
            case DriverStatusEnum::TIMEOUT_ERROR: code = ConnectionStatusEnum::ERROR_DRIVER_TIMEOUT; break;
            default:
                VL_ERROR("Unknown driver status: {}", static_cast<int>(status));
                return;
            }
            // The context is the driver's id as decimal text, "3" for driver 3.
            driver_status_callback(std::to_string(id), code);
        });
        driver.register_telemetry_callback([this, id](const std::string& telemetry) {
            std::lock_guard lock(_telemetry_callback_mutex);
            for (auto& cb : _telemetry_callbacks)
                if (cb)
                    cb(id, telemetry);
        });
    }
}

std::string ConnectionManager::aes_encrypt(const std::string& text) {
    if (!_use_aes_encryption)
        return text;
    // Keeps the cipher from being given a new key by set_encryption_key while it is in use.
    std::lock_guard lock(_remote_mutex);
    return _aes.encrypt(text);
}

std::string ConnectionManager::aes_decrypt(const std::string& text) {
    if (!_use_aes_encryption)
        return text;
    std::lock_guard lock(_remote_mutex);
    return _aes.decrypt(text);
}

// Returns true only when the message was decrypted, parsed and let through by the filter;
// exceptions become false. parsed may be filled even when the result is false. The filter runs
// with _paired_map_mutex held, so an override must not lock it again.
bool ConnectionManager::parse_received_message(const std::string& msg, const std::string& from, Json::Value& parsed) {
    std::lock_guard lock(_paired_map_mutex);
    try {
        const std::string text = aes_decrypt(msg);
        Json::CharReaderBuilder builder;
        builder["collectComments"] = false;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        if (text.empty() || !reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) {
            VL_ERROR("Failed to parse message from {}", from);
            return false;
        }
        // The filter answers true for a message to drop. The base version answers false, so
        // nothing is dropped unless it is overridden.
        return !message_received_filter(parsed);
    } catch (const std::exception& e) {
        VL_ERROR("Caught exception: {}", e.what());
        return false;
    }
}

void ConnectionManager::get_radio_candidate_list(std::set<std::string>& candidate_list) {
    std::shared_ptr<DHCPProbe> probe;
    {
        std::lock_guard lock(dhcp_probe_mutex);
        // Copying the pointer keeps the probe alive during the query even if the global one is
        // replaced or reset, and the query does not hold the mutex. Without a probe the set stays
        // as it was.
        probe = dhcp_probe;
    }
    if (probe)
        probe->get_radio_candidate_list(candidate_list);
}

bool ConnectionManager::set_encryption_key(const std::string& encryption_key) {
    (*_configuration.write())[json_encryption_key] = encryption_key;
    // With encryption off the cipher is left alone, but the key is still stored in the
    // configuration and passed to the drivers.
    if (_use_aes_encryption) {
        std::lock_guard lock(_remote_mutex);
        _aes.init(encryption_key, kEnvelopeSalt, true);
    }
    load_pairing_info();
    std::vector<DriverId> ids;
    {
        auto manager = _driver_manager.read();
        // The ids are copied so that the read lock is released before the drivers are changed one
        // by one below.
        ids = manager->ids();
    }
    for (const auto id : ids)
        set_instance_pairing_setting_values(id, {{json_encryption_key, encryption_key}});
    VL_INFO("set_encryption_key");
    return true;
}
