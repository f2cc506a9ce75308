/*
 * Fetches the operator's id and certificates over HTTP and reports them by signal. A request
 * method checks the token, has _get send a GET limited in size and time, and keeps the reply in a
 * member; the finished handler accepts only that reply, tests it with verifyReplyStatus and passes
 * the body to its parser. The two requests use separate members, so they can run side by side. A
 * failed request is logged but sends no signal.
 */
#include "OperatorId.h"
#include "Utility/OrvBoundedReply.h"

#include "KelvraEndPoint.h"
#include "OperatorCertificate.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

namespace {
// Operator ids and certificates come as JSON lists of a few entries.
constexpr qint64 kMaxAnswerBytes = 1024 * 1024;
constexpr std::chrono::seconds kAnswerDeadline{30};
} // namespace

ORV_LOGGING_CATEGORY(OperatorIdLog, "OperatorIdLog")

namespace {

const char* const remodeIds = "/users/remote-ids";
const char* const certificates = "/users/certificates";
const char* const operatorIdType = "operator_id";

// Deleter of the shared replies. The last reference can go while the reply's own finished signal
// is still being delivered, so the deletion has to wait for the event loop.
void deleteReplyLater(QNetworkReply* reply)
{
    if (reply) {
        reply->deleteLater();
    }
}

} // namespace

OperatorId::OperatorId(QObject* parent) : QObject(parent) {}

QString OperatorId::_getToken() const
{
    return _tokenSource ? _tokenSource() : QString();
}

// The caller must keep the returned pointer: once its last copy is gone the reply is queued for
// deletion, finished or not.
QSharedPointer<QNetworkReply> OperatorId::_get(const char* path)
{
    QNetworkRequest request(QUrl(KelvraEndPoint::getCurrentConfig().apiBaseUrl + QLatin1String(path)));
    // As every cloud request of the station: the token only travels encrypted.
    if (request.url().scheme() == QLatin1String("https")) {
        request.setRawHeader("Authorization", "Bearer " + _getToken().toUtf8());
    } else {
        qCWarning(OperatorIdLog) << "_get" << "authorization not sent over an unencrypted connection";
    }
    // Sent in both cases; over any scheme but https it just carries no Authorization header.
    QNetworkReply* reply = _networkAccessManager.get(request);
    OrvBoundedReply::limit(reply, kMaxAnswerBytes, kAnswerDeadline);
    return QSharedPointer<QNetworkReply>(reply, deleteReplyLater);
}

void OperatorId::requestOperatorId()
{
    // The token source is asked here for the check and again in _get for the header.
    if (_getToken().isEmpty()) {
        qCDebug(OperatorIdLog) << "requestOperatorId" << " Error requesting operator ID, token empty";
        return;
    }
    _operatorIdReply = _get(remodeIds);
    connect(_operatorIdReply.data(), &QNetworkReply::finished, this, &OperatorId::_handlerOperatorIdRequest);
}

void OperatorId::requestCertificates()
{
    if (_getToken().isEmpty()) {
        qCDebug(OperatorIdLog) << "requestCertificates" << " Error requesting certificates, token empty";
        return;
    }
    _certificatesReply = _get(certificates);
    connect(_certificatesReply.data(), &QNetworkReply::finished, this, &OperatorId::_handlerCertificatesdRequest);
}

bool OperatorId::verifyReplyStatus(const QSharedPointer<QNetworkReply>& reply)
{
    // Tested before the status: a reply that never got an answer has no status attribute, and
    // toInt() would read that as 0.
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(OperatorIdLog) << "verifyReplyStatus" << reply->errorString();
        return false;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only 200 passes, so a 204 is dropped although Qt reports no error for it.
    if (status != 200) {
        qCDebug(OperatorIdLog) << "verifyReplyStatus" << "Error status code " << status;
        return false;
    }
    return true;
}

void OperatorId::_handlerOperatorIdRequest()
{
    // Only the latest request's reply counts; an earlier one still finishing is ignored.
    if (!_operatorIdReply || sender() != _operatorIdReply.data()) {
        return;
    }
    // This copy keeps the reply alive through the parsing even if a slot on operatorIdChanged
    // calls requestOperatorId and so replaces the member.
    const QSharedPointer<QNetworkReply> reply = _operatorIdReply;
    if (verifyReplyStatus(reply)) {
        _parserRemoteIds(reply->readAll());
    }
}

void OperatorId::_handlerCertificatesdRequest()
{
    // sender() is the reply whose finished signal runs this slot, so the handler works only when
    // reached through that signal.
    if (!_certificatesReply || sender() != _certificatesReply.data()) {
        return;
    }
    const QSharedPointer<QNetworkReply> reply = _certificatesReply;
    if (verifyReplyStatus(reply)) {
        _parserCertificates(reply->readAll());
    }
}

void OperatorId::_parserRemoteIds(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray() && !document.isObject()) {
        return;
    }
    qCDebug(OperatorIdLog) << "_parserRemoteIds" << "Remote id received" << document;
    // array() is empty for a document that holds an object, so the loop does not run and no id is
    // reported.
    const QJsonArray entries = document.array();
    for (const QJsonValue& entry : entries) {
        const QJsonObject object = entry.toObject();
        // The first match ends the search: with two operator_id entries only the first identifier
        // is emitted.
        if (object.value(QStringLiteral("type")) == QJsonValue(QLatin1String(operatorIdType)) &&
            object.contains(QStringLiteral("identifier"))) {
            emit operatorIdChanged(object.value(QStringLiteral("identifier")).toString());
            return;
        }
    }
}

void OperatorId::_parserCertificates(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray() && !document.isObject()) {
        qCDebug(OperatorIdLog) << "_parserCertificates" << "Error parsing certificates - json empty";
        return;
    }
    qCDebug(OperatorIdLog) << "_parserCertificates" << "Certificates received";
    QList<OperatorCertificate*> list;
    const QJsonArray entries = document.array();
    for (const QJsonValue& entry : entries) {
        // The certificate is a child of this object and lives as long as it does unless deleted
        // sooner. An entry that lacks a required key still gives an item, with empty fields and
        // type Unknown.
        list.append(new OperatorCertificate(entry.toObject(), this));
    }
    // An empty list is reported too, so receivers learn that there are no certificates.
    emit certificatesChanged(list);
}
