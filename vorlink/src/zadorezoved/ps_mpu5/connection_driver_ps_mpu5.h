#pragma once

#include "connection_driver.h"

namespace ps_mpu5 {

class ConnectionDriverPsMpu5 : public ConnectionDriverBase<ConnectionDriverPsMpu5> {
public:
    static const std::string type;
    static const std::string static_settings;
    static const std::string default_settings;

    bool should_report_wired_status() const override { return true; }
    Json::Value pairing_settings() override;
    Json::Value connection_settings() override { return Json::Value(); }
};

} // namespace ps_mpu5
