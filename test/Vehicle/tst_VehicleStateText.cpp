#include "VehicleTestSupport.h"

#include "CustomFirmwarePlugin.h"
#include "OrvPalette.h"

// The vehicle's readiness line and colour: "Initializing" in its first seconds, the
// autopilot's worst check with the count of the others, the degraded mode, and the
// restriction texts.
class VehicleStateTextTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void initializingThenReasons();
    void degradedMode();
};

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

QTEST_GUILESS_MAIN(VehicleStateTextTest)
#include "tst_VehicleStateText.moc"
