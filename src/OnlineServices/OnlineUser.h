#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSettings>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(OnlineUserLog)

class CredentialStore;
class OperatorCertificate;

// The operator signed in to the cloud: identity from the login's tokens, the
// tokens themselves with the access token's expiry, the operator id and the
// certificates. The record is kept in the settings group "OnlineService" so that
// a restart finds the user still signed in; the two tokens are kept in the
// credential store only, never in the settings file or the log. A refresh is
// asked for 10 s before the access token expires.
class OnlineUser : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString picture READ picture NOTIFY pictureChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString operatorId READ operatorId NOTIFY operatorIdChanged)
    Q_PROPERTY(QList<OperatorCertificate*> certificates READ certificates NOTIFY certificatesChanged)
    Q_PROPERTY(bool loggedOut READ loggedOut NOTIFY loggedOutChanged)
    // The certificates as the account pages list them.
    Q_PROPERTY(QVariantList certificateList READ certificateList NOTIFY certificatesChanged)

public:
    static constexpr const char* kSettingsGroup = "OnlineService";
    // Names of the two tokens in the credential store.
    static constexpr const char* kJwtTokenSecret = "OnlineService/jwtToken";
    static constexpr const char* kRefreshTokenSecret = "OnlineService/refreshToken";
    // A refresh is asked this long before the access token expires.
    static constexpr qint64 kRefreshAheadMs = 10000;
    // The longest single wait of the refresh timer; a later expiry is reached in steps.
    static constexpr int kMaxTimerIntervalMs = 24 * 60 * 60 * 1000;
    // After a refresh that failed without the server refusing the token.
    static constexpr int kDefaultRefreshRetryMs = 30000;

    // The store defaults to the program's credential store.
    explicit OnlineUser(QObject* parent = nullptr, CredentialStore* store = nullptr);

    QString name() const { return _name; }
    QString picture() const { return _picture; }
    QString email() const { return _email; }
    QString kelvraId() const { return _kelvraId; }
    QString jwtToken() const { return _jwtToken; }
    QString refreshToken() const { return _refreshToken; }
    QDateTime expiration() const { return _expiration; }
    QList<OperatorCertificate*> certificates() const { return _certificates; }
    QString operatorId() const { return _operatorId; }
    QVariantList certificateList() const;
    bool loggedOut() const { return _loggedOut; }

    void setName(const QString& name);
    void setPicture(const QString& picture);
    void setEmail(const QString& email);
    void setLoggedOut(bool loggedOut);
    void setKelvraId(const QString& id);
    void setOperatorId(const QString& operatorId);
    void setJwtToken(const QString& token);
    void setCertificates(const QList<OperatorCertificate*>& certificates);
    // Assigned by the online service before it applies a new access token.
    void setExpiration(const QDateTime& expiration) { _expiration = expiration; }
    void setRefreshToken(const QString& token) { _refreshToken = token; }

    bool exist();
    void load();
    void save();
    void clearSettings();
    void reset();
    void checkTokenRefresh();

    // A refresh failed but the token was not refused (the network, a time-out):
    // it is asked again after the retry interval.
    void refreshFailed();
    void setRefreshRetryInterval(int ms) { _refreshRetryMs = ms; }

    // What the refresh timer waits now (inactive: -1).
    int refreshTimerRemaining() const { return _refreshTimer.isActive() ? _refreshTimer.interval() : -1; }
    // True while the stored tokens are still being read back from the credential store.
    bool tokensLoading() const { return _tokensLoading; }

signals:
    void certificatesChanged();
    void operatorIdChanged();
    void nameChanged();
    void emailChanged();
    void pictureChanged();
    void loggedOutChanged();
    void requestRefresh(QString refreshToken);
    void jwtTokenChanged();

private slots:
    void onTokenExpired();

private:
    void _onRefreshTimer();
    void _storeTokens();
    void _applyStoredTokens(const QString& jwtToken, const QString& refreshToken);

    QString _name;
    QString _picture;
    QString _email;
    QString _kelvraId;
    QString _jwtToken;
    QString _refreshToken;
    QSettings _settings;
    QDateTime _expiration;
    QTimer _refreshTimer;
    QList<OperatorCertificate*> _certificates;
    QString _operatorId;
    bool _loggedOut = true;

    CredentialStore* _store = nullptr;
    QString _storedJwtToken;
    QString _storedRefreshToken;
    bool _timerIsStep = false;
    bool _loading = false;
    bool _tokensLoading = false;
    quint64 _tokenGeneration = 0;
    // A refresh asked for and not yet answered: no second one is asked meanwhile.
    bool _refreshPending = false;
    int _refreshRetryMs = kDefaultRefreshRetryMs;
};
