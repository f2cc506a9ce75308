#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "connection_driver.h"

namespace trellisware {
// The client identity bundle (client certificate, its issuing authority, private
// key) is provisioned with the installation: the instance's "client_pem_file", else
// the installation's "trellisware_pem_file", else this path. It is never built in.
inline const char* kDefaultPemFile = "/etc/vorlink/trellisware-oem.pem";
} // namespace trellisware

// TrellisWare radios, managed over mutually authenticated HTTPS REST on port 443.
class ConnectionDriverTrellisWare : public ConnectionDriverBase<ConnectionDriverTrellisWare> {
public:
    static const std::string type;
    static const std::string static_settings;
    static const std::string default_settings;

    ConnectionDriverTrellisWare() = default;
    ~ConnectionDriverTrellisWare() override;

    bool init(const Json::Value& configuration) override;
    bool configure(const Json::Value& configuration) override;
    bool should_report_wired_status() const override { return true; }
    Json::Value pairing_settings() override;
    Json::Value connection_settings() override;
    virtual bool is_radio_available();
    // One exchange: true when the radio answered with a success status (2xx) and,
    // for a reading (empty body), a non-empty answer; `reply` holds the answer.
    virtual bool request(const std::string& path, const std::string& body, std::string& reply) const;

    std::vector<std::uint32_t> get_frequencies() const;
    std::vector<std::uint32_t> get_bandwidths() const;
    std::vector<std::uint32_t> get_tx_powers() const;
    static bool convert(const std::string& s, int& i);
    static bool convert(const std::string& s, long long& ll);

    // Worker period (1 s) and request limit (20 s); tests shorten them.
    void set_worker_period(std::chrono::milliseconds p) { _period = p; }
    void set_request_timeout(std::chrono::milliseconds t) { _request_timeout = t; }

private:
    void worker();
    bool check_radio_availability_and_timeout();
    bool tw_init() { return request_all_settings(); }
    bool request_all_settings();
    void reset_last_settings();
    std::string identity_bundle() const;

    std::atomic<bool> _should_exit{false};
    std::condition_variable _cv_exit_thread;
    std::mutex _exit_thread_mutex;
    std::thread _worker_thread;
    // Guards the radio's picture below: readings, configure and the settings lists.
    mutable std::mutex _mutex;
    Json::Value _tw_configuration;
    std::int32_t _active_preset = 0;
    std::optional<std::string> _last_frequency;
    std::optional<std::string> _last_bandwidth;
    std::optional<std::string> _last_tx_power;
    mutable std::mutex _pem_mutex;
    mutable std::optional<std::string> _pem;
    mutable bool _pem_error_logged = false;
    std::chrono::milliseconds _request_timeout{20000};
    std::chrono::milliseconds _period{1000};
};
