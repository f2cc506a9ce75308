/*
 * Answers PIXEL_TO_LLA_REQUEST messages arriving at a FakeVehicle. The constructor registers a
 * handler there, and each request passes through _handle, which records it and then follows the
 * current answer rule. The replies are built by ack and result and leave through send, which
 * stamps them with this object's component id and its own sequence. The vehicle must outlive this
 * object, because the destructor still calls it.
 */
#include "FakePixelToLla.h"

#include <cstring>

FakePixelToLla::FakePixelToLla(FakeVehicle* vehicle, int componentId, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
    , _componentId(componentId)
{
    _vehicle->setMessageHandler(MAVLINK_MSG_ID_PIXEL_TO_LLA_REQUEST,
                                [this](int, const mavlink_message_t& message) { _handle(message); });
}

FakePixelToLla::~FakePixelToLla()
{
    // The handler captures this object, so it must not stay registered after the object is gone.
    _vehicle->removeMessageHandler(MAVLINK_MSG_ID_PIXEL_TO_LLA_REQUEST);
}

mavlink_message_t FakePixelToLla::ack(uint64_t uid, uint8_t status, const QByteArray& text)
{
    char buffer[100] = {};
    // Text beyond 100 bytes is cut. Shorter text is zero-padded, while a text of exactly 100 bytes
    // fills the field without a terminator.
    std::memcpy(buffer, text.constData(), static_cast<size_t>(qMin(text.size(), 100)));
    mavlink_message_t message;
    mavlink_msg_pixel_to_lla_ack_pack(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_componentId),
                                      &message, uid, status, buffer);
    return message;
}

mavlink_message_t FakePixelToLla::result(uint64_t uid, uint8_t status, double latitude, double longitude, double altitude,
                                         const QByteArray& text)
{
    char buffer[100] = {};
    std::memcpy(buffer, text.constData(), static_cast<size_t>(qMin(text.size(), 100)));
    const float homography[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    mavlink_message_t message;
    mavlink_msg_pixel_to_lla_result_pack(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_componentId),
                                         &message, uid, status, latitude, longitude, altitude, homography, buffer);
    return message;
}

void FakePixelToLla::send(mavlink_message_t message, int payloadLength)
{
    // MAVLink counts sequence numbers per component, so these answers use their own counter and
    // leave the vehicle's untouched.
    _vehicle->finalize(message, static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_componentId), _sequence++);
    // A length at or above the trimmed one changes nothing. A shorter one alters both the header
    // and the bytes covered, so the checksum is computed again.
    if (payloadLength > 0 && payloadLength < message.len) {
        const mavlink_msg_entry_t* entry = mavlink_get_msg_entry(message.msgid);
        message.len = static_cast<uint8_t>(payloadLength);
        message.checksum = mavlink_frame_checksum(&message, message.len, entry->crc_extra);
        message.ck[0] = static_cast<uint8_t>(message.checksum & 0xFF);
        message.ck[1] = static_cast<uint8_t>(message.checksum >> 8);
    }
    _vehicle->sendMessage(message);
}

void FakePixelToLla::_handle(const mavlink_message_t& message)
{
    mavlink_pixel_to_lla_request_t request;
    mavlink_msg_pixel_to_lla_request_decode(&message, &request);
    _requests.append(request);
    _senderComponents.append(message.compid);
    _payloadLengths.append(message.len);
    switch (_answer) {
    case Answer::AcceptAndLocate:
        send(ack(request.uid, 1, QByteArray()));
        // Only the result is sent short here; the accepting acknowledgement keeps its normal
        // length.
        send(result(request.uid, 1, _latitude, _longitude, _altitude, QByteArray()), _payloadLength);
        break;
    case Answer::AcceptAndFail:
        send(ack(request.uid, 1, QByteArray()));
        send(result(request.uid, 0, qQNaN(), qQNaN(), qQNaN(), _errorText), _payloadLength);
        break;
    case Answer::Reject:
        send(ack(request.uid, 0, _errorText), _payloadLength);
        break;
    case Answer::AcceptOnly:
        send(ack(request.uid, 1, QByteArray()));
        break;
    case Answer::Silent:
        break;
    }
}
