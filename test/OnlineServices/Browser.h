#pragma once

// The system browser of the sign-in tests: it opens the login page the program
// hands it, follows the identity provider's redirect to the program's local
// listener and keeps the page the program answers there.

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

class TestBrowser : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;
    QByteArray landingPage;
    int landingStatus = 0;

    void open(const QUrl& url)
    {
        opened << url;
        QNetworkReply* reply = _network.get(QNetworkRequest(url));
        connect(reply, &QNetworkReply::finished, this, [this, reply]() {
            reply->deleteLater();
            const QUrl next = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            if (next.isEmpty()) {
                return;
            }
            QNetworkReply* landing = _network.get(QNetworkRequest(reply->url().resolved(next)));
            connect(landing, &QNetworkReply::finished, this, [this, landing]() {
                landing->deleteLater();
                landingStatus = landing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                landingPage = landing->readAll();
                emit landed();
            });
        });
    }

signals:
    void landed();

private:
    QNetworkAccessManager _network;
};
