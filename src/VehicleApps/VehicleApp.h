/*
 * Lets the registry and the app-specific subclasses talk to vehicle apps without managing network
 * replies themselves. An instance starts from a Manifest and its settings, and setters then bring
 * in later changes of address, status and settings. A request method returns at once with either
 * an error or a pending reply, and the answer reaches the ReplyHandler later by way of _track and
 * _onReplyFinished.
 */
#pragma once

#include <functional>
#include <optional>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QLoggingCategory>
#include <QtCore/QObject>
#include <QtCore/QSharedPointer>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include "Utility/Result.h"
#include "VehicleAppSettings.h"

class QHttpMultiPart;

Q_DECLARE_LOGGING_CATEGORY(VehicleAppLog)

namespace vehicle_apps {

struct AppIdentity {
    QString appAuthor;
    QString appName;

    bool operator==(const AppIdentity& other) const
    {
        return appAuthor == other.appAuthor && appName == other.appName;
    }
    bool operator!=(const AppIdentity& other) const { return !(*this == other); }
    // Orders by author, and by name only when the authors are equal, so {"a", "z"} comes before
    // {"b", "a"}. It agrees with operator==, which lets identities serve as keys of ordered
    // containers.
    bool operator<(const AppIdentity& other) const
    {
        return appAuthor != other.appAuthor ? appAuthor < other.appAuthor : appName < other.appName;
    }
};

QDebug operator<<(QDebug debug, const AppIdentity& identity);

// Identities travel into URL paths: only letters, digits, '.', '_' and '-'.
bool isValidIdentityPart(const QString& text);

using ReplyHandler = std::function<void(const QSharedPointer<QNetworkReply>&)>;

extern const QString kReloadEndpoint;
extern const QString kRestartEndpoint;

QString operationToString(QNetworkAccessManager::Operation operation);

// The ground station's client of one app on the vehicle's companion computer:
// its identity, address, run status and settings, its two URLs and
// asynchronous HTTP requests whose handler runs once the reply has finished.
class VehicleApp : public QObject
{
    Q_OBJECT

public:
    struct Manifest {
        AppIdentity identity;
        QString ipAddress;
        QString apiVersion;
        QString version;
        bool systemApp = false;
        QSharedPointer<QNetworkAccessManager> networkAccessManager;
        // Becomes the QObject parent. An app that shared pointers own as well must be detached
        // before this parent is destroyed, or it would be deleted twice.
        QObject* parent = nullptr;
    };

    // None stands for an empty status text, Unknown for a text the registry does not recognise.
    enum Status { None = 0, Restarting, Running, Paused, Exited, Unknown };

    // Every reply of an app is aborted past this size or this time from its start.
    static constexpr qint64 kMaxReplyBytes = 16 * 1024 * 1024;
    // 120000 ms is two minutes; a longer timeout given to requestGet does not extend it.
    static constexpr int kReplyDeadlineMs = 120000;
    Q_ENUM(Status)

    VehicleApp(const Manifest& manifest, const VehicleAppSettings& settings);
    ~VehicleApp() override;

    // These getters return references to members; copy a value that has to outlast the next setter
    // call or the app itself.
    const AppIdentity& identity() const { return _identity; }
    const QString& ipAddress() const { return _ipAddress; }
    const QString& apiVersion() const { return _apiVersion; }
    const QUrl& baseUrl() const { return _baseUrl; }
    const QUrl& apiUrl() const { return _apiUrl; }
    Status status() const { return _status; }
    const VehicleAppSettings& settings() const { return _settings; }
    const QString& version() const { return _version; }
    bool systemApp() const { return _systemApp; }
    int pendingRequests() const { return _pendingReplies.size(); }

    void setIpAddress(const QString& ipAddress);
    void setApiVersion(const QString& apiVersion);
    void setStatus(Status status);
    void setSettings(const VehicleAppSettings& settings);
    void setObject(const QJsonObject& object) { _object = object; }

    Result<QUrl> constructAlternativeUrl(const QString& ip) const;

    Result<QSharedPointer<QNetworkReply>> requestGet(const QString& path, const ReplyHandler& replyHandler,
                                                     int timeout = 0);
    Result<QSharedPointer<QNetworkReply>> requestPost(const QString& path, QHttpMultiPart* multiPart,
                                                      const ReplyHandler& replyHandler,
                                                      const std::optional<QUrl>& alternativeBaseUrl = std::nullopt);
    Result<QSharedPointer<QNetworkReply>> requestPost(const QString& path, const QJsonDocument& json,
                                                      const ReplyHandler& replyHandler,
                                                      const std::optional<QUrl>& alternativeBaseUrl = std::nullopt);
    Result<QSharedPointer<QNetworkReply>> requestPost(const QString& path, const QByteArray& data,
                                                      const ReplyHandler& replyHandler);
    Result<QSharedPointer<QNetworkReply>> requestDelete(const QString& path, const ReplyHandler& replyHandler);
    Result<QSharedPointer<QNetworkReply>> requestSettingsUpdates(const VehicleAppSettings& settings,
                                                                 const ReplyHandler& replyHandler);
    Result<QSharedPointer<QNetworkReply>> requestReload(const ReplyHandler& replyHandler);
    Result<QSharedPointer<QNetworkReply>> requestRestart(const ReplyHandler& replyHandler);

signals:
    void statusChanged(VehicleApp::Status status);
    void settingsChanged();
    void appReloaded();
    void appRestarted();
    // The registry answers this signal by querying the status of the apps at once, ahead of its
    // next poll.
    void requestStatusUpdate();

private slots:
    void _onReplyFinished(QSharedPointer<QNetworkReply> reply, ReplyHandler replyHandler);

private:
    void _updateBaseUrl();
    void _updateApiUrl();
    void _setVersion(const QString& version);
    void _setSystemApp(bool systemApp);
    Result<QSharedPointer<QNetworkReply>> _track(QNetworkReply* rawReply, const ReplyHandler& replyHandler,
                                                 const char* failure, const QString& context,
                                                 const char* finishedNote = nullptr);

    VehicleAppSettings _settings;
    // Has no setter: the registry files the app under this identity, so it must stay the same for
    // the app's lifetime.
    AppIdentity _identity;
    Status _status = None;
    QString _ipAddress;
    QString _apiVersion;
    // Both URLs are derived values, so code that changes _ipAddress or _apiVersion must also run
    // the two updaters.
    QUrl _baseUrl;
    QUrl _apiUrl;
    // Shared with the registry and its other apps. It may be null, in which case requests return
    // an error.
    QSharedPointer<QNetworkAccessManager> _networkAccessManager;
    QString _version;
    bool _systemApp = false;
    // Strong references that keep open requests alive when callers ignore the returned pointer;
    // the destructor aborts those that remain.
    QList<QSharedPointer<QNetworkReply>> _pendingReplies;
    QJsonObject _object;
};

} // namespace vehicle_apps

// Has to stand outside the namespace, because the macro specialises a global Qt template.
Q_DECLARE_METATYPE(QSharedPointer<QNetworkReply>)
Q_DECLARE_METATYPE(vehicle_apps::ReplyHandler)
