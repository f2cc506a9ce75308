/*
 * Adapts the PX4 firmware plugin to this build: it narrows the flight modes and mission commands
 * on offer, supplies the camera table and toolbar indicators, and creates the custom autopilot,
 * camera manager and camera control objects. The factory hands out one plugin instance for PX4, so
 * the lists cached in it are shared by the vehicles that use it. Several answers depend on
 * application state, reached through the two helpers for the core plugin and the active vehicle,
 * and both of these can be null.
 */
#include "CustomFirmwarePlugin.h"

#include "CameraMetaData.h"
#include "CustomAutoPilotPlugin.h"
#include "CustomCameraControl.h"
#include "CustomCameraManager.h"

#include <QUrl>

#include <algorithm>
#include <cstring>

#include "CustomPlugin.h"
#include "MultiVehicleManager.h"
#include "OrvAppServices.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "RegistryUiAdapter.h"
#include "Vehicle.h"
#include "VehicleAddress.h"
#include "VehicleHost.h"

ORV_LOGGING_CATEGORY(CustomFirmwarePluginLog, "CustomFirmwarePluginLog")

namespace {

// Null while the application or its toolbox does not exist, and also when the core plugin is of
// another type, since qobject_cast then fails. Callers must check the result.
CustomPlugin* customCorePlugin()
{
    OrvApplication* app = orvApp();
    if (!app || !app->toolbox()) {
        return nullptr;
    }
    return qobject_cast<CustomPlugin*>(app->toolbox()->corePlugin());
}

Vehicle* activeVehicle()
{
    MultiVehicleManager* manager = vehicleManagerInstance();
    return manager ? manager->activeVehicle() : nullptr;
}

QVariantList indicatorList(std::initializer_list<const char*> sources)
{
    QVariantList list;
    for (const char* source : sources) {
        list.append(QVariant::fromValue(QUrl::fromUserInput(QString::fromLatin1(source))));
    }
    return list;
}

} // namespace

CustomFirmwarePlugin::CustomFirmwarePlugin()
{
    // Of PX4's modes only the assisted ones are offered to the user in this build.
    for (FlightModeInfo_t& info : _flightModeInfoList) {
        // Compares the texts, not the pointers. The flag is only ever cleared here, so an assisted
        // mode keeps the value the table already gave it.
        if (*info.name != _altCtlFlightMode && *info.name != _posCtlFlightMode && *info.name != _posSlowFlightMode) {
            info.canBeSet = false;
        }
    }
}

AutoPilotPlugin* CustomFirmwarePlugin::autopilotPlugin(Vehicle* vehicle)
{
    return new CustomAutoPilotPlugin(vehicle, vehicle);
}

// Builds the list from the vehicle type and the advanced UI switch: none without a vehicle, manual
// alone for a rover, return and hold in the plain UI, and the filtered mode table in the advanced
// one. Without a core plugin the UI counts as plain.
QStringList CustomFirmwarePlugin::joystickFlightModes(Vehicle* vehicle)
{
    QStringList modes;
    if (!vehicle) {
        return modes;
    }
    CustomPlugin* corePlugin = customCorePlugin();
    const bool advanced = corePlugin && corePlugin->showAdvancedUI();
    // Tested before the UI switch, so a rover gets the same single mode in both.
    if (vehicle->rover()) {
        modes << _manualFlightMode;
        return modes;
    }
    if (!advanced) {
        modes << _rtlFlightMode << _holdFlightMode;
        return modes;
    }
    const bool fixedWing = vehicle->fixedWing();
    const bool multiRotor = vehicle->multiRotor();
    for (const FlightModeInfo_t& info : flightModeTable()) {
        // A vehicle that reports neither type takes every entry. A multirotor, for example, skips
        // an entry whose multiRotor flag is false even when its fixedWing flag is true.
        const bool candidate = (!fixedWing && !multiRotor) || (fixedWing && info.fixedWing) || (multiRotor && info.multiRotor);
        if (!candidate) {
            continue;
        }
        const QString& name = *info.name;
        // Matches part of a name, so a longer mode name that contains one of these texts is
        // dropped as well.
        if (name.contains(_readyFlightMode) || name.contains(_vtolTakeoffFlightMode) || name.contains(_simpleFlightMode)) {
            qCDebug(CustomFirmwarePluginLog) << "Pruning Flight mode: " << name;
            continue;
        }
        modes << name;
    }
    return modes;
}

// Without a vehicle given, the active one decides; if there is none, the null pointer selects the
// list without the VTOL changes.
QList<MAV_CMD> CustomFirmwarePlugin::supportedMissionCommands()
{
    return supportedMissionCommands(activeVehicle());
}

QList<MAV_CMD> CustomFirmwarePlugin::supportedMissionCommands(const Vehicle* vehicle)
{
    QList<MAV_CMD> commands;
    // Room for the 29 common commands. A VTOL ends with 32, one removed and four added, for which
    // the list grows by itself.
    commands.reserve(29);
    commands << MAV_CMD_NAV_WAYPOINT << MAV_CMD_NAV_LOITER_UNLIM << MAV_CMD_NAV_LOITER_TIME << MAV_CMD_NAV_LOITER_TO_ALT
             << MAV_CMD_NAV_LAND << MAV_CMD_NAV_TAKEOFF << MAV_CMD_NAV_RETURN_TO_LAUNCH << MAV_CMD_DO_JUMP
             << MAV_CMD_DO_DIGICAM_CONTROL << MAV_CMD_DO_SET_CAM_TRIGG_DIST << MAV_CMD_DO_SET_SERVO << MAV_CMD_DO_SET_ACTUATOR
             << MAV_CMD_DO_CHANGE_SPEED << MAV_CMD_DO_LAND_START << MAV_CMD_DO_SET_ROI_LOCATION << MAV_CMD_DO_SET_ROI_WPNEXT_OFFSET
             << MAV_CMD_DO_SET_ROI_NONE << MAV_CMD_DO_MOUNT_CONFIGURE << MAV_CMD_DO_MOUNT_CONTROL << MAV_CMD_SET_CAMERA_MODE
             << MAV_CMD_IMAGE_START_CAPTURE << MAV_CMD_IMAGE_STOP_CAPTURE << MAV_CMD_VIDEO_START_CAPTURE << MAV_CMD_VIDEO_STOP_CAPTURE
             << MAV_CMD_NAV_DELAY << MAV_CMD_CONDITION_YAW << MAV_CMD_DO_GRIPPER << MAV_CMD_DO_WINCH << MAV_CMD_USER_1;
    if (vehicle && vehicle->vtol()) {
        // A VTOL gets its own takeoff command in place of the plain one, while the plain land
        // command stays beside the VTOL landing.
        commands.removeAll(MAV_CMD_NAV_TAKEOFF);
        commands << MAV_CMD_DO_VTOL_TRANSITION << MAV_CMD_NAV_VTOL_TAKEOFF << MAV_CMD_NAV_VTOL_LAND << MAV_CMD_CONDITION_GATE;
    }
    return commands;
}

// The vehicle plays no part: the list is built on the first call and kept, names included, so they
// stay in the language in use at that time. The cameras are children of this plugin and live as
// long as it does.
const QVariantList& CustomFirmwarePlugin::cameraList(const Vehicle*)
{
    if (_cameraList.isEmpty()) {
        // The payload family of rows 9 to 11 has no fixed optics: every number is -1.
        static const CameraMetaDataRow rows[] = {
            { QT_TR_NOOP("Sony \u03b17R IV - 24mm"),        35.7,  23.8,  9504,  6336, 24,   true, true,  2 },
            { QT_TR_NOOP("Sony \u03b17R IV - 35mm"),        35.7,  23.8,  9504,  6336, 35,   true, true,  2 },
            { QT_TR_NOOP("Sony \u03b17R IV - 50mm"),        35.7,  23.8,  9504,  6336, 50,   true, true,  2 },
            { QT_TR_NOOP("Sony ZQM-TS4 - 24mm"),           35.7,  23.8,  9504,  6336, 24,   true, true,  2 },
            { QT_TR_NOOP("Sony ZQM-TS4 - 35mm"),           35.7,  23.8,  9504,  6336, 35,   true, true,  2 },
            { QT_TR_NOOP("Sony ZQM-TS4 - 50mm"),           35.7,  23.8,  9504,  6336, 50,   true, true,  2 },
            { QT_TR_NOOP("Flir Boson+ 640"),               7.68,  6.144, 640,   512,  13.6, true, true,  0.5 },
            { QT_TR_NOOP("LR1 + Boson"),                   7.68,  6.144, 640,   512,  13.6, true, true,  2 },
            { QT_TR_NOOP("Quillon Vireo R2"),              -1,    -1,    -1,    -1,   -1,   true, true,  -1 },
            { QT_TR_NOOP("Quillon Vireo T2"),              -1,    -1,    -1,    -1,   -1,   true, true,  -1 },
            { QT_TR_NOOP("Quillon Vireo W2"),              -1,    -1,    -1,    -1,   -1,   true, true,  -1 },
            { QT_TR_NOOP("Sony DSC-QX30U - 4.3mm"),        7.82,  5.865, 5184,  3888, 4.3,  true, false, 2 },
            { QT_TR_NOOP("Trillium HD40LV - 5.1mm"),       4.416, 2.484, 1280,  720,  5.1,  true, false, 1 },
            { QT_TR_NOOP("Sentera 6X Sensor"),             6.57,  4.93,  1904,  1428, 8,    true, false, 0.2 },
            { QT_TR_NOOP("Sentera 65R Sensor"),            29.9,  22.4,  9344,  7000, 27.4, true, false, 0.3 },
            { QT_TR_NOOP("Micasense Altum PT"),            7.12,  5.33,  2064,  1544, 7.84, true, false, 1 },
            { QT_TR_NOOP("Micasense RedEdge-P"),           6.3,   6.3,   1456,  1088, 5.5,  true, false, 1 },
            { QT_TR_NOOP("Phase One P5 - 80mm"),           46.46, 33,    13468, 9564, 80,   true, true,  0.25 },
            { QT_TR_NOOP("Phase One P5 - 35mm"),           46.46, 33,    13468, 9564, 35,   true, true,  0.25 },
        };
        // The context has to be this class's name, because QT_TR_NOOP marks the names under the
        // class it appears in.
        appendCameraMetaData(_cameraList, rows, sizeof(rows) / sizeof(rows[0]), "CustomFirmwarePlugin", this);
    }
    return _cameraList;
}

// Goes by the active vehicle, not the one passed in. Once that vehicle's registry is loaded, its
// answer is also stored in the core plugin.
const QVariantList& CustomFirmwarePlugin::toolIndicators(const Vehicle* vehicle)
{
    Q_UNUSED(vehicle)
    Vehicle* active = activeVehicle();
    CustomPlugin* corePlugin = customCorePlugin();
    bool topBar = false;
    if (active && active->registryLoaded() && active->registryUiAdapter()) {
        topBar = active->registryUiAdapter()->hasTarvexonTopBar();
        if (corePlugin) {
            corePlugin->setHasTarvexonTopBar(topBar);
        }
    } else {
        // With no active vehicle, or before its registry is ready, the last answer stored in the
        // core plugin applies, so the toolbar keeps its layout meanwhile. Without a core plugin
        // the standard indicators are shown.
        topBar = corePlugin && corePlugin->hasTarvexonTopBar();
    }
    const QVariantList list = topBar
        ? indicatorList({ "qrc:/maintoolbar/TarvexonTopBarIndicators.qml" })
        : indicatorList({ "qrc:/maintoolbar/CustomOAStatus.qml", "qrc:/maintoolbar/CustomGPSIndicator.qml",
                          "qrc:/maintoolbar/CustomRCRSSIIndicator.qml", "qrc:/maintoolbar/CustomCellularIndicator.qml",
                          "qrc:/maintoolbar/CustomGPSRTKIndicator.qml", "qrc:/maintoolbar/CustomBatteryIndicator.qml",
                          "qrc:/maintoolbar/ControllerBatteryIndicator.qml" });
    // The caller gets a reference to this member, so a later call can change the contents behind
    // it; an equal list leaves it untouched.
    if (list != _customToolIndicatorList) {
        _customToolIndicatorList = list;
    }
    return _customToolIndicatorList;
}

// Falls back to defaultValue when the vehicle, its parameter manager or the parameter is absent.
// The result is a float, so whole numbers are exact only up to 16777216: a parameter of 16777217
// comes back as 16777216.
float CustomFirmwarePlugin::_getParameter(Vehicle* vehicle, int componentId, const QString& name, float defaultValue)
{
    if (!vehicle || !vehicle->parameterManager() || !vehicle->parameterManager()->parameterExists(componentId, name)) {
        return defaultValue;
    }
    return static_cast<float>(vehicle->parameterManager()->getParameter(componentId, name)->rawValue().toDouble());
}

// ---- factory ----

CustomFirmwarePluginFactory::CustomFirmwarePluginFactory() = default;

// Null for any autopilot but PX4. The instance is created on the first PX4 request and returned
// again for later ones, whatever the vehicle type.
FirmwarePlugin* CustomFirmwarePluginFactory::firmwarePluginForAutopilot(MAV_AUTOPILOT autopilotType, MAV_TYPE vehicleType)
{
    Q_UNUSED(vehicleType)
    if (autopilotType != MAV_AUTOPILOT_PX4) {
        return nullptr;
    }
    if (!_pluginInstance) {
        _pluginInstance = new CustomFirmwarePlugin;
    }
    return _pluginInstance;
}

QList<MAV_AUTOPILOT> CustomFirmwarePluginFactory::supportedFirmwareTypes() const
{
    return { MAV_AUTOPILOT_PX4 };
}

QList<OrvMAVLink::FirmwareClass_t> CustomFirmwarePluginFactory::supportedFirmwareClasses() const
{
    return { OrvMAVLink::FirmwareClassPX4 };
}

QList<OrvMAVLink::VehicleClass_t> CustomFirmwarePluginFactory::supportedVehicleClasses() const
{
    return { OrvMAVLink::VehicleClassMultiRotor };
}

OrvCameraManager* CustomFirmwarePlugin::createCameraManager(Vehicle* vehicle)
{
    return new CustomCameraManager(vehicle);
}

// Works on a copy because info is const and the address inside it may have to be replaced before
// the control is built.
OrvCameraControl* CustomFirmwarePlugin::createCameraControl(const mavlink_camera_information_t* info, Vehicle* vehicle, int compID, QObject* parent)
{
    // Behind a managed radio link the camera's definition file comes from the address
    // the radios find best for downloads; otherwise the address stays as reported.
    mavlink_camera_information_t copy = *info;
    // The field may be filled to its last byte with no terminating zero, so the length is bounded
    // by the array size.
    QString uri = QString::fromLatin1(info->cam_definition_uri,
                                      static_cast<int>(qstrnlen(info->cam_definition_uri, sizeof(info->cam_definition_uri))));
    // Changes uri in place; a missing vehicle is passed as an empty name.
    rewriteVehicleUri(vehicle ? vehicle->name() : QString(), uri, VehicleUriKind::Download);
    const QByteArray bytes = uri.toLocal8Bit();
    // Clears the whole field first, since a new address shorter than the reported one would
    // otherwise be followed by the rest of the old text.
    memset(copy.cam_definition_uri, 0, sizeof(copy.cam_definition_uri));
    // An address longer than the field is cut to its size; one that fills it exactly has no
    // terminating zero, so readers must bound the length as above.
    memcpy(copy.cam_definition_uri, bytes.constData(),
           std::min(static_cast<size_t>(bytes.size()), sizeof(copy.cam_definition_uri)));
    // The copy ends with this call, so the control must take what it needs from it during
    // construction.
    return new CustomCameraControl(&copy, vehicle, compID, parent);
}
