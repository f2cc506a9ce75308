/*
 * Sends files through the log uploader and its access manager and checks the bytes that arrive,
 * the memory used and the outcome reported. The first three tests run a complete uploader against
 * a shared sink that receives without the test's event loop, which lets one of them block that
 * loop on purpose. The others post a small multipart body directly and take down the result as an
 * Outcome; the plain and TLS tests do so once through LogUploadAccessManager and once through Qt's
 * own manager, and compare the two. Since the sink is shared, a test clears it before its upload
 * starts.
 */
#include "LogFileKelvraUpload.h"
#include "LogUploadTransport.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QTcpServer>
#include <QtTest>

#include "LogUploadCloud.h"
#include "LoopbackHttpServer.h"
#include "LoopbackHttpsServer.h"
#include "PeakResidentMemory.h"
#include "StreamingHttpSink.h"
#include "VehicleInfoManager.h"

// How the log uploader sends a file: a large log streams with the process's memory
// flat and arrives whole in the uploader's three-part form; the uploader's own reply
// answers as Qt's HTTP reply does, over plain and TLS connections, and a request
// through a proxy is left to Qt.
using logupload::multipartParts;
using logupload::Part;

namespace {

// A 64-bit constant, so that products such as 256 * kMiB are computed in 64 bits.
constexpr qint64 kMiB = 1024 * 1024;

// The i >> 12 term shifts the sequence by one for each 4096 bytes, so blocks that were swapped or
// sent twice show up: with seed 0, byte 0 is 0 and byte 4096 is 1. The product i * 131 is an int,
// so keep the size below about 15 MiB; the largest used here is 8 MiB.
QByteArray pattern(int size, int seed)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i) {
        data[i] = char((i * 131 + seed * 7 + (i >> 12)) & 0xff);
    }
    return data;
}

// Takes everything after "boundary=" (9 characters), so the boundary must be the last parameter
// and unquoted: "multipart/form-data; boundary=abc" gives "abc". Without the parameter the result
// is empty, which the caller's length check catches.
QByteArray boundaryOf(const QByteArray& contentType)
{
    const int at = contentType.indexOf("boundary=");
    return at < 0 ? QByteArray() : contentType.mid(at + 9);
}

// Everything a reply gave, to set the uploader's reply beside Qt's.
struct Outcome {
    // Remains false when the reply ran into the time limit; the error, status and body then hold
    // their defaults and mean nothing.
    bool finished = false;
    // Tells which of the two implementations handled the request, so that a comparison can't
    // silently set Qt beside Qt.
    bool streamed = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // An invalid QVariant when no HTTP answer came, for instance with a refused connection. Status
    // and reason are kept as QVariant so that this case compares too.
    QVariant status;
    QVariant reason;
    QByteArray body;
};

} // namespace

class LogUploadStreamingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void largeLogStreamsWithFlatMemory();
    void uploadGoesOnWhileTheEventLoopIsBusy();
    void logCutShortIsNotTakenAsUploaded();
    void answersAsQtDoes_data();
    void answersAsQtDoes();
    void tlsAsQtDoes_data();
    void tlsAsQtDoes();
    void proxiedRequestGoesThroughQt();

private:
    QString writeFile(const QString& name, const QByteArray& content)
    {
        QFile file(_dir.filePath(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
        return file.fileName();
    }
    // An uploader with a known vehicle identity and a store of its own.
    struct Uploader {
        explicit Uploader(const QString& folder)
            : identity(nullptr, [folder]() { return folder + QStringLiteral("/identity"); })
            , uploader(&session, &identity, folder + QStringLiteral("/Logs"), nullptr)
        {
        }
        // The order of these members matters: the uploader gets pointers to the session and the
        // identity, so both must be built before it and destroyed after it.
        logupload::SignedInSession session;
        VehicleInfoManager identity;
        LogFileKelvraUpload uploader;
    };
    std::unique_ptr<Uploader> makeUploader()
    {
        // The counter gives each uploader a folder of its own (uploader-1, uploader-2 and so on).
        // A log that one test leaves pending is therefore not loaded from the store by the
        // uploader of another.
        const QString folder = _dir.filePath(QStringLiteral("uploader-%1").arg(++_uploaders));
        QDir(folder).mkpath(QStringLiteral("identity"));
        QDir(folder).mkpath(QStringLiteral("Logs"));
        QFile identityFile(folder + QStringLiteral("/identity/VehicleInfo.json"));
        identityFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
        identityFile.write(QJsonDocument(QJsonObject{ { "uuid", "uuid-7" }, { "fcid", "FC-7" } }).toJson());
        // Closed before the Uploader is built, because its identity manager reads this cache.
        identityFile.close();
        // Expected from the identity manager's constructor within make_unique, so it must be
        // announced before that call; Qt Test fails the test if the message stays away.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("failed to initialize")));
        return std::make_unique<Uploader>(folder);
    }
    // A body as the uploader makes it, of a small file.
    MultipartFileBody* smallBody(const QByteArray& content)
    {
        // The same small.ulg is written anew at each call. That works because post() reads its
        // reply to the end and deletes it before another body is made.
        auto* file = new QFile(writeFile(QStringLiteral("small.ulg"), content));
        file->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        return new MultipartFileBody({ { "form-data; name=\"uuid\"", "uuid-7" }, { "form-data; name=\"fcid\"", "FC-7" } },
                                     "form-data; name=\"file\"; filename=\"small.ulg\"", file);
    }
    Outcome post(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& content)
    {
        MultipartFileBody* body = smallBody(content);
        // The content type names the boundary of this very body, so it has to be set anew for each
        // post. The request is passed by value, and the caller's copy stays as it was.
        request.setHeader(QNetworkRequest::ContentTypeHeader, body->contentType());
        QNetworkReply* reply = manager.post(request, body);
        // The body is read while the request is under way, so it must live as long as the reply;
        // as its child it is deleted along with it.
        body->setParent(reply);
        // The limit the uploader puts on its answers.
        reply->setReadBufferSize(2 * kMiB);
        // Connected after the post, which relies on the reply finishing from the event loop and
        // not within post() itself.
        QSignalSpy finished(&manager, &QNetworkAccessManager::finished);
        Outcome outcome;
        outcome.streamed = qobject_cast<StreamingPostReply*>(reply) != nullptr;
        if (!finished.wait(10000)) {
            // On a timeout the reply is aborted and left to its manager, and the caller sees
            // finished as false.
            reply->abort();
            return outcome;
        }
        outcome.finished = true;
        outcome.error = reply->error();
        outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        outcome.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute);
        // Error, attributes and body must all be taken before the reply is deleted. Deleting it
        // directly is possible because wait() has returned and none of the reply's signals is
        // being handled.
        outcome.body = reply->readAll();
        delete reply;
        return outcome;
    }
    // Pass null for seen when no server can get the request; the comparison of the two forms is
    // then left out. A negative soundError means that Qt's error and body are the reference,
    // otherwise it is the error the streamed reply must give.
    void compareWithQt(const QNetworkRequest& request, const QList<LoopbackHttpServer::Request>* seen, int soundError);

    QTemporaryDir _settingsDir;
    QTemporaryDir _dir;
    int _uploaders = 0;
    StreamingHttpSink _cloud{ true };
};

void LogUploadStreamingTest::initTestCase()
{
    QVERIFY(_settingsDir.isValid());
    QVERIFY(_dir.isValid());
    QVERIFY(_cloud.isListening());
    // QSignalSpy can record the QNetworkReply* argument of the manager's finished signal only if
    // the type is registered.
    qRegisterMetaType<QNetworkReply*>();
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("LogUploadStreamingTest"));
    // Set before the QSettings object below is made, so that the two values land in the temporary
    // folder and not in the user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsDir.path());
    QSettings settings;
    settings.setValue(QStringLiteral("Kelvra/KelvraEnviroment"), 2);
    settings.setValue(QStringLiteral("Kelvra/LocalApiBaseUrl"), QString::fromLatin1(_cloud.url()));
}

void LogUploadStreamingTest::largeLogStreamsWithFlatMemory()
{
    // 256 MiB, mostly holes, with data at the start, in the middle and at the end.
    const qint64 size = 256 * kMiB;
    const QString log = _dir.filePath(QStringLiteral("big-flight.ulg"));
    {
        QFile file(log);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Extending the file without writing leaves holes that read as zeros, so the large file
        // costs little disk space and time.
        QVERIFY(file.resize(size));
        // The middle offset is 134230073, off any block boundary. The seeds at % 251 come to 0, 42
        // and 94, so the three megabytes differ and one of them in the place of another would
        // change the checksum.
        for (const qint64 at : { qint64(0), 128 * kMiB + 12345, size - kMiB }) {
            QVERIFY(file.seek(at));
            QCOMPARE(file.write(pattern(int(kMiB), int(at % 251))), kMiB);
        }
    }
    QVERIFY(QFileInfo(log).size() == size);

    std::unique_ptr<Uploader> up = makeUploader();
    LogFileKelvraUpload& uploader = up->uploader;
    _cloud.clear();
    QSignalSpy succeeded(&uploader, &LogFileKelvraUpload::uploadSucceeded);

    // The peak resident set starts over here (Linux: writing 5 to clear_refs).
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    QVERIFY(clear.open(QIODevice::WriteOnly));
    QCOMPARE(clear.write("5"), qint64(1));
    clear.close();
    // Everything the test needs for itself is allocated by now, including the patterns written
    // above. The resident size at this point is the base from which the peak is measured.
    const qint64 before = processStatusKb("VmRSS:");
    QVERIFY(before > 0);

    QVERIFY(uploader.handleNewLogFile(log, LogFileKelvraUpload::Flights));
    QTRY_COMPARE_WITH_TIMEOUT(succeeded.size(), 1, 120000);
    // Read before the checks below, which load parts of the file themselves and would add to the
    // peak. It is the highest resident size since the reset, less the size at the start.
    const qint64 growthKb = processStatusKb("VmHWM:") - before;
#if !defined(__SANITIZE_ADDRESS__)
    // (The address sanitizer keeps what is freed in its quarantine, 256 MB, so the bound is
    // the plain build's to check.)
    QVERIFY2(growthKb < 32 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 kB").arg(growthKb)));
#else
    Q_UNUSED(growthKb)
#endif

    // What the sink got is exactly the three-part form with the whole file.
    const QList<StreamingHttpSink::Received> received = _cloud.received();
    QCOMPARE(received.size(), 1);
    const StreamingHttpSink::Received& request = received.at(0);
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/flights"));
    QCOMPARE(request.headers.value("accept"), QByteArray("application/json"));
    const QByteArray boundary = boundaryOf(request.headers.value("content-type"));
    QVERIFY(request.headers.value("content-type").startsWith("multipart/form-data; boundary="));
    QVERIFY(boundary.size() >= 16);
    // Spelled out byte for byte, with the boundary the uploader chose, because the sizes and the
    // checksum below cover the form as well as the file.
    const QByteArray prefix = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"uuid\"\r\n\r\nuuid-7\r\n"
                              "--" + boundary + "\r\nContent-Disposition: form-data; name=\"fcid\"\r\n\r\nFC-7\r\n"
                              "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big-flight.ulg\"\r\n\r\n";
    const QByteArray suffix = "\r\n--" + boundary + "--\r\n";
    QVERIFY(request.complete);
    // The body must have exactly the announced length: the form before the file, 256 MiB of file
    // and the closing boundary.
    QCOMPARE(request.bodySize, prefix.size() + size + suffix.size());
    QCOMPARE(request.headers.value("content-length").toLongLong(), request.bodySize);

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCryptographicHash expected(QCryptographicHash::Sha256);
    expected.addData(prefix);
    // Read for the comparison of the head, then the file is rewound so that the checksum starts at
    // its first byte.
    const QByteArray first = file.read(StreamingHttpSink::kKeep);
    file.seek(0);
    while (!file.atEnd()) {
        // Hashed in pieces of 4 MiB, 64 for this file. The order of the addData() calls has to
        // follow the body: prefix, file, suffix.
        expected.addData(file.read(4 * kMiB));
    }
    file.seek(size - StreamingHttpSink::kKeep);
    const QByteArray last = file.read(StreamingHttpSink::kKeep);
    expected.addData(suffix);
    // The sink keeps the first and the last kKeep bytes of the body. They show on which side a
    // difference lies, while the checksum covers everything between them.
    QVERIFY(request.head == (prefix + first).left(StreamingHttpSink::kKeep));
    QVERIFY(request.tail == (last + suffix).right(StreamingHttpSink::kKeep));
    QVERIFY(request.sha256 == expected.result());
}

void LogUploadStreamingTest::uploadGoesOnWhileTheEventLoopIsBusy()
{
    // The station's event loop may be held up (drawing, a slow handler): the file still
    // goes out, whole, while nothing of the loop runs.
    const qint64 size = 64 * kMiB;
    const QString log = _dir.filePath(QStringLiteral("held-up.ulg"));
    {
        QFile file(log);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.resize(size));
        // Some data in the middle, at 32 MiB; the rest of the file is a hole.
        QVERIFY(file.seek(size / 2));
        file.write(pattern(4096, 1));
    }
    std::unique_ptr<Uploader> up = makeUploader();
    QSignalSpy succeeded(&up->uploader, &LogFileKelvraUpload::uploadSucceeded);
    _cloud.clear();
    // Taken as a base, so that the check below counts the bytes of this upload alone.
    const qint64 before = _cloud.bodyBytesReceived();
    QVERIFY(up->uploader.handleNewLogFile(log, LogFileKelvraUpload::Flights));
    // One turn of the loop to get the request going, then none until the sink has it all.
    QCoreApplication::processEvents();
    QElapsedTimer held;
    held.start();
    // msleep() and not a Qt Test wait, because the latter would run the event loop and defeat the
    // purpose. If the upload needs the loop, this ends after 60 seconds with a count of 0 and the
    // next check fails.
    while (_cloud.receivedCount() == 0 && held.elapsed() < 60000) {
        QThread::msleep(10);
    }
    QCOMPARE(_cloud.receivedCount(), 1);
    QVERIFY(_cloud.received().at(0).complete);
    // More than the file's size, since the form around the file counts as body too.
    QVERIFY(_cloud.bodyBytesReceived() - before > size);
    // Here the loop runs again, and the uploader gets to see the answer that has been waiting.
    QTRY_COMPARE_WITH_TIMEOUT(succeeded.size(), 1, 10000);
}

void LogUploadStreamingTest::logCutShortIsNotTakenAsUploaded()
{
    // The file gets shorter after the upload was set up: the announced body can no
    // longer be sent whole, and that is a failed upload, not a stored log.
    const QString log = writeFile(QStringLiteral("shrinking.ulg"), pattern(int(8 * kMiB), 2));
    std::unique_ptr<Uploader> up = makeUploader();
    // A retry pause of a minute, longer than the waits of this test, keeps a second attempt from
    // changing the counts checked below.
    up->uploader.setRetryDelayMs(60000);
    QSignalSpy succeeded(&up->uploader, &LogFileKelvraUpload::uploadSucceeded);
    _cloud.clear();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Failed in uploading")));
    QVERIFY(up->uploader.handleNewLogFile(log, LogFileKelvraUpload::Flights));
    // Follows the handover with no turn of the event loop between them. The announced length is
    // based on 8 MiB, but only 1 MiB is left to read.
    QVERIFY(QFile::resize(log, kMiB));
    QTRY_COMPARE_WITH_TIMEOUT(up->uploader.activeUploads(), 0, 20000);
    QCOMPARE(succeeded.size(), 0);
    // The record stays pending, so the log is not lost and can be tried again.
    QCOMPARE(up->uploader.pendingLogs(), 1);
    // The sink may notice the broken connection later than the uploader reports its failure, so
    // the count has to be waited for.
    QTRY_COMPARE_WITH_TIMEOUT(_cloud.receivedCount(), 1, 10000);
    QVERIFY(!_cloud.received().at(0).complete);
}

void LogUploadStreamingTest::answersAsQtDoes_data()
{
    // What the server writes back once it has the whole request; empty: the status
    // and body of the row with a Content-Length.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("closeAfterRaw");
    QTest::addColumn<bool>("refused");
    // Where Qt's own answer is not the sound one: the error the uploader's reply gives.
    QTest::addColumn<int>("soundError");

    QTest::newRow("created") << 201 << QByteArray("{\"id\":\"log-1\"}") << QByteArray() << false << false << -1;
    QTest::newRow("OK") << 200 << QByteArray("{\"id\":2}") << QByteArray() << false << false << -1;
    QTest::newRow("not found") << 404 << QByteArray("missing") << QByteArray() << false << false << -1;
    QTest::newRow("refused by the service") << 403 << QByteArray() << QByteArray() << false << false << -1;
    QTest::newRow("server error") << 500 << QByteArray("{\"id\":3}") << QByteArray() << false << false << -1;
    QTest::newRow("unavailable") << 503 << QByteArray() << QByteArray() << false << false << -1;
    // The chunk sizes are 5 for {"id" and 4 for :12}, which join to {"id":12}. The second size
    // line carries an extension, ;x=1, that must be skipped and not read as part of the size.
    QTest::newRow("chunked")
        << 0 << QByteArray()
        << QByteArray("HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{\"id\"\r\n4;x=1\r\n:12}\r\n0\r\n\r\n")
        << false << false << -1;
    // With neither a length nor chunks, the close of the connection marks the end of the body, so
    // here it must not be reported as an error.
    QTest::newRow("until the connection closes")
        << 0 << QByteArray() << QByteArray("HTTP/1.1 201 Created\r\nContent-Type: application/json\r\n\r\n{\"id\":4}")
        << true << false << -1;
    // The 100 is not the final answer: the status has to come out as 201, with the 8 bytes of body
    // that follow the second header.
    QTest::newRow("interim answer first")
        << 0 << QByteArray()
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 8\r\n\r\n{\"id\":5}") << false << false << -1;
    // Qt at times takes a body cut short for the whole answer.
    QTest::newRow("closed before the body's end")
        << 0 << QByteArray() << QByteArray("HTTP/1.1 201 Created\r\nContent-Length: 100\r\n\r\n{\"id\":6}") << true << false
        << int(QNetworkReply::RemoteHostClosedError);
    QTest::newRow("nobody listening") << 0 << QByteArray() << QByteArray() << false << true << -1;
}

void LogUploadStreamingTest::compareWithQt(const QNetworkRequest& request, const QList<LoopbackHttpServer::Request>* seen,
                                           int soundError)
{
    const QByteArray content = pattern(300000, 3);
    LogUploadAccessManager ours;
    QNetworkAccessManager qt;
    const Outcome streamed = post(ours, request, content);
    // Counted between the two posts, so that a request sent twice by the streamed reply can't pass
    // for Qt's.
    const int afterOurs = seen ? seen->size() : 0;
    const Outcome reference = post(qt, request, content);
    QVERIFY(streamed.finished);
    QVERIFY(reference.finished);
    QVERIFY(streamed.streamed);
    QVERIFY(!reference.streamed);
    QCOMPARE(streamed.status, reference.status);
    QCOMPARE(streamed.reason, reference.reason);
    // When the body is cut short, 8 of 100 announced bytes arrive. Qt's result is no reference
    // then, so the error is checked against the given one and the bodies are not compared.
    if (soundError >= 0) {
        QCOMPARE(int(streamed.error), soundError);
    } else {
        QCOMPARE(streamed.error, reference.error);
        QCOMPARE(streamed.body, reference.body);
    }
    // Nobody was listening, so there are no requests to look at.
    if (!seen) {
        return;
    }
    // Both sent the same whole form.
    QCOMPARE(afterOurs, 1);
    QCOMPARE(seen->size(), 2);
    for (const LoopbackHttpServer::Request& got : *seen) {
        const QList<Part> parts = multipartParts(got);
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts.at(0).disposition, QByteArray("form-data; name=\"uuid\""));
        QCOMPARE(parts.at(0).body, QByteArray("uuid-7"));
        QCOMPARE(parts.at(1).body, QByteArray("FC-7"));
        QCOMPARE(parts.at(2).disposition, QByteArray("form-data; name=\"file\"; filename=\"small.ulg\""));
        QVERIFY(parts.at(2).body == content);
        QCOMPARE(got.headers.value("accept"), QByteArray("application/json"));
    }
}

void LogUploadStreamingTest::answersAsQtDoes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, raw);
    QFETCH(bool, closeAfterRaw);
    QFETCH(bool, refused);
    QFETCH(int, soundError);

    LoopbackHttpServer server([&](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.status = status;
        response.body = body;
        response.raw = raw;
        response.closeAfterRaw = closeAfterRaw;
        return response;
    });
    QVERIFY(server.isListening());
    QUrl url(server.url(QStringLiteral("/flights")));
    if (refused) {
        // Listens just long enough to be given a port number. The server is destroyed at the end
        // of the block, and the address then refuses connections.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        url.setPort(closed.serverPort());
    }
    QNetworkRequest request(url);
    request.setRawHeader("accept", "application/json");
    // Kept as the last call: a failed check in compareWithQt() returns from that function alone,
    // and code after it would run all the same.
    compareWithQt(request, refused ? nullptr : &server.requests, soundError);
}

void LogUploadStreamingTest::tlsAsQtDoes_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("certificate trusted") << true;
    QTest::newRow("certificate unknown") << false;
}

void LogUploadStreamingTest::tlsAsQtDoes()
{
    QFETCH(bool, trusted);
    if (!QSslSocket::supportsSsl()) {
        QSKIP("No TLS support in this Qt build");
    }
    QSslCertificate certificate;
    QSslKey key;
    // Without a certificate the row is skipped rather than failed, as it then says nothing about
    // the uploader.
    if (!LoopbackHttpsServer::makeCertificate(_dir.path(), QStringLiteral("localhost"), &certificate, &key)) {
        QSKIP("The openssl tool could not make the certificate");
    }
    LoopbackHttpsServer server(certificate, key, [](const LoopbackHttpServer::Request&) { return logupload::created(); });
    QVERIFY(server.isListening());
    // The host has to be "localhost", the name the certificate is made for; with the numeric
    // address even the trusted row would fail on the host name.
    QNetworkRequest request(QUrl(QStringLiteral("https://localhost:%1/files").arg(server.serverPort())));
    request.setRawHeader("accept", "application/json");
    if (trusted) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // Replaces the list of authorities with the test certificate alone, for this request only.
        // The other row keeps the default configuration, which doesn't know the certificate.
        ssl.setCaCertificates({ certificate });
        request.setSslConfiguration(ssl);
    }
    const QByteArray content = pattern(300000, 5);
    LogUploadAccessManager ours;
    QNetworkAccessManager qt;
    const Outcome streamed = post(ours, request, content);
    const Outcome reference = post(qt, request, content);
    QVERIFY(streamed.finished);
    QVERIFY(reference.finished);
    QVERIFY(streamed.streamed);
    QCOMPARE(streamed.error, reference.error);
    QCOMPARE(streamed.status, reference.status);
    QCOMPARE(streamed.body, reference.body);
    if (!trusted) {
        QCOMPARE(streamed.error, QNetworkReply::SslHandshakeFailedError);
        // The handshake fails before any HTTP is sent, so neither the log nor the headers reach a
        // server whose certificate is unknown.
        QVERIFY(server.requests.isEmpty());
        return;
    }
    QCOMPARE(streamed.error, QNetworkReply::NoError);
    QCOMPARE(streamed.status.toInt(), 201);
    QCOMPARE(server.requests.size(), 2);
    // Index 0 is the streamed request, since it was posted first.
    QVERIFY(multipartParts(server.requests.at(0)).value(2).body == content);
}

void LogUploadStreamingTest::proxiedRequestGoesThroughQt()
{
    // The loopback server stands in for an HTTP proxy: the request comes with the
    // whole URL as its target.
    LoopbackHttpServer proxy([](const LoopbackHttpServer::Request&) { return logupload::created(); });
    QVERIFY(proxy.isListening());
    LogUploadAccessManager manager;
    manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
    const QByteArray content = pattern(200000, 9);
    // Names under .invalid never resolve, so a 201 can have come only by way of the proxy.
    const Outcome outcome = post(manager, QNetworkRequest(QUrl(QStringLiteral("http://cloud.invalid/flights"))), content);
    QVERIFY(outcome.finished);
    // With a proxy set, the manager hands the request to Qt's own reply. The same body object must
    // work there too, which the parts checked below confirm.
    QVERIFY(!outcome.streamed);
    QCOMPARE(outcome.error, QNetworkReply::NoError);
    QCOMPARE(outcome.status.toInt(), 201);
    QCOMPARE(proxy.requests.size(), 1);
    QCOMPARE(proxy.requests.at(0).path, QByteArray("http://cloud.invalid/flights"));
    const QList<Part> parts = multipartParts(proxy.requests.at(0));
    QCOMPARE(parts.size(), 3);
    QVERIFY(parts.at(2).body == content);
}

QTEST_MAIN(LogUploadStreamingTest)
#include "tst_LogUploadStreaming.moc"
