/*
 * Translates between the conventions of the PX4 autopilot and the general calls of the ground
 * station: flight mode names, guided commands, limits, capabilities and parameter metadata. One
 * mode table, filled in the constructor, serves to decode the mode a vehicle reports, to encode a
 * mode by name and to choose which modes are offered. Guided actions either request a flight mode
 * or fill a command payload in which NaN marks values left open. Limits are looked up in the
 * vehicle's parameters on each call. The plugin serves several vehicles, so what belongs to one of
 * them is kept in the instance data set by initializeVehicle().
 */
#include "PX4FirmwarePlugin.h"
#include "PX4AutoPilotPlugin.h"
#include "PX4ParameterMetaData.h"

#include <QDebug>

#include "MAVLinkProtocol.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VehicleHost.h"

#include <cmath>
#include <limits>

namespace {

// In a command NaN leaves a value open, where 0 would be a real latitude or heading; as a limit it
// stands for unknown. Test for it with std::isnan, since NaN does not even equal itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr uint32_t kCustomModeEnabled = MAV_MODE_FLAG_CUSTOM_MODE_ENABLED;

// COMMAND_LONG carries its parameters as floats, and near longitude 150 a float moves in steps of
// about 0.000015 degrees, some 1.7 m at the equator. COMMAND_INT sends the position as scaled
// integers and avoids this, but only some autopilots announce it.
bool commandIntCapable(const Vehicle* vehicle)
{
    return vehicle->capabilityBits() & MAV_PROTOCOL_CAPABILITY_COMMAND_INT;
}

// The common exit for the command payloads built in this file, so that showError is set for all of
// them alike.
bool sendCommand(Vehicle* vehicle, MAVLinkProtocol::CommandPayload& payload)
{
    payload.showError = true;
    return vehicle->sendMavCommand(payload);
}

// DO_CHANGE_SPEED with the speed type (0 airspeed, 1 ground speed) and no throttle change.
bool sendSpeedChange(Vehicle* vehicle, float speedType, double speed)
{
    MAVLinkProtocol::CommandPayload payload(vehicle, MAV_CMD_DO_CHANGE_SPEED);
    payload.commandInt = commandIntCapable(vehicle);
    payload.param1 = speedType;
    payload.param2 = static_cast<float>(speed);
    payload.param3 = -1;
    return sendCommand(vehicle, payload);
}

} // namespace

// The names are translated once, at construction, and the table points to these members instead of
// copying the texts. Main and sub mode together must be unique in it, because flightMode() returns
// the first match; the order of the rows is also the order in which flightModes() lists them.
PX4FirmwarePlugin::PX4FirmwarePlugin()
    : _manualFlightMode(tr("Manual"))
    , _acroFlightMode(tr("Acro"))
    , _stabilizedFlightMode(tr("Stabilized"))
    , _rattitudeFlightMode(tr("Rattitude"))
    , _altCtlFlightMode(tr("Altitude"))
    , _posCtlFlightMode(tr("Position"))
    , _offboardFlightMode(tr("Offboard"))
    , _readyFlightMode(tr("Ready"))
    , _takeoffFlightMode(tr("Takeoff"))
    , _holdFlightMode(tr("Hold"))
    , _missionFlightMode(tr("Mission"))
    , _rtlFlightMode(tr("Return"))
    , _landingFlightMode(tr("Land"))
    , _preclandFlightMode(tr("Precision Land"))
    , _rtgsFlightMode(tr("Return to Groundstation"))
    , _followMeFlightMode(tr("Follow Me"))
    , _simpleFlightMode(tr("Simple"))
    , _posSlowFlightMode(tr("Position Slow"))
    , _orbitFlightMode(tr("Orbit"))
    , _vtolTakeoffFlightMode(tr("VTOL Takeoff"))
    , _pendingFlightMode(tr("Pending"))
    , _mcFollowFlightMode(tr("MC Follow"))
    , _gpsFixedWingFlightMode(tr("GPS Fixedwing Landing"))
    , _visualFixedWingFlightMode(tr("Visual Fixedwing Landing"))
{
    // Qt needs this explicit call when the resources are linked in from a static library, where
    // they would otherwise not be registered.
    Q_INIT_RESOURCE(PX4Resources);

    //                       main sub  name                     settable fixed-wing multi-rotor
    _flightModeInfoList = {
        { 10, 0,  &_pendingFlightMode,      false, true,  true  },
        { 1,  0,  &_manualFlightMode,       true,  true,  true  },
        { 7,  0,  &_stabilizedFlightMode,   true,  true,  true  },
        { 5,  0,  &_acroFlightMode,         true,  true,  true  },
        { 8,  0,  &_rattitudeFlightMode,    true,  true,  true  },
        { 2,  0,  &_altCtlFlightMode,       true,  true,  true  },
        { 6,  0,  &_offboardFlightMode,     true,  false, true  },
        { 9,  0,  &_simpleFlightMode,       false, false, true  },
        { 3,  0,  &_posCtlFlightMode,       true,  true,  true  },
        { 3,  1,  &_orbitFlightMode,        false, false, false },
        { 3,  2,  &_posSlowFlightMode,      true,  false, true  },
        { 4,  3,  &_holdFlightMode,         true,  true,  true  },
        { 4,  4,  &_missionFlightMode,      true,  true,  true  },
        { 4,  5,  &_rtlFlightMode,          true,  true,  true  },
        { 4,  8,  &_followMeFlightMode,     true,  false, true  },
        { 4,  6,  &_landingFlightMode,      false, true,  true  },
        { 4,  9,  &_preclandFlightMode,     false, false, true  },
        { 4,  1,  &_readyFlightMode,        false, true,  true  },
        { 4,  7,  &_rtgsFlightMode,         false, true,  true  },
        { 4,  2,  &_takeoffFlightMode,      false, true,  true  },
        { 4,  10, &_vtolTakeoffFlightMode,  false, false, true  },
    };
}

// Changes the shared table, so the setting holds for every vehicle of this plugin. An unknown name
// changes nothing. The flag only steers what flightModes() offers; setFlightMode() does not look
// at it.
void PX4FirmwarePlugin::setModeSettable(const QString& name, bool settable)
{
    for (FlightModeInfo_t& info : _flightModeInfoList) {
        if (*info.name == name) {
            info.canBeSet = settable;
        }
    }
}

// ---- flight modes ----

QStringList PX4FirmwarePlugin::flightModes(Vehicle* vehicle)
{
    QStringList modes;
    if (!vehicle) {
        return modes;
    }
    // A rover gets Manual only; neither the table nor the boat rules below apply to it.
    if (vehicle->rover()) {
        modes << _manualFlightMode;
        return modes;
    }

    // The table is shared by every vehicle this plugin serves: the choice for this
    // vehicle is made here and not written back into it.
    const bool fixedWing = vehicle->fixedWing();
    const bool multiRotor = vehicle->multiRotor();
    // For a vehicle that is neither fixed wing nor multirotor, the airframe columns of the table
    // are ignored and settable modes pass without them.
    const bool other = !fixedWing && !multiRotor;
    const bool advanced = vehicleHost()->showAdvancedUI();
    const bool vtol = vehicle->vtol();
    const bool forwardFlight = vtol && vehicle->vtolInFwdFlight();
    // For a vehicle that is not a VTOL, hovering and forwardFlight are both false, so the rules
    // built on them leave it alone.
    const bool hovering = vtol && !vehicle->vtolInFwdFlight();

    for (const FlightModeInfo_t& info : _flightModeInfoList) {
        const bool positionOrAltitude = *info.name == _posCtlFlightMode || *info.name == _altCtlFlightMode;
        if (info.canBeSet) {
            // Without the advanced UI a hovering VTOL is not offered Position or Altitude; in
            // forward flight they appear again.
            if (!advanced && hovering && positionOrAltitude) {
                continue;
            }
            if (vtol && *info.name == _posSlowFlightMode) {
                continue;
            }
            if ((fixedWing && info.fixedWing) || (multiRotor && info.multiRotor) || other) {
                modes << *info.name;
            }
        } else if ((forwardFlight || advanced) && positionOrAltitude) {
            // Reached only when the settable flag is off, which the constructor does not do for
            // these two modes. After setModeSettable() has cleared it for Position, the mode still
            // shows up here with the advanced UI or in forward flight, whatever the airframe
            // columns say.
            modes << *info.name;
        }
    }

    // Modes missing from the list are added at its end, and the contains() test keeps those
    // already taken from the table from appearing twice. Altitude is removed last, so it is gone
    // even if the table had let it in.
    if (vehicle->boat()) {
        for (const QString& mode : { _acroFlightMode, _manualFlightMode, _posCtlFlightMode, _posSlowFlightMode }) {
            if (!modes.contains(mode)) {
                modes << mode;
            }
        }
        modes.removeAll(_altCtlFlightMode);
    }
    return modes;
}

// The upper 16 bits of the custom mode hold the main mode in their low byte and the sub mode in
// their high byte; the lower 16 bits are ignored. 0x03040000 shifted by 16 gives 0x0304, that is
// 772 = 4 + 256 * 3, which is the Hold row. Both numbers have to match, so main mode 4 with a sub
// mode outside the table is reported as unknown.
QString PX4FirmwarePlugin::flightMode(uint8_t baseMode, uint32_t customMode) const
{
    // The custom mode has a meaning only when this flag is set, so it is not looked at otherwise.
    if (!(baseMode & kCustomModeEnabled)) {
        return QStringLiteral("Unknown");
    }
    const uint32_t modeBits = customMode >> 16;
    for (const FlightModeInfo_t& info : _flightModeInfoList) {
        if (modeBits == static_cast<uint32_t>(info.main_mode) + 256u * info.sub_mode) {
            return *info.name;
        }
    }
    qWarning() << "Unknown flight mode" << customMode;
    return tr("Unknown %1:%2").arg(baseMode).arg(customMode);
}

// The inverse of flightMode(): Mission has main mode 4 and sub mode 4 and becomes (4 << 16) | (4
// << 24) = 0x04040000. Both outputs are zeroed first, so a name that is not found leaves 0 in them
// besides returning false. Upper and lower case do not matter, and modes that are not offered for
// selection, such as Land, can be encoded too.
bool PX4FirmwarePlugin::setFlightMode(const QString& flightMode, uint8_t* baseMode, uint32_t* customMode)
{
    *baseMode = 0;
    *customMode = 0;
    for (const FlightModeInfo_t& info : _flightModeInfoList) {
        if (flightMode.compare(*info.name, Qt::CaseInsensitive) == 0) {
            *baseMode = kCustomModeEnabled;
            *customMode = (static_cast<uint32_t>(info.main_mode) << 16) | (static_cast<uint32_t>(info.sub_mode) << 24);
            return true;
        }
    }
    qWarning() << "Unknown flight Mode" << flightMode;
    return false;
}

// The names are compared exactly here, case included, unlike in setFlightMode(). Mission and
// Return do not count as guided.
bool PX4FirmwarePlugin::isGuidedMode(const Vehicle* vehicle) const
{
    if (!vehicle) {
        return false;
    }
    const QString mode = vehicle->flightMode();
    return mode == _holdFlightMode || mode == _takeoffFlightMode || mode == _landingFlightMode;
}

QStringList PX4FirmwarePlugin::joystickFlightModes(Vehicle* vehicle)
{
    return flightModes(vehicle);
}

// The 16 bits are the upper half of the full custom mode; the shift puts them back where
// flightMode() expects them, so 0x0304 becomes 0x03040000 and reads as Hold.
uint32_t PX4FirmwarePlugin::highLatencyCustomModeTo32Bits(uint16_t hlCustomMode)
{
    return static_cast<uint32_t>(hlCustomMode) << 16;
}

// ---- guided commands ----

void PX4FirmwarePlugin::setGuidedMode(Vehicle* vehicle, bool guidedMode)
{
    // Guided mode is entered through Hold. Leaving it pauses the vehicle and does not bring back
    // the mode it had before.
    if (guidedMode) {
        _setFlightModeAndValidate(vehicle, _holdFlightMode);
    } else {
        pauseVehicle(vehicle);
    }
}

// The returned true does not carry the outcome of the mode change; the same holds for
// guidedModeLand(). smartRTL makes no difference here.
bool PX4FirmwarePlugin::guidedModeRTL(Vehicle* vehicle, bool smartRTL)
{
    Q_UNUSED(smartRTL)
    _setFlightModeAndValidate(vehicle, _rtlFlightMode);
    return true;
}

bool PX4FirmwarePlugin::guidedModeLand(Vehicle* vehicle)
{
    _setFlightModeAndValidate(vehicle, _landingFlightMode);
    return true;
}

// Sends a reposition without a target: heading, position and altitude are left open, and the flag
// in param2 allows the autopilot to change its mode for it. The -1 in param1 asks for the default
// speed.
bool PX4FirmwarePlugin::pauseVehicle(Vehicle* vehicle)
{
    MAVLinkProtocol::CommandPayload payload(vehicle, MAV_CMD_DO_REPOSITION);
    payload.param1 = -1;
    payload.param2 = MAV_DO_REPOSITION_FLAGS_CHANGE_MODE;
    payload.param4 = kNaN;
    payload.param5 = kNaN;
    payload.param6 = kNaN;
    payload.param7 = kNaN;
    return sendCommand(vehicle, payload);
}

// The same command as in pauseVehicle() with only the altitude filled in. Latitude and longitude
// have to stay NaN, since zeros would name a real place and send the vehicle there.
bool PX4FirmwarePlugin::guidedModeChangeAltitude(Vehicle* vehicle, double altitude)
{
    MAVLinkProtocol::CommandPayload payload(vehicle, MAV_CMD_DO_REPOSITION);
    payload.param1 = -1;
    payload.param2 = MAV_DO_REPOSITION_FLAGS_CHANGE_MODE;
    payload.param4 = kNaN;
    payload.param5 = kNaN;
    payload.param6 = kNaN;
    payload.param7 = static_cast<float>(altitude);
    return sendCommand(vehicle, payload);
}

bool PX4FirmwarePlugin::guidedModeGotoLocation(Vehicle* vehicle, const QGeoCoordinate& gotoCoord)
{
    // The vehicle's own altitude does not go into the command; NaN only serves as the sign that
    // its position is not known yet.
    if (std::isnan(vehicle->altitudeAMSL()->rawValue().toDouble())) {
        vehicleHost()->showAppMessage(tr("Unable to go to location, vehicle position not known."));
        return false;
    }
    // A NaN here would leave that coordinate open instead of naming a target. The altitude is not
    // tested, so a two-dimensional coordinate, whose altitude is NaN, is sent with the altitude
    // left open.
    if (std::isnan(gotoCoord.latitude()) || std::isnan(gotoCoord.longitude())) {
        vehicleHost()->showAppMessage(QStringLiteral("Goto location is NaN."));
        return false;
    }
    MAVLinkProtocol::CommandPayload payload(vehicle, MAV_CMD_DO_REPOSITION);
    // The integer form keeps the full precision of the position where the autopilot supports it.
    // The frame says how to read the target: global coordinates with the altitude above mean sea
    // level.
    payload.commandInt = commandIntCapable(vehicle);
    payload.frame = MAV_FRAME_GLOBAL;
    payload.param1 = -1;
    payload.param2 = MAV_DO_REPOSITION_FLAGS_CHANGE_MODE;
    payload.param4 = kNaN;
    payload.param5 = gotoCoord.latitude();
    payload.param6 = gotoCoord.longitude();
    payload.param7 = static_cast<float>(gotoCoord.altitude());
    return sendCommand(vehicle, payload);
}

bool PX4FirmwarePlugin::guidedModeTakeoff(Vehicle* vehicle, double altitude, double latitude, double longitude)
{
    if (std::isnan(vehicle->altitudeAMSL()->rawValue().toDouble())) {
        vehicleHost()->showAppMessage(tr("Unable to takeoff, vehicle position not known."));
        return false;
    }
    MAVLinkProtocol::CommandPayload payload(vehicle, MAV_CMD_NAV_TAKEOFF);
    payload.param1 = -1;
    payload.param4 = kNaN;
    payload.param5 = latitude;
    payload.param6 = longitude;
    payload.param7 = static_cast<float>(altitude);
    return sendCommand(vehicle, payload);
}

bool PX4FirmwarePlugin::guidedModeVtolTakeoff(Vehicle* vehicle, double altitude, double latitude, double longitude)
{
    MAVLinkProtocol::CommandPayload payload(vehicle, MAV_CMD_NAV_VTOL_TAKEOFF);
    // These are left open with NaN, as 0 would be taken as a value; param2 keeps what the payload
    // starts with.
    payload.param1 = kNaN;
    payload.param3 = kNaN;
    payload.param4 = kNaN;
    payload.param5 = latitude;
    payload.param6 = longitude;
    payload.param7 = static_cast<float>(altitude);
    return sendCommand(vehicle, payload);
}

bool PX4FirmwarePlugin::guidedModeChangeGroundSpeed(Vehicle* vehicle, double groundspeed)
{
    return sendSpeedChange(vehicle, 1, groundspeed);
}

bool PX4FirmwarePlugin::guidedModeChangeEquivalentAirspeed(Vehicle* vehicle, double airspeed)
{
    return sendSpeedChange(vehicle, 0, airspeed);
}

void PX4FirmwarePlugin::startMission(Vehicle* vehicle)
{
    // A disarmed VTOL gets a single mission start command, without a mode change or arming from
    // here. All others, an armed VTOL included, go through two steps: the mode first, then arming.
    if (!vehicle->armed() && vehicle->vtol()) {
        MAVLinkProtocol::CommandPayload payload(vehicle, MAV_CMD_MISSION_START);
        payload.param2 = kNaN;
        payload.param4 = kNaN;
        payload.param5 = kNaN;
        payload.param6 = kNaN;
        payload.param7 = kNaN;
        sendCommand(vehicle, payload);
        return;
    }
    const QString missionMode = missionFlightMode();
    // The callback can run after the vehicle has been deleted; the QPointer is null by then, where
    // a plain pointer would dangle.
    QPointer<Vehicle> guard(vehicle);
    _setFlightModeAndValidate(vehicle, missionMode, [guard, missionMode](bool modeSet) {
        if (!guard) {
            return;
        }
        if (!modeSet) {
            vehicleHost()->showAppMessage(tr("Unable to start mission: Vehicle not changing to %1 flight mode.").arg(missionMode));
            return;
        }
        // Arming is asked for only once the mode is set, so that a vehicle which refused Mission
        // is not armed in some other mode.
        _armVehicleAndValidate(guard, [](bool armed) {
            if (!armed) {
                vehicleHost()->showAppMessage(tr("Unable to start mission: Vehicle rejected arming."));
            }
        });
    });
}

// ---- limits ----

bool PX4FirmwarePlugin::_hasParameter(Vehicle* vehicle, const char* name) const
{
    // The pointer turns into a bool: a null vehicle and a parameter that is not found both give
    // false.
    return vehicle && vehicle->fetchParameter(QString::fromLatin1(name));
}

// A null vehicle and a missing parameter both lead to the fallback: without BT_SPD_MIS_MIN the
// boat's minimum speed is 2.5. Nothing is cached here, so each call looks the parameter up again.
double PX4FirmwarePlugin::_parameterOr(Vehicle* vehicle, const char* name, double fallback) const
{
    Fact* fact = vehicle ? vehicle->fetchParameter(QString::fromLatin1(name)) : nullptr;
    return fact ? fact->rawValue().toDouble() : fallback;
}

// The takeoff altitude and the boat speeds fall back to usable numbers, the multirotor speed and
// the airspeeds to NaN. For those, ask the matching availability method first: a comparison such
// as speed > NaN is false, so a plain range check against a missing limit would let every speed
// through.
double PX4FirmwarePlugin::minimumTakeoffAltitude(Vehicle* vehicle)           { return _parameterOr(vehicle, "MIS_TAKEOFF_ALT", 10.0); }
double PX4FirmwarePlugin::maximumHorizontalSpeedMultirotor(Vehicle* vehicle) { return _parameterOr(vehicle, "MPC_XY_VEL_MAX", kNaN); }
double PX4FirmwarePlugin::maximumHorizontalSpeedBoat(Vehicle* vehicle)       { return _parameterOr(vehicle, "BT_SPD_MIS_MAX", 10.0); }
double PX4FirmwarePlugin::minimumHorizontalSpeedBoat(Vehicle* vehicle)       { return _parameterOr(vehicle, "BT_SPD_MIS_MIN", 2.5); }
double PX4FirmwarePlugin::maximumEquivalentAirspeed(Vehicle* vehicle)        { return _parameterOr(vehicle, "FW_AIRSPD_MAX", kNaN); }
double PX4FirmwarePlugin::minimumEquivalentAirspeed(Vehicle* vehicle)        { return _parameterOr(vehicle, "FW_AIRSPD_MIN", kNaN); }
bool PX4FirmwarePlugin::multicopterSpeedLimitsAvailable(Vehicle* vehicle)    { return _hasParameter(vehicle, "MPC_XY_VEL_MAX"); }
bool PX4FirmwarePlugin::boatSpeedLimitsAvailable(Vehicle* vehicle)           { return _hasParameter(vehicle, "BT_SPD_MIS_MAX"); }

bool PX4FirmwarePlugin::fixedWingAirSpeedLimitsAvailable(Vehicle* vehicle)
{
    // Both parameters are needed, because with one missing that end of the range would be NaN.
    return _hasParameter(vehicle, "FW_AIRSPD_MIN") && _hasParameter(vehicle, "FW_AIRSPD_MAX");
}

QString PX4FirmwarePlugin::autoDisarmParameter(Vehicle* vehicle)
{
    Q_UNUSED(vehicle)
    return QStringLiteral("DUV_DISARM_LAND");
}

// ---- capabilities, version check, mission commands, resources ----

bool PX4FirmwarePlugin::isCapable(const Vehicle* vehicle, FirmwareCapabilities capabilities)
{
    // Starts from a fixed set of bits and adds two that depend on the vehicle. Without a vehicle,
    // setting the flight mode is still offered, while takeoff needs one of the three airframe
    // kinds.
    int offered = 0x6E;
    if (vehicle && (vehicle->multiRotor() || vehicle->vtol() || vehicle->fixedWing())) {
        offered |= TakeoffVehicleCapability;
    }
    if (!vehicle || !vehicle->tethered()) {
        offered |= SetFlightModeCapability;
    }
    // Every requested bit has to be offered: a request for two capabilities fails if one is
    // missing, and a request for none succeeds.
    return (static_cast<int>(capabilities) & offered) == static_cast<int>(capabilities);
}

bool PX4FirmwarePlugin::supportsNegativeThrust(Vehicle* vehicle)
{
    return vehicle && vehicle->vehicleType() == MAV_TYPE_GROUND_ROVER;
}

AutoPilotPlugin* PX4FirmwarePlugin::autopilotPlugin(Vehicle* vehicle)
{
    // A new object is made on each call, as each vehicle needs its own.
    return new PX4AutoPilotPlugin(vehicle, vehicle);
}

void PX4FirmwarePlugin::initializeVehicle(Vehicle* vehicle)
{
    // This record is where adjustIncomingMavlinkMessage() notes that the version warning was
    // shown. Without it the warning would come again with each version report.
    if (vehicle) {
        vehicle->setFirmwarePluginInstanceData(new PX4FirmwarePluginInstanceData);
    }
}

// The version is packed one number per byte, from the top: major, minor, patch; the lowest byte is
// ignored. 1.10.1 is the lowest version accepted: 0x010A0100 gives 1, 10, 1 and passes, 0x010A0000
// has patch 0 and fails, and 2.0.0 passes. Major 0 is refused, which includes a version reported
// as plain 0.
bool PX4FirmwarePlugin::firmwareVersionSupported(uint32_t flightSwVersion)
{
    const int major = (flightSwVersion >> 24) & 0xFF;
    const int minor = (flightSwVersion >> 16) & 0xFF;
    const int patch = (flightSwVersion >> 8) & 0xFF;
    if (major == 0) {
        return false;
    }
    if (major == 1 && (minor < 10 || (minor == 10 && patch == 0))) {
        return false;
    }
    return true;
}

// Only looks at messages on their way through: every path returns true. Version reports of other
// components are skipped, as they describe their own software and not the autopilot's.
bool PX4FirmwarePlugin::adjustIncomingMavlinkMessage(Vehicle* vehicle, mavlink_message_t* message)
{
    if (!vehicle || message->msgid != MAVLINK_MSG_ID_AUTOPILOT_VERSION || message->compid != MAV_COMP_ID_AUTOPILOT1) {
        return true;
    }
    auto* instanceData = qobject_cast<PX4FirmwarePluginInstanceData*>(vehicle->firmwarePluginInstanceData());
    // The note is made only together with a warning, so reports with a supported version are
    // decoded each time.
    if (instanceData && instanceData->versionNotified) {
        return true;
    }
    mavlink_autopilot_version_t version;
    mavlink_msg_autopilot_version_decode(message, &version);
    vehicle->setAutopilotUid(version.uid);
    if (!firmwareVersionSupported(version.flight_sw_version)) {
        if (instanceData) {
            instanceData->versionNotified = true;
        }
        vehicleHost()->showAppMessage(tr("Oops! Looks something went wrong when detecting the vehicle's firmware version. "
                                         "SKL supports VPX4 versions based on %1.%2.%3 and above.").arg(1).arg(10).arg(1));
    }
    return true;
}

QList<MAV_CMD> PX4FirmwarePlugin::supportedMissionCommands()
{
    // One fixed list for all vehicles; what depends on the vehicle type is handled through
    // missionCommandOverrides().
    return {
        MAV_CMD_NAV_WAYPOINT, MAV_CMD_NAV_LOITER_UNLIM, MAV_CMD_NAV_LOITER_TIME, MAV_CMD_NAV_LOITER_TO_ALT,
        MAV_CMD_NAV_LAND, MAV_CMD_NAV_TAKEOFF, MAV_CMD_NAV_RETURN_TO_LAUNCH, MAV_CMD_DO_JUMP,
        MAV_CMD_DO_VTOL_TRANSITION, MAV_CMD_NAV_VTOL_TAKEOFF, MAV_CMD_NAV_VTOL_LAND, MAV_CMD_DO_DIGICAM_CONTROL,
        MAV_CMD_DO_SET_CAM_TRIGG_DIST, MAV_CMD_DO_SET_SERVO, MAV_CMD_DO_SET_ACTUATOR, MAV_CMD_DO_CHANGE_SPEED,
        MAV_CMD_DO_LAND_START, MAV_CMD_DO_SET_ROI_LOCATION, MAV_CMD_DO_SET_ROI_WPNEXT_OFFSET, MAV_CMD_DO_SET_ROI_NONE,
        MAV_CMD_DO_MOUNT_CONFIGURE, MAV_CMD_DO_MOUNT_CONTROL, MAV_CMD_SET_CAMERA_MODE, MAV_CMD_IMAGE_START_CAPTURE,
        MAV_CMD_IMAGE_STOP_CAPTURE, MAV_CMD_VIDEO_START_CAPTURE, MAV_CMD_VIDEO_STOP_CAPTURE, MAV_CMD_NAV_DELAY,
        MAV_CMD_CONDITION_YAW, MAV_CMD_CONDITION_GATE,
    };
}

// The type has to match exactly. A hexarotor, for example, ends in the warning, so the caller must
// pass the type that stands for the whole class, such as the quadrotor type for multirotors.
QString PX4FirmwarePlugin::missionCommandOverrides(MAV_TYPE vehicleType) const
{
    switch (vehicleType) {
    case MAV_TYPE_GENERIC:          return QStringLiteral(":/json/PX4-MavCmdInfoCommon.json");
    case MAV_TYPE_FIXED_WING:       return QStringLiteral(":/json/PX4-MavCmdInfoFixedWing.json");
    case MAV_TYPE_QUADROTOR:        return QStringLiteral(":/json/PX4-MavCmdInfoMultiRotor.json");
    case MAV_TYPE_GROUND_ROVER:     return QStringLiteral(":/json/PX4-MavCmdInfoRover.json");
    case MAV_TYPE_SURFACE_BOAT:     return QStringLiteral(":/json/PX4-MavCmdInfoBoat.json");
    case MAV_TYPE_SUBMARINE:        return QStringLiteral(":/json/PX4-MavCmdInfoSub.json");
    case MAV_TYPE_VTOL_QUADROTOR:   return QStringLiteral(":/json/PX4-MavCmdInfoVTOL.json");
    default:
        qWarning() << "PX4FirmwarePlugin::missionCommandOverrides called with bad MAV_TYPE:" << static_cast<int>(vehicleType);
        return QString();
    }
}

QString PX4FirmwarePlugin::offlineEditingParamFile(Vehicle* vehicle)
{
    Q_UNUSED(vehicle)
    return QStringLiteral(":/FirmwarePlugin/PX4/PX4.OfflineEditing.params");
}

QString PX4FirmwarePlugin::brandImageIndoor(const Vehicle* vehicle) const
{
    Q_UNUSED(vehicle)
    return QStringLiteral("/images/PX4/BrandImage");
}

QString PX4FirmwarePlugin::brandImageOutdoor(const Vehicle* vehicle) const
{
    Q_UNUSED(vehicle)
    return QStringLiteral("/images/PX4/BrandImage");
}

QString PX4FirmwarePlugin::getVersionParam()                        { return QStringLiteral("SYS_PARAM_VER"); }
QString PX4FirmwarePlugin::_getLatestVersionFileUrl(Vehicle*)       { return QStringLiteral("https://api.github.com/repos/PX4/Firmware/releases"); }
// The group captures the number in front of " Stable": "v1.10.1 Stable" yields 1.10.1, while a
// name without that word does not match.
QString PX4FirmwarePlugin::_versionRegex()                          { return QStringLiteral("v([0-9,\\.]*) Stable"); }
bool PX4FirmwarePlugin::sendHomePositionToVehicle()                 { return false; }

void PX4FirmwarePlugin::_getParameterMetaDataVersionInfo(const QString& metaDataFile, int& majorVersion, int& minorVersion)
{
    PX4ParameterMetaData::getParameterMetaDataVersionInfo(metaDataFile, majorVersion, minorVersion);
}

QString PX4FirmwarePlugin::_internalParameterMetaDataFile(Vehicle*)
{
    return QStringLiteral(":/FirmwarePlugin/PX4/PX4ParameterFactMetaData.xml");
}

QObject* PX4FirmwarePlugin::_loadParameterMetaData(const QString& metaDataFile)
{
    // Created without a parent, so whoever receives it has to take ownership. An empty path is not
    // an error: the object is returned with no file loaded.
    auto* metaData = new PX4ParameterMetaData;
    if (!metaDataFile.isEmpty()) {
        metaData->loadParameterFactMetaDataFile(metaDataFile);
    }
    return metaData;
}

FactMetaData* PX4FirmwarePlugin::_getMetaDataForFact(QObject* parameterMetaData, const QString& name, FactMetaData::ValueType_t type,
                                                     MAV_TYPE vehicleType)
{
    // _loadParameterMetaData() hands the object out as a plain QObject, so its type is checked on
    // the way back in; a null or foreign object gives a warning and null. Mind the order of the
    // arguments: the inner call takes the vehicle type before the value type.
    if (auto* px4MetaData = qobject_cast<PX4ParameterMetaData*>(parameterMetaData)) {
        return px4MetaData->getMetaDataForFact(name, vehicleType, type);
    }
    qWarning() << "Internal error: pointer passed to PX4FirmwarePlugin::getMetaDataForFact not PX4ParameterMetaData";
    return nullptr;
}

void PX4FirmwarePlugin::addMetaDataToFact(QObject* parameterMetaData, Fact* fact, MAV_TYPE vehicleType)
{
    // The same check as in _getMetaDataForFact(); with an object of another type, only the warning
    // is written and the fact is left untouched.
    if (auto* px4MetaData = qobject_cast<PX4ParameterMetaData*>(parameterMetaData)) {
        px4MetaData->addMetaDataToFact(fact, vehicleType);
    } else {
        qWarning() << "Internal error: pointer passed to PX4FirmwarePlugin::addMetaDataToFact not PX4ParameterMetaData";
    }
}
