#pragma once

#include <functional>
#include <mutex>
#include <string>

#include <json/json.h>

// The peer transport: delivers each complete received message with its sender's
// "address:port" to one callback, and sends a message to the address in a JSON
// parameter object ("remote_ip", "port").
class LinkLayer {
public:
    using MessageCallback = std::function<void(const std::string& msg, const std::string& from)>;
    virtual ~LinkLayer() = default;
    virtual void stop() = 0;
    virtual bool init() = 0;
    virtual bool send(const std::string& message, const Json::Value& params) = 0;

    void register_message_callback(MessageCallback message_received) {
        std::lock_guard lock(_message_received_mutex);
        _message_received = std::move(message_received);
    }

protected:
    void message_received(const std::string& msg, const std::string& from) {
        std::lock_guard lock(_message_received_mutex);
        if (_message_received)
            _message_received(msg, from);
    }

private:
    std::mutex _message_received_mutex;
    MessageCallback _message_received;
};
