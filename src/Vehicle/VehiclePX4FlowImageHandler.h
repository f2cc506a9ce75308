#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>

#include "MAVLinkLib.h"

class Vehicle;

// Puts together the camera image an optical-flow sensor sends with the MAVLink image
// transmission protocol: a DATA_TRANSMISSION_HANDSHAKE announces the image, then
// ENCAPSULATED_DATA packets carry its bytes.
class VehiclePX4FlowImageHandler : public QObject
{
    Q_OBJECT

public:
    // Images above this size are refused: the sensor's largest (752 x 480 bytes of
    // grey) fits many times over.
    static constexpr int kMaxImageBytes = 4 * 1024 * 1024;
    // Bytes an ENCAPSULATED_DATA packet carries.
    static constexpr int kMaxPayloadBytes = MAVLINK_MSG_ENCAPSULATED_DATA_FIELD_DATA_LEN;

    explicit VehiclePX4FlowImageHandler(Vehicle* vehicle);

    void handleDataTransmissionHandshake(const mavlink_message_t* message);
    void handleEncapsulatedData(const mavlink_message_t* message);

    QImage getImage();

signals:
    void imageReady();

private:
    Vehicle*    _vehicle;
    int         _imageSize = 0;
    int         _packets = 0;
    int         _received = 0;
    int         _payload = 0;
    int         _type = 0;
    int         _width = 0;
    int         _height = 0;
    QByteArray  _imageBytes;
};
