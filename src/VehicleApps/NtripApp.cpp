#include "NtripApp.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>
#include <QtCore/QSettings>

#include "OrvLoggingCategory.h"
#include "VehicleHost.h"

ORV_LOGGING_CATEGORY(NtripLog, "NtripLog")

namespace vehicle_apps {

const QString NtripApp::kEnableRtk = QStringLiteral("enable_ntrip");
const QString NtripApp::kUseVehicleConnectivity = QStringLiteral("use_vehicle_connectivity");
const QString NtripApp::kUseKelvra = QStringLiteral("use_kelvra");
const QString NtripApp::kUseVirtualReference = QStringLiteral("use_virtual_reference");
const QString NtripApp::kUseLocalDatum = QStringLiteral("use_local_datum");
const QString NtripApp::kUseTls = QStringLiteral("use_tls");
const QString NtripApp::kHost = QStringLiteral("host");
const QString NtripApp::kPort = QStringLiteral("port");
const QString NtripApp::kMountpoint = QStringLiteral("mountpoint");
const QString NtripApp::kUsername = QStringLiteral("username");
const QString NtripApp::kPassword = QStringLiteral("password");
const QStringList NtripApp::kRequiredKeys = { kEnableRtk, kUseVehicleConnectivity, kUseKelvra, kUseVirtualReference,
                                              kUseLocalDatum, kUseTls, kHost, kPort, kMountpoint, kUsername,
                                              kPassword };

const QString NtripApp::kVirtualReferenceHostKey = QStringLiteral("Kelvra/ntripVirtualReferenceHost");
const QString NtripApp::kStandardHostKey = QStringLiteral("Kelvra/ntripStandardHost");

QString NtripApp::virtualReferenceHost()
{
    return QSettings().value(kVirtualReferenceHostKey, QStringLiteral("vrs.ntrip.kelvra.invalid")).toString();
}

QString NtripApp::standardHost()
{
    return QSettings().value(kStandardHostKey, QStringLiteral("ntrip.kelvra.invalid")).toString();
}

NtripApp::RtcmStatus NtripApp::rtcmStatusFromCode(int code)
{
    switch (code) {
    case -1: return Error;
    case 0:  return Loading;
    case 1:  return Success;
    case 2:  return Undefined;
    default: return Error;
    }
}

NtripApp::NtripApp(const Manifest& manifest, const VehicleAppSettings& settings)
    : VehicleApp(manifest, settings)
{
    qRegisterMetaType<vehicle_apps::NtripApp::Configuration>("vehicle_apps::NtripApp::Configuration");
    qRegisterMetaType<vehicle_apps::NtripApp::RtcmStatus>("vehicle_apps::NtripApp::RtcmStatus");
    connect(&_statusTimer, &QTimer::timeout, this, &NtripApp::_requestStatus);
    _statusTimer.setInterval(3000);
    _statusTimer.setSingleShot(false);
    connect(&_configurationTimer, &QTimer::timeout, this, &NtripApp::_requestConfiguration);
    _configurationTimer.setSingleShot(false);
    connect(this, &VehicleApp::statusChanged, this, [this](VehicleApp::Status status) {
        if (status == Running) {
            if (!_configurationTimer.isActive()) {
                _configurationTimer.start(2000);
            }
        } else {
            _configurationTimer.stop();
        }
    });
    if (status() == Running) {
        _configurationTimer.start(2000);
    }
}

void NtripApp::_requestStatus()
{
    requestGet(QStringLiteral("/status"), [this](const QSharedPointer<QNetworkReply>& reply) {
        _parseStatus(reply->readAll());
    });
}

void NtripApp::_requestConfiguration()
{
    requestGet(QStringLiteral("/settings"), [this](const QSharedPointer<QNetworkReply>& reply) {
        _parseConfiguration(reply->readAll());
    });
}

void NtripApp::_parseStatus(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) {
        emit receivedRtcmStatus(Error);
        qCWarning(NtripLog) << "_parseStatus" << "Json received is not an object, returning";
        return;
    }
    const QJsonValue value = document.object().value(QStringLiteral("status"));
    int code = -1;
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number == double(int(number))) {
            code = int(number);
        }
    }
    emit receivedRtcmStatus(rtcmStatusFromCode(code));
}

void NtripApp::_parseConfiguration(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(NtripLog) << "_parseConfiguration" << "Failed to parse settings JSON:" << error.errorString();
        _checkNumberRetriesConfiguration();
        return;
    }
    const QJsonObject object = document.object();
    for (const QString& key : kRequiredKeys) {
        if (!object.contains(key)) {
            qCWarning(NtripLog) << "_parseConfiguration" << "Missing required key in configuration JSON:" << key;
            _checkNumberRetriesConfiguration();
            return;
        }
    }
    Configuration c;
    c.enableNtrip = object.value(kEnableRtk).toBool(false);
    c.useVehicleConnectivity = object.value(kUseVehicleConnectivity).toBool(false);
    c.useKelvra = object.value(kUseKelvra).toBool(false);
    c.useVirtualReference = object.value(kUseVirtualReference).toBool(false);
    c.useLocalDatum = object.value(kUseLocalDatum).toBool(false);
    c.useTls = object.value(kUseTls).toBool(false);
    if (c.useVehicleConnectivity || !c.useKelvra) {
        c.host = object.value(kHost).toString();
        const QJsonValue port = object.value(kPort);
        c.port = port.isDouble() && port.toDouble() == double(port.toInt()) ? port.toInt() : 0;
        c.mountpoint = object.value(kMountpoint).toString();
    } else {
        c.host = c.useVirtualReference ? virtualReferenceHost() : standardHost();
        c.mountpoint = c.useLocalDatum ? QStringLiteral("POLARIS_LOCAL") : QStringLiteral("POLARIS");
        c.useTls = true;
        c.port = kKelvraPort;
    }
    c.username = object.value(kUsername).toString();
    c.password = object.value(kPassword).toString();
    _failureCount = 0;
    _setConfiguration(c);
}

void NtripApp::_setConfiguration(const Configuration& configuration)
{
    if (configuration == _configuration) {
        return;
    }
    qCDebug(NtripLog) << "_setConfiguration" << "Updating new configuration";
    _configuration = configuration;
    if (_configuration.useVehicleConnectivity) {
        qCDebug(NtripLog) << "_setConfiguration" << "Using vehicle connection, starting timer status";
        if (!_statusTimer.isActive()) {
            _statusTimer.start();
        }
    } else {
        qCDebug(NtripLog) << "_setConfiguration" << "Using gcs connection, stopping timer status";
        _statusTimer.stop();
    }
    emit configurationChanged(_configuration);
}

void NtripApp::_checkNumberRetriesConfiguration()
{
    if (_failureCount > 2) {
        qCWarning(NtripLog) << "_checkNumberRetriesConfiguration"
                            << "Failed to parse configuration, max retries reached. Stopping timer";
        _configurationTimer.stop();
        vehicleHost()->showAppDialog(
            QCoreApplication::translate("NtripApp", "Rtkfeed App Error"),
            QCoreApplication::translate("NtripApp",
                                        "You might be running an old version of the app. Please check for the latest update."),
            VehicleHost::WarningDialog);
        return;
    }
    _failureCount++;
    qCWarning(NtripLog) << "_checkNumberRetriesConfiguration" << "Failed to parse configuration, retries left"
                        << 3 - _failureCount;
}

} // namespace vehicle_apps
