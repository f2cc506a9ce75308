// Tile cache and terrain figures:
// - a cached tile fetched through the cache worker (task, worker thread, queued answer)
//   against a prepared SELECT by hash with the SQLite C library on the same file;
// - a 1000-sample terrain path query with its tile loaded (and the first, cold query);
// - a 5000-tile offline set downloaded (six requests in flight) until every tile is in
//   the cache, against curl fetching the same URLs with six transfers in parallel and
//   keeping each tile in a file of its own on the same file system.

#include "MapTestSupport.h"

#include "AppSettings.h"
#include "LoopbackHttpServer.h"
#include "OrvLoggingCategory.h"
#include "OrvCachedTileSet.h"
#include "TerrainQuery.h"
#include "TerrainTileManager.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QEventLoop>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QUrlQuery>
#include <QtGui/QImage>
#include <QtNetwork/QNetworkAccessManager>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>

namespace {

constexpr int kTiles = 10000;

// One turn of the event loop as the program's running loop takes it. The benchmark
// waits with processEvents() outside any exec(), where Qt never delivers the deferred
// deletes that the cache worker posts for its finished tasks; they would pile up in the
// posted-event list (and every later event would walk past them). The program's loop
// delivers them as they come, so the benchmark asks for them explicitly.
// A negative time waits for the next event.
void serviceEvents(QEventLoop::ProcessEventsFlags flags, int maxMs)
{
    if (maxMs < 0) {
        QCoreApplication::processEvents(flags);
    } else {
        QCoreApplication::processEvents(flags, maxMs);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
const TileSource kSource(QStringLiteral("OpenSeaMap Street"));

struct World
{
    World()
    {
        qputenv("HOME", home.path().toUtf8());
        initFactTestApplication();
        // The program's own logging rules: without them Qt writes a debug line for every
        // tile, which the program never does, and the figures would measure that.
        OrvLoggingCategoryRegister::instance()->setFilterRulesFromSettings(QString());
        // A noisy 64 x 64 PNG of about the size of a real tile.
        QImage image(64, 64, QImage::Format_RGB32);
        QRandomGenerator noise(3);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                image.setPixel(x, y, noise.generate());
            }
        }
        QBuffer buffer(&tilePng);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // The loopback services answer on a thread of their own, as curl's transfers run
        // in a process of their own: neither side shares its thread with the server.
        serverThread.start();
        QObject context;
        context.moveToThread(&serverThread);
        QMetaObject::invokeMethod(&context, [this]() {
            server = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& request) {
                LoopbackHttpServer::Response response;
                if (!request.path.startsWith("/api/v1/carpet")) {
                    response.body = tilePng;
                    return response;
                }
                const QUrlQuery query(QUrl(QString::fromUtf8(request.path)).query());
                const QStringList p = query.queryItemValue(QStringLiteral("points")).split(QLatin1Char(','));
                const double south = p.value(0).toDouble(), west = p.value(1).toDouble();
                QList<QList<double>> rows;
                for (int r = 0; r < 101; ++r) {
                    QList<double> row;
                    for (int c = 0; c < 101; ++c) {
                        row << 400.0 + r + c;
                    }
                    rows << row;
                }
                response.body = carpetJson(south, west, south + 0.01, west + 0.01, rows, 400, 600);
                return response;
            });
        }, Qt::BlockingQueuedConnection);
        qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(server->port()).toUtf8());
        settings = std::make_unique<MapTestSettings>();
        getOrvMapEngine()->init();
        const QByteArray tile(13652, 'x');
        while (!getOrvMapEngine()->addTask(new OrvTestInternetTask())) {
            serviceEvents(QEventLoop::AllEvents, 10);
        }
        for (int i = 0; i < kTiles; ++i) {
            getOrvMapEngine()->cacheTile(kSource, i % 100, i / 100, 15, tile, QStringLiteral("png"));
        }
        // Written in batches, in no fixed order among tasks of one priority: wait until
        // the file holds them all, not just one.
        dbPath = getOrvMapEngine()->cachePath() + QStringLiteral("/orvMapCache.db");
        while (storedTiles() < kTiles) {
            serviceEvents(QEventLoop::AllEvents, 50);
        }
    }

    int storedTiles() const
    {
        sqlite3* db = nullptr;
        int count = 0;
        if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM Tiles", -1, &statement, nullptr);
            const int rc = sqlite3_step(statement);
            count = rc == SQLITE_ROW ? sqlite3_column_int(statement, 0) : 0;
            if (rc != SQLITE_ROW) {
                qWarning("tile count not read: %s", sqlite3_errmsg(db));
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return count;
    }

    static bool fetch(const QString& hash)
    {
        bool found = false;
        bool done = false;
        OrvFetchTileTask* task = getOrvMapEngine()->createFetchTileTask(hash);
        QObject::connect(task, &OrvFetchTileTask::tileFetched, [&](OrvCacheTile* tile) {
            found = true;
            done = true;
            delete tile;
        });
        QObject::connect(task, &OrvMapTask::error, [&]() { done = true; });
        if (!getOrvMapEngine()->addTask(task)) {
            return false;
        }
        while (!done) {
            serviceEvents(QEventLoop::WaitForMoreEvents, -1);
        }
        return found;
    }

    QTemporaryDir home;
    QByteArray tilePng;
    QThread serverThread;
    std::unique_ptr<LoopbackHttpServer> server;
    std::unique_ptr<MapTestSettings> settings;
    QString dbPath;
};

World* world()
{
    static World* instance = new World;
    return instance;
}

void report(benchmark::State& state, std::vector<double>& micros)
{
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
    state.counters["tiles_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FetchTileThroughWorker(benchmark::State& state)
{
    world();
    QRandomGenerator random(7);
    std::vector<double> micros;
    for (auto _ : state) {
        const int i = random.bounded(kTiles);
        QElapsedTimer timer;
        timer.start();
        const bool found = World::fetch(OrvMapEngine::getTileHash(kSource, i % 100, i / 100, 15));
        micros.push_back(timer.nsecsElapsed() / 1000.0);
        if (!found) {
            state.SkipWithError("tile not found");
            break;
        }
    }
    report(state, micros);
}
BENCHMARK(BM_FetchTileThroughWorker)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PreparedSelectSqlite(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(world()->dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT tile, format, type FROM Tiles WHERE hash = ?", -1, &statement, nullptr);
    QRandomGenerator random(7);
    std::vector<double> micros;
    for (auto _ : state) {
        const int i = random.bounded(kTiles);
        QElapsedTimer timer;
        timer.start();
        const QByteArray hash = OrvMapEngine::getTileHash(kSource, i % 100, i / 100, 15).toLatin1();
        sqlite3_bind_text(statement, 1, hash.constData(), hash.size(), SQLITE_TRANSIENT);
        if (sqlite3_step(statement) != SQLITE_ROW) {
            state.SkipWithError("tile not found");
            break;
        }
        // The row as the worker takes it: the tile's bytes, its format and its type.
        const QByteArray bytes(static_cast<const char*>(sqlite3_column_blob(statement, 0)), sqlite3_column_bytes(statement, 0));
        const QString format = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                                                 sqlite3_column_bytes(statement, 1));
        const int type = sqlite3_column_int(statement, 2);
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(format);
        benchmark::DoNotOptimize(type);
        sqlite3_reset(statement);
        micros.push_back(timer.nsecsElapsed() / 1000.0);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    report(state, micros);
}
BENCHMARK(BM_PreparedSelectSqlite)->UseRealTime()->Unit(benchmark::kMicrosecond);

// ---- 5000-tile set download against curl

// A square of 71 x 71 tiles at zoom 17, a fresh one for every run (no tile cached yet).
constexpr int kSide = 71;
constexpr int kSetZoom = 17;
int runIndex = 0;

QList<QPoint> nextSquare()
{
    const TileSource& source = kSource;
    UrlFactory* factory = getOrvMapEngine()->urlFactory();
    const int x0 = factory->long2tileX(source, 9.0, kSetZoom) + 100 * runIndex;
    const int y0 = factory->lat2tileY(source, 47.0, kSetZoom);
    ++runIndex;
    QList<QPoint> tiles;
    for (int x = x0; x < x0 + kSide; ++x) {
        for (int y = y0; y < y0 + kSide; ++y) {
            tiles << QPoint(x, y);
        }
    }
    return tiles;
}

int cachedCount(sqlite3* db, quint64 setID)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM SetTiles WHERE setID = ?", -1, &statement, nullptr);
    sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(setID));
    const int count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    return count;
}

void BM_TileSetDownload5000(benchmark::State& state)
{
    world();
    world()->settings->manager->appSettings()->disableAllPersistence()->setRawValue(false);
    sqlite3* db = nullptr;
    sqlite3_open_v2(world()->dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    OrvMapEngine* engine = getOrvMapEngine();
    for (auto _ : state) {
        state.PauseTiming();
        const QList<QPoint> square = nextSquare();
        auto* set = new OrvCachedTileSet(QStringLiteral("Bench %1").arg(runIndex));
        const double west = engine->tileX2long(square.first().x(), kSetZoom, kSource);
        const double east = engine->tileX2long(square.last().x() + 1, kSetZoom, kSource);
        const double north = engine->tileY2lat(square.first().y(), kSetZoom, kSource);
        const double south = engine->tileY2lat(square.last().y() + 1, kSetZoom, kSource);
        // Half a tile inside the edges: exactly the square's tiles.
        const double dx = (east - west) / kSide / 2, dy = (north - south) / kSide / 2;
        set->setTopLeft(QGeoCoordinate(north - dy, west + dx));
        set->setTopRight(QGeoCoordinate(north - dy, east - dx));
        set->setBottomLeft(QGeoCoordinate(south + dy, west + dx));
        set->setBottomRight(QGeoCoordinate(south + dy, east - dx));
        set->setMinZoom(kSetZoom);
        set->setMaxZoom(kSetZoom);
        set->setProvider(kSource.providerName);
        set->setViewType(kSource.viewType);
        set->setUid(OrvCachedTileSet::createTileSetUID());
        auto* create = new OrvCreateTileSetTask(set);
        bool saved = false;
        QObject::connect(create, &OrvCreateTileSetTask::tileSetSaved, [&saved]() { saved = true; });
        engine->addTask(create);
        while (!saved) {
            serviceEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        const int total = static_cast<int>(set->totalTileCount());
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        set->createGetTileDownloadListTask(true);
        // The cache file is looked at only now and then, not between every two events.
        qint64 downloaded = -1;
        qint64 lastLook = 0;
        while (true) {
            serviceEvents(QEventLoop::AllEvents, 5);
            if (downloaded < 0 && !set->downloading()) {
                downloaded = timer.elapsed();
            }
            if (timer.elapsed() - lastLook >= 50) {
                lastLook = timer.elapsed();
                if (cachedCount(db, set->setID()) >= total) {
                    break;
                }
            }
        }

        state.PauseTiming();
        state.counters["tiles"] = total;
        state.counters["errors"] = set->errorCount();
        state.counters["downloaded_ms"] = static_cast<double>(downloaded);
        delete set;
        state.ResumeTiming();
    }
    sqlite3_close(db);
}
BENCHMARK(BM_TileSetDownload5000)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CurlParallel5000(benchmark::State& state)
{
    world();
    QNetworkAccessManager network;
    UrlFactory* factory = getOrvMapEngine()->urlFactory();
    QTemporaryDir dir;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // As the station keeps every tile it downloads, curl keeps each in a file of its
        // own in a fresh folder, and the run ends with the tiles counted there.
        const QString tiles = dir.filePath(QStringLiteral("tiles-%1").arg(round++));
        QDir().mkpath(tiles);
        const QString config = dir.filePath(QStringLiteral("urls.txt"));
        QFile file(config);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const QList<QPoint> square = nextSquare();
        for (const QPoint& tile : square) {
            const QUrl url = factory->getTileURL(kSource, tile.x(), tile.y(), kSetZoom, &network).url();
            const QString output = QStringLiteral("%1/%2-%3.png").arg(tiles).arg(tile.x()).arg(tile.y());
            file.write("url = \"" + url.toEncoded() + "\"\noutput = \"" + output.toUtf8() + "\"\n");
        }
        file.close();
        QProcess curl;
        state.ResumeTiming();
        curl.start(QStringLiteral("curl"), { QStringLiteral("--silent"), QStringLiteral("--fail"), QStringLiteral("--parallel"),
                                             QStringLiteral("--parallel-max"), QStringLiteral("6"),
                                             QStringLiteral("--config"), config });
        while (curl.state() != QProcess::NotRunning) {
            serviceEvents(QEventLoop::AllEvents, 5);
        }
        const int kept = QDir(tiles).entryList(QDir::Files).count();
        if (curl.exitCode() != 0 || kept != square.count()) {
            state.SkipWithError("curl failed");
            break;
        }
        state.PauseTiming();
        state.counters["tiles"] = kept;
        QDir(tiles).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CurlParallel5000)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// 1000 samples due north: the Copernicus source samples every 30 m, so the path spans
// about 30 km and about 27 carpets of 0.01 degree, all loaded before the timing; the
// cold figure is the first query's time including those downloads (one at a time).
const QGeoCoordinate kFrom(46.50005, 7.50005);

QGeoCoordinate pathEnd()
{
    return kFrom.atDistanceAndAzimuth(999 * 30.0 - 1.0, 0);
}

void loadPathTiles(qint64* coldMicros)
{
    QElapsedTimer timer;
    timer.start();
    QList<double> heights;
    double between = 0;
    bool error = false;
    while (!TerrainPathQuery::getAltitudesForPath(kFrom, pathEnd(), heights, between, error)) {
        if (error) {
            return;
        }
        heights.clear();
        serviceEvents(QEventLoop::AllEvents, 5);
    }
    if (coldMicros) {
        *coldMicros = timer.nsecsElapsed() / 1000;
    }
}

void BM_TerrainPath1000Samples(benchmark::State& state)
{
    world();
    world()->settings->manager->appSettings()->disableAllPersistence()->setRawValue(true);
    TerrainTileManager::destroyInstance();
    qint64 cold = 0;
    loadPathTiles(&cold);
    std::vector<double> micros;
    int samples = 0;
    for (auto _ : state) {
        QList<double> heights;
        double between = 0;
        bool error = false;
        QElapsedTimer timer;
        timer.start();
        if (!TerrainPathQuery::getAltitudesForPath(kFrom, pathEnd(), heights, between, error)) {
            state.SkipWithError("tiles not loaded");
            break;
        }
        micros.push_back(timer.nsecsElapsed() / 1000.0);
        samples = heights.count();
    }
    state.counters["samples"] = samples;
    state.counters["cold_us"] = static_cast<double>(cold);
    report(state, micros);
}
BENCHMARK(BM_TerrainPath1000Samples)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    TerrainTileManager::destroyInstance();
    destroyMapEngine();
    return 0;
}
