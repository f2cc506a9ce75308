#include "AnalyzeTestSupport.h"
#include "CustomFirmwarePlugin.h"
#include "LinkManager.h"
#include "KitLogDownload.h"
#include "LogReplayLink.h"
#include "MAVLinkInspectorController.h"
#include "MavlinkConsoleController.h"
#include "Px4Kit.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

// The analysis tools against the PX4 autopilot kit, in a network namespace of its own:
// the shell answers "ver all", the inspector lists PX4's messages with their rates, a log
// the autopilot wrote and closed comes down byte for byte, and the telemetry log the
// station recorded plays back as PX4 with its modes and position.
class AnalyzePx4Test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void againstAutopilot();

private:
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void AnalyzePx4Test::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void AnalyzePx4Test::againstAutopilot()
{
    PX4KIT_IN_OWN_NAMESPACE(400000);

    QString recording;
    int systemId = 0;
    {
        VehicleFixture f;
        QVERIFY(f.listenForAutopilot());
        MAVLinkInspectorController inspector(&f.manager, &f.protocol);

        QString error;
        QVERIFY2(_kit->start(&error), qPrintable(error));
        systemId = _kit->systemId();
        Vehicle* vehicle = f.waitForVehicle(systemId, 15000);
        QVERIFY(vehicle);
        WAIT_UNTIL(f.manager.activeVehicle() == vehicle, 5000);
        QCOMPARE(f.manager.activeVehicle(), vehicle);

        // The shell.
        MavlinkConsoleController console(&f.manager, &f.protocol);
        console.sendCommand(QStringLiteral("ver all"));
        QTRY_VERIFY_WITH_TIMEOUT(console.stringList().join(QLatin1Char('\n')).contains(QLatin1String("PX4 version")), 20000);
        const QString shellText = console.stringList().join(QLatin1Char('\n'));
        QVERIFY2(shellText.contains(QLatin1String("HW arch")), qPrintable(shellText));
        QVERIFY2(shellText.contains(QLatin1String("1.15.4")), qPrintable(shellText));

        // A short flight, written and closed by the autopilot: its own commander takes off
        // and lands, and the vehicle disarms on the ground. A fresh estimator may still
        // refuse the take-off ("Preflight Fail: ..."); it is asked again.
        WAIT_UNTIL(vehicle->coordinate().isValid(), 60000);
        int exitCode = -1;
        for (int attempt = 0; attempt < 8 && vehicle->altitudeRelative()->rawValue().toDouble() < 1.5; attempt++) {
            _kit->command(QStringLiteral("commander"), { QStringLiteral("arm") }, 10000, &exitCode);
            _kit->command(QStringLiteral("commander"), { QStringLiteral("takeoff") }, 10000, &exitCode);
            WAIT_UNTIL(vehicle->altitudeRelative()->rawValue().toDouble() >= 1.5, 15000);
        }
        QVERIFY2(vehicle->altitudeRelative()->rawValue().toDouble() >= 1.5,
                 qPrintable(vehicle->altitudeRelative()->rawValue().toString()));
        // The autopilot's own clock, as its telemetry carries it: on a busy machine the
        // simulator runs in lockstep and its time may fall behind the wall clock.
        quint32 autopilotMs = 0;
        const QMetaObject::Connection clock = connect(&f.protocol, &MAVLinkProtocol::messageReceived, &f.protocol,
                [&autopilotMs, systemId](LinkInterface*, const mavlink_message_t& message) {
                    if (message.sysid == systemId && message.msgid == MAVLINK_MSG_ID_GLOBAL_POSITION_INT) {
                        autopilotMs = mavlink_msg_global_position_int_get_time_boot_ms(&message);
                    }
                });
        // A loaded machine may time the shell command out before the commander took it;
        // it is asked again until the vehicle is in its landing mode.
        for (int attempt = 0; attempt < 3 && vehicle->armed() && vehicle->flightMode() != vehicle->landFlightMode(); attempt++) {
            _kit->command(QStringLiteral("commander"), { QStringLiteral("land") }, 10000, &exitCode);
            WAIT_UNTIL(!vehicle->armed() || vehicle->flightMode() == vehicle->landFlightMode(), 10000);
        }
        // Landing and the land detector take 10 to 20 s of the autopilot's time; it gets 90
        // s of its own time, however slowly that passes here, within a wall-clock bound.
        WAIT_UNTIL(autopilotMs != 0, 10000);
        const quint32 landingFrom = autopilotMs;
        QElapsedTimer landing;
        landing.start();
        while (vehicle->armed() && landing.elapsed() < 240000 && autopilotMs - landingFrom < 90000) {
            QTest::qWait(50);
        }
        disconnect(clock);
        if (vehicle->armed() && !_kit->alive()) {
            QFile px4Log(_kit->logPath());
            px4Log.open(QIODevice::ReadOnly);
            qWarning().noquote() << "The autopilot's log ends:\n" << QString::fromLocal8Bit(px4Log.readAll().right(1500));
            QSKIP("The PX4 simulator exited while it landed; the log download and the replay are not followed");
        }
        if (vehicle->armed()) {
            qWarning().noquote() << "after" << landing.elapsed() << "ms here and" << (autopilotMs - landingFrom)
                                 << "ms of the autopilot's time, in" << vehicle->flightMode() << "at"
                                 << vehicle->altitudeRelative()->rawValue().toDouble() << "m; PX4 says:\n"
                                 << _kit->command(QStringLiteral("listener"), { QStringLiteral("vehicle_status"), QStringLiteral("-n"), QStringLiteral("1") })
                                 << _kit->command(QStringLiteral("listener"), { QStringLiteral("vehicle_land_detected"), QStringLiteral("-n"), QStringLiteral("1") });
            QFile px4Log(_kit->logPath());
            px4Log.open(QIODevice::ReadOnly);
            qWarning().noquote() << "The autopilot's log ends:\n" << QString::fromLocal8Bit(px4Log.readAll().right(1500));
        }
        QVERIFY2(!vehicle->armed(), "the vehicle did not land and disarm");
        QTest::qWait(2000);
        const QStringList ulogs = filesUnder(_kit->rootfs() + QStringLiteral("/log"), QStringLiteral("*.ulg"));
        QVERIFY2(!ulogs.isEmpty(), "the autopilot wrote no log");
        QFile written(ulogs.last());
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray expected = written.readAll();
        QVERIFY(expected.size() > 1000);

        QTemporaryDir downloads;
        QString why;
        const QString downloaded = downloadLogOfSize(&f.manager, &f.protocol, expected.size(), downloads.path(), 120000, &why);
        QVERIFY2(!downloaded.isEmpty(), qPrintable(why));
        QVERIFY2(readWholeFile(downloaded) == expected, "the downloaded log differs from the autopilot's file");

        // The inspector: PX4's messages with their rates.
        OrvMAVLinkVehicle* inspected = inspector.activeVehicle();
        QVERIFY(inspected);
        QCOMPARE(int(inspected->id()), systemId);
        // Rates as the inspector shows them now (-1: not listed). The log download just
        // ended may have held the autopilot's streams back a while on a loaded machine:
        // the rates are waited for, not read once.
        const auto rateOf = [inspected](const QString& name) {
            for (int i = 0; i < inspected->messages()->count(); i++) {
                auto* m = qobject_cast<OrvMAVLinkMessage*>(inspected->messages()->get(i));
                if (m->name() == name) {
                    return m->messageHz();
                }
            }
            return -1.0;
        };
        for (const char* name : { "HEARTBEAT", "ATTITUDE", "GLOBAL_POSITION_INT", "SYS_STATUS" }) {
            QTRY_VERIFY2_WITH_TIMEOUT(rateOf(QLatin1String(name)) > 0.3,
                                      qPrintable(QStringLiteral("%1 at %2 Hz").arg(name).arg(rateOf(QLatin1String(name)))), 20000);
        }

        // What the station recorded so far.
        const QStringList temps = filesUnder(QString::fromLocal8Bit(qgetenv("TMPDIR")), QStringLiteral("FlightData*.mavlink"));
        QVERIFY2(!temps.isEmpty(), "the station recorded no telemetry log");
        recording = _work.filePath(QStringLiteral("px4-flight.tlog"));
        QVERIFY(QFile::copy(temps.first(), recording));
        _kit->stop();
    }

    // The recording played back by a station of its own.
    VehicleFixture replay;
    LinkManager& links = replay.linkManager;
    LogReplayLinkController controller;
    LogReplayLink* link = links.startLogReplay(recording);
    QVERIFY(link);
    controller.setLink(link);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.totalTime().isEmpty(), 20000);
    Vehicle* vehicle = replay.waitForVehicle(systemId, 15000);
    QVERIFY(vehicle);
    QVERIFY(vehicle->px4Firmware());
    // The replayed vehicle flies as the recorded one did: up, and down in PX4's modes.
    QStringList modes;
    double highest = 0;
    connect(vehicle, &Vehicle::flightModeChanged, this, [&modes](const QString& mode) {
        if (modes.isEmpty() || modes.last() != mode) {
            modes << mode;
        }
    });
    connect(vehicle->altitudeRelative(), &Fact::rawValueChanged, this,
            [&highest](const QVariant& value) { highest = qMax(highest, value.toDouble()); });
    controller.setPlaybackSpeed(5);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->flightMode().isEmpty(), 20000);
    // Pause and move to a quarter: the position in the log follows. (The flight comes
    // after the estimator's wait, later in the recording.)
    controller.setIsPlaying(false);
    QTRY_VERIFY(!controller.isPlaying());
    controller.setPercentComplete(25);
    // The move is made on the replay's thread; the controller hears of it after.
    QTRY_VERIFY2_WITH_TIMEOUT(controller.percentComplete() > 10 && controller.percentComplete() < 40,
                              qPrintable(QString::number(controller.percentComplete())), 5000);
    controller.setIsPlaying(true);
    QTRY_VERIFY(controller.isPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(!controller.isPlaying(), 120000);     // at the end
    QCOMPARE(controller.percentComplete(), 100.0);
    qInfo() << "Replayed modes:" << modes << "highest:" << highest;
    QVERIFY2(modes.contains(QStringLiteral("Land")), qPrintable(modes.join(',')));
    QVERIFY2(highest >= 1.0, qPrintable(QString::number(highest)));
    links.disconnectAll();
}

QTEST_MAIN(AnalyzePx4Test)
#include "AnalyzePx4Test.moc"
