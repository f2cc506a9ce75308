/*
 * Checks the path predictions at three levels: the static conversions in CustomFirmwarePlugin, the
 * calls through a live vehicle, and PathPredictionRunner with its signals. The plugin factory has
 * to exist before the first vehicle starts, and predictions are made only for a vehicle that is
 * active. Synchronous results through the vehicle serve as the reference for the runner's results.
 * mission() builds the plans, whose first item is the planned home and not something to fly.
 */
#include "VehicleTestSupport.h"

#include <QThread>

#include <cmath>
#include <limits>

#include "CustomFirmwarePlugin.h"
#include "FirmwarePlugin.h"
#include "MissionItem.h"
#include "PathPredictionRunner.h"
#include "PathPredictorParameters.h"

namespace {

// Unwraps the variants, so lists are compared with QGeoCoordinate's own equality. An entry of
// another type becomes an invalid coordinate and so fails a comparison with a valid one.
QList<QGeoCoordinate> coordinates(const QVariantList& list)
{
    QList<QGeoCoordinate> result;
    for (const QVariant& v : list) {
        result.append(v.value<QGeoCoordinate>());
    }
    return result;
}

}

// The custom plugin's path predictions: the conversion of plan items, the vehicle's
// parameters and start state, the guard on the active vehicle, the vehicle's
// forwarders, the base plugin's refusal, and the runner that predicts on a worker.
class PathPredictionHooksTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void itemConversion_data();
    void itemConversion();
    void firstItemIsNoRecord();
    void parameterDefaults();
    void startState_data();
    void startState();
    void onlyTheActiveVehicleIsPredicted();
    void predictionsThroughTheVehicle();
    void basePluginRefuses();
    void runnerDeliversOnItsThread();
    void runnerDropsSupersededResults();
    void runnerReportsAnUnfinishedMission();

private:
    // The vehicle on its sink link, started as the active vehicle.
    struct Station : SinkLinkStation {
        // Waits until the manager names the vehicle as active and the vehicle says so itself; the
        // predictions refuse to run otherwise. The conditions are tested once more after the wait,
        // so a timeout gives false.
        bool start(MAV_TYPE type, uint8_t sysId = 3)
        {
            if (!SinkLinkStation::start(type, sysId)) {
                return false;
            }
            WAIT_UNTIL(fixture.manager.activeVehicle() == vehicle && vehicle->active(), 5000);
            return fixture.manager.activeVehicle() == vehicle && vehicle->active();
        }
    };

    // The planned home, then a takeoff, waypoints and a landing (north, east in metres).
    static QList<MissionItem*> mission(QObject* parent, const QList<QPointF>& waypoints, double altitude = 20)
    {
        // About 111195 m per degree on a sphere of 6371 km. A degree of longitude is shorter by
        // cos 47°, about 75835 m, so 100 m north is 0.00090 degrees and 100 m east is 0.00132.
        const double metresPerDegree = 6371000.0 * M_PI / 180.0;
        auto at = [&](double north, double east) {
            return QGeoCoordinate(47.0 + north / metresPerDegree, 8.0 + east / (metresPerDegree * std::cos(47.0 * M_PI / 180.0)));
        };
        QList<MissionItem*> items;
        int seq = 0;
        auto add = [&](MAV_CMD command, const QGeoCoordinate& c, double alt, MAV_FRAME frame) {
            // Items are children of the given object and die with it; the returned list only
            // points to them. The sequence number counts up from 0, which makes home item 0. The
            // fourth parameter is NaN, so no heading is given.
            items.append(new MissionItem(seq++, command, frame, 0, 0, 0, qQNaN(), c.latitude(), c.longitude(), alt, true, false, parent));
        };
        add(MAV_CMD_NAV_WAYPOINT, at(0, 0), 0, MAV_FRAME_GLOBAL);
        add(MAV_CMD_NAV_TAKEOFF, at(0, 0), altitude, MAV_FRAME_GLOBAL_RELATIVE_ALT);
        for (const QPointF& p : waypoints) {
            add(MAV_CMD_NAV_WAYPOINT, at(p.x(), p.y()), altitude, MAV_FRAME_GLOBAL_RELATIVE_ALT);
        }
        // Lands where the last waypoint is, so the waypoint list must not be empty. Two waypoints
        // make five items: home, takeoff, two waypoints and land.
        add(MAV_CMD_NAV_LAND, at(waypoints.last().x(), waypoints.last().y()), 0, MAV_FRAME_GLOBAL_RELATIVE_ALT);
        return items;
    }
};

void PathPredictionHooksTest::initTestCase()
{
    // Building the factory is all that is needed. Being static it lives until the program ends and
    // so outlasts each test's vehicle.
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
}

// The same four parameters mean different things per command, so each row states which record
// fields they may fill; the other fields must stay at zero or false.
void PathPredictionHooksTest::itemConversion_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("frame");
    QTest::addColumn<QVector<double>>("params");   // param1 to param4
    QTest::addColumn<float>("holdTime");
    QTest::addColumn<bool>("headingRequired");
    QTest::addColumn<float>("loiterRadius");
    QTest::addColumn<bool>("exitXtrack");
    QTest::addColumn<float>("speed");
    QTest::addColumn<bool>("relative");
    const int rel = MAV_FRAME_GLOBAL_RELATIVE_ALT;
    // Hold time comes from the first parameter, radius from the third, and the exit flag from the
    // fourth.
    QTest::newRow("loiter time") << int(MAV_CMD_NAV_LOITER_TIME) << rel << QVector<double>{20, 0, 50, 1}
                                 << 20.0f << false << 50.0f << true << 0.0f << true;
    // Here the first parameter is the heading flag and the second the radius, unlike in the row
    // above.
    QTest::newRow("loiter to altitude") << int(MAV_CMD_NAV_LOITER_TO_ALT) << rel << QVector<double>{1, 80, 0, 0}
                                        << 0.0f << true << 80.0f << false << 0.0f << true;
    // NaN is not equal to 0, so both flags become true. The radius keeps its minus sign.
    QTest::newRow("NaN counts as set") << int(MAV_CMD_NAV_LOITER_TO_ALT) << rel << QVector<double>{qQNaN(), -60, 0, qQNaN()}
                                       << 0.0f << true << -60.0f << true << 0.0f << true;
    // Only the second parameter, 7, is carried, as the speed; the 1 and the -1 leave no trace in
    // the record.
    QTest::newRow("change speed") << int(MAV_CMD_DO_CHANGE_SPEED) << rel << QVector<double>{1, 7, -1, 0}
                                  << 0.0f << false << 0.0f << false << 7.0f << true;
    // All four parameters are set, yet no field takes any of them.
    QTest::newRow("waypoint hold is not carried") << int(MAV_CMD_NAV_WAYPOINT) << rel << QVector<double>{5, 2, 3, 4}
                                                  << 0.0f << false << 0.0f << false << 0.0f << true;
    // heights above mean sea level stay so; the relative frames are relative to home
    QTest::newRow("global frame") << int(MAV_CMD_NAV_WAYPOINT) << int(MAV_FRAME_GLOBAL) << QVector<double>{0, 0, 0, 0}
                                  << 0.0f << false << 0.0f << false << 0.0f << false;
    // The integer variants of the frames must behave like their plain counterparts.
    QTest::newRow("global int frame") << int(MAV_CMD_NAV_WAYPOINT) << int(MAV_FRAME_GLOBAL_INT) << QVector<double>{0, 0, 0, 0}
                                      << 0.0f << false << 0.0f << false << 0.0f << false;
    QTest::newRow("relative int frame") << int(MAV_CMD_NAV_WAYPOINT) << int(MAV_FRAME_GLOBAL_RELATIVE_ALT_INT)
                                        << QVector<double>{0, 0, 0, 0} << 0.0f << false << 0.0f << false << 0.0f << true;
}

void PathPredictionHooksTest::itemConversion()
{
    QFETCH(int, command);
    QFETCH(int, frame);
    QFETCH(QVector<double>, params);
    QFETCH(float, holdTime);
    QFETCH(bool, headingRequired);
    QFETCH(float, loiterRadius);
    QFETCH(bool, exitXtrack);
    QFETCH(float, speed);
    QFETCH(bool, relative);

    QObject parent;
    QList<MissionItem*> items;
    // Stands in for the planned home, which gives no record, so the item under test has to be the
    // second one.
    items.append(new MissionItem(0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 0, 0, 0, 0, 47, 8, 400, true, false, &parent));
    auto* converted = new MissionItem(1, static_cast<MAV_CMD>(command), static_cast<MAV_FRAME>(frame), params[0], params[1], params[2],
                                      params[3], 47.5, 8.5, 123.25, true, false, &parent);
    // The tag links a record back to its plan item and must pass through unchanged.
    converted->setGroupTag(7);
    items.append(converted);

    const QVector<mission_item_s> records = CustomFirmwarePlugin::predictorItems(items);
    // Guards the first() below, which needs a list that is not empty.
    QCOMPARE(records.size(), 1);
    const mission_item_s& r = records.first();
    QCOMPARE(r.command, int32_t(command));
    QCOMPARE(r.latitude, 47.5);
    QCOMPARE(r.longitude, 8.5);
    // The record holds the altitude as float; 123.25 is exact in that type, so nothing is lost in
    // the conversion.
    QCOMPARE(r.altitude, 123.25f);
    QCOMPARE(r.group_tag, int32_t(7));
    QCOMPARE(r.hold_time, holdTime);
    QCOMPARE(r.heading_required, headingRequired);
    QCOMPARE(r.loiter_radius, loiterRadius);
    QCOMPARE(r.exit_xtrack, exitXtrack);
    QCOMPARE(r.speed, speed);
    QCOMPARE(r.relative_altitude, relative);
    // Acceptance radius and yaw stay 0 in each row, also for the waypoint whose second and fourth
    // parameters are 2 and 4.
    QCOMPARE(r.acceptance_radius, 0.0f);
    QCOMPARE(r.yaw, 0.0f);
}

void PathPredictionHooksTest::firstItemIsNoRecord()
{
    QObject parent;
    QList<MissionItem*> items;
    items.append(new MissionItem(0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 0, 0, 0, 0, 47, 8, 400, true, false, &parent));
    // A plan with nothing but its home gives an empty result.
    QVERIFY(CustomFirmwarePlugin::predictorItems(items).isEmpty());
    // an item without a position gives NaN for it
    items.append(new MissionItem(1, MAV_CMD_DO_VTOL_TRANSITION, MAV_FRAME_MISSION, 4, 0, 0, 0, qQNaN(), qQNaN(), 0, true, false, &parent));
    const QVector<mission_item_s> records = CustomFirmwarePlugin::predictorItems(items);
    QCOMPARE(records.size(), 1);
    // NaN is not equal to itself, so it is tested with isnan and not compared.
    QVERIFY(std::isnan(records.first().latitude));
    QVERIFY(std::isnan(records.first().longitude));
}

void PathPredictionHooksTest::parameterDefaults()
{
    // no vehicle parameters at all: every key takes the plugin's default
    Station s;
    QVERIFY(s.start(MAV_TYPE_QUADROTOR));
    const QMap<QString, float> params = CustomFirmwarePlugin::predictorParameters(s.vehicle);
    // The count catches a key too many or too few; the loop after it names the missing one in its
    // message.
    QCOMPARE(params.keys().size(), 23);
    for (const QString& name : PathPredictorParameter::names()) {
        QVERIFY2(params.contains(name), qPrintable(name));
    }
    QCOMPARE(params.value(PathPredictorParameter::FW_L1_PERIOD), 20.0f);
    QCOMPARE(params.value(PathPredictorParameter::MPC_XY_P), 0.95f);
    QCOMPARE(params.value(PathPredictorParameter::MPC_XY_VEL_P_ACC), 1.8f);
    QCOMPARE(params.value(PathPredictorParameter::DUV_FLT_TIME_MAX), 3540.0f);
    // 2 is the value of MAV_TYPE_QUADROTOR, the type this vehicle was started with.
    QCOMPARE(params.value(PathPredictorParameter::MAV_TYPE), 2.0f);
    QCOMPARE(params.value(PathPredictorParameter::VT_B_REV_DEL), 0.0f);
}

// vx points north and vy east. Heading 90 at 10 m/s gives 10 · cos 90° = 0 north and 10 · sin 90°
// = 10 east; heading 225 gives -7.07 for both.
void PathPredictionHooksTest::startState_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("headingDeg");
    QTest::addColumn<double>("groundSpeed");
    QTest::addColumn<bool>("rotaryWing");
    QTest::addColumn<float>("vx");
    QTest::addColumn<float>("vy");
    QTest::newRow("fixed wing heading east") << int(MAV_TYPE_FIXED_WING) << 90.0 << 10.0 << false << 0.0f << 10.0f;
    QTest::newRow("fixed wing heading south-west") << int(MAV_TYPE_FIXED_WING) << 225.0 << 10.0 << false
                                                   << float(-10 / M_SQRT2) << float(-10 / M_SQRT2);
    // The ground speed of 10 is ignored for a multicopter: its prediction starts at rest
    // horizontally.
    QTest::newRow("multicopter hovers") << int(MAV_TYPE_QUADROTOR) << 90.0 << 10.0 << true << 0.0f << 0.0f;
}

void PathPredictionHooksTest::startState()
{
    QFETCH(int, type);
    QFETCH(double, headingDeg);
    QFETCH(double, groundSpeed);
    QFETCH(bool, rotaryWing);
    QFETCH(float, vx);
    QFETCH(float, vy);

    Station s;
    QVERIFY(s.start(static_cast<MAV_TYPE>(type)));
    s.vehicle->heading()->setRawValue(headingDeg);
    s.vehicle->groundSpeed()->setRawValue(groundSpeed);
    s.vehicle->climbRate()->setRawValue(1.5);
    // An unknown altitude makes the state fall back on the start coordinate, whose 432 is checked
    // at the end.
    s.vehicle->altitudeAMSL()->setRawValue(qQNaN());

    const QGeoCoordinate start(47.1, 8.1, 432);
    const simulation_state_s state = CustomFirmwarePlugin::predictorStartState(s.vehicle, start);
    QCOMPARE(state.rotary_wing, rotaryWing);
    // degrees to radians with pi itself
    QVERIFY2(std::fabs(state.yaw - float(headingDeg * M_PI / 180.0)) < 1e-6f, qPrintable(QString::number(state.yaw, 'g', 9)));
    // A tolerance is needed: with the yaw held as float, 10 · cos 90° comes out as a tiny number
    // and not as exactly 0.
    QVERIFY2(std::fabs(state.vx - vx) < 1e-4f && std::fabs(state.vy - vy) < 1e-4f, qPrintable(QString("%1 %2").arg(state.vx).arg(state.vy)));
    // The vehicle reports climb as positive upwards, the start state counts downwards: a climb of
    // 1.5 becomes -1.5.
    QCOMPARE(state.vz, -1.5f);
    // no position and no altitude from the vehicle yet: those of the start
    QCOMPARE(state.lat, 47.1);
    QCOMPARE(state.lon, 8.1);
    QCOMPARE(state.alt, 432.0f);
}

void PathPredictionHooksTest::onlyTheActiveVehicleIsPredicted()
{
    Station s;
    QVERIFY(s.start(MAV_TYPE_QUADROTOR));
    // A heartbeat signal from system 9 makes the manager create a second vehicle on the same link.
    // The first one stays active, which the check below confirms.
    emit s.fixture.protocol.vehicleHeartbeatInfo(s.link, 9, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    Vehicle* other = s.fixture.manager.getVehicleById(9);
    QVERIFY(other);
    QCOMPARE(s.fixture.manager.activeVehicle(), s.vehicle);

    QObject parent;
    QList<MissionItem*> items = mission(&parent, {{100, 0}, {100, 100}});
    QList<MissionItem*> none;
    // The cast succeeds only if the vehicle got its plugin from the custom factory, which depends
    // on initTestCase().
    auto* plugin = qobject_cast<CustomFirmwarePlugin*>(s.vehicle->firmwarePlugin());
    QVERIFY(plugin);

    // Recognisable values in the output arguments: a refused prediction must leave them as they
    // were, not clear them.
    const QVariantList sentinel{QVariant::fromValue(QGeoCoordinate(1, 2))};
    const QVector<inter_waypoint_data_s> legsBefore{{5, 6.0f}};
    struct Case { Vehicle* vehicle; QList<MissionItem*>* items; const char* name; };
    // Each case breaks one condition and keeps the other arguments usable, so a failure points to
    // a single guard.
    for (const Case& c : {Case{other, &items, "not active"}, Case{nullptr, &items, "no vehicle"}, Case{s.vehicle, &none, "no items"}}) {
        // Fresh outputs for each case, so one that overwrites them cannot affect the next.
        QVariantList path = sentinel;
        QByteArray json("old");
        plugin->predictDubinsPath(c.vehicle, *c.items, path, json);
        QVERIFY2(coordinates(path) == coordinates(sentinel) && json == "old", c.name);
        float time = 42;
        QVector<inter_waypoint_data_s> legs = legsBefore;
        plugin->predictMissionFromWaypoints(c.vehicle, *c.items, path, time, legs);
        QVERIFY2(coordinates(path) == coordinates(sentinel) && time == 42.0f && legs.size() == 1 && legs[0].group_tag == 5, c.name);
    }

    // an inactive vehicle neither
    s.vehicle->setActive(false);
    // Same check with the vehicle's own active flag off: the call goes straight to the plugin, so
    // the guard has to be there and not in the vehicle.
    QVariantList path = sentinel;
    QByteArray json("old");
    plugin->predictDubinsPath(s.vehicle, items, path, json);
    QCOMPARE(coordinates(path), coordinates(sentinel));
    QCOMPARE(json, QByteArray("old"));
    PathPredictionRunner runner;
    // A refused request returns false and starts no work, so the runner is not busy afterwards.
    QVERIFY(!runner.predictMission(s.vehicle, items));
    QVERIFY(!runner.predictDubinsPath(other, items));
    QVERIFY(!runner.busy());
}

void PathPredictionHooksTest::predictionsThroughTheVehicle()
{
    Station s;
    QVERIFY(s.start(MAV_TYPE_QUADROTOR));
    QObject parent;
    QList<MissionItem*> items = mission(&parent, {{100, 0}, {100, 100}, {0, 100}});

    QVariantList path;
    QByteArray json;
    s.vehicle->predictDubinsPath(items, path, json);
    // three waypoints: three pieces at least, 100 points each
    QVERIFY(path.size() >= 300);
    // Each piece adds exactly 100 points, so a remainder would mean a piece was cut short.
    QCOMPARE(path.size() % 100, 0);
    QVERIFY(path.first().value<QGeoCoordinate>().isValid());
    // compact, keys sorted
    QVERIFY2(json.startsWith("{\"elements\":[{\""), json.left(40).constData());
    // "flight_speed" sorts after "elements" and so closes the object. The speed is written as 3,
    // without decimals.
    QVERIFY(json.endsWith(",\"flight_speed\":3}"));
    QVERIFY(!json.contains('\n'));

    QVariantList track;
    // No prediction can give a negative time, so an output that was never written would fail the
    // check below.
    float totalTime = -1;
    QVector<inter_waypoint_data_s> legs;
    s.vehicle->predictMissionFromWaypoints(items, track, totalTime, legs);
    QVERIFY(track.size() > 10);
    // The track has one point per half second: 100 points stand for 50 s.
    QCOMPARE(totalTime, track.size() * 0.5f);
    QVERIFY(!legs.isEmpty());
    const QGeoCoordinate last = track.last().value<QGeoCoordinate>();
    const QGeoCoordinate landing = items.last()->coordinate();
    // The track has to end within 6 m of the land item, not exactly on it. Only latitude and
    // longitude are taken over, since this is about the place and not the height.
    QVERIFY2(last.distanceTo(QGeoCoordinate(landing.latitude(), landing.longitude())) < 6.0, "lands at the land item");
}

void PathPredictionHooksTest::basePluginRefuses()
{
    FirmwarePlugin base;
    QObject parent;
    QList<MissionItem*> items = mission(&parent, {{100, 0}});
    // Any value will do here, a coordinate is not needed: the base plugin must leave it alone.
    QVariantList path{QVariant(1)};
    QByteArray json("old");
    float time = 3;
    QVector<inter_waypoint_data_s> legs;
    // Must come before the call it belongs to. It takes up one warning, and the test fails if that
    // warning does not appear, so each of the two calls has its own.
    QTest::ignoreMessage(QtWarningMsg, "Error - calling an unimplemented function");
    base.predictDubinsPath(nullptr, items, path, json);
    QTest::ignoreMessage(QtWarningMsg, "Error - calling an unimplemented function");
    base.predictMissionFromWaypoints(nullptr, items, path, time, legs);
    // The refusal is only a warning; the outputs still hold what they held before.
    QCOMPARE(path, QVariantList{QVariant(1)});
    QCOMPARE(json, QByteArray("old"));
    QCOMPARE(time, 3.0f);
}

void PathPredictionHooksTest::runnerDeliversOnItsThread()
{
    Station s;
    QVERIFY(s.start(MAV_TYPE_QUADROTOR));
    QObject parent;
    QList<MissionItem*> items = mission(&parent, {{100, 0}, {100, 100}});

    // the same prediction, synchronously, for comparison
    QVariantList track;
    float totalTime = -1;
    QVector<inter_waypoint_data_s> legs;
    // The runner is expected to give exactly these values, so the prediction must give the same
    // result each time it runs on the same plan and vehicle state.
    s.vehicle->predictMissionFromWaypoints(items, track, totalTime, legs);
    QVariantList path;
    QByteArray json;
    s.vehicle->predictDubinsPath(items, path, json);

    PathPredictionRunner runner;
    QThread* deliveredOn = nullptr;
    connect(&runner, &PathPredictionRunner::missionPredicted, this, [&]() { deliveredOn = QThread::currentThread(); });
    QSignalSpy missionSpy(&runner, &PathPredictionRunner::missionPredicted);
    QSignalSpy dubinsSpy(&runner, &PathPredictionRunner::dubinsPathPredicted);
    QVERIFY(runner.predictMission(s.vehicle, items));
    // The two kinds of prediction are separate requests: the second does not replace the first,
    // and each reports once.
    QVERIFY(runner.predictDubinsPath(s.vehicle, items));
    QVERIFY(runner.busy());
    // Polling runs the event loop, which the results need in order to arrive. The limit is
    // generous because a prediction simulates the whole flight.
    QTRY_VERIFY_WITH_TIMEOUT(!runner.busy(), 60000);

    // No further wait: by the time busy() turns false, both results must have been signalled.
    QCOMPARE(missionSpy.count(), 1);
    QCOMPARE(deliveredOn, QThread::currentThread());
    // The signal carries success, track, total time and legs, in that order.
    QCOMPARE(missionSpy[0][0].toBool(), true);
    QCOMPARE(coordinates(missionSpy[0][1].toList()), coordinates(track));
    QCOMPARE(missionSpy[0][2].toFloat(), totalTime);
    // Only the number of legs is compared here, not their contents.
    QCOMPARE(missionSpy[0][3].value<QVector<inter_waypoint_data_s>>().size(), legs.size());
    QCOMPARE(dubinsSpy.count(), 1);
    QCOMPARE(coordinates(dubinsSpy[0][0].toList()), coordinates(path));
    QCOMPARE(dubinsSpy[0][1].toByteArray(), json);
}

void PathPredictionHooksTest::runnerDropsSupersededResults()
{
    Station s;
    QVERIFY(s.start(MAV_TYPE_QUADROTOR));
    QObject parent;
    // Legs of about 2 km against 50 m: the long prediction takes more work, so the short one,
    // though requested later, may well finish first.
    QList<MissionItem*> longMission = mission(&parent, {{2000, 0}, {2000, 2000}, {0, 2000}, {0, 100}});
    QList<MissionItem*> shortMission = mission(&parent, {{50, 0}, {50, 50}});

    QVariantList shortTrack;
    float shortTime = -1;
    QVector<inter_waypoint_data_s> legs;
    s.vehicle->predictMissionFromWaypoints(shortMission, shortTrack, shortTime, legs);
    QVariantList shortPath;
    QByteArray shortJson;
    s.vehicle->predictDubinsPath(shortMission, shortPath, shortJson);
    // Makes sure that the JSON comparison at the end is not one of two empty texts.
    QVERIFY(!shortJson.isEmpty());

    PathPredictionRunner runner;
    QSignalSpy missionSpy(&runner, &PathPredictionRunner::missionPredicted);
    QSignalSpy dubinsSpy(&runner, &PathPredictionRunner::dubinsPathPredicted);
    QVERIFY(runner.predictMission(s.vehicle, longMission));
    QVERIFY(runner.predictDubinsPath(s.vehicle, longMission));
    // Replaces the long mission request, but not the long path request: newer requests count per
    // kind, so two signals remain in the end, one of each.
    QVERIFY(runner.predictMission(s.vehicle, shortMission));
    QVERIFY(runner.predictDubinsPath(s.vehicle, shortMission));
    QTRY_VERIFY_WITH_TIMEOUT(!runner.busy(), 60000);

    // whichever finished first, only the newest request's result is reported
    QCOMPARE(missionSpy.count(), 1);
    // The short mission's time and track identify which request was reported; the count alone
    // would also fit the long one.
    QCOMPARE(missionSpy[0][2].toFloat(), shortTime);
    QCOMPARE(coordinates(missionSpy[0][1].toList()), coordinates(shortTrack));
    QCOMPARE(dubinsSpy.count(), 1);
    QCOMPARE(dubinsSpy[0][1].toByteArray(), shortJson);
}

void PathPredictionHooksTest::runnerReportsAnUnfinishedMission()
{
    // a vehicle model that cannot move never finishes: no track
    CustomFirmwarePlugin::MissionPrediction request;
    mission_item_s waypoint;
    waypoint.command = MAV_CMD_NAV_WAYPOINT;
    // 0.001 degrees north of the start, about 111 m, so the waypoint cannot count as reached from
    // the outset.
    waypoint.latitude = 47.001;
    waypoint.longitude = 8.0;
    waypoint.altitude = 20;
    waypoint.relative_altitude = true;
    request.items = {waypoint};
    request.home = QGeoCoordinate(47.0, 8.0, 400);
    // Without a vehicle the call still gives a set of parameters, two of which are overwritten
    // below. The request is built by hand and needs no active vehicle.
    request.params = CustomFirmwarePlugin::predictorParameters(nullptr);
    // With this gain at 0 a distance to the waypoint no longer turns into a speed, so the model
    // stays where it is.
    request.params[PathPredictorParameter::MPC_XY_P] = 0;
    // The default is 3540; the low value makes the simulation give up soon instead of running
    // through a long flight.
    request.params[PathPredictorParameter::DUV_FLT_TIME_MAX] = 1;
    // Starts at the home position and height; the remaining fields of the state keep their
    // defaults.
    request.state.lat = 47.0;
    request.state.lon = 8.0;
    request.state.alt = 400;

    PathPredictionRunner runner;
    QSignalSpy missionSpy(&runner, &PathPredictionRunner::missionPredicted);
    runner.predictMission(request);
    // A failed prediction must also be signalled, exactly once, or a listener would wait for ever.
    QTRY_COMPARE_WITH_TIMEOUT(missionSpy.count(), 1, 60000);
    // False together with an empty track: the points simulated up to the limit are not handed out.
    QCOMPARE(missionSpy[0][0].toBool(), false);
    QVERIFY(missionSpy[0][1].toList().isEmpty());
}

QTEST_GUILESS_MAIN(PathPredictionHooksTest)
#include "tst_PathPredictionHooks.moc"
