/*
 * Small independent helpers for type names, request authorization and random bytes.
 */
#include "UtilHelpers.h"

#include <cstdlib>
#include <cxxabi.h>

#include <QtCore/QRandomGenerator>
#include <QtNetwork/QNetworkRequest>

namespace util {

std::string demangle(std::string_view name)
{
    int status = 0;
    // With no buffer passed in, the result is allocated with malloc, so the caller must release it
    // with free, not delete.
    char* demangled = abi::__cxa_demangle(name.data(), nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        std::string result(demangled);
        std::free(demangled);
        return result;
    }
    std::free(demangled);
    return std::string(name);
}

void appendJwtToken(QNetworkRequest& request, const QString& token)
{
    if (token.isEmpty()) {
        return;
    }
    // Replaces an Authorization header set earlier on the same request.
    request.setRawHeader(QByteArrayLiteral("Authorization"), token.toUtf8());
}

QByteArray generateSalt(int count)
{
    QByteArray salt;
    if (count <= 0) {
        return salt;
    }
    salt.resize(count);
    QRandomGenerator* generator = QRandomGenerator::global();
    for (int i = 0; i < count; ++i) {
        // Each call yields 32 random bits, of which the lowest 8 are kept.
        salt[i] = static_cast<char>(generator->generate() & 0xFF);
    }
    return salt;
}

} // namespace util
