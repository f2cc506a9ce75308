/*
 * Drives the offline maps QML page through its own functions, properties and object names, and
 * checks what it shows against the map engine manager, the settings and the exported file. One
 * page, window, manager and tile server are built before the first test and shared by the rest,
 * along with the two tile sets "Lake Shore" and "Ridge" that are downloaded from the loopback
 * server. Tests reach the page by calling its functions by name and by finding items by object
 * name, then wait with the QTRY macros wherever the answer comes later. Qt Test runs the slots in
 * declaration order, so state that one test leaves in the page, the settings or the tile sets is
 * what the next one starts from.
 */
#include "ScreensTestSupport.h"

#include "AppSettings.h"
#include "FlightMapSettings.h"
#include "LoopbackHttpServer.h"
#include "OfflineMapsSettings.h"
#include "OrvCachedTileSet.h"
#include "OrvMapEngine.h"
#include "QtLocationPlugin/QMLControl/OrvMapEngineManager.h"
#include "TerrainSettings.h"
#include "TerrainTileManager.h"

#include <QScopeGuard>

#include <QtCore/QUrlQuery>
#include <QtGui/QPainter>
#include <QtQuick/QQuickItemGrabResult>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <cmath>

// The offline maps page over the real manager, tile cache and a loopback tile server:
// its list, the new-set view with the area selector and the estimate, the detail view,
// and the export selection. Pictures go to the build tree.
class OfflineMapPageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void altitudeToZoom_data();
    void altitudeToZoom();
    void listShowsImagerySetsOnly();
    void newSetViewEstimatesTheArea();
    void newSetStartsWhereTheFlightMapIs();
    void altitudeRangeRunsFromHighToLow();
    void altitudeMovesStoreAnOrderedZoomRange();
    void cornerDragStopsAt100Metres();
    void exportSelection();
    void detailView();

private:
    QVariant call(const char* function, const QVariant& a = QVariant(), const QVariant& b = QVariant());
    // Gives null both for a name that is not found and for a named object that is not a
    // QQuickItem. The area selector and the export popup are fetched with findNamed as plain
    // QObjects instead.
    QQuickItem* item(const QString& name) const { return qobject_cast<QQuickItem*>(findNamed(_page, name)); }
    QList<QQuickItem*> visibleButtons() const;
    void grab(const QString& name);

    // Raw and deleted last in cleanupTestCase, after everything that was made on top of it.
    ScreensEnvironment* _env = nullptr;
    std::unique_ptr<LoopbackHttpServer> _tiles;
    std::unique_ptr<OrvMapEngineManager> _manager;
    std::unique_ptr<RecordingEngine> _engine;
    std::unique_ptr<QQuickWindow> _window;
    // Owned by the test, not by the window: setParentItem only sets the visual parent.
    // cleanupTestCase deletes it while the window and the engine still exist.
    QQuickItem* _page = nullptr;
};

void OfflineMapPageTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("OfflineMapPageTest"));
    // Answers on a server thread or event loop of its own making are not assumed here: the handler
    // captures nothing and builds each response from the request alone, so it shares no state with
    // the test.
    _tiles = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        if (request.path.startsWith("/api/v1/carpet")) {
            response.status = 404; // no terrain: imagery sets only
            return response;
        }
        // A bordered tile with its request path written on it, so that a saved picture shows which
        // tile landed where.
        QImage image(256, 256, QImage::Format_RGB32);
        image.fill(QColor(0xdd, 0xe6, 0xd0));
        QPainter painter(&image);
        painter.setPen(Qt::darkGreen);
        painter.drawRect(0, 0, 255, 255);
        painter.drawText(image.rect(), Qt::AlignCenter, QString::fromUtf8(request.path));
        // The painter has to finish with the image before the image is encoded. The buffer below
        // then writes the PNG straight into the response body.
        painter.end();
        QBuffer buffer(&response.body);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return response;
    });
    // The port is known only once the server exists, and the variable is set before the settings,
    // the map engine and the manager are made, so that they start with the loopback address in
    // place.
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_tiles->port()).toUtf8());
    ScreensGlobal::settings = makeSettingsManager();
    // Provider and type together name the same source, "OpenSeaMap Street", that the sets below
    // are made from.
    ScreensGlobal::settings->flightMapSettings()->mapProvider()->setRawValue(QStringLiteral("OpenSeaMap"));
    ScreensGlobal::settings->flightMapSettings()->mapType()->setRawValue(QStringLiteral("Street"));
    getOrvMapEngine()->init();
    // The macro evaluates its expression again on each try, so each try hands over a new task,
    // until the engine accepts one. Nothing below runs before the engine takes tasks.
    QTRY_VERIFY_WITH_TIMEOUT(getOrvMapEngine()->addTask(new OrvTestInternetTask()), 10000);

    _manager = std::make_unique<OrvMapEngineManager>(nullptr, nullptr);
    _manager->setToolbox(nullptr);
    ScreensGlobal::mapEngine = _manager.get();
    // Two imagery sets (one complete, one half fetched) and an elevation set.
    const auto makeSet = [this](const QString& name, const QString& source, double west) {
        // The corners go in as top left, top right, bottom left, bottom right, here 0.02 degrees
        // on each side at zooms 13 to 14. startDownload takes no area, so this call has to come
        // right before it. The two sets lie at 8.50 to 8.52 and 8.60 to 8.62 degrees east and do
        // not overlap.
        _manager->updateForCurrentView(QGeoCoordinate(47.41, west), QGeoCoordinate(47.41, west + 0.02),
                                       QGeoCoordinate(47.39, west), QGeoCoordinate(47.39, west + 0.02), 13, 14,
                                       TileSource(source).providerName, TileSource(source).viewType);
        _manager->startDownload(name, TileSource(source).providerName, TileSource(source).viewType);
    };
    makeSet(QStringLiteral("Lake Shore"), QStringLiteral("OpenSeaMap Street"), 8.50);
    makeSet(QStringLiteral("Ridge"), QStringLiteral("OpenSeaMap Street"), 8.60);
    QTRY_VERIFY_WITH_TIMEOUT(_manager->tileSets()->count() >= 3 + 2, 20000); // default, two pairs
    for (int i = 0; i < _manager->tileSets()->count(); ++i) {
        auto* set = _manager->tileSets()->value<OrvCachedTileSet*>(i);
        if (set->name() == QLatin1String("Ridge")) {
            // How far the download got by now depends on timing; it may even have finished.
            // exportSelection therefore asks the set whether it is complete before it checks the
            // incomplete case.
            set->cancelDownloadTask();
        }
    }
    // Keeps the event loop running while the cancellation and the other downloads go on. It is no
    // guarantee that Lake Shore is complete, which exportSelection waits for itself.
    QTest::qWait(1500);

    _engine = std::make_unique<RecordingEngine>();
    _window = std::make_unique<QQuickWindow>();
    _window->resize(1200, 760);
    QString error;
    _page = qobject_cast<QQuickItem*>(_engine->create(QUrl(QStringLiteral("qrc:/qml/OfflineMap.qml")), &error));
    QVERIFY2(_page, qPrintable(error));
    _page->setParentItem(_window->contentItem());
    _page->setSize(_window->size());
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

void OfflineMapPageTest::cleanupTestCase()
{
    // The order matters: the page goes before its window and its QML engine, the global pointer is
    // cleared before the manager it points to is destroyed, and the map engine goes after the
    // manager. The settings outlive all of these.
    delete _page;
    _window.reset();
    _engine.reset();
    ScreensGlobal::mapEngine = nullptr;
    _manager.reset();
    TerrainTileManager::destroyInstance();
    destroyMapEngine();
    delete ScreensGlobal::settings;
    ScreensGlobal::settings = nullptr;
    delete _env;
}

// Calls a QML function of the page, whose parameters and result are QVariants. The number of
// arguments follows from which variants are valid: a variant holding 0.0 or an empty QUrl is valid
// and is passed on, while a default QVariant counts as not given. A function without a return
// value leaves the result invalid.
QVariant OfflineMapPageTest::call(const char* function, const QVariant& a, const QVariant& b)
{
    QVariant result;
    if (!b.isValid() && !a.isValid()) {
        QMetaObject::invokeMethod(_page, function, Q_RETURN_ARG(QVariant, result));
    } else if (!b.isValid()) {
        QMetaObject::invokeMethod(_page, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a));
    } else {
        QMetaObject::invokeMethod(_page, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a), Q_ARG(QVariant, b));
    }
    return result;
}

// The list's entries are visual children of the list only.
QList<QQuickItem*> OfflineMapPageTest::visibleButtons() const
{
    // Walks the visual tree breadth first from the page. isVisible is the effective visibility, so
    // an entry under a hidden ancestor is not counted.
    QList<QQuickItem*> buttons;
    QList<QQuickItem*> pending { _page };
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        if (next->objectName() == QLatin1String("offlineMapButton") && next->isVisible()) {
            buttons << next;
        }
        pending << next->childItems();
    }
    return buttons;
}

// A failed check here marks the test as failed but returns only from this helper; the calling test
// runs on. The wait lets the page settle and tiles arrive before the picture is taken.
void OfflineMapPageTest::grab(const QString& name)
{
    QTest::qWait(500);
    QVERIFY(!savedWindowPicture(_window.get(), QStringLiteral(SKYLOOM_SCREENSHOT_DIR), name).isNull());
}

void OfflineMapPageTest::altitudeToZoom_data()
{
    QTest::addColumn<double>("altitude");
    QTest::addColumn<int>("zoom");
    // Works the zoom out apart from the page, from the ground size of one pixel. At 100 m a pixel
    // covers 2 * 100 * tan(47.5 degrees) / 640 = 0.341 m, the logarithm is 18.31 and the zoom 18.
    // At 500 m it is 1.705 m, 15.99 and zoom 16.
    const auto expected = [](double metres) {
        const double gsd = 2 * metres * std::tan(95.0 / 2 * M_PI / 180) / 640;
        return qBound(0, int(std::lround(std::log2(156541.4068 * std::cos(M_PI / 4) / gsd))), 20);
    };
    // Zero height would divide by zero and a negative one has no logarithm, so these two rows
    // state the closest zoom, 20, outright. At the other end, 1.0e9 m gives about -4.9, which is
    // held at 0.
    QTest::newRow("zero") << 0.0 << 20;
    QTest::newRow("below zero") << -10.0 << 20;
    QTest::newRow("100 m") << 100.0 << expected(100);
    QTest::newRow("500 m") << 500.0 << expected(500);
    QTest::newRow("very high") << 1.0e9 << 0;
}

void OfflineMapPageTest::altitudeToZoom()
{
    QFETCH(double, altitude);
    QFETCH(int, zoom);
    QCOMPARE(call("altToZoom", altitude).toInt(), zoom);
}

void OfflineMapPageTest::listShowsImagerySetsOnly()
{
    call("showList");
    // The manager holds at least five sets by now, and only the two imagery sets may have an
    // entry: the default set and the elevation sets stay out of the list.
    QTRY_COMPARE_WITH_TIMEOUT(visibleButtons().count(), 2, 10000);
    QStringList names;
    for (QQuickItem* button : visibleButtons()) {
        names << findNamed(button, QStringLiteral("tileSetName"))->property("text").toString();
    }
    // The buttons come in the order of the visual tree, which need not be the order of the list,
    // so the names are sorted before they are compared.
    names.sort();
    QCOMPARE(names, (QStringList { QStringLiteral("Lake Shore"), QStringLiteral("Ridge") }));
    QVERIFY(!item(QStringLiteral("offlineMapView"))->isVisible());
    grab(QStringLiteral("offlineMap_list"));
}

void OfflineMapPageTest::newSetViewEstimatesTheArea()
{
    _page->setProperty("view", QStringLiteral("list"));
    call("showNewSet");
    QQuickItem* map = item(QStringLiteral("offlineMapView"));
    QVERIFY(map->isVisible());
    // The map is put in place first, since the area is then placed without any coordinates being
    // passed.
    map->setProperty("center", QVariant::fromValue(QGeoCoordinate(47.40, 8.55)));
    map->setProperty("zoomLevel", 13.0);
    QTest::qWait(200);
    QVERIFY(QMetaObject::invokeMethod(_page, "placeArea"));
    QTRY_VERIFY_WITH_TIMEOUT(_manager->tileCount() > 0, 5000);
    QCOMPARE(item(QStringLiteral("tileCountLabel"))->property("text").toString(), _manager->tileCountStr());
    // Has to be checked before the field is overwritten below: the suggestion is the manager's own
    // unused name.
    QCOMPARE(item(QStringLiteral("newSetNameField"))->property("text").toString(), _manager->getUniqueName());

    // A taken name: the warning shows and Download is off.
    QQuickItem* name = item(QStringLiteral("newSetNameField"));
    // "Ridge" is taken since initTestCase. Assigning the text stands in for typing, and the
    // warning and the button follow it.
    name->setProperty("text", QStringLiteral("Ridge"));
    QTRY_VERIFY(item(QStringLiteral("duplicateNameWarning"))->isVisible());
    QVERIFY(!item(QStringLiteral("downloadButton"))->isEnabled());
    name->setProperty("text", QStringLiteral("Fresh Name"));
    QTRY_VERIFY(!item(QStringLiteral("duplicateNameWarning"))->isVisible());
    QVERIFY(item(QStringLiteral("downloadButton"))->isEnabled());
    grab(QStringLiteral("offlineMap_newSet"));
    call("showList");
}

void OfflineMapPageTest::newSetStartsWhereTheFlightMapIs()
{
    auto* global = _engine->singletonInstance<ScreensGlobal*>(qmlTypeId("Orvane", 1, 0, "Orvane"));
    QVERIFY(global);
    // The singleton is shared by the whole engine, so the flight map's place is kept here and put
    // back at the end.
    const QGeoCoordinate saved = global->flightMapPosition();
    const double savedZoom = global->flightMapZoom();
    // The page's map was left far out; the flight map is close in, far north.
    call("showList");
    QQuickItem* map = item(QStringLiteral("offlineMapView"));
    map->setProperty("zoomLevel", 2.0);
    const QGeoCoordinate north(62.5, 9.5);
    global->setFlightMapPosition(north);
    global->setFlightMapZoom(16);
    call("showNewSet");
    // Compared at once, without waiting: showNewSet has to move the map before it returns. The
    // zoom must match exactly, while the centre may be up to 50 m off.
    QCOMPARE(map->property("zoomLevel").toDouble(), 16.0);
    const QGeoCoordinate centre = map->property("center").value<QGeoCoordinate>();
    QVERIFY2(centre.distanceTo(north) < 50.0, qPrintable(centre.toString()));
    global->setFlightMapPosition(saved);
    global->setFlightMapZoom(savedZoom);
    call("showList");
}

void OfflineMapPageTest::altitudeRangeRunsFromHighToLow()
{
    call("showNewSet");
    item(QStringLiteral("altitudeRangeSwitch"))->setProperty("checked", true);
    QQuickItem* minSlider = item(QStringLiteral("minSlider"));
    QQuickItem* maxSlider = item(QStringLiteral("maxSlider"));
    minSlider->setProperty("value", 100);
    maxSlider->setProperty("value", 500);
    const QVariantList range = call("zoomRange").toList();
    // The range is lower zoom first, so its first entry comes from the maximum altitude: 500 m
    // gives 16 and 100 m gives 18.
    QCOMPARE(range.value(0).toInt(), call("altToZoom", 500.0).toInt());
    QCOMPARE(range.value(1).toInt(), call("altToZoom", 100.0).toInt());
    QVERIFY(range.value(0).toInt() < range.value(1).toInt());
    item(QStringLiteral("altitudeRangeSwitch"))->setProperty("checked", false);
    call("showList");
}

// In altitude mode the higher altitude is the lower zoom: a slider moved there stores the
// zoom range the altitudes give, lower zoom first, so that the zoom sliders start from an
// ordered range the next time. 100 m and 500 m over a 95 degree, 640 pixel camera are
// zoom 18 and zoom 16.
void OfflineMapPageTest::altitudeMovesStoreAnOrderedZoomRange()
{
    OfflineMapsSettings* offline = ScreensGlobal::settings->offlineMapsSettings();
    // The test writes over the stored range, so the values are kept here and restored at its end
    // for the tests that follow.
    const QVariant savedMin = offline->minZoomLevelDownload()->rawValue();
    const QVariant savedMax = offline->maxZoomLevelDownload()->rawValue();
    call("showNewSet");
    item(QStringLiteral("altitudeRangeSwitch"))->setProperty("checked", true);
    QQuickItem* minSlider = item(QStringLiteral("minSlider"));
    QQuickItem* maxSlider = item(QStringLiteral("maxSlider"));
    minSlider->setProperty("value", 100);
    maxSlider->setProperty("value", 500);
    // Emits the slider's signal by hand, as assigning value from code is not a move by the
    // operator. The settings are expected to change within this call.
    QVERIFY(QMetaObject::invokeMethod(minSlider, "moved"));
    QCOMPARE(offline->minZoomLevelDownload()->rawValue().toInt(), 16);
    QCOMPARE(offline->maxZoomLevelDownload()->rawValue().toInt(), 18);
    // The altitudes stay what the operator set.
    QCOMPARE(minSlider->property("value").toDouble(), 100.0);
    QCOMPARE(maxSlider->property("value").toDouble(), 500.0);
    // Back to zooms, the sliders show that range.
    item(QStringLiteral("altitudeRangeSwitch"))->setProperty("checked", false);
    // The same sliders now carry zooms instead of altitudes: 100 and 500 have become 16 and 18,
    // read back from the stored range.
    QTRY_COMPARE(minSlider->property("value").toInt(), 16);
    QTRY_COMPARE(maxSlider->property("value").toInt(), 18);
    call("showList");
    offline->minZoomLevelDownload()->setRawValue(savedMin);
    offline->maxZoomLevelDownload()->setRawValue(savedMax);
}

void OfflineMapPageTest::cornerDragStopsAt100Metres()
{
    call("showNewSet");
    QObject* selector = findNamed(_page, QStringLiteral("offlineMapAreaSelector"));
    QVERIFY(selector);
    const QGeoCoordinate centre(47.40, 8.55);
    QMetaObject::invokeMethod(selector, "place", Q_ARG(QVariant, QVariant::fromValue(centre)), Q_ARG(QVariant, 2000),
                              Q_ARG(QVariant, 1000));
    const QVariantList corners = selector->property("corners").toList();
    QCOMPARE(corners.count(), 4);
    // Corner 2 is the bottom right and lies opposite corner 0, the top left, which is the one
    // dragged below.
    const QGeoCoordinate bottomRight = corners[2].value<QGeoCoordinate>();
    // The top-left corner dragged almost onto the opposite one.
    const QGeoCoordinate near = bottomRight.atDistanceAndAzimuth(20, 315);
    QMetaObject::invokeMethod(selector, "dragCorner", Q_ARG(QVariant, 0), Q_ARG(QVariant, QVariant::fromValue(near)));
    QCOMPARE(selector->property("widthMeters").toDouble(), 100.0);
    QCOMPARE(selector->property("heightMeters").toDouble(), 100.0);
    // The opposite corner stayed.
    const QGeoCoordinate after = selector->property("corners").toList()[2].value<QGeoCoordinate>();
    QVERIFY2(after.distanceTo(bottomRight) < 0.5, qPrintable(QString::number(after.distanceTo(bottomRight))));

    // The estimate follows released drags only.
    QSignalSpy estimate(_manager.get(), &OrvMapEngineManager::tileCountChanged);
    QMetaObject::invokeMethod(selector, "dragCorner", Q_ARG(QVariant, 0),
                              Q_ARG(QVariant, QVariant::fromValue(bottomRight.atDistanceAndAzimuth(800, 315))));
    QCOMPARE(estimate.count(), 0);
    QMetaObject::invokeMethod(selector, "publish");
    QCOMPARE(estimate.count(), 1);
    call("showList");
}

void OfflineMapPageTest::exportSelection()
{
    call("showList");
    call("startExport");
    QVERIFY(_page->property("editing").toBool());
    QQuickItem* confirm = item(QStringLiteral("confirmButton"));
    QCOMPARE(confirm->property("text").toString(), QStringLiteral("Export"));
    QVERIFY(!confirm->isEnabled());
    // The paused set is incomplete: disabled, with its note.
    OrvCachedTileSet* ridge = nullptr;
    OrvCachedTileSet* lake = nullptr;
    for (int i = 0; i < _manager->tileSets()->count(); ++i) {
        auto* set = _manager->tileSets()->value<OrvCachedTileSet*>(i);
        // Keeps what was found so far when the name differs, so one pass finds both sets in
        // whatever order they are listed.
        ridge = set->name() == QLatin1String("Ridge") ? set : ridge;
        lake = set->name() == QLatin1String("Lake Shore") ? set : lake;
    }
    QVERIFY(ridge && lake);
    QTRY_VERIFY_WITH_TIMEOUT(lake->complete(), 20000);
    // Skipped when Ridge was fetched in full before its cancellation took hold, as there is then
    // no incomplete set to show.
    if (!ridge->complete()) {
        bool noteShown = false;
        bool ridgeDisabled = false;
        QList<QQuickItem*> pending { _page };
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeFirst();
            // An item without a text property gives an invalid variant, which reads as an empty
            // string and does not match.
            noteShown |= next->isVisible()
                         && next->property("text").toString() == QLatin1String("Action cannot be performed on incomplete tilesets");
            if (next->objectName() == QLatin1String("offlineMapButton")
                && next->property("tileSet").value<QObject*>() == ridge) {
                ridgeDisabled = !next->isEnabled();
            }
            pending << next->childItems();
        }
        QVERIFY(noteShown);
        QVERIFY(ridgeDisabled);
    }
    lake->setSelected(true);
    QTRY_VERIFY(confirm->isEnabled());
    grab(QStringLiteral("offlineMap_export"));

    // An export that is refused opens no popup and leaves the list as it was.
    QObject* popup = findNamed(_page, QStringLiteral("exportPopup"));
    // The empty URL is still a valid variant, so call passes both arguments. The refusal also ends
    // the selection mode, as the editing check below shows.
    QVERIFY(!call("exportTo", QUrl(), QStringLiteral("MBTiles (*.mbtiles)")).toBool());
    QVERIFY(!popup->property("visible").toBool());
    QVERIFY(!_page->property("editing").toBool());

    // One that goes: the popup follows the manager to its end.
    lake->setSelected(true);
    // Removes its contents at the end of the test, so it has to outlive the export that is waited
    // for below.
    QTemporaryDir dir;
    // The file name is given without a suffix, and the file expected below is lake.mbtiles: the
    // suffix comes from the chosen filter.
    QVERIFY(call("exportTo", QUrl::fromLocalFile(dir.filePath(QStringLiteral("lake"))), QStringLiteral("MBTiles (*.mbtiles)"))
                .toBool());
    QVERIFY(popup->property("visible").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(findNamed(_page, QStringLiteral("exportTitle"))->property("text").toString(),
                              QStringLiteral("Tile Set Export Complete!"), 20000);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("lake.mbtiles"))));
    // Closes the popup so that it does not lie over the page in the next test's picture.
    popup->setProperty("visible", false);
}

namespace {
// The QML engine's binding loops while a view is worked.
QStringList g_bindingLoops;
QtMessageHandler g_previousHandler = nullptr;
// Notes binding loop warnings and hands every message on, so the test log stays complete. The null
// check covers a message that arrives after the handler is installed but before g_previousHandler
// is first assigned.
void recordBindingLoops(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("Binding loop"))) {
        g_bindingLoops << message;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}
}

void OfflineMapPageTest::detailView()
{
    g_bindingLoops.clear();
    g_previousHandler = qInstallMessageHandler(recordBindingLoops);
    // A failed QVERIFY returns from the test early; the guard puts the former handler back on that
    // way out too.
    auto restore = qScopeGuard([]() { qInstallMessageHandler(g_previousHandler); });
    call("showList");
    OrvCachedTileSet* lake = nullptr;
    for (int i = 0; i < _manager->tileSets()->count(); ++i) {
        auto* set = _manager->tileSets()->value<OrvCachedTileSet*>(i);
        lake = set->name() == QLatin1String("Lake Shore") ? set : lake;
    }
    QVERIFY(lake);
    QMetaObject::invokeMethod(_page, "showDetail", Q_ARG(QVariant, QVariant::fromValue<QObject*>(lake)));
    QTRY_VERIFY(item(QStringLiteral("tileSetDetail"))->isVisible());
    QCOMPARE(item(QStringLiteral("tileSetType"))->property("text").toString(), QStringLiteral("OpenSeaMap Street"));
    QVERIFY(item(QStringLiteral("offlineMapView"))->isVisible());
    // Lake Shore is complete by now because exportSelection, which runs earlier, has waited for
    // it.
    QVERIFY(!item(QStringLiteral("resumeDownloadButton"))->isVisible()); // complete
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("offlineMapView"))->property("zoomLevel").toDouble() > 10, 5000);
    grab(QStringLiteral("offlineMap_detail"));
    call("showList");
    QVERIFY(!item(QStringLiteral("tileSetDetail"))->isVisible());
    // The details, their delete confirmation included, lay themselves out in one pass.
    QVERIFY2(g_bindingLoops.isEmpty(), qPrintable(g_bindingLoops.join(QLatin1Char('\n'))));
}

QTEST_MAIN(OfflineMapPageTest)
#include "OfflineMapPageTest.moc"
