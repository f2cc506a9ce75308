/*
 * Turns a block of correction bytes into messages and hands each one to the vehicles that have a
 * priority link. RTCMDataUpdate moves to the object's own thread and cuts the block into pieces,
 * _sendPiece splits a piece into messages, and _sendMessageToVehicle encodes them per link. The
 * sequence counter moves on between pieces, not between fragments, so the fragments of one piece
 * share an id.
 */
#include "RTCMMavlink.h"

#include <QtCore/QThread>
#include <cstring>

#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "OrvLoggingCategory.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VehicleHost.h"


RTCMMavlink::RTCMMavlink(QObject* parent)
    : QObject(parent)
{
}

void RTCMMavlink::RTCMDataUpdate(QByteArray data)
{
    // The queued call runs this slot again from the event loop of the object's thread, where this
    // test no longer holds.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "RTCMDataUpdate", Qt::QueuedConnection, Q_ARG(QByteArray, data));
        return;
    }

    // A receiver rebuilds at most four fragments of one sequence id; longer
    // data goes out as consecutive pieces of four fragments each, so the bytes
    // reach the vehicle in order and no fragment id overflows into the
    // sequence bits.
    const int pieceLimit = kMaxPayload * kMaxFragments;
    int offset = 0;
    // The body runs at least once, so empty data still sends one message of length 0. With 1000
    // bytes the pieces are 720 and 280, under two consecutive ids.
    do {
        const int size = qMin(pieceLimit, data.size() - offset);
        _sendPiece(data.constData() + offset, size);
        offset += size;
        if (offset < data.size()) {
            qCWarning(RTKGPSLog) << "RTCM data of" << data.size() << "bytes is longer than" << pieceLimit
                                 << "bytes: sent in several sequences";
            _sequenceId++;
        }
    } while (offset < data.size());
    _sequenceId++;
}

void RTCMMavlink::_sendPiece(const char* data, int size)
{
    mavlink_gps_rtcm_data_t message;
    // Zeroing the whole struct keeps stale stack bytes out of the unused tail of data.
    std::memset(&message, 0, sizeof(message));
    // The low five bits of the counter land in bits 3 to 7: a counter of 33 gives 1, shifted to 8.
    const uint8_t sequence = uint8_t((_sequenceId & 0x1F) << 3);
    // Exactly 180 bytes fails this test and goes out below as a single message with the fragment
    // bit set.
    if (size < kMaxPayload) {
        message.flags = sequence;
        message.len = uint8_t(size);
        if (size > 0) {
            std::memcpy(message.data, data, size_t(size));
        }
        _sendMessageToVehicle(message);
        return;
    }
    for (int fragment = 0, offset = 0; offset < size; fragment++, offset += kMaxPayload) {
        const int length = qMin(kMaxPayload, size - offset);
        std::memset(&message, 0, sizeof(message));
        // Bit 0 marks a fragment, bits 1 and 2 number it. 400 bytes under sequence 2 become
        // lengths 180, 180 and 40 with flags 17, 19 and 21.
        message.flags = uint8_t(1 | (fragment << 1) | sequence);
        message.len = uint8_t(length);
        std::memcpy(message.data, data + offset, size_t(length));
        _sendMessageToVehicle(message);
    }
}

void RTCMMavlink::_sendMessageToVehicle(const mavlink_gps_rtcm_data_t& data)
{
    MultiVehicleManager* manager = vehicleManagerInstance();
    MAVLinkProtocol* protocol = vehicleMavlinkProtocol();
    if (!manager || !protocol) {
        qCWarning(RTKGPSLog) << "_sendMessageToVehicle" << " multivehicle manager or mavlinkprotocol is nullptr, returning";
        return;
    }
    QmlObjectListModel* vehicles = manager->vehicles();
    for (int i = 0; i < vehicles->count(); i++) {
        Vehicle* vehicle = qobject_cast<Vehicle*>(vehicles->get(i));
        LinkInterface* link = vehicle ? vehicle->priorityLink() : nullptr;
        if (!link) {
            continue;
        }
        mavlink_message_t message;
        // Encoded anew for each link, because the MAVLink channel supplies the packet's own
        // sequence number.
        mavlink_msg_gps_rtcm_data_encode_chan(uint8_t(protocol->getSystemId()), MAVLinkProtocol::kGcsComponentId,
                                              link->mavlinkChannel(), &message, &data);
        // The vehicle's corrections go to its own senders only (the message names no target).
        protocol->sendMessageOnLink(link, message, uint8_t(vehicle->id()));
    }
}
