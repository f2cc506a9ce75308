/*
 * Drives two video receivers by channel index and mirrors their state into properties and signals
 * that QML can bind to. Before a receiver runs, its options and address are worked out from the
 * user's settings and, where a camera announces a stream, from that stream. Orders to the payload
 * manager leave as request signals, and the answers come back through the response slots, which
 * update the protocol list and end the pending query. Per-channel state sits in two-element arrays
 * that share the same index, while sizes, flags and times that may cross threads are atomics.
 */
#pragma once

#include <QElapsedTimer>
#include <QGeoCoordinate>
#include <QPointer>
#include <QRunnable>
#include <QSize>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <optional>

#include "CustomVideoReceiverUiAdapter.h"
#include "PayloadManagerAPI.h"
#include "OrvToolbox.h"
#include "SubtitleWriter.h"
#include "VideoReceiver.h"

class OrvCameraManager;
class OrvVideoStreamInfo;
class QQuickItem;
class Vehicle;
class VideoManager;

/// The render job that gives the video manager its sinks once the root window renders.
class FinishVideoInitialization : public QRunnable
{
public:
    explicit FinishVideoInitialization(VideoManager* manager);
    void run() override;

private:
    // The job can still be queued when the manager is deleted. QPointer turns null at that moment,
    // where a raw pointer would dangle.
    QPointer<VideoManager> _manager;
};

class VideoSettings;

/// The ground station's two live video channels: EO (0, primary) and IR (1,
/// thermal). Works out each channel's address and options, starts, stops and
/// restarts its receiver, records and publishes the state of the video to QML.
class VideoManager : public OrvTool
{
    Q_OBJECT

    Q_PROPERTY(bool hasVideo READ hasVideo NOTIFY hasVideoChanged)
    Q_PROPERTY(bool isGStreamer READ isGStreamer NOTIFY isGStreamerChanged)
    Q_PROPERTY(QString videoSourceID READ videoSourceID NOTIFY videoSourceIDChanged)
    Q_PROPERTY(bool uvcEnabled READ uvcEnabled CONSTANT)
    Q_PROPERTY(bool fullScreen READ fullScreen WRITE setfullScreen NOTIFY fullScreenChanged)
    Q_PROPERTY(VideoReceiver* videoReceiver READ videoReceiver CONSTANT)
    Q_PROPERTY(VideoReceiver* thermalVideoReceiver READ thermalVideoReceiver CONSTANT)
    Q_PROPERTY(CustomVideoReceiverUiAdapter* customVideoReceiverUiAdapter READ customVideoReceiverUiAdapter CONSTANT)
    Q_PROPERTY(double aspectRatio READ aspectRatio NOTIFY aspectRatioChanged)
    Q_PROPERTY(double thermalAspectRatio READ thermalAspectRatio NOTIFY thermalAspectRatioChanged)
    Q_PROPERTY(double hfov READ hfov NOTIFY hfovChanged)
    Q_PROPERTY(double thermalHfov READ thermalHfov NOTIFY hfovChanged)
    Q_PROPERTY(bool autoStreamConfigured READ autoStreamConfigured NOTIFY autoStreamConfiguredChanged)
    Q_PROPERTY(bool hasThermal READ hasThermal NOTIFY decodingChanged)
    Q_PROPERTY(QString imageFile READ imageFile NOTIFY imageFileChanged)
    Q_PROPERTY(bool streaming READ streaming NOTIFY streamingChanged)
    Q_PROPERTY(bool decoding READ decoding NOTIFY decodingChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
    Q_PROPERTY(QSize videoSize READ videoSize NOTIFY videoSizeChanged)
    Q_PROPERTY(QSize thermalVideoSize READ thermalVideoSize NOTIFY thermalVideoSizeChanged)
    Q_PROPERTY(QGeoCoordinate trackingCoordinate READ trackingCoordinate NOTIFY trackingCoordinateChanged)
    Q_PROPERTY(double trackingDistance READ trackingDistance NOTIFY trackingDistanceChanged)
    Q_PROPERTY(QString recordTimeStr READ recordTimeStr NOTIFY recordTimeChanged)
    Q_PROPERTY(bool payloadManagerRunning READ payloadManagerRunning NOTIFY payloadManagerRunningChanged)
    Q_PROPERTY(bool queryInProgress READ queryInProgress NOTIFY queryInProgressChanged)
    Q_PROPERTY(QStringList availableProtocols READ availableProtocols NOTIFY availableProtocolsChanged)
    Q_PROPERTY(int currentProtocol READ currentProtocol NOTIFY currentProtocolChanged)
    /// Why the main channel shows no picture though video is wanted, for the operator;
    /// empty while there is nothing to tell.
    Q_PROPERTY(QString streamProblem READ streamProblem NOTIFY streamProblemChanged)
    /// GStreamer has started (on a first run it scans every plugin, in the background):
    /// the picture items and sinks are made once it is true.
    Q_PROPERTY(bool videoLibraryReady READ videoLibraryReady NOTIFY videoLibraryReadyChanged)

public:
    VideoManager(OrvApplication* app, OrvToolbox* toolbox);
    ~VideoManager() override;

    Q_INVOKABLE void startVideo(bool resetForceVideoOff = false);
    Q_INVOKABLE void stopVideo(bool force = false);
    Q_INVOKABLE void restartVideo();
    // At shut-down, after stopVideo: deletes both receivers, whose streams then close and
    // whose threads end (VideoReceiver::waitForVideoStreamsToEnd waits for that). The
    // manager starts no video afterwards.
    void releaseReceivers();
    Q_INVOKABLE void updateVideoSinkWidget(bool isDetachedWindow);
    Q_INVOKABLE void togglePayloadManagerOnOff();
    Q_INVOKABLE void requestPayloadManagerStatus();
    Q_INVOKABLE void setVideoStream(const QString& streamType);
    Q_INVOKABLE void requestProtocolOptions();

    virtual bool hasVideo();
    virtual bool isGStreamer();
    virtual bool fullScreen() { return _fullScreen; }
    virtual QString videoSourceID() { return _videoSourceID; }
    virtual double aspectRatio();
    virtual double thermalAspectRatio();
    virtual double hfov();
    virtual double thermalHfov();
    virtual bool autoStreamConfigured();
    virtual bool hasThermal();
    virtual QString imageFile() { return _imageFile; }
    // A default-built QGeoCoordinate is invalid, so a caller that tests isValid() learns that
    // there is no position. A subclass that tracks something overrides this.
    virtual QGeoCoordinate trackingCoordinate() { return QGeoCoordinate(); }
    virtual double trackingDistance();
    // This class supplies neither frame times nor frame ids. Both getters answer 0 unless a
    // subclass overrides them.
    virtual quint64 frameTimestamp() { return 0; }
    virtual quint16 frameId() { return 0; }
    virtual bool queryInProgress() const { return _queryInProgress; }
    virtual bool payloadManagerRunning() const { return _payloadManagerRunning; }
    virtual QStringList availableProtocols() const { return _availableProtocols; }
    virtual int currentProtocol() const { return _currentProtocol; }
    // Null until a receiver has been put in the slot. The property is declared CONSTANT, so QML is
    // not told if the pointer changes after a binding has read it.
    virtual VideoReceiver* videoReceiver() { return _receivers[0]; }
    virtual VideoReceiver* thermalVideoReceiver() { return _receivers[1]; }
    // Points at a member of the manager, so it lives exactly as long as the manager and no caller
    // may delete it.
    virtual CustomVideoReceiverUiAdapter* customVideoReceiverUiAdapter() { return &_customVideoReceiverUiAdapter; }
    virtual bool uvcEnabled() { return false; }
    virtual void setfullScreen(bool on);

    void setToolbox(OrvToolbox* toolbox) override;

    bool streaming() const { return _streaming; }
    bool decoding() const;
    bool recording() const { return _recording; }
    QSize videoSize() const { return _unpack(_videoSize); }
    QSize thermalVideoSize() const { return _unpack(_thermalVideoSize); }
    QString recordTimeStr() const;
    QString streamProblem() const { return _streamProblem; }
    bool videoLibraryReady() const { return _videoLibraryReady; }

    /// Creates the sinks on the root window's video items; once that window exists.
    void _initVideo();

    void startRecording(const QString& directory, const QString& baseName);
    void stopRecording();
    void grabImage(const QString& imageFile);

    /// The files of the current recording, EO first.
    QStringList recordingFiles() const { return _recordingFiles; }

    /// Recording file extension.
    static const char* const kExt;

signals:
    void hasVideoChanged();
    void isGStreamerChanged();
    void videoSourceIDChanged();
    void fullScreenChanged();
    void isAutoStreamChanged();
    void aspectRatioChanged();
    void thermalAspectRatioChanged();
    void hfovChanged();
    void autoStreamConfiguredChanged();
    void imageFileChanged();
    void streamingChanged();
    void decodingChanged();
    void recordingChanged();
    void recordingStarted();
    void videoSizeChanged();
    void thermalVideoSizeChanged();
    void trackingCoordinateChanged();
    void trackingDistanceChanged();
    void recordTimeChanged();
    void frameTimestampChanged(quint64 timestamp);
    void frameIdChanged(quint16 id);
    void vehicleIpChanged(QString ip);
    // Orders to the payload manager. They go out as signals, so the emitting method gets no result
    // back. The outcome arrives later or during the emit in onStatusResponse(),
    // onGetProtocolsResponse() or onSetProtocolResponse(), and each of those ends the query.
    void requestStop();
    void requestStart();
    void requestStatus();
    void requestProtocols();
    void requestSetProtocol(VIDEO_STREAM_TYPE protocol);
    void queryInProgressChanged();
    void payloadManagerRunningChanged();
    void availableProtocolsChanged();
    void currentProtocolChanged();
    void streamProblemChanged();
    void videoLibraryReadyChanged();

protected slots:
    void _videoSourceChanged();
    void _udpPortChanged();
    void _rtspUrlChanged();
    void _tcpUrlChanged();
    void _lowLatencyModeChanged();
    void _useSoftwareDecoderChanged();
    void _enableVideoProxyChanged();
    void _videoProxyUrlChanged();
    void _rtspBufferSizeChanged();
    void _doRetransmissionChanged();
    void _updateUVC() {}
    void _setActiveVehicle(Vehicle* vehicle);
    void _aspectRatioChanged();
    void _connectionLostChanged(bool connectionLost);
    void onStatusResponse(IPayloadManagerAPI::PAYLOAD_STATUS status);
    void onGetProtocolsResponse(const QSet<VIDEO_STREAM_TYPE>& protocols, bool success);
    void onSetProtocolResponse(bool success);

protected:
    // Gives that one class access to the protected state and methods below without widening the
    // interface for other users.
    friend class VideoManagerTestAccess;

    // Gate for recording and screenshots: startRecording(), stopRecording() and grabImage() return
    // at once while this is false.
    bool _active() const;
    void _startReceiver(unsigned index);
    void _startDecoding(unsigned index);
    void _stopReceiver(unsigned index);
    void _stopVideo(unsigned index);
    void _stopAllVideos();
    void _restartVideo(unsigned index);
    void _restartAllVideos();
    void _requestVideoStreamInfo();
    void _cameraStreamChanged();
    void _emitStreamDerivedChanges();
    // Null when there is no vehicle or camera to ask, so callers test it. A non-null answer must
    // also mean that _activeVehicle is set, because _updateSettings() then uses the vehicle with
    // no further test.
    OrvCameraManager* _activeCameraManager() const;
    OrvVideoStreamInfo* _currentStream() const;
    OrvVideoStreamInfo* _thermalStream() const;
    // Writes the receiver's options and address and answers whether anything changed. It restarts
    // nothing itself; that is left to the caller.
    bool _updateSettings(unsigned index);
    static QString _adjustVideoUri(const QString& scheme, const QString& uri);
    bool _updateVideoUri(unsigned index, const QString& uri);
    std::optional<int> _getRTSPBuffer(int streamType) const;
    void _recTimerHandler();
    void _cleanupOldVideos();
    void _onStartComplete(unsigned index, VideoReceiver::STATUS status);
    void _onStopComplete(unsigned index);
    void _updateSelectedIndex();
    void _setQueryInProgress(bool inProgress);
    void _setStreamProblem(const QString& problem);

    // Width is in the upper 16 bits and height in the lower 16, so each side can be at most 65535.
    // For example 0x07800438 gives 0x0780 = 1920 by 0x0438 = 1080, and the starting value 0 gives
    // an empty size of 0 by 0.
    static QSize _unpack(quint32 packed) { return QSize(int(packed >> 16), int(packed & 0xFFFF)); }

    // Emptied and refilled by each startRecording() call that gets past its checks.
    // stopRecording() leaves it alone, so the names can still be read once a recording has ended.
    QStringList _recordingFiles;
    QString _imageFile;
    SubtitleWriter _subtitleWriter;
    CustomVideoReceiverUiAdapter _customVideoReceiverUiAdapter;
    // Slot 0 is the primary channel and slot 1 the thermal one, the same index as in the other
    // arrays here. Slots start out null, so test one before using it.
    VideoReceiver* _receivers[2] = {nullptr, nullptr};
    // These items can be destroyed while the manager lives on, for instance with their window.
    // QPointer then reads as null instead of dangling.
    QPointer<QQuickItem> _videoItems[2];
    QPointer<QQuickItem> _popupItems[2];
    // Untyped raw pointers: destroying the manager does not by itself release what they point to.
    void* _sinks[2] = {nullptr, nullptr};
    // Atomic, so one thread can set it while another reads it through videoLibraryReady() without
    // a lock.
    std::atomic<bool> _videoLibraryReady{false};
    QTimer _videoLibraryTimer;
    bool _sinksMade = false;
    bool _videoRunning = false;
    std::atomic<bool> _streaming{false};
    std::atomic<bool> _recording{false};
    // Both sides share one atomic word, so a reader gets a width and height from the same store.
    // Two separate atomics could pair a new width with an old height.
    std::atomic<quint32> _videoSize{0};
    std::atomic<quint32> _thermalVideoSize{0};
    // While this is null, _updateSettings() configures nothing and returns false, and
    // _cleanupOldVideos() deletes nothing.
    VideoSettings* _videoSettings = nullptr;
    QString _videoSourceID;
    bool _fullScreen = false;
    // Turns null by itself when the vehicle object is deleted, so test it before use.
    QPointer<Vehicle> _activeVehicle;
    QElapsedTimer _streamInfoRequestTimer;
    QTimer _recordTimer;
    // The clock behind the displayed recording time. _recTimerHandler() copies its reading instead
    // of counting ticks, so a late or missed tick adds no lasting error.
    QElapsedTimer _recordElapsed;
    std::atomic<int> _recordTimeMs{0};
    bool _videoForcedOff = false;
    // The camera stream type for which each channel last chose a receive buffer, and
    // that buffer; kept per channel and apart from the user's buffer setting.
    int _lastStreamType[2] = {4, 4};
    // Empty means that no stream type has chosen a buffer for this channel yet, and the user's
    // setting applies. Once filled, it stays in force for later streams until another type brings
    // its own value.
    std::optional<int> _streamBufferMs[2];
    // Set while a channel is being configured: the change of the video source made
    // there restarts nothing by itself (the caller restarts the channel).
    bool _configuring = false;
    // Change it through _setQueryInProgress(), which also emits the signal that QML bindings wait
    // for.
    bool _queryInProgress = false;
    bool _payloadManagerRunning = false;
    QStringList _availableProtocols;
    // A position in _availableProtocols, not a stream type. It is -1 while nothing has been
    // matched or when the camera's protocol is not in the list, so it has to be looked up again
    // whenever that list changes.
    int _currentProtocol = -1;
    // payloadManager() hands out the bare pointer from here. Callers must not delete it, nor use
    // it once the last shared reference is gone.
    QSharedPointer<IPayloadManagerAPI> _payloadManager;
    QString _streamProblem;

public:
    static const QMap<int, QString> protocolTypeToString;
    static const QMap<QString, int> protocolStringToType;
    /// The payload manager's client; the video manager made it.
    IPayloadManagerAPI* payloadManager() const { return _payloadManager.data(); }
    // One timer per channel, so starting or stopping the timer of one channel leaves the other's
    // alone.
    QTimer _restartTimers[2];
};
