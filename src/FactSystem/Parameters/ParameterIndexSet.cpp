/*
 * Tracks the awaited indices in a two-level bitmap: one bit per index, and one summary bit per
 * 64-bit word that is not zero. awaitAll sizes and fills both levels, remove clears from the
 * bottom up, and next uses the summary to skip finished stretches. Both levels have to change
 * together, since next takes a set summary bit as proof of a nonzero word.
 */
#include "ParameterIndexSet.h"

#include <algorithm>

namespace {
int lowestBit(uint64_t bits)
{
    // The builtin has no defined result for 0, so callers test first.
    return __builtin_ctzll(bits);
}
} // namespace

void ParameterIndexSet::awaitAll(int count)
{
    _size = std::max(count, 0);
    _count = _size;
    const size_t words = static_cast<size_t>((_size + 63) / 64);
    _words.assign(words, ~uint64_t(0));
    // Clears the bits past the end: 70 indices take two words, the second being (1 << 6) - 1 = 63.
    // A full last word is left alone, as a shift by 64 is undefined.
    if (_size % 64) {
        _words.back() = (uint64_t(1) << (_size % 64)) - 1;
    }
    _summary.assign((words + 63) / 64, ~uint64_t(0));
    if (words % 64) {
        _summary.back() = (uint64_t(1) << (words % 64)) - 1;
    }
    _retries.assign(static_cast<size_t>(_size), 0);
}

bool ParameterIndexSet::remove(int index)
{
    if (!contains(index)) {
        return false;
    }
    const size_t w = static_cast<size_t>(index >> 6);
    _words[w] &= ~(uint64_t(1) << (index & 63));
    if (_words[w] == 0) {
        _summary[w >> 6] &= ~(uint64_t(1) << (w & 63));
    }
    _retries[static_cast<size_t>(index)] = 0;
    _count--;
    return true;
}

int ParameterIndexSet::next(int from) const
{
    if (from < 0) {
        from = 0;
    }
    if (from >= _size || _count == 0) {
        return -1;
    }
    size_t w = static_cast<size_t>(from >> 6);
    // Drops the bits below from: 70 selects word 1 and keeps bits 6 and up.
    const uint64_t bits = _words[w] & (~uint64_t(0) << (from & 63));
    if (bits) {
        return static_cast<int>(w * 64) + lowestBit(bits);
    }
    // The first later word that holds an awaited index, through the summary.
    w++;
    size_t s = w >> 6;
    if (s >= _summary.size()) {
        return -1;
    }
    uint64_t summary = (w & 63) ? _summary[s] & (~uint64_t(0) << (w & 63)) : _summary[s];
    while (!summary) {
        if (++s >= _summary.size()) {
            return -1;
        }
        summary = _summary[s];
    }
    const size_t word = s * 64 + static_cast<size_t>(lowestBit(summary));
    return static_cast<int>(word * 64) + lowestBit(_words[word]);
}

int ParameterIndexSet::addRetry(int index)
{
    if (!contains(index)) {
        return 0;
    }
    uint8_t& retries = _retries[static_cast<size_t>(index)];
    if (retries < 255) {
        retries++;
    }
    return retries;
}

QList<int> ParameterIndexSet::indices() const
{
    QList<int> list;
    list.reserve(_count);
    for (int i = next(0); i >= 0; i = next(i + 1)) {
        list.append(i);
    }
    return list;
}
