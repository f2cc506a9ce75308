#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslError>

class QNetworkReply;

// The station's trust in the TLS certificates of vehicles' companion computers. A
// vehicle serves its REST API with a certificate of its own that no public authority
// signs, so the certificate is pinned per vehicle address: configured beforehand, or
// taken on the first connection to that address (trust on first use, which a setting
// can switch off) and from then on the only one accepted there. A vehicle whose
// certificate differs from the pinned one is refused; so is one without a pinned
// certificate while trust on first use is off. Certificates that a system authority
// vouches for need no pin.
//
// The pins live in the group "VehicleTlsTrust" of the application's settings file
// (certificates are public; no key is stored). One object serves the whole program;
// every client of a vehicle's HTTPS services watches its replies through it.
class VehicleTlsTrust : public QObject
{
    Q_OBJECT

public:
    explicit VehicleTlsTrust(QObject* parent = nullptr);

    // The program's trust, created on first use.
    static VehicleTlsTrust* instance();

    static const char* kSettingsGroup;
    static const char* kTrustOnFirstUseKey;

    bool trustOnFirstUse() const;
    void setTrustOnFirstUse(bool trust);

    // The certificate pinned for the address (a host, or host and port as the client
    // connects to it); null when there is none.
    QSslCertificate pinnedCertificate(const QString& address) const;
    // Pins (configures) the certificate for the address, replacing any earlier one.
    void pinCertificate(const QString& address, const QSslCertificate& certificate);
    // Forgets the address's certificate: the next connection pins anew (or is refused
    // while trust on first use is off).
    void forget(const QString& address);

    // Decides the reply's TLS errors, if any come: they are ignored only for the
    // address's pinned certificate and only those that a self-signed device certificate
    // brings (no authority, no matching host name). A request that carries no secret may
    // pin the certificate on first use (mayPin); one that carries a password or a token
    // goes only to a certificate pinned before.
    void watch(QNetworkReply* reply, const QString& address, bool mayPin = true);

    // The decision itself: whether a connection to the address that showed this
    // certificate with these errors goes on.
    bool accept(const QString& address, const QSslCertificate& peer, const QList<QSslError>& errors, bool mayPin = true);

signals:
    void certificatePinned(const QString& address);
    void certificateRefused(const QString& address);

private:
    static QString _key(const QString& address);
};
