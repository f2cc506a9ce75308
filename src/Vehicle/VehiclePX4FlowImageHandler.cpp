/*
 * Rebuilds an image that arrives in numbered packets and decodes it on request. A handshake stores
 * the size, packet count, payload length, format and dimensions; each data packet is then copied
 * to the offset its sequence number gives. Once the announced number of packets has been counted,
 * imageReady is emitted and getImage turns the collected bytes into a QImage. The packet count
 * doubles as the transfer state: while it is zero, data packets are ignored.
 */
#include "VehiclePX4FlowImageHandler.h"

#include "Vehicle.h"

#include <QBuffer>
#include <QImageReader>

#include "Utility/OrvImageBound.h"

ORV_LOGGING_CATEGORY(VehiclePX4FlowImageHandlerLog, "VehiclePX4FlowImageHandlerLog")

VehiclePX4FlowImageHandler::VehiclePX4FlowImageHandler(Vehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
{
}

void VehiclePX4FlowImageHandler::handleDataTransmissionHandshake(const mavlink_message_t* message)
{
    mavlink_data_transmission_handshake_t handshake;
    mavlink_msg_data_transmission_handshake_decode(message, &handshake);

    // A packet carries at most 253 bytes, and an image has a size we are willing to
    // hold: a handshake beyond either starts no transfer.
    if (handshake.payload > kMaxPayloadBytes || handshake.size > static_cast<uint32_t>(kMaxImageBytes)) {
        qCWarning(VehiclePX4FlowImageHandlerLog) << "image transfer refused: size" << handshake.size
                                                 << "payload" << handshake.payload;
        // With the packet count at zero, handleEncapsulatedData drops the data packets that follow
        // a refused handshake.
        _packets = 0;
        _received = 0;
        return;
    }
    _imageSize = static_cast<int>(handshake.size);
    _packets = handshake.packets;
    _payload = handshake.payload;
    _type = handshake.type;
    _width = handshake.width;
    _height = handshake.height;
    _received = 0;
}

void VehiclePX4FlowImageHandler::handleEncapsulatedData(const mavlink_message_t* message)
{
    mavlink_encapsulated_data_t data;
    mavlink_msg_encapsulated_data_decode(message, &data);

    if (_packets == 0) {
        _received = 0;
        return;
    }

    // The offset comes from the sequence number, so packets may arrive in any order. With a
    // payload of 253, packet 2 starts at byte 506; in an image of 600 bytes it fills 506 to 599
    // and the loop stops at 600.
    const qint64 position = static_cast<qint64>(_payload) * data.seqnr;
    for (int i = 0; i < _payload; ++i) {
        const qint64 at = position + i;
        if (at >= _imageSize) {
            break;
        }
        if (at >= _imageBytes.size()) {
            _imageBytes.resize(static_cast<int>(at) + 1);
        }
        _imageBytes[static_cast<int>(at)] = static_cast<char>(data.data[i]);
    }

    if (++_received >= _packets) {
        _packets = 0;
        _received = 0;
        emit imageReady();
    }
}

QImage VehiclePX4FlowImageHandler::getImage()
{
    QImage image;
    if (_type == MAVLINK_DATA_STREAM_IMG_RAW8U) {
        if (_imageBytes.isNull()) {
            qCDebug(VehiclePX4FlowImageHandlerLog) << "could not convertToPGM()";
            return QImage();
        }
        // Raw pixels carry no header, so one is put in front to let the PGM decoder read them: a
        // 64 x 64 image gets "P5", "64 64" and "255" on three lines, the last being the brightest
        // grey value.
        QByteArray pgm = QStringLiteral("P5\n%1 %2\n%3\n").arg(_width).arg(_height).arg(255).toLatin1();
        pgm.append(_imageBytes);
        Result<QImage> decoded = image_bound::decode(pgm, image_bound::kImage, "PGM");
        if (!decoded) {
            qCDebug(VehiclePX4FlowImageHandlerLog) << "could not create extracted image" << decoded.error().toString();
            return QImage();
        }
        image = std::move(*decoded);
    } else if (_type == MAVLINK_DATA_STREAM_IMG_JPEG || _type == MAVLINK_DATA_STREAM_IMG_BMP
               || _type == MAVLINK_DATA_STREAM_IMG_PGM || _type == MAVLINK_DATA_STREAM_IMG_PNG) {
        // The vehicle's header decides the size: bounded before it is decoded.
        Result<QImage> decoded = image_bound::decode(_imageBytes, image_bound::kImage);
        if (!decoded) {
            qCDebug(VehiclePX4FlowImageHandlerLog) << "loading data from image buffer failed!" << decoded.error().toString();
            return QImage();
        }
        image = std::move(*decoded);
    }
    // A type handled by neither branch also ends here and yields a null image. Clearing the bytes
    // makes the array null again, which the raw branch tests for.
    _packets = 0;
    _received = 0;
    _imageBytes.clear();
    return image;
}
