#pragma once

#include <QByteArray>
#include <QGeoCoordinate>
#include <QMap>
#include <QVariantList>
#include <QVector>

#include "FirmwarePluginManager.h"
#include "PX4FirmwarePlugin.h"
#include "PathPredictorTypes.h"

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

    // Both predictions answer only for the active vehicle while it is active, and only
    // for a non-empty item list; they run on the caller's thread. PathPredictionRunner
    // runs the same predictions on a worker.
    void predictDubinsPath(Vehicle* vehicle, QList<MissionItem*>& items, QVariantList& path, QByteArray& jsonData) override;
    void predictMissionFromWaypoints(Vehicle* vehicle, QList<MissionItem*>& items, QVariantList& path, float& totalTime,
                                     QVector<inter_waypoint_data_s>& legs) override;

    // Everything a mission simulation reads of the vehicle and the plan, as copies.
    struct MissionPrediction {
        QVector<mission_item_s> items;
        QGeoCoordinate          home;
        QMap<QString, float>    params;
        simulation_state_s      state;
    };
    struct DubinsOutcome {
        bool         predicted = false;   // false: the caller's outputs stay as they are
        QVariantList path;                // QGeoCoordinate per sampled point
        QByteArray   json;                // compact path JSON
    };
    struct MissionOutcome {
        bool                           predicted = false;   // false: no track within the flight time budget
        QVariantList                   path;                // QGeoCoordinate per track point
        float                          totalTime = 0;       // s
        QVector<inter_waypoint_data_s> legs;
    };

    static bool predictionAllowed(Vehicle* vehicle, const QList<MissionItem*>& items);
    // The vehicle's part of that: the active vehicle, and active.
    static bool predictionAllowed(Vehicle* vehicle);
    // Items 1 to n-1 (item 0 is the planned home) as the predictors read them.
    static QVector<mission_item_s> predictorItems(const QList<MissionItem*>& items);
    // The vehicle's prediction parameters, each with its default where the vehicle lacks it.
    static QMap<QString, float> predictorParameters(Vehicle* vehicle);
    static simulation_state_s predictorStartState(Vehicle* vehicle, const QGeoCoordinate& start);
    static QGeoCoordinate predictionHome(Vehicle* vehicle, const QList<MissionItem*>& items);
    static MissionPrediction missionPrediction(Vehicle* vehicle, const QList<MissionItem*>& items);
    // These two touch no vehicle: any thread may run them.
    static DubinsOutcome runDubinsPrediction(const QVector<mission_item_s>& items);
    static MissionOutcome runMissionPrediction(const MissionPrediction& request);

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
