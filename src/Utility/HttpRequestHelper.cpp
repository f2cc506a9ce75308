/*
 * Sends HTTP requests to an app's service on a vehicle, or to a complete URL, and hands each
 * finished reply to the callback given with it. The request methods build a URL and headers and
 * meet in _buildNetworkReply, which sends the request and enters the reply in two maps, one for
 * callbacks and one for time-out timers. Finished and timed-out requests both end in
 * _onReplyFinished, which empties those entries. The vehicle's address comes from a resolver that
 * has to be set beforehand, and it follows the active vehicle until followVehicle ties it to one.
 */
#include "HttpRequestHelper.h"

#include "OrvBoundedReply.h"
#include "OrvNetworkAccess.h"

#include <QtCore/QDebug>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>

namespace {

const QString VEHICLE_API_URL = QStringLiteral("http://%1/api/%2");
const QString kBearerTokenTemplate = QStringLiteral("Bearer %1");

const QSet<int>& validStatusCodes()
{
    static const QSet<int> codes{200, 201, 204};
    return codes;
}

ActiveVehicleRelay::EndpointResolver& endpointResolver()
{
    static ActiveVehicleRelay::EndpointResolver resolver;
    return resolver;
}

} // namespace

ActiveVehicleRelay* ActiveVehicleRelay::instance()
{
    static ActiveVehicleRelay relay;
    return &relay;
}

void ActiveVehicleRelay::setEndpointResolver(EndpointResolver resolver)
{
    endpointResolver() = std::move(resolver);
}

QString ActiveVehicleRelay::endpointOf(Vehicle* vehicle)
{
    // The result is also empty until a resolver has been set, and helpers are not told when one is
    // set later.
    if (!vehicle || !endpointResolver()) {
        return QString();
    }
    return endpointResolver()(vehicle);
}

HttpRequestHelper::HttpRequestHelper(const QString& appName, QObject* parent)
    : QObject(parent)
    , _networkAccessManager(new OrvNetworkAccess(this))
    , _appName(appName)
{
    // Vehicle is only declared here, so the connection goes by signature.
    connect(ActiveVehicleRelay::instance(), SIGNAL(activeVehicleChanged(Vehicle*)), this,
            SLOT(_onActiveVehicleChanged(Vehicle*)));
    // One connection serves all requests: the signal hands over the reply, which is the key to
    // both pending maps.
    connect(_networkAccessManager, &QNetworkAccessManager::finished, this, &HttpRequestHelper::_onReplyFinished);
}

void HttpRequestHelper::_onActiveVehicleChanged(Vehicle* vehicle)
{
    _setEndpointIp(ActiveVehicleRelay::endpointOf(vehicle));
}

// With the connection gone, later changes of the active vehicle no longer move this helper's
// address. A null vehicle empties the endpoint.
void HttpRequestHelper::followVehicle(Vehicle* vehicle)
{
    disconnect(ActiveVehicleRelay::instance(), SIGNAL(activeVehicleChanged(Vehicle*)), this,
               SLOT(_onActiveVehicleChanged(Vehicle*)));
    _setEndpointIp(ActiveVehicleRelay::endpointOf(vehicle));
}

void HttpRequestHelper::_setEndpointIp(const QString& endpointIp)
{
    if (endpointIp == _endpointIp) {
        return;
    }
    _endpointIp = endpointIp;
    // The base address ends in the app name and adds no slash, so a request path has to bring its
    // own: with app "cam", "/v1/list" gives "/api/cam/v1/list", but "v1" would give "/api/camv1".
    _baseAddress = VEHICLE_API_URL.arg(_endpointIp, _appName);
    emit endpointIpChanged();
}

QUrl HttpRequestHelper::_constructVehicleUrl(const QString& path) const
{
    // Every segment of the caller's path is percent-encoded, so that a name
    // cannot add a query, a fragment or further segments; dot segments are
    // dropped so that a path cannot climb out of the app's base address.
    const QStringList segments = path.split(QLatin1Char('/'));
    QStringList encoded;
    encoded.reserve(segments.size());
    for (int i = 0; i < segments.size(); ++i) {
        const QString& segment = segments.at(i);
        if (segment == QLatin1String(".") || segment == QLatin1String("..")) {
            qWarning() << "HttpRequestHelper: dot segment dropped from path" << path;
            continue;
        }
        // Callers pass plain text, not encoded text: "a b" becomes "a%20b", but "a%20b" becomes
        // "a%2520b". Empty segments are kept; the one before a leading slash is what brings that
        // slash back in join().
        encoded.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    }
    return QUrl(_baseAddress + encoded.join(QLatin1Char('/')), QUrl::TolerantMode);
}

QNetworkRequest HttpRequestHelper::_makeRequest(const QString& target, bool isFullUrl) const
{
    const QUrl url = isFullUrl ? QUrl(target, QUrl::TolerantMode) : _constructVehicleUrl(target);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return request;
}

void HttpRequestHelper::_setAuthorization(QNetworkRequest& request, const QString& token, bool isFullUrl) const
{
    // A complete URL may point anywhere: the token only travels over an
    // encrypted connection. The vehicle's app services speak plain http on the
    // vehicle link, so requests by path carry it as they are.
    if (isFullUrl && request.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        // User info and query are left out of the log line since either can hold a secret.
        qWarning() << "HttpRequestHelper: authorization not sent over an unencrypted connection to"
                   << request.url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        // The request still goes out, only without the header.
        return;
    }
    request.setRawHeader(QByteArrayLiteral("Authorization"), kBearerTokenTemplate.arg(token).toUtf8());
}

QNetworkReply* HttpRequestHelper::getRequest(const QString& target, Callback callback, bool isFullUrl, int timeoutMs)
{
    // Built directly rather than by _makeRequest, so a plain GET carries no JSON content type.
    QNetworkRequest request(isFullUrl ? QUrl(target, QUrl::TolerantMode) : _constructVehicleUrl(target));
    return _buildNetworkReply(request, HttpMethod::Get, std::nullopt, std::move(callback), timeoutMs);
}

QNetworkReply* HttpRequestHelper::authGetRequest(const QString& target, Callback callback, const QString& token,
                                                 bool isFullUrl, int timeoutMs)
{
    QNetworkRequest request = _makeRequest(target, isFullUrl);
    _setAuthorization(request, token, isFullUrl);
    return _buildNetworkReply(request, HttpMethod::Get, std::nullopt, std::move(callback), timeoutMs);
}

QNetworkReply* HttpRequestHelper::postRequest(const QString& target, const QByteArray& body, Callback callback,
                                              bool isFullUrl, int timeoutMs)
{
    const QNetworkRequest request = _makeRequest(target, isFullUrl);
    return _buildNetworkReply(request, HttpMethod::Post, body, std::move(callback), timeoutMs);
}

QNetworkReply* HttpRequestHelper::authPostRequest(const QString& target, const QByteArray& body, Callback callback,
                                                  const QString& token, bool isFullUrl)
{
    QNetworkRequest request = _makeRequest(target, isFullUrl);
    _setAuthorization(request, token, isFullUrl);
    return _buildNetworkReply(request, HttpMethod::Post, body, std::move(callback), kDefaultTimeoutMs);
}

QNetworkReply* HttpRequestHelper::deleteRequest(const QString& target, const QByteArray& body, Callback callback,
                                                bool isFullUrl, int timeoutMs)
{
    Q_UNUSED(body)
    const QNetworkRequest request = _makeRequest(target, isFullUrl);
    return _buildNetworkReply(request, HttpMethod::Delete, std::nullopt, std::move(callback), timeoutMs);
}

QNetworkReply* HttpRequestHelper::patchRequest(const QString& target, const QByteArray& body, Callback callback,
                                               bool isFullUrl, int timeoutMs)
{
    const QNetworkRequest request = _makeRequest(target, isFullUrl);
    return _buildNetworkReply(request, HttpMethod::Patch, body, std::move(callback), timeoutMs);
}

QNetworkReply* HttpRequestHelper::authPutRequest(const QString& target, const QByteArray& body, Callback callback,
                                                 const QString& token, bool isFullUrl, int timeoutMs)
{
    QNetworkRequest request = _makeRequest(target, isFullUrl);
    _setAuthorization(request, token, isFullUrl);
    return _buildNetworkReply(request, HttpMethod::Put, body, std::move(callback), timeoutMs);
}

// The caller gets the reply to watch but does not own it: _onReplyFinished or abortRequests
// deletes it. Those two find its callback and timer through the maps filled here, so a new kind of
// request has to pass through this method.
QNetworkReply* HttpRequestHelper::_buildNetworkReply(const QNetworkRequest& request, HttpMethod method,
                                                     const std::optional<QByteArray>& body, Callback callback,
                                                     int timeoutMs)
{
    QNetworkReply* reply = nullptr;
    switch (method) {
    case HttpMethod::Get:
        reply = _networkAccessManager->get(request);
        break;
    case HttpMethod::Delete:
        reply = _networkAccessManager->deleteResource(request);
        break;
    case HttpMethod::Post:
        reply = _networkAccessManager->post(request, body.value_or(QByteArray()));
        break;
    case HttpMethod::Put:
        reply = _networkAccessManager->put(request, body.value_or(QByteArray()));
        break;
    case HttpMethod::Patch:
        // QNetworkAccessManager has no call of its own for PATCH.
        reply = _networkAccessManager->sendCustomRequest(request, QByteArrayLiteral("PATCH"),
                                                         body.value_or(QByteArray()));
        break;
    }

    // The time-out below is the deadline; the answer is held to a size as it arrives.
    OrvBoundedReply::limitSize(reply, _maxReplyBytes);
    _pendingCallbacks.insert(reply, std::move(callback));

    QTimer* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, _timeoutFunction(reply, timer));
    timer->setSingleShot(true);
    timer->start(timeoutMs);
    _pendingTimers.insert(reply, timer);

    return reply;
}

// QPointer turns null if the reply is deleted first, so a late timer finds nothing to abort.
// abort() emits finished during the call, so _onReplyFinished and the request's callback run
// before it returns; the timer is then scheduled for deletion twice, which Qt allows.
std::function<void()> HttpRequestHelper::_timeoutFunction(QNetworkReply* reply, QTimer* timer)
{
    QPointer<QNetworkReply> guardedReply(reply);
    return [guardedReply, timer]() {
        if (guardedReply && guardedReply->isRunning()) {
            guardedReply->abort();
            qDebug() << "Request aborted due to timeout.";
        }
        timer->deleteLater();
    };
}

void HttpRequestHelper::_onReplyFinished(QNetworkReply* reply)
{
    // take() removes the entries before the callback runs, so a callback that starts new requests
    // or calls abortRequests does not meet this reply in the maps.
    const Callback callback = _pendingCallbacks.take(reply);
    if (QTimer* timer = _pendingTimers.take(reply)) {
        timer->stop();
        timer->deleteLater();
    }
    if (callback) {
        callback(reply);
    }
    // The reply stays valid for the rest of this signal only; a callback must read what it needs
    // and not keep the pointer.
    reply->deleteLater();
}

void HttpRequestHelper::abortRequests()
{
    // abort() emits finished at once. Still connected, _onReplyFinished would remove entries from
    // _pendingTimers while the loop walks it, and would run the callbacks of requests being
    // dropped. As it is, those callbacks are discarded without a call.
    disconnect(_networkAccessManager, &QNetworkAccessManager::finished, this, &HttpRequestHelper::_onReplyFinished);

    for (auto it = _pendingTimers.begin(); it != _pendingTimers.end(); ++it) {
        it.key()->abort();
        it.key()->deleteLater();
        it.value()->stop();
        it.value()->deleteLater();
    }
    _pendingTimers.clear();
    _pendingCallbacks.clear();

    // Needed for the requests made from now on; without it their callbacks would not run and their
    // replies would not be deleted.
    connect(_networkAccessManager, &QNetworkAccessManager::finished, this, &HttpRequestHelper::_onReplyFinished);
}

bool HttpRequestHelper::replyIsOk(const QNetworkReply* reply)
{
    // A running reply can also report NoError, so it is ruled out before the status is read.
    if (!reply || reply->isRunning() || reply->error() != QNetworkReply::NoError) {
        return false;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Being free of a network error is not enough: 202 gives false since it is not in the set, and
    // so does a reply without an HTTP status, such as one for a local file.
    return status.isValid() && validStatusCodes().contains(status.toInt());
}

QString HttpRequestHelper::networkErrorToString(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
        // Success maps to an empty text, so isEmpty() tells it from the errors.
        return QString();
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Connection Refused");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Remote Host Closed");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Host Not Found");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("Timeout");
    // This is also what a request stopped by its own timer reports, because that timer calls
    // abort(); TimeoutError comes from the network layer.
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("Operation Canceled");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("SSL Handshake Failed");
    case QNetworkReply::TemporaryNetworkFailureError:
        return QStringLiteral("Temporary Network Failure");
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("Network Session Failed");
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("Unknown Network Error");
    case QNetworkReply::ProtocolInvalidOperationError:
        return QStringLiteral("Invalid Operation");
    case QNetworkReply::InternalServerError:
        return QStringLiteral("Internal Server Error");
    case QNetworkReply::ServiceUnavailableError:
        return QStringLiteral("Service Unavailable");
    // Codes not listed land here, among them ContentNotFoundError, which Qt reports for a 404.
    default:
        return QStringLiteral("Unknown Error");
    }
}
