/*
 * Sends HTTP requests to one vehicle app and hands the answers to callers' handlers along a single
 * path. The request methods append a path to one of two prepared URLs, start the call on the
 * shared network manager and pass the raw reply to _track, which bounds it and lists it as
 * pending. When it finishes, _onReplyFinished runs the handler and takes it off the list. Ordinary
 * calls use _baseUrl, while settings, reload and restart go to _apiUrl. The setters defined here
 * ignore a value that is already set.
 */
#include "VehicleApp.h"

#include <QtCore/QRegularExpression>
#include <QtNetwork/QHttpMultiPart>

#include "OrvLoggingCategory.h"
#include "Utility/OrvBoundedReply.h"

ORV_LOGGING_CATEGORY(VehicleAppLog, "VehicleAppLog")

namespace vehicle_apps {

// The extern declarations in the header give these constants external linkage, which const alone
// would not. Each starts with a slash because it is appended straight to the text of _apiUrl.
const QString kReloadEndpoint = QStringLiteral("/reload");
const QString kRestartEndpoint = QStringLiteral("/restart");

QDebug operator<<(QDebug debug, const AppIdentity& identity)
{
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << QStringLiteral("%1/%2").arg(identity.appAuthor, identity.appName);
    return debug;
}

bool isValidIdentityPart(const QString& text)
{
    // Compiled once, on first use. The plus sign asks for at least one character, so empty text
    // fails; "app-1.2" matches, while "a/b" does not because of the slash.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]+$"));
    return allowed.match(text).hasMatch();
}

QString operationToString(QNetworkAccessManager::Operation operation)
{
    switch (operation) {
    case QNetworkAccessManager::HeadOperation:   return QStringLiteral("HEAD");
    case QNetworkAccessManager::GetOperation:    return QStringLiteral("GET");
    case QNetworkAccessManager::PutOperation:    return QStringLiteral("PUT");
    case QNetworkAccessManager::PostOperation:   return QStringLiteral("POST");
    case QNetworkAccessManager::DeleteOperation: return QStringLiteral("DELETE");
    case QNetworkAccessManager::CustomOperation: return QStringLiteral("CUSTOM");
    default:                                     return QStringLiteral("Unknown Http Method");
    }
}

namespace {

util::Error failedFor(const char* message, const QString& context)
{
    util::Error error(message);
    error.withContext(context);
    return error;
}

} // namespace

// Both URLs are derived in the body, once address, version and identity are set. With an empty
// address construction still succeeds, and the URLs stay empty until setIpAddress supplies one.
VehicleApp::VehicleApp(const Manifest& manifest, const VehicleAppSettings& settings)
    : QObject(manifest.parent)
    , _settings(settings)
    , _identity(manifest.identity)
    , _ipAddress(manifest.ipAddress)
    , _apiVersion(manifest.apiVersion)
    , _networkAccessManager(manifest.networkAccessManager)
{
    // Runs once per process, with the first app created. Runtime registration is what lets Qt
    // carry these types through queued connections.
    static const int registered = [] {
        qRegisterMetaType<QSharedPointer<QNetworkReply>>();
        qRegisterMetaType<ReplyHandler>();
        qRegisterMetaType<VehicleApp::Status>("VehicleApp::Status");
        return 0;
    }();
    Q_UNUSED(registered)
    _updateBaseUrl();
    _updateApiUrl();
}

VehicleApp::~VehicleApp()
{
    for (const QSharedPointer<QNetworkReply>& reply : _pendingReplies) {
        if (reply) {
            // Cuts all connections from the reply's signals, including those made by callers. It
            // has to precede abort(), which emits finished; handlers of requests still open are
            // therefore not run when the app goes away.
            reply->disconnect();
            reply->abort();
        }
    }
    _pendingReplies.clear();
}

// Rebuilds the address of the app's own API: author "lab" and name "feed" give the path
// /apps/lab.feed/api on the vehicle. With an empty address or identity it only warns, and the
// earlier _baseUrl stays in force.
void VehicleApp::_updateBaseUrl()
{
    if (_ipAddress.isEmpty()) {
        qCWarning(VehicleAppLog) << _identity << "_updateBaseUrl" << "empty IP address";
        return;
    }
    if (_identity.appAuthor.isEmpty() || _identity.appName.isEmpty()) {
        qCWarning(VehicleAppLog) << _identity << "_updateBaseUrl" << "empty app identity";
        return;
    }
    _baseUrl = QUrl(QStringLiteral("http://%1/apps/%2.%3/api").arg(_ipAddress, _identity.appAuthor, _identity.appName),
                    QUrl::TolerantMode);
    qCDebug(VehicleAppLog) << _identity << "_updateBaseUrl" << _baseUrl;
}

// Follows the rules of _updateBaseUrl for the app management interface: version "v1.0" and the
// same app give /api/apps/v1.0/apps/lab.feed.
void VehicleApp::_updateApiUrl()
{
    if (_ipAddress.isEmpty()) {
        qCWarning(VehicleAppLog) << _identity << "_updateApiUrl" << "empty IP address";
        return;
    }
    if (_identity.appAuthor.isEmpty() || _identity.appName.isEmpty()) {
        qCWarning(VehicleAppLog) << _identity << "_updateApiUrl" << "empty app identity";
        return;
    }
    _apiUrl = QUrl(QStringLiteral("http://%1/api/apps/%2/apps/%3.%4")
                       .arg(_ipAddress, _apiVersion, _identity.appAuthor, _identity.appName),
                   QUrl::TolerantMode);
    qCDebug(VehicleAppLog) << _identity << "_updateApiUrl" << _apiUrl;
}

void VehicleApp::setIpAddress(const QString& ipAddress)
{
    if (ipAddress == _ipAddress) {
        return;
    }
    _ipAddress = ipAddress;
    _updateBaseUrl();
    _updateApiUrl();
}

void VehicleApp::setApiVersion(const QString& apiVersion)
{
    if (apiVersion == _apiVersion) {
        return;
    }
    _apiVersion = apiVersion;
    _updateBaseUrl();
    _updateApiUrl();
}

// The registry calls this for a known app with each status it reports, and the comparison limits
// statusChanged to real changes. The field is written first, so a slot reading status() gets the
// new value.
void VehicleApp::setStatus(Status status)
{
    if (status == _status) {
        return;
    }
    qCDebug(VehicleAppLog) << _identity << "setStatus" << "status changed:" << status;
    _status = status;
    emit statusChanged(status);
}

void VehicleApp::setSettings(const VehicleAppSettings& settings)
{
    if (settings == _settings) {
        return;
    }
    qCDebug(VehicleAppLog) << "setSettings" << "settings changed";
    _settings = settings;
    emit settingsChanged();
}

void VehicleApp::_setVersion(const QString& version)
{
    if (version == _version) {
        return;
    }
    qCDebug(VehicleAppLog) << _identity << "_setVersion" << "version changed:" << version;
    _version = version;
}

void VehicleApp::_setSystemApp(bool systemApp)
{
    if (systemApp == _systemApp) {
        return;
    }
    qCDebug(VehicleAppLog) << _identity << "_setSystemApp" << "system app changed:" << (systemApp ? "true" : "false");
    _systemApp = systemApp;
}

// Builds the path of _updateBaseUrl for another host without storing it; the result fits the
// alternativeBaseUrl argument of requestPost. An empty address, a missing identity or an invalid
// URL comes back as an error.
Result<QUrl> VehicleApp::constructAlternativeUrl(const QString& ip) const
{
    if (ip.isEmpty()) {
        qCWarning(VehicleAppLog) << "constructAlternativeUrl" << "alternative IP empty";
        return tl::make_unexpected(util::Error("Empty ip address"));
    }
    if (_identity.appAuthor.isEmpty() || _identity.appName.isEmpty()) {
        qCWarning(VehicleAppLog) << _identity << "constructAlternativeUrl" << "empty app identity";
        return tl::make_unexpected(util::Error("Indentity information missing"));
    }
    const QUrl url(QStringLiteral("http://%1/apps/%2.%3/api").arg(ip, _identity.appAuthor, _identity.appName),
                   QUrl::TolerantMode);
    if (!url.isValid()) {
        qCWarning(VehicleAppLog) << "constructAlternativeUrl" << url << "alternative path invalid";
        return tl::make_unexpected(util::Error("Invalid alternative path"));
    }
    return url;
}

// Takes ownership of the raw reply, or returns an error when there is none. Callers may drop the
// returned pointer, because the pending list keeps the reply alive until its handler has run.
// finishedNote is read only when the reply ends, so it must live that long, as a string literal
// does.
Result<QSharedPointer<QNetworkReply>> VehicleApp::_track(QNetworkReply* rawReply, const ReplyHandler& replyHandler,
                                                         const char* failure, const QString& context,
                                                         const char* finishedNote)
{
    // deleteLater leaves the destruction to the event loop, so the last pointer may be released
    // while the reply is still emitting a signal.
    QSharedPointer<QNetworkReply> reply(rawReply, &QObject::deleteLater);
    if (!reply) {
        return tl::make_unexpected(failedFor(failure, context));
    }
    QNetworkReply* raw = reply.data();
    // The app's handlers read the body themselves: the reply is held to a size and a
    // deadline here, so that a computer on the vehicle's network that answers without
    // end cannot grow the station.
    OrvBoundedReply::limit(raw, kMaxReplyBytes, std::chrono::milliseconds(kReplyDeadlineMs));
    // The lambda is stored in the reply's own connection; a strong pointer there would make the
    // reply keep itself alive while that connection exists.
    QWeakPointer<QNetworkReply> weak = reply;
    const AppIdentity identity = _identity;
    // Being queued, the handler runs from the event loop and not inside the reply's signal. With
    // this as context, Qt drops the call if the app has been destroyed meanwhile.
    connect(
        raw, &QNetworkReply::finished, this,
        [this, weak, replyHandler, finishedNote, identity]() {
            if (finishedNote) {
                qCDebug(VehicleAppLog) << identity << finishedNote;
            }
            _onReplyFinished(weak.toStrongRef(), replyHandler);
        },
        Qt::QueuedConnection);
    _pendingReplies.append(reply);
    return reply;
}

// The finished signal follows errors, timeouts and aborts as well as success, so a handler has to
// check the reply's error() itself. An empty handler is allowed and skipped.
void VehicleApp::_onReplyFinished(QSharedPointer<QNetworkReply> reply, ReplyHandler replyHandler)
{
    if (!reply) {
        qCWarning(VehicleAppLog) << _identity << "_onReplyFinished" << "Inernal error: null reply";
        return;
    }
    disconnect(reply.data(), &QNetworkReply::finished, this, nullptr);
    if (replyHandler) {
        replyHandler(reply);
    }
    // Removal comes after the handler, so pendingRequests() still counts this reply while the
    // handler runs. The reply is searched for because replies may end in another order than they
    // were sent.
    for (int i = 0; i < _pendingReplies.size(); i++) {
        if (_pendingReplies[i] == reply) {
            _pendingReplies.removeAt(i);
            break;
        }
    }
}

// The path is joined to the base URL as plain text: after a base ending in /api, "/list" gives
// /api/list, but "list" gives /apilist. The timeout is in milliseconds; with zero or less only the
// deadline set in _track applies.
Result<QSharedPointer<QNetworkReply>> VehicleApp::requestGet(const QString& path, const ReplyHandler& replyHandler,
                                                             int timeout)
{
    if (!_networkAccessManager) {
        return tl::make_unexpected(util::Error("No network access manager"));
    }
    QNetworkRequest request(QUrl(_baseUrl.toString() + path));
    if (timeout > 0) {
        request.setTransferTimeout(timeout);
    }
    qCDebug(VehicleAppLog) << _identity << "GET" << request.url();
    return _track(_networkAccessManager->get(request), replyHandler, "GET request failed for:", path);
}

// Owns multiPart from the call on: it is deleted when there is no manager or no reply, and
// otherwise becomes a child of the reply, since its parts are read while sending.
// alternativeBaseUrl replaces the whole base URL for this one request.
Result<QSharedPointer<QNetworkReply>> VehicleApp::requestPost(const QString& path, QHttpMultiPart* multiPart,
                                                              const ReplyHandler& replyHandler,
                                                              const std::optional<QUrl>& alternativeBaseUrl)
{
    if (!multiPart) {
        return tl::make_unexpected(util::Error("Request is null"));
    }
    if (!_networkAccessManager) {
        delete multiPart;
        return tl::make_unexpected(util::Error("No network access manager"));
    }
    const QUrl base = alternativeBaseUrl.value_or(_baseUrl);
    QNetworkRequest request(QUrl(base.toString() + path));
    qCDebug(VehicleAppLog) << _identity << "POST" << request.url();
    QNetworkReply* reply = _networkAccessManager->post(request, multiPart);
    if (!reply) {
        delete multiPart;
    } else {
        multiPart->setParent(reply);
    }
    return _track(reply, replyHandler, "POST request failed for:", path);
}

Result<QSharedPointer<QNetworkReply>> VehicleApp::requestPost(const QString& path, const QJsonDocument& json,
                                                              const ReplyHandler& replyHandler,
                                                              const std::optional<QUrl>& alternativeBaseUrl)
{
    // True for a document that holds neither an object nor an array; an empty object passes and is
    // sent.
    if (json.isNull()) {
        return tl::make_unexpected(util::Error("Request is null"));
    }
    if (!_networkAccessManager) {
        return tl::make_unexpected(util::Error("No network access manager"));
    }
    const QUrl base = alternativeBaseUrl.value_or(_baseUrl);
    QNetworkRequest request(QUrl(base.toString() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    qCDebug(VehicleAppLog) << _identity << "POST" << request.url();
    return _track(_networkAccessManager->post(request, json.toJson(QJsonDocument::Indented)), replyHandler,
                  "POST request failed for:", path);
}

// Sends the bytes unchanged but labels them JSON, so the caller must pass text that is already
// serialised. An empty array is not refused and goes out as an empty body.
Result<QSharedPointer<QNetworkReply>> VehicleApp::requestPost(const QString& path, const QByteArray& data,
                                                              const ReplyHandler& replyHandler)
{
    if (!_networkAccessManager) {
        return tl::make_unexpected(util::Error("No network access manager"));
    }
    QNetworkRequest request(QUrl(_baseUrl.toString() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    qCDebug(VehicleAppLog) << _identity << "POST(json)" << request.url();
    return _track(_networkAccessManager->post(request, data), replyHandler, "POST request failed for:", path);
}

Result<QSharedPointer<QNetworkReply>> VehicleApp::requestDelete(const QString& path, const ReplyHandler& replyHandler)
{
    if (!_networkAccessManager) {
        return tl::make_unexpected(util::Error("No network access manager"));
    }
    QNetworkRequest request(QUrl(_baseUrl.toString() + path));
    qCDebug(VehicleAppLog) << _identity << "DELETE" << request.url();
    return _track(_networkAccessManager->deleteResource(request), replyHandler, "DELETE request failed for:", path);
}

// Posts the object last given to setObject with its "settings" member replaced, so the vehicle
// gets the other members back as they were stored. The app's own _settings does not change here;
// it follows when the registry next passes on reported settings.
Result<QSharedPointer<QNetworkReply>> VehicleApp::requestSettingsUpdates(const VehicleAppSettings& settings,
                                                                         const ReplyHandler& replyHandler)
{
    if (!_networkAccessManager) {
        return tl::make_unexpected(util::Error("No network access manager"));
    }
    _object.insert(QStringLiteral("settings"), settings.toJsonArray());
    QNetworkRequest request(_apiUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    qCInfo(VehicleAppLog) << _identity << "Settings update";
    return _track(_networkAccessManager->post(request, QJsonDocument(_object).toJson(QJsonDocument::Indented)),
                  replyHandler, "Settings update failed for:", _apiUrl.toString());
}

// A result without error means only that the request was started; whether the vehicle accepted it
// shows in the reply that the handler receives.
Result<QSharedPointer<QNetworkReply>> VehicleApp::requestReload(const ReplyHandler& replyHandler)
{
    if (!_networkAccessManager) {
        return tl::make_unexpected(util::Error("No network access manager"));
    }
    const QUrl url(_apiUrl.toString() + kReloadEndpoint);
    qCInfo(VehicleAppLog) << _identity << "reloading application";
    return _track(_networkAccessManager->post(QNetworkRequest(url), QByteArray()), replyHandler, "Reload failed for:",
                  url.toString(), "reloaded!");
}

Result<QSharedPointer<QNetworkReply>> VehicleApp::requestRestart(const ReplyHandler& replyHandler)
{
    if (!_networkAccessManager) {
        return tl::make_unexpected(util::Error("No network access manager"));
    }
    const QUrl url(_apiUrl.toString() + kRestartEndpoint);
    qCInfo(VehicleAppLog) << _identity << "restarting application";
    return _track(_networkAccessManager->post(QNetworkRequest(url), QByteArray()), replyHandler, "Restart failed for:",
                  url.toString(), "restarted!");
}

} // namespace vehicle_apps
