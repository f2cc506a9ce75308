/*
 * Declares the record type, the map that indexes records by their raw key bytes, and the parser
 * that produces them. A parser keeps its progress between calls, so one instance serves one byte
 * stream. Records form a tree of shared pointers downwards and forwards.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// SMPTE 336M key-length-value records and a byte-wise parser for them.

using KlvBytes = std::vector<uint8_t>;

struct KlvBytesHash
{
    // Order matters and the arithmetic wraps at 32 bits: {1} gives 17 * 31 + 1 = 528, and {1, 2}
    // gives 528 * 31 + 2 = 16370.
    size_t operator()(const KlvBytes& bytes) const
    {
        uint32_t hash = 17;
        for (uint8_t byte : bytes) {
            hash = hash * 31u + byte;
        }
        return hash;
    }
};

class KLV;
using KlvMap = std::unordered_map<KlvBytes, KLV, KlvBytesHash>;

// Copies, such as those in a KlvMap, share their children with the original, while parent and
// prevSibling remain plain pointers into the original tree. Keep the root record alive for as long
// as those two are followed.
class KLV
{
public:
    KLV(const KlvBytes& key, const KlvBytes& lengthField, const KlvBytes& value);
    KLV(const KlvBytes& key, const KlvBytes& value);
    virtual ~KLV() = default;

    KlvBytes toBytes() const;
    KlvMap indexToMap() const;
    void addToMap(KlvMap& map) const;

    KlvBytes key;
    KlvBytes lengthField;
    KlvBytes value;
    uint64_t length = 0;
    uint64_t lengthOfLength = 0;

    KLV* parent = nullptr;                 // not owning
    std::shared_ptr<KLV> firstChild;       // owning
    KLV* prevSibling = nullptr;            // not owning
    std::shared_ptr<KLV> nextSibling;      // owning
};

class KlvParser
{
public:
    enum KeyEncoding : int32_t {
        OneByteKey = 0,
        TwoByteKey = 1,
        FourByteKey = 2,
        UniversalLabelKey = 3,
        BerOidKey = 4,
    };

    explicit KlvParser(std::vector<KeyEncoding> keyEncodings);
    virtual ~KlvParser() = default;

    // Feeds one byte; returns the completed top-level record when this byte ends one.
    virtual std::shared_ptr<KLV> parseByte(uint8_t byte);

    void resetFields();
    static bool checkIfContainsKlvKey(const KlvBytes& bytes);

    static const uint8_t SMPTE_KLV_UL_HEADER[4];

private:
    enum State { ReadKey = 0, ReadLength = 1, ReadLongLength = 2, ReadValue = 3, Emit = 4 };

    std::shared_ptr<KLV> _emit(bool parseChildren);

    // One encoding per nesting level, outermost first.
    std::vector<KeyEncoding> _keyEncodings;
    int _state = ReadKey;
    KlvBytes _keyBuffer;
    KlvBytes _lengthBuffer;
    KlvBytes _valueBuffer;
    bool _longForm = false;
    uint64_t _lengthOfLength = 0;
    uint64_t _lengthBytesRead = 0;
    uint64_t _length = 0;
};
