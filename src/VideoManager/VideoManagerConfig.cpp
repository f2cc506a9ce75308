// Which address each video channel opens, with which receiver options.

#include "VideoManager.h"

#include "Fact.h"
#include "OrvCameraManager.h"
#include "OrvVideoStreamInfo.h"
#include "SettingsFact.h"
#include "Vehicle.h"
#include "VideoManagerLog.h"
#include "VideoSettings.h"

QString VideoManager::_adjustVideoUri(const QString& scheme, const QString& uri)
{
    // Text without a colon is taken to be a bare port, and the wildcard address listens on all
    // local interfaces.
    if (!uri.contains(QLatin1Char(':'))) {
        return QStringLiteral("%1://0.0.0.0:%2").arg(scheme, uri);
    }
    if (!scheme.isEmpty() && uri.contains(scheme)) {
        return uri;
    }
    return QStringLiteral("%1://%2").arg(scheme, uri);
}

// Stores the address and returns true only if the text differs from the stored one. The receiver
// slot must not be null; _updateSettings() tests it beforehand.
bool VideoManager::_updateVideoUri(unsigned index, const QString& uri)
{
    if (uri == _receivers[index]->_uri) {
        return false;
    }
    _receivers[index]->_uri = uri;
    return true;
}

// Buffer in milliseconds for a stream type, or empty if the type has no preference. Type 0 gives
// 17, type 3 gives 100 and type 1 gives nothing, which lets the caller keep the buffer it has.
std::optional<int> VideoManager::_getRTSPBuffer(int streamType) const
{
    switch (streamType) {
    case 0:
        return 17;
    case 3:
        return 100;
    default:
        return std::nullopt;
    }
}

// Gathers the options, lets an announced camera stream choose buffer and address, and otherwise
// falls back to the address in the user's settings. True means the receiver's options or address
// changed. False means nothing changed, or that settings, index or receiver were unusable.
bool VideoManager::_updateSettings(unsigned index)
{
    if (!_videoSettings) {
        qCWarning(VideoManagerLog) << "_updateSettings" << "Video Settings uninitialized";
        return false;
    }
    if (index > 1) {
        qCWarning(VideoManagerLog) << "Receiver ID out of bounds for video receiver array";
        return false;
    }
    VideoReceiver* receiver = _receivers[index];
    if (!receiver) {
        qCWarning(VideoManagerLog) << "Video Receiver uninitialized";
        return false;
    }

    const bool lowLatency = _videoSettings->lowLatencyMode()->rawValue().toBool();
    const bool softwareDecoder = _videoSettings->useSoftwareDecoder()->rawValue().toBool();
    const bool proxy = _videoSettings->enableVideoProxy()->rawValue().toBool();
    const bool retransmission = _videoSettings->doRetransmission()->rawValue().toBool();
    // Starts as the user's value. The stream's buffer and then the Kestrum value may replace it
    // below, and the last one to apply wins.
    int buffer = _videoSettings->rtspBufferSizeMs()->rawValue().toInt();

    // A stream the vehicle's camera announces decides the channel's address; the
    // buffer follows its type on some vehicles and the radio on others.
    bool carried = false;
    if (OrvCameraManager* cameras = _activeCameraManager()) {
        const bool payloadManaged = _activeVehicle->vector() || _activeVehicle->vav() || _activeVehicle->riraderu();
        const bool sabrel = _activeVehicle->sabrel();
        const bool kestrum = _activeVehicle->isKestrum();
        OrvVideoStreamInfo* info = index == 0 ? cameras->currentStreamInstance() : cameras->thermalStreamInstance();
        QString uri;
        int type = 0;
        if (info) {
            uri = info->uri();
            type = info->type();
            // _lastStreamType starts at 4, outside the types 0 to 3 that have a source below, so
            // the first such stream counts as a change.
            if (type != _lastStreamType[index]) {
                if (payloadManaged) {
                    // A type without a preference leaves the earlier buffer standing. Going
                    // through types 0, 1 and 3 gives 17, still 17, then 100.
                    if (const std::optional<int> typeBuffer = _getRTSPBuffer(type)) {
                        _streamBufferMs[index] = *typeBuffer;
                    }
                    _lastStreamType[index] = type;
                } else if (sabrel) {
                    _lastStreamType[index] = type;
                    _streamBufferMs[index] = 17;
                }
            }
            // Applied on every pass, not just when the type changes, because buffer was read
            // afresh from the user's setting above.
            if (_streamBufferMs[index]) {
                buffer = *_streamBufferMs[index];
            }
            qCDebug(VideoManagerLog) << "_updateSettings"
                                     << (index == 0 ? "Configure primary stream:" : "Configure secondary stream:")
                                     << VideoReceiver::redactedUri(uri);
        }
        auto* bufferFact = qobject_cast<SettingsFact*>(_videoSettings->rtspBufferSizeMs());
        // This runs after the stream's buffer so that it replaces it, but a value the user has
        // overridden himself prevents it. If the cast yields null, that counts as no override.
        if ((!bufferFact || !bufferFact->userOverride()) && kestrum) {
            buffer = 350;
            qCDebug(VideoManagerLog) << "_updateSettings" << "Detected Kestrum radio. Overriding video stream buffer to"
                                     << 350 << "ms";
        }
        if (info) {
            receiver->_multicastInterface = info->networkInterface();
            if (payloadManaged) {
                emit requestProtocols();
            }
        }
        // The comparison has to come before the assignments below; afterwards the old and new
        // values would be equal and no change would be seen.
        bool changed = true;
        if (unsigned(buffer) == receiver->_rtspBufferMs && lowLatency == receiver->_lowLatency &&
            softwareDecoder == receiver->_useSoftwareDecoder && proxy == receiver->_enableVideoProxy) {
            changed = retransmission != receiver->_doRetransmission;
        }
        // The buffer chosen here is the receiver's; the user's setting keeps his own value.
        receiver->_rtspBufferMs = unsigned(buffer);
        receiver->_lowLatency = lowLatency;
        receiver->_useSoftwareDecoder = softwareDecoder;
        receiver->_enableVideoProxy = proxy;
        receiver->_doRetransmission = retransmission;

        if (info) {
            // Indexed by stream type, so the order of the entries matters. The range test on type
            // below keeps the index within the four entries.
            static const char* const sources[4] = {VideoSettings::videoSourceRTSP, VideoSettings::videoSourceUDPH264,
                                                   VideoSettings::videoSourceTCP, VideoSettings::videoSourceMPEGTS};
            QString stored = uri;
            if (type == VIDEO_STREAM_TYPE_RTPUDP) {
                stored = _adjustVideoUri(QStringLiteral("udp"), uri);
            } else if (type == VIDEO_STREAM_TYPE_MPEG_TS_H264) {
                stored = _adjustVideoUri(QStringLiteral("mpegts"), uri);
            }
            // _updateVideoUri() stands first on purpose: with changed on the left, a true value
            // would skip the call and the new address would not be stored.
            const bool result = _updateVideoUri(index, stored) || changed;
            if (index == 0 && result && type >= 0 && type <= 3) {
                // The user's video source follows the camera's stream; the channel is
                // restarted by the caller, not by the change itself.
                const bool wasConfiguring = _configuring;
                _configuring = true;
                _videoSettings->videoSource()->setRawValue(QString::fromLatin1(sources[type]));
                // Puts back the earlier value instead of false, so a caller that had already set
                // the flag keeps it set.
                _configuring = wasConfiguring;
            }
            return result;
        }
        // The options are already in the receiver by now, so the comparison below finds them
        // equal. This carries the earlier finding over to it.
        carried = changed;
    }

    bool result = true;
    if (unsigned(buffer) == receiver->_rtspBufferMs && lowLatency == receiver->_lowLatency) {
        result = softwareDecoder != receiver->_useSoftwareDecoder || carried;
    }
    receiver->_rtspBufferMs = unsigned(buffer);
    receiver->_lowLatency = lowLatency;
    receiver->_useSoftwareDecoder = softwareDecoder;

    // The settings hold no address for the thermal channel. Without an announced stream it keeps
    // the address it had.
    if (index == 1) {
        return result;
    }

    const QString source = _videoSettings->videoSource()->rawValue().toString();
    const QString port = QString::number(_videoSettings->udpPort()->rawValue().toInt());
    QString uri;
    if (source == QLatin1String(VideoSettings::videoSourceUDPH264)) {
        uri = QStringLiteral("udp://0.0.0.0:%1").arg(port);
    } else if (source == QLatin1String(VideoSettings::videoSourceUDPH265)) {
        uri = QStringLiteral("udp265://0.0.0.0:%1").arg(port);
    } else if (source == QLatin1String(VideoSettings::videoSourceMPEGTS)) {
        uri = QStringLiteral("mpegts://0.0.0.0:%1").arg(port);
    } else if (source == QLatin1String(VideoSettings::videoSourceRTSP)) {
        uri = _videoSettings->rtspUrl()->rawValue().toString();
    } else if (source == QLatin1String(VideoSettings::videoSourceTCP)) {
        uri = QStringLiteral("tcp://%1").arg(_videoSettings->tcpUrl()->rawValue().toString());
    } else {
        qCInfo(VideoManagerLog) << "_updateSettings" << "Unknown video source from settings " << source;
        // The old address stays in place, and the result reports only a change of options.
        return result;
    }
    return _updateVideoUri(0, uri) || result;
}
