#pragma once

#include <QJsonObject>
#include "Utility/OrvNetworkAccess.h"
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUrl>

#include "AdvancedModeAccess.h"

class OrvToolbox;
class QNetworkReply;
class VehicleTlsTrust;

// The login into the vehicle's protected advanced mode. The vehicle's computer may
// demand an administrator password before the station shows its advanced pages: this
// object asks the vehicle's REST API whether that protection is on, logs in with the
// password the operator types, keeps the two tokens the vehicle hands out as cookies
// (an access token and a CSRF token) and publishes them to the parts of the program
// that talk to the vehicle's API, and logs out again. It hides the advanced interface
// when the vehicle starts to demand a login.
//
// The vehicle is reached over HTTPS and its certificate is verified: by a system
// authority or by the certificate pinned for the vehicle's address (the program's
// vehicle trust); the password never goes to a peer that fails that check.
class AdvancedModeLogin : public QObject, public AdvancedModeAccess
{
    Q_OBJECT
    Q_PROPERTY(QString password      READ password      WRITE setPassword      NOTIFY passwordChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage WRITE setStatusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(Status  status        READ status        WRITE setStatus        NOTIFY statusChanged)
    Q_PROPERTY(bool    loginRequired READ loginRequired WRITE setLoginRequired NOTIFY loginRequiredChanged)

public:
    enum class Status { Failed = -1, Idle = 0, Progress = 1, Success = 2 };
    Q_ENUM(Status)

    explicit AdvancedModeLogin(QObject* parent = nullptr);
    ~AdvancedModeLogin() override;

    void init(OrvToolbox* toolbox) override;
    void setIpAddress(const QString& ipAddress) override;
    QObject* qmlObject() override { return this; }

    // The trust that decides the vehicle's certificate; the program's by default.
    void setTlsTrust(VehicleTlsTrust* trust);

    QString password() const      { return _password; }
    QString statusMessage() const { return _statusMessage; }
    Status  status() const        { return _status; }
    bool    loginRequired() const { return _loginRequired; }
    QString jwtToken() const      { return _jwt; }
    QString csfrToken() const     { return _csfr; }
    QString ipAddress() const     { return _ipAddress; }
    QUrl    baseUrl() const       { return _url; }

    void setPassword(const QString& password);
    void setStatusMessage(const QString& message);
    void setStatus(Status status);
    void setLoginRequired(bool value);

    Q_INVOKABLE void logout();
    Q_INVOKABLE void login();
    Q_INVOKABLE void checkLoginRequired();

signals:
    void logoutCompleted(bool result);
    void passwordChanged();
    void statusChanged();
    void loginRequiredChanged();
    void jwtChanged(QString token);
    void csfrChanged(QString csfr);
    void requestChangeShowAdvancedUI(bool value);
    void statusMessageChanged();

private slots:
    void logoutFinished();
    void loginFinished();
    void checkLoginRequiredFinished();
    void setJwt(QString token);
    void setCsfr(QString csfr);

private:
    QNetworkReply* _send(const QString& endPoint, const QByteArray* body, bool json, void (AdvancedModeLogin::*handler)());
    // The latest reply's body as a JSON object; empty when it is none.
    QJsonObject _replyObject() const;

    QString                       _password;
    Status                        _status = Status::Idle;
    OrvNetworkAccess         _networkAccess;
    QSharedPointer<QNetworkReply> _reply;
    QString                       _jwt;
    QString                       _csfr;
    QString                       _ipAddress;
    QUrl                          _url;
    VehicleTlsTrust*              _trust = nullptr;
    bool                          _loginRequired = false;
    bool                          _advancedViewAllowed = true;
    QString                       _statusMessage;
};
