/*
 * Converts the callsign between text and two 32-bit parameter words. fromStringtoParams() checks
 * and packs the text, writes both words and marks the cached text as outdated; the next
 * fromParamsToString() unpacks the words it is given and refreshes the cache. Until then, or after
 * a successful decode, the two flags decide whether the cache or the words are used.
 */
#include "ADSBOutComponentController.h"

#include <cstring>

#include "Fact.h"

ORV_LOGGING_CATEGORY(ADSBOutComponentControllerLog, "ADSBOutComponentControllerLog")

namespace {
// Zero is accepted because it pads callsigns shorter than eight characters. Lower-case letters are
// refused, not converted.
bool allowed(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == 0;
}
} // namespace

ADSBOutComponentController::ADSBOutComponentController() = default;

bool ADSBOutComponentController::convertToNumber(int& number, const char* text, int start, int end)
{
    // The bytes are added to whatever number already holds, so callers start from 0. "ABCD" then
    // gives 0x41424344, or 1094861636. On a refused character, number is left as it was.
    uint32_t value = static_cast<uint32_t>(number);
    for (int i = start; i < end; i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!allowed(c)) {
            return false;
        }
        value += static_cast<uint32_t>(c) << (8 * (end - i - 1));
    }
    number = static_cast<int>(value);
    return true;
}

// Writes exactly four bytes with no terminator. On failure, out may already hold the bytes that
// came before the refused one.
bool ADSBOutComponentController::convertToString(char* out, int value)
{
    const uint32_t word = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; i++) {
        const unsigned char c = static_cast<unsigned char>((word >> (8 * (3 - i))) & 0xFF);
        if (!allowed(c)) {
            return false;
        }
        out[i] = static_cast<char>(c);
    }
    return true;
}

Fact* ADSBOutComponentController::fetchParameter(const QString& name)
{
    return parameterExists(-1, name) ? getParameterFact(-1, name) : nullptr;
}

void ADSBOutComponentController::setParameter(const QString& name, const QVariant& value, bool cooked)
{
    if (Fact* fact = fetchParameter(name)) {
        if (cooked) {
            fact->setCookedValue(value);
        } else {
            fact->setRawValue(value);
        }
    }
}

QString ADSBOutComponentController::fromParamsToString(QVariant part1, QVariant part2)
{
    qCDebug(ADSBOutComponentControllerLog) << "[fromParamsToString] callsign part1 " << part1 << " part 2 " << part2;
    // The cached text is returned, whatever the arguments, unless nothing has been decoded yet or
    // an edit was attempted since.
    if (!_notConverted && !_written) {
        return _callsign;
    }
    char bytes[8] = {};
    // If either word holds a refused byte, the previous callsign is returned and the flags stay
    // set, so the next call tries again.
    if (!convertToString(bytes, static_cast<int>(part1.toDouble())) || !convertToString(bytes + 4, static_cast<int>(part2.toDouble()))) {
        return _callsign;
    }
    int first = 0;
    while (first < 8 && (bytes[first] == ' ' || bytes[first] == 0)) {
        first++;
    }
    // With nothing but blanks and zeros, decoding starts at the first byte: eight blanks stay
    // eight blanks, while eight zeros give empty text.
    if (first == 8) {
        first = 0;
    }
    QString text;
    for (int i = first; i < 8 && bytes[i] != 0; i++) {
        text += QLatin1Char(bytes[i]);
    }
    _callsign = text;
    qCDebug(ADSBOutComponentControllerLog) << "[fromParamsToString] _callsign " << _callsign;
    _notConverted = false;
    _written = false;
    return _callsign;
}

bool ADSBOutComponentController::fromStringtoParams(QString string)
{
    qCDebug(ADSBOutComponentControllerLog) << "[fromStringtoParams] string " << string;
    if (string == _callsign) {
        return true;
    }
    if (string.length() > 8) {
        // The flag is set for refused text too, so that the next read decodes the parameters and
        // the page can return to the stored callsign.
        _written = true;
        qCDebug(ADSBOutComponentControllerLog) << "[fromStringtoParams] string exceeded max length";
        return false;
    }
    // A non-ASCII character takes several bytes here and may push the array past eight. It is
    // still refused, because the first such character begins within the first eight bytes and its
    // lead byte fails allowed().
    QByteArray bytes = string.toUtf8();
    if (bytes.size() < 8) {
        bytes.append(QByteArray(8 - bytes.size(), '\0'));
    }
    // Characters are left-aligned in their words: the first in the most significant
    // byte, missing ones zero, also for a callsign of fewer than four characters.
    int word1 = 0;
    int word2 = 0;
    const bool valid1 = convertToNumber(word1, bytes.constData(), 0, 4);
    const bool valid2 = convertToNumber(word2, bytes.constData(), 4, 8);
    // Both words are checked before either is written, so refused text never leaves half a
    // callsign in the parameters.
    if (valid1 && valid2) {
        setParameter(QStringLiteral("ADSB_CALLSIGN_1"), word1, false);
        // Set before the second write, so a read made in response to that write already decodes
        // the words instead of using the cache.
        _written = true;
        setParameter(QStringLiteral("ADSB_CALLSIGN_2"), word2, false);
        qCDebug(ADSBOutComponentControllerLog) << "[fromStringtoParams] param1 and param2 valid";
        return true;
    }
    _written = true;
    qCDebug(ADSBOutComponentControllerLog) << "[fromStringtoParams] param1 or/and param2 invalid " << (valid1 ? "true" : "false")
                                           << (valid2 ? "true" : "false");
    return false;
}
