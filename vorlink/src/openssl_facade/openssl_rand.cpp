/*
 * Draws one random byte per character and maps it into the 62-character alphabet by remainder:
 * byte 200 gives index 14, 'E'. A length of zero skips the draw and returns an empty string.
 */
#include "openssl_facade/openssl_rand.h"

#include <cstdlib>
#include <vector>

#include <openssl/rand.h>

#include "utility/log.h"

std::string OpenSSL_Rand::random_string(unsigned length) {
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::vector<unsigned char> bytes(length);
    if (length && RAND_bytes(bytes.data(), static_cast<int>(length)) != 1) {
        VL_CRITICAL("Random source failed");
        std::exit(EXIT_FAILURE);
    }
    std::string out;
    out.reserve(length);
    for (unsigned char b : bytes)
        out.push_back(alphabet[b % 62]);
    return out;
}
