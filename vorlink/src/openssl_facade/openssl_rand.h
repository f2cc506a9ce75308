#pragma once

#include <string>

class OpenSSL_Rand {
public:
    // `length` characters of 0-9, A-Z, a-z from the cryptographic random source;
    // the process ends when that source fails.
    static std::string random_string(unsigned length);
};
