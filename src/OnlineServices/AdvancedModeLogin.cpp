/*
 * Talks to the vehicle's REST API about its advanced mode: one GET asks whether a login is
 * demanded, and two POSTs log in and out. Setting the address starts the check, and login and
 * logout are started by the caller. All three requests go through _send, which keeps a single
 * current reply; the matching handler then reads that reply and turns it into status, message and
 * token changes. The setters emit only on a real change, so listeners such as KelvraStatus and the
 * task monitor hear of a token when it is gained, replaced or cleared.
 */
#include "AdvancedModeLogin.h"
#include "Utility/OrvBoundedReply.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>

#include "KelvraStatus.h"
#include "MultiVehicleManager.h"
#include "OrvCorePlugin.h"
#include "OrvToolbox.h"
#include "TaskMonitorClient.h"
#include "Utility/VehicleTlsTrust.h"

namespace {
// Logins and their state are short JSON texts.
constexpr qint64 kMaxAnswerBytes = 1024 * 1024;
constexpr std::chrono::seconds kAnswerDeadline{30};
} // namespace

namespace {

const QString kTempalteAddressApi = QStringLiteral("https://%1/api/");
const QString checkLoginRequiredEndPoint = QStringLiteral("sysinfo/v1.0/admin_protection");
const QString loginAdvaceModeEndPoint = QStringLiteral("sysinfo/v1.0/login");
const QString logoutAdvaceModeEndPoint = QStringLiteral("sysinfo/v1.0/logout");
const QString kPasswordKey = QStringLiteral("password");
const QString kMessageKey = QStringLiteral("message");
const QString kResultKey = QStringLiteral("result");
const QString kAccessTokenKey = QStringLiteral("access_token_cookie");
const QString kCsrfTokenKey = QStringLiteral("csrf_access_token");

// Every login the library's factory makes for the shell.
[[maybe_unused]] const bool kFactoryFilled = []() {
    // Runs while this file's static objects are initialised. The returned true only gives the
    // constant a value; the work is the side effect of setting the factory.
    AdvancedModeAccess::setFactory([]() -> std::unique_ptr<AdvancedModeAccess> { return std::make_unique<AdvancedModeLogin>(); });
    return true;
}();

// The type is known to QML before any page that imports it loads.
void registerAdvancedModeLoginType()
{
    // Uncreatable: QML can use the Status enum and the properties of an object handed to it, but
    // cannot make one itself. The last argument is the error text shown if it tries.
    qmlRegisterUncreatableType<AdvancedModeLogin>("Orvane.AdvancedModeLogin", 1, 0, "AdvancedModeLogin", QStringLiteral("Reference only"));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerAdvancedModeLoginType)

AdvancedModeLogin::AdvancedModeLogin(QObject* parent)
    : QObject(parent)
    , _trust(VehicleTlsTrust::instance())
    , _statusMessage(tr("Login Required for advance mode"))
{
    registerAdvancedModeLoginType();
}

AdvancedModeLogin::~AdvancedModeLogin()
{
    // The reply is cut off before it is released, because its deletion is deferred and it could
    // otherwise still emit finished.
    if (_reply) {
        _reply->disconnect(this);
        _reply.reset();
    }
}

// Meant to be called once per object, as a second call would add every connection again and
// deliver each signal twice. With a null toolbox only KelvraStatus follows the token, and
// _advancedViewAllowed keeps its initial true.
void AdvancedModeLogin::init(OrvToolbox* toolbox)
{
    connect(this, &AdvancedModeLogin::jwtChanged, KelvraStatus::getInstance(), &KelvraStatus::jwtChanged);
    if (!toolbox) {
        return;
    }
    if (MultiVehicleManager* manager = toolbox->multiVehicleManager()) {
        if (TaskMonitorClient* taskMonitor = manager->taskMonitorClient()) {
            connect(this, &AdvancedModeLogin::jwtChanged, taskMonitor, &TaskMonitorClient::onJwtChanged);
        }
    }
    if (OrvCorePlugin* plugin = toolbox->corePlugin()) {
        connect(this, &AdvancedModeLogin::requestChangeShowAdvancedUI, plugin, &OrvCorePlugin::setShowAdvancedUI);
        connect(plugin, &OrvCorePlugin::advancedViewAllowedChanged, this, [this, plugin]() { _advancedViewAllowed = plugin->advancedViewAllowed(); });
        // The signal reports later changes only, so the current value is read here as well.
        // login() consults this copy and not the plugin.
        _advancedViewAllowed = plugin->advancedViewAllowed();
    }
}

// Null selects the program's own trust, so _send can use _trust without a check. The choice
// applies to requests sent afterwards.
void AdvancedModeLogin::setTlsTrust(VehicleTlsTrust* trust)
{
    _trust = trust ? trust : VehicleTlsTrust::instance();
}

// An empty address is ignored and the previous one stays in use. Setting the same address again is
// not filtered out: it repeats the check.
void AdvancedModeLogin::setIpAddress(const QString& ipAddress)
{
    if (ipAddress.isEmpty()) {
        return;
    }
    _ipAddress = ipAddress;
    _url = QUrl(kTempalteAddressApi.arg(ipAddress));
    checkLoginRequired();
}

void AdvancedModeLogin::setPassword(const QString& password)
{
    if (password != _password) {
        _password = password;
        emit passwordChanged();
    }
}

void AdvancedModeLogin::setStatusMessage(const QString& message)
{
    if (message != _statusMessage) {
        _statusMessage = message;
        emit statusMessageChanged();
    }
}

void AdvancedModeLogin::setStatus(Status status)
{
    if (status != _status) {
        _status = status;
        emit statusChanged();
    }
}

void AdvancedModeLogin::setLoginRequired(bool value)
{
    if (value == _loginRequired) {
        return;
    }
    _loginRequired = value;
    emit loginRequiredChanged();
    // Only the change from false to true hides the advanced interface. A repeated true returns
    // above, and a change to false does not ask for the interface to be shown again.
    if (value) {
        emit requestChangeShowAdvancedUI(false);
    }
}

void AdvancedModeLogin::setJwt(QString token)
{
    if (token != _jwt) {
        _jwt = token;
        emit jwtChanged(_jwt);
    }
}

void AdvancedModeLogin::setCsfr(QString csfr)
{
    if (csfr != _csfr) {
        _csfr = csfr;
        emit csfrChanged(_csfr);
    }
}

// A null body makes a GET, any other a POST. The body is used only during this call, so callers
// may pass the address of a local. The request relies on _url and _ipAddress, which setIpAddress
// sets together.
QNetworkReply* AdvancedModeLogin::_send(const QString& endPoint, const QByteArray* body, bool json, void (AdvancedModeLogin::*handler)())
{
    QNetworkRequest request(_url.resolved(QUrl(endPoint)));
    QNetworkReply* reply = nullptr;
    if (body) {
        if (json) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        }
        reply = _networkAccess.post(request, *body);
    } else {
        reply = _networkAccess.get(request);
    }
    OrvBoundedReply::limit(reply, kMaxAnswerBytes, kAnswerDeadline);
    // The vehicle's certificate is decided by the trust: no TLS error is ignored
    // unless the certificate is the one pinned for this vehicle. Only the check, which
    // carries nothing secret, may pin it on first contact; the password and the
    // session cookies go to a certificate pinned before.
    _trust->watch(reply, _ipAddress, !body);
    // The replaced request is not aborted, but its handler no longer runs. The handlers read
    // _reply without asking which request it belongs to, so this keeps them matched: if login() is
    // called while the check is open, the check's answer is dropped.
    if (_reply) {
        _reply->disconnect(this);
    }
    // The deletion is deferred because a reply can be replaced while its own finished signal is
    // still being delivered, for instance when a listener starts a new request.
    _reply = QSharedPointer<QNetworkReply>(reply, [](QNetworkReply* r) { r->deleteLater(); });
    connect(reply, &QNetworkReply::finished, this, handler);
    return reply;
}

void AdvancedModeLogin::checkLoginRequired()
{
    _send(checkLoginRequiredEndPoint, nullptr, false, &AdvancedModeLogin::checkLoginRequiredFinished);
}

void AdvancedModeLogin::checkLoginRequiredFinished()
{
    if (!_reply) {
        return;
    }
    // A failed check leaves loginRequired as it was, so a lost connection neither demands a login
    // nor lifts the demand.
    if (_reply->error() != QNetworkReply::NoError) {
        qWarning() << "Error during check login required: " << _reply->errorString();
        return;
    }
    QByteArray body = _reply->readAll();
    // Whatever follows a NUL byte is cut off and newlines are removed before the comparison:
    // "False\n" becomes "False" and means no login, while "1" or "true" means one is required.
    const int zero = body.indexOf('\0');
    if (zero >= 0) {
        body.truncate(zero);
    }
    QString text = QString::fromUtf8(body);
    text.remove(QLatin1Char('\n'));
    // As Qt reads a text as a boolean: empty, "0" and "false" in any case are false.
    const bool required = !(text.isEmpty() || text == QLatin1String("0") || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
    setLoginRequired(required);
}

void AdvancedModeLogin::login()
{
    // Progress comes first even when the checks below fail at once. Two failures in a row thus go
    // Failed, Progress, Failed and each emits statusChanged, which setStatus would otherwise
    // suppress.
    setStatus(Status::Progress);
    if (_password.isEmpty()) {
        setStatusMessage(tr("Password Empty"));
        setStatus(Status::Failed);
        return;
    }
    if (!_advancedViewAllowed) {
        setStatusMessage(tr("Advanced Mode not allowed"));
        setStatus(Status::Failed);
        return;
    }
    const QByteArray body = QJsonDocument(QJsonObject{ { kPasswordKey, _password } }).toJson(QJsonDocument::Indented);
    _send(loginAdvaceModeEndPoint, &body, true, &AdvancedModeLogin::loginFinished);
}

// Reading consumes the body, so a handler calls this once and keeps the result. A body that is not
// JSON, or whose top level is an array, gives an empty object.
QJsonObject AdvancedModeLogin::_replyObject() const
{
    if (!_reply) {
        return QJsonObject();
    }
    return QJsonDocument::fromJson(_reply->readAll()).object();
}

void AdvancedModeLogin::loginFinished()
{
    const QJsonObject object = _replyObject();
    // The outcome is judged by the body rather than by the reply's error code, so a refusal that
    // carries JSON can still show the vehicle's text. An answer with neither key counts as an
    // error.
    if (object.isEmpty() || (!object.contains(kMessageKey) && !object.contains(kResultKey))) {
        setStatusMessage(tr("Error during login. Retry."));
        setStatus(Status::Failed);
        return;
    }
    const QString message = object.value(kMessageKey).toString();
    // A missing result reads as false: {"message": "x"} alone ends as Failed with the text "x". In
    // each branch the message is set before the status, so a listener to statusChanged finds the
    // matching text.
    if (!object.value(kResultKey).toBool()) {
        setStatusMessage(message);
        setStatus(Status::Failed);
        return;
    }
    const QVariant header = _reply->header(QNetworkRequest::SetCookieHeader);
    if (!header.isValid()) {
        qWarning() << "Error during login request - got a not valid cookie";
        setStatusMessage(tr("Error during login. Retry"));
        setStatus(Status::Failed);
        return;
    }
    const QList<QNetworkCookie> cookies = header.value<QList<QNetworkCookie>>();
    if (cookies.isEmpty()) {
        setStatusMessage(tr("Error in received cookies"));
        setStatus(Status::Failed);
        return;
    }
    // Success needs both cookies from the same answer; cookies with other names are skipped. The
    // tokens are stored and announced before the status turns to Success.
    bool accessFound = false;
    bool csrfFound = false;
    for (const QNetworkCookie& cookie : cookies) {
        if (cookie.name() == kAccessTokenKey.toLatin1()) {
            setJwt(QString::fromUtf8(cookie.value()));
            accessFound = true;
        } else if (cookie.name() == kCsrfTokenKey.toLatin1()) {
            setCsfr(QString::fromUtf8(cookie.value()));
            csrfFound = true;
        }
    }
    if (accessFound && csrfFound) {
        setStatusMessage(tr("Login successful"));
        setStatus(Status::Success);
    } else {
        setStatusMessage(tr("Error in received cookies"));
        setStatus(Status::Failed);
    }
}

void AdvancedModeLogin::logout()
{
    setStatus(Status::Progress);
    // An empty object instead of a null pointer, since a null body would turn the request into a
    // GET.
    const QByteArray body = QJsonDocument(QJsonObject()).toJson(QJsonDocument::Indented);
    _send(logoutAdvaceModeEndPoint, &body, false, &AdvancedModeLogin::logoutFinished);
}

void AdvancedModeLogin::logoutFinished()
{
    const QJsonObject object = _replyObject();
    if (object.isEmpty() || (!object.contains(kMessageKey) && !object.contains(kResultKey))) {
        setStatusMessage(tr("Error during logout. Retry."));
        setStatus(Status::Failed);
        return;
    }
    if (!object.value(kResultKey).toBool()) {
        // The vehicle refused: its own text, as a refused login shows it; the operator
        // is not left with a spinner that never ends.
        setStatusMessage(object.value(kMessageKey).toString());
        setStatus(Status::Failed);
        return;
    }
    // Only a confirmed logout gets here; after a refusal the password and token stay. Clearing the
    // token emits jwtChanged with an empty string, which tells its listeners to stop using the old
    // one.
    setPassword(QString());
    setJwt(QString());
    emit logoutCompleted(true);
    setStatus(Status::Idle);
}
