#pragma once

#include <QGeoCoordinate>
#include <QObject>

#include "MAVLinkLib.h"

class Vehicle;

// A provider's work for one vehicle: telemetry to the service while armed, ending
// the flight, and traffic alerts for the vehicle.
class AirspaceVehicleManager : public QObject
{
    Q_OBJECT

public:
    AirspaceVehicleManager(QObject* parent, Vehicle& vehicle);

    virtual void startTelemetryStream() = 0;
    virtual void stopTelemetryStream() = 0;
    virtual bool isTelemetryStreaming() = 0;

public slots:
    virtual void endFlight() = 0;

signals:
    void trafficUpdate(bool alert, QString traffic_id, QString vehicle_id, QGeoCoordinate location, float heading);
    void flightPermitStatusChanged();

protected slots:
    virtual void vehicleMavlinkMessageReceived(const mavlink_message_t& message) = 0;

protected:
    Vehicle& _vehicle;

private slots:
    void _vehicleArmedChanged(bool armed);

private:
    bool _missionModeAtArming = false;
};
