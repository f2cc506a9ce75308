// Cursor-on-Target in the running program, with the fly view reached from the main
// tool bar: once the exchange is switched on, a loopback peer hears the station and
// the vehicle (a fake vehicle on the program's UDP port 14550, at the position of its
// GLOBAL_POSITION_INT) every second; a hostile event the peer sends shows as a red
// milspec icon on the fly view's map, turns to the stale picture at its stale time
// and leaves the map 300 s later (on the program's own settable clock).
//
// run-window-test.sh starts the program as the test user on an X server of its own, in
// a network namespace of its own; SKYLOOM_PICTURES_DIR is the folder for the pictures.

#include "CoTClock.h"
#include "CoTEntity.h"
#include "CursorOnTargetSettings.h"
#include "FakeVehicle.h"
#include "MapIconManager.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "OrvPositionManager.h"
#include "OrvToolbox.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "SettingsManager.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowPictures.h"

#include <QDir>
#include <QNetworkDatagram>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {
constexpr int kSystemId = 1;
// The map is centred here in flyViewFromTheToolBar and the hostile event carries the same
// position, so its icon falls inside the pictures.
const QGeoCoordinate kHostile(47.41, 8.56);

// Returned by reference, so the slots can both set and advance the time that testClock reports. It
// holds a null QDateTime until hostileEventOnTheMap sets it.
QDateTime& testNow()
{
    static QDateTime now;
    return now;
}
QDateTime testClock()
{
    return testNow();
}

// Binding to port 0 lets the system pick an unused port. The socket closes on return, which frees
// the number for the program to bind as its incoming port.
quint16 freeUdpPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return socket.localPort();
}

// Pixels in an area that are clearly red.
int redPixels(const QImage& picture, const QRect& area)
{
    int red = 0;
    // Clipping keeps pixelColor within the image. An area wholly outside gives an empty rectangle,
    // so the loops don't run and the count is 0.
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); y++) {
        for (int x = inside.left(); x <= inside.right(); x++) {
            const QColor c = picture.pixelColor(x, y);
            // The condition adds 0 or 1. A pixel of (230, 60, 60) counts, while (200, 0, 0)
            // doesn't, as the limits themselves are excluded.
            red += c.red() > 200 && c.green() < 90 && c.blue() < 90;
        }
    }
    return red;
}
} // namespace

// Qt Test runs the slots in the order declared, and each builds on the ones before: the first
// leaves the fly view open, the second sets the ports and switches the exchange on, the third puts
// the hostile icon on the map and the fourth ages it. Reordering them, or running a later one
// alone, breaks them.
class CursorOnTargetMapTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void flyViewFromTheToolBar();
    void peerHearsStationAndVehicle();
    void hostileEventOnTheMap();
    void staleThenGone();

private:
    QQuickItem* _item(const QString& name) const;
    void _click(const QString& name);
    QQuickItem* _cotIcon() const;
    QImage _picture(const QString& name);

    QQuickWindow*                _window = nullptr;
    // Lives past the slot that creates it, so the vehicle stays connected until cleanupTestCase.
    std::unique_ptr<FakeVehicle> _fake;
    QUdpSocket                   _peer;
    // Chosen in peerHearsStationAndVehicle and used as the target port in hostileEventOnTheMap; 0
    // until then.
    quint16                      _incomingPort = 0;
};

// Searches from the window first, then from its content item. The result is null when nothing has
// the name or the object isn't a QQuickItem, so callers can poll it while the view is still
// loading.
QQuickItem* CursorOnTargetMapTest::_item(const QString& name) const
{
    QObject* found = findNamed(_window, name);
    if (!found) {
        found = findNamed(_window->contentItem(), name);
    }
    return qobject_cast<QQuickItem*>(found);
}

void CursorOnTargetMapTest::_click(const QString& name)
{
    // On a timeout the macro records the failure and returns from this helper, so clickItem isn't
    // reached with a null item.
    QTRY_VERIFY2_WITH_TIMEOUT(_item(name) && _item(name)->isVisible(), qPrintable(name), 15000);
    clickItem(_window, _item(name));
}

// The icon's place in the manager's list is also the number in its item name: at index 2 it is
// "mapIcon_2". The place can change as icons come and go, so the item is looked up afresh on each
// call. Null means either no such icon or no item for it yet.
QQuickItem* CursorOnTargetMapTest::_cotIcon() const
{
    MapIconManager* icons = orvApp()->toolbox()->mapIconManager();
    const QList<MapIcon*> list = icons->iconList();
    for (int i = 0; i < list.size(); i++) {
        if (list[i]->id() == QLatin1String("HOSTILE-1")) {
            return _item(QStringLiteral("mapIcon_%1").arg(i));
        }
    }
    return nullptr;
}

QImage CursorOnTargetMapTest::_picture(const QString& name)
{
    // Keeps the event loop running so that pending changes are drawn before the grab.
    QTest::qWait(300);
    return takePicture(_window->contentItem(), QStringLiteral("cot_%1.png").arg(name));
}

void CursorOnTargetMapTest::initTestCase()
{
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
}

void CursorOnTargetMapTest::cleanupTestCase()
{
    CoTClock::setSource(nullptr);
    _fake.reset();
}

void CursorOnTargetMapTest::flyViewFromTheToolBar()
{
    // Going to the plan view first means the fly view has to be reached by a real switch, not just
    // found already open.
    _click(QStringLiteral("viewButton1"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("planView")) && _item(QStringLiteral("planView"))->isVisible(), 15000);
    _click(QStringLiteral("viewButton0"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("flyViewMap")) && _item(QStringLiteral("flyViewMap"))->isVisible(), 15000);
    QQuickItem* map = _item(QStringLiteral("flyViewMap"));
    map->setProperty("zoomLevel", 13.0);
    map->setProperty("center", QVariant::fromValue(kHostile));
    QVERIFY(_item(QStringLiteral("mapIcons")));
}

void CursorOnTargetMapTest::peerHearsStationAndVehicle()
{
    _fake = std::make_unique<FakeVehicle>(kSystemId, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    QVERIFY(_fake->addUdpTransport(14550) >= 0);
    _fake->startTelemetry(50);
    QTRY_VERIFY_WITH_TIMEOUT(orvApp()->toolbox()->multiVehicleManager()->getVehicleById(kSystemId), 30000);
    // The station's position from the program's simulated source.
    OrvPositionManager* position = orvApp()->toolbox()->positionManager();
    // The loop below compares the station's reports with this position, so it must be valid before
    // the exchange starts.
    position->setPositionSource(OrvPositionManager::SimulatedSource);
    QTRY_VERIFY_WITH_TIMEOUT(position->gcsPosition().isValid(), 10000);

    // Bound before the settings are written, because the destination port is the number the system
    // gives this socket.
    QVERIFY(_peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    _incomingPort = freeUdpPort();
    CursorOnTargetSettings* cot = orvApp()->toolbox()->settingsManager()->cursorOnTargetSettings();
    cot->cursorOnTargetDestinationAddress()->setRawValue(QStringLiteral("127.0.0.1"));
    cot->cursorOnTargetDestinationPort()->setRawValue(_peer.localPort());
    cot->cursorOnTargetIncomingPort()->setRawValue(_incomingPort);
    cot->enableCursorOnTargetOnStartup()->setRawValue(true);
    // Set last, so the addresses and ports are already in place when the exchange is switched on.
    cot->enableCursorOnTarget()->setRawValue(true);

    // Three seconds of what the peer hears.
    QList<QDateTime> stationTimes;
    QList<QDateTime> vehicleTimes;
    QGeoCoordinate vehicleAt;
    QElapsedTimer elapsed;
    elapsed.start();
    // With one report a second, 3200 ms has room for three even if the first comes only after a
    // full second.
    while (elapsed.elapsed() < 3200) {
        if (!_peer.hasPendingDatagrams()) {
            // The program runs in this same process, so this wait also gives its timers and
            // sockets the chance to run. A blocking sleep would stop the sending.
            QTest::qWait(20);
            continue;
        }
        const QByteArray data = _peer.receiveDatagram().data();
        // The caller owns the parsed entity. Null means the datagram couldn't be parsed, and the
        // check below then shows its first 200 bytes.
        std::unique_ptr<CoTEntity> heard(CoTEntity::fromDatagram(data));
        QVERIFY2(heard, data.left(200).constData());
        if (heard->id() == QLatin1String("Skyloom")) {
            stationTimes << QDateTime::currentDateTimeUtc();
            QVERIFY(heard->location().distanceTo(position->gcsPosition()) < 50);
        } else if (heard->type() == QLatin1String("a-f-A-M-H-Q")) {
            vehicleTimes << QDateTime::currentDateTimeUtc();
            vehicleAt = heard->location();
            // Checked on the raw bytes, so the order of the attributes counts too. The uid must
            // equal the station's own id, which ties the vehicle to it.
            QVERIFY(data.contains("<link relation=\"p-p\" type=\"a-f-G-E\" uid=\"Skyloom\"/>"));
        }
    }
    QVERIFY2(stationTimes.size() >= 3, qPrintable(QString::number(stationTimes.size())));
    // Three reports a second apart span about 2000 ms, which leaves the 1500 ms limit below some
    // slack for timer jitter.
    QVERIFY2(vehicleTimes.size() >= 3, qPrintable(QString::number(vehicleTimes.size())));
    // Once a second, not in a burst.
    QVERIFY(vehicleTimes.first().msecsTo(vehicleTimes.last()) >= 1500);
    // Where the fake vehicle says it is (47.3977420 N 8.5455940 E, moving a little).
    QVERIFY2(qAbs(vehicleAt.latitude() - 47.397742) < 0.001 && qAbs(vehicleAt.longitude() - 8.545594) < 0.001,
             qPrintable(vehicleAt.toString()));
}

void CursorOnTargetMapTest::hostileEventOnTheMap()
{
    // Set before the source is installed, so the program doesn't read a null time. From here its
    // clock stands still until staleThenGone moves it.
    testNow() = QDateTime::currentDateTimeUtc();
    CoTClock::setSource(&testClock);
    const QString format = QStringLiteral("yyyy-MM-ddThh:mm:ss.zzzZ");
    // The first arg call fills %1, used for both time and start, and %2, which is 60 s later. The
    // next two write the coordinates with six decimals, such as 47.410000.
    const QByteArray hostile = QStringLiteral("<?xml version=\"1.0\"?><event version=\"2.0\" uid=\"HOSTILE-1\" type=\"a-h-G-U-C\" "
                                              "time=\"%1\" start=\"%1\" stale=\"%2\" how=\"h-e\"><detail><contact callsign=\"Bandit\"/>"
                                              "</detail><point lat=\"%3\" lon=\"%4\" hae=\"410\" ce=\"10\" le=\"10\"/></event>")
                                   .arg(testNow().toString(format), testNow().addSecs(60).toString(format))
                                   .arg(kHostile.latitude(), 0, 'f', 6)
                                   .arg(kHostile.longitude(), 0, 'f', 6)
                                   .toUtf8();
    QUdpSocket sender;
    sender.writeDatagram(hostile, QHostAddress::LocalHost, _incomingPort);
    QTRY_VERIFY_WITH_TIMEOUT(_cotIcon(), 5000);
    QQuickItem* item = _cotIcon();
    QQuickItem* picture = qobject_cast<QQuickItem*>(findNamed(item, QStringLiteral("mapIconPicture")));
    QVERIFY(picture);
    // The red pixels are counted further down, so the image must have finished loading first.
    QTRY_COMPARE(picture->property("status").toInt(), 1); // Image.Ready
    // Only the "h" and "G" of the type a-h-G-U-C show up in the file name.
    QVERIFY(picture->property("source").toUrl().toString().endsWith(QStringLiteral("/milspec/active/h-G.png")));
    // The label shows the callsign from the event's detail, not its uid.
    QCOMPARE(qobject_cast<QQuickItem*>(findNamed(item, QStringLiteral("mapIconName")))->property("text").toString(),
             QStringLiteral("Bandit"));
    const QImage shot = _picture(QStringLiteral("hostile"));
    // The grab can have more pixels than the window has units: 2560 across a 1280 window gives
    // 2.0, and an icon at (600, 400) is then looked for at (1200, 800). qMax avoids dividing by
    // zero.
    const qreal ratio = shot.width() / qMax(1.0, qreal(_window->width()));
    const QRect area = picture->mapRectToScene(QRectF(0, 0, picture->width(), picture->height())).toAlignedRect();
    QVERIFY2(redPixels(shot, QRect(area.topLeft() * ratio, area.size() * ratio)) > 100, "no red milspec icon drawn");
}

void CursorOnTargetMapTest::staleThenGone()
{
    // At its stale time the picture turns to the stale one...
    testNow() = testNow().addSecs(61);
    // The icon is found anew on each try, so the check holds even if its item is replaced when the
    // picture changes.
    QTRY_VERIFY_WITH_TIMEOUT(_cotIcon() && qobject_cast<QQuickItem*>(findNamed(_cotIcon(), QStringLiteral("mapIconPicture")))
                                               ->property("source").toUrl().toString().endsWith(QStringLiteral("/milspec/stale/h-G.png")),
                             5000);
    const QImage shot = _picture(QStringLiteral("stale"));
    QQuickItem* picture = qobject_cast<QQuickItem*>(findNamed(_cotIcon(), QStringLiteral("mapIconPicture")));
    const qreal ratio = shot.width() / qMax(1.0, qreal(_window->width()));
    const QRect area = picture->mapRectToScene(QRectF(0, 0, picture->width(), picture->height())).toAlignedRect();
    // The same count that had to exceed 100 for the active picture must now be exactly zero.
    QCOMPARE(redPixels(shot, QRect(area.topLeft() * ratio, area.size() * ratio)), 0);
    // ...and 300 s later it leaves the map.
    testNow() = testNow().addSecs(300);
    // The clock is now 61 + 300 = 361 s past the event's start, one second beyond its stale time
    // of 60 s plus the 300 s it is kept.
    QTRY_VERIFY_WITH_TIMEOUT(!_cotIcon(), 5000);
    _picture(QStringLiteral("gone"));
}

int main(int argc, char* argv[])
{
    // Registered before the application starts, so the map plugin is there when the views load.
    registerOrvGeoServicePlugin();
    // The application gets only the program name, while Qt Test gets the full command line, so
    // test options don't reach the application's own parsing.
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        // Created inside the callback, so its socket and fake vehicle exist only while the
        // application does.
        CursorOnTargetMapTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "CursorOnTargetMapTest.moc"
