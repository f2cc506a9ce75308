#include "OrvBoundedReply.h"

#include <QtCore/QDebug>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <zlib.h>

namespace {
// Raw bytes read from the reply at a time, and inflated bytes made per inflate call.
constexpr qint64 kReadChunk = 16 * 1024;
constexpr int kInflateChunk = 16 * 1024;
// What Qt may buffer for the reply before it stops reading the socket.
constexpr qint64 kReadBufferSize = 64 * 1024;
// Room above the limit of a reply whose body stays in it (limitSize).
constexpr qint64 kLimitSlack = 1024 * 1024;
constexpr const char* kPropertyName = "_orvBoundedReply";
constexpr const char* kSizeLimitProperty = "_orvReplySizeLimit";
} // namespace

struct OrvBoundedReply::Inflater {
    z_stream stream{};
    bool ended = false;
    ~Inflater() { inflateEnd(&stream); }
};

void OrvBoundedReply::prepareRequest(QNetworkRequest& request)
{
    // With the header set by us Qt leaves the body as sent; it is inflated here.
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
}

OrvBoundedReply::OrvBoundedReply(QNetworkReply* reply, qint64 maxBytes, std::chrono::milliseconds deadline)
    : QObject(reply)
    , _reply(reply)
    , _maxBytes(maxBytes)
    , _deadline(deadline)
{
    reply->setProperty(kPropertyName, QVariant::fromValue(static_cast<QObject*>(this)));
    reply->setReadBufferSize(kReadBufferSize);
    connect(reply, &QIODevice::readyRead, this, &OrvBoundedReply::_readAvailable);
    _deadlineTimer.setSingleShot(true);
    connect(&_deadlineTimer, &QTimer::timeout, this, [this]() {
        _fail(tr("Download did not finish within %1 seconds").arg(std::chrono::duration_cast<std::chrono::seconds>(_deadline).count()));
    });
    _deadlineTimer.start(static_cast<int>(_deadline.count()));
}

OrvBoundedReply::~OrvBoundedReply() = default;

void OrvBoundedReply::limit(QNetworkReply* reply, qint64 maxBytes, std::chrono::milliseconds deadline)
{
    if (!reply) {
        return;
    }
    limitSize(reply, maxBytes);
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply, deadline]() {
        if (reply->isRunning()) {
            qWarning() << "Reply did not finish within" << std::chrono::duration_cast<std::chrono::seconds>(deadline).count()
                       << "seconds" << reply->url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
            reply->abort();
        }
    });
    timer->start(static_cast<int>(deadline.count()));
    // The deadline is the answer's: while the request's own body still goes out (a large
    // upload on a slow link), each piece sent starts it again.
    connect(reply, &QNetworkReply::uploadProgress, timer, [timer](qint64 sent, qint64 total) {
        if (sent > 0 && total > 0) {
            timer->start();
        }
    });
}

void OrvBoundedReply::limitSize(QNetworkReply* reply, qint64 maxBytes)
{
    if (!reply) {
        return;
    }
    reply->setProperty(kSizeLimitProperty, maxBytes);
    // Qt stops reading the socket while its buffer is full: what arrives faster than the
    // station takes it in waits in the network, not here. It stops up to a read short of
    // the buffer's size, so the buffer is well over the limit: a reply that stalled at the
    // limit would neither be cut nor finish.
    reply->setReadBufferSize(maxBytes + kLimitSlack);
    // What waits in the reply is all it holds: more than the limit ends it. The body is
    // left to the reply's handler as it came, so a compressed one is not taken: it would
    // be read as if it were the answer, and Qt, had it inflated it, would have done so
    // without a bound (requests ask for answers as they stand, see OrvNetworkAccess).
    connect(reply, &QIODevice::readyRead, reply, [reply, maxBytes]() {
        const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (!encoding.isEmpty() && encoding != "identity" && reply->isRunning()) {
            qWarning() << "Reply refused: compressed as" << encoding.constData() << reply->url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
            reply->abort();
        } else if (reply->bytesAvailable() > maxBytes && reply->isRunning()) {
            qWarning() << "Reply refused: larger than" << maxBytes << "bytes" << reply->url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
            reply->abort();
        }
    });
}

qint64 OrvBoundedReply::sizeLimitOf(const QNetworkReply* reply)
{
    if (!reply) {
        return 0;
    }
    if (const OrvBoundedReply* bounded = of(const_cast<QNetworkReply*>(reply))) {
        return bounded->maxBytes();
    }
    return reply->property(kSizeLimitProperty).toLongLong();
}

OrvBoundedReply* OrvBoundedReply::of(QNetworkReply* reply)
{
    return reply ? qobject_cast<OrvBoundedReply*>(reply->property(kPropertyName).value<QObject*>()) : nullptr;
}

QByteArray OrvBoundedReply::takeBody()
{
    QByteArray body;
    body.swap(_body);
    return body;
}

void OrvBoundedReply::drain()
{
    _readAvailable();
    _deadlineTimer.stop();
    // A compressed body cut short is not taken as the whole file.
    if (!failed() && _inflater && !_inflater->ended && _reply->error() == QNetworkReply::NoError) {
        _fail(tr("Download could not be inflated"));
    }
}

void OrvBoundedReply::_readAvailable()
{
    if (failed()) {
        return;
    }
    if (!_encodingKnown) {
        _encodingKnown = true;
        const QByteArray encoding = _reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate") {
            _inflater = std::make_unique<Inflater>();
            // 32 added to the window bits: a gzip or a zlib header, told apart by the data.
            if (inflateInit2(&_inflater->stream, 15 + 32) != Z_OK) {
                _inflater.reset();
                _fail(tr("Download could not be inflated"));
                return;
            }
        } else if (!encoding.isEmpty() && encoding != "identity") {
            _fail(tr("Download refused: unknown content encoding %1").arg(QString::fromLatin1(encoding)));
            return;
        }
    }
    char buffer[kReadChunk];
    while (!failed() && _reply->bytesAvailable() > 0) {
        const qint64 count = _reply->read(buffer, sizeof(buffer));
        if (count <= 0) {
            break;
        }
        if (_inflater ? !_inflate(buffer, count) : !_append(buffer, count)) {
            break;
        }
    }
}

bool OrvBoundedReply::_append(const char* data, qint64 size)
{
    if (static_cast<qint64>(_body.size()) + size > _maxBytes) {
        _fail(tr("Download refused: larger than %1 bytes").arg(_maxBytes));
        return false;
    }
    _body.append(data, static_cast<int>(size));
    return true;
}

bool OrvBoundedReply::_inflate(const char* data, qint64 size)
{
    z_stream& stream = _inflater->stream;
    if (_inflater->ended) {
        return true; // bytes after the end of the stream are ignored
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = static_cast<uInt>(size);
    char out[kInflateChunk];
    do {
        stream.next_out = reinterpret_cast<Bytef*>(out);
        stream.avail_out = sizeof(out);
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && !(result == Z_BUF_ERROR && stream.avail_in == 0)) {
            _fail(tr("Download could not be inflated"));
            return false;
        }
        // Counted after every piece: a body that inflates without end stops at the cap.
        if (!_append(out, static_cast<qint64>(sizeof(out) - stream.avail_out))) {
            return false;
        }
        if (result == Z_STREAM_END) {
            _inflater->ended = true;
            return true;
        }
    } while (stream.avail_out == 0);
    return true;
}

void OrvBoundedReply::_fail(const QString& reason)
{
    if (failed()) {
        return;
    }
    _error = reason;
    _body.clear();
    _body.squeeze();
    _deadlineTimer.stop();
    if (_reply->isRunning()) {
        _reply->abort();
    }
}
