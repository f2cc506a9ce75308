#pragma once

#include "AirspaceManager.h"

ORV_DECLARE_LOGGING_CATEGORY(TarvexonAirspaceManagerLog)

// The build's airspace manager: restrictions from the outside restriction service and
// a flight plan that follows the mission being planned; no rulesets, weather,
// advisories or per-vehicle managers.
class TarvexonAirspaceManager : public AirspaceManager
{
    Q_OBJECT

public:
    TarvexonAirspaceManager(OrvApplication* app, OrvToolbox* toolbox);

    void setToolbox(OrvToolbox* toolbox) override;
    QString providerName() const override { return QStringLiteral("Tarvexon Airspace Management"); }
    bool connected() const override { return true; }
    QString connectStatus() const override { return _connectStatus; }
    AirspaceManager::AuthStatus authStatus() const override { return _authStatus; }
    AirspaceVehicleManager* instantiateVehicle(Vehicle& vehicle) override;

protected:
    AirspaceRulesetsProvider* _instantiateRulesetsProvider() override { return nullptr; }
    AirspaceWeatherInfoProvider* _instatiateAirspaceWeatherInfoProvider() override { return nullptr; }
    AirspaceAdvisoryProvider* _instatiateAirspaceAdvisoryProvider() override { return nullptr; }
    AirspaceRestrictionProvider* _instantiateAirspaceRestrictionProvider() override;
    AirspaceFlightPlanProvider* _instantiateAirspaceFlightPlanProvider() override;

private:
    QString _connectStatus;
    // Nothing signs in to the service: the station is an anonymous user.
    AirspaceManager::AuthStatus _authStatus = AirspaceManager::Anonymous;
};
