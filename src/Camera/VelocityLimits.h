#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(VelocityLimitsLog)

class OrvCameraControl;
class Vehicle;

/// The yaw-rate limit the vehicle flies with in its slow flight mode, scaled by how far
/// the current camera is zoomed in; sent as SET_VELOCITY_LIMITS once a second in that
/// mode and at once when the camera's lens or zoom changes.
class VelocityLimits : public QObject
{
    Q_OBJECT

public:
    VelocityLimits(Vehicle* vehicle, float horizontalSpeed, float verticalSpeed, float baseYawRateDeg,
                   float standardFocalLength, float yawRateFactor, QObject* parent = nullptr);

    void    setCurrentCamera(OrvCameraControl* camera);
    bool    computeAndUpdateYawRate(float focalLength, float zoomLevel, int mode);
    float   getHorizontalSpeed() const  { return _horizontalSpeed; }
    float   getVerticalSpeed() const    { return _verticalSpeed; }
    float   getYawRate() const          { return _yawRate; }
    bool    slowMode() const            { return _slowMode; }

private slots:
    void onCameraInfoChanged();
    void sendVelocityLimits();
    void updateIsSlowMode();

private:
    float   _computeLinearScale(float focalLength, float zoomLevel);
    float   _computeQuadraticScale(float focalLength, float zoomLevel);
    bool    setYawRate(float radPerSecond);
    bool    setYawRateInDegrees(float degreesPerSecond);

    float                       _horizontalSpeed;
    float                       _verticalSpeed;
    float                       _yawRate;
    float                       _baseYawRate;
    float                       _standardFocalLength;
    float                       _yawRateFactor;
    bool                        _slowMode = false;
    // The camera may go (removed after silence) while this object lives on.
    QPointer<OrvCameraControl>  _currentCamera;
    Vehicle*                    _vehicle = nullptr;
    QTimer                      _sendTimer;
};
