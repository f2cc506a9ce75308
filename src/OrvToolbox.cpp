#include "MapIconManager.h"
#include "QtLocationPlugin/QMLControl/OrvMapEngineManager.h"
#include "OrvToolbox.h"
#include "GPS/FollowMe.h"
#include "MediaManager.h"
#include "ADSBVehicleManager.h"
#include "AISVehicleManager.h"
#include "Joystick/Joystick.h"
#include "Joystick/JoystickManager.h"
#include "Joystick/KeyboardInputManager.h"
#include "GPS/GPSManager.h"
#include "GPS/OrvPositionManager.h"
#include "UdpApi.h"
#include "VideoManager.h"

#include "MissionCommandTree.h"
#include "Vehicle.h"
#include "RallyPointManager.h"
#include "MissionManager.h"
#include "GeoFenceManager.h"

#include "AudioOutput.h"
#include "CustomPlugin.h"
#include "FactSystem.h"
#include "FirmwarePluginManager.h"
#include "CustomFirmwarePlugin.h"
#include "MultiGCSManager.h"
#include "MultiVehicleManager.h"
#include "MAVLinkLogManager.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "OrvLinkHosts.h"
#include "OrvApplication.h"
#include "OrvImageProvider.h"
#include "SettingsManager.h"
#include "OnlineServiceTool.h"
#include "GPS/NtripManager.h"
#include "QuickVehicleMenu/QuickVehicleMenu.h"
#include "ConnectionManager/QConnectionManager.h"
#include "TarvexonAirspaceManager.h"

#include <cmath>

OrvTool::OrvTool(OrvApplication* app, OrvToolbox* toolbox)
    : QObject(toolbox)
    , _app(app)
{
}

void OrvTool::setToolbox(OrvToolbox* toolbox)
{
    _toolbox = toolbox;
}

int OrvTool::dbmToRSSIPct(double level, double best, double worst)
{
    const double range = best - worst;
    const double delta = best - level;
    const double pct = (100.0 * range * range - delta * (15.0 * range + 62.0 * delta)) / (range * range);
    if (pct > 100.0) {
        return 100;
    }
    if (pct < 1.0) {
        return 0;
    }
    return static_cast<int>(std::round(pct));
}

OrvToolbox::OrvToolbox(OrvApplication* app)
    : QObject(nullptr)
{
    // First phase, in the program's fixed order. No constructor but the handover
    // manager's takes a peer from the toolbox.
    _settingsManager = new SettingsManager(app, this, this);
    _scanAndLoadPlugins(app);
    _audioOutput = new AudioOutput(app, this);
    _factSystem = new FactSystem(app, this, this);
    _firmwarePluginManager = new FirmwarePluginManager(app, this);
    _gpsManager = new GPSManager(app, this);
    _imageProvider = new OrvImageProvider(app, this);
    _joystickManager = new JoystickManager(app, this);
    _keyboardInputManager = new KeyboardInputManager(app, this);
    _linkManager = new LinkManager(app, this, this);
    _mavlinkProtocol = new MAVLinkProtocol(app, this, this);
    _missionCommandTree = new MissionCommandTree(app, this);
    _multiVehicleManager = new MultiVehicleManager(app, this);
    _mapEngineManager = new OrvMapEngineManager(app, this);
    _positionManager = new OrvPositionManager(app, this);
    _mapIconManager = new MapIconManager(app, this);
    _followMe = new FollowMe(app, this);
    _videoManager = _corePlugin->createVideoManager(app, this);
    _videoManagerObject = _videoManager;
    _mediaManager = new MediaManager(app, this);
    _mavlinkLogManager = new MAVLinkLogManager(app, this);
    _mavlinkLogManagerObject = _mavlinkLogManager;
    _adsbVehicleManager = new ADSBVehicleManager(app, this);
    _aisVehicleManager = new AISVehicleManager(app, this);
    // The handover manager takes the protocol and the vehicle manager at once and
    // gets no second phase.
    _multiGCSManager = new MultiGCSManager(app, this);
    _udpApi = new UdpApi(this);
    // The firmware plugin factory registers itself for the whole process; a toolbox
    // made again (tests) finds it there.
    static CustomFirmwarePluginFactory* const customFirmwarePluginFactory = new CustomFirmwarePluginFactory;
    _customFirmwarePluginFactory = customFirmwarePluginFactory;
    _connectionManager = new QConnectionManager(app, this);
    _connectionManagerObject = _connectionManager;
    _airspaceManager = new TarvexonAirspaceManager(app, this);
    _quickVehicleMenu = new QuickVehicleMenu(app, this);
    if (OnlineServiceTool::Factory makeOnlineService = OnlineServiceTool::factory()) {
        _onlineService = makeOnlineService(app, this);
    }
}

void OrvToolbox::_scanAndLoadPlugins(OrvApplication* app)
{
    _corePlugin = new CustomPlugin(app, this);
}

void OrvToolbox::setChildToolboxes()
{
    // Second phase: the settings manager first (it creates the settings groups), the
    // online service before the core plugin.
    _settingsManager->setToolbox(this);
    if (_onlineService) {
        _onlineService->setToolbox(this);
    }
    _corePlugin->setToolbox(this);
    _audioOutput->setToolbox(this);
    _factSystem->setToolbox(this);
    _firmwarePluginManager->setToolbox(this);
    // The NTRIP manager follows the vehicle manager's active vehicle.
    _gpsManager->setToolbox(this);
    // The cloud correction service signs in with the online service's user.
    if (_onlineService && _gpsManager->ntripManager()) {
        _gpsManager->ntripManager()->setCloudSession(_onlineService);
    }
    _imageProvider->setToolbox(this);
    _joystickManager->setToolbox(this);
    _keyboardInputManager->setToolbox(this);

    // The links read their settings and reach the application through a host.
    _linkHost = std::make_unique<OrvLinkHost>(_settingsManager);
    setLinkHost(_linkHost.get());
    _linkManager->setMavlinkProtocol(_mavlinkProtocol);
    _linkManager->setToolbox(this);

    // The protocol takes its host and settings, reports to the application, and
    // follows the vehicle count: the telemetry log ends (and is saved) when the
    // last vehicle goes.
    _mavlinkProtocolHost = std::make_unique<OrvMAVLinkProtocolHost>();
    _mavlinkProtocol->setServices(_linkManager, _mavlinkProtocolHost.get(), orvApp(), _multiVehicleManager);
    _missionCommandTree->setToolbox(this);

    // The plan managers of every vehicle hold this station's controller state.
    connect(_multiVehicleManager, &MultiVehicleManager::vehicleAdded, this, [this](Vehicle* vehicle) {
        auto apply = [vehicle](bool isController) {
            vehicle->missionManager()->setIsController(isController);
            vehicle->geoFenceManager()->setIsController(isController);
            vehicle->rallyPointManager()->setIsController(isController);
        };
        connect(_multiGCSManager, &MultiGCSManager::isControllerChanged, vehicle, apply);
        // A vehicle that comes while another station controls is told at once.
        apply(_multiGCSManager->isController());
        // A link in low-bandwidth mode does not stream flight logs on arming.
        connect(vehicle, &Vehicle::lowBandwidthChanged, _mavlinkLogManager, [this](bool lowBandwidth) {
            if (lowBandwidth) {
                _mavlinkLogManager->setEnableAutoStart(false);
            }
        });
        // Also a vehicle that was in low-bandwidth mode from its start (the global
        // setting, a low-bandwidth link) before it was announced here.
        if (vehicle->lowBandwidth()) {
            _mavlinkLogManager->setEnableAutoStart(false);
        }
    });
    _multiVehicleManager->setServices(_firmwarePluginManager, _joystickManager, _mavlinkProtocol, _linkManager);
    _multiVehicleManager->setToolbox(this);
    _mapEngineManager->setToolbox(this);
    // Follow-me reads the position manager's update interval when its mode starts the
    // reports (at once when the mode is "always"): the position manager, which chooses
    // the source and with it the interval, comes first.
    _positionManager->setToolbox(this);
    _followMe->setToolbox(this);
    _mapIconManager->setToolbox(this);
    if (_videoManager) {
        _videoManager->setToolbox(this);
    }
    _mediaManager->setToolbox(this);
    _mavlinkLogManager->setToolbox(this);
    _airspaceManager->setToolbox(this);
    _adsbVehicleManager->setToolbox(this);
    _aisVehicleManager->setToolbox(this);
    _connectionManager->setToolbox(this);
    _quickVehicleMenu->setToolbox(this);
    _settingsManager->flightMapSettings()->init();
    // The UDP API, last, is an object of the link library with nothing to take from
    // the toolbox.
}

QObject* OrvToolbox::mediaManagerObject() const
{
    return _mediaManager;
}

QObject* OrvToolbox::adsbVehicleManagerObject() const
{
    return _adsbVehicleManager;
}

QObject* OrvToolbox::airspaceManagerObject() const
{
    return _airspaceManager;
}

QObject* OrvToolbox::aisVehicleManagerObject() const
{
    return _aisVehicleManager;
}

OrvToolbox::~OrvToolbox()
{
    if (_linkHost && linkHost() == _linkHost.get()) {
        setLinkHost(nullptr);
    }
}

void OrvToolbox::shutdown()
{
    // The polling joystick holds the vehicle's link: it lets go before the links close.
    if (Joystick* joystick = _joystickManager->activeJoystick()) {
        joystick->stopPolling();
    }
    _linkManager->shutdown();
    if (_videoManager) {
        _videoManager->stopVideo(false);
        // The toolbox is not destroyed on the way out: the receivers go now, so that their
        // streams' threads end before the process does.
        _videoManager->releaseReceivers();
    }
    _gpsManager->shutdown();
}
