/*
 * Keeps track of which ground station controls the vehicle and settles requests for control. The
 * constructor hooks three incoming message types; a message names its station only through the
 * transport it came on, so addStation has to run before a station can be answered. A request is
 * granted at once when control is free or already the requester's, and otherwise waits in
 * _pendingRequester while the controlling station is asked. Outgoing messages are packed by the
 * send methods and leave through _send, which looks up the transport and numbers them.
 */
#include "FakeControlService.h"

#include "FakeVehicle.h"

#include <cstring>

namespace {

// Text longer than the field is cut and shorter text is padded with zeros: 3 bytes in a field of
// 20 leave 17 zeros. Text that fills the field has no terminating zero, so readers must go by the
// field length.
template <int size>
void fill(char (&field)[size], const QByteArray& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.constData(), static_cast<size_t>(qMin(size, text.size())));
}

} // namespace

FakeControlService::FakeControlService(FakeVehicle& vehicle, uint8_t componentId, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
    , _componentId(componentId)
{
    connect(&_reportTimer, &QTimer::timeout, this, &FakeControlService::sendReports);

    _vehicle.setMessageHandler(MAVLINK_MSG_ID_UNIQUE_IDENTIFIER, [this](int transport, const mavlink_message_t& message) {
        // The uuid is kept at its full field length, zero padding included, so a comparison with a
        // shorter text has to allow for the padding.
        char uuid[MAVLINK_MSG_UNIQUE_IDENTIFIER_FIELD_UUID_LEN];
        mavlink_msg_unique_identifier_get_uuid(&message, uuid);
        Q_UNUSED(transport)
        identifiers.append({ message.sysid, message.compid, QByteArray(uuid, sizeof(uuid)) });
        emit identifierReceived();
    });

    _vehicle.setMessageHandler(MAVLINK_MSG_ID_REQUEST_CONTROL, [this](int transport, const mavlink_message_t& message) {
        // Recorded and signalled before the mode is looked at, so requests left unanswered can
        // still be counted. A slot called directly by the signal can still change the mode for
        // this very request.
        requests.append(message);
        const uint8_t requester = _stationOn(transport);
        emit requestReceived();
        switch (_requestMode) {
        case RequestMode::Unanswered:
            return;
        case RequestMode::FixedAnswer:
            sendAckTo(requester, _fixedErrorCode);
            return;
        case RequestMode::Relay:
            break;
        }
        // A station already in control that asks again is simply acknowledged again, with no
        // handoff.
        if (_controller == 0 || _controller == requester) {
            _controller = requester;
            sendAckTo(requester, 0);
            sendReports();
            return;
        }
        // One slot holds the waiting request, so a newer request takes the place of an older one.
        _pendingRequester = requester;
        mavlink_request_control_t request;
        mavlink_msg_request_control_decode(&message, &request);
        sendHandoffTo(_controller, QByteArray(request.requester_id, sizeof(request.requester_id)),
                      QByteArray(request.reason, sizeof(request.reason)));
    });

    _vehicle.setMessageHandler(MAVLINK_MSG_ID_HANDOFF_RESPOND, [this](int transport, const mavlink_message_t& message) {
        responses.append(message);
        emit responseReceived();
        // Only the station in control can settle a request, and only while one waits; other
        // responses are recorded and go no further.
        if (_stationOn(transport) != _controller || _pendingRequester == 0) {
            return;
        }
        // The slot is emptied before answering, so a repeated response finds nothing to settle.
        // Decision 0 hands control over and acknowledges with 0; other values leave the controller
        // as it is and acknowledge with 1.
        const uint8_t requester = _pendingRequester;
        _pendingRequester = 0;
        if (mavlink_msg_handoff_respond_get_handoff_decision(&message) == 0) {
            _controller = requester;
            sendAckTo(requester, 0);
            sendReports();
        } else {
            sendAckTo(requester, 1);
        }
    });
}

void FakeControlService::addStation(int transport, uint8_t stationSystemId)
{
    _stations[stationSystemId] = transport;
}

// Reverse lookup over the stations, which expects one station per transport. An unregistered
// transport gives 0, the same value that stands for nobody in control.
uint8_t FakeControlService::_stationOn(int transport) const
{
    for (auto it = _stations.cbegin(); it != _stations.cend(); ++it) {
        if (it.value() == transport) {
            return it.key();
        }
    }
    return 0;
}

void FakeControlService::startReports(int intervalMsecs)
{
    _reportTimer.start(intervalMsecs);
    sendReports();
}

void FakeControlService::stopReports()
{
    _reportTimer.stop();
}

// The value depends on the receiver: with 255 in control, station 255 is sent 1 and station 254 is
// sent 2; with nobody in control both are sent 0.
void FakeControlService::sendReports()
{
    for (auto it = _stations.cbegin(); it != _stations.cend(); ++it) {
        const uint8_t station = it.key();
        sendReportTo(station, _controller == 0 ? 0 : _controller == station ? 1 : 2);
    }
}

// Sends nothing itself; stations learn of the change with the next report. A waiting request stays
// and is then settled by the new controller's response.
void FakeControlService::setController(uint8_t stationSystemId)
{
    _controller = stationSystemId;
}

// A station without a transport is skipped without using up a sequence number. The counter is
// shared by all sender components of this service and wraps from 255 to 0.
void FakeControlService::_send(uint8_t stationSystemId, mavlink_message_t& message, int fromComponent)
{
    const int transport = _transportOf(stationSystemId);
    if (transport < 0) {
        return;
    }
    _vehicle.finalize(message, static_cast<uint8_t>(_vehicle.systemId()),
                      static_cast<uint8_t>(fromComponent < 0 ? _componentId : fromComponent), _sequence++);
    _vehicle.sendMessageOn(transport, message);
}

// stationSystemId only picks the transport, while the target fields are written as given, so a
// request can reach a station while being addressed to another.
void FakeControlService::requestIdentifier(uint8_t stationSystemId, uint8_t targetSystem, uint8_t targetComponent,
                                           float requestedId, uint16_t command)
{
    mavlink_message_t message;
    mavlink_msg_command_int_pack_chan(static_cast<uint8_t>(_vehicle.systemId()), _componentId, MAVLINK_COMM_0, &message,
                                      targetSystem, targetComponent, MAV_FRAME_GLOBAL, command, 0, 0, requestedId, 0, 0, 0,
                                      0, 0, 0);
    _send(stationSystemId, message, -1);
}

// The value is sent as given, without regard to _controller, so a report can contradict the real
// state.
void FakeControlService::sendReportTo(uint8_t stationSystemId, uint8_t flightController, int fromComponent)
{
    mavlink_message_t message;
    mavlink_msg_control_status_report_pack_chan(static_cast<uint8_t>(_vehicle.systemId()), _componentId, MAVLINK_COMM_0,
                                                &message, flightController, 0);
    _send(stationSystemId, message, fromComponent);
}

void FakeControlService::sendAckTo(uint8_t stationSystemId, uint8_t errorCode, int fromComponent)
{
    mavlink_message_t message;
    mavlink_msg_request_control_ack_pack_chan(static_cast<uint8_t>(_vehicle.systemId()), _componentId, MAVLINK_COMM_0,
                                              &message, 0, errorCode);
    _send(stationSystemId, message, fromComponent);
}

void FakeControlService::sendHandoffTo(uint8_t stationSystemId, const QByteArray& requesterId, const QByteArray& reason,
                                       int fromComponent)
{
    char requester[MAVLINK_MSG_REQUEST_HANDOFF_FIELD_REQUESTER_ID_LEN];
    fill(requester, requesterId);
    char why[MAVLINK_MSG_REQUEST_HANDOFF_FIELD_REASON_LEN];
    fill(why, reason);
    mavlink_message_t message;
    mavlink_msg_request_handoff_pack_chan(static_cast<uint8_t>(_vehicle.systemId()), _componentId, MAVLINK_COMM_0, &message,
                                          0, requester, why);
    _send(stationSystemId, message, fromComponent);
}
