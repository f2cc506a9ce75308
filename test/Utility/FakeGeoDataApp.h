/*
 * Plays the server side of the geo-data interface for tests. A request goes through _answer() to
 * _handle(), which asks `fault` first and then picks a branch by path and method; `rewrite` may
 * still replace the answer at the end. An announcement opens an entry in `pending`, batches fill
 * it, and _refreshRecord() turns it into the record that the dataset list returns. An announcement
 * must therefore come before its batches, or they get a 404. Both servers share this handler and
 * state, but each keeps its own list of requests.
 */
#pragma once

#include "LoopbackHttpServer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>

#include <functional>
#include <memory>
#include <optional>

// The vehicle computer's geo-data app (and the app manager that lists it) on a
// loopback HTTP server: it keeps MBTiles datasets and DTED tiles, takes tile-set
// announcements and batch uploads (the multipart body is checked here, on the
// server's side) and answers which batches it still misses. Tests script faults
// through `fault`, which may answer any request in place of the app (bad status,
// malformed JSON, a delay, no answer). Batch uploads may come in on a second
// address (`listenForUploads`), as they do from the operator's upload address.
class FakeGeoDataApp : public QObject
{
public:
    using Request = LoopbackHttpServer::Request;
    using Response = LoopbackHttpServer::Response;

    // _handle() strips this before choosing a branch and requestsTo() adds it before matching; the
    // paths kept in the request lists and in `uploads` still include it.
    static constexpr const char* kBase = "/apps/duv.tarvexon.geo-data-app/api";

    // What parseMultipart() could read from one body. When wellFormed is false the other fields
    // may be empty or partly filled, so check it first.
    struct Upload {
        QByteArray path;
        QString uidField;       // body of the form field "uid"
        QString fileName;       // filename of the form field "file"
        QByteArray contentType; // content type of the form field "file"
        QByteArray bytes;
        bool wellFormed = false; // both fields present, in order, with their headers
    };

    // Progress of one announced dataset. Batches count from 0, and a batch sent twice counts once
    // because received is a set. The entry stays after the last batch and goes when the dataset is
    // deleted.
    struct Pending {
        QJsonObject description;
        int totalChunks = 0;
        QSet<int> received;
    };

    // The handler keeps a pointer to this object, which holds because a QObject can be neither
    // copied nor moved and the server belongs to it. A failure to listen is not reported here; ask
    // isListening().
    explicit FakeGeoDataApp(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0)
        : _server(std::make_unique<LoopbackHttpServer>([this](const Request& r) { return _answer(r); }, address, port))
    {
    }

    bool isListening() const { return _server->isListening(); }
    QString address() const { return _server->address(); }
    quint16 port() const { return _server->port(); }
    QList<Request>& requests() { return _server->requests; }
    LoopbackHttpServer& server() { return *_server; }

    // Uses the same handler as the control address, so batches sent here count towards the same
    // datasets. A second call drops the earlier server with its request list, but the new one is
    // started while the old one still exists.
    bool listenForUploads(const QHostAddress& address, quint16 port)
    {
        _uploadServer = std::make_unique<LoopbackHttpServer>([this](const Request& r) { return _answer(r); }, address, port);
        return _uploadServer->isListening();
    }
    // Valid once listenForUploads() has been called, as is uploadPort(); before that there is no
    // server to ask.
    QList<Request>& uploadRequests() { return _uploadServer->requests; }
    quint16 uploadPort() const { return _uploadServer->port(); }

    // Requests whose path (after the app's base) starts with prefix, on the control address.
    QList<Request> requestsTo(const QByteArray& method, const QByteArray& prefix) const
    {
        QList<Request> found;
        for (const Request& r : _server->requests) {
            // The path is matched by its beginning, so "/imagery/mbtiles" with POST also finds
            // announcements under "/imagery/mbtiles/initiate" and batch uploads.
            if (r.method == method && r.path.startsWith(QByteArray(kBase) + prefix)) {
                found.append(r);
            }
        }
        return found;
    }

    // Replaces a record with the same uid. It does not announce the dataset, so a batch for it is
    // still refused until an announcement comes in.
    void addDataset(const QJsonObject& record) { datasets.insert(record.value("uid").toString(), record); }

    // The app's status as the app manager reports it ("running", "exited", ...).
    QString appStatus = QStringLiteral("running");
    // Keyed by uid, so the app lists its datasets in uid order, not in the order they were added.
    QMap<QString, QJsonObject> datasets;
    // Tile codes as _handle() computes them: level * 1000000 + (lon + 180) * 1000 + (lat + 90).
    QSet<quint32> dtedTiles;
    // Sent as it stands for a "/missing-tiles" request; it is not worked out from dtedTiles, so a
    // test sets it.
    QJsonArray missingDtedTiles;
    QMap<QString, Pending> pending;
    // Accepted announcements in order of arrival, repeats included. Deleting datasets leaves this
    // list and `uploads` as they are.
    QList<QJsonObject> initiations;
    // Imagery batches and DTED tiles alike, including the malformed ones that were answered with
    // 400.
    QList<Upload> uploads;
    // Called first for every request; what it returns is sent instead of the app's answer.
    std::function<std::optional<Response>(const Request&)> fault;
    // Called with the app's answer once the app has handled the request; what it returns
    // is sent instead (an announcement or a batch is recorded all the same).
    std::function<std::optional<Response>(const Request&, const Response&)> rewrite;
    // Overrides the "missing_chunks" member of the answers to announcements and batches.
    std::function<QJsonValue(const QString& uid, const Pending&)> missingChunks;
    // Folder where received batch files are written as <uid>_<batch>.mbtiles (none: not written).
    QString storeFolder;

    // A dataset as the app lists it: a square of `size` degrees below and east of
    // (north, west), zooms 13 to 15; the sizes as given (numbers or decimal texts).
    static QJsonObject record(const QString& uid, const QString& name, const QJsonValue& current, const QJsonValue& total,
                              double north, double west, double size)
    {
        // With north 50, west 10 and size 0.5 the square reaches south to 49.5 and east to 10.5,
        // with its centre at 49.75, 10.25.
        const double south = north - size;
        const double east = west + size;
        return QJsonObject { { "uid", uid },           { "name", name },
                             { "format", "jpg" },      { "center_lat", (north + south) / 2 },
                             { "center_lon", (west + east) / 2 }, { "top_left_lat", north },
                             { "top_left_lon", west }, { "top_right_lat", north },
                             { "top_right_lon", east }, { "bot_left_lat", south },
                             { "bot_left_lon", west }, { "bot_right_lat", south },
                             { "bot_right_lon", east }, { "min_zoom", 13 },
                             { "max_zoom", 15 },       { "current_size_bytes", current },
                             { "total_size_bytes", total } };
    }

    static Response json(const QJsonValue& value, int status = 200)
    {
        Response response;
        response.status = status;
        // Whatever is not an array is sent as an object, so a bare number or text would go out as
        // {}.
        response.body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                        : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
        response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        return response;
    }

    // Cuts the body at the boundary, then reads the headers of each part. Each early return leaves
    // wellFormed false, which is how the caller learns that the body was not as expected.
    static Upload parseMultipart(const Request& request)
    {
        Upload upload;
        upload.path = request.path;
        const QByteArray type = request.headers.value("content-type");
        const int at = type.indexOf("boundary=");
        if (!type.startsWith("multipart/form-data") || at < 0) {
            return upload;
        }
        // Skips the 9 characters of "boundary=" and takes all that follows, so the boundary has to
        // be the last parameter of the header.
        QByteArray boundary = type.mid(at + 9).trimmed();
        if (boundary.startsWith('"') && boundary.endsWith('"')) {
            // The header may quote the boundary, but the delimiters in the body come without
            // quotes.
            boundary = boundary.mid(1, boundary.size() - 2);
        }
        const QByteArray delimiter = "--" + boundary;
        QList<QByteArray> parts;
        int from = request.body.indexOf(delimiter);
        while (from >= 0) {
            from += delimiter.size();
            // Two dashes right after the delimiter mark the end of the body.
            if (request.body.mid(from, 2) == "--") {
                break;
            }
            // The line break before a delimiter belongs to the delimiter, not to the part, so file
            // bytes that end in a line break of their own keep it. A body cut short has no further
            // delimiter and is returned as malformed.
            const int next = request.body.indexOf("\r\n" + delimiter, from);
            if (next < 0) {
                return upload;
            }
            // With from at 20 and next at 70, the part starts at 22 and has 48 bytes, up to and
            // including 69.
            parts.append(request.body.mid(from + 2, next - from - 2)); // after the line break
            // Steps over the line break onto the dashes of the delimiter, where the first search
            // also left from.
            from = next + 2;
        }
        bool uidSeen = false;
        bool fileSeen = false;
        for (const QByteArray& part : parts) {
            // The first blank line ends the headers. Later ones belong to the content, which may
            // be binary, and are left alone.
            const int end = part.indexOf("\r\n\r\n");
            if (end < 0) {
                return upload;
            }
            QMap<QByteArray, QByteArray> headers;
            // Lines end in CR LF; the split takes the LF and trimmed() the CR. Names are put in
            // lower case because header names may come in any case.
            for (const QByteArray& line : part.left(end).split('\n')) {
                const int colon = line.indexOf(':');
                if (colon > 0) {
                    headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
                }
            }
            const QByteArray disposition = headers.value("content-disposition");
            const QByteArray body = part.mid(end + 4);
            // A uid field that comes after the file falls through to the last branch and makes the
            // upload malformed: the order is part of the check.
            if (disposition == "form-data; name=\"uid\"" && !fileSeen) {
                upload.uidField = QString::fromUtf8(body);
                uidSeen = true;
            } else if (disposition.startsWith("form-data; name=\"file\"; filename=\"")) {
                // The text up to and including the quote before the file name is 34 characters
                // long; chopped(1) takes off the closing quote.
                upload.fileName = QString::fromUtf8(disposition.mid(34).chopped(1));
                upload.contentType = headers.value("content-type");
                upload.bytes = body;
                fileSeen = true;
            } else {
                return upload;
            }
        }
        // Imagery batches need both fields; a DTED tile is named by its path, so its file alone is
        // enough.
        upload.wellFormed = fileSeen && (uidSeen || !request.path.contains("/imagery/"));
        return upload;
    }

private:
    QJsonValue _missing(const QString& uid) const
    {
        // value() gives an empty entry for an unknown uid without adding one, so nothing is
        // missing then. With 4 chunks and batches 0 and 2 received, the answer is [1, 3].
        const Pending p = pending.value(uid);
        if (missingChunks) {
            return missingChunks(uid, p);
        }
        QJsonArray missing;
        for (int b = 0; b < p.totalChunks; ++b) {
            if (!p.received.contains(b)) {
                missing.append(b);
            }
        }
        return missing;
    }

    // Rebuilds the listed record from the announcement and the batches so far, so it has to run
    // after each change to the pending entry.
    void _refreshRecord(const QString& uid)
    {
        const Pending p = pending.value(uid);
        QJsonObject record = p.description;
        // The number of chunks belongs to the announcement and is not part of a listed dataset.
        record.remove("num_total_chunks");
        // The size is read as decimal text; a JSON number would give an empty string here and so a
        // total of 0.
        const quint64 total = p.description.value("total_size_bytes").toString().toULongLong();
        // Multiplies before dividing to keep the fraction: 1000 bytes with 3 of 4 batches in gives
        // 750. Without any chunks the dataset counts as complete, which also avoids a division by
        // zero.
        const quint64 current = p.totalChunks > 0 ? total * quint64(p.received.size()) / quint64(p.totalChunks) : total;
        record.insert("total_size_bytes", QString::number(total));
        record.insert("current_size_bytes", QString::number(current));
        datasets.insert(uid, record);
    }

    Response _answer(const Request& request)
    {
        // The request is handled before `rewrite` is asked, so the state has already changed even
        // when the answer is replaced.
        const Response response = _handle(request);
        if (rewrite) {
            if (std::optional<Response> replaced = rewrite(request, response)) {
                return *replaced;
            }
        }
        return response;
    }

    Response _handle(const Request& request)
    {
        if (fault) {
            if (std::optional<Response> scripted = fault(request)) {
                // Returning here skips everything below: a request answered by `fault` changes
                // neither datasets nor uploads.
                return *scripted;
            }
        }
        const QByteArray base(kBase);
        if (request.path.startsWith("/api/apps/v1.0/apps")) {
            // The path still carries its query, which is what tells the two listings apart. The
            // external one is empty; the other names this app with the status set by the test.
            if (request.path.contains("location=external")) {
                return json(QJsonArray());
            }
            QJsonObject entry { { "app-author", "duv.tarvexon" }, { "app-name", "geo-data-app" },
                                { "status", appStatus },       { "app-version", "2.1" },
                                { "settings", QJsonArray() } };
            return json(QJsonArray { entry });
        }
        if (!request.path.startsWith(base)) {
            return json(QJsonObject { { "error", "no such app" } }, 404);
        }
        const QString path = QString::fromUtf8(request.path.mid(base.size()));
        if (path == QLatin1String("/imagery/mbtiles") && request.method == "GET") {
            QJsonArray list;
            for (const QJsonObject& record : qAsConst(datasets)) {
                list.append(record);
            }
            return json(list);
        }
        if (path == QLatin1String("/imagery/mbtiles") && request.method == "DELETE") {
            datasets.clear();
            pending.clear();
            return json(QJsonObject { { "deleted", "all" } });
        }
        // Has to stand before the batch branch below, whose prefix also matches this path and
        // would take the announcement for an upload.
        if (path == QLatin1String("/imagery/mbtiles/initiate") && request.method == "POST") {
            const QJsonObject description = QJsonDocument::fromJson(request.body).object();
            if (request.headers.value("content-type") != "application/json" || !description.contains("uid")) {
                return json(QJsonObject { { "error", "bad description" } }, 400);
            }
            initiations.append(description);
            const QString uid = description.value("uid").toString();
            // Creates the entry if there is none. A repeated announcement keeps the batches
            // already received, so an upload can be resumed: with 0 and 1 of 4 in, the answer is
            // [2, 3].
            Pending& p = pending[uid];
            p.description = description;
            p.totalChunks = description.value("num_total_chunks").toInt();
            _refreshRecord(uid);
            return json(QJsonObject { { "missing_chunks", _missing(uid) } });
        }
        if (path.startsWith(QLatin1String("/imagery/mbtiles/")) && request.method == "DELETE") {
            // What follows the 17 characters of "/imagery/mbtiles/" may be several uids separated
            // by commas. Unknown ones are passed over and the answer stays 200.
            for (const QString& uid : path.mid(17).split(QLatin1Char(','))) {
                datasets.remove(uid);
                pending.remove(uid);
            }
            return json(QJsonObject { { "deleted", path.mid(17) } });
        }
        if (path.startsWith(QLatin1String("/imagery/mbtiles/")) && request.method == "POST") {
            Upload upload = parseMultipart(request);
            // Recorded before the checks, so a test can also look at an upload that is refused.
            uploads.append(upload);
            const QStringList parts = path.mid(17).split(QLatin1Char('/'));
            // The form field must repeat the end of the path, batch included: for
            // ".../mbtiles/abc/2" it has to read "abc/2".
            if (!upload.wellFormed || parts.size() != 2 || upload.uidField != path.mid(17)) {
                return json(QJsonObject { { "error", "malformed upload" } }, 400);
            }
            const QString uid = parts[0];
            if (!pending.contains(uid)) {
                return json(QJsonObject { { "error", "not initiated" } }, 404);
            }
            const int batch = parts[1].toInt();
            // The batch must be in the set before the record and the list of missing batches are
            // worked out below.
            pending[uid].received.insert(batch);
            if (!storeFolder.isEmpty()) {
                // Batch 2 of "abc" becomes abc_2.mbtiles, and a repeat overwrites it. The folder
                // must exist already; if the file cannot be opened, the batch still counts as
                // received.
                QFile file(QDir(storeFolder).filePath(QStringLiteral("%1_%2.mbtiles").arg(uid).arg(batch)));
                if (file.open(QIODevice::WriteOnly)) {
                    file.write(upload.bytes);
                }
            }
            _refreshRecord(uid);
            return json(QJsonObject { { "missing_chunks", _missing(uid) } });
        }
        if (path == QLatin1String("/terrain/dted") && request.method == "GET") {
            QJsonArray list;
            for (quint32 code : qAsConst(dtedTiles)) {
                // QJsonValue has no constructor for unsigned numbers, so the code needs a cast to
                // avoid an ambiguous call. The order of the list is not fixed, as it comes from a
                // set.
                list.append(static_cast<qint64>(code));
            }
            return json(list);
        }
        if (path == QLatin1String("/terrain/dted") && request.method == "DELETE") {
            dtedTiles.clear();
            return json(QJsonObject());
        }
        if (path.endsWith(QLatin1String("/missing-tiles")) && request.method == "GET") {
            return json(missingDtedTiles);
        }
        if (path.startsWith(QLatin1String("/terrain/dted/")) && (request.method == "POST" || request.method == "DELETE")) {
            // /terrain/dted/<level>/<e|w><lon>/<n|s><lat>
            const QStringList parts = path.mid(14).split(QLatin1Char('/'));
            // A longitude has a letter and three digits, a latitude a letter and two, as in "e011"
            // and "n48".
            if (parts.size() != 3 || parts[1].size() != 4 || parts[2].size() != 3) {
                return json(QJsonObject { { "error", "bad tile" } }, 400);
            }
            const int lon = parts[1].mid(1).toInt() * (parts[1].startsWith('w') ? -1 : 1);
            const int lat = parts[2].mid(1).toInt() * (parts[2].startsWith('s') ? -1 : 1);
            // The offsets keep both parts from going negative, so each fits its three digits:
            // level 2, e011, n48 gives 2000000 + 191000 + 138 = 2191138.
            const quint32 code = parts[0].toUInt() * 1000000u + quint32(lon + 180) * 1000u + quint32(lat + 90);
            if (request.method == "DELETE") {
                // Removing a tile that is not there changes nothing and is answered with 200 as
                // well.
                dtedTiles.remove(code);
            } else {
                Upload upload = parseMultipart(request);
                uploads.append(upload);
                if (!upload.wellFormed) {
                    return json(QJsonObject { { "error", "malformed upload" } }, 400);
                }
                dtedTiles.insert(code);
            }
            return json(QJsonObject());
        }
        // Reached by a known path with a method it does not take, too, so that also gives 404.
        return json(QJsonObject { { "error", "unknown path" } }, 404);
    }

    // Declared after the state that the handler uses. Members are destroyed in reverse order, so
    // both servers are gone before that state is.
    std::unique_ptr<LoopbackHttpServer> _server;
    std::unique_ptr<LoopbackHttpServer> _uploadServer;
};
