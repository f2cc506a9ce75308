#pragma once

// Places and ports of the tests with two aircraft that use one system id.

#include <QHostAddress>
#include <QUdpSocket>

#include "FakeVehicle.h"
#include "MAVLinkProtocol.h"
#include "Vehicle.h"

#include <cstdint>

namespace same_id_test {

// The first aircraft's place, in degrees * 1e7.
constexpr int32_t kLatE7 = 473977420;
constexpr int32_t kLonE7 = 85455940;

// A point km kilometres north of it, in degrees * 1e7.
inline int32_t latNorth(double km)
{
    return kLatE7 + static_cast<int32_t>(km / 111.195 * 1e7);
}

// A free UDP port on the loopback interface.
inline quint16 freePort()
{
    QUdpSocket probe;
    return probe.bind(QHostAddress(QHostAddress::LocalHost), 0) ? probe.localPort() : 0;
}

// The command the tests send the vehicle, which answers it (or leaves it unanswered) by
// the test's rule: servo 5 to 1500 us. Its result comes as the vehicle's mavCommandResult.
constexpr MAV_CMD kServoCommand = MAV_CMD_DO_SET_SERVO;
inline bool sendServoCommand(Vehicle* vehicle)
{
    MAVLinkProtocol::CommandPayload payload(vehicle, kServoCommand);
    payload.param1 = 5;
    payload.param2 = 1500;
    return vehicle->sendMavCommand(payload);
}

// Of what fake received, the messages of one kind addressed to system (by their target
// system field).
inline int addressedTo(const FakeVehicle& fake, uint32_t messageId, int system)
{
    int count = 0;
    for (const mavlink_message_t& message : fake.receivedMessages()) {
        if (message.msgid != messageId) {
            continue;
        }
        const mavlink_msg_entry_t* entry = mavlink_get_msg_entry(message.msgid);
        const auto* payload = reinterpret_cast<const uint8_t*>(_MAV_PAYLOAD(&message));
        const int target = entry && (entry->flags & MAV_MSG_ENTRY_FLAG_HAVE_TARGET_SYSTEM) && entry->target_system_ofs < message.len
                               ? payload[entry->target_system_ofs]
                               : 0;
        count += target == system ? 1 : 0;
    }
    return count;
}

// The station's heartbeats among what fake received.
inline int stationHeartbeats(const FakeVehicle& fake)
{
    int count = 0;
    for (const mavlink_message_t& message : fake.receivedMessages()) {
        count += message.msgid == MAVLINK_MSG_ID_HEARTBEAT && message.compid == MAVLinkProtocol::kGcsComponentId ? 1 : 0;
    }
    return count;
}

} // namespace same_id_test
