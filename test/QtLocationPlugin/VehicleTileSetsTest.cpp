/*
 * Runs the offline-maps manager against a scripted vehicle app and checks both sides: the state,
 * messages and set list the manager shows, and the requests that reached the app. The tile server,
 * settings, map engine, app and vehicle are built once and shared, while each test gets a new
 * manager and an emptied app. A test usually downloads a local set or adds records to the app,
 * calls activeVehicleChanged to bind the vehicle, starts an action and then waits on the event
 * loop for its end. The app's answers are bent through its fault, rewrite and missingChunks hooks.
 * Shared state that a test changes, above all the vehicle's registry, has to be put back before
 * the next one.
 */
#include "MapTestSupport.h"

#include "AppSettings.h"
#include "FakeGeoDataApp.h"
#include "GeoDataApp.h"
#include "OrvCachedTileSet.h"
#include "OrvMapEngine.h"
#include "QMLControl/OrvMapEngineManager.h"
#include "QmlControls/QmlObjectListModel.h"
#include "TerrainSettings.h"
#include "VehicleApps.h"
#include "VehicleTestSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

using Request = LoopbackHttpServer::Request;
using Response = LoopbackHttpServer::Response;
using Action = OrvMapEngineManager::ImportAction;

// The held and posted columns of the upload table carry this type, and Qt Test needs a column's
// type to be known to the meta-type system.
Q_DECLARE_METATYPE(QList<int>)

// The offline-maps manager's vehicle side: a fake vehicle over UDP loopback whose
// registry finds the vehicle computer's geo-data app (a loopback fake on
// 127.0.0.1:80, taking batch uploads on 127.0.0.2:80), over the real tile cache and a
// loopback tile server. Runs in a network namespace of its own.
class VehicleTileSetsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these four by name: initTestCase runs once before the first test and
    // cleanupTestCase once after the last, while init and cleanup run around each test function
    // and, for table-driven ones, around each row.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void appStatusFollowsTheVehicle();
    void vehicleSetsMergeByUid();
    void vehicleChangeClearsTheVehicleSets();
    // A slot ending in _data fills the table for the slot of the same name without the ending,
    // which then runs once per row.
    void deleteOnTheVehicle_data();
    void deleteOnTheVehicle();
    void uploadGoesInBatchesToTheUploadAddress();
    void uploadFollowsTheVehicleAnswers_data();
    void uploadFollowsTheVehicleAnswers();
    void stalledVehicleTimesOut_data();
    void stalledVehicleTimesOut();
    void cancelWhileTheAnnouncementIsInFlight();
    void uploadRefusals();
    void hostileSetIdRemovesNothing();
    void uploadAddress_data();
    void uploadAddress();
    void uploadOverIpv6();

private:
    // A snapshot of the manager's list at the time of the call. It holds the listed objects
    // themselves, so a later change to a set shows through it, but sets added or removed later do
    // not.
    QList<OrvCachedTileSet*> listed() const;
    // Null when the vehicle lists no such uid. A local set with the same uid is passed over, so a
    // test can hold both at once.
    OrvCachedTileSet* vehicleSet(const QString& uid) const;
    // A downloaded local set (with its elevation pair) over a fresh area.
    OrvCachedTileSet* downloadLocalSet(const QString& name);
    // Selects only `set`, starts the upload and waits until it ended (Done, Error or Cancelled).
    void uploadOnly(OrvCachedTileSet* set, int timeoutMs = 20000);
    // Batch numbers in order of arrival, with repeats kept, which is how the retry rows can expect
    // 0, 0, 0. The number is the last path segment: a path ending in "/2" gives 2.
    QList<int> postedBatches() const;
    // Runs the sqlite3 command line tool on a file and returns its trimmed output. A tool that
    // cannot start gives an empty string, so a comparison with the expected text fails instead of
    // passing unnoticed.
    QString sql(const QString& file, const QString& statement) const;

    // Declared first and therefore destroyed last, so the folder is removed only after the members
    // that may still have files in it.
    QTemporaryDir _home;
    std::unique_ptr<LoopbackHttpServer> _tiles;
    std::unique_ptr<VehicleFixture> _vehicles;
    std::unique_ptr<FakeVehicle> _fakeVehicle;
    // Not owned here. QPointer turns null by itself if the vehicle object is destroyed.
    QPointer<Vehicle> _vehicle;
    std::unique_ptr<MapTestSettings> _settings;
    std::unique_ptr<FakeGeoDataApp> _app;
    std::unique_ptr<OrvMapEngineManager> _manager;
    // Western edge of the area the next local download covers; init() moves it on.
    double _west = 7.0;
};

namespace {

// The two sizes come back as the listed set's savedTileSize and totalTilesSize: 500 of 500 is a
// complete set, 250 of 500 is not. The area is the same for each record: top left at 47, 7 and one
// degree wide and high, so bottom right at 46, 8.
QJsonObject record(const QString& uid, const QString& name, quint64 current, quint64 total)
{
    return FakeGeoDataApp::record(uid, name, QString::number(current), static_cast<qint64>(total), 47.0, 7.0, 1.0);
}

// ActionNone and ActionDeleting do not count as an end. An upload that is turned down without
// changing the action would therefore keep uploadOnly() waiting for its full timeout.
bool ended(Action action)
{
    return action == OrvMapEngineManager::ActionDone || action == OrvMapEngineManager::ActionError ||
           action == OrvMapEngineManager::ActionCancelled;
}

} // namespace

void VehicleTileSetsTest::initTestCase()
{
    // Set before the fixtures are made, so that paths they derive from HOME fall inside the
    // temporary folder.
    qputenv("HOME", _home.path().toUtf8());
    _vehicles = std::make_unique<VehicleFixture>();
    _vehicles->host.nam.reset(new QNetworkAccessManager());
    initFactTestApplication();
    _tiles = std::make_unique<LoopbackHttpServer>([](const Request& request) { return greenTileOrFlatCarpet(request); });
    QVERIFY(_tiles->isListening());
    // The server picks the port and it is read back here, so this address can only be formed once
    // the server listens. It is in the environment before the settings and the map engine are
    // made.
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_tiles->port()).toUtf8());
    _settings = std::make_unique<MapTestSettings>();
    _settings->manager->appSettings()->disableAllPersistence()->setRawValue(false);
    // The map-tiles folder, where batch files are written for an upload, lies below this path;
    // hostileSetIdRemovesNothing counts on that.
    _settings->manager->appSettings()->savePath()->setRawValue(_home.filePath(QStringLiteral("Skyloom")));
    _settings->manager->terrainSettings()->userProvider()->setRawValue(QStringLiteral("Copernicus Elevation"));
    getOrvMapEngine()->init();
    // Retried until the engine accepts work, so that no test starts ahead of it. The macro
    // evaluates its expression anew on each try, which makes a new task object each time.
    QTRY_VERIFY_WITH_TIMEOUT(getOrvMapEngine()->addTask(new OrvTestInternetTask()), 10000);

    _app = std::make_unique<FakeGeoDataApp>(QHostAddress(QStringLiteral("127.0.0.1")), 80);
    // The port is fixed, so the run stops here if it is taken or may not be bound: a failure in
    // initTestCase keeps the tests from running.
    QVERIFY2(_app->isListening(), "port 80 on 127.0.0.1 (the test runs in a network namespace of its own)");
    // Two addresses with separate logs: announcements, lists and deletes show in requests(),
    // batches in uploadRequests(). That is how a test can tell that a request went to the right
    // one.
    QVERIFY(_app->listenForUploads(QHostAddress(QStringLiteral("127.0.0.2")), 80));

    _fakeVehicle = std::make_unique<FakeVehicle>(42, 1);
    QVERIFY(_vehicles->connectVehicle(*_fakeVehicle, QStringLiteral("vehicle")));
    // Started before the wait below, which runs until the vehicle with id 42, the id given to the
    // fake, is known.
    _fakeVehicle->startHeartbeats(200);
    _vehicle = _vehicles->waitForVehicle(42);
    QVERIFY(_vehicle);
    // Batches go to the second loopback address, never to the vehicle network's default.
    _vehicle->registry().update(std::string(R"({"Vehicle":{"GeoDataUploadIP":{"type":"String","value":"127.0.0.2"}}})"));
    QVERIFY(_vehicle->vehicleApps());
    // Waited for here because appStatusFollowsTheVehicle expects AppActive directly after
    // activeVehicleChanged, which can hold only if the registry has already found the app.
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->vehicleApps()->get<vehicle_apps::GeoDataApp>({ "duv.tarvexon", "geo-data-app" }),
                             10000);
}

void VehicleTileSetsTest::cleanupTestCase()
{
    // Taken down with the users first: queued engine work is finished, the manager goes before the
    // vehicle and the app it talks to, and the engine and the settings come last.
    QVERIFY(drainMapEngine());
    _manager.reset();
    _fakeVehicle.reset();
    _vehicles.reset();
    _app.reset();
    destroyMapEngine();
    _settings.reset();
}

void VehicleTileSetsTest::init()
{
    // The app outlives the tests, so its records and logs are emptied here; otherwise counts such
    // as one announcement or three uploads would include those of earlier tests.
    _app->datasets.clear();
    _app->pending.clear();
    _app->initiations.clear();
    _app->uploads.clear();
    // Cleared here as well as at the end of some tests, because a failing QVERIFY or QCOMPARE
    // returns from the test at once and leaves its hook in place.
    _app->fault = nullptr;
    _app->rewrite = nullptr;
    _app->missingChunks = nullptr;
    _app->appStatus = QStringLiteral("running");
    _app->requests().clear();
    _app->uploadRequests().clear();
    // A new manager has no active vehicle, so its app status is AppMissing until the test calls
    // activeVehicleChanged.
    _manager = std::make_unique<OrvMapEngineManager>(nullptr, nullptr);
    _manager->setToolbox(nullptr);
    // The first list arrives asynchronously. Waiting for an entry keeps that load from running
    // into the test's own calls.
    QTRY_VERIFY_WITH_TIMEOUT(_manager->tileSets()->count() >= 1, 10000);
    // The manager is new, so it has to be given the address again. uploadAddress also relies on
    // this value as the one that stays when an address is rejected.
    _manager->setGeoDataUploadIp(QStringLiteral("127.0.0.2"));
    // The tile cache lasts for the whole run, so each test downloads half a degree further east:
    // 7.5, then 8.0 and so on. A tile at zoom 13 is 360 / 8192, about 0.044 degrees wide, so no
    // two tests share a map tile and each download really goes to the server.
    _west += 0.5;
}

void VehicleTileSetsTest::cleanup()
{
    // The first drain lets results reach a manager that still exists; the second finishes work
    // that was queued up to its destruction.
    QVERIFY(drainMapEngine());
    _manager.reset();
    QVERIFY(drainMapEngine());
    // Lets the event loop deliver what is left before the next init() empties the logs, so that
    // late requests do not count for the next test.
    QTest::qWait(50);
}

QList<OrvCachedTileSet*> VehicleTileSetsTest::listed() const
{
    QList<OrvCachedTileSet*> sets;
    for (int i = 0; i < _manager->tileSets()->count(); ++i) {
        sets << _manager->tileSets()->value<OrvCachedTileSet*>(i);
    }
    return sets;
}

OrvCachedTileSet* VehicleTileSetsTest::vehicleSet(const QString& uid) const
{
    for (OrvCachedTileSet* set : listed()) {
        if (!set->isLocal() && set->uid() == uid) {
            return set;
        }
    }
    return nullptr;
}

// Gives null if the set is not complete within 30 seconds or the engine does not drain, so callers
// check the result first. The name must be new in this run: the cache keeps earlier sets, and a
// finished one of the same name would match at once.
OrvCachedTileSet* VehicleTileSetsTest::downloadLocalSet(const QString& name)
{
    const double south = 46.0, size = 0.02;
    // Corners in the order top left, top right, bottom left, bottom right, then zooms 13 to 14.
    // With _west at 7.5 the area runs from 46.0 to 46.02 and from 7.5 to 7.52. This has to come
    // before startDownload, which is given neither area nor zooms.
    _manager->updateForCurrentView(QGeoCoordinate(south + size, _west), QGeoCoordinate(south + size, _west + size),
                                   QGeoCoordinate(south, _west), QGeoCoordinate(south, _west + size), 13, 14,
                                   QStringLiteral("OpenSeaMap"), QStringLiteral("Street"));
    _manager->startDownload(name, QStringLiteral("OpenSeaMap"), QStringLiteral("Street"));
    OrvCachedTileSet* found = nullptr;
    QTest::qWaitFor([&]() {
        for (OrvCachedTileSet* set : listed()) {
            if (set->isLocal() && set->name() == name && set->complete() && !set->downloading()) {
                found = set;
            }
        }
        return found != nullptr;
    }, 30000);
    // The set may report itself complete while tasks are still queued. Tests go on to change its
    // counts and uid, so they start from an idle engine.
    if (!drainMapEngine()) {
        return nullptr;
    }
    return found;
}

// The result of the wait is not passed on, so a caller has to check importAction() itself. An
// action left at Done or Error by an earlier upload could end the wait at once; with a second
// upload in one test, set ActionNone first.
void VehicleTileSetsTest::uploadOnly(OrvCachedTileSet* set, int timeoutMs)
{
    // uploadToVehicle() works on the selection, so one left from before would be sent too.
    _manager->selectNone();
    set->setSelected(true);
    _manager->uploadToVehicle();
    QTest::qWaitFor([this]() { return ended(_manager->importAction()); }, timeoutMs);
}

QList<int> VehicleTileSetsTest::postedBatches() const
{
    QList<int> batches;
    for (const Request& r : _app->uploadRequests()) {
        batches.append(r.path.mid(r.path.lastIndexOf('/') + 1).toInt());
    }
    return batches;
}

QString VehicleTileSetsTest::sql(const QString& file, const QString& statement) const
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), { file, statement });
    sqlite.waitForFinished(5000);
    return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

// ---- the app and the vehicle's sets --------------------------------------

void VehicleTileSetsTest::appStatusFollowsTheVehicle()
{
    QCOMPARE(_manager->appStatus(), OrvMapEngineManager::AppMissing);
    _app->addDataset(record("kept", "Alps", 500, 500));
    _app->addDataset(record("half", "Jura", 250, 500));
    // Connected before the vehicle is bound, so it sees three changes: to AppActive, to AppMissing
    // when the app stops, and to AppActive again.
    QSignalSpy status(_manager.get(), &OrvMapEngineManager::appStatusChanged);
    _manager->activeVehicleChanged(_vehicle);
    QCOMPARE(_manager->appStatus(), OrvMapEngineManager::AppActive);
    QTRY_VERIFY_WITH_TIMEOUT(vehicleSet("kept") && vehicleSet("half"), 10000);
    OrvCachedTileSet* kept = vehicleSet("kept");
    QCOMPARE(kept->name(), QStringLiteral("Alps"));
    QVERIFY(kept->complete());
    QVERIFY(!vehicleSet("half")->complete());
    QCOMPARE(vehicleSet("half")->savedTileSize(), 250ull);
    QCOMPARE(vehicleSet("half")->totalTilesSize(), 500ull);
    QCOMPARE(kept->topLeft(), QGeoCoordinate(47.0, 7.0));
    QCOMPARE(kept->bottomRight(), QGeoCoordinate(46.0, 8.0));
    QCOMPARE(kept->minZoom(), 13);
    QCOMPARE(kept->maxZoom(), 15);
    QVERIFY(!kept->processing());
    QCOMPARE(kept->setID(), 0ull);

    // The app stops on the vehicle: the registry's next poll shows it.
    _app->appStatus = QStringLiteral("exited");
    QTRY_COMPARE_WITH_TIMEOUT(_manager->appStatus(), OrvMapEngineManager::AppMissing, 12000);
    // Emptied while the app is down, so a list request found below must belong to the restart and
    // not to the first binding.
    _app->requests().clear();
    _app->appStatus = QStringLiteral("running");
    QTRY_COMPARE_WITH_TIMEOUT(_manager->appStatus(), OrvMapEngineManager::AppActive, 12000);
    // Running again: the list is asked for anew.
    QTRY_VERIFY_WITH_TIMEOUT(!_app->requestsTo("GET", "/imagery/mbtiles").isEmpty(), 10000);
    QVERIFY(status.count() >= 3);
}

void VehicleTileSetsTest::vehicleSetsMergeByUid()
{
    OrvCachedTileSet* local = downloadLocalSet(QStringLiteral("Local"));
    QVERIFY(local);
    _app->addDataset(record("one", "One", 100, 400));
    // The merge by uid is among vehicle sets only. A local set with the same uid stays a separate
    // entry, and both have to be listed.
    _app->addDataset(record(local->uid(), "Same uid as the local set", 5, 5));
    _manager->activeVehicleChanged(_vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicleSet("one") && vehicleSet(local->uid()), 10000);
    QVERIFY(listed().contains(local));

    // A second list of the same uid keeps the listed object and its selection, with new sizes.
    OrvCachedTileSet* one = vehicleSet("one");
    one->setSelected(true);
    QSignalSpy saved(one, &OrvCachedTileSet::savedTileSizeChanged);
    QSignalSpy total(one, &OrvCachedTileSet::totalTilesSizeChanged);
    QSignalSpy complete(one, &OrvCachedTileSet::completeChanged);
    _app->addDataset(record("one", "One", 400, 400));
    _manager->loadTileSets();
    // Only completeChanged is waited for; the two size signals are then compared without a wait.
    // They must therefore be sent no later than it, or in the same pass of the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 10000);
    QCOMPARE(vehicleSet("one"), one);
    QVERIFY(one->selected());
    QCOMPARE(saved.count(), 1);
    QCOMPARE(total.count(), 1);
    QVERIFY(one->complete());

    // Equal sizes still announce all three.
    _manager->loadTileSets();
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 2, 10000);
    QCOMPARE(saved.count(), 2);

    // An empty list removes every vehicle set; the local one stays.
    _app->datasets.clear();
    _manager->loadTileSets();
    QTRY_VERIFY_WITH_TIMEOUT(!vehicleSet("one") && !vehicleSet(local->uid()), 10000);
    QVERIFY(listed().contains(local));

    // A list that cannot be read keeps what is listed.
    _app->addDataset(record("two", "Two", 1, 2));
    _manager->loadTileSets();
    QTRY_VERIFY_WITH_TIMEOUT(vehicleSet("two"), 10000);
    // Replaces just the list answer, with JSON that breaks off in the middle. Returning nullopt
    // leaves other requests to the app itself.
    _app->fault = [](const Request& r) -> std::optional<Response> {
        if (r.method == "GET" && r.path.endsWith("/imagery/mbtiles")) {
            Response broken;
            broken.body = "[{\"uid\": ";
            return broken;
        }
        return std::nullopt;
    };
    _app->requests().clear();
    _manager->loadTileSets();
    QTRY_VERIFY_WITH_TIMEOUT(!_app->requestsTo("GET", "/imagery/mbtiles").isEmpty(), 10000);
    // That nothing changes cannot be waited for, so after the request has been seen the answer
    // gets a fixed time to arrive and be handled.
    QTest::qWait(200);
    QVERIFY(vehicleSet("two"));
}

void VehicleTileSetsTest::vehicleChangeClearsTheVehicleSets()
{
    _app->addDataset(record("old", "Old vehicle's", 1, 1));
    _manager->activeVehicleChanged(_vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicleSet("old"), 10000);
    _manager->activeVehicleChanged(nullptr);
    // Compared without a wait: the sets of the old vehicle have to go within the call, not when
    // some later answer arrives.
    QVERIFY(!vehicleSet("old"));
    QCOMPARE(_manager->appStatus(), OrvMapEngineManager::AppMissing);
    // Nothing can go to a vehicle that is gone.
    _app->requests().clear();
    // With no vehicle the call fails at once, so the error is checked directly. The short wait
    // further down gives a request sent by mistake the time to show up.
    _manager->deleteAllVehicleTileSets();
    QCOMPARE(_manager->importAction(), OrvMapEngineManager::ActionError);
    QVERIFY(_manager->errorMessage().contains(QStringLiteral("geo-data-app not present on vehicle")));
    QTest::qWait(100);
    QVERIFY(_app->requestsTo("DELETE", "/imagery/mbtiles").isEmpty());
}

void VehicleTileSetsTest::deleteOnTheVehicle_data()
{
    QTest::addColumn<QString>("how"); // "one", "selected", "all"
    QTest::addColumn<int>("status");  // the vehicle's answer to the delete; -1: none
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("action");
    QTest::newRow("one set") << "one" << 200 << QByteArray("/imagery/mbtiles/a1") << int(OrvMapEngineManager::ActionDone);
    // Several sets go in one request, with their uids joined by a comma in list order. The row for
    // all sets names no uid and addresses the whole collection instead.
    QTest::newRow("selected sets") << "selected" << 200 << QByteArray("/imagery/mbtiles/a1,b2")
                                   << int(OrvMapEngineManager::ActionDone);
    QTest::newRow("all") << "all" << 200 << QByteArray("/imagery/mbtiles") << int(OrvMapEngineManager::ActionDone);
    QTest::newRow("refused") << "one" << 500 << QByteArray("/imagery/mbtiles/a1") << int(OrvMapEngineManager::ActionError);
    QTest::newRow("all refused") << "all" << 403 << QByteArray("/imagery/mbtiles") << int(OrvMapEngineManager::ActionError);
    // Here the request timeout of the manager ends the action, not an answer.
    QTest::newRow("never answered") << "one" << -1 << QByteArray("/imagery/mbtiles/a1")
                                    << int(OrvMapEngineManager::ActionError);
}

void VehicleTileSetsTest::deleteOnTheVehicle()
{
    QFETCH(QString, how);
    QFETCH(int, status);
    QFETCH(QByteArray, path);
    QFETCH(int, action);
    _app->addDataset(record("a1", "A", 1, 1));
    _app->addDataset(record("b2", "B", 1, 1));
    // Well below the 10 seconds allowed for the action to end, so the row without an answer ends
    // by this timeout and not by the test's own.
    _manager->setVehicleRequestTimeout(500);
    _manager->activeVehicleChanged(_vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicleSet("a1") && vehicleSet("b2"), 10000);
    // For 200 no hook is set and the app really drops the records, which the rebuilt list then
    // shows. Otherwise only DELETE is replaced, so lists are still answered.
    if (status != 200) {
        _app->fault = [status](const Request& r) -> std::optional<Response> {
            if (r.method == "DELETE") {
                Response response;
                response.status = status;
                response.body = "{}";
                return response;
            }
            return std::nullopt;
        };
    }
    _app->requests().clear();
    QSignalSpy actions(_manager.get(), &OrvMapEngineManager::importActionChanged);
    QSignalSpy errors(_manager.get(), &OrvMapEngineManager::errorMessageChanged);
    if (how == QLatin1String("one")) {
        _manager->deleteTileSet(vehicleSet("a1"));
        // The mark is set by the call itself, before the vehicle has answered; the same holds for
        // ActionDeleting below.
        QVERIFY(vehicleSet("a1")->deleting());
    } else if (how == QLatin1String("selected")) {
        vehicleSet("a1")->setSelected(true);
        vehicleSet("b2")->setSelected(true);
        _manager->deleteSelected();
    } else {
        _manager->deleteAllVehicleTileSets();
    }
    QCOMPARE(_manager->importAction(), OrvMapEngineManager::ActionDeleting);
    QTRY_COMPARE_WITH_TIMEOUT(int(_manager->importAction()), action, 10000);
    const QList<Request> deletes = _app->requestsTo("DELETE", "/imagery/mbtiles");
    QCOMPARE(deletes.size(), 1);
    QCOMPARE(deletes[0].path, QByteArray(FakeGeoDataApp::kBase) + path);
    if (action == OrvMapEngineManager::ActionDone) {
        // The list is rebuilt: the deleted sets are gone.
        QTRY_VERIFY_WITH_TIMEOUT(!vehicleSet("a1"), 10000);
        QCOMPARE(errors.count(), 0);
    } else {
        // Longer than the 500 ms request timeout, so a timer still running after the answer would
        // have fired by now and its second report would be counted.
        QTest::qWait(700);
        QCOMPARE(errors.count(), 1); // reported once, and no "deleted" handling after it
        QVERIFY(_manager->errorMessage().contains(QStringLiteral("Delete Tile Set")));
        QVERIFY(_manager->errorMessage().contains(QStringLiteral("network error deleting vehicle tiles")));
        QCOMPARE(_manager->importAction(), OrvMapEngineManager::ActionError);
    }
}

// ---- upload ----------------------------------------------------------------

void VehicleTileSetsTest::uploadGoesInBatchesToTheUploadAddress()
{
    OrvCachedTileSet* set = downloadLocalSet(QStringLiteral("Lake"));
    QVERIFY(set);
    const quint32 tiles = set->savedTileCount();
    QVERIFY(tiles > 0);
    // The app stores the batches it receives here, which lets the test open them with sqlite3
    // after the manager has removed its own files.
    _app->storeFolder = _home.path();
    _manager->activeVehicleChanged(_vehicle);
    QTRY_COMPARE(_manager->appStatus(), OrvMapEngineManager::AppActive);
    QSignalSpy progress(_manager.get(), &OrvMapEngineManager::actionProgressChanged);
    // Three batches for the vehicle: the set counts 25000 tiles, of which this cache holds the first ones.
    set->setTotalTileCount(25000);
    uploadOnly(set);
    QCOMPARE(_manager->importAction(), OrvMapEngineManager::ActionDone);

    // The announcement, at the control address.
    QCOMPARE(_app->initiations.size(), 1);
    const QJsonObject description = _app->initiations[0];
    QCOMPARE(description.value("uid").toString(), set->uid());
    QCOMPARE(description.value("name").toString(), QStringLiteral("Lake"));
    QCOMPARE(description.value("format").toString(), QStringLiteral("jpg"));
    QCOMPARE(description.value("num_total_chunks").toInt(), 3);
    // The size travels as text. A JSON number is read as a double, which is exact only up to 2^53.
    QVERIFY(description.value("total_size_bytes").isString());
    QCOMPARE(description.value("total_size_bytes").toString(), QString::number(set->totalTilesSize()));
    // QCOMPARE compares doubles with a small relative tolerance, so rounding on the way through
    // JSON does not matter.
    QCOMPARE(description.value("top_left_lat").toDouble(), set->topLeft().latitude());
    QCOMPARE(description.value("bot_right_lon").toDouble(), set->bottomRight().longitude());
    // The centre is the mean of the four corners: latitudes 46.02, 46.02, 46.0 and 46.0 give
    // 46.01.
    QCOMPARE(description.value("center_lat").toDouble(),
             (set->topLeft().latitude() + set->topRight().latitude() + set->bottomLeft().latitude() +
              set->bottomRight().latitude()) / 4.0);
    QCOMPARE(description.value("min_zoom").toInt(), 13);
    QCOMPARE(description.value("max_zoom").toInt(), 14);
    QCOMPARE(_app->requestsTo("POST", "/imagery/mbtiles/initiate").size(), 1);

    // The batches, at the upload address only, each a well-formed two-part form.
    QCOMPARE(postedBatches(), (QList<int> { 0, 1, 2 }));
    QCOMPARE(_app->requestsTo("POST", "/imagery/mbtiles/" + set->uid().toUtf8()).size(), 0);
    QCOMPARE(_app->uploads.size(), 3);
    for (int b = 0; b < 3; ++b) {
        QVERIFY(_app->uploads[b].wellFormed);
        // The form field separates uid and batch number with a slash, the file name with an
        // underscore.
        QCOMPARE(_app->uploads[b].uidField, QStringLiteral("%1/%2").arg(set->uid()).arg(b));
        QCOMPARE(_app->uploads[b].fileName, QStringLiteral("%1_%2.mbtiles").arg(set->uid()).arg(b));
    }
    // Batch 0 holds the set's tiles, read back with sqlite3; the others are past its end.
    const QString batch0 = _home.filePath(QStringLiteral("%1_0.mbtiles").arg(set->uid()));
    QCOMPARE(sql(batch0, "SELECT COUNT(*) FROM tiles"), QString::number(tiles));
    QCOMPARE(sql(batch0, "SELECT value FROM metadata WHERE name = 'batch_id'"), QStringLiteral("0"));
    QCOMPARE(sql(batch0, "SELECT value FROM metadata WHERE name = 'format'"), QStringLiteral("jpg"));
    QCOMPARE(sql(batch0, "SELECT value FROM metadata WHERE name = 'minzoom'"), QStringLiteral("13"));
    QCOMPARE(sql(batch0, "SELECT value FROM metadata WHERE name = 'maxzoom'"), QStringLiteral("14"));
    QCOMPARE(sql(batch0, "SELECT value FROM metadata WHERE name = 'bounds'").split(',').size(), 8);
    QCOMPARE(sql(batch0, "SELECT value FROM metadata WHERE name = 'name'"), QStringLiteral("%1_0").arg(set->uid()));
    // JPEG data begins with FFD8, so this checks that the stored tiles really have the format the
    // metadata and the announcement name.
    QCOMPARE(sql(batch0, "SELECT COUNT(*) FROM tiles WHERE hex(substr(tile_data, 1, 2)) = 'FFD8'"), QString::number(tiles));
    const QString batch2 = _home.filePath(QStringLiteral("%1_2.mbtiles").arg(set->uid()));
    QCOMPARE(sql(batch2, "SELECT COUNT(*) FROM tiles"), QStringLiteral("0"));
    QCOMPARE(sql(batch2, "SELECT value FROM metadata WHERE name = 'batch_id'"), QStringLiteral("2"));

    QVERIFY(progress.count() > 0);
    QCOMPARE(_manager->actionProgress(), 100);
    QVERIFY(_manager->estimatedRemainingTime() >= 0);
    // The vehicle's list is asked for, and the uploaded set shows there, complete.
    QTRY_VERIFY_WITH_TIMEOUT(vehicleSet(set->uid()) && vehicleSet(set->uid())->complete(), 10000);
    // The batch files are gone from the map-tiles folder.
    const QString folder = _settings->manager->appSettings()->mapTilesSavePath() + QLatin1Char('/') + set->uid();
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), 5000);
}

void VehicleTileSetsTest::uploadFollowsTheVehicleAnswers_data()
{
    QTest::addColumn<int>("totalTiles");
    QTest::addColumn<QByteArray>("announced");  // answer to the announcement (empty: the fake's own)
    QTest::addColumn<QByteArray>("afterBatch"); // answer to every batch (empty: the fake's own)
    QTest::addColumn<QList<int>>("held");       // batches the vehicle holds already
    QTest::addColumn<QList<int>>("posted");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("error");

    const int done = OrvMapEngineManager::ActionDone;
    const int failed = OrvMapEngineManager::ActionError;
    const QString init = QStringLiteral("Error: Failed to initialize dataset on vehicle");
    // An empty list means that the vehicle already has it all: no batch is sent and the upload
    // counts as done.
    QTest::newRow("nothing missing ends the set") << 20000 << QByteArray("{\"missing_chunks\":[]}") << QByteArray()
                                                  << QList<int>() << QList<int>() << done << QString();
    // The text entry is skipped and 2.0 is taken as 2. Batch 0 is held already, so after batch 1
    // the app reports 2, and after batch 2 nothing, which ends the set.
    QTest::newRow("numbers only, in the vehicle's order")
        << 30000 << QByteArray("{\"missing_chunks\":[1,\"x\",2.0]}") << QByteArray() << QList<int> { 0 } << QList<int> { 1, 2 } << done
        << QString();
    QTest::newRow("no missing_chunks") << 20000 << QByteArray("{\"chunks\":[0]}") << QByteArray() << QList<int>() << QList<int>() << failed
                                       << init;
    QTest::newRow("missing_chunks not an array") << 20000 << QByteArray("{\"missing_chunks\":3}") << QByteArray()
                                                 << QList<int>() << QList<int>() << failed << init;
    QTest::newRow("not JSON") << 20000 << QByteArray("missing") << QByteArray() << QList<int>() << QList<int>() << failed << init;
    // 20000 tiles make batches 0 and 1, so 2 does not exist. The whole answer is rejected: batch
    // 0, valid by itself, is not sent either.
    QTest::newRow("batch outside the set") << 20000 << QByteArray("{\"missing_chunks\":[0,2]}") << QByteArray()
                                           << QList<int>() << QList<int>() << failed << init;
    QTest::newRow("negative batch") << 20000 << QByteArray("{\"missing_chunks\":[-1]}") << QByteArray() << QList<int>() << QList<int>()
                                    << failed << init;
    // The first upload is answered with batch 0 still missing, the second with the app's own
    // answer, which lists nothing more. Hence two posts and a good end.
    QTest::newRow("batch reported again is sent again")
        << 10000 << QByteArray() << QByteArray("REPEAT_ONCE") << QList<int>() << QList<int> { 0, 0 } << done << QString();
    // The answer keeps asking for batch 0. The third upload is the last one; after it the set
    // fails instead of looping for ever.
    QTest::newRow("batch never taken: three tries")
        << 10000 << QByteArray() << QByteArray("{\"missing_chunks\":[0]}") << QList<int>() << QList<int> { 0, 0, 0 } << failed
        << QStringLiteral("Error: the vehicle did not take batch 0 after 3 uploads");
    // An answer without missing_chunks is not a reason to retry: one post, then the error.
    QTest::newRow("invalid batch answer") << 10000 << QByteArray() << QByteArray("{\"ok\":true}") << QList<int>() << QList<int> { 0 }
                                          << failed << QStringLiteral("Error: invalid upload response from vehicle");
    // "HTTP " followed by a number stands for a status instead of a body. Only the start of the
    // message is compared, as the rest depends on the network error.
    QTest::newRow("batch refused") << 10000 << QByteArray() << QByteArray("HTTP 507") << QList<int>() << QList<int> { 0 } << failed
                                   << QStringLiteral("Uploading error: ");
    QTest::newRow("announcement refused") << 10000 << QByteArray("HTTP 500") << QByteArray() << QList<int>() << QList<int>() << failed
                                          << init;
}

void VehicleTileSetsTest::uploadFollowsTheVehicleAnswers()
{
    QFETCH(int, totalTiles);
    QFETCH(QByteArray, announced);
    QFETCH(QByteArray, afterBatch);
    QFETCH(QList<int>, held);
    QFETCH(QList<int>, posted);
    QFETCH(int, action);
    QFETCH(QString, error);

    // Named after the row, so each row waits for its own download and not for a set left in the
    // cache by an earlier row.
    OrvCachedTileSet* set = downloadLocalSet(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(set);
    _manager->activeVehicleChanged(_vehicle);
    QTRY_COMPARE(_manager->appStatus(), OrvMapEngineManager::AppActive);
    // Kept behind a shared pointer because the hook is stored in the app and may be copied: the
    // copies then count together, and a lambda that is not mutable can still raise the number.
    auto repeats = std::make_shared<int>(0);
    // The app's own idea of what is missing: the announced batches, less those received and those
    // in held. With three batches and held = 0 it reports 1 and 2, and just 2 once batch 1 is in.
    _app->missingChunks = [held](const QString&, const FakeGeoDataApp::Pending& p) {
        QJsonArray missing;
        for (int b = 0; b < p.totalChunks; ++b) {
            if (!p.received.contains(b) && !held.contains(b)) {
                missing.append(b);
            }
        }
        return QJsonValue(missing);
    };
    // The closing slash ties the match to paths that carry a batch number after the uid.
    const QByteArray batchPath = "/imagery/mbtiles/" + set->uid().toUtf8() + "/";
    const auto answer = [](const QByteArray& text) {
        Response response;
        if (text.startsWith("HTTP ")) {
            response.status = text.mid(5).toInt();
            response.body = "{}";
        } else {
            response.body = text;
        }
        return response;
    };
    // Unlike fault, this hook is also handed the app's own response. Returning nullopt lets that
    // response stand; a value replaces it.
    _app->rewrite = [announced, afterBatch, batchPath, repeats, answer](const Request& r, const Response&) -> std::optional<Response> {
        if (r.path.endsWith("/imagery/mbtiles/initiate") && !announced.isEmpty()) {
            return answer(announced);
        }
        if (r.method == "POST" && r.path.contains(batchPath)) {
            if (afterBatch == "REPEAT_ONCE") {
                if ((*repeats)++ == 0) {
                    return answer("{\"missing_chunks\":[0]}");
                }
                return std::nullopt;
            }
            if (!afterBatch.isEmpty()) {
                return answer(afterBatch);
            }
        }
        return std::nullopt;
    };
    QSignalSpy errors(_manager.get(), &OrvMapEngineManager::errorMessageChanged);
    // The vehicle is told of the batches of this many tiles (of which the cache holds the first ones).
    set->setTotalTileCount(static_cast<quint32>(totalTiles));
    uploadOnly(set);
    QCOMPARE(int(_manager->importAction()), action);
    QCOMPARE(postedBatches(), posted);
    if (!error.isEmpty()) {
        QVERIFY2(_manager->errorMessage().startsWith(error), qPrintable(_manager->errorMessage()));
        // A failure is reported once, even after several uploads of the same batch.
        QCOMPARE(errors.count(), 1);
    }
    _app->rewrite = nullptr;
}

void VehicleTileSetsTest::stalledVehicleTimesOut_data()
{
    QTest::addColumn<bool>("announcement"); // the announcement stalls, else the batch
    QTest::addColumn<QString>("error");
    QTest::newRow("announcement") << true << "Error: Failed to initialize dataset on vehicle";
    QTest::newRow("batch") << false << "Uploading error: the vehicle did not answer in time";
}

void VehicleTileSetsTest::stalledVehicleTimesOut()
{
    QFETCH(bool, announcement);
    QFETCH(QString, error);
    OrvCachedTileSet* set = downloadLocalSet(QStringLiteral("Stall ") + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(set);
    _manager->activeVehicleChanged(_vehicle);
    QTRY_COMPARE(_manager->appStatus(), OrvMapEngineManager::AppActive);
    _manager->setVehicleRequestTimeout(600);
    _app->fault = [announcement](const Request& r) -> std::optional<Response> {
        const bool initiate = r.path.endsWith("/initiate");
        // Exactly one of the two steps stalls. With announcement true the batches are left alone;
        // with false the announcement is answered as usual, so that the upload gets as far as its
        // first batch.
        if (r.method == "POST" && initiate == announcement) {
            Response never;
            never.status = -1;
            return never;
        }
        return std::nullopt;
    };
    // Ten seconds against a request timeout of 600 ms: the manager has to give up by itself long
    // before this wait does.
    uploadOnly(set, 10000);
    QCOMPARE(_manager->importAction(), OrvMapEngineManager::ActionError);
    QCOMPARE(_manager->errorMessage(), error);
    _app->fault = nullptr;
}

void VehicleTileSetsTest::cancelWhileTheAnnouncementIsInFlight()
{
    OrvCachedTileSet* set = downloadLocalSet(QStringLiteral("Cancelled"));
    QVERIFY(set);
    _manager->activeVehicleChanged(_vehicle);
    QTRY_COMPARE(_manager->appStatus(), OrvMapEngineManager::AppActive);
    _app->fault = [](const Request& r) -> std::optional<Response> {
        if (r.path.endsWith("/initiate")) {
            // The late answer asks for batch 0, so an upload that did not respect the cancel would
            // post it and be noticed below.
            Response late = FakeGeoDataApp::json(QJsonObject { { "missing_chunks", QJsonArray { 0 } } });
            late.delayMs = 400;
            return late;
        }
        return std::nullopt;
    };
    _manager->selectNone();
    set->setSelected(true);
    _manager->uploadToVehicle();
    // Waits until the announcement has reached the app, so the cancel falls in the 400 ms before
    // its answer. The sum covers both logs the announcement can show up in.
    QTRY_COMPARE(_app->initiations.size() + _app->requestsTo("POST", "/imagery/mbtiles/initiate").size(), 1);
    _manager->cancelUpload();
    QCOMPARE(_manager->importAction(), OrvMapEngineManager::ActionCancelled);
    // Much longer than the 400 ms delay, so the late answer has arrived by now and must have
    // changed nothing.
    QTest::qWait(1500);
    QCOMPARE(_manager->importAction(), OrvMapEngineManager::ActionCancelled);
    QVERIFY(postedBatches().isEmpty());
    _app->fault = nullptr;
}

void VehicleTileSetsTest::uploadRefusals()
{
    OrvCachedTileSet* set = downloadLocalSet(QStringLiteral("Refused"));
    QVERIFY(set);
    // No vehicle, no app: a message, the action stays.
    _manager->setImportAction(OrvMapEngineManager::ActionNone);
    _manager->selectNone();
    set->setSelected(true);
    _manager->uploadToVehicle();
    QCOMPARE(_manager->errorMessage(), QStringLiteral("Error: Vehicle GeoDataApp not running"));
    QCOMPARE(_manager->importAction(), OrvMapEngineManager::ActionNone);

    // Elevation and vehicle sets are not uploaded.
    _app->addDataset(record("onboard", "On board", 1, 1));
    _manager->activeVehicleChanged(_vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicleSet("onboard"), 10000);
    // Drops the local set from the selection. What is selected from here on is the vehicle's set
    // and the elevation sets, none of which may be announced.
    _manager->selectNone();
    vehicleSet("onboard")->setSelected(true);
    for (OrvCachedTileSet* s : listed()) {
        if (s->isElevation()) {
            s->setSelected(true);
        }
    }
    _app->requests().clear();
    _manager->uploadToVehicle();
    QTest::qWait(200);
    QVERIFY(_app->requestsTo("POST", "/imagery/mbtiles/initiate").isEmpty());
    QCOMPARE(_manager->importAction(), OrvMapEngineManager::ActionNone);
}

void VehicleTileSetsTest::hostileSetIdRemovesNothing()
{
    OrvCachedTileSet* set = downloadLocalSet(QStringLiteral("Hostile"));
    QVERIFY(set);
    _manager->activeVehicleChanged(_vehicle);
    QTRY_COMPARE(_manager->appStatus(), OrvMapEngineManager::AppActive);
    // The folder above the map-tiles folder holds the operator's other files.
    const QString savePath = _settings->manager->appSettings()->savePath()->rawValue().toString();
    QVERIFY(QDir().mkpath(savePath + QStringLiteral("/Missions")));
    QVERIFY(QDir().mkpath(_settings->manager->appSettings()->mapTilesSavePath()));
    // The uid names the folder for the batch files, which is removed after an upload. ".." would
    // make that the save folder, "../Missions" its Missions folder and "a/b" a nested one. A uid
    // must be a single folder name, so these are rejected before the vehicle hears of the set.
    for (const QString& uid : { QStringLiteral(".."), QStringLiteral("../Missions"), QStringLiteral("a/b") }) {
        set->setUid(uid);
        // The round before ended in ActionError. Without this reset that old value could pass for
        // the end of the new upload.
        _manager->setImportAction(OrvMapEngineManager::ActionNone);
        uploadOnly(set, 5000);
        QCOMPARE(_manager->importAction(), OrvMapEngineManager::ActionError);
        QCOMPARE(_manager->errorMessage(), QStringLiteral("Error: Invalid tileset in queue"));
        QVERIFY(QFileInfo::exists(savePath + QStringLiteral("/Missions")));
        QVERIFY(QFileInfo::exists(_settings->manager->appSettings()->mapTilesSavePath()));
    }
    QVERIFY(_app->initiations.isEmpty());
}

void VehicleTileSetsTest::uploadAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("stored");
    // Only literal IPv4 and IPv6 addresses are taken. For the rows below, the address set by
    // init() stays and no change is announced.
    QTest::newRow("IPv4") << "10.0.0.5" << "10.0.0.5";
    QTest::newRow("IPv6") << "fd00::5" << "fd00::5";
    QTest::newRow("empty") << "" << "127.0.0.2";
    QTest::newRow("octet above 255") << "10.0.0.256" << "127.0.0.2";
    QTest::newRow("host name") << "vehicle.local" << "127.0.0.2";
    QTest::newRow("with a path") << "10.0.0.5/x" << "127.0.0.2";
}

void VehicleTileSetsTest::uploadAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, stored);
    QSignalSpy changed(_manager.get(), &OrvMapEngineManager::geoDataUploadIPChanged);
    _manager->setGeoDataUploadIp(address);
    QCOMPARE(_manager->geoDataUploadIP(), stored);
    QCOMPARE(changed.count(), stored == QLatin1String("127.0.0.2") ? 0 : 1);

    // The vehicle's registry gives the address when it loads.
    _vehicle->registry().update(std::string(R"({"Vehicle":{"GeoDataUploadIP":{"type":"String","value":"10.1.2.3"}}})"));
    _manager->activeVehicleChanged(_vehicle);
    QCOMPARE(_manager->geoDataUploadIP(), QStringLiteral("10.1.2.3"));
    _vehicle->registry().update(std::string(R"({"Vehicle":{"GeoDataUploadIP":{"type":"String","value":"127.0.0.2"}}})"));
    _manager->activeVehicleChanged(_vehicle);
}

void VehicleTileSetsTest::uploadOverIpv6()
{
    // Shares the request handler of the app, so an upload here is answered like one at the usual
    // address. It keeps its own request log, which is why the checks below read ipv6->requests and
    // not postedBatches().
    auto ipv6 = std::make_unique<LoopbackHttpServer>(_app->server().handler(), QHostAddress(QStringLiteral("::1")), 80);
    if (!ipv6->isListening()) {
        QSKIP("no IPv6 loopback in this network namespace");
    }
    OrvCachedTileSet* set = downloadLocalSet(QStringLiteral("Six"));
    QVERIFY(set);
    // The address comes from the vehicle's registry: the vehicle's own connect sequence
    // may still be loading its registry during the upload (slowly, in a sanitized build),
    // and that load sets the address the registry holds.
    _vehicle->registry().update(std::string(R"({"Vehicle":{"GeoDataUploadIP":{"type":"String","value":"::1"}}})"));
    _manager->activeVehicleChanged(_vehicle);
    QTRY_COMPARE(_manager->appStatus(), OrvMapEngineManager::AppActive);
    QCOMPARE(_manager->geoDataUploadIP(), QStringLiteral("::1"));
    uploadOnly(set);
    // Put back before the checks: a failing one returns at once, and the later use of the shared
    // vehicle would then find ::1.
    _vehicle->registry().update(std::string(R"({"Vehicle":{"GeoDataUploadIP":{"type":"String","value":"127.0.0.2"}}})"));
    QCOMPARE(_manager->importAction(), OrvMapEngineManager::ActionDone);
    // The tile count is left as downloaded, well below 10000, so there is one batch and its number
    // is 0.
    QCOMPARE(ipv6->requests.size(), 1);
    QCOMPARE(ipv6->requests[0].path, QByteArray(FakeGeoDataApp::kBase) + "/imagery/mbtiles/" + set->uid().toUtf8() + "/0");
}

// Supplies main(). The class with Q_OBJECT is defined in this .cpp file, so the code moc generates
// for it has to be included after it.
QTEST_MAIN(VehicleTileSetsTest)
#include "VehicleTileSetsTest.moc"
