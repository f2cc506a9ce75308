/*
 * Hands over pictures by swapping buffers. Put copies into the spare one under _putLock alone, so
 * the copy does not hold up Take, then swaps it with the newest under _lock. Take swaps that one
 * with the caller's and clears _told, which allows the next notify.
 */
#include "VideoFrameExchange.h"

#include <cstring>
#include <utility>

void VideoFrameExchange::SetNotify(Notify notify)
{
    std::lock_guard<std::mutex> guard(_lock);
    _notify = std::move(notify);
    // A frame that came before is told to the new taker.
    _told = false;
    if (_fresh && _notify) {
        _told = true;
        _notify();
    }
}

void VideoFrameExchange::Put(const uint8_t* pixels, int width, int height, int stride)
{
    if (!pixels || width <= 0 || height <= 0 || stride < width * 4) {
        return;
    }
    std::lock_guard<std::mutex> putGuard(_putLock);
    const size_t row = static_cast<size_t>(width) * 4;
    // Keeps its memory when the frame is no larger than the buffer already is.
    _spare.pixels.resize(row * static_cast<size_t>(height));
    if (static_cast<size_t>(stride) == row) {
        std::memcpy(_spare.pixels.data(), pixels, row * static_cast<size_t>(height));
    } else {
        for (int y = 0; y < height; ++y) {
            std::memcpy(_spare.pixels.data() + row * static_cast<size_t>(y), pixels + static_cast<size_t>(stride) * y,
                        row);
        }
    }
    _spare.width = width;
    _spare.height = height;

    std::lock_guard<std::mutex> guard(_lock);
    std::swap(_spare, _newest);
    _fresh = true;
    if (!_told && _notify) {
        _told = true;
        // Runs with _lock held, so the callback must not call Take or SetNotify itself, which
        // would deadlock; it should just wake the taker.
        _notify();
    }
}

bool VideoFrameExchange::Take(Frame& frame)
{
    std::lock_guard<std::mutex> guard(_lock);
    _told = false;
    if (!_fresh) {
        return false;
    }
    std::swap(frame, _newest);
    _fresh = false;
    return true;
}
