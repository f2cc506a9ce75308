#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "MAVLinkLib.h"
#include "OrvToolbox.h"

class FirmwarePluginManager;
class MissionCommandList;
class MissionCommandUIInfo;
class Vehicle;

// All mission command metadata: the MavCmdInfo files of each firmware and vehicle
// type, merged per vehicle (base file, vehicle-type file, firmware file, firmware and
// vehicle-type file), with the command picker's categories. The station's one tree
// registers itself when it is created; code that only needs a command's name for a
// log or an error text asks through the static helpers, which answer without a tree.
class MissionCommandTree : public OrvTool
{
    Q_OBJECT

public:
    explicit MissionCommandTree(FirmwarePluginManager* firmwarePluginManager = nullptr, QObject* parent = nullptr);
    // The station's tree, made by the toolbox (its child): the firmware plugin manager
    // comes with the toolbox's second phase.
    MissionCommandTree(OrvApplication* app, OrvToolbox* toolbox);
    ~MissionCommandTree() override;

    static MissionCommandTree* instance();

    // A tree made without a firmware plugin manager takes the toolbox's.
    void setToolbox(OrvToolbox* toolbox) override;

    // The merged record of a command for the vehicle's firmware and vehicle type.
    MissionCommandUIInfo* getUIInfo(Vehicle* vehicle, MAV_CMD command);
    Q_INVOKABLE QStringList  categoriesForVehicle(Vehicle* vehicle);
    Q_INVOKABLE QVariantList getCommandsForCategory(Vehicle* vehicle, const QString& category, bool showFlyThroughCommands);
    Q_INVOKABLE QVariantList getCommandsByRawName(Vehicle* vehicle, const QStringList& raw_name_list);

    QString friendlyName(MAV_CMD command) const;
    QString rawName(MAV_CMD command) const;
    QList<MAV_CMD> allCommandIds() const;

    // The friendly name from the station's tree, "MAV_CMD(%1)" without one.
    static QString commandFriendlyName(MAV_CMD command);
    static QString commandRawName(MAV_CMD command);
    // Whether the command flies to a position that is part of the flight path (it
    // specifies a coordinate that is not a standalone one), for the vehicle's type.
    static bool commandIsFlightPathPosition(Vehicle* vehicle, MAV_CMD command);

    static constexpr const char* FLIGHT_CONTROL_CATEGORY = "Flight control";
    static constexpr const char* BOAT_CONTROL_CATEGORY   = "Boat control";

    static MAV_AUTOPILOT baseFirmwareType(MAV_AUTOPILOT firmwareType);
    static MAV_TYPE      baseVehicleType(MAV_TYPE vehicleType);

private:
    void _loadFiles();
    void _buildAllCommands(Vehicle* vehicle);
    void _baseVehicleInfo(Vehicle* vehicle, MAV_AUTOPILOT& baseFirmware, MAV_TYPE& baseVehicle) const;
    QList<MAV_CMD> _supportedCommands(Vehicle* vehicle) const;
    static bool _isBoat(Vehicle* vehicle);

    FirmwarePluginManager* _firmwarePluginManager;
    QString _allCommandsCategory;
    QMap<MAV_AUTOPILOT, QMap<MAV_TYPE, MissionCommandList*>> _staticCommandTree;
    QMap<MAV_AUTOPILOT, QMap<MAV_TYPE, QMap<MAV_CMD, MissionCommandUIInfo*>>> _allCommands;
    QMap<MAV_AUTOPILOT, QMap<MAV_TYPE, QStringList>> _supportedCategories;
};
