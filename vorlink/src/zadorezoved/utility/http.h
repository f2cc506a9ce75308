#pragma once

#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "utility/socket.h"

namespace net::http {

enum class Method { get = 0, head = 1, post = 2, put = 3, options = 4 };
enum class FieldType { content_type = 0, cookie = 1 };

struct HeaderField {
    FieldType type;
    std::string content;
};

struct Response {
    std::uint32_t status_code = 0;
    std::string response;
};

// One plain HTTP exchange on the layer's own I/O thread; the future holds the
// response, or the failure as an exception. The time-out bounds the whole exchange.
std::future<Response> request(Method method, const Endpoint& endpoint, const std::vector<HeaderField>& headers,
                              const std::string& body, common::Duration timeout);

// One HTTPS exchange (TLS 1.2, compression off) on the same I/O thread. The future
// always gets a value: on failure an empty body with 404 (name resolution,
// connection, reading), 401 (TLS handshake), 400 (writing) or 408 (time used up).
// With a PEM text, the authority certificates in it are the only ones trusted and
// its first certificate with its private key is this side's identity; the peer must
// hold a certificate for the endpoint's host. Without one, the system's authorities
// are trusted.
std::future<Response> secure_request(Method method, const Endpoint& endpoint, const std::vector<HeaderField>& headers,
                                     const std::string& body, common::Duration timeout, const std::string& pem);

} // namespace net::http
