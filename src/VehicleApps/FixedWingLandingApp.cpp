/*
 * Talks to the landing app over HTTPS, one request at a time, and turns the answers into signals
 * and a status. The settings must be fetched before they can be updated, because an update edits
 * the JSON document kept from the last fetch and does nothing without it. An accepted update
 * starts a reload, and the reload's outcome sets the status. The reply in progress is shared
 * state: _send stores it, the handlers read it, and a new request drops the one before.
 */
#include "FixedWingLandingApp.h"
#include "Utility/OrvBoundedReply.h"

#include "MultiVehicleManager.h"
#include "OrvLoggingCategory.h"
#include "Vehicle.h"
#include "VehicleAddress.h"
#include "VehicleHost.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QSslConfiguration>

namespace {
// Landing plans and their status are short JSON texts.
constexpr qint64 kMaxAnswerBytes = 1024 * 1024;
constexpr std::chrono::seconds kAnswerDeadline{30};
} // namespace

ORV_LOGGING_CATEGORY(VehicleAppsLog, "VehicleAppsLog")

const QString VehicleApps::fwLandingAppSettingsEndPoint = QStringLiteral("apps/v1.0/apps/duv.tarvexon.fixedwing-landing");
const QString VehicleApps::fwLandingAppReloadEndPoint = QStringLiteral("apps/v1.0/apps/duv.tarvexon.fixedwing-landing/reload");
// These names are compared exactly with the "name" field of each setting. The trim airspeed is
// only read, the terminal pitch is read and written, and the others are only written.
const QString VehicleApps::trimAirspeedSetting = QStringLiteral("TRIM_AIRSPEED");
const QString VehicleApps::terminalPitchSetting = QStringLiteral("TERMINAL_PITCH");
// X carries the latitude and Y the longitude.
const QString VehicleApps::targetLatSetting = QStringLiteral("TARGET_LOCATION_X");
const QString VehicleApps::targetLonSetting = QStringLiteral("TARGET_LOCATION_Y");
const QString VehicleApps::targetAltSetting = QStringLiteral("TARGET_ALTITUDE");
const QString VehicleApps::executionIndexSetting = QStringLiteral("EXECUTION_INDEX");

namespace {

// Gives the enum's key as text, or an empty string for a value the enum does not list.
QString errorName(QNetworkReply::NetworkError error)
{
    return QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

} // namespace

VehicleApps::VehicleApps(QObject* parent)
    : QObject(parent)
{
    // Lets QML use the status enum by name without being able to create an instance.
    qmlRegisterUncreatableType<VehicleApps>("Orvane.VehicleApps", 1, 0, "VehicleApps", QStringLiteral("Reference only"));
}

VehicleApps::~VehicleApps()
{
    // Disconnects first, so no handler can run on a partly destroyed object.
    _clearReply();
}

void VehicleApps::setIpAddress(const QString& ipAddress)
{
    // An empty address leaves the former base URL in place. The trailing slash of the URL matters
    // when _send resolves an end point against it.
    if (!ipAddress.isEmpty()) {
        _baseUrl = QUrl(QStringLiteral("https://%1/api/").arg(ipAddress));
    }
}

void VehicleApps::followActiveVehicle(MultiVehicleManager* manager)
{
    if (!manager) {
        return;
    }
    // Without this a second call would leave two connections, and the earlier manager could still
    // change the address.
    disconnect(_activeVehicleFollow);
    _activeVehicleFollow = connect(manager, &MultiVehicleManager::activeVehicleChanged, this,
                                   [this](Vehicle* vehicle) { setIpAddress(vehicleNetworkAddress(vehicle)); });
    // The signal reports only later changes, so the vehicle that is already active is taken here.
    setIpAddress(vehicleNetworkAddress(manager->activeVehicle()));
}

void VehicleApps::setFwLandingStatus(FWLandingAppStatus status)
{
    if (status != _fwLandingStatus) {
        // Stored before the signal, so that slots read the new status.
        _fwLandingStatus = status;
        emit fwLandingStatusChanged();
    }
}

// TLS errors are not ignored: the landing target is safety-relevant, so a
// peer that cannot be verified (by the system's authorities or by the
// vehicle's own authority or pinned certificate) gets no request.
void VehicleApps::_send(const QString& endPoint, const QByteArray* postBody, void (VehicleApps::*handler)())
{
    // The end points are relative, so they land under /api/. An end point with a leading slash
    // would replace that part of the path.
    QNetworkRequest request(_baseUrl.resolved(QUrl(endPoint)));
    if (!_trusted.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // The trusted certificates are added to the default authorities; setting them alone would
        // shut out certificates signed by a system authority.
        QList<QSslCertificate> authorities = ssl.caCertificates();
        authorities.append(_trusted);
        ssl.setCaCertificates(authorities);
        request.setSslConfiguration(ssl);
    }
    QNetworkReply* reply = nullptr;
    // The pointer, not the content, selects the method: null sends a GET, while a pointer to an
    // empty array still sends a POST, as reloadFWLandingApp needs.
    if (postBody) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        reply = _networkAccess.post(request, *postBody);
    } else {
        reply = _networkAccess.get(request);
    }
    OrvBoundedReply::limit(reply, kMaxAnswerBytes, kAnswerDeadline);
    // The earlier reply must be disconnected before _reply is overwritten. Otherwise its finished
    // signal would run a handler that reads the new request's reply.
    _clearReply();
    // The handlers release the reply from within its own finished signal, so it may only be
    // deleted later, from the event loop.
    _reply = QSharedPointer<QNetworkReply>(reply, [](QNetworkReply* r) { r->deleteLater(); });
    // A copy, so that a later setTrustedCertificates does not change how this connection is
    // judged.
    const QList<QSslCertificate> pinned = _trusted;
    connect(reply, &QNetworkReply::sslErrors, this, [reply, pinned](const QList<QSslError>& errors) {
        // A pinned certificate stands for itself even when it names no host
        // or chains to no authority: those two errors alone are accepted for it.
        const QSslCertificate peer = reply->sslConfiguration().peerCertificate();
        // Returning without ignoring the errors makes Qt end the connection, and the request's
        // handler then sees a network error.
        if (!pinned.contains(peer)) {
            qCWarning(VehicleAppsLog) << "Vehicle certificate not trusted:" << (errors.isEmpty() ? QString() : errors.first().errorString());
            return;
        }
        QList<QSslError> accepted;
        for (const QSslError& e : errors) {
            if (e.error() == QSslError::HostNameMismatch || e.error() == QSslError::SelfSignedCertificate
                || e.error() == QSslError::UnableToGetLocalIssuerCertificate || e.error() == QSslError::CertificateUntrusted
                || e.error() == QSslError::UnableToVerifyFirstCertificate) {
                accepted << e;
            }
        }
        // One error outside the list refuses the connection: with a host mismatch, a self-signed
        // certificate and an expired date, 2 of 3 are accepted and nothing is ignored.
        if (accepted.size() == errors.size()) {
            reply->ignoreSslErrors(accepted);
        }
    });
    connect(reply, &QNetworkReply::finished, this, handler);
}

void VehicleApps::_clearReply()
{
    if (_reply) {
        // Removes both the TLS and the finished connection to this object.
        _reply->disconnect(this);
        _reply.reset();
    }
}

void VehicleApps::requestFWLandingSettings()
{
    qCDebug(VehicleAppsLog) << "requestFWLandingSettings";
    _send(fwLandingAppSettingsEndPoint, nullptr, &VehicleApps::_handlerRequestFWLandingSettings);
}

// A network error or any status other than 200 returns before parsing, so the settings fetched
// earlier stay usable.
void VehicleApps::_handlerRequestFWLandingSettings()
{
    if (!_reply) {
        return;
    }
    if (_reply->error() != QNetworkReply::NoError) {
        qCWarning(VehicleAppsLog) << "_handlerRequestFWLandingSettings" << "Error: " << errorName(_reply->error());
        return;
    }
    const int status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qCDebug(VehicleAppsLog) << "Status code: " << status;
    if (status != 200) {
        return;
    }
    const QByteArray body = _reply->readAll();
    _parseFWLandingSettings(body);
    _clearReply();
}

void VehicleApps::_parseFWLandingSettings(const QByteArray& body)
{
    // Replaces the kept document before it is checked: after a body that is not JSON,
    // updateFWLandingSettings does nothing until a later fetch succeeds.
    _settings = QJsonDocument::fromJson(body);
    if (_settings.isNull()) {
        qCWarning(VehicleAppsLog) << "_parseFWLandingSettings" << "Invalid reply.";
        return;
    }
    const QJsonObject root = _settings.object();
    if (!root.contains(QStringLiteral("settings"))) {
        qCWarning(VehicleAppsLog) << "Invalid settings.";
        return;
    }
    const QJsonArray settings = root.value(QStringLiteral("settings")).toArray();
    for (const QJsonValue& element : settings) {
        if (!element.isObject()) {
            continue;
        }
        const QJsonObject setting = element.toObject();
        const QString name = setting.value(QStringLiteral("name")).toString();
        // Values travel as JSON strings: "15.5" becomes 15.5, and text that is no number becomes
        // 0.
        const double value = setting.value(QStringLiteral("value")).toString().toDouble();
        if (name == trimAirspeedSetting) {
            emit fwLandingArspdTrimChanged(value);
        } else if (name == terminalPitchSetting) {
            emit fwLandingPitchAngleChanged(value);
        }
    }
}

// Rewrites only the values of the settings named below; all other settings and fields go back as
// they were fetched.
void VehicleApps::updateFWLandingSettings(const QGeoCoordinate& coordinate, double altitude, double angle, int index)
{
    QJsonObject root = _settings.object();
    if (!root.contains(QStringLiteral("settings"))) {
        return;
    }
    qCDebug(VehicleAppsLog) << "updateFWLandingSettings" << "coordinate:" << coordinate << ", altitude:" << altitude
                            << ", angle:" << angle << ", index:" << index;
    QJsonArray settings = root.value(QStringLiteral("settings")).toArray();
    for (int i = 0; i < settings.size(); ++i) {
        if (!settings.at(i).isObject()) {
            qCWarning(VehicleAppsLog) << "updateFWLandingSettings" << "App setting" << i << "is not a json object!";
            continue;
        }
        QJsonObject setting = settings.at(i).toObject();
        const QString name = setting.value(QStringLiteral("name")).toString();
        QString value;
        if (name == targetLatSetting) {
            // Eight decimals of a degree are about a millimetre on the ground: 47.3977 is sent as
            // "47.39770000".
            value = QString::number(coordinate.latitude(), 'f', 8);
        } else if (name == targetLonSetting) {
            value = QString::number(coordinate.longitude(), 'f', 8);
        } else if (name == targetAltSetting) {
            // Six significant digits, not decimals: 488.1234 is sent as "488.123".
            value = QString::number(altitude, 'g', 6);
        } else if (name == terminalPitchSetting) {
            value = QString::number(angle, 'f', 1);
        } else if (name == executionIndexSetting) {
            value = QString::number(index);
        } else {
            continue;
        }
        setting.insert(QStringLiteral("value"), value);
        // Qt's JSON objects and arrays are values, so the edited copy has to be put back at each
        // level: setting into array, array into root, root into document.
        settings[i] = setting;
    }
    root.insert(QStringLiteral("settings"), settings);
    _settings = QJsonDocument(root);
    const QByteArray body = _settings.toJson(QJsonDocument::Indented);
    _send(fwLandingAppSettingsEndPoint, &body, &VehicleApps::_handlerUpdateFWLandingSettings);
}

void VehicleApps::_handlerUpdateFWLandingSettings()
{
    if (!_reply) {
        return;
    }
    if (_reply->error() != QNetworkReply::NoError) {
        qCWarning(VehicleAppsLog) << "_handlerUpdateFWLandingSettings" << "Error: " << errorName(_reply->error());
        return;
    }
    const int status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qCDebug(VehicleAppsLog) << "Status code: " << status;
    // The app is reloaded only after it has accepted the new settings.
    if (status == 200) {
        _clearReply();
        reloadFWLandingApp();
    }
}

void VehicleApps::reloadFWLandingApp()
{
    qCDebug(VehicleAppsLog) << "reloadFWLandingApp";
    const QByteArray empty;
    _send(fwLandingAppReloadEndPoint, &empty, &VehicleApps::_handlerReloadFWLandingApp);
    // The reload handler turns this into Success or Failed.
    setFwLandingStatus(Loading);
}

void VehicleApps::_handlerReloadFWLandingApp()
{
    if (!_reply) {
        qCWarning(VehicleAppsLog) << "_handlerReloadFWLandingApp" << "Invalid reply";
        setFwLandingStatus(Failed);
        return;
    }
    if (_reply->error() != QNetworkReply::NoError) {
        qCWarning(VehicleAppsLog) << "_handlerReloadFWLandingApp" << "Error: " << errorName(_reply->error());
        setFwLandingStatus(Failed);
        return;
    }
    qCDebug(VehicleAppsLog) << "Status code: " << _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Released before the status changes: a slot on that signal may start a new request, which a
    // later release would drop.
    _clearReply();
    setFwLandingStatus(Success);
    vehicleHost()->showMessage(tr("Upload successful: app settings applied"), VehicleHost::MessageNormal, 0);
}
