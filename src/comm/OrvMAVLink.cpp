/*
 * Sorts MAVLink autopilot and vehicle type numbers into a few classes and turns classes, command
 * results and sensor bits into display text. Conversions run in two steps: a raw MAVLink value
 * becomes a class number, and the class number becomes a name. The is... helpers all go through
 * vehicleClass, so its switch is the one place that decides where a type belongs. Values without a
 * case get a generic class or an "unknown" text instead of an error.
 */
#include "OrvMAVLink.h"

#include <QDebug>

OrvMAVLink::OrvMAVLink(QObject* parent)
    : QObject(parent)
{
}

OrvMAVLink::FirmwareClass_t OrvMAVLink::firmwareClass(MAV_AUTOPILOT autopilot)
{
    // Switching on the int allows plain numbers as case labels and lets values newer than the
    // MAVLink headers reach the default.
    switch (static_cast<int>(autopilot)) {
    case 12: // MAV_AUTOPILOT_PX4
        return FirmwareClassPX4;
    case 3:  // MAV_AUTOPILOT_ARDUPILOTMEGA
        return FirmwareClassArduPilot;
    default:
        return FirmwareClassGeneric;
    }
}

QString OrvMAVLink::firmwareClassToString(int firmwareClass)
{
    // Accepts any int, so a number that is no class at all, such as 5, gives "Unknown". Results of
    // firmwareClass never get there, because unlisted autopilots have already become Generic.
    switch (firmwareClass) {
    case FirmwareClassPX4:
        return QStringLiteral("PX4 Pro");
    case FirmwareClassArduPilot:
        return QStringLiteral("ArduPilot");
    case FirmwareClassGeneric:
        return QStringLiteral("Generic");
    default:
        return QStringLiteral("Unknown");
    }
}

QList<int> OrvMAVLink::allFirmwareClasses()
{
    // The order is fixed by hand, not by class number, with the generic class last.
    return { FirmwareClassPX4, FirmwareClassArduPilot, FirmwareClassGeneric };
}

// Many types fold into one class, so the result can't be turned back into the original type: a
// hexarotor (13) returns 2, the same as a quadrotor. A type moved to another case here changes the
// answer of the matching is... helpers as well.
OrvMAVLink::VehicleClass_t OrvMAVLink::vehicleClass(MAV_TYPE type)
{
    switch (static_cast<int>(type)) {
    case 1:  // FIXED_WING
        return VehicleClassFixedWing;
    case 2:  // QUADROTOR
    case 3:  // COAXIAL
    case 4:  // HELICOPTER
    case 13: // HEXAROTOR
    case 14: // OCTOROTOR
    case 15: // TRICOPTER
        return VehicleClassMultiRotor;
    case 7:  // AIRSHIP
        return VehicleClassAirship;
    case 10: // GROUND_ROVER
        return VehicleClassRover;
    case 11: // SURFACE_BOAT
        return VehicleClassBoat;
    case 12: // SUBMARINE
        return VehicleClassSub;
    // Types 19 to 25 all return 20, so compare a VTOL's class with VehicleClassVTOL and not with
    // its own type number.
    case 19: case 20: case 21: case 22: case 23: case 24: case 25: // the VTOL types
        return VehicleClassVTOL;
    default: // generic, tracker, GCS, balloon, rocket, flapping wing, kite, onboard controller, newer types
        return VehicleClassGeneric;
    }
}

QString OrvMAVLink::vehicleClassToString(int vehicleClass)
{
    // Expects a class number, not a raw MAV_TYPE. Type 13 passed directly gives "Unknown", while
    // vehicleClass(13) gives 2 and then "Multi-Rotor".
    switch (vehicleClass) {
    case VehicleClassGeneric:    return QStringLiteral("Generic");
    case VehicleClassFixedWing:  return QStringLiteral("Fixed-Wing");
    case VehicleClassMultiRotor: return QStringLiteral("Multi-Rotor");
    case VehicleClassAirship:    return QStringLiteral("Airship");
    case VehicleClassRover:      return QStringLiteral("Rover");
    case VehicleClassBoat:       return QStringLiteral("Boat");
    case VehicleClassSub:        return QStringLiteral("Sub");
    case VehicleClassVTOL:       return QStringLiteral("VTOL");
    default:                     return QStringLiteral("Unknown");
    }
}

QList<int> OrvMAVLink::allVehicleClasses()
{
    // Airship isn't in this list, though vehicleClass can return it, so the list doesn't serve as
    // a check of which class numbers are valid.
    return { VehicleClassFixedWing, VehicleClassRover, VehicleClassBoat, VehicleClassSub,
             VehicleClassMultiRotor, VehicleClassVTOL, VehicleClassGeneric };
}

bool OrvMAVLink::isFixedWing (MAV_TYPE type) { return vehicleClass(type) == VehicleClassFixedWing; }
bool OrvMAVLink::isRover     (MAV_TYPE type) { return vehicleClass(type) == VehicleClassRover; }
bool OrvMAVLink::isBoat      (MAV_TYPE type) { return vehicleClass(type) == VehicleClassBoat; }
bool OrvMAVLink::isSub       (MAV_TYPE type) { return vehicleClass(type) == VehicleClassSub; }
bool OrvMAVLink::isMultiRotor(MAV_TYPE type) { return vehicleClass(type) == VehicleClassMultiRotor; }
bool OrvMAVLink::isAirship   (MAV_TYPE type) { return vehicleClass(type) == VehicleClassAirship; }
bool OrvMAVLink::isVTOL      (MAV_TYPE type) { return vehicleClass(type) == VehicleClassVTOL; }

QString OrvMAVLink::mavResultToString(MAV_RESULT result)
{
    switch (static_cast<int>(result)) {
    case 0: return QStringLiteral("MAV_RESULT_ACCEPTED");
    case 1: return QStringLiteral("MAV_RESULT_TEMPORARILY_REJECTED");
    case 2: return QStringLiteral("MAV_RESULT_DENIED");
    case 3: return QStringLiteral("MAV_RESULT_UNSUPPORTED");
    case 4: return QStringLiteral("MAV_RESULT_FAILED");
    case 5: return QStringLiteral("MAV_RESULT_IN_PROGRESS");
    default:
        // Keeps the number in the text, so a result of 200 reads "MAV_RESULT unknown 200".
        return QStringLiteral("MAV_RESULT unknown %1").arg(static_cast<int>(result));
    }
}

namespace {

// Sensor names by bit number; built on first use, kept until exit.
const QStringList& sysStatusSensorNames()
{
    // The position in the list is the bit number: "Gyro" is bit 0 and "GPS" is bit 5. An entry
    // inserted or removed in the middle would shift the name of each later bit, so new names go at
    // the end.
    static const QStringList names = {
        QStringLiteral("Gyro"),
        QStringLiteral("Accelerometer"),
        QStringLiteral("Magnetometer"),
        QStringLiteral("Absolute pressure"),
        QStringLiteral("Differential pressure"),
        QStringLiteral("GPS"),
        QStringLiteral("Optical flow"),
        QStringLiteral("Computer vision position"),
        QStringLiteral("Laser based position"),
        QStringLiteral("External ground truth"),
        QStringLiteral("Angular rate control"),
        QStringLiteral("Attitude stabilization"),
        QStringLiteral("Yaw position"),
        QStringLiteral("Z/altitude control"),
        QStringLiteral("X/Y position control"),
        QStringLiteral("Motor outputs / control"),
        QStringLiteral("RC receiver"),
        QStringLiteral("Gyro 2"),
        QStringLiteral("Accelerometer 2"),
        QStringLiteral("Magnetometer 2"),
        QStringLiteral("GeoFence"),
        QStringLiteral("AHRS"),
        QStringLiteral("Terrain"),
        QStringLiteral("Motors reversed"),
        QStringLiteral("Logging"),
        QStringLiteral("Battery"),
        QStringLiteral("Proximity"),
        QStringLiteral("Satellite Communication"),
        QStringLiteral("Pre-Arm Check"),
        QStringLiteral("Avoidance/collision prevention"),
    };
    return names;
}

} // namespace

QString OrvMAVLink::mavSysStatusSensorToString(MAV_SYS_STATUS_SENSOR sensor)
{
    // Passing through quint32 keeps bit 31 a single bit; a negative enum value widened directly to
    // 64 bits would also set the upper 32 bits and fail the one-bit test below.
    const quint64 value = static_cast<quint64>(static_cast<quint32>(sensor));
    const QStringList& names = sysStatusSensorNames();
    // Exactly one bit, and one that has a name.
    if (value != 0 && (value & (value - 1)) == 0) {
        // Finds the position of the single set bit. 32 needs five shifts to become 1 and gives
        // names[5], "GPS". 33 has two bits set (33 & 32 is 32), so it never gets here. The loop
        // ends only because the test above has ruled out zero.
        int bit = 0;
        while ((value >> bit) != 1) {
            bit++;
        }
        if (bit < names.count()) {
            return names[bit];
        }
    }
    // Zero, several bits at once and bits from 30 up, which are past the 30 names, end here.
    qWarning() << "OrvMAVLink::mavSysStatusSensorToString: Unknown sensor" << value;
    return QStringLiteral("Unknown sensor");
}
