// The PX4 autopilot kit's quad in the quick vehicle menu, opened from the tool bar's
// vehicle status at 1280x800 as the operator does: the Sensors page offers the quad's own
// calibrations (no airspeed sensor, the compass by SYS_HAS_MAG) and explains each before
// it starts; System Health lists what PX4's checks report; Flight Config lists no
// fixed-wing airspeeds; Safety names the failsafe actions as the parameter metadata of
// PX4 does. In advanced mode the setup view's UAVCAN
// page says the quad has no bus. The kit's airplane offers its airspeed calibration where it
// flies on an airspeed sensor, and its airspeeds in Flight Config. Pictures of the screens
// go to SKYLOOM_KIT_QUICK_MENU_DIR.
//
// The kit runs as root beside this program (KitQuickMenuDriver.cpp starts it and then this
// program as the test user, in one network namespace); the program finds the vehicle on
// its own UDP port 14550. SKYLOOM_KIT_QUICK_MENU_SYSTEM_ID names the vehicle.

#include "InProcessTests.h"
#include "WindowNavigation.h"

#include "Support/QuickVehicleMenuNavigation.h"

#include "CustomPlugin.h"
#include "Fact.h"
#include "HealthAndArmingCheckReport.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "OrvPalette.h"
#include "ParameterManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"

#include <QDir>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QtTest>

class KitQuickMenuTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sensorsPage();
    void systemHealthPage();
    void safetyAndFlightConfig();
    void uavCanPage();
    void airplanePages();

private:
    void _picture(const QString& name);
    Fact* _parameter(const char* name) const
    {
        ParameterManager* parameters = _vehicle->parameterManager();
        return parameters->parameterExists(-1, QString::fromLatin1(name)) ? parameters->getParameter(-1, QString::fromLatin1(name))
                                                                           : nullptr;
    }

    QQuickWindow* _window = nullptr;
    Vehicle*      _vehicle = nullptr;
};

void KitQuickMenuTest::initTestCase()
{
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    const int systemId = qEnvironmentVariableIntValue("SKYLOOM_KIT_QUICK_MENU_SYSTEM_ID");
    QVERIFY(systemId > 0);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle() && vehicles->activeVehicle()->id() == systemId, 60000);
    _vehicle = vehicles->activeVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->parameterManager()->parametersReady(), 120000);
    acceptAllMessageDialogs();
}

void KitQuickMenuTest::_picture(const QString& name)
{
    const QString dir = qEnvironmentVariable("SKYLOOM_KIT_QUICK_MENU_DIR");
    if (dir.isEmpty()) {
        return;
    }
    QTest::qWait(300);
    QSharedPointer<QQuickItemGrabResult> grab = _window->contentItem()->grabToImage();
    QVERIFY(grab);
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    QVERIFY(ready.wait(5000));
    QVERIFY(grab->image().save(QDir(dir).filePath(QStringLiteral("kitQuickMenu_%1.png").arg(name))));
}

void KitQuickMenuTest::sensorsPage()
{
    using namespace quick_menu_navigation;
    QVERIFY(_vehicle->multiRotor());
    // PX4 carries the airspeed parameters on its quad as well.
    QVERIFY(_parameter("CAL_GYRO0_ID"));
    QQuickItem* page = loadedPage(openMenuPage(_window, QStringLiteral("Overview"), QStringLiteral("Sensors")));
    QVERIFY(page);
    QCOMPARE(page->objectName(), QStringLiteral("sensorsMenuPage"));
    QVERIFY(shownItem(_window, QStringLiteral("gyroButton"), 15000));
    const bool hasMag = !_parameter("SYS_HAS_MAG") || _parameter("SYS_HAS_MAG")->rawValue().toInt() != 0;
    QCOMPARE(windowItem(_window, QStringLiteral("compassButton"))->isVisible(), hasMag);
    QVERIFY(windowItem(_window, QStringLiteral("accelButton"))->isVisible());
    QVERIFY(!windowItem(_window, QStringLiteral("airspeedButton"))->isVisible());
    QVERIFY(!findNamed(page, QStringLiteral("factoryResetButton")));
    // Each indicator as the vehicle's calibration says.
    QCOMPARE(findNamed(page, QStringLiteral("gyroButtonState"))->property("calibrated").toBool(),
             _parameter("CAL_GYRO0_ID")->rawValue().toInt() != 0);
    _picture(QStringLiteral("sensors"));

    // The gyroscope asks to keep still, nothing of orientations; cancelled, nothing starts.
    QVERIFY(clickWindowItem(_window, QStringLiteral("gyroButton")));
    QObject* dialog = windowObject(_window, QStringLiteral("gyroCalibrationDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    const QString help = windowObject(_window, QStringLiteral("calibrationDialogHelp"))->property("text").toString();
    QVERIFY2(!help.contains(QStringLiteral("orientation"), Qt::CaseInsensitive), qPrintable(help));
    _picture(QStringLiteral("gyroDialog"));
    QVERIFY(clickWindowItem(_window, QStringLiteral("calibrationDialogCancel")));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QVERIFY(!windowItem(_window, QStringLiteral("cancelButton"))->isEnabled());

    // The accelerometer shows the autopilot's orientation, as PX4 names it.
    QVERIFY(clickWindowItem(_window, QStringLiteral("accelButton")));
    QObject* accel = windowObject(_window, QStringLiteral("accelCalibrationDialog"));
    QVERIFY(accel);
    QTRY_VERIFY(accel->property("opened").toBool());
    QQuickItem* orientation = windowItem(_window, QStringLiteral("calibrationDialogOrientation"));
    QVERIFY(orientation && orientation->isVisible());
    QTRY_COMPARE(orientation->property("kind").toString(), QStringLiteral("enum"));
    const QString shown = orientation->property("item").value<QObject*>()->property("currentText").toString();
    QCOMPARE(shown, _parameter("SENS_BOARD_ROT")->enumStringValue());
    QVERIFY(!shown.isEmpty());
    _picture(QStringLiteral("accelDialog"));
    QVERIFY(clickWindowItem(_window, QStringLiteral("calibrationDialogCancel")));
    QTRY_VERIFY(!accel->property("visible").toBool());
}

// PX4 reports its health and arming checks: the System Health row heads the Overview list
// and opens the page that lists the problems of the current mode as the report has them.
void KitQuickMenuTest::systemHealthPage()
{
    using namespace quick_menu_navigation;
    HealthAndArmingCheckReport* report = _vehicle->healthAndArmingCheckReport();
    QTRY_VERIFY_WITH_TIMEOUT(report->supported(), 30000);
    QQuickItem* page = loadedPage(openMenuPage(_window, QStringLiteral("Overview"), QStringLiteral("System Health")));
    QVERIFY(page);
    QCOMPARE(page->objectName(), QStringLiteral("armingCheckPage"));
    QObject* problems = findNamed(page, QStringLiteral("currentModeProblems"));
    QVERIFY(problems);
    QTRY_COMPARE(problems->property("count").toInt(), report->problemsForCurrentMode()->count());
    // Each problem's icon in its severity's colour: red for an error, orange for a warning.
    // The page lists the problems of the current mode, then those of the other modes.
    OrvPalette palette;
    int errors = 0;
    int warnings = 0;
    for (QmlObjectListModel* list : { report->problemsForCurrentMode(), report->problemsForOtherModes() }) {
        for (int i = 0; i < list->count(); i++) {
            const auto* problem = qobject_cast<HealthAndArmingCheckProblem*>(list->get(i));
            (problem->severity() == QLatin1String("error") ? errors : warnings)++;
        }
    }
    int red = 0;
    int orange = 0;
    for (QQuickItem* row : qobject_cast<QQuickItem*>(problems)->parentItem()->childItems()) {
        QObject* tint = findNamed(row, QStringLiteral("problemIconTint"));
        if (tint && qobject_cast<QQuickItem*>(tint)->isVisible()) {
            const QColor color = tint->property("color").value<QColor>();
            red += color == palette.colorRed() ? 1 : 0;
            orange += color == palette.colorOrange() ? 1 : 0;
        }
    }
    QVERIFY(errors + warnings > 0);
    QCOMPARE(red, errors);
    QCOMPARE(orange, warnings);
    _picture(QStringLiteral("systemHealth"));
}

void KitQuickMenuTest::safetyAndFlightConfig()
{
    using namespace quick_menu_navigation;
    QQuickItem* safety = loadedPage(openMenuPage(_window, QStringLiteral("Safety")));
    QVERIFY(safety);
    Fact* rcLoss = _parameter("NAV_RCL_ACT");
    QVERIFY(rcLoss);
    QObject* editor = windowObject(_window, QStringLiteral("parameterEditor_NAV_RCL_ACT"));
    QVERIFY(editor);
    QTRY_COMPARE(editor->property("kind").toString(), QStringLiteral("enum"));
    QObject* combo = editor->property("item").value<QObject*>();
    QVERIFY(combo);
    // PX4's quad returns on RC loss by default; its metadata calls that "Return mode".
    QCOMPARE(rcLoss->rawValue().toInt(), 2);
    QCOMPARE(combo->property("currentText").toString(), QStringLiteral("Return mode"));
    // Every action parameter of the page shows its choice by name.
    for (const char* name : { "NAV_DLL_ACT", "COM_LOW_BAT_ACT", "GF_ACTION" }) {
        if (Fact* fact = _parameter(name)) {
            QObject* other = windowObject(_window, QStringLiteral("parameterEditor_") + QString::fromLatin1(name));
            QVERIFY2(other, name);
            QCOMPARE(other->property("kind").toString(), QStringLiteral("enum"));
            QCOMPARE(other->property("item").value<QObject*>()->property("currentText").toString(), fact->enumStringValue());
        }
    }
    _picture(QStringLiteral("safety"));

    QQuickItem* config = loadedPage(openMenuPage(_window, QStringLiteral("Flight Config")));
    QVERIFY(config);
    QVERIFY(_parameter("FW_AIRSPD_TRIM"));
    QTRY_VERIFY(windowItem(_window, QStringLiteral("parameterRow_MPC_XY_VEL_MAX"))
                && windowItem(_window, QStringLiteral("parameterRow_MPC_XY_VEL_MAX"))->isVisible());
    QVERIFY(!windowObject(_window, QStringLiteral("parameterRow_FW_AIRSPD_TRIM")));
    QVERIFY(!windowObject(_window, QStringLiteral("parameterRow_FW_AIRSPD_MAX")));
    _picture(QStringLiteral("flightConfig"));
    QQuickItem* close = quick_menu_navigation::shownItem(_window, QStringLiteral("quickVehicleMenuClose"), 5000);
    QVERIFY(close);
    clickItem(_window, close);
    QTRY_VERIFY(!windowObject(_window, QStringLiteral("quickVehicleMenu"))->property("opened").toBool());
}

// The UAVCAN page of the advanced setup on a quad whose firmware has no UAVCAN driver.
void KitQuickMenuTest::uavCanPage()
{
    QVERIFY(!_parameter("UAVCAN_ENABLE"));
    QVERIFY(switchAdvancedMode(_window, true));
    auto* plugin = qobject_cast<CustomPlugin*>(orvApp()->toolbox()->corePlugin());
    QTRY_VERIFY(plugin->showAdvancedUI());
    QVERIFY(showWindowView(_window, 2));
    QVERIFY(clickWindowItem(_window, QStringLiteral("setupPageButton_UAVCAN"), 15000));
    QTRY_VERIFY(windowItem(_window, QStringLiteral("uavCanPage")));
    QTRY_VERIFY(windowItem(_window, QStringLiteral("uavCanAbsent"))->isVisible());
    QVERIFY(!windowItem(_window, QStringLiteral("uavCanBusRow"))->isVisible());
    QVERIFY(!windowItem(_window, QStringLiteral("startAssignmentButton"))->isVisible());
    _picture(QStringLiteral("uavcan"));
    QVERIFY(switchAdvancedMode(_window, false));
    QTRY_VERIFY(!plugin->showAdvancedUI());
}

// The kit's airplane: its airspeed calibration where it flies on an airspeed sensor, and
// its airspeeds in Flight Config instead of a multicopter's speeds.
void KitQuickMenuTest::airplanePages()
{
    using namespace quick_menu_navigation;
    QVERIFY(_vehicle->fixedWing());
    QQuickItem* page = loadedPage(openMenuPage(_window, QStringLiteral("Overview"), QStringLiteral("Sensors")));
    QVERIFY(page);
    QVERIFY(shownItem(_window, QStringLiteral("gyroButton"), 15000));
    Fact* used = _parameter("FW_USE_AIRSPD");
    Fact* sensors = _parameter("SYS_HAS_NUM_ASPD");
    QVERIFY(used && sensors);
    qInfo() << "FW_USE_AIRSPD" << used->rawValue() << "SYS_HAS_NUM_ASPD" << sensors->rawValue();
    QCOMPARE(windowItem(_window, QStringLiteral("airspeedButton"))->isVisible(),
             used->rawValue().toInt() != 0 && sensors->rawValue().toInt() != 0);
    _picture(QStringLiteral("airplaneSensors"));
    if (windowItem(_window, QStringLiteral("airspeedButton"))->isVisible()) {
        QVERIFY(clickWindowItem(_window, QStringLiteral("airspeedButton")));
        QObject* dialog = windowObject(_window, QStringLiteral("airspeedCalibrationDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        _picture(QStringLiteral("airspeedDialog"));
        QVERIFY(clickWindowItem(_window, QStringLiteral("calibrationDialogCancel")));
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }

    QQuickItem* config = loadedPage(openMenuPage(_window, QStringLiteral("Flight Config")));
    QVERIFY(config);
    QTRY_VERIFY(windowItem(_window, QStringLiteral("parameterRow_FW_AIRSPD_TRIM"))
                && windowItem(_window, QStringLiteral("parameterRow_FW_AIRSPD_TRIM"))->isVisible());
    QVERIFY(!windowObject(_window, QStringLiteral("parameterRow_MPC_XY_VEL_MAX")));
    _picture(QStringLiteral("airplaneFlightConfig"));
}

QObject* createKitQuickMenuTest()
{
    return new KitQuickMenuTest;
}

#include "KitQuickMenuTest.moc"
