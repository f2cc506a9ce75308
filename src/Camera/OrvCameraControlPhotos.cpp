// Photo settings, capture status and the photo log of a camera.

#include "OrvCameraControl.h"

#include <QFileInfo>
#include <QMetaEnum>
#include <QMutexLocker>
#include <QSettings>

#include "OrvCameraManager.h"
#include "Vehicle.h"

namespace {

// The photo log of one camera: the records of the photos it reported, one Base64 text
// per record, kept per vehicle and camera component so that one camera's reset never
// wipes another's, and bounded so that start-up stays quick.
constexpr int kMaxPhotoLogEntries = 10000;

QString fileUrlOf(const mavlink_camera_image_captured_t& image)
{
    return QString::fromUtf8(image.file_url, static_cast<int>(qstrnlen(image.file_url, sizeof(image.file_url))));
}

QByteArray recordBytes(const mavlink_camera_image_captured_t& image)
{
    static_assert(sizeof(mavlink_camera_image_captured_t) >= 255, "photo record layout");
    QByteArray bytes(256, '\0');
    memcpy(bytes.data(), &image, qMin<size_t>(sizeof(image), 256));
    return bytes;
}

} // namespace

void OrvCameraControl::setPhotoMode(PhotoMode mode)
{
    if (_resetting) {
        return;
    }
    _photoMode = mode;
    QSettings().setValue(QStringLiteral("PhotoMode"), static_cast<int>(mode));
    emit photoModeChanged();
}

void OrvCameraControl::setPhotoLapse(qreal interval)
{
    _photoLapse = interval;
    QSettings().setValue(QStringLiteral("PhotoLapse"), interval);
    emit photoLapseChanged();
}

void OrvCameraControl::setPhotoLapseCount(int count)
{
    _photoLapseCount = count;
    QSettings().setValue(QStringLiteral("PhotoLapseCount"), count);
    emit photoLapseCountChanged();
}

void OrvCameraControl::setUIShutterMode(CameraMode mode)
{
    if (mode == _uiShutterMode || (mode != CAM_MODE_PHOTO && mode != CAM_MODE_VIDEO)) {
        return;
    }
    qCDebug(CameraControlLog) << "Set UI shutter mode:" << QMetaEnum::fromType<CameraMode>().valueToKey(mode);
    // Restoring the stored mode at start-up writes nothing (a write rewrites the file).
    QSettings settings;
    if (!settings.contains(QStringLiteral("UIShutterMode")) || settings.value(QStringLiteral("UIShutterMode")).toInt() != mode) {
        settings.setValue(QStringLiteral("UIShutterMode"), static_cast<int>(mode));
    }
    _uiShutterMode = mode;
    emit uiShutterModeChanged();
}

void OrvCameraControl::setThermalMode(ThermalViewMode mode)
{
    QSettings().setValue(QStringLiteral("ThermalMode"), static_cast<uint>(mode));
    _thermalMode = mode;
    emit thermalModeChanged();
}

void OrvCameraControl::setThermalOpacity(double val)
{
    val = qBound(0.0, val, 100.0);
    if (qAbs(_thermalOpacity - val) > 0.1) {
        _thermalOpacity = val;
        QSettings().setValue(QStringLiteral("ThermalOpacity"), val);
        emit thermalOpacityChanged();
    }
}

void OrvCameraControl::handleCaptureStatus(const mavlink_camera_capture_status_t& cap)
{
    QMutexLocker lock(&_captureMutex);
    qCDebug(CameraControlLog) << "handleCaptureStatus:" << cap.available_capacity << cap.image_interval << cap.image_status
                              << cap.recording_time_ms << cap.video_status << cap.image_count;
    _captureStatusTimer.stop();
    if (cap.recording_time_ms != 0) {
        _recordTime = cap.recording_time_ms;
        _recTimeOffset = _recTime.isValid() ? static_cast<int>(_recTime.elapsed() - cap.recording_time_ms) : 0;
        emit recordTimeChanged();
    } else {
        _recTimeOffset = 0;
    }
    _setVideoStatus(cap.video_status > 1 ? VIDEO_CAPTURE_STATUS_UNDEFINED : static_cast<VideoStatus>(cap.video_status));
    _setPhotoStatus(cap.image_status > 3 ? PHOTO_CAPTURE_STATUS_UNDEFINED : static_cast<PhotoStatus>(cap.image_status));

    const bool interval = _photoStatus == PHOTO_CAPTURE_INTERVAL_IDLE || _photoStatus == PHOTO_CAPTURE_INTERVAL_IN_PROGRESS;
    if (_videoStatus == VIDEO_CAPTURE_STATUS_RUNNING) {
        _captureStatusTimer.start(_ms(5000));
    } else if (_photoStatus != PHOTO_CAPTURE_IDLE && _photoMode == PHOTO_CAPTURE_SINGLE) {
        _captureStatusTimer.start(_ms(1000));
    }
    // During a time lapse the station takes its own photo for each new photo the camera
    // counts, not for every status report.
    if (interval && _photoStatus != PHOTO_CAPTURE_IDLE && cap.image_count > _lastImageCount && _initialImageCount >= 0) {
        _takePhotoGCS();
    }

    _lastImageCount = cap.image_count;
    if (_initialImageCount < 0) {
        _initialImageCount = cap.image_count;
    }
    if (cap.image_count != _photoLog.count()) {
        if (!_armed && !_requestingMissingPhotos) {
            _photoLogReset();
        }
        _requestMissingPhotos();
    }
    if (_storages.count() > 0 && !_storageRefreshTimer.isActive()) {
        _storageRefreshTimer.start(_ms(100));
    }
}

bool OrvCameraControl::handleImageCapture(const mavlink_camera_image_captured_t& image)
{
    QMutexLocker lock(&_captureMutex);
    if (_photoLog.contains(image.image_index)) {
        return false;
    }
    const QString url = fileUrlOf(image);
    if (!url.isEmpty()) {
        const std::optional<quint64> uid = _flightUidFromFileUrl(url);
        if (uid && *uid == _flightUid) {
            _addTriggerPoint(image, false);
        }
    }
    _photoLog[image.image_index] = image;
    _photoLogSave(image.image_index);
    if (_missingPhotosTimer.isActive()) {
        _missingPhotosTimer.stop();
        _requestMissingPhotos();
    }
    return true;
}

void OrvCameraControl::_addTriggerPoint(const mavlink_camera_image_captured_t& image, bool checkValid)
{
    const QGeoCoordinate coordinate(image.lat * 1e-7, image.lon * 1e-7, image.alt / 1000.0);
    if (checkValid && !coordinate.isValid()) {
        qCDebug(CameraControlLog) << "Failed to convert TriggerPoint coordinate";
        return;
    }
    _cameraVehicle->addCameraTriggerPoint(coordinate);
}

void OrvCameraControl::_photoLogSave(int imageIndex)
{
    auto it = _photoLog.constFind(imageIndex);
    if (it == _photoLog.constEnd()) {
        return;
    }
    _photoLogPending.append(QString::fromLatin1(recordBytes(*it).toBase64()));
    if (!_photoLogWriteTimer.isActive()) {
        _photoLogWriteTimer.start();
    }
}

void OrvCameraControl::_photoLogWrite()
{
    _photoLogWriteTimer.stop();
    if (_photoLogPending.isEmpty()) {
        return;
    }
    QSettings settings;
    QStringList entries = settings.value(_photoLogKey).toStringList();
    entries.append(_photoLogPending);
    _photoLogPending.clear();
    if (entries.count() > kMaxPhotoLogEntries) {
        entries.erase(entries.begin(), entries.begin() + (entries.count() - kMaxPhotoLogEntries));
    }
    settings.setValue(_photoLogKey, entries);
}

void OrvCameraControl::_photoLogWriteLocked()
{
    QMutexLocker lock(&_captureMutex);
    _photoLogWrite();
}

void OrvCameraControl::_photoLogLoad()
{
    // Records still waiting belong to the stored log the load reads.
    _photoLogWrite();
    QSettings settings;
    const QStringList entries = settings.value(_photoLogKey).toStringList();
    _cameraVehicle->clearCameraTriggerPoints();
    _photoLog.clear();
    for (const QString& entry : entries) {
        if (entry.isEmpty()) {
            continue;
        }
        const QByteArray bytes = QByteArray::fromBase64(entry.toLatin1());
        if (bytes.size() < 256) {
            qCWarning(CameraControlLog) << "Invalid base64 data size:" << bytes.size();
            continue;
        }
        mavlink_camera_image_captured_t image;
        memcpy(&image, bytes.constData(), qMin<size_t>(sizeof(image), 256));
        image.file_url[sizeof(image.file_url) - 1] = '\0';
        _photoLog[image.image_index] = image;
        const QString url = fileUrlOf(image);
        if (!url.isEmpty()) {
            const std::optional<quint64> uid = _flightUidFromFileUrl(url);
            if (uid && *uid == _flightUid) {
                _addTriggerPoint(image, true);
            }
        }
    }
}

void OrvCameraControl::_photoLogReset()
{
    _photoLogWriteTimer.stop();
    _photoLogPending.clear();
    QSettings().remove(_photoLogKey);
    _cameraVehicle->clearCameraTriggerPoints();
    _photoLog.clear();
}

void OrvCameraControl::onFlightUUIDChanged(quint64 uid)
{
    QMutexLocker lock(&_captureMutex);
    if (uid == _flightUid) {
        return;
    }
    const quint64 previous = _flightUid;
    _flightUid = uid;
    if (previous == 0) {
        _photoLogLoad();
    }
    _requestCaptureStatus();
}

QList<QUrl> OrvCameraControl::remove(const QSet<QString>& ids)
{
    QMutexLocker lock(&_captureMutex);
    QList<QUrl> removed;
    for (const QString& id : ids) {
        const QString fileName = QFileInfo(id).fileName();
        for (auto it = _photoLog.begin(); it != _photoLog.end(); ++it) {
            const QString url = fileUrlOf(*it);
            if (!url.isEmpty() && QFileInfo(url).fileName() == fileName) {
                removed.append(QUrl(url));
                memset(it->file_url, 0, sizeof(it->file_url));
                break;
            }
        }
    }
    if (!removed.isEmpty()) {
        _cameraVehicle->clearCameraTriggerPoints();
        for (const mavlink_camera_image_captured_t& image : qAsConst(_photoLog)) {
            if (image.file_url[0] != '\0') {
                _addTriggerPoint(image, false);
            }
        }
    }
    return removed;
}

bool OrvCameraControl::isPhotoFromCurrentSession(int index) const
{
    return _initialImageCount < 0 || index >= _initialImageCount;
}

std::optional<quint64> OrvCameraControl::_flightUidFromFileUrl(const QString& url)
{
    const int start = url.indexOf(QLatin1String("photos/"));
    if (start < 0) {
        qCWarning(CameraControlLog) << "_flightUidFromFileUrl" << "Failed to parse photos url from file url";
        return std::nullopt;
    }
    const int from = start + 7;
    const int underscore = url.indexOf(QLatin1Char('_'), from);
    if (underscore < 0) {
        qCWarning(CameraControlLog) << "_flightUidFromFileUrl" << "Failed to parse underscore from file url";
        return std::nullopt;
    }
    // Flight ids are unsigned 64-bit numbers (FLIGHT_INFORMATION's flight_uuid).
    bool ok = false;
    const quint64 uid = url.mid(from, underscore - from).toULongLong(&ok, 10);
    if (!ok) {
        qCWarning(CameraControlLog) << "_flightUidFromFileUrl" << "Failed to parse uuid from file url";
        return std::nullopt;
    }
    return uid;
}

void OrvCameraControl::_requestMissingPhotos()
{
    for (int i = 0; i < _lastImageCount; i++) {
        if (_photoLog.contains(i)) {
            continue;
        }
        _requestingMissingPhotos = true;
        qCDebug(CameraControlLog) << "Request missing photo log: " << i;
        MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_REQUEST_MESSAGE);
        payload.param1 = MAVLINK_MSG_ID_CAMERA_IMAGE_CAPTURED;
        payload.param2 = static_cast<float>(i);
        _send(payload);
        _missingPhotosTimer.start();
        const double progress = _lastImageCount >= 2 ? static_cast<double>(i) / (_lastImageCount - 1) : 0.0;
        if (!qFuzzyCompare(progress + 1.0, _photosRequestProgress + 1.0)) {
            _photosRequestProgress = progress;
            emit photosRequestProgressStatusChanged();
        }
        return;
    }
    _requestingMissingPhotos = false;
    // Nothing left to ask for: the request timer has done its work.
    _missingPhotosTimer.stop();
}
