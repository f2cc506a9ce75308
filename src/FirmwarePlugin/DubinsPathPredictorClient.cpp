#include "DubinsPathPredictorClient.h"
#include "Utility/OrvBoundedReply.h"
#include "Utility/OrvNetworkAccess.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include "OrvLoggingCategory.h"
#include "Vehicle.h"
#include "VehicleAddress.h"
#include "VehicleHost.h"

namespace {
// The app answers an uploaded path with a short acknowledgement.
constexpr qint64 kMaxAnswerBytes = 64 * 1024;
constexpr std::chrono::seconds kAnswerDeadline{60};
} // namespace

ORV_LOGGING_CATEGORY(DubinsPathPredictorClientLog, "DubinsPathPredictorClientLog")

DubinsPathPredictorClient::DubinsPathPredictorClient(QObject* parent, int transferTimeoutMs)
    : QObject(parent)
    , _networkManager(new OrvNetworkAccess(this))
    , _transferTimeoutMs(transferTimeoutMs)
{
}

DubinsPathPredictorClient::~DubinsPathPredictorClient()
{
    // A reply still in flight goes with the access manager (its parent); it must not
    // call back into a half-destroyed client.
    if (_reply) {
        disconnect(_reply, nullptr, this, nullptr);
    }
}

bool DubinsPathPredictorClient::requestPending() const
{
    return _reply && !_reply->isFinished();
}

QString DubinsPathPredictorClient::pathAppHost(const Vehicle* vehicle)
{
    if (!vehicle) {
        return QString();
    }
    // The link's peer is the newest sender the link heard; on a UDP link that may be
    // anyone on the network. It counts only as one of the vehicle's own addresses.
    const QString linkPeer = vehicleNetworkAddress(vehicle);
    if (!linkPeer.isEmpty()) {
        if (!vehicleOwnAddresses(vehicle).contains(linkPeer)) {
            qCWarning(DubinsPathPredictorClientLog) << "Link peer" << linkPeer << "is not an address of vehicle"
                                                    << vehicle->id() << "- aborting";
            return QString();
        }
        return linkPeer;
    }
    // A link without a peer (a serial radio): the vehicle computer's address of the
    // settings, a host or host:port and nothing more.
    const QString configured = vehicleHost()->vehicleComputerAddress().trimmed();
    if (endpointHost(configured).isEmpty()) {
        return QString();
    }
    return configured;
}

QUrl DubinsPathPredictorClient::_createBaseUrl(const QString& host) const
{
    return QUrl(QStringLiteral("http://%1/").arg(host));
}

QUrl DubinsPathPredictorClient::_buildFullUrl(const QString& path, const QUrl& baseUrl) const
{
    return baseUrl.resolved(QUrl(path));
}

bool DubinsPathPredictorClient::sendPostRequest(Vehicle* vehicle, const QByteArray& jsonData)
{
    qCDebug(DubinsPathPredictorClientLog) << "sendPostRequest";

    if (requestPending()) {
        qCWarning(DubinsPathPredictorClientLog) << "Dubins path predictor request is still pending, aborting";
        return false;
    }
    if (jsonData.isEmpty()) {
        qCWarning(DubinsPathPredictorClientLog) << "jsonData is empty - aborting";
        return false;
    }
    const QString host = pathAppHost(vehicle);
    if (host.isEmpty()) {
        qCWarning(DubinsPathPredictorClientLog) << "Vehicle has not a valid IP - aborting";
        return false;
    }

    QNetworkRequest request(_buildFullUrl(QString::fromLatin1(kPathAppPath), _createBaseUrl(host)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(_transferTimeoutMs);

    if (_reply) {
        _reply->deleteLater();
        _reply = nullptr;
    }
    _reply = _networkManager->post(request, jsonData);
    OrvBoundedReply::limit(_reply, kMaxAnswerBytes, kAnswerDeadline);
    connect(_reply, &QNetworkReply::finished, this, &DubinsPathPredictorClient::_responseHandler);
    return true;
}

void DubinsPathPredictorClient::_responseHandler()
{
    qCDebug(DubinsPathPredictorClientLog) << "Response from Dubins path app received.";
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        return;
    }

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status == 200) {
        qCDebug(DubinsPathPredictorClientLog) << "Response data from Dubins path app: " << reply->readAll();
    } else {
        // A time-out ends the transfer as cancelled; it is reported like any other failure.
        qCWarning(DubinsPathPredictorClientLog) << "JSON Mission Network error: " << reply->errorString();
        vehicleHost()->showMessage(tr("Failed to upload Mission to Dubins App. Check that the App is running."),
                                   VehicleHost::MessageWarning, VehicleHost::MessageCategoryNone);
    }

    reply->deleteLater();
    if (_reply == reply) {
        _reply = nullptr;
    }
}
