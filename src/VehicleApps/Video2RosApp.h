#pragma once

#include <QtCore/QMap>

#include "VehicleApp.h"

namespace vehicle_apps {

// Client of the vehicle app that feeds the frames of one camera to the
// vehicle's on-board vision processing. It switches that app between the
// electro-optical and the infrared camera (a complete settings list for the
// chosen camera, then a reload) and reads back which camera the app's
// current settings select.
class Video2RosApp : public VehicleApp
{
    Q_OBJECT

public:
    enum class CameraDevice { CAMERA_EO = 0, CAMERA_IO = 1, CAMERA_INVALID = 3 };
    Q_ENUM(CameraDevice)

    static const QMap<QString, CameraDevice> devPathToDevice;
    static const QMap<CameraDevice, QString> deviceToDevPath;
    static const QString DEVICE_KEY;
    static const QString CAMERA_EO_DEFAULTS;
    static const QString CAMERA_IR_DEFAULTS;

    Video2RosApp(const Manifest& manifest, const VehicleAppSettings& settings);

    Result<QSharedPointer<QNetworkReply>> setCameraDevice(CameraDevice device);
    CameraDevice getCameraDevice() const;

private:
    void _handleSettingsUpdatedReply(const QSharedPointer<QNetworkReply>& reply);
    void _handleApplicationReloadedReply(const QSharedPointer<QNetworkReply>& reply);
};

} // namespace vehicle_apps

Q_DECLARE_METATYPE(vehicle_apps::Video2RosApp::CameraDevice)
