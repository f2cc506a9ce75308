#pragma once

#include <QMutex>

#include <atomic>

#include "VideoReceiver.h"

class VideoStream;

/// What the receiver hands the frame metadata of its stream to: the build's video
/// manager. The calls arrive on the target's own thread.
class VideoMetadataTarget
{
public:
    virtual ~VideoMetadataTarget() = default;
    virtual void setHFOV(double hfov) = 0;
    virtual void setTrackingCoordinate(double latitude, double longitude, double altitude) = 0;
    virtual void setTrackingDistance(double distance) = 0;
    virtual void setFrameTimestamp(unsigned long long timestamp) = 0;
    virtual void setFrameId(unsigned short id) = 0;
};

/// The video receiver over the video library's stream. The stream reports on its
/// own thread; the receiver's signals are emitted there and reach the video
/// manager queued on the main thread.
class ExtVideoReceiver : public VideoReceiver
{
    Q_OBJECT

public:
    /// `parent` also takes the stream's metadata when it is a VideoMetadataTarget.
    explicit ExtVideoReceiver(QObject* parent = nullptr);
    ~ExtVideoReceiver() override;

    class VideoStreamListener;

public slots:
    void start(const QString& uri, unsigned timeout = 10, unsigned buffer = 17, bool do_retransmission = false) override;
    void stop() override;
    void startDecoding(void* sink, bool synchronous = true, bool with_sw_decoder = false) override;
    void stopDecoding() override;
    void startRecording(const QString& videoFile, FILE_FORMAT format = FILE_FORMAT_TS) override;
    void stopRecording() override;
    void takeScreenshot(const QString& imageFile) override;
    void startProxying(const QString& uri, bool allow_retransmission = false) override;
    void stopProxying() override;

private:
    friend class VideoStreamListener;

    void OnOpen(int status);
    void OnClose(int status);
    void OnStartDecoding(int status);
    void OnStopDecoding(int status);
    void OnStartRecording(int status);
    void OnStopRecording(int status);
    void OnStartProxying(int status);
    void OnStopProxying(int status);
    void OnVideoStreamTimeout();
    void OnVideoDecoderResolutionChange(int width, int height);
    void OnVideoDecoderTimeout();
    void OnPipelineError(const QString& pipeline, const QString& text);
    void OnTimestamp(unsigned long long timestamp);
    void OnFrameId(unsigned short frameId);
    void OnHorizontalFieldOfView(double hfov);
    void OnTrackingCoordinate(double latitude, double longitude, double altitude);
    void OnTrackingDistance(double distance);
    void OnSpotTemperature(float mean, float deviation, float min, float max);

    static STATUS _translate(int status);

    template <class Call>
    void _forwardMetadata(Call call);

    QObject* _managerObject = nullptr;
    VideoMetadataTarget* _manager = nullptr;
    VideoStream* _videoStream = nullptr;
    VideoStreamListener* _listener = nullptr;
    // The last decoded size: reset by startDecoding on the caller's thread, written
    // by the stream's thread with each change.
    std::atomic<int> _videoWidth{0};
    std::atomic<int> _videoHeight{0};
};
