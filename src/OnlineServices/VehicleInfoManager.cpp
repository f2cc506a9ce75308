#include "VehicleInfoManager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtNetwork/QNetworkReply>
#include <QtQml/QQmlEngine>

#include "AppSettings.h"
#include "CustomAutoPilotPlugin.h"
#include "Utility/HttpRequestHelper.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "SettingsManager.h"
#include "Vehicle.h"

ORV_LOGGING_CATEGORY(VehicleInfoLog, "VehicleInfoLog")

const char* const VehicleInfoManager::kCacheFileName = "VehicleInfo.json";

namespace {
const QString kDeviceInfoPath = QStringLiteral("sysinfo/v1.0/device");
const QString kUniqueIdKey = QStringLiteral("uniqueId");

OrvToolbox* appToolbox()
{
    OrvApplication* app = orvApp();
    return app ? app->toolbox() : nullptr;
}
} // namespace

VehicleInfoManager::VehicleInfoManager(QObject* parent)
    : QObject(parent)
    , _rest(new HttpRequestHelper(QString(), this))
    , _cacheFolder([]() -> QString {
        OrvToolbox* toolbox = appToolbox();
        AppSettings* settings = toolbox && toolbox->settingsManager() ? toolbox->settingsManager()->appSettings() : nullptr;
        return settings ? settings->vehicleInfoPath() : QString();
    })
{
    OrvToolbox* toolbox = appToolbox();
    _init(toolbox ? toolbox->multiVehicleManager() : nullptr);
}

VehicleInfoManager::VehicleInfoManager(MultiVehicleManager* vehicleManager, std::function<QString()> cacheFolder,
                                       QObject* parent)
    : QObject(parent)
    , _rest(new HttpRequestHelper(QString(), this))
    , _cacheFolder(std::move(cacheFolder))
{
    _init(vehicleManager);
}

VehicleInfoManager::~VehicleInfoManager()
{
    // A request in flight must not call back into a manager being destroyed.
    _rest->abortRequests();
}

void VehicleInfoManager::_init(MultiVehicleManager* vehicleManager)
{
    // The REST client serves the vehicle this manager holds, not whatever the
    // process-wide relay says is active.
    _rest->followVehicle(nullptr);
    _readCache();

    _retryTimer.setSingleShot(true);
    _retryTimer.setInterval(kDefaultRetryIntervalMs);
    connect(&_retryTimer, &QTimer::timeout, this, &VehicleInfoManager::_retryRequest);

    if (!vehicleManager) {
        qCCritical(VehicleInfoLog) << "VehicleInfoManager" << "failed to initialize";
        return;
    }
    connect(vehicleManager, &MultiVehicleManager::activeVehicleChanged, this,
            &VehicleInfoManager::_onActiveVehicleChanged);
}

void VehicleInfoManager::registerQmlType()
{
    qmlRegisterUncreatableType<VehicleInfoManager>("OnlineServices", 1, 0, "VehicleInfoManager",
                                                   QStringLiteral("Only OnlineService can create VehicleInfoManager objects"));
}

void VehicleInfoManager::setRequestState(RequestState state)
{
    if (state == _requestState) {
        return;
    }
    _requestState = state;
    emit requestStateChanged();
}

void VehicleInfoManager::_onActiveVehicleChanged(Vehicle* vehicle)
{
    _retryTimer.stop();
    // A reply still on its way belongs to the vehicle before; it must not become
    // the next vehicle's identity, nor start retries once no vehicle is active.
    _rest->abortRequests();
    setRequestState(UNDEFINED);
    if (!vehicle) {
        // The last identity stays current and cached while no vehicle is active.
        return;
    }
    _vehicle = vehicle;
    _rest->followVehicle(vehicle);
    // Listeners learn at once that the identity they hold is not this vehicle's, and
    // so does the next start: the cache holds the active vehicle's identity or none.
    _updateVehicleInfo(QJsonObject());
    _retryCount = 0;
    _requestVehicleInfo();
}

void VehicleInfoManager::_requestVehicleInfo()
{
    qCDebug(VehicleInfoLog) << "_requestVehicleInfo" << "requesting vehicle information";
    setRequestState(IN_PROGRESS);
    _rest->getRequest(
        kDeviceInfoPath, [this](QNetworkReply* reply) { _handleGetDeviceInfoReply(reply); }, false, kRequestTimeoutMs);
}

void VehicleInfoManager::_handleGetDeviceInfoReply(QNetworkReply* reply)
{
    if (!reply) {
        qCWarning(VehicleInfoLog) << "nullptr reply received";
        setRequestState(FAIL);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(VehicleInfoLog) << HttpRequestHelper::networkErrorToString(reply->error());
        _requestFailed();
        return;
    }

    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    QJsonObject json = document.object();
    // The station sets the autopilot id itself.
    json.remove(kUniqueIdKey);
    // A body that is no identity (not JSON, not an object, or none of the
    // vehicle's fields) is a failed request: the station's own autopilot id alone
    // would make it look like a known vehicle to the cloud features.
    if (!document.isObject() || !VehicleInfo(json).isValid()) {
        qCWarning(VehicleInfoLog) << "empty json received";
        _requestFailed();
        return;
    }
    json.insert(kUniqueIdKey, QString::number(_vehicle ? _vehicle->autopilotUid() : quint64(0)));
    _updateVehicleInfo(json);
    setRequestState(SUCCESS);
}

void VehicleInfoManager::_requestFailed()
{
    if (_retryCount < kMaxRetries) {
        qCDebug(VehicleInfoLog) << "Scheduling retry attempt" << _retryCount + 1 << "of" << kMaxRetries;
        _retryTimer.start();
        return;
    }
    qCWarning(VehicleInfoLog) << "Max retry attempts reached";
    setRequestState(FAIL);
}

void VehicleInfoManager::_retryRequest()
{
    ++_retryCount;
    qCDebug(VehicleInfoLog) << "Retry attempt" << _retryCount << "of" << kMaxRetries;
    _requestVehicleInfo();
}

void VehicleInfoManager::_updateVehicleInfo(const QJsonObject& json)
{
    _publish(VehicleInfo(json));
    _saveCache(json);
}

void VehicleInfoManager::_publish(const VehicleInfo& info)
{
    _current = info;
    // The setup pages of the held vehicle depend on its identity's target.
    if (_vehicle) {
        if (auto* plugin = qobject_cast<CustomAutoPilotPlugin*>(_vehicle->autopilotPlugin())) {
            plugin->setVehicleTarget(info.target);
        }
    }
    emit currentVehicleChanged(_current);
}

QString VehicleInfoManager::_filePath() const
{
    const QString folder = _cacheFolder ? _cacheFolder() : QString();
    return folder.isEmpty() ? QString() : folder + QDir::separator() + QLatin1String(kCacheFileName);
}

void VehicleInfoManager::_readCache()
{
    const QString path = _filePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(VehicleInfoLog) << "_readCache" << "error opening file" << path << ":" << file.errorString();
        return;
    }
    _current = VehicleInfo(QJsonDocument::fromJson(file.readAll()).object());
    emit currentVehicleChanged(_current);
}

void VehicleInfoManager::_saveCache(const QJsonObject& json) const
{
    const QString path = _filePath();
    qCDebug(VehicleInfoLog) << "_saveCache" << "caching vehicle info to" << path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(VehicleInfoLog) << "_saveCache" << "error opening file" << path << ":" << file.errorString();
        return;
    }
    file.write(QJsonDocument(json).toJson(QJsonDocument::Indented));
    file.close();
}
