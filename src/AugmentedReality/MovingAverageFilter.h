/*
 * Smooths a series at a cost per sample that does not grow with the window, by correcting a stored
 * sum instead of adding up the ring.
 */
#pragma once

#include <cstddef>
#include <stdexcept>
#include <vector>

// The running mean of the last `length` samples, kept in a ring buffer.
template <typename T>
class MovingAverageFilter
{
public:
    MovingAverageFilter(std::size_t length, T initValue)
        : _length(length)
    {
        // A zero length would make update() divide by zero.
        if (length == 0) {
            throw std::runtime_error("filter length must be greater than 0");
        }
        reset(initValue);
    }

    // Every sample becomes `value`.
    void reset(T value)
    {
        _samples.assign(_length, value);
        _sum = static_cast<T>(_length) * value;
        _nextIndex = 0;
        _average = value;
    }

    T update(T value)
    {
        // The oldest sample must leave the sum before its slot is overwritten. With length 3 reset
        // to 0, update(6) gives 6 / 3 = 2.
        _sum -= _samples[_nextIndex];
        _samples[_nextIndex] = value;
        _sum += value;
        _nextIndex = (_nextIndex + 1) % _length;
        _average = _sum / static_cast<T>(_length);
        return _average;
    }

    std::size_t length() const { return _length; }
    T average() const { return _average; }

private:
    std::size_t _length;
    std::size_t _nextIndex = 0;
    std::vector<T> _samples;
    T _sum{};
    T _average{};
};
