#pragma once

#include <cstdint>

#include "Reference.h"

// One received video stream: open a network address, then decode, record and
// re-stream it independently. Calls made off the stream's own thread answer
// STATUS_PENDING; their outcome arrives through the Listener on that thread.
class VideoStream : public Reference
{
public:
    enum STATUS : int32_t {
        STATUS_OK = 0,
        STATUS_PENDING = 1,
        STATUS_NOT_IMPLEMENTED = static_cast<int32_t>(0x80000000u),
        STATUS_INVALID_ARGUMENT = static_cast<int32_t>(0x80000001u),
        STATUS_INVALID_STATE = static_cast<int32_t>(0x80000002u),
        STATUS_INVALID_URL = static_cast<int32_t>(0x80000003u),
        STATUS_TIMEOUT = static_cast<int32_t>(0x80000004u),
        STATUS_FAIL = static_cast<int32_t>(0x80000005u),
    };

    struct StreamSettings
    {
        uint32_t timeout = 10;            // seconds without received data before the stream closes
        uint32_t buffer = 100;            // jitter-buffer depth, ms
        bool do_retransmission = false;
        bool wait_for_keyframe = false;
        bool resync_after_gap = false;
        char multicast_iface[256] = {0};
    };

    struct DecoderSettings
    {
        bool synchronous = true;
        bool with_sw_decoder = false;
    };

    struct ProxySettings
    {
        bool allow_retransmission = false;
    };

    class Listener : public Reference
    {
    public:
        virtual void OnOpen(STATUS status) = 0;
        virtual void OnClose(STATUS status) = 0;
        virtual void OnStartDecoding(STATUS status) = 0;
        virtual void OnStopDecoding(STATUS status) = 0;
        virtual void OnStartRecording(STATUS status) = 0;
        virtual void OnStopRecording(STATUS status) = 0;
        virtual void OnStartProxying(STATUS status) = 0;
        virtual void OnStopProxying(STATUS status) = 0;
        virtual void OnVideoStreamTimeout() = 0;
        virtual void OnVideoDecoderResolutionChange(int width, int height) = 0;
        virtual void OnVideoDecoderTimeout() = 0;
        // Why one of the stream's pipelines stopped on an error: the pipeline's name
        // ("decoding", "receiver", "recording", "proxying") and a text for the operator.
        // Called before that pipeline's stop callback; listeners that only need the
        // status may leave it as it is.
        virtual void OnPipelineError(const char* pipeline, const char* text)
        {
            (void)pipeline;
            (void)text;
        }
    };

    class MetadataSink : public Reference
    {
    public:
        virtual void OnTimestamp(unsigned long long timestamp) = 0;
        virtual void OnFrameId(unsigned short frameId) = 0;
        virtual void OnHorizontalFieldOfView(double degrees) = 0;
        virtual void OnTrackingCoordinate(double latitude, double longitude, double altitude) = 0;
        virtual void OnTrackingDistance(double metres) = 0;
        virtual void OnSpotTemperature(float mean, float deviation, float min, float max) = 0;
    };

    virtual STATUS Open(const char* url, const StreamSettings& settings) = 0;
    virtual STATUS Close() = 0;
    virtual STATUS StartDecoding(void* sink, MetadataSink* metadataSink, const DecoderSettings& settings) = 0;
    virtual STATUS StopDecoding() = 0;
    virtual STATUS StartRecording(const char* path) = 0;
    virtual STATUS StopRecording() = 0;
    virtual STATUS StartProxying(const char* url, const ProxySettings& settings) = 0;
    virtual STATUS StopProxying() = 0;
};
