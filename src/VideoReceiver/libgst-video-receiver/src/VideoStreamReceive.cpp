/*
 * Builds the receiving GStreamer pipeline for an RTSP, RTP or MPEG-TS address and passes its
 * encoded frames on to the decoder, recorder and proxy. _open creates the source part and returns
 * STATUS_PENDING; each source pad that appears later gets its own branch ending in an appsink, and
 * _onNoMorePads then reports the outcome to the listener. Samples from the appsinks are copied per
 * consumer and moved to that consumer's timeline. GStreamer callbacks arrive on streaming threads,
 * so changes to the appsink and RTCP peer fields go through ScheduleCall, while the feed methods
 * guard each consumer with its own locks.
 */
#include "VideoStreamImpl.h"

#include <arpa/inet.h>
#include <cstring>
#include <strings.h>

#include <gst/net/gstnetaddressmeta.h>

#include "StreamUrl.h"

namespace {

// One kind of elementary stream the receiver accepts, with what is needed to turn it into the form
// the appsinks deliver.
struct StreamDescription
{
    const char* caps;
    // 1 is H.264, 2 is H.265 and 3 is KLV metadata; _onPadAdded uses the number to pick the sample
    // handler and the gap handling.
    int codec;
    // Null means the pad's data needs no depayloader or parser and is linked straight to the caps
    // filter.
    const char* element;
    const char* outputCaps;
};

// Searched from the top, and the first row whose caps intersect those of the pad wins. The RTP
// rows serve pads from rtspsrc and rtpbin, the plain ones the pads of tsdemux. Both kinds end in
// the same output caps, so consumers need not know the transport.
const StreamDescription kStreamDescriptions[] = {
    {"application/x-rtp, media=(string)video, encoding-name=(string)H264", 1, "rtph264depay",
     "video/x-h264, stream-format=byte-stream, alignment=au"},
    {"application/x-rtp, media=(string)video, encoding-name=(string)H265", 2, "rtph265depay",
     "video/x-h265, stream-format=byte-stream, alignment=au"},
    {"application/x-rtp, media=(string)application, encoding-name=(string)SMPTE336M", 3, "rtpklvdepay",
     "meta/x-klv, parsed=true"},
    {"video/x-h264", 1, "h264parse", "video/x-h264, stream-format=byte-stream, alignment=au"},
    {"video/x-h265", 2, "h265parse", "video/x-h265, stream-format=byte-stream, alignment=au"},
    {"meta/x-klv", 3, nullptr, "meta/x-klv, parsed=true"},
};

void _setCaps(GstElement* element, const char* text)
{
    // The property takes its own reference, so the one made here is dropped again.
    GstCaps* caps = gst_caps_from_string(text);
    g_object_set(element, "caps", caps, nullptr);
    gst_caps_unref(caps);
}

gint64 _now()
{
    // Microseconds from a clock that does not jump when the wall time is changed.
    return g_get_monotonic_time();
}

}   // namespace

// Tells rtpbin what a payload type carries, since the udpsrc caps give only the clock rate. This
// mapping, not the URL scheme, decides the codec of a plain RTP stream: a packet with type 98
// becomes H265 and so matches the second table row. Types other than 96 to 98 yield no caps.
GstCaps* VideoStreamImpl::OnRequestPayloadTypeMapHandler(GstElement*, guint, guint pt, gpointer)
{
    const char* media = nullptr;
    const char* encoding = nullptr;
    switch (pt) {
    case 96:
        media = "video";
        encoding = "H264";
        break;
    case 97:
        media = "application";
        encoding = "SMPTE336M";
        break;
    case 98:
        media = "video";
        encoding = "H265";
        break;
    default:
        return nullptr;
    }
    return gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, media, "clock-rate", G_TYPE_INT, 90000,
                               "encoding-name", G_TYPE_STRING, encoding, nullptr);
}

// Checks the URL, builds the source part for its scheme and starts it. STATUS_PENDING means only
// that the pipeline was started; whether video was found is told later through OnOpen. Members
// describing the stream are not touched until the build has succeeded, so an earlier return leaves
// them as they were.
VideoStream::STATUS VideoStreamImpl::_open(const std::string& requested, const StreamSettings& settings)
{
    if (_receiverPipeline) {
        SKL_ERROR("receiver is already running");
        return STATUS_INVALID_STATE;
    }
    std::string url = requested;
    if (url.rfind("udp265://", 0) == 0) {
        url = "rtp://" + url.substr(9);
    } else if (url.rfind("udp://", 0) == 0) {
        url = "rtp://" + url.substr(6);
    }
    const StreamUrl parts = StreamUrl::Parse(url);
    if (!parts.parsed) {
        SKL_ERROR("unable to parse url");
        return STATUS_INVALID_URL;
    }
    if (!parts.complete()) {
        SKL_ERROR("unsupported url");
        return STATUS_INVALID_URL;
    }
    const bool rtsp = parts.scheme == "rtsp" || parts.scheme == "rtspu" || parts.scheme == "rtspt";
    const bool rtp = parts.scheme == "rtp";
    const bool mpegts = parts.scheme == "mpegts";
    if (!rtsp && !rtp && !mpegts) {
        return STATUS_INVALID_URL;
    }
    // The array may be filled to its last byte without a terminator, so the length is bounded by
    // its size.
    const std::string iface(settings.multicast_iface, strnlen(settings.multicast_iface, sizeof(settings.multicast_iface)));

    Element pipeline = PipelineBuilder::MakeElement("pipeline", nullptr);
    if (!pipeline) {
        return STATUS_FAIL;
    }
    GstElement* bin = pipeline.get();
    Element rtcpSink;
    bool built = false;

    if (rtsp) {
        Element source = PipelineBuilder::MakeElementAndAdd(bin, "rtspsrc", nullptr, [&](GstElement* e) {
            // rtspsrc gets the address as requested; the rewritten copy differs only for the UDP
            // schemes.
            g_object_set(e, "location", requested.c_str(), "latency", settings.buffer, nullptr);
            if (!iface.empty()) {
                g_object_set(e, "multicast-iface", iface.c_str(), nullptr);
            }
        });
        if (source) {
            g_signal_connect(source.get(), "pad-added", G_CALLBACK(&VideoStreamImpl::OnPadAddedHandler), this);
            g_signal_connect(source.get(), "no-more-pads", G_CALLBACK(&VideoStreamImpl::OnNoMorePadsHandler), this);
            built = true;
        }
    } else if (rtp) {
        // A lambda so that each failing step can simply return false; the shared cleanup below
        // then shuts the pipeline down.
        built = [&]() {
            Element udpsrc = PipelineBuilder::MakeElementAndAdd(bin, "udpsrc", nullptr, [&](GstElement* e) {
                g_object_set(e, "address", parts.host.c_str(), "port", static_cast<gint>(parts.port), "do-timestamp",
                             TRUE, "buffer-size", 524288, nullptr);
                if (!iface.empty()) {
                    g_object_set(e, "multicast-iface", iface.c_str(), nullptr);
                }
                _setCaps(e, "application/x-rtp, clock-rate=(int)90000");
            });
            if (!udpsrc) {
                return false;
            }
            Element rtpbin = PipelineBuilder::MakeElementAndAdd(bin, "rtpbin", nullptr);
            if (!rtpbin) {
                return false;
            }
            // Request pads and static pads come back with a reference of their own, which is why
            // every path from here on has to unref them.
            GstPad* rtpSink = gst_element_request_pad_simple(rtpbin.get(), "recv_rtp_sink_%u");
            if (!rtpSink) {
                return false;
            }
            GstPad* udpPad = gst_element_get_static_pad(udpsrc.get(), "src");
            const bool linked = udpPad && gst_pad_link(udpPad, rtpSink) == GST_PAD_LINK_OK;
            gst_object_unref(rtpSink);
            if (!linked) {
                if (udpPad) {
                    gst_object_unref(udpPad);
                }
                return false;
            }

            // RTCP receiver reports go only to the address the RTP packets come
            // from, once the first packet has told it; never to a guessed host.
            in_addr address{};
            // The host has to be an IPv4 literal. A host name or an IPv6 address ends the build
            // here and _open returns STATUS_FAIL.
            if (inet_pton(AF_INET, parts.host.c_str(), &address) != 1) {
                gst_object_unref(udpPad);
                return false;
            }
            rtcpSink = PipelineBuilder::MakeElementAndAdd(bin, "udpsink", nullptr, [&](GstElement* e) {
                // With async off, the pipeline does not wait for a first buffer at this sink,
                // which sees nothing until an RTCP report is due. The "clear" below empties the
                // list of destinations.
                g_object_set(e, "sync", FALSE, "async", FALSE, nullptr);
                if (!iface.empty()) {
                    g_object_set(e, "multicast-iface", iface.c_str(), nullptr);
                }
                g_signal_emit_by_name(e, "clear");
            });
            if (!rtcpSink) {
                gst_object_unref(udpPad);
                return false;
            }
            // Watches incoming packets until one reveals its sender. It is added while udpPad is
            // still held, and after the sink it will configure has been created.
            gst_pad_add_probe(udpPad, GST_PAD_PROBE_TYPE_BUFFER, &VideoStreamImpl::OnRtcpSourceProbe, this, nullptr);
            gst_object_unref(udpPad);
            GstPad* rtcpSrc = gst_element_request_pad_simple(rtpbin.get(), "send_rtcp_src_%u");
            if (!rtcpSrc) {
                return false;
            }
            GstPad* rtcpSinkPad = gst_element_get_static_pad(rtcpSink.get(), "sink");
            const bool rtcpLinked = rtcpSinkPad && gst_pad_link(rtcpSrc, rtcpSinkPad) == GST_PAD_LINK_OK;
            gst_object_unref(rtcpSrc);
            if (rtcpSinkPad) {
                gst_object_unref(rtcpSinkPad);
            }
            if (!rtcpLinked) {
                return false;
            }

            // Loss events are needed both by the H.264 depayloader waiting for a key frame and by
            // the H.265 resync probes, so either setting turns them on.
            g_object_set(rtpbin.get(), "latency", settings.buffer, "do-lost",
                         settings.wait_for_keyframe || settings.resync_after_gap, "do-retransmission",
                         settings.do_retransmission, nullptr);
            g_signal_connect(rtpbin.get(), "pad-added", G_CALLBACK(&VideoStreamImpl::OnPadAddedHandler), this);
            g_signal_connect(rtpbin.get(), "request-pt-map",
                             G_CALLBACK(&VideoStreamImpl::OnRequestPayloadTypeMapHandler), this);
            GObject* session = nullptr;
            g_signal_emit_by_name(rtpbin.get(), "get-session", 0u, &session);
            if (session) {
                // In nanoseconds, so reports may go out every 250 ms. The cast matters because
                // g_object_set is variadic and reads 64 bits for this property.
                g_object_set(session, "rtcp-min-interval", static_cast<guint64>(250000000), nullptr);
                g_object_unref(session);
            }
            // The captured copy keeps rtpbin alive until the delayed call, even if the stream is
            // closed before then.
            auto heldBin = rtpbin;
            // Plain RTP has no announced end of its pad list, and no handler for one is connected
            // here. This delayed call takes its place: a video branch must be registered by then,
            // or the open is reported as failed.
            ScheduleCall([this, heldBin]() { _onNoMorePads(heldBin.get()); }, 1000, 1, "OnNoMorePads()");
            return true;
        }();
    } else if (mpegts && !settings.do_retransmission) {
        // Reached only without retransmission; an MPEG-TS request that asks for it leaves built
        // false and ends in STATUS_FAIL.
        Element udpsrc = PipelineBuilder::MakeElementAndAdd(bin, "udpsrc", nullptr, [&](GstElement* e) {
            g_object_set(e, "address", parts.host.c_str(), "port", static_cast<gint>(parts.port), "buffer-size",
                         524288, nullptr);
            if (!iface.empty()) {
                g_object_set(e, "multicast-iface", iface.c_str(), nullptr);
            }
        });
        Element demux = udpsrc ? PipelineBuilder::MakeElementAndChain(bin, udpsrc.get(), "tsdemux", nullptr,
                                                                      [&](GstElement* e) {
                                                                          g_object_set(e, "latency", settings.buffer,
                                                                                       nullptr);
                                                                      })
                               : Element();
        if (demux) {
            g_signal_connect(demux.get(), "pad-added", G_CALLBACK(&VideoStreamImpl::OnPadAddedHandler), this);
            g_signal_connect(demux.get(), "no-more-pads", G_CALLBACK(&VideoStreamImpl::OnNoMorePadsHandler), this);
            built = true;
        }
    }

    if (!built) {
        // GStreamer elements must be in the NULL state before their last reference goes, which
        // happens when pipeline leaves scope.
        gst_element_set_state(bin, GST_STATE_NULL);
        return STATUS_FAIL;
    }

    // Stored before the pipeline plays: pads and samples may arrive at once.
    _timeout = settings.timeout;
    _latency = settings.buffer;
    _waitForKeyframe = settings.wait_for_keyframe;
    _resyncAfterGap = settings.resync_after_gap;
    _rtcpSink = rtcpSink;
    // Reset for each open, because the new udpsink starts with no destination and has to learn its
    // peer again.
    _rtcpPeerKnown = false;
    _lastDataTime = _now();

    AutoRef<GstBus> bus;
    _attachBus(bin, bus);
    // Only an outright failure counts. A live pipeline normally answers with an asynchronous or
    // no-preroll result, and both are accepted.
    if (!bus || gst_element_set_state(bin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        _detachBus(bus.get());
        gst_element_set_state(bin, GST_STATE_NULL);
        _rtcpSink.Release();
        return STATUS_FAIL;
    }
    _writeGraph(bin, "receiver-initialized");
    // From here on _onNoMorePads recognises elements of this pipeline as current.
    _receiverPipeline = pipeline;
    _receiverBus = bus;
    // Set again so that the time spent on the state change does not count as time without data.
    _lastDataTime = _now();
    return STATUS_PENDING;
}

// Runs on the udpsrc streaming thread for each buffer until one carries an internet sender
// address, then schedules the setup of the RTCP sink and removes itself. Buffers without that
// metadata pass through and leave the probe in place.
GstPadProbeReturn VideoStreamImpl::OnRtcpSourceProbe(GstPad* pad, GstPadProbeInfo* info, gpointer stream)
{
    auto* self = static_cast<VideoStreamImpl*>(stream);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstNetAddressMeta* meta = buffer ? gst_buffer_get_net_address_meta(buffer) : nullptr;
    if (!meta || !G_IS_INET_SOCKET_ADDRESS(meta->addr)) {
        return GST_PAD_PROBE_OK;
    }
    GInetAddress* address = g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(meta->addr));
    gchar* host = g_inet_address_to_string(address);
    GstElement* parent = gst_pad_get_parent_element(pad);
    gint port = 0;
    if (parent) {
        // Reports go to the sender's host but to the port udpsrc listens on: with a stream
        // received on 5600, the destination is the sender's address with port 5600.
        g_object_get(parent, "port", &port, nullptr);
        gst_object_unref(parent);
    }
    // The string is allocated by GLib. Shared ownership lets the callback be copied while g_free
    // still runs once, after the last copy is gone.
    auto holder = std::shared_ptr<gchar>(host, g_free);
    self->ScheduleCall(
        [self, holder, port]() {
            // The call may run after the stream was closed or its peer already set, so both are
            // checked again here.
            if (self->_rtcpSink && !self->_rtcpPeerKnown) {
                self->_rtcpPeerKnown = true;
                g_signal_emit_by_name(self->_rtcpSink.get(), "add", holder.get(), port);
                SKL_INFO("RTCP reports go to %s:%d", holder.get(), port);
            }
        },
        0, 1, "RtcpPeer()");
    return GST_PAD_PROBE_REMOVE;
}

void VideoStreamImpl::OnPadAddedHandler(GstElement* element, GstPad* pad, gpointer stream)
{
    static_cast<VideoStreamImpl*>(stream)->_onPadAdded(element, pad);
}

// Builds the branch for one new source pad: depayloader or parser, caps filter, queue and appsink.
// Runs on a streaming thread. Pads that are not sources, or whose caps match no table row, are
// left unlinked.
void VideoStreamImpl::_onPadAdded(GstElement* element, GstPad* pad)
{
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) {
        return;
    }
    GstCaps* caps = gst_pad_query_caps(pad, nullptr);
    if (!caps) {
        return;
    }
    // ANY caps would intersect the very first row and be mistaken for H.264, so they are turned
    // away before the search.
    if (gst_caps_is_empty(caps) || gst_caps_is_any(caps)) {
        gst_caps_unref(caps);
        return;
    }
    gchar* capsText = gst_caps_to_string(caps);
    SKL_INFO("Stream caps: %s", capsText);
    g_free(capsText);

    const StreamDescription* description = nullptr;
    for (const StreamDescription& row : kStreamDescriptions) {
        GstCaps* rowCaps = gst_caps_from_string(row.caps);
        const bool match = gst_caps_can_intersect(caps, rowCaps);
        gst_caps_unref(rowCaps);
        if (match) {
            description = &row;
            break;
        }
    }
    gst_caps_unref(caps);
    if (!description) {
        SKL_ERROR("Unsupported stream type");
        return;
    }

    GstElement* bin = GST_ELEMENT(gst_element_get_parent(element));
    if (!bin) {
        return;
    }
    Element pipeline(bin);
    Element tail;
    const int codec = description->codec;
    if (!description->element) {
        tail = PipelineBuilder::MakeElementAndAdd(bin, "capsfilter", nullptr,
                                                  [&](GstElement* e) { _setCaps(e, description->outputCaps); });
        if (!tail || !PipelineBuilder::LinkPads(element, pad, tail.get())) {
            return;
        }
    } else {
        Element depay = PipelineBuilder::MakeElementAndAdd(bin, description->element, nullptr, [&](GstElement* e) {
            // H.264 leaves the wait for a key frame to the depayloader, whereas H.265 gets its
            // recovery from the two probes added below.
            if (codec == 1 && _waitForKeyframe) {
                g_object_set(e, "wait-for-keyframe", TRUE, nullptr);
            }
        });
        if (!depay) {
            return;
        }
        // Added before the pad is linked, so no gap event can slip past. The element is kept with
        // the probe id because the id has a meaning only on that element's pad.
        if (codec == 2 && _resyncAfterGap) {
            if (GstPad* src = gst_element_get_static_pad(depay.get(), "src")) {
                _gapProbeId = gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &VideoStreamImpl::OnGapHandler,
                                                this, nullptr);
                _gapProbeElement = depay;
                gst_object_unref(src);
            }
        }
        if (!PipelineBuilder::LinkPads(element, pad, depay.get())) {
            return;
        }
        tail = PipelineBuilder::MakeElementAndChain(bin, depay.get(), "capsfilter", nullptr,
                                                    [&](GstElement* e) { _setCaps(e, description->outputCaps); });
        if (!tail) {
            return;
        }
        // The second half of the gap handling. No queue lies between the two probes, so a gap
        // event has passed the first one before any later buffer reaches this parser.
        if (codec == 2 && _resyncAfterGap) {
            tail = PipelineBuilder::MakeElementAndChain(bin, tail.get(), "h265parse", nullptr);
            if (!tail) {
                return;
            }
            if (GstPad* sink = gst_element_get_static_pad(tail.get(), "sink")) {
                _resyncProbeId = gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_BUFFER, &VideoStreamImpl::OnGapResyncHandler,
                                                   this, nullptr);
                _resyncParser = tail;
                gst_object_unref(sink);
            }
        }
    }
    // The appsink holds a single buffer and blocks instead of dropping, so the queue absorbs short
    // delays in the sample handlers and moves them to a thread of their own.
    Element queue = PipelineBuilder::MakeElementAndChain(bin, tail.get(), "queue", nullptr);
    if (!queue) {
        return;
    }
    Element appsink = PipelineBuilder::MakeElementAndChain(bin, queue.get(), "appsink", nullptr, [](GstElement* e) {
        // With sync off, samples are handed over as they arrive; playing them at the right moment
        // is left to the consumers through their shifted timestamps.
        g_object_set(e, "max-buffers", 1u, "drop", FALSE, "sync", FALSE, nullptr);
    });
    if (!appsink) {
        return;
    }
    g_signal_connect(appsink.get(), "new-sample",
                     G_CALLBACK(codec == 3 ? &VideoStreamImpl::OnMetadataSampleHandler
                                           : &VideoStreamImpl::OnVideoSampleHandler),
                     this);
    // Off by default in appsink; without it "new-sample" would not be emitted. Turned on once the
    // handler is connected.
    g_object_set(appsink.get(), "emit-signals", TRUE, nullptr);

    // The fields are set through ScheduleCall and not on this streaming thread. _onNoMorePads
    // reads _videoAppSink to judge the open, so this has to run before it. The first stream of
    // each kind keeps its field; a further one is only logged.
    ScheduleCall(
        [this, appsink, codec]() {
            if (codec == 1 || codec == 2) {
                if (_videoAppSink) {
                    SKL_ERROR("multiple video streams - unsupported case");
                    return;
                }
                _videoAppSink = appsink;
                _videoCodec = codec;
            } else if (codec == 3) {
                if (_metadataAppSink) {
                    SKL_ERROR("multiple metadata streams - unsupported case");
                    return;
                }
                _metadataAppSink = appsink;
            }
        },
        0, 1, "OnPadAdded()");
}

void VideoStreamImpl::OnNoMorePadsHandler(GstElement* element, gpointer stream)
{
    auto* self = static_cast<VideoStreamImpl*>(stream);
    // The element is shared into the callback so that it still exists when the call runs.
    auto held = AutoRef<GstElement>::Share(element);
    self->ScheduleCall([self, held]() { self->_onNoMorePads(held.get()); }, 0, 1, "OnNoMorePads()");
}

// Answers a pending open: STATUS_OK if a video sink was registered, otherwise the stream is closed
// and STATUS_FAIL is reported. Metadata alone does not count as success. Reached from the
// no-more-pads signal for RTSP and MPEG-TS, and from the delayed call for RTP.
void VideoStreamImpl::_onNoMorePads(GstElement* element)
{
    bool current = false;
    // Null once the element has been taken out of its pipeline, in which case current stays false.
    if (GstObject* parent = gst_element_get_parent(element)) {
        current = _receiverPipeline && parent == GST_OBJECT(_receiverPipeline.get());
        _writeGraph(GST_ELEMENT(parent), "receiver-pipeline-complete");
        gst_object_unref(parent);
    }
    if (!_listener) {
        return;
    }
    // A stream closed (or re-opened) since this element was built is not ours to
    // report: the open of the stream that runs now is answered by its own element.
    if (!current) {
        return;
    }
    if (_videoAppSink) {
        _listener->OnOpen(STATUS_OK);
        return;
    }
    _close();
    _listener->OnOpen(STATUS_FAIL);
}

// Notes the time of a loss event from the H.265 depayloader. Nothing is dropped here;
// OnGapResyncHandler acts on the two fields.
GstPadProbeReturn VideoStreamImpl::OnGapHandler(GstPad*, GstPadProbeInfo* info, gpointer stream)
{
    auto* self = static_cast<VideoStreamImpl*>(stream);
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event && GST_EVENT_TYPE(event) == GST_EVENT_CUSTOM_DOWNSTREAM) {
        const GstStructure* structure = gst_event_get_structure(event);
        guint64 timestamp = 0;
        if (structure && gst_structure_has_name(structure, "GstEventGap") &&
            gst_structure_get_uint64(structure, "timestamp", &timestamp)) {
            // Written before the flag, so that whoever sees the flag set reads the timestamp
            // belonging to it.
            self->_gapTimestamp = timestamp;
            self->_gapPending = true;
        }
    }
    return GST_PAD_PROBE_OK;
}

// After a gap, drops H.265 buffers until a key frame later than the gap arrives, since frames in
// between may refer to lost ones.
GstPadProbeReturn VideoStreamImpl::OnGapResyncHandler(GstPad*, GstPadProbeInfo* info, gpointer stream)
{
    auto* self = static_cast<VideoStreamImpl*>(stream);
    if (!self->_gapPending) {
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer) {
        return GST_PAD_PROBE_OK;
    }
    // With a gap at 5.0 s, a delta frame at 5.04 s is dropped, as is a key frame at exactly 5.0 s;
    // a key frame at 6.0 s ends the resync. A key frame without a timestamp also ends it, because
    // the "none" value is the largest 64-bit number.
    if (GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT) ||
        static_cast<uint64_t>(GST_BUFFER_PTS(buffer)) <= self->_gapTimestamp.load()) {
        return GST_PAD_PROBE_DROP;
    }
    self->_gapPending = false;
    return GST_PAD_PROBE_OK;
}

GstFlowReturn VideoStreamImpl::OnVideoSampleHandler(GstAppSink* sink, gpointer stream)
{
    static_cast<VideoStreamImpl*>(stream)->_onVideoSample(sink);
    // Returned whatever happened to the sample, so trouble in one consumer does not stop the
    // receiver.
    return GST_FLOW_OK;
}

GstFlowReturn VideoStreamImpl::OnMetadataSampleHandler(GstAppSink* sink, gpointer stream)
{
    static_cast<VideoStreamImpl*>(stream)->_onMetadataSample(sink);
    return GST_FLOW_OK;
}

// Hands one frame to a consumer, starting it at a key frame because a decoder cannot begin in the
// middle of a group of pictures.
void VideoStreamImpl::_feedVideo(Consumer& consumer, GstSample* sample, GstBuffer* buffer, bool keyFrame)
{
    // Only tried, never waited for: starting or stopping a recording holds this lock for a while,
    // and the receiver must not stall meanwhile. The consumer misses this frame instead.
    std::unique_lock<std::mutex> lock(consumer.videoLock, std::try_to_lock);
    if (!lock.owns_lock() || !consumer.videoSource) {
        return;
    }
    GstElement* clock = consumer.clockElement();
    if (consumer.started && clock && gst_element_get_base_time(clock) != consumer.baseTime) {
        // The consumer was stopped and played again (a restreamed media that
        // was reset between its clients): its clock runs from a new base, so
        // the feed starts over at the next key frame.
        consumer.started = false;
    }
    if (!consumer.started && keyFrame) {
        // A consumer gets its base time as it goes to playing (its sinks may
        // still wait for their first buffer); timed before that, the buffers
        // would wait out the whole clock in its sinks.
        if (clock && GST_STATE(clock) != GST_STATE_PLAYING && GST_STATE_NEXT(clock) != GST_STATE_PLAYING) {
            return;
        }
        consumer.baseTime = clock ? gst_element_get_base_time(clock) : 0;
        // Maps receiver running time to consumer running time, plus the latency and 20 ms of
        // margin. With receiver base 100 s, consumer base 130 s and latency 200, the offset is
        // -29.78 s, so a frame stamped 31 s becomes 1.22 s. The negative value wraps in unsigned
        // arithmetic, and adding it to the timestamp wraps back.
        consumer.timeOffset = _receiverBaseTime() + (static_cast<GstClockTime>(_latency) + 20) * GST_MSECOND -
                              consumer.baseTime;
        consumer.started = true;
    }
    if (!consumer.started) {
        return;
    }
    // Caps are refreshed at key frames, where a change of resolution or parameter sets can take
    // effect. They belong to the sample and are not unreffed.
    if (keyFrame) {
        if (GstCaps* caps = gst_sample_get_caps(sample)) {
            g_object_set(consumer.videoSource.get(), "caps", caps, nullptr);
        }
    }
    // Each consumer has its own offset, so the timestamps are changed on a copy; the payload
    // memory can stay shared.
    GstBuffer* copy = gst_buffer_copy(buffer);
    if (GST_BUFFER_PTS_IS_VALID(copy)) {
        GST_BUFFER_PTS(copy) += consumer.timeOffset;
        // The old value would still be on the receiver's timeline and contradict the shifted PTS.
        GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
    }
    GstFlowReturn flow = GST_FLOW_OK;
    g_signal_emit_by_name(consumer.videoSource.get(), "push-buffer", copy, &flow);
    // The "push-buffer" signal, unlike the function of that name, does not take over the caller's
    // reference.
    gst_buffer_unref(copy);
}

void VideoStreamImpl::_onVideoSample(GstAppSink* sink)
{
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) {
        SKL_ERROR("gst_app_sink_pull_sample(video) failed");
        return;
    }
    // Only video refreshes this time; _onMetadataSample leaves it alone.
    _lastDataTime = _now();
    // Borrowed from the sample, so it is valid only until the unref at the end.
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!buffer) {
        SKL_ERROR("gst_sample_get_buffer(video) failed");
        gst_sample_unref(sample);
        return;
    }
    const bool keyFrame = !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    _feedVideo(_decoder, sample, buffer, keyFrame);
    _feedVideo(_recorder, sample, buffer, keyFrame);
    _feedVideo(_proxy, sample, buffer, keyFrame);
    gst_sample_unref(sample);
}

// Like _feedVideo, but it never starts a consumer: it waits until video has done so and reuses
// that offset, which keeps metadata aligned with the picture.
void VideoStreamImpl::_feedMetadata(Consumer& consumer, GstSample* sample, GstBuffer* buffer, bool keyFrame)
{
    std::unique_lock<std::mutex> lock(consumer.metadataLock, std::try_to_lock);
    if (!lock.owns_lock() || !consumer.metadataSource) {
        return;
    }
    // Done even before the consumer has started, so metadata can flow as soon as the first video
    // key frame opens the feed.
    if (!consumer.metadataCapsSet && keyFrame) {
        if (GstCaps* caps = gst_sample_get_caps(sample)) {
            g_object_set(consumer.metadataSource.get(), "caps", caps, nullptr);
        }
        consumer.metadataCapsSet = true;
    }
    if (!consumer.started || !consumer.metadataCapsSet) {
        return;
    }
    GstBuffer* copy = gst_buffer_copy(buffer);
    if (GST_BUFFER_PTS_IS_VALID(copy)) {
        GST_BUFFER_PTS(copy) += consumer.timeOffset;
    }
    GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
    GstFlowReturn flow = GST_FLOW_OK;
    g_signal_emit_by_name(consumer.metadataSource.get(), "push-buffer", copy, &flow);
    gst_buffer_unref(copy);
}

void VideoStreamImpl::_onMetadataSample(GstAppSink* sink)
{
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) {
        SKL_ERROR("gst_app_sink_pull_sample(metadata) failed");
        return;
    }
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!buffer) {
        SKL_ERROR("gst_sample_get_buffer(metadata) failed");
        gst_sample_unref(sample);
        return;
    }
    const bool keyFrame = !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    _feedMetadata(_decoder, sample, buffer, keyFrame);
    _feedMetadata(_recorder, sample, buffer, keyFrame);
    _feedMetadata(_proxy, sample, buffer, keyFrame);
    gst_sample_unref(sample);
}
