/*
 * Runs an AsyncPhotoDownload against a real HTTP server on the loopback interface and checks what
 * is requested, in which order, and what ends up on disk. The tests build a Rig, which joins a
 * temporary folder, a PhotoFileStore on it, the downloader and a PhotoService that answers and
 * logs the requests. Answers are looked up when a request arrives, so a test has to put its photos
 * and special answers in place before it lets the download start. Transfers are asynchronous:
 * tests poll the store, the request log or idle(), and use a short fixed wait to show that nothing
 * further happens.
 */
#include <QtConcurrent>
#include <QtTest>

#include <QSemaphore>
#include <QUrlQuery>

#include "AsyncPhotoDownload.h"
#include "LoopbackHttpServer.h"
#include "PhotoFileStore.h"
#include "PhotoTestJpeg.h"
#include "VehicleAddress.h"

using namespace phototest;

// QFETCH and addColumn pass values through QVariant, so the answer type has to be a known
// meta-type before a data table can carry whole server answers.
Q_DECLARE_METATYPE(LoopbackHttpServer::Response)

namespace {
// The blank is deliberate input: ids and folders are expected as "Alpha_1", so each filed photo
// also checks how the vehicle name becomes a folder name.
const QString kVehicle = QStringLiteral("Alpha 1");

// The tag is written into the XMP attribute, so different tags give different bytes and a test can
// tell from a stored file which photo it holds.
QByteArray photoBody(const QString& tag)
{
    return jpeg({xmpSegment(xmpPacket(QStringLiteral("<rdf:Description a=\"%1\"/>").arg(tag)))});
}

// The vehicle's photo service: photos by path, send-rate and removal answers;
// requests to any other path are answered 404.
struct PhotoService
{
    // Both maps are declared before the server whose handler reads them, so they are destroyed
    // after it.
    QMap<QByteArray, QByteArray> photos;       // decoded path without query -> body
    QMap<QByteArray, LoopbackHttpServer::Response> special;   // path without query -> answer
    // The handler captures this, so a PhotoService has to stay at the address where it was built.
    LoopbackHttpServer server{[this](const LoopbackHttpServer::Request& request) {
        // The query is cut off before decoding, so an encoded question mark in a file name cannot
        // be taken for the start of the query. "/DCIM/IMG_1.jpg?width=2048" is looked up as
        // "/DCIM/IMG_1.jpg".
        const QByteArray path = QUrl::fromPercentEncoding(request.path.left(
                                    request.path.indexOf('?') < 0 ? request.path.size() : request.path.indexOf('?')))
                                    .toUtf8();
        LoopbackHttpServer::Response response;
        // Special answers come first, so a test can replace any answer, including the built-in
        // "ok" for "/set".
        if (special.contains(path)) {
            return special.value(path);
        }
        if (path == "/set" || path == "/remove") {
            response.body = "ok";
        } else if (photos.contains(path)) {
            response.body = photos.value(path);
        } else {
            response.status = 404;
            response.body = "not here";
        }
        return response;
    }};

    QString url(const QString& path) const { return server.url(path); }
    // Returns the logged paths in order of arrival, still encoded and with their query, so a
    // comparison covers the width and send-rate values too.
    QList<QByteArray> paths() const
    {
        QList<QByteArray> list;
        for (const auto& request : server.requests) {
            list << request.path;
        }
        return list;
    }
    // Matches by prefix, so the query does not matter: "/set" counts every send-rate request, and
    // "/DCIM" counts the requests for all photos in that folder.
    int count(const QByteArray& prefix) const
    {
        int n = 0;
        for (const auto& request : server.requests) {
            n += request.path.startsWith(prefix) ? 1 : 0;
        }
        return n;
    }
};

// The members are in order of dependence: the store needs the folder and the downloader needs the
// store. Destruction runs backwards, so the server goes first and the folder is removed last.
struct Rig
{
    QTemporaryDir dir;
    PhotoFileStore store{dir.path()};
    AsyncPhotoDownload downloader{&store};
    PhotoService service;

    // Without a host for the vehicle its URLs are refused, as the "unknown vehicle" row further
    // down shows, so each Rig starts with one host registered and downloads on.
    Rig()
    {
        downloader.setVehicleHost(kVehicle, QStringLiteral("127.0.0.1"));
        downloader.setDownloadEnabled(true);
    }
    // An empty queue alone does not mean the work is over, so a running reply is asked for as
    // well. Pair this with a request count or a store size where work must have been done, or a
    // wait could end before the first request.
    bool idle() const { return downloader.queueLength() == 0 && !downloader.replyActive(); }
};
}

class AsyncPhotoDownloadTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests, because QSignalSpy can only record signal arguments whose types
    // are registered.
    void initTestCase()
    {
        qRegisterMetaType<QSet<QString>>();
        qRegisterMetaType<LoopbackHttpServer::Response>();
    }

    // Follows one batch from the first request to the stored files, then a repeated capture, then
    // a second batch that is held back and released. The steps build on each other's request count
    // of 3: one send-rate request and two thumbnails.
    void capturedPhotosComeDownAsThumbnails()
    {
        Rig rig;
        rig.service.photos.insert("/DCIM/IMG_1.jpg", photoBody("one"));
        rig.service.photos.insert("/DCIM/IMG_2.jpg", photoBody("two"));
        // The spies are connected before the first download call, so no early signal is missed.
        QSignalSpy added(&rig.store, &PhotoFileStoreInterface::added);
        QSignalSpy status(&rig.downloader, &AsyncPhotoDownload::photoDownloadStatusSignal);
        rig.downloader.downloadThumbnail(rig.service.url("/DCIM/IMG_1.jpg"), kVehicle);
        rig.downloader.downloadThumbnail(rig.service.url("/DCIM/IMG_2.jpg"), kVehicle);
        QTRY_COMPARE_WITH_TIMEOUT(added.count(), 2, 10000);
        QTRY_VERIFY(rig.idle());
        // A disarmed vehicle is first told to send without limit, then asked for
        // the thumbnails one after the other.
        QCOMPARE(rig.service.paths(), QList<QByteArray>({"/set?send-rate=2147483647", "/DCIM/IMG_1.jpg?width=2048",
                                                         "/DCIM/IMG_2.jpg?width=2048"}));
        QCOMPARE(rig.store.ids(), QSet<QString>({"Alpha_1/IMG_1.jpg", "Alpha_1/IMG_2.jpg"}));
        // The file name carries a "thumb" prefix that the store's id does not: id
        // "Alpha_1/IMG_1.jpg" is the file "Alpha_1/thumbIMG_1.jpg".
        QFile thumb(QDir(rig.dir.path()).filePath("Alpha_1/thumbIMG_1.jpg"));
        QVERIFY(thumb.open(QIODevice::ReadOnly));
        QCOMPARE(thumb.readAll(), photoBody("one"));
        QCOMPARE(rig.downloader.downloadProgress(), 100.0);
        // The first two arguments read as photos done and photos still to come: 2 and 0 at the end
        // of this batch, 0 and 1 once IMG_3 is queued below.
        QCOMPARE(status.last().at(0).toLongLong(), 2);
        QCOMPARE(status.last().at(1).toLongLong(), 0);

        // A capture the store already holds asks for nothing.
        rig.downloader.downloadThumbnail(rig.service.url("/DCIM/IMG_1.jpg"), kVehicle);
        // A request that is not sent gives no event to wait for, so the test waits a fixed time
        // and then checks that the log has not grown.
        QTest::qWait(300);
        QCOMPARE(rig.service.server.requests.size(), 3);
        // A new batch starts counting again.
        rig.service.photos.insert("/DCIM/IMG_3.jpg", photoBody("three"));
        // With downloads off, IMG_3 stays in the queue, so the fresh counters can be read without
        // racing the transfer.
        rig.downloader.setDownloadEnabled(false);
        QTRY_VERIFY(!rig.downloader.downloadInProgress());
        rig.downloader.downloadThumbnail(rig.service.url("/DCIM/IMG_3.jpg"), kVehicle);
        QCOMPARE(rig.downloader.downloadProgress(), 0.0);
        QCOMPARE(status.last().at(0).toLongLong(), 0);
        QCOMPARE(status.last().at(1).toLongLong(), 1);
        // Nothing is fetched while download is off; switching it on fetches it.
        QTest::qWait(300);
        QCOMPARE(rig.service.server.requests.size(), 3);
        rig.downloader.setDownloadEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(rig.store.ids().size(), 3, 10000);
    }

    // The vehicle is part of what makes a request the same: one URL asked for twice by one vehicle
    // gives length 1, and asked for by a second vehicle gives length 2. Downloads are off so that
    // the queue cannot shrink between the calls.
    void sameRequestQueuesOnce()
    {
        Rig rig;
        rig.downloader.setDownloadEnabled(false);
        rig.downloader.setVehicleHost("Bravo 2", "127.0.0.1");
        const QString url = rig.service.url("/DCIM/IMG_1.jpg");
        rig.downloader.downloadPhoto(url, kVehicle);
        rig.downloader.downloadPhoto(url, kVehicle);
        QCOMPARE(rig.downloader.queueLength(), 1);
        rig.downloader.downloadPhoto(url, "Bravo 2");
        QCOMPARE(rig.downloader.queueLength(), 2);
    }

    // The captures come from the vehicle: the queue holds a bounded number of photos.
    void queueIsBounded()
    {
        Rig rig;
        rig.downloader.setDownloadEnabled(false);
        // Has to be set before the loop, and it is a check as well: Qt Test fails the function if
        // the announced warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Photo queue full")));
        // The loop includes the limit, so it makes one call more than the queue can hold. That
        // last call is the one turned away, and the photos queued earlier stay.
        for (int i = 0; i <= AsyncPhotoDownload::maxQueuedPhotos; i++) {
            rig.downloader.downloadPhoto(rig.service.url(QStringLiteral("/DCIM/IMG_%1.jpg").arg(i)), kVehicle);
        }
        QCOMPARE(rig.downloader.queueLength(), AsyncPhotoDownload::maxQueuedPhotos);
        // The photos queued first are still fetched once downloads are allowed.
        rig.service.photos.insert("/DCIM/IMG_0.jpg", photoBody("zero"));
        rig.downloader.setDownloadEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(rig.store.ids().contains(QStringLiteral("Alpha_1/IMG_0.jpg")), 10000);
        // The other queued photos get a 404 and would be retried for a long time, so the queue is
        // dropped instead of waiting for idle().
        rig.downloader.cancelAllDownloads();
    }

    // Each row is one way for an answer not to be a usable picture. The first three fail as
    // transfers, while the last one arrives complete and fails only by its content, which changes
    // the expected number of attempts.
    void failedPhotoIsTriedThreeTimes_data()
    {
        QTest::addColumn<LoopbackHttpServer::Response>("answer");
        LoopbackHttpServer::Response missing;
        missing.status = 404;
        QTest::newRow("404") << missing;
        LoopbackHttpServer::Response truncated;
        // The body begins like a JPEG but stops far short of the 5000 bytes promised. Closing the
        // connection makes the attempt fail at once instead of through the silence timeout.
        truncated.raw = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 5000\r\n\r\n\xff\xd8\xff\xe0 cut short";
        truncated.closeAfterRaw = true;
        QTest::newRow("truncated body") << truncated;
        LoopbackHttpServer::Response oversize;
        // Only the announced length is huge; four body bytes are sent. Three attempts have to fit
        // into the 20 s wait of the test, so the refusal cannot depend on the 30 s silence
        // timeout.
        oversize.raw = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 900000000\r\n\r\n\xff\xd8\xff\xe0";
        QTest::newRow("oversize") << oversize;
        LoopbackHttpServer::Response page;
        page.body = "<html>a login page</html>";
        QTest::newRow("not a picture") << page;
    }

    void failedPhotoIsTriedThreeTimes()
    {
        QFETCH(LoopbackHttpServer::Response, answer);
        Rig rig;
        rig.service.special.insert("/DCIM/BAD.jpg", answer);
        rig.service.photos.insert("/DCIM/GOOD.jpg", photoBody("good"));
        rig.downloader.downloadThumbnail(rig.service.url("/DCIM/BAD.jpg"), kVehicle);
        rig.downloader.downloadThumbnail(rig.service.url("/DCIM/GOOD.jpg"), kVehicle);
        // The count guards against an idle state from before the first request.
        QTRY_VERIFY_WITH_TIMEOUT(rig.idle() && rig.service.count("/DCIM/BAD.jpg") >= 1, 20000);
        // Leaves time for a late extra attempt, which would then show in the counts below.
        QTest::qWait(1500);
        QVERIFY(rig.idle());
        // What is not a complete picture is never filed; the good photo queued
        // behind it came down between its attempts.
        QCOMPARE(rig.store.ids(), QSet<QString>({"Alpha_1/GOOD.jpg"}));
        const QList<QByteArray> paths = rig.service.paths();
        if (QByteArray(QTest::currentDataTag()) == "not a picture") {
            // A complete answer is consumed: the store refuses what is no image.
            QCOMPARE(rig.service.count("/DCIM/BAD.jpg"), 1);
        } else {
            QCOMPARE(rig.service.count("/DCIM/BAD.jpg"), 3);
            // The first request for GOOD has to come before the last one for BAD, as in BAD, GOOD,
            // BAD, BAD. A failed photo therefore does not block the queue while it is retried.
            QVERIFY(paths.indexOf("/DCIM/GOOD.jpg?width=2048") < paths.lastIndexOf("/DCIM/BAD.jpg?width=2048"));
        }
        // Lists every file on disk, not just the store's ids, so a partial file left by a failed
        // attempt would be noticed too.
        QDirIterator files(rig.dir.path(), QDir::Files, QDirIterator::Subdirectories);
        QStringList written;
        while (files.hasNext()) {
            written << QDir(rig.dir.path()).relativeFilePath(files.next());
        }
        QCOMPARE(written, QStringList({"Alpha_1/thumbGOOD.jpg"}));
    }

    // In each row the URL or the vehicle breaks one condition for being queued. "%1" marks where
    // the server's port goes, so the "other host" and "ftp" rows differ from a valid URL in just
    // the host or the scheme.
    void photoUrlsAreOnlyTheVehiclesOwn_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("vehicle");
        QTest::newRow("other host") << "http://127.0.0.2:%1/DCIM/IMG.jpg" << kVehicle;
        QTest::newRow("ftp") << "ftp://127.0.0.1:%1/DCIM/IMG.jpg" << kVehicle;
        QTest::newRow("file") << "file:///etc/passwd" << kVehicle;
        QTest::newRow("unknown vehicle") << "http://127.0.0.1:%1/DCIM/IMG.jpg" << "Stranger";
        QTest::newRow("empty") << "" << kVehicle;
    }

    void photoUrlsAreOnlyTheVehiclesOwn()
    {
        QFETCH(QString, url);
        QFETCH(QString, vehicle);
        Rig rig;
        // Listens on the same port number at another loopback address, so a request that wrongly
        // followed the "other host" row would be logged here instead of failing unseen.
        LoopbackHttpServer elsewhere(
            [](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response(); },
            QHostAddress("127.0.0.2"), rig.service.server.port());
        rig.service.photos.insert("/DCIM/IMG.jpg", photoBody("x"));
        const QString full = url.contains("%1") ? url.arg(rig.service.server.port()) : url;
        rig.downloader.downloadThumbnail(full, vehicle);
        rig.downloader.downloadPhoto(full, vehicle);
        // Checked straight after the calls: such a URL is refused when it is handed in, before
        // anything enters the queue.
        QCOMPARE(rig.downloader.queueLength(), 0);
        QTest::qWait(300);
        QVERIFY(rig.service.server.requests.isEmpty());
        QVERIFY(elsewhere.requests.isEmpty());
    }

    void namesFromTheServerStayInsideTheGallery()
    {
        Rig rig;
        // The key is the decoded path, because the service decodes before its lookup, while the
        // request itself carries the slashes as %2F.
        rig.service.photos.insert("/DCIM/../../../escape.jpg", photoBody("x"));
        rig.downloader.downloadThumbnail(rig.service.url("/DCIM/..%2F..%2F..%2Fescape.jpg"), kVehicle);
        QTRY_VERIFY_WITH_TIMEOUT(rig.idle() && rig.service.count("/DCIM") >= 1, 10000);
        // One request is enough: the photo is accepted under its shortened name, not refused and
        // tried again.
        QCOMPARE(rig.service.count("/DCIM"), 1);
        // Filed under its last name part, inside the vehicle's folder.
        QCOMPARE(rig.store.ids(), QSet<QString>({"Alpha_1/escape.jpg"}));
        QDir up(rig.dir.path());
        // The name climbs three levels, so the three folders above the gallery are searched.
        // cdUp() fails at the root and ends the loop early.
        for (int level = 0; level < 3 && up.cdUp(); ++level) {
            QVERIFY(!QFile::exists(up.filePath("escape.jpg")));
            QVERIFY(!QFile::exists(up.filePath("thumbescape.jpg")));
        }
    }

    // Covers the order of send-rate requests around one slow photo: none before an address is
    // known, the armed rate before the photo, and the lifted rate only after it.
    void armingLimitsTheSendRate()
    {
        Rig rig;
        LoopbackHttpServer::Response slow;
        slow.body = photoBody("slow");
        // Keeps the photo in flight long enough for the disarming below to happen during the
        // transfer.
        slow.delayMs = 800;
        rig.service.special.insert("/DCIM/SLOW.jpg", slow);
        rig.downloader.vehicleArmedChanged(true);
        // No base address yet: nothing to tell.
        QTest::qWait(100);
        QVERIFY(rig.service.server.requests.isEmpty());
        rig.downloader.downloadThumbnail(rig.service.url("/DCIM/SLOW.jpg"), kVehicle);
        QTRY_COMPARE_WITH_TIMEOUT(rig.service.count("/DCIM/SLOW.jpg"), 1, 5000);
        // Disarmed while the photo is in flight: the lifted limit goes out as
        // soon as the photo is in.
        rig.downloader.vehicleArmedChanged(false);
        QTRY_VERIFY_WITH_TIMEOUT(rig.idle() && rig.store.ids().size() == 1, 10000);
        QTRY_COMPARE(rig.service.count("/set"), 2);
        QCOMPARE(rig.service.paths(), QList<QByteArray>({"/set?send-rate=500000", "/DCIM/SLOW.jpg?width=2048",
                                                         "/set?send-rate=2147483647"}));
        // The same state again asks nothing.
        rig.downloader.vehicleArmedChanged(false);
        QTest::qWait(200);
        QCOMPARE(rig.service.count("/set"), 2);
    }

    // Behind a radio link the radios tell the download bandwidth of the vehicle's
    // best address: an armed vehicle is asked to keep to that, not to the default.
    void radioBandwidthIsTheArmedSendRate_data()
    {
        QTest::addColumn<QList<int>>("reported");
        QTest::addColumn<QByteArray>("armedRequest");
        QTest::newRow("bandwidth reported") << QList<int>{250000} << QByteArray("/set?send-rate=250000");
        QTest::newRow("nothing better known") << QList<int>{-1} << QByteArray("/set?send-rate=500000");
        QTest::newRow("zero is no bandwidth") << QList<int>{0} << QByteArray("/set?send-rate=500000");
        QTest::newRow("kept when no longer reported") << QList<int>{320000, -1} << QByteArray("/set?send-rate=320000");
    }

    void radioBandwidthIsTheArmedSendRate()
    {
        QFETCH(QList<int>, reported);
        QFETCH(QByteArray, armedRequest);
        Rig rig;
        QList<int> answers = reported;
        // The return value is the reported bandwidth. Values are used up until one is left and
        // that one repeats, so further calls never find the list empty.
        setVehicleUriRewriter([&answers](const QString&, QString&, VehicleUriKind, int*, QString*) {
            return answers.size() > 1 ? answers.takeFirst() : answers.first();
        });
        // The rewriter is global and refers to the local list. A destructor clears it even when a
        // failed check returns early, and as reset is declared after answers, this happens before
        // the list is gone.
        struct Reset
        {
            ~Reset() { setVehicleUriRewriter({}); }
        } reset;
        // Each photo is finished before the next is queued, so the reported values take effect one
        // after the other.
        for (int i = 0; i < reported.size(); ++i) {
            const QString path = QStringLiteral("/DCIM/IMG_%1.jpg").arg(i);
            rig.service.photos.insert(path.toUtf8(), photoBody(path));
            rig.downloader.downloadThumbnail(rig.service.url(path), kVehicle);
            QTRY_VERIFY_WITH_TIMEOUT(rig.idle() && rig.store.ids().size() == i + 1, 10000);
        }
        rig.downloader.vehicleArmedChanged(true);
        // The first of the two requests went out unarmed with the first photo, the second is
        // caused by the arming.
        QTRY_COMPARE_WITH_TIMEOUT(rig.service.count("/set"), 2, 5000);
        QCOMPARE(rig.service.paths().first(), QByteArray("/set?send-rate=2147483647"));
        QCOMPARE(rig.service.paths().last(), armedRequest);
    }

    // The reply for A must be finished by the server but not yet processed when the queue changes
    // hands. Blocking every thread of the global pool creates that moment reliably.
    void aBodyIsFiledWithTheRequestItCameFrom()
    {
        Rig rig;
        rig.downloader.setVehicleHost("Bravo 2", "127.0.0.1");
        rig.service.photos.insert("/DCIM/A.jpg", photoBody("a"));
        rig.service.photos.insert("/DCIM/B.jpg", photoBody("b"));
        rig.service.photos.insert("/DCIM/W.jpg", photoBody("w"));
        // The vehicle has been told its send rate with a first photo.
        rig.downloader.downloadPhoto(rig.service.url("/DCIM/W.jpg"), kVehicle);
        QTRY_VERIFY_WITH_TIMEOUT(rig.idle() && rig.store.ids().size() == 1, 5000);
        // Hold the thread pool so the first body is read only after the queue
        // has been cleared and refilled by another vehicle.
        QThreadPool* pool = QThreadPool::globalInstance();
        QSemaphore release;
        QSemaphore held;
        // One blocking task per thread fills the pool. Each reports through held once it runs, so
        // acquiring maxThreadCount() permits proves that no thread is left for the downloader.
        for (int i = 0; i < pool->maxThreadCount(); ++i) {
            QtConcurrent::run(pool, [&]() {
                held.release();
                release.acquire();
            });
        }
        QVERIFY(held.tryAcquire(pool->maxThreadCount(), 5000));
        rig.downloader.downloadPhoto(rig.service.url("/DCIM/A.jpg"), kVehicle);
        QTRY_COMPARE_WITH_TIMEOUT(rig.service.count("/DCIM/A.jpg"), 1, 5000);
        // Gives A's body time to arrive and wait for a pool thread before the queue is cleared.
        QTest::qWait(300);
        rig.downloader.cancelAllDownloads();
        rig.downloader.downloadPhoto(rig.service.url("/DCIM/B.jpg"), "Bravo 2");
        release.release(pool->maxThreadCount());
        QTRY_VERIFY_WITH_TIMEOUT(rig.store.ids().contains("Bravo_2/B.jpg"), 10000);
        QTRY_VERIFY(rig.idle());
        // A's late body is not filed as Bravo's, and Bravo's photo is not lost.
        QCOMPARE(rig.store.ids(), QSet<QString>({"Alpha_1/W.jpg", "Bravo_2/B.jpg"}));
        QFile b(QDir(rig.dir.path()).filePath("Bravo_2/B.jpg"));
        QVERIFY(b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), photoBody("b"));
    }

    void removalsNameTheFileAsOneEncodedValue()
    {
        Rig rig;
        // Holds the characters that would split a query, start a fragment or begin an escape if
        // they were sent unencoded.
        const QString name = "/DCIM/a&b=c#d+e%f.jpg";
        QUrl photo(rig.service.url(QString()));
        // Decoded mode takes the name literally, so its "%f" is not read as the start of an
        // escape.
        photo.setPath(name, QUrl::DecodedMode);
        QUrl second = photo;
        second.setPath("/DCIM/second.jpg");
        QUrl foreign("http://127.0.0.9/DCIM/x.jpg");
        // The foreign URL comes first, so skipping it must not stop the photos behind it.
        rig.downloader.removePhotosWithURI({foreign, photo, second});
        QTRY_VERIFY_WITH_TIMEOUT(rig.idle() && rig.service.server.requests.size() == 1, 5000);
        QTest::qWait(300);
        // The second removal met the first in flight; the foreign host is never asked.
        QCOMPARE(rig.service.server.requests.size(), 1);
        const QByteArray path = rig.service.server.requests.first().path;
        QVERIFY2(path.startsWith("/remove?filename="), path.constData());
        // The scheme and host only make the logged path parseable. The query is split while still
        // encoded and decoded afterwards; an unencoded "&" in the name would show as a second
        // item.
        const QUrlQuery query(QUrl::fromEncoded("http://h" + path).query(QUrl::FullyEncoded));
        QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 1);
        QCOMPARE(query.queryItemValue("filename", QUrl::FullyDecoded), name);
    }

    void progressCountsWholePhotos()
    {
        Rig rig;
        LoopbackHttpServer::Response hold;
        // With status -1 the server sends nothing, as in the "no byte" row below, so a send-rate
        // request could not complete during this test.
        hold.status = -1;
        rig.service.special.insert("/set", hold);
        QSignalSpy progress(&rig.downloader, &AsyncPhotoDownload::downloadProgressChanged);
        QSignalSpy status(&rig.downloader, &AsyncPhotoDownload::photoDownloadStatusSignal);
        rig.downloader.setDownloadEnabled(false);
        // The queue grows from 1 to 2 with nothing stored: 0 stays 0, no signal.
        rig.downloader.downloadPhoto(rig.service.url("/p/1.jpg"), kVehicle);
        rig.downloader.downloadPhoto(rig.service.url("/p/2.jpg"), kVehicle);
        QCOMPARE(progress.count(), 0);
        QCOMPARE(status.count(), 0);
        rig.downloader.cancelAllDownloads();
        // Clearing the queue is not counted as finishing it: progress stays at 0 and does not jump
        // to 100.
        QCOMPARE(rig.downloader.downloadProgress(), 0.0);
        QCOMPARE(progress.count(), 0);
    }

    void silentRepliesTimeOut_data()
    {
        QTest::addColumn<LoopbackHttpServer::Response>("answer");
        LoopbackHttpServer::Response silent;
        silent.status = -1;
        QTest::newRow("no byte") << silent;
        LoopbackHttpServer::Response stalled;
        // The connection stays open after the first bytes, so a timeout that only watched for the
        // start of an answer would not catch this row.
        stalled.raw = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 5000\r\n\r\n\xff\xd8\xff\xe0 then nothing";
        QTest::newRow("stall after the first bytes") << stalled;
    }

    // The proof of the timeout is the second request, as a retry needs the first attempt to have
    // ended. Each row therefore takes about one full reply timeout, with 5 s to spare for the
    // retry.
    void silentRepliesTimeOut()
    {
        QFETCH(LoopbackHttpServer::Response, answer);
        Rig rig;
        rig.service.special.insert("/DCIM/HUNG.jpg", answer);
        rig.downloader.downloadThumbnail(rig.service.url("/DCIM/HUNG.jpg"), kVehicle);
        QTRY_COMPARE_WITH_TIMEOUT(rig.service.count("/DCIM/HUNG.jpg"), 1, 5000);
        // Aborted after 30 s of silence and tried again.
        QTRY_COMPARE_WITH_TIMEOUT(rig.service.count("/DCIM/HUNG.jpg"), 2, AsyncPhotoDownload::replyTimeoutMs + 5000);
        rig.downloader.cancelAllDownloads();
    }
};

// Provides an event loop, which the sockets and queued signals need, without requiring a display.
QTEST_GUILESS_MAIN(AsyncPhotoDownloadTest)
#include "AsyncPhotoDownloadTest.moc"
