#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <thread>

#include "connection_driver.h"
#include "ps_mpu5/radio_database.h"
#include "ps_mpu5/records.h"
#include "ps_mpu5/states.h"
#include "utility/concurrent.h"
#include "utility/websocket.h"

namespace ps_mpu5 {

using Machine = fsm::StateMachine<state::Disconnected, state::Connected, state::Waiting>;

// MPU5 radios, managed over a TLS websocket on port 443 of the radio. A worker
// hands the state machine one Update (and, while disconnected, one Connect) every
// second; every report comes from the states. The radio's certificate is checked
// against "tls_ca_file" or the pinned "tls_certificate_sha256" of the instance's
// configuration, or the installation's "psmpu5_ca_file" /
// "psmpu5_certificate_sha256"; without either no connection is made.
class ConnectionDriverPsMpu5 : public ConnectionDriverBase<ConnectionDriverPsMpu5>, public PsMpu5Context {
public:
    static const std::string type;
    static const std::string static_settings;
    static const std::string default_settings;

    ConnectionDriverPsMpu5();
    ~ConnectionDriverPsMpu5() override;

    bool init(const Json::Value& configuration) override;
    bool configure(const Json::Value& configuration) override;
    bool should_report_wired_status() const override { return true; }
    Json::Value pairing_settings() override;
    Json::Value connection_settings() override;
    void report_status(const DriverStatusEnum& status) override { ConnectionDriver::report_status(status); }
    void report_telemetry(const std::string& telemetry) override { ConnectionDriver::report_telemetry(telemetry); }
    net::Websocket& websocket() override { return *_socket; }
    const net::Websocket& websocket() const override { return *_socket; }

    // Pause between two worker cycles (one second).
    void set_worker_period(std::chrono::milliseconds period) { worker_period_ = period; }

private:
    void worker(std::future<void> exit_future);
    net::TlsTrust trust() const;

    std::promise<void> exit_promise_;
    std::chrono::milliseconds worker_period_{1000};
    std::thread _worker_thread;
    const std::string _default_host = "10.3.1.254";
    const std::chrono::seconds _socket_operation_timeout{2};
    const std::chrono::seconds _socket_idle_timeout{2};
    const std::set<std::string> _supported_settings{json_driver_channel, json_driver_bandwidth, json_driver_tx_power,
                                                    json_driver_encryption_key};
    const RadioDatabase _radio_database;
    std::unique_ptr<net::SecureWebsocket> _socket;
    utility::Concurrent<Machine> _state_machine;
};

} // namespace ps_mpu5
