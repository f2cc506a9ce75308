// The fly view's map of a program that has lost its network, driven from the program's own
// window: a fake vehicle flies over an offline set made while the network was there, then
// over tiles the station cached earlier, then where the station has nothing; the map says
// once that it has no network, draws what the set and the cache hold, works its scale, zoom
// and centre-on-vehicle controls, and fetches what it waited for when the network is back.
//
// OfflineMapDriver.cpp runs this program as the test user in a network namespace with only
// loopback (no route anywhere), on an X server of its own (map views need OpenGL), and
// counts the program's log lines. SKYLOOM_OFFLINE_MAP_DIR is the folder for the pictures;
// SKYLOOM_MAP_SERVICES_URL names the driver's loopback tile service, which stands for the
// map services while the network is there: the test takes it away after making the set
// (the map services are then the real ones, which no route reaches) and gives it back at
// the end. SKYLOOM_OFFLINE_MAP_SET_COLOUR is the colour of the service's tiles.

#include "InProcessTests.h"

#include "FakeVehicle.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvCachedTileSet.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "QmlObjectListModel.h"
#include "QtLocationPlugin/QMLControl/OrvMapEngineManager.h"
#include "Vehicle.h"
#include "../Support/QuickItems.h"

#include <QBuffer>
#include <QDir>
#include <QGeoCoordinate>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QTimer>
#include <QtMath>
#include <QtTest>

#include <cmath>

namespace {

// The offline set's field, the cached area and a place the station has nothing of; far
// enough apart that no tile of one shows at another.
const QGeoCoordinate kSetField(46.5190, 6.5660);
const QGeoCoordinate kCachedArea(46.6100, 6.7200);
const QGeoCoordinate kNothingHere(46.4100, 6.3900);
const QString kSetName = QStringLiteral("Lake field");
const TileSource kMapType(QStringLiteral("Bing"), QStringLiteral("Hybrid"));
// The cached tiles' colour; the service's (and so the set's) comes from the driver.
const QColor kCachedColour(0xf0, 0xa0, 0x40);
constexpr int kZoom = 17;

int tileX(double longitude, int zoom)
{
    return int(std::floor((longitude + 180.0) / 360.0 * std::pow(2.0, zoom)));
}

int tileY(double latitude, int zoom)
{
    const double phi = qDegreesToRadians(latitude);
    return int(std::floor((1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / M_PI) / 2.0 * std::pow(2.0, zoom)));
}

QByteArray colouredTile(const QColor& colour)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(Qt::darkGray);
    painter.drawRect(0, 0, 255, 255);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class OfflineMapTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void offlineSetWithoutNetwork();
    void scaleAndZoom();
    void backToTheVehicle();
    void cachedTiles();
    void waitingTilesComeWithTheNetwork();

private:
    QQuickItem* _item(const QString& name) const;
    void _click(const QString& name);
    void _flyTo(const QGeoCoordinate& place);
    void _sendPosition();
    // The share of the map's pixels in that colour, and the picture it was counted on.
    double _mapShare(const QColor& colour, QImage* picture = nullptr);
    bool _mapFilledWith(const QColor& colour, const QString& pictureName);
    void _save(const QImage& image, const QString& name);
    void _makeOfflineSet();
    void _cacheTilesAround(const QGeoCoordinate& place);

    QQuickWindow* _window = nullptr;
    QQuickItem* _map = nullptr;
    QDir _out;
    QByteArray _services;
    QColor _setColour;
    std::unique_ptr<FakeVehicle> _fake;
    QTimer _positionTimer;
    QGeoCoordinate _position;
    Vehicle* _vehicle = nullptr;
};

void OfflineMapTest::initTestCase()
{
    _out = QDir(qEnvironmentVariable("SKYLOOM_OFFLINE_MAP_DIR"));
    QVERIFY(_out.exists());
    _services = qgetenv("SKYLOOM_MAP_SERVICES_URL");
    QVERIFY(!_services.isEmpty());
    _setColour = QColor(qEnvironmentVariable("SKYLOOM_OFFLINE_MAP_SET_COLOUR"));
    QVERIFY(_setColour.isValid());

    // While the network is there: the operator's offline set, and tiles the station cached.
    QTRY_VERIFY_WITH_TIMEOUT(getOrvMapEngine()->isInternetActive(), 10000);
    _makeOfflineSet();
    _cacheTilesAround(kCachedArea);

    // The network goes: the map services are the real ones again, which nothing reaches.
    qunsetenv("SKYLOOM_MAP_SERVICES_URL");

    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    // The fly view is the first view of a fresh program.
    _map = _item(QStringLiteral("flyViewMap"));
    QVERIFY(_map);

    // A vehicle over the set's field, on the program's auto-connect port.
    _fake = std::make_unique<FakeVehicle>(1, 1);
    QVERIFY(_fake->addUdpTransport(14550) >= 0);
    _fake->startHeartbeats(500);
    _position = kSetField;
    connect(&_positionTimer, &QTimer::timeout, this, &OfflineMapTest::_sendPosition);
    _positionTimer.start(250);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle(), 30000);
    _vehicle = vehicles->activeVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->coordinate().isValid(), 15000);
}

void OfflineMapTest::cleanupTestCase()
{
    _positionTimer.stop();
    if (_fake) {
        _fake->stopHeartbeats();
    }
    _fake.reset();
}

QQuickItem* OfflineMapTest::_item(const QString& name) const
{
    QObject* found = findNamed(_window, name);
    if (!found) {
        found = findNamed(_window->contentItem(), name);
    }
    return qobject_cast<QQuickItem*>(found);
}

void OfflineMapTest::_click(const QString& name)
{
    // Whatever dialog the program showed meanwhile would take the click.
    acceptMessageDialog();
    QTRY_VERIFY2(_item(name), qPrintable(name));
    QQuickItem* item = _item(name);
    QTRY_VERIFY2_WITH_TIMEOUT(item->isVisible() && item->isEnabled(), qPrintable(name), 10000);
    clickItem(_window, item);
    // The pointer leaves the button, whose tool tip would cover the pictures.
    QTest::mouseMove(_window, QPoint(_window->width() / 2, _window->height() - 140));
}

void OfflineMapTest::_sendPosition()
{
    mavlink_message_t m;
    mavlink_msg_global_position_int_pack_chan(1, 1, MAVLINK_COMM_0, &m, 0, qRound(_position.latitude() * 1e7),
                                              qRound(_position.longitude() * 1e7), 450000, 20000, 0, 0, 0, 0);
    _fake->sendMessage(m);
}

void OfflineMapTest::_flyTo(const QGeoCoordinate& place)
{
    _position = place;
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->coordinate().distanceTo(place) < 1.0, 10000);
}

void OfflineMapTest::_save(const QImage& image, const QString& name)
{
    QVERIFY(image.save(_out.filePath(name + QStringLiteral(".png"))));
}

double OfflineMapTest::_mapShare(const QColor& colour, QImage* picture)
{
    const QImage shot = _window->grabWindow();
    const QRectF area = _map->mapRectToScene(QRectF(0, 0, _map->width(), _map->height()));
    const qreal scale = shot.width() / qreal(_window->width());
    qint64 matching = 0;
    qint64 all = 0;
    for (int y = int(area.top()); y < int(area.bottom()); y += 2) {
        for (int x = int(area.left()); x < int(area.right()); x += 2) {
            ++all;
            if ((shot.pixel(int(x * scale), int(y * scale)) & 0xffffff) == (colour.rgb() & 0xffffff)) {
                ++matching;
            }
        }
    }
    if (picture) {
        *picture = shot;
    }
    return all ? double(matching) / all : 0;
}

// At least half the map in the tiles' colour (the panels over the map, the controls, the
// marker and the tile borders take the rest), within 20 s; the picture is saved once no
// more tiles come, either way.
bool OfflineMapTest::_mapFilledWith(const QColor& colour, const QString& pictureName)
{
    QImage picture;
    double share = 0;
    double before = -1;
    for (int attempt = 0; attempt < 40 && (share < 0.5 || share > before + 0.001); ++attempt) {
        QTest::qWait(500);
        before = share;
        share = _mapShare(colour, &picture);
    }
    picture.save(_out.filePath(pictureName + QStringLiteral(".png")));
    qInfo() << pictureName << "share of the map in" << colour.name() << share;
    return share >= 0.5;
}

void OfflineMapTest::_makeOfflineSet()
{
    // As the offline-maps page makes one: the area, the zooms, then the download.
    OrvMapEngineManager* manager = orvApp()->toolbox()->mapEngineManager();
    QVERIFY(manager);
    const QGeoCoordinate north = kSetField.atDistanceAndAzimuth(600, 0);
    const QGeoCoordinate south = kSetField.atDistanceAndAzimuth(600, 180);
    const double west = kSetField.atDistanceAndAzimuth(1000, 270).longitude();
    const double east = kSetField.atDistanceAndAzimuth(1000, 90).longitude();
    manager->updateForCurrentView(QGeoCoordinate(north.latitude(), west), QGeoCoordinate(north.latitude(), east),
                                  QGeoCoordinate(south.latitude(), west), QGeoCoordinate(south.latitude(), east),
                                  kZoom - 1, kZoom + 1, kMapType.providerName, kMapType.viewType);
    manager->startDownload(kSetName, kMapType.providerName, kMapType.viewType);
    const auto findSet = [manager]() -> OrvCachedTileSet* {
        for (int i = 0; i < manager->tileSets()->count(); ++i) {
            auto* candidate = manager->tileSets()->value<OrvCachedTileSet*>(i);
            if (candidate->name() == kSetName) {
                return candidate;
            }
        }
        return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(findSet(), 20000);
    OrvCachedTileSet* set = findSet();
    QTRY_VERIFY_WITH_TIMEOUT(set->complete(), 120000);
    QVERIFY(set->totalTileCount() > 0);
    qInfo() << "offline set" << set->totalTileCount() << "tiles";
}

void OfflineMapTest::_cacheTilesAround(const QGeoCoordinate& place)
{
    // What the map downloaded while the operator looked here earlier: the tiles of the
    // view around the place at the fly view's zoom, in the station's tile cache.
    const QByteArray tile = colouredTile(kCachedColour);
    const int x0 = tileX(place.longitude(), kZoom);
    const int y0 = tileY(place.latitude(), kZoom);
    QString last;
    for (int x = x0 - 5; x <= x0 + 5; ++x) {
        for (int y = y0 - 4; y <= y0 + 4; ++y) {
            QVERIFY(getOrvMapEngine()->cacheTile(kMapType, x, y, kZoom, tile, QStringLiteral("png")));
            last = OrvMapEngine::getTileHash(kMapType, x, y, kZoom);
        }
    }
    // Stored once a fetch of the last one finds it. The worker writes what is left of its
    // batch when it has had nothing to do for a while: the fetches leave it that while.
    bool found = false;
    for (int attempt = 0; attempt < 20 && !found; ++attempt) {
        QTest::qWait(int(OrvCacheWorker::kIdleWaitMsecs) + 500);
        OrvFetchTileTask* fetch = getOrvMapEngine()->createFetchTileTask(last);
        bool answered = false;
        connect(fetch, &OrvFetchTileTask::tileFetched, this, [&](OrvCacheTile* tile) {
            found = answered = true;
            tile->deleteLater();
        });
        connect(fetch, &OrvMapTask::error, this, [&]() { answered = true; });
        QVERIFY(getOrvMapEngine()->addTask(fetch));
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
    }
    QVERIFY(found);
}

void OfflineMapTest::offlineSetWithoutNetwork()
{
    // The map finds out that the network is gone and says so once, over the map.
    QQuickItem* notice = _item(QStringLiteral("mapNoNetworkNotice"));
    QVERIFY(notice);
    QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 30000);
    QVERIFY(!getOrvMapEngine()->isInternetActive());
    QCOMPARE(_item(QStringLiteral("mapNoNetworkText"))->property("text").toString(),
             QStringLiteral("No network: the map shows tiles from the tile cache and the offline maps only."));

    // Over the set's field the map follows the vehicle and draws the set's tiles.
    QTRY_VERIFY_WITH_TIMEOUT(_map->property("center").value<QGeoCoordinate>().distanceTo(kSetField) < 5.0, 15000);
    QCOMPARE(qRound(_map->property("zoomLevel").toDouble()), kZoom);
    QVERIFY(_mapFilledWith(_setColour, QStringLiteral("offlineMap_set")));
    QVERIFY(notice->isVisible());
}

void OfflineMapTest::scaleAndZoom()
{
    QQuickItem* scale = _item(QStringLiteral("mapScale"));
    QVERIFY(scale);
    QTRY_VERIFY(scale->isVisible());
    // The bar's length on the ground over its length on the screen is the map's ground
    // resolution where it stands (Web Mercator: 156543.03 m per pixel at zoom 0 on the
    // equator), and its text names that length.
    const auto checkScale = [&]() {
        const double zoom = _map->property("zoomLevel").toDouble();
        const QPointF at = scale->mapToItem(_map, QPointF(0, scale->height() / 2));
        QGeoCoordinate where;
        QVERIFY(QMetaObject::invokeMethod(_map, "toCoordinate", Q_RETURN_ARG(QGeoCoordinate, where),
                                          Q_ARG(QPointF, at), Q_ARG(bool, false)));
        const double metresPerPixel = 156543.03392 * std::cos(qDegreesToRadians(where.latitude())) / std::pow(2.0, zoom);
        const double barMeters = scale->property("barMeters").toDouble();
        const double barWidth = scale->property("barWidth").toDouble();
        QVERIFY2(barWidth > 0 && barWidth <= 140.5 && barWidth >= 140 * 0.4, qPrintable(QString::number(barWidth)));
        QVERIFY2(std::abs(barMeters / barWidth / metresPerPixel - 1.0) < 0.02,
                 qPrintable(QStringLiteral("%1 m on %2 px at %3 m/px").arg(barMeters).arg(barWidth).arg(metresPerPixel)));
        const QString text = _item(QStringLiteral("mapScaleText"))->property("text").toString();
        const QString expected = barMeters >= 1000 ? QStringLiteral("%1 km").arg(barMeters / 1000)
                                                   : QStringLiteral("%1 m").arg(barMeters);
        QCOMPARE(text, expected);
    };
    checkScale();
    const double before = scale->property("barMeters").toDouble() / scale->property("barWidth").toDouble();

    // One zoom level a click; the scale follows (half the metres per pixel per level).
    _click(QStringLiteral("mapZoomInButton"));
    QTRY_COMPARE(_map->property("zoomLevel").toDouble(), double(kZoom + 1));
    QTRY_VERIFY(std::abs(scale->property("barMeters").toDouble() / scale->property("barWidth").toDouble() / before - 0.5) < 0.02);
    checkScale();
    QTest::qWait(300);
    _save(_window->grabWindow(), QStringLiteral("offlineMap_zoomedIn"));
    _click(QStringLiteral("mapZoomOutButton"));
    _click(QStringLiteral("mapZoomOutButton"));
    QTRY_COMPARE(_map->property("zoomLevel").toDouble(), double(kZoom - 1));
    checkScale();
    // Still over the set, at a zoom it holds.
    QVERIFY(_mapFilledWith(_setColour, QStringLiteral("offlineMap_zoomedOut")));
    _click(QStringLiteral("mapZoomInButton"));
    QTRY_COMPARE(_map->property("zoomLevel").toDouble(), double(kZoom));
}

void OfflineMapTest::backToTheVehicle()
{
    // The operator drags the map away: it no longer follows the vehicle.
    QTRY_VERIFY(_map->property("followVehicle").toBool());
    const QPointF start = _map->mapToScene(QPointF(_map->width() * 0.6, _map->height() * 0.6));
    const QPoint end = (start + QPointF(-240, -160)).toPoint();
    QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, start.toPoint());
    for (int step = 1; step <= 20; ++step) {
        QTest::mouseMove(_window, (start + QPointF(-12 * step, -8 * step)).toPoint(), 15);
    }
    // Held still before letting go: a drag, not a flick.
    QTest::qWait(300);
    QTest::mouseMove(_window, end, 15);
    QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, end, 15);
    QTRY_VERIFY(!_map->property("followVehicle").toBool());
    QTRY_VERIFY(_map->property("center").value<QGeoCoordinate>().distanceTo(_vehicle->coordinate()) > 50.0);
    // The vehicle moves; the map stays where the operator put it.
    const QGeoCoordinate moved = kSetField.atDistanceAndAzimuth(150, 45);
    QTest::qWait(300);
    const QGeoCoordinate left = _map->property("center").value<QGeoCoordinate>();
    _flyTo(moved);
    QTest::qWait(500);
    QVERIFY(_map->property("center").value<QGeoCoordinate>().distanceTo(left) < 1.0);
    _save(_window->grabWindow(), QStringLiteral("offlineMap_movedAway"));

    // Back to the vehicle with a click, and following it again.
    _click(QStringLiteral("mapCenterVehicleButton"));
    QTRY_VERIFY(_map->property("followVehicle").toBool());
    QTRY_VERIFY(_map->property("center").value<QGeoCoordinate>().distanceTo(moved) < 1.0);
    _flyTo(kSetField);
    QTRY_VERIFY(_map->property("center").value<QGeoCoordinate>().distanceTo(kSetField) < 1.0);
}

void OfflineMapTest::cachedTiles()
{
    // Where the station cached tiles earlier, the map draws them from the cache.
    _flyTo(kCachedArea);
    QTRY_VERIFY_WITH_TIMEOUT(_map->property("center").value<QGeoCoordinate>().distanceTo(kCachedArea) < 5.0, 15000);
    QVERIFY(_mapFilledWith(kCachedColour, QStringLiteral("offlineMap_cache")));
    QVERIFY(_item(QStringLiteral("mapNoNetworkNotice"))->isVisible());
}

void OfflineMapTest::waitingTilesComeWithTheNetwork()
{
    // Where the station has nothing the map stays empty while the network is gone.
    _flyTo(kNothingHere);
    QTRY_VERIFY_WITH_TIMEOUT(_map->property("center").value<QGeoCoordinate>().distanceTo(kNothingHere) < 5.0, 15000);
    QTest::qWait(2000);
    QImage empty;
    QVERIFY2(_mapShare(_setColour, &empty) < 0.05, "tiles without a network");
    _save(empty, QStringLiteral("offlineMap_nothing"));

    // The operator closes the notice: it stays closed for this outage.
    _click(QStringLiteral("mapNoNetworkClose"));
    QTRY_VERIFY(!_item(QStringLiteral("mapNoNetworkNotice"))->isVisible());

    // The network is back (the next internet test finds the service again): the tiles
    // the map waited for come without the map moving.
    qputenv("SKYLOOM_MAP_SERVICES_URL", _services);
    QVERIFY(getOrvMapEngine()->addTask(new OrvTestInternetTask()));
    QTRY_VERIFY_WITH_TIMEOUT(getOrvMapEngine()->isInternetActive(), 15000);
    QVERIFY(_mapFilledWith(_setColour, QStringLiteral("offlineMap_networkBack")));
    QVERIFY(!_item(QStringLiteral("mapNoNetworkNotice"))->isVisible());
}

QObject* createOfflineMapTest()
{
    return new OfflineMapTest;
}

#include "OfflineMapTest.moc"
