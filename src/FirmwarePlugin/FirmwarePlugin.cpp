/*
 * Supplies the fallback behaviour a vehicle gets wherever its firmware-specific plugin overrides
 * nothing. Guided commands are refused with a message to the user, and many lookups return an
 * empty value, NaN, null or zero. Mode changes and arming run through one timer-driven helper that
 * repeats the request and reports the result through a callback, at once or later, so callers
 * carry on from that callback and not from the return. Indicator and camera lists are filled on
 * first request and handed out by reference. Version checks take numbers or a dotted string and
 * end in one plain comparison function.
 */
#include "FirmwarePlugin.h"

#include "OrvCameraControl.h"
#include "OrvCameraManager.h"

#include <QTimer>
#include <QUrl>

#include "GCSMotionReport.h"
#include "CameraMetaData.h"
#include "GenericAutoPilotPlugin.h"
#include "MAVLinkProtocol.h"
#include "RemoteIDManager.h"
#include "OrvMAVLink.h"
#include "Vehicle.h"
#include "VehicleHost.h"

#include <cmath>
#include <limits>
#include <memory>

ORV_LOGGING_CATEGORY(FirmwarePluginLog, "FirmwarePluginLog")

const QString FirmwarePlugin::guidedModeNotSupportedText = QStringLiteral("Guided mode not supported by Vehicle.");

namespace {

// Requests, then checks every 100 ms until reached() holds or the attempts are used up.
// The checking timer is a child of the vehicle by that name while the requests go on.
void validateOnTimer(Vehicle* vehicle, const QString& name, int checksPerAttempt, std::function<bool()> reached,
                     std::function<void()> request, std::function<void(bool)> done)
{
    // The wait for each request is checksPerAttempt times 100 ms, and three requests go out at
    // most. With 13 checks that is 1.3 s each and about 3.9 s until failure is reported.
    constexpr int kAttempts = 3;
    // When the state already holds, nothing is sent and done runs before this function returns;
    // otherwise done runs later from the timer, so callers must cope with both.
    if (reached()) {
        if (done) {
            done(true);
        }
        return;
    }
    // As a child of the vehicle the timer dies with it, and the lambdas holding the raw vehicle
    // pointer are then not called again. In that case done is not called at all.
    auto* timer = new QTimer(vehicle);
    timer->setObjectName(name);
    timer->setInterval(100);
    // The counters live on the heap because the timeout lambda captures by value and its copies
    // are const; through the shared pointers it can still change them from tick to tick.
    auto attempt = std::make_shared<int>(1);
    auto checks = std::make_shared<int>(0);
    // Stopping comes first, as deleteLater only takes effect back in the event loop and done may
    // take a while or run a loop of its own. A direct delete would destroy the timer while its own
    // signal is being handled.
    auto finish = [timer, done](bool success) {
        timer->stop();
        timer->deleteLater();
        if (done) {
            done(success);
        }
    };
    QObject::connect(timer, &QTimer::timeout, timer, [=]() {
        // The state is tested before the tick is counted, so a vehicle that gets there on the very
        // last tick still counts as a success.
        if (reached()) {
            finish(true);
            return;
        }
        // The current request has used up its wait at this tick. With 13 checks, ticks 13 and 26
        // repeat the request and tick 39 reports failure.
        if (++*checks >= checksPerAttempt) {
            if (*attempt >= kAttempts) {
                finish(false);
                return;
            }
            // Another station took control meanwhile: an observer asks the vehicle nothing.
            if (!vehicleHost()->isGroundStationController()) {
                qCDebug(FirmwarePluginLog) << "not asked again: this station no longer controls the vehicle";
                finish(false);
                return;
            }
            ++*attempt;
            *checks = 0;
            request();
        }
    });
    request();
    timer->start();
}

} // namespace

// flightMode must be spelled exactly as the vehicle reports it, since success is a string match
// against vehicle->flightMode(). The lambdas hold copies of the name because they outlive this
// call.
void FirmwarePlugin::_setFlightModeAndValidate(Vehicle* vehicle, const QString& flightMode, std::function<void(bool)> done)
{
    if (!vehicle) {
        if (done) {
            done(false);
        }
        return;
    }
    validateOnTimer(vehicle, QStringLiteral("flightModeValidation"), 13,
                    [vehicle, flightMode]() { return vehicle->flightMode() == flightMode; },
                    [vehicle, flightMode]() { vehicle->setFlightMode(flightMode); },
                    std::move(done));
}

// Arming gets 30 checks of 100 ms per request, so a vehicle that never arms is reported as failed
// after about 9 s. A null vehicle gets done(false) at once.
void FirmwarePlugin::_armVehicleAndValidate(Vehicle* vehicle, std::function<void(bool)> done)
{
    if (!vehicle) {
        if (done) {
            done(false);
        }
        return;
    }
    validateOnTimer(vehicle, QStringLiteral("armingValidation"), 30,
                    [vehicle]() { return vehicle->armed(); },
                    [vehicle]() { vehicle->setArmed(true); },
                    std::move(done));
}

// Only tells the user; nothing goes to the vehicle. An override that calls the base version of a
// guided command would bring up this message too.
void FirmwarePlugin::_guidedModeNotSupported() const
{
    vehicleHost()->showAppMessage(guidedModeNotSupportedText);
}

AutoPilotPlugin* FirmwarePlugin::autopilotPlugin(Vehicle* vehicle)
{
    return new GenericAutoPilotPlugin(vehicle, vehicle);
}

void FirmwarePlugin::initializeVehicle(Vehicle* vehicle)
{
    Q_UNUSED(vehicle)
}

bool FirmwarePlugin::isCapable(const Vehicle* vehicle, FirmwareCapabilities capabilities)
{
    Q_UNUSED(vehicle)
    Q_UNUSED(capabilities)
    return false;
}

QStringList FirmwarePlugin::joystickFlightModes(Vehicle* vehicle)
{
    Q_UNUSED(vehicle)
    return QStringList();
}

bool FirmwarePlugin::isGuidedMode(const Vehicle* vehicle) const
{
    Q_UNUSED(vehicle)
    return false;
}

// The guided commands below are refused: the user sees the message, and the functions with a
// result return false. setGuidedMode and startMission return nothing, so their callers learn of
// the refusal only through that message.
void FirmwarePlugin::setGuidedMode(Vehicle*, bool)                              { _guidedModeNotSupported(); }
bool FirmwarePlugin::guidedModeRTL(Vehicle*, bool)                              { _guidedModeNotSupported(); return false; }
bool FirmwarePlugin::guidedModeLand(Vehicle*)                                   { _guidedModeNotSupported(); return false; }
bool FirmwarePlugin::guidedModeTakeoff(Vehicle*, double, double, double)        { _guidedModeNotSupported(); return false; }
bool FirmwarePlugin::guidedModeVtolTakeoff(Vehicle*, double, double, double)    { _guidedModeNotSupported(); return false; }
void FirmwarePlugin::startMission(Vehicle*)                                     { _guidedModeNotSupported(); }
bool FirmwarePlugin::guidedModeGotoLocation(Vehicle*, const QGeoCoordinate&)    { _guidedModeNotSupported(); return false; }
bool FirmwarePlugin::pauseVehicle(Vehicle*)                                     { _guidedModeNotSupported(); return false; }
bool FirmwarePlugin::guidedModeChangeAltitude(Vehicle*, double)                 { _guidedModeNotSupported(); return false; }
bool FirmwarePlugin::guidedModeChangeGroundSpeed(Vehicle*, double)              { _guidedModeNotSupported(); return false; }
bool FirmwarePlugin::guidedModeChangeEquivalentAirspeed(Vehicle*, double)       { _guidedModeNotSupported(); return false; }

double FirmwarePlugin::minimumTakeoffAltitude(Vehicle*)             { return 10.0; }
// NaN stands for no known limit. Every <, > or == test against it is false, so a caller has to use
// std::isnan or ask the matching availability function first; a plain speed > limit would never
// trigger.
double FirmwarePlugin::maximumHorizontalSpeedMultirotor(Vehicle*)   { return std::numeric_limits<double>::quiet_NaN(); }
double FirmwarePlugin::maximumHorizontalSpeedBoat(Vehicle*)         { return 10.0; }
double FirmwarePlugin::minimumHorizontalSpeedBoat(Vehicle*)         { return 2.5; }
double FirmwarePlugin::maximumEquivalentAirspeed(Vehicle*)          { return std::numeric_limits<double>::quiet_NaN(); }
double FirmwarePlugin::minimumEquivalentAirspeed(Vehicle*)          { return std::numeric_limits<double>::quiet_NaN(); }
bool FirmwarePlugin::multicopterSpeedLimitsAvailable(Vehicle*)      { return false; }
bool FirmwarePlugin::boatSpeedLimitsAvailable(Vehicle*)             { return false; }
bool FirmwarePlugin::fixedWingAirSpeedLimitsAvailable(Vehicle*)     { return false; }
int FirmwarePlugin::remapParamNameHigestMinorVersionNumber(int) const { return 0; }
bool FirmwarePlugin::multiRotorCoaxialMotors(Vehicle*)              { return false; }
bool FirmwarePlugin::multiRotorXConfig(Vehicle*)                    { return false; }
QString FirmwarePlugin::offlineEditingParamFile(Vehicle*)           { return QString(); }
QString FirmwarePlugin::brandImageIndoor(const Vehicle*) const      { return QString(); }
QString FirmwarePlugin::brandImageOutdoor(const Vehicle*) const     { return QString(); }
QString FirmwarePlugin::vehicleImageOpaque(const Vehicle*) const    { return QStringLiteral("/images/vehicleArrowOpaque.svg"); }
QString FirmwarePlugin::vehicleImageOutline(const Vehicle*) const   { return QStringLiteral("/images/vehicleArrowOutline.svg"); }
QString FirmwarePlugin::vehicleImageCompass(const Vehicle*) const   { return QStringLiteral("/images/compassInstrumentArrow.svg"); }
QString FirmwarePlugin::vehicleImageRawGPSResource() const          { return QStringLiteral("/images/vehicleArrowGray.svg"); }
QString FirmwarePlugin::vehicleImageAGPResource() const             { return QStringLiteral("/images/vehicleArrowPurple.svg"); }
QString FirmwarePlugin::getVersionParam()                           { return QString(); }
QList<MAV_CMD> FirmwarePlugin::supportedMissionCommands()           { return QList<MAV_CMD>(); }
// Forwards to the overload without a vehicle through a virtual call, so a subclass that overrides
// only that one changes the answer of both.
QList<MAV_CMD> FirmwarePlugin::supportedMissionCommands(const Vehicle*) { return supportedMissionCommands(); }
QMap<QString, FactGroup*>* FirmwarePlugin::factGroups()             { return nullptr; }

// Only a multirotor is taken not to turn towards the next waypoint; other types, and a null
// vehicle, give true.
bool FirmwarePlugin::vehicleYawsToNextWaypointInMission(const Vehicle* vehicle) const
{
    return !(vehicle && vehicle->multiRotor());
}

QString FirmwarePlugin::autoDisarmParameter(Vehicle*)               { return QString(); }

bool FirmwarePlugin::isVtol(const Vehicle* vehicle) const
{
    if (!vehicle) {
        return false;
    }
    const int type = vehicle->vehicleType();
    // Relies on the VTOL types forming one unbroken run in MAV_TYPE, both ends included:
    // MAV_TYPE_VTOL_TAILSITTER_QUADROTOR (20) falls within 19 to 25, MAV_TYPE_QUADROTOR (2) does
    // not.
    return type >= MAV_TYPE_VTOL_TAILSITTER_DUOROTOR && type <= MAV_TYPE_VTOL_RESERVED5;
}

uint32_t FirmwarePlugin::highLatencyCustomModeTo32Bits(uint16_t hlCustomMode)
{
    // Widens the number unchanged: 4 stays 4. A firmware that keeps its mode in other bits of the
    // 32-bit value has to override this to move them back into place.
    return static_cast<uint32_t>(hlCustomMode);
}

const FirmwarePlugin::RemapParamNameMajorVersionMap_t& FirmwarePlugin::paramNameRemapMajorVersionMap() const
{
    // The function returns a reference, so the empty map must outlive the call; the static gives
    // callers one lasting object.
    static const RemapParamNameMajorVersionMap_t empty;
    return empty;
}

QStringList FirmwarePlugin::flightModes(Vehicle*)                   { return QStringList(); }

QString FirmwarePlugin::flightMode(uint8_t baseMode, uint32_t customMode) const
{
    // The order of the tests matters: zero has no bits to name, and with the custom flag set the
    // mode lies in customMode, so the other bits are not looked at. A customMode of 65536 then
    // reads as Custom:0x10000.
    if (baseMode == 0) {
        return QStringLiteral("PreFlight");
    }
    if (baseMode & MAV_MODE_FLAG_CUSTOM_MODE_ENABLED) {
        return QStringLiteral("Custom:0x%1").arg(customMode, 0, 16);
    }

    struct Bit2Name {
        uint8_t     bit;
        const char* name;
    };
    static const Bit2Name rgBit2Name[] = {
        { MAV_MODE_FLAG_MANUAL_INPUT_ENABLED,   "Manual" },
        { MAV_MODE_FLAG_STABILIZE_ENABLED,      "Stabilize" },
        { MAV_MODE_FLAG_GUIDED_ENABLED,         "Guided" },
        { MAV_MODE_FLAG_AUTO_ENABLED,           "Auto" },
        { MAV_MODE_FLAG_TEST_ENABLED,           "Test" },
    };
    // Names are joined in table order. A base mode of 208 (armed 128, manual 64, stabilize 16)
    // gives "Manual Stabilize"; the armed bit has no entry, so 128 alone gives an empty string.
    QStringList names;
    for (const Bit2Name& entry : rgBit2Name) {
        if (baseMode & entry.bit) {
            names << QString::fromLatin1(entry.name);
        }
    }
    return names.join(QLatin1Char(' '));
}

bool FirmwarePlugin::setFlightMode(const QString& flightMode, uint8_t* baseMode, uint32_t* customMode)
{
    Q_UNUSED(flightMode)
    Q_UNUSED(baseMode)
    Q_UNUSED(customMode)
    qWarning() << "FirmwarePlugin::setFlightMode called on base class, not supported";
    // baseMode and customMode are left as they were, so a caller may use them only after a true
    // result.
    return false;
}

int FirmwarePlugin::defaultJoystickTXMode()                 { return 2; }
bool FirmwarePlugin::supportsThrottleModeCenterZero()       { return true; }
bool FirmwarePlugin::supportsNegativeThrust(Vehicle*)       { return false; }
bool FirmwarePlugin::supportsRadio()                        { return true; }
bool FirmwarePlugin::supportsJSButton()                     { return false; }
bool FirmwarePlugin::supportsMotorInterference()            { return true; }

bool FirmwarePlugin::adjustIncomingMavlinkMessage(Vehicle*, mavlink_message_t*)
{
    return true;
}

void FirmwarePlugin::adjustOutgoingMavlinkMessageThreadSafe(Vehicle*, LinkInterface*, mavlink_message_t*)
{
}

bool FirmwarePlugin::sendHomePositionToVehicle()            { return false; }

void FirmwarePlugin::sendGCSMotionReport(Vehicle* vehicle, const GCSMotionReport& motionReport, uint8_t estimationCapabilities)
{
    // A null vehicle leaves both pointers null, so the one test below covers it as well as a
    // vehicle with no protocol or no link. The report is then dropped without a message.
    MAVLinkProtocol* protocol = vehicle ? vehicle->mavlinkProtocol() : nullptr;
    LinkInterface* link = vehicle ? vehicle->priorityLink() : nullptr;
    if (!protocol || !link) {
        return;
    }
    // The braces zero the whole struct, so fields not filled below, such as acceleration and
    // attitude, go out as zeros instead of stack contents.
    mavlink_follow_target_t follow{};
    follow.timestamp = static_cast<uint64_t>(vehicleHost()->millisecondsSinceStart());
    follow.est_capabilities = estimationCapabilities;
    follow.lat = motionReport.lat_int;
    follow.lon = motionReport.lon_int;
    follow.alt = static_cast<float>(motionReport.altMetersAMSL);
    follow.vel[0] = static_cast<float>(motionReport.vxMetersPerSec);
    follow.vel[1] = static_cast<float>(motionReport.vyMetersPerSec);
    follow.vel[2] = 0;
    follow.position_cov[0] = static_cast<float>(motionReport.pos_std_dev[0]);
    follow.position_cov[2] = static_cast<float>(motionReport.pos_std_dev[2]);

    mavlink_message_t message;
    // The message is packed for the channel of the same link it is sent on, as MAVLink keeps its
    // sequence number and signing state per channel.
    mavlink_msg_follow_target_encode_chan(static_cast<uint8_t>(protocol->getSystemId()), MAVLinkProtocol::kGcsComponentId,
                                          link->mavlinkChannel(), &message, &follow);
    protocol->sendMessageOnLink(link, message, static_cast<uint8_t>(vehicle->id()));
}

RemoteIDManager* FirmwarePlugin::createRemoteIDManager(Vehicle* vehicle)
{
    return new RemoteIDManager(vehicle, vehicle);
}

void FirmwarePlugin::_getParameterMetaDataVersionInfo(const QString&, int& majorVersion, int& minorVersion)
{
    majorVersion = -1;
    minorVersion = -1;
}

QString FirmwarePlugin::_internalParameterMetaDataFile(Vehicle*)    { return QString(); }
QObject* FirmwarePlugin::_loadParameterMetaData(const QString&)     { return nullptr; }

FactMetaData* FirmwarePlugin::_getMetaDataForFact(QObject*, const QString&, FactMetaData::ValueType_t, MAV_TYPE)
{
    return nullptr;
}

void FirmwarePlugin::addMetaDataToFact(QObject*, Fact*, MAV_TYPE)
{
}

QString FirmwarePlugin::missionCommandOverrides(MAV_TYPE vehicleType) const
{
    // One representative type per vehicle class is listed. A MAV_TYPE_HEXAROTOR or another VTOL
    // type ends in the default branch with a warning and an empty path, so callers must first
    // reduce the type to its class.
    switch (vehicleType) {
    case MAV_TYPE_GENERIC:          return QStringLiteral(":/json/MavCmdInfoCommon.json");
    case MAV_TYPE_FIXED_WING:       return QStringLiteral(":/json/MavCmdInfoFixedWing.json");
    case MAV_TYPE_QUADROTOR:        return QStringLiteral(":/json/MavCmdInfoMultiRotor.json");
    case MAV_TYPE_GROUND_ROVER:     return QStringLiteral(":/json/MavCmdInfoRover.json");
    case MAV_TYPE_SURFACE_BOAT:     return QStringLiteral(":/json/MavCmdInfoBoat.json");
    case MAV_TYPE_SUBMARINE:        return QStringLiteral(":/json/MavCmdInfoSub.json");
    case MAV_TYPE_VTOL_TAILSITTER_QUADROTOR: return QStringLiteral(":/json/MavCmdInfoVTOL.json");
    default:
        qWarning() << "FirmwarePlugin::missionCommandOverrides called with bad MAV_TYPE:" << static_cast<int>(vehicleType);
        return QString();
    }
}

const QVariantList& FirmwarePlugin::toolIndicators(const Vehicle*)
{
    // An empty list means not built yet: the entries are added on the first call, and later calls
    // return the same member. The reference is to that member, so it must not be kept longer than
    // the plugin.
    if (_toolIndicatorList.isEmpty()) {
        static const char* const urls[] = {
            "qrc:/toolbar/MessageIndicator.qml",
            "qrc:/toolbar/GPSIndicator.qml",
            "qrc:/toolbar/TelemetryRSSIIndicator.qml",
            "qrc:/toolbar/RCRSSIIndicator.qml",
            "qrc:/toolbar/BatteryIndicator.qml",
        };
        for (const char* url : urls) {
            _toolIndicatorList.append(QVariant::fromValue(QUrl::fromUserInput(QString::fromLatin1(url))));
        }
    }
    return _toolIndicatorList;
}

// A static member, so plugin objects share one list: whichever is asked first fills it for the
// others.
QVariantList FirmwarePlugin::_cameraList;

const QVariantList& FirmwarePlugin::cameraList(const Vehicle*)
{
    if (_cameraList.isEmpty()) {
        static const CameraMetaDataRow rows[] = {
            { QT_TR_NOOP("Canon S100 PowerShot"),          7.6,     5.7,     4000, 3000, 5.2,  true, false, 0 },
            { QT_TR_NOOP("Canon EOS-M 22mm"),              22.3,    14.9,    5184, 3456, 22,   true, false, 0 },
            { QT_TR_NOOP("Canon G9 X PowerShot"),          13.2,    8.8,     5488, 3680, 10.2, true, false, 0 },
            { QT_TR_NOOP("Canon SX260 HS PowerShot"),      6.17,    4.55,    4000, 3000, 4.5,  true, false, 0 },
            { QT_TR_NOOP("GoPro Hero 4"),                  6.17,    4.55,    4000, 3000, 2.98, true, false, 0 },
            { QT_TR_NOOP("Parrot Sequioa RGB"),            6.17,    4.63,    4608, 3456, 4.9,  true, false, 1 },
            { QT_TR_NOOP("Parrot Sequioa Monochrome"),     4.8,     3.6,     1280, 960,  4,    true, false, 0.8 },
            { QT_TR_NOOP("RedEdge"),                       4.8,     3.6,     1280, 960,  5.5,  true, false, 0 },
            { QT_TR_NOOP("Ricoh GR II"),                   23.7,    15.7,    4928, 3264, 18.3, true, false, 0 },
            { QT_TR_NOOP("Sentera Double 4K Sensor"),      6.2,     4.65,    4000, 3000, 5.4,  true, false, 0 },
            { QT_TR_NOOP("Sentera NDVI Single Sensor"),    4.68,    3.56,    1248, 952,  4.14, true, false, 0 },
            { QT_TR_NOOP("Sony a6000 16mm"),               23.5,    15.6,    6000, 4000, 16,   true, false, 2 },
            { QT_TR_NOOP("Sony a6300 Zeiss 21mm f/2.8"),   23.5,    15.6,    6000, 4000, 21,   true, true,  2 },
            { QT_TR_NOOP("Sony a6300 Sony 28mm f/2.0"),    23.5,    15.6,    6000, 4000, 28,   true, true,  2 },
            { QT_TR_NOOP("Sony a7R II Zeiss 21mm f/2.8"),  35.814,  23.876,  7952, 5304, 21,   true, true,  2 },
            { QT_TR_NOOP("Sony a7R II Sony 28mm f/2.0"),   35.814,  23.876,  7952, 5304, 28,   true, true,  2 },
            { QT_TR_NOOP("Sony DSC-QX30U @ 4.3mm f/3.5"),  7.82,    5.865,   5184, 3888, 4.3,  true, false, 2 },
            { QT_TR_NOOP("Sony DSC-RX0"),                  13.2,    8.8,     4800, 3200, 7.7,  true, false, 0 },
            { QT_TR_NOOP("Sony ILCE-QX1"),                 23.2,    15.4,    5456, 3632, 16,   true, false, 0 },
            { QT_TR_NOOP("Sony NEX-5R 20mm"),              23.2,    15.4,    4912, 3264, 20,   true, false, 1 },
            { QT_TR_NOOP("Sony RX100 II 28mm"),            13.2,    8.8,     5472, 3648, 10.4, true, false, 0 },
            { QT_TR_NOOP("Yuneec CGOET"),                  5.6405,  3.1813,  1920, 1080, 3.5,  true, true,  1.3 },
            { QT_TR_NOOP("Yuneec E10T"),                   5.6405,  3.1813,  1920, 1080, 23,   true, true,  1.3 },
            { QT_TR_NOOP("Yuneec E50"),                    6.2372,  4.7058,  4000, 3000, 7.2,  true, true,  1.3 },
            { QT_TR_NOOP("Yuneec E90"),                    13.3056, 8.656,   5472, 3648, 8.29, true, true,  1.3 },
            { QT_TR_NOOP("Flir Duo R"),                    160,     120,     1920, 1080, 1.9,  true, true,  0 },
        };
        // The row count follows from the array size, so a new camera needs only a new row. That
        // works only while rows is a true array and not a pointer.
        appendCameraMetaData(_cameraList, rows, sizeof(rows) / sizeof(rows[0]), "FirmwarePlugin", this);
    }
    return _cameraList;
}

const QVariantList& FirmwarePlugin::modeIndicators(const Vehicle*)
{
    if (_modeIndicatorList.isEmpty()) {
        static const char* const urls[] = {
            "qrc:/toolbar/ROIIndicator.qml",
            "qrc:/toolbar/ArmedIndicator.qml",
            "qrc:/toolbar/ModeIndicator.qml",
            "qrc:/toolbar/VTOLModeIndicator.qml",
            "qrc:/toolbar/MultiVehicleSelector.qml",
            "qrc:/toolbar/LinkIndicator.qml",
        };
        for (const char* url : urls) {
            _modeIndicatorList.append(QVariant::fromValue(QUrl::fromUserInput(QString::fromLatin1(url))));
        }
    }
    return _modeIndicatorList;
}

void FirmwarePlugin::batteryConsumptionData(Vehicle*, int& mAhBattery, double& hoverAmps, double& cruiseAmps) const
{
    // Zeroes the outputs so that callers do not read values left over from before; zero here means
    // no consumption data.
    mAhBattery = 0;
    hoverAmps = 0;
    cruiseAmps = 0;
}

void FirmwarePlugin::predictDubinsPath(Vehicle*, QList<MissionItem*>&, QVariantList&, QByteArray&)
{
    // Nothing but the log line happens: path and jsonData stay as the caller passed them, and the
    // mission prediction below treats its outputs the same way.
    qCWarning(FirmwarePluginLog) << "Error - calling an unimplemented function";
}

void FirmwarePlugin::predictMissionFromWaypoints(Vehicle*, QList<MissionItem*>&, QVariantList&, float&, QVector<inter_waypoint_data_s>&)
{
    qCWarning(FirmwarePluginLog) << "Error - calling an unimplemented function";
}

bool FirmwarePlugin::hasGimbal(Vehicle*, bool& rollSupported, bool& pitchSupported, bool& yawSupported)
{
    rollSupported = false;
    pitchSupported = false;
    yawSupported = false;
    return false;
}

OrvCameraManager* FirmwarePlugin::createCameraManager(Vehicle* vehicle)
{
    return new OrvCameraManager(vehicle);
}

OrvCameraControl* FirmwarePlugin::createCameraControl(const mavlink_camera_information_t* info, Vehicle* vehicle, int compID, QObject* parent)
{
    return new OrvCameraControl(info, vehicle, compID, parent);
}

void FirmwarePlugin::adjustMetaData(MAV_TYPE, FactMetaData*)
{
}

QString FirmwarePlugin::_getLatestVersionFileUrl(Vehicle*)  { return QString(); }
QString FirmwarePlugin::_versionRegex()                     { return QString(); }

int firmwareVersionCompare(int vehicleMajor, int vehicleMinor, int vehiclePatch, int major, int minor, int patch)
{
    if (vehicleMajor == major && vehicleMinor == minor) {
        if (vehiclePatch == patch) {
            return 0;
        }
        return vehiclePatch > patch ? 1 : -1;
    }
    // Reached only when major or minor differ. The minor number counts only with equal majors,
    // otherwise 1.14 would pass for newer than 2.0.
    if (vehicleMajor > major || (vehicleMajor == major && vehicleMinor > minor)) {
        return 1;
    }
    return -1;
}

int FirmwarePlugin::versionCompare(Vehicle* vehicle, int major, int minor, int patch)
{
    return firmwareVersionCompare(vehicle->firmwareMajorVersion(), vehicle->firmwareMinorVersion(),
                                  vehicle->firmwarePatchVersion(), major, minor, patch);
}

int FirmwarePlugin::versionCompare(Vehicle* vehicle, QString& compare)
{
    const QStringList parts = compare.split(QLatin1Char('.'));
    // Exactly three parts are required, so "1.12" is rejected. The -1 returned then is the same
    // value as for older firmware; only the log tells the two apart.
    if (parts.count() != 3) {
        qCWarning(FirmwarePluginLog) << "Error parsing version number: wrong format";
        return -1;
    }
    // toInt gives 0 for text that is no number, so "1.x.3" is compared as 1.0.3.
    return versionCompare(vehicle, parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
}
