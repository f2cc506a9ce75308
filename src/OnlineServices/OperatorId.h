#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSharedPointer>
#include "Utility/OrvNetworkAccess.h"

#include <functional>

#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(OperatorIdLog)

class OperatorCertificate;
class QNetworkReply;

// The signed-in operator's id and certificates, fetched from the cloud with the
// user's access token.
class OperatorId : public QObject
{
    Q_OBJECT

public:
    using TokenSource = std::function<QString()>;

    explicit OperatorId(QObject* parent = nullptr);

    // Where the access token comes from (the online service's user); no source
    // gives an empty token.
    void setTokenSource(TokenSource source) { _tokenSource = std::move(source); }

    void requestOperatorId();
    void requestCertificates();

signals:
    void operatorIdChanged(QString operatorId);
    void certificatesChanged(QList<OperatorCertificate*> certificates);

private slots:
    void _handlerOperatorIdRequest();
    void _handlerCertificatesdRequest();

private:
    QString _getToken() const;
    bool verifyReplyStatus(const QSharedPointer<QNetworkReply>& reply);
    void _parserRemoteIds(const QByteArray& body);
    void _parserCertificates(const QByteArray& body);
    QSharedPointer<QNetworkReply> _get(const char* path);

    OrvNetworkAccess _networkAccessManager;
    QSharedPointer<QNetworkReply> _operatorIdReply;
    QSharedPointer<QNetworkReply> _certificatesReply;
    TokenSource _tokenSource;
};
