#pragma once

#include "connection_driver.h"

class ConnectionDriverSilvus : public ConnectionDriverBase<ConnectionDriverSilvus> {
public:
    static const std::string type;
    static const std::string static_settings;
    static const std::string default_settings;

    bool should_report_wired_status() const override { return true; }
    Json::Value pairing_settings() override;
    Json::Value connection_settings() override { return Json::Value(); }
};
