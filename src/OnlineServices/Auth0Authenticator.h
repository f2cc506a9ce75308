#pragma once

#include "Authenticator.h"

#include <QtNetworkAuth/QOAuth2AuthorizationCodeFlow>
#include <QtNetworkAuth/QOAuthHttpServerReplyHandler>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// The local listener of the browser's redirect after the login; it names the
// redirect address with the host name "localhost" as registered at the login
// service.
class MyAuthHttpServerReplyHandler : public QOAuthHttpServerReplyHandler
{
    Q_OBJECT

public:
    using QOAuthHttpServerReplyHandler::QOAuthHttpServerReplyHandler;
    QString callback() const override;
};

// The cloud login through the OAuth 2 authorisation-code flow of an Auth0 login
// service, in the system browser, with a proof key (S256) bound to each login.
class Auth0Authenticator : public Authenticator
{
    Q_OBJECT

public:
    using BrowserOpener = std::function<void(const QUrl&)>;

    static constexpr quint16 kRedirectPort = 58728;
    // A token or refresh request that has not finished by then fails.
    static constexpr int kTokenRequestTimeoutMs = 20000;

    Auth0Authenticator(const QString& domain, BrowserOpener openUrl, QObject* parent = nullptr);
    Auth0Authenticator(const QString& clientId, const QString& domain, BrowserOpener openUrl,
                       QObject* parent = nullptr);
    ~Auth0Authenticator() override;

    bool isPermanent() const { return _permanent; }
    void setPermanent(bool permanent) { _permanent = permanent; }

    // False when port 58728 could not be taken: a login then fails at once with a message.
    bool isListening() const;

    // Token requests of the flow go through this manager (tests trust their own
    // certificate authority on it).
    QNetworkAccessManager* networkAccessManager() const;

    static QString listenFailedMessage();

public slots:
    void logIn() override;
    void logOut() override;
    void refresh(const QString& refreshToken) override;

private slots:
    void onTokensReceived(const QVariantMap& tokens);
    void onRequestFailed(QAbstractOAuth::Error error);
    void onRequestStatusChanged(QAbstractOAuth::Status status);

private:
    class Flow : public QOAuth2AuthorizationCodeFlow
    {
    public:
        using QOAuth2AuthorizationCodeFlow::QOAuth2AuthorizationCodeFlow;
        void setFlowStatus(Status status) { setStatus(status); }
    };

    void authFinished();
    void _modifyParameters(QAbstractOAuth::Stage stage, QVariantMap* parameters);
    void _onNetworkReplyFinished(QNetworkReply* reply);
    void _fail(QAbstractOAuth::Error error, bool tokenRefused);

    Flow _oauth2;
    BrowserOpener _openUrl;
    bool _permanent = true;
    QString _idToken;
    bool _refreshing = false;
    MyAuthHttpServerReplyHandler* _replyHandler = nullptr;
    QNetworkAccessManager* _networkAccessManager = nullptr;
    QByteArray _codeVerifier;
    // A login or refresh under way that has not been reported yet.
    bool _requestOpen = false;
};
