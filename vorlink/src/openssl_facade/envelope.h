#pragma once

#include <string>

// The envelope of the peer messages and of the pairing file. The form in use
// (OpenSSL_AES: AES-256-CBC with a key and IV derived from the pass phrase by
// EVP_BytesToKey with SHA-1, 5 rounds and a fixed salt, zlib inside, Base64
// outside) is what the vehicle-side peers speak, so it cannot change on this side
// alone. Know what it does not give: the IV is fixed per pass phrase (equal messages
// give equal datagrams), there is no authentication tag (a changed datagram is only
// caught when it no longer decompresses or parses), no replay protection, and the
// key derivation is cheap to brute-force for short pass phrases. Anything stronger
// goes behind this interface together with the peers.
class Envelope {
public:
    virtual ~Envelope() = default;
    virtual std::string encrypt(std::string plain) = 0;
    // Empty when the text does not open.
    virtual std::string decrypt(std::string cipher) = 0;
};
