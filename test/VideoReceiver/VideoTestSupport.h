/*
 * Supplies video tests with a port, a pipeline that sends a test picture to it, and a record of
 * what the stream under test reports. A port number goes into one of the pipeline builders, and
 * the resulting text is what Sender launches as a child process. On the receiving side,
 * RecordingListener turns callbacks into text lines in one list guarded by a mutex, so callbacks
 * and the waiting test may be on different threads. Tests then poll that list for an exact line.
 */
#pragma once

// Helpers of the video tests: free loopback ports, gst-launch senders and a
// listener that keeps what the stream reported.

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "VideoStream.h"

namespace videotest {

// Binding to port 0 lets the system choose. The socket closes on return, so the number is free to
// bind but not reserved.
inline quint16 freeUdpPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return socket.localPort();
}

inline quint16 freeTcpPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// A gst-launch-1.0 pipeline run as its own process.
class Sender
{
public:
    explicit Sender(const QString& pipeline) : _pipeline(pipeline) {}
    ~Sender() { stop(); }

    bool start()
    {
        // Merging stderr into stdout lets output() return the pipeline's error messages too.
        _process.setProcessChannelMode(QProcess::MergedChannels);
        // No shell is involved: splitCommand cuts the text at spaces, so each "!" must stand alone
        // to arrive as its own argument.
        _process.start("gst-launch-1.0", QStringList() << "-q" << QProcess::splitCommand(_pipeline));
        // True means the process launched, not that the pipeline is already sending.
        return _process.waitForStarted(5000);
    }

    // Asks politely first and kills after three seconds. Does nothing if the process isn't
    // running, so the destructor may follow an explicit call.
    void stop()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            if (!_process.waitForFinished(3000)) {
                _process.kill();
                _process.waitForFinished(3000);
            }
        }
    }

    // Reading drains the buffer, so a second call returns only newer output.
    QString output() { return QString::fromUtf8(_process.readAll()); }

private:
    QString _pipeline;
    QProcess _process;
};

// At 30 frames per second, key-int-max=15 gives a key frame at least every half second, and
// config-interval=1 repeats the parameter sets, so a receiver that joins late can start decoding.
inline QString h264Sender(quint16 port, int width = 320, int height = 240, const QString& host = "127.0.0.1")
{
    return QString("videotestsrc is-live=true ! video/x-raw,format=I420,width=%1,height=%2,framerate=30/1 ! "
                   "x264enc tune=zerolatency key-int-max=15 speed-preset=ultrafast ! rtph264pay pt=96 "
                   "config-interval=1 ! udpsink host=%3 port=%4")
        .arg(width)
        .arg(height)
        .arg(host)
        .arg(port);
}

inline QString h265Sender(quint16 port)
{
    return QString("videotestsrc is-live=true ! video/x-raw,format=I420,width=320,height=240,framerate=30/1 ! "
                   "x265enc tune=zerolatency speed-preset=ultrafast key-int-max=15 ! rtph265pay pt=98 "
                   "config-interval=1 ! udpsink host=127.0.0.1 port=%1")
        .arg(port);
}

// The transport stream goes straight into UDP datagrams without RTP, hence no payload type here.
inline QString mpegtsSender(quint16 port)
{
    return QString("videotestsrc is-live=true ! video/x-raw,format=I420,width=320,height=240,framerate=30/1 ! "
                   "x264enc tune=zerolatency key-int-max=15 speed-preset=ultrafast ! h264parse ! mpegtsmux ! "
                   "udpsink host=127.0.0.1 port=%1")
        .arg(port);
}

// Keeps every callback of a stream as a line of text, and metadata values.
class RecordingListener : public VideoStream::Listener, public VideoStream::MetadataSink
{
public:
    uint32_t AddRef() override { return ++_count; }
    uint32_t Release() override
    {
        // The count is copied to a local because no member may be touched after the delete.
        const uint32_t count = --_count;
        if (count == 0) {
            delete this;
        }
        return count;
    }

    void OnOpen(VideoStream::STATUS status) override { add("open", status); }
    void OnClose(VideoStream::STATUS status) override { add("close", status); }
    void OnStartDecoding(VideoStream::STATUS status) override { add("startDecoding", status); }
    void OnStopDecoding(VideoStream::STATUS status) override { add("stopDecoding", status); }
    void OnStartRecording(VideoStream::STATUS status) override { add("startRecording", status); }
    void OnStopRecording(VideoStream::STATUS status) override { add("stopRecording", status); }
    void OnStartProxying(VideoStream::STATUS status) override { add("startProxying", status); }
    void OnStopProxying(VideoStream::STATUS status) override { add("stopProxying", status); }
    void OnVideoStreamTimeout() override { push("streamTimeout"); }
    void OnVideoDecoderResolutionChange(int width, int height) override
    {
        push(QString("resolution %1x%2").arg(width).arg(height));
    }
    void OnVideoDecoderTimeout() override { push("decoderTimeout"); }

    void OnTimestamp(unsigned long long timestamp) override { push(QString("timestamp %1").arg(timestamp)); }
    void OnFrameId(unsigned short frameId) override { push(QString("frameId %1").arg(frameId)); }
    // Value and event are stored under one lock, so a test that has seen "hfov" finds the field
    // already set.
    void OnHorizontalFieldOfView(double degrees) override
    {
        std::lock_guard<std::mutex> guard(_mutex);
        hfov = degrees;
        _events << QString("hfov");
    }
    void OnTrackingCoordinate(double latitude, double longitude, double altitude) override
    {
        std::lock_guard<std::mutex> guard(_mutex);
        coordinate = {latitude, longitude, altitude};
        _events << QString("coordinate");
    }
    void OnTrackingDistance(double metres) override { push(QString("distance %1").arg(metres)); }
    void OnSpotTemperature(float mean, float deviation, float min, float max) override
    {
        std::lock_guard<std::mutex> guard(_mutex);
        temperatures = {mean, deviation, min, max};
        _events << QString("temperature");
    }

    QStringList events()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _events;
    }

    // Compares whole lines, e.g. "open OK", and also matches events recorded before the call; use
    // clear() to rule those out. The final check catches an event that arrives during the last 20
    // ms wait.
    bool waitFor(const QString& event, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (events().contains(event)) {
                return true;
            }
            QTest::qWait(20);
        }
        return events().contains(event);
    }

    // Drops only the event lines; the metadata values below stay.
    void clear()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _events.clear();
    }

    // NAN until the first field-of-view callback.
    double hfov = NAN;
    std::vector<double> coordinate;
    std::vector<float> temperatures;

    static QString statusName(VideoStream::STATUS status)
    {
        switch (status) {
        case VideoStream::STATUS_OK:
            return "OK";
        case VideoStream::STATUS_PENDING:
            return "PENDING";
        case VideoStream::STATUS_NOT_IMPLEMENTED:
            return "NOT_IMPLEMENTED";
        case VideoStream::STATUS_INVALID_ARGUMENT:
            return "INVALID_ARGUMENT";
        case VideoStream::STATUS_INVALID_STATE:
            return "INVALID_STATE";
        case VideoStream::STATUS_INVALID_URL:
            return "INVALID_URL";
        case VideoStream::STATUS_TIMEOUT:
            return "TIMEOUT";
        case VideoStream::STATUS_FAIL:
            return "FAIL";
        }
        return "?";
    }

private:
    // For example, "open" with STATUS_OK becomes "open OK".
    void add(const char* name, VideoStream::STATUS status) { push(QString("%1 %2").arg(name, statusName(status))); }
    // Takes the non-recursive mutex itself, so it must not be called with the lock held; callbacks
    // that also store values append directly instead.
    void push(const QString& event)
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _events << event;
    }

    // Starts at 1 for the creator's own reference, so the object must come from new and be given
    // up through Release().
    std::atomic<uint32_t> _count{1};
    std::mutex _mutex;
    QStringList _events;
};

}   // namespace videotest
