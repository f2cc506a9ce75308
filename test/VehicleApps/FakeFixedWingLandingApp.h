/*
 * Decrypted bytes collect per connection until one whole request, headers plus announced body, is
 * there; then it goes into `seen` and is answered from the public fields, which a test may change
 * between requests. All of this runs from the event loop, so a test must let events run before it
 * looks at `seen`. The constructor already starts to listen and reports no failure, so
 * isListening() has to be checked.
 */
#pragma once

// A loopback HTTPS stand-in for the vehicle's fixed-wing landing app: it answers the
// settings read with the document a test sets, accepts the settings write and the
// reload, and keeps every request it saw.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

class TlsAppServer : public QTcpServer
{
public:
    struct Seen { QByteArray method; QByteArray path; QByteArray contentType; QByteArray body; };

    // Port 0 lets the system pick a free port, which serverPort() then tells.
    TlsAppServer(const QSslCertificate& certificate, const QSslKey& key,
                 const QHostAddress& address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0)
        : _certificate(certificate), _key(key)
    {
        listen(address, port);
    }

    QList<Seen> seen;
    QByteArray settings;
    int settingsStatus = 200;
    int reloadStatus = 200;

protected:
    // Replaces the plain TCP socket of the base class with a TLS one. Certificate and key must be
    // set before the handshake starts. If the client breaks the handshake off, no decrypted data
    // arrives and `seen` stays empty.
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(_certificate);
        socket->setPrivateKey(_key);
        connect(socket, &QSslSocket::readyRead, this, [this, socket]() { _read(socket); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    void _read(QSslSocket* socket)
    {
        QByteArray& buffer = _buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        Seen request;
        request.method = lines.first().split(' ').value(0);
        request.path = lines.first().split(' ').value(1);
        int length = 0;
        for (const QByteArray& line : lines) {
            const QByteArray lower = line.trimmed().toLower();
            if (lower.startsWith("content-length:")) {
                length = lower.mid(15).trimmed().toInt();
            } else if (lower.startsWith("content-type:")) {
                request.contentType = line.trimmed().mid(13).trimmed();
            }
        }
        // TLS data can arrive in pieces, so an incomplete request stays buffered for the next
        // readyRead. With the blank line at 120 and a length of 50, 174 bytes are needed; without
        // a length header, 124 will do.
        if (buffer.size() < end + 4 + length) {
            return;
        }
        request.body = buffer.mid(end + 4, length);
        buffer.clear();
        seen << request;
        int status = 404;
        QByteArray body;
        if (request.path.endsWith("/reload")) {
            status = reloadStatus;
        } else if (request.path == "/api/apps/v1.0/apps/duv.tarvexon.fixedwing-landing") {
            // A write is answered 200 whatever settingsStatus says, and does not alter `settings`;
            // the posted body is found in `seen` only.
            status = request.method == "GET" ? settingsStatus : 200;
            body = request.method == "GET" ? settings : QByteArray();
        }
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nContent-Type: application/json\r\n\r\n" + body);
    }

    QSslCertificate _certificate;
    QSslKey _key;
    QHash<QSslSocket*, QByteArray> _buffers;
};
