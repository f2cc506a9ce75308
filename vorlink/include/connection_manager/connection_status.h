#pragma once

#include <string>

namespace zadorezoved {
// A driver instance's number; handed out from 1 upwards, never reused in a run.
using DriverId = unsigned int;
} // namespace zadorezoved
namespace switchboard = zadorezoved;

enum class ConnectionStatusEnum : int {
    IDLE = 0,
    CONFIGURE_FOR_PAIRING = 1,
    PAIRING_IDLE = 2,
    PAIRING = 3,
    CONFIGURE_FOR_CONNECTING = 4,
    CONNECTING = 5,
    CONNECTED = 6,
    DISCONNECTED = 7,
    RECONFIGURING = 8,
    RECONFIGURED = 9,
    DRIVER_NOT_CONNECTED = 100,
    DRIVER_CONNECTED = 101,
    DRIVER_CONFIGURING = 102,
    ERROR_STATUS = -1,
    ERROR_PAIRING = -2,
    ERROR_CONNECTING = -3,
    ERROR_RECONFIGURING = -4,
    ERROR_DRIVER_DETECTION = -100,
    ERROR_DRIVER_CONNECTION = -101,
    ERROR_DRIVER_LOGIN = -102,
    ERROR_DRIVER_CONFIGURATION = -103,
    ERROR_DRIVER_TIMEOUT = -104,
};

// The status of one radio driver; the values equal the driver codes above.
enum class DriverStatusEnum : int {
    IDLE = 0,
    NOT_CONNECTED = 100,
    CONNECTED = 101,
    CONFIGURING = 102,
    DETECTION_ERROR = -100,
    CONNECTION_ERROR = -101,
    LOGIN_ERROR = -102,
    CONFIGURATION_ERROR = -103,
    TIMEOUT_ERROR = -104,
};

struct ConnectionStatus {
    ConnectionStatusEnum code = ConnectionStatusEnum::IDLE;
    std::string context;
};
