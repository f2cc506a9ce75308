#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "Reference.h"

// A decoded picture: 32-bit pixels in B, G, R, x byte order (Qt's RGB32 on this
// machine's byte order), rows without padding.
struct VideoFrame
{
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;

    int stride() const { return width * 4; }
};

// The newest decoded picture of a video item that draws the frames itself (the
// software scene graph's), handed from a sink's streaming thread to the item's
// thread. Only the newest frame is kept: one that comes before the item took the
// last replaces it, so a slow item skips frames instead of queueing them. The
// buffers change hands instead of being copied again, and keep their memory, so
// nothing is allocated per frame while the frame size stays.
class VideoFrameExchange : public ReferenceImpl<Reference>
{
public:
    using Frame = VideoFrame;
    using Notify = std::function<void()>;

    VideoFrameExchange() = default;
    VideoFrameExchange(const VideoFrameExchange&) = delete;
    VideoFrameExchange& operator=(const VideoFrameExchange&) = delete;

    // What a new frame calls, on the putting thread, when the frame before it has
    // been taken (the taker is told once, however many frames follow until it takes
    // one). An empty one stops the calls: once it returns no call is running.
    void SetNotify(Notify notify);

    // Copies a frame of 32-bit B, G, R, x pixels whose rows are `stride` bytes apart.
    void Put(const uint8_t* pixels, int width, int height, int stride);

    // Exchanges the newest frame with `frame` (whose buffer comes back for a later
    // frame); false, `frame` unchanged, when no frame came since the last take.
    bool Take(Frame& frame);

private:
    ~VideoFrameExchange() override = default;

    std::mutex _putLock;   // one putter at a time: the spare buffer is the putter's
    Frame _spare;
    std::mutex _lock;      // the newest frame, the flags and the notify
    Frame _newest;
    bool _fresh = false;
    bool _told = false;
    Notify _notify;
};
