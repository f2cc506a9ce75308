#pragma once

#include <QtCore/QHash>
#include <QtCore/QStringList>

#include "../Utility/LoopbackHttpServer.h"

// A vehicle computer's Wi-Fi service ("/api/zuvede/wifi") on port 80 of a
// loopback address: each method and path answers what the test scripted (404
// until then), and every request is recorded. Port 80 needs a network
// namespace of the test's own.
class WifiFake
{
public:
    explicit WifiFake(const QString& address)
        : server([this](const LoopbackHttpServer::Request& r) { return answer(r); }, QHostAddress(address), 80)
    {
    }

    void set(const QByteArray& method, const QByteArray& path, int status, const QByteArray& body = QByteArray(),
             int delayMs = 0)
    {
        _answers[method + " /api/zuvede/wifi" + path] = { status, body, delayMs };
    }

    // The Wi-Fi service's requests; the vehicle computer's other services on the
    // same port (the task monitor, the device information) are left out.
    QStringList seen() const
    {
        QStringList list;
        for (const auto& r : server.requests) {
            if (r.path.startsWith("/api/zuvede/wifi")) {
                list << QString::fromLatin1(r.method + " " + r.path);
            }
        }
        return list;
    }

    LoopbackHttpServer server;

private:
    struct Answer { int status = 404; QByteArray body; int delayMs = 0; };

    LoopbackHttpServer::Response answer(const LoopbackHttpServer::Request& request)
    {
        const Answer a = _answers.value(request.method + " " + request.path);
        LoopbackHttpServer::Response response;
        response.status = a.status;
        response.body = a.body;
        response.delayMs = a.delayMs;
        return response;
    }

    QHash<QByteArray, Answer> _answers;
};
