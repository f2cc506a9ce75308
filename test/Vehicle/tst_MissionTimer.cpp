// The mission timer's estimate: the trapezoidal leg times, speeds from the vehicle's
// parameters and from speed changes in the mission, holds, delays and the landing leg;
// and its countdown in the mission flight mode.

#include "VehicleTestSupport.h"

#include <cmath>

#include "FakeParameterServer.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MissionTimer.h"

class MissionTimerTest : public QObject
{
    Q_OBJECT

private slots:
    void flightTime_data();
    void flightTime();
    void legTimeAddsClimb();
    void estimateFromParametersAndMission();
};

void MissionTimerTest::flightTime_data()
{
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("acceleration");
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("seconds");
    // Cruise reached: (d - v²/a) / v + 2v/a.
    QTest::newRow("long leg") << 100.0 << 2.0 << 10.0 << (100.0 - 50.0) / 10.0 + 10.0;
    // Never reached: sqrt(4d/a).
    QTest::newRow("short leg") << 8.0 << 2.0 << 10.0 << 4.0;
    QTest::newRow("exactly v²/a") << 50.0 << 2.0 << 10.0 << 10.0;
    QTest::newRow("no distance") << 0.0 << 1.0 << 1.0 << 0.0;
}

void MissionTimerTest::flightTime()
{
    QFETCH(double, distance);
    QFETCH(double, acceleration);
    QFETCH(double, speed);
    QFETCH(double, seconds);
    QCOMPARE(MissionTimer::calculateFlightTime(distance, acceleration, speed), seconds);
}

void MissionTimerTest::legTimeAddsClimb()
{
    MissionTimer::FlightSpeed speeds;
    speeds.hoverSpeed = 5;
    speeds.horizontalAcceleration = 2;
    speeds.ascentSpeed = 2;
    speeds.ascentAcceleration = 1;
    speeds.descentSpeed = 1;
    speeds.descentAcceleration = 1;
    const QGeoCoordinate from(47.0, 8.0, 100);
    const QGeoCoordinate to = from.atDistanceAndAzimuth(200, 90, 20);
    // 200 m at 5 m/s with 2 m/s²: (200 - 12.5) / 5 + 5 = 42.5 s. Climbing 20 m at 2 m/s with
    // 1 m/s²: (20 - 4) / 2 + 4 = 12 s; descending at 1 m/s: (20 - 1) / 1 + 2 = 21 s.
    QVERIFY(qAbs(MissionTimer::estimateTimeToCoordinate(from, to, speeds) - 54.5) < 1e-6);
    QVERIFY(qAbs(MissionTimer::estimateTimeToCoordinate(to, from, speeds) - 63.5) < 1e-6);
    // An invalid end makes the leg take no time.
    QCOMPARE(MissionTimer::estimateTimeToCoordinate(QGeoCoordinate(), to, speeds), 0.0);
}

void MissionTimerTest::estimateFromParametersAndMission()
{
    VehicleFixture f;
    FakeVehicle fake(1, 1);
    FakeParameterServer params(&fake);
    params.addParameter(1, QStringLiteral("MPC_XY_CRUISE"), MAV_PARAM_TYPE_REAL32, 5.0);
    params.addParameter(1, QStringLiteral("MPC_Z_VEL_MAX_UP"), MAV_PARAM_TYPE_REAL32, 3.0);
    params.addParameter(1, QStringLiteral("MPC_Z_VEL_MAX_DN"), MAV_PARAM_TYPE_REAL32, 1.5);
    params.addParameter(1, QStringLiteral("MPC_ACC_HOR"), MAV_PARAM_TYPE_REAL32, 3.0);
    params.addParameter(1, QStringLiteral("MPC_ACC_UP_MAX"), MAV_PARAM_TYPE_REAL32, 4.0);
    params.addParameter(1, QStringLiteral("MPC_ACC_DOWN_MAX"), MAV_PARAM_TYPE_REAL32, 3.0);
    QVERIFY(f.connectVehicle(fake, QStringLiteral("fake")));
    fake.startHeartbeats(100);
    Vehicle* vehicle = f.waitForVehicle(1);
    QVERIFY(vehicle);
    vehicle->parameterManager()->setTimeScaleForTesting(20);
    WAIT_UNTIL(vehicle->parameterManager()->parametersReady(), 20000);
    QVERIFY(vehicle->parameterManager()->parametersReady());

    // Home at 400 m; no vehicle position: the estimate starts at home.
    mavlink_message_t m;
    mavlink_msg_home_position_pack(1, 1, &m, 470000000, 80000000, 400000, 0, 0, 0, nullptr, 0, 0, 0, 0);
    fake.finalize(m);
    fake.sendMessage(m);
    WAIT_UNTIL(vehicle->homePosition().isValid(), 3000);
    QVERIFY(vehicle->homePosition().isValid());
    const QGeoCoordinate home = vehicle->homePosition();

    MissionTimer timer(vehicle);
    const QGeoCoordinate first = home.atDistanceAndAzimuth(300, 0);
    const QGeoCoordinate second = first.atDistanceAndAzimuth(100, 90);
    QList<MissionItem*> items;
    items << new MissionItem(0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 2, 0, 0, 0, first.latitude(), first.longitude(), 30, true, false, &timer);
    items << new MissionItem(1, MAV_CMD_DO_CHANGE_SPEED, MAV_FRAME_MISSION, 1, 10, -1, 0, 0, 0, 0, true, false, &timer);
    items << new MissionItem(2, MAV_CMD_CONDITION_DELAY, MAV_FRAME_MISSION, 7, 0, 0, 0, 0, 0, 0, true, false, &timer);
    items << new MissionItem(3, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, 0, second.latitude(), second.longitude(), 30, true, false, &timer);
    items << new MissionItem(4, MAV_CMD_NAV_LAND, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, 0, second.latitude(), second.longitude(), 0, true, false, &timer);

    // Home to the first waypoint: 300 m at 5 m/s with 3 m/s², (300 - 25/3) / 5 + 10/3 s, and
    // 30 m up at 3 m/s with 4 m/s², (30 - 2.25) / 3 + 1.5 s; then its 2 s hold, and the
    // 7 s delay. At 10 m/s from the speed change: 100 m, (100 - 100/3) / 10 + 20/3 s. The
    // landing: 30 m down at 1.5 m/s with 3 m/s², (30 - 0.75) / 1.5 + 1 = 20.5 s.
    const double leg1 = (300.0 - 25.0 / 3) / 5 + 10.0 / 3 + (30 - 2.25) / 3 + 1.5 + 2;
    const double leg2 = (100.0 - 100.0 / 3) / 10 + 20.0 / 3;
    const double land = 20.5;
    QSignalSpy changed(&timer, &MissionTimer::remainingMissionTimeChanged);
    // 74.42 + 7 + 13.33 + 20.5 = 115.25 s.
    QVERIFY(qAbs(timer.calculateRemainingMissionTime(items, 0) - (leg1 + 7 + leg2 + land)) < 1e-3);
    QCOMPARE(changed.count(), 1);
    // From the third item on: the speed change before it still counts.
    // Home straight to the second waypoint, √(300² + 100²) m at 10 m/s, the climb, the landing.
    const double direct = (std::hypot(300.0, 100.0) - 100.0 / 3) / 10 + 20.0 / 3 + (30 - 2.25) / 3 + 1.5;
    QVERIFY(qAbs(timer.calculateRemainingMissionTime(items, 3) - (direct + land)) < 1e-2);
    // The same estimate again changes nothing.
    timer.calculateRemainingMissionTime(items, 3);
    QCOMPARE(changed.count(), 2);
}

QTEST_GUILESS_MAIN(MissionTimerTest)
#include "tst_MissionTimer.moc"
