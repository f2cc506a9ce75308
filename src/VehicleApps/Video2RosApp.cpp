/*
 * Switches the vision app between two cameras by sending it a full settings list and then
 * reloading it. The work runs as a chain of replies: setCameraDevice sends the list, the settings
 * handler asks for the reload, and the reload handler emits the signals; an error at either reply
 * ends the chain with a warning to the user. The settings texts are built once, during static
 * initialisation, from one table. Reading the camera back goes the other way, from the DEVICE
 * setting through a path map to the enum.
 */
#include "Video2RosApp.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "VehicleHost.h"

namespace vehicle_apps {

namespace {

// The same two paths are spelled out again in the DEVICE row of the table below. Both places must
// match exactly, or getCameraDevice can't map the path that setCameraDevice sent.
const QString kEoDevice = QStringLiteral("/dev/v4l/by-name/videoCV");
const QString kIrDevice = QStringLiteral("/dev/v4l/by-name/videoIR");

// One row serves both cameras, with a value to send and a default to report for each. Plain
// character pointers keep the table free of run-time construction, so it is ready when the static
// strings below are built from it.
struct CameraSetting {
    const char* name;
    const char* eoValue;
    const char* eoDefault;
    const char* irValue;
    const char* irDefault;
};

// The full settings list of the app for each camera, in the app's order.
const CameraSetting kCameraSettings[] = {
    { "FRAMERATE", "60", "60", "60", "60" },
    { "WIDTH", "1280", "1280", "640", "1280" },
    { "HEIGHT", "720", "720", "512", "720" },
    { "DEVICE", "/dev/v4l/by-name/videoCV", "/dev/v4l/by-name/videoCV", "/dev/v4l/by-name/videoIR",
      "/dev/v4l/by-name/videoCV" },
    { "CAMERA_DRIVER", "see3cam", "see3cam", "v4l2_generic_camera", "see3cam" },
    { "INPUT_FORMAT", "UYVY", "UYVY", "Y16", "YUYV" },
    { "OUTPUT_SCALE", "0.5", "0.5", "1.0", "0.5" },
    { "SKIP_FRAMES", "2", "2", "2", "0" },
    { "CAMERA_YAW_DEG", "0.0", "0.0", "0.0", "0.0" },
    { "CAMERA_PITCH_DEG", "0.0", "0.0", "0.0", "0.0" },
    { "CAMERA_PURPOSE", "VIO", "VIO", "VIO", "VIO" },
    { "BRIGHTNESS", "0", "0", "0", "0" },
    { "CONTRAST", "9", "32", "9", "32" },
    { "GAMMA", "220", "100", "220", "100" },
    { "SATURATION", "16", "56", "16", "56" },
    { "SHARPNESS", "16", "3", "16", "3" },
    { "USE_CUSTOM_AUTO_EXPOSURE", "false", "true", "false", "true" },
    { "BRIGHTNESS_TARGET", "150", "150", "150", "150" },
    { "GAIN_PRIORITY", "true", "true", "true", "true" },
    { "CUSTOM_AUTO_EXPOSURE_ACTIVATE_ABOVE", "30", "30", "30", "30" },
    { "CUSTOM_AUTO_EXPOSURE_DEACTIVATE_BELOW", "10", "10", "10", "10" },
    { "AUTO_EXPOSURE_ROI_X", "320", "160", "320", "160" },
    { "AUTO_EXPOSURE_ROI_Y", "360", "240", "360", "240" },
    { "AUTO_EXPOSURE_ROI_WIDTH", "640", "320", "640", "320" },
    { "AUTO_EXPOSURE_ROI_HEIGHT", "360", "240", "360", "240" },
    { "MIN_EXPOSURE_TIME", "1", "1", "1", "1" },
    { "MAX_EXPOSURE_TIME", "300", "300", "300", "300" },
    { "MAX_GAIN_DB", "16", "20", "16", "20" },
    { "LOG_LEVEL", "INFO", "INFO", "INFO", "INFO" },
};

// Turns one camera's columns into compact JSON text. The infrared WIDTH row, for example, becomes
// {"name":"WIDTH","value":"640","value_default":"1280"} inside the "settings" array; numbers and
// booleans stay strings.
QString defaultsText(bool infrared)
{
    QJsonArray settings;
    for (const CameraSetting& s : kCameraSettings) {
        settings.append(QJsonObject{ { QStringLiteral("name"), QLatin1String(s.name) },
                                     { QStringLiteral("value"), QLatin1String(infrared ? s.irValue : s.eoValue) },
                                     { QStringLiteral("value_default"),
                                       QLatin1String(infrared ? s.irDefault : s.eoDefault) } });
    }
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{ { QStringLiteral("settings"), settings } }).toJson(QJsonDocument::Compact));
}

} // namespace

// Statics in one source file are initialised from top to bottom, so both maps have to stay below
// the path constants they copy.
const QMap<QString, Video2RosApp::CameraDevice> Video2RosApp::devPathToDevice{
    { kEoDevice, CameraDevice::CAMERA_EO }, { kIrDevice, CameraDevice::CAMERA_IO } };
const QMap<Video2RosApp::CameraDevice, QString> Video2RosApp::deviceToDevPath{
    { CameraDevice::CAMERA_EO, kEoDevice }, { CameraDevice::CAMERA_IO, kIrDevice } };
const QString Video2RosApp::DEVICE_KEY = QStringLiteral("DEVICE");
const QString Video2RosApp::CAMERA_EO_DEFAULTS = defaultsText(false);
const QString Video2RosApp::CAMERA_IR_DEFAULTS = defaultsText(true);

Video2RosApp::Video2RosApp(const Manifest& manifest, const VehicleAppSettings& settings)
    : VehicleApp(manifest, settings)
{
    // Registration lets the enum travel through queued signal connections; repeating it for each
    // instance does no harm.
    qRegisterMetaType<CameraDevice>();
}

// A successful result covers only the settings request. The camera change still depends on that
// reply and on the reload that follows it, both of which are handled later in the callbacks.
Result<QSharedPointer<QNetworkReply>> Video2RosApp::setCameraDevice(CameraDevice device)
{
    if (device == CameraDevice::CAMERA_INVALID) {
        return tl::make_unexpected(util::Error("Invalid camera device selection"));
    }
    // With CAMERA_INVALID already turned away, whatever isn't CAMERA_EO takes the infrared list.
    const QString& text = device == CameraDevice::CAMERA_EO ? CAMERA_EO_DEFAULTS : CAMERA_IR_DEFAULTS;
    // The text wraps the list in an object, while VehicleAppSettings is built from the bare array,
    // so the "settings" member is taken out first.
    const QJsonArray array = QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("settings")).toArray();
    return requestSettingsUpdates(VehicleAppSettings(array), [this](const QSharedPointer<QNetworkReply>& reply) {
        _handleSettingsUpdatedReply(reply);
    });
}

// Answers from the settings this client holds, without asking the vehicle. A missing DEVICE entry
// and a path outside the map both give CAMERA_INVALID; the match is on the exact string, so
// "/dev/video0" would not be recognised.
Video2RosApp::CameraDevice Video2RosApp::getCameraDevice() const
{
    const Result<QString> path = settings().getValue(DEVICE_KEY);
    if (!path) {
        return CameraDevice::CAMERA_INVALID;
    }
    return devPathToDevice.value(*path, CameraDevice::CAMERA_INVALID);
}

void Video2RosApp::_handleSettingsUpdatedReply(const QSharedPointer<QNetworkReply>& reply)
{
    // The null test has to come first, because the error check dereferences the reply.
    if (!reply || reply->error() != QNetworkReply::NoError) {
        qWarning() << "Failed to update settings:" << (reply ? reply->errorString() : QStringLiteral("no reply"));
        vehicleHost()->showMessage(tr("Failed to update settings for video2RosApp"), VehicleHost::MessageWarning,
                                   VehicleHost::MessageCategoryNone);
        return;
    }
    // The reload waits for the settings reply, so the app is not restarted before its new settings
    // have been accepted.
    requestReload([this](const QSharedPointer<QNetworkReply>& reloaded) { _handleApplicationReloadedReply(reloaded); });
}

void Video2RosApp::_handleApplicationReloadedReply(const QSharedPointer<QNetworkReply>& reply)
{
    if (!reply || reply->error() != QNetworkReply::NoError) {
        qWarning() << "Failed to reload application:" << (reply ? reply->errorString() : QStringLiteral("no reply"));
        vehicleHost()->showMessage(tr("Failed to reload video2RosApp, settings will not be applied."),
                                   VehicleHost::MessageWarning, VehicleHost::MessageCategoryNone);
        return;
    }
    // Both signals are reached only after a reload without error. Directly connected receivers see
    // appReloaded before the status request goes out.
    emit appReloaded();
    emit requestStatusUpdate();
}

} // namespace vehicle_apps
