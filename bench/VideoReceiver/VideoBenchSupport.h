#pragma once

// What the video benchmarks share: a listener that notes whether the stream
// opened and decodes, a free UDP port on 127.0.0.1, the stream's release and
// the program's start.

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTest>
#include <QUdpSocket>

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <atomic>

#include "GstVideoReceiver.h"
#include "VideoStream.h"

namespace videobench {

class Listener : public VideoStream::Listener
{
public:
    uint32_t AddRef() override { return ++_count; }
    uint32_t Release() override
    {
        const uint32_t c = --_count;
        if (!c) {
            delete this;
        }
        return c;
    }
    void OnOpen(VideoStream::STATUS s) override { opened = s == VideoStream::STATUS_OK; }
    void OnClose(VideoStream::STATUS) override {}
    void OnStartDecoding(VideoStream::STATUS s) override { decoding = s == VideoStream::STATUS_OK; }
    void OnStopDecoding(VideoStream::STATUS) override {}
    void OnStartRecording(VideoStream::STATUS) override {}
    void OnStopRecording(VideoStream::STATUS) override {}
    void OnStartProxying(VideoStream::STATUS) override {}
    void OnStopProxying(VideoStream::STATUS) override {}
    void OnVideoStreamTimeout() override {}
    void OnVideoDecoderResolutionChange(int, int) override {}
    void OnVideoDecoderTimeout() override {}
    std::atomic<bool> opened{false};
    std::atomic<bool> decoding{false};

private:
    std::atomic<uint32_t> _count{1};
};

inline quint16 freePort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return socket.localPort();
}

// Lets go of a stream, its sink and its listener (the stream lets go of the
// listener on its own thread first).
inline void releaseStream(VideoStream* stream, GstElement* sink, Listener* listener)
{
    stream->Release();
    QTest::qWait(300);
    gst_object_unref(sink);
    listener->Release();
}

// The benchmark program: the video library started, then the benchmarks.
inline int runVideoBenchmarks(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    InitializeGstVideoReceiver(argc, argv, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

}   // namespace videobench
