// Which address each video channel opens, with which receiver options.

#include "VideoManager.h"

#include "Fact.h"
#include "VideoManagerLog.h"
#include "VideoSettings.h"

QString VideoManager::_adjustVideoUri(const QString& scheme, const QString& uri)
{
    if (!uri.contains(QLatin1Char(':'))) {
        return QStringLiteral("%1://0.0.0.0:%2").arg(scheme, uri);
    }
    if (!scheme.isEmpty() && uri.contains(scheme)) {
        return uri;
    }
    return QStringLiteral("%1://%2").arg(scheme, uri);
}

bool VideoManager::_updateVideoUri(unsigned index, const QString& uri)
{
    if (uri == _receivers[index]->_uri) {
        return false;
    }
    _receivers[index]->_uri = uri;
    return true;
}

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
    const int buffer = _videoSettings->rtspBufferSizeMs()->rawValue().toInt();

    // Streams announced by the vehicle's cameras (their address, type and buffer)
    // come with the camera manager; until then the user's settings decide.
    const bool carried = false;

    bool result = true;
    if (unsigned(buffer) == receiver->_rtspBufferMs && lowLatency == receiver->_lowLatency) {
        result = softwareDecoder != receiver->_useSoftwareDecoder || carried;
    }
    receiver->_rtspBufferMs = unsigned(buffer);
    receiver->_lowLatency = lowLatency;
    receiver->_useSoftwareDecoder = softwareDecoder;
    // The setting holds the buffer chosen; the user's own value is written back
    // unchanged, so his choice stays his.
    if (_videoSettings->rtspBufferSizeMs()->rawValue().toInt() != buffer) {
        _videoSettings->rtspBufferSizeMs()->setRawValue(buffer);
    }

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
        return result;
    }
    return _updateVideoUri(0, uri) || result;
}
