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

#include "InProcessDriver.h"
#include "Px4Kit.h"

#include <QRegularExpression>

#include <functional>

class KitPlanePlanDriver : public QObject
{
    Q_OBJECT

private slots:
    void planePlanRefused();
    void planeWithoutLandingKept();
    void quadFenceRefusal();
    void vtolMissionStarted();
    void landTool_data();
    void landTool();
    void vehicleReplaced_data();
    void vehicleReplaced();

private:
    // The folders and the program's environment for a run; false when they could not be made.
    bool _prepare(const QTemporaryDir& work, QString* pictures, QProcessEnvironment* env);
    // Names the kit vehicle's system id to the program, in the pictures folder.
    static void _nameSystemId(const QString& pictures, int systemId);
    // The kit flying as that model (a plane unless said) and the program running that
    // function of KitPlanTest; afterwards, when given, checks of the kit's own state.
    void _run(const QString& testFunction, const QString& model = QStringLiteral("sihsim_airplane"),
              const std::function<void(Px4Kit&)>& afterwards = nullptr);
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

void KitPlanePlanDriver::landTool_data()
{
    QTest::addColumn<QString>("model");
    QTest::newRow("plane") << "sihsim_airplane";
    QTest::newRow("quad") << "sihsim_quadx";
}

void KitPlanePlanDriver::landTool()
{
    QFETCH(QString, model);
    _run(QStringLiteral("landToolLandingTaken"), model, [](Px4Kit& kit) {
        // PX4's own verdict on the mission it holds.
        const QString result = kit.command(QStringLiteral("listener"), { QStringLiteral("mission_result"), QStringLiteral("-n"), QStringLiteral("1") });
        QVERIFY2(QRegularExpression(QStringLiteral("^\\s*valid: True\\b"), QRegularExpression::MultilineOption).match(result).hasMatch(),
                 qPrintable(result));
    });
}

void KitPlanePlanDriver::vehicleReplaced_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("replacementKind");   // as the program's test names it
    // The new vehicle comes once the program has lost the first one, not at once.
    QTest::addColumn<bool>("afterLoss");

    QTest::newRow("quad replaced by the tailsitter once lost") << "sihsim_quadx" << "sihsim_xvert" << "vtol" << true;
    QTest::newRow("tailsitter replaced by the plane at once") << "sihsim_xvert" << "sihsim_airplane" << "fixedWing" << false;
}

void KitPlanePlanDriver::vehicleReplaced()
{
    QFETCH(QString, model);
    QFETCH(QString, replacement);
    QFETCH(QString, replacementKind);
    QFETCH(bool, afterLoss);
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {
        QSKIP("xvfb-run is needed (scripts/deps.sh installs it)");
    }
    PX4KIT_IN_OWN_NAMESPACE(480000);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    QString pictures;
    QProcessEnvironment env;
    QVERIFY(_prepare(work, &pictures, &env));
    env.insert(QStringLiteral("SKYLOOM_KIT_REPLACEMENT_KIND"), replacementKind);

    Px4Kit kit(work.filePath(QStringLiteral("kit")));
    QString error;
    QVERIFY2(kit.start(&error, model), qPrintable(error));
    _nameSystemId(pictures, kit.systemId());
    if (QTest::currentTestFailed()) {
        return;
    }

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    InProcessDriver::startAsTestUser(program, env, QStringLiteral("1600x900"), { QStringLiteral("editedPlanKeptWhenTheVehicleIsReplaced") });
    QVERIFY(program.waitForStarted(10000));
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

bool KitPlanePlanDriver::_prepare(const QTemporaryDir& work, QString* pictures, QProcessEnvironment* env)
{
    *pictures = InProcessDriver::testUserFolder(work, QStringLiteral("pictures"));
    const QString home = InProcessDriver::testUserFolder(work, QStringLiteral("home"));
    if (pictures->isEmpty() || home.isEmpty()) {
        return false;
    }
    *env = QProcessEnvironment::systemEnvironment();
    env->insert(QStringLiteral("SKYLOOM_KIT_PLAN_DIR"), *pictures);
    env->insert(QStringLiteral("SKYLOOM_IN_PROCESS_HOME"), home);
    return true;
}

void KitPlanePlanDriver::_nameSystemId(const QString& pictures, int systemId)
{
    QFile file(QDir(pictures).filePath(QStringLiteral("kitSystemId")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::number(systemId));
    file.close();
    QVERIFY(QFile::setPermissions(file.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
}

void KitPlanePlanDriver::_run(const QString& testFunction, const QString& model, const std::function<void(Px4Kit&)>& afterwards)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {
        QSKIP("xvfb-run is needed (scripts/deps.sh installs it)");
    }
    PX4KIT_IN_OWN_NAMESPACE(480000);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    QString pictures;
    QProcessEnvironment env;
    QVERIFY(_prepare(work, &pictures, &env));

    Px4Kit kit(work.filePath(QStringLiteral("kit")));
    QString error;
    QVERIFY2(kit.start(&error, model), qPrintable(error));
    // The plane's own landing slope, as PX4 has it by default.
    if (model == QLatin1String("sihsim_airplane")) {
        int exitCode = -1;
        const QString answer = kit.command(QStringLiteral("param"), { QStringLiteral("set"), QStringLiteral("FW_LND_ANG"), QStringLiteral("5") },
                                           10000, &exitCode);
        QVERIFY2(exitCode == 0, qPrintable(answer));
    }
    _nameSystemId(pictures, kit.systemId());
    if (QTest::currentTestFailed()) {
        return;
    }

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    InProcessDriver::startAsTestUser(program, env, QStringLiteral("1600x900"), { testFunction });
    QVERIFY(program.waitForStarted(10000));
    const QString failed = InProcessDriver::endOfRun(program, 270000, pictures, QStringLiteral("kitPlan_*.png"), kit.logPath());
    QVERIFY2(failed.isEmpty(), qPrintable(QStringLiteral("the plane's plan: ") + failed));
    if (afterwards) {
        afterwards(kit);
        kit.stop();
        return;
    }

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
    QProcess terminating;
    terminating.setProcessChannelMode(QProcess::ForwardedChannels);
    InProcessDriver::startAsTestUser(terminating, env, QStringLiteral("1600x900"), { QStringLiteral("planeOffersNothingOnceTerminated") });
    QVERIFY(terminating.waitForStarted(10000));
    const QString terminatedFailed = InProcessDriver::endOfRun(terminating, 150000, pictures, QStringLiteral("kitPlan_*.png"), kit.logPath());
    QVERIFY2(terminatedFailed.isEmpty(), qPrintable(QStringLiteral("the plane terminated: ") + terminatedFailed));
    // PX4's own state, as the program last showed it: disarmed (arming state 1).
    const QString status = kit.command(QStringLiteral("listener"), { QStringLiteral("vehicle_status"), QStringLiteral("-n"), QStringLiteral("1") });
    QVERIFY2(QRegularExpression(QStringLiteral("^\\s*arming_state: 1\\b"), QRegularExpression::MultilineOption).match(status).hasMatch(),
             qPrintable(status));
    kit.stop();
}

QTEST_GUILESS_MAIN(KitPlanePlanDriver)
#include "KitPlanePlanDriver.moc"
