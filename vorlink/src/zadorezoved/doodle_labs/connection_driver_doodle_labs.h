#pragma once

#include "generic/connection_driver_generic.h"

namespace doodle_labs {

// Doodle Labs mesh radios. The radio's own management protocol is not part of this
// driver: the link is followed by its address, the configuration is kept in memory.
class ConnectionDriverDoodleLabs : public ConnectionDriverBase<ConnectionDriverDoodleLabs> {
public:
    static const std::string type;
    static const std::string static_settings;
    static const std::string default_settings;

    ConnectionDriverDoodleLabs() : _detection(*this) {}
    ~ConnectionDriverDoodleLabs() override { _detection.stop(); }

    bool should_report_wired_status() const override { return true; }
    bool init(const Json::Value& configuration) override;
    void stop() override { _detection.stop(); }
    Json::Value pairing_settings() override { return settings_with_values(static_settings, read_configuration()); }
    Json::Value connection_settings() override { return Json::Value(Json::arrayValue); }
    // A mesh radio needs longer than the others to come back after a new configuration.
    std::chrono::seconds get_reconnect_timeout() const override { return std::chrono::seconds(60); }
    int get_default_rtsp_jitter_buffer() const override { return 50; }
    std::string get_radio_webpage() override;

private:
    IpDetection _detection;
};

} // namespace doodle_labs
