#pragma once

// Runs tests inside a real application object whose home, configuration, data and
// cache folders are a temporary folder of their own: the real user's settings are
// never touched. The application sees the arguments given (the program's name
// first). A home folder given instead is kept: a later start of the program finds
// the settings and files an earlier one left there.

#include <QByteArrayList>
#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

#include "CustomQuickInterface.h"
#include "OrvApplication.h"

inline int runInsideApplication(QByteArrayList appArgs, const std::function<int()>& runTests,
                                const QString& keptHome = QString())
{
    std::unique_ptr<QTemporaryDir> temporaryHome;
    if (keptHome.isEmpty()) {
        temporaryHome = std::make_unique<QTemporaryDir>();
        if (!temporaryHome->isValid()) {
            return 1;
        }
    } else if (!QDir(keptHome).exists()) {
        return 1;
    }
    const QString home = temporaryHome ? temporaryHome->path() : keptHome;
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", QDir(home).filePath(QStringLiteral(".config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", QDir(home).filePath(QStringLiteral(".local/share")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", QDir(home).filePath(QStringLiteral(".cache")).toLocal8Bit());
    qputenv("TMPDIR", home.toLocal8Bit());
    std::vector<char*> appArgv;
    for (QByteArray& arg : appArgs) {
        appArgv.push_back(arg.data());
    }
    appArgv.push_back(nullptr);
    int appArgc = int(appArgs.size());
    // As the program's main does before the application object exists.
    CustomQuickInterface::initSettings();
    auto app = std::make_unique<OrvApplication>(appArgc, appArgv.data());
    if (app->isErrorState()) {
        qCritical("The application refused to start (root or serial-port group); run this test as an ordinary user.");
        return 1;
    }
    const int status = runTests();
    app->shutdown();
    return status;
}
