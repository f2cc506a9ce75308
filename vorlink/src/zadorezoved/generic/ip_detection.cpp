#include "generic/ip_detection.h"

#include "utility/json_members.h"
#include "utility/json_utils.h"
#include "utility/net_utils.h"

void IpDetection::start(const std::string& thread_name) {
    stop();
    {
        std::lock_guard lock(_mutex);
        _exit = false;
    }
    _thread = std::thread([this, thread_name] { _driver.run_worker("address detection", [&] { run(thread_name); }); });
}

void IpDetection::stop() {
    {
        std::lock_guard lock(_mutex);
        _exit = true;
    }
    _cv.notify_all();
    if (_thread.joinable())
        _thread.join();
}

void IpDetection::run(std::string thread_name) {
    set_thread_name(thread_name);
    std::unique_lock lock(_mutex);
    while (!_exit) {
        lock.unlock();
        const DriverStatusEnum now =
            _driver.get_local_ip().empty() ? DriverStatusEnum::NOT_CONNECTED : DriverStatusEnum::CONNECTED;
        if (now != _driver.status())
            _driver.report_status(now);
        lock.lock();
        _cv.wait_for(lock, std::chrono::milliseconds(_period_ms.load()), [this] { return _exit; });
    }
}

Json::Value settings_with_values(const std::string& static_settings, const Json::Value& configuration) {
    Json::Value list;
    if (!string_to_json(static_settings, &list) || !list.isArray())
        return Json::Value(Json::arrayValue);
    if (!configuration.isObject())
        return list;
    for (auto& entry : list) {
        if (!entry.isObject())
            continue;
        const std::string name = json_members::text_of(entry[json_setting_name]);
        if (configuration.isMember(name))
            entry[json_setting_value] = configuration[name];
    }
    return list;
}
