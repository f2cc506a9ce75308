#pragma once

#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>

class QQuickItem;

/// One live video stream as the video manager drives it: every operation returns
/// at once and reports its outcome through a completion signal.
class VideoReceiver : public QObject
{
    Q_OBJECT

public:
    enum STATUS {
        STATUS_OK = 0,
        STATUS_FAIL,
        STATUS_INVALID_STATE,
        STATUS_INVALID_URL,
        STATUS_NOT_IMPLEMENTED,
    };
    Q_ENUM(STATUS)

    enum FILE_FORMAT {
        FILE_FORMAT_MIN = 0,
        FILE_FORMAT_MKV = FILE_FORMAT_MIN,
        FILE_FORMAT_MOV,
        FILE_FORMAT_MP4,
        FILE_FORMAT_TS,
        FILE_FORMAT_MAX,
    };
    Q_ENUM(FILE_FORMAT)

    explicit VideoReceiver(QObject* parent = nullptr) : QObject(parent) {}

    static void initializeVideoReceiver(int argc, char** argv, int debuglevel);
    // The same, GStreamer's own start (a scan of every plugin on a first run) on a thread
    // of its own: returns at once, and the video library's first use waits for it.
    static void startVideoReceiverInitialization(int argc, char** argv, int debuglevel);
    // Returns once that start has ended (at once when there is none).
    static void waitForVideoReceiverInitialization();
    // Whether that start has ended (true when there is none); never waits.
    static bool videoReceiverInitializationDone();
    // Returns once the threads of every receiver deleted so far have ended (their streams
    // closed), or after msecs; false then.
    static bool waitForVideoStreamsToEnd(int msecs);
    static void setDebugLevel(int level);
    static VideoReceiver* createVideoReceiver(QObject* parent);
    static void* createVideoSink(QObject* parent, QQuickItem* widget);
    static void setVideoSinkWidget(void* sink, QQuickItem* widget);
    static void releaseVideoSink(void* sink);
    // A stream address fit for the log: no user information, query or key.
    static QString redactedUri(const QString& uri);

    // Read and written by the video manager.
    QString _uri;
    bool _started = false;
    bool _lowLatency = false;
    bool _useSoftwareDecoder = false;
    bool _enableVideoProxy = false;
    bool _doRetransmission = false;
    unsigned _rtspBufferMs = 150;
    QString _multicastInterface;
    // Written by the implementation, on its stream's thread; read on the manager's.
    std::atomic<bool> _decoding{false};

signals:
    void timeout();
    void streamingChanged(bool active);
    void decodingChanged(bool active);
    void recordingChanged(bool active);
    void recordingStarted();
    void videoSizeChanged(QSize size);
    void onStartComplete(STATUS status);
    void onStopComplete(STATUS status);
    void onStartDecodingComplete(STATUS status);
    void onStopDecodingComplete(STATUS status);
    void onStartRecordingComplete(STATUS status);
    void onStopRecordingComplete(STATUS status);
    void onTakeScreenshotComplete(STATUS status);
    void onStartProxyingComplete(STATUS status);
    void onStopProxyingComplete(STATUS status);
    void newSpotTemperatureMeanAvailable(float spotTemperatureMean);
    void newSpotTemperatureDeviationAvailable(float spotTemperatureDeviation);
    void newSpotTemperatureMinAvailable(float spotTemperatureMin);
    void newSpotTemperatureMaxAvailable(float spotTemperatureMax);
    void spotTemperatureDataAvailable(bool available);
    // Why a pipeline of the stream stopped on an error ("decoding", "receiver",
    // "recording", "proxying"), in words for the operator; ahead of its stop completion.
    void pipelineError(const QString& pipeline, const QString& text);

public slots:
    virtual void start(const QString& uri, unsigned timeout = 10, unsigned buffer = 17, bool do_retransmission = false) = 0;
    virtual void stop() = 0;
    virtual void startDecoding(void* sink, bool synchronous = true, bool with_sw_decoder = false) = 0;
    virtual void stopDecoding() = 0;
    virtual void startRecording(const QString& videoFile, FILE_FORMAT format = FILE_FORMAT_TS) = 0;
    virtual void stopRecording() = 0;
    virtual void takeScreenshot(const QString& imageFile) = 0;
    virtual void startProxying(const QString& uri, bool allow_retransmission = false) = 0;
    virtual void stopProxying() = 0;
};

Q_DECLARE_METATYPE(VideoReceiver::STATUS)
