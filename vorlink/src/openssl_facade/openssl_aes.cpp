/*
 * Turns text into a Base64 envelope and back. encrypt appends a zero byte, deflates when
 * compression is on, runs AES-256-CBC and encodes; decrypt undoes these steps in reverse. init
 * must come first, and both ends need the same pass phrase, salt and compression flag. Failures
 * show as an empty string. The cipher contexts, key and IV are shared by the calls, so calls on
 * one object must not overlap.
 */
#include "openssl_facade/openssl_aes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <zlib.h>

OpenSSL_AES::OpenSSL_AES() : _encrypt(EVP_CIPHER_CTX_new()), _decrypt(EVP_CIPHER_CTX_new()) {}

OpenSSL_AES::~OpenSSL_AES() {
    EVP_CIPHER_CTX_free(_encrypt);
    EVP_CIPHER_CTX_free(_decrypt);
    OPENSSL_cleanse(_key, sizeof _key);
    OPENSSL_cleanse(_iv, sizeof _iv);
}

void OpenSSL_AES::init(std::string password, unsigned long long salt, bool use_compression) {
    // Set before the early return, so the flag can change while the derived key stays.
    _use_compression = use_compression;
    if (_initialised && password == _password && salt == _salt)
        return;
    unsigned char salt_bytes[8];
    std::memcpy(salt_bytes, &salt, sizeof salt_bytes);
    EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha1(), salt_bytes,
                   reinterpret_cast<const unsigned char*>(password.data()), static_cast<int>(password.size()), 5,
                   _key, _iv);
    _password = std::move(password);
    _salt = salt;
    _initialised = true;
}

std::string OpenSSL_AES::base64_encode(const std::string& bytes) {
    // Four characters for every started group of three bytes, plus the zero byte EVP_EncodeBlock
    // writes: 4 bytes need 8 + 1.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string OpenSSL_AES::base64_decode(const std::string& text, bool& ok) {
    ok = false;
    if (text.empty() || text.size() % 4 != 0)
        return {};
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0)
        return {};
    // EVP_DecodeBlock counts padding as zero bytes: "QQ==" reports 3, and taking off two leaves
    // the single real byte.
    std::size_t pad = 0;
    if (text[text.size() - 1] == '=')
        ++pad;
    if (text[text.size() - 2] == '=')
        ++pad;
    out.resize(static_cast<std::size_t>(n) - pad);
    ok = true;
    return out;
}

std::string OpenSSL_AES::encrypt(std::string plain) {
    if (!_initialised)
        return {};
    std::string input(plain.c_str(), plain.size() + 1); // with its terminating zero byte
    if (_use_compression) {
        uLongf size = compressBound(static_cast<uLong>(input.size()));
        std::string compressed(size, '\0');
        if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &size,
                      reinterpret_cast<const Bytef*>(input.data()), static_cast<uLong>(input.size()), 9) != Z_OK)
            return {};
        compressed.resize(size);
        input.swap(compressed);
    }
    // CBC padding adds 1 to 16 bytes, so 17 bytes of input become 32.
    std::string out(input.size() + 16, '\0');
    int len1 = 0, len2 = 0;
    // Setting key and IV again on each call restarts the chain, so a message does not depend on
    // the one before it.
    if (EVP_EncryptInit_ex(_encrypt, EVP_aes_256_cbc(), nullptr, _key, _iv) != 1 ||
        EVP_EncryptUpdate(_encrypt, reinterpret_cast<unsigned char*>(out.data()), &len1,
                          reinterpret_cast<const unsigned char*>(input.data()), static_cast<int>(input.size())) != 1 ||
        EVP_EncryptFinal_ex(_encrypt, reinterpret_cast<unsigned char*>(out.data()) + len1, &len2) != 1)
        return {};
    out.resize(static_cast<std::size_t>(len1 + len2));
    return base64_encode(out);
}

std::string OpenSSL_AES::decrypt(std::string cipher) {
    if (!_initialised)
        return {};
    bool ok = false;
    const std::string raw = base64_decode(cipher, ok);
    if (!ok || raw.empty())
        return {};
    std::string plain(raw.size() + 16, '\0');
    int len1 = 0, len2 = 0;
    if (EVP_DecryptInit_ex(_decrypt, EVP_aes_256_cbc(), nullptr, _key, _iv) != 1 ||
        EVP_DecryptUpdate(_decrypt, reinterpret_cast<unsigned char*>(plain.data()), &len1,
                          reinterpret_cast<const unsigned char*>(raw.data()), static_cast<int>(raw.size())) != 1 ||
        EVP_DecryptFinal_ex(_decrypt, reinterpret_cast<unsigned char*>(plain.data()) + len1, &len2) != 1)
        return {};
    plain.resize(static_cast<std::size_t>(len1 + len2));
    if (_use_compression) {
        // Peer messages and pairing files are small; inflate into a growing buffer,
        // bounded so that a forged datagram cannot make it huge.
        constexpr uLongf kLimit = 16u * 1024u * 1024u;
        // A 100-byte input starts at 4096 and grows fourfold per try: 16384, 65536 and so on up to
        // kLimit.
        uLongf size = std::max<uLongf>(4096, plain.size() * 8);
        while (true) {
            std::string inflated(size, '\0');
            uLongf got = size;
            const int rc = uncompress(reinterpret_cast<Bytef*>(inflated.data()), &got,
                                      reinterpret_cast<const Bytef*>(plain.data()), static_cast<uLong>(plain.size()));
            if (rc == Z_OK) {
                inflated.resize(got);
                plain.swap(inflated);
                break;
            }
            // Z_BUF_ERROR means the buffer was too small and a larger one may help; other errors
            // mean bad data, which no retry cures.
            if (rc != Z_BUF_ERROR || size >= kLimit)
                return {};
            size = std::min(kLimit, size * 4);
        }
    }
    // Copies up to the first zero byte, which removes the one encrypt appended.
    return std::string(plain.c_str());
}
