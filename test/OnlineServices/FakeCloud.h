/*
 * Serves sign-in and REST answers over TLS so that a client can run its whole login against the
 * local machine. TlsServer gathers the bytes of each connection into a request, passes it to
 * FakeCloud's handler and writes the answer back. The handler keeps the challenge and code from
 * the authorize step for the token step, and the tokens issued there for the later REST and
 * refresh checks. The public fields set the answers beforehand and hold what arrived for a test to
 * inspect. A client has to trust the certificate before it connects.
 */
#pragma once

// The cloud's sign-in service and REST API as one HTTPS server on 127.0.0.1: the
// identity provider's "/authorize" (answered with the redirect to the program's
// listener) and "/oauth/token" (unsigned JWTs, the proof key checked), and the
// users' remote ids and certificates, which want the latest access token. The
// certificate is made for 127.0.0.1 by the openssl tool; trust() makes the
// process's TLS trust it.

#include "LoopbackHttpServer.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpServer>

namespace fakecloud {

// JWT parts and the proof key both use this form without padding. A SHA-256 digest of 32 bytes
// becomes 43 characters, not 44, and a padded one would not compare equal.
inline QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// An unsigned token with these claims (the "none" algorithm, empty signature).
inline QString unsignedJwt(const QJsonObject& claims, const QByteArray& signature = QByteArray())
{
    const QByteArray header = QJsonDocument(QJsonObject{ { "alg", "none" }, { "typ", "JWT" } }).toJson(QJsonDocument::Compact);
    // With the default signature the token ends in a dot, "header.claims.", so it still splits
    // into three parts. A signature passed in is appended as it is, not encoded.
    return QString::fromLatin1(base64Url(header) + '.' +
                               base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + '.' + signature);
}

// A certificate and key for 127.0.0.1, made once per process.
struct Credentials {
    QSslCertificate certificate;
    QSslKey key;
    // Turns true only when both the certificate and the key could be read.
    bool ok = false;
};

// The first call runs openssl and can block for up to 30 seconds; later calls return the same
// object. A failure is kept as well, with ok false, and is not tried again in this process.
inline const Credentials& credentials()
{
    static Credentials made = []() {
        Credentials c;
        // Removed when the lambda returns; by then certificate and key have been read into memory.
        QTemporaryDir dir;
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                        "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", dir.filePath("key.pem"),
                        "-out", dir.filePath("cert.pem") });
        // Also false when the program could not be started, so a machine without openssl ends
        // here.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            return c;
        }
        QFile certFile(dir.filePath("cert.pem"));
        QFile keyFile(dir.filePath("key.pem"));
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            return c;
        }
        c.certificate = QSslCertificate(&certFile, QSsl::Pem);
        // The algorithm has to match the "rsa:2048" asked for above.
        c.key = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem);
        c.ok = !c.certificate.isNull() && !c.key.isNull();
        return c;
    }();
    return made;
}

// Adds the fake's certificate to the trust of every later TLS connection.
inline void trust()
{
    // This is a copy; the added certificate takes effect only once it is set as the default.
    // Sockets that already exist keep their own configuration.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(credentials().certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

// Handles one request per connection: read it whole, call the handler, answer, close.
class TlsServer : public QTcpServer
{
    Q_OBJECT

public:
    using Handler = LoopbackHttpServer::Handler;

    explicit TlsServer(Handler handler, QObject* parent = nullptr) : QTcpServer(parent), _handler(std::move(handler))
    {
        // Port 0 lets the system pick a free one, so several servers can run side by side. A
        // failure shows in isListening().
        listen(QHostAddress::LocalHost, 0);
    }

    // A client that connects and is never answered (a token endpoint that hangs).
    bool silent = false;

protected:
    // Replaces the base class's plain socket with a TLS one. The socket is not queued as a pending
    // connection; the signals connected here drive it from then on.
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Certificate and key must be in place before startServerEncryption(), which begins the
        // handshake with them.
        socket->setLocalCertificate(credentials().certificate);
        socket->setPrivateKey(credentials().key);
        connect(socket, &QSslSocket::readyRead, this, [this, socket]() { _read(socket); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    // Can run several times for one request, since the data may arrive in pieces. The handler is
    // called only when headers and body are complete.
    void _read(QSslSocket* socket)
    {
        QByteArray& buffer = _buffers[socket];
        buffer += socket->readAll();
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        LoopbackHttpServer::Request request;
        // Trimming drops the "\r" that splitting at "\n" leaves. value() gives an empty string for
        // an absent part, so a malformed line ends as an unknown path.
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0) {
                // Names are stored in lower case, and lookups must use that form, as
                // "content-length" does below. Cutting at the first colon keeps values with a port
                // whole.
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
        }
        const int length = request.headers.value("content-length", "0").toInt();
        // The 4 is the blank line's "\r\n\r\n". With headerEnd at 100 and a length of 20, the
        // request is complete at 124 bytes.
        if (buffer.size() < headerEnd + 4 + length) {
            return;
        }
        request.body = buffer.mid(headerEnd + 4, length);
        // The reference into the hash is dead after this line, so the body has to be copied out
        // first.
        _buffers.remove(socket);
        const LoopbackHttpServer::Response response = _handler(request);
        if (response.status < 0) {
            // The connection stays open and idle until the client gives up, which lets a test
            // exercise its timeout.
            return; // never answered
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Answer\r\n";
        for (const auto& header : response.headers) {
            out += header.first + ": " + header.second + "\r\n";
        }
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
        out += response.body;
        socket->write(out);
        // Closes only after the pending bytes have been written, so the answer is not cut off.
        socket->disconnectFromHost();
    }

    Handler _handler;
    // What each connection has sent so far, until its request is complete.
    QHash<QSslSocket*, QByteArray> _buffers;
};

// The identity provider and the users' REST API.
class FakeCloud : public QObject
{
    Q_OBJECT

public:
    // How a refresh is met: Grant checks the refresh token and issues a new pair, Refuse answers
    // 403 with "invalid_grant", Fail answers 503, and Hang leaves the client waiting.
    enum class RefreshAnswer { Grant, Refuse, Fail, Hang };

    static constexpr const char* kUserId = "auth0|pilot-7";

    // The server listens from construction on, but the handler runs only from the event loop, when
    // the members declared after the server are initialised too.
    FakeCloud() : _server([this](const LoopbackHttpServer::Request& request) { return _answer(request); }) {}

    bool isListening() const { return _server.isListening(); }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(_server.serverPort()); }
    QString apiBaseUrl() const { return QStringLiteral("https://%1/api").arg(host()); }

    // The claim that names the user in the access token.
    QString userIdClaim = QStringLiteral("https://app.kelvra.invalid/user_id");
    int expiresIn = 3600;
    bool giveIdToken = true;
    // Hands out "not-a-token", which has no JWT parts to decode. The issue counter stays put
    // meanwhile, so the refresh token keeps its number.
    bool giveBadAccessToken = false;
    RefreshAnswer refreshAnswer = RefreshAnswer::Grant;
    QJsonArray remoteIds{ QJsonObject{ { "type", "serial_number" }, { "identifier", "SN-1" } },
                          QJsonObject{ { "type", "operator_id" }, { "identifier", "FIN87astrdge12k8" } } };
    // The entries differ in shape on purpose of coverage: the second has no file id or expiration,
    // and its type is a number instead of text.
    QJsonArray certificates{
        QJsonObject{ { "id", "c1" }, { "name", "Drone insurance" }, { "fileId", "f-1" }, { "token", "dl-token-1" },
                     { "expiration", "2027-01-31T00:00:00.000Z" }, { "type", "insurance" } },
        QJsonObject{ { "id", "c2" }, { "name", "A2 licence" }, { "token", "dl-token-2" }, { "type", 2 } },
    };

    // What the program sent.
    QUrlQuery authorizeQuery;
    QList<QUrlQuery> tokenForms;
    // Filled before the token is checked, so refused requests are listed too. Entries share their
    // index with restPaths.
    QList<QByteArray> restAuthorizations;
    QStringList restPaths;
    // The maintenance reports the program sent, and the status they are answered with.
    QList<QByteArray> maintenanceBodies;
    QStringList maintenancePaths;
    QList<QByteArray> maintenanceAuthorizations;
    int maintenanceStatus = 201;
    int accessTokensIssued = 0;
    QString currentAccessToken;
    QString currentRefreshToken;

    QString makeAccessToken()
    {
        // The counter goes into the claims, so two tokens for the same user still differ. Calling
        // this directly does not make the result the current token; _tokens() does that.
        ++accessTokensIssued;
        return unsignedJwt(QJsonObject{ { userIdClaim, kUserId }, { "n", accessTokensIssued } });
    }

private:
    LoopbackHttpServer::Response _answer(const LoopbackHttpServer::Request& request)
    {
        // The request path still carries the query; url.path() leaves it out for the comparisons
        // below.
        const QUrl url(QString::fromLatin1(request.path));
        LoopbackHttpServer::Response response;
        response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        if (url.path() == QLatin1String("/authorize")) {
            authorizeQuery = QUrlQuery(url);
            _challenge = authorizeQuery.queryItemValue(QStringLiteral("code_challenge"));
            // A new authorize request replaces the earlier code and challenge, so only the latest
            // sign-in can be completed.
            _code = QStringLiteral("code-%1").arg(++_codes);
            // The address arrives percent-encoded inside the query, "http%3A%2F%2F...", and must
            // be decoded fully to parse as a URL.
            QUrl redirect(authorizeQuery.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
            // Replaces the whole query of the redirect address. The state goes back unchanged so
            // that the client can match the answer to its request.
            redirect.setQuery(QUrlQuery{ { "code", _code },
                                         { "state", authorizeQuery.queryItemValue(QStringLiteral("state")) } });
            response.status = 302;
            response.headers = { qMakePair(QByteArray("Location"), redirect.toEncoded()) };
            return response;
        }
        if (url.path() == QLatin1String("/oauth/token")) {
            const QUrlQuery form(QString::fromUtf8(request.body));
            tokenForms.append(form);
            const QString grant = form.queryItemValue(QStringLiteral("grant_type"));
            if (grant == QLatin1String("authorization_code")) {
                const QByteArray verifier = form.queryItemValue(QStringLiteral("code_verifier")).toLatin1();
                // Repeats the client's own derivation: SHA-256 of the verifier, then base64url.
                // The result must equal the challenge sent to "/authorize" earlier.
                const QString proof = QString::fromLatin1(
                    base64Url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)));
                // An empty challenge is refused as well, so a sign-in that never sent one cannot
                // pass.
                if (form.queryItemValue(QStringLiteral("code")) != _code || proof != _challenge || _challenge.isEmpty()) {
                    response.status = 400;
                    response.body = R"({"error":"invalid_grant"})";
                    return response;
                }
                // A code works once: repeating the exchange with "code-1" gets "invalid_grant".
                _code.clear();
                return _tokens();
            }
            if (grant == QLatin1String("refresh_token")) {
                switch (refreshAnswer) {
                case RefreshAnswer::Grant:
                    // Each successful grant replaces the refresh token. After "refresh-1" has been
                    // traded for "refresh-2", sending "refresh-1" again gets 400.
                    if (form.queryItemValue(QStringLiteral("refresh_token")) != currentRefreshToken) {
                        response.status = 400;
                        response.body = R"({"error":"invalid_grant"})";
                        return response;
                    }
                    return _tokens();
                case RefreshAnswer::Refuse:
                    response.status = 403;
                    response.body = R"({"error":"invalid_grant","error_description":"Unknown or invalid refresh token."})";
                    return response;
                case RefreshAnswer::Fail:
                    response.status = 503;
                    response.body = R"({"error":"temporarily_unavailable"})";
                    return response;
                case RefreshAnswer::Hang:
                    // The negative status tells TlsServer::_read() to send nothing at all.
                    response.status = -1;
                    return response;
                }
            }
            response.status = 400;
            response.body = R"({"error":"unsupported_grant_type"})";
            return response;
        }
        if (url.path().startsWith(QLatin1String("/api/users/"))) {
            restPaths.append(url.path());
            restAuthorizations.append(request.headers.value("authorization"));
            // Compares with the latest token exactly, so one from before a refresh gets 401,
            // whatever its lifetime.
            if (request.headers.value("authorization") != "Bearer " + currentAccessToken.toUtf8()) {
                response.status = 401;
                return response;
            }
            // Any path under "/api/users/" that does not end in "remote-ids" receives the
            // certificates.
            const QJsonArray body = url.path().endsWith(QLatin1String("remote-ids")) ? remoteIds : certificates;
            response.body = QJsonDocument(body).toJson();
            return response;
        }
        if (url.path().startsWith(QLatin1String("/api/vehicles/"))
            && url.path().endsWith(QLatin1String("/maintenance/unscheduled-tasks"))) {
            maintenancePaths.append(url.path());
            // The token is recorded but not checked here; a test compares it itself. The answer's
            // status comes from maintenanceStatus, so a failure can be staged.
            maintenanceAuthorizations.append(request.headers.value("authorization"));
            maintenanceBodies.append(request.body);
            response.status = maintenanceStatus;
            response.body = "{}";
            return response;
        }
        response.status = 404;
        return response;
    }

    // Shared by the code exchange and the refresh; both make the new pair the only one accepted
    // from then on.
    LoopbackHttpServer::Response _tokens()
    {
        currentAccessToken = giveBadAccessToken ? QStringLiteral("not-a-token") : makeAccessToken();
        // Must follow makeAccessToken(), which raises the counter: the first sign-in gives
        // "refresh-1".
        currentRefreshToken = QStringLiteral("refresh-%1").arg(accessTokensIssued);
        QJsonObject body{ { "access_token", currentAccessToken },
                          { "refresh_token", currentRefreshToken },
                          { "token_type", "Bearer" },
                          { "expires_in", expiresIn } };
        if (giveIdToken) {
            // The name contains a non-ASCII letter, so a client that decodes the claims as
            // anything but UTF-8 shows it wrongly.
            body.insert("id_token", unsignedJwt(QJsonObject{ { "name", QString::fromUtf8("Jörg Pilot") },
                                                             { "email", "jorg@example.org" },
                                                             { "picture", "" } }));
        }
        LoopbackHttpServer::Response response;
        response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        response.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        return response;
    }

    TlsServer _server;
    QString _challenge;
    QString _code;
    int _codes = 0;
};

} // namespace fakecloud
