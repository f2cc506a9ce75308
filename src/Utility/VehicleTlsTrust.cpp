/*
 * Decides whether a connection to a vehicle goes on when its TLS certificate raises errors, and
 * keeps one pinned certificate per address. watch() hooks a reply's sslErrors signal, accept()
 * weighs the errors and compares the certificate with the stored pin, and only if it agrees are
 * the errors ignored. The state lives in QSettings alone and is read again on each call, so a
 * changed pin or setting counts from the next decision.
 */
#include "VehicleTlsTrust.h"

#include <QtCore/QSettings>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslConfiguration>

#include "OrvLoggingCategory.h"

ORV_LOGGING_CATEGORY(VehicleTlsTrustLog, "VehicleTlsTrustLog")

const char* VehicleTlsTrust::kSettingsGroup = "VehicleTlsTrust";
const char* VehicleTlsTrust::kTrustOnFirstUseKey = "TrustOnFirstUse";

namespace {

// The errors a vehicle's own self-signed certificate brings by its nature; any other
// (expired, revoked, not yet valid, bad signature) refuses even a pinned one.
bool deviceCertificateError(QSslError::SslError error)
{
    switch (error) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::HostNameMismatch:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return true;
    // Error codes not listed above refuse, including ones a later Qt may add.
    default:
        return false;
    }
}

} // namespace

VehicleTlsTrust::VehicleTlsTrust(QObject* parent)
    : QObject(parent)
{
}

VehicleTlsTrust* VehicleTlsTrust::instance()
{
    // Built on the first call and destroyed at program exit; callers must not delete it.
    static VehicleTlsTrust trust;
    return &trust;
}

// Trimming and lower-casing give one pin per address however it is typed: "Drone:8443 " becomes
// VehicleTlsTrust/Pinned/drone%3A8443. The port is part of the key, so two ports on one host have
// separate pins.
QString VehicleTlsTrust::_key(const QString& address)
{
    // Addresses hold ':' and IPv6 brackets; the settings file gets them encoded.
    return QStringLiteral("%1/Pinned/%2").arg(QLatin1String(kSettingsGroup),
                                             QString::fromLatin1(QUrl::toPercentEncoding(address.trimmed().toLower())));
}

bool VehicleTlsTrust::trustOnFirstUse() const
{
    // Counts as on until a value has been stored.
    return QSettings().value(QStringLiteral("%1/%2").arg(QLatin1String(kSettingsGroup), QLatin1String(kTrustOnFirstUseKey)), true).toBool();
}

void VehicleTlsTrust::setTrustOnFirstUse(bool trust)
{
    QSettings().setValue(QStringLiteral("%1/%2").arg(QLatin1String(kSettingsGroup), QLatin1String(kTrustOnFirstUseKey)), trust);
}

QSslCertificate VehicleTlsTrust::pinnedCertificate(const QString& address) const
{
    if (address.isEmpty()) {
        return QSslCertificate();
    }
    const QByteArray pem = QSettings().value(_key(address)).toByteArray();
    if (pem.isEmpty()) {
        return QSslCertificate();
    }
    return QSslCertificate(pem, QSsl::Pem);
}

void VehicleTlsTrust::pinCertificate(const QString& address, const QSslCertificate& certificate)
{
    // Such a call leaves an earlier pin as it is and emits nothing.
    if (address.isEmpty() || certificate.isNull()) {
        return;
    }
    QSettings().setValue(_key(address), certificate.toPem());
    qCDebug(VehicleTlsTrustLog) << "pinCertificate" << address << certificate.digest(QCryptographicHash::Sha256).toHex();
    emit certificatePinned(address);
}

void VehicleTlsTrust::forget(const QString& address)
{
    QSettings().remove(_key(address));
}

// Each refusal emits certificateRefused before returning false; a first pin emits
// certificatePinned through pinCertificate().
bool VehicleTlsTrust::accept(const QString& address, const QSslCertificate& peer, const QList<QSslError>& errors, bool mayPin)
{
    if (peer.isNull() || address.isEmpty()) {
        qCWarning(VehicleTlsTrustLog) << "accept" << "Vehicle certificate not trusted: no certificate or no address";
        emit certificateRefused(address);
        return false;
    }
    // Checked before the pin is looked up, so one unlisted error among several refuses a pinned
    // certificate and also keeps an expired one from being pinned.
    for (const QSslError& error : errors) {
        if (!deviceCertificateError(error.error())) {
            qCWarning(VehicleTlsTrustLog) << "accept" << "Vehicle certificate not trusted:" << address << error.errorString();
            emit certificateRefused(address);
            return false;
        }
    }
    const QSslCertificate pinned = pinnedCertificate(address);
    if (pinned.isNull()) {
        // Without a pin both must hold: the stored setting and the caller's mayPin.
        if (!trustOnFirstUse() || !mayPin) {
            qCWarning(VehicleTlsTrustLog) << "accept" << "Vehicle certificate not trusted: none pinned for" << address;
            emit certificateRefused(address);
            return false;
        }
        pinCertificate(address, peer);
        return true;
    }
    // The whole certificate is compared, so a renewed one is refused until forget() or
    // pinCertificate() is called for the address.
    if (pinned != peer) {
        qCWarning(VehicleTlsTrustLog) << "accept" << "Vehicle certificate not trusted: it differs from the one pinned for" << address;
        emit certificateRefused(address);
        return false;
    }
    return true;
}

void VehicleTlsTrust::watch(QNetworkReply* reply, const QString& address, bool mayPin)
{
    if (!reply) {
        return;
    }
    // Direct: the decision must be taken inside the signal for ignoreSslErrors to count.
    connect(reply, &QNetworkReply::sslErrors, this, [this, reply, address, mayPin](const QList<QSslError>& errors) {
        const QSslCertificate peer = reply->sslConfiguration().peerCertificate();
        if (accept(address, peer, errors, mayPin)) {
            // Covers just the listed errors. Without this call Qt ends the reply with a handshake
            // error.
            reply->ignoreSslErrors(errors);
        }
    }, Qt::DirectConnection);
}
