#pragma once

#include <QVariantList>

#include "FactPanelController.h"
#include "Vehicle.h"

// The live state of the flight-mode page: the vehicle's RC channel values and the mode
// position (1 to 6) the mode channel selects, from its calibration parameters.
class PX4SimpleFlightModesController : public FactPanelController
{
    Q_OBJECT
    Q_PROPERTY(int          activeFlightMode READ activeFlightMode NOTIFY activeFlightModeChanged)
    Q_PROPERTY(int          channelCount     READ channelCount     CONSTANT)
    Q_PROPERTY(QVariantList rcChannelValues  READ rcChannelValues  WRITE setRcChannelValues NOTIFY rcChannelValuesChanged)

public:
    PX4SimpleFlightModesController();

    int          activeFlightMode() const   { return _activeFlightMode; }
    int          channelCount() const       { return Vehicle::cMaxRcChannels; }
    QVariantList rcChannelValues() const    { return _rcChannelValues; }
    void         setRcChannelValues(const QVariantList& values);

signals:
    void activeFlightModeChanged(int activeFlightMode);
    void channelOptionEnabledChanged();
    void rcChannelValuesChanged();

private slots:
    void _rcChannelsChanged(int channelCount, int pwmValues[Vehicle::cMaxRcChannels]);

private:
    int          _activeFlightMode = 0;
    QVariantList _rcChannelValues;
};
