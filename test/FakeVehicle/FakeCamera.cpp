/*
 * Simulates a MAVLink camera component that lives on a FakeVehicle and shares its system id.
 * Commands reach _command through a handler registered with the vehicle; they are logged, answered
 * as the configured answers say, and, if accepted, change the camera's state or trigger messages.
 * The send methods can also be called directly to push a message without any command. They build
 * messages from the current state and pass them to _send, so a mode, zoom or photo change shows up
 * in the next matching message. Two timers repeat the heartbeat and the tracking status.
 */
#include "FakeCamera.h"

#include <cstring>

// Without an explicit parent the vehicle becomes the QObject parent and deletes the camera with
// itself.
FakeCamera::FakeCamera(FakeVehicle* vehicle, int componentId, QObject* parent)
    : QObject(parent ? parent : vehicle)
    , _vehicle(vehicle)
    , _componentId(componentId)
{
    // Must come before setNames and the field assignments, which it would otherwise wipe. Fields
    // not set below are sent as zero.
    memset(&_info, 0, sizeof(_info));
    setNames("Skyloom Test", "TestCam");
    _info.flags = CAMERA_CAP_FLAGS_CAPTURE_VIDEO | CAMERA_CAP_FLAGS_CAPTURE_IMAGE | CAMERA_CAP_FLAGS_HAS_MODES
                | CAMERA_CAP_FLAGS_HAS_BASIC_ZOOM | CAMERA_CAP_FLAGS_HAS_VIDEO_STREAM;
    _info.focal_length = 24;
    _info.sensor_size_h = 13.2f;
    _info.sensor_size_v = 8.8f;
    _info.resolution_h = 5472;
    _info.resolution_v = 3648;
    _info.firmware_version = 0x01020304;
    // Starts with one default storage and one default stream, so the storage and stream requests
    // have something to report.
    _storages.append(Storage());
    _streams.append(Stream());
    connect(&_heartbeatTimer, &QTimer::timeout, this, &FakeCamera::sendHeartbeat);
    // Each tick reports the same centred box, from 0.4 to 0.6 on both axes. The timer runs only
    // once a message interval has been requested.
    connect(&_trackingTimer, &QTimer::timeout, this, [this]() {
        sendTrackingImageStatus(CAMERA_TRACKING_STATUS_FLAGS_ACTIVE, CAMERA_TRACKING_MODE_RECTANGLE, 0.4f, 0.4f, 0.6f, 0.6f);
    });
    // The lambda captures this, so the handler must not outlive the camera; the destructor removes
    // it.
    vehicle->setComponentCommandHandler(componentId, [this](int transport, const FakeVehicle::ReceivedCommand& command) {
        _command(transport, command);
    });
    _vehicleAlive = vehicle;
}

FakeCamera::~FakeCamera()
{
    // Checked first because the vehicle may be gone before the camera, and then there is no
    // handler left to remove.
    if (_vehicleAlive) {
        _vehicleAlive->removeComponentCommandHandler(_componentId);
    }
}

// Only stores the values; the next camera information message carries them. The field is cleared
// first so that a shorter URI leaves no tail of the previous one, and a longer one is cut at the
// field size.
void FakeCamera::setDefinitionUri(const QByteArray& uri, uint16_t version)
{
    memset(_info.cam_definition_uri, 0, sizeof(_info.cam_definition_uri));
    memcpy(_info.cam_definition_uri, uri.constData(), qMin<size_t>(size_t(uri.size()), sizeof(_info.cam_definition_uri)));
    _info.cam_definition_version = version;
}

void FakeCamera::setNames(const QByteArray& vendor, const QByteArray& model)
{
    memset(_info.vendor_name, 0, sizeof(_info.vendor_name));
    memset(_info.model_name, 0, sizeof(_info.model_name));
    memcpy(_info.vendor_name, vendor.constData(), qMin<size_t>(size_t(vendor.size()), sizeof(_info.vendor_name)));
    memcpy(_info.model_name, model.constData(), qMin<size_t>(size_t(model.size()), sizeof(_info.model_name)));
}

// Sends one heartbeat at once, since the timer would first fire only after a full interval.
void FakeCamera::startHeartbeats(int intervalMsecs)
{
    sendHeartbeat();
    _heartbeatTimer.start(intervalMsecs);
}

void FakeCamera::stopHeartbeats()
{
    _heartbeatTimer.stop();
}

// Adds photos silently, with no capture message. Numbers continue from the current count: with two
// photos stored, addPhotos(2) creates _IMG_2 and _IMG_3.
void FakeCamera::addPhotos(int count)
{
    for (int i = 0; i < count; i++) {
        _photos.append(_photoFolder + QStringLiteral("/%1_IMG_%2.jpg").arg(_flightUid).arg(_photos.count()).toLatin1());
    }
}

// A negative command number returns the whole log. Commands that were deliberately left unanswered
// are included, because _command logs before it decides whether to reply.
QList<FakeVehicle::ReceivedCommand> FakeCamera::commands(int command) const
{
    QList<FakeVehicle::ReceivedCommand> out;
    for (const FakeVehicle::ReceivedCommand& c : _commands) {
        if (command < 0 || c.command == command) {
            out.append(c);
        }
    }
    return out;
}

// Common exit for the messages built in this class. Acknowledgements do not pass here; they go
// through the vehicle's sendCommandAck.
void FakeCamera::_send(mavlink_message_t& message)
{
    _vehicle->finalize(message);
    _vehicle->sendMessage(message);
}

void FakeCamera::sendHeartbeat()
{
    // The autopilot field is set to invalid, which is how MAVLink marks a component that is not a
    // flight controller.
    mavlink_message_t m;
    mavlink_msg_heartbeat_pack_chan(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_componentId), MAVLINK_COMM_0, &m,
                                    MAV_TYPE_CAMERA, MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
    _send(m);
}

void FakeCamera::sendCameraInformation()
{
    mavlink_message_t m;
    mavlink_msg_camera_information_encode_chan(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_componentId), MAVLINK_COMM_0, &m, &_info);
    _send(m);
}

void FakeCamera::sendSettings()
{
    mavlink_camera_settings_t s;
    memset(&s, 0, sizeof(s));
    s.mode_id = _mode;
    s.zoomLevel = _zoom;
    s.focusLevel = _focus;
    mavlink_message_t m;
    mavlink_msg_camera_settings_encode_chan(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_componentId), MAVLINK_COMM_0, &m, &s);
    _send(m);
}

// Sends one message per storage, each carrying the total count so that a receiver knows how many
// to expect. An empty list sends nothing.
void FakeCamera::sendStorageInformation()
{
    for (const Storage& storage : qAsConst(_storages)) {
        mavlink_storage_information_t s;
        memset(&s, 0, sizeof(s));
        s.storage_id = storage.id;
        s.storage_count = static_cast<uint8_t>(_storages.count());
        s.status = storage.status;
        s.type = storage.type;
        s.total_capacity = storage.total;
        s.used_capacity = storage.used;
        s.available_capacity = storage.available;
        s.read_speed = 90;
        s.write_speed = 40;
        s.storage_usage = storage.usage;
        memcpy(s.name, storage.name.constData(), qMin<size_t>(size_t(storage.name.size()), sizeof(s.name)));
        mavlink_message_t m;
        mavlink_msg_storage_information_encode_chan(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_componentId), MAVLINK_COMM_0, &m, &s);
        _send(m);
    }
}

void FakeCamera::sendCaptureStatus()
{
    mavlink_camera_capture_status_t s;
    memset(&s, 0, sizeof(s));
    s.image_status = _imageStatus;
    s.video_status = _recording ? 1 : 0;
    // Taken from the photo list, so it grows with each capture and falls to zero after a format
    // command.
    s.image_count = _photos.count();
    s.available_capacity = 15360;
    mavlink_message_t m;
    mavlink_msg_camera_capture_status_encode_chan(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_componentId), MAVLINK_COMM_0, &m, &s);
    _send(m);
}

mavlink_message_t FakeCamera::_imageCaptured(int index, int8_t result) const
{
    mavlink_camera_image_captured_t c;
    memset(&c, 0, sizeof(c));
    // Time and position are shifted by the index so that each photo is distinguishable: index 2 is
    // 2 microseconds and two coordinate units (1e-7 degree) beyond index 0.
    c.time_utc = 1700000000000000ull + static_cast<uint64_t>(index);
    c.lat = 473977420 + index;
    c.lon = 85455940 + index;
    c.alt = 500000;
    c.relative_alt = 20000;
    // With the other three elements zero, this is the identity rotation.
    c.q[0] = 1;
    c.image_index = index;
    c.camera_id = 0;
    c.capture_result = result;
    // An index at or past the end of the list still yields a message, but with an empty URL.
    const QByteArray url = index < _photos.count() ? _photos[index] : QByteArray();
    // Copies at most one byte less than the field, so the zeroed last byte always terminates the
    // string.
    memcpy(c.file_url, url.constData(), qMin<size_t>(size_t(url.size()), sizeof(c.file_url) - 1));
    mavlink_message_t m;
    mavlink_msg_camera_image_captured_encode_chan(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_componentId), MAVLINK_COMM_0, &m, &c);
    return m;
}

void FakeCamera::sendImageCaptured(int index, int8_t result)
{
    mavlink_message_t m = _imageCaptured(index, result);
    _send(m);
}

// The same x and y fill both the point and the rectangle's top corner, so one signature serves
// point and rectangle modes; the mode field tells the receiver which to read.
void FakeCamera::sendTrackingImageStatus(uint8_t status, uint8_t mode, float x, float y, float x2, float y2)
{
    mavlink_camera_tracking_image_status_t s;
    memset(&s, 0, sizeof(s));
    s.tracking_status = status;
    s.tracking_mode = mode;
    s.point_x = x;
    s.point_y = y;
    s.rec_top_x = x;
    s.rec_top_y = y;
    s.rec_bottom_x = x2;
    s.rec_bottom_y = y2;
    mavlink_message_t m;
    mavlink_msg_camera_tracking_image_status_encode_chan(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_componentId), MAVLINK_COMM_0, &m, &s);
    _send(m);
}

void FakeCamera::sendTrackingGeoStatus(int32_t lat, int32_t lon, float alt, float dist)
{
    mavlink_camera_tracking_geo_status_t s;
    memset(&s, 0, sizeof(s));
    s.tracking_status = CAMERA_TRACKING_STATUS_FLAGS_ACTIVE;
    s.lat = lat;
    s.lon = lon;
    s.alt = alt;
    s.dist = dist;
    mavlink_message_t m;
    mavlink_msg_camera_tracking_geo_status_encode_chan(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_componentId), MAVLINK_COMM_0, &m, &s);
    _send(m);
}

// A fromComponent of zero or more replaces the sender id, so a detection can appear to come from
// another component. Any negative value means this camera's own id.
void FakeCamera::sendTrackerDetection(uint64_t timestampUs, uint32_t objectId, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, int fromComponent)
{
    mavlink_tracker_detection_2d_t d;
    memset(&d, 0, sizeof(d));
    d.img_ts = timestampUs;
    d.object_id = objectId;
    d.class_id = 1;
    d.bbox_top_left_x = x1;
    d.bbox_top_left_y = y1;
    d.bbox_bot_right_x = x2;
    d.bbox_bot_right_y = y2;
    d.confidence = 90;
    mavlink_message_t m;
    mavlink_msg_tracker_detection_2d_encode_chan(static_cast<uint8_t>(_vehicle->systemId()),
                                                 static_cast<uint8_t>(fromComponent >= 0 ? fromComponent : _componentId), MAVLINK_COMM_0, &m, &d);
    _send(m);
}

void FakeCamera::sendBatteryStatus(int8_t remaining)
{
    mavlink_battery_status_t b;
    memset(&b, 0, sizeof(b));
    b.battery_remaining = remaining;
    b.current_battery = -1;
    // Filling with 0xff bytes makes each 16-bit cell 0xFFFF, the MAVLink marker for an unknown
    // voltage. The current of -1 above likewise means not measured.
    memset(b.voltages, 0xff, sizeof(b.voltages));
    mavlink_message_t m;
    mavlink_msg_battery_status_encode_chan(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_componentId), MAVLINK_COMM_0, &m, &b);
    _send(m);
}

// The order matters: log, count, perhaps drop, acknowledge, and only then act. A rejected command
// is therefore acknowledged but changes nothing in the camera, and requested data follows its
// acknowledgement.
void FakeCamera::_command(int transport, const FakeVehicle::ReceivedCommand& command)
{
    Q_UNUSED(transport)
    _commands.append(command);
    // A command with no configured entry gets a default-constructed Answer.
    const Answer answer = _answers.value(command.command);
    const int seen = ++_seen[command.command];
    // The count includes the current command. With ignoreFirst at 2, the first and second are
    // dropped and the third is answered, which exercises a sender's retries; silent drops them
    // all.
    if (answer.silent || seen <= answer.ignoreFirst) {
        return;
    }
    _vehicle->sendCommandAck(command, answer.result, _componentId);
    // Emitted for rejected commands too, but not for dropped ones. It comes before the switch, so
    // a directly connected slot still sees the old state.
    emit commandHandled(command.command);
    if (answer.result != MAV_RESULT_ACCEPTED) {
        return;
    }
    switch (command.command) {
    case MAV_CMD_REQUEST_CAMERA_INFORMATION:
        sendCameraInformation();
        break;
    case MAV_CMD_REQUEST_CAMERA_SETTINGS:
        sendSettings();
        break;
    case MAV_CMD_REQUEST_STORAGE_INFORMATION:
        sendStorageInformation();
        break;
    case MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS:
        sendCaptureStatus();
        break;
    case MAV_CMD_SET_CAMERA_MODE:
        _mode = static_cast<uint8_t>(command.param2);
        break;
    case MAV_CMD_SET_CAMERA_ZOOM:
        // Other zoom types are acknowledged but leave the zoom level alone.
        if (static_cast<int>(command.param1) == ZOOM_TYPE_RANGE) {
            _zoom = command.param2;
        }
        break;
    case MAV_CMD_IMAGE_START_CAPTURE:
        // The photo is appended before the message is sent, so that the last index already has a
        // URL. Each command takes exactly one photo, whatever its parameters ask for.
        _photos.append(_photoFolder + QStringLiteral("/%1_IMG_%2.jpg").arg(_flightUid).arg(_photos.count()).toLatin1());
        sendImageCaptured(_photos.count() - 1);
        break;
    case MAV_CMD_VIDEO_START_CAPTURE:
        _recording = true;
        break;
    case MAV_CMD_VIDEO_STOP_CAPTURE:
        _recording = false;
        break;
    case MAV_CMD_STORAGE_FORMAT:
        // Numbering follows the list size, so the next photo is _IMG_0 again. The figures kept in
        // _storages are not altered.
        _photos.clear();
        break;
    case MAV_CMD_REQUEST_MESSAGE:
        if (static_cast<int>(command.param1) == MAVLINK_MSG_ID_CAMERA_IMAGE_CAPTURED) {
            const int index = static_cast<int>(command.param2);
            // An index outside the list gets only the acknowledgement sent above, with no message
            // after it. The same holds for message ids not handled here.
            if (index >= 0 && index < _photos.count()) {
                sendImageCaptured(index);
            }
        } else if (static_cast<int>(command.param1) == MAVLINK_MSG_ID_CAMERA_INFORMATION) {
            sendCameraInformation();
        }
        break;
    case MAV_CMD_REQUEST_VIDEO_STREAM_INFORMATION:
        for (const Stream& stream : qAsConst(_streams)) {
            // A first parameter of 0 selects every stream; any other value selects by id. An id
            // that matches nothing ends with the acknowledgement alone.
            if (command.param1 != 0 && static_cast<int>(command.param1) != stream.id) {
                continue;
            }
            mavlink_video_stream_information_t i;
            memset(&i, 0, sizeof(i));
            i.stream_id = stream.id;
            i.count = static_cast<uint8_t>(_streams.count());
            i.type = stream.type;
            i.flags = stream.flags;
            i.framerate = 30;
            i.resolution_h = stream.width;
            i.resolution_v = stream.height;
            i.bitrate = 4000000;
            i.hfov = stream.hfov;
            memcpy(i.name, stream.name.constData(), qMin<size_t>(size_t(stream.name.size()), sizeof(i.name)));
            memcpy(i.uri, stream.uri.constData(), qMin<size_t>(size_t(stream.uri.size()), sizeof(i.uri)));
            mavlink_message_t m;
            mavlink_msg_video_stream_information_encode_chan(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_componentId), MAVLINK_COMM_0, &m, &i);
            _send(m);
        }
        break;
    case MAV_CMD_REQUEST_VIDEO_STREAM_STATUS:
        for (const Stream& stream : qAsConst(_streams)) {
            if (command.param1 != 0 && static_cast<int>(command.param1) != stream.id) {
                continue;
            }
            mavlink_video_stream_status_t s;
            memset(&s, 0, sizeof(s));
            s.stream_id = stream.id;
            s.flags = stream.flags;
            s.framerate = 30;
            s.resolution_h = stream.width;
            s.resolution_v = stream.height;
            s.bitrate = 4000000;
            s.hfov = stream.hfov;
            mavlink_message_t m;
            mavlink_msg_video_stream_status_encode_chan(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(_componentId), MAVLINK_COMM_0, &m, &s);
            _send(m);
        }
        break;
    case MAV_CMD_SET_MESSAGE_INTERVAL:
        if (static_cast<int>(command.param1) == MAVLINK_MSG_ID_CAMERA_TRACKING_IMAGE_STATUS) {
            _trackingIntervalUs = static_cast<int>(command.param2);
            if (_trackingIntervalUs > 0) {
                // Converts microseconds to milliseconds: 200000 gives 200. An interval of 500
                // would divide to 0, which makes QTimer fire on every pass of the event loop, so 1
                // ms is the floor.
                _trackingTimer.start(qMax(1, _trackingIntervalUs / 1000));
            } else {
                // Zero and negative intervals both stop the reports.
                _trackingTimer.stop();
            }
        }
        break;
    default:
        break;
    }
}
