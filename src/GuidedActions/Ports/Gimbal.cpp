/*
 * Mirrors the state of the gimbal manager and the current camera into optional values. A slot
 * reads the manager's present value again instead of relying on signal arguments, then passes it
 * to a setter, which stores and announces it only if it differs. The constructor connects the
 * signals and then runs the same slots once to fetch the starting values. Online depends on both
 * sources, so _updateOnline is called from the gimbal path and from the camera path.
 */
#include "Gimbal.h"

#include "GimbalManager.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "OrvCameraManager.h"
#include "Vehicle.h"

#include <cmath>

namespace guided_actions {

namespace {

// A QGeoCoordinate built without an altitude holds NaN there, so a position of latitude and
// longitude alone counts as having a NaN.
bool hasNan(const QGeoCoordinate& coordinate)
{
    return std::isnan(coordinate.latitude()) || std::isnan(coordinate.longitude()) || std::isnan(coordinate.altitude());
}

bool sameCoordinate(const std::optional<QGeoCoordinate>& a, const std::optional<QGeoCoordinate>& b)
{
    if (a.has_value() != b.has_value()) {
        return false;
    }
    // Both are set or both empty at this point, so testing one is enough before reading the two.
    return !a || *a == *b;
}

// NaN never equals itself, so a NaN angle is announced every time.
bool sameAngle(const std::optional<float>& a, const std::optional<float>& b)
{
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || *a == *b;
}

// Text for the log line only. The three values go into a single arg() call, so a percent sign and
// digit inside the mode's name is not taken for a placeholder.
QString modeText(const std::optional<SystemMode>& mode)
{
    if (!mode) {
        return QStringLiteral("nullopt");
    }
    return QStringLiteral("SystemMode(%1, %2, %3)")
        .arg(mode->name, SystemMode::typeName(mode->type), mode->userMode ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace

// Stricter than the constructor: a missing vehicle or manager gives its own error instead of an
// object that could never be online. The object gets no parent, so the shared pointer is its only
// owner.
Result<QSharedPointer<Gimbal>> Gimbal::createShared(Vehicle* vehicle)
{
    if (!vehicle) {
        return fail(Error::Code::VehicleIsNull);
    }
    if (!vehicle->gimbalManager()) {
        return fail(Error::Code::GimbalManagerIsNull);
    }
    if (!vehicle->cameraManager()) {
        return fail(Error::Code::CameraManagerIsNull);
    }
    return QSharedPointer<Gimbal>(new Gimbal(vehicle->gimbalManager(), vehicle->cameraManager()));
}

// Tolerates null managers. Without a gimbal manager it stops at once and follows nothing; without
// a camera manager the gimbal values are still followed, but online stays false.
Gimbal::Gimbal(GimbalManager* gimbalManager, OrvCameraManager* cameraManager, QObject* parent) : QObject(parent)
{
    if (!gimbalManager) {
        qCCritical(GuidedActionsLog) << "GimbalManager is null";
        return;
    }
    _gimbalManager = gimbalManager;
    connect(_gimbalManager, &GimbalManager::hasGimbalChanged, this, &Gimbal::_onHasGimbalChanged);
    // The active flag and the coordinate change separately. Both signals lead to the same slot,
    // which reads the two together, so their order of arrival does not matter.
    connect(_gimbalManager, &GimbalManager::roiActiveChanged, this, &Gimbal::_onPoiCoordinateChanged);
    connect(_gimbalManager, &GimbalManager::roiCoordinateChanged, this, &Gimbal::_onPoiCoordinateChanged);
    connect(_gimbalManager, &GimbalManager::cfovCoordinateChanged, this, &Gimbal::_onCfovCoordinateChanged);
    connect(_gimbalManager, &GimbalManager::gimbalPitchChanged, this, &Gimbal::_onGimbalPitchChanged);
    connect(_gimbalManager, &GimbalManager::gimbalYawChanged, this, &Gimbal::_onGimbalYawChanged);
    // Nobody can be connected to this object yet, so the signals from these first calls go
    // unheard; a new owner has to read the getters once.
    _onHasGimbalChanged();
    _onPoiCoordinateChanged();
    _onCfovCoordinateChanged();
    _onGimbalPitchChanged();
    _onGimbalYawChanged();

    if (!cameraManager) {
        qCCritical(GuidedActionsLog) << "CameraManager is null";
        return;
    }
    _cameraManager = cameraManager;
    connect(_cameraManager, &OrvCameraManager::camerasChanged, this, &Gimbal::_onCurrentCameraChanged);
    connect(_cameraManager, &OrvCameraManager::currentCameraChanged, this, &Gimbal::_onCurrentCameraChanged);
    // Until this call _camera is null and the gimbal counts as offline, even if the manager
    // already has one.
    _onCurrentCameraChanged();
}

void Gimbal::_onHasGimbalChanged()
{
    _updateOnline();
}

void Gimbal::_onPoiCoordinateChanged()
{
    // A valid coordinate is not enough: once the region of interest is inactive, the point is
    // cleared although the manager may still hold its position.
    if (_gimbalManager && _gimbalManager->roiCoordinate().isValid() && _gimbalManager->roiActive()) {
        auto result = _setPoiCoordinate(_gimbalManager->roiCoordinate());
        if (!result) {
            qCCritical(GuidedActionsLog) << "_onPoiCoordinateChanged" << "failed to set poi coordinate"
                                         << result.error().toString();
        }
        return;
    }
    (void)_setPoiCoordinate(std::nullopt);
}

void Gimbal::_onCfovCoordinateChanged()
{
    if (_gimbalManager && _gimbalManager->cfovCoordinate().isValid()) {
        auto result = _setCfovCoordinate(_gimbalManager->cfovCoordinate());
        if (!result) {
            qCCritical(GuidedActionsLog) << "_onCfovCoordinateChanged" << "failed to set cfov coordinate"
                                         << result.error().toString();
        }
        return;
    }
    (void)_setCfovCoordinate(std::nullopt);
}

void Gimbal::_onGimbalPitchChanged()
{
    // Narrowed to float before the comparison, so a change too small for single precision is not
    // announced.
    _setGimbalPitch(_gimbalManager ? std::optional<float>(static_cast<float>(_gimbalManager->gimbalPitch()))
                                   : std::nullopt);
}

void Gimbal::_onGimbalYawChanged()
{
    _setGimbalYaw(_gimbalManager ? std::optional<float>(static_cast<float>(_gimbalManager->gimbalYaw()))
                                 : std::nullopt);
}

void Gimbal::_onCurrentCameraChanged()
{
    // The old camera is disconnected first, so that its later mode changes cannot be taken for
    // those of the new one. If it was already destroyed, the QPointer is null and Qt has dropped
    // the connection.
    if (_camera) {
        disconnect(_camera, &CustomCameraControl::cameraSystemModeChanged, this, &Gimbal::_onSystemModeChanged);
    }
    if (!_cameraManager) {
        qCCritical(GuidedActionsLog) << "_onCurrentCameraChanged" << "camera manager is null";
        _updateOnline();
        return;
    }
    // The cast gives null both for no camera and for one of another class; either way there is no
    // usable camera.
    if (auto* camera = qobject_cast<CustomCameraControl*>(_cameraManager->currentCameraInstance())) {
        qCDebug(GuidedActionsLog) << "_onCurrentCameraChanged" << "current camera changed";
        connect(camera, &CustomCameraControl::cameraSystemModeChanged, this, &Gimbal::_onSystemModeChanged,
                Qt::UniqueConnection);
        _camera = camera;
    } else {
        if (_camera) {
            qCDebug(GuidedActionsLog) << "_onCurrentCameraChanged" << "current camera changed to null";
        }
        _camera = nullptr;
    }
    // Online is announced before the mode, so a slot on onlineChanged still reads the mode stored
    // earlier.
    _updateOnline();
    _onSystemModeChanged();
}

void Gimbal::_onSystemModeChanged()
{
    (void)_setSystemMode(_camera ? _camera->cameraSystemMode() : std::nullopt);
}

void Gimbal::_setOnline(bool online)
{
    if (online == _online) {
        return;
    }
    qCDebug(GuidedActionsLog) << "Gimbal" << (online ? "online" : "offline");
    _online = online;
    emit onlineChanged(online);
}

// A coordinate with a NaN part is refused and the previous point stays; nullopt is accepted and
// clears it.
Result<void> Gimbal::_setPoiCoordinate(const std::optional<QGeoCoordinate>& coordinate)
{
    if (coordinate && hasNan(*coordinate)) {
        return fail(Error::Code::CoordinateInvalid);
    }
    if (!sameCoordinate(coordinate, _poiCoordinate)) {
        _poiCoordinate = coordinate;
        emit poiCoordinateChanged(_poiCoordinate);
    }
    return {};
}

Result<void> Gimbal::_setCfovCoordinate(const std::optional<QGeoCoordinate>& coordinate)
{
    if (coordinate && hasNan(*coordinate)) {
        return fail(Error::Code::CoordinateInvalid);
    }
    if (!sameCoordinate(coordinate, _cfovCoordinate)) {
        _cfovCoordinate = coordinate;
        emit cfovCoordinateChanged(_cfovCoordinate);
    }
    return {};
}

void Gimbal::_setGimbalPitch(const std::optional<float>& pitch)
{
    if (sameAngle(pitch, _gimbalPitch)) {
        return;
    }
    // Stored before the signal, so a slot that calls the getter sees the new angle.
    _gimbalPitch = pitch;
    emit gimbalPitchChanged(_gimbalPitch);
}

void Gimbal::_setGimbalYaw(const std::optional<float>& yaw)
{
    if (sameAngle(yaw, _gimbalYaw)) {
        return;
    }
    _gimbalYaw = yaw;
    emit gimbalYawChanged(_gimbalYaw);
}

Result<void> Gimbal::_setSystemMode(const std::optional<SystemMode>& systemMode)
{
    // The optionals must agree on being set before the modes are compared, since reading an empty
    // one is undefined.
    const bool same = systemMode.has_value() == _systemMode.has_value() && (!systemMode || *systemMode == *_systemMode);
    if (same) {
        return {};
    }
    qCDebug(GuidedActionsLog).noquote() << "Gimbal mode changed:" << modeText(_systemMode) << "->" << modeText(systemMode);
    _systemMode = systemMode;
    emit systemModeChanged(_systemMode);
    return {};
}

// Needs all three: a manager, a gimbal reported by it, and a current camera of the expected class.
void Gimbal::_updateOnline()
{
    _setOnline(_gimbalManager && _gimbalManager->hasGimbal() && _camera);
}

} // namespace guided_actions
