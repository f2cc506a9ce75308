/*
 * Runs the station's log listing, download, cancel and erase against a simulated vehicle whose log
 * server can lose, shorten, reorder or withhold its answers. A vehicle test starts a Station,
 * gives the server its logs, lists them through the controller, selects rows and downloads into a
 * temporary folder. It then checks three things against each other: the entries' status, the files
 * on disk and the requests the server counted. The logs must be set before the listing, because
 * rows are selected from the model the listing fills. Size texts, chunk arithmetic and the model's
 * deferred deletion are tested without a vehicle.
 */
#include "AnalyzeTestSupport.h"
#include "FakeLogServer.h"
#include "FakePingProbe.h"
#include "LogDownloadController.h"
#include "OrvMapEngine.h"

#include <QDir>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <random>

// Qt Test runs the private slots in the order they are declared and feeds a test from the slot of
// the same name ending in _data, once per row. The helpers stand under plain private so that they
// are not run as tests.
class LogDownloadTest : public QObject
{
    Q_OBJECT

private slots:
    void bigSizeToString_data();
    void bigSizeToString();
    void chunks_data();
    void chunks();
    void clearedEntriesDeletedLater();
    void list_data();
    void list();
    void listSilentVehicle();
    void listFlood_data();
    void listFlood();
    void download_data();
    void download();
    void duplicateNames();
    void downloadFromALongList();
    void undescribedLogsAreNotListed_data();
    void undescribedLogsAreNotListed();
    void emptyLogIsNoDownload();
    void shortDataIsNoDownload();
    void silentDataGivesUp();
    void cancelRemovesPartialFile();
    void refreshAndEraseRefusedWhileDownloading();
    void destroyedMidDownload();
    void eraseAll();
    void noSaveFolder();

private:
    // One simulated vehicle with its log server and the controller under test. Members are
    // destroyed in reverse order, so the server and the controller, which are built on pointers
    // into the fixture, must stay declared after it.
    struct Station {
        AnalyzeFixture fixture;
        std::unique_ptr<FakeLogServer> server;
        std::unique_ptr<LogDownloadController> controller;
        bool start(MAV_AUTOPILOT autopilot = MAV_AUTOPILOT_PX4)
        {
            // When the fixture does not start, server and controller stay null, so a test has to
            // stop on a false result before it touches either; the QVERIFY around start() does
            // that.
            if (!fixture.start(autopilot)) {
                return false;
            }
            server = std::make_unique<FakeLogServer>(&fixture.fake);
            controller = std::make_unique<LogDownloadController>(&fixture.station.manager, &fixture.station.protocol);
            return true;
        }
        // The controller goes first, while the server and the vehicle it talks to still exist.
        // After destroyedMidDownload has already reset it, this does nothing.
        ~Station() { controller.reset(); }
        // Starts a listing and waits for its end. True means that the listing ended, not that it
        // found any logs; the tests check the model's count for that.
        bool listed(int timeoutMsecs = 10000)
        {
            controller->refresh();
            QElapsedTimer t;
            t.start();
            // The event loop turns for at least 200 ms before the flag is looked at, even when the
            // listing ends sooner. The caller's timeout starts after that, so the longest wait is
            // 200 ms more than it says.
            while (t.elapsed() < 200) {
                QTest::qWait(10);
            }
            WAIT_UNTIL(!controller->requestingList(), timeoutMsecs);
            return !controller->requestingList();
        }
        void select(const QList<int>& rows)
        {
            // The rows must exist: the model gives null for a row past its end, and the result is
            // used here without a check.
            for (int row : rows) {
                controller->model()->get(row)->setSelected(true);
            }
        }
    };

    // Random content makes a bin written at the wrong offset, or a hole left as zeros, show up in
    // the comparison, which a constant fill would hide. It differs from run to run, so a test has
    // to compare with the copy it kept.
    static QByteArray randomBytes(int size)
    {
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; i++) {
            bytes[i] = static_cast<char>(QRandomGenerator::global()->bounded(256));
        }
        return bytes;
    }

    static QByteArray readFile(const QString& path)
    {
        // A file that can't be opened gives a marker text instead of an empty array, so a missing
        // file does not compare equal to an empty log.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    static QStringList filesIn(const QString& dir)
    {
        // Sorted by name and without subfolders, so a result can be compared with a list of
        // expected names.
        return QDir(dir).entryList(QDir::Files, QDir::Name);
    }
};

void LogDownloadTest::bigSizeToString_data()
{
    // The expected texts are built with the system locale, so the rows also hold where the decimal
    // separator is a comma. Units step by 1024: 1536 * 1024 bytes is 1.5 times 1024 * 1024, hence
    // "1.5MB" in an English locale.
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");
    QLocale locale = QLocale::system();
    // Below 1024 the bare number, without a group separator.
    QTest::newRow("bytes") << quint64(1023) << QStringLiteral("1023");
    QTest::newRow("kB") << quint64(1024) << locale.toString(1.0, 'f', 1) + "kB";
    QTest::newRow("MB") << quint64(1536) * 1024 << locale.toString(1.5, 'f', 1) + "MB";
    QTest::newRow("GB") << quint64(1024) * 1024 * 1024 * 3 << locale.toString(3.0, 'f', 1) + "GB";
    QTest::newRow("TB") << quint64(1024) * 1024 * 1024 * 1024 * 2 << locale.toString(2.0, 'f', 1) + "TB";
}

void LogDownloadTest::bigSizeToString()
{
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(OrvMapEngine::bigSizeToString(bytes), text);
}

void LogDownloadTest::chunks_data()
{
    // A bin is the 90 bytes one LOG_DATA message carries and a full chunk is 512 bins, so 512 * 90
    // = 46080 bytes fill one chunk. One byte more needs a second chunk with a single bin, and 91
    // bytes need two bins, the last holding one byte.
    QTest::addColumn<uint>("size");
    QTest::addColumn<uint>("chunks");
    QTest::addColumn<uint>("firstBins");
    QTest::addColumn<uint>("secondBins");
    QTest::newRow("one full chunk") << 46080u << 1u << 512u << 0u;
    QTest::newRow("a second chunk of one bin") << 46081u << 2u << 512u << 1u;
    QTest::newRow("short last bin") << 91u << 1u << 2u << 0u;
    QTest::newRow("empty") << 0u << 0u << 0u << 0u;
}

void LogDownloadTest::chunks()
{
    QFETCH(uint, size);
    QFETCH(uint, chunks);
    QFETCH(uint, firstBins);
    QFETCH(uint, secondBins);
    OrvLogEntry entry(0, QDateTime(), size, true);
    LogDownloadData data(&entry);
    // The table starts with the bins of the first chunk, all marked as not yet received. For an
    // empty log that is a table of size 0.
    data.binTable = QBitArray(static_cast<int>(data.chunkBins()), false);
    QCOMPARE(data.numChunks(), chunks);
    QCOMPARE(uint(data.binTable.size()), firstBins);
    data.binTable.fill(true);
    // With all bins of the first chunk set, the log is complete only if that chunk is also the
    // last. The empty log has 0 chunks, so it must not count as complete either.
    QCOMPARE(data.logComplete(), chunks == 1);
    // Moving on must resize the table for the next chunk: 46081 bytes go from 512 bins to 1, and a
    // log without a further chunk goes to 0.
    data.advanceChunk();
    QCOMPARE(uint(data.binTable.size()), secondBins);
}

void LogDownloadTest::clearedEntriesDeletedLater()
{
    // A cleared list's entries outlive the call that cleared it (QML may still hold
    // one) and are all deleted on later turns of the event loop, a long list included.
    OrvLogModel model;
    QList<OrvLogEntry*> entries;
    for (uint i = 0; i < 1234; i++) {
        entries.append(new OrvLogEntry(i));
    }
    model.append(entries);
    QCOMPARE(model.count(), 1234);
    // A QPointer turns null when its object is deleted, so it can watch an entry without keeping
    // it alive or being left dangling.
    QList<QPointer<OrvLogEntry>> watched;
    for (OrvLogEntry* entry : entries) {
        watched.append(entry);
    }
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.clear();
    QCOMPARE(model.count(), 0);
    // All 1234 rows must leave in a single removal, not in one signal per row.
    QCOMPARE(removed.count(), 1);
    QCOMPARE(model.get(0), nullptr);
    // The event loop has not turned since clear(), so a deferred deletion can't have run yet. The
    // next line turns the loop until the entries are gone.
    QVERIFY(std::all_of(watched.begin(), watched.end(), [](const QPointer<OrvLogEntry>& e) { return !e.isNull(); }));
    QTRY_VERIFY(std::all_of(watched.begin(), watched.end(), [](const QPointer<OrvLogEntry>& e) { return e.isNull(); }));
    // A list made and cleared again goes the same way.
    model.append(new OrvLogEntry(0));
    QPointer<OrvLogEntry> single = model.get(0);
    model.clear();
    QVERIFY(single);
    QTRY_VERIFY(!single);
}

void LogDownloadTest::list_data()
{
    // dropOnce holds the ids whose entry is lost the first time, zeroSizeAt the index of the log
    // listed with size 0, or -1 for none. listRequests is the total number of list requests the
    // server should see, the first one included.
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<int>("logs");
    QTest::addColumn<QSet<int>>("dropOnce");
    QTest::addColumn<int>("zeroSizeAt");
    QTest::addColumn<int>("listRequests");

    QTest::newRow("three logs") << int(MAV_AUTOPILOT_PX4) << 3 << QSet<int>() << -1 << 1;
    QTest::newRow("no logs") << int(MAV_AUTOPILOT_PX4) << 0 << QSet<int>() << -1 << 1;
    // More than 50: the rest is asked for as one run once the first answer is in.
    QTest::newRow("sixty logs") << int(MAV_AUTOPILOT_PX4) << 60 << QSet<int>() << -1 << 2;
    // The lost ones are asked for again as one range.
    QTest::newRow("lost entries asked again") << int(MAV_AUTOPILOT_PX4) << 6 << QSet<int>{ 1, 2, 4 } << -1 << 2;
    // ArduPilot numbers logs from 1 and lists size 0 for an empty slot, which holds no
    // log: it is asked for three times more and not listed.
    QTest::newRow("ArduPilot") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << 3 << QSet<int>() << 1 << 4;
}

void LogDownloadTest::list()
{
    QFETCH(int, autopilot);
    QFETCH(int, logs);
    QFETCH(QSet<int>, dropOnce);
    QFETCH(int, zeroSizeAt);
    QFETCH(int, listRequests);

    Station s;
    QVERIFY(s.start(static_cast<MAV_AUTOPILOT>(autopilot)));
    const bool apm = autopilot == MAV_AUTOPILOT_ARDUPILOTMEGA;
    // The server numbers its logs from 1 for ArduPilot, while the controller's entries are
    // expected to count from 0 for either autopilot.
    s.server->setFirstLogId(apm ? 1 : 0);
    QList<FakeLogServer::Log> list;
    for (int i = 0; i < logs; i++) {
        FakeLogServer::Log log;
        // Size and time both depend on the index: log 2 has 1002 bytes and a time 120 seconds
        // after log 0. An entry put in the wrong row therefore fails on its size and time too.
        log.data = QByteArray(1000 + i, 'a');
        log.timeUtc = 1700000000u + uint(i) * 60;
        if (i == zeroSizeAt) {
            log.listedSize = 0;
        }
        list.append(log);
    }
    s.server->setLogs(list);
    s.server->dropEntriesOnce(dropOnce);

    QSignalSpy listing(s.controller.get(), &LogDownloadController::requestingListChanged);
    QVERIFY(s.listed(15000));
    QList<int> listed;
    for (int i = 0; i < logs; i++) {
        if (i != zeroSizeAt) {
            listed << i;
        }
    }
    // The slot of size 0 must leave no row behind, so the row and the log's index part ways after
    // it: with zeroSizeAt 1 the rows 0 and 1 hold the logs 0 and 2.
    QCOMPARE(s.controller->model()->count(), listed.count());
    QCOMPARE(s.server->listRequests().count(), listRequests);
    // The first request is for 0 to 49 whatever the autopilot, before the vehicle has told how
    // many logs it has.
    QCOMPARE(s.server->listRequests().first(), (QPair<uint16_t, uint16_t>(apm ? 0 : 0, 49)));
    for (int row = 0; row < listed.count(); row++) {
        const int i = listed[row];
        OrvLogEntry* entry = s.controller->model()->get(row);
        QCOMPARE(entry->id(), uint(i));
        QVERIFY2(entry->received(), qPrintable(QString::number(i)));
        QCOMPARE(entry->size(), uint(1000 + i));
        QCOMPARE(entry->time(), QDateTime::fromSecsSinceEpoch(1700000000 + i * 60));
        QCOMPARE(entry->status(), QStringLiteral("Available"));
    }
    QCOMPARE(s.controller->model()->get(listed.count()), nullptr);
    if (zeroSizeAt >= 0) {
        // The request carries the vehicle's number, one above the entry's id: index 1 is asked for
        // as 2 to 2, alone.
        QCOMPARE(s.server->listRequests().last(), (QPair<uint16_t, uint16_t>(uint16_t(zeroSizeAt + 1), uint16_t(zeroSizeAt + 1))));
    }
    // The listing switched the vehicle's connection-lost reports off and on again.
    QVERIFY(s.fixture.vehicle->connectionLostEnabled());
}

void LogDownloadTest::listSilentVehicle()
{
    Station s;
    QVERIFY(s.start());
    s.server->setListSilent(true);
    s.controller->refresh();
    // Nothing has turned the event loop since refresh(), so both changes, the listing flag and the
    // silenced connection-lost reports, must happen within that call.
    QVERIFY(s.controller->requestingList());
    QVERIFY(!s.fixture.vehicle->connectionLostEnabled());
    // The first tick with an empty table ends the listing.
    QTRY_VERIFY_WITH_TIMEOUT(!s.controller->requestingList(), 8000);
    QCOMPARE(s.controller->model()->count(), 0);
}

void LogDownloadTest::listFlood_data()
{
    // A vehicle listing up to the 65,535 logs LOG_ENTRY can announce, with entries nobody
    // asked for sent first: out of order, repeated, past the list's end. The table holds
    // the newest kMaxListedLogs it described, from firstId on.
    QTest::addColumn<int>("listed");
    QTest::addColumn<QList<int>>("unasked");
    QTest::addColumn<QSet<int>>("dropOnce");
    QTest::addColumn<bool>("silentAfterFirst");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("firstId");
    QTest::addColumn<int>("autopilot");

    const int cap = LogDownloadController::kMaxListedLogs;
    // Ids run from 0 to 65534, so the newest kept ones start at 65535 minus the cap. With a cap of
    // 10,000 that is 55535, and 55535 to 65534 are exactly 10,000 rows.
    const int firstKept = 65535 - cap;
    QTest::newRow("65,535 listed") << 65535 << QList<int>() << QSet<int>() << false << cap << firstKept << int(MAV_AUTOPILOT_PX4);

    QList<int> newestFirst;
    for (int id = 65534; id >= firstKept; id--) {
        newestFirst << id;
    }
    QTest::newRow("65,535 listed, newest first, unasked") << 65535 << newestFirst << QSet<int>() << false << cap << firstKept
                                                          << int(MAV_AUTOPILOT_PX4);

    // Every kept id comes twice in a mixed order. The fixed seed gives the same order on each run,
    // so a failure can be repeated.
    QList<int> shuffledTwice = newestFirst + newestFirst;
    std::shuffle(shuffledTwice.begin(), shuffledTwice.end(), std::mt19937(33));
    QTest::newRow("65,535 listed, shuffled and repeated") << 65535 << shuffledTwice << QSet<int>() << false << cap << firstKept
                                                          << int(MAV_AUTOPILOT_PX4);

    // Repeats of two entries are not five received ones: the three lost ones are asked
    // for again.
    QTest::newRow("repeated entries of a short list") << 5 << QList<int>{ 0, 0, 0, 0, 0, 0, 2, 2, 2 } << QSet<int>{ 1, 3, 4 }
                                                      << false << 5 << 0 << int(MAV_AUTOPILOT_PX4);

    // The list announces 10 logs, ids 0 to 9, so none of these belongs to it, and none may add a
    // row.
    QList<int> pastTheEnd;
    for (int id = 10; id < 30000; id++) {
        pastTheEnd << id;
    }
    pastTheEnd << 65535;
    QTest::newRow("ids past the list's end") << 10 << pastTheEnd << QSet<int>() << false << 10 << 0 << int(MAV_AUTOPILOT_PX4);

    // ArduPilot numbers its logs from 1: the table's rows are its ids 55,536 to 65,535.
    QTest::newRow("ArduPilot, 65,535 listed") << 65535 << QList<int>() << QSet<int>() << false << cap << firstKept
                                              << int(MAV_AUTOPILOT_ARDUPILOTMEGA);
    // Only the first 50 are answered: they are the rows, older than the logs asked for
    // again three times.
    QTest::newRow("65,535 listed, then silent") << 65535 << QList<int>() << QSet<int>() << true << 50 << 0 << int(MAV_AUTOPILOT_PX4);
}

void LogDownloadTest::listFlood()
{
    QFETCH(int, listed);
    QFETCH(QList<int>, unasked);
    QFETCH(QSet<int>, dropOnce);
    QFETCH(bool, silentAfterFirst);
    QFETCH(int, rows);
    QFETCH(int, firstId);
    QFETCH(int, autopilot);
    // What the vehicle sends is the table's id plus this offset. Ids in the model are compared
    // without it, the server's sizes, times and requests with it.
    const int offset = autopilot == MAV_AUTOPILOT_ARDUPILOTMEGA ? 1 : 0;

    // Tens of thousands of out-of-bound warnings would only fill the test's output.
    QLoggingCategory::setFilterRules(QStringLiteral("LogDownloadLog.warning=false"));
    Station s;
    QVERIFY(s.start(static_cast<MAV_AUTOPILOT>(autopilot)));
    s.server->setFirstLogId(offset);
    s.server->setListedCount(listed);
    // Fifty entries a tick let a list of tens of thousands come in within the test's time limit.
    s.server->setEntriesPerTick(50);
    s.server->dropEntriesOnce(dropOnce);
    OrvLogModel* model = s.controller->model();
    // Rows can reach a view by insertion or by a reset of the model, so both are counted together.
    // The limit is 3 for short lists and one per hundred rows for long ones, for example 100 for
    // 10,000 rows.
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    FakePingProbe probe(&s.fixture.fake);

    // The unasked entries are handed over before refresh(), so the controller meets them before
    // the answers to its own request.
    s.server->sendEntries(unasked);
    s.controller->refresh();
    QVERIFY(s.controller->requestingList());
    if (silentAfterFirst) {
        // Fifty entries are what the first request, 0 to 49, asks for. Going silent only then
        // leaves the controller with that answer and nothing for the requests that follow.
        QTRY_VERIFY_WITH_TIMEOUT(s.server->entriesSent() >= 50, 10000);
        s.server->setListSilent(true);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!s.controller->requestingList(), 120000);
    // The filter rule holds for the whole process, so it is cleared as soon as the flood is over
    // and the warnings of later tests are printed again.
    QLoggingCategory::setFilterRules(QString());

    QCOMPARE(model->count(), rows);
    // The rows come in a few insertions, not one per entry.
    QVERIFY2(inserted.count() + reset.count() <= qMax(3, rows / 100),
             qPrintable(QStringLiteral("%1 insertions").arg(inserted.count() + reset.count())));
    // Walking the rows in order proves that they are sorted by id, without gaps or repeats,
    // however the entries arrived.
    for (int row = 0; row < rows; row++) {
        OrvLogEntry* entry = model->get(row);
        QCOMPARE(entry->id(), uint(firstId + row));
        QVERIFY2(entry->received(), qPrintable(QString::number(row)));
        QCOMPARE(entry->size(), FakeLogServer::listedSize(firstId + row + offset));
        QCOMPARE(entry->time(), QDateTime::fromSecsSinceEpoch(FakeLogServer::listedTime(firstId + row + offset)));
        QCOMPARE(entry->status(), QStringLiteral("Available"));
    }
    if (!dropOnce.isEmpty()) {
        QCOMPARE(s.server->listRequests().count(), 2);
        // The lost entries 1, 3 and 4 are asked for as the one range 1 to 4, which includes 2
        // although it has already come.
        QCOMPARE(s.server->listRequests().at(1), (QPair<uint16_t, uint16_t>(1, 4)));
    }
    if (offset) {
        // The second request goes straight to the newest logs, in the vehicle's numbering: firstId
        // + 1 up to 65535 inclusive.
        QCOMPARE(s.server->listRequests().at(1), (QPair<uint16_t, uint16_t>(uint16_t(firstId + 1), 65535)));
    }
    if (silentAfterFirst) {
        // The re-requests ask for the newest logs, not for all those left out.
        QCOMPARE(s.server->listRequests().count(), 1 + LogDownloadController::kMaxListRetries);
        // The first and last id are both included, so the range from 65535 minus the cap to 65534
        // covers exactly as many logs as the table can hold.
        QCOMPARE(s.server->listRequests().at(1), (QPair<uint16_t, uint16_t>(uint16_t(65535 - LogDownloadController::kMaxListedLogs), 65534)));
    }
    QVERIFY(s.fixture.vehicle->connectionLostEnabled());
    // The window kept answering while the table came in; how fast is the list-flood
    // benchmark's figure, not this test's (a loaded or sanitized build is slower).
    qInfo() << "slowest ping answer" << probe.worst() << "ms of" << probe.answers();
    QVERIFY(probe.answers() > 0);
}

void LogDownloadTest::download_data()
{
    // dropEvery loses one bin in that many, 0 none. dropOnce holds byte offsets of bins that are
    // lost the first time.
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<int>("dropEvery");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<QSet<uint32_t>>("dropOnce");
    QTest::newRow("one chunk") << QList<int>{ 46080 } << 0 << false << QSet<uint32_t>();
    QTest::newRow("a second chunk of one bin") << QList<int>{ 46081 } << 0 << false << QSet<uint32_t>();
    // 100001 bytes end 11 bytes into their last bin, 1000 bytes 10 bytes into it, and 91 bytes
    // leave a single byte.
    QTest::newRow("several logs, short last bins") << QList<int>{ 1000, 100001, 91 } << 0 << false << QSet<uint32_t>();
    QTest::newRow("every seventh bin lost") << QList<int>{ 150000 } << 7 << false << QSet<uint32_t>();
    QTest::newRow("bins in reverse order") << QList<int>{ 60000 } << 0 << true << QSet<uint32_t>();
    // The holes are the first bin, one inside the first chunk (900 = 10 * 90), the first bin of
    // the second chunk (46080 = 512 * 90) and the last bin, where 49950 leaves 50 of the 50000
    // bytes.
    QTest::newRow("holes filled") << QList<int>{ 50000 } << 0 << false << QSet<uint32_t>{ 0, 900, 46080, 49950 };
}

void LogDownloadTest::download()
{
    QFETCH(QList<int>, sizes);
    QFETCH(int, dropEvery);
    QFETCH(bool, reverse);
    QFETCH(QSet<uint32_t>, dropOnce);

    Station s;
    QVERIFY(s.start());
    QList<FakeLogServer::Log> logs;
    for (int size : sizes) {
        FakeLogServer::Log log;
        log.data = randomBytes(size);
        log.timeUtc = 1700000000u + uint(logs.count());
        logs.append(log);
    }
    s.server->setLogs(logs);
    s.server->setDropEvery(dropEvery);
    s.server->setReverseOrder(reverse);
    s.server->dropDataOnce(dropOnce);
    QVERIFY(s.listed());

    QTemporaryDir dir;
    QList<int> all;
    for (int i = 0; i < sizes.count(); i++) {
        all << i;
    }
    s.select(all);
    QSignalSpy downloading(s.controller.get(), &LogDownloadController::downloadingLogsChanged);
    s.controller->download(dir.path());
    // The download must count as running as soon as download() returns. Otherwise the wait on the
    // next line could end before anything had started.
    QVERIFY(s.controller->downloadingLogs());
    QTRY_VERIFY_WITH_TIMEOUT(!s.controller->downloadingLogs(), 60000);

    const QStringList files = filesIn(dir.path());
    QCOMPARE(files.count(), sizes.count());
    for (int i = 0; i < sizes.count(); i++) {
        OrvLogEntry* entry = s.controller->model()->get(i);
        QCOMPARE(entry->status(), QStringLiteral("Downloaded"));
        // A finished entry loses its selection, so a later download does not fetch it again unless
        // it is selected anew.
        QVERIFY(!entry->selected());
        // The list starts at id 0 without gaps, so the row number is also the id in the name.
        // Month and day have no leading zero, as in 2023-1-5.
        const QString name = QStringLiteral("log_%1_%2.ulg").arg(i).arg(entry->time().toString(QStringLiteral("yyyy-M-d-hh-mm-ss")));
        QVERIFY2(files.contains(name), qPrintable(files.join(QLatin1Char(' '))));
        // Compared through QVERIFY2 so that a failure names the file instead of printing its
        // random bytes.
        QVERIFY2(readFile(dir.filePath(name)) == logs[i].data, qPrintable(name));
    }
    // Lost bins are asked for again, one gap at a time, and nothing else: bins that come
    // out of order must not make the vehicle send its chunks over and over.
    int bins = 0;
    for (int size : sizes) {
        // Rounded up to whole bins: 46081 bytes give (46081 + 89) / 90 = 513.
        bins += (size + MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN - 1) / MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN;
    }
    // Twice the number of bins leaves room for the re-requests of lost ones: 150000 bytes are 1667
    // bins, so at most 3334 may be sent.
    QVERIFY2(s.server->dataSent() <= 2 * bins, qPrintable(QStringLiteral("%1 bins sent for %2").arg(s.server->dataSent()).arg(bins)));
    QVERIFY(s.fixture.vehicle->connectionLostEnabled());
}

void LogDownloadTest::duplicateNames()
{
    Station s;
    QVERIFY(s.start());
    FakeLogServer::Log log;
    log.data = randomBytes(500);
    log.timeUtc = 1000;         // 1970: the date is not known
    s.server->setLogs({ log });
    QVERIFY(s.listed());
    QTemporaryDir dir;
    for (int i = 0; i < 3; i++) {
        // The entry is selected again each time because the download before it took the selection
        // away.
        s.select({ 0 });
        s.controller->download(dir.path());
        QTRY_VERIFY_WITH_TIMEOUT(!s.controller->downloadingLogs(), 20000);
    }
    // A taken name gets a counter before the extension, starting at 1. The loop below checks that
    // the earlier files were neither overwritten nor added to.
    QCOMPARE(filesIn(dir.path()), (QStringList{ "log_0_UnknownDate.ulg", "log_0_UnknownDate_1.ulg", "log_0_UnknownDate_2.ulg" }));
    for (const QString& name : filesIn(dir.path())) {
        QCOMPARE(readFile(dir.filePath(name)), log.data);
    }
}

void LogDownloadTest::downloadFromALongList()
{
    // The newest log of a list longer than the table: its row is the last, its id the
    // vehicle's, which the data requests and the file name carry.
    Station s;
    QVERIFY(s.start());
    FakeLogServer::Log newest;
    newest.data = randomBytes(50000);
    newest.timeUtc = 1700000000;
    s.server->setListedCount(65535);
    // With 65535 logs counted from 0, the id 65534 is the last one.
    s.server->setLogAt(65534, newest);
    QLoggingCategory::setFilterRules(QStringLiteral("LogDownloadLog.warning=false"));
    QVERIFY(s.listed(60000));
    QLoggingCategory::setFilterRules(QString());
    const int last = s.controller->model()->count() - 1;
    // The table is full, so the newest log's row is the cap minus 1 while its id is 65534. This is
    // the case where taking the row for the id would fetch another log.
    QCOMPARE(last, LogDownloadController::kMaxListedLogs - 1);
    OrvLogEntry* entry = s.controller->model()->get(last);
    QCOMPARE(entry->id(), 65534u);
    QCOMPARE(entry->size(), uint(newest.data.size()));

    QTemporaryDir dir;
    s.select({ last });
    s.controller->download(dir.path());
    QTRY_VERIFY_WITH_TIMEOUT(!s.controller->downloadingLogs(), 20000);
    QCOMPARE(entry->status(), QStringLiteral("Downloaded"));
    const QString name = QStringLiteral("log_65534_%1.ulg").arg(entry->time().toString(QStringLiteral("yyyy-M-d-hh-mm-ss")));
    QCOMPARE(filesIn(dir.path()), QStringList{ name });
    QVERIFY(readFile(dir.filePath(name)) == newest.data);
    for (const FakeLogServer::DataRequest& request : s.server->dataRequests()) {
        // The id has to match in all requests, those for the second chunk included: 50000 bytes
        // reach past the first 46080.
        QCOMPARE(request.id, uint16_t(65534));
    }
}

void LogDownloadTest::undescribedLogsAreNotListed_data()
{
    // counted is how many logs the vehicle announces, described the ids it really sends entries
    // for, in ascending order because the test matches them with the rows one by one. withoutData
    // are described logs whose content never arrives.
    QTest::addColumn<int>("counted");
    QTest::addColumn<QList<int>>("described");
    QTest::addColumn<QList<int>>("withoutData");

    QTest::newRow("65,535 counted, the oldest five described") << 65535 << QList<int>{ 0, 1, 2, 3, 4 } << QList<int>();
    QTest::newRow("65,535 counted, five old and new described") << 65535 << QList<int>{ 0, 7, 49, 65533, 65534 } << QList<int>();
    QTest::newRow("a gap in the list") << 6 << QList<int>{ 0, 1, 2, 4, 5 } << QList<int>();
    QTest::newRow("a gap, and a log whose data never comes") << 6 << QList<int>{ 0, 1, 2, 4, 5 } << QList<int>{ 4 };
    // The missing id 3 lies in the first range, 0 to 49, while 50 to 69 need a further request.
    // The gap must not keep that rest from being listed.
    QTest::newRow("a gap before more than the first request holds") << 70 << [] {
        QList<int> ids;
        for (int id = 0; id < 70; id++) {
            if (id != 3) {
                ids << id;
            }
        }
        return ids;
    }() << QList<int>();
}

// The vehicle counts logs it never describes: only the described ones are listed, the
// list is asked for a bounded number of times, and downloading all that are listed gives
// each its file, or a failure without one when its data never comes.
void LogDownloadTest::undescribedLogsAreNotListed()
{
    QFETCH(int, counted);
    QFETCH(QList<int>, described);
    QFETCH(QList<int>, withoutData);

    Station s;
    QVERIFY(s.start());
    s.server->setListedCount(counted);
    s.server->setDescribedIds(QSet<int>(described.begin(), described.end()));
    QMap<int, QByteArray> contents;
    for (int id : described) {
        FakeLogServer::Log log;
        log.timeUtc = 1700000000u + uint(id);
        if (withoutData.contains(id)) {
            // A listed size of 3000 with no data behind it makes the entry look like any other, so
            // the download starts and can only fail while waiting for bins.
            log.listedSize = 3000;
        } else {
            log.data = randomBytes(700 + id);
            contents[id] = log.data;
        }
        s.server->setLogAt(id, log);
    }
    QLoggingCategory::setFilterRules(QStringLiteral("LogDownloadLog.warning=false"));
    QVERIFY(s.listed(30000));
    QLoggingCategory::setFilterRules(QString());

    OrvLogModel* model = s.controller->model();
    QCOMPARE(model->count(), described.count());
    QList<int> rows;
    for (int row = 0; row < model->count(); row++) {
        OrvLogEntry* entry = model->get(row);
        QCOMPARE(entry->id(), uint(described[row]));
        QVERIFY(entry->received());
        QCOMPARE(entry->status(), QStringLiteral("Available"));
        rows << row;
    }
    // The bound allows the first request, one for the rest of the list and the retries. The number
    // of logs that are announced but never described must not raise it.
    QVERIFY2(s.server->listRequests().count() <= 2 + LogDownloadController::kMaxListRetries,
             qPrintable(QString::number(s.server->listRequests().count())));

    QTemporaryDir dir;
    s.select(rows);
    s.controller->download(dir.path());
    QTRY_VERIFY_WITH_TIMEOUT(!s.controller->downloadingLogs(), 60000);
    QStringList expectedFiles;
    for (int row = 0; row < model->count(); row++) {
        OrvLogEntry* entry = model->get(row);
        const int id = int(entry->id());
        if (withoutData.contains(id)) {
            // A failed log adds no expected name, so the comparison of the folder at the end also
            // proves that it left no partial file.
            QCOMPARE(entry->status(), QStringLiteral("Error"));
            continue;
        }
        QCOMPARE(entry->status(), QStringLiteral("Downloaded"));
        const QString name = QStringLiteral("log_%1_%2.ulg").arg(id).arg(entry->time().toString(QStringLiteral("yyyy-M-d-hh-mm-ss")));
        QVERIFY(readFile(dir.filePath(name)) == contents.value(id));
        expectedFiles << name;
    }
    // Rows are in order of id but the folder is listed by name, where "log_10_" comes before
    // "log_2_", so the expected names have to be sorted as well.
    expectedFiles.sort();
    QCOMPARE(filesIn(dir.path()), expectedFiles);
}

void LogDownloadTest::emptyLogIsNoDownload()
{
    // A log the vehicle lists as empty gives nothing to download: it fails, without a
    // file, and the next one downloads.
    Station s;
    // With this autopilot a log of size 0 stays in the list, so it can be selected. In the
    // ArduPilot listing such a slot has no row.
    QVERIFY(s.start(MAV_AUTOPILOT_GENERIC));
    FakeLogServer::Log empty;
    empty.timeUtc = 1700000000;
    FakeLogServer::Log after;
    after.data = randomBytes(300);
    after.timeUtc = 1700000100;
    s.server->setLogs({ empty, after });
    QVERIFY(s.listed());
    QTemporaryDir dir;
    s.select({ 0, 1 });
    s.controller->download(dir.path());
    QTRY_VERIFY_WITH_TIMEOUT(!s.controller->downloadingLogs(), 10000);
    QCOMPARE(s.controller->model()->get(0)->status(), QStringLiteral("Error"));
    QCOMPARE(s.controller->model()->get(1)->status(), QStringLiteral("Downloaded"));
    const QStringList files = filesIn(dir.path());
    QCOMPARE(files.count(), 1);
    // Not a PX4 vehicle: ".bin".
    QVERIFY(files[0].startsWith(QLatin1String("log_1_")));
    QVERIFY(files[0].endsWith(QLatin1String(".bin")));
    QCOMPARE(readFile(dir.filePath(files[0])), after.data);
    QVERIFY(!s.controller->model()->get(0)->selected());
    // No data was asked for the empty one.
    for (const FakeLogServer::DataRequest& request : s.server->dataRequests()) {
        // The second log has id 1, so a request for id 0 would mean that the empty log was asked
        // for after all.
        QCOMPARE(request.id, uint16_t(1));
    }
}

void LogDownloadTest::shortDataIsNoDownload()
{
    // A bin that always comes short leaves the log incomplete: it is given up as a
    // failure, without a file, instead of a file with a hole of zeros.
    Station s;
    QVERIFY(s.start());
    FakeLogServer::Log log;
    log.data = randomBytes(1000);
    log.timeUtc = 1700000000;
    s.server->setLogs({ log });
    // 1000 bytes are 12 bins and offset 450 is the start of the sixth, so the short one lies in
    // the middle with good bins on both sides.
    s.server->setShortBinAt(450);
    QVERIFY(s.listed());
    QTemporaryDir dir;
    s.select({ 0 });
    s.controller->download(dir.path());
    QTRY_VERIFY_WITH_TIMEOUT(!s.controller->downloadingLogs(), 30000);
    QCOMPARE(s.controller->model()->get(0)->status(), QStringLiteral("Error"));
    QVERIFY(filesIn(dir.path()).isEmpty());
    // The short bin was asked for again, alone.
    QVERIFY(s.server->dataRequests().count() > 1);
    // The offset alone would also fit a request for the whole rest of the log. The count of 90
    // shows that it is limited to the one bin.
    QCOMPARE(s.server->dataRequests().last().ofs, 450u);
    QCOMPARE(s.server->dataRequests().last().count, 90u);
}

void LogDownloadTest::silentDataGivesUp()
{
    Station s;
    QVERIFY(s.start());
    FakeLogServer::Log lost;
    lost.data = randomBytes(5000);
    FakeLogServer::Log next;
    next.data = randomBytes(400);
    s.server->setLogs({ lost, next });
    QVERIFY(s.listed());
    // Set after the listing, so the entries are there to select and only the data requests go
    // unanswered.
    s.server->setDataSilent(true);
    QTemporaryDir dir;
    s.select({ 0 });
    s.controller->download(dir.path());
    QTRY_VERIFY_WITH_TIMEOUT(!s.controller->downloadingLogs(), 30000);
    QCOMPARE(s.controller->model()->get(0)->status(), QStringLiteral("Error"));
    // The first request and a bounded number of re-requests, then the partial file goes.
    QCOMPARE(s.server->dataRequests().count(), 1 + LogDownloadController::kMaxDataRetries);
    QVERIFY(filesIn(dir.path()).isEmpty());
}

void LogDownloadTest::cancelRemovesPartialFile()
{
    Station s;
    QVERIFY(s.start());
    FakeLogServer::Log small;
    small.data = randomBytes(900);
    small.timeUtc = 1700000000;
    FakeLogServer::Log big;
    // 400000 bytes are 4445 bins, and at one bin per answer that many answers are needed, so the
    // log can't finish before the cancel.
    big.data = randomBytes(400000);
    big.timeUtc = 1700000500;
    s.server->setLogs({ small, big });
    QVERIFY(s.listed());
    // One bin per answer: the big log takes long.
    s.server->setMaxBinsPerRequest(1);
    QTemporaryDir dir;
    s.select({ 0, 1 });
    s.controller->download(dir.path());
    QTRY_VERIFY_WITH_TIMEOUT(s.controller->model()->get(0)->status() == QStringLiteral("Downloaded"), 20000);
    // Waits until the big log's partial file lies beside the finished one; cancelled any earlier,
    // there might be nothing to remove.
    QTRY_COMPARE(filesIn(dir.path()).count(), 2);
    s.controller->cancel();
    // The cancel takes effect within the call: status, flag and folder are checked without turning
    // the event loop.
    QVERIFY(!s.controller->downloadingLogs());
    QCOMPARE(s.controller->model()->get(1)->status(), QStringLiteral("Canceled"));
    const QStringList files = filesIn(dir.path());
    QCOMPARE(files.count(), 1);
    QCOMPARE(readFile(dir.filePath(files[0])), small.data);
}

void LogDownloadTest::refreshAndEraseRefusedWhileDownloading()
{
    Station s;
    QVERIFY(s.start());
    FakeLogServer::Log big;
    big.data = randomBytes(300000);
    s.server->setLogs({ big, big });
    QVERIFY(s.listed());
    s.server->setMaxBinsPerRequest(1);
    QTemporaryDir dir;
    s.select({ 0 });
    s.controller->download(dir.path());
    // Data must be flowing before the refusals are tested, so that they meet a download in full
    // progress.
    QTRY_VERIFY(s.server->dataSent() > 0);

    // The expected warning has to be announced before the call that causes it. The test also fails
    // if the warning never comes, so it checks the refusal as well as silencing it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Refresh refused")));
    s.controller->refresh();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Erase refused")));
    s.controller->eraseAll();
    QCOMPARE(s.controller->model()->count(), 2);
    QVERIFY(s.controller->downloadingLogs());
    // Gives a list or erase request that was sent in spite of the refusal time to reach the
    // server; checked at once, the counts could look right too early. The one list request
    // expected is that of listed().
    QTest::qWait(700);
    QCOMPARE(s.server->eraseCount(), 0);
    QCOMPARE(s.server->listRequests().count(), 1);
    // The download goes on.
    const int sent = s.server->dataSent();
    QTRY_VERIFY(s.server->dataSent() > sent);
    // The folder is declared after the station and so is removed before it. Cancelling here ends
    // the download while its folder still exists.
    s.controller->cancel();
}

void LogDownloadTest::destroyedMidDownload()
{
    Station s;
    QVERIFY(s.start());
    FakeLogServer::Log big;
    big.data = randomBytes(300000);
    s.server->setLogs({ big });
    QVERIFY(s.listed());
    s.server->setMaxBinsPerRequest(1);
    QTemporaryDir dir;
    s.select({ 0 });
    s.controller->download(dir.path());
    // The partial file must exist before the controller is destroyed, or the empty folder
    // afterwards would prove nothing.
    QTRY_COMPARE(filesIn(dir.path()).count(), 1);
    s.controller.reset();
    // Checked right after the reset, without an event loop turn, so the destructor itself has to
    // close and remove the file.
    QVERIFY(filesIn(dir.path()).isEmpty());
}

void LogDownloadTest::eraseAll()
{
    Station s;
    QVERIFY(s.start());
    FakeLogServer::Log log;
    log.data = randomBytes(100);
    s.server->setLogs({ log, log });
    QVERIFY(s.listed());
    QCOMPARE(s.controller->model()->count(), 2);
    s.controller->eraseAll();
    // The erase reaches the server through the event loop, hence the wait. The model is compared
    // only once no listing is running, when its count is final.
    QTRY_COMPARE(s.server->eraseCount(), 1);
    QTRY_VERIFY(!s.controller->requestingList());
    QCOMPARE(s.controller->model()->count(), 0);
}

void LogDownloadTest::noSaveFolder()
{
    Station s;
    QVERIFY(s.start());
    FakeLogServer::Log log;
    log.data = randomBytes(100);
    s.server->setLogs({ log });
    QVERIFY(s.listed());
    s.select({ 0 });
    // download() without an argument falls back on the default folder, and with that empty too
    // there is nowhere to write. Nothing may start, and the selection must survive so that the
    // user can choose a folder and try again.
    s.controller->setDefaultSaveFolder(QString());
    s.controller->download();
    QVERIFY(!s.controller->downloadingLogs());
    QVERIFY(s.controller->model()->get(0)->selected());
    QCOMPARE(s.server->dataRequests().count(), 0);
}

// Provides main() with an application object and its event loop, which the waits above need. The
// moc include below is needed because the Q_OBJECT class is defined in a source file instead of a
// header.
QTEST_MAIN(LogDownloadTest)
#include "LogDownloadTest.moc"
