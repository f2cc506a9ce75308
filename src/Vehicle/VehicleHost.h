#pragma once

#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <QSharedPointer>

#include "MAVLinkLib.h"
#include "ADSBVehicle.h"
#include "AISVehicle.h"

class AirspaceVehicleManager;
class AppSettings;
class QObject;
class Fact;
class Joystick;
class QImage;
class LinkInterface;
class QNetworkAccessManager;
class LinkManager;
class MAVLinkProtocol;
class MultiVehicleManager;
class Vehicle;
class StationPosition;
class AirspaceVehicleManager;

// What the vehicles and their manager take from the application around them: messages
// to the user, speech, the core plugin's hook and options, and the few settings they
// write. The program installs a host backed by its toolbox; without one the defaults
// apply: messages go to the log, the core plugin lets every message pass and allows
// several vehicles, settings are left alone.
class VehicleHost
{
public:
    virtual ~VehicleHost();

    // MessageType / MessageCategory values of the application's showMessage.
    enum { MessageNone = 0, MessageNormal = 1, MessageWarning = 2, MessageError = 3 };
    enum { MessageCategoryNone = 0 };

    virtual void    showAppMessage(const QString& message);
    // Takes a message of showAppMessage away, on screen or waiting, when what it says no
    // longer holds; nothing for one that is not there.
    virtual void    withdrawAppMessage(const QString& message);
    // A refusal of a sender with vehicleId's system id (source on the link of that name;
    // 0: all the link brings), shown as an app message and kept until the station takes
    // that sender (or the link) as the vehicle: withdrawSenderRefusals then withdraws it.
    // The same refusal told again while it is kept is not shown twice; told again with
    // other figures, it replaces the one kept. The latest kMaxSenderRefusals are kept.
    static constexpr int kMaxSenderRefusals = 16;
    void            showSenderRefusal(int vehicleId, const QString& linkName, quint64 source, const QString& message);
    void            withdrawSenderRefusals(int vehicleId, const QString& linkName, quint64 source);
    // A message about one vehicle (key: the vehicle object), told while source on the link
    // of that name was its sender (0: none known), shown as an app message and kept while
    // it holds: it is withdrawn when the vehicle goes (all of its messages) or when its
    // messages move away from that sender (those told while it was the sender). The
    // latest kMaxVehicleMessages are kept.
    static constexpr int kMaxVehicleMessages = 32;
    void            showVehicleMessage(const void* vehicle, const QString& linkName, quint64 source, const QString& message);
    void            withdrawVehicleMessages(const void* vehicle);
    void            withdrawVehicleMessages(const void* vehicle, const QString& linkName, quint64 source);
    // Forgets the vehicle's messages without taking them from the screen (it is destroyed
    // without a removal: the program ends).
    void            forgetVehicleMessages(const void* vehicle);
    // A dialog of the root window; dialogType is a DialogType::Type.
    enum { InfoDialog = 0, WarningDialog = 1, ErrorDialog = 2 };
    virtual void    showAppDialog(const QString& title, const QString& message, int dialogType);
    virtual void    showMessage(const QString& message, int messageType, int category);
    // A picture of the vehicle's optical-flow camera, for the application's image provider.
    virtual void    publishFlowImage(const QImage& image, int vehicleId);
    virtual void    say(const QString& text);
    // Speech with its alert class (SpeechAlertClass), MAV_SEVERITY (-1: none) and a check
    // asked before (and while) the words are spoken (empty: always valid). The program
    // hands it to its speech output (the class numbers are AudioOutput::AlertClass);
    // without one it says the text through say() when the check holds.
    enum SpeechAlertClass { SpeechFailsafeAction = 0, SpeechStateChange = 1, SpeechCondition = 2, SpeechChatter = 3 };
    virtual void    say(const QString& text, int alertClass, int severity, std::function<bool()> stillValid);
    virtual QString applicationName();
    // A parameter the vehicle does not have, collected for the application's one notice.
    virtual void    reportMissingParameter(int componentId, const QString& name);
    // The user's parameter set folder ("ParamCache" under the save folder); empty: none.
    virtual QString userParamCachePath();

    // The core plugin: its options and its hook on every vehicle message.
    virtual bool    multiVehicleEnabled();
    // Whether the user interface shows its advanced parts (the mode lists follow it).
    virtual bool    showAdvancedUI();
    // Told of every switch of the advanced interface while context lives.
    virtual void    connectShowAdvancedUIChanged(QObject* context, std::function<void(bool)> handler);
    // Whether the options show the firmware upgrade page.
    virtual bool    showFirmwareUpgrade();
    // Whether this station controls the vehicle (multi-station control handover,
    // the toolbox's MultiGCSManager); true where no handover is in place. Changes reach handler while context lives;
    // false when there is no handover to follow.
    virtual bool    isGroundStationController();
    virtual bool    connectGroundStationControllerChanged(QObject* context, std::function<void(bool)> handler);
    // Whether the build runs on a Herelink controller (the core plugin's isHerelink).
    virtual bool    isHerelink();
    // Registers the airframe picture provider ("actuators") with the program's QML
    // engine; false without an engine.
    virtual bool    registerActuatorsImageProvider();
    // The core plugin's message hook: false drops the message.
    virtual bool    corePluginMavlinkMessage(Vehicle* vehicle, LinkInterface* link, const mavlink_message_t& message);
    // Joystick support as the core plugin starts it and the joysticks it finds; the SDL
    // joystick's own where there is no core plugin.
    virtual bool    initJoysticks();
    virtual QMap<QString, Joystick*> discoverJoysticks(MultiVehicleManager* multiVehicleManager);

    // Settings the vehicle core reads.
    // The application settings group; null without settings.
    virtual AppSettings* appSettings();
    virtual int     coordinateUnits();                          // UnitsSettings coordinateUnits, 0
    // LinkSettings isLowBandwidthGlobal; null without settings (every link counts as normal).
    virtual Fact*   lowBandwidthGlobalSetting();
    // AppSettings offlineEditingHoverSpeed; null without settings.
    virtual Fact*   offlineEditingHoverSpeedSetting();

    // Application settings the flight restrictions, the flight trail and the low-battery
    // announcement follow. settingFact is null without settings; settingValue then gives
    // the setting's default.
    enum Setting {
        EnforceChecklist,                   // AppSettings enforceChecklist, false
        SkipDefaultPreflightChecklist,      // AppSettings skipDefaultPreflightChecklist, false
        EnforceGeoAwarenessData,            // AppSettings enforceGeoAwarenessData, false
        ShowBreadCrumbs,                    // AppSettings showBreadCrumbs, true
        BatteryPercentRemainingAnnounce,    // AppSettings batteryPercentRemainingAnnounce, 30
        UseDubinsPath,                      // PlanViewSettings useDubinsPath, false
        OfflineEditingFirmwareType,         // AppSettings offlineEditingFirmwareType
        OfflineEditingVehicleType,          // AppSettings offlineEditingVehicleType
        OfflineEditingCruiseSpeed,          // AppSettings offlineEditingCruiseSpeed
        OfflineEditingHoverSpeed,           // AppSettings offlineEditingHoverSpeed
        OfflineEditingVehicleModelList,     // AppSettings offlineEditingVehicleModelList, ""
        OfflineEditingVehicleModelIndex,    // AppSettings offlineEditingVehicleModelIndex, 1
        InvertGimbal,                       // GimbalSettings invertGimbal, false
        GimbalSensitivity,                  // GimbalSettings sensitivity, 0.5
        AutoConnectKestrum,                 // AutoConnectSettings autoConnectKestrum, false (radio pairing asks only while on)
    };
    virtual Fact*   settingFact(Setting setting);
    QVariant        settingValue(Setting setting);
    bool            useDubinsPath() { return settingValue(UseDubinsPath).toBool(); }
    // Whether the core plugin names a preflight checklist that can be shown.
    virtual bool    preFlightChecklistUrlValid();

    // Settings the vehicle core writes.
    virtual void    setDefaultFirmwareType(int firmwareType);   // AppSettings defaultFirmwareType
    virtual void    setVideoRtspTimeout(int seconds);           // VideoSettings rtspTimeout
    // A submarine's video: while VideoSettings videoSource is "Video Stream Disabled", the
    // source becomes "UDP h.264 Video Stream" and lowLatencyMode goes on; another source
    // the operator chose is left as it is.
    virtual void    setSubmarineVideoDefaults();
    // A vehicle disarmed: with VideoSettings disableWhenDisarmed on and a video receiver
    // in the video manager, streamEnabled goes off and the receiver stops.
    virtual void    disarmedVideoOff();

    // Settings of the vehicle registry and the command profile.
    virtual QString savePath();                                 // AppSettings savePath, raw; empty without settings
    virtual bool    vavCustomAction();                          // PlanViewSettings vavCustomAction
    virtual void    setVavCustomAction(bool enabled);
    virtual void    setOfflineEditingVehicleType(int vehicleType); // AppSettings offlineEditingVehicleType
    // The application's shared network access manager, through which the
    // vehicle's app clients talk to its companion computer; null without one.
    virtual QSharedPointer<QNetworkAccessManager> networkAccessManager();

    // Milliseconds since the application started (the follow-target time stamps).
    virtual qint64  millisecondsSinceStart();
    // The station's own position; null without a position manager.
    virtual StationPosition* stationPosition();
    // The signed-in user's operator id for Remote ID (empty while nobody is signed in);
    // serviceAvailable false without an online service. The program reads the user the
    // online service keeps in the settings file.
    virtual QString operatorId(bool* serviceAvailable);
    // The fixed addresses (host, or host:port) of the vehicle computer's and the
    // radio box's "sysinfo" services, which radio pairing asks; settings of the
    // application, empty without one (then nothing is asked).
    virtual QString vehicleComputerAddress();
    virtual QString radioBoxAddress();
    // A still of the station's video saved as folder/fileName through the toolbox's media
    // manager (the gimbal's focus point); false without one or when nothing was saved.
    virtual bool    takeStationPhoto(const QString& folder, const QString& fileName);
    // One of the station's capture sounds, through the toolbox's media manager (nothing
    // without one): the camera controls' feedback for camera commands.
    enum CaptureSound { ShutterSound, StartRecordingSound, StopRecordingSound, FailureSound };
    virtual void    playCaptureSound(CaptureSound sound);
    // The station's own video recording through the toolbox's media manager: whether
    // there is one, starting (its answer) and stopping a recording; and whether the
    // station's video manager records (false without one).
    virtual bool    hasStationRecorder();
    virtual bool    startStationRecording();
    virtual void    stopStationRecording();
    virtual bool    stationRecording();

    // Traffic the vehicles relay, for the toolbox's ADS-B and AIS lists (dropped
    // without them). Called on the main thread.
    virtual void    adsbVehicleUpdate(const ADSBVehicle::VehicleInfo_t& vehicleInfo);
    virtual void    aisVehicleUpdate(const AISVehicle::VehicleInfo& vehicleInfo);
    // The airspace service's own manager for a vehicle (its traffic feed among others),
    // asked once by every vehicle while it initialises: what the toolbox's airspace
    // manager makes for it; null without an airspace manager or when the service has
    // nothing per vehicle.
    virtual AirspaceVehicleManager* airspaceVehicleManager(Vehicle& vehicle);

    // A vehicle heard an acknowledgement of a winch command (MAV_CMD_DO_WINCH), whatever
    // its result. The default clears the "waitingForAck" property of the winch control
    // set with setWinchControl (nothing without one).
    virtual void    winchCommandAcknowledged();

private:
    struct SenderRefusal {
        int     vehicleId;
        QString linkName;
        quint64 source;
        QString message;
    };
    QVector<SenderRefusal> _senderRefusals;
    struct VehicleMessage {
        const void* vehicle;
        QString     linkName;
        quint64     source;
        QString     message;
    };
    QVector<VehicleMessage> _vehicleMessages;
};

// The station's one winch control (an object with a bool "waitingForAck" property) that
// winch acknowledgements reach; null: none. Kept weakly: a destroyed control is forgotten.
void         setWinchControl(QObject* winchControl);
QObject*     winchControl();

// The installed host, or the default one.
VehicleHost* vehicleHost();
void         setVehicleHost(VehicleHost* host);

// The services the vehicles reach: set by the multi-vehicle manager once it has them.
MultiVehicleManager* vehicleManagerInstance();
MAVLinkProtocol*     vehicleMavlinkProtocol();
LinkManager*         vehicleLinkManager();
void                 registerVehicleServices(MultiVehicleManager* manager, MAVLinkProtocol* protocol, LinkManager* linkManager);
