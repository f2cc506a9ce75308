// AR markers in the running program, from the fly view reached by the main tool bar: the
// marker menu's Hostile button and a click on the map place a marker at the loopback
// terrain service's height; it shows on the map with its red symbol; the menu's edit
// mode renames it, changes its affiliation and saves; a deletion given up with Cancel
// keeps the marker, a saved one removes it; and while the Cursor-on-Target exchange is
// on (with a fake vehicle on the program's UDP port 14550) a loopback peer hears the
// marker every second under its new name, and a hostile event it sends joins the marker
// list as a network marker.
//
// run-window-test.sh starts the program as the test user on an X server of its own, in
// a network namespace of its own; SKYLOOM_PICTURES_DIR is the folder for the pictures.

#include "ArMarkerController.h"
#include "CoTEntity.h"
#include "CursorOnTargetSettings.h"
#include "CustomPlugin.h"
#include "FakeVehicle.h"
#include "LoopbackHttpServer.h"
#include "MapServiceAnswers.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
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
constexpr double kTerrainHeight = 432.5;
const QGeoCoordinate kCentre(47.3977, 8.5456);

int redPixels(const QImage& picture, const QRect& area)
{
    int red = 0;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); y++) {
        for (int x = inside.left(); x <= inside.right(); x++) {
            const QColor pixel = picture.pixelColor(x, y);
            if (pixel.red() > 180 && pixel.green() < 110 && pixel.blue() < 110) {
                red++;
            }
        }
    }
    return red;
}

quint16 freeUdpPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return socket.localPort();
}
} // namespace

class ArMarkersWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void markerMenuFromTheFlyView();
    void mapClickPlacesAMarkerOnTheTerrain();
    void editRenamesAndChangesAffiliation();
    void cancelledDeletionKeepsTheMarker();
    void cotPeerHearsTheMarker();
    void savedDeletionRemovesTheMarker();

private:
    QQuickItem* _item(const QString& name) const
    {
        QObject* found = findNamed(_window, name);
        return qobject_cast<QQuickItem*>(found ? found : findNamed(_window->contentItem(), name));
    }
    void _click(const QString& name)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(_item(name) && _item(name)->isVisible() && _item(name)->isEnabled(), qPrintable(name), 15000);
        clickItem(_window, _item(name));
    }
    QImage _picture(const QString& name);
    ArMarkerController* _controller() const
    {
        auto* plugin = qobject_cast<CustomPlugin*>(orvApp()->toolbox()->corePlugin());
        return plugin ? plugin->arMarkerController() : nullptr;
    }
    ArMarkerModel* _model() const { return _controller() ? _controller()->getModel() : nullptr; }
    QString _name(int row) const { return _model()->data(_model()->getIndex(row), ArMarkerModel::NameRole).toString(); }

    QQuickWindow* _window = nullptr;
    std::unique_ptr<LoopbackHttpServer> _services;
    std::unique_ptr<FakeVehicle> _fake;
    QUdpSocket _peer;
    QGeoCoordinate _clicked;
};

QImage ArMarkersWindowTest::_picture(const QString& name)
{
    QTest::qWait(300);
    return takePicture(_window->contentItem(), QStringLiteral("arMarkers_%1.png").arg(name));
}

void ArMarkersWindowTest::initTestCase()
{
    // Map tiles and terrain from a loopback service: flat ground at kTerrainHeight.
    _services = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        response.body = request.path.startsWith("/api/v1/carpet") ? MapServiceAnswers::flatCarpet(request.path, kTerrainHeight)
                                                                  : MapServiceAnswers::labelledTile(request.path, QColor(0xe0, 0xe8, 0xd0));
        return response;
    });
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_services->port()).toUtf8());
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
}

void ArMarkersWindowTest::cleanupTestCase()
{
    _fake.reset();
    _services.reset();
}

void ArMarkersWindowTest::markerMenuFromTheFlyView()
{
    _click(QStringLiteral("viewButton1"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("planView")) && _item(QStringLiteral("planView"))->isVisible(), 15000);
    _click(QStringLiteral("viewButton0"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("flyViewMap")) && _item(QStringLiteral("flyViewMap"))->isVisible(), 15000);
    QQuickItem* map = _item(QStringLiteral("flyViewMap"));
    map->setProperty("followVehicle", false);
    map->setProperty("zoomLevel", 16.0);
    map->setProperty("center", QVariant::fromValue(kCentre));
    QVERIFY(_controller());
    QCOMPARE(_model()->rowCount(), 0);

    _click(QStringLiteral("arMarkerButton"));
    QTRY_VERIFY(_item(QStringLiteral("arMarkerPanel"))->isVisible());
    _click(QStringLiteral("arMarkerPlace_Hostile"));
    QCOMPARE(int(_controller()->getAffiliationType()), int(OrvaneQmlGlobal::Hostile));
    QTRY_VERIFY(_item(QStringLiteral("arMarkerPlaceArea"))->isVisible());
    QCOMPARE(_item(QStringLiteral("arMarkerPlaceHint"))->property("text").toString(),
             QStringLiteral("Click the map or the video to place a Hostile marker."));
}

void ArMarkersWindowTest::mapClickPlacesAMarkerOnTheTerrain()
{
    QQuickItem* map = _item(QStringLiteral("flyViewMap"));
    const QPointF inMap(map->width() * 0.6, map->height() * 0.35);
    QMetaObject::invokeMethod(map, "toCoordinate", Q_RETURN_ARG(QGeoCoordinate, _clicked), Q_ARG(QPointF, inMap),
                              Q_ARG(bool, false));
    QVERIFY(_clicked.isValid());
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, map->mapToScene(inMap).toPoint());
    QTRY_COMPARE(_model()->rowCount(), 1);
    QCOMPARE(_name(0), QStringLiteral("SKL Marker 1"));
    const auto placed = [this]() { return _model()->data(_model()->getIndex(0), ArMarkerModel::PositionRole).value<QGeoCoordinate>(); };
    QVERIFY2(placed().distanceTo(_clicked) < 2.0, qPrintable(placed().toString()));
    // The height of the ground there, from the terrain service.
    QTRY_COMPARE_WITH_TIMEOUT(placed().altitude(), kTerrainHeight, 10000);

    // Shown on the map: its name, and the red symbol of a hostile marker.
    QTRY_VERIFY(_item(QStringLiteral("arMarkerMapItem_0")) && _item(QStringLiteral("arMarkerMapItem_0"))->isVisible());
    QQuickItem* item = _item(QStringLiteral("arMarkerMapItem_0"));
    QCOMPARE(qobject_cast<QQuickItem*>(findNamed(item, QStringLiteral("arMarkerMapName")))->property("text").toString(),
             QStringLiteral("SKL Marker 1"));
    const QImage shot = _picture(QStringLiteral("placed"));
    const qreal ratio = shot.width() / qMax(1.0, qreal(_window->width()));
    const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    QVERIFY2(redPixels(shot, QRect(area.topLeft() * ratio, area.size() * ratio)) > 50, "no red marker symbol drawn");

    // Placing ends when the operator picks the same affiliation again.
    _click(QStringLiteral("arMarkerPlace_Hostile"));
    QCOMPARE(int(_controller()->getAffiliationType()), int(OrvaneQmlGlobal::None));
    QTRY_VERIFY(!_item(QStringLiteral("arMarkerPlaceArea"))->isVisible());
}

void ArMarkersWindowTest::editRenamesAndChangesAffiliation()
{
    _click(QStringLiteral("arMarkerEditButton"));
    QTRY_VERIFY(_item(QStringLiteral("arMarkerNameField_0")) && _item(QStringLiteral("arMarkerNameField_0"))->isVisible());
    typeIntoField(_window, _item(QStringLiteral("arMarkerNameField_0")), QStringLiteral("Ridge 7"));
    chooseInCombo(_window, _item(QStringLiteral("arMarkerAffiliation_0")), QStringLiteral("Neutral"));
    // Only the edit buffer has changed so far.
    QCOMPARE(_name(0), QStringLiteral("SKL Marker 1"));
    _click(QStringLiteral("arMarkerSaveButton"));
    QTRY_COMPARE(_name(0), QStringLiteral("Ridge 7"));
    QCOMPARE(_model()->data(_model()->getIndex(0), ArMarkerModel::IconRole).toString(), QStringLiteral("/milspec/active/n-G.png"));
    QTRY_VERIFY(_item(QStringLiteral("arMarkerListName_0")) && _item(QStringLiteral("arMarkerListName_0"))->isVisible());
    QTRY_COMPARE(qobject_cast<QQuickItem*>(findNamed(_item(QStringLiteral("arMarkerMapItem_0")), QStringLiteral("arMarkerMapName")))
                     ->property("text").toString(),
                 QStringLiteral("Ridge 7"));
    _picture(QStringLiteral("edited"));
}

void ArMarkersWindowTest::cancelledDeletionKeepsTheMarker()
{
    _click(QStringLiteral("arMarkerEditButton"));
    _click(QStringLiteral("arMarkerSelect_0"));
    _click(QStringLiteral("arMarkerDeleteButton"));
    QTRY_COMPARE(_controller()->getBuffer()->rowCount(), 0);
    _click(QStringLiteral("arMarkerEditButton"));      // Cancel
    QCOMPARE(_model()->rowCount(), 1);
    // A later edit that is saved does not carry the deletion given up before.
    _click(QStringLiteral("arMarkerEditButton"));
    QTRY_VERIFY(_item(QStringLiteral("arMarkerSaveButton"))->isVisible());
    _click(QStringLiteral("arMarkerSaveButton"));
    QTest::qWait(200);
    QCOMPARE(_model()->rowCount(), 1);
    QCOMPARE(_name(0), QStringLiteral("Ridge 7"));
}

void ArMarkersWindowTest::cotPeerHearsTheMarker()
{
    _fake = std::make_unique<FakeVehicle>(1, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    QVERIFY(_fake->addUdpTransport(14550) >= 0);
    _fake->startTelemetry(30);
    QTRY_VERIFY_WITH_TIMEOUT(orvApp()->toolbox()->multiVehicleManager()->getVehicleById(1), 30000);

    QVERIFY(_peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    CursorOnTargetSettings* cot = orvApp()->toolbox()->settingsManager()->cursorOnTargetSettings();
    cot->cursorOnTargetDestinationAddress()->setRawValue(QStringLiteral("127.0.0.1"));
    cot->cursorOnTargetDestinationPort()->setRawValue(_peer.localPort());
    const quint16 incomingPort = freeUdpPort();
    cot->cursorOnTargetIncomingPort()->setRawValue(incomingPort);
    cot->enableCursorOnTarget()->setRawValue(true);

    QList<QDateTime> heardAt;
    QGeoCoordinate heardWhere;
    QString heardType;
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 3200) {
        if (!_peer.hasPendingDatagrams()) {
            QTest::qWait(20);
            continue;
        }
        const QByteArray data = _peer.receiveDatagram().data();
        std::unique_ptr<CoTEntity> heard(CoTEntity::fromDatagram(data));
        if (heard && data.contains("Ridge 7")) {
            heardAt << QDateTime::currentDateTimeUtc();
            heardWhere = heard->location();
            heardType = heard->type();
        }
    }
    QVERIFY2(heardAt.size() >= 3, qPrintable(QString::number(heardAt.size())));
    QVERIFY(heardAt.first().msecsTo(heardAt.last()) >= 1500);
    QCOMPARE(heardType, QStringLiteral("a-n-G"));
    QVERIFY2(heardWhere.distanceTo(_clicked) < 2.0, qPrintable(heardWhere.toString()));

    // A hostile event from the network becomes an external marker in the list (on the
    // map its entity's own icon stands for it); the station's own marker stays as it was,
    // and is still the only one sent.
    const QString format = QStringLiteral("yyyy-MM-ddThh:mm:ss.zzzZ");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QByteArray hostile = QStringLiteral("<?xml version=\"1.0\"?><event version=\"2.0\" uid=\"HOSTILE-9\" type=\"a-h-G-U-C\" "
                                              "time=\"%1\" start=\"%1\" stale=\"%2\" how=\"h-e\"><detail><contact callsign=\"Bandit\"/>"
                                              "</detail><point lat=\"%3\" lon=\"%4\" hae=\"410\" ce=\"10\" le=\"10\"/></event>")
                                   .arg(now.toString(format), now.addSecs(120).toString(format))
                                   .arg(kCentre.latitude() - 0.001, 0, 'f', 6)
                                   .arg(kCentre.longitude(), 0, 'f', 6)
                                   .toUtf8();
    QUdpSocket sender;
    sender.writeDatagram(hostile, QHostAddress::LocalHost, incomingPort);
    QTRY_VERIFY_WITH_TIMEOUT(_model()->uidExists(QStringLiteral("HOSTILE-9")), 5000);
    ArMarker* external = _model()->markerByUid(QStringLiteral("HOSTILE-9"));
    QCOMPARE(external->getCategory(), ArMarker::External);
    QCOMPARE(external->getName(), QStringLiteral("Bandit"));
    QCOMPARE(external->getAffiliationType(), OrvaneQmlGlobal::Hostile);
    QCOMPARE(_model()->rowCount(), 2);
    QCOMPARE(_name(0), QStringLiteral("Ridge 7"));
    // Not drawn again on the map: the network's entity has a map icon of its own.
    QObject* mapMarkers = findNamed(_window->contentItem(), QStringLiteral("arMarkerMapModel"));
    QVERIFY(mapMarkers);
    QTRY_VERIFY(!mapMarkers->property("filling").toBool());
    QCOMPARE(mapMarkers->property("count").toInt(), 1);
    QVERIFY(!_item(QStringLiteral("arMarkerMapItem_1")));
    QTRY_VERIFY(_item(QStringLiteral("arMarkerListName_1")));
    QCOMPARE(_item(QStringLiteral("arMarkerListName_1"))->property("text").toString(), QStringLiteral("Bandit (network)"));
    _picture(QStringLiteral("network"));
    QCOMPARE(_controller()->localMarkers().count(), 1);
    cot->enableCursorOnTarget()->setRawValue(false);
    _controller()->removeByUid(QStringLiteral("HOSTILE-9"));
}

void ArMarkersWindowTest::savedDeletionRemovesTheMarker()
{
    _click(QStringLiteral("arMarkerEditButton"));
    _click(QStringLiteral("arMarkerSelect_0"));
    _click(QStringLiteral("arMarkerDeleteButton"));
    _click(QStringLiteral("arMarkerSaveButton"));
    QTRY_COMPARE(_model()->rowCount(), 0);
    QTRY_VERIFY(!_item(QStringLiteral("arMarkerMapItem_0")) || !_item(QStringLiteral("arMarkerMapItem_0"))->isVisible());
    _picture(QStringLiteral("deleted"));
}

int main(int argc, char* argv[])
{
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        ArMarkersWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}
#include "ArMarkersWindowTest.moc"
