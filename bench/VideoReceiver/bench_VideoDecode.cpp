// Decode-to-sink CPU of the station's video stream against gst-launch on the same
// stream: a 1080p30 H.264 clip at 8 Mbit/s, encoded once, sent over RTP to two
// ports on 127.0.0.1 by one gst-launch sender. This process receives one copy
// (receive, fan-out, decodebin3, fakesink with sync); a gst-launch receiver with
// rtpjitterbuffer ! rtph264depay ! h264parse ! avdec_h264 ! fakesink sync=true the
// other. Counters: CPU seconds of each over the same span and their ratio.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <gst/gst.h>
#include <sys/resource.h>
#include <unistd.h>

#include "GstVideoReceiver.h"
#include "VideoBenchSupport.h"

namespace {

using videobench::Listener;
using videobench::freePort;

double selfCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double processCpuSeconds(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Fields after the name: state is 0, utime 11, stime 12 (clock ticks).
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}


void BM_DecodeToSinkCpu(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.ts");
    // 12 s of 1080p30 at 8 Mbit/s, key frame every second.
    QProcess::execute("gst-launch-1.0",
                      {"-q", "videotestsrc", "num-buffers=360", "pattern=ball", "!",
                       "video/x-raw,format=I420,width=1920,height=1080,framerate=30/1", "!", "x264enc", "bitrate=8000",
                       "speed-preset=ultrafast", "key-int-max=30", "!", "h264parse", "!", "mpegtsmux", "!", "filesink",
                       QString("location=%1").arg(clip)});
    const quint16 ours = freePort();
    const quint16 theirs = freePort();
    for (auto _ : state) {
        QProcess reference;
        // The socket buffer and time stamps of the station's UDP source.
        reference.start("gst-launch-1.0",
                        QProcess::splitCommand(QString("-q udpsrc address=127.0.0.1 port=%1 buffer-size=524288 do-timestamp=true caps=\"application/x-rtp,"
                                                       "media=video,encoding-name=H264,clock-rate=90000,payload=96\" "
                                                       "! rtpjitterbuffer latency=100 ! rtph264depay ! h264parse ! "
                                                       "avdec_h264 ! fakesink sync=true")
                                                   .arg(theirs)));
        reference.waitForStarted();
        auto* listener = new Listener;
        VideoStream* stream = CreateGstVideoStream(listener);
        VideoStream::StreamSettings settings;
        settings.timeout = 10;
        settings.buffer = 100;
        GstElement* sink = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("fakesink", nullptr)));

        QProcess sender;
        sender.start("gst-launch-1.0",
                     QProcess::splitCommand(QString("-q filesrc location=%1 ! tsdemux ! h264parse ! rtph264pay pt=96 "
                                                    "config-interval=1 ! tee name=t t. ! queue ! udpsink host=127.0.0.1 "
                                                    "port=%2 sync=true t. ! queue ! udpsink host=127.0.0.1 port=%3 "
                                                    "sync=true")
                                                .arg(clip)
                                                .arg(ours)
                                                .arg(theirs)));
        stream->Open(QString("udp://127.0.0.1:%1").arg(ours).toUtf8().constData(), settings);
        for (int i = 0; i < 100 && !listener->opened; ++i) {
            QTest::qWait(50);
        }
        stream->StartDecoding(sink, nullptr, VideoStream::DecoderSettings());
        for (int i = 0; i < 100 && !listener->decoding; ++i) {
            QTest::qWait(50);
        }
        // The measured span: 8 s in the middle of the clip.
        QTest::qWait(1000);
        const double ourStart = selfCpuSeconds();
        const double theirStart = processCpuSeconds(reference.processId());
        QTest::qWait(8000);
        const double ourCpu = selfCpuSeconds() - ourStart;
        const double theirCpu = processCpuSeconds(reference.processId()) - theirStart;
        state.counters["skyloom_cpu_s"] = ourCpu;
        state.counters["gst_launch_cpu_s"] = theirCpu;
        state.counters["ratio"] = theirCpu > 0 ? ourCpu / theirCpu : 0;
        state.counters["decoding"] = listener->decoding ? 1 : 0;

        sender.kill();
        sender.waitForFinished();
        reference.kill();
        reference.waitForFinished();
        videobench::releaseStream(stream, sink, listener);
    }
}
BENCHMARK(BM_DecodeToSinkCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}   // namespace

int main(int argc, char** argv)
{
    return videobench::runVideoBenchmarks(argc, argv);
}
