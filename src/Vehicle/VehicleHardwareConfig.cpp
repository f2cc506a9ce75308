/*
 * Turns set-up requests into MAVLink commands along two paths. Starting a calibration packs the
 * command here and writes it straight to the priority link, while stopping one, bus configuration
 * and pairing go through sendQueued to the protocol's sendMavCommand. Both use the protocol
 * pointer fetched once at construction and send nothing if it is null.
 */
#include "VehicleHardwareConfig.h"

#include "MAVLinkProtocol.h"
#include "Vehicle.h"

// The vehicle must not be null: it is dereferenced here for its protocol. As QObject parent it
// also deletes this object, so _vehicle stays valid.
VehicleHardwareConfig::VehicleHardwareConfig(Vehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _mavlink(vehicle->mavlinkProtocol())
{
}

void VehicleHardwareConfig::startCalibration(StartCalibrationType type)
{
    // p[n] travels as command parameter n + 1. CalibrationLevel sets p[4] to 2, so param5 is 2 and
    // the other six stay 0.
    float p[7] = { 0, 0, 0, 0, 0, 0, 0 };
    switch (type) {
    case CalibrationRadio:              p[3] = 1; break;
    case CalibrationGyro:               p[0] = 1; break;
    case CalibrationMag:                p[1] = 1; break;
    case CalibrationParam6:             p[5] = 1; break;
    case CalibrationAccel:              p[4] = 1; break;
    case CalibrationLevel:              p[4] = 2; break;
    case CalibrationPressure:           p[2] = 1; break;
    case CalibrationEsc:                p[6] = 1; break;
    case CalibrationCopyTrims:          p[3] = 2; break;
    case CalibrationParam7:             p[6] = 2; break;
    case CalibrationParam6Alternate:    p[5] = 1; break;
    }

    LinkInterface* link = _vehicle->priorityLink();
    if (!_mavlink || !link) {
        qCWarning(VehicleLog) << "startCalibration: no link to the vehicle, nothing sent";
        return;
    }
    mavlink_message_t message;
    mavlink_msg_command_long_pack_chan(static_cast<uint8_t>(_mavlink->getSystemId()), MAVLinkProtocol::kGcsComponentId,
                                       link->mavlinkChannel(), &message,
                                       static_cast<uint8_t>(_vehicle->id()), static_cast<uint8_t>(_vehicle->defaultComponentId()),
                                       MAV_CMD_PREFLIGHT_CALIBRATION, 0, p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
    _mavlink->sendMessageOnLink(link, message);
}

static void sendQueued(Vehicle* vehicle, MAVLinkProtocol* mavlink, MAV_CMD command, float param1, float param2 = 0)
{
    if (!mavlink) {
        return;
    }
    MAVLinkProtocol::CommandPayload payload(vehicle, command);
    payload.showError = true;
    payload.param1 = param1;
    payload.param2 = param2;
    mavlink->sendMavCommand(payload);
}

void VehicleHardwareConfig::stopCalibration()
{
    sendQueued(_vehicle, _mavlink, MAV_CMD_PREFLIGHT_CALIBRATION, 0);
}

void VehicleHardwareConfig::startBusConfig(StartBusConfigType type)
{
    // The enum's number is not what is sent: BusConfigStart is 0 but goes out as 1, while
    // BusConfigCancel goes out as 0, the same request as stopBusConfig.
    sendQueued(_vehicle, _mavlink, MAV_CMD_PREFLIGHT_UAVCAN, type == BusConfigStart ? 1 : 0);
}

void VehicleHardwareConfig::stopBusConfig()
{
    sendQueued(_vehicle, _mavlink, MAV_CMD_PREFLIGHT_UAVCAN, 0);
}

void VehicleHardwareConfig::pairRX(int rxType, int rxSubType)
{
    sendQueued(_vehicle, _mavlink, MAV_CMD_START_RX_PAIR, static_cast<float>(rxType), static_cast<float>(rxSubType));
}
