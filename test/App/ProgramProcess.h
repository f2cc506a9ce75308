#pragma once

// Helpers of the whole-program tests: the real program started as a separate
// process with its own home folder and single-instance key, as the unprivileged
// test user when the test runs as root (the program refuses root).

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace ProgramProcess {

inline const char* kRootWindowLine = "Root window created";

inline bool runningAsRoot()
{
    return ::geteuid() == 0;
}

inline QFileDevice::Permissions worldReadable()
{
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
           | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup;
}

/// Copies an executable into a folder everybody may enter, so that the test user
/// can run it whatever the build folder's permissions. Empty on failure.
inline QString copyForTestUser(QTemporaryDir& folder, const QString& executable, const QString& name)
{
    if (!folder.isValid() || !QFile::setPermissions(folder.path(), worldReadable())) {
        return QString();
    }
    const QString copy = folder.filePath(name);
    if (!QFile::copy(executable, copy) || !QFile::setPermissions(copy, worldReadable())) {
        return QString();
    }
    return copy;
}

/// The folders a fresh home needs: the settings folder and a private runtime folder.
inline bool prepareHome(const QString& home)
{
    QDir dir(home);
    if (!dir.mkpath(QStringLiteral(".config/orvane.com")) || !dir.mkpath(QStringLiteral("runtime"))) {
        return false;
    }
    return QFile::setPermissions(home + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

/// The program's settings file in a home made by prepareHome().
inline QString settingsFile(const QString& home)
{
    return home + QStringLiteral("/.config/orvane.com/Skyloom.ini");
}

inline QString uniqueGuardKey()
{
    return QStringLiteral("SkyloomTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

/// Hands the home folder to the test user (when root) so that the program may write there.
inline bool handHomeToTestUser(const QString& home)
{
    if (!runningAsRoot()) {
        return true;
    }
    if (QProcess::execute(QStringLiteral("bash"), { qEnvironmentVariable("SKYLOOM_AS_TEST_USER"), QStringLiteral("--setup") }) != 0) {
        return false;
    }
    return QProcess::execute(QStringLiteral("chown"), { QStringLiteral("-R"), QStringLiteral("skyloom-test:skyloom-test"), home }) == 0;
}

/// Takes the home folder back (when root) so that it can be removed.
inline void takeHomeBack(const QString& home)
{
    if (runningAsRoot()) {
        QProcess::execute(QStringLiteral("chown"), { QStringLiteral("-R"), QStringLiteral("root:root"), home });
    }
}

/// One started program with its own home folder and single-instance key.
class Program
{
public:
    Program(const QString& executable, const QString& home, const QString& guardKey, bool asTestUser = true)
    {
        _env = QProcessEnvironment::systemEnvironment();
        _env.insert(QStringLiteral("HOME"), home);
        _env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        _env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        _env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        _env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        _env.insert(QStringLiteral("SKYLOOM_RUN_GUARD_KEY"), guardKey);
        _env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        _env.insert(QStringLiteral("QT_LOGGING_TO_CONSOLE"), QStringLiteral("1"));
        _env.remove(QStringLiteral("QT_LOGGING_RULES"));
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _executable = executable;
        _asTestUser = asTestUser;
    }
    ~Program()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }

    /// A further environment variable of the program; before start().
    void setEnvironmentValue(const QString& name, const QString& value) { _env.insert(name, value); }

    void start(const QStringList& args = {})
    {
        _process.setProcessEnvironment(_env);
        if (_asTestUser) {
            _process.start(QStringLiteral("bash"), QStringList{ qEnvironmentVariable("SKYLOOM_AS_TEST_USER"), _executable } + args);
        } else {
            _process.start(_executable, args);
        }
        _process.waitForStarted(10000);
    }

    /// Waits for the text in the output. Blocks without running the event loop:
    /// a test that serves the program meanwhile polls output() from QTest::qWaitFor.
    /// A first start for a new user on a busy machine builds its font and QML caches:
    /// the default wait is long.
    bool waitForOutput(const QString& text, int timeoutMs = 90000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (output().contains(text)) {
                return true;
            }
            if (_process.state() == QProcess::NotRunning) {
                return output().contains(text);
            }
            _process.waitForReadyRead(100);
        }
        return false;
    }

    QString output()
    {
        _output += QString::fromLocal8Bit(_process.readAll());
        return _output;
    }

    qint64 processId() const { return _process.processId(); }
    void signal(int sig) { ::kill(static_cast<pid_t>(_process.processId()), sig); }
    bool waitForFinished(int timeoutMs = 60000) { return _process.waitForFinished(timeoutMs); }
    bool running() const { return _process.state() != QProcess::NotRunning; }
    int exitCode() const { return _process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return _process.exitStatus(); }

private:
    QProcess _process;
    QProcessEnvironment _env;
    QString _executable;
    QString _output;
    bool _asTestUser = true;
};

} // namespace ProgramProcess
