/*
 * Provides connection drivers with simple, predictable behaviour and a table that creates them by
 * type name. PlainDriver carries the settings texts that all table entries share, and the other
 * two derive from it and change one step each: init() fails, or configure() takes time.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "connection_driver.h"
#include "driver_factory.h"

// Small drivers of the tests' own, registered beside the built-in types through
// the factory's extra table.
namespace vorlink_test {

class PlainDriver : public ConnectionDriverBase<PlainDriver> {
public:
    static inline const std::string type = "TestPlain";
    static inline const std::string static_settings = R"([{"name": "ip", "description": "IP", "value": ""}])";
    // Contains a comment on purpose, so whatever parses it has to accept comments in JSON.
    static inline const std::string default_settings = R"({
      "type": "TestPlain", /* comment */
      "pairing": { "network_id": "N", "encryption_key": "K", "channel": "1" }
    })";
    bool should_report_wired_status() const override { return false; }
    Json::Value pairing_settings() override { return Json::Value(Json::arrayValue); }
    Json::Value connection_settings() override { return Json::Value(Json::arrayValue); }
};

class FailingDriver : public PlainDriver {
public:
    bool init(const Json::Value&) override { return false; }
};

class SlowDriver : public PlainDriver {
public:
    // One value for all SlowDriver objects, atomic so that a test can change it while another
    // thread is in configure(). A changed value stays until it is set again.
    static inline std::atomic<int> configure_ms{300};
    bool configure(const Json::Value& c) override {
        // Blocks the calling thread before the settings reach the base class.
        std::this_thread::sleep_for(std::chrono::milliseconds(configure_ms.load()));
        return PlainDriver::configure(c);
    }
    std::chrono::seconds get_reconnect_timeout() const override { return std::chrono::seconds(45); }
};

inline const zadorezoved::DriverTable& test_driver_table() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const zadorezoved::DriverTable table = {
        {"TestPlain", {[] { return std::unique_ptr<ConnectionDriver>(new PlainDriver); },
                       [] { return PlainDriver::static_settings; }, PlainDriver::default_settings}},
        {"TestFailing", {[] { return std::unique_ptr<ConnectionDriver>(new FailingDriver); },
                         [] { return PlainDriver::static_settings; }, PlainDriver::default_settings}},
        {"TestSlow", {[] { return std::unique_ptr<ConnectionDriver>(new SlowDriver); },
                      [] { return PlainDriver::static_settings; }, PlainDriver::default_settings}},
    };
    return table;
}

} // namespace vorlink_test
