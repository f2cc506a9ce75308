#include "driver_manager.h"

#include <algorithm>
#include <future>
#include <stdexcept>

#include "utility/log.h"

namespace zadorezoved {

DriverId DriverManager::add_driver(const std::string& type, const Json::Value& configuration) {
    auto driver = _driver_factory.create(type);
    if (!driver->init(configuration))
        throw std::invalid_argument("Error initializing driver of type: " + type);
    const DriverId id = guid_counter_++;
    VL_INFO("Added driver {} with id {} and type {}", driver->name(), id, driver->type());
    _drivers.emplace(id, std::move(driver));
    return id;
}

bool DriverManager::configure(const DriverId& id, const Json::Value& configuration) const {
    return _drivers.at(id)->configure(configuration);
}

bool DriverManager::configure_many(const std::vector<std::pair<unsigned int, Json::Value>>& configurations,
                                   const std::chrono::milliseconds& timeout,
                                   std::chrono::seconds& reconnect_timeout) const {
    reconnect_timeout = std::chrono::seconds(30);
    std::vector<std::future<bool>> tasks;
    for (const auto& [id, configuration] : configurations) {
        if (contains(id))
            reconnect_timeout = std::max(reconnect_timeout, at(id).get_reconnect_timeout());
        const unsigned int task_id = id;
        const Json::Value task_configuration = configuration;
        try {
            tasks.push_back(std::async(std::launch::async, [this, task_id, task_configuration] {
                return configure(task_id, task_configuration);
            }));
        } catch (const std::system_error&) {
            // No thread for it: the configuration of this one is skipped.
        }
    }
    const auto start = std::chrono::steady_clock::now();
    bool any_finished = false;
    for (auto& task : tasks) {
        auto left = start + timeout - std::chrono::steady_clock::now();
        if (left < std::chrono::milliseconds(1))
            left = std::chrono::milliseconds(1);
        if (task.wait_for(left) == std::future_status::ready)
            any_finished = true;
    }
    // The futures of std::async wait for their task when released here.
    return any_finished;
}

std::vector<unsigned int> DriverManager::ids() const {
    std::vector<unsigned int> result;
    for (const auto& [id, driver] : _drivers)
        result.push_back(id);
    std::sort(result.begin(), result.end());
    return result;
}

void DriverManager::stop() const {
    for (const auto id : ids())
        _drivers.at(id)->stop();
}

} // namespace zadorezoved
