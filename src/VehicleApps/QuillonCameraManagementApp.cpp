#include "QuillonCameraManagementApp.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QNetworkReply>

#include "OrvLoggingCategory.h"

ORV_LOGGING_CATEGORY(QuillonCameraManagementLog, "QuillonCameraManagementLog")

namespace vehicle_apps {

namespace {
const QString kOptionsPath = QStringLiteral("/v0/options");
const QString kSurveyOrderPath = QStringLiteral("/v0/survey-order");
} // namespace

QuillonCameraManagementApp::QuillonCameraManagementApp(const Manifest& manifest, const VehicleAppSettings& settings)
    : VehicleApp(manifest, settings)
{
    qRegisterMetaType<QVector<QuillonCameraManagementApp::Option>>();
    qRegisterMetaType<QuillonCameraManagementApp::SurveyOrder>();
}

void QuillonCameraManagementApp::refresh()
{
    _requestOptions();
    _requestSurveyOrder();
}

void QuillonCameraManagementApp::_requestOptions()
{
    requestGet(kOptionsPath, [this](const QSharedPointer<QNetworkReply>& reply) {
        if (!reply) {
            emit requestFailed(tr("Could not retrieve mission capture options from vehicle"));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            qCWarning(QuillonCameraManagementLog) << identity() << "options GET failed:" << reply->errorString();
            emit requestFailed(reply->errorString());
            return;
        }
        _parseOptions(reply->readAll());
    }, kReadTimeoutMs);
}

void QuillonCameraManagementApp::_requestSurveyOrder()
{
    requestGet(kSurveyOrderPath, [this](const QSharedPointer<QNetworkReply>& reply) {
        if (!reply) {
            emit requestFailed(tr("Could not retrieve current mission capture setting on vehicle"));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            qCWarning(QuillonCameraManagementLog) << identity() << "survey-order GET failed:" << reply->errorString();
            emit requestFailed(reply->errorString());
            return;
        }
        _parseSurveyOrder(reply->readAll());
    }, kReadTimeoutMs);
}

void QuillonCameraManagementApp::_parseOptions(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(QuillonCameraManagementLog) << identity() << "failed to parse options JSON:" << error.errorString();
        emit requestFailed(tr("Malformed options response"));
        return;
    }
    const QJsonArray array = document.object().value(QStringLiteral("options")).toArray();
    QVector<Option> options;
    options.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject()) {
            continue;
        }
        const QJsonObject o = element.toObject();
        options.append({ o.value(QStringLiteral("value")).toString(), o.value(QStringLiteral("label")).toString() });
    }
    emit optionsReceived(options);
}

void QuillonCameraManagementApp::_parseSurveyOrder(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(QuillonCameraManagementLog) << identity() << "failed to parse survey-order JSON:" << error.errorString();
        emit requestFailed(tr("Malformed survey-order response"));
        return;
    }
    const QJsonObject o = document.object();
    if (!o.contains(QStringLiteral("value"))) {
        qCWarning(QuillonCameraManagementLog) << identity() << "survey-order response missing 'value'";
        emit requestFailed(tr("survey-order response missing 'value'"));
        return;
    }
    SurveyOrder order;
    order.value = o.value(QStringLiteral("value")).toString();
    order.label = o.value(QStringLiteral("label")).toString();
    order.source = o.value(QStringLiteral("source")).toString();
    order.rebootRequired = o.value(QStringLiteral("reboot_required")).toBool(false);
    order.valid = true;
    emit surveyOrderReceived(order);
}

void QuillonCameraManagementApp::setSurveyOrder(const QString& value)
{
    const QByteArray body = QJsonDocument(QJsonObject{ { QStringLiteral("value"), value } }).toJson(QJsonDocument::Compact);
    requestPost(kSurveyOrderPath, body, [this](const QSharedPointer<QNetworkReply>& reply) {
        if (!reply) {
            emit requestFailed(tr("Could not complete settings request"));
            return;
        }
        const QByteArray answer = reply->readAll();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() >= 200 && status.toInt() <= 299) {
            _requestSurveyOrder();
            return;
        }
        QString message = reply->errorString();
        const QJsonDocument document = QJsonDocument::fromJson(answer);
        const QString vehicleError = document.isObject() ? document.object().value(QStringLiteral("error")).toString() : QString();
        if (!vehicleError.isEmpty()) {
            message = vehicleError;
        }
        qCWarning(QuillonCameraManagementLog) << identity() << "mission capture POST failed:" << message;
        emit requestFailed(message);
    });
}

} // namespace vehicle_apps
