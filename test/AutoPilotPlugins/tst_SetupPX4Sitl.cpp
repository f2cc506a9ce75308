#include "SetupTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>

#include "PageItems.h"
#include "Px4Kit.h"

#include "Actuators.h"
#include "CustomAutoPilotPlugin.h"
#include "CustomFirmwarePlugin.h"
#include "GeometryImage.h"
#include "QmlObjectListModel.h"
#include "SensorsComponentController.h"

// The vehicle setup against the PX4 autopilot kit (../shared/px4-sitl): the setup
// pages this build derives from PX4's parameters, with their completion states, in
// the basic and the advanced interface; a gyroscope calibration followed through
// PX4's "[cal] " texts to its end; an accelerometer calibration started and then
// cancelled. Runs itself again in a network namespace of its own (UDP 14550); skips
// without the kit or a namespace.
// The station's link on UDP 14550, where the autopilot sends.
static bool listenOnGroundStationPort(VehicleFixture& f)
{
    return f.listenForAutopilot() != nullptr;
}

class SetupPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void setupPagesAndSensorCalibration();
    void actuatorsFromTheAutopilotsMetadata_data();
    void actuatorsFromTheAutopilotsMetadata();

private:
    QTemporaryDir _work;
};

void SetupPX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
}

void SetupPX4SitlTest::setupPagesAndSensorCalibration()
{
    PX4KIT_IN_OWN_NAMESPACE(480000);

    VehicleFixture f;
    SetupTestHost host;
    host.advancedUI = true;
    QVERIFY(listenOnGroundStationPort(f));

    Px4Kit kit(_work.path());
    QString error;
    QVERIFY2(kit.start(&error), qPrintable(error));
    Vehicle* vehicle = f.waitForVehicle(kit.systemId(), 15000);
    QVERIFY(vehicle);
    WAIT_UNTIL(vehicle->parameterManager()->parametersReady(), 90000);
    QVERIFY(vehicle->parameterManager()->parametersReady());
    WAIT_UNTIL(f.manager.activeVehicle() == vehicle, 5000);

    // ---- the pages from PX4's parameters ----
    auto* plugin = qobject_cast<CustomAutoPilotPlugin*>(vehicle->autopilotPlugin());
    QVERIFY(plugin);
    auto has = [vehicle](const char* name) { return vehicle->parameterManager()->parameterExists(-1, QString::fromLatin1(name)); };
    QStringList expected = { "Firmware", "Flight Modes" };
    QVERIFY2(!has("BAT_V_DIV"), "PX4 1.15 has no BAT_V_DIV, so no power page");
    expected << "UAVCAN" << (vehicle->actuators() && vehicle->actuators()->showUi() ? "Actuators" : "Motors");
    if (has("SYS_VEHICLE_RESP") && !has("QUVO_INPUT_TYPE")) {
        expected << "Flight Behavior";
    }
    if (has("TRIG_MODE")) {
        expected << "Camera";
    }
    const QStringList pages = componentNames(plugin);
    QStringList states;
    for (const QVariant& e : plugin->vehicleComponents()) {
        auto* component = qobject_cast<VehicleComponent*>(e.value<QObject*>());
        states << QStringLiteral("%1: %2").arg(component->name(), component->setupComplete() ? "complete" : "needs setup");
    }
    qInfo() << "Setup pages of the PX4 quadrotor:" << states;
    QCOMPARE(pages, expected);
    // PX4 1.15 has none of the custom RC input parameters: the flight-mode page follows
    // its missing-parameter path (a mode channel decides).
    auto* modes = qobject_cast<VehicleComponent*>(plugin->vehicleComponents().at(1).value<QObject*>());
    const bool modeChannel = has("RC_MAP_FLTMODE") && vehicle->parameterManager()->getParameter(-1, "RC_MAP_FLTMODE")->rawValue().toInt() != 0;
    QCOMPARE(modes->setupComplete(), has("RC_MAP_FLTM_BTN") && vehicle->parameterManager()->getParameter(-1, "RC_MAP_FLTM_BTN")->rawValue().toInt() > 0 ? true : modeChannel);

    // Basic interface: no pages, nothing to set up.
    host.setAdvancedUI(false);
    QVERIFY(componentNames(plugin).isEmpty());
    QVERIFY(plugin->setupComplete());
    host.setAdvancedUI(true);
    QCOMPARE(componentNames(plugin), expected);

    // ---- the gyroscope calibration ----
    SensorsComponentController controller;
    QCOMPARE(controller.vehicle(), vehicle);
    PageItem log, progress, help;
    QQuickItem cancel, gyro;
    controller.setProperty("statusLog", QVariant::fromValue<QQuickItem*>(&log));
    controller.setProperty("progressBar", QVariant::fromValue<QQuickItem*>(&progress));
    controller.setProperty("orientationCalAreaHelpText", QVariant::fromValue<QQuickItem*>(&help));
    controller.setProperty("cancelButton", QVariant::fromValue<QQuickItem*>(&cancel));
    controller.setProperty("gyroButton", QVariant::fromValue<QQuickItem*>(&gyro));
    QList<double> progressSeen;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, [&]() {
        if (progressSeen.isEmpty() || progressSeen.last() != progress.value) {
            progressSeen << progress.value;
        }
    });
    sampler.start(20);
    QSignalSpy reset(&controller, &SensorsComponentController::resetStatusTextArea);

    // The page's log holds every text the autopilot sent meanwhile; its calibration lines
    // are the ones that tell how the calibration went.
    auto lastCalibrationLine = [&log]() {
        for (auto line = log.lines.crbegin(); line != log.lines.crend(); ++line) {
            if (line->startsWith(QStringLiteral("[cal] "))) {
                return *line;
            }
        }
        return QString();
    };
    // The simulated gyroscopes are noisy: PX4 may find motion and fail the calibration,
    // which the page reports; on a busy machine its estimator may also refuse to start
    // one ("Preflight Fail: ..." and no calibration line), and the user asks again. A few
    // tries get one through.
    // PX4 also retries by itself while it finds motion ("motion, retrying..", a line each
    // time), so a calibration is waited for as long as such lines keep coming.
    const auto calibrationEnded = [&]() {
        return reset.count() > 0 || host.appMessages.contains("Calibration failed. Calibration log will be displayed.");
    };
    QElapsedTimer budget;
    budget.start();
    bool done = false;
    int failedForMotion = 0;
    for (int attempt = 0; attempt < 12 && !done && budget.elapsed() < 240000; attempt++) {
        log.lines.clear();
        reset.clear();
        host.appMessages.clear();
        controller.calibrateGyro();
        WAIT_UNTIL(!lastCalibrationLine().isEmpty(), 20000);
        if (lastCalibrationLine().isEmpty()) {
            qInfo() << "PX4 did not start the gyroscope calibration:" << log.lines;
            if (!f.manager.activeVehicle()) {
                // Seen on a busy machine: the simulated autopilot, still waiting for its
                // vehicle to hold still ("motion, retrying.."), stops sending altogether,
                // and the station drops the silent vehicle. PX4's doing, as above.
                qWarning() << "PX4 went silent before its gyroscope calibration started";
                QSKIP("The PX4 simulator went silent before its gyroscope calibration started; nothing is left to follow");
            }
            QTest::qWait(5000);
            continue;
        }
        QElapsedTimer quiet;
        quiet.start();
        int linesSeen = log.lines.size();
        while (!calibrationEnded() && quiet.elapsed() < 60000 && budget.elapsed() < 270000 && kit.alive()) {
            QTest::qWait(100);
            if (log.lines.size() != linesSeen) {
                linesSeen = log.lines.size();
                quiet.restart();
            }
        }
        if (!kit.alive()) {
            // Seen on a busy machine: the simulated autopilot aborts in the middle of its
            // own calibration ("pure virtual method called") and the link goes silent.
            // That is PX4's fault, not the station's; there is no calibration left to follow.
            QFile px4Log(kit.logPath());
            px4Log.open(QIODevice::ReadOnly);
            qWarning() << "PX4 exited during its gyroscope calibration:" << px4Log.readAll().right(300);
            // What PX4 reported before it went, the page followed: its calibration was
            // started and its progress went through steps.
            int between = 0;
            for (double value : progressSeen) {
                between += value > 0.0 && value < 1.0;
            }
            qInfo() << "progress the page showed before PX4 exited:" << progressSeen;
            if (between > 0) {
                QVERIFY(lastCalibrationLine().startsWith(QStringLiteral("[cal] calibration started")));
                QVERIFY(!gyro.isEnabled());
            }
            QSKIP("The PX4 simulator exited during its own gyroscope calibration; its end and the cases after it are not followed");
        }
        qInfo() << "PX4's gyroscope calibration:" << log.lines << "progress" << progressSeen;
        QVERIFY2(lastCalibrationLine().startsWith(QStringLiteral("[cal] calibration ")), qPrintable(log.lines.join('|')));
        done = reset.count() == 1;
        if (!done) {
            QVERIFY(lastCalibrationLine().startsWith(QStringLiteral("[cal] calibration failed")));
            failedForMotion += log.lines.contains(QStringLiteral("ERROR: Motion during calibration"));
            QCOMPARE(progress.value, 0.0);
            QVERIFY(gyro.isEnabled());
        }
    }
    if (!done) {
        // On a machine busy enough the simulated vehicle shakes in every calibration; each
        // failure was followed above, but there is no successful end to follow. The
        // accelerometer case below still runs.
        QVERIFY(failedForMotion > 0);
        qWarning() << "PX4 failed each gyroscope calibration for motion," << failedForMotion << "times";
    } else {
        QVERIFY(lastCalibrationLine().startsWith(QStringLiteral("[cal] calibration done:")));
        QCOMPARE(progress.value, 1.0);
        QCOMPARE(help.text, QStringLiteral("Calibration complete"));
        QVERIFY(gyro.isEnabled());
        // Progress went through steps between the start and the end.
        int between = 0;
        for (double value : progressSeen) {
            between += value > 0.0 && value < 1.0;
        }
        QVERIFY2(between > 0, qPrintable(QString::number(progressSeen.count())));
    }

    // ---- an accelerometer calibration, cancelled from the page ----
    log.lines.clear();
    reset.clear();
    // Just after a calibration PX4 may answer "temporarily rejected": the page stays as
    // it was and the user asks again.
    for (int attempt = 0; attempt < 10 && log.lines.isEmpty(); attempt++) {
        controller.calibrateAccel();
        WAIT_UNTIL(!log.lines.isEmpty(), 4000);
    }
    WAIT_UNTIL(controller.property("showOrientationCalArea").toBool(), 5000);
    QVERIFY2(controller.property("showOrientationCalArea").toBool(), qPrintable(log.lines.join('|')));
    QVERIFY(controller.property("orientationCalDownSideVisible").toBool());
    QVERIFY2(cancel.isEnabled(), qPrintable(log.lines.join('|')));
    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    controller.cancelCalibration();
    QVERIFY(controller.property("waitingForCancel").toBool());
    QVERIFY(!cancel.isEnabled());
    const auto cancelled = [&log]() { return !log.lines.isEmpty() && log.lines.last() == QLatin1String("Calibration cancelled"); };
    WAIT_UNTIL(cancelled(), 20000);
    qInfo() << "PX4's accelerometer calibration after the cancel:" << log.lines;
    // The autopilot answers the stop command at once...
    bool answered = false;
    for (const QList<QVariant>& result : std::as_const(results)) {
        answered |= result.at(2).toInt() == MAV_CMD_PREFLIGHT_CALIBRATION;
    }
    QVERIFY(answered);
    if (cancelled()) {
        // ...and ends its calibration with "calibration cancelled": the log stays, with
        // the autopilot's line and the result after it.
        QCOMPARE(reset.count(), 0);
        QVERIFY2(log.lines.count() >= 3, qPrintable(log.lines.join('|')));
        QVERIFY(log.lines.at(log.lines.count() - 2).startsWith(QStringLiteral("[cal] calibration cancelled")));
        QVERIFY(std::any_of(log.lines.cbegin(), log.lines.cend(),
                            [](const QString& line) { return line.startsWith(QStringLiteral("[cal] calibration started")); }));
        QVERIFY(!controller.property("waitingForCancel").toBool());
        QVERIFY(!controller.property("showOrientationCalArea").toBool());
        QCOMPARE(progress.value, 0.0);
        QVERIFY(!host.appMessages.contains("Calibration failed. Calibration log will be displayed."));
    } else {
        // PX4's simulated vehicle may keep its accelerometer calibration running although it
        // took the stop command: the page then keeps waiting for the autopilot's word.
        QFile px4Log(kit.logPath());
        QVERIFY(px4Log.open(QIODevice::ReadOnly));
        QVERIFY(!px4Log.readAll().contains("calibration cancelled"));
        qWarning() << "PX4 did not end its accelerometer calibration on the stop command";
        QVERIFY(controller.property("waitingForCancel").toBool());
        QVERIFY(controller.property("showOrientationCalArea").toBool());
        QVERIFY(!cancel.isEnabled());
    }
    kit.stop();
    if (!done) {
        QSKIP(qPrintable(QStringLiteral("PX4 failed each of its gyroscope calibrations for motion (%1 times) on this "
                                        "busy machine: the page followed each failure, but none ended well")
                             .arg(failedForMotion)));
    }
}

void SetupPX4SitlTest::actuatorsFromTheAutopilotsMetadata_data()
{
    QTest::addColumn<QString>("model");
    QTest::newRow("quadrotor") << QStringLiteral("sihsim_quadx");
    QTest::newRow("airplane") << QStringLiteral("sihsim_airplane");
}

// The autopilot's own actuator metadata (as its component information serves it) made
// into the actuator page: four motors in X for the quadrotor, a motor with control
// surfaces for the airplane; the quadrotor's motor test reaches the autopilot.
void SetupPX4SitlTest::actuatorsFromTheAutopilotsMetadata()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);
    QFETCH(QString, model);

    VehicleFixture f;
    SetupTestHost host;
    host.advancedUI = true;
    QVERIFY(listenOnGroundStationPort(f));

    Px4Kit kit(_work.path());
    QString error;
    QVERIFY2(kit.start(&error, model), qPrintable(error));
    Vehicle* vehicle = f.waitForVehicle(kit.systemId(), 15000);
    QVERIFY(vehicle);
    WAIT_UNTIL(vehicle->parameterManager()->parametersReady(), 90000);
    QVERIFY(vehicle->parameterManager()->parametersReady());

    QProcess xz;
    xz.start(QStringLiteral("xz"), { QStringLiteral("-dc"), kit.etcPath() + QStringLiteral("/extras/actuators.json.xz") });
    QVERIFY(xz.waitForFinished(10000));
    QFile metadata(_work.filePath(QStringLiteral("actuators.json")));
    QVERIFY(metadata.open(QIODevice::WriteOnly));
    metadata.write(xz.readAllStandardOutput());
    metadata.close();
    vehicle->setActuatorsMetadata(1, metadata.fileName(), QString());
    Actuators* actuators = vehicle->actuators();
    QVERIFY(actuators);

    // The page list is built again with the metadata: the actuator page in the motors' place.
    auto* plugin = qobject_cast<CustomAutoPilotPlugin*>(vehicle->autopilotPlugin());
    host.setAdvancedUI(false);
    host.setAdvancedUI(true);
    QVERIFY2(componentNames(plugin).contains(QStringLiteral("Actuators")), qPrintable(componentNames(plugin).join(',')));
    QVERIFY(actuators->showUi());
    QVERIFY(actuators->actuatorOutputs()->count() > 0);

    Mixer::Mixers* mixer = actuators->mixer();
    QStringList groups;
    for (int g = 0; g < mixer->groups()->count(); g++) {
        auto* group = qobject_cast<Mixer::MixerConfigGroup*>(mixer->groups()->get(g));
        QStringList channels;
        for (int c = 0; c < group->channels()->count(); c++) {
            channels << qobject_cast<Mixer::MixerChannel*>(group->channels()->get(c))->label();
        }
        groups << group->group().actuatorType + QStringLiteral(": ") + channels.join(QStringLiteral(", "));
    }
    qInfo() << "Geometry" << mixer->title() << groups << "unset required functions:" << actuators->hasUnsetRequiredFunctions();

    if (model == QLatin1String("sihsim_quadx")) {
        QVERIFY(actuators->isMultirotor());
        QCOMPARE(mixer->title(), QStringLiteral("Multirotor"));
        QCOMPARE(groups.count(), 1);
        const QList<ActuatorGeometry> geometry = GeometryImage::VehicleGeometryImageProvider::instance()->actuators();
        QCOMPARE(geometry.count(), 4);
        int clockwise = 0;
        QSet<QPair<bool, bool>> quadrants;
        for (const ActuatorGeometry& g : geometry) {
            QCOMPARE(g.type, ActuatorGeometry::Type::Motor);
            clockwise += g.spinDirection == ActuatorGeometry::SpinDirection::ClockWise;
            quadrants.insert({ g.position.x > 0, g.position.y > 0 });
        }
        QCOMPARE(clockwise, 2);
        QCOMPARE(quadrants.count(), 4);

        // The rotors' thrust axes point upwards: each motor's direction cell says so and
        // the three axis columns are left out, as no motor shows them.
        auto* motors = qobject_cast<Mixer::MixerConfigGroup*>(mixer->groups()->get(0));
        int directionColumn = -1;
        Mixer::ChannelConfig* axisX = nullptr;
        for (int i = 0; i < motors->channelConfigs()->count(); i++) {
            auto* config = qobject_cast<Mixer::ChannelConfig*>(motors->channelConfigs()->get(i));
            if (qobject_cast<Mixer::ChannelConfigVirtualAxis*>(config)) {
                directionColumn = i;
            } else if (config->function() == Mixer::Function::AxisX) {
                axisX = config;
            }
        }
        QVERIFY(directionColumn >= 0 && axisX);
        QVERIFY(!axisX->visible());
        auto direction = [&](int motor) {
            auto* channel = qobject_cast<Mixer::MixerChannel*>(motors->channels()->get(motor));
            return qobject_cast<Mixer::ChannelConfigInstance*>(channel->configInstances()->get(directionColumn))->fact();
        };
        for (int c = 0; c < motors->channels()->count(); c++) {
            QVERIFY(direction(c));
            QCOMPARE(direction(c)->enumStringValue(), QStringLiteral("Upwards"));
        }
        // A chosen direction reaches the autopilot's axis parameters, and back.
        direction(0)->setEnumStringValue(QStringLiteral("Forwards"));
        QVERIFY(axisX->visible() == false);
        WAIT_UNTIL(!vehicle->parameterManager()->pendingWrites(), 10000);
        QVERIFY(!vehicle->parameterManager()->pendingWrites());
        const QString shown = kit.command(QStringLiteral("param"), { QStringLiteral("show"), QStringLiteral("CA_ROTOR0_A*") });
        qInfo() << "The autopilot's axis of rotor 0:" << shown.simplified();
        QVERIFY2(QRegularExpression(QStringLiteral("CA_ROTOR0_AX \\[[^]]*\\] : 1\\.0")).match(shown).hasMatch(), qPrintable(shown));
        QVERIFY2(QRegularExpression(QStringLiteral("CA_ROTOR0_AZ \\[[^]]*\\] : 0\\.0")).match(shown).hasMatch(), qPrintable(shown));
        direction(0)->setEnumStringValue(QStringLiteral("Upwards"));
        // PX4 answers a write with its broadcast of the changed value. On a busy machine the
        // broadcast of the write before may come after this write went out: the station
        // takes it as the autopilot's word, and the answer to this write follows it.
        Fact* rotorAz = vehicle->parameterManager()->getParameter(-1, QStringLiteral("CA_ROTOR0_AZ"));
        WAIT_UNTIL(!vehicle->parameterManager()->pendingWrites() && rotorAz->rawValue().toFloat() == -1.f, 20000);
        QCOMPARE(rotorAz->rawValue().toFloat(), -1.f);
        const QString back = kit.command(QStringLiteral("param"), { QStringLiteral("show"), QStringLiteral("CA_ROTOR0_AZ") });
        QVERIFY2(QRegularExpression(QStringLiteral("CA_ROTOR0_AZ \\[[^]]*\\] : -1\\.0")).match(back).hasMatch(), qPrintable(back));

        // The motor test: MAV_CMD_ACTUATOR_TEST again and again while a slider is held,
        // and the autopilot's answers come back to the test.
        ActuatorTesting::ActuatorTest* test = actuators->actuatorTest();
        QVERIFY(test->actuators()->count() >= 4);
        auto* motor = qobject_cast<ActuatorTesting::Actuator*>(test->actuators()->get(0));
        QVERIFY(motor->isMotor());
        QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
        test->setActive(true);
        QElapsedTimer held;
        held.start();
        while (held.elapsed() < 1500) {
            test->setChannelTo(0, 0.15f);
            QTest::qWait(50);
        }
        test->setActive(false);
        QTest::qWait(500);
        int answered = 0;
        QList<int> outcomes;
        for (const QList<QVariant>& result : std::as_const(results)) {
            if (result.at(2).toInt() == MAV_CMD_ACTUATOR_TEST) {
                ++answered;
                outcomes << result.at(3).toInt();
            }
        }
        qInfo() << "The autopilot's answers to the motor test:" << outcomes;
        QVERIFY2(answered >= 5, qPrintable(QString::number(answered)));
        QVERIFY(outcomes.contains(MAV_RESULT_ACCEPTED));
        QVERIFY(!test->hadFailure());
    } else {
        QVERIFY(!actuators->isMultirotor());
        QCOMPARE(mixer->title(), QStringLiteral("Fixed Wing"));
        QCOMPARE(groups.count(), 2);
        QVERIFY2(groups[0].startsWith(QStringLiteral("motor: ")) && !groups[0].contains(','), qPrintable(groups[0]));
        QVERIFY2(groups[1].startsWith(QStringLiteral("servo: ")) && groups[1].count(',') >= 1, qPrintable(groups[1]));
        // The surfaces are tested in the control-surface sweep.
        int surfaces = 0;
        for (int i = 0; i < actuators->actuatorTest()->actuators()->count(); i++) {
            auto* actuator = qobject_cast<ActuatorTesting::Actuator*>(actuators->actuatorTest()->actuators()->get(i));
            surfaces += actuator->testType() == ActuatorTesting::ActuatorTestType::ControlSurfaceTest;
        }
        QVERIFY(surfaces >= 2);
    }
    kit.stop();
}

QTEST_MAIN(SetupPX4SitlTest)
#include "tst_SetupPX4Sitl.moc"
