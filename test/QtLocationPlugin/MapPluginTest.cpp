/*
 * Drives the geo-service plugin through the interfaces an application uses: a QML Map,
 * QGeoServiceProvider and the tiled mapping engine. initTestCase() starts a loopback server,
 * points SKYLOOM_MAP_SERVICES_URL at it and then starts the map engine, which all the tests share.
 * A geocoding test first puts the reply body into _answer, sends its request, lets _wait() run the
 * event loop until the reply ends, and then checks both the parsed reply and the request the
 * server recorded. The cache tests need no request: they pass plugin parameters and read back the
 * limits and the folder.
 */
#include "MapTestSupport.h"

#include "LoopbackHttpServer.h"
#include "QGeoCodingManagerEngineOrv.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "QGeoTiledMappingManagerEngineOrv.h"

#include <QtCore/QTemporaryDir>
#include <QtLocation/private/qgeofiletilecache_p.h>
#include <QtCore/QUrlQuery>
#include <QtLocation/QGeoCodingManager>
#include <QtLocation/QGeoServiceProvider>
#include <QtPositioning/QGeoAddress>
#include <QtPositioning/QGeoCircle>
#include <QtPositioning/QGeoRectangle>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlListReference>
#include <QtQuick/QQuickItem>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

// The geo-service plugin as QML and Qt Location find it: its map types, its tile cache
// set-up and its geocoding against a loopback stand-in for the service.
class MapPluginTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() before the first test and cleanupTestCase() after the last. A
    // slot ending in _data isn't a test itself but fills the table for the slot it is named after.
    void initTestCase();
    void cleanupTestCase();

    void qmlMapListsTheMapTypes();
    void memoryCacheLimit_data();
    void memoryCacheLimit();
    void engineHoldsQtLocationsCache_data();
    void engineHoldsQtLocationsCache();
    void forwardGeocoding();
    void reverseGeocodingAndErrors();

private:
    QGeoCodeReply* _wait(QGeoCodeReply* reply);

    QTemporaryDir _home;
    std::unique_ptr<LoopbackHttpServer> _server;
    std::unique_ptr<MapTestSettings> _settings;
    // Body of every reply the server gives, read when a request arrives, so a test must set it
    // before it sends its request.
    QByteArray _answer;
};

void MapPluginTest::initTestCase()
{
    // Set before the application and the map engine start, so that paths they derive from HOME
    // fall into the temporary folder and not into the user's own.
    qputenv("HOME", _home.path().toUtf8());
    registerOrvGeoServicePlugin();
    initFactTestApplication();
    _server = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.body = _answer;
        return response;
    });
    // The port is known only once the server exists, so the address is published after it and
    // before the engine starts.
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_server->port()).toUtf8());
    _settings = std::make_unique<MapTestSettings>();
    getOrvMapEngine()->init();
}

void MapPluginTest::cleanupTestCase()
{
    // The reverse of the set-up: the engine goes first, while the settings manager and the
    // environment it was started with still exist.
    destroyMapEngine();
    _settings.reset();
}

void MapPluginTest::qmlMapListsTheMapTypes()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\nimport QtQuick.Window 2.15\nimport QtLocation 5.15\n"
                      "Window { width: 256; height: 256; visible: true\n"
                      "  property alias map: map\n"
                      "  Map { id: map; anchors.fill: parent; plugin: Plugin { name: \"Orvane\" } } }",
                      QUrl());
    std::unique_ptr<QObject> window(component.create());
    QVERIFY2(window, qPrintable(component.errorString()));
    QObject* map = window->property("map").value<QObject*>();
    QVERIFY(map);
    QStringList names;
    // supportedMapTypes is a QML list property, which C++ reads through a QQmlListReference. It
    // may still be empty right after creation, hence the polling below.
    QQmlListReference types(map, "supportedMapTypes");
    QTRY_VERIFY(types.count() > 0);
    for (int i = 0; i < types.count(); ++i) {
        names << types.at(i)->property("name").toString();
    }
    // The comparison covers the order too: the types must come sorted by name, so a new map type
    // has to be entered at its alphabetical place.
    QCOMPARE(names, QStringList({ "Bing Hybrid", "Bing Road", "Bing Satellite", "Custom Imagery", "Eniro Topo",
                                  "GeoPdf Imagery", "Google Hybrid", "Google Labels", "Google Satellite",
                                  "Google Street Map", "Google Terrain", "Mapbox Dark", "Mapbox HighContrast",
                                  "Mapbox Hybrid", "Mapbox Light", "Mapbox Outdoors", "Mapbox RunBikeHike",
                                  "Mapbox Satellite", "Mapbox Streets", "Mapbox StreetsBasic", "OpenSeaMap Street",
                                  "OpenSeaMapChart Nautical", "Statkart Topo", "VWorld Satellite Map",
                                  "VWorld Street Map" }));
    QObject* first = types.at(0);
    QCOMPARE(first->property("description").toString(), QStringLiteral("Bing Hybrid"));
    QCOMPARE(map->property("minimumZoomLevel").toDouble(), 2.0);
    QCOMPARE(map->property("maximumZoomLevel").toDouble(), 23.0);
}

// A positive number is kept between 1 MiB and 1 GiB: 512 becomes 1048576, 4294967295 becomes
// 1073741824 and 5000000 stays as it is. An absent, zero or unreadable value isn't clamped but
// gives the engine's own limit of 128 MiB, so "0" doesn't end up at the lower bound.
void MapPluginTest::memoryCacheLimit_data()
{
    QTest::addColumn<QVariantMap>("parameters");
    QTest::addColumn<quint32>("bytes");
    const quint32 engineLimit = 128u * 1048576;
    QTest::newRow("absent") << QVariantMap() << engineLimit;
    QTest::newRow("raised to 1 MiB") << QVariantMap({ { "mapping.cache.memory.size", "512" } }) << 1048576u;
    QTest::newRow("capped at 1 GiB") << QVariantMap({ { "mapping.cache.memory.size", "4294967295" } }) << 1073741824u;
    QTest::newRow("zero") << QVariantMap({ { "mapping.cache.memory.size", "0" } }) << engineLimit;
    QTest::newRow("not a number") << QVariantMap({ { "mapping.cache.memory.size", "lots" } }) << engineLimit;
    QTest::newRow("bytes") << QVariantMap({ { "mapping.cache.memory.size", "5000000" } }) << 5000000u;
}

void MapPluginTest::memoryCacheLimit()
{
    QFETCH(QVariantMap, parameters);
    QFETCH(quint32, bytes);
    QCOMPARE(QGeoTiledMappingManagerEngineOrv::memoryCacheBytes(parameters), bytes);
}

void MapPluginTest::engineHoldsQtLocationsCache_data()
{
    QTest::addColumn<QVariantMap>("parameters");
    // An int, unlike the quint32 of the table above, because QCOMPARE needs the type that
    // maxMemoryUsage() returns.
    QTest::addColumn<int>("memoryBytes");
    QTest::newRow("the map engine's folder and limit") << QVariantMap() << int(128u * 1048576);
    QTest::newRow("a folder and a limit of the plugin")
        << QVariantMap({ { "mapping.cache.directory", "given" }, { "mapping.cache.memory.size", "5000000" } }) << 5000000;
}

// The engine's Qt Location tile cache keeps at most 100 KiB on disk, whatever else
// is asked: the tiles are stored in the program's own cache. Its memory follows the
// plugin's parameter or the map engine's limit.
void MapPluginTest::engineHoldsQtLocationsCache()
{
    QFETCH(QVariantMap, parameters);
    QFETCH(int, memoryBytes);
    // Declared before the engine, so the folder is removed only after the engine and its cache
    // have gone.
    QTemporaryDir folder;
    if (parameters.contains(QStringLiteral("mapping.cache.directory"))) {
        // The table's "given" just marks that a folder is asked for. The path put in here doesn't
        // exist yet, so its presence at the end shows that the engine created it.
        parameters.insert(QStringLiteral("mapping.cache.directory"), folder.filePath(QStringLiteral("given")));
    }
    // Both start out with failure values, so the checks below pass only if the constructor itself
    // reports success.
    QGeoServiceProvider::Error error = QGeoServiceProvider::ConnectionError;
    QString errorText = QStringLiteral("not set");
    QGeoTiledMappingManagerEngineOrv engine(parameters, &error, &errorText);
    QCOMPARE(error, QGeoServiceProvider::NoError);
    QVERIFY(errorText.isEmpty());
    QAbstractGeoTileCache* cache = engine.tileCache();
    QVERIFY(cache);
    QCOMPARE(cache->maxDiskUsage(), 102400);
    QCOMPARE(cache->maxMemoryUsage(), memoryBytes);
    QVERIFY(qobject_cast<QGeoFileTileCache*>(cache));
    // The folder the parameter names is made for it.
    const QString expected = parameters.contains(QStringLiteral("mapping.cache.directory"))
                                 ? folder.filePath(QStringLiteral("given"))
                                 : getOrvMapEngine()->cachePath();
    QVERIFY(QDir(expected).exists());
}

// Returns the same reply once it has finished or failed, or after 10 s in any case, so callers can
// wrap the call in a unique_ptr and still have to check the result. A reply that ended before the
// call is returned at once, since its signals would not come again.
QGeoCodeReply* MapPluginTest::_wait(QGeoCodeReply* reply)
{
    if (!reply->isFinished() && reply->error() == QGeoCodeReply::NoError) {
        QSignalSpy finished(reply, &QGeoCodeReply::finished);
        // QGeoCodeReply uses the name error for a getter and for a signal, so the overload has to
        // be picked by its arguments.
        QSignalSpy error(reply, QOverload<QGeoCodeReply::Error, const QString&>::of(&QGeoCodeReply::error));
        QElapsedTimer timer;
        timer.start();
        while (!finished.count() && !error.count() && timer.elapsed() < 10000) {
            QTest::qWait(20);
        }
    }
    return reply;
}

void MapPluginTest::forwardGeocoding()
{
    QGeoServiceProvider provider(QStringLiteral("Orvane"));
    QVERIFY2(provider.geocodingManager(), qPrintable(provider.errorString()));
    // Only the language part reaches the service: de_CH is sent as language=de.
    provider.geocodingManager()->setLocale(QLocale(QStringLiteral("de_CH")));
    // The first component is both route and postal_code, so its long name fills the street and the
    // postal code. "Kreis 1" is merely political and leaves the district empty, while the country
    // code comes from the short name CH. The string among the components and the 7 among the
    // results are no objects and must be skipped, which leaves one location.
    _answer = R"({"status":"OK","results":[
        {"formatted_address":"Bahnhofstrasse 1, 8001 Zürich, Switzerland",
         "address_components":[
            {"long_name":"Bahnhofstrasse","short_name":"Bahnhofstr.","types":["route","postal_code"]},
            {"long_name":"Zürich","short_name":"ZH","types":["locality","political"]},
            {"long_name":"Kreis 1","short_name":"K1","types":["political"]},
            {"long_name":"Switzerland","short_name":"CH","types":["country","political"]},
            {"long_name":"Bahnhofstrasse","short_name":"B","types":["route"]},
            "not an object"],
         "geometry":{"location":{"lat":47.3717,"lng":8.5392},
                     "bounds":{"northeast":{"lat":47.38,"lng":8.55},"southwest":{"lat":47.36,"lng":8.53}}}},
        7]})";
    QGeoAddress address;
    address.setCountry(QStringLiteral("Switzerland"));
    // Given as top left and bottom right, and sent in that order with the longitude first:
    // "8.4,47.5,8.7,47.3".
    const QGeoRectangle bounds(QGeoCoordinate(47.5, 8.4), QGeoCoordinate(47.3, 8.7));
    std::unique_ptr<QGeoCodeReply> reply(_wait(provider.geocodingManager()->geocode(address, bounds)));
    QCOMPARE(reply->error(), QGeoCodeReply::NoError);
    QCOMPARE(reply->limit(), 1);
    QCOMPARE(reply->offset(), 0);
    QCOMPARE(reply->locations().count(), 1);
    const QGeoLocation location = reply->locations().first();
    QCOMPARE(location.address().text(), QStringLiteral("Bahnhofstrasse 1, 8001 Zürich, Switzerland"));
    QCOMPARE(location.address().postalCode(), QStringLiteral("Bahnhofstrasse"));
    QCOMPARE(location.address().street(), QStringLiteral("Bahnhofstrasse"));
    QCOMPARE(location.address().city(), QStringLiteral("Zürich"));
    QCOMPARE(location.address().district(), QString());
    QCOMPARE(location.address().countryCode(), QStringLiteral("CH"));
    QCOMPARE(location.coordinate(), QGeoCoordinate(47.3717, 8.5392));
    QCOMPARE(location.boundingBox().topRight(), QGeoCoordinate(47.38, 8.55));

    const LoopbackHttpServer::Request request = _server->requests.last();
    QVERIFY(request.path.startsWith("/maps/api/geocode/json?"));
    const QUrlQuery query(QUrl(QString::fromUtf8(request.path)).query(QUrl::FullyDecoded));
    // The order of the items counts. The address has its four empty parts kept, each followed by a
    // comma and a space, before the country.
    const QList<QPair<QString, QString>> expected { { "sensor", "false" }, { "language", "de" },
                                                    { "address", ", , , , Switzerland" }, { "bounds", "8.4,47.5,8.7,47.3" } };
    QCOMPARE(query.queryItems(QUrl::FullyDecoded), expected);
    QCOMPARE(request.headers.value("user-agent"), QByteArray("Qt Location based application"));

    _answer = R"({"status":"OK","results":[]})";
    // An empty result list with status OK is a success without locations. The search area is a
    // circle here, for which no bounds item is sent.
    std::unique_ptr<QGeoCodeReply> empty(_wait(provider.geocodingManager()->geocode(QStringLiteral("x"), -1, -1, QGeoCircle(QGeoCoordinate(1, 1), 10))));
    QCOMPARE(empty->error(), QGeoCodeReply::NoError);
    QVERIFY(empty->locations().isEmpty());
    QVERIFY(!QUrlQuery(QUrl(QString::fromUtf8(_server->requests.last().path)).query()).hasQueryItem("bounds"));
}

void MapPluginTest::reverseGeocodingAndErrors()
{
    QGeoServiceProvider provider(QStringLiteral("Orvane"));
    QVERIFY(provider.geocodingManager());
    _answer = R"({"status":"OVER_QUERY_LIMIT"})";
    std::unique_ptr<QGeoCodeReply> refused(_wait(provider.geocodingManager()->reverseGeocode(QGeoCoordinate(47.397742, 8.545594))));
    // Any failure in this test ends as CommunicationError. For a refusal by the service, the
    // status word itself becomes the error text.
    QCOMPARE(refused->error(), QGeoCodeReply::CommunicationError);
    QCOMPARE(refused->errorString(), QStringLiteral("OVER_QUERY_LIMIT"));
    // Coordinates are sent with six significant digits, not six decimals: 47.397742 becomes
    // 47.3977 and 8.545594 becomes 8.54559.
    QCOMPARE(QUrlQuery(QUrl(QString::fromUtf8(_server->requests.last().path)).query()).queryItemValue("latlng"),
             QStringLiteral("47.3977,8.54559"));

    _answer = "not json";
    std::unique_ptr<QGeoCodeReply> garbage(_wait(provider.geocodingManager()->geocode(QStringLiteral("x"))));
    QCOMPARE(garbage->error(), QGeoCodeReply::CommunicationError);

    // A closed port is a network error.
    qputenv("SKYLOOM_MAP_SERVICES_URL", "http://127.0.0.1:9");
    // The provider was created while the variable still named the server, so this fails only if
    // the address is read anew for the request.
    std::unique_ptr<QGeoCodeReply> closed(_wait(provider.geocodingManager()->geocode(QStringLiteral("x"))));
    QCOMPARE(closed->error(), QGeoCodeReply::CommunicationError);
    QVERIFY(!closed->errorString().isEmpty());
    // Aborting a reply that has already ended must do no harm.
    closed->abort();
    // The environment belongs to the whole process, so the server's address is put back for
    // whatever runs next.
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_server->port()).toUtf8());
}

QTEST_MAIN(MapPluginTest)
#include "MapPluginTest.moc"
