// Starts the PX4 autopilot kit and then the in-process program (AppInProcessTest,
// KitSetupTest.cpp) as the unprivileged test user, both in one network namespace of their
// own, and lets the operator's side of the program set the kit's vehicle up in normal and
// in advanced mode. The program's pictures of its screens go to the build tree's
// screenshots folder, whatever the outcome.

#include "Px4Kit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class KitSetupDriver : public QObject
{
    Q_OBJECT

private slots:
    void setup();
};

void KitSetupDriver::setup()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(QFile::setPermissions(work.path(), QFile::permissions(work.path()) | QFile::ReadOther | QFile::ExeOther));
    // The program's pictures, written as the test user.
    const QString out = work.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(QProcess::execute(QStringLiteral("bash"), { qEnvironmentVariable("SKYLOOM_AS_TEST_USER"), QStringLiteral("--setup") }) == 0);
    QVERIFY(QProcess::execute(QStringLiteral("chown"), { QStringLiteral("skyloom-test:skyloom-test"), out }) == 0);

    Px4Kit kit(work.filePath(QStringLiteral("kit")));
    QString error;
    QVERIFY2(kit.start(&error), qPrintable(error));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SKYLOOM_KIT_SETUP_SYSTEM_ID"), QString::number(kit.systemId()));
    env.insert(QStringLiteral("SKYLOOM_KIT_SETUP_DIR"), out);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral("bash"), { qEnvironmentVariable("SKYLOOM_RUN_AS_TEST_USER"), qEnvironmentVariable("SKYLOOM_IN_PROCESS_TEST") });
    QVERIFY(program.waitForStarted(10000));
    const bool finished = program.waitForFinished(260000);
    if (!finished) {
        program.kill();
        program.waitForFinished(5000);
    }

    QDir().mkpath(QStringLiteral(SKYLOOM_SCREENSHOT_DIR));
    for (const QString& picture : QDir(out).entryList({ QStringLiteral("kitSetup_*.png") })) {
        QFile::remove(QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/") + picture);
        QFile::copy(QDir(out).filePath(picture), QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/") + picture);
    }
    QVERIFY2(finished, "the program's setup did not end");
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) {
        QFile log(kit.logPath());
        if (log.open(QIODevice::ReadOnly)) {
            qInfo().noquote() << "The autopilot's log ends:\n" << QString::fromLocal8Bit(log.readAll().right(3000));
        }
    }
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    kit.stop();
}

QTEST_GUILESS_MAIN(KitSetupDriver)
#include "KitSetupDriver.moc"
