#pragma once

#include <functional>
#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

// A small HTTP/1.1 server on 127.0.0.1 (port chosen by the system) standing in
// for a vehicle's app services or an outside endpoint. Each request is recorded
// and answered by the handler; a handler that returns a negative status never
// answers, one with a delay answers late.
class LoopbackHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    struct Response {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0;
        // Written as it stands instead of the answer above (a broken or endless
        // reply); the connection is closed after it when closeAfterRaw is set.
        QByteArray raw;
        bool closeAfterRaw = false;
        // After raw (the status line and headers), streamChunk is written every
        // streamIntervalMs until streamMaxBytes have gone or the client hangs up:
        // a body that never ends, or one that trickles.
        QByteArray streamChunk;
        int streamIntervalMs = 0;
        qint64 streamMaxBytes = 0;
    };

    using Handler = std::function<Response(const Request&)>;

    explicit LoopbackHttpServer(Handler handler, QObject* parent = nullptr) : QObject(parent), _handler(std::move(handler))
    {
        connect(&_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::_onNewConnection);
        _server.listen(QHostAddress::LocalHost, 0);
    }

    // On a given loopback address and port, as a vehicle's companion computer
    // serves its apps on port 80 (tests doing this run in a network namespace).
    LoopbackHttpServer(Handler handler, const QHostAddress& address, quint16 port, QObject* parent = nullptr)
        : QObject(parent), _handler(std::move(handler))
    {
        connect(&_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::_onNewConnection);
        _server.listen(address, port);
    }

    Handler handler() const { return _handler; }
    void setHandler(Handler handler) { _handler = std::move(handler); }

    bool isListening() const { return _server.isListening(); }
    quint16 port() const { return _server.serverPort(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    QString url(const QString& path) const { return QStringLiteral("http://%1%2").arg(address(), path); }

    QList<Request> requests;

signals:
    void requestReceived();

private:
    void _onNewConnection()
    {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { _onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

public:
    // Takes one whole request (head and body) off the front of what a connection has
    // received; false while it is not all there yet.
    static bool takeRequest(QByteArray& buffer, Request* request)
    {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return false;
        }
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Request taken;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        taken.method = requestLine.value(0);
        taken.path = requestLine.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0) {
                taken.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
        }
        const int length = taken.headers.value("content-length", "0").toInt();
        if (buffer.size() < headerEnd + 4 + length) {
            return false;
        }
        taken.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        *request = taken;
        return true;
    }

private:
    void _onReadyRead(QTcpSocket* socket)
    {
        QByteArray& buffer = _buffers[socket];
        buffer += socket->readAll();
        Request request;
        while (takeRequest(buffer, &request)) {

            requests.append(request);
            emit requestReceived();

            const Response response = _handler(request);
            if (response.status < 0) {
                continue; // never answers
            }
            QPointer<QTcpSocket> guarded(socket);
            auto send = [guarded, response]() {
                if (!guarded) {
                    return;
                }
                if (!response.streamChunk.isEmpty()) {
                    guarded->write(response.raw);
                    auto* timer = new QTimer(guarded);
                    auto sent = std::make_shared<qint64>(0);
                    QObject::connect(timer, &QTimer::timeout, guarded, [guarded, timer, sent, response]() {
                        // Only as fast as the client reads: the server does not buffer without end.
                        if (!guarded || guarded->bytesToWrite() > 4 * response.streamChunk.size() + 65536) {
                            return;
                        }
                        guarded->write(response.streamChunk);
                        *sent += response.streamChunk.size();
                        if (*sent >= response.streamMaxBytes) {
                            timer->stop();
                            guarded->disconnectFromHost();
                        }
                    });
                    timer->start(response.streamIntervalMs);
                    return;
                }
                if (!response.raw.isEmpty()) {
                    guarded->write(response.raw);
                    if (response.closeAfterRaw) {
                        guarded->disconnectFromHost();
                    }
                    return;
                }
                QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
                for (const auto& header : response.headers) {
                    out += header.first + ": " + header.second + "\r\n";
                }
                out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n" + response.body;
                guarded->write(out);
            };
            if (response.delayMs > 0) {
                QTimer::singleShot(response.delayMs, this, send);
            } else {
                send();
            }
        }
    }

    QTcpServer _server;
    Handler _handler;
    QMap<QTcpSocket*, QByteArray> _buffers;
};
