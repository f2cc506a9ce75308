// The vehicle's share of flight-log streaming: the start and stop commands to its
// logger, the reception of the streamed blocks and their acknowledgement.

#include "Vehicle.h"

#include <cstring>

#include "LinkInterface.h"
#include "MAVLinkProtocol.h"

namespace {
// Both the start and stop commands and the acknowledgements are addressed with this one id, so the
// component told to stream is also the one that hears its blocks confirmed.
constexpr int kLoggerComponentId = Vehicle::kMavlinkLogComponentId;
}

void Vehicle::startMavlinkLog()
{
    MAVLinkProtocol::CommandPayload payload(_id, kLoggerComponentId, priorityLink(), MAV_CMD_LOGGING_START, 1);
    payload.showError = false;
    sendMavCommand(payload);
}

void Vehicle::stopMavlinkLog()
{
    MAVLinkProtocol::CommandPayload payload(_id, kLoggerComponentId, priorityLink(), MAV_CMD_LOGGING_STOP, 1);
    payload.showError = false;
    sendMavCommand(payload);
}

// The plain variant of the stream: no acknowledgement goes back, and the final false tells
// receivers so. The sequence is passed on unchecked, which leaves noticing gaps to them.
void Vehicle::_handleMavlinkLoggingData(mavlink_message_t& message)
{
    mavlink_logging_data_t log;
    mavlink_msg_logging_data_decode(&message, &log);
    // The length byte comes from the wire and can exceed the array: 255 is cut to the 249 bytes
    // that data holds. QByteArray then copies them, so the signal's payload does not depend on the
    // local log.
    const int length = qMin<int>(log.length, static_cast<int>(sizeof(log.data)));
    emit mavlinkLogData(this, log.target_system, log.target_component, log.sequence, log.first_message_offset,
                        QByteArray(reinterpret_cast<const char*>(log.data), length), false);
}

void Vehicle::_handleMavlinkLoggingDataAcked(mavlink_message_t& message)
{
    mavlink_logging_data_acked_t log;
    mavlink_msg_logging_data_acked_decode(&message, &log);
    // Acknowledged before the signal goes out, so slow receivers cannot delay it. No sequence is
    // remembered, so a repeated block is acknowledged and emitted again.
    _ackMavlinkLogData(log.sequence);
    const int length = qMin<int>(log.length, static_cast<int>(sizeof(log.data)));
    emit mavlinkLogData(this, log.target_system, log.target_component, log.sequence, log.first_message_offset,
                        QByteArray(reinterpret_cast<const char*>(log.data), length), true);
}

void Vehicle::_ackMavlinkLogData(uint16_t sequence)
{
    LinkInterface* link = priorityLink();
    if (!link || !_mavlink) {
        return;
    }
    mavlink_logging_ack_t ack;
    memset(&ack, 0, sizeof(ack));
    ack.sequence = sequence;
    ack.target_system = static_cast<uint8_t>(_id);
    ack.target_component = kLoggerComponentId;
    mavlink_message_t msg;
    // Packed for this link's own channel, since MAVLink counts outgoing packets per channel.
    mavlink_msg_logging_ack_encode_chan(static_cast<uint8_t>(_mavlink->getSystemId()), MAV_COMP_ID_MISSIONPLANNER,
                                        link->mavlinkChannel(), &msg, &ack);
    _mavlink->sendMessageOnLink(link, msg);
}
