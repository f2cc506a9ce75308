#include <QScopeGuard>
#include <QtTest>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "GstProbe.h"
#include "GstVideoReceiver.h"
#include "KlvTestSender.h"
#include "VideoTestSupport.h"

using namespace videotest;

namespace {

// An RTSP server of the test's own, serving a test pattern at /test.
class TestRtspServer
{
public:
    explicit TestRtspServer(quint16 port)
    {
        _context = g_main_context_new();
        _loop = g_main_loop_new(_context, FALSE);
        _server = gst_rtsp_server_new();
        gst_rtsp_server_set_address(_server, "127.0.0.1");
        gst_rtsp_server_set_service(_server, QByteArray::number(port).constData());
        GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(_server);
        GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
        gst_rtsp_media_factory_set_launch(
            factory, "( videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=30/1 ! "
                     "x264enc tune=zerolatency key-int-max=15 speed-preset=ultrafast ! rtph264pay name=pay0 pt=96 )");
        gst_rtsp_media_factory_set_shared(factory, TRUE);
        gst_rtsp_mount_points_add_factory(mounts, "/test", factory);
        g_object_unref(mounts);
        _id = gst_rtsp_server_attach(_server, _context);
        _thread = std::thread([this]() { g_main_loop_run(_loop); });
    }
    ~TestRtspServer()
    {
        g_main_loop_quit(_loop);
        _thread.join();
        if (GSource* source = g_main_context_find_source_by_id(_context, _id)) {
            g_source_destroy(source);
        }
        g_object_unref(_server);
        g_main_loop_unref(_loop);
        g_main_context_unref(_context);
    }
    bool attached() const { return _id != 0; }

private:
    GMainContext* _context = nullptr;
    GMainLoop* _loop = nullptr;
    GstRTSPServer* _server = nullptr;
    guint _id = 0;
    std::thread _thread;
};

// An nginx of the test's own with its RTMP module, on a free loopback port: its
// own configuration, log and pid file in a temporary folder, one process, in the
// foreground, as whoever runs the test.
class RtmpServer
{
public:
    static QString program() { return QStandardPaths::findExecutable("nginx", {"/usr/sbin", "/usr/local/sbin"}); }
    static QString module()
    {
        for (const char* path : {"/usr/lib/nginx/modules/ngx_rtmp_module.so", "/usr/local/lib/nginx/modules/ngx_rtmp_module.so"}) {
            if (QFile::exists(path)) {
                return path;
            }
        }
        return QString();
    }

    ~RtmpServer()
    {
        if (_nginx.state() != QProcess::NotRunning) {
            _nginx.terminate();
            if (!_nginx.waitForFinished(5000)) {
                _nginx.kill();
                _nginx.waitForFinished(3000);
            }
        }
    }

    // True once it takes connections.
    bool start()
    {
        port = freeTcpPort();
        QFile config(_dir.filePath("nginx.conf"));
        if (!config.open(QIODevice::WriteOnly)) {
            return false;
        }
        config.write(QString("load_module %1;\n"
                             "daemon off;\n"
                             "master_process off;\n"
                             "pid %2/nginx.pid;\n"
                             "error_log %2/error.log info;\n"
                             "events { worker_connections 64; }\n"
                             "rtmp { server { listen 127.0.0.1:%3; application live { live on; record off; } } }\n")
                         .arg(module(), _dir.path())
                         .arg(port)
                         .toUtf8());
        config.close();
        _nginx.setProcessChannelMode(QProcess::MergedChannels);
        _nginx.start(program(), {"-p", _dir.path(), "-c", config.fileName(), "-e", _dir.filePath("error.log")});
        if (!_nginx.waitForStarted(5000)) {
            return false;
        }
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000 && _nginx.state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(200)) {
                return true;
            }
            QTest::qWait(100);
        }
        return false;
    }

    QString log()
    {
        QFile file(_dir.filePath("error.log"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(_nginx.readAll() + file.readAll());
    }

    quint16 port = 0;

private:
    QTemporaryDir _dir;
    QProcess _nginx;
};

// Every message logged (from any thread) while it lives, with the video library's
// and GStreamer's debug messages on; nothing is passed on.
class LogCapture
{
public:
    LogCapture()
    {
        _rules = QStringLiteral("GStreamerLog.debug=true\nVideoReceiverLog.debug=true");
        QLoggingCategory::setFilterRules(_rules);
        instance() = this;
        _previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(_previous);
        instance() = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }

    QStringList messages()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _messages;
    }

private:
    static LogCapture*& instance()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (LogCapture* capture = instance()) {
            std::lock_guard<std::mutex> guard(capture->_mutex);
            capture->_messages << message;
        }
    }

    QString _rules;
    QtMessageHandler _previous = nullptr;
    std::mutex _mutex;
    QStringList _messages;
};

struct StreamHolder
{
    RecordingListener* listener = new RecordingListener;
    VideoStream* stream = CreateGstVideoStream(listener);
    GstElement* sink = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("fakesink", nullptr)));
    ~StreamHolder()
    {
        if (stream) {
            stream->Release();
        }
        // The stream lets go of the listener on its own thread.
        QTest::qWait(200);
        gst_object_unref(sink);
        listener->Release();
    }
};

VideoStream::StreamSettings settings(uint32_t timeout = 5)
{
    VideoStream::StreamSettings s;
    s.timeout = timeout;
    s.buffer = 100;
    return s;
}

}   // namespace

class VideoStreamTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        static char name[] = "VideoStreamTest";
        static char* argv[] = {name, nullptr};
        InitializeGstVideoReceiver(1, argv, 2);
    }

    void decodesEachKindOfStream_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("softwareDecoder");
        QTest::newRow("rtp h264") << "h264" << false;
        QTest::newRow("rtp h264 software") << "h264" << true;
        QTest::newRow("rtp h265") << "h265" << true;
        QTest::newRow("mpeg-ts") << "mpegts" << false;
        QTest::newRow("rtsp") << "rtsp" << false;
    }

    void decodesEachKindOfStream()
    {
        QFETCH(QString, kind);
        QFETCH(bool, softwareDecoder);
        const quint16 port = kind == "rtsp" ? freeTcpPort() : freeUdpPort();
        std::unique_ptr<Sender> sender;
        std::unique_ptr<TestRtspServer> server;
        QString url;
        if (kind == "h264") {
            sender.reset(new Sender(h264Sender(port)));
            url = QString("udp://127.0.0.1:%1").arg(port);
        } else if (kind == "h265") {
            sender.reset(new Sender(h265Sender(port)));
            url = QString("udp265://127.0.0.1:%1").arg(port);
        } else if (kind == "mpegts") {
            sender.reset(new Sender(mpegtsSender(port)));
            url = QString("mpegts://127.0.0.1:%1").arg(port);
        } else {
            server.reset(new TestRtspServer(port));
            QVERIFY(server->attached());
            url = QString("rtsp://127.0.0.1:%1/test").arg(port);
        }
        if (sender) {
            QVERIFY(sender->start());
        }

        StreamHolder h;
        QVERIFY(h.stream);
        QCOMPARE(h.stream->Open(url.toUtf8().constData(), settings()), VideoStream::STATUS_PENDING);
        QVERIFY2(h.listener->waitFor("open OK", 30000), qPrintable(h.listener->events().join(", ")));
        VideoStream::DecoderSettings decoder;
        decoder.with_sw_decoder = softwareDecoder;
        QCOMPARE(h.stream->StartDecoding(h.sink, nullptr, decoder), VideoStream::STATUS_PENDING);
        QVERIFY2(h.listener->waitFor("resolution 320x240", 10000), qPrintable(h.listener->events().join(", ")));
        const QStringList events = h.listener->events();
        QVERIFY(events.indexOf("startDecoding OK") >= 0);
        QVERIFY(events.indexOf("startDecoding OK") < events.indexOf("resolution 320x240"));

        // A second start is refused; stop and start again with the same sink.
        h.listener->clear();
        h.stream->StartDecoding(h.sink, nullptr, decoder);
        QVERIFY(h.listener->waitFor("startDecoding INVALID_STATE", 3000));
        h.stream->StopDecoding();
        QVERIFY(h.listener->waitFor("stopDecoding OK", 3000));
        h.stream->StartDecoding(h.sink, nullptr, decoder);
        QVERIFY2(h.listener->waitFor("resolution 320x240", 10000), qPrintable(h.listener->events().join(", ")));
        QCOMPARE(h.listener->events().count("startDecoding OK"), 1);
    }

    void refusesAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("retransmission");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rtsp without port") << "rtsp://127.0.0.1/live" << false << "open INVALID_URL";
        QTest::newRow("udp without port") << "udp://127.0.0.1" << false << "open INVALID_URL";
        QTest::newRow("tcp") << "tcp://127.0.0.1:5600" << false << "open INVALID_URL";
        QTest::newRow("no scheme") << "127.0.0.1:5600" << false << "open INVALID_URL";
        QTest::newRow("mpeg-ts retransmission") << "mpegts://127.0.0.1:5600" << true << "open FAIL";
        QTest::newRow("rtp host name") << "rtp://localhost:5600" << false << "open FAIL";
    }

    void refusesAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, retransmission);
        QFETCH(QString, expected);
        StreamHolder h;
        VideoStream::StreamSettings s = settings();
        s.do_retransmission = retransmission;
        QCOMPARE(h.stream->Open(url.toUtf8().constData(), s), VideoStream::STATUS_PENDING);
        QVERIFY2(h.listener->waitFor(expected, 3000), qPrintable(h.listener->events().join(", ")));
        // Nothing was kept open.
        h.listener->clear();
        h.stream->Close();
        QVERIFY(h.listener->waitFor("close INVALID_STATE", 3000));
    }

    // A program that ends releases its streams and waits for their threads: the wait ends
    // once each released stream has closed (its decoding reported stopped, its listener
    // let go), and not while a stream is still held.
    void releasedStreamsAreWaitedFor()
    {
        const quint16 port = freeUdpPort();
        Sender sender(h264Sender(port));
        QVERIFY(sender.start());
        auto* listener = new RecordingListener;
        VideoStream* stream = CreateGstVideoStream(listener);
        QVERIFY(stream);
        GstElement* sink = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("fakesink", nullptr)));
        stream->Open(QString("udp://127.0.0.1:%1").arg(port).toUtf8().constData(), settings());
        QVERIFY2(listener->waitFor("open OK", 30000), qPrintable(listener->events().join(", ")));
        stream->StartDecoding(sink, nullptr, VideoStream::DecoderSettings());
        QVERIFY2(listener->waitFor("resolution 320x240", 10000), qPrintable(listener->events().join(", ")));

        QVERIFY(!WaitForGstVideoStreamsToEnd(300));

        stream->Release();
        QVERIFY(WaitForGstVideoStreamsToEnd(10000));
        QVERIFY2(listener->events().contains("stopDecoding OK"), qPrintable(listener->events().join(", ")));
        // Only this test holds the listener now.
        QCOMPARE(listener->AddRef(), 2u);
        listener->Release();
        listener->Release();
        gst_object_unref(sink);
    }

    void silentRtpFailsAfterASecond()
    {
        StreamHolder h;
        const quint16 port = freeUdpPort();
        QElapsedTimer timer;
        timer.start();
        h.stream->Open(QString("udp://127.0.0.1:%1").arg(port).toUtf8().constData(), settings());
        QVERIFY(h.listener->waitFor("open FAIL", 5000));
        QVERIFY(timer.elapsed() >= 900);
    }

    // An open closed before its stream was found, and a new open at once: the
    // first one's late check must not answer the second (the caller would start
    // decoding twice).
    void reopenedStreamIsAnsweredOnce()
    {
        const quint16 port = freeUdpPort();
        Sender sender(h264Sender(port));
        QVERIFY(sender.start());
        StreamHolder h;
        const QByteArray url = QString("udp://127.0.0.1:%1").arg(port).toUtf8();
        QCOMPARE(h.stream->Open(url.constData(), settings()), VideoStream::STATUS_PENDING);
        h.stream->Close();
        QVERIFY(h.listener->waitFor("close OK", 3000));
        h.listener->clear();
        QCOMPARE(h.stream->Open(url.constData(), settings()), VideoStream::STATUS_PENDING);
        QVERIFY2(h.listener->waitFor("open OK", 30000), qPrintable(h.listener->events().join(", ")));
        QTest::qWait(2000);
        QCOMPARE(h.listener->events().filter(QRegularExpression("^open ")), QStringList({"open OK"}));
    }

    void resolutionChangeIsReported()
    {
        const quint16 port = freeUdpPort();
        auto sender = std::make_unique<Sender>(h264Sender(port, 320, 240));
        QVERIFY(sender->start());
        StreamHolder h;
        h.stream->Open(QString("udp://127.0.0.1:%1").arg(port).toUtf8().constData(), settings());
        QVERIFY(h.listener->waitFor("open OK", 30000));
        h.stream->StartDecoding(h.sink, nullptr, VideoStream::DecoderSettings());
        QVERIFY(h.listener->waitFor("resolution 320x240", 10000));
        sender.reset(new Sender(h264Sender(port, 640, 480)));
        QVERIFY(sender->start());
        QVERIFY2(h.listener->waitFor("resolution 640x480", 10000), qPrintable(h.listener->events().join(", ")));
        QCOMPARE(h.listener->events().count("startDecoding OK"), 1);
    }

    void watchdogClosesSilentStream()
    {
        const quint16 port = freeUdpPort();
        auto sender = std::make_unique<Sender>(h264Sender(port));
        QVERIFY(sender->start());
        StreamHolder h;
        h.stream->Open(QString("udp://127.0.0.1:%1").arg(port).toUtf8().constData(), settings(2));
        QVERIFY(h.listener->waitFor("open OK", 30000));
        h.stream->StartDecoding(h.sink, nullptr, VideoStream::DecoderSettings());
        QVERIFY(h.listener->waitFor("startDecoding OK", 10000));
        sender.reset();
        QElapsedTimer timer;
        timer.start();
        QVERIFY2(h.listener->waitFor("close TIMEOUT", 8000), qPrintable(h.listener->events().join(", ")));
        QVERIFY(timer.elapsed() >= 2000);
        const QStringList events = h.listener->events();
        // The decoder stops first, reported as such, then the receiver.
        QVERIFY(events.indexOf("stopDecoding OK") >= 0);
        QVERIFY(events.indexOf("stopDecoding OK") < events.indexOf("close TIMEOUT"));
    }

    void rtcpGoesBackToTheSender()
    {
        // The stream listens on 127.0.0.50; the sender's packets come from 127.0.0.1.
        const quint16 port = freeUdpPort();
        QUdpSocket rtcp;
        QVERIFY(rtcp.bind(QHostAddress("127.0.0.1"), port));
        Sender sender(QString("videotestsrc is-live=true ! video/x-raw,width=320,height=240 ! x264enc tune=zerolatency "
                              "speed-preset=ultrafast ! rtph264pay pt=96 ! udpsink host=127.0.0.50 port=%1 "
                              "bind-address=127.0.0.1")
                          .arg(port));
        QVERIFY(sender.start());
        StreamHolder h;
        h.stream->Open(QString("udp://127.0.0.50:%1").arg(port).toUtf8().constData(), settings());
        QVERIFY(h.listener->waitFor("open OK", 30000));
        bool report = false;
        QElapsedTimer timer;
        timer.start();
        while (!report && timer.elapsed() < 10000) {
            QTest::qWait(50);
            while (rtcp.hasPendingDatagrams()) {
                QByteArray datagram(int(rtcp.pendingDatagramSize()), '\0');
                rtcp.readDatagram(datagram.data(), datagram.size());
                // RTCP receiver report (201) or sender report (200) first in the compound packet.
                if (datagram.size() >= 8 && (quint8(datagram[1]) == 201 || quint8(datagram[1]) == 200)) {
                    report = true;
                }
            }
        }
        QVERIFY(report);
    }

    void metadataReachesTheSink()
    {
        const quint16 port = freeUdpPort();
        const QByteArray uas = localSet(kUasKey, {{16, be16(32768)}, {23, be32(1000000000)}, {24, be32(200000000)},
                                                  {25, be16(65535)}, {2, QByteArray("\x01\0\0\0\0\0\0\0", 8)}});
        const QByteArray payload =
            localSet(kPayloadKey, {{3, QByteArray(1, '\x01')}, {10, be16(0)}, {15, be16(65535)}, {20, QByteArray("\x34\x12", 2)}});
        KlvSender sender(port, {uas, payload});
        StreamHolder h;
        h.stream->Open(QString("mpegts://127.0.0.1:%1").arg(port).toUtf8().constData(), settings());
        QVERIFY(h.listener->waitFor("open OK", 30000));
        h.stream->StartDecoding(h.sink, h.listener, VideoStream::DecoderSettings());
        QVERIFY2(h.listener->waitFor("hfov", 10000), qPrintable(h.listener->events().join(", ")));
        QVERIFY(h.listener->waitFor("temperature", 5000));
        QVERIFY(h.listener->waitFor("coordinate", 5000));
        QVERIFY(h.listener->waitFor("timestamp 1", 5000));
        QVERIFY(h.listener->waitFor("frameId 4660", 5000));
        QVERIFY(qAbs(h.listener->hfov - 90.0014) < 1e-3);
        QCOMPARE(h.listener->coordinate.size(), size_t(3));
        QVERIFY(qAbs(h.listener->coordinate[0] - 1000000000.0 * 180.0 / 4294967295.0) < 1e-9);
        QVERIFY(qAbs(h.listener->coordinate[1] - 200000000.0 * 360.0 / 4294967295.0) < 1e-9);
        QCOMPARE(h.listener->coordinate[2], 19000.0);
        QCOMPARE(h.listener->temperatures.size(), size_t(4));
        QCOMPARE(h.listener->temperatures[0], -100.0f);
        QVERIFY(std::isnan(h.listener->temperatures[1]));
        QVERIFY(std::isnan(h.listener->temperatures[2]));
        QCOMPARE(h.listener->temperatures[3], 2000.0f);
    }

    void recordsFromAKeyFrame_data()
    {
        QTest::addColumn<bool>("withKlv");
        QTest::newRow("video") << false;
        QTest::newRow("video and klv") << true;
    }

    void recordsFromAKeyFrame()
    {
        QFETCH(bool, withKlv);
        const quint16 port = freeUdpPort();
        std::unique_ptr<Sender> sender;
        std::unique_ptr<KlvSender> klvSender;
        if (withKlv) {
            klvSender.reset(new KlvSender(port, {localSet(kUasKey, {{16, be16(100)}})}));
        } else {
            sender.reset(new Sender(mpegtsSender(port)));
            QVERIFY(sender->start());
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("rec.ts");
        StreamHolder h;
        h.stream->Open(QString("mpegts://127.0.0.1:%1").arg(port).toUtf8().constData(), settings());
        QVERIFY(h.listener->waitFor("open OK", 30000));
        h.stream->StartRecording(path.toUtf8().constData());
        QVERIFY(h.listener->waitFor("startRecording OK", 5000));
        h.stream->StartRecording(path.toUtf8().constData());
        QVERIFY(h.listener->waitFor("startRecording INVALID_STATE", 5000));
        QTest::qWait(2500);
        h.stream->StopRecording();
        QVERIFY(h.listener->waitFor("stopRecording OK", 8000));
        QVERIFY(QFileInfo(path).size() > 1000);

        // The file's streams, and its first video access unit is a key frame.
        Probe probe(QString("filesrc location=%1 ! tsdemux name=demux demux. ! queue ! h264parse ! "
                            "video/x-h264,stream-format=byte-stream,alignment=au ! appsink name=out sync=false")
                        .arg(path));
        GstElement* demux = probe.element("demux");
        QVERIFY(demux);
        std::atomic<int> pads{0};
        g_signal_connect(demux, "pad-added", G_CALLBACK(+[](GstElement*, GstPad*, gpointer count) {
                             ++*static_cast<std::atomic<int>*>(count);
                         }),
                         &pads);
        gst_object_unref(demux);
        QVERIFY(probe.play());
        std::vector<bool> keyFrames;
        QVERIFY(probe.pull(10, 5000, &keyFrames) >= 10);
        QVERIFY(keyFrames.front());
        QCOMPARE(pads.load(), withKlv ? 2 : 1);
    }

    // A recording whose file takes nothing more (a pipe no one reads) cannot drain:
    // the stop waits for the end of its stream a bounded time, then takes the
    // recorder down once the file moves again, and the stream still answers.
    void stopOfAStuckRecordingIsBounded()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("stuck.ts");
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        std::atomic<bool> drain{false};
        std::thread drainer([&]() {
            char buffer[65536];
            for (;;) {
                if (!drain) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    continue;
                }
                const ssize_t n = ::read(reader, buffer, sizeof(buffer));
                if (n == 0) {
                    break;   // the recorder closed its end
                }
                if (n < 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
        });
        struct Drain
        {
            std::atomic<bool>& drain;
            std::thread& thread;
            int fd;
            ~Drain()
            {
                drain = true;
                thread.join();
                ::close(fd);
            }
        } drainAtEnd{drain, drainer, reader};

        const quint16 port = freeUdpPort();
        Sender sender(h264Sender(port));
        QVERIFY(sender.start());
        LogCapture capture;
        StreamHolder h;
        h.stream->Open(QString("udp://127.0.0.1:%1").arg(port).toUtf8().constData(), settings(30));
        QVERIFY(h.listener->waitFor("open OK", 30000));
        h.stream->StartRecording(path.toUtf8().constData());
        QVERIFY(h.listener->waitFor("startRecording OK", 5000));
        // Far more than the pipe and the file's buffer hold.
        QTest::qWait(3000);
        h.stream->StopRecording();
        QVERIFY2(QTest::qWaitFor([&]() {
                     return !capture.messages().filter("gst_bus_timed_pop_filtered(recorder) failed").isEmpty();
                 }, 15000),
                 qPrintable(h.listener->events().join(", ")));
        QVERIFY(!h.listener->events().contains("stopRecording OK"));
        drain = true;
        QVERIFY2(h.listener->waitFor("stopRecording OK", 15000), qPrintable(h.listener->events().join(", ")));
        h.stream->StartRecording(dir.filePath("next.ts").toUtf8().constData());
        QVERIFY(h.listener->waitFor("startRecording OK", 5000));
        QTest::qWait(2000);
        h.stream->StopRecording();
        QVERIFY(QTest::qWaitFor([&]() { return h.listener->events().count("stopRecording OK") == 2; }, 8000));
        QVERIFY(QFileInfo(dir.filePath("next.ts")).size() > 1000);
    }

    void closeStopsConsumersFirst()
    {
        const quint16 port = freeUdpPort();
        Sender sender(h264Sender(port));
        QVERIFY(sender.start());
        QTemporaryDir dir;
        StreamHolder h;
        h.stream->Open(QString("udp://127.0.0.1:%1").arg(port).toUtf8().constData(), settings());
        QVERIFY(h.listener->waitFor("open OK", 30000));
        h.stream->StartDecoding(h.sink, nullptr, VideoStream::DecoderSettings());
        h.stream->StartRecording(dir.filePath("a.ts").toUtf8().constData());
        QVERIFY(h.listener->waitFor("startRecording OK", 5000));
        QVERIFY(h.listener->waitFor("startDecoding OK", 10000));
        h.listener->clear();
        h.stream->Close();
        QVERIFY(h.listener->waitFor("close OK", 8000));
        const QStringList events = h.listener->events();
        QCOMPARE(events.filter(QRegularExpression("^(stop|close)")),
                 QStringList({"stopRecording OK", "stopDecoding OK", "close OK"}));
    }

    void restreamsOverRtpAndMpegts_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("receiver");
        QTest::newRow("rtp") << "rtp"
                             << "udpsrc address=127.0.0.1 port=%1 caps=\"application/x-rtp,media=video,"
                                "encoding-name=H264,clock-rate=90000,payload=96\" ! rtph264depay ! h264parse ! "
                                "appsink name=out sync=false";
        QTest::newRow("mpegts") << "mpegts"
                                << "udpsrc address=127.0.0.1 port=%1 ! tsdemux ! h264parse ! appsink name=out "
                                   "sync=false";
    }

    void restreamsOverRtpAndMpegts()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, receiver);
        const quint16 inPort = freeUdpPort();
        const quint16 outPort = freeUdpPort();
        Sender sender(h264Sender(inPort));
        QVERIFY(sender.start());
        Probe probe(receiver.arg(outPort));
        QVERIFY(probe.play());
        StreamHolder h;
        h.stream->Open(QString("udp://127.0.0.1:%1").arg(inPort).toUtf8().constData(), settings());
        QVERIFY(h.listener->waitFor("open OK", 30000));
        VideoStream::ProxySettings proxy;
        proxy.allow_retransmission = true;
        h.stream->StartProxying(QString("%1://127.0.0.1:%2").arg(scheme).arg(outPort).toUtf8().constData(), proxy);
        QVERIFY(h.listener->waitFor("startProxying NOT_IMPLEMENTED", 5000));
        h.stream->StartProxying(QString("%1://127.0.0.1:%2").arg(scheme).arg(outPort).toUtf8().constData(),
                                VideoStream::ProxySettings());
        QVERIFY(h.listener->waitFor("startProxying OK", 5000));
        std::vector<bool> keyFrames;
        QVERIFY(probe.pull(10, 10000, &keyFrames) >= 10);
        QVERIFY(keyFrames.front());
        h.stream->StopProxying();
        QVERIFY(h.listener->waitFor("stopProxying OK", 5000));
    }

    // Re-streaming to an RTMP server (nginx): a player of the server gets the
    // pictures; the stream key of the address is in no message logged meanwhile,
    // GStreamer's debug messages included.
    void restreamsOverRtmpToNginx()
    {
        if (RtmpServer::program().isEmpty() || RtmpServer::module().isEmpty()) {
            QSKIP("nginx with its RTMP module is not installed (scripts/deps.sh installs both)");
        }
        RtmpServer server;
        QVERIFY2(server.start(), qPrintable(server.log()));
        const quint16 inPort = freeUdpPort();
        Sender sender(h264Sender(inPort));
        QVERIFY(sender.start());
        const QString key = "k3y-Zq81-secret";
        const QString url = QString("rtmp://127.0.0.1:%1/live/%2").arg(server.port).arg(key);
        std::vector<bool> keyFrames;
        QStringList messages;
        {
            LogCapture capture;
            StreamHolder h;
            h.stream->Open(QString("udp://127.0.0.1:%1").arg(inPort).toUtf8().constData(), settings());
            QVERIFY(h.listener->waitFor("open OK", 30000));
            // GStreamer's debug messages from the re-stream on, where the address is
            // used. They are many: under the sanitizers they slow the opening of the
            // stream past its wait, and they must not outlive this test if it fails.
            SetDebugLevel(5);
            const auto quieter = qScopeGuard([] { SetDebugLevel(2); });
            h.stream->StartProxying(url.toUtf8().constData(), VideoStream::ProxySettings());
            QVERIFY(h.listener->waitFor("startProxying OK", 5000));
            Probe player(QString("rtmp2src location=%1 ! flvdemux ! h264parse ! "
                                 "video/x-h264,stream-format=byte-stream,alignment=au ! appsink name=out sync=false")
                             .arg(url));
            QVERIFY(player.play());
            const int frames = player.pull(10, 20000, &keyFrames);
            player.stop();
            h.stream->StopProxying();
            QVERIFY(h.listener->waitFor("stopProxying OK", 5000));
            SetDebugLevel(2);
            QTest::qWait(200);
            messages = capture.messages();
            QVERIFY2(frames >= 10, qPrintable(server.log()));
        }
        QVERIFY(std::find(keyFrames.begin(), keyFrames.end(), true) != keyFrames.end());
        // GStreamer's messages did name the address: with its key left out.
        QVERIFY(!messages.filter(QString("rtmp://127.0.0.1:%1/live/***").arg(server.port)).isEmpty());
        QCOMPARE(messages.filter(key), QStringList());
    }

    void restreamsOverOwnRtspServerToClientsInTurn()
    {
        const quint16 inPort = freeUdpPort();
        const quint16 rtspPort = freeTcpPort();
        Sender sender(h264Sender(inPort));
        QVERIFY(sender.start());
        StreamHolder h;
        h.stream->Open(QString("udp://127.0.0.1:%1").arg(inPort).toUtf8().constData(), settings());
        QVERIFY(h.listener->waitFor("open OK", 30000));
        h.stream->StartProxying(QString("rtsp://127.0.0.1:%1").arg(rtspPort).toUtf8().constData(),
                                VideoStream::ProxySettings());
        QVERIFY(h.listener->waitFor("startProxying INVALID_URL", 5000));
        const QString url = QString("rtsp://127.0.0.1:%1/live").arg(rtspPort);
        h.stream->StartProxying(url.toUtf8().constData(), VideoStream::ProxySettings());
        QVERIFY(h.listener->waitFor("startProxying OK", 5000));
        // The server listens on the address's host only.
        QTcpSocket elsewhere;
        elsewhere.connectToHost(QHostAddress("127.0.0.2"), rtspPort);
        QVERIFY(!elsewhere.waitForConnected(1000));

        // The clients follow each other at once. While the server still takes
        // down the media of the client that left, it turns the next one away
        // ("503 Service Unavailable"); that client asks again. Once let in,
        // every client gets the picture.
        for (int client = 0; client < 3; ++client) {
            int frames = 0;
            int refusals = 0;
            QElapsedTimer waited;
            waited.start();
            while (frames < 10 && waited.elapsed() < 20000) {
                Probe probe(QString("rtspsrc location=%1 latency=100 protocols=tcp ! rtph264depay ! h264parse ! "
                                    "appsink name=out sync=false")
                                .arg(url));
                QVERIFY(probe.play());
                bool refused = false;
                frames = probe.pull(10, 15000, nullptr, &refused);
                probe.stop();
                if (!refused) {
                    break;
                }
                ++refusals;
                QTest::qWait(100);
            }
            QVERIFY2(frames >= 10,
                     qPrintable(QString("client %1: %2 frames, %3 refusals").arg(client + 1).arg(frames).arg(refusals)));
        }
        h.stream->StopProxying();
        QVERIFY(h.listener->waitFor("stopProxying OK", 5000));
        // The port is free again once the server has gone.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&]() {
                QTcpServer probe;
                return probe.listen(QHostAddress::LocalHost, rtspPort);
            }(),
            5000);
    }
};

QTEST_GUILESS_MAIN(VideoStreamTest)
#include "VideoStreamTest.moc"
