#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QLoggingCategory>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(DubinsPathPredictorClientLog)

// Posts the Dubins path JSON of a plan's mission to the path app on the vehicle's
// companion computer, after the ordinary mission upload. At most one request is in
// flight; the outcome is a debug line on success (HTTP 200 only), a warning and a
// message to the user on failure.
//
// The path goes to the vehicle it was planned for and to no one else: the host is the
// vehicle's link peer when that peer is an address the vehicle itself speaks MAVLink
// from, or the vehicle computer's address of the settings when the vehicle's link has
// no peer (a serial radio). A link peer that is some other sender on the link is
// refused. Every request has a transfer time-out, so a path app that never answers
// frees the client for the next upload.
class DubinsPathPredictorClient : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTransferTimeoutMs = 10000;
    static constexpr const char* kPathAppPath = "apps/duv.tarvexon.dubins-path/api/path";

    explicit DubinsPathPredictorClient(QObject* parent = nullptr, int transferTimeoutMs = kTransferTimeoutMs);
    ~DubinsPathPredictorClient() override;

    // Starts one upload of jsonData to vehicle's path app. False when nothing was sent:
    // a request still pending, no JSON, no vehicle, or no address of the vehicle's own.
    bool sendPostRequest(Vehicle* vehicle, const QByteArray& jsonData);

    // A request is in flight (sent and not yet answered, failed or timed out).
    bool requestPending() const;

    // The host (host or host:port) of vehicle's path app; empty when it has none that
    // belongs to the vehicle.
    static QString pathAppHost(const Vehicle* vehicle);

private slots:
    void _responseHandler();

private:
    QUrl _createBaseUrl(const QString& host) const;
    QUrl _buildFullUrl(const QString& path, const QUrl& baseUrl) const;

    QNetworkAccessManager*  _networkManager = nullptr;
    QPointer<QNetworkReply> _reply;
    const int               _transferTimeoutMs;
};
