/*
 * Builds the restriction and flight plan providers on request; both are created without a parent,
 * so no QObject parent deletes them.
 */
#include "TarvexonAirspaceManager.h"

#include "TarvexonAirspaceFlightPlanManager.h"
#include "TarvexonAirspaceRestrictionManager.h"

ORV_LOGGING_CATEGORY(TarvexonAirspaceManagerLog, "TarvexonAirspaceManagerLog")

TarvexonAirspaceManager::TarvexonAirspaceManager(OrvApplication* app, OrvToolbox* toolbox)
    : AirspaceManager(app, toolbox)
{
}

void TarvexonAirspaceManager::setToolbox(OrvToolbox* toolbox)
{
    AirspaceManager::setToolbox(toolbox);
}

AirspaceVehicleManager* TarvexonAirspaceManager::instantiateVehicle(Vehicle&)
{
    // Callers have to accept null here for any vehicle.
    return nullptr;
}

AirspaceRestrictionProvider* TarvexonAirspaceManager::_instantiateAirspaceRestrictionProvider()
{
    auto* provider = new TarvexonAirspaceRestrictionManager(nullptr);
    // Set as part of creating the restriction provider, so the flag stays untouched until that
    // provider is asked for.
    _airspaceVisible = true;
    return provider;
}

AirspaceFlightPlanProvider* TarvexonAirspaceManager::_instantiateAirspaceFlightPlanProvider()
{
    return new TarvexonAirspaceFlightPlanManager(nullptr);
}
