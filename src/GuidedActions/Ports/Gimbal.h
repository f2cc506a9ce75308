#pragma once

#include "CustomCameraControl.h"
#include "GuidedActions/Utils/Altitude.h" // also the optional float's meta-type
#include "GuidedActions/Utils/GuidedActionsTypes.h"
#include "Terrain/TerrainIntersection.h" // the optional coordinate's meta-type

#include <QGeoCoordinate>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>

#include <optional>

class GimbalManager;
class OrvCameraManager;
class Vehicle;

namespace guided_actions {

// The vehicle's gimbal and current camera as the guided actions see them: online or
// not, the point of interest, the centre of the field of view, pitch, yaw and the
// camera's system mode, each announced only when it really changes. Stored
// coordinates never hold a NaN part.
class Gimbal : public QObject
{
    Q_OBJECT

public:
    static Result<QSharedPointer<Gimbal>> createShared(Vehicle* vehicle);

    Gimbal(GimbalManager* gimbalManager, OrvCameraManager* cameraManager, QObject* parent = nullptr);

    bool online() const { return _online; }
    const std::optional<QGeoCoordinate>& poiCoordinate() const { return _poiCoordinate; }
    const std::optional<QGeoCoordinate>& cfovCoordinate() const { return _cfovCoordinate; }
    const std::optional<float>& gimbalPitch() const { return _gimbalPitch; }
    const std::optional<float>& gimbalYaw() const { return _gimbalYaw; }
    const std::optional<SystemMode>& systemMode() const { return _systemMode; }

signals:
    void onlineChanged(bool online);
    void poiCoordinateChanged(std::optional<QGeoCoordinate> coordinate);
    void cfovCoordinateChanged(std::optional<QGeoCoordinate> coordinate);
    void gimbalPitchChanged(std::optional<float> pitch);
    void gimbalYawChanged(std::optional<float> yaw);
    void systemModeChanged(std::optional<SystemMode> systemMode);

protected slots:
    void _onHasGimbalChanged();
    void _onPoiCoordinateChanged();
    void _onCfovCoordinateChanged();
    void _onGimbalPitchChanged();
    void _onGimbalYawChanged();
    void _onCurrentCameraChanged();
    void _onSystemModeChanged();

protected:
    void _setOnline(bool online);
    Result<void> _setPoiCoordinate(const std::optional<QGeoCoordinate>& coordinate);
    Result<void> _setCfovCoordinate(const std::optional<QGeoCoordinate>& coordinate);
    void _setGimbalPitch(const std::optional<float>& pitch);
    void _setGimbalYaw(const std::optional<float>& yaw);
    Result<void> _setSystemMode(const std::optional<SystemMode>& systemMode);
    void _updateOnline();

private:
    GimbalManager* _gimbalManager = nullptr;
    OrvCameraManager* _cameraManager = nullptr;
    QPointer<CustomCameraControl> _camera;
    bool _online = false;
    std::optional<QGeoCoordinate> _poiCoordinate;
    std::optional<QGeoCoordinate> _cfovCoordinate;
    std::optional<float> _gimbalPitch;
    std::optional<float> _gimbalYaw;
    std::optional<SystemMode> _systemMode;
};

} // namespace guided_actions

Q_DECLARE_METATYPE(std::optional<SystemMode>)
