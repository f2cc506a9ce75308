#pragma once

#include "AutoPilotPlugin.h"

// The setup plugin of vehicles without one of their own: no setup pages.
class GenericAutoPilotPlugin : public AutoPilotPlugin
{
    Q_OBJECT

public:
    GenericAutoPilotPlugin(Vehicle* vehicle, QObject* parent = nullptr);

    const QVariantList& vehicleComponents() override;
    void resetVehicleComponents() override {}
    QString prerequisiteSetup(VehicleComponent* component) const override;
};
