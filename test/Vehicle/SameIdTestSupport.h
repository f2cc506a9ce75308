#pragma once

// Places and ports of the tests with two aircraft that use one system id.

#include <QHostAddress>
#include <QUdpSocket>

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

} // namespace same_id_test
