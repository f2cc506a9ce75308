/*
 * Turns public calls into work on the stream's worker thread and keeps watch over the pipelines
 * that work creates. A call from another thread returns STATUS_PENDING and its result reaches the
 * listener later; the same call made on the worker hands its result straight back. GStreamer bus
 * messages take the same route, queued from whichever thread posts them, and an error or end of
 * stream stops the pipeline whose bus carried it. A watchdog stops a receiver or decoder that has
 * gone quiet. Closing the receiver stops its running consumers first, since they are fed from its
 * samples.
 */
#include "VideoStreamImpl.h"

#include <cstring>
#include <string>

#include "GstVideoReceiver.h"
#include "StreamUrl.h"

namespace {
// Monotonic, so a change of the system clock neither trips nor delays the watchdog, which
// subtracts these values.
gint64 _now()
{
    return g_get_monotonic_time();   // microseconds
}

// The flow reason GStreamer's debug text of an error names ("streaming stopped,
// reason not-negotiated (-4)"), empty when it names none.
std::string _flowReason(const char* debug)
{
    if (!debug) {
        return std::string();
    }
    const char* reason = std::strstr(debug, "reason ");
    if (!reason) {
        return std::string();
    }
    reason += std::strlen("reason ");
    size_t length = 0;
    // The terminating null is tested first, so a reason that is the last word of the text ends
    // there; "reason error (-5)" gives "error".
    while (reason[length] && reason[length] != ' ' && reason[length] != '(' && reason[length] != '\n') {
        ++length;
    }
    return std::string(reason, length);
}

// What the caps of a video branch say of the stream: "H.264, profile high-4:4:4, 320x240".
std::string _describeVideo(GstCaps* caps)
{
    // Empty and ANY caps hold no structure, so reading structure 0 below needs this check first.
    if (!caps || gst_caps_is_empty(caps) || gst_caps_is_any(caps)) {
        return std::string();
    }
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    const char* name = gst_structure_get_name(structure);
    // A media type other than these two is shown under its raw caps name.
    std::string text = std::strcmp(name, "video/x-h264") == 0   ? "H.264"
                       : std::strcmp(name, "video/x-h265") == 0 ? "H.265"
                                                                : name;
    if (const char* profile = gst_structure_get_string(structure, "profile")) {
        text += std::string(", profile ") + profile;
    }
    int width = 0;
    int height = 0;
    // The size is added only when both fields are plain integers; caps with a range or with one
    // field missing leave it out.
    if (gst_structure_get_int(structure, "width", &width) && gst_structure_get_int(structure, "height", &height)) {
        text += ", " + std::to_string(width) + "x" + std::to_string(height);
    }
    return text;
}
}

// Builds the text from the inside out: the error message plus flow reason is the cause, and for
// the decoder's bus a description of the picture format goes in front. It inspects the live
// decoder pipeline, so it has to run before _stopDecoding releases that.
std::string VideoStreamImpl::_errorText(GstBus* bus, const GError* error, const char* debug)
{
    const std::string reason = _flowReason(debug);
    std::string cause = error && error->message ? error->message : "unknown error";
    if (!reason.empty()) {
        cause += " (" + reason + ")";
    }
    if (bus != _decoder.bus.get()) {
        return cause;
    }
    // The parser in the decoder knows the stream's profile and size, the decoder what
    // it made of the pictures.
    std::string video;
    std::string decoded;
    // Walks nested bins too, because a decoding bin may hide the parser and decoder it picked
    // several levels down.
    if (_decoder.pipeline && GST_IS_BIN(_decoder.pipeline.get())) {
        GstIterator* it = gst_bin_iterate_recurse(GST_BIN(_decoder.pipeline.get()));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            GstElement* element = GST_ELEMENT(g_value_get_object(&item));
            GstElementFactory* factory = gst_element_get_factory(element);
            // Elements are recognised by their factory class, such as
            // "Codec/Parser/Converter/Video", so the code does not depend on which decoder plugin
            // is in use. An element without a factory is skipped.
            const char* klass = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
            const bool parser = klass && std::strstr(klass, "Parser") && std::strstr(klass, "Video");
            const bool decoder = klass && std::strstr(klass, "Decoder") && std::strstr(klass, "Video");
            if (parser || decoder) {
                if (GstPad* src = gst_element_get_static_pad(element, "src")) {
                    // Current caps exist only once the pad has negotiated, so a decoder that never
                    // got that far contributes nothing to the text.
                    if (GstCaps* caps = gst_pad_get_current_caps(src)) {
                        // The emptiness tests make the first parser and the first decoder with
                        // usable caps win; later ones do not overwrite them.
                        if (parser && video.empty()) {
                            video = _describeVideo(caps);
                        } else if (decoder && decoded.empty() && !gst_caps_is_empty(caps)) {
                            const char* format = gst_structure_get_string(gst_caps_get_structure(caps, 0), "format");
                            decoded = format ? format : "";
                        }
                        gst_caps_unref(caps);
                    }
                    gst_object_unref(src);
                }
            }
            // Drops the reference the iterator put into the value, so that the next round can fill
            // it again.
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
    }
    if (!decoded.empty()) {
        // With both parts known the result reads like "H.264, profile high-4:4:4, 320x240, decoded
        // as Y444"; with only the decoder's format it starts at "decoded as".
        video += (video.empty() ? "" : ", ") + std::string("decoded as ") + decoded;
    }
    std::string text = video.empty() ? "The video stream arrives but cannot be decoded"
                                     : "The video stream (" + video + ") arrives but cannot be decoded";
    if (reason == "not-negotiated") {
        text += ": this station's decoder or display does not take its picture format; a stream in 4:2:0 (I420) is";
    }
    return text + ". " + cause;
}

VideoStreamImpl::VideoStreamImpl(Listener* listener) : _listener(AutoRef<Listener>::Share(listener)) {}

VideoStreamImpl::~VideoStreamImpl() = default;

// Body of the worker thread. The watchdog is scheduled before the loop starts, and once the loop
// ends _close runs on this same thread. The listener is released last because _close still reports
// the consumers it stops.
void VideoStreamImpl::Run()
{
    // GStreamer may still be starting in the background.
    WaitForGstVideoReceiverInitialization();
    if (!ScheduleCall([this]() { _watchdog(); }, 1000, 0, "Watchdog()")) {
        // Logged by the scheduler; the stream runs without a watchdog.
    }
    WorkerImpl::Run();
    _close();
    _listener.Release();
}

// Runs work at once on the worker thread, where the caller gets the status and the listener is not
// called. From other threads the work is queued: STATUS_PENDING means report will carry the
// result, unless work itself ends in STATUS_PENDING; STATUS_FAIL means it could not be queued and
// no callback follows.
template <class Work, class Report>
VideoStream::STATUS VideoStreamImpl::_marshal(const char* name, Work work, Report report)
{
    if (IsWorkerThread()) {
        return work();
    }
    const bool scheduled = ScheduleCall(
        [this, work, report]() mutable {
            const STATUS status = work();
            if (status != STATUS_PENDING && _listener) {
                (_listener.get()->*report)(status);
            }
        },
        0, 1, name);
    return scheduled ? STATUS_PENDING : STATUS_FAIL;
}

VideoStream::STATUS VideoStreamImpl::Open(const char* url, const StreamSettings& settings)
{
    // The text is copied because the queued work can outlive the caller's pointer. Whether there
    // was a pointer is kept apart, so a null URL yields STATUS_INVALID_URL from the worker,
    // through OnOpen, and is not mistaken for an empty one.
    const bool hasUrl = url != nullptr;
    const std::string address = url ? url : "";
    RememberUrlSecrets(address);
    return _marshal(
        "Open()",
        [this, hasUrl, address, settings]() { return hasUrl ? _open(address, settings) : STATUS_INVALID_URL; },
        &Listener::OnOpen);
}

VideoStream::STATUS VideoStreamImpl::Close()
{
    return _marshal("Close()", [this]() { return _close(); }, &Listener::OnClose);
}

VideoStream::STATUS VideoStreamImpl::StartDecoding(void* sink, MetadataSink* metadataSink,
                                                   const DecoderSettings& settings)
{
    // Both objects are wrapped before the call is queued, and the lambda carries the wrappers, so
    // the raw pointers need not outlast this call.
    auto element = AutoRef<GstElement>::Share(static_cast<GstElement*>(sink));
    auto metadata = AutoRef<MetadataSink>::Share(metadataSink);
    return _marshal(
        "StartDecoding()",
        [this, element, metadata, settings]() { return _startDecoding(element.get(), metadata.get(), settings); },
        &Listener::OnStartDecoding);
}

VideoStream::STATUS VideoStreamImpl::StopDecoding()
{
    return _marshal("StopDecoding()", [this]() { return _stopDecoding(); }, &Listener::OnStopDecoding);
}

VideoStream::STATUS VideoStreamImpl::StartRecording(const char* path)
{
    const bool hasPath = path != nullptr;
    const std::string file = path ? path : "";
    return _marshal(
        "StartRecording()",
        [this, hasPath, file]() {
            // Tested inside the queued work, so a null path is reported through OnStartRecording
            // like other failures of the start.
            if (!hasPath) {
                SKL_ERROR("video file path is required");
                return STATUS_INVALID_ARGUMENT;
            }
            return _startRecording(file);
        },
        &Listener::OnStartRecording);
}

VideoStream::STATUS VideoStreamImpl::StopRecording()
{
    return _marshal("StopRecording()", [this]() { return _stopRecording(); }, &Listener::OnStopRecording);
}

VideoStream::STATUS VideoStreamImpl::StartProxying(const char* url, const ProxySettings& settings)
{
    const bool hasUrl = url != nullptr;
    const std::string address = url ? url : "";
    RememberUrlSecrets(address);
    return _marshal(
        "StartProxying()",
        [this, hasUrl, address, settings]() {
            return hasUrl ? _startProxying(address, settings) : STATUS_INVALID_URL;
        },
        &Listener::OnStartProxying);
}

VideoStream::STATUS VideoStreamImpl::StopProxying()
{
    return _marshal("StopProxying()", [this]() { return _stopProxying(); }, &Listener::OnStopProxying);
}

// Compares the age of the last data with the limits. The receiver is checked first: closing it
// also stops the decoder, and the second check then finds no decoder pipeline.
void VideoStreamImpl::_watchdog()
{
    const gint64 now = _now();
    if (_receiverPipeline) {
        // Division drops the fraction and the test is strict: with a timeout of 10, a silence of
        // 10.9 s counts as 10 and passes, 11 s does not. Data stamped just after now was read
        // gives a small negative difference, which becomes 0.
        const gint64 elapsed = (now - _lastDataTime.load()) / G_USEC_PER_SEC;
        if (elapsed > static_cast<gint64>(_timeout)) {
            SKL_ERROR("no data streamed");
            const STATUS status = _close();
            if (status != STATUS_PENDING && _listener) {
                // The listener gets STATUS_TIMEOUT in place of the status _close returned, which
                // tells this from a requested close.
                _listener->OnClose(STATUS_TIMEOUT);
            }
        }
    }
    if (_decoder.pipeline) {
        // The decoder gets at least 10 seconds: a timeout of 3 still gives 10, one of 30 gives 30.
        const gint64 limit = std::max<gint64>(_timeout, 10);
        const gint64 elapsed = (now - _lastDecodedTime) / G_USEC_PER_SEC;
        if (elapsed > limit) {
            SKL_ERROR("no data decoded");
            const STATUS status = _stopDecoding();
            if (status != STATUS_PENDING && _listener) {
                _listener->OnStopDecoding(STATUS_TIMEOUT);
            }
        }
    }
}

// Runs on the thread that posted the message, often a streaming thread, where stopping a pipeline
// could wait on itself. It therefore only takes hold of bus and message and leaves the handling to
// the worker.
void VideoStreamImpl::OnBusMessageHandler(GstBus* bus, GstMessage* message, gpointer stream)
{
    auto* self = static_cast<VideoStreamImpl*>(stream);
    auto heldBus = AutoRef<GstBus>::Share(bus);
    GstMessage* heldMessage = gst_message_ref(message);
    auto holder = std::shared_ptr<GstMessage>(heldMessage, [](GstMessage* m) { gst_message_unref(m); });
    self->ScheduleCall([self, heldBus, holder]() { self->_onBusMessage(heldBus.get(), holder.get()); }, 0, 1,
                       "OnBusMessage()");
}

void VideoStreamImpl::_attachBus(GstElement* pipeline, AutoRef<GstBus>& bus)
{
    // gst_element_get_bus hands over a reference, so the plain constructor is used here, while
    // borrowed pointers elsewhere go through Share.
    bus = AutoRef<GstBus>(gst_element_get_bus(pipeline));
    if (bus) {
        // Sync emission is counted by the bus, so each enable needs the matching disable in
        // _detachBus.
        gst_bus_enable_sync_message_emission(bus.get());
        g_signal_connect(bus.get(), "sync-message", G_CALLBACK(&VideoStreamImpl::OnBusMessageHandler), this);
    }
}

bool VideoStreamImpl::_playConsumer(Consumer& consumer, const Element& pipeline, const Element& videoSource,
                                    const Element& metadataSource, const char* initialized,
                                    const char* notInitialized)
{
    GstElement* bin = pipeline.get();
    AutoRef<GstBus> bus;
    // The bus is connected before the state change, so errors raised while the pipeline starts are
    // not missed.
    _attachBus(bin, bus);
    if (!bus || gst_element_set_state(bin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        _writeGraph(bin, notInitialized);
        _detachBus(bus.get());
        return false;
    }
    _writeGraph(bin, initialized);
    // The consumer is filled in only after the pipeline accepted PLAYING. On failure its fields
    // stay as they were, and setting the rejected pipeline to NULL is left to the caller.
    consumer.pipeline = pipeline;
    consumer.bus = bus;
    consumer.videoSource = videoSource;
    consumer.metadataSource = metadataSource;
    consumer.started = false;
    consumer.metadataCapsSet = false;
    return true;
}

void VideoStreamImpl::_detachBus(GstBus* bus)
{
    if (!bus) {
        return;
    }
    gst_bus_disable_sync_message_emission(bus);
    g_signal_handlers_disconnect_by_data(bus, this);
}

// Matches the bus against those in use now, not when the message was posted. A message that waited
// while its pipeline was stopped matches none and stops nothing. The held bus keeps its address
// from being reused, so it cannot pass for a newer one.
void VideoStreamImpl::_onBusMessage(GstBus* bus, GstMessage* message)
{
    const char* busName = "unknown bus";
    if (bus == _proxy.bus.get()) {
        busName = "proxying bus";
    } else if (bus == _recorder.bus.get()) {
        busName = "recording bus";
    } else if (bus == _decoder.bus.get()) {
        busName = "decoding bus";
    } else if (bus == _receiverBus.get()) {
        busName = "receiver bus";
    }
    bool error = false;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* err = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &err, &debug);
        SKL_ERROR("%s error: %s", busName, err ? err->message : "");
        const bool ours = bus == _proxy.bus.get() || bus == _recorder.bus.get() || bus == _decoder.bus.get() ||
                          bus == _receiverBus.get();
        if (ours && _listener) {
            std::string pipeline(busName);
            // Cuts the suffix, so "decoding bus" is reported as "decoding"; the test above ensures
            // the name is a known one.
            pipeline.resize(pipeline.size() - std::strlen(" bus"));
            _listener->OnPipelineError(pipeline.c_str(), _errorText(bus, err, debug).c_str());
        }
        g_free(debug);
        if (err) {
            g_error_free(err);
        }
        error = true;
    }
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_EOS && !error) {
        return;
    }
    // The stop has already run when this is called, as it is the argument. After an error the
    // listener gets STATUS_FAIL even if the stop succeeded; after end of stream it gets the stop's
    // own status.
    auto report = [&](STATUS status, void (Listener::*callback)(STATUS)) {
        if (_listener) {
            (_listener.get()->*callback)(error ? STATUS_FAIL : status);
        }
    };
    if (bus == _proxy.bus.get()) {
        report(_stopProxying(), &Listener::OnStopProxying);
    } else if (bus == _recorder.bus.get()) {
        report(_stopRecording(), &Listener::OnStopRecording);
    } else if (bus == _decoder.bus.get()) {
        report(_stopDecoding(), &Listener::OnStopDecoding);
    } else if (bus == _receiverBus.get()) {
        report(_close(), &Listener::OnClose);
    }
}

void VideoStreamImpl::_writeGraph(GstElement* pipeline, const char* name)
{
    if (pipeline && GST_IS_BIN(pipeline)) {
        // GStreamer writes the file only when GST_DEBUG_DUMP_DOT_DIR is set; otherwise this does
        // nothing.
        GST_DEBUG_BIN_TO_DOT_FILE(GST_BIN(pipeline), GST_DEBUG_GRAPH_SHOW_ALL, name);
    }
}

GstClockTime VideoStreamImpl::_receiverBaseTime() const
{
    return _receiverPipeline ? gst_element_get_base_time(_receiverPipeline.get()) : 0;
}

VideoStream::STATUS VideoStreamImpl::_close()
{
    if (!_receiverPipeline) {
        return STATUS_INVALID_STATE;
    }
    struct Stop
    {
        bool running;
        STATUS (VideoStreamImpl::*stop)();
        void (Listener::*report)(STATUS);
    };
    // An RTSP proxy counts as running as soon as its server exists, since its pipeline appears
    // only when a client connects. The flags are taken once, before the first stop.
    const Stop stops[] = {
        {_rtspServer || _proxy.pipeline, &VideoStreamImpl::_stopProxying, &Listener::OnStopProxying},
        {bool(_recorder.pipeline), &VideoStreamImpl::_stopRecording, &Listener::OnStopRecording},
        {bool(_decoder.pipeline), &VideoStreamImpl::_stopDecoding, &Listener::OnStopDecoding},
    };
    for (const Stop& stop : stops) {
        if (!stop.running) {
            continue;
        }
        const STATUS status = (this->*stop.stop)();
        if (status != STATUS_PENDING) {
            if (_listener) {
                (_listener.get()->*stop.report)(status);
            }
            if (status != STATUS_OK) {
                // A consumer that fails to stop ends the close here, with the receiver pipeline
                // still in place and the stream still open.
                return status;
            }
        }
    }

    // Disconnected before the shutdown, so messages posted during it are not queued as new work.
    _detachBus(_receiverBus.get());
    if (gst_element_set_state(_receiverPipeline.get(), GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE) {
        _writeGraph(_receiverPipeline.get(), "receiver-stop-failed");
        return STATUS_FAIL;
    }
    _writeGraph(_receiverPipeline.get(), "receiver-stopped");
    // The probes come off after the pipeline has reached NULL, when its streaming threads no
    // longer run them, and before the elements that carry them are released.
    if (_resyncParser && _resyncProbeId) {
        if (GstPad* pad = gst_element_get_static_pad(_resyncParser.get(), "sink")) {
            gst_pad_remove_probe(pad, _resyncProbeId);
            gst_object_unref(pad);
        }
    }
    if (_gapProbeElement && _gapProbeId) {
        if (GstPad* pad = gst_element_get_static_pad(_gapProbeElement.get(), "src")) {
            gst_pad_remove_probe(pad, _gapProbeId);
            gst_object_unref(pad);
        }
    }
    _resyncProbeId = 0;
    _gapProbeId = 0;
    _gapPending = false;
    _resyncParser.Release();
    _gapProbeElement.Release();
    _metadataAppSink.Release();
    _videoAppSink.Release();
    // Codec 0 matches neither value that _startProxying accepts for RTSP, RTP or RTMP.
    _videoCodec = 0;
    _rtcpSink.Release();
    _rtcpPeerKnown = false;
    _receiverBus.Release();
    // The pipeline goes last; the other methods take a set _receiverPipeline to mean that the
    // stream is open.
    _receiverPipeline.Release();
    return STATUS_OK;
}
