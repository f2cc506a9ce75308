// The build's restriction provider against a loopback restriction service: the
// request as sent, the zones a feature collection becomes, the limits of a region,
// the last region winning while a request is out, the cache standing in for a failed
// request (only for its own region), answers that are no feature collection, zones
// no longer listed, and the thinning of large outlines on its own thread.

#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include "AirspaceRestriction.h"
#include "AppSettings.h"
#include "DynamicPolygonsWorker.h"
#include "LoopbackHttpServer.h"
#include "SettingsManager.h"
#include "TarvexonAirspaceRestrictionManager.h"
#include "TarvexonAirspaceSettings.h"

namespace {

// init() writes this value into the key setting before each test. The first test expects it in the
// authorization header and expects the settings file not to contain it.
const QString kShippedKey = QStringLiteral("Wt7uQe2Rb5VnMx8YcLs4GkPa1JdHf6NoTz3XiEw9B");

// A closed square ring of side 2 x half degrees around (lat, lon), as JSON positions.
QJsonArray square(double lat, double lon, double half)
{
    // GeoJSON puts longitude before latitude, the reverse of this function's parameters. The fifth
    // position repeats the first to close the ring, so square(47.40, 8.55, 0.002) runs from
    // latitude 47.398 to 47.402 and counts five positions.
    return QJsonArray{ QJsonArray{ lon - half, lat - half }, QJsonArray{ lon + half, lat - half },
                       QJsonArray{ lon + half, lat + half }, QJsonArray{ lon - half, lat + half },
                       QJsonArray{ lon - half, lat - half } };
}

// A closed ring of n positions on a small circle (radius in degrees) around (lat, lon).
QJsonArray circleRing(double lat, double lon, double radius, int n)
{
    QJsonArray ring;
    // Only n - 1 positions are distinct, and the closing one makes up the count. For n = 500 the
    // loop adds 499 positions, 360/499 degrees apart.
    for (int i = 0; i < n - 1; ++i) {
        const double a = 2.0 * M_PI * i / (n - 1);
        ring.append(QJsonArray{ lon + radius * std::cos(a), lat + radius * std::sin(a) });
    }
    // The closing position is a copy of the first, not a computed angle of 2 pi, so rounding
    // cannot leave the ring open.
    ring.append(ring.first());
    return ring;
}

// The id is a QJsonValue so that a test can send text or a number. The properties are taken by
// value, so adding the default category leaves the caller's object alone. That default matters
// because a feature with an empty category is dropped and would leave nothing to check.
QJsonObject feature(const QJsonValue& id, const QJsonObject& geometry, QJsonObject properties = QJsonObject())
{
    if (!properties.contains(QStringLiteral("detailedCategory"))) {
        properties.insert(QStringLiteral("detailedCategory"), QStringLiteral("type:p"));
    }
    return QJsonObject{ { QStringLiteral("type"), QStringLiteral("Feature") },
                        { QStringLiteral("id"), id },
                        { QStringLiteral("geometry"), geometry },
                        { QStringLiteral("properties"), properties } };
}

// An array of the given arrays (a brace list of one array would copy that array).
QJsonArray arrays(std::initializer_list<QJsonArray> items)
{
    QJsonArray out;
    for (const QJsonArray& item : items) {
        // Each item goes in as one nested value, which adds exactly one level: arrays({ ring }) is
        // the coordinates of a Polygon, and arrays({ arrays({ ring }) }) those of a MultiPolygon.
        out.append(item);
    }
    return out;
}

// The first ring is the outline, and further rings are holes in it, as GeoJSON orders them.
QJsonObject polygonGeometry(std::initializer_list<QJsonArray> rings)
{
    return QJsonObject{ { QStringLiteral("type"), QStringLiteral("Polygon") }, { QStringLiteral("coordinates"), arrays(rings) } };
}

// Tests keep these bytes and compare them with the cache file, so the answer has to reach the
// cache unchanged, not parsed and written again.
QByteArray collection(const QJsonArray& features)
{
    return QJsonDocument(QJsonObject{ { QStringLiteral("type"), QStringLiteral("FeatureCollection") },
                                      { QStringLiteral("features"), features } })
        .toJson(QJsonDocument::Compact);
}

OrvGeoBoundingCube box(double lat, double lon, double half)
{
    return OrvGeoBoundingCube(QGeoCoordinate(lat + half, lon - half), QGeoCoordinate(lat - half, lon + half));
}

// Points at a list local to the test that captures, so it must be null again before that list goes
// out of scope. While it is null, captureLog() drops what it gets.
QStringList* capturedLog = nullptr;

// Qt takes the message handler as a plain function pointer, which cannot carry state. The target
// list is therefore reached through capturedLog.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (capturedLog) {
        capturedLog->append(message);
    }
}

// A file that cannot be opened reads as empty, so comparing the result with a non-empty body also
// shows that the file exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives one entry per record in list order, so a feature that became two records shows its id
// twice. Each object must be an AirspaceRestriction, since the cast result is used unchecked.
QStringList ids(QmlObjectListModel* list)
{
    QStringList out;
    for (QObject* object : *list) {
        out << qobject_cast<AirspaceRestriction*>(object)->advisoryID();
    }
    return out;
}

} // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each data row.
// Settings and temporary directory last for the whole run, while server, provider and answer are
// renewed for each row.
class TarvexonAirspaceRestrictionManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void requestAsSentAndRecords();
    void regionLimits_data();
    void regionLimits();
    void lastRegionWinsWhileBusy();
    void failedRequestUsesCache_data();
    void failedRequestUsesCache();
    void cacheOfAnotherRegionIsNotUsed();
    void answerThatIsNoCollection_data();
    void answerThatIsNoCollection();
    void zonesNoLongerListed_data();
    void zonesNoLongerListed();
    void featureInterpretation_data();
    void featureInterpretation();
    void numericIdsAndHoles();
    void largeRingsOrderAndComplexity();
    void thinning_data();
    void thinning();
    void levelOfDetailRun();

private:
    // Sets the region and waits for its answer to be handled.
    bool request(const OrvGeoBoundingCube& roi);

    // Holds the settings files and the save path with the cache. The directory is removed together
    // with this object.
    std::unique_ptr<QTemporaryDir> _root;
    // Made once and shared by all tests, so a value changed by one test stays until init() sets it
    // again.
    SettingsManager* _settings = nullptr;
    std::unique_ptr<LoopbackHttpServer> _server;
    std::unique_ptr<TarvexonAirspaceRestrictionManager> _provider;
    // What the server sends next. It is copied when a request arrives, so a test changes the
    // service's behaviour by assigning here before it sets a region.
    LoopbackHttpServer::Response _answer;
};

void TarvexonAirspaceRestrictionManagerTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    _root = std::make_unique<QTemporaryDir>();
    // QSettings::setPath() does not touch QSettings objects that already exist, so the redirection
    // has to come before the SettingsManager is made.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _root->filePath(QStringLiteral("config")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _root->filePath(QStringLiteral("config")));
    _settings = new SettingsManager(nullptr, nullptr, this);
    _settings->setToolbox(nullptr);
    // The provider's cache lands below this path, in the .Resources directory that init() clears.
    _settings->appSettings()->savePath()->setRawValue(_root->filePath(QStringLiteral("save")));
    _settings->appSettings()->enableAirspaceManagement()->setRawValue(true);
}

void TarvexonAirspaceRestrictionManagerTest::init()
{
    // The directory outlives a single test, so both cache files, the answer and its region, must
    // go. Otherwise an earlier test's zones could stand in for a failed request in a later one.
    QFile::remove(_root->filePath(QStringLiteral("save/.Resources/airspaceCache.bin")));
    QFile::remove(_root->filePath(QStringLiteral("save/.Resources/airspaceCache.region")));
    TarvexonAirspaceSettings* airspace = _settings->tarvexonAirspaceSettings();
    // Tests change some of these, such as loadFromScreen, ignoreComplexAirspaces and the key, so
    // the starting values are set anew each time. A new setting that a test alters needs its line
    // here as well.
    airspace->enable()->setRawValue(true);
    airspace->loadFromScreen()->setRawValue(false);
    airspace->ignoreUpperAirspace()->setRawValue(true);
    airspace->ignoreGroundHazards()->setRawValue(true);
    airspace->ignoreComplexAirspaces()->setRawValue(false);
    airspace->apiKey()->setRawValue(kShippedKey);
    _answer = LoopbackHttpServer::Response();
    // A valid collection without features, so a test that sets no body of its own gets an answer
    // that is handled normally and adds no zones.
    _answer.body = collection({});
    _server = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request&) { return _answer; });
    QVERIFY(_server->isListening());
    // The address is known only once the server listens, so the setting is written after the
    // server is made and before the provider is.
    airspace->serviceUrl()->setRawValue(QStringLiteral("http://%1").arg(_server->address()));
    _provider = std::make_unique<TarvexonAirspaceRestrictionManager>();
}

void TarvexonAirspaceRestrictionManagerTest::cleanup()
{
    // The provider goes first, so that it does not outlive the service it may still have a request
    // open with.
    _provider.reset();
    _server.reset();
    // Objects released with deleteLater() would otherwise wait for an event loop to run.
    // Delivering these events here keeps them from lingering into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// True means only that an answer was handled, not that the request succeeded: the tests with
// status 500 expect true as well. A region that is refused sends nothing, so those tests call
// setROI() directly instead of waiting here.
bool TarvexonAirspaceRestrictionManagerTest::request(const OrvGeoBoundingCube& roi)
{
    // QSignalSpy::wait() counts only signals that arrive while it waits. This works because the
    // answer comes in through the event loop, after setROI() has returned.
    QSignalSpy handled(_provider.get(), &TarvexonAirspaceRestrictionManager::replyHandled);
    _provider->setROI(roi, false);
    return handled.wait(5000);
}

void TarvexonAirspaceRestrictionManagerTest::requestAsSentAndRecords()
{
    // Opacities and stroke width are sent as text, not as JSON numbers. The category occurs twice:
    // the outer one decides the restriction level, the one inside display is the type shown to the
    // user.
    QJsonObject properties{ { QStringLiteral("detailedCategory"), QStringLiteral("type:p") },
                            { QStringLiteral("name"), QStringLiteral("Zone A") },
                            { QStringLiteral("fillColor"), QStringLiteral("#ff0000") },
                            { QStringLiteral("fillOpacity"), QStringLiteral("0.5") },
                            { QStringLiteral("strokeColor"), QStringLiteral("blue") },
                            { QStringLiteral("strokeOpacity"), QStringLiteral("1") },
                            { QStringLiteral("strokeWidth"), QStringLiteral("2.5") },
                            { QStringLiteral("display"), QJsonObject{
                                  { QStringLiteral("detailedCategory"), QStringLiteral("Prohibited area") },
                                  { QStringLiteral("title"), QStringLiteral("t") },
                                  { QStringLiteral("sections"), QJsonArray{
                                        QJsonObject{ { QStringLiteral("displayTitle"), QStringLiteral("Why") }, { QStringLiteral("text"), QStringLiteral("Power plant") } },
                                        QJsonObject{ { QStringLiteral("text"), QStringLiteral("no title: left out") } },
                                        QJsonObject{ { QStringLiteral("displayTitle"), QStringLiteral("Who") }, { QStringLiteral("text"), QStringLiteral("Authority") } } } } } } };
    QJsonObject circle{ { QStringLiteral("detailedCategory"), QStringLiteral("class:c") }, { QStringLiteral("radius"), QStringLiteral("150.5") } };
    _answer.body = collection({ feature(QStringLiteral("A"), polygonGeometry({ square(47.40, 8.55, 0.002) }), properties),
                                feature(QStringLiteral("C"), QJsonObject{ { QStringLiteral("type"), QStringLiteral("Point") },
                                                                          { QStringLiteral("coordinates"), QJsonArray{ 8.56, 47.41 } } }, circle) });
    // The corners are literals, so their digits can be compared directly with the query text
    // below.
    QVERIFY(request(OrvGeoBoundingCube(QGeoCoordinate(47.43, 8.52), QGeoCoordinate(47.37, 8.58))));

    QCOMPARE(_server->requests.size(), 1);
    const LoopbackHttpServer::Request sent = _server->requests.first();
    QCOMPARE(sent.method, QByteArray("GET"));
    QCOMPARE(sent.path, QByteArray("/v2/mapdata/geojson?n=47.43&e=8.58&s=47.37&w=8.52"));
    QCOMPARE(sent.headers.value("authorization"), QByteArray("X-AA-ApiKey ") + kShippedKey.toLatin1());

    QCOMPARE(ids(_provider->polygons()), QStringList{ QStringLiteral("A") });
    // A polygon is held twice, in the full list and in the display list that level of detail may
    // thin. A circle is held in the circle list only.
    QCOMPARE(ids(_provider->dynamicPolygons()), QStringList{ QStringLiteral("A") });
    QCOMPARE(ids(_provider->circles()), QStringList{ QStringLiteral("C") });
    auto* zone = qobject_cast<AirspacePolygonRestriction*>(_provider->polygons()->get(0));
    QCOMPARE(zone->airspaceName(), QStringLiteral("Zone A"));
    QCOMPARE(zone->airspaceType(), QStringLiteral("Prohibited area"));
    // Each section gives its title, a line break and its text, with an empty line between
    // sections. The section without a displayTitle leaves no trace, not even a gap.
    QCOMPARE(zone->airspaceDetails(), QStringLiteral("Why\nPower plant\n\nWho\nAuthority"));
    QCOMPARE(zone->restrictionLevel(), 3);
    QCOMPARE(zone->color().red(), 255);
    // An opacity of 0.5 is 127.5 on the scale of 255 and rounds up to 128.
    QCOMPARE(zone->color().alpha(), 128);
    QCOMPARE(zone->lineColor(), QColor(Qt::blue));
    QCOMPARE(zone->lineWidth(), 2.5f);
    // The square ends at latitude 47.402, so its centre is inside and 47.41 is outside.
    QVERIFY(zone->contains(QGeoCoordinate(47.40, 8.55)));
    QVERIFY(!zone->contains(QGeoCoordinate(47.41, 8.55)));
    // Two records, not one shared between the lists.
    QVERIFY(_provider->polygons()->get(0) != _provider->dynamicPolygons()->get(0));
    auto* round = qobject_cast<AirspaceCircularRestriction*>(_provider->circles()->get(0));
    QCOMPARE(round->circle().radius(), 150.5);
    QCOMPARE(round->restrictionLevel(), 2);
    QCOMPARE(readFile(_provider->cacheFilePath()), _answer.body);

    // The key is a setting: a deployment's own key goes out instead. It is neither
    // logged nor written to the settings file.
    _settings->tarvexonAirspaceSettings()->apiKey()->setRawValue(QStringLiteral("OtherKey123"));
    QStringList log;
    // The list is set before the handler is installed, and the debug category is switched on
    // because the line looked for below is a debug message.
    capturedLog = &log;
    QLoggingCategory::setFilterRules(QStringLiteral("TarvexonAirspaceManagerLog.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    // The result is kept, not verified on the spot, because a failing QVERIFY returns from the
    // function at once. The handler would then stay installed and capturedLog would point at a
    // destroyed list.
    const bool answered = request(box(47.0, 8.0, 0.03));
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    capturedLog = nullptr;
    QVERIFY(answered);
    QCOMPARE(_server->requests.last().headers.value("authorization"), QByteArray("X-AA-ApiKey OtherKey123"));
    // Finding the request's own log line proves that the capture worked, so the missing key in the
    // next check means something.
    QVERIFY(log.join('\n').contains(QStringLiteral("requesting with bounding box:")));
    QVERIFY(!log.join('\n').contains(QStringLiteral("OtherKey123")));
    // Pending changes are written to disk first, so the file read below is up to date.
    QSettings().sync();
    const QString settingsFile = QSettings().fileName();
    QVERIFY(!readFile(settingsFile).contains("OtherKey123"));
    QVERIFY(!readFile(settingsFile).contains(kShippedKey.toLatin1()));
}

void TarvexonAirspaceRestrictionManagerTest::regionLimits_data()
{
    QTest::addColumn<double>("targetArea");
    QTest::addColumn<bool>("sent");
    // A square on the equator with the given area in km² (found by the cube's own measure).
    QTest::newRow("just below the limit") << 98999.0 << true;
    // The limit itself is already refused: 98999 km² goes out, 99000 km² does not.
    QTest::newRow("at the limit") << 99000.0 << false;
    QTest::newRow("above the limit") << 150000.0 << false;
    QTest::newRow("corners coincide") << 0.0 << false;
}

void TarvexonAirspaceRestrictionManagerTest::regionLimits()
{
    QFETCH(double, targetArea);
    QFETCH(bool, sent);
    OrvGeoBoundingCube roi = box(0.0, 10.0, 0.0);
    if (targetArea > 0.0) {
        // Bisection for the half side in degrees. low keeps an area below the target and high one
        // at or above it. The bracket holds because a half side of 5 degrees at the equator covers
        // about 1.2 million km², well above the largest target of 150000.
        double low = 0.0;
        double high = 5.0;
        // 200 halvings are more than a double can resolve, so low and high end as neighbouring
        // values on either side of the target.
        for (int i = 0; i < 200; ++i) {
            const double half = (low + high) / 2.0;
            (box(0.0, 10.0, half).area() < targetArea ? low : high) = half;
        }
        // The side of the bracket matters at the limit: high has an area of at least 99000 and
        // must be refused, while low would fall just below and be sent. The 98999 row takes low,
        // which stays under its target.
        roi = box(0.0, 10.0, targetArea == 98999.0 ? low : high);
        QVERIFY(std::fabs(roi.area() - targetArea) < 0.01);
    }
    _provider->setROI(roi, false);
    // That nothing was sent cannot be awaited through a signal, so a fixed time passes before the
    // requests are counted.
    QTest::qWait(200);
    QCOMPARE(_server->requests.size(), sent ? 1 : 0);
    // Refused at once: the next region goes out.
    if (!sent) {
        // A refused region must not leave the provider marked as busy, or each later region would
        // be held back. The count of 1 below is this second region alone.
        QVERIFY(!_provider->requestBusy());
        QVERIFY(request(box(47.0, 8.0, 0.03)));
        QCOMPARE(_server->requests.size(), 1);
    }
}

void TarvexonAirspaceRestrictionManagerTest::lastRegionWinsWhileBusy()
{
    // The delay keeps the first request open while the next two regions are set in the same turn
    // of the event loop.
    _answer.delayMs = 300;
    QSignalSpy handled(_provider.get(), &TarvexonAirspaceRestrictionManager::replyHandled);
    _provider->setROI(box(47.0, 8.0, 0.03), false);
    _provider->setROI(box(48.0, 9.0, 0.03), false);
    _provider->setROI(box(49.0, 10.0, 0.03), false);
    // Three regions give two answers: the first was already on its way, and the third replaced the
    // second while waiting. The pause after this leaves time for an unwanted further request to
    // show.
    QTRY_COMPARE_WITH_TIMEOUT(handled.count(), 2, 5000);
    QTest::qWait(100);
    QCOMPARE(_server->requests.size(), 2);
    // The north edge is centre plus half side, so 47.03 marks the first region and 49.03 the
    // third. 48.03 must not turn up.
    QVERIFY(_server->requests.at(0).path.contains("n=47.03"));
    QVERIFY(_server->requests.at(1).path.contains("n=49.03"));
}

void TarvexonAirspaceRestrictionManagerTest::failedRequestUsesCache_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("server error") << 500 << 0;
    // 204 is a success status in HTTP, yet without a body it has to count as a failed request.
    QTest::newRow("no content") << 204 << 0;
    // The delay of 3000 ms exceeds the 500 ms time-out set in the test, while the time-out itself
    // ends well within the 5000 ms that request() waits.
    QTest::newRow("time-out") << 200 << 3000;
    // Status 0: an answer that never ends (and never falls silent) is cut.
    QTest::newRow("endless answer") << 0 << 0;
}

void TarvexonAirspaceRestrictionManagerTest::failedRequestUsesCache()
{
    QFETCH(int, status);
    QFETCH(int, delayMs);
    const QByteArray good = collection({ feature(QStringLiteral("A"), polygonGeometry({ square(47.40, 8.55, 0.002) })) });
    _answer.body = good;
    QVERIFY(request(box(47.40, 8.55, 0.03)));
    QCOMPARE(ids(_provider->polygons()), QStringList{ QStringLiteral("A") });

    // A provider of a new start: nothing held, the service fails, the cache stands in.
    _provider = std::make_unique<TarvexonAirspaceRestrictionManager>();
    _provider->setRequestTimeout(500);
    _answer.status = status;
    _answer.delayMs = delayMs;
    // This body holds no zones, so zone A can come only from the cache.
    _answer.body = "{}";
    if (status == 0) {
        // Without a Content-Length the body ends only when the connection closes, and the JSON
        // text stays open inside a string. Since data keeps flowing, a time-out that restarts with
        // every received byte would not fire; the total time has to be limited.
        _answer.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"type\": \"FeatureCollection\", \"x\": \"";
        _answer.streamChunk = QByteArray(64 * 1024, 'x');
        _answer.streamMaxBytes = 2048LL * 1024 * 1024;
    }
    // The region is shifted by 0.01 degrees from the cached one, so the cache has to serve for a
    // nearby region and not just for an identical one.
    QVERIFY(request(box(47.41, 8.56, 0.03)));
    QCOMPARE(ids(_provider->polygons()), QStringList{ QStringLiteral("A") });
    // The failed answer must not replace the good one in the cache.
    QCOMPARE(readFile(_provider->cacheFilePath()), good);
}

void TarvexonAirspaceRestrictionManagerTest::cacheOfAnotherRegionIsNotUsed()
{
    _answer.body = collection({ feature(QStringLiteral("A"), polygonGeometry({ square(47.40, 8.55, 0.002) })) });
    QVERIFY(request(box(47.40, 8.55, 0.03)));
    // The vehicle flies far away: that region's answer lists B only.
    const QByteArray other = collection({ feature(QStringLiteral("B"), polygonGeometry({ square(52.0, 4.0, 0.002) })) });
    _answer.body = other;
    QVERIFY(request(box(52.0, 4.0, 0.03)));
    // Zone A is gone, since this answer does not list it, and the cache now holds B's answer in
    // place of A's.
    QCOMPARE(ids(_provider->polygons()), QStringList{ QStringLiteral("B") });

    // A provider of a new start near A, and the service fails: the cache holds B's
    // region, so nothing of that other region is taken for this one.
    _provider = std::make_unique<TarvexonAirspaceRestrictionManager>();
    // Only the status changes and stays at 500 for both requests below, so whatever zones appear
    // come from the cache.
    _answer.status = 500;
    QVERIFY(request(box(47.40, 8.55, 0.03)));
    QVERIFY(_provider->polygons()->empty());
    QCOMPARE(readFile(_provider->cacheFilePath()), other);
    // Back in B's region the same cache serves.
    QVERIFY(request(box(52.0, 4.0, 0.03)));
    QCOMPARE(ids(_provider->polygons()), QStringList{ QStringLiteral("B") });
}

void TarvexonAirspaceRestrictionManagerTest::answerThatIsNoCollection_data()
{
    QTest::addColumn<QByteArray>("body");
    // All three rows arrive with status 200, so the body alone must show that the answer is
    // unusable: text that is no JSON, an object without features, and nothing at all.
    QTest::newRow("captive portal page") << QByteArray("<html><body>Sign in to the hotel network</body></html>");
    QTest::newRow("object without features") << QByteArray(R"({"error":"quota"})");
    QTest::newRow("empty body") << QByteArray();
}

void TarvexonAirspaceRestrictionManagerTest::answerThatIsNoCollection()
{
    QFETCH(QByteArray, body);
    const QByteArray good = collection({ feature(QStringLiteral("A"), polygonGeometry({ square(47.40, 8.55, 0.002) })) });
    _answer.body = good;
    QVERIFY(request(box(47.40, 8.55, 0.03)));
    _answer.body = body;
    QVERIFY(request(box(47.40, 8.55, 0.03)));
    // An unusable answer is not an empty list of zones: the zone held before stays, and the cache
    // keeps the last good answer.
    QCOMPARE(ids(_provider->polygons()), QStringList{ QStringLiteral("A") });
    QCOMPARE(readFile(_provider->cacheFilePath()), good);
}

void TarvexonAirspaceRestrictionManagerTest::zonesNoLongerListed_data()
{
    QTest::addColumn<bool>("loadFromScreen");
    QTest::newRow("region by region") << false;
    QTest::newRow("following the screen") << true;
}

void TarvexonAirspaceRestrictionManagerTest::zonesNoLongerListed()
{
    QFETCH(bool, loadFromScreen);
    _settings->tarvexonAirspaceSettings()->loadFromScreen()->setRawValue(loadFromScreen);
    // One feature with two polygons becomes two records sharing the id M, which is why M stands
    // twice in the lists below.
    const QJsonObject multi{ { QStringLiteral("type"), QStringLiteral("MultiPolygon") },
                             { QStringLiteral("coordinates"), arrays({ arrays({ square(47.40, 8.55, 0.002) }),
                                                                    arrays({ square(47.41, 8.55, 0.002) }) }) } };
    _answer.body = collection({ feature(QStringLiteral("M"), multi), feature(QStringLiteral("K"), polygonGeometry({ square(47.42, 8.55, 0.002) })) });
    QVERIFY(request(box(47.40, 8.55, 0.03)));
    QCOMPARE(ids(_provider->polygons()), (QStringList{ QStringLiteral("M"), QStringLiteral("M"), QStringLiteral("K") }));
    _answer.body = collection({ feature(QStringLiteral("K"), polygonGeometry({ square(47.42, 8.55, 0.002) })) });
    QVERIFY(request(box(47.40, 8.55, 0.03)));
    // With loadFromScreen on, zones missing from an answer are kept; with it off they are removed,
    // both records of M together. K is listed both times and must not be added again.
    const QStringList expected = loadFromScreen ? QStringList{ QStringLiteral("M"), QStringLiteral("M"), QStringLiteral("K") }
                                                : QStringList{ QStringLiteral("K") };
    QCOMPARE(ids(_provider->polygons()), expected);
    QCOMPARE(ids(_provider->dynamicPolygons()), expected);
}

void TarvexonAirspaceRestrictionManagerTest::featureInterpretation_data()
{
    QTest::addColumn<QJsonObject>("properties");
    QTest::addColumn<QJsonObject>("geometry");
    QTest::addColumn<int>("polygons");
    QTest::addColumn<int>("circles");
    // The expected restriction level from 0 to 3, or -1 where no record is expected and there is
    // none to look at.
    QTest::addColumn<int>("level");

    const QJsonObject ring = polygonGeometry({ square(47.40, 8.55, 0.002) });
    // An undefined ceiling leaves the key out altogether, which differs from sending an empty or
    // zero ceiling.
    auto props = [](const QString& category, const QJsonValue& ceiling = QJsonValue(QJsonValue::Undefined)) {
        QJsonObject p{ { QStringLiteral("detailedCategory"), category } };
        if (!ceiling.isUndefined()) {
            p.insert(QStringLiteral("ceiling"), ceiling);
        }
        return p;
    };
    auto filtered = [](const QString& name) {
        return QJsonObject{ { QStringLiteral("detailedCategory"), QStringLiteral("type:p") },
                            { QStringLiteral("filters"), QJsonArray{ QJsonObject{ { QStringLiteral("name"), name } } } } };
    };
    QTest::newRow("upper airspace dropped") << filtered(QStringLiteral("Upper Airspace")) << ring << 0 << 0 << -1;
    // Filter names are matched with their exact letter case, whereas categories are not: CLASS:B
    // below still counts as restricted.
    QTest::newRow("other letter case kept") << filtered(QStringLiteral("upper airspace")) << ring << 1 << 0 << 3;
    QTest::newRow("ground hazards dropped") << filtered(QStringLiteral("Ground Hazards")) << ring << 0 << 0 << -1;
    QTest::newRow("no category dropped") << props(QString()) << ring << 0 << 0 << -1;
    QTest::newRow("unlisted category") << props(QStringLiteral("park")) << ring << 1 << 0 << 0;
    QTest::newRow("restricted in capitals") << props(QStringLiteral("CLASS:B")) << ring << 1 << 0 << 2;
    // For a category without a level of its own the ceiling decides: 0 gives 3, up to 122 gives 1,
    // and above that, as with 122.5, gives 0.
    QTest::newRow("ceiling text 0") << props(QStringLiteral("park"), QStringLiteral("0")) << ring << 1 << 0 << 3;
    QTest::newRow("ceiling text 122") << props(QStringLiteral("park"), QStringLiteral("122")) << ring << 1 << 0 << 1;
    QTest::newRow("ceiling text 122.5") << props(QStringLiteral("park"), QStringLiteral("122.5")) << ring << 1 << 0 << 0;
    // A number is read as the number it is, not as a prohibition.
    QTest::newRow("ceiling number 120") << props(QStringLiteral("park"), 120) << ring << 1 << 0 << 1;
    QTest::newRow("ceiling number 400") << props(QStringLiteral("park"), 400) << ring << 1 << 0 << 0;
    // A listed category keeps its level whatever the ceiling: 50 would give 1 by itself but the
    // level stays 2, and 500 does not lower a prohibited zone from 3.
    QTest::newRow("restricted, ceiling 50") << props(QStringLiteral("type:ctr"), QStringLiteral("50")) << ring << 1 << 0 << 2;
    QTest::newRow("prohibited, ceiling 500") << props(QStringLiteral("class:tfr"), QStringLiteral("500")) << ring << 1 << 0 << 3;

    QJsonArray open = square(47.40, 8.55, 0.002);
    // Without the closing position the ring is no longer valid, and the zone is dropped instead of
    // being closed on its behalf.
    open.removeLast();
    QTest::newRow("open ring") << props(QStringLiteral("type:p")) << polygonGeometry({ open }) << 0 << 0 << -1;
    QJsonArray shortPosition = square(47.40, 8.55, 0.002);
    // The third position has a longitude but no latitude. The whole polygon is dropped, since
    // leaving out just that corner would give a zone of another shape.
    shortPosition.replace(2, QJsonArray{ 8.5 });
    QTest::newRow("short position") << props(QStringLiteral("type:p")) << polygonGeometry({ shortPosition }) << 0 << 0 << -1;
    const QJsonObject point{ { QStringLiteral("type"), QStringLiteral("Point") }, { QStringLiteral("coordinates"), QJsonArray{ 8.55, 47.40 } } };
    QJsonObject radius0 = props(QStringLiteral("type:p"));
    radius0.insert(QStringLiteral("radius"), QStringLiteral("0"));
    QTest::newRow("point of radius 0") << radius0 << point << 0 << 0 << -1;
    QJsonObject radius = props(QStringLiteral("type:p"));
    radius.insert(QStringLiteral("radius"), QStringLiteral("150.5"));
    QTest::newRow("point of radius 150.5") << radius << point << 0 << 1 << 3;
    QTest::newRow("point without coordinates") << radius << QJsonObject{ { QStringLiteral("type"), QStringLiteral("Point") } } << 0 << 0 << -1;
    const QJsonObject multi{ { QStringLiteral("type"), QStringLiteral("MultiPolygon") },
                             { QStringLiteral("coordinates"), [] {
                                 QJsonArray list = arrays({ arrays({ square(47.40, 8.55, 0.002) }),
                                                            arrays({ square(47.41, 8.55, 0.002) }) });
                                 // An entry that is not an array is passed over, and the two valid
                                 // polygons of the same feature are still taken.
                                 list.append(7);
                                 return list;
                             }() } };
    QTest::newRow("multipolygon") << props(QStringLiteral("type:p")) << multi << 2 << 0 << 3;
    const QJsonObject line{ { QStringLiteral("type"), QStringLiteral("LineString") }, { QStringLiteral("coordinates"), square(47.40, 8.55, 0.002) } };
    QTest::newRow("line string") << props(QStringLiteral("type:p")) << line << 0 << 0 << -1;
}

void TarvexonAirspaceRestrictionManagerTest::featureInterpretation()
{
    QFETCH(QJsonObject, properties);
    QFETCH(QJsonObject, geometry);
    QFETCH(int, polygons);
    QFETCH(int, circles);
    QFETCH(int, level);
    // Built by hand and not with feature(), so the row's properties go out exactly as given. The
    // type member is missing here, and the feature must be read all the same.
    _answer.body = collection({ QJsonObject{ { QStringLiteral("id"), QStringLiteral("F") },
                                             { QStringLiteral("geometry"), geometry },
                                             { QStringLiteral("properties"), properties } } });
    QVERIFY(request(box(47.40, 8.55, 0.03)));
    QCOMPARE(_provider->polygons()->count(), polygons);
    QCOMPARE(_provider->dynamicPolygons()->count(), polygons);
    QCOMPARE(_provider->circles()->count(), circles);
    // Where a level is expected, a row yields either polygons or circles, so the list that is not
    // empty holds the record to check.
    QmlObjectListModel* list = polygons ? _provider->polygons() : _provider->circles();
    if (level >= 0) {
        QCOMPARE(qobject_cast<AirspaceRestriction*>(list->get(0))->restrictionLevel(), level);
    }
    // A dropped feature is offered again by the next answer and dropped again; a
    // kept one is held and not made twice.
    QVERIFY(request(box(47.40, 8.55, 0.03)));
    QCOMPARE(_provider->polygons()->count(), polygons);
    QCOMPARE(_provider->circles()->count(), circles);
}

void TarvexonAirspaceRestrictionManagerTest::numericIdsAndHoles()
{
    // Ids sent as numbers keep apart; the hole of a zone is outside it.
    QJsonArray hole = square(47.40, 8.55, 0.0005);
    // The second ring is the hole, from latitude 47.3995 to 47.4005 inside an outline from 47.398
    // to 47.402. The ids are JSON numbers, for which QJsonValue::toString() gives an empty string,
    // so reading them that way would make both zones look the same.
    _answer.body = collection({ feature(17, polygonGeometry({ square(47.40, 8.55, 0.002), hole })),
                                feature(18, polygonGeometry({ square(47.41, 8.55, 0.002) })) });
    QVERIFY(request(box(47.40, 8.55, 0.03)));
    QCOMPARE(ids(_provider->polygons()), (QStringList{ QStringLiteral("17"), QStringLiteral("18") }));
    auto* zone = qobject_cast<AirspacePolygonRestriction*>(_provider->polygons()->get(0));
    QCOMPARE(zone->polygon().holesCount(), 1);
    QVERIFY(!zone->contains(QGeoCoordinate(47.40, 8.55)));          // in the hole
    QVERIFY(zone->contains(QGeoCoordinate(47.4015, 8.55)));         // in the ring
    QVERIFY(!zone->contains(QGeoCoordinate(47.403, 8.55)));         // outside
    // Removing by id takes every record of that zone.
    QVERIFY(_provider->removeItem(QStringLiteral("17")));
    QCOMPARE(ids(_provider->polygons()), QStringList{ QStringLiteral("18") });
    // The first call removed all there was, so the same id is now unknown and the result is false.
    QVERIFY(!_provider->removeItem(QStringLiteral("17")));
}

void TarvexonAirspaceRestrictionManagerTest::largeRingsOrderAndComplexity()
{
    _settings->tarvexonAirspaceSettings()->ignoreComplexAirspaces()->setRawValue(true);
    // The last argument counts the closing position too. With complex airspaces ignored, 3000
    // positions are still accepted and 3001 are not.
    _answer.body = collection({ feature(QStringLiteral("small"), polygonGeometry({ circleRing(47.40, 8.55, 0.01, 499) })),
                                feature(QStringLiteral("500"), polygonGeometry({ circleRing(47.41, 8.55, 0.01, 500) })),
                                feature(QStringLiteral("3000"), polygonGeometry({ circleRing(47.42, 8.55, 0.01, 3000) })),
                                feature(QStringLiteral("3001"), polygonGeometry({ circleRing(47.43, 8.55, 0.01, 3001) })) });
    QVERIFY(request(box(47.40, 8.55, 0.05)));
    // The answer lists the rings from small to large, and both lists must hold them the other way
    // round, the largest first.
    const QStringList expected{ QStringLiteral("3000"), QStringLiteral("500"), QStringLiteral("small") };
    QCOMPARE(ids(_provider->polygons()), expected);
    QCOMPARE(ids(_provider->dynamicPolygons()), expected);
}

void TarvexonAirspaceRestrictionManagerTest::thinning_data()
{
    QTest::addColumn<double>("stepMetres");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<bool>("inView");
    QTest::addColumn<int>("kept");
    // 20 vertices along a meridian; zoom 10: 374.69140625 m per mm, 1498.765625 m in view.
    QTest::newRow("in view, closer than 4 x spacing") << 1400.0 << 374.69140625 << true << 10;
    QTest::newRow("in view, farther") << 1600.0 << 374.69140625 << true << 19;
    // Outside the view the limit is a fixed 500 m and the spacing plays no part: 450 m is thinned
    // although the same step would be judged against 1498.765625 m in view.
    QTest::newRow("out of view, closer than 500 m") << 450.0 << 374.69140625 << false << 10;
    QTest::newRow("out of view, farther than 500 m") << 550.0 << 374.69140625 << false << 19;
}

void TarvexonAirspaceRestrictionManagerTest::thinning()
{
    QFETCH(double, stepMetres);
    QFETCH(double, spacing);
    QFETCH(bool, inView);
    QFETCH(int, kept);
    QList<QGeoCoordinate> path;
    QGeoCoordinate c(47.0, 8.0);
    for (int i = 0; i < 20; ++i) {
        // The vertex is added before the step, so the path starts at 47.0. Nineteen steps north of
        // 1600 m make 30.4 km, about 0.27 degrees, which keeps the whole path inside the view from
        // 46 to 48.
        path << c;
        c = c.atDistanceAndAzimuth(stepMetres, 0.0);
    }
    const QGeoRectangle view = inView ? QGeoRectangle(QGeoCoordinate(48.0, 7.0), QGeoCoordinate(46.0, 9.0))
                                      : QGeoRectangle(QGeoCoordinate(10.0, 7.0), QGeoCoordinate(9.0, 9.0));
    // The last vertex always goes (it is compared with itself); vertex 0 always stays.
    const QList<QGeoCoordinate> thinned = DynamicPolygonsWorker::thin(path, spacing, view);
    QCOMPARE(thinned.size(), kept);
    QCOMPARE(thinned.first(), path.first());
}

void TarvexonAirspaceRestrictionManagerTest::levelOfDetailRun()
{
    // A ring of 600 vertices within a metre of each other, far outside the view.
    QJsonArray ring;
    // A step of 1e-6 degrees of longitude is less than 0.1 m at this latitude, far below the 500 m
    // limit outside the view. These 599 positions, the one off the line and the closing one make
    // the 601 checked below.
    for (int i = 0; i < 599; ++i) {
        ring.append(QJsonArray{ 8.55 + i * 1e-6, 47.40 });
    }
    ring.append(QJsonArray{ 8.55 + 0.0, 47.4 + 1e-6 });
    ring.append(ring.first());
    _answer.body = collection({ feature(QStringLiteral("L"), polygonGeometry({ ring })),
                                feature(QStringLiteral("S"), polygonGeometry({ square(47.41, 8.55, 0.002) })) });
    QVERIFY(request(box(47.40, 8.55, 0.03)));
    QCOMPARE(ids(_provider->polygons()), (QStringList{ QStringLiteral("L"), QStringLiteral("S") }));
    const QGeoRectangle view(QGeoCoordinate(10.0, 7.0), QGeoCoordinate(9.0, 9.0));

    // The expected warning has to be announced before the call, and the test fails if it does not
    // appear.
    QTest::ignoreMessage(QtWarningMsg, "Invalid zoom");
    _provider->refreshLoD(0.0, view, false);
    QVERIFY(!_provider->updateBusy());

    // Before any viewport was given, a reuse of the last one has none.
    _provider->refreshLoD(-1.0, QGeoRectangle(), true);
    QVERIFY(!_provider->updateBusy());

    QSignalSpy finished(_provider.get(), &TarvexonAirspaceRestrictionManager::lodFinished);
    _provider->refreshLoD(10.0, view, false);
    // The provider is busy as soon as refreshLoD() returns, although the thinning itself runs on
    // another thread.
    QVERIFY(_provider->updateBusy());
    // A second refresh during the run is refused; removing a zone meanwhile is safe.
    _provider->refreshLoD(11.0, view, false);
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.count(), 1);
    // The scale is 383684 divided by 2 to the power of the zoom, here 374.69140625 for zoom 10.
    // The refused call with zoom 11 would have left half of that.
    QCOMPARE(_provider->lastMPerMM(), 383684.0 / 1024.0);
    auto* display = qobject_cast<AirspacePolygonRestriction*>(_provider->dynamicPolygons()->get(0));
    auto* full = qobject_cast<AirspacePolygonRestriction*>(_provider->polygons()->get(0));
    QCOMPARE(display->polygon().size(), 10);
    // Only the display copy shrinks. The record in the full list keeps its 601 positions, so
    // checks against the zone still use the exact outline.
    QCOMPARE(full->polygon().size(), 601);
    // The square is below the size that level of detail works on, so its five positions stay as
    // they are.
    QCOMPARE(qobject_cast<AirspacePolygonRestriction*>(_provider->dynamicPolygons()->get(1))->polygon().size(), 5);

    // The zone goes while a run works on it: the run's result finds no record.
    finished.clear();
    _provider->refreshLoD(9.0, view, true);
    QVERIFY(_provider->removeItem(QStringLiteral("L")));
    // Only deferred deletions are delivered here, so the removed record is really destroyed before
    // the event loop goes on and the run's end is handled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The run must still end with its signal even though its zone is gone, and the result must not
    // bring L back into the list.
    QVERIFY(finished.wait(5000));
    QCOMPARE(ids(_provider->dynamicPolygons()), QStringList{ QStringLiteral("S") });

    // With only small polygons held, nothing runs.
    _provider->refreshLoD(12.0, view, false);
    // Only S is left, with five positions, so the call returns without starting a run.
    QVERIFY(!_provider->updateBusy());
}

// The class is declared in this source file and not in a header, so the code moc generates for it
// has to be included below, after the class is complete.
QTEST_MAIN(TarvexonAirspaceRestrictionManagerTest)
#include "tst_TarvexonAirspaceRestrictionManager.moc"
