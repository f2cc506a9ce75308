/*
 * Asks a vehicle over MAVLink for the ground position of a picture point and follows the request
 * to its outcome. addRequest stores the request in `_requests` under its uid and sends it;
 * incoming messages are matched by that uid. An accepting acknowledgement just restarts the
 * request's timer, while a rejection, a result or a time-out takes the request out of the table
 * and then emits pixelToLlaResultAvailable. Since removal comes first, a late or repeated message
 * for the same uid finds nothing and is only logged. Changing the vehicle empties the table
 * without emitting.
 */
#include "PixelToLlaRequest.h"

#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "Vehicle.h"

#include <cmath>
#include <cstring>

ORV_LOGGING_CATEGORY(PixelToLlaRequestLog, "PixelToLlaRequestLog")

namespace {
// A failure result made here (a rejection or a time-out).
mavlink_pixel_to_lla_result_t failureResult(uint64_t uid, const char* text, std::size_t length)
{
    mavlink_pixel_to_lla_result_t result;
    // Clears the fields not set below, so that no stack contents reach the receivers.
    std::memset(&result, 0, sizeof(result));
    result.uid = uid;
    // NaN keeps a failure from being read as a real place, which 0, 0 would be.
    result.latitude = qQNaN();
    result.longitude = qQNaN();
    result.altitude = qQNaN();
    result.status = 0;
    // Leaves one byte for the terminator; longer text is cut. The length is passed in because the
    // source need not be terminated.
    const std::size_t copied = std::min<std::size_t>(length, sizeof(result.error_message) - 1);
    std::memcpy(result.error_message, text, copied);
    result.error_message[copied] = '\0';
    return result;
}
} // namespace

PixelToLlaRequest::PixelToLlaRequest(uint64_t uid, uint64_t imageTimestamp, float relativeX, float relativeY,
                                     uint8_t cameraId, int timeoutMsecs)
    : _uid(uid)
    , _imageTimestamp(imageTimestamp)
    , _relativeX(relativeX)
    , _relativeY(relativeY)
    , _cameraId(cameraId)
{
    _timer.setSingleShot(true);
    _timer.setInterval(timeoutMsecs);
    // Forwarded signal to signal, so that sender() in the handler's slot is the request and not
    // its timer.
    connect(&_timer, &QTimer::timeout, this, &PixelToLlaRequest::timeout);
    // Time that passes before addRequest already counts against the time-out.
    _timer.start();
}

// Starting a running timer stops it first, so the wait begins anew. The new interval also replaces
// the one from the constructor, and timerInterval() reports it.
void PixelToLlaRequest::restartTimer(int intervalMsecs)
{
    _timer.start(intervalMsecs);
}

QDebug operator<<(QDebug debug, const PixelToLlaRequest& request)
{
    // Puts the caller's spacing mode back on return; nospace() would otherwise stay in force for
    // what the caller prints next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "(" << request.uid() << ", " << request.imageTimestamp() << ", " << request.relativeX() << ", "
                    << request.relativeY() << ", " << request.cameraId() << ")";
    return debug;
}

PixelToLlaRequestHandler::PixelToLlaRequestHandler(Vehicle* vehicle, QObject* parent)
    : QObject(parent)
{
    // Needed for the result struct to travel through queued connections.
    qRegisterMetaType<mavlink_pixel_to_lla_result_t>();
    setVehicle(vehicle);
}

PixelToLlaRequestHandler::~PixelToLlaRequestHandler()
{
    disconnect(_vehicleConnection);
}

// A null vehicle is allowed: the handler then listens to nothing and addRequest returns an error.
void PixelToLlaRequestHandler::setVehicle(Vehicle* vehicle)
{
    disconnect(_vehicleConnection);
    // A caller may hold its own share of a request, which then outlives clear() with its timer
    // running. Without this disconnect its time-out would still be reported, although the request
    // was dropped.
    for (const auto& request : qAsConst(_requests)) {
        disconnect(request.get(), &PixelToLlaRequest::timeout, this, &PixelToLlaRequestHandler::_onRequestTimeout);
    }
    _requests.clear();
    _vehicle = vehicle;
    if (vehicle) {
        _vehicleConnection =
            connect(vehicle, &Vehicle::mavlinkMessageReceived, this, &PixelToLlaRequestHandler::_handleMavlinkMessage);
    }
}

Vehicle* PixelToLlaRequestHandler::vehicle() const
{
    return _vehicle.data();
}

// The checks come before the table is changed or anything is sent, so after an error the request
// is not outstanding and no result will follow for it.
Result<void> PixelToLlaRequestHandler::addRequest(const std::shared_ptr<PixelToLlaRequest>& request)
{
    // The guarded pointer turns null when the vehicle is destroyed, so a vehicle deleted without a
    // setVehicle call ends here.
    Vehicle* vehicle = _vehicle.data();
    if (!vehicle) {
        return tl::make_unexpected(util::Error("Internal error: Vehicle is not set"));
    }
    LinkInterface* link = vehicle->priorityLink();
    if (!link) {
        return tl::make_unexpected(util::Error("Internal error: Vehicle priority link not set"));
    }
    MAVLinkProtocol* protocol = vehicle->mavlinkProtocol();
    if (!protocol) {
        return tl::make_unexpected(util::Error("Internal error: MavlinkProtocol is not set"));
    }
    // Only outstanding uids count as taken; once a request has left the table its uid can be used
    // again. A null request is refused with the same text.
    if (!request || _requests.contains(request->uid())) {
        return tl::make_unexpected(util::Error("Request with the same UID already exists"));
    }
    // With a unique connection, connect also fails when this request is already connected to this
    // handler, hence the test of its return value.
    if (!connect(request.get(), &PixelToLlaRequest::timeout, this, &PixelToLlaRequestHandler::_onRequestTimeout,
                 Qt::UniqueConnection)) {
        return tl::make_unexpected(util::Error("Internal error: Failed to connect to request timeout signal"));
    }
    // Stored before sending, so that the answer finds its entry.
    _requests.insert(request->uid(), request);

    mavlink_message_t message;
    // Packed for the channel of the link that will carry it, because MAVLink keeps its sequence
    // numbers per channel.
    mavlink_msg_pixel_to_lla_request_pack_chan(static_cast<uint8_t>(protocol->getSystemId()), kSenderComponentId,
                                               link->mavlinkChannel(), &message, request->cameraId(), request->uid(),
                                               request->imageTimestamp(), request->relativeX(), request->relativeY());
    qCDebug(PixelToLlaRequestLog) << "Sent pixel to LLA request:" << request->uid() << request->imageTimestamp()
                                  << request->relativeX() << request->relativeY() << request->cameraId();
    protocol->sendMessageOnLink(link, message, static_cast<uint8_t>(vehicle->id()));
    return {};
}

void PixelToLlaRequestHandler::_handleMavlinkMessage(const mavlink_message_t& message)
{
    if (message.msgid == MAVLINK_MSG_ID_PIXEL_TO_LLA_ACK) {
        mavlink_pixel_to_lla_ack_t ack;
        mavlink_msg_pixel_to_lla_ack_decode(&message, &ack);
        const auto found = _requests.find(ack.uid);
        if (found == _requests.end()) {
            qCDebug(PixelToLlaRequestLog) << "Received pixel to LLA ack for unknown request:" << ack.uid;
            return;
        }
        const bool accepted = ack.status == 1;
        qCDebug(PixelToLlaRequestLog) << "Received pixel to LLA ack:" << ack.uid << (accepted ? "accepted" : "rejected");
        // The request stays in the table. Its first time-out covered the wait for this
        // acknowledgement; from here it has `_resultTimeoutMsecs`, 10000 by default, to get its
        // result.
        if (accepted) {
            found.value()->restartTimer(_resultTimeoutMsecs);
            return;
        }
        // The vehicle's text need not end within its field.
        const std::size_t length = strnlen(ack.error_message, sizeof(ack.error_message));
        const auto result = failureResult(ack.uid, ack.error_message, length);
        qCDebug(PixelToLlaRequestLog) << "Visual marker request rejected:" << ack.uid << result.error_message;
        // Takes a share before erase, which drops the table's share and invalidates `found`; the
        // request must still exist for the disconnect.
        const std::shared_ptr<PixelToLlaRequest> request = found.value();
        _requests.erase(found);
        disconnect(request.get(), &PixelToLlaRequest::timeout, this, &PixelToLlaRequestHandler::_onRequestTimeout);
        // Emitted last, when the table no longer holds the request, so a slot may call addRequest
        // with the same uid.
        emit pixelToLlaResultAvailable(result);
    } else if (message.msgid == MAVLINK_MSG_ID_PIXEL_TO_LLA_RESULT) {
        mavlink_pixel_to_lla_result_t result;
        mavlink_msg_pixel_to_lla_result_decode(&message, &result);
        // No earlier acknowledgement is required: a result that arrives without one completes the
        // request just as well. The decoded message is passed on unchanged, whatever its status.
        const auto found = _requests.find(result.uid);
        if (found == _requests.end()) {
            qCDebug(PixelToLlaRequestLog) << "Received pixel to LLA result for unknown request:" << result.uid;
            return;
        }
        qCDebug(PixelToLlaRequestLog) << "Received pixel to LLA result:" << result.uid;
        const std::shared_ptr<PixelToLlaRequest> request = found.value();
        _requests.erase(found);
        disconnect(request.get(), &PixelToLlaRequest::timeout, this, &PixelToLlaRequestHandler::_onRequestTimeout);
        emit pixelToLlaResultAvailable(result);
    }
}

void PixelToLlaRequestHandler::_onRequestTimeout()
{
    // sender() is set only while a signal is being delivered; a direct call of this slot gives
    // null and ends here.
    auto* request = qobject_cast<PixelToLlaRequest*>(sender());
    if (!request) {
        qCCritical(PixelToLlaRequestLog) << "Invalid sender";
        return;
    }
    const uint64_t uid = request->uid();
    // The table's share of the request is let go once its timer's signal is over: the
    // request may have no other owner.
    std::shared_ptr<PixelToLlaRequest> keep = _requests.take(uid);
    if (keep) {
        // The posted call holds a share until the event loop runs it, after this slot and the
        // timer's signal have returned.
        QMetaObject::invokeMethod(this, [keep]() mutable { keep.reset(); }, Qt::QueuedConnection);
    }
    qCDebug(PixelToLlaRequestLog) << "PixelToLlaRequest timeout:" << uid;
    static const char kTimedOut[] = "Request timed out";
    // The size without the terminator: 17 characters.
    emit pixelToLlaResultAvailable(failureResult(uid, kTimedOut, sizeof(kTimedOut) - 1));
}
