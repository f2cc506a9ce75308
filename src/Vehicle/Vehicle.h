#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QFile>
#include <QGeoCoordinate>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QTimer>
#include <QtNumeric>
#include <QVariantList>

#include <functional>

class QJsonDocument;

#include "AutopilotSenders.h"
#include "SameIdAircraft.h"
#include "Utility/SteadyClock.h"
#include "Fact.h"
#include "FactGroup.h"
#include "LinkInterface.h"
#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"
#include "ParameterExtManager.h"
#include "ParameterManager.h"
#include "VehicleFactGroups.h"
// Complete types of the object properties, so that QML can read them.
#include "QmlObjectListModel.h"
#include "VehicleRadio.h"
#include "VehicleSensors.h"
#include "RemoteIDManager.h"
#include "Registry.h"
#include "VehicleIdentity.h"
#include "HealthAndArmingCheckReport.h"
#include "VehicleMessageHandler.h"
#include "EventHandler.h"
#include "Autotune.h"
#include "CompassUiAdapter.h"
#include "WinchStatusUiAdapter.h"
#include "CustomPreflightCheckList.h"
#include "GeneratorStatus.h"
#include "TrajectoryPoints.h"
#include "VehicleMavlinkMonitor.h"
#include "VehicleObjectAvoidance.h"
#include "Video2RosApp.h"
#include <memory>

ORV_DECLARE_LOGGING_CATEGORY(VehicleLog)

class FirmwarePlugin;
class RemoteIDManager;
class AirspaceVehicleManager;
class OrvCameraManager;
class GimbalManager;
class QuillonCameraManagementController;
class FirmwarePluginManager;
class JoystickManager;
#include "MAVLinkProtocol.h"
class VehicleParameterAdapter;
class AutoPilotPlugin;
class Actuators;
class InitialConnectStateMachine;
class ProgressStatusMetadata;
class WifiController;
class StandardModes;
class ModeChangeNotice;
class RegistryUiAdapter;
namespace guided_actions {
class GuidedActions;
class GuidedActionsUiAdapter;
} // namespace guided_actions
class VehicleMakeModel;
class VehicleHardwareConfig;
class MissionManager;
class MissionItem;
struct inter_waypoint_data_s;
class GeoFenceManager;
class RallyPointManager;
class PlanManager;
class MissionTimer;
class SafePointLandApproaches;
class VehiclePX4FlowImageHandler;
class TerrainProtocolHandler;
class FTPManager;
class MAVLinkFTPManager;
class ComponentInformationManager;

// One vehicle: a live vehicle found by its heartbeat, or the offline-editing vehicle
// used for planning. The vehicle is a fact group holding its own telemetry facts; it
// keeps the links it is heard on, chooses the priority link it is sent to on, reports
// the loss and return of communication and dispatches every message of its system.
namespace vehicle_apps { class VehicleApps; }

class Vehicle : public FactGroup
{
    Q_OBJECT

public:
    enum class BatteryChargeState { Normal = 1, Low = 2, Critical = 3, Emergency = 4, Unknown = 5 };
    Q_ENUM(BatteryChargeState)
    enum CheckList { CheckListNotSetup = 0, CheckListPassed, CheckListFailed };
    Q_ENUM(CheckList)
    enum RCInputMode { RCInputModeUnknown = -1, RCInputModeRC = 0, RCInputModeJoystick = 1, RCInputModeVirtual = 2 };
    Q_ENUM(RCInputMode)
    enum MavSeverity {
        MavSeverityEmeregency = 0, MavSeverityAlert, MavSeverityCritical, MavSeverityError,
        MavSeverityWarning, MavSeverityNotice, MavSeverityInfo, MavSeverityDebug
    };
    Q_ENUM(MavSeverity)
    enum EKFHeightMode {
        EKFHeightModeUnknown = -1, EKFHeightModeBarometricPressure = 0, EKFHeightModeGPS = 1,
        EKFHeightModeRangeSensor = 2, EKFHeightModeVision = 3
    };
    Q_ENUM(EKFHeightMode)
    enum VehicleSystemStatus { VehicleSystemStatusIdle = 0, VehicleSystemStatusHealthy, VehicleSystemStatusFailure };
    Q_ENUM(VehicleSystemStatus)
    enum GuidanceSystemConfig { GPS_AND_VISION = 0, GPS_ONLY, VISION_ONLY, INS_ONLY };
    Q_ENUM(GuidanceSystemConfig)

    static constexpr int cMaxRcChannels = 18;

    // What the multi-vehicle manager kept of a removed vehicle with the same id: its own
    // senders, the copies tallied of others, its autopilot's boot clock and what its own
    // senders last told (see restoreSenderIdentities() and those after it).
    struct KnownSenders {
        QVector<AutopilotSenders::Identity>  identities;
        QVector<AutopilotSenders::CopyTally> copies;
        AutopilotSenders::BootClock          bootClock;
        OwnSendersState                      state;
        QVector<quint64>                     farSenders;    // last heard from beyond reach
    };
    // Live vehicle. known: what was kept of a removed vehicle with its id, or null; handed
    // over before the vehicle sends anything.
    Vehicle(LinkInterface* link, int vehicleId, int defaultComponentId, MAV_AUTOPILOT firmwareType, MAV_TYPE vehicleType,
            FirmwarePluginManager* firmwarePluginManager, JoystickManager* joystickManager, QmlObjectListModel* vehicles,
            const KnownSenders* known = nullptr);
    // Offline-editing vehicle.
    Vehicle(MAV_AUTOPILOT firmwareType, MAV_TYPE vehicleType, FirmwarePluginManager* firmwarePluginManager, QObject* parent = nullptr);
    ~Vehicle() override;

    // ---- identity and firmware ----
    Q_PROPERTY(int                  id                             READ id                             CONSTANT)
    Q_PROPERTY(VehicleMakeModel*    makeModel                      READ makeModel                      CONSTANT)
    Q_PROPERTY(QString              name                           READ name                           NOTIFY priorityLinkNameChanged)
    Q_PROPERTY(AutoPilotPlugin*     autopilot                      READ autopilotPlugin                CONSTANT)
    Q_PROPERTY(bool                 px4Firmware                    READ px4Firmware                    NOTIFY firmwareTypeChanged)
    Q_PROPERTY(bool                 apmFirmware                    READ apmFirmware                    NOTIFY firmwareTypeChanged)
    Q_PROPERTY(bool                 soloFirmware                   READ soloFirmware                   WRITE setSoloFirmware NOTIFY soloFirmwareChanged)
    Q_PROPERTY(bool                 genericFirmware                READ genericFirmware                CONSTANT)
    Q_PROPERTY(bool                 isOfflineEditingVehicle        READ isOfflineEditingVehicle        CONSTANT)
    Q_PROPERTY(QString              brandImageIndoor               READ brandImageIndoor               NOTIFY firmwareTypeChanged)
    Q_PROPERTY(QString              brandImageOutdoor              READ brandImageOutdoor              NOTIFY firmwareTypeChanged)
    Q_PROPERTY(QString              firmwareTypeString             READ firmwareTypeString             NOTIFY firmwareTypeChanged)
    Q_PROPERTY(QString              vehicleTypeString              READ vehicleTypeString              NOTIFY vehicleTypeChanged)
    Q_PROPERTY(int                  firmwareMajorVersion           READ firmwareMajorVersion           NOTIFY firmwareVersionChanged)
    Q_PROPERTY(int                  firmwareMinorVersion           READ firmwareMinorVersion           NOTIFY firmwareVersionChanged)
    Q_PROPERTY(int                  firmwarePatchVersion           READ firmwarePatchVersion           NOTIFY firmwareVersionChanged)
    Q_PROPERTY(int                  firmwareVersionType            READ firmwareVersionType            NOTIFY firmwareVersionChanged)
    Q_PROPERTY(QString              firmwareVersionTypeString      READ firmwareVersionTypeString      NOTIFY firmwareVersionChanged)
    Q_PROPERTY(int                  firmwareCustomMajorVersion     READ firmwareCustomMajorVersion     NOTIFY firmwareCustomVersionChanged)
    Q_PROPERTY(int                  firmwareCustomMinorVersion     READ firmwareCustomMinorVersion     NOTIFY firmwareCustomVersionChanged)
    Q_PROPERTY(int                  firmwareCustomPatchVersion     READ firmwareCustomPatchVersion     NOTIFY firmwareCustomVersionChanged)
    Q_PROPERTY(int                  firmwareOemMajorVersion        READ firmwareOemMajorVersion        NOTIFY firmwareOemVersionChanged)
    Q_PROPERTY(int                  firmwareOemMinorVersion        READ firmwareOemMinorVersion        NOTIFY firmwareOemVersionChanged)
    Q_PROPERTY(int                  firmwareOemPatchVersion        READ firmwareOemPatchVersion        NOTIFY firmwareOemVersionChanged)
    Q_PROPERTY(QString              gitHash                        READ gitHash                        NOTIFY gitHashChanged)
    Q_PROPERTY(qulonglong           vehicleUID                     READ vehicleUID                     NOTIFY vehicleUIDChanged)
    Q_PROPERTY(QString              vehicleUIDStr                  READ vehicleUIDStr                  NOTIFY vehicleUIDChanged)
    Q_PROPERTY(qulonglong           flightUUID                     READ flightUUID                     NOTIFY flightUUIDChanged)
    Q_PROPERTY(bool                 isValid                        READ isValid                        NOTIFY isValidChanged)
    Q_PROPERTY(bool                 active                         READ active                         WRITE setActive NOTIFY activeChanged)

    // ---- vehicle type and model ----
    Q_PROPERTY(bool                 fixedWing                      READ fixedWing                      NOTIFY vehicleTypeChanged)
    Q_PROPERTY(bool                 multiRotor                     READ multiRotor                     NOTIFY vehicleTypeChanged)
    Q_PROPERTY(bool                 vtol                           READ vtol                           NOTIFY vehicleTypeChanged)
    Q_PROPERTY(bool                 vector                         READ vector                         NOTIFY vehicleTypeChanged)
    Q_PROPERTY(bool                 riraderu                       READ riraderu                       NOTIFY vehicleTypeChanged)
    Q_PROPERTY(bool                 ruda                           READ ruda                           NOTIFY vehicleTypeChanged)
    Q_PROPERTY(bool                 rura                           READ rura                           NOTIFY vehicleTypeChanged)
    Q_PROPERTY(bool                 rover                          READ rover                          NOTIFY vehicleTypeChanged)
    Q_PROPERTY(bool                 boat                           READ boat                           NOTIFY vehicleTypeChanged)
    Q_PROPERTY(bool                 sub                            READ sub                            NOTIFY vehicleTypeChanged)
    Q_PROPERTY(bool                 radovaMultiRotor               READ radovaMultiRotor               NOTIFY vehicleTypeChanged)
    Q_PROPERTY(bool                 tethered                       READ tethered                       NOTIFY tetheredChanged)
    Q_PROPERTY(int                  motorCount                     READ motorCount                     CONSTANT)
    Q_PROPERTY(bool                 coaxialMotors                  READ coaxialMotors                  CONSTANT)
    Q_PROPERTY(bool                 xConfigMotors                  READ xConfigMotors                  CONSTANT)
    Q_PROPERTY(bool                 supportsThrottleModeCenterZero READ supportsThrottleModeCenterZero CONSTANT)
    Q_PROPERTY(bool                 supportsNegativeThrust         READ supportsNegativeThrust         CONSTANT)
    Q_PROPERTY(bool                 supportsJSButton               READ supportsJSButton               CONSTANT)
    Q_PROPERTY(bool                 supportsRadio                  READ supportsRadio                  CONSTANT)
    Q_PROPERTY(bool                 supportsMotorInterference      READ supportsMotorInterference      CONSTANT)
    Q_PROPERTY(bool                 supportsTerrainFrame           READ supportsTerrainFrame           NOTIFY firmwareTypeChanged)
    Q_PROPERTY(bool                 isKestrum                      READ isKestrum                      NOTIFY isKestrumChanged)

    // ---- position, home and navigation ----
    Q_PROPERTY(QGeoCoordinate       coordinate                     READ coordinate                     NOTIFY coordinateChanged)
    Q_PROPERTY(double               latitude                       READ latitude                       NOTIFY coordinateChanged)
    Q_PROPERTY(double               longitude                      READ longitude                      NOTIFY coordinateChanged)
    Q_PROPERTY(bool                 vehicleCoordinateValid         READ vehicleCoordinateValid         NOTIFY vehicleCoordinateValidChanged)
    Q_PROPERTY(QGeoCoordinate       rawAgpCoord                    READ rawAgpCoord                    NOTIFY rawAgpCoordChanged)
    Q_PROPERTY(QGeoCoordinate       homePosition                   READ homePosition                   NOTIFY homePositionChanged)
    Q_PROPERTY(bool                 homePositionValid              READ homePositionValid              NOTIFY homePositionValidChanged)
    Q_PROPERTY(QGeoCoordinate       armedPosition                  READ armedPosition                  NOTIFY armedPositionChanged)
    Q_PROPERTY(QGeoCoordinate       takeoffPosition                READ takeoffPosition                WRITE setTakeoffPosition NOTIFY takeoffPositionChanged)
    Q_PROPERTY(float                horizontalAccuracy             READ horizontalAccuracy             NOTIFY horizontalAccuracyChanged)
    Q_PROPERTY(bool                 externalSensorEstimateFused    READ externalSensorEstimateFused    NOTIFY externalSensorEstimateFusedChanged)
    Q_PROPERTY(bool                 horizontalVelocityValid        READ horizontalVelocityValid        NOTIFY horizontalVelocityValidChanged)
    Q_PROPERTY(bool                 isGpsGlobalOriginSet           READ isGpsGlobalOriginSet           NOTIFY isGpsGlobalOriginSetChanged)
    Q_PROPERTY(double               lastKnownAltitudeAGL           READ lastKnownAltitudeAGL           NOTIFY lastKnownAltitudeAGLChanged)
    Q_PROPERTY(bool                 gpsFusionEnabled               READ gpsFusionEnabled               NOTIFY gpsFusionEnabledChanged)
    Q_PROPERTY(GuidanceSystemConfig guidanceConfig                 READ guidanceConfig                 NOTIFY guidanceConfigChanged)
    Q_PROPERTY(bool                 hasHomeLandApproaches          READ hasHomeLandApproaches          NOTIFY hasHomeLandApproachesChanged)
    Q_PROPERTY(SafePointLandApproaches* homeLandApproaches         READ homeLandApproaches             CONSTANT)

    // ---- arming, modes and flight state ----
    Q_PROPERTY(bool                 armed                          READ armed                          WRITE setArmed NOTIFY armedChanged)
    Q_PROPERTY(bool                 autoDisarm                     READ autoDisarm                     NOTIFY autoDisarmChanged)
    Q_PROPERTY(bool                 flightModeSetAvailable         READ flightModeSetAvailable         NOTIFY flightModesAvailableChanged)
    Q_PROPERTY(QStringList          flightModes                    READ flightModes                    NOTIFY flightModesChanged)
    Q_PROPERTY(int                  numberFlightModes              READ numberFlightModes              NOTIFY flightModesChanged)
    Q_PROPERTY(QStringList          joystickFlightModes            READ joystickFlightModes            NOTIFY flightModesChanged)
    Q_PROPERTY(QString              flightMode                     READ flightMode                     WRITE setFlightMode NOTIFY flightModeChanged)
    Q_PROPERTY(QStringList          otherModeFamilyLabels          READ otherModeFamilyLabels          NOTIFY flightModeChanged)
    Q_PROPERTY(bool                 fwGpsModeAvailable             READ fwGpsModeAvailable             NOTIFY appModesAvailableChanged)
    Q_PROPERTY(bool                 fwVisualModeAvailable          READ fwVisualModeAvailable          NOTIFY appModesAvailableChanged)
    Q_PROPERTY(bool                 mcFollowModeAvailable          READ mcFollowModeAvailable          NOTIFY appModesAvailableChanged)
    Q_PROPERTY(bool                 isHoldFlightMode               READ isHoldFlightMode               CONSTANT)
    Q_PROPERTY(QString              missionFlightMode              READ missionFlightMode              CONSTANT)
    Q_PROPERTY(QString              pauseFlightMode                READ pauseFlightMode                CONSTANT)
    Q_PROPERTY(QString              rtlFlightMode                  READ rtlFlightMode                  CONSTANT)
    Q_PROPERTY(QString              smartRTLFlightMode             READ smartRTLFlightMode             CONSTANT)
    Q_PROPERTY(bool                 supportsSmartRTL               READ supportsSmartRTL               CONSTANT)
    Q_PROPERTY(QString              landFlightMode                 READ landFlightMode                 CONSTANT)
    Q_PROPERTY(QString              orbitFlightMode                READ orbitFlightMode                CONSTANT)
    Q_PROPERTY(QString              takeoffFlightMode              READ takeoffFlightMode              CONSTANT)
    Q_PROPERTY(QString              vtolTakeoffFlightMode          READ vtolTakeoffFlightMode          CONSTANT)
    Q_PROPERTY(QString              initFlightMode                 READ initFlightMode                 CONSTANT)
    Q_PROPERTY(QString              positionFlightMode             READ positionFlightMode             CONSTANT)
    Q_PROPERTY(QString              altitudeFlightMode             READ altitudeFlightMode             CONSTANT)
    Q_PROPERTY(QString              takeControlFlightMode          READ takeControlFlightMode          CONSTANT)
    Q_PROPERTY(QString              followFlightMode               READ followFlightMode               CONSTANT)
    Q_PROPERTY(QString              slowFlightMode                 READ slowFlightMode                 CONSTANT)
    Q_PROPERTY(QString              mcFollowMode                   READ mcFollowMode                   CONSTANT)
    Q_PROPERTY(QString              gpsFixedWingMode               READ gpsFixedWingMode               CONSTANT)
    Q_PROPERTY(QString              visualFixedWingMode            READ visualFixedWingMode            CONSTANT)
    Q_PROPERTY(bool                 flying                         READ flying                         NOTIFY flyingChanged)
    Q_PROPERTY(bool                 landing                        READ landing                        NOTIFY landingChanged)
    Q_PROPERTY(bool                 vtolInFwdFlight                READ vtolInFwdFlight                WRITE setVtolInFwdFlight NOTIFY vtolInFwdFlightChanged)
    Q_PROPERTY(bool                 vtolInTransition               READ vtolInTransition               NOTIFY vtolInTransitionChanged)
    Q_PROPERTY(RCInputMode          rcInputMode                    READ rcInputMode                    NOTIFY rcInputModeChanged)
    Q_PROPERTY(EKFHeightMode        ekfHeightMode                  READ ekfHeightMode                  NOTIFY ekfHeightModeChanged)
    Q_PROPERTY(VehicleSystemStatus  vehicleSystemStatus            READ vehicleSystemStatus            WRITE setVehicleSystemStatus NOTIFY vehicleSystemStatusChanged)
    // The autopilot has terminated the flight (its heartbeat says MAV_STATE_FLIGHT_TERMINATION):
    // it flies no more until it is restarted.
    Q_PROPERTY(bool                 flightTerminated               READ flightTerminated               NOTIFY flightTerminatedChanged)

    // ---- links and connection ----
    Q_PROPERTY(bool                 connectionLost                 READ connectionLost                 NOTIFY connectionLostChanged)
    Q_PROPERTY(bool                 connectionLostEnabled          READ connectionLostEnabled          WRITE setConnectionLostEnabled NOTIFY connectionLostEnabledChanged)
    Q_PROPERTY(bool                 autoDisconnect                 READ autoDisconnect                 WRITE setAutoDisconnect NOTIFY autoDisconnectChanged)
    Q_PROPERTY(bool                 highLatencyLink                READ highLatencyLink                NOTIFY highLatencyLinkChanged)
    Q_PROPERTY(QString              priorityLinkName               READ priorityLinkName               WRITE setPriorityLinkByName NOTIFY priorityLinkNameChanged)
    Q_PROPERTY(QVariantList         links                          READ links                          NOTIFY linksChanged)
    Q_PROPERTY(LinkInterface*       priorityLink                   READ priorityLink                   NOTIFY priorityLinkNameChanged)
    Q_PROPERTY(bool                 lowBandwidth                   READ lowBandwidth                   NOTIFY lowBandwidthChanged)
    Q_PROPERTY(int                  rcRSSI                         READ rcRSSI                         NOTIFY rcRSSIChanged)
    Q_PROPERTY(VehicleRadio*        radio                          READ radio                          NOTIFY mainRadioChanged)
    Q_PROPERTY(QmlObjectListModel*  radios                         READ radios                         CONSTANT)

    // ---- health, checks and state ----
    Q_PROPERTY(QString              prearmError                    READ prearmError                    WRITE setPrearmError NOTIFY prearmErrorChanged)
    Q_PROPERTY(CheckList            checkListState                 READ checkListState                 WRITE setCheckListState NOTIFY checkListStateChanged)
    Q_PROPERTY(CheckList            customCheckListState           READ customCheckListState           WRITE setCustomCheckListState NOTIFY customCheckListStateChanged)
    Q_PROPERTY(HealthAndArmingCheckReport* healthAndArmingCheckReport READ healthAndArmingCheckReport CONSTANT)
    Q_PROPERTY(bool                 canArm                         READ canArm                         NOTIFY canArmChanged)
    Q_PROPERTY(bool                 canTakeoff                     READ canTakeoff                     NOTIFY canTakeoffChanged)
    Q_PROPERTY(bool                 canStartMission                READ canStartMission                NOTIFY canStartMissionChanged)
    Q_PROPERTY(QString              stateText                      READ stateText                      NOTIFY stateTextChanged FINAL)
    Q_PROPERTY(QColor               stateColor                     READ stateColor                     NOTIFY stateColorChanged FINAL)
    Q_PROPERTY(BatteryChargeState   batteryChargeState             READ batteryChargeState             NOTIFY batteryChargeStateChanged)
    Q_PROPERTY(bool                 allBatteriesAreOK              READ allBatteriesAreOK              NOTIFY okBatteriesChanged)
    Q_PROPERTY(bool                 quickCompassCalRequired        READ quickCompassCalRequired        WRITE setQuickCompassCalRequired NOTIFY compassCalRequiredChanged)
    Q_PROPERTY(bool                 isOngoingProgress              READ isOngoingProgress              NOTIFY progressStatusListChanged)
    Q_PROPERTY(QVariantList         progressStatusList             READ progressStatusList             NOTIFY progressStatusListChanged)
    Q_PROPERTY(bool                 registryLoaded                 READ registryLoaded                 WRITE setRegistryLoaded NOTIFY registryLoadedChanged)

    // ---- plan, mission and load ----
    Q_PROPERTY(bool                 initialPlanRequestComplete     READ initialPlanRequestComplete     NOTIFY initialPlanRequestCompleteChanged)
    Q_PROPERTY(float                loadProgress                   READ loadProgress                   NOTIFY loadProgressChanged)
    Q_PROPERTY(bool                 paramsSetUp                    READ paramsSetUp                    NOTIFY paramsSetUpChanged)
    Q_PROPERTY(double               remainingMissionTime           READ remainingMissionTime           NOTIFY remainingMissionTimeChanged)
    Q_PROPERTY(bool                 missionTimerActive             READ missionTimerActive             NOTIFY missionTimerActiveChanged)
    Q_PROPERTY(TrajectoryPoints*    trajectoryPoints               READ trajectoryPoints               CONSTANT)
    Q_PROPERTY(QmlObjectListModel*  cameraTriggerPoints            READ cameraTriggerPoints            CONSTANT)

    // ---- speeds and radii ----
    Q_PROPERTY(bool                 haveMCSpeedLimits              READ haveMCSpeedLimits              NOTIFY speedLimitsChanged)
    Q_PROPERTY(bool                 haveFWSpeedLimits              READ haveFWSpeedLimits              NOTIFY speedLimitsChanged)
    Q_PROPERTY(bool                 haveBoatSpeedLimits            READ haveBoatSpeedLimits            NOTIFY speedLimitsChanged)
    Q_PROPERTY(double               minLoiterRadiusMeters          READ minLoiterRadiusMeters          CONSTANT)
    Q_PROPERTY(double               defaultLoiterRadiusMeters      READ defaultLoiterRadiusMeters      CONSTANT)
    Q_PROPERTY(double               loiterRadiusRTLMeters          READ loiterRadiusRTL                CONSTANT)
    Q_PROPERTY(double               loiterRadiusMeters             READ loiterRadius                   CONSTANT)
    Q_PROPERTY(double               descendHeightMeters            READ descendHeight                  CONSTANT)

    // ---- images, indicators and counters ----
    Q_PROPERTY(QString              vehicleImageOpaque             READ vehicleImageOpaque             CONSTANT)
    Q_PROPERTY(QString              vehicleImageOutline            READ vehicleImageOutline            CONSTANT)
    Q_PROPERTY(QString              vehicleImageCompass            READ vehicleImageCompass            CONSTANT)
    Q_PROPERTY(QString              vehicleImageRawGPS             READ vehicleImageRawGPS             CONSTANT)
    Q_PROPERTY(QString              vehicleImageAGP                READ vehicleImageAGP                CONSTANT)
    Q_PROPERTY(QVariantList         toolIndicators                 READ toolIndicators                 NOTIFY toolIndicatorsChanged)
    Q_PROPERTY(QVariantList         modeIndicators                 READ modeIndicators                 NOTIFY modeIndicatorsChanged)
    Q_PROPERTY(QVariantList         staticCameraList               READ staticCameraList               CONSTANT)
    Q_PROPERTY(OrvCameraManager*    dynamicCameras                 READ cameraManager                  NOTIFY dynamicCamerasChanged)
    Q_PROPERTY(int                  flowImageIndex                 READ flowImageIndex                 NOTIFY flowImageIndexChanged)
    Q_PROPERTY(QString              hobbsMeter                     READ hobbsMeter                     NOTIFY hobbsMeterChanged)
    Q_PROPERTY(QString              flightTimeStr                  READ flightTimeStr                  NOTIFY flightTimeStrChanged)

    // ---- owned objects ----
    Q_PROPERTY(Autotune*            autotune                       READ autotune                       CONSTANT)
    Q_PROPERTY(GimbalManager*       gimbalManager                  READ gimbalManager                  CONSTANT)
    Q_PROPERTY(CompassUiAdapter*    compassUiAdapter               READ compassUiAdapter               CONSTANT)
    // What the payload winch last reported (WINCH_STATUS); null for a vehicle without a link.
    Q_PROPERTY(WinchStatusUiAdapter* winchStatusUiAdapter          READ winchStatusUiAdapter           CONSTANT)
    Q_PROPERTY(ParameterExtManager* parameterExtManager            READ parameterExtManager            CONSTANT)
    Q_PROPERTY(ParameterManager*    parameterManager               READ parameterManager               CONSTANT)
    Q_PROPERTY(VehicleMavlinkMonitor* mavlinkMonitor               READ mavlinkMonitor                 CONSTANT)
    Q_PROPERTY(VehicleMessageHandler* messageHandler               READ messageHandler                 CONSTANT)
    Q_PROPERTY(VehicleObjectAvoidance* objectAvoidance             READ objectAvoidance                CONSTANT)
    Q_PROPERTY(VehicleSensors*      sensors                        READ sensors                        CONSTANT)
    Q_PROPERTY(RegistryUiAdapter*   registryUiAdapter              READ registryUiAdapter              CONSTANT)
    Q_PROPERTY(WifiController*      wifiController                 READ wifiController                 CONSTANT)
    Q_PROPERTY(QuillonCameraManagementController* quillonCameraManagement READ quillonCameraManagement CONSTANT)
    Q_PROPERTY(CustomPreflightCheckList* customPreflightCheckList  READ customPreflightCheckList       CONSTANT)
    Q_PROPERTY(Actuators*           actuators                      READ actuators                      CONSTANT)
    // The guided actions of a live vehicle; null for the offline-editing vehicle and
    // when they could not be set up.
    Q_PROPERTY(guided_actions::GuidedActionsUiAdapter* guidedActions READ guidedActions               CONSTANT)
    Q_PROPERTY(GeneratorStatus*     generatorStatus                READ generatorStatus                NOTIFY generatorStatusChanged)
    Q_PROPERTY(RemoteIDManager*     remoteIDManager                READ remoteIDManager                NOTIFY remoteIDManagerChanged)

    // ---- telemetry facts ----
    Q_PROPERTY(Fact*                roll                           READ roll                           CONSTANT)
    Q_PROPERTY(Fact*                pitch                          READ pitch                          CONSTANT)
    Q_PROPERTY(Fact*                heading                        READ heading                        CONSTANT)
    Q_PROPERTY(Fact*                rollRate                       READ rollRate                       CONSTANT)
    Q_PROPERTY(Fact*                pitchRate                      READ pitchRate                      CONSTANT)
    Q_PROPERTY(Fact*                yawRate                        READ yawRate                        CONSTANT)
    Q_PROPERTY(Fact*                groundSpeed                    READ groundSpeed                    CONSTANT)
    Q_PROPERTY(Fact*                airSpeed                       READ airSpeed                       CONSTANT)
    Q_PROPERTY(Fact*                airSpeedSetpoint               READ airSpeedSetpoint               CONSTANT)
    Q_PROPERTY(Fact*                climbRate                      READ climbRate                      CONSTANT)
    Q_PROPERTY(Fact*                altitudeRelative               READ altitudeRelative               CONSTANT)
    Q_PROPERTY(Fact*                altitudeAMSL                   READ altitudeAMSL                   CONSTANT)
    Q_PROPERTY(Fact*                altitudeAGL                    READ altitudeAGL                    CONSTANT)
    Q_PROPERTY(Fact*                altitudeTerrain                READ altitudeTerrain                CONSTANT)
    Q_PROPERTY(Fact*                flightDistance                 READ flightDistance                 CONSTANT)
    Q_PROPERTY(Fact*                distanceToHome                 READ distanceToHome                 CONSTANT)
    Q_PROPERTY(Fact*                missionItemIndex               READ missionItemIndex               CONSTANT)
    Q_PROPERTY(Fact*                headingToNextWP                READ headingToNextWP                CONSTANT)
    Q_PROPERTY(Fact*                headingToHome                  READ headingToHome                  CONSTANT)
    Q_PROPERTY(Fact*                distanceToGCS                  READ distanceToGCS                  CONSTANT)
    Q_PROPERTY(Fact*                hobbs                          READ hobbs                          CONSTANT)
    Q_PROPERTY(Fact*                throttlePct                    READ throttlePct                    CONSTANT)

    // ---- fact groups ----
    Q_PROPERTY(VehicleGPSFactGroup* gps                            READ gpsFactGroup                   NOTIFY activeGpsChanged)
    Q_PROPERTY(VehicleGPSFactGroup* gps1                           READ gps1FactGroup                  CONSTANT)
    Q_PROPERTY(VehicleGPSFactGroup* gps2                           READ gps2FactGroup                  CONSTANT)
    Q_PROPERTY(FactGroup*           batterySummary                 READ batterySummaryFactGroup        CONSTANT)
    Q_PROPERTY(FactGroup*           battery1                       READ battery1FactGroup              CONSTANT)
    Q_PROPERTY(FactGroup*           battery2                       READ battery2FactGroup              CONSTANT)
    Q_PROPERTY(FactGroup*           battery3                       READ battery3FactGroup              CONSTANT)
    Q_PROPERTY(FactGroup*           wind                           READ windFactGroup                  CONSTANT)
    Q_PROPERTY(FactGroup*           vibration                      READ vibrationFactGroup             CONSTANT)
    Q_PROPERTY(FactGroup*           temperature                    READ temperatureFactGroup           CONSTANT)
    Q_PROPERTY(FactGroup*           clock                          READ clockFactGroup                 CONSTANT)
    Q_PROPERTY(FactGroup*           setpoint                       READ setpointFactGroup              CONSTANT)
    Q_PROPERTY(FactGroup*           terrain                        READ terrainFactGroup               CONSTANT)
    Q_PROPERTY(FactGroup*           cellularStatus                 READ cellularStatusFactGroup        CONSTANT)
    Q_PROPERTY(FactGroup*           timeEstimateToTarget           READ timeEstimateToTargetFactGroup  CONSTANT)
    Q_PROPERTY(FactGroup*           distanceSensorApp              READ distanceSensorFactGroup        CONSTANT)

    // ---- motors ----
    Q_PROPERTY(QVariantList         motorRpms                      READ motorRpms                      NOTIFY motorRpmsChanged)
    Q_PROPERTY(int                  avgRpm                         READ avgRpm                         NOTIFY motorRpmsChanged)

    // ---- vehicle apps (VehicleVisualNavigation.cpp) ----
    Q_PROPERTY(vehicle_apps::Video2RosApp::CameraDevice video2RosDevice READ getVideo2RosDevice NOTIFY video2RosDeviceChanged)
    Q_PROPERTY(bool                 video2RosAppPresent            READ video2RosAppPresent            NOTIFY video2RosAppPresentChanged)

    // ---- called from QML ----
    // Commands (VehicleCommands.cpp).
    Q_INVOKABLE bool    isSystemDegraded() const;
    // Handles each of the vehicle's links that no other vehicle uses as gone: closes it
    // (others only drop it from this vehicle).
    Q_INVOKABLE void    disconnectInactiveVehicle();
    Q_INVOKABLE double  minimumTakeoffAltitude();
    Q_INVOKABLE double  maximumHorizontalSpeedMultirotor();
    Q_INVOKABLE double  maximumEquivalentAirspeed();
    Q_INVOKABLE double  minimumEquivalentAirspeed();
    Q_INVOKABLE void    emergencyStop();
    Q_INVOKABLE void    abortLanding(double climbOutAltitude);
    Q_INVOKABLE void    startMission();
    Q_INVOKABLE void    setCurrentMissionSequence(int seq);
    Q_INVOKABLE void    rebootVehicle();
    Q_INVOKABLE void    triggerCamera();
    // Sends the plan file to this vehicle (geofence, mission, rally points); a file that
    // does not load is not sent.
    Q_INVOKABLE void    sendPlan(QString planFile);
    Q_INVOKABLE int     versionCompare(QString& compare);
    Q_INVOKABLE int     versionCompare(int major, int minor, int patch);
    // Spins the motor (numbered from 1) at the percentage for the time; a test the
    // autopilot refuses (or that cannot be sent) is told by motorTestRefused.
    Q_INVOKABLE void    motorTest(int motor, int percent, int timeoutSecs);
    // Raises ATTITUDE and ATTITUDE_TARGET to 30 Hz for PID tuning and puts back the
    // vehicle's own rates afterwards.
    Q_INVOKABLE void    setPIDTuningTelemetryMode(bool pidTuning);
    // Maps a parameter to an RC tuning channel (0 to 2) and clears those mappings.
    Q_INVOKABLE void    sendParamMapRC(const QString& paramName, double scale, double centerValue, int tuningID, double minValue, double maxValue);
    Q_INVOKABLE void    clearAllParamMapRC();
    Q_INVOKABLE void    executeVtolTakeoff(double takeoffAltRel, QGeoCoordinate loiterCoordinate);
    // Sets a parameter of the default component; nothing when it does not exist.
    Q_INVOKABLE void    setParameter(QString param_name, QVariant to_set, bool cooked);
    // Parameter of the default component (fetchParameter) or of the apps component;
    // null when the vehicle does not have it.
    Q_INVOKABLE Fact*   fetchParameter(QString param_name);
    Q_INVOKABLE Fact*   fetchAppsParameter(QString param_name);
    Q_INVOKABLE void    sendSpeedCommand(QVariant targetSpeed);
    Q_INVOKABLE void    setGuidanceConfig(GuidanceSystemConfig config);
    // The tilt-servo (isTiltTest) or control-surface sweep of the actuator test; nothing
    // without actuator metadata.
    Q_INVOKABLE void    actuatorTest(bool isTiltTest);
    // The camera the video-to-ROS app on the companion computer feeds to the
    // vehicle's vision processing.
    Q_INVOKABLE void    setVideo2RosDevice(vehicle_apps::Video2RosApp::CameraDevice device);
    Q_INVOKABLE void    setTakeoffPosition(QGeoCoordinate toHeading);
    Q_INVOKABLE QString vehicleTypeName() const;
    // The name of a MAV_TYPE as vehicleTypeName() gives it; empty for an unknown one.
    static QString mavTypeName(int type);
    Q_INVOKABLE bool    isTiltrotor() const         { return _vehicleType == MAV_TYPE_VTOL_TILTROTOR; }

    // ---- flight modes, arming and flight restrictions (VehicleCommands.cpp) ----
    // Sends DO_SET_MODE for a mode name of the vehicle's modes; nothing for an unknown name.
    void    setFlightMode(const QString& flightMode);
    // Asks the vehicle to arm (only while canArm) or disarm; the armed flag follows the
    // vehicle's own report.
    void    setArmed(bool armed);
    bool    armed() const                       { return _armed; }
    bool    autoDisarm();
    QGeoCoordinate armedPosition() const        { return _armedPosition; }
    CheckList checkListState() const            { return _checkListState; }
    void    setCheckListState(CheckList state);
    CheckList customCheckListState() const      { return _customCheckListState; }
    void    setCustomCheckListState(CheckList state);
    HealthAndArmingCheckReport* healthAndArmingCheckReport() { return &_healthAndArmingCheckReport; }
    bool    canArm() const                      { return _canArm; }
    bool    canTakeoff() const                  { return _canTakeoff; }
    bool    canStartMission() const             { return _canStartMission; }
    // Why arming is refused (empty while it is allowed).
    QString armingProhibitedText() const        { return _armingProhibitedText; }
    bool    checkListReady();
    bool    checkGeoAwarenessData();
    QString flightTimeStr();
    bool    isHoldFlightMode() const;
    bool    mcFollowModeAvailable() const;
    bool    fwGpsModeAvailable() const;
    bool    fwVisualModeAvailable() const;
    QSet<QString> failSafeFlightModes() const   { return _failSafeFlightModes; }

    // ---- status texts and events (VehicleEvents.cpp) ----
    VehicleMessageHandler* messageHandler() const { return _messageHandler; }
    // How a refused flight-mode change is told (once: the vehicle's text or the station's).
    ModeChangeNotice* modeChangeNotice() const  { return _modeChangeNotice; }
    QString prearmError() const                 { return _prearmError; }
    void    setPrearmError(const QString& prearmError);
    bool    receivedEventsMetaData() const      { return _receivedEventsMetaData; }
    // Whether the component's events announce health and arming checks (false without
    // events from it).
    bool    checkHealthAndArmingChecksSupported(uint8_t compid);
    // The events metadata file of a component, from its component information (an empty
    // name when none could be fetched); the translation file is not used.
    void    setEventsMetadata(uint8_t compid, const QString& metadataJsonFileName, const QString& translationJsonFileName);
    // The same with the metadata read ahead, off this thread: @p definitions are taken
    // (null when the file could not be read).
    void    setEventsDefinitions(uint8_t compid, events::parser::Parser* definitions);
    // One line of readiness and its colour (VehicleStateText.cpp).
    QString stateText() const                   { return _stateText; }
    QColor  stateColor() const                  { return _stateColor; }
    bool    quickCompassCalRequired() const     { return _quickCompassCalRequired; }
    void    setQuickCompassCalRequired(bool required);
    QStringList otherModeFamilyLabels() const;
    // The component's events handler, made on first use.
    EventHandler& _eventHandler(uint8_t compid);
    // One held health warning, released on its own or with the failsafe that names it.
    struct WarningAwaitingFailsafe {
        int                     severity;
        QString                 prefix;
        QString                 message;
        QString                 description;
        bool                    say;
        std::function<bool()>   stillValid;
    };
    // The initial connect sequence has run to its end.
    void    _initialConnectComplete();
    // Whether a plan load that ends now ends before the sequence's step for it.
    bool    _planLoadBeforeItsStep(int step) const;

    // ---- commands and direct messages (VehicleCommands.cpp) ----
    // Hands a command to the protocol's command queue (nothing without a protocol).
    bool    sendMavCommand(const MAVLinkProtocol::CommandPayload& payload);
    void    setGripperAction(GRIPPER_ACTIONS gripperAction);
    void    setWinchAction(WINCH_ACTIONS winchAction, float length, float rate);
    void    sendExternalPositionEstimate(const QGeoCoordinate& coordinate, float delaySecs);
    void    sendExternalWindEstimate(double speed, double direction);
    void    publishVtolTakeoffResult(bool success);
    GuidanceSystemConfig guidanceConfig();
    void    setGpsFusion(bool on);
    void    setAGPFusion(bool on);
    bool    gpsFusionEnabled() const            { return _gpsFusionEnabled; }
    int     motorCount();
    bool    supportsTerrainFrame() const        { return !px4Firmware(); }
    bool    _apmArmingNotRequired();
    // The autopilot's unique id as the firmware plugin read it from AUTOPILOT_VERSION.
    quint64 autopilotUid() const                { return _autopilotUid; }
    void    setAutopilotUid(quint64 uid)        { _autopilotUid = uid; }

    // ---- accessors ----
    int     id() const                      { return _id; }
    int     defaultComponentId() const      { return _defaultComponentId; }
    QString name() const;
    MAV_AUTOPILOT firmwareType() const      { return _firmwareType; }
    MAV_TYPE vehicleType() const            { return _vehicleType; }
    bool    px4Firmware() const             { return _firmwareType == MAV_AUTOPILOT_PX4; }
    bool    apmFirmware() const             { return _firmwareType == MAV_AUTOPILOT_ARDUPILOTMEGA; }
    bool    genericFirmware() const         { return !px4Firmware() && !apmFirmware(); }
    bool    soloFirmware() const            { return _soloFirmware; }
    void    setSoloFirmware(bool soloFirmware);
    bool    isOfflineEditingVehicle() const { return _offlineEditingVehicle; }
    // The offline-editing vehicle takes its firmware and vehicle type from the
    // offline-editing settings while it tracks them (an empty plan), and keeps them
    // once the plan has items.
    void    trackFirmwareVehicleTypeChanges();
    void    stopTrackingFirmwareVehicleTypeChanges();
    double  defaultCruiseSpeed() const      { return _defaultCruiseSpeed; }
    SafePointLandApproaches* homeLandApproaches() const { return _homeLandApproaches; }
    bool    hasHomeLandApproaches() const;
    // Pushes the return loiter radius and descend height into the land approaches.
    void    setVtolHomeLandApproachesParams();
    double  defaultHoverSpeed() const       { return _defaultHoverSpeed; }
    double  defaultHoverSpeedMax() const    { return _defaultHoverSpeedMax; }
    QString brandImageIndoor() const;
    QString brandImageOutdoor() const;
    QString firmwareTypeString() const;
    QString vehicleTypeString() const;
    // The kind of vehicle of that type, as vehicleTypeString names it.
    static QString vehicleTypeString(MAV_TYPE type);
    QString vehicleImageOpaque() const;
    QString vehicleImageOutline() const;
    QString vehicleImageCompass() const;
    QString vehicleImageRawGPS() const;
    QString vehicleImageAGP() const;

    int     firmwareMajorVersion() const        { return _firmwareMajorVersion; }
    int     firmwareMinorVersion() const        { return _firmwareMinorVersion; }
    int     firmwarePatchVersion() const        { return _firmwarePatchVersion; }
    int     firmwareVersionType() const         { return _firmwareVersionType; }
    QString firmwareVersionTypeString() const;
    int     firmwareCustomMajorVersion() const  { return _firmwareCustomMajorVersion; }
    int     firmwareCustomMinorVersion() const  { return _firmwareCustomMinorVersion; }
    int     firmwareCustomPatchVersion() const  { return _firmwareCustomPatchVersion; }
    int     firmwareOemMajorVersion() const     { return _firmwareOemMajorVersion; }
    int     firmwareOemMinorVersion() const     { return _firmwareOemMinorVersion; }
    int     firmwareOemPatchVersion() const     { return _firmwareOemPatchVersion; }
    void    setFirmwareVersion(int majorVersion, int minorVersion, int patchVersion, FIRMWARE_VERSION_TYPE versionType = FIRMWARE_VERSION_TYPE_OFFICIAL);
    void    setFirmwareCustomVersion(int majorVersion, int minorVersion, int patchVersion);
    void    setFirmwareOemVersion(int majorVersion, int minorVersion, int patchVersion);
    QString gitHash() const                     { return _gitHash; }
    qulonglong vehicleUID() const               { return _uid; }
    qulonglong flightUUID() const               { return _flightUUID; }

    bool    fixedWing() const;
    bool    multiRotor() const;
    bool    vtol() const;
    bool    rover() const;
    bool    boat() const;
    bool    sub() const;

    // ---- model and registry (VehicleRegistry.cpp) ----
    Registry&       registry()                  { return _registry; }
    const Registry& registry() const            { return _registry; }
    // The model (or vehicle-class) text the registry was last filled for.
    QString         registryModelName() const   { return _registryModelName; }
    bool            registryLoaded() const      { return _registryLoaded; }
    void            setRegistryLoaded(bool registryLoaded);
    VehicleMakeModel*  makeModel() const        { return _makeModel; }
    RegistryUiAdapter* registryUiAdapter() const { return _registryUiAdapter; }
    guided_actions::GuidedActionsUiAdapter* guidedActions() const { return _guidedActionsUiAdapter; }
    // Null for the offline-editing vehicle.
    WifiController* wifiController() const { return _wifiController; }
    // The vehicle's MAVLink cameras; null for the offline-editing vehicle.
    OrvCameraManager*  cameraManager() const     { return _cameraManager; }

    // Base and vehicle-class files (and the override file).
    void    registryBaseUpdate();
    // The cached registry file of a model; true when it was found and applied.
    bool    registryVehicleUpdateFromFile(const QString& modelName);
    // The built-in model file of the model named by the airframe parameter, if any.
    void    registryVehicleModelUpdate();
    // Keeps a registry file the vehicle delivered in the cache under its model's name;
    // the file name, or an empty text when the file was refused.
    QString saveRegistryFile(const QString& json);
    // The registry step of the initial connect sequence. With the text of the registry
    // file the vehicle delivered: caches it and fills the registry from it. Without a
    // text, or with one that cannot be used, fills the registry for the model of the
    // airframe parameter. Sets registryLoaded either way; true when the delivered file
    // was used.
    bool    applyDownloadedRegistry(const QString& registryText);

    // SYS_AUTOSTART of the default component, -1 without it.
    int     getAirframe() const;
    bool    vector() const;
    bool    riraderu() const;
    bool    evoe() const;
    bool    ruda() const;
    bool    rura() const;
    bool    vav() const;
    bool    pelliton() const;
    bool    sabrel() const;
    bool    radova() const;
    bool    radovaFixedWing() const;
    bool    radovaMultiRotor() const;

    QString vehicleUIDStr() const;
    bool    vehicleYawsToNextWaypointInMission() const;

    QGeoCoordinate coordinate() const           { return _coordinate; }
    bool    vehicleCoordinateValid() const      { return _coordinate.isValid(); }
    QGeoCoordinate homePosition() const         { return _homePosition; }
    bool    homePositionValid() const           { return _homePositionValid; }
    double  latitude() const                    { return _coordinate.latitude(); }
    double  longitude() const                   { return _coordinate.longitude(); }

    VehicleSystemStatus vehicleSystemStatus() const { return _vehicleSystemStatus; }
    void    setVehicleSystemStatus(VehicleSystemStatus status);
    bool    flightTerminated() const            { return _flightTerminated; }
    bool    flying() const                      { return _flying; }
    bool    landing() const                     { return _landing; }
    // Where the vehicle last reported being on the ground, with its altitude above
    // mean sea level then; invalid until it has.
    QGeoCoordinate landedPosition() const       { return _landedPosition; }
    // The estimator's last report says its absolute vertical position is valid.
    bool    absoluteVerticalPositionValid() const { return _absoluteVerticalPosition; }
    // Name of the current mode as the firmware plugin reads the last heartbeat.
    QString flightMode() const;
    uint8_t baseMode() const                    { return _base_mode; }
    uint32_t customMode() const                 { return _custom_mode; }

    bool    active() const                      { return _active; }
    void    setActive(bool active);
    bool    connectionLost() const              { return _connectionLost; }
    bool    connectionLostEnabled() const       { return _connectionLostEnabled; }
    void    setConnectionLostEnabled(bool connectionLostEnabled);
    bool    autoDisconnect() const              { return _autoDisconnect; }
    void    setAutoDisconnect(bool autoDisconnect)
    {
        if (autoDisconnect != _autoDisconnect) {
            _autoDisconnect = autoDisconnect;
            emit autoDisconnectChanged(autoDisconnect);
        }
    }
    bool    highLatencyLink() const             { return _highLatencyLink; }
    QString priorityLinkName() const;
    void    setPriorityLinkByName(const QString& priorityLinkName);
    QVariantList links() const;
    LinkInterface* priorityLink() const         { return _priorityLink.data(); }
    SharedLinkInterfacePtr priorityLinkShared() const { return _priorityLink; }
    QList<LinkInterface*> linkList() const      { return _links; }
    bool    containsLink(LinkInterface* link) const { return _links.contains(link); }
    // Who on the link sends the autopilot's heartbeats (LinkInterface::receiveSource);
    // 0 before the first one and on links with one peer.
    quint64 autopilotSource(LinkInterface* link) const { return _autopilotSenders.source(link); }
    // While mavlinkMessageReceived is being emitted: whether the message came from the
    // autopilot's own sender on its link (always true on links with one peer, and before
    // the link has brought an autopilot heartbeat). Protocol replies count only then.
    bool    messageFromAutopilotSender() const  { return _messageFromAutopilotSender; }
    // Whether a reply of component compId that arrives now on link (from its present
    // sender) can be the vehicle's: the link is one of the vehicle's, and for the
    // autopilot the sender is the vehicle's now (its own, a path, the stand-in followed;
    // other components of the vehicle may send from ports of their own).
    bool    repliesFrom(LinkInterface* link, int compId) const;
    // Whether replies that repliesFrom() refuses now may still prove the vehicle's: a
    // sender with the vehicle's id talks while its own is quiet, and is not judged yet.
    bool    awaitsSenderJudgement() const;
    // Before something is sent to the vehicle: when its own senders on the priority link have
    // been quiet for the silence bound while one on another of its links has spoken within
    // it, that link becomes the priority link now (the priority link's timeout may be told
    // only a moment later).
    void    leaveQuietPriorityLink();
    // Whether what arrives now on link (from its present sender) is the vehicle's: only
    // that shows the vehicle heard on the link (true on links with one peer, and before
    // the link has brought an autopilot heartbeat).
    bool    heardFrom(LinkInterface* link) const;
    // The first sender of each link the vehicle was heard on: its identity there. The
    // multi-vehicle manager keeps them when the vehicle is removed and hands them to the
    // vehicle made again with its id, before its first message.
    QVector<AutopilotSenders::Identity> senderIdentities() const { return _autopilotSenders.identities(); }
    void    restoreSenderIdentities(const QVector<AutopilotSenders::Identity>& identities) { _autopilotSenders.setIdentities(identities); }
    QVector<AutopilotSenders::CopyTally> senderCopyTallies() const { return _autopilotSenders.copyTallies(); }
    void    restoreSenderCopyTallies(const QVector<AutopilotSenders::CopyTally>& tallies) { _autopilotSenders.setCopyTallies(tallies); }
    AutopilotSenders::BootClock senderBootClock() const { return _autopilotSenders.bootClock(); }
    void    restoreSenderBootClock(const AutopilotSenders::BootClock& clock) { _autopilotSenders.setBootClock(clock); }
    QVector<quint64> senderFarSenders() const { return _autopilotSenders.farSenders(); }
    void    restoreSenderFarSenders(const QVector<quint64>& senders) { _autopilotSenders.setFarSenders(senders); }
    // What the vehicle's own senders last told of it: kept by the multi-vehicle manager when
    // it is removed, and handed to the vehicle made again with its id. A stand-in it is made
    // from is weighed from that position (its time on the steady clock), and what the
    // stand-in brought is set back to that state once an own sender speaks.
    using OwnState = OwnSendersState;
    OwnState ownState() const;
    void    restoreOwnState(const OwnState& state);
    // Made again from a message of one of its own senders that is no heartbeat, while the
    // protocol handed it out (the vehicle, made then, has not had it): the vehicle starts
    // with it, in the state its own senders last told, until its heartbeat tells it again.
    void    startWithOwnMessage(LinkInterface* link, const mavlink_message_t& message);
    // The position a message reports (GLOBAL_POSITION_INT, a GPS fix, HIGH_LATENCY2, ...);
    // invalid for other messages and for none.
    static QGeoCoordinate reportedPosition(const mavlink_message_t& message);
    // The autopilot's time since boot (ms) a message carries; -1 for messages without one.
    static qint64 bootTimeOf(const mavlink_message_t& message);
    // A frame of this vehicle's system from source on link, dropped by the duplicate test as
    // a copy of one that firstSource on firstLink sent first, lag frames of its component
    // before (MAVLinkProtocol::FrameCopy; frame: the copy, when known). True for a copy from
    // the vehicle's own sender of a frame the vehicle did not take (it came first from a
    // sender not known as the vehicle's): the copy is taken.
    bool    copyHeard(LinkInterface* link, quint64 source, LinkInterface* firstLink, quint64 firstSource, int compId, uint32_t lag,
                      const mavlink_message_t* frame = nullptr);
    // Sends a message meant for this vehicle on link: it goes only to the vehicle's senders
    // there, whether or not the message names a target. False when it was not sent.
    bool    sendMessageToVehicle(LinkInterface* link, const mavlink_message_t& message);
    // The sender (autopilotSource()) and the name of the link that the vehicle's heartbeats
    // last came from on a link it has left; empty name before it left one.
    quint64 lastSender() const                  { return _lastSender; }
    // A message about this vehicle as it is now (its present sender), shown to the user and
    // withdrawn once it no longer holds: the vehicle removed, or heard from another sender.
    void    showAppMessage(const QString& message);
    QString lastSenderLinkName() const          { return _lastSenderLinkName; }
    // Made again after a removal from a sender that is none of its own: text is told once
    // the vehicle takes that sender as its stand-in, as a message about it.
    void    tellWhenMadeFromAStandIn(const QString& text) { _madeFromStandInNotice = text; }
    // Whether the position shown now came from one of the vehicle's own senders (not a
    // stand-in): only those make its flight's track and distance.
    bool    coordinateFromOwnSender() const     { return _coordinateFromOwnSender; }
    // The last position taken as the vehicle's, and how long ago (ms); invalid before one.
    QGeoCoordinate lastTakenPosition() const { return _sameIdAircraft.lastPosition(); }
    qint64  lastTakenPositionAgeMsecs() const { return _monotonicMsecs() - _sameIdAircraft.lastPositionMsecs(); }
    // Whether another ground station has shown itself with this vehicle lately: its
    // heartbeat on one of the vehicle's links, or its writes to the vehicle's mission,
    // fence or rally points there, in the last kOtherStationMemoryMsecs. A station that
    // reaches the vehicle on links of its own is not seen here.
    bool otherStationSeen() const;
    static constexpr qint64 kOtherStationMemoryMsecs = 30000;

    Fact* roll()                { return &_rollFact; }
    Fact* pitch()               { return &_pitchFact; }
    Fact* heading()             { return &_headingFact; }
    Fact* rollRate()            { return &_rollRateFact; }
    Fact* pitchRate()           { return &_pitchRateFact; }
    Fact* yawRate()             { return &_yawRateFact; }
    Fact* groundSpeed()         { return &_groundSpeedFact; }
    Fact* airSpeed()            { return &_airSpeedFact; }
    Fact* airSpeedSetpoint()    { return &_airSpeedSetpointFact; }
    Fact* climbRate()           { return &_climbRateFact; }
    Fact* altitudeRelative()    { return &_altitudeRelativeFact; }
    Fact* altitudeAMSL()        { return &_altitudeAMSLFact; }
    Fact* altitudeAGL()         { return &_altitudeAGLFact; }
    Fact* altitudeTerrain()     { return &_altitudeTerrainFact; }
    Fact* flightDistance()      { return &_flightDistanceFact; }
    Fact* flightTime()          { return &_flightTimeFact; }
    Fact* distanceToHome()      { return &_distanceToHomeFact; }
    Fact* missionItemIndex()    { return &_missionItemIndexFact; }
    Fact* headingToNextWP()     { return &_headingToNextWPFact; }
    Fact* headingToHome()       { return &_headingToHomeFact; }
    Fact* distanceToGCS()       { return &_distanceToGCSFact; }
    Fact* hobbs()               { return &_hobbsFact; }
    Fact* throttlePct()         { return &_throttlePctFact; }

    // Highest MAVLink protocol version seen from this vehicle.
    unsigned maxProtoVersion() const            { return _maxProtoVersion; }

    // ---- file transfer, component information, log streaming (VehicleFiles.cpp) ----
    FTPManager*         ftpManager() const                  { return _ftpManager; }
    MAVLinkFTPManager*  mavlinkFtpManager() const           { return _mavlinkFtpManager; }
    ComponentInformationManager* compInfoManager() const    { return _componentInformationManager; }
    // Asks the vehicle's logger (component 63) to stream or stop its ULog.
    // The vehicle's logger: the start and stop commands and the block acknowledgements
    // go to this component, not to the default one.
    static constexpr int kMavlinkLogComponentId = 63;

    // The QML types of the vehicle's telemetry objects (radio, link counters, obstacle
    // display, generator, flight trail), registered once at start-up.
    static void registerTelemetryQmlTypes();
    void    startMavlinkLog();
    void    stopMavlinkLog();
    void    _handleMavlinkLoggingData(mavlink_message_t& message);
    void    _handleMavlinkLoggingDataAcked(mavlink_message_t& message);
    void    _ackMavlinkLogData(uint16_t sequence);

    // ---- initial connect sequence and standard modes (VehicleInitialConnect.cpp) ----
    quint64 capabilityBits() const              { return _capabilityBits; }
    bool    capabilityBitsKnown() const         { return _capabilityBitsKnown; }
    // Progress of the initial connect sequence while it runs (0..1), 0 otherwise.
    float   loadProgress() const                { return _loadProgress; }
    bool    initialPlanRequestComplete() const  { return _initialPlanRequestComplete; }
    InitialConnectStateMachine* initialConnectStateMachine() const { return _initialConnectStateMachine; }
    StandardModes* standardModes() const        { return _standardModes; }
    // Base and custom mode of a flight mode by its name: from the modes the vehicle
    // announced when it did (custom mode enabled), otherwise from the firmware plugin.
    bool    _setFlightModeCustom(const QString& name, uint8_t* baseMode, uint32_t* customMode);
    uint32_t commandedCustomMode() const        { return _commandedCustomMode; }
    // Progress records of vehicle tasks (ProgressStatusMetadata objects); the list is
    // shared with reporters on other threads and read under its lock.
    QVariantList progressStatusList() const;
    // Adds a record (the vehicle takes it as a child) and announces the list.
    void    appendProgressStatus(ProgressStatusMetadata* progressStatus);
    // Changes the list under its lock; change returns true when it changed the list,
    // which is then announced with a copy once the lock is released (a receiver may
    // read the list again).
    bool    editProgressStatusList(const std::function<bool(QVariantList& list)>& change);
    // Whether a task other than the visual-navigation one is still loading.
    bool    isOngoingProgress() const;
    bool    commandedCustomModeKnown() const    { return _commandedCustomModeKnown; }

    VehicleGPSFactGroup* gpsFactGroup() const   { return _activeGps; }
    VehicleGPSFactGroup* gps1FactGroup() const  { return _gps1FactGroup; }
    VehicleGPSFactGroup* gps2FactGroup() const  { return _gps2FactGroup; }
    void    setActiveGps(VehicleGPSFactGroup* gps);
    FactGroup* batterySummaryFactGroup()        { return &_batterySummaryFactGroup; }
    FactGroup* battery1FactGroup()              { return &_battery1FactGroup; }
    FactGroup* battery2FactGroup()              { return &_battery2FactGroup; }
    FactGroup* battery3FactGroup()              { return &_battery3FactGroup; }
    FactGroup* windFactGroup()                  { return &_windFactGroup; }
    FactGroup* vibrationFactGroup()             { return &_vibrationFactGroup; }
    FactGroup* temperatureFactGroup()           { return &_temperatureFactGroup; }
    FactGroup* clockFactGroup()                 { return &_clockFactGroup; }
    FactGroup* terrainFactGroup()               { return &_terrainFactGroup; }
    FactGroup* setpointFactGroup()              { return &_setpointFactGroup; }
    FactGroup* cellularStatusFactGroup()        { return &_cellularStatusFactGroup; }
    FactGroup* timeEstimateToTargetFactGroup()  { return &_timeEstimateToTargetFactGroup; }
    FactGroup* distanceSensorFactGroup()        { return &_distanceSensorFactGroup; }

    float   horizontalAccuracy() const          { return _horizontalAccuracy; }
    bool    externalSensorEstimateFused() const { return _externalSensorEstimateFused; }
    bool    horizontalVelocityValid() const     { return _horizontalVelocityValid; }
    bool    isGpsGlobalOriginSet() const        { return _isGpsGlobalOriginSet; }
    QGeoCoordinate rawAgpCoord() const          { return _rawAgpCoord; }
    bool    allBatteriesAreOK() const           { return _allBatteriesAreOK; }
    BatteryChargeState batteryChargeState() const { return _batteryChargeState; }
    int     rcRSSI() const                      { return _rcRSSI; }
    QVariantList motorRpms() const;
    int     avgRpm() const;
    bool    vtolInTransition() const            { return _vtolInTransition; }
    VehicleSensors* sensors() const             { return _sensors; }
    // The main telemetry radio (the one with the lowest component id), or null.
    VehicleRadio* radio() const;
    QmlObjectListModel* radios() const          { return _radios; }
    bool    lowBandwidth() const                { return _lowBandwidth; }
    bool    isKestrum() const                   { return _isKestrum; }

    // ---- derived telemetry (VehicleTelemetry.cpp) ----
    double  lastKnownAltitudeAGL() const        { return _lastKnownAltitudeAGL; }
    // Engine time from the LND_FLIGHT_T_HI/LO parameters as "hhhh:mm:ss".
    QString hobbsMeter();
    RCInputMode rcInputMode();
    EKFHeightMode ekfHeightMode();
    // Adds a stretch of flown distance (metres) to flightDistance.
    void    updateFlightDistance(double distance);

    bool    pidTuningTelemetryMode() const      { return _pidTuningTelemetryMode; }
    bool    pidTuningWaitingForRates() const    { return _pidTuningWaitingForRates; }
    bool    vtolInFwdFlight() const             { return _vtolInFwdFlight; }
    qint64  flightTimeOffsetMsecs() const       { return _flightTimeOffsetMsecs; }
    QList<uint8_t> batteryIds() const           { return _batteryIds; }

    // Shown on the map when the fly view asks for raw fused positions.
    bool    visualiseFusionRawPositions() const { return _visualiseFusionRawPositions; }
    void    setVisualiseFusionRawPositions(bool visualise) { _visualiseFusionRawPositions = visualise; }

    FirmwarePlugin* firmwarePlugin() const      { return _firmwarePlugin; }
    JoystickManager* joystickManager() const    { return _joystickManager; }
    // The firmware plugin's path predictions for this vehicle (FirmwarePlugin::predict*).
    void    predictDubinsPath(QList<MissionItem*>& items, QVariantList& path, QByteArray& jsonData);
    void    predictMissionFromWaypoints(QList<MissionItem*>& items, QVariantList& path, float& totalTime,
                                        QVector<inter_waypoint_data_s>& legs);
    // The vehicle's setup pages (made by the firmware plugin, a child of the vehicle).
    AutoPilotPlugin* autopilotPlugin() const    { return _autopilotPlugin; }
    // The actuator configuration; null until the vehicle's actuator metadata arrived.
    Actuators*      actuators() const           { return _actuators; }
    // The actuator metadata of a component is in metadataFile: made into the actuator
    // configuration (the translation file is not used).
    void            setActuatorsMetadata(uint8_t componentId, const QString& metadataFile, const QString& translationFile);
    // The same with the file read ahead, off this thread.
    void            setActuatorsMetadata(uint8_t componentId, const QJsonDocument& metadata);
    MAVLinkProtocol* mavlinkProtocol() const    { return _mavlink; }
    QObject* firmwarePluginInstanceData() const { return _firmwarePluginInstanceData; }
    void    setFirmwarePluginInstanceData(QObject* firmwarePluginInstanceData);

    bool        flightModeSetAvailable() const;
    QStringList flightModes() const;
    int         numberFlightModes() const;
    QStringList joystickFlightModes() const;
    QString     missionFlightMode() const;
    QString     pauseFlightMode() const;
    QString     rtlFlightMode() const;
    QString     smartRTLFlightMode() const;
    bool        supportsSmartRTL() const;
    QString     landFlightMode() const;
    QString     orbitFlightMode() const;
    QString     takeoffFlightMode() const;
    QString     vtolTakeoffFlightMode() const;
    QString     initFlightMode() const;
    QString     positionFlightMode() const;
    QString     altitudeFlightMode() const;
    QString     takeControlFlightMode() const;
    QString     followFlightMode() const;
    QString     slowFlightMode() const;
    QString     mcFollowMode() const;
    QString     gpsFixedWingMode() const;
    QString     visualFixedWingMode() const;
    bool        supportsThrottleModeCenterZero() const;
    bool        supportsNegativeThrust() const;
    bool        supportsJSButton() const;
    bool        supportsRadio() const;
    bool        supportsMotorInterference() const;
    bool        coaxialMotors() const;
    bool        xConfigMotors() const;
    QVariantList toolIndicators() const;
    QVariantList modeIndicators() const;
    // The firmware plugin's known camera models (CameraMetaData*), for survey planning.
    QVariantList staticCameraList() const;

    // ---- parameters (VehicleParameters.cpp) ----
    ParameterManager*    parameterManager() const       { return _parameterManager; }

    // ---- plans on the vehicle ----
    MissionManager*      missionManager() const         { return _missionManager; }
    GeoFenceManager*     geoFenceManager() const        { return _geoFenceManager; }
    RallyPointManager*   rallyPointManager() const      { return _rallyPointManager; }
    QmlObjectListModel*  cameraTriggerPoints()          { return &_cameraTriggerPoints; }
    // Seconds of the mission left while it is flown (0 and false without a timer: VTOLs).
    double               remainingMissionTime() const;
    bool                 missionTimerActive() const;
    void                 addCameraTriggerPoint(const QGeoCoordinate& coordinate);
    void                 clearCameraTriggerPoints();
    QGeoCoordinate       takeoffPosition() const        { return _takeoffPosition; }
    QGeoCoordinate       missionVtolLandingCoordinate() const { return _missionVtolLandingCoordinate; }
    void                 setMissionVtolLandingCoordinate(const QGeoCoordinate& coordinate);
    ParameterExtManager* parameterExtManager() const    { return _parameterExtManager; }
    // The vehicle as its parameter clients see it (extended-parameter containers take it).
    ParameterVehicle*    parameterVehicle() const;
    bool    isValid() const                     { return _isValid; }
    bool    paramsSetUp() const                 { return _paramsSetUp; }
    void    setParamsSetUp(bool paramsSetUp);
    bool    haveMCSpeedLimits() const           { return _haveMCSpeedLimits; }
    bool    haveFWSpeedLimits() const           { return _haveFWSpeedLimits; }
    bool    haveBoatSpeedLimits() const         { return _haveBoatSpeedLimits; }
    // The offline-editing vehicle's default component, set by its parameter load.
    void    setOfflineEditingDefaultComponentId(int componentId);

    // Radii and heights the vehicle flies by, from its parameters with fixed fallbacks.
    double  minLoiterRadiusMeters() const;
    double  maxLoiterRadiusMeters() const;
    double  defaultLoiterRadiusMeters() const;
    double  loiterRadius() const;
    double  loiterRadiusRTL() const;
    double  descendHeight() const;
    double  maximumSpeedBoat();
    double  minimumSpeedBoat();

    // ---- instruments (VehicleInstruments.cpp) ----
    TrajectoryPoints*           trajectoryPoints() const        { return _trajectoryPoints; }
    VehicleObjectAvoidance*     objectAvoidance() const         { return _objectAvoidance; }
    // The registry of the apps on the vehicle's companion computer; null when
    // it could not be created (no link or no network access).
    std::shared_ptr<vehicle_apps::VehicleApps> vehicleApps() const { return _vehicleApps; }
    vehicle_apps::Video2RosApp::CameraDevice getVideo2RosDevice() const;
    bool video2RosAppPresent() const { return _video2RosAppPresent; }
    // The monitor of the visual-navigation app is known and its last answer was "ready".
    bool visualNavigationAppPresent() const { return _veridonMonitorApp != nullptr; }
    bool visualNavigationReady() const { return _visualNavigationReady; }
    // The vehicle's Remote ID exchange; null for a vehicle without firmware plugin.
    RemoteIDManager* remoteIDManager() const { return _remoteIDManager; }
    Autotune*                   autotune() const                { return _autotune; }
    GimbalManager*              gimbalManager() const           { return _gimbalManager; }
    // Null until the first GENERATOR_STATUS.
    GeneratorStatus*            generatorStatus() const         { return _generatorStatus; }
    bool                        tethered() const;
    VehicleHardwareConfig*      hardwareConfig() const          { return _hardwareConfig; }
    VehicleMavlinkMonitor*      mavlinkMonitor() const          { return _mavlinkMonitor; }
    VehiclePX4FlowImageHandler* px4FlowImageHandler() const     { return _px4FlowImageHandler; }
    // Null on the offline-editing vehicle.
    CompassUiAdapter*           compassUiAdapter() const        { return _compassUiAdapter; }
    WinchStatusUiAdapter*       winchStatusUiAdapter() const    { return _winchStatusUiAdapter; }
    QuillonCameraManagementController* quillonCameraManagement() const { return _quillonCameraManagement; }
    CustomPreflightCheckList*   customPreflightCheckList() const { return _customPreflightCheckList; }
    int                         flowImageIndex() const          { return _flowImageIndex; }
    // The telemetry CSV log's file; closed until the log starts.
    QString                     csvLogFileName() const          { return _csvLogFile.fileName(); }

    // Called by the multi-vehicle manager before it deletes a live vehicle.
    void    prepareDelete();

    // The plan shown while the first plan download has not finished counts as loaded.
    void    forceInitialPlanRequestComplete();

    // Spoken prefix that names the vehicle when more than one is connected.
    QString _vehicleIdSpeech() const;

    static const char* _rollFactName;
    static const char* _pitchFactName;
    static const char* _headingFactName;
    static const char* _rollRateFactName;
    static const char* _pitchRateFactName;
    static const char* _yawRateFactName;
    static const char* _groundSpeedFactName;
    static const char* _airSpeedFactName;
    static const char* _airSpeedSetpointFactName;
    static const char* _climbRateFactName;
    static const char* _altitudeRelativeFactName;
    static const char* _altitudeAMSLFactName;
    static const char* _altitudeAGLFactName;
    static const char* _altitudeTerrainFactName;
    static const char* _flightDistanceFactName;
    static const char* _flightTimeFactName;
    static const char* _distanceToHomeFactName;
    static const char* _missionItemIndexFactName;
    static const char* _headingToNextWPFactName;
    static const char* _headingToHomeFactName;
    static const char* _distanceToGCSFactName;
    static const char* _hobbsFactName;
    static const char* _throttlePctFactName;

    static constexpr int kDisconnectTimeoutMsecs = 5000;
    static constexpr int kSlowHandlingWarningMsecs = 25;

signals:
    void receivedEventsMetaDataChanged();
    void allLinksInactive(Vehicle* vehicle);
    void coordinateChanged(const QGeoCoordinate& coordinate);
    void rawAgpCoordChanged(const QGeoCoordinate& rawAgpCoord);
    void takeoffPositionChanged(const QGeoCoordinate& toPosition);
    void horizontalAccuracyChanged();
    void externalSensorEstimateFusedChanged();
    void horizontalVelocityValidChanged();
    void isGpsGlobalOriginSetChanged();
    void activeChanged(bool active);
    void mavlinkMessageReceived(const mavlink_message_t& message);
    void homePositionChanged(const QGeoCoordinate& homePosition);
    void homePositionValidChanged(bool valid);
    void vehicleCoordinateValidChanged();
    void armedPositionChanged();
    void armedChanged(bool armed);
    void flightModeChanged(const QString& flightMode);
    void flightModeUpdated();
    void connectionLostChanged(bool connectionLost);
    void connectionLostEnabledChanged(bool connectionLostEnabled);
    void autoDisconnectChanged(bool autoDisconnectChanged);
    void flyingChanged(bool flying);
    void landingChanged(bool landing);
    void lastKnownAltitudeAGLChanged(double altitude);
    void vtolInFwdFlightChanged(bool vtolInFwdFlight);
    void vtolInTransitionChanged();
    void prearmErrorChanged(QString prearmError);
    void soloFirmwareChanged(bool soloFirmware);
    void defaultCruiseSpeedChanged(double cruiseSpeed);
    void defaultHoverSpeedChanged(double hoverSpeed);
    void defaultHoverSpeedMaxChanged(double hoverMaxSpeed);
    void firmwareTypeChanged();
    void vehicleTypeChanged();
    void vehicleSystemStatusChanged();
    void flightTerminatedChanged(bool flightTerminated);
    void dynamicCamerasChanged();
    void hobbsMeterChanged();
    void initialPlanRequestCompleteChanged(bool initialPlanRequestComplete);
    void capabilityBitsChanged(uint64_t capabilityBits);
    void toolIndicatorsChanged();
    void modeIndicatorsChanged();
    void highLatencyLinkChanged(bool highLatencyLink);
    void priorityLinkNameChanged(const QString& priorityLinkName);
    void linksChanged();
    void linksPropertiesChanged();
    void textMessageReceived(int uasid, int componentid, int severity, QString text);
    void calibrationEventReceived(int uasid, int componentid, int severity, QSharedPointer<events::parser::ParsedEvent> event);
    void checkListStateChanged();
    void customCheckListStateChanged();
    void vtolTakeoffResult(bool success);
    void remainingMissionTimeChanged();
    void missionTimerActiveChanged();
    void remoteIDManagerChanged();
    void compassCalRequiredChanged();
    void progressStatusListChanged(QVariantList progressStatusList);
    // Declared for the user interface; nothing emits them.
    void messagesReceivedChanged();
    void messagesSentChanged();
    void messagesLostChanged();
    void mavlinkStatusChanged();
    void longitudeChanged();
    void currentConfigChanged();
    void flowImageIndexChanged();
    void rcRSSIChanged(int rcRSSI);
    void rcInputModeChanged();
    void ekfHeightModeChanged();
    void autoDisarmChanged();
    void flightModesAvailableChanged();
    void flightModesChanged();
    void appModesAvailableChanged();
    void firmwareVersionChanged();
    void firmwareCustomVersionChanged();
    void firmwareOemVersionChanged();
    void gitHashChanged(QString hash);
    void vehicleUIDChanged();
    void auxiliaryLinkAdded(Vehicle* vehicle, LinkInterface* link);
    // The vehicle's messages on link come from another sender from now on (a stand-in
    // followed while its own sender is quiet, its own sender heard again, a follow ended by
    // a report beyond reach): what is addressed to the
    // vehicle goes to current, no longer to previous. Emitted while the message that made
    // the change is taken in, before the link's destinations follow it: a listener that
    // sends in answer does so from a queued connection.
    void autopilotSenderChanged(LinkInterface* link, quint64 previous, quint64 current);
    // The vehicle, made again from a sender none of its own (after its removal), is heard
    // again from one of its own: its position, home and state are its own again, and what
    // was read while the other sender was followed (the plan) is not the vehicle's.
    void heardAgainAfterMadeFromAnother();
    void okBatteriesChanged();
    void flightUUIDChanged(uint64_t flightUUID);
    void flightTimeStrChanged();
    void guidanceConfigChanged();
    void activeGpsChanged();
    void gpsFusionEnabledChanged();
    void lowBandwidthChanged(bool lowBandwidth);
    void isKestrumChanged(bool isKestrum);
    void homeLandApproachesChanged();
    void hasHomeLandApproachesChanged(bool hasHomeLandApproaches);
    void rcChannelsChanged(int channelCount, int pwmValues[cMaxRcChannels]);
    void remoteControlRSSIChanged(uint8_t rssi);
    void mavlinkRawImu(mavlink_message_t message);
    void mavlinkScaledImu1(mavlink_message_t message);
    void mavlinkScaledImu2(mavlink_message_t message);
    void mavlinkScaledImu3(mavlink_message_t message);
    void mavCommandResult(int vehicleId, int component, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle, int progress);
    // The autopilot refused the test of that motor: it does not spin.
    void motorTestRefused(int motor);
    void mavCommandParamResult(int vehicleId, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle, int param1, int param2);
    void mavlinkLogData(Vehicle* vehicle, uint8_t target_system, uint8_t target_component, uint16_t sequence, uint8_t first_message, QByteArray data, bool acked);
    void mavlinkSerialControl(uint8_t device, uint8_t flags, uint16_t timeout, uint32_t baudrate, QByteArray data);
    void requestProtocolVersion(uint version);
    void loadProgressChanged(float value);
    void paramReady();
    void paramsSetUpChanged();
    void sensorsParametersResetAck(bool success);
    void sensorsFixedMagCalAck(bool success);
    void speedLimitsChanged();
    void mainRadioChanged();
    void generatorStatusChanged();
    void tetheredChanged(bool isTethered);
    void missionVtolLandingCoordinateChanged(QGeoCoordinate coord);
    void motorRpmsChanged();
    void registryChanged(Vehicle* vehicle);
    void registryLoadedChanged(bool loaded);
    void batteryChargeStateChanged();
    void stateTextChanged();
    void stateColorChanged();
    void commLossTimeout(Vehicle* vehicle);
    void canArmChanged();
    void canTakeoffChanged();
    void canStartMissionChanged();
    void isValidChanged();
    void video2RosDeviceChanged();
    void video2RosAppPresentChanged();

public slots:
    void setVtolInFwdFlight(bool vtolInFwdFlight);
    // The offline-editing vehicle following the offline-editing settings.
    void _offlineFirmwareTypeSettingChanged(QVariant value);
    void _offlineVehicleTypeSettingChanged(QVariant value);
    // (Re)reads a VTOL vehicle's home land approaches from the stored rally items.
    void setupInitialVtolHomeLandApproaches();

protected:
    // Not a slot of its own: the batch timer reaches it through the base's connection.
    void _updateAllValues() override;

private slots:
    void _mavlinkMessageReceived(LinkInterface* link, mavlink_message_t message);
    void _linkInactiveOrDeleted(LinkInterface* link);
    void _parametersReady(bool parametersReady);
    void _remoteControlRSSIChanged(uint8_t rssi);
    void _announceArmedChanged(bool armed);
    void _offlineCruiseSpeedSettingChanged(QVariant value);
    void _offlineHoverSpeedSettingChanged(QVariant value);
    void _offlineHoverSpeedMaxSettingChanged(QVariant value);
    void _updateHighLatencyLink();
    void _advancedChanged(bool advanced);
    void _knownVehicleModelsIndexChanged(int index);
    void _imageReady();
    void _prearmErrorTimeout();
    void _firstMissionLoadComplete();
    void _firstGeoFenceLoadComplete();
    void _firstRallyPointLoadComplete();
    void _updateDistanceHeadingToHome();
    void _updateMissionItemIndex();
    void _updateHeadingToNextWP();
    void _updateDistanceToGCS();
    void _updateHobbsMeter();
    void _vehicleParamLoaded(bool ready);
    void _sendOrvTimeToVehicle();
    // Traffic from the airspace service's feed, handed on to the ADS-B list.
    void _trafficUpdate(bool alert, QString traffic_id, QString vehicle_id, QGeoCoordinate location, float heading);
    void _updateFlightTime();
    void _checkGpsFused(const QVariant& sensGpsMask);
    void _initializeLandApproachesOnHomePositionChanged();
    void _setLandApproachesOnVehiclePositionChanged(const QGeoCoordinate& position);
    double _getAltitudeForCoordinate(const QGeoCoordinate& coordinate);
    void _updateAltitudeTerrain();
    void _updateAltitudeAGL();
    void _updateBatteryChargeState(QVariant chargeState);
    void _updateStateText();
    void _updateStateColor();
    void _updateOtherModeAlert();
    void _updateFlightRestrictions();
    void _updateLowBandwidth();
    void _setIsKestrum(bool isKestrum);
    void _handleDisconnectTimer();
    void _restartVeridonApp();

private:
    // Reached through connections made in code, not through the meta-object.
    void _releaseWarningsHeldForFailsafe();
    void _setCapabilities(uint64_t capabilityBits);
    void _setMaxProtoVersion(unsigned version);
    void _setMaxProtoVersionFromBothSources();
    void _initialConnectProgressUpdate(float value);
    void _linkActiveChanged(LinkInterface* link, bool active, int vehicle_id);
    void _onPriorityLinkChanged();
    void _intervalCommandResult(int vehicleId, int component, MAV_CMD command, MAV_RESULT result, bool noResponse, int progress);
    void _writeCsvLine();
    // Visual navigation (VehicleVisualNavigation.cpp).
    void _bindVisualNavigationApps();
    void _queryVeridonReady();
    void _setVeridonStatus(bool networkError, const QByteArray& body, const QString& errorString);

private:
    // The motors of the tests sent and not answered yet, oldest first; the answers come
    // in that order.
    QList<int>              _motorTestsPending;
    QMetaObject::Connection _motorTestAnswers;
    static constexpr int    kMotorTestsPendingMax = 64;
    void _motorTestAnswered(int vehicleId, MAV_CMD command, MAV_RESULT result, bool noResponse);

    friend class InitialConnectStateMachine;
    friend class StateMachineTest;
    friend class PlanManager;

    void _commonInit();
    // The per-vehicle instruments of the common initialisation.
    void _createInstruments();
    void _createPlanManagers();
    void _missionManagerError(int errorCode, const QString& errorMsg);
    void _geoFenceManagerError(int errorCode, const QString& errorMsg);
    void _rallyPointManagerError(int errorCode, const QString& errorMsg);
    // Feeds the instruments their messages; true when the message was one of theirs.
    bool _dispatchInstruments(const mavlink_message_t& message);
    void _handleGeneratorStatus(const mavlink_message_t& message);
    void _handleWinchStatus(const mavlink_message_t& message);
    // Traffic the vehicle relays (ADSB_VEHICLE, AIS_VESSEL) to the traffic lists.
    void _handleADSBVehicle(const mavlink_message_t& message);
    void _handleAISVehicle(const mavlink_message_t& message);
    // Asks the airspace service for its manager of this vehicle and takes in its traffic.
    void _connectAirspaceTraffic();
    void _initializeCsv();
    // The column names of the telemetry CSV log: own facts, then the groups' by name.
    QStringList _csvColumnNames() const;
    QStringList _csvValues() const;
    void _handleCurrentMode(const mavlink_message_t& message);
    void _handleAvailableModesMonitor(const mavlink_message_t& message);
    void _updateVehicleTypeBasedOnModel(const QString& modelName);
    void _handleGenericModel(const QString& vehicleTypeText);
    void _handleSpecificModel();
    // A registry file could not be used: the registry gets the built-in files only.
    void _useBuiltInRegistry(const char* operation, const std::exception& error, VehicleIdentity::VehicleModel model);
    void _createMakeModel();
    void _createParameterManager();
    void _createParameterExtManager();
    void _destroyParameterManagers();
    void _addLink(LinkInterface* link);
    // Joins link, on which one of the vehicle's own senders is heard, unless it is gone or
    // refused.
    bool _isOwnOnUnheardLink(LinkInterface* link, quint64 source) const;
    void _joinLinkOfOwnSender(LinkInterface* link);
    void _handleMessage(LinkInterface* link, mavlink_message_t& message);
    // Messages believed only from the vehicle's own sender: its armed state, mode,
    // position and attitude, and its command results.
    bool _believedOnlyFromVehicle(const mavlink_message_t& message) const;
    static qint64 _monotonicMsecs();
    // Refuses link, where source brings another aircraft with the vehicle's system id
    // distance metres from it and nothing of the vehicle's own: the link leaves the vehicle.
    void _refuseLinkOfAnotherAircraft(LinkInterface* link, quint64 source, double distance);
    // The sender that had a link refused (another aircraft there): alike frames of it are
    // never copies that join the link. Whether a copy from source on link, a link the
    // vehicle is kept apart on, may join it (a sender on a link with several peers, not
    // the one refused there).
    void _noteRefusedSender(LinkInterface* link, quint64 source);
    bool _copyMayJoin(LinkInterface* link, quint64 source) const;
    // Tells the operator, once, that link brings another aircraft with this system id.
    void _announceSameIdAircraft(LinkInterface* link, const QString& how, quint64 source = 0);
    void _announceOtherSender(LinkInterface* link, quint64 source, const QString& how);
    // Tells the operator of each change of the vehicle's sender and carries it out.
    void _carryOutSenderChanges(const AutopilotSenders::Changes& changes);
    // What the station addresses to the vehicle goes on each of its links only to its
    // senders there (when they changed).
    void _pushSenderDestinations();
    // What the vehicle's flight holds (its distance, track, position and home) when a
    // stand-in is followed, so that what the stand-in brought can be taken back.
    struct FlightCheckpoint {
        bool                        valid = false;
        QGeoCoordinate              coordinate;
        QGeoCoordinate              home;
        bool                        armed = false;
        uint8_t                     baseMode = 0;
        uint32_t                    customMode = 0;
    };
    void _keepFlightCheckpoint(FlightCheckpoint& checkpoint) const;
    // The checkpoint kept now, with the state the removed vehicle's own senders last told (restoreOwnState()).
    void _keepRestoredOwnState(FlightCheckpoint& checkpoint) const;
    // The vehicle's own sender (or a path) speaks.
    void _vehicleSpoke();
    void _restoreFlightCheckpoint(FlightCheckpoint& checkpoint);
    // Signals autopilotSenderChanged on link, from the sender last signalled there (previous
    // when none was) to current; nothing when they are the same.
    void _signalSenderChange(LinkInterface* link, quint64 previous, quint64 current);
    // The parameters read again after communication came back, when that was through a
    // stand-in: once an own sender speaks.
    void _requestParamsOnceOwnSpeaks();
    // Asks the vehicle for its home position (a stand-in's was shown meanwhile).
    void _requestHomePositionAgain();
    // Ends the plan transfers in flight as the vehicle goes.
    void _cutPlanTransfers();
    void _keepApartOn(LinkInterface* link, bool apart);
    void _updatePriorityLink(bool updateActive);
    void _switchPriorityLink(LinkInterface* choice, bool updateActive);
    void _preferLinkOwnIsHeardOn(LinkInterface* link, qint64 nowMsecs);
    void _requestParamsOnCommsRegained();
    void _handleHeartbeat(mavlink_message_t& message);
    void _handleSerialControl(const mavlink_message_t& message);
    void _updateArmed(bool armed);
    void _initFailSafeFlightModes();
    void _initFlightRestrictions();
    void _initEvents();
    void _initStateText();
    QString _handlerReadyToFlyStateText();
    QString _handlerWarningStateText();
    static QString _stateTextFromBatteryChargeState(BatteryChargeState state);
    QString _setCheckBatteryStatusWithHysteresis();
    void _setStateText(const QString& text);
    void _setStateColor(const QColor& color);
    bool _isGracePeriodOver() const;
    void _handleEvent(uint8_t compid, std::unique_ptr<events::parser::ParsedEvent> event);
    bool _failsafeMeansDrift();
    void _handleHealthWarning(uint8_t compid, const events::parser::ParsedEvent& event, int severity);
    bool _healthArmingCheckAffectsCurrentMode(uint8_t compid, const events::parser::ParsedEvent& event);
    void _voiceWarningsBehindFailsafe(const QStringList& failsafeMessages);
    int  _currentModeGroup(EventHandler& handler);
    QList<QPair<QString, QString>> _otherModeFamily() const;
    QString _eventPrefix() const;
    std::function<bool()> _vehicleAlive() const;
    void _setupAutoDisarmSignalling();
    void _flightTimerStart();
    void _flightTimerStop();
    void _requestFlightInformation();
    void _handleCommandAck(const mavlink_message_t& message);
    void _handleCommandLong(const mavlink_message_t& message);
    bool _gpsFusionActive();
    bool _agpFusionActive();
    void _sendMessageOnPriorityLink(mavlink_message_t& message);
    void _lowBatteryAnnounce(double percent);
    void _setFlying(bool flying);
    void _setLanding(bool landing);

    // Telemetry handlers.
    void _handleSysStatus(const mavlink_message_t& message);
    void _handleGpsRaw(const mavlink_message_t& message, bool secondGps);
    void _handleScaledPressure(const mavlink_message_t& message, int sensor);
    void _handleAttitude(const mavlink_message_t& message);
    void _handleAttitudeQuaternion(const mavlink_message_t& message);
    void _handleAttitudeTarget(const mavlink_message_t& message);
    void _handleAttitudeAngles(float roll, float pitch, float yaw);
    void _handleGlobalPositionInt(const mavlink_message_t& message);
    void _handleAltitude(const mavlink_message_t& message);
    void _handleHomePosition(const mavlink_message_t& message);
    void _handleAgpRawInt(const mavlink_message_t& message);
    void _handleEstimatorStatus(const mavlink_message_t& message);
    void _handleVfrHud(const mavlink_message_t& message);
    void _handleNavControllerOutput(const mavlink_message_t& message);
    void _handleBatteryStatus(const mavlink_message_t& message);
    void _handleBatteryInfo(const mavlink_message_t& message);
    void _handleRCChannels(const mavlink_message_t& message);
    void _handleRCChannelsRaw(const mavlink_message_t& message);
    void _handleVibration(const mavlink_message_t& message);
    void _handleWindCov(const mavlink_message_t& message);
    void _handleDistanceSensor(const mavlink_message_t& message);
    void _handleCellularStatus(const mavlink_message_t& message);
    void _handleTimeEstimateToTarget(const mavlink_message_t& message);
    void _handleExtendedSysState(const mavlink_message_t& message);
    void _handleFlightInformation(const mavlink_message_t& message);
    void _handleRawRpm(const mavlink_message_t& message);
    void _handleHighLatency2(const mavlink_message_t& message);
    void _handlePing(LinkInterface* link, const mavlink_message_t& message);
    // A message of another system on one of the vehicle's links: another station?
    void _noteOtherSender(const mavlink_message_t& message);
    void _handleRadioStatus(const mavlink_message_t& message);
    void _handleMessageInterval(const mavlink_message_t& message);
    void _pidTuningAdjustRates(bool setRatesForTuning);
    void _queueIntervalCommand(int command, int messageId, int32_t intervalUsecs);
    void _sendNextIntervalCommand();
    void _initTelemetry();
    // The offline-editing hover speed and its maximum from the multi-rotor cruise and
    // maximum speed parameters; run when the parameters are ready.
    void _initMCFlightSpeed();
    bool _dispatchTelemetry(const mavlink_message_t& message);
    void _setVehicleCoordinate(const QGeoCoordinate& coordinate);
    void _setHomePosition(const QGeoCoordinate& homeCoord);
    void _checkBatteries();
    bool _isBatteryOperative(int fault, int mode) const;
    // Whether a battery current the vehicle sent (cA) is a measured one.
    bool _batteryCurrentMeasured(int16_t centiamperes) const;
    // Speaks the text in lower case as a state change; a check, when given, is asked
    // only while the vehicle still exists.
    void _say(const QString& text, std::function<bool()> stillValid = std::function<bool()>());
    // "<vehicle> <mode> mode", wanted while the vehicle is still in that mode.
    void _textToSpeechFlightMode(const QString& flightMode);
    int  _vehicleCount() const;
    bool _linkInUseByOthers(LinkInterface* link) const;

    int                     _id = 0;
    int                     _defaultComponentId = MAV_COMP_ID_ALL;
    bool                    _active = false;
    bool                    _offlineEditingVehicle = false;
    MAV_AUTOPILOT           _firmwareType;
    MAV_TYPE                _vehicleType;
    FirmwarePlugin*         _firmwarePlugin = nullptr;
    AutoPilotPlugin*        _autopilotPlugin = nullptr;
    Actuators*              _actuators = nullptr;
    VehicleSensors*         _sensors = nullptr;
    QObject*                _firmwarePluginInstanceData = nullptr;
    MAVLinkProtocol*        _mavlink = nullptr;
    bool                    _soloFirmware = false;
    FirmwarePluginManager*  _firmwarePluginManager = nullptr;
    JoystickManager*        _joystickManager = nullptr;
    QmlObjectListModel*     _vehicles = nullptr;

    // Model and registry.
    Registry                _registry;
    QString                 _registryModelName = QStringLiteral("Generic");
    bool                    _registryLoaded = false;
    RegistryUiAdapter*      _registryUiAdapter = nullptr;
    QSharedPointer<guided_actions::GuidedActions> _guidedActions;
    guided_actions::GuidedActionsUiAdapter* _guidedActionsUiAdapter = nullptr;
    WifiController*         _wifiController = nullptr;
    OrvCameraManager*       _cameraManager = nullptr;
    OrvCameraManager*       _retiredCameraManager = nullptr;
    VehicleMakeModel*       _makeModel = nullptr;

    int                     _firmwareMajorVersion = -1;
    int                     _firmwareMinorVersion = -1;
    int                     _firmwarePatchVersion = -1;
    int                     _firmwareCustomMajorVersion = -1;
    int                     _firmwareCustomMinorVersion = -1;
    int                     _firmwareCustomPatchVersion = -1;
    int                     _firmwareOemMajorVersion = -1;
    int                     _firmwareOemMinorVersion = -1;
    int                     _firmwareOemPatchVersion = -1;
    FIRMWARE_VERSION_TYPE   _firmwareVersionType = FIRMWARE_VERSION_TYPE_OFFICIAL;
    QString                 _gitHash;
    quint64                 _uid = 0;
    quint64                 _flightUUID = 0;

    QList<LinkInterface*>   _links;
    QSet<LinkInterface*>    _linksHeard;    // links that have reported this vehicle active
    AutopilotSenders        _autopilotSenders;  // which senders, on any link, are the vehicle
    bool                    _messageFromAutopilotSender = true;   // see messageFromAutopilotSender()
    bool                    _positionFromOwnSender = true;  // the message handled now is from an own sender
    bool                    _restoringOwnState = false;     // the state an own sender last told is being set back
    bool                    _coordinateFromOwnSender = true;    // see coordinateFromOwnSender()
    SameIdAircraft          _sameIdAircraft;    // the anchor, and links refused for another aircraft with its id
    struct RefusedSender {
        LinkInterface*          link;
        QPointer<LinkInterface> alive;
        quint64                 source;
    };
    QVarLengthArray<RefusedSender, 8> _refusedSenders;  // see _noteRefusedSender(); the oldest makes room
    // The last copy heard on a link the vehicle has not joined of a frame that a sender not
    // known as the vehicle's got in first: see copyHeard().
    struct UnjoinedCopy {
        QPointer<LinkInterface> link;
        quint64                 source = 0;
        LinkInterface*          firstLink = nullptr;
        quint64                 firstSource = 0;
        int                     sequence = -1;
        uint32_t                lag = 0;
    };
    UnjoinedCopy            _unjoinedCopy;
    quint64                 _lastSender = 0;    // see lastSender()
    FlightCheckpoint        _silenceCheckpoint; // before the first stand-in of the vehicle's silence
    FlightCheckpoint        _followCheckpoint;  // before the stand-in followed now
    QString                 _lastSenderLinkName;
    QString                 _madeFromStandInNotice;     // see tellWhenMadeFromAStandIn()
    OwnState                _restoredOwnState;          // see restoreOwnState()
    bool                    _madeFromAnother = false;   // made from a stand-in, not yet heard from its own
    bool                    _paramsOnRegainPending = false; // see _requestParamsOnceOwnSpeaks()
    struct SignalledSender {
        QPointer<LinkInterface> link;   // null once the link is gone: its record goes too
        quint64                 source;
    };
    QVarLengthArray<SignalledSender, AutopilotSenders::kMaxOwn> _signalledSenders;    // see _signalSenderChange()
    QVarLengthArray<quint64, AutopilotSenders::kMaxOwn> _resumedTold;  // own senders told as carrying the vehicle on
    QElapsedTimer           _otherStationClock;   // since another station last showed itself
    SharedLinkInterfacePtr  _priorityLink;
    bool                    _priorityLinkCommanded = false;
    bool                    _connectionLost = false;
    bool                    _connectionLostEnabled = true;
    bool                    _autoDisconnect = false;
    bool                    _allLinksInactiveSent = false;
    bool                    _removing = false;  // prepareDelete ran: what is told now is of the removal
    bool                    _highLatencyLink = false;
    SteadyTimer             _disconnectTimer;   // on the clock the links judge silence by

    QGeoCoordinate          _coordinate;
    // Positions come far faster than anything shows them: coordinateChanged goes out at
    // once for a position after a whole update period without one, otherwise with the
    // period's batch of fact changes (so that one frame shows both), the last position
    // always.
    qint64                  _coordinateArrivalMsecs = -1;   // SteadyClock; -1: none yet
    bool                    _coordinateSignalPending = false;
    // The period's flush while SteadyClock is driven (the batch timer runs on real time).
    SteadyTimer             _coordinateSignalTimer;
    void                    _emitCoordinateChanged();
    QGeoCoordinate          _homePosition;
    bool                    _homePositionValid = false;
    bool                    _armed = false;
    bool                    _flying = false;
    bool                    _landing = false;
    uint8_t                 _base_mode = 0;
    uint32_t                _custom_mode = 0;
    VehicleSystemStatus     _vehicleSystemStatus = VehicleSystemStatusIdle;
    bool                    _flightTerminated = false;
    bool                    _flightInformationRequested = false;
    QGeoCoordinate          _armedPosition;
    CheckList               _checkListState = CheckListFailed;
    CheckList               _customCheckListState = CheckListNotSetup;
    bool                    _canArm = false;
    bool                    _canTakeoff = false;
    bool                    _canStartMission = false;
    QString                 _armingProhibitedText;
    QSet<QString>           _failSafeFlightModes;
    HealthAndArmingCheckReport _healthAndArmingCheckReport;
    VehicleMessageHandler*  _messageHandler = nullptr;
    ModeChangeNotice*       _modeChangeNotice = nullptr;
    QString                 _prearmError;
    QTimer                  _prearmErrorTimer;
    bool                    _receivedEventsMetaData = false;
    QMap<uint8_t, QSharedPointer<EventHandler>> _events;
    QSet<QString>           _currentHealthKeys;
    QSet<QString>           _previousHealthKeys;
    bool                    _healthReportComplete = false;
    QHash<QString, qint64>  _healthKeyDisappearedAt;
    QElapsedTimer           _warningClock;
    QList<WarningAwaitingFailsafe> _warningsAwaitingFailsafe;
    qint64                  _holdWindowStart = 0;
    QTimer                  _failsafeHoldTimer;
    bool                    _otherModeAlertShown = false;
    qint64                  _otherModeAlertClearedAt = -1;
    bool                    _quickCompassCalRequired = false;
    QString                 _stateText;
    QColor                  _stateColor;
    bool                    _batteryHysteresisToggle = false;
    QTimer                  _stateGraceTimer;
    QTimer                  _stateRefreshTimer;
    int                     _flightInformationRequests = 0;    // repeats during this flight
    QElapsedTimer           _flightTimer;
    QTimer                  _flightTimeUpdater;
    quint64                 _autopilotUid = 0;
    bool                    _gpsFusionEnabled = false;
    double                  _lastAnnouncedLowBatteryPercent = 100;
    QElapsedTimer           _lowBatteryAnnounceTimer;
    unsigned                _maxProtoVersion = 0;
    double                  _defaultCruiseSpeed = 0;
    double                  _defaultHoverSpeed = 0;
    double                  _defaultHoverSpeedMax = 0;
    QMetaObject::Connection _offlineFirmwareTypeConnection;
    QMetaObject::Connection _offlineVehicleTypeConnection;
    void                    _readDefaultSpeedSettings();
    void                    _initOfflineEditing();

    // File transfer and component information.
    FTPManager*             _ftpManager = nullptr;
    MAVLinkFTPManager*      _mavlinkFtpManager = nullptr;
    ComponentInformationManager* _componentInformationManager = nullptr;

    // Initial connect sequence and standard modes.
    InitialConnectStateMachine* _initialConnectStateMachine = nullptr;
    StandardModes*          _standardModes = nullptr;
    quint64                 _capabilityBits = 0;
    bool                    _capabilityBitsKnown = false;
    bool                    _protocolVersionKnown = false;
    unsigned                _protocolVersionFromMessage = 0;
    float                   _loadProgress = 0;
    bool                    _initialPlanRequestComplete = false;
    uint32_t                _commandedCustomMode = 0;
    bool                    _commandedCustomModeKnown = false;
    QVariantList            _progressStatusList;
    mutable QMutex          _progressStatusListMutex;

    QElapsedTimer           _messageHandlingTimer;

    // Parameters. The adapter outlives both managers.
    VehicleParameterAdapter* _parameterAdapter = nullptr;
    ParameterManager*       _parameterManager = nullptr;
    ParameterExtManager*    _parameterExtManager = nullptr;
    bool                    _isValid = false;
    bool                    _paramsSetUp = false;
    bool                    _haveMCSpeedLimits = false;
    bool                    _haveFWSpeedLimits = false;
    bool                    _haveBoatSpeedLimits = false;
    Fact*                   _gpsCtrlFact = nullptr;     // EKF2_GPS_CTRL, once parameters are ready
    Fact*                   _agpCtrlFact = nullptr;     // EKF2_AGP_CTRL, once parameters are ready

    // Telemetry state.
    QGeoCoordinate          _rawAgpCoord;
    float                   _horizontalAccuracy = 0;
    bool                    _horizontalVelocityValid = false;
    bool                    _absoluteHorizontalPosition = false;
    bool                    _absoluteVerticalPosition = false;
    bool                    _externalSensorEstimateFused = false;
    bool                    _isGpsGlobalOriginSet = false;
    bool                    _visualiseFusionRawPositions = false;
    int                     _rcRSSI = 255;
    double                  _rcRSSIstore = 255.0;
    bool                    _vtolInFwdFlight = false;
    bool                    _vtolInTransition = false;
    bool                    _vtolHoverOrTransition = false;
    QGeoCoordinate          _landedPosition;
    qint64                  _flightTimeOffsetMsecs = 0;
    BatteryChargeState      _batteryChargeState = BatteryChargeState::Normal;
    bool                    _allBatteriesAreOK = true;
    QList<uint8_t>          _batteryIds;
    QMap<int, int>          _motorRpms;
    bool                    _receivingAttitudeQuaternion = false;
    bool                    _altitudeMessageAvailable = false;
    QTimer                  _receivingAttitudeQuaternionTimer;
    QTimer                  _altitudeMessageTimer;
    QElapsedTimer           _attitudeThrottle;

    // Radios and link kind.
    QMap<int, VehicleRadio*> _radioMap;     // by component id
    QmlObjectListModel*     _radios = nullptr;
    bool                    _lowBandwidth = false;
    bool                    _isKestrum = false;

    // PID-tuning telemetry rates.
    QList<int>              _pidTuningMessages;
    bool                    _pidTuningTelemetryMode = false;
    bool                    _pidTuningWaitingForRates = false;
    QMap<int, int32_t>      _pidTuningMessageRatesUsecs;
    struct IntervalCommand {
        int     command;
        int     messageId;
        int32_t intervalUsecs;
    };
    QList<IntervalCommand>  _intervalCommands;          // waiting to be sent, in order
    int                     _intervalCommandInFlight = 0;   // command id waiting for its result

    // Instruments.
    TrajectoryPoints*           _trajectoryPoints = nullptr;
    VehicleObjectAvoidance*     _objectAvoidance = nullptr;
    std::shared_ptr<vehicle_apps::VehicleApps> _vehicleApps;
    RemoteIDManager* _remoteIDManager = nullptr;
    // The airspace service's manager of this vehicle; null: the service has none.
    QPointer<AirspaceVehicleManager> _airspaceVehicleManager;
    std::shared_ptr<vehicle_apps::Video2RosApp> _video2RosApp;
    bool                        _video2RosAppPresent = false;
    std::shared_ptr<vehicle_apps::VehicleApp> _veridonApp;
    std::shared_ptr<vehicle_apps::VehicleApp> _veridonMonitorApp;
    // The companion's camera distance sensor: while it runs, the distance read-outs
    // are its own (component 90, sensor 100), not those of the other sensors.
    std::shared_ptr<vehicle_apps::VehicleApp> _cameraDistanceSensorApp;
    QTimer                      _veridonStatusTimer;
    bool                        _visualNavigationReady = false;
    VehiclePX4FlowImageHandler* _px4FlowImageHandler = nullptr;
    Autotune*                   _autotune = nullptr;
    GimbalManager*              _gimbalManager = nullptr;
    GeneratorStatus*            _generatorStatus = nullptr;
    VehicleHardwareConfig*      _hardwareConfig = nullptr;
    VehicleMavlinkMonitor*      _mavlinkMonitor = nullptr;
    CompassUiAdapter*           _compassUiAdapter = nullptr;
    WinchStatusUiAdapter*       _winchStatusUiAdapter = nullptr;
    QuillonCameraManagementController* _quillonCameraManagement = nullptr;
    CustomPreflightCheckList*   _customPreflightCheckList = nullptr;
    int                         _flowImageIndex = 0;
    QTimer                      _csvLogTimer;
    QFile                       _csvLogFile;

    // Derived telemetry.
    double                  _lastKnownAltitudeAGL = qQNaN();
    QElapsedTimer           _homeDistanceStopwatch;
    QTimer                  _updateAltitudeTerrainTimer;

    Fact _rollFact;
    Fact _pitchFact;
    Fact _headingFact;
    Fact _rollRateFact;
    Fact _pitchRateFact;
    Fact _yawRateFact;
    Fact _groundSpeedFact;
    Fact _airSpeedFact;
    Fact _airSpeedSetpointFact;
    Fact _climbRateFact;
    Fact _altitudeRelativeFact;
    Fact _altitudeAMSLFact;
    Fact _altitudeAGLFact;
    Fact _altitudeTerrainFact;
    Fact _flightDistanceFact;
    Fact _flightTimeFact;
    Fact _distanceToHomeFact;
    Fact _missionItemIndexFact;

    MissionManager*         _missionManager = nullptr;
    MissionTimer*           _missionTimer = nullptr;
    SafePointLandApproaches* _homeLandApproaches = nullptr;
    bool                    _landApproachesInitialized = false;
    void                    _createHomeLandApproaches();
    void                    _followVehicleWithLandApproaches(bool follow);
    GeoFenceManager*        _geoFenceManager = nullptr;
    RallyPointManager*      _rallyPointManager = nullptr;
    QmlObjectListModel      _cameraTriggerPoints;
    QGeoCoordinate          _takeoffPosition;
    QGeoCoordinate          _missionVtolLandingCoordinate;
    Fact _headingToNextWPFact;
    Fact _headingToHomeFact;
    Fact _distanceToGCSFact;
    Fact _hobbsFact;
    Fact _throttlePctFact;

    VehicleGPSFactGroup*            _gps1FactGroup;
    VehicleGPSFactGroup*            _gps2FactGroup;
    VehicleGPSFactGroup*            _activeGps = nullptr;
    VehicleBatteryFactGroup         _batterySummaryFactGroup;
    VehicleBatteryFactGroup         _battery1FactGroup;
    VehicleBatteryFactGroup         _battery2FactGroup;
    VehicleBatteryFactGroup         _battery3FactGroup;
    VehicleWindFactGroup            _windFactGroup;
    VehicleVibrationFactGroup       _vibrationFactGroup;
    VehicleTemperatureFactGroup     _temperatureFactGroup;
    VehicleClockFactGroup           _clockFactGroup;
    TerrainFactGroup                _terrainFactGroup;
    TerrainProtocolHandler*         _terrainProtocolHandler = nullptr;
    VehicleSetpointFactGroup        _setpointFactGroup;
    VehicleDistanceSensorFactGroup  _distanceSensorFactGroup;
    VehicleCellularStatusFactGroup  _cellularStatusFactGroup;
    TimeEstimateToTargetFactGroup   _timeEstimateToTargetFactGroup;
    QList<VehicleBatteryFactGroup*> _batteries;

public:
    static const char* _gps1FactGroupName;
    static const char* _gps2FactGroupName;
    static const char* _batterySummaryFactGroupName;
    static const char* _battery1FactGroupName;
    static const char* _battery2FactGroupName;
    static const char* _battery3FactGroupName;
    static const char* _windFactGroupName;
    static const char* _vibrationFactGroupName;
    static const char* _temperatureFactGroupName;
    static const char* _clockFactGroupName;
    static const char* _distanceSensorFactGroupName;
    static const char* _terrainFactGroupName;
    static const char* _cellularStatusFactGroupName;
    static const char* _timeEstimateToTargetFactGroupName;
};
