/*
 * Ties telemetry to arming: it starts when the vehicle arms and stops when it disarms, with the
 * actual work left to the subclass.
 */
#include "AirspaceVehicleManager.h"

#include "AirspaceManager.h"
#include "Vehicle.h"

AirspaceVehicleManager::AirspaceVehicleManager(QObject* parent, Vehicle& vehicle)
    : QObject(parent)
    , _vehicle(vehicle)
{
    qCDebug(AirspaceManagementLog) << "Instatiating AirspaceVehicleManager";
    connect(&_vehicle, &Vehicle::armedChanged, this, &AirspaceVehicleManager::_vehicleArmedChanged);
    connect(&_vehicle, &Vehicle::mavlinkMessageReceived, this, &AirspaceVehicleManager::vehicleMavlinkMessageReceived);
}

void AirspaceVehicleManager::_vehicleArmedChanged(bool armed)
{
    if (armed) {
        qCDebug(AirspaceManagementLog) << "Starting telemetry";
        startTelemetryStream();
        // Remembered until disarming, as the vehicle may have left mission mode by then.
        _missionModeAtArming = _vehicle.flightMode() == _vehicle.missionFlightMode();
    } else {
        qCDebug(AirspaceManagementLog) << "Stopping telemetry";
        stopTelemetryStream();
        // Mission mode at either moment ends the flight; with neither, only telemetry stops.
        if (_missionModeAtArming || _vehicle.flightMode() == _vehicle.missionFlightMode()) {
            endFlight();
        }
    }
}
