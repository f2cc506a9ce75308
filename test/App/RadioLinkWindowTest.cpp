// The radio links in the running program, reached from the main tool bar as the
// operator does: the link chooser of the station's link service (a loopback service on
// its port 8085) shows the active link, opens its list and sends the choice; the link
// quality indicator of a vehicle (a fake vehicle on UDP 14550) shows the managed radios'
// downlink once the connection manager carries the link; the fly view's map puts the
// station where the paired radio's own GPS puts it while mobile operations are on. Pictures
// go to SKYLOOM_PICTURES_DIR.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a network
// namespace of its own.

#include "AppSettings.h"
#include "ConnectionManager/QConnectionManager.h"
#include "Fact.h"
#include "FakeVehicle.h"
#include "FlyViewSettings.h"
#include "LoopbackHttpServer.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvCorePlugin.h"
#include "OrvToolbox.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowPictures.h"
#include "Support/QuickVehicleMenuNavigation.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItemGrabResult>
#include <QScopeGuard>
#include <QtTest>

using namespace quick_menu_navigation;

class RadioLinkWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void linkChooserFromTheToolBar();
    void linkQualityOfTheManagedRadios();
    void stationAtTheRadiosFix();
    void cleanupTestCase();

private:
    void _picture(const QString& name);

    QQuickWindow* _window = nullptr;
    std::unique_ptr<LoopbackHttpServer> _linkService;
    std::unique_ptr<FakeVehicle> _fake;
    QByteArray _links;
};

void RadioLinkWindowTest::_picture(const QString& name)
{
    QTest::qWait(300);
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("radioLinks-%1.png").arg(name)).isNull());
}

void RadioLinkWindowTest::initTestCase()
{
    // The link service answers before the chooser gives up on it (four seconds).
    _links = R"({"links":[{"name":"Mesh","id":1,"available":true,"bitrate":900,"bandwidth":2000,"signal":1},)"
             R"({"name":"LTE","id":2,"available":true,"bitrate":300,"bandwidth":1000,"signal":0}],"activeLink":1,"autoSwitch":false})";
    _linkService = std::make_unique<LoopbackHttpServer>(
        [this](const LoopbackHttpServer::Request& request) {
            LoopbackHttpServer::Response response;
            response.body = request.path == "/links" ? _links : QByteArray("{}");
            return response;
        },
        QHostAddress::LocalHost, 8085);
    QVERIFY2(_linkService->isListening(), "the link service's port 8085 is taken here");
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
}

void RadioLinkWindowTest::linkChooserFromTheToolBar()
{
    OrvCorePlugin* plugin = orvApp()->toolbox()->corePlugin();
    QVERIFY(plugin->simpleLinkChooser());
    QQuickItem* chooser = shownItem(_window, QStringLiteral("simpleLinkChooser"), 15000);
    QVERIFY(chooser);
    QTRY_COMPARE(findNamed(chooser, QStringLiteral("activeLinkName"))->property("text").toString(), QStringLiteral("Mesh"));
    _picture(QStringLiteral("linkChooser"));

    clickItem(_window, chooser);
    QObject* popup = object(_window, QStringLiteral("chooseActiveLinkPopup"));
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());
    QQuickItem* lte = shownItem(_window, QStringLiteral("linkButton_LTE"), 5000);
    QVERIFY(lte);
    _picture(QStringLiteral("chooseActiveLink"));
    const int before = _linkService->requests.count();
    clickItem(_window, lte);
    QTRY_VERIFY(!popup->property("opened").toBool());
    QByteArray posted;
    QTRY_VERIFY([&]() {
        for (int i = before; i < _linkService->requests.count(); ++i) {
            if (_linkService->requests[i].method == "POST" && _linkService->requests[i].path == "/update") {
                posted = _linkService->requests[i].body;
                return true;
            }
        }
        return false;
    }());
    QCOMPARE(QJsonDocument::fromJson(posted).object().value(QStringLiteral("activeLink")).toInt(), 2);

    // The service now reports the new choice; the tool bar follows it.
    _links = R"({"links":[{"name":"Mesh","id":1,"available":true},{"name":"LTE","id":2,"available":true,"signal":1}],"activeLink":2})";
    QTRY_COMPARE_WITH_TIMEOUT(findNamed(chooser, QStringLiteral("activeLinkName"))->property("text").toString(), QStringLiteral("LTE"), 5000);
    QCOMPARE(findNamed(chooser, QStringLiteral("activeLinkSignal"))->property("text").toString(), QStringLiteral("100%"));
}

void RadioLinkWindowTest::linkQualityOfTheManagedRadios()
{
    _fake = std::make_unique<FakeVehicle>(1, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    QVERIFY(_fake->addUdpTransport(14550) >= 0);
    _fake->startHeartbeats(200);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle(), 30000);
    QQuickItem* indicator = shownItem(_window, QStringLiteral("customRcRssiIndicator"), 20000);
    QVERIFY(indicator);
    QCOMPARE(findNamed(indicator, QStringLiteral("downlinkRssi"))->property("text").toString(), QStringLiteral("--"));

    // The connection manager takes the link over and its radio reports.
    QConnectionManager* manager = orvApp()->toolbox()->connectionManager();
    QVERIFY(manager);
    orvApp()->toolbox()->settingsManager()->appSettings()->useConnectionManager()->setRawValue(true);
    QTRY_VERIFY_WITH_TIMEOUT(manager->usePairing(), 5000);
    emit manager->telemetryCallback(1, QStringLiteral(R"({"RSSI": -67, "SNR": 21})"));
    QTRY_COMPARE(findNamed(indicator, QStringLiteral("downlinkRssi"))->property("text").toString(), QStringLiteral("-67 dBm"));
    QCOMPARE(findNamed(indicator, QStringLiteral("downlinkSnr"))->property("text").toString(), QStringLiteral("21 dB"));
    QVERIFY(indicator->property("percent").toDouble() > 0);

    // Where the tool bar has not room for every indicator, the operator scrolls to it.
    QVERIFY(bringToolBarIndicatorIntoView(_window, indicator));
    clickItem(_window, indicator);
    QObject* details = object(_window, QStringLiteral("linkQualityDetails"));
    QVERIFY(details);
    QTRY_VERIFY(details->property("opened").toBool());
    QObject* noData = object(_window, QStringLiteral("noLinkData"));
    QVERIFY(noData);
    QVERIFY(!noData->property("visible").toBool());
    QObject* managedRssi = object(_window, QStringLiteral("managedDownlinkRssi"));
    QVERIFY(managedRssi);
    QTRY_VERIFY(managedRssi->property("visible").toBool());
    QCOMPARE(managedRssi->property("text").toString(), QStringLiteral("-67 dBm"));
    _picture(QStringLiteral("linkQuality"));
    QMetaObject::invokeMethod(details, "close");

    orvApp()->toolbox()->settingsManager()->appSettings()->useConnectionManager()->setRawValue(false);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->usePairing(), 5000);
    QTRY_COMPARE(findNamed(indicator, QStringLiteral("downlinkRssi"))->property("text").toString(), QStringLiteral("--"));
}

// While mobile operations are on, the fly view's map shows the station where the paired
// radio's own GPS puts it, as long as the radio has a fix; without mobile operations, or once
// the radio loses its fix, the radio's position is not the station's.
void RadioLinkWindowTest::stationAtTheRadiosFix()
{
    QVERIFY(_fake);
    QConnectionManager* manager = orvApp()->toolbox()->connectionManager();
    QVERIFY(manager);
    SettingsManager* settings = orvApp()->toolbox()->settingsManager();
    settings->appSettings()->useConnectionManager()->setRawValue(true);
    Fact* mobile = settings->flyViewSettings()->mobileOperationsEnabled();
    const auto restore = qScopeGuard([settings, mobile]() {
        mobile->setRawValue(false);
        settings->appSettings()->useConnectionManager()->setRawValue(false);
    });
    QTRY_VERIFY_WITH_TIMEOUT(manager->usePairing(), 5000);

    // The vehicle knows where it is and where its home is, as mobile operations need.
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle);
    const QGeoCoordinate vehicleAt(47.3977, 8.5456, 488.0);
    QTRY_VERIFY_WITH_TIMEOUT(([&]() {
                                 mavlink_message_t m;
                                 mavlink_msg_global_position_int_pack_chan(1, 1, MAVLINK_COMM_0, &m, 0, int32_t(vehicleAt.latitude() * 1e7),
                                                                           int32_t(vehicleAt.longitude() * 1e7), 488000, 0, 0, 0, 0, 0);
                                 _fake->sendMessage(m);
                                 const float q[4] = { 1, 0, 0, 0 };
                                 mavlink_msg_home_position_pack_chan(1, 1, MAVLINK_COMM_0, &m, int32_t(vehicleAt.latitude() * 1e7),
                                                                     int32_t(vehicleAt.longitude() * 1e7), 488000, 0, 0, 0, q, 0, 0, 0, 0);
                                 _fake->sendMessage(m);
                                 return vehicle->coordinate().isValid() && vehicle->homePositionValid();
                             }()),
                             10000);

    QQuickItem* marker = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("stationMarker")));
    QVERIFY(marker);
    auto markedAt = [marker](const QGeoCoordinate& where) {
        return marker->isVisible() && marker->property("coordinate").value<QGeoCoordinate>().distanceTo(where) < 1.0;
    };
    auto radioFix = [manager](const QGeoCoordinate& at) {
        emit manager->telemetryCallback(1, QStringLiteral(R"({"gps_status": 2, "gps_lat": %1, "gps_lon": %2, "gps_alt": %3})")
                                               .arg(at.latitude(), 0, 'f', 7).arg(at.longitude(), 0, 'f', 7).arg(at.altitude()));
    };

    // Mobile operations off: the radio's fix is not where the station is shown.
    const QGeoCoordinate first = vehicleAt.atDistanceAndAzimuth(300, 200);
    radioFix(QGeoCoordinate(first.latitude(), first.longitude(), 480.0));
    QTRY_VERIFY(manager->radioCoordinateValid());
    QVERIFY(!markedAt(first));

    mobile->setRawValue(true);
    QTRY_VERIFY_WITH_TIMEOUT(markedAt(first), 5000);
    QVERIFY(mobile->rawValue().toBool());
    _picture(QStringLiteral("stationAtTheRadio"));

    const QGeoCoordinate second = vehicleAt.atDistanceAndAzimuth(450, 170);
    radioFix(QGeoCoordinate(second.latitude(), second.longitude(), 480.0));
    QTRY_VERIFY_WITH_TIMEOUT(markedAt(second), 5000);

    // The radio loses its fix.
    emit manager->telemetryCallback(1, QStringLiteral(R"({"gps_status": 1})"));
    QTRY_VERIFY(!manager->radioCoordinateValid());
    QTRY_VERIFY_WITH_TIMEOUT(!markedAt(second), 5000);
}

void RadioLinkWindowTest::cleanupTestCase()
{
    if (_fake) {
        _fake->stopHeartbeats();
    }
    _fake.reset();
    _linkService.reset();
}

int main(int argc, char* argv[])
{
    return runInsideApplication({ argv[0] }, [&]() {
        RadioLinkWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}
#include "RadioLinkWindowTest.moc"
