#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include "KlvParser.h"
#include "PipelineBuilder.h"
#include "RTSPServerImpl.h"
#include "VideoStream.h"

// The library's video stream: a receive pipeline whose samples fan out to three
// independent consumer pipelines (decoding, recording, re-streaming), all run
// from the stream's own GLib main-loop thread.
class VideoStreamImpl : public WorkerImpl<VideoStreamImpl, VideoStream>
{
    friend class WorkerImpl<VideoStreamImpl, VideoStream>;

public:
    explicit VideoStreamImpl(Listener* listener);

    STATUS Open(const char* url, const StreamSettings& settings) override;
    STATUS Close() override;
    STATUS StartDecoding(void* sink, MetadataSink* metadataSink, const DecoderSettings& settings) override;
    STATUS StopDecoding() override;
    STATUS StartRecording(const char* path) override;
    STATUS StopRecording() override;
    STATUS StartProxying(const char* url, const ProxySettings& settings) override;
    STATUS StopProxying() override;

    // How long StopRecording waits for the recorder to drain.
    static constexpr GstClockTime kRecorderDrainTimeout = 5 * GST_SECOND;

protected:
    ~VideoStreamImpl() override;
    void Run();

private:
    using Element = AutoRef<GstElement>;

    struct Consumer
    {
        Element pipeline;
        AutoRef<GstBus> bus;
        std::mutex videoLock;
        std::mutex metadataLock;
        GstClockTime timeOffset = 0;
        // The consumer's base time the offset was taken against.
        GstClockTime baseTime = 0;
        Element videoSource;
        Element metadataSource;
        std::atomic<bool> started{false};
        std::atomic<bool> metadataCapsSet{false};
        // The element whose base time the consumer's buffers are timed against.
        GstElement* clockElement() const { return pipeline.get(); }
    };

    // Marshals a worker half onto the worker thread unless already there.
    template <class Work, class Report>
    STATUS _marshal(const char* name, Work work, Report report);

    STATUS _open(const std::string& url, const StreamSettings& settings);
    STATUS _close();
    STATUS _startDecoding(GstElement* sink, MetadataSink* metadataSink, const DecoderSettings& settings);
    STATUS _stopDecoding();
    STATUS _startRecording(const std::string& path);
    STATUS _stopRecording();
    STATUS _startProxying(const std::string& url, const ProxySettings& settings);
    STATUS _stopProxying();

    void _watchdog();
    void _onBusMessage(GstBus* bus, GstMessage* message);
    void _attachBus(GstElement* pipeline, AutoRef<GstBus>& bus);
    // Sets a consumer's built pipeline playing and keeps it; false (graph written) when it will not play.
    bool _playConsumer(Consumer& consumer, const Element& pipeline, const Element& videoSource,
                       const Element& metadataSource, const char* initialized, const char* notInitialized);
    void _detachBus(GstBus* bus);
    // The operator's text for an error on one of the stream's buses.
    std::string _errorText(GstBus* bus, const GError* error, const char* debug);
    void _onPadAdded(GstElement* element, GstPad* pad);
    void _onNoMorePads(GstElement* element);
    void _onVideoSample(GstAppSink* sink);
    void _onMetadataSample(GstAppSink* sink);
    void _feedVideo(Consumer& consumer, GstSample* sample, GstBuffer* buffer, bool keyFrame);
    void _feedMetadata(Consumer& consumer, GstSample* sample, GstBuffer* buffer, bool keyFrame);
    void _onVideoBufferRender(GstCaps* caps);
    void _onMetadataDecode(GstSample* sample);
    void _onUASDatalinkLocalSet(const KLV& item);
    void _onTarvexonPayloadLocalSet(const KLV& item);
    void _onStreamStart(GstElement* element);
    void _writeGraph(GstElement* pipeline, const char* name);
    GstClockTime _receiverBaseTime() const;

    static void OnBusMessageHandler(GstBus* bus, GstMessage* message, gpointer stream);
    static void OnPadAddedHandler(GstElement* element, GstPad* pad, gpointer stream);
    static void OnNoMorePadsHandler(GstElement* element, gpointer stream);
    static GstCaps* OnRequestPayloadTypeMapHandler(GstElement* element, guint session, guint pt, gpointer stream);
    static GstFlowReturn OnVideoSampleHandler(GstAppSink* sink, gpointer stream);
    static GstFlowReturn OnMetadataSampleHandler(GstAppSink* sink, gpointer stream);
    static GstPadProbeReturn OnGapHandler(GstPad* pad, GstPadProbeInfo* info, gpointer stream);
    static GstPadProbeReturn OnGapResyncHandler(GstPad* pad, GstPadProbeInfo* info, gpointer stream);
    static GstPadProbeReturn OnRtcpSourceProbe(GstPad* pad, GstPadProbeInfo* info, gpointer stream);
    static GstPadProbeReturn OnVideoBufferRenderHandler(GstPad* pad, GstPadProbeInfo* info, gpointer stream);
    static void OnVideoDecoderPadAddedHandler(GstElement* element, GstPad* pad, gpointer sink);
    static GstFlowReturn OnMetadataDecodeHandler(GstAppSink* sink, gpointer stream);
    static void OnStreamStartHandler(GstElement* element, void* stream);

    AutoRef<Listener> _listener;

    // From the last successful Open.
    uint32_t _timeout = 10;
    uint32_t _latency = 0;
    bool _waitForKeyframe = false;
    bool _resyncAfterGap = false;

    // Receive.
    Element _receiverPipeline;
    AutoRef<GstBus> _receiverBus;
    std::atomic<gint64> _lastDataTime{0};
    Element _videoAppSink;
    int _videoCodec = 0;
    Element _metadataAppSink;
    Element _gapProbeElement;
    gulong _gapProbeId = 0;
    Element _resyncParser;
    gulong _resyncProbeId = 0;
    std::atomic<bool> _gapPending{false};
    std::atomic<uint64_t> _gapTimestamp{0};
    // RTCP goes back only to the address the RTP packets come from.
    Element _rtcpSink;
    std::atomic<bool> _rtcpPeerKnown{false};

    // Decoding.
    Consumer _decoder;
    Element _videoOutput;
    gulong _renderProbeId = 0;
    gint64 _lastDecodedTime = 0;
    uint32_t _renderWidth = 0;
    uint32_t _renderHeight = 0;
    AutoRef<MetadataSink> _metadataSink;
    DecoderSettings _decoderSettings;

    // Recording.
    Consumer _recorder;

    // Re-streaming.
    AutoRef<RTSPServerImpl> _rtspServer;
    std::string _rtspPath;
    Consumer _proxy;
};
