/*
 * Supplies the constructor and description text of the Syslink page; the other answers are
 * constants given inline in the class.
 */
#include "SyslinkComponent.h"

SyslinkComponent::SyslinkComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _name(tr("Syslink"))
{
}

QString SyslinkComponent::description() const
{
    return tr("The Syslink Component is used to setup the radio connection on Crazyflies.");
}
