// Status messages, storage, video streams, field of view and tracking of a camera.

#include "OrvCameraControl.h"

#include <QDateTime>
#include <QQmlEngine>
#include <QTime>
#include <QtMath>

#include <cmath>

#include "OrvAppServices.h"
#include "OrvCameraManager.h"
#include "Vehicle.h"
#include "VideoManager.h"

namespace {

VideoManager* toolboxVideoManager()
{
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    return toolbox ? toolbox->videoManager() : nullptr;
}

} // namespace

void OrvCameraControl::handleSettings(const mavlink_camera_settings_t& settings)
{
    if (std::isfinite(settings.zoomLevel) && settings.zoomLevel > 0.001f
        && !qFuzzyCompare(static_cast<double>(settings.zoomLevel), _zoomLevel)) {
        _zoomLevel = static_cast<double>(settings.zoomLevel);
        emit zoomLevelChanged();
        updateFov();
    }
    if (std::isfinite(settings.focusLevel) && !qFuzzyCompare(static_cast<double>(settings.focusLevel), _focusLevel)) {
        _focusLevel = static_cast<double>(settings.focusLevel);
        emit focusLevelChanged();
    }
    if (_isModeFactInProgress()) {
        _later(1000, &OrvCameraControl::_requestCameraSettings);
        return;
    }
    if (hasModes()) {
        _setCameraMode(static_cast<CameraMode>(settings.mode_id));
    } else if (capturesPhotos() && capturesVideo()) {
        _setCameraMode(CAM_MODE_PHOTO_AND_VIDEO);
    } else if (capturesPhotos()) {
        _setCameraMode(CAM_MODE_PHOTO);
    } else if (capturesVideo()) {
        _setCameraMode(CAM_MODE_VIDEO);
    } else {
        _setCameraMode(CAM_MODE_UNDEFINED);
    }
}

void OrvCameraControl::handleBatteryStatus(const mavlink_battery_status_t& bs)
{
    qCDebug(CameraControlLog) << "handleBatteryStatus:" << bs.battery_remaining;
    if (bs.battery_remaining >= 0 && bs.battery_remaining != _batteryRemaining) {
        _batteryRemaining = bs.battery_remaining;
        emit batteryRemainingChanged();
    }
}

// ---- storage ----

void OrvCameraControl::requestStorageInfo()
{
    MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_REQUEST_STORAGE_INFORMATION);
    payload.param1 = 0;
    payload.param2 = 1;
    _send(payload);
}

void OrvCameraControl::handleStorageInfo(const mavlink_storage_information_t& st)
{
    qCDebug(CameraControlLog) << "handleStorageInfo:" << st.time_boot_ms << "\t" << st.storage_id << "\t" << st.storage_count
                              << "\t" << st.status << "\t" << st.total_capacity << "\t" << st.used_capacity << "\t"
                              << st.available_capacity << "\t" << st.read_speed << "\t" << st.write_speed << "\t" << st.type
                              << "\t" << QString::fromUtf8(st.name, static_cast<int>(qstrnlen(st.name, sizeof(st.name))))
                              << "\t" << st.storage_usage;
    if (!_storageInfoTimer.isActive()) {
        _storages.clearAndDeleteContents();
        _storageInfoTimer.start(_ms(1000));
    }
    OrvCameraStorageInfo* storage = _findStorage(st.storage_id);
    if (!storage) {
        storage = new OrvCameraStorageInfo(this, st);
        QQmlEngine::setObjectOwnership(storage, QQmlEngine::CppOwnership);
        _storages.append(storage);
    }
    storage->updateStorage(st);
    emit storagesChanged();
}

OrvCameraStorageInfo* OrvCameraControl::_findStorage(uint8_t id)
{
    for (int i = 0; i < _storages.count(); i++) {
        auto* storage = qobject_cast<OrvCameraStorageInfo*>(_storages[i]);
        if (!storage) {
            qCritical() << "Null OrvCameraStorageInfo instance";
            continue;
        }
        if (storage->storageID() == id) {
            return storage;
        }
    }
    return nullptr;
}

int OrvCameraControl::_findStorageIndexInUse()
{
    for (int i = 0; i < _storages.count(); i++) {
        auto* storage = qobject_cast<OrvCameraStorageInfo*>(_storages[i]);
        if (storage && storage->storageInUse()) {
            return i;
        }
    }
    return -1;
}

int OrvCameraControl::_findStorageIndex(OrvCameraStorageInfo::StorageType type)
{
    for (int i = 0; i < _storages.count(); i++) {
        auto* storage = qobject_cast<OrvCameraStorageInfo*>(_storages[i]);
        if (storage && storage->type() == type) {
            return i;
        }
    }
    return -1;
}

int OrvCameraControl::_findStorageIndexExclude(OrvCameraStorageInfo::StorageType type)
{
    for (int i = 0; i < _storages.count(); i++) {
        auto* storage = qobject_cast<OrvCameraStorageInfo*>(_storages[i]);
        if (storage && storage->type() != type) {
            return i;
        }
    }
    return -1;
}

bool OrvCameraControl::_isAllUsbStorageEmpty()
{
    for (int i = 0; i < _storages.count(); i++) {
        auto* storage = qobject_cast<OrvCameraStorageInfo*>(_storages[i]);
        if (storage && storage->type() == OrvCameraStorageInfo::STORAGE_USB_STICK
            && storage->status() != OrvCameraStorageInfo::STORAGE_EMPTY) {
            return false;
        }
    }
    return true;
}

bool OrvCameraControl::_isAllNonUsbStorageEmpty()
{
    for (int i = 0; i < _storages.count(); i++) {
        auto* storage = qobject_cast<OrvCameraStorageInfo*>(_storages[i]);
        if (storage && storage->type() != OrvCameraStorageInfo::STORAGE_USB_STICK
            && storage->status() != OrvCameraStorageInfo::STORAGE_EMPTY) {
            return false;
        }
    }
    return true;
}

// ---- streams ----

void OrvCameraControl::_requestStreamInfo(uint8_t streamID)
{
    qCDebug(CameraControlLog) << "Requesting video stream info for:" << streamID;
    MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_REQUEST_VIDEO_STREAM_INFORMATION);
    payload.param1 = streamID;
    _send(payload);
}

void OrvCameraControl::_requestStreamStatus(uint8_t streamID)
{
    qCDebug(CameraControlLog) << "Requesting video stream status for:" << streamID;
    MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_REQUEST_VIDEO_STREAM_STATUS);
    payload.param1 = streamID;
    _send(payload);
}

void OrvCameraControl::checkForVideoStreams()
{
    if (!hasVideoStream()) {
        return;
    }
    _requestStreamInfo(0);
    _streamInfoTimer.start(_ms(2000));
    _requestStreamStatus(0);
    _streamStatusTimer.start(_ms(2000));
}

void OrvCameraControl::handleVideoInfo(const mavlink_video_stream_information_t* vi)
{
    qCDebug(CameraControlLog) << "handleVideoInfo:" << vi->stream_id
                              << QString::fromUtf8(vi->uri, static_cast<int>(qstrnlen(vi->uri, sizeof(vi->uri))));
    _expectedStreamCount = vi->count;
    OrvVideoStreamInfo* stream = _findStream(vi->stream_id, false);
    if (stream) {
        stream->update(vi);
    } else {
        qCDebug(CameraControlLog) << "Create stream handler for stream ID:" << vi->stream_id;
        stream = new OrvVideoStreamInfo(this, vi, _cameraVehicle->name());
        QQmlEngine::setObjectOwnership(stream, QQmlEngine::CppOwnership);
        _streams.append(stream);
        if (stream->isThermal()) {
            emit thermalStreamChanged();
            // The thermal channel follows the camera's streams as the main one does;
            // a thermal stream announced after the main one would go unplayed.
            if (_cameraManager) {
                emit _cameraManager->streamChanged();
            }
        } else {
            _streamLabels.append(stream->name());
            emit streamsChanged();
            if (_cameraManager) {
                emit _cameraManager->streamChanged();
            }
            emit streamLabelsChanged();
        }
    }
    if (_streams.count() < _expectedStreamCount) {
        _streamInfoTimer.start(_ms(1000));
    } else {
        qCDebug(CameraControlLog) << "All stream handlers done";
        _streamInfoTimer.stop();
        emit autoStreamChanged();
    }
}

void OrvCameraControl::_streamTimeout()
{
    for (int id = 1; id <= _expectedStreamCount; id++) {
        if (!_findStream(static_cast<uint8_t>(id), false)) {
            _requestStreamInfo(static_cast<uint8_t>(id));
            return;
        }
    }
}

void OrvCameraControl::handleVideoStatus(const mavlink_video_stream_status_t* vs)
{
    _streamStatusTimer.stop();
    qCDebug(CameraControlLog) << "handleVideoStatus: " << vs->stream_id << vs->resolution_h << "x" << vs->resolution_v;
    OrvVideoStreamInfo* stream = _findStream(vs->stream_id, true);
    if (!stream) {
        return;
    }
    stream->update(vs);
    updateFov();
    if (_hfovFromCamera) {
        emit hfovChanged();
    }
}

void OrvCameraControl::_streamStatusTimeout()
{
    if (OrvVideoStreamInfo* stream = currentStreamInstance()) {
        _requestStreamStatus(static_cast<uint8_t>(stream->streamID()));
    }
}

void OrvCameraControl::setCurrentStream(int stream)
{
    if (stream == _currentStream || stream < 0 || stream >= _streamLabels.count()) {
        return;
    }
    if (OrvVideoStreamInfo* old = currentStreamInstance()) {
        qCDebug(CameraControlLog) << "Stopping stream:" << old->uri();
        MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_VIDEO_STOP_STREAMING);
        payload.param1 = static_cast<float>(old->streamID());
        _send(payload);
    }
    _currentStream = stream;
    if (OrvVideoStreamInfo* now = currentStreamInstance()) {
        qCDebug(CameraControlLog) << "Starting stream:" << now->uri();
        MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_VIDEO_START_STREAMING);
        payload.param1 = static_cast<float>(now->streamID());
        _send(payload);
        _requestStreamStatus(static_cast<uint8_t>(now->streamID()));
    }
    emit currentStreamChanged();
    if (_cameraManager) {
        emit _cameraManager->streamChanged();
    }
}

void OrvCameraControl::stopStream()
{
    if (OrvVideoStreamInfo* stream = currentStreamInstance()) {
        MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_VIDEO_STOP_STREAMING);
        payload.param1 = static_cast<float>(stream->streamID());
        _send(payload);
    }
}

void OrvCameraControl::resumeStream()
{
    if (OrvVideoStreamInfo* stream = currentStreamInstance()) {
        MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_VIDEO_START_STREAMING);
        payload.param1 = static_cast<float>(stream->streamID());
        _send(payload);
    }
}

bool OrvCameraControl::autoStream() const
{
    return hasVideoStream() && _streams.count() > 0;
}

OrvVideoStreamInfo* OrvCameraControl::currentStreamInstance()
{
    if (_currentStream < 0 || _currentStream >= _streamLabels.count()) {
        return nullptr;
    }
    return _findStream(_streamLabels[_currentStream]);
}

OrvVideoStreamInfo* OrvCameraControl::thermalStreamInstance()
{
    for (int i = 0; i < _streams.count(); i++) {
        auto* stream = qobject_cast<OrvVideoStreamInfo*>(_streams[i]);
        if (stream && stream->isThermal()) {
            return stream;
        }
    }
    return nullptr;
}

OrvVideoStreamInfo* OrvCameraControl::_findStream(uint8_t streamID, bool report)
{
    for (int i = 0; i < _streams.count(); i++) {
        auto* stream = qobject_cast<OrvVideoStreamInfo*>(_streams[i]);
        if (!stream) {
            qCritical() << "Null OrvVideoStreamInfo instance";
            continue;
        }
        if (stream->streamID() == streamID) {
            return stream;
        }
    }
    if (report) {
        qCWarning(CameraControlLog) << "Stream id not found:" << streamID;
    }
    return nullptr;
}

OrvVideoStreamInfo* OrvCameraControl::_findStream(const QString& name)
{
    for (int i = 0; i < _streams.count(); i++) {
        auto* stream = qobject_cast<OrvVideoStreamInfo*>(_streams[i]);
        if (stream && stream->name() == name) {
            return stream;
        }
    }
    return nullptr;
}

// ---- field of view ----

void OrvCameraControl::updateFov()
{
    double horizontal = NAN;
    double vertical = NAN;
    if (_zoomLevel >= 1.0) {
        const double focal = static_cast<double>(_info.focal_length);
        horizontal = qRadiansToDegrees(2.0 * std::atan2(static_cast<double>(_info.sensor_size_h), 2.0 * focal)) / _zoomLevel;
        vertical = qRadiansToDegrees(2.0 * std::atan2(static_cast<double>(_info.sensor_size_v), 2.0 * focal)) / _zoomLevel;
        qCDebug(CameraControlLog) << "updateFov using camera info:" << horizontal << vertical;
    } else if (OrvVideoStreamInfo* stream = currentStreamInstance()) {
        const double ratio = stream->aspectRatio();
        if (ratio > 0) {
            horizontal = stream->hfov();
            vertical = horizontal / ratio;
        }
        qCDebug(CameraControlLog) << "updateFov using stream info:" << ratio << horizontal << vertical;
    } else {
        qCDebug(CameraControlLog) << "updateFov no camera info or stream info available";
    }
    _currentFov = QSizeF(horizontal, vertical);
    emit currentFovChanged();
}

qreal OrvCameraControl::hfov()
{
    if (VideoManager* video = toolboxVideoManager()) {
        const double value = video->hfov();
        if (!std::isnan(value)) {
            return value;
        }
    }
    OrvVideoStreamInfo* stream = currentStreamInstance();
    return stream ? stream->hfov() : NAN;
}

// ---- tracking ----

void OrvCameraControl::startTracking(QRectF rec)
{
    if (qFuzzyCompare(_trackingRequest[0], rec.x()) && qFuzzyCompare(_trackingRequest[1], rec.y())
        && qFuzzyCompare(_trackingRequest[2], rec.width()) && qFuzzyCompare(_trackingRequest[3], rec.height())) {
        return;
    }
    _trackingRequest[0] = rec.x();
    _trackingRequest[1] = rec.y();
    _trackingRequest[2] = rec.width();
    _trackingRequest[3] = rec.height();
    qCDebug(CameraControlLog) << "Tracking rectangle selection in frame" << _frameId;
    MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_CAMERA_TRACK_RECTANGLE);
    payload.param1 = static_cast<float>(rec.x());
    payload.param2 = static_cast<float>(rec.y());
    payload.param3 = static_cast<float>(rec.x() + rec.width());
    payload.param4 = static_cast<float>(rec.y() + rec.height());
    payload.param6 = _frameId;
    _send(payload);
}

void OrvCameraControl::startTracking(QPointF point, double radius)
{
    for (int i = 0; i < _trackerDetections.count(); i++) {
        auto* d = qobject_cast<OrvTrackerDetection2D*>(_trackerDetections[i]);
        if (!d) {
            continue;
        }
        const double x = 10000.0 * point.x();
        const double y = 10000.0 * point.y();
        if (x > d->bbox_top_left_x() && x < d->bbox_bot_right_x() && y > d->bbox_top_left_y() && y < d->bbox_bot_right_y()) {
            qCDebug(CameraControlLog) << "Tracking detected object " << d->object_id();
            startTracking(QRectF(d->bbox_top_left_x() / 10000.0, d->bbox_top_left_y() / 10000.0,
                                 (d->bbox_bot_right_x() - d->bbox_top_left_x()) / 10000.0,
                                 (d->bbox_bot_right_y() - d->bbox_top_left_y()) / 10000.0));
            return;
        }
    }
    qCDebug(CameraControlLog) << "Tracking point selection in frame" << _frameId;
    MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_CAMERA_TRACK_POINT);
    payload.param1 = static_cast<float>(point.x());
    payload.param2 = static_cast<float>(point.y());
    payload.param3 = static_cast<float>(radius);
    payload.param5 = _frameId;
    payload.showError = false;
    _send(payload);
    _requestTrackingStatus();
}

void OrvCameraControl::stopTracking()
{
    _send(_payload(MAV_CMD_CAMERA_STOP_TRACKING));
    MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_SET_MESSAGE_INTERVAL);
    payload.param1 = MAVLINK_MSG_ID_CAMERA_TRACKING_IMAGE_STATUS;
    payload.param2 = -1;
    _send(payload);
}

void OrvCameraControl::_requestTrackingStatus()
{
    MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_SET_MESSAGE_INTERVAL);
    payload.param1 = MAVLINK_MSG_ID_CAMERA_TRACKING_IMAGE_STATUS;
    payload.param2 = 500000;
    _send(payload);
}

void OrvCameraControl::trackerControlManual(double pitchUnitless, double yawUnitless)
{
    if (!trackingEnabled() || !_trackerControlTimer.isValid() || _trackerControlTimer.elapsed() <= 170) {
        return;
    }
    _trackerControlTimer.restart();
    const QTime now = QTime::currentTime();
    MAVLinkProtocol::CommandPayload payload = _payload(static_cast<MAV_CMD>(2099));
    payload.param1 = now.isValid() ? static_cast<float>(now.msecsSinceStartOfDay()) : 0.0f;
    payload.param2 = static_cast<float>(yawUnitless);
    payload.param3 = static_cast<float>(-pitchUnitless);
    payload.showError = false;
    _send(payload);
}

void OrvCameraControl::setTrackingEnabled(bool set)
{
    if (set) {
        _trackingStatus = static_cast<TrackingStatus>(_trackingStatus | TRACKING_ENABLED);
        _trackerControlTimer.start();
    } else {
        _trackingStatus = static_cast<TrackingStatus>(_trackingStatus & ~TRACKING_ENABLED);
        _trackerControlTimer.invalidate();
    }
    emit trackingEnabledChanged();
}

void OrvCameraControl::handleTrackingImageStatus(const mavlink_camera_tracking_image_status_t* tis)
{
    if (!tis) {
        return;
    }
    QRectF rect;
    if (tis->tracking_mode == CAMERA_TRACKING_MODE_POINT) {
        rect = QRectF(static_cast<double>(tis->point_x), static_cast<double>(tis->point_y), 0, 0);
    } else if (tis->tracking_mode == CAMERA_TRACKING_MODE_RECTANGLE) {
        rect = QRectF(static_cast<double>(tis->rec_top_x), static_cast<double>(tis->rec_top_y),
                      static_cast<double>(tis->rec_bottom_x - tis->rec_top_x), static_cast<double>(tis->rec_bottom_y - tis->rec_top_y));
    } else {
        _trackingImageStatus = *tis;
        _trackingImageRect = QRectF(0, 0, 0, 0);
        _trackingImageTimer.stop();
        emit trackingImageStatusChanged();
        return;
    }
    _trackingImageStatus = *tis;
    _trackingImageRect = rect;
    if (_vendor.contains(QLatin1String("NextVision")) || _vendor.contains(QLatin1String("Trillium"))) {
        _trackingImageTimer.start(_ms(3000));
    } else {
        _trackingImageTimer.stop();
    }
    emit trackingImageStatusChanged();
}

void OrvCameraControl::handleTrackingGeoStatus(const mavlink_camera_tracking_geo_status_t& geo)
{
    if (_coordinateFromCamera && _coordinateUpdateTimer.elapsed() > 1000) {
        const double lat = geo.lat / 1e7;
        const double lon = geo.lon / 1e7;
        const double alt = static_cast<double>(geo.alt);
        if (!qFuzzyCompare(lat, _trackingCoordinate.latitude()) || !qFuzzyCompare(lon, _trackingCoordinate.longitude())
            || !qFuzzyCompare(alt, _trackingCoordinate.altitude())) {
            _trackingCoordinate = QGeoCoordinate(lat, lon, alt);
            emit trackingCoordinateChanged();
            _coordinateUpdateTimer.restart();
        }
    }
    if (_distanceFromCamera && _distanceUpdateTimer.elapsed() > 1000) {
        const double dist = static_cast<double>(geo.dist);
        if (!qFuzzyCompare(dist, _trackingDistance)) {
            _trackingDistance = dist;
            emit trackingDistanceChanged();
            _distanceUpdateTimer.restart();
        }
    }
}

QGeoCoordinate OrvCameraControl::trackingCoordinate()
{
    if (VideoManager* video = toolboxVideoManager()) {
        const QGeoCoordinate coordinate = video->trackingCoordinate();
        if (coordinate.isValid() && coordinate != _trackingCoordinate) {
            _trackingCoordinate = coordinate;
            emit trackingCoordinateChanged();
        }
    }
    return _trackingCoordinate;
}

double OrvCameraControl::trackingDistance()
{
    if (VideoManager* video = toolboxVideoManager()) {
        const double distance = video->trackingDistance();
        if (!std::isnan(distance)) {
            return distance;
        }
    }
    return _trackingDistance;
}

void OrvCameraControl::handleTrackerDetection2d(const mavlink_tracker_detection_2d_t* detection)
{
    if (!detection) {
        return;
    }
    for (int i = _trackerDetections.count() - 1; i >= 0; i--) {
        auto* d = qobject_cast<OrvTrackerDetection2D*>(_trackerDetections[i]);
        if (d && d->imageTimestamp() < detection->img_ts) {
            delete _trackerDetections.removeAt(i);
        }
    }
    // A camera that reports ever more objects of one frame (or of frames stamped ahead
    // of this clock, which never age) does not grow the list without end.
    while (_trackerDetections.count() >= kMaxTrackerDetections) {
        delete _trackerDetections.removeAt(0);
    }
    auto* d = new OrvTrackerDetection2D(this, detection);
    QQmlEngine::setObjectOwnership(d, QQmlEngine::CppOwnership);
    _trackerDetections.append(d);
    qCDebug(CameraControlLog) << _trackerDetections.count() << " tracker detections received";
    emit trackerDetectionsChanged();
}

void OrvCameraControl::updateTrackerDetections()
{
    const quint64 now = static_cast<quint64>(QDateTime::currentMSecsSinceEpoch()) * 1000;
    for (int i = _trackerDetections.count() - 1; i >= 0; i--) {
        auto* d = qobject_cast<OrvTrackerDetection2D*>(_trackerDetections[i]);
        if (d && now > d->imageTimestamp() && now - d->imageTimestamp() > 500000) {
            qCDebug(CameraControlLog) << "auto deleting outdated detection " << d->object_id() << " after " << 500 << " ms";
            delete _trackerDetections.removeAt(i);
        }
    }
}
