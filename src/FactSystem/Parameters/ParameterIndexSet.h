#pragma once

#include <QList>

#include <cstdint>
#include <vector>

// The parameter indices of one component that a load still awaits, each with the
// number of times it has been asked for again. A component announces up to 65535
// parameters in every value it sends, so the set is flat: about nine bits and a byte
// per announced index, and membership, removal and the next awaited index from a
// position take the same few steps whatever the count.
class ParameterIndexSet
{
public:
    // Every index below count is awaited again, each with no re-request yet.
    void awaitAll(int count);

    bool contains(int index) const
    {
        return index >= 0 && index < _size && (_words[static_cast<size_t>(index >> 6)] >> (index & 63)) & 1u;
    }
    // Whether the index was awaited.
    bool remove(int index);
    int  count() const      { return _count; }
    bool isEmpty() const    { return _count == 0; }

    // The lowest awaited index at or after from; -1 when there is none.
    int next(int from) const;
    // Counts one more re-request of an awaited index; the new count.
    int addRetry(int index);
    int retries(int index) const { return contains(index) ? _retries[static_cast<size_t>(index)] : 0; }

    // The awaited indices, ascending (for the log).
    QList<int> indices() const;

private:
    int                     _size = 0;
    int                     _count = 0;
    std::vector<uint64_t>   _words;     // bit i: index i is awaited
    std::vector<uint64_t>   _summary;   // bit w: _words[w] has an awaited index
    std::vector<uint8_t>    _retries;
};
