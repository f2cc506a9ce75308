#pragma once

#include <memory>

#include "connection_driver.h"
#include "generic/ip_detection.h"

// The drivers of links that need no radio management: a link counts as up while
// its address (or address or interface prefix) is present on this machine.
template <typename T>
class IpDetectedDriver : public ConnectionDriverGenericBase<T> {
public:
    IpDetectedDriver() : _detection(*this) {}
    ~IpDetectedDriver() override { _detection.stop(); }

    bool init(const Json::Value& configuration) override {
        if (!ConnectionDriver::init(configuration))
            return false;
        _detection.start("Worker" + this->name());
        return true;
    }
    void stop() override { _detection.stop(); }
    Json::Value pairing_settings() override { return settings_with_values(T::static_settings, this->read_configuration()); }
    Json::Value connection_settings() override { return Json::Value(Json::arrayValue); }

private:
    IpDetection _detection;
};

class ConnectionDriverGeneric : public IpDetectedDriver<ConnectionDriverGeneric> {
public:
    static const std::string type;
    static const std::string static_settings;
    static const std::string default_settings;
};

class ConnectionDriverHerelink : public IpDetectedDriver<ConnectionDriverHerelink> {
public:
    static const std::string type;
    static const std::string static_settings;
    static const std::string default_settings;
};

class ConnectionDriverSiyi : public IpDetectedDriver<ConnectionDriverSiyi> {
public:
    static const std::string type;
    static const std::string static_settings;
    static const std::string default_settings;
    // The Siyi ground unit reports its wired state although its link is found by address.
    bool should_report_wired_status() const override { return true; }
};

class ConnectionDriverUSBC : public IpDetectedDriver<ConnectionDriverUSBC> {
public:
    static const std::string type;
    static const std::string static_settings;
    static const std::string default_settings;
};

class ConnectionDriverWifi : public IpDetectedDriver<ConnectionDriverWifi> {
public:
    static const std::string type;
    static const std::string static_settings;
    static const std::string default_settings;
};
