// The vehicle's protected advanced mode and its cloud page in the running program. A
// fake vehicle on the program's UDP port 14550 speaks from 127.0.0.7, whose computer
// serves its REST API over HTTPS on port 443 (a certificate made by the openssl tool)
// and its cloud services over HTTP on port 80. The operator switches advanced mode on
// from the General settings: the vehicle demands its administrator password, the login
// pop-up takes it, and the vehicle's token reaches the task monitor and the cloud status;
// switching off logs out. The cloud page then shows the vehicle's cloud settings inside
// the program and pushes a switch to the vehicle.
//
// The cases run in order on one program. CTest starts it as the test user on an X server
// of its own, in a network namespace of its own where the test user may bind ports 80
// and 443; SKYLOOM_PICTURES_DIR is the folder for the pictures.

#include "CustomPlugin.h"
#include "CustomQuickInterface.h"
#include "FakeCamera.h"
#include "FakeVehicle.h"
#include "KelvraStatus.h"
#include "LoopbackHttpsServer.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvCorePlugin.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowTestItems.h"
#include "Support/WindowPictures.h"
#include "Support/QuickVehicleMenuNavigation.h"
#include "AppSettings.h"
#include "OnlineService.h"
#include "OnlineUser.h"
#include "SettingsManager.h"
#include "TaskMonitorClient.h"
#include "Utility/VehicleTlsTrust.h"
#include "Vehicle.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

const QString kVehicle = QStringLiteral("127.0.0.7");
const QByteArray kPassword = "s3cret";

} // namespace

class KelvraWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void advancedModeAsksForTheVehiclePassword();
    void switchingOffLogsOut();
    void cloudPageInsideTheProgram();
    void cloudTabSyncAndDelivery();
    void profileEntryFollowsTheCloudConnection();
    void cleanupTestCase();

private:
    QObject* _object(const QString& name) const
    {
        return findInWindow(_window, name);
    }
    QQuickItem* _item(const QString& name) const { return qobject_cast<QQuickItem*>(_object(name)); }
    bool _click(const QString& name);
    // Clicks until the condition holds: a message the program raised meanwhile (which
    // takes the click) is closed before each try.
    bool _clickUntil(const QString& name, const std::function<bool()>& done);
    void _picture(const QString& name);
    QObject* _login() const;
    void _showGeneralSettings();
    void _type(const QString& text)
    {
        for (const QChar c : text) {
            QTest::keyClick(_window, c.toLatin1());
        }
    }

    QQuickWindow* _window = nullptr;
    QTemporaryDir _dir;
    QSslCertificate _certificate;
    QSslKey _key;
    std::unique_ptr<LoopbackHttpsServer> _api;
    std::unique_ptr<LoopbackHttpServer> _cloud;
    std::unique_ptr<FakeVehicle> _fake;
    std::unique_ptr<FakeCamera> _camera;
    std::unique_ptr<QObject> _cloudPage;
    // The vehicle's cloud connection as its settings service reports it.
    bool _cloudDisabled = false;
};

bool KelvraWindowTest::_click(const QString& name)
{
    acceptMessageDialogs();
    QQuickItem* item = nullptr;
    const bool shown = QTest::qWaitFor([&]() {
        item = _item(name);
        return item && item->isVisible() && item->isEnabled() && item->width() > 0;
    }, 10000);
    if (!shown) {
        qWarning() << "not shown:" << name;
        return false;
    }
    // Where it settles: a pop-up that has just opened may still be laid out or moving.
    QPointF where = item->mapToScene(QPointF(0, 0));
    for (int i = 0; i < 20; i++) {
        QTest::qWait(50);
        const QPointF now = item->mapToScene(QPointF(0, 0));
        if (now == where) {
            break;
        }
        where = now;
    }
    clickItem(_window, item);
    return true;
}

bool KelvraWindowTest::_clickUntil(const QString& name, const std::function<bool()>& done)
{
    for (int attempt = 0; attempt < 4; attempt++) {
        if (!_click(name)) {
            return false;
        }
        if (QTest::qWaitFor(done, 3000)) {
            return true;
        }
        qInfo() << "clicked again:" << name;
    }
    return false;
}

void KelvraWindowTest::_picture(const QString& name)
{
    QTest::qWait(300);
    takePicture(_window->contentItem(), QStringLiteral("kelvra-%1.png").arg(name));
}

QObject* KelvraWindowTest::_login() const
{
    auto* plugin = qobject_cast<CustomPlugin*>(orvApp()->toolbox()->corePlugin());
    return plugin && plugin->_customQuickInterface ? plugin->_customQuickInterface->advancedModeLogin() : nullptr;
}

void KelvraWindowTest::_showGeneralSettings()
{
    QVERIFY(_click(QStringLiteral("viewButton3")));
    QVERIFY(_click(QStringLiteral("settingsPage0")));
    QTRY_VERIFY(_item(QStringLiteral("generalSettingsPage")));
    QQuickItem* toggle = nullptr;
    QTRY_VERIFY((toggle = _item(QStringLiteral("advancedModeSwitch"))) != nullptr);
    // Scrolled into view as the operator's wheel would.
    QQuickItem* flick = toggle->parentItem();
    while (flick && !flick->inherits("QQuickFlickable")) {
        flick = flick->parentItem();
    }
    if (flick) {
        auto* content = flick->property("contentItem").value<QQuickItem*>();
        const QPointF inContent = toggle->mapToItem(content, QPointF(0, 0));
        flick->setProperty("contentY", qMax(0.0, inContent.y() - flick->height() / 2));
    }
}

void KelvraWindowTest::initTestCase()
{
    QVERIFY(_dir.isValid());
    if (!LoopbackHttpsServer::makeCertificate(_dir.path(), QStringLiteral("vehicle-computer"), &_certificate, &_key)) {
        QSKIP("The openssl tool could not make a certificate");
    }
    _api = std::make_unique<LoopbackHttpsServer>(_certificate, _key, [](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        if (request.path == "/api/sysinfo/v1.0/admin_protection") {
            response.body = "true\n";
        } else if (request.path == "/api/sysinfo/v1.0/login") {
            const bool right = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("password")).toString().toUtf8() == kPassword;
            response.status = right ? 200 : 401;
            response.body = QJsonDocument(QJsonObject{ { "message", right ? "Welcome" : "Wrong password" }, { "result", right } }).toJson();
            if (right) {
                response.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("access_token_cookie=vehicle-jwt-1; Path=/")));
                response.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("csrf_access_token=vehicle-csrf-1; Path=/")));
            }
        } else if (request.path == "/api/sysinfo/v1.0/logout") {
            response.body = R"({"message":"Bye","result":true})";
        } else if (request.path == "/api/sysinfo/v1.0/connectivity") {
            response.body = R"({"status":"online"})";
        } else if (request.path.endsWith("/reload")) {
            response.body = "{}";
        } else {
            response.status = 404;
        }
        return response;
    }, QHostAddress(kVehicle), 443);
    _cloud = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        if (request.path == "/api/kelvra/" && request.method == "GET" && _cloudDisabled) {
            response.body = R"({"cloud":{"disabled":true},"stream":"","aws_region":"eu-central-1"})";
        } else if (request.path == "/api/kelvra/" && request.method == "GET") {
            response.body = R"({"cloud":{"disabled":false},"stream":"","aws_region":"eu-central-1",
                               "features":{"telemetry":{"enabled":false},"picture_upload":{"enabled":true},"live_stream":{"enabled":false}},
                               "identity":{"vehicle_id":"31","name":"Sabrel 31"}})";
        } else if (request.path == "/api/sysinfo/v1.0/connectivity") {
            response.body = R"({"status":"online"})";
        } else if (request.path.startsWith("/api/kelvra/")) {
            response.status = 204;
        } else {
            response.status = 404;
        }
        return response;
    }, QHostAddress(kVehicle), 80);
    QVERIFY2(_api->isListening() && _cloud->isListening(), "ports 80 and 443 of 127.0.0.7 in the test's namespace");

    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));

    _fake = std::make_unique<FakeVehicle>(31, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    QVERIFY(_fake->addUdpTransport(14550, 0, kVehicle) >= 0);
    // A camera with two video streams: the live-video choices.
    _camera = std::make_unique<FakeCamera>(_fake.get(), MAV_COMP_ID_CAMERA);
    _camera->setNames("Quillon", "EO-1");
    _camera->setFlags(CAMERA_CAP_FLAGS_HAS_VIDEO_STREAM);
    FakeCamera::Stream wide;
    wide.id = 1;
    wide.name = "Wide";
    wide.uri = "rtsp://127.0.0.7:8554/cam/wide";
    FakeCamera::Stream zoom;
    zoom.id = 2;
    zoom.name = "Zoom";
    zoom.uri = "rtsp://127.0.0.7:8554/cam/zoom";
    _camera->setStreams({ wide, zoom });
    _camera->startHeartbeats(200);
    _fake->startHeartbeats(200);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle() && vehicles->activeVehicle()->id() == 31, 30000);
}

// The vehicle demands a login: the switch opens the login pop-up, a wrong password shows
// the vehicle's refusal, the right one unlocks the core plugin's confirmation, and the
// vehicle's token reaches the task monitor and the cloud status.
void KelvraWindowTest::advancedModeAsksForTheVehiclePassword()
{
    QObject* login = _login();
    QVERIFY(login);
    QTRY_VERIFY_WITH_TIMEOUT(login->property("loginRequired").toBool(), 15000);
    // The first contact pinned the vehicle's certificate for its address, and the
    // fixed-wing landing app client trusts it from then on: its health check passes.
    QCOMPARE(VehicleTlsTrust::instance()->pinnedCertificate(kVehicle), _certificate);
    auto* customPlugin = qobject_cast<CustomPlugin*>(orvApp()->toolbox()->corePlugin());
    VehicleApps* landingApp = customPlugin->_customQuickInterface->vehicleApps();
    QCOMPARE(landingApp->baseUrl(), QUrl(QStringLiteral("https://127.0.0.7/api/")));
    landingApp->reloadFWLandingApp();
    QTRY_COMPARE(landingApp->fwLandingStatus(), VehicleApps::Success);
    QCOMPARE(_api->requests.last().path, QByteArray("/api/apps/v1.0/apps/duv.tarvexon.fixedwing-landing/reload"));
    landingApp->setFwLandingStatus(VehicleApps::None);
    acceptMessageDialogs();
    OrvCorePlugin* plugin = orvApp()->toolbox()->corePlugin();
    plugin->setShowAdvancedUI(false);

    _showGeneralSettings();
    QVERIFY(_clickUntil(QStringLiteral("advancedModeSwitch"),
                        [this]() { return _object(QStringLiteral("advancedModeLoginPopup"))->property("opened").toBool(); }));
    QCOMPARE(_item(QStringLiteral("advancedModeLoginTitle"))->property("text").toString(), QStringLiteral("Authentication Required"));
    QVERIFY(!_object(QStringLiteral("advancedModeConfirm"))->property("visible").toBool());
    QVERIFY(!plugin->showAdvancedUI());
    _picture(QStringLiteral("advanced-mode-login"));

    QQuickItem* field = _item(QStringLiteral("advancedModePasswordField"));
    QCOMPARE(field->property("echoMode").toInt(), 2); // masked
    clickItem(_window, field);
    _type(QStringLiteral("wrong"));
    QVERIFY(_clickUntil(QStringLiteral("advancedModeLoginButton"), [this]() {
        return _item(QStringLiteral("advancedModeLoginStatus"))->property("text").toString() == QLatin1String("Wrong password");
    }));
    QVERIFY(_item(QStringLiteral("advancedModeLoginFailedIcon"))->isVisible());
    QVERIFY(!plugin->showAdvancedUI());
    _picture(QStringLiteral("advanced-mode-login-refused"));

    field->setProperty("text", QString());
    clickItem(_window, field);
    _type(QString::fromLatin1(kPassword));
    QVERIFY(_clickUntil(QStringLiteral("advancedModeLoginButton"),
                        [this]() { return _object(QStringLiteral("advancedModeConfirm"))->property("opened").toBool(); }));
    QVERIFY(!_object(QStringLiteral("advancedModeLoginPopup"))->property("visible").toBool());
    QVERIFY(_clickUntil(QStringLiteral("advancedModeConfirmYes"), [plugin]() { return plugin->showAdvancedUI(); }));

    TaskMonitorClient* taskMonitor = orvApp()->toolbox()->multiVehicleManager()->taskMonitorClient();
    QVERIFY(taskMonitor);
    QCOMPARE(taskMonitor->token(), QStringLiteral("vehicle-jwt-1"));
    QCOMPARE(KelvraStatus::getInstance()->jwt(), QStringLiteral("vehicle-jwt-1"));
    // The password went to the verified vehicle only, never over plain HTTP.
    for (const LoopbackHttpServer::Request& request : _cloud->requests) {
        QVERIFY(!request.body.contains(kPassword));
    }
    _picture(QStringLiteral("advanced-mode-on"));
}

void KelvraWindowTest::switchingOffLogsOut()
{
    OrvCorePlugin* plugin = orvApp()->toolbox()->corePlugin();
    QVERIFY(plugin->showAdvancedUI());
    QVERIFY(_clickUntil(QStringLiteral("advancedModeSwitch"),
                        [this]() { return _object(QStringLiteral("advancedModeLoginPopup"))->property("opened").toBool(); }));
    QCOMPARE(_item(QStringLiteral("advancedModeLoginTitle"))->property("text").toString(), QStringLiteral("Disabling Advanced Mode"));
    QVERIFY(!_item(QStringLiteral("advancedModePasswordField"))->isVisible());
    _picture(QStringLiteral("advanced-mode-logout"));
    QVERIFY(_clickUntil(QStringLiteral("advancedModeLogoutButton"), [plugin]() { return !plugin->showAdvancedUI(); }));
    QVERIFY(!_object(QStringLiteral("advancedModeLoginPopup"))->property("visible").toBool());
    QCOMPARE(orvApp()->toolbox()->multiVehicleManager()->taskMonitorClient()->token(), QString());
    QCOMPARE(KelvraStatus::getInstance()->jwt(), QString());
    QCOMPARE(_api->requests.last().path, QByteArray("/api/sysinfo/v1.0/logout"));
}

// The cloud page in the program's own engine and window: waiting, then the vehicle's
// settings; a switch released pushes that one item to the vehicle. The connectivity row's
// source is the same status object, offered by the build's QML interface.
void KelvraWindowTest::cloudPageInsideTheProgram()
{
    QQmlComponent component(orvApp()->qmlEngine(), QUrl(QStringLiteral("qrc:/QuickVehicleMenu/CloudMenuItem.qml")));
    QVERIFY2(component.status() == QQmlComponent::Ready, qPrintable(component.errorString()));
    _cloudPage.reset(component.create());
    auto* page = qobject_cast<QQuickItem*>(_cloudPage.get());
    QVERIFY(page);
    QCOMPARE(page->property("title").toString(), QStringLiteral("Tarvexon Kelvra"));
    page->setParentItem(_window->contentItem());
    page->setZ(2001);
    page->setSize(QSizeF(520, 760));
    page->setX(20);

    // The vehicle came while the menu was closed: one settings request, no connectivity
    // request.
    auto count = [this](const QByteArray& path) {
        int found = 0;
        for (const LoopbackHttpServer::Request& request : _cloud->requests) {
            found += request.path == path ? 1 : 0;
        }
        return found;
    };
    QCOMPARE(count("/api/kelvra/"), 1);
    QCOMPARE(count("/api/sysinfo/v1.0/connectivity"), 0);

    KelvraStatus* status = KelvraStatus::getInstance();
    status->setEnableKelvraStatusPoll(true);
    status->setEnableInternetStatusPoll(true);
    QTRY_VERIFY_WITH_TIMEOUT(status->isKelvraHaveBeenPolled(), 10000);
    QTRY_COMPARE(page->property("state_").toString(), QStringLiteral("configuration"));
    QCOMPARE(status->kelvraSettings().vehicleKelvraName, QVariant(QStringLiteral("Sabrel 31")));
    QVERIFY(_item(QStringLiteral("pictureUploadSwitch"))->property("checked").toBool());
    QVERIFY(!_item(QStringLiteral("telemetrySwitch"))->property("checked").toBool());
    QCOMPARE(_item(QStringLiteral("regionList"))->property("currentIndex").toInt(), int(KelvraSettings::EUCentral));
    QVERIFY(!_item(QStringLiteral("regionList"))->isEnabled());
    // Logged out of the cloud: the report waits for a sign-in.
    QVERIFY(!_item(QStringLiteral("maintenanceCreate"))->isEnabled());

    const int before = _cloud->requests.size();
    auto pushed = [&]() {
        for (int i = before; i < _cloud->requests.size(); i++) {
            if (_cloud->requests.at(i).method == "PUT" && _cloud->requests.at(i).body == "{\"telemetry\":true}") {
                return true;
            }
        }
        return false;
    };
    QVERIFY(_clickUntil(QStringLiteral("telemetrySwitch"), pushed));
    // The switch shows the vehicle's state again: the vehicle here keeps telemetry off.
    QTRY_VERIFY(!_item(QStringLiteral("telemetrySwitch"))->property("checked").toBool());
    // Only that item went out.
    for (int i = before; i < _cloud->requests.size(); i++) {
        QVERIFY(_cloud->requests.at(i).method == "GET" || _cloud->requests.at(i).body == "{\"telemetry\":true}");
    }

    // The live-video choices are the camera's streams, each named by the camera's model
    // and the stream, keyed by the last segment of its address; a choice pushes its key.
    QTRY_COMPARE_WITH_TIMEOUT(status->streamValues(), QStringList({ "EO-1 - Wide", "EO-1 - Zoom" }), 20000);
    QCOMPARE(status->streamKeys(), QStringList({ "wide", "zoom" }));
    KelvraSettings chosen = status->kelvraSettings();
    chosen.stream = 1;
    status->pushKelvraSettingsToVehicle(chosen);
    auto streamPushed = [&]() {
        for (const LoopbackHttpServer::Request& request : _cloud->requests) {
            if (request.method == "PUT" && request.path == "/api/kelvra/kelvra_stream" && request.body == "{\"stream\":\"zoom\"}") {
                return true;
            }
        }
        return false;
    };
    QTRY_VERIFY(streamPushed());

    auto* plugin = qobject_cast<CustomPlugin*>(orvApp()->toolbox()->corePlugin());
    QObject* rowSource = plugin->_customQuickInterface->kelvraStatus();
    QCOMPARE(rowSource, static_cast<QObject*>(status));
    QTRY_VERIFY_WITH_TIMEOUT(rowSource->property("isInternetAvailable").toBool(), 10000);
    _picture(QStringLiteral("cloud-page"));
    status->setEnableKelvraStatusPoll(false);
    status->setEnableInternetStatusPoll(false);
    page->setParentItem(nullptr);
}

void KelvraWindowTest::cleanupTestCase()
{
    _cloudPage.reset();
    _camera.reset();
    _fake.reset();
}

// The menu's own Cloud tab, reached from the tool bar: its switch turns mission cloud sync on
// and off, and its "Delivery" button waits for a signed-in pilot, then opens the main
// window's delivery popup over the plan view's plan.
void KelvraWindowTest::cloudTabSyncAndDelivery()
{
    KelvraStatus* status = KelvraStatus::getInstance();
    status->setEnableKelvraStatusPoll(true);
    QVERIFY(quick_menu_navigation::openMenuPage(_window, QStringLiteral("Cloud")));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("deliveryButton")) && _item(QStringLiteral("deliveryButton"))->isVisible(), 15000);

    Fact* sync = orvApp()->toolbox()->settingsManager()->appSettings()->enableMissionCloud();
    sync->setRawValue(false);
    QVERIFY(_clickUntil(QStringLiteral("missionCloudSwitch"), [sync]() { return sync->rawValue().toBool(); }));
    QVERIFY(_item(QStringLiteral("missionCloudSwitch"))->property("checked").toBool());

    QVERIFY(!_item(QStringLiteral("deliveryButton"))->isEnabled());
    QCOMPARE(_item(QStringLiteral("deliveryText"))->property("text").toString(),
             QStringLiteral("Log in with your Pilot account to poll a new delivery."));
    auto* online = qobject_cast<OnlineService*>(orvApp()->toolbox()->onlineService());
    QVERIFY(online);
    online->user()->setKelvraId(QStringLiteral("auth0|pilot-7"));
    online->user()->setExpiration(QDateTime::currentDateTimeUtc().addSecs(3600));
    online->user()->setJwtToken(QStringLiteral("pilot-token"));
    QTRY_VERIFY(_item(QStringLiteral("deliveryButton"))->isEnabled());
    QCOMPARE(_item(QStringLiteral("deliveryText"))->property("text").toString(),
             QStringLiteral("Start pooling a new delivery from the Kelvra."));
    _picture(QStringLiteral("cloud-tab-delivery"));

    QObject* loader = _object(QStringLiteral("deliveryPopupLoader"));
    QVERIFY(loader);
    QVERIFY(_click(QStringLiteral("deliveryButton")));
    QObject* popup = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((popup = loader->property("item").value<QObject*>()) && popup->property("opened").toBool(), 15000);
    QObject* planView = findNamed(_window->contentItem(), QStringLiteral("planMasterController"));
    QVERIFY2(planView, "the plan view was made for the delivery's plan");
    QTRY_COMPARE(popup->property("planMasterController").value<QObject*>(), planView);
    _picture(QStringLiteral("cloud-tab-delivery-popup"));
    QMetaObject::invokeMethod(popup, "close");
    QTRY_VERIFY(!popup->property("opened").toBool());

    QVERIFY(_clickUntil(QStringLiteral("missionCloudSwitch"), [sync]() { return !sync->rawValue().toBool(); }));
    online->user()->setJwtToken(QString());
    status->setEnableKelvraStatusPoll(false);
}

// The drawer offers the pilot profile only while the vehicle's cloud connection is
// enabled; the user account stays.
void KelvraWindowTest::profileEntryFollowsTheCloudConnection()
{
    auto overlayItem = [this](const QString& name) -> QQuickItem* {
        auto* overlay = qvariant_cast<QQuickItem*>(_window->property("overlay"));
        QObject* found = overlay ? findNamed(overlay, name) : nullptr;
        return qobject_cast<QQuickItem*>(found ? found : _object(name));
    };
    auto drawerShows = [&](const QString& entry) {
        // The quick vehicle menu the cloud tab left open would take the click.
        if (QObject* menu = _object(QStringLiteral("quickVehicleMenu"))) {
            QMetaObject::invokeMethod(menu, "close");
            if (!QTest::qWaitFor([menu]() { return !menu->property("visible").toBool(); }, 5000)) {
                return -5;
            }
        }
        QObject* drawer = _object(QStringLiteral("toolBarDrawer"));
        if (!drawer) {
            drawer = overlayItem(QStringLiteral("toolBarDrawer"));
        }
        if (!drawer) {
            qWarning() << "no drawer";
            return -1;
        }
        if (!_click(QStringLiteral("toolBarDrawerButton"))) {
            return -2;
        }
        if (!QTest::qWaitFor([drawer]() { return drawer->property("opened").toBool(); }, 5000)) {
            return -3;
        }
        QQuickItem* item = overlayItem(entry);
        const int shown = item && item->isVisible() ? 1 : 0;
        QMetaObject::invokeMethod(drawer, "close");
        return QTest::qWaitFor([drawer]() { return !drawer->property("visible").toBool(); }, 5000) ? shown : -4;
    };
    KelvraStatus* status = KelvraStatus::getInstance();
    QTRY_VERIFY(status->kelvraSettings().kelvraConnectionEnabled);
    QCOMPARE(drawerShows(QStringLiteral("userProfileEntry")), 1);

    _cloudDisabled = true;
    status->requestKelvraSettings();
    QTRY_VERIFY_WITH_TIMEOUT(!status->kelvraSettings().kelvraConnectionEnabled, 10000);
    QCOMPARE(drawerShows(QStringLiteral("userProfileEntry")), 0);
    QCOMPARE(drawerShows(QStringLiteral("userAccountEntry")), 1);

    _cloudDisabled = false;
    status->requestKelvraSettings();
    QTRY_VERIFY_WITH_TIMEOUT(status->kelvraSettings().kelvraConnectionEnabled, 10000);
    QCOMPARE(drawerShows(QStringLiteral("userProfileEntry")), 1);
}

int main(int argc, char* argv[])
{
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        KelvraWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "KelvraWindowTest.moc"
