#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>

#include "MAVLinkLib.h"

// Carries RTCM correction data to every vehicle as GPS_RTCM_DATA messages on
// each vehicle's priority link: data up to 179 bytes in one message, longer
// data in fragments of 180 bytes. Each forwarder counts its own sequence ids.
//
// RTCMDataUpdate may be called from any thread: the vehicles, their links and
// the channels' state belong to the forwarder's thread (the main thread), so a
// call from elsewhere is carried there, keeping the order of the calls.
class RTCMMavlink : public QObject
{
    Q_OBJECT

public:
    // A GPS_RTCM_DATA message holds 180 bytes; the two-bit fragment id lets a
    // receiver rebuild at most four fragments.
    static constexpr int kMaxPayload = 180;
    static constexpr int kMaxFragments = 4;

    explicit RTCMMavlink(QObject* parent = nullptr);

    uint8_t sequenceId() const { return _sequenceId; }

public slots:
    void RTCMDataUpdate(QByteArray data);

private:
    void _sendPiece(const char* data, int size);
    void _sendMessageToVehicle(const mavlink_gps_rtcm_data_t& message);

    uint8_t _sequenceId = 0;
};
