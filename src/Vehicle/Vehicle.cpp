#include "TerrainProtocolHandler.h"
#include "Vehicle.h"

#include "FlyViewSettings.h"
#include "GPS/OrvPositionManager.h"
#include "OrvAppServices.h"
#include "OrvToolbox.h"
#include "SettingsManager.h"
#include "AppSettings.h"
#include "VehicleMobileOperations.h"
#include "PlanMasterController.h"
#include "WifiController.h"
#include "RemoteIDManager.h"
#include "VehicleApps.h"
#include "ComponentInformationManager.h"
#include "FTPManager.h"
#include "MAVLinkFTPManager.h"

#include <QCoreApplication>
#include <QQmlEngine>

#include "Actuators.h"
#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "InitialConnectStateMachine.h"
#include "LinkHost.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "OrvMAVLink.h"
#include "QmlObjectListModel.h"
#include "RegistryUiAdapter.h"
#include "GuidedActions/GuidedActions.h"
#include "GuidedActions/GuidedActionsUiAdapter.h"
#include "SerialLink.h"
#include "UDPLink.h"
#include "StandardModes.h"
#include "VehicleHost.h"
#include "VehicleParameters.h"
#include "OrvCameraManager.h"
#include "QuillonCameraManagementController.h"
#include "VehicleSensors.h"

#include <cmath>
#include <limits>

ORV_LOGGING_CATEGORY(VehicleLog, "VehicleLog")

const char* Vehicle::_rollFactName =             "roll";
const char* Vehicle::_pitchFactName =            "pitch";
const char* Vehicle::_headingFactName =          "heading";
const char* Vehicle::_rollRateFactName =         "rollRate";
const char* Vehicle::_pitchRateFactName =        "pitchRate";
const char* Vehicle::_yawRateFactName =          "yawRate";
const char* Vehicle::_groundSpeedFactName =      "groundSpeed";
const char* Vehicle::_airSpeedFactName =         "airSpeed";
const char* Vehicle::_airSpeedSetpointFactName = "airSpeedSetpoint";
const char* Vehicle::_climbRateFactName =        "climbRate";
const char* Vehicle::_altitudeRelativeFactName = "altitudeRelative";
const char* Vehicle::_altitudeAMSLFactName =     "altitudeAMSL";
const char* Vehicle::_altitudeAGLFactName =      "altitudeAGL";
const char* Vehicle::_altitudeTerrainFactName =  "altitudeTerrain";
const char* Vehicle::_flightDistanceFactName =   "flightDistance";
const char* Vehicle::_flightTimeFactName =       "flightTime";
const char* Vehicle::_distanceToHomeFactName =   "distanceToHome";
const char* Vehicle::_missionItemIndexFactName = "missionItemIndex";
const char* Vehicle::_headingToNextWPFactName =  "headingToNextWP";
const char* Vehicle::_headingToHomeFactName =    "headingToHome";
const char* Vehicle::_distanceToGCSFactName =    "distanceToGCS";
const char* Vehicle::_hobbsFactName =            "hobbs";
const char* Vehicle::_throttlePctFactName =      "throttlePct";

const char* Vehicle::_gps1FactGroupName =                 "gps1";
const char* Vehicle::_gps2FactGroupName =                 "gps2";
const char* Vehicle::_batterySummaryFactGroupName =       "batterySummary";
const char* Vehicle::_battery1FactGroupName =             "battery1";
const char* Vehicle::_battery2FactGroupName =             "battery2";
const char* Vehicle::_battery3FactGroupName =             "battery3";
const char* Vehicle::_windFactGroupName =                 "wind";
const char* Vehicle::_vibrationFactGroupName =            "vibration";
const char* Vehicle::_temperatureFactGroupName =          "temperature";
const char* Vehicle::_clockFactGroupName =                "clock";
const char* Vehicle::_distanceSensorFactGroupName =       "distanceSensor";
const char* Vehicle::_terrainFactGroupName =              "terrain";
const char* Vehicle::_cellularStatusFactGroupName =       "cellularStatus";
const char* Vehicle::_timeEstimateToTargetFactGroupName = "timeEstimateToTarget";

#define VEHICLE_FACTS_INIT \
    _rollFact               (0, QString::fromLatin1(_rollFactName),             FactMetaData::Double), \
    _pitchFact              (0, QString::fromLatin1(_pitchFactName),            FactMetaData::Double), \
    _headingFact            (0, QString::fromLatin1(_headingFactName),          FactMetaData::Double), \
    _rollRateFact           (0, QString::fromLatin1(_rollRateFactName),         FactMetaData::Double), \
    _pitchRateFact          (0, QString::fromLatin1(_pitchRateFactName),        FactMetaData::Double), \
    _yawRateFact            (0, QString::fromLatin1(_yawRateFactName),          FactMetaData::Double), \
    _groundSpeedFact        (0, QString::fromLatin1(_groundSpeedFactName),      FactMetaData::Double), \
    _airSpeedFact           (0, QString::fromLatin1(_airSpeedFactName),         FactMetaData::Double), \
    _airSpeedSetpointFact   (0, QString::fromLatin1(_airSpeedSetpointFactName), FactMetaData::Double), \
    _climbRateFact          (0, QString::fromLatin1(_climbRateFactName),        FactMetaData::Double), \
    _altitudeRelativeFact   (0, QString::fromLatin1(_altitudeRelativeFactName), FactMetaData::Double), \
    _altitudeAMSLFact       (0, QString::fromLatin1(_altitudeAMSLFactName),     FactMetaData::Double), \
    _altitudeAGLFact        (0, QString::fromLatin1(_altitudeAGLFactName),      FactMetaData::Double), \
    _altitudeTerrainFact    (0, QString::fromLatin1(_altitudeTerrainFactName),  FactMetaData::Double), \
    _flightDistanceFact     (0, QString::fromLatin1(_flightDistanceFactName),   FactMetaData::Double), \
    _flightTimeFact         (0, QString::fromLatin1(_flightTimeFactName),       FactMetaData::ElapsedSeconds), \
    _distanceToHomeFact     (0, QString::fromLatin1(_distanceToHomeFactName),   FactMetaData::Double), \
    _missionItemIndexFact   (0, QString::fromLatin1(_missionItemIndexFactName), FactMetaData::Uint16), \
    _headingToNextWPFact    (0, QString::fromLatin1(_headingToNextWPFactName),  FactMetaData::Double), \
    _headingToHomeFact      (0, QString::fromLatin1(_headingToHomeFactName),    FactMetaData::Double), \
    _distanceToGCSFact      (0, QString::fromLatin1(_distanceToGCSFactName),    FactMetaData::Double), \
    _hobbsFact              (0, QString::fromLatin1(_hobbsFactName),            FactMetaData::String), \
    _throttlePctFact        (0, QString::fromLatin1(_throttlePctFactName),      FactMetaData::Uint16), \
    _gps1FactGroup(new VehicleGPSFactGroup(this)), \
    _gps2FactGroup(new VehicleGPSFactGroup(this)), \
    _batterySummaryFactGroup(this), \
    _battery1FactGroup(this), \
    _battery2FactGroup(this), \
    _battery3FactGroup(this), \
    _windFactGroup(this), \
    _vibrationFactGroup(this), \
    _temperatureFactGroup(this), \
    _clockFactGroup(this), \
    _terrainFactGroup(this), \
    _setpointFactGroup(nullptr), \
    _distanceSensorFactGroup(this), \
    _cellularStatusFactGroup(this), \
    _timeEstimateToTargetFactGroup(this)

Vehicle::Vehicle(LinkInterface* link, int vehicleId, int defaultComponentId, MAV_AUTOPILOT firmwareType, MAV_TYPE vehicleType,
                 FirmwarePluginManager* firmwarePluginManager, JoystickManager* joystickManager, QmlObjectListModel* vehicles,
                 const KnownSenders* known)
    : FactGroup(100, vehicleFactMetaDataFile())
    , _id(vehicleId)
    , _defaultComponentId(defaultComponentId)
    , _firmwareType(firmwareType)
    , _vehicleType(vehicleType)
    , _mavlink(vehicleMavlinkProtocol())
    , _firmwarePluginManager(firmwarePluginManager)
    , _joystickManager(joystickManager)
    , _vehicles(vehicles)
    , VEHICLE_FACTS_INIT
{
    _registryUiAdapter = new RegistryUiAdapter(this, this);
    _readDefaultSpeedSettings();

    qRegisterMetaType<Vehicle*>("Vehicle*");
    qRegisterMetaType<LinkInterface*>("LinkInterface*");
    qRegisterMetaType<QGeoCoordinate>("QGeoCoordinate");

    if (_mavlink) {
        _maxProtoVersion = 0;
        qCDebug(VehicleLog) << "Link started with Mavlink " << (_mavlink->getCurrentVersion() > 199 ? "V2" : "V1");
        connect(_mavlink, &MAVLinkProtocol::messageReceived,       this, &Vehicle::_mavlinkMessageReceived);
        connect(_mavlink, &MAVLinkProtocol::mavCommandResult,      this, &Vehicle::mavCommandResult);
        connect(_mavlink, &MAVLinkProtocol::mavCommandParamResult, this, &Vehicle::mavCommandParamResult);
    }

    _receivingAttitudeQuaternionTimer.setSingleShot(true);
    _receivingAttitudeQuaternionTimer.setInterval(2000);
    connect(&_receivingAttitudeQuaternionTimer, &QTimer::timeout, this, [this]() { _receivingAttitudeQuaternion = false; });
    _altitudeMessageTimer.setSingleShot(true);
    _altitudeMessageTimer.setInterval(2000);
    connect(&_altitudeMessageTimer, &QTimer::timeout, this, [this]() { _altitudeMessageAvailable = false; });

    // The sender whose heartbeat (or first position, made again) made the vehicle.
    _autopilotSenders.setMaker(link, link ? link->receiveSource() : 0);
    _addLink(link);
    if (known) {
        // Made again: its own senders are known before it asks the autopilot anything, so
        // that its first requests (queued to the link's thread, written whenever that runs)
        // go to them, not to the sender that made it alone.
        restoreSenderIdentities(known->identities);
        restoreSenderCopyTallies(known->copies);
        restoreSenderBootClock(known->bootClock);
        restoreSenderFarSenders(known->farSenders);
        restoreOwnState(known->state);
    }
    _pushSenderDestinations();

    if (auto apps = vehicle_apps::VehicleApps::createShared(this)) {
        _vehicleApps = *apps;
        connect(_vehicleApps.get(), &vehicle_apps::VehicleApps::newAppsAvailable, this,
                &Vehicle::_bindVisualNavigationApps);
    } else {
        qCCritical(VehicleLog) << "Failed to create VehicleApps instance:" << apps.error();
    }

    if (MultiVehicleManager* manager = vehicleManagerInstance()) {
        connect(manager, &MultiVehicleManager::parameterReadyVehicleAvailableChanged, this, &Vehicle::_vehicleParamLoaded);
    }
    connect(this, &Vehicle::remoteControlRSSIChanged, this, &Vehicle::_remoteControlRSSIChanged);

    _commonInit();

    _attitudeThrottle.start();
    // A low battery found at connection is announced after one interval, not at once.
    _lowBatteryAnnounceTimer.start();

    if (_firmwarePlugin) {
        _autopilotPlugin = _firmwarePlugin->autopilotPlugin(this);
        _firmwarePlugin->initializeVehicle(this);
        for (const QString& factName : factNames()) {
            Fact* fact = _factsByName.value(factName);
            if (fact && fact->metaData()) {
                _firmwarePlugin->adjustMetaData(_vehicleType, fact->metaData());
            }
        }
    }

    _createMakeModel();

    if (_compassUiAdapter) {
        _compassUiAdapter->setVehicle(this);
    }

    _terrainProtocolHandler = new TerrainProtocolHandler(this, &_terrainFactGroup, this);

    // The Wi-Fi controller talks to this vehicle's computer, not to whichever
    // vehicle is active.
    _wifiController = new WifiController(this);
    _wifiController->bindToVehicle(this);
    connect(this, &Vehicle::priorityLinkNameChanged, _wifiController, [this]() { _wifiController->bindToVehicle(this); });
    if (_remoteIDManager) {
        _remoteIDManager->followWifiController();
    }

    _cameraManager = _firmwarePlugin ? _firmwarePlugin->createCameraManager(this) : new OrvCameraManager(this);
    emit dynamicCamerasChanged();
    _quillonCameraManagement = new QuillonCameraManagementController(this, this);

    // The home follows the station while the operator's setting asks for it.
    {
        OrvToolbox* toolbox = OrvAppServices::toolbox();
        SettingsManager* settings = toolbox ? toolbox->settingsManager() : nullptr;
        FlyViewSettings* flyView = settings ? settings->flyViewSettings() : nullptr;
        AppSettings* app = settings ? settings->appSettings() : nullptr;
        // The distance to the station follows the station's moves too.
        if (toolbox && toolbox->positionManager()) {
            connect(toolbox->positionManager(), SIGNAL(gcsPositionChanged(QGeoCoordinate)), this, SLOT(_updateDistanceToGCS()));
        }
        new VehicleMobileOperations(this, flyView ? flyView->mobileOperationsEnabled() : nullptr,
                                    toolbox ? toolbox->positionManager() : nullptr,
                                    toolbox ? toolbox->connectionManagerObject() : nullptr,
                                    app ? app->useConnectionManager() : nullptr);
        // The auxiliary global position is kept only while the operator asks to see the
        // raw positions.
        if (flyView) {
            Fact* visualise = flyView->visualiseFusionRawPositions();
            setVisualiseFusionRawPositions(visualise->rawValue().toBool());
            connect(visualise, &Fact::rawValueChanged, this,
                    [this](const QVariant& value) { setVisualiseFusionRawPositions(value.toBool()); });
        }
    }

    // Guided actions: a vehicle whose graph cannot be built runs without them.
    if (auto guided = guided_actions::GuidedActions::createShared(this)) {
        _guidedActions = *guided;
        _guidedActionsUiAdapter =
            new guided_actions::GuidedActionsUiAdapter(_guidedActions, guided_actions::Milliseconds(100), nullptr);
    } else {
        qCCritical(VehicleLog) << "Failed to create GuidedActions instance:" << guided.error();
    }

    _initialConnectStateMachine->start();
}

Vehicle::Vehicle(MAV_AUTOPILOT firmwareType, MAV_TYPE vehicleType, FirmwarePluginManager* firmwarePluginManager, QObject* parent)
    : FactGroup(100, vehicleFactMetaDataFile(), parent)
    , _id(0)
    , _defaultComponentId(MAV_COMP_ID_ALL)
    , _offlineEditingVehicle(true)
    , _firmwareType(static_cast<int>(firmwareType) == -1 ? MAV_AUTOPILOT_GENERIC : firmwareType)
    , _vehicleType(static_cast<int>(firmwareType) == -1 ? MAV_TYPE_GENERIC : vehicleType)
    , _mavlink(vehicleMavlinkProtocol())
    , _firmwarePluginManager(firmwarePluginManager)
    , VEHICLE_FACTS_INIT
{
    _registryUiAdapter = new RegistryUiAdapter(this, this);
    // Types of -1: both come from the settings, before anything uses them. The -1 is
    // never kept in the type members (it is no value of either type).
    if (static_cast<int>(firmwareType) == -1) {
        trackFirmwareVehicleTypeChanges();
    }
    _initOfflineEditing();
}

Vehicle::~Vehicle()
{
    qCDebug(VehicleLog) << "~Vehicle" << this;
    // The guided actions watch this vehicle and its managers: they go before them.
    delete _guidedActionsUiAdapter;
    _guidedActionsUiAdapter = nullptr;
    _guidedActions.reset();
    // The cameras' parameters live in the extended-parameter manager: cameras go first.
    delete _cameraManager;
    _cameraManager = nullptr;
    delete _retiredCameraManager;
    _retiredCameraManager = nullptr;
    _destroyParameterManagers();
    vehicleHost()->forgetVehicleMessages(this);
}

void Vehicle::showAppMessage(const QString& message)
{
    LinkInterface* link = _priorityLink.data();
    if (_removing || !link) {
        vehicleHost()->showAppMessage(message);
        return;
    }
    vehicleHost()->showVehicleMessage(this, link->getName(), _autopilotSenders.source(link), message);
}

void Vehicle::_commonInit()
{
    // What was said of the vehicle while it was heard from a sender no longer holds once
    // its messages come from another.
    connect(this, &Vehicle::autopilotSenderChanged, this, [this](LinkInterface* link, quint64 previous, quint64) {
        if (link) {
            vehicleHost()->withdrawVehicleMessages(this, link->getName(), previous);
        }
    });

    if (_firmwarePluginManager) {
        _firmwarePlugin = _firmwarePluginManager->firmwarePluginForAutopilot(_firmwareType, _vehicleType);
    }
    _sensors = new VehicleSensors(this);

    _registryModelName = OrvMAVLink::vehicleClassToString(OrvMAVLink::vehicleClass(_vehicleType));
    qCDebug(VehicleLog) << "Vehicle class:" << _registryModelName;

    registryBaseUpdate();

    if (_firmwarePlugin) {
        connect(_firmwarePlugin, &FirmwarePlugin::toolIndicatorsChanged, this, &Vehicle::toolIndicatorsChanged);
        connect(_firmwarePlugin, &FirmwarePlugin::modeIndicatorsChanged, this, &Vehicle::modeIndicatorsChanged);
    }
    connect(this, &Vehicle::registryLoadedChanged, this, &Vehicle::toolIndicatorsChanged);

    // Parameter manager after the initial-connect state machine; the standard modes
    // come between it and the extended-parameter manager.
    _componentInformationManager = new ComponentInformationManager(this);
    _initialConnectStateMachine = new InitialConnectStateMachine(this);
    connect(_initialConnectStateMachine, &InitialConnectStateMachine::progressUpdate, this, &Vehicle::_initialConnectProgressUpdate);
    _ftpManager = new FTPManager(this);
    _mavlinkFtpManager = new MAVLinkFTPManager(this);
    _createParameterManager();
    _standardModes = new StandardModes(this, this);
    connect(_standardModes, &StandardModes::modesUpdated, this, &Vehicle::flightModesChanged);
    connect(_standardModes, &StandardModes::modesUpdated, this, &Vehicle::appModesAvailableChanged);
    _createParameterExtManager();
    vehicleHost()->connectShowAdvancedUIChanged(this, [this](bool advanced) { _advancedChanged(advanced); });

    // Own facts in their fixed order; "hobbs" last, after its start value.
    _addFact(&_rollFact,             QString::fromLatin1(_rollFactName));
    _addFact(&_pitchFact,            QString::fromLatin1(_pitchFactName));
    _addFact(&_headingFact,          QString::fromLatin1(_headingFactName));
    _addFact(&_rollRateFact,         QString::fromLatin1(_rollRateFactName));
    _addFact(&_pitchRateFact,        QString::fromLatin1(_pitchRateFactName));
    _addFact(&_yawRateFact,          QString::fromLatin1(_yawRateFactName));
    _addFact(&_groundSpeedFact,      QString::fromLatin1(_groundSpeedFactName));
    _addFact(&_airSpeedFact,         QString::fromLatin1(_airSpeedFactName));
    _addFact(&_airSpeedSetpointFact, QString::fromLatin1(_airSpeedSetpointFactName));
    _addFact(&_climbRateFact,        QString::fromLatin1(_climbRateFactName));
    _addFact(&_altitudeRelativeFact, QString::fromLatin1(_altitudeRelativeFactName));
    _addFact(&_altitudeAMSLFact,     QString::fromLatin1(_altitudeAMSLFactName));
    _addFact(&_altitudeAGLFact,      QString::fromLatin1(_altitudeAGLFactName));
    _addFact(&_altitudeTerrainFact,  QString::fromLatin1(_altitudeTerrainFactName));
    _addFact(&_flightDistanceFact,   QString::fromLatin1(_flightDistanceFactName));
    _addFact(&_flightTimeFact,       QString::fromLatin1(_flightTimeFactName));
    _addFact(&_distanceToHomeFact,   QString::fromLatin1(_distanceToHomeFactName));
    _addFact(&_missionItemIndexFact, QString::fromLatin1(_missionItemIndexFactName));
    _addFact(&_headingToNextWPFact,  QString::fromLatin1(_headingToNextWPFactName));
    _addFact(&_headingToHomeFact,    QString::fromLatin1(_headingToHomeFactName));
    _addFact(&_distanceToGCSFact,    QString::fromLatin1(_distanceToGCSFactName));
    _addFact(&_throttlePctFact,      QString::fromLatin1(_throttlePctFactName));
    _hobbsFact.setRawValue(QStringLiteral("0000:00:00"));
    _addFact(&_hobbsFact,            QString::fromLatin1(_hobbsFactName));

    _addFactGroup(_gps1FactGroup,                   QString::fromLatin1(_gps1FactGroupName));
    _addFactGroup(_gps2FactGroup,                   QString::fromLatin1(_gps2FactGroupName));
    _addFactGroup(&_batterySummaryFactGroup,        QString::fromLatin1(_batterySummaryFactGroupName));
    _addFactGroup(&_battery1FactGroup,              QString::fromLatin1(_battery1FactGroupName));
    _addFactGroup(&_battery2FactGroup,              QString::fromLatin1(_battery2FactGroupName));
    _addFactGroup(&_battery3FactGroup,              QString::fromLatin1(_battery3FactGroupName));
    _addFactGroup(&_windFactGroup,                  QString::fromLatin1(_windFactGroupName));
    _addFactGroup(&_vibrationFactGroup,             QString::fromLatin1(_vibrationFactGroupName));
    _addFactGroup(&_temperatureFactGroup,           QString::fromLatin1(_temperatureFactGroupName));
    _addFactGroup(&_clockFactGroup,                 QString::fromLatin1(_clockFactGroupName));
    _addFactGroup(&_terrainFactGroup,               QString::fromLatin1(_terrainFactGroupName));
    _addFactGroup(&_distanceSensorFactGroup,        QString::fromLatin1(_distanceSensorFactGroupName));
    _addFactGroup(&_cellularStatusFactGroup,        QString::fromLatin1(_cellularStatusFactGroupName));
    _addFactGroup(&_timeEstimateToTargetFactGroup,  QString::fromLatin1(_timeEstimateToTargetFactGroupName));
    _batteries = { &_battery1FactGroup, &_battery2FactGroup, &_battery3FactGroup };

    if (_firmwarePlugin) {
        QMap<QString, FactGroup*>* pluginGroups = _firmwarePlugin->factGroups();
        if (pluginGroups) {
            for (auto it = pluginGroups->cbegin(); it != pluginGroups->cend(); ++it) {
                _addFactGroup(it.value(), it.key());
            }
        }
    }

    _flightDistanceFact.setRawValue(0);
    _flightTimeFact.setRawValue(0);
    // A submarine's camera streams over UDP: a station whose video is still off shows it.
    if (sub()) {
        vehicleHost()->setSubmarineVideoDefaults();
    }
    // No altitude until the vehicle reports one: the guided commands check for it.
    _altitudeAMSLFact.setRawValue(qQNaN());

    connect(_batterySummaryFactGroup.chargeState(), &Fact::valueChanged, this, &Vehicle::_updateBatteryChargeState);

    setActiveGps(_gps1FactGroup);
    _gps1FactGroup->setInUse(true);

    // Views may build a GPS group of their own, outside any vehicle.
    static const bool gpsGroupRegistered =
        qmlRegisterType<VehicleGPSFactGroup>("Orvane.FactSystem", 1, 0, "VehicleGPSFactGroup") >= 0;
    Q_UNUSED(gpsGroupRegistered)

    _disconnectTimer.setInterval(kDisconnectTimeoutMsecs);
    connect(&_disconnectTimer, &SteadyTimer::timeout, this, &Vehicle::_handleDisconnectTimer);
    connect(&_coordinateSignalTimer, &SteadyTimer::timeout, this, [this]() {
        if (_coordinateSignalPending) {
            _emitCoordinateChanged();
        }
    });

    _createPlanManagers();
    _initTelemetry();
    _connectAirspaceTraffic();
    _initEvents();
    _initFlightRestrictions();
    _createInstruments();
    _initStateText();

    if (_firmwarePlugin) {
        _remoteIDManager = _firmwarePlugin->createRemoteIDManager(this);
        emit remoteIDManagerChanged();
        // A Remote ID failure or time-out changes nothing else the state text follows.
        if (_remoteIDManager) {
            connect(_remoteIDManager, &RemoteIDManager::statusChanged, this, &Vehicle::_updateStateText);
        }
    }
}

// ---- identity ----

QString Vehicle::name() const
{
    if (_priorityLink) {
        const QString linkName = _priorityLink->getName();
        const int index = linkName.indexOf(QStringLiteral(" (Paired"));
        if (index > 0) {
            return linkName.left(index);
        }
    }
    return QStringLiteral("Vehicle ") + QString::number(_id);
}

void Vehicle::setSoloFirmware(bool soloFirmware)
{
    if (soloFirmware != _soloFirmware) {
        _soloFirmware = soloFirmware;
        emit soloFirmwareChanged(soloFirmware);
    }
}

QString Vehicle::brandImageIndoor() const   { return _firmwarePlugin ? _firmwarePlugin->brandImageIndoor(this) : QString(); }
QString Vehicle::brandImageOutdoor() const  { return _firmwarePlugin ? _firmwarePlugin->brandImageOutdoor(this) : QString(); }
QString Vehicle::vehicleImageOpaque() const { return _firmwarePlugin ? _firmwarePlugin->vehicleImageOpaque(this) : QString(); }
QString Vehicle::vehicleImageOutline() const { return _firmwarePlugin ? _firmwarePlugin->vehicleImageOutline(this) : QString(); }
QString Vehicle::vehicleImageCompass() const { return _firmwarePlugin ? _firmwarePlugin->vehicleImageCompass(this) : QString(); }
QString Vehicle::vehicleImageRawGPS() const { return _firmwarePlugin ? _firmwarePlugin->vehicleImageRawGPSResource() : QString(); }
QString Vehicle::vehicleImageAGP() const    { return _firmwarePlugin ? _firmwarePlugin->vehicleImageAGPResource() : QString(); }

QString Vehicle::firmwareTypeString() const
{
    if (px4Firmware()) {
        return QStringLiteral("PX4 Pro");
    }
    if (apmFirmware()) {
        return QStringLiteral("ArduPilot");
    }
    return tr("MAVLink Generic");
}

QString Vehicle::vehicleTypeString() const
{
    return vehicleTypeString(_vehicleType);
}

QString Vehicle::vehicleTypeString(MAV_TYPE type)
{
    if (OrvMAVLink::isFixedWing(type)) {
        return tr("Fixed Wing");
    }
    if (OrvMAVLink::isMultiRotor(type)) {
        return tr("Multi-Rotor");
    }
    if (OrvMAVLink::isVTOL(type)) {
        return tr("VTOL");
    }
    if (OrvMAVLink::isRover(type)) {
        return tr("Rover");
    }
    if (OrvMAVLink::isSub(type)) {
        return tr("Sub");
    }
    return tr("Unknown");
}

QString Vehicle::firmwareVersionTypeString() const
{
    switch (_firmwareVersionType) {
    case FIRMWARE_VERSION_TYPE_DEV:     return QStringLiteral("dev");
    case FIRMWARE_VERSION_TYPE_ALPHA:   return QStringLiteral("alpha");
    case FIRMWARE_VERSION_TYPE_BETA:    return QStringLiteral("beta");
    case FIRMWARE_VERSION_TYPE_RC:      return QStringLiteral("rc");
    default:                            return QString();
    }
}

void Vehicle::setFirmwareVersion(int majorVersion, int minorVersion, int patchVersion, FIRMWARE_VERSION_TYPE versionType)
{
    _firmwareMajorVersion = majorVersion;
    _firmwareMinorVersion = minorVersion;
    _firmwarePatchVersion = patchVersion;
    _firmwareVersionType = versionType;
    emit firmwareVersionChanged();
}

void Vehicle::setFirmwareCustomVersion(int majorVersion, int minorVersion, int patchVersion)
{
    _firmwareCustomMajorVersion = majorVersion;
    _firmwareCustomMinorVersion = minorVersion;
    _firmwareCustomPatchVersion = patchVersion;
    emit firmwareCustomVersionChanged();
}

void Vehicle::setFirmwareOemVersion(int majorVersion, int minorVersion, int patchVersion)
{
    _firmwareOemMajorVersion = majorVersion;
    _firmwareOemMinorVersion = minorVersion;
    _firmwareOemPatchVersion = patchVersion;
    emit firmwareOemVersionChanged();
}

void Vehicle::predictDubinsPath(QList<MissionItem*>& items, QVariantList& path, QByteArray& jsonData)
{
    if (_firmwarePlugin) {
        _firmwarePlugin->predictDubinsPath(this, items, path, jsonData);
    }
}

void Vehicle::predictMissionFromWaypoints(QList<MissionItem*>& items, QVariantList& path, float& totalTime,
                                          QVector<inter_waypoint_data_s>& legs)
{
    if (_firmwarePlugin) {
        _firmwarePlugin->predictMissionFromWaypoints(this, items, path, totalTime, legs);
    }
}

bool Vehicle::fixedWing() const     { return OrvMAVLink::isFixedWing(_vehicleType); }
bool Vehicle::multiRotor() const    { return OrvMAVLink::isMultiRotor(_vehicleType); }
bool Vehicle::vtol() const          { return _firmwarePlugin ? _firmwarePlugin->isVtol(this) : false; }
bool Vehicle::rover() const         { return OrvMAVLink::isRover(_vehicleType); }
bool Vehicle::boat() const          { return OrvMAVLink::isBoat(_vehicleType); }
bool Vehicle::sub() const           { return OrvMAVLink::isSub(_vehicleType); }

void Vehicle::setVehicleSystemStatus(VehicleSystemStatus status)
{
    if (status != _vehicleSystemStatus) {
        _vehicleSystemStatus = status;
        emit vehicleSystemStatusChanged();
    }
}

QString Vehicle::flightMode() const
{
    if (_standardModes && _standardModes->hasModes()) {
        return _standardModes->flightMode(_custom_mode);
    }
    return _firmwarePlugin ? _firmwarePlugin->flightMode(_base_mode, _custom_mode) : QString();
}

void Vehicle::setActive(bool active)
{
    if (active != _active) {
        _active = active;
        emit activeChanged(active);
    }
}

void Vehicle::setConnectionLostEnabled(bool connectionLostEnabled)
{
    if (connectionLostEnabled != _connectionLostEnabled) {
        _connectionLostEnabled = connectionLostEnabled;
        emit connectionLostEnabledChanged(connectionLostEnabled);
    }
}

void Vehicle::setFirmwarePluginInstanceData(QObject* firmwarePluginInstanceData)
{
    if (firmwarePluginInstanceData) {
        firmwarePluginInstanceData->setParent(this);
    }
    _firmwarePluginInstanceData = firmwarePluginInstanceData;
}

int Vehicle::versionCompare(QString& compare)
{
    return _firmwarePlugin ? _firmwarePlugin->versionCompare(this, compare) : -1;
}

int Vehicle::versionCompare(int major, int minor, int patch)
{
    return _firmwarePlugin ? _firmwarePlugin->versionCompare(this, major, minor, patch) : -1;
}

void Vehicle::prepareDelete()
{
    // What was said of the vehicle no longer holds; what its removal cuts is told after.
    vehicleHost()->withdrawVehicleMessages(this);
    _removing = true;
    // What is addressed to this system id goes to every peer again, so that a vehicle
    // made anew with it can be met wherever it sends from.
    for (LinkInterface* link : qAsConst(_links)) {
        link->setSystemSenders(static_cast<uint8_t>(_id), nullptr, 0);
    }
    // Writes still waiting for the vehicle's confirmation are lost with it: the
    // operator is told which.
    if (_parameterManager) {
        _parameterManager->vehicleRemoved();
    }
    // So do plan transfers in flight: each ends with its error told.
    _cutPlanTransfers();
    // The cameras go away for QML first; the manager itself goes with the vehicle, whose
    // extended-parameter manager its camera controls use until the end.
    if (_cameraManager) {
        disconnect(_cameraManager, nullptr, this, nullptr);
        _retiredCameraManager = _cameraManager;
        _cameraManager = nullptr;
        emit dynamicCamerasChanged();
    }
}

void Vehicle::_say(const QString& text, std::function<bool()> stillValid)
{
    // The check may be asked after the vehicle has gone: it holds the vehicle weakly.
    std::function<bool()> check;
    if (stillValid) {
        QPointer<Vehicle> self(this);
        check = [self, stillValid = std::move(stillValid)]() { return !self.isNull() && stillValid(); };
    }
    vehicleHost()->say(text.toLower(), VehicleHost::SpeechStateChange, -1, std::move(check));
}

void Vehicle::_textToSpeechFlightMode(const QString& flightMode)
{
    _say(tr("%1 %2 mode").arg(_vehicleIdSpeech(), flightMode).trimmed(),
         [this, flightMode]() { return this->flightMode() == flightMode; });
}

int Vehicle::_vehicleCount() const
{
    MultiVehicleManager* manager = vehicleManagerInstance();
    return manager ? manager->vehicles()->count() : (_vehicles ? _vehicles->count() : 1);
}

QString Vehicle::_vehicleIdSpeech() const
{
    if (_vehicleCount() > 1) {
        return tr("vehicle %1").arg(_id);
    }
    return QString();
}

// ---- message dispatch ----

// The position a message reports, invalid for other messages and for none (no fix,
// or latitude and longitude both 0).
QGeoCoordinate Vehicle::reportedPosition(const mavlink_message_t& message)
{
    int32_t lat = 0;
    int32_t lon = 0;
    switch (message.msgid) {
    case MAVLINK_MSG_ID_GLOBAL_POSITION_INT: {
        mavlink_global_position_int_t position;
        mavlink_msg_global_position_int_decode(&message, &position);
        lat = position.lat;
        lon = position.lon;
        break;
    }
    case MAVLINK_MSG_ID_GPS_RAW_INT: {
        mavlink_gps_raw_int_t gps;
        mavlink_msg_gps_raw_int_decode(&message, &gps);
        if (gps.fix_type < GPS_FIX_TYPE_2D_FIX) {
            return QGeoCoordinate();
        }
        lat = gps.lat;
        lon = gps.lon;
        break;
    }
    case MAVLINK_MSG_ID_GPS2_RAW: {
        mavlink_gps2_raw_t gps;
        mavlink_msg_gps2_raw_decode(&message, &gps);
        if (gps.fix_type < GPS_FIX_TYPE_2D_FIX) {
            return QGeoCoordinate();
        }
        lat = gps.lat;
        lon = gps.lon;
        break;
    }
    case MAVLINK_MSG_ID_HIGH_LATENCY2: {
        mavlink_high_latency2_t highLatency;
        mavlink_msg_high_latency2_decode(&message, &highLatency);
        lat = highLatency.latitude;
        lon = highLatency.longitude;
        break;
    }
    default:
        return QGeoCoordinate();
    }
    if (lat == 0 && lon == 0) {
        return QGeoCoordinate();
    }
    return QGeoCoordinate(lat / 1e7, lon / 1e7);
}

qint64 Vehicle::bootTimeOf(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_SYSTEM_TIME:
        return mavlink_msg_system_time_get_time_boot_ms(&message);
    case MAVLINK_MSG_ID_SCALED_PRESSURE:
        return mavlink_msg_scaled_pressure_get_time_boot_ms(&message);
    case MAVLINK_MSG_ID_ATTITUDE:
        return mavlink_msg_attitude_get_time_boot_ms(&message);
    case MAVLINK_MSG_ID_ATTITUDE_QUATERNION:
        return mavlink_msg_attitude_quaternion_get_time_boot_ms(&message);
    case MAVLINK_MSG_ID_LOCAL_POSITION_NED:
        return mavlink_msg_local_position_ned_get_time_boot_ms(&message);
    case MAVLINK_MSG_ID_GLOBAL_POSITION_INT:
        return mavlink_msg_global_position_int_get_time_boot_ms(&message);
    case MAVLINK_MSG_ID_RC_CHANNELS:
        return mavlink_msg_rc_channels_get_time_boot_ms(&message);
    case MAVLINK_MSG_ID_ATTITUDE_TARGET:
        return mavlink_msg_attitude_target_get_time_boot_ms(&message);
    default:
        return -1;
    }
}

void Vehicle::_noteOtherSender(const mavlink_message_t& message)
{
    if (_mavlink && message.sysid == _mavlink->getSystemId()) {
        // This station's own, come back on the link.
        return;
    }
    bool station = false;
    switch (message.msgid) {
    case MAVLINK_MSG_ID_HEARTBEAT:
        station = mavlink_msg_heartbeat_get_type(&message) == MAV_TYPE_GCS;
        break;
    // What starts a change of one of the vehicle's plans.
    case MAVLINK_MSG_ID_MISSION_COUNT:
        station = mavlink_msg_mission_count_get_target_system(&message) == _id;
        break;
    case MAVLINK_MSG_ID_MISSION_CLEAR_ALL:
        station = mavlink_msg_mission_clear_all_get_target_system(&message) == _id;
        break;
    default:
        break;
    }
    if (station) {
        _otherStationClock.start();
    }
}

bool Vehicle::otherStationSeen() const
{
    return _otherStationClock.isValid() && _otherStationClock.elapsed() < kOtherStationMemoryMsecs;
}

void Vehicle::_mavlinkMessageReceived(LinkInterface* link, mavlink_message_t message)
{
    // A vehicle being removed takes no more frames: on a heartbeat it would join a link
    // again and read its parameters again from whichever sender that is, unweighed. Whether
    // a vehicle is made anew from that sender is the manager's to decide.
    if (_removing) {
        return;
    }
    _messageHandlingTimer.start();

    if (_mavlink && _mavlink->getCurrentVersion() != _maxProtoVersion && _mavlink->getCurrentVersion() > 199) {
        _maxProtoVersion = _mavlink->getCurrentVersion();
        qCDebug(VehicleLog) << "Vehicle::_mavlinkMessageReceived Link already running Mavlink v2. Setting _maxProtoVersion" << _maxProtoVersion;
    }

    if (message.sysid != _id && message.sysid != 0) {
        if (_links.contains(link)) {
            _noteOtherSender(message);
        }
        if (!(message.msgid == MAVLINK_MSG_ID_RADIO_STATUS && _links.contains(link))) {
            return;
        }
    }

    // Which sender this is to the vehicle on the link: its own, one of its paths, a
    // stand-in, or another aircraft with its id (AutopilotSenders holds the rule).
    const quint64 source = link->receiveSource();
    const qint64 now = _monotonicMsecs();
    QPointer<LinkInterface> linkAlive(link);
    if (!_links.contains(link) && message.sysid == _id && message.compid == _defaultComponentId
        && (_autopilotSenders.isOwnOnLinkNamed(link, source) || _autopilotSenders.isOwnFromAnotherLink(link, source))) {
        // One of the vehicle's own senders on a link it left or never joined (made again
        // from another sender elsewhere, or a path that moved to another of the station's
        // links): its frames are the vehicle's from the first, not from its next heartbeat.
        _joinLinkOfOwnSender(link);
    }
    if (_links.contains(link)) {
        AutopilotSenders::Changes changes;
        const bool autopilot = message.compid == _defaultComponentId;
        const bool makerAwaited = _autopilotSenders.awaitsMaker();
        const AutopilotSenders::Role sent = _autopilotSenders.message(link, source, autopilot ? message.seq : -1,
                                                                      autopilot ? bootTimeOf(message) : -1, now, &changes);
        _carryOutSenderChanges(changes);
        // A sender proven the vehicle's by this frame with nothing told yet (one that carries
        // on its sequence is told a little later) gets what is sent from here on.
        _pushSenderDestinations();
        if (sent == AutopilotSenders::Role::Own || sent == AutopilotSenders::Role::Path) {
            if (makerAwaited) {
                // Made again from another sender, and its own speaks before that one's
                // heartbeat came: what its own senders last told before it was removed stands
                // until it tells it again.
                _keepRestoredOwnState(_silenceCheckpoint);
            }
            _vehicleSpoke();
        }
        if (!linkAlive || !_links.contains(link)) {
            return;
        }
    }

    if (message.msgid == MAVLINK_MSG_ID_HEARTBEAT && message.compid == MAV_COMP_ID_AUTOPILOT1) {
        mavlink_heartbeat_t heartbeat;
        mavlink_msg_heartbeat_decode(&message, &heartbeat);
        const bool typeMatches = heartbeat.type == static_cast<uint8_t>(_vehicleType);
        bool joinedNow = false;
        if (_links.contains(link)) {
            // On a link that hears several senders (UDP), a heartbeat of another type from a
            // sender other than the vehicle's own says nothing about this vehicle's link: the
            // link with its vehicles stays, and the sender is judged below.
            if (!typeMatches && _autopilotSenders.isOwn(link, source)) {
                qCDebug(VehicleLog) << "Existing link has wrong vehicle type. Disconnecting link.";
                if (LinkManager* linkManager = vehicleLinkManager()) {
                    linkManager->disconnectLink(link);
                }
                return;
            }
        } else {
            const qint64 lapse = linkHost()->commLostTimeout();
            if (!typeMatches) {
                qCDebug(VehicleLog) << "New link has wrong vehicle type. Connection Refused.";
                _noteRefusedSender(link, source);
                if (_sameIdAircraft.refuse(link, now, lapse)) {
                    _keepApartOn(link, true);
                    const QString typeName = mavTypeName(heartbeat.type);
                    _announceSameIdAircraft(link, typeName.isEmpty()
                                            ? tr("of another vehicle type (%1)").arg(heartbeat.type)
                                            : tr("of another vehicle type (%1)").arg(typeName));
                }
                return;
            }
            if (_sameIdAircraft.refusedHeartbeat(link, now, lapse)) {
                qCDebug(VehicleLog) << "Link brings another aircraft with the vehicle's system id. Connection Refused.";
                return;
            }
            _keepApartOn(link, false);
            _addLink(link);
            // A refusal of the link told before no longer holds; one of this sender, only
            // once it is judged the vehicle's (below): joined on its heartbeat, it is weighed
            // as any other sender, and may well be the aircraft refused before.
            vehicleHost()->withdrawSenderRefusals(_id, link->getName(), 0);
            joinedNow = true;
            emit auxiliaryLinkAdded(this, link);
        }
        // The sender that first brought this vehicle's heartbeat on the link is the
        // vehicle's own there; a stranger on the same port that sends heartbeats of the
        // right type does not take its place (and so cannot have the link dropped after).
        AutopilotSenders::Changes heardChanges;
        const AutopilotSenders::Heartbeat heard
            = _autopilotSenders.heartbeat(link, source, linkHost()->commLostTimeout(), now, &heardChanges);
        if (joinedNow && _autopilotSenders.isVehicle(link, source)) {
            vehicleHost()->withdrawSenderRefusals(_id, link->getName(), source);
        }
        switch (heard) {
        case AutopilotSenders::Heartbeat::Beside:
            // Two senders with the vehicle's id at once: the one that came later is
            // another aircraft (or another program) using it.
            qCWarning(VehicleLog).noquote() << QStringLiteral("V:%1").arg(_id) << "sender" << AutopilotSenders::senderName(source)
                                            << "on link" << link->getName() << "sends the autopilot's heartbeats beside the vehicle's sender"
                                            << AutopilotSenders::senderName(_autopilotSenders.ownSource(link));
            if (_mavlink) {
                _mavlink->senderJudged(link, source, _id, false);
            }
            _announceOtherSender(link, source, tr("at the same time as the vehicle"));
            break;
        case AutopilotSenders::Heartbeat::Pending:
            if ((!typeMatches || heartbeat.autopilot != static_cast<uint8_t>(_firmwareType))
                && _autopilotSenders.refuseKind(link, source)) {
                if (_mavlink) {
                    _mavlink->senderJudged(link, source, _id, false);
                }
                QString how;
                if (!typeMatches) {
                    const QString typeName = mavTypeName(heartbeat.type);
                    how = tr("of another vehicle type (%1)").arg(typeName.isEmpty() ? QString::number(heartbeat.type) : typeName);
                } else {
                    how = tr("with another autopilot (%1)")
                              .arg(OrvMAVLink::firmwareClassToString(OrvMAVLink::firmwareClass(static_cast<MAV_AUTOPILOT>(heartbeat.autopilot))));
                }
                _announceOtherSender(link, source, how);
            }
            break;
        case AutopilotSenders::Heartbeat::FirstStandIn:
            // Made again from another sender than the vehicle's own on this link: what it
            // brings holds only until the vehicle's own speaks.
            qCWarning(VehicleLog).noquote() << QStringLiteral("V:%1").arg(_id) << "made from" << AutopilotSenders::senderName(source)
                                            << "on link" << link->getName() << "; its own sender is"
                                            << AutopilotSenders::senderName(_autopilotSenders.ownSource(link));
            _keepRestoredOwnState(_silenceCheckpoint);
            _followCheckpoint = _silenceCheckpoint;
            _madeFromAnother = true;
            if (!_madeFromStandInNotice.isEmpty()) {
                // About this sender: withdrawn once the vehicle's own speaks again.
                vehicleHost()->showVehicleMessage(this, link->getName(), source, _madeFromStandInNotice);
                _madeFromStandInNotice.clear();
            }
            // It reported from beyond reach before this heartbeat: its follow ends now.
            _carryOutSenderChanges(heardChanges);
            break;
        default:
            break;
        }
    } else if (!_links.contains(link)) {
        // A sender's own socket, heard on a link the vehicle does not hold (never joined, or
        // refused there for another aircraft), is still the one sender: a position it
        // reports there from beyond reach holds for it on the vehicle's links too (the
        // stand-in's follow ends, as on a link the vehicle holds; one that may stand in gets
        // nothing meant for the vehicle).
        if (source != 0 && _autopilotSenders.knowsElsewhere(link, source)) {
            const QGeoCoordinate position = reportedPosition(message);
            double distance = 0;
            if (position.isValid() && _sameIdAircraft.reach(position, now, &distance) == SameIdAircraft::Reach::Far) {
                AutopilotSenders::Changes changes;
                _autopilotSenders.report(link, source, SameIdAircraft::Reach::Far, distance, now, &changes);
                _carryOutSenderChanges(changes);
                _pushSenderDestinations();
            }
        } else if (source != 0) {
            // Not heard on the vehicle's links yet: where it reports from here is what it is
            // weighed from once it is.
            const QGeoCoordinate position = reportedPosition(message);
            if (position.isValid()) {
                _autopilotSenders.reportedOnUnheldLink(link, source, _sameIdAircraft.reach(position, now));
            }
        }
        return;
    }

    // Another program on the same UDP port, or on another link, may send with the vehicle's
    // system id: what it sends is not the vehicle's answer to this station's requests. A
    // stand-in, and an own sender proven since the first, count only while each of their
    // positions lies within reach of the anchor (the last position an own sender reported),
    // which only the vehicle's own senders move.
    const AutopilotSenders::Role role = _autopilotSenders.role(link, source);
    const bool own = role == AutopilotSenders::Role::Own || role == AutopilotSenders::Role::Path;
    _messageFromAutopilotSender = own || role == AutopilotSenders::Role::StandIn;
    const QGeoCoordinate position = reportedPosition(message);
    if (role != AutopilotSenders::Role::Own
        && (role != AutopilotSenders::Role::Unknown || (position.isValid() && _autopilotSenders.isMakerAwaited(link, source)))) {
        if (position.isValid()) {
            double distance = 0;
            const SameIdAircraft::Reach reach = _sameIdAircraft.reach(position, now, &distance);
            AutopilotSenders::Changes changes;
            const bool taken = _autopilotSenders.report(link, source, reach, distance, now, &changes);
            _carryOutSenderChanges(changes);
            if (!taken && linkAlive && _links.contains(link) && role == AutopilotSenders::Role::Other && reach == SameIdAircraft::Reach::Far
                && !_autopilotSenders.carriesOwn(link) && _autopilotSenders.standInLink() != link
                && !_autopilotSenders.carriesCopies(link, now)) {
                // A link that brings nothing of the vehicle's own nor the sender it is heard
                // from now, and another aircraft far from it. One where a sender carries
                // copies of the vehicle's frames stays, so that it may be proven a path.
                _refuseLinkOfAnotherAircraft(link, source, distance);
            }
            _pushSenderDestinations();
            if (!taken || !linkAlive || !_links.contains(link)) {
                return;
            }
            _messageFromAutopilotSender = true;
        } else if (!_messageFromAutopilotSender) {
            // Pending or another sender: nothing it sends is the vehicle's.
            _pushSenderDestinations();
            return;
        }
    } else if (role == AutopilotSenders::Role::Unknown && position.isValid() && source != 0) {
        // A sender not weighed yet (no heartbeat of the autopilot from it so far): where it
        // reports from is kept, so that once its heartbeats come it is weighed from there,
        // and so is the same address heard on another link.
        double distance = 0;
        const SameIdAircraft::Reach reach = _sameIdAircraft.reach(position, now, &distance);
        AutopilotSenders::Changes changes;
        _autopilotSenders.report(link, source, reach, distance, now, &changes);
        _carryOutSenderChanges(changes);
        if (!linkAlive || !_links.contains(link)) {
            return;
        }
    }
    _pushSenderDestinations();

    // What another sender on the link says of armed state, mode, position or attitude is
    // not the vehicle's: it goes to none of the vehicle's handlers (listeners are told,
    // and check messageFromAutopilotSender()). A message that names no sender of the
    // link (handed on other than from a datagram) is not another sender's.
    const bool fromAnotherSender = !_messageFromAutopilotSender && link->receiveSource() != 0;
    const bool handled = !fromAnotherSender || !_believedOnlyFromVehicle(message);
    // Only the vehicle's own senders move the anchor, the flight's track and its distance;
    // a stand-in's positions are shown while it is followed, and nothing more.
    _positionFromOwnSender = own;
    if (own && link != _priorityLink.data()) {
        _preferLinkOwnIsHeardOn(link, now);
    }
    if (handled && own && position.isValid()) {
        _sameIdAircraft.setLastPosition(position, now);
    }

    if (_firmwarePlugin && !_firmwarePlugin->adjustIncomingMavlinkMessage(this, &message)) {
        return;
    }
    if (!vehicleHost()->corePluginMavlinkMessage(this, link, message)) {
        return;
    }
    if (_terrainProtocolHandler && !_terrainProtocolHandler->mavlinkMessageReceived(message)) {
        return;
    }

    if (handled) {
        _handleMessage(link, message);
    }

    emit mavlinkMessageReceived(message);

    const qint64 elapsed = _messageHandlingTimer.elapsed();
    if (elapsed > kSlowHandlingWarningMsecs) {
        qCWarning(VehicleLog) << "Vehicle::_mavlinkMessageReceived() took" << elapsed << "ms for msgid #" << message.msgid;
    }
}

void Vehicle::_handleMessage(LinkInterface* link, mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_HEARTBEAT:
        _handleHeartbeat(message);
        break;
    case MAVLINK_MSG_ID_PARAM_VALUE:
        if (_parameterManager) {
            _parameterManager->processParamValueMsg(&message);
        }
        break;
    case MAVLINK_MSG_ID_SCALED_IMU:
        emit mavlinkScaledImu1(message);
        break;
    case MAVLINK_MSG_ID_RAW_IMU:
        emit mavlinkRawImu(message);
        break;
    case MAVLINK_MSG_ID_SCALED_IMU2:
        emit mavlinkScaledImu2(message);
        break;
    case MAVLINK_MSG_ID_SCALED_IMU3:
        emit mavlinkScaledImu3(message);
        break;
    case MAVLINK_MSG_ID_SERIAL_CONTROL:
        _handleSerialControl(message);
        break;
    case MAVLINK_MSG_ID_PING:
        _handlePing(link, message);
        break;
    case MAVLINK_MSG_ID_AVAILABLE_MODES:
        _standardModes->processAvailableModesMsg(message);
        break;
    case MAVLINK_MSG_ID_CURRENT_MODE:
        _handleCurrentMode(message);
        break;
    case MAVLINK_MSG_ID_AVAILABLE_MODES_MONITOR:
        _handleAvailableModesMonitor(message);
        break;
    case MAVLINK_MSG_ID_HIGH_LATENCY2:
        _handleHighLatency2(message);
        break;
    case MAVLINK_MSG_ID_EVENT:
    case MAVLINK_MSG_ID_CURRENT_EVENT_SEQUENCE:
    case MAVLINK_MSG_ID_RESPONSE_EVENT_ERROR:
        _eventHandler(message.compid).handleEvents(message);
        break;
    case MAVLINK_MSG_ID_STATUSTEXT:
        _messageHandler->handleTextMessage(message);
        break;
    case MAVLINK_MSG_ID_COMMAND_ACK:
        _handleCommandAck(message);
        break;
    case MAVLINK_MSG_ID_COMMAND_LONG:
        _handleCommandLong(message);
        break;
    case MAVLINK_MSG_ID_GENERATOR_STATUS:
        _handleGeneratorStatus(message);
        break;
    case MAVLINK_MSG_ID_ADSB_VEHICLE:
        _handleADSBVehicle(message);
        break;
    case MAVLINK_MSG_ID_AIS_VESSEL:
        _handleAISVehicle(message);
        break;
    case MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL:
        _ftpManager->_mavlinkMessageReceived(message);
        _mavlinkFtpManager->receiveMessage(message);
        break;
    case MAVLINK_MSG_ID_LOGGING_DATA:
        _handleMavlinkLoggingData(message);
        break;
    case MAVLINK_MSG_ID_LOGGING_DATA_ACKED:
        _handleMavlinkLoggingDataAcked(message);
        break;
    default:
        if (!_dispatchInstruments(message)) {
            _dispatchTelemetry(message);
        }
        break;
    }
}

void Vehicle::_handleHeartbeat(mavlink_message_t& message)
{
    if (message.compid != _defaultComponentId) {
        return;
    }

    mavlink_heartbeat_t heartbeat;
    mavlink_msg_heartbeat_decode(&message, &heartbeat);

    // An ArduPilot vehicle that needs no arming tells its armed state by its motor
    // outputs in SYS_STATUS, not by the heartbeat's safety flag.
    if (!(_firmwareType == MAV_AUTOPILOT_ARDUPILOTMEGA && _apmArmingNotRequired()
          && _sensors->testPresent(MAV_SYS_STATUS_SENSOR_MOTOR_OUTPUTS))) {
        _updateArmed(heartbeat.base_mode & MAV_MODE_FLAG_DECODE_POSITION_SAFETY);
    }

    if (heartbeat.base_mode != _base_mode || heartbeat.custom_mode != _custom_mode) {
        QString previousFlightMode;
        if (_base_mode != 0 || _custom_mode != 0) {
            previousFlightMode = flightMode();
        }
        _base_mode = heartbeat.base_mode;
        _custom_mode = heartbeat.custom_mode;
        const QString currentFlightMode = flightMode();
        if (currentFlightMode != previousFlightMode) {
            emit flightModeChanged(currentFlightMode);
            _textToSpeechFlightMode(currentFlightMode);
        }
    }

    VehicleSystemStatus systemStatus;
    switch (heartbeat.system_status) {
    case MAV_STATE_STANDBY:
    case MAV_STATE_ACTIVE:
        systemStatus = VehicleSystemStatusHealthy;
        break;
    case MAV_STATE_CRITICAL:
    case MAV_STATE_FLIGHT_TERMINATION:
        systemStatus = VehicleSystemStatusFailure;
        break;
    default:
        systemStatus = VehicleSystemStatusIdle;
        break;
    }
    setVehicleSystemStatus(systemStatus);
    const bool terminated = heartbeat.system_status == MAV_STATE_FLIGHT_TERMINATION;
    if (terminated != _flightTerminated) {
        _flightTerminated = terminated;
        emit flightTerminatedChanged(terminated);
    }

    if (!_flightInformationRequested) {
        _flightInformationRequested = true;
        _requestFlightInformation();
    }

    emit flightModeUpdated();
}

void Vehicle::_handleSerialControl(const mavlink_message_t& message)
{
    mavlink_serial_control_t serialControl;
    mavlink_msg_serial_control_decode(&message, &serialControl);
    const int count = qMin<int>(serialControl.count, static_cast<int>(sizeof(serialControl.data)));
    const QByteArray data(reinterpret_cast<const char*>(serialControl.data), count);
    emit mavlinkSerialControl(serialControl.device, serialControl.flags, serialControl.timeout, serialControl.baudrate, data);
}

bool Vehicle::_believedOnlyFromVehicle(const mavlink_message_t& message) const
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_HEARTBEAT:
    case MAVLINK_MSG_ID_SYS_STATUS:
    case MAVLINK_MSG_ID_EXTENDED_SYS_STATE:
    case MAVLINK_MSG_ID_GLOBAL_POSITION_INT:
    case MAVLINK_MSG_ID_GPS_RAW_INT:
    case MAVLINK_MSG_ID_GPS2_RAW:
    case MAVLINK_MSG_ID_HIGH_LATENCY2:
    case MAVLINK_MSG_ID_HOME_POSITION:
    case MAVLINK_MSG_ID_ALTITUDE:
    case MAVLINK_MSG_ID_ATTITUDE:
    case MAVLINK_MSG_ID_ATTITUDE_QUATERNION:
    case MAVLINK_MSG_ID_VFR_HUD:
    // What the operator reads as the vehicle's own words.
    case MAVLINK_MSG_ID_STATUSTEXT:
    case MAVLINK_MSG_ID_EVENT:
    case MAVLINK_MSG_ID_CURRENT_EVENT_SEQUENCE:
    case MAVLINK_MSG_ID_RESPONSE_EVENT_ERROR:
        return true;
    case MAVLINK_MSG_ID_COMMAND_ACK:
        // Other components of the vehicle may send from ports of their own.
        return message.compid == _defaultComponentId;
    default:
        return false;
    }
}

qint64 Vehicle::_monotonicMsecs()
{
    // The clock the links judge silence by.
    return SteadyClock::msecs();
}


void Vehicle::_noteRefusedSender(LinkInterface* link, quint64 source)
{
    for (int i = _refusedSenders.count() - 1; i >= 0; i--) {
        if (!_refusedSenders[i].alive || (_refusedSenders[i].link == link && _refusedSenders[i].source == source)) {
            _refusedSenders.remove(i);
        }
    }
    if (_refusedSenders.count() >= _refusedSenders.capacity()) {
        _refusedSenders.remove(0);
    }
    _refusedSenders.append(RefusedSender{ link, QPointer<LinkInterface>(link), source });
}

bool Vehicle::_copyMayJoin(LinkInterface* link, quint64 source) const
{
    if (!_mavlink || !_mavlink->separateSystemOnLink(link, _id)) {
        return true;
    }
    if (source == 0) {
        // The link's one peer is the aircraft it was refused for.
        return false;
    }
    for (const RefusedSender& refused : _refusedSenders) {
        if (refused.alive && refused.link == link && refused.source == source) {
            return false;
        }
    }
    return true;
}

void Vehicle::_refuseLinkOfAnotherAircraft(LinkInterface* link, quint64 source, double distance)
{
    _noteRefusedSender(link, source);
    const qint64 now = _monotonicMsecs();
    qCWarning(VehicleLog).noquote() << QStringLiteral("V:%1").arg(_id) << "link" << link->getName()
                                    << "brings another aircraft with the vehicle's system id," << qRound(distance) << "m away; link refused";
    const bool told = _sameIdAircraft.refuse(link, now, linkHost()->commLostTimeout());
    // Kept apart again also when the link was joined meanwhile for a copy of the vehicle's.
    _keepApartOn(link, true);
    if (told) {
        _announceSameIdAircraft(link, tr("%1 km away from it").arg(distance / 1000.0, 0, 'f', 1));
    }
    // The link leaves this vehicle; it is not closed (other vehicles may use it).
    _linkInactiveOrDeleted(link);
}

void Vehicle::_announceSameIdAircraft(LinkInterface* link, const QString& how, quint64 source)
{
    QString vehicleLink;
    for (LinkInterface* own : qAsConst(_links)) {
        if (own != link && _autopilotSenders.carriesOwn(own)) {
            vehicleLink = own->getName();
            break;
        }
    }
    if (vehicleLink.isEmpty()) {
        vehicleLink = priorityLinkName();
    }
    vehicleHost()->showSenderRefusal(
        _id, link->getName(), source,
        tr("Vehicle %1 on link %2: link %3 brings another aircraft with the same system id, %4. "
           "Nothing that link %3 brings is taken as vehicle %1's.")
            .arg(_id).arg(vehicleLink, link->getName(), how));
}

void Vehicle::_keepApartOn(LinkInterface* link, bool apart)
{
    // The other aircraft's frames are not copies of the vehicle's, nor the other way round.
    if (_mavlink && (apart || _mavlink->separateSystemOnLink(link, _id))) {
        _mavlink->setSeparateSystemOnLink(link, _id, apart);
    }
}

// ---- links, priority link and communication loss ----

void Vehicle::_addLink(LinkInterface* link)
{
    if (!link || _links.contains(link)) {
        return;
    }
    qCDebug(VehicleLog) << "_addLink:" << QString("0x%1").arg(reinterpret_cast<quintptr>(link), 0, 16);

    // Which senders on the link are the vehicle is the sender rule's (AutopilotSenders).
    _sameIdAircraft.addConfirmed(link);
    _links.append(link);
    if (link->link_active(_id)) {
        _linksHeard.insert(link);
    }
    emit linksChanged();
    qCDebug(VehicleLog) << "Link count:" << _links.count();

    _updatePriorityLink(true);

    if (LinkManager* linkManager = vehicleLinkManager()) {
        connect(linkManager, &LinkManager::linkInactive, this, &Vehicle::_linkInactiveOrDeleted, Qt::UniqueConnection);
        connect(linkManager, &LinkManager::linkDeleted,  this, &Vehicle::_linkInactiveOrDeleted, Qt::UniqueConnection);
    }
    connect(link, &LinkInterface::highLatencyChanged, this, &Vehicle::_updateHighLatencyLink, Qt::UniqueConnection);
    connect(link, &LinkInterface::activeChanged,      this, &Vehicle::_linkActiveChanged, Qt::UniqueConnection);
    connect(this, &Vehicle::priorityLinkNameChanged,  this, &Vehicle::_onPriorityLinkChanged, Qt::UniqueConnection);

    _onPriorityLinkChanged();
}

QVariantList Vehicle::links() const
{
    QVariantList list;
    for (LinkInterface* link : _links) {
        list.append(QVariant::fromValue(link));
    }
    return list;
}

QString Vehicle::priorityLinkName() const
{
    return _priorityLink ? _priorityLink->getName() : QStringLiteral("none");
}

static SharedLinkInterfacePtr sharedLinkPointer(LinkInterface* link)
{
    if (LinkManager* linkManager = vehicleLinkManager()) {
        SharedLinkInterfacePtr shared = linkManager->sharedLinkInterfacePointerForLink(link);
        if (shared) {
            return shared;
        }
    }
    // A link the link manager does not hold: keep it without taking ownership.
    qCWarning(VehicleLog) << "Priority link not held by the link manager" << link;
    return SharedLinkInterfacePtr(link, [](LinkInterface*) {});
}

void Vehicle::_onPriorityLinkChanged()
{
    for (LinkInterface* link : qAsConst(_links)) {
        link->setPriority(link == _priorityLink.data());
    }
    if (_priorityLink && _priorityLink->linkConfiguration()) {
        connect(_priorityLink->linkConfiguration().data(), &LinkConfiguration::lowBandwidthChanged,
                this, &Vehicle::_updateLowBandwidth, Qt::UniqueConnection);
    }
    // A new priority link may bring another low-bandwidth flag.
    _updateLowBandwidth();
}

void Vehicle::_updatePriorityLink(bool updateActive)
{
    qCDebug(VehicleLog) << "_updatePriorityLink" << "Updating priority link, updateActive" << updateActive;
    emit linksPropertiesChanged();

    if (_priorityLinkCommanded) {
        if (_priorityLink && _priorityLink->link_active(_id)) {
            return;
        }
        _priorityLinkCommanded = false;
    }

    if (_links.isEmpty()) {
        return;
    }

    // What the station sends the vehicle goes out on a link that carries one of its own
    // senders, never on one where only another sender with its id is heard (while no link
    // carries one, any of its links).
    bool anyOwn = false;
    for (LinkInterface* link : qAsConst(_links)) {
        anyOwn = anyOwn || _autopilotSenders.carriesOwn(link);
    }
    const auto eligible = [this, anyOwn](LinkInterface* link) { return !anyOwn || _autopilotSenders.carriesOwn(link); };
    // Active for the vehicle: its own senders there have spoken within the silence bound
    // (a link is active while any sender the vehicle takes is heard on it).
    const auto active = [this](LinkInterface* link) {
        return link->link_active(_id) && _monotonicMsecs() - _autopilotSenders.ownHeardOn(link) < qint64(linkHost()->commLostTimeout());
    };

    if (_priorityLink && _links.contains(_priorityLink.data()) && !_priorityLink->highLatency() && eligible(_priorityLink.data())
        && _priorityLink->link_active(_id)) {
        return;
    }

    LinkInterface* choice = nullptr;
    for (LinkInterface* link : qAsConst(_links)) {
        auto* serialLink = qobject_cast<SerialLink*>(link);
        if (!serialLink || link == _priorityLink.data() || !eligible(link) || !active(link)) {
            continue;
        }
        auto* serialConfig = qobject_cast<SerialConfiguration*>(link->linkConfiguration().data());
        if (serialConfig && serialConfig->usbDirect()) {
            choice = link;
            break;
        }
    }
    if (!choice) {
        for (LinkInterface* link : qAsConst(_links)) {
            if (!link->highLatency() && eligible(link) && active(link)) {
                choice = link;
                break;
            }
        }
    }
    if (!choice) {
        for (LinkInterface* link : qAsConst(_links)) {
            if (link->highLatency() && eligible(link) && active(link)) {
                choice = link;
                break;
            }
        }
    }
    if (!choice) {
        for (LinkInterface* link : qAsConst(_links)) {
            if (eligible(link)) {
                choice = link;
                break;
            }
        }
    }

    _switchPriorityLink(choice, updateActive);
}

namespace {

// What waits for the vehicle's answer (commands, message requests, a file transfer) goes on
// from the link from to the link to, where the vehicle's traffic goes now.
void moveWaitingTraffic(MAVLinkProtocol* mavlink, MAVLinkFTPManager* ftp, int vehicleId, LinkInterface* from, LinkInterface* to)
{
    if (!from || !to || from == to) {
        return;
    }
    if (mavlink) {
        mavlink->moveSystemRequests(vehicleId, from, to);
    }
    if (ftp) {
        ftp->priorityLinkMoved(from, to);
    }
}

} // namespace

void Vehicle::_switchPriorityLink(LinkInterface* choice, bool updateActive)
{
    if (choice == _priorityLink.data()) {
        return;
    }

    LinkInterface* previous = _priorityLink.data();
    _priorityLink = sharedLinkPointer(choice);
    // What still waits for the vehicle's answer is tried again where its traffic goes now,
    // not on the link it was first sent on, whose own senders are quiet or gone.
    moveWaitingTraffic(_mavlink, _mavlinkFtpManager, _id, previous, choice);
    _updateHighLatencyLink();
    qCDebug(VehicleLog) << "_updatePriorityLink" << "New priority link" << _priorityLink->getName();
    emit priorityLinkNameChanged(_priorityLink->getName());

    if (updateActive) {
        _linkActiveChanged(_priorityLink.data(), _priorityLink->link_active(_id), _id);
    }

    if (_links.count() > 1) {
        if (_priorityLink->highLatency()) {
            vehicleHost()->showMessage(QStringLiteral("Primary link lost, fallback to %1").arg(_priorityLink->getName()),
                                       VehicleHost::MessageWarning, VehicleHost::MessageCategoryNone);
        } else {
            vehicleHost()->showMessage(QStringLiteral("Primary link restored, switching to %1.").arg(_priorityLink->getName()),
                                       VehicleHost::MessageNormal, VehicleHost::MessageCategoryNone);
        }
    }
}

void Vehicle::_preferLinkOwnIsHeardOn(LinkInterface* link, qint64 nowMsecs)
{
    // The vehicle's own senders on the priority link have been quiet for half the silence
    // bound while one speaks on link: what the station sends goes there now, before the
    // priority link is timed out (a radio fading while the other link carries the vehicle).
    if (_priorityLinkCommanded || !_priorityLink || link->highLatency() || !_links.contains(link)) {
        return;
    }
    const qint64 quiet = nowMsecs - _autopilotSenders.ownHeardOn(_priorityLink.data());
    if (quiet >= qint64(linkHost()->commLostTimeout()) / 2) {
        // An own sender was heard on link just now: a link whose timer has not started yet
        // on that frame is not lost for it (it is told active as the timer starts).
        _switchPriorityLink(link, link->link_active(_id));
    }
}

void Vehicle::leaveQuietPriorityLink()
{
    if (_priorityLinkCommanded || !_priorityLink) {
        return;
    }
    const qint64 now = _monotonicMsecs();
    const qint64 bound = qint64(linkHost()->commLostTimeout());
    if (now - _autopilotSenders.ownHeardOn(_priorityLink.data()) < bound) {
        return;
    }
    LinkInterface* heard = nullptr;
    for (LinkInterface* link : qAsConst(_links)) {
        const qint64 heardMsecs = _autopilotSenders.ownHeardOn(link);
        if (link != _priorityLink.data() && !link->highLatency() && now - heardMsecs < bound
            && (!heard || heardMsecs > _autopilotSenders.ownHeardOn(heard))) {
            heard = link;
        }
    }
    if (heard) {
        _switchPriorityLink(heard, heard->link_active(_id));
    }
}

void Vehicle::setPriorityLinkByName(const QString& priorityLinkName)
{
    if (!_priorityLink || priorityLinkName == _priorityLink->getName()) {
        return;
    }
    LinkInterface* newPriorityLink = nullptr;
    for (LinkInterface* link : qAsConst(_links)) {
        if (link->getName() == priorityLinkName) {
            newPriorityLink = link;
        }
    }
    if (!newPriorityLink) {
        return;
    }

    _priorityLinkCommanded = true;
    _priorityLink = sharedLinkPointer(newPriorityLink);
    _updateHighLatencyLink();
    emit priorityLinkNameChanged(_priorityLink->getName());
    _linkActiveChanged(_priorityLink.data(), _priorityLink->link_active(_id), _id);
}

void Vehicle::_updateHighLatencyLink()
{
    const bool highLatency = _priorityLink ? _priorityLink->highLatency() : false;
    if (highLatency != _highLatencyLink) {
        _highLatencyLink = highLatency;
        if (_mavlink) {
            _mavlink->setHighLatency(_id, highLatency);
        }
        emit highLatencyLinkChanged(highLatency);
    }
}

void Vehicle::_linkActiveChanged(LinkInterface* link, bool active, int vehicle_id)
{
    if (vehicle_id != _id) {
        qCDebug(VehicleLog) << "_linkActiveChanged" << " Unexpected vehicle_id (" << vehicle_id << " != " << _id << ")";
        return;
    }
    if (!_links.contains(link)) {
        // The signal is queued from the link's thread: a link already removed from the
        // vehicle may be gone by now, so it is not touched here.
        qCDebug(VehicleLog) << "_linkActiveChanged" << "Unexpected link" << static_cast<const void*>(link);
        return;
    }
    if (active != link->link_active(_id)) {
        qCDebug(VehicleLog) << "_linkActiveChanged" << "Outdated signal with active =" << active;
        return;
    }

    if (active) {
        _linksHeard.insert(link);
    }

    emit linksPropertiesChanged();
    const int vehicleCount = _vehicleCount();

    if (link != _priorityLink.data()) {
        qCDebug(VehicleLog) << "_linkActiveChanged" << "Not a priority link";
        _updatePriorityLink(false);
        // A link heard again while the vehicle is lost may have become the priority link
        // just now: the vehicle is heard again through it.
        if (!(active && _connectionLost && link == _priorityLink.data())) {
            return;
        }
    }

    if (!active && !_connectionLost) {
        if (!_linksHeard.contains(link)) {
            // The vehicle was created from this link's first heartbeat, before the link
            // started to time it: nothing has been lost yet.
            qCDebug(VehicleLog) << "_linkActiveChanged" << "Link not heard yet" << link->getName();
            return;
        }
        _updatePriorityLink(true);
        if (link != _priorityLink.data()) {
            return;
        }
        _connectionLost = true;
        emit connectionLostChanged(true);

        if (_autoDisconnect) {
            if (_mavlink) {
                for (LinkInterface* vehicleLink : qAsConst(_links)) {
                    _mavlink->resetMetadataForLink(vehicleLink);
                }
            }
            disconnectInactiveVehicle();
        } else {
            _disconnectTimer.start();
        }

        qCDebug(VehicleLog) << "Communication lost";
        QString say = tr("Communication lost");
        if (vehicleCount > 1) {
            showAppMessage(tr("Communication lost to vehicle %1").arg(_id));
            say += tr(" to vehicle %1").arg(_id);
        }
        _say(say);
    } else if (active && _connectionLost) {
        _connectionLost = false;
        emit connectionLostChanged(false);
        _disconnectTimer.stop();

        vehicleHost()->setVideoRtspTimeout(60);

        qCDebug(VehicleLog) << "Communication regained";
        QString say = tr("Communication regained");
        if (vehicleCount > 1) {
            showAppMessage(tr("Communication regained to vehicle %1").arg(_id));
        }
        if (_autopilotSenders.standInLink()) {
            // Heard again through a stand-in: what it would answer is not the vehicle's
            // parameter. Read once an own sender of the vehicle speaks.
            _paramsOnRegainPending = true;
        } else {
            _requestParamsOnCommsRegained();
        }
        if (vehicleCount > 1) {
            say += tr(" to vehicle %1").arg(_id);
        }
        _say(say);
    }
}

void Vehicle::_requestParamsOnCommsRegained()
{
    const QStringList params = { QStringLiteral("EKF2_GPS_CTRL") };
    qCDebug(VehicleLog) << "_requestParamsOnCommsRegained" << "(" << params << ")";
    if (_parameterManager) {
        for (const QString& name : params) {
            _parameterManager->refreshParameter(-1, name);
        }
    }
}

void Vehicle::_handleDisconnectTimer()
{
    emit commLossTimeout(this);
    if (_vehicleCount() <= 1) {
        vehicleHost()->setVideoRtspTimeout(1);
    }
    if (!_armed && !_autoDisconnect) {
        disconnectInactiveVehicle();
    }
}

bool Vehicle::_linkInUseByOthers(LinkInterface* link) const
{
    MultiVehicleManager* manager = vehicleManagerInstance();
    return manager && manager->linkInUse(link, const_cast<Vehicle*>(this));
}

void Vehicle::sendPlan(QString planFile)
{
    PlanMasterController::sendPlanToVehicle(this, planFile);
}

void Vehicle::disconnectInactiveVehicle()
{
    // Removed once its links are closed: the copies its senders brought there stay for the
    // vehicle made again.
    _autopilotSenders.keepCopyTallies();
    const QList<LinkInterface*> links = _links;
    for (int i = links.count() - 1; i >= 0; i--) {
        LinkInterface* link = links[i];
        if (link && _linkInUseByOthers(link)) {
            _linkInactiveOrDeleted(link);
            continue;
        }
        qCDebug(VehicleLog) << "disconnectInactiveVehicle" << "disconnecting inactive link" << (link ? link->getName() : QStringLiteral("null vehicle"));
        LinkManager* linkManager = vehicleLinkManager();
        if (linkManager && link) {
            linkManager->disconnectLink(link);
        } else {
            _linkInactiveOrDeleted(link);
        }
    }
    emit linksChanged();
}

void Vehicle::_linkInactiveOrDeleted(LinkInterface* link)
{
    // A link that stays (only inactive) names the vehicle's own senders alone: what is meant
    // for the vehicle's id (a probe, the first requests of a vehicle made again) goes to
    // them there, never to another sender with its id. A deleted one is no longer the link
    // manager's and is not touched.
    LinkManager* linkManager = vehicleLinkManager();
    if (_links.contains(link) && linkManager && linkManager->containsLink(link)) {
        if (_autopilotSenders.knows(link)) {
            const AutopilotSenders::Destinations own = _autopilotSenders.ownDestinations(link);
            link->setSystemSenders(static_cast<uint8_t>(_id), own.constData(), own.size());
        } else {
            // No sender of the vehicle's was ever heard there.
            link->setSystemSenders(static_cast<uint8_t>(_id), nullptr, 0);
        }
    }
    _links.removeOne(link);
    _linksHeard.remove(link);
    // What was last signalled on a link that stays (refused, or only inactive) is where a
    // change there goes on from once the vehicle is heard there again.
    if (!linkManager || !linkManager->containsLink(link)) {
        for (int i = _signalledSenders.count() - 1; i >= 0; i--) {
            if (_signalledSenders[i].link == link) {
                _signalledSenders.remove(i);
            }
        }
    }
    // The link may be gone already: nothing of it is read here.
    if (_autopilotSenders.knows(link)) {
        _lastSenderLinkName = _autopilotSenders.linkName(link);
        _lastSender = _autopilotSenders.source(link);
    }
    _autopilotSenders.remove(link, linkManager && linkManager->containsLink(link));
    _sameIdAircraft.remove(link);
    emit linksChanged();
    qCDebug(VehicleLog) << "_linkInactiveOrDeleted" << "linkCount" << _links.count();

    _updatePriorityLink(true);
    // What still waits for the vehicle's answer goes on trying where the vehicle is heard
    // now: the link it left carries none of its own senders any more (what is meant for
    // the vehicle goes to no one there).
    moveWaitingTraffic(_mavlink, _mavlinkFtpManager, _id, link, priorityLink());

    if (_links.isEmpty() && !_allLinksInactiveSent) {
        qCDebug(VehicleLog) << "All links inactive";
        _allLinksInactiveSent = true;
        emit allLinksInactive(this);
    }
}

// ---- flight modes and capabilities from the firmware plugin ----

#define PLUGIN_FORWARD(type, name, call, fallback) \
    type Vehicle::name() const { return _firmwarePlugin ? _firmwarePlugin->call : fallback; }

PLUGIN_FORWARD(bool, flightModeSetAvailable, isCapable(this, FirmwarePlugin::SetFlightModeCapability), false)
PLUGIN_FORWARD(QString, missionFlightMode, missionFlightMode(), QString())
PLUGIN_FORWARD(QString, pauseFlightMode, pauseFlightMode(), QString())
PLUGIN_FORWARD(QString, rtlFlightMode, rtlFlightMode(), QString())
PLUGIN_FORWARD(QString, smartRTLFlightMode, smartRTLFlightMode(), QString())
PLUGIN_FORWARD(bool, supportsSmartRTL, supportsSmartRTL(), false)
PLUGIN_FORWARD(QString, landFlightMode, landFlightMode(), QString())
PLUGIN_FORWARD(QString, orbitFlightMode, orbitFlightMode(), QString())
PLUGIN_FORWARD(QString, takeoffFlightMode, takeoffFlightMode(), QString())
PLUGIN_FORWARD(QString, vtolTakeoffFlightMode, vtolTakeoffFlightMode(), QString())
PLUGIN_FORWARD(QString, initFlightMode, initFlightMode(), QString())
PLUGIN_FORWARD(QString, positionFlightMode, positionFlightMode(), QString())
PLUGIN_FORWARD(QString, altitudeFlightMode, altitudeFlightMode(), QString())
PLUGIN_FORWARD(QString, takeControlFlightMode, takeControlFlightMode(), QString())
PLUGIN_FORWARD(QString, followFlightMode, followFlightMode(), QString())
PLUGIN_FORWARD(QString, slowFlightMode, slowFlightMode(), QString())
PLUGIN_FORWARD(QString, mcFollowMode, mcFollowMode(), QString())
PLUGIN_FORWARD(QString, gpsFixedWingMode, gpsFixedWingMode(), QString())
PLUGIN_FORWARD(QString, visualFixedWingMode, visualFixedWingMode(), QString())
PLUGIN_FORWARD(bool, supportsThrottleModeCenterZero, supportsThrottleModeCenterZero(), false)
PLUGIN_FORWARD(bool, supportsNegativeThrust, supportsNegativeThrust(const_cast<Vehicle*>(this)), false)
PLUGIN_FORWARD(bool, supportsJSButton, supportsJSButton(), false)
PLUGIN_FORWARD(bool, supportsRadio, supportsRadio(), false)
PLUGIN_FORWARD(bool, supportsMotorInterference, supportsMotorInterference(), false)
PLUGIN_FORWARD(bool, coaxialMotors, multiRotorCoaxialMotors(const_cast<Vehicle*>(this)), false)
PLUGIN_FORWARD(bool, xConfigMotors, multiRotorXConfig(const_cast<Vehicle*>(this)), false)
PLUGIN_FORWARD(QVariantList, toolIndicators, toolIndicators(this), QVariantList())
PLUGIN_FORWARD(QVariantList, modeIndicators, modeIndicators(this), QVariantList())
PLUGIN_FORWARD(QVariantList, staticCameraList, cameraList(this), QVariantList())

double Vehicle::minimumTakeoffAltitude()
{
    return _firmwarePlugin ? _firmwarePlugin->minimumTakeoffAltitude(this) : std::numeric_limits<double>::quiet_NaN();
}

double Vehicle::maximumHorizontalSpeedMultirotor()
{
    return _firmwarePlugin ? _firmwarePlugin->maximumHorizontalSpeedMultirotor(this) : std::numeric_limits<double>::quiet_NaN();
}

double Vehicle::maximumEquivalentAirspeed()
{
    return _firmwarePlugin ? _firmwarePlugin->maximumEquivalentAirspeed(this) : std::numeric_limits<double>::quiet_NaN();
}

double Vehicle::minimumEquivalentAirspeed()
{
    return _firmwarePlugin ? _firmwarePlugin->minimumEquivalentAirspeed(this) : std::numeric_limits<double>::quiet_NaN();
}

void Vehicle::setActuatorsMetadata(uint8_t componentId, const QString& metadataFile, const QString& translationFile)
{
    Q_UNUSED(translationFile)
    setActuatorsMetadata(componentId, Actuators::readMetadataFile(metadataFile));
}

void Vehicle::setActuatorsMetadata(uint8_t componentId, const QJsonDocument& metadata)
{
    Q_UNUSED(componentId)
    if (!_actuators) {
        _actuators = new Actuators(this, this);
    }
    _actuators->setMetadata(metadata);
}

void Vehicle::actuatorTest(bool isTiltTest)
{
    if (!_actuators) {
        return;
    }
    _actuators->init();
    _actuators->actuatorTest()->startActuatorTestMode(isTiltTest ? ActuatorTesting::ActuatorTestType::TiltTest
                                                                 : ActuatorTesting::ActuatorTestType::ControlSurfaceTest);
}
