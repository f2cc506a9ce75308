// One leg of a planned flight: its terrain sampling passes from the terrain tile
// cache (a loopback server standing in for the terrain service), the collision test,
// the retries while tiles download and what disables fetching.

#include "MapTestSupport.h"

#include "AppSettings.h"
#include "FlightPathSegment.h"
#include "LoopbackHttpServer.h"
#include "TerrainSettings.h"
#include "TerrainTileManager.h"
#include "TileSource.h"
#include "UrlFactory.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <cmath>

class FlightPathSegmentTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void passesRefineToThePixelSize();
    void collisionAtEqualTerrain_data();
    void collisionAtEqualTerrain();
    void flagsThatNeverCollide_data();
    void flagsThatNeverCollide();
    void coincidentEndsNeverFetch();
    void nearlyEqualAltitudeChangesNothing();
    void longLegKeepsItsSamples();
    void everyCycleWaitsForItsTiles();
    void movedLegIsSampledAsNew();
    void failingServiceLeavesTheTerrainUnavailable();

private:
    int _carpetRequests() const;
    double _pixelSize(const QGeoCoordinate& at) const;

    QTemporaryDir _home;
    std::unique_ptr<LoopbackHttpServer> _server;
    std::unique_ptr<MapTestSettings> _settings;
    double _terrain = 100.0;      // flat terrain at this height, metres AMSL
    int _delayMs = 20;
    int _status = 200;            // the terrain service's answer
};

void FlightPathSegmentTest::initTestCase()
{
    qputenv("HOME", _home.path().toUtf8());
    initFactTestApplication();
    _server = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        if (!request.path.startsWith("/api/v1/carpet")) {
            response.status = 404;
            return response;
        }
        if (_status != 200) {
            response.status = _status;
            response.body = "service unavailable";
            return response;
        }
        const QUrlQuery query(QUrl(QString::fromUtf8(request.path)).query());
        const QStringList parts = query.queryItemValue(QStringLiteral("points")).split(QLatin1Char(','));
        const double south = parts.value(0).toDouble(), west = parts.value(1).toDouble();
        const double north = parts.value(2).toDouble(), east = parts.value(3).toDouble();
        QList<QList<double>> rows;
        for (int r = 0; r <= 10; ++r) {
            QList<double> row;
            for (int c = 0; c <= 10; ++c) {
                row << _terrain;
            }
            rows << row;
        }
        response.body = carpetJson(south, west, north, east, rows, _terrain, _terrain);
        response.delayMs = _delayMs;
        return response;
    });
    QVERIFY(_server->isListening());
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_server->port()).toUtf8());
    _settings = std::make_unique<MapTestSettings>();
    getOrvMapEngine()->init();
}

void FlightPathSegmentTest::cleanupTestCase()
{
    TerrainTileManager::destroyInstance();
    destroyMapEngine();
    _settings.reset();
}

void FlightPathSegmentTest::init()
{
    _terrain = 100.0;
    _delayMs = 20;
    _status = 200;
    _server->requests.clear();
    _settings->manager->appSettings()->disableAllPersistence()->setRawValue(true);
    _settings->manager->terrainSettings()->userProvider()->setRawValue(QStringLiteral("Copernicus Elevation"));
}

void FlightPathSegmentTest::cleanup()
{
    TerrainTileManager::destroyInstance();
}

int FlightPathSegmentTest::_carpetRequests() const
{
    int count = 0;
    for (const auto& request : _server->requests) {
        count += request.path.startsWith("/api/v1/carpet") ? 1 : 0;
    }
    return count;
}

double FlightPathSegmentTest::_pixelSize(const QGeoCoordinate& at) const
{
    const TileSource source(QStringLiteral("Copernicus Elevation"));
    UrlFactory* factory = getOrvMapEngine()->urlFactory();
    return factory->getPixelSize(source, at, factory->getDefaultZoom(source));
}

// The passes halve the spacing from half the leg down to the pixel size; each pass
// replaces the sample, the last one ending at the far end.
void FlightPathSegmentTest::passesRefineToThePixelSize()
{
    const QGeoCoordinate start(47.3705, 8.5505);
    const QGeoCoordinate end = start.atDistanceAndAzimuth(400, 90);
    const double pixel = _pixelSize(start);
    QVERIFY2(pixel > 0 && pixel < 100, qPrintable(QString::number(pixel)));

    // The point counts of the passes, worked out from the leg and the pixel size.
    const double length = start.distanceTo(end);
    QList<int> expected;
    double step = length;
    do {
        step = qMax(pixel, step / 2);
        expected << static_cast<int>(std::ceil(length / step)) + 1;
    } while (step > pixel);

    FlightPathSegment segment(start, 200, end, 200, false, false, nullptr);
    QList<int> counts;
    connect(&segment, &FlightPathSegment::amslTerrainHeightsChanged, this, [&]() { counts << segment.amslTerrainHeights().count(); });
    QTRY_COMPARE_WITH_TIMEOUT(counts, expected, 10000);
    QCOMPARE(expected.first(), 3);
    QTest::qWait(500);
    QCOMPARE(counts, expected);     // the cycle ended at the pixel size

    const QList<QGeoCoordinate>& samples = segment.amslTerrainHeights();
    QCOMPARE(samples.first().latitude(), start.latitude());
    QCOMPARE(samples.last().latitude(), end.latitude());
    QCOMPARE(samples.last().longitude(), end.longitude());
    for (const QGeoCoordinate& sample : samples) {
        QCOMPARE(sample.altitude(), 100.0);
    }
    QVERIFY(qAbs(samples[0].distanceTo(samples[1]) - pixel) < 0.01);
    QVERIFY(!segment.terrainCollision());
}

void FlightPathSegmentTest::collisionAtEqualTerrain_data()
{
    QTest::addColumn<double>("alt1");
    QTest::addColumn<double>("alt2");
    QTest::addColumn<bool>("collides");
    QTest::newRow("level at the terrain") << 100.0 << 100.0 << true;
    QTest::newRow("level 1 cm above") << 100.01 << 100.01 << false;
    QTest::newRow("climbing from below") << 90.0 << 150.0 << true;
    QTest::newRow("descending into it") << 150.0 << 99.0 << true;
    QTest::newRow("no end altitude") << qQNaN() << 150.0 << false;
}

void FlightPathSegmentTest::collisionAtEqualTerrain()
{
    QFETCH(double, alt1);
    QFETCH(double, alt2);
    QFETCH(bool, collides);
    const QGeoCoordinate start(47.3705, 8.5505);
    FlightPathSegment segment(start, alt1, start.atDistanceAndAzimuth(300, 45), alt2, false, false, nullptr);
    QSignalSpy samples(&segment, &FlightPathSegment::amslTerrainHeightsChanged);
    QTRY_VERIFY_WITH_TIMEOUT(samples.count() >= 3, 10000);
    QTest::qWait(300);
    QCOMPARE(segment.terrainCollision(), collides);
}

void FlightPathSegmentTest::flagsThatNeverCollide_data()
{
    QTest::addColumn<bool>("flyView");
    QTest::addColumn<bool>("ignore");
    QTest::newRow("fly view") << true << false;
    QTest::newRow("collision ignored") << false << true;
}

void FlightPathSegmentTest::flagsThatNeverCollide()
{
    QFETCH(bool, flyView);
    QFETCH(bool, ignore);
    const QGeoCoordinate start(47.3705, 8.5505);
    FlightPathSegment segment(start, 50, start.atDistanceAndAzimuth(300, 45), 50, flyView, ignore, nullptr);
    QTest::qWait(1000);
    QVERIFY(!segment.terrainCollision());
    segment.checkTerrainCollisions();
    QVERIFY(!segment.terrainCollision());
    QCOMPARE(_carpetRequests() > 0, !flyView);
}

void FlightPathSegmentTest::coincidentEndsNeverFetch()
{
    const QGeoCoordinate start(47.3705, 8.5505);
    FlightPathSegment segment(start, 50, start, 50, false, false, nullptr);
    QCOMPARE(segment.totalDistance(), 0.0);
    QTest::qWait(600);
    QCOMPARE(_carpetRequests(), 0);
    QVERIFY(segment.amslTerrainHeights().isEmpty());
    QVERIFY(!segment.terrainCollision());

    // Once an end moves the leg is sampled (and at 50 m it is below the terrain).
    QSignalSpy distance(&segment, &FlightPathSegment::totalDistanceChanged);
    segment.setCoordinate2(start.atDistanceAndAzimuth(200, 0));
    QCOMPARE(distance.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(segment.terrainCollision(), 10000);
}

void FlightPathSegmentTest::nearlyEqualAltitudeChangesNothing()
{
    const QGeoCoordinate start(47.3705, 8.5505);
    FlightPathSegment segment(start, 150, start.atDistanceAndAzimuth(300, 45), 150, false, false, nullptr);
    QSignalSpy samples(&segment, &FlightPathSegment::amslTerrainHeightsChanged);
    QTRY_VERIFY_WITH_TIMEOUT(samples.count() >= 3, 10000);
    QTest::qWait(300);
    samples.clear();

    QSignalSpy altitude(&segment, &FlightPathSegment::coord1AMSLAltChanged);
    segment.setCoord1AMSLAlt(150.0 * (1 + 1e-13));
    QCOMPARE(altitude.count(), 0);
    QTest::qWait(400);
    QCOMPARE(samples.count(), 0);

    // A real change starts a new cycle, whose passes test again.
    segment.setCoord1AMSLAlt(80);
    QCOMPARE(altitude.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(segment.terrainCollision(), 10000);
}

void FlightPathSegmentTest::longLegKeepsItsSamples()
{
    const QGeoCoordinate start(47.3705, 8.5505);
    FlightPathSegment segment(start, 150, start.atDistanceAndAzimuth(300, 90), 150, false, false, nullptr);
    QSignalSpy samples(&segment, &FlightPathSegment::amslTerrainHeightsChanged);
    QTRY_VERIFY_WITH_TIMEOUT(samples.count() >= 3, 10000);
    QTest::qWait(300);
    const QList<QGeoCoordinate> before = segment.amslTerrainHeights();
    const int requests = _carpetRequests();

    segment.setCoordinate2(start.atDistanceAndAzimuth(300000, 90));
    QVERIFY(segment.totalDistance() >= FlightPathSegment::kMaxFetchDistance);
    QTest::qWait(600);
    QCOMPARE(segment.amslTerrainHeights(), before);
    QCOMPARE(_carpetRequests(), requests);
}

// A cycle that ran out of retries while its tiles were slow must not leave later cycles
// without any: after an end moves to ground whose tiles are not loaded yet, the new
// cycle waits for them again and gets its samples.
void FlightPathSegmentTest::everyCycleWaitsForItsTiles()
{
    _delayMs = 7000;    // longer than 25 retries 200 ms apart
    const QGeoCoordinate start(47.4105, 8.5805);
    FlightPathSegment segment(start, 150, start.atDistanceAndAzimuth(300, 90), 150, false, false, nullptr);
    QSignalSpy samples(&segment, &FlightPathSegment::amslTerrainHeightsChanged);
    QTest::qWait(6000);
    QCOMPARE(samples.count(), 0);
    QTest::qWait(2500);     // the tile has arrived, but no retry is left to notice it
    QCOMPARE(samples.count(), 0);

    _delayMs = 500;
    const QGeoCoordinate elsewhere(47.4505, 8.6205);   // another tile
    segment.setCoordinate1(elsewhere);
    segment.setCoordinate2(elsewhere.atDistanceAndAzimuth(300, 90));
    QTRY_VERIFY_WITH_TIMEOUT(samples.count() >= 3, 10000);
    QCOMPARE(segment.amslTerrainHeights().last().altitude(), 100.0);
}

// A leg moved to other ends is as though made there: nothing of the old place is kept, the
// new place is sampled and tested, and ends given again as they are change nothing.
void FlightPathSegmentTest::movedLegIsSampledAsNew()
{
    const QGeoCoordinate start(47.3705, 8.5505);
    FlightPathSegment segment(start, 90, start.atDistanceAndAzimuth(300, 45), 90, false, false, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(segment.terrainCollision(), 10000);
    QTest::qWait(300);

    // Elsewhere, above the terrain: the old samples and collision go at once.
    const QGeoCoordinate elsewhere(47.4305, 8.6005);
    const QGeoCoordinate elsewhereEnd = elsewhere.atDistanceAndAzimuth(400, 90);
    QSignalSpy collision(&segment, &FlightPathSegment::terrainCollisionChanged);
    QSignalSpy moved(&segment, &FlightPathSegment::coordinate1Changed);
    segment.setEnds(elsewhere, 150, elsewhereEnd, 150);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(collision.count(), 1);
    QVERIFY(!segment.terrainCollision());
    QVERIFY(segment.amslTerrainHeights().isEmpty());
    QCOMPARE(segment.coordinate1(), elsewhere);
    QCOMPARE(segment.coord2AMSLAlt(), 150.0);
    QVERIFY(qAbs(segment.totalDistance() - 400.0) < 0.5);
    QSignalSpy samples(&segment, &FlightPathSegment::amslTerrainHeightsChanged);
    QTRY_VERIFY_WITH_TIMEOUT(samples.count() >= 3, 10000);
    QTest::qWait(300);
    QCOMPARE(segment.amslTerrainHeights().first().longitude(), elsewhere.longitude());
    QCOMPARE(segment.amslTerrainHeights().last().longitude(), elsewhereEnd.longitude());
    QVERIFY(!segment.terrainCollision());

    // The same ends again: no new cycle.
    samples.clear();
    const int requests = _carpetRequests();
    segment.setEnds(elsewhere, 150, elsewhereEnd, 150);
    QTest::qWait(400);
    QCOMPARE(samples.count(), 0);
    QCOMPARE(_carpetRequests(), requests);
    QCOMPARE(segment.amslTerrainHeights().count() > 0, true);

    // Only lower: tested again, now into the terrain.
    segment.setEnds(elsewhere, 95, elsewhereEnd, 95);
    QTRY_VERIFY_WITH_TIMEOUT(segment.terrainCollision(), 10000);

    // Coincident ends are not sampled, as a new leg's are not.
    segment.setEnds(start, 50, start, 50);
    QCOMPARE(segment.totalDistance(), 0.0);
    QVERIFY(!segment.terrainCollision());
    samples.clear();
    QTest::qWait(600);
    QCOMPARE(samples.count(), 0);
    QVERIFY(segment.amslTerrainHeights().isEmpty());
}


// A terrain service that answers with errors leaves the leg without samples and says the
// terrain is unavailable; moved to where the service answers, the leg gets its samples
// and is no longer so.
void FlightPathSegmentTest::failingServiceLeavesTheTerrainUnavailable()
{
    _status = 503;
    const QGeoCoordinate start(47.4705, 8.6505);
    FlightPathSegment segment(start, 150, start.atDistanceAndAzimuth(300, 90), 150, false, false, nullptr);
    QSignalSpy unavailable(&segment, &FlightPathSegment::terrainUnavailableChanged);
    QVERIFY(!segment.terrainUnavailable());
    QTRY_VERIFY_WITH_TIMEOUT(segment.terrainUnavailable(), 20000);
    QCOMPARE(unavailable.count(), 1);
    QVERIFY(segment.amslTerrainHeights().isEmpty());
    QVERIFY(_carpetRequests() > 0);

    _status = 200;
    const QGeoCoordinate elsewhere(47.4905, 8.6705);   // another tile
    segment.setEnds(elsewhere, 150, elsewhere.atDistanceAndAzimuth(300, 90), 150);
    QVERIFY(!segment.terrainUnavailable());
    QTRY_VERIFY_WITH_TIMEOUT(!segment.amslTerrainHeights().isEmpty(), 10000);
    QVERIFY(!segment.terrainUnavailable());
    QCOMPARE(segment.amslTerrainHeights().last().altitude(), 100.0);
}

QTEST_MAIN(FlightPathSegmentTest)
#include "tst_FlightPathSegment.moc"
