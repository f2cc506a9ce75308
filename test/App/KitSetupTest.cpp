// The PX4 autopilot kit's setup in the program's own window: the vehicle setup view,
// reached by the tool bar, lists the build's pages for PX4 in normal mode; the operator
// switches advanced mode on from the General settings page with its confirmation, and
// the setup view lists the advanced pages, each of which opens; the actuator page offers
// the output functions of the quadrotor's geometry, and its slider drives one of PX4's
// motors; the analyze view offers the console, the inspector and geotagging, the mode
// list PX4's advanced modes; the fly view's inspector drawer
// shows PX4's messages once its setting is on. At 1280x800, a message of PX4's that comes
// while a motor's slider is held at rest moves nothing of the page, and let go the slider
// drives nothing: PX4's own record of the test, read by the driver, ends with the stop.
// Pictures of the screens go to SKYLOOM_KIT_SETUP_DIR, as do the files by which the program
// and the driver take turns.
//
// The kit runs as root beside this program (KitSetupDriver.cpp starts it and then this
// program as the test user, in one network namespace); the program finds the vehicle on
// its own UDP port 14550. SKYLOOM_KIT_SETUP_SYSTEM_ID names the vehicle.

#include "InProcessTests.h"
#include "SliderDrag.h"
#include "WindowNavigation.h"

#include "ActuatorTesting.h"
#include "Actuators.h"
#include "CustomPlugin.h"
#include "FlyViewSettings.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "SettingsFact.h"
#include "SettingsManager.h"
#include "Vehicle.h"

#include <QDir>
#include <QSignalSpy>
#include <QMutex>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QtTest>

#include <algorithm>

namespace {

QMutex           g_mutex;
QStringList      g_warnings;
QtMessageHandler g_previous = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg) {
        QMutexLocker locker(&g_mutex);
        g_warnings << message;
    }
    if (g_previous) {
        g_previous(type, context, message);
    }
}

int warningCount(const QString& text)
{
    QMutexLocker locker(&g_mutex);
    return int(g_warnings.filter(text).size());
}

CustomPlugin* plugin()
{
    return qobject_cast<CustomPlugin*>(orvApp()->toolbox()->corePlugin());
}

// The choices that the actuator page's box of that output-function parameter lists;
// empty while the page shows no such box.
QStringList functionChoices(QQuickItem* page, const QString& parameter)
{
    QList<QQuickItem*> pending { page };
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        pending << item->childItems();
        if (item->objectName() != QLatin1String("outputCell")) {
            continue;
        }
        auto* instance = item->property("instance").value<QObject*>();
        auto* fact = instance ? instance->property("fact").value<QObject*>() : nullptr;
        if (!fact || fact->property("name").toString() != parameter) {
            continue;
        }
        QList<QQuickItem*> inside = item->childItems();
        while (!inside.isEmpty()) {
            QQuickItem* control = inside.takeFirst();
            if (control->inherits("QQuickComboBox") && control->isVisible()) {
                return control->property("model").toStringList();
            }
            inside << control->childItems();
        }
    }
    return QStringList();
}

} // namespace

class KitSetupTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void setupInBothModes();
    void messageWhileMotorHeldAtRest();

private:
    void _picture(const QString& name);
    void _actuatorTest(Vehicle* vehicle, QQuickItem* page);

    QQuickWindow* _window = nullptr;
};

void KitSetupTest::initTestCase()
{
    g_previous = qInstallMessageHandler(recordWarnings);
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    // A laptop's screen: the whole tool bar in view.
    _window->resize(1600, 900);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
}

void KitSetupTest::cleanupTestCase()
{
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
}

void KitSetupTest::_picture(const QString& name)
{
    const QString dir = qEnvironmentVariable("SKYLOOM_KIT_SETUP_DIR");
    if (dir.isEmpty()) {
        return;
    }
    QTest::qWait(300);
    // Notices the program raised meanwhile (the flight-mode page names the mode-slot
    // parameters PX4 calls otherwise) are closed first.
    acceptAllMessageDialogs();
    // The scene as the software renderer draws it, pop-ups of the overlay included.
    QSharedPointer<QQuickItemGrabResult> grab = _window->contentItem()->grabToImage();
    QVERIFY(grab);
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    QVERIFY(ready.wait(5000));
    QVERIFY(grab->image().save(QDir(dir).filePath(QStringLiteral("kitSetup_%1.png").arg(name))));
}

// The actuator page's test of motor 1, as the operator drives it: with the safety switch
// on and the slider held at about a third, PX4 answers every command, accepting it, and
// is asked no more often than once every 50 ms; the slider moved back to rest and let go
// rests there, and no refusal came.
void KitSetupTest::_actuatorTest(Vehicle* vehicle, QQuickItem* page)
{
    QVERIFY(page);
    QQuickItem* safety = nullptr;
    QTRY_VERIFY((safety = qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("safetySwitch")))) && safety->isVisible());
    QObject* column = findNamed(page, QStringLiteral("actuatorSlider_0"));
    QVERIFY(column);
    auto* motor1 = qobject_cast<QQuickItem*>(findNamed(column, QStringLiteral("actuatorSlider")));
    QVERIFY(motor1);
    acceptAllMessageDialogs();
    bringItemIntoView(_window, safety);
    clickItem(_window, safety);
    QTRY_VERIFY(motor1->isEnabled());
    bringItemIntoView(_window, motor1);

    QList<int> outcomes;
    // The counting ends with this function, however it ends.
    QObject counting;
    connect(vehicle, &Vehicle::mavCommandResult, &counting,
        [&outcomes](int, int, MAV_CMD command, MAV_RESULT result, bool noResponse, int) {
            if (command == MAV_CMD_ACTUATOR_TEST) {
                outcomes << (noResponse ? -1 : int(result));
            }
        });
    QElapsedTimer held;
    held.start();
    dragSliderHeld(_window, motor1, 0.4);
    QVERIFY(motor1->property("value").toDouble() > motor1->property("from").toDouble() + 0.2);
    QTRY_VERIFY_WITH_TIMEOUT(outcomes.count() >= 20, 20000);
    const qint64 heldMs = held.elapsed();
    const int answered = int(outcomes.count());
    qInfo() << "PX4's answers to the held motor test:" << answered << "in" << heldMs << "ms";
    QVERIFY2(answered <= heldMs / 50 + 3, qPrintable(QStringLiteral("%1 answers in %2 ms").arg(answered).arg(heldMs)));
    QVERIFY2(outcomes.count(MAV_RESULT_ACCEPTED) == answered, qPrintable(QString::number(outcomes.count(MAV_RESULT_ACCEPTED))));
    moveHeldSlider(_window, motor1, 0.4, 0.0);
    releaseSlider(_window, motor1, 0.0);
    QTRY_COMPARE(motor1->property("value").toDouble(), motor1->property("from").toDouble());
    clickItem(_window, safety);
    QTRY_VERIFY(!safety->property("checked").toBool());
    QVERIFY(!vehicle->actuators()->actuatorTest()->hadFailure());
}

void KitSetupTest::setupInBothModes()
{
    const int systemId = qEnvironmentVariableIntValue("SKYLOOM_KIT_SETUP_SYSTEM_ID");
    QVERIFY(systemId > 0);
    QVERIFY(!plugin()->showAdvancedUI());

    // The setup view on screen while the vehicle connects and loads its parameters.
    QVERIFY(showWindowView(_window, 2));
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle() && vehicles->activeVehicle()->id() == systemId, 60000);
    Vehicle* vehicle = vehicles->activeVehicle();
    QVERIFY(vehicle->px4Firmware());
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 120000);
    acceptAllMessageDialogs();

    // Normal mode: this build's setup plugin gives PX4 no page of its own (its pages are
    // advanced ones, none of the model-bound ones apply).
    const QStringList basic = { "Summary", "Sensors", "Parameters" };
    QTRY_COMPARE(setupPageTitles(_window), basic);
    QCOMPARE(warningCount(QStringLiteral("Call to vehicleCompenents prior to parametersReady")), 0);
    _picture(QStringLiteral("normal"));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->flightModes().contains(QStringLiteral("Position")), 60000);
    const QStringList basicModes = vehicle->flightModes();
    // The mode menu, made once, offers the basic modes.
    QVERIFY(clickWindowItem(_window, QStringLiteral("modeIndicator")));
    for (const QString& mode : basicModes) {
        QTRY_VERIFY2(windowItem(_window, QStringLiteral("mode_%1").arg(mode)), qPrintable(mode));
    }
    QVERIFY(!windowItem(_window, QStringLiteral("mode_Manual")));
    QTest::keyClick(_window, Qt::Key_Escape);

    // Advanced mode, as the operator switches it on: the warning first.
    QVERIFY(showGeneralSettings(_window));
    QVERIFY(clickWindowItem(_window, QStringLiteral("advancedModeSwitch")));
    QTRY_VERIFY(windowObject(_window, QStringLiteral("advancedModeConfirm"))->property("opened").toBool());
    QCOMPARE(windowItem(_window, QStringLiteral("advancedModeWarning"))->property("text").toString(), plugin()->showAdvancedUIMessage());
    _picture(QStringLiteral("confirmation"));
    QVERIFY(clickWindowItem(_window, QStringLiteral("advancedModeConfirmYes")));
    QTRY_VERIFY(plugin()->showAdvancedUI());

    // The advanced pages, chosen from PX4's own parameters and actuator metadata: it has a
    // flight-behaviour parameter (SYS_VEHICLE_RESP) and a camera trigger (TRIG_MODE), no
    // BAT_V_DIV/BAT_A_PER_V pair (no power page), and actuator metadata for its outputs.
    ParameterManager* parameters = vehicle->parameterManager();
    QVERIFY(parameters->parameterExists(-1, QStringLiteral("SYS_VEHICLE_RESP")));
    QVERIFY(parameters->parameterExists(-1, QStringLiteral("TRIG_MODE")));
    QVERIFY(!parameters->parameterExists(-1, QStringLiteral("BAT_V_DIV")));
    QVERIFY(showWindowView(_window, 2));
    const QStringList advanced = { "Summary", "Sensors", "Firmware", "Flight Modes", "UAVCAN", "Actuators", "Flight Behavior", "Camera",
                                   "Parameters" };
    QTRY_COMPARE(setupPageTitles(_window), advanced);
    _picture(QStringLiteral("advanced"));

    // The actuator test first: the flight-mode page, opened below, reports parameters
    // PX4 lacks in a notice that comes a moment later and would take the drag.
    QQuickItem* view = windowItem(_window, QStringLiteral("setupView"));
    QVERIFY(clickWindowItem(_window, QStringLiteral("setupPageButton_Actuators")));
    QTRY_VERIFY(view->property("currentPage").value<QObject*>());
    auto* actuatorPage = qobject_cast<QQuickItem*>(view->property("currentPage").value<QObject*>());
    _actuatorTest(vehicle, actuatorPage);
    if (QTest::currentTestFailed()) {
        return;
    }
    // The functions offered for PX4's first output: the choices of PX4's own metadata of
    // the parameter, with the quadrotor's four motors and none of the motors or servos
    // it has no use for.
    const QStringList px4Functions = { "Disabled", "Constant Min", "Constant Max", "Motor 1", "Motor 2", "Motor 3", "Motor 4",
                                       "Peripheral via Actuator Set 1", "Peripheral via Actuator Set 2", "Peripheral via Actuator Set 3",
                                       "Peripheral via Actuator Set 4", "Peripheral via Actuator Set 5", "Peripheral via Actuator Set 6",
                                       "Landing Gear", "Parachute", "RC Roll", "RC Pitch", "RC Throttle", "RC Yaw", "RC Flaps", "RC AUX 1",
                                       "RC AUX 2", "RC AUX 3", "RC AUX 4", "RC AUX 5", "RC AUX 6", "Gimbal Roll", "Gimbal Pitch",
                                       "Gimbal Yaw", "Gripper", "Landing Gear Wheel" };
    QTRY_COMPARE_WITH_TIMEOUT(functionChoices(actuatorPage, QStringLiteral("PWM_MAIN_FUNC1")), px4Functions, 15000);

    // Every page opens, on its own page object.
    for (const QString& page : advanced.mid(2, advanced.size() - 3)) {
        QVERIFY(clickWindowItem(_window, QStringLiteral("setupPageButton_") + page));
        QTRY_COMPARE(view->property("currentComponent").value<QObject*>()->property("name").toString(), page);
        QTRY_VERIFY2(view->property("currentPage").value<QObject*>(), qPrintable(page));
        QVERIFY2(!windowItem(_window, QStringLiteral("pageUnavailableNotice"))->isVisible(), qPrintable(page));
        QVERIFY2(!windowItem(_window, QStringLiteral("prerequisiteNotice"))->isVisible(), qPrintable(page));
    }
    QVERIFY(clickWindowItem(_window, QStringLiteral("setupPageButton_Actuators")));
    QTRY_VERIFY(view->property("currentPage").value<QObject*>());
    _picture(QStringLiteral("actuators"));

    // PX4's advanced modes join the mode list, and the tool bar's mode menu offers them.
    QTRY_VERIFY(vehicle->flightModes().size() > basicModes.size());
    qInfo() << "modes:" << basicModes << "advanced:" << vehicle->flightModes();
    QVERIFY(vehicle->flightModes().contains(QStringLiteral("Manual")));
    QVERIFY(clickWindowItem(_window, QStringLiteral("modeIndicator")));
    for (const QString& mode : vehicle->flightModes()) {
        QTRY_VERIFY2(windowItem(_window, QStringLiteral("mode_%1").arg(mode)), qPrintable(mode));
    }
    QTest::keyClick(_window, Qt::Key_Escape);

    // The advanced analyze pages, each reached from the analyze view.
    QVERIFY(showWindowView(_window, 5));
    const QList<QPair<QString, QString>> tools = { { "analyzePageButton1", "geoTagPage" },
                                                   { "analyzePageButton2", "mavlinkConsolePage" },
                                                   { "analyzePageButton3", "mavlinkInspectorPage" } };
    for (const auto& tool : tools) {
        QVERIFY(clickWindowItem(_window, tool.first));
        QTRY_VERIFY2(windowItem(_window, tool.second), qPrintable(tool.second));
    }
    QTRY_VERIFY_WITH_TIMEOUT(windowItem(_window, QStringLiteral("messageButton_HEARTBEAT")), 15000);
    _picture(QStringLiteral("inspector"));

    // Off again: the advanced pages go.
    QVERIFY(switchAdvancedMode(_window, false));
    QTRY_VERIFY(!plugin()->showAdvancedUI());
    QVERIFY(showWindowView(_window, 2));
    QTRY_COMPARE(setupPageTitles(_window), basic);
    QTRY_COMPARE(vehicle->flightModes(), basicModes);

    // The inspector drawer of the fly view, once its setting is on.
    QVERIFY(showGeneralSettings(_window));
    QQuickItem* editor = windowItem(_window, QStringLiteral("factEditor_mavlinkInspector"));
    QVERIFY(editor);
    scrollIntoView(editor);
    QTest::qWait(100);
    clickItem(_window, editor);
    QTRY_VERIFY(orvApp()->toolbox()->settingsManager()->flyViewSettings()->mavlinkInspector()->rawValue().toBool());
    QVERIFY(showWindowView(_window, 0));
    QVERIFY(clickWindowItem(_window, QStringLiteral("mavlinkInspectorDrawerButton")));
    QQuickItem* drawer = windowItem(_window, QStringLiteral("mavlinkInspectorDrawer"));
    QTRY_VERIFY(drawer->property("inspectorPage").value<QObject*>());
    QTRY_VERIFY_WITH_TIMEOUT(findNamed(drawer, QStringLiteral("messageButton_HEARTBEAT")), 15000);
    _picture(QStringLiteral("inspectorDrawer"));
    orvApp()->toolbox()->settingsManager()->flyViewSettings()->mavlinkInspector()->setRawValue(false);
    QCOMPARE(warningCount(QStringLiteral("Call to vehicleCompenents prior to parametersReady")), 0);
}

// Motor 1 of the actuator page dragged up, driven by PX4 while held, and back down to rest,
// still held there; the program says so to the driver (file "motorHeldAtRest"), which asks
// PX4 for a mode it refuses until PX4's refusal comes up as a message. Nothing of the page
// moves; the slider is let go where it was held (file "motorLetGo") and stays at rest; the
// driver reads PX4's record of the test and its outputs (file "outputsRead") before the
// safety switch goes off.
void KitSetupTest::messageWhileMotorHeldAtRest()
{
    const QDir shared(qEnvironmentVariable("SKYLOOM_KIT_SETUP_DIR"));
    if (qEnvironmentVariable("SKYLOOM_KIT_SETUP_DIR").isEmpty()) {
        QSKIP("no folder shared with the driver (SKYLOOM_KIT_SETUP_DIR)");
    }
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle);
    if (!plugin()->showAdvancedUI()) {
        QVERIFY(showGeneralSettings(_window));
        // The page as the last visit left it scrolled: the switch brought into view.
        QQuickItem* toggle = windowItem(_window, QStringLiteral("advancedModeSwitch"));
        QVERIFY(toggle);
        bringItemIntoView(_window, toggle);
        QVERIFY(clickWindowItem(_window, QStringLiteral("advancedModeSwitch")));
        QTRY_VERIFY_WITH_TIMEOUT(windowObject(_window, QStringLiteral("advancedModeConfirm"))
                                 && windowObject(_window, QStringLiteral("advancedModeConfirm"))->property("opened").toBool(), 30000);
        QVERIFY(clickWindowItem(_window, QStringLiteral("advancedModeConfirmYes"), 30000));
        QTRY_VERIFY(plugin()->showAdvancedUI());
    }
    _window->resize(1280, 800);
    QTRY_COMPARE(_window->size(), QSize(1280, 800));
    QVERIFY(showWindowView(_window, 2));
    QVERIFY(clickWindowItem(_window, QStringLiteral("setupPageButton_Actuators"), 30000));
    QQuickItem* view = windowItem(_window, QStringLiteral("setupView"));
    QQuickItem* page = nullptr;
    QTRY_VERIFY((page = qobject_cast<QQuickItem*>(view->property("currentPage").value<QObject*>()))
                && page->objectName() == QLatin1String("actuatorPage"));
    QQuickItem* safety = nullptr;
    QTRY_VERIFY((safety = qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("safetySwitch")))) && safety->isVisible());
    QObject* column = findNamed(page, QStringLiteral("actuatorSlider_0"));
    auto* motor1 = column ? qobject_cast<QQuickItem*>(findNamed(column, QStringLiteral("actuatorSlider"))) : nullptr;
    QVERIFY(motor1);
    acceptAllMessageDialogs();
    bringItemIntoView(_window, safety);
    clickItem(_window, safety);
    QTRY_VERIFY(motor1->isEnabled());
    bringItemIntoView(_window, motor1);
    QObject* area = windowObject(_window, QStringLiteral("messageArea"));
    QVERIFY(area);
    while (area->property("count").toInt() > 0) {
        QMetaObject::invokeMethod(area, "dismiss");
    }

    int results = 0;
    QObject counting;
    connect(vehicle, &Vehicle::mavCommandResult, &counting, [&results](int, int, MAV_CMD command, MAV_RESULT, bool, int) {
        results += command == MAV_CMD_ACTUATOR_TEST;
    });
    QSignalSpy received(vehicle, &Vehicle::mavlinkMessageReceived);
    auto heartbeats = [&received]() {
        return std::count_if(received.cbegin(), received.cend(), [](const QList<QVariant>& r) {
            return r.at(0).value<mavlink_message_t>().msgid == MAVLINK_MSG_ID_HEARTBEAT;
        });
    };
    const double rest = motor1->property("from").toDouble();
    dragSliderHeld(_window, motor1, 0.4);
    QTRY_VERIFY_WITH_TIMEOUT(results >= 5, 20000);
    moveHeldSlider(_window, motor1, 0.4, 0.0);
    const QPoint pointer = sliderTrackPoint(motor1, 0.0);
    QCOMPARE(motor1->property("value").toDouble(), rest);
    // PX4's heartbeat twice more: the stop has gone out and been answered.
    const auto beats = heartbeats();
    QTRY_VERIFY_WITH_TIMEOUT(heartbeats() >= beats + 2, 15000);
    const QRectF sliderAt = motor1->mapRectToScene(motor1->boundingRect());
    const QRectF safetyAt = safety->mapRectToScene(safety->boundingRect());

    auto tell = [&shared](const QString& name) {
        QFile file(shared.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write("1") == 1;
    };
    QVERIFY(tell(QStringLiteral("motorHeldAtRest")));
    QTRY_VERIFY_WITH_TIMEOUT(area->property("showing").toBool(), 60000);
    qInfo() << "PX4's message while the slider is held:" << area->property("shownText").toString();
    QVERIFY(waitForNextFrame(_window));
    const QRectF sliderWithMessage = motor1->mapRectToScene(motor1->boundingRect());
    const QRectF safetyWithMessage = safety->mapRectToScene(safety->boundingRect());
    _picture(QStringLiteral("messageWhileHeld"));

    // Let go where it was held; PX4's side is read before anything else can stop it.
    QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, pointer, 10);
    const double letGoAt = motor1->property("value").toDouble();
    QVERIFY(tell(QStringLiteral("motorLetGo")));
    QTRY_VERIFY_WITH_TIMEOUT(shared.exists(QStringLiteral("outputsRead")), 60000);
    QCOMPARE(letGoAt, rest);
    QCOMPARE(sliderWithMessage, sliderAt);
    QCOMPARE(safetyWithMessage, safetyAt);
    bringItemIntoView(_window, safety);
    clickItem(_window, safety);
    QTRY_VERIFY(!safety->property("checked").toBool());
}

QObject* createKitSetupTest()
{
    return new KitSetupTest;
}

#include "KitSetupTest.moc"
