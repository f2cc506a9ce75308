#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include "Utility/OrvNetworkAccess.h"
#include <QtNetwork/QNetworkReply>

#include <memory>

class QFile;
class QThread;

// A multipart/form-data body of a few text fields followed by one file, read straight
// from the open file as it is sent: nothing of the file is held in memory. Opened for
// reading on construction; random access, its size known from the start.
class MultipartFileBody : public QIODevice
{
    Q_OBJECT

public:
    struct Field {
        QByteArray disposition; // the Content-Disposition value
        QByteArray body;
    };

    // Takes the file, opened for reading, as a child; its size at this moment is
    // what is sent.
    MultipartFileBody(const QList<Field>& fields, const QByteArray& fileDisposition, QFile* file,
                      QObject* parent = nullptr);

    QByteArray boundary() const { return _boundary; }
    QByteArray contentType() const { return QByteArrayLiteral("multipart/form-data; boundary=") + _boundary; }

    bool isSequential() const override { return false; }
    qint64 size() const override { return _prefix.size() + _fileSize + _suffix.size(); }
    bool seek(qint64 pos) override;
    bool atEnd() const override { return _readPos >= size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray _boundary;
    QByteArray _prefix; // the fields and the file part's header
    QByteArray _suffix; // the closing boundary
    QFile* _file;
    qint64 _fileSize;
    qint64 _readPos = 0;
};

// An HTTP/1.1 POST of a MultipartFileBody on a thread of its own: the body is read and
// written to the connection in large pieces there, with neither the caller's thread nor
// a hand-over between threads per piece in the way. The answer, held to the reply's
// read buffer size (8 MiB when none is set), is handed out when the reply finishes;
// errors, status code and headers are given as Qt's HTTP replies give them.
class StreamingPostReply : public QNetworkReply
{
    Q_OBJECT

public:
    // Whether a direct connection carries the request: an http or https URL that no
    // proxy applies to.
    static bool canCarry(const QNetworkRequest& request, const QNetworkAccessManager& manager);

    // Starts from the event loop, so that read buffer limits set right after the
    // request was issued hold. The body is taken over then.
    StreamingPostReply(const QNetworkRequest& request, MultipartFileBody* body, QObject* parent);
    ~StreamingPostReply() override;

    // What the reply and its sending thread share.
    struct Shared;

    void abort() override;
    qint64 bytesAvailable() const override { return _answer.size() - _answerPos + QNetworkReply::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    void _start();
    void _onWorkerFinished();
    void _reportProgress();
    void _finishWithError(NetworkError code, const QString& text);

    std::shared_ptr<Shared> _shared;
    QThread* _thread = nullptr;
    QPointer<MultipartFileBody> _body;
    qint64 _total = 0;
    qint64 _reported = -1;
    QTimer _progressTimer;
    QByteArray _answer;
    qint64 _answerPos = 0;
};

// The log uploader's network access manager: a POST of a MultipartFileBody goes as a
// StreamingPostReply where a direct connection carries it, everything else as Qt's own.
class LogUploadAccessManager : public OrvNetworkAccess
{
    Q_OBJECT

public:
    using OrvNetworkAccess::OrvNetworkAccess;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;
};
