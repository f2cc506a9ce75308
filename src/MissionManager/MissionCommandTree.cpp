/*
 * Answers which mission commands a vehicle can be offered and how each is described. Construction
 * loads one list per firmware and vehicle type; the lists that apply to a vehicle are merged on
 * first use and kept under its base firmware and base vehicle type. Lookups by vehicle therefore
 * go through _buildAllCommands or find its earlier result, while the plain name lookups read the
 * common list alone. The static helpers work through the first tree constructed.
 */
#include "MissionCommandTree.h"

#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "MissionCommandUIInfo.h"
#include "OrvMAVLink.h"
#include "Vehicle.h"

namespace {
// Set by the first tree constructed and cleared when that one is destroyed; further trees do not
// replace it.
MissionCommandTree* s_instance = nullptr;

// The seven vehicle types with a file of their own, in loading order.
const MAV_TYPE kVehicleTypes[] = {
    MAV_TYPE_GENERIC, MAV_TYPE_FIXED_WING, MAV_TYPE_QUADROTOR, MAV_TYPE_VTOL_QUADROTOR,
    MAV_TYPE_GROUND_ROVER, MAV_TYPE_SURFACE_BOAT, MAV_TYPE_SUBMARINE,
};

// The MavCmdInfo resource of a firmware and vehicle type.
QString commandFile(MAV_AUTOPILOT firmware, MAV_TYPE vehicle)
{
    QString name;
    switch (vehicle) {
    case MAV_TYPE_GENERIC:          name = QStringLiteral("Common"); break;
    case MAV_TYPE_FIXED_WING:       name = QStringLiteral("FixedWing"); break;
    case MAV_TYPE_QUADROTOR:        name = QStringLiteral("MultiRotor"); break;
    case MAV_TYPE_VTOL_QUADROTOR:   name = QStringLiteral("VTOL"); break;
    case MAV_TYPE_GROUND_ROVER:     name = QStringLiteral("Rover"); break;
    case MAV_TYPE_SURFACE_BOAT:     name = QStringLiteral("Boat"); break;
    case MAV_TYPE_SUBMARINE:        name = QStringLiteral("Sub"); break;
    default:                        return QString();
    }
    // A PX4 quadrotor gives ":/json/PX4-MavCmdInfoMultiRotor.json"; with any other firmware it is
    // ":/json/MavCmdInfoMultiRotor.json".
    return firmware == MAV_AUTOPILOT_PX4 ? QStringLiteral(":/json/PX4-MavCmdInfo%1.json").arg(name)
                                         : QStringLiteral(":/json/MavCmdInfo%1.json").arg(name);
}

// Commands not offered to boats, by id (the names of the files may be translated).
const QList<MAV_CMD>& boatBlackListCommands()
{
    // Applied where commands are listed for choosing. getUIInfo does not use it, so a boat's plan
    // that already holds such a command still gets its description.
    static const QList<MAV_CMD> commands = {
        MAV_CMD_NAV_LAND, MAV_CMD_NAV_TAKEOFF, MAV_CMD_NAV_LOITER_TO_ALT, MAV_CMD_DO_SET_SERVO, MAV_CMD_DO_SET_ACTUATOR,
        MAV_CMD_DO_MOUNT_CONFIGURE, MAV_CMD_DO_MOUNT_CONTROL, MAV_CMD_DO_GRIPPER, MAV_CMD_WAYPOINT_USER_1, MAV_CMD_DO_WINCH,
        MAV_CMD_DO_LAND_START, MAV_CMD_CONDITION_CHANGE_ALT, MAV_CMD_CONDITION_DISTANCE, MAV_CMD_CONDITION_YAW,
        MAV_CMD_CONDITION_GATE, MAV_CMD_DO_SET_ROI_LOCATION, MAV_CMD_DO_SET_ROI_WPNEXT_OFFSET, MAV_CMD_DO_SET_ROI_NONE,
        MAV_CMD_DO_DIGICAM_CONTROL, MAV_CMD_DO_SET_CAM_TRIGG_DIST, MAV_CMD_SET_CAMERA_MODE, MAV_CMD_IMAGE_START_CAPTURE,
        MAV_CMD_IMAGE_STOP_CAPTURE, MAV_CMD_VIDEO_START_CAPTURE, MAV_CMD_VIDEO_STOP_CAPTURE,
    };
    return commands;
}
} // namespace

MissionCommandTree::MissionCommandTree(FirmwarePluginManager* firmwarePluginManager, QObject* parent)
    : OrvTool(nullptr, nullptr)
    , _firmwarePluginManager(firmwarePluginManager)
    , _allCommandsCategory(tr("All commands"))
{
    // The base class is built without application and toolbox here, so the parent is set
    // separately.
    setParent(parent);
    if (!s_instance) {
        s_instance = this;
    }
    _loadFiles();
}

MissionCommandTree::MissionCommandTree(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
    , _firmwarePluginManager(nullptr)
    , _allCommandsCategory(tr("All commands"))
{
    if (!s_instance) {
        s_instance = this;
    }
    _loadFiles();
}

void MissionCommandTree::setToolbox(OrvToolbox* toolbox)
{
    OrvTool::setToolbox(toolbox);
    // A manager given to the constructor is kept; only a tree built by the toolbox takes the
    // toolbox's one, which it could not ask for while being constructed.
    if (!_firmwarePluginManager && toolbox) {
        _firmwarePluginManager = toolbox->firmwarePluginManager();
    }
}

MissionCommandTree::~MissionCommandTree()
{
    // The merged infos are copies created without a parent, so nothing else deletes them.
    for (const auto& byType : qAsConst(_allCommands)) {
        for (const auto& byCommand : byType) {
            qDeleteAll(byCommand);
        }
    }
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

MissionCommandTree* MissionCommandTree::instance()
{
    return s_instance;
}

// A free function outside any namespace, because Q_INIT_RESOURCE declares a function that must be
// found at global scope.
static void initMissionCommandResources()
{
    Q_INIT_RESOURCE(MissionCommands);
    Q_INIT_RESOURCE(PX4Resources);
}

void MissionCommandTree::_loadFiles()
{
    // The files live in the program's libraries, which the linker may leave out of
    // a test program unless named.
    initMissionCommandResources();
    for (MAV_AUTOPILOT firmware : { MAV_AUTOPILOT_PX4, MAV_AUTOPILOT_GENERIC }) {
        for (MAV_TYPE vehicle : kVehicleTypes) {
            const QString path = commandFile(firmware, vehicle);
            // Only the generic firmware's generic list is the base; the other 13 of the 14 lists
            // refine it.
            const bool base = firmware == MAV_AUTOPILOT_GENERIC && vehicle == MAV_TYPE_GENERIC;
            _staticCommandTree[firmware][vehicle] = new MissionCommandList(path, base, this);
        }
    }
}

// Reduces the firmware to one of the two that have files. The result is a key of the command maps,
// so lookups must go through it: any autopilot other than PX4 shares the generic entry.
MAV_AUTOPILOT MissionCommandTree::baseFirmwareType(MAV_AUTOPILOT firmwareType)
{
    return firmwareType == MAV_AUTOPILOT_PX4 ? MAV_AUTOPILOT_PX4 : MAV_AUTOPILOT_GENERIC;
}

// Every type of a class shares one entry, so all multirotors become MAV_TYPE_QUADROTOR. Each value
// returned must also be in kVehicleTypes, or no list would be loaded for it.
MAV_TYPE MissionCommandTree::baseVehicleType(MAV_TYPE vehicleType)
{
    switch (OrvMAVLink::vehicleClass(vehicleType)) {
    case OrvMAVLink::VehicleClassFixedWing:     return MAV_TYPE_FIXED_WING;
    case OrvMAVLink::VehicleClassMultiRotor:    return MAV_TYPE_QUADROTOR;
    case OrvMAVLink::VehicleClassVTOL:          return MAV_TYPE_VTOL_QUADROTOR;
    case OrvMAVLink::VehicleClassRover:  return MAV_TYPE_GROUND_ROVER;
    case OrvMAVLink::VehicleClassBoat:          return MAV_TYPE_SURFACE_BOAT;
    case OrvMAVLink::VehicleClassSub:           return MAV_TYPE_SUBMARINE;
    default:                                    return MAV_TYPE_GENERIC;
    }
}

void MissionCommandTree::_baseVehicleInfo(Vehicle* vehicle, MAV_AUTOPILOT& baseFirmware, MAV_TYPE& baseVehicle) const
{
    if (vehicle) {
        baseFirmware = baseFirmwareType(vehicle->firmwareType());
        baseVehicle = baseVehicleType(vehicle->vehicleType());
    } else {
        // Without a vehicle the descriptions are those of a PX4 multirotor, not the generic ones.
        baseFirmware = MAV_AUTOPILOT_PX4;
        baseVehicle = MAV_TYPE_QUADROTOR;
    }
}

QList<MAV_CMD> MissionCommandTree::_supportedCommands(Vehicle* vehicle) const
{
    if (vehicle && vehicle->firmwarePlugin()) {
        return vehicle->firmwarePlugin()->supportedMissionCommands(vehicle);
    }
    return {};
}

bool MissionCommandTree::_isBoat(Vehicle* vehicle)
{
    return vehicle && OrvMAVLink::vehicleClass(vehicle->vehicleType()) == OrvMAVLink::VehicleClassBoat;
}

// Merges the lists for the vehicle's kind once; later calls for the same kind return at the check
// below. Callers can then index both maps without creating empty entries.
void MissionCommandTree::_buildAllCommands(Vehicle* vehicle)
{
    MAV_AUTOPILOT baseFirmware;
    MAV_TYPE baseVehicle;
    _baseVehicleInfo(vehicle, baseFirmware, baseVehicle);
    if (_allCommands.contains(baseFirmware) && _allCommands[baseFirmware].contains(baseVehicle)) {
        return;
    }

    QMap<MAV_CMD, MissionCommandUIInfo*>& merged = _allCommands[baseFirmware][baseVehicle];
    auto collapse = [&merged](MissionCommandList* list) {
        if (!list) {
            return;
        }
        for (MAV_CMD command : list->loadedCommandIds()) {
            MissionCommandUIInfo* info = list->getUIInfo(command);
            if (merged.contains(command)) {
                // Seen in a more general list already: the more specific one overrides that entry.
                // The first sighting makes a copy instead, so that overriding never changes the
                // loaded lists, which other vehicle kinds are merged from.
                merged[command]->_overrideInfo(info);
            } else {
                merged[command] = new MissionCommandUIInfo(*info, nullptr);
            }
        }
    };
    // The order runs from general to specific, and later lists win. A PX4 fixed wing takes the
    // generic common list, the generic fixed wing list, the PX4 common list and the PX4 fixed wing
    // list.
    collapse(_staticCommandTree[MAV_AUTOPILOT_GENERIC].value(MAV_TYPE_GENERIC));
    // A generic vehicle has had its list merged just above, so it is not merged twice.
    if (baseVehicle != MAV_TYPE_GENERIC) {
        collapse(_staticCommandTree[MAV_AUTOPILOT_GENERIC].value(baseVehicle));
    }
    if (baseFirmware != MAV_AUTOPILOT_GENERIC) {
        collapse(_staticCommandTree[baseFirmware].value(MAV_TYPE_GENERIC));
        if (baseVehicle != MAV_TYPE_GENERIC) {
            collapse(_staticCommandTree[baseFirmware].value(baseVehicle));
        }
    }

    QStringList& categories = _supportedCategories[baseFirmware][baseVehicle];
    const QList<MAV_CMD> supported = _supportedCommands(vehicle);
    // The map is sorted by command id, so categories appear in the order of their first supported
    // command.
    for (auto it = merged.cbegin(); it != merged.cend(); ++it) {
        if (supported.contains(it.key()) && !categories.contains(it.value()->category())) {
            categories.append(it.value()->category());
        }
    }
    // Added last, so that it closes the list.
    categories.append(_allCommandsCategory);
}

MissionCommandUIInfo* MissionCommandTree::getUIInfo(Vehicle* vehicle, MAV_CMD command)
{
    // Asked for every item of a plan in each of its walks: the merged commands of a vehicle
    // kind once built are looked up without copying or building anything.
    MAV_AUTOPILOT baseFirmware;
    MAV_TYPE baseVehicle;
    _baseVehicleInfo(vehicle, baseFirmware, baseVehicle);
    // constFind neither inserts an entry nor detaches the map, unlike operator[]. An entry made by
    // accident would look like a finished merge to _buildAllCommands.
    const auto firmware = _allCommands.constFind(baseFirmware);
    if (firmware != _allCommands.cend()) {
        const auto commands = firmware->constFind(baseVehicle);
        if (commands != firmware->cend()) {
            // Null for a command that none of the merged lists has. The info belongs to the tree,
            // so callers must not delete it.
            return commands->value(command, nullptr);
        }
    }
    _buildAllCommands(vehicle);
    return _allCommands[baseFirmware][baseVehicle].value(command, nullptr);
}

QStringList MissionCommandTree::categoriesForVehicle(Vehicle* vehicle)
{
    _buildAllCommands(vehicle);
    MAV_AUTOPILOT baseFirmware;
    MAV_TYPE baseVehicle;
    _baseVehicleInfo(vehicle, baseFirmware, baseVehicle);
    // A copy: the changes for boats below must not reach the stored list.
    QStringList categories = _supportedCategories[baseFirmware][baseVehicle];
    if (_isBoat(vehicle)) {
        // Boats see the flight control category under another name, in the same place.
        // getCommandsForCategory turns that name back.
        const int index = categories.indexOf(tr(FLIGHT_CONTROL_CATEGORY));
        if (index >= 0) {
            categories[index] = tr(BOAT_CONTROL_CATEGORY);
        }
        categories.removeAll(tr("Camera"));
        categories.removeAll(tr("Conditionals"));
    }
    return categories;
}

QVariantList MissionCommandTree::getCommandsForCategory(Vehicle* vehicle, const QString& category, bool showFlyThroughCommands)
{
    // The infos themselves still carry the flight control category, so the boat name has to be
    // translated back before comparing.
    const QString wanted = category == tr(BOAT_CONTROL_CATEGORY) ? tr(FLIGHT_CONTROL_CATEGORY) : category;
    _buildAllCommands(vehicle);
    MAV_AUTOPILOT baseFirmware;
    MAV_TYPE baseVehicle;
    _baseVehicleInfo(vehicle, baseFirmware, baseVehicle);
    const QList<MAV_CMD> supported = _supportedCommands(vehicle);
    const bool boat = _isBoat(vehicle);

    QVariantList list;
    const QMap<MAV_CMD, MissionCommandUIInfo*>& merged = _allCommands[baseFirmware][baseVehicle];
    for (auto it = merged.cbegin(); it != merged.cend(); ++it) {
        MissionCommandUIInfo* info = it.value();
        if (!supported.contains(it.key()) || (boat && boatBlackListCommands().contains(it.key()))) {
            continue;
        }
        // Without fly-through commands, those whose coordinate lies on the flight path drop out.
        // Commands with no coordinate, or with one that stands apart from the path, remain.
        if ((info->category() == wanted || wanted == _allCommandsCategory)
                && (showFlyThroughCommands || !info->specifiesCoordinate() || info->isStandaloneCoordinate())) {
            list.append(QVariant::fromValue(info));
        }
    }
    return list;
}

// Results come in the order of command ids, not of rawNames, and a name that matches nothing is
// simply left out.
QVariantList MissionCommandTree::getCommandsByRawName(Vehicle* vehicle, const QStringList& rawNames)
{
    _buildAllCommands(vehicle);
    MAV_AUTOPILOT baseFirmware;
    MAV_TYPE baseVehicle;
    _baseVehicleInfo(vehicle, baseFirmware, baseVehicle);
    const bool boat = _isBoat(vehicle);
    QVariantList list;
    const QMap<MAV_CMD, MissionCommandUIInfo*>& merged = _allCommands[baseFirmware][baseVehicle];
    for (auto it = merged.cbegin(); it != merged.cend(); ++it) {
        if (rawNames.contains(it.value()->rawName()) && !(boat && boatBlackListCommands().contains(it.key()))) {
            list.append(QVariant::fromValue(it.value()));
        }
    }
    return list;
}

// Reads only the common list, so a name overridden for a firmware or vehicle type does not show
// here. An id missing there, say 9999, becomes "MAV_CMD(9999)".
QString MissionCommandTree::friendlyName(MAV_CMD command) const
{
    const MissionCommandList* base = _staticCommandTree.value(MAV_AUTOPILOT_GENERIC).value(MAV_TYPE_GENERIC);
    const MissionCommandUIInfo* info = base ? base->getUIInfo(command) : nullptr;
    return info ? info->friendlyName() : QStringLiteral("MAV_CMD(%1)").arg(static_cast<int>(command));
}

QString MissionCommandTree::rawName(MAV_CMD command) const
{
    const MissionCommandList* base = _staticCommandTree.value(MAV_AUTOPILOT_GENERIC).value(MAV_TYPE_GENERIC);
    const MissionCommandUIInfo* info = base ? base->getUIInfo(command) : nullptr;
    return info ? info->rawName() : QStringLiteral("MAV_CMD(%1)").arg(static_cast<int>(command));
}

// The ids of the common list; commands found only in a more specific list are not among them.
QList<MAV_CMD> MissionCommandTree::allCommandIds() const
{
    const MissionCommandList* base = _staticCommandTree.value(MAV_AUTOPILOT_GENERIC).value(MAV_TYPE_GENERIC);
    return base ? base->loadedCommandIds() : QList<MAV_CMD>();
}

QString MissionCommandTree::commandFriendlyName(MAV_CMD command)
{
    // Without a tree the caller still gets a readable text, in the same form as for an unknown
    // command.
    return s_instance ? s_instance->friendlyName(command) : QStringLiteral("MAV_CMD(%1)").arg(static_cast<int>(command));
}

QString MissionCommandTree::commandRawName(MAV_CMD command)
{
    return s_instance ? s_instance->rawName(command) : QStringLiteral("MAV_CMD(%1)").arg(static_cast<int>(command));
}

// Asks the vehicle's merged commands, as an override may change how a coordinate is used. False
// for an unknown command, and also while no tree exists.
bool MissionCommandTree::commandIsFlightPathPosition(Vehicle* vehicle, MAV_CMD command)
{
    MissionCommandUIInfo* info = s_instance ? s_instance->getUIInfo(vehicle, command) : nullptr;
    return info && info->specifiesCoordinate() && !info->isStandaloneCoordinate();
}
