#pragma once

#include <QObject>
#include <QList>
#include <QString>

#include "MAVLinkLib.h"

// The station's own classification of MAVLink values: firmware classes from
// MAV_AUTOPILOT, vehicle classes from MAV_TYPE, and display names of command
// results and system-status sensor bits. Everything is static and pure.
class OrvMAVLink : public QObject
{
    Q_OBJECT

public:
    // Values and keys as the MAVLink standard defines them (4 really is TYPE).
    enum MAV_BATTERY_FUNCTION {
        MAV_BATTERY_FUNCTION_UNKNOWN    = 0,
        MAV_BATTERY_FUNCTION_ALL        = 1,
        MAV_BATTERY_FUNCTION_PROPULSION = 2,
        MAV_BATTERY_FUNCTION_AVIONICS   = 3,
        MAV_BATTERY_TYPE_PAYLOAD        = 4,
    };
    Q_ENUM(MAV_BATTERY_FUNCTION)

    enum MAV_BATTERY_CHARGE_STATE {
        MAV_BATTERY_CHARGE_STATE_UNDEFINED = 0,
        MAV_BATTERY_CHARGE_STATE_OK        = 1,
        MAV_BATTERY_CHARGE_STATE_LOW       = 2,
        MAV_BATTERY_CHARGE_STATE_CRITICAL  = 3,
        MAV_BATTERY_CHARGE_STATE_EMERGENCY = 4,
        MAV_BATTERY_CHARGE_STATE_FAILED    = 5,
        MAV_BATTERY_CHARGE_STATE_UNHEALTHY = 6,
        MAV_BATTERY_CHARGE_STATE_CHARGING  = 7,
    };
    Q_ENUM(MAV_BATTERY_CHARGE_STATE)

    explicit OrvMAVLink(QObject* parent = nullptr);

    // Firmware classes reuse MAV_AUTOPILOT numbers.
    typedef int FirmwareClass_t;
    static const FirmwareClass_t FirmwareClassGeneric   = 0;  // MAV_AUTOPILOT_GENERIC
    static const FirmwareClass_t FirmwareClassArduPilot = 3;  // MAV_AUTOPILOT_ARDUPILOTMEGA
    static const FirmwareClass_t FirmwareClassPX4       = 12; // MAV_AUTOPILOT_PX4

    // Vehicle classes reuse the MAV_TYPE number of the class's typical type.
    typedef int VehicleClass_t;
    static const VehicleClass_t VehicleClassGeneric    = 0;
    static const VehicleClass_t VehicleClassFixedWing  = 1;
    static const VehicleClass_t VehicleClassMultiRotor = 2;
    static const VehicleClass_t VehicleClassAirship    = 7;
    static const VehicleClass_t VehicleClassRover      = 10;
    static const VehicleClass_t VehicleClassBoat       = 11;
    static const VehicleClass_t VehicleClassSub        = 12;
    static const VehicleClass_t VehicleClassVTOL       = 20;

    static FirmwareClass_t firmwareClass        (MAV_AUTOPILOT autopilot);
    static QString         firmwareClassToString(int firmwareClass);
    static QList<int>      allFirmwareClasses   ();

    static VehicleClass_t  vehicleClass         (MAV_TYPE type);
    static QString         vehicleClassToString (int vehicleClass);
    static QList<int>      allVehicleClasses    ();

    static bool isFixedWing (MAV_TYPE type);
    static bool isRover     (MAV_TYPE type);
    static bool isBoat      (MAV_TYPE type);
    static bool isSub       (MAV_TYPE type);
    static bool isMultiRotor(MAV_TYPE type);
    static bool isAirship   (MAV_TYPE type);
    static bool isVTOL      (MAV_TYPE type);

    static QString mavResultToString        (MAV_RESULT result);
    static QString mavSysStatusSensorToString(MAV_SYS_STATUS_SENSOR sensor);
};
