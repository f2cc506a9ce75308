/*
 * Brings up a fake vehicle, loopback servers and a real map engine once, loads the offline maps
 * page into a window, then drives it by clicks and property reads while checking what the fake app
 * received. The slots run in declaration order and share this state, so they are one sequence. The
 * setup downloads the local set "Harbour"; the upload test adds a copy of it on the vehicle, the
 * delete test removes "Quarry (vehicle)", and the last test clears what is left there. Reordering
 * or dropping a slot changes the lists that later slots expect.
 */
#include "VehicleScreen.h"

#include "AppSettings.h"
#include "FakeGeoDataApp.h"
#include "FlightMapSettings.h"
#include "GeoDataApp.h"
#include "OrvCachedTileSet.h"
#include "OrvMapEngine.h"
#include "QtLocationPlugin/QMLControl/OrvMapEngineManager.h"
#include "TerrainTileManager.h"
#include "VehicleApps.h"

#include <QtGui/QPainter>
#include <QtQuick/QQuickItemGrabResult>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

using Request = LoopbackHttpServer::Request;
using Response = LoopbackHttpServer::Response;

// The offline maps page's vehicle side over the real manager and tile cache, a fake
// vehicle whose registry flags tile-matching navigation, and the loopback fake of the
// vehicle's geo-data app on 127.0.0.1:80 (uploads on 127.0.0.2:80): the map service
// status, the vehicle's sets in the list, the upload with its popup, the upload address
// in the options and clearing the vehicle's map data. Pictures go to the build tree.
class OfflineMapVehicleTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void statusAndVehicleSets();
    void uploadFromThePage();
    void uploadAddressInTheOptions_data();
    void uploadAddressInTheOptions();
    void vehicleSetDetailAndDelete();
    void clearVehicleMapData();

private:
    // Gives null when the named object is not a visual item. Dialogs and popups are looked up with
    // object() instead, since Qt Quick Controls popups are plain QObjects.
    QQuickItem* item(const QString& name) const { return qobject_cast<QQuickItem*>(findNamed(_screen.item, name)); }
    QObject* object(const QString& name) const { return findNamed(_screen.item, name); }
    QStringList listedNames() const;
    void press(const QString& button);
    void grab(const QString& name);

    // Owned here: created first in initTestCase and deleted by hand near the end of
    // cleanupTestCase.
    ScreensEnvironment* _env = nullptr;
    VehicleScreen _screen;
    std::unique_ptr<LoopbackHttpServer> _tiles;
    std::unique_ptr<FakeGeoDataApp> _app;
    std::unique_ptr<FakeVehicle> _fakeVehicle;
    // Not owned. The guarded pointer turns null by itself if the vehicle object is destroyed.
    QPointer<Vehicle> _vehicle;
    std::unique_ptr<OrvMapEngineManager> _manager;
    std::unique_ptr<QQuickWindow> _window;
    // Borrowed from the manager's tileSets(). It is set once the setup download is complete, and
    // the upload test uses it to select the set and to recognise its uid on the vehicle.
    OrvCachedTileSet* _harbour = nullptr;
};

namespace {

// Places every record at the same spot; only uid, name and the two counts vary. The counts are
// cast to the signed type, so they must fit in a qint64.
QJsonObject record(const QString& uid, const QString& name, quint64 current, quint64 total)
{
    return FakeGeoDataApp::record(uid, name, static_cast<qint64>(current), static_cast<qint64>(total), 47.41, 8.44, 0.02);
}

} // namespace

void OfflineMapVehicleTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("OfflineMapVehicleTest"));
    // Terrain requests get a 404; every other path gets the same generated tile, so a download
    // succeeds whichever tiles it asks for.
    _tiles = std::make_unique<LoopbackHttpServer>([](const Request& request) {
        Response response;
        if (request.path.startsWith("/api/v1/carpet")) {
            response.status = 404; // no terrain: imagery sets only
            return response;
        }
        QImage image(256, 256, QImage::Format_RGB32);
        image.fill(QColor(0x9c, 0xb8, 0x8a));
        QPainter painter(&image);
        painter.setPen(Qt::darkGreen);
        // With a one-pixel pen, a 255 by 255 rectangle from 0,0 covers pixels 0 to 255, which
        // outlines the 256-pixel tile exactly along its border.
        painter.drawRect(0, 0, 255, 255);
        // Painting has to finish before the image is encoded below.
        painter.end();
        // The buffer writes straight into the response body, so saving the PNG fills the answer
        // without a copy step.
        QBuffer buffer(&response.body);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return response;
    });
    // The port is known only after the server exists, and the address has to be in the environment
    // before the map engine starts up.
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_tiles->port()).toUtf8());
    ScreensGlobal::settings = makeSettingsManager();
    ScreensGlobal::settings->flightMapSettings()->mapProvider()->setRawValue(QStringLiteral("Bing"));
    ScreensGlobal::settings->flightMapSettings()->mapType()->setRawValue(QStringLiteral("Satellite"));
    getOrvMapEngine()->init();
    // The macro evaluates its expression again on every poll, so each attempt creates a new task,
    // until the engine accepts one or 10 seconds pass.
    QTRY_VERIFY_WITH_TIMEOUT(getOrvMapEngine()->addTask(new OrvTestInternetTask()), 10000);

    _app = std::make_unique<FakeGeoDataApp>(QHostAddress(QStringLiteral("127.0.0.1")), 80);
    // Port 80 is fixed, so another listener on it, or missing rights to bind a low port, ends the
    // setup here; Qt Test then skips the test slots.
    QVERIFY2(_app->isListening(), "port 80 on 127.0.0.1 (the test runs in a network namespace of its own)");
    QVERIFY(_app->listenForUploads(QHostAddress(QStringLiteral("127.0.0.2")), 80));
    _app->addDataset(record(QStringLiteral("veh1"), QStringLiteral("Quarry (vehicle)"), 900, 900));

    _screen.openFixture();
    _screen.fixture->host.nam.reset(new QNetworkAccessManager());
    _fakeVehicle = std::make_unique<FakeVehicle>(9, 1);
    QVERIFY(_screen.fixture->connectVehicle(*_fakeVehicle, QStringLiteral("vehicle")));
    // Heartbeats start before the wait for vehicle 9, the same id the fake was built with.
    _fakeVehicle->startHeartbeats(200);
    _vehicle = _screen.fixture->waitForVehicle(9);
    QVERIFY(_vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->vehicleApps()->get<vehicle_apps::GeoDataApp>({ "duv.tarvexon", "geo-data-app" }),
                             10000);
    // This vehicle navigates by matching map tiles; its map service takes uploads on 127.0.0.2.
    _vehicle->registry().update(std::string(R"({"UI":{"HasHandrail":{"type":"Bool","value":true}},)"
                                            R"("Vehicle":{"GeoDataUploadIP":{"type":"String","value":"127.0.0.2"}}})"));
    // The registry was updated directly, so the change signal is raised by hand.
    emit _vehicle->registryChanged(_vehicle);

    // The manager is wired by hand, and only after the registry is filled, so the tile-matching
    // flag and upload address are already there when it first sees the vehicle. The global pointer
    // must be set before the page is created further down.
    _manager = std::make_unique<OrvMapEngineManager>(nullptr, nullptr);
    _manager->setToolbox(nullptr);
    _manager->activeVehicleChanged(_vehicle);
    ScreensGlobal::mapEngine = _manager.get();
    // Sets the area first, because startDownload takes only a name, provider and type. The corners
    // span 0.02 degrees each way, and provider and type match the settings chosen above.
    _manager->updateForCurrentView(QGeoCoordinate(47.41, 8.50), QGeoCoordinate(47.41, 8.52), QGeoCoordinate(47.39, 8.50),
                                   QGeoCoordinate(47.39, 8.52), 13, 14, QStringLiteral("Bing"), QStringLiteral("Satellite"));
    _manager->startDownload(QStringLiteral("Harbour"), QStringLiteral("Bing"), QStringLiteral("Satellite"));
    // Waiting runs the event loop, which lets the download progress. The result is ignored on
    // purpose: on a timeout _harbour stays null and the check after it fails.
    QTest::qWaitFor([this]() {
        for (int i = 0; i < _manager->tileSets()->count(); ++i) {
            auto* set = _manager->tileSets()->value<OrvCachedTileSet*>(i);
            if (set->isLocal() && set->name() == QLatin1String("Harbour") && set->complete() && !set->downloading()) {
                _harbour = set;
            }
        }
        return _harbour != nullptr;
    }, 20000);
    QVERIFY(_harbour);

    _window = std::make_unique<QQuickWindow>();
    _window->resize(1200, 760);
    const QString error = _screen.create(QUrl(QStringLiteral("qrc:/qml/OfflineMap.qml")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    auto* page = qobject_cast<QQuickItem*>(_screen.item);
    // The page is created without a window. It needs a visual parent to be drawn and clicked, and
    // its size is set explicitly to fill the window.
    page->setParentItem(_window->contentItem());
    page->setSize(_window->size());
    _window->show();
    // Grabbing an image needs a window that is really shown, so the tests start only once it is
    // exposed.
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

void OfflineMapVehicleTest::cleanupTestCase()
{
    // The window is only the page's visual parent, so the page outlives it and is deleted
    // separately. The page goes before the manager it reads through the global pointer, and the
    // settings go after the engine.
    _window.reset();
    // Copied before the screen is closed, and checked at the very end: a failing check returns at
    // once and would skip the rest of the teardown.
    const QStringList messages = _screen.engine ? _screen.engine->messages : QStringList();
    delete _screen.item;
    _screen.item = nullptr;
    ScreensGlobal::mapEngine = nullptr;
    _manager.reset();
    _fakeVehicle.reset();
    _screen.close();
    _app.reset();
    TerrainTileManager::destroyInstance();
    destroyMapEngine();
    delete ScreensGlobal::settings;
    ScreensGlobal::settings = nullptr;
    delete _env;
    for (const QString& message : messages) {
        QVERIFY2(!message.contains(QLatin1String("OfflineMap.qml")), qPrintable(message));
    }
}

// Walks the visual tree breadth first and collects the names of the visible set buttons. A button
// under a hidden parent counts as invisible. Names are sorted, so the page's own order does not
// matter, and duplicates are kept, so a set present both locally and on the vehicle appears twice.
QStringList OfflineMapVehicleTest::listedNames() const
{
    QStringList names;
    QList<QQuickItem*> pending { qobject_cast<QQuickItem*>(_screen.item) };
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        if (next->objectName() == QLatin1String("offlineMapButton") && next->isVisible()) {
            names << findNamed(next, QStringLiteral("tileSetName"))->property("text").toString();
        }
        pending << next->childItems();
    }
    names.sort();
    return names;
}

// Clicks a button as a user would, after checking that it can be clicked. A failed check marks the
// test as failed but returns only from this helper, so the caller carries on.
void OfflineMapVehicleTest::press(const QString& button)
{
    QQuickItem* target = item(button);
    QVERIFY2(target, qPrintable(button));
    QVERIFY2(target->isVisible() && target->isEnabled(), qPrintable(button));
    clickItem(_window.get(), target);
}

void OfflineMapVehicleTest::grab(const QString& name)
{
    QTest::qWait(500);
    // The grab is asynchronous, and the result is null if it cannot start. The image is valid only
    // after ready has been emitted.
    QSharedPointer<QQuickItemGrabResult> result = _window->contentItem()->grabToImage();
    QVERIFY(result);
    QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
    QVERIFY(ready.count() > 0 || ready.wait(5000));
    // Saving an image does not create directories, so the path is made first.
    QDir().mkpath(QStringLiteral(SKYLOOM_SCREENSHOT_DIR));
    QVERIFY(result->image().save(QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/%1.png").arg(name)));
}

void OfflineMapVehicleTest::statusAndVehicleSets()
{
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("mapServiceStatus"))->isVisible(), 5000);
    QTRY_COMPARE(object(QStringLiteral("mapServiceText"))->property("text").toString(), QStringLiteral("Active"));
    // "Harbour" comes from the setup download and "Quarry (vehicle)" from the dataset added to the
    // fake app.
    QTRY_COMPARE_WITH_TIMEOUT(listedNames(), (QStringList { "Harbour", "Quarry (vehicle)" }), 10000);
    QVERIFY(item(QStringLiteral("uploadButton"))->isVisible());
    QVERIFY(item(QStringLiteral("uploadButton"))->isEnabled());
    grab(QStringLiteral("offlineMap_vehicle"));

    // The app stops on the vehicle: the page says so and uploads are off.
    _app->appStatus = QStringLiteral("exited");
    QTRY_COMPARE_WITH_TIMEOUT(object(QStringLiteral("mapServiceText"))->property("text").toString(),
                              QStringLiteral("Not Active"), 12000);
    QVERIFY(!item(QStringLiteral("uploadButton"))->isEnabled());
    // Put back and waited for, because the next test needs the upload button enabled.
    _app->appStatus = QStringLiteral("running");
    QTRY_COMPARE_WITH_TIMEOUT(object(QStringLiteral("mapServiceText"))->property("text").toString(),
                              QStringLiteral("Active"), 12000);
}

void OfflineMapVehicleTest::uploadFromThePage()
{
    QMetaObject::invokeMethod(_screen.item, "showList");
    QTRY_VERIFY(item(QStringLiteral("uploadButton"))->isEnabled());
    press(QStringLiteral("uploadButton"));
    // Choosing what to upload: the vehicle's own sets are not offered.
    QTRY_COMPARE(listedNames(), QStringList { "Harbour" });
    QCOMPARE(item(QStringLiteral("confirmButton"))->property("text").toString(), QStringLiteral("Upload"));
    // Selected on the set object rather than by a click; the confirm button becomes enabled in
    // response.
    _harbour->setSelected(true);
    QTRY_VERIFY(item(QStringLiteral("confirmButton"))->isEnabled());
    press(QStringLiteral("confirmButton"));
    QObject* dialog = object(QStringLiteral("uploadDialog"));
    QTRY_VERIFY(dialog->property("visible").toBool());

    // The vehicle takes its time over the batch, so the popup shows the upload running.
    _app->rewrite = [](const Request& r, const Response& answer) -> std::optional<Response> {
        // Only the batch itself is held back, by 2.5 seconds. The initiate call ends in
        // "/initiate" and is not delayed, so the upload starts promptly and then stays visibly in
        // progress.
        if (r.method == "POST" && r.path.contains("/imagery/mbtiles/") && !r.path.endsWith("/initiate")) {
            Response late = answer;
            late.delayMs = 2500;
            return late;
        }
        return std::nullopt;
    };
    QMetaObject::invokeMethod(dialog, "accept");
    QObject* popup = object(QStringLiteral("uploadPopup"));
    QTRY_VERIFY(popup->property("visible").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(object(QStringLiteral("uploadTitle"))->property("text").toString(),
                              QStringLiteral("Uploading to vehicle"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!_app->uploadRequests().isEmpty(), 10000);
    QVERIFY(item(QStringLiteral("uploadCancelButton"))->isVisible());
    grab(QStringLiteral("offlineMap_uploading"));

    QTRY_COMPARE_WITH_TIMEOUT(object(QStringLiteral("uploadTitle"))->property("text").toString(), QStringLiteral("Uploaded!"),
                              15000);
    // Exactly one initiation and one upload: the small set travels in a single batch.
    QCOMPARE(_app->initiations.size(), 1);
    QCOMPARE(_app->initiations[0].value("name").toString(), QStringLiteral("Harbour"));
    QCOMPARE(_app->uploads.size(), 1);
    QVERIFY(_app->uploads[0].wellFormed);
    QVERIFY(item(QStringLiteral("uploadCloseButton"))->isVisible());
    // The uploaded set now shows among the vehicle's.
    QTRY_VERIFY_WITH_TIMEOUT(_app->datasets.contains(_harbour->uid()), 5000);
    grab(QStringLiteral("offlineMap_uploaded"));
    press(QStringLiteral("uploadCloseButton"));
    QTRY_VERIFY(!popup->property("visible").toBool());
    // Removes the delay so that later tests get their answers at once.
    _app->rewrite = nullptr;
    // Two entries named "Harbour": the local set and its copy on the vehicle, which carries the
    // same uid.
    QTRY_COMPARE_WITH_TIMEOUT(listedNames(), (QStringList { "Harbour", "Harbour", "Quarry (vehicle)" }), 10000);
}

void OfflineMapVehicleTest::uploadAddressInTheOptions_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    // Only the first row is a valid address. The others each break one rule, for example 256 is
    // one past the largest octet and "030" has a leading zero. The row names matter, as the test
    // picks its screenshot by one of them.
    QTest::newRow("dotted address") << "10.20.30.40" << true;
    QTest::newRow("octet above 255") << "10.20.30.256" << false;
    QTest::newRow("leading zero") << "10.20.030.40" << false;
    QTest::newRow("three numbers") << "10.20.30" << false;
    QTest::newRow("name") << "vehicle" << false;
}

void OfflineMapVehicleTest::uploadAddressInTheOptions()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QObject* dialog = object(QStringLiteral("optionsDialog"));
    press(QStringLiteral("optionsButton"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    QObject* field = object(QStringLiteral("uploadAddressField"));
    QCOMPARE(field->property("text").toString(), QStringLiteral("127.0.0.2"));
    QCOMPARE(field->property("maximumLength").toInt(), 15);
    field->setProperty("text", typed);
    QQuickItem* warning = item(QStringLiteral("uploadAddressWarning"));
    QCOMPARE(warning->isVisible(), !accepted);
    // The dialog's own Save button, in its footer.
    QQuickItem* save = nullptr;
    // The button is found by its text, searching down from the footer. A missing footer puts a
    // null in the list, which the loop skips, and the check below then fails.
    QList<QQuickItem*> pending { dialog->property("footer").value<QQuickItem*>() };
    while (!pending.isEmpty() && !save) {
        QQuickItem* next = pending.takeFirst();
        if (next && next->property("text").toString() == QLatin1String("Save")) {
            save = next;
        } else if (next) {
            pending << next->childItems();
        }
    }
    QVERIFY(save);
    QCOMPARE(save->property("enabled").toBool(), accepted);
    if (!accepted) {
        if (QTest::currentDataTag() == QLatin1String("octet above 255")) {
            grab(QStringLiteral("offlineMap_uploadAddress"));
        }
        QMetaObject::invokeMethod(dialog, "reject");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // Rejecting the dialog must leave the stored address untouched.
        QCOMPARE(_manager->geoDataUploadIP(), QStringLiteral("127.0.0.2"));
        return;
    }
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(_manager->geoDataUploadIP(), typed);
    // Restores the address for the tests that follow.
    _manager->setGeoDataUploadIp(QStringLiteral("127.0.0.2"));
}

void OfflineMapVehicleTest::vehicleSetDetailAndDelete()
{
    OrvCachedTileSet* quarry = nullptr;
    for (int i = 0; i < _manager->tileSets()->count(); ++i) {
        auto* set = _manager->tileSets()->value<OrvCachedTileSet*>(i);
        // The uid is needed as well as the local check, because the uploaded copy of "Harbour" is
        // also a vehicle set by now.
        if (!set->isLocal() && set->uid() == QLatin1String("veh1")) {
            quarry = set;
        }
    }
    QVERIFY(quarry);
    // Functions declared in QML take their arguments as QVariant, so the set is wrapped as a
    // QObject pointer.
    QMetaObject::invokeMethod(_screen.item, "showDetail", Q_ARG(QVariant, QVariant::fromValue<QObject*>(quarry)));
    QTRY_VERIFY(item(QStringLiteral("tileSetDetail"))->isVisible());
    // A vehicle set: its name is no field, its type the vehicle's, no download rows.
    QCOMPARE(object(QStringLiteral("tileSetType"))->property("text").toString(), QStringLiteral("Bramtel TileSet"));
    QVERIFY(item(QStringLiteral("tileSetNameLabel"))->isVisible());
    QVERIFY(!item(QStringLiteral("tileSetNameField"))->isVisible());
    QVERIFY(!item(QStringLiteral("tileSetTotal"))->isVisible());
    QVERIFY(!item(QStringLiteral("saveTileSetButton"))->isVisible());
    grab(QStringLiteral("offlineMap_vehicleSetDetail"));

    // Empties the request log, so the single DELETE expected below can only come from this
    // deletion.
    _app->requests().clear();
    press(QStringLiteral("deleteTileSetButton"));
    QObject* confirm = object(QStringLiteral("deleteTileSetDialog"));
    QTRY_VERIFY(confirm->property("opened").toBool());
    QMetaObject::invokeMethod(confirm, "accept");
    QTRY_COMPARE_WITH_TIMEOUT(_app->requestsTo("DELETE", "/imagery/mbtiles").size(), 1, 5000);
    QCOMPARE(_app->requestsTo("DELETE", "/imagery/mbtiles")[0].path, QByteArray(FakeGeoDataApp::kBase) + "/imagery/mbtiles/veh1");
    QTRY_COMPARE_WITH_TIMEOUT(_manager->importAction(), OrvMapEngineManager::ActionDone, 10000);
    QMetaObject::invokeMethod(_screen.item, "showList");
    QTRY_COMPARE_WITH_TIMEOUT(listedNames(), (QStringList { "Harbour", "Harbour" }), 10000);
    // Clears the finished state, so the next test does not start with ActionDone.
    _manager->resetAction();
}

void OfflineMapVehicleTest::clearVehicleMapData()
{
    QObject* options = object(QStringLiteral("optionsDialog"));
    press(QStringLiteral("optionsButton"));
    QTRY_VERIFY(options->property("opened").toBool());
    press(QStringLiteral("clearVehicleButton"));
    QObject* confirm = object(QStringLiteral("clearVehicleDialog"));
    QTRY_VERIFY(confirm->property("opened").toBool());
    _app->requests().clear();
    QMetaObject::invokeMethod(confirm, "accept");
    // The options dialog is still open beneath the confirmation; rejecting it closes it without
    // saving.
    QMetaObject::invokeMethod(options, "reject");
    QTRY_VERIFY(object(QStringLiteral("deletePopup"))->property("visible").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(object(QStringLiteral("deleteTitle"))->property("text").toString(), QStringLiteral("Deleted!"),
                              10000);
    QCOMPARE(_app->requestsTo("DELETE", "/imagery/mbtiles").size(), 1);
    // The path ends without a uid, unlike the single delete, which ended in "/veh1": one request
    // clears the whole collection.
    QCOMPARE(_app->requestsTo("DELETE", "/imagery/mbtiles")[0].path, QByteArray(FakeGeoDataApp::kBase) + "/imagery/mbtiles");
    // Only the local set stays.
    QTRY_COMPARE_WITH_TIMEOUT(listedNames(), QStringList { "Harbour" }, 10000);
    grab(QStringLiteral("offlineMap_vehicleCleared"));
}

// The class is declared in this source file rather than a header, so its moc output has to be
// included here for the slots to be found.
QTEST_MAIN(OfflineMapVehicleTest)
#include "OfflineMapVehicleTest.moc"
