/*
 * Checks terrain heights at three levels: raw tile bytes read by TerrainTile, queries for
 * coordinates, paths and polylines, and a local tile folder used as the source. A loopback server
 * answers tile requests with heights from a formula on latitude, so a test can compute what a
 * query must return. The field _mode picks a good, failed or unreadable answer, and
 * _carpetRequests tells whether a height came over the network or from memory or disk. init()
 * resets mode, request log and provider, and cleanup() destroys the tile manager, so the tests'
 * counts start from zero.
 */
#include "MapTestSupport.h"

#include "ImageHeaders.h"
#include "PeakResidentMemory.h"
#include "PipeValve.h"

#include "AppSettings.h"
#include "LoopbackHttpServer.h"
#include "Support/PassCounter.h"
#include "OfflineTileSet.h"
#include "TerrainQuery.h"
#include "TerrainSettings.h"
#include "TerrainTile.h"
#include "TerrainTileManager.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtCore/QUrlQuery>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <sys/stat.h>

#include <cmath>
#include <numeric>

// Terrain tiles, the terrain tile manager and the terrain queries, against a loopback
// server standing in for the terrain service.
class TerrainTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Qt Test runs the slot ending in _data first and then calls the slot of the same name for its
    // rows; init() and cleanup() run around each row as well.
    void tileLookups_data();
    void tileLookups();
    void tileRefusals_data();
    void tileRefusals();

    void coordinateQueryFetchesThenAnswersAtOnce();
    void accessTokenStaysOutOfTheLog();
    void coordinateCountLimit();
    void twoTilesAreFetchedOneAfterTheOther();
    void failedDownloadFailsEveryWaitingQuery();
    void failuresAreToldAShareOfATurnAtATime();
    void unreadableTileFailsTheQuery();
    void pathQuery();
    void polylineQuery();
    void polylineFailureEndsTheQuery();
    void queryDeletedWhileWaiting();
    void emptyAndInvalidRequests();
    void offlineSlippyDataset();
    void implausibleOfflineDataFallsBack();
    void offlineTileThatIsNoTile_data();
    void offlineTileThatIsNoTile();

private:
    struct Carpet
    {
        // The order of the numbers in the request's points parameter, which _parse fills by
        // position: 47.37,8.55,47.38,8.56 is south, west, north, east. terrainTileBytes takes
        // west, east, south, north instead.
        double south, west, north, east;
    };
    static Carpet _parse(const QByteArray& path);
    // One metre per 0.001 degree of latitude, rounded to whole metres; longitude plays no part. At
    // 47.37 this gives 100 + 370 = 470. The server fills its posts with it and the tests compute
    // their expectations from it, so both sides change together.
    static double _height(double latitude, double longitude) { return 100.0 + std::round((latitude - 47.0) * 1000.0); }
    int _carpetRequests() const;
    bool _useOfflineFolder(const QString& path, double height);

    QTemporaryDir _home;
    std::unique_ptr<LoopbackHttpServer> _server;
    std::unique_ptr<MapTestSettings> _settings;
    // Read by the server's handler at each carpet request: "error" and "garbage" select a bad
    // answer, and other values give a good tile. A test sets it before the request it is meant
    // for.
    QString _mode = QStringLiteral("ok");
};

void TerrainTest::initTestCase()
{
    // The tile cache lives below the home folder of this test run.
    qputenv("HOME", _home.path().toUtf8());
    // HOME has to be set before this point, so that what the application derives from the home
    // folder lands in the temporary one.
    initFactTestApplication();
    _server = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        // Checked ahead of the mode: a path other than the carpet's gets a 404 even in "ok" mode.
        // The access token test needs no more than that, as it looks at the request and not at the
        // heights.
        if (!request.path.startsWith("/api/v1/carpet")) {
            response.status = 404;
            return response;
        }
        if (_mode == QLatin1String("error")) {
            response.status = 500;
            return response;
        }
        if (_mode == QLatin1String("garbage")) {
            // Unlike the "error" mode this sets no error status, so the download succeeds and the
            // failure shows only when the body is read as a tile.
            response.body = "{\"status\":\"failure\"}";
            return response;
        }
        const Carpet c = _parse(request.path);
        // 11 x 11 posts over the 0.01 degree square, south row first.
        QList<QList<double>> rows;
        // Ten steps of 0.001 degree reach from edge to edge, hence eleven posts. For a south edge
        // of 47.37, row 0 holds 470 m and row 10 holds 480 m.
        for (int r = 0; r <= 10; ++r) {
            QList<double> row;
            for (int col = 0; col <= 10; ++col) {
                row << _height(c.south + r * 0.001, c.west + col * 0.001);
            }
            rows << row;
        }
        response.body = carpetJson(c.south, c.west, c.north, c.east, rows, -500, 9000); // wide stats: only warn
        response.delayMs = 20;
        return response;
    });
    QVERIFY(_server->isListening());
    // The port is known only once the server listens, and the address has to be in place before
    // the engine is set up below.
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_server->port()).toUtf8());
    _settings = std::make_unique<MapTestSettings>();
    getOrvMapEngine()->init();
}

void TerrainTest::cleanupTestCase()
{
    // The manager and the engine go before the settings object, which was made before the engine
    // was initialised.
    TerrainTileManager::destroyInstance();
    destroyMapEngine();
    _settings.reset();
}

void TerrainTest::init()
{
    _mode = QStringLiteral("ok");
    // Emptied so that _carpetRequests counts only what the coming test causes.
    _server->requests.clear();
    // Every function downloads afresh.
    _settings->manager->appSettings()->disableAllPersistence()->setRawValue(true);
    _settings->manager->terrainSettings()->userProvider()->setRawValue(QStringLiteral("Copernicus Elevation"));
    // Confirms that the user's choice reached the setting the queries go by. A failure here makes
    // Qt Test skip the test function instead of running it on another provider.
    QCOMPARE(_settings->manager->terrainSettings()->primaryProvider()->rawValueString(), QStringLiteral("Copernicus Elevation"));
}

void TerrainTest::cleanup()
{
    // Drops the loaded tiles with the manager. Without this a later test on the same square would
    // be answered from memory, and its request and tile counts would be off.
    TerrainTileManager::destroyInstance();
    _settings->manager->terrainSettings()->offlineTilePath()->setRawValue(QString());
    // The scan the cleared path starts logs from the pool: it ends inside this function,
    // not after the last one (the test logger takes no message once the run has ended).
    QThreadPool::globalInstance()->waitForDone(10000);
}

TerrainTest::Carpet TerrainTest::_parse(const QByteArray& path)
{
    const QUrlQuery query(QUrl(QString::fromUtf8(path)).query());
    const QStringList parts = query.queryItemValue(QStringLiteral("points")).split(QLatin1Char(','));
    // value() yields an empty string for a missing part, which converts to 0, so a short points
    // list gives zeros instead of reading past the end.
    return { parts.value(0).toDouble(), parts.value(1).toDouble(), parts.value(2).toDouble(), parts.value(3).toDouble() };
}

// A local folder with one RGB tile at zoom 12 around (47.37, 8.55), chosen as the terrain
// source; true once the scan has found it and the offline provider is the primary one.
bool TerrainTest::_useOfflineFolder(const QString& path, double height)
{
    const TileSource source("SlippyRGB Elevation");
    UrlFactory* factory = getOrvMapEngine()->urlFactory();
    // The engine's own tile arithmetic names the file, so the folder layout zoom/x/y.png matches
    // what a later lookup of the same coordinate asks for.
    const int x = factory->long2tileX(source, 8.55, 12);
    const int y = factory->lat2tileY(source, 47.37, 12);
    QDir().mkpath(QStringLiteral("%1/12/%2").arg(path).arg(x));
    QFile file(QStringLiteral("%1/12/%2/%3.png").arg(path).arg(x).arg(y));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(rgbHeightPng(8, height));
    // Closed before the path is set, so that the scan finds the whole PNG on disk and not bytes
    // still in the buffer.
    file.close();
    TerrainSettings* terrain = _settings->manager->terrainSettings();
    auto* tileSet = qobject_cast<OfflineTileSet*>(terrain->offlineTileSet());
    // The spy exists before either setting changes, as a signal sent earlier would not be
    // recorded.
    QSignalSpy scanned(tileSet, &OfflineTileSetSeam::tileSetChanged);
    terrain->userProvider()->setRawValue(QStringLiteral("Custom Elevation"));
    terrain->offlineTilePath()->setRawValue(path);
    // Three conditions in turn: the scan reported within 10 s, it found a usable set, and the
    // primary provider has switched to the offline one. Callers check the result, because
    // otherwise a query would quietly test the online source.
    const bool ready = scanned.wait(10000) && tileSet->valid()
                       && terrain->primaryProvider()->rawValueString() == QLatin1String("SlippyRGB Elevation");
    // A scan the second setting superseded may still run on the pool and log: it ends
    // here, not in the middle of what the test does next.
    QThreadPool::globalInstance()->waitForDone(10000);
    return ready;
}

int TerrainTest::_carpetRequests() const
{
    int count = 0;
    for (const auto& request : _server->requests) {
        // Counts requests as they arrive, whatever the answer was: one refused with a 500 counts
        // like one that delivered a tile.
        count += request.path.startsWith("/api/v1/carpet") ? 1 : 0;
    }
    return count;
}

void TerrainTest::tileLookups_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("size");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("expected"); // NaN: no height

    // NaN stands for "no height" in the table. It compares unequal even to itself, so tileLookups
    // tests for it with isnan rather than with QCOMPARE.
    const double nan = qQNaN();
    // Grid 3 x 3 over 10..12 E, 50..52 N: values 1..9, row 0 north.
    QTest::newRow("grid half step rounds up") << 0 << 3 << 51.5 << 10.5 << 5.0;
    // In a grid the values are posts on the edges themselves: three posts over 2 degrees are 1
    // degree apart, and the corner post is hit exactly.
    QTest::newRow("grid north-west post") << 0 << 3 << 52.0 << 10.0 << 1.0;
    // The nearest post decides: 52.4 is 0.4 of a step north of row 0 and still rounds to it, while
    // 52.6 in the next row is 0.6 of a step away and falls outside.
    QTest::newRow("grid just outside north") << 0 << 3 << 52.4 << 10.0 << 1.0;
    QTest::newRow("grid beyond half a step") << 0 << 3 << 52.6 << 10.0 << nan;
    // Row 2, column 2 of the 3 x 3 grid: 2 * 3 + 2 + 1 = 9.
    QTest::newRow("grid south-east post") << 0 << 3 << 50.0 << 12.0 << 9.0;
    // Raster 2 x 2 over the same extent: values 1..4.
    QTest::newRow("raster inside") << 1 << 2 << 51.5 << 11.999 << 2.0;
    // In a raster the values are cells of 1 degree, and the east edge would be the start of column
    // 2, which does not exist. The south edge below is left out in the same way, whereas a grid
    // has posts on both.
    QTest::newRow("raster east edge") << 1 << 2 << 51.5 << 12.0 << nan;
    QTest::newRow("raster south edge") << 1 << 2 << 50.0 << 10.5 << nan;
    // 50.5 lies 1.5 cells south of the north edge, so in row 1; with column 0 that is the third
    // value.
    QTest::newRow("raster south-west cell") << 1 << 2 << 50.5 << 10.5 << 3.0;
}

void TerrainTest::tileLookups()
{
    QFETCH(int, alignment);
    QFETCH(int, size);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(double, expected);
    QList<float> values;
    // Values count up row by row from the north-west, so a returned height names the row and
    // column it was read from.
    for (int i = 1; i <= size * size; ++i) {
        values << float(i);
    }
    // The extent goes in as west, east, south, north; the alignment is 0 for a grid of posts and 1
    // for a raster of cells.
    TerrainTile tile(terrainTileBytes(10, 12, 50, 52, size, size, values, alignment));
    QVERIFY(tile.isValid());
    const double height = tile.elevation(QGeoCoordinate(latitude, longitude));
    if (std::isnan(expected)) {
        QVERIFY(std::isnan(height));
    } else {
        QCOMPARE(height, expected);
    }
}

void TerrainTest::tileRefusals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    const QList<float> four { 1, 2, 3, 4 };
    QTest::newRow("ok") << terrainTileBytes(10, 12, 50, 52, 2, 2, four, 1) << true;
    QTest::newRow("no extent") << terrainTileBytes(10, 10, 50, 52, 2, 2, four, 1) << false;
    QTest::newRow("north below south") << terrainTileBytes(10, 12, 52, 50, 2, 2, four, 1) << false;
    // Only the alignments 0 and 1 used in tileLookups_data are accepted; an unknown one is refused
    // rather than treated as either.
    QTest::newRow("alignment 2") << terrainTileBytes(10, 12, 50, 52, 2, 2, four, 2) << false;
    // The whole tile is a 56 byte header and four floats of 4 bytes, 72 in all. Cut to 60 it holds
    // one float of the four.
    QTest::newRow("short") << terrainTileBytes(10, 12, 50, 52, 2, 2, four, 1).left(60) << false;
    // One float too many, 76 bytes: the length has to match the declared size exactly, not merely
    // reach it.
    QTest::newRow("long") << (terrainTileBytes(10, 12, 50, 52, 2, 2, four, 1) + QByteArray(4, '\0')) << false;
    QTest::newRow("header only") << terrainTileBytes(10, 12, 50, 52, 2, 2, four, 1).left(56) << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("negative width") << terrainTileBytes(10, 12, 50, 52, -2, 2, four, 1) << false;
}

void TerrainTest::tileRefusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    TerrainTile tile(bytes);
    QCOMPARE(tile.isValid(), valid);
    // The point is the centre of the extent, inside by any rounding, so a refused tile must deny
    // it because it is refused and not because of where the point lies.
    QCOMPARE(tile.isIn(QGeoCoordinate(51, 11)), valid);
    QCOMPARE(std::isnan(tile.elevation(QGeoCoordinate(51, 11))), !valid);

    if (valid) {
        // The no-data value has no height; a value just above it is one.
        TerrainTile noData(terrainTileBytes(10, 12, 50, 52, 2, 2, { -10000.0f, -9999.999f, 3, 9500 }, 1));
        QVERIFY(std::isnan(noData.elevation(QGeoCoordinate(51.5, 10.5))));
        // Floats near 10000 are about 0.001 apart, so -9999.999 is stored as roughly -9999.99902
        // and needs a tolerance. It is still a different float from -10000, which is what keeps it
        // a height.
        QVERIFY(qAbs(noData.elevation(QGeoCoordinate(51.5, 11.5)) + 9999.999) < 1e-3);
        // Out of the header's range: returned, with a warning only.
        QCOMPARE(noData.elevation(QGeoCoordinate(50.5, 11.5)), 9500.0);
        // A one-column grid maps every longitude to column 0.
        TerrainTile column(terrainTileBytes(10, 12, 50, 52, 1, 3, { 7, 8, 9 }, 0));
        // With one column there is no step between columns to divide by. Latitude 51 is the middle
        // of the three rows, which gives 8.
        QCOMPARE(column.elevation(QGeoCoordinate(51, 11.9)), 8.0);
    }
}

void TerrainTest::coordinateQueryFetchesThenAnswersAtOnce()
{
    const QGeoCoordinate point(47.3755, 8.5525);
    // The flag makes the query delete itself once it has answered, so the tests never delete such
    // a query.
    auto* query = new TerrainAtCoordinateQuery(true);
    QSignalSpy received(query, &TerrainAtCoordinateQuery::terrainDataReceived);
    QSignalSpy destroyed(query, &QObject::destroyed);
    query->requestData({ point });
    // Nothing is loaded yet, so the answer cannot come before the event loop runs.
    QCOMPARE(received.count(), 0);
    QVERIFY(received.wait(10000));
    QCOMPARE(received.first().at(0).toBool(), true);
    const QList<double> heights = received.first().at(1).value<QList<double>>();
    QCOMPARE(heights.count(), 1);
    QCOMPARE(heights.first(), _height(47.3755, 8.5525));
    // wait() needs the signal to come during the wait: the query outlives its answer and is
    // destroyed in a later turn of the event loop.
    QVERIFY(destroyed.wait(2000));
    QCOMPARE(_carpetRequests(), 1);
    // The square around the point, its corners on multiples of 0.01 degree. The second point asked
    // for below lies in it too, which is why the request count stays at 1.
    QVERIFY(_server->requests.first().path.contains("points=47.37,8.55,47.38,8.56"));

    // The tile is loaded now: the answer comes before requestData returns.
    auto* again = new TerrainAtCoordinateQuery(true);
    QSignalSpy answered(again, &TerrainAtCoordinateQuery::terrainDataReceived);
    again->requestData({ point, QGeoCoordinate(47.3799, 8.5599) });
    QCOMPARE(answered.count(), 1);
    QCOMPARE(answered.first().at(1).value<QList<double>>().count(), 2);
    QCOMPARE(_carpetRequests(), 1);

    double altitude = 0;
    // Starts at the opposite of what is expected, so the check below shows that the call really
    // wrote it.
    bool error = true;
    QVERIFY(TerrainAtCoordinateQuery::getAltitudeForCoordinate(point, altitude, error));
    QVERIFY(!error);
    QCOMPARE(altitude, _height(47.3755, 8.5525));
}

namespace {
// Qt takes a plain function as message handler, so what it needs is kept at namespace scope. While
// this is null, messages are only passed on; it points to a list local to the test and must not
// outlive it.
QStringList* capturedMessages = nullptr;
QtMessageHandler previousHandler = nullptr;
void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (capturedMessages) {
        capturedMessages->append(message);
    }
    previousHandler(type, context, message);
}
} // namespace

// A terrain source that takes an access token: its tile queries are logged without it.
void TerrainTest::accessTokenStaysOutOfTheLog()
{
    const QString token = QStringLiteral("pk.secret-terrain-token-4711");
    AppSettings* app = _settings->manager->appSettings();
    app->mapboxToken()->setRawValue(token);
    _settings->manager->terrainSettings()->userProvider()->setRawValue(QStringLiteral("Mapbox Elevation"));
    QStringList messages;
    capturedMessages = &messages;
    previousHandler = qInstallMessageHandler(&captureMessage);
    // Switches on the manager's debug lines, among which the query's address is looked for below.
    QLoggingCategory::setFilterRules(QStringLiteral("TerrainTileManagerLog.debug=true"));

    auto* query = new TerrainAtCoordinateQuery(true);
    QSignalSpy received(query, &TerrainAtCoordinateQuery::terrainDataReceived);
    query->requestData({ QGeoCoordinate(47.3755, 8.5525) });
    QVERIFY(received.wait(10000));

    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previousHandler);
    capturedMessages = nullptr;
    app->mapboxToken()->setRawValue(QString());

    // The token did go to the service, and the query was logged.
    bool sent = false;
    for (const auto& request : _server->requests) {
        // The token has to be part of the request: a source that never used it would keep it out
        // of the log trivially.
        sent |= request.path.contains(token.toUtf8());
    }
    QVERIFY(sent);
    // Guards the loop that follows, which would pass on an empty list or on one without the
    // query's line.
    QVERIFY2(messages.filter(QStringLiteral("Query url:")).count() > 0, qPrintable(messages.join('\n')));
    for (const QString& message : messages) {
        QVERIFY2(!message.contains(token), qPrintable(message));
    }
}

void TerrainTest::coordinateCountLimit()
{
    const QGeoCoordinate origin(47.3705, 8.5505);
    QList<double> ignored;
    bool error = false;
    // The result is ignored because this call only starts the download. The checks below need the
    // tile in memory, as the static call answers from what is loaded.
    TerrainAtCoordinateQuery::getAltitudesForCoordinates({ origin }, ignored, error);
    QTRY_COMPARE_WITH_TIMEOUT(TerrainTileManager::instance()->loadedTileCount(), 1, 10000);

    QList<QGeoCoordinate> many;
    for (int i = 0; i < TerrainTileManager::kMaxCoordinates; ++i) {
        // Keeps all points in the one loaded square: latitude runs up to 47.3705 + 89 * 0.0001 =
        // 47.3794 and longitude up to 8.5505 + 55 * 0.0001 = 8.5560.
        many << QGeoCoordinate(47.3705 + (i % 90) * 0.0001, 8.5505 + (i / 90) * 0.0001);
    }
    QList<double> heights;
    QVERIFY(TerrainAtCoordinateQuery::getAltitudesForCoordinates(many, heights, error));
    QCOMPARE(heights.count(), 4999);
    // One more than the limit: the list is refused as a whole, with the error flag set and no
    // heights, instead of being cut short.
    many << origin;
    QList<double> none;
    QVERIFY(!TerrainAtCoordinateQuery::getAltitudesForCoordinates(many, none, error));
    QVERIFY(error);
    QVERIFY(none.isEmpty());

    QList<double> empty;
    QVERIFY(TerrainAtCoordinateQuery::getAltitudesForCoordinates({}, empty, error));
    QVERIFY(empty.isEmpty());
}

void TerrainTest::twoTilesAreFetchedOneAfterTheOther()
{
    auto* query = new TerrainAtCoordinateQuery(true);
    QSignalSpy received(query, &TerrainAtCoordinateQuery::terrainDataReceived);
    // The points lie in neighbouring squares, starting at 46.00 and 46.01, so neither download
    // alone can complete the answer. The query reports once, with the heights in the order asked.
    query->requestData({ QGeoCoordinate(46.0005, 7.0005), QGeoCoordinate(46.0105, 7.0005) });
    QVERIFY(received.wait(10000));
    QCOMPARE(received.count(), 1);
    QVERIFY(received.first().at(0).toBool());
    const QList<double> heights = received.first().at(1).value<QList<double>>();
    QCOMPARE(heights, QList<double>({ _height(46.0005, 7.0005), _height(46.0105, 7.0005) }));
    QCOMPARE(_carpetRequests(), 2);
}

void TerrainTest::failedDownloadFailsEveryWaitingQuery()
{
    _mode = QStringLiteral("error");
    QList<QSharedPointer<QSignalSpy>> spies;
    for (int i = 0; i < 3; ++i) {
        auto* query = new TerrainAtCoordinateQuery(true);
        spies << QSharedPointer<QSignalSpy>::create(query, &TerrainAtCoordinateQuery::terrainDataReceived);
        // Each query lies in a square of its own (45.00, 45.01 and 45.02), so they do not simply
        // share one tile.
        query->requestData({ QGeoCoordinate(45.0005 + i * 0.01, 6.0005) });
    }
    // Waits for the query asked last and then expects the earlier ones to have been answered
    // already, each exactly once.
    QTRY_COMPARE_WITH_TIMEOUT(spies.last()->count(), 1, 10000);
    for (const auto& spy : spies) {
        QCOMPARE(spy->count(), 1);
        QCOMPARE(spy->first().at(0).toBool(), false);
        QVERIFY(spy->first().at(1).value<QList<double>>().isEmpty());
    }
    QCOMPARE(TerrainTileManager::instance()->pendingRequestCount(), 0);
    // The next request downloads again.
    _mode = QStringLiteral("ok");
    auto* retry = new TerrainAtCoordinateQuery(true);
    QSignalSpy answered(retry, &TerrainAtCoordinateQuery::terrainDataReceived);
    // The same point as the first failed query: a failure is not remembered against its tile.
    retry->requestData({ QGeoCoordinate(45.0005, 6.0005) });
    QVERIFY(answered.wait(10000));
    QVERIFY(answered.first().at(0).toBool());
}

void TerrainTest::unreadableTileFailsTheQuery()
{
    _mode = QStringLiteral("garbage");
    auto* query = new TerrainAtCoordinateQuery(true);
    QSignalSpy received(query, &TerrainAtCoordinateQuery::terrainDataReceived);
    query->requestData({ QGeoCoordinate(44.0005, 5.0005) });
    QVERIFY(received.wait(10000));
    QCOMPARE(received.first().at(0).toBool(), false);
    // A body that does not convert leaves no tile behind, so a later query is not answered from an
    // unusable one.
    QCOMPARE(TerrainTileManager::instance()->loadedTileCount(), 0);
}

void TerrainTest::pathQuery()
{
    const QGeoCoordinate from(47.3701, 8.5505);
    const QGeoCoordinate to(47.3781, 8.5505);
    auto* query = new TerrainPathQuery(true);
    QList<double> heights;
    // Negative until the answer arrives, which lets the wait below also end on an answer without
    // heights.
    double distance = -1;
    bool success = false;
    connect(query, &TerrainPathQuery::terrainDataReceived, this,
            [&](bool ok, double& distanceBetween, QList<double> altitudes) {
                success = ok;
                distance = distanceBetween;
                heights = altitudes;
            });
    query->requestData(from, to);
    QTRY_VERIFY_WITH_TIMEOUT(!heights.isEmpty() || distance >= 0, 10000);
    QVERIFY(success);
    // 30 m samples due north: ceil(L / 30) + 1 of them.
    const int expected = int(std::ceil(from.distanceTo(to) / 30.0)) + 1;
    QCOMPARE(heights.count(), expected);
    QVERIFY(qAbs(distance - from.distanceTo(to) / (expected - 1)) < 0.01);
    QCOMPARE(heights.first(), _height(47.3701, 8.5505));
    QCOMPARE(heights.last(), _height(47.3781, 8.5505));

    QList<double> same;
    double between = -1;
    bool error = false;
    // The tile is loaded by now, so the static call answers directly. A path of no length still
    // yields its two ends, 0 m apart.
    QVERIFY(TerrainPathQuery::getAltitudesForPath(from, from, same, between, error));
    QCOMPARE(same.count(), 2);
    QCOMPARE(between, 0.0);
    QVERIFY(!TerrainPathQuery::getAltitudesForPath(from, QGeoCoordinate(), same, between, error));
    QVERIFY(error);
}

void TerrainTest::polylineQuery()
{
    const QList<QGeoCoordinate> vertices { QGeoCoordinate(47.3702, 8.5502), QGeoCoordinate(47.3752, 8.5502),
                                           QGeoCoordinate(47.3752, 8.5582) };
    auto* query = new TerrainPolyPathQuery(true);
    QSignalSpy received(query, &TerrainPolyPathQuery::terrainDataReceived);
    query->requestData(vertices);
    // wait() only sees signals that come after it starts, so an answer given inside requestData
    // would otherwise end in a time-out.
    if (received.isEmpty()) {
        QVERIFY(received.wait(10000));
    }
    QCOMPARE(received.count(), 1);
    QVERIFY(received.first().at(0).toBool());
    const auto info = received.first().at(1).value<QList<TerrainPolyPathQuery::PathHeightInfo_t>>();
    // Three vertices make two segments, and each has its own list of heights.
    QCOMPARE(info.count(), 2);
    // Consecutive segments share the middle vertex's sample.
    QCOMPARE(info[0].heights.last(), info[1].heights.first());
    QCOMPARE(info[1].heights.first(), _height(47.3752, 8.5502));
}

void TerrainTest::polylineFailureEndsTheQuery()
{
    // The second segment leaves for a tile the service refuses.
    const QList<QVariant> vertices { QVariant::fromValue(QGeoCoordinate(43.0005, 4.0005)),
                                     QVariant::fromValue(QGeoCoordinate(43.0055, 4.0005)),
                                     QVariant(QStringLiteral("not a coordinate")) };
    // The mode is still "ok" and the first segment stays in one square, so that part can be
    // answered. The last list entry holds text instead of a coordinate, and the query must then
    // fail as a whole, without handing out the first segment's heights.
    auto* query = new TerrainPolyPathQuery(true);
    QSignalSpy received(query, &TerrainPolyPathQuery::terrainDataReceived);
    QSignalSpy destroyed(query, &QObject::destroyed);
    query->requestData(vertices);
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 10000);
    QCOMPARE(received.first().at(0).toBool(), false);
    QVERIFY(received.first().at(1).value<QList<TerrainPolyPathQuery::PathHeightInfo_t>>().isEmpty());
    // A flagged query goes away after a failure as well.
    QTRY_COMPARE_WITH_TIMEOUT(destroyed.count(), 1, 2000);
    // Leaves time for a second answer, which must not come.
    QTest::qWait(100);
    QCOMPARE(received.count(), 1);
}

// Each answer sets off work in what asked (a waypoint's heights and legs): the requests a
// failed download leaves are told in order, a share of a turn at a time, at least one a turn,
// and count as waiting until they are told.
void TerrainTest::failuresAreToldAShareOfATurnAtATime()
{
    _mode = QStringLiteral("error");
    PassCounter passes;
    constexpr int kQueries = 8;
    constexpr int kMsecsEach = 4;
    QVector<int> order;
    QVector<quint64> toldIn;
    QVector<int> stillWaiting;
    for (int i = 0; i < kQueries; ++i) {
        auto* query = new TerrainAtCoordinateQuery(true);
        connect(query, &TerrainAtCoordinateQuery::terrainDataReceived, this, [&, i](bool success, const QList<double>&) {
            QVERIFY(!success);
            order << i;
            toldIn << passes.pass();
            // Taken while the answer is being told: the request being told no longer counts, so
            // the first of eight sees 7 and the last sees 0.
            stillWaiting << TerrainTileManager::instance()->pendingRequestCount();
            // Stands in for the receiver's work and uses up the share: after one answer 4 ms are
            // gone and another still starts, after two it is 8 ms and the rest waits for a later
            // turn.
            burnMsecs(kMsecsEach);
        });
        // All eight points lie between 38.0005 and 38.0075, in one square, so a single failed
        // download leaves the whole group to be told.
        query->requestData({ QGeoCoordinate(38.0005 + i * 0.001, 2.0005) });
    }
    QTRY_COMPARE_WITH_TIMEOUT(order.count(), kQueries, 10000);
    QVector<int> asked(kQueries);
    std::iota(asked.begin(), asked.end(), 0);
    QCOMPARE(order, asked);
    QCOMPARE(stillWaiting.first(), kQueries - 1);
    QCOMPARE(stillWaiting.last(), 0);
    QMap<quint64, int> perPass;
    for (quint64 pass : qAsConst(toldIn)) {
        perPass[pass]++;
    }
    // A share of 5 ms holds two answers of 4 ms.
    for (auto it = perPass.cbegin(); it != perPass.cend(); ++it) {
        QVERIFY2(it.value() <= 2, qPrintable(QStringLiteral("%1 answers in one pass").arg(it.value())));
    }
    QCOMPARE(TerrainTileManager::instance()->pendingRequestCount(), 0);
}

void TerrainTest::queryDeletedWhileWaiting()
{
    // Without the flag the query belongs to the test, which may delete it while its request is
    // still out.
    auto* kept = new TerrainAtCoordinateQuery(false);
    kept->requestData({ QGeoCoordinate(42.0005, 3.0005) });
    delete kept;
    auto* other = new TerrainAtCoordinateQuery(true);
    QSignalSpy received(other, &TerrainAtCoordinateQuery::terrainDataReceived);
    // In the same square as the deleted query's point: that query's end must neither stop the tile
    // for others nor leave its request counted as pending.
    other->requestData({ QGeoCoordinate(42.0006, 3.0006) });
    QVERIFY(received.wait(10000));
    QVERIFY(received.first().at(0).toBool());
    QCOMPARE(TerrainTileManager::instance()->pendingRequestCount(), 0);
}

void TerrainTest::emptyAndInvalidRequests()
{
    auto* query = new TerrainAtCoordinateQuery(true);
    QSignalSpy received(query, &TerrainAtCoordinateQuery::terrainDataReceived);
    // Announces the expected warning; the test fails if it does not appear.
    QTest::ignoreMessage(QtWarningMsg, "TerrainAtCoordinateQuery::requestData called with no coordinates");
    query->requestData({});
    QTest::qWait(100);
    QCOMPARE(received.count(), 0);
    // The same query is used again: an empty request gives no answer, so the flag has not deleted
    // it. One invalid coordinate fails the whole list within the call, before anything is
    // downloaded for the valid one.
    query->requestData({ QGeoCoordinate(47.37, 8.55), QGeoCoordinate() });
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.first().at(0).toBool(), false);
    QCOMPARE(_carpetRequests(), 0);
}

void TerrainTest::offlineSlippyDataset()
{
    QTemporaryDir dir;
    // One tile at zoom 12 holding 250 m everywhere.
    QVERIFY(_useOfflineFolder(dir.path(), 250.0));

    auto* query = new TerrainAtCoordinateQuery(true);
    QSignalSpy received(query, &TerrainAtCoordinateQuery::terrainDataReceived);
    query->requestData({ QGeoCoordinate(47.37, 8.55) });
    QVERIFY(received.wait(10000));
    QVERIFY(received.first().at(0).toBool());
    QCOMPARE(received.first().at(1).value<QList<double>>().first(), 250.0);
    // The height came from the folder alone; the server would have given 470 m here.
    QCOMPARE(_carpetRequests(), 0);

    // Outside the dataset while online: the fallback provider answers.
    auto* outside = new TerrainAtCoordinateQuery(true);
    QSignalSpy outsideReceived(outside, &TerrainAtCoordinateQuery::terrainDataReceived);
    outside->requestData({ QGeoCoordinate(40.0005, 2.0005) });
    QVERIFY(outsideReceived.wait(10000));
    QVERIFY(outsideReceived.first().at(0).toBool());
    QCOMPARE(_carpetRequests(), 1);
}

void TerrainTest::implausibleOfflineDataFallsBack()
{
    QTemporaryDir dir;
    QVERIFY(_useOfflineFolder(dir.path(), 9000.0));
    TerrainSettings* terrain = _settings->manager->terrainSettings();
    // Setting up the folder may itself have told the user something; only what the query causes is
    // counted below.
    _settings->env.messages.clear();

    auto* query = new TerrainAtCoordinateQuery(true);
    QSignalSpy received(query, &TerrainAtCoordinateQuery::terrainDataReceived);
    query->requestData({ QGeoCoordinate(47.37, 8.55) });
    QVERIFY(received.wait(10000));
    // The query that meets the bad data fails and is not redirected. The switch to the fallback
    // serves the queries after it, and the user is told once.
    QCOMPARE(received.first().at(0).toBool(), false);
    QCOMPARE(_settings->env.messages.count(), 1);
    QVERIFY(_settings->env.messages.first().startsWith("Detected invalid terrain data in SlippyRGB Elevation"));
    // The user's folder setting stays; the heights now come from the fallback provider.
    QCOMPARE(terrain->offlineTilePath()->rawValueString(), dir.path());
    auto* again = new TerrainAtCoordinateQuery(true);
    QSignalSpy answered(again, &TerrainAtCoordinateQuery::terrainDataReceived);
    again->requestData({ QGeoCoordinate(47.37, 8.55) });
    QVERIFY(answered.wait(10000));
    QVERIFY(answered.first().at(0).toBool());
    // The same point now gives the server's 470 m instead of the folder's 9000 m.
    QCOMPARE(answered.first().at(1).value<QList<double>>().first(), _height(47.37, 8.55));
}

void TerrainTest::offlineTileThatIsNoTile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "fifo";
    QTest::newRow("png bomb") << "bomb";
}

// The folder's tile is replaced after the scan by a named pipe or by a PNG declaring
// 16384 x 16384 pixels: the query is answered, without the GUI thread waiting on the pipe
// or anything decoding the bomb.
void TerrainTest::offlineTileThatIsNoTile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(_useOfflineFolder(dir.path(), 250.0));
    const TileSource source("SlippyRGB Elevation");
    UrlFactory* factory = getOrvMapEngine()->urlFactory();
    const QString tile = QStringLiteral("%1/12/%2/%3.png")
                             .arg(dir.path())
                             .arg(factory->long2tileX(source, 8.55, 12))
                             .arg(factory->lat2tileY(source, 47.37, 12));
    // mkfifo fails on a path that exists, so the scanned tile has to go first. The scan is over by
    // then, and the provider still counts on the file.
    QVERIFY(QFile::remove(tile));
    if (kind == QLatin1String("fifo")) {
        // Opening a pipe for reading blocks until somebody opens it for writing, and nothing in
        // this test does so on its own.
        QCOMPARE(mkfifo(QFile::encodeName(tile).constData(), 0600), 0);
    } else {
        QFile file(tile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(image_headers::pngBomb());
    }
    const PipeValve valve(tile);
    // Peak memory never goes down, so it is read just before the query and only the growth counts.
    // Even at one byte a pixel, 16384 x 16384 would take 256 MB, four times the bound checked
    // below.
    const qint64 peakBefore = peakResidentBytes();

    auto* query = new TerrainAtCoordinateQuery(true);
    QSignalSpy received(query, &TerrainAtCoordinateQuery::terrainDataReceived);
    query->requestData({ QGeoCoordinate(47.37, 8.55) });
    QVERIFY(received.wait(60000));
    QVERIFY2(!valve.released(), "the tile's read waited for a writer of the pipe");
    // No height of the folder's: 250 m was the tile it replaced.
    const QList<double> heights = received.first().at(1).value<QList<double>>();
    // Both a failure and a height from another provider are accepted; only the replaced tile's 250
    // m would show that stale data was used. value(0) gives 0 on an empty list.
    QVERIFY(!received.first().at(0).toBool() || heights.value(0) != 250.0);
    QVERIFY2(peakResidentBytes() - peakBefore < 64ll * 1024 * 1024,
             qPrintable(QStringLiteral("peak grew by %1 MB").arg((peakResidentBytes() - peakBefore) / (1024 * 1024))));
}

QTEST_MAIN(TerrainTest)
#include "TerrainTest.moc"
