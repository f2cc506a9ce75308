// The time-stepped mission flight simulation: the navigator's mission filter and reach
// rules, the vehicle model's controllers, the step budget, smoothing, and whole
// rotary-wing, fixed-wing and VTOL missions through the entry class.

#include <cmath>
#include <limits>

#include <QtTest/QtTest>

#include "PathPredictor/MissionPathPredictor.h"
#include "PathPredictor/NavigateMission.h"
#include "PathPredictor/PathGeodesy.h"
#include "PathPredictor/PathPredictorParameters.h"
#include "PathPredictor/SklMissionPathPredictor.h"

using namespace PathPredictorParameter;

namespace {

constexpr double kMetresPerDegree = 6371000.0 * M_PI / 180.0;
constexpr double kHomeLat = 47.0;
constexpr double kHomeLon = 8.0;
// Height of home above mean sea level. An item with a relative altitude of 20 is flown at 420 m.
constexpr double kHomeAlt = 400.0;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const QGeoCoordinate kHome(kHomeLat, kHomeLon, kHomeAlt);

double latAt(double north) { return kHomeLat + north / kMetresPerDegree; }
// A degree of longitude is shorter than one of latitude by the cosine of the home latitude, about
// 0.68. Taking home's cosine for every northing is slightly off on legs of a kilometre or more.
double lonAt(double east) { return kHomeLon + east / (kMetresPerDegree * std::cos(kHomeLat * M_PI / 180.0)); }

// The altitude counts from home, not from sea level, because relative_altitude is set. Items that
// share a group number are reported together in inter_waypoint_data.
mission_item_s item(int32_t command, double north, double east, float altitude, int32_t group = 0)
{
    mission_item_s m;
    m.command = command;
    m.latitude = latAt(north);
    m.longitude = lonAt(east);
    m.altitude = altitude;
    m.relative_altitude = true;
    m.group_tag = group;
    return m;
}

// Leaves the position at its defaults, as the item never becomes a target. It only sets the speed
// of items that follow it.
mission_item_s changeSpeed(float speed)
{
    mission_item_s m;
    m.command = NavigateMission::DO_CHANGE_SPEED;
    m.speed = speed;
    return m;
}

// The firmware plugin's values for a vehicle that has none of the parameters.
QMap<QString, float> defaultParams()
{
    // Many expected numbers rest on these values: cruise speed 8, trim speed 16, acceptance radius
    // 5 and loiter radius 80 among them. A change here shifts the results of the controller and
    // mission tests.
    return {{FW_AIRSPD_MAX, 20}, {FW_AIRSPD_MIN, 10}, {FW_AIRSPD_TRIM, 16}, {FW_L1_DAMPING, 0.75f},
            {FW_L1_PERIOD, 20}, {FW_R_LIM, 50}, {FW_L1_R_SLEW_MAX, 90}, {FW_T_CLMB_R_SP, 5},
            {FW_T_SINK_R_SP, 2}, {MPC_ACC_HOR_MAX, 5}, {MPC_XY_VEL_P_ACC, 1.8f}, {MPC_XY_CRUISE, 8},
            {MPC_XY_P, 0.95f}, {MPC_Z_VEL_MAX_DN, 1.5f}, {MPC_Z_VEL_MAX_UP, 3}, {NAV_ACC_RAD, 5},
            {NAV_FW_ALTL_RAD, 5}, {NAV_LOITER_RAD, 80}, {VT_B_DEC_MSS, 2}, {VT_B_REV_DEL, 0},
            {VT_F_TR_OL_TM, 0}, {DUV_FLT_TIME_MAX, 3540}, {MAV_TYPE, 2}};
}

// Yaw is in radians, clockwise from north, with vx north and vy east. The vehicle moves along its
// yaw. The field z is not set here, so a test that reads the height from it must fill it in: home
// at 400 m and the vehicle at 420 m make z = -20, as z points down.
simulation_state_s stateAt(double north, double east, float altitude, bool rotaryWing, float speed = 0, float yaw = 0)
{
    simulation_state_s s;
    s.lat = latAt(north);
    s.lon = lonAt(east);
    s.alt = altitude;
    s.yaw = yaw;
    s.vx = std::cos(yaw) * speed;
    s.vy = std::sin(yaw) * speed;
    s.rotary_wing = rotaryWing;
    return s;
}

// Fixes the time step at 0.5 s, which is why the tests multiply numbers of points by 0.5 to get
// flight times. A smoothing of 0 leaves the points as simulated.
simulation_result_s simulate(const QVector<mission_item_s>& items, const simulation_state_s& start,
                             const QMap<QString, float>& params = defaultParams(), int smoothing = 0)
{
    return SklMissionPathPredictor().simulateMissionPath(items, kHome, params, 0.5f, start, smoothing);
}

// Builds both coordinates without an altitude and so measures along the ground only. Heights are
// checked separately.
double horizontalDistance(double lat, double lon, double latB, double lonB)
{
    return QGeoCoordinate(lat, lon).distanceTo(QGeoCoordinate(latB, lonB));
}

// A navigator set up as the simulator sets it up, on the given mission.
void prepare(NavigateMission& navigator, const QVector<mission_item_s>& items, const simulation_state_s& state, bool rotaryWing)
{
    // These fields go in before setMission and setPosSpTriplet, since the setpoints depend on the
    // home altitude, the flight mode and the parameters.
    navigator._params = defaultParams();
    navigator._dt = 0.5f;
    navigator._homeAltitude = static_cast<float>(kHomeAlt);
    navigator._isRotaryWing = rotaryWing;
    navigator.setMission(items, kHome);
    // Must come before setPosSpTriplet: in rotary-wing mode the setpoint of a land item starts at
    // the vehicle's present height, which has to be known by then.
    navigator.updateGlobalPosition(state);
    navigator.setPosSpTriplet();
}

}

// Makes lists of mission items usable as test data. Has to be at global scope.
Q_DECLARE_METATYPE(mission_item_s)

class MissionSimulationTest : public QObject
{
    Q_OBJECT

private slots:
    void parameterNames_data();
    void parameterNames();
    void parameterNamesInOrder();

    void nothingToFly_data();
    void nothingToFly();
    void missionFilter_data();
    void missionFilter();
    void returnToLaunchLandsAtHome();
    void speedCarriedToFollowingItems();
    void absoluteAltitude_data();
    void absoluteAltitude();

    void rotaryLandSwitchesThenPasses();
    void vtolLandPassesInTheSwitchStep();
    void loiterHoldThenTangentExit();
    void fixedWingWaypointFarAboveCircles();
    void vtolTransitionToggles();

    void controlVelocity_data();
    void controlVelocity();
    void altitudeRamp_data();
    void altitudeRamp();
    void rampFollowsClosestApproach();
    void newSetpointRestartsRamp();
    void updateStateEulerStep();
    void fixedWingTurnRate();

    void stepBudget_data();
    void stepBudget();
    void budgetExhaustedKeepsTimes();

    void rotaryMissionFlies();
    void firstPointIsOneStepOn();
    void smoothingWindow();
    void fixedWingMissionFlies();
    void vtolMissionUsesBothModes();
};

void MissionSimulationTest::parameterNames_data()
{
    QTest::addColumn<QString>("constant");
    QTest::addColumn<QString>("text");
    // Holds pointers to the constants, each beside the text it should have. Two constants with
    // exchanged texts would still compile and would silently read the wrong parameter; comparing
    // against the literal catches that.
    const QList<QPair<const QString*, const char*>> table = {
        {&FW_AIRSPD_MAX, "FW_AIRSPD_MAX"}, {&FW_AIRSPD_MIN, "FW_AIRSPD_MIN"}, {&FW_AIRSPD_TRIM, "FW_AIRSPD_TRIM"},
        {&FW_L1_DAMPING, "FW_L1_DAMPING"}, {&FW_L1_PERIOD, "FW_L1_PERIOD"}, {&FW_L1_R_SLEW_MAX, "FW_L1_R_SLEW_MAX"},
        {&FW_R_LIM, "FW_R_LIM"}, {&FW_T_CLMB_R_SP, "FW_T_CLMB_R_SP"}, {&FW_T_SINK_R_SP, "FW_T_SINK_R_SP"},
        {&MPC_XY_CRUISE, "MPC_XY_CRUISE"}, {&MPC_XY_P, "MPC_XY_P"}, {&MPC_ACC_HOR_MAX, "MPC_ACC_HOR_MAX"},
        {&MPC_XY_VEL_P_ACC, "MPC_XY_VEL_P_ACC"}, {&MPC_Z_VEL_MAX_DN, "MPC_Z_VEL_MAX_DN"}, {&MPC_Z_VEL_MAX_UP, "MPC_Z_VEL_MAX_UP"},
        {&NAV_ACC_RAD, "NAV_ACC_RAD"}, {&NAV_FW_ALTL_RAD, "NAV_FW_ALTL_RAD"}, {&NAV_LOITER_RAD, "NAV_LOITER_RAD"},
        {&VT_B_DEC_MSS, "VT_B_DEC_MSS"}, {&VT_B_REV_DEL, "VT_B_REV_DEL"}, {&MAV_TYPE, "MAV_TYPE"},
        {&VT_F_TR_OL_TM, "VT_F_TR_OL_TM"}, {&DUV_FLT_TIME_MAX, "DUV_FLT_TIME_MAX"},
    };
    for (const auto& row : table) {
        QTest::newRow(row.second) << *row.first << QString(row.second);
    }
}

void MissionSimulationTest::parameterNames()
{
    QFETCH(QString, constant);
    QFETCH(QString, text);
    QCOMPARE(constant, text);
    // the firmware plugin's map for a vehicle without parameters holds every key
    QVERIFY(defaultParams().contains(constant));
}

// The list has an order as well as a content, so it is sampled at both ends and at index 20.
// Entries are appended or moved with care, as callers may see the change.
void MissionSimulationTest::parameterNamesInOrder()
{
    const QStringList& names = PathPredictorParameter::names();
    QCOMPARE(names.size(), 23);
    QCOMPARE(names.first(), QStringLiteral("FW_AIRSPD_MAX"));
    QCOMPARE(names.at(20), QStringLiteral("MAV_TYPE"));
    QCOMPARE(names.last(), QStringLiteral("DUV_FLT_TIME_MAX"));
    // A set drops duplicates, so a size of 23 means that no name is listed twice.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 23);
}

void MissionSimulationTest::nothingToFly_data()
{
    QTest::addColumn<QVector<mission_item_s>>("items");
    QTest::newRow("empty") << QVector<mission_item_s>{};
    // Speed changes are taken out of the mission while it is read, so a list of nothing else is as
    // good as empty.
    QTest::newRow("only speed changes") << QVector<mission_item_s>{changeSpeed(5), changeSpeed(7)};
    QTest::newRow("unflyable commands") << QVector<mission_item_s>{item(201, 10, 10, 20), item(206, 10, 10, 20)};
    QTest::newRow("positions out of range")
        << QVector<mission_item_s>{item(16, 0, 0, 20), item(16, 0, 0, 20), item(16, 0, 0, 20)};
}

void MissionSimulationTest::nothingToFly()
{
    QFETCH(QVector<mission_item_s>, items);
    // The row starts with three valid waypoints, and each is spoilt here in one field. The tag
    // must match the row's name exactly, or the items stay valid and get flown.
    if (QByteArray(QTest::currentDataTag()) == "positions out of range") {
        items[0].latitude = 95;        // beyond the pole
        items[1].longitude = -185;     // beyond the antimeridian
        items[2].altitude = 20000;
    }
    const simulation_result_s r = simulate(items, stateAt(0, 0, 400, true));
    QVERIFY(r.latitudes.isEmpty());
    QVERIFY(r.longitudes.isEmpty());
    QVERIFY(r.altitudes.isEmpty());
    // Not a single step is counted when there is nothing to fly, so both times are exactly zero
    // and there are no group records.
    QCOMPARE(r.rotary_wing_time, 0.0f);
    QCOMPARE(r.fixed_wing_time, 0.0f);
    QVERIFY(r.inter_waypoint_data.isEmpty());
}

// Latitude must lie within 90 degrees, longitude within 180 and altitude within 10000 m, with
// 10000 itself refused and -9999 still accepted. A change of speed is not kept as an item, though
// its value acts on those after it.
void MissionSimulationTest::missionFilter_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<float>("altitude");
    QTest::addColumn<bool>("kept");
    QTest::newRow("waypoint") << 16 << 47.0 << 8.0 << 20.0f << true;
    QTest::newRow("near the range ends") << 16 << 89.9 << -179.9 << -9999.0f << true;
    QTest::newRow("latitude past 90") << 16 << 90.5 << 8.0 << 20.0f << false;
    QTest::newRow("latitude past -90") << 21 << -99.0 << 8.0 << 20.0f << false;
    QTest::newRow("longitude past 180") << 19 << 47.0 << 180.5 << 20.0f << false;
    QTest::newRow("longitude past -180") << 31 << 47.0 << -199.0 << 20.0f << false;
    // NaN compares false with every number, so the range check has to be one that NaN fails. A
    // check that only looked for values beyond the limits would let it in.
    QTest::newRow("latitude NaN") << 22 << double(kNaN) << 8.0 << 20.0f << false;
    QTest::newRow("altitude too high") << 85 << 47.0 << 8.0 << 10000.0f << false;
    QTest::newRow("altitude NaN") << 16 << 47.0 << 8.0 << kNaN << false;
    // Three commands do without some or all of these values. A VTOL takeoff can lack a position
    // but is given an altitude here, while a transition has no target and a return to launch takes
    // its target from home.
    QTest::newRow("VTOL takeoff without position") << 84 << double(kNaN) << double(kNaN) << 20.0f << true;
    QTest::newRow("VTOL transition") << 3000 << 0.0 << 0.0 << 0.0f << true;
    QTest::newRow("return to launch") << 20 << double(kNaN) << double(kNaN) << kNaN << true;
    QTest::newRow("change speed") << 178 << 0.0 << 0.0 << 0.0f << false;
    QTest::newRow("other") << 201 << 47.0 << 8.0 << 20.0f << false;
}

void MissionSimulationTest::missionFilter()
{
    QFETCH(int, command);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(float, altitude);
    QFETCH(bool, kept);

    mission_item_s m;
    m.command = command;
    m.latitude = latitude;
    m.longitude = longitude;
    m.altitude = altitude;
    // A yaw that must not survive: kept items come out with NaN, which stands for no yaw demand.
    m.yaw = 1.0f;
    NavigateMission navigator;
    navigator.setMission({m}, kHome);
    QCOMPARE(navigator._mission.size(), kept ? 1 : 0);
    // With nothing kept the mission counts as finished at once, so the simulation has no item to
    // start on.
    QCOMPARE(navigator._missionFinished, !kept);
    // first() needs a mission that is not empty, so refused items are left out here.
    if (kept) {
        QVERIFY(std::isnan(navigator._mission.first().yaw));
    }
}

void MissionSimulationTest::returnToLaunchLandsAtHome()
{
    mission_item_s rtl;
    rtl.command = NavigateMission::NAV_RETURN_TO_LAUNCH;
    rtl.relative_altitude = true;
    // Set so that its loss can be seen: the land item made from the return carries -1, meaning no
    // speed of its own.
    rtl.speed = 9;
    NavigateMission navigator;
    navigator.setMission({changeSpeed(6), item(16, 100, 0, 20), rtl, item(16, 0, 100, 20)}, kHome);
    // Four items go in. The change of speed is absorbed and the return becomes a land item, so
    // three remain, with the land item at index 1.
    QCOMPARE(navigator._mission.size(), 3);

    const mission_item_s& land = navigator._mission.at(1);
    QCOMPARE(land.command, int32_t(NavigateMission::NAV_LAND));
    QCOMPARE(land.latitude, kHomeLat);
    QCOMPARE(land.longitude, kHomeLon);
    QCOMPARE(land.altitude, float(kHomeAlt));
    // The input said relative, but the stored altitude is home's own height above sea level. If
    // the flag stayed set, the 400 m would be added twice and the landing would aim at 800 m.
    QVERIFY(!land.relative_altitude);
    QCOMPARE(land.speed, -1.0f);
    navigator._homeAltitude = static_cast<float>(kHomeAlt);
    QCOMPARE(navigator.getAbsoluteAltitudeForItem(land), float(kHomeAlt));
    // the speed setting is not reset by the return
    QCOMPARE(navigator._mission.at(2).speed, 6.0f);
}

void MissionSimulationTest::speedCarriedToFollowingItems()
{
    // This item brings a speed of its own, 12, which must win over the 7 in force when it is read.
    mission_item_s vtolTakeoff = item(NavigateMission::NAV_VTOL_TAKEOFF, 0, 0, 30);
    vtolTakeoff.speed = 12;
    NavigateMission navigator;
    navigator.setMission({item(16, 10, 0, 20), changeSpeed(7), item(16, 20, 0, 20), item(19, 30, 0, 20), vtolTakeoff,
                          item(16, 40, 0, 20)},
                         kHome);
    QVector<float> speeds;
    for (const mission_item_s& m : navigator._mission) {
        speeds.append(m.speed);
    }
    // Items before the change have -1, the two after it 7. The VTOL takeoff keeps its 12 and also
    // ends the earlier setting, so the last waypoint is back to -1.
    QCOMPARE(speeds, QVector<float>({-1, 7, 7, 12, -1}));

    // the current setpoint carries the item's speed
    navigator._currentIndex = 1;
    // The navigator keeps a copy of the item besides the index, so a test that jumps ahead has to
    // set both before it asks for new setpoints.
    navigator._missionItem = navigator._mission.at(1);
    navigator.setPosSpTriplet();
    QCOMPARE(navigator._triplet.current.cruising_speed, 7.0f);
}

void MissionSimulationTest::absoluteAltitude_data()
{
    QTest::addColumn<bool>("relative");
    QTest::addColumn<float>("expected");
    QTest::newRow("relative to home") << true << 430.0f;
    QTest::newRow("above mean sea level") << false << 30.0f;
}

// The same 30 m is read in two ways: added to home it is 400 + 30 = 430 m, otherwise it stays 30
// m.
void MissionSimulationTest::absoluteAltitude()
{
    QFETCH(bool, relative);
    QFETCH(float, expected);
    mission_item_s m = item(16, 0, 0, 30);
    m.relative_altitude = relative;
    NavigateMission navigator;
    navigator._homeAltitude = 400;
    QCOMPARE(navigator.getAbsoluteAltitudeForItem(m), expected);
}

void MissionSimulationTest::rotaryLandSwitchesThenPasses()
{
    NavigateMission navigator;
    // Half a metre from the landing point, well inside the acceptance radius, so that only the
    // height is left to decide.
    const simulation_state_s above = stateAt(0.5, 0, 420, true);
    prepare(navigator, {item(NavigateMission::NAV_LAND, 0, 0, 0)}, above, true);
    // the approach runs at the present height
    QCOMPARE(navigator._triplet.current.alt, 420.0f);

    // Asking also acts. Over the landing point the first call turns the setpoint into a landing
    // one at ground height and still answers no; later calls then look at the height, which fails
    // at 20 m and passes at 0.5 m.
    QVERIFY(!navigator.isMissionItemReached());
    QCOMPARE(navigator._triplet.current.type, position_setpoint_s::SETPOINT_TYPE_LAND);
    QCOMPARE(navigator._triplet.current.alt, 400.0f);
    QVERIFY(!navigator.isMissionItemReached());   // 20 m up

    navigator.updateGlobalPosition(stateAt(0.5, 0, 400.5f, true));
    QVERIFY(navigator.isMissionItemReached());
}

void MissionSimulationTest::vtolLandPassesInTheSwitchStep()
{
    NavigateMission navigator;
    const simulation_state_s onGround = stateAt(0.5, 0, 400.5f, true);
    prepare(navigator, {item(NavigateMission::NAV_VTOL_LAND, 0, 0, 0)}, onGround, true);
    // Unlike a plain landing, a single call both switches the setpoint and, as the vehicle is
    // already 0.5 m above the ground, reports the item as reached.
    QVERIFY(navigator.isMissionItemReached());
    QCOMPARE(navigator._triplet.current.type, position_setpoint_s::SETPOINT_TYPE_LAND);
}

void MissionSimulationTest::loiterHoldThenTangentExit()
{
    // The hold of 30 s counts from the moment the position is first reached, not from the start of
    // the item.
    mission_item_s loiter = item(NavigateMission::NAV_LOITER_TIME, 0, 0, 30);
    loiter.hold_time = 30;
    loiter.loiter_radius = 50;
    loiter.exit_xtrack = true;
    const mission_item_s following = item(16, 0, 500, 30);

    NavigateMission navigator;
    const simulation_state_s there = stateAt(0, 1, 430, true);
    prepare(navigator, {loiter, following}, there, true);
    navigator._now = 10;
    // The arrival is recorded by this call, at time 10. Without it the calls below would have no
    // start to count from.
    QVERIFY(!navigator.isMissionItemReached());
    QVERIFY(navigator._positionReached);
    QCOMPARE(navigator._timeReached, 10.0f);
    // 39.5 - 10 = 29.5 s, still short of 30. The setpoint stays at the centre until the hold is
    // over; at time 40 exactly 30 s have passed and that is enough.
    navigator._now = 39.5f;
    QVERIFY(!navigator.isMissionItemReached());
    QCOMPARE(navigator._triplet.current.lat, loiter.latitude);

    navigator._now = 40;
    QVERIFY(navigator.isMissionItemReached());
    // the exit: where the clockwise circle's tangent towards the next item leaves it,
    // 50 m from the centre, the line to the next item touching the circle there
    const position_setpoint_s& cur = navigator._triplet.current;
    const double fromCentre = horizontalDistance(cur.lat, cur.lon, loiter.latitude, loiter.longitude);
    QVERIFY2(std::fabs(fromCentre - 50.0) < 2.0, qPrintable(QString::number(fromCentre)));
    // The centre, the exit and the next item form a right-angled triangle, so the way left is
    // sqrt(500 * 500 - 50 * 50) = 497.5 m. The exit lies about 5 m east and 49.7 m north of the
    // centre.
    const double toNext = horizontalDistance(cur.lat, cur.lon, following.latitude, following.longitude);
    QVERIFY2(std::fabs(toNext - std::sqrt(500.0 * 500.0 - 50.0 * 50.0)) < 2.0, qPrintable(QString::number(toNext)));
    // clockwise: the exit lies north of the line from the centre to the next item (east)
    QVERIFY(cur.lat > loiter.latitude);
}

// A fixed-wing aircraft cannot climb on the spot. A waypoint that is near in plan, within 1.2 * 80
// = 96 m, but far above is turned into a loiter, and the height is gained on the circle.
void MissionSimulationTest::fixedWingWaypointFarAboveCircles()
{
    NavigateMission navigator;
    const simulation_state_s below = stateAt(0, 0, 420, false, 16, 0);
    const mission_item_s high = item(16, 30, 0, 120);   // 100 m above, within 1.2 loiter radii
    prepare(navigator, {high, item(16, 0, 1000, 120)}, below, false);

    QVERIFY(!navigator.isMissionItemReached());
    QCOMPARE(navigator._triplet.current.type, position_setpoint_s::SETPOINT_TYPE_LOITER);
    QCOMPARE(navigator._triplet.current.loiter_direction, 1);
    // The waypoint names no radius, so this one is NAV_LOITER_RAD.
    QCOMPARE(navigator._triplet.current.loiter_radius, 80.0f);

    // at height, within 1.2 loiter radii, but heading north while the next item is east
    navigator.updateGlobalPosition(stateAt(30, 10, 518, false, 16, 0));
    QVERIFY(!navigator.isMissionItemReached());
    // Position and course are judged apart: the place is remembered as reached, while the item
    // stays open until the aircraft points towards the next one. Leaving earlier would start the
    // next leg with a wide turn.
    QVERIFY(navigator._positionReached);
    // with the course towards it
    navigator.updateGlobalPosition(stateAt(30, 10, 518, false, 16, float(M_PI / 2)));
    QVERIFY(navigator.isMissionItemReached());
}

void MissionSimulationTest::vtolTransitionToggles()
{
    mission_item_s transition;
    transition.command = NavigateMission::DO_VTOL_TRANSITION;
    NavigateMission navigator;
    prepare(navigator, {transition}, stateAt(0, 0, 430, true), true);
    // The answer is immediate and each call flips the mode, as the second one shows. A caller that
    // asked twice in one step would end in the mode it started in.
    QVERIFY(navigator.isMissionItemReached());
    QVERIFY(!navigator._isRotaryWing);
    QVERIFY(navigator.isMissionItemReached());
    QVERIFY(navigator._isRotaryWing);
}

// In rotary-wing mode the demanded speed is the distance times a gain, at most the cruise speed,
// and the error is multiplied by 1.8. From rest that is 8 * 1.8 = 14.4, cut to the limit of 5; at
// 10 m/s it is (8 - 10) * 1.8 = -3.6.
void MissionSimulationTest::controlVelocity_data()
{
    QTest::addColumn<bool>("rotaryWing");
    QTest::addColumn<double>("distance");
    QTest::addColumn<float>("speed");
    QTest::addColumn<float>("cruisingSpeed");
    QTest::addColumn<float>("expected");
    QTest::newRow("rotary from rest, limited") << true << 100.0 << 0.0f << -1.0f << 5.0f;
    QTest::newRow("rotary at cruise") << true << 100.0 << 8.0f << -1.0f << 0.0f;
    QTest::newRow("rotary above cruise") << true << 100.0 << 10.0f << -1.0f << -3.6f;
    // MPC_XY_P is 0.95, but the gain used is 0.6. Two metres away this demands 1.2 m/s and so
    // brakes from 2 m/s with -1.44 m/s^2.
    QTest::newRow("rotary close, gain capped at 0.6") << true << 2.0 << 2.0f << -1.0f << (1.2f - 2.0f) * 1.8f;
    QTest::newRow("rotary own speed") << true << 100.0 << 2.0f << 3.0f << 1.8f;
    // An item's own speed can lower the cruise speed but not raise it: 30 is cut to 8, and (8 - 7)
    // * 1.8 = 1.8.
    QTest::newRow("rotary own speed over cruise") << true << 100.0 << 7.0f << 30.0f << 1.8f;
    QTest::newRow("rotary NaN speed is the default") << true << 100.0 << 7.0f << kNaN << 1.8f;
    QTest::newRow("fixed at trim") << false << 100.0 << 16.0f << -1.0f << 0.0f;
    QTest::newRow("fixed slow") << false << 100.0 << 10.0f << -1.0f << 3.0f;
    // In fixed-wing mode the speed is held between 10 and 20, and half the error is the
    // acceleration: (20 - 16) / 2 = 2. In the row below, 5 is raised to 10 and gives (10 - 16) / 2
    // = -3.
    QTest::newRow("fixed own speed above max") << false << 100.0 << 16.0f << 30.0f << 2.0f;
    QTest::newRow("fixed own speed below min") << false << 100.0 << 16.0f << 5.0f << -3.0f;
}

void MissionSimulationTest::controlVelocity()
{
    QFETCH(bool, rotaryWing);
    QFETCH(double, distance);
    QFETCH(float, speed);
    QFETCH(float, cruisingSpeed);
    QFETCH(float, expected);

    MissionPathPredictor simulator;
    simulator._params = defaultParams();
    // Flies at yaw 0 straight at a setpoint due north and at the same height, so neither turning
    // nor climbing enters into the result.
    const simulation_state_s s = stateAt(0, 0, 420, rotaryWing, speed, 0);
    position_setpoint_s sp;
    sp.lat = latAt(distance);
    sp.lon = lonAt(0);
    sp.alt = 420;
    sp.cruising_speed = cruisingSpeed;
    const float acceleration = simulator.controlVelocity(s, sp);
    QVERIFY2(std::fabs(acceleration - expected) < 1e-3f, qPrintable(QString::number(acceleration)));
}

void MissionSimulationTest::altitudeRamp_data()
{
    QTest::addColumn<bool>("rotaryWing");
    QTest::addColumn<double>("toB");
    QTest::addColumn<double>("legLength");
    QTest::addColumn<float>("expected");
    // from 420 m at A to 440 m at B
    QTest::newRow("at A") << true << 100.0 << 100.0 << 420.0f;
    // The ramp is complete at the acceptance radius of 5 m before B and so is 95 m long on a leg
    // of 100 m. Half way along the leg the setpoint is 420 + 20 * 50 / 95 = 430.5 m, not 430.
    QTest::newRow("half way") << true << 50.0 << 100.0 << 420.0f + 20.0f * 50.0f / 95.0f;
    QTest::newRow("5 m before B") << true << 5.0 << 100.0 << 440.0f;
    QTest::newRow("past the ramp") << true << 2.0 << 100.0 << 440.0f;
    QTest::newRow("short leg: no ramp") << true << 5.0 << 10.0 << 440.0f;
    // fixed wing: the ramp ends at the L1 switch distance before B, 80 m at 16 m/s
    QTest::newRow("fixed wing half way") << false << 500.0 << 1000.0 << 420.0f + 20.0f * 500.0f / 920.0f;
}

void MissionSimulationTest::altitudeRamp()
{
    QFETCH(bool, rotaryWing);
    QFETCH(double, toB);
    QFETCH(double, legLength);
    QFETCH(float, expected);

    // A new simulator for each row, because the closest distance so far is kept in it and would
    // carry over into the next row's ramp.
    MissionPathPredictor simulator;
    simulator._params = defaultParams();
    // limits wide enough that the vertical speed is the altitude error itself
    simulator._params[MPC_Z_VEL_MAX_UP] = simulator._params[MPC_Z_VEL_MAX_DN] = 1000;
    simulator._params[FW_T_CLMB_R_SP] = simulator._params[FW_T_SINK_R_SP] = 1000;
    simulator._homeAltitude = static_cast<float>(kHomeAlt);
    map_projection_init(&simulator._projectionReference, kHomeLat, kHomeLon);

    position_setpoint_triplet_s t;
    // The ramp starts at the previous setpoint, so both its position and its altitude have to be
    // marked valid.
    t.previous.valid = t.previous.alt_valid = true;
    t.previous.lat = latAt(0);
    t.previous.lon = lonAt(0);
    t.previous.alt = 420;
    t.current.valid = true;
    t.current.lat = latAt(legLength);
    t.current.lon = lonAt(0);
    t.current.alt = 440;
    t.current.yaw = kNaN;

    // The aircraft needs its 16 m/s because the end of the ramp depends on the speed. The
    // rotary-wing rows stand still.
    simulation_state_s s = stateAt(legLength - toB, 0, 420, rotaryWing, rotaryWing ? 0.0f : 16.0f, 0);
    // The controller takes the height from z, so it must agree with alt.
    s.z = static_cast<float>(kHomeAlt) - s.alt;
    const MissionPathPredictor::Control control = simulator.controlPosition(s, t);
    // Turns the vertical speed back into the altitude setpoint. Vertical speed is positive
    // downwards: with z = -20 and -10.5 m/s the setpoint is 400 + 20 + 10.5 = 430.5 m.
    const float setpoint = static_cast<float>(kHomeAlt) - s.z - control.verticalSpeed;
    QVERIFY2(std::fabs(setpoint - expected) < 0.3f, qPrintable(QString::number(setpoint)));
}

// The ramp follows the smallest distance to the setpoint so far and not the present one. A vehicle
// blown off course or turning wide is therefore not sent down again.
void MissionSimulationTest::rampFollowsClosestApproach()
{
    MissionPathPredictor simulator;
    simulator._params = defaultParams();
    simulator._params[MPC_Z_VEL_MAX_UP] = simulator._params[MPC_Z_VEL_MAX_DN] = 1000;
    simulator._homeAltitude = static_cast<float>(kHomeAlt);

    position_setpoint_triplet_s t;
    t.previous.valid = t.previous.alt_valid = true;
    t.previous.lat = latAt(0);
    t.previous.lon = lonAt(0);
    t.previous.alt = 420;
    t.current.lat = latAt(100);
    t.current.lon = lonAt(0);
    t.current.alt = 440;
    t.current.yaw = kNaN;

    // Holds the simulator by reference, so the calls share its closest distance. The nearer
    // position has to be asked for first, or there would be nothing to keep.
    auto setpointAt = [&](double north) {
        simulation_state_s s = stateAt(north, 0, 420, true);
        s.z = static_cast<float>(kHomeAlt) - s.alt;
        return static_cast<float>(kHomeAlt) - s.z - simulator.controlPosition(s, t).verticalSpeed;
    };
    // At 50 m the setpoint is about 430.5 m. Going back to 20 m north would give 420 + 20 * 20 /
    // 95 = 424.2 m if the present distance were used.
    const float halfWay = setpointAt(50);
    QVERIFY2(std::fabs(simulator._minDistanceToSetpoint - 50.0f) < 1.0f, qPrintable(QString::number(simulator._minDistanceToSetpoint)));
    // drifting back does not move the ramp backwards
    QCOMPARE(setpointAt(20), halfWay);
}

void MissionSimulationTest::newSetpointRestartsRamp()
{
    // a closest approach of 3 m belongs to the previous setpoint: the new one starts over
    MissionPathPredictor simulator;
    // Sets by hand what simulateSingleStep needs when it is called without the surrounding
    // simulation loop.
    simulator._dt = 0.5f;
    simulator._params = defaultParams();
    simulator._homeAltitude = static_cast<float>(kHomeAlt);
    map_projection_init(&simulator._projectionReference, kHomeLat, kHomeLon);
    const simulation_state_s s = stateAt(0, 0, 420, true);
    // Works on the navigator inside the simulator, as that is the one whose setpoints a step
    // reads.
    prepare(simulator._navigator, {item(16, 0, 0, 20), item(16, 100, 0, 40), item(16, 200, 0, 40)}, s, true);
    simulator._navigator._currentIndex = 1;
    simulator._navigator._missionItem = simulator._navigator._mission.at(1);
    simulator._navigator.setPosSpTriplet();
    // Without the restart the smaller value would win over the real 100 m. Being inside the 5 m
    // where the ramp ends, it would demand the full target height at the very start of the leg.
    simulator._minDistanceToSetpoint = 3;

    simulator.simulateSingleStep(s);
    QVERIFY2(std::fabs(simulator._minDistanceToSetpoint - 100.0f) < 1.0f, qPrintable(QString::number(simulator._minDistanceToSetpoint)));
    // The setpoints are remembered after the step, so the next one can tell whether they have
    // changed. Otherwise the distance would start afresh at every step.
    QVERIFY(MissionPathPredictor::areTripletsEqual(simulator._lastTriplet, simulator._navigator._triplet));
}

void MissionSimulationTest::updateStateEulerStep()
{
    MissionPathPredictor simulator;
    simulator._dt = 0.5f;
    // The step moves the vehicle in local metres and derives altitude from home's height and
    // latitude and longitude from the projection, so both must be set first.
    simulator._homeAltitude = static_cast<float>(kHomeAlt);
    map_projection_init(&simulator._projectionReference, kHomeLat, kHomeLon);
    simulation_state_s s = stateAt(0, 0, 420, true, 4, 0);   // 4 m/s north
    s.z = -20;

    // Half a second of 2 m/s^2 takes the speed from 4 to 5 m/s, and half a second of pi / 2 rad/s
    // turns by pi / 4. The new velocity is 5 m/s along the new yaw, so its two parts are equal. A
    // vertical speed of -3 lifts the vehicle by 1.5 m.
    const simulation_state_s next = simulator.UpdateState(s, 2.0f, float(M_PI / 2), -3.0f);
    QCOMPARE(next.yaw, float(M_PI / 4));
    const float speed = std::sqrt(next.vx * next.vx + next.vy * next.vy);
    QVERIFY(std::fabs(speed - 5.0f) < 1e-5f);
    QVERIFY(std::fabs(next.vx - next.vy) < 1e-5f);
    // positions move with the velocity from before the step
    QCOMPARE(next.x, 2.0f);
    QCOMPARE(next.y, 0.0f);
    QCOMPARE(next.z, -21.5f);
    QCOMPARE(next.alt, 421.5f);
    QCOMPARE(next.time, 0.5f);
    QVERIFY(std::fabs(horizontalDistance(next.lat, next.lon, kHomeLat, kHomeLon) - 2.0) < 1.0);

    // the speed never goes negative
    const simulation_state_s stopped = simulator.UpdateState(s, -100.0f, 0.0f, 0.0f);
    // 4 - 100 * 0.5 would be -46 m/s. The speed stops at zero, so hard braking does not make the
    // vehicle fly backwards.
    QCOMPARE(stopped.vx, 0.0f);
    QCOMPARE(stopped.vy, 0.0f);
}

void MissionSimulationTest::fixedWingTurnRate()
{
    MissionPathPredictor simulator;
    simulator._params = defaultParams();
    // Above the 33 degrees of bank that this turn asks for, so the first result is not cut.
    simulator._l1Control.roll_limit = math::radians(50.0f);
    const simulation_state_s s = stateAt(0, 0, 420, false, 16, float(M_PI / 2));   // flying east
    // the leg goes north: a left turn of k gs^2 / L1 = 2 * 256 / 80 m/s^2
    const PathVector2f A(static_cast<float>(s.lat), static_cast<float>(s.lon));
    // A float holds a latitude near 47 degrees only in steps of about 0.4 m. Over a leg of 1000 m
    // that hardly turns its direction.
    const PathVector2f B(static_cast<float>(latAt(1000)), static_cast<float>(lonAt(0)));
    float rate = simulator.controlHeading(s, A, B, 0, 1, false, position_setpoint_s::SETPOINT_TYPE_POSITION, kNaN);
    // The sideways acceleration is 2 * 256 / 80 = 6.4 m/s^2, negative for a left turn, and the
    // bank is about -33 degrees. The bank is worked out with 9.80665 and the turn rate with 9.81.
    // At about -0.4 rad/s the two would differ by more than the tolerance of 1e-4, so the values
    // are not interchangeable here.
    const float bank = std::atan(-6.4f / 9.80665f);
    QVERIFY(std::fabs(simulator._l1Control.roll_setpoint - bank) < 1e-4f);
    QVERIFY(std::fabs(rate - std::tan(bank) * 9.81f / 16.0f) < 1e-4f);

    // limited by the bank limit
    simulator._l1Control.roll_limit = math::radians(20.0f);
    // The same turn with a limit of 20 degrees: the bank stops at the limit and the rate drops
    // from about -0.40 to -0.22 rad/s.
    rate = simulator.controlHeading(s, A, B, 0, 1, false, position_setpoint_s::SETPOINT_TYPE_POSITION, kNaN);
    QCOMPARE(simulator._l1Control.roll_setpoint, -math::radians(20.0f));
    QVERIFY(std::fabs(rate - std::tan(-math::radians(20.0f)) * 9.81f / 16.0f) < 1e-4f);
    // the navigator's acceptance radius follows the L1 switch distance
    QCOMPARE(simulator._navigator._acceptanceRadius, simulator._l1Control.switch_distance(500.0f));

    // rotary wing: the whole heading error in one second
    const float rotaryRate = simulator.controlHeading(s, A, B, 0, 1, true, position_setpoint_s::SETPOINT_TYPE_POSITION, kNaN);
    // Without a yaw demand the vehicle turns towards B, from east to north, which is -pi / 2.
    QVERIFY(std::fabs(rotaryRate + float(M_PI / 2)) < 1e-3f);
    // A yaw that is not NaN replaces the course. The difference is wrapped into half a turn either
    // way, so the vehicle takes the shorter way round.
    QCOMPARE(simulator.controlHeading(s, A, B, 0, 1, true, position_setpoint_s::SETPOINT_TYPE_POSITION, 2.0f),
             matrix::wrap_pi(2.0f - float(M_PI / 2)));
}

void MissionSimulationTest::stepBudget_data()
{
    QTest::addColumn<float>("flightTimeMax");
    QTest::addColumn<bool>("present");
    QTest::addColumn<float>("dt");
    QTest::addColumn<int>("steps");
    // An hour is added to the flight time before it is divided by the step: (3540 + 3600) / 0.5 =
    // 14280. Without a usable flight time the budget is three hours, 10800 / 0.5 = 21600.
    QTest::newRow("firmware plugin default") << 3540.0f << true << 0.5f << 14280;
    QTest::newRow("absent: three hours") << 0.0f << false << 0.5f << 21600;
    QTest::newRow("zero: three hours") << 0.0f << true << 0.5f << 21600;
    QTest::newRow("disabled: three hours") << -1.0f << true << 0.5f << 21600;
    // The seconds are cut to a whole number before the hour is added: (100 + 3600) / 0.5 = 7400.
    QTest::newRow("fraction truncated") << 100.7f << true << 0.5f << 7400;
}

void MissionSimulationTest::stepBudget()
{
    QFETCH(float, flightTimeMax);
    QFETCH(bool, present);
    QFETCH(float, dt);
    QFETCH(int, steps);
    MissionPathPredictor simulator;
    simulator._dt = dt;
    QMap<QString, float> params;
    // An absent key and a stored zero are different maps but must lead to the same budget, so both
    // are tried.
    if (present) {
        params[DUV_FLT_TIME_MAX] = flightTimeMax;
    }
    QCOMPARE(simulator.stepBudget(params), steps);
}

void MissionSimulationTest::budgetExhaustedKeepsTimes()
{
    // without a position gain the vehicle never moves towards the waypoint
    QMap<QString, float> params = defaultParams();
    // A missing parameter acts as a gain of zero, and so the demanded speed is zero. The waypoint
    // is at the height of the start, so there is no vertical movement either.
    params.remove(MPC_XY_P);
    params[DUV_FLT_TIME_MAX] = 1;   // 3601 s: 7202 steps
    const simulation_result_s r = simulate({item(16, 100, 0, 0)}, stateAt(0, 0, 400, true), params);
    QVERIFY(r.latitudes.isEmpty());
    QVERIFY(r.altitudes.isEmpty());
    // The budget is 7202 steps and the time counts one fewer, 7201 * 0.5 = 3600.5 s. A mission
    // that does not finish gives up its points but keeps its times, so a caller must look at the
    // points to see that it failed.
    QCOMPARE(r.rotary_wing_time, 7201 * 0.5f);
    QCOMPARE(r.fixed_wing_time, 0.0f);
}

void MissionSimulationTest::rotaryMissionFlies()
{
    // Takeoff and first waypoint share group 1, so four items lead to three group records.
    const QVector<mission_item_s> items = {item(NavigateMission::NAV_TAKEOFF, 0, 0, 20, 1), item(16, 100, 0, 20, 1),
                                           item(16, 100, 100, 30, 2), item(NavigateMission::NAV_LAND, 0, 100, 0, 3)};
    const simulation_result_s r = simulate(items, stateAt(0, 0, 400, true));
    const int n = r.latitudes.size();
    QVERIFY(n > 0);
    QCOMPARE(r.longitudes.size(), n);
    QCOMPARE(r.altitudes.size(), n);
    // One point is stored for each step of 0.5 s, so the time and the number of points must agree
    // exactly.
    QCOMPARE(r.rotary_wing_time, n * 0.5f);
    QCOMPARE(r.fixed_wing_time, 0.0f);

    // it lands where the land item is, at home altitude
    QVERIFY2(horizontalDistance(r.latitudes.last(), r.longitudes.last(), items[3].latitude, items[3].longitude) <= 5.5,
             qPrintable(QString::number(horizontalDistance(r.latitudes.last(), r.longitudes.last(), items[3].latitude, items[3].longitude))));
    QVERIFY(std::fabs(r.altitudes.last() - kHomeAlt) <= 1.0);
    // it passes each waypoint within the acceptance radius, and never flies far above 430 m
    for (int w = 1; w <= 2; w++) {
        // Looks for the closest simulated point, since the vehicle passes a waypoint between steps
        // and need not stop on it. The limit is the acceptance radius of 5 m plus half a metre.
        double closest = 1e9;
        for (int i = 0; i < n; i++) {
            closest = std::min(closest, horizontalDistance(r.latitudes[i], r.longitudes[i], items[w].latitude, items[w].longitude));
        }
        QVERIFY2(closest <= 5.5, qPrintable(QString("waypoint %1: %2").arg(w).arg(closest)));
    }
    // The highest item is at 400 + 30 = 430 m, which leaves one metre for overshoot.
    QVERIFY(*std::max_element(r.altitudes.begin(), r.altitudes.end()) < 431.0);

    // 300 m at no more than 8 m/s, 20 m up at 3 m/s and 20 m down at 1.5 m/s
    QVERIFY2(r.rotary_wing_time > 300.0f / 8.0f + 20.0f / 3.0f + 20.0f / 1.5f, qPrintable(QString::number(r.rotary_wing_time)));
    // The lower bound above comes to 37.5 + 6.7 + 13.3 = 57.5 s. This upper one is loose and only
    // catches a vehicle that hangs about or circles.
    QVERIFY2(r.rotary_wing_time < 180.0f, qPrintable(QString::number(r.rotary_wing_time)));

    // one record per group, and together they cover the flight up to the last step's start
    QCOMPARE(r.inter_waypoint_data.size(), 3);
    float sum = 0;
    for (int i = 0; i < 3; i++) {
        QCOMPARE(r.inter_waypoint_data[i].group_tag, int32_t(i + 1));
        QVERIFY(r.inter_waypoint_data[i].flight_time > 0.0f);
        sum += r.inter_waypoint_data[i].flight_time;
    }
    QVERIFY2(std::fabs(sum - (r.rotary_wing_time - 0.5f)) < 1e-2f, qPrintable(QString::number(sum)));
}

// The start itself is not among the points. With a waypoint straight above, the climb runs at its
// limit, so the first point is 400 + 3 * 0.5 = 401.5 m and the second 403 m.
void MissionSimulationTest::firstPointIsOneStepOn()
{
    const simulation_state_s start = stateAt(0, 0, 400, true);
    const simulation_result_s r = simulate({item(16, 0, 0, 50)}, start);
    // Must hold before the first two points are read.
    QVERIFY(r.altitudes.size() > 2);
    // at rest: the position moves with the velocity before the step, the height with the
    // climb limit of 3 m/s for 0.5 s
    QVERIFY(horizontalDistance(r.latitudes[0], r.longitudes[0], start.lat, start.lon) < 1.0);
    QVERIFY2(std::fabs(r.altitudes[0] - 401.5) < 1e-3, qPrintable(QString::number(r.altitudes[0])));
    QVERIFY2(std::fabs(r.altitudes[1] - 403.0) < 1e-3, qPrintable(QString::number(r.altitudes[1])));
}

void MissionSimulationTest::smoothingWindow()
{
    const QVector<mission_item_s> items = {item(16, 60, 0, 20), item(16, 60, 60, 20)};
    const simulation_state_s start = stateAt(0, 0, 400, true);
    const simulation_result_s raw = simulate(items, start, defaultParams(), 0);
    const simulation_result_s smooth = simulate(items, start, defaultParams(), 2);
    const int n = raw.latitudes.size();
    // Long enough to have points in the middle to average as well as untouched ones at both ends.
    QVERIFY(n >= 10);
    QCOMPARE(smooth.latitudes.size(), n);
    for (int i = 0; i < n; i++) {
        // A smoothing of 2 averages five points, the point itself and two on either side. With n =
        // 10 the points 3 to 7 are averaged, while 0 to 2 and 8 to 9 stay as they were.
        if (i > 2 && i < n - 2) {
            double lat = 0, lon = 0, alt = 0;
            for (int j = i - 2; j <= i + 2; j++) {
                // Sums the raw points. If the average were taken over values that had already been
                // smoothed, the results would drift away from these.
                lat += raw.latitudes[j];
                lon += raw.longitudes[j];
                alt += raw.altitudes[j];
            }
            QVERIFY2(std::fabs(smooth.latitudes[i] - lat / 5) < 1e-12, qPrintable(QString::number(i)));
            QVERIFY(std::fabs(smooth.longitudes[i] - lon / 5) < 1e-12);
            // A wider tolerance than for the coordinates: altitudes are hundreds of metres,
            // whereas 1e-12 is meant for degrees.
            QVERIFY(std::fabs(smooth.altitudes[i] - alt / 5) < 1e-3);
        } else {
            QCOMPARE(smooth.latitudes[i], raw.latitudes[i]);
            QCOMPARE(smooth.altitudes[i], raw.altitudes[i]);
        }
    }
}

void MissionSimulationTest::fixedWingMissionFlies()
{
    // already flying north at trim speed, 100 m up: a square of 1 km legs
    const QVector<mission_item_s> items = {item(16, 1000, 0, 100), item(16, 1000, 1000, 100), item(16, 0, 1000, 100),
                                           item(16, 0, 0, 100)};
    // Starts in flight at the height of the items, in fixed-wing mode, so the mission needs no
    // takeoff and no time may be booked as rotary-wing.
    const simulation_result_s r = simulate(items, stateAt(0, 0, 500, false, 16, 0));
    const int n = r.latitudes.size();
    QVERIFY(n > 0);
    QCOMPARE(r.rotary_wing_time, 0.0f);
    QCOMPARE(r.fixed_wing_time, n * 0.5f);
    // 4 km at 16 m/s; the corners are cut, by at most the L1 switch distance each
    QVERIFY2(r.fixed_wing_time > 3000.0f / 16.0f && r.fixed_wing_time < 4400.0f / 16.0f, qPrintable(QString::number(r.fixed_wing_time)));
    for (int w = 0; w < items.size(); w++) {
        double closest = 1e9;
        for (int i = 0; i < n; i++) {
            closest = std::min(closest, horizontalDistance(r.latitudes[i], r.longitudes[i], items[w].latitude, items[w].longitude));
        }
        // An aircraft that turns ahead of a corner does not pass over the waypoint. The bound
        // leaves room for the switch distance, which is around 80 m at 16 m/s.
        QVERIFY2(closest < 110.0, qPrintable(QString("waypoint %1: %2").arg(w).arg(closest)));
    }
    for (double alt : r.altitudes) {
        // All items are at 100 m above home, so any change of height would come from the
        // simulation itself.
        QVERIFY(std::fabs(alt - 500.0) < 1.0);
    }
}

void MissionSimulationTest::vtolMissionUsesBothModes()
{
    QMap<QString, float> params = defaultParams();
    params[VT_F_TR_OL_TM] = 3;
    // The takeoff item lies 200 m north of the start, so a climb that went straight towards it
    // would be seen to leave the spot.
    const QVector<mission_item_s> items = {item(NavigateMission::NAV_VTOL_TAKEOFF, 200, 0, 40), item(16, 1500, 0, 60),
                                           item(16, 1500, 1500, 60), item(NavigateMission::NAV_VTOL_LAND, 0, 0, 0)};
    const simulation_result_s r = simulate(items, stateAt(0, 0, 400, true), params);
    const int n = r.latitudes.size();
    QVERIFY(n > 0);
    QVERIFY2(r.rotary_wing_time > 0.0f && r.fixed_wing_time > 0.0f,
             qPrintable(QString("%1 %2").arg(r.rotary_wing_time).arg(r.fixed_wing_time)));
    // Each step is booked to exactly one of the two modes, so together they must give the whole
    // flight.
    QCOMPARE(r.rotary_wing_time + r.fixed_wing_time, n * 0.5f);
    // the climb is vertical, in rotary-wing mode, to 40 m
    QVERIFY(horizontalDistance(r.latitudes[10], r.longitudes[10], kHomeLat, kHomeLon) < 2.0);
    // The landing is at home, 1500 m and more from the last waypoint, so the vehicle has to fly
    // back, slow down and come down in rotary-wing mode.
    QVERIFY(std::fabs(r.altitudes.last() - kHomeAlt) <= 1.0);
    QVERIFY(horizontalDistance(r.latitudes.last(), r.longitudes.last(), kHomeLat, kHomeLon) <= 5.5);
}

QTEST_GUILESS_MAIN(MissionSimulationTest)
#include "MissionSimulationTest.moc"
