/*
 * Runs reverse geocoding against a local HTTP server and checks that a good answer is emitted as a
 * location and an error reply is not. initTestCase() has to come first: it moves settings and
 * caches into a temporary folder, starts the server and stores its address as the geocoding host.
 * The cases steer the server through _status, which its handler reads when a request arrives, and
 * afterwards look at the requests it recorded.
 */
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtLocation/QGeoCodeReply>
#include <QtPositioning/QGeoAddress>
#include <QtTest/QtTest>

#include "LoopbackHttpServer.h"
#include "Utility/GeoCoordinateSearch.h"

// Reverse geocoding through Qt Location's OpenStreetMap plugin, with the
// geocoding host pointed at a loopback Nominatim stand-in.
class GeoCoordinateSearchTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void defaultHost();
    void answerEmitsLocation();
    void failedReplyEmitsNothing();

private:
    QTemporaryDir _home;
    int _status = 200;
    // Declared last, so it is destroyed first, while the _status its handler reads still exists.
    std::unique_ptr<LoopbackHttpServer> _server;
};

void GeoCoordinateSearchTest::initTestCase()
{
    QVERIFY(_home.isValid());
    // These variables and the names set below decide where QSettings stores its file, so they are
    // set before the first QSettings object; otherwise the host override could land in the user's
    // own settings.
    qputenv("HOME", _home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", _home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", _home.filePath(QStringLiteral("cache")).toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("GeoCoordinateSearchTest"));

    _server = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.status = _status;
        response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        if (_status == 200) {
            response.body = R"({"place_id":1,"lat":"47.3769","lon":"8.5417","display_name":"Bahnhofplatz, Zurich, Switzerland",
                "address":{"road":"Bahnhofplatz","city":"Zurich","postcode":"8001","country":"Switzerland","country_code":"ch"},
                "boundingbox":["47.3760","47.3780","8.5400","8.5430"]})";
        } else {
            response.body = R"({"error":"Unable to geocode"})";
        }
        return response;
    });
    QVERIFY(_server->isListening());

    QSettings settings;
    settings.setValue(QLatin1String(OsmGeocoding::hostSettingsKey), _server->url(QString()));
}

void GeoCoordinateSearchTest::defaultHost()
{
    // The override is already stored by now, yet params still has to hold the public default.
    QCOMPARE(OsmGeocoding::params.value(QStringLiteral("osm.geocoding.host")).toString(),
             QStringLiteral("https://nominatim.openstreetmap.org"));
}

void GeoCoordinateSearchTest::answerEmitsLocation()
{
    _status = 200;
    GeoCoordinateSearch search;
    QSignalSpy ready(&search, &GeoCoordinateSearch::queryReady);
    search.reverseGeocode(QGeoCoordinate(47.3769, 8.5417));
    QVERIFY(ready.wait(5000));
    QCOMPARE(ready.count(), 1);
    const QGeoLocation location = ready.first().first().value<QGeoLocation>();
    QCOMPARE(location.address().city(), QStringLiteral("Zurich"));
    // distanceTo() gives metres, so the location must lie within one metre of the point asked for.
    QVERIFY(location.coordinate().distanceTo(QGeoCoordinate(47.3769, 8.5417)) < 1.0);

    QVERIFY(!_server->requests.isEmpty());
    const QByteArray path = _server->requests.last().path;
    QVERIFY2(path.startsWith("/reverse"), path.constData());
    QVERIFY(path.contains("lat=47.3769"));
}

void GeoCoordinateSearchTest::failedReplyEmitsNothing()
{
    _status = 500;
    GeoCoordinateSearch search;
    QSignalSpy ready(&search, &GeoCoordinateSearch::queryReady);
    // The server keeps requests from earlier cases, so arrival is seen as growth over this count.
    const int before = _server->requests.size();
    search.reverseGeocode(QGeoCoordinate(1, 2));
    QTRY_VERIFY_WITH_TIMEOUT(_server->requests.size() > before, 5000);
    // A signal that should not come cannot be waited for. Once the request has arrived, 300 ms of
    // event processing give a wrong emission time to show up.
    QTest::qWait(300);
    QCOMPARE(ready.count(), 0);
    // The reply was released: no geocode reply remains below the provider.
    QTRY_VERIFY(search.findChildren<QGeoCodeReply*>().isEmpty());
}

QTEST_GUILESS_MAIN(GeoCoordinateSearchTest)
#include "GeoCoordinateSearchTest.moc"
