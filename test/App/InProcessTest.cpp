// One program, one application object: the tests run in order, the first one
// covers what happens before the root window exists and then boots the UI.

#include "InProcessTests.h"

#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "Support/InsideApplication.h"

#include <QDir>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

QObject* rootWindowObject()
{
    return orvApp() ? orvApp()->mainRootWindow() : nullptr;
}

QObject* messageDialogObject()
{
    QObject* root = rootWindowObject();
    return root ? root->findChild<QObject*>(QStringLiteral("messageDialog")) : nullptr;
}

void acceptMessageDialog()
{
    QObject* dialog = messageDialogObject();
    if (dialog) {
        QMetaObject::invokeMethod(dialog, "accept");
    }
}

int main(int argc, char* argv[])
{
    // The application sees its own arguments: the build's development-mode option
    // and one it does not know (which must not disturb the start).
    // As the program's main does before the application exists: the map views find
    // the program's map plugin.
    registerOrvGeoServicePlugin();
    // SKYLOOM_IN_PROCESS_HOME, when set, is a home folder that outlives this run (a
    // later start of the program finds what this one left), else the home is a
    // temporary folder.
    return runInsideApplication({argv[0], "--dev-mode", "--no-such-option"}, [&]() {
        // As the program's main does once the application stands.
        getOrvMapEngine()->init();

        int status = 0;
        if (qEnvironmentVariableIsSet("SKYLOOM_KIT_MAP_DIR")) {
            const std::unique_ptr<QObject> maps(createKitMapTest());
            return QTest::qExec(maps.get(), argc, argv);
        }
        if (qEnvironmentVariableIsSet("SKYLOOM_KIT_GUIDED_MAP_DIR")) {
            const std::unique_ptr<QObject> guided(createKitGuidedMapTest());
            return QTest::qExec(guided.get(), argc, argv);
        }
        if (qEnvironmentVariableIsSet("SKYLOOM_KIT_PLAN_DIR")) {
            const std::unique_ptr<QObject> plan(createKitPlanTest());
            return QTest::qExec(plan.get(), argc, argv);
        }
        if (qEnvironmentVariableIsSet("SKYLOOM_KIT_TAKEOFF_DIR")) {
            const std::unique_ptr<QObject> takeoff(createKitTakeoffTest());
            return QTest::qExec(takeoff.get(), argc, argv);
        }
        if (qEnvironmentVariableIsSet("SKYLOOM_MOTOR_TEST_WINDOW")) {
            const std::unique_ptr<QObject> motors(createMotorTestWindowTest());
            return QTest::qExec(motors.get(), argc, argv);
        }
        if (qEnvironmentVariableIsSet("SKYLOOM_WINDOW_TEST_DIR")) {
            const std::unique_ptr<QObject> window(createMainWindowTest());
            return QTest::qExec(window.get(), argc, argv);
        }
        if (qEnvironmentVariableIsSet("SKYLOOM_OFFLINE_MAP_DIR")) {
            const std::unique_ptr<QObject> maps(createOfflineMapTest());
            return QTest::qExec(maps.get(), argc, argv);
        }
        if (qEnvironmentVariableIsSet("SKYLOOM_KIT_QUICK_MENU_SYSTEM_ID")) {
            const std::unique_ptr<QObject> menu(createKitQuickMenuTest());
            return QTest::qExec(menu.get(), argc, argv);
        }
        if (qEnvironmentVariableIsSet("SKYLOOM_KIT_SETUP_SYSTEM_ID")) {
            const std::unique_ptr<QObject> setup(createKitSetupTest());
            return QTest::qExec(setup.get(), argc, argv);
        }
        if (qEnvironmentVariableIsSet("SKYLOOM_KIT_SYSTEM_ID")) {
            const std::unique_ptr<QObject> flight(createKitFlightTest());
            return QTest::qExec(flight.get(), argc, argv);
        }
        const std::unique_ptr<QObject> tests[] = {
            std::unique_ptr<QObject>(createApplicationTest()),
            std::unique_ptr<QObject>(createCompressedSignalsTest()),
            std::unique_ptr<QObject>(createCorePluginTest()),
            std::unique_ptr<QObject>(createFileDownloadTest()),
            std::unique_ptr<QObject>(createProgramHostsTest()),
            std::unique_ptr<QObject>(createSetupViewTest()),
        };
        for (const auto& test : tests) {
            status |= QTest::qExec(test.get(), argc, argv);
        }
        return status;
    }, qEnvironmentVariable("SKYLOOM_IN_PROCESS_HOME"));
}

