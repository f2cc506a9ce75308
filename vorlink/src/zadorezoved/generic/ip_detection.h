#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "connection_driver.h"

// Link detection by address: a worker that reports CONNECTED while the driver's
// "ip" (an address, an address prefix or an interface-name prefix) names a local
// interface address, NOT_CONNECTED otherwise. A report is made whenever that differs
// from the status last taken over by the core, so a radio that comes and goes is
// followed within one period.
class IpDetection {
public:
    explicit IpDetection(ConnectionDriver& driver) : _driver(driver) {}
    ~IpDetection() { stop(); }

    void start(const std::string& thread_name);
    void stop();

    // Period of the detection; the default is one second.
    static void set_period(std::chrono::milliseconds period) { _period_ms = static_cast<int>(period.count()); }

private:
    void run(std::string thread_name);

    ConnectionDriver& _driver;
    std::mutex _mutex;
    std::condition_variable _cv;
    bool _exit = false;
    std::thread _thread;
    static inline std::atomic<int> _period_ms{1000};
};

// Settings list of `static_settings` with each entry's "value" taken from the
// configuration where it has that member.
Json::Value settings_with_values(const std::string& static_settings, const Json::Value& configuration);
