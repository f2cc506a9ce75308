#pragma once

#include <functional>

#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include "OrvLoggingCategory.h"
#include "VehicleInfo.h"

class AppSettings;
class HttpRequestHelper;
class MultiVehicleManager;
class QNetworkReply;
class Vehicle;

ORV_DECLARE_LOGGING_CATEGORY(VehicleInfoLog)

// The identity of the active vehicle, fetched from its companion computer's
// device information service, retried while it fails, cached in
// "VehicleInfo.json" for the next start and published to the cloud features and
// to QML. The record stays after the vehicle goes and is cleared only when another
// vehicle becomes active.
class VehicleInfoManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(VehicleInfo currentVehicle READ currentVehicle NOTIFY currentVehicleChanged)
    Q_PROPERTY(RequestState requestState READ requestState NOTIFY requestStateChanged)

public:
    enum RequestState {
        UNDEFINED   = 0,
        IN_PROGRESS = 1,
        FAIL        = 2,
        SUCCESS     = 3,
    };
    Q_ENUM(RequestState)

    static constexpr int kMaxRetries = 5;
    static constexpr int kDefaultRetryIntervalMs = 10000;
    static constexpr int kRequestTimeoutMs = 5000;
    static const char* const kCacheFileName;

    // Follows the toolbox's vehicle manager and caches under the application
    // settings' vehicle information folder.
    explicit VehicleInfoManager(QObject* parent = nullptr);
    // Follows the given vehicle manager (none: never requests) and caches in the
    // folder the function gives at each access.
    VehicleInfoManager(MultiVehicleManager* vehicleManager, std::function<QString()> cacheFolder,
                       QObject* parent = nullptr);
    ~VehicleInfoManager() override;

    VehicleInfo  currentVehicle() const { return _current; }
    RequestState requestState() const { return _requestState; }
    void         setRequestState(RequestState state);

    // The delay between a failed request and its retry.
    int  retryIntervalMs() const { return _retryTimer.interval(); }
    void setRetryIntervalMs(int intervalMs) { _retryTimer.setInterval(intervalMs); }

signals:
    void currentVehicleChanged(VehicleInfo data);
    void requestStateChanged();

private slots:
    void _onActiveVehicleChanged(Vehicle* vehicle);
    void _handleGetDeviceInfoReply(QNetworkReply* reply);
    void _retryRequest();

private:
    void    _init(MultiVehicleManager* vehicleManager);
    void    _requestVehicleInfo();
    void    _requestFailed();
    void    _updateVehicleInfo(const QJsonObject& json);
    void    _publish(const VehicleInfo& info);
    void    _readCache();
    void    _saveCache(const QJsonObject& json) const;
    QString _filePath() const;

    VehicleInfo              _current;
    HttpRequestHelper*       _rest = nullptr;
    int                      _retryCount = 0;
    QTimer                   _retryTimer;
    RequestState             _requestState = UNDEFINED;
    QPointer<Vehicle>        _vehicle;
    std::function<QString()> _cacheFolder;
};
