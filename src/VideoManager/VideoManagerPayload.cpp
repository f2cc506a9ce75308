// The vehicle's payload manager: on and off, its state, and the stream protocol.

#include "VideoManager.h"

#include "OrvCameraManager.h"
#include "OrvVideoStreamInfo.h"
#include "VideoManagerLog.h"

// From stream type to the name offered in the user interface. Types missing here are logged by
// onGetProtocolsResponse() but not offered.
const QMap<int, QString> VideoManager::protocolTypeToString = {
    {VIDEO_STREAM_TYPE_RTSP, QStringLiteral("RTSP/RTP")},
    {VIDEO_STREAM_TYPE_RTPUDP, QStringLiteral("RTP")},
    {VIDEO_STREAM_TYPE_TCP_MPEG, QStringLiteral("TCP-MPEG")},
    {VIDEO_STREAM_TYPE_MPEG_TS_H264, QStringLiteral("MPEG-TS")},
};

// The reverse of the map above; change both together. A name found only in the first would be
// offered and then refused by setVideoStream().
const QMap<QString, int> VideoManager::protocolStringToType = {
    {QStringLiteral("RTSP/RTP"), VIDEO_STREAM_TYPE_RTSP},
    {QStringLiteral("RTP"), VIDEO_STREAM_TYPE_RTPUDP},
    {QStringLiteral("TCP-MPEG"), VIDEO_STREAM_TYPE_TCP_MPEG},
    {QStringLiteral("MPEG-TS"), VIDEO_STREAM_TYPE_MPEG_TS_H264},
};

// Emits even if the value stays the same, so several answers in a row each notify QML.
void VideoManager::_setQueryInProgress(bool inProgress)
{
    _queryInProgress = inProgress;
    emit queryInProgressChanged();
}

// Chooses start or stop from the last reported state. That state is not flipped here; it changes
// when onStatusResponse() reports it.
void VideoManager::togglePayloadManagerOnOff()
{
    qCInfo(VideoManagerLog) << "togglePayloadManagerOnOff" << "turning payload manager "
                            << (_payloadManagerRunning ? "off" : "on");
    // Set before the request goes out. A directly connected slot could answer during the emit, and
    // setting the flag afterwards would leave it on with no answer to come.
    _setQueryInProgress(true);
    if (_payloadManagerRunning) {
        emit requestStop();
    } else {
        emit requestStart();
    }
}

void VideoManager::requestPayloadManagerStatus()
{
    emit requestStatus();
}

void VideoManager::requestProtocolOptions()
{
    emit requestProtocols();
}

// The name has to match a map key exactly: "RTP" asks for VIDEO_STREAM_TYPE_RTPUDP, while "rtp" is
// refused.
void VideoManager::setVideoStream(const QString& streamType)
{
    if (!protocolStringToType.contains(streamType)) {
        // Nothing is asked of the service, so no answer would end the wait.
        qCInfo(VideoManagerLog) << "setVideoStream" << "stream type not recognised " << streamType;
        return;
    }
    _setQueryInProgress(true);
    emit requestSetProtocol(static_cast<VIDEO_STREAM_TYPE>(protocolStringToType.value(streamType)));
}

void VideoManager::onStatusResponse(IPayloadManagerAPI::PAYLOAD_STATUS status)
{
    qCInfo(VideoManagerLog) << "onStatusResponse" << "status is" << status;
    if (status == IPayloadManagerAPI::PAYLOAD_STATUS::STATUS_ERROR) {
        qCWarning(VideoManagerLog) << "onStatusResponse" << "payload status error";
    }
    // Every status other than running, an error included, counts as off, so the next toggle asks
    // for a start.
    const bool running = status == IPayloadManagerAPI::PAYLOAD_STATUS::STATUS_RUNNING;
    if (running != _payloadManagerRunning) {
        _payloadManagerRunning = running;
        emit payloadManagerRunningChanged();
    }
    _setQueryInProgress(false);
}

// A failed query is logged and then handled like any other answer, so the list follows whatever
// set came with it and the wait still ends.
void VideoManager::onGetProtocolsResponse(const QSet<VIDEO_STREAM_TYPE>& protocols, bool success)
{
    if (!success) {
        qCWarning(VideoManagerLog) << "onGetProtocolsResponse" << "failed to query protocols";
    }
    QStringList names;
    QList<int> values;
    // QSet has no fixed order, so the order of the names, and with it the meaning of an index, may
    // differ between answers.
    for (VIDEO_STREAM_TYPE type : protocols) {
        values << int(type);
        if (protocolTypeToString.contains(int(type))) {
            names << protocolTypeToString.value(int(type));
        }
    }
    qCInfo(VideoManagerLog) << "onGetProtocolsResponse" << "available protocols" << values;
    if (names != _availableProtocols) {
        _availableProtocols = names;
        emit availableProtocolsChanged();
    }
    // Must follow the list update, because the index is looked up in the new list.
    _updateSelectedIndex();
    _setQueryInProgress(false);
}

// The answer does not say which protocol is in force, so the selection is read again from the
// camera's current stream.
void VideoManager::onSetProtocolResponse(bool success)
{
    if (!success) {
        qCWarning(VideoManagerLog) << "onSetProtocolResponse" << "failed to set protocol";
    }
    _updateSelectedIndex();
    _setQueryInProgress(false);
}

// Finds the camera's current protocol in the offered list. Each early return keeps the previous
// selection.
void VideoManager::_updateSelectedIndex()
{
    OrvCameraManager* cameras = _activeCameraManager();
    if (!cameras) {
        qCInfo(VideoManagerLog) << "no vehicle or camera available to query";
        return;
    }
    OrvVideoStreamInfo* stream = cameras->currentStreamInstance();
    if (!stream) {
        qCInfo(VideoManagerLog) << "no camera stream available to query";
        return;
    }
    const int type = stream->type();
    if (!PayloadManagerAPI::checkEnumRange(type)) {
        qCWarning(VideoManagerLog) << "stream info type is not a valid enum";
        return;
    }
    if (!protocolTypeToString.contains(type)) {
        qCWarning(VideoManagerLog) << "cannot map selected protocol enum to frontend value";
        return;
    }
    // indexOf() gives -1 for a protocol that is not offered. With the list "RTP", "RTSP/RTP" and
    // an RTSP stream the index is 1.
    const int index = _availableProtocols.indexOf(protocolTypeToString.value(type));
    qCDebug(VideoManagerLog) << "_updateSelectedIndex" << "current protocol is " << index;
    if (index != _currentProtocol) {
        _currentProtocol = index;
        emit currentProtocolChanged();
    }
}
