#pragma once

#include <QByteArray>
#include <QGeoCoordinate>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <functional>

#include "FactMetaData.h"
#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(FirmwarePluginLog)

class AutoPilotPlugin;
struct GCSMotionReport;
class RemoteIDManager;
class Fact;
class FactGroup;
class LinkInterface;
class MissionItem;
struct inter_waypoint_data_s;
class OrvCameraControl;
class OrvCameraManager;
class Vehicle;

// Everything that differs between autopilots: flight-mode names, guided commands,
// limits, images, indicators and hooks on the MAVLink traffic. The base class is a
// complete plugin for a generic MAVLink autopilot; one plugin object serves every
// vehicle of its kind, so it keeps no per-vehicle state.
class FirmwarePlugin : public QObject
{
    Q_OBJECT

public:
    // Capability bits tested together by isCapable().
    enum FirmwareCapabilities {
        SetFlightModeCapability = 1,
        PauseVehicleCapability  = 2,
        GuidedModeCapability    = 4,
        OrbitModeCapability     = 8,
        TakeoffVehicleCapability = 16,
        ROIModeCapability       = 32,
        ChangeHeadingCapability = 64,
    };

    typedef QMap<QString, QString>   RemapParamNameMap_t;
    typedef QMap<int, RemapParamNameMap_t> RemapParamNameMinorVersionRemapMap_t;
    typedef QMap<int, RemapParamNameMinorVersionRemapMap_t> RemapParamNameMajorVersionMap_t;

    FirmwarePlugin() = default;
    ~FirmwarePlugin() override = default;

    // A new setup plugin for the vehicle, with the vehicle as parent: the base gives
    // the generic one, which has no setup pages.
    virtual AutoPilotPlugin* autopilotPlugin(Vehicle* vehicle);
    virtual void initializeVehicle(Vehicle* vehicle);
    virtual bool isCapable(const Vehicle* vehicle, FirmwareCapabilities capabilities);
    virtual QStringList joystickFlightModes(Vehicle* vehicle);

    virtual QString pauseFlightMode() const         { return QString(); }
    virtual QString missionFlightMode() const       { return QString(); }
    virtual QString rtlFlightMode() const           { return QString(); }
    virtual QString smartRTLFlightMode() const      { return QString(); }
    virtual bool    supportsSmartRTL() const        { return false; }
    virtual QString landFlightMode() const          { return QString(); }
    virtual bool    isGuidedMode(const Vehicle* vehicle) const;
    virtual QString gotoFlightMode() const          { return QString(); }
    virtual QString followFlightMode() const        { return QString(); }
    virtual QString orbitFlightMode() const         { return QString(); }
    virtual QString takeoffFlightMode() const       { return QString(); }
    virtual QString vtolTakeoffFlightMode() const   { return QString(); }
    virtual QString initFlightMode() const          { return QString(); }
    virtual QString positionFlightMode() const      { return QString(); }
    virtual QString altitudeFlightMode() const      { return QString(); }
    virtual QString slowFlightMode() const          { return QString(); }
    virtual QString mcFollowMode() const            { return QString(); }
    virtual QString gpsFixedWingMode() const        { return QString(); }
    virtual QString visualFixedWingMode() const     { return QString(); }

    virtual void setGuidedMode(Vehicle* vehicle, bool guided);
    virtual bool guidedModeRTL(Vehicle* vehicle, bool smartRTL);
    virtual bool guidedModeLand(Vehicle* vehicle);
    virtual bool guidedModeTakeoff(Vehicle* vehicle, double altitude, double latitude, double longitude);
    virtual bool guidedModeVtolTakeoff(Vehicle* vehicle, double altitude, double latitude, double longitude);
    virtual void startMission(Vehicle* vehicle);
    virtual QString takeControlFlightMode() const   { return QString(); }
    virtual double minimumTakeoffAltitude(Vehicle* vehicle);
    virtual bool guidedModeGotoLocation(Vehicle* vehicle, const QGeoCoordinate& gotoCoord);
    virtual double maximumHorizontalSpeedMultirotor(Vehicle* vehicle);
    virtual double maximumHorizontalSpeedBoat(Vehicle* vehicle);
    virtual double minimumHorizontalSpeedBoat(Vehicle* vehicle);
    virtual double maximumEquivalentAirspeed(Vehicle* vehicle);
    virtual double minimumEquivalentAirspeed(Vehicle* vehicle);
    virtual bool multicopterSpeedLimitsAvailable(Vehicle* vehicle);
    virtual bool boatSpeedLimitsAvailable(Vehicle* vehicle);
    virtual bool fixedWingAirSpeedLimitsAvailable(Vehicle* vehicle);
    virtual int remapParamNameHigestMinorVersionNumber(int majorVersionNumber) const;
    virtual bool multiRotorCoaxialMotors(Vehicle* vehicle);
    virtual bool multiRotorXConfig(Vehicle* vehicle);
    virtual QString offlineEditingParamFile(Vehicle* vehicle);
    virtual QString brandImageIndoor(const Vehicle* vehicle) const;
    virtual QString brandImageOutdoor(const Vehicle* vehicle) const;
    virtual QString vehicleImageOpaque(const Vehicle* vehicle) const;
    virtual QString vehicleImageOutline(const Vehicle* vehicle) const;
    virtual QString vehicleImageCompass(const Vehicle* vehicle) const;
    virtual QString vehicleImageRawGPSResource() const;
    virtual QString vehicleImageAGPResource() const;
    virtual QString getVersionParam();
    virtual QList<MAV_CMD> supportedMissionCommands();
    // The mission commands for planning with the given vehicle, which need not be the
    // active one; by default the list above.
    virtual QList<MAV_CMD> supportedMissionCommands(const Vehicle* vehicle);
    virtual QMap<QString, FactGroup*>* factGroups();
    virtual bool vehicleYawsToNextWaypointInMission(const Vehicle* vehicle) const;
    virtual QString autoDisarmParameter(Vehicle* vehicle);
    virtual bool isVtol(const Vehicle* vehicle) const;
    virtual uint32_t highLatencyCustomModeTo32Bits(uint16_t hlCustomMode);
    virtual const RemapParamNameMajorVersionMap_t& paramNameRemapMajorVersionMap() const;
    virtual QStringList flightModes(Vehicle* vehicle);
    virtual QString flightMode(uint8_t baseMode, uint32_t customMode) const;
    virtual bool setFlightMode(const QString& flightMode, uint8_t* baseMode, uint32_t* customMode);
    virtual bool pauseVehicle(Vehicle* vehicle);
    virtual bool guidedModeChangeAltitude(Vehicle* vehicle, double altitudeChange);
    virtual bool guidedModeChangeGroundSpeed(Vehicle* vehicle, double groundspeed);
    virtual bool guidedModeChangeEquivalentAirspeed(Vehicle* vehicle, double airspeed);
    virtual int defaultJoystickTXMode();
    virtual bool supportsThrottleModeCenterZero();
    virtual bool supportsNegativeThrust(Vehicle* vehicle);
    virtual bool supportsRadio();
    virtual bool supportsJSButton();
    virtual bool supportsMotorInterference();
    virtual bool adjustIncomingMavlinkMessage(Vehicle* vehicle, mavlink_message_t* message);
    virtual void adjustOutgoingMavlinkMessageThreadSafe(Vehicle* vehicle, LinkInterface* outgoingLink, mavlink_message_t* message);
    virtual bool sendHomePositionToVehicle();
    // Sends the station's motion to the vehicle as FOLLOW_TARGET on its priority link;
    // estimationCapabilities: bit 0 position, bit 1 velocity, bit 4 heading.
    virtual void sendGCSMotionReport(Vehicle* vehicle, const GCSMotionReport& motionReport, uint8_t estimationCapabilities);
    // The vehicle's Remote ID manager, with the vehicle as parent.
    virtual RemoteIDManager* createRemoteIDManager(Vehicle* vehicle);
    virtual void _getParameterMetaDataVersionInfo(const QString& metaDataFile, int& majorVersion, int& minorVersion);
    virtual QString _internalParameterMetaDataFile(Vehicle* vehicle);
    virtual QObject* _loadParameterMetaData(const QString& metaDataFile);
    virtual FactMetaData* _getMetaDataForFact(QObject* parameterMetaData, const QString& name, FactMetaData::ValueType_t type, MAV_TYPE vehicleType);
    virtual void addMetaDataToFact(QObject* parameterMetaData, Fact* fact, MAV_TYPE vehicleType);
    virtual QString missionCommandOverrides(MAV_TYPE vehicleType) const;
    virtual const QVariantList& toolIndicators(const Vehicle* vehicle);
    virtual const QVariantList& modeIndicators(const Vehicle* vehicle);
    // The known camera models for survey planning, shared by every plugin object: filled
    // by the first plugin asked, each entry a CameraMetaData* of that plugin.
    virtual const QVariantList& cameraList(const Vehicle* vehicle);
    virtual void batteryConsumptionData(Vehicle* vehicle, int& mAhBattery, double& hoverAmps, double& cruiseAmps) const;
    virtual bool hasGimbal(Vehicle* vehicle, bool& rollSupported, bool& pitchSupported, bool& yawSupported);
    // The path a mission will fly: its Dubins path (sampled coordinates and the path's
    // JSON), or its simulated track with the flight time and the time per item group.
    // items[0] is the planned home. Outputs a plugin cannot fill stay untouched.
    virtual void predictDubinsPath(Vehicle* vehicle, QList<MissionItem*>& items, QVariantList& path, QByteArray& jsonData);
    virtual void predictMissionFromWaypoints(Vehicle* vehicle, QList<MissionItem*>& items, QVariantList& path, float& totalTime,
                                             QVector<inter_waypoint_data_s>& legs);
    // The camera manager of a live vehicle (the vehicle holds it), and the control of one
    // of its MAVLink cameras (may be null: no control for that camera).
    virtual OrvCameraManager* createCameraManager(Vehicle* vehicle);
    virtual OrvCameraControl* createCameraControl(const mavlink_camera_information_t* info, Vehicle* vehicle, int compID, QObject* parent);
    virtual void adjustMetaData(MAV_TYPE vehicleType, FactMetaData* metaData);
    virtual QString _getLatestVersionFileUrl(Vehicle* vehicle);
    virtual QString _versionRegex();

    // 1 when the vehicle's firmware version is newer than the given one, 0 when equal,
    // -1 when older.
    int versionCompare(Vehicle* vehicle, int major, int minor, int patch);
    int versionCompare(Vehicle* vehicle, QString& compare);

    static const QString guidedModeNotSupportedText;

    // Ask the vehicle for a flight mode (or to arm) and watch for the vehicle to report
    // it: three requests, each watched for 13 (arming: 30) checks 100 ms apart. done,
    // when given, gets the outcome; nothing waits for it (the checks run on a timer that
    // ends with the vehicle).
    static void _setFlightModeAndValidate(Vehicle* vehicle, const QString& flightMode, std::function<void(bool)> done = {});
    static void _armVehicleAndValidate(Vehicle* vehicle, std::function<void(bool)> done = {});

signals:
    void toolIndicatorsChanged();
    void modeIndicatorsChanged();

protected:
    // Tells the user that the guided command is not available and sends nothing.
    void _guidedModeNotSupported() const;

    QVariantList _toolIndicatorList;
    QVariantList _modeIndicatorList;
    static QVariantList _cameraList;
};

// Comparison of a firmware version (major, minor, patch) with another one.
int firmwareVersionCompare(int vehicleMajor, int vehicleMinor, int vehiclePatch, int major, int minor, int patch);
