// The custom imagery laid over the base map, in the running program: the map services
// are a loopback tile service of this test that serves plain tiles of one colour; a
// folder of tiles of another colour stands for the operator's custom imagery. The
// operator names the folder and switches the overlay on from Settings, Maps & Terrain;
// the fly view's and the plan view's maps, reached from the main tool bar, then show the
// folder's tiles over the service's, at the chosen opacity, and only the service's
// tiles while the overlay is off.
//
// run-window-test.sh starts the program as the test user on an X server of its own (map
// views need OpenGL), in a network namespace of its own; SKYLOOM_PICTURES_DIR is the
// folder for the pictures.

#include "FlightMapSettings.h"
#include "ImageBytes.h"
#include "LoopbackHttpServer.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "SettingsFact.h"
#include "SettingsManager.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"

#include <QDir>
#include <QGeoCoordinate>
#include <QImage>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {
// The service's tiles and the custom folder's tiles.
const QColor kBaseColour(40, 60, 200);
const QColor kCustomColour(220, 30, 30);
// Where the maps are looked at, at a whole zoom level the folder holds.
const QGeoCoordinate kCentre(47.3977, 8.5456);
constexpr int kZoom = 14;

// The XYZ tile number of a point (x from the west edge, y from the north edge).
QPoint tileOf(const QGeoCoordinate& point, int zoom)
{
    const double n = std::pow(2.0, zoom);
    const double latitude = point.latitude() * M_PI / 180.0;
    const int x = int(std::floor((point.longitude() + 180.0) / 360.0 * n));
    const int y = int(std::floor((1.0 - std::log(std::tan(latitude) + 1.0 / std::cos(latitude)) / M_PI) / 2.0 * n));
    return QPoint(x, y);
}

QColor blended(const QColor& over, const QColor& under, double opacity)
{
    return QColor(qRound(over.red() * opacity + under.red() * (1 - opacity)),
                  qRound(over.green() * opacity + under.green() * (1 - opacity)),
                  qRound(over.blue() * opacity + under.blue() * (1 - opacity)));
}
} // namespace

class CustomMapOverlayWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void overlaySwitchedOnFromTheSettingsPage();
    void customTilesOverTheMaps_data();
    void customTilesOverTheMaps();
    void seaMarksGiveWayToTheOverlay_data() { customTilesOverTheMaps_data(); }
    void seaMarksGiveWayToTheOverlay();

private:
    QQuickItem* _item(const QString& name) const;
    void _acceptMessages();
    void _clickItem(QQuickItem* item);
    void _click(const QString& name);
    void _showSettingsPage(const QString& title);
    bool _mapShows(QQuickItem* map, const QColor& colour) const;
    void _picture(const QString& name);

    QQuickWindow* _window = nullptr;
    std::unique_ptr<LoopbackHttpServer> _service;
    QTemporaryDir _tiles;
    FlightMapSettings* _settings = nullptr;
};

QQuickItem* CustomMapOverlayWindowTest::_item(const QString& name) const
{
    QObject* found = findNamed(_window, name);
    if (!found) {
        found = findNamed(_window->contentItem(), name);
    }
    return qobject_cast<QQuickItem*>(found);
}

void CustomMapOverlayWindowTest::_acceptMessages()
{
    QObject* dialog = _window->findChild<QObject*>(QStringLiteral("messageDialog"));
    for (int i = 0; dialog && i < 20 && _window->property("messageDialogOpen").toBool(); i++) {
        qInfo() << "Closing the program's message:" << _window->property("messageDialogText").toString();
        QMetaObject::invokeMethod(dialog, "accept");
        QTest::qWait(100);
    }
}

void CustomMapOverlayWindowTest::_clickItem(QQuickItem* item)
{
    _acceptMessages();
    QTRY_VERIFY_WITH_TIMEOUT(item->isVisible() && item->isEnabled(), 10000);
    QVERIFY(waitUntilPlaced(item));
    clickItemInView(_window, item);
}

void CustomMapOverlayWindowTest::_click(const QString& name)
{
    QTRY_VERIFY2_WITH_TIMEOUT(_item(name), qPrintable(name), 10000);
    _clickItem(_item(name));
}

void CustomMapOverlayWindowTest::_showSettingsPage(const QString& title)
{
    _click(QStringLiteral("viewButton3"));
    const auto entry = [this, &title]() -> QQuickItem* {
        for (int i = 0; _item(QStringLiteral("settingsPage%1").arg(i)); ++i) {
            QQuickItem* candidate = _item(QStringLiteral("settingsPage%1").arg(i));
            // The entry's text doubles an "&" (a button's mark of a shortcut key).
            if (candidate->property("text").toString().replace(QStringLiteral("&&"), QStringLiteral("&")) == title) {
                return candidate;
            }
        }
        return nullptr;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(entry(), qPrintable(title), 30000);
    _clickItem(entry());
}

// True when most of a patch above the middle of the map (clear of the notices the views
// show at their middle) is drawn in that colour.
bool CustomMapOverlayWindowTest::_mapShows(QQuickItem* map, const QColor& colour) const
{
    const QImage picture = _window->grabWindow();
    const QPointF middle = map->mapToScene(QPointF(map->width() / 2, map->height() * 0.3)) * _window->devicePixelRatio();
    int matching = 0;
    int all = 0;
    for (int dy = -20; dy < 20; dy += 2) {
        for (int dx = -20; dx < 20; dx += 2) {
            const QColor seen = picture.pixelColor(qRound(middle.x()) + dx, qRound(middle.y()) + dy);
            ++all;
            if (std::abs(seen.red() - colour.red()) <= 12 && std::abs(seen.green() - colour.green()) <= 12
                && std::abs(seen.blue() - colour.blue()) <= 12) {
                ++matching;
            }
        }
    }
    return matching * 2 > all;
}

void CustomMapOverlayWindowTest::_picture(const QString& name)
{
    const QString dir = qEnvironmentVariable("SKYLOOM_PICTURES_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        _window->grabWindow().save(QDir(dir).filePath(QStringLiteral("customMapOverlay_%1.png").arg(name)));
    }
}

void CustomMapOverlayWindowTest::initTestCase()
{
    QVERIFY(_tiles.isValid());
    // The custom folder: the tiles around the centre, in the zoom/x/y.png layout.
    QImage custom(256, 256, QImage::Format_RGB32);
    custom.fill(kCustomColour);
    const QPoint middle = tileOf(kCentre, kZoom);
    for (int x = middle.x() - 3; x <= middle.x() + 3; ++x) {
        const QString column = QStringLiteral("%1/%2/%3").arg(_tiles.path()).arg(kZoom).arg(x);
        QVERIFY(QDir().mkpath(column));
        for (int y = middle.y() - 3; y <= middle.y() + 3; ++y) {
            QVERIFY(custom.save(QStringLiteral("%1/%2.png").arg(column).arg(y)));
        }
    }
    // The service: every tile plain, in the base colour.
    _service = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request&) {
        QImage image(256, 256, QImage::Format_RGB32);
        image.fill(kBaseColour);
        LoopbackHttpServer::Response response;
        response.body = pngBytes(image);
        return response;
    });
    QVERIFY(_service->isListening());
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_service->port()).toUtf8());
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _settings = orvApp()->toolbox()->settingsManager()->flightMapSettings();
    QVERIFY(_settings);
    QTRY_VERIFY_WITH_TIMEOUT(getOrvMapEngine()->isInternetActive(), 15000);
}

// The folder and the overlay switch are on the Maps & Terrain page; the opacity slider
// is usable only while the overlay is on.
void CustomMapOverlayWindowTest::overlaySwitchedOnFromTheSettingsPage()
{
    QCOMPARE(_settings->overlayCustomMap()->rawValue().toBool(), false);
    QCOMPARE(_settings->customTileOpacity()->rawValue().toDouble(), 0.6);
    _showSettingsPage(QStringLiteral("Maps & Terrain"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("mapSettingsPage")) && _item(QStringLiteral("mapSettingsPage"))->isVisible(), 30000);

    QQuickItem* path = _item(QStringLiteral("customImageryPathField"));
    QVERIFY(path);
    bringItemIntoView(_window, path);
    typeIntoField(_window, textFieldOf(path), _tiles.path());
    QTRY_COMPARE(_settings->offlineTilePath()->rawValue().toString(), _tiles.path());

    QQuickItem* slider = _item(QStringLiteral("customTileOpacitySlider"));
    QVERIFY(slider);
    QCOMPARE(slider->property("value").toDouble(), 0.6);
    QVERIFY(!slider->isEnabled());
    _click(QStringLiteral("overlayCustomMapCheck"));
    QTRY_COMPARE(_settings->overlayCustomMap()->rawValue().toBool(), true);
    QTRY_VERIFY(slider->isEnabled());
    _picture(QStringLiteral("settings"));

    // Dragged to its right end: the tiles are drawn opaque.
    bringItemIntoView(_window, slider);
    QVERIFY(slideItem(_window, slider, 1.0));
    QTRY_COMPARE(_settings->customTileOpacity()->rawValue().toDouble(), 1.0);
    // Back to the usual opacity for the maps' checks.
    _settings->customTileOpacity()->setRawValue(0.6);
    QTRY_COMPARE(slider->property("value").toDouble(), 0.6);
}

void CustomMapOverlayWindowTest::customTilesOverTheMaps_data()
{
    QTest::addColumn<QString>("viewButton");
    QTest::addColumn<QString>("mapName");
    QTest::newRow("fly view") << QStringLiteral("viewButton0") << QStringLiteral("flyViewMap");
    QTest::newRow("plan view") << QStringLiteral("viewButton1") << QStringLiteral("planMap");
}

// Off, the map shows the service's tiles alone and has no overlay; on, the folder's
// tiles lie over them at the chosen opacity; off again, they are gone.
void CustomMapOverlayWindowTest::customTilesOverTheMaps()
{
    QFETCH(QString, viewButton);
    QFETCH(QString, mapName);
    _settings->offlineTilePath()->setRawValue(_tiles.path());
    _settings->overlayCustomMap()->setRawValue(false);
    _settings->customTileOpacity()->setRawValue(0.6);

    _click(viewButton);
    QQuickItem* map = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((map = _item(mapName)) != nullptr && map->isVisible(), 30000);
    map->setProperty("zoomLevel", double(kZoom));
    map->setProperty("center", QVariant::fromValue(kCentre));
    QTRY_VERIFY_WITH_TIMEOUT(map->property("center").value<QGeoCoordinate>().distanceTo(kCentre) < 1.0, 10000);

    // The service's tiles are asked for and drawn.
    QTRY_VERIFY_WITH_TIMEOUT(!_service->requests.isEmpty(), 20000);
    QVERIFY(!findNamed(map, QStringLiteral("customMapOverlay")));
    const auto keepPicture = qScopeGuard([this, mapName]() { _picture(mapName + QStringLiteral("_off")); });
    QTRY_VERIFY2_WITH_TIMEOUT(_mapShows(map, kBaseColour), "the service's tiles are not drawn", 20000);

    // On: a map of the custom tiles over the base map, following it.
    _settings->overlayCustomMap()->setRawValue(true);
    QObject* overlay = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((overlay = findNamed(map, QStringLiteral("customMapOverlay"))) != nullptr, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(overlay->property("activeMapType").value<QObject*>()->property("name").toString(),
                              QStringLiteral("Custom Imagery"), 10000);
    QTRY_COMPARE(overlay->property("zoomLevel").toDouble(), double(kZoom));
    QTRY_VERIFY2_WITH_TIMEOUT(_mapShows(map, blended(kCustomColour, kBaseColour, 0.6)), "the custom tiles are not drawn at 0.6", 20000);
    _picture(mapName + QStringLiteral("_on"));

    // The opacity follows the setting.
    _settings->customTileOpacity()->setRawValue(1.0);
    QTRY_VERIFY2_WITH_TIMEOUT(_mapShows(map, kCustomColour), "the custom tiles are not drawn opaque", 20000);
    _settings->customTileOpacity()->setRawValue(0.3);
    QTRY_VERIFY2_WITH_TIMEOUT(_mapShows(map, blended(kCustomColour, kBaseColour, 0.3)), "the custom tiles are not drawn at 0.3", 20000);

    // Off again: the overlay is gone and the service's tiles show alone.
    _settings->overlayCustomMap()->setRawValue(false);
    QTRY_VERIFY_WITH_TIMEOUT(!findNamed(map, QStringLiteral("customMapOverlay")), 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(_mapShows(map, kBaseColour), "the custom tiles are still drawn", 20000);
}

// With the OpenSeaMap base map the sea marks lie over it, except while the custom
// imagery is shown: then the overlay alone lies over the base map, and the marks come
// back when it is switched off.
void CustomMapOverlayWindowTest::seaMarksGiveWayToTheOverlay()
{
    QFETCH(QString, viewButton);
    QFETCH(QString, mapName);
    FlightMapSettings* mapSettings = _settings;
    const QVariant provider = mapSettings->mapProvider()->rawValue();
    const QVariant type = mapSettings->mapType()->rawValue();
    const auto restore = qScopeGuard([this, mapSettings, provider, type]() {
        _settings->overlayCustomMap()->setRawValue(false);
        mapSettings->mapProvider()->setRawValue(provider);
        mapSettings->mapType()->setRawValue(type);
    });
    _settings->offlineTilePath()->setRawValue(_tiles.path());
    _settings->overlayCustomMap()->setRawValue(false);
    mapSettings->mapProvider()->setRawValue(QStringLiteral("OpenSeaMap"));
    mapSettings->mapType()->setRawValue(QStringLiteral("Street"));

    _click(viewButton);
    QQuickItem* map = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((map = _item(mapName)) != nullptr && map->isVisible(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(findNamed(map, QStringLiteral("seaMarksMap")), 10000);
    QVERIFY(!findNamed(map, QStringLiteral("customMapOverlay")));

    _settings->overlayCustomMap()->setRawValue(true);
    QTRY_VERIFY_WITH_TIMEOUT(findNamed(map, QStringLiteral("customMapOverlay")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!findNamed(map, QStringLiteral("seaMarksMap")), 10000);

    _settings->overlayCustomMap()->setRawValue(false);
    QTRY_VERIFY_WITH_TIMEOUT(!findNamed(map, QStringLiteral("customMapOverlay")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(findNamed(map, QStringLiteral("seaMarksMap")), 10000);
}

int main(int argc, char** argv)
{
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        CustomMapOverlayWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "CustomMapOverlayWindowTest.moc"
