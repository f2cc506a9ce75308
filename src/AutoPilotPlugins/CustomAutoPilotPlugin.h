#pragma once

#include "PX4AutoPilotPlugin.h"

// The setup plugin of this build's PX4 vehicles: firmware upgrade, optical flow,
// and, while the advanced interface is shown, flight modes, power, UAVCAN, actuators
// or motors, flight behaviour and camera; ADS-B out on the models that carry it.
// Production vehicles (identity target "production") get no firmware, UAVCAN or
// flight-behaviour page. The list is built again when the advanced interface is
// switched or the target changes.
class CustomAutoPilotPlugin : public PX4AutoPilotPlugin
{
    Q_OBJECT

public:
    CustomAutoPilotPlugin(Vehicle* vehicle, QObject* parent);

    const QVariantList& vehicleComponents() override;
    void resetVehicleComponents() override;

    QString vehicleTarget() const { return _vehicleTarget; }
    // The target of the vehicle's identity record; a change rebuilds the list.
    void setVehicleTarget(const QString& target);

private slots:
    void _advancedChanged(bool advanced);
    void _resetComponentsHandler();

private:
    bool _isProduction() const { return _vehicleTarget == QLatin1String("production"); }

    QString _vehicleTarget;
};
