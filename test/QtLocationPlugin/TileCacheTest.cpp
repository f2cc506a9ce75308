#include "MapTestSupport.h"

#include "AppSettings.h"
#include "FlightMapSettings.h"
#include "ImageHeaders.h"
#include "PipeValve.h"
#include "GzipBody.h"
#include "LoopbackHttpServer.h"
#include "PeakResidentMemory.h"
#include "OrvMapEngine.h"
#include "QGeoTiledMapReplyOrv.h"
#include "QGeoTiledMappingManagerEngineOrv.h"

#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QHostInfo>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

#include <sys/stat.h>

Q_DECLARE_METATYPE(std::shared_ptr<OrvMapTask>)

// The tile cache: its database on the worker thread, the map engine, and the
// cache-first tile reply against a loopback tile server.
class TileCacheTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void freshDatabaseHasTheDefaultSet();
    void oldCacheFoldersAreWiped();
    void savesAreWrittenInBatches();
    void sameHashIsStoredOnce();
    void persistenceOffStoresNothing();
    void missDownloadsThenCacheAnswers();
    // Before the tests of workers of their own, which take the engine worker's connection.
    void manyRequestsFromManyThreadsAllAnswered();
    void notFound();
    void bingRefusesZoom20();
    void emptyUrlShowsNoTile();
    void terrainTileIsConvertedAndStored();
    void unreadableTerrainIsNotStored();
    void noInternetForOnlineSources();
    void stalledServerTimesOut();
    void hostileTilesAreRefused_data();
    void hostileTilesAreRefused();
    void storedBombIsDeletedWhenRead();
    void localFolderTiles_data();
    void localFolderTiles();
    void tilesWaitForTheNetwork();
    void workerBeforeInitAndAfterQuit();
    void tileListTasksGoWhenTheWorkerStops();
    void quitDeletesQueuedTasksAtOnce();
    void stopWhileTheWorkerSleeps();
    void higherPriorityTasksRunFirst();
    void internetLookupAnswers_data();
    void internetLookupAnswers();
    void tasksQueuedBehindInit_data();
    void tasksQueuedBehindInit();
    void queuePriorities_data();
    void queuePriorities();
    void limitsAndFormatting_data();
    void limitsAndFormatting();
    void cacheLimits();

private:
    QString _dbPath() const { return getOrvMapEngine()->cachePath() + QStringLiteral("/orvMapCache.db"); }
    QString _sql(const QString& statement) const;
    static QByteArray _tilePng(int label);
    QGeoTileSpec _spec(const QString& source, int x, int y, int zoom) const
    {
        return QGeoTileSpec(QString(), UrlFactory::getIdFromType(TileSource(source)), zoom, x, y, -1);
    }
    QGeoTiledMapReplyOrv* _reply(const QString& source, int x, int y, int zoom);

    QTemporaryDir _home;
    std::unique_ptr<LoopbackHttpServer> _server;
    std::unique_ptr<MapTestSettings> _settings;
    QNetworkAccessManager _network;
    QString _mode = QStringLiteral("ok");
    // What the server answers in the "hostile" mode.
    LoopbackHttpServer::Response _hostile;
};

void TileCacheTest::initTestCase()
{
    qputenv("HOME", _home.path().toUtf8());
    initFactTestApplication();
    _server = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        if (_mode == QLatin1String("stall")) {
            response.status = -1;
        } else if (_mode == QLatin1String("hostile")) {
            response = _hostile;
        } else if (_mode == QLatin1String("missing")) {
            response.status = 404;
        } else if (request.path.startsWith("/api/v1/carpet")) {
            response.body = _mode == QLatin1String("garbage")
                                ? QByteArray("{\"status\":\"failed\"}")
                                : carpetJson(1, 1, 1.01, 1.01, { { 10, 20 }, { 30, 40 } }, 10, 40);
        } else {
            const QList<QByteArray> parts = request.path.split('/');
            response.body = _tilePng(parts.value(parts.size() - 2).toInt());
        }
        return response;
    });
    QVERIFY(_server->isListening());
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_server->port()).toUtf8());
    _settings = std::make_unique<MapTestSettings>();
    // A folder of an older cache version, to be wiped.
    const QString old = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/OrvMapCache300";
    QVERIFY(QDir().mkpath(old + "/sub"));
    QFile file(old + "/sub/tile.db");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    getOrvMapEngine()->init();
    QTRY_COMPARE_WITH_TIMEOUT(_sql("SELECT COUNT(*) FROM TileSets"), QStringLiteral("1"), 10000);
    // The worker takes tasks once it has opened the database again.
    QTRY_VERIFY_WITH_TIMEOUT(getOrvMapEngine()->addTask(new OrvTestInternetTask()), 10000);
}

void TileCacheTest::cleanupTestCase()
{
    destroyMapEngine();
    _settings.reset();
}

void TileCacheTest::init()
{
    _mode = QStringLiteral("ok");
    _server->requests.clear();
    _settings->manager->appSettings()->disableAllPersistence()->setRawValue(false);
}

QString TileCacheTest::_sql(const QString& statement) const
{
    QProcess sqlite;
    // The worker commits while the test reads: wait for its lock rather than read nothing.
    sqlite.start(QStringLiteral("sqlite3"), { QStringLiteral("-readonly"), QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), _dbPath(), statement });
    sqlite.waitForFinished(10000);
    return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

QByteArray TileCacheTest::_tilePng(int label)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(qRgb(label & 0xff, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QGeoTiledMapReplyOrv* TileCacheTest::_reply(const QString& source, int x, int y, int zoom)
{
    const QGeoTileSpec spec = _spec(source, x, y, zoom);
    const QNetworkRequest request = getOrvMapEngine()->urlFactory()->getTileURL(spec.mapId(), x, y, zoom, &_network);
    return new QGeoTiledMapReplyOrv(&_network, request, spec, this);
}

void TileCacheTest::freshDatabaseHasTheDefaultSet()
{
    QCOMPARE(_sql("SELECT name, defaultSet, uid, minZoom, maxZoom, type FROM TileSets"),
             QStringLiteral("Default Tile Set|1|n/a|3|3|-1"));
    // The four tables, the hash index and the index of the links by tile.
    QCOMPARE(_sql("SELECT name FROM sqlite_master WHERE type IN ('table','index') AND name NOT LIKE 'sqlite%' ORDER BY name"),
             QStringLiteral("SetTiles\nSetTilesTile\nTileSets\nTiles\nTilesDownload\nhash"));
    QCOMPARE(_sql("SELECT sql FROM sqlite_master WHERE name = 'SetTiles'"),
             QStringLiteral("CREATE TABLE SetTiles (setID INTEGER, tileID INTEGER)"));
    // The cache shows where the operator flies: readable by the user alone.
    QCOMPARE(QFileInfo(_dbPath()).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
             QFileDevice::Permissions());
}

void TileCacheTest::oldCacheFoldersAreWiped()
{
    QVERIFY(getOrvMapEngine()->wasCacheReset());
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QVERIFY(!QDir(root + "/OrvMapCache300").exists());
    QVERIFY(QDir(root + "/OrvMapCache309").exists());
}

void TileCacheTest::savesAreWrittenInBatches()
{
    const TileSource osm("OpenSeaMap Street");
    // The images are made first: queuing must take well under the flush time, or a slow
    // (sanitized, loaded) machine splits the batch by the clock and the test sees a part.
    QVector<QByteArray> tiles;
    for (int i = 0; i < 64; ++i) {
        tiles.append(_tilePng(i));
    }
    for (int i = 0; i < 63; ++i) {
        QVERIFY(getOrvMapEngine()->cacheTile(osm, i, 1, 7, tiles.at(i), "png"));
    }
    // 63 wait for the flush time and are then written together: another connection sees
    // none of them or all of them, never a part.
    QSet<QString> seen;
    QElapsedTimer waited;
    waited.start();
    QString count;
    while ((count = _sql("SELECT COUNT(*) FROM Tiles WHERE hash LIKE '%007'")) != QLatin1String("63") && waited.elapsed() < 10000) {
        seen.insert(count);
        QTest::qWait(2);
    }
    QCOMPARE(count, QStringLiteral("63"));
    seen.remove(QStringLiteral("0"));
    QVERIFY2(seen.isEmpty(), qPrintable(QStringList(seen.values()).join(',')));
    // The 64th of a batch writes all of it.
    for (int i = 0; i < 64; ++i) {
        QVERIFY(getOrvMapEngine()->cacheTile(osm, i, 2, 8, tiles.at(i), "png"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(_sql("SELECT COUNT(*) FROM Tiles WHERE hash LIKE '%008'"), QStringLiteral("64"), 10000);
    // Every tile is linked to the default set, stored with its map id and size.
    QCOMPARE(_sql("SELECT COUNT(*) FROM SetTiles JOIN Tiles USING(tileID) WHERE setID = 1 AND hash LIKE '%008'"),
             QStringLiteral("64"));
    QCOMPARE(_sql(QStringLiteral("SELECT DISTINCT type FROM Tiles WHERE hash LIKE '%008'")),
             QString::number(UrlFactory::getIdFromType(osm)));
}

void TileCacheTest::sameHashIsStoredOnce()
{
    const TileSource osm("OpenSeaMap Street");
    QVERIFY(getOrvMapEngine()->cacheTile(osm, 5, 5, 9, _tilePng(1), "png"));
    QVERIFY(getOrvMapEngine()->cacheTile(osm, 5, 5, 9, _tilePng(2), "png"));
    const QString hash = OrvMapEngine::getTileHash(osm, 5, 5, 9);
    QTRY_COMPARE_WITH_TIMEOUT(_sql(QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE hash = '%1'").arg(hash)), QStringLiteral("1"), 10000);
    QCOMPARE(_sql(QStringLiteral("SELECT COUNT(*) FROM SetTiles JOIN Tiles USING(tileID) WHERE hash = '%1'").arg(hash)),
             QStringLiteral("1"));
}

void TileCacheTest::persistenceOffStoresNothing()
{
    _settings->manager->appSettings()->disableAllPersistence()->setRawValue(true);
    QVERIFY(!getOrvMapEngine()->cacheTile(TileSource("OpenSeaMap Street"), 1, 1, 10, _tilePng(1), "png"));
    QGeoTiledMapReplyOrv* reply = _reply("OpenSeaMap Street", 3, 3, 10);
    QSignalSpy finished(reply, &QGeoTiledMapReply::finished);
    QVERIFY(finished.wait(10000));
    QVERIFY(!reply->mapImageData().isEmpty());
    QTest::qWait(1500);
    QCOMPARE(_sql("SELECT COUNT(*) FROM Tiles WHERE hash LIKE '%010'"), QStringLiteral("0"));
    delete reply;
}

void TileCacheTest::missDownloadsThenCacheAnswers()
{
    QGeoTiledMapReplyOrv* reply = _reply("OpenSeaMap Street", 21, 22, 11);
    QSignalSpy finished(reply, &QGeoTiledMapReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(reply->error(), QGeoTiledMapReply::NoError);
    QCOMPARE(reply->mapImageData(), _tilePng(21));
    QCOMPARE(reply->mapImageFormat(), QStringLiteral("png"));
    QVERIFY(!reply->isCached());
    QCOMPARE(_server->requests.count(), 1);
    QCOMPARE(_server->requests.first().path, QByteArray("/11/21/22.png"));
    QCOMPARE(_server->requests.first().headers.value("user-agent"), QByteArray("Skyloom/1.37"));
    delete reply;
    const QString hash = OrvMapEngine::getTileHash(TileSource("OpenSeaMap Street"), 21, 22, 11);
    QTRY_COMPARE_WITH_TIMEOUT(_sql(QStringLiteral("SELECT format, size FROM Tiles WHERE hash = '%1'").arg(hash)),
                              QStringLiteral("png|%1").arg(_tilePng(21).size()), 10000);

    // With the server gone the cache answers.
    const quint16 port = _server->port();
    Q_UNUSED(port)
    auto* cached = _reply("OpenSeaMap Street", 21, 22, 11);
    QSignalSpy cachedFinished(cached, &QGeoTiledMapReply::finished);
    QVERIFY(cachedFinished.wait(10000));
    QVERIFY(cached->isCached());
    QCOMPARE(cached->mapImageData(), _tilePng(21));
    QCOMPARE(_server->requests.count(), 1);
    delete cached;
}

void TileCacheTest::notFound()
{
    _mode = QStringLiteral("missing");
    QGeoTiledMapReplyOrv* reply = _reply("OpenSeaMap Street", 1, 2, 12);
    QSignalSpy finished(reply, &QGeoTiledMapReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(reply->error(), QGeoTiledMapReply::CommunicationError);
    QVERIFY(reply->mapImageData().isEmpty());
    // The server answered: the network is there.
    QVERIFY(!reply->failedForNetwork());
    delete reply;

    QGeoTiledMapReplyOrv* terrain = _reply("Copernicus Elevation", 18100, 13100, 0);
    QSignalSpy done(terrain, &QGeoTiledMapReplyOrv::terrainDone);
    QVERIFY(done.wait(10000));
    QCOMPARE(done.first().at(1).value<QNetworkReply::NetworkError>(), QNetworkReply::ContentNotFoundError);
    QVERIFY(done.first().at(0).toByteArray().isEmpty());
    delete terrain;
}

void TileCacheTest::bingRefusesZoom20()
{
    QGeoTiledMapReplyOrv* bing = _reply("Bing Road", 1, 1, 20);
    QSignalSpy finished(bing, &QGeoTiledMapReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(bing->errorString(), QStringLiteral("Tile above zoom level"));
    delete bing;
    QGeoTiledMapReplyOrv* osm = _reply("OpenSeaMap Street", 1, 1, 20);
    QSignalSpy osmFinished(osm, &QGeoTiledMapReply::finished);
    QVERIFY(osmFinished.wait(10000));
    QCOMPARE(osm->error(), QGeoTiledMapReply::NoError);
    QVERIFY(osm->mapImageData().isEmpty());
    delete osm;
    QGeoTiledMapReplyOrv* bing19 = _reply("Bing Road", 1, 1, 19);
    QSignalSpy bingFinished(bing19, &QGeoTiledMapReply::finished);
    QVERIFY(bingFinished.wait(10000));
    QCOMPARE(bing19->error(), QGeoTiledMapReply::NoError);
    QVERIFY(!bing19->mapImageData().isEmpty());
    delete bing19;
}

void TileCacheTest::emptyUrlShowsNoTile()
{
    // Mapbox without a token has no URL.
    _settings->manager->appSettings()->mapboxToken()->setRawValue(QString());
    QGeoTiledMapReplyOrv* reply = _reply("Mapbox Streets", 1, 1, 3);
    QVERIFY(reply->isFinished());
    QVERIFY(!reply->isCached());
    QCOMPARE(reply->mapImageFormat(), QStringLiteral("png"));
    QVERIFY(reply->mapImageData().startsWith("\x89PNG"));
    delete reply;

    // A terrain source without a URL still answers once, after the constructor returned.
    QGeoTiledMapReplyOrv* terrain = _reply("SlippyRGB Elevation", 1, 1, 3);
    QSignalSpy done(terrain, &QGeoTiledMapReplyOrv::terrainDone);
    QCOMPARE(done.count(), 0);
    QVERIFY(done.wait(2000));
    QVERIFY(done.first().at(1).value<QNetworkReply::NetworkError>() != QNetworkReply::NoError);
    QTest::qWait(50);
    QCOMPARE(done.count(), 1);
    delete terrain;
    QCOMPARE(_server->requests.count(), 0);
}

void TileCacheTest::terrainTileIsConvertedAndStored()
{
    QGeoTiledMapReplyOrv* reply = _reply("Copernicus Elevation", 18101, 13101, 0);
    QSignalSpy done(reply, &QGeoTiledMapReplyOrv::terrainDone);
    QVERIFY(done.wait(10000));
    QCOMPARE(done.first().at(1).value<QNetworkReply::NetworkError>(), QNetworkReply::NoError);
    TerrainTile tile(done.first().at(0).toByteArray());
    QVERIFY(tile.isValid());
    QCOMPARE(tile.maxElevation(), 40.0f);
    delete reply;
    const QString hash = OrvMapEngine::getTileHash(TileSource("Copernicus Elevation"), 18101, 13101, 0);
    QTRY_COMPARE_WITH_TIMEOUT(_sql(QStringLiteral("SELECT size FROM Tiles WHERE hash = '%1'").arg(hash)),
                              QString::number(56 + 4 * 4), 10000);
    // Next time the cache answers with the converted tile.
    QGeoTiledMapReplyOrv* cached = _reply("Copernicus Elevation", 18101, 13101, 0);
    QSignalSpy cachedDone(cached, &QGeoTiledMapReplyOrv::terrainDone);
    QVERIFY(cachedDone.wait(10000));
    QCOMPARE(cachedDone.first().at(0).toByteArray(), done.first().at(0).toByteArray());
    QCOMPARE(_server->requests.count(), 1);
    delete cached;
}

void TileCacheTest::unreadableTerrainIsNotStored()
{
    _mode = QStringLiteral("garbage");
    QGeoTiledMapReplyOrv* reply = _reply("Copernicus Elevation", 18102, 13102, 0);
    QSignalSpy done(reply, &QGeoTiledMapReplyOrv::terrainDone);
    QVERIFY(done.wait(10000));
    QCOMPARE(done.first().at(1).value<QNetworkReply::NetworkError>(), QNetworkReply::UnknownContentError);
    delete reply;
    QTest::qWait(1500);
    const QString hash = OrvMapEngine::getTileHash(TileSource("Copernicus Elevation"), 18102, 13102, 0);
    QCOMPARE(_sql(QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE hash = '%1'").arg(hash)), QStringLiteral("0"));
}

void TileCacheTest::noInternetForOnlineSources()
{
    QVERIFY(getOrvMapEngine()->isInternetActive());
    // The internet test reaches the stand-in service's port; a closed port is no internet.
    qputenv("SKYLOOM_MAP_SERVICES_URL", "http://127.0.0.1:9");
    QSignalSpy updated(getOrvMapEngine(), &OrvMapEngine::internetUpdated);
    QVERIFY(QMetaObject::invokeMethod(getOrvMapEngine(), "_testInternet"));
    QVERIFY(updated.wait(10000));
    QVERIFY(!getOrvMapEngine()->isInternetActive());

    QGeoTiledMapReplyOrv* reply = _reply("OpenSeaMap Street", 40, 40, 13);
    QSignalSpy finished(reply, &QGeoTiledMapReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(reply->errorString(), QStringLiteral("Network not available"));
    QVERIFY(reply->failedForNetwork());
    delete reply;
    QGeoTiledMapReplyOrv* terrain = _reply("Copernicus Elevation", 18103, 13103, 0);
    QSignalSpy done(terrain, &QGeoTiledMapReplyOrv::terrainDone);
    QVERIFY(done.wait(10000));
    QCOMPARE(done.first().at(1).value<QNetworkReply::NetworkError>(), QNetworkReply::NetworkSessionFailedError);
    delete terrain;
    QCOMPARE(_server->requests.count(), 0);

    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_server->port()).toUtf8());
    QVERIFY(QMetaObject::invokeMethod(getOrvMapEngine(), "_testInternet"));
    QVERIFY(updated.wait(10000));
    QVERIFY(getOrvMapEngine()->isInternetActive());
}

void TileCacheTest::stalledServerTimesOut()
{
    _mode = QStringLiteral("stall");
    QGeoTiledMapReplyOrv* reply = _reply("OpenSeaMap Street", 50, 50, 14);
    QGeoTiledMapReplyOrv* terrain = _reply("Copernicus Elevation", 18104, 13104, 0);
    QSignalSpy finished(reply, &QGeoTiledMapReply::finished);
    QSignalSpy done(terrain, &QGeoTiledMapReplyOrv::terrainDone);
    QVERIFY(finished.wait(QGeoTiledMapReplyOrv::kDownloadTimeoutMsecs + 5000));
    // A stalled download is a failure, not an empty tile.
    QCOMPARE(reply->error(), QGeoTiledMapReply::CommunicationError);
    QCOMPARE(reply->errorString(), QStringLiteral("Tile download timed out"));
    QVERIFY(reply->failedForNetwork());
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 5000);
    QCOMPARE(done.first().at(1).value<QNetworkReply::NetworkError>(), QNetworkReply::OperationCanceledError);
    delete reply;
    delete terrain;
}

// A tile server that answers a body without end, a gzip bomb or a trickle, against the
// program's own tile fetcher: the download stops at the tile cap or its deadline and is
// the tile's error, memory stays far below what the server offered, nothing is stored,
// and the next tile from a sound server still loads and is cached.
void TileCacheTest::hostileTilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("raw");            // status line, headers and what follows at once
    QTest::addColumn<QByteArray>("chunk");          // then this every intervalMs, up to maxBytes
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("x");
    QTest::addColumn<QString>("error");

    const QByteArray png = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n";
    const QByteArray cap = QByteArray::number(QGeoTiledMapReplyOrv::kMaxTileBytes);
    // 256 MiB of zeros in about 256 KB.
    const QByteArray bomb = gzipped(QByteArray(256 * 1024 * 1024, '\0'));
    QTest::newRow("body without end") << png << QByteArray(64 * 1024, 'x') << 1 << qint64(1024) * 1024 * 1024 << 100
                                      << QStringLiteral("larger than %1 bytes").arg(QString::fromLatin1(cap));
    // The whole bomb at once, with the connection held open after it.
    QTest::newRow("gzip bomb") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Encoding: gzip\r\nContent-Length: ")
                                      + QByteArray::number(bomb.size()) + "\r\n\r\n" + bomb
                               << QByteArray(" ") << 100000 << qint64(1) << 102
                               << QStringLiteral("larger than %1 bytes").arg(QString::fromLatin1(cap));
    // A byte every 1.5 s: each byte would restart a time-out that waits for silence.
    QTest::newRow("trickle") << png << QByteArray("x") << 1500 << qint64(60) << 104 << QStringLiteral("Tile download timed out");
    // A valid PNG of some 260 KB that declares 16384 x 16384 pixels: 256 MB and more decoded.
    const QByteArray pngBomb = image_headers::pngBomb();
    QTest::newRow("png bomb") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: ")
                                      + QByteArray::number(pngBomb.size()) + "\r\n\r\n" + pngBomb
                              << QByteArray(" ") << 100000 << qint64(1) << 106
                              << QStringLiteral("16384 x 16384 pixels is larger than 4096 x 4096 pixels");
}

void TileCacheTest::hostileTilesAreRefused()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, chunk);
    QFETCH(int, intervalMs);
    QFETCH(qint64, maxBytes);
    QFETCH(int, x);
    QFETCH(QString, error);

    qRegisterMetaType<QGeoTileSpec>();
    qRegisterMetaType<QSet<QGeoTileSpec>>();
    QGeoServiceProvider::Error engineError = QGeoServiceProvider::NoError;
    QString engineErrorText;
    QGeoTiledMappingManagerEngineOrv engine(QVariantMap(), &engineError, &engineErrorText);
    auto* fetcher = qobject_cast<QGeoTileFetcherOrv*>(engine.tileFetcher());
    QVERIFY(fetcher);
    QSignalSpy finished(fetcher, &QGeoTileFetcher::tileFinished);
    QSignalSpy failed(fetcher, &QGeoTileFetcher::tileError);
    const auto ask = [fetcher](const QGeoTileSpec& spec) {
        return QMetaObject::invokeMethod(fetcher, "updateTileRequests", Qt::QueuedConnection,
                                         Q_ARG(QSet<QGeoTileSpec>, QSet<QGeoTileSpec>({ spec })), Q_ARG(QSet<QGeoTileSpec>, {}));
    };

    _hostile = LoopbackHttpServer::Response();
    _hostile.raw = raw;
    _hostile.streamChunk = chunk;
    _hostile.streamIntervalMs = intervalMs;
    _hostile.streamMaxBytes = maxBytes;
    _mode = QStringLiteral("hostile");
    const QGeoTileSpec hostile = _spec("OpenSeaMap Street", x, 90, 15);
    const qint64 peakBefore = peakResidentBytes();
    QVERIFY(ask(hostile));
    // Within the tile's deadline (the trickle's bound), with room for a loaded machine.
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, QGeoTiledMapReplyOrv::kDownloadTimeoutMsecs * 2 + 10000);
    QCOMPARE(failed.first().at(0).value<QGeoTileSpec>(), hostile);
    QVERIFY2(failed.first().at(1).toString().contains(error), qPrintable(failed.first().at(1).toString()));
    QCOMPARE(finished.count(), 0);
    QCOMPARE(_server->requests.count(), 1);
    QVERIFY2(peakResidentBytes() - peakBefore < 64ll * 1024 * 1024,
             qPrintable(QStringLiteral("peak grew by %1 MB").arg((peakResidentBytes() - peakBefore) / (1024 * 1024))));

    // A sound tile after it loads and is stored; the refused one was not.
    _mode = QStringLiteral("ok");
    const QGeoTileSpec sound = _spec("OpenSeaMap Street", x + 1, 90, 15);
    QVERIFY(ask(sound));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(finished.first().at(0).value<QGeoTileSpec>(), sound);
    QCOMPARE(finished.first().at(1).toByteArray(), _tilePng(x + 1));
    QTRY_COMPARE_WITH_TIMEOUT(_sql(QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE hash = '%1'").arg(OrvMapEngine::getTileHash(sound))),
                              QStringLiteral("1"), 10000);
    // Saves are written in order: had the refused tile been handed to the cache, it would be there by now.
    QCOMPARE(_sql(QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE hash = '%1'").arg(OrvMapEngine::getTileHash(hostile))),
             QStringLiteral("0"));
    QCOMPARE(failed.count(), 1);
}

// A cache left with a bomb in it (by an older version, or brought in with an imported
// set): the read deletes it, and the tile is asked for as any tile not in the cache.
void TileCacheTest::storedBombIsDeletedWhenRead()
{
    const TileSource osm("OpenSeaMap Street");
    const QString hash = OrvMapEngine::getTileHash(osm, 31, 32, 13);
    const QString count = QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE hash = '%1'").arg(hash);
    QVERIFY(getOrvMapEngine()->cacheTile(osm, 31, 32, 13, image_headers::pngBomb(), QStringLiteral("png")));
    QTRY_COMPARE_WITH_TIMEOUT(_sql(count), QStringLiteral("1"), 10000);

    _mode = QStringLiteral("missing");
    QGeoTiledMapReplyOrv* reply = _reply("OpenSeaMap Street", 31, 32, 13);
    QSignalSpy finished(reply, &QGeoTiledMapReply::finished);
    QVERIFY(finished.wait(10000));
    QVERIFY(!reply->isCached());
    QVERIFY(reply->mapImageData().isEmpty());
    QCOMPARE(_server->requests.count(), 1);
    delete reply;
    QTRY_COMPARE_WITH_TIMEOUT(_sql(count), QStringLiteral("0"), 10000);
    QCOMPARE(_sql(QStringLiteral("SELECT COUNT(*) FROM SetTiles WHERE tileID NOT IN (SELECT tileID FROM Tiles)")),
             QStringLiteral("0"));

    // The server's sound tile takes its place.
    _mode = QStringLiteral("ok");
    QGeoTiledMapReplyOrv* sound = _reply("OpenSeaMap Street", 31, 32, 13);
    QSignalSpy soundFinished(sound, &QGeoTiledMapReply::finished);
    QVERIFY(soundFinished.wait(10000));
    QCOMPARE(sound->mapImageData(), _tilePng(31));
    delete sound;
    QTRY_COMPARE_WITH_TIMEOUT(_sql(QStringLiteral("SELECT size FROM Tiles WHERE hash = '%1'").arg(hash)),
                              QString::number(_tilePng(31).size()), 10000);
}

void TileCacheTest::localFolderTiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error"); // empty: the tile is shown

    QTest::newRow("tile") << "tile" << QString();
    QTest::newRow("png bomb") << "bomb" << QStringLiteral("16384 x 16384 pixels is larger than 4096 x 4096 pixels");
    QTest::newRow("named pipe") << "fifo" << QStringLiteral("Not a regular file");
    QTest::newRow("folder at the tile's path") << "folder" << QStringLiteral("Not a regular file");
    QTest::newRow("missing") << "missing" << QStringLiteral("No such file or directory");
}

// Tiles of the custom folder: read off the GUI thread, only as regular files, and bounded
// like downloaded ones; never stored in the cache.
void TileCacheTest::localFolderTiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    QTemporaryDir folder;
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("12/40"))));
    const QString path = folder.filePath(QStringLiteral("12/40/50.png"));
    const QByteArray sound = image_headers::zeroPng(256, 256, 2);
    if (kind == QLatin1String("tile") || kind == QLatin1String("bomb")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kind == QLatin1String("tile") ? sound : image_headers::pngBomb());
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    }
    _settings->manager->flightMapSettings()->offlineTilePath()->setRawValue(folder.path());

    // Were the pipe opened on the GUI thread, that thread would wait there for good.
    const PipeValve valve(path);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks]() { ++ticks; });
    ticker.start(10);

    QGeoTiledMapReplyOrv* reply = _reply("Custom Imagery", 40, 50, 12);
    QSignalSpy finished(reply, &QGeoTiledMapReply::finished);
    // The GUI thread goes on meanwhile: its timer ticks until the answer.
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() && ticks > 0, 60000);
    QVERIFY2(!valve.released(), "the tile's read waited for a writer of the pipe");
    if (error.isEmpty()) {
        QCOMPARE(reply->error(), QGeoTiledMapReply::NoError);
        QCOMPARE(reply->mapImageData(), sound);
        QCOMPARE(reply->mapImageFormat(), QStringLiteral("png"));
    } else {
        QCOMPARE(reply->error(), QGeoTiledMapReply::CommunicationError);
        QVERIFY2(reply->errorString().contains(error), qPrintable(reply->errorString()));
        QVERIFY(reply->mapImageData().isEmpty());
    }
    delete reply;
    // A local tile is never stored.
    const QString hash = OrvMapEngine::getTileHash(TileSource("Custom Imagery"), 40, 50, 12);
    QCOMPARE(_sql(QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE hash = '%1'").arg(hash)), QStringLiteral("0"));
    QCOMPARE(_server->requests.count(), 0);
}

namespace {

QStringList gNetworkLines;
QtMessageHandler gPreviousHandler = nullptr;

// What the program tells (not its debug lines) about the network, kept; everything goes
// on to Qt Test.
void keepNetworkLines(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const bool told = type != QtDebugMsg
                      && (message.contains(QLatin1String("network"), Qt::CaseInsensitive)
                          || message.contains(QLatin1String("Failed to fetch tile")));
    if (told) {
        gNetworkLines << message;
    }
    if (gPreviousHandler) {
        gPreviousHandler(type, context, message);
    }
}

} // namespace

// The map plugin's tile fetcher while the network is gone: the tiles the maps want wait
// instead of failing (Qt Location would ask for each five times over and then warn, for
// every tile on screen), the cache still answers, and once the internet test finds the
// network again the waiting tiles are fetched without the map asking, those the map gave
// up meanwhile not. A server that cannot be reached while the network is there is still
// the tile's error. The program says once per outage that the network is gone.
void TileCacheTest::tilesWaitForTheNetwork()
{
    qRegisterMetaType<QGeoTileSpec>();
    qRegisterMetaType<QSet<QGeoTileSpec>>();
    QGeoServiceProvider::Error error = QGeoServiceProvider::NoError;
    QString errorText;
    QGeoTiledMappingManagerEngineOrv engine(QVariantMap(), &error, &errorText);
    auto* fetcher = qobject_cast<QGeoTileFetcherOrv*>(engine.tileFetcher());
    QVERIFY(fetcher);
    QSignalSpy finished(fetcher, &QGeoTileFetcher::tileFinished);
    QSignalSpy failed(fetcher, &QGeoTileFetcher::tileError);
    // As the engine asks the fetcher: by the slot's name, queued.
    const auto ask = [fetcher](const QSet<QGeoTileSpec>& added, const QSet<QGeoTileSpec>& removed) {
        return QMetaObject::invokeMethod(fetcher, "updateTileRequests", Qt::QueuedConnection,
                                         Q_ARG(QSet<QGeoTileSpec>, added), Q_ARG(QSet<QGeoTileSpec>, removed));
    };
    const auto testInternet = []() { return QMetaObject::invokeMethod(getOrvMapEngine(), "_testInternet"); };
    const QString closedPort = QStringLiteral("http://127.0.0.1:9");
    const QString server = QStringLiteral("http://127.0.0.1:%1").arg(_server->port());
    const QGeoTileSpec a = _spec("OpenSeaMap Street", 70, 71, 14);
    const QGeoTileSpec b = _spec("OpenSeaMap Street", 72, 71, 14);
    const QGeoTileSpec given = _spec("OpenSeaMap Street", 74, 71, 14);
    const QGeoTileSpec cached = _spec("OpenSeaMap Street", 76, 71, 14);
    QVERIFY(getOrvMapEngine()->cacheTile(TileSource("OpenSeaMap Street"), 76, 71, 14, _tilePng(76), QStringLiteral("png")));
    const QString cachedHash = OrvMapEngine::getTileHash(cached);
    QTRY_COMPARE_WITH_TIMEOUT(_sql(QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE hash = '%1'").arg(cachedHash)),
                              QStringLiteral("1"), 10000);
    gNetworkLines.clear();
    gPreviousHandler = qInstallMessageHandler(keepNetworkLines);
    const auto restore = qScopeGuard([&]() {
        qInstallMessageHandler(gPreviousHandler);
        qputenv("SKYLOOM_MAP_SERVICES_URL", server.toUtf8());
        _settings->manager->appSettings()->checkInternet()->setRawValue(true);
    });

    // The network goes: the internet test reaches nothing.
    QVERIFY(getOrvMapEngine()->isInternetActive());
    qputenv("SKYLOOM_MAP_SERVICES_URL", closedPort.toUtf8());
    QVERIFY(testInternet());
    QTRY_VERIFY_WITH_TIMEOUT(!getOrvMapEngine()->isInternetActive(), 10000);
    QVERIFY(ask({ a, b, given, cached }, {}));
    QTRY_COMPARE_WITH_TIMEOUT(fetcher->waitingTileCount(), 3, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(finished.first().at(0).value<QGeoTileSpec>(), cached);
    QCOMPARE(finished.first().at(1).toByteArray(), _tilePng(76));
    QCOMPARE(failed.count(), 0);
    // A test that finds no network again changes nothing and says nothing.
    QVERIFY(testInternet());
    QVERIFY(ask({}, { given }));
    QTRY_COMPARE_WITH_TIMEOUT(fetcher->waitingTileCount(), 2, 10000);
    QCOMPARE(gNetworkLines.count(), 1);
    QVERIFY2(gNetworkLines.first().startsWith(QLatin1String("No network")), qPrintable(gNetworkLines.first()));

    // Back: the two tiles still wanted come from the server, unasked.
    _server->requests.clear();
    qputenv("SKYLOOM_MAP_SERVICES_URL", server.toUtf8());
    QVERIFY(testInternet());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, 10000);
    QCOMPARE(fetcher->waitingTileCount(), 0);
    QCOMPARE(failed.count(), 0);
    QSet<QByteArray> paths;
    for (const LoopbackHttpServer::Request& request : qAsConst(_server->requests)) {
        paths.insert(request.path);
    }
    QCOMPARE(paths, QSet<QByteArray>({ "/14/70/71.png", "/14/72/71.png" }));
    QCOMPARE(gNetworkLines.count(), 2);
    QVERIFY2(gNetworkLines.last().startsWith(QLatin1String("The network is back")), qPrintable(gNetworkLines.last()));

    // The network goes while the engine still thinks it there: the download that cannot
    // reach its server asks for a test, which finds no network, and the tile waits.
    const QGeoTileSpec unreached = _spec("OpenSeaMap Street", 78, 71, 14);
    qputenv("SKYLOOM_MAP_SERVICES_URL", closedPort.toUtf8());
    QVERIFY(ask({ unreached }, {}));
    QTRY_VERIFY_WITH_TIMEOUT(!getOrvMapEngine()->isInternetActive(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(fetcher->waitingTileCount(), 1, 10000);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(gNetworkLines.count(), 3);
    qputenv("SKYLOOM_MAP_SERVICES_URL", server.toUtf8());
    QVERIFY(testInternet());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 4, 10000);
    QCOMPARE(finished.last().at(0).value<QGeoTileSpec>(), unreached);

    // With the network there (no test: the setting says so) a server that cannot be
    // reached is the tile's error, and Qt Location's retries take over.
    _settings->manager->appSettings()->checkInternet()->setRawValue(false);
    qputenv("SKYLOOM_MAP_SERVICES_URL", closedPort.toUtf8());
    const QGeoTileSpec refused = _spec("OpenSeaMap Street", 80, 71, 14);
    QVERIFY(ask({ refused }, {}));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QCOMPARE(failed.first().at(0).value<QGeoTileSpec>(), refused);
    QVERIFY2(failed.first().at(1).toString().contains(QLatin1String("refused"), Qt::CaseInsensitive),
             qPrintable(failed.first().at(1).toString()));
    QCOMPARE(fetcher->waitingTileCount(), 0);
    QVERIFY(getOrvMapEngine()->isInternetActive());
    QCOMPARE(gNetworkLines.count(), 4);
    for (const QString& line : qAsConst(gNetworkLines)) {
        QVERIFY2(!line.contains(QLatin1String("Failed to fetch tile")), qPrintable(line));
    }
}

void TileCacheTest::workerBeforeInitAndAfterQuit()
{
    OrvCacheWorker worker;
    auto* fetch = new OrvFetchTileTask(QStringLiteral("x"));
    QSignalSpy error(fetch, &OrvMapTask::error);
    QVERIFY(!worker.enqueueTask(fetch));
    QCOMPARE(error.count(), 1);
    QCOMPARE(error.first().at(1).toString(), QStringLiteral("Database Not Initialized"));
    QCOMPARE(error.first().at(0).value<OrvMapTask::TaskType>(), OrvMapTask::TaskType::FetchTile);

    QTemporaryDir dir;
    worker.setDatabaseFile(dir.filePath("cache.db"));
    QVERIFY(worker.enqueueTask(new OrvInitTask()));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("cache.db")), 10000);
    // Tasks are taken once the database is open.
    QString missText;
    for (int attempt = 0; attempt < 100 && missText.isEmpty(); ++attempt) {
        auto* miss = new OrvFetchTileTask(OrvMapEngine::getTileHash(1, 2, 3, 4));
        connect(miss, &OrvMapTask::error, this, [&missText](OrvMapTask::TaskType, QString text) { missText = text; });
        if (worker.enqueueTask(miss)) {
            QTRY_VERIFY_WITH_TIMEOUT(!missText.isEmpty(), 5000);
            break;
        }
        missText.clear();
        QTest::qWait(50);
    }
    QCOMPARE(missText, QStringLiteral("Tile not in cache database"));

    // Saves still waiting in the batch are written when the worker stops.
    auto* save = new OrvSaveTileTask(new OrvCacheTile(OrvMapEngine::getTileHash(7, 7, 7, 7), "abc", "png",
                                                      TileSource("OpenSeaMap Street")));
    QVERIFY(worker.enqueueTask(save));
    QTest::qWait(50);
    worker.quit();
    QVERIFY(worker.wait(5000));
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
    db.setDatabaseName(dir.filePath("cache.db"));
    QVERIFY(db.open());
    QSqlQuery query(db);
    QVERIFY(query.exec("SELECT COUNT(*) FROM Tiles"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 1);
    db.close();

    auto* late = new OrvFetchTileTask(QStringLiteral("z"));
    QSignalSpy lateError(late, &OrvMapTask::error);
    QPointer<OrvMapTask> lateTask(late);
    QVERIFY(!worker.enqueueTask(late));
    QCOMPARE(lateError.count(), 0);
    // Refused, it is the worker's all the same, and goes.
    QTRY_VERIFY_WITH_TIMEOUT(!lateTask, 10000);
}

// The worker stops with a tile set's list task still queued and another offered after
// the stop (a fetched list of sets asking for their tiles at shut-down): neither runs,
// and both go, with the connections their tile set made to them.
void TileCacheTest::tileListTasksGoWhenTheWorkerStops()
{
    QTemporaryDir dir;
    auto* worker = new OrvCacheWorker;
    worker->setDatabaseFile(dir.filePath("cache.db"));
    QVERIFY(worker->enqueueTask(new OrvInitTask()));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("cache.db")), 10000);
    int destroyed = 0;
    int listed = 0;
    auto listTask = [&]() {
        auto* task = new OrvGetTileDownloadListTask(1, 100, true, false);
        connect(task, &OrvGetTileDownloadListTask::failedTileCount, this, [&listed](quint32) { ++listed; });
        connect(task, &QObject::destroyed, this, [&destroyed]() { ++destroyed; });
        return task;
    };
    const bool queued = worker->enqueueTask(listTask());
    worker->quit();
    QVERIFY(worker->wait(10000));
    QVERIFY(queued);
    QVERIFY(!worker->enqueueTask(listTask()));
    delete worker;
    QTRY_COMPARE_WITH_TIMEOUT(destroyed, 2, 10000);
    QVERIFY(listed <= 1);
}

namespace {

// Another connection holding the cache file locked: the worker's set-up waits on it, so
// that tasks handed over meanwhile stay in its queue until release().
class HeldDatabase
{
public:
    explicit HeldDatabase(const QString& path)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
            db.setDatabaseName(path);
            if (db.open()) {
                QSqlQuery query(db);
                held = query.exec(QStringLiteral("CREATE TABLE Placeholder (x INTEGER)"))
                       && query.exec(QStringLiteral("BEGIN EXCLUSIVE"));
            }
        }
    }
    ~HeldDatabase() { release(); }
    void release()
    {
        if (!QSqlDatabase::contains(kName)) {
            return;
        }
        {
            QSqlDatabase db = QSqlDatabase::database(kName, false);
            QSqlQuery(db).exec(QStringLiteral("COMMIT"));
            db.close();
        }
        QSqlDatabase::removeDatabase(kName);
    }
    bool held = false;

private:
    static constexpr const char* kName = "held";
};

// A worker on a cache file held that way, its set-up handed over first; let go (and the
// worker stopped) when the test ends, however it ends.
struct HeldWorker {
    HeldWorker()
        : held(dir.filePath(QStringLiteral("cache.db")))
    {
        worker.setDatabaseFile(dir.filePath(QStringLiteral("cache.db")));
        initQueued = worker.enqueueTask(new OrvInitTask());
    }
    ~HeldWorker()
    {
        held.release();
        worker.quit();
        worker.wait(30000);
    }
    QTemporaryDir dir;
    HeldDatabase held;
    OrvCacheWorker worker;
    bool initQueued = false;
};

} // namespace

// Stopping drops what is still queued at once: none of it runs or reports.
void TileCacheTest::quitDeletesQueuedTasksAtOnce()
{
    HeldWorker fixture;
    QVERIFY(fixture.held.held);
    QVERIFY(fixture.initQueued);
    OrvCacheWorker& worker = fixture.worker;
    HeldDatabase& held = fixture.held;
    QList<QPointer<OrvMapTask>> queued;
    int reported = 0;
    for (int i = 0; i < 10; ++i) {
        auto* task = new OrvFetchTileTask(OrvMapEngine::getTileHash(1, i, 3, 4));
        connect(task, &OrvMapTask::error, this, [&reported]() { ++reported; });
        connect(task, &OrvFetchTileTask::tileFetched, this, [&reported]() { ++reported; });
        QVERIFY(worker.enqueueTask(task));
        queued << task;
    }
    worker.quit();
    for (int i = 0; i < queued.size(); ++i) {
        QVERIFY2(queued[i].isNull(), qPrintable(QStringLiteral("task %1 outlived the stop").arg(i)));
    }
    held.release();
    QVERIFY(worker.wait(30000));
    QCoreApplication::processEvents();
    QCOMPARE(reported, 0);
}

// Tasks leave the queue by priority, not in the order they came: a fetch handed over
// before two resets runs after both.
namespace {

// What the kernel says of this process's thread named name: its run state ('S' asleep,
// 'R' running; 0 when there is no such thread) and how often it has gone to sleep.
struct ThreadRecord
{
    char state = 0;
    qint64 sleeps = -1;
};

ThreadRecord threadRecord(const QByteArray& name)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name) {
            continue;
        }
        ThreadRecord record;
        QFile status(tasks.filePath(tid + QStringLiteral("/status")));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("State:")) {
                    record.state = line.mid(6).trimmed().left(1).at(0);
                } else if (line.startsWith("voluntary_ctxt_switches:")) {
                    record.sleeps = line.mid(24).trimmed().toLongLong();
                }
            }
        }
        return record;
    }
    return {};
}

} // namespace

// Tiles asked for all at once by the map (replies on the main thread) while other threads
// queue fetches of their own: every request reaches the worker and is answered with its
// own tile, none is lost between a sleeping worker and a new task.
void TileCacheTest::manyRequestsFromManyThreadsAllAnswered()
{
    constexpr int kTiles = 120;
    const TileSource source(QStringLiteral("OpenSeaMap Street"));
    for (int i = 0; i < kTiles; ++i) {
        QVERIFY(getOrvMapEngine()->cacheTile(source, 300 + i, 40, 12, _tilePng(i), QStringLiteral("png")));
    }
    QStringList hashes;
    for (int i = 0; i < kTiles; ++i) {
        hashes << QStringLiteral("'%1'").arg(OrvMapEngine::getTileHash(source, 300 + i, 40, 12));
    }
    QTRY_COMPARE_WITH_TIMEOUT(_sql(QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE hash IN (%1)").arg(hashes.join(','))),
                              QString::number(kTiles), 20000);

    // Other threads: each queues a fetch of every tile and counts the right answers.
    constexpr int kThreads = 4;
    std::atomic_int rightAnswers { 0 };
    std::atomic_int wrongAnswers { 0 };
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(QThread::create([&, t]() {
            for (int n = 0; n < kTiles; ++n) {
                const int i = (n * 7 + t * 13) % kTiles;
                auto* task = getOrvMapEngine()->createFetchTileTask(OrvMapEngine::getTileHash(source, 300 + i, 40, 12));
                const QByteArray expected = _tilePng(i);
                // Read where the worker answers; the tile goes on the main thread, as the
                // map's replies free theirs.
                connect(task, &OrvFetchTileTask::tileFetched, task, [&, expected](OrvCacheTile* tile) {
                    (tile->img == expected ? rightAnswers : wrongAnswers)++;
                    tile->deleteLater();
                }, Qt::DirectConnection);
                connect(task, &OrvMapTask::error, task, [&]() { wrongAnswers++; }, Qt::DirectConnection);
                // Released where the program's tasks are, once run: on the main thread.
                task->moveToThread(QCoreApplication::instance()->thread());
                if (!getOrvMapEngine()->addTask(task)) {
                    wrongAnswers++;
                }
                if (n % 10 == 0) {
                    QThread::yieldCurrentThread();
                }
            }
        }));
    }
    for (auto& thread : threads) {
        thread->start();
    }
    // The map: every tile asked for at once.
    QList<QGeoTiledMapReplyOrv*> replies;
    for (int i = 0; i < kTiles; ++i) {
        replies << _reply(QStringLiteral("OpenSeaMap Street"), 300 + i, 40, 12);
    }
    for (auto& thread : threads) {
        QVERIFY(thread->wait(30000));
    }
    QTRY_COMPARE_WITH_TIMEOUT(rightAnswers + wrongAnswers, kThreads * kTiles, 30000);
    QCOMPARE(wrongAnswers.load(), 0);
    for (int i = 0; i < kTiles; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(replies[i]->isFinished(), 30000);
        QVERIFY2(replies[i]->isCached(), qPrintable(QString::number(i)));
        QCOMPARE(replies[i]->mapImageData(), _tilePng(i));
    }
    QCOMPARE(_server->requests.count(), 0);
    qDeleteAll(replies);
}

// A worker asleep for want of work is woken by the next task and by the stop, also in the
// long wait before the first cache totals (30 s), where a lost wake-up would leave it;
// once stopped its thread ends, and a task that comes after the stop never runs.
void TileCacheTest::stopWhileTheWorkerSleeps()
{
    QTemporaryDir dir;
    OrvCacheWorker worker;
    // The thread takes the object's name, which tells it from the engine's worker.
    worker.setObjectName(QStringLiteral("SleepingWorker"));
    worker.setDatabaseFile(dir.filePath("cache.db"));
    QVERIFY(worker.enqueueTask(new OrvInitTask()));
    const auto askForAMissingTile = [this, &worker](QString* text) {
        auto* miss = new OrvFetchTileTask(OrvMapEngine::getTileHash(1, 2, 3, 4));
        connect(miss, &OrvMapTask::error, this, [text](OrvMapTask::TaskType, QString error) { *text = error; });
        return worker.enqueueTask(miss);
    };
    // Asleep in the long wait: the idle wait (1 s) has ended with nothing to do and the
    // thread has gone to sleep once more, still with nothing to do. (Waited for once per
    // call: not for QTRY_*, which evaluates its expression again.)
    const auto inTheLongWait = []() {
        if (!QTest::qWaitFor([]() { return threadRecord("SleepingWorker").state == 'S'; }, 10000)) {
            return false;
        }
        const qint64 asleep = threadRecord("SleepingWorker").sleeps;
        return QTest::qWaitFor([asleep]() {
            const ThreadRecord now = threadRecord("SleepingWorker");
            return now.state == 'S' && now.sleeps > asleep;
        }, 10000);
    };
    QString first;
    QTRY_VERIFY_WITH_TIMEOUT(askForAMissingTile(&first), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(first, QStringLiteral("Tile not in cache database"), 10000);

    QVERIFY(inTheLongWait());
    QString second;
    QVERIFY(askForAMissingTile(&second));
    QTRY_COMPARE_WITH_TIMEOUT(second, QStringLiteral("Tile not in cache database"), 10000);

    QVERIFY(inTheLongWait());
    worker.quit();
    QVERIFY(worker.wait(10000));
    QString late;
    QVERIFY(!askForAMissingTile(&late));
    QCoreApplication::processEvents();
    QVERIFY(late.isEmpty());
}

void TileCacheTest::higherPriorityTasksRunFirst()
{
    HeldWorker fixture;
    QVERIFY(fixture.held.held);
    QVERIFY(fixture.initQueued);
    OrvCacheWorker& worker = fixture.worker;
    HeldDatabase& held = fixture.held;
    QStringList ran;
    auto* fetch = new OrvFetchTileTask(OrvMapEngine::getTileHash(1, 2, 3, 4));
    connect(fetch, &OrvMapTask::error, this, [&ran](OrvMapTask::TaskType, const QString&) { ran << QStringLiteral("fetch"); });
    connect(fetch, &OrvFetchTileTask::tileFetched, this, [&ran]() { ran << QStringLiteral("fetch"); });
    QVERIFY(worker.enqueueTask(fetch));
    for (int i = 0; i < 2; ++i) {
        auto* reset = new OrvResetTask();
        connect(reset, &OrvResetTask::resetCompleted, this, [&ran]() { ran << QStringLiteral("reset"); });
        connect(reset, &OrvMapTask::error, this, [&ran](OrvMapTask::TaskType, const QString& text) { ran << QStringLiteral("reset failed: ") + text; });
        QVERIFY(worker.enqueueTask(reset));
    }
    held.release();
    QTRY_COMPARE_WITH_TIMEOUT(ran.size(), 3, 30000);
    QCOMPARE(ran, QStringList({ "reset", "reset", "fetch" }));
}

void TileCacheTest::internetLookupAnswers_data()
{
    QTest::addColumn<int>("lookupError");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("socketOpened");
    QTest::addColumn<bool>("active");
    QTest::newRow("name not found") << int(QHostInfo::HostNotFound) << QString() << false << false;
    QTest::newRow("no address") << int(QHostInfo::NoError) << QString() << false << false;
    // The loopback tile server stands in for the internet host.
    QTest::newRow("reachable") << int(QHostInfo::NoError) << QStringLiteral("127.0.0.1") << true << true;
}

// A host lookup that fails or finds no address says "no internet" without trying to
// connect; an address found is tried on the service's port.
void TileCacheTest::internetLookupAnswers()
{
    QFETCH(int, lookupError);
    QFETCH(QString, address);
    QFETCH(bool, socketOpened);
    QFETCH(bool, active);
    OrvCacheWorker worker;
    QSignalSpy status(&worker, &OrvCacheWorker::internetStatus);
    QHostInfo info;
    info.setError(static_cast<QHostInfo::HostInfoError>(lookupError));
    if (!address.isEmpty()) {
        info.setAddresses({ QHostAddress(address) });
    }
    QVERIFY(QMetaObject::invokeMethod(&worker, "_lookupReady", Qt::DirectConnection, Q_ARG(QHostInfo, info)));
    QCOMPARE(!worker.findChildren<QTcpSocket*>().isEmpty(), socketOpened);
    QTRY_COMPARE_WITH_TIMEOUT(status.count(), 1, 10000);
    QCOMPARE(status.first().at(0).toBool(), active);
}

// A task handed over right after the set-up, before the thread has opened the database
// (as the offline-maps manager loads its list at start), waits behind it; once the
// set-up has failed, tasks are refused.
void TileCacheTest::queuePriorities_data()
{
    QTest::addColumn<std::shared_ptr<OrvMapTask>>("task");
    QTest::addColumn<int>("priority");
    const auto row = [](const char* name, OrvMapTask* task, int priority) {
        QTest::newRow(name) << std::shared_ptr<OrvMapTask>(task) << priority;
    };
    row("init", new OrvInitTask(), 3);
    row("test internet", new OrvTestInternetTask(), 1);
    row("fetch tile", new OrvFetchTileTask(OrvMapEngine::getTileHash(1, 2, 3, 4)), 1);
    row("fetch tile sets", new OrvFetchTileSetTask(), 2);
    row("download list", new OrvGetTileDownloadListTask(1, 64), 3);
    row("download state", new OrvUpdateTileDownloadStateTask(1, Done, QStringLiteral("*")), 1);
    row("delete sets", new OrvDeleteTileSetTask({ 1 }), 1);
    row("rename set", new OrvRenameTileSetTask(1, QStringLiteral("x")), 1);
    row("prune", new OrvPruneCacheTask(1), 1);
    row("reset", new OrvResetTask(), 3);
    row("export", new OrvExportTileSetsTask({}, QStringLiteral("/tmp/x"), 0), 1);
    row("batched MBTiles export", new OrvExportMbTileSetTaskBatched(nullptr, QStringLiteral("/tmp/x"), 0), 3);
    row("import", new OrvImportTileTask(QStringLiteral("/tmp/x"), false), 1);
}

// The queue hands out the higher priority first: set-up, reset, download lists and the
// vehicle upload's batches go before everything else, the set list before the rest.
void TileCacheTest::queuePriorities()
{
    QFETCH(std::shared_ptr<OrvMapTask>, task);
    QFETCH(int, priority);
    QCOMPARE(task->prioirity(), priority);
}

void TileCacheTest::tasksQueuedBehindInit_data()
{
    QTest::addColumn<bool>("openable");
    QTest::addColumn<QString>("queuedError");
    QTest::newRow("database opens") << true << "Tile not in cache database";
    QTest::newRow("database cannot be made") << false << "No Cache Database";
}

void TileCacheTest::tasksQueuedBehindInit()
{
    QFETCH(bool, openable);
    QFETCH(QString, queuedError);
    QTemporaryDir dir;
    OrvCacheWorker worker;
    worker.setDatabaseFile(openable ? dir.filePath("cache.db") : dir.filePath("missing/folder/cache.db"));
    QVERIFY(worker.enqueueTask(new OrvInitTask()));
    auto stop = qScopeGuard([&worker] {
        worker.quit();
        worker.wait(5000);
    });
    auto* queued = new OrvFetchTileTask(OrvMapEngine::getTileHash(1, 2, 3, 4));
    QSignalSpy error(queued, &OrvMapTask::error);
    const bool accepted = worker.enqueueTask(queued);
    // A set-up that cannot open its file may already have failed by now: then the task
    // is refused at once. Either way the task gets its one error.
    QVERIFY(accepted || !openable);
    QTRY_COMPARE_WITH_TIMEOUT(error.count(), 1, 10000);
    QCOMPARE(error.first().at(1).toString(), accepted ? queuedError : QStringLiteral("Database Not Initialized"));
    if (!openable) {
        auto* late = new OrvFetchTileTask(OrvMapEngine::getTileHash(1, 2, 3, 4));
        QSignalSpy lateError(late, &OrvMapTask::error);
        QVERIFY(!worker.enqueueTask(late));
        QCOMPARE(lateError.count(), 1);
        QCOMPARE(lateError.first().at(1).toString(), QStringLiteral("Database Not Initialized"));
    }
}

void TileCacheTest::limitsAndFormatting_data()
{
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("bytes") << quint64(1023) << "1023";
    QTest::newRow("kB") << quint64(1536) << "1.5kB";
    QTest::newRow("MB") << quint64(1048576) << "1.0MB";
    QTest::newRow("GB") << quint64(3) * 1024 * 1024 * 1024 << "3.0GB";
    QTest::newRow("TB") << quint64(2) * 1024 * 1024 * 1024 * 1024 << "2.0TB";
}

void TileCacheTest::limitsAndFormatting()
{
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(OrvMapEngine::bigSizeToString(bytes), text);
}

void TileCacheTest::cacheLimits()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(OrvMapEngine::storageFreeSizeToString(1023), QStringLiteral("1023 MB"));
    QCOMPARE(OrvMapEngine::storageFreeSizeToString(2048), QStringLiteral("2.00 GB"));
    QCOMPARE(OrvMapEngine::numberToString(1234567), QStringLiteral("1,234,567"));
    OrvMapEngine* engine = getOrvMapEngine();
    QCOMPARE(engine->getMaxDiskCache(), 1024u);
    engine->setMaxMemCache(2000);
    QCOMPARE(QSettings().value("MaxMemoryCache").toUInt(), 1024u);
    QCOMPARE(engine->getTileCount(30, 8.5, 47.4, 8.6, 47.3, TileSource("Google Satellite")).tileCount,
             engine->getTileCount(23, 8.5, 47.4, 8.6, 47.3, TileSource("Google Satellite")).tileCount);
}

QTEST_MAIN(TileCacheTest)
#include "TileCacheTest.moc"
