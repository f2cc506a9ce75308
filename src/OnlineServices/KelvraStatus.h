#pragma once

#include <QJsonValue>
#include "Utility/OrvNetworkAccess.h"
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "KelvraSettings.h"
#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(KelvraStatusLog)

class MultiVehicleManager;
class OrvCameraManager;
class Vehicle;
class VehicleTlsTrust;

// The station's view of the vehicle's link to the Kelvra, the maker's cloud: whether
// the vehicle's cloud connection is enabled, which cloud features it has switched on,
// its identity in the cloud and whether the vehicle reaches the internet. Two polls
// of the vehicle's REST services, wanted while the quick vehicle menu is shown, read
// it; the operator's changes go back to the vehicle one item at a time. The last
// connection flag and the vehicle's cloud id and name are kept in the group "Kelvra"
// of the settings file, so that the station can name the last vehicle before any
// vehicle connects.
//
// Requests that carry the vehicle's advanced-mode token go over HTTPS, verified by
// the vehicle's pinned certificate; without a token the vehicle is asked over plain
// HTTP, as its cloud service serves it.
class KelvraStatus : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool           enableKelvraStatusPoll   READ enableKelvraStatusPoll   WRITE setEnableKelvraStatusPoll   NOTIFY enableKelvraStatusPollChanged)
    Q_PROPERTY(bool           enableInternetStatusPoll READ enableInternetStatusPoll WRITE setEnableInternetStatusPoll NOTIFY enableInternetStatusPollChanged)
    Q_PROPERTY(bool           isInternetAvailable      READ isInternetAvailable      NOTIFY isInternetAvailableChanged)
    Q_PROPERTY(KelvraSettings kelvraSettings           READ kelvraSettings           NOTIFY kelvraSettingsChanged)
    Q_PROPERTY(QStringList    streamValues             READ streamValues             NOTIFY streamValuesChanged)
    Q_PROPERTY(bool           isKelvraHaveBeenPolled   READ isKelvraHaveBeenPolled   NOTIFY isKelvraHaveBeenPolledChanged)
    // Why the vehicle's cloud settings could not be fetched, for the operator; empty
    // while no request has failed since the last answer.
    Q_PROPERTY(QString        settingsError            READ settingsError            NOTIFY settingsErrorChanged)

public:
    enum KelvraSettingCategory { Status = 0, VideoConfig = 1, Stream = 2 };
    Q_ENUM(KelvraSettingCategory)

    static constexpr int kPollIntervalMs = 2000;
    static constexpr int kUnansweredRequestsBeforeStop = 10;
    // A request the vehicle leaves unanswered this long has failed.
    static constexpr int kRequestTimeoutMs = 10000;
    // Each reply of the vehicle's service is held to a size and to a deadline from its
    // start: one that never ends fails like a refused request.
    static constexpr qint64 kMaxReplyBytes = 1024 * 1024;
    static constexpr int kReplyDeadlineMs = 10000;
    static const char* kCacheGroup;

    // The process-wide object, created on first use with the toolbox's vehicle manager.
    static KelvraStatus* getInstance();
    // The QML singleton "KelvraStatus" of "Orvane.Kelvra" 1.0 (the process-wide
    // object) and the settings type.
    static void registerQmlTypes();

    // One status object following the manager's active vehicle (none: the address is
    // given with setVehicleAddress).
    explicit KelvraStatus(MultiVehicleManager* manager, QObject* parent = nullptr);
    ~KelvraStatus() override;

    bool           enableKelvraStatusPoll() const   { return _enableKelvraStatusPoll; }
    bool           enableInternetStatusPoll() const { return _enableInternetStatusPoll; }
    bool           isInternetAvailable() const      { return _isInternetAvailable; }
    KelvraSettings kelvraSettings() const           { return _settings; }
    QStringList    streamValues() const             { return _streamValues; }
    QStringList    streamKeys() const               { return _streamKeys; }
    bool           isKelvraHaveBeenPolled() const   { return _isKelvraHaveBeenPolled; }
    QString        settingsError() const            { return _settingsError; }
    QString        endpointIp() const               { return _endpointIp; }
    QString        jwt() const                      { return _jwt; }

    void setEnableKelvraStatusPoll(bool enable);
    void setEnableInternetStatusPoll(bool enable);
    // The vehicle address found for the active vehicle: a non-empty one is taken and
    // asked for its settings at once; an empty one keeps the address held.
    void setVehicleAddress(const QString& address);
    // The trust that decides the vehicle's certificate; the program's by default.
    void setTlsTrust(VehicleTlsTrust* trust);

    Q_INVOKABLE void requestKelvraSettings();
    Q_INVOKABLE void pushKelvraSettingsToVehicle(const KelvraSettings& settings);
    // A copy of the current settings for a page to edit and push.
    Q_INVOKABLE KelvraSettings settingsCopy() const { return _settings; }

    QString getStreamKey(int index) const;
    int getStreamIndexFromKey(const QString& key) const;

signals:
    void kelvraSettingsChanged();
    void enableKelvraStatusPollChanged();
    void enableInternetStatusPollChanged();
    void isInternetAvailableChanged();
    void streamValuesChanged();
    void isKelvraHaveBeenPolledChanged();
    void settingsErrorChanged();

public slots:
    void _kelvraSettingsResponseHandler();
    void _internetAvailableResponseHandler();
    void _pushKelvraSettingsResponseHandler();
    void _httpRequestErrorHandler(QNetworkReply::NetworkError error);
    void _pollKelvraStatusHandler();
    void _pollInternetStatusHandler();
    void _setKelvraSettings(KelvraSettings settings);
    void _init();
    void _activeVehicleChanged(Vehicle* activeVehicle);
    void _camerasChanged();
    void _streamsChanged();
    // Keeps the vehicle's advanced-mode token for the requests that carry it.
    void jwtChanged(QString jwt);

private:
    // The vehicle URL of the path: "http://" and the address, or "https://" for a
    // request that carries the token; empty while no address is known.
    QString constructAPICall(const QString& path, bool secure = false) const;
    QNetworkRequest _request(const QString& path, bool withToken) const;
    void _pushKelvraSetting(const QString& key, const QJsonValue& value, KelvraSettingCategory category);
    void _parseKelvraSettingsJson(const QByteArray& body);
    void _parseInternetAvailableJson(const QByteArray& body);
    void _setInternetAvailable(bool available);
    void _invalidateKelvraSettings();
    void _loadCache();
    void _writeCache();
    void _startKelvraStatusPoll();
    void _stopKelvraStatusPoll();
    void _startInternetStatusPoll();
    void _stopInternetStatusPoll();
    void _requestInternetStatus();
    void _updateStreamLists();
    void _printReplyError(const QString& text);
    void _setSettingsError(const QString& text);
    void _clearReplyError();
    void _watch(QNetworkReply* reply, bool secure);

    KelvraSettings              _settings;
    bool                        _isInternetAvailable = false;
    bool                        _isKelvraHaveBeenPolled = false;
    bool                        _enableKelvraStatusPoll = false;
    bool                        _enableInternetStatusPoll = false;
    QTimer                      _settingsTimer;
    QTimer                      _internetTimer;
    OrvNetworkAccess       _networkAccess;
    QString                     _endpointIp;
    QString                     _jwt;
    QString                     _lastReplyError;
    QString                     _settingsError;
    quint8                      _requestCount = 0;
    QPointer<MultiVehicleManager> _manager;
    QPointer<Vehicle>           _vehicle;
    QPointer<OrvCameraManager>  _cameraManager;
    QStringList                 _streamValues;
    QStringList                 _streamKeys;
    VehicleTlsTrust*            _trust = nullptr;
};
