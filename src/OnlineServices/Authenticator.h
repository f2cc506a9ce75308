#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>

// The cloud login as the online service holds it.
class Authenticator : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    virtual void logIn() = 0;
    virtual void logOut() = 0;
    virtual void refresh(const QString& refreshToken) = 0;

signals:
    void refreshSuccessful(QString jwtToken, QDateTime expiration);
    void authenticationSuccessful(QString userId, QString userName, QString picture, QString email, QString jwtToken,
                                  QString refreshToken, QDateTime expiration);
    void authenticationFailed(QString userMessage);
    void logoutSuccessful();
    void logoutFailed(QString userMessage);
    // The refresh failed without the server refusing the token (the network, a
    // time-out): the user stays signed in and may refresh again later.
    void refreshFailedTransiently(QString userMessage);
};
