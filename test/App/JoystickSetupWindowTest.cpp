// The joystick set-up in the running program, reached as the operator does: a virtual
// stick (an SDL virtual device of this process) is plugged in, a fake vehicle talks on
// the program's UDP port 14550, the tool bar opens the vehicle setup view, its Joystick
// page shows the stick, and a scripted stick runs the calibration from Start to Finish,
// which the joystick keeps. The controller view opens from the page. Pictures of each
// screen go to SKYLOOM_PICTURES_DIR.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a network
// namespace of its own.

#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "Joystick.h"
#include "Joystick/VirtualPad.h"
#include "JoystickManager.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "Support/InsideApplication.h"
#include "Support/WindowTestItems.h"
#include "Support/WindowPictures.h"
#include "Support/QuickVehicleMenuNavigation.h"

#include <QDir>
#include <QMutex>
#include <QSettings>
#include <QQuickItemGrabResult>
#include <QtTest>

using namespace quick_menu_navigation;

namespace {

const QString kStickName = QStringLiteral("Skyloom Test Stick");

// The QML engine's warnings and errors about the pages this test works.
QMutex           g_qmlMutex;
QStringList      g_qmlProblems;
QtMessageHandler g_previousHandler = nullptr;

void recordQmlProblems(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg
        && (message.contains(QLatin1String("JoystickConfig.qml")) || message.contains(QLatin1String("SetupView.qml"))
            || message.contains(QLatin1String("ControllerMenuItem.qml")))) {
        QMutexLocker locker(&g_qmlMutex);
        g_qmlProblems << message;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

VirtualPad::Shape plainStick()
{
    return VirtualPad::Shape::plainStick();
}

} // namespace

class JoystickSetupWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void joystickPageFromTheSetupView();
    void scriptedStickCalibrates();
    void buttonsAssignedOnThePage();
    void stickOptionsOnThePage();
    void controllerViewFromTheJoystickPage();
    void cleanupTestCase();

private:
    void _picture(const QString& name);
    bool _click(const QString& name, int timeoutMs = 10000);
    bool _holdUntilNextStep(int axis, int value);
    QObject* _controller() const;

    QQuickWindow*                _window = nullptr;
    VirtualPad                   _pad;
    std::unique_ptr<FakeVehicle> _fake;
    std::unique_ptr<FakeParameterServer> _params;
};

bool JoystickSetupWindowTest::_click(const QString& name, int timeoutMs)
{
    acceptMessageDialogs();
    QQuickItem* item = shownItem(_window, name, timeoutMs);
    if (!item) {
        qWarning() << "not shown:" << name;
        return false;
    }
    clickItem(_window, item);
    return true;
}

void JoystickSetupWindowTest::_picture(const QString& name)
{
    QTest::qWait(300);
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("joystickSetup-%1.png").arg(name)).isNull());
}

QObject* JoystickSetupWindowTest::_controller() const
{
    QObject* page = object(_window, QStringLiteral("joystickPage"));
    return page ? page->property("controller").value<QObject*>() : nullptr;
}

bool JoystickSetupWindowTest::_holdUntilNextStep(int axis, int value)
{
    QObject* controller = _controller();
    const QString before = controller->property("statusText").toString();
    _pad.setAxis(axis, value);
    return QTest::qWaitFor([&]() { return controller->property("statusText").toString() != before; }, 5000);
}

void JoystickSetupWindowTest::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(recordQmlProblems);
    // Plugged in before the program starts, as a stick on the desk is.
    QVERIFY2(_pad.attach(kStickName, plainStick()), SDL_GetError());
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    JoystickManager* joysticks = orvApp()->toolbox()->joystickManager();
    QTRY_VERIFY(joysticks->activeJoystick());
    QCOMPARE(joysticks->activeJoystick()->name(), kStickName);
}

void JoystickSetupWindowTest::joystickPageFromTheSetupView()
{
    _fake = std::make_unique<FakeVehicle>(1, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    _params = std::make_unique<FakeParameterServer>(_fake.get());
    _params->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    _params->addParameter(1, QStringLiteral("RTL_RETURN_ALT"), MAV_PARAM_TYPE_REAL32, 60.0f);
    _params->addParameter(1, QStringLiteral("RTL_DESCEND_ALT"), MAV_PARAM_TYPE_REAL32, 30.0f);
    _params->addParameter(1, QStringLiteral("GF_MAX_VER_DIST"), MAV_PARAM_TYPE_REAL32, 0.0f);
    QVERIFY(_fake->addUdpTransport(14550) >= 0);
    _fake->startHeartbeats(200);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle(), 30000);

    QVERIFY(_click(QStringLiteral("viewButton2")));
    QTRY_COMPARE(orvApp()->mainRootWindow()->property("currentViewIndex").toInt(), 2);
    QVERIFY(_click(QStringLiteral("setupPageButton_joystick"), 20000));
    QQuickItem* page = shownItem(_window, QStringLiteral("joystickPage"), 10000);
    QVERIFY2(page, "the joystick page did not open");
    QCOMPARE(qobject_cast<QQuickItem*>(object(_window, QStringLiteral("joystickName")))->property("text").toString(), kStickName);
    QObject* controller = _controller();
    QVERIFY(controller);
    QVERIFY(!controller->property("calibrating").toBool());
    _picture(QStringLiteral("page"));
}

void JoystickSetupWindowTest::scriptedStickCalibrates()
{
    QObject* controller = _controller();
    QVERIFY(controller);
    QVERIFY(_click(QStringLiteral("nextButton")));             // Start
    QTRY_VERIFY(controller->property("calibrating").toBool());
    QCOMPARE(controller->property("statusText").toString(),
             QStringLiteral("Allow all sticks to center as shown in diagram.\nClick Next to continue"));
    // The vehicle has no parameters yet: the stick is read all the same, and the page
    // follows it live.
    QQuickItem* page = shownItem(_window, QStringLiteral("joystickPage"), 1000);
    QVERIFY(page);
    _pad.setAxis(0, 20000);
    QTRY_VERIFY(page->property("axisValues").toList().value(0).toInt() > 19000);
    _pad.setAxis(0, 0);
    QTRY_COMPARE(page->property("axisValues").toList().value(0).toInt(), 0);
    QTest::qWait(100);
    QVERIFY(_click(QStringLiteral("nextButton")));             // trims
    QTRY_VERIFY(controller->property("statusText").toString().contains(QLatin1String("Throttle stick all the way up")));
    _picture(QStringLiteral("throttleStep"));

    QVERIFY(_holdUntilNextStep(1, -32767));                    // throttle up
    QVERIFY(_holdUntilNextStep(1, 32767));                     // throttle down
    _pad.setAxis(1, 0);
    QVERIFY(_holdUntilNextStep(0, 32767));                     // yaw right
    QVERIFY(_holdUntilNextStep(0, -32767));                    // yaw left
    _pad.setAxis(0, 0);
    QVERIFY(_holdUntilNextStep(3, 32767));                     // roll right
    QVERIFY(_holdUntilNextStep(3, -32767));                    // roll left
    _pad.setAxis(3, 0);
    QVERIFY(_holdUntilNextStep(2, -32767));                    // pitch up
    QVERIFY(_holdUntilNextStep(2, 32767));                     // pitch down
    QVERIFY(_holdUntilNextStep(2, 0));                         // back to centre
    QCOMPARE(controller->property("statusText").toString(), controller->property("endStateText").toString());
    _picture(QStringLiteral("captured"));

    QVERIFY(_click(QStringLiteral("nextButton")));             // Finish
    QTRY_VERIFY(!controller->property("calibrating").toBool());
    Joystick* joystick = orvApp()->toolbox()->joystickManager()->activeJoystick();
    QVERIFY(joystick->calibrated());
    QVERIFY(joystick->enabled());
    QCOMPARE(joystick->getFunctionAxis(Joystick::yawFunction), 0);
    QCOMPARE(joystick->getFunctionAxis(Joystick::throttleFunction), 1);
    QCOMPARE(joystick->getFunctionAxis(Joystick::pitchFunction), 2);
    QCOMPARE(joystick->getFunctionAxis(Joystick::rollFunction), 3);
    QVERIFY(joystick->getCalibration(1).reversed);
    QVERIFY(!joystick->getCalibration(3).reversed);
    QVERIFY(controller->property("throttleAxisMapped").toBool());
    QCOMPARE(controller->property("throttleAxisReversed").toInt(), 1);
    QVERIFY(qobject_cast<QQuickItem*>(object(_window, QStringLiteral("joystickEnabled")))->property("checked").toBool());
    _picture(QStringLiteral("calibrated"));
}

void JoystickSetupWindowTest::buttonsAssignedOnThePage()
{
    // The actions come with the vehicle's parameters.
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 60000);
    acceptMessageDialogs();
    Joystick* joystick = orvApp()->toolbox()->joystickManager()->activeJoystick();
    QTRY_VERIFY_WITH_TIMEOUT(!joystick->assignableActionTitles().isEmpty(), 15000);

    auto* combo = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("buttonAction0")));
    QVERIFY(combo);
    QTRY_COMPARE(combo->property("currentText").toString(), QStringLiteral("No Action"));
    // Opened with a click; the arrow keys walk the list to the entry, Return takes it.
    const int target = combo->property("model").toStringList().indexOf(QStringLiteral("Trigger Camera"));
    QVERIFY(target > 0);
    clickItem(_window, combo);
    QObject* list = combo->property("popup").value<QObject*>();
    QTRY_VERIFY(list->property("opened").toBool());
    for (int i = 0; i < 200 && combo->property("highlightedIndex").toInt() != target; ++i) {
        QTest::keyClick(_window, combo->property("highlightedIndex").toInt() < target ? Qt::Key_Down : Qt::Key_Up);
    }
    QTest::keyClick(_window, Qt::Key_Return);
    QTRY_VERIFY(!list->property("visible").toBool());
    QCOMPARE(combo->property("currentText").toString(), QStringLiteral("Trigger Camera"));
    QCOMPARE(joystick->getButtonAction(0, true), QStringLiteral("Trigger Camera"));
    // Pressing the button lights its row's number.
    QObject* page = object(_window, QStringLiteral("joystickPage"));
    _pad.setButton(0, true);
    QTRY_VERIFY(page->property("pressedButtons").toList().contains(0));
    _pad.setButton(0, false);
    QTRY_VERIFY(page->property("pressedButtons").toList().isEmpty());

    // Dead bands on: each axis shows its own, and a step up from the page goes to the joystick.
    QVERIFY(_click(QStringLiteral("deadbandToggle")));
    QQuickItem* deadband = shownItem(_window, QStringLiteral("axisDeadband1"), 5000);
    QVERIFY(deadband);
    QVERIFY(joystick->deadband());
    QObject* up = deadband->property("up").value<QObject*>();
    QVERIFY(up);
    auto* upIndicator = up->property("indicator").value<QQuickItem*>();
    QVERIFY(upIndicator);
    clickItem(_window, upIndicator);
    QTRY_COMPARE(joystick->getCalibration(1).deadband, 100);
    QVERIFY(_click(QStringLiteral("deadbandToggle")));
    QTRY_VERIFY(!deadband->isVisible());

    QVERIFY(_click(QStringLiteral("addCustomAction")));
    QTRY_COMPARE(joystick->customActions().size(), 1);
    QVERIFY(shownItem(_window, QStringLiteral("customAction0"), 5000));
    _picture(QStringLiteral("buttons"));
}

// The stick curve and the axis rate are set on the page and kept with the joystick.
void JoystickSetupWindowTest::stickOptionsOnThePage()
{
    acceptMessageDialogs();
    Joystick* joystick = orvApp()->toolbox()->joystickManager()->activeJoystick();
    QVERIFY(joystick);
    auto* slider = shownItem(_window, QStringLiteral("exponentialSlider"), 5000);
    QVERIFY(slider);
    // All the way: the page's 0.75 is the joystick's -0.75.
    QVERIFY(slideItem(_window, slider, 1.0));
    QTRY_COMPARE(joystick->exponential(), -0.75f);
    QSettings stored;
    stored.beginGroup(QStringLiteral("Joysticks/") + kStickName);
    QCOMPARE(stored.value(QStringLiteral("Exponential")).toFloat(), -0.75f);

    auto* field = shownItem(_window, QStringLiteral("axisFrequency"), 5000);
    QVERIFY(field);
    QCOMPARE(field->property("text").toString().toFloat(), joystick->axisFrequency());
    clickItem(_window, field);
    QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(_window, Qt::Key_Backspace);
    for (const char key : QByteArrayLiteral("12.5")) {
        QTest::keyClick(_window, key);
    }
    QTest::keyClick(_window, Qt::Key_Return);
    QTRY_COMPARE(joystick->axisFrequency(), 12.5f);
    QCOMPARE(stored.value(QStringLiteral("AxisFrequency")).toFloat(), 12.5f);
    // Above the joystick's limit the field takes nothing.
    QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(_window, Qt::Key_Backspace);
    for (const char key : QByteArrayLiteral("80")) {
        QTest::keyClick(_window, key);
    }
    QTest::keyClick(_window, Qt::Key_Return);
    QTest::qWait(200);
    QCOMPARE(joystick->axisFrequency(), 12.5f);
    QTRY_COMPARE(field->property("text").toString(), QStringLiteral("12.5"));
    _picture(QStringLiteral("stickOptions"));
}

void JoystickSetupWindowTest::controllerViewFromTheJoystickPage()
{
    QVERIFY(_click(QStringLiteral("controllerViewButton")));
    QQuickItem* view = shownItem(_window, QStringLiteral("controllerView"), 10000);
    QVERIFY2(view, "the controller view did not open");
    const QStringList tabs = view->property("tabs").toStringList();
    QVERIFY2(tabs.contains(QStringLiteral("Joystick")), qPrintable(tabs.join(QLatin1Char(','))));
    QVERIFY(shownItem(_window, QStringLiteral("controllerTab_Joystick"), 5000));
    _picture(QStringLiteral("controllerView"));
}

void JoystickSetupWindowTest::cleanupTestCase()
{
    if (_fake) {
        _fake->stopHeartbeats();
    }
    _params.reset();
    _fake.reset();
    QMutexLocker locker(&g_qmlMutex);
    QCOMPARE(g_qmlProblems, QStringList());
}

int main(int argc, char* argv[])
{
    return runInsideApplication({ argv[0] }, [&]() {
        JoystickSetupWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}
#include "JoystickSetupWindowTest.moc"
