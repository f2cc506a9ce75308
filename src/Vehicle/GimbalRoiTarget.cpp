/*
 * Checks the vehicle, its gimbal manager and the coordinate before choosing a path, then sends the
 * point to exactly one receiver; the gimbal manager must support regions of interest even when the
 * camera takes the command.
 */
#include "GimbalRoiTarget.h"

#include "GimbalManager.h"
#include "OrvCameraControl.h"
#include "OrvCameraManager.h"
#include "Vehicle.h"

GimbalRoiTarget::GimbalRoiTarget(QObject* parent)
    : QObject(parent)
{
}

bool GimbalRoiTarget::pointAt(Vehicle* vehicle, const QGeoCoordinate& coordinate)
{
    GimbalManager* gimbal = vehicle ? vehicle->gimbalManager() : nullptr;
    if (!gimbal || !gimbal->roiSupported() || !coordinate.isValid()) {
        return false;
    }
    OrvCameraManager* cameras = vehicle->cameraManager();
    if (OrvCameraControl* camera = cameras ? cameras->currentCameraInstance() : nullptr) {
        camera->setRoiLocation(coordinate);
    } else {
        gimbal->setRoiLocation(coordinate, true, true);
    }
    return true;
}
