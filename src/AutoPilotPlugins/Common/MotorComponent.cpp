/*
 * Supplies the motor page's texts: the name is translated once at construction, the description at
 * each call.
 */
#include "MotorComponent.h"

MotorComponent::MotorComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _name(tr("Motors"))
{
}

QString MotorComponent::description() const
{
    return tr("Motors Setup is used to manually test motor control and direction.");
}
