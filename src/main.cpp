#include "AppMessages.h"
#include "CustomQuickInterface.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "TerrainTileManager.h"
#include "OrvLoggingCategory.h"
#include "OrvQuitSignals.h"
#include "Orv.h"
#include "RunGuard.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <unistd.h>

namespace {

// How long the shut-down after SIGINT or SIGTERM may take before the process is ended.
constexpr int kQuitDeadlineMsecs = 5000;
// How long the single-instance check may take (only a file system that does not answer
// makes it take any time at all).
constexpr int kRunGuardDeadlineMsecs = 10000;

QString runGuardKey()
{
    // Tests run several instances side by side and give each its own key. The
    // user id is part of the key: another user's instance on the same machine
    // does not keep this user from starting.
    const QString testKey = qEnvironmentVariable("SKYLOOM_RUN_GUARD_KEY");
    const QString key = testKey.isEmpty() ? QStringLiteral("OrvaneRunGuardKey") : testKey;
    return QStringLiteral("%1-%2").arg(key).arg(::getuid());
}

} // namespace

int main(int argc, char* argv[])
{
    // The build's own UI settings, before any Qt application object: the on-screen
    // keyboard is an input method, chosen through the environment.
    CustomQuickInterface::initSettings();
    if (CustomQuickInterface::showVirtualKeyboardSetting()) {
        qputenv("QT_IM_MODULE", QByteArrayLiteral("qtvirtualkeyboard"));
        qputenv("QT_VIRTUALKEYBOARD_STYLE", QByteArrayLiteral("custom"));
    }

    RunGuard guard(runGuardKey());
    const RunGuard::Start start = guard.tryToRunWithin(std::chrono::milliseconds(kRunGuardDeadlineMsecs));
    if (start != RunGuard::Start::Run) {
        QApplication errorApp(argc, argv);
        const QString text = start == RunGuard::Start::TimedOut
            // The lock folder's path is not looked up again: the file system does not answer.
            ? QObject::tr("%1 could not check for another running instance within %2 seconds: the folder of its lock file "
                          "does not answer. %1 is not started.")
                  .arg(QStringLiteral("Skyloom"))
                  .arg(kRunGuardDeadlineMsecs / 1000)
            : QObject::tr("A second instance of %1 is already running. Please close the other instance and try again.")
                  .arg(QStringLiteral("Skyloom"));
        qCritical().noquote() << text;
        // Without a display (offscreen or minimal platform) nobody can answer the box.
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
            QMessageBox::critical(nullptr, QObject::tr("Error"), text, QMessageBox::Ok);
        }
        return -1;
    }

    Orv::initTimer();

    if (qEnvironmentVariableIsEmpty("QT_LOGGING_TO_CONSOLE")) {
        qputenv("QT_LOGGING_TO_CONSOLE", "1");
    }

    AppMessages::installHandler();

    installQuitSignalHandlers();
    setQuitDeadline(kQuitDeadlineMsecs);

    registerOrvGeoServicePlugin();

    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);

    // Headless runs have no OpenGL context to give; draw the scene in software there.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen") && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    }

    auto* app = new OrvApplication(argc, argv);
    connectQuitSignals(app);

    if (qEnvironmentVariableIsEmpty("PROJ_DATA")) {
        const QString projData = QCoreApplication::applicationDirPath() + QStringLiteral("/") + QStringLiteral("../share/proj");
        if (QDir(projData).exists()) {
            qputenv("PROJ_DATA", projData.toUtf8());
        }
    }

    app->setWindowIcon(QIcon(QStringLiteral(":/logo/resources/icons/orvane.ico")));

    if (app->isErrorState()) {
        const int exitCode = app->exec();
        delete app;
        return exitCode;
    }

    // The crash reporter is started here once it is available.

    qRegisterMetaType<QList<QPair<QByteArray, QByteArray>>>();

    getOrvMapEngine()->init();

    int exitCode = -1;
    if (app->initForNormalAppBoot()) {
        exitCode = app->exec();
        app->shutdown();
    }

    delete app;
    TerrainTileManager::destroyInstance();
    destroyMapEngine();
    return exitCode;
}
