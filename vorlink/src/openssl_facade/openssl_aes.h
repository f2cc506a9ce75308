#pragma once

#include <cstdint>
#include <string>

#include <openssl/evp.h>

#include "openssl_facade/envelope.h"

class OpenSSL_AES : public Envelope {
public:
    OpenSSL_AES();
    ~OpenSSL_AES() override;
    OpenSSL_AES(const OpenSSL_AES&) = delete;
    OpenSSL_AES& operator=(const OpenSSL_AES&) = delete;

    // Records the compression flag; derives key and IV unless already initialised with
    // the same pass phrase and salt.
    void init(std::string password, unsigned long long salt, bool use_compression);
    bool initialised() const { return _initialised; }

    std::string encrypt(std::string plain) override;
    std::string decrypt(std::string cipher) override;

    static std::string base64_encode(const std::string& bytes);
    // Empty optional-like: sets ok false on malformed input.
    static std::string base64_decode(const std::string& text, bool& ok);

private:
    bool _initialised = false;
    std::string _password;
    unsigned long long _salt = 0;
    bool _use_compression = false;
    EVP_CIPHER_CTX* _encrypt = nullptr;
    EVP_CIPHER_CTX* _decrypt = nullptr;
    unsigned char _key[32] = {};
    unsigned char _iv[16] = {};
};
