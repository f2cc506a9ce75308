/*
 * Drives the map engine's tile cache through its queued tasks and compares what the set objects
 * report with what the SQLite file and the exports hold. One loopback HTTP server, started in
 * initTestCase, plays the map service; its handler counts requests and follows the switches on the
 * test object, which init sets back before each run. The usual path is createSet, then download,
 * then rows read by a separate sqlite3 process, which sees committed data only. Cache, engine and
 * set objects live through the whole run, so names, ground and the order of the functions matter.
 */
#include "MapTestSupport.h"

#include "FlightMapSettings.h"
#include "ImageHeaders.h"
#include "PipeValve.h"

#include "AppSettings.h"
#include "GzipBody.h"
#include "LoopbackHttpServer.h"
#include "OrvTileCacheWorker.h"
#include "PeakResidentMemory.h"
#include "OrvCachedTileSet.h"
#include "OrvMapEngine.h"
#include "QGeoTiledMapReplyOrv.h"

#include <QtCore/QDirIterator>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <atomic>
#include <memory>

#include <sys/stat.h>
#include <memory>

// The worker emits on its own thread, where a spy records at once: a signal that came
// before the wait began counts.
static bool signalled(QSignalSpy& spy, int timeoutMs)
{
    // qWaitFor tests its condition before it waits, so a signal already recorded ends the wait at
    // once. QSignalSpy::wait would want a further emission and run into the time-out.
    return QTest::qWaitFor([&spy]() { return spy.count() > 0; }, timeoutMs);
}

// Offline tile sets in the tile cache: creation and download lists, the download
// against a loopback tile server, delete and reset, export to files read back with
// sqlite3 and GDAL, and import.
class TileSetTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order declared here, with a _data slot giving the rows of the
    // one it is named after. The order counts: renameAndReset empties the cache, which frees the
    // name "Lake" for importAppend, and importReplace swaps the whole database.
    void initTestCase();
    void cleanupTestCase();
    void init();

    void createListsTheTilesOfTheArea_data();
    void createListsTheTilesOfTheArea();
    void duplicateNameIsReported();
    void downloadCachesEveryTileSixAtATime();
    void savedCountsFollowCommittedBatches();
    void failedTilesKeepTheSetIncompleteUntilResumed();
    void hostileTilesFailInADownload_data();
    void hostileTilesFailInADownload();
    void unreadableTilesCountAsFailed_data();
    void unreadableTilesCountAsFailed();
    void localSetTilesAreCheckedWithoutWaitingOnPipes();
    void pauseStopsNewRequests();
    void aSetOfWholeListsEndsWithItsLastReply();
    void aBusyGuiThreadDoesNotHoldTheDownloadUp();
    void aTileCachedBeforeIsLinkedNotFetched();
    void deleteKeepsTilesOtherSetsHold();
    void renameAndReset();
    void defaultSetCarriesTheCacheTotals();
    void setsNobodyTakesAreFreed_data();
    void setsNobodyTakesAreFreed();
    void exportOwnDatabase();
    void exportReadsTheSetsAsTheyWereWhenAsked();
    void exportMBTiles();
    void exportZXYKeepsToTheTargetFolder();
    void exportUnknownFormatEnds();
    void importAppend();
    void importAppendListsEveryTileOfTheFile();
    void importBindsTheFileSetIdAsNumber();
    void importReplace();
    void importReplaceRefusesAFileThatIsNoCache();

private:
    static QString sql(const QString& db, const QString& statement);
    // Runs in a process of its own, so it never sees rows of a transaction the worker still has
    // open. Reads that may come too early are wrapped in QTRY_COMPARE, which runs the query anew
    // on each try.
    QString cacheSql(const QString& statement) const { return sql(_dbPath(), statement); }
    QString _dbPath() const { return getOrvMapEngine()->cachePath() + QStringLiteral("/orvMapCache.db"); }
    static QByteArray tilePng(int label);
    // A set over a square of `size` degrees at (47.01, 8.01), stored in the cache.
    std::unique_ptr<OrvCachedTileSet> makeSet(const QString& name, double size, int minZoom, int maxZoom,
                                              const QString& source = QStringLiteral("OpenSeaMap Street"));
    // Gives back the stored set, or null if the task was refused or timed out. The pointer is
    // owned by _owned, so a caller must not delete it.
    OrvCachedTileSet* createSet(const QString& name, double size, int minZoom, int maxZoom,
                                const QString& source = QStringLiteral("OpenSeaMap Street"));
    bool download(OrvCachedTileSet* set);
    QList<OrvCachedTileSet*> fetchSets();
    void runExport(OrvExportTileSetsTask* task, QStringList* errors, bool expectCompletion = true);
    QStringList runImport(const QString& path, bool replace);

    // HOME points here during the run. Both temporary folders are removed with the test object.
    QTemporaryDir _home;
    QTemporaryDir _files;
    std::unique_ptr<LoopbackHttpServer> _server;
    std::unique_ptr<MapTestSettings> _settings;
    // Sets taken from create and list tasks. They are deleted together in cleanupTestCase, so a
    // pointer handed to one test stays valid even when its set has left the database.
    QList<OrvCachedTileSet*> _owned;
    // Not set back by init: a request still counted from the function before is taken off by its
    // own timer, which would push a fresh zero below zero.
    int _inFlight = 0;
    int _maxInFlight = 0;
    // How long the server takes over each tile.
    int _answerDelayMs = 15;
    // Counts the requests that reached the handler, answered well or not. Tests that expect no
    // fetch compare it with zero.
    int _served = 0;
    // With 5, the requests numbered 5, 10, 15 and so on get a 404. Of 23 requests 4 fail, the
    // whole part of 23 / 5, which is how the tests work out the failures they expect.
    int _failEvery = 0; // 0: every tile is served
    // Every this many tiles the server answers _hostile instead (0: never).
    int _hostileEvery = 0;
    // Sent as it stands, with its own delay and stream settings. A test assigns a new Response
    // before filling it, so nothing of an earlier data row is left in it.
    LoopbackHttpServer::Response _hostile;
    // South-west corner of the sets of the current test function: each function works
    // on ground of its own.
    QGeoCoordinate _origin;
    // Counts calls of init, so a function with three data rows moves it on by three.
    int _functions = 0;
};

void TileSetTest::initTestCase()
{
    // Has to come before the application and the engine start, so that folders they derive from
    // the home folder lie in the temporary one and the user's own cache stays untouched.
    qputenv("HOME", _home.path().toUtf8());
    initFactTestApplication();
    _server = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        // Raised before the tests below it, so the first request is number 1 and the modulo picks
        // the fifth, not the first, for a value of 5.
        ++_served;
        _maxInFlight = std::max(_maxInFlight, ++_inFlight);
        response.delayMs = _answerDelayMs;
        // The count goes down when the reply is due. Its highest value in _maxInFlight is
        // therefore the number of requests the station had open at one time, as long as the delay
        // is long enough for them to overlap.
        QTimer::singleShot(response.delayMs, this, [this]() { --_inFlight; });
        // The 404 is tested first, so a request that both switches pick gets the 404 and not
        // _hostile.
        if (_failEvery > 0 && _served % _failEvery == 0) {
            response.status = 404;
            return response;
        }
        if (_hostileEvery > 0 && _served % _hostileEvery == 0) {
            return _hostile;
        }
        const QList<QByteArray> parts = request.path.split('/');
        // The last but one part of the path colours the tile: for a path ending in 8601/5742 that
        // is 8601. With too few parts value() gives an empty array and toInt() gives 0, so an odd
        // path still gets a valid image.
        response.body = tilePng(parts.value(parts.size() - 2).toInt());
        return response;
    });
    QVERIFY(_server->isListening());
    // The port is known only once the server listens, so this follows the check above.
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_server->port()).toUtf8());
    _settings = std::make_unique<MapTestSettings>();
    _settings->manager->appSettings()->disableAllPersistence()->setRawValue(false);
    getOrvMapEngine()->init();
    // The macro evaluates its expression more than once, even when the first try succeeds, so
    // several of these tasks may be queued. What it proves is that the engine takes tasks before
    // the first test runs.
    QTRY_VERIFY_WITH_TIMEOUT(getOrvMapEngine()->addTask(new OrvTestInternetTask()), 10000);
}

void TileSetTest::cleanupTestCase()
{
    // Taken down in the reverse order of initTestCase: the engine goes before the settings it was
    // started with.
    qDeleteAll(_owned);
    destroyMapEngine();
    _settings.reset();
}

void TileSetTest::init()
{
    // Qt Test calls init before each function and before each data row, so a switch set by one row
    // never reaches the next.
    _failEvery = 0;
    _hostileEvery = 0;
    _maxInFlight = 0;
    _answerDelayMs = 15;
    _served = 0;
    // The corner moves 0.3 degrees east on each call: 9.0, 9.3, 9.6. No set here is as wide as 0.2
    // degrees, so tiles of one function are not already cached for the next, which would upset the
    // expected request counts. Sets made within one function share the corner on purpose.
    _origin = QGeoCoordinate(47.01, 9.0 + 0.3 * _functions++);
}

QString TileSetTest::sql(const QString& db, const QString& statement)
{
    // Gives the trimmed standard output in sqlite3's list form: columns parted by "|", one row to
    // a line. A failed statement or a missing sqlite3 gives an empty text, the same as no rows, so
    // scripts that build a file are followed by a count that shows they ran.
    QProcess sqlite;
    // The worker commits while the test reads: wait for its lock rather than read nothing.
    sqlite.start(QStringLiteral("sqlite3"), { QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), db, statement });
    // Longer than the 5 seconds sqlite3 itself may wait for a lock, so a busy database shows up as
    // sqlite3's own failure first.
    sqlite.waitForFinished(10000);
    return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

QByteArray TileSetTest::tilePng(int label)
{
    QImage image(8, 8, QImage::Format_RGB32);
    // Only the low eight bits go into red: a label of 300 gives 44. Labels 256 apart give the same
    // picture, which does no harm, as the tests tell tiles apart by hash and not by colour.
    image.fill(qRgb(label & 0xff, 40, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::unique_ptr<OrvCachedTileSet> TileSetTest::makeSet(const QString& name, double size, int minZoom, int maxZoom,
                                                       const QString& source)
{
    // The caller owns the set until it releases it into a create task. The set has no id yet; the
    // worker gives it one when it stores the set.
    auto set = std::make_unique<OrvCachedTileSet>(name);
    const double south = _origin.latitude(), west = _origin.longitude();
    // The corners are spelled out one by one, with north as south + size and east as west + size.
    // For a size of 0.05 at the first corner that is 47.01 to 47.06 and 9.0 to 9.05.
    set->setTopLeft(QGeoCoordinate(south + size, west));
    set->setTopRight(QGeoCoordinate(south + size, west + size));
    set->setBottomLeft(QGeoCoordinate(south, west));
    set->setBottomRight(QGeoCoordinate(south, west + size));
    set->setMinZoom(minZoom);
    set->setMaxZoom(maxZoom);
    const TileSource type(source);
    set->setProvider(type.providerName);
    set->setViewType(type.viewType);
    set->setMapTypeStr(source);
    // A fresh uid for each set. importAppend depends on it: a file whose uid the cache already
    // knows is refused.
    set->setUid(OrvCachedTileSet::createTileSetUID());
    set->setTotalTileCount(12345); // an estimate; creation counts the real number
    return set;
}

OrvCachedTileSet* TileSetTest::createSet(const QString& name, double size, int minZoom, int maxZoom, const QString& source)
{
    // release() hands the set to the task, so from here on it may only be reached through
    // tileSetSaved or be freed with the task.
    auto* task = new OrvCreateTileSetTask(makeSet(name, size, minZoom, maxZoom, source).release());
    // Connected before addTask, because the worker may emit as soon as the task is queued. The
    // same order is kept for the spies of the other tasks.
    QSignalSpy saved(task, &OrvCreateTileSetTask::tileSetSaved);
    QPointer<OrvMapTask> guard(task);
    // The spy stays connected until the task has gone: the set is taken.
    if (!getOrvMapEngine()->addTask(task) || !signalled(saved, 10000) || !QTest::qWaitFor([&]() { return !guard; }, 10000)) {
        return nullptr;
    }
    // The spy keeps its own copy of the arguments, so the pointer can still be read after the task
    // is gone.
    auto* set = saved.first().first().value<OrvCachedTileSet*>();
    _owned.append(set);
    return set;
}

bool TileSetTest::download(OrvCachedTileSet* set)
{
    QSignalSpy downloading(set, &OrvCachedTileSet::downloadingChanged);
    // The wait below works only because the set already counts as downloading when this call
    // returns: qWaitFor tests first and would otherwise end before anything was fetched.
    set->createGetTileDownloadListTask(true);
    // True means that the download ended, not that it went well. Failed tiles end it too, so
    // callers check errorCount() and complete() themselves.
    return QTest::qWaitFor([&]() { return !set->downloading(); }, 30000);
}

QList<OrvCachedTileSet*> TileSetTest::fetchSets()
{
    // Lists the sets as the worker reads them, the default set first. A time-out gives an empty
    // list, so callers check the count before they take the first entry.
    auto* task = new OrvFetchTileSetTask();
    QSignalSpy fetched(task, &OrvFetchTileSetTask::tileSetsFetched);
    QPointer<OrvMapTask> guard(task);
    getOrvMapEngine()->addTask(task);
    if (!signalled(fetched, 10000) || !QTest::qWaitFor([&]() { return !guard; }, 10000)) {
        return {};
    }
    const auto sets = fetched.first().first().value<QList<OrvCachedTileSet*>>();
    // Kept here as well, so the listed objects live on beside those from createSet for the same
    // database rows.
    _owned += sets;
    return sets;
}

// Spies record on the worker's thread as the task emits, so they see errors, progress
// and the end in the order they came.
static QStringList texts(const QSignalSpy& errors)
{
    QStringList list;
    for (const QList<QVariant>& arguments : errors) {
        // The message is the second argument of the error signal.
        list << arguments.at(1).toString();
    }
    return list;
}

void TileSetTest::runExport(OrvExportTileSetsTask* task, QStringList* errors, bool expectCompletion)
{
    // Waits for the task to be deleted rather than for the completion signal, so errors sent
    // before or after the completion are both in the spy when it is read.
    QSignalSpy completed(task, &OrvExportTileSetsTask::actionCompleted);
    QSignalSpy failed(task, &OrvMapTask::error);
    QPointer<OrvMapTask> guard(task);
    // A failing QVERIFY or QCOMPARE leaves only this helper: the test is marked as failed, *errors
    // stays as it was and the caller goes on.
    QVERIFY(getOrvMapEngine()->addTask(task));
    QVERIFY(QTest::qWaitFor([&]() { return !guard; }, 20000));
    // An error does not rule out a completion. The same set exported twice gives one error and
    // then completes, while an unknown format gives an error and no completion.
    QCOMPARE(completed.count(), expectCompletion ? 1 : 0);
    *errors = texts(failed);
}

QStringList TileSetTest::runImport(const QString& path, bool replace)
{
    // An empty result means exactly one completion and no error. A time-out or a missing
    // completion is added as a text of its own, so a single comparison in the caller covers both.
    auto* task = new OrvImportTileTask(path, replace);
    QSignalSpy completed(task, &OrvImportTileTask::actionCompleted);
    QSignalSpy failed(task, &OrvMapTask::error);
    QPointer<OrvMapTask> guard(task);
    getOrvMapEngine()->addTask(task);
    QStringList errors;
    if (!QTest::qWaitFor([&]() { return !guard; }, 20000) || completed.count() != 1) {
        errors.append(QStringLiteral("no completion"));
    }
    return texts(failed) + errors;
}

void TileSetTest::createListsTheTilesOfTheArea_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("minZoom");
    QTest::addColumn<int>("maxZoom");
    QTest::newRow("imagery 13-15") << "OpenSeaMap Street" << 13 << 15;
    QTest::newRow("elevation 11-12") << "Copernicus Elevation" << 11 << 12;
    // A zoom range that holds no zoom must give a stored set with no tiles, not a failure.
    // exportUnknownFormatEnds uses such a set again.
    QTest::newRow("max below min") << "OpenSeaMap Street" << 15 << 13;
}

void TileSetTest::createListsTheTilesOfTheArea()
{
    QFETCH(QString, source);
    QFETCH(int, minZoom);
    QFETCH(int, maxZoom);
    // Set names are unique in the cache and the rows share one database, so the row's tag goes
    // into the name.
    const QString name = QStringLiteral("Area %1").arg(QTest::currentDataTag());
    OrvCachedTileSet* set = createSet(name, 0.05, minZoom, maxZoom, source);
    QVERIFY(set);
    QVERIFY(set->setID() > 0);
    const QString id = QString::number(set->setID());
    // Every counted tile is queued once, pending; the stored count is the real one.
    const QString queued = cacheSql("SELECT COUNT(*) FROM TilesDownload WHERE state = 0 AND setID = " + id);
    // Three counts have to agree: the rows queued for download, the total on the object and the
    // number stored with the set. The estimate of 12345 from makeSet must be gone from the last
    // two.
    QCOMPARE(queued, QString::number(set->totalTileCount()));
    QCOMPARE(cacheSql("SELECT numTiles FROM TileSets WHERE setID = " + id), queued);
    if (maxZoom < minZoom) {
        QCOMPARE(set->totalTileCount(), 0u);
        return;
    }
    // The tile ranges of the zooms, from the tile maths of the source.
    OrvMapEngine* engine = getOrvMapEngine();
    qint64 expected = 0;
    for (int z = minZoom; z <= maxZoom; ++z) {
        // The range is asked for as west, north, east, south, so the larger latitude comes before
        // the smaller one.
        const double w = _origin.longitude(), s = _origin.latitude();
        const OrvTileSet range = engine->getTileCount(z, w, s + 0.05, w + 0.05, s, TileSource(source));
        expected += range.tileCount;
    }
    // Widened to 64 bits so that the sum over the zooms and the set's 32-bit total compare in one
    // type.
    QCOMPARE(qint64(set->totalTileCount()), expected);
    QVERIFY(!set->processing());
}

void TileSetTest::duplicateNameIsReported()
{
    QVERIFY(createSet(QStringLiteral("Twice"), 0.01, 13, 13));
    // Same name and same ground but a uid of its own, so the name alone is what makes the second
    // set fail.
    auto* task = new OrvCreateTileSetTask(makeSet(QStringLiteral("Twice"), 0.01, 13, 13).release());
    QSignalSpy saved(task, &OrvCreateTileSetTask::tileSetSaved);
    QSignalSpy error(task, &OrvMapTask::error);
    QVERIFY(getOrvMapEngine()->addTask(task));
    QVERIFY(signalled(error, 10000));
    QCOMPARE(error.first().at(1).toString(), QStringLiteral("Error saving tile set"));
    // Read after the error has arrived, so a set announced before the failure would show here.
    QCOMPARE(saved.count(), 0);
}

void TileSetTest::downloadCachesEveryTileSixAtATime()
{
    OrvCachedTileSet* set = createSet(QStringLiteral("Lake"), 0.1, 13, 15);
    QVERIFY(set);
    const quint32 total = set->totalTileCount();
    // With more than two lists the download has to ask for more tiles while it runs, which a set
    // that fits into one list would never show.
    QVERIFY2(total > 2 * OrvCachedTileSet::kListSize, qPrintable(QString::number(total))); // several lists
    QSignalSpy complete(set, &OrvCachedTileSet::completeChanged);
    // Answers slow enough that a station, however slow itself (a sanitized build), has all
    // its requests out before the first comes back.
    _answerDelayMs = 100;
    QVERIFY(download(set));
    // Equality checks both sides: the limit is never passed, and it is really reached, so the
    // requests do not go out one after another.
    QCOMPARE(_maxInFlight, OrvCachedTileSet::kMaxRequests);
    QCOMPARE(set->errorCount(), 0u);
    QCOMPARE(set->savedTileCount(), total);
    QCOMPARE(set->totalTileCount(), total);
    QVERIFY(set->complete());
    QCOMPARE(complete.count(), 1); // the download ended once, with every reply back
    QCOMPARE(set->requestsInFlight(), 0);
    const QString id = QString::number(set->setID());
    // A row leaves TilesDownload when its tile is dealt with, and SetTiles gains one when the tile
    // is stored. An empty queue together with a full SetTiles means that no tile was lost between
    // the two.
    QTRY_COMPARE_WITH_TIMEOUT(cacheSql("SELECT COUNT(*) FROM TilesDownload WHERE setID = " + id), QStringLiteral("0"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(cacheSql("SELECT COUNT(*) FROM SetTiles WHERE setID = " + id), QString::number(total), 10000);
    // Exactly one request for each tile: nothing is fetched twice when one list follows another.
    QCOMPARE(_served, int(total));
}

// What the set reports saved is always readable from the database by a connection of its
// own, and when the download ends after a part batch every tile received is stored and
// counted at once, with nothing left to a later idle write.
void TileSetTest::savedCountsFollowCommittedBatches()
{
    OrvCachedTileSet* set = createSet(QStringLiteral("Batches"), 0.1, 13, 15);
    QVERIFY(set);
    const quint32 total = set->totalTileCount();
    // More than two batches, and not a whole number of them, so that both full commits and a last
    // part batch occur. Were a batch 10 tiles, 25 would do and 30 would not.
    QVERIFY2(total > 2u * OrvCacheWorker::kBatchSize && total % OrvCacheWorker::kBatchSize != 0,
             qPrintable(QString::number(total)));
    const QString id = QString::number(set->setID());
    int connections = 0;
    // Opens a new connection for each reading, so the count comes from the database file as any
    // other reader finds it. A failure to open or query leaves -1, which is below any reported
    // count and so fails the test instead of passing unseen.
    const auto storedNow = [&]() {
        const QString name = QStringLiteral("fresh%1").arg(connections++);
        int count = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(_dbPath());
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (db.open()) {
                QSqlQuery query(db);
                if (query.exec(QStringLiteral("SELECT COUNT(*) FROM SetTiles WHERE setID = ") + id) && query.next()) {
                    count = query.value(0).toInt();
                }
            }
        }
        // Qt wants the QSqlDatabase and QSqlQuery objects gone before the connection is removed,
        // hence the inner block above.
        QSqlDatabase::removeDatabase(name);
        return count;
    };
    QStringList early;
    connect(set, &OrvCachedTileSet::savedTileCountChanged, this, [&]() {
        const int stored = storedNow();
        // Only fewer stored rows than reported break the rule. More are fine, as the worker may
        // have committed a further batch before the set reports it.
        if (stored < int(set->savedTileCount())) {
            early << QStringLiteral("%1 reported, %2 stored").arg(set->savedTileCount()).arg(stored);
        }
    });
    QVERIFY(download(set));
    QVERIFY2(early.isEmpty(), qPrintable(early.join(QStringLiteral("; "))));
    QCOMPARE(set->errorCount(), 0u);
    QCOMPARE(_served, int(total));
    QCOMPARE(set->savedTileCount(), total);
    // Compared once and without polling: the rows have to be there at the moment the download
    // ends, and a QTRY here would hide a late write.
    QCOMPARE(storedNow(), int(total));
    QCOMPARE(cacheSql("SELECT COUNT(*) FROM TilesDownload WHERE setID = " + id), QStringLiteral("0"));
    QVERIFY(set->complete());
    // The set's byte count is built up during the download; the sum over its rows is the check on
    // it.
    QCOMPARE(set->savedTileSize(), cacheSql("SELECT SUM(size) FROM Tiles JOIN SetTiles USING(tileID) WHERE setID = " + id).toULongLong());
}

void TileSetTest::failedTilesKeepTheSetIncompleteUntilResumed()
{
    OrvCachedTileSet* set = createSet(QStringLiteral("Patchy"), 0.05, 14, 15);
    QVERIFY(set);
    const quint32 total = set->totalTileCount();
    _failEvery = 5;
    QVERIFY(download(set));
    // The whole part, since the server fails each fifth request and a failed tile is not asked for
    // again in the same download. A retry would shift the numbering and break this count.
    const quint32 failed = total / 5;
    QCOMPARE(set->errorCount(), failed);
    // The count comes with its reason: the service's answer to the failed tiles.
    QVERIFY2(set->lastError().contains(QStringLiteral("server replied")), qPrintable(set->lastError()));
    QCOMPARE(set->savedTileCount(), total - failed);
    QVERIFY(!set->complete());
    const QString id = QString::number(set->setID());
    // State 2 marks a failed tile, state 0 one still to be fetched. The failed rows stay in the
    // queue, which is what lets a resume find them.
    QTRY_COMPARE_WITH_TIMEOUT(cacheSql("SELECT COUNT(*) FROM TilesDownload WHERE state = 2 AND setID = " + id),
                              QString::number(failed), 10000);

    // Asked again without a resume (as a reload does): the failed tiles are not fetched,
    // and the set does not turn complete.
    _failEvery = 0;
    // Counting starts again, so the next check sees only requests made from here on.
    _served = 0;
    QVERIFY(download(set));
    QCOMPARE(_served, 0);
    QVERIFY(!set->complete());

    // A resume fetches them.
    QSignalSpy downloading(set, &OrvCachedTileSet::downloadingChanged);
    set->resumeDownloadTask();
    // Two changes are waited for, on and off. Right after the call the set may not count as
    // downloading yet, and waiting for that alone could end before the resume has begun.
    QVERIFY(QTest::qWaitFor([&]() { return downloading.count() >= 2 && !set->downloading(); }, 30000));
    QCOMPARE(_served, int(failed));
    QCOMPARE(set->savedTileCount(), total);
    QVERIFY(set->complete());
    // The earlier failures and their text must go once the tiles are in, or a complete set would
    // still show an error.
    QCOMPARE(set->errorCount(), 0u);
    QVERIFY(set->lastError().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(cacheSql("SELECT COUNT(*) FROM TilesDownload WHERE setID = " + id), QStringLiteral("0"), 10000);
}

// A set downloaded from a server that answers some tiles with a body without end or a
// gzip bomb: those stop at the tile cap and count as failed, memory stays far below what
// the server offered, and the others are stored.
void TileSetTest::hostileTilesFailInADownload_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<qint64>("maxBytes");
    // No Content-Length, so the end of the body is the end of the connection and the station
    // cannot turn the reply down by its announced size. Only counting the bytes as they come stops
    // it.
    const QByteArray png = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n";
    // 256 MiB of zeros shrink to a small fraction under gzip. The packed size is harmless; a limit
    // has to hold for the unpacked bytes too.
    const QByteArray bomb = gzipped(QByteArray(256 * 1024 * 1024, '\0'));
    // Megabytes as fast as the station reads, to far beyond any tile.
    QTest::newRow("body without end") << png << QByteArray(1024 * 1024, 'x') << 1 << qint64(256) * 1024 * 1024;
    // The whole reply is in the raw part with its true length. The stream behind it is idle: one
    // space after 100 seconds, later than the 30 seconds a download may take.
    QTest::newRow("gzip bomb") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Encoding: gzip\r\nContent-Length: ")
                                      + QByteArray::number(bomb.size()) + "\r\n\r\n" + bomb
                               << QByteArray(" ") << 100000 << qint64(1);
    // A valid PNG of some 260 KB that declares 16384 x 16384 pixels: never stored.
    const QByteArray pngBomb = image_headers::pngBomb();
    // At four bytes a pixel 16384 x 16384 comes to 1 GiB once decoded, far past the 64 MiB of
    // growth the test allows. The size has to be judged from the header, before the pixels are
    // unpacked.
    QTest::newRow("png bomb") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: ")
                                      + QByteArray::number(pngBomb.size()) + "\r\n\r\n" + pngBomb
                              << QByteArray(" ") << 100000 << qint64(1);
}

void TileSetTest::hostileTilesFailInADownload()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, chunk);
    QFETCH(int, intervalMs);
    QFETCH(qint64, maxBytes);

    OrvCachedTileSet* set = createSet(QStringLiteral("Hostile %1").arg(QString::fromLatin1(QTest::currentDataTag())), 0.05, 14, 14);
    QVERIFY(set);
    const quint32 total = set->totalTileCount();
    _hostile = LoopbackHttpServer::Response();
    _hostile.raw = raw;
    _hostile.streamChunk = chunk;
    _hostile.streamIntervalMs = intervalMs;
    _hostile.streamMaxBytes = maxBytes;
    _hostileEvery = 4;
    const quint32 failed = total / 4;
    // At least two such replies, so the download is seen to go on after the first one and meet
    // another.
    QVERIFY2(failed >= 2, qPrintable(QString::number(total)));
    // Read just before the download, so memory the process had already used at its peak is not put
    // down to it.
    const qint64 peakBefore = peakResidentBytes();
    QVERIFY(download(set));
    QCOMPARE(set->errorCount(), failed);
    QCOMPARE(set->savedTileCount(), total - failed);
    QVERIFY(!set->complete());
    // One reply alone offers 256 MiB or more once it is read or unpacked in full, so holding a
    // single one in memory would break the limit of 64 MiB.
    QVERIFY2(peakResidentBytes() - peakBefore < 64ll * 1024 * 1024,
             qPrintable(QStringLiteral("peak grew by %1 MB").arg((peakResidentBytes() - peakBefore) / (1024 * 1024))));
    const QString id = QString::number(set->setID());
    QTRY_COMPARE_WITH_TIMEOUT(cacheSql("SELECT COUNT(*) FROM TilesDownload WHERE state = 2 AND setID = " + id),
                              QString::number(failed), 10000);
    // The good tiles have to be stored even though bad replies came in between: one failing tile
    // must not take its batch with it.
    QTRY_COMPARE_WITH_TIMEOUT(cacheSql("SELECT COUNT(*) FROM SetTiles WHERE setID = " + id), QString::number(total - failed), 10000);
    // Nothing stored is larger than a tile may be.
    QCOMPARE(cacheSql(QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE size > %1").arg(QGeoTiledMapReplyOrv::kMaxTileBytes)),
             QStringLiteral("0"));
}

void TileSetTest::unreadableTilesCountAsFailed_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("every");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no image in the answer") << "OpenSeaMap Street" << 14 << QByteArray("ok") << 4
                                            << "the map service answered with no tile image";
    // With every = 1 each reply is unreadable: all tiles fail, none is saved, and the set must
    // still end its download as incomplete.
    QTest::newRow("elevation that does not read") << "Copernicus Elevation" << 11 << QByteArray(R"({"status":"error"})") << 1
                                                  << "the elevation data could not be read";
}

// A tile the service answered without anything the cache can store is no saved tile:
// counted as failed, with the reason, marked failed for the next resume, and the set
// stays incomplete (counted as saved, or dropped uncounted, the set would end complete
// with those tiles missing).
void TileSetTest::unreadableTilesCountAsFailed()
{
    QFETCH(QString, source);
    QFETCH(int, zoom);
    QFETCH(QByteArray, body);
    QFETCH(int, every);
    QFETCH(QString, reason);

    OrvCachedTileSet* set = createSet(QStringLiteral("Unreadable %1").arg(QString::fromLatin1(QTest::currentDataTag())), 0.05, zoom, zoom, source);
    QVERIFY(set);
    const quint32 total = set->totalTileCount();
    _hostile = LoopbackHttpServer::Response();
    _hostile.body = body;
    _hostileEvery = every;
    const quint32 failed = total / static_cast<quint32>(every);
    QVERIFY2(failed >= 2, qPrintable(QString::number(total)));
    QVERIFY(download(set));
    // The reply has a good HTTP status, so these failures can be noticed only from the content of
    // the body.
    QCOMPARE(set->errorCount(), failed);
    QCOMPARE(set->savedTileCount(), total - failed);
    // Compared as a whole text, unlike the network failures above, since here the words come from
    // the station itself and not from the server's answer.
    QCOMPARE(set->lastError(), reason);
    QVERIFY(!set->complete());
    const QString id = QString::number(set->setID());
    QTRY_COMPARE_WITH_TIMEOUT(cacheSql("SELECT COUNT(*) FROM TilesDownload WHERE state = 2 AND setID = " + id),
                              QString::number(failed), 10000);
}

// A set of the custom folder's tiles: nothing is stored, each tile only has to be there
// as a regular file. One of them is a named pipe, which fails its tile at once.
void TileSetTest::localSetTilesAreCheckedWithoutWaitingOnPipes()
{
    OrvCachedTileSet* set = createSet(QStringLiteral("Custom folder"), 0.05, 14, 14, QStringLiteral("Custom Imagery"));
    QVERIFY(set);
    const quint32 total = set->totalTileCount();
    QVERIFY2(total >= 2, qPrintable(QString::number(total)));
    QTemporaryDir folder;
    // Asks for the same square at the same zoom as the set, so the files laid out below are
    // exactly the tiles that the set will look for.
    const OrvTileSet range = getOrvMapEngine()->urlFactory()->getTileCount(
        14, _origin.longitude(), _origin.latitude() + 0.05, _origin.longitude() + 0.05, _origin.latitude(), TileSource("Custom Imagery"));
    QString pipe;
    for (int x = range.tileX0; x <= range.tileX1; ++x) {
        QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("14/%1").arg(x))));
        // Both ends of the range belong to it, in x and in y, hence the <= in the two loops.
        for (int y = range.tileY0; y <= range.tileY1; ++y) {
            const QString path = folder.filePath(QStringLiteral("14/%1/%2.png").arg(x).arg(y));
            // The first tile becomes the pipe and all later ones regular files, so exactly one
            // failure is expected whatever the size of the range.
            if (pipe.isEmpty()) {
                pipe = path;
                QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            } else {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(image_headers::zeroPng(256, 256, 2));
            }
        }
    }
    // If the folder held fewer files than the set has tiles, missing files would be mixed up with
    // the failure of the pipe.
    QCOMPARE(quint64(range.tileCount), quint64(total));
    _settings->manager->flightMapSettings()->offlineTilePath()->setRawValue(folder.path());
    // Were the pipe opened the usual way, the download would wait on it for good.
    const PipeValve valve(pipe);
    QVERIFY(download(set));
    // Checked before the counts: a download that had been stuck on the pipe and then let go could
    // still end with the right numbers.
    QVERIFY2(!valve.released(), "the download waited for a writer of the pipe");
    QCOMPARE(set->errorCount(), 1u);
    QCOMPARE(set->savedTileCount(), total - 1);
    // Tiles of this source come from the folder alone, so the server must see no request.
    QCOMPARE(_served, 0);
}

void TileSetTest::pauseStopsNewRequests()
{
    OrvCachedTileSet* set = createSet(QStringLiteral("Paused"), 0.1, 14, 15);
    QVERIFY(set);
    const quint32 total = set->totalTileCount();
    set->createGetTileDownloadListTask(true);
    // Pausing after ten tiles makes sure that the download is under way, with more still to come.
    QTRY_VERIFY_WITH_TIMEOUT(set->savedTileCount() >= 10, 20000);
    set->cancelDownloadTask();
    QVERIFY(!set->downloading());
    QTest::qWait(300); // the replies in flight come back and are recorded
    const int served = _served;
    const quint32 saved = set->savedTileCount();
    QVERIFY(saved < total);
    // Replies that were under way at the pause are kept: each tile served is also counted as
    // saved. Dropped ones would have to be fetched a second time after the resume.
    QCOMPARE(saved, quint32(served));
    QTest::qWait(300);
    // A second look after a further wait tells a stopped download from one that is only slow.
    QCOMPARE(_served, served);
    // Asking for a list while cancelled starts nothing.
    set->createGetTileDownloadListTask(true);
    QTest::qWait(300);
    QCOMPARE(_served, served);

    // Only a resume lifts the pause; the plain request for a list above must not. The total at the
    // end shows that no tile was skipped or counted twice across the break.
    set->resumeDownloadTask();
    QTRY_VERIFY_WITH_TIMEOUT(set->complete() && !set->downloading(), 30000);
    QCOMPARE(set->savedTileCount(), total);
}

// A set of whole download lists: the last list comes back empty while the tiles of the
// one before are still on their way, and the download must not end before they are in.
void TileSetTest::aSetOfWholeListsEndsWithItsLastReply()
{
    const TileSource type(QStringLiteral("OpenSeaMap Street"));
    const int zoom = 15;
    const double south = _origin.latitude(), west = _origin.longitude();
    double size = 0;
    // Widens the square in steps of 0.0005 degrees until its tile count is a multiple of the list
    // size, and stops at the first hit. Were a list 100 tiles, 10 columns by 10 rows would do. The
    // count depends on where the square lies, so the size cannot be a fixed number.
    for (double candidate = 0.02; candidate < 0.2 && size == 0; candidate += 0.0005) {
        const qint64 count = getOrvMapEngine()->getTileCount(zoom, west, south + candidate, west + candidate, south, type).tileCount;
        if (count > 0 && count % OrvCachedTileSet::kListSize == 0) {
            size = candidate;
        }
    }
    QVERIFY2(size > 0, "no square here covers whole lists of tiles");
    // Has to cover the very square that was searched: same corner, same zoom, and createSet's
    // default source, which is the one asked about above.
    OrvCachedTileSet* set = createSet(QStringLiteral("Whole lists"), size, zoom, zoom);
    QVERIFY(set);
    const quint32 total = set->totalTileCount();
    QCOMPARE(total % OrvCachedTileSet::kListSize, 0u);
    quint32 savedAtTheEnd = 0;
    // Starts at -1, so the comparison with 0 also fails if the signal never came.
    int inFlightAtTheEnd = -1;
    // The values are taken inside the signal. Read after the wait, they could look right although
    // the set had declared its end too early and the last replies came in later.
    connect(set, &OrvCachedTileSet::completeChanged, this, [&]() {
        savedAtTheEnd = set->savedTileCount();
        inFlightAtTheEnd = set->requestsInFlight();
    });
    QVERIFY(download(set));
    QCOMPARE(inFlightAtTheEnd, 0);
    QCOMPARE(savedAtTheEnd, total);
    QVERIFY(set->complete());
    QCOMPARE(_served, int(total));
}

// The tiles are requested, checked and handed to the cache off the GUI thread: while it
// is busy, the download goes on with the tiles the set has handed over, beyond the
// requests that were in flight. The service answers from a thread of its own here.
void TileSetTest::aBusyGuiThreadDoesNotHoldTheDownloadUp()
{
    QThread serverThread;
    serverThread.start();
    // Without a parent, since an object with one cannot be moved to another thread. It gives the
    // calls below a place in the server's thread.
    auto* context = new QObject();
    context->moveToThread(&serverThread);
    // Raised by the server's thread and read by the test's, hence atomic, unlike _served.
    std::atomic_int served { 0 };
    const QByteArray png = tilePng(9);
    std::unique_ptr<LoopbackHttpServer> server;
    // The server is built in the thread that serves it, because its sockets belong to the thread
    // that creates them. The blocking call also makes it sound to capture locals by reference, as
    // this function stands still until the lambda is done.
    QMetaObject::invokeMethod(context, [&]() {
        server = std::make_unique<LoopbackHttpServer>([&](const LoopbackHttpServer::Request&) {
            ++served;
            LoopbackHttpServer::Response response;
            response.body = png;
            response.delayMs = 5;
            return response;
        });
    }, Qt::BlockingQueuedConnection);
    QVERIFY(server->isListening());
    const QByteArray ownService = qgetenv("SKYLOOM_MAP_SERVICES_URL");
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(server->port()).toUtf8());
    // Runs on every way out, including a failed check. The server goes first and in its own
    // thread, while that thread still runs its event loop; only then is the thread ended and
    // waited for. The handler uses locals declared before this guard, so they outlive it.
    const auto restore = qScopeGuard([&]() {
        qputenv("SKYLOOM_MAP_SERVICES_URL", ownService);
        QMetaObject::invokeMethod(context, [&]() { server.reset(); }, Qt::BlockingQueuedConnection);
        // Posted before quit(): a pending deferred delete is carried out at the latest when the
        // thread finishes.
        context->deleteLater();
        serverThread.quit();
        serverThread.wait();
    });

    OrvCachedTileSet* set = createSet(QStringLiteral("Busy GUI"), 0.1, 15, 16);
    QVERIFY(set);
    const quint32 total = set->totalTileCount();
    QVERIFY2(total > 4 * OrvCachedTileSet::kListSize, qPrintable(QString::number(total)));
    set->createGetTileDownloadListTask(true);
    QTRY_VERIFY_WITH_TIMEOUT(served >= 20, 20000);
    // More than two lists must still be open when the thread is blocked, or the download could run
    // dry for lack of tiles rather than of event handling.
    QVERIFY2(served < int(total) - 2 * OrvCachedTileSet::kListSize, qPrintable(QString::number(served)));
    const int before = served;
    // msleep runs no events, so for a second no slot or queued call is handled on this thread.
    // QTest::qWait would go on handling them and prove nothing.
    QThread::msleep(1000); // the GUI thread busy with something else
    const int during = served - before;
    // Requests already out could account for kMaxRequests replies at most. Twice that many need
    // new requests to have gone out while this thread was blocked.
    QVERIFY2(during > 2 * OrvCachedTileSet::kMaxRequests, qPrintable(QStringLiteral("%1 tiles served").arg(during)));

    QVERIFY(QTest::qWaitFor([&]() { return !set->downloading(); }, 30000));
    QCOMPARE(set->errorCount(), 0u);
    QCOMPARE(set->savedTileCount(), total);
    QVERIFY(set->complete());
    QCOMPARE(served.load(), int(total));
}

void TileSetTest::aTileCachedBeforeIsLinkedNotFetched()
{
    // One tile of the area is in the cache already, from the map view.
    const TileSource source("OpenSeaMap Street");
    UrlFactory* factory = getOrvMapEngine()->urlFactory();
    // A point in the middle of the square used below, 47.7 to 47.703 by 8.7 to 8.703, so its tile
    // is surely one of the set's. The square lies west of the ground that init hands out.
    const int x = factory->long2tileX(source, 8.7015, 14);
    const int y = factory->lat2tileY(source, 47.7015, 14);
    QVERIFY(getOrvMapEngine()->cacheTile(source, x, y, 14, tilePng(7), QStringLiteral("png")));
    const QString hash = OrvMapEngine::getTileHash(source, x, y, 14);
    // cacheTile only queues the write. The row must be there before the set is created, since
    // creation is what looks for tiles already cached.
    QTRY_COMPARE_WITH_TIMEOUT(cacheSql("SELECT COUNT(*) FROM Tiles WHERE hash = '" + hash + "'"), QStringLiteral("1"), 10000);

    // The corners from makeSet are replaced before the task gets the set, which is why createSet
    // cannot be used here.
    auto set = makeSet(QStringLiteral("Shared"), 0.003, 14, 14);
    set->setTopLeft(QGeoCoordinate(47.703, 8.7));
    set->setTopRight(QGeoCoordinate(47.703, 8.703));
    set->setBottomLeft(QGeoCoordinate(47.7, 8.7));
    set->setBottomRight(QGeoCoordinate(47.7, 8.703));
    auto* task = new OrvCreateTileSetTask(set.release());
    QSignalSpy saved(task, &OrvCreateTileSetTask::tileSetSaved);
    getOrvMapEngine()->addTask(task);
    QVERIFY(signalled(saved, 10000));
    auto* created = saved.first().first().value<OrvCachedTileSet*>();
    _owned.append(created);
    const QString id = QString::number(created->setID());
    const quint32 total = created->totalTileCount();
    QVERIFY(total >= 1);
    // The cached tile is linked while the set is created and never queued, so the queue is one
    // short of the total. A square of just one tile gives 0 and passes too.
    QCOMPARE(cacheSql("SELECT COUNT(*) FROM TilesDownload WHERE setID = " + id), QString::number(total - 1));
    QCOMPARE(cacheSql("SELECT COUNT(*) FROM SetTiles JOIN Tiles USING(tileID) WHERE setID = " + id + " AND hash = '" + hash
                      + "'"),
             QStringLiteral("1"));
    QVERIFY(download(created));
    QCOMPARE(_served, int(total - 1));
}

void TileSetTest::deleteKeepsTilesOtherSetsHold()
{
    OrvCachedTileSet* a = createSet(QStringLiteral("Keep A"), 0.02, 14, 14);
    QVERIFY(a);
    QVERIFY(download(a));
    // The second set covers the same tiles: they are linked, not fetched again.
    OrvCachedTileSet* b = createSet(QStringLiteral("Keep B"), 0.02, 14, 14);
    QVERIFY(b);
    const QString idA = QString::number(a->setID());
    const QString idB = QString::number(b->setID());
    const QString count = QString::number(a->totalTileCount());
    // Both sets hold each of these tiles now, which the deletion below depends on.
    QTRY_COMPARE_WITH_TIMEOUT(cacheSql("SELECT COUNT(*) FROM SetTiles WHERE setID = " + idB), count, 10000);

    auto* task = new OrvDeleteTileSetTask({ a->setID() });
    QSignalSpy deleted(task, &OrvDeleteTileSetTask::tileSetDeleted);
    getOrvMapEngine()->addTask(task);
    QVERIFY(signalled(deleted, 10000));
    QCOMPARE(deleted.first().first().value<QSet<quint64>>(), QSet<quint64>({ a->setID() }));
    QCOMPARE(cacheSql("SELECT COUNT(*) FROM TileSets WHERE setID = " + idA), QStringLiteral("0"));
    QCOMPARE(cacheSql("SELECT COUNT(*) FROM SetTiles WHERE setID = " + idA), QStringLiteral("0"));
    // Joined with Tiles, so it counts tile rows that still exist. SetTiles alone would also count
    // links to tiles that had been deleted.
    QCOMPARE(cacheSql("SELECT COUNT(*) FROM SetTiles JOIN Tiles USING(tileID) WHERE setID = " + idB), count);

    // Deleting the last holder deletes the tiles.
    auto* second = new OrvDeleteTileSetTask({ b->setID() });
    QSignalSpy deletedB(second, &OrvDeleteTileSetTask::tileSetDeleted);
    getOrvMapEngine()->addTask(second);
    QVERIFY(signalled(deletedB, 10000));
    // Looks at the whole cache and not only at this set: no tile may be left without a set that
    // lists it.
    QCOMPARE(cacheSql("SELECT COUNT(*) FROM Tiles WHERE tileID NOT IN (SELECT tileID FROM SetTiles)"), QStringLiteral("0"));
}

void TileSetTest::renameAndReset()
{
    OrvCachedTileSet* set = createSet(QStringLiteral("Before"), 0.01, 13, 13);
    QVERIFY(set);
    // The name holds a quote, a bracket and a statement. It can be stored unchanged only if it
    // reaches the database as a value; pasted into the statement, its quote would end the text
    // early.
    getOrvMapEngine()->addTask(new OrvRenameTileSetTask(set->setID(), QStringLiteral("Bobby'); DROP TABLE Tiles;--")));
    QTRY_COMPARE_WITH_TIMEOUT(cacheSql("SELECT name FROM TileSets WHERE setID = " + QString::number(set->setID())),
                              QStringLiteral("Bobby'); DROP TABLE Tiles;--"), 10000);

    const QList<OrvCachedTileSet*> sets = fetchSets();
    QVERIFY(sets.count() >= 2);
    QVERIFY(sets.first()->defaultSet());
    QStringList names;
    // Starts at 1 to pass over the default set, which comes first whatever its name. The others
    // are expected in order of name.
    for (int i = 1; i < sets.count(); ++i) {
        names << sets[i]->name();
    }
    QStringList sorted = names;
    sorted.sort();
    QCOMPARE(names, sorted);

    auto* reset = new OrvResetTask();
    QSignalSpy done(reset, &OrvResetTask::resetCompleted);
    getOrvMapEngine()->addTask(reset);
    QVERIFY(signalled(done, 20000));
    // After a reset the default set is the only one left, with its flag at 1. The set objects of
    // earlier tests still exist in _owned, but their ids no longer stand for rows.
    QCOMPARE(cacheSql("SELECT name, defaultSet FROM TileSets"), QStringLiteral("Default Tile Set|1"));
    QCOMPARE(cacheSql("SELECT COUNT(*) FROM Tiles"), QStringLiteral("0"));
    // The cache works on: a set is created again.
    QVERIFY(createSet(QStringLiteral("After reset"), 0.01, 13, 13));
}

void TileSetTest::defaultSetCarriesTheCacheTotals()
{
    // A tile of the map view: the default set's own.
    const TileSource source("OpenSeaMap Street");
    QVERIFY(getOrvMapEngine()->cacheTile(source, 17, 23, 6, tilePng(3), QStringLiteral("png")));
    const QString hash = OrvMapEngine::getTileHash(source, 17, 23, 6);
    QTRY_COMPARE_WITH_TIMEOUT(cacheSql("SELECT COUNT(*) FROM Tiles WHERE hash = '" + hash + "'"), QStringLiteral("1"), 10000);

    const QList<OrvCachedTileSet*> sets = fetchSets();
    QVERIFY(!sets.isEmpty());
    OrvCachedTileSet* defaultSet = sets.first();
    QVERIFY(defaultSet->defaultSet());
    QVERIFY(!defaultSet->processing());
    // The whole cache as saved, the tiles no other set holds as its total.
    QCOMPARE(QString::number(defaultSet->savedTileCount()), cacheSql("SELECT COUNT(*) FROM Tiles"));
    QCOMPARE(QString::number(defaultSet->savedTileSize()), cacheSql("SELECT SUM(size) FROM Tiles"));
    // The inner query counts the sets that list a tile. One held by the default set and by another
    // gives 2 and is left out, so the result is what would stay if all other sets went.
    const QString own = cacheSql("SELECT COUNT(*) FROM SetTiles A JOIN Tiles USING(tileID) WHERE A.setID = (SELECT setID "
                                 "FROM TileSets WHERE defaultSet = 1) AND (SELECT COUNT(*) FROM SetTiles B WHERE "
                                 "B.tileID = A.tileID) = 1");
    QVERIFY(own.toInt() >= 1);
    QCOMPARE(QString::number(defaultSet->totalTileCount()), own);
}

void TileSetTest::setsNobodyTakesAreFreed_data()
{
    QTest::addColumn<bool>("fetch");
    QTest::addColumn<bool>("receiverGoes");
    // Only deferred deletes are sent before the receiver goes (as QTest::qWait and the end
    // of QCoreApplication::exec do): the task must not go ahead of its queued hand-out.
    QTest::addColumn<bool>("deferredDeletesFirst");
    QTest::newRow("listed, receiver gone") << true << true << false;
    QTest::newRow("listed, receiver there") << true << false << false;
    QTest::newRow("created, receiver gone") << false << true << false;
    QTest::newRow("created, receiver there") << false << false << false;
    QTest::newRow("listed, deferred deletes first, receiver gone") << true << true << true;
    QTest::newRow("listed, deferred deletes first, receiver there") << true << false << true;
    QTest::newRow("created, deferred deletes first, receiver gone") << false << true << true;
    QTest::newRow("created, deferred deletes first, receiver there") << false << false << true;
}

void TileSetTest::setsNobodyTakesAreFreed()
{
    QFETCH(bool, fetch);
    QFETCH(bool, receiverGoes);
    QFETCH(bool, deferredDeletesFirst);
    // The cast gives both branches of the conditional one common type, as the two task classes do
    // not convert to each other.
    OrvMapTask* task = fetch ? static_cast<OrvMapTask*>(new OrvFetchTileSetTask())
                             : new OrvCreateTileSetTask(makeSet(QStringLiteral("Untaken %1").arg(QTest::currentDataTag()),
                                                                0.01, 13, 13).release());
    QPointer<OrvMapTask> guard(task);
    // The context object of the queued connection. Deleting it drops a call that is already
    // queued, which is how a receiver that has gone is played here.
    auto* receiver = new QObject();
    bool taken = false;
    // Sees the sets as they are handed out, on the worker's thread (no context object:
    // called directly), and takes none.
    QMutex mutex;
    QList<QPointer<OrvCachedTileSet>> seen;
    std::atomic_bool handedOut { false };
    const auto see = [&](const QList<OrvCachedTileSet*>& sets) {
        QMutexLocker lock(&mutex);
        for (OrvCachedTileSet* set : sets) {
            seen << set;
        }
        // Set last, once the list is filled, so the main thread sees the whole list when it leaves
        // its loop.
        handedOut = true;
    };
    QMetaObject::Connection watch;
    if (auto* list = qobject_cast<OrvFetchTileSetTask*>(task)) {
        // The signal is sent from the worker's thread while the receiver lives in this one, so the
        // call is queued and runs only when this thread handles events.
        connect(list, &OrvFetchTileSetTask::tileSetsFetched, receiver, [&taken]() { taken = true; });
        watch = connect(list, &OrvFetchTileSetTask::tileSetsFetched, see);
    } else {
        auto* create = qobject_cast<OrvCreateTileSetTask*>(task);
        connect(create, &OrvCreateTileSetTask::tileSetSaved, receiver, [&taken]() { taken = true; });
        watch = connect(create, &OrvCreateTileSetTask::tileSetSaved, [&see](OrvCachedTileSet* set) { see({ set }); });
    }
    QVERIFY(getOrvMapEngine()->addTask(task));
    // The main thread does not deliver anything meanwhile: the receiver can go before
    // the sets reach it.
    QDeadlineTimer deadline(10000);
    // Sleeps rather than calling qWait, which would deliver the queued call and take away the
    // moment between emission and delivery.
    while (!handedOut && !deadline.hasExpired()) {
        QThread::msleep(5);
    }
    QVERIFY(handedOut);
    // The watcher captures locals by reference, so it is cut off as soon as it has done its work.
    disconnect(watch);
    if (deferredDeletesFirst) {
        // Long enough for the worker to give the task back; queued calls wait meanwhile.
        QDeadlineTimer settle(300);
        while (guard && !settle.hasExpired()) {
            // Sends deferred deletes and nothing else. A task deleted here would take its
            // undelivered hand-out with it, and with the receiver still there the check of taken
            // below would fail.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QThread::msleep(5);
        }
    }
    if (receiverGoes) {
        // Happens before events are handled again, so the hand-out finds no one to go to.
        delete receiver;
    }
    QVERIFY(QTest::qWaitFor([&]() { return !guard; }, 10000));
    QTest::qWait(50);
    QVERIFY(!seen.isEmpty());
    // The queued call must arrive exactly when the receiver was kept, whichever way the task is
    // deleted.
    QCOMPARE(taken, !receiverGoes);
    for (const QPointer<OrvCachedTileSet>& set : qAsConst(seen)) {
        // Sets nobody took must be gone. Sets that were delivered must be alive, since from then
        // on they are the receiver's to delete.
        QCOMPARE(set.isNull(), receiverGoes);
    }
    if (!receiverGoes) {
        for (const QPointer<OrvCachedTileSet>& set : qAsConst(seen)) {
            // The receiver here only notes the call and keeps no set, so the test deletes them in
            // its place.
            delete set.data();
        }
        delete receiver;
    }
}

void TileSetTest::exportOwnDatabase()
{
    OrvCachedTileSet* lake = createSet(QStringLiteral("Export Lake"), 0.03, 13, 14);
    QVERIFY(lake);
    QVERIFY(download(lake));
    // Covers the same ground as the first set, so its tiles are linked on creation and no download
    // is needed.
    OrvCachedTileSet* hill = createSet(QStringLiteral("Export Hill"), 0.03, 13, 14);
    QVERIFY(hill);
    const QString tiles = QString::number(lake->totalTileCount());
    QTRY_COMPARE_WITH_TIMEOUT(cacheSql("SELECT COUNT(*) FROM SetTiles WHERE setID = " + QString::number(hill->setID())),
                              tiles, 10000);

    const QString path = _files.filePath(QStringLiteral("area"));
    QStringList errors;
    // The last argument picks the format: 0 the cache's own database, 1 MBTiles, 2 a folder of
    // files. exportUnknownFormatEnds uses 3, which is none of them.
    auto* task = new OrvExportTileSetsTask({ lake, hill }, path, 0);
    QSignalSpy progress(task, &OrvExportTileSetsTask::actionProgress);
    runExport(task, &errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    const QString file = path + QStringLiteral(".orvtiledb");
    QVERIFY(QFile::exists(file));
    // Shared tiles are written once and listed for both sets; ids are the file's own.
    QCOMPARE(sql(file, "SELECT name, minZoom, maxZoom, defaultSet, uid FROM TileSets ORDER BY setID"),
             QStringLiteral("Export Lake|13|14|0|%1\nExport Hill|13|14|0|%2").arg(lake->uid(), hill->uid()));
    QCOMPARE(sql(file, "SELECT COUNT(*) FROM Tiles"), tiles);
    QCOMPARE(sql(file, "SELECT COUNT(*) FROM SetTiles JOIN TileSets USING(setID) WHERE name = 'Export Lake'"), tiles);
    QCOMPARE(sql(file, "SELECT COUNT(*) FROM SetTiles JOIN TileSets USING(setID) WHERE name = 'Export Hill'"), tiles);
    // The size column must match the stored bytes, so the export can be relied on for sizes
    // without opening the tiles.
    QCOMPARE(sql(file, "SELECT COUNT(*) FROM Tiles WHERE size = length(tile) AND format = 'png'"), tiles);
    QVERIFY(!progress.isEmpty());
    QVERIFY(progress.last().first().toInt() <= 100);

    // Read back under new uids, each set holds every tile again.
    sql(file, "UPDATE TileSets SET uid = uid || '-copy'");
    QCOMPARE(runImport(file, false), QStringList());
    // Looked up by uid, because the names are taken by the sets still in the cache and the import
    // has to give the copies other ones.
    for (const OrvCachedTileSet* set : { lake, hill }) {
        QCOMPARE(cacheSql("SELECT COUNT(*) FROM SetTiles JOIN TileSets USING(setID) WHERE uid = '" + set->uid() + "-copy'"),
                 tiles);
    }

    // The same set twice: the second insert fails, the error comes and then the end.
    QStringList twice;
    runExport(new OrvExportTileSetsTask({ lake, lake }, _files.filePath(QStringLiteral("twice")), 0), &twice);
    QCOMPARE(twice.count(), 1);
    QVERIFY(twice.first().startsWith(QStringLiteral("Error adding tile set to exported database. Last error ")));
}

void TileSetTest::exportReadsTheSetsAsTheyWereWhenAsked()
{
    OrvCachedTileSet* lake = createSet(QStringLiteral("Asked Lake"), 0.02, 14, 14);
    QVERIFY(lake);
    QVERIFY(download(lake));
    // The list's object of the set, which the main thread renames and then drops while
    // the export waits for the worker.
    auto* listed = new OrvCachedTileSet(lake->name());
    // A copy built field by field, apart from the object in _owned, so that it can be changed and
    // deleted without touching that one.
    listed->setId(lake->setID());
    listed->setUid(lake->uid());
    listed->setMapTypeStr(lake->mapTypeStr());
    listed->setTopLeft(lake->topLeft());
    listed->setTopRight(lake->topRight());
    listed->setBottomLeft(lake->bottomLeft());
    listed->setBottomRight(lake->bottomRight());
    listed->setMinZoom(lake->minZoom());
    listed->setMaxZoom(lake->maxZoom());
    listed->setProvider(lake->provider());
    listed->setViewType(lake->viewType());
    listed->setTotalTileCount(lake->totalTileCount());
    const QString path = _files.filePath(QStringLiteral("asked"));
    // The task has to take all it needs from the sets here: before it is even queued, the object
    // below gets another name, id and count and is then deleted.
    auto* task = new OrvExportTileSetsTask({ listed }, path, 0);
    listed->setName(QStringLiteral("Renamed later"));
    listed->setId(0);
    listed->setTotalTileCount(1);
    delete listed;
    QStringList errors;
    runExport(task, &errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    const QString file = path + QStringLiteral(".orvtiledb");
    // Name and count must be those from before the change; "Renamed later" or a count of 1 would
    // mean the set was read too late.
    QCOMPARE(sql(file, "SELECT name, numTiles, uid, minZoom, maxZoom FROM TileSets"),
             QStringLiteral("Asked Lake|%1|%2|14|14").arg(lake->totalTileCount()).arg(lake->uid()));
    QCOMPARE(sql(file, "SELECT COUNT(*) FROM SetTiles"), QString::number(lake->totalTileCount()));
}

void TileSetTest::exportMBTiles()
{
    OrvCachedTileSet* set = createSet(QStringLiteral("MBTiles Lake"), 0.03, 13, 14);
    QVERIFY(set);
    QVERIFY(download(set));
    const QString path = _files.filePath(QStringLiteral("lake.MBTILES"));
    QStringList errors;
    runExport(new OrvExportTileSetsTask({ set }, path, 1), &errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    QVERIFY(QFile::exists(path)); // the suffix is kept in any case
    QCOMPARE(sql(path, "SELECT COUNT(*) FROM tiles"), QString::number(set->totalTileCount()));
    // The name in the metadata is the file's base name, not "MBTiles Lake", the name of the set.
    QCOMPARE(sql(path, "SELECT value FROM metadata WHERE name = 'name'"), QStringLiteral("lake"));
    QCOMPARE(sql(path, "SELECT value FROM metadata WHERE name = 'format'"), QStringLiteral("jpg"));
    QCOMPARE(sql(path, "SELECT value FROM metadata WHERE name = 'minzoom'"), QStringLiteral("13"));
    QCOMPARE(sql(path, "SELECT value FROM metadata WHERE name = 'maxzoom'"), QStringLiteral("14"));
    // Six significant digits, without trailing zeros: 47.04 stays "47.04" and 47.025 stays
    // "47.025".
    const auto g = [](double v) { return QString::number(v, 'g', 6); };
    const double s = _origin.latitude(), w = _origin.longitude();
    // The bounds are written as four corners, latitude first: north west, north east, south west,
    // south east. For a south edge of 47.01 the north value is 47.04.
    QCOMPARE(sql(path, "SELECT value FROM metadata WHERE name = 'bounds'"),
             QStringLiteral("%1,%2,%1,%3,%4,%2,%4,%3").arg(g(s + 0.03), g(w), g(w + 0.03), g(s)));
    // The centre has the longitude first, the other way round from the bounds, and lies half of
    // 0.03 degrees from the south-west corner.
    QCOMPARE(sql(path, "SELECT value FROM metadata WHERE name = 'center'"),
             QStringLiteral("%1,%2").arg(g(w + 0.015), g(s + 0.015)));
    // PNG tiles are stored as JPEG; rows are the cache's rows, not flipped.
    QCOMPARE(sql(path, "SELECT COUNT(*) FROM tiles WHERE hex(substr(tile_data, 1, 3)) = 'FFD8FF'"),
             QString::number(set->totalTileCount()));
    const TileSource source("OpenSeaMap Street");
    UrlFactory* factory = getOrvMapEngine()->urlFactory();
    // A point 0.01 degrees inside the corner, so its tile belongs to the set. A row counted from
    // the other edge would be 16383 - y at zoom 14, and the query below would find nothing.
    const int y = factory->lat2tileY(source, _origin.latitude() + 0.01, 14);
    const int x = factory->long2tileX(source, _origin.longitude() + 0.01, 14);
    QCOMPARE(sql(path, QStringLiteral("SELECT COUNT(*) FROM tiles WHERE zoom_level = 14 AND tile_column = %1 AND tile_row = %2")
                           .arg(x)
                           .arg(y)),
             QStringLiteral("1"));
    // GDAL's MBTiles driver reads the container.
    QProcess gdal;
    gdal.start(QStringLiteral("gdalinfo"), { path });
    // Needs the gdalinfo program on the path; without it the wait fails and so does the test.
    QVERIFY(gdal.waitForFinished(20000));
    const QString info = QString::fromUtf8(gdal.readAllStandardOutput());
    QVERIFY2(info.contains(QStringLiteral("Driver: MBTiles")), qPrintable(info + gdal.readAllStandardError()));
}

void TileSetTest::exportZXYKeepsToTheTargetFolder()
{
    OrvCachedTileSet* set = createSet(QStringLiteral("ZXY Lake"), 0.02, 14, 14);
    QVERIFY(set);
    QVERIFY(download(set));
    // A tile whose stored format came from an imported file names a path.
    const QString id = QString::number(set->setID());
    // The next statement changes the cache from another process, so the worker should have nothing
    // left to write for this set.
    QTest::qWait(1200); // the worker has written its batches
    // Both statements go to one sqlite3 run, as changes() counts for the connection that made the
    // change. A 1 proves that exactly one tile was altered.
    QCOMPARE(cacheSql("UPDATE Tiles SET format = '../../escaped' WHERE tileID = (SELECT MIN(tileID) FROM SetTiles WHERE setID = "
                      + id + "); SELECT changes();"),
             QStringLiteral("1"));
    QTemporaryDir outer;
    // The target lies three folders below the temporary one, so a file that climbed out of it with
    // "../.." would still land where the search below finds it.
    const QString root = outer.filePath(QStringLiteral("a/b/zxy"));
    QStringList errors;
    runExport(new OrvExportTileSetsTask({ set }, root, 2), &errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    QStringList files;
    QDirIterator it(outer.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    // Nothing may be dropped: the altered tile has to be written as well, only under a name that
    // keeps it in the folder.
    QCOMPARE(files.count(), int(set->totalTileCount()));
    for (const QString& file : qAsConst(files)) {
        QVERIFY2(file.startsWith(root + QLatin1Char('/')), qPrintable(file));
    }
    // The altered tile is the one missing here. Its format is no usable suffix, so it is written
    // as .bin and still keeps its zoom, column and row.
    QCOMPARE(files.filter(QRegularExpression(QStringLiteral("/14/\\d+/\\d+\\.png$"))).count(), files.count() - 1);
    QCOMPARE(files.filter(QRegularExpression(QStringLiteral("/14/\\d+/\\d+\\.bin$"))).count(), 1);
}

void TileSetTest::exportUnknownFormatEnds()
{
    OrvCachedTileSet* set = createSet(QStringLiteral("Format 3"), 0.01, 13, 13);
    QVERIFY(set);
    QStringList errors;
    runExport(new OrvExportTileSetsTask({ set }, _files.filePath(QStringLiteral("x")), 3), &errors, false);
    QCOMPARE(errors, QStringList { QStringLiteral("Invalid export format") });
    // A folder export of a set without tiles ends with an error too.
    QStringList empty;
    // The zoom range 15 to 13 holds no tile, as in createListsTheTilesOfTheArea, so there is
    // nothing to write. The error takes the place of the completion, hence the false.
    runExport(new OrvExportTileSetsTask({ createSet(QStringLiteral("Nothing"), 0.01, 15, 13) }, _files.filePath("none"), 2),
              &empty, false);
    QCOMPARE(empty, QStringList { QStringLiteral("No tiles to export") });
}

void TileSetTest::importAppend()
{
    OrvCachedTileSet* set = createSet(QStringLiteral("Lake"), 0.02, 14, 14);
    QVERIFY(set);
    QVERIFY(download(set));
    // Takes the first free suffix, so the import below has to go on to "Lake 02" instead of
    // failing on a name in use.
    QVERIFY(createSet(QStringLiteral("Lake 01"), 0.01, 13, 13));
    const QString file = _files.filePath(QStringLiteral("lake.orvtiledb"));
    QStringList errors;
    runExport(new OrvExportTileSetsTask({ set }, file, 0), &errors);
    QVERIFY(errors.isEmpty());

    // Its uid is known: refused, and the import still completes.
    QCOMPARE(runImport(file, false), QStringList { QStringLiteral("Tileset Lake already exists") });

    // With a new uid and tiles the cache lacks (another map id): "Lake 02".
    const int otherId = UrlFactory::getIdFromType(TileSource("OpenSeaMap Street")) + 1;
    sql(file, QStringLiteral("UPDATE TileSets SET uid = 'fresh-uid'; UPDATE Tiles SET hash = printf('%010d', %1) || substr(hash, 11);")
                  .arg(otherId));
    QCOMPARE(runImport(file, false), QStringList());
    // The name is made unique while the uid is kept as it is in the file. The tile count is that
    // of the set in the file.
    QCOMPARE(cacheSql("SELECT name, numTiles FROM TileSets WHERE uid = 'fresh-uid'"),
             QStringLiteral("Lake 02|%1").arg(set->totalTileCount()));
    QCOMPARE(cacheSql("SELECT COUNT(*) FROM SetTiles JOIN TileSets USING(setID) WHERE uid = 'fresh-uid'"),
             QString::number(set->totalTileCount()));

    // Again with yet another uid: every tile is cached now; the new set holds them all.
    sql(file, QStringLiteral("UPDATE TileSets SET uid = 'third-uid'"));
    // Taken before the import, to show below that linking tiles already cached adds links but no
    // rows to Tiles.
    const QString stored = cacheSql("SELECT COUNT(*) FROM Tiles");
    QCOMPARE(runImport(file, false), QStringList());
    QCOMPARE(cacheSql("SELECT name, numTiles FROM TileSets WHERE uid = 'third-uid'"),
             QStringLiteral("Lake 03|%1").arg(set->totalTileCount()));
    QCOMPARE(cacheSql("SELECT COUNT(*) FROM SetTiles JOIN TileSets USING(setID) WHERE uid = 'third-uid'"),
             QString::number(set->totalTileCount()));
    QCOMPARE(cacheSql("SELECT COUNT(*) FROM Tiles"), stored);

    // An MBTiles file is no database of this kind.
    const QString mbtiles = _files.filePath(QStringLiteral("lake.mbtiles"));
    runExport(new OrvExportTileSetsTask({ set }, mbtiles, 1), &errors);
    // The file opens as a database but gives the import no tiles, so the error differs from that
    // of a file that cannot be opened.
    QCOMPARE(runImport(mbtiles, false), QStringList { QStringLiteral("No unique tiles in imported database") });
    QCOMPARE(runImport(_files.filePath(QStringLiteral("missing.orvtiledb")), false),
             QStringList { QStringLiteral("Error opening import database") });
    // SQLite creates a missing file when it opens one for writing, so an import that opened it
    // that way would leave an empty database behind.
    QVERIFY(!QFile::exists(_files.filePath(QStringLiteral("missing.orvtiledb"))));
}

void TileSetTest::importAppendListsEveryTileOfTheFile()
{
    // Two sets of a file share tile 2; tile 3 is in the cache already, from the map view.
    const TileSource source("OpenSeaMap Street");
    const int id = UrlFactory::getIdFromType(source);
    QVERIFY(getOrvMapEngine()->cacheTile(source, 12, 20, 5, tilePng(9), QStringLiteral("png")));
    const QString cached = OrvMapEngine::getTileHash(source, 12, 20, 5);
    // The tile must be stored before the import runs, or the case of a tile known beforehand would
    // not arise.
    QTRY_COMPARE_WITH_TIMEOUT(cacheSql("SELECT COUNT(*) FROM Tiles WHERE hash = '" + cached + "'"), QStringLiteral("1"), 10000);
    const QString file = _files.filePath(QStringLiteral("shared.orvtiledb"));
    // Set 1 lists tiles 1 and 2, set 2 lists tiles 2 and 3. Tile 1 is new, tile 2 is new but
    // shared within the file, and tile 3 has the hash of the tile cached above.
    const QString script = QStringLiteral(
        "CREATE TABLE Tiles (tileID INTEGER PRIMARY KEY NOT NULL, hash TEXT NOT NULL UNIQUE, format TEXT NOT NULL, "
        "tile BLOB NULL, size INTEGER, type INTEGER, date INTEGER DEFAULT 0);"
        "CREATE TABLE TileSets (setID INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, typeStr TEXT, topleftLat REAL, "
        "topleftLon REAL, topRightLat REAL, topRightLon REAL, bottomLeftLat REAL, bottomLeftLon REAL, bottomRightLat REAL, "
        "bottomRightLon REAL, minZoom INTEGER, maxZoom INTEGER, type INTEGER, numTiles INTEGER, defaultSet INTEGER, "
        "date INTEGER, uid TEXT, pairedUid TEXT);"
        "CREATE TABLE SetTiles (setID INTEGER, tileID INTEGER);"
        "INSERT INTO TileSets VALUES (1, 'Every A', 'x', 1,1,1,1,1,1,1,1, 5, 5, %1, 2, 0, 0, 'every-a', '');"
        "INSERT INTO TileSets VALUES (2, 'Every B', 'x', 1,1,1,1,1,1,1,1, 5, 5, %1, 2, 0, 0, 'every-b', '');"
        "INSERT INTO Tiles VALUES (1, '%2', 'png', x'89504e4701', 5, %1, 0);"
        "INSERT INTO Tiles VALUES (2, '%3', 'png', x'89504e4702', 5, %1, 0);"
        "INSERT INTO Tiles VALUES (3, '%4', 'png', x'89504e4703', 5, %1, 0);"
        "INSERT INTO SetTiles VALUES (1, 1), (1, 2), (2, 2), (2, 3);")
                               .arg(id)
                               .arg(OrvMapEngine::getTileHash(id, 10, 20, 5), OrvMapEngine::getTileHash(id, 11, 20, 5), cached);
    sql(file, script);
    // sql() reports no errors, so this count of the rows inserted last shows that the script ran
    // to its end.
    QCOMPARE(sql(file, "SELECT COUNT(*) FROM SetTiles"), QStringLiteral("4"));
    QCOMPARE(runImport(file, false), QStringList());
    // Reads the column out of the hash: characters 11 to 18 hold it padded with zeros, so
    // "00000010" gives 10. Sorting by hash first keeps the joined list in a fixed order.
    const auto tilesOf = [this](const QString& uid) {
        return cacheSql("SELECT group_concat(CAST(substr(hash, 11, 8) AS INTEGER), ',') FROM (SELECT hash FROM SetTiles "
                        "JOIN Tiles USING(tileID) JOIN TileSets USING(setID) WHERE uid = '" + uid + "' ORDER BY hash)");
    };
    QCOMPARE(tilesOf(QStringLiteral("every-a")), QStringLiteral("10,11"));
    // Both shared tiles must be listed: 11 is stored already when the second set is read, and 12
    // was in the cache before the import.
    QCOMPARE(tilesOf(QStringLiteral("every-b")), QStringLiteral("11,12"));
    QCOMPARE(cacheSql("SELECT group_concat(numTiles, ',') FROM (SELECT numTiles FROM TileSets WHERE uid LIKE 'every-%' "
                      "ORDER BY uid)"),
             QStringLiteral("2,2"));
    // Each tile is stored once; the cached one keeps its own bytes and its default-set link.
    QCOMPARE(cacheSql(QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE type = %1 AND substr(hash, 27) = '005' AND "
                                     "CAST(substr(hash, 19, 8) AS INTEGER) = 20")
                          .arg(id)),
             QStringLiteral("3"));
    QCOMPARE(cacheSql("SELECT hex(substr(tile, 1, 4)) FROM Tiles WHERE hash = '" + cached + "'"), QStringLiteral("89504E47"));
    // Two links: the default set's from the map view and the new one of the second set.
    QCOMPARE(cacheSql("SELECT COUNT(*) FROM SetTiles JOIN Tiles USING(tileID) WHERE hash = '" + cached + "'"),
             QStringLiteral("2"));
}

void TileSetTest::importBindsTheFileSetIdAsNumber()
{
    // A crafted file whose set id is text that would widen a query built from it.
    const QString file = _files.filePath(QStringLiteral("crafted.orvtiledb"));
    const int id = UrlFactory::getIdFromType(TileSource("OpenSeaMap Street")) + 2;
    // SetID is TEXT in this TileSets table, so it can hold '5 OR 1=1'. Pasted into a condition,
    // that would match each row of SetTiles, and the first set would get the tile of set 6. Handed
    // over as one value it matches no row.
    const QString script = QStringLiteral(
        "CREATE TABLE Tiles (tileID INTEGER PRIMARY KEY NOT NULL, hash TEXT NOT NULL UNIQUE, format TEXT NOT NULL, "
        "tile BLOB NULL, size INTEGER, type INTEGER, date INTEGER DEFAULT 0);"
        "CREATE TABLE TileSets (setID TEXT, name TEXT NOT NULL UNIQUE, typeStr TEXT, topleftLat REAL, topleftLon REAL, "
        "topRightLat REAL, topRightLon REAL, bottomLeftLat REAL, bottomLeftLon REAL, bottomRightLat REAL, bottomRightLon REAL, "
        "minZoom INTEGER, maxZoom INTEGER, type INTEGER, numTiles INTEGER, defaultSet INTEGER, date INTEGER, uid TEXT, "
        "pairedUid TEXT);"
        "CREATE TABLE SetTiles (setID INTEGER, tileID INTEGER);"
        "INSERT INTO TileSets VALUES ('5 OR 1=1', 'Crafted', 'x', 1,1,1,1,1,1,1,1, 3, 3, %1, 1, 0, 0, 'crafted-a', '');"
        "INSERT INTO TileSets VALUES ('6', 'Other', 'x', 1,1,1,1,1,1,1,1, 3, 3, %1, 1, 0, 0, 'crafted-b', '');"
        "INSERT INTO Tiles VALUES (1, printf('%010d%08d%08d%03d', %1, 1, 1, 3), 'png', x'89504e47', 4, %1, 0);"
        "INSERT INTO SetTiles VALUES (6, 1);").arg(id);
    sql(file, script);
    QCOMPARE(sql(file, "SELECT COUNT(*) FROM Tiles"), QStringLiteral("1"));
    QCOMPARE(runImport(file, false), QStringList());
    // The tile went to the set that holds it, not to the crafted one.
    QCOMPARE(cacheSql("SELECT COUNT(*) FROM TileSets WHERE uid = 'crafted-a'"), QStringLiteral("0"));
    QCOMPARE(cacheSql("SELECT COUNT(*) FROM SetTiles JOIN TileSets USING(setID) WHERE uid = 'crafted-b'"), QStringLiteral("1"));
}

void TileSetTest::importReplace()
{
    OrvCachedTileSet* set = createSet(QStringLiteral("Replacement"), 0.02, 14, 14);
    QVERIFY(set);
    QVERIFY(download(set));
    const QString file = _files.filePath(QStringLiteral("replacement.orvtiledb"));
    QStringList errors;
    runExport(new OrvExportTileSetsTask({ set }, file, 0), &errors);
    QVERIFY(errors.isEmpty());
    // Exists only in the cache and not in the file, so it must have vanished once the file has
    // taken the cache's place.
    QVERIFY(createSet(QStringLiteral("Gone after replace"), 0.01, 13, 13));

    // Queued here and not through runImport, which gives no access to the progress signal.
    auto* task = new OrvImportTileTask(file, true);
    QSignalSpy progress(task, &OrvImportTileTask::actionProgress);
    QSignalSpy completed(task, &OrvImportTileTask::actionCompleted);
    getOrvMapEngine()->addTask(task);
    QVERIFY(signalled(completed, 20000));
    QList<int> percentages;
    for (const QList<QVariant>& arguments : qAsConst(progress)) {
        percentages << arguments.first().toInt();
    }
    // A replace reports these three steps and no others, so 100 comes exactly once and last.
    QCOMPARE(percentages, (QList<int> { 25, 50, 100 }));
    // The cache is the file now, with a default set made for it.
    QCOMPARE(cacheSql("SELECT name FROM TileSets ORDER BY defaultSet DESC, name"),
             QStringLiteral("Default Tile Set\nReplacement"));
    // Only the tiles of the exported set are left; those cached by earlier tests went with the old
    // database.
    QCOMPARE(cacheSql("SELECT COUNT(*) FROM Tiles"), QString::number(set->totalTileCount()));
    QVERIFY(createSet(QStringLiteral("After replace"), 0.01, 13, 13));
}

void TileSetTest::importReplaceRefusesAFileThatIsNoCache()
{
    QVERIFY(createSet(QStringLiteral("Still here"), 0.01, 13, 13));
    const QString before = cacheSql("SELECT name FROM TileSets ORDER BY name");
    const QString file = _files.filePath(QStringLiteral("notes.orvtiledb"));
    QFile text(file);
    QVERIFY(text.open(QIODevice::WriteOnly));
    // Plain text under the right suffix: the file can be read, so only its content can show that
    // it is no database.
    text.write("these are not tiles\n");
    // Closed before the import, so that the text is on disk when the worker opens the file.
    text.close();
    QCOMPARE(runImport(file, true), QStringList { QStringLiteral("Error opening import database") });
    // The file has to be checked before the cache is touched: after a refused replace the sets are
    // the same as before.
    QCOMPARE(cacheSql("SELECT name FROM TileSets ORDER BY name"), before);
    QVERIFY(createSet(QStringLiteral("Works on"), 0.01, 13, 13));
}

// The class is declared in a .cpp file, so the code moc makes for Q_OBJECT has to be included
// below, after the class, or the program would not link.
QTEST_MAIN(TileSetTest)
#include "TileSetTest.moc"
