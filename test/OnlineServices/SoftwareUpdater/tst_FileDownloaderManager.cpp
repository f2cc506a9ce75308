/*
 * Canned replies from a loopback server drive the downloader, and the tests judge it by the result
 * it signals, the file it leaves on disk and the progress values it exposes. A QSignalSpy on
 * downloadFinished is set up before download() or abort() is called, because some results are
 * emitted inside those calls and others arrive only through the event loop. The folder behind _dir
 * is replaced before each row, so whatever lies in it was written by that row. Where one result is
 * promised, the test keeps the event loop turning for a while after the first one and then counts
 * again.
 */
#include "FileDownloaderManager.h"
#include "Utility/LoopbackHttpServer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The file downloader against a loopback HTTP server: the body streamed into the
// file, one result per download, and the partial file removed by every abort.
class FileDownloaderManagerTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name before each test function, and again before each row of
    // a data-driven one.
    void init();

    void downloadsIntoTheFile();
    // Qt Test pairs a slot with its _data twin by name: the twin fills the table once, then the
    // test runs once per row. Renaming one without the other breaks the pair.
    void refusedInput_data();
    void refusedInput();
    void failedTransferEndsOnceWithoutFile_data();
    void failedTransferEndsOnceWithoutFile();
    void oversizedDownloadEndsWithoutFile_data();
    void oversizedDownloadEndsWithoutFile();
    void cancelEndsOnceAndRemovesTheFile();
    void secondDownloadWhileRunningIsIgnored();
    void progress_data();
    void progress();

private:
    // Static, so that the server's handlers can call it without capturing the test object.
    static QByteArray body();
    std::unique_ptr<QTemporaryDir> _dir;
};

QByteArray FileDownloaderManagerTest::body()
{
    QByteArray data;
    // Gives 300000 bytes of repeating a to z; the last one is index 299999, 299999 % 26 = 11, an
    // l. The content depends on the index alone, so the server and the later comparison can each
    // build their own copy.
    for (int i = 0; i < 300000; ++i) {
        data.append(char('a' + i % 26));
    }
    return data;
}

void FileDownloaderManagerTest::init()
{
    // Assigning the new folder destroys the previous QTemporaryDir, which removes its folder and
    // what is in it.
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

void FileDownloaderManagerTest::downloadsIntoTheFile()
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response{ 200, body() }; });
    QVERIFY(server.isListening());
    FileDownloaderManager downloader;
    QSignalSpy finished(&downloader, &FileDownloaderManager::downloadFinished);
    const QString path = _dir->filePath(QStringLiteral("image.unconfirmed"));
    downloader.download(QUrl(server.url(QStringLiteral("/image"))), path);
    // The download must still be running when the call returns. QSignalSpy::wait() only notices a
    // signal emitted while it waits, so a result sent earlier would let it time out.
    QVERIFY(downloader.isRunning());
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<FileDownloaderManager::Result>(), FileDownloaderManager::Result::Success);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Read through a second file object as soon as the result is in: by then the downloader must
    // have written out everything it buffered.
    QCOMPARE(file.readAll(), body());
    QCOMPARE(downloader.percentageDownload(), 100);
    QCOMPARE(server.requests.first().method, QByteArray("GET"));
    QCOMPARE(server.requests.first().path, QByteArray("/image"));
}

void FileDownloaderManagerTest::refusedInput_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("destination"); // relative to the test folder; "" none
    QTest::addColumn<FileDownloaderManager::Result>("result");
    // The address in these rows is never expected to be contacted; the input is turned down before
    // a request would matter.
    QTest::newRow("no destination") << "http://127.0.0.1:1/x" << "" << FileDownloaderManager::Result::NotValidInput;
    QTest::newRow("no url") << "" << "a.bin" << FileDownloaderManager::Result::NotValidInput;
    // Both inputs are well formed here, but the file cannot be created in a folder that does not
    // exist, hence InternalError and not NotValidInput.
    QTest::newRow("missing folder") << "http://127.0.0.1:1/x" << "missing/a.bin" << FileDownloaderManager::Result::InternalError;
}

void FileDownloaderManagerTest::refusedInput()
{
    QFETCH(QString, url);
    QFETCH(QString, destination);
    QFETCH(FileDownloaderManager::Result, result);
    FileDownloaderManager downloader;
    QSignalSpy finished(&downloader, &FileDownloaderManager::downloadFinished);
    // An empty column becomes a null path. Passing it to filePath() would give the path of the
    // test folder itself, which is a destination.
    downloader.download(QUrl(url), destination.isEmpty() ? QString() : _dir->filePath(destination));
    // There is no wait before this count: a refusal is reported from within download().
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<FileDownloaderManager::Result>(), result);
    QVERIFY(!downloader.isRunning());
    // Entries of every kind are listed, so neither a file nor a newly made "missing" folder may be
    // left behind.
    QVERIFY(QDir(_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void FileDownloaderManagerTest::failedTransferEndsOnceWithoutFile_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("raw");
    QTest::newRow("not found") << 404 << QByteArray();
    QTest::newRow("server error") << 500 << QByteArray();
    QTest::newRow("redirect not followed") << 302 << QByteArray();
    // The connection closes half-way through the announced body.
    QTest::newRow("cut off") << 200 << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\npartial");
}

void FileDownloaderManagerTest::failedTransferEndsOnceWithoutFile()
{
    QFETCH(int, status);
    QFETCH(QByteArray, raw);
    LoopbackHttpServer server([status, raw](const LoopbackHttpServer::Request&) {
        // The refusals carry a body too, so bytes that are not the image reach the downloader and
        // must not stay on disk as the file.
        LoopbackHttpServer::Response response{ status, "not the image" };
        response.raw = raw;
        response.closeAfterRaw = true;
        if (status == 302) {
            response.headers.append(qMakePair(QByteArray("Location"), QByteArray("http://127.0.0.1:1/elsewhere")));
        }
        return response;
    });
    FileDownloaderManager downloader;
    QSignalSpy finished(&downloader, &FileDownloaderManager::downloadFinished);
    const QString path = _dir->filePath(QStringLiteral("image.unconfirmed"));
    downloader.download(QUrl(server.url(QStringLiteral("/image"))), path);
    QVERIFY(finished.wait(10000));
    QTest::qWait(100); // any late second report would arrive now
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<FileDownloaderManager::Result>(), FileDownloaderManager::Result::NetworkError);
    QVERIFY(!QFile::exists(path));
}

void FileDownloaderManagerTest::oversizedDownloadEndsWithoutFile_data()
{
    QTest::addColumn<QByteArray>("head");
    // The announced 8388608 bytes are the 8 * 1024 * 1024 the handler is set to stream, eight
    // times the cap. This row shows its size in the header; the next one has no length, so only
    // counting the received bytes can reveal it.
    QTest::newRow("announced larger") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 8388608\r\n\r\n");
    QTest::newRow("no length, endless") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
}

// More than the cap is not written: the download fails and its file goes.
void FileDownloaderManagerTest::oversizedDownloadEndsWithoutFile()
{
    QFETCH(QByteArray, head);
    LoopbackHttpServer server([head](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.raw = head;
        response.streamChunk = QByteArray(64 * 1024, 'x');
        response.streamMaxBytes = 8 * 1024 * 1024;
        return response;
    });
    FileDownloaderManager downloader;
    // The cap is set before download(), so it holds from the first byte.
    downloader.setMaxDownloadBytes(1024 * 1024);
    QSignalSpy finished(&downloader, &FileDownloaderManager::downloadFinished);
    const QString path = _dir->filePath(QStringLiteral("image.unconfirmed"));
    downloader.download(QUrl(server.url(QStringLiteral("/image"))), path);
    QVERIFY(finished.wait(30000));
    QTest::qWait(100); // any late second report would arrive now
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<FileDownloaderManager::Result>(), FileDownloaderManager::Result::NetworkError);
    QVERIFY(!QFile::exists(path));
}

void FileDownloaderManagerTest::cancelEndsOnceAndRemovesTheFile()
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.raw = "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n";
        // At 4096 bytes every 5 ms the announced 100000000 bytes would take about two minutes, so
        // the transfer is surely still under way when it is cancelled.
        response.streamChunk = QByteArray(4096, 'x');
        response.streamIntervalMs = 5;
        response.streamMaxBytes = 100000000;
        return response;
    });
    FileDownloaderManager downloader;
    QSignalSpy finished(&downloader, &FileDownloaderManager::downloadFinished);
    QSignalSpy progress(&downloader, &FileDownloaderManager::percentageDownloadChanged);
    QSignalSpy total(&downloader, &FileDownloaderManager::totalMBytesChanged);
    const QString path = _dir->filePath(QStringLiteral("image.unconfirmed"));
    downloader.download(QUrl(server.url(QStringLiteral("/image"))), path);
    // Cancelling waits until bytes are on disk; otherwise the check that the file is gone would
    // prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 0, 10000);
    // Megabytes are counted in millions of bytes: 100000000 / 1000000 = 100.
    QTRY_COMPARE_WITH_TIMEOUT(downloader.totalMBytes(), 100, 10000);
    downloader.abort(FileDownloaderManager::Result::OperationCancelled);
    // Counted without waiting, so abort() itself has to emit the result and, by the check below,
    // has already removed the file.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<FileDownloaderManager::Result>(),
             FileDownloaderManager::Result::OperationCancelled);
    QVERIFY(!QFile::exists(path));
    QTest::qWait(100);
    QCOMPARE(finished.size(), 1);
    // An abort with nothing running reports nothing.
    downloader.abort(FileDownloaderManager::Result::NetworkError);
    QCOMPARE(finished.size(), 1);
}

void FileDownloaderManagerTest::secondDownloadWhileRunningIsIgnored()
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response{ 200, body() };
        response.delayMs = 200;
        return response;
    });
    FileDownloaderManager downloader;
    QSignalSpy finished(&downloader, &FileDownloaderManager::downloadFinished);
    const QString first = _dir->filePath(QStringLiteral("first"));
    const QString second = _dir->filePath(QStringLiteral("second"));
    downloader.download(QUrl(server.url(QStringLiteral("/a"))), first);
    // No event loop turns between the two calls, so the first download cannot have ended yet.
    downloader.download(QUrl(server.url(QStringLiteral("/b"))), second);
    QVERIFY(finished.wait(10000));
    // Longer than the server's 200 ms delay, so a second transfer, had one been started, would
    // have time to show up.
    QTest::qWait(300);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<FileDownloaderManager::Result>(), FileDownloaderManager::Result::Success);
    QCOMPARE(QFileInfo(first).size(), qint64(body().size()));
    // The ignored call leaves no trace: no file under its name and, by the next check, no request
    // to the server.
    QVERIFY(!QFile::exists(second));
    QCOMPARE(server.requests.size(), 1);
}

void FileDownloaderManagerTest::progress_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percentage"); // -1: unchanged
    QTest::addColumn<int>("downloadedMb");
    QTest::addColumn<int>("totalMb");
    QTest::newRow("half") << qint64(1500000) << qint64(3000000) << 50 << 1 << 3;
    // Both counts are beyond the range of a 32-bit int. 4000000000 * 100 / 4500000000 is 88.8, cut
    // to 88 and not rounded up.
    QTest::newRow("4.5 GB") << qint64(4000000000LL) << qint64(4500000000LL) << 88 << 4000 << 4500;
    // A total of -1 is how QNetworkReply reports an unknown length. The percentage keeps its old
    // value, 2500000 bytes still count as 2 MB, and the total shows 0.
    QTest::newRow("length unknown") << qint64(2500000) << qint64(-1) << -1 << 2 << 0;
}

// Progress as the reply reports it, through the slot the reply's signal reaches.
void FileDownloaderManagerTest::progress()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(int, percentage);
    QFETCH(int, downloadedMb);
    QFETCH(int, totalMb);
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response{ -1 }; });
    FileDownloaderManager downloader;
    downloader.download(QUrl(server.url(QStringLiteral("/image"))), _dir->filePath(QStringLiteral("image")));
    // A first report of 10 out of 1000 bytes sets 1 percent, the value the row with unknown length
    // must leave alone. The slot is called by name, and invokeMethod() returns false if the name
    // or the argument types no longer match. The event loop does not run before the abort, so no
    // report from the network mixes in.
    QVERIFY(QMetaObject::invokeMethod(&downloader, "updateDownloadProgress", Q_ARG(qint64, 10), Q_ARG(qint64, 1000)));
    QCOMPARE(downloader.percentageDownload(), 1);
    QVERIFY(QMetaObject::invokeMethod(&downloader, "updateDownloadProgress", Q_ARG(qint64, received), Q_ARG(qint64, total)));
    QCOMPARE(downloader.percentageDownload(), percentage < 0 ? 1 : percentage);
    QCOMPARE(downloader.downloadedMBytes(), downloadedMb);
    QCOMPARE(downloader.totalMBytes(), totalMb);
    downloader.abort(FileDownloaderManager::Result::OperationCancelled);
}

// Starts the tests under a QCoreApplication, which gives the network code its event loop without
// needing a display.
QTEST_GUILESS_MAIN(FileDownloaderManagerTest)
#include "tst_FileDownloaderManager.moc"
