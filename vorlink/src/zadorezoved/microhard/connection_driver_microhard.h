#pragma once

#include "generic/connection_driver_generic.h"

namespace microhard {

// Microhard radios. Their management protocol is not part of this driver: the link
// is followed by its address, the configuration is kept in memory.
class ConnectionDriverMicrohard : public ConnectionDriverBase<ConnectionDriverMicrohard> {
public:
    static const std::string type;
    static const std::string static_settings;
    static const std::string default_settings;

    ConnectionDriverMicrohard() : _detection(*this) {}
    ~ConnectionDriverMicrohard() override { _detection.stop(); }

    bool should_report_wired_status() const override { return true; }
    bool init(const Json::Value& configuration) override;
    void stop() override { _detection.stop(); }
    void exit_preconfigured_mode() override;
    Json::Value pairing_settings() override { return settings_with_values(static_settings, read_configuration()); }
    Json::Value connection_settings() override { return Json::Value(Json::arrayValue); }
    Json::Value get_configuration() const override;

private:
    IpDetection _detection;
};

} // namespace microhard
