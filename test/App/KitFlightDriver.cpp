// Starts the PX4 autopilot kit and then the in-process program (AppInProcessTest) as
// the unprivileged test user, both in one network namespace of their own, and lets the
// program fly the kit from its window (KitFlightTest.cpp). The program refuses root and
// the kit's per-instance files in /tmp belong to root, hence the two users.

#include "InProcessDriver.h"
#include "Px4Kit.h"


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
    // The window's pictures, written as the test user.
    const QString pictures = InProcessDriver::testUserFolder(work, QStringLiteral("pictures"));
    QVERIFY(!pictures.isEmpty());
    // The autopilot's events file, for the program's vehicle; readable by the test user.
    const QString events = work.filePath(QStringLiteral("all_events.json"));
    QProcess xz;
    xz.setStandardOutputFile(events);
    xz.start(QStringLiteral("xz"), { QStringLiteral("-dc"), Px4Kit::location() + QStringLiteral("/etc/extras/all_events.json.xz") });
    QVERIFY(xz.waitForFinished(10000) && xz.exitCode() == 0);
    QVERIFY(QFile::setPermissions(events, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

    Px4Kit kit(work.filePath(QStringLiteral("kit")));
    QString error;
    QVERIFY2(kit.start(&error), qPrintable(error));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SKYLOOM_KIT_SYSTEM_ID"), QString::number(kit.systemId()));
    env.insert(QStringLiteral("SKYLOOM_KIT_EVENTS"), events);
    env.insert(QStringLiteral("SKYLOOM_KIT_PICTURE_DIR"), pictures);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    InProcessDriver::startAsTestUser(program, env);
    QVERIFY(program.waitForStarted(10000));
    // The pictures go to the build tree whatever the outcome.
    const QString failed = InProcessDriver::endOfRun(program, 360000, pictures, QStringLiteral("kitFlight_*.png"), kit.logPath());
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

QTEST_GUILESS_MAIN(KitFlightDriver)
#include "KitFlightDriver.moc"
