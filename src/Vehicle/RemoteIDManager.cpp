/*
 * Keeps an operator-location stream and an operator-id stream in step with the state that a
 * vehicle's Remote ID component reports. Heartbeats from the vehicle pass through a filter and are
 * mapped to a status; _setStatus() is the single gate for changing it, and its signal comes back
 * to this object to start or stop the position timer. Both senders address the component id
 * learned from the latest accepted heartbeat. A silent component moves the status to Timeout, and
 * a failure is held for as long as the vehicle's Wi-Fi is on. The position sender also publishes
 * the coordinate it uses and whether there is a usable one.
 */
#include "RemoteIDManager.h"

#include <cmath>
#include <cstring>

#include "AppSettings.h"
#include "Fact.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "StationPosition.h"
#include "Vehicle.h"
#include "VehicleHost.h"
#include "WifiController.h"

ORV_LOGGING_CATEGORY(RemoteIDManagerLog, "RemoteIDManagerLog")

RemoteIDManager::RemoteIDManager(Vehicle* vehicle, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
{
    qCDebug(RemoteIDManagerLog) << "Creating Remote ID manager for vehicle: " << (vehicle ? vehicle->name() : QString());

    _positionTimer.setSingleShot(false);
    // Single shot, because each restart by a heartbeat pushes the deadline back: it fires only
    // after a full 3 s without a restart.
    _heartbeatTimer.setSingleShot(true);
    _heartbeatTimer.setInterval(kHeartbeatTimeoutMsecs);
    _operatorIdTimer.setSingleShot(false);
    _operatorIdTimer.setInterval(kOperatorIdIntervalMsecs);

    if (vehicle) {
        connect(vehicle, &Vehicle::mavlinkMessageReceived, this, &RemoteIDManager::_mavlinkMessageReceived);
    }
    connect(&_positionTimer, &QTimer::timeout, this, &RemoteIDManager::_openDroneIDSystemTimerHandler);
    connect(&_heartbeatTimer, &QTimer::timeout, this, &RemoteIDManager::_handleHeartbeatTimeout);
    connect(&_operatorIdTimer, &QTimer::timeout, this, &RemoteIDManager::_handleOperatorIdTimeout);
    // The object listens to its own signal, so any path that changes the status also brings the
    // timers into line without calling the start and stop methods itself.
    connect(this, &RemoteIDManager::statusChanged, this, &RemoteIDManager::_handleStatusChange);
    followWifiController();
}

void RemoteIDManager::followWifiController()
{
    WifiController* wifi = _vehicle ? _vehicle->wifiController() : nullptr;
    if (wifi) {
        // Qt::UniqueConnection is what makes a repeated call harmless. It works with a pointer to
        // a member function but not with a lambda, so the slot has to stay a method.
        connect(wifi, &WifiController::enabledChanged, this, &RemoteIDManager::_onWifiEnabledChanged, Qt::UniqueConnection);
    }
}

bool RemoteIDManager::_wifiEnabled() const
{
    WifiController* wifi = _vehicle ? _vehicle->wifiController() : nullptr;
    return wifi && wifi->enabled();
}

// Acts on the switch-on alone. Switching off changes nothing here, but it lifts the hold in
// _setStatus(), so the next heartbeat can replace the failure.
void RemoteIDManager::_onWifiEnabledChanged()
{
    // The Remote ID component needs the vehicle's Wi-Fi module while it runs:
    // switching it on is a failure until the Wi-Fi is off again and the next
    // heartbeat tells the component's own state.
    if (_status != Disabled && _wifiEnabled()) {
        _setStatus(Failure, 0);
    }
}

QString RemoteIDManager::statusText() const
{
    switch (_status) {
    case Disabled:      return tr("Disabled");
    case Initialized:   return tr("Initializing");
    case Success:       return tr("Operative");
    case Failure:       return tr("Failure");
    case Timeout:       return tr("Timeout");
    }
    return tr("Unknown");
}

RemoteIDManager::PositioningType RemoteIDManager::gcsPositionType()
{
    AppSettings* settings = vehicleHost()->appSettings();
    if (!settings) {
        return Live;
    }
    // The setting is followed from the first call that finds the settings, not from the
    // constructor. The flag keeps later calls, among them one for each position sent, from adding
    // further connections that would each repeat the signal.
    if (!_positioningTypeFollowed) {
        _positioningTypeFollowed = true;
        connect(settings->useFixedGCSPosition(), &Fact::rawValueChanged, this, &RemoteIDManager::_positioningTypeHandler);
    }
    return settings->useFixedGCSPosition()->rawValue().toBool() ? Fixed : Live;
}

void RemoteIDManager::_positioningTypeHandler(QVariant value)
{
    qCDebug(RemoteIDManagerLog) << "Positioning type changed: Use fixed gcs position:" << (value.toBool() ? "true" : "false");
    emit positioningtypeChanged();
}

uint32_t RemoteIDManager::remoteIdTimestamp(const QDateTime& time)
{
    // For example, 2019-01-02 00:00:00 UTC is 1546387200 s since 1970, which gives 86400. The time
    // must not lie before 2019: a negative difference would wrap to a huge value in the unsigned
    // cast.
    return static_cast<uint32_t>(time.toSecsSinceEpoch() - kRemoteIdEpochOffset);
}

void RemoteIDManager::_mavlinkMessageReceived(const mavlink_message_t& message)
{
    // Matches the system id only. The component id cannot be tested here because it is learned
    // from the heartbeat itself.
    if (message.msgid == MAVLINK_MSG_ID_HEARTBEAT && _vehicle && message.sysid == _vehicle->id()) {
        _handleHeartbeat(message);
    }
}

void RemoteIDManager::_handleHeartbeat(const mavlink_message_t& message)
{
    mavlink_heartbeat_t heartbeat;
    mavlink_msg_heartbeat_decode(&message, &heartbeat);
    // The autopilot and other components of the same system send heartbeats under the same system
    // id, so the type is what singles out the Remote ID component.
    if (heartbeat.type != MAV_TYPE_ODID) {
        return;
    }
    // Set before the status, so that whatever the status change starts already addresses the right
    // component.
    _setTargetComponentID(message.compid);

    switch (heartbeat.system_status) {
    case MAV_STATE_BOOT:
    case MAV_STATE_CALIBRATING:
        _setStatus(Initialized, heartbeat.custom_mode);
        break;
    case MAV_STATE_STANDBY:
        _setStatus(Disabled, 0);
        break;
    case MAV_STATE_ACTIVE:
        _setStatus(Success, heartbeat.custom_mode);
        break;
    case MAV_STATE_CRITICAL:
        _setStatus(Failure, heartbeat.custom_mode);
        break;
    // Any other state leaves the status as it was.
    default:
        break;
    }

    // Tested after the switch, so the new status counts. A heartbeat with a state not listed above
    // still shows that the component is alive and restarts the 3 s.
    if (_status != Disabled) {
        _heartbeatTimer.start();
    }
}

void RemoteIDManager::_setTargetComponentID(int componentId)
{
    if (componentId != _targetComponentId) {
        _targetComponentId = componentId;
        qCDebug(RemoteIDManagerLog) << "Updated target component ID to" << componentId;
    }
}

void RemoteIDManager::_handleHeartbeatTimeout()
{
    qCDebug(RemoteIDManagerLog) << "Heartbeat timeout. Set state to Timeout";
    _setStatus(Timeout, 0);
}

void RemoteIDManager::_setStatus(RemoteIDStatus status, quint32 flags)
{
    // A failure held by the Wi-Fi stays while the Wi-Fi is on.
    if (_status == Failure && _wifiEnabled()) {
        return;
    }
    // A change of the flags alone counts as a change, so listeners can see statusChanged with the
    // same status as before.
    if (status == _status && flags == _statusFlags) {
        return;
    }
    // Both fields must be written before the signal: _handleStatusChange() runs inside the emit
    // and reads _status.
    _status = status;
    _statusFlags = flags;
    emit statusChanged();
    qCDebug(RemoteIDManagerLog) << "Remote ID status changed to" << status << "statusFlags:" << flags;
}

void RemoteIDManager::_handleStatusChange()
{
    qCDebug(RemoteIDManagerLog) << "Status changed to" << statusText();
    switch (_status) {
    case Disabled:
    // The operator id timer is left running in these two states; _handleOperatorIdTimeout() sends
    // nothing unless the status is Success.
    case Timeout:
        _stopGCSPositionSend();
        break;
    case Initialized:
    case Success:
    // The location goes on being sent during a failure; only the operator id is limited to
    // Success.
    case Failure:
        _startGCSPositionSend();
        _operatorIdTimer.start();
        break;
    }
}

void RemoteIDManager::_startGCSPositionSend()
{
    // The status handler also runs when one running state follows another, or when only the flags
    // change. Starting an active QTimer again would restart its interval and delay the next
    // position.
    if (_positionTimer.isActive()) {
        return;
    }
    qCDebug(RemoteIDManagerLog) << "Start GCS position send";
    _positionTimer.start(kPositionIntervalMsecs);
}

void RemoteIDManager::_stopGCSPositionSend()
{
    if (!_positionTimer.isActive()) {
        return;
    }
    qCDebug(RemoteIDManagerLog) << "Stop GCS position send";
    // The parked (0, 0) passes QGeoCoordinate::isValid(), so that test does not reveal that
    // sending has stopped. Its altitude of -1000 is the figure _sendGCSPosition() uses for an
    // unknown altitude.
    _positionTimer.stop();
    // Parked while nothing is sent; what shows the coordinate follows it.
    _setGCSCoordinate(QGeoCoordinate(0, 0, -1000));
}

void RemoteIDManager::_setGCSCoordinate(const QGeoCoordinate& coordinate)
{
    if (coordinate != _gcsCoordinate) {
        _gcsCoordinate = coordinate;
        emit gcsCoordinateChanged();
    }
}

void RemoteIDManager::_setGCSPositionValidity(bool valid)
{
    if (valid != _gcsPositionValid) {
        _gcsPositionValid = valid;
        qCDebug(RemoteIDManagerLog) << "GCS position validity changed to" << (valid ? "true" : "false");
        emit gcsPositionValidityChanged();
    }
}

bool RemoteIDManager::_checkValidity(const QGeoPositionInfo& info)
{
    // A source that can give a satellite fix is not yet a fix: the position itself
    // must be valid too, else (0, 0) would go out as the operator's location.
    StationPosition* station = vehicleHost()->stationPosition();
    // QGeoPositionInfo::isValid() also requires a valid timestamp, which matters because the time
    // of the fix is sent along with the position.
    const bool valid = station && station->isSatelliteBasedPositioningSupported() && info.isValid()
            && info.coordinate().isValid();
    _setGCSPositionValidity(valid);
    return valid;
}

void RemoteIDManager::_openDroneIDSystemTimerHandler()
{
    StationPosition* station = vehicleHost()->stationPosition();
    AppSettings* settings = vehicleHost()->appSettings();
    if (!station) {
        return;
    }

    QGeoPositionInfo position;
    // Read on every tick, so a change of the setting takes effect within 250 ms without restarting
    // the timer. Missing settings mean a live position, as in gcsPositionType().
    if (settings && settings->useFixedGCSPosition()->rawValue().toBool()) {
        const QGeoCoordinate fixed(settings->fixedGCSPositionLatitude()->rawValue().toDouble(),
                                   settings->fixedGCSPositionLongitude()->rawValue().toDouble(),
                                   settings->fixedGCSPositionAltitude()->rawValue().toDouble());
        // The settings' defaults (0, 0) mean no fixed position was entered.
        const bool entered = fixed.isValid() && !(fixed.latitude() == 0.0 && fixed.longitude() == 0.0);
        _setGCSPositionValidity(entered);
        if (!entered) {
            return;
        }
        position.setCoordinate(fixed);
        // A typed-in position has no time of its own, so it is stamped with the moment of sending;
        // a live position keeps the time of its fix.
        position.setTimestamp(QDateTime::currentDateTimeUtc());
    } else {
        position = station->lastPositionInfo();
        if (!_checkValidity(position)) {
            return;
        }
        const double altitude = station->geoAltitudeWGS84();
        // Without an altitude from the station, the position keeps the one it came with, which may
        // itself be NaN. coordinate() returns a copy, so the changed one has to be set back.
        if (!std::isnan(altitude)) {
            QGeoCoordinate coordinate = position.coordinate();
            coordinate.setAltitude(altitude);
            position.setCoordinate(coordinate);
        }
    }

    // Stored before sending, so the published coordinate is the one that goes out. The early
    // returns above leave the previous coordinate in place and report through the validity flag.
    _setGCSCoordinate(position.coordinate());
    _sendGCSPosition(_gcsCoordinate, position.timestamp());
}

// Degrees to the integer 1e-7 degree units of the message: 47.5 becomes 475000000. The largest
// longitude, 180, gives 1800000000, which still fits an int32_t. NaN needs its own case because
// converting it to an integer is undefined.
static int32_t degE7(double degrees)
{
    return std::isnan(degrees) ? 0 : static_cast<int32_t>(degrees * 1e7);
}

void RemoteIDManager::_sendGCSPosition(const QGeoCoordinate& coordinate, const QDateTime& timestamp)
{
    MAVLinkProtocol* protocol = _vehicle ? _vehicle->mavlinkProtocol() : nullptr;
    LinkInterface* link = _vehicle ? _vehicle->priorityLink() : nullptr;
    if (!protocol || !link) {
        return;
    }
    // Value-initialised, so fields not assigned below go out as zero.
    mavlink_open_drone_id_system_t system{};
    system.target_system = static_cast<uint8_t>(_vehicle->id());
    system.target_component = static_cast<uint8_t>(_targetComponentId);
    // The enum values go onto the wire unchanged: Live must stay 1 and Fixed 2 to match MAVLink's
    // operator location types.
    system.operator_location_type = static_cast<uint8_t>(gcsPositionType());
    system.classification_type = MAV_ODID_CLASSIFICATION_TYPE_UNDECLARED;
    system.operator_latitude = degE7(coordinate.latitude());
    system.operator_longitude = degE7(coordinate.longitude());
    system.area_count = 1;
    system.area_radius = 0;
    system.area_ceiling = -1000;
    system.area_floor = -1000;
    system.category_eu = MAV_ODID_CATEGORY_EU_UNDECLARED;
    system.class_eu = MAV_ODID_CLASS_EU_UNDECLARED;
    system.operator_altitude_geo = std::isnan(coordinate.altitude()) ? -1000.0f : static_cast<float>(coordinate.altitude());
    // The time of the position, not of the sending: a fix that is repeated over several ticks
    // keeps its old time, so the receiver can tell its age.
    system.timestamp = remoteIdTimestamp(timestamp);

    mavlink_message_t message;
    mavlink_msg_open_drone_id_system_encode_chan(static_cast<uint8_t>(protocol->getSystemId()), MAVLinkProtocol::kGcsComponentId,
                                                 link->mavlinkChannel(), &message, &system);
    protocol->sendMessageOnLink(link, message);
}

void RemoteIDManager::_handleOperatorIdTimeout()
{
    LinkInterface* link = _vehicle ? _vehicle->priorityLink() : nullptr;
    if (_status != Success || !link) {
        return;
    }
    bool serviceAvailable = false;
    // Asked for on each tick, so a different operator is picked up by the next message at the
    // latest 3 s later.
    const QString operatorId = vehicleHost()->operatorId(&serviceAvailable);
    if (!serviceAvailable) {
        qCDebug(RemoteIDManagerLog) << "Error Online Service not valid";
        return;
    }
    // The field holds 20 bytes; an id whose UTF-8 form is longer is refused
    // rather than cut inside a character.
    const QByteArray bytes = operatorId.toUtf8();
    // The byte count decides: twenty characters with one "é" among them take 21 bytes and are
    // refused.
    if (operatorId.isEmpty() || operatorId.size() > kMaxOperatorIdBytes || bytes.size() > kMaxOperatorIdBytes) {
        qCDebug(RemoteIDManagerLog) << "Error Operator Id empty or longer than" << kMaxOperatorIdBytes;
        return;
    }
    MAVLinkProtocol* protocol = _vehicle->mavlinkProtocol();
    if (!protocol) {
        qCDebug(RemoteIDManagerLog) << "Error Mavlink protocol not valid";
        return;
    }

    mavlink_open_drone_id_operator_id_t operatorMessage{};
    operatorMessage.target_system = static_cast<uint8_t>(_vehicle->id());
    operatorMessage.target_component = static_cast<uint8_t>(_targetComponentId);
    operatorMessage.operator_id_type = MAV_ODID_OPERATOR_ID_TYPE_CAA;
    // The length test above keeps the copy inside the field. A shorter id is padded by the zeros
    // of the initialisation, 16 bytes leaving 4 of them; a full 20-byte id goes out without a
    // terminator.
    std::memcpy(operatorMessage.operator_id, bytes.constData(), static_cast<size_t>(bytes.size()));

    // Finalised on the link's own channel: its sequence numbers and signing.
    mavlink_message_t message;
    mavlink_msg_open_drone_id_operator_id_encode_chan(static_cast<uint8_t>(protocol->getSystemId()), MAVLinkProtocol::kGcsComponentId,
                                                      link->mavlinkChannel(), &message, &operatorMessage);
    // A failed send is only logged, since the timer repeats the message anyway.
    if (protocol->sendMessageOnLink(link, message)) {
        qCDebug(RemoteIDManagerLog) << "Sending out" << operatorId;
    } else {
        qCDebug(RemoteIDManagerLog) << "Error sending OperatorId" << operatorId;
    }
}
