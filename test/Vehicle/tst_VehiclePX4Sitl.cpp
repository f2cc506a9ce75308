#include "VehicleTestSupport.h"

#include <QProcess>

#include "CustomFirmwarePlugin.h"
#include "StandardModes.h"

// Against the PX4 autopilot kit (../shared/px4-sitl, SIH quadrotor): the vehicle shows
// PX4's modes by name, refuses an early arm with the autopilot's checks, then arms,
// takes off to about 2.5 m, holds, lands and sees PX4 disarm. The test runs itself again
// in a network namespace of its own (UDP 14550 meets nothing else there); it skips
// without the kit or where no namespace can be made.
static constexpr int VehiclePX4SitlTestInstance = 6;

class VehiclePX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void flight();

private:
    // An instance number other autopilot tests of the project do not use; its vehicle
    // is system kInstance + 1.
    static constexpr int kInstance = VehiclePX4SitlTestInstance;
    QString _kit;
    QString _original;
    QTemporaryDir _work;
    bool _started = false;
    bool _inNamespace = false;
};

void VehiclePX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    for (const QString& candidate : { QStringLiteral(SKYLOOM_SOURCE_DIR "/../../shared/px4-sitl"),
                                      QStringLiteral(SKYLOOM_SOURCE_DIR "/../shared/px4-sitl"),
                                      QStringLiteral("/work/shared/px4-sitl") }) {
        if (QFile::exists(candidate + QStringLiteral("/start.sh"))) {
            _kit = candidate;
            break;
        }
    }
    if (_kit.isEmpty()) {
        QSKIP("The PX4 autopilot kit (../shared/px4-sitl) is not here");
    }
    _inNamespace = qEnvironmentVariable("SKYLOOM_TEST_NETNS") == QLatin1String("1");
    if (_inNamespace) {
        // The kit's px4-* commands may come as plain files naming "px4": a copy of the kit
        // whose commands are links to the autopilot runs either way.
        const QString copy = _work.filePath(QStringLiteral("kit"));
        QVERIFY(QDir().mkpath(copy + QStringLiteral("/bin")));
        QVERIFY(QFile::link(_kit + QStringLiteral("/etc"), copy + QStringLiteral("/etc")));
        QVERIFY(QFile::copy(_kit + QStringLiteral("/start.sh"), copy + QStringLiteral("/start.sh")));
        QVERIFY(QFile::copy(_kit + QStringLiteral("/stop.sh"), copy + QStringLiteral("/stop.sh")));
        const QFileInfoList commands = QDir(_kit + QStringLiteral("/bin")).entryInfoList(QDir::Files);
        for (const QFileInfo& command : commands) {
            const QString target = copy + QStringLiteral("/bin/") + command.fileName();
            QFile file(command.filePath());
            const bool alias = command.size() <= 4 && file.open(QIODevice::ReadOnly) && file.readAll().startsWith("px4");
            if (command.fileName() == QLatin1String("px4")) {
                QVERIFY(QFile::link(command.filePath(), target));
            } else if (alias) {
                QVERIFY(QFile::link(QStringLiteral("px4"), target));
            } else {
                QVERIFY(QFile::copy(command.filePath(), target));
            }
        }
        _original = _kit;
        _kit = copy;
    }
    QProcess xz;
    xz.start(QStringLiteral("xz"), { QStringLiteral("-dc"), _kit + QStringLiteral("/etc/extras/all_events.json.xz") });
    // (through the copy's link to the kit's etc/ when in the namespace)
    QVERIFY(xz.waitForFinished(10000));
    QFile out(_work.filePath(QStringLiteral("all_events.json")));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(xz.readAllStandardOutput());
}

void VehiclePX4SitlTest::cleanupTestCase()
{
    if (_started) {
        QProcess::execute(QStringLiteral("sh"), { _kit + QStringLiteral("/stop.sh"), _work.filePath(QStringLiteral("px4")) });
    }
}

static int s_pendingModeCommands(VehicleFixture& f)
{
    return f.protocol.pendingCommandCount(VehiclePX4SitlTestInstance + 1);
}

void VehiclePX4SitlTest::flight()
{
    if (!_inNamespace) {
        if (QProcess::execute(QStringLiteral("unshare"), { QStringLiteral("-n"), QStringLiteral("true") }) != 0) {
            QSKIP("No network namespace can be made here (needs root): the autopilot test is skipped");
        }
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("unshare"), { QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                 QStringLiteral("ip link set lo up && SKYLOOM_TEST_NETNS=1 exec \"$0\" flight"),
                                                 QCoreApplication::applicationFilePath() });
        QVERIFY(child.waitForFinished(380000));
        const QByteArray output = child.readAll();
        for (const QByteArray& line : output.split('\n')) {
            if (!line.startsWith("QDEBUG")) {
                qInfo().noquote() << line;
            }
        }
        QCOMPARE(child.exitCode(), 0);
        return;
    }

    VehicleFixture f;
    auto* config = new UDPConfiguration(QStringLiteral("px4"));
    config->setLocalPort(14550);
    config->setDynamic(true);
    QSharedPointer<LinkConfiguration> shared = f.linkManager.addConfiguration(config);
    LinkInterface* link = f.linkManager.createConnectedLink(shared);
    QVERIFY(link);

    // An autopilot stopped by a signal leaves its command socket behind, and a new one of
    // the same instance then refuses to start: drop it when no autopilot of ours runs.
    const QString socket = QStringLiteral("/tmp/px4-sock-%1").arg(kInstance);
    if (QFile::exists(socket)
        && QProcess::execute(QStringLiteral("pgrep"), { QStringLiteral("-f"), QStringLiteral("px4 -i %1 ").arg(kInstance) }) != 0) {
        QFile::remove(socket);
    }
    QProcess start;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PX4_GCS_PORT"), QStringLiteral("14550"));
    start.setProcessEnvironment(env);
    start.start(QStringLiteral("sh"), { _kit + QStringLiteral("/start.sh"), _work.filePath(QStringLiteral("px4")), QString::number(kInstance) });
    QVERIFY(start.waitForFinished(40000));
    QVERIFY2(start.exitCode() == 0, start.readAllStandardError().constData());
    _started = true;

    Vehicle* vehicle = f.waitForVehicle(kInstance + 1, 15000);
    QVERIFY(vehicle);
    QVERIFY(vehicle->px4Firmware());
    vehicle->setEventsMetadata(1, _work.filePath(QStringLiteral("all_events.json")), QString());

    // PX4's modes by name, from the modes it announces.
    WAIT_UNTIL(vehicle->standardModes()->hasModes(), 60000);
    QVERIFY(vehicle->standardModes()->hasModes());
    for (const char* mode : { "Hold", "Position", "Mission", "Return", "Land", "Takeoff" }) {
        QVERIFY2(vehicle->standardModes()->supportedFlightMode(QString::fromLatin1(mode)), mode);
    }
    // The menu lists PX4's basic modes; the advanced view all of them.
    const QStringList basic = vehicle->flightModes();
    QVERIFY(basic.contains(QStringLiteral("Position")));
    f.host.advancedUI = true;
    const QStringList all = vehicle->flightModes();
    for (const char* mode : { "Hold", "Mission" }) {
        QVERIFY2(all.contains(QString::fromLatin1(mode)), qPrintable(all.join(QLatin1Char(','))));
    }
    qInfo() << "PX4's modes:" << basic << all;
    WAIT_UNTIL(!vehicle->flightMode().isEmpty(), 5000);

    // An early arm: the estimator is not ready and the autopilot's checks say so.
    HealthAndArmingCheckReport* report = vehicle->healthAndArmingCheckReport();
    WAIT_UNTIL(report->supported(), 15000);
    QVERIFY(report->supported());
    if (!report->canArm()) {
        QVERIFY(!vehicle->canArm());
        QVERIFY(report->problemsForCurrentMode()->count() > 0);
        QStringList problems;
        for (int i = 0; i < report->problemsForCurrentMode()->count(); i++) {
            problems << qobject_cast<HealthAndArmingCheckProblem*>(report->problemsForCurrentMode()->get(i))->message();
        }
        qInfo() << "PX4's checks before the estimator is ready:" << problems;
        vehicle->setArmed(true);
        QCOMPARE(f.host.appMessages.last(), QStringLiteral("Arming is currently prohibited. Ensure no vehicle issues are reported."));
    } else {
        qWarning() << "The autopilot was ready before the early arm could be tried";
    }

    // Ready: arm and take off.
    WAIT_UNTIL(vehicle->canArm() && !std::isnan(vehicle->altitudeAMSL()->rawValue().toDouble()), 90000);
    QVERIFY2(vehicle->canArm(), qPrintable(vehicle->armingProhibitedText()));
    QTest::qWait(2000);
    vehicle->setArmed(true);
    WAIT_UNTIL(vehicle->armed(), 10000);
    QVERIFY(vehicle->armed());
    f.host.spoken.clear();
    // The take-off altitude is above mean sea level: 2.5 m over where the vehicle stands.
    vehicle->firmwarePlugin()->guidedModeTakeoff(vehicle, vehicle->altitudeAMSL()->rawValue().toDouble() + 2.5, qQNaN(), qQNaN());
    WAIT_UNTIL(vehicle->altitudeRelative()->rawValue().toDouble() > 2.0, 30000);
    QVERIFY2(vehicle->altitudeRelative()->rawValue().toDouble() > 2.0,
             qPrintable(QString::number(vehicle->altitudeRelative()->rawValue().toDouble())));

    // Hold (PX4 goes there by itself once the take-off is done), spoken as it comes.
    vehicle->setFlightMode(QStringLiteral("Hold"));
    WAIT_UNTIL(vehicle->flightMode() == QStringLiteral("Hold"), 10000);
    QCOMPARE(vehicle->flightMode(), QStringLiteral("Hold"));
    WAIT_UNTIL(f.host.spoken.join(QLatin1Char('|')).contains(QStringLiteral("Hold mode"), Qt::CaseInsensitive), 3000);
    QVERIFY2(f.host.spoken.join(QLatin1Char('|')).contains(QStringLiteral("Hold mode"), Qt::CaseInsensitive),
             qPrintable(f.host.spoken.join(QLatin1Char('|'))));

    // Land: PX4 lands and disarms by itself. (One mode command at a time: the queue
    // refuses a second while the first waits for its answer.)
    WAIT_UNTIL(s_pendingModeCommands(f) == 0, 5000);
    vehicle->setFlightMode(QStringLiteral("Land"));
    WAIT_UNTIL(vehicle->flightMode() == QStringLiteral("Land"), 10000);
    QCOMPARE(vehicle->flightMode(), QStringLiteral("Land"));
    WAIT_UNTIL(!vehicle->armed(), 60000);
    QVERIFY(!vehicle->armed());
    QVERIFY(vehicle->flightTime()->rawValue().toDouble() > 0);
    qInfo() << "messages listed:" << vehicle->messageHandler()->messageCount()
            << "unread:" << vehicle->messageHandler()->unreadMessageCount();
}

QTEST_GUILESS_MAIN(VehiclePX4SitlTest)
#include "tst_VehiclePX4Sitl.moc"
