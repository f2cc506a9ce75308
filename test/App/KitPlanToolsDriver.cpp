// Starts the PX4 autopilot kit and the in-process program (AppInProcessTest,
// KitPlanTest.cpp) as the unprivileged test user on an X server of its own, all in one
// network namespace, for the plan view's work against the kit's vehicles.
// landTool (landToolLandingTaken), the kit as a plane and as a quad: a plan of a take-off,
// two waypoints and the Land tool's landing is taken by PX4; afterwards PX4's own verdict
// on the mission it holds, read through its shell, is that it is valid.
// vehicleReplaced (editedPlanKeptWhenTheVehicleIsReplaced): an edited plan, not uploaded,
// while the kit is started again as another vehicle on the same instance (the same system
// id and ports: to the program, the same sender), at once or once the program has lost the
// first vehicle.

#include "KitProgramRun.h"

#include <QRegularExpression>

class KitPlanToolsDriver : public QObject
{
    Q_OBJECT

private slots:
    void landTool_data();
    void landTool();
    void vehicleReplaced_data();
    void vehicleReplaced();
};

void KitPlanToolsDriver::landTool_data()
{
    QTest::addColumn<QString>("model");
    QTest::newRow("plane") << "sihsim_airplane";
    QTest::newRow("quad") << "sihsim_quadx";
}

void KitPlanToolsDriver::landTool()
{
    QFETCH(QString, model);
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {
        QSKIP("xvfb-run is needed (scripts/deps.sh installs it)");
    }
    PX4KIT_IN_OWN_NAMESPACE(400000);

    KitProgramRun::Run run;
    QString error;
    QVERIFY2(run.start(model, &error), qPrintable(error));
    Px4Kit& kit = run.kit;
    QProcessEnvironment& env = run.env;
    const QString& pictures = run.pictures;
    const QString failed = KitProgramRun::runProgram(env, QStringLiteral("landToolLandingTaken"), pictures, kit, 270000);
    QVERIFY2(failed.isEmpty(), qPrintable(QStringLiteral("the Land tool's plan: ") + failed));
    // PX4's own verdict on the mission it holds.
    const QString result = kit.command(QStringLiteral("listener"), { QStringLiteral("mission_result"), QStringLiteral("-n"), QStringLiteral("1") });
    QVERIFY2(QRegularExpression(QStringLiteral("^\\s*valid: True\\b"), QRegularExpression::MultilineOption).match(result).hasMatch(),
             qPrintable(result));
    kit.stop();
}

void KitPlanToolsDriver::vehicleReplaced_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("replacementKind");   // as the program's test names it
    // The new vehicle comes once the program has lost the first one, not at once.
    QTest::addColumn<bool>("afterLoss");

    QTest::newRow("quad replaced by the tailsitter once lost") << "sihsim_quadx" << "sihsim_xvert" << "vtol" << true;
    QTest::newRow("tailsitter replaced by the plane at once") << "sihsim_xvert" << "sihsim_airplane" << "fixedWing" << false;
}

void KitPlanToolsDriver::vehicleReplaced()
{
    QFETCH(QString, model);
    QFETCH(QString, replacement);
    QFETCH(QString, replacementKind);
    QFETCH(bool, afterLoss);
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {
        QSKIP("xvfb-run is needed (scripts/deps.sh installs it)");
    }
    PX4KIT_IN_OWN_NAMESPACE(480000);

    KitProgramRun::Run run;
    QString error;
    QVERIFY2(run.start(model, &error), qPrintable(error));
    Px4Kit& kit = run.kit;
    QProcessEnvironment& env = run.env;
    const QString& pictures = run.pictures;
    env.insert(QStringLiteral("SKYLOOM_KIT_REPLACEMENT_KIND"), replacementKind);
    QProcess program;
    QVERIFY(KitProgramRun::startProgram(program, env, QStringLiteral("editedPlanKeptWhenTheVehicleIsReplaced")));
    // Once the plan is edited, the kit becomes the other vehicle.
    const QDir folder(pictures);
    const bool edited = QTest::qWaitFor([&]() { return folder.exists(QStringLiteral("planEdited")) || program.state() == QProcess::NotRunning; },
                                        200000);
    bool lost = !afterLoss;
    if (edited && program.state() == QProcess::Running) {
        // The program says when it has lost the vehicle (the file "vehicleLost").
        const auto untilLost = [&]() {
            lost = lost || QTest::qWaitFor([&]() { return folder.exists(QStringLiteral("vehicleLost")) || program.state() == QProcess::NotRunning; },
                                           60000);
        };
        QVERIFY2(kit.restartAs(&error, replacement, untilLost), qPrintable(error));
    }
    const QString failed = InProcessDriver::endOfRun(program, 270000, pictures, QStringLiteral("kitPlan_*.png"), kit.logPath());
    QVERIFY2(failed.isEmpty(), qPrintable(QStringLiteral("the plan when the vehicle was replaced: ") + failed));
    QVERIFY2(edited, "the plan was not edited in time");
    QVERIFY2(lost, "the program did not lose the vehicle in time");
    kit.stop();
}

QTEST_GUILESS_MAIN(KitPlanToolsDriver)
#include "KitPlanToolsDriver.moc"
