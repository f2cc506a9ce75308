// Starts the PX4 autopilot kit and then the in-process program (AppInProcessTest) as
// the unprivileged test user, both in one network namespace of their own, and lets the
// program fly the kit from its window (KitFlightTest.cpp). The program refuses root and
// the kit's per-instance files in /tmp belong to root, hence the two users.

#include "Px4Kit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class KitFlightDriver : public QObject
{
    Q_OBJECT

private slots:
    void flight();
};

void KitFlightDriver::flight()
{
    PX4KIT_IN_OWN_NAMESPACE(400000);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    // The autopilot's events file, for the program's vehicle; readable by the test user.
    QVERIFY(QFile::setPermissions(work.path(), QFile::permissions(work.path()) | QFile::ReadOther | QFile::ExeOther));
    const QString events = work.filePath(QStringLiteral("all_events.json"));
    QProcess xz;
    xz.setStandardOutputFile(events);
    xz.start(QStringLiteral("xz"), { QStringLiteral("-dc"), Px4Kit::location() + QStringLiteral("/etc/extras/all_events.json.xz") });
    QVERIFY(xz.waitForFinished(10000) && xz.exitCode() == 0);
    QVERIFY(QFile::setPermissions(events, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    // The window's pictures, written as the test user.
    const QString pictures = work.filePath(QStringLiteral("pictures"));
    QVERIFY(QDir().mkpath(pictures));
    QVERIFY(QProcess::execute(QStringLiteral("bash"), { qEnvironmentVariable("SKYLOOM_AS_TEST_USER"), QStringLiteral("--setup") }) == 0);
    QVERIFY(QProcess::execute(QStringLiteral("chown"), { QStringLiteral("skyloom-test:skyloom-test"), pictures }) == 0);

    Px4Kit kit(work.filePath(QStringLiteral("kit")));
    QString error;
    QVERIFY2(kit.start(&error), qPrintable(error));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SKYLOOM_KIT_SYSTEM_ID"), QString::number(kit.systemId()));
    env.insert(QStringLiteral("SKYLOOM_KIT_EVENTS"), events);
    env.insert(QStringLiteral("SKYLOOM_KIT_PICTURE_DIR"), pictures);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral("bash"), { qEnvironmentVariable("SKYLOOM_RUN_AS_TEST_USER"), qEnvironmentVariable("SKYLOOM_IN_PROCESS_TEST") });
    QVERIFY(program.waitForStarted(10000));
    const bool finished = program.waitForFinished(360000);
    if (!finished) {
        program.kill();
        program.waitForFinished(5000);
    }
    // The pictures go to the build tree whatever the outcome.
    QDir().mkpath(QStringLiteral(SKYLOOM_SCREENSHOT_DIR));
    for (const QString& picture : QDir(pictures).entryList({ QStringLiteral("kitFlight_*.png") })) {
        QFile::remove(QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/") + picture);
        QFile::copy(QDir(pictures).filePath(picture), QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/") + picture);
    }
    QVERIFY2(finished, "the program's flight did not end");
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) {
        QFile log(kit.logPath());
        if (log.open(QIODevice::ReadOnly)) {
            qInfo().noquote() << "The autopilot's log ends:\n" << QString::fromLocal8Bit(log.readAll().right(3000));
        }
    }
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(KitFlightDriver)
#include "KitFlightDriver.moc"
