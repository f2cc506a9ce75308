// Starts the PX4 autopilot kit's quad and then the in-process program (AppInProcessTest,
// KitQuickMenuTest.cpp) as the unprivileged test user, both in one network namespace of
// their own, and lets the operator's side of the program go through the quick vehicle
// menu and the UAVCAN setup page of the kit's quad, and through the quick menu of its
// airplane. The program's pictures of its screens
// go to the build tree's screenshots folder, whatever the outcome.

#include "InProcessDriver.h"
#include "Px4Kit.h"


class KitQuickMenuDriver : public QObject
{
    Q_OBJECT

private slots:
    void quickMenu_data();
    void quickMenu();
};

void KitQuickMenuDriver::quickMenu_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("functions");
    QTest::newRow("quad") << QStringLiteral("sihsim_quadx")
                          << QStringList { QStringLiteral("sensorsPage"), QStringLiteral("systemHealthPage"),
                                                 QStringLiteral("safetyAndFlightConfig"), QStringLiteral("uavCanPage") };
    QTest::newRow("airplane") << QStringLiteral("sihsim_airplane") << QStringList { QStringLiteral("airplanePages") };
}

void KitQuickMenuDriver::quickMenu()
{
    PX4KIT_IN_OWN_NAMESPACE(600000);
    QFETCH(QString, model);
    QFETCH(QStringList, functions);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    // The program's pictures, written as the test user.
    const QString out = InProcessDriver::testUserFolder(work, QStringLiteral("out"));
    QVERIFY(!out.isEmpty());

    Px4Kit kit(work.filePath(QStringLiteral("kit")));
    QString error;
    QVERIFY2(kit.start(&error, model), qPrintable(error));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SKYLOOM_KIT_QUICK_MENU_SYSTEM_ID"), QString::number(kit.systemId()));
    env.insert(QStringLiteral("SKYLOOM_KIT_QUICK_MENU_DIR"), out);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    InProcessDriver::startAsTestUser(program, env, QString(), functions);
    QVERIFY(program.waitForStarted(10000));
    const QString failed = InProcessDriver::endOfRun(program, 260000, out, QStringLiteral("kitQuickMenu_*.png"), kit.logPath());
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    kit.stop();
}

QTEST_GUILESS_MAIN(KitQuickMenuDriver)
#include "KitQuickMenuDriver.moc"
