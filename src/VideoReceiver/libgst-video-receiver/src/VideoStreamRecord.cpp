/*
 * Records the received stream to an MPEG-TS file without decoding it. Starting builds a separate
 * pipeline whose app sources are filled by the receiver's sample handlers, through a muxer into a
 * file sink. Stopping ends those sources and waits for the muxer to finish before the pipeline is
 * torn down. Both methods take the recorder's video lock and then its metadata lock, and the
 * feeding side skips frames while they are held.
 */
#include "VideoStreamImpl.h"

namespace {

// Requests a muxer pad from its template and links the queue to it.
bool _linkToMuxer(GstElement* queue, GstElement* mux, const char* templateName)
{
    // The template belongs to the element class, so there is nothing to unref, unlike the two pads
    // below.
    GstPadTemplate* templ = gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(mux), templateName);
    if (!templ) {
        SKL_ERROR("gst_element_class_get_pad_template(mux) failed");
        return false;
    }
    GstPad* pad = gst_element_request_pad(mux, templ, nullptr, nullptr);
    if (!pad) {
        SKL_ERROR("gst_element_request_pad(mux) failed");
        return false;
    }
    GstPad* queuePad = gst_element_get_static_pad(queue, "src");
    const bool linked = queuePad && gst_pad_link(queuePad, pad) == GST_PAD_LINK_OK;
    if (queuePad) {
        gst_object_unref(queuePad);
    }
    // The muxer keeps the requested pad itself; only the reference obtained here is given up. If
    // linking failed, the caller discards the whole pipeline.
    gst_object_unref(pad);
    if (!linked) {
        SKL_ERROR("gst_element_link(queue, mux) failed");
    }
    return linked;
}

}   // namespace

// Gives other source files access to the helper, which is local to this one.
bool VideoStreamLinkToMuxer(GstElement* queue, GstElement* mux, const char* templateName)
{
    return _linkToMuxer(queue, mux, templateName);
}

// Needs a running receiver with a known video stream and no recording in progress. Success means
// the pipeline was started; the first frame is written from the next key frame on.
VideoStream::STATUS VideoStreamImpl::_startRecording(const std::string& path)
{
    if (!_receiverPipeline) {
        SKL_ERROR("receiver is not running");
        return STATUS_INVALID_STATE;
    }
    if (_recorder.pipeline) {
        SKL_ERROR("recorder is already running");
        return STATUS_INVALID_STATE;
    }
    if (!_videoAppSink) {
        SKL_ERROR("video stream not found");
        return STATUS_FAIL;
    }
    // Held until the method returns, so the sample handlers cannot push into a half-built
    // recorder.
    std::lock_guard<std::mutex> videoGuard(_recorder.videoLock);
    std::lock_guard<std::mutex> metadataGuard(_recorder.metadataLock);

    Element pipeline = PipelineBuilder::MakeElement("pipeline", nullptr);
    if (!pipeline) {
        return STATUS_FAIL;
    }
    GstElement* bin = pipeline.get();
    // Common exit for failures after the pipeline exists: its elements go to NULL before the local
    // reference is dropped.
    auto fail = [&]() {
        gst_element_set_state(bin, GST_STATE_NULL);
        return STATUS_FAIL;
    };
    Element videoSource = PipelineBuilder::MakeElementAndAdd(bin, "appsrc", nullptr, [](GstElement* e) {
        g_object_set(e, "stream-type", 0, "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", TRUE, nullptr);
    });
    Element queue = videoSource ? PipelineBuilder::MakeElementAndChain(bin, videoSource.get(), "queue", nullptr)
                                : Element();
    Element mux = queue ? PipelineBuilder::MakeElementAndAdd(bin, "mpegtsmux", nullptr, [](GstElement* e) {
        // Counted in ticks of the 90 kHz clock, so both tables are repeated every 0.125 s and a
        // reader can join the file at many points.
        g_object_set(e, "pat-interval", 11250, "pmt-interval", 11250, nullptr);
    })
                        : Element();
    if (!mux || !_linkToMuxer(queue.get(), mux.get(), "sink_%d")) {
        return fail();
    }
    Element filesink = PipelineBuilder::MakeElementAndChain(bin, mux.get(), "filesink", nullptr);
    if (!filesink) {
        return fail();
    }
    g_object_set(filesink.get(), "location", path.c_str(), nullptr);

    Element metadataSource;
    // Decided once, at the start: a metadata stream that shows up later gets no branch in this
    // recording.
    if (_metadataAppSink) {
        metadataSource = PipelineBuilder::MakeElementAndAdd(bin, "appsrc", nullptr, [](GstElement* e) {
            g_object_set(e, "stream-type", 0, "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", FALSE,
                         nullptr);
        });
        Element metadataQueue =
            metadataSource ? PipelineBuilder::MakeElementAndChain(bin, metadataSource.get(), "queue", nullptr)
                           : Element();
        if (!metadataQueue || !_linkToMuxer(metadataQueue.get(), mux.get(), "sink_%d")) {
            return fail();
        }
    }

    if (!_playConsumer(_recorder, pipeline, videoSource, metadataSource, "recorder-initialized",
                       "recorder-not-initialized")) {
        return fail();
    }
    return STATUS_OK;
}

// Finishes the file and releases the recorder. A timeout or an error while draining is logged, but
// the teardown goes on and can still return STATUS_OK.
VideoStream::STATUS VideoStreamImpl::_stopRecording()
{
    if (!_recorder.pipeline) {
        return STATUS_INVALID_STATE;
    }
    std::lock_guard<std::mutex> videoGuard(_recorder.videoLock);
    std::lock_guard<std::mutex> metadataGuard(_recorder.metadataLock);
    // Detached first, because the wait below takes the end-of-stream message from this same bus
    // itself.
    _detachBus(_recorder.bus.get());

    GstFlowReturn flow = GST_FLOW_OK;
    g_signal_emit_by_name(_recorder.videoSource.get(), "end-of-stream", &flow);
    // The muxer passes on the end of stream only when all its inputs have ended; leaving this
    // source open would make the wait run into its timeout.
    if (_recorder.metadataSource) {
        g_signal_emit_by_name(_recorder.metadataSource.get(), "end-of-stream", &flow);
    }
    // Bounded: a muxer that never drains must not hold the stream's thread forever.
    GstMessage* message = gst_bus_timed_pop_filtered(
        _recorder.bus.get(), kRecorderDrainTimeout, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (!message) {
        SKL_ERROR("gst_bus_timed_pop_filtered(recorder) failed");
    } else {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            SKL_ERROR("error stopping recording pipeline!");
        } else {
            SKL_INFO("end of recording stream");
        }
        gst_message_unref(message);
    }
    if (gst_element_set_state(_recorder.pipeline.get(), GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE) {
        _writeGraph(_recorder.pipeline.get(), "recorder-stop-failed");
        // The recorder's fields are kept in this case, so a new recording is refused until a
        // further stop succeeds.
        return STATUS_FAIL;
    }
    _writeGraph(_recorder.pipeline.get(), "recorder-stopped");
    // With the sources empty, the feed methods return early for this consumer, and the empty
    // pipeline permits the next start.
    _recorder.metadataSource.Release();
    _recorder.videoSource.Release();
    _recorder.bus.Release();
    _recorder.pipeline.Release();
    return STATUS_OK;
}
