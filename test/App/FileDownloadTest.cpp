/*
 * Runs OrvFileDownload against a small HTTP server in the same process and checks what its
 * downloadComplete signal reports and what is left on disk. The request path picks the server's
 * answer: a plain body, a redirect, a compressed or broken body, an endless one or none. Client
 * and server share one event loop, so the tests wait with QTRY and qWait rather than block. Most
 * cases come as data rows, each pairing a path with the file, text or error it must lead to. The
 * server lives as long as the test object and keeps its request list from case to case.
 */
#include "InProcessTests.h"

#include "OrvFileDownload.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "Utility/GzipBody.h"

namespace {

/// A small HTTP/1.0 server on 127.0.0.1 with fixed answers per path.
class HttpFixture : public QObject
{
public:
    HttpFixture()
    {
        // Port 0 lets the system pick a free port, so parallel runs do not collide; url() reads
        // the chosen one back.
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so they are drained
            // until the call returns null.
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _serve(socket); });
            }
        });
    }

    // The path is joined straight after the port, so it must begin with a slash. Queries and
    // percent escapes go out as written.
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path);
    }
    // The path of each complete request in order of arrival, redirect targets included. It is
    // never cleared, so tests compare its size before and after.
    QStringList requests;

private:
    // Called for each readyRead, which may bring only a piece of a request. The pieces are
    // gathered per socket until the blank line that ends the headers, and only then is an answer
    // chosen.
    void _serve(QTcpSocket* socket)
    {
        // A reference into the hash: it must not be used once the entry is removed below. The
        // request line is split into copies before that.
        QByteArray& buffer = _buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) {
            return;
        }
        // "GET /file.bin HTTP/1.1" splits in three and the middle part is the path. value() gives
        // an empty string when the line has no second part, where an index would assert.
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        const QString path = QString::fromLatin1(requestLine.value(1));
        requests.append(path);
        _buffers.remove(socket);

        if (path.startsWith(QLatin1String("/slow"))) {
            return; // never answers
        }
        if (path.startsWith(QLatin1String("/endless")) || path.startsWith(QLatin1String("/trickle"))) {
            // A body without a length that goes on until the client hangs up: fast
            // (as fast as the client reads), or one byte every 300 ms.
            const bool trickle = path.startsWith(QLatin1String("/trickle"));
            socket->write("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n");
            // The timer is a child of the socket, so it stops when the socket is deleted after the
            // client hangs up.
            auto* timer = new QTimer(socket);
            QPointer<QTcpSocket> guarded(socket);
            connect(timer, &QTimer::timeout, socket, [guarded, trickle]() {
                // Nothing is added while 256 KiB or more wait to be sent. At one 64 KiB block per
                // millisecond a slower client would otherwise make the buffer grow without end.
                if (guarded && guarded->bytesToWrite() < 256 * 1024) {
                    guarded->write(trickle ? QByteArray("x") : QByteArray(64 * 1024, 'x'));
                }
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            timer->start(trickle ? 300 : 1);
            return;
        }
        // The default answer names the requested path in its body, so a test can tell from the
        // saved file which request it came from, for instance after a redirect.
        QByteArray status = "200 OK";
        QByteArray body = "payload of " + path.toLatin1();
        QByteArray extra;
        // Works on the three locals by reference. The body is emptied, so the redirect goes out
        // with a Content-Length of 0.
        const auto redirect = [&](const QString& target) {
            status = "302 Found";
            body.clear();
            extra = "Location: " + target.toLatin1() + "\r\n";
        };
        if (path == QLatin1String("/redir")) {
            redirect(QStringLiteral("/file.bin"));
        } else if (path == QLatin1String("/redir-trickle")) {
            redirect(QStringLiteral("/trickle/file.bin"));
        } else if (path == QLatin1String("/redir-slash")) {
            redirect(QStringLiteral("/folder/"));
        } else if (path.startsWith(QLatin1String("/loop"))) {
            // The list already holds this request, so each target is new: as the very first
            // request, /loop leads to /loop1, then /loop2. No URL repeats, and only a count of
            // redirects can end the chain.
            redirect(QStringLiteral("/loop%1").arg(requests.size()));
        } else if (path == QLatin1String("/to-ftp")) {
            redirect(QStringLiteral("ftp://127.0.0.1/file.bin"));
        } else if (path == QLatin1String("/to-file")) {
            redirect(QStringLiteral("file:///etc/hostname"));
        } else if (path.startsWith(QLatin1String("/bomb"))) {
            // 64 KiB on the wire, 64 MiB inflated.
            static const QByteArray bomb = gzipped(QByteArray(64 * 1024 * 1024, '\0'));
            // The bomb is compressed once, on the first such request; the assignment shares its
            // bytes.
            body = bomb;
            extra = "Content-Encoding: gzip\r\n";
        } else if (path.startsWith(QLatin1String("/gzip"))) {
            body = gzipped("payload of " + path.toLatin1());
            extra = "Content-Encoding: gzip\r\n";
        } else if (path.startsWith(QLatin1String("/deflate"))) {
            body = qCompress("payload of " + path.toLatin1()).mid(4); // the zlib stream without Qt's length
            extra = "Content-Encoding: deflate\r\n";
        } else if (path.startsWith(QLatin1String("/bad-gzip"))) {
            body = "this is not gzip at all";
            extra = "Content-Encoding: gzip\r\n";
        } else if (path.startsWith(QLatin1String("/cut-gzip"))) {
            // Noise hardly compresses, so the gzip stream stays far longer than 2000 bytes and the
            // cut below falls inside it. Zeros would shrink to less than that, and left(2000)
            // would return a whole, valid stream.
            QByteArray noise(100000, '\0');
            quint32 x = 1;
            for (char& c : noise) {
                // Unsigned arithmetic wraps, and the fixed seed gives the same noise on every run.
                // The first step makes x 1103527590, whose top byte is 65.
                x = x * 1103515245u + 12345u;
                c = static_cast<char>(x >> 24);
            }
            body = gzipped(noise).left(2000);
            extra = "Content-Encoding: gzip\r\n";
        } else if (path.startsWith(QLatin1String("/brotli"))) {
            // Only the header claims this encoding; the body stays plain text.
            extra = "Content-Encoding: br\r\n";
        } else if (path == QLatin1String("/missing")) {
            status = "404 Not Found";
            body = "not here";
        }
        // The length counts the bytes as sent. A gzip stream cut to 2000 bytes is announced as
        // 2000, so the transfer itself is complete and only the inflating can fail.
        socket->write("HTTP/1.0 " + status + "\r\n" + extra + "Content-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        // Qt closes the socket only after the pending bytes are written, so the answer is not cut
        // off.
        socket->disconnectFromHost();
    }

    QTcpServer _server;
    // Holds the unfinished request of each socket, from its first bytes to its blank line.
    QHash<QTcpSocket*, QByteArray> _buffers;
};

} // namespace

class FileDownloadTest : public QObject
{
    Q_OBJECT
private slots:
    void transfers_data();
    void transfers();
    void cannotStart_data();
    void cannotStart();
    void localPathIsCopied();
    void upperCaseSchemeIsALocalPath();
    void redirectLoopEnds();
    void timeout();
    void limits_data();
    void limits();
    void lockedFolderIsReported();
    void folderOnlyWhileItHoldsTheFile_data();
    void folderOnlyWhileItHoldsTheFile();
    void redirectRule_data();
    void redirectRule();
    void sanitizedName_data();
    void sanitizedName();

private:
    HttpFixture _http;
};

void FileDownloadTest::transfers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("localName"); // empty: no file expected
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("error");
    QTest::newRow("plain") << "/file.bin" << "file.bin" << "payload of /file.bin" << "";
    QTest::newRow("query is dropped from the name") << "/file.bin?token=1&x=2" << "file.bin" << "payload of /file.bin?token=1&x=2" << "";
    // The reported URL stays the one asked for, while the file is named after the redirect's
    // target: file.bin, not redir.
    QTest::newRow("redirect keeps the first URL") << "/redir" << "file.bin" << "payload of /file.bin" << "";
    // The target /folder/ ends in a slash and offers no file name, so the fallback name is used.
    QTest::newRow("redirect to a folder URL") << "/redir-slash" << "DownloadedFile" << "payload of /folder/" << "";
    // The name is decoded first, to "a b;..c.txt"; then the space and the semicolon each become an
    // underscore. Dots past the first character stay.
    QTest::newRow("encoded name is made safe") << "/a%20b%3B..c.txt" << "a_b_..c.txt" << "payload of /a%20b%3B..c.txt" << "";
    // From here on the rows expect a failure, and the last column needs to be only a part of the
    // message.
    QTest::newRow("not found") << "/missing" << "" << "" << "Error: File Not Found";
    QTest::newRow("redirect to ftp refused") << "/to-ftp" << "" << "" << "non-HTTP";
    QTest::newRow("redirect to a local file refused") << "/to-file" << "" << "" << "non-HTTP";
}

void FileDownloadTest::transfers()
{
    QFETCH(QString, path);
    QFETCH(QString, localName);
    QFETCH(QString, body);
    QFETCH(QString, error);

    OrvFileDownload download;
    QSignalSpy complete(&download, &OrvFileDownload::downloadComplete);
    const QString url = _http.url(path);
    // True means only that the transfer has started. Even a missing file or a refused redirect is
    // reported later, through the signal.
    QVERIFY(download.download(url));
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 10000);
    // Leaves time for a second signal, which the count above would not have seen.
    QTest::qWait(100);
    QCOMPARE(complete.count(), 1); // exactly one result per transfer

    const QList<QVariant> result = complete.first();
    QCOMPARE(result.at(0).toString(), url);
    const QString localFile = result.at(1).toString();
    const QString errorMsg = result.at(2).toString();
    if (localName.isEmpty()) {
        QVERIFY2(errorMsg.contains(error), qPrintable(errorMsg));
        QVERIFY(localFile.isEmpty());
        return;
    }
    QVERIFY2(errorMsg.isEmpty(), qPrintable(errorMsg));
    const QFileInfo info(localFile);
    QCOMPARE(info.fileName(), localName);
    // A private folder of its own inside the temporary location.
    QVERIFY(info.dir().dirName().startsWith(QLatin1String("skyloom-download-")));
    // Going up twice from the file gives the folder's parent: /tmp/skyloom-download-x/file.bin
    // leads to /tmp.
    QCOMPARE(QFileInfo(info.absolutePath()).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    const QFileDevice::Permissions folderPerms = QFileInfo(info.absolutePath()).permissions();
    QVERIFY(!(folderPerms & QFileDevice::WriteOther) && !(folderPerms & QFileDevice::ReadOther));
    QFile file(localFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLatin1(file.readAll()), body);
}

void FileDownloadTest::cannotStart_data()
{
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("warning");
    QTest::newRow("empty") << "" << "downloadFile empty";
    // The URL is refused for its missing file name before a transfer starts, so nothing has to
    // listen on port 1. The warning must match the program's own text, spelling included.
    QTest::newRow("folder URL") << "http://127.0.0.1:1/folder/" << "Unabled to parse filename from downloadFile";
}

void FileDownloadTest::cannotStart()
{
    QFETCH(QString, remote);
    QFETCH(QString, warning);
    OrvFileDownload download;
    QSignalSpy complete(&download, &OrvFileDownload::downloadComplete);
    // Must be set before the call. QTest fails the case if the message never comes, so this also
    // checks that the warning is given.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    QVERIFY(!download.download(remote));
    // A refused start must stay silent: the false return is the whole answer, and no signal may
    // follow it.
    QTest::qWait(50);
    QCOMPARE(complete.count(), 0);
}

void FileDownloadTest::localPathIsCopied()
{
    QTemporaryDir source;
    const QString path = source.filePath(QStringLiteral("local.json"));
    {
        // The inner block closes the file, which flushes it to disk before the download reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }
    OrvFileDownload download;
    QSignalSpy complete(&download, &OrvFileDownload::downloadComplete);
    QVERIFY(download.download(path));
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 5000);
    QVERIFY2(complete.first().at(2).toString().isEmpty(), qPrintable(complete.first().at(2).toString()));
    const QString local = complete.first().at(1).toString();
    QCOMPARE(QFileInfo(local).fileName(), QStringLiteral("local.json"));
    // The caller gets a copy under the same name in another folder, not the source itself.
    QVERIFY(local != path);
    QFile copy(local);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("{}"));
}

void FileDownloadTest::upperCaseSchemeIsALocalPath()
{
    const int before = _http.requests.size();
    OrvFileDownload download;
    QSignalSpy complete(&download, &OrvFileDownload::downloadComplete);
    // Only the scheme is changed, so the same URL in lower case would succeed. Here it is taken
    // for a local path that does not exist: the start returns true, an error follows, and the
    // server sees no request.
    QVERIFY(download.download(_http.url(QStringLiteral("/file.bin")).replace(QStringLiteral("http:"), QStringLiteral("HTTP:"))));
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 5000);
    QVERIFY(!complete.first().at(2).toString().isEmpty());
    QCOMPARE(_http.requests.size(), before);
}

void FileDownloadTest::redirectLoopEnds()
{
    const int before = _http.requests.size();
    OrvFileDownload download;
    QSignalSpy complete(&download, &OrvFileDownload::downloadComplete);
    QVERIFY(download.download(_http.url(QStringLiteral("/loop"))));
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 10000);
    QVERIFY2(complete.first().at(2).toString().contains(QStringLiteral("redirects")), qPrintable(complete.first().at(2).toString()));
    // The first request is not a redirect, so a limit of ten gives eleven requests.
    QCOMPARE(_http.requests.size() - before, OrvFileDownload::kMaxRedirects + 1);
    QTest::qWait(200);
    QCOMPARE(complete.count(), 1);
}

void FileDownloadTest::timeout()
{
    // The constructor takes the time allowed to a silent server. /slow accepts the request and
    // sends nothing, which ends with another message than the overall deadline tested in limits().
    OrvFileDownload download(std::chrono::seconds(1));
    QSignalSpy complete(&download, &OrvFileDownload::downloadComplete);
    QVERIFY(download.download(_http.url(QStringLiteral("/slow/file.bin"))));
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 10000);
    QCOMPARE(complete.first().at(2).toString(), QStringLiteral("Download cancelled"));
    QVERIFY(complete.first().at(1).toString().isEmpty());
    QTest::qWait(200);
    QCOMPARE(complete.count(), 1);
}

void FileDownloadTest::limits_data()
{
    // Every download is held to a size cap, counted on the body as inflated, and to an
    // overall deadline that arriving bytes do not restart.
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("deadlineSecs");
    QTest::addColumn<QByteArray>("body");  // saved, when error is empty
    QTest::addColumn<QString>("error");
    const qint64 mib = 1024 * 1024;
    QTest::newRow("gzip body is saved inflated") << "/gzip/file.json" << mib << 30 << QByteArray("payload of /gzip/file.json") << "";
    QTest::newRow("deflate body is saved inflated") << "/deflate/file.json" << mib << 30 << QByteArray("payload of /deflate/file.json") << "";
    // "payload of " is 11 bytes and "/file.bin" 9, so the body is exactly 20: a cap of 20 lets it
    // through and 19 in the next row does not.
    QTest::newRow("body exactly at the cap") << "/file.bin" << qint64(20) << 30 << QByteArray("payload of /file.bin") << "";
    QTest::newRow("body one byte past the cap") << "/file.bin" << qint64(19) << 30 << QByteArray() << "larger than 19 bytes";
    QTest::newRow("endless body stops at the cap") << "/endless/file.bin" << 4 * mib << 60 << QByteArray() << "larger than 4194304 bytes";
    // What arrives is far below the 4 MiB cap, so this row fails unless the inflated bytes are
    // counted.
    QTest::newRow("gzip bomb stops at the cap") << "/bomb/file.bin" << 4 * mib << 60 << QByteArray() << "larger than 4194304 bytes";
    // One byte every 300 ms makes about six in 2 seconds, nowhere near the cap, and the line is
    // never silent for long. Only the overall deadline can end it.
    QTest::newRow("trickle stops at the deadline") << "/trickle/file.bin" << mib << 2 << QByteArray() << "did not finish within 2 seconds";
    QTest::newRow("trickle after a redirect stops at the deadline") << "/redir-trickle" << mib << 2 << QByteArray() << "did not finish within";
    QTest::newRow("corrupt gzip") << "/bad-gzip/file.bin" << mib << 30 << QByteArray() << "could not be inflated";
    QTest::newRow("gzip cut short") << "/cut-gzip/file.bin" << mib << 30 << QByteArray() << "could not be inflated";
    QTest::newRow("unknown encoding") << "/brotli/file.bin" << mib << 30 << QByteArray() << "unknown content encoding br";
}

void FileDownloadTest::limits()
{
    QFETCH(QString, path);
    QFETCH(qint64, maxBytes);
    QFETCH(int, deadlineSecs);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);

    OrvFileDownload download;
    // A fresh object must start with the default cap; the row's own limits are set after this and
    // before the transfer starts.
    QCOMPARE(download.maxBytes(), OrvFileDownload::kDefaultMaxBytes);
    download.setLimits(maxBytes, std::chrono::seconds(deadlineSecs));
    QSignalSpy complete(&download, &OrvFileDownload::downloadComplete);
    QVERIFY(download.download(_http.url(path)));
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 60000);
    QTest::qWait(100);
    QCOMPARE(complete.count(), 1);
    const QString errorMsg = complete.first().at(2).toString();
    const QString localFile = complete.first().at(1).toString();
    if (!error.isEmpty()) {
        QVERIFY2(errorMsg.contains(error), qPrintable(errorMsg));
        QVERIFY(localFile.isEmpty());
        return;
    }
    QVERIFY2(errorMsg.isEmpty(), qPrintable(errorMsg));
    QFile file(localFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), body);
}

void FileDownloadTest::lockedFolderIsReported()
{
    OrvFileDownload download;
    QSignalSpy complete(&download, &OrvFileDownload::downloadComplete);
    QVERIFY(download.download(_http.url(QStringLiteral("/file.bin"))));
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 5000);
    const QString folder = QFileInfo(complete.first().at(1).toString()).absolutePath();
    // Without write permission no file can be created in the folder. Root is not held by these
    // bits on Unix, so this case needs an ordinary user.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    // The same object downloads again and uses the folder of its first file, which is now locked.
    QVERIFY(download.download(_http.url(QStringLiteral("/other.bin"))));
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 2, 5000);
    // Restored before the checks, because a failing check leaves the function at once and the
    // folder could then not be emptied.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString errorMsg = complete.at(1).at(2).toString();
    QVERIFY2(errorMsg.startsWith(QStringLiteral("Could not save downloaded file to ")), qPrintable(errorMsg));
    QVERIFY(!QFile::exists(QDir(folder).filePath(QStringLiteral("other.bin"))));
}

void FileDownloadTest::folderOnlyWhileItHoldsTheFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("fileTaken");    // the caller moves the file away before letting the download go
    QTest::newRow("not found") << "/missing" << false << false;
    QTest::newRow("refused redirect") << "/to-ftp" << false << false;
    // Not a path but a marker, which the test replaces with a URL on a closed port.
    QTest::newRow("nobody listens") << "unreachable" << false << false;
    QTest::newRow("saved, file taken") << "/taken.bin" << true << true;
    QTest::newRow("saved, file kept") << "/kept.bin" << true << false;
}

// A download folder exists only while it holds the file: a failed transfer makes none,
// and the folder of a file the caller has taken goes with the download object.
void FileDownloadTest::folderOnlyWhileItHoldsTheFile()
{
    QFETCH(QString, path);
    QFETCH(bool, saved);
    QFETCH(bool, fileTaken);

    // The list comes sorted by name, so two calls can be compared directly. Folders that were
    // there before are in both lists; another process making or removing such a folder meanwhile
    // would upset the comparison.
    const auto folders = []() {
        return QDir(QDir::tempPath()).entryList({ QStringLiteral("skyloom-download-*") }, QDir::Dirs | QDir::NoDotAndDotDot);
    };
    const QStringList before = folders();
    QString url = _http.url(path);
    if (path == QLatin1String("unreachable")) {
        // The server is given a free port and destroyed at the end of this block, so a connection
        // to that port is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        url = QStringLiteral("http://127.0.0.1:%1/file.bin").arg(closed.serverPort());
    }
    QTemporaryDir elsewhere;
    QString localFile;
    {
        // The inner block ends the download's life, so that the checks after it see what its
        // destructor leaves behind.
        OrvFileDownload download;
        QSignalSpy complete(&download, &OrvFileDownload::downloadComplete);
        QVERIFY(download.download(url));
        QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 10000);
        localFile = complete.first().at(1).toString();
        // The error must be empty exactly when the row says the file was saved.
        QCOMPARE(complete.first().at(2).toString().isEmpty(), saved);
        if (!saved) {
            QCOMPARE(folders(), before);
        } else {
            QVERIFY(QFile::exists(localFile));
            QCOMPARE(folders().count(), before.count() + 1);
            if (fileTaken) {
                QVERIFY(QFile::rename(localFile, elsewhere.filePath(QStringLiteral("taken.bin"))));
            }
        }
    }
    if (saved && !fileTaken) {
        // The caller still reads the file after the download is gone.
        QVERIFY(QFile::exists(localFile));
        QCOMPARE(folders().count(), before.count() + 1);
        QVERIFY(QFile::remove(localFile));
        // rmdir removes only an empty folder, so its success also shows that nothing but the file
        // was in there.
        QVERIFY(QDir().rmdir(QFileInfo(localFile).absolutePath()));
    }
    // Holds for every row: whoever ended up with the file, no folder is left over.
    QCOMPARE(folders(), before);
}

void FileDownloadTest::redirectRule_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Redirects already followed, not counting the one being judged: 9 makes this the tenth, which
    // is allowed, and 10 the eleventh, which is not.
    QTest::addColumn<int>("soFar");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("http to http") << "http://a/x" << "http://b/y" << 0 << true;
    QTest::newRow("http to https") << "http://a/x" << "https://b/y" << 0 << true;
    QTest::newRow("https to https") << "https://a/x" << "https://b/y" << 3 << true;
    QTest::newRow("https to http is a downgrade") << "https://a/x" << "http://a/x" << 0 << false;
    QTest::newRow("to ftp") << "http://a/x" << "ftp://a/x" << 0 << false;
    QTest::newRow("to file") << "http://a/x" << "file:///etc/passwd" << 0 << false;
    QTest::newRow("tenth redirect") << "http://a/x" << "http://a/y" << 9 << true;
    QTest::newRow("eleventh redirect") << "http://a/x" << "http://a/y" << 10 << false;
}

void FileDownloadTest::redirectRule()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, soFar);
    QString reason;
    // QTEST compares the result with the row's column directly. The rule is a static function, so
    // no transfer is needed.
    QTEST(OrvFileDownload::redirectAllowed(QUrl(from), QUrl(to), soFar, &reason), "allowed");
}

void FileDownloadTest::sanitizedName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "firmware-1.2_x.px4" << "firmware-1.2_x.px4";
    // Replacing the first dot is enough: "_." no longer means the parent folder. The same rule
    // keeps the next row's file from being hidden.
    QTest::newRow("parent folder") << ".." << "_.";
    QTest::newRow("hidden") << ".bashrc" << "_bashrc";
    QTest::newRow("separators") << "a/b\\c" << "a_b_c";
    QTest::newRow("empty") << "" << "DownloadedFile";
    // The accented letter is two bytes in UTF-8 but one QString character, so it becomes a single
    // underscore.
    QTest::newRow("non-ascii") << QString::fromUtf8("kart\u00e9.json") << "kart_.json";
}

void FileDownloadTest::sanitizedName()
{
    QFETCH(QString, name);
    QTEST(OrvFileDownload::sanitizedFileName(name), "expected");
}

QObject* createFileDownloadTest()
{
    // The object has no parent, so deleting it is up to the caller.
    return new FileDownloadTest;
}

#include "FileDownloadTest.moc"
