// Tile cache and terrain figures, each side by side with its peer in the same run:
// - a cached tile read through the program's cache path (the map's tile reply: fetch
//   task, cache worker thread, answer queued back to the reply's thread) against a
//   prepared SELECT of the same columns by hash with the SQLite C library on the same
//   file, once with SQLite's defaults and once with the file memory-mapped as the
//   program's connection maps it, in alternating blocks;
// - a 1000-sample terrain path query with its tile loaded (and the first, cold query);
// - a 5,041-tile offline set downloaded (six requests in flight) until every tile is
//   stored in the cache, against curl fetching the same 5,041 URLs with six transfers in
//   parallel (--parallel --parallel-max 6) and saving each tile to a file of its own on
//   the same file system; the two alternate, each on fresh tiles.
// Each paired figure repeats five times: the medians and ranges (min, max) of both sides
// and of their ratio are in the aggregate rows.

#include "MapTestSupport.h"

#include "AppSettings.h"
#include "LoopbackHttpServer.h"
#include "OrvLoggingCategory.h"
#include "OrvCachedTileSet.h"
#include "QGeoTiledMapReplyOrv.h"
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
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtGui/QImage>
#include <QtNetwork/QNetworkAccessManager>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kTiles = 10000;

// One turn of the event loop as the program's running loop takes it. The benchmark
// waits with processEvents() outside any exec(), where Qt never delivers the deferred
// deletes that the cache worker posts for its finished tasks; they would pile up in the
// posted-event list (and every later event would walk past them). The program's loop
// delivers them as they come, so the benchmark asks for them explicitly.
// A negative time sleeps until the next event comes (as the program's loop does); a
// time of zero or more processes what is there for that long without sleeping.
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

    // One cached tile as the map asks for it: the program's tile reply, which reads it
    // through a fetch task on the cache worker and takes the answer queued on this thread.
    static bool fetch(int x, int y, int z)
    {
        static QNetworkAccessManager network;
        const QGeoTileSpec spec(QStringLiteral("orv"), UrlFactory::getIdFromType(kSource), z, x, y);
        const QNetworkRequest request = getOrvMapEngine()->urlFactory()->getTileURL(kSource, x, y, z, &network);
        QGeoTiledMapReplyOrv reply(&network, request, spec);
        while (!reply.isFinished() && reply.error() == QGeoTiledMapReply::NoError) {
            serviceEvents(QEventLoop::WaitForMoreEvents, -1);
        }
        return reply.isCached() && !reply.mapImageData().isEmpty();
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

// Ranges over the repetitions of a paired figure, beside Google Benchmark's median.
double minimumOf(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double maximumOf(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The peer: the same columns by hash with a statement prepared once, on a connection of
// its own to the same file.
struct PreparedSelect
{
    // mapped: the file read through a memory map, as the program's connection reads it;
    // otherwise with SQLite's defaults (a read call per page).
    explicit PreparedSelect(bool mapped)
    {
        sqlite3_open_v2(world()->dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        if (mapped) {
            sqlite3_exec(db, "PRAGMA mmap_size = 268435456", nullptr, nullptr, nullptr);
        }
        sqlite3_prepare_v2(db, "SELECT tile, format, type FROM Tiles WHERE hash = ?", -1, &statement, nullptr);
    }
    ~PreparedSelect()
    {
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }

    bool read(const QString& hashText)
    {
        const QByteArray hash = hashText.toLatin1();
        sqlite3_bind_text(statement, 1, hash.constData(), hash.size(), SQLITE_TRANSIENT);
        if (sqlite3_step(statement) != SQLITE_ROW) {
            sqlite3_reset(statement);
            return false;
        }
        // The row as the program's reader takes it: the tile's bytes, its format and type.
        const QByteArray bytes(static_cast<const char*>(sqlite3_column_blob(statement, 0)), sqlite3_column_bytes(statement, 0));
        const QString format = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                                                 sqlite3_column_bytes(statement, 1));
        const int type = sqlite3_column_int(statement, 2);
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(format);
        benchmark::DoNotOptimize(type);
        sqlite3_reset(statement);
        return true;
    }

    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
};

// One side's reads of random cached tiles, in microseconds each.
template <typename Read>
bool readTiles(QRandomGenerator& tiles, int count, std::vector<double>& micros, Read read)
{
    for (int n = 0; n < count; ++n) {
        const int i = static_cast<int>(tiles.bounded(kTiles));
        QElapsedTimer timer;
        timer.start();
        const bool found = read(i % 100, i / 100, 15);
        micros.push_back(timer.nsecsElapsed() / 1000.0);
        if (!found) {
            return false;
        }
    }
    return true;
}

// The processor time the cache worker thread has used so far, in microseconds (the
// kernel's record of the thread named after the worker); -1 when it is not found.
double cacheWorkerCpuMicros()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "OrvCacheWorker") {
            continue;
        }
        QFile schedstat(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly)) {
            return schedstat.readAll().split(' ').value(0).toDouble() / 1000.0;
        }
    }
    return -1;
}

// Per repetition: 2000 random cached tiles through the program's cache path, and 2000
// each through the prepared select with SQLite's defaults and with the file mapped as
// the program maps it, in alternating blocks of 100 (each side its own random tiles).
// The time is the program's; the counters are the medians of one read on each side and
// the program's median over each peer's, the cache worker's processor time per tile read
// through the program, and the worker's processor time over the second after the reads,
// with the map asking for nothing (an idle worker should use none).
void BM_CachedTileVsPreparedSelect(benchmark::State& state)
{
    world();
    PreparedSelect peer(false);
    PreparedSelect mappedPeer(true);
    static QRandomGenerator programTiles(7);
    static QRandomGenerator peerTiles(11);
    static QRandomGenerator mappedPeerTiles(13);
    constexpr int kBlocks = 20;
    constexpr int kBlock = 100;
    const auto select = [](PreparedSelect& side) {
        return [&side](int x, int y, int z) { return side.read(OrvMapEngine::getTileHash(kSource, x, y, z)); };
    };
    for (auto _ : state) {
        std::vector<double> program;
        std::vector<double> plain;
        std::vector<double> mapped;
        double workerMicros = 0;
        for (int block = 0; block < kBlocks; ++block) {
            const double workerBefore = cacheWorkerCpuMicros();
            const bool programRead = readTiles(programTiles, kBlock, program, &World::fetch);
            workerMicros += cacheWorkerCpuMicros() - workerBefore;
            if (!programRead
                || !readTiles(peerTiles, kBlock, plain, select(peer))
                || !readTiles(mappedPeerTiles, kBlock, mapped, select(mappedPeer))) {
                state.SkipWithError("a cached tile was not found");
                return;
            }
        }
        state.PauseTiming();
        const double idleBefore = cacheWorkerCpuMicros();
        {
            // The program's own loop, asleep while nothing comes.
            QEventLoop idle;
            QTimer::singleShot(1000, &idle, &QEventLoop::quit);
            idle.exec();
        }
        const double idleMicros = cacheWorkerCpuMicros() - idleBefore;
        state.ResumeTiming();
        double programSeconds = 0;
        for (const double us : program) {
            programSeconds += us / 1e6;
        }
        state.SetIterationTime(programSeconds / program.size());
        const double programMedian = median(program);
        const double plainMedian = median(plain);
        const double mappedMedian = median(mapped);
        state.counters["program_us"] = programMedian;
        state.counters["select_us"] = plainMedian;
        state.counters["select_mmap_us"] = mappedMedian;
        state.counters["ratio"] = plainMedian > 0 ? programMedian / plainMedian : 0;
        state.counters["ratio_mmap"] = mappedMedian > 0 ? programMedian / mappedMedian : 0;
        std::sort(program.begin(), program.end());
        state.counters["program_p99_us"] = program[program.size() * 99 / 100];
        state.counters["worker_cpu_us_per_tile"] = workerMicros / program.size();
        state.counters["worker_idle_cpu_us_per_s"] = idleMicros;
    }
}

// ---- 5,041-tile set download against curl

// A square of 71 x 71 tiles at zoom 17, a fresh one for every download (no tile cached
// yet, no file kept yet).
constexpr int kSide = 71;
constexpr int kSetZoom = 17;
constexpr int kParallel = OrvCachedTileSet::kMaxRequests;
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

// The station's side: a new offline set over a fresh square, created in the cache (not
// timed), then downloaded until the set reports the download over, which it does once
// every tile is stored. The file is checked afterwards. Milliseconds; -1 on a failure.
double stationDownload(QString* failure)
{
    OrvMapEngine* engine = getOrvMapEngine();
    const QList<QPoint> square = nextSquare();
    auto set = std::make_unique<OrvCachedTileSet>(QStringLiteral("Bench %1").arg(runIndex));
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
    auto* create = new OrvCreateTileSetTask(set.release());
    OrvCachedTileSet* created = nullptr;
    QObject::connect(create, &OrvCreateTileSetTask::tileSetSaved, [&created](OrvCachedTileSet* saved) { created = saved; });
    engine->addTask(create);
    while (!created) {
        serviceEvents(QEventLoop::WaitForMoreEvents, -1);
    }
    std::unique_ptr<OrvCachedTileSet> owned(created);
    const int total = static_cast<int>(created->totalTileCount());
    if (total != square.count()) {
        *failure = QStringLiteral("the set has %1 tiles").arg(total);
        return -1;
    }

    QElapsedTimer timer;
    timer.start();
    created->createGetTileDownloadListTask(true);
    // The loop sleeps until an event comes, as the program's does; the set's end is
    // always the answer to one.
    while (created->downloading()) {
        serviceEvents(QEventLoop::WaitForMoreEvents, -1);
    }
    const double ms = timer.nsecsElapsed() / 1e6;

    sqlite3* db = nullptr;
    sqlite3_open_v2(world()->dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const int stored = cachedCount(db, created->setID());
    sqlite3_close(db);
    if (created->errorCount() != 0 || static_cast<int>(created->savedTileCount()) != total || stored != total) {
        *failure = QStringLiteral("%1 errors, %2 saved, %3 stored of %4")
                       .arg(created->errorCount()).arg(created->savedTileCount()).arg(stored).arg(total);
        return -1;
    }
    return ms;
}

// The peer: curl with as many transfers in parallel as the station has requests in
// flight, each tile saved to a file of its own in a fresh folder; the files are counted
// afterwards. Milliseconds; -1 on a failure.
double curlDownload(const QString& folder, QString* failure)
{
    QNetworkAccessManager network;
    UrlFactory* factory = getOrvMapEngine()->urlFactory();
    QDir().mkpath(folder);
    const QString config = folder + QStringLiteral(".urls");
    QFile file(config);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const QList<QPoint> square = nextSquare();
    for (const QPoint& tile : square) {
        const QUrl url = factory->getTileURL(kSource, tile.x(), tile.y(), kSetZoom, &network).url();
        const QString output = QStringLiteral("%1/%2-%3.png").arg(folder).arg(tile.x()).arg(tile.y());
        file.write("url = \"" + url.toEncoded() + "\"\noutput = \"" + output.toUtf8() + "\"\n");
    }
    file.close();
    QProcess curl;
    QElapsedTimer timer;
    timer.start();
    curl.start(QStringLiteral("curl"), { QStringLiteral("--silent"), QStringLiteral("--fail"), QStringLiteral("--parallel"),
                                         QStringLiteral("--parallel-immediate"), QStringLiteral("--parallel-max"),
                                         QString::number(kParallel), QStringLiteral("--config"), config });
    curl.waitForFinished(-1);
    const double ms = timer.nsecsElapsed() / 1e6;
    const int kept = QDir(folder).entryList(QDir::Files).count();
    QDir(folder).removeRecursively();
    QFile::remove(config);
    if (curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0 || kept != square.count()) {
        *failure = QStringLiteral("curl ended with %1, %2 of %3 tiles kept").arg(curl.exitCode()).arg(kept).arg(square.count());
        return -1;
    }
    return ms;
}

// Per repetition one station download and one curl download, in turn first; the time is
// the station's.
void BM_TileSetDownload5041VsCurl(benchmark::State& state)
{
    world();
    world()->settings->manager->appSettings()->disableAllPersistence()->setRawValue(false);
    static QTemporaryDir dir;
    static int round = 0;
    for (auto _ : state) {
        const bool stationFirst = round % 2 == 0;
        const QString folder = dir.filePath(QStringLiteral("tiles-%1").arg(round++));
        QString failure;
        double station = 0;
        double curl = 0;
        if (stationFirst) {
            station = stationDownload(&failure);
            curl = station < 0 ? -1 : curlDownload(folder, &failure);
        } else {
            curl = curlDownload(folder, &failure);
            station = curl < 0 ? -1 : stationDownload(&failure);
        }
        if (station < 0 || curl < 0) {
            state.SkipWithError(qPrintable(failure));
            return;
        }
        state.SetIterationTime(station / 1000.0);
        state.counters["tiles"] = kSide * kSide;
        state.counters["station_ms"] = station;
        state.counters["curl_ms"] = curl;
        state.counters["ratio"] = station / curl;
    }
}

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
    state.counters["median_us"] = median(micros);
}
BENCHMARK(BM_TerrainPath1000Samples)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_CachedTileVsPreparedSelect)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", minimumOf)->ComputeStatistics("max", maximumOf);
BENCHMARK(BM_TileSetDownload5041VsCurl)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minimumOf)->ComputeStatistics("max", maximumOf);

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
