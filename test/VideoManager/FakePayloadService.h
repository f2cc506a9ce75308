/*
 * Answers HTTP requests from within the test's own event loop: each accepted socket feeds _serve,
 * which gathers bytes per socket until a request is whole, records it and writes the answer set
 * for its path. Tests fill answers before the client asks and read requests afterwards. The system
 * picks the port, so clients must get it from port().
 */
#pragma once

// A payload manager service on 127.0.0.1 for the tests.

#include <QHash>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>


// A payload manager service on 127.0.0.1: canned answers by path, every request kept.
class FakeService : public QObject
{
public:
    struct Answer
    {
        int code = 200;
        QByteArray body;
        bool silent = false;   // never answers
    };

    FakeService()
    {
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { _serve(socket); });
            }
        });
    }

    quint16 port() const { return _server.serverPort(); }
    QMap<QString, Answer> answers;
    QStringList requests;   // "METHOD path body"

private:
    void _serve(QTcpSocket* socket)
    {
        QByteArray& buffer = _buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        int length = 0;
        for (const QByteArray& line : lines) {
            if (line.toLower().startsWith("content-length:")) {
                length = line.mid(15).trimmed().toInt();
            }
        }
        // A request is whole at the header's end plus 4 bytes for the blank line plus the body:
        // with end 50 and length 10 that is 64 bytes. With fewer, the next readyRead continues.
        if (buffer.size() < end + 4 + length) {
            return;
        }
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        const QString path = QString::fromLatin1(first.value(1));
        requests << QString("%1 %2 %3").arg(QString::fromLatin1(first.value(0)), path,
                                             QString::fromUtf8(buffer.mid(end + 4, length)).simplified());
        buffer.clear();
        // A path without an entry gets a default Answer, which is code 200 with an empty body.
        const Answer answer = answers.value(path);
        if (answer.silent) {
            return;
        }
        socket->write(QString("HTTP/1.1 %1 X\r\nContent-Length: %2\r\nContent-Type: application/json\r\n\r\n")
                          .arg(answer.code)
                          .arg(answer.body.size())
                          .toLatin1() +
                      answer.body);
    }

    QTcpServer _server;
    QHash<QTcpSocket*, QByteArray> _buffers;
};
