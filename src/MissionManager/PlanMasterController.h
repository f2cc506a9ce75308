#pragma once

#include <QObject>

#include "GeoFenceController.h"
#include "MissionController.h"
#include "RallyPointController.h"

class Vehicle;

// A plan: the vehicle its items are edited for (the connected vehicle or the
// offline-editing vehicle, fixed for the plan), the vehicle whose transfer managers
// load and send it, and its mission.
class PlanMasterController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(MissionController* missionController READ missionController CONSTANT)
    Q_PROPERTY(GeoFenceController* geoFenceController READ geoFenceController CONSTANT)
    Q_PROPERTY(RallyPointController* rallyPointController READ rallyPointController CONSTANT)
    Q_PROPERTY(Vehicle* controllerVehicle READ controllerVehicle CONSTANT)
    Q_PROPERTY(Vehicle* managerVehicle READ managerVehicle NOTIFY managerVehicleChanged)
    Q_PROPERTY(bool offline READ offline NOTIFY managerVehicleChanged)

public:
    explicit PlanMasterController(Vehicle* controllerVehicle, QObject* parent = nullptr);

    MissionController* missionController() { return &_missionController; }
    GeoFenceController* geoFenceController() { return &_geoFenceController; }
    RallyPointController* rallyPointController() { return &_rallyPointController; }
    Vehicle* controllerVehicle() const { return _controllerVehicle; }
    Vehicle* managerVehicle() const { return _managerVehicle; }
    // No vehicle, or the offline-editing one, loads and sends the plan.
    bool offline() const;

    void setManagerVehicle(Vehicle* vehicle);

signals:
    void managerVehicleChanged(Vehicle* managerVehicle);

private:
    void _followManagerVehicle();

    Vehicle* _controllerVehicle;
    Vehicle* _managerVehicle;
    MissionController _missionController;
    GeoFenceController _geoFenceController;
    RallyPointController _rallyPointController;
    QMetaObject::Connection _managerVehicleDestroyed;
};
