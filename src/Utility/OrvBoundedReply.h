#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <chrono>
#include <memory>

class QNetworkReply;
class QNetworkRequest;

/// Holds one network reply to a size cap and an overall deadline. The body is
/// taken from the reply as it arrives and counted after inflation: the request
/// asks for compressed transfers itself, so Qt hands out the bytes as sent and a
/// gzip or deflate body is inflated here, a piece at a time, and stopped the
/// moment the inflated size passes the cap. The deadline runs from the start and
/// is not restarted by arriving data, so a server that trickles cannot hold a
/// transfer open. Either limit aborts the reply; errorString() then says which.
/// Lives as a child of its reply.
class OrvBoundedReply : public QObject
{
    Q_OBJECT
public:
    /// Asks for gzip or deflate transfers, so that Qt's own unbounded inflation is
    /// not used. Call on every request whose reply gets an OrvBoundedReply.
    static void prepareRequest(QNetworkRequest& request);

    /// Starts bounding @p reply at once (call right after the request was issued).
    OrvBoundedReply(QNetworkReply* reply, qint64 maxBytes, std::chrono::milliseconds deadline);

    /// For replies whose handlers read the body from the reply themselves once it has
    /// finished: the reply is aborted (and the reason logged) as soon as more than
    /// @p maxBytes have arrived or @p deadline has passed since this call, whatever keeps
    /// arriving; while the request's body is being sent, the deadline counts from the last
    /// piece sent. The body is left in the reply, so it must come as it stands: a reply
    /// with a content encoding other than "identity" is aborted (the request, sent on an
    /// OrvNetworkAccess, asked for none).
    static void limit(QNetworkReply* reply, qint64 maxBytes, std::chrono::milliseconds deadline);
    /// The size half of limit(), for replies whose owner keeps its own deadline.
    static void limitSize(QNetworkReply* reply, qint64 maxBytes);
    /// The cap limit() or limitSize() put on @p reply; 0 when it has none.
    static qint64 sizeLimitOf(const QNetworkReply* reply);
    ~OrvBoundedReply() override;

    /// The bounded reply of @p reply, if it has one.
    static OrvBoundedReply* of(QNetworkReply* reply);

    /// Reads what the reply has not handed out yet; for the reply's finished handler.
    void drain();
    /// The (inflated) body received so far.
    const QByteArray& body() const { return _body; }
    QByteArray takeBody();
    /// Empty until a limit stopped the transfer or the body could not be inflated.
    const QString& errorString() const { return _error; }
    bool failed() const { return !_error.isEmpty(); }

    qint64 maxBytes() const { return _maxBytes; }

private:
    void _readAvailable();
    bool _append(const char* data, qint64 size);
    bool _inflate(const char* data, qint64 size);
    void _fail(const QString& reason);

    QNetworkReply* _reply;
    qint64 _maxBytes;
    std::chrono::milliseconds _deadline;
    QTimer _deadlineTimer;
    QByteArray _body;
    QString _error;
    bool _encodingKnown = false;
    struct Inflater;
    std::unique_ptr<Inflater> _inflater;
};
