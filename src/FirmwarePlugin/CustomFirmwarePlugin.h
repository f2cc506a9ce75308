#pragma once

#include <QVariantList>

#include "FirmwarePluginManager.h"
#include "PX4FirmwarePlugin.h"

ORV_DECLARE_LOGGING_CATEGORY(CustomFirmwarePluginLog)

// The plugin every PX4 vehicle of this build gets: PX4's behaviour with this build's
// selectable modes, joystick modes, mission commands and tool-bar indicators.
class CustomFirmwarePlugin : public PX4FirmwarePlugin
{
    Q_OBJECT

public:
    CustomFirmwarePlugin();

    AutoPilotPlugin* autopilotPlugin(Vehicle* vehicle) override;
    QStringList joystickFlightModes(Vehicle* vehicle) override;
    QList<MAV_CMD> supportedMissionCommands() override;
    QList<MAV_CMD> supportedMissionCommands(const Vehicle* vehicle) override;
    const QVariantList& toolIndicators(const Vehicle* vehicle) override;
    const QVariantList& cameraList(const Vehicle* vehicle) override;
    // This build's camera manager and camera controls.
    OrvCameraManager* createCameraManager(Vehicle* vehicle) override;
    OrvCameraControl* createCameraControl(const mavlink_camera_information_t* info, Vehicle* vehicle, int compID, QObject* parent) override;

    // A parameter's raw value as a float; defaultValue without the vehicle or the parameter.
    static float _getParameter(Vehicle* vehicle, int componentId, const QString& name, float defaultValue);

private:
    QVariantList _customToolIndicatorList;
};

// The firmware plugin factory of this build: one CustomFirmwarePlugin for every PX4
// vehicle. The toolbox makes it while it builds its managers.
class CustomFirmwarePluginFactory : public FirmwarePluginFactory
{
    Q_OBJECT

public:
    CustomFirmwarePluginFactory();

    FirmwarePlugin* firmwarePluginForAutopilot(MAV_AUTOPILOT autopilotType, MAV_TYPE vehicleType) override;
    QList<MAV_AUTOPILOT> supportedFirmwareTypes() const override;
    QList<OrvMAVLink::FirmwareClass_t> supportedFirmwareClasses() const override;
    QList<OrvMAVLink::VehicleClass_t> supportedVehicleClasses() const override;

private:
    CustomFirmwarePlugin* _pluginInstance = nullptr;    // made on first use, never deleted
};
