#pragma once

// What the drivers of the in-process program share: they run as root, start the
// program (AppInProcessTest) as the unprivileged test user, wait for it, and keep the
// pictures it took in the build tree's screenshots folder.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace InProcessDriver {

// A folder in `work` that the test user may write (the program's pictures and files);
// `work` itself becomes readable for that user. Empty when the test user could not be
// made or given the folder.
inline QString testUserFolder(const QTemporaryDir& work, const QString& name)
{
    if (!QFile::setPermissions(work.path(), QFile::permissions(work.path()) | QFile::ReadOther | QFile::ExeOther)) {
        return QString();
    }
    const QString folder = work.filePath(name);
    if (!QDir().mkpath(folder)
        || QProcess::execute(QStringLiteral("bash"), { qEnvironmentVariable("SKYLOOM_AS_TEST_USER"), QStringLiteral("--setup") }) != 0
        || QProcess::execute(QStringLiteral("chown"), { QStringLiteral("skyloom-test:skyloom-test"), folder }) != 0) {
        return QString();
    }
    return folder;
}

// Writes a file into a folder the driver shares with the program, readable by the test
// user; whole or not at all (written beside it, then renamed): the program may be looking
// for it. False when it could not be written.
inline bool writeForTestUser(const QDir& folder, const QString& name, const QByteArray& contents)
{
    QFile file(folder.filePath(name + QStringLiteral(".part")));
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        return false;
    }
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)
           && QFile::rename(file.fileName(), folder.filePath(name));
}

// A run of the program beside the PX4 kit: its pictures folder and its own home, both the
// test user's, named in the program's environment; false when they could not be made.
inline bool prepareKitRun(const QTemporaryDir& work, QString* pictures, QProcessEnvironment* env)
{
    *pictures = testUserFolder(work, QStringLiteral("pictures"));
    const QString home = testUserFolder(work, QStringLiteral("home"));
    if (pictures->isEmpty() || home.isEmpty()) {
        return false;
    }
    *env = QProcessEnvironment::systemEnvironment();
    env->insert(QStringLiteral("SKYLOOM_KIT_PLAN_DIR"), *pictures);
    env->insert(QStringLiteral("SKYLOOM_IN_PROCESS_HOME"), home);
    return true;
}

// Names the kit vehicle's system id to the program, in its pictures folder.
inline bool nameKitSystemId(const QString& pictures, int systemId)
{
    return writeForTestUser(QDir(pictures), QStringLiteral("kitSystemId"), QByteArray::number(systemId));
}

// The arguments that start the in-process program as the test user: straight away, or
// on an X server of its own (map views need OpenGL) that only the test's network
// namespace reaches and that takes local clients without an authority file, as the
// test user cannot read root's. The arguments go to the program (a test function's
// name runs that one alone).
inline void startAsTestUser(QProcess& program, QProcessEnvironment env, const QString& xScreen = QString(),
                            const QStringList& arguments = QStringList())
{
    const QStringList asUser = QStringList { qEnvironmentVariable("SKYLOOM_RUN_AS_TEST_USER"), qEnvironmentVariable("SKYLOOM_IN_PROCESS_TEST") }
                               + arguments;
    if (xScreen.isEmpty()) {
        program.setProcessEnvironment(env);
        program.start(QStringLiteral("bash"), asUser);
        return;
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral("xvfb-run"),
                  QStringList { QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-ac -nolisten tcp -screen 0 %1x24").arg(xScreen),
                                QStringLiteral("env"), QStringLiteral("-u"), QStringLiteral("XAUTHORITY"), QStringLiteral("bash") }
                      + asUser);
}

// Waits for the program with this thread's event loop running (loopback services of
// the driver answer on it); kills it when it does not end in time.
inline bool waitForEnd(QProcess& program, int timeoutMs)
{
    const bool finished = QTest::qWaitFor([&]() { return program.state() == QProcess::NotRunning; }, timeoutMs);
    if (!finished) {
        program.kill();
        program.waitForFinished(5000);
    }
    return finished;
}

// Copies the pictures in `folder` that match `pattern` to the screenshots folder.
inline void keepPictures(const QString& folder, const QString& pattern)
{
    QDir().mkpath(QStringLiteral(SKYLOOM_SCREENSHOT_DIR));
    for (const QString& picture : QDir(folder).entryList({ pattern })) {
        QFile::remove(QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/") + picture);
        QFile::copy(QDir(folder).filePath(picture), QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/") + picture);
    }
}

// The end of a log file, for a failed run.
inline void showLogEnd(const QString& path, const char* what)
{
    QFile log(path);
    if (log.open(QIODevice::ReadOnly)) {
        qInfo().noquote() << what << "\n" << QString::fromLocal8Bit(log.readAll().right(3000));
    }
}

// Waits for the program to end (killing it after timeoutMs), keeps its pictures whatever the
// outcome, and shows the end of the autopilot's log when it failed. Empty when it ended
// normally with exit code 0, else how it ended.
inline QString endOfRun(QProcess& program, int timeoutMs, const QString& pictures, const QString& pattern,
                        const QString& autopilotLog)
{
    const bool finished = waitForEnd(program, timeoutMs);
    keepPictures(pictures, pattern);
    if (!finished) {
        return QStringLiteral("the program did not end");
    }
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) {
        showLogEnd(autopilotLog, "The autopilot's log ends:");
        return program.exitStatus() != QProcess::NormalExit ? QStringLiteral("the program crashed")
                                                             : QStringLiteral("the program ended with exit code %1").arg(program.exitCode());
    }
    return QString();
}

} // namespace InProcessDriver
