#pragma once

#include "IVehicleCommands.h"

#include <QObject>
#include <QSharedPointer>

class Vehicle;


namespace guided_actions {

// The command port of one PX4 vehicle: each operation checks its arguments and hands
// the request to the vehicle, its firmware plugin, its managers or the command queue.
// A request the vehicle layer refuses to send (a position it does not know, a
// duplicate of a command still waiting) is reported as a failure, so that an action
// never counts as executed when nothing went out.
class Px4VehicleCommands : public IVehicleCommands, public QObject
{
public:
    static Result<QSharedPointer<Px4VehicleCommands>> createShared(Vehicle* vehicle);

    explicit Px4VehicleCommands(Vehicle* vehicle);

    Result<void> arm() override;
    Result<void> disarm() override;
    Result<void> emergencyStop() override;
    Result<void> land() override;
    Result<void> rtl() override;
    Result<void> pause() override;
    Result<void> vtolTransitionToAero() override;
    Result<void> vtolTransitionToHover() override;
    Result<void> altitudeFlightMode() override;
    Result<void> startMission() override;
    Result<void> landAbort() override;
    Result<void> goTo(const QGeoCoordinate& coordinate) override;
    Result<void> orbit(const QGeoCoordinate& centre, double radius, bool clockwise) override;
    Result<void> figureEight(const QGeoCoordinate& centre, double majorRadius, double minorRadius, double azimuth,
                             bool clockwise) override;
    Result<void> multiRotorTakeoff(double altitude) override;
    Result<void> fixedWingTakeoff(const QGeoCoordinate& coordinate, double altitude) override;
    Result<void> vtolTakeoff(const QGeoCoordinate& coordinate, double altitude) override;
    Result<void> setLandApproaches(const QGeoCoordinate& home, const std::vector<QGeoCoordinate>& approaches,
                                   double loiterRadius, double backTransitionAltitude) override;
    Result<void> poi(const QGeoCoordinate& coordinate) override;
    Result<void> changeAltitude(double altitude) override;
    Result<void> changeSpeed(double speed) override;
    Result<void> externalPositionEstimate(const QGeoCoordinate& coordinate, double processingTime) override;
    Result<void> setHomePosition(const QGeoCoordinate& coordinate) override;
    Result<void> abort(double altitude) override;
    Result<void> externalWindEstimate(double speed, double direction) override;
    Result<void> externalAttitudeEstimate(double heading) override;

private:
    Vehicle* const _vehicle;
};

} // namespace guided_actions
