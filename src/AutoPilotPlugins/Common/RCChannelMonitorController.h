#pragma once

#include <QPointer>

#include "FactPanelController.h"
#include "Vehicle.h"

// Passes the active vehicle's RC input values on, channel by channel, for the channel
// monitor; a change of the active vehicle moves it to the new one.
class RCChannelMonitorController : public FactPanelController
{
    Q_OBJECT
    Q_PROPERTY(int channelCount READ channelCount NOTIFY channelCountChanged)

public:
    RCChannelMonitorController();

    int channelCount() const { return _channelCount; }

signals:
    void channelCountChanged(int channelCount);
    void channelRCValueChanged(int channel, int rcValue);

private slots:
    void _rcChannelsChanged(int channelCount, int pwmValues[Vehicle::cMaxRcChannels]);
    void _followVehicle();

private:
    int                 _channelCount = 0;
    QPointer<Vehicle>   _monitored;
};
