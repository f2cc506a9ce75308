// The gimbal manager's construction and its receiving side: gimbal managers of the
// vehicle, their identity and firmware version, and the gimbal's orientation.

#include "GimbalManager.h"

#include "AppSettings.h"
#include "FocusPoint.h"
#include "MAVLinkProtocol.h"
#include "Utility/SoftwareInfo.h"
#include "Vehicle.h"
#include "VehicleHost.h"

#include <QtMath>

#include <cmath>
#include <cstring>

ORV_LOGGING_CATEGORY(GimbalManagerLog, "GimbalManagerLog")

namespace {

constexpr double kOrientationChangeDegrees = 0.05;
constexpr double kQuaternionTolerance = 1e-6;
constexpr double kRadiansToDegrees = 57.29578;

// A fixed-size MAVLink text: Latin-1 up to its first NUL, at most its field size.
QString mavlinkText(const char* text, size_t size)
{
    // strnlen is needed because a MAVLink text that fills its field has no closing NUL.
    return QString::fromLatin1(text, static_cast<int>(strnlen(text, size)));
}

// Yaw-pitch-roll (Z-Y-X) composition with half angles in single precision.
GimbalManager::Orientation eulerToQuaternion(double roll, double pitch, double yaw)
{
    // The angles are in radians. A yaw of 90 degrees alone gives cy = sy = 0.707 and so the
    // quaternion (0.707, 0, 0, 0.707).
    const float cr = std::cos(static_cast<float>(roll) / 2.0f);
    const float sr = std::sin(static_cast<float>(roll) / 2.0f);
    const float cp = std::cos(static_cast<float>(pitch) / 2.0f);
    const float sp = std::sin(static_cast<float>(pitch) / 2.0f);
    const float cy = std::cos(static_cast<float>(yaw) / 2.0f);
    const float sy = std::sin(static_cast<float>(yaw) / 2.0f);
    return { cr * cp * cy + sr * sp * sy, sr * cp * cy - cr * sp * sy, cr * sp * cy + sr * cp * sy, cr * cp * sy - sr * sp * cy };
}

} // namespace

const QMap<QString, QString>& GimbalManager::versionGimbalMap()
{
    static const QMap<QString, QString> map {
        { QStringLiteral("Tessaryn"),   QStringLiteral("2.0.0") },
        { QStringLiteral("K5V2"),       QStringLiteral("1.7.1") },
        { QStringLiteral("Dolvek Duo"), QStringLiteral("1.7.1") },
        { QStringLiteral("ZQM-TS4"),    QStringLiteral("2.0.1") },
    };
    return map;
}

GimbalManager::GimbalManager(Vehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _protocol(vehicleMavlinkProtocol())
    , _firmwareVersion(QStringLiteral("Unknown"))
    , _vendor(QStringLiteral("Unknown"))
    , _model(QStringLiteral("Unknown"))
    , _cfovAzimuth(qQNaN())
    , _cfovDistance(qQNaN())
{
    qRegisterMetaType<GimbalManager*>("GimbalManager*");
    qRegisterMetaType<FocusPoint*>("FocusPoint*");
    qRegisterMetaType<QList<double>>();
    // A QElapsedTimer has no valid elapsed time until it is started.
    _throttle.start();
    _lastNudgeMsecs = QDateTime::currentMSecsSinceEpoch();

    _spiTimer.setSingleShot(true);
    _cfovTimer.setInterval(kCfovIntervalMsecs);

    connect(vehicle, &Vehicle::mavlinkMessageReceived, this, &GimbalManager::handleMavlinkMessages);
    // Without a protocol the manager still receives messages; it just hears no command results.
    if (_protocol) {
        connect(_protocol, &MAVLinkProtocol::mavCommandResult, this, &GimbalManager::_mavCommandResult);
    }
    connect(&_spiTimer, &QTimer::timeout, this, &GimbalManager::_spiTimeout);
    connect(&_imageTerrainIntersection, &TerrainIntersection::resultChanged, this, &GimbalManager::_onRoiCoordinateFromImageComputed);
    connect(&_cfovTerrainIntersection, &TerrainIntersection::resultChanged, this, &GimbalManager::_onCfovCoordinateComputed);

    // The change signal is connected and the current value then applied once, because a switch
    // that is already on sends no change.
    if (AppSettings* settings = vehicleHost()->appSettings()) {
        connect(settings->showCameraProjection(), &Fact::rawValueChanged, this,
                [this](const QVariant& value) { _applyCfovSwitch(value.toBool()); });
        _applyCfovSwitch(settings->showCameraProjection()->rawValue().toBool());
    }

    // Read once for the present role, then kept current by the callback below.
    _isController = vehicleHost()->isGroundStationController();
    vehicleHost()->connectGroundStationControllerChanged(this, [this](bool isController) { _isController = isController; });

    // Made last, so that the focus point is handed a manager whose state and connections are
    // complete.
    _focusPoint = new FocusPoint(this);
    _focusPoint->setGimbalManager(this);
}

GimbalManager::~GimbalManager() = default;

std::optional<GimbalManager::Orientation> GimbalManager::absoluteOrientation() const
{
    if (!_absoluteOrientationValid) {
        return std::nullopt;
    }
    return _absoluteOrientation;
}

void GimbalManager::handleMavlinkMessages(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_HEARTBEAT:
        _handleHeartbeat(message);
        break;
    case MAVLINK_MSG_ID_MOUNT_ORIENTATION:
        _handleMountOrientation(message);
        break;
    case MAVLINK_MSG_ID_CAMERA_TRACKING_GEO_STATUS:
        _handleTrackingGeoStatus(message);
        break;
    case MAVLINK_MSG_ID_GIMBAL_MANAGER_INFORMATION:
        _handleGimbalManagerInformation(message);
        break;
    case MAVLINK_MSG_ID_GIMBAL_MANAGER_STATUS:
        _handleGimbalManagerStatus(message);
        break;
    case MAVLINK_MSG_ID_GIMBAL_DEVICE_INFORMATION:
        _handleGimbalDeviceInformation(message);
        break;
    case MAVLINK_MSG_ID_GIMBAL_DEVICE_ATTITUDE_STATUS:
        _handleGimbalDeviceAttitudeStatus(message);
        break;
    default:
        break;
    }
}

void GimbalManager::_removeStaleDevices()
{
    // Records live as long as the manager: nothing to remove.
}

void GimbalManager::_onTrackingActiveChanged()
{
    // The tracking flag is kept for the camera's system modes; nothing here follows it.
}

void GimbalManager::setTrackingActive(bool active)
{
    if (_trackingActive != active) {
        _trackingActive = active;
        emit trackingActiveChanged();
    }
}

// ---- gimbal managers and their records ----

void GimbalManager::_handleHeartbeat(const mavlink_message_t& message)
{
    mavlink_heartbeat_t heartbeat;
    mavlink_msg_heartbeat_decode(&message, &heartbeat);
    // Other components of the vehicle send heartbeats too; only those of type gimbal count here.
    if (heartbeat.type != MAV_TYPE_GIMBAL) {
        return;
    }
    bool known = false;
    for (const GimbalDeviceInformation* device : qAsConst(_devices)) {
        // A manager can run on another component than its gimbal. If the autopilot, component 1,
        // manages gimbal 154, the record's key is 1, but the gimbal's own heartbeat comes from
        // 154. Without the second test that gimbal would look new at every heartbeat.
        if (device->componentId() == message.compid || device->gimbalDeviceId() == message.compid) {
            known = true;
            break;
        }
    }
    if (!known) {
        qCDebug(GimbalManagerLog) << "GimbalManager: new gimbal detected with component id" << message.compid;
        // No record is made here. It appears when the manager answers, so each heartbeat of an
        // unknown gimbal asks again until then, which also covers a lost request.
        _requestGimbalManagerInformation(message.compid);
    }
    // Heartbeats repeat the request until an answer has gone through the version check. The flag
    // starts out true, so this also fetches the identity the first time.
    if (_versionCheckPending) {
        _requestGimbalDeviceInformation(message.compid);
    }
}

GimbalDeviceInformation* GimbalManager::_addGimbalDeviceInformation(uint8_t componentId, uint8_t gimbalDeviceId)
{
    // There is one record per component id. A later call with another gimbalDeviceId returns the
    // first record with its id unchanged.
    auto existing = _devices.constFind(componentId);
    if (existing != _devices.constEnd()) {
        return existing.value();
    }
    qCDebug(GimbalManagerLog) << "Adding new device with component id" << componentId << "and gimbal device id" << gimbalDeviceId;
    auto* device = new GimbalDeviceInformation(componentId, gimbalDeviceId, this);
    _devices.insert(componentId, device);
    // Despite the signal's name, the record's periodic request leads to the manager information.
    // The device information is asked for once, right below, and after that by heartbeats.
    connect(device, &GimbalDeviceInformation::requestGimbalDeviceInformation, this,
            &GimbalManager::_requestGimbalManagerInformation, Qt::UniqueConnection);
    _requestGimbalDeviceInformation(componentId);
    return device;
}

void GimbalManager::_requestMessage(int componentId, int messageId)
{
    if (!_vehicle) {
        return;
    }
    MAVLinkProtocol::CommandPayload request(_vehicle->id(), componentId, _vehicle->priorityLink(), MAV_CMD_REQUEST_MESSAGE);
    // MAV_CMD_REQUEST_MESSAGE carries the message id in a float parameter. MAVLink 2 ids have 24
    // bits, which a float holds exactly.
    request.param1 = static_cast<float>(messageId);
    _vehicle->sendMavCommand(request);
}

void GimbalManager::_requestGimbalManagerInformation(int componentId)
{
    if (!_vehicle) {
        return;
    }
    qCDebug(GimbalManagerLog) << "Requesting gimbal manager information for component id" << componentId;
    _requestMessage(componentId, MAVLINK_MSG_ID_GIMBAL_MANAGER_INFORMATION);
}

void GimbalManager::_requestGimbalDeviceInformation(int componentId)
{
    if (!_vehicle) {
        return;
    }
    qCDebug(GimbalManagerLog) << "Requesting gimbal device information for component id" << componentId;
    _requestMessage(componentId, MAVLINK_MSG_ID_GIMBAL_DEVICE_INFORMATION);
}

void GimbalManager::_handleGimbalManagerInformation(const mavlink_message_t& message)
{
    mavlink_gimbal_manager_information_t information;
    mavlink_msg_gimbal_manager_information_decode(&message, &information);

    // From here on the angles come from the attitude status, and MOUNT_ORIENTATION is ignored.
    _managerInformationReceived = true;
    GimbalDeviceInformation* device = _addGimbalDeviceInformation(message.compid, information.gimbal_device_id);
    if (!device) {
        qCCritical(GimbalManagerLog) << "GimbalManager: gimbalDeviceInfo is null for component id" << message.compid;
        return;
    }
    device->setManagerInformationReceived(true);
    // Must come before _updateRoiSupported, which reads the flags of all records.
    device->setCapFlags(information.cap_flags);
    _updateRoiSupported();
    emit gimbalInfoChanged();
}

void GimbalManager::_updateRoiSupported()
{
    // One capable gimbal is enough. The result is worked out over all records each time, so
    // support is also withdrawn when the only capable manager reports new flags without it.
    bool supported = false;
    for (const GimbalDeviceInformation* device : qAsConst(_devices)) {
        supported = supported || device->canPointLocationGlobal();
    }
    if (supported != _roiSupported) {
        qCDebug(GimbalManagerLog) << "roi supported changed:" << _roiSupported << supported;
        _roiSupported = supported;
        emit roiSupportedChanged();
    }
}

void GimbalManager::_handleGimbalManagerStatus(const mavlink_message_t& message)
{
    mavlink_gimbal_manager_status_t status;
    mavlink_msg_gimbal_manager_status_decode(&message, &status);

    // A status may arrive before the manager's information, so this can create a record that has
    // no capabilities yet.
    GimbalDeviceInformation* device = _addGimbalDeviceInformation(message.compid, status.gimbal_device_id);
    if (!device) {
        qCCritical(GimbalManagerLog) << "GimbalManager: gimbalDeviceInfo is null for component id" << message.compid;
        return;
    }
    // Asks again with each status message until the information has come.
    if (!device->managerInformationReceived()) {
        _requestGimbalManagerInformation(message.compid);
    }

    // Control counts as ours only if both the system id and the component id match. With the
    // fallback id 255, a controller of 255 and MAV_COMP_ID_MISSIONPLANNER is this station, while
    // 255 with another component is someone else.
    const int stationSystemId = _protocol ? _protocol->getSystemId() : 255;
    if (status.primary_control_sysid == 0 && status.primary_control_compid == 0) {
        device->setControlState(GimbalDeviceInformation::ControlStateFree);
    } else if (status.primary_control_sysid == stationSystemId && status.primary_control_compid == MAV_COMP_ID_MISSIONPLANNER) {
        device->setControlState(GimbalDeviceInformation::ControlStateInControl);
    } else {
        device->setControlState(GimbalDeviceInformation::ControlStateOtherInControl);
    }
}

void GimbalManager::_handleGimbalDeviceInformation(const mavlink_message_t& message)
{
    mavlink_gimbal_device_information_t information;
    mavlink_msg_gimbal_device_information_decode(&message, &information);

    // The lowest byte is the major number: 0x00010702 reads as "2.7.1". The highest byte is left
    // out.
    const uint32_t v = information.firmware_version;
    const QString version = QStringLiteral("%1.%2.%3").arg(v & 0xff).arg((v >> 8) & 0xff).arg((v >> 16) & 0xff);
    if (version != _firmwareVersion) {
        _firmwareVersion = version;
        emit firmwareVersionChanged();
        // A changed version, for instance after an update of the gimbal, has to be checked again.
        _versionCheckPending = true;
    }

    const QString model = mavlinkText(information.model_name, sizeof(information.model_name));
    const QString vendor = mavlinkText(information.vendor_name, sizeof(information.vendor_name));
    if (model != _model) {
        _model = model;
        emit gimbalModelChanged();
    }
    if (vendor != _vendor) {
        _vendor = vendor;
        emit vendorChanged();
    }

    // Runs after the version, model and vendor are stored, because the check reads
    // _firmwareVersion from the member. Clearing the flag also stops the requests sent on
    // heartbeats.
    if (_versionCheckPending) {
        _checkFirmwareVersion(vendor, model);
        _versionCheckPending = false;
    }
}

void GimbalManager::_checkFirmwareVersion(const QString& vendor, const QString& model)
{
    // Gimbals of other vendors, and models that are not in the map, pass without a signal. The
    // model must match its key exactly, including case.
    if (!vendor.startsWith(QLatin1String("Quillon"))) {
        return;
    }
    auto minimum = versionGimbalMap().constFind(model);
    if (minimum == versionGimbalMap().constEnd()) {
        return;
    }
    if (Version::SoftwareInfo::checkVersionGreater(_firmwareVersion, minimum.value())) {
        return;
    }
    _firmwareVersionError = tr("Model %1 requires version greater than %2. Current version is %3.")
                                .arg(model, minimum.value(), _firmwareVersion);
    // The text is already set when the signals go out, so a listener can show it at once.
    emit firmwareVersionErrorChanged();
    emit gimbalFirmwareCompatible(false);
}

// ---- orientation ----

void GimbalManager::_handleMountOrientation(const mavlink_message_t& message)
{
    // Only used until a gimbal manager has given its information; after that two sources would
    // overwrite each other's angles. This path sets no absolute orientation, so
    // absoluteOrientation() stays empty for a vehicle that sends nothing else.
    if (_managerInformationReceived) {
        return;
    }
    mavlink_mount_orientation_t orientation;
    mavlink_msg_mount_orientation_decode(&message, &orientation);
    _detectOrientationChange(orientation.roll, orientation.pitch, orientation.yaw);
}

void GimbalManager::_handleGimbalDeviceAttitudeStatus(const mavlink_message_t& message)
{
    if (!_managerInformationReceived || !_vehicle) {
        return;
    }
    mavlink_gimbal_device_attitude_status_t attitude;
    mavlink_msg_gimbal_device_attitude_status_decode(&message, &attitude);
    const float w = attitude.q[0];
    const float x = attitude.q[1];
    const float y = attitude.q[2];
    const float z = attitude.q[3];

    // Roll and pitch through the direction-cosine matrix.
    const float dcm20 = 2.0f * (x * z - w * y);
    const float dcm21 = 2.0f * (w * x + y * z);
    const float dcm22 = w * w - x * x - y * y + z * z;
    // Rounding can push the sine slightly past 1, where asin returns NaN, so it is limited first.
    const float pitchRadians = std::asin(qBound(-1.0f, -dcm20, 1.0f));
    // Straight up or down, roll and yaw turn about the same axis and can't be told apart. Within
    // 0.001 rad of either pole the roll is therefore left at 0.
    float rollRadians = 0.0f;
    if (std::fabs(pitchRadians - static_cast<float>(M_PI_2)) >= 1.0e-3f
        && std::fabs(pitchRadians + static_cast<float>(M_PI_2)) >= 1.0e-3f) {
        rollRadians = std::atan2(dcm21, dcm22);
    }

    // The yaw has its own formula near the poles.
    const float t = w * y - z * x;
    // t is half the sine of the pitch, so the limits of 0.45 lie at a pitch of about 64 degrees up
    // or down.
    float yawRadians;
    if (t < -0.45f) {
        yawRadians = -2.0f * std::atan2(x, y);
    } else if (t > 0.45f) {
        yawRadians = 2.0f * std::atan2(x, y);
    } else {
        yawRadians = std::atan2(2.0f * (w * z + x * y), 1.0f - 2.0f * (y * y + z * z));
    }

    const double roll = rollRadians * kRadiansToDegrees;
    const double pitch = pitchRadians * kRadiansToDegrees;
    double yaw = yawRadians * kRadiansToDegrees;
    const double heading = _vehicle->heading()->rawValue().toDouble();
    // With yaw lock the gimbal reports its yaw against north, and taking off the heading makes it
    // relative to the vehicle. A yaw of 30 at heading 90 gives -60, which becomes 300 below.
    if (attitude.flags & GIMBAL_DEVICE_FLAGS_YAW_LOCK) {
        yaw -= heading;
    }
    if (yaw >= 360.0) {
        yaw -= 360.0;
    } else if (yaw < 0.0) {
        yaw += 360.0;
    }

    constexpr uint16_t allLocks = GIMBAL_DEVICE_FLAGS_ROLL_LOCK | GIMBAL_DEVICE_FLAGS_PITCH_LOCK | GIMBAL_DEVICE_FLAGS_YAW_LOCK;
    // With all three axes locked, the reported quaternion is already the earth-frame orientation
    // and is used directly instead of being rebuilt from angles.
    if ((attitude.flags & allLocks) == allLocks) {
        const double norm = std::sqrt(double(w) * w + double(x) * x + double(y) * y + double(z) * z);
        if (std::fabs(norm - 1.0) > kQuaternionTolerance) {
            qCWarning(GimbalManagerLog) << "Quaternion is not normalized:" << w << x << y << z;
            // The whole report is dropped: the orientation becomes empty, and the published roll,
            // pitch and yaw keep their previous values.
            _absoluteOrientationValid = false;
            return;
        }
        _absoluteOrientation = { w / norm, x / norm, y / norm, z / norm };
        _absoluteOrientationValid = true;
    } else {
        _absoluteOrientationValid = false;
    }
    if (!_absoluteOrientationValid) {
        // Adding the heading turns the relative yaw back into an earth yaw. In the example above,
        // 90 + 300 = 390 degrees, the same direction as 30; the extra turn only flips the
        // quaternion's sign, which describes the same rotation.
        _absoluteOrientation = eulerToQuaternion(rollRadians, pitchRadians, qDegreesToRadians(heading + yaw));
        _absoluteOrientationValid = true;
    }

    // Comes last, so that slots reacting to the angle signals already read the new absolute
    // orientation.
    _detectOrientationChange(roll, pitch, yaw);
}

void GimbalManager::_detectOrientationChange(double roll, double pitch, double yaw)
{
    // Compared with the last published value, not the last received one, so slow drift still gets
    // through: from 0, reports of 0.02 and 0.04 are held back and 0.06 is published. A NaN fails
    // the comparison and leaves the old angle in place.
    if (std::fabs(roll - _roll) > kOrientationChangeDegrees) {
        _roll = roll;
        emit gimbalRollChanged();
    }
    if (std::fabs(pitch - _pitch) > kOrientationChangeDegrees) {
        _pitch = pitch;
        emit gimbalPitchChanged();
    }
    if (std::fabs(yaw - _yaw) > kOrientationChangeDegrees) {
        _yaw = yaw;
        emit gimbalYawChanged();
    }
    // The first orientation report proves there is a gimbal. This is signalled even if all angles
    // are near 0 and no angle signal was sent.
    if (!_hasGimbal) {
        _hasGimbal = true;
        emit hasGimbalChanged();
    }
}
