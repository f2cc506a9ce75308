// The joystick set-up in the running program, reached as the operator does: a virtual
// stick (an SDL virtual device of this process) is plugged in, a fake vehicle talks on
// the program's UDP port 14550, the tool bar opens the vehicle setup view, its Joystick
// page shows the stick, and a scripted stick runs the calibration from Start to Finish,
// which the joystick keeps. The controller view opens from the page and works on the
// page's calibration. The controller view of the main window, opened from the tool bar's
// drawer, shows the joystick's pages (general, buttons, sliders, calibration, settings),
// whose controls change what the joystick holds and keeps in its settings. Pictures of
// each screen go to SKYLOOM_PICTURES_DIR.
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
#include "OrvCorePlugin.h"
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
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItemGrabResult>
#include <QScopeGuard>
#include <QtTest>
#include <iterator>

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
            || message.contains(QLatin1String("ControllerMenuItem.qml")) || message.contains(QLatin1String("qrc:/qml/Joystick/")))) {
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

// A key of the stick's settings, as the joystick keeps them.
QVariant storedKey(const QString& key)
{
    QSettings stored;
    stored.beginGroup(QStringLiteral("Joysticks/") + kStickName);
    return stored.value(key);
}

// The controls each page of the controller view's Joystick tab shows, and no other page.
struct SubPage {
    const char* title;
    const char* page;
    QStringList controls;
};
const QList<SubPage> kSubPages = {
    { "General", "joystickGeneralPage",
      { QStringLiteral("joystickName"), QStringLiteral("joystickEnabled"), QStringLiteral("transmitterMode"),
        QStringLiteral("function_Throttle") } },
    { "Button Assignment", "joystickButtonPage",
      { QStringLiteral("buttonAction0"), QStringLiteral("buttonRepeat3"), QStringLiteral("addCustomAction") } },
    { "Slider Assignment", "joystickSliderPage", { QStringLiteral("axisAux0"), QStringLiteral("axisAux3") } },
    { "Calibration", "joystickCalibrationPage",
      { QStringLiteral("nextButton"), QStringLiteral("cancelButton"), QStringLiteral("stickPicture") } },
    { "Settings", "joystickSettingsPage",
      { QStringLiteral("deadbandToggle"), QStringLiteral("exponentialSlider"), QStringLiteral("axisFrequency") } },
};

} // namespace

class JoystickSetupWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void joystickPageFromTheSetupView();
    void uncalibratedStickHoldsTheSetupAndTheChecklist();
    void scriptedStickCalibrates();
    void calibratedStickCompletesTheSetupAndTheChecklist();
    void buttonsAssignedOnThePage();
    void freedButtonOfferedToTheOtherRows();
    void stickOptionsOnThePage();
    void controllerViewFromTheJoystickPage();
    void joystickPagesOfTheControllerView_data();
    void joystickPagesOfTheControllerView();
    void generalPageOnTheControllerView();
    void buttonsAssignedOnTheControllerView();
    void slidersAssignedOnTheControllerView();
    void settingsOnTheControllerView();
    void calibrationOnTheControllerView();
    void setupCalibrationEndsWhenThePageIsLeft();
    void herelinkPageReadsTheSticksWithoutCalibration();
    void cleanupTestCase();

private:
    void _picture(const QString& name);
    bool _click(const QString& name, int timeoutMs = 10000);
    bool _holdUntilNextStep(QObject* controller, int axis, int value);
    bool _sticksThroughCalibration(QObject* controller, int throttleUp);
    QObject* _controller() const;
    QQuickItem* _shownControllerView() const;
    QQuickItem* _inView(const QString& name, int timeoutMs = 5000) const;
    void _openDrawer();
    QQuickItem* _openJoystickPage(const QString& title);
    QObject* _viewController() const;
    void _choose(QQuickItem* combo, const QString& choice);
    void _chooseInCustomRow(const QString& comboName, const QString& choice);
    void _checkSummary(const QString& text, bool complete);
    void _checkRemoteControl(const QString& detail, bool passed);
    void _closeMenu();
    void _backToTheJoystickPage();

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

// The stick steps of a calibration from "Throttle stick all the way up" on: throttle up
// (the axis at throttleUp) and down, yaw right and left, roll right and left, pitch up
// and down and back to centre, each stick let go before the next.
bool JoystickSetupWindowTest::_sticksThroughCalibration(QObject* controller, int throttleUp)
{
    struct Step {
        int axis;
        int value;
    };
    const Step steps[] = { { 1, throttleUp }, { 1, -throttleUp }, { 1, 0 }, { 0, 32767 }, { 0, -32767 }, { 0, 0 },
                           { 3, 32767 },      { 3, -32767 },      { 3, 0 }, { 2, -32767 }, { 2, 32767 }, { 2, 0 } };
    for (size_t i = 0; i < std::size(steps); ++i) {
        // A stick let go between two sticks is no step of its own; the last centre is.
        if (steps[i].value == 0 && i + 1 < std::size(steps)) {
            _pad.setAxis(steps[i].axis, 0);
        } else if (!_holdUntilNextStep(controller, steps[i].axis, steps[i].value)) {
            qWarning("calibration stuck at stick step %d", int(i));
            return false;
        }
    }
    return true;
}

bool JoystickSetupWindowTest::_holdUntilNextStep(QObject* controller, int axis, int value)
{
    const QString before = controller->property("statusText").toString();
    _pad.setAxis(axis, value);
    return QTest::qWaitFor([&]() { return controller->property("statusText").toString() != before; }, 5000);
}

// The controller view on screen: the main window's, or the one over the joystick page.
QQuickItem* JoystickSetupWindowTest::_shownControllerView() const
{
    for (QQuickItem* view : namedItems(_window, QStringLiteral("controllerView"))) {
        if (view->isVisible()) {
            return view;
        }
    }
    return nullptr;
}

// An item of the controller view on screen. The setup view's joystick page, hidden
// behind it, has items of the same names.
QQuickItem* JoystickSetupWindowTest::_inView(const QString& name, int timeoutMs) const
{
    QQuickItem* item = nullptr;
    const bool shown = QTest::qWaitFor([&]() {
        QQuickItem* view = _shownControllerView();
        item = view ? qobject_cast<QQuickItem*>(findNamed(view, name)) : nullptr;
        return item && item->isVisible() && item->width() > 0;
    }, timeoutMs);
    if (!shown && (!item || !item->isVisible())) {
        qWarning() << "not shown in the controller view:" << name;
        return nullptr;
    }
    return item;
}

// The calibration controller the controller view on screen works with.
QObject* JoystickSetupWindowTest::_viewController() const
{
    QQuickItem* view = _shownControllerView();
    QObject* shared = view ? view->property("joystickShared").value<QObject*>() : nullptr;
    return shared ? shared->property("controller").value<QObject*>() : nullptr;
}

// Opens the combo box with a click, walks its list with the arrow keys until the choice
// is highlighted (the mouse over the opened list may highlight an entry meanwhile) and
// takes it with Return.
void JoystickSetupWindowTest::_choose(QQuickItem* combo, const QString& choice)
{
    QVERIFY(combo);
    bringItemIntoView(_window, combo);
    const int target = combo->property("model").toStringList().indexOf(choice);
    QVERIFY2(target >= 0, qPrintable(choice));
    clickItem(_window, combo);
    QObject* list = combo->property("popup").value<QObject*>();
    QVERIFY(list);
    QTRY_VERIFY(list->property("opened").toBool());
    for (int i = 0; i < 200 && combo->property("highlightedIndex").toInt() != target; ++i) {
        QTest::keyClick(_window, combo->property("highlightedIndex").toInt() < target ? Qt::Key_Down : Qt::Key_Up);
    }
    QTest::keyClick(_window, Qt::Key_Return);
    QTRY_VERIFY(!list->property("visible").toBool());
    QCOMPARE(combo->property("currentText").toString(), choice);
}

// A choice in a selector of a custom action row. Each edit rebuilds the table's rows,
// so the selector is found again by its name once the choice is made.
void JoystickSetupWindowTest::_chooseInCustomRow(const QString& comboName, const QString& choice)
{
    QPointer<QQuickItem> combo = shownItem(_window, comboName, 5000);
    QVERIFY2(combo, qPrintable(comboName));
    bringItemIntoView(_window, combo);
    const int target = combo->property("model").toStringList().indexOf(choice);
    QVERIFY2(target >= 0, qPrintable(choice));
    clickItem(_window, combo);
    QPointer<QObject> list = combo->property("popup").value<QObject*>();
    QVERIFY(list);
    QTRY_VERIFY(list->property("opened").toBool());
    for (int i = 0; i < 200 && combo->property("highlightedIndex").toInt() != target; ++i) {
        QTest::keyClick(_window, combo->property("highlightedIndex").toInt() < target ? Qt::Key_Down : Qt::Key_Up);
    }
    QTest::keyClick(_window, Qt::Key_Return);
    QTRY_VERIFY(!list || !list->property("visible").toBool());
    auto chosen = [&]() {
        QQuickItem* again = shownItem(_window, comboName, 5000);
        return again && again->property("currentText").toString() == choice;
    };
    QTRY_VERIFY2(chosen(), qPrintable(comboName + QStringLiteral(": ") + choice));
}

// The tool bar's drawer: its button while the bar has room for it, else a swipe from the
// window's left edge.
void JoystickSetupWindowTest::_openDrawer()
{
    openToolBarDrawer(_window);
}

// The page of that title of the Joystick tab, reached as the operator does: the tool
// bar's drawer, "Controllers", the Joystick tab, the page's tab. A controller view on
// screen already is used as it is. Null when a step fails.
QQuickItem* JoystickSetupWindowTest::_openJoystickPage(const QString& title)
{
    acceptMessageDialogs();
    if (!_shownControllerView()) {
        _openDrawer();
        QQuickItem* entry = shownItem(_window, QStringLiteral("controllerViewEntry"), 10000);
        if (!entry) {
            qWarning() << "no Controllers entry in the drawer";
            return nullptr;
        }
        clickItem(_window, entry);
        QObject* drawer = findNamed(_window, QStringLiteral("toolBarDrawer"));
        if (!drawer || !QTest::qWaitFor([drawer]() { return !drawer->property("visible").toBool(); }, 5000)) {
            qWarning() << "the drawer stays open";
            return nullptr;
        }
    }
    QQuickItem* tab = _inView(QStringLiteral("controllerTab_Joystick"), 10000);
    if (!tab) {
        return nullptr;
    }
    clickItem(_window, tab);
    QQuickItem* pageTab = _inView(QStringLiteral("controllerSubPage_") + title);
    if (!pageTab || !pageTab->isEnabled()) {
        qWarning() << "no enabled page tab" << title;
        return nullptr;
    }
    clickItem(_window, pageTab);
    for (const SubPage& entry : kSubPages) {
        if (title == QLatin1String(entry.title)) {
            return _inView(QLatin1String(entry.page));
        }
    }
    return nullptr;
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
    // The vehicle takes its manual control from the station's joystick.
    _params->addParameter(1, QStringLiteral("DUV_RC_IN_MODE"), MAV_PARAM_TYPE_INT32, 1);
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

// Vehicle Setup, Summary: the setup state, with the pages still to set up; the summary's
// mark in the page list says the same.
void JoystickSetupWindowTest::_checkSummary(const QString& text, bool complete)
{
    acceptMessageDialogs();
    QVERIFY(_click(QStringLiteral("viewButton2")));
    QVERIFY(_click(QStringLiteral("setupPageButton_summary")));
    QQuickItem* state = shownItem(_window, QStringLiteral("summary_setup"), 10000);
    QVERIFY(state);
    QTRY_COMPARE(state->property("text").toString(), text);
    QQuickItem* mark = shownItem(_window, QStringLiteral("setupState_summary"), 5000);
    QVERIFY(mark);
    QCOMPARE(mark->property("complete").toBool(), complete);
}

// The quick vehicle menu's checklist: its remote-control check for a vehicle flown with the
// joystick, which the operator cannot tick; with every check of the operator's own ticked,
// it decides the vehicle's checklist state.
void JoystickSetupWindowTest::_checkRemoteControl(const QString& detail, bool passed)
{
    acceptMessageDialogs();
    QQuickItem* page = openMenuPage(_window, QStringLiteral("Preflight checklist"));
    QVERIFY(loadedPage(page));
    // Shown, and not to be ticked by the operator.
    QQuickItem* check = nullptr;
    QTRY_VERIFY2_WITH_TIMEOUT((check = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("rcCheck")))) && check->isVisible(),
                              "no remote-control check in the checklist", 10000);
    auto* checklist = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("preFlightCheckList")));
    QVERIFY(checklist);
    QTRY_COMPARE(findNamed(check, QStringLiteral("rcCheckDetail"))->property("text").toString(), detail);
    QCOMPARE(check->property("checked").toBool(), passed);
    QVERIFY(!check->isEnabled());
    const int manual = checklist->property("manualChecks").toList().size();
    QCOMPARE(checklist->property("checkCount").toInt(), manual + 1);
    for (int i = 0; i < manual; i++) {
        QQuickItem* box = shownItem(_window, QStringLiteral("vehicleCheck%1").arg(i), 5000);
        QVERIFY(box);
        if (!box->property("checked").toBool()) {
            bringItemIntoView(_window, box);
            clickItem(_window, box);
            QTRY_VERIFY(box->property("checked").toBool());
        }
    }
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QTRY_COMPARE(vehicle->checkListState(), passed ? Vehicle::CheckListPassed : Vehicle::CheckListFailed);
    QCOMPARE(checklist->property("passed").toBool(), passed);
    _picture(passed ? QStringLiteral("checklistPassed") : QStringLiteral("checklistWaitsForTheStick"));
    _closeMenu();
}

void JoystickSetupWindowTest::_closeMenu()
{
    quick_menu_navigation::closeMenu(_window);
}

void JoystickSetupWindowTest::_backToTheJoystickPage()
{
    QVERIFY(_click(QStringLiteral("viewButton2")));
    QVERIFY(_click(QStringLiteral("setupPageButton_joystick")));
    QVERIFY(shownItem(_window, QStringLiteral("joystickPage"), 10000));
}

// The stick is not calibrated yet: the vehicle, flown with it, is not set up, and the
// checklist's remote-control check fails and keeps the checklist failed.
void JoystickSetupWindowTest::uncalibratedStickHoldsTheSetupAndTheChecklist()
{
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 60000);
    QCOMPARE(vehicle->rcInputMode(), Vehicle::RCInputModeJoystick);
    QVERIFY(!orvApp()->toolbox()->joystickManager()->activeJoystick()->calibrated());
    _checkSummary(QStringLiteral("Setup required: Joystick"), false);
    _picture(QStringLiteral("summaryWaitsForTheStick"));
    _checkRemoteControl(QStringLiteral("Flown with the joystick %1, which is not calibrated. Calibrate it in Vehicle Setup, Joystick.")
                            .arg(kStickName),
                        false);
    _backToTheJoystickPage();
}

// Calibrated, the stick completes the vehicle's setup and passes the checklist's
// remote-control check by itself.
void JoystickSetupWindowTest::calibratedStickCompletesTheSetupAndTheChecklist()
{
    QVERIFY(orvApp()->toolbox()->joystickManager()->activeJoystick()->calibrated());
    _checkSummary(QStringLiteral("Complete"), true);
    _checkRemoteControl(QStringLiteral("Flown with the joystick %1, which is set up.").arg(kStickName), true);
    _backToTheJoystickPage();
}

void JoystickSetupWindowTest::scriptedStickCalibrates()
{
    QObject* controller = _controller();
    QVERIFY(controller);
    QVERIFY(_click(QStringLiteral("nextButton")));             // Start
    QTRY_VERIFY(controller->property("calibrating").toBool());
    QCOMPARE(controller->property("statusText").toString(),
             QStringLiteral("Allow all sticks to center as shown in diagram.\nClick Next to continue"));
    // The stick is read at once, and the page follows it live.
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

    QVERIFY(_sticksThroughCalibration(controller, -32767));                // throttle axis up at -32767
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

    // The page tells for each function whether an axis of the joystick serves it, as the
    // joystick itself holds it. The four axes of this stick have no room for the gimbal or
    // the camera zoom; given to the gimbal alone, the stick serves those instead.
    auto stated = [&](Joystick::AxisFunction_t function) {
        const int axis = joystick->getFunctionAxis(function);
        return axis < 0 ? QStringLiteral("Not Mapped")
                        : joystick->getCalibration(axis).reversed ? QStringLiteral("Reversed") : QStringLiteral("Mapped");
    };
    auto row = [this](const QString& name) { return qobject_cast<QQuickItem*>(object(_window, QStringLiteral("function_") + name)); };
    auto rowText = [&](const QString& name) {
        QQuickItem* r = row(name);
        const QList<QQuickItem*> labels = r ? r->childItems() : QList<QQuickItem*>();
        return labels.size() > 1 ? labels.at(1)->property("text").toString() : QString();
    };
    const QList<QPair<QString, Joystick::AxisFunction_t>> sticks { { QStringLiteral("Roll"), Joystick::rollFunction },
                                                                   { QStringLiteral("Throttle"), Joystick::throttleFunction } };
    const QList<QPair<QString, Joystick::AxisFunction_t>> gimbal {
        { QStringLiteral("Gimbal Pitch"), Joystick::gimbalPitchFunction }, { QStringLiteral("Gimbal Yaw"), Joystick::gimbalYawFunction },
        { QStringLiteral("Camera Zoom"), Joystick::cameraZoomFunction } };
    for (const auto& function : sticks) {
        QVERIFY2(row(function.first) && row(function.first)->isVisible(), qPrintable(function.first));
        QCOMPARE(rowText(function.first), stated(function.second));
    }
    for (const auto& function : gimbal) {
        QVERIFY2(row(function.first) && !row(function.first)->isVisible(), qPrintable(function.first));
    }
    joystick->setAssignedToGimbal(true);
    for (const auto& function : gimbal) {
        QTRY_VERIFY2(row(function.first)->isVisible(), qPrintable(function.first));
        QCOMPARE(rowText(function.first), stated(function.second));
    }
    _picture(QStringLiteral("gimbalFunctions"));
    joystick->setAssignedToGimbal(false);
    QTRY_VERIFY(!row(QStringLiteral("Camera Zoom"))->isVisible());
    QVERIFY(!row(QStringLiteral("Gimbal Pitch"))->isVisible());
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
    // Opened with a click; the arrow keys walk the list to the entry, Return takes it. The
    // list is built again as the vehicle tells more of itself (its modes, its cameras), so
    // the entry is found by its name at each step, not by where it stood at the start.
    const QString wanted = QStringLiteral("Trigger Camera");
    QVERIFY(combo->property("model").toStringList().indexOf(wanted) > 0);
    clickItem(_window, combo);
    QObject* list = combo->property("popup").value<QObject*>();
    QTRY_VERIFY(list->property("opened").toBool());
    auto highlighted = [combo]() {
        QString text;
        QMetaObject::invokeMethod(combo, "textAt", Q_RETURN_ARG(QString, text),
                                  Q_ARG(int, combo->property("highlightedIndex").toInt()));
        return text;
    };
    for (int i = 0; i < 200 && highlighted() != wanted; ++i) {
        const int target = combo->property("model").toStringList().indexOf(wanted);
        QTest::keyClick(_window, combo->property("highlightedIndex").toInt() < target ? Qt::Key_Down : Qt::Key_Up);
    }
    QCOMPARE(highlighted(), wanted);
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

    // The row says whether it binds anything: not while its kind, button or action is
    // missing; once all three are chosen it does, and the stick keeps the double press.
    auto mark = [this]() {
        QQuickItem* item = shownItem(_window, QStringLiteral("customActionMark0"), 5000);
        return item ? item->property("text").toString() : QStringLiteral("(no mark)");
    };
    QCOMPARE(mark(), QStringLiteral("Incomplete"));
    _chooseInCustomRow(QStringLiteral("customActionKind0"), QStringLiteral("DOUBLE"));
    QTRY_COMPARE(mark(), QStringLiteral("Incomplete"));
    _chooseInCustomRow(QStringLiteral("customActionFirst0"), QStringLiteral("3"));
    QTRY_COMPARE(mark(), QStringLiteral("Incomplete"));
    _chooseInCustomRow(QStringLiteral("customActionAction0"), QStringLiteral("Trigger Camera"));
    QTRY_COMPARE(mark(), QStringLiteral("Ready"));
    QTRY_COMPARE(storedKey(QStringLiteral("ButtonSecondaryActionName3")).toString(), QStringLiteral("Trigger Camera"));
    QCOMPARE(storedKey(QStringLiteral("ButtonSecondaryActionType3")).toInt(), 1);
    // Back to no action: the double press is gone and the row says so.
    _chooseInCustomRow(QStringLiteral("customActionAction0"), QStringLiteral("No Action"));
    QTRY_COMPARE(mark(), QStringLiteral("Incomplete"));
    QTRY_COMPARE(storedKey(QStringLiteral("ButtonSecondaryActionType3")).toInt(), 0);
    _picture(QStringLiteral("buttons"));
}

// A row's button is offered to no other row while the row holds it; once the row's first
// button is set to none (which undoes its double press), the button is free again and
// every other row offers it at once, without the page being opened anew.
void JoystickSetupWindowTest::freedButtonOfferedToTheOtherRows()
{
    Joystick* joystick = orvApp()->toolbox()->joystickManager()->activeJoystick();
    QVERIFY(joystick);
    QCOMPARE(joystick->customActions().size(), 1);
    auto options = [this](int row) {
        QQuickItem* first = shownItem(_window, QStringLiteral("customActionFirst%1").arg(row), 5000);
        return first ? first->property("model").toStringList() : QStringList();
    };
    // The first row binds a double press of button 3 again.
    _chooseInCustomRow(QStringLiteral("customActionAction0"), QStringLiteral("Trigger Camera"));
    QTRY_COMPARE(storedKey(QStringLiteral("ButtonSecondaryActionType3")).toInt(), 1);

    QVERIFY(_click(QStringLiteral("addCustomAction")));
    QTRY_COMPARE(joystick->customActions().size(), 2);
    QTRY_VERIFY(!options(1).isEmpty());
    QVERIFY2(!options(1).contains(QStringLiteral("3")), qPrintable(options(1).join(',')));
    QVERIFY(options(0).contains(QStringLiteral("3")));

    // No first button for the first row: its double press goes, and button 3 with it.
    _chooseInCustomRow(QStringLiteral("customActionFirst0"), QString());
    QTRY_COMPARE(storedKey(QStringLiteral("ButtonSecondaryActionType3")).toInt(), 0);
    QTRY_VERIFY2(options(1).contains(QStringLiteral("3")), qPrintable(options(1).join(',')));
    QVERIFY(joystick->availableButtons().contains(QStringLiteral("3")));

    // The second row takes it.
    _chooseInCustomRow(QStringLiteral("customActionKind1"), QStringLiteral("DOUBLE"));
    _chooseInCustomRow(QStringLiteral("customActionFirst1"), QStringLiteral("3"));
    _chooseInCustomRow(QStringLiteral("customActionAction1"), QStringLiteral("Trigger Camera"));
    QTRY_COMPARE(storedKey(QStringLiteral("ButtonSecondaryActionType3")).toInt(), 1);
    QVERIFY(!joystick->availableButtons().contains(QStringLiteral("3")));
    // Back to no double press for the tests that follow.
    _chooseInCustomRow(QStringLiteral("customActionAction1"), QStringLiteral("No Action"));
    QTRY_COMPARE(storedKey(QStringLiteral("ButtonSecondaryActionType3")).toInt(), 0);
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

// The controller view opened from the joystick page works on the page's calibration: one
// begun on the page goes on in the view, and the view's Cancel ends it for the page.
void JoystickSetupWindowTest::controllerViewFromTheJoystickPage()
{
    acceptMessageDialogs();
    Joystick* joystick = orvApp()->toolbox()->joystickManager()->activeJoystick();
    QObject* controller = _controller();
    QVERIFY(controller);
    QVERIFY(_click(QStringLiteral("nextButton")));             // Start
    QTRY_VERIFY(controller->property("calibrating").toBool());
    QVERIFY(joystick->calibrationMode());

    QVERIFY(_click(QStringLiteral("controllerViewButton")));
    QQuickItem* view = shownItem(_window, QStringLiteral("controllerView"), 10000);
    QVERIFY2(view, "the controller view did not open");
    const QStringList tabs = view->property("tabs").toStringList();
    QVERIFY2(tabs.contains(QStringLiteral("Joystick")), qPrintable(tabs.join(QLatin1Char(','))));
    QVERIFY(shownItem(_window, QStringLiteral("controllerTab_Joystick"), 5000));
    QQuickItem* page = _openJoystickPage(QStringLiteral("Calibration"));
    QVERIFY(page);
    QCOMPARE(_viewController(), controller);
    QQuickItem* status = _inView(QStringLiteral("calibrationStatus"));
    QVERIFY(status);
    QCOMPARE(status->property("text").toString(),
             QStringLiteral("Allow all sticks to center as shown in diagram.\nClick Next to continue"));
    QVERIFY(joystick->calibrationMode());
    _picture(QStringLiteral("controllerView"));

    QQuickItem* cancel = _inView(QStringLiteral("cancelButton"));
    QVERIFY(cancel && cancel->isEnabled());
    clickItem(_window, cancel);
    QTRY_VERIFY(!controller->property("calibrating").toBool());
    QVERIFY(!joystick->calibrationMode());
    QVERIFY(joystick->calibrated());

    // A click beside the view closes it.
    QObject* popup = object(_window, QStringLiteral("controllerViewPopup"));
    QVERIFY(popup);
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, QPoint(5, _window->height() - 5));
    QTRY_VERIFY(!popup->property("visible").toBool());
    QTRY_VERIFY(!_shownControllerView());
}

void JoystickSetupWindowTest::joystickPagesOfTheControllerView_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < kSubPages.size(); ++i) {
        QTest::newRow(kSubPages[i].title) << i;
    }
}

// Each page of the Joystick tab shows its own controls, and those of no other page.
void JoystickSetupWindowTest::joystickPagesOfTheControllerView()
{
    QFETCH(int, row);
    // The slider and settings pages come with the advanced mode.
    orvApp()->toolbox()->corePlugin()->setShowAdvancedUI(true);
    const SubPage& entry = kSubPages[row];
    QQuickItem* page = _openJoystickPage(QLatin1String(entry.title));
    QVERIFY2(page, entry.title);
    QTRY_COMPARE(orvApp()->mainRootWindow()->property("currentViewIndex"),
                 orvApp()->mainRootWindow()->property("controllerViewIndex"));
    QCOMPARE(_shownControllerView()->property("joystickPages").toStringList(),
             QStringList({ QStringLiteral("General"), QStringLiteral("Button Assignment"), QStringLiteral("Slider Assignment"),
                           QStringLiteral("Calibration"), QStringLiteral("Settings") }));
    for (const QString& name : entry.controls) {
        auto* control = qobject_cast<QQuickItem*>(findNamed(page, name));
        QVERIFY2(control && control->isVisible() && control->width() > 0, qPrintable(name));
    }
    QQuickItem* view = _shownControllerView();
    for (const SubPage& other : kSubPages) {
        if (&other == &entry) {
            continue;
        }
        for (const QString& name : other.controls) {
            auto* control = qobject_cast<QQuickItem*>(findNamed(view, name));
            QVERIFY2(!control || !control->isVisible(), qPrintable(name + QStringLiteral(" on ") + QLatin1String(entry.title)));
        }
    }
    _picture(QStringLiteral("controllerView-") + QString::fromLatin1(entry.page));
}

// The general page: the switch that lets the stick fly, the transmitter mode that moves
// the functions between the sticks, and the axes read live.
void JoystickSetupWindowTest::generalPageOnTheControllerView()
{
    Joystick* joystick = orvApp()->toolbox()->joystickManager()->activeJoystick();
    QQuickItem* page = _openJoystickPage(QStringLiteral("General"));
    QVERIFY(page);
    QCOMPARE(_inView(QStringLiteral("joystickName"))->property("text").toString(), kStickName);

    _pad.setAxis(2, 20000);
    QQuickItem* axis = _inView(QStringLiteral("axisValue2"));
    QVERIFY(axis);
    QTRY_VERIFY(axis->property("value").toDouble() > 19000);
    _pad.setAxis(2, 0);
    QTRY_COMPARE(axis->property("value").toDouble(), 0.0);

    QVERIFY(joystick->enabled());
    QQuickItem* enable = _inView(QStringLiteral("joystickEnabled"));
    QVERIFY(enable && enable->isEnabled());
    clickItem(_window, enable);
    QTRY_VERIFY(!joystick->enabled());
    QCOMPARE(storedKey(QStringLiteral("Enabled")).toBool(), false);
    clickItem(_window, enable);
    QTRY_VERIFY(joystick->enabled());
    QCOMPARE(storedKey(QStringLiteral("Enabled")).toBool(), true);

    // Calibrated in mode 2 with throttle on axis 1 and pitch on axis 2; mode 1 exchanges
    // the two (pitch on the left stick's vertical axis, throttle on the right one's).
    QCOMPARE(joystick->getTXMode(), 2);
    QCOMPARE(joystick->getFunctionAxis(Joystick::throttleFunction), 1);
    QCOMPARE(joystick->getFunctionAxis(Joystick::pitchFunction), 2);
    _choose(_inView(QStringLiteral("transmitterMode")), QStringLiteral("Mode 1"));
    QTRY_COMPARE(joystick->getTXMode(), 1);
    QCOMPARE(joystick->getFunctionAxis(Joystick::pitchFunction), 1);
    QCOMPARE(joystick->getFunctionAxis(Joystick::throttleFunction), 2);
    QCOMPARE(joystick->getFunctionAxis(Joystick::yawFunction), 0);
    QCOMPARE(joystick->getFunctionAxis(Joystick::rollFunction), 3);
    _picture(QStringLiteral("controllerView-mode1"));
    _choose(_inView(QStringLiteral("transmitterMode")), QStringLiteral("Mode 2"));
    QTRY_COMPARE(joystick->getTXMode(), 2);
    QCOMPARE(joystick->getFunctionAxis(Joystick::throttleFunction), 1);
    QCOMPARE(joystick->getFunctionAxis(Joystick::pitchFunction), 2);
}

// A button given an action on the buttons page: the joystick holds it and keeps it in its
// settings, with the repeat a repeatable action allows; a press lights the button's row.
void JoystickSetupWindowTest::buttonsAssignedOnTheControllerView()
{
    Joystick* joystick = orvApp()->toolbox()->joystickManager()->activeJoystick();
    QTRY_VERIFY_WITH_TIMEOUT(!joystick->assignableActionTitles().isEmpty(), 15000);
    QQuickItem* page = _openJoystickPage(QStringLiteral("Button Assignment"));
    QVERIFY(page);
    QQuickItem* combo = _inView(QStringLiteral("buttonAction1"));
    QVERIFY(combo);
    QCOMPARE(combo->property("currentText").toString(), QStringLiteral("No Action"));
    QQuickItem* repeat = _inView(QStringLiteral("buttonRepeat1"));
    QVERIFY(repeat);
    QVERIFY(!repeat->isEnabled());
    _choose(combo, QStringLiteral("Step Zoom In"));
    QTRY_COMPARE(joystick->getButtonAction(1, true), QStringLiteral("Step Zoom In"));
    QCOMPARE(storedKey(QStringLiteral("ButtonActionName1")).toString(), QStringLiteral("Step Zoom In"));
    // The button assigned on the setup page keeps its action.
    QCOMPARE(_inView(QStringLiteral("buttonAction0"))->property("currentText").toString(), QStringLiteral("Trigger Camera"));

    QTRY_VERIFY(repeat->isEnabled());
    clickItem(_window, repeat);
    QTRY_VERIFY(joystick->getButtonRepeat(1));
    QCOMPARE(storedKey(QStringLiteral("ButtonActionRepeat1")).toBool(), true);

    QObject* shared = _shownControllerView()->property("joystickShared").value<QObject*>();
    QVERIFY(shared);
    _pad.setButton(3, true);
    QTRY_VERIFY(shared->property("pressedButtons").toList().contains(3));
    _pad.setButton(3, false);
    QTRY_VERIFY(shared->property("pressedButtons").toList().isEmpty());
    _picture(QStringLiteral("controllerView-buttons"));
}

// An axis given an AUX channel on the sliders page. A channel serves one source: given to
// a second axis it leaves the first, and a button that had it loses it.
void JoystickSetupWindowTest::slidersAssignedOnTheControllerView()
{
    Joystick* joystick = orvApp()->toolbox()->joystickManager()->activeJoystick();
    const auto aux = [joystick](int axis) { return joystick->axisAuxList().value(axis).toInt(); };
    // Button 2 on AUX 3 first, from the buttons page.
    QVERIFY(_openJoystickPage(QStringLiteral("Button Assignment")));
    QQuickItem* button = _inView(QStringLiteral("buttonAction2"));
    QVERIFY(button);
    _choose(button, QStringLiteral("AUX 3"));
    QTRY_COMPARE(joystick->getButtonAction(2, true), QStringLiteral("AUX 3"));

    QVERIFY(_openJoystickPage(QStringLiteral("Slider Assignment")));
    QQuickItem* axis0 = _inView(QStringLiteral("axisAux0"));
    QQuickItem* axis2 = _inView(QStringLiteral("axisAux2"));
    QVERIFY(axis0 && axis2);
    QCOMPARE(axis0->property("currentText").toString(), QStringLiteral("No Action"));
    _choose(axis0, QStringLiteral("AUX 3"));
    QTRY_COMPARE(aux(0), 3);
    QCOMPARE(storedKey(QStringLiteral("Axis0Aux")).toInt(), 3);
    QCOMPARE(joystick->getButtonAction(2, true), QStringLiteral("No Action"));

    _choose(axis2, QStringLiteral("AUX 3"));
    QTRY_COMPARE(aux(2), 3);
    QCOMPARE(aux(0), 0);
    QTRY_COMPARE(axis0->property("currentText").toString(), QStringLiteral("No Action"));
    QVERIFY(!storedKey(QStringLiteral("Axis0Aux")).isValid());
    QCOMPARE(storedKey(QStringLiteral("Axis2Aux")).toInt(), 3);
    _picture(QStringLiteral("controllerView-sliders"));

    _choose(axis2, QStringLiteral("No Action"));
    QTRY_COMPARE(aux(2), 0);
    QVERIFY(!storedKey(QStringLiteral("Axis2Aux")).isValid());

    // The buttons page shows button 2 without its channel.
    QVERIFY(_openJoystickPage(QStringLiteral("Button Assignment")));
    QTRY_COMPARE(_inView(QStringLiteral("buttonAction2"))->property("currentText").toString(), QStringLiteral("No Action"));
}

// The settings page: the stick curve and the dead bands, with each axis's dead band shown
// while they are on.
void JoystickSetupWindowTest::settingsOnTheControllerView()
{
    Joystick* joystick = orvApp()->toolbox()->joystickManager()->activeJoystick();
    QVERIFY(_openJoystickPage(QStringLiteral("Settings")));
    QQuickItem* slider = _inView(QStringLiteral("exponentialSlider"));
    QVERIFY(slider);
    // Left at 0.75 on the setup page; all the way back is no curve.
    QCOMPARE(slider->property("value").toDouble(), 0.75);
    QVERIFY(slideItem(_window, slider, -1.0));
    QTRY_COMPARE(joystick->exponential(), 0.0f);
    QCOMPARE(storedKey(QStringLiteral("Exponential")).toFloat(), 0.0f);

    QVERIFY(!joystick->deadband());
    QQuickItem* toggle = _inView(QStringLiteral("deadbandToggle"));
    QVERIFY(toggle);
    clickItem(_window, toggle);
    QTRY_VERIFY(joystick->deadband());
    QCOMPARE(storedKey(QStringLiteral("Deadband")).toBool(), true);
    QQuickItem* band = _inView(QStringLiteral("axisDeadband1"));
    QVERIFY(band);
    QCOMPARE(band->property("value").toInt(), 100);
    _picture(QStringLiteral("controllerView-settings"));
    clickItem(_window, toggle);
    QTRY_VERIFY(!joystick->deadband());
    QTRY_VERIFY(!band->isVisible());
}

// The calibration page runs the calibration with a controller of the view's own: Cancel
// leaves the joystick as it was, a calibration run to its end is written into the
// joystick, and leaving the view mid-way ends the calibration mode. The setup page,
// shown again, reads what the view wrote.
void JoystickSetupWindowTest::calibrationOnTheControllerView()
{
    Joystick* joystick = orvApp()->toolbox()->joystickManager()->activeJoystick();
    QVERIFY(_openJoystickPage(QStringLiteral("Calibration")));
    QObject* controller = _viewController();
    QVERIFY(controller);
    QVERIFY(controller != _controller());
    QQuickItem* next = _inView(QStringLiteral("nextButton"));
    QVERIFY(next);
    QCOMPARE(next->property("text").toString(), QStringLiteral("Start"));
    clickItem(_window, next);
    QTRY_VERIFY(controller->property("calibrating").toBool());
    QVERIFY(joystick->calibrationMode());
    QCOMPARE(_inView(QStringLiteral("calibrationStatus"))->property("text").toString(),
             QStringLiteral("Allow all sticks to center as shown in diagram.\nClick Next to continue"));
    clickItem(_window, _inView(QStringLiteral("cancelButton")));
    QTRY_VERIFY(!controller->property("calibrating").toBool());
    QVERIFY(!joystick->calibrationMode());
    QCOMPARE(joystick->getFunctionAxis(Joystick::throttleFunction), 1);

    // A calibration with the throttle axis the other way round than on the setup page.
    clickItem(_window, next);                                  // Start
    QTRY_VERIFY(controller->property("calibrating").toBool());
    QTest::qWait(100);
    clickItem(_window, next);                                  // trims
    QTRY_VERIFY(controller->property("statusText").toString().contains(QLatin1String("Throttle stick all the way up")));
    QCOMPARE(controller->property("stickPositions").value<QList<qreal>>(), QList<qreal>({ 0.25, 0.3084, 0.75, 0.5 }));
    QVERIFY(_sticksThroughCalibration(controller, 32767));      // throttle axis up at +32767
    QCOMPARE(controller->property("statusText").toString(), controller->property("endStateText").toString());
    QCOMPARE(next->property("text").toString(), QStringLiteral("Finish"));
    clickItem(_window, next);                                  // Finish
    QTRY_VERIFY(!controller->property("calibrating").toBool());
    QVERIFY(!joystick->calibrationMode());
    QVERIFY(joystick->calibrated());
    QCOMPARE(joystick->getFunctionAxis(Joystick::throttleFunction), 1);
    QVERIFY(!joystick->getCalibration(1).reversed);
    QCOMPARE(controller->property("throttleAxisReversed").toInt(), 0);

    // Begun again and the view left for the fly view: the joystick leaves calibration mode.
    clickItem(_window, next);
    QTRY_VERIFY(joystick->calibrationMode());
    QVERIFY(_click(QStringLiteral("viewButton0")));
    QTRY_COMPARE(orvApp()->mainRootWindow()->property("currentViewIndex").toInt(), 0);
    QTRY_VERIFY(!joystick->calibrationMode());

    // The setup page reads the calibration the view wrote.
    QVERIFY(_click(QStringLiteral("viewButton2")));
    QTRY_COMPARE(orvApp()->mainRootWindow()->property("currentViewIndex").toInt(), 2);
    QVERIFY(shownItem(_window, QStringLiteral("joystickPage"), 10000));
    QTRY_COMPARE(_controller()->property("throttleAxisReversed").toInt(), 0);
}

// A calibration begun on the setup page ends when the operator leaves the page for the
// controller view: the joystick does not stay in calibration mode behind the view.
void JoystickSetupWindowTest::setupCalibrationEndsWhenThePageIsLeft()
{
    Joystick* joystick = orvApp()->toolbox()->joystickManager()->activeJoystick();
    QVERIFY(shownItem(_window, QStringLiteral("joystickPage"), 10000));
    QObject* controller = _controller();
    QVERIFY(controller);
    QVERIFY(_click(QStringLiteral("nextButton")));             // Start
    QTRY_VERIFY(controller->property("calibrating").toBool());
    QVERIFY(joystick->calibrationMode());
    QVERIFY(_openJoystickPage(QStringLiteral("General")));
    QTRY_VERIFY(!controller->property("calibrating").toBool());
    QVERIFY(!joystick->calibrationMode());
    QVERIFY(joystick->calibrated());
}

// The joystick page a Herelink controller gets (this build never runs as one, so the setup
// view does not open it here; the page is made in the program's own engine, over the
// window, with the program's joystick): the stick named, no calibration offered, the axes
// and the buttons read live, and the stick options working on the joystick.
void JoystickSetupWindowTest::herelinkPageReadsTheSticksWithoutCalibration()
{
    QQmlEngine* engine = qmlEngine(_window);
    QVERIFY(engine);
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/CustomJoystickConfig.qml")));
    QScopedPointer<QObject> created(component.create(engine->rootContext()));
    QVERIFY2(created, qPrintable(component.errorString()));
    auto* page = qobject_cast<QQuickItem*>(created.data());
    QVERIFY(page);
    page->setParentItem(_window->contentItem());
    page->setSize(_window->contentItem()->size());
    page->setZ(1000);
    auto unparent = qScopeGuard([page] { page->setParentItem(nullptr); });

    auto named = [page](const char* name) { return qobject_cast<QQuickItem*>(findNamed(page, QLatin1String(name))); };
    QTRY_VERIFY(named("joystickName") && named("joystickName")->isVisible());
    QCOMPARE(named("joystickName")->property("text").toString(), kStickName);
    QVERIFY(named("herelinkCalibrationNotice")->isVisible());
    // Nothing to calibrate: neither the calibration's button nor its stick pictures.
    QCOMPARE(findNamed(page, QStringLiteral("nextButton")), nullptr);
    QCOMPARE(findNamed(page, QStringLiteral("joystickStickPictures")), nullptr);
    QObject* controller = page->property("controller").value<QObject*>();
    QVERIFY(controller);
    QVERIFY(!controller->property("calibrating").toBool());

    _pad.setAxis(0, 20000);
    QTRY_VERIFY(page->property("axisValues").toList().value(0).toInt() > 19000);
    _pad.setAxis(0, 0);
    QTRY_COMPARE(page->property("axisValues").toList().value(0).toInt(), 0);
    _pad.setButton(2, true);
    QTRY_VERIFY(page->property("pressedButtons").toList().contains(2));
    _pad.setButton(2, false);
    QTRY_VERIFY(page->property("pressedButtons").toList().isEmpty());
    QVERIFY(named("buttonAction0"));

    // The dead bands switched from here reach the joystick.
    Joystick* joystick = orvApp()->toolbox()->joystickManager()->activeJoystick();
    QQuickItem* toggle = named("deadbandToggle");
    QVERIFY(toggle && toggle->isVisible());
    const bool before = joystick->deadband();
    QTRY_COMPARE(toggle->property("checked").toBool(), before);
    clickItem(_window, toggle);
    QTRY_COMPARE(joystick->deadband(), !before);
    clickItem(_window, toggle);
    QTRY_COMPARE(joystick->deadband(), before);
    QVERIFY(!joystick->calibrationMode());
    _picture(QStringLiteral("herelinkPage"));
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
