/*
 * Builds two command lists from the kind of vehicle: texts for the plan editor and MAV_CMD values
 * for checking an upload. The constructor fills just the first; the second stays empty, which
 * stands for every command, until updateSupportedCommands runs. Both consult the host's
 * custom-action flag, which building the first list may switch on.
 */
#include "VehicleTarvexonGeneric.h"

#include "Vehicle.h"
#include "VehicleHost.h"

VehicleTarvexonGeneric::VehicleTarvexonGeneric(QObject* parent)
    : VehicleMakeModel(parent)
{
    // The cast gives null for a missing parent or one of another type; both lists then stay empty.
    if (Vehicle* vehicle = qobject_cast<Vehicle*>(parent)) {
        _updateSimpleUICommands(vehicle);
    }
}

VehicleTarvexonGeneric::~VehicleTarvexonGeneric() = default;

std::vector<MAV_CMD> VehicleTarvexonGeneric::crosscheckCommands()
{
    return _crosscheckCommands;
}

void VehicleTarvexonGeneric::updateSupportedCommands()
{
    if (Vehicle* vehicle = qobject_cast<Vehicle*>(parent())) {
        // Must run first, because it may set the flag that _updateSimpleCommands reads for a VTOL.
        _updateSimpleUICommands(vehicle);
        _updateSimpleCommands(vehicle);
    }
}

void VehicleTarvexonGeneric::_updateSimpleUICommands(Vehicle* vehicle)
{
    // Starting from empty keeps repeated updates from adding duplicates.
    _supportedCommands.clear();
    _supportedCommands.append(QStringLiteral("MAV_CMD_NAV_WAYPOINT"));
    if (!vehicle->vtol() && !vehicle->fixedWing()) {
        return;
    }
    _supportedCommands.append(QStringLiteral("MAV_CMD_NAV_LOITER_TO_ALT"));
    _supportedCommands.append(QStringLiteral("MAV_CMD_NAV_LOITER_TIME"));
    if (!vehicleHost()->vavCustomAction()) {
        // Asked only while the flag is off; a flag that is already on admits the user action for
        // other vehicles too.
        if (!vehicle->vav()) {
            return;
        }
        vehicleHost()->setVavCustomAction(true);
    }
    _supportedCommands.append(QStringLiteral("MAV_CMD_WAYPOINT_USER_1"));
}

void VehicleTarvexonGeneric::_updateSimpleCommands(Vehicle* vehicle)
{
    _crosscheckCommands = { MAV_CMD_NAV_WAYPOINT, MAV_CMD_DO_CHANGE_SPEED, MAV_CMD_DO_SET_ROI_LOCATION, MAV_CMD_DO_SET_ROI_NONE };
    // Tested before fixedWing(), so a vehicle that reports both gets the VTOL commands.
    if (vehicle->vtol()) {
        _crosscheckCommands.insert(_crosscheckCommands.end(), { MAV_CMD_NAV_VTOL_TAKEOFF, MAV_CMD_NAV_LOITER_TO_ALT,
                                                                MAV_CMD_NAV_LOITER_TIME, MAV_CMD_NAV_LOITER_UNLIM });
        if (vehicleHost()->vavCustomAction()) {
            _crosscheckCommands.push_back(MAV_CMD_WAYPOINT_USER_1);
        }
    } else if (vehicle->fixedWing()) {
        _crosscheckCommands.insert(_crosscheckCommands.end(), { MAV_CMD_NAV_TAKEOFF, MAV_CMD_NAV_LOITER_TO_ALT,
                                                                MAV_CMD_NAV_LOITER_TIME, MAV_CMD_NAV_LOITER_UNLIM });
    } else {
        _crosscheckCommands.insert(_crosscheckCommands.end(), { MAV_CMD_NAV_RETURN_TO_LAUNCH, MAV_CMD_NAV_LAND });
    }
}
