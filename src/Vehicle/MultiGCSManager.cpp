/*
 * Tracks which ground station controls the active vehicle and exchanges control requests and
 * handoffs with the vehicle's control service over MAVLink. Messages of the active vehicle enter
 * through one dispatcher; the first control status report fixes which component is the service,
 * and answers and handoff requests from other components are dropped. Outgoing messages all leave
 * through one helper on the vehicle's priority link. A single countdown serves both directions,
 * the station's own request and one from another station, and the controller flag decides what its
 * end means.
 */
#include "MultiGCSManager.h"

#include "CursorOnTargetSettings.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "SettingsManager.h"
#include "Vehicle.h"

#include <cstring>

ORV_LOGGING_CATEGORY(MultiGCSManagerLog, "MultiGCSManagerLog")

const char* MultiGCSManager::kControlRequestDenied              = "The request has been denied by the target system.";
const char* MultiGCSManager::kControlRequestDeniedConcurrent    = "Another control request is in process.";
const char* MultiGCSManager::kControlRequestNoControlAuthority  = "Not enough authority to take control ownership.";
const char* MultiGCSManager::kControlRequestNoPriorityAuthority = "Not enough priority to take control ownership.";
const char* MultiGCSManager::kControlRequestTimeout             = "Timeout on the handoff request.";

namespace {

// Widths of the MAVLink text fields. The buffers passed to the pack functions must be exactly this
// long, since those functions copy the whole field.
constexpr int   kRequesterIdBytes = 40;
constexpr int   kReasonBytes      = 100;
constexpr int   kUuidBytes        = 32;
// A command's param1 is a float, so the message ID is converted once and compared as float. This
// is exact, because MAVLink IDs have at most 24 bits.
constexpr float kUniqueIdentifierRequest = static_cast<float>(MAVLINK_MSG_ID_UNIQUE_IDENTIFIER);

// The bytes of text in a zero-padded field of size bytes (cut when longer).
template <int size>
void fillField(char (&field)[size], const QByteArray& text)
{
    // Clears the field first, so that no leftover stack bytes are sent after a short text. A text
    // that fills the field gets no closing zero, which MAVLink permits.
    std::memset(field, 0, size);
    std::memcpy(field, text.constData(), static_cast<size_t>(qMin(size, text.size())));
}

// A text field read up to its first zero byte or its end.
QString fieldText(const char* field, int size)
{
    // A full field has no zero byte, so the search is bounded by the field size; a plain strlen
    // would read past it.
    return QString::fromUtf8(field, static_cast<int>(qstrnlen(field, static_cast<uint>(size))));
}

} // namespace

MultiGCSManager::MultiGCSManager(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
{
    // This manager takes its peers at once, so the toolbox makes it after the
    // protocol and the vehicle manager and calls no second phase on it.
    setToolbox(toolbox);
    if (toolbox) {
        _mavlink = toolbox->mavlinkProtocol();
        _multiVehicleManager = toolbox->multiVehicleManager();
    }
    // Runs after the peers are set, since it connects to the vehicle manager and takes over its
    // active vehicle at once.
    _init();
}

MultiGCSManager::MultiGCSManager(MAVLinkProtocol* protocol, MultiVehicleManager* vehicles,
                                 CursorOnTargetSettings* cursorOnTarget, const QString& machineId, QObject* parent)
    : OrvTool(nullptr, nullptr)
    , _mavlink(protocol)
    , _multiVehicleManager(vehicles)
    , _cursorOnTarget(cursorOnTarget)
    , _fixedMachineId(machineId)
    , _useFixedMachineId(true)
{
    // The base class is given neither application nor toolbox here, so the parent that owns the
    // object is set separately.
    setParent(parent);
    _init();
}

void MultiGCSManager::_init()
{
    _connectionTimer.setSingleShot(true);
    _connectionTimer.setInterval(kConnectionTimeoutMsecs);
    connect(&_connectionTimer, &QTimer::timeout, this, &MultiGCSManager::_handleConnectionTimeout);

    _requestDeclineTimer.setSingleShot(false);
    _requestDeclineTimer.setInterval(1000);
    connect(&_requestDeclineTimer, &QTimer::timeout, this, &MultiGCSManager::_updateRequestDeclineTimeout);

    _identityTimer.setSingleShot(true);
    _identityTimer.setInterval(kIdentityDeliveredMsecs);
    // The identifier counts as delivered only after this delay. Until then a status without a
    // controller may simply mean that the service does not know this station yet.
    connect(&_identityTimer, &QTimer::timeout, this, [this]() { _identityDelivered = true; });

    if (_multiVehicleManager) {
        connect(_multiVehicleManager, &MultiVehicleManager::activeVehicleChanged, this, &MultiGCSManager::_activeVehicleChanged);
        // The signal reports later changes only; a vehicle that is already active has to be taken
        // over by a direct call.
        _activeVehicleChanged(_multiVehicleManager->activeVehicle());
    }
}

MultiGCSManager::~MultiGCSManager()
{
    if (_multiVehicleManager) {
        disconnect(_multiVehicleManager, &MultiVehicleManager::activeVehicleChanged, this, &MultiGCSManager::_activeVehicleChanged);
    }
}

QString MultiGCSManager::_machineId() const
{
    // The flag decides and not the text, so a fixed ID given as empty is not replaced by the
    // application's.
    if (_useFixedMachineId) {
        return _fixedMachineId;
    }
    return _app ? _app->machineUniqueId() : QString();
}

QString MultiGCSManager::_callsign() const
{
    // The settings groups are made in the toolbox's second phase: looked up when used.
    CursorOnTargetSettings* settings = _cursorOnTarget;
    if (!settings && _toolbox && _toolbox->settingsManager()) {
        settings = _toolbox->settingsManager()->cursorOnTargetSettings();
    }
    if (!settings) {
        return QString();
    }
    QString callsign = settings->cursorOnTargetControllerCallsign()->rawValue().toString();
    // A callsign of 40 characters stays whole, one of 45 is cut to 39. This counts characters, not
    // bytes: 30 letters of two UTF-8 bytes each pass here, and fillField() then cuts their 60
    // bytes to 40.
    if (callsign.length() > kRequesterIdBytes) {
        callsign = callsign.left(kRequesterIdBytes - 1);
    }
    return callsign;
}

// Codes 0 to 5 give a non-null string and other codes the null string, which
// _handleRequestControlAck() does not announce. The text for code 0 must stay non-null, or its
// answer would go unreported.
QString MultiGCSManager::requestAckText(int errorCode)
{
    switch (errorCode) {
    case 0: return QStringLiteral("");
    case 1: return QString::fromLatin1(kControlRequestDenied);
    case 2: return QString::fromLatin1(kControlRequestTimeout);
    case 3: return QString::fromLatin1(kControlRequestDeniedConcurrent);
    case 4: return QString::fromLatin1(kControlRequestNoControlAuthority);
    case 5: return QString::fromLatin1(kControlRequestNoPriorityAuthority);
    default: return QString();
    }
}

void MultiGCSManager::_activeVehicleChanged(Vehicle* vehicle)
{
    // The old vehicle is disconnected before the pointer is replaced; otherwise its messages would
    // still arrive and be taken for those of the new one.
    if (_activeVehicle) {
        disconnect(_activeVehicle.data(), &Vehicle::mavlinkMessageReceived, this, &MultiGCSManager::_mavlinkMessageReceived);
    }
    _activeVehicle = vehicle;
    // Another vehicle has its own control service.
    _serviceComponent = -1;
    if (vehicle) {
        connect(vehicle, &Vehicle::mavlinkMessageReceived, this, &MultiGCSManager::_mavlinkMessageReceived);
    }
}

void MultiGCSManager::_mavlinkMessageReceived(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_COMMAND_INT:
        _handleCommandInt(message);
        break;
    case MAVLINK_MSG_ID_CONTROL_STATUS_REPORT:
        _handleControlStatus(message);
        break;
    case MAVLINK_MSG_ID_REQUEST_CONTROL_ACK:
        _handleRequestControlAck(message);
        break;
    case MAVLINK_MSG_ID_REQUEST_HANDOFF:
        _handleRequestHandoff(message);
        break;
    default:
        break;
    }
}

// The callback packs the message with the sender's IDs and the channel of the link, because
// MAVLink keeps its sequence numbers per channel. Returns false without a protocol, vehicle or
// link, so that callers can leave their state untouched when nothing went out.
template <typename Pack>
bool MultiGCSManager::_sendOnPriorityLink(Vehicle* vehicle, Pack pack)
{
    LinkInterface* link = vehicle ? vehicle->priorityLink() : nullptr;
    if (!_mavlink || !link) {
        return false;
    }
    mavlink_message_t message;
    pack(static_cast<uint8_t>(_mavlink->getSystemId()), static_cast<uint8_t>(MAVLinkProtocol::kGcsComponentId),
         link->mavlinkChannel(), &message);
    // Meant for the vehicle's control service, whatever the message names.
    return _mavlink->sendMessageOnLink(link, message, static_cast<uint8_t>(vehicle->id()));
}

void MultiGCSManager::_handleCommandInt(const mavlink_message_t& message)
{
    mavlink_command_int_t command;
    mavlink_msg_command_int_decode(&message, &command);
    if (command.command != MAV_CMD_REQUEST_MESSAGE || command.param1 != kUniqueIdentifierRequest) {
        return;
    }
    // The station's identifier goes only to a request meant for this station.
    const int ownSystemId = _mavlink ? _mavlink->getSystemId() : -1;
    // The system must match exactly, while the component may be the station's own or the ID for
    // all components.
    if (command.target_system != ownSystemId
        || (command.target_component != MAVLinkProtocol::kGcsComponentId && command.target_component != MAV_COMP_ID_ALL)) {
        qCDebug(MultiGCSManagerLog) << "Identifier request for another station ignored: target" << command.target_system
                                    << command.target_component;
        return;
    }
    char uuid[kUuidBytes];
    fillField(uuid, _machineId().toUtf8());
    const bool sent = _sendOnPriorityLink(_activeVehicle.data(), [&uuid](uint8_t sys, uint8_t comp, uint8_t chan, mavlink_message_t* m) {
        mavlink_msg_unique_identifier_pack_chan(sys, comp, chan, m, uuid);
    });
    // Each sent identifier restarts the wait; a failed send does not start it.
    if (sent) {
        _identityTimer.start();
    }
}

bool MultiGCSManager::_fromControlService(const mavlink_message_t& message) const
{
    // Before the first status report _serviceComponent is -1, so nothing passes.
    return _serviceComponent >= 0 && message.compid == _serviceComponent;
}

void MultiGCSManager::_handleControlStatus(const mavlink_message_t& message)
{
    // The first reporting component becomes the service and stays it until the reports time out or
    // the active vehicle changes.
    if (_serviceComponent < 0) {
        _serviceComponent = message.compid;
    } else if (message.compid != _serviceComponent) {
        qCDebug(MultiGCSManagerLog) << "Control status of component" << message.compid << "ignored: the control service is component"
                                    << _serviceComponent;
        return;
    }

    if (!_connected) {
        _connected = true;
        emit isConnectedChanged();
    }
    // Each accepted report restarts the single-shot timer, so it fires only after a full interval
    // without one.
    _connectionTimer.start();

    // Value 1 stands for this station, 0 for nobody and any other value for another station. A 0
    // that comes before the identifier counts as delivered changes nothing.
    const uint8_t controller = mavlink_msg_control_status_report_get_current_flight_controller(&message);
    if (controller == 1) {
        _setIsController(true);
        _setNoOneInControl(false);
    } else if (controller != 0) {
        _setIsController(false);
        _setNoOneInControl(false);
    } else if (_identityDelivered) {
        _setNoOneInControl(true);
    }
}

void MultiGCSManager::_handleConnectionTimeout()
{
    qCDebug(MultiGCSManagerLog) << "Control Status Timeout: mavlink-funnel lost.";
    _identityDelivered = false;
    // Stopped along with the reset above, or a pending timer would mark the identifier as
    // delivered to a service that is gone.
    _identityTimer.stop();
    _serviceComponent = -1;
    _connected = false;
    emit isConnectedChanged();
}

void MultiGCSManager::_handleRequestControlAck(const mavlink_message_t& message)
{
    if (!_fromControlService(message)) {
        qCDebug(MultiGCSManagerLog) << "Request answer of component" << message.compid << "ignored: not the control service";
        return;
    }
    const uint8_t errorCode = mavlink_msg_request_control_ack_get_error_code(&message);
    qCDebug(MultiGCSManagerLog) << "Handle Request Ack: code = " << errorCode;
    // Ends the countdown before the answer is announced, so no timeout message can follow it.
    _setControlRequested(false);
    const QString text = requestAckText(errorCode);
    if (!text.isNull()) {
        emit requestControlAckChanged(text);
    }
}

void MultiGCSManager::_handleRequestHandoff(const mavlink_message_t& message)
{
    if (!_fromControlService(message)) {
        qCDebug(MultiGCSManagerLog) << "Handoff request of component" << message.compid << "ignored: not the control service";
        return;
    }
    mavlink_request_handoff_t handoff;
    mavlink_msg_request_handoff_decode(&message, &handoff);
    const QString requester = fieldText(handoff.requester_id, kRequesterIdBytes);
    qCDebug(MultiGCSManagerLog) << "Handle Request Handoff: target = " << handoff.control_target << ", requester = " << requester
                                << ", reason = " << fieldText(handoff.reason, kReasonBytes);
    // A further request during the countdown does not restart it, because the state is already
    // set; the notification count still rises and the name is replaced.
    _setControlRequested(true);
    _setNotificationCount(true);
    _setRequesterName(requester);
}

void MultiGCSManager::requestHandoffControl(Vehicle* vehicle)
{
    if (!vehicle) {
        return;
    }
    const QString callsign = _callsign();
    qCDebug(MultiGCSManagerLog) << "Request Handoff: GCS " << callsign << " requesting control of vehicle " << vehicle->name();

    char requesterId[kRequesterIdBytes];
    fillField(requesterId, callsign.toUtf8());
    char reason[kReasonBytes];
    fillField(reason, (QStringLiteral("Request Handoff, GCS requesting vehicle ") + vehicle->name()).toUtf8());
    // Capturing by reference is sound because the callback runs inside this call, while both
    // buffers still exist.
    const bool sent = _sendOnPriorityLink(vehicle, [&](uint8_t sys, uint8_t comp, uint8_t chan, mavlink_message_t* m) {
        mavlink_msg_request_control_pack_chan(sys, comp, chan, m, 0, 0, requesterId, reason);
    });
    // The request counts as pending only once it was sent. Otherwise the countdown would end with
    // a timeout for a request that never left.
    if (!sent) {
        qCWarning(MultiGCSManagerLog) << "Request Handoff: vehicle" << vehicle->id() << "has no link to send on";
        return;
    }
    _setControlRequested(true);
}

void MultiGCSManager::respondHandoffControl(bool accepted)
{
    if (!_activeVehicle) {
        return;
    }
    qCDebug(MultiGCSManagerLog) << "Respond Handoff Control: " << accepted;
    // On the wire 0 accepts and 1 declines, the reverse of the bool.
    const uint8_t decision = accepted ? 0 : 1;
    _sendOnPriorityLink(_activeVehicle.data(), [decision](uint8_t sys, uint8_t comp, uint8_t chan, mavlink_message_t* m) {
        mavlink_msg_handoff_respond_pack_chan(sys, comp, chan, m, 0, decision);
    });
    _setControlRequested(false);
    _setNotificationCount(false);
}

void MultiGCSManager::_updateRequestDeclineTimeout()
{
    // With 3 seconds left, the ticks show 2, 1 and 0, and the third also closes the request.
    if (_secondsLeft > 0) {
        --_secondsLeft;
    }
    emit timeoutStrChanged();
    if (_secondsLeft > 0) {
        return;
    }
    _setControlRequested(false);
    if (_isController) {
        // The handoff request lapses without an answer.
        _setNotificationCount(false);
    } else {
        emit requestControlAckChanged(QString::fromLatin1(kControlRequestTimeout));
    }
}

void MultiGCSManager::_setIsController(bool isController)
{
    if (isController == _isController) {
        return;
    }
    qCInfo(MultiGCSManagerLog) << "GCS is controller/pilot changed:" << isController;
    // Ends the countdown while the old role still holds. If it ran on, its end would be handled by
    // the branch for the new role.
    _setControlRequested(false);
    _isController = isController;
    emit isControllerChanged(isController);
}

void MultiGCSManager::_setControlRequested(bool requested)
{
    if (requested == _controlRequested) {
        return;
    }
    if (requested) {
        _requestDeclineTimer.start();
    } else {
        _requestDeclineTimer.stop();
        // The full time is restored on stopping and not on starting, so the next request relies on
        // it. The signal is left out when no second had passed.
        if (_secondsLeft != kRequestDeclineTimeoutSecs) {
            _secondsLeft = kRequestDeclineTimeoutSecs;
            emit timeoutStrChanged();
        }
    }
    _controlRequested = requested;
    emit controlRequestedChanged();
}

void MultiGCSManager::_setNoOneInControl(bool noOneInControl)
{
    if (noOneInControl == _noOneInControl) {
        return;
    }
    _noOneInControl = noOneInControl;
    emit noOneInControlChanged();
    // Losing the last controller adds a notification; a new controller clears the count, including
    // handoff requests counted before.
    _setNotificationCount(noOneInControl);
}

void MultiGCSManager::_setNotificationCount(bool raise)
{
    // Despite the bool, this counts: two raises give 2, and a single false returns to 0.
    _notificationCount = raise ? _notificationCount + 1 : 0;
    emit notificationCountChanged();
}

void MultiGCSManager::_setRequesterName(const QString& name)
{
    if (name == _requesterName) {
        return;
    }
    _requesterName = name;
    emit requesterNameChanged();
}
