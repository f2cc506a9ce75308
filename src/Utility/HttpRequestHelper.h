#pragma once

#include <functional>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

class QNetworkAccessManager;
class QTimer;
class Vehicle;

// Process-wide relay of the active vehicle for the HTTP helpers. The vehicle
// manager forwards its activeVehicleChanged(Vehicle*) here and installs the
// resolver that gives a vehicle's network address (its priority link's target
// endpoint, empty when it has none).
class ActiveVehicleRelay : public QObject
{
    Q_OBJECT

public:
    using EndpointResolver = std::function<QString(Vehicle*)>;

    static ActiveVehicleRelay* instance();

    static void setEndpointResolver(EndpointResolver resolver);
    static QString endpointOf(Vehicle* vehicle);

signals:
    void activeVehicleChanged(Vehicle* activeVehicle);

private:
    ActiveVehicleRelay() = default;
};

// Small REST client for the HTTP services of an app on the active vehicle
// (requests by path below "http://<vehicle>/api/<app>") and for any other
// endpoint (requests by complete URL). Each request has its own time-out and a
// callback that receives the finished reply; the helper owns the reply and
// releases it after the callback.
class HttpRequestHelper : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(QNetworkReply*)>;

    static constexpr int kDefaultTimeoutMs = 5000;
    // Largest answer a request takes in: every answer of these services is a small JSON
    // text, and more than this ends the request as failed.
    static constexpr qint64 kDefaultMaxReplyBytes = 1024 * 1024;

    HttpRequestHelper(const QString& appName, QObject* parent = nullptr);

    QNetworkReply* getRequest(const QString& target, Callback callback, bool isFullUrl = false,
                              int timeoutMs = kDefaultTimeoutMs);
    QNetworkReply* authGetRequest(const QString& target, Callback callback, const QString& token,
                                  bool isFullUrl = false, int timeoutMs = kDefaultTimeoutMs);
    QNetworkReply* postRequest(const QString& target, const QByteArray& body, Callback callback,
                               bool isFullUrl = false, int timeoutMs = kDefaultTimeoutMs);
    QNetworkReply* authPostRequest(const QString& target, const QByteArray& body, Callback callback,
                                   const QString& token, bool isFullUrl = false);
    QNetworkReply* deleteRequest(const QString& target, const QByteArray& body, Callback callback,
                                 bool isFullUrl = false, int timeoutMs = kDefaultTimeoutMs);
    QNetworkReply* patchRequest(const QString& target, const QByteArray& body, Callback callback,
                                bool isFullUrl = false, int timeoutMs = kDefaultTimeoutMs);
    QNetworkReply* authPutRequest(const QString& target, const QByteArray& body, Callback callback,
                                  const QString& token, bool isFullUrl = false, int timeoutMs = kDefaultTimeoutMs);

    // Requests by path go to this vehicle's address from now on, not to the
    // active vehicle's; call again when the vehicle's link changes (endpointIpChanged
    // follows a changed address).
    void followVehicle(Vehicle* vehicle);

    // The size cap of the answers to requests started from now on.
    void setMaxReplyBytes(qint64 maxBytes) { _maxReplyBytes = maxBytes; }
    qint64 maxReplyBytes() const { return _maxReplyBytes; }

    // Cancels every request in flight without calling its callback.
    void abortRequests();

    QString baseAddress() const { return _baseAddress; }
    QString endpointIp() const { return _endpointIp; }

    static bool replyIsOk(const QNetworkReply* reply);
    static QString networkErrorToString(QNetworkReply::NetworkError error);

signals:
    void endpointIpChanged();

private slots:
    void _onReplyFinished(QNetworkReply* reply);
    void _onActiveVehicleChanged(Vehicle* vehicle);

private:
    enum class HttpMethod { Get, Post, Put, Delete, Patch };

    void _setEndpointIp(const QString& endpointIp);
    QUrl _constructVehicleUrl(const QString& path) const;
    QNetworkRequest _makeRequest(const QString& target, bool isFullUrl) const;
    void _setAuthorization(QNetworkRequest& request, const QString& token, bool isFullUrl) const;
    QNetworkReply* _buildNetworkReply(const QNetworkRequest& request, HttpMethod method,
                                      const std::optional<QByteArray>& body, Callback callback, int timeoutMs);
    std::function<void()> _timeoutFunction(QNetworkReply* reply, QTimer* timer);

    QNetworkAccessManager* _networkAccessManager = nullptr;
    QMap<QNetworkReply*, Callback> _pendingCallbacks;
    QMap<QNetworkReply*, QTimer*> _pendingTimers;
    QString _endpointIp;
    QString _baseAddress;
    const QString _appName;
    qint64 _maxReplyBytes = kDefaultMaxReplyBytes;
};
