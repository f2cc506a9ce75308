#pragma once

#include <QObject>

#include <memory>

class AudioOutput;
class OrvApplication;
class OrvToolbox;
class OrvCorePlugin;
class FactSystem;
class FirmwarePluginManager;
class GPSManager;
class FollowMe;
class OrvPositionManager;
class UdpApi;
class CustomFirmwarePluginFactory;
class MultiGCSManager;
class MAVLinkLogManager;
class MultiVehicleManager;
class MapIconManager;
class OrvMapEngineManager;
class MissionCommandTree;
class LinkHost;
class LinkManager;
class MAVLinkProtocol;
class MAVLinkProtocolHost;
class OrvImageProvider;
class SettingsManager;
class VideoManager;
class MediaManager;
class ADSBVehicleManager;
class AISVehicleManager;
class JoystickManager;
class KeyboardInputManager;
class OnlineServiceTool;
class QuickVehicleMenu;
class QConnectionManager;
class AirspaceManager;

/// Base of every global manager: gets the application at construction and the
/// toolbox in the toolbox's second phase.
class OrvTool : public QObject
{
    Q_OBJECT
public:
    OrvTool(OrvApplication* app, OrvToolbox* toolbox);

    virtual void setToolbox(OrvToolbox* toolbox);

    OrvApplication* app() const { return _app; }
    OrvToolbox* toolbox() const { return _toolbox; }

    /// Signal level in dBm to a percentage between the best and the worst level.
    static int dbmToRSSIPct(double level, double best, double worst);

protected:
    OrvApplication* _app;
    OrvToolbox* _toolbox = nullptr;
};

/// Holder of every global manager of the program. Managers are created in a fixed
/// order, then find their peers in the second phase (setChildToolboxes).
class OrvToolbox : public QObject
{
    Q_OBJECT
public:
    explicit OrvToolbox(OrvApplication* app);
    ~OrvToolbox() override;

    void setChildToolboxes();
    void shutdown();

    AudioOutput* audioOutput() const { return _audioOutput; }
    FactSystem* factSystem() const { return _factSystem; }
    FirmwarePluginManager* firmwarePluginManager() const { return _firmwarePluginManager; }
    GPSManager* gpsManager() const { return _gpsManager; }
    OrvPositionManager* positionManager() const { return _positionManager; }
    FollowMe* followMe() const { return _followMe; }
    UdpApi* udpApi() const { return _udpApi; }
    OrvImageProvider* imageProvider() const { return _imageProvider; }
    LinkManager* linkManager() const { return _linkManager; }
    MAVLinkProtocol* mavlinkProtocol() const { return _mavlinkProtocol; }
    MultiVehicleManager* multiVehicleManager() const { return _multiVehicleManager; }
    MultiGCSManager* multiGCSManager() const { return _multiGCSManager; }
    MapIconManager* mapIconManager() const { return _mapIconManager; }
    OrvMapEngineManager* mapEngineManager() const { return _mapEngineManager; }
    MissionCommandTree* missionCommandTree() const { return _missionCommandTree; }
    CustomFirmwarePluginFactory* customFirmwarePluginFactory() const { return _customFirmwarePluginFactory; }
    OrvCorePlugin* corePlugin() const { return _corePlugin; }
    SettingsManager* settingsManager() const { return _settingsManager; }
    VideoManager* videoManager() const { return _videoManager; }
    MAVLinkLogManager* mavlinkLogManager() const { return _mavlinkLogManager; }
    /// The flight-log manager as the QML global hands it out.
    QObject* mavlinkLogManagerObject() const { return _mavlinkLogManagerObject; }
    /// The video manager as the QML global hands it out.
    QObject* videoManagerObject() const { return _videoManagerObject; }
    MediaManager* mediaManager() const { return _mediaManager; }
    JoystickManager* joystickManager() const { return _joystickManager; }
    KeyboardInputManager* keyboardInputManager() const { return _keyboardInputManager; }
    QuickVehicleMenu* quickVehicleMenu() const { return _quickVehicleMenu; }
    QConnectionManager* connectionManager() const { return _connectionManager; }
    /// The connection manager as a plain object, for code that only connects to its
    /// signals by name (the vehicle's mobile operations).
    QObject* connectionManagerObject() const { return _connectionManagerObject; }
    /// The media manager as the QML global hands it out.
    QObject* mediaManagerObject() const;
    ADSBVehicleManager* adsbVehicleManager() const { return _adsbVehicleManager; }
    AISVehicleManager* aisVehicleManager() const { return _aisVehicleManager; }
    /// The traffic lists as the QML global hands them out.
    QObject* adsbVehicleManagerObject() const;
    QObject* aisVehicleManagerObject() const;
    AirspaceManager* airspaceManager() const { return _airspaceManager; }
    /// The airspace manager as the QML global hands it out.
    QObject* airspaceManagerObject() const;
    /// The cloud-services hub; null when the program is built without one.
    OnlineServiceTool* onlineService() const { return _onlineService; }

private:
    void _scanAndLoadPlugins(OrvApplication* app);

    AudioOutput* _audioOutput = nullptr;
    FactSystem* _factSystem = nullptr;
    FirmwarePluginManager* _firmwarePluginManager = nullptr;
    GPSManager* _gpsManager = nullptr;
    OrvPositionManager* _positionManager = nullptr;
    FollowMe* _followMe = nullptr;
    UdpApi* _udpApi = nullptr;
    OrvImageProvider* _imageProvider = nullptr;
    LinkManager* _linkManager = nullptr;
    MAVLinkProtocol* _mavlinkProtocol = nullptr;
    MultiVehicleManager* _multiVehicleManager = nullptr;
    MultiGCSManager* _multiGCSManager = nullptr;
    MapIconManager* _mapIconManager = nullptr;
    OrvMapEngineManager* _mapEngineManager = nullptr;
    MissionCommandTree* _missionCommandTree = nullptr;
    OrvCorePlugin* _corePlugin = nullptr;
    CustomFirmwarePluginFactory* _customFirmwarePluginFactory = nullptr;
    SettingsManager* _settingsManager = nullptr;
    VideoManager* _videoManager = nullptr;
    QObject* _videoManagerObject = nullptr;
    MAVLinkLogManager* _mavlinkLogManager = nullptr;
    QObject* _mavlinkLogManagerObject = nullptr;
    MediaManager* _mediaManager = nullptr;
    ADSBVehicleManager* _adsbVehicleManager = nullptr;
    AISVehicleManager* _aisVehicleManager = nullptr;
    JoystickManager* _joystickManager = nullptr;
    KeyboardInputManager* _keyboardInputManager = nullptr;
    OnlineServiceTool* _onlineService = nullptr;
    QuickVehicleMenu* _quickVehicleMenu = nullptr;
    QConnectionManager* _connectionManager = nullptr;
    QObject* _connectionManagerObject = nullptr;
    AirspaceManager* _airspaceManager = nullptr;

    std::unique_ptr<LinkHost> _linkHost;
    std::unique_ptr<MAVLinkProtocolHost> _mavlinkProtocolHost;
};
