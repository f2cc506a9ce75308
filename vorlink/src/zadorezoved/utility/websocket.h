#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "utility/socket.h"

namespace net {

class websocket_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A websocket client; every failure raises websocket_error.
class Websocket {
public:
    virtual ~Websocket() = default;
    virtual bool is_connected() const = 0;
    virtual void connect(const Endpoint& endpoint) = 0;
    virtual void write(const std::string& bytes) = 0;
    virtual std::string read() = 0;
    virtual void close() = 0;
};

// How a secure websocket trusts the radio: a CA bundle to verify against, a pinned
// SHA-256 fingerprint of the radio's certificate (hex, colons allowed), or both.
// With neither, connecting fails: the management channel carries logins and keys.
struct TlsTrust {
    std::string ca_file;
    std::string sha256_fingerprint;
    bool empty() const { return ca_file.empty() && sha256_fingerprint.empty(); }
};

// Websocket over TLS; each operation is bounded by the operation time-out. The
// server name indication is the endpoint's host.
class SecureWebsocket : public Websocket {
public:
    SecureWebsocket(common::Duration operation_timeout, common::Duration idle_timeout);
    ~SecureWebsocket() override;

    void set_trust(const TlsTrust& trust);
    bool is_connected() const override;
    void connect(const Endpoint& endpoint) override;
    void write(const std::string& bytes) override;
    std::string read() override;
    void close() override;

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace net
