#include "VehicleTestSupport.h"

#include "CustomFirmwarePlugin.h"
#include "OrvPalette.h"
#include "RemoteIDManager.h"

// The vehicle's readiness line and colour: "Initializing" in its first seconds (not
// for a vehicle that has been up for a while), the autopilot's worst check with the
// count of the others, the degraded mode, Remote ID trouble, and the restriction texts.
class VehicleStateTextTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void initializingThenReasons();
    void bootTimeEndsInitializing_data();
    void bootTimeEndsInitializing();
    void degradedMode();
    void remoteIdTrouble_data();
    void remoteIdTrouble();

private:
    static mavlink_message_t attitude(uint8_t sysId, uint32_t bootMsecs);
};

mavlink_message_t VehicleStateTextTest::attitude(uint8_t sysId, uint32_t bootMsecs)
{
    mavlink_message_t m;
    mavlink_msg_attitude_pack_chan(sysId, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &m, bootMsecs, 0, 0, 0, 0, 0, 0);
    return m;
}

void VehicleStateTextTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
}

void VehicleStateTextTest::initializingThenReasons()
{
    SinkVehicle s;
    QVERIFY(s.start(QStringLiteral("sink"), 7));
    Vehicle* v = s.vehicle;
    auto deliver = [&s](const mavlink_message_t& m) { emit s.fixture->protocol.messageReceived(s.link, m); };
    deliver(vmsgs::heartbeat(7, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 1, 0x00030000, MAV_STATE_STANDBY));
    // On the ground, disarmed, just connected: initializing.
    QCOMPARE(v->stateText(), QStringLiteral("Initializing"));
    QCOMPARE(v->stateColor(), OrvPalette().colorOrange());

    // Armed, the grace period no longer applies: not ready without a reason.
    deliver(vmsgs::heartbeat(7, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0x81, 0x00030000, MAV_STATE_STANDBY));
    QVERIFY(v->armed());
    QCOMPARE(v->stateText(), QStringLiteral("Not Ready"));

    s.stop();
}

void VehicleStateTextTest::bootTimeEndsInitializing_data()
{
    QTest::addColumn<int>("bootMsecs");         // time_boot_ms of the vehicle's ATTITUDE
    QTest::addColumn<QString>("text");
    QTest::newRow("just booted")            << 4000 << "Initializing";
    QTest::newRow("30 s")                   << 30000 << "Initializing";
    QTest::newRow("30.9 s: whole seconds")  << 30999 << "Initializing";
    QTest::newRow("31 s")                   << 31000 << "Not Ready";
    QTest::newRow("up for an hour")         << 3600000 << "Not Ready";
}

// A vehicle that was already running when the station connected is not "Initializing":
// its ATTITUDE tells how long it has been up.
void VehicleStateTextTest::bootTimeEndsInitializing()
{
    QFETCH(int, bootMsecs);
    QFETCH(QString, text);
    SinkVehicle s;
    QVERIFY(s.start(QStringLiteral("sink"), 7));
    Vehicle* v = s.vehicle;
    auto deliver = [&s](const mavlink_message_t& m) { emit s.fixture->protocol.messageReceived(s.link, m); };
    deliver(attitude(7, static_cast<uint32_t>(bootMsecs)));
    QCOMPARE(s.fixture->manager.storedBootTime(), double(bootMsecs / 1000));
    // On the ground, disarmed, within the vehicle's first 10 s at the station.
    deliver(vmsgs::heartbeat(7, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 1, 0x00030000, MAV_STATE_STANDBY));
    QVERIFY(!v->armed());
    QCOMPARE(v->stateText(), text);
    // Orange while initializing; past it, nothing reported against the vehicle: green.
    QCOMPARE(v->stateColor(), text == QLatin1String("Initializing") ? OrvPalette().colorOrange() : OrvPalette().colorGreen());
    s.stop();
}

void VehicleStateTextTest::degradedMode()
{
    SinkVehicle s;
    QVERIFY(s.start(QStringLiteral("sink"), 7));
    Vehicle* v = s.vehicle;
    auto deliver = [&s](const mavlink_message_t& m) { emit s.fixture->protocol.messageReceived(s.link, m); };
    // Armed, in Hold (a failsafe mode), the autopilot in a critical state.
    deliver(vmsgs::heartbeat(7, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0x81, 0x03040000, MAV_STATE_CRITICAL));
    QCOMPARE(v->flightMode(), QStringLiteral("Hold"));
    QVERIFY(v->isSystemDegraded());
    QCOMPARE(v->stateText(), QStringLiteral("Degraded mode"));
    // The same state in Position mode is not a failsafe.
    deliver(vmsgs::heartbeat(7, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0x81, 0x00030000, MAV_STATE_CRITICAL));
    QVERIFY(!v->isSystemDegraded());
    QCOMPARE(v->stateText(), QStringLiteral("Not Ready"));
    s.stop();
}

void VehicleStateTextTest::remoteIdTrouble_data()
{
    QTest::addColumn<int>("systemStatus");      // of the Remote ID component's heartbeat
    QTest::addColumn<bool>("thenSilent");       // its heartbeats stop after the first
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("failure")        << int(MAV_STATE_CRITICAL) << false << int(RemoteIDManager::Failure) << "Check Remote ID";
    QTest::newRow("time-out")       << int(MAV_STATE_BOOT) << true << int(RemoteIDManager::Timeout) << "Check Remote ID";
    QTest::newRow("operative")      << int(MAV_STATE_ACTIVE) << false << int(RemoteIDManager::Success) << "Not Ready";
    QTest::newRow("initializing")   << int(MAV_STATE_BOOT) << false << int(RemoteIDManager::Initialized) << "Not Ready";
    QTest::newRow("switched off")   << int(MAV_STATE_STANDBY) << false << int(RemoteIDManager::Disabled) << "Not Ready";
}

// The vehicle's Remote ID component in trouble, nothing worse to report: the state text
// says so as soon as the component's state changes, without other news of the vehicle.
void VehicleStateTextTest::remoteIdTrouble()
{
    QFETCH(int, systemStatus);
    QFETCH(bool, thenSilent);
    QFETCH(int, status);
    QFETCH(QString, text);
    SinkVehicle s;
    QVERIFY(s.start(QStringLiteral("sink"), 7));
    Vehicle* v = s.vehicle;
    QVERIFY(v->remoteIDManager());
    auto deliver = [&s](const mavlink_message_t& m) { emit s.fixture->protocol.messageReceived(s.link, m); };
    // Armed: past the start-up grace period, and not ready without a reason.
    deliver(vmsgs::heartbeat(7, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0x81, 0x00030000, MAV_STATE_STANDBY));
    QCOMPARE(v->stateText(), QStringLiteral("Not Ready"));

    deliver(vmsgs::heartbeat(7, MAV_COMP_ID_ODID_TXRX_1, MAV_TYPE_ODID, MAV_AUTOPILOT_INVALID, 0, 0, static_cast<uint8_t>(systemStatus)));
    if (thenSilent) {
        QCOMPARE(int(v->remoteIDManager()->status()), int(RemoteIDManager::Initialized));
        QCOMPARE(v->stateText(), QStringLiteral("Not Ready"));
        // The component's heartbeats stop: a time-out 3 s later.
        QTRY_COMPARE_WITH_TIMEOUT(int(v->remoteIDManager()->status()), status, 10000);
    }
    QCOMPARE(int(v->remoteIDManager()->status()), status);
    QCOMPARE(v->stateText(), text);

    // Back to operative: the text follows.
    deliver(vmsgs::heartbeat(7, MAV_COMP_ID_ODID_TXRX_1, MAV_TYPE_ODID, MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE));
    QCOMPARE(v->stateText(), QStringLiteral("Not Ready"));
    s.stop();
}

QTEST_GUILESS_MAIN(VehicleStateTextTest)
#include "tst_VehicleStateText.moc"
