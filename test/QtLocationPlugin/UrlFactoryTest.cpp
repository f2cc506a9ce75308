/*
 * Exercises the map engine's URL factory, its providers and the folder scanner, and compares each
 * answer with literal values. Qt Test drives it: init() builds new settings before a test or data
 * row, and cleanup() destroys them afterwards. Tests reach the factory through _factory() and
 * change provider behaviour through _settings or an environment variable. Requests are only built
 * and inspected, with a null network manager, so no tile is fetched. Folder scans report by
 * signal, so those tests attach a spy before they start a scan and wait on it before reading
 * results.
 */
#include "MapTestSupport.h"

#include "AppSettings.h"
#include "ElevationMapProvider.h"
#include "DTEDElevationProvider.h"
#include "FlightMapSettings.h"
#include "ImageHeaders.h"
#include "GoogleMapProvider.h"
#include "MapServiceHosts.h"
#include "OfflineTileSet.h"
#include "TerrainSettings.h"
#include "UrlFactory.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <cmath>

// The tile-source registry, the providers' URLs and tile arithmetic, the elevation
// providers' conversions and the scanner of local tile folders.
class UrlFactoryTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once, before the first test. init() and cleanup() then surround each data
    // row, not merely each test function, so a row never sees settings changed by the row before
    // it.
    void initTestCase();
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the slot of the same name without the suffix,
    // which then runs once per row. The two names must change together, as Qt Test pairs them by
    // name alone.
    void mapIdsAreStable();
    void tablesHoldTheRightSources();
    void tileSourceFromText_data();
    void tileSourceFromText();
    void tileHashForm_data();
    void tileHashForm();
    void hashDecoding_data();
    void hashDecoding();
    void unknownSourcesGiveFailureValues();
    void tileUrls_data();
    void tileUrls();
    void serviceOverrideReplacesHostOnly();
    void osmRequestCarriesItsUserAgent();
    void tileArithmetic();
    void imageFormatSniffing_data();
    void imageFormatSniffing();
    void googleProbeTakesDigitsOnly();
    void localImageryWithoutFolderHasNoUrl();
    void localImageryFollowsItsFolders();

    void carpetToGridTile();
    void carpetRefusals_data();
    void carpetRefusals();
    void carpetKeepsHeightsBeyondSixteenBits();
    void rgbHeightsToRasterTile();
    void undecodableHeightImageIsRefused_data();
    void undecodableHeightImageIsRefused();
    void dtedFileToRasterTile();
    void dtedPathsAndPixelSize();

    void scanSlippyFolder_data();
    void scanSlippyFolder();
    void scanDtedFolder();
    void scanFailures_data();
    void scanFailures();
    void rescanDoesNotWaitForSupersededScan();

private:
    // Asks the engine at each use, so no test keeps the pointer from one settings lifetime to the
    // next.
    UrlFactory* _factory() { return getOrvMapEngine()->urlFactory(); }
    static bool _run(const QString& program, const QStringList& args);
    static bool _touch(const QString& root, const QStringList& files);

    // Owns the settings of the running test. Pointers taken from its manager, such as those to the
    // map and app settings, must not be kept past cleanup().
    std::unique_ptr<MapTestSettings> _settings;
};

void UrlFactoryTest::initTestCase()
{
    initFactTestApplication();
    // A value inherited from the shell would redirect the URLs. With the override used further
    // down, for instance, they would be plain http on port 8123 and fail the scheme and port check
    // in tileUrls().
    qunsetenv("SKYLOOM_MAP_SERVICES_URL");
}

void UrlFactoryTest::init()
{
    _settings = std::make_unique<MapTestSettings>();
}

void UrlFactoryTest::cleanup()
{
    // Destroys the old settings before init() builds the next ones. Leaving it to the assignment
    // there would have both objects alive for a moment, because make_unique runs before the old
    // pointer is released.
    _settings.reset();
    // A failed check returns from the test at once and skips the test's own unset. cleanup() still
    // runs then, so the override cannot leak into later tests.
    qunsetenv("SKYLOOM_MAP_SERVICES_URL");
}

// Creates empty files below root together with their folders. It stops at the first file that
// cannot be opened and leaves the earlier ones in place. An empty list creates nothing and
// succeeds, which scanFailures() uses for its missing folder.
bool UrlFactoryTest::_touch(const QString& root, const QStringList& files)
{
    for (const QString& name : files) {
        const QString path = root + QLatin1Char('/') + name;
        // mkpath() also succeeds for a folder that exists, so several names may share one. Its
        // result needs no check here: without the folder, the open below fails.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
    }
    return true;
}

// Runs a program without a shell, so arguments need no quoting. A program that does not start,
// runs longer than 30 seconds, crashes or returns a non-zero code gives false. The exit code is
// read last because it means something only after a normal exit.
bool UrlFactoryTest::_run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Ids are pinned both to a literal number and to the formula, so a change of hash, seed or joining
// text shows up here rather than as tiles no longer found in existing databases.
void UrlFactoryTest::mapIdsAreStable()
{
    // Stored in every tile database: the ids must be Qt 5's string hash, shifted.
    QCOMPARE(UrlFactory::getIdFromType(TileSource(QStringLiteral("Google"), QStringLiteral("Satellite"))), 93552138);
    for (const QString& text : { QStringLiteral("Copernicus Elevation"), QStringLiteral("Bing Road"), QStringLiteral("Foo Bar") }) {
        const TileSource source(text);
        // The explicit seed 0 keeps the hash the same in every process. Shifting a 32-bit hash
        // right by one leaves at most 2147483647, so the cast cannot give a negative id.
        QCOMPARE(UrlFactory::getIdFromType(source), static_cast<int>(qHash(text, 0) >> 1));
    }
    // Every registered source has its own id and is found by it.
    QSet<int> ids;
    // Mapbox is the name of both an imagery and an elevation provider. Their ids still differ
    // because the view is part of the hashed text.
    for (const SharedProvider& provider : _factory()->getAllProviderTable()) {
        for (const QString& view : provider->viewTypes().keys()) {
            const TileSource source(provider->name(), view);
            const int id = UrlFactory::getIdFromType(source);
            QVERIFY(!ids.contains(id));
            ids.insert(id);
            QCOMPARE(_factory()->getTypeFromId(id), source);
        }
    }
    // The total of provider and view pairs. A view added to or removed from any provider has to be
    // reflected here.
    QCOMPARE(ids.count(), 29);
    // An unregistered pair still has an id, which names no source.
    const int unknown = UrlFactory::getIdFromType(TileSource(QStringLiteral("Foo"), QStringLiteral("Bar")));
    QVERIFY(unknown >= 0);
    // The reverse lookup knows registered sources only, so an id computed for any other pair comes
    // back as an invalid source rather than as the pair it was made from.
    QVERIFY(!_factory()->getTypeFromId(unknown).isValid());
}

// The key lists are compared by order as well as by content and run alphabetically, so a new
// provider's name belongs at its sorted place.
void UrlFactoryTest::tablesHoldTheRightSources()
{
    QCOMPARE(_factory()->getImageryProviderTable().keys(),
             QStringList({ "Bing", "Custom", "Eniro", "GeoPdf", "Google", "Mapbox", "OpenSeaMap", "Statkart", "VWorld" }));
    // The online table leaves out Custom and GeoPdf, whose tiles come from local folders.
    QCOMPARE(_factory()->getOnlineImageryProviderTable().keys(),
             QStringList({ "Bing", "Eniro", "Google", "Mapbox", "OpenSeaMap", "Statkart", "VWorld" }));
    QCOMPARE(_factory()->getElevationProviderTable().keys(), QStringList({ "Copernicus", "DTED", "Mapbox", "SlippyRGB" }));
    QCOMPARE(_factory()->getOnlineElevationProviderTable().keys(), QStringList({ "Copernicus", "Mapbox" }));
    // The key Mapbox leads to two different providers depending on the table: nine imagery views
    // here, a single Elevation view in the elevation table.
    QCOMPARE(_factory()->getImageryProviderTable().value("Mapbox")->viewTypes().count(), 9);
    QCOMPARE(_factory()->getElevationProviderTable().value("Mapbox")->viewTypes().keys(), QStringList({ "Elevation" }));
    QCOMPARE(_factory()->getImageryProviderTable().value("Bing")->viewTypes().keys(),
             QStringList({ "Hybrid", "Road", "Satellite" }));
    // The sea-mark layer is not selectable but answers like any source.
    const TileSource seaMarks(QStringLiteral("OpenSeaMapChart"), QStringLiteral("Nautical"));
    QVERIFY(_factory()->getAllProviderTable().contains("OpenSeaMapChart"));
    QVERIFY(_factory()->providerExists(seaMarks));
    QCOMPARE(_factory()->getMaxZoom(seaMarks), 20);
    // The settings layer sees the same registry.
    QVERIFY(MapEnvironment::isElevationProvider("Copernicus Elevation"));
    QVERIFY(MapEnvironment::isOfflineProvider("DTED Elevation"));
    QVERIFY(!MapEnvironment::isElevationProvider("Google Satellite"));
    QCOMPARE(MapEnvironment::onlineElevationProviderList(), QStringList({ "Copernicus Elevation", "Mapbox Elevation" }));
}

void UrlFactoryTest::tileSourceFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("view");
    QTest::newRow("elevation") << "Copernicus Elevation" << "Copernicus" << "Elevation";
    // The text is split at its first blank, so the view may itself contain blanks: "Google Street
    // Map" gives "Google" and "Street Map".
    QTest::newRow("view with a blank") << "Google Street Map" << "Google" << "Street Map";
    QTest::newRow("vworld") << "VWorld Satellite Map" << "VWorld" << "Satellite Map";
    // Without a blank both parts stay empty. The word is not taken as a provider with a missing
    // view, and the source is invalid.
    QTest::newRow("no blank") << "Google" << "" << "";
    QTest::newRow("empty") << "" << "" << "";
}

void UrlFactoryTest::tileSourceFromText()
{
    QFETCH(QString, text);
    QFETCH(QString, provider);
    QFETCH(QString, view);
    const TileSource source(text);
    QCOMPARE(source.providerName, provider);
    QCOMPARE(source.viewType, view);
    QCOMPARE(source.isValid(), !provider.isEmpty());
}

// A hash is four zero-padded decimal fields: id in 10 characters, x in 8, y in 8 and zoom in 3, 29
// in all. The google row reads 0093552138, 00004823, 00002931, 013.
void UrlFactoryTest::tileHashForm_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QString>("hash");
    QTest::newRow("zeros") << 0 << 0 << 0 << 0 << QStringLiteral("00000000000000000000000000000");
    QTest::newRow("google") << 93552138 << 4823 << 2931 << 13 << QStringLiteral("00935521380000482300002931013");
    QTest::newRow("widest") << 2147483647 << 99999999 << 99999999 << 999 << QStringLiteral("21474836479999999999999999999");
    // A number too wide for its field is not cut; the text grows to 30 characters instead. Cutting
    // it would make two different tiles share one hash.
    QTest::newRow("x wider than its field") << 7 << 123456789 << 1 << 2 << QStringLiteral("000000000712345678900000001002");
    QTest::newRow("zoom wider than its field") << 7 << 1 << 2 << 1000 << QStringLiteral("000000000700000001000000021000");
    // The sign takes one place of the field's width, so -10 becomes -0000010, still 8 characters,
    // and the fields after it keep their positions.
    QTest::newRow("negative cell") << 12345 << -10 << -5 << 2 << QStringLiteral("0000012345-0000010-0000005002");
    QTest::newRow("negative id") << -3 << 4 << 5 << 6 << QStringLiteral("-0000000030000000400000005006");
}

void UrlFactoryTest::tileHashForm()
{
    QFETCH(int, id);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, zoom);
    QFETCH(QString, hash);
    QCOMPARE(OrvMapEngine::getTileHash(id, x, y, zoom), hash);
}

void UrlFactoryTest::hashDecoding_data()
{
    QTest::addColumn<QString>("hash");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("zoom");
    QTest::newRow("zeros") << OrvMapEngine::getTileHash(0, 0, 0, 0) << 0 << 0 << 0 << 0;
    QTest::newRow("google") << OrvMapEngine::getTileHash(93552138, 4823, 2931, 13) << 93552138 << 4823 << 2931 << 13;
    QTest::newRow("negative cell") << OrvMapEngine::getTileHash(12345, -10, -5, 2) << 12345 << -10 << -5 << 2;
    // Fields are found by position, so a text that is not exactly 29 characters long decodes to 0
    // in each field instead of to shifted numbers.
    QTest::newRow("28 characters") << QString(28, QLatin1Char('1')) << 0 << 0 << 0 << 0;
    QTest::newRow("30 characters") << QString(30, QLatin1Char('1')) << 0 << 0 << 0 << 0;
    // The length is right and only the last character, in the zoom field, is wrong, yet id, x and
    // y are 0 as well: one bad field voids the whole hash.
    QTest::newRow("letter") << (QString(28, QLatin1Char('1')) + QLatin1Char('a')) << 0 << 0 << 0 << 0;
}

void UrlFactoryTest::hashDecoding()
{
    QFETCH(QString, hash);
    QFETCH(int, id);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, zoom);
    QCOMPARE(UrlFactory::getIdFromHash(hash), id);
    QCOMPARE(UrlFactory::getXFromHash(hash), x);
    QCOMPARE(UrlFactory::getYFromHash(hash), y);
    QCOMPARE(UrlFactory::getZoomFromHash(hash), zoom);
    // Rows with id 0 are the refused texts and the all-zero tile. They stop here, since the 28-
    // and 30-character texts would fail the length check below.
    if (id) {
        QCOMPARE(hash.size(), 29);
        const QGeoTileSpec spec = _factory()->getTileSpecFromHash(hash);
        QCOMPARE(spec.mapId(), id);
        QCOMPARE(spec.x(), x);
        QCOMPARE(spec.zoom(), zoom);
    }
}

// Each query has its own way of saying that it does not know a source, and callers depend on these
// exact values.
void UrlFactoryTest::unknownSourcesGiveFailureValues()
{
    const TileSource unknown(QStringLiteral("Foo"), QStringLiteral("Bar"));
    QCOMPARE(_factory()->getMinZoom(unknown), -1);
    QCOMPARE(_factory()->getDefaultZoom(unknown), -1);
    // The overload taking an id answers 0 where the one taking a source answers -1, so a caller
    // cannot use the same test for both.
    QCOMPARE(_factory()->getMinZoom(12345), 0);
    QCOMPARE(_factory()->averageSizeForType(unknown), 13652u);
    // A real pixel size is positive, so -1 cannot be mistaken for a result.
    QCOMPARE(_factory()->getPixelSize(unknown, QGeoCoordinate(1, 1), 3), -1.0);
    QVERIFY(_factory()->getTileURL(unknown, 1, 1, 1, nullptr).url().isEmpty());
    QVERIFY(!_factory()->isOffline(12345));
    QByteArray out;
    QVERIFY(!_factory()->serialize(12345, QGeoTileSpec(), QByteArray("x"), out));
    // After the zoom come west, north, east and south. An unknown source counts no tiles, even for
    // an area that has some.
    QCOMPARE(_factory()->getTileCount(3, 0, 1, 1, 0, unknown).tileCount, 0);
}

void UrlFactoryTest::tileUrls_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("expected"); // path and query with %L for the language; empty: no URL

    // Bing names a tile by a quadkey with one digit per zoom level, each being the x bit plus
    // twice the y bit, highest bit first. For x 3 (011) and y 5 (101) the digits are 2, 1 and 3.
    QTest::newRow("bing road") << "Bing Road" << 3 << 5 << 3 << "" << "/tiles/r213.png?g=563&mkt=%L";
    // Zoom 0 has no bits to interleave, so the quadkey is empty and only the letter remains in the
    // file name.
    QTest::newRow("bing zoom 0") << "Bing Road" << 0 << 0 << 0 << "" << "/tiles/r.png?g=563&mkt=%L";
    QTest::newRow("bing aerial") << "Bing Satellite" << 1 << 1 << 1 << "" << "/tiles/a3.jpeg?g=563&mkt=%L";
    // The row is flipped within the 8 rows of zoom 3: 8 - 1 - 5 = 2. Statkart, in the next row,
    // gets the same tile with y left at 5.
    QTest::newRow("eniro counts rows from the south") << "Eniro Topo" << 2 << 5 << 3 << "" << "/geowebcache/service/tms1.0.0/map/3/2/2.png";
    QTest::newRow("statkart") << "Statkart Topo" << 2 << 5 << 3 << "" << "/gatekeeper/gk/gk.open_gmaps?layers=topo4&zoom=3&x=2&y=5";
    // A provider that needs a token builds no URL without one, rather than a request bound to be
    // rejected.
    QTest::newRow("mapbox without token") << "Mapbox Streets" << 512 << 340 << 10 << "" << "";
    QTest::newRow("mapbox with token") << "Mapbox Streets" << 512 << 340 << 10 << "tok123" << "/v4/mapbox.streets/10/512/340.jpg80?access_token=tok123";
    QTest::newRow("vworld above 19") << "VWorld Street Map" << 1 << 1 << 20 << "" << "";
    // Outside its own coverage VWorld hands back a Bing tile, so the map has no hole there. Above
    // zoom 19 it gives no URL at all, as the row before shows.
    QTest::newRow("vworld zoom 5 is bing") << "VWorld Street Map" << 1 << 1 << 5 << "" << "/tiles/r00003.png?g=563&mkt=%L";
    QTest::newRow("vworld inside") << "VWorld Street Map" << 53 << 22 << 6 << "" << "/2d/Base/service/6/53/22.png";
    QTest::newRow("vworld zoom 7 edge") << "VWorld Street Map" << 111 << 53 << 7 << "" << "/2d/Base/service/7/111/53.png";
    // One column east of the last one served at zoom 7, which is 111, so this pins the border. The
    // Bing quadkey comes from x 112 (1110000) and y 53 (0110101).
    QTest::newRow("vworld zoom 7 outside") << "VWorld Street Map" << 112 << 53 << 7 << "" << "/tiles/r1330202.png?g=563&mkt=%L";
    // The fallback keeps the kind of picture: a satellite view turns into Bing's aerial jpeg, not
    // its road map.
    QTest::newRow("vworld satellite outside is aerial") << "VWorld Satellite Map" << 55 << 22 << 6 << "" << "/tiles/a130331.jpeg?g=563&mkt=%L";
    QTest::newRow("osm") << "OpenSeaMap Street" << 2200 << 1343 << 12 << "" << "/12/2200/1343.png";
    QTest::newRow("sea marks") << "OpenSeaMapChart Nautical" << 1 << 2 << 3 << "" << "/seamark/3/1/2.png";
    // The number of letters in s depends on the tile. The Google rows agree with (3x + y) mod 8:
    // 15 + 3 = 18 gives 2 letters here, 15 + 40000 gives 7 in the next row, and the origin gives
    // none.
    QTest::newRow("google street") << "Google Street Map" << 5 << 3 << 4 << "" << "/vt/lyrs=m@354000000&hl=%L&x=5&y=3&z=4&s=Oc";
    // The large y also brings an additional empty s between x and y. Zoom 4 has only 16 rows, so
    // this also shows that the URL is built without a range check on the cell.
    QTest::newRow("google second word") << "Google Street Map" << 5 << 40000 << 4 << "" << "/vt/lyrs=m@354000000&hl=%L&x=5&s=&y=40000&z=4&s=Ocjmigr";
    QTest::newRow("google origin") << "Google Satellite" << 0 << 0 << 1 << "" << "/kh/v=692&hl=%L&x=0&y=0&z=1&s=";
    // Cells are 0.01 degree wide, counted from 180 W and 90 S: 18855 x 0.01 - 180 = 8.55 and 13737
    // x 0.01 - 90 = 47.37. The points are the south-west and then the north-east corner, latitude
    // first.
    QTest::newRow("copernicus carpet") << "Copernicus Elevation" << 18855 << 13737 << 0 << "" << "/api/v1/carpet?points=47.37,8.55,47.38,8.56";
    QTest::newRow("mapbox terrain") << "Mapbox Elevation" << 3 << 4 << 5 << "abc" << "/v4/mapbox.terrain-rgb/5/3/4.pngraw?access_token=abc";
}

void UrlFactoryTest::tileUrls()
{
    QFETCH(QString, source);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, zoom);
    QFETCH(QString, token);
    QFETCH(QString, expected);
    // Set for each row, the empty token included, because whether a Mapbox URL exists at all
    // depends on it.
    _settings->manager->appSettings()->mapboxToken()->setRawValue(token);
    // The Google views probe their versions once; without a network manager they never do.
    const QNetworkRequest request = _factory()->getTileURL(TileSource(source), x, y, zoom, nullptr);
    if (expected.isEmpty()) {
        QVERIFY(request.url().isEmpty());
        // A refused tile yields a wholly blank request, so not even the common headers may be set
        // before the provider has decided.
        QVERIFY(request.rawHeaderList().isEmpty());
        return;
    }
    // The language is asked of the provider and not written into the table. For a VWorld row that
    // falls back to Bing it is still VWorld's provider that is asked.
    const QString language = _factory()->getProvider(TileSource(source))->language();
    expected.replace(QStringLiteral("%L"), language);
    const QUrl url = request.url();
    const QString pathAndQuery = url.path() + (url.hasQuery() ? QStringLiteral("?") + url.query() : QString());
    QCOMPARE(pathAndQuery, expected);
    QCOMPARE(request.rawHeader("Accept"), QByteArray("*/*"));
    // The host is not compared, but plain http passes only on port 8080.
    QVERIFY(url.scheme() == QLatin1String("https") || url.port() == 8080);
}

// The override swaps scheme, host and port and must leave path and query alone, so that a local
// server can answer the same requests.
void UrlFactoryTest::serviceOverrideReplacesHostOnly()
{
    qputenv("SKYLOOM_MAP_SERVICES_URL", "http://127.0.0.1:8123");
    const QUrl bing = _factory()->getTileURL(TileSource("Bing Road"), 3, 5, 3, nullptr).url();
    QCOMPARE(bing.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(bing.port(), 8123);
    QCOMPARE(bing.path(), QStringLiteral("/tiles/r213.png"));
    const QUrl carpet = _factory()->getTileURL(TileSource("Copernicus Elevation"), 18855, 13737, 0, nullptr).url();
    QCOMPARE(carpet.toString(), QStringLiteral("http://127.0.0.1:8123/api/v1/carpet?points=47.37,8.55,47.38,8.56"));
    QCOMPARE(MapServiceHosts::internetTestHost(), QStringLiteral("127.0.0.1"));
    qunsetenv("SKYLOOM_MAP_SERVICES_URL");
    // The variable is read at each request, not once at start, so removing it brings the real host
    // back immediately.
    QVERIFY(_factory()->getTileURL(TileSource("Bing Road"), 3, 5, 3, nullptr).url().host().endsWith("virtualearth.net"));
}

void UrlFactoryTest::osmRequestCarriesItsUserAgent()
{
    const QNetworkRequest osm = _factory()->getTileURL(TileSource("OpenSeaMap Street"), 1, 1, 1, nullptr);
    QCOMPARE(osm.rawHeader("User-Agent"), QByteArray("Skyloom/1.37"));
    // rawHeader() returns an empty array for an absent header as well as for an empty one.
    QCOMPARE(osm.rawHeader("Referer"), QByteArray());
    QCOMPARE(_factory()->getProvider(TileSource("OpenSeaMap Street"))->licenseString(),
             QStringLiteral("© OpenStreetMap contributors (ODbL 1.0)"));
    const QNetworkRequest bing = _factory()->getTileURL(TileSource("Bing Road"), 1, 1, 1, nullptr);
    // hasRawHeader() is used here because it tells an absent header from an empty one, which a
    // comparison of values cannot.
    QVERIFY(!bing.hasRawHeader("User-Agent"));
    QCOMPARE(bing.rawHeader("Referer"), QByteArray("https://www.bing.com/maps/"));
}

void UrlFactoryTest::tileArithmetic()
{
    const TileSource google("Google Satellite");
    QCOMPARE(_factory()->long2tileX(google, -180, 5), 0);
    // The east edge belongs to the last of the 32 columns; there is no 33rd.
    QCOMPARE(_factory()->long2tileX(google, 180, 5), 31);
    QCOMPARE(_factory()->long2tileX(google, 179.999, 5), 31);
    // The equator is the border between the two rows of zoom 1 and belongs to the southern one,
    // row 1.
    QCOMPARE(_factory()->lat2tileY(google, 0, 1), 1);
    QCOMPARE(_factory()->tileX2long(google, 0, 7), -180.0);
    // The top of row 0 is the limit of the square Web Mercator map, about 85.0511 degrees, not the
    // pole.
    QVERIFY(qAbs(_factory()->tileY2lat(google, 0, 9) - 85.0511) < 1e-4);
    // This is the equator's length, 2 pi x 6378137 m, spread over the 256 pixels of zoom 0. It
    // shrinks with the cosine of the latitude, hence the half at 60 degrees below.
    QVERIFY(qAbs(_factory()->getPixelSize(google, QGeoCoordinate(0, 0), 0) - 156543.03392) < 1e-4);
    QVERIFY(qAbs(_factory()->getPixelSize(google, QGeoCoordinate(60, 0), 0) - 156543.03392 / 2) < 1e-4);
    QCOMPARE(_factory()->getPixelSize(google, QGeoCoordinate(), 3), -1.0);
    QCOMPARE(_factory()->getPixelSize(google, QGeoCoordinate(1, 1), -1), -1.0);
    // Both corners are the same point and still count one tile, because the first and the last
    // column and row are both included.
    const OrvTileSet one = _factory()->getTileCount(10, 8.5, 47.4, 8.5, 47.4, google);
    QCOMPARE(one.tileCount, 1);
    // The size is an estimate, tile count times the source's average tile size; nothing is
    // measured.
    QCOMPARE(one.tileSize, 11000ull);

    const TileSource copernicus("Copernicus Elevation");
    // The point lies in the middle of a cell, (8.555 + 180) / 0.01 = 18855.5, so a rounding error
    // in the division cannot move it into a neighbour.
    QCOMPARE(_factory()->long2tileX(copernicus, 8.555, 0), 18855);
    QCOMPARE(_factory()->lat2tileY(copernicus, 47.375, 0), 13737);
    // A fixed figure for this source: unlike the imagery above, it is not scaled by latitude.
    QCOMPARE(_factory()->getPixelSize(copernicus, QGeoCoordinate(47, 8), 0), 30.0);
    QVERIFY(_factory()->hasFixedZoom(copernicus));
    QCOMPARE(_factory()->getProvider(copernicus)->licenseString(), QStringLiteral("© Airbus Defence and Space GmbH"));
    // The service's rows grow northwards: the south edge gives the first row.
    const OrvTileSet carpets = _factory()->getTileCount(0, 8.50, 47.405, 8.525, 47.385, copernicus);
    // Columns run from 18850 to 18852, as 8.525 gives 18852.5, and rows from 13738 to 13740.
    // Taking north as the first row, as for imagery, would turn the row range around.
    QCOMPARE(carpets.tileCount, 3 * 3);
    QCOMPARE(carpets.tileSize, 9ull * 2786);

    const TileSource mapbox("Mapbox Elevation");
    QCOMPARE(_factory()->getDefaultZoom(mapbox), 13);
    QCOMPARE(_factory()->getMaxZoom(mapbox), 15);
    QVERIFY(_factory()->requiresToken(mapbox));
    QVERIFY(_factory()->getProvider(TileSource("Bing Road"))->limitZoom());
}

void UrlFactoryTest::imageFormatSniffing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("format");
    QTest::newRow("gif") << QByteArray("GIF89a") << "gif";
    // The length is passed explicitly, so the array holds exactly these bytes whatever they are.
    QTest::newRow("jpeg") << QByteArray("\xFF\xD8\xFF\xE0", 4) << "jpg";
    QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\n....", 12) << "png";
    // Two bytes are too short to judge and give an empty format. Three unrecognised bytes, as in
    // the last row, fall back to the provider's own format.
    QTest::newRow("two bytes") << QByteArray("GI") << "";
    QTest::newRow("unknown takes the provider's") << QByteArray("ABC") << "png";
}

void UrlFactoryTest::imageFormatSniffing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, format);
    QCOMPARE(_factory()->getImageFormat(TileSource("Google Street Map"), bytes), format);
}

void UrlFactoryTest::googleProbeTakesDigitsOnly()
{
    // A local provider, not the registered one, so the versions parsed here do not reach the URLs
    // that tileUrls() expects.
    GoogleStreetMapProvider provider;
    provider.applyVersionText(QStringLiteral("x \"https://mt0.google.com/vt?lyrs=m@123456&hl=en\" "
                                             "\"https://mt1.google.com/vt?lyrs=t@77,r@88\""));
    QCOMPARE(provider.streetVersion(), QStringLiteral("m@123456"));
    QCOMPARE(provider.terrainVersion(), QStringLiteral("t@77,r@88"));
    // The text names no satellite version, so the built-in one stays. Each version is replaced
    // only when the text holds a match for it.
    QCOMPARE(provider.satelliteVersion(), QStringLiteral("692"));
    // A page cannot put text of its own into the tile URLs.
    provider.applyVersionText(QStringLiteral("https://mt0.google.com/vt?lyrs=m@1&evil=1"));
    QCOMPARE(provider.streetVersion(), QStringLiteral("m@1"));
    provider.applyVersionText(QStringLiteral("https://mt0.google.com/vt?lyrs=m@") + QString(40, QLatin1Char('9')));
    // The text offers 40 digits; the parser takes at most 12 after the 2 characters "m@", which
    // bounds what goes into each URL.
    QCOMPARE(provider.streetVersion().size(), 2 + 12);
}

void UrlFactoryTest::localImageryWithoutFolderHasNoUrl()
{
    const TileSource custom("Custom Imagery");
    QVERIFY(_factory()->isOffline(custom));
    // With no folder chosen there is no URL, rather than a path starting at the root of the file
    // system.
    QVERIFY(_factory()->getTileURL(custom, 5, 2, 3, nullptr).url().isEmpty());
    _settings->manager->flightMapSettings()->offlineTilePath()->setRawValue(QStringLiteral("/data/tiles"));
    // The path is built without looking at the disk, so the folder need not exist. Its order is
    // zoom, x, y: 3/5/2 for x 5 and y 2.
    QCOMPARE(_factory()->getTileURL(custom, 5, 2, 3, nullptr).url(), QUrl::fromLocalFile("/data/tiles/3/5/2.png"));
    const QUrl geoPdf = _factory()->getTileURL(TileSource("GeoPdf Imagery"), 0, 0, 0, nullptr).url();
    QVERIFY(geoPdf.isLocalFile());
    QVERIFY(geoPdf.path().endsWith("GeoPdfTiles/0/0/0.png"));
}

// Both local imagery sources read their folder at every tile: a custom folder chosen after
// the first tiles, and a GeoPDF import into a save path changed after the first tiles, are
// shown without a restart.
void UrlFactoryTest::localImageryFollowsItsFolders()
{
    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(first.isValid() && second.isValid());
    FlightMapSettings* map = _settings->manager->flightMapSettings();
    AppSettings* app = _settings->manager->appSettings();
    const TileSource custom("Custom Imagery");
    const TileSource geoPdf("GeoPdf Imagery");

    map->offlineTilePath()->setRawValue(first.path());
    // This first request matters: a provider that remembered the folder from its first tile would
    // pass without it and fail only at the second folder.
    QCOMPARE(_factory()->getTileURL(custom, 5, 2, 3, nullptr).url(), QUrl::fromLocalFile(first.path() + "/3/5/2.png"));
    map->offlineTilePath()->setRawValue(second.path());
    QCOMPARE(_factory()->getTileURL(custom, 5, 2, 3, nullptr).url(), QUrl::fromLocalFile(second.path() + "/3/5/2.png"));

    app->savePath()->setRawValue(first.path());
    // The tiles sit in a fixed subfolder of the save path, so changing the save path moves them
    // along with it.
    QCOMPARE(_factory()->getTileURL(geoPdf, 1, 2, 4, nullptr).url(),
             QUrl::fromLocalFile(QDir(first.path()).filePath("GeoPdfTiles") + "/4/1/2.png"));
    app->savePath()->setRawValue(second.path());
    QCOMPARE(_factory()->getTileURL(geoPdf, 1, 2, 4, nullptr).url(),
             QUrl::fromLocalFile(QDir(second.path()).filePath("GeoPdfTiles") + "/4/1/2.png"));
}

void UrlFactoryTest::carpetToGridTile()
{
    // The arguments are the south-west corner, the north-east corner, the rows from south to
    // north, then minimum and maximum. The first row sets the width of 4; the fifth value of the
    // last row, 13, is dropped.
    const QByteArray carpet = carpetJson(47.37, 8.55, 47.38, 8.56,
                                         { { 1, 2, 3, 4 }, { 5, 6, 7, 8 }, { 9, 10, 11, 12, 13 } }, 1, 12);
    QByteArray out;
    QVERIFY(_factory()->serialize(TileSource("Copernicus Elevation"), QGeoTileSpec(), carpet, out));
    // A 56-byte header followed by 4 bytes for each of the 4 x 3 heights, 104 in all.
    QCOMPARE(out.size(), 56 + 4 * 4 * 3);
    TerrainTile tile(out);
    QVERIFY(tile.isValid());
    QCOMPARE(tile.header().alignment, qint32(TerrainTile::Grid));
    QCOMPARE(tile.header().width, qint16(4));
    QCOMPARE(tile.header().height, qint16(3));
    QCOMPARE(tile.header().noDataValue, -10000.0f);
    // North-west post is the carpet's last row, first value.
    QCOMPARE(tile.elevation(QGeoCoordinate(47.38, 8.55)), 9.0);
    QCOMPARE(tile.elevation(QGeoCoordinate(47.37, 8.56)), 4.0);
    // The latitude is halfway up, so the middle row applies. The longitude is 0.33 of the way
    // across 3 steps, about 0.99, so the nearest post is the second one, 6.
    QCOMPARE(tile.elevation(QGeoCoordinate(47.375, 8.5533)), 6.0);
}

void UrlFactoryTest::carpetRefusals_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("not json") << QByteArray("{nope");
    QTest::newRow("array") << QByteArray("[1,2]");
    // The status is compared with its case: only "success" in lower case is accepted.
    QTest::newRow("capital S") << carpetJson(1, 1, 2, 2, { { 1, 2 }, { 3, 4 } }, 1, 4, "Success");
    // A row shorter than the first would leave heights undefined, so the whole carpet is refused.
    // A longer row, as in carpetToGridTile(), is merely cut.
    QTest::newRow("short row") << carpetJson(1, 1, 2, 2, { { 1, 2, 3, 4 }, { 1, 2, 3 } }, 1, 4);
    // The status is right in this row and the next, so the refusal comes from the missing
    // statistics and from the corner with one number.
    QTest::newRow("no stats") << QByteArray(R"({"status":"success","data":{"bounds":{"sw":[1,1],"ne":[2,2]},"carpet":[[1]]}})");
    QTest::newRow("short corner") << QByteArray(R"({"status":"success","data":{"bounds":{"sw":[1],"ne":[2,2]},"stats":{"min":1,"max":1,"avg":1},"carpet":[[1]]}})");
}

void UrlFactoryTest::carpetRefusals()
{
    QFETCH(QByteArray, json);
    QByteArray out;
    QVERIFY(!_factory()->serialize(TileSource("Copernicus Elevation"), QGeoTileSpec(), json, out));
}

void UrlFactoryTest::carpetKeepsHeightsBeyondSixteenBits()
{
    QByteArray out;
    // The range comes from the carpet's statistics, not from its heights, which are 1 to 4 here.
    // 40000 is above 32767 and would turn negative in a signed 16-bit field.
    QVERIFY(_factory()->serialize(TileSource("Copernicus Elevation"), QGeoTileSpec(),
                                  carpetJson(1, 1, 2, 2, { { 1, 2 }, { 3, 4 } }, 40000, 40001), out));
    TerrainTile tile(out);
    QCOMPARE(tile.minElevation(), 40000.0f);
    QCOMPARE(tile.maxElevation(), 40001.0f);
}

void UrlFactoryTest::rgbHeightsToRasterTile()
{
    const TileSource mapbox("Mapbox Elevation");
    const int mapId = UrlFactory::getIdFromType(mapbox);
    QByteArray out;
    // (1, 134, 160) encodes 0.0 m.
    QImage image(4, 4, QImage::Format_ARGB32);
    // A height is -10000 + 0.1 x (65536 R + 256 G + B). Here that is 65536 + 34304 + 160 = 100000,
    // hence 0 m. Ten more in blue adds 1 m.
    image.fill(qRgba(1, 134, 160, 255));
    image.setPixel(3, 3, qRgba(0, 0, 0, 255));      // -10000: no data, left out of the statistics
    image.setPixel(2, 3, qRgba(1, 134, 170, 254));  // not opaque: no data
    image.setPixel(0, 0, qRgba(1, 134, 170, 255));  // +1 m
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The numbers in the spec are zoom, x and y. The heights carry no position, so the tile's
    // bounds come from the spec; 0, 0, 0 is the whole Web Mercator square.
    QVERIFY(_factory()->serialize(mapbox, QGeoTileSpec(QString(), mapId, 0, 0, 0, -1), png, out));
    TerrainTile tile(out);
    QVERIFY(tile.isValid());
    QCOMPARE(tile.header().alignment, qint32(TerrainTile::Raster));
    QCOMPARE(tile.header().west, -180.0);
    QVERIFY(qAbs(tile.header().north - 85.0511) < 1e-4);
    QVERIFY(qAbs(tile.header().south + 85.0511) < 1e-4);
    // Had the (0, 0, 0) pixel been counted, the minimum would be -10000.
    QCOMPARE(tile.minElevation(), 0.0f);
    QVERIFY(qAbs(tile.maxElevation() - 1.0f) < 1e-3);
    // The image has four columns of 90 degrees each, so this point falls into the north-west
    // pixel, the one set to 1 m.
    QVERIFY(qAbs(tile.elevation(QGeoCoordinate(80, -170)) - 1.0) < 1e-3);
    QCOMPARE(tile.elevation(QGeoCoordinate(10, 10)), 0.0);
    // A no-data pixel is reported as not-a-number, so it cannot pass for a height of -10000 m.
    QVERIFY(std::isnan(tile.elevation(QGeoCoordinate(-80, 170))));

    image.fill(qRgba(1, 2, 3, 0));
    // The buffer still writes into this array. Both the array and the write position must go back
    // to the start, or the second image would begin where the first one ended.
    png.clear();
    buffer.seek(0);
    image.save(&buffer, "PNG");
    QVERIFY(_factory()->serialize(mapbox, QGeoTileSpec(QString(), mapId, 0, 0, 0, -1), png, out));
    TerrainTile empty(out);
    // With no usable pixel the statistics keep their start values, so the minimum is above the
    // maximum, and the average is 0 rather than a division by zero. The tile is still produced.
    QCOMPARE(empty.minElevation(), 9999.0f);
    QCOMPARE(empty.maxElevation(), -9999.0f);
    QCOMPARE(empty.avgElevation(), 0.0f);
    QVERIFY(!_factory()->serialize(mapbox, QGeoTileSpec(), QByteArray("not an image"), out));
}

void UrlFactoryTest::undecodableHeightImageIsRefused_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("warning");
    // Just the 8-byte PNG signature: the format is recognisable, but there is no picture behind it
    // to decode.
    const QByteArray pngStart("\x89PNG\r\n\x1a\n", 8);
    QTest::newRow("mapbox, text") << "Mapbox Elevation" << QByteArray("not an image")
                                  << "MapboxElevationProvider::serialize: Error: Input image format invalid";
    QTest::newRow("mapbox, cut png") << "Mapbox Elevation" << pngStart
                                     << "MapboxElevationProvider::serialize: Error: Input image format invalid";
    QTest::newRow("slippy, text") << "SlippyRGB Elevation" << QByteArray("not an image")
                                  << "SlippyRGBElevationProvider::serialize: Error: Input image has invalid format";
    QTest::newRow("slippy, empty") << "SlippyRGB Elevation" << QByteArray()
                                   << "SlippyRGBElevationProvider::serialize: Error: Input image has invalid format";
    // A height image larger than any tile is refused before it is decoded (1 GB and more).
    QTest::newRow("slippy, png bomb") << "SlippyRGB Elevation" << image_headers::pngBomb()
                                      << "SlippyRGBElevationProvider::serialize: Error: Input image has invalid format";
    QTest::newRow("mapbox, png bomb") << "Mapbox Elevation" << image_headers::pngBomb()
                                      << "MapboxElevationProvider::serialize: Error: Input image format invalid";
}

void UrlFactoryTest::undecodableHeightImageIsRefused()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, data);
    QFETCH(QString, warning);
    QByteArray out;
    // Must come before the call that warns. The text has to match exactly, and the test fails if
    // the warning does not appear, so rewording a message in a provider means changing its rows
    // too.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QVERIFY(!_factory()->serialize(TileSource(source), QGeoTileSpec(), data, out));
}

void UrlFactoryTest::dtedFileToRasterTile()
{
    // The sample cell is made with GDAL's command line tools, so without them the test is skipped
    // instead of failed.
    if (QStandardPaths::findExecutable("gdal_translate").isEmpty()) {
        QSKIP("gdal-bin is not installed");
    }
    QTemporaryDir dir;
    const QString tif = dir.filePath("cell.tif");
    const QString dted = dir.filePath("n47.dt1");
    // A one-degree cell at 8..9 E, 47..48 N with a west-east ramp of heights.
    QVERIFY(_run("gdal_create", { "-of", "GTiff", "-ot", "Int16", "-outsize", "121", "121", "-bands", "1",
                                  "-a_srs", "EPSG:4326", "-a_ullr", "8", "48", "9", "47", "-burn", "500", tif }));
    // The GeoTIFF is a necessary step in between: GDAL writes DTED only as a copy of an existing
    // dataset.
    QVERIFY(_run("gdal_translate", { "-q", "-of", "DTED", tif, dted }));
    QFile file(dted);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const TileSource source("DTED Elevation");
    QByteArray out;
    // For this source x and y are the whole degrees of the cell's south-west corner, 8 E and 47 N,
    // and the zoom carries the DTED level.
    QVERIFY(_factory()->serialize(source, QGeoTileSpec(QString(), UrlFactory::getIdFromType(source), 1, 8, 47, -1), bytes, out));
    TerrainTile tile(out);
    QVERIFY(tile.isValid());
    QCOMPARE(tile.header().alignment, qint32(TerrainTile::Raster));
    // DTED posts lie on the degree lines, so the raster's edge may be half a post outside them.
    // With 120 steps per degree that is about 0.004, well within the tolerance.
    QVERIFY(qAbs(tile.header().west - 8.0) < 0.01);
    QVERIFY(qAbs(tile.header().north - 48.0) < 0.01);
    QCOMPARE(tile.minElevation(), 500.0f);

    // The height GDAL itself reports at a point.
    QProcess info;
    // gdallocationinfo takes longitude before latitude, the reverse of the QGeoCoordinate used
    // below.
    info.start("gdallocationinfo", { "-valonly", "-wgs84", dted, "8.4", "47.6" });
    QVERIFY(info.waitForFinished(30000));
    // Unreadable output turns into 0, which cannot equal the tile's 500, so a failed tool run is
    // not taken for agreement.
    const double gdalHeight = QString::fromLatin1(info.readAllStandardOutput()).trimmed().toDouble();
    QCOMPARE(tile.elevation(QGeoCoordinate(47.6, 8.4)), gdalHeight);

    // A colour image is refused; bytes GDAL cannot read give no tile.
    QVERIFY(_run("gdal_create", { "-of", "GTiff", "-outsize", "8", "8", "-bands", "3", "-a_srs", "EPSG:4326",
                                  "-a_ullr", "8", "48", "9", "47", dir.filePath("rgb.tif") }));
    QFile rgb(dir.filePath("rgb.tif"));
    QVERIFY(rgb.open(QIODevice::ReadOnly));
    QVERIFY(!_factory()->serialize(source, QGeoTileSpec(), rgb.readAll(), out));
    // The first 200 bytes end within DTED's header records, before any height.
    QVERIFY(!_factory()->serialize(source, QGeoTileSpec(), bytes.left(200), out));
}

void UrlFactoryTest::dtedPathsAndPixelSize()
{
    // Longitude is padded to three digits and latitude to two, the sign becomes a letter, and the
    // level goes into the suffix.
    QCOMPARE(DTEDElevationProvider::cellPath("/r", -1, -1, 2), QStringLiteral("/r/w001/s01.dt2"));
    QCOMPARE(DTEDElevationProvider::cellPath("/r", 8, 47, 2), QStringLiteral("/r/e008/n47.dt2"));
    QCOMPARE(DTEDElevationProvider::cellPath("/r", -122, -5, 1), QStringLiteral("/r/w122/s05.dt1"));
    const TileSource source("DTED Elevation");
    // Cells are found by rounding down, not towards zero. Otherwise everything from 1 W to 1 E
    // would fall into cell 0.
    QCOMPARE(_factory()->long2tileX(source, -0.5, 2), -1);
    QCOMPARE(_factory()->lat2tileY(source, 47.2, 2), 47);
    // One degree is 111120 m, 60 nautical miles, and level 2 divides it into 3600 steps, about
    // 30.87 m. Level 1 has 1200 steps, or 92.6 m.
    QVERIFY(qAbs(_factory()->getPixelSize(source, QGeoCoordinate(0, 0), 2) - 111120.0 / 3600) < 1e-9);
    // The cosine halves 92.6 m at 60 degrees, but DTED spaces its posts twice as far apart in
    // longitude in the zone above 50 degrees, which brings it back to 92.6 m.
    QVERIFY(qAbs(_factory()->getPixelSize(source, QGeoCoordinate(60, 0), 1) - 92.6) < 1e-6);
    // Latitude 50 itself still has single spacing, so only the cosine applies; this pins the side
    // on which the zone border falls.
    QVERIFY(qAbs(_factory()->getPixelSize(source, QGeoCoordinate(50, 0), 1) - std::cos(50 * M_PI / 180) * 111120.0 / 1200) < 1e-9);
    // Without a scanned folder there is nothing to read.
    QVERIFY(_factory()->getTileURL(source, 8, 47, 2, nullptr).url().isEmpty());
    // The zoom range comes from the scanned folder too, so it is 0 until there is one.
    QCOMPARE(_factory()->getMaxZoom(source), 0);
}

void UrlFactoryTest::scanSlippyFolder_data()
{
    QTest::addColumn<QString>("parent");

    // tmpfs lists the newest entry first, a disk by hash: the same folder scans the same.
    QTest::newRow("disk") << QDir::tempPath();
    QTest::newRow("tmpfs") << QStringLiteral("/dev/shm");
}

void UrlFactoryTest::scanSlippyFolder()
{
    QFETCH(QString, parent);
    if (!QFileInfo(parent).isDir()) {
        QSKIP("No such folder here");
    }
    QTemporaryDir dir(parent + QStringLiteral("/UrlFactoryTest-XXXXXX"));
    QVERIFY(dir.isValid());
    QVERIFY(_touch(dir.path(), { QStringLiteral("10/5/7.png"), QStringLiteral("11/10/14.png"), QStringLiteral("11/10/15.jpg"),
                                 QStringLiteral("11/x/1.png") }));
    OfflineTileSet tileSet(OfflineTileSetSeam::Terrain);
    // The spy is attached before the scan starts, so the signal cannot arrive unseen. Results are
    // read only after it.
    QSignalSpy changed(&tileSet, &OfflineTileSetSeam::tileSetChanged);
    // The number is the wished default zoom and the flag asks for the list of tiles. The wish is
    // clamped to the zooms found, so 12 becomes 11 here and 0 becomes 10 in the second scan.
    tileSet.update(dir.path(), 12, true);
    QVERIFY(changed.wait(10000));
    QVERIFY(tileSet.valid());
    QCOMPARE(tileSet.datasetFormat(), int(OfflineTileSetSeam::SlippyMap));
    QCOMPARE(tileSet.numTiles(), 2);
    // The second format of the folder and the "x" column are errors.
    QCOMPARE(tileSet.numErrors(), 2);
    QCOMPARE(tileSet.tileSetInfo()->minZoom, 10);
    QCOMPARE(tileSet.tileSetInfo()->maxZoom, 11);
    QCOMPARE(tileSet.tileSetInfo()->defaultZoom, 11);
    QCOMPARE(tileSet.tileInfoList()->count(), 2);
    // By name, the first file (10/5/7.png) sets the format: the png tiles count, 15.jpg is the error.
    QStringList hashes;
    for (const auto& tile : *tileSet.tileInfoList()) {
        hashes << tile.hash;
    }
    // The order of the tile list is not part of the contract, so both sides are sorted before they
    // are compared.
    hashes.sort();
    // A path reads zoom, x, y, while getTileHash() takes x, y, zoom: 10/5/7.png is x 5, y 7 at
    // zoom 10.
    QStringList expected { OrvMapEngine::getTileHash(TileSource("SlippyRGB Elevation"), 5, 7, 10),
                           OrvMapEngine::getTileHash(TileSource("SlippyRGB Elevation"), 10, 14, 11) };
    expected.sort();
    QCOMPARE(hashes, expected);
    QCOMPARE(tileSet.tileSetInfo()->extension, QStringLiteral("png"));

    tileSet.update(dir.path(), 0, false);
    QVERIFY(changed.wait(10000));
    QCOMPARE(tileSet.tileSetInfo()->defaultZoom, 10);
    // Without the flag the tile list is empty, and the entries of the scan before do not remain.
    QVERIFY(tileSet.tileInfoList()->isEmpty());
}

void UrlFactoryTest::scanDtedFolder()
{
    QTemporaryDir dir;
    // Names are matched in lower case only, so the capital E007/N45.DT2 is the one error counted
    // below.
    QVERIFY(_touch(dir.path(), { QStringLiteral("e006/n45.dt2"), QStringLiteral("w010/s05.dt2"), QStringLiteral("E007/N45.DT2") }));
    OfflineTileSet terrain(OfflineTileSetSeam::Terrain);
    QSignalSpy changed(&terrain, &OfflineTileSetSeam::tileSetChanged);
    terrain.update(dir.path(), 12, true);
    QVERIFY(changed.wait(10000));
    QCOMPARE(terrain.datasetFormat(), int(OfflineTileSetSeam::DTED));
    QCOMPARE(terrain.numTiles(), 2);
    QCOMPARE(terrain.numErrors(), 1);
    // West and south turn into negative numbers: w010 is x -10 and s05 is y -5, so the
    // northernmost row comes from n45.
    QCOMPARE(terrain.tileSetInfo()->minX, -10);
    QCOMPARE(terrain.tileSetInfo()->maxY, 45);
    QCOMPARE(terrain.tileSetInfo()->extension, QStringLiteral("dt2"));

    // The same folder is good for terrain, but heights are no pictures, so an imagery set
    // recognises the format and refuses it.
    OfflineTileSet imagery(OfflineTileSetSeam::Imagery);
    QSignalSpy imageryChanged(&imagery, &OfflineTileSetSeam::tileSetChanged);
    imagery.update(dir.path(), 0, false);
    QVERIFY(imageryChanged.wait(10000));
    QVERIFY(!imagery.valid());
    QCOMPARE(imagery.errorMessage(), QStringLiteral("Imagery tile set cannot be DTED format"));
}

void UrlFactoryTest::scanFailures_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("message");
    QTest::newRow("only files") << QStringList { "a.png" } << "No valid tile set found in specified directory";
    // The nesting is that of a slippy folder, so it gets past the first check, but none of the
    // names is a number and no tile remains.
    QTest::newRow("no valid slippy tile") << QStringList { "a/b/c.png" } << "No valid tiles files found in specified directory";
    QTest::newRow("missing folder") << QStringList() << "Directory does not exist";
}

void UrlFactoryTest::scanFailures()
{
    QFETCH(QStringList, files);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(_touch(dir.path(), files));
    OfflineTileSet tileSet(OfflineTileSetSeam::Terrain);
    QSignalSpy changed(&tileSet, &OfflineTileSetSeam::tileSetChanged);
    // An empty file list stands for the missing folder: the scan then gets a path inside the
    // temporary folder that was never created.
    tileSet.update(files.isEmpty() ? dir.filePath("missing") : dir.path(), 12, true);
    QVERIFY(changed.wait(10000));
    QVERIFY(!tileSet.valid());
    QCOMPARE(tileSet.errorMessage(), message);
    // A failed scan has to end like a successful one, with the signal sent and the busy state
    // cleared.
    QVERIFY(!tileSet.busy());
}

void UrlFactoryTest::rescanDoesNotWaitForSupersededScan()
{
    QTemporaryDir big;
    // 200 columns of 20 files make 4000 tiles, enough work for the first scan to be under way
    // still when the second is requested.
    for (int x = 0; x < 200; ++x) {
        QDir().mkpath(big.filePath(QStringLiteral("12/%1").arg(x)));
        for (int y = 0; y < 20; ++y) {
            QFile file(big.filePath(QStringLiteral("12/%1/%2.png").arg(x).arg(y)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    QTemporaryDir small;
    QDir().mkpath(small.filePath("3/1"));
    QFile file(small.filePath("3/1/2.png"));
    QVERIFY(file.open(QIODevice::WriteOnly));

    OfflineTileSet tileSet(OfflineTileSetSeam::Terrain);
    QSignalSpy changed(&tileSet, &OfflineTileSetSeam::tileSetChanged);
    tileSet.update(big.path(), 12, true);
    // Follows with no wait in between, so it replaces a scan whose result has not been taken yet.
    tileSet.update(small.path(), 12, true);
    QVERIFY(changed.wait(10000));
    // Only the newest scan's result is taken.
    QCOMPARE(tileSet.numTiles(), 1);
    QCOMPARE(tileSet.tileSetInfo()->path, small.path());
    // Leaves time for a late result of the replaced scan. The count must stay at 1, since a second
    // signal would mean that the old folder had overwritten the new one.
    QTest::qWait(200);
    QCOMPARE(changed.count(), 1);
}

// The test class is declared in a .cpp file, so moc's output has to be included after it. It holds
// the meta-object through which Qt Test finds the slots to run.
QTEST_MAIN(UrlFactoryTest)
#include "UrlFactoryTest.moc"
