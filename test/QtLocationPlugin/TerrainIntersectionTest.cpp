/*
 * Runs ray-to-terrain searches end to end against an HTTP server inside the test process that
 * answers elevation requests with flat ground. The lambda installed during set-up reads the height
 * and failure flag from the test object on each request, so a test changes the terrain by changing
 * those members. A query either refuses its arguments at once or starts a search that reports
 * later through a signal, which a spy counts. The server has to be listening before the map engine
 * starts, because the service address carries its port. The tile manager is dropped after each
 * test, and the settings and terrain state are set again before the next.
 */
#include "MapTestSupport.h"

#include "AppSettings.h"
#include "LoopbackHttpServer.h"
#include "TerrainIntersection.h"
#include "TerrainSettings.h"
#include "TerrainTileManager.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <Eigen/Geometry>

#include <cmath>

// Qt Test stores data columns in QVariant, which needs these types registered before addColumn and
// QFETCH can use them.
Q_DECLARE_METATYPE(Eigen::Quaterniond)
Q_DECLARE_METATYPE(TerrainIntersection::State)

// Lines of sight against terrain served by a loopback server standing in for the terrain
// service: flat ground at a height the test sets.
class TerrainIntersectionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls init and cleanup around each data row, not just once per test function.
    void init();
    void cleanup();

    void refusedArguments_data();
    void refusedArguments();
    void imagePointAngles_data();
    void imagePointAngles();
    void rayMeetsGround_data();
    void rayMeetsGround();
    void terrainFailureEndsTheSearch();
    void newQueryAbandonsTheRunningSearch();

private:
    // Waits for the one result of the running search; false when none came.
    static bool waitForResult(QSignalSpy& spy) { return spy.count() > 0 || spy.wait(20000); }

    // Declared first and so destroyed last, after the server and the settings that may still use
    // the directory.
    QTemporaryDir _home;
    std::unique_ptr<LoopbackHttpServer> _server;
    std::unique_ptr<MapTestSettings> _settings;
    // Metres; the server lambda reads it when a request arrives, so a new value affects later
    // downloads and not tiles already fetched.
    double _ground = 400.0;
    // While true, each request gets status 500, whatever its path.
    bool _fail = false;
};

namespace {

// Built without an altitude, so it is not a complete ray origin: the rows expecting "Invalid ray
// origin" use it as it is, and other tests add an altitude to its latitude and longitude.
const QGeoCoordinate kOrigin(47.005, 8.005);

// The pitch (negative: down) of a ray from `above` metres over flat ground that meets
// it `distance` metres away, the ground falling away with the earth's curvature.
double pitchToMeetGroundAt(double distance, double above)
{
    // Drop of a sphere of radius 6371 km below the tangent plane, approximated as d²/2R: about
    // 0.18 m at 1500 m, but 6.9 m at 9400 m, too much to ignore for such shallow rays.
    const double drop = distance * distance / (2.0 * 6371000.0);
    // For 1500 m from 100 m up this is atan(100.18 / 1500), a pitch of about -3.82 degrees.
    return -qRadiansToDegrees(std::atan((above + drop) / distance));
}

} // namespace

void TerrainIntersectionTest::initTestCase()
{
    // Set before the application is initialised, so that whatever it looks up under HOME lands in
    // the temporary directory.
    qputenv("HOME", _home.path().toUtf8());
    initFactTestApplication();
    _server = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        if (!request.path.startsWith("/api/v1/carpet") || _fail) {
            response.status = _fail ? 500 : 404;
            return response;
        }
        // The request path still carries its query string. "points" holds four comma-separated
        // numbers, which are handed back to carpetJson in the same order; value() gives an empty
        // string for a missing one, which converts to 0 instead of reading out of range.
        const QUrlQuery query(QUrl(QString::fromUtf8(request.path)).query());
        const QStringList p = query.queryItemValue(QStringLiteral("points")).split(QLatin1Char(','));
        QList<QList<double>> rows;
        // An 11 by 11 grid with the same height everywhere, so interpolating between samples also
        // gives exactly _ground.
        for (int r = 0; r <= 10; ++r) {
            rows << QList<double>(QVector<double>(11, _ground).toList());
        }
        response.body = carpetJson(p.value(0).toDouble(), p.value(1).toDouble(), p.value(2).toDouble(),
                                   p.value(3).toDouble(), rows, _ground, _ground);
        // The delay keeps a download pending long enough for newQueryAbandonsTheRunningSearch to
        // start its second query in the meantime.
        response.delayMs = 20;
        return response;
    });
    QVERIFY(_server->isListening());
    // The port is known once the server listens, and the address must be in the environment before
    // the settings and the map engine are created.
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_server->port()).toUtf8());
    _settings = std::make_unique<MapTestSettings>();
    getOrvMapEngine()->init();
}

void TerrainIntersectionTest::cleanupTestCase()
{
    // The tile manager goes before the map engine, and the settings go last, the reverse of how
    // they are needed. cleanup() has already destroyed the instance after the last test, so this
    // call has to cope with finding none.
    TerrainTileManager::destroyInstance();
    destroyMapEngine();
    _settings.reset();
}

void TerrainIntersectionTest::init()
{
    // Undoes what the previous test left behind, such as the _fail set by
    // terrainFailureEndsTheSearch.
    _ground = 400.0;
    _fail = false;
    _settings->manager->appSettings()->disableAllPersistence()->setRawValue(true);
    _settings->manager->terrainSettings()->userProvider()->setRawValue(QStringLiteral("Copernicus Elevation"));
}

void TerrainIntersectionTest::cleanup()
{
    // Without this, heights held by the shared manager could answer the next test's query without
    // a request to the server.
    TerrainTileManager::destroyInstance();
}

void TerrainIntersectionTest::refusedArguments_data()
{
    // Selects the overload under test. Each row still fills every column: angle rows carry unused
    // image values, and image rows carry an unused pitch and yaw.
    QTest::addColumn<bool>("byImagePoint");
    QTest::addColumn<QGeoCoordinate>("origin");
    QTest::addColumn<double>("pitch");
    QTest::addColumn<double>("yaw");
    QTest::addColumn<Eigen::Quaterniond>("orientation");
    QTest::addColumn<double>("hfov");
    QTest::addColumn<double>("vfov");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QString>("message"); // empty: accepted

    const double nan = qQNaN();
    const QGeoCoordinate origin(47.005, 8.005, 500);
    const Eigen::Quaterniond identity = Eigen::Quaterniond::Identity();
    const Eigen::Quaterniond id = identity;
    QTest::newRow("angles accepted") << false << origin << -45.0 << 0.0 << id << 60.0 << 60.0 << 0.5 << 0.5 << QString();
    QTest::newRow("origin without altitude") << false << kOrigin << -45.0 << 0.0 << id << 60.0 << 60.0 << 0.5 << 0.5
                                             << "Invalid ray origin";
    QTest::newRow("invalid origin") << false << QGeoCoordinate() << -45.0 << 0.0 << id << 60.0 << 60.0 << 0.5 << 0.5
                                    << "Invalid ray origin";
    QTest::newRow("pitch NaN") << false << origin << nan << 0.0 << id << 60.0 << 60.0 << 0.5 << 0.5 << "Invalid pitch angle";
    QTest::newRow("yaw NaN") << false << origin << -45.0 << nan << id << 60.0 << 60.0 << 0.5 << 0.5 << "Invalid yaw angle";
    // All three arguments are bad here, which pins down which message wins.
    QTest::newRow("origin checked before pitch") << false << QGeoCoordinate() << nan << nan << id << 60.0 << 60.0 << 0.5
                                                 << 0.5 << "Invalid ray origin";

    // Accepted rows must also end in a hit. With level orientation the image centre looks at the
    // horizon, so y is 1.0, the bottom edge, which looks 30 degrees down.
    QTest::newRow("image point accepted") << true << origin << 0.0 << 0.0 << id << 60.0 << 60.0 << 0.5 << 1.0 << QString();
    QTest::newRow("image origin invalid") << true << kOrigin << 0.0 << 0.0 << id << 60.0 << 60.0 << 0.5 << 0.5
                                          << "Invalid ray origin";
    // This row and the next bracket the tolerance on the quaternion's length: an error of
    // 0.0000005 passes and one of 0.00001 does not.
    QTest::newRow("norm 1.0000005 accepted") << true << origin << 0.0 << 0.0 << Eigen::Quaterniond(1.0000005, 0, 0, 0)
                                             << 60.0 << 60.0 << 0.5 << 1.0 << QString();
    QTest::newRow("norm 1.00001 refused") << true << origin << 0.0 << 0.0 << Eigen::Quaterniond(1.00001, 0, 0, 0) << 60.0
                                          << 60.0 << 0.5 << 0.5 << "Invalid image orientation";
    QTest::newRow("zero quaternion") << true << origin << 0.0 << 0.0 << Eigen::Quaterniond(0, 0, 0, 0) << 60.0 << 60.0
                                     << 0.5 << 0.5 << "Invalid image orientation";
    // The limits themselves are refused: 0 and 360 horizontally, 180 vertically. The image
    // coordinates differ, as 0 and 1 are both valid there.
    QTest::newRow("hfov 360") << true << origin << 0.0 << 0.0 << id << 360.0 << 60.0 << 0.5 << 0.5
                              << "Invalid horizontal field of view";
    QTest::newRow("hfov 0") << true << origin << 0.0 << 0.0 << id << 0.0 << 60.0 << 0.5 << 0.5
                            << "Invalid horizontal field of view";
    QTest::newRow("hfov NaN") << true << origin << 0.0 << 0.0 << id << nan << 60.0 << 0.5 << 0.5
                              << "Invalid horizontal field of view";
    QTest::newRow("vfov 180") << true << origin << 0.0 << 0.0 << id << 60.0 << 180.0 << 0.5 << 0.5
                              << "Invalid vertical field of view";
    QTest::newRow("vfov negative") << true << origin << 0.0 << 0.0 << id << 60.0 << -1.0 << 0.5 << 0.5
                                   << "Invalid vertical field of view";
    QTest::newRow("x above 1") << true << origin << 0.0 << 0.0 << id << 60.0 << 60.0 << 1.01 << 0.5
                               << "Invalid relative image x-coordinate";
    QTest::newRow("x NaN") << true << origin << 0.0 << 0.0 << id << 60.0 << 60.0 << nan << 0.5
                           << "Invalid relative image x-coordinate";
    QTest::newRow("y below 0") << true << origin << 0.0 << 0.0 << id << 60.0 << 60.0 << 0.5 << -0.01
                               << "Invalid relative image y-coordinate";
    QTest::newRow("corner 0,1 accepted") << true << origin << 0.0 << 0.0 << id << 60.0 << 60.0 << 0.0 << 1.0 << QString();
}

void TerrainIntersectionTest::refusedArguments()
{
    QFETCH(bool, byImagePoint);
    QFETCH(QGeoCoordinate, origin);
    QFETCH(double, pitch);
    QFETCH(double, yaw);
    QFETCH(Eigen::Quaterniond, orientation);
    QFETCH(double, hfov);
    QFETCH(double, vfov);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(QString, message);

    TerrainIntersection intersection;
    // The spy is attached before the query so that even an immediate signal would be counted.
    QSignalSpy results(&intersection, &TerrainIntersection::resultChanged);
    const Result<void> started = byImagePoint ? intersection.query(origin, orientation, hfov, vfov, x, y)
                                              : intersection.query(origin, pitch, yaw);
    if (!message.isEmpty()) {
        QVERIFY(!started);
        QCOMPARE(started.error().toString(), message);
        QCOMPARE(intersection.state(), TerrainIntersection::State::Idle);
        // Delivers anything already queued, so a refused query that still posted a result would be
        // caught by the count.
        QCoreApplication::processEvents();
        QCOMPARE(results.count(), 0);
        return;
    }
    // The message argument may be evaluated even when the check passes, so error() is called only
    // if the query failed.
    QVERIFY2(started, qPrintable(started ? QString() : started.error().toString()));
    QCOMPARE(intersection.state(), TerrainIntersection::State::InProgress);
    QVERIFY(waitForResult(results));
    QCOMPARE(intersection.state(), TerrainIntersection::State::Success);
}

void TerrainIntersectionTest::imagePointAngles_data()
{
    QTest::addColumn<Eigen::Quaterniond>("orientation");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("pitch");
    QTest::addColumn<double>("yaw");

    const Eigen::Quaterniond identity = Eigen::Quaterniond::Identity();
    // The camera turned 45 degrees down (about east), then 90 degrees right (about down).
    const Eigen::Quaterniond lookingEastDown(Eigen::AngleAxisd(M_PI_2, Eigen::Vector3d::UnitZ())
                                             * Eigen::AngleAxisd(-M_PI_4, Eigen::Vector3d::UnitY()));
    // With a 60 degree field of view each edge lies 30 degrees from the centre. Image y grows
    // downwards, so y = 1 gives pitch -30, while x = 1 gives yaw +30.
    QTest::newRow("centre") << identity << 0.5 << 0.5 << 0.0 << 0.0;
    QTest::newRow("bottom edge") << identity << 0.5 << 1.0 << -30.0 << 0.0;
    QTest::newRow("top edge") << identity << 0.5 << 0.0 << 30.0 << 0.0;
    QTest::newRow("right edge") << identity << 1.0 << 0.5 << 0.0 << 30.0;
    QTest::newRow("left edge") << identity << 0.0 << 0.5 << 0.0 << -30.0;
    // The right-hand factor of the product applies first: forward (north) tilts 45 degrees down,
    // then swings round to east. Multiplied the other way round, the camera would look level to
    // the east. The bottom edge adds 30 degrees, giving -75.
    QTest::newRow("turned camera centre") << lookingEastDown << 0.5 << 0.5 << -45.0 << 90.0;
    QTest::newRow("turned camera bottom") << lookingEastDown << 0.5 << 1.0 << -75.0 << 90.0;
}

void TerrainIntersectionTest::imagePointAngles()
{
    QFETCH(Eigen::Quaterniond, orientation);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, pitch);
    QFETCH(double, yaw);

    TerrainIntersection intersection;
    QSignalSpy results(&intersection, &TerrainIntersection::resultChanged);
    QVERIFY(intersection.query(QGeoCoordinate(47.005, 8.005, 500), orientation, 60.0, 60.0, x, y));
    // Both angles are readable as soon as query() returns, before any terrain has arrived.
    QVERIFY2(std::abs(intersection.pitch() - pitch) < 1e-9, qPrintable(QString::number(intersection.pitch())));
    QVERIFY2(std::abs(intersection.yaw() - yaw) < 1e-9, qPrintable(QString::number(intersection.yaw())));
    // Lets the search finish before its object goes away. The state is not checked, because the
    // level and upward rows do not hit the ground.
    QVERIFY(waitForResult(results));
}

void TerrainIntersectionTest::rayMeetsGround_data()
{
    QTest::addColumn<double>("above"); // metres over the ground
    QTest::addColumn<double>("pitch");
    QTest::addColumn<double>("yaw");
    QTest::addColumn<TerrainIntersection::State>("state");
    QTest::addColumn<double>("distance"); // of the hit from below the origin; NaN: no hit

    using State = TerrainIntersection::State;
    const double none = qQNaN();
    QTest::newRow("straight down") << 100.0 << -90.0 << 0.0 << State::Success << 0.0;
    // The expected distance is horizontal, height / tan(angle): 100 / tan 45° = 100 m here, and 50
    // / tan 30° = 86.6 m in the south-west row.
    QTest::newRow("45 down from 100 m") << 100.0 << -45.0 << 0.0 << State::Success << 100.0;
    QTest::newRow("45 down towards east") << 100.0 << -45.0 << 90.0 << State::Success << 100.0;
    QTest::newRow("30 down towards south-west") << 50.0 << -30.0 << 225.0 << State::Success << 50.0 * std::sqrt(3.0);
    // Profiles reach 990 m each; the tenth ends at 9900 m.
    QTest::newRow("hit in the second profile") << 100.0 << pitchToMeetGroundAt(1500, 100) << 0.0 << State::Success << 1500.0;
    QTest::newRow("hit in the tenth profile") << 100.0 << pitchToMeetGroundAt(9400, 100) << 0.0 << State::Success << 9400.0;
    QTest::newRow("beyond ten profiles") << 100.0 << pitchToMeetGroundAt(10500, 100) << 0.0 << State::MaxIterationsReached
                                         << none;
    QTest::newRow("looking up") << 100.0 << 10.0 << 0.0 << State::MaxIterationsReached << none;
    // The origin is at 380 m under ground at 400 m, so a descending ray moves further away from
    // the surface and does not cross it.
    QTest::newRow("below the ground looking down") << -20.0 << -45.0 << 0.0 << State::MaxIterationsReached << none;
}

void TerrainIntersectionTest::rayMeetsGround()
{
    QFETCH(double, above);
    QFETCH(double, pitch);
    QFETCH(double, yaw);
    QFETCH(TerrainIntersection::State, state);
    QFETCH(double, distance);

    const QGeoCoordinate origin(kOrigin.latitude(), kOrigin.longitude(), _ground + above);
    TerrainIntersection intersection;
    QSignalSpy results(&intersection, &TerrainIntersection::resultChanged);
    QVERIFY(intersection.query(origin, pitch, yaw));
    QVERIFY(waitForResult(results));
    QTest::qWait(50); // a second result would come now
    QCOMPARE(results.count(), 1);
    QCOMPARE(intersection.state(), state);
    const auto reported = results.first().first().value<std::optional<QGeoCoordinate>>();
    // A NaN distance in the row stands for "no hit expected".
    QCOMPARE(reported.has_value(), !std::isnan(distance));
    QCOMPARE(intersection.result().has_value(), reported.has_value());
    if (!reported) {
        return;
    }
    const QGeoCoordinate hit = *reported;
    QCOMPARE(*intersection.result(), hit);
    // The hit is moved to the origin's altitude so that the ground distance is compared, not the
    // slanting one: 100 m rather than 141 m for a 45 degree ray from 100 m.
    const double ground = origin.distanceTo(QGeoCoordinate(hit.latitude(), hit.longitude(), origin.altitude()));
    // Allows 0.5 % but at least 1 m: 1 m at 100 m, 7.5 m at 1500 m, 47 m at 9400 m.
    QVERIFY2(std::abs(ground - distance) < std::max(1.0, distance * 0.005),
             qPrintable(QStringLiteral("hit %1 m away, expected %2").arg(ground).arg(distance)));
    QVERIFY2(std::abs(hit.altitude() - _ground) < 0.5, qPrintable(QString::number(hit.altitude())));
    // Straight below the origin the azimuth has no meaning, so it is skipped there.
    if (distance > 1.0) {
        const double azimuth = origin.azimuthTo(hit);
        // Wraps the difference into -180 to 180, so an azimuth of 359.95 against a yaw of 0 is off
        // by -0.05 and not by almost a full turn.
        const double off = std::remainder(azimuth - yaw, 360.0);
        QVERIFY2(std::abs(off) < 0.1, qPrintable(QString::number(azimuth)));
    }
}

void TerrainIntersectionTest::terrainFailureEndsTheSearch()
{
    TerrainIntersection intersection;
    QSignalSpy results(&intersection, &TerrainIntersection::resultChanged);
    const QGeoCoordinate origin(kOrigin.latitude(), kOrigin.longitude(), _ground + 100);
    QVERIFY(intersection.query(origin, -45.0, 0.0));
    QVERIFY(waitForResult(results));
    QVERIFY(intersection.result().has_value());

    // Somewhere the terrain service has no answer for: the last hit is cleared.
    TerrainTileManager::destroyInstance();
    _fail = true;
    // Otherwise waitForResult would return at once on the first query's result.
    results.clear();
    QVERIFY(intersection.query(QGeoCoordinate(46.5, 7.5, 900), -45.0, 0.0));
    QVERIFY(waitForResult(results));
    QTest::qWait(50);
    QCOMPARE(results.count(), 1);
    QCOMPARE(intersection.state(), TerrainIntersection::State::Error);
    QVERIFY(!results.first().first().value<std::optional<QGeoCoordinate>>().has_value());
    QVERIFY(!intersection.result().has_value());
}

void TerrainIntersectionTest::newQueryAbandonsTheRunningSearch()
{
    TerrainIntersection intersection;
    QSignalSpy results(&intersection, &TerrainIntersection::resultChanged);
    // Two places on different terrain tiles: the first one's tile is still downloading
    // when the second query comes.
    QVERIFY(intersection.query(QGeoCoordinate(47.005, 8.005, _ground + 100), -90.0, 0.0));
    // About 4.5 km from the first place, so the 1 m check below cannot mistake one hit for the
    // other.
    const QGeoCoordinate second(47.035, 8.045, _ground + 100);
    // No event loop runs between the two queries, so the first cannot have reported yet.
    QVERIFY(intersection.query(second, -90.0, 0.0));
    QVERIFY(waitForResult(results));
    // Well beyond the server's 20 ms delay, so a late result from the abandoned search would raise
    // the count to 2.
    QTest::qWait(200); // the first tile's answer has come meanwhile
    QCOMPARE(results.count(), 1);
    const auto hit = results.first().first().value<std::optional<QGeoCoordinate>>();
    QVERIFY(hit.has_value());
    QVERIFY2(hit->distanceTo(QGeoCoordinate(second.latitude(), second.longitude(), hit->altitude())) < 1.0,
             qPrintable(hit->toString()));
    QCOMPARE(intersection.state(), TerrainIntersection::State::Success);
}

// The class with Q_OBJECT lives in this source file, so the generated moc code has to be included
// after it.
QTEST_MAIN(TerrainIntersectionTest)
#include "TerrainIntersectionTest.moc"
