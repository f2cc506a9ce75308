/*
 * Turns a byte stream into KLV records, one byte per call, and writes a record back to bytes.
 * parseByte steps through key, length and value, gathering each in its own buffer. Once a record
 * is complete, _emit builds it, runs a second parser over the value for nested records and resets
 * the state for the next key. The raw length field travels with the record, and the KLV
 * constructor decodes it again. A finished tree can then be flattened into a map by key.
 */
#include "KlvParser.h"

#include <stdexcept>
#include <string>

const uint8_t KlvParser::SMPTE_KLV_UL_HEADER[4] = {0x06, 0x0E, 0x2B, 0x34};

KLV::KLV(const KlvBytes& key_, const KlvBytes& lengthField_, const KlvBytes& value_)
    : key(key_), lengthField(lengthField_), value(value_)
{
    if (lengthField.empty()) {
        length = 0;
    } else if (lengthField.size() == 1) {
        length = lengthField[0];
    } else {
        // The low seven bits of the first byte count the length bytes that follow: 82 01 00 gives
        // lengthOfLength 2 and length 256. In the one-byte form lengthOfLength stays 0.
        lengthOfLength = lengthField[0] & 0x7F;
        if (lengthField.size() != lengthOfLength + 1) {
            throw std::invalid_argument("len argument encoded length " + std::to_string(lengthOfLength) +
                                        " did not match actual length " + std::to_string(lengthField.size() - 1));
        }
        length = 0;
        for (size_t i = 1; i < lengthField.size(); ++i) {
            length = (length << 8) | lengthField[i];
        }
    }
}

KLV::KLV(const KlvBytes& key_, const KlvBytes& value_) : key(key_), value(value_) {}

KlvBytes KLV::toBytes() const
{
    // A record with an empty part gives no bytes. That covers records of length zero and those
    // built without a length field.
    if (key.empty() || lengthField.empty() || value.empty()) {
        return {};
    }
    KlvBytes bytes;
    bytes.reserve(key.size() + lengthField.size() + value.size());
    bytes.insert(bytes.end(), key.begin(), key.end());
    bytes.insert(bytes.end(), lengthField.begin(), lengthField.end());
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

void KLV::addToMap(KlvMap& map) const
{
    // The record goes in before its children and a repeated key overwrites, so the last one
    // visited, depth first, stays in the map.
    map.insert_or_assign(key, *this);
    for (const KLV* child = firstChild.get(); child; child = child->nextSibling.get()) {
        child->addToMap(map);
    }
}

KlvMap KLV::indexToMap() const
{
    KlvMap map;
    addToMap(map);
    return map;
}

KlvParser::KlvParser(std::vector<KeyEncoding> keyEncodings) : _keyEncodings(std::move(keyEncodings))
{
    // parseByte reads the front of this list, so it must never be empty.
    if (_keyEncodings.empty()) {
        _keyEncodings.push_back(UniversalLabelKey);
    }
    resetFields();
}

void KlvParser::resetFields()
{
    _state = ReadKey;
    _keyBuffer.clear();
    _lengthBuffer.clear();
    _valueBuffer.clear();
    _longForm = false;
    _lengthOfLength = 0;
    _lengthBytesRead = 0;
    _length = 0;
}

bool KlvParser::checkIfContainsKlvKey(const KlvBytes& bytes)
{
    return bytes.size() == 16 && bytes[0] == SMPTE_KLV_UL_HEADER[0] && bytes[1] == SMPTE_KLV_UL_HEADER[1] &&
           bytes[2] == SMPTE_KLV_UL_HEADER[2] && bytes[3] == SMPTE_KLV_UL_HEADER[3];
}

std::shared_ptr<KLV> KlvParser::_emit(bool parseChildren)
{
    auto record = std::make_shared<KLV>(_keyBuffer, _lengthBuffer, _valueBuffer);
    // The first encoding belongs to this level and the rest go to the child parser:
    // {UniversalLabelKey, OneByteKey} reads a 16-byte label outside and one-byte keys inside. A
    // child still incomplete when the value ends is dropped.
    if (parseChildren && _keyEncodings.size() > 1) {
        KlvParser child(std::vector<KeyEncoding>(_keyEncodings.begin() + 1, _keyEncodings.end()));
        std::vector<std::shared_ptr<KLV>> children;
        for (uint8_t byte : _valueBuffer) {
            if (auto item = child.parseByte(byte)) {
                children.push_back(std::move(item));
            }
        }
        if (!children.empty()) {
            record->firstChild = children.front();
            for (size_t i = 0; i < children.size(); ++i) {
                children[i]->parent = record.get();
                children[i]->prevSibling = i > 0 ? children[i - 1].get() : nullptr;
                children[i]->nextSibling = i + 1 < children.size() ? children[i + 1] : nullptr;
            }
        }
    }
    resetFields();
    return record;
}

std::shared_ptr<KLV> KlvParser::parseByte(uint8_t byte)
{
    switch (_state) {
    case ReadKey:
        _keyBuffer.push_back(byte);
        switch (_keyEncodings.front()) {
        case OneByteKey:
            _state = ReadLength;
            break;
        case TwoByteKey:
            if (_keyBuffer.size() == 2) {
                _state = ReadLength;
            }
            break;
        case FourByteKey:
            if (_keyBuffer.size() == 4) {
                _state = ReadLength;
            }
            break;
        case UniversalLabelKey:
            // The buffer slides over the last 16 bytes, which lets the parser find a label behind
            // stray bytes: with 3 of them in front, the match comes at the 19th byte.
            if (_keyBuffer.size() > 16) {
                _keyBuffer.erase(_keyBuffer.begin());
            }
            if (checkIfContainsKlvKey(_keyBuffer)) {
                _state = ReadLength;
            }
            break;
        case BerOidKey:
            // A set top bit means that more key bytes follow: 81 05 is one key of two bytes.
            if ((byte & 0x80) == 0) {
                _state = ReadLength;
            }
            break;
        default:
            // An unknown encoding delimits keys of one byte.
            _state = ReadLength;
            break;
        }
        return nullptr;
    case ReadLength:
        _lengthBuffer.push_back(byte);
        _longForm = (byte & 0x80) != 0;
        if (_longForm) {
            _lengthOfLength = byte & 0x7F;
            _length = 0;
            if (_lengthOfLength == 0 || _lengthOfLength > 8) {
                // A length that announces no bytes, or more than fit 64 bits, is
                // no length at all: the record is dropped.
                resetFields();
                return nullptr;
            }
            _state = ReadLongLength;
            return nullptr;
        }
        if (byte > 0) {
            _length = byte;
            _state = ReadValue;
            return nullptr;
        }
        // No value byte will come, so the record has to end here; waiting in ReadValue would
        // swallow the first byte of the next key.
        return _emit(false);
    case ReadLongLength:
        _lengthBuffer.push_back(byte);
        _length = (_length << 8) | byte;
        _lengthBytesRead += 1;
        if (_lengthBytesRead == _lengthOfLength) {
            if (_length == 0) {
                return _emit(false);
            }
            _state = ReadValue;
        }
        return nullptr;
    case ReadValue:
        _valueBuffer.push_back(byte);
        if (_valueBuffer.size() < _length) {
            return nullptr;
        }
        // _emit puts the state back to ReadKey at its end. Should it throw before that, the next
        // byte lands in the default branch, which resets the parser and discards that byte.
        _state = Emit;
        return _emit(true);
    default:
        resetFields();
        return nullptr;
    }
}
