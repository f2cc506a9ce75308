#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include "Utility/LoopbackHttpServer.h"
#include "Utility/LoopbackHttpsServer.h"

#include <QElapsedTimer>

#include <memory>

// The vehicle computer's services the update talks to, on port 80 of one loopback
// address: its device information and its local updater, which takes the image as
// a multipart upload and, once it has, reports the statuses it is given, one per
// poll (the last one again and again). On request the same services answer over
// HTTPS on port 443 of that address too, with a certificate of the test's.
class FakeVehicleComputer
{
public:
    explicit FakeVehicleComputer(const QString& address)
        : server([this](const LoopbackHttpServer::Request& request) { return answer(request); }, QHostAddress(address), 80)
        , _address(address)
    {
    }

    bool isListening() const { return server.isListening(); }

    // Serves over HTTPS as well, with this certificate; false when port 443 is taken.
    bool serveTls(const QSslCertificate& certificate, const QSslKey& key)
    {
        secure = std::make_unique<LoopbackHttpsServer>(
            certificate, key, [this](const LoopbackHttpServer::Request& request) { return answer(request); },
            QHostAddress(_address), 443);
        return secure->isListening();
    }

    void clearRequests()
    {
        server.requests.clear();
        if (secure) {
            secure->requests.clear();
        }
    }

    // Over plain HTTP.
    QList<LoopbackHttpServer::Request> requestsTo(const QByteArray& path) const { return _to(server.requests, path); }
    // Over HTTPS.
    QList<LoopbackHttpServer::Request> secureRequestsTo(const QByteArray& path) const
    {
        return secure ? _to(secure->requests, path) : QList<LoopbackHttpServer::Request>();
    }

    static QByteArray device(const QString& release = QStringLiteral("tarvexon-os:2.3.0"))
    {
        return QJsonDocument(QJsonObject{ { "release", release },
                                          { "hash", "abc123" },
                                          { "fcid", "FC-1" },
                                          { "uuid", "U-1" },
                                          { "device", "kestrel" } })
            .toJson();
    }

    QByteArray deviceReply = device();
    int uploadStatus = 200;
    // How long the computer takes to answer the upload, and when the upload came.
    int uploadDelayMs = 0;
    // How long each status answer takes once the image is in.
    int statusDelayMs = 0;
    QElapsedTimer uploadArrived;
    QList<QByteArray> statuses;
    // Whether the image has arrived: the given statuses follow only after it.
    bool uploaded = false;
    LoopbackHttpServer server;
    std::unique_ptr<LoopbackHttpsServer> secure;

private:
    static QList<LoopbackHttpServer::Request> _to(const QList<LoopbackHttpServer::Request>& requests, const QByteArray& path)
    {
        QList<LoopbackHttpServer::Request> found;
        for (const auto& request : requests) {
            if (request.path == path) {
                found << request;
            }
        }
        return found;
    }

    LoopbackHttpServer::Response answer(const LoopbackHttpServer::Request& request)
    {
        if (request.path == "/api/sysinfo/v1.0/device") {
            return { 200, deviceReply };
        }
        if (request.path == "/api/local-updater/v1.2/update" && request.method == "POST") {
            uploaded = true;
            uploadArrived.start();
            LoopbackHttpServer::Response response;
            response.status = uploadStatus;
            // "No Content" carries no body.
            response.body = uploadStatus == 204 ? QByteArray() : QByteArray("{}");
            response.delayMs = uploadDelayMs;
            return response;
        }
        if (request.path == "/api/local-updater/v2.1/status" && !uploaded) {
            // Still taking the image.
            return { 200, "{\"status\": 0, \"status_key\": \"UPLOADING\"}" };
        }
        if (request.path == "/api/local-updater/v2.1/status") {
            LoopbackHttpServer::Response response;
            response.body = statuses.size() > 1 ? statuses.takeFirst() : statuses.value(0, "{}");
            response.delayMs = statusDelayMs;
            return response;
        }
        return { 404, "" };
    }

    QString _address;
};

// Stands in for the vehicle's advanced-mode login as the updater sees it.
class FakeAdvancedModeLogin : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loginRequired READ loginRequired NOTIFY loginRequiredChanged)

public:
    bool loginRequired() const { return _required; }
    void setLoginRequired(bool required)
    {
        _required = required;
        emit loginRequiredChanged();
    }

signals:
    void loginRequiredChanged();
    void jwtChanged(const QString& jwt);
    void csfrChanged(const QString& csrf);

private:
    bool _required = false;
};

// The cloud's software service: the check-update answer and the download address.
class FakeSoftwareCloud
{
public:
    FakeSoftwareCloud()
        : server([this](const LoopbackHttpServer::Request& request) { return answer(request); })
    {
    }

    QString apiBaseUrl() const { return server.url(QStringLiteral("/api")); }

    static QByteArray update(const QString& version, const QString& sizeBytes, const QString& md5,
                             const QString& urn = QStringLiteral("urn:sw:42"))
    {
        return QJsonDocument(QJsonObject{ { "updateAvailable", true },
                                          { "urn", urn },
                                          { "version", version },
                                          { "fileSizeBytes", sizeBytes },
                                          { "vehicleModel", "KS1" },
                                          { "changelogUrl", "https://example.invalid/changes" },
                                          { "warrantyDate", "2025-03-31T00:00:00Z" },
                                          { "checksumMd5", md5 } })
            .toJson();
    }

    static QByteArray downloadAddress(const QString& url)
    {
        return QJsonDocument(QJsonObject{ { "downloadUrl", url } }).toJson();
    }

    int checkStatus = 200;
    QByteArray checkReply = "{\"updateAvailable\": false}";
    int downloadStatus = 200;
    QByteArray downloadReply = downloadAddress(QStringLiteral("http://127.0.0.1:1/image"));
    LoopbackHttpServer server;

private:
    LoopbackHttpServer::Response answer(const LoopbackHttpServer::Request& request)
    {
        const QByteArray path = request.path.left(request.path.indexOf('?') < 0 ? request.path.size() : request.path.indexOf('?'));
        if (path == "/api/software/check-update") {
            return { checkStatus, checkReply };
        }
        if (path.startsWith("/api/software/") && path.endsWith("/download")) {
            return { downloadStatus, downloadReply };
        }
        return { 404, "" };
    }
};
