#pragma once

#include <QGeoCoordinate>
#include <QJsonDocument>
#include "Utility/OrvNetworkAccess.h"
#include <QObject>
#include <QSharedPointer>
#include <QSslCertificate>
#include <QUrl>

class MultiVehicleManager;
class QNetworkReply;

// The station's client of the fixed-wing landing app on the vehicle's
// companion computer: reads the trim airspeed and terminal pitch, writes the
// landing target before a mission is flown, and reloads the app (which is also
// the app's preflight health check). One instance serves the active vehicle;
// it is unrelated to the per-vehicle registry of apps.
//
// The app is reached over HTTPS. The vehicle's certificate is verified: by the
// system's certificate authorities, or by the device's own authority or pinned
// certificate set with setTrustedCertificates; a connection that fails that
// check is refused rather than used.
class VehicleApps : public QObject
{
    Q_OBJECT
    Q_PROPERTY(FWLandingAppStatus fwLandingStatus READ fwLandingStatus WRITE setFwLandingStatus NOTIFY fwLandingStatusChanged)

public:
    enum FWLandingAppStatus { None = 0, Loading = 1, Success = 2, Failed = 3 };
    Q_ENUM(FWLandingAppStatus)

    static const QString fwLandingAppSettingsEndPoint;
    static const QString fwLandingAppReloadEndPoint;
    static const QString trimAirspeedSetting;
    static const QString terminalPitchSetting;
    static const QString targetLatSetting;
    static const QString targetLonSetting;
    static const QString targetAltSetting;
    static const QString executionIndexSetting;

    explicit VehicleApps(QObject* parent = nullptr);
    ~VehicleApps() override;

    void setIpAddress(const QString& ipAddress);
    // Serves the manager's active vehicle: its address now and that of every
    // vehicle that becomes active later.
    void followActiveVehicle(MultiVehicleManager* manager);
    // Certificates the vehicle's own may chain to (its device authority) or be
    // (a pinned certificate), besides the system's authorities.
    void setTrustedCertificates(const QList<QSslCertificate>& certificates) { _trusted = certificates; }

    void requestFWLandingSettings();
    void updateFWLandingSettings(const QGeoCoordinate& coordinate, double altitude, double angle, int index);
    Q_INVOKABLE void reloadFWLandingApp();

    FWLandingAppStatus fwLandingStatus() const { return _fwLandingStatus; }
    void setFwLandingStatus(FWLandingAppStatus status);

    QUrl baseUrl() const { return _baseUrl; }

signals:
    void fwLandingArspdTrimChanged(double fwLandingArspdTrim);
    void fwLandingPitchAngleChanged(double fwLandingPitchAngle);
    void fwLandingStatusChanged();

private slots:
    void _handlerRequestFWLandingSettings();
    void _handlerUpdateFWLandingSettings();
    void _handlerReloadFWLandingApp();

private:
    void _send(const QString& endPoint, const QByteArray* postBody, void (VehicleApps::*handler)());
    void _parseFWLandingSettings(const QByteArray& body);
    void _clearReply();

    OrvNetworkAccess         _networkAccess;
    QSharedPointer<QNetworkReply> _reply;
    QJsonDocument                 _settings;
    QUrl                          _baseUrl;
    QList<QSslCertificate>        _trusted;
    FWLandingAppStatus            _fwLandingStatus = None;
    QMetaObject::Connection       _activeVehicleFollow;
};
