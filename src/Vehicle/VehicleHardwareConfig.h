#pragma once

#include <QObject>

class MAVLinkProtocol;
class Vehicle;

// Set-up commands of a vehicle: preflight calibrations, bus configuration and receiver
// pairing.
class VehicleHardwareConfig : public QObject
{
    Q_OBJECT

public:
    enum StartCalibrationType {
        CalibrationRadio = 0,
        CalibrationGyro,
        CalibrationMag,
        CalibrationParam6,
        CalibrationAccel,
        CalibrationLevel,
        CalibrationPressure,
        CalibrationEsc,
        CalibrationCopyTrims,
        CalibrationParam7,
        CalibrationParam6Alternate,
    };
    enum StartBusConfigType { BusConfigStart = 0, BusConfigCancel };

    explicit VehicleHardwareConfig(Vehicle* vehicle);

    // Sent once on the priority link, without waiting for an acknowledgement; nothing
    // is sent while the vehicle has no priority link.
    void startCalibration(StartCalibrationType type);
    void stopCalibration();
    void startBusConfig(StartBusConfigType type);
    void stopBusConfig();
    void pairRX(int rxType, int rxSubType);

private:
    Vehicle*            _vehicle;
    MAVLinkProtocol*    _mavlink;
};
