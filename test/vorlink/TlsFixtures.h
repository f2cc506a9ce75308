#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace vorlink_test {

// A CA, a server certificate for an IP address and a client certificate, made
// with the openssl command line when the test runs.
struct TestCertificates {
    explicit TestCertificates(const std::string& server_ip);
    bool ok = false;
    TempDir dir;
    std::string ca, ca_key, server_cert, server_key, client_cert, client_key;
    // A second CA that signed nothing here.
    std::string other_ca;
    std::string server_sha256; // fingerprint of the server certificate, hex
};

// A TLS websocket server on ip:port answering each text message with what the
// handler returns (an empty text closes the connection).
class TlsWebsocketServer {
public:
    using Handler = std::function<std::string(const std::string& request)>;
    TlsWebsocketServer(const std::string& ip, unsigned short port, const TestCertificates& certs, Handler handler);
    ~TlsWebsocketServer();
    int connections() const { return _connections; }

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    std::atomic<int> _connections{0};
};

} // namespace vorlink_test
