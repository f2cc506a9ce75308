// Latency of the station's video stream from the sender's time stamp to the
// sink, against a plain GStreamer receiver with the same jitter-buffer latency on
// the same stream. The sender runs in this process (720p30 H.264 over RTP to two
// loopback ports): a pad probe before its encoder stamps each frame with a mark
// in the picture and notes the time. Pad probes on both sinks read the mark of
// each frame they render and take the time since it was stamped.
// Counters: median latency of each receiver and the excess of ours (ms).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTest>
#include <QUdpSocket>

#include <gst/gst.h>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "GstVideoReceiver.h"
#include "VideoBenchSupport.h"

namespace {

using videobench::Listener;
using videobench::freePort;

constexpr int kJitterLatencyMs = 100;


// The sender marks each frame before encoding: a 64 x 64 block at the top left
// whose brightness names the frame number modulo 32. The time of marking is the
// frame's send time; a sink reads the mark back from the decoded picture.
constexpr int kLevels = 32;
constexpr int kWidth = 1280;

int levelLuma(int level)
{
    return 16 + level * 7;
}

struct SentFrames
{
    std::mutex lock;
    gint64 count = 0;
    std::vector<gint64> sent;   // by frame number: monotonic time in us
};

GstPadProbeReturn onSent(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* frames = static_cast<SentFrames*>(data);
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        return GST_PAD_PROBE_OK;
    }
    std::lock_guard<std::mutex> guard(frames->lock);
    const int level = int(frames->count % kLevels);
    for (int row = 0; row < 64; ++row) {
        memset(map.data + row * kWidth, levelLuma(level), 64);
    }
    gst_buffer_unmap(buffer, &map);
    frames->sent.push_back(g_get_monotonic_time());
    ++frames->count;
    return GST_PAD_PROBE_OK;
}

// Latencies (ms) of the frames a sink rendered.
struct RenderedFrames
{
    SentFrames* sent = nullptr;
    std::mutex lock;
    std::vector<double> latencies;
};

GstPadProbeReturn onRendered(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* frames = static_cast<RenderedFrames*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const gint64 now = g_get_monotonic_time();
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ) || map.size < size_t(kWidth * 64)) {
        return GST_PAD_PROBE_OK;
    }
    long sum = 0;
    for (int row = 16; row < 48; ++row) {
        for (int column = 16; column < 48; ++column) {
            sum += map.data[row * kWidth + column];
        }
    }
    gst_buffer_unmap(buffer, &map);
    const double luma = double(sum) / (32 * 32);
    const int level = std::clamp(int((luma - 16) / 7 + 0.5), 0, kLevels - 1);
    std::lock_guard<std::mutex> sentGuard(frames->sent->lock);
    // The latest frame sent with that mark.
    for (gint64 i = frames->sent->count - 1; i >= 0; --i) {
        if (i % kLevels == level) {
            std::lock_guard<std::mutex> guard(frames->lock);
            frames->latencies.push_back(double(now - frames->sent->sent[size_t(i)]) / 1000.0);
            break;
        }
    }
    return GST_PAD_PROBE_OK;
}

// A sink whose rendering is timed: fakesink with sync and a probe on its pad
// (a buffer passes the pad when the sink has waited for its time).
GstElement* timedSink(RenderedFrames* frames)
{
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", TRUE, nullptr);
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onRendered, frames, nullptr);
    gst_object_unref(pad);
    return sink;
}

double median(RenderedFrames& frames)
{
    std::lock_guard<std::mutex> guard(frames.lock);
    if (frames.latencies.empty()) {
        return -1;
    }
    std::vector<double> sorted = frames.latencies;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
}

void BM_SenderToSinkLatency(benchmark::State& state)
{
    for (auto _ : state) {
        const quint16 ours = freePort();
        const quint16 theirs = freePort();
        SentFrames sent;
        RenderedFrames ourFrames;
        ourFrames.sent = &sent;
        RenderedFrames theirFrames;
        theirFrames.sent = &sent;

        // The anchor: the plain receiver with the same jitter-buffer latency, and the
        // socket buffer and time stamps the station's UDP source asks for.
        GstElement* anchor = gst_parse_launch(
            QString("udpsrc address=127.0.0.1 port=%1 buffer-size=524288 do-timestamp=true caps=\"application/x-rtp,media=video,encoding-name=H264,"
                    "clock-rate=90000,payload=96\" ! rtpjitterbuffer latency=%2 ! rtph264depay ! h264parse ! "
                    "avdec_h264 ! fakesink name=out sync=true")
                .arg(theirs)
                .arg(kJitterLatencyMs)
                .toUtf8()
                .constData(),
            nullptr);
        GstElement* anchorSink = gst_bin_get_by_name(GST_BIN(anchor), "out");
        GstPad* anchorPad = gst_element_get_static_pad(anchorSink, "sink");
        gst_pad_add_probe(anchorPad, GST_PAD_PROBE_TYPE_BUFFER, onRendered, &theirFrames, nullptr);
        gst_object_unref(anchorPad);
        gst_object_unref(anchorSink);
        gst_element_set_state(anchor, GST_STATE_PLAYING);

        // The sender, in this process, to both.
        GstElement* sender = gst_parse_launch(
            QString("videotestsrc name=src is-live=true pattern=ball ! video/x-raw,format=I420,width=1280,height=720,"
                    "framerate=30/1 ! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=30 bitrate=4000 ! "
                    "rtph264pay name=pay pt=96 config-interval=1 ! tee name=t t. ! queue ! udpsink host=127.0.0.1 "
                    "port=%1 sync=false async=false t. ! queue ! udpsink host=127.0.0.1 port=%2 sync=false "
                    "async=false")
                .arg(ours)
                .arg(theirs)
                .toUtf8()
                .constData(),
            nullptr);
        GstElement* source = gst_bin_get_by_name(GST_BIN(sender), "src");
        GstPad* sourcePad = gst_element_get_static_pad(source, "src");
        gst_pad_add_probe(sourcePad, GST_PAD_PROBE_TYPE_BUFFER, onSent, &sent, nullptr);
        gst_object_unref(sourcePad);
        gst_object_unref(source);
        gst_element_set_state(sender, GST_STATE_PLAYING);

        // Ours: the station's stream decoding into a timed sink.
        auto* listener = new Listener;
        VideoStream* stream = CreateGstVideoStream(listener);
        VideoStream::StreamSettings settings;
        settings.timeout = 10;
        settings.buffer = kJitterLatencyMs;
        GstElement* sink = GST_ELEMENT(gst_object_ref_sink(timedSink(&ourFrames)));
        stream->Open(QString("udp://127.0.0.1:%1").arg(ours).toUtf8().constData(), settings);
        for (int i = 0; i < 100 && !listener->opened; ++i) {
            QTest::qWait(50);
        }
        stream->StartDecoding(sink, nullptr, VideoStream::DecoderSettings());

        QTest::qWait(10000);

        gst_element_set_state(sender, GST_STATE_NULL);
        gst_object_unref(sender);
        const double ourMs = median(ourFrames);
        const double theirMs = median(theirFrames);
        state.counters["skyloom_ms"] = ourMs;
        state.counters["gst_launch_ms"] = theirMs;
        state.counters["excess_ms"] = ourMs - theirMs;
        state.counters["goal_excess_ms"] = kJitterLatencyMs + 20 + 5;
        state.counters["skyloom_frames"] = double(ourFrames.latencies.size());
        state.counters["gst_launch_frames"] = double(theirFrames.latencies.size());

        gst_element_set_state(anchor, GST_STATE_NULL);
        gst_object_unref(anchor);
        videobench::releaseStream(stream, sink, listener);
    }
}
BENCHMARK(BM_SenderToSinkLatency)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}   // namespace

int main(int argc, char** argv)
{
    return videobench::runVideoBenchmarks(argc, argv);
}
