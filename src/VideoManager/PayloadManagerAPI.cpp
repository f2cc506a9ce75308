#include "PayloadManagerAPI.h"
#include "Utility/OrvBoundedReply.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {
// The payload's status and protocol lists are short JSON texts.
constexpr qint64 kMaxAnswerBytes = 1024 * 1024;
constexpr std::chrono::seconds kAnswerDeadline{30};
} // namespace

PayloadManagerAPI::PayloadManagerAPI(QObject* parent) : IPayloadManagerAPI(parent)
{
    qRegisterMetaType<IPayloadManagerAPI::PAYLOAD_STATUS>();
    qRegisterMetaType<VIDEO_STREAM_TYPE>("VIDEO_STREAM_TYPE");
    qRegisterMetaType<QSet<VIDEO_STREAM_TYPE>>();
}

PayloadManagerAPI::~PayloadManagerAPI()
{
    cleanReply();
}

bool PayloadManagerAPI::checkEnumRange(int value)
{
    return static_cast<unsigned>(value) <= 4u;
}

void PayloadManagerAPI::setVehicleIp(const QString& ip)
{
    _vehicleIp = ip;
}

bool PayloadManagerAPI::_addressUsable() const
{
    // The address is a host only: an IP address or a host name, nothing that
    // could carry a user, a port or a path into the URL.
    if (_vehicleIp.isEmpty()) {
        return false;
    }
    QHostAddress address;
    if (address.setAddress(_vehicleIp)) {
        return true;
    }
    static const QRegularExpression hostName(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    return hostName.match(_vehicleIp).hasMatch();
}

QUrl PayloadManagerAPI::constructUrl(const QString& endpoint) const
{
    QHostAddress address;
    const bool ipv6 = address.setAddress(_vehicleIp) && address.protocol() == QAbstractSocket::IPv6Protocol;
    const QString host = ipv6 ? QStringLiteral("[%1]").arg(_vehicleIp) : _vehicleIp;
    QUrl url(QStringLiteral("http://%1/api/sysinfo/v1.0/%2").arg(host, endpoint), QUrl::TolerantMode);
    if (_port > 0) {
        url.setPort(_port);
    }
    return url;
}

QNetworkRequest PayloadManagerAPI::_request(const QString& endpoint) const
{
    QNetworkRequest request(constructUrl(endpoint));
    // A service that never answers must not keep the controls waiting.
    request.setTransferTimeout(kRequestTimeoutMs);
    return request;
}

void PayloadManagerAPI::cleanReply()
{
    if (_reply) {
        _reply->disconnect();
        _reply->abort();
        _reply.reset();
    }
}

void PayloadManagerAPI::_track(QNetworkReply* reply, void (PayloadManagerAPI::*handler)())
{
    _reply = QSharedPointer<QNetworkReply>(reply, &QObject::deleteLater);
    OrvBoundedReply::limit(reply, kMaxAnswerBytes, kAnswerDeadline);
    connect(reply, &QNetworkReply::finished, this, handler, Qt::UniqueConnection);
}

bool PayloadManagerAPI::checkReply() const
{
    if (!_reply) {
        qWarning() << "checkReply" << "reply object is null";
        return false;
    }
    if (_reply->error() != QNetworkReply::NoError) {
        qWarning() << "checkReply" << "network error " << _reply->error() << _reply->errorString();
        return false;
    }
    const int code = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (code != 200) {
        qWarning() << "checkReply" << "status code error " << code;
        return false;
    }
    return true;
}

void PayloadManagerAPI::requestStart()
{
    cleanReply();
    if (!_addressUsable()) {
        // No service to ask: the status query that follows reports it.
        requestStatus();
        return;
    }
    _track(_networkManager.put(_request(QStringLiteral("payload_start")), QByteArray()),
           &PayloadManagerAPI::requestStatus);
}

void PayloadManagerAPI::requestStop()
{
    cleanReply();
    if (!_addressUsable()) {
        requestStatus();
        return;
    }
    _track(_networkManager.put(_request(QStringLiteral("payload_stop")), QByteArray()),
           &PayloadManagerAPI::requestStatus);
}

void PayloadManagerAPI::requestStatus()
{
    cleanReply();
    if (!_addressUsable()) {
        qWarning() << "onStatusResponse" << "no usable vehicle address" << _vehicleIp;
        emit statusUpdate(PAYLOAD_STATUS::STATUS_ERROR);
        return;
    }
    _track(_networkManager.get(_request(QStringLiteral("payload_status"))), &PayloadManagerAPI::onStatusResponse);
}

void PayloadManagerAPI::requestProtocols()
{
    cleanReply();
    if (!_addressUsable()) {
        qWarning() << "onGetProtocolsResponse" << "no usable vehicle address" << _vehicleIp;
        emit getProtocolsResponse(QSet<VIDEO_STREAM_TYPE>(), false);
        return;
    }
    _track(_networkManager.get(_request(QStringLiteral("video_protocols"))),
           &PayloadManagerAPI::onGetProtocolsResponse);
}

void PayloadManagerAPI::setStreamProtocol(VIDEO_STREAM_TYPE protocol)
{
    cleanReply();
    if (!checkEnumRange(protocol) || !_addressUsable()) {
        emit setProtocolResponse(false);
        return;
    }
    QJsonObject body;
    body.insert(QStringLiteral("protocol"), static_cast<int>(protocol));
    QNetworkRequest request = _request(QStringLiteral("set_video_protocol"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    _track(_networkManager.put(request, QJsonDocument(body).toJson(QJsonDocument::Indented)),
           &PayloadManagerAPI::onSetProtocolResponse);
}

void PayloadManagerAPI::onStatusResponse()
{
    if (!checkReply()) {
        qWarning() << "onStatusResponse" << "response invalid";
        emit statusUpdate(PAYLOAD_STATUS::STATUS_ERROR);
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(_reply->readAll());
    if (!document.isObject()) {
        qWarning() << "onStatusResponse" << "invalid JSON response";
        emit statusUpdate(PAYLOAD_STATUS::STATUS_ERROR);
        return;
    }
    const QJsonValue status = document.object().value(QStringLiteral("status"));
    if (!status.isBool()) {
        qWarning() << "onStatusResponse" << "status value is not of correct type";
        emit statusUpdate(PAYLOAD_STATUS::STATUS_ERROR);
        return;
    }
    const PAYLOAD_STATUS value = status.toBool() ? PAYLOAD_STATUS::STATUS_RUNNING : PAYLOAD_STATUS::STATUS_STOPPED;
    qDebug() << "Recieved status " << value;
    emit statusUpdate(value);
}

void PayloadManagerAPI::onGetProtocolsResponse()
{
    if (!checkReply()) {
        emit getProtocolsResponse(QSet<VIDEO_STREAM_TYPE>(), false);
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(_reply->readAll());
    if (!document.isObject()) {
        qDebug() << "onGetProtocolsResponse" << "Invalid JSON response";
        emit getProtocolsResponse(QSet<VIDEO_STREAM_TYPE>(), false);
        return;
    }
    QSet<VIDEO_STREAM_TYPE> protocols;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool ok = false;
        const int value = it.key().toInt(&ok, 10);
        if (ok && checkEnumRange(value)) {
            protocols.insert(static_cast<VIDEO_STREAM_TYPE>(value));
        } else {
            qWarning() << "onGetProtocolsResponse" << "invalid protocol" << it.key();
        }
    }
    emit getProtocolsResponse(protocols, true);
}

void PayloadManagerAPI::onSetProtocolResponse()
{
    emit setProtocolResponse(checkReply());
}
