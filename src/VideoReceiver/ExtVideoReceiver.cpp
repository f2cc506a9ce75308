/*
 * Drives one VideoStream and turns its callbacks into the signals of VideoReceiver. An operation
 * that answers STATUS_PENDING is finished later by a callback through VideoStreamListener; with
 * another answer the operation calls the same On... handler itself, before it returns. Handlers
 * can therefore run on the stream's thread or on the caller's. Frame metadata takes a separate
 * path, queued to the manager's thread by _forwardMetadata(), while spot temperatures leave as
 * plain signals. The listener is reference counted and is detached before the receiver lets go of
 * the stream.
 */
#include "ExtVideoReceiver.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPointer>

#include <atomic>
#include <cstring>

#include "GstVideoReceiver.h"
#include "StreamUrl.h"

// The stream's callback object. It outlives the receiver when the stream still
// holds it; callbacks then find no receiver and do nothing. Each callback runs
// with the lock held, so the receiver cannot go away in the middle of one.
class ExtVideoReceiver::VideoStreamListener : public virtual VideoStream::Listener,
                                              public virtual VideoStream::MetadataSink
{
public:
    explicit VideoStreamListener(ExtVideoReceiver* receiver) : _receiver(receiver) {}

    uint32_t AddRef() override { return static_cast<uint32_t>(++_refCount); }
    // Drops one reference and deletes the object with the last one, so the caller must not touch
    // the listener afterwards.
    uint32_t Release() override
    {
        // Kept in a local because the member is gone once `delete this` has run, and the count is
        // still returned.
        const int32_t count = --_refCount;
        if (count == 0) {
            delete this;
        }
        return static_cast<uint32_t>(count);
    }

    // Waits for a callback in progress to leave forward(); once this returns, no later callback
    // reaches the receiver.
    void detach()
    {
        QMutexLocker locker(&_lock);
        _receiver = nullptr;
    }

    // Runs `call` on the receiver if it is still attached. QMutex is not recursive by default, so
    // a slot connected directly to a receiver signal must not delete the receiver from inside a
    // callback: its destructor would wait in detach() for the lock this thread already holds.
    template <class Call>
    void forward(Call call)
    {
        QMutexLocker locker(&_lock);
        if (_receiver) {
            call(_receiver);
        }
    }

    void OnOpen(VideoStream::STATUS s) override { forward([s](ExtVideoReceiver* r) { r->OnOpen(s); }); }
    void OnClose(VideoStream::STATUS s) override { forward([s](ExtVideoReceiver* r) { r->OnClose(s); }); }
    void OnStartDecoding(VideoStream::STATUS s) override { forward([s](ExtVideoReceiver* r) { r->OnStartDecoding(s); }); }
    void OnStopDecoding(VideoStream::STATUS s) override { forward([s](ExtVideoReceiver* r) { r->OnStopDecoding(s); }); }
    void OnStartRecording(VideoStream::STATUS s) override { forward([s](ExtVideoReceiver* r) { r->OnStartRecording(s); }); }
    void OnStopRecording(VideoStream::STATUS s) override { forward([s](ExtVideoReceiver* r) { r->OnStopRecording(s); }); }
    void OnStartProxying(VideoStream::STATUS s) override { forward([s](ExtVideoReceiver* r) { r->OnStartProxying(s); }); }
    void OnStopProxying(VideoStream::STATUS s) override { forward([s](ExtVideoReceiver* r) { r->OnStopProxying(s); }); }
    void OnVideoStreamTimeout() override { forward([](ExtVideoReceiver* r) { r->OnVideoStreamTimeout(); }); }
    void OnVideoDecoderResolutionChange(int w, int h) override
    {
        forward([w, h](ExtVideoReceiver* r) { r->OnVideoDecoderResolutionChange(w, h); });
    }
    void OnVideoDecoderTimeout() override { forward([](ExtVideoReceiver* r) { r->OnVideoDecoderTimeout(); }); }
    void OnPipelineError(const char* pipeline, const char* text) override
    {
        // Both texts are copied into QStrings before the lock is taken. The lambda may hold them
        // by reference because forward() calls it before returning.
        const QString name = QString::fromUtf8(pipeline);
        const QString words = QString::fromUtf8(text);
        forward([&](ExtVideoReceiver* r) { r->OnPipelineError(name, words); });
    }
    void OnTimestamp(unsigned long long t) override { forward([t](ExtVideoReceiver* r) { r->OnTimestamp(t); }); }
    void OnFrameId(unsigned short id) override { forward([id](ExtVideoReceiver* r) { r->OnFrameId(id); }); }
    void OnHorizontalFieldOfView(double v) override { forward([v](ExtVideoReceiver* r) { r->OnHorizontalFieldOfView(v); }); }
    void OnTrackingCoordinate(double lat, double lon, double alt) override
    {
        forward([=](ExtVideoReceiver* r) { r->OnTrackingCoordinate(lat, lon, alt); });
    }
    void OnTrackingDistance(double d) override { forward([d](ExtVideoReceiver* r) { r->OnTrackingDistance(d); }); }
    void OnSpotTemperature(float mean, float deviation, float min, float max) override
    {
        forward([=](ExtVideoReceiver* r) { r->OnSpotTemperature(mean, deviation, min, max); });
    }

private:
    // Private, so that the object can end only through Release().
    ~VideoStreamListener() override = default;

    // Guards _receiver; the count below is atomic and needs no lock.
    QMutex _lock;
    ExtVideoReceiver* _receiver = nullptr;
    // Starts at 1 for the reference the receiver itself holds, which ~ExtVideoReceiver() gives
    // back.
    std::atomic<int32_t> _refCount{1};
};

// The cast yields null when the parent is no VideoMetadataTarget, and _forwardMetadata() then
// drops the metadata. Both pointers are kept: the QObject one to queue calls and notice deletion,
// the other to make the calls.
ExtVideoReceiver::ExtVideoReceiver(QObject* parent)
    : VideoReceiver(parent)
    , _managerObject(parent)
    , _manager(dynamic_cast<VideoMetadataTarget*>(parent))
{
    // Created ahead of the stream, which takes it as an argument.
    _listener = new VideoStreamListener(this);
    _videoStream = CreateGstVideoStream(_listener);
    // The receiver stays usable without a stream: operations that need one answer STATUS_FAIL
    // through their completion signal.
    if (!_videoStream) {
        qCCritical(VideoReceiverLog) << this << ": CreateVideoStreamReceiver() failed";
    }
}

ExtVideoReceiver::~ExtVideoReceiver()
{
    if (_listener) {
        // Detaching comes first, so whatever the stream still reports while it is released finds
        // no receiver. The listener itself lives on for as long as someone else holds a reference.
        _listener->detach();
        _listener->Release();
        _listener = nullptr;
    }
    if (_videoStream) {
        _videoStream->Release();
        _videoStream = nullptr;
    }
}

// Narrows the stream's status to the public one. STATUS_TIMEOUT has no case here and comes out as
// STATUS_FAIL, which is why OnClose() and OnStopDecoding() test the raw status before they
// translate it.
VideoReceiver::STATUS ExtVideoReceiver::_translate(int status)
{
    switch (status) {
    case VideoStream::STATUS_OK:
    case VideoStream::STATUS_PENDING:
        return STATUS_OK;
    case VideoStream::STATUS_NOT_IMPLEMENTED:
        return STATUS_NOT_IMPLEMENTED;
    case VideoStream::STATUS_INVALID_STATE:
        return STATUS_INVALID_STATE;
    case VideoStream::STATUS_INVALID_URL:
        return STATUS_INVALID_URL;
    default:
        return STATUS_FAIL;
    }
}

void ExtVideoReceiver::start(const QString& uri, unsigned timeout, unsigned buffer, bool do_retransmission)
{
    qCDebug(VideoReceiverLog) << this << ": start(" << redactedUri(uri) << timeout << buffer << do_retransmission << ")";
    // Answers through the handler rather than just returning, so a caller waiting for
    // onStartComplete is not left hanging.
    if (!_videoStream) {
        OnOpen(VideoStream::STATUS_FAIL);
        return;
    }
    VideoStream::StreamSettings settings;
    settings.timeout = timeout;
    settings.buffer = buffer;
    settings.do_retransmission = do_retransmission;
    settings.wait_for_keyframe = false;
    settings.resync_after_gap = true;
    // The zeroed field supplies the terminator, as at most its size less one is copied. In a field
    // of 16 bytes, "eth0" fills four and the rest stay 0; a name of 20 bytes is cut to 15.
    std::memset(settings.multicast_iface, 0, sizeof(settings.multicast_iface));
    if (!_multicastInterface.isEmpty()) {
        const QByteArray name = _multicastInterface.toUtf8();
        std::memcpy(settings.multicast_iface, name.constData(),
                    std::min<size_t>(static_cast<size_t>(name.size()), sizeof(settings.multicast_iface) - 1));
    }
    // Held in a local because constData() points into it: a temporary would leave the pointer
    // dangling before the call below.
    const QByteArray address = uri.toUtf8();
    const VideoStream::STATUS status = _videoStream->Open(address.constData(), settings);
    // On STATUS_PENDING the listener delivers the result later; calling OnOpen() here as well
    // would report one start twice.
    if (status != VideoStream::STATUS_PENDING) {
        OnOpen(status);
    }
}

void ExtVideoReceiver::stop()
{
    qCDebug(VideoReceiverLog) << this << ": stop()";
    // A missing stream counts as a failed close: onStopComplete(STATUS_FAIL) goes out, without
    // streamingChanged.
    const VideoStream::STATUS status = _videoStream ? _videoStream->Close() : VideoStream::STATUS_FAIL;
    if (status != VideoStream::STATUS_PENDING) {
        OnClose(status);
    }
}

void ExtVideoReceiver::startDecoding(void* sink, bool synchronous, bool with_sw_decoder)
{
    qCDebug(VideoReceiverLog) << this << ": startDecoding(" << sink << synchronous << with_sw_decoder << ")";
    // Cleared before decoding starts, since the stream's thread may write the new size as soon as
    // StartDecoding() is called. A later reset could wipe out that size.
    _videoWidth = 0;
    _videoHeight = 0;
    if (!_videoStream) {
        OnStartDecoding(VideoStream::STATUS_FAIL);
        return;
    }
    VideoStream::DecoderSettings settings;
    settings.synchronous = synchronous;
    settings.with_sw_decoder = with_sw_decoder;
    // The listener goes along here too; it implements the metadata interface as well as the
    // stream's callbacks.
    const VideoStream::STATUS status = _videoStream->StartDecoding(sink, _listener, settings);
    if (status != VideoStream::STATUS_PENDING) {
        OnStartDecoding(status);
    }
}

void ExtVideoReceiver::stopDecoding()
{
    qCDebug(VideoReceiverLog) << this << ": stopDecoding()";
    const VideoStream::STATUS status = _videoStream ? _videoStream->StopDecoding() : VideoStream::STATUS_FAIL;
    if (status != VideoStream::STATUS_PENDING) {
        OnStopDecoding(status);
    }
}

void ExtVideoReceiver::startRecording(const QString& videoFile, FILE_FORMAT format)
{
    qCDebug(VideoReceiverLog) << this << ": startRecording(" << videoFile << format << ")";
    if (!_videoStream) {
        OnStartRecording(VideoStream::STATUS_FAIL);
        return;
    }
    // Only MPEG-TS is recorded. FILE_FORMAT_MP4, for instance, ends in
    // onStartRecordingComplete(STATUS_NOT_IMPLEMENTED) and the stream is never asked. A missing
    // stream is tested first, so it gives STATUS_FAIL whatever the format.
    if (format != FILE_FORMAT_TS) {
        OnStartRecording(VideoStream::STATUS_NOT_IMPLEMENTED);
        return;
    }
    const QByteArray path = videoFile.toUtf8();
    const VideoStream::STATUS status = _videoStream->StartRecording(path.constData());
    if (status != VideoStream::STATUS_PENDING) {
        OnStartRecording(status);
    }
}

void ExtVideoReceiver::stopRecording()
{
    qCDebug(VideoReceiverLog) << this << ": stopRecording()";
    const VideoStream::STATUS status = _videoStream ? _videoStream->StopRecording() : VideoStream::STATUS_FAIL;
    if (status != VideoStream::STATUS_PENDING) {
        OnStopRecording(status);
    }
}

void ExtVideoReceiver::takeScreenshot(const QString& imageFile)
{
    qCDebug(VideoReceiverLog) << this << ": takeScreenshot(" << imageFile << ")";
    // Screenshots are not taken by this receiver: the answer says so, never success.
    qCDebug(VideoReceiverLog) << this << ": onTakeScreenshotComplete(" << STATUS_NOT_IMPLEMENTED << ")";
    // Emitted before the call returns, so the slot must be connected beforehand.
    emit onTakeScreenshotComplete(STATUS_NOT_IMPLEMENTED);
}

void ExtVideoReceiver::startProxying(const QString& uri, bool allow_retransmission)
{
    qCDebug(VideoReceiverLog) << this << ": startProxying(" << redactedUri(uri) << allow_retransmission << ")";
    if (!_videoStream) {
        OnStartProxying(VideoStream::STATUS_FAIL);
        return;
    }
    // The proxy has its own address and settings; nothing from start() is reused here.
    VideoStream::ProxySettings settings;
    settings.allow_retransmission = allow_retransmission;
    const QByteArray address = uri.toUtf8();
    const VideoStream::STATUS status = _videoStream->StartProxying(address.constData(), settings);
    if (status != VideoStream::STATUS_PENDING) {
        OnStartProxying(status);
    }
}

void ExtVideoReceiver::stopProxying()
{
    qCDebug(VideoReceiverLog) << this << ": stopProxying()";
    const VideoStream::STATUS status = _videoStream ? _videoStream->StopProxying() : VideoStream::STATUS_FAIL;
    if (status != VideoStream::STATUS_PENDING) {
        OnStopProxying(status);
    }
}

// On success the start completion precedes streamingChanged(true); on failure the completion is
// the only signal.
void ExtVideoReceiver::OnOpen(int status)
{
    qCDebug(VideoReceiverLog) << this << ": onStartComplete(" << _translate(status) << ")";
    if (status == VideoStream::STATUS_OK) {
        emit onStartComplete(STATUS_OK);
        qCDebug(VideoReceiverLog) << this << ": streamingChanged( true )";
        emit streamingChanged(true);
        // Readings of an earlier stream no longer hold. A connected CustomVideoReceiverUiAdapter
        // drops its valid flag here until new readings come.
        emit spotTemperatureDataAvailable(false);
        return;
    }
    emit onStartComplete(_translate(status));
}

void ExtVideoReceiver::OnClose(int status)
{
    qCDebug(VideoReceiverLog) << this << ": onStopComplete(" << _translate(status) << ")";
    // A stream the library closed on its own (no data within the time-out) has
    // stopped streaming too: the manager hears it, and the next start is not
    // taken for a stream that still runs.
    if (status == VideoStream::STATUS_OK || status == VideoStream::STATUS_TIMEOUT) {
        qCDebug(VideoReceiverLog) << this << ": streamingChanged( false )";
        emit streamingChanged(false);
    }
    // The time-out case continues below: STATUS_TIMEOUT gives streamingChanged(false), then
    // onStopComplete(STATUS_FAIL).
    if (status == VideoStream::STATUS_OK) {
        emit onStopComplete(STATUS_OK);
        return;
    }
    emit onStopComplete(_translate(status));
}

void ExtVideoReceiver::OnStartDecoding(int status)
{
    qCDebug(VideoReceiverLog) << this << ": onStartDecodingComplete(" << _translate(status) << ")";
    if (status == VideoStream::STATUS_OK) {
        emit onStartDecodingComplete(STATUS_OK);
        // Set before decodingChanged, so that a slot reading _decoding agrees with the signal's
        // argument.
        _decoding = true;
        emit decodingChanged(true);
        return;
    }
    emit onStartDecodingComplete(_translate(status));
}

void ExtVideoReceiver::OnStopDecoding(int status)
{
    qCDebug(VideoReceiverLog) << this << ": onStopDecodingComplete(" << _translate(status) << ")";
    // A time-out ends decoding just as a requested stop does, but completes with STATUS_FAIL. The
    // 0 x 0 size tells listeners that there is no picture any more; the stored size is left for
    // startDecoding() to reset.
    if (status == VideoStream::STATUS_OK || status == VideoStream::STATUS_TIMEOUT) {
        qCDebug(VideoReceiverLog) << this << ": videoSizeChanged( 0 x 0 )";
        emit videoSizeChanged(QSize(0, 0));
        _decoding = false;
        emit decodingChanged(false);
    }
    if (status == VideoStream::STATUS_OK) {
        emit onStopDecodingComplete(STATUS_OK);
        return;
    }
    emit onStopDecodingComplete(_translate(status));
}

void ExtVideoReceiver::OnStartRecording(int status)
{
    qCDebug(VideoReceiverLog) << this << ": onStartRecordingComplete(" << _translate(status) << ")";
    const bool done = status == VideoStream::STATUS_OK;
    emit recordingChanged(done);
    // On success the order is recordingChanged(true), recordingStarted, then the completion.
    if (done) {
        emit recordingStarted();
    }
    emit onStartRecordingComplete(_translate(status));
}

void ExtVideoReceiver::OnStopRecording(int status)
{
    qCDebug(VideoReceiverLog) << this << ": onStopRecordingComplete(" << _translate(status) << ")";
    emit recordingChanged(status != VideoStream::STATUS_OK);
    emit onStopRecordingComplete(_translate(status));
}

void ExtVideoReceiver::OnStartProxying(int status)
{
    qCDebug(VideoReceiverLog) << this << ": onStartProxyingComplete(" << _translate(status) << ")";
    emit onStartProxyingComplete(_translate(status));
}

void ExtVideoReceiver::OnStopProxying(int status)
{
    qCDebug(VideoReceiverLog) << this << ": onStopProxyingComplete(" << _translate(status) << ")";
    emit onStopProxyingComplete(_translate(status));
}

void ExtVideoReceiver::OnVideoStreamTimeout()
{
    qCDebug(VideoReceiverLog) << this << ": timeout()";
    emit timeout();
}

// Shares the timeout signal with OnVideoStreamTimeout(), so a slot cannot tell a silent decoder
// from a silent stream.
void ExtVideoReceiver::OnVideoDecoderTimeout()
{
    qCDebug(VideoReceiverLog) << this << ": timeout()";
    emit timeout();
}

void ExtVideoReceiver::OnPipelineError(const QString& pipeline, const QString& text)
{
    qCDebug(VideoReceiverLog) << this << ": pipelineError(" << pipeline << text << ")";
    emit pipelineError(pipeline, text);
}

void ExtVideoReceiver::OnVideoDecoderResolutionChange(int width, int height)
{
    // exchange() stores the new size and returns the old one, which serves only the log. After
    // startDecoding() the old size is 0 x 0, so a first 1280 x 720 logs no previous size; a change
    // to 1920 x 1080 then logs 1280x720. videoSizeChanged is emitted for a repeated size too.
    const int previousWidth = _videoWidth.exchange(width);
    const int previousHeight = _videoHeight.exchange(height);
    if ((previousWidth != 0 || previousHeight != 0) && (previousWidth != width || previousHeight != height)) {
        qCDebug(VideoReceiverLog) << this << ": prevVideoSize(" << previousWidth << "x" << previousHeight << ")";
    }
    qCDebug(VideoReceiverLog) << this << ": videoSizeChanged(" << width << "x" << height << ")";
    emit videoSizeChanged(QSize(width, height));
}

// Queues `call` for the manager's thread and returns at once. The call runs after the stream's
// callback has ended, so it must capture its values by copy, as the handlers below do.
template <class Call>
void ExtVideoReceiver::_forwardMetadata(Call call)
{
    if (!_manager || !_managerObject) {
        return;
    }
    // Handed to the manager's own thread: its values are read there.
    VideoMetadataTarget* target = _manager;
    QPointer<QObject> guard(_managerObject);
    QMetaObject::invokeMethod(
        _managerObject,
        [guard, target, call]() {
            // VideoMetadataTarget is no QObject and cannot be watched itself; the guard on the
            // same object tells whether `target` still exists.
            if (guard) {
                call(target);
            }
        },
        Qt::QueuedConnection);
}

void ExtVideoReceiver::OnTimestamp(unsigned long long timestamp)
{
    _forwardMetadata([timestamp](VideoMetadataTarget* t) { t->setFrameTimestamp(timestamp); });
}

void ExtVideoReceiver::OnFrameId(unsigned short frameId)
{
    _forwardMetadata([frameId](VideoMetadataTarget* t) { t->setFrameId(frameId); });
}

void ExtVideoReceiver::OnHorizontalFieldOfView(double hfov)
{
    qCDebug(VideoReceiverLog) << this << ": setHFOV(" << hfov << ")";
    _forwardMetadata([hfov](VideoMetadataTarget* t) { t->setHFOV(hfov); });
}

void ExtVideoReceiver::OnTrackingCoordinate(double latitude, double longitude, double altitude)
{
    _forwardMetadata([=](VideoMetadataTarget* t) { t->setTrackingCoordinate(latitude, longitude, altitude); });
}

void ExtVideoReceiver::OnTrackingDistance(double distance)
{
    _forwardMetadata([distance](VideoMetadataTarget* t) { t->setTrackingDistance(distance); });
}

void ExtVideoReceiver::OnSpotTemperature(float mean, float deviation, float min, float max)
{
    qCDebug(VideoReceiverLog) << this << ": OnSpotTemperature(" << mean << deviation << min << max << ")";
    // The values go out before the availability signal, which matters to the adapter. If a new
    // stream's readings round to the values already stored, its setters change nothing, and only
    // the last signal raises the flag that OnOpen() lowered.
    emit newSpotTemperatureMeanAvailable(mean);
    emit newSpotTemperatureDeviationAvailable(deviation);
    emit newSpotTemperatureMinAvailable(min);
    emit newSpotTemperatureMaxAvailable(max);
    emit spotTemperatureDataAvailable(true);
}
