// One program, one application object: the tests run in order, the first one
// covers what happens before the root window exists and then boots the UI.

#include "InProcessTests.h"

#include "OrvApplication.h"
#include "OrvMapEngine.h"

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
    // A home of our own: the real user's settings are never touched.
    QTemporaryDir home;
    if (!home.isValid()) {
        return 1;
    }
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral(".config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", QDir(home.path()).filePath(QStringLiteral(".local/share")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", QDir(home.path()).filePath(QStringLiteral(".cache")).toLocal8Bit());
    qputenv("TMPDIR", home.path().toLocal8Bit());

    // The application sees its own arguments: the build's development-mode option
    // and one it does not know (which must not disturb the start).
    QByteArrayList appArgs{ argv[0], "--dev-mode", "--no-such-option" };
    std::vector<char*> appArgv;
    for (QByteArray& arg : appArgs) {
        appArgv.push_back(arg.data());
    }
    appArgv.push_back(nullptr);
    int appArgc = int(appArgs.size());
    auto app = std::make_unique<OrvApplication>(appArgc, appArgv.data());
    if (app->isErrorState()) {
        qCritical("The application refused to start (root or serial-port group); run this test as an ordinary user.");
        return 1;
    }
    // As the program's main does once the application stands.
    getOrvMapEngine()->init();

    int status = 0;
    if (qEnvironmentVariableIsSet("SKYLOOM_KIT_SYSTEM_ID")) {
        const std::unique_ptr<QObject> flight(createKitFlightTest());
        status = QTest::qExec(flight.get(), argc, argv);
        app->shutdown();
        return status;
    }
    const std::unique_ptr<QObject> tests[] = {
        std::unique_ptr<QObject>(createApplicationTest()),
        std::unique_ptr<QObject>(createCompressedSignalsTest()),
        std::unique_ptr<QObject>(createCorePluginTest()),
        std::unique_ptr<QObject>(createFileDownloadTest()),
        std::unique_ptr<QObject>(createProgramHostsTest()),
    };
    for (const auto& test : tests) {
        status |= QTest::qExec(test.get(), argc, argv);
    }
    app->shutdown();
    return status;
}
