/*
 * Carries a multipart upload over a socket of its own, so a large log goes from disk to network in
 * pieces. LogUploadAccessManager picks the way: a POST with a MultipartFileBody that canCarry
 * accepts becomes a StreamingPostReply, anything else goes to the base class. The reply builds the
 * request head, gives the body to a thread running send(), and publishes the outcome when that
 * thread ends. The two sides meet in Shared, which both keep alive by a shared pointer. send()
 * feeds what the server returns to AnswerParser, which finds the end of the answer.
 */
#include "LogUploadTransport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QRandomGenerator>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkProxyFactory>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpSocket>

#include <atomic>
#include <cstring>

namespace {
// The body goes to the connection in pieces of this size, and no more than
// kWriteAhead bytes wait in the socket's own buffer.
constexpr qint64 kPieceBytes = 256 * 1024;
constexpr qint64 kWriteAhead = 1024 * 1024;
// How often the sending thread looks whether the reply was aborted while it waits.
constexpr int kPollMs = 50;
// Connecting (with the name lookup) and the TLS handshake, each.
constexpr int kConnectMs = 120000;
// The answer's status line and headers, and its body when the reply sets no limit.
constexpr int kMaxHeaderBytes = 64 * 1024;
constexpr qint64 kDefaultMaxAnswerBytes = 8 * 1024 * 1024;
constexpr int kProgressMs = 100;
} // namespace

// The body is three stretches read as one: the fields and the file part's header in _prefix, the
// file, and the closing boundary in _suffix. The file's size is taken once here, because the total
// has to be announced before any of the body goes out; bytes appended to the log later are not
// sent.
MultipartFileBody::MultipartFileBody(const QList<Field>& fields, const QByteArray& fileDisposition, QFile* file,
                                     QObject* parent)
    : QIODevice(parent)
    , _file(file)
    , _fileSize(file ? file->size() : 0)
{
    // Sixteen random bytes give 32 hex digits, which makes it practically impossible for the
    // boundary to occur in the log's own bytes.
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    _boundary = QByteArrayLiteral("boundary_.oOo._")
                + QByteArray(reinterpret_cast<const char*>(random), sizeof(random)).toHex();
    for (const Field& field : fields) {
        // The empty line after the header ends it and starts the value. Dispositions are written
        // as given, so quoting them is up to the caller.
        _prefix += "--" + _boundary + "\r\nContent-Disposition: " + field.disposition + "\r\n\r\n" + field.body + "\r\n";
    }
    _prefix += "--" + _boundary + "\r\nContent-Disposition: " + fileDisposition + "\r\n\r\n";
    _suffix = "\r\n--" + _boundary + "--\r\n";
    if (_file) {
        // As a child, the file moves to the sending thread with the body and is closed and deleted
        // with it.
        _file->setParent(this);
    }
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

// The position just past the last byte is allowed. The base class's position and _readPos have to
// move together, since readData goes by _readPos.
bool MultipartFileBody::seek(qint64 pos)
{
    if (pos < 0 || pos > size() || !QIODevice::seek(pos)) {
        return false;
    }
    _readPos = pos;
    return true;
}

// Fills the buffer across the stretches, with at least one turn of the loop for each it touches.
// With a prefix of 300 bytes and a file of 1000, positions 0 to 299 come from _prefix, 300 to 1299
// from the file at 0 to 999, and those from 1300 on from _suffix.
qint64 MultipartFileBody::readData(char* data, qint64 maxSize)
{
    qint64 done = 0;
    while (done < maxSize && _readPos < size()) {
        const qint64 fileEnd = _prefix.size() + _fileSize;
        qint64 count = 0;
        if (_readPos < _prefix.size()) {
            count = qMin(maxSize - done, qint64(_prefix.size()) - _readPos);
            std::memcpy(data + done, _prefix.constData() + _readPos, size_t(count));
        } else if (_readPos < fileEnd) {
            const qint64 inFile = _readPos - _prefix.size();
            if (!_file || (_file->pos() != inFile && !_file->seek(inFile))) {
                // Bytes already copied are returned first; a next call that meets the problem with
                // nothing copied returns -1.
                return done > 0 ? done : -1;
            }
            // Capped at the announced size, so a log that has grown does not run into the closing
            // boundary.
            count = _file->read(data + done, qMin(maxSize - done, fileEnd - _readPos));
            if (count <= 0) {
                // The file got shorter than announced: the body can no longer be whole.
                setErrorString(_file->errorString());
                return done > 0 ? done : -1;
            }
        } else {
            count = qMin(maxSize - done, size() - _readPos);
            std::memcpy(data + done, _suffix.constData() + (_readPos - fileEnd), size_t(count));
        }
        done += count;
        _readPos += count;
    }
    return done;
}

// What the reply and its sending thread share. The sending thread fills the answer;
// the reply reads it once the thread has finished.
struct StreamingPostReply::Shared {
    // Raised by abort() and the reply's destructor. send() has to look at it between short waits,
    // as nothing else tells it to stop.
    std::atomic<bool> aborted{ false };
    std::atomic<qint64> sent{ 0 };

    // Set before the thread starts.
    QUrl url;
    QByteArray head;
    QSslConfiguration ssl;
    qint64 maxAnswerBytes = kDefaultMaxAnswerBytes;

    // Guards the members below, which carry the result across.
    QMutex mutex;
    NetworkError error = NoError;
    QString errorString;
    // Stays 0 when no final answer came, and the reply then gets no HTTP attributes.
    int status = 0;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

namespace {

QNetworkReply::NetworkError socketError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError:
        return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

// The error an HTTP status gives, as Qt's HTTP replies have it.
QNetworkReply::NetworkError statusError(int status)
{
    switch (status) {
    case 400:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        // Statuses not named above fall by range: 502 gives UnknownServerError, 422
        // UnknownContentError. Anything below 400 is no error, so a redirect such as 302 is not
        // followed here and the caller has to check the status itself.
        if (status >= 500) {
            return QNetworkReply::UnknownServerError;
        }
        return status >= 400 ? QNetworkReply::UnknownContentError : QNetworkReply::NoError;
    }
}

// Reads an HTTP/1.1 answer as it arrives.
class AnswerParser
{
public:
    enum Outcome { NeedMore, Complete, Malformed, TooLarge };

    explicit AnswerParser(qint64 maxBody) : _maxBody(maxBody) {}

    // Data may be cut at any byte: what cannot be used yet waits in _in for the next call.
    Outcome feed(const QByteArray& data)
    {
        _in += data;
        return _parse();
    }
    // The server closed the connection: an answer without framing ends here.
    Outcome closed()
    {
        if (_state == Body && _framing == UntilClose) {
            _body += _in;
            _in.clear();
            return _body.size() > _maxBody ? TooLarge : Complete;
        }
        // Otherwise the answer was cut short (or never came): the caller tells how the
        // connection ended.
        return _state == Done ? Complete : NeedMore;
    }

    // After an interim answer this holds a 1xx value, which is why send() passes on only 200 and
    // above.
    int status = 0;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray takeBody() { return std::move(_body); }

private:
    enum State { Head, Body, Done };
    // How the end of the body is known: by a byte count, by chunk sizes, or by the server closing
    // the connection.
    enum Framing { Length, Chunked, UntilClose };

    // Works through as much of _in as it can and keeps its place in _state, _framing and _left, so
    // the next call resumes where this one stopped.
    Outcome _parse()
    {
        while (_state == Head) {
            const int end = _in.indexOf("\r\n\r\n");
            if (end < 0) {
                return _in.size() > kMaxHeaderBytes ? Malformed : NeedMore;
            }
            const QList<QByteArray> lines = _in.left(end).split('\n');
            _in.remove(0, end + 4);
            const QByteArray statusLine = lines.value(0).trimmed();
            const int space = statusLine.indexOf(' ');
            if (!statusLine.startsWith("HTTP/1.") || space < 0) {
                return Malformed;
            }
            bool ok = false;
            // In "HTTP/1.1 201 Created" the space is at 8, the status is the three characters from
            // 9, and the reason starts at 13.
            status = statusLine.mid(space + 1, 3).toInt(&ok);
            if (!ok || status < 100 || status > 999) {
                return Malformed;
            }
            reason = statusLine.mid(space + 5).trimmed();
            if (status < 200) {
                continue; // an interim answer; the real one follows
            }
            headers.clear();
            _framing = UntilClose;
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const int colon = line.indexOf(':');
                if (colon <= 0) {
                    continue;
                }
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                bool merged = false;
                // A repeated header becomes one entry, its values joined by ", " in order of
                // arrival, under the name as first written.
                for (auto& header : headers) {
                    if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
                        header.second += ", " + value;
                        merged = true;
                    }
                }
                if (!merged) {
                    headers.append({ name, value });
                }
                const QByteArray lower = name.toLower();
                if (lower == "transfer-encoding" && value.toLower().contains("chunked")) {
                    _framing = Chunked;
                } else if (lower == "content-length" && _framing != Chunked) {
                    _left = value.toLongLong(&ok);
                    if (!ok || _left < 0) {
                        return Malformed;
                    }
                    _framing = Length;
                }
            }
            // These statuses have no body, whatever the headers say; waiting for one would stall
            // until the connection closes.
            if (status == 204 || status == 304) {
                _framing = Length;
                _left = 0;
            }
            if (_framing == Length && _left > _maxBody) {
                return TooLarge;
            }
            _state = Body;
        }
        if (_state == Body) {
            switch (_framing) {
            // A length of 0 completes at once. Bytes beyond the length stay in _in and are
            // ignored.
            case Length: {
                const qint64 take = qMin<qint64>(_left, _in.size());
                _body += _in.left(int(take));
                _in.remove(0, int(take));
                _left -= take;
                if (_left == 0) {
                    _state = Done;
                }
                break;
            }
            // _left tells what comes next: above 0 the data bytes still due, -2 the line end after
            // the data, 0 a size line or, after the last chunk, the trailers. For "5", "hello",
            // "0" and an empty line, each ended by CR LF, it goes 5, -2, 0; then the size 0 sets
            // _lastChunk and the empty line gives Done. Leaving the loop with the state still Body
            // means that more bytes are needed.
            case Chunked:
                for (;;) {
                    if (_left > 0) {
                        const qint64 take = qMin<qint64>(_left, _in.size());
                        _body += _in.left(int(take));
                        _in.remove(0, int(take));
                        _left -= take;
                        if (_left > 0) {
                            break;
                        }
                        _left = -2; // the line end after the data
                    }
                    if (_left == -2) {
                        if (_in.size() < 2) {
                            break;
                        }
                        if (!_in.startsWith("\r\n")) {
                            return Malformed;
                        }
                        _in.remove(0, 2);
                        _left = 0;
                    }
                    if (_lastChunk) {
                        // Trailers, if any, up to an empty line.
                        const int end = _in.startsWith("\r\n") ? 0 : _in.indexOf("\r\n\r\n");
                        if (end < 0) {
                            if (_in.size() > kMaxHeaderBytes) {
                                return Malformed;
                            }
                            break;
                        }
                        _state = Done;
                        break;
                    }
                    const int eol = _in.indexOf("\r\n");
                    if (eol < 0) {
                        if (_in.size() > 1024) {
                            return Malformed;
                        }
                        break;
                    }
                    bool ok = false;
                    // Sizes are hexadecimal and may carry an extension after a semicolon: "1a;x=y"
                    // gives 26.
                    const QByteArray sizeText = _in.left(eol).split(';').value(0).trimmed();
                    const qint64 chunk = sizeText.toLongLong(&ok, 16);
                    _in.remove(0, eol + 2);
                    if (!ok || chunk < 0) {
                        return Malformed;
                    }
                    if (chunk == 0) {
                        // _left is still 0, so the next turn goes on to the trailers.
                        _lastChunk = true;
                        continue;
                    }
                    _left = chunk;
                    if (_body.size() + chunk > _maxBody) {
                        return TooLarge;
                    }
                }
                break;
            case UntilClose:
                _body += _in;
                _in.clear();
                break;
            }
            if (_body.size() > _maxBody) {
                return TooLarge;
            }
        }
        return _state == Done ? Complete : NeedMore;
    }

    const qint64 _maxBody;
    QByteArray _in;
    QByteArray _body;
    State _state = Head;
    Framing _framing = UntilClose;
    qint64 _left = 0;
    bool _lastChunk = false;
};

// Sends the request and reads the answer; runs on the reply's own thread.
void send(StreamingPostReply::Shared& shared, QIODevice* body)
{
    // Takes the lock itself, and the mutex is not recursive, so it must not be called once send()
    // holds the lock further down.
    auto fail = [&shared](QNetworkReply::NetworkError code, const QString& text) {
        QMutexLocker lock(&shared.mutex);
        shared.error = code;
        shared.errorString = text;
    };
    const bool tls = shared.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const QString host = shared.url.host();
    const quint16 port = quint16(shared.url.port(tls ? 443 : 80));

    std::unique_ptr<QTcpSocket> socket;
    if (tls) {
        auto* ssl = new QSslSocket();
        ssl->setSslConfiguration(shared.ssl);
        socket.reset(ssl);
    } else {
        socket = std::make_unique<QTcpSocket>();
    }
    // canCarry lets only direct connections through; this keeps the socket from using a
    // program-wide proxy after all.
    socket->setProxy(QNetworkProxy::NoProxy);
    // What the server sends while the body goes out waits here, up to a bound.
    socket->setReadBufferSize(kMaxHeaderBytes + shared.maxAnswerBytes + 1024);
    if (tls) {
        static_cast<QSslSocket*>(socket.get())->connectToHostEncrypted(host, port);
    } else {
        socket->connectToHost(host, port);
    }
    // The name lookup and connection may take one kConnectMs and the handshake another, so up to
    // 240 s can pass here.
    if (!socket->waitForConnected(kConnectMs)
        || (tls && !static_cast<QSslSocket*>(socket.get())->waitForEncrypted(kConnectMs))) {
        // After an abort the reply has already reported its own error, or is gone.
        if (!shared.aborted) {
            fail(socketError(socket->error()), socket->errorString());
        }
        return;
    }

    // The request: its head, then the body in large pieces while the connection takes them.
    const qint64 total = body->size();
    socket->write(shared.head);
    QByteArray piece(int(kPieceBytes), Qt::Uninitialized);
    qint64 read = 0;
    // A lost connection ends the loop without an error of its own, because the server may have
    // answered and closed before taking the whole body; the reading loop below finds out.
    while (!shared.aborted && socket->state() == QAbstractSocket::ConnectedState) {
        // The waiting bytes are checked before a piece is added, so memory stays bounded however
        // much faster the disk is: the queue keeps below 1 MiB plus one piece of 256 KiB.
        if (read < total && socket->bytesToWrite() < kWriteAhead) {
            const qint64 count = body->read(piece.data(), qMin(kPieceBytes, total - read));
            // The announced Content-Length can no longer be met, so the request is given up and
            // the socket closes as it goes out of scope.
            if (count <= 0) {
                fail(QNetworkReply::UnknownContentError, body->errorString());
                return;
            }
            read += count;
            socket->write(piece.constData(), count);
            socket->flush();
        } else if (socket->bytesToWrite() > 0) {
            socket->waitForBytesWritten(kPollMs);
        } else {
            break;
        }
        // The waiting bytes include the head, so the difference can be negative at first: a head
        // of 400 and a first piece of 1000, both still waiting, give 1000 - 1400, shown as 0.
        shared.sent = qMax<qint64>(0, read - socket->bytesToWrite());
    }
    if (shared.aborted) {
        return;
    }

    // The answer.
    AnswerParser parser(shared.maxAnswerBytes);
    AnswerParser::Outcome outcome = AnswerParser::NeedMore;
    // There is no deadline here: the loop ends with a decided answer, a closed connection or an
    // abort.
    while (!shared.aborted) {
        outcome = parser.feed(socket->readAll());
        if (outcome != AnswerParser::NeedMore) {
            break;
        }
        if (socket->state() != QAbstractSocket::ConnectedState) {
            outcome = parser.closed();
            break;
        }
        // Unread bytes at the close send the loop round once more, to be fed before closed() is
        // asked.
        if (!socket->waitForReadyRead(kPollMs) && socket->state() != QAbstractSocket::ConnectedState
            && socket->bytesAvailable() == 0) {
            outcome = parser.closed();
            break;
        }
    }
    if (shared.aborted) {
        return;
    }
    QMutexLocker lock(&shared.mutex);
    if (parser.status >= 200) {
        shared.status = parser.status;
        shared.reason = parser.reason;
        shared.headers = parser.headers;
    }
    switch (outcome) {
    case AnswerParser::Complete:
        // The body is handed over with HTTP errors too, so the caller can read what the server had
        // to say.
        shared.body = parser.takeBody();
        shared.error = statusError(parser.status);
        if (shared.error != QNetworkReply::NoError) {
            shared.errorString = QCoreApplication::translate("QNetworkReply", "Error transferring %1 - server replied: %2")
                                     .arg(shared.url.toString(QUrl::RemoveUserInfo), QString::fromLatin1(parser.reason));
        }
        break;
    case AnswerParser::TooLarge:
        shared.error = QNetworkReply::UnknownContentError;
        shared.errorString = QCoreApplication::translate("StreamingPostReply", "Answer larger than %1 bytes").arg(shared.maxAnswerBytes);
        break;
    case AnswerParser::Malformed:
        shared.error = QNetworkReply::ProtocolFailure;
        shared.errorString = QCoreApplication::translate("StreamingPostReply", "Malformed answer");
        break;
    case AnswerParser::NeedMore:
        // What came of a cut answer is handed out with the error, as Qt does.
        shared.body = parser.takeBody();
        // The polls above can leave SocketTimeoutError behind, which tells nothing about how the
        // connection ended; such cases are reported as a closed connection.
        if (socket->error() != QAbstractSocket::UnknownSocketError && socket->error() != QAbstractSocket::SocketTimeoutError) {
            shared.error = socketError(socket->error());
            shared.errorString = socket->errorString();
        } else {
            shared.error = QNetworkReply::RemoteHostClosedError;
            shared.errorString = QCoreApplication::translate("StreamingPostReply", "Connection closed");
        }
        break;
    }
    socket->abort();
}

} // namespace

// Decides whether send() can do the job: HTTP or HTTPS with a host, TLS at hand when needed, and
// no proxy. False only means that the request takes the base class's way.
bool StreamingPostReply::canCarry(const QNetworkRequest& request, const QNetworkAccessManager& manager)
{
    const QUrl url = request.url();
    const QString scheme = url.scheme().toLower();
    if (url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return false;
    }
    if (scheme == QLatin1String("https") && !QSslSocket::supportsSsl()) {
        return false;
    }
    // A proxy, set on the manager or for the whole program, is left to Qt.
    const QNetworkProxy managerProxy = manager.proxy();
    // A proxy set on the manager itself rules the request out. DefaultProxy means that none was
    // set, and the factory or the program-wide setting is asked next.
    if (managerProxy.type() != QNetworkProxy::DefaultProxy && managerProxy.type() != QNetworkProxy::NoProxy) {
        return false;
    }
    if (managerProxy.type() == QNetworkProxy::DefaultProxy) {
        const QNetworkProxyQuery query(url);
        const QList<QNetworkProxy> proxies = manager.proxyFactory() ? manager.proxyFactory()->queryProxy(query)
                                                                    : QNetworkProxyFactory::proxyForQuery(query);
        if (!proxies.isEmpty() && proxies.first().type() != QNetworkProxy::NoProxy) {
            return false;
        }
    }
    return true;
}

StreamingPostReply::StreamingPostReply(const QNetworkRequest& request, MultipartFileBody* body, QObject* parent)
    : QNetworkReply(parent)
    , _shared(std::make_shared<Shared>())
    , _body(body)
    , _total(body ? body->size() : 0)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::PostOperation);
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    _progressTimer.setInterval(kProgressMs);
    connect(&_progressTimer, &QTimer::timeout, this, &StreamingPostReply::_reportProgress);
    // Started through the event loop, so the creator can first connect signals, set a read buffer
    // size as the answer's limit and take over the body.
    QMetaObject::invokeMethod(this, [this]() { _start(); }, Qt::QueuedConnection);
}

StreamingPostReply::~StreamingPostReply()
{
    // A sending thread still at work ends on its own at its next look, takes the body
    // with it and is deleted once it has finished.
    _shared->aborted = true;
    if (_thread) {
        _thread->disconnect(this);
        connect(_thread, &QThread::finished, _thread, &QObject::deleteLater);
        // The finished signal may have gone out before the connection above was made, and would
        // not come again.
        if (_thread->isFinished()) {
            _thread->deleteLater();
        }
    }
}

void StreamingPostReply::_start()
{
    if (isFinished()) {
        return;
    }
    if (!_body) {
        _finishWithError(UnknownContentError, tr("No body to send"));
        return;
    }
    const QUrl url = request().url();
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) {
        target = "/";
    }
    if (url.hasQuery()) {
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    }
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // An IPv6 address needs brackets, or its colons would read as the start of a port.
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    if (url.port() != -1 && url.port() != (tls ? 443 : 80)) {
        host += ':' + QByteArray::number(url.port());
    }
    QByteArray head = "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const QByteArray& name : request().rawHeaderList()) {
        const QByteArray lower = name.toLower();
        // These four are settled here; a second copy from the caller could contradict the real
        // length or the way the body is framed.
        if (lower == "host" || lower == "content-length" || lower == "connection" || lower == "transfer-encoding") {
            continue;
        }
        head += name + ": " + request().rawHeader(name) + "\r\n";
    }
    head += "Content-Length: " + QByteArray::number(_total) + "\r\nConnection: close\r\n\r\n";

    // Everything send() reads has to be in place before start(), since these members are not
    // locked.
    _shared->url = url;
    _shared->head = head;
    _shared->ssl = request().sslConfiguration();
    if (readBufferSize() > 0) {
        _shared->maxAnswerBytes = readBufferSize();
    }

    // The body goes to the sending thread, which reads and deletes it.
    MultipartFileBody* body = _body.data();
    _body.clear();
    // Qt refuses to move an object that has a parent to another thread, and as a child the body
    // would also die with the reply.
    body->setParent(nullptr);
    // The lambda keeps its own share and does not touch the reply, which may be deleted while the
    // thread is still sending.
    std::shared_ptr<Shared> shared = _shared;
    _thread = QThread::create([shared, body]() {
        send(*shared, body);
        delete body;
    });
    body->moveToThread(_thread);
    connect(_thread, &QThread::finished, this, &StreamingPostReply::_onWorkerFinished);
    _thread->start();
    _progressTimer.start();
}

void StreamingPostReply::_reportProgress()
{
    const qint64 sent = _shared->sent;
    if (sent != _reported) {
        _reported = sent;
        emit uploadProgress(sent, _total);
    }
}

// Runs in the reply's thread after send() has returned; after an abort it only clears the thread
// away.
void StreamingPostReply::_onWorkerFinished()
{
    _progressTimer.stop();
    if (_thread) {
        _thread->wait(); // it has finished its work; this waits for the thread's very end
        delete _thread;
        _thread = nullptr;
    }
    if (isFinished()) {
        return;
    }
    NetworkError code;
    QString text;
    int status;
    {
        // Results are copied out under the lock and the signals are sent after it is released, so
        // no receiver runs with it held.
        QMutexLocker lock(&_shared->mutex);
        code = _shared->error;
        text = _shared->errorString;
        status = _shared->status;
        if (status > 0) {
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, _shared->status);
            setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(_shared->reason));
            for (const auto& header : qAsConst(_shared->headers)) {
                setRawHeader(header.first, header.second);
            }
        }
        _answer = std::move(_shared->body);
    }
    // A receiver may abort the reply on any of these signals; it has finished then.
    if (status > 0) {
        emit metaDataChanged();
    }
    if (isFinished()) {
        return;
    }
    if (code == NoError) {
        _reported = _total;
        emit uploadProgress(_total, _total);
    } else {
        setError(code, text);
    }
    if (!_answer.isEmpty() && !isFinished()) {
        emit readyRead();
    }
    if (isFinished()) {
        return;
    }
    if (code != NoError) {
        emit errorOccurred(code);
    }
    // isFinished() has to be true before finished goes out; the guards against a second ending
    // rely on it too.
    setFinished(true);
    emit finished();
}

void StreamingPostReply::_finishWithError(NetworkError code, const QString& text)
{
    _progressTimer.stop();
    setError(code, text);
    emit errorOccurred(code);
    setFinished(true);
    emit finished();
}

void StreamingPostReply::abort()
{
    if (isFinished()) {
        return;
    }
    // The reply finishes at once, while the thread notices the flag later; _onWorkerFinished then
    // finds isFinished() true and reports nothing more.
    _shared->aborted = true;
    _finishWithError(OperationCanceledError, tr("Operation canceled"));
}

// The answer is in _answer as a whole before readyRead goes out, so reading only moves _answerPos.
// With nothing left, 0 means that the reply is not finished yet and -1 that no more will come.
qint64 StreamingPostReply::readData(char* data, qint64 maxSize)
{
    const qint64 count = qMin(maxSize, _answer.size() - _answerPos);
    if (count <= 0) {
        return isFinished() ? -1 : 0;
    }
    std::memcpy(data, _answer.constData() + _answerPos, size_t(count));
    _answerPos += count;
    return count;
}

// The body is an ordinary QIODevice, so the base class can be given it as well when canCarry
// refuses, for instance behind a proxy.
QNetworkReply* LogUploadAccessManager::createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData)
{
    auto* body = qobject_cast<MultipartFileBody*>(outgoingData);
    if (op == PostOperation && body && StreamingPostReply::canCarry(request, *this)) {
        return new StreamingPostReply(request, body, this);
    }
    return OrvNetworkAccess::createRequest(op, request, outgoingData);
}
