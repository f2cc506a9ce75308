#pragma once

#include <chrono>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "driver_factory.h"

namespace zadorezoved {

// The driver instances of one connection manager, by id. No lock of its own: the
// owner keeps it behind a reader-writer lock (exclusive for add, erase and clear).
class DriverManager {
public:
    DriverManager() = default;
    explicit DriverManager(DriverFactory factory) : _driver_factory(factory) {}

    DriverId add_driver(const std::string& type, const Json::Value& configuration);
    bool configure(const DriverId& id, const Json::Value& configuration) const;
    bool configure_many(const std::vector<std::pair<unsigned int, Json::Value>>& configurations,
                        const std::chrono::milliseconds& timeout, std::chrono::seconds& reconnect_timeout) const;
    bool contains(const DriverId& id) const { return _drivers.count(id) != 0; }
    // In id order.
    std::vector<unsigned int> ids() const;
    ConnectionDriver& at(const DriverId& id) const { return *_drivers.at(id); }
    size_t erase(const DriverId& id) { return _drivers.erase(id); }
    void stop() const;
    void clear() { _drivers.clear(); }
    const DriverFactory& factory() const { return _driver_factory; }

private:
    DriverId guid_counter_ = 1;
    DriverFactory _driver_factory;
    std::unordered_map<unsigned int, std::unique_ptr<ConnectionDriver>> _drivers;
};

} // namespace zadorezoved
