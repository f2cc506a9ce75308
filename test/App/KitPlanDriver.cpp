// Starts the PX4 autopilot kit and the in-process program (AppInProcessTest,
// KitPlanTest.cpp) as the unprivileged test user on an X server of its own, all in one
// network namespace. The program runs twice with one home folder against the one
// autopilot: the first run makes a plan on its window and saves it, the second, a fresh
// start, opens it again, uploads it and flies it; the third, started beside the landed
// autopilot that still holds the mission, finds the mission's start offered with the
// reason, and closing that offer leaves the autopilot disarmed. The kit's return flies
// low and descends at once, so that the flight stays short.

#include "InProcessDriver.h"
#include "Px4Kit.h"

class KitPlanDriver : public QObject
{
    Q_OBJECT

private slots:
    void missionFlight();
};

void KitPlanDriver::missionFlight()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {
        QSKIP("xvfb-run is needed (scripts/deps.sh installs it)");
    }
    PX4KIT_IN_OWN_NAMESPACE(570000);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    // The window's pictures, written as the test user, and the program's home, kept
    // from one run to the next.
    const QString pictures = InProcessDriver::testUserFolder(work, QStringLiteral("pictures"));
    QVERIFY(!pictures.isEmpty());
    const QString home = InProcessDriver::testUserFolder(work, QStringLiteral("home"));
    QVERIFY(!home.isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SKYLOOM_KIT_PLAN_DIR"), pictures);
    env.insert(QStringLiteral("SKYLOOM_IN_PROCESS_HOME"), home);

    // The first run: the plan made and saved.
    QProcess making;
    making.setProcessChannelMode(QProcess::ForwardedChannels);
    InProcessDriver::startAsTestUser(making, env, QStringLiteral("1600x900"), { QStringLiteral("planMadeAndSaved") });
    QVERIFY(making.waitForStarted(10000));

    // The autopilot comes once the program's plan view is open; the program learns the
    // vehicle's system id from the file beside its pictures.
    const QDir folder(pictures);
    QVERIFY2(QTest::qWaitFor([&]() { return folder.exists(QStringLiteral("planViewOpen")) || making.state() == QProcess::NotRunning; }, 90000),
             "the program's plan view did not open");
    QVERIFY2(making.state() == QProcess::Running, "the program ended before its plan view was open");
    Px4Kit kit(work.filePath(QStringLiteral("kit")));
    QString error;
    QVERIFY2(kit.start(&error), qPrintable(error));
    const QList<QStringList> parameters {
        { QStringLiteral("RTL_RETURN_ALT"), QStringLiteral("10") },
        { QStringLiteral("RTL_DESCEND_ALT"), QStringLiteral("10") },
        { QStringLiteral("RTL_LAND_DELAY"), QStringLiteral("0") },
    };
    for (const QStringList& parameter : parameters) {
        const QString refused = kit.setParameter(parameter.at(0), parameter.at(1));
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
    }
    QVERIFY(InProcessDriver::writeForTestUser(folder, QStringLiteral("kitSystemId"), QByteArray::number(kit.systemId())));
    // The pictures go to the build tree whatever the outcome.
    const QString madeFailed = InProcessDriver::endOfRun(making, 180000, pictures, QStringLiteral("kitPlan_*.png"), kit.logPath());
    QVERIFY2(madeFailed.isEmpty(), qPrintable(QStringLiteral("making the plan: ") + madeFailed));

    // The second run, a fresh start of the program with the autopilot still up: the
    // saved plan opened, uploaded and flown.
    QProcess flying;
    flying.setProcessChannelMode(QProcess::ForwardedChannels);
    InProcessDriver::startAsTestUser(flying, env, QStringLiteral("1600x900"), { QStringLiteral("savedPlanReopenedAndFlown") });
    QVERIFY(flying.waitForStarted(10000));
    const QString flownFailed = InProcessDriver::endOfRun(flying, 240000, pictures, QStringLiteral("kitPlan_*.png"), kit.logPath());
    QVERIFY2(flownFailed.isEmpty(), qPrintable(QStringLiteral("flying the saved plan: ") + flownFailed));

    // The third run, the station started again beside the landed autopilot.
    QProcess restarted;
    restarted.setProcessChannelMode(QProcess::ForwardedChannels);
    InProcessDriver::startAsTestUser(restarted, env, QStringLiteral("1600x900"), { QStringLiteral("missionOfferedAfterRestart") });
    QVERIFY(restarted.waitForStarted(10000));
    const QString offerFailed = InProcessDriver::endOfRun(restarted, 150000, pictures, QStringLiteral("kitPlan_*.png"), kit.logPath());
    QVERIFY2(offerFailed.isEmpty(), qPrintable(QStringLiteral("the offer after the restart: ") + offerFailed));
    // PX4's own state: still disarmed (arming state 1, standby).
    const QString status = kit.command(QStringLiteral("listener"), { QStringLiteral("vehicle_status"), QStringLiteral("-n"), QStringLiteral("1") });
    QVERIFY2(QRegularExpression(QStringLiteral("^\\s*arming_state: 1\\b"), QRegularExpression::MultilineOption).match(status).hasMatch(),
             qPrintable(status));
    kit.stop();
}

QTEST_GUILESS_MAIN(KitPlanDriver)
#include "KitPlanDriver.moc"
