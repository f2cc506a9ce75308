#pragma once

#include <optional>
#include <string>
#include <vector>

#include "connection_manager/connection_status.h"
#include "utility/socket.h"
#include "utility/websocket.h"

namespace ps_mpu5 {

struct Setting {
    Setting() = default;
    explicit Setting(std::string n) : name(std::move(n)) {}
    Setting(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
    Setting(const Setting&) = default;
    Setting& operator=(const Setting&) = delete;
    const std::string name;
    std::string value;
};

using Settings = std::vector<Setting>;

// Replaces a list's contents (the settings' names are constant, so lists are
// rebuilt instead of assigned).
inline void replace(Settings& target, const Settings& source) {
    target.clear();
    for (const auto& s : source)
        target.push_back(s);
}

class PsMpu5Context {
public:
    virtual ~PsMpu5Context() = default;
    virtual void report_status(const DriverStatusEnum& status) = 0;
    virtual void report_telemetry(const std::string& telemetry) = 0;
    virtual net::Websocket& websocket() = 0;
    virtual const net::Websocket& websocket() const = 0;
};

namespace event {
struct Connect {
    net::Endpoint endpoint;
};
struct Update {};
struct Disconnect {};
struct Request {
    enum class Type { get = 0, set = 1 };
    struct Credentials {
        std::optional<std::string> username;
        std::optional<std::string> password;
    };
    Request(Type t, const Settings& s) : type(t) { replace(settings, s); }
    Request(Type t, const Settings& s, Credentials c) : type(t), credentials(std::move(c)) { replace(settings, s); }
    Type type;
    Settings settings;
    std::string error;
    Credentials credentials;
};
} // namespace event

} // namespace ps_mpu5
