#pragma once

#include "VehicleMakeModel.h"

class Vehicle;

// The command profile of every vehicle: waypoints for all, loiters for fixed-wing and
// VTOL vehicles, the user waypoint action for Vav vehicles (or when the plan-view
// setting asks for it), and the matching list of commands an upload may carry.
class VehicleTarvexonGeneric : public VehicleMakeModel
{
    Q_OBJECT

public:
    explicit VehicleTarvexonGeneric(QObject* parent = nullptr);
    ~VehicleTarvexonGeneric() override;

    std::vector<MAV_CMD> crosscheckCommands() override;

public slots:
    void updateSupportedCommands() override;

private:
    void _updateSimpleUICommands(Vehicle* vehicle);
    void _updateSimpleCommands(Vehicle* vehicle);

    std::vector<MAV_CMD> _crosscheckCommands;
};
