#pragma once

#include <string>
#include <string_view>

#include <QtCore/QByteArray>
#include <QtCore/QString>

class QNetworkRequest;

namespace util {

// Readable form of a compiler-generated type name (as run-time type
// information gives it, NUL-terminated); the input when it cannot be
// demangled.
std::string demangle(std::string_view name);

// Sets the raw "Authorization" header to the token itself (no prefix); an
// empty token leaves the request unchanged.
void appendJwtToken(QNetworkRequest& request, const QString& token);

// `count` random bytes from the securely seeded global generator.
QByteArray generateSalt(int count);

} // namespace util
