// The plan's predicted paths: the 200 ms wait that gathers a burst of edits into one
// prediction, the prediction made off the GUI thread whose result comes back queued
// (and is dropped when a newer request or a clear came first), the mission items made
// for it, which do not outlive the request, the Dubins path only where the vehicle's
// registry offers it, the station time from the vehicle's home, and the plan's altitude
// mode per vehicle type.

#include "PlanItemTestSupport.h"
#include "VehicleTestSupport.h"

#include "MissionCommandTree.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "PathPredictionRunner.h"
#include "RegistryUiAdapter.h"
#include "SettingsFact.h"
#include "SimpleMissionItem.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>

namespace {

const QGeoCoordinate kHome(47.3705, 8.5505, 432.5);

QGeoCoordinate at(double north, double east)
{
    QGeoCoordinate c = kHome.atDistanceAndAzimuth(north, 0).atDistanceAndAzimuth(east, 90);
    c.setAltitude(qQNaN());
    return c;
}

// A mission laid into the controller's list as a load leaves it: the settings item at
// home, a takeoff and waypoints.
class Mission
{
public:
    explicit Mission(PlanMasterController& plan)
        : _plan(plan)
        , controller(plan.missionController())
    {
        auto* settings = new MissionSettingsItem(&plan, false, controller->visualItems());
        controller->visualItems()->append(settings);
        settings->setCoordinate(kHome);
        add(MAV_CMD_NAV_TAKEOFF, at(0, 0));
    }

    SimpleMissionItem* add(MAV_CMD command, const QGeoCoordinate& c, double altitude = 30)
    {
        MissionItem missionItem(_sequence++, command, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), c.latitude(), c.longitude(),
                                altitude, true, false);
        auto* item = new SimpleMissionItem(&_plan, false, missionItem, controller->visualItems());
        controller->visualItems()->append(item);
        return item;
    }

    SimpleMissionItem* waypoint(double north, double east = 0) { return add(MAV_CMD_NAV_WAYPOINT, at(north, east)); }

    // The legs (and the waypoint path the predictors start from).
    void recalcLegs() { QVERIFY(QMetaObject::invokeMethod(controller, "_recalcFlightPathSegments", Qt::DirectConnection)); }
    void predictNow() { QVERIFY(QMetaObject::invokeMethod(controller, "_updatePathPredictor", Qt::DirectConnection)); }
    void predictDubinsNow() { QVERIFY(QMetaObject::invokeMethod(controller, "_updateDubinsPathPredictor", Qt::DirectConnection)); }

    PathPredictionRunner* runner() const { return controller->findChild<PathPredictionRunner*>(); }
    // No request waits for its worker any more: every result that will come has come.
    bool idle() const { return !runner() || !runner()->busy(); }

    // How close the predicted track comes to a point (metres; infinite without a track).
    double trackDistanceTo(const QGeoCoordinate& point) const
    {
        double nearest = qInf();
        for (const QVariant& v : controller->predictedWaypointPath()) {
            nearest = qMin(nearest, v.value<QGeoCoordinate>().distanceTo(point));
        }
        return nearest;
    }

    // The legs give the path the predictors start from; the flight status that follows
    // them (queued) starts the 200 ms wait, and its prediction comes. Afterwards nothing
    // waits to be predicted.
    void settle()
    {
        QSignalSpy predicted(controller, &MissionController::predictedWaypointPathChanged);
        recalcLegs();
        QTRY_VERIFY_WITH_TIMEOUT(predicted.count() >= 1 && idle(), 30000);
    }

    PlanMasterController& _plan;
    MissionController* controller;

private:
    int _sequence = 1;
};

}   // namespace

class MissionControllerPredictionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void editsArePredicted();
    void resultArrivesQueued();
    void supersededResultIsDropped();
    void clearedResultIsDropped();
    void burstOfEditsGivesOnePrediction();
    void predictionItemsDoNotOutliveTheRequest();
    void vtolLabelsTakeTheLegTimes();
    void predictorSwitchedOff();
    void offlineVehicleIsNotPredicted();
    void dubinsPathOnlyWhereTheRegistryOffersIt_data();
    void dubinsPathOnlyWhereTheRegistryOffersIt();
    void stationTimeFromHome();
    void altitudeModeFollowsVehicleType_data();
    void altitudeModeFollowsVehicleType();
    void storedNoneReadsAsRelative();

private:
    // The active vehicle on a link whose far end is a bare socket.
    bool startStation(MAV_TYPE type);

    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    std::unique_ptr<SinkLinkStation> _station;
};

void MissionControllerPredictionTest::initTestCase()
{
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
}

void MissionControllerPredictionTest::cleanupTestCase()
{
    _station.reset();
    _tree.reset();
    _bed.stop();
}

void MissionControllerPredictionTest::init()
{
    _station.reset();
    _bed.reset();
    _bed.planView()->usePathPredictor()->setRawValue(true);
    _bed.planView()->useDubinsPath()->setRawValue(true);
    auto* mode = qobject_cast<SettingsFact*>(_bed.planView()->missionAltitudeMode());
    QVERIFY(mode);
    mode->setUserOverride(false);
    mode->setRawValue(OrvaneQmlGlobal::AltitudeModeRelative);
}

bool MissionControllerPredictionTest::startStation(MAV_TYPE type)
{
    _station = std::make_unique<SinkLinkStation>();
    if (!_station->start(type)) {
        return false;
    }
    MultiVehicleManager& manager = _station->fixture.manager;
    Vehicle* vehicle = _station->vehicle;
    WAIT_UNTIL(manager.activeVehicle() == vehicle && vehicle->active(), 10000);
    return manager.activeVehicle() == vehicle && vehicle->active();
}

// Through the controller's own inserts and item wiring: the edits end in the 200 ms wait
// and one prediction of the plan as it stands.
void MissionControllerPredictionTest::editsArePredicted()
{
    QVERIFY(startStation(MAV_TYPE_QUADROTOR));
    PlanMasterController plan(_station->vehicle);
    MissionController* c = plan.missionController();
    c->start(false);
    c->settingsItem()->setCoordinate(kHome);
    QVERIFY(c->insertTakeoffItem(at(0, 0)));
    QVERIFY(c->insertSimpleMissionItem(at(400, 0), -1));
    VisualMissionItem* last = c->insertSimpleMissionItem(at(400, 400), -1);
    QVERIFY(last);
    QSignalSpy predicted(c, &MissionController::predictedWaypointPathChanged);

    auto trackDistanceTo = [c](const QGeoCoordinate& point) {
        double nearest = qInf();
        for (const QVariant& v : c->predictedWaypointPath()) {
            nearest = qMin(nearest, v.value<QGeoCoordinate>().distanceTo(point));
        }
        return nearest;
    };
    QTRY_VERIFY_WITH_TIMEOUT(trackDistanceTo(last->coordinate()) < 50, 30000);
    QVERIFY(c->missionTime() > 0);

    // A moved waypoint is predicted anew.
    last->setCoordinate(at(800, 400));
    QTRY_VERIFY_WITH_TIMEOUT(trackDistanceTo(at(800, 400)) < 50, 30000);
}

// The worker's track comes back through the event loop, not within the call.
void MissionControllerPredictionTest::resultArrivesQueued()
{
    QVERIFY(startStation(MAV_TYPE_QUADROTOR));
    PlanMasterController plan(_station->vehicle);
    Mission mission(plan);
    mission.waypoint(300);
    SimpleMissionItem* last = mission.waypoint(300, 300);
    QSignalSpy predicted(mission.controller, &MissionController::predictedWaypointPathChanged);
    QSignalSpy time(mission.controller, &MissionController::missionTimeChanged);

    // The legs' flight status starts the 200 ms wait; the call that follows it only asks.
    mission.recalcLegs();
    QVERIFY(QMetaObject::invokeMethod(mission.controller, "_recalcMissionFlightStatus", Qt::DirectConnection));
    const double estimate = mission.controller->missionTime();
    QVERIFY(estimate > 0);
    mission.predictNow();
    QCOMPARE(predicted.count(), 0);
    QVERIFY(mission.controller->predictedWaypointPath().isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(predicted.count() >= 1, 30000);
    QVERIFY(!mission.controller->predictedWaypointPath().isEmpty());
    QVERIFY2(mission.trackDistanceTo(last->coordinate()) < 50, qPrintable(QString::number(mission.trackDistanceTo(last->coordinate()))));
    // The mission time is the predicted one now.
    QVERIFY(time.count() > 0);
    QVERIFY(mission.controller->missionTime() > 0);
    QVERIFY(mission.controller->missionTime() != estimate);
}

// An edit made while the worker predicts asks again; the older track never shows.
void MissionControllerPredictionTest::supersededResultIsDropped()
{
    QVERIFY(startStation(MAV_TYPE_QUADROTOR));
    PlanMasterController plan(_station->vehicle);
    Mission mission(plan);
    mission.waypoint(300);
    SimpleMissionItem* last = mission.waypoint(600);
    mission.settle();
    QSignalSpy predicted(mission.controller, &MissionController::predictedWaypointPathChanged);

    mission.predictNow();
    last->setCoordinate(at(300, 600));
    mission.predictNow();

    QTRY_VERIFY_WITH_TIMEOUT(mission.idle(), 30000);
    QCOMPARE(predicted.count(), 1);
    QVERIFY2(mission.trackDistanceTo(at(300, 600)) < 50, qPrintable(QString::number(mission.trackDistanceTo(at(300, 600)))));
    QVERIFY(mission.trackDistanceTo(at(600, 0)) > 200);
}

// A clear after the request wins over the result that follows it.
void MissionControllerPredictionTest::clearedResultIsDropped()
{
    QVERIFY(startStation(MAV_TYPE_QUADROTOR));
    PlanMasterController plan(_station->vehicle);
    Mission mission(plan);
    mission.waypoint(300);
    mission.waypoint(600);
    mission.settle();

    mission.predictNow();
    QSignalSpy predicted(mission.controller, &MissionController::predictedWaypointPathChanged);
    mission.controller->unconditionallyClearPredictedPath();
    QCOMPARE(predicted.count(), 1);

    QTRY_VERIFY_WITH_TIMEOUT(mission.idle(), 30000);
    QCOMPARE(predicted.count(), 1);
    QVERIFY(mission.controller->predictedWaypointPath().isEmpty());

    // The next trigger predicts again.
    mission.controller->updatePathPredictor();
    QTRY_COMPARE_WITH_TIMEOUT(predicted.count(), 2, 30000);
    QVERIFY(!mission.controller->predictedWaypointPath().isEmpty());
}

// Dragging a waypoint changes it many times; the prediction runs once, after the last.
void MissionControllerPredictionTest::burstOfEditsGivesOnePrediction()
{
    QVERIFY(startStation(MAV_TYPE_QUADROTOR));
    PlanMasterController plan(_station->vehicle);
    Mission mission(plan);
    mission.waypoint(300);
    SimpleMissionItem* dragged = mission.waypoint(600);
    mission.recalcLegs();
    QSignalSpy predicted(mission.controller, &MissionController::predictedWaypointPathChanged);

    for (int i = 1; i <= 20; i++) {
        dragged->setCoordinate(at(600, 10 * i));
        mission.controller->updatePathPredictor();
        QCoreApplication::processEvents();
    }
    mission.recalcLegs();
    QTRY_COMPARE_WITH_TIMEOUT(predicted.count(), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(mission.idle(), 30000);
    QCOMPARE(predicted.count(), 1);
    QVERIFY2(mission.trackDistanceTo(at(600, 200)) < 50, qPrintable(QString::number(mission.trackDistanceTo(at(600, 200)))));
}

// The MAVLink items made for a prediction go with the request: nothing piles up under
// the vehicle or the controller however often the plan is predicted.
void MissionControllerPredictionTest::predictionItemsDoNotOutliveTheRequest()
{
    QVERIFY(startStation(MAV_TYPE_QUADROTOR));
    PlanMasterController plan(_station->vehicle);
    Mission mission(plan);
    for (int i = 1; i <= 10; i++) {
        mission.waypoint(100 * i, 50 * (i % 2));
    }
    mission.settle();
    const int vehicleItems = _station->vehicle->findChildren<MissionItem*>().count();
    const int controllerItems = mission.controller->findChildren<MissionItem*>().count();

    QSignalSpy predicted(mission.controller, &MissionController::predictedWaypointPathChanged);
    for (int i = 0; i < 5; i++) {
        mission.predictNow();
        mission.predictDubinsNow();
        QTRY_VERIFY_WITH_TIMEOUT(mission.idle(), 30000);
    }
    QCOMPARE(predicted.count(), 5);
    QVERIFY(!mission.controller->predictedWaypointPath().isEmpty());
    QVERIFY(!mission.controller->dubinsPath().isEmpty());
    QCOMPARE(_station->vehicle->findChildren<MissionItem*>().count(), vehicleItems);
    QCOMPARE(mission.controller->findChildren<MissionItem*>().count(), controllerItems);
}

// A VTOL's leg labels carry the predicted leg times, published once they changed.
void MissionControllerPredictionTest::vtolLabelsTakeTheLegTimes()
{
    QVERIFY(startStation(MAV_TYPE_VTOL_QUADROTOR));
    PlanMasterController plan(_station->vehicle);
    Mission mission(plan);
    mission.waypoint(500);
    mission.waypoint(500, 500);
    QSignalSpy published(mission.controller, &MissionController::wayPointLabelsChanged);
    mission.settle();
    QVERIFY(!mission.controller->predictedWaypointPath().isEmpty());

    QCOMPARE(published.count(), 1);
    const QList<WaypointLabel> labels = mission.controller->property("wayPointLabels").value<QList<WaypointLabel>>();
    QCOMPARE(labels.count(), mission.controller->simpleFlightPathSegments()->count());
    QVERIFY(!labels.isEmpty());
    QVERIFY(labels.last().eta().isValid());
    QVERIFY(labels.last().eta().getData() > 0);

    // The same prediction again changes no label: nothing is published.
    mission.predictNow();
    QTRY_VERIFY_WITH_TIMEOUT(mission.idle(), 30000);
    QCOMPARE(published.count(), 1);
}

// Switching the predictor off clears its path at once, and the mission time falls back
// to the flight-status estimate.
void MissionControllerPredictionTest::predictorSwitchedOff()
{
    QVERIFY(startStation(MAV_TYPE_QUADROTOR));
    PlanMasterController plan(_station->vehicle);
    Mission mission(plan);
    mission.waypoint(300);
    mission.waypoint(600);
    mission.settle();
    QVERIFY(!mission.controller->predictedWaypointPath().isEmpty());
    QSignalSpy predicted(mission.controller, &MissionController::predictedWaypointPathChanged);
    const double estimate = mission.controller->missionHoverTime() + mission.controller->missionCruiseTime();
    QVERIFY(mission.controller->missionTime() != estimate);

    _bed.planView()->usePathPredictor()->setRawValue(false);
    QCOMPARE(predicted.count(), 1);
    QVERIFY(mission.controller->predictedWaypointPath().isEmpty());
    QCOMPARE(mission.controller->missionTime(), estimate);

    // Off, a trigger predicts nothing.
    mission.predictNow();
    QTRY_VERIFY_WITH_TIMEOUT(mission.idle(), 30000);
    QVERIFY(mission.controller->predictedWaypointPath().isEmpty());
}

// The plugin predicts for the active vehicle only: an offline plan gets an empty path,
// at once.
void MissionControllerPredictionTest::offlineVehicleIsNotPredicted()
{
    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    Mission mission(plan);
    mission.waypoint(300);
    mission.recalcLegs();
    QSignalSpy predicted(mission.controller, &MissionController::predictedWaypointPathChanged);
    mission.predictNow();
    QCOMPARE(predicted.count(), 1);
    QVERIFY(mission.controller->predictedWaypointPath().isEmpty());
    QVERIFY(mission.idle());
}

void MissionControllerPredictionTest::dubinsPathOnlyWhereTheRegistryOffersIt_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<bool>("dubins");
    QTest::newRow("multicopter: the registry offers it") << int(MAV_TYPE_QUADROTOR) << true;
    QTest::newRow("fixed wing: the registry does not") << int(MAV_TYPE_FIXED_WING) << false;
}

void MissionControllerPredictionTest::dubinsPathOnlyWhereTheRegistryOffersIt()
{
    QFETCH(int, vehicleType);
    QFETCH(bool, dubins);
    QVERIFY(startStation(static_cast<MAV_TYPE>(vehicleType)));
    QCOMPARE(_station->vehicle->registryUiAdapter()->hasDubinsPath(), dubins);
    PlanMasterController plan(_station->vehicle);
    Mission mission(plan);
    mission.waypoint(300);
    mission.waypoint(300, 300);
    mission.waypoint(600, 300);
    mission.recalcLegs();
    QSignalSpy changed(mission.controller, &MissionController::dubinsPathChanged);

    mission.predictDubinsNow();
    QTRY_VERIFY_WITH_TIMEOUT(mission.idle(), 30000);
    if (dubins) {
        QTRY_VERIFY_WITH_TIMEOUT(!mission.controller->dubinsPath().isEmpty(), 30000);
        QVERIFY(!mission.controller->dubinsPathData().isEmpty());
        QCOMPARE(changed.count(), 2);   // cleared at the request, filled by the result
    } else {
        QCOMPARE(changed.count(), 0);
        QVERIFY(mission.controller->dubinsPath().isEmpty());
    }
}

// A point 1500 m from the vehicle's home at home's altitude, trim airspeed 15 m/s:
// 100 s to get there of the 600 s left.
void MissionControllerPredictionTest::stationTimeFromHome()
{
    QVERIFY(startStation(MAV_TYPE_VTOL_QUADROTOR));
    mavlink_message_t message;
    mavlink_msg_home_position_pack(3, 1, &message, qRound(kHome.latitude() * 1e7), qRound(kHome.longitude() * 1e7),
                                   qRound(kHome.altitude() * 1000), 0, 0, 0, nullptr, 0, 0, 0, 0);
    _station->deliver(message);
    QTRY_VERIFY_WITH_TIMEOUT(_station->vehicle->homePosition().isValid(), 10000);

    PlanMasterController plan(_station->vehicle);
    QGeoCoordinate point = at(1500, 0);
    point.setAltitude(kHome.altitude());
    const double stationTime = plan.missionController()->getStationTime(point, 0, qQNaN(), 600, 15, 2, 5);
    QVERIFY2(std::fabs(stationTime - 500) < 0.5, qPrintable(QString::number(stationTime)));

    // 300 m above home, climbing at 5 m/s, outlasts the 100 s of the way there.
    point.setAltitude(kHome.altitude() + 1000);
    QVERIFY(std::fabs(plan.missionController()->getStationTime(point, 0, 600, qQNaN(), 15, 2, 5) - 400) < 0.5);
}

void MissionControllerPredictionTest::altitudeModeFollowsVehicleType_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<bool>("userSaved");
    QTest::addColumn<int>("mode");
    QTest::newRow("multicopter") << int(MAV_TYPE_QUADROTOR) << false << int(OrvaneQmlGlobal::AltitudeModeRelative);
    QTest::newRow("rover") << int(MAV_TYPE_GROUND_ROVER) << false << int(OrvaneQmlGlobal::AltitudeModeRelative);
    QTest::newRow("fixed wing") << int(MAV_TYPE_FIXED_WING) << false << int(OrvaneQmlGlobal::AltitudeModeAboveTerrain);
    QTest::newRow("VTOL") << int(MAV_TYPE_VTOL_QUADROTOR) << false << int(OrvaneQmlGlobal::AltitudeModeAboveTerrain);
    // A mode the user saved stays, whatever the vehicle.
    QTest::newRow("fixed wing, saved absolute") << int(MAV_TYPE_FIXED_WING) << true << int(OrvaneQmlGlobal::AltitudeModeAbsolute);
}

void MissionControllerPredictionTest::altitudeModeFollowsVehicleType()
{
    QFETCH(int, vehicleType);
    QFETCH(bool, userSaved);
    QFETCH(int, mode);
    auto* setting = qobject_cast<SettingsFact*>(_bed.planView()->missionAltitudeMode());
    if (userSaved) {
        setting->setUserOverride(true);
        setting->setRawValue(OrvaneQmlGlobal::AltitudeModeAbsolute);
    }
    // A new plan takes its mode from the setting, which follows the vehicle type.
    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, static_cast<MAV_TYPE>(vehicleType)));
    MissionController* mission = plan.missionController();
    QCOMPARE(setting->rawValue().toInt(), mode);
    QCOMPARE(int(mission->globalAltitudeMode()), mode);
    QCOMPARE(int(mission->globalAltitudeModeDefault()), mode);

    // A change of the setting reaches the plan.
    QSignalSpy changed(mission, &MissionController::globalAltitudeModeChanged);
    setting->setRawValue(OrvaneQmlGlobal::AltitudeModeTerrainFrame);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(mission->globalAltitudeMode(), OrvaneQmlGlobal::AltitudeModeTerrainFrame);
}

void MissionControllerPredictionTest::storedNoneReadsAsRelative()
{
    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    MissionController* mission = plan.missionController();
    QSignalSpy changed(mission, &MissionController::globalAltitudeModeChanged);
    mission->setGlobalAltitudeMode(OrvaneQmlGlobal::AltitudeModeNone);
    mission->setGlobalAltitudeMode(OrvaneQmlGlobal::AltitudeModeNone);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(mission->globalAltitudeMode(), OrvaneQmlGlobal::AltitudeModeNone);
    QCOMPARE(mission->globalAltitudeModeDefault(), OrvaneQmlGlobal::AltitudeModeRelative);
}

QTEST_MAIN(MissionControllerPredictionTest)
#include "tst_MissionControllerPrediction.moc"
