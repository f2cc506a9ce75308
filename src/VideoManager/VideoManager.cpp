/*
 * Runs two video channels, 0 for the main picture and 1 for the thermal one, whose receiver, sink
 * and restart timer share the same index. Opening a stream is answered by a signal, and decoding
 * starts from that answer or, if the sink is made later, from the sink's creation. A channel that
 * stops while video is wanted arms its timer, which leads back to the restart path. Changes of
 * settings, camera streams or vehicle take that path too, and it leaves a channel alone that runs
 * with unchanged settings. _videoRunning says that video is wanted; _videoForcedOff blocks starts
 * even then.
 */
#include "VideoManager.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvCameraControl.h"
#include "OrvCameraManager.h"
#include "OrvVideoStreamInfo.h"
#include "OrvCorePlugin.h"
#include "OrvLoggingCategory.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleAddress.h"
#include "VideoManagerLog.h"
#include "VideoSettings.h"

ORV_LOGGING_CATEGORY(VideoManagerLog, "VideoManagerLog")

VideoManager::VideoManager(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
    , _payloadManager(new PayloadManagerAPI)
{
    // Requests go out as signals and their answers come back as signals, so no caller here waits
    // for a result. The links exist before a vehicle can be set, so the first vehicleIpChanged
    // already reaches the client.
    IPayloadManagerAPI* client = _payloadManager.data();
    connect(this, &VideoManager::requestStop, client, &IPayloadManagerAPI::requestStop, Qt::UniqueConnection);
    connect(this, &VideoManager::requestStart, client, &IPayloadManagerAPI::requestStart, Qt::UniqueConnection);
    connect(this, &VideoManager::requestStatus, client, &IPayloadManagerAPI::requestStatus, Qt::UniqueConnection);
    connect(this, &VideoManager::requestProtocols, client, &IPayloadManagerAPI::requestProtocols, Qt::UniqueConnection);
    connect(this, &VideoManager::requestSetProtocol, client, &IPayloadManagerAPI::setStreamProtocol, Qt::UniqueConnection);
    connect(this, &VideoManager::vehicleIpChanged, client, &IPayloadManagerAPI::setVehicleIp, Qt::UniqueConnection);
    connect(client, &IPayloadManagerAPI::statusUpdate, this, &VideoManager::onStatusResponse, Qt::UniqueConnection);
    connect(client, &IPayloadManagerAPI::getProtocolsResponse, this, &VideoManager::onGetProtocolsResponse,
            Qt::UniqueConnection);
    connect(client, &IPayloadManagerAPI::setProtocolResponse, this, &VideoManager::onSetProtocolResponse,
            Qt::UniqueConnection);

    _recordTimer.setInterval(1000);
    connect(&_recordTimer, &QTimer::timeout, this, &VideoManager::_recTimerHandler);
    // The timers run once per arming, and the index is captured by value so that one channel's
    // pause does not restart the other.
    for (unsigned i = 0; i < 2; ++i) {
        _restartTimers[i].setSingleShot(true);
        _restartTimers[i].setInterval(3000);
        connect(&_restartTimers[i], &QTimer::timeout, this, [this, i]() { _restartVideo(i); });
    }

    // GStreamer starts in the background: on a first run its plugin scan takes a while,
    // and nothing on the way to the window's first frame waits for it. Once it is done the
    // fly view makes its picture items and the sinks are made on them.
    _videoLibraryReady = VideoReceiver::videoReceiverInitializationDone();
    if (!_videoLibraryReady) {
        _videoLibraryTimer.setInterval(20);
        connect(&_videoLibraryTimer, &QTimer::timeout, this, [this]() {
            if (!VideoReceiver::videoReceiverInitializationDone()) {
                return;
            }
            // Stopped before the rest, so that the ready signal and the render job come once.
            _videoLibraryTimer.stop();
            _videoLibraryReady = true;
            emit videoLibraryReadyChanged();
            QQuickWindow* root = orvApp() ? orvApp()->mainRootWindow() : nullptr;
            if (root && !_sinksMade) {
                // A render job waits for the next frame and does not cause one, hence the update()
                // after it; a window with nothing to redraw would leave the job pending.
                root->scheduleRenderJob(new FinishVideoInitialization(this), QQuickWindow::BeforeSynchronizingStage);
                root->update();
            }
        });
        _videoLibraryTimer.start();
    }
}

VideoManager::~VideoManager()
{
    releaseReceivers();
}

void VideoManager::releaseReceivers()
{
    // Cleared first, so that a receiver reporting its stop during the teardown finds video not
    // wanted and arms no restart timer.
    _videoRunning = false;
    for (QTimer& timer : _restartTimers) {
        timer.stop();
    }
    // The sinks go back to the video library itself: the core plugin, made before this
    // manager among the toolbox's tools, is destroyed before it.
    for (unsigned i = 0; i < 2; ++i) {
        // A sink is given back before its receiver is deleted. Both pointers are then null, so the
        // call from the destructor has nothing left to do if this ran earlier.
        if (_receivers[i]) {
            if (_sinks[i]) {
                VideoReceiver::releaseVideoSink(_sinks[i]);
                _sinks[i] = nullptr;
            }
            delete _receivers[i];
            _receivers[i] = nullptr;
        }
    }
}

bool VideoManager::_active() const
{
    // Without an application object the manager starts, stops and records nothing.
    return orvApp() != nullptr;
}

void VideoManager::setToolbox(OrvToolbox* toolbox)
{
    OrvTool::setToolbox(toolbox);
    // Keeps the QML engine from taking ownership and deleting this object through its garbage
    // collection.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    qmlRegisterUncreatableType<VideoManager>("Orvane.VideoManager", 1, 0, "VideoManager", QStringLiteral("Reference only"));
    qmlRegisterUncreatableType<VideoReceiver>("Orvane", 1, 0, "VideoReceiver", QStringLiteral("Reference only"));

    // Set before the receivers are made and started, as the start paths read their options through
    // it.
    _videoSettings = toolbox->settingsManager()->videoSettings();
    connect(_videoSettings->videoSource(), &Fact::rawValueChanged, this, &VideoManager::_videoSourceChanged);
    connect(_videoSettings->udpPort(), &Fact::rawValueChanged, this, &VideoManager::_udpPortChanged);
    connect(_videoSettings->rtspUrl(), &Fact::rawValueChanged, this, &VideoManager::_rtspUrlChanged);
    connect(_videoSettings->tcpUrl(), &Fact::rawValueChanged, this, &VideoManager::_tcpUrlChanged);
    connect(_videoSettings->aspectRatio(), &Fact::rawValueChanged, this, &VideoManager::_aspectRatioChanged);
    connect(_videoSettings->lowLatencyMode(), &Fact::rawValueChanged, this, &VideoManager::_lowLatencyModeChanged);
    connect(_videoSettings->useSoftwareDecoder(), &Fact::rawValueChanged, this, &VideoManager::_useSoftwareDecoderChanged);
    connect(_videoSettings->enableVideoProxy(), &Fact::rawValueChanged, this, &VideoManager::_enableVideoProxyChanged);
    connect(_videoSettings->videoProxyUrl(), &Fact::rawValueChanged, this, &VideoManager::_videoProxyUrlChanged);
    connect(_videoSettings->rtspBufferSizeMs(), &Fact::rawValueChanged, this, &VideoManager::_rtspBufferSizeChanged);
    connect(_videoSettings->doRetransmission(), &Fact::rawValueChanged, this, &VideoManager::_doRetransmissionChanged);

    if (MultiVehicleManager* vehicles = toolbox->multiVehicleManager()) {
        connect(vehicles, &MultiVehicleManager::activeVehicleChanged, this, &VideoManager::_setActiveVehicle);
    }

    emit isGStreamerChanged();
    qCDebug(VideoManagerLog) << "New Video Source:" << _videoSettings->videoSource()->rawValue().toString();

    OrvCorePlugin* plugin = toolbox->corePlugin();
    // The receivers are made here and their sinks later, in _initVideo(). Either can be missing
    // for a channel, so the code that uses them tests for null.
    for (unsigned i = 0; i < 2; ++i) {
        _receivers[i] = plugin ? plugin->createVideoReceiver(this) : VideoReceiver::createVideoReceiver(this);
    }
    _customVideoReceiverUiAdapter.setCustomVideoReceiver(_receivers[0]);

    if (VideoReceiver* eo = _receivers[0]) {
        // Streaming, recording and the problem text follow channel 0 alone; channel 1 reports only
        // its decoding, size and start or stop.
        connect(eo, &VideoReceiver::streamingChanged, this, [this](bool active) {
            _streaming = active;
            emit streamingChanged();
        });
        connect(eo, &VideoReceiver::decodingChanged, this, [this](bool active) {
            // A picture is arriving again, so the last reason for having none no longer applies.
            if (active) {
                _setStreamProblem(QString());
            }
            emit decodingChanged();
        });
        // The stream, or its decoding, ended on an error: the channel restarts as it
        // always does, and the operator learns why there is no picture meanwhile.
        connect(eo, &VideoReceiver::pipelineError, this, [this](const QString& pipeline, const QString& text) {
            if (pipeline == QLatin1String("decoding") || pipeline == QLatin1String("receiver")) {
                _setStreamProblem(text);
            }
        });
        connect(eo, &VideoReceiver::videoSizeChanged, this, [this](QSize size) {
            // Width goes in the upper 16 bits and height in the lower: 1920 by 1080 becomes
            // 0x07800438. A side above 65535 would lose its upper bits.
            _videoSize = (quint32(size.width() & 0xFFFF) << 16) | quint32(size.height() & 0xFFFF);
            emit videoSizeChanged();
            emit aspectRatioChanged();
        });
        connect(eo, &VideoReceiver::recordingChanged, this, [this](bool active) {
            _recording = active;
            if (active) {
                _recordElapsed.start();
                _recordTimer.start();
            } else {
                _recordElapsed.invalidate();
                _recordTimer.stop();
                // Zeroed before the signal, so that listeners read 0 and not the length of the
                // finished recording.
                _recordTimeMs = 0;
                emit recordTimeChanged();
                _subtitleWriter.stopCapturingTelemetry();
            }
            emit recordingChanged();
        });
        connect(eo, &VideoReceiver::recordingStarted, this, [this]() {
            // The subtitle file takes its name from the first recording file, so without one no
            // capture is started.
            if (!_recordingFiles.isEmpty()) {
                _subtitleWriter.startCapturingTelemetry(_recordingFiles.first());
            }
        });
        connect(eo, &VideoReceiver::onStartComplete, this,
                [this](VideoReceiver::STATUS status) { _onStartComplete(0, status); });
        connect(eo, &VideoReceiver::onStopComplete, this, [this](VideoReceiver::STATUS) { _onStopComplete(0); });
        // The end of decoding alone is treated like a full stop. The later start then meets a
        // stream that is still open, is answered with STATUS_INVALID_STATE, and _onStartComplete()
        // resumes the decoding.
        connect(eo, &VideoReceiver::onStopDecodingComplete, this, [this](VideoReceiver::STATUS) { _onStopComplete(0); });
    }
    if (VideoReceiver* ir = _receivers[1]) {
        connect(ir, &VideoReceiver::decodingChanged, this, [this](bool) { emit decodingChanged(); });
        connect(ir, &VideoReceiver::videoSizeChanged, this, [this](QSize size) {
            _thermalVideoSize = (quint32(size.width() & 0xFFFF) << 16) | quint32(size.height() & 0xFFFF);
            emit thermalVideoSizeChanged();
            emit thermalAspectRatioChanged();
        });
        connect(ir, &VideoReceiver::onStartComplete, this,
                [this](VideoReceiver::STATUS status) { _onStartComplete(1, status); });
        connect(ir, &VideoReceiver::onStopComplete, this, [this](VideoReceiver::STATUS) { _onStopComplete(1); });
        connect(ir, &VideoReceiver::onStopDecodingComplete, this, [this](VideoReceiver::STATUS) { _onStopComplete(1); });
    }
    // Started here because _onStopComplete() reads the elapsed time, which has no defined value
    // before a start. It also holds back stream requests for the first five seconds.
    _streamInfoRequestTimer.start();

    // The results are not needed: both channels are started or stopped right below whether or not
    // something changed.
    _updateSettings(0);
    _updateSettings(1);
    if (isGStreamer()) {
        startVideo(false);
    } else {
        stopVideo(false);
    }
}

void VideoManager::_onStartComplete(unsigned index, VideoReceiver::STATUS status)
{
    VideoReceiver* receiver = _receivers[index];
    if (!receiver) {
        return;
    }
    switch (status) {
    case VideoReceiver::STATUS_OK:
        // Set even when the sink does not exist yet. _startDecoding() then does nothing, and
        // _initVideo() sees this flag and starts the decoding once the sink is made.
        receiver->_started = true;
        _startDecoding(index);
        if (index == 0 && _videoSettings && _videoSettings->enableVideoProxy()->rawValue().toBool()) {
            const QString proxyUrl = _videoSettings->videoProxyUrl()->rawValue().toString();
            if (!proxyUrl.isEmpty()) {
                receiver->startProxying(proxyUrl, false);
            }
        }
        break;
    // No restart is armed, as the same address would be refused again. A change of settings,
    // stream or vehicle brings the next attempt.
    case VideoReceiver::STATUS_INVALID_URL:
        break;
    case VideoReceiver::STATUS_INVALID_STATE:
        // The stream was open already. When its decoding had stopped (the
        // decoder's watchdog leaves the stream open), it starts again here.
        receiver->_started = true;
        if (!receiver->_decoding) {
            _startDecoding(index);
        }
        break;
    default:
        // The stream is not open, whatever an earlier answer said: the restart
        // then opens it rather than taking it for running.
        receiver->_started = false;
        // A pause already running is left to end; starting the timer again would push the retry
        // back by another three seconds.
        if (!_restartTimers[index].isActive()) {
            _restartTimers[index].start();
        }
        break;
    }
}

// A channel that stopped while video is wanted is started again after a pause; one
// stopped on purpose (stopVideo) stays stopped.
void VideoManager::_onStopComplete(unsigned index)
{
    VideoReceiver* receiver = _receivers[index];
    if (!receiver) {
        return;
    }
    // Cleared before a timer is armed, as _restartVideo() skips a channel that is marked started
    // and has unchanged settings.
    receiver->_started = false;
    if (index == 0) {
        // Asks the camera for its streams at most once in five seconds, however often the channel
        // fails. With stops three seconds apart, that is at every second stop.
        if (_streamInfoRequestTimer.elapsed() > 5000) {
            _requestVideoStreamInfo();
            _streamInfoRequestTimer.restart();
        }
        // Channel 0 is retried even while the connection to the vehicle is lost; channel 1 below
        // waits for a connection. Without an active vehicle neither is retried.
        if (_videoRunning && _activeVehicle && !_restartTimers[0].isActive()) {
            _restartTimers[0].start();
        }
        return;
    }
    if (_videoRunning && _activeVehicle && !_activeVehicle->connectionLost() && !_restartTimers[1].isActive()) {
        _restartTimers[1].start();
    }
}

void VideoManager::_initVideo()
{
    // Made once, when GStreamer has started (a job for the first frame may come before).
    if (_sinksMade || !_videoLibraryReady) {
        return;
    }
    // Returning here leaves _sinksMade unset, so a later call can still make the sinks once the
    // window exists.
    QQuickWindow* root = orvApp() ? orvApp()->mainRootWindow() : nullptr;
    if (!root) {
        qCDebug(VideoManagerLog) << "mainRootWindow() failed. No root window";
        return;
    }
    static const char* const itemNames[2] = {"eoVideo", "irVideo"};
    static const char* const popupNames[2] = {"eoVideoPopup", "irVideoPopup"};
    static const char* const disabled[2] = {"video receiver disabled", "thermal video receiver disabled"};
    // Set before the items are looked up: a channel whose item is missing now gets no second
    // attempt.
    _sinksMade = true;
    OrvCorePlugin* plugin = toolbox() ? toolbox()->corePlugin() : nullptr;
    for (unsigned i = 0; i < 2; ++i) {
        _videoItems[i] = root->findChild<QQuickItem*>(QString::fromLatin1(itemNames[i]));
        _popupItems[i] = root->findChild<QQuickItem*>(QString::fromLatin1(popupNames[i]));
        // Such a channel stays without a sink, so its stream may open but _startDecoding() does
        // nothing for it.
        if (!_videoItems[i] || !_receivers[i]) {
            qCDebug(VideoManagerLog) << disabled[i];
            continue;
        }
        _sinks[i] = plugin ? plugin->createVideoSink(this, _videoItems[i])
                           : VideoReceiver::createVideoSink(this, _videoItems[i]);
        if (!_sinks[i]) {
            qCDebug(VideoManagerLog) << "createVideoSink() failed";
            continue;
        }
        // The stream was opened before there was a sink, so the start's answer could not begin the
        // decoding. A stream that opens later does so from _onStartComplete().
        if (_receivers[i]->_started) {
            _startDecoding(i);
        }
    }
}

// Decoding starts once per opened stream, when both the stream and the sink
// exist, with the channel's own options (low latency renders without waiting for
// the clock; the software decoder replaces the automatic choice).
void VideoManager::_startDecoding(unsigned index)
{
    VideoReceiver* receiver = _receivers[index];
    if (receiver && _sinks[index]) {
        receiver->startDecoding(_sinks[index], !receiver->_lowLatency, receiver->_useSoftwareDecoder);
    }
}

void VideoManager::updateVideoSinkWidget(bool isDetachedWindow)
{
    static const char* const detached[2] = {"EO receiver disabled or popup widget unavailable",
                                            "IR receiver disabled or popup widget unavailable"};
    static const char* const attached[2] = {"EO receiver disabled or root widget unavailable",
                                            "IR receiver disabled or root widget unavailable"};
    for (unsigned i = 0; i < 2; ++i) {
        // The items are held by guarded pointers and may be null, for instance when the window has
        // no popup item of that name. The sink then stays where it is.
        QQuickItem* item = isDetachedWindow ? _popupItems[i].data() : _videoItems[i].data();
        if (item && _receivers[i] && _sinks[i]) {
            VideoReceiver::setVideoSinkWidget(_sinks[i], item);
            // The sink takes its item's OpenGL context when it starts, and the other
            // window has a context of its own: a channel that decodes starts again,
            // or its pictures never show in the item it was moved to.
            if (_receivers[i]->_started) {
                _stopReceiver(i);
                _startReceiver(i);
            }
        } else {
            qCDebug(VideoManagerLog) << (isDetachedWindow ? detached[i] : attached[i]);
        }
    }
}

void VideoManager::startVideo(bool resetForceVideoOff)
{
    if (!_active()) {
        return;
    }
    // Records the wish for video even if no stream is enabled or configured yet, so that
    // _onStopComplete() may arm restarts from now on.
    _videoRunning = true;
    if (_videoSettings && _videoSettings->streamEnabled()->rawValue().toBool() && _videoSettings->streamConfigured()) {
        // Without this reset a forced stop stays in force: _startReceiver() returns at once,
        // although _videoRunning is already true.
        if (resetForceVideoOff) {
            _videoForcedOff = false;
        }
        _startReceiver(0);
        _startReceiver(1);
    } else {
        qCDebug(VideoManagerLog) << "Stream not enabled/configured";
    }
}

void VideoManager::_setStreamProblem(const QString& problem)
{
    // An empty text means no problem, so clearing it twice sends no second signal.
    if (problem == _streamProblem) {
        return;
    }
    _streamProblem = problem;
    if (!problem.isEmpty()) {
        // Once per new cause: the restarts that follow meet the same one.
        qCWarning(VideoManagerLog) << "No picture:" << problem;
    }
    emit streamProblemChanged();
}

void VideoManager::stopVideo(bool force)
{
    if (!_active()) {
        return;
    }
    if (force) {
        _setStreamProblem(QString());
    }
    // Assigned, not added: a plain stop also lifts an earlier forced one.
    _videoForcedOff = force;
    // Must precede the stops below, because their completion handler restarts a channel for which
    // video is still wanted.
    _videoRunning = false;
    // A stop asked for stays a stop: no restart armed before it undoes it.
    for (QTimer& timer : _restartTimers) {
        timer.stop();
    }
    _stopReceiver(1);
    _stopReceiver(0);
}

void VideoManager::restartVideo()
{
    if (!_active()) {
        return;
    }
    // Lifted first, or _startReceiver() would refuse both channels. A channel already running with
    // unchanged settings is still left as it is.
    _videoForcedOff = false;
    _restartAllVideos();
}

void VideoManager::_startReceiver(unsigned index)
{
    if (_videoForcedOff) {
        return;
    }
    if (!_videoRunning || index > 1) {
        qCDebug(VideoManagerLog) << "Video stopped or Unsupported receiver id" << index;
        return;
    }
    unsigned timeout = _videoSettings ? _videoSettings->rtspTimeout()->rawValue().toUInt() : 10;
    // Ten is the lower limit: a setting of 8 becomes 10 and 15 stays 15. A value that is no number
    // reads as 0 and is raised as well.
    if (timeout <= 9) {
        qCDebug(VideoManagerLog) << "RTSP timeout is set to" << timeout << ", overriding to 10";
        timeout = 10;
    }
    const bool retransmission = _videoSettings && _videoSettings->doRetransmission()->rawValue().toBool();
    VideoReceiver* receiver = _receivers[index];
    if (!receiver) {
        return;
    }
    // Decoding follows from the start's completion (a stream must be open first).
    if (!receiver->_uri.isEmpty()) {
        // A channel without an address is passed over quietly. No start is made, so no answer
        // arrives and no retry is armed.
        receiver->start(receiver->_uri, timeout, receiver->_rtspBufferMs, retransmission);
    }
}

void VideoManager::_stopReceiver(unsigned index)
{
    if (index > 1) {
        qCWarning(VideoManagerLog) << "Unsupported receiver id" << index;
        return;
    }
    if (_receivers[index]) {
        // Stops without looking at _started, which also reaches an open that has not been answered
        // yet. _stopVideo() is the variant that leaves such a channel alone.
        _receivers[index]->stop();
    }
}

void VideoManager::_stopVideo(unsigned index)
{
    if (index <= 1 && _receivers[index] && _receivers[index]->_started) {
        _stopReceiver(index);
    }
}

void VideoManager::_stopAllVideos()
{
    _stopVideo(0);
    _stopVideo(1);
}

void VideoManager::_restartVideo(unsigned index)
{
    if (!_active() || index > 1) {
        return;
    }
    // A restart also turns video on again after a plain stop. After a forced stop it opens
    // nothing, as startVideo(false) keeps the block.
    if (!_videoRunning) {
        startVideo(false);
    }
    // Read before the decision below, since its result decides whether a running stream must be
    // closed.
    const bool changed = _updateSettings(index);
    // A running channel with unchanged settings is skipped. That is also how a restart timer ends
    // without effect when the channel has come back during the pause.
    if (changed || !_receivers[index] || !_receivers[index]->_started) {
        qCDebug(VideoManagerLog) << "Restart video streaming" << index;
        // Changed settings close whatever the receiver holds, an open not answered yet
        // too: left open, it would answer the new start as "already open" and the
        // channel would stay on the old address's stream.
        if (changed) {
            if (index == 0) {
                // Other settings, another stream: what went wrong before may not hold.
                _setStreamProblem(QString());
            }
            _stopReceiver(index);
        } else {
            _stopVideo(index);
        }
        _startReceiver(index);
    } else {
        qCDebug(VideoManagerLog) << "No sense to restart video streaming, skipped" << index;
    }
}

void VideoManager::_restartAllVideos()
{
    _restartVideo(0);
    _restartVideo(1);
}

void VideoManager::_videoSourceChanged()
{
    _updateUVC();
    emit hasVideoChanged();
    emit isGStreamerChanged();
    emit isAutoStreamChanged();
    // While _configuring is set, a change of source is announced but restarts nothing.
    if (!_configuring) {
        _restartVideo(0);
    }
}

// These three describe where channel 0 gets its picture, so channel 1 keeps running.
void VideoManager::_udpPortChanged() { _restartVideo(0); }
void VideoManager::_rtspUrlChanged() { _restartVideo(0); }
void VideoManager::_tcpUrlChanged() { _restartVideo(0); }
// The options from here on concern both channels, but _restartVideo() still decides for each
// whether it has to reopen.
void VideoManager::_lowLatencyModeChanged() { _restartAllVideos(); }
void VideoManager::_useSoftwareDecoderChanged() { _restartAllVideos(); }
void VideoManager::_enableVideoProxyChanged() { _restartAllVideos(); }
void VideoManager::_videoProxyUrlChanged() { _restartAllVideos(); }
void VideoManager::_rtspBufferSizeChanged()
{
    // The user's own buffer holds until the camera's stream type changes again.
    for (std::optional<int>& buffer : _streamBufferMs) {
        // Must come before the restart, which reads the settings again.
        buffer.reset();
    }
    _restartAllVideos();
}
void VideoManager::_doRetransmissionChanged() { _restartAllVideos(); }
void VideoManager::_aspectRatioChanged() { emit aspectRatioChanged(); }

void VideoManager::_setActiveVehicle(Vehicle* vehicle)
{
    // The old vehicle is detached while _activeVehicle still points to it, because
    // _activeCameraManager() finds the camera manager through that pointer. After the assignment
    // below, the old connections could no longer be reached this way.
    if (_activeVehicle) {
        disconnect(_activeVehicle, &Vehicle::connectionLostChanged, this, &VideoManager::_connectionLostChanged);
        if (OrvCameraManager* cameras = _activeCameraManager()) {
            if (OrvCameraControl* camera = cameras->currentCameraInstance()) {
                camera->stopStream();
            }
            disconnect(cameras, &OrvCameraManager::streamChanged, this, &VideoManager::_cameraStreamChanged);
        }
        disconnect(_activeVehicle, &Vehicle::paramReady, this, &VideoManager::_restartAllVideos);
    }
    _activeVehicle = vehicle;
    // Another vehicle's streams choose their buffers afresh.
    for (unsigned i = 0; i < 2; ++i) {
        _lastStreamType[i] = 4;
        _streamBufferMs[i].reset();
    }
    if (vehicle) {
        connect(vehicle, &Vehicle::connectionLostChanged, this, &VideoManager::_connectionLostChanged);
        if (OrvCameraManager* cameras = _activeCameraManager()) {
            connect(cameras, &OrvCameraManager::streamChanged, this, &VideoManager::_cameraStreamChanged,
                    Qt::UniqueConnection);
            if (OrvCameraControl* camera = cameras->currentCameraInstance()) {
                camera->resumeStream();
            }
        }
        connect(vehicle, &Vehicle::paramReady, this, &VideoManager::_restartAllVideos, Qt::UniqueConnection);
    } else {
        setfullScreen(false);
    }
    // Sent after the new vehicle is in place, as the getters behind these signals look up its
    // camera streams when called.
    _emitStreamDerivedChanges();
    if (!vehicle) {
        // _videoRunning stays true here. The stopped channels are still not restarted, because
        // _onStopComplete() also requires an active vehicle.
        _stopAllVideos();
    } else {
        _restartAllVideos();
        // Passes the new vehicle's address on to the payload client's setVehicleIp().
        emit vehicleIpChanged(vehicleNetworkAddress(vehicle));
    }
}

void VideoManager::_connectionLostChanged(bool connectionLost)
{
    // A restored connection does not bring full screen back; it has to be asked for again.
    if (connectionLost) {
        setfullScreen(false);
    }
}

void VideoManager::setfullScreen(bool on)
{
    // A request to switch on is turned into off when there is no vehicle or its connection is
    // lost. Switching off is not restricted.
    if (on) {
        on = _activeVehicle && !_activeVehicle->connectionLost();
    }
    _fullScreen = on;
    // Sent even if the value stayed the same, so a listener also learns that its request was
    // refused.
    emit fullScreenChanged();
}

OrvCameraManager* VideoManager::_activeCameraManager() const
{
    // Null without a vehicle, and the result is tested by the callers in either case; the stream
    // getters below pass that null on.
    return _activeVehicle ? _activeVehicle->cameraManager() : nullptr;
}

OrvVideoStreamInfo* VideoManager::_currentStream() const
{
    OrvCameraManager* cameras = _activeCameraManager();
    return cameras ? cameras->currentStreamInstance() : nullptr;
}

OrvVideoStreamInfo* VideoManager::_thermalStream() const
{
    OrvCameraManager* cameras = _activeCameraManager();
    return cameras ? cameras->thermalStreamInstance() : nullptr;
}

void VideoManager::_requestVideoStreamInfo()
{
    OrvCameraManager* cameras = _activeCameraManager();
    if (OrvCameraControl* camera = cameras ? cameras->currentCameraInstance() : nullptr) {
        camera->checkForVideoStreams();
    }
}

// The current camera's streams changed: what is derived from them is read anew,
// and both channels follow the streams.
void VideoManager::_cameraStreamChanged()
{
    // Derived values are announced before the channels reopen, so listeners already see the new
    // streams while the restart is under way.
    _emitStreamDerivedChanges();
    _restartAllVideos();
}

void VideoManager::_emitStreamDerivedChanges()
{
    // The getters behind these signals work out their values when called, so QML reads them again
    // only after a signal.
    emit autoStreamConfiguredChanged();
    emit hasVideoChanged();
    emit isGStreamerChanged();
    emit aspectRatioChanged();
    emit thermalAspectRatioChanged();
    // hasThermal is announced with the decoding state.
    emit decodingChanged();
}

bool VideoManager::autoStreamConfigured()
{
    OrvVideoStreamInfo* stream = _currentStream();
    return stream && !stream->uri().isEmpty();
}

bool VideoManager::hasVideo()
{
    // An address announced by the camera outranks the setting: there is video even if the source
    // is set to none or disabled.
    if (autoStreamConfigured()) {
        return true;
    }
    const QString source = _videoSettings ? _videoSettings->videoSource()->rawValue().toString() : QString();
    return !source.isEmpty() && source != QLatin1String(VideoSettings::videoSourceNoVideo) &&
           source != QLatin1String(VideoSettings::videoDisabled);
}

bool VideoManager::isGStreamer()
{
    const QString source = _videoSettings ? _videoSettings->videoSource()->rawValue().toString() : QString();
    // These sources count even before a stream exists. For other settings, an empty one included,
    // the answer depends on the camera announcing an address.
    if (source == QLatin1String(VideoSettings::videoSourceUDPH264) ||
        source == QLatin1String(VideoSettings::videoSourceUDPH265) ||
        source == QLatin1String(VideoSettings::videoSourceRTSP) ||
        source == QLatin1String(VideoSettings::videoSourceTCP) ||
        source == QLatin1String(VideoSettings::videoSourceMPEGTS)) {
        return true;
    }
    return autoStreamConfigured();
}

bool VideoManager::hasThermal()
{
    return _thermalStream() != nullptr;
}

double VideoManager::aspectRatio()
{
    const QSize size = videoSize();
    // The decoded picture is the first choice, then the camera's stream information, then the
    // user's setting. Both sides must be nonzero, which rules out a division by zero before the
    // first picture: 1920 by 1080 gives about 1.778.
    if (size.width() != 0 && size.height() != 0) {
        const double ratio = double(size.width()) / double(size.height());
        qCDebug(VideoManagerLog) << "Primary AR from GST:" << ratio;
        return ratio;
    }
    if (OrvVideoStreamInfo* stream = _currentStream()) {
        const double ratio = stream->aspectRatio();
        qCDebug(VideoManagerLog) << "Primary AR from metadata:" << ratio;
        return ratio;
    }
    return _videoSettings ? _videoSettings->aspectRatio()->rawValue().toDouble() : 1.777777;
}

double VideoManager::thermalAspectRatio()
{
    const QSize size = thermalVideoSize();
    if (size.width() != 0 && size.height() != 0) {
        const double ratio = double(size.width()) / double(size.height());
        qCDebug(VideoManagerLog) << "Thermal AR from GST:" << ratio;
        return ratio;
    }
    if (OrvVideoStreamInfo* stream = _thermalStream()) {
        const double ratio = stream->aspectRatio();
        qCDebug(VideoManagerLog) << "Thermal AR from metadata:" << ratio;
        return ratio;
    }
    // Unlike aspectRatio() there is no setting to fall back on, so a square picture is assumed.
    return 1.0;
}

double VideoManager::hfov()
{
    OrvVideoStreamInfo* stream = _currentStream();
    // The conversion to int cuts a fraction, so 62.5 would be reported as 62. Without a stream the
    // result is 1, not 0.
    return stream ? double(int(stream->hfov())) : 1.0;
}

double VideoManager::thermalHfov()
{
    // The thermal stream's own field of view, as hfov is the current stream's.
    OrvVideoStreamInfo* stream = _thermalStream();
    return stream ? double(int(stream->hfov())) : 1.0;
}

double VideoManager::trackingDistance()
{
    // Stands for "no distance". NaN compares unequal even to itself, so callers have to test it
    // with isnan().
    return std::numeric_limits<double>::quiet_NaN();
}

bool VideoManager::decoding() const
{
    // One decoding channel is enough, so this stays true when the main picture fails and the
    // thermal one goes on.
    if (_receivers[0] && _receivers[0]->_decoding) {
        return true;
    }
    return _receivers[1] && _receivers[1]->_decoding;
}
