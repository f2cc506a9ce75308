#pragma once

// Places and ports of the tests with two aircraft that use one system id.

#include <QHostAddress>
#include <QUdpSocket>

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

} // namespace same_id_test
