#pragma once

#include <vector>

#include "GPSHelper.h"

// A u-blox receiver (UBX protocol) as an RTK base station: survey-in or a fixed
// position (CFG-TMODE3), RTCM 3 output and the navigation messages the station
// shows (NAV-PVT, NAV-SVIN), each command confirmed by the receiver.
class GPSDriverUBX : public GPSBaseStationSupport
{
public:
    enum class Interface : int { UART = 0, SPI = 1 };
    enum class UBXMode : int { Normal = 0 };

    GPSDriverUBX(Interface gpsInterface, GPSCallbackPtr callback, void* callbackUser, sensor_gps_s* gpsPosition,
                 satellite_info_s* satelliteInfo, uint8_t dynamicModel = 7, float headingOffset = 0.0f,
                 int uart2Baudrate = 57600, UBXMode mode = UBXMode::Normal);

    int configure(unsigned& baud, const GPSConfig& config) override;
    int receive(unsigned timeoutMs) override;

    // A UBX frame: sync, class, id, length, payload, checksum.
    static std::vector<uint8_t> frame(uint8_t msgClass, uint8_t msgId, const std::vector<uint8_t>& payload);
    // The CFG-TMODE3 payload of the base settings.
    std::vector<uint8_t> tmode3Payload() const;
    // Earth-centred coordinates (m) to latitude, longitude (degrees) and height (m) on WGS-84.
    static void ecefToGeodetic(double x, double y, double z, double* lat, double* lon, double* alt);

    static constexpr int kAckTimeoutMs = 600;

private:
    enum class Ack { Waiting, Acked, Refused };

    bool _sendAndWait(uint8_t msgClass, uint8_t msgId, const std::vector<uint8_t>& payload);
    int _parse(const uint8_t* data, int length);
    int _handleUbx(uint8_t msgClass, uint8_t msgId, const std::vector<uint8_t>& payload);

    sensor_gps_s* _gpsPosition;
    satellite_info_s* _satelliteInfo;
    std::vector<uint8_t> _buffer;

    uint8_t _ackClass = 0;
    uint8_t _ackId = 0;
    Ack _ack = Ack::Waiting;
};
