/*
 * Turns guided actions into calls on the vehicle layer, by three routes: methods of Vehicle and
 * its managers, guided-mode calls of the firmware plugin, and MAVLink commands built here as
 * payloads. Arguments that are checked are checked before anything is sent, so a refused request
 * leaves the vehicle untouched. Where the layer below answers with a bool, handedOn turns it into
 * a Result; where it answers nothing, success means just that the call was made. The vehicle
 * pointer is used without a null check, which createShared has to rule out first.
 */
#include "Px4VehicleCommands.h"

#include "FirmwarePlugin.h"
#include "GimbalManager.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "MAVLinkProtocol.h"
#include "RallyPointManager.h"
#include "SafePointLandApproaches.h"
#include "Vehicle.h"

#include <cmath>
#include <limits>

namespace guided_actions {

namespace {

// MAVLink uses NaN in a float parameter for a value that is not given.
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
// In metres, the unit of atDistanceAndAzimuth: how far ahead of the vehicle abort() puts its
// target.
constexpr double kAbortDistance = 2000.0;
constexpr double kLandAbortClimbOut = 50.0;

// What the vehicle layer answered: false means it sent nothing (it did not know the
// vehicle's position, or the same command still waits for its answer).
Result<void> handedOn(bool sent)
{
    if (!sent) {
        return fail(Error::Code::ActionNotReady);
    }
    return {};
}

// Tells whether the vehicle announced COMMAND_INT, which carries latitude and longitude as scaled
// integers. The payloads built below use it to choose between that and the long form.
bool commandIntAnnounced(const Vehicle* vehicle)
{
    return vehicle->capabilityBits() & MAV_PROTOCOL_CAPABILITY_COMMAND_INT;
}

// Stricter than isValid() about altitude: a coordinate with latitude and longitude alone is valid
// for Qt, but its altitude is NaN and it is caught here.
bool coordinateHasNan(const QGeoCoordinate& coordinate)
{
    return std::isnan(coordinate.latitude()) || std::isnan(coordinate.longitude()) || std::isnan(coordinate.altitude());
}

} // namespace

// The null check for the whole class is here; the constructor stores the pointer as it is, and the
// operations use it directly.
Result<QSharedPointer<Px4VehicleCommands>> Px4VehicleCommands::createShared(Vehicle* vehicle)
{
    if (!vehicle) {
        return fail(Error::Code::VehicleIsNull);
    }
    return QSharedPointer<Px4VehicleCommands>(new Px4VehicleCommands(vehicle));
}

Px4VehicleCommands::Px4VehicleCommands(Vehicle* vehicle) : _vehicle(vehicle) {}

Result<void> Px4VehicleCommands::arm()
{
    // Nothing comes back from this call, so the success below does not say that the vehicle is
    // armed.
    _vehicle->setArmed(true);
    return {};
}

Result<void> Px4VehicleCommands::disarm()
{
    _vehicle->setArmed(false);
    return {};
}

Result<void> Px4VehicleCommands::emergencyStop()
{
    _vehicle->emergencyStop();
    return {};
}

Result<void> Px4VehicleCommands::land()
{
    // The plugin's answer matters here: false becomes ActionNotReady, so the caller learns that
    // nothing was sent.
    return handedOn(_vehicle->firmwarePlugin()->guidedModeLand(_vehicle));
}

Result<void> Px4VehicleCommands::rtl()
{
    return handedOn(_vehicle->firmwarePlugin()->guidedModeRTL(_vehicle, false));
}

Result<void> Px4VehicleCommands::pause()
{
    return handedOn(_vehicle->firmwarePlugin()->pauseVehicle(_vehicle));
}

Result<void> Px4VehicleCommands::vtolTransitionToAero()
{
    _vehicle->setVtolInFwdFlight(true);
    return {};
}

Result<void> Px4VehicleCommands::vtolTransitionToHover()
{
    _vehicle->setVtolInFwdFlight(false);
    return {};
}

Result<void> Px4VehicleCommands::altitudeFlightMode()
{
    // The mode's name is asked from the vehicle and not written here, so it fits the firmware in
    // use.
    _vehicle->setFlightMode(_vehicle->altitudeFlightMode());
    return {};
}

Result<void> Px4VehicleCommands::startMission()
{
    _vehicle->startMission();
    return {};
}

Result<void> Px4VehicleCommands::landAbort()
{
    _vehicle->abortLanding(kLandAbortClimbOut);
    return {};
}

Result<void> Px4VehicleCommands::goTo(const QGeoCoordinate& coordinate)
{
    return handedOn(_vehicle->firmwarePlugin()->guidedModeGotoLocation(_vehicle, coordinate));
}

// Accepts a radius of zero or more, with the direction apart from it. Refuses a negative or NaN
// radius before a payload is built.
Result<void> Px4VehicleCommands::orbit(const QGeoCoordinate& centre, double radius, bool clockwise)
{
    if (radius < 0 || std::isnan(radius)) {
        qCWarning(GuidedActionsLog) << "orbit" << "Invalid radius:" << centre << radius;
        return fail(Error::Code::InvalidActionData);
    }
    MAVLinkProtocol::CommandPayload payload(_vehicle, MAV_CMD_DO_ORBIT);
    payload.commandInt = commandIntAnnounced(_vehicle);
    // The sign carries the direction: a radius of 80 goes out as 80 clockwise and as -80
    // counter-clockwise. This is why a negative input is refused above; it would turn the
    // direction round.
    payload.param1 = static_cast<float>(clockwise ? radius : -radius);
    // The tangential speed is not given, which leaves it to the vehicle.
    payload.param2 = kNaNf;
    payload.param3 = 5.0f;
    payload.param4 = 0;
    payload.param5 = centre.latitude();
    payload.param6 = centre.longitude();
    payload.param7 = static_cast<float>(centre.altitude());
    return handedOn(_vehicle->sendMavCommand(payload));
}

Result<void> Px4VehicleCommands::figureEight(const QGeoCoordinate& centre, double majorRadius, double minorRadius,
                                             double azimuth, bool clockwise)
{
    // Written as !(x >= 0) so that NaN is refused along with negative radii, since any comparison
    // with NaN is false. The centre needs an altitude too, because that is sent as param7.
    if (coordinateHasNan(centre) || !(majorRadius >= 0) || !(minorRadius >= 0) || std::isnan(azimuth)) {
        qCWarning(GuidedActionsLog) << "figureEight" << "Invalid arguments:" << centre << majorRadius << minorRadius
                                    << azimuth;
        return fail(Error::Code::InvalidActionData);
    }
    MAVLinkProtocol::CommandPayload payload(_vehicle, MAV_CMD_DO_FIGURE_EIGHT);
    payload.commandInt = commandIntAnnounced(_vehicle);
    payload.showError = true;
    // Both radii take the sign of the direction: 150 and 50 counter-clockwise go out as -150 and
    // -50.
    payload.param1 = static_cast<float>(clockwise ? majorRadius : -majorRadius);
    payload.param2 = static_cast<float>(minorRadius * (clockwise ? 1.0 : -1.0));
    payload.param3 = kNaNf;
    payload.param4 = static_cast<float>(azimuth);
    payload.param5 = centre.latitude();
    payload.param6 = centre.longitude();
    payload.param7 = static_cast<float>(centre.altitude());
    return handedOn(_vehicle->sendMavCommand(payload));
}

Result<void> Px4VehicleCommands::multiRotorTakeoff(double altitude)
{
    if (std::isnan(altitude)) {
        qCWarning(GuidedActionsLog) << "multiRotorTakeoff" << "Invalid argument:" << altitude;
        return fail(Error::Code::InvalidActionData);
    }
    // NaN for latitude and longitude tells the plugin that no takeoff position was chosen, unlike
    // in fixedWingTakeoff, which passes one.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return handedOn(_vehicle->firmwarePlugin()->guidedModeTakeoff(_vehicle, altitude, nan, nan));
}

Result<void> Px4VehicleCommands::fixedWingTakeoff(const QGeoCoordinate& coordinate, double altitude)
{
    // isValid() checks latitude and longitude only, so a coordinate without altitude passes; the
    // height comes from the separate argument.
    if (!coordinate.isValid() || std::isnan(altitude)) {
        qCWarning(GuidedActionsLog) << "fixedWingTakeoff" << "Invalid arguments:" << coordinate << altitude;
        return fail(Error::Code::InvalidActionData);
    }
    return handedOn(_vehicle->firmwarePlugin()->guidedModeTakeoff(_vehicle, altitude, coordinate.latitude(),
                                                                  coordinate.longitude()));
}

// Needs land approaches for home before takeoff, so setLandApproaches has to have taken effect
// first.
Result<void> Px4VehicleCommands::vtolTakeoff(const QGeoCoordinate& coordinate, double altitude)
{
    if (!coordinate.isValid() || std::isnan(altitude)) {
        qCWarning(GuidedActionsLog) << "vtolTakeoff" << "Invalid arguments:" << coordinate << altitude;
        return fail(Error::Code::InvalidActionData);
    }
    const SafePointLandApproaches* approaches = _vehicle->homeLandApproaches();
    // Approaches that exist but have no clear sector count as not set.
    if (!approaches || approaches->getNumClearSectors() == 0) {
        qCCritical(GuidedActionsLog) << "vtolTakeoff" << "no home land approaches set";
        return fail(Error::Code::NoHomeLandApproachesSet);
    }
    return handedOn(_vehicle->firmwarePlugin()->guidedModeVtolTakeoff(_vehicle, altitude, coordinate.latitude(),
                                                                      coordinate.longitude()));
}

// Checks the home, both numbers and the whole list before sending, so one bad approach stops the
// request and no partial set goes out. An empty list passes these checks and is handed on.
Result<void> Px4VehicleCommands::setLandApproaches(const QGeoCoordinate& home,
                                                   const std::vector<QGeoCoordinate>& approaches, double loiterRadius,
                                                   double backTransitionAltitude)
{
    if (!home.isValid() || std::isnan(loiterRadius) || std::isnan(backTransitionAltitude)) {
        qCWarning(GuidedActionsLog) << "setLandApproaches" << "Invalid argument:" << backTransitionAltitude;
        return fail(Error::Code::InvalidActionData);
    }
    for (const QGeoCoordinate& approach : approaches) {
        if (!approach.isValid()) {
            qCWarning(GuidedActionsLog) << "setLandApproaches" << "Invalid coordinate:" << approach;
            return fail(Error::Code::InvalidActionData);
        }
    }
    RallyPointManager* rallyPoints = _vehicle->rallyPointManager();
    // Without a rally point manager there is no way to send approaches, which is reported as not
    // supported and not as a bad argument.
    if (!rallyPoints) {
        return fail(Error::Code::ActionNotSupported);
    }
    rallyPoints->sendHomeLandApproachesToVehicle(home, approaches, loiterRadius, backTransitionAltitude);
    return {};
}

Result<void> Px4VehicleCommands::poi(const QGeoCoordinate& coordinate)
{
    if (!coordinate.isValid()) {
        qCWarning(GuidedActionsLog) << "poi" << "Invalid argument:" << coordinate;
        return fail(Error::Code::InvalidActionData);
    }
    GimbalManager* gimbalManager = _vehicle->gimbalManager();
    if (!gimbalManager) {
        return fail(Error::Code::GimbalManagerUnavailable);
    }
    // The second argument tells the manager whether the altitude is missing. A point without
    // altitude is accepted by the check above, so the NaN has to be flagged here.
    gimbalManager->setRoiLocation(coordinate, std::isnan(coordinate.altitude()), true);
    return {};
}

Result<void> Px4VehicleCommands::changeAltitude(double altitude)
{
    if (std::isnan(altitude)) {
        qCWarning(GuidedActionsLog) << "changeAltitude" << "Invalid argument:" << altitude;
        return fail(Error::Code::InvalidActionData);
    }
    return handedOn(_vehicle->firmwarePlugin()->guidedModeChangeAltitude(_vehicle, altitude));
}

Result<void> Px4VehicleCommands::changeSpeed(double speed)
{
    if (std::isnan(speed)) {
        qCWarning(GuidedActionsLog) << "changeSpeed" << "Invalid argument:" << speed;
        return fail(Error::Code::InvalidActionData);
    }
    FirmwarePlugin* plugin = _vehicle->firmwarePlugin();
    // Multirotors and boats are commanded by ground speed, other vehicles by equivalent airspeed;
    // the same number therefore means a different speed over the ground when there is wind.
    if (_vehicle->multiRotor() || _vehicle->boat()) {
        return handedOn(plugin->guidedModeChangeGroundSpeed(_vehicle, speed));
    }
    return handedOn(plugin->guidedModeChangeEquivalentAirspeed(_vehicle, speed));
}

Result<void> Px4VehicleCommands::externalPositionEstimate(const QGeoCoordinate& coordinate, double processingTime)
{
    if (!coordinate.isValid() || std::isnan(processingTime)) {
        qCWarning(GuidedActionsLog) << "externalPositionEstimate" << "Invalid arguments:" << coordinate
                                    << processingTime;
        return fail(Error::Code::InvalidActionData);
    }
    _vehicle->sendExternalPositionEstimate(coordinate, static_cast<float>(processingTime));
    return {};
}

// Needs a full position: a coordinate without altitude is refused, because the altitude is sent as
// part of home.
Result<void> Px4VehicleCommands::setHomePosition(const QGeoCoordinate& coordinate)
{
    if (coordinateHasNan(coordinate)) {
        qCWarning(GuidedActionsLog) << "setHomePosition" << "Invalid argument:" << coordinate;
        return fail(Error::Code::InvalidActionData);
    }
    qCInfo(GuidedActionsLog) << "setHomePosition" << "Setting home position";
    MAVLinkProtocol::CommandPayload payload(_vehicle, MAV_CMD_DO_SET_HOME);
    // COMMAND_LONG would carry the position in single precision, metres off; a vehicle
    // that does not announce COMMAND_INT still gets the long form.
    payload.commandInt = commandIntAnnounced(_vehicle);
    payload.showError = true;
    payload.param1 = 0;
    // No yaw is given for the home position.
    payload.param4 = kNaNf;
    payload.param5 = coordinate.latitude();
    payload.param6 = coordinate.longitude();
    payload.param7 = static_cast<float>(coordinate.altitude());
    return handedOn(_vehicle->sendMavCommand(payload));
}

// Sends the vehicle straight ahead along its present heading to a point 2000 m away, at a height
// worked out from the terrain. Position and heading are both required, and each has its own error
// when missing.
Result<void> Px4VehicleCommands::abort(double altitude)
{
    const QGeoCoordinate position = _vehicle->coordinate();
    if (!position.isValid()) {
        qCWarning(GuidedActionsLog) << "abort" << "Vehicle position invalid";
        return fail(Error::Code::VehiclePositionUnavailable);
    }
    const double heading = _vehicle->heading()->rawValue().toDouble();
    if (std::isnan(heading)) {
        qCWarning(GuidedActionsLog) << "abort" << "Vehicle heading invalid";
        return fail(Error::Code::VehicleHeadingUnavailable);
    }
    const float terrain = _vehicle->altitudeTerrain()->rawValue().toFloat();
    // Only the horizontal position is final here; both branches below set the altitude.
    QGeoCoordinate target = position.atDistanceAndAzimuth(kAbortDistance, heading);
    // No terrain data (NaN) takes the same rule as a height of 0: above the vehicle's
    // own altitude.
    if (std::isnan(terrain) || terrain <= 0) {
        target.setAltitude(position.altitude() + altitude);
        qCDebug(GuidedActionsLog) << "abort" << "Terrain altitude invalid, execute alt:" << target.altitude();
    } else {
        // With terrain at 420, the vehicle at 500 and a requested 100, the target is 520. Without
        // usable terrain the same request gives 600, from the vehicle's own altitude.
        target.setAltitude(static_cast<double>(terrain) + altitude);
        qCDebug(GuidedActionsLog) << "abort" << "execute alt:" << target.altitude();
    }
    // Going through goTo means that a plugin which sends nothing is reported as ActionNotReady
    // here as well.
    return goTo(target);
}

// Only NaN is refused; the sign of the speed and the range of the direction are passed on
// unchecked.
Result<void> Px4VehicleCommands::externalWindEstimate(double speed, double direction)
{
    if (std::isnan(speed)) {
        qCWarning(GuidedActionsLog) << "externalWindEstimate" << "Invalid argument:" << speed;
        return fail(Error::Code::InvalidActionData);
    }
    if (std::isnan(direction)) {
        qCWarning(GuidedActionsLog) << "externalWindEstimate" << "Invalid argument:" << direction;
        return fail(Error::Code::InvalidActionData);
    }
    _vehicle->sendExternalWindEstimate(speed, direction);
    return {};
}

Result<void> Px4VehicleCommands::externalAttitudeEstimate(double heading)
{
    // The negated range test also refuses NaN. A heading of 0 or 359.5 passes, while 360 does not
    // and must be given as 0.
    if (!(heading >= 0 && heading < 360)) {
        qCWarning(GuidedActionsLog) << "externalAttitudeEstimate" << "Invalid heading argument:" << heading;
        return fail(Error::Code::InvalidActionData);
    }
    MAVLinkProtocol::CommandPayload payload(_vehicle, static_cast<MAV_CMD>(MAV_CMD_EXTERNAL_ATTITUDE_ESTIMATE));
    payload.commandInt = commandIntAnnounced(_vehicle);
    payload.showError = true;
    payload.param1 = kNaNf;
    payload.param2 = kNaNf;
    // The heading is the one value this command carries; the other float parameters are NaN,
    // meaning not given.
    payload.param3 = static_cast<float>(heading);
    payload.param4 = kNaNf;
    // Zero and not NaN, because COMMAND_INT holds these two fields as integers, which have no NaN.
    payload.param5 = 0;
    payload.param6 = 0;
    payload.param7 = kNaNf;
    return handedOn(_vehicle->sendMavCommand(payload));
}

} // namespace guided_actions
