// The quick vehicle menu in the running program, opened from the main tool bar's
// vehicle status as the operator does: without a vehicle only Overview, Cloud and More
// open, and pages the program does not carry say so; with a fake vehicle on the
// program's own UDP port 14550 (its parameters loaded) the Overview lists its status
// rows and opens their pages, and the preflight checklist tab opens the vehicle's
// checklist. The cloud page, the software update and the service bulletin pages show
// what the online services know (no cloud answers here). The sensors page's compass
// offers the quick calibration of a large vehicle on a form filled from the vehicle; once
// the vehicle's computer answers (port 80 of its address) with the vehicle's record and
// its video-to-ROS bridge, the tool bar's drawer has "Get Support", which hands the
// record's support page to the browser, and the GPS settings page chooses the bridge's
// camera. A second, fixed-wing vehicle that lands on a target, made active, has the
// landing app's health check in its checklist. The vehicle's Remote ID component opens
// the Remote ID page, the computer's visual-navigation monitor the Active Tasks page, and
// a Dudaro chosen as the active vehicle the Storage page. Pictures of each screen go to
// SKYLOOM_PICTURES_DIR.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a network
// namespace of its own.

#include "FakeParameterExtServer.h"
#include "FakeParameterServer.h"
#include "LTEControl.h"
#include "ParameterExt.h"
#include "FakeVehicle.h"
#include "KelvraStatus.h"
#include "Math/OrvGeo.h"
#include "Registry/Registry.h"
#include "VehicleApps/FakeVisionApps.h"
#include "MultiVehicleManager.h"
#include "OnlineService.h"
#include "OnlineUser.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "RemoteIDManager.h"
#include "SettingsManager.h"
#include "AppSettings.h"
#include "CustomPreflightCheckList.h"
#include "TaskMonitorClient.h"
#include "QuickVehicleMenu/QuickVehicleMenu.h"
#include "Support/InsideApplication.h"
#include "Support/WindowTestItems.h"
#include "Support/WindowPictures.h"
#include "Support/QuickVehicleMenuNavigation.h"
#include "Utility/ProgressStatusMetadata.h"
#include "Vehicle.h"
#include "WifiController.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QTimer>
#include <QMutex>
#include <QScopeGuard>
#include <QQuickItemGrabResult>
#include <QtTest>

#include <algorithm>

using namespace quick_menu_navigation;

namespace {

// The QML engine's warnings and errors about the menu and the tool bar; the pages that
// others bring (not in this program yet) are expected to be missing.
QMutex           g_qmlMutex;
QStringList      g_qmlProblems;
QtMessageHandler g_previousHandler = nullptr;

void recordQmlProblems(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg
        && (message.contains(QLatin1String("qrc:/QuickVehicleMenu/")) || message.contains(QLatin1String("qrc:/maintoolbar/"))
            || message.contains(QLatin1String("qrc:/qml/Shell/")))
        && !message.contains(QLatin1String("No such file or directory"))) {
        QMutexLocker locker(&g_qmlMutex);
        g_qmlProblems << message;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

// The texts shown below an item, through its visual children (list and repeater
// delegates are only those).
QStringList shownTexts(QQuickItem* root)
{
    QStringList shown;
    QList<QQuickItem*> pending { root };
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        if (!next || !next->isVisible()) {
            continue;
        }
        if (next->property("text").isValid()) {
            shown << next->property("text").toString();
        }
        pending << next->childItems();
    }
    return shown;
}

// The system browser as the program reaches it (Qt.openUrlExternally): the pages it is
// handed.
class TestBrowser : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

class QuickVehicleMenuWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void menuWithoutVehicle();
    void statusRowsOpenTheirPages();
    void remoteIdPage();
    void remoteIdFaultsInOrder();
    void sensorsPageOfAQuad();
    void factoryResetAsksFirst();
    void flightConfigOfAQuad();
    void checklistTab();
    void customChecklistFromTheMenu();
    void customChecklistRemovedFromItsOwnPage();
    void onlinePagesWithVehicle();
    void lteTab();
    void quickCompassCalibration();
    void getSupport();
    void wifiPages();
    void wifiOffWhileRemoteIdFlies();
    void visionSystemChoice();
    void activeTasksRequestFailed_data();
    void activeTasksRequestFailed();
    void activeTasksPage();
    void activeTasksStatusColours_data();
    void activeTasksStatusColours();
    void storagePageOfADudaro();
    // Last: the vehicles it adds and removes rebuild the menu.
    void fixedWingLandingCheck();
    void cleanupTestCase();

private:
    void _picture(const QString& name);
    void _closeMenu();
    void _openDrawer();
    void _statusText(const char* text);
    void _beatRemoteId();
    QQuickItem* _openActiveTasksPage();
    QString _rowText(const QString& row) const
    {
        QObject* item = object(_window, QStringLiteral("menuRow_") + row);
        QObject* description = item ? findNamed(item, QStringLiteral("menuRowDescription")) : nullptr;
        return description ? description->property("text").toString() : QString();
    }
    bool _tabEnabled(const QString& title) const
    {
        auto* tab = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("quickMenuTab_") + title));
        return tab && tab->isEnabled();
    }

    QQuickWindow*                        _window = nullptr;
    std::unique_ptr<FakeVehicle>         _fake;
    std::unique_ptr<FakeParameterServer> _params;
    std::unique_ptr<FakeParameterExtServer> _modem;
    std::unique_ptr<FakeVisionApps>      _computer;
    std::unique_ptr<FakeVehicle>         _dudaro;
    std::unique_ptr<FakeParameterServer> _dudaroParams;
    QTimer                               _remoteIdBeat;
    quint32                              _remoteIdFlags = 0;   // the component's fault flags
    TestBrowser                          _browser;
};

void QuickVehicleMenuWindowTest::_closeMenu()
{
    QObject* popup = object(_window, QStringLiteral("quickVehicleMenu"));
    // A message the program shows meanwhile (a parameter read that timed out on a busy
    // machine) takes the click: it is closed first, and the close clicked again while the
    // menu stays.
    if (!popup || !popup->property("opened").toBool()) {
        return;
    }
    for (int attempt = 0; popup->property("visible").toBool() && attempt < 3; ++attempt) {
        acceptMessageDialogs();
        if (popup->property("opened").toBool()) {
            QQuickItem* close = shownItem(_window, QStringLiteral("quickVehicleMenuClose"), 5000);
            QVERIFY(close);
            clickItem(_window, close);
        }
        QTest::qWaitFor([popup]() { return !popup->property("visible").toBool(); }, 10000);
    }
    QVERIFY(!popup->property("visible").toBool());
}

// The tool bar's drawer: its button while the bar has room for it, else a swipe from the
// window's left edge.
void QuickVehicleMenuWindowTest::_openDrawer()
{
    QObject* drawer = object(_window, QStringLiteral("toolBarDrawer"));
    QVERIFY(drawer);
    openToolBarDrawer(_window);
    QTRY_VERIFY(drawer->property("opened").toBool());
}

// A status text of the vehicle's autopilot, as it reports its calibrations.
void QuickVehicleMenuWindowTest::_statusText(const char* text)
{
    mavlink_message_t m;
    mavlink_msg_statustext_pack(static_cast<uint8_t>(_fake->systemId()), 1, &m, MAV_SEVERITY_INFO, text, 0, 0);
    _fake->finalize(m);
    _fake->sendMessage(m);
}

// The vehicle's Remote ID component: its heartbeat every 500 ms, operative, from the
// first call until the end of the run (without it its state times out).
void QuickVehicleMenuWindowTest::_beatRemoteId()
{
    if (_remoteIdBeat.isActive()) {
        return;
    }
    connect(&_remoteIdBeat, &QTimer::timeout, this, [this]() {
        mavlink_message_t m;
        mavlink_msg_heartbeat_pack_chan(static_cast<uint8_t>(_fake->systemId()), MAV_COMP_ID_ODID_TXRX_1, MAVLINK_COMM_0, &m,
                                        MAV_TYPE_ODID, MAV_AUTOPILOT_INVALID, 0, _remoteIdFlags, MAV_STATE_ACTIVE);
        _fake->finalize(m);
        _fake->sendMessage(m);
    });
    _remoteIdBeat.start(500);
}

// The Active Tasks page, opened from the Overview list. The compass reads of an earlier
// page fail late here (the fake vehicle has no second compass), each in a message that
// holds the window until it is accepted.
QQuickItem* QuickVehicleMenuWindowTest::_openActiveTasksPage()
{
    QQuickItem* page = nullptr;
    for (int attempt = 0; attempt < 3 && !page; attempt++) {
        acceptMessageDialogs();
        page = loadedPage(openMenuPage(_window, QStringLiteral("Overview"), QStringLiteral("Active Tasks")));
    }
    return page;
}

void QuickVehicleMenuWindowTest::_picture(const QString& name)
{
    QTest::qWait(300);
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("quickVehicleMenu-%1.png").arg(name)).isNull());
}

void QuickVehicleMenuWindowTest::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(recordQmlProblems);
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    QVERIFY(orvApp()->toolbox()->quickVehicleMenu());
}

void QuickVehicleMenuWindowTest::menuWithoutVehicle()
{
    acceptMessageDialogs();
    QQuickItem* overview = openMenuPage(_window, QStringLiteral("Overview"));
    QVERIFY(overview);
    QVERIFY(loadedPage(overview));
    QCOMPARE(loadedPage(overview)->objectName(), QStringLiteral("overviewMenuPage"));
    QVERIFY(_tabEnabled(QStringLiteral("More")));
    QVERIFY(_tabEnabled(QStringLiteral("Cloud")));
    QVERIFY(!_tabEnabled(QStringLiteral("Safety")));
    QVERIFY(!_tabEnabled(QStringLiteral("Preflight checklist")));
    _picture(QStringLiteral("noVehicle"));

    // The vehicle's cloud status is polled while the menu is shown.
    KelvraStatus* status = KelvraStatus::getInstance();
    QVERIFY(status->enableKelvraStatusPoll());
    QVERIFY(status->enableInternetStatusPoll());

    // The online pages are the program's own: without a vehicle they say so.
    QQuickItem* cloud = loadedPage(openMenuPage(_window, QStringLiteral("Cloud")));
    QVERIFY(cloud);
    QCOMPARE(cloud->objectName(), QStringLiteral("cloudMenuItem"));
    QCOMPARE(cloud->property("state_").toString(), QStringLiteral("none"));
    QVERIFY(cloud->property("report").value<QObject*>()); // the service's maintenance form
    QVERIFY(!cloud->property("loggedIn").toBool());
    _picture(QStringLiteral("cloudWithoutVehicle"));

    QQuickItem* update = loadedPage(openMenuPage(_window, QStringLiteral("More"), QStringLiteral("Software Update")));
    QVERIFY(update);
    QCOMPARE(update->objectName(), QStringLiteral("softwareUpdatePage"));
    QVERIFY(update->property("softwareUpdateManager").value<QObject*>());
    QCOMPARE(findNamed(update, QStringLiteral("softwareList"))->property("count").toInt(), 0);
    // Nothing was checked: the row does not claim that anything is up to date.
    QCOMPARE(_rowText(QStringLiteral("Software Update")), QStringLiteral("No software to check"));
    _picture(QStringLiteral("softwareUpdateWithoutVehicle"));

    // The bulletin row follows the vehicle record: none yet.
    auto* bulletinRow = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("menuRow_Service Bulletins")));
    QVERIFY(bulletinRow);
    QCOMPARE(findNamed(bulletinRow, QStringLiteral("menuRowDescription"))->property("text").toString(),
             QStringLiteral("No vehicle information"));
    QQuickItem* bulletins = loadedPage(openMenuPage(_window, QStringLiteral("More"), QStringLiteral("Service Bulletins")));
    QVERIFY(bulletins);
    QCOMPARE(bulletins->objectName(), QStringLiteral("serviceBulletinsPage"));
    QVERIFY(bulletins->property("manager").value<QObject*>());
    QCOMPARE(bulletins->property("state_").toString(), QStringLiteral("noVehicle"));
    QVERIFY(!findNamed(bulletins, QStringLiteral("bulletinsCentreText"))->property("text").toString().isEmpty());
    _picture(QStringLiteral("bulletinsWithoutVehicle"));

    QQuickItem* close = shownItem(_window, QStringLiteral("quickVehicleMenuClose"), 5000);
    QVERIFY(close);
    clickItem(_window, close);
    QTRY_VERIFY(!object(_window, QStringLiteral("quickVehicleMenu"))->property("opened").toBool());
    QVERIFY(!status->enableKelvraStatusPoll());
    QVERIFY(!status->enableInternetStatusPoll());
}

void QuickVehicleMenuWindowTest::statusRowsOpenTheirPages()
{
    _fake = std::make_unique<FakeVehicle>(1, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    _params = std::make_unique<FakeParameterServer>(_fake.get());
    _params->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    _params->addParameter(1, QStringLiteral("CAL_GYRO0_ID"), MAV_PARAM_TYPE_INT32, 1);
    _params->addParameter(1, QStringLiteral("CAL_ACC0_ID"), MAV_PARAM_TYPE_INT32, 0);
    _params->addParameter(1, QStringLiteral("CAL_MAG0_ID"), MAV_PARAM_TYPE_INT32, 3);
    _params->addParameter(1, QStringLiteral("QUVO_INPUT_TYPE"), MAV_PARAM_TYPE_INT32, 2);
    // PX4 carries the fixed-wing and airspeed parameters on a quad too, and a compass.
    _params->addParameter(1, QStringLiteral("SYS_HAS_MAG"), MAV_PARAM_TYPE_INT32, 1);
    _params->addParameter(1, QStringLiteral("FW_USE_AIRSPD"), MAV_PARAM_TYPE_INT32, 1);
    _params->addParameter(1, QStringLiteral("SYS_HAS_NUM_ASPD"), MAV_PARAM_TYPE_INT32, 1);
    _params->addParameter(1, QStringLiteral("SENS_DPRES_OFF"), MAV_PARAM_TYPE_REAL32, 0.0f);
    _params->addParameter(1, QStringLiteral("SENS_BOARD_ROT"), MAV_PARAM_TYPE_INT32, 0);
    _params->addParameter(1, QStringLiteral("FW_AIRSPD_TRIM"), MAV_PARAM_TYPE_REAL32, 15.0f);
    _params->addParameter(1, QStringLiteral("FW_AIRSPD_MAX"), MAV_PARAM_TYPE_REAL32, 20.0f);
    _params->addParameter(1, QStringLiteral("MPC_XY_VEL_MAX"), MAV_PARAM_TYPE_REAL32, 12.0f);
    _params->addParameter(1, QStringLiteral("MIS_TAKEOFF_ALT"), MAV_PARAM_TYPE_REAL32, 2.5f);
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

    QQuickItem* sensors = openMenuPage(_window, QStringLiteral("Overview"), QStringLiteral("Sensors"));
    QVERIFY(sensors);
    QVERIFY(loadedPage(sensors));
    QCOMPARE(loadedPage(sensors)->objectName(), QStringLiteral("sensorsMenuPage"));
    // The accelerometer is not calibrated: the row says so.
    auto* row = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("menuRow_Sensors")));
    QVERIFY(row);
    QCOMPARE(findNamed(row, QStringLiteral("menuRowDescription"))->property("text").toString(),
             QStringLiteral("One or more sensors require calibration"));
    _picture(QStringLiteral("sensors"));

    QQuickItem* input = openMenuPage(_window, QStringLiteral("Overview"), QStringLiteral("Select Controller"));
    QVERIFY(loadedPage(input));
    QCOMPARE(loadedPage(input)->objectName(), QStringLiteral("inputTypePage"));
    _picture(QStringLiteral("selectController"));

    QQuickItem* connectivity = openMenuPage(_window, QStringLiteral("Overview"), QStringLiteral("Connectivity"));
    QVERIFY(loadedPage(connectivity));
    QCOMPARE(loadedPage(connectivity)->objectName(), QStringLiteral("connectivityPage"));
    _picture(QStringLiteral("connectivity"));

    QVERIFY(_tabEnabled(QStringLiteral("Safety")));
    QQuickItem* safety = openMenuPage(_window, QStringLiteral("Safety"));
    QVERIFY(loadedPage(safety));
    _picture(QStringLiteral("safety"));
}

// The vehicle's Remote ID component comes up: its row shows in the Overview list and opens
// the Remote ID page, which shows the component's status and where the operator stands.
void QuickVehicleMenuWindowTest::remoteIdPage()
{
    QVERIFY(_fake);
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle && vehicle->remoteIDManager());
    // Remote ID is off: no row.
    QVERIFY(openMenuPage(_window, QStringLiteral("Overview")));
    QVERIFY(!shownItem(_window, QStringLiteral("menuRow_RemoteID"), 500));
    _beatRemoteId();
    QTRY_COMPARE_WITH_TIMEOUT(int(vehicle->remoteIDManager()->status()), int(RemoteIDManager::Success), 10000);

    QQuickItem* page = loadedPage(openMenuPage(_window, QStringLiteral("Overview"), QStringLiteral("RemoteID")));
    QVERIFY(page);
    QCOMPARE(page->objectName(), QStringLiteral("remoteIdPage"));
    QCOMPARE(_rowText(QStringLiteral("RemoteID")), QString());
    QCOMPARE(findNamed(page, QStringLiteral("remoteIdStatus"))->property("text").toString(),
             QStringLiteral("Status: ") + vehicle->remoteIDManager()->statusText());

    // The operator identity: the signed-in pilot's operator id as the cloud gave it, and
    // a request to log in while nobody is signed in.
    QObject* identity = findNamed(page, QStringLiteral("remoteIdOperatorId"));
    QVERIFY(identity);
    const QString logInFirst = QStringLiteral("Log in with your vevor ivifile first.");
    QCOMPARE(identity->property("text").toString(), logInFirst);
    auto* online = qobject_cast<OnlineService*>(orvApp()->toolbox()->onlineService());
    QVERIFY(online && online->user());
    auto signOut = qScopeGuard([online]() { online->user()->reset(); });
    online->user()->setKelvraId(QStringLiteral("auth0|pilot-9"));
    online->user()->setOperatorId(QStringLiteral("FIN87astrdge12k8"));
    QTRY_COMPARE(identity->property("text").toString(), QStringLiteral("Operator ID: FIN87astrdge12k8"));
    _picture(QStringLiteral("remoteId"));
    online->user()->reset();
    QTRY_COMPARE(identity->property("text").toString(), logInFirst);
    acceptMessageDialogs();
}

// The sensors page of a quad: the calibrations it has (no airspeed sensor on a quad,
// whatever PX4's airspeed parameters say), each explained before it starts; the
// gyroscope asks only to keep still; "Next" leads to the calibration still missing.
// The component reports faults: the page lists them, top to bottom, as the link and
// position faults, the station's missing GPS, then the vehicle's radio modules.
void QuickVehicleMenuWindowTest::remoteIdFaultsInOrder()
{
    QVERIFY(_fake);
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle && vehicle->remoteIDManager());
    RemoteIDManager* manager = vehicle->remoteIDManager();
    auto clearFlags = qScopeGuard([this]() { _remoteIdFlags = 0; });
    // SKL heartbeat timeout, Wi-Fi module fault, Bluetooth module fault.
    _remoteIdFlags = 8 | 32 | 64;
    _beatRemoteId();
    QTRY_COMPARE_WITH_TIMEOUT(manager->statusFlags(), uint(_remoteIdFlags), 10000);
    // The test machine's station has no GPS, and no fixed position is set.
    QVERIFY(!manager->gcsPositionValid());

    QQuickItem* page = loadedPage(openMenuPage(_window, QStringLiteral("Overview"), QStringLiteral("RemoteID")));
    QVERIFY(page);
    QCOMPARE(page->objectName(), QStringLiteral("remoteIdPage"));
    const QStringList expected {
        QStringLiteral("SKL heartbeat timeout!"),
        QStringLiteral("GPS device not available on ground station!"),
        QStringLiteral("Wi-Fi module fault!"),
        QStringLiteral("Bluetooth module fault!"),
    };
    const auto shownFaults = [&]() {
        QList<QQuickItem*> faults;
        for (QQuickItem* item : namedItems(_window, QStringLiteral("remoteIdFault"))) {
            if (item->isVisible()) {
                faults << item;
            }
        }
        std::sort(faults.begin(), faults.end(), [page](QQuickItem* a, QQuickItem* b) {
            return a->mapToItem(page, QPointF()).y() < b->mapToItem(page, QPointF()).y();
        });
        QStringList texts;
        for (QQuickItem* item : faults) {
            texts << item->property("text").toString();
        }
        return texts;
    };
    QTRY_COMPARE_WITH_TIMEOUT(shownFaults(), expected, 5000);
    acceptMessageDialogs();
}

void QuickVehicleMenuWindowTest::sensorsPageOfAQuad()
{
    QQuickItem* page = loadedPage(openMenuPage(_window, QStringLiteral("Overview"), QStringLiteral("Sensors")));
    QVERIFY(page);
    QCOMPARE(page->objectName(), QStringLiteral("sensorsMenuPage"));
    auto item = [this](const char* name) { return qobject_cast<QQuickItem*>(object(_window, QString::fromLatin1(name))); };
    QVERIFY(shownItem(_window, QStringLiteral("gyroButton"), 15000));
    QVERIFY(item("compassButton")->isVisible());
    QVERIFY(item("accelButton")->isVisible());
    QVERIFY(!item("airspeedButton")->isVisible());
    QVERIFY(!item("levelButton")->isVisible());
    // Calibrated: gyroscope and compass; the accelerometer is not.
    QVERIFY(findNamed(item("gyroButton"), QStringLiteral("gyroButtonState"))->property("calibrated").toBool());
    QVERIFY(findNamed(item("compassButton"), QStringLiteral("compassButtonState"))->property("calibrated").toBool());
    QVERIFY(!findNamed(item("accelButton"), QStringLiteral("accelButtonState"))->property("calibrated").toBool());
    // Nothing on this page erases the vehicle's calibrations.
    QVERIFY(!findNamed(page, QStringLiteral("factoryResetButton")));
    QCOMPARE(item("statusLog")->property("text").toString(),
             QStringLiteral("Start the individual calibration steps by clicking one of the buttons to the left."));
    QVERIFY(item("nextButton")->isVisible() && item("orientationsButton")->isVisible() && item("cancelButton")->isVisible());
    QVERIFY(!item("cancelButton")->isEnabled());
    _picture(QStringLiteral("sensorsOfAQuad"));

    // The gyroscope: its explanation first; cancelled, nothing is sent.
    _fake->clearReceived();
    clickItem(_window, item("gyroButton"));
    QObject* dialog = object(_window, QStringLiteral("gyroCalibrationDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    const QString gyroHelp = findNamed(dialog->property("contentItem").value<QObject*>(), QStringLiteral("calibrationDialogHelp"))
                                 ->property("text").toString();
    QVERIFY2(!gyroHelp.isEmpty() && !gyroHelp.contains(QStringLiteral("orientation"), Qt::CaseInsensitive), qPrintable(gyroHelp));
    QVERIFY(!item("calibrationDialogOrientation")->isVisible());
    QVERIFY(!item("quickCompassCalButton")->isVisible());
    _picture(QStringLiteral("gyroDialog"));
    clickItem(_window, item("calibrationDialogCancel"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QTest::qWait(300);
    QCOMPARE(_fake->commandCount(MAV_CMD_PREFLIGHT_CALIBRATION), 0);

    // Started: one gyroscope calibration command; once the vehicle starts it the page asks
    // to keep still, with no orientations to show, and the gimbal is not steered from the
    // station until the calibration has ended.
    QObject* calibration = page->property("calibration").value<QObject*>();
    QVERIFY(calibration);
    QObject* controller = calibration->property("controller").value<QObject*>();
    QVERIFY(controller);
    QSignalSpy gimbalPaused(controller, SIGNAL(sensorCalibrationActive(bool)));
    clickItem(_window, item("gyroButton"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    clickItem(_window, item("calibrationDialogOk"));
    QTRY_COMPARE_WITH_TIMEOUT(_fake->commandCount(MAV_CMD_PREFLIGHT_CALIBRATION), 1, 5000);
    const FakeVehicle::ReceivedCommand start = _fake->lastCommand(MAV_CMD_PREFLIGHT_CALIBRATION);
    QCOMPARE(start.param1, 1.f);
    QCOMPARE(start.param2, 0.f);
    QCOMPARE(start.param5, 0.f);
    QCOMPARE(start.param6, 0.f);
    QCOMPARE(gimbalPaused.count(), 0);
    _statusText("[cal] calibration started: 2 gyro");
    QTRY_VERIFY(item("cancelButton")->isEnabled());
    QTRY_COMPARE(gimbalPaused.count(), 1);
    QCOMPARE(gimbalPaused.at(0).at(0).toBool(), true);
    QTRY_VERIFY(item("gyroStillText")->isVisible());
    QVERIFY(!item("orientationArea")->isVisible());
    QVERIFY(!item("nextButton")->isEnabled());
    _statusText("[cal] progress <40>");
    QTRY_VERIFY(qAbs(item("calibrationProgress")->property("value").toDouble() - 0.4) < 1e-6);
    _picture(QStringLiteral("gyroCalibrating"));
    _statusText("[cal] calibration done: gyro");
    QTRY_VERIFY(!item("cancelButton")->isEnabled());
    QTRY_COMPARE(gimbalPaused.count(), 2);
    QCOMPARE(gimbalPaused.at(1).at(0).toBool(), false);
    QVERIFY(!item("gyroStillText")->isVisible());

    // Next: the accelerometer, still to calibrate, with the autopilot's orientation.
    QTRY_VERIFY(item("nextButton")->isEnabled());
    clickItem(_window, item("nextButton"));
    QObject* accel = object(_window, QStringLiteral("accelCalibrationDialog"));
    QVERIFY(accel);
    QTRY_VERIFY(accel->property("opened").toBool());
    QQuickItem* orientation = item("calibrationDialogOrientation");
    QVERIFY(orientation && orientation->isVisible());
    // Without the vehicle's metadata the orientation is its number.
    QTRY_VERIFY(orientation->property("item").value<QObject*>());
    QCOMPARE(orientation->property("kind").toString(), QStringLiteral("text"));
    QCOMPARE(orientation->property("item").value<QObject*>()->property("text").toString(), QStringLiteral("0"));
    _picture(QStringLiteral("accelDialog"));
    clickItem(_window, item("calibrationDialogCancel"));
    QTRY_VERIFY(!accel->property("visible").toBool());

    // Set Orientations: the autopilot's, and no compass one for a compass the vehicle lacks.
    clickItem(_window, item("orientationsButton"));
    QObject* orientations = object(_window, QStringLiteral("orientationsDialog"));
    QVERIFY(orientations);
    QTRY_VERIFY(orientations->property("opened").toBool());
    QVERIFY(item("orientation_SENS_BOARD_ROT")->isVisible());
    QVERIFY(!item("orientation_CAL_MAG0_ROT")->isVisible());
    _picture(QStringLiteral("orientationsDialog"));
    clickItem(_window, item("orientationsDialogClose"));
    QTRY_VERIFY(!orientations->property("visible").toBool());
}

// The setup view's factory reset erases the vehicle's calibrations: it asks first, and
// only "Reset" sends it.
void QuickVehicleMenuWindowTest::factoryResetAsksFirst()
{
    _closeMenu();
    acceptMessageDialogs();
    QQuickItem* setup = shownItem(_window, QStringLiteral("viewButton2"), 10000);
    QVERIFY(setup);
    clickItem(_window, setup);
    QQuickItem* sensors = shownItem(_window, QStringLiteral("setupPageButton_sensors"), 15000);
    QVERIFY2(sensors, "the setup view lists no Sensors page");
    clickItem(_window, sensors);
    QQuickItem* reset = shownItem(_window, QStringLiteral("factoryResetButton"), 15000);
    QVERIFY(reset);
    QObject* dialog = object(_window, QStringLiteral("factoryResetDialog"));
    QVERIFY(dialog);

    _fake->clearReceived();
    clickItem(_window, reset);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QVERIFY(object(_window, QStringLiteral("factoryResetQuestion"))->property("text").toString().contains(QStringLiteral("erased")));
    _picture(QStringLiteral("factoryResetQuestion"));
    QQuickItem* cancel = shownItem(_window, QStringLiteral("factoryResetCancel"), 5000);
    QVERIFY(cancel);
    clickItem(_window, cancel);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QTest::qWait(500);
    QCOMPARE(_fake->commandCount(MAV_CMD_PREFLIGHT_STORAGE), 0);

    clickItem(_window, reset);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QQuickItem* confirm = shownItem(_window, QStringLiteral("factoryResetConfirm"), 5000);
    QVERIFY(confirm);
    clickItem(_window, confirm);
    QTRY_VERIFY_WITH_TIMEOUT(_fake->commandCount(MAV_CMD_PREFLIGHT_STORAGE) >= 1, 5000);
    const FakeVehicle::ReceivedCommand command = _fake->lastCommand(MAV_CMD_PREFLIGHT_STORAGE);
    QCOMPARE(command.param1, 3.f);
    QCOMPARE(command.param2, -1.f);
    acceptMessageDialogs();
    QQuickItem* fly = shownItem(_window, QStringLiteral("viewButton0"), 10000);
    QVERIFY(fly);
    clickItem(_window, fly);
}

// The tabs' icons are glyphs (the tab tints what is drawn), and Flight Config lists a
// quad's own parameters only.
void QuickVehicleMenuWindowTest::flightConfigOfAQuad()
{
    for (const char* path : { ":/images/SafetyComponentIcon.png", ":/images/TuningComponentIcon.png" }) {
        const QImage icon(QString::fromLatin1(path));
        QVERIFY2(!icon.isNull() && icon.hasAlphaChannel(), path);
        int clear = 0;
        int drawn = 0;
        for (int y = 0; y < icon.height(); y++) {
            for (int x = 0; x < icon.width(); x++) {
                const int alpha = qAlpha(icon.pixel(x, y));
                clear += alpha == 0;
                drawn += alpha == 255;
            }
        }
        const int pixels = icon.width() * icon.height();
        QVERIFY2(clear > pixels / 5 && drawn > pixels / 10, path);
    }
    QQuickItem* config = loadedPage(openMenuPage(_window, QStringLiteral("Flight Config")));
    QVERIFY(config);
    QCOMPARE(config->objectName(), QStringLiteral("flightConfigMenuPage"));
    const QStringList names = config->property("shownNames").toStringList();
    QVERIFY2(names.contains(QStringLiteral("MPC_XY_VEL_MAX")), qPrintable(names.join(',')));
    QVERIFY(names.contains(QStringLiteral("MIS_TAKEOFF_ALT")));
    QVERIFY(!names.contains(QStringLiteral("FW_AIRSPD_TRIM")));
    QVERIFY(!names.contains(QStringLiteral("FW_AIRSPD_MAX")));
    QTRY_VERIFY(qobject_cast<QQuickItem*>(object(_window, QStringLiteral("parameterRow_MPC_XY_VEL_MAX")))->isVisible());
    QVERIFY(!object(_window, QStringLiteral("parameterRow_FW_AIRSPD_TRIM")));
    _picture(QStringLiteral("flightConfigOfAQuad"));

}

void QuickVehicleMenuWindowTest::checklistTab()
{
    QQuickItem* page = openMenuPage(_window, QStringLiteral("Preflight checklist"));
    QVERIFY(loadedPage(page));
    QCOMPARE(loadedPage(page)->objectName(), QStringLiteral("preFlightMenuPage"));
    // It starts with the vehicle's own checklist.
    QTRY_VERIFY_WITH_TIMEOUT(object(_window, QStringLiteral("preFlightCheckList")), 10000);
    auto* checklist = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("preFlightCheckList")));
    QVERIFY(checklist->isVisible());
    QVERIFY(object(_window, QStringLiteral("menuRow_Vehicle")));
    // The row and the list agree: checks to do, and they are listed.
    QCOMPARE(_rowText(QStringLiteral("Vehicle")), QStringLiteral("Checks incomplete"));
    QVERIFY(!qobject_cast<QQuickItem*>(object(_window, QStringLiteral("preFlightCheckListEmpty")))->isVisible());
    const int checks = checklist->property("manualChecks").toList().size();
    QVERIFY(checks > 0);
    _picture(QStringLiteral("checklist"));
    // The operator ticks them: the row says they have passed.
    for (int i = 0; i < checks; i++) {
        QQuickItem* check = shownItem(_window, QStringLiteral("vehicleCheck%1").arg(i), 5000);
        QVERIFY(check);
        clickItem(_window, check);
        QTRY_VERIFY(check->property("checked").toBool());
    }
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QTRY_COMPARE(vehicle->checkListState(), Vehicle::CheckListPassed);
    QTRY_COMPARE(_rowText(QStringLiteral("Vehicle")), QStringLiteral("All check items passed"));
    _picture(QStringLiteral("checklistPassed"));
}

// The operator imports a checklist of their own from the checklist tab (the desktop's
// file dialog): the tab lists it under its main title beside the vehicle's; removed from
// the same tab, it goes from the list again.
void QuickVehicleMenuWindowTest::customChecklistFromTheMenu()
{
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle);
    CustomPreflightCheckList* custom = vehicle->customPreflightCheckList();
    QVERIFY(custom->preflightCheckList().isEmpty());
    const QString file = QDir::home().filePath(QStringLiteral("field.json"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(R"({"mainTitle": "Field checks", "title": "Before the first flight",
                      "preflightCheckList": [ { "title": "Battery strap", "description": "Pulled tight" },
                                              { "title": "Pitot cover", "description": "Taken off" },
                                              { "title": "Spectators", "description": "Behind the line" } ]})");
    }
    QQuickItem* page = openMenuPage(_window, QStringLiteral("Preflight checklist"));
    QVERIFY(loadedPage(page));
    QCOMPARE(loadedPage(page)->objectName(), QStringLiteral("preFlightMenuPage"));
    QVERIFY(!object(_window, QStringLiteral("menuRow_Field checks")));
    auto* remove = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("removeCustomChecklist")));
    QVERIFY(remove);
    // Nothing to remove yet.
    QVERIFY(!remove->isEnabled());

    auto* import = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("importCustomChecklist")));
    QVERIFY(import && import->isVisible() && import->isEnabled());
    clickItem(_window, import);
    chooseInFileDialog(file);
    QTRY_COMPARE_WITH_TIMEOUT(custom->preflightCheckList().count(), 3, 15000);
    QCOMPARE(custom->mainTitle(), QStringLiteral("Field checks"));
    QCOMPARE(custom->title(), QStringLiteral("Before the first flight"));
    // The copy the station keeps outlives the file chosen.
    QVERIFY(QFile::remove(file));
    QTRY_VERIFY_WITH_TIMEOUT(object(_window, QStringLiteral("menuRow_Field checks")), 10000);
    QVERIFY(object(_window, QStringLiteral("menuRow_Vehicle")));
    _picture(QStringLiteral("customChecklistImported"));

    QTRY_VERIFY(remove->isEnabled());
    clickItem(_window, remove);
    QTRY_VERIFY_WITH_TIMEOUT(custom->preflightCheckList().isEmpty(), 10000);
    QCOMPARE(custom->mainTitle(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!object(_window, QStringLiteral("menuRow_Field checks")), 10000);
    QVERIFY(object(_window, QStringLiteral("menuRow_Vehicle")));
    QTRY_VERIFY(!remove->isEnabled());
}

// With "Enforce checklist" on and the vehicle's own checklist done, the operator's own
// checklist, open on its page with a check still to tick, holds arming back; removed from
// that page with "Remove Checklist", the tab shows the vehicle's checklist again with the
// checks ticked before, the removed list counts as not set up, and the tool bar's arming
// panel offers to arm, which the fly view then asks to confirm.
void QuickVehicleMenuWindowTest::customChecklistRemovedFromItsOwnPage()
{
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle);
    Fact* enforce = orvApp()->toolbox()->settingsManager()->appSettings()->enforceChecklist();
    enforce->setRawValue(true);
    auto enforceOff = qScopeGuard([enforce]() { enforce->setRawValue(false); });
    CustomPreflightCheckList* custom = vehicle->customPreflightCheckList();
    QVERIFY(custom->preflightCheckList().isEmpty());
    const QString file = QDir::home().filePath(QStringLiteral("hangar.json"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(R"({"mainTitle": "Hangar checks", "title": "Before rolling out",
                      "preflightCheckList": [ { "title": "Props", "description": "No nicks" },
                                              { "title": "Canopy", "description": "Latched" } ]})");
    }
    QQuickItem* tab = openMenuPage(_window, QStringLiteral("Preflight checklist"));
    QVERIFY(loadedPage(tab));
    // The vehicle's own checklist done first.
    QTRY_VERIFY_WITH_TIMEOUT(object(_window, QStringLiteral("preFlightCheckList")), 10000);
    const int checks = object(_window, QStringLiteral("preFlightCheckList"))->property("manualChecks").toList().size();
    QVERIFY(checks > 0);
    auto vehicleCheck = [this](int i) { return shownItem(_window, QStringLiteral("vehicleCheck%1").arg(i), 5000); };
    for (int i = 0; i < checks; i++) {
        QQuickItem* check = vehicleCheck(i);
        QVERIFY(check);
        if (!check->property("checked").toBool()) {
            clickItem(_window, check);
            QTRY_VERIFY(check->property("checked").toBool());
        }
    }
    QTRY_COMPARE(vehicle->checkListState(), Vehicle::CheckListPassed);
    auto* import = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("importCustomChecklist")));
    QVERIFY(import);
    clickItem(_window, import);
    chooseInFileDialog(file);
    QTRY_COMPARE_WITH_TIMEOUT(custom->preflightCheckList().count(), 2, 15000);
    QVERIFY(QFile::remove(file));

    // Its page, one of the two checks ticked: not done, and arming is held back.
    QQuickItem* own = loadedPage(openMenuPage(_window, QStringLiteral("Preflight checklist"), QStringLiteral("Hangar checks")));
    QVERIFY(own);
    QCOMPARE(own->objectName(), QStringLiteral("customPreflightCheckList"));
    QQuickItem* props = shownItem(_window, QStringLiteral("customCheck0"), 5000);
    QVERIFY(props);
    clickItem(_window, props);
    QTRY_VERIFY(props->property("checked").toBool());
    QTRY_COMPARE(vehicle->customCheckListState(), Vehicle::CheckListFailed);
    QTRY_VERIFY(!vehicle->canArm());

    // Removed from that page.
    auto* remove = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("removeCustomChecklist")));
    QVERIFY(remove && remove->isEnabled());
    clickItem(_window, remove);
    QTRY_VERIFY_WITH_TIMEOUT(custom->preflightCheckList().isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!object(_window, QStringLiteral("menuRow_Hangar checks")), 10000);
    // The vehicle's own checklist in the pane, its row the chosen one.
    QTRY_VERIFY_WITH_TIMEOUT(object(_window, QStringLiteral("preFlightCheckList"))
                                 && qobject_cast<QQuickItem*>(object(_window, QStringLiteral("preFlightCheckList")))->isVisible(),
                             10000);
    auto* vehicleRow = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("menuRow_Vehicle")));
    QVERIFY(vehicleRow);
    QVERIFY(vehicleRow->property("selected").toBool());
    QTRY_COMPARE(vehicle->customCheckListState(), Vehicle::CheckListNotSetup);
    // It shows the checks the operator ticked before, and they still count.
    for (int i = 0; i < checks; i++) {
        QQuickItem* check = vehicleCheck(i);
        QVERIFY(check);
        QVERIFY2(check->property("checked").toBool(), qPrintable(QString::number(i)));
    }
    QCOMPARE(vehicle->checkListState(), Vehicle::CheckListPassed);
    _picture(QStringLiteral("customChecklistRemovedFromItsPage"));
    _closeMenu();

    // Arming as the operator starts it from the tool bar: offered, and asked to confirm.
    QTRY_VERIFY2(vehicle->canArm(), qPrintable(QStringLiteral("%1 (checklists %2, %3)").arg(vehicle->armingProhibitedText())
                                                   .arg(int(vehicle->checkListState())).arg(int(vehicle->customCheckListState()))));
    QVERIFY(vehicle->stateText() != QStringLiteral("Checklist not completed"));
    auto* indicator = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("armedIndicator")));
    QVERIFY(indicator && indicator->isVisible());
    clickItem(_window, indicator);
    QObject* panel = object(_window, QStringLiteral("armPanel"));
    QVERIFY(panel);
    QTRY_VERIFY(panel->property("opened").toBool());
    QQuickItem* arm = shownItem(_window, QStringLiteral("armButton"), 5000);
    QVERIFY(arm);
    QVERIFY(arm->isEnabled());
    clickItem(_window, arm);
    QQuickItem* confirm = shownItem(_window, QStringLiteral("guidedConfirmPanel"), 10000);
    QVERIFY(confirm);
    QTRY_COMPARE(object(_window, QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Arm"));
    QQuickItem* dismiss = shownItem(_window, QStringLiteral("guidedConfirmClose"), 5000);
    QVERIFY(dismiss);
    clickItem(_window, dismiss);
    QTRY_VERIFY(!confirm->isVisible());
}

// With the fake vehicle active: the cloud page asks the vehicle's computer for its cloud
// settings and, as nothing answers there, says so and why; the update page lists the
// vehicle's operating system, whose check fails without internet, and its row says so.
void QuickVehicleMenuWindowTest::onlinePagesWithVehicle()
{
    QQuickItem* cloud = loadedPage(openMenuPage(_window, QStringLiteral("Cloud")));
    QVERIFY(cloud);
    QCOMPARE(cloud->objectName(), QStringLiteral("cloudMenuItem"));
    QVERIFY(cloud->property("state_").toString() == QLatin1String("waiting")
            || cloud->property("state_").toString() == QLatin1String("failed"));
    QTRY_COMPARE_WITH_TIMEOUT(cloud->property("state_").toString(), QStringLiteral("failed"), 30000);
    auto* failed = qobject_cast<QQuickItem*>(findNamed(cloud, QStringLiteral("cloudFailed")));
    QVERIFY(failed && failed->isVisible());
    QVERIFY(!qobject_cast<QQuickItem*>(findNamed(cloud, QStringLiteral("cloudWaiting")))->isVisible());
    const QString reason = findNamed(cloud, QStringLiteral("cloudFailedReason"))->property("text").toString();
    QVERIFY2(reason.contains(QStringLiteral("did not answer")) || reason.contains(QStringLiteral("no network address")), qPrintable(reason));
    QVERIFY(shownItem(_window, QStringLiteral("cloudRetry"), 5000));
    _picture(QStringLiteral("cloudFailed"));

    QQuickItem* update = loadedPage(openMenuPage(_window, QStringLiteral("More"), QStringLiteral("Software Update")));
    QVERIFY(update);
    QTRY_COMPARE(findNamed(update, QStringLiteral("softwareList"))->property("count").toInt(), 1);
    QObject* software = findNamed(update, QStringLiteral("softwareRow"));
    QVERIFY(software);
    // The first check runs a few seconds after the software is listed and fails here.
    QTRY_VERIFY_WITH_TIMEOUT(findNamed(software, QStringLiteral("errorMark"))->property("visible").toBool(), 30000);
    // The page says why.
    QObject* why = findNamed(software, QStringLiteral("infoText"));
    QTRY_VERIFY(why->property("visible").toBool());
    QVERIFY(!why->property("text").toString().isEmpty());
    _picture(QStringLiteral("softwareUpdateWithVehicle"));
    QQuickItem* more = loadedPage(openMenuPage(_window, QStringLiteral("More")));
    QVERIFY(more);
    QTRY_COMPARE(_rowText(QStringLiteral("Software Update")), QStringLiteral("Update check failed"));
    QAbstractItemModel* extras = orvApp()->toolbox()->quickVehicleMenu()->extrasMenuModel();
    const QModelIndexList found = extras->match(extras->index(0, 0), 256, QStringLiteral("Software Update"), 1, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().data(260).toInt(), int(QuickVehicleMenuItem::Failure));
    _picture(QStringLiteral("softwareUpdateRowFailed"));

    QQuickItem* bulletins = loadedPage(openMenuPage(_window, QStringLiteral("More"), QStringLiteral("Service Bulletins")));
    QVERIFY(bulletins);
    QCOMPARE(bulletins->objectName(), QStringLiteral("serviceBulletinsPage"));
    _picture(QStringLiteral("bulletinsWithVehicle"));
}

// A vehicle whose registry says it has an LTE modem gets its modem control on its
// onboard computer's first heartbeat; the connectivity page then has its LTE tab, which
// shows the modem's settings once their parameters are in and holds a transaction open
// while it is shown; leaving the page cancels it. A connected modem whose PIN is in use
// asks for no PIN until the operator switches PIN use, which needs it.
void QuickVehicleMenuWindowTest::lteTab()
{
    constexpr int kModem = MAV_COMP_ID_ONBOARD_COMPUTER;
    _modem = std::make_unique<FakeParameterExtServer>(_fake.get());
    auto set = [this](const char* name, FactMetaData::ValueType_t type, const QVariant& value) {
        _modem->setValue(kModem, QString::fromLatin1(name), ParameterExt::extTypeFor(type), ParameterExt::encodeValue(type, value));
    };
    set(LTEControl::kLTE_APN, FactMetaData::String, QStringLiteral("internet"));
    set(LTEControl::kLTE_PIN_ENABLED, FactMetaData::Bool, true);
    set(LTEControl::kLTE_ROAMING, FactMetaData::Bool, true);
    set(LTEControl::kLTE_PIN_ATTEMPTS, FactMetaData::Uint32, 3);
    set(LTEControl::kLTE_PUK_ATTEMPTS, FactMetaData::Uint32, 10);
    set(LTEControl::kLTE_STATUS, FactMetaData::Uint8, 0);
    set(LTEControl::kLTE_ENABLED, FactMetaData::Bool, true);
    _fake->setComponentCommandHandler(kModem, [this](int, const FakeVehicle::ReceivedCommand& command) {
        if (command.command == MAV_CMD_PARAM_TRANSACTION) {
            _fake->sendCommandAck(command, MAV_RESULT_ACCEPTED, kModem);
        }
    });
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle);
    vehicle->registry().update(R"({"UI":{"HasLTE":{"type":"Bool","value":true}}})");
    vehicle->setRegistryLoaded(true);
    QTimer beat;
    connect(&beat, &QTimer::timeout, this, [this]() {
        mavlink_message_t message;
        mavlink_msg_heartbeat_pack(static_cast<uint8_t>(_fake->systemId()), kModem, &message, MAV_TYPE_ONBOARD_CONTROLLER,
                                   MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
        _fake->finalize(message);
        _fake->sendMessage(message);
    });
    beat.start(500);

    QQuickItem* page = openMenuPage(_window, QStringLiteral("Overview"), QStringLiteral("Connectivity"));
    QVERIFY(loadedPage(page));
    QQuickItem* lteTab = shownItem(_window, QStringLiteral("connectivityTab_LTE"), 30000);
    QVERIFY2(lteTab, "the LTE tab is not shown or not enabled");
    clickItem(_window, lteTab);
    QObject* settings = object(_window, QStringLiteral("lteSettings"));
    QVERIFY(settings);
    QTRY_VERIFY_WITH_TIMEOUT(settings->property("found").toBool(), 15000);
    QTRY_VERIFY(settings->property("lteOn").toBool());
    QCOMPARE(object(_window, QStringLiteral("lteApn"))->property("text").toString(), QStringLiteral("internet"));
    auto* lte = settings->property("lte").value<LTEControl*>();
    QVERIFY(lte);
    // Opening the tab opened a transaction: Submit can send it, as the connected modem
    // wants no PIN.
    QTRY_VERIFY_WITH_TIMEOUT(lte->inTransaction(), 10000);
    QTRY_VERIFY(qobject_cast<QQuickItem*>(object(_window, QStringLiteral("lteSubmit")))->isEnabled());
    QQuickItem* pin = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("ltePin")));
    QVERIFY(pin);
    QVERIFY(!pin->isVisible());
    _picture(QStringLiteral("lte"));

    // Switching PIN use off takes the PIN: the field shows, and Submit waits for it.
    QQuickItem* pinUse = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("ltePinEnabled")));
    QVERIFY(pinUse && pinUse->property("checked").toBool());
    clickItem(_window, pinUse);
    QTRY_VERIFY(pin->isVisible());
    QVERIFY(!pinUse->property("checked").toBool());
    QVERIFY(!qobject_cast<QQuickItem*>(object(_window, QStringLiteral("lteSubmit")))->isEnabled());

    // Another row of the list takes the page's place: the open transaction goes with the
    // page, and the modem is told to cancel it.
    const auto cancels = [this]() {
        int count = 0;
        for (const FakeVehicle::ReceivedCommand& command : _fake->receivedCommands()) {
            count += command.command == MAV_CMD_PARAM_TRANSACTION && command.targetComponent == kModem
                     && int(command.param1) == PARAM_TRANSACTION_ACTION_CANCEL;
        }
        return count;
    };
    const int cancelsBefore = cancels();
    QVERIFY(loadedPage(openMenuPage(_window, QStringLiteral("Overview"), QStringLiteral("Sensors"))));
    QTRY_COMPARE_WITH_TIMEOUT(cancels(), cancelsBefore + 1, 10000);
    QVERIFY(!lte->inTransaction());
    beat.stop();
}

// The compass of the sensors page asks first; its quick calibration for large vehicles
// opens a form filled with where the vehicle is and where it points. A heading out of
// range is not sent; a position typed as MGRS gives latitude and longitude; Apply sends
// them and the page's log shows the vehicle's answer.
void QuickVehicleMenuWindowTest::quickCompassCalibration()
{
    const QGeoCoordinate where(47.3977419, 8.5455938, 488.0);
    QTimer telemetry;
    connect(&telemetry, &QTimer::timeout, this, [this, where]() {
        mavlink_message_t m;
        mavlink_msg_attitude_pack(static_cast<uint8_t>(_fake->systemId()), 1, &m, 0, 0.f, 0.f, 1.0f, 0.f, 0.f, 0.f);
        _fake->finalize(m);
        _fake->sendMessage(m);
        mavlink_msg_global_position_int_pack(static_cast<uint8_t>(_fake->systemId()), 1, &m, 0,
                                             static_cast<int32_t>(where.latitude() * 1e7), static_cast<int32_t>(where.longitude() * 1e7),
                                             static_cast<int32_t>(where.altitude() * 1000), 0, 0, 0, 0, 5700);
        _fake->finalize(m);
        _fake->sendMessage(m);
    });
    telemetry.start(200);
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid() && vehicle->heading()->rawValue().toInt() == 57, 10000);

    QQuickItem* sensors = openMenuPage(_window, QStringLiteral("Overview"), QStringLiteral("Sensors"));
    QVERIFY(loadedPage(sensors));
    QQuickItem* compass = shownItem(_window, QStringLiteral("compassButton"), 15000);
    QVERIFY2(compass, "the compass button is not shown or not enabled");
    clickItem(_window, compass);
    QObject* dialog = object(_window, QStringLiteral("compassCalibrationDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    _picture(QStringLiteral("compassDialog"));
    QQuickItem* quick = shownItem(_window, QStringLiteral("quickCompassCalButton"), 5000);
    QVERIFY(quick);
    QCOMPARE(quick->property("text").toString(), QStringLiteral("Use quick compass calibration\n(only for large vehicles)"));
    clickItem(_window, quick);
    QTRY_VERIFY(!dialog->property("visible").toBool());

    auto field = [this](const char* name) { return qobject_cast<QQuickItem*>(object(_window, QString::fromLatin1(name))); };
    QTRY_VERIFY(field("quickCompassForm")->isVisible());
    QVERIFY(!field("sensorsCalibration")->isVisible());
    QCOMPARE(field("quickCompassLatitude")->property("text").toString(), QStringLiteral("47.3977419"));
    QCOMPARE(field("quickCompassLongitude")->property("text").toString(), QStringLiteral("8.5455938"));
    QCOMPARE(field("quickCompassMgrs")->property("text").toString(), convertGeoToMGRS(where));
    QCOMPARE(field("quickCompassHeading")->property("text").toString(), QStringLiteral("57"));
    _picture(QStringLiteral("quickCompassForm"));

    QQuickItem* apply = field("quickCompassApply");
    QVERIFY(apply->isEnabled());
    typeIntoField(_window, field("quickCompassHeading"), QStringLiteral("360.5"));
    QTRY_VERIFY(!apply->isEnabled());
    typeIntoField(_window, field("quickCompassHeading"), QStringLiteral("123.5"));
    QTRY_VERIFY(apply->isEnabled());
    const QGeoCoordinate elsewhere(46.5, 7.25);
    typeIntoField(_window, field("quickCompassMgrs"), convertGeoToMGRS(elsewhere));
    QTRY_VERIFY(qAbs(field("quickCompassLatitude")->property("text").toDouble() - elsewhere.latitude()) < 1e-4);
    QVERIFY(qAbs(field("quickCompassLongitude")->property("text").toDouble() - elsewhere.longitude()) < 1e-4);

    _fake->clearReceived();
    clickItem(_window, apply);
    QTRY_COMPARE_WITH_TIMEOUT(_fake->commandCount(MAV_CMD_FIXED_MAG_CAL_YAW), 1, 5000);
    const FakeVehicle::ReceivedCommand c = _fake->lastCommand(MAV_CMD_FIXED_MAG_CAL_YAW);
    QCOMPARE(c.param1, 123.5f);
    QCOMPARE(c.param2, 0.f);
    QVERIFY2(qAbs(c.param3 - elsewhere.latitude()) < 1e-4, qPrintable(QString::number(c.param3, 'f', 7)));
    QVERIFY2(qAbs(c.param4 - elsewhere.longitude()) < 1e-4, qPrintable(QString::number(c.param4, 'f', 7)));
    // Back on the calibration page, whose log has the vehicle's answer.
    QTRY_VERIFY(field("sensorsCalibration")->isVisible());
    QVERIFY(!field("quickCompassForm")->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(field("statusLog")->property("text").toString().contains(QStringLiteral("Large vehicle configuration success!")), 5000);
    _picture(QStringLiteral("quickCompassApplied"));
    telemetry.stop();
}

// The vehicle's computer answers with the vehicle's record once the vehicle is chosen
// again: the drawer's "Get Support" opens its support page, the serial number the
// record's own, in the browser.
void QuickVehicleMenuWindowTest::getSupport()
{
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &_browser, "open");
    _closeMenu();
    QObject* drawer = object(_window, QStringLiteral("toolBarDrawer"));
    QVERIFY(drawer);
    // No record yet: no entry. (The computer starts answering only after this: the
    // vehicle asks it on its own schedule.)
    _openDrawer();
    QVERIFY(!qobject_cast<QQuickItem*>(object(_window, QStringLiteral("getSupportEntry")))->isVisible());
    QMetaObject::invokeMethod(drawer, "close");
    QTRY_VERIFY(!drawer->property("visible").toBool());

    _computer = std::make_unique<FakeVisionApps>(QHostAddress::LocalHost, 80);
    QVERIFY2(_computer->server.isListening(), "port 80 of 127.0.0.1 in the test's namespace");
    _computer->listVeridon = false;
    _computer->listMonitor = false;
    _computer->otherGets.insert("/api/sysinfo/v1.0/device",
                                R"({"uuid":"SKY-0031","fcid":"FC-31","support_url":"https://support.example.test/ask?snserial=none&lang=en"})");

    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    Vehicle* vehicle = vehicles->activeVehicle();
    QVERIFY(vehicle);
    vehicles->setActiveVehicle(nullptr);
    QTRY_VERIFY(!vehicles->activeVehicle());
    vehicles->setActiveVehicle(vehicle);
    QTRY_VERIFY(vehicles->activeVehicle() == vehicle);
    QuickVehicleMenu* menu = orvApp()->toolbox()->quickVehicleMenu();
    QTRY_VERIFY_WITH_TIMEOUT(menu->supportUrlValid(), 15000);
    acceptMessageDialogs();

    _openDrawer();
    QQuickItem* entry = shownItem(_window, QStringLiteral("getSupportEntry"), 5000);
    QVERIFY2(entry, "Get Support is not shown");
    QCOMPARE(entry->property("text").toString(), QStringLiteral("Get Support"));
    _picture(QStringLiteral("getSupport"));
    clickItem(_window, entry);
    QTRY_COMPARE(_browser.opened.size(), 1);
    QCOMPARE(_browser.opened.first(), QUrl(QStringLiteral("https://support.example.test/ask?lang=en&snserial=SKY-0031")));
    QTRY_VERIFY(!drawer->property("visible").toBool());
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

// The connectivity page's Wi-Fi and Hotspot tabs. While the vehicle's computer knows no
// Wi-Fi service both offer to ask again. Once the service answers, the Wi-Fi tab lists
// the networks the vehicle sees and those it knows: the network in use can be left, a
// known one forgotten, and another joined only with a password of at least 8
// characters; the Hotspot tab gives the vehicle's own network a new password.
void QuickVehicleMenuWindowTest::wifiPages()
{
    QVERIFY(_computer);
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle && vehicle->wifiController());
    WifiController* wifi = vehicle->wifiController();

    QQuickItem* page = openMenuPage(_window, QStringLiteral("Overview"), QStringLiteral("Connectivity"));
    QVERIFY(loadedPage(page));
    // The computer answers 404 to the Wi-Fi service: it is not up, and the tab says so.
    wifi->getStatus(WifiController::TypeRadio);
    QTRY_VERIFY_WITH_TIMEOUT(!wifi->vehicleApiUp(), 15000);
    QQuickItem* retry = shownItem(_window, QStringLiteral("wifiStationRetry"), 15000);
    QVERIFY2(retry, "the Wi-Fi tab offers no retry while the service is down");
    _picture(QStringLiteral("wifiUnreachable"));
    QQuickItem* hotspotTab = shownItem(_window, QStringLiteral("connectivityTab_Hotspot"), 5000);
    QVERIFY(hotspotTab);
    clickItem(_window, hotspotTab);
    QVERIFY2(shownItem(_window, QStringLiteral("wifiApRetry"), 15000), "the Hotspot tab offers no retry while the service is down");
    clickItem(_window, shownItem(_window, QStringLiteral("connectivityTab_Wi-Fi"), 5000));

    // The service comes up: radio on, station and hotspot up, two networks seen (one in
    // use), two known.
    const LoopbackHttpServer::Handler computer = _computer->server.handler();
    QMap<QByteArray, QPair<int, QByteArray>> answers {
        { "GET /api/zuvede/wifi", { 200, R"({"state":"enabled"})" } },
        { "GET /api/zuvede/wifi/station", { 200, R"({"state":"100"})" } },
        { "GET /api/zuvede/wifi/ap", { 200, R"({"state":"100","ssid":"SkyHotspot","psk":"old-secret"})" } },
        { "GET /api/zuvede/wifi/station/available",
          { 200, R"([{"in_use":true,"security":"WPA2","signal":80,"ssid":"HomeNet"},)"
                 R"({"in_use":false,"security":"WPA2","signal":55,"ssid":"Cafe Net"}])" } },
        { "GET /api/zuvede/wifi/station/known",
          { 200, R"([{"state":"activated","key-mgmt":"wpa-psk","ssid":"HomeNet"},)"
                 R"({"state":"","key-mgmt":"wpa-psk","ssid":"OldNet"}])" } },
        { "DELETE /api/zuvede/wifi/station/connection", { 204, QByteArray() } },
        { "DELETE /api/zuvede/wifi/station/known/OldNet", { 204, QByteArray() } },
        { "POST /api/zuvede/wifi/station/connection", { 200, QByteArray() } },
        { "PATCH /api/zuvede/wifi/ap", { 200, QByteArray() } },
    };
    QList<LoopbackHttpServer::Request> seen;
    _computer->server.setHandler([&, computer](const LoopbackHttpServer::Request& r) {
        if (!r.path.startsWith("/api/zuvede/wifi")) {
            return computer(r);
        }
        seen << r;
        LoopbackHttpServer::Response response;
        const auto answer = answers.value(r.method + " " + r.path, { 404, QByteArray() });
        response.status = answer.first;
        response.body = answer.second;
        return response;
    });
    // The computer as it was, however this test ends.
    const auto restore = qScopeGuard([this, computer]() { _computer->server.setHandler(computer); });
    auto sent = [&seen](const QByteArray& method, const QByteArray& path) -> const LoopbackHttpServer::Request* {
        for (const auto& r : seen) {
            if (r.method == method && r.path == path) {
                return &r;
            }
        }
        return nullptr;
    };

    clickItem(_window, retry);
    QTRY_VERIFY_WITH_TIMEOUT(wifi->vehicleApiUp(), 15000);
    QQuickItem* home = shownItem(_window, QStringLiteral("wifiNetwork_HomeNet"), 15000);
    QVERIFY2(home, "the network in use is not listed");
    QVERIFY(shownItem(_window, QStringLiteral("wifiNetwork_Cafe Net"), 5000));
    QVERIFY2(shownItem(_window, QStringLiteral("wifiKnown_OldNet"), 5000), "the known networks are not listed");
    QVERIFY(shownItem(_window, QStringLiteral("wifiStationSwitch"), 5000)->property("checked").toBool());
    QTRY_VERIFY(wifi->connected());
    _picture(QStringLiteral("wifiNetworks"));

    // The network in use: its page leaves it. (The list is laid anew at each status the
    // service gives, so its row is found again at the click.)
    home = shownItem(_window, QStringLiteral("wifiNetwork_HomeNet"), 15000);
    QVERIFY(home);
    clickItem(_window, home);
    QQuickItem* disconnect = shownItem(_window, QStringLiteral("wifiStationDisconnect"), 5000);
    QVERIFY2(disconnect, "the network in use offers no Disconnect");
    QVERIFY(!shownItem(_window, QStringLiteral("wifiStationForget"), 200));
    clickItem(_window, disconnect);
    QTRY_VERIFY_WITH_TIMEOUT(sent("DELETE", "/api/zuvede/wifi/station/connection"), 15000);
    // What the service tells from now on (a status asked again reads it).
    answers["GET /api/zuvede/wifi/station/available"].second
        = R"([{"in_use":false,"security":"WPA2","signal":80,"ssid":"HomeNet"},)"
          R"({"in_use":false,"security":"WPA2","signal":55,"ssid":"Cafe Net"}])";
    QTRY_VERIFY_WITH_TIMEOUT(!wifi->connected(), 15000);
    // Back on the lists.
    QVERIFY(shownItem(_window, QStringLiteral("wifiKnown_OldNet"), 15000));

    // A known network: its page forgets it.
    clickItem(_window, shownItem(_window, QStringLiteral("wifiKnown_OldNet"), 5000));
    QQuickItem* forget = shownItem(_window, QStringLiteral("wifiStationForget"), 5000);
    QVERIFY2(forget, "a known network offers no Forget");
    // It is joined again with its password.
    QVERIFY(qobject_cast<QQuickItem*>(object(_window, QStringLiteral("wifiStationConnect")))->isVisible());
    QVERIFY(qobject_cast<QQuickItem*>(object(_window, QStringLiteral("wifiStationPassword")))->isVisible());
    clickItem(_window, forget);
    QTRY_VERIFY_WITH_TIMEOUT(sent("DELETE", "/api/zuvede/wifi/station/known/OldNet"), 15000);
    answers["GET /api/zuvede/wifi/station/known"].second = R"([{"state":"","key-mgmt":"wpa-psk","ssid":"HomeNet"}])";
    QTRY_COMPARE_WITH_TIMEOUT(wifi->wifiKnownModel()->rowCount(), 1, 15000);
    QVERIFY(wifi->error().isEmpty());
    clickItem(_window, shownItem(_window, QStringLiteral("wifiStationBack"), 5000));
    QTRY_VERIFY(!object(_window, QStringLiteral("wifiKnown_OldNet"))
                || !qobject_cast<QQuickItem*>(object(_window, QStringLiteral("wifiKnown_OldNet")))->isVisible());

    // Another network: no stored password, so the vehicle is asked for the one it knows
    // (it knows none); Connect waits for 8 characters.
    clickItem(_window, shownItem(_window, QStringLiteral("wifiNetwork_Cafe Net"), 5000));
    QTRY_VERIFY_WITH_TIMEOUT(sent("GET", "/api/zuvede/wifi/station/known/Cafe%20Net"), 15000);
    auto* connect = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("wifiStationConnect")));
    QVERIFY(connect && connect->isVisible());
    QVERIFY(!connect->isEnabled());
    auto* password = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("wifiStationPassword")));
    typeIntoField(_window, password, QStringLiteral("   short  "));
    QVERIFY2(!connect->isEnabled(), "a password under 8 characters after trimming is offered");
    typeIntoField(_window, password, QStringLiteral("longenough"));
    QTRY_VERIFY(connect->isEnabled());
    clickItem(_window, connect);
    QTRY_VERIFY_WITH_TIMEOUT(sent("POST", "/api/zuvede/wifi/station/connection"), 15000);
    answers["GET /api/zuvede/wifi/station/available"].second
        = R"([{"in_use":false,"security":"WPA2","signal":80,"ssid":"HomeNet"},)"
          R"({"in_use":true,"security":"WPA2","signal":55,"ssid":"Cafe Net"}])";
    QCOMPARE(QJsonDocument::fromJson(sent("POST", "/api/zuvede/wifi/station/connection")->body).object(),
             QJsonObject({ { "ssid", "Cafe Net" }, { "psk", "longenough" } }));
    QTRY_VERIFY_WITH_TIMEOUT(wifi->connected(), 15000);

    // The hotspot: a new password for the vehicle's own network.
    clickItem(_window, shownItem(_window, QStringLiteral("connectivityTab_Hotspot"), 5000));
    QVERIFY(shownItem(_window, QStringLiteral("wifiApSwitch"), 15000)->property("checked").toBool());
    QQuickItem* ap = shownItem(_window, QStringLiteral("wifiAp_SkyHotspot"), 15000);
    QVERIFY2(ap, "the hotspot's network is not listed");
    _picture(QStringLiteral("hotspot"));
    clickItem(_window, ap);
    auto* apPassword = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("wifiApPassword")));
    typeIntoField(_window, apPassword, QStringLiteral("new-secret"));
    QQuickItem* change = shownItem(_window, QStringLiteral("wifiApChange"), 5000);
    QVERIFY(change);
    clickItem(_window, change);
    QTRY_VERIFY_WITH_TIMEOUT(sent("PATCH", "/api/zuvede/wifi/ap"), 15000);
    QCOMPARE(QJsonDocument::fromJson(sent("PATCH", "/api/zuvede/wifi/ap")->body).object(),
             QJsonObject({ { "ssid", "SkyHotspot" }, { "psk", "new-secret" } }));
    QTRY_COMPARE_WITH_TIMEOUT(wifi->wifiApModel()->data(wifi->wifiApModel()->index(0, 0), WifiModel::PskRole).toString(),
                              QStringLiteral("new-secret"), 15000);
    clickItem(_window, shownItem(_window, QStringLiteral("wifiApBack"), 5000));
    clickItem(_window, shownItem(_window, QStringLiteral("connectivityTab_Wi-Fi"), 5000));
}

// While the vehicle is armed with its Remote ID working and its Wi-Fi off, both Wi-Fi
// tabs say that Remote ID needs the Wi-Fi module in flight and that it cannot be switched
// on; with the vehicle disarmed, or its Wi-Fi on, they do not.
void QuickVehicleMenuWindowTest::wifiOffWhileRemoteIdFlies()
{
    QVERIFY(_computer);
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle && vehicle->wifiController() && vehicle->remoteIDManager());
    WifiController* wifi = vehicle->wifiController();

    // The computer's Wi-Fi service answers with its radio off, or on.
    const LoopbackHttpServer::Handler computer = _computer->server.handler();
    QByteArray radio = R"({"state":"disabled"})";
    _computer->server.setHandler([&radio, computer](const LoopbackHttpServer::Request& r) {
        if (!r.path.startsWith("/api/zuvede/wifi")) {
            return computer(r);
        }
        LoopbackHttpServer::Response response;
        response.status = r.method == "GET" && r.path == "/api/zuvede/wifi" ? 200 : 404;
        response.body = response.status == 200 ? radio : QByteArray();
        return response;
    });
    const auto restore = qScopeGuard([this, computer]() {
        _computer->server.setHandler(computer);
        _fake->setArmed(false);
    });
    wifi->getStatus(WifiController::TypeRadio);
    QTRY_VERIFY_WITH_TIMEOUT(wifi->vehicleApiUp() && !wifi->enabled(), 15000);
    // With the radio off, Remote ID works again (a radio on holds it failed).
    _beatRemoteId();
    QTRY_COMPARE_WITH_TIMEOUT(int(vehicle->remoteIDManager()->status()), int(RemoteIDManager::Success), 10000);

    QVERIFY(loadedPage(openMenuPage(_window, QStringLiteral("Overview"), QStringLiteral("Connectivity"))));
    const QString text = QStringLiteral("RemoteID requires the Wi-Fi Module while flying, Wi-Fi cannot be enabled.");
    const auto shown = [this](const char* name) {
        auto* item = qobject_cast<QQuickItem*>(object(_window, QLatin1String(name)));
        return item && item->isVisible();
    };
    // Disarmed: the radio may be started, nothing is said of Remote ID.
    QVERIFY(shownItem(_window, QStringLiteral("wifiStationStart"), 5000));
    QVERIFY(!shown("wifiStationRemoteIdNeedsWifi"));

    _fake->setArmed(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed(), 10000);
    QQuickItem* notice = shownItem(_window, QStringLiteral("wifiStationRemoteIdNeedsWifi"), 5000);
    QVERIFY2(notice, "the Wi-Fi tab does not say why its radio cannot be started");
    QCOMPARE(notice->property("text").toString(), text);
    // The radio's start is there, but disabled in flight.
    auto* start = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("wifiStationStart")));
    QVERIFY(start && start->isVisible());
    QTRY_VERIFY(!start->isEnabled());
    _picture(QStringLiteral("wifiRemoteId"));
    clickItem(_window, shownItem(_window, QStringLiteral("connectivityTab_Hotspot"), 5000));
    notice = shownItem(_window, QStringLiteral("wifiApRemoteIdNeedsWifi"), 5000);
    QVERIFY2(notice, "the Hotspot tab does not say why its radio cannot be started");
    QCOMPARE(notice->property("text").toString(), text);
    clickItem(_window, shownItem(_window, QStringLiteral("connectivityTab_Wi-Fi"), 5000));

    // The radio on (as the vehicle reports it): nothing more to explain.
    radio = R"({"state":"enabled"})";
    wifi->getStatus(WifiController::TypeRadio);
    QTRY_VERIFY_WITH_TIMEOUT(wifi->enabled(), 15000);
    QTRY_VERIFY(!shown("wifiStationRemoteIdNeedsWifi"));
    // Off again, then disarmed: gone once the vehicle is on the ground.
    radio = R"({"state":"disabled"})";
    wifi->getStatus(WifiController::TypeRadio);
    QTRY_VERIFY_WITH_TIMEOUT(!wifi->enabled(), 15000);
    QTRY_VERIFY(shown("wifiStationRemoteIdNeedsWifi"));
    _fake->setArmed(false);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->armed(), 10000);
    QTRY_VERIFY(!shown("wifiStationRemoteIdNeedsWifi"));
    _closeMenu();
}

// A vehicle with the handrail interface and the video-to-ROS bridge on its computer: the
// GPS settings page offers the bridge's camera, shows the one it uses and switches it.
void QuickVehicleMenuWindowTest::visionSystemChoice()
{
    QVERIFY(_computer);
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->video2RosAppPresent(), 15000);
    vehicle->registry().update(R"({"FlightController":{"HasGpsDenied":{"type":"Bool","value":true}},
                                   "UI":{"HasHandrail":{"type":"Bool","value":true}}})");
    emit vehicle->registryChanged(vehicle);

    QQuickItem* page = loadedPage(openMenuPage(_window, QStringLiteral("More"), QStringLiteral("GPS Advanced Settings")));
    QVERIFY(page);
    QCOMPARE(page->objectName(), QStringLiteral("gpsSettingsPage"));
    QQuickItem* combo = shownItem(_window, QStringLiteral("visionSystemCombo"), 10000);
    QVERIFY2(combo, "Select Vision System is not shown");
    QCOMPARE(combo->property("currentText").toString(), QStringLiteral("Electro-optical"));
    _picture(QStringLiteral("visionSystem"));

    QObject* popup = combo->property("popup").value<QObject*>();
    QVERIFY(popup);
    // On a busy machine the vehicle's parameters still come in, and a read that timed out
    // is told in a message that takes the next click: the messages are closed, and a choice
    // that reached nothing is made again.
    const auto posted = [this]() { return _computer->requestsTo("POST", FakeVisionApps::kVideo2RosApi).size(); };
    int chosen = 0;
    for (int i = 0; i < 3 && posted() == 0; ++i) {
        acceptMessageDialogs();
        if (!popup->property("opened").toBool()) {
            clickItem(_window, combo);
            QTest::qWaitFor([popup]() { return popup->property("opened").toBool(); }, 10000);
        }
        acceptMessageDialogs();
        QQuickItem* infrared = shownItem(_window, QStringLiteral("visionSystem_1"), 5000);
        QVERIFY(infrared);
        QCOMPARE(infrared->property("text").toString(), QStringLiteral("Infrared"));
        clickItem(_window, infrared);
        ++chosen;
        QTest::qWaitFor([&posted]() { return posted() > 0; }, 10000);
    }
    // The bridge is told to use the infrared camera, once for each time it was chosen, and
    // the page follows its settings.
    QVERIFY(posted() >= 1);
    QVERIFY2(posted() <= chosen, qPrintable(QStringLiteral("%1 requests for %2 choices").arg(posted()).arg(chosen)));
    const QJsonArray sent = QJsonDocument::fromJson(_computer->requestsTo("POST", FakeVisionApps::kVideo2RosApi).first().body)
                                .object().value(QStringLiteral("settings")).toArray();
    QString device;
    for (const QJsonValue& setting : sent) {
        if (setting.toObject().value(QStringLiteral("name")).toString() == QLatin1String("DEVICE")) {
            device = setting.toObject().value(QStringLiteral("value")).toString();
        }
    }
    QCOMPARE(device, QStringLiteral("/dev/v4l/by-name/videoIR"));
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->getVideo2RosDevice(), vehicle_apps::Video2RosApp::CameraDevice::CAMERA_IO, 15000);
    QTRY_COMPARE(combo->property("currentText").toString(), QStringLiteral("Infrared"));
    _picture(QStringLiteral("visionSystemInfrared"));
}

// A fixed-wing vehicle that lands on a target (its airframe makes it a Radova
// fixed-wing) made active: its preflight checklist holds the landing app's health check
// after the five checks every vehicle has. Run from the list, it fails here (nothing
// answers on the vehicle's HTTPS port), says so and offers to run it again.
void QuickVehicleMenuWindowTest::fixedWingLandingCheck()
{
    _closeMenu();
    FakeVehicle plane(2, 1);
    plane.setVehicleType(MAV_TYPE_FIXED_WING, MAV_AUTOPILOT_PX4);
    FakeParameterServer planeParams(&plane);
    planeParams.addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 1400000);
    // Those the station reads for its return and fence limits.
    planeParams.addParameter(1, QStringLiteral("RTL_RETURN_ALT"), MAV_PARAM_TYPE_REAL32, 60.0f);
    planeParams.addParameter(1, QStringLiteral("RTL_DESCEND_ALT"), MAV_PARAM_TYPE_REAL32, 30.0f);
    planeParams.addParameter(1, QStringLiteral("GF_MAX_VER_DIST"), MAV_PARAM_TYPE_REAL32, 0.0f);
    QVERIFY(plane.addUdpTransport(14550) >= 0);
    plane.startHeartbeats(200);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->getVehicleById(2), 30000);
    Vehicle* vehicle = vehicles->getVehicleById(2);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 60000);
    QVERIFY(vehicle->fixedWing());
    vehicles->setActiveVehicle(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(vehicles->activeVehicle(), vehicle, 10000);
    acceptMessageDialogs();

    QQuickItem* page = openMenuPage(_window, QStringLiteral("Preflight checklist"));
    QVERIFY(loadedPage(page));
    QCOMPARE(loadedPage(page)->objectName(), QStringLiteral("preFlightMenuPage"));
    QQuickItem* landing = shownItem(_window, QStringLiteral("fixedWingLandingCheck"), 10000);
    QVERIFY2(landing, "the fixed-wing landing check is not in the checklist");
    auto* checklist = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("preFlightCheckList")));
    QVERIFY(checklist);
    QCOMPARE(checklist->property("checkCount").toInt(), checklist->property("manualChecks").toList().size() + 1);
    QObject* detail = findNamed(landing, QStringLiteral("fixedWingLandingDetail"));
    QVERIFY(detail);
    QCOMPARE(detail->property("text").toString(), QStringLiteral("Click to run the app health check."));
    acceptMessageDialogs();
    _picture(QStringLiteral("fixedWingChecklist"));

    auto* item = qobject_cast<QQuickItem*>(findNamed(landing, QStringLiteral("fixedWingLandingItem")));
    QVERIFY(item);
    acceptMessageDialogs();
    clickItemInView(_window, item);
    QTRY_COMPARE_WITH_TIMEOUT(detail->property("text").toString(), QStringLiteral("App initialization failed."), 15000);
    auto* retry = qobject_cast<QQuickItem*>(findNamed(landing, QStringLiteral("fixedWingLandingRetry")));
    QVERIFY(retry && retry->isVisible());
    QCOMPARE(retry->property("text").toString(), QStringLiteral("Retry"));
    QVERIFY(!checklist->property("passed").toBool());
    _picture(QStringLiteral("fixedWingLandingFailed"));

    _closeMenu();
    plane.stopHeartbeats();
    // The first vehicle is the active one again for the pages that follow.
    Vehicle* first = vehicles->getVehicleById(_fake->systemId());
    QVERIFY(first);
    vehicles->setActiveVehicle(first);
    QTRY_COMPARE_WITH_TIMEOUT(vehicles->activeVehicle(), first, 10000);
}

// The vehicle's computer lists the visual-navigation monitor: the vehicle reports its
// task, the Active Tasks row opens, and its page lists the task by name.
void QuickVehicleMenuWindowTest::activeTasksPage()
{
    QVERIFY(_computer);
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle);
    _computer->listMonitor = true;
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->progressStatusList().isEmpty(), 20000);

    QQuickItem* page = _openActiveTasksPage();
    QVERIFY(page);
    QCOMPARE(page->objectName(), QStringLiteral("progressPage"));
    QObject* list = findNamed(page, QStringLiteral("progressList"));
    QVERIFY(list);
    QTRY_COMPARE(list->property("count").toInt(), vehicle->progressStatusList().size());
    const QStringList shown = shownTexts(qobject_cast<QQuickItem*>(list));
    QVERIFY2(shown.contains(QStringLiteral("Visual Navigation")), qPrintable(shown.join(QLatin1String(" | "))));
    _picture(QStringLiteral("activeTasks"));
    _computer->listMonitor = false;
}

void QuickVehicleMenuWindowTest::activeTasksStatusColours_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("recordStatus");
    QTest::addColumn<bool>("green");
    QTest::newRow("ready") << 200 << QByteArray(R"({"system_status":{"ready":true}})")
                           << int(ProgressStatusMetadata::Success) << true;
    QTest::newRow("unreachable") << 500 << QByteArray("{}") << int(ProgressStatusMetadata::Error) << false;
}

// A finished task's icon is tinted green on the Active Tasks page, a failed one's red.
void QuickVehicleMenuWindowTest::activeTasksStatusColours()
{
    QFETCH(int, httpStatus);
    QFETCH(QByteArray, body);
    QFETCH(int, recordStatus);
    QFETCH(bool, green);
    QVERIFY(_computer);
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle);
    auto restore = qScopeGuard([this]() {
        _computer->monitorStatus = 200;
        _computer->monitorBody = R"({"system_status":{"ready":true}})";
        _computer->listMonitor = false;
    });
    _computer->listMonitor = true;
    _computer->monitorStatus = httpStatus;
    _computer->monitorBody = body;
    const auto monitorRecord = [vehicle]() -> ProgressStatusMetadata* {
        const QVariantList records = vehicle->progressStatusList();
        return records.isEmpty() ? nullptr : qobject_cast<ProgressStatusMetadata*>(records.first().value<QObject*>());
    };
    QTRY_VERIFY_WITH_TIMEOUT(monitorRecord() && int(monitorRecord()->status()) == recordStatus, 30000);

    QQuickItem* page = _openActiveTasksPage();
    QVERIFY(page);
    QCOMPARE(page->objectName(), QStringLiteral("progressPage"));
    const auto tint = [this]() -> QQuickItem* {
        for (QQuickItem* item : namedItems(_window, QStringLiteral("progressStatusTint"))) {
            if (item->isVisible()) {
                return item;
            }
        }
        return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(tint(), 5000);
    const QColor colour = tint()->property("color").value<QColor>();
    if (green) {
        QVERIFY2(colour.green() > colour.red(), qPrintable(colour.name()));
    } else {
        QVERIFY2(colour.red() > colour.green(), qPrintable(colour.name()));
    }
}

void QuickVehicleMenuWindowTest::activeTasksRequestFailed_data()
{
    QTest::addColumn<QSize>("windowSize");
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

// The computer's task monitor answers its status request with an error and no task is
// listed: the Active Tasks row warns "Request timed out", opens all the same, and its page
// names the request and the answer.
void QuickVehicleMenuWindowTest::activeTasksRequestFailed()
{
    QFETCH(QSize, windowSize);
    QVERIFY(_computer);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    Vehicle* vehicle = vehicles->activeVehicle();
    QVERIFY(vehicle);
    TaskMonitorClient* monitor = vehicles->taskMonitorClient();
    QVERIFY(monitor);
    _closeMenu();
    const LoopbackHttpServer::Handler computer = _computer->server.handler();
    _computer->server.setHandler([computer](const LoopbackHttpServer::Request& r) {
        if (!r.path.startsWith("/api/task-monitor/status")) {
            return computer(r);
        }
        LoopbackHttpServer::Response response;
        response.status = 503;
        return response;
    });
    const QSize before = _window->size();
    const auto restore = qScopeGuard([this, computer, before]() {
        _computer->server.setHandler(computer);
        _window->resize(before);
    });
    _window->resize(windowSize);
    QTRY_VERIFY_WITH_TIMEOUT(monitor->requestTimedOut() && monitor->requestProblem().contains(QLatin1String("503")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->progressStatusList().isEmpty(), 20000);

    acceptMessageDialogs();
    QVERIFY(openMenuPage(_window, QStringLiteral("Overview")));
    QQuickItem* row = menuRow(_window, QStringLiteral("Active Tasks"), 15000);
    QVERIFY2(row, "the Active Tasks row is not offered or does not open");
    QTRY_VERIFY(shownTexts(row).contains(QStringLiteral("Request timed out")));
    clickItem(_window, row);
    QObject* subPage = object(_window, QStringLiteral("menuSubPage"));
    QVERIFY(subPage);
    QTRY_VERIFY(loadedPage(qobject_cast<QQuickItem*>(subPage)));
    QQuickItem* page = loadedPage(qobject_cast<QQuickItem*>(subPage));
    QCOMPARE(page->objectName(), QStringLiteral("progressPage"));
    auto* problem = qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("progressRequestProblemText")));
    QVERIFY(problem);
    QTRY_VERIFY(problem->isVisible());
    const QString text = problem->property("text").toString();
    QVERIFY2(text.contains(QLatin1String("GET http://127.0.0.1/api/task-monitor/status")) && text.contains(QLatin1String("HTTP status 503")),
             qPrintable(text));
    _picture(QStringLiteral("activeTasksRequestFailed-%1x%2").arg(windowSize.width()).arg(windowSize.height()));
    _closeMenu();
}

// A Dudaro with its storage parameters, chosen as the active vehicle: the Overview list
// has the Storage row, whose page offers each storage setting the vehicle has.
void QuickVehicleMenuWindowTest::storagePageOfADudaro()
{
    _closeMenu();
    _dudaro = std::make_unique<FakeVehicle>(7, 1);
    _dudaro->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    _dudaroParams = std::make_unique<FakeParameterServer>(_dudaro.get());
    _dudaroParams->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 1004010);
    _dudaroParams->addParameter(1, QStringLiteral("SYS_DM_BACKEND"), MAV_PARAM_TYPE_INT32, 0);
    _dudaroParams->addParameter(1, QStringLiteral("SDLOG_MODE"), MAV_PARAM_TYPE_INT32, 0);
    _dudaroParams->addParameter(1, QStringLiteral("SDLOG_NO_POS_DAT"), MAV_PARAM_TYPE_INT32, 0);
    _dudaroParams->addParameter(1, QStringLiteral("MAV_STL_MODE_EN"), MAV_PARAM_TYPE_INT32, 0);
    // Those the station reads for its return and fence limits.
    _dudaroParams->addParameter(1, QStringLiteral("RTL_RETURN_ALT"), MAV_PARAM_TYPE_REAL32, 60.0f);
    _dudaroParams->addParameter(1, QStringLiteral("RTL_DESCEND_ALT"), MAV_PARAM_TYPE_REAL32, 30.0f);
    _dudaroParams->addParameter(1, QStringLiteral("GF_MAX_VER_DIST"), MAV_PARAM_TYPE_REAL32, 0.0f);
    QVERIFY(_dudaro->addUdpTransport(14550) >= 0);
    _dudaro->startHeartbeats(200);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    Vehicle* dudaro = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dudaro = vehicles->getVehicleById(7)) != nullptr, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(dudaro->parameterManager()->parametersReady(), 60000);
    QVERIFY(dudaro->vector());
    vehicles->setActiveVehicle(dudaro);
    QTRY_COMPARE(vehicles->activeVehicle(), dudaro);
    acceptMessageDialogs();

    QQuickItem* page = loadedPage(openMenuPage(_window, QStringLiteral("Overview"), QStringLiteral("Storage")));
    QVERIFY(page);
    QCOMPARE(page->objectName(), QStringLiteral("storagePage"));
    for (const char* combo : { "missionStorageCombo", "flightLogCombo", "logLocationCombo", "secureModeCombo" }) {
        auto* item = qobject_cast<QQuickItem*>(findNamed(page, QString::fromLatin1(combo)));
        QVERIFY2(item && item->isVisible(), combo);
    }
    QCOMPARE(findNamed(page, QStringLiteral("missionStorageCombo"))->property("currentText").toString(), QStringLiteral("Enabled"));
    QCOMPARE(findNamed(page, QStringLiteral("secureModeCombo"))->property("currentText").toString(), QStringLiteral("Disabled"));
    _picture(QStringLiteral("storage"));

    // Flight logging chosen off: the location choice is locked to "Enabled" and says why.
    auto* location = qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("logLocationCombo")));
    QVERIFY(location->isEnabled());
    QCOMPARE(location->property("count").toInt(), 3);
    chooseInCombo(_window, qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("flightLogCombo"))), QStringLiteral("Disabled"));
    QTRY_VERIFY(!location->isEnabled());
    QCOMPARE(location->property("count").toInt(), 1);
    QVERIFY(shownTexts(page).contains(QStringLiteral("Flight log must be enabled before setting this parameter.")));
    QVERIFY(shownTexts(page).contains(QStringLiteral("Warning: Flight logs are neither recorded nor uploaded.")));
    _picture(QStringLiteral("storageLogOff"));
    _closeMenu();
    _dudaro->stopHeartbeats();
}

void QuickVehicleMenuWindowTest::cleanupTestCase()
{
    _remoteIdBeat.stop();
    if (_fake) {
        _fake->stopHeartbeats();
    }
    _dudaroParams.reset();
    _dudaro.reset();
    _modem.reset();
    _params.reset();
    _fake.reset();
    _computer.reset();
    QMutexLocker locker(&g_qmlMutex);
    QCOMPARE(g_qmlProblems, QStringList());
}

int main(int argc, char* argv[])
{
    return runInsideApplication({ argv[0] }, [&]() {
        QuickVehicleMenuWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}
#include "QuickVehicleMenuWindowTest.moc"
