// Pairing a vehicle through the radio connection manager in the running program, as
// the operator does: from the main tool bar the connection pop-up opens, its wizard
// takes a Generic radio on loopback, discovers the vehicle side of the radio (test/
// vorlink's FakePeer on 127.0.0.20:29360) and pairs it to "Connected"; the link opened
// for it carries a fake vehicle, the tool bar shows the link's quality, the paired
// vehicle's row names the radio it goes through while it is disconnected and connected
// again from there, and the Radio settings page finds the wired radio box (a loopback
// HTTP server). Pictures go to SKYLOOM_PICTURES_DIR.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a network
// namespace of its own (the radio library binds UDP 29350 on every address).

#include "AppSettings.h"
#include "ConnectionManager/QConnectionManager.h"
#include "Fact.h"
#include "FakeParameterServer.h"
#include "FakePeer.h"
#include "FakeVehicle.h"
#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "LinkManager.h"
#include "LoopbackHttpServer.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowPictures.h"
#include "Support/QuickVehicleMenuNavigation.h"

#include <QDir>
#include <QQuickItemGrabResult>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

using quick_menu_navigation::shownItem;

namespace {

// The object of that name in the window or its pop-ups.
QObject* windowObject(QQuickWindow* window, const QString& name)
{
    return quick_menu_navigation::object(window, name);
}

QQuickItem* windowItem(QQuickWindow* window, const QString& name)
{
    return qobject_cast<QQuickItem*>(windowObject(window, name));
}

// Clicks the named item once it is shown and enabled; false when it never was.
bool clickWindowItem(QQuickWindow* window, const QString& name, int timeoutMs = 10000)
{
    QQuickItem* item = shownItem(window, name, timeoutMs);
    if (!item) {
        qWarning() << "not shown:" << name;
        return false;
    }
    clickItem(window, item);
    return true;
}

} // namespace

class RadioWizardWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wizardPairsTheVehicle();
    void linkQualityAndPairedList();
    void pairedRowFollowsTheConnection();
    void radioSettingsPage();
    void cleanupTestCase();

private:
    void _picture(const QString& name);
    QString _wizardTitle() const;

    QQuickWindow* _window = nullptr;
    std::unique_ptr<FakeVehicle> _fake;
    std::unique_ptr<FakeParameterServer> _params;
    std::unique_ptr<vorlink_test::FakePeer> _peer;
    std::unique_ptr<LoopbackHttpServer> _radioBox;
    QConnectionManager* _manager = nullptr;
};

void RadioWizardWindowTest::_picture(const QString& name)
{
    QTest::qWait(300);
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("radioWizard-%1.png").arg(name)).isNull());
}

QString RadioWizardWindowTest::_wizardTitle() const
{
    QQuickItem* title = windowItem(_window, QStringLiteral("wizardTitle"));
    return title ? title->property("text").toString() : QString();
}

void RadioWizardWindowTest::initTestCase()
{
    // The wired radio box answers its status path.
    _radioBox = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        response.status = request.path == "/api/sysinfo/v1.0/radio_wired_status" ? 200 : 404;
        return response;
    });
    QSettings().setValue(QStringLiteral("Kestrum/radioBoxAddress"), _radioBox->address());

    // The vehicle behind the radio: it answers the station that first reaches it.
    _fake = std::make_unique<FakeVehicle>(1, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    // It hands over its parameters as an autopilot does, so no message about them comes
    // up over the connection pop-up while the operator works in it.
    _params = std::make_unique<FakeParameterServer>(_fake.get());
    _params->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    for (const char* name : { "RTL_DESCEND_ALT", "GF_MAX_VER_DIST", "RTL_RETURN_ALT" }) {
        _params->addParameter(1, QString::fromLatin1(name), MAV_PARAM_TYPE_REAL32, 30.0f);
    }
    const int transport = _fake->addUdpTransport(0, 0);
    QVERIFY(transport >= 0);
    _fake->startHeartbeats(200);
    vorlink_test::FakePeer::Options options;
    options.machine_name = "Vehicle1";
    options.response_extras["mavlink_endpoint"] = "127.0.0.1:" + std::to_string(_fake->udpLocalPort(transport));
    _peer = std::make_unique<vorlink_test::FakePeer>(options);

    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    // Keys (Escape closes the connection pop-up) reach an active window only.
    _window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(_window));
    _manager = orvApp()->toolbox()->connectionManager();
    QVERIFY(_manager);
    QVERIFY(!_manager->usePairing());
    QVERIFY(!windowItem(_window, QStringLiteral("connectToVehicleButton"))->isVisible());
}

void RadioWizardWindowTest::wizardPairsTheVehicle()
{
    // Switched on, the tool bar offers the connection pop-up.
    orvApp()->toolbox()->settingsManager()->appSettings()->useConnectionManager()->setRawValue(true);
    QTRY_VERIFY_WITH_TIMEOUT(_manager->usePairing(), 5000);
    QVERIFY(clickWindowItem(_window, QStringLiteral("connectToVehicleButton")));
    QObject* popup = windowObject(_window, QStringLiteral("connectionManagerPopup"));
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());
    // Nothing paired yet: straight to the radio types.
    QCOMPARE(_wizardTitle(), QStringLiteral("Select Radio"));
    QVERIFY(windowItem(_window, QStringLiteral("radioType_Silvus"))->isVisible());
    QVERIFY(!windowItem(_window, QStringLiteral("radioType_Generic")));
    _picture(QStringLiteral("selectRadio"));
    QVERIFY(clickWindowItem(_window, QStringLiteral("moreRadiosButton")));
    QVERIFY(clickWindowItem(_window, QStringLiteral("radioType_Generic")));
    QTRY_COMPARE(_wizardTitle(), QStringLiteral("Setup"));

    // The radio's address prefix: this station's loopback.
    QQuickItem* ip = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((ip = windowItem(_window, QStringLiteral("radioSetting_ip"))) && ip->isVisible(), 5000);
    typeIntoField(_window, ip, QStringLiteral("127.0.0.5"));
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(_manager->settingsJson()["drivers"][0].value("ip", "")),
                              QStringLiteral("127.0.0.5"), 5000);
    // The library takes a radio's new address when it starts again: the operator switches
    // the connection manager off and on; the wizard stays where it is.
    Fact* useConnectionManager = orvApp()->toolbox()->settingsManager()->appSettings()->useConnectionManager();
    useConnectionManager->setRawValue(false);
    QTRY_VERIFY_WITH_TIMEOUT(!_manager->usePairing(), 5000);
    useConnectionManager->setRawValue(true);
    QTRY_VERIFY_WITH_TIMEOUT(_manager->usePairing(), 5000);
    QCOMPARE(_wizardTitle(), QStringLiteral("Setup"));
    QTRY_VERIFY_WITH_TIMEOUT(windowItem(_window, QStringLiteral("radioFullStatus"))->property("text").toString()
                                 .startsWith(QLatin1String("Detected")), 10000);
    _picture(QStringLiteral("setup"));

    // No vehicle announces itself within the discovery time (made short here): the
    // wizard gives up and leaves pairing mode.
    QObject* wizard = windowObject(_window, QStringLiteral("connectionManagerWizard"));
    QVERIFY(wizard);
    auto failureText = [this]() {
        QQuickItem* page = windowItem(_window, QStringLiteral("connectionManagerFailed"));
        QObject* text = page && page->isVisible() ? findNamed(page, QStringLiteral("waitingText")) : nullptr;
        return text ? text->property("text").toString() : QString();
    };
    _peer->set_broadcasting(false);
    wizard->setProperty("discoveryTimeout", 1500);
    QVERIFY(clickWindowItem(_window, QStringLiteral("setupNextButton")));
    QTRY_COMPARE_WITH_TIMEOUT(_wizardTitle(), QStringLiteral("Failed"), 8000);
    QCOMPARE(failureText(), QStringLiteral("Vehicle not found"));
    QCOMPARE(_manager->pairingStatusStr(), QStringLiteral("Pairing Idle"));
    QVERIFY(_manager->getUnpairedDevices().isEmpty());
    _picture(QStringLiteral("notFound"));

    // Tried again while the vehicle announces itself: discovery finds it at once.
    _peer->set_broadcasting(true);
    wizard->setProperty("discoveryTimeout", 120000);
    QVERIFY(clickWindowItem(_window, QStringLiteral("tryAgainButton")));
    QTRY_VERIFY_WITH_TIMEOUT(_wizardTitle() == QLatin1String("Discovering") || _wizardTitle() == QLatin1String("Discovered"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(_wizardTitle(), QStringLiteral("Discovered"), 15000);
    _picture(QStringLiteral("discovered"));
    auto pairButton = [this]() {
        QQuickItem* row = windowItem(_window, QStringLiteral("connectionManagerDevice_Vehicle1"));
        return row ? qobject_cast<QQuickItem*>(findNamed(row, QStringLiteral("deviceMainButton"))) : nullptr;
    };
    QVERIFY(pairButton());
    QCOMPARE(pairButton()->property("text").toString(), QStringLiteral("Pair"));
    // Offered for pairing, not connected: the row says so.
    QObject* offeredInfo = findNamed(windowItem(_window, QStringLiteral("connectionManagerDevice_Vehicle1")),
                                     QStringLiteral("deviceConnectionInfo"));
    QVERIFY(offeredInfo);
    QCOMPARE(offeredInfo->property("text").toString(), QStringLiteral("Not Connected"));

    // The vehicle does not answer within the pairing time: the wizard says so and
    // forgets the vehicle.
    _peer->set_answer_connect(false);
    wizard->setProperty("pairingTimeout", 2500);
    clickItem(_window, pairButton());
    QTRY_COMPARE_WITH_TIMEOUT(_wizardTitle(), QStringLiteral("Failed"), 10000);
    QCOMPARE(failureText(), QStringLiteral("Failed pairing vehicle"));
    QTRY_VERIFY_WITH_TIMEOUT(_manager->getPairedDevices().isEmpty(), 5000);
    QVERIFY(!_manager->isDeviceConnected(QStringLiteral("Vehicle1")));
    _picture(QStringLiteral("pairingFailed"));

    // Tried again, and the pop-up closed while it waits: the pairing is undone.
    wizard->setProperty("pairingTimeout", 180000);
    QVERIFY(clickWindowItem(_window, QStringLiteral("tryAgainButton")));
    QTRY_COMPARE_WITH_TIMEOUT(_wizardTitle(), QStringLiteral("Pairing"), 5000);
    QTest::keyClick(_window, Qt::Key_Escape);
    QTRY_VERIFY(!popup->property("opened").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(_manager->getPairedDevices().isEmpty(), 5000);
    QVERIFY(!_manager->isDeviceConnecting(QStringLiteral("Vehicle1")));

    // Opened again with nothing paired: the radio types first; this time the vehicle
    // answers and is paired and connected.
    _peer->set_answer_connect(true);
    QVERIFY(clickWindowItem(_window, QStringLiteral("connectToVehicleButton")));
    QTRY_VERIFY(popup->property("opened").toBool());
    QCOMPARE(_wizardTitle(), QStringLiteral("Select Radio"));
    QVERIFY(clickWindowItem(_window, QStringLiteral("radioType_Generic")));
    QTRY_COMPARE(_wizardTitle(), QStringLiteral("Setup"));
    QCOMPARE(int(_manager->settingsJson()["drivers"].size()), 1);
    // The vehicle is still offered from before: the list does not turn from empty, and
    // the discovery time (short here) ends with it discovered.
    wizard->setProperty("discoveryTimeout", 1500);
    QVERIFY(clickWindowItem(_window, QStringLiteral("setupNextButton")));
    QTRY_COMPARE_WITH_TIMEOUT(_wizardTitle(), QStringLiteral("Discovered"), 15000);
    QTRY_VERIFY(pairButton());
    clickItem(_window, pairButton());
    QTRY_VERIFY_WITH_TIMEOUT(_wizardTitle() == QLatin1String("Pairing") || _wizardTitle() == QLatin1String("Connected"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(_wizardTitle(), QStringLiteral("Connected"), 20000);
    QVERIFY(_manager->isDeviceConnected(QStringLiteral("Vehicle1")));
    _picture(QStringLiteral("connected"));

    // The paired vehicle's link is open and its vehicle comes on it.
    LinkInterface* link = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(!_manager->connectedLinkEndpoints().isEmpty()
                                 && (link = _manager->connectedLink(_manager->connectedLinkEndpoints().first())), 5000);
    QCOMPARE(link->linkConfiguration()->name(), QStringLiteral("Vehicle1 (Paired)"));
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle(), 30000);

    QVERIFY(clickWindowItem(_window, QStringLiteral("connectedCloseButton")));
    QTRY_VERIFY(!popup->property("opened").toBool());
}

void RadioWizardWindowTest::linkQualityAndPairedList()
{
    QVERIFY(_manager->isDeviceConnected(QStringLiteral("Vehicle1")));
    QQuickItem* indicator = shownItem(_window, QStringLiteral("customRcRssiIndicator"), 20000);
    QVERIFY(indicator);
    // The radio reports its downlink; the tool bar shows it.
    const uint radio = _manager->settingsJson()["drivers"][0]["local_id"].get<uint>();
    emit _manager->telemetryCallback(radio, QStringLiteral(R"({"RSSI": -67, "SNR": 21})"));
    QTRY_COMPARE(findNamed(indicator, QStringLiteral("downlinkRssi"))->property("text").toString(), QStringLiteral("-67 dBm"));
    QCOMPARE(findNamed(indicator, QStringLiteral("downlinkSnr"))->property("text").toString(), QStringLiteral("21 dB"));
    QVERIFY(indicator->property("percent").toDouble() > 0);
    // Where the tool bar has not room for every indicator, the operator scrolls to it.
    QVERIFY(bringToolBarIndicatorIntoView(_window, indicator));
    clickItem(_window, indicator);
    QObject* details = windowObject(_window, QStringLiteral("linkQualityDetails"));
    QVERIFY(details);
    QTRY_VERIFY(details->property("opened").toBool());
    QObject* managedRssi = windowObject(_window, QStringLiteral("managedDownlinkRssi"));
    QVERIFY(managedRssi);
    QTRY_VERIFY(managedRssi->property("visible").toBool());
    QCOMPARE(managedRssi->property("text").toString(), QStringLiteral("-67 dBm"));
    _picture(QStringLiteral("linkQuality"));
    QMetaObject::invokeMethod(details, "close");
    QTRY_VERIFY(!details->property("opened").toBool());

    // With a vehicle the tool bar's entry is the indicator; it opens the paired list.
    QVERIFY(!windowItem(_window, QStringLiteral("connectToVehicleButton"))->isVisible());
    QVERIFY(clickWindowItem(_window, QStringLiteral("connectionManagerIndicator")));
    QObject* popup = windowObject(_window, QStringLiteral("connectionManagerPopup"));
    QTRY_VERIFY(popup->property("opened").toBool());
    QCOMPARE(_wizardTitle(), QStringLiteral("Connection Manager"));
    QQuickItem* startup = windowItem(_window, QStringLiteral("connectionManagerStartup"));
    QVERIFY(startup && startup->isVisible());
    QQuickItem* row = qobject_cast<QQuickItem*>(findNamed(startup, QStringLiteral("connectionManagerDevice_Vehicle1")));
    QVERIFY(row);
    QCOMPARE(findNamed(row, QStringLiteral("deviceMainButton"))->property("text").toString(), QStringLiteral("Disconnect"));
    QVERIFY(!findNamed(row, QStringLiteral("deviceUnpairButton"))->property("enabled").toBool());
    // A connected vehicle: no other may be added meanwhile.
    QVERIFY(!findNamed(startup, QStringLiteral("addVehicleButton"))->property("enabled").toBool());
    // The radio it is connected through, with its status.
    auto* toggle = qobject_cast<QQuickItem*>(findNamed(row, QStringLiteral("radioListToggle")));
    QVERIFY(toggle);
    QTRY_VERIFY(toggle->isVisible());
    clickItem(_window, toggle);
    QObject* chip = findNamed(row, QStringLiteral("radioStatusText"));
    QVERIFY(chip);
    QTRY_VERIFY(chip->property("text").toString().contains(QLatin1String("RSSI -67dBm")));
    _picture(QStringLiteral("pairedList"));
    // The vehicle's video is switched off and on again from its row.
    Device* device = _manager->device(QStringLiteral("Vehicle1"));
    QVERIFY(device && device->videoEnabled());
    auto* video = qobject_cast<QQuickItem*>(findNamed(row, QStringLiteral("deviceVideoButton")));
    QVERIFY(video && video->isEnabled());
    clickItem(_window, video);
    QTRY_VERIFY(!device->videoEnabled());
    QVERIFY(!video->property("checked").toBool());
    clickItem(_window, video);
    QTRY_VERIFY(device->videoEnabled());

    // The vehicle's radio settings replace the list until they are accepted.
    clickItem(_window, qobject_cast<QQuickItem*>(findNamed(row, QStringLiteral("deviceSettingsButton"))));
    QQuickItem* editor = nullptr;
    QTRY_VERIFY((editor = windowItem(_window, QStringLiteral("connectionManagerVehicleEditor"))) && editor->isVisible());
    QVERIFY(!windowItem(_window, QStringLiteral("wizardPages"))->isVisible());
    QCOMPARE(editor->property("vehicleName").toString(), QStringLiteral("Vehicle1"));
    _picture(QStringLiteral("vehicleSettings"));
    QVERIFY(clickWindowItem(_window, QStringLiteral("vehicleEditorAcceptButton")));
    QTRY_VERIFY(windowItem(_window, QStringLiteral("wizardPages"))->isVisible());
    QVERIFY(!windowItem(_window, QStringLiteral("connectionManagerVehicleEditor")));
    QTest::keyClick(_window, Qt::Key_Escape);
    QTRY_VERIFY(!popup->property("opened").toBool());
}

void RadioWizardWindowTest::pairedRowFollowsTheConnection()
{
    QVERIFY(_manager->isDeviceConnected(QStringLiteral("Vehicle1")));
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle() && vehicles->activeVehicle()->parameterManager()->parametersReady(),
                             30000);
    QVERIFY(clickWindowItem(_window, QStringLiteral("connectionManagerIndicator")));
    QObject* popup = windowObject(_window, QStringLiteral("connectionManagerPopup"));
    QTRY_VERIFY(popup->property("opened").toBool());
    // Closed whatever the outcome, so that the pages after it can be reached.
    const auto closePopup = qScopeGuard([popup]() { QMetaObject::invokeMethod(popup, "close"); });
    QQuickItem* startup = windowItem(_window, QStringLiteral("connectionManagerStartup"));
    QVERIFY(startup && startup->isVisible());
    QQuickItem* row = qobject_cast<QQuickItem*>(findNamed(startup, QStringLiteral("connectionManagerDevice_Vehicle1")));
    QVERIFY(row);
    QObject* name = findNamed(row, QStringLiteral("deviceName"));
    QObject* info = findNamed(row, QStringLiteral("deviceConnectionInfo"));
    QObject* mainButton = findNamed(row, QStringLiteral("deviceMainButton"));
    QObject* video = findNamed(row, QStringLiteral("deviceVideoButton"));
    QVERIFY(name && info && mainButton && video);
    // Connected: the row names the radio it goes through (the station's first Generic
    // radio), set apart from the vehicle's name.
    QTRY_COMPARE(info->property("text").toString(), QStringLiteral("Generic"));
    QVERIFY(qobject_cast<QQuickItem*>(info)->isVisible());
    QVERIFY(info->property("color").value<QColor>() != name->property("color").value<QColor>());
    _picture(QStringLiteral("pairedRowConnected"));

    // Disconnected from its row: the vehicle side is told, and the row says so.
    const std::size_t disconnects = _peer->received("disconnect").size();
    QCOMPARE(mainButton->property("text").toString(), QStringLiteral("Disconnect"));
    // Not while the radios take the settings accepted before.
    QTRY_VERIFY_WITH_TIMEOUT(mainButton->property("enabled").toBool(), 10000);
    clickItem(_window, qobject_cast<QQuickItem*>(mainButton));
    QTRY_VERIFY_WITH_TIMEOUT(!_manager->isDeviceConnected(QStringLiteral("Vehicle1")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(_peer->received("disconnect").size() > disconnects, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(info->property("text").toString(), QStringLiteral("Not Connected"), 5000);
    QCOMPARE(info->property("color").value<QColor>(), name->property("color").value<QColor>());
    QTRY_COMPARE(mainButton->property("text").toString(), QStringLiteral("Connect"));
    QVERIFY(!video->property("enabled").toBool());
    _picture(QStringLiteral("pairedRowDisconnected"));

    // Connected again from the row: the radio is named again.
    QTRY_VERIFY(mainButton->property("enabled").toBool());
    clickItem(_window, qobject_cast<QQuickItem*>(mainButton));
    QTRY_VERIFY_WITH_TIMEOUT(_manager->isDeviceConnected(QStringLiteral("Vehicle1")), 20000);
    QVERIFY(_peer->connected());
    QTRY_COMPARE_WITH_TIMEOUT(info->property("text").toString(), QStringLiteral("Generic"), 5000);
    QVERIFY(info->property("color").value<QColor>() != name->property("color").value<QColor>());
    QTRY_COMPARE(mainButton->property("text").toString(), QStringLiteral("Disconnect"));
    QTRY_VERIFY(video->property("enabled").toBool());
    QTest::keyClick(_window, Qt::Key_Escape);
    QTRY_VERIFY(!popup->property("opened").toBool());
}

void RadioWizardWindowTest::radioSettingsPage()
{
    QVERIFY(clickWindowItem(_window, QStringLiteral("viewButton3")));
    int radioPage = -1;
    for (int i = 0; i < 40 && radioPage < 0; ++i) {
        QQuickItem* button = windowItem(_window, QStringLiteral("settingsPage%1").arg(i));
        if (button && button->property("text").toString() == QLatin1String("Radio")) {
            radioPage = i;
        }
    }
    QVERIFY(radioPage >= 0);
    QVERIFY(clickWindowItem(_window, QStringLiteral("settingsPage%1").arg(radioPage)));
    QQuickItem* open = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((open = windowItem(_window, QStringLiteral("radioBoxSettingsButton"))) != nullptr, 5000);
    // The box answers its status path: its page can be opened.
    QTRY_VERIFY_WITH_TIMEOUT(open->isEnabled(), 5000);
    QVERIFY(!windowItem(_window, QStringLiteral("radioBoxNotWired"))->isVisible());
    bool headSeen = false;
    for (const LoopbackHttpServer::Request& request : _radioBox->requests) {
        headSeen = headSeen || (request.method == "HEAD" && request.path == "/api/sysinfo/v1.0/radio_wired_status");
    }
    QVERIFY(headSeen);
    _picture(QStringLiteral("radioSettings"));

    // The box goes away: at the next probe the page says so.
    _radioBox->setHandler([](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.status = 503;
        return response;
    });
    QTRY_VERIFY_WITH_TIMEOUT(!open->isEnabled(), 8000);
    QVERIFY(windowItem(_window, QStringLiteral("radioBoxNotWired"))->isVisible());

    // It answers again, then takes the probes and never answers them (a box that hangs,
    // or a cable pulled while the connection stands): the page says so all the same.
    _radioBox->setHandler([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response(); });
    QTRY_VERIFY_WITH_TIMEOUT(open->isEnabled(), 8000);
    const int answered = _radioBox->requests.size();
    _radioBox->setHandler([](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.status = -1;
        return response;
    });
    QTRY_VERIFY_WITH_TIMEOUT(!open->isEnabled(), 12000);
    QVERIFY(windowItem(_window, QStringLiteral("radioBoxNotWired"))->isVisible());
    QVERIFY(_radioBox->requests.size() > answered);
    _picture(QStringLiteral("radioSettingsBoxSilent"));
}

void RadioWizardWindowTest::cleanupTestCase()
{
    if (_manager) {
        _manager->shutdown();
    }
    _peer.reset();
    if (_fake) {
        _fake->stopHeartbeats();
    }
    _params.reset();
    _fake.reset();
    _radioBox.reset();
    QSettings().remove(QStringLiteral("Kestrum/radioBoxAddress"));
}

int main(int argc, char* argv[])
{
    return runInsideApplication({ argv[0] }, [&]() {
        RadioWizardWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}
#include "RadioWizardWindowTest.moc"
