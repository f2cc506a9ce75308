/*
 * Lists, as pure virtual calls, the orders and outside estimates that guided actions can send, so
 * that the actions depend on this interface and not on a firmware. Px4VehicleCommands.cpp defines
 * these operations by checking the arguments and passing them to the vehicle layer.
 */
#pragma once

#include "GuidedActions/Utils/GuidedActionsTypes.h"

#include <QGeoCoordinate>

#include <vector>

namespace guided_actions {

// The one way guided actions reach a vehicle. An operation answers whether its
// arguments were acceptable and the request was handed on; it never waits for the
// vehicle's acknowledgement, which arrives later as a command result.
class IVehicleCommands
{
public:
    // Virtual, so that an implementation can be destroyed through a pointer to this interface.
    virtual ~IVehicleCommands() = default;

    virtual Result<void> arm() = 0;
    virtual Result<void> disarm() = 0;
    virtual Result<void> emergencyStop() = 0;
    virtual Result<void> land() = 0;
    virtual Result<void> rtl() = 0;
    virtual Result<void> pause() = 0;
    virtual Result<void> vtolTransitionToAero() = 0;
    virtual Result<void> vtolTransitionToHover() = 0;
    virtual Result<void> altitudeFlightMode() = 0;
    virtual Result<void> startMission() = 0;
    virtual Result<void> landAbort() = 0;
    virtual Result<void> goTo(const QGeoCoordinate& coordinate) = 0;
    // The direction is an argument of its own; the PX4 implementation refuses a negative radius
    // and puts the sign on itself.
    virtual Result<void> orbit(const QGeoCoordinate& centre, double radius, bool clockwise) = 0;
    virtual Result<void> figureEight(const QGeoCoordinate& centre, double majorRadius, double minorRadius,
                                     double azimuth, bool clockwise) = 0;
    virtual Result<void> multiRotorTakeoff(double altitude) = 0;
    virtual Result<void> fixedWingTakeoff(const QGeoCoordinate& coordinate, double altitude) = 0;
    // On PX4 this fails until land approaches for home are set.
    virtual Result<void> vtolTakeoff(const QGeoCoordinate& coordinate, double altitude) = 0;
    virtual Result<void> setLandApproaches(const QGeoCoordinate& home, const std::vector<QGeoCoordinate>& approaches,
                                           double loiterRadius, double backTransitionAltitude) = 0;
    virtual Result<void> poi(const QGeoCoordinate& coordinate) = 0;
    virtual Result<void> changeAltitude(double altitude) = 0;
    virtual Result<void> changeSpeed(double speed) = 0;
    virtual Result<void> externalPositionEstimate(const QGeoCoordinate& coordinate, double processingTime) = 0;
    virtual Result<void> setHomePosition(const QGeoCoordinate& coordinate) = 0;
    // On PX4 the altitude is a height added to the terrain, or to the vehicle's own altitude when
    // no terrain height is usable.
    virtual Result<void> abort(double altitude) = 0;
    virtual Result<void> externalWindEstimate(double speed, double direction) = 0;
    // The PX4 implementation accepts headings from 0 up to but not including 360.
    virtual Result<void> externalAttitudeEstimate(double heading) = 0;
};

} // namespace guided_actions
