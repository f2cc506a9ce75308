// Supervision of the visual-navigation app on the companion computer: its
// monitor's readiness as a progress entry and in the state text, a restart of
// the navigation app whenever the video-to-ROS bridge is reloaded, and the
// choice of the camera that bridge feeds.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

#include "Utility/ProgressStatusMetadata.h"
#include "Vehicle.h"
#include "VehicleApps.h"
#include "VehicleHost.h"

using vehicle_apps::Video2RosApp;

namespace {

// The maker's own apps and the visual-navigation vendor's, as the companion
// computer's app manager publishes them.
const QString kMakerAppDomain = QStringLiteral("duv.tarvexon");
const QString kVisualNavigationVendorDomain = QStringLiteral("vox.veridon");

const QString kVeridonProgressId = QStringLiteral("Veridon");
const QString kVeridonStatusPath = QStringLiteral("/system_status");
constexpr int kVeridonStatusIntervalMs = 5000;

ProgressStatusMetadata* newVeridonEntry(QObject* parent)
{
    return new ProgressStatusMetadata(kVeridonProgressId, ProgressStatusMetadata::Undefined, parent, true,
                                      ProgressStatusMetadata::Percentage, QObject::tr("Visual Navigation"),
                                      QObject::tr("Not Responding"), QString());
}

} // namespace

void Vehicle::_bindVisualNavigationApps()
{
    if (!_vehicleApps) {
        return;
    }
    if (!_video2RosApp) {
        if (auto app = _vehicleApps->get<Video2RosApp>({ kMakerAppDomain, QStringLiteral("video2ros") })) {
            _video2RosApp = app;
            _video2RosAppPresent = true;
            emit video2RosAppPresentChanged();
            connect(app.get(), &vehicle_apps::VehicleApp::settingsChanged, this, &Vehicle::video2RosDeviceChanged,
                    Qt::UniqueConnection);
            if (_veridonApp) {
                connect(app.get(), &vehicle_apps::VehicleApp::appReloaded, this, &Vehicle::_restartVeridonApp,
                        Qt::UniqueConnection);
            }
        }
    }
    if (!_veridonApp) {
        static const QRegularExpression veridonName(QStringLiteral("veridon.*"));
        if (auto app = _vehicleApps->get(kVisualNavigationVendorDomain, veridonName)) {
            _veridonApp = app;
            if (_video2RosApp) {
                connect(_video2RosApp.get(), &vehicle_apps::VehicleApp::appReloaded, this,
                        &Vehicle::_restartVeridonApp, Qt::UniqueConnection);
            }
        }
    }
    if (!_veridonMonitorApp) {
        if (auto app = _vehicleApps->get({ kMakerAppDomain, QStringLiteral("veridon-monitor") })) {
            _veridonMonitorApp = app;
            connect(&_veridonStatusTimer, &QTimer::timeout, this, &Vehicle::_queryVeridonReady, Qt::UniqueConnection);
            _veridonStatusTimer.setInterval(kVeridonStatusIntervalMs);
            _veridonStatusTimer.setSingleShot(false);
            _veridonStatusTimer.start();
            appendProgressStatus(newVeridonEntry(this));
            _updateFlightRestrictions();
        }
    }
    if (!_cameraDistanceSensorApp) {
        if (auto app = _vehicleApps->get({ kMakerAppDomain, QStringLiteral("camera-distance-sensor") })) {
            _cameraDistanceSensorApp = app;
        }
    }
}

void Vehicle::_queryVeridonReady()
{
    if (!_veridonMonitorApp) {
        qCWarning(VehicleLog) << "_queryVeridonReady" << "listener app null, cannot query";
        return;
    }
    QPointer<Vehicle> self(this);
    const auto result = _veridonMonitorApp->requestGet(kVeridonStatusPath, [self](const QSharedPointer<QNetworkReply>& reply) {
        // The registry and its apps may outlive this vehicle by a turn of the
        // event loop.
        if (!self || !reply) {
            return;
        }
        const bool networkError = reply->error() != QNetworkReply::NoError;
        self->_setVeridonStatus(networkError, networkError ? QByteArray() : reply->readAll(), reply->errorString());
    });
    if (!result) {
        qCWarning(VehicleLog) << "_queryVeridonReady" << "failed to query status:" << result.error();
    }
}

void Vehicle::_setVeridonStatus(bool networkError, const QByteArray& body, const QString& errorString)
{
    const QString notReady = tr("Network error, cannot determine Visual Navigation status");
    QVariantList copy;
    {
        QMutexLocker lock(&_progressStatusListMutex);
        ProgressStatusMetadata* entry = nullptr;
        for (const QVariant& item : qAsConst(_progressStatusList)) {
            auto* candidate = item.value<ProgressStatusMetadata*>();
            if (candidate && candidate->progressID() == kVeridonProgressId) {
                entry = candidate;
                break;
            }
        }
        if (!entry) {
            qCInfo(VehicleLog) << "operator()" << "no veridon active task, adding one in default state";
            entry = newVeridonEntry(this);
            _progressStatusList.append(QVariant::fromValue(entry));
        }

        bool ready = false;
        QString failure;
        QJsonObject systemStatus;
        if (networkError) {
            failure = QStringLiteral("network error reply from veridonListener: ") + errorString;
        } else {
            const QJsonDocument document = QJsonDocument::fromJson(body);
            if (document.isNull()) {
                failure = QStringLiteral("json reply from veridonListener is invalid");
            } else {
                const QJsonObject object = document.object();
                qCDebug(VehicleLog) << "Veridon-monitor json:" << object;
                if (!object.contains(QStringLiteral("system_status"))) {
                    failure = QStringLiteral("missing required keys from veridonListener reply");
                } else {
                    systemStatus = object.value(QStringLiteral("system_status")).toObject();
                }
            }
        }
        if (!failure.isEmpty()) {
            entry->setProgressStatusCode(ProgressStatusMetadata::Error);
            entry->setStatusText(notReady);
            qCWarning(VehicleLog) << "operator()" << failure;
        } else {
            ready = systemStatus.value(QStringLiteral("ready")).toBool(false);
            if (systemStatus.contains(QStringLiteral("unavailable"))) {
                qCWarning(VehicleLog) << "operator()" << "unavailable topics:"
                                      << systemStatus.value(QStringLiteral("unavailable")).toArray();
            }
            if (ready) {
                entry->setProgressStatusCode(ProgressStatusMetadata::Success);
                entry->setStatusText(tr("Ready"));
            } else {
                entry->setProgressStatusCode(ProgressStatusMetadata::Loading);
                entry->setStatusText(tr("Visual navigation not ready, please wait for up to 5 minutes for "
                                        "initialization.\nIf visual navigation is not ready after this period, "
                                        "please restart the vehicle."));
            }
        }
        _visualNavigationReady = ready;
        copy = _progressStatusList;
    }
    _updateStateText();
    emit progressStatusListChanged(copy);
}

void Vehicle::_restartVeridonApp()
{
    if (!_veridonApp) {
        qCDebug(VehicleLog) << "_restartVeridonApp" << "veridon app not present";
        return;
    }
    _veridonApp->requestRestart([](const QSharedPointer<QNetworkReply>& reply) {
        if (!reply) {
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            qCWarning(VehicleLog) << "Failed to restart veridon vav app:" << reply->errorString();
            vehicleHost()->showMessage(tr("Failed to restart Veridon application"), VehicleHost::MessageWarning,
                                       VehicleHost::MessageCategoryNone);
            return;
        }
        qCInfo(VehicleLog) << "Veridon app restarted!";
    });
}

Video2RosApp::CameraDevice Vehicle::getVideo2RosDevice() const
{
    if (!_video2RosApp) {
        qCWarning(VehicleLog) << "getVideo2RosDevice" << "no ros app connected";
        return Video2RosApp::CameraDevice::CAMERA_INVALID;
    }
    return _video2RosApp->getCameraDevice();
}

void Vehicle::setVideo2RosDevice(Video2RosApp::CameraDevice device)
{
    if (!_video2RosApp) {
        qCWarning(VehicleLog) << "setVideo2RosDevice" << "no ros app connected";
        return;
    }
    // The app reports its own failures; a change comes back as new settings.
    _video2RosApp->setCameraDevice(device);
}
