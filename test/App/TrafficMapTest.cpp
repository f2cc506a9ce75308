// Traffic on the fly view's map in the running program, reached with the main tool
// bar's Fly button: aircraft a fake vehicle relays over the program's own UDP port
// 14550 (ADSB_VEHICLE) and aircraft read from a real SBS-1 server (dump1090, fed Mode
// S frames of the test's own encoder) show with their altitude labels, a flagged
// aircraft with the alert icon; a vessel the vehicle relays (AIS_VESSEL) shows as a
// ship with its call sign, and a click on it opens its details with the speed in
// knots and its navigational status.
//
// run-window-test.sh starts the program as the test user on an X server of its own, in
// a network namespace of its own; SKYLOOM_PICTURES_DIR is the folder for the pictures.

#include "ADSBTCPLink.h"
#include "ADSBVehicleManager.h"
#include "AISVehicleManager.h"
#include "FakeVehicle.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "ADSB/ModeSEncoder.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowPictures.h"

#include <QDir>
#include <QGeoCoordinate>
#include <QProcess>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
constexpr int kSystemId = 1;
const QGeoCoordinate kCentre(52.26578, 3.93891);
constexpr quint16 kRawInputPort = 30001;
constexpr quint16 kSbsPort = 30003;

} // namespace

class TrafficMapTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void flyViewFromTheToolBar();
    void relayedAircraftWithAltitudeLabels();
    void alertAircraftIcon();
    void sbsServerAircraft();
    void vesselWithPopup();
    void stoppedServerShowsError();

private:
    QQuickItem* _item(const QString& name) const;
    void _click(const QString& name);
    // Closes the program's message dialogs (as their OK button does), logging each.
    void _acceptMessages();
    // Saves the window and checks that the item drew something.
    void _picture(const QString& name, QQuickItem* item);
    void _sendAdsb(uint32_t icao, double lat, double lon, int altitudeMm, int headingCdeg, const char* callsign);

    QQuickWindow*                _window = nullptr;
    std::unique_ptr<FakeVehicle> _fake;
    std::unique_ptr<QProcess>    _dump1090;
};

QQuickItem* TrafficMapTest::_item(const QString& name) const
{
    QObject* found = findNamed(_window, name);
    if (!found) {
        found = findNamed(_window->contentItem(), name);
    }
    return qobject_cast<QQuickItem*>(found);
}

void TrafficMapTest::_acceptMessages()
{
    QObject* dialog = _window->findChild<QObject*>(QStringLiteral("messageDialog"));
    for (int i = 0; dialog && i < 20 && _window->property("messageDialogOpen").toBool(); i++) {
        qInfo() << "Closing the program's message:" << _window->property("messageDialogText").toString();
        QMetaObject::invokeMethod(dialog, "accept");
        QTest::qWait(100);
    }
}

void TrafficMapTest::_click(const QString& name)
{
    _acceptMessages();
    QTRY_VERIFY2_WITH_TIMEOUT(_item(name) && _item(name)->isVisible(), qPrintable(name), 15000);
    clickItem(_window, _item(name));
}

void TrafficMapTest::_picture(const QString& name, QQuickItem* item)
{
    QTest::qWait(300);
    const QImage picture = takePicture(_window->contentItem(), QStringLiteral("traffic_%1.png").arg(name));
    QVERIFY2(!picture.isNull(), qPrintable(name));
    QVERIFY2(coloursOver(picture, _window, item) > 4, qPrintable(name));
}

void TrafficMapTest::_sendAdsb(uint32_t icao, double lat, double lon, int altitudeMm, int headingCdeg, const char* callsign)
{
    mavlink_adsb_vehicle_t m{};
    m.ICAO_address = icao;
    m.lat = int32_t(lat * 1e7);
    m.lon = int32_t(lon * 1e7);
    m.altitude = altitudeMm;
    m.heading = uint16_t(headingCdeg);
    m.tslc = 1;
    m.flags = ADSB_FLAGS_VALID_COORDS | ADSB_FLAGS_VALID_ALTITUDE | ADSB_FLAGS_VALID_HEADING;
    // Not terminated when it fills the field, as on the wire.
    std::memcpy(m.callsign, callsign, std::min(std::strlen(callsign), sizeof(m.callsign)));
    mavlink_message_t message;
    mavlink_msg_adsb_vehicle_encode(kSystemId, 1, &message, &m);
    _fake->sendMessage(message);
}

void TrafficMapTest::initTestCase()
{
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
}

void TrafficMapTest::cleanupTestCase()
{
    if (_dump1090) {
        _dump1090->terminate();
        if (!_dump1090->waitForFinished(3000)) {
            _dump1090->kill();
            _dump1090->waitForFinished(3000);
        }
    }
    _fake.reset();
}

void TrafficMapTest::flyViewFromTheToolBar()
{
    _click(QStringLiteral("viewButton1"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("planView")) && _item(QStringLiteral("planView"))->isVisible(), 15000);
    _click(QStringLiteral("viewButton0"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("flyViewMap")) && _item(QStringLiteral("flyViewMap"))->isVisible(), 15000);
    QQuickItem* map = _item(QStringLiteral("flyViewMap"));
    // Where the traffic is, close enough to tell the icons apart.
    map->setProperty("zoomLevel", 13.0);
    map->setProperty("center", QVariant::fromValue(kCentre));
    QVERIFY(_item(QStringLiteral("adsbVehicles")));
    QVERIFY(_item(QStringLiteral("aisVehicles")));
}

void TrafficMapTest::relayedAircraftWithAltitudeLabels()
{
    _fake = std::make_unique<FakeVehicle>(kSystemId, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    QVERIFY(_fake->addUdpTransport(14550) >= 0);
    _fake->startHeartbeats(200);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->getVehicleById(kSystemId), 30000);

    ADSBVehicleManager* adsb = orvApp()->toolbox()->adsbVehicleManager();
    QVERIFY(adsb);
    _sendAdsb(0x3C6444, kCentre.latitude() + 0.01, kCentre.longitude() - 0.02, 1524000, 9000, "DLH4AB");
    _sendAdsb(0x4CA7F1, kCentre.latitude() - 0.012, kCentre.longitude() - 0.01, 0, 18000, "EIN12");
    QTRY_VERIFY_WITH_TIMEOUT(adsb->vehicle(0x3C6444) && adsb->vehicle(0x4CA7F1), 10000);

    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("adsbVehicle_%1").arg(0x3C6444)), 5000);
    QQuickItem* high = _item(QStringLiteral("adsbVehicle_%1").arg(0x3C6444));
    QVERIFY(high->isVisible());
    // 1524 m in the user's vertical units (metres unless set otherwise), rounded.
    const QString label = high->property("altitudeText").toString();
    QVERIFY2(label == QStringLiteral("1524 m") || label == QStringLiteral("5000 ft"), qPrintable(label));
    QQuickItem* icon = qobject_cast<QQuickItem*>(findNamed(high, QStringLiteral("adsbIcon")));
    QVERIFY(icon);
    QVERIFY(icon->property("source").toUrl().toString().endsWith(QStringLiteral("AwarenessAircraft.svg")));
    QCOMPARE(icon->rotation(), 90.0);
    // An aircraft at altitude 0 reads "-" like one without altitude.
    QCOMPARE(_item(QStringLiteral("adsbVehicle_%1").arg(0x4CA7F1))->property("altitudeText").toString(), QStringLiteral("-"));
    _picture(QStringLiteral("relayedAircraft"), icon);
}

void TrafficMapTest::alertAircraftIcon()
{
    // No feed of the program flags aircraft; a report that does shows the alert icon,
    // larger than the others.
    ADSBVehicle::VehicleInfo_t flagged;
    flagged.icaoAddress = 0xA0B0C0;
    flagged.coordinate = QGeoCoordinate(kCentre.latitude() + 0.015, kCentre.longitude() + 0.02);
    flagged.altitude = 300;
    flagged.heading = 225;
    flagged.alert = true;
    flagged.availability = ADSBVehicle::HasLocation | ADSBVehicle::HasAltitude | ADSBVehicle::HasHeading | ADSBVehicle::HasAlert;
    orvApp()->toolbox()->adsbVehicleManager()->adsbVehicleUpdate(flagged);
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("adsbVehicle_%1").arg(0xA0B0C0)), 5000);
    QQuickItem* item = _item(QStringLiteral("adsbVehicle_%1").arg(0xA0B0C0));
    QQuickItem* icon = qobject_cast<QQuickItem*>(findNamed(item, QStringLiteral("adsbIcon")));
    QVERIFY(icon->property("source").toUrl().toString().endsWith(QStringLiteral("AlertAircraft.svg")));
    QVERIFY(item->property("size").toReal() > _item(QStringLiteral("adsbVehicle_%1").arg(0x3C6444))->property("size").toReal());
    _picture(QStringLiteral("alertAircraft"), icon);
}

void TrafficMapTest::sbsServerAircraft()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dump1090-mutability"));
    if (program.isEmpty()) {
        QSKIP("dump1090-mutability is not installed (scripts/deps.sh installs it)");
    }
    _dump1090 = std::make_unique<QProcess>();
    _dump1090->setStandardOutputFile(QProcess::nullDevice());
    _dump1090->start(program, { "--net-only", "--net-bind-address", "127.0.0.1", "--net-ri-port", QString::number(kRawInputPort),
                                "--net-sbs-port", QString::number(kSbsPort), "--net-ro-port", "0", "--net-bi-port", "0",
                                "--net-bo-port", "0", "--net-heartbeat", "0", "--quiet" });
    QVERIFY(_dump1090->waitForStarted(5000));
    QTcpSocket raw;
    for (int i = 0; i < 50 && raw.state() != QAbstractSocket::ConnectedState; i++) {
        raw.connectToHost(QStringLiteral("127.0.0.1"), kRawInputPort);
        if (!raw.waitForConnected(100)) {
            raw.abort();
            QTest::qWait(100);
        }
    }
    QCOMPARE(raw.state(), QAbstractSocket::ConnectedState);

    // The program's reader on the server's SBS-1 port (the settings name it at start;
    // here the server starts after the program).
    ADSBVehicleManager* adsb = orvApp()->toolbox()->adsbVehicleManager();
    adsb->connectToServer(QStringLiteral("127.0.0.1"), kSbsPort);
    QTest::qWait(500);
    for (const QByteArray& frame : { ModeS::position(0x40621D, kCentre.latitude(), kCentre.longitude() + 0.03, 38000, false),
                                     ModeS::position(0x40621D, kCentre.latitude(), kCentre.longitude() + 0.03, 38000, true),
                                     ModeS::velocity(0x40621D, 0, -300, 0) }) {
        raw.write(frame + "\n");
        raw.waitForBytesWritten(1000);
        QTest::qWait(50);
    }
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("adsbVehicle_%1").arg(0x40621D)), 8000);
    QQuickItem* item = _item(QStringLiteral("adsbVehicle_%1").arg(0x40621D));
    const QString label = item->property("altitudeText").toString();
    QVERIFY2(label == QStringLiteral("11582 m") || label == QStringLiteral("38000 ft"), qPrintable(label));
    QTRY_COMPARE_WITH_TIMEOUT(qRound(item->property("heading").toDouble()), 180, 5000);
    _picture(QStringLiteral("sbsAircraft"), qobject_cast<QQuickItem*>(findNamed(item, QStringLiteral("adsbIcon"))));
}

void TrafficMapTest::vesselWithPopup()
{
    QVERIFY(_fake);
    mavlink_ais_vessel_t m{};
    m.MMSI = 244123456;
    m.lat = int32_t((kCentre.latitude() - 0.005) * 1e7);
    m.lon = int32_t((kCentre.longitude() + 0.005) * 1e7);
    m.heading = 4500;
    m.COG = 4450;
    m.velocity = 514;           // 5.14 m/s: 10.0 kts
    m.navigational_status = 5;  // moored
    m.type = 44;
    m.dimension_bow = 90;
    m.dimension_stern = 30;
    m.dimension_port = 10;
    m.dimension_starboard = 8;
    m.tslc = 2;
    m.flags = AIS_FLAGS_VALID_COG | AIS_FLAGS_VALID_VELOCITY | AIS_FLAGS_VALID_DIMENSIONS | AIS_FLAGS_VALID_CALLSIGN
            | AIS_FLAGS_VALID_NAME;
    std::memcpy(m.callsign, "PD1234\0", 7);
    std::strncpy(m.name, "NORDIC STAR", sizeof(m.name));
    mavlink_message_t message;
    mavlink_msg_ais_vessel_encode(kSystemId, 1, &message, &m);
    _fake->sendMessage(message);

    AISVehicleManager* ais = orvApp()->toolbox()->aisVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(ais->vehicle(244123456), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("aisVehicle_244123456")), 5000);
    QQuickItem* item = _item(QStringLiteral("aisVehicle_244123456"));
    QVERIFY(item->isVisible());
    QCOMPARE(item->opacity(), 1.0);
    QQuickItem* label = qobject_cast<QQuickItem*>(findNamed(item, QStringLiteral("aisLabel")));
    QCOMPARE(label->property("text").toString(), QStringLiteral("PD1234"));
    QQuickItem* icon = qobject_cast<QQuickItem*>(findNamed(item, QStringLiteral("aisIcon")));
    QVERIFY(icon->property("source").toUrl().toString().endsWith(QStringLiteral("ais-ship.svg")));

    // The operator clicks the ship (once any message of the program is out of the way).
    auto popupShown = [this] { return _item(QStringLiteral("aisInfoPopup")) && _item(QStringLiteral("aisInfoPopup"))->isVisible(); };
    for (int attempt = 0; attempt < 3 && !popupShown(); attempt++) {
        _acceptMessages();
        clickItem(_window, icon);
        QTest::qWait(300);
    }
    QTRY_VERIFY_WITH_TIMEOUT(popupShown(), 5000);
    QQuickItem* popup = _item(QStringLiteral("aisInfoPopup"));
    QCOMPARE(qobject_cast<QQuickItem*>(findNamed(popup, QStringLiteral("aisPopupTitle")))->property("text").toString(),
             QStringLiteral("NORDIC STAR"));
    QStringList cells;
    for (int i = 0; i < 20; i++) {
        QObject* cell = findNamed(popup, QStringLiteral("aisPopupCell_%1").arg(i));
        QVERIFY2(cell, qPrintable(QString::number(i)));
        cells << cell->property("text").toString();
    }
    QCOMPARE(cells.mid(0, 2), QStringList({ "MMSI:", "244123456" }));
    QCOMPARE(cells.mid(6, 2), QStringList({ "Speed:", "10.0 kts" }));
    QCOMPARE(cells.mid(8, 2), QStringList({ "COG:", QString::fromUtf8("44.5°") }));
    QCOMPARE(cells.mid(12, 2), QStringList({ "Nav Status:", "Moored" }));
    QCOMPARE(cells.mid(14, 2), QStringList({ "Vessel Type:", "HSC (Haz D)" }));
    QCOMPARE(cells.mid(16, 2), QStringList({ "Dimensions:", "120 m x 18 m" }));
    QVERIFY(cells.at(19).endsWith(QStringLiteral(" sec ago")));
    _picture(QStringLiteral("vesselPopup"), popup);

    // Escape closes it (the keyboard reaches the active window)...
    _window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(_window));
    QTest::keyClick(_window, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!popupShown(), 5000);
    // ...and so does a press elsewhere on the map.
    clickItem(_window, icon);
    QTRY_VERIFY_WITH_TIMEOUT(popupShown(), 5000);
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QTRY_VERIFY_WITH_TIMEOUT(!popupShown(), 5000);
}

// The SBS-1 server stops: the operator is told, and once it is back the aircraft it
// hears come again without a restart of the program.
void TrafficMapTest::stoppedServerShowsError()
{
    if (!_dump1090) {
        QSKIP("dump1090-mutability is not installed (scripts/deps.sh installs it)");
    }
    const QStringList arguments = _dump1090->arguments();
    _dump1090->terminate();
    QVERIFY(_dump1090->waitForFinished(5000));
    QTRY_VERIFY_WITH_TIMEOUT(_window->property("messageDialogOpen").toBool(), 10000);
    QVERIFY2(_window->property("messageDialogText").toString().startsWith(QStringLiteral("ADSB Server Error: ")),
             qPrintable(_window->property("messageDialogText").toString()));
    _picture(QStringLiteral("serverError"), _item(QStringLiteral("flyViewMap")));
    QObject* dialog = _window->findChild<QObject*>(QStringLiteral("messageDialog"));
    QVERIFY(dialog);
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_VERIFY(!_window->property("messageDialogOpen").toBool());

    _dump1090->start(_dump1090->program(), arguments);
    QVERIFY(_dump1090->waitForStarted(5000));
    QTest::qWait(ADSBTCPLink::reconnectIntervalMs + ADSBTCPLink::connectTimeoutMs + 500);
    QTcpSocket raw;
    raw.connectToHost(QStringLiteral("127.0.0.1"), kRawInputPort);
    QVERIFY(raw.waitForConnected(3000));
    for (const QByteArray& frame : { ModeS::position(0x4CA7F1 + 1, kCentre.latitude() + 0.02, kCentre.longitude(), 9000, false),
                                     ModeS::position(0x4CA7F1 + 1, kCentre.latitude() + 0.02, kCentre.longitude(), 9000, true) }) {
        raw.write(frame + "\n");
        raw.waitForBytesWritten(1000);
        QTest::qWait(50);
    }
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("adsbVehicle_%1").arg(0x4CA7F1 + 1)), 10000);
    // One message for the outage, not one per try.
    QTest::qWait(500);
    QVERIFY(!_window->property("messageDialogOpen").toBool());
}

int main(int argc, char* argv[])
{
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        TrafficMapTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "TrafficMapTest.moc"
