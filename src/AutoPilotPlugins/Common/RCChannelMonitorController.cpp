/*
 * Forwards RC channel values from the vehicle in `_vehicle` and keeps its signal connection on
 * that vehicle alone. `_monitored` remembers which vehicle is connected, so that _followVehicle
 * can release it when the active one changes.
 */
#include "RCChannelMonitorController.h"

RCChannelMonitorController::RCChannelMonitorController()
{
    // A vehicle may already be active, in which case no vehicleChanged would announce it.
    _followVehicle();
    connect(this, &FactPanelController::vehicleChanged, this, &RCChannelMonitorController::_followVehicle);
}

void RCChannelMonitorController::_followVehicle()
{
    // Without this, a repeated signal would connect the same vehicle twice and double each value.
    if (_monitored == _vehicle) {
        return;
    }
    if (_monitored) {
        disconnect(_monitored.data(), &Vehicle::rcChannelsChanged, this, &RCChannelMonitorController::_rcChannelsChanged);
    }
    _monitored = _vehicle;
    if (_monitored) {
        connect(_monitored.data(), &Vehicle::rcChannelsChanged, this, &RCChannelMonitorController::_rcChannelsChanged);
    }
    // The new vehicle's channels are not known until it reports them.
    if (_channelCount != 0) {
        _channelCount = 0;
        emit channelCountChanged(0);
    }
}

void RCChannelMonitorController::_rcChannelsChanged(int channelCount, int pwmValues[Vehicle::cMaxRcChannels])
{
    if (channelCount != _channelCount) {
        _channelCount = channelCount;
        emit channelCountChanged(channelCount);
    }
    // The limit applies to the values, not to the count: if 16 channels are reported and
    // px4Firmware() is false, channelCount is 16 but only channels 0 to 13 are passed on. Entries
    // of -1 are skipped.
    const int limit = _vehicle && _vehicle->px4Firmware() ? Vehicle::cMaxRcChannels : 14;
    for (int channel = 0; channel < qMin(channelCount, limit); channel++) {
        if (pwmValues[channel] != -1) {
            emit channelRCValueChanged(channel, pwmValues[channel]);
        }
    }
}
