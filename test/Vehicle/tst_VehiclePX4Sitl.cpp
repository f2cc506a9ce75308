#include "VehicleTestSupport.h"

#include <QProcess>

#include <memory>

#include "Px4Kit.h"

#include "AppSettings.h"
#include "AudioOutput.h"
#include "CursorOnTargetSettings.h"
#include "CustomFirmwarePlugin.h"
#include "FakeSpeechEngine.h"
#include "FactTestSupport.h"
#include "MultiGCSManager.h"
#include "StandardModes.h"

// Against the PX4 autopilot kit (../shared/px4-sitl, SIH quadrotor): the vehicle shows
// PX4's modes by name, refuses an early arm with the autopilot's checks, then arms,
// takes off to about 2.5 m, holds, lands and sees PX4 disarm. On the way the flight is
// written to the telemetry CSV log and the mode changes reach the speech output; PX4
// runs no control service, so the station stays the pilot. The test runs itself again
// in a network namespace of its own (UDP 14550 meets nothing else there); it skips
// without the kit or where no namespace can be made.
class VehiclePX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void flight();

private:
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void VehiclePX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _kit = std::make_unique<Px4Kit>(_work.path());
}

static int s_systemId = 0;

// Speaks nothing and is done with each utterance a moment after it began.
class PromptSpeechEngine : public FakeSpeechEngine
{
public:
    void say(const QString& text) override
    {
        FakeSpeechEngine::say(text);
        QTimer::singleShot(50, this, [this]() { finish(); });
    }
};

static int s_pendingModeCommands(VehicleFixture& f)
{
    return f.protocol.pendingCommandCount(s_systemId);
}

void VehiclePX4SitlTest::flight()
{
    PX4KIT_IN_OWN_NAMESPACE(380000);

    QProcess xz;
    xz.start(QStringLiteral("xz"), { QStringLiteral("-dc"), Px4Kit::location() + QStringLiteral("/etc/extras/all_events.json.xz") });
    QVERIFY(xz.waitForFinished(10000));
    QFile out(_work.filePath(QStringLiteral("all_events.json")));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(xz.readAllStandardOutput());
    out.close();

    VehicleFixture f;
    // The flight goes to the CSV telemetry log of real settings, and what the vehicle
    // says goes through the speech output.
    TestFactEnvironment factEnvironment;
    AppSettings settings;
    settings.savePath()->setRawValue(_work.filePath(QStringLiteral("save")));
    settings.saveCsvTelemetry()->setRawValue(true);
    QDir().mkpath(settings.telemetrySavePath());
    f.host.appSettingsValue = &settings;
    auto* engine = new PromptSpeechEngine;
    AudioOutput audio(nullptr, nullptr, engine, &settings);
    f.host.speechOutput = [&audio](const QString& text, int alertClass, int severity, std::function<bool()> stillValid) {
        audio.say(text, static_cast<AudioOutput::AlertClass>(alertClass), severity, std::move(stillValid));
    };
    // Handover: PX4 has no control service.
    CursorOnTargetSettings cursorOnTarget;
    MultiGCSManager gcs(&f.protocol, &f.manager, &cursorOnTarget, QStringLiteral("0123456789abcdef0123456789abcdef"));
    int controlServiceMessages = 0;
    QObject::connect(&f.manager, &MultiVehicleManager::activeVehicleChanged, &f.manager, [&controlServiceMessages](Vehicle* active) {
        if (active) {
            QObject::connect(active, &Vehicle::mavlinkMessageReceived, active, [&controlServiceMessages](const mavlink_message_t& m) {
                if (m.msgid == MAVLINK_MSG_ID_CONTROL_STATUS_REPORT || m.msgid == MAVLINK_MSG_ID_REQUEST_HANDOFF
                    || m.msgid == MAVLINK_MSG_ID_REQUEST_CONTROL_ACK) {
                    ++controlServiceMessages;
                }
            });
        }
    });

    LinkInterface* link = f.listenForAutopilot();
    QVERIFY(link);

    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));
    s_systemId = _kit->systemId();

    Vehicle* vehicle = f.waitForVehicle(_kit->systemId(), 15000);
    QVERIFY(vehicle);
    QVERIFY(vehicle->px4Firmware());
    // The autopilot's own shell answers for the instance the vehicle is.
    int shellExit = -1;
    const QString cruise = _kit->command(QStringLiteral("param"), { QStringLiteral("show"), QStringLiteral("MPC_XY_CRUISE") }, 10000, &shellExit);
    QVERIFY2(shellExit == 0 && cruise.contains(QLatin1String("MPC_XY_CRUISE")), qPrintable(cruise));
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
        // Asked all the same, PX4 refuses with a warning of its own, which the message
        // list counts as unread.
        const int unread = vehicle->messageHandler()->unreadMessageCount();
        MAVLinkProtocol::CommandPayload arm(vehicle, MAV_CMD_COMPONENT_ARM_DISARM);
        arm.param1 = 1;
        vehicle->sendMavCommand(arm);
        WAIT_UNTIL(vehicle->messageHandler()->unreadMessageCount() > unread, 10000);
        QVERIFY2(vehicle->messageHandler()->unreadMessageCount() > unread,
                 qPrintable(QString::number(vehicle->messageHandler()->messageCount())));
        QVERIFY(vehicle->messageHandler()->messageTypeWarning() || vehicle->messageHandler()->messageTypeError());
        QVERIFY(!vehicle->armed());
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
    // ... and through the speech output to the engine.
    WAIT_UNTIL(engine->said.join(QLatin1Char('|')).contains(QStringLiteral("hold mode"), Qt::CaseInsensitive), 15000);
    QVERIFY2(engine->said.join(QLatin1Char('|')).contains(QStringLiteral("hold mode"), Qt::CaseInsensitive),
             qPrintable(engine->said.join(QLatin1Char('|'))));
    // A request for control meets no control service.
    gcs.requestHandoffControl(vehicle);
    QVERIFY(gcs.controlRequested());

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
    qInfo() << "spoken:" << engine->said;

    // The CSV log: one file of this vehicle, a row a second from the arming on, the
    // climb in its altitude column.
    const QDir telemetry(settings.telemetrySavePath());
    const QStringList csvFiles = telemetry.entryList({ QStringLiteral("*.csv") }, QDir::Files);
    QCOMPARE(csvFiles.count(), 1);
    QVERIFY2(csvFiles.first().endsWith(QStringLiteral(" vehicle%1.csv").arg(_kit->systemId())), qPrintable(csvFiles.first()));
    QFile csv(telemetry.filePath(csvFiles.first()));
    QVERIFY(csv.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.count() > 10);
    const QStringList header = csvFields(lines.first());
    QCOMPARE(header.first(), QStringLiteral("Timestamp"));
    const int altitudeColumn = header.indexOf(QStringLiteral("altitudeRelative"));
    QVERIFY2(altitudeColumn > 0, qPrintable(lines.first()));
    double highest = -1000;
    for (int i = 1; i < lines.count(); i++) {
        const QStringList row = csvFields(lines.at(i));
        QCOMPARE(row.count(), header.count());
        highest = qMax(highest, row.at(altitudeColumn).toDouble());
    }
    // Hold is asked for as soon as 2 m are passed, so PX4 may hold just above 2 m, which
    // the column's one decimal can show as 2.0.
    QVERIFY2(highest > 1.5, qPrintable(QString::number(highest)));
    qInfo() << "CSV rows:" << lines.count() - 1 << "highest relative altitude:" << highest;

    // No control service spoke in all that time: the station stayed the pilot, and its
    // request lapsed after its countdown with nothing sent for it.
    QCOMPARE(controlServiceMessages, 0);
    QVERIFY(!gcs.isConnected());
    QVERIFY(gcs.isController());
    WAIT_UNTIL(!gcs.controlRequested(), 35000);
    QVERIFY(!gcs.controlRequested());
}

QTEST_GUILESS_MAIN(VehiclePX4SitlTest)
#include "tst_VehiclePX4Sitl.moc"
