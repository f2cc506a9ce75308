// Starts the PX4 autopilot kit and then the in-process program (AppInProcessTest,
// KitSetupTest.cpp) as the unprivileged test user, both in one network namespace of their
// own, and lets the operator's side of the program set the kit's vehicle up in normal and
// in advanced mode. The program's pictures of its screens go to the build tree's
// screenshots folder, whatever the outcome.

#include "InProcessDriver.h"
#include "Px4Kit.h"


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
    // The program's pictures, written as the test user.
    const QString out = InProcessDriver::testUserFolder(work, QStringLiteral("out"));
    QVERIFY(!out.isEmpty());

    Px4Kit kit(work.filePath(QStringLiteral("kit")));
    QString error;
    QVERIFY2(kit.start(&error), qPrintable(error));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SKYLOOM_KIT_SETUP_SYSTEM_ID"), QString::number(kit.systemId()));
    env.insert(QStringLiteral("SKYLOOM_KIT_SETUP_DIR"), out);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    InProcessDriver::startAsTestUser(program, env);
    QVERIFY(program.waitForStarted(10000));
    // The pictures go to the build tree whatever the outcome.
    const QString failed = InProcessDriver::endOfRun(program, 260000, out, QStringLiteral("kitSetup_*.png"), kit.logPath());
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    kit.stop();
}

QTEST_GUILESS_MAIN(KitSetupDriver)
#include "KitSetupDriver.moc"
