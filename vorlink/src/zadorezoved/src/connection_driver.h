#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include <json/json.h>

#include "connection_manager/connection_manager_keys.h"
#include "connection_manager/connection_status.h"
#include "json_conv.h"
#include "utility/concurrent.h"
#include "utility/thread_guard.h"

// The base of every radio or link driver: the instance's configuration under its
// own lock, the status and telemetry callbacks, the last reported status and the
// custom settings. Lock order: status-callback lock before configuration lock.
class ConnectionDriver {
public:
    using TelemetryCallback = std::function<void(const std::string&)>;
    using StatusCallback = std::function<void(const DriverStatusEnum&)>;

    virtual ~ConnectionDriver() = default;

    virtual bool should_report_wired_status() const = 0;
    virtual std::string type() const = 0;
    virtual Json::Value pairing_settings() = 0;
    virtual Json::Value connection_settings() = 0;
    virtual bool init(const Json::Value& configuration);
    virtual void stop() {}
    virtual bool configure(const Json::Value& configuration);
    virtual void exit_preconfigured_mode() {}
    virtual std::string get_local_ip() const;
    virtual std::string get_network_interface() const;
    virtual Json::Value get_broadcast_info() const;
    virtual Json::Value get_configuration() const;
    virtual Json::Value read_configuration() const;
    virtual Json::Value get_defaults() const = 0;
    virtual std::chrono::seconds get_reconnect_timeout() const { return std::chrono::seconds(30); }
    virtual std::string get_radio_webpage() { return {}; }
    virtual std::string get_ip() const;
    virtual void set_ip(const std::string& ip);
    virtual int get_default_rtsp_jitter_buffer() const { return 17; }

    bool is_connected() const;
    DriverStatusEnum status() const { return _current_status.load(); }
    void register_telemetry_callback(const TelemetryCallback& callback);
    void register_status_callback(const StatusCallback& callback);
    void report_telemetry(const std::string& telemetry) const;
    void report_status(const DriverStatusEnum& status);

    bool autopair() const;
    void set_autopair(bool value);
    bool is_mavlink_enabled() const;
    std::string name() const;
    void rename(const std::string& name);
    int download_bandwidth() const;
    int streaming_priority() const;
    int rtsp_jitter_buffer() const;
    std::map<std::string, std::string> custom_settings() const { return _custom_settings; }
    void add_custom_setting(std::string key, std::string value);

    // Runs the body of one of the driver's own threads (utility::run_guarded): a fault
    // that escapes it ends that thread with a logged error and the driver reported as
    // CONNECTION_ERROR; the program goes on.
    template <typename Body>
    void run_worker(const char* worker, Body&& body) noexcept {
        std::string thread = "Driver";
        try {
            thread += " " + name() + " " + worker;
        } catch (...) {
        }
        if (!utility::run_guarded(thread, std::forward<Body>(body)))
            worker_fault();
    }

protected:
    void worker_fault() noexcept;

    // An integer member read tolerantly: numbers, and texts that hold a whole number
    // (values edited in the station come back as texts); `fallback` otherwise.
    int integer_member(const std::string& key, int fallback) const;

    utility::RwLock<Json::Value> _configuration;
    utility::RwLock<TelemetryCallback> _telemetry_callback;
    utility::RwLock<StatusCallback> _status_callback;
    std::atomic<DriverStatusEnum> _current_status{DriverStatusEnum::IDLE};
    std::map<std::string, std::string> _custom_settings;
};

// Ties a concrete driver class T to its type name and built-in texts
// (T::type, T::static_settings, T::default_settings).
template <typename T>
class ConnectionDriverBase : public virtual ConnectionDriver {
public:
    std::string type() const override { return T::type; }
    Json::Value get_defaults() const override {
        auto parsed = json::parse(T::default_settings);
        if (!parsed)
            throw std::invalid_argument("Invalid default settings for " + std::string(T::type));
        return *parsed;
    }
    static std::unique_ptr<ConnectionDriverBase<T>> create() { return std::make_unique<T>(); }
    static std::string get_static_settings() { return T::static_settings; }
};

// The common base of the drivers whose link is detected by its local address.
class IConnectionDriverGeneric : public virtual ConnectionDriver {
public:
    bool should_report_wired_status() const override { return false; }
};

template <typename T>
class ConnectionDriverGenericBase : public ConnectionDriverBase<T>, public IConnectionDriverGeneric {
public:
    std::string type() const override { return ConnectionDriverBase<T>::type(); }
    Json::Value get_defaults() const override { return ConnectionDriverBase<T>::get_defaults(); }
};
