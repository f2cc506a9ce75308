#pragma once

#include <QList>
#include <QObject>

#include "MAVLinkLib.h"
#include "OrvMAVLink.h"
#include "OrvToolbox.h"

class FirmwarePlugin;

// Makes the firmware plugins of the autopilot types it serves. A factory registers
// itself when it is constructed and lives until the program ends.
class FirmwarePluginFactory : public QObject
{
    Q_OBJECT

public:
    FirmwarePluginFactory();

    virtual FirmwarePlugin* firmwarePluginForAutopilot(MAV_AUTOPILOT autopilotType, MAV_TYPE vehicleType) = 0;
    virtual QList<MAV_AUTOPILOT> supportedFirmwareTypes() const = 0;
    virtual QList<MAV_TYPE> supportedVehicleTypes() const;
    virtual QList<OrvMAVLink::FirmwareClass_t> supportedFirmwareClasses() const = 0;
    virtual QList<OrvMAVLink::VehicleClass_t> supportedVehicleClasses() const;
};

// The factories in registration order.
class FirmwarePluginFactoryRegister : public QObject
{
    Q_OBJECT

public:
    static FirmwarePluginFactoryRegister* instance();

    void registerPluginFactory(FirmwarePluginFactory* pluginFactory) { _factoryList.append(pluginFactory); }
    QList<FirmwarePluginFactory*> pluginFactories() const { return _factoryList; }

private:
    QList<FirmwarePluginFactory*> _factoryList;
};

// Chooses the firmware plugin of a vehicle; autopilots that no factory serves share
// one plugin of the base class.
class FirmwarePluginManager : public OrvTool
{
    Q_OBJECT

public:
    FirmwarePluginManager(OrvApplication* app, OrvToolbox* toolbox);
    ~FirmwarePluginManager() override;

    QList<MAV_AUTOPILOT> supportedFirmwareTypes();
    QList<OrvMAVLink::VehicleClass_t> supportedVehicleClasses(OrvMAVLink::FirmwareClass_t firmwareClass);
    QList<MAV_TYPE> supportedVehicleTypes(MAV_AUTOPILOT autopilotType);

    // Never null; the plugin is shared and stays owned by its factory or the manager.
    FirmwarePlugin* firmwarePluginForAutopilot(MAV_AUTOPILOT autopilotType, MAV_TYPE vehicleType);

private:
    FirmwarePluginFactory* _findPluginFactory(MAV_AUTOPILOT autopilotType);
    FirmwarePluginFactory* _findPluginFactory(OrvMAVLink::FirmwareClass_t firmwareClass);

    FirmwarePlugin*         _genericFirmwarePlugin = nullptr;
    QList<MAV_AUTOPILOT>    _supportedFirmwareTypes;
};
