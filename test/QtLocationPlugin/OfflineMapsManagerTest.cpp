/*
 * Takes OrvMapEngineManager through estimating, downloading, queueing, renaming, deleting,
 * exporting and importing tile sets, with a real cache database and a loopback tile server. The
 * engine, its worker and the database live for the whole run, while init() and cleanup() give
 * every test a new manager. A test sets the view with area(), which later startDownload() calls
 * rely on, and then polls the manager's list, because the sets arrive from the worker. Since sets
 * stay in the database from one test to the next, each test uses its own ground and set names and
 * lets its downloads end or be drained.
 */
#include "MapTestSupport.h"

#include "AppSettings.h"
#include "LoopbackHttpServer.h"
#include "OrvCachedTileSet.h"
#include "OrvMapEngine.h"
#include "QMLControl/OrvMapEngineManager.h"
#include "QmlControls/QmlObjectListModel.h"
#include "TerrainSettings.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

// The offline-maps manager over the real tile cache and a loopback server that serves
// imagery tiles and terrain carpets.
class OfflineMapsManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void defaultSetShowsTheCacheTotals();
    void estimate_data();
    void estimate();
    void downloadPairsImageryWithElevation();
    void overlappingDownloadWaitsInTheQueue();
    void namesStayUnique();
    void deleteTakesThePairedSet();
    void reloadKeepsListedSets();
    void exportAndImportActions();
    void failedExportStaysAnError();
    void taskErrorTexts_data();
    void taskErrorTexts();
    void progressIsClamped_data();
    void progressIsClamped();
    void providerQueries();

private:
    OrvCachedTileSet* setNamed(const QString& name) const;
    QList<OrvCachedTileSet*> listed() const;
    // The area south-west at `south`, `west`, `size` degrees square, as the page gives it.
    void area(double south, double west, double size, int minZoom, int maxZoom);
    bool allComplete() const;

    QTemporaryDir _home;
    std::unique_ptr<LoopbackHttpServer> _server;
    std::unique_ptr<MapTestSettings> _settings;
    std::unique_ptr<OrvMapEngineManager> _manager;
    // init() adds 0.5 before each test and each data row, so the first area starts at 7.5. No test
    // reaches further than 0.06 degrees east of it, so areas of different tests never overlap.
    double _west = 7.0;
};

void OfflineMapsManagerTest::initTestCase()
{
    qputenv("HOME", _home.path().toUtf8());
    initFactTestApplication();
    // Every reply is held back by 10 ms, and requests for carpets get a flat one of 420 m, so
    // imagery and elevation downloads both complete without a network.
    _server = std::make_unique<LoopbackHttpServer>(
        [](const LoopbackHttpServer::Request& request) { return greenTileOrFlatCarpet(request); });
    QVERIFY(_server->isListening());
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_server->port()).toUtf8());
    _settings = std::make_unique<MapTestSettings>();
    // Persistence has to be on before the engine starts, since the tests look into the cache
    // database on disk.
    _settings->manager->appSettings()->disableAllPersistence()->setRawValue(false);
    getOrvMapEngine()->init();
    // Asks again until the engine accepts a task, for up to 10 s, so that the tests start with an
    // engine that takes their work.
    QTRY_VERIFY_WITH_TIMEOUT(getOrvMapEngine()->addTask(new OrvTestInternetTask()), 10000);
}

// The queue is emptied before the engine is destroyed, and the settings go last because the engine
// was started with them in place.
void OfflineMapsManagerTest::cleanupTestCase()
{
    QVERIFY(drainMapEngine());
    destroyMapEngine();
    _settings.reset();
}

void OfflineMapsManagerTest::init()
{
    // This is the provider startDownload() pairs with the imagery, as the "Elevation" sets below
    // show. It is set again for every test, before the manager exists.
    _settings->manager->terrainSettings()->userProvider()->setRawValue(QStringLiteral("Copernicus Elevation"));
    _manager = std::make_unique<OrvMapEngineManager>(nullptr, nullptr);
    _manager->setToolbox(nullptr);
    // The default set comes first.
    QTRY_VERIFY_WITH_TIMEOUT(_manager->tileSets()->count() >= 1, 10000);
    _west += 0.5; // fresh ground for every function
}

void OfflineMapsManagerTest::cleanup()
{
    // Tasks queued for the manager's sets must be through before the sets go with the manager. The
    // second drain takes care of whatever was queued while it was being destroyed.
    QVERIFY(drainMapEngine());
    _manager.reset();
    QVERIFY(drainMapEngine());
}

// Gives the first listed set of that name, or null while there is none, so tests can poll it until
// the worker has delivered the set.
OrvCachedTileSet* OfflineMapsManagerTest::setNamed(const QString& name) const
{
    for (OrvCachedTileSet* set : listed()) {
        if (set->name() == name) {
            return set;
        }
    }
    return nullptr;
}

// Read anew from the manager on every call, since sets come and go while the event loop runs. The
// pointers belong to the manager's list and shouldn't be kept across a deletion.
QList<OrvCachedTileSet*> OfflineMapsManagerTest::listed() const
{
    QList<OrvCachedTileSet*> sets;
    for (int i = 0; i < _manager->tileSets()->count(); ++i) {
        sets << _manager->tileSets()->value<OrvCachedTileSet*>(i);
    }
    return sets;
}

void OfflineMapsManagerTest::area(double south, double west, double size, int minZoom, int maxZoom)
{
    // The corners go in as top left, top right, bottom left, bottom right. The manager keeps this
    // view: startDownload() is given just a name and a map type, so area() has to come first.
    _manager->updateForCurrentView(QGeoCoordinate(south + size, west), QGeoCoordinate(south + size, west + size),
                                   QGeoCoordinate(south, west), QGeoCoordinate(south, west + size), minZoom, maxZoom,
                                   QStringLiteral("OpenSeaMap"), QStringLiteral("Street"));
}

// Looks at every listed set, including the default set and those left by earlier tests, so one
// unfinished set from another test would make it wait in vain.
bool OfflineMapsManagerTest::allComplete() const
{
    const QList<OrvCachedTileSet*> sets = listed();
    return std::all_of(sets.begin(), sets.end(), [](OrvCachedTileSet* s) { return s->complete() && !s->downloading(); });
}

void OfflineMapsManagerTest::defaultSetShowsTheCacheTotals()
{
    // A tile of the map view in the cache, then the list as the program loads it at start.
    const TileSource source("OpenSeaMap Street");
    // The tile is written by the worker after this call returns, which is why the database is
    // polled for its hash before going on.
    QVERIFY(getOrvMapEngine()->cacheTile(source, 9, 21, 5, QByteArray("tile bytes"), QStringLiteral("png")));
    const QString db = getOrvMapEngine()->cachePath() + QStringLiteral("/orvMapCache.db");
    const auto sql = [&db](const QString& statement) {
        QProcess sqlite;
        // The worker may hold a lock on the same database. The timeout lets sqlite3 wait up to 5 s
        // for it, where it would otherwise fail at once and print nothing.
        sqlite.start(QStringLiteral("sqlite3"), { QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), db, statement });
        sqlite.waitForFinished(5000);
        return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
    };
    const QString hash = OrvMapEngine::getTileHash(source, 9, 21, 5);
    QTRY_COMPARE_WITH_TIMEOUT(sql("SELECT COUNT(*) FROM Tiles WHERE hash = '" + hash + "'"), QStringLiteral("1"), 10000);
    // The old manager read its list before the tile was stored. A new one has to load it again for
    // the totals to include the tile.
    _manager.reset();
    _manager = std::make_unique<OrvMapEngineManager>(nullptr, nullptr);
    _manager->setToolbox(nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(_manager->tileSets()->count() >= 1, 10000);
    OrvCachedTileSet* defaultSet = listed().first();
    QVERIFY(defaultSet->defaultSet());
    // Long before the worker's idle totals (30 s): the list's own.
    QTRY_VERIFY_WITH_TIMEOUT(!defaultSet->processing(), 5000);
    // Compared as text, since that is what sqlite3 prints. The default set has to count every tile
    // in the cache, not just the one added here.
    QCOMPARE(QString::number(defaultSet->savedTileCount()), sql("SELECT COUNT(*) FROM Tiles"));
    QCOMPARE(QString::number(defaultSet->savedTileSize()), sql("SELECT SUM(size) FROM Tiles"));
    QVERIFY(defaultSet->totalTileCount() >= 1);
    QCOMPARE(defaultSet->downloadStatus(), OrvMapEngine::bigSizeToString(defaultSet->totalTilesSize()));

    // A reload keeps the set and its counters.
    QSignalSpy changed(_manager.get(), &OrvMapEngineManager::tileSetsChanged);
    _manager->loadTileSets();
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() == 1, 10000);
    // The same object must still be in the list, and its totals must be there at once, without
    // another round of processing.
    QCOMPARE(listed().first(), defaultSet);
    QVERIFY(!defaultSet->processing());
    QCOMPARE(QString::number(defaultSet->savedTileCount()), sql("SELECT COUNT(*) FROM Tiles"));
}

void OfflineMapsManagerTest::estimate_data()
{
    QTest::addColumn<int>("minZoom");
    QTest::addColumn<int>("maxZoom");
    QTest::newRow("13 to 15") << 13 << 15;
    QTest::newRow("one zoom") << 14 << 14;
    // An inverted range holds no imagery tile, while elevation is still counted because it doesn't
    // use these zooms.
    QTest::newRow("max below min") << 15 << 13;
}

void OfflineMapsManagerTest::estimate()
{
    QFETCH(int, minZoom);
    QFETCH(int, maxZoom);
    QSignalSpy count(_manager.get(), &OrvMapEngineManager::tileCountChanged);
    QSignalSpy size(_manager.get(), &OrvMapEngineManager::tileSizeChanged);
    // One change of view must give one signal for the count and one for the size, although two
    // sources are added up.
    area(47.0, _west, 0.05, minZoom, maxZoom);
    QCOMPARE(count.count(), 1);
    QCOMPARE(size.count(), 1);

    OrvMapEngine* engine = getOrvMapEngine();
    const auto tiles = [&](const TileSource& source, int from, int to) {
        qint64 sum = 0;
        for (int z = from; z <= to; ++z) {
            // The arguments are the zoom, then longitude and latitude of the top left corner, then
            // those of the bottom right. The latitudes repeat the area() call above: 47.0 plus
            // 0.05.
            sum += engine->getTileCount(z, _west, 47.05, _west + 0.05, 47.0, source).tileCount;
        }
        return sum;
    };
    // A square covers its whole bounding box: the ratio is 1, up to a truncation a zoom.
    const qint64 imagery = tiles(TileSource("OpenSeaMap Street"), minZoom, maxZoom);
    const TileSource terrain("Copernicus Elevation");
    // Elevation is fetched at the provider's own zooms, from its default to its maximum, whatever
    // range the user chose.
    const qint64 elevation = tiles(terrain, engine->urlFactory()->getDefaultZoom(terrain),
                                   engine->urlFactory()->getMaxZoom(terrain));
    QVERIFY(elevation > 0);
    // One tile for each zoom of the imagery and one more: 13 to 15 allows 4, a single zoom allows
    // 2, and the inverted range falls to the minimum of 1.
    const qint64 slack = std::max(1, maxZoom - minZoom + 2);
    // The text may hold separators between the digits, so everything but the digits is removed
    // before it is read as a number.
    const qint64 shown = _manager->tileCountStr().remove(QRegularExpression(QStringLiteral("[^0-9]"))).toLongLong();
    // The text is the imagery alone; the count holds the elevation tiles too.
    QVERIFY2(qAbs(shown - imagery) <= slack, qPrintable(_manager->tileCountStr()));
    QVERIFY2(qAbs(qint64(_manager->tileCount()) - (imagery + elevation)) <= slack,
             qPrintable(QString::number(_manager->tileCount())));
    if (imagery == 0) {
        // Sizes too: the text shows no imagery bytes while the size holds the terrain's.
        QCOMPARE(_manager->tileSizeStr(), OrvMapEngine::bigSizeToString(0));
        QVERIFY(_manager->tileSize() > 0);
    }
}

void OfflineMapsManagerTest::downloadPairsImageryWithElevation()
{
    area(47.0, _west, 0.02, 13, 14);
    QSignalSpy sets(_manager.get(), &OrvMapEngineManager::tileSetsChanged);
    _manager->startDownload(QStringLiteral("Ridge"), QStringLiteral("OpenSeaMap"), QStringLiteral("Street"));
    // One startDownload() makes two sets. The second is named after the first with " Elevation"
    // added, and both arrive from the worker one by one.
    QTRY_VERIFY_WITH_TIMEOUT(setNamed("Ridge") && setNamed("Ridge Elevation"), 10000);
    OrvCachedTileSet* imagery = setNamed("Ridge");
    OrvCachedTileSet* elevation = setNamed("Ridge Elevation");
    // The imagery set points to its elevation set by uid. Deleting and exporting rely on this link
    // to take the pair together.
    QCOMPARE(imagery->pairedUid(), elevation->uid());
    QCOMPARE(imagery->uid().size(), 22);
    QVERIFY(elevation->isElevation());
    QCOMPARE(elevation->mapTypeStr(), QStringLiteral("Copernicus Elevation"));
    QCOMPARE(imagery->mapTypeStr(), QStringLiteral("OpenSeaMap Street"));
    // Both conditions matter: the set must have its tiles, and the download itself must have
    // ended.
    QTRY_VERIFY_WITH_TIMEOUT(imagery->complete() && elevation->complete() && !imagery->downloading()
                                 && !elevation->downloading(),
                             30000);
    QVERIFY(imagery->savedTileCount() > 0);
    QVERIFY(elevation->savedTileCount() > 0);
    QCOMPARE(imagery->errorCount(), 0u);

    // With no imagery tile in the area nothing is made.
    area(47.0, _west, 0.02, 15, 13);
    const int before = _manager->tileSets()->count();
    _manager->startDownload(QStringLiteral("Nothing"), QStringLiteral("OpenSeaMap"), QStringLiteral("Street"));
    // No signal tells that nothing was made, so the worker gets 300 ms in which a wrongly created
    // set would turn up.
    QTest::qWait(300);
    QCOMPARE(_manager->tileSets()->count(), before);
    QVERIFY(_manager->queuedDownloads().isEmpty());
}

void OfflineMapsManagerTest::overlappingDownloadWaitsInTheQueue()
{
    area(47.0, _west, 0.05, 13, 15);
    _manager->startDownload(QStringLiteral("First"), QStringLiteral("OpenSeaMap"), QStringLiteral("Street"));
    // The second download is queued only while an overlapping one is running, so the first must
    // really have started.
    QTRY_VERIFY_WITH_TIMEOUT(setNamed("First") && setNamed("First")->downloading(), 10000);
    QSignalSpy queued(_manager.get(), &OrvMapEngineManager::queuedDownloadsChanged);
    // Shifted by 0.01 degrees and one zoom up, this shares ground with the first area at zooms 14
    // and 15.
    area(47.01, _west + 0.01, 0.05, 14, 16);
    _manager->startDownload(QStringLiteral("Second"), QStringLiteral("OpenSeaMap"), QStringLiteral("Street"));
    QCOMPARE(_manager->queuedDownloads(), QStringList { QStringLiteral("Second") });
    // Names in the queue count as taken already, along with the elevation name each entry will
    // need, though no such set is listed yet.
    QVERIFY(_manager->findName(QStringLiteral("Second")));
    QVERIFY(_manager->findName(QStringLiteral("Second Elevation")));
    QVERIFY(!setNamed("Second"));
    // A name no entry has leaves the queue as it is, and says so all the same.
    _manager->removeFromDownloadQueue(QStringLiteral("Second Elevation"));
    QCOMPARE(_manager->queuedDownloads(), QStringList { QStringLiteral("Second") });
    // One signal for queueing "Second" and one for the removal that found nothing.
    QCOMPARE(queued.count(), 2);
    // Once the first pair is complete the second starts.
    QTRY_VERIFY_WITH_TIMEOUT(setNamed("Second"), 60000);
    // Checked as soon as the second set appears: it must not have been created before the first
    // was complete.
    QVERIFY(setNamed("First")->complete());
    QVERIFY(_manager->queuedDownloads().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(allComplete(), 60000);
}

void OfflineMapsManagerTest::namesStayUnique()
{
    // The numbers are looked up among the sets in the shared database, so no earlier test may
    // leave a set called "Tile Set" with a number.
    QCOMPARE(_manager->getUniqueName(), QStringLiteral("Tile Set 001"));
    area(47.0, _west, 0.01, 13, 13);
    _manager->startDownload(QStringLiteral("Tile Set 001"), QStringLiteral("OpenSeaMap"), QStringLiteral("Street"));
    // Set 0.2 degrees further north, so the two areas don't overlap and the second download isn't
    // queued behind the first.
    area(47.2, _west, 0.01, 13, 13);
    _manager->startDownload(QStringLiteral("Tile Set 002"), QStringLiteral("OpenSeaMap"), QStringLiteral("Street"));
    QTRY_VERIFY_WITH_TIMEOUT(setNamed("Tile Set 001") && setNamed("Tile Set 002"), 10000);
    QCOMPARE(_manager->getUniqueName(), QStringLiteral("Tile Set 003"));

    // To a taken name, and to its first numbered form taken too.
    OrvCachedTileSet* second = setNamed("Tile Set 002");
    QSignalSpy renamed(second, &OrvCachedTileSet::nameChanged);
    _manager->renameTileSet(setNamed("Tile Set 001"), QStringLiteral("Tile Set 002 (1)"));
    // The set's own name counts as taken, so this call doesn't keep it. "Tile Set 002 (1)" went to
    // the other set just before, so the result is "Tile Set 002 (2)", with a single signal.
    _manager->renameTileSet(second, QStringLiteral("Tile Set 002"));
    QCOMPARE(second->name(), QStringLiteral("Tile Set 002 (2)"));
    QCOMPARE(renamed.count(), 1);
    const QString id = QString::number(second->setID());
    // The new name shows on the object at once but reaches the database through the worker. The
    // query is run again on each try until the row has changed.
    QTRY_COMPARE_WITH_TIMEOUT(
        [&]() {
            QProcess sqlite;
            sqlite.start(QStringLiteral("sqlite3"), { getOrvMapEngine()->cachePath() + QStringLiteral("/orvMapCache.db"),
                                                      QStringLiteral("SELECT name FROM TileSets WHERE setID = ") + id });
            sqlite.waitForFinished(5000);
            return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
        }(),
        QStringLiteral("Tile Set 002 (2)"), 10000);
    // The downloads end here: a set left half done would be listed, incomplete, by the
    // functions that follow.
    QTRY_VERIFY_WITH_TIMEOUT(allComplete(), 60000);
}

void OfflineMapsManagerTest::deleteTakesThePairedSet()
{
    area(47.0, _west, 0.01, 13, 13);
    _manager->startDownload(QStringLiteral("Pair"), QStringLiteral("OpenSeaMap"), QStringLiteral("Street"));
    QTRY_VERIFY_WITH_TIMEOUT(setNamed("Pair") && setNamed("Pair Elevation"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(allComplete(), 30000);
    QSignalSpy changed(_manager.get(), &OrvMapEngineManager::tileSetsChanged);
    // Only the imagery set is passed in. Both must be marked as deleting within the call, and they
    // leave the list later, once the worker has removed them.
    _manager->deleteTileSet(setNamed("Pair"));
    QVERIFY(setNamed("Pair")->deleting());
    QVERIFY(setNamed("Pair Elevation")->deleting());
    QTRY_VERIFY_WITH_TIMEOUT(!setNamed("Pair") && !setNamed("Pair Elevation"), 10000);
    // The two removals may be announced together or one after the other, so the number of signals
    // is left open.
    QVERIFY(changed.count() >= 1);
}

void OfflineMapsManagerTest::reloadKeepsListedSets()
{
    area(47.0, _west, 0.01, 13, 13);
    _manager->startDownload(QStringLiteral("Kept"), QStringLiteral("OpenSeaMap"), QStringLiteral("Street"));
    // Both of the pair: the second one's arrival changes the list too.
    QTRY_VERIFY_WITH_TIMEOUT(setNamed("Kept") && setNamed("Kept Elevation"), 10000);
    // A QPointer turns null if the reload deletes the set, so the check below fails cleanly where
    // a plain pointer would dangle.
    QPointer<OrvCachedTileSet> kept = setNamed("Kept");
    kept->setSelected(true);
    QSignalSpy changed(_manager.get(), &OrvMapEngineManager::tileSetsChanged);
    _manager->loadTileSets();
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() == 1, 10000);
    // Gives deferred deletions time to happen, as a replaced set might still look alive right
    // after the signal.
    QTest::qWait(50);
    QVERIFY(kept);
    QCOMPARE(setNamed("Kept"), kept.data());
    QVERIFY(kept->selected());
    QCOMPARE(_manager->selectedCount(), 1);
    _manager->selectNone();
    QCOMPARE(_manager->selectedCount(), 0);
}

void OfflineMapsManagerTest::exportAndImportActions()
{
    area(47.0, _west, 0.01, 13, 13);
    _manager->startDownload(QStringLiteral("Shipped"), QStringLiteral("OpenSeaMap"), QStringLiteral("Street"));
    QTRY_VERIFY_WITH_TIMEOUT(setNamed("Shipped") && setNamed("Shipped Elevation"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(allComplete(), 30000);
    QTemporaryDir dir;
    // Named without a suffix: the export adds .orvtiledb itself, as the file read further down
    // shows.
    const QUrl target = QUrl::fromLocalFile(dir.filePath(QStringLiteral("shipped")));
    // Nothing selected, a format by another spelling, no path: refused.
    QVERIFY(!_manager->exportSets(target, QStringLiteral("OrvDatabase")));
    setNamed("Shipped")->setSelected(true);
    QVERIFY(!_manager->exportSets(target, QStringLiteral("mbtiles")));
    QVERIFY(!_manager->exportSets(QUrl(), QStringLiteral("OrvDatabase")));
    // Refused calls return false and must not start an action or leave an error behind.
    QCOMPARE(_manager->importAction(), OrvMapEngineManager::ActionNone);

    // The own format takes the paired elevation set along.
    QVERIFY(_manager->exportSets(target, QStringLiteral("OrvDatabase")));
    // The action is set before exportSets() returns, so the page can show it at once. Its end
    // comes from the worker.
    QCOMPARE(_manager->importAction(), OrvMapEngineManager::ActionExporting);
    QTRY_COMPARE_WITH_TIMEOUT(_manager->importAction(), OrvMapEngineManager::ActionDone, 20000);
    QCOMPARE(_manager->actionProgress(), 100);
    QProcess sqlite;
    // Only "Shipped" was selected, yet both names must be in the file. The sorting makes the
    // expected text independent of the order in which they were written.
    sqlite.start(QStringLiteral("sqlite3"), { dir.filePath(QStringLiteral("shipped.orvtiledb")),
                                              QStringLiteral("SELECT name FROM TileSets ORDER BY name") });
    sqlite.waitForFinished(5000);
    QCOMPARE(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed(), QStringLiteral("Shipped\nShipped Elevation"));

    // Imported back: both uids are known, so both are refused; the action ends in error.
    QVERIFY(!_manager->importSets(QUrl()));
    QVERIFY(_manager->importSets(QUrl::fromLocalFile(dir.filePath(QStringLiteral("shipped.orvtiledb")))));
    QCOMPARE(_manager->importAction(), OrvMapEngineManager::ActionImporting);
    QTRY_COMPARE_WITH_TIMEOUT(_manager->importAction(), OrvMapEngineManager::ActionError, 20000);
    // The worker still reports the end of the import after its errors. The wait lets that notice
    // arrive, and it must not turn the error into ActionDone.
    QTest::qWait(200);
    QCOMPARE(_manager->importAction(), OrvMapEngineManager::ActionError);
    // Only the start is compared, because what follows "Tileset " depends on the set that was
    // refused.
    QVERIFY2(_manager->errorMessage().startsWith(QStringLiteral("Error in task: Database Error\nError description:\nTileset ")),
             qPrintable(_manager->errorMessage()));
    _manager->resetAction();
    QCOMPARE(_manager->importAction(), OrvMapEngineManager::ActionNone);
}

void OfflineMapsManagerTest::failedExportStaysAnError()
{
    area(47.0, _west, 0.01, 13, 13);
    _manager->startDownload(QStringLiteral("Nowhere"), QStringLiteral("OpenSeaMap"), QStringLiteral("Street"));
    QTRY_VERIFY_WITH_TIMEOUT(setNamed("Nowhere"), 10000);
    setNamed("Nowhere")->setSelected(true);
    // A folder that does not exist: the writer reports the error, then its end.
    QVERIFY(_manager->exportSets(QUrl::fromLocalFile(QStringLiteral("/nonexistent-folder/x")), QStringLiteral("OrvDatabase")));
    QTRY_COMPARE_WITH_TIMEOUT(_manager->importAction(), OrvMapEngineManager::ActionError, 20000);
    // The notice of the end follows the error here as well, and the error state and its text must
    // outlast it.
    QTest::qWait(300);
    QCOMPARE(_manager->importAction(), OrvMapEngineManager::ActionError);
    QCOMPARE(_manager->errorMessage(),
             QStringLiteral("Error in task: Export Tile Sets\nError description:\nError opening export database"));
}

// The task type is passed as an int and cast back in the test. Import and RenameTileSet have no
// name of their own in the message and share "Database Error".
void OfflineMapsManagerTest::taskErrorTexts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("fetch") << int(OrvMapTask::TaskType::FetchTileSets) << "Fetch Tile Set";
    QTest::newRow("create") << int(OrvMapTask::TaskType::CreateTileSet) << "Create Tile Set";
    QTest::newRow("list") << int(OrvMapTask::TaskType::GetTileDownloadList) << "Get Tile Download List";
    QTest::newRow("state") << int(OrvMapTask::TaskType::UpdateTileDownloadState) << "Update Tile Download Status";
    QTest::newRow("delete") << int(OrvMapTask::TaskType::DeleteTileSet) << "Delete Tile Set";
    QTest::newRow("reset") << int(OrvMapTask::TaskType::Reset) << "Reset Tile Sets";
    QTest::newRow("export") << int(OrvMapTask::TaskType::Export) << "Export Tile Sets";
    QTest::newRow("import") << int(OrvMapTask::TaskType::Import) << "Database Error";
    QTest::newRow("rename") << int(OrvMapTask::TaskType::RenameTileSet) << "Database Error";
}

void OfflineMapsManagerTest::taskErrorTexts()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QSignalSpy message(_manager.get(), &OrvMapEngineManager::errorMessageChanged);
    // Called directly, without a failing task. An error sets the text and the action together,
    // even though no action was running.
    _manager->taskError(static_cast<OrvMapTask::TaskType>(type), QStringLiteral("why"));
    QCOMPARE(_manager->errorMessage(), QStringLiteral("Error in task: %1\nError description:\nwhy").arg(name));
    QCOMPARE(_manager->importAction(), OrvMapEngineManager::ActionError);
    QCOMPARE(message.count(), 1);
}

void OfflineMapsManagerTest::progressIsClamped_data()
{
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("shown");
    QTest::newRow("over") << 150 << 100;
    QTest::newRow("under") << -5 << 0;
    QTest::newRow("inside") << 42 << 42;
}

void OfflineMapsManagerTest::progressIsClamped()
{
    QFETCH(int, given);
    QFETCH(int, shown);
    QSignalSpy changed(_manager.get(), &OrvMapEngineManager::actionProgressChanged);
    // The handler is called by name through the meta-object system. The call returns false, and
    // the test fails, if no such slot with an int argument exists.
    QVERIFY(QMetaObject::invokeMethod(_manager.get(), "_actionProgressHandler", Q_ARG(int, given)));
    QCOMPARE(_manager->actionProgress(), shown);
    // One signal is expected in all three rows, whether the value was clamped or not.
    QCOMPARE(changed.count(), 1);
}

void OfflineMapsManagerTest::providerQueries()
{
    QVERIFY(_manager->mapProviders().contains(QStringLiteral("OpenSeaMap")));
    // An unknown provider gives a list with the single entry "None", not an empty list, so the
    // page has something to show.
    QCOMPARE(_manager->viewTypes(QStringLiteral("No Such")), QStringList { QStringLiteral("None") });
    QVERIFY(_manager->viewTypes(QStringLiteral("Bing")).contains(QStringLiteral("Satellite")));
    QVERIFY(_manager->elevationProviderList().contains(QStringLiteral("Copernicus Elevation")));
    QVERIFY(!_manager->onlineElevationProviderList().contains(QStringLiteral("DTED Elevation")));
    QVERIFY(_manager->isElevationSource(QStringLiteral("Copernicus Elevation")));
    // Two spaces between the words: names must match exactly, with no tidying of blanks.
    QVERIFY(!_manager->isElevationSource(QStringLiteral("Copernicus  Elevation")));
    QVERIFY(!_manager->isElevationSource(QStringLiteral("Bing Satellite")));
    QStringList zooms = _manager->zoomLevelList(QStringLiteral("Copernicus Elevation"));
    // Exactly one zoom level may carry the recommendation. A source without elevation data gets
    // "None" instead of levels.
    QCOMPARE(zooms.filter(QStringLiteral("(Recommended)")).count(), 1);
    QCOMPARE(_manager->zoomLevelList(QStringLiteral("Bing Satellite")), QStringList { QStringLiteral("None") });
    _manager->saveSetting(QStringLiteral("lastMapType"), QStringLiteral("Bing Satellite"));
    QCOMPARE(_manager->loadSetting(QStringLiteral("lastMapType"), QString()), QStringLiteral("Bing Satellite"));
    // A key that was never saved returns the default handed in.
    QCOMPARE(_manager->loadSetting(QStringLiteral("absent"), QStringLiteral("x")), QStringLiteral("x"));
}

QTEST_MAIN(OfflineMapsManagerTest)
#include "OfflineMapsManagerTest.moc"
