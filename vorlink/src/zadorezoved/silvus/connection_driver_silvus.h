#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "connection_driver.h"

// Silvus radios, managed over their HTTP JSON-RPC interface ("/streamscape_api"
// on port 80) and watched through the RSSI reports they send to UDP port 2000.
// The report socket is bound to this station's address on the radio network and
// takes reports from the radio's address only.
class ConnectionDriverSilvus : public ConnectionDriverBase<ConnectionDriverSilvus> {
public:
    static const std::string type;
    static const std::string static_settings;
    static const std::string default_settings;

    struct RadioStatusExtensions {
        int _rssi = 0, _rssi1 = 0, _rssi2 = 0, _snr = 0, _noise = 0, _mcs_index = 0, _spatial_streams = 0,
            _queue_size = 0;
        float _air_time = 0;
    };

    ConnectionDriverSilvus() = default;
    ~ConnectionDriverSilvus() override;

    bool init(const Json::Value& configuration) override;
    bool configure(const Json::Value& configuration) override;
    bool should_report_wired_status() const override { return true; }
    Json::Value pairing_settings() override;
    Json::Value connection_settings() override;
    std::string get_local_ip() const override;
    std::string get_radio_webpage() override { return "http://" + get_radio_ip(); }
    virtual bool request(const std::string& method, const Json::Value& params, Json::Value* reply,
                         const std::string& ip, std::chrono::seconds request_timeout) const;
    void stop() override;

    std::string get_radio_ip() const;

    // A received report of `length` bytes decoded into `out`; false when it is none.
    static bool parse_rssi_report(const unsigned char* message, std::size_t length, RadioStatusExtensions& out);
    static void compute_sync_snr_db(int sync_signal, int sync_noise, int& snr);

    // RSSI report port (2000) and worker period (1 s); tests move them.
    void set_rssi_report_port(std::uint16_t port) { _rssi_port = port; }
    void set_worker_period(std::chrono::milliseconds period) { _period = period; }

private:
    bool silvus_init();
    bool configure_unlocked(const Json::Value& configuration);
    void load_custom_settings();
    void reset_last_settings();
    void worker();
    Json::Value query_battery() const;
    Json::Value query_temperature() const;
    // `ended` (when given) is set when the answer ends a beacon query: no fix, or a
    // position that does not read as numbers.
    Json::Value query_gps(const std::string& ip, const char* prefix, bool* ended = nullptr) const;
    Json::Value query_beacon();
    bool connected() const { return is_connected(); }
    void report_rssi_telemetry();

    std::atomic<bool> _should_exit{false};
    std::mutex _exit_thread_mutex;
    std::condition_variable _cv_exit_thread;
    std::thread _worker_thread;
    std::atomic<bool> _configuring{false};
    std::string _cfg_encryption_key;
    std::string _cfg_channel;
    std::string _cfg_tx_power;
    std::string _cfg_network_id;
    std::string _cfg_bandwidth = "10";
    std::string _cfg_encryption_method = "AES ECB 256";
    bool _high_power_mode = false;
    bool _battery_present = false;
    bool _report_extended_telemetry = false;
    bool _beacon_present = false;
    std::string _nodeid_self;
    mutable std::mutex _configure_mutex;
    RadioStatusExtensions _radio_status_extensions;
    std::uint16_t _rssi_port = 2000;
    std::chrono::milliseconds _period{1000};
};
