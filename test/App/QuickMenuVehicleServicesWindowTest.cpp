// The quick vehicle menu and the services of the vehicle's computer, in the running
// program: a fake vehicle on the program's UDP port 14550 whose computer answers on port
// 80 of its address (127.0.0.1). While the menu is shown the computer's task monitor is
// asked for the apps' tasks as well. The vehicle's NTRIP app brings the "RTK Corrections"
// row to the More tab, whose page shows how the corrections travel and how they fare:
// through the vehicle's own connection, or through this station's from a caster on a
// loopback port; its buttons ask again and hand the app's settings page to the browser.
// The GPS indicator of the tool bar opens the menu on the GPS settings page.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a network
// namespace of its own where the test user may bind port 80.

#include "CasterFixtures.h"
#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "FlyViewSettings.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "QuickVehicleMenu/QuickVehicleMenu.h"
#include "Registry/Registry.h"
#include "SettingsManager.h"
#include "Support/InsideApplication.h"
#include "Support/QuickVehicleMenuNavigation.h"
#include "Support/WindowPictures.h"
#include "Support/WindowTestItems.h"
#include "VehicleApps/FakeVisionApps.h"
#include "Vehicle.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QUrlQuery>
#include <QtTest>

using namespace quick_menu_navigation;

namespace {

QMutex           g_qmlMutex;
QStringList      g_qmlProblems;
QtMessageHandler g_previousHandler = nullptr;

// The engine's warnings about the menu's pages and the tool bar.
void recordQmlProblems(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg
        && (message.contains(QLatin1String("qrc:/QuickVehicleMenu/")) || message.contains(QLatin1String("qrc:/maintoolbar/")))
        && !message.contains(QLatin1String("No such file or directory"))) {
        QMutexLocker locker(&g_qmlMutex);
        g_qmlProblems << message;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

// The system browser as the program reaches it: the pages it is handed.
class TestBrowser : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

constexpr const char* kTaskMonitorPath = "/api/task-monitor/status";
constexpr const char* kNtripSettingsPath = "/apps/duv.tarvexon.rtkfeed/api/settings";
constexpr const char* kNtripStatusPath = "/apps/duv.tarvexon.rtkfeed/api/status";

// The NTRIP app's settings as the vehicle's computer gives them.
QByteArray ntripSettings(bool vehicleConnectivity, int port)
{
    const QJsonObject settings {
        { "enable_ntrip", true },           { "use_vehicle_connectivity", vehicleConnectivity },
        { "use_kelvra", false },            { "use_virtual_reference", false },
        { "use_local_datum", false },       { "use_tls", false },
        { "host", "127.0.0.1" },            { "port", port },
        { "mountpoint", "ZURICH" },         { "username", "base" },
        { "password", "pa55" },
    };
    return QJsonDocument(settings).toJson(QJsonDocument::Compact);
}

} // namespace

class QuickMenuVehicleServicesWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void taskMonitorAsksForAppsWhileMenuIsShown();
    void rtkCorrectionsThroughTheVehicle();
    void rtkCorrectionsThroughTheStation();
    void gpsIndicatorOpensGpsSettings();
    void cleanupTestCase();

private:
    void _closeMenu();
    QString _text(QQuickItem* page, const QString& name) const
    {
        QObject* item = findNamed(page, name);
        return item ? item->property("text").toString() : QString();
    }
    QString _rowText(const QString& row) const
    {
        QObject* item = object(_window, QStringLiteral("menuRow_") + row);
        QObject* description = item ? findNamed(item, QStringLiteral("menuRowDescription")) : nullptr;
        return description ? description->property("text").toString() : QString();
    }
    // The "app-polling" values of the task monitor requests the computer received from
    // the mark on.
    QStringList _pollsSince(int mark) const
    {
        QStringList polls;
        const auto& requests = _computer->server.requests;
        for (int i = mark; i < requests.size(); i++) {
            const QUrl url(QString::fromLatin1(requests[i].path));
            if (requests[i].method == "GET" && url.path() == QLatin1String(kTaskMonitorPath)) {
                polls << QUrlQuery(url).queryItemValue(QStringLiteral("app-polling"));
            }
        }
        return polls;
    }
    bool _hasExtrasRow(const QString& title) const
    {
        QAbstractItemModel* extras = orvApp()->toolbox()->quickVehicleMenu()->extrasMenuModel();
        return !extras->match(extras->index(0, 0), 256, title, 1, Qt::MatchExactly).isEmpty();
    }

    QQuickWindow*                        _window = nullptr;
    std::unique_ptr<FakeVehicle>         _fake;
    std::unique_ptr<FakeParameterServer> _params;
    std::unique_ptr<FakeVisionApps>      _computer;
    TestBrowser                          _browser;
};

void QuickMenuVehicleServicesWindowTest::_closeMenu()
{
    quick_menu_navigation::closeMenu(_window);
}

void QuickMenuVehicleServicesWindowTest::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(recordQmlProblems);
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));

    _computer = std::make_unique<FakeVisionApps>(QHostAddress::LocalHost, 80);
    QVERIFY2(_computer->server.isListening(), "port 80 of 127.0.0.1 in the test's namespace");
    _computer->listVideo2Ros = false;
    _computer->listVeridon = false;
    _computer->listMonitor = false;
    _computer->otherGets.insert(QByteArray(kTaskMonitorPath) + "?app-polling=0", "[]");
    _computer->otherGets.insert(QByteArray(kTaskMonitorPath) + "?app-polling=1", "[]");

    _fake = std::make_unique<FakeVehicle>(1, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    _params = std::make_unique<FakeParameterServer>(_fake.get());
    _params->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    // Those the station reads for its return and fence limits.
    _params->addParameter(1, QStringLiteral("RTL_RETURN_ALT"), MAV_PARAM_TYPE_REAL32, 60.0f);
    _params->addParameter(1, QStringLiteral("RTL_DESCEND_ALT"), MAV_PARAM_TYPE_REAL32, 30.0f);
    _params->addParameter(1, QStringLiteral("GF_MAX_VER_DIST"), MAV_PARAM_TYPE_REAL32, 0.0f);
    QVERIFY(_fake->addUdpTransport(14550) >= 0);
    _fake->startHeartbeats(200);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle()->parameterManager()->parametersReady(), 60000);
    acceptMessageDialogs();
}

// Closed, the menu leaves the apps' tasks out of the computer's task list; shown, it asks
// for them; closed again, no more.
void QuickMenuVehicleServicesWindowTest::taskMonitorAsksForAppsWhileMenuIsShown()
{
    int mark = _computer->server.requests.size();
    QTRY_VERIFY_WITH_TIMEOUT(_pollsSince(mark).size() >= 2, 20000);
    QCOMPARE(_pollsSince(mark).last(), QStringLiteral("0"));

    QVERIFY(openMenu(_window));
    mark = _computer->server.requests.size();
    // The first poll may have been on its way as the menu opened; the second was not.
    QTRY_VERIFY_WITH_TIMEOUT(_pollsSince(mark).size() >= 2, 20000);
    QCOMPARE(_pollsSince(mark).last(), QStringLiteral("1"));

    _closeMenu();
    mark = _computer->server.requests.size();
    QTRY_VERIFY_WITH_TIMEOUT(_pollsSince(mark).size() >= 2, 20000);
    QCOMPARE(_pollsSince(mark).last(), QStringLiteral("0"));
}

// The vehicle fetches its corrections itself: the page says so and shows what the
// vehicle's app reports; "Open Settings" hands the app's own page to the browser.
void QuickMenuVehicleServicesWindowTest::rtkCorrectionsThroughTheVehicle()
{
    QVERIFY(!_hasExtrasRow(QStringLiteral("RTK Corrections")));
    _computer->otherGets.insert(kNtripSettingsPath, ntripSettings(true, 2101));
    _computer->otherGets.insert(kNtripStatusPath, R"({"status":1})");
    _computer->listRtkfeed = true;
    QTRY_VERIFY_WITH_TIMEOUT(_hasExtrasRow(QStringLiteral("RTK Corrections")), 30000);

    QQuickItem* page = loadedPage(openMenuPage(_window, QStringLiteral("More"), QStringLiteral("RTK Corrections")));
    QVERIFY2(page, "the RTK Corrections row opens no page");
    QCOMPARE(page->objectName(), QStringLiteral("ntripPage"));
    QTRY_COMPARE_WITH_TIMEOUT(_text(page, QStringLiteral("ntripConnectivity")), QStringLiteral("Using vehicle connectivity"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(_text(page, QStringLiteral("ntripStatusText")), QStringLiteral("Connected"), 15000);
    QTRY_COMPARE(_rowText(QStringLiteral("RTK Corrections")), QStringLiteral("All good!"));
    QVERIFY(findNamed(page, QStringLiteral("ntripStatusIcon"))->property("visible").toBool());
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("quickMenu-rtkThroughVehicle.png")).isNull());

    // The vehicle's app loses its stream.
    _computer->otherGets.insert(kNtripStatusPath, R"({"status":-1})");
    QTRY_COMPARE_WITH_TIMEOUT(_rowText(QStringLiteral("RTK Corrections")), QStringLiteral("Error RTCM Stream"), 15000);
    QCOMPARE(_text(page, QStringLiteral("ntripStatusText")), QStringLiteral("Not Connected"));

    QDesktopServices::setUrlHandler(QStringLiteral("http"), &_browser, "open");
    auto unset = qScopeGuard([]() { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); });
    QQuickItem* open = shownItem(_window, QStringLiteral("ntripOpenSettings"), 5000);
    QVERIFY(open);
    clickItem(_window, open);
    QTRY_COMPARE(_browser.opened.size(), 1);
    QCOMPARE(_browser.opened.first(), QUrl(QStringLiteral("http://127.0.0.1/apps/duv.tarvexon.rtkfeed")));
}

// The station fetches the corrections: nothing is asked of the caster before the vehicle
// knows where it is; a caster that refuses the credentials is shown as such and not asked
// again, and "Refresh" checks the settings anew.
void QuickMenuVehicleServicesWindowTest::rtkCorrectionsThroughTheStation()
{
    rtkfeed_test::ScriptedCaster caster({ { "HTTP/1.1 401 Unauthorized\r\n\r\n" } }, true);
    _computer->otherGets.insert(kNtripSettingsPath, ntripSettings(false, caster.port()));

    QQuickItem* page = loadedPage(openMenuPage(_window, QStringLiteral("More"), QStringLiteral("RTK Corrections")));
    QVERIFY(page);
    QCOMPARE(page->objectName(), QStringLiteral("ntripPage"));
    QTRY_COMPARE_WITH_TIMEOUT(_text(page, QStringLiteral("ntripConnectivity")), QStringLiteral("Using GCS connectivity"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(_text(page, QStringLiteral("ntripStatusText")), QStringLiteral("Waiting for vehicle position"), 15000);
    QVERIFY(findNamed(page, QStringLiteral("ntripBusy"))->property("visible").toBool());
    QCOMPARE(_rowText(QStringLiteral("RTK Corrections")), QStringLiteral("RTK loading"));
    QCOMPARE(caster.connections(), 0);

    // The vehicle's position comes: the stream is asked for, and refused.
    _fake->startTelemetry(20);
    auto stop = qScopeGuard([this]() { _fake->stopTelemetry(); });
    QTRY_VERIFY_WITH_TIMEOUT(caster.connections() >= 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(_rowText(QStringLiteral("RTK Corrections")), QStringLiteral("Error RTCM Stream"), 15000);
    const QString refused = _text(page, QStringLiteral("ntripStatusText"));
    QVERIFY2(refused.contains(QLatin1String("Authorization failed")), qPrintable(refused));
    QVERIFY(findNamed(page, QStringLiteral("ntripStatusIcon"))->property("visible").toBool());
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("quickMenu-rtkRefused.png")).isNull());

    // The station says that the credentials went in the clear: that message is closed
    // first, as it would take the click.
    acceptMessageDialogs();
    QQuickItem* refresh = shownItem(_window, QStringLiteral("ntripRefresh"), 5000);
    QVERIFY(refresh);
    clickItem(_window, refresh);
    QTRY_COMPARE(_text(page, QStringLiteral("ntripStatusText")), QStringLiteral("Loading"));
    QCOMPARE(_rowText(QStringLiteral("RTK Corrections")), QStringLiteral("RTK loading"));
    QCOMPARE(caster.connections(), 1);
    _closeMenu();
}

// The GPS indicator's details offer the menu's GPS settings: the button opens the menu
// on the More tab with the GPS page.
void QuickMenuVehicleServicesWindowTest::gpsIndicatorOpensGpsSettings()
{
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle);
    // A vehicle that can fly without GNSS has the GPS settings row.
    vehicle->registry().update(R"({"FlightController":{"HasGpsDenied":{"type":"Bool","value":true}}})");
    emit vehicle->registryChanged(vehicle);
    QAbstractItemModel* extras = orvApp()->toolbox()->quickVehicleMenu()->extrasMenuModel();
    QTRY_VERIFY(!extras->match(extras->index(0, 0), 256, QStringLiteral("GPS Advanced Settings"), 1, Qt::MatchExactly).isEmpty());

    acceptMessageDialogs();
    QQuickItem* indicator = shownItem(_window, QStringLiteral("customGpsIndicator"), 20000);
    QVERIFY(indicator);
    // Where the tool bar has not room for every indicator, the operator scrolls to it.
    QVERIFY(bringToolBarIndicatorIntoView(_window, indicator));
    clickItem(_window, indicator);
    QQuickItem* advanced = shownItem(_window, QStringLiteral("gpsAdvancedSettings"), 10000);
    QVERIFY2(advanced, "the GPS details offer no advanced settings");
    clickItem(_window, advanced);

    QObject* popup = object(_window, QStringLiteral("quickVehicleMenu"));
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());
    QTRY_VERIFY(!object(_window, QStringLiteral("gpsDetails"))->property("visible").toBool());
    QObject* subPage = object(_window, QStringLiteral("menuSubPage"));
    QVERIFY(subPage);
    QTRY_VERIFY(subPage->property("item").value<QObject*>());
    QCOMPARE(subPage->property("item").value<QObject*>()->objectName(), QStringLiteral("gpsSettingsPage"));
    QCOMPARE(popup->property("currentTitle").toString(), QStringLiteral("More"));
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("quickMenu-gpsFromIndicator.png")).isNull());
    _closeMenu();
}

void QuickMenuVehicleServicesWindowTest::cleanupTestCase()
{
    if (_fake) {
        _fake->stopHeartbeats();
    }
    _params.reset();
    _fake.reset();
    _computer.reset();
    QMutexLocker locker(&g_qmlMutex);
    QCOMPARE(g_qmlProblems, QStringList());
}

int main(int argc, char* argv[])
{
    return runInsideApplication({ argv[0] }, [&]() {
        QuickMenuVehicleServicesWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}
#include "QuickMenuVehicleServicesWindowTest.moc"
