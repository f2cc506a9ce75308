#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include "CloudSession.h"
#include "LoopbackHttpServer.h"
#include "VehicleInfo.h"

// What the log uploader's tests share: the station's sign-in as the online service
// gives it, and the cloud's upload service as a loopback HTTP server whose requests
// are read back as multipart bodies.
namespace logupload {

// A token and the connectivity the uploader reads.
class SignedInSession : public CloudSession
{
    Q_OBJECT
    Q_PROPERTY(bool internetConnection READ internetConnection NOTIFY internetConnectionChanged)

public:
    QString jwtToken() const override { return token; }
    VehicleInfo currentVehicle() const override { return VehicleInfo(); }
    bool internetConnection() const { return online; }

    void signIn(const QString& value)
    {
        token = value;
        emit jwtTokenChanged();
    }
    void setOnline(bool value)
    {
        online = value;
        emit internetConnectionChanged(value);
    }

    QString token = QStringLiteral("token-1");
    bool online = true;

signals:
    void internetConnectionChanged(bool connected);
};

struct Part {
    QByteArray disposition;
    QByteArray body;
};

// The parts of a multipart body, by the boundary of its content type.
inline QList<Part> multipartParts(const LoopbackHttpServer::Request& request)
{
    const QByteArray type = request.headers.value("content-type");
    const int at = type.indexOf("boundary=");
    if (at < 0) {
        return {};
    }
    QByteArray boundary = type.mid(at + 9);
    if (boundary.startsWith('"')) {
        boundary = boundary.mid(1, boundary.size() - 2);
    }
    const QByteArray delimiter = "--" + boundary;
    QList<Part> parts;
    int pos = request.body.indexOf(delimiter);
    while (pos >= 0) {
        const int start = pos + delimiter.size();
        if (request.body.mid(start, 2) == "--") {
            break;
        }
        const int next = request.body.indexOf("\r\n" + delimiter, start);
        if (next < 0) {
            break;
        }
        const QByteArray chunk = request.body.mid(start + 2, next - start - 2);
        const int headerEnd = chunk.indexOf("\r\n\r\n");
        Part part;
        for (const QByteArray& line : chunk.left(headerEnd).split('\n')) {
            if (line.trimmed().toLower().startsWith("content-disposition:")) {
                part.disposition = line.trimmed().mid(20).trimmed();
            }
        }
        part.body = chunk.mid(headerEnd + 4);
        parts << part;
        pos = next + 2;
    }
    return parts;
}

// The cloud's answer to an upload it stored.
inline LoopbackHttpServer::Response created(const QByteArray& body = "{\"id\":\"log-1\"}", int delayMs = 0)
{
    LoopbackHttpServer::Response response;
    response.status = 201;
    response.body = body;
    response.delayMs = delayMs;
    return response;
}

} // namespace logupload
