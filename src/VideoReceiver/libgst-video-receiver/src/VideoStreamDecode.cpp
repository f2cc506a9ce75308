/*
 * Builds and takes down the pipeline that decodes the received video, and turns the metadata
 * beside it into calls on a MetadataSink. Video runs from an appsrc through a queue and a decoder
 * into the caller's sink; metadata, if the stream has it, runs from a second appsrc into an
 * appsink. The pad probe and the sample handler are called on GStreamer's streaming threads, so
 * they just take hold of the caps or the sample and schedule the work on the stream's own context.
 * There the listener is told of frames and sizes and the KLV sets are parsed.
 */
#include "VideoStreamImpl.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

const uint8_t kUasDatalinkKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x0B, 0x01, 0x01,
                                     0x0E, 0x01, 0x03, 0x01, 0x01, 0x00, 0x00, 0x00};
const uint8_t kPayloadSetKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x03, 0x01, 0x01,
                                    0x0E, 0x01, 0x05, 0x7D, 0x00, 0x00, 0x00, 0x00};

// Sets up a live appsrc that is pushed to. With do-timestamp off, buffers keep the timestamps they
// were given instead of getting the time of their arrival.
void _configureSource(GstElement* e)
{
    g_object_set(e, "stream-type", 0, "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", FALSE, nullptr);
}

// The caller checks that value holds at least width bytes. The bytes 01 02 give 0x0102, or 258.
uint64_t _bigEndian(const KlvBytes& value, size_t width)
{
    uint64_t result = 0;
    for (size_t i = 0; i < width; ++i) {
        result = (result << 8) | value[i];
    }
    return result;
}

uint64_t _littleEndian(const KlvBytes& value, size_t width)
{
    uint64_t result = 0;
    for (size_t i = 0; i < width; ++i) {
        // Widened before the shift, since a byte promotes to int and shifts of 32 and more would
        // be undefined. The bytes 01 02 give 0x0201, or 513.
        result |= static_cast<uint64_t>(value[i]) << (8 * i);
    }
    return result;
}

// Only informs the log; the decoder is not chosen from this list. Codec 1 is H.264 and anything
// else is taken as H.265, as _startDecoding has already refused other values.
void _logDecoders(int codec)
{
    GList* factories = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER |
                                                                 GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO,
                                                             GST_RANK_MARGINAL);
    if (!factories) {
        SKL_ERROR("gst_element_factory_list_get_elements() failed");
        return;
    }
    GstCaps* caps = gst_caps_from_string(codec == 1 ? "video/x-h264" : "video/x-h265");
    // Returns a new list with its own references, so both lists are freed. FALSE accepts factories
    // whose caps merely overlap the wanted ones.
    GList* compatible = gst_element_factory_list_filter(factories, caps, GST_PAD_SINK, FALSE);
    gst_caps_unref(caps);
    if (!compatible) {
        SKL_ERROR("Unable to find compatible video decoder");
    } else {
        compatible = g_list_sort(compatible, gst_plugin_feature_rank_compare_func);
        SKL_INFO("Available %d video decoder(s):", static_cast<int>(g_list_length(compatible)));
        for (GList* item = compatible; item; item = item->next) {
            SKL_INFO("\t%s", GST_OBJECT_NAME(item->data));
        }
        gst_plugin_feature_list_free(compatible);
    }
    gst_plugin_feature_list_free(factories);
}

}   // namespace

// STATUS_PENDING is the successful result here: OnStartDecoding(STATUS_OK) follows from
// _onVideoBufferRender once a first frame with a known size reaches the sink.
VideoStream::STATUS VideoStreamImpl::_startDecoding(GstElement* sink, MetadataSink* metadataSink,
                                                    const DecoderSettings& settings)
{
    if (!sink) {
        SKL_ERROR("video sink is required");
        return STATUS_INVALID_ARGUMENT;
    }
    if (!_receiverPipeline) {
        SKL_ERROR("receiver is not running");
        return STATUS_INVALID_STATE;
    }
    if (_decoder.pipeline) {
        SKL_ERROR("decoder is already running");
        return STATUS_INVALID_STATE;
    }
    if (!_videoAppSink) {
        SKL_ERROR("video stream not found");
        return STATUS_FAIL;
    }
    if (_videoCodec != 1 && _videoCodec != 2) {
        SKL_ERROR("Unsupported video stream type");
        return STATUS_FAIL;
    }

    // Held until the return, while the decoder's members change; _stopDecoding takes both locks in
    // the same order.
    std::lock_guard<std::mutex> videoGuard(_decoder.videoLock);
    std::lock_guard<std::mutex> metadataGuard(_decoder.metadataLock);

    Element pipeline = PipelineBuilder::MakeElement("pipeline", nullptr);
    if (!pipeline) {
        return STATUS_FAIL;
    }
    GstElement* bin = pipeline.get();
    gulong probeId = 0;
    // Undoes a partial start. The sink belongs to the caller and outlives this pipeline, so its
    // probe, which points to this stream, is removed and the sink is taken out of the bin, ready
    // for another attempt. probeId is captured by reference: 0 means that no probe was added yet.
    auto fail = [&]() {
        if (probeId) {
            if (GstPad* pad = gst_element_get_static_pad(sink, "sink")) {
                gst_pad_remove_probe(pad, probeId);
                gst_object_unref(pad);
            }
        }
        gst_element_set_state(bin, GST_STATE_NULL);
        if (GST_OBJECT_PARENT(sink) == GST_OBJECT(bin)) {
            gst_bin_remove(GST_BIN(bin), sink);
        }
        return STATUS_FAIL;
    };

    Element videoSource = PipelineBuilder::MakeElementAndAdd(bin, "appsrc", nullptr, _configureSource);
    Element queue = videoSource ? PipelineBuilder::MakeElementAndChain(bin, videoSource.get(), "queue", nullptr)
                                : Element();
    if (!queue) {
        return fail();
    }
    _logDecoders(_videoCodec);

    Element decoder;
    if (!settings.with_sw_decoder) {
        // decodebin3 picks a decoder itself; the software path names its parser and decoder
        // explicitly.
        decoder = PipelineBuilder::MakeElementAndChain(bin, queue.get(), "decodebin3", nullptr);
    } else {
        Element parser = PipelineBuilder::MakeElementAndChain(bin, queue.get(),
                                                              _videoCodec == 1 ? "h264parse" : "h265parse", nullptr);
        if (!parser) {
            SKL_ERROR("failed to create video parser");
            return fail();
        }
        decoder = PipelineBuilder::MakeElementAndChain(bin, parser.get(),
                                                       _videoCodec == 1 ? "avdec_h264" : "avdec_h265", nullptr);
    }
    if (!decoder) {
        SKL_ERROR("failed to create video decoder");
        return fail();
    }

    // The caller keeps its own reference to the sink.
    if (g_object_is_floating(sink)) {
        // gst_bin_add takes over a floating reference. With this extra one the count is 2
        // afterwards, one for the bin and one for the caller, so removing the sink from the bin
        // does not destroy it.
        gst_object_ref(sink);
    }
    if (!gst_bin_add(GST_BIN(bin), sink)) {
        return fail();
    }
    gst_element_sync_state_with_parent(sink);
    // With sync on, the sink holds each frame until its timestamp is due; with it off, frames are
    // shown as they arrive.
    g_object_set(sink, "sync", settings.synchronous ? TRUE : FALSE, nullptr);

    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    if (!sinkPad) {
        SKL_ERROR("failed to find video decoder input");
        return fail();
    }
    probeId = gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER, &VideoStreamImpl::OnVideoBufferRenderHandler,
                                this, nullptr);
    gst_object_unref(sinkPad);

    // The pad is fetched just to see whether it exists. The software decoders have it from the
    // start and are linked now; decodebin3 adds its source pads while running, so they are linked
    // in the pad-added handler.
    if (GstPad* decoderSrc = gst_element_get_static_pad(decoder.get(), "src")) {
        gst_object_unref(decoderSrc);
        if (!gst_element_link(decoder.get(), sink)) {
            SKL_ERROR("failed to link video decoder and sink");
            return fail();
        }
    } else {
        g_signal_connect(decoder.get(), "pad-added", G_CALLBACK(&VideoStreamImpl::OnVideoDecoderPadAddedHandler),
                         sink);
    }

    Element metadataSource;
    if (_metadataAppSink) {
        metadataSource = PipelineBuilder::MakeElementAndAdd(bin, "appsrc", nullptr, _configureSource);
        Element metadataQueue =
            metadataSource ? PipelineBuilder::MakeElementAndChain(bin, metadataSource.get(), "queue", nullptr)
                           : Element();
        // One buffer without dropping makes the branch wait until the sample is pulled, so no
        // metadata is discarded here. sync delivers each sample at its timestamp, in step with the
        // video clock.
        Element appsink = metadataQueue
                              ? PipelineBuilder::MakeElementAndChain(bin, metadataQueue.get(), "appsink", nullptr,
                                                                     [](GstElement* e) {
                                                                         g_object_set(e, "max-buffers", 1u, "drop",
                                                                                      FALSE, "sync", TRUE, nullptr);
                                                                     })
                              : Element();
        if (!appsink) {
            return fail();
        }
        g_signal_connect(appsink.get(), "new-sample", G_CALLBACK(&VideoStreamImpl::OnMetadataDecodeHandler), this);
        // Off by default in appsink; without it the new-sample handler would not be called.
        g_object_set(appsink.get(), "emit-signals", TRUE, nullptr);
    }

    // Comes after the probe and the handlers are in place, so that they see the first data.
    if (!_playConsumer(_decoder, pipeline, videoSource, metadataSource, "decoder-initialized",
                       "decoder-not-initialized")) {
        return fail();
    }
    _videoOutput = AutoRef<GstElement>::Share(sink);
    _renderProbeId = probeId;
    // A size of 0 by 0 makes the next rendered frame count as the first one.
    _renderWidth = 0;
    _renderHeight = 0;
    // Starts at the present time, so that time without a frame is counted from the start of
    // decoding.
    _lastDecodedTime = g_get_monotonic_time();
    // May be null: Share then holds nothing, and both metadata set handlers return at once.
    _metadataSink = AutoRef<MetadataSink>::Share(metadataSink);
    _decoderSettings = settings;
    return STATUS_PENDING;
}

void VideoStreamImpl::OnVideoDecoderPadAddedHandler(GstElement* element, GstPad* pad, gpointer sink)
{
    const bool linked = PipelineBuilder::LinkPads(element, pad, sink);
    // Returns a reference of its own, dropped below. The graph is written just when GStreamer's
    // dot file directory is set in the environment.
    if (GstObject* parent = gst_element_get_parent(element)) {
        if (GST_IS_BIN(parent)) {
            GST_DEBUG_BIN_TO_DOT_FILE(GST_BIN(parent), GST_DEBUG_GRAPH_SHOW_ALL,
                                      linked ? "decoder-pipeline-complete" : "decoder-pipeline-failed");
        }
        gst_object_unref(parent);
    }
}

VideoStream::STATUS VideoStreamImpl::_stopDecoding()
{
    if (!_decoder.pipeline) {
        return STATUS_INVALID_STATE;
    }
    std::lock_guard<std::mutex> videoGuard(_decoder.videoLock);
    std::lock_guard<std::mutex> metadataGuard(_decoder.metadataLock);
    _detachBus(_decoder.bus.get());
    // Reaching NULL ends the streaming threads, so the probe and the sample handler no longer run
    // while the members are released. On failure everything is kept, and the stop can be called
    // again.
    if (gst_element_set_state(_decoder.pipeline.get(), GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE) {
        _writeGraph(_decoder.pipeline.get(), "decoder-stop-failed");
        return STATUS_FAIL;
    }
    _writeGraph(_decoder.pipeline.get(), "decoder-stopped");
    if (_videoOutput) {
        // The sink lives on with its owner, so the probe that points to this stream must go.
        if (_renderProbeId) {
            if (GstPad* pad = gst_element_get_static_pad(_videoOutput.get(), "sink")) {
                gst_pad_remove_probe(pad, _renderProbeId);
                gst_object_unref(pad);
            }
        }
        // The caller's sink leaves the pipeline so that the next start can take it.
        if (GST_OBJECT_PARENT(_videoOutput.get()) == GST_OBJECT(_decoder.pipeline.get())) {
            gst_element_unlink(_decoder.pipeline.get(), _videoOutput.get());
            gst_bin_remove(GST_BIN(_decoder.pipeline.get()), _videoOutput.get());
        }
    }
    _renderProbeId = 0;
    _metadataSink.Release();
    _decoder.metadataSource.Release();
    _decoder.videoSource.Release();
    _videoOutput.Release();
    _decoder.bus.Release();
    // An empty pipeline is what lets _startDecoding run again and makes a second stop answer
    // STATUS_INVALID_STATE.
    _decoder.pipeline.Release();
    return STATUS_OK;
}

// Called for each buffer on its way into the sink. The caps are read here, as they may have
// changed by the time the scheduled call runs; they may also be null, which the deleter allows
// for. A shared_ptr is used because std::function needs captures that can be copied.
GstPadProbeReturn VideoStreamImpl::OnVideoBufferRenderHandler(GstPad* pad, GstPadProbeInfo*, gpointer stream)
{
    auto* self = static_cast<VideoStreamImpl*>(stream);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    auto holder = std::shared_ptr<GstCaps>(caps, [](GstCaps* c) {
        if (c) {
            gst_caps_unref(c);
        }
    });
    self->ScheduleCall([self, holder]() { self->_onVideoBufferRender(holder.get()); }, 0, 1, "OnVideoBufferRender()");
    return GST_PAD_PROBE_OK;
}

void VideoStreamImpl::_onVideoBufferRender(GstCaps* caps)
{
    // Set ahead of the checks, so a frame counts as decoded even without a listener or readable
    // caps.
    _lastDecodedTime = g_get_monotonic_time();
    // A call queued before _stopDecoding can arrive after it; the empty pipeline turns it away.
    if (!_listener || !caps || !_decoder.pipeline) {
        return;
    }
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    gint width = 0;
    gint height = 0;
    if (!structure || !gst_structure_get_int(structure, "width", &width) ||
        !gst_structure_get_int(structure, "height", &height)) {
        return;
    }
    if (static_cast<uint32_t>(width) == _renderWidth && static_cast<uint32_t>(height) == _renderHeight) {
        return;
    }
    // A first frame of 1280x720 reports the start and then the size; further ones return above. A
    // change to 1920x1080 reports the size alone.
    if (_renderWidth == 0 && _renderHeight == 0) {
        _listener->OnStartDecoding(STATUS_OK);
    }
    _renderWidth = static_cast<uint32_t>(width);
    _renderHeight = static_cast<uint32_t>(height);
    _listener->OnVideoDecoderResolutionChange(width, height);
}

GstFlowReturn VideoStreamImpl::OnMetadataDecodeHandler(GstAppSink* sink, gpointer stream)
{
    auto* self = static_cast<VideoStreamImpl*>(stream);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) {
        SKL_ERROR("gst_app_sink_pull_sample(metadata) failed");
        // A missing sample is no reason to stop the metadata branch.
        return GST_FLOW_OK;
    }
    // The sample is released with the last copy of the scheduled call, even if that call never
    // runs.
    auto holder = std::shared_ptr<GstSample>(sample, [](GstSample* s) { gst_sample_unref(s); });
    self->ScheduleCall([self, holder]() { self->_onMetadataDecode(holder.get()); }, 0, 1, "OnMetadataDecode()");
    return GST_FLOW_OK;
}

void VideoStreamImpl::_onMetadataDecode(GstSample* sample)
{
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!buffer) {
        SKL_ERROR("gst_sample_get_buffer() failed");
        return;
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        SKL_ERROR("unable to get buffer access to KLV");
        return;
    }
    // The outer item has a 16-byte universal label as its key, the items inside it have BER-OID
    // tags.
    KlvParser parser({KlvParser::UniversalLabelKey, KlvParser::BerOidKey});
    std::shared_ptr<KLV> item;
    // Stops at the first complete item; what follows it in the buffer is not read. A set cut short
    // gives no item and is ignored below.
    for (gsize i = 0; i < map.size && !item; ++i) {
        item = parser.parseByte(map.data[i]);
    }
    gst_buffer_unmap(buffer, &map);
    if (!item || item->key.size() != 16) {
        return;
    }
    if (memcmp(item->key.data(), kUasDatalinkKey, 16) == 0) {
        _onUASDatalinkLocalSet(*item);
    } else if (memcmp(item->key.data(), kPayloadSetKey, 16) == 0) {
        _onTarvexonPayloadLocalSet(*item);
    }
}

void VideoStreamImpl::_onUASDatalinkLocalSet(const KLV& item)
{
    if (!_metadataSink) {
        return;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double latitude = nan;
    double longitude = nan;
    double altitude = nan;
    // Coordinates are collected over the whole loop, as latitude, longitude and altitude are
    // separate entries but go out in one call. Values shorter than their field are skipped.
    for (const auto& entry : item.indexToMap()) {
        if (entry.first.empty()) {
            continue;
        }
        const KlvBytes& value = entry.second.value;
        switch (entry.first[0]) {
        case 2:
            if (value.size() >= 8) {
                // The vehicle writes its frame time least significant byte first.
                _metadataSink->OnTimestamp(_littleEndian(value, 8));
            }
            break;
        case 16:
            if (value.size() >= 2) {
                // Maps 0 to 65535 onto 0 to 180 degrees; 0x8000 gives about 90.
                _metadataSink->OnHorizontalFieldOfView(static_cast<double>(_bigEndian(value, 2)) * 180.0 / 65535.0);
            }
            break;
        case 21:
            if (value.size() >= 4) {
                // Maps the full 32-bit range onto 0 to 5,000,000 metres; 0x80000000 gives about
                // 2,500,000.
                _metadataSink->OnTrackingDistance(static_cast<double>(_bigEndian(value, 4)) * 5000000.0 / 4294967295.0);
            }
            break;
        case 23:
        case 40:
            if (value.size() >= 4) {
                // The cast to int32_t makes the upper half negative: 0x40000000 gives about 45
                // degrees and 0xC0000000 about -45. Tags 23 and 40 fill the same variable, so the
                // one visited last wins.
                latitude = static_cast<double>(static_cast<int32_t>(_bigEndian(value, 4))) * 180.0 / 4294967295.0;
            }
            break;
        case 24:
        case 41:
            if (value.size() >= 4) {
                // The same reading over 360 degrees: 0x40000000 gives about 90.
                longitude = static_cast<double>(static_cast<int32_t>(_bigEndian(value, 4))) * 360.0 / 4294967295.0;
            }
            break;
        case 25:
        case 42:
            if (value.size() >= 2) {
                // Maps 0 to 65535 onto -900 to 19000. The division is done in integers and drops
                // fractions of a metre: 0x4000 gives 4975 - 900 = 4075. The cast precedes the
                // subtraction, as an unsigned result below 900 would wrap around.
                altitude = static_cast<double>(static_cast<int64_t>(_bigEndian(value, 2) * 19900 / 65535) - 900);
            }
            break;
        default:
            break;
        }
    }
    // Needs both coordinates, and takes exactly 0, 0 as no position. The altitude may still be NaN
    // when the set had none.
    if (!std::isnan(latitude) && !std::isnan(longitude) && !(latitude == 0.0 && longitude == 0.0)) {
        _metadataSink->OnTrackingCoordinate(latitude, longitude, altitude);
    }
}

void VideoStreamImpl::_onTarvexonPayloadLocalSet(const KLV& item)
{
    if (!_metadataSink) {
        return;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN marks a value the set did not contain.
    float temperatures[4] = {nan, nan, nan, nan};   // mean, deviation, min, max
    bool anyTemperature = false;
    auto temperature = [](const KlvBytes& value) {
        // Maps 0 to 65535 onto -100 to 2000; 0x1000 gives about 31.25. It reads two bytes, which
        // the loop checks before the call.
        return static_cast<float>(_bigEndian(value, 2)) * 2100.0f / 65535.0f - 100.0f;
    };
    for (const KLV* child = item.firstChild.get(); child; child = child->nextSibling.get()) {
        if (child->key.empty()) {
            continue;
        }
        const KlvBytes& value = child->value;
        int slot = -1;
        switch (child->key[0]) {
        case 2:
            if (value.size() >= 8) {
                _metadataSink->OnTimestamp(_littleEndian(value, 8));
            }
            break;
        case 3:
            // A different version is only logged; the rest of the set is still read.
            if (value.size() >= 1 && value[0] != 1) {
                SKL_ERROR("KLV: Tarvexon Payload Local Set Version mismatch (received: %u, expected: %u)",
                          static_cast<unsigned>(value[0]), 1u);
            }
            break;
        case 10:
            slot = 0;
            break;
        case 11:
            slot = 1;
            break;
        case 12:
            slot = 2;
            break;
        case 15:
            slot = 3;
            break;
        case 20:
            if (value.size() >= 2) {
                // Least significant byte first: the bytes 34 12 give 0x1234, or 4660.
                _metadataSink->OnFrameId(static_cast<unsigned short>(_littleEndian(value, 2)));
            }
            break;
        default:
            break;
        }
        // A value that is too short leaves its slot at NaN and does not count as a temperature.
        if (slot >= 0 && value.size() >= 2) {
            temperatures[slot] = temperature(value);
            anyTemperature = true;
        }
    }
    // One call carries all four slots, even if just one of them was filled.
    if (anyTemperature) {
        _metadataSink->OnSpotTemperature(temperatures[0], temperatures[1], temperatures[2], temperatures[3]);
    }
}
