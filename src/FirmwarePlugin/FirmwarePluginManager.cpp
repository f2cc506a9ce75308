/*
 * Answers questions about autopilot support and picks the plugin for a vehicle by asking
 * self-registered factories. Constructing a factory puts it in a process-wide register, and the
 * manager's lookups walk that list afresh for each query, matching by autopilot type or by
 * firmware class. When nothing matches, the generic autopilot gets built-in answers, while another
 * type logs a warning and gets an empty list or, for a plugin request, the generic plugin.
 */
#include "FirmwarePluginManager.h"

#include "FirmwarePlugin.h"

FirmwarePluginFactory::FirmwarePluginFactory()
    : QObject(nullptr)
{
    // Runs before the derived factory's constructor body, so the register may only store the
    // pointer here; the pure virtual methods cannot be called yet.
    FirmwarePluginFactoryRegister::instance()->registerPluginFactory(this);
}

QList<MAV_TYPE> FirmwarePluginFactory::supportedVehicleTypes() const
{
    return { MAV_TYPE_FIXED_WING, MAV_TYPE_QUADROTOR, MAV_TYPE_VTOL_TAILSITTER_QUADROTOR,
             MAV_TYPE_GROUND_ROVER, MAV_TYPE_SURFACE_BOAT, MAV_TYPE_SUBMARINE };
}

QList<OrvMAVLink::VehicleClass_t> FirmwarePluginFactory::supportedVehicleClasses() const
{
    return OrvMAVLink::allVehicleClasses();
}

FirmwarePluginFactoryRegister* FirmwarePluginFactoryRegister::instance()
{
    // Built on the first call, so factories that are static objects in other source files can
    // register whatever their initialization order. It is never deleted.
    static FirmwarePluginFactoryRegister* const _instance = new FirmwarePluginFactoryRegister();
    return _instance;
}

FirmwarePluginManager::FirmwarePluginManager(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
{
}

FirmwarePluginManager::~FirmwarePluginManager()
{
    // Null if no vehicle ever needed the fallback, which delete accepts. Plugins obtained from
    // factories are not deleted here.
    delete _genericFirmwarePlugin;
}

QList<MAV_AUTOPILOT> FirmwarePluginManager::supportedFirmwareTypes()
{
    // Filled once: a factory registered after the first call is missing from this list, although
    // the lookups below would still find it.
    if (_supportedFirmwareTypes.isEmpty()) {
        const QList<FirmwarePluginFactory*> factories = FirmwarePluginFactoryRegister::instance()->pluginFactories();
        for (FirmwarePluginFactory* factory : factories) {
            _supportedFirmwareTypes.append(factory->supportedFirmwareTypes());
        }
        _supportedFirmwareTypes.append(MAV_AUTOPILOT_GENERIC);
    }
    return _supportedFirmwareTypes;
}

QList<OrvMAVLink::VehicleClass_t> FirmwarePluginManager::supportedVehicleClasses(OrvMAVLink::FirmwareClass_t firmwareClass)
{
    FirmwarePluginFactory* factory = _findPluginFactory(firmwareClass);
    if (factory) {
        return factory->supportedVehicleClasses();
    }
    if (firmwareClass != OrvMAVLink::FirmwareClassGeneric) {
        qWarning() << "Request for unknown firmware plugin factory" << firmwareClass;
        return {};
    }
    QList<OrvMAVLink::VehicleClass_t> classes = OrvMAVLink::allVehicleClasses();
    // removeOne takes a reference; the unary plus hands it a temporary value instead of the
    // constant itself.
    classes.removeOne(+OrvMAVLink::VehicleClassGeneric);
    return classes;
}

QList<MAV_TYPE> FirmwarePluginManager::supportedVehicleTypes(MAV_AUTOPILOT autopilotType)
{
    FirmwarePluginFactory* factory = _findPluginFactory(autopilotType);
    if (factory) {
        return factory->supportedVehicleTypes();
    }
    if (autopilotType != MAV_AUTOPILOT_GENERIC) {
        qWarning() << "Request for unknown firmware plugin factory" << static_cast<int>(autopilotType);
        return {};
    }
    return { MAV_TYPE_FIXED_WING, MAV_TYPE_QUADROTOR, MAV_TYPE_VTOL_TAILSITTER_QUADROTOR,
             MAV_TYPE_GROUND_ROVER, MAV_TYPE_SURFACE_BOAT, MAV_TYPE_SUBMARINE };
}

FirmwarePlugin* FirmwarePluginManager::firmwarePluginForAutopilot(MAV_AUTOPILOT autopilotType, MAV_TYPE vehicleType)
{
    FirmwarePluginFactory* factory = _findPluginFactory(autopilotType);
    FirmwarePlugin* plugin = nullptr;
    if (factory) {
        plugin = factory->firmwarePluginForAutopilot(autopilotType, vehicleType);
    } else if (autopilotType != MAV_AUTOPILOT_GENERIC) {
        qWarning() << "Request for unknown firmware plugin factory" << static_cast<int>(autopilotType);
    }
    // Also reached when a factory matched but returned null for this vehicle type; that case falls
    // back without a warning.
    if (!plugin) {
        if (!_genericFirmwarePlugin) {
            _genericFirmwarePlugin = new FirmwarePlugin();
        }
        plugin = _genericFirmwarePlugin;
    }
    return plugin;
}

FirmwarePluginFactory* FirmwarePluginManager::_findPluginFactory(MAV_AUTOPILOT autopilotType)
{
    const QList<FirmwarePluginFactory*> factories = FirmwarePluginFactoryRegister::instance()->pluginFactories();
    for (FirmwarePluginFactory* factory : factories) {
        // The first match wins, so if two factories list the same type, the one registered earlier
        // serves it.
        if (factory->supportedFirmwareTypes().contains(autopilotType)) {
            return factory;
        }
    }
    return nullptr;
}

FirmwarePluginFactory* FirmwarePluginManager::_findPluginFactory(OrvMAVLink::FirmwareClass_t firmwareClass)
{
    const QList<FirmwarePluginFactory*> factories = FirmwarePluginFactoryRegister::instance()->pluginFactories();
    for (FirmwarePluginFactory* factory : factories) {
        if (factory->supportedFirmwareClasses().contains(firmwareClass)) {
            return factory;
        }
    }
    return nullptr;
}
