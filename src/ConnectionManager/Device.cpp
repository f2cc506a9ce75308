/*
 * Stores one remote's state and tells listeners about it; the connection state and the driver list
 * signal on each call, the other setters on a real change.
 */
#include "Device.h"

Device::Device(QObject* parent, const QString& name, ConnectionState state)
    : QObject(parent)
    , _name(name)
    , _state(state)
{
}

void Device::setConnectionState(ConnectionState state)
{
    _state = state;
    emit connectionStateChanged();
}

void Device::setVideoStreamingDriverID(uint id)
{
    if (!_videoStreamingDriverId || *_videoStreamingDriverId != id) {
        _videoStreamingDriverId = id;
        emit videoStreamingDriverIDChanged(_name);
    }
}

void Device::setVideoEnabled(bool enabled)
{
    if (_videoEnabled != enabled) {
        _videoEnabled = enabled;
        emit videoEnabledChanged(_name);
    }
}

void Device::setCanConnect(bool canConnect)
{
    if (_canConnect != canConnect) {
        _canConnect = canConnect;
        emit canConnectChanged();
    }
}

void Device::setConnectedDriverIDList(const QList<uint>& ids)
{
    _connectedDriverIds = ids;
    // With ids 4 and 7, a choice of 9 becomes 4 and a choice of 7 stays. An empty list keeps the
    // old choice for a later reconnect.
    if (!ids.isEmpty() && (!_videoStreamingDriverId || !ids.contains(*_videoStreamingDriverId))) {
        _videoStreamingDriverId = ids.first();
    }
    emit connectedDriverIDListChanged();
}
