/*
 * Runs GeoDataApp against an in-process fake vehicle and checks the requests it sends, how it
 * reads the replies, and which lists it keeps when a reply fails. Most network tests follow one
 * path: a FakeGeoDataApp is filled, startedApp() builds a client and lets its start-up requests
 * finish, a fault is set if the row needs one, and the test waits until pendingRequests() is back
 * at zero before it compares. The fault has to be set after startedApp(), or it would also answer
 * the start-up requests. Tile identifiers and tile codes are checked without a network. The tests
 * share the network manager and a temporary folder.
 */
#include <QtTest>
#include <QSignalSpy>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <limits>

#include "GeoDataApp.h"
#include "Utility/FakeGeoDataApp.h"
#include "VehicleApps.h"

using namespace vehicle_apps;
using utils::dted::TileIdentifier;

// QFETCH can hand out an Operation only if its type is known to Qt's meta-type system. The macro
// has to stand outside any namespace, and it names the full std::function type because the alias
// is declared further down.
Q_DECLARE_METATYPE(std::function<void(GeoDataApp&)>)

namespace {

using Request = LoopbackHttpServer::Request;
using Response = LoopbackHttpServer::Response;
using Operation = std::function<void(GeoDataApp&)>;

// The two sizes are JSON values and not integers, so that a row can send them as text. The last
// three arguments put the top left corner at 46, -74 with a side of one degree; datasetList()
// compares corners derived from them.
QJsonObject record(const QString& uid, const QString& name, QJsonValue current = 10, QJsonValue total = 20)
{
    return FakeGeoDataApp::record(uid, name, current, total, 46.0, -74.0, 1.0);
}

// A fault that answers the requests whose path contains `part` with `response`.
std::function<std::optional<Response>(const Request&)> answerFor(const QByteArray& part, const Response& response)
{
    // The capture is by value because the function is stored in the fake and called long after
    // this one has returned.
    return [part, response](const Request& r) -> std::optional<Response> {
        // This is a substring match, so "/terrain/dted" also catches
        // "/terrain/dted/2/missing-tiles". A test that uses the short form has to make sure that
        // no other request under that path is expected.
        if (r.path.contains(part)) {
            return response;
        }
        // No value leaves the request to the fake's normal answer.
        return std::nullopt;
    };
}

// The body goes out as given, so a row can pair an error status with valid JSON, or a good status
// with broken JSON.
Response raw(int status, const QByteArray& body)
{
    Response response;
    response.status = status;
    response.body = body;
    return response;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot named like a test with
// "_data" added fills the table for that test, which then runs once per row, so the two names have
// to change together. A test takes its fake and its app as locals, which keeps requests and lists
// from leaking into the next row.
class GeoDataAppTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void tileTexts_data();
    void tileTexts();
    void tileCodes_data();
    void tileCodes();

    void registryMakesTheGeoDataApp();
    void constructionAsksForDatasetsAndMissingTiles();
    void requestPaths_data();
    void requestPaths();

    void datasetList_data();
    void datasetList();
    void tileLists_data();
    void tileLists();

    void uploadIsMultipartAtTheUploadAddress();
    void dtedUploadIsOneFilePart();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void changesAreFollowedByListRequests_data();
    void changesAreFollowedByListRequests();
    void unreachableVehicleKeepsTheLists();

private:
    VehicleApp::Manifest manifest(const QString& address) const;
    // An app on the fake whose two start-up requests have been answered.
    std::unique_ptr<GeoDataApp> startedApp(FakeGeoDataApp& fake);

    // Shared with the apps through their manifests, so the manager lives until the last holder
    // lets go of it.
    QSharedPointer<QNetworkAccessManager> _nam;
    // The files in here stay until the test object is destroyed. Tests that write the same name
    // again, such as batch.mbtiles, overwrite the earlier one.
    QTemporaryDir _dir;
};

void GeoDataAppTest::initTestCase()
{
    _nam.reset(new QNetworkAccessManager());
    // A failure in initTestCase() makes Qt Test skip the tests, so no upload test runs without a
    // folder to write to.
    QVERIFY(_dir.isValid());
}

void GeoDataAppTest::cleanupTestCase()
{
    _nam.reset();
}

// The identity has to match what the fake serves, because the client builds its request paths from
// it. The address is the one part that differs between tests.
VehicleApp::Manifest GeoDataAppTest::manifest(const QString& address) const
{
    VehicleApp::Manifest m;
    m.identity = { "duv.tarvexon", "geo-data-app" };
    m.ipAddress = address;
    m.apiVersion = "v1.0";
    m.networkAccessManager = _nam;
    return m;
}

std::unique_ptr<GeoDataApp> GeoDataAppTest::startedApp(FakeGeoDataApp& fake)
{
    auto app = std::make_unique<GeoDataApp>(manifest(fake.address()), VehicleAppSettings());
    // The QTRY macros return without a value on failure and so cannot be used in a function that
    // returns the app. The wait ends after 5 seconds at the latest.
    QTest::qWaitFor([&]() { return app->pendingRequests() == 0; }, 5000);
    // With the two start-up requests forgotten, requests().first() is the request the test itself
    // caused, and counts start at zero.
    fake.requests().clear();
    return app;
}

// ---- tile identifiers ------------------------------------------------------

void GeoDataAppTest::tileTexts_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path");
    // The four rows fit level * 1000000 + (longitude + 180) * 1000 + (latitude + 90). Here that is
    // 2000000 + 188 * 1000 + 137 = 2188137 for level 2, longitude 8 and latitude 47.
    QTest::newRow("east north") << 2188137u << "TileIdentifier(.dt2, e008, n47)" << "/2/e008/n47";
    QTest::newRow("west south") << 2058057u << "TileIdentifier(.dt2, w122, s33)" << "/2/w122/s33";
    // Longitude 0 is written as east and latitude 0 as north: 1000000 + 180 * 1000 + 90.
    QTest::newRow("zero meridian and equator") << 1180090u << "TileIdentifier(.dt1, e000, n00)" << "/1/e000/n00";
    // Zero is a real cell, the south-west corner at level 0. Unreadable tile codes also become 0,
    // so the two cannot be told apart afterwards.
    QTest::newRow("code 0") << 0u << "TileIdentifier(.dt0, w180, s90)" << "/0/w180/s90";
}

void GeoDataAppTest::tileTexts()
{
    QFETCH(quint32, code);
    QFETCH(QString, text);
    QFETCH(QString, path);
    const TileIdentifier tile { code };
    QCOMPARE(tile.toString(), text);
    QCOMPARE(tile.path(), path);
    // Level, longitude and latitude together hold the whole code: taking a tile apart and building
    // it again has to give an equal tile.
    QCOMPARE(TileIdentifier::fromCell(tile.level(), tile.longitude(), tile.latitude()), tile);
    // The hash is the code itself, so equal tiles hash alike, which a hashed set of tiles depends
    // on.
    QCOMPARE(std::hash<TileIdentifier>()(tile), std::size_t(code));
}

// What the vehicle lists as a tile code: any JSON value, held to the code's range.
void GeoDataAppTest::tileCodes_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<quint32>("code");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("a code") << QJsonValue(2188137) << 2188137u;
    // The accepted range is that of a signed 32-bit integer, although the code is unsigned.
    // 2147483647 passes, and 2147483648 in the next row reads as 0.
    QTest::newRow("largest int32") << QJsonValue(2147483647.0) << 2147483647u;
    QTest::newRow("one past it") << QJsonValue(2147483648.0) << 0u;
    // Negative whole numbers in range keep their 32-bit pattern: -2147483648 becomes 2147483648,
    // and -1 becomes 4294967295.
    QTest::newRow("smallest int32, as its bits") << QJsonValue(-2147483648.0) << 2147483648u;
    QTest::newRow("one below it") << QJsonValue(-2147483649.0) << 0u;
    QTest::newRow("minus one, as its bits") << QJsonValue(-1) << 4294967295u;
    // Fractions are refused and not cut off: 2.5 gives 0, not 2.
    QTest::newRow("fraction") << QJsonValue(2.5) << 0u;
    QTest::newRow("fraction in range, negative") << QJsonValue(-0.5) << 0u;
    QTest::newRow("NaN") << QJsonValue(std::numeric_limits<double>::quiet_NaN()) << 0u;
    QTest::newRow("infinity") << QJsonValue(inf) << 0u;
    QTest::newRow("minus infinity") << QJsonValue(-inf) << 0u;
    // This lies beyond the largest int64, about 9.22e18. Converting such a double to an integer is
    // undefined in C++, so the range has to be checked on the double before any cast.
    QTest::newRow("past int64") << QJsonValue(9.3e18) << 0u;
    QTest::newRow("below int64") << QJsonValue(-9.3e18) << 0u;
    QTest::newRow("huge") << QJsonValue(1e300) << 0u;
    QTest::newRow("largest double") << QJsonValue(std::numeric_limits<double>::max()) << 0u;
    // Digits in a string are not parsed, unlike the dataset sizes, which may arrive as text.
    QTest::newRow("text") << QJsonValue(QStringLiteral("2188137")) << 0u;
    QTest::newRow("null") << QJsonValue() << 0u;
    QTest::newRow("bool") << QJsonValue(true) << 0u;
}

void GeoDataAppTest::tileCodes()
{
    QFETCH(QJsonValue, value);
    QFETCH(quint32, code);
    QCOMPARE(GeoDataApp::tileCodeOf(value), code);
}

// ---- requests --------------------------------------------------------------

void GeoDataAppTest::registryMakesTheGeoDataApp()
{
    FakeGeoDataApp fake;
    // The poll interval of 60 seconds keeps a second poll out of the test; the app has to come
    // from the first one.
    VehicleApps registry(fake.address(), "v1.0", _nam, std::chrono::milliseconds(60000));
    QSignalSpy added(&registry, &VehicleApps::newAppsAvailable);
    QTRY_COMPARE(added.count(), 1);
    // The typed get() gives a client only if the registry built this identity as a GeoDataApp and
    // not as a plain VehicleApp.
    auto app = registry.get<GeoDataApp>({ "duv.tarvexon", "geo-data-app" });
    QVERIFY(app);
    QCOMPARE(app->status(), VehicleApp::Running);
    QCOMPARE(app->baseUrl(), QUrl(QStringLiteral("http://%1%2").arg(fake.address(), FakeGeoDataApp::kBase)));
}

void GeoDataAppTest::constructionAsksForDatasetsAndMissingTiles()
{
    FakeGeoDataApp fake;
    fake.addDataset(record("aaa", "Lake"));
    fake.missingDtedTiles = QJsonArray { 2188137, 2058057 };
    GeoDataApp app(manifest(fake.address()), VehicleAppSettings());
    // Connecting after construction still catches the signal, because replies are handled in the
    // event loop and it has not run since the constructor.
    QSignalSpy complete(&app, &GeoDataApp::getMbTilesComplete);
    // Both requests are counted as soon as the constructor returns, which startedApp() depends on:
    // otherwise its wait could end before anything had been sent.
    QCOMPARE(app.pendingRequests(), 2);
    QTRY_COMPARE(complete.count(), 1);
    QTRY_COMPARE(app.pendingRequests(), 0);
    QCOMPARE(fake.requests().size(), 2);
    // Both go out at once: the app may take them in either order.
    QSet<QByteArray> paths;
    for (const auto& request : fake.requests()) {
        QCOMPARE(request.method, QByteArray("GET"));
        paths.insert(request.path);
    }
    QCOMPARE(paths, (QSet<QByteArray> { QByteArray(FakeGeoDataApp::kBase) + "/imagery/mbtiles",
                                        QByteArray(FakeGeoDataApp::kBase) + "/terrain/dted/2/missing-tiles" }));
    QCOMPARE(app.mbTilesDatasets().keys(), QStringList { "aaa" });
    // The codes go through as whole numbers and come back as tiles; the comparison is between
    // sets, so the order in the JSON does not matter.
    QCOMPARE(app.missingDtedTiles(), (GeoDataApp::TileSet { { 2188137 }, { 2058057 } }));
}

void GeoDataAppTest::requestPaths_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    // The lambda is wrapped in Operation because the type streamed into a row has to be exactly
    // the column's type. A failing QVERIFY inside the lambda leaves the lambda and not the test,
    // but the failure is still recorded.
    QTest::newRow("list datasets") << Operation([](GeoDataApp& a) { QVERIFY(a.getMbtilesDatasets()); }) << QByteArray("GET")
                                   << QByteArray("/imagery/mbtiles");
    QTest::newRow("delete two") << Operation([](GeoDataApp& a) { QVERIFY(a.deleteMbTilesDataset({ "a", "b" })); })
                                << QByteArray("DELETE") << QByteArray("/imagery/mbtiles/a,b");
    // The trailing slash is what keeps an empty list apart from the delete-all request in the next
    // row, whose path has none.
    QTest::newRow("delete none") << Operation([](GeoDataApp& a) { QVERIFY(a.deleteMbTilesDataset({})); })
                                 << QByteArray("DELETE") << QByteArray("/imagery/mbtiles/");
    QTest::newRow("delete all") << Operation([](GeoDataApp& a) { QVERIFY(a.deleteAllMbTilesDatasets()); })
                                << QByteArray("DELETE") << QByteArray("/imagery/mbtiles");
    QTest::newRow("dted list") << Operation([](GeoDataApp& a) { QVERIFY(a.getDtedTileList()); }) << QByteArray("GET")
                               << QByteArray("/terrain/dted");
    QTest::newRow("missing level 1") << Operation([](GeoDataApp& a) { QVERIFY(a.getMissingDtedTileList(1)); })
                                     << QByteArray("GET") << QByteArray("/terrain/dted/1/missing-tiles");
    // The path comes from the tile code: 2188137 turns into level 2, e008, n47, as in the tile
    // text rows.
    QTest::newRow("delete dted tile") << Operation([](GeoDataApp& a) { QVERIFY(a.deleteDtedTile({ 2188137 })); })
                                      << QByteArray("DELETE") << QByteArray("/terrain/dted/2/e008/n47");
    QTest::newRow("delete all dted") << Operation([](GeoDataApp& a) { QVERIFY(a.deleteAllDtedTiles()); })
                                     << QByteArray("DELETE") << QByteArray("/terrain/dted");
}

void GeoDataAppTest::requestPaths()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    FakeGeoDataApp fake;
    auto app = startedApp(fake);
    operation(*app);
    QTRY_VERIFY(!fake.requests().isEmpty());
    // The first request is the one under test. A successful delete is followed by list requests,
    // so last() could already be one of those.
    QCOMPARE(fake.requests().first().method, method);
    QCOMPARE(fake.requests().first().path, QByteArray(FakeGeoDataApp::kBase) + path);
    QVERIFY(fake.requests().first().body.isEmpty());
}

// ---- list replies ----------------------------------------------------------

void GeoDataAppTest::datasetList_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("signalled");
    QTest::addColumn<QStringList>("uids"); // after the reply; "old" was listed before it
    // Compared only in rows whose uids contain "b"; the 0 in the others is filler.
    QTest::addColumn<quint64>("currentOfB");

    // The records are sent with "b" first and expected as "a", "b", because the app's map is
    // ordered by uid. The total of "b" is sent as text.
    const QJsonArray two { record("b", "Second", 123, "123"), record("a", "First") };
    QTest::newRow("two records, uid order") << 200 << QJsonDocument(two).toJson() << true << QStringList { "a", "b" } << 123ull;
    QTest::newRow("size as text") << 200 << QJsonDocument(QJsonArray { record("b", "B", "123", 200) }).toJson() << true
                                  << QStringList { "b" } << 123ull;
    const QJsonArray twice { record("b", "Early", 1), record("b", "Late", 7) };
    QTest::newRow("same uid twice: the later stays") << 200 << QJsonDocument(twice).toJson() << true << QStringList { "b" } << 7ull;
    // A valid document that is not an array counts as an empty list: the old dataset goes and the
    // signal is given. Only replies that fail or do not parse leave the list alone.
    QTest::newRow("object document empties") << 200 << QByteArray("{\"uid\":\"x\"}") << true << QStringList() << 0ull;
    QTest::newRow("empty array empties") << 200 << QByteArray("[]") << true << QStringList() << 0ull;
    QTest::newRow("empty body keeps") << 200 << QByteArray() << false << QStringList { "old" } << 0ull;
    QTest::newRow("malformed json keeps") << 200 << QByteArray("[{\"uid\":") << false << QStringList { "old" } << 0ull;
    // The body is a good list, so this row shows that the status is looked at before the content.
    QTest::newRow("server error keeps") << 500 << QJsonDocument(two).toJson() << false << QStringList { "old" } << 0ull;
    QTest::newRow("not found keeps") << 404 << QByteArray("[]") << false << QStringList { "old" } << 0ull;
    // The number 7 reads as an empty object, which gives a dataset with an empty uid, sorted
    // before "b".
    QTest::newRow("non-object element reads empty")
        << 200 << QByteArray("[7, {\"uid\":\"b\",\"current_size_bytes\":5}]") << true << QStringList { "", "b" } << 5ull;
}

void GeoDataAppTest::datasetList()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, signalled);
    QFETCH(QStringList, uids);
    QFETCH(quint64, currentOfB);

    FakeGeoDataApp fake;
    fake.addDataset(record("old", "Old"));
    auto app = startedApp(fake);
    QCOMPARE(app->mbTilesDatasets().keys(), QStringList { "old" });

    fake.fault = answerFor("/imagery/mbtiles", raw(status, body));
    // The spy is made after start-up, so the signal for the first list is not counted.
    QSignalSpy complete(app.get(), &GeoDataApp::getMbTilesComplete);
    QVERIFY(app->getMbtilesDatasets());
    QTRY_COMPARE(app->pendingRequests(), 0);
    QCOMPARE(complete.count(), signalled ? 1 : 0);
    QCOMPARE(app->mbTilesDatasets().keys(), uids);
    if (uids.contains("b")) {
        QCOMPARE(app->mbTilesDatasets().value("b").currentSizeBytes, currentOfB);
    }
    if (uids.contains("a")) {
        const utils::metadata::ImageryDatasetMetadata a = app->mbTilesDatasets().value("a");
        QCOMPARE(a.name, QStringLiteral("First"));
        QCOMPARE(a.format, QStringLiteral("jpg"));
        // Derived from the top left corner 46, -74 and the side of 1 degree: the centre latitude
        // is 46 - 0.5 = 45.5, the bottom edge is 45 and the right edge is -73. Format and zoom
        // levels come from the fake's record.
        QCOMPARE(a.centerLat, 45.5);
        QCOMPARE(a.topLeftLon, -74.0);
        QCOMPARE(a.topRightLon, -73.0);
        QCOMPARE(a.botLeftLat, 45.0);
        QCOMPARE(a.botRightLon, -73.0);
        QCOMPARE(a.minZoom, 13);
        QCOMPARE(a.maxZoom, 15);
        QCOMPARE(a.currentSizeBytes, 10ull);
        QCOMPARE(a.totalSizeBytes, 20ull);
    }
}

void GeoDataAppTest::tileLists_data()
{
    QTest::addColumn<bool>("missing"); // the missing-tile list, else the stored-tile list
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<quint32>>("codes"); // 999 stands for the list kept from before

    QTest::newRow("stored, duplicates collapse") << false << 200 << QByteArray("[2188137, 2188137, 2058057]")
                                                 << QList<quint32> { 2058057, 2188137 };
    // Both 2.5 and "x" read as 0 and collapse to one entry in the set, so three elements leave two
    // tiles.
    QTest::newRow("stored, fraction and text count as 0") << false << 200 << QByteArray("[2.5, \"x\", 1180090]")
                                                          << QList<quint32> { 0, 1180090 };
    QTest::newRow("stored, too large counts as 0") << false << 200 << QByteArray("[5000000000]") << QList<quint32> { 0 };
    // The third number is 2 to the power of 64 and the fourth is one below the smallest int64. All
    // four oversized numbers become 0 and leave a single entry next to 1180090.
    QTest::newRow("stored, past every integer type counts as 0")
        << false << 200 << QByteArray("[1e300, -1e300, 18446744073709551616, -9223372036854775809, 1180090]")
        << QList<quint32> { 0, 1180090 };
    QTest::newRow("missing, past every integer type counts as 0") << true << 200 << QByteArray("[1e300, 2188137]")
                                                                   << QList<quint32> { 0, 2188137 };
    QTest::newRow("stored, empty array empties") << false << 200 << QByteArray("[]") << QList<quint32> {};
    QTest::newRow("stored, malformed keeps") << false << 200 << QByteArray("[1,") << QList<quint32> { 999 };
    QTest::newRow("stored, error keeps") << false << 503 << QByteArray("[1]") << QList<quint32> { 999 };
    QTest::newRow("missing, read") << true << 200 << QByteArray("[2188137]") << QList<quint32> { 2188137 };
    QTest::newRow("missing, empty") << true << 200 << QByteArray("[]") << QList<quint32> {};
    QTest::newRow("missing, error keeps") << true << 500 << QByteArray("[]") << QList<quint32> { 999 };
}

void GeoDataAppTest::tileLists()
{
    QFETCH(bool, missing);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QList<quint32>, codes);

    FakeGeoDataApp fake;
    fake.missingDtedTiles = QJsonArray { 999 };
    fake.dtedTiles = { 999 };
    auto app = startedApp(fake);
    // Start-up asks for the missing tiles but not for the stored ones, so the stored list is
    // fetched here once. Without it there would be no 999 for the "keeps" rows to find.
    QVERIFY(app->getDtedTileList());
    QTRY_COMPARE(app->pendingRequests(), 0);
    QCOMPARE(app->dtedTiles(), GeoDataApp::TileSet { { 999 } });

    // The short path would match a missing-tile request too, but this test sends just one request
    // after the fault is set.
    fake.fault = answerFor(missing ? "/missing-tiles" : "/terrain/dted", raw(status, body));
    QVERIFY(missing ? app->getMissingDtedTileList(2) : app->getDtedTileList());
    QTRY_COMPARE(app->pendingRequests(), 0);
    GeoDataApp::TileSet expected;
    for (quint32 code : codes) {
        expected.insert({ code });
    }
    // Just the list that was asked for is compared with the row.
    QCOMPARE(missing ? app->missingDtedTiles() : app->dtedTiles(), expected);
}

// ---- uploads ---------------------------------------------------------------

void GeoDataAppTest::uploadIsMultipartAtTheUploadAddress()
{
    FakeGeoDataApp fake;
    // Uploads get a second listener, apart from the control address. Port 0 lets the system pick a
    // free one, which uploadPort() reports.
    QVERIFY(fake.listenForUploads(QHostAddress::LocalHost, 0));
    auto app = startedApp(fake);
    // The set is announced with 4 chunks; the fake's list of missing chunks at the end of the test
    // rests on this number.
    QVERIFY(app->postInitiateTileSet(QJsonObject { { "uid", "set7" }, { "num_total_chunks", 4 } }));
    QTRY_COMPARE(fake.initiations.size(), 1);
    QCOMPARE(fake.requests().last().headers.value("content-type"), QByteArray("application/json"));

    QFile file(_dir.filePath("set7_3.mbtiles"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray contents(70000, '\0');
    for (int i = 0; i < contents.size(); ++i) {
        // Multiplying by 7 runs through all 256 byte values before it repeats, zero bytes and line
        // ends included, so text conversion or a stop at a zero byte would change the result.
        contents[i] = char(i * 7);
    }
    file.write(contents);
    file.close();

    // The slash in the uid is kept: it splits the request path into two segments, while the form
    // field carries "set7/3" whole.
    auto reply = app->postMbTilesDataset("set7/3", QFileInfo(file.fileName()),
                                         QStringLiteral("127.0.0.1:%1").arg(fake.uploadPort()));
    // The error is read only when there is one, since a successful result holds a reply instead.
    QVERIFY2(reply, reply ? "" : qPrintable(reply.error().toString()));
    QTRY_COMPARE(app->pendingRequests(), 0);
    QCOMPARE((*reply)->error(), QNetworkReply::NoError);
    QCOMPARE(fake.uploadRequests().size(), 1);
    QCOMPARE(fake.requestsTo("POST", "/imagery/mbtiles/set7").size(), 0); // not at the control address
    QCOMPARE(fake.uploadRequests()[0].path, QByteArray(FakeGeoDataApp::kBase) + "/imagery/mbtiles/set7/3");
    QCOMPARE(fake.uploads.size(), 1);
    const FakeGeoDataApp::Upload& upload = fake.uploads[0];
    QVERIFY(upload.wellFormed);
    QCOMPARE(upload.uidField, QStringLiteral("set7/3"));
    QCOMPARE(upload.fileName, QStringLiteral("set7_3.mbtiles"));
    QCOMPARE(upload.contentType, QByteArray("application/octet-stream"));
    QCOMPARE(upload.bytes, contents);
    // Of the 4 announced chunks number 3 has arrived, so 0, 1 and 2 are missing. The body can
    // still be read here, so the app has to leave the upload's reply unread for its caller.
    QCOMPARE(QJsonDocument::fromJson((*reply)->readAll()).object().value("missing_chunks").toArray(),
             (QJsonArray { 0, 1, 2 }));
}

void GeoDataAppTest::dtedUploadIsOneFilePart()
{
    FakeGeoDataApp fake;
    auto app = startedApp(fake);
    QFile file(_dir.filePath("n47.dt2"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Any bytes will do: the app sends the file without looking at what is in it.
    file.write("UHL1 dted bytes");
    file.close();
    QVERIFY(app->postDtedTile({ 2188137 }, QFileInfo(file.fileName())));
    // A stored tile is followed by a fresh list of the vehicle's tiles.
    QTRY_COMPARE(app->dtedTiles(), GeoDataApp::TileSet { { 2188137 } });
    QCOMPARE(fake.requests().size(), 2);
    // The order matters: the list may be asked for only after the upload has been answered, or it
    // would miss the new tile.
    QCOMPARE(fake.requests()[0].path, QByteArray(FakeGeoDataApp::kBase) + "/terrain/dted/2/e008/n47");
    QCOMPARE(fake.requests()[1].path, QByteArray(FakeGeoDataApp::kBase) + "/terrain/dted");
    QVERIFY(fake.uploads[0].wellFormed);
    // Unlike a dataset chunk, a tile carries no uid field; its path alone says which tile it is.
    QVERIFY(fake.uploads[0].uidField.isEmpty());
    QCOMPARE(fake.uploads[0].bytes, QByteArray("UHL1 dted bytes"));
}

void GeoDataAppTest::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("file"); // under the test folder
    QTest::addColumn<QString>("uploadIp");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing file") << "s/0" << "nothing.mbtiles" << "127.0.0.1" << "File does not exist";
    // The dot resolves to the test folder itself. It exists and so passes the first check, and
    // then cannot be opened as a file.
    QTest::newRow("folder cannot be read as a file") << "s/0" << "." << "127.0.0.1" << "Failed to open the file for reading";
    QTest::newRow("empty upload address") << "s/0" << "batch.mbtiles" << "" << "Empty ip address";
    // The ids below would alter the request address if they went in unchanged: dot segments climb
    // or vanish, and a question mark starts a query. A slash between ordinary segments is allowed,
    // as in "set7/3".
    QTest::newRow("parent segment") << "../x" << "batch.mbtiles" << "127.0.0.1" << "Invalid dataset id: ../x";
    QTest::newRow("dot segment") << "s/./0" << "batch.mbtiles" << "127.0.0.1" << "Invalid dataset id: s/./0";
    QTest::newRow("blank") << "s 1/0" << "batch.mbtiles" << "127.0.0.1" << "Invalid dataset id: s 1/0";
    QTest::newRow("query") << "s?x=1/0" << "batch.mbtiles" << "127.0.0.1" << "Invalid dataset id: s?x=1/0";
    QTest::newRow("empty segment") << "s//0" << "batch.mbtiles" << "127.0.0.1" << "Invalid dataset id: s//0";
}

void GeoDataAppTest::refusedBeforeSending()
{
    QFETCH(QString, uid);
    QFETCH(QString, file);
    QFETCH(QString, uploadIp);
    QFETCH(QString, error);
    // Written again for every row, so that the rows with a bad address or id have a readable file
    // and fail for that reason alone.
    QFile batch(_dir.filePath("batch.mbtiles"));
    QVERIFY(batch.open(QIODevice::WriteOnly));
    batch.write("x");
    batch.close();

    FakeGeoDataApp fake;
    auto app = startedApp(fake);
    auto reply = app->postMbTilesDataset(uid, QFileInfo(_dir.filePath(file)), uploadIp);
    QVERIFY(!reply);
    QCOMPARE(reply.error().toString(), error);
    QCOMPARE(app->pendingRequests(), 0);
    // Nothing can be waited for when no request is expected, so the event loop gets 50 ms in which
    // a wrongly sent one would arrive.
    QTest::qWait(50);
    QVERIFY(fake.requests().isEmpty());
}

void GeoDataAppTest::changesAreFollowedByListRequests_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArrayList>("followUps");
    // A change to the datasets renews the dataset list and the missing tiles, in this order. A
    // change to the tiles renews the stored list alone.
    const QByteArrayList datasets { "/imagery/mbtiles", "/terrain/dted/2/missing-tiles" };
    const Operation deleteSome([](GeoDataApp& a) { QVERIFY(a.deleteMbTilesDataset({ "a" })); });
    const Operation deleteAll([](GeoDataApp& a) { QVERIFY(a.deleteAllMbTilesDatasets()); });
    const Operation deleteTile([](GeoDataApp& a) { QVERIFY(a.deleteDtedTile({ 2188137 })); });
    const Operation deleteTiles([](GeoDataApp& a) { QVERIFY(a.deleteAllDtedTiles()); });
    const Operation initiate([](GeoDataApp& a) { QVERIFY(a.postInitiateTileSet(QJsonObject { { "uid", "u" } })); });
    QTest::newRow("delete some") << deleteSome << 200 << datasets;
    QTest::newRow("delete some refused") << deleteSome << 500 << QByteArrayList();
    // 204 counts as success just as 200 does, so the follow-up requests go out here too.
    QTest::newRow("delete all") << deleteAll << 204 << datasets;
    QTest::newRow("delete all refused") << deleteAll << 403 << QByteArrayList();
    QTest::newRow("delete dted tile") << deleteTile << 200 << QByteArrayList { "/terrain/dted" };
    QTest::newRow("delete dted tile refused") << deleteTile << 404 << QByteArrayList();
    QTest::newRow("delete all dted") << deleteTiles << 200 << QByteArrayList { "/terrain/dted" };
    QTest::newRow("initiate: no follow-up") << initiate << 200 << QByteArrayList();
}

void GeoDataAppTest::changesAreFollowedByListRequests()
{
    QFETCH(Operation, operation);
    QFETCH(int, status);
    QFETCH(QByteArrayList, followUps);
    FakeGeoDataApp fake;
    auto app = startedApp(fake);
    // The row's status goes to the change itself, while the GET requests that follow are answered
    // normally and can finish.
    fake.fault = [status](const Request& r) -> std::optional<Response> {
        if (r.method != "GET") {
            return raw(status, "{}");
        }
        return std::nullopt;
    };
    operation(*app);
    QTRY_COMPARE(fake.requests().size(), 1 + followUps.size());
    QTRY_COMPARE(app->pendingRequests(), 0);
    // The count is checked again after a pause, because QTRY_COMPARE stops at the first match and
    // would miss a surplus request arriving later.
    QTest::qWait(50);
    QCOMPARE(fake.requests().size(), 1 + followUps.size());
    for (int i = 0; i < followUps.size(); ++i) {
        // Index 0 is the change itself, so the follow-ups start at 1.
        QCOMPARE(fake.requests()[1 + i].method, QByteArray("GET"));
        QCOMPARE(fake.requests()[1 + i].path, QByteArray(FakeGeoDataApp::kBase) + followUps[i]);
    }
}

void GeoDataAppTest::unreachableVehicleKeepsTheLists()
{
    FakeGeoDataApp fake;
    fake.addDataset(record("kept", "Kept"));
    auto app = startedApp(fake);
    QCOMPARE(app->mbTilesDatasets().size(), 1);

    // Refused connections, a stalled answer aborted with the app, and a delayed answer.
    QString closed;
    {
        // The fake lives just long enough to be given a port. Once it is gone nothing listens
        // there and connections are refused.
        FakeGeoDataApp gone;
        closed = gone.address();
    }
    app->setIpAddress(closed);
    QSignalSpy complete(app.get(), &GeoDataApp::getMbTilesComplete);
    QVERIFY(app->getMbtilesDatasets());
    QVERIFY(app->getDtedTileList());
    QTRY_COMPARE(app->pendingRequests(), 0);
    QCOMPARE(complete.count(), 0);
    QCOMPARE(app->mbTilesDatasets().keys(), QStringList { "kept" });

    app->setIpAddress(fake.address());
    Response late = FakeGeoDataApp::json(QJsonArray { record("late", "Late") });
    // At 100 ms the answer must still be out, and it comes at about 300 ms. Shortening the delay
    // towards 100 ms would make the check in between unreliable.
    late.delayMs = 300;
    fake.fault = answerFor("/imagery/mbtiles", late);
    QVERIFY(app->getMbtilesDatasets());
    QTest::qWait(100);
    QCOMPARE(complete.count(), 0);
    QTRY_COMPARE(complete.count(), 1);
    QCOMPARE(app->mbTilesDatasets().keys(), QStringList { "late" });

    Response never;
    never.status = -1;
    fake.fault = answerFor("/imagery/mbtiles", never);
    QVERIFY(app->getMbtilesDatasets());
    // The delayed request was the first and the stalled one is the second; those to the closed
    // port never reached this fake. The app may be destroyed only once the stalled request has
    // arrived, or nothing would be in flight to abort.
    QTRY_VERIFY(fake.requests().size() >= 2);
    app.reset(); // aborts the stalled request; no handler runs on a gone app
    QTest::qWait(50);
}

// Runs without a GUI application. The moc file has to be included below because the class with
// Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(GeoDataAppTest)
#include "tst_GeoDataApp.moc"
