// Starts the PX4 autopilot kit as a plane and the in-process program (AppInProcessTest,
// KitPlanTest.cpp) as the unprivileged test user on an X server of its own, all in one
// network namespace.
// planePlanRefused (planePlanRefusedByTheVehicle): the plane lands on its own landing
// slope of 5 degrees (FW_LND_ANG), shallower than the 6 degrees a new fixed-wing landing
// pattern takes: the program says so before the upload, and the plane, which takes the
// plan and then refuses it, is not shown in step with it.
// quadFenceRefusal (quadFenceRefusalNotOffered), the kit flying as a quad: a mission with a
// waypoint outside an inclusion fence round home is taken and then refused by PX4; the
// fly view does not offer its start.
// planeWithoutLandingKept (planePlanWithoutLandingKept): the plane takes a plan of a
// take-off and three waypoints and refuses it for want of a landing; the plan stays in the
// plan view, marked refused in the plane's words, and no other station is blamed.
// then, in planePlanRefused (planeOffersNothingOnceTerminated): started again beside the plane, the
// program is offered the plane's take-off, has the plane armed and its flight terminated,
// and is then offered nothing that needs flight; PX4's own state, read through its shell,
// is then disarmed.
// vtolMissionStarted (vtolMissionPlannedAndStarted), the kit flying as a tailsitter: a plan
// of a VTOL take-off, three waypoints and the Land tool's landing, above home, is taken by
// PX4 without a refusal, offered in the fly view and started there; PX4 runs it.

#include "KitProgramRun.h"

#include <QRegularExpression>

class KitPlanePlanDriver : public QObject
{
    Q_OBJECT

private slots:
    void planePlanRefused();
    void planeWithoutLandingKept();
    void quadFenceRefusal();
    void vtolMissionStarted();

private:
    // The kit flying as that model (a plane unless said) and the program running that
    // function of KitPlanTest.
    void _run(const QString& testFunction, const QString& model = QStringLiteral("sihsim_airplane"));
};

void KitPlanePlanDriver::planePlanRefused()
{
    _run(QStringLiteral("planePlanRefusedByTheVehicle"));
}

void KitPlanePlanDriver::planeWithoutLandingKept()
{
    _run(QStringLiteral("planePlanWithoutLandingKept"));
}

void KitPlanePlanDriver::quadFenceRefusal()
{
    _run(QStringLiteral("quadFenceRefusalNotOffered"), QStringLiteral("sihsim_quadx"));
}

void KitPlanePlanDriver::vtolMissionStarted()
{
    _run(QStringLiteral("vtolMissionPlannedAndStarted"), QStringLiteral("sihsim_xvert"));
}

void KitPlanePlanDriver::_run(const QString& testFunction, const QString& model)
{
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
    // The plane's own landing slope, as PX4 has it by default.
    if (model == QLatin1String("sihsim_airplane")) {
        const QString refused = kit.setParameter(QStringLiteral("FW_LND_ANG"), QStringLiteral("5"));
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
    }

    const QString failed = KitProgramRun::runProgram(env, testFunction, pictures, kit, 270000);
    QVERIFY2(failed.isEmpty(), qPrintable(QStringLiteral("the plane's plan: ") + failed));

    // The tailsitter started its mission, in PX4's own words: armed by the mission's start,
    // the mission executed.
    if (testFunction == QLatin1String("vtolMissionPlannedAndStarted")) {
        QFile log(kit.logPath());
        QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(kit.logPath()));
        const QString said = QString::fromUtf8(log.readAll());
        QVERIFY2(said.contains(QLatin1String("Armed by mission start")) && said.contains(QLatin1String("Executing Mission")),
                 qPrintable(said.right(2000)));
        kit.stop();
        return;
    }
    // After the refused plan, started again beside the plane: its bar before and after
    // its flight is terminated.
    if (testFunction != QLatin1String("planePlanRefusedByTheVehicle")) {
        kit.stop();
        return;
    }
    const QString terminatedFailed = KitProgramRun::runProgram(env, QStringLiteral("planeOffersNothingOnceTerminated"), pictures, kit, 150000);
    QVERIFY2(terminatedFailed.isEmpty(), qPrintable(QStringLiteral("the plane terminated: ") + terminatedFailed));
    // PX4's own state, as the program last showed it: disarmed (arming state 1).
    const QString status = kit.command(QStringLiteral("listener"), { QStringLiteral("vehicle_status"), QStringLiteral("-n"), QStringLiteral("1") });
    QVERIFY2(QRegularExpression(QStringLiteral("^\\s*arming_state: 1\\b"), QRegularExpression::MultilineOption).match(status).hasMatch(),
             qPrintable(status));
    kit.stop();
}

QTEST_GUILESS_MAIN(KitPlanePlanDriver)
#include "KitPlanePlanDriver.moc"
