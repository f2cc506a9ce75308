#pragma once

// The TLS twin of LoopbackHttpServer: an HTTPS/1.1 server on a loopback address that
// serves a certificate and key given by the test (made with the openssl tool), records
// every request and answers it with the handler's response (status, headers, body).
// A vehicle's companion computer serves its REST API this way on port 443.

#include "LoopbackHttpServer.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslSocket>

class LoopbackHttpsServer : public QTcpServer
{
    Q_OBJECT

public:
    using Request = LoopbackHttpServer::Request;
    using Response = LoopbackHttpServer::Response;
    using Handler = LoopbackHttpServer::Handler;

    LoopbackHttpsServer(const QSslCertificate& certificate, const QSslKey& key, Handler handler,
                        const QHostAddress& address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0,
                        QObject* parent = nullptr)
        : QTcpServer(parent), _certificate(certificate), _key(key), _handler(std::move(handler))
    {
        listen(address, port);
    }

    void setHandler(Handler handler) { _handler = std::move(handler); }
    void setCertificate(const QSslCertificate& certificate, const QSslKey& key)
    {
        _certificate = certificate;
        _key = key;
    }

    QList<Request> requests;

    // A self-signed certificate and key for the common name, made by the openssl tool
    // in the folder; false when the tool is missing or failed.
    static bool makeCertificate(const QString& folder, const QString& name, QSslCertificate* certificate, QSslKey* key)
    {
        const QString keyPath = folder + QStringLiteral("/") + name + QStringLiteral("-key.pem");
        const QString certPath = folder + QStringLiteral("/") + name + QStringLiteral("-cert.pem");
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                                   QStringLiteral("/CN=%1").arg(name), "-keyout", keyPath, "-out", certPath });
        if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
            return false;
        }
        QFile certFile(certPath);
        QFile keyFile(keyPath);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            return false;
        }
        *certificate = QSslCertificate(&certFile, QSsl::Pem);
        *key = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem);
        return !certificate->isNull() && !key->isNull();
    }

signals:
    void requestReceived();

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(_certificate);
        socket->setPrivateKey(_key);
        connect(socket, &QSslSocket::readyRead, this, [this, socket]() { _read(socket); });
        connect(socket, &QSslSocket::disconnected, this, [this, socket]() { _buffers.remove(socket); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // A client that refuses the certificate drops the connection; nothing to answer.
        connect(socket, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), socket, [](const QList<QSslError>&) {});
        socket->startServerEncryption();
    }

private:
    void _read(QSslSocket* socket)
    {
        QByteArray& buffer = _buffers[socket];
        buffer += socket->readAll();
        Request request;
        while (LoopbackHttpServer::takeRequest(buffer, &request)) {
            requests.append(request);
            emit requestReceived();
            const Response response = _handler(request);
            if (response.status < 0) {
                continue;
            }
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
            for (const auto& header : response.headers) {
                out += header.first + ": " + header.second + "\r\n";
            }
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n" + response.body;
            socket->write(out);
        }
    }

    QSslCertificate _certificate;
    QSslKey _key;
    Handler _handler;
    QHash<QSslSocket*, QByteArray> _buffers;
};
