/*
 * Works out which patch of ground a camera sees and keeps that patch current while a camera is
 * selected. On a timer tick _update() stores a snapshot in _inputs and starts _computePolygon() on
 * a pool thread; the watcher then calls _onPolygonComputed(), which swaps the result into
 * _polygon. _mutex guards _inputs and _polygon, while _workPolygon has no lock and depends on a
 * single computation running at a time. Signals are emitted after the mutex is released, because a
 * directly connected slot may call a getter that locks it again.
 */
#include "CameraProjection.h"

#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

#include "Fact.h"
#include "GimbalManager.h"
#include "OrvCameraControl.h"
#include "OrvCameraManager.h"
#include "Vehicle.h"

ORV_LOGGING_CATEGORY(CameraProjectionLog, "CameraProjectionLog")

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
// The tilt of the optical axis plus half the vertical field of view stays just below a
// right angle, so the far edge still meets the ground.
constexpr double kMaxTiltRad = 1.569051;
// In metres. Towards zero height the four corners fall together on the point below the vehicle.
constexpr double kMinHeight = 0.1;
constexpr double kMinMoveMetres = 1.0;
// The two weights add up to 1, so a corner at rest stays in place. After a jump of 100 m the
// published corner moves to 70 m, then 91 m, then 97.3 m.
constexpr double kSmoothPrevious = 0.3;
constexpr double kSmoothNew = 0.7;

// The corners: g the horizontal side, e the vertical side.
constexpr struct { int g; int e; } kDirections[] = { { 1, 1 }, { 1, -1 }, { -1, -1 }, { -1, 1 } };

// A missing fact gives NaN, the same as an unknown value. NaN survives the sums made with it, so
// callers can test the final result once.
double factValue(Fact* fact)
{
    return fact ? fact->rawValue().toDouble() : std::nan("");
}

} // namespace

CameraProjection::CameraProjection(Vehicle* vehicle, OrvCameraManager* cameraManager)
    : QObject(nullptr)
    , _cameraManager(cameraManager)
    , _vehicle(vehicle)
{
    _workPolygon.reserve(4);
    _timer.setInterval(kDefaultIntervalMsecs);
    _timer.setSingleShot(false);
    if (cameraManager) {
        connect(cameraManager, &OrvCameraManager::currentCameraChanged, this, &CameraProjection::_currentCameraChanged);
        connect(cameraManager, &OrvCameraManager::camerasChanged, this, &CameraProjection::_currentCameraChanged);
    }
    connect(&_watcher, &QFutureWatcher<bool>::finished, this, &CameraProjection::_onPolygonComputed);
    connect(&_timer, &QTimer::timeout, this, &CameraProjection::_update);
    // A camera that is already current sends no signal, so the state is read once by hand.
    _currentCameraChanged();
    qCDebug(CameraProjectionLog) << "CameraProjection created";
}

CameraProjection::~CameraProjection()
{
    qCDebug(CameraProjectionLog) << "CameraProjection destroyed";
    _timer.stop();
    // The watcher is cut off before the wait, so no result is delivered to an object being
    // destroyed. The wait is essential: the task uses this object, and cancel() cannot interrupt a
    // function that is already running.
    _watcher.disconnect(this);
    _future.cancel();
    _future.waitForFinished();
}

void CameraProjection::setMinUpdateInterval(int intervalMs)
{
    qCDebug(CameraProjectionLog) << "CameraProjection Q_INVOKABLE setMinUpdateInterval:" << intervalMs;
    // An interval shorter than a computation does not pile up work, since _update() skips ticks
    // while one is running.
    _timer.setInterval(intervalMs);
}

QVector<QGeoCoordinate> CameraProjection::projectionPolygon() const
{
    QMutexLocker lock(&_mutex);
    return _polygon;
}

QVariantList CameraProjection::projectionPolygonList() const
{
    QMutexLocker lock(&_mutex);
    QVariantList list;
    list.reserve(_polygon.count());
    for (const QGeoCoordinate& point : _polygon) {
        list.append(QVariant::fromValue(point));
    }
    return list;
}

QGeoCoordinate CameraProjection::vehicleCoordinate() const
{
    QMutexLocker lock(&_mutex);
    // Comes from the latest snapshot, so it can be newer than the published corners. Its altitude
    // is the height above ground that _update() put there.
    return _inputs.coordinate;
}

int CameraProjection::polygonLength() const
{
    QMutexLocker lock(&_mutex);
    return _polygon.count();
}

void CameraProjection::_currentCameraChanged()
{
    const bool active = _cameraManager && _cameraManager->currentCameraInstance();
    if (_cameraManager) {
        qCDebug(CameraProjectionLog) << "CameraProjection _currentCameraChanged: active" << (active ? "true" : "false");
    }
    if (active) {
        qCDebug(CameraProjectionLog) << "CameraProjection updates enabled";
        // Computing right away saves the wait for the first tick. The result arrives through the
        // event loop, by which time the timer is active, as _onPolygonComputed() requires.
        _update();
        _timer.start();
        return;
    }
    qCDebug(CameraProjectionLog) << "CameraProjection updates suspended";
    _timer.stop();
    bool wasEmpty;
    {
        QMutexLocker lock(&_mutex);
        wasEmpty = _polygon.isEmpty();
        _polygon.clear();
    }
    emit projectionPolygonChanged();
    if (!wasEmpty) {
        emit polygonLengthChanged();
    }
}

double CameraProjection::_getAltitude()
{
    if (!_vehicle) {
        return std::nan("");
    }
    if (GimbalManager* gimbal = _vehicle->gimbalManager()) {
        // Vehicle at 520 m and ground point at 400 m give a height of 120 m. A negative or NaN
        // difference is rejected, and the height falls back to altitudeAGL, then to
        // altitudeRelative, which may itself be NaN.
        const double d = factValue(_vehicle->altitudeAMSL()) - gimbal->cfovCoordinate().altitude();
        if (!std::isnan(d) && d >= 0) {
            return d;
        }
    }
    const double agl = factValue(_vehicle->altitudeAGL());
    if (!std::isnan(agl)) {
        return agl;
    }
    return factValue(_vehicle->altitudeRelative());
}

void CameraProjection::_update()
{
    // A tick during a computation is dropped, which keeps _workPolygon in the hands of one thread.
    if (_watcher.isRunning()) {
        return;
    }
    OrvCameraControl* camera = _cameraManager ? _cameraManager->currentCameraInstance() : nullptr;
    if (!_vehicle || !camera || !_vehicle->coordinate().isValid()) {
        _clearPolygon();
        return;
    }
    const QSizeF fov = camera->currentFov();
    if (std::isnan(fov.width()) || std::isnan(fov.height())) {
        _clearPolygon();
        return;
    }
    const double height = _getAltitude();
    if (std::isnan(height) || height < kMinHeight) {
        _clearPolygon();
        return;
    }
    QGeoCoordinate coordinate = _vehicle->coordinate();
    // footprint() takes its height from this altitude, so the altitude above sea level must not
    // remain here.
    coordinate.setAltitude(height);

    GimbalManager* gimbal = _vehicle->gimbalManager();
    double yaw = factValue(_vehicle->heading());
    // The gimbal's yaw counts for the priority camera alone, and not for an FPV camera. The sum
    // may pass 360 degrees: 350 + 30 points the same way as 20.
    if (!camera->isFpv() && gimbal && gimbal->hasGimbal() && _cameraManager->currentCamera() == _cameraManager->priorityCamera()) {
        yaw += gimbal->gimbalYaw();
    }
    if (std::isnan(yaw)) {
        _clearPolygon();
        return;
    }
    double pitch;
    // An FPV camera follows the pitch of the airframe, with a missing offset taken as 0. Another
    // camera needs the gimbal's pitch; without a gimbal the NaN empties the polygon.
    if (camera->isFpv()) {
        pitch = factValue(_vehicle->pitch()) + camera->pitchOffsetDeg().value_or(0.0);
    } else {
        pitch = gimbal ? gimbal->gimbalPitch() : std::nan("");
    }
    if (std::isnan(pitch)) {
        _clearPolygon();
        return;
    }
    {
        QMutexLocker lock(&_mutex);
        _inputs.coordinate = coordinate;
        _inputs.hfov = fov.width();
        _inputs.vfov = fov.height();
        _inputs.yaw = yaw;
        _inputs.pitch = pitch;
    }
    _future = QtConcurrent::run([this]() { return _computePolygon(); });
    _watcher.setFuture(_future);
}

QVector<QGeoCoordinate> CameraProjection::footprint(const Inputs& inputs)
{
    QVector<QGeoCoordinate> corners;
    corners.reserve(4);
    const double alpha = inputs.hfov / 2.0 * kDegToRad;
    const double beta = inputs.vfov / 2.0 * kDegToRad;
    // tau is the tilt away from straight down. With pitch -10 and a vertical field of 30 degrees,
    // 80 is cut to 74.9, so the far edge lies at 89.9 degrees, about 57 km away from 100 m up.
    // Past 90 degrees the tangent changes sign and the far edge would land behind the vehicle.
    const double tau = std::min((90.0 + inputs.pitch) * kDegToRad, kMaxTiltRad - std::fabs(beta));
    const double h = inputs.coordinate.altitude();
    for (const auto& direction : kDirections) {
        // Positive y points backwards. Looking straight down from 100 m with both fields at 90
        // degrees, the first corner has y = 100, d = 0 and x = 100: 141 m away at azimuth 45 + yaw
        // + 90, behind and to the right.
        const double y = h * std::tan(direction.e * beta - tau);
        const double d = y - h * std::tan(direction.e * beta);
        const double x = std::sqrt(d * d + h * h) * std::tan(direction.g * alpha);
        const double distance = std::sqrt(y * y + x * x);
        const double azimuth = std::atan2(y, x) * kRadToDeg + inputs.yaw + 90.0;
        const QGeoCoordinate corner = inputs.coordinate.atDistanceAndAzimuth(distance, azimuth);
        // One bad corner discards them all, so the result has either four corners or none.
        if (!corner.isValid()) {
            return {};
        }
        corners.append(corner);
    }
    return corners;
}

bool CameraProjection::_computePolygon()
{
    Inputs inputs;
    QVector<QGeoCoordinate> published;
    {
        QMutexLocker lock(&_mutex);
        inputs = _inputs;
        published = _polygon;
    }
    // After a swap this still holds the corners published before, so it has to be emptied.
    _workPolygon.clear();
    _workPolygon.reserve(4);
    const QVector<QGeoCoordinate> corners = footprint(inputs);
    if (corners.count() != 4) {
        return false;
    }
    // Corner i is blended with corner i, which relies on the fixed order of kDirections. With
    // nothing published yet, the new corners are taken as they are.
    const bool smooth = published.count() == 4;
    for (int i = 0; i < corners.count(); i++) {
        if (smooth) {
            _workPolygon.append(QGeoCoordinate(kSmoothPrevious * published[i].latitude() + kSmoothNew * corners[i].latitude(),
                                               kSmoothPrevious * published[i].longitude() + kSmoothNew * corners[i].longitude()));
        } else {
            _workPolygon.append(corners[i]);
        }
    }
    if (!smooth) {
        return true;
    }
    for (int i = 0; i < 4; i++) {
        // Measured against the published corners and not the last computed ones, so a slow drift
        // adds up until it passes the limit.
        if (_workPolygon[i].distanceTo(published[i]) > kMinMoveMetres) {
            return true;
        }
    }
    return false;
}

void CameraProjection::_onPolygonComputed()
{
    // The cancelled state is tested first, because a cancelled future may have no result to read.
    if (_future.isCanceled() || !_future.result()) {
        return;
    }
    // The camera went away (or the vehicle lost what the footprint needs) while this one
    // was computed: what it computed is not shown, or the emptied polygon would come back.
    if (!_timer.isActive()) {
        return;
    }
    int before;
    int after;
    {
        QMutexLocker lock(&_mutex);
        before = _polygon.count();
        _polygon.swap(_workPolygon);
        after = _polygon.count();
    }
    if (before != after) {
        emit polygonLengthChanged();
    }
    emit projectionPolygonChanged();
}

void CameraProjection::_clearPolygon()
{
    {
        QMutexLocker lock(&_mutex);
        // _update() comes here on each tick while an input is missing; returning early keeps it
        // from signalling an empty polygon again and again.
        if (_polygon.isEmpty()) {
            return;
        }
        _polygon.clear();
    }
    emit projectionPolygonChanged();
    emit polygonLengthChanged();
}
