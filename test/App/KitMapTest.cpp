// The maps of a fresh program against the PX4 autopilot kit, driven from the program's
// own window: the fly view shows the vehicle at the kit's position over tiles of the
// loopback tile service, an offline set of that area is made on the offline-maps page,
// downloaded and exported (MBTiles and the program's own tile-set file), and with the
// coordinate units set to MGRS on the General page the map reads the vehicle's position
// in MGRS while its terrain height comes from the loopback terrain service.
//
// KitMapDriver.cpp starts the kit, the loopback services and then this program as the
// test user, in one network namespace, on an X server of its own (map views need
// OpenGL). SKYLOOM_KIT_SYSTEM_ID names the vehicle; SKYLOOM_KIT_MAP_DIR is the folder
// for the pictures and the exported files, which the driver reads back;
// SKYLOOM_KIT_TILE_COLOUR and SKYLOOM_KIT_TERRAIN_HEIGHT are what the services serve.

#include "InProcessTests.h"

#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "../Support/QuickItems.h"

#include <QDir>
#include <QFile>
#include <QGeoCoordinate>
#include <QImage>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>

namespace {

// Where PX4's simulation (SIH) puts the vehicle.
const QGeoCoordinate kKitHome(45.467116, -73.757837);
const QString kSetName = QStringLiteral("Kit field");

} // namespace

class KitMapTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void vehicleOnTheMap();
    void offlineSetDownloadedAndExported();
    void terrainHeightAndMgrs();

private:
    QQuickItem* _item(const QString& name) const;
    void _click(const QString& name);
    void _dismissMessages();
    void _closeExportPopup();
    void _clickItem(QQuickItem* item);
    void _showSettingsPage(const QString& title);
    void _save(const QImage& image, const QString& name);
    QObject* _tileSet(QObject* manager, const QString& name) const;
    bool _export(QQuickItem* page, QObject* set, const QString& file, const QString& filter);

    QQuickWindow* _window = nullptr;
    Vehicle* _vehicle = nullptr;
    QDir _out;
};

void KitMapTest::initTestCase()
{
    _out = QDir(qEnvironmentVariable("SKYLOOM_KIT_MAP_DIR"));
    QVERIFY(_out.exists());
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1600, 900);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
}

QQuickItem* KitMapTest::_item(const QString& name) const
{
    // Pop-ups put their contents into the window's overlay.
    QObject* found = findNamed(_window, name);
    if (!found) {
        found = findNamed(_window->contentItem(), name);
    }
    return qobject_cast<QQuickItem*>(found);
}

// The autopilot's messages pile up at the bottom of the window, over the pages' buttons:
// closed as the operator closes them, by their close buttons.
void KitMapTest::_dismissMessages()
{
    QQuickItem* area = _item(QStringLiteral("messageArea"));
    for (int i = 0; area && i < 20 && area->property("count").toInt() > 0; ++i) {
        QQuickItem* close = nullptr;
        QList<QQuickItem*> pending { area };
        while (!pending.isEmpty() && !close) {
            QQuickItem* next = pending.takeFirst();
            if (next->isVisible() && next->property("text").toString() == QStringLiteral("\u2715")) {
                close = next;
            }
            pending << next->childItems();
        }
        if (!close) {
            break;
        }
        clickItem(_window, close);
    }
}

// The export's pop-up closed by its Close button.
void KitMapTest::_closeExportPopup()
{
    QObject* popup = findNamed(_window, QStringLiteral("exportPopup"));
    QVERIFY(popup);
    QQuickItem* content = popup->property("contentItem").value<QQuickItem*>();
    QVERIFY(content);
    QQuickItem* close = nullptr;
    QList<QQuickItem*> pending { content };
    while (!pending.isEmpty() && !close) {
        QQuickItem* next = pending.takeFirst();
        if (next->isVisible() && next->property("text").toString() == QLatin1String("Close")) {
            close = next;
        }
        pending << next->childItems();
    }
    QVERIFY(close);
    clickItem(_window, close);
    QTRY_VERIFY(!popup->property("visible").toBool());
}

void KitMapTest::_clickItem(QQuickItem* item)
{
    // Whatever dialog or message the program showed meanwhile would take the click.
    acceptMessageDialog();
    _dismissMessages();
    QTRY_VERIFY_WITH_TIMEOUT(item->isVisible() && item->isEnabled(), 10000);
    clickItem(_window, item);
}

void KitMapTest::_click(const QString& name)
{
    QTRY_VERIFY2(_item(name), qPrintable(name));
    _clickItem(_item(name));
}

void KitMapTest::_showSettingsPage(const QString& title)
{
    _click(QStringLiteral("viewButton3"));
    QQuickItem* entry = nullptr;
    for (int i = 0; !entry && _item(QStringLiteral("settingsPage%1").arg(i)); ++i) {
        QQuickItem* candidate = _item(QStringLiteral("settingsPage%1").arg(i));
        if (candidate->property("text").toString() == title) {
            entry = candidate;
        }
    }
    QVERIFY2(entry, qPrintable(title));
    _clickItem(entry);
}

void KitMapTest::_save(const QImage& image, const QString& name)
{
    QVERIFY(image.save(_out.filePath(name + QStringLiteral(".png"))));
}

QObject* KitMapTest::_tileSet(QObject* manager, const QString& name) const
{
    auto* sets = manager->property("tileSets").value<QmlObjectListModel*>();
    for (int i = 0; sets && i < sets->count(); ++i) {
        QObject* set = sets->get(i);
        if (set->property("name").toString() == name) {
            return set;
        }
    }
    return nullptr;
}

void KitMapTest::vehicleOnTheMap()
{
    const int systemId = qEnvironmentVariableIntValue("SKYLOOM_KIT_SYSTEM_ID");
    QVERIFY(systemId > 0);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle() && vehicles->activeVehicle()->id() == systemId, 60000);
    _vehicle = vehicles->activeVehicle();

    // The fly view is the first view of a fresh program; its map shows the vehicle once
    // the estimator has a position, at the simulation's home, and follows it.
    QQuickItem* map = _item(QStringLiteral("flyViewMap"));
    QQuickItem* marker = _item(QStringLiteral("vehicleMarker"));
    QVERIFY(map && marker);
    QTRY_VERIFY_WITH_TIMEOUT(marker->isVisible(), 90000);
    QVERIFY2(_vehicle->coordinate().distanceTo(kKitHome) < 50.0, qPrintable(_vehicle->coordinate().toString()));
    QVERIFY(marker->property("coordinate").value<QGeoCoordinate>().distanceTo(_vehicle->coordinate()) < 1.0);
    QTRY_VERIFY_WITH_TIMEOUT(map->property("center").value<QGeoCoordinate>().distanceTo(_vehicle->coordinate()) < 5.0, 10000);

    // The picture: tiles of the loopback service fill the map, the vehicle's icon (red)
    // sits where the map puts the vehicle's position.
    const QRgb tile = QColor(qEnvironmentVariable("SKYLOOM_KIT_TILE_COLOUR")).rgb();
    int tilePixels = 0;
    int iconPixels = 0;
    QImage picture;
    const QRectF mapArea = map->mapRectToScene(QRectF(0, 0, map->width(), map->height()));
    for (int attempt = 0; attempt < 20 && (tilePixels * 2 < mapArea.width() * mapArea.height() || iconPixels < 20); ++attempt) {
        QTest::qWait(500);
        picture = _window->grabWindow();
        QPointF at;
        QVERIFY(QMetaObject::invokeMethod(map, "fromCoordinate", Q_RETURN_ARG(QPointF, at),
                                          Q_ARG(QGeoCoordinate, _vehicle->coordinate()), Q_ARG(bool, false)));
        at = map->mapToScene(at);
        const qreal scale = picture.width() / qreal(_window->width());
        tilePixels = 0;
        iconPixels = 0;
        for (int y = int(mapArea.top()); y < int(mapArea.bottom()); ++y) {
            for (int x = int(mapArea.left()); x < int(mapArea.right()); ++x) {
                const QRgb pixel = picture.pixel(int(x * scale), int(y * scale));
                if ((pixel & 0xffffff) == (tile & 0xffffff)) {
                    ++tilePixels;
                }
                const bool red = qRed(pixel) > 170 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
                if (red && std::hypot(x - at.x(), y - at.y()) < 20) {
                    ++iconPixels;
                }
            }
        }
    }
    _save(picture, QStringLiteral("kitMap_vehicle"));
    QVERIFY2(tilePixels * 2 >= mapArea.width() * mapArea.height(), qPrintable(QString::number(tilePixels)));
    QVERIFY2(iconPixels >= 20, qPrintable(QString::number(iconPixels)));
}

bool KitMapTest::_export(QQuickItem* page, QObject* set, const QString& file, const QString& filter)
{
    _click(QStringLiteral("exportButton"));
    if (!page->property("editing").toBool()) {
        return false;
    }
    // In selection mode a click on the set's entry selects it.
    QQuickItem* entry = nullptr;
    QList<QQuickItem*> pending { page };
    while (!pending.isEmpty() && !entry) {
        QQuickItem* next = pending.takeFirst();
        if (next->objectName() == QLatin1String("offlineMapButton") && next->property("tileSet").value<QObject*>() == set) {
            entry = next;
        }
        pending << next->childItems();
    }
    if (!entry) {
        return false;
    }
    _clickItem(entry);
    if (!QTest::qWaitFor([&]() { return set->property("selected").toBool(); }, 5000)) {
        return false;
    }
    if (!_item(QStringLiteral("confirmButton"))->isEnabled()) {
        return false;
    }
    // The confirmation opens the platform's save dialog, which hands the chosen file and
    // filter to the page; the test hands them over the same way.
    QVariant queued;
    QMetaObject::invokeMethod(page, "exportTo", Q_RETURN_ARG(QVariant, queued),
                              Q_ARG(QVariant, QUrl::fromLocalFile(_out.filePath(file))), Q_ARG(QVariant, filter));
    if (!queued.toBool()) {
        return false;
    }
    QQuickItem* title = _item(QStringLiteral("exportTitle"));
    const QString target = _out.filePath(file);
    return title && QTest::qWaitFor([&]() {
        return title->property("text").toString() == QLatin1String("Tile Set Export Complete!") && QFile::exists(target);
    }, 30000);
}

void KitMapTest::offlineSetDownloadedAndExported()
{
    QVERIFY(_vehicle);
    _showSettingsPage(QStringLiteral("Offline Maps"));
    QTRY_VERIFY(_item(QStringLiteral("offlineMapPage")));
    QQuickItem* page = _item(QStringLiteral("offlineMapPage"));
    QObject* manager = page->property("manager").value<QObject*>();
    QVERIFY(manager);
    // A fresh cache: no set of the operator's yet.
    QVERIFY(!_tileSet(manager, kSetName));

    // A new set around where the fly view's map was: the vehicle's field.
    _click(QStringLiteral("newSetButton"));
    QQuickItem* offlineMap = _item(QStringLiteral("offlineMapView"));
    QTRY_VERIFY(offlineMap->isVisible());
    QTRY_VERIFY2_WITH_TIMEOUT(offlineMap->property("center").value<QGeoCoordinate>().distanceTo(_vehicle->coordinate()) < 50.0,
                              qPrintable(offlineMap->property("center").value<QGeoCoordinate>().toString()), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->property("tileCount").toULongLong() > 0, 10000);
    QQuickItem* name = _item(QStringLiteral("newSetNameField"));
    _clickItem(name);
    QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : kSetName) {
        QTest::keyClick(_window, c.toLatin1());
    }
    QTRY_COMPARE(name->property("text").toString(), kSetName);
    QTest::qWait(1000);
    _save(_window->grabWindow(), QStringLiteral("kitMap_newSet"));
    _click(QStringLiteral("downloadButton"));

    // Downloaded from the loopback tile service until complete.
    QTRY_VERIFY_WITH_TIMEOUT(_tileSet(manager, kSetName), 20000);
    QObject* set = _tileSet(manager, kSetName);
    QTRY_VERIFY_WITH_TIMEOUT(set->property("complete").toBool(), 120000);
    // Tiles the map view had cached already are linked to the set rather than fetched
    // again: the set's total is what the files must hold.
    const quint32 tiles = set->property("totalTileCount").toUInt();
    QVERIFY(tiles > 0);
    QVERIFY(set->property("savedTileCount").toUInt() > 0);
    QTest::qWait(500);
    _save(_window->grabWindow(), QStringLiteral("kitMap_setDownloaded"));

    // Exported from the page in both formats; the driver reads them back.
    QVERIFY(_export(page, set, QStringLiteral("kit-field.mbtiles"), QStringLiteral("MBTiles (*.mbtiles)")));
    _save(_window->grabWindow(), QStringLiteral("kitMap_exported"));
    _closeExportPopup();
    QVERIFY(_export(page, set, QStringLiteral("kit-field.orvtiledb"), QStringLiteral("Orv Tile Sets (*.orvtiledb)")));
    _closeExportPopup();
    QFile count(_out.filePath(QStringLiteral("kit-field.tiles")));
    QVERIFY(count.open(QIODevice::WriteOnly));
    count.write(QByteArray::number(tiles));
}

void KitMapTest::terrainHeightAndMgrs()
{
    QVERIFY(_vehicle);
    // The operator's choice on the General page: coordinates in MGRS.
    _showSettingsPage(QStringLiteral("General"));
    QTRY_VERIFY(_item(QStringLiteral("factEditor_coordinateUnits")));
    QObject* combo = _item(QStringLiteral("factEditor_coordinateUnits"))->property("item").value<QObject*>();
    QVERIFY(combo);
    int mgrs = -1;
    QVERIFY(QMetaObject::invokeMethod(combo, "find", Q_RETURN_ARG(int, mgrs), Q_ARG(QString, QStringLiteral("MGRS"))));
    QVERIFY(mgrs >= 0);
    combo->setProperty("currentIndex", mgrs);
    QVERIFY(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, mgrs)));

    // Back on the fly view the map reads the vehicle's position in MGRS: zone 18T.
    _click(QStringLiteral("viewButton0"));
    QQuickItem* readout = _item(QStringLiteral("positionText"));
    QVERIFY(readout);
    QTRY_VERIFY2_WITH_TIMEOUT(readout->property("text").toString().startsWith(QStringLiteral("18T")),
                              qPrintable(readout->property("text").toString()), 15000);
    // Readable: not under the fly view's video frame.
    QQuickItem* frame = _item(QStringLiteral("videoFrame"));
    QQuickItem* box = _item(QStringLiteral("positionReadout"));
    QVERIFY(frame && box && box->isVisible());
    const QRectF boxArea = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
    QVERIFY2(!frame->isVisible() || !frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height())).intersects(boxArea),
             "the position readout is under the video frame");
    QObject* gps = _vehicle->property("gps").value<QObject*>();
    QVERIFY(gps);
    auto* mgrsFact = gps->property("mgrs").value<QObject*>();
    QVERIFY(mgrsFact);
    QCOMPARE(readout->property("text").toString(), mgrsFact->property("value").toString());

    // The terrain height under the vehicle comes from the loopback terrain service.
    const double height = qEnvironmentVariable("SKYLOOM_KIT_TERRAIN_HEIGHT").toDouble();
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->altitudeTerrain()->rawValue().toDouble(), height, 30000);
    // and reads under the position.
    QQuickItem* terrain = _item(QStringLiteral("terrainText"));
    QVERIFY(terrain);
    QTRY_VERIFY(terrain->isVisible());
    QCOMPARE(terrain->property("text").toString(), QStringLiteral("Terrain %1 m").arg(height, 0, 'f', 1));
    QTest::qWait(500);
    _save(_window->grabWindow(), QStringLiteral("kitMap_mgrs"));
    qInfo() << "MGRS" << readout->property("text").toString() << terrain->property("text").toString();
}

QObject* createKitMapTest()
{
    return new KitMapTest;
}

#include "KitMapTest.moc"
