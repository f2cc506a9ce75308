/*
 * Compares the meta-objects of Vehicle and MultiVehicleManager, as moc built them, with tables of
 * expected text rows. The constant arrays hold one row per property, method or enumeration; the
 * _data functions turn the property and method arrays into test data, and the test functions read
 * the actual rows through the metatable helpers and hand both lists to metatable::sameRows. Before
 * that comparison expectedRows drops the rows of members named as still to come, unless the class
 * already declares them. Everything is read from staticMetaObject, so the tests create neither a
 * vehicle nor a manager. A change to the interface of either class has to be matched by an edit to
 * the table at the same position.
 */
#include "VehicleTestSupport.h"

#include "MetaObjectTable.h"

#include <QSet>

// What QML binds to and other code connects to on Vehicle and MultiVehicleManager:
// property names, order, types, access and notify signals; signals, slots and invokable
// methods in meta-object order with their parameter names; registered enumerations.
// A change that moves, renames or retypes one of them breaks bindings and handlers that
// nothing else would catch.
//
// Members whose classes or behaviour are still to come are listed apart: while absent
// they are left out of the comparison; once declared they must sit in their row.

namespace {

// Each row reads type, name, access, notify signal, parted by single spaces, with a dash where
// there is no notify signal. propertyName takes the second word, so a type must be written without
// a space, as in "Fact* roll constant -". A FINAL property carries that word at the end, as
// stateText and stateColor do. "constant" speaks for the property's own value: for a pointer it
// means the pointer stays the same, not that the object behind it does. One signal may serve
// several properties; coordinate, latitude and longitude all name coordinateChanged, so renaming
// it touches each of those rows.
const char* const kVehicleProperties[] = {
    "int id constant -",
    "VehicleMakeModel* makeModel constant -",
    "QString name read-only priorityLinkNameChanged",
    "AutoPilotPlugin* autopilot constant -",
    "bool px4Firmware read-only firmwareTypeChanged",
    "bool apmFirmware read-only firmwareTypeChanged",
    "bool soloFirmware read/write soloFirmwareChanged",
    "bool genericFirmware constant -",
    "bool isOfflineEditingVehicle constant -",
    "QString brandImageIndoor read-only firmwareTypeChanged",
    "QString brandImageOutdoor read-only firmwareTypeChanged",
    "QString firmwareTypeString read-only firmwareTypeChanged",
    "QString vehicleTypeString read-only vehicleTypeChanged",
    "int firmwareMajorVersion read-only firmwareVersionChanged",
    "int firmwareMinorVersion read-only firmwareVersionChanged",
    "int firmwarePatchVersion read-only firmwareVersionChanged",
    "int firmwareVersionType read-only firmwareVersionChanged",
    "QString firmwareVersionTypeString read-only firmwareVersionChanged",
    "int firmwareCustomMajorVersion read-only firmwareCustomVersionChanged",
    "int firmwareCustomMinorVersion read-only firmwareCustomVersionChanged",
    "int firmwareCustomPatchVersion read-only firmwareCustomVersionChanged",
    "int firmwareOemMajorVersion read-only firmwareOemVersionChanged",
    "int firmwareOemMinorVersion read-only firmwareOemVersionChanged",
    "int firmwareOemPatchVersion read-only firmwareOemVersionChanged",
    "QString gitHash read-only gitHashChanged",
    "qulonglong vehicleUID read-only vehicleUIDChanged",
    "QString vehicleUIDStr read-only vehicleUIDChanged",
    "qulonglong flightUUID read-only flightUUIDChanged",
    "bool isValid read-only isValidChanged",
    "bool active read/write activeChanged",
    "bool fixedWing read-only vehicleTypeChanged",
    "bool multiRotor read-only vehicleTypeChanged",
    "bool vtol read-only vehicleTypeChanged",
    "bool vector read-only vehicleTypeChanged",
    "bool riraderu read-only vehicleTypeChanged",
    "bool ruda read-only vehicleTypeChanged",
    "bool rura read-only vehicleTypeChanged",
    "bool rover read-only vehicleTypeChanged",
    "bool boat read-only vehicleTypeChanged",
    "bool sub read-only vehicleTypeChanged",
    "bool radovaMultiRotor read-only vehicleTypeChanged",
    "bool tethered read-only tetheredChanged",
    "int motorCount constant -",
    "bool coaxialMotors constant -",
    "bool xConfigMotors constant -",
    "bool supportsThrottleModeCenterZero constant -",
    "bool supportsNegativeThrust constant -",
    "bool supportsJSButton constant -",
    "bool supportsRadio constant -",
    "bool supportsMotorInterference constant -",
    "bool supportsTerrainFrame read-only firmwareTypeChanged",
    "bool isKestrum read-only isKestrumChanged",
    "QGeoCoordinate coordinate read-only coordinateChanged",
    "double latitude read-only coordinateChanged",
    "double longitude read-only coordinateChanged",
    "bool vehicleCoordinateValid read-only vehicleCoordinateValidChanged",
    "QGeoCoordinate rawAgpCoord read-only rawAgpCoordChanged",
    "QGeoCoordinate homePosition read-only homePositionChanged",
    "bool homePositionValid read-only homePositionValidChanged",
    "QGeoCoordinate armedPosition read-only armedPositionChanged",
    "QGeoCoordinate takeoffPosition read/write takeoffPositionChanged",
    "float horizontalAccuracy read-only horizontalAccuracyChanged",
    "bool externalSensorEstimateFused read-only externalSensorEstimateFusedChanged",
    "bool horizontalVelocityValid read-only horizontalVelocityValidChanged",
    "bool isGpsGlobalOriginSet read-only isGpsGlobalOriginSetChanged",
    "double lastKnownAltitudeAGL read-only lastKnownAltitudeAGLChanged",
    "bool gpsFusionEnabled read-only gpsFusionEnabledChanged",
    "GuidanceSystemConfig guidanceConfig read-only guidanceConfigChanged",
    "bool hasHomeLandApproaches read-only hasHomeLandApproachesChanged",
    "SafePointLandApproaches* homeLandApproaches constant -",
    "bool armed read/write armedChanged",
    "bool autoDisarm read-only autoDisarmChanged",
    "bool flightModeSetAvailable read-only flightModesAvailableChanged",
    "QStringList flightModes read-only flightModesChanged",
    "int numberFlightModes read-only flightModesChanged",
    "QStringList joystickFlightModes read-only flightModesChanged",
    "QString flightMode read/write flightModeChanged",
    "QStringList otherModeFamilyLabels read-only flightModeChanged",
    "bool fwGpsModeAvailable read-only appModesAvailableChanged",
    "bool fwVisualModeAvailable read-only appModesAvailableChanged",
    "bool mcFollowModeAvailable read-only appModesAvailableChanged",
    "bool isHoldFlightMode constant -",
    "QString missionFlightMode constant -",
    "QString pauseFlightMode constant -",
    "QString rtlFlightMode constant -",
    "QString smartRTLFlightMode constant -",
    "bool supportsSmartRTL constant -",
    "QString landFlightMode constant -",
    "QString orbitFlightMode constant -",
    "QString takeoffFlightMode constant -",
    "QString vtolTakeoffFlightMode constant -",
    "QString initFlightMode constant -",
    "QString positionFlightMode constant -",
    "QString altitudeFlightMode constant -",
    "QString takeControlFlightMode constant -",
    "QString followFlightMode constant -",
    "QString slowFlightMode constant -",
    "QString mcFollowMode constant -",
    "QString gpsFixedWingMode constant -",
    "QString visualFixedWingMode constant -",
    "bool flying read-only flyingChanged",
    "bool landing read-only landingChanged",
    "bool vtolInFwdFlight read/write vtolInFwdFlightChanged",
    "bool vtolInTransition read-only vtolInTransitionChanged",
    "RCInputMode rcInputMode read-only rcInputModeChanged",
    "EKFHeightMode ekfHeightMode read-only ekfHeightModeChanged",
    "VehicleSystemStatus vehicleSystemStatus read/write vehicleSystemStatusChanged",
    "bool flightTerminated read-only flightTerminatedChanged",
    "bool connectionLost read-only connectionLostChanged",
    "bool connectionLostEnabled read/write connectionLostEnabledChanged",
    "bool autoDisconnect read/write autoDisconnectChanged",
    "bool highLatencyLink read-only highLatencyLinkChanged",
    "QString priorityLinkName read/write priorityLinkNameChanged",
    "QVariantList links read-only linksChanged",
    "LinkInterface* priorityLink read-only priorityLinkNameChanged",
    "bool lowBandwidth read-only lowBandwidthChanged",
    "int rcRSSI read-only rcRSSIChanged",
    "VehicleRadio* radio read-only mainRadioChanged",
    "QmlObjectListModel* radios constant -",
    "QString prearmError read/write prearmErrorChanged",
    "CheckList checkListState read/write checkListStateChanged",
    "CheckList customCheckListState read/write customCheckListStateChanged",
    "HealthAndArmingCheckReport* healthAndArmingCheckReport constant -",
    "bool canArm read-only canArmChanged",
    "bool canTakeoff read-only canTakeoffChanged",
    "bool canStartMission read-only canStartMissionChanged",
    "QString stateText read-only stateTextChanged FINAL",
    "QColor stateColor read-only stateColorChanged FINAL",
    "BatteryChargeState batteryChargeState read-only batteryChargeStateChanged",
    "bool allBatteriesAreOK read-only okBatteriesChanged",
    "bool quickCompassCalRequired read/write compassCalRequiredChanged",
    "bool isOngoingProgress read-only progressStatusListChanged",
    "QVariantList progressStatusList read-only progressStatusListChanged",
    "bool registryLoaded read/write registryLoadedChanged",
    "bool initialPlanRequestComplete read-only initialPlanRequestCompleteChanged",
    "float loadProgress read-only loadProgressChanged",
    "bool paramsSetUp read-only paramsSetUpChanged",
    "double remainingMissionTime read-only remainingMissionTimeChanged",
    "bool missionTimerActive read-only missionTimerActiveChanged",
    "TrajectoryPoints* trajectoryPoints constant -",
    "QmlObjectListModel* cameraTriggerPoints constant -",
    "bool haveMCSpeedLimits read-only speedLimitsChanged",
    "bool haveFWSpeedLimits read-only speedLimitsChanged",
    "bool haveBoatSpeedLimits read-only speedLimitsChanged",
    "double minLoiterRadiusMeters constant -",
    "double defaultLoiterRadiusMeters constant -",
    "double loiterRadiusRTLMeters constant -",
    "double loiterRadiusMeters constant -",
    "double descendHeightMeters constant -",
    "QString vehicleImageOpaque constant -",
    "QString vehicleImageOutline constant -",
    "QString vehicleImageCompass constant -",
    "QString vehicleImageRawGPS constant -",
    "QString vehicleImageAGP constant -",
    "QVariantList toolIndicators read-only toolIndicatorsChanged",
    "QVariantList modeIndicators read-only modeIndicatorsChanged",
    "QVariantList staticCameraList constant -",
    "OrvCameraManager* dynamicCameras read-only dynamicCamerasChanged",
    "int flowImageIndex read-only flowImageIndexChanged",
    "QString hobbsMeter read-only hobbsMeterChanged",
    "QString flightTimeStr read-only flightTimeStrChanged",
    "Autotune* autotune constant -",
    "GimbalManager* gimbalManager constant -",
    "CompassUiAdapter* compassUiAdapter constant -",
    "WinchStatusUiAdapter* winchStatusUiAdapter constant -",
    "ParameterExtManager* parameterExtManager constant -",
    "ParameterManager* parameterManager constant -",
    "VehicleMavlinkMonitor* mavlinkMonitor constant -",
    "VehicleMessageHandler* messageHandler constant -",
    "VehicleObjectAvoidance* objectAvoidance constant -",
    "VehicleSensors* sensors constant -",
    "RegistryUiAdapter* registryUiAdapter constant -",
    "WifiController* wifiController constant -",
    "QuillonCameraManagementController* quillonCameraManagement constant -",
    "CustomPreflightCheckList* customPreflightCheckList constant -",
    "Actuators* actuators constant -",
    "guided_actions::GuidedActionsUiAdapter* guidedActions constant -",
    "GeneratorStatus* generatorStatus read-only generatorStatusChanged",
    "RemoteIDManager* remoteIDManager read-only remoteIDManagerChanged",
    "Fact* roll constant -",
    "Fact* pitch constant -",
    "Fact* heading constant -",
    "Fact* rollRate constant -",
    "Fact* pitchRate constant -",
    "Fact* yawRate constant -",
    "Fact* groundSpeed constant -",
    "Fact* airSpeed constant -",
    "Fact* airSpeedSetpoint constant -",
    "Fact* climbRate constant -",
    "Fact* altitudeRelative constant -",
    "Fact* altitudeAMSL constant -",
    "Fact* altitudeAGL constant -",
    "Fact* altitudeTerrain constant -",
    "Fact* flightDistance constant -",
    "Fact* distanceToHome constant -",
    "Fact* missionItemIndex constant -",
    "Fact* headingToNextWP constant -",
    "Fact* headingToHome constant -",
    "Fact* distanceToGCS constant -",
    "Fact* hobbs constant -",
    "Fact* throttlePct constant -",
    "VehicleGPSFactGroup* gps read-only activeGpsChanged",
    "VehicleGPSFactGroup* gps1 constant -",
    "VehicleGPSFactGroup* gps2 constant -",
    "FactGroup* batterySummary constant -",
    "FactGroup* battery1 constant -",
    "FactGroup* battery2 constant -",
    "FactGroup* battery3 constant -",
    "FactGroup* wind constant -",
    "FactGroup* vibration constant -",
    "FactGroup* temperature constant -",
    "FactGroup* clock constant -",
    "FactGroup* setpoint constant -",
    "FactGroup* terrain constant -",
    "FactGroup* cellularStatus constant -",
    "FactGroup* timeEstimateToTarget constant -",
    "FactGroup* distanceSensorApp constant -",
    "QVariantList motorRpms read-only motorRpmsChanged",
    "int avgRpm read-only motorRpmsChanged",
    "vehicle_apps::Video2RosApp::CameraDevice video2RosDevice read-only video2RosDeviceChanged",
    "bool video2RosAppPresent read-only video2RosAppPresentChanged",
};

// Rows run in the order in which moc numbers methods: signals first, then slots, then invokable
// methods, which carry the prefix "method". A new signal therefore belongs among the signals at
// its place of declaration, not at the end of the table. A notify signal is named here and in the
// property table as well: renaming armedChanged means editing "signal void armedChanged(bool
// armed)" and "bool armed read/write armedChanged". Overloads get a row each, as the two
// versionCompare rows show. A trailing const is part of the row.
const char* const kVehicleMethods[] = {
    "signal void receivedEventsMetaDataChanged()",
    "signal void allLinksInactive(Vehicle* vehicle)",
    "signal void coordinateChanged(const QGeoCoordinate& coordinate)",
    "signal void rawAgpCoordChanged(const QGeoCoordinate& rawAgpCoord)",
    "signal void takeoffPositionChanged(const QGeoCoordinate& toPosition)",
    "signal void horizontalAccuracyChanged()",
    "signal void externalSensorEstimateFusedChanged()",
    "signal void horizontalVelocityValidChanged()",
    "signal void isGpsGlobalOriginSetChanged()",
    "signal void activeChanged(bool active)",
    "signal void mavlinkMessageReceived(const mavlink_message_t& message)",
    "signal void homePositionChanged(const QGeoCoordinate& homePosition)",
    "signal void homePositionValidChanged(bool valid)",
    "signal void vehicleCoordinateValidChanged()",
    "signal void armedPositionChanged()",
    "signal void armedChanged(bool armed)",
    "signal void flightModeChanged(const QString& flightMode)",
    "signal void flightModeUpdated()",
    "signal void connectionLostChanged(bool connectionLost)",
    "signal void connectionLostEnabledChanged(bool connectionLostEnabled)",
    "signal void autoDisconnectChanged(bool autoDisconnectChanged)",
    "signal void flyingChanged(bool flying)",
    "signal void landingChanged(bool landing)",
    "signal void lastKnownAltitudeAGLChanged(double altitude)",
    "signal void vtolInFwdFlightChanged(bool vtolInFwdFlight)",
    "signal void vtolInTransitionChanged()",
    "signal void prearmErrorChanged(const QString& prearmError)",
    "signal void soloFirmwareChanged(bool soloFirmware)",
    "signal void defaultCruiseSpeedChanged(double cruiseSpeed)",
    "signal void defaultHoverSpeedChanged(double hoverSpeed)",
    "signal void defaultHoverSpeedMaxChanged(double hoverMaxSpeed)",
    "signal void firmwareTypeChanged()",
    "signal void vehicleTypeChanged()",
    "signal void vehicleSystemStatusChanged()",
    "signal void flightTerminatedChanged(bool flightTerminated)",
    "signal void dynamicCamerasChanged()",
    "signal void hobbsMeterChanged()",
    "signal void initialPlanRequestCompleteChanged(bool initialPlanRequestComplete)",
    "signal void capabilityBitsChanged(uint64_t capabilityBits)",
    "signal void toolIndicatorsChanged()",
    "signal void modeIndicatorsChanged()",
    "signal void highLatencyLinkChanged(bool highLatencyLink)",
    "signal void priorityLinkNameChanged(const QString& priorityLinkName)",
    "signal void linksChanged()",
    "signal void linksPropertiesChanged()",
    "signal void textMessageReceived(int uasid, int componentid, int severity, QString text)",
    "signal void calibrationEventReceived(int uasid, int componentid, int severity, QSharedPointer<events::parser::ParsedEvent> event)",
    "signal void checkListStateChanged()",
    "signal void customCheckListStateChanged()",
    "signal void vtolTakeoffResult(bool success)",
    "signal void remainingMissionTimeChanged()",
    "signal void missionTimerActiveChanged()",
    "signal void remoteIDManagerChanged()",
    "signal void compassCalRequiredChanged()",
    "signal void progressStatusListChanged(QVariantList progressStatusList)",
    "signal void messagesReceivedChanged()",
    "signal void messagesSentChanged()",
    "signal void messagesLostChanged()",
    "signal void mavlinkStatusChanged()",
    "signal void longitudeChanged()",
    "signal void currentConfigChanged()",
    "signal void flowImageIndexChanged()",
    "signal void rcRSSIChanged(int rcRSSI)",
    "signal void rcInputModeChanged()",
    "signal void ekfHeightModeChanged()",
    "signal void autoDisarmChanged()",
    "signal void flightModesAvailableChanged()",
    "signal void flightModesChanged()",
    "signal void appModesAvailableChanged()",
    "signal void firmwareVersionChanged()",
    "signal void firmwareCustomVersionChanged()",
    "signal void firmwareOemVersionChanged()",
    "signal void gitHashChanged(QString hash)",
    "signal void vehicleUIDChanged()",
    "signal void auxiliaryLinkAdded(Vehicle* vehicle, LinkInterface* link)",
    // The vehicle's messages moved to another sender (a follow, its own sender heard again).
    "signal void autopilotSenderChanged(LinkInterface* link, qulonglong previous, qulonglong current)",
    "signal void heardAgainAfterMadeFromAnother()",
    "signal void okBatteriesChanged()",
    "signal void flightUUIDChanged(uint64_t flightUUID)",
    "signal void flightTimeStrChanged()",
    "signal void guidanceConfigChanged()",
    "signal void activeGpsChanged()",
    "signal void gpsFusionEnabledChanged()",
    "signal void lowBandwidthChanged(bool lowBandwidth)",
    "signal void isKestrumChanged(bool isKestrum)",
    "signal void homeLandApproachesChanged()",
    "signal void hasHomeLandApproachesChanged(bool hasHomeLandApproaches)",
    "signal void rcChannelsChanged(int channelCount, int[cMaxRcChannels] pwmValues)",  // the array as the meta-object spells it
    "signal void remoteControlRSSIChanged(uint8_t rssi)",
    "signal void mavlinkRawImu(mavlink_message_t message)",
    "signal void mavlinkScaledImu1(mavlink_message_t message)",
    "signal void mavlinkScaledImu2(mavlink_message_t message)",
    "signal void mavlinkScaledImu3(mavlink_message_t message)",
    "signal void mavCommandResult(int vehicleId, int component, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle, int progress)",
    "signal void motorTestRefused(int motor)",
    "signal void mavCommandParamResult(int vehicleId, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle, int param1, int param2)",
    "signal void mavlinkLogData(Vehicle* vehicle, uint8_t target_system, uint8_t target_component, uint16_t sequence, uint8_t first_message, QByteArray data, bool acked)",
    "signal void mavlinkSerialControl(uint8_t device, uint8_t flags, uint16_t timeout, uint32_t baudrate, QByteArray data)",
    "signal void requestProtocolVersion(uint version)",
    "signal void loadProgressChanged(float value)",
    "signal void paramReady()",
    "signal void paramsSetUpChanged()",
    "signal void sensorsParametersResetAck(bool success)",
    "signal void sensorsFixedMagCalAck(bool success)",
    "signal void speedLimitsChanged()",
    "signal void mainRadioChanged()",
    "signal void generatorStatusChanged()",
    "signal void tetheredChanged(bool isTethered)",
    "signal void missionVtolLandingCoordinateChanged(QGeoCoordinate coord)",
    "signal void motorRpmsChanged()",
    "signal void registryChanged(Vehicle* vehicle)",
    "signal void registryLoadedChanged(bool loaded)",
    "signal void batteryChargeStateChanged()",
    "signal void stateTextChanged()",
    "signal void stateColorChanged()",
    "signal void commLossTimeout(Vehicle* vehicle)",
    "signal void canArmChanged()",
    "signal void canTakeoffChanged()",
    "signal void canStartMissionChanged()",
    "signal void isValidChanged()",
    "signal void video2RosDeviceChanged()",
    "signal void video2RosAppPresentChanged()",
    "public slot void setVtolInFwdFlight(bool vtolInFwdFlight)",
    "public slot void _offlineFirmwareTypeSettingChanged(QVariant value)",
    "public slot void _offlineVehicleTypeSettingChanged(QVariant value)",
    "public slot void setupInitialVtolHomeLandApproaches()",
    "private slot void _mavlinkMessageReceived(LinkInterface* link, mavlink_message_t message)",
    "private slot void _linkInactiveOrDeleted(LinkInterface* link)",
    "private slot void _parametersReady(bool parametersReady)",
    "private slot void _remoteControlRSSIChanged(uint8_t rssi)",
    "private slot void _announceArmedChanged(bool armed)",
    "private slot void _offlineCruiseSpeedSettingChanged(QVariant value)",
    "private slot void _offlineHoverSpeedSettingChanged(QVariant value)",
    "private slot void _offlineHoverSpeedMaxSettingChanged(QVariant value)",
    "private slot void _mobileOperationsEnabledChanged(QVariant value)",
    "private slot void _updateHighLatencyLink()",
    "private slot void _advancedChanged(bool advanced)",
    "private slot void _knownVehicleModelsIndexChanged(int index)",
    "private slot void _imageReady()",
    "private slot void _prearmErrorTimeout()",
    "private slot void _firstMissionLoadComplete()",
    "private slot void _firstGeoFenceLoadComplete()",
    "private slot void _firstRallyPointLoadComplete()",
    "private slot void _updateDistanceHeadingToHome()",
    "private slot void _updateMissionItemIndex()",
    "private slot void _updateHeadingToNextWP()",
    "private slot void _updateDistanceToGCS()",
    "private slot void _updateHobbsMeter()",
    "private slot void _vehicleParamLoaded(bool ready)",
    "private slot void _sendOrvTimeToVehicle()",
    "private slot void _trafficUpdate(bool alert, QString traffic_id, QString vehicle_id, QGeoCoordinate location, float heading)",
    "private slot void _updateFlightTime()",
    "private slot void _checkGpsFused(const QVariant& sensGpsMask)",
    "private slot void _initializeLandApproachesOnHomePositionChanged()",
    "private slot void _setLandApproachesOnVehiclePositionChanged(const QGeoCoordinate& position)",
    "private slot double _getAltitudeForCoordinate(const QGeoCoordinate& coordinate)",
    "private slot void _updateAltitudeTerrain()",
    "private slot void _updateAltitudeAGL()",
    "private slot void _setMobileOperationsSource(bool radioSource)",
    "private slot void _setMobileOperationsHome(const QGeoCoordinate& coordinate)",
    "private slot void _updateBatteryChargeState(QVariant chargeState)",
    "private slot void _updateStateText()",
    "private slot void _updateStateColor()",
    "private slot void _updateOtherModeAlert()",
    "private slot void _updateFlightRestrictions()",
    "private slot void _updateLowBandwidth()",
    "private slot void _setIsKestrum(bool isKestrum)",
    "private slot void _handleDisconnectTimer()",
    "private slot void _restartVeridonApp()",
    "method bool isSystemDegraded()",
    "method void disconnectInactiveVehicle()",
    "method double minimumTakeoffAltitude()",
    "method double maximumHorizontalSpeedMultirotor()",
    "method double maximumEquivalentAirspeed()",
    "method double minimumEquivalentAirspeed()",
    "method void emergencyStop()",
    "method void abortLanding(double climbOutAltitude)",
    "method void startMission()",
    "method void setCurrentMissionSequence(int seq)",
    "method void rebootVehicle()",
    "method void triggerCamera()",
    "method void sendPlan(QString planFile)",
    "method int versionCompare(QString& compare)",
    "method int versionCompare(int major, int minor, int patch)",
    "method void motorTest(int motor, int percent, int timeoutSecs)",
    "method void setPIDTuningTelemetryMode(bool pidTuning)",
    "method void sendParamMapRC(const QString& paramName, double scale, double centerValue, int tuningID, double minValue, double maxValue)",
    "method void clearAllParamMapRC()",
    "method void executeVtolTakeoff(double takeoffAltRel, QGeoCoordinate loiterCoordinate)",
    "method void setParameter(QString param_name, QVariant to_set, bool cooked)",
    "method Fact* fetchParameter(QString param_name)",
    "method Fact* fetchAppsParameter(QString param_name)",
    "method void sendSpeedCommand(QVariant targetSpeed)",
    "method void setGuidanceConfig(GuidanceSystemConfig config)",
    "method void actuatorTest(bool isTiltTest)",
    "method void setVideo2RosDevice(vehicle_apps::Video2RosApp::CameraDevice device)",
    "method void setTakeoffPosition(QGeoCoordinate toHeading)",
    "method QString vehicleTypeName() const",
    "method bool isTiltrotor()",
};

// Slots that the vehicle's mobile-operations companion holds instead of the vehicle.
const char* const kVehicleMethodsToCome[] = {
    "_mobileOperationsEnabledChanged",
    "_setMobileOperationsSource",
    "_setMobileOperationsHome",
};

// Each row gives "enum" or "enum class", the name, and then every enumerator with its number, so
// inserting an enumerator in the middle shows up as changed numbers as well as a new name. The
// rows for MavSeverity and EKFHeightMode are split over two literals with no comma between them,
// which the compiler joins into one element. The space that ends the first literal is needed,
// since without it "MavSeverityError=3" and "MavSeverityWarning=4" would run together. A comma
// there would make two rows out of one.
const char* const kVehicleEnums[] = {
    "enum class BatteryChargeState Normal=1 Low=2 Critical=3 Emergency=4 Unknown=5",
    "enum CheckList CheckListNotSetup=0 CheckListPassed=1 CheckListFailed=2",
    "enum RCInputMode RCInputModeUnknown=-1 RCInputModeRC=0 RCInputModeJoystick=1 RCInputModeVirtual=2",
    "enum MavSeverity MavSeverityEmeregency=0 MavSeverityAlert=1 MavSeverityCritical=2 MavSeverityError=3 "
        "MavSeverityWarning=4 MavSeverityNotice=5 MavSeverityInfo=6 MavSeverityDebug=7",
    "enum EKFHeightMode EKFHeightModeUnknown=-1 EKFHeightModeBarometricPressure=0 EKFHeightModeGPS=1 "
        "EKFHeightModeRangeSensor=2 EKFHeightModeVision=3",
    "enum VehicleSystemStatus VehicleSystemStatusIdle=0 VehicleSystemStatusHealthy=1 VehicleSystemStatusFailure=2",
    "enum GuidanceSystemConfig GPS_AND_VISION=0 GPS_ONLY=1 VISION_ONLY=2 INS_ONLY=3",
};

// Same row format as for Vehicle. Every notify signal named here also has a row in
// kManagerMethods, so a renamed signal changes both tables. Only activeVehicle,
// gcsHeartBeatEnabled and knownVehicleModelsIndex can be written from QML; giving another property
// a setter changes its access word and so its row. No name from this table is on a list of members
// to come, so all of its rows take part in the comparison.
const char* const kManagerProperties[] = {
    "bool activeVehicleAvailable read-only activeVehicleAvailableChanged",
    "bool parameterReadyVehicleAvailable read-only parameterReadyVehicleAvailableChanged",
    "Vehicle* activeVehicle read/write activeVehicleChanged",
    "QmlObjectListModel* vehicles read-only vehiclesChanged",
    "bool gcsHeartBeatEnabled read/write gcsHeartBeatEnabledChanged",
    "Vehicle* offlineEditingVehicle constant -",
    "QGeoCoordinate lastKnownLocation read-only lastKnownLocationChanged",
    "TaskMonitorClient* taskMonitorClient constant -",
    "PairingManager* pairingManager constant -",
    "QStringList knownVehicleModels read-only knownVehicleModelsChanged",
    "int knownVehicleModelsIndex read/write knownVehicleModelsIndexChanged",
};

// The pairing manager and the task-monitor client come with the vehicle apps.
const char* const kManagerMethods[] = {
    "signal void vehiclesChanged()",
    "signal void vehicleAdded(Vehicle* vehicle)",
    "signal void vehicleRemoved(Vehicle* vehicle)",
    "signal void activeVehicleAvailableChanged(bool activeVehicleAvailable)",
    "signal void parameterReadyVehicleAvailableChanged(bool parameterReadyVehicleAvailable)",
    "signal void activeVehicleChanged(Vehicle* activeVehicle)",
    "signal void activeVehicleRegistryChanged()",
    "signal void gcsHeartBeatEnabledChanged(bool gcsHeartBeatEnabled)",
    "signal void lastKnownLocationChanged()",
    "signal void knownVehicleModelsChanged()",
    "signal void knownVehicleModelsIndexChanged(int index)",
    "signal void commLossTimeout(Vehicle* vehicle)",
    "signal void _deleteVehiclePhase2Signal()",
    "private slot void _deleteVehiclePhase1(Vehicle* vehicle)",
    "private slot void _deleteVehiclePhase2()",
    "private slot void _setActiveVehiclePhase2()",
    "private slot void _vehicleParametersReadyChanged(bool parametersReady)",
    "private slot void _vehicleRegistryChanged(Vehicle* vehicle)",
    "private slot void _sendGCSHeartbeat()",
    "private slot void _vehicleHeartbeatInfo(LinkInterface* link, int vehicleId, int componentId, int vehicleFirmwareType, int vehicleType)",
    "private slot void _requestProtocolVersion(uint version)",
    "private slot void _coordinateChanged(const QGeoCoordinate& coordinate)",
    "method void saveSetting(const QString& key, const QString& value)",
    "method QString loadSetting(const QString& key, const QString& defaultValue)",
    "method bool getBootTimeResetStatus()",
    "method void setBootTimeResetStatus(bool resetBootTime)",
    "method Vehicle* getVehicleById(int vehicleId)",
};

// Takes the array by reference so that N is deduced and a table can grow without a count being
// kept beside it; a plain pointer would not match the parameter. Order and duplicates are kept,
// which matters because the position of a row is part of what is compared. A C++ array cannot have
// zero elements, so "no rows" is written as an empty QStringList by the callers instead of going
// through here.
template <size_t N>
QStringList rows(const char* const (&list)[N])
{
    QStringList out;
    for (const char* row : list) {
        // Each byte is taken as one Latin-1 character, so the tables should stay plain ASCII; a
        // UTF-8 sequence in a row would turn into several characters.
        out << QString::fromLatin1(row);
    }
    return out;
}

// Like rows(), but for lists of bare names that are only looked up. The order is lost and a name
// listed twice counts once, so this must not be used for a table whose order is to be compared.
template <size_t N>
QSet<QString> names(const char* const (&list)[N])
{
    QSet<QString> out;
    for (const char* name : list) {
        out.insert(QString::fromLatin1(name));
    }
    return out;
}

// Gives the key under which expectedRows and toComeListsNameRealRows look up a property row. The
// signature must stay the same as that of methodName, because both are passed as a plain function
// pointer.
QString propertyName(const QString& row)
{
    // Sections count from 0, so this is the second word: "bool armed read/write armedChanged"
    // gives "armed". Counting from the front works because what follows the name varies in length:
    // a row may end with FINAL. A doubled space would make section 1 an empty string.
    return row.section(QLatin1Char(' '), 1, 1);
}

// Gives the name alone, without parameters, so overloads share one key: both versionCompare rows
// yield "versionCompare". If such a name were put on a list of members to come, its rows would be
// kept or dropped together, even when only one overload is declared.
QString methodName(const QString& row)
{
    // Cutting at the first parenthesis comes first because parameters contain spaces too. It also
    // removes a trailing const: "method QString vehicleTypeName() const" becomes "method QString
    // vehicleTypeName". In a row without a parenthesis indexOf gives -1, and left(-1) returns the
    // whole string.
    const QString head = row.left(row.indexOf(QLatin1Char('(')));
    // The name is counted from the end because the words before it vary in number: "signal void
    // armedChanged" has three, "private slot void _imageReady" has four. In both the last word is
    // the name.
    return head.section(QLatin1Char(' '), -1);
}

// The expected rows without the members still to come that are not declared yet.
QStringList expectedRows(const QStringList& expected, const QSet<QString>& toCome, const QStringList& actual,
                         QString (*nameOf)(const QString&))
{
    // Names that the class really declares, taken from the actual rows with the same nameOf as the
    // expected ones. Only the name counts here. A member to come that is declared with another
    // type or parameter list still counts as declared, so its expected row stays in and the
    // difference reaches the comparison.
    QSet<QString> declared;
    for (const QString& row : actual) {
        declared.insert(nameOf(row));
    }
    QStringList out;
    for (const QString& row : expected) {
        const QString name = nameOf(row);
        // A row is left out only when its name is both on the list and undeclared. If
        // _setMobileOperationsHome is listed and the class lacks it, its row goes; once declared,
        // the row is back at its old place between its neighbours. A row whose name is not listed
        // stays even if the class lacks the member, so a removed member still fails the test. With
        // an empty toCome the expected list comes back unchanged. Undeclared is judged name by
        // name, so one of several listed slots may arrive before the others.
        if (!toCome.contains(name) || declared.contains(name)) {
            out << row;
        }
    }
    return out;
}

// Passes each row through metatable::canonicalMethodRow, keeping number and order. scope is the
// name of the class that the rows belong to. methods() later applies methodName to the result, so
// the canonical form has to keep the method's name directly before the first parenthesis;
// otherwise the lookup in the list of members to come would no longer find it.
QStringList canonical(const QStringList& methodRows, const QString& scope)
{
    QStringList out;
    for (const QString& row : methodRows) {
        out << metatable::canonicalMethodRow(row, scope);
    }
    return out;
}

// Test data carries the class as text, and this turns it back into the meta-object. Any string
// other than "Vehicle" selects MultiVehicleManager, so data rows for a third class need a branch
// of their own here. The result points to static data, so it is never null and nobody has to
// release it.
const QMetaObject* metaObjectOf(const QString& className)
{
    return className == QLatin1String("Vehicle") ? &Vehicle::staticMetaObject : &MultiVehicleManager::staticMetaObject;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data is not run as a test: it fills the table for the slot of the same name without the suffix,
// which then runs once for each data row. The class has no fields, so the tests share no state and
// their order does not matter.
class VehicleInterfaceTest : public QObject
{
    Q_OBJECT

private slots:
    void classes_data();
    void classes();
    void properties_data();
    void properties();
    void methods_data();
    void methods();
    void enumerations();
    void toComeListsNameRealRows();
};

void VehicleInterfaceTest::classes_data()
{
    // The column names must equal the variable names in the QFETCH lines of classes(), and the
    // types must agree as well, since QFETCH looks up both at run time and not when compiling.
    // Values streamed into a row fill the columns in the order in which they were added here.
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("superClass");
    QTest::newRow("Vehicle") << QStringLiteral("Vehicle") << QStringLiteral("FactGroup");
    QTest::newRow("MultiVehicleManager") << QStringLiteral("MultiVehicleManager") << QStringLiteral("OrvTool");
}

// Checks the direct base class and the property traits that the expected rows have no word for.
// The base class matters to the other tests too: members inherited from FactGroup or OrvTool come
// before a class's own in the meta-object, so a change of base shifts the absolute index of each
// property and method, although the class's own rows may stay the same.
void VehicleInterfaceTest::classes()
{
    QFETCH(QString, className);
    const QMetaObject* metaObject = metaObjectOf(className);
    QFETCH(QString, superClass);
    // superClass() is null for a class at the root of a hierarchy. QVERIFY returns from the test
    // on failure, so the next line never calls className() through a null pointer.
    QVERIFY(metaObject->superClass());
    QCOMPARE(QString::fromLatin1(metaObject->superClass()->className()), superClass);
    // No property resets or is marked USER; every one is readable.
    for (int i = metaObject->propertyOffset(); i < metaObject->propertyCount(); i++) {
        // propertyOffset() is the index of the first property that the class declares itself, so
        // inherited ones, such as objectName from QObject, are not looked at. The index is
        // absolute: with an offset of 5 and a count of 8 the loop visits 5, 6 and 7.
        const QMetaProperty p = metaObject->property(i);
        // The property's name serves as the failure message. The loop stops at the first offender,
        // so a second one shows up only after the first has been put right.
        QVERIFY2(p.isReadable() && !p.isResettable() && !p.isUser(), p.name());
    }
}

// Both rows carry an empty toCome, which makes expectedRows hand back the full table. A property
// that is to be listed before its class declares it needs its name in this column and also in the
// matching entry of toComeListsNameRealRows, because the two places do not share a list.
void VehicleInterfaceTest::properties_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("toCome");
    QTest::newRow("Vehicle") << QStringLiteral("Vehicle") << rows(kVehicleProperties) << QStringList();
    QTest::newRow("MultiVehicleManager") << QStringLiteral("MultiVehicleManager") << rows(kManagerProperties)
                                         << QStringList();
}

void VehicleInterfaceTest::properties()
{
    QFETCH(QString, className);
    const QMetaObject* metaObject = metaObjectOf(className);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, toCome);
    const QStringList actual = metatable::propertyRows(*metaObject);
    // The actual rows have to be read first, since expectedRows uses them to decide which members
    // to come are already declared. toCome travels through the test data as a list and becomes a
    // set here for the lookup by name.
    const QStringList want = expectedRows(expected, QSet<QString>(toCome.begin(), toCome.end()), actual, propertyName);
    QVERIFY(metatable::sameRows(actual, want, metaObject->className()));
}

// The expected rows are brought into canonical form while the data is built, each with its own
// class as scope. The names to come are passed on as they are, because they are bare names and not
// rows. MultiVehicleManager has no methods to come, so its whole table is compared.
void VehicleInterfaceTest::methods_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("toCome");
    QTest::newRow("Vehicle") << QStringLiteral("Vehicle") << canonical(rows(kVehicleMethods), QStringLiteral("Vehicle"))
                             << rows(kVehicleMethodsToCome);
    QTest::newRow("MultiVehicleManager") << QStringLiteral("MultiVehicleManager")
                                         << canonical(rows(kManagerMethods), QStringLiteral("MultiVehicleManager")) << QStringList();
}

// Works like properties(), but with methodName as the key, which must fit the row format:
// propertyName would pick "void" out of "signal void paramReady()". While
// _mobileOperationsEnabledChanged is undeclared, the expected list goes straight from
// _offlineHoverSpeedMaxSettingChanged to _updateHighLatencyLink. Once the slot is declared it must
// stand between these two, with the parameter QVariant value.
void VehicleInterfaceTest::methods()
{
    QFETCH(QString, className);
    const QMetaObject* metaObject = metaObjectOf(className);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, toCome);
    const QStringList actual = metatable::methodRows(*metaObject);
    const QStringList want = expectedRows(expected, QSet<QString>(toCome.begin(), toCome.end()), actual, methodName);
    QVERIFY(metatable::sameRows(actual, want, metaObject->className()));
}

// Covers both classes in one run without a data table. A failing check ends the function, so the
// ones after it are then not reached.
void VehicleInterfaceTest::enumerations()
{
    QVERIFY(metatable::sameRows(metatable::enumRows(Vehicle::staticMetaObject), rows(kVehicleEnums), "Vehicle"));
    // The manager registers no enumeration of its own. Registering one makes this fail, and the
    // check then has to become a comparison with a table, as for Vehicle.
    QVERIFY(metatable::enumRows(MultiVehicleManager::staticMetaObject).isEmpty());
    // The row of rcChannelsChanged spells its array parameter as int[cMaxRcChannels], by the name
    // of the constant and not by its number. A changed array size would leave that row as it is,
    // so the number is checked separately here. The cast gives QCOMPARE two operands of type int,
    // whatever integral type the constant has.
    QCOMPARE(int(Vehicle::cMaxRcChannels), 18);
}

// A name on a list of members still to come that has no row would hide a typo.
void VehicleInterfaceTest::toComeListsNameRealRows()
{
    // Ties each expected table to its names to come and to the function that reads a name from its
    // rows. The entries with an empty set pass without a check, as there is no name to look up.
    // The manager's methods have no entry; if they get a list of names to come in methods_data, an
    // entry with kManagerMethods and methodName belongs here too.
    const struct {
        QStringList expected;
        QSet<QString> toCome;
        QString (*nameOf)(const QString&);
    } lists[] = {
        { rows(kVehicleProperties), QSet<QString>(), propertyName },
        { rows(kVehicleMethods), names(kVehicleMethodsToCome), methodName },
        { rows(kManagerProperties), QSet<QString>(), propertyName },
    };
    for (const auto& list : lists) {
        QSet<QString> named;
        for (const QString& row : list.expected) {
            // The raw rows are used here, not the canonical ones that methods() compares. That is
            // enough, since only the names matter and methodName reads them from the raw form just
            // as well.
            named.insert(list.nameOf(row));
        }
        for (const QString& name : list.toCome) {
            // A listed name that matches no row has no effect in expectedRows, so nothing there
            // would reveal it. The check needs no meta-object: it holds the two tables against
            // each other and gives the same result whether or not the class declares the slot yet.
            // The message is the unmatched name.
            QVERIFY2(named.contains(name), qPrintable(name));
        }
    }
}

// Runs the tests under a QCoreApplication, without a GUI, which is enough because only static
// meta-objects are read. The .moc include that follows is needed because the Q_OBJECT class is
// defined in a .cpp file: it brings in the generated meta-object code, without which the program
// would not link.
QTEST_GUILESS_MAIN(VehicleInterfaceTest)
#include "tst_VehicleInterface.moc"
