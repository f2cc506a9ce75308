#include "RCChannelMonitorController.h"

RCChannelMonitorController::RCChannelMonitorController()
{
    if (_vehicle) {
        connect(_vehicle, &Vehicle::rcChannelsChanged, this, &RCChannelMonitorController::_rcChannelsChanged);
    }
}

void RCChannelMonitorController::_rcChannelsChanged(int channelCount, int pwmValues[Vehicle::cMaxRcChannels])
{
    if (channelCount != _channelCount) {
        _channelCount = channelCount;
        emit channelCountChanged(channelCount);
    }
    const int limit = _vehicle && _vehicle->px4Firmware() ? Vehicle::cMaxRcChannels : 14;
    for (int channel = 0; channel < qMin(channelCount, limit); channel++) {
        if (pwmValues[channel] != -1) {
            emit channelRCValueChanged(channel, pwmValues[channel]);
        }
    }
}
