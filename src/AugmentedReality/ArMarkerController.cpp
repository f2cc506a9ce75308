/*
 * Places markers from the map, the video picture and the network into a model, and keeps their
 * positions in the video up to date. A timer tick takes a snapshot of camera and vehicle, a worker
 * job projects the markers with it, and the result is written back to the model by uid. A click in
 * the video goes through a terrain intersection first; where the vehicle offers a visual solution,
 * a request then follows that can replace the position with a better one. The snapshot and most
 * model access are guarded by one recursive lock, so a method that holds it may call another that
 * takes it.
 */
#include "ArMarkerController.h"

#include "AppSettings.h"
#include "Fact.h"
#include "GeoToImage.h"
#include "GimbalManager.h"
#include "GimbalSettings.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvCameraControl.h"
#include "OrvCameraManager.h"
#include "OrvToolbox.h"
#include "SettingsManager.h"
#include "Terrain/TerrainIntersection.h"
#include "Vehicle.h"
#include "VideoManager.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <cstring>

ORV_LOGGING_CATEGORY(ArMarkerControllerLog, "ArMarkerControllerLog")

namespace {
constexpr double kDegToRad = 0.017453292519943295;

// Gathers what the controller needs from the running program. Each link may be missing: without
// the application, toolbox or settings, the matching member keeps its default, and the controller
// tests for that before use.
ArMarkerController::Environment programEnvironment(MultiVehicleManager* vehicles)
{
    ArMarkerController::Environment env;
    env.vehicles = vehicles;
    OrvApplication* app = OrvApplication::_app;
    OrvToolbox* toolbox = app ? app->toolbox() : nullptr;
    if (SettingsManager* settings = toolbox ? toolbox->settingsManager() : nullptr) {
        env.showMarkersInVideo = settings->appSettings() ? settings->appSettings()->showMarkersInVideo() : nullptr;
        env.markerFilterTime = settings->gimbalSettings() ? settings->gimbalSettings()->markerFilterTime() : nullptr;
    }
    if (toolbox && toolbox->videoManager()) {
        // The function can outlive the video manager. The guarded pointer turns null when the
        // manager is destroyed, and the timestamp is then 0.
        QPointer<VideoManager> video = toolbox->videoManager();
        env.frameTimestamp = [video]() -> quint64 { return video ? video->frameTimestamp() : 0; };
    }
    // Looks the application up at each call and not once here, so a message that comes when there
    // is no application is dropped.
    env.showMessage = [](const QString& text, int severity) {
        if (OrvApplication::_app) {
            OrvApplication::_app->showMessage(text, severity, OrvApplication::MessageCategoryNone);
        }
    };
    return env;
}

} // namespace

ArMarkerController::ArMarkerController(MultiVehicleManager* vehicles, QObject* parent)
    : ArMarkerController(programEnvironment(vehicles), parent)
{
}

ArMarkerController::ArMarkerController(const Environment& environment, QObject* parent)
    : QObject(parent)
    , _env(environment)
    , _vehicleManager(environment.vehicles)
{
    _init();
}

ArMarkerController::~ArMarkerController()
{
    // Stopped first so that no tick can start another job while the wait below runs.
    _projectionTimer.stop();
    // The job reads only what it was handed, but its result is for this controller.
    _projection.waitForFinished();
}

// The models and helpers are made before the connections, and the video setting is read last,
// because its handler works on the model and may start the timer.
void ArMarkerController::_init()
{
    // Lets the result struct be carried by a queued signal.
    qRegisterMetaType<mavlink_pixel_to_lla_result_t>();
    _projectionTimer.setInterval(kProjectionIntervalMsecs);
    _terrainIntersection = std::make_unique<TerrainIntersection>();
    _requestHandler = std::make_unique<PixelToLlaRequestHandler>(_activeVehicle());
    _model = std::make_shared<ArMarkerModel>(_env.markerFilterTime, nullptr);
    _buffer = std::make_shared<ArMarkerModel>(_env.markerFilterTime, nullptr);

    if (_vehicleManager) {
        connect(_vehicleManager, &MultiVehicleManager::activeVehicleAvailableChanged, this,
                &ArMarkerController::_setupSymbolCalculation);
        // The request handler must follow the active vehicle; otherwise later requests would go on
        // using the one before.
        connect(_vehicleManager, &MultiVehicleManager::activeVehicleChanged, this, [this](Vehicle* vehicle) {
            qCDebug(ArMarkerControllerLog) << "Active vehicle changed:" << vehicle;
            _requestHandler->setVehicle(_activeVehicle());
        });
        connect(_vehicleManager, &MultiVehicleManager::activeVehicleRegistryChanged, this, [this]() {
            qCDebug(ArMarkerControllerLog) << "Active vehicle registry changed";
            Vehicle* vehicle = _activeVehicle();
            // Stays false without a vehicle or without the flag, so support found on one vehicle
            // does not carry over to the next.
            bool supports = false;
            if (vehicle) {
                // A registry without the flag does not offer the service.
                try {
                    supports = vehicle->registry().getValue<bool>(Registry::Category::Apps, "HasPrecisionPlotting");
                } catch (const std::exception& error) {
                    qCWarning(ArMarkerControllerLog) << "Registry has no precision plotting flag:" << error.what();
                }
            }
            _setSupportsVisualSolution(supports);
        });
    }
    connect(&_projectionTimer, &QTimer::timeout, this, &ArMarkerController::_startSymbolCalculation);
    connect(&_projection, &QFutureWatcher<QVector<Projected>>::finished, this, &ArMarkerController::_applyProjection);
    connect(_terrainIntersection.get(), &TerrainIntersection::resultChanged, this,
            &ArMarkerController::_onTerrainIntersectionResult);
    connect(_requestHandler.get(), &PixelToLlaRequestHandler::pixelToLlaResultAvailable, this,
            &ArMarkerController::_onPixelToLlaResultAvailable);
    if (_env.showMarkersInVideo) {
        connect(_env.showMarkersInVideo, &Fact::rawValueChanged, this, &ArMarkerController::_onShowMarkersInVideoChanged);
        // The signal reports only later changes, so the present value is applied by hand.
        _onShowMarkersInVideoChanged(_env.showMarkersInVideo->rawValue());
    }
}

// Null when there is no manager or no active vehicle. Callers ask each time instead of keeping the
// pointer.
Vehicle* ArMarkerController::_activeVehicle() const
{
    return _vehicleManager ? _vehicleManager->activeVehicle() : nullptr;
}

void ArMarkerController::_showMessage(const QString& text, int severity)
{
    if (_env.showMessage) {
        _env.showMessage(text, severity);
    }
}

// The type applies to markers added from now on. For a marker placed in the video it is read when
// the terrain result arrives, not at the click.
void ArMarkerController::setAffiliationType(OrvaneQmlGlobal::AffiliationType type)
{
    if (type == _affiliationType) {
        return;
    }
    _affiliationType = type;
    emit affiliationTypeChanged();
}

// The lock covers only the reading of the pointer. The controller keeps its share of the model, so
// the caller must not delete it.
ArMarkerModel* ArMarkerController::getModel()
{
    QMutexLocker lock(&_markerLock);
    return _model.get();
}

void ArMarkerController::setShowPopup(bool show)
{
    if (show == _showPopup) {
        return;
    }
    _showPopup = show;
    emit showPopupChanged();
}

void ArMarkerController::_setSupportsVisualSolution(bool supports)
{
    if (supports == _supportsVisualSolution) {
        return;
    }
    qCDebug(ArMarkerControllerLog) << "Visual solution support changed:" << supports;
    _supportsVisualSolution = supports;
    emit supportsVisualSolutionChanged();
}

// Only starts the timer. When the vehicle goes away the ticks go on, but
// _updateCameraAndGimbalData then returns false and nothing is projected.
void ArMarkerController::_setupSymbolCalculation(bool activeVehicleAvailable)
{
    Vehicle* vehicle = _activeVehicle();
    if (activeVehicleAvailable && vehicle && vehicle->gimbalManager()) {
        _projectionTimer.start(kProjectionIntervalMsecs);
    }
}

void ArMarkerController::_onShowMarkersInVideoChanged(QVariant value)
{
    if (!value.canConvert<bool>()) {
        qCCritical(ArMarkerControllerLog) << "showMarkersInVideo is not a bool:" << value;
        return;
    }
    const bool show = value.toBool();
    QMutexLocker lock(&_markerLock);
    // A repeated value changes nothing, so the timer is not restarted and the positions are not
    // cleared again.
    if (show == _showMarkersInVideo) {
        return;
    }
    _showMarkersInVideo = show;
    if (show) {
        _setupSymbolCalculation(_activeVehicle() != nullptr);
    } else {
        _projectionTimer.stop();
        // With the timer stopped nothing would refresh the positions, so each row is given an
        // empty one. A job still running cannot bring them back, since _applyProjection tests the
        // flag first.
        for (int row = 0; row < _model->rowCount(); ++row) {
            _model->setData(_model->getIndex(row), QVariant(), ArMarkerModel::VideoPositionRole);
        }
    }
    qCDebug(ArMarkerControllerLog) << "showMarkersInVideo:" << show;
}

// Fills _snapshot with where the camera is, where it looks and how wide it sees. Tests come before
// the first write, so on false the previous snapshot and _lastCamera stay whole, and a camera
// change seen in a failed cycle is still reported by the next good one.
bool ArMarkerController::_updateCameraAndGimbalData()
{
    Vehicle* vehicle = _activeVehicle();
    if (!vehicle || !vehicle->gimbalManager() || !vehicle->cameraManager()) {
        return false;
    }
    OrvCameraControl* camera = vehicle->cameraManager()->currentCameraInstance();
    if (!camera) {
        return false;
    }
    const bool cameraChanged = camera != _lastCamera.data();
    const QGeoCoordinate position = vehicle->coordinate();
    if (!position.isValid()) {
        return false;
    }
    const QSizeF fov = camera->currentFov();
    // NaN is unequal to everything, zero included, so it needs its own test. Without a field of
    // view there is no scale from angle to picture.
    if (std::isnan(fov.width()) || std::isnan(fov.height()) || fov.width() == 0.0 || fov.height() == 0.0) {
        return false;
    }
    Eigen::Quaterniond attitude;
    GimbalManager* gimbal = vehicle->gimbalManager();
    // An FPV or USB camera is treated as fixed to the airframe even when the vehicle has a gimbal,
    // so it takes the vehicle's attitude below.
    if (gimbal->hasGimbal() && !camera->isFpv() && !camera->isUSBCamera()) {
        const auto orientation = gimbal->absoluteOrientation();
        // Gives up this cycle and does not fall back on the vehicle's attitude, which would put
        // the markers in the wrong place while the gimbal looks elsewhere.
        if (!orientation) {
            qCWarning(ArMarkerControllerLog) << "_updateCameraAndGimbalData" << "gimbal attitude quaternion is not available";
            return false;
        }
        attitude = Eigen::Quaterniond(orientation->w, orientation->x, orientation->y, orientation->z);
    } else {
        const double roll = vehicle->roll()->rawValue().toDouble() * kDegToRad;
        // The camera's mounting pitch is added to the vehicle's pitch, in degrees, before the
        // conversion; a camera without an offset counts as 0.
        const double pitch = (vehicle->pitch()->rawValue().toDouble() + camera->pitchOffsetDeg().value_or(0.0)) * kDegToRad;
        const double yaw = vehicle->heading()->rawValue().toDouble() * kDegToRad;
        // Standard conversion of roll, pitch and yaw to a quaternion, which works with half
        // angles. Roll 0, pitch 0 and heading 90 give a sine and cosine of 45 degrees for yaw, so
        // w and z are about 0.707 and x and y are 0.
        const float sr = std::sin(static_cast<float>(roll / 2)), cr = std::cos(static_cast<float>(roll / 2));
        const float sp = std::sin(static_cast<float>(pitch / 2)), cp = std::cos(static_cast<float>(pitch / 2));
        const float sy = std::sin(static_cast<float>(yaw / 2)), cy = std::cos(static_cast<float>(yaw / 2));
        attitude = Eigen::Quaterniond(cr * cp * cy + sr * sp * sy, sr * cp * cy - cr * sp * sy,
                                      cr * sp * cy + sr * cp * sy, cr * cp * sy - sr * sp * cy);
    }
    QMutexLocker lock(&_markerLock);
    _snapshot.camera = camera;
    _snapshot.position = position;
    _snapshot.attitude = attitude;
    _snapshot.horizontalFov = fov.width();
    _snapshot.verticalFov = fov.height();
    _snapshot.cameraChanged = cameraChanged;
    _lastCamera = camera;
    return true;
}

// One tick of the projection timer. At most one job runs at a time: a tick that finds the last one
// unfinished is dropped, so slow jobs do not pile up.
void ArMarkerController::_startSymbolCalculation()
{
    if (_projection.isRunning()) {
        return;
    }
    if (_model->rowCount() == 0 || !_updateCameraAndGimbalData()) {
        return;
    }
    QMutexLocker lock(&_markerLock);
    if (!_showMarkersInVideo) {
        return;
    }
    // What the job needs is copied here, on the main thread: the model itself is only
    // touched on this thread.
    QVector<Placed> placed;
    placed.reserve(_model->rowCount());
    for (int row = 0; row < _model->rowCount(); ++row) {
        const QModelIndex index = _model->getIndex(row);
        const QGeoCoordinate coordinate = _model->data(index, ArMarkerModel::PositionRole).value<QGeoCoordinate>();
        if (coordinate.isValid()) {
            // The row is stored with the marker because skipped markers leave gaps: if row 1 of 0
            // to 2 has no valid coordinate, the list holds rows 0 and 2.
            placed.append({row, _model->data(index, ArMarkerModel::UidRole).toString(), coordinate});
        }
    }
    const Snapshot snapshot = _snapshot;
    // Kept apart from _snapshot, because a click in the video may overwrite the snapshot while the
    // job runs.
    _projectionCameraChanged = snapshot.cameraChanged;
    // The job captures copies and does not follow the camera pointer inside the snapshot, so it
    // needs no lock and a camera that goes away does not matter to it.
    _projection.setFuture(QtConcurrent::run([placed, snapshot]() {
        QVector<Projected> projected;
        projected.reserve(placed.size());
        for (const Placed& marker : placed) {
            const Eigen::Vector2d p = augmented_reality::geoCoordinateToRelativeImagePosition(
                marker.coordinate, snapshot.position, snapshot.attitude, snapshot.horizontalFov, snapshot.verticalFov);
            projected.append({marker.row, marker.uid, QPointF(p.x(), p.y())});
        }
        return projected;
    }));
}

// Runs when the job has finished and matches its results to the model as it is now.
void ArMarkerController::_applyProjection()
{
    const QVector<Projected> projected = _projection.result();
    QMutexLocker lock(&_markerLock);
    // Markers may have been switched off while the job ran; the result is then dropped.
    if (!_showMarkersInVideo) {
        return;
    }
    for (const Projected& marker : projected) {
        // Rows seldom move within a cycle; a marker added or removed meanwhile moves them.
        int row = marker.row;
        // Example: A, B and C are in rows 0 to 2 and A is removed during the job. The result for B
        // says row 1, where C now is, so the uid is looked up and gives row 0. C's row 2 is past
        // the end and is looked up the same way.
        if (row >= _model->rowCount()
            || _model->data(_model->getIndex(row), ArMarkerModel::UidRole).toString() != marker.uid) {
            row = _model->_getIndexByUid(marker.uid);
        }
        if (row < 0) {
            continue;   // removed meanwhile
        }
        const QModelIndex index = _model->getIndex(row);
        // Positions seen by the former camera must not be averaged with those of the new one.
        // ArMarker takes the first sample after a cleared position unsmoothed, hence the empty
        // value before the real one.
        if (_projectionCameraChanged) {
            _model->setData(index, QVariant(), ArMarkerModel::VideoPositionRole);
        }
        _model->setData(index, marker.position, ArMarkerModel::VideoPositionRole);
    }
}

void ArMarkerController::addArMarkerMap(QGeoCoordinate coordinate)
{
    QMutexLocker lock(&_markerLock);
    Vehicle* vehicle = _activeVehicle();
    // A point on the map has no height of its own, so the home altitude is the first estimate.
    // Without a valid home position the coordinate keeps the altitude it came with.
    if (vehicle && vehicle->homePosition().isValid()) {
        coordinate.setAltitude(vehicle->homePosition().altitude());
    }
    _model->addSymbol(coordinate, _affiliationType);
}

// Starts the placing of a marker; the marker itself is added in _onTerrainIntersectionResult. The
// snapshot is renewed first so that the clicked point is matched with the present camera view and
// not with that of the last tick.
void ArMarkerController::addArMarkerVideo(QPointF relativeVideoPoint)
{
    Vehicle* vehicle = _activeVehicle();
    if (!vehicle || !vehicle->cameraManager() || !vehicle->cameraManager()->currentCameraInstance()
        || !vehicle->gimbalManager() || !_updateCameraAndGimbalData()) {
        return;
    }
    QMutexLocker lock(&_markerLock);
    _intersectionStopwatch.start();
    // Milliseconds since the epoch serve as the request's uid. The answer carries the same number,
    // which leads back to the marker through _requestMarkers.
    const uint64_t uid = static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch());
    qCDebug(ArMarkerControllerLog) << "Adding marker at video position" << uid << relativeVideoPoint;
    if (_supportsVisualSolution) {
        if (!_env.frameTimestamp) {
            qCWarning(ArMarkerControllerLog) << "addArMarkerVideo" << "video manager is not available";
            return;
        }
        // Built now because the frame timestamp must belong to the clicked picture, but only held
        // until the marker exists. It is stored before the query starts, since the result handler
        // picks it up. The mask keeps the low eight bits of the component id: 100 stays 100.
        _pendingRequest = std::make_shared<PixelToLlaRequest>(
            uid, _env.frameTimestamp(), static_cast<float>(relativeVideoPoint.x()),
            static_cast<float>(relativeVideoPoint.y()), static_cast<uint8_t>(_snapshot.camera->compID() & 0xff),
            kRequestTimeoutMsecs);
    }
    const auto started = _terrainIntersection->query(_snapshot.position, _snapshot.attitude, _snapshot.horizontalFov,
                                                     _snapshot.verticalFov, relativeVideoPoint.x(), relativeVideoPoint.y());
    if (!started) {
        qCWarning(ArMarkerControllerLog) << "addArMarkerVideo" << "failed to query terrain intersection:"
                                         << started.error().toString();
        // Otherwise the intersection of a later click could send this request for the wrong
        // marker.
        _pendingRequest.reset();
    }
}

// Second step of a click in the video. The marker appears at the terrain position at once, and the
// visual solution, if one was prepared, may move it later.
void ArMarkerController::_onTerrainIntersectionResult()
{
    qCDebug(ArMarkerControllerLog) << "Terrain intersection took" << _intersectionStopwatch.nsecsElapsed() / 1000 << "us";
    const std::optional<QGeoCoordinate> intersection = _terrainIntersection->result();
    if (!intersection) {
        _showMessage(tr("Failed to add marker: No intersection with terrain found"), OrvApplication::MessageWarning);
        _pendingRequest.reset();
        return;
    }
    QString markerUid;
    {
        QMutexLocker lock(&_markerLock);
        markerUid = _model->addSymbol(*intersection, _affiliationType);
    }
    if (_pendingRequest) {
        qCDebug(ArMarkerControllerLog) << "Sending pixel to LLA request for marker:" << _pendingRequest->uid();
        // Entered before the request is handed over, so that even a quick answer finds its marker.
        // If the handler refuses the request, the marker stays at the terrain position.
        _requestMarkers.insert(_pendingRequest->uid(), markerUid);
        const auto added = _requestHandler->addRequest(_pendingRequest);
        if (!added) {
            qCWarning(ArMarkerControllerLog) << "Failed to add pixel-to-lla request:" << added.error().toString();
        }
        _pendingRequest.reset();
    }
}

// Last step: a good answer moves the marker and flags it as high accuracy, a failed one leaves it
// at the terrain position and tells the user.
void ArMarkerController::_onPixelToLlaResultAvailable(mavlink_pixel_to_lla_result_t result)
{
    qCInfo(ArMarkerControllerLog) << "Pixel to LLA result received:" << result.uid
                                  << (result.status == 1 ? "success" : "failure");
    const auto found = _requestMarkers.find(result.uid);
    // An answer whose entry was already used up, such as a repeated one, ends here.
    if (found == _requestMarkers.end()) {
        qCWarning(ArMarkerControllerLog) << "Received pixel to LLA result for unknown marker:" << result.uid;
        return;
    }
    if (result.status == 1) {
        const QGeoCoordinate coordinate(result.latitude, result.longitude, result.altitude);
        // The altitude needs its own test because a coordinate with a NaN altitude still counts as
        // valid.
        if (!coordinate.isValid() || std::isnan(result.altitude)) {
            qCWarning(ArMarkerControllerLog) << "Invalid coordinate received from visual solution";
            return;
        }
        _showMessage(tr("Visual marker solution succeeded"), OrvApplication::MessageNormal);
        ArMarkerModel* model = getModel();
        if (!model) {
            qCWarning(ArMarkerControllerLog) << "ArMarkerModel is not available";
            return;
        }
        QMutexLocker lock(&_markerLock);
        if (!model->setData(found.value(), QVariant::fromValue(coordinate), ArMarkerModel::PositionRole)) {
            qCWarning(ArMarkerControllerLog) << "Failed to update marker coordinate";
        }
        if (!model->setData(found.value(), true, ArMarkerModel::HighAccuracyRole)) {
            qCWarning(ArMarkerControllerLog) << "Failed to mark the marker high accuracy";
        }
        // Erased last, since the calls above still read the marker's uid through this iterator.
        _requestMarkers.erase(found);
        return;
    }
    // The text fills its field without an end when it is 100 characters long.
    const QString text = QString::fromUtf8(result.error_message,
                                           static_cast<int>(strnlen(result.error_message, sizeof(result.error_message))));
    qCInfo(ArMarkerControllerLog) << "Visual marker solution failed:" << text;
    _showMessage(tr("Visual marker solution failed"), OrvApplication::MessageWarning);
    _requestMarkers.erase(found);
}

// Adds a marker received from outside, or renews it. A known external uid is removed and added
// anew, so repeated reports leave one marker, but its selection and smoothed video position start
// over.
void ArMarkerController::addCoTMarker(const QString& name, const QString& uid, OrvaneQmlGlobal::AffiliationType type,
                                      const QString& icon, const QGeoCoordinate& position)
{
    QMutexLocker lock(&_markerLock);
    if (!position.isValid()) {
        qCWarning(ArMarkerControllerLog) << "addCoTMarker" << "invalid position of" << uid << "ignored";
        return;
    }
    if (ArMarker* existing = _model->markerByUid(uid)) {
        // A uid from the network never takes the place of a marker made here.
        if (existing->getCategory() != ArMarker::External) {
            qCWarning(ArMarkerControllerLog) << "addCoTMarker" << "uid of a local marker ignored:" << uid;
            return;
        }
        // Takes the lock a second time, which works only because it is recursive.
        removeByUid(uid);
    }
    auto* marker = new ArMarker(_model->videoPositionFilterLength(), nullptr);
    marker->setName(name);
    marker->setUid(uid);
    marker->setDescription(QStringLiteral("External marker"));
    marker->setAffiliationType(type);
    marker->setIcon(icon);
    marker->setCoordinate(position);
    // The category makes the next report with this uid replace the marker, and keeps terrain
    // results from changing its altitude.
    marker->setCategory(ArMarker::External);
    marker->setIsSelected(false);
    marker->clearVideoPosition();
    _model->addMarker(marker);
}

void ArMarkerController::removeByUid(const QString& uid)
{
    QMutexLocker lock(&_markerLock);
    _model->removeByUid({uid});
}

void ArMarkerController::remove(ArMarker* arMarker)
{
    QMutexLocker lock(&_markerLock);
    _model->remove(arMarker);
}

void ArMarkerController::removeSelected()
{
    QMutexLocker lock(&_markerLock);
    _model->removeSelected();
}

void ArMarkerController::removeAllArMarker()
{
    QMutexLocker lock(&_markerLock);
    _model->removeAll();
}

void ArMarkerController::toggleSelectAllMarkers(bool selectAll)
{
    _model->toggleSelectAllMarkers(selectAll);
}

// The buffer is a second model of the same kind, so selecting in it leaves the shown markers
// alone.
void ArMarkerController::toggleSelectAllBufferMarkers(bool selectAll)
{
    _buffer->toggleSelectAllMarkers(selectAll);
}

void ArMarkerController::triggerTerrainQuery(QString uid)
{
    _model->triggerTerrainQuery(uid);
}

QList<Marker> ArMarkerController::getMarkers()
{
    QMutexLocker lock(&_markerLock);
    return _model->getMarkers();
}

// Reduces each marker to coordinate, affiliation and name, as a copy that stays usable after the
// lock is gone.
QList<CoTMarker> ArMarkerController::localMarkers() const
{
    // Locking changes the mutex, which is const inside a const method, hence the cast.
    QMutexLocker lock(const_cast<QRecursiveMutex*>(&_markerLock));
    QList<CoTMarker> markers;
    for (const Marker& marker : _model->getMarkers()) {
        markers.append(CoTMarker{marker.coordinate, marker.affiliation, marker.name});
    }
    return markers;
}
