// The build's screens as the operator reaches them in the running program: from the
// main window, by clicks on the tool bar, the fly view, the vehicle setup and the
// settings, with the program's own application object, toolbox and QML engine and a
// fake vehicle on the program's own UDP port 14550. Pictures of every screen go to the
// folder SKYLOOM_PICTURES_DIR names.
//
// The cases run in order on one program: the first two see the fresh home the program
// starts in, the vehicle connects in the fourth and stays for the rest.

#include "AppSettings.h"
#include "CursorOnTarget.h"
#include "CursorOnTargetSettings.h"
#include "Fact.h"
#include "ControllerBattery.h"
#include "CustomPlugin.h"
#include "CustomPreflightCheckList.h"
#include "CustomQuickInterface.h"
#include "FakeCamera.h"
#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "Joystick/Joystick.h"
#include "Joystick/JoystickManager.h"
#include "../Joystick/VirtualPad.h"
#include "LTEControl.h"
#include "MultiVehicleManager.h"
#include "OrvCameraControl.h"
#include "OrvCameraManager.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "OnlineServiceTool.h"
#include "ParameterManager.h"
#include "QmlComponentInfo.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "QtLocationPlugin/MapIconManager.h"
#include "SettingsManager.h"
#include "TAKBridgeServiceSettings.h"
#include "Utility/LoopbackHttpServer.h"
#include "Vehicle.h"
#include "VehicleObjectAvoidance.h"
#include "VideoManager.h"
#include "VideoSettings.h"
#include "Support/InsideApplication.h"
#include "Support/WindowPictures.h"
#include "Support/QuickItems.h"
#include "Support/WindowTestItems.h"

#include <QApplication>
#include <QQmlListReference>
#include <QFileDialog>
#include <QLineEdit>
#include <QMutex>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QScopeGuard>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr int kSystemId = 1;

// The QML engine's warnings and errors while the screens are worked.
QMutex           g_qmlMutex;
QStringList      g_qmlProblems;
QtMessageHandler g_previousHandler = nullptr;

void recordQmlProblems(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg
        && (message.contains(QLatin1String("qrc:/")) || message.contains(QLatin1String("ReferenceError"))
            || message.contains(QLatin1String("TypeError")))) {
        QMutexLocker locker(&g_qmlMutex);
        g_qmlProblems << message;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

QObject* rootWindowObject()
{
    return orvApp()->mainRootWindow();
}

} // namespace

class ScreensReachedTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstRunPromptsOnAFreshHome();
    void firstRunPromptSequence();
    void updateFoundDuringPromptsOpensAfterThem_data();
    void updateFoundDuringPromptsOpensAfterThem();
    void quickInterfaceMadeWithTheWindow();
    void toolBarIndicators();
    void instrumentPages_data();
    void instrumentPages();
    void cameraThatStreamsByItself();
    void payloadManagerOnTheGeneralPage();
    void obstacleRingsOverTheMainVideo();
    void joystickTogglesMapAndVideo();
    void autotuneFromTheVehicleSummary();
    void checklistsFromTheFlyView();
    void mapIconsOnTheFlyViewMap();
    void teamAwarenessSettings();
    void everySettingsPageFromTheSettingsView_data();
    void everySettingsPageFromTheSettingsView();
    void cleanupTestCase();

private:
    QQuickItem* _item(const QString& name) const;
    QObject* _object(const QString& name) const;
    // Clicks the named item once it is shown and enabled, after closing any message
    // dialog that would take the click.
    void _click(const QString& name);
    void _clickItem(QQuickItem* item);
    void _showView(int index) { _click(QStringLiteral("viewButton%1").arg(index)); }
    // Scrolls the page the item is on until the item is in view, as the operator does.
    void _scrollIntoView(QQuickItem* item);
    // The window's picture, saved under the pictures folder; checks that the item drew.
    QImage _picture(const QString& name, QQuickItem* item = nullptr);
    void _connectVehicle();
    void _sendTelemetry();
    // Sends a message packed with its sender's ids.
    void _send(mavlink_message_t& message);
    AppSettings* _app() const { return orvApp()->toolbox()->settingsManager()->appSettings(); }
    CustomPlugin* _plugin() const { return qobject_cast<CustomPlugin*>(orvApp()->toolbox()->corePlugin()); }

    QQuickWindow*                        _window = nullptr;
    std::unique_ptr<FakeVehicle>         _fake;
    std::unique_ptr<FakeParameterServer> _params;
    FakeCamera*                          _camera = nullptr;
    Vehicle*                             _vehicle = nullptr;
    QTimer                               _telemetry;
    uint8_t                              _landedState = MAV_LANDED_STATE_ON_GROUND;
};

QObject* ScreensReachedTest::_object(const QString& name) const
{
    return findInWindow(_window, name);
}

QQuickItem* ScreensReachedTest::_item(const QString& name) const
{
    return qobject_cast<QQuickItem*>(_object(name));
}

void ScreensReachedTest::_clickItem(QQuickItem* item)
{
    QVERIFY(item);
    QTRY_VERIFY2_WITH_TIMEOUT(item->isVisible() && item->isEnabled(), qPrintable(item->objectName()), 15000);
    clickItem(_window, item);
}

void ScreensReachedTest::_click(const QString& name)
{
    acceptMessageDialogs();
    QTRY_VERIFY2_WITH_TIMEOUT(_item(name), qPrintable(name), 15000);
    _clickItem(_item(name));
}

void ScreensReachedTest::_scrollIntoView(QQuickItem* item)
{
    QVERIFY(item);
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (!up->inherits("QQuickFlickable")) {
            continue;
        }
        auto* content = up->property("contentItem").value<QQuickItem*>();
        QVERIFY(content);
        const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
        const qreal most = qMax(0.0, up->property("contentHeight").toReal() - up->height());
        up->setProperty("contentY", qBound(0.0, y - up->height() / 3, most));
        QTest::qWait(100);
        return;
    }
}

QImage ScreensReachedTest::_picture(const QString& name, QQuickItem* item)
{
    acceptMessageDialogs();
    QTest::qWait(200);
    // The scene as drawn, pop-ups and overlays included.
    const QImage picture = takePicture(_window->contentItem(), QStringLiteral("screensReached_%1.png").arg(name), 5000);
    if (item && coloursOver(picture, _window, item, 2) <= 4) {
        qWarning() << "blank picture of" << name;
        return QImage();
    }
    return picture;
}

void ScreensReachedTest::_send(mavlink_message_t& message)
{
    _fake->finalize(message);
    _fake->sendMessage(message);
}

// What the vehicle reports twice a second: position, GPS, the sensors with a healthy
// obstacle-avoidance sensor, the battery, vibration and whether it is in the air.
void ScreensReachedTest::_sendTelemetry()
{
    const uint32_t oa = MAV_SYS_STATUS_OBSTACLE_AVOIDANCE;
    const uint32_t sensors = 0x3F | oa;
    mavlink_message_t m;
    mavlink_msg_sys_status_pack_chan(kSystemId, 1, MAVLINK_COMM_0, &m, sensors, sensors, sensors, 250, 16200, -1, 87,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0);
    _send(m);
    mavlink_msg_global_position_int_pack_chan(kSystemId, 1, MAVLINK_COMM_0, &m, 1000, 473977420, 85455940, 500000, 20000,
                                              0, 0, 0, 9000);
    _send(m);
    mavlink_msg_gps_raw_int_pack_chan(kSystemId, 1, MAVLINK_COMM_0, &m, 1000000, GPS_FIX_TYPE_3D_FIX, 473977420, 85455940,
                                      500000, 90, 120, 0, 0, 10, 0, 0, 0, 0, 0, 0);
    _send(m);
    mavlink_msg_vibration_pack_chan(kSystemId, 1, MAVLINK_COMM_0, &m, 1000000, 12.0f, 34.0f, 70.0f, 1, 2, 3);
    _send(m);
    mavlink_msg_extended_sys_state_pack_chan(kSystemId, 1, MAVLINK_COMM_0, &m, MAV_VTOL_STATE_UNDEFINED, _landedState);
    _send(m);
}

void ScreensReachedTest::_connectVehicle()
{
    if (_vehicle) {
        return;
    }
    _fake = std::make_unique<FakeVehicle>(kSystemId, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    _params = std::make_unique<FakeParameterServer>(_fake.get());
    // The collision-prevention distance the obstacle rings start from.
    _params->addParameter(1, QStringLiteral("CP_DIST"), MAV_PARAM_TYPE_REAL32, 2.0f);
    _params->addParameter(1, QStringLiteral("BAT1_N_CELLS"), MAV_PARAM_TYPE_INT32, 4);
    _params->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    // Those the station reads for its return and fence limits.
    _params->addParameter(1, QStringLiteral("RTL_RETURN_ALT"), MAV_PARAM_TYPE_REAL32, 60.0f);
    _params->addParameter(1, QStringLiteral("RTL_DESCEND_ALT"), MAV_PARAM_TYPE_REAL32, 30.0f);
    _params->addParameter(1, QStringLiteral("GF_MAX_VER_DIST"), MAV_PARAM_TYPE_REAL32, 0.0f);
    // Sent to the port the program listens on by itself.
    QVERIFY(_fake->addUdpTransport(14550) >= 0);
    _fake->startHeartbeats(200);
    connect(&_telemetry, &QTimer::timeout, this, &ScreensReachedTest::_sendTelemetry, Qt::UniqueConnection);
    _telemetry.start(500);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle() && vehicles->activeVehicle()->id() == kSystemId, 30000);
    _vehicle = vehicles->activeVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->parameterManager()->parametersReady(), 60000);
}

void ScreensReachedTest::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(recordQmlProblems);
}

// The build lists no first-run prompt: on a fresh home the start shows none and marks
// none as shown.
void ScreensReachedTest::firstRunPromptsOnAFreshHome()
{
    QCOMPARE(_app()->firstRunPromptIdsShown()->rawValue().toString(), QString());
    QVERIFY(_plugin());
    QCOMPARE(_plugin()->firstRunPromptsToShow(), QVariantList());

    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    // A wide screen: the whole tool bar in view.
    _window->resize(1920, 1080);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    QObject* root = rootWindowObject();
    QVERIFY(root->property("firstRunPromptsDone").toBool());
    QCOMPARE(root->property("firstRunPrompt").value<QObject*>(), nullptr);
    QCOMPARE(_app()->firstRunPromptIdsShown()->rawValue().toString(), QString());
    _picture(QStringLiteral("freshStart"), _item(QStringLiteral("flyView")));
}

// The main window's sequence with the base plugin's prompts: the units prompt, then the
// offline-vehicle prompt, each closed with its own button and marked as shown; the
// checklist opens after the last when the settings ask for it.
void ScreensReachedTest::firstRunPromptSequence()
{
    QObject* root = rootWindowObject();
    _app()->openPreflightCheckList()->setRawValue(true);
    const QVariantList baseIds { OrvCorePlugin::UnitsFirstRunPromptId, OrvCorePlugin::OfflineVehicleFirstRunPromptId };
    QVERIFY(QMetaObject::invokeMethod(root, "showFirstRunPrompts", Q_ARG(QVariant, QVariant(baseIds))));
    QVERIFY(!root->property("firstRunPromptsDone").toBool());

    QObject* units = root->property("firstRunPrompt").value<QObject*>();
    QVERIFY(units);
    QTRY_VERIFY_WITH_TIMEOUT(units->property("opened").toBool(), 15000);
    QCOMPARE(units->property("title").toString(), QStringLiteral("Measurement Units"));
    _picture(QStringLiteral("firstRunUnits"));
    _clickItem(buttonWithText(units->property("footer").value<QQuickItem*>(), QStringLiteral("Close")));

    QTRY_VERIFY_WITH_TIMEOUT(root->property("firstRunPrompt").value<QObject*>() != units
                             && root->property("firstRunPrompt").value<QObject*>(), 15000);
    QObject* vehicle = root->property("firstRunPrompt").value<QObject*>();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->property("opened").toBool(), 15000);
    QCOMPARE(vehicle->property("title").toString(), QStringLiteral("Vehicle Information"));
    QCOMPARE(_app()->firstRunPromptIdsShown()->rawValue().toString(), QStringLiteral("0"));
    // The operator picks the vehicle plans are made for.
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    chooseInCombo(_window, _item(QStringLiteral("vehicleModelCombo")), QStringLiteral("Fixed-Wing"));
    QCOMPARE(vehicles->knownVehicleModels().value(vehicles->knownVehicleModelsIndex()), QStringLiteral("Fixed-Wing"));
    QCOMPARE(int(vehicles->offlineEditingVehicle()->vehicleType()), int(MAV_TYPE_FIXED_WING));
    QVERIFY(!_picture(QStringLiteral("firstRunOfflineVehicle"), _item(QStringLiteral("vehicleModelCombo"))).isNull());
    _clickItem(buttonWithText(vehicle->property("footer").value<QQuickItem*>(), QStringLiteral("Close")));

    QTRY_VERIFY_WITH_TIMEOUT(root->property("firstRunPromptsDone").toBool(), 15000);
    QCOMPARE(root->property("firstRunPrompt").value<QObject*>(), nullptr);
    QCOMPARE(_app()->firstRunPromptIdsShown()->rawValue().toString(), QStringLiteral("0,1"));
    // Both shown: the base list would offer none at the next start.
    QCOMPARE(AppSettings::firstRunPromptsIdsVariantToList(_app()->firstRunPromptIdsShown()->rawValue()), (QList<int>{ 0, 1 }));

    // The quick vehicle menu opens on its checklist tab.
    QObject* menu = _object(QStringLiteral("quickVehicleMenu"));
    QVERIFY(menu);
    QTRY_VERIFY_WITH_TIMEOUT(menu->property("opened").toBool(), 15000);
    QObject* tabBar = _object(QStringLiteral("quickMenuTabBar"));
    QVERIFY(tabBar);
    QTRY_COMPARE(tabBar->property("currentIndex").toInt(), 1);
    QCOMPARE(menu->property("currentContent").toString(), QStringLiteral("qrc:/QuickVehicleMenu/PreFlightMenuItem.qml"));
    QVERIFY(!_object(QStringLiteral("checklistPopup"))->property("opened").toBool());
    _picture(QStringLiteral("checklistAfterPrompts"));
    _click(QStringLiteral("quickVehicleMenuClose"));
    QTRY_VERIFY(!menu->property("opened").toBool());
    _app()->openPreflightCheckList()->setRawValue(false);
}

void ScreensReachedTest::updateFoundDuringPromptsOpensAfterThem_data()
{
    QTest::addColumn<bool>("dontOpenUpdate");
    QTest::newRow("update page opened after the prompts") << false;
    QTest::newRow("settings keep it closed") << true;
}

// The online services find a software update while a first-run prompt is up: nothing
// opens over the prompt; once the last prompt is closed the quick vehicle menu opens on
// its Software Update page (before the checklist the settings also ask for), unless the
// settings say not to open it, and then nothing opens at all.
void ScreensReachedTest::updateFoundDuringPromptsOpensAfterThem()
{
    QFETCH(bool, dontOpenUpdate);
    QObject* root = rootWindowObject();
    QObject* menu = _object(QStringLiteral("quickVehicleMenu"));
    QVERIFY(menu);
    QVERIFY(!menu->property("opened").toBool());
    QObject* updates = orvApp()->toolbox()->onlineService()->property("softwareUpdateManager").value<QObject*>();
    QVERIFY(updates);
    _app()->dontOpenSoftwareUpdate()->setRawValue(dontOpenUpdate);
    _app()->openPreflightCheckList()->setRawValue(true);
    auto restore = qScopeGuard([this, updates]() {
        QMetaObject::invokeMethod(updates, "existUpdateChanged", Q_ARG(bool, false));
        _app()->dontOpenSoftwareUpdate()->setRawValue(false);
        _app()->openPreflightCheckList()->setRawValue(false);
    });

    const QVariantList ids { OrvCorePlugin::UnitsFirstRunPromptId };
    QVERIFY(QMetaObject::invokeMethod(root, "showFirstRunPrompts", Q_ARG(QVariant, QVariant(ids))));
    QObject* prompt = root->property("firstRunPrompt").value<QObject*>();
    QVERIFY(prompt);
    QTRY_VERIFY_WITH_TIMEOUT(prompt->property("opened").toBool(), 15000);
    QVERIFY(QMetaObject::invokeMethod(updates, "existUpdateChanged", Q_ARG(bool, true)));
    QCoreApplication::processEvents();
    QVERIFY(!menu->property("visible").toBool());
    _clickItem(buttonWithText(prompt->property("footer").value<QQuickItem*>(), QStringLiteral("Close")));
    QTRY_VERIFY_WITH_TIMEOUT(root->property("firstRunPromptsDone").toBool(), 15000);

    QObject* checklist = _object(QStringLiteral("checklistPopup"));
    if (dontOpenUpdate) {
        // The menu would have been asked while the prompt closed; it was not.
        QCoreApplication::processEvents();
        QVERIFY(!menu->property("visible").toBool());
        QVERIFY(!checklist || !checklist->property("visible").toBool());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(menu->property("opened").toBool(), 15000);
    QTRY_COMPARE(menu->property("currentTitle").toString(), QStringLiteral("More"));
    QObject* subPage = _object(QStringLiteral("menuSubPage"));
    QVERIFY(subPage);
    QTRY_VERIFY_WITH_TIMEOUT(subPage->property("item").value<QObject*>(), 15000);
    QCOMPARE(subPage->property("item").value<QObject*>()->objectName(), QStringLiteral("softwareUpdatePage"));
    QVERIFY(!checklist || !checklist->property("visible").toBool());
    _picture(QStringLiteral("updateAfterPrompts"));
    _click(QStringLiteral("quickVehicleMenuClose"));
    QTRY_VERIFY(!menu->property("opened").toBool());
}

// The build's QML interface exists from the window's start, is the one the core plugin
// keeps, and follows the vehicles: the landing app client takes the active vehicle's
// address and a vehicle with LTE gets its modem control on its onboard computer's first
// heartbeat.
void ScreensReachedTest::quickInterfaceMadeWithTheWindow()
{
    CustomQuickInterface* quick = _plugin()->_customQuickInterface;
    QVERIFY(quick);
    QCOMPARE(rootWindowObject()->property("customQuickInterface").value<QObject*>(), quick);
    QCOMPARE(quick->lteControl(), nullptr);
    QVERIFY(quick->vehicleApps()->baseUrl().isEmpty());

    _connectVehicle();
    QVERIFY(_vehicle);
    QCOMPARE(quick->vehicleApps()->baseUrl(), QUrl(QStringLiteral("https://127.0.0.1/api/")));
    // The built-in registry says the vehicle has LTE.
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->registryLoaded(), 60000);
    QTRY_VERIFY(quick->hasLTE());
    QSignalSpy lte(quick, &CustomQuickInterface::lteControllerChanged);
    mavlink_message_t heartbeat;
    mavlink_msg_heartbeat_pack_chan(kSystemId, MAV_COMP_ID_ONBOARD_COMPUTER, MAVLINK_COMM_0, &heartbeat, MAV_TYPE_ONBOARD_CONTROLLER,
                                    MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
    _send(heartbeat);
    QTRY_VERIFY_WITH_TIMEOUT(quick->lteControl(), 10000);
    QCOMPARE(lte.count(), 1);
    QCOMPARE(quick->lteControl()->parent(), quick);
}

// The tool bar loads the active vehicle's own indicators as the build's firmware plugin
// lists them, the station's battery among them, and the core plugin's RTK indicator.
void ScreensReachedTest::toolBarIndicators()
{
    QVERIFY(_vehicle);
    QCOMPARE(_vehicle->toolIndicators().count(), 7);
    for (const char* name : { "customGpsIndicator", "customRcRssiIndicator", "customBatteryIndicator", "controllerBatteryIndicator" }) {
        QTRY_VERIFY2_WITH_TIMEOUT(_item(QString::fromLatin1(name)) && _item(QString::fromLatin1(name))->isVisible(), name, 15000);
    }
    // The vehicle's reports in its indicators.
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("gpsSatellites"))->property("text").toString(), QStringLiteral("10 sats"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("batteryValue"))->property("text").toString(), QStringLiteral("87 %"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("oaStatusIndicator"))->isVisible(), 15000);
    QCOMPARE(_item(QStringLiteral("oaStatusText"))->property("text").toString(), QStringLiteral("Sensors healthy"));
    // The station's battery as the core plugin's reader has it.
    const double charge = _plugin()->controllerBattery()->charge();
    QCOMPARE(_item(QStringLiteral("controllerBatteryText"))->property("text").toString(),
             charge >= 0 ? QStringLiteral("%1 %").arg(qRound(charge)) : QStringLiteral("--"));
    // The program's battery and GPS indicators made way for the vehicle's.
    QCOMPARE(_item(QStringLiteral("batteryIndicator")), nullptr);
    QCOMPARE(_item(QStringLiteral("gpsIndicator")), nullptr);
    // The core plugin's list: the RTK indicator, hidden while no corrections flow.
    QQuickItem* rtk = _item(QStringLiteral("gpsRtkIndicator"));
    QVERIFY(rtk);
    QVERIFY(!rtk->isVisible());
    // Hidden indicators take no room in the bar.
    QCOMPARE(rtk->parentItem()->isVisible(), false);
    QVERIFY(!_item(QStringLiteral("customCellularIndicator"))->parentItem()->isVisible());
    QVERIFY(!_picture(QStringLiteral("toolBar"), _item(QStringLiteral("toolBarIndicators"))).isNull());
}

void ScreensReachedTest::instrumentPages_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("value");     // an item of the page and the text it shows
    QTest::addColumn<QString>("text");
    QTest::newRow("Values") << "Values" << "valuePage" << "" << "";
    QTest::newRow("Camera") << "Camera" << "cameraPage" << "" << "";
    QTest::newRow("Video Stream") << "Video Stream" << "videoStreamPage" << "videoStateValue" << "Not connected";
    QTest::newRow("Health") << "Health" << "healthPage" << "healthSummary" << "All sensors healthy";
    QTest::newRow("Vibration") << "Vibration" << "vibrationPage" << "vibrationX" << "12.0";
}

// Each instrument page of the core plugin opens from the fly view's instrument panel by
// its title and closes again.
void ScreensReachedTest::instrumentPages()
{
    QFETCH(QString, title);
    QFETCH(QString, page);
    QFETCH(QString, value);
    QFETCH(QString, text);
    QVERIFY(_vehicle);
    _showView(0);
    QStringList titles;
    for (const QVariant& info : _plugin()->instrumentPages()) {
        titles << info.value<QmlComponentInfo*>()->title();
    }
    QCOMPARE(titles, (QStringList{ "Values", "Camera", "Video Stream", "Health", "Vibration" }));

    _click(QStringLiteral("instrumentPageButton_") + title);
    QTRY_VERIFY_WITH_TIMEOUT(_item(page) && _item(page)->isVisible(), 15000);
    if (!value.isEmpty()) {
        QQuickItem* shown = _item(value);
        QVERIFY(shown);
        if (value == QLatin1String("vibrationX")) {
            shown = qobject_cast<QQuickItem*>(findNamed(shown, QStringLiteral("vibrationValue")));
            QVERIFY(shown);
        }
        QTRY_COMPARE_WITH_TIMEOUT(shown->property("text").toString(), text, 15000);
    }
    QVERIFY(!_picture(QStringLiteral("instrumentPage_") + title, _item(page)).isNull());

    _click(QStringLiteral("instrumentPageButton_") + title);
    QTRY_VERIFY(!_item(page));
    // Closed, the page takes no room in the panel.
    QTRY_VERIFY(!_item(QStringLiteral("instrumentPageLoader"))->isVisible());
}

// A camera whose video the vehicle announces: the instrument pages leave "Video Stream"
// out while that camera is the current one. Its zoom buttons in the fly view's camera
// panel follow the build's preference, switched in the camera's settings and stored.
void ScreensReachedTest::cameraThatStreamsByItself()
{
    QVERIFY(_vehicle);
    _showView(0);
    QSignalSpy pagesChanged(_plugin(), &OrvCorePlugin::instrumentPagesChanged);
    _camera = new FakeCamera(_fake.get(), MAV_COMP_ID_CAMERA, _fake.get());
    FakeCamera::Stream stream;
    stream.type = VIDEO_STREAM_TYPE_RTPUDP;
    stream.uri = "5600";
    stream.width = 640;
    stream.height = 360;
    _camera->setStreams({ stream });
    _camera->startHeartbeats(500);

    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->cameraManager() && _vehicle->cameraManager()->currentCameraInstance()
                             && _vehicle->cameraManager()->currentCameraInstance()->autoStream(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(pagesChanged.count() >= 1, 15000);
    QStringList titles;
    for (const QVariant& info : _plugin()->instrumentPages()) {
        titles << info.value<QmlComponentInfo*>()->title();
    }
    QCOMPARE(titles, (QStringList{ "Values", "Camera", "Health", "Vibration" }));
    QTRY_VERIFY(!_item(QStringLiteral("instrumentPageButton_Video Stream")));
    QVERIFY(_item(QStringLiteral("instrumentPageButton_Health")));

    // The zoom buttons, shown as the preference starts.
    CustomQuickInterface* quick = _plugin()->_customQuickInterface;
    QVERIFY(quick->showZoomControl());
    QQuickItem* zoom = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((zoom = _item(QStringLiteral("zoomControl"))) && zoom->isVisible(), 15000);
    _click(QStringLiteral("cameraSettings"));
    QObject* settings = _object(QStringLiteral("cameraSettingsPopup"));
    QTRY_VERIFY_WITH_TIMEOUT(settings->property("opened").toBool(), 15000);
    // The payload manager's stream protocol is chosen here too.
    QQuickItem* protocol = _item(QStringLiteral("cameraStreamProtocol"));
    QVERIFY(protocol);
    QTRY_VERIFY(protocol->isVisible());
    QQuickItem* showZoom = _item(QStringLiteral("showZoomControl"));
    QVERIFY(showZoom->property("checked").toBool());
    _picture(QStringLiteral("cameraSettingsZoom"), showZoom);
    _clickItem(showZoom);
    QTRY_VERIFY(!quick->showZoomControl());
    QTRY_VERIFY(!zoom->isVisible());
    {
        QSettings stored;
        QCOMPARE(stored.value(QStringLiteral("CustomSettings/ShowZoomControl")).toBool(), false);
    }
    _clickItem(showZoom);
    QTRY_VERIFY(quick->showZoomControl());
    QTRY_VERIFY(zoom->isVisible());
    QCOMPARE(QSettings().value(QStringLiteral("CustomSettings/ShowZoomControl")).toBool(), true);
    QTest::keyClick(_window, Qt::Key_Escape);
    QTRY_VERIFY(!settings->property("opened").toBool());

    // The panel's shutter takes what the camera's mode says, and in a mode that is neither
    // photo nor video (a survey) the last of the two.
    OrvCameraControl* control = _vehicle->cameraManager()->currentCameraInstance();
    QQuickItem* shutter = _item(QStringLiteral("shutter"));
    QVERIFY(control && shutter);
    const struct { uint8_t mode; OrvCameraControl::CameraMode shown; const char* text; } modes[] = {
        { CAMERA_MODE_IMAGE, OrvCameraControl::CAM_MODE_PHOTO, "Take photo" },
        { CAMERA_MODE_VIDEO, OrvCameraControl::CAM_MODE_VIDEO, "Start recording" },
        { CAMERA_MODE_IMAGE_SURVEY, OrvCameraControl::CAM_MODE_SURVEY, "Start recording" },
        { CAMERA_MODE_IMAGE, OrvCameraControl::CAM_MODE_PHOTO, "Take photo" },
        { CAMERA_MODE_IMAGE_SURVEY, OrvCameraControl::CAM_MODE_SURVEY, "Take photo" },
        { CAMERA_MODE_IMAGE, OrvCameraControl::CAM_MODE_PHOTO, "Take photo" },
    };
    for (const auto& step : modes) {
        _camera->setMode(step.mode);
        _camera->sendSettings();
        QTRY_COMPARE_WITH_TIMEOUT(control->cameraMode(), step.shown, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(shutter->property("text").toString(), QString::fromLatin1(step.text), 5000);
    }
}

// The General settings page switches the vehicle's payload manager on and off; the
// protocol the payload manager sends the video with is chosen in the camera settings
// (the fly view's camera panel), and nowhere on this page.
void ScreensReachedTest::payloadManagerOnTheGeneralPage()
{
    _showView(3);
    _click(QStringLiteral("settingsPage0"));
    QQuickItem* toggle = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((toggle = _item(QStringLiteral("payloadManagerSwitch"))) != nullptr, 15000);
    _scrollIntoView(toggle);
    QTRY_VERIFY(toggle->isVisible());
    QCOMPARE(toggle->property("text").toString(), QStringLiteral("Payload manager"));
    auto* loader = _item(QStringLiteral("settingsPageLoader"));
    QVERIFY(loader);
    auto* page = loader->property("item").value<QQuickItem*>();
    QVERIFY(page);
    QStringList protocolControls;
    QList<QQuickItem*> pending { page };
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        pending << next->childItems();
        const QString text = next->property("text").toString();
        if (text.contains(QStringLiteral("protocol"), Qt::CaseInsensitive)) {
            protocolControls << text;
        }
    }
    QVERIFY2(protocolControls.isEmpty(), qPrintable(protocolControls.join(QStringLiteral(", "))));
    QCOMPARE(_item(QStringLiteral("streamProtocolCombo")), nullptr);
    _showView(0);
}

// With the video as the main view (the video's own swap button), the obstacle rings the
// vehicle reports are drawn over it; back on the map they go.
void ScreensReachedTest::obstacleRingsOverTheMainVideo()
{
    QVERIFY(_vehicle);
    _showView(0);
    Fact* source = orvApp()->toolbox()->settingsManager()->videoSettings()->videoSource();
    const QVariant oldSource = source->rawValue();
    source->setRawValue(QString::fromLatin1(VideoSettings::videoSourceUDPH264));

    // Obstacles 3 m ahead (the first 60 degrees) and 15 m behind, nothing elsewhere.
    mavlink_obstacle_distance_t obstacles {};
    obstacles.increment = 5;
    obstacles.min_distance = 20;
    obstacles.max_distance = 2000;
    obstacles.frame = MAV_FRAME_BODY_FRD;
    for (int i = 0; i < 72; i++) {
        obstacles.distances[i] = i < 12 ? 300 : (i >= 30 && i < 42) ? 1500 : UINT16_MAX;
    }
    VehicleObjectAvoidance* avoidance = _vehicle->objectAvoidance();
    QTRY_COMPARE_WITH_TIMEOUT(int(avoidance->statusColor()), int(VehicleObjectAvoidance::OA_COLOR_GREEN), 15000);
    mavlink_message_t m;
    mavlink_msg_obstacle_distance_encode_chan(kSystemId, 1, MAVLINK_COMM_0, &m, &obstacles);
    _send(m);
    QTRY_COMPARE_WITH_TIMEOUT(avoidance->colorDistances().count(), 36, 15000);
    // The front sector 0-30 degrees: orange outside, red inside.
    QCOMPARE(avoidance->colorDistances().mid(6, 3), (QList<int>{ 2, 1, 1 }));

    QQuickItem* overlay = _item(QStringLiteral("obstacleDistanceOverlay"));
    QVERIFY(overlay);
    QVERIFY(!overlay->isVisible());
    _click(QStringLiteral("swapViewButton"));
    QTRY_VERIFY(!_plugin()->mainIsMap());
    QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), 15000);
    const QImage picture = _picture(QStringLiteral("obstacleRings"), overlay);
    QVERIFY(!picture.isNull());
    // The outer ring of the sector 0-30 degrees ahead, in its orange over the black frame.
    const qreal scale = qMin(overlay->width() / 1280, overlay->height() / 720);
    const qreal radius = (300 - 17) * scale;
    const qreal angle = (15.0 - 90.0) * M_PI / 180.0;
    const QPointF centre = overlay->mapToScene(QPointF(overlay->width() / 2, overlay->height() / 2));
    const qreal ratio = picture.width() / qreal(_window->width());
    const QColor ring = picture.pixelColor(QPointF((centre.x() + radius * std::cos(angle)) * ratio,
                                                   (centre.y() + radius * std::sin(angle)) * ratio).toPoint());
    QVERIFY2(ring.red() > 120 && ring.green() > 90 && ring.blue() < 80, qPrintable(ring.name()));

    _click(QStringLiteral("swapViewButton"));
    QTRY_VERIFY(_plugin()->mainIsMap());
    QTRY_VERIFY(!overlay->isVisible());
    source->setRawValue(oldSource);
}

// A joystick plugged in while the program runs becomes the active one; its "Toggle
// Map/Video" swaps the fly view's map and video as the video's swap button does, and
// only while that button is offered (not with the video in full screen).
void ScreensReachedTest::joystickTogglesMapAndVideo()
{
    QVERIFY(_vehicle);
    _showView(0);
    Fact* source = orvApp()->toolbox()->settingsManager()->videoSettings()->videoSource();
    const QVariant oldSource = source->rawValue();
    source->setRawValue(QString::fromLatin1(VideoSettings::videoSourceUDPH264));
    JoystickManager* joysticks = orvApp()->toolbox()->joystickManager();
    QVERIFY(joysticks);
    auto pad = std::make_unique<VirtualPad>();
    QVERIFY(pad->attach(QStringLiteral("Map video stick"), VirtualPad::Shape::plainStick()));
    const auto restore = qScopeGuard([&]() {
        orvApp()->toolbox()->videoManager()->setfullScreen(false);
        source->setRawValue(oldSource);
        pad.reset();
    });
    QTRY_VERIFY_WITH_TIMEOUT(joysticks->activeJoystick(), 15000);
    Joystick* joystick = joysticks->activeJoystick();
    QQuickItem* swap = _item(QStringLiteral("swapViewButton"));
    QVERIFY(swap);
    QTRY_VERIFY_WITH_TIMEOUT(swap->isVisible(), 15000);

    const bool mapFirst = _plugin()->mainIsMap();
    QVERIFY(QMetaObject::invokeMethod(joystick, "toggleMapVideo"));
    QTRY_COMPARE(_plugin()->mainIsMap(), !mapFirst);
    QVERIFY(QMetaObject::invokeMethod(joystick, "toggleMapVideo"));
    QTRY_COMPARE(_plugin()->mainIsMap(), mapFirst);

    // In full screen there is nothing to swap with: the button is not offered, and the
    // joystick's toggle changes nothing (the signal reaches its handler at once).
    orvApp()->toolbox()->videoManager()->setfullScreen(true);
    QTRY_VERIFY(!swap->isVisible());
    QVERIFY(QMetaObject::invokeMethod(joystick, "toggleMapVideo"));
    QCOMPARE(_plugin()->mainIsMap(), mapFirst);
    orvApp()->toolbox()->videoManager()->setfullScreen(false);
    QTRY_VERIFY(swap->isVisible());
    QVERIFY(QMetaObject::invokeMethod(joystick, "toggleMapVideo"));
    QTRY_COMPARE(_plugin()->mainIsMap(), !mapFirst);
    QVERIFY(QMetaObject::invokeMethod(joystick, "toggleMapVideo"));
    QTRY_COMPARE(_plugin()->mainIsMap(), mapFirst);
}

// The vehicle summary of the vehicle setup holds the autotune panel: usable while the
// vehicle flies, it starts the autopilot's tuning after its warning and follows it to
// the end.
void ScreensReachedTest::autotuneFromTheVehicleSummary()
{
    QVERIFY(_vehicle);
    FakeVehicle::CommandRule tuning;
    tuning.progress = 20;
    _fake->setCommandRule(MAV_CMD_DO_AUTOTUNE_ENABLE, tuning);

    _showView(2);
    _click(QStringLiteral("setupPageButton_summary"));
    QQuickItem* panel = _item(QStringLiteral("autotunePanel"));
    QVERIFY(panel);
    QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 15000);
    // On the ground the panel is not usable.
    QVERIFY(!panel->isEnabled());
    QCOMPARE(_item(QStringLiteral("autotuneStatus"))->property("text").toString(), QStringLiteral("Autotune: Not performed"));

    _landedState = MAV_LANDED_STATE_IN_AIR;
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->flying(), 15000);
    QTRY_VERIFY(panel->isEnabled());
    _click(QStringLiteral("autotuneButton"));
    QObject* confirmation = _object(QStringLiteral("autotuneConfirmation"));
    QVERIFY(confirmation);
    QTRY_VERIFY_WITH_TIMEOUT(confirmation->property("opened").toBool(), 15000);
    QVERIFY(confirmation->property("title").toString() == QStringLiteral("Autotune"));
    _picture(QStringLiteral("autotuneWarning"));
    QCOMPARE(_fake->commandCount(MAV_CMD_DO_AUTOTUNE_ENABLE), 0);
    _clickItem(buttonWithText(confirmation->property("footer").value<QQuickItem*>(), QStringLiteral("OK")));

    QTRY_VERIFY_WITH_TIMEOUT(_fake->commandCount(MAV_CMD_DO_AUTOTUNE_ENABLE) >= 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("autotuneStatus"))->property("text").toString(), QStringLiteral("Autotune: roll"), 15000);
    QVERIFY(!_item(QStringLiteral("autotuneButton"))->isEnabled());
    QVERIFY(!_picture(QStringLiteral("autotuneRunning"), panel).isNull());
    // Sent again every second until the autopilot reports the end.
    tuning.progress = 100;
    _fake->setCommandRule(MAV_CMD_DO_AUTOTUNE_ENABLE, tuning);
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("autotuneStatus"))->property("text").toString(), QStringLiteral("Autotune: Success"), 15000);
    const int sent = _fake->commandCount(MAV_CMD_DO_AUTOTUNE_ENABLE);
    QVERIFY(sent >= 2);
    QTest::qWait(2500);
    QCOMPARE(_fake->commandCount(MAV_CMD_DO_AUTOTUNE_ENABLE), sent);
    QVERIFY(_item(QStringLiteral("autotuneButton"))->isEnabled());

    _landedState = MAV_LANDED_STATE_ON_GROUND;
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->flying(), 15000);
    QTRY_VERIFY(!panel->isEnabled());
    _showView(0);
}

// The operator imports a checklist of their own on the General settings page (the
// desktop's file dialog); the fly view's Checklist button then shows it beside the
// vehicle's list, under its main title; passing its checks completes it. Removed on
// the same page, it goes from the checklists again.
void ScreensReachedTest::checklistsFromTheFlyView()
{
    QVERIFY(_vehicle);
    const QString file = QDir::home().filePath(QStringLiteral("site.preflightCheckList"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(R"({"mainTitle": "Site checks", "title": "Before take-off",
                      "preflightCheckList": [ { "title": "Propellers", "description": "Tight and undamaged" },
                                              { "title": "Area", "description": "Clear of people" } ]})");
    }
    CustomPreflightCheckList* custom = _vehicle->customPreflightCheckList();
    QVERIFY(custom->preflightCheckList().isEmpty());

    _showView(3);
    _click(QStringLiteral("settingsPage0"));
    QQuickItem* import = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((import = _item(QStringLiteral("customChecklistImport"))) != nullptr, 15000);
    _scrollIntoView(import);
    QCOMPARE(_item(QStringLiteral("customChecklistState"))->property("text").toString(), QStringLiteral("No custom checklist"));
    _clickItem(import);
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = openDesktopFileDialog()) != nullptr, 15000);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    QTest::keyClicks(name, file);
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!openDesktopFileDialog(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(custom->preflightCheckList().count(), 2, 15000);
    QCOMPARE(custom->mainTitle(), QStringLiteral("Site checks"));
    QTRY_COMPARE(_item(QStringLiteral("customChecklistState"))->property("text").toString(),
                 QStringLiteral("Custom checklist: Site checks (2 checks)"));
    // Not done yet: an enforced checklist keeps the vehicle from arming until it is.
    QCOMPARE(int(_vehicle->customCheckListState()), int(Vehicle::CheckListFailed));
    _picture(QStringLiteral("generalCustomChecklist"), import);

    _showView(0);
    // The fly view's map tools are a tool strip of actions; its Checklist button is the
    // checklist action's, and a click on it is the action's.
    QObject* actions = _object(QStringLiteral("mapToolActions"));
    QVERIFY(actions);
    const QQmlListReference model(actions, "model");
    QStringList names;
    for (int i = 0; i < model.count(); ++i) {
        names << model.at(i)->objectName();
    }
    QCOMPARE(names, (QStringList { "checklistAction", "winchControlAction", "assetTagAction" }));
    QSignalSpy checklistTriggered(model.at(0), SIGNAL(triggered(QObject*)));
    _click(QStringLiteral("checklistTool"));
    QObject* popup = _object(QStringLiteral("checklistPopup"));
    QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), 15000);
    QCOMPARE(checklistTriggered.count(), 1);
    QCOMPARE(checklistTriggered.first().first().value<QObject*>(), _object(QStringLiteral("checklistTool")));
    QVERIFY(_item(QStringLiteral("checklistTool"))->property("checked").toBool());
    // It opens on the vehicle's own list.
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("preFlightCheckList")) && _item(QStringLiteral("preFlightCheckList"))->isVisible(), 15000);
    QCOMPARE(_item(QStringLiteral("checklistTab_vehicle"))->property("text").toString(), QStringLiteral("Vehicle"));
    QCOMPARE(_item(QStringLiteral("checklistTab_custom"))->property("text").toString(), QStringLiteral("Site checks"));
    QVERIFY(_item(QStringLiteral("checklistTab_vehicle"))->property("highlighted").toBool());
    _click(QStringLiteral("checklistTab_custom"));
    QTRY_VERIFY(_item(QStringLiteral("checklistTab_custom"))->property("highlighted").toBool());
    QVERIFY(!_item(QStringLiteral("checklistTab_vehicle"))->property("highlighted").toBool());
    QQuickItem* page = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((page = _item(QStringLiteral("customPreflightCheckList"))) && page->isVisible(), 15000);
    QCOMPARE(_item(QStringLiteral("customChecklistTitle"))->property("text").toString(), QStringLiteral("Before take-off"));
    QCOMPARE(_item(QStringLiteral("customCheck0"))->property("text").toString(), QStringLiteral("Propellers"));
    _click(QStringLiteral("customCheck0"));
    QCOMPARE(int(_vehicle->customCheckListState()), int(Vehicle::CheckListFailed));
    _click(QStringLiteral("customCheck1"));
    QTRY_COMPARE(int(_vehicle->customCheckListState()), int(Vehicle::CheckListPassed));
    QVERIFY(!_picture(QStringLiteral("customChecklist"), page).isNull());
    _click(QStringLiteral("checklistClose"));
    QTRY_VERIFY(!popup->property("opened").toBool());
    QCOMPARE(int(_vehicle->customCheckListState()), int(Vehicle::CheckListPassed));

    _showView(3);
    _click(QStringLiteral("settingsPage0"));
    QQuickItem* remove = _item(QStringLiteral("customChecklistRemove"));
    QVERIFY(remove);
    _scrollIntoView(remove);
    _clickItem(remove);
    QTRY_VERIFY(custom->preflightCheckList().isEmpty());
    QCOMPARE(int(_vehicle->customCheckListState()), int(Vehicle::CheckListNotSetup));
    QTRY_COMPARE(_item(QStringLiteral("customChecklistState"))->property("text").toString(), QStringLiteral("No custom checklist"));

    _showView(0);
    _click(QStringLiteral("checklistTool"));
    QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), 15000);
    QCOMPARE(_item(QStringLiteral("checklistTab_custom")), nullptr);
    _click(QStringLiteral("checklistClose"));
    QTRY_VERIFY(!popup->property("opened").toBool());
}

// What another service puts into the program's map icon manager shows on the fly view's
// map at its position, with its name, and goes when it is hidden.
void ScreensReachedTest::mapIconsOnTheFlyViewMap()
{
    _showView(0);
    QQuickItem* map = _item(QStringLiteral("flyViewMap"));
    QVERIFY(map);
    const QGeoCoordinate centre = map->property("center").value<QGeoCoordinate>();
    QVERIFY(centre.isValid());
    MapIconManager* icons = orvApp()->toolbox()->mapIconManager();
    // Beside the vehicle (which the map centres on), north-east of it.
    const QGeoCoordinate place = centre.atDistanceAndAzimuth(40, 45);
    MapIcon relay(QStringLiteral("relay-1"), QStringLiteral("Relay"), QStringLiteral("/images/map-pin-solid.svg"), place);
    icons->showIcon(&relay);

    QQuickItem* icon = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((icon = _item(QStringLiteral("mapIcon_0"))) && icon->isVisible(), 15000);
    QCOMPARE(qobject_cast<QQuickItem*>(findNamed(icon, QStringLiteral("mapIconName")))->property("text").toString(),
             QStringLiteral("Relay"));
    auto* picture = qobject_cast<QQuickItem*>(findNamed(icon, QStringLiteral("mapIconPicture")));
    QVERIFY(picture);
    QTRY_COMPARE(picture->property("status").toInt(), 1);   // Image.Ready
    // At its place on the map: the icon's anchor point is its picture's middle. The map
    // may still move (it keeps the vehicle in view), so the place is projected anew at
    // each look, beside where the picture is at that moment.
    auto expected = [map, place]() {
        QPointF onMap;
        QMetaObject::invokeMethod(map, "fromCoordinate", Q_RETURN_ARG(QPointF, onMap), Q_ARG(QGeoCoordinate, place),
                                  Q_ARG(bool, false));
        return map->mapToScene(onMap);
    };
    const QPointF middle = map->mapToScene(QPointF(map->width() / 2, map->height() / 2));
    QVERIFY(QLineF(expected(), middle).length() > 20);
    auto shown = [picture]() { return picture->mapToScene(QPointF(picture->width() / 2, picture->height() / 2)); };
    QTRY_VERIFY2_WITH_TIMEOUT(QLineF(shown(), expected()).length() < 3,
                              qPrintable(QStringLiteral("%1,%2 for %3,%4").arg(shown().x()).arg(shown().y()).arg(expected().x()).arg(expected().y())),
                              10000);
    QVERIFY(!_picture(QStringLiteral("mapIcon"), picture).isNull());

    icons->hideIcon(&relay);
    QTRY_VERIFY(!_item(QStringLiteral("mapIcon_0")));
}

// The settings view's "Team Awareness" page: Cursor on Target switched on from its
// check box, the TAK bridge service's status and a refused Apply while no service
// answers, and the ADS-B server's settings. The status line is the service's last
// answer, also while Cursor on Target is off: first that nothing was heard, at the end
// what a loopback service said before the exchange was switched off.
void ScreensReachedTest::teamAwarenessSettings()
{
    Fact* enabled = orvApp()->toolbox()->settingsManager()->cursorOnTargetSettings()->enableCursorOnTarget();
    QVERIFY(!enabled->rawValue().toBool());
    _showView(3);
    QQuickItem* entry = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT([&]() {
        for (int i = 0; i < 20 && !entry; i++) {
            QQuickItem* candidate = _item(QStringLiteral("settingsPage%1").arg(i));
            if (candidate && candidate->property("text").toString() == QLatin1String("Team Awareness")) {
                entry = candidate;
            }
        }
        return entry != nullptr;
    }(), 15000);
    _clickItem(entry);
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("teamAwarenessSettingsPage")), 15000);
    QQuickItem* status = _item(QStringLiteral("takBridgeStatus"));
    QVERIFY(status);
    QCOMPARE(status->property("text").toString(), QStringLiteral("Cannot communicate with service."));

    QQuickItem* check = _item(QStringLiteral("factEditor_enableCursorOnTarget"));
    QVERIFY(check);
    _scrollIntoView(check);
    _clickItem(check);
    QTRY_VERIFY_WITH_TIMEOUT(enabled->rawValue().toBool(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(status->property("text").toString(), QStringLiteral("Cannot communicate with service."), 5000);

    // The receive address is on the page with the other Cursor-on-Target settings, with
    // what another address opens said beside it. It starts at loopback; set on the page
    // to another address, the receiver hears there and no longer on loopback.
    CursorOnTargetSettings* cotSettings = orvApp()->toolbox()->settingsManager()->cursorOnTargetSettings();
    Fact* receiveAddress = cotSettings->cursorOnTargetIncomingAddress();
    QCOMPARE(receiveAddress->rawValue().toString(), QStringLiteral("127.0.0.1"));
    QQuickItem* addressEditor = _item(QStringLiteral("factEditor_cursorOnTargetIncomingAddress"));
    QVERIFY(addressEditor);
    _scrollIntoView(addressEditor);
    QVERIFY(addressEditor->isVisible());
    QQuickItem* addressNote = _item(QStringLiteral("factNote_cursorOnTargetIncomingAddress"));
    QVERIFY(addressNote && addressNote->isVisible());
    QVERIFY2(addressNote->property("text").toString().contains(QStringLiteral("every peer on that network send positions")),
             qPrintable(addressNote->property("text").toString()));
    auto* addressField = qobject_cast<QQuickItem*>(findNamed(addressEditor, QStringLiteral("factTextField")));
    QVERIFY(addressField);
    QCOMPARE(addressField->property("text").toString(), QStringLiteral("127.0.0.1"));
    _picture(QStringLiteral("teamAwarenessReceiveAddress"), addressEditor);

    auto* cot = dynamic_cast<CursorOnTarget*>(_plugin()->_customQuickInterface->cursorOnTarget());
    QVERIFY(cot);
    QTRY_VERIFY_WITH_TIMEOUT(cot->isActive(), 5000);
    const quint16 incomingPort = quint16(cotSettings->cursorOnTargetIncomingPort()->rawValue().toUInt());
    const auto event = [](const QString& uid) {
        const QString format = QStringLiteral("yyyy-MM-ddThh:mm:ss.zzzZ");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        return QStringLiteral("<?xml version=\"1.0\"?><event version=\"2.0\" uid=\"%1\" type=\"a-f-G-U-C\" time=\"%2\" "
                              "start=\"%2\" stale=\"%3\" how=\"h-e\"><detail><contact callsign=\"%1\"/></detail>"
                              "<point lat=\"47.4\" lon=\"8.5\" hae=\"400\" ce=\"10\" le=\"10\"/></event>")
            .arg(uid, now.toString(format), now.addSecs(120).toString(format))
            .toUtf8();
    };
    QUdpSocket peer;
    peer.writeDatagram(event(QStringLiteral("PEER-LOOPBACK")), QHostAddress::LocalHost, incomingPort);
    QTRY_VERIFY_WITH_TIMEOUT(cot->entityIds().contains(QStringLiteral("PEER-LOOPBACK")), 5000);

    addressField->forceActiveFocus();
    addressField->setProperty("text", QStringLiteral("127.0.0.2"));
    QMetaObject::invokeMethod(addressField, "editingFinished");
    QTRY_COMPARE_WITH_TIMEOUT(receiveAddress->rawValue().toString(), QStringLiteral("127.0.0.2"), 5000);
    // Sent to the loopback address first, then to the new one: once the second is in,
    // the first would be too, had the receiver still heard on loopback.
    const auto heard = [cot]() {
        const QStringList ids = cot->entityIds();
        return ids.contains(QStringLiteral("PEER-NEW-ADDRESS"));
    };
    QTRY_VERIFY_WITH_TIMEOUT(([&]() {
        peer.writeDatagram(event(QStringLiteral("PEER-OLD-ADDRESS")), QHostAddress::LocalHost, incomingPort);
        peer.writeDatagram(event(QStringLiteral("PEER-NEW-ADDRESS")), QHostAddress(QStringLiteral("127.0.0.2")), incomingPort);
        return QTest::qWaitFor(heard, 200);
    }()), 10000);
    QVERIFY(!cot->entityIds().contains(QStringLiteral("PEER-OLD-ADDRESS")));
    // Back to loopback for the tests that follow.
    receiveAddress->setRawValue(QStringLiteral("127.0.0.1"));
    QTRY_COMPARE(addressField->property("text").toString(), QStringLiteral("127.0.0.1"));

    // No service answers here: Apply is refused, and the page says so.
    QQuickItem* apply = _item(QStringLiteral("takBridgeApplyButton"));
    QVERIFY(apply);
    _scrollIntoView(apply);
    _clickItem(apply);
    QTRY_COMPARE(_item(QStringLiteral("takBridgeApplyResult"))->property("text").toString(), QStringLiteral("Failed to apply."));
    _picture(QStringLiteral("teamAwarenessSettings"), _item(QStringLiteral("teamAwarenessSettingsPage")));

    QQuickItem* host = _item(QStringLiteral("factEditor_adsbServerHostAddress"));
    QVERIFY(host);
    _scrollIntoView(host);
    QVERIFY(host->isVisible());
    QVERIFY(_item(QStringLiteral("factEditor_adsbServerConnectEnabled")));
    QVERIFY(_item(QStringLiteral("factEditor_adsbServerPort")));
    _picture(QStringLiteral("teamAwarenessAdsbServer"), host);

    // A service on this machine answers: its status text is shown.
    LoopbackHttpServer service([](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        response.body = request.path.startsWith("/api/v1/status") ? QByteArray("TAK bridge running, 2 pipelines")
                                                                   : QByteArray(R"({"pipelines":[]})");
        return response;
    });
    QTemporaryDir tokenDir;
    QFile token(tokenDir.filePath(QStringLiteral("token")));
    QVERIFY(token.open(QIODevice::WriteOnly));
    token.write("screens-token\n");
    token.close();
    TAKBridgeServiceSettings* tak = orvApp()->toolbox()->settingsManager()->takBridgeSettings();
    const auto restoreTak = qScopeGuard([tak]() {
        for (Fact* fact : { tak->restTokenPath(), tak->restConfigurationAddress(), tak->restConfigurationPort(),
                            tak->enableRESTConfiguration() }) {
            fact->setRawValue(fact->rawDefaultValue());
        }
    });
    tak->restTokenPath()->setRawValue(token.fileName());
    tak->restConfigurationAddress()->setRawValue(QStringLiteral("127.0.0.1"));
    tak->restConfigurationPort()->setRawValue(service.port());
    QTRY_COMPARE_WITH_TIMEOUT(status->property("text").toString(), QStringLiteral("TAK bridge running, 2 pipelines"), 20000);

    // Off again from the page: nothing more is asked, the last answer stays.
    _scrollIntoView(check);
    _clickItem(check);
    QTRY_VERIFY_WITH_TIMEOUT(!enabled->rawValue().toBool(), 5000);
    QCOMPARE(status->property("text").toString(), QStringLiteral("TAK bridge running, 2 pipelines"));
}

void ScreensReachedTest::everySettingsPageFromTheSettingsView_data()
{
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<QStringList>("titles"); // the build's pages, in the settings view's order
    QTest::newRow("basic") << false
                           << QStringList{ "General", "Comm Links", "Offline Maps", "Maps & Terrain", "Radio" };
    QTest::newRow("advanced") << true
                              << QStringList{ "General", "Comm Links", "Offline Maps", "Maps & Terrain", "MAVLink",
                                              "Console", "Radio" };
}

// Each of the build's settings pages is listed in the settings view and opens from its
// entry there, in the basic and in the advanced interface.
void ScreensReachedTest::everySettingsPageFromTheSettingsView()
{
    QFETCH(bool, advanced);
    QFETCH(QStringList, titles);
    _plugin()->setShowAdvancedUI(advanced);
    QCOMPARE(_plugin()->showAdvancedUI(), advanced);
    _showView(3);
    QQuickItem* loader = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((loader = _item(QStringLiteral("settingsPageLoader"))) != nullptr, 15000);

    // Entry text and page of every listed entry, in the list's order.
    QStringList shown;
    QMap<QString, QQuickItem*> entries;
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("settingsPage0")), 15000);
    for (int i = 0; i < 30; i++) {
        QQuickItem* entry = _item(QStringLiteral("settingsPage%1").arg(i));
        if (!entry) {
            break;
        }
        const QString title = entry->property("text").toString().replace(QStringLiteral("&&"), QStringLiteral("&"));
        shown << title;
        entries.insert(title, entry);
    }
    for (const QString& title : titles) {
        QVERIFY2(shown.contains(title), qPrintable(shown.join(QLatin1String(", "))));
    }
    // The build's pages keep their order among the listed ones.
    QStringList ours;
    for (const QString& title : shown) {
        if (titles.contains(title)) {
            ours << title;
        }
    }
    QCOMPARE(ours, titles);
    if (!advanced) {
        QVERIFY(!shown.contains(QStringLiteral("MAVLink")));
        QVERIFY(!shown.contains(QStringLiteral("Console")));
    }

    QMap<QString, QUrl> urls;
    for (const QVariant& page : _plugin()->settingsPages()) {
        auto* info = page.value<QmlComponentInfo*>();
        urls.insert(info->title(), info->url());
    }
    for (const QString& title : titles) {
        _clickItem(entries.value(title));
        QTRY_COMPARE(loader->property("source").toUrl(), urls.value(title));
        QTRY_COMPARE_WITH_TIMEOUT(loader->property("status").toInt(), 1, 15000); // Loader.Ready
        auto* page = loader->property("item").value<QQuickItem*>();
        QVERIFY2(page && page->isVisible(), qPrintable(title));
    }
    _clickItem(entries.value(titles.first()));
    _plugin()->setShowAdvancedUI(false);
}

void ScreensReachedTest::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
    _telemetry.stop();
    if (_camera) {
        _camera->stopHeartbeats();
    }
    if (_fake) {
        _fake->stopHeartbeats();
    }
    // Every screen worked here without a QML warning or error.
    QMutexLocker locker(&g_qmlMutex);
    QVERIFY2(g_qmlProblems.isEmpty(), qPrintable(g_qmlProblems.join(QLatin1Char('\n'))));
}

int main(int argc, char* argv[])
{
    // As the program's main does before the application exists: the map views find
    // the program's map plugin.
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        ScreensReachedTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "ScreensReachedTest.moc"
