/*
 * Re-streams the received video, either by serving it over RTSP or by pushing it over RTP, MPEG-TS
 * or RTMP, chosen by the URL's scheme. The push schemes build a pipeline at once and play it
 * through _playConsumer. RTSP only registers a launch description; the pipeline arrives later,
 * when the server builds media for a client and calls back into _onStreamStart. Both ways end in
 * the same _proxy fields, with appsrc elements as the entry points for samples. Starting, binding
 * and stopping hold both _proxy locks, taken video first and metadata second, and that order must
 * stay the same everywhere.
 */
#include "VideoStreamImpl.h"

#include <cstdio>

#include "StreamUrl.h"

// VideoStreamImpl.h does not declare this function, so a changed parameter list shows up only at
// link time.
bool VideoStreamLinkToMuxer(GstElement* queue, GstElement* mux, const char* templateName);

namespace {

// Largest RTP packet in bytes, which leaves room for IP and UDP headers within Ethernet's usual
// 1500. It is unsigned to match both the "%u" and the variadic g_object_set calls that take it.
constexpr unsigned kMtu = 1400;

// With doTimestamp the appsrc stamps each buffer with the running time at which it arrives;
// without it the buffers must bring their own timestamps. The RTSP launch text spells out the same
// settings and has to be kept in step.
void _configureSource(GstElement* e, bool doTimestamp)
{
    g_object_set(e, "stream-type", 0, "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp",
                 doTimestamp ? TRUE : FALSE, nullptr);
}

// Returns a reference the caller owns, or nullptr. Climbing by hand covers a start element that is
// not itself a bin, which the GStreamer lookup cannot take.
GstElement* _findByName(GstElement* element, const char* name)
{
    // Searches the element and, failing that, its parents.
    for (GstElement* current = element; current;) {
        if (GST_IS_BIN(current)) {
            if (GstElement* found = gst_bin_get_by_name_recurse_up(GST_BIN(current), name)) {
                return found;
            }
        }
        GstObject* parent = GST_OBJECT_PARENT(current);
        current = parent && GST_IS_ELEMENT(parent) ? GST_ELEMENT(parent) : nullptr;
    }
    return nullptr;
}

}   // namespace

// Rejects a bad request before looking at the stream's state, so a malformed URL gives
// STATUS_INVALID_URL even while nothing is open. State is kept only on success: a failed start
// leaves _proxy.pipeline and _rtspServer empty, and another start may follow.
VideoStream::STATUS VideoStreamImpl::_startProxying(const std::string& url, const ProxySettings& settings)
{
    const StreamUrl parts = StreamUrl::Parse(url);
    if (!parts.complete()) {
        return STATUS_INVALID_URL;
    }
    if (settings.allow_retransmission) {
        return STATUS_NOT_IMPLEMENTED;
    }
    // The path is the name under which the RTSP server offers the stream, so it cannot be left
    // out.
    if (parts.scheme == "rtsp" && !parts.hasPath) {
        return STATUS_INVALID_URL;
    }
    if (!_receiverPipeline) {
        SKL_ERROR("receiver is not running");
        return STATUS_INVALID_STATE;
    }
    // Both are tested because an RTSP proxy without a client has a server but no pipeline, and a
    // pushing proxy has a pipeline but no server.
    if (_proxy.pipeline || _rtspServer) {
        SKL_ERROR("proxy is already running");
        return STATUS_INVALID_STATE;
    }
    if (!_videoAppSink) {
        SKL_ERROR("video stream not found");
        return STATUS_FAIL;
    }

    // Held until the start is complete. An RTSP client that connects on another thread right after
    // registration waits in _onStreamStart and then finds _rtspServer set.
    std::lock_guard<std::mutex> videoGuard(_proxy.videoLock);
    std::lock_guard<std::mutex> metadataGuard(_proxy.metadataLock);

    if (parts.scheme == "rtsp") {
        const std::string serverUrl = parts.scheme + "://" + parts.host + ":" + std::to_string(parts.port);
        AutoRef<RTSPServerImpl> server = RTSPServerImpl::CreateInstance(serverUrl);
        if (!server) {
            return STATUS_FAIL;
        }
        char launch[1024];
        int used = 0;
        // The names matter: the RTSP server looks for payloaders called pay0, pay1 and so on, and
        // _onStreamStart looks for vpsrc and mpsrc. A config-interval of -1 repeats the parameter
        // sets with every key frame, so a client that joins late can start decoding.
        if (_videoCodec == 1) {
            used = snprintf(launch, sizeof(launch),
                            "appsrc stream-type=0 format=3 is-live=true do-timestamp=false name=vpsrc ! queue ! "
                            "rtph264pay name=pay0 config-interval=-1 pt=96 mtu=%u ",
                            kMtu);
        } else if (_videoCodec == 2) {
            used = snprintf(launch, sizeof(launch),
                            "appsrc stream-type=0 format=3 is-live=true do-timestamp=false name=vpsrc ! queue ! "
                            "rtph265pay name=pay0 config-interval=-1 pt=98 mtu=%u ",
                            kMtu);
        } else {
            return STATUS_FAIL;
        }
        // snprintf returns the length it wanted to write, so the metadata branch is appended only
        // if the video part fitted whole.
        if (_metadataAppSink && used > 0 && static_cast<size_t>(used) < sizeof(launch)) {
            snprintf(launch + used, sizeof(launch) - used,
                     " appsrc stream-type=0 format=3 is-live=true do-timestamp=false name=mpsrc ! queue ! "
                     "rtpklvpay name=pay1 pt=97 mtu=%u ",
                     kMtu);
        }
        // Remembered because _stopProxying must unregister the same path.
        _rtspPath = parts.path;
        if (!server->RegisterStream(_rtspPath, launch, &VideoStreamImpl::OnStreamStartHandler, this)) {
            return STATUS_FAIL;
        }
        // Success here means the stream is on offer. The _proxy fields stay empty until a client
        // connects.
        _rtspServer = server;
        return STATUS_OK;
    }

    Element pipeline = PipelineBuilder::MakeElement("pipeline", nullptr);
    if (!pipeline) {
        return STATUS_FAIL;
    }
    GstElement* bin = pipeline.get();
    // GStreamer elements have to be back in NULL before their last reference goes, so each failure
    // after this point leaves through here.
    auto fail = [&]() {
        gst_element_set_state(bin, GST_STATE_NULL);
        return STATUS_FAIL;
    };
    auto udpsink = [&](GstElement* e) {
        // The variadic call does no conversion, so the port is cast to the int type the property
        // expects.
        g_object_set(e, "host", parts.host.c_str(), "port", static_cast<gint>(parts.port), "buffer-size", 524288,
                     nullptr);
    };
    Element videoSource;
    Element metadataSource;

    // Plain RTP carries the video alone; metadataSource stays empty.
    if (parts.scheme == "rtp") {
        if (_videoCodec != 1 && _videoCodec != 2) {
            return fail();
        }
        videoSource = PipelineBuilder::MakeElementAndAdd(bin, "appsrc", nullptr,
                                                         [](GstElement* e) { _configureSource(e, false); });
        // Each step runs only if the one before gave an element and otherwise passes on an empty
        // one, so a single test at the end of the chain catches a failure at any point. The other
        // schemes build their chains the same way.
        Element queue = videoSource ? PipelineBuilder::MakeElementAndChain(bin, videoSource.get(), "queue", nullptr)
                                    : Element();
        const bool h264 = _videoCodec == 1;
        Element pay = queue ? PipelineBuilder::MakeElementAndChain(
                                  bin, queue.get(), h264 ? "rtph264pay" : "rtph265pay", nullptr,
                                  [h264](GstElement* e) {
                                      g_object_set(e, "config-interval", -1, "pt", h264 ? 96u : 98u, "mtu", kMtu,
                                                   nullptr);
                                  })
                            : Element();
        if (!pay || !PipelineBuilder::MakeElementAndChain(bin, pay.get(), "udpsink", nullptr, udpsink)) {
            return fail();
        }
    } else if (parts.scheme == "mpegts") {
        videoSource = PipelineBuilder::MakeElementAndAdd(bin, "appsrc", nullptr,
                                                         [](GstElement* e) { _configureSource(e, false); });
        Element queue = videoSource ? PipelineBuilder::MakeElementAndChain(bin, videoSource.get(), "queue", nullptr)
                                    : Element();
        Element mux = queue ? PipelineBuilder::MakeElementAndAdd(bin, "mpegtsmux", nullptr, [](GstElement* e) {
            // Both intervals count ticks of the 90 kHz clock: 11250 / 90000 = 0.125 s. Tables
            // repeated eight times a second let a receiver that joins midway lock on quickly.
            g_object_set(e, "pat-interval", 11250, "pmt-interval", 11250, nullptr);
        })
                            : Element();
        if (!mux || !VideoStreamLinkToMuxer(queue.get(), mux.get(), "sink_%d") ||
            !PipelineBuilder::MakeElementAndChain(bin, mux.get(), "udpsink", nullptr, udpsink)) {
            return fail();
        }
        // Metadata enters the same muxer through a second pad and so travels in the one transport
        // stream.
        if (_metadataAppSink) {
            metadataSource = PipelineBuilder::MakeElementAndAdd(bin, "appsrc", nullptr,
                                                                [](GstElement* e) { _configureSource(e, false); });
            Element metadataQueue =
                metadataSource ? PipelineBuilder::MakeElementAndChain(bin, metadataSource.get(), "queue", nullptr)
                               : Element();
            if (!metadataQueue || !VideoStreamLinkToMuxer(metadataQueue.get(), mux.get(), "sink_%d")) {
                return fail();
            }
        }
    } else if (parts.scheme == "rtmp") {
        // Only H.264 is accepted for RTMP; H.265 fails before an element is added.
        if (_videoCodec != 1) {
            return fail();
        }
        // Unlike the other schemes, RTMP has its buffers stamped on arrival.
        videoSource = PipelineBuilder::MakeElementAndAdd(bin, "appsrc", nullptr,
                                                         [](GstElement* e) { _configureSource(e, true); });
        Element parse = videoSource ? PipelineBuilder::MakeElementAndChain(
                                          bin, videoSource.get(), "h264parse", nullptr,
                                          [](GstElement* e) { g_object_set(e, "config-interval", -1, nullptr); })
                                    : Element();
        Element queue = parse ? PipelineBuilder::MakeElementAndChain(bin, parse.get(), "queue", nullptr) : Element();
        Element mux = queue ? PipelineBuilder::MakeElementAndAdd(bin, "flvmux", nullptr, [](GstElement* e) {
            // Keeps the muxer from writing an index or going back to rewrite the header, neither
            // of which a live connection allows.
            g_object_set(e, "streamable", TRUE, nullptr);
        })
                            : Element();
        if (!mux || !VideoStreamLinkToMuxer(queue.get(), mux.get(), "video")) {
            return fail();
        }
        if (_metadataAppSink) {
            metadataSource = PipelineBuilder::MakeElementAndAdd(bin, "appsrc", nullptr,
                                                                [](GstElement* e) { _configureSource(e, true); });
            Element metadataQueue =
                metadataSource ? PipelineBuilder::MakeElementAndChain(bin, metadataSource.get(), "queue", nullptr)
                               : Element();
            if (!metadataQueue || !VideoStreamLinkToMuxer(metadataQueue.get(), mux.get(), "video")) {
                return fail();
            }
        }
        if (!PipelineBuilder::MakeElementAndChain(bin, mux.get(), "rtmp2sink", nullptr, [&](GstElement* e) {
                // The whole URL goes to the sink, which splits it itself; the parsed parts served
                // only to choose and check the scheme.
                g_object_set(e, "location", url.c_str(), nullptr);
            })) {
            return fail();
        }
    } else {
        return fail();
    }

    // Fills _proxy only if the pipeline plays; otherwise fail shuts down what was built.
    if (!_playConsumer(_proxy, pipeline, videoSource, metadataSource, "proxy-initialized", "proxy-not-initialized")) {
        return fail();
    }
    return STATUS_OK;
}

void VideoStreamImpl::OnStreamStartHandler(GstElement* element, void* stream)
{
    static_cast<VideoStreamImpl*>(stream)->_onStreamStart(element);
}

// Binds media built by the RTSP server to _proxy. Since only one media is bound at a time, one
// built while the bound one still plays is left alone. Without a server the proxy has been stopped
// in the meantime, and the late call is ignored.
void VideoStreamImpl::_onStreamStart(GstElement* element)
{
    std::lock_guard<std::mutex> videoGuard(_proxy.videoLock);
    std::lock_guard<std::mutex> metadataGuard(_proxy.metadataLock);
    if (!_rtspServer) {
        return;
    }
    if (_proxy.videoSource) {
        // The media bound first stays fed while it plays; one that has ended
        // (its client left) gives way to the media built for the next client.
        GstElement* bound = _proxy.pipeline.get();
        GstObject* boundParent = bound ? GST_OBJECT_PARENT(bound) : nullptr;
        // The state is read from the enclosing pipeline when there is one, because that is what
        // the server shuts down when the client leaves; an element without a parent is judged by
        // its own state.
        const GstElement* playing = boundParent && GST_IS_ELEMENT(boundParent) ? GST_ELEMENT(boundParent) : bound;
        if (playing && GST_STATE(playing) != GST_STATE_NULL) {
            return;
        }
        _proxy.metadataSource.Release();
        _proxy.videoSource.Release();
        _proxy.pipeline.Release();
    }
    // The element is borrowed from the caller and so goes through Share, whereas _findByName
    // returns an owned reference that the plain constructor takes over.
    _proxy.pipeline = AutoRef<GstElement>::Share(element);
    GstElement* source = _findByName(element, "vpsrc");
    if (!source) {
        SKL_ERROR("nothing to stream, no vpsrc");
        // Released again so that _proxy does not hold a pipeline without a video source.
        _proxy.pipeline.Release();
        return;
    }
    _proxy.videoSource = AutoRef<GstElement>(source);
    // Both flags start over because the new media has received nothing yet, just as _playConsumer
    // does for a pushed pipeline.
    _proxy.started = false;
    // Empty when the launch text was built without a metadata branch; video is then served alone.
    _proxy.metadataSource = AutoRef<GstElement>(_findByName(element, "mpsrc"));
    _proxy.metadataCapsSet = false;
}

// Has two ways out. The RTSP server owns the media it built, so there the path is unregistered and
// the references dropped without a state change. A pushed pipeline belongs to this class and must
// be taken to NULL first.
VideoStream::STATUS VideoStreamImpl::_stopProxying()
{
    if (!_rtspServer && !_proxy.pipeline) {
        return STATUS_INVALID_STATE;
    }
    std::lock_guard<std::mutex> videoGuard(_proxy.videoLock);
    std::lock_guard<std::mutex> metadataGuard(_proxy.metadataLock);
    if (_rtspServer) {
        _rtspServer->UnregisterStream(_rtspPath);
        _proxy.metadataSource.Release();
        _proxy.videoSource.Release();
        _proxy.bus.Release();
        _proxy.pipeline.Release();
        // With the server reference gone, a stream start that was waiting for the locks returns
        // without binding anything.
        _rtspServer.Release();
        return STATUS_OK;
    }
    // Disconnected first, so messages posted while the pipeline goes down do not come back as
    // another stop.
    _detachBus(_proxy.bus.get());
    if (gst_element_set_state(_proxy.pipeline.get(), GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE) {
        _writeGraph(_proxy.pipeline.get(), "proxy-stop-failed");
        // The pipeline stays in _proxy, so the proxy still counts as running and a new start is
        // refused.
        return STATUS_FAIL;
    }
    _writeGraph(_proxy.pipeline.get(), "proxy-stopped");
    _proxy.metadataSource.Release();
    _proxy.videoSource.Release();
    _proxy.bus.Release();
    _proxy.pipeline.Release();
    return STATUS_OK;
}
