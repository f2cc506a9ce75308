#pragma once

#include <QList>
#include <QVariant>

#include "OrvCameraManager.h"

class CameraProjection;

// The camera manager of this build: the cameras in an order that does not depend on
// the order in which they appeared (priority, then model name), the footprint
// projection that follows the showCameraProjection setting, and the joystick actions
// that cycle the current camera's thermal palette and custom actions.
class CustomCameraManager : public OrvCameraManager
{
    Q_OBJECT
    Q_PROPERTY(QList<int>           stableIdxList       READ stableIdxList      WRITE setStableIdxList NOTIFY stableIdxListChanged)
    Q_PROPERTY(CameraProjection*    cameraProjection    READ cameraProjection   NOTIFY cameraProjectionChanged)

public:
    explicit CustomCameraManager(Vehicle* vehicle);
    ~CustomCameraManager() override;

    QList<int>          stableIdxList() const       { return _stableIdxList; }
    void                setStableIdxList(const QList<int>& list);
    CameraProjection*   cameraProjection() const    { return _cameraProjection; }

signals:
    void stableIdxListChanged();
    void cameraProjectionChanged();

private slots:
    void _onShowCameraProjectionChanged(QVariant value);

protected:
    void _cameraTimeout() override;
    void _thermalNextPalette() override;
    void _nextCameraCustomAction(Camera::CustomCameraAction action) override;
    void _handleCameraInfo(const mavlink_message_t& message) override;

private:
    void _sortStableIdxList();

    QList<int>          _stableIdxList;
    CameraProjection*   _cameraProjection       = nullptr;
    bool                _showCameraProjection   = false;
};
