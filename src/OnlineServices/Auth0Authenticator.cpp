/*
 * Runs the cloud login and the token refresh on Qt's authorisation-code flow and reports each
 * request's outcome through the signals of its base class. logIn sends the user to the browser,
 * whose redirect comes back to a local listener; the flow then exchanges the code for tokens at
 * the token endpoint, while refresh goes to that endpoint directly. Success arrives as a Granted
 * status and leads to authFinished; failures from several sources meet in _fail. The shared flag
 * _requestOpen lets the first outcome of a request be reported and drops the rest, and _refreshing
 * decides how a failure is told.
 */
#include "Auth0Authenticator.h"
#include "Utility/OrvBoundedNetworkAccess.h"

#include "KelvraEndPoint.h"
#include "OnlineHelpers.h"
#include "OrvLoggingCategory.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRandomGenerator>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <exception>

namespace {
constexpr qint64 kMaxTokenAnswerBytes = 1024 * 1024;
constexpr std::chrono::seconds kTokenAnswerDeadline{60};
} // namespace

ORV_DECLARE_LOGGING_CATEGORY(OnlineServicesLog)

namespace {

// openid is what brings the ID token that authFinished reads the name, picture and e-mail from;
// offline_access asks for the refresh token that refresh() needs later.
const char* const kScopeOAuth2 = "email openid profile offline_access user.read";
const char* const kIdTokenName = "id_token";
const char* const kCallbackPath = "login";

const char* const kCallbackPageTop =
    "<div style=\"background:#0f2544;position:absolute;top:0;left:0;height:100%;width:100%\">"
    "<div style=\"font-family:system-ui,-apple-system,Segoe UI,Roboto,Helvetica,Arial,sans-serif;color:#ffffff;"
    "font-size:.875rem;position:absolute;top:50%;left:50%;margin-right:-50%;transform:translate(-50%, -50%)\">"
    "<p style=\"text-align:center\">";
const char* const kCallbackPageBottom = "</p></div></div>";
const QString kCallbackText = QString::fromLatin1(kCallbackPageTop) +
                              QStringLiteral("You are successfully authenticated with Skyloom. You can close this "
                                             "window and switch back to Skyloom.") +
                              QString::fromLatin1(kCallbackPageBottom);

// The token endpoint's answer when it refuses the grant (an expired, revoked or
// already used refresh token).
const char* const kRefusedGrant = "invalid_grant";

// Makes the secret for one login: 32 bytes from the system's secure generator become 43 URL-safe
// characters once padding is dropped, the shortest length the proof-key standard allows. fillRange
// counts 32-bit words, here 8, so the size must stay a multiple of 4 or the tail would remain
// uninitialised.
QByteArray newCodeVerifier()
{
    QByteArray random(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
    return random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

QString MyAuthHttpServerReplyHandler::callback() const
{
    const QUrl url(QStringLiteral("http://localhost:%1/%2").arg(port()).arg(callbackPath()));
    return QString::fromUtf8(url.toEncoded(QUrl::EncodeDelimiters));
}

Auth0Authenticator::Auth0Authenticator(const QString& domain, BrowserOpener openUrl, QObject* parent)
    : Authenticator(parent), _openUrl(std::move(openUrl))
{
    // The token answers are short JSON texts, taken in by the OAuth flow itself.
    _networkAccessManager = new OrvBoundedNetworkAccess(kMaxTokenAnswerBytes, kTokenAnswerDeadline, this);
    // This timeout strikes when a transfer stalls for 20 seconds and starts anew whenever data
    // moves, so it works beside the 60-second deadline given to the manager above.
    _networkAccessManager->setTransferTimeout(kTokenRequestTimeoutMs);
    _oauth2.setNetworkAccessManager(_networkAccessManager);
    // The manager reports each reply that passes through it, so the slot itself picks out those of
    // the token endpoint.
    connect(_networkAccessManager, &QNetworkAccessManager::finished, this, &Auth0Authenticator::_onNetworkReplyFinished);

    // The redirect listener takes the loopback interface only: nothing off this
    // machine reaches it.
    _replyHandler = new MyAuthHttpServerReplyHandler(QHostAddress::LocalHost, kRedirectPort, this);
    // A taken port is only logged here and construction goes on; logIn() tries to listen again and
    // reports the failure to the user if the port is still taken.
    if (!_replyHandler->isListening()) {
        qCWarning(OnlineServicesLog) << "Auth0Authenticator" << "The login redirect port" << kRedirectPort
                                     << "could not be taken";
    }
    _replyHandler->setCallbackPath(QLatin1String(kCallbackPath));
    _replyHandler->setCallbackText(kCallbackText);
    // Before the flow's own connection: the ID token is known when the flow
    // reports the granted status.
    connect(_replyHandler, &QOAuthHttpServerReplyHandler::tokensReceived, this, &Auth0Authenticator::onTokensReceived);
    _oauth2.setReplyHandler(_replyHandler);

    const QUrl authorizationUrl(QStringLiteral("https://%1/authorize").arg(domain));
    const QUrl accessTokenUrl(QStringLiteral("https://%1/oauth/token").arg(domain));
    _oauth2.setAuthorizationUrl(authorizationUrl);
    qCDebug(OnlineServicesLog) << "Auth0Authenticator" << "Setting authorization url" << authorizationUrl;
    _oauth2.setAccessTokenUrl(accessTokenUrl);
    qCDebug(OnlineServicesLog) << "Auth0Authenticator" << "Setting access token url" << accessTokenUrl;
    _oauth2.setScope(QLatin1String(kScopeOAuth2));
    qCDebug(OnlineServicesLog) << "Auth0Authenticator" << "Setting scope: (" << kScopeOAuth2 << ")";

    connect(&_oauth2, &QAbstractOAuth::statusChanged, this, &Auth0Authenticator::onRequestStatusChanged);
    // The flow calls this function while it builds a request, which is where the audience and the
    // proof key are added.
    _oauth2.setModifyParametersFunction(
        [this](QAbstractOAuth::Stage stage, QVariantMap* parameters) { _modifyParameters(stage, parameters); });
    connect(&_oauth2, &QAbstractOAuth::authorizeWithBrowser, this, [this](const QUrl& url) {
        // Calling an empty std::function would throw std::bad_function_call, so without an opener
        // the address is dropped.
        if (_openUrl) {
            _openUrl(url);
        }
    });
    // One failure can arrive both here and through the manager's finished signal; _fail reports
    // whichever comes first.
    connect(&_oauth2, &QAbstractOAuth::requestFailed, this, &Auth0Authenticator::onRequestFailed);
    // The login service's refusal in the browser's redirect (the operator cancelled).
    connect(&_oauth2, &QAbstractOAuth2::error, this,
            [this](const QString&, const QString&, const QUrl&) { _fail(QAbstractOAuth::Error::ServerError, false); });
}

// Does all the wiring through the other constructor, which leaves the client identifier unset.
Auth0Authenticator::Auth0Authenticator(const QString& clientId, const QString& domain, BrowserOpener openUrl,
                                       QObject* parent)
    : Auth0Authenticator(domain, std::move(openUrl), parent)
{
    _oauth2.setClientIdentifier(clientId);
}

Auth0Authenticator::~Auth0Authenticator()
{
    // The flow is a member and goes after the handler it uses: it lets go first.
    _oauth2.setReplyHandler(nullptr);
    // Keeps a reply that finishes during teardown from reaching _onNetworkReplyFinished, which
    // reads the flow.
    disconnect(_networkAccessManager, nullptr, this, nullptr);
}

// Tells the present state, so the answer can turn from false to true after a logIn() that managed
// to take the port.
bool Auth0Authenticator::isListening() const
{
    return _replyHandler->isListening();
}

QNetworkAccessManager* Auth0Authenticator::networkAccessManager() const
{
    return _networkAccessManager;
}

QString Auth0Authenticator::listenFailedMessage()
{
    return tr("The login cannot receive the browser's answer: port %1 of this computer is taken by another program.")
        .arg(kRedirectPort);
}

void Auth0Authenticator::_modifyParameters(QAbstractOAuth::Stage stage, QVariantMap* parameters)
{
    // Read anew for each request, so a changed end point configuration counts from the next one.
    // The audience goes into every stage, and for a refresh it is the only parameter added here.
    const QString audience = KelvraEndPoint::getCurrentConfig().webUrl + QStringLiteral("/api");
    qCDebug(OnlineServicesLog) << "operator()" << "setModifyParametersFunction param Url" << audience;
    parameters->insert(QStringLiteral("audience"), audience);
    if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
        if (_permanent) {
            parameters->insert(QStringLiteral("duration"), QStringLiteral("permanent"));
        }
        // Proof key for the code exchange: only this program, holding the verifier,
        // can turn the code the browser carries into tokens.
        const QByteArray challenge = QCryptographicHash::hash(_codeVerifier, QCryptographicHash::Sha256)
                                         .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        parameters->insert(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
        parameters->insert(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
        // This has to be the verifier whose hash went out with the authorisation request,
        // otherwise the service refuses the exchange. That is why it is kept in a member between
        // the two stages.
        parameters->insert(QStringLiteral("code_verifier"), QString::fromLatin1(_codeVerifier));
    }
}

void Auth0Authenticator::logIn()
{
    qCDebug(OnlineServicesLog) << "logIn" << "Log in authenticator";
    _refreshing = false;
    // Forgets the ID token of an earlier request, so that a new answer without one cannot be
    // reported under the previous user's name.
    _idToken.clear();
    if (!_replyHandler->isListening() && !_replyHandler->listen(QHostAddress::LocalHost, kRedirectPort)) {
        qCWarning(OnlineServicesLog) << "logIn" << "The login redirect port" << kRedirectPort << "is taken";
        // Emitted directly instead of through _fail, since no request has been opened yet and
        // _fail would stay silent.
        emit authenticationFailed(listenFailedMessage());
        return;
    }
    // Verifier and flag must be in place before grant(), which builds the authorisation address
    // through _modifyParameters and may report a failure that _fail would drop while _requestOpen
    // is false.
    _codeVerifier = newCodeVerifier();
    _requestOpen = true;
    _oauth2.grant();
}

// Needs neither browser nor listener, so it works while the redirect port is taken. _refreshing is
// set before the request starts, because _fail uses it to tell a passing failure from the end of
// the session.
void Auth0Authenticator::refresh(const QString& refreshToken)
{
    qCDebug(OnlineServicesLog) << "refresh" << "Refreshing";
    _idToken.clear();
    _refreshing = true;
    _requestOpen = true;
    _oauth2.setRefreshToken(refreshToken);
    _oauth2.refreshAccessToken();
}

// Purely local: no request goes to the login service. _fail uses it too, when the service has
// refused a refresh token.
void Auth0Authenticator::logOut()
{
    qCDebug(OnlineServicesLog) << "logOut" << "Logging out";
    _refreshing = false;
    emit logoutSuccessful();
}

void Auth0Authenticator::onTokensReceived(const QVariantMap& tokens)
{
    qCDebug(OnlineServicesLog) << "onTokensReceived" << "Token received";
    // A missing ID token is not a failure. The request can still succeed, and authFinished then
    // reports an empty name, picture and e-mail.
    if (tokens.contains(QLatin1String(kIdTokenName))) {
        _idToken = tokens.value(QLatin1String(kIdTokenName)).toString();
    } else {
        qCWarning(OnlineServicesLog) << "onTokensReceived" << "Error, tokens map does not contain key" << kIdTokenName;
    }
}

void Auth0Authenticator::onRequestStatusChanged(QAbstractOAuth::Status status)
{
    // The flag keeps a repeated Granted from being reported twice. Other states are only logged,
    // including the NotAuthenticated that _fail sets itself; failures are reported through _fail.
    if (status == QAbstractOAuth::Status::Granted) {
        if (_requestOpen) {
            authFinished();
        }
        return;
    }
    qCWarning(OnlineServicesLog) << "onRequestStatusChanged" << "Request status changed not to granted. New status"
                                 << static_cast<int>(status);
}

void Auth0Authenticator::authFinished()
{
    // Closed before decoding and signalling, so a late error of the same request stays silent and
    // a receiver that starts a new request keeps its own open flag.
    _requestOpen = false;
    try {
        // The user ID comes from the access token and must decode; the remaining details come from
        // the ID token. The decoding helpers may throw, and the catch below turns that into a
        // failure signal, because an exception must not travel through Qt's signal delivery.
        const QString userId = OnlineHelpers::userIdFromAccessToken(_oauth2.token().toStdString());
        QString userName;
        QString picture;
        QString email;
        if (!_idToken.isEmpty()) {
            const std::string idToken = _idToken.toStdString();
            userName = OnlineHelpers::userNameFromIdToken(idToken);
            picture = OnlineHelpers::pictureFromIdToken(idToken);
            email = OnlineHelpers::emailFromIdToken(idToken);
        }
        qCDebug(OnlineServicesLog) << "authFinished" << "Kelvra - User ID: " << userId << "; User Name: " << userName;
        emit authenticationSuccessful(userId, userName, picture, email, _oauth2.token(), _oauth2.refreshToken(),
                                      _oauth2.expirationAt());
    } catch (const std::exception& e) {
        qCWarning(OnlineServicesLog) << "Failed to decode JWT tokens." << e.what();
        emit authenticationFailed(tr("Unexpected error while authenticating with online services"));
    }
}

void Auth0Authenticator::_onNetworkReplyFinished(QNetworkReply* reply)
{
    // Leaves replies for other addresses alone. The query is removed on both sides, so parameters
    // in the address do not spoil the comparison.
    if (reply->url().adjusted(QUrl::RemoveQuery) != _oauth2.accessTokenUrl().adjusted(QUrl::RemoveQuery)) {
        return;
    }
    // Read without taking the body from the flow, which parses it after this.
    const QJsonObject body = QJsonDocument::fromJson(reply->peek(reply->bytesAvailable())).object();
    if (reply->error() != QNetworkReply::NoError) {
        // Without any HTTP answer the attribute is invalid and reads as 0, which becomes
        // NetworkError below; with a status it is ServerError.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Only a 4xx answer that names invalid_grant condemns the refresh token. Status 400 with
        // that error gives true; a 503, or a 400 with another error, gives false, and the session
        // survives a refresh.
        const bool refused = status >= 400 && status < 500 &&
                             body.value(QStringLiteral("error")).toString() == QLatin1String(kRefusedGrant);
        qCWarning(OnlineServicesLog) << "_onNetworkReplyFinished" << "Token request failed" << reply->error()
                                     << "status" << status << (refused ? "grant refused" : "");
        _fail(status > 0 ? QAbstractOAuth::Error::ServerError : QAbstractOAuth::Error::NetworkError, refused);
    } else if (!body.contains(QStringLiteral("access_token"))) {
        qCWarning(OnlineServicesLog) << "_onNetworkReplyFinished" << "Token reply without an access token";
        // An answer that succeeded over HTTP but holds no access token is a failure too, though it
        // does not count as a refused grant.
        _fail(QAbstractOAuth::Error::OAuthTokenNotFoundError, false);
    }
}

void Auth0Authenticator::onRequestFailed(QAbstractOAuth::Error error)
{
    // A request that fails at the flow counts like a refused grant only when the
    // token endpoint said so (reported by the reply already); otherwise the user's
    // tokens stay.
    _fail(error, false);
}

// Ends a request in one of three ways. A failed login emits authenticationFailed. A refresh that
// failed for a passing reason emits refreshFailedTransiently only. A refused refresh emits
// logoutSuccessful through logOut() and then authenticationFailed. For example, a refresh answered
// with 400 and invalid_grant takes the third way, and the flow's own requestFailed for it then
// stops at the first check.
void Auth0Authenticator::_fail(QAbstractOAuth::Error error, bool tokenRefused)
{
    if (!_requestOpen) {
        return; // reported once
    }
    // Cleared before the signals go out, so a receiver may start a new login or refresh from its
    // slot without having that request's flag wiped.
    _requestOpen = false;
    qCWarning(OnlineServicesLog) << "onRequestFailed" << "Error request failed" << static_cast<int>(error);
    // The flow would refuse the next refresh while it thinks one is under way.
    _oauth2.setFlowStatus(QAbstractOAuth::Status::NotAuthenticated);
    // The number is the value of Qt's error enum and not an HTTP status: a network error reads
    // "Authentication error: 1".
    const QString message = tr("Authentication error: ") + QString::number(static_cast<int>(error));
    if (_refreshing && !tokenRefused) {
        emit refreshFailedTransiently(message);
        return;
    }
    if (_refreshing) {
        logOut();
    }
    emit authenticationFailed(message);
}
