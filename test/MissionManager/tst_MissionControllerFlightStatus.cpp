// The mission's legs as the map draws them (segments, arrows, the way back home, the
// waypoint path), their terrain collisions against a loopback terrain service with a
// ridge, and the mission's flight figures (distances, hover and cruise times, battery
// figures, station time) against hand-computed ones.

#include "PlanItemTestSupport.h"

#include "AppSettings.h"
#include "CameraCalc.h"
#include "MissionSegmentModel.h"
#include "PlanMasterController.h"
#include "SurveyComplexItem.h"
#include "FirmwarePlugin.h"
#include "FlightPathSegment.h"
#include "MissionCommandTree.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>

namespace {

const QGeoCoordinate kHome(47.3705, 8.5505, 432.5);   // on the test bed's flat terrain

// One mission item of a table row: a command, where it stands (metres north and east of
// home), its altitude above home and its first two parameters.
struct Step {
    int command = MAV_CMD_NAV_WAYPOINT;
    double north = 0;
    double east = 0;
    double altitude = 30;
    double param1 = 0;
    double param2 = 0;
};

QGeoCoordinate at(double north, double east)
{
    QGeoCoordinate c = kHome.atDistanceAndAzimuth(north, 0);
    c = c.atDistanceAndAzimuth(east, 90);
    c.setAltitude(qQNaN());
    return c;
}

// A mission laid into the controller's list as a load leaves it: the settings item at
// home, then one plan item per step, numbered from 1. A loaded mission that does not end
// in a return or a landing has the end action Hold: no way home but a return item's.
class Mission
{
public:
    explicit Mission(PlanMasterController& plan, const QGeoCoordinate& home = kHome)
        : _plan(plan)
        , controller(plan.missionController())
    {
        settings = new MissionSettingsItem(&plan, false, list());
        list()->append(settings);
        settings->setCoordinate(home);
        settings->setMissionEndAction(MissionSettingsItem::Hold);
    }

    QmlObjectListModel* list() { return controller->visualItems(); }

    SimpleMissionItem* add(const Step& step)
    {
        const QGeoCoordinate c = at(step.north, step.east);
        const bool hasPosition = step.command != MAV_CMD_DO_CHANGE_SPEED && step.command != MAV_CMD_DO_VTOL_TRANSITION
                                 && step.command != MAV_CMD_NAV_RETURN_TO_LAUNCH;
        MissionItem missionItem(_sequence++, static_cast<MAV_CMD>(step.command), MAV_FRAME_GLOBAL_RELATIVE_ALT, step.param1,
                                step.param2, 0, hasPosition ? qQNaN() : 0, hasPosition ? c.latitude() : 0,
                                hasPosition ? c.longitude() : 0, hasPosition ? step.altitude : 0, true, false);
        auto* item = new SimpleMissionItem(&_plan, false, missionItem, list());
        list()->append(item);
        return item;
    }

    SimpleMissionItem* waypoint(double north, double east = 0, double altitude = 30)
    {
        Step step;
        step.north = north;
        step.east = east;
        step.altitude = altitude;
        return add(step);
    }

    // What the queued recalculations of an edit run, in their order.
    void recalc()
    {
        QVERIFY(QMetaObject::invokeMethod(controller, "_recalcFlightPathSegments", Qt::DirectConnection));
        QVERIFY(QMetaObject::invokeMethod(controller, "_recalcMissionFlightStatus", Qt::DirectConnection));
    }

    FlightPathSegment* segment(int index) { return controller->simpleFlightPathSegments()->value<FlightPathSegment*>(index); }
    FlightPathSegment* arrow(int index) { return controller->directionArrows()->value<FlightPathSegment*>(index); }

    MissionSettingsItem* settings = nullptr;
    PlanMasterController& _plan;
    MissionController* controller;

private:
    int _sequence = 1;
};

// The controller's flight-status runs, counted from its debug line.
int g_flightStatusRuns = 0;
int g_segmentRuns = 0;
QtMessageHandler g_previousHandler = nullptr;

void countFlightStatusRuns(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg && context.category && qstrcmp(context.category, "MissionControllerLog") == 0
        && message == QLatin1String("_recalcMissionFlightStatus")) {
        g_flightStatusRuns++;
        return;
    }
    if (type == QtDebugMsg && context.category && qstrcmp(context.category, "MissionControllerLog") == 0
        && message.startsWith(QLatin1String("_recalcFlightPathSegments "))) {
        g_segmentRuns++;
        return;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

bool sameLatLon(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    return a.isValid() && b.isValid() && a.distanceTo(b) < 0.01;
}

QGeoCoordinate pathPoint(MissionController* mission, int index)
{
    return mission->waypointPath().value(index).value<QGeoCoordinate>();
}

// A firmware plugin that reports a battery: what PX4's plugin does not, so that the
// battery figures have something to work with.
class BatteryPlugin : public FirmwarePlugin
{
public:
    void batteryConsumptionData(Vehicle*, int& mAhBattery, double& hoverAmps, double& cruiseAmps) const override
    {
        mAhBattery = 5000;
        hoverAmps = 20;
        cruiseAmps = 10;
    }
};

class BatteryPluginFactory : public FirmwarePluginFactory
{
public:
    FirmwarePlugin* firmwarePluginForAutopilot(MAV_AUTOPILOT, MAV_TYPE) override { return &plugin; }
    QList<MAV_AUTOPILOT> supportedFirmwareTypes() const override { return { MAV_AUTOPILOT_ARDUPILOTMEGA }; }
    QList<OrvMAVLink::FirmwareClass_t> supportedFirmwareClasses() const override { return { OrvMAVLink::FirmwareClassArduPilot }; }
    BatteryPlugin plugin;
};

}   // namespace

Q_DECLARE_METATYPE(QVector<Step>)

class MissionControllerFlightStatusTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void editsReachTheLegsAndFigures();
    void legsAndArrowsOfARunOfWaypoints();
    void legFromHome_data();
    void legFromHome();
    void returnToLaunchEndsTheLegs();
    void endActionWayHomeCounts_data();
    void endActionWayHomeCounts();
    void segmentsOutliveARecalculation();
    void onlyTheSettingsItem();
    void editedRegionOfInterestHighlightsItsLegs();
    void pathFollowsMovedAndPlacedItems();
    void ridgeMakesACollision_data();
    void ridgeMakesACollision();
    void collidingPatternsCountPerPlan();
    void flightFigures_data();
    void flightFigures();
    void batteryFigures_data();
    void batteryFigures();
    void labelsOnlyForVtol_data();
    void labelsOnlyForVtol();
    void stationTimeWithoutHome_data();
    void stationTimeWithoutHome();
    void burstOfChangesGivesOneRecalculation();
    void patternDistanceIsItsLegs_data();
    void patternDistanceIsItsLegs();
    void shortWalkTellsResetThenTotals();
    void largePlanWalkedOverSeveralTurns();
    void changeWhileWalking_data();
    void changeWhileWalking();
    void steadyRequestsStillPublish();
    void planLetGoWhileWalking_data();
    void planLetGoWhileWalking();
    void largePlanBoxOverSeveralTurns_data();
    void largePlanBoxOverSeveralTurns();

private:
    // An offline vehicle of that firmware and type, with the default speeds the
    // offline-editing settings give it in the program.
    Vehicle* vehicle(MAV_TYPE type, double hoverSpeed = 5, double cruiseSpeed = 15, MAV_AUTOPILOT firmware = MAV_AUTOPILOT_PX4);

    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
};

Vehicle* MissionControllerFlightStatusTest::vehicle(MAV_TYPE type, double hoverSpeed, double cruiseSpeed, MAV_AUTOPILOT firmware)
{
    Vehicle* v = _bed.vehicle(firmware, type);
    QMetaObject::invokeMethod(v, "_offlineHoverSpeedSettingChanged", Qt::DirectConnection, Q_ARG(QVariant, hoverSpeed));
    QMetaObject::invokeMethod(v, "_offlineCruiseSpeedSettingChanged", Qt::DirectConnection, Q_ARG(QVariant, cruiseSpeed));
    return v;
}

void MissionControllerFlightStatusTest::initTestCase()
{
    static BatteryPluginFactory* factory = new BatteryPluginFactory();
    Q_UNUSED(factory)
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
}

void MissionControllerFlightStatusTest::cleanupTestCase()
{
    _tree.reset();
    _bed.stop();
}

void MissionControllerFlightStatusTest::init()
{
    _bed.reset();
    AppSettings* app = _bed.settings->manager->appSettings();
    app->offlineEditingAscentSpeed()->setRawValue(3.0);
    app->offlineEditingDescentSpeed()->setRawValue(1.0);
    app->batteryPercentRemainingAnnounce()->setRawValue(30);
    _bed.planView()->showGimbalOnlyWhenSet()->setRawValue(false);
}

// Through the controller's own inserts and item wiring: each edit reaches the legs and
// the figures through the queued recalculations. The plan's end action, Return to Launch
// (a multicopter plan's default), flies home from the last waypoint, and that way counts.
void MissionControllerFlightStatusTest::editsReachTheLegsAndFigures()
{
    PlanMasterController plan(vehicle(MAV_TYPE_QUADROTOR));
    MissionController* c = plan.missionController();
    c->start(false);
    QVERIFY(c->settingsItem());
    c->settingsItem()->setCoordinate(kHome);
    QVERIFY(c->insertTakeoffItem(at(0, 0)));
    VisualMissionItem* wp1 = c->insertSimpleMissionItem(at(500, 0), -1);
    VisualMissionItem* wp2 = c->insertSimpleMissionItem(at(500, 500), -1);
    QVERIFY(wp1 && wp2);
    const QGeoCoordinate takeoff = c->takeoffMissionItem()->coordinate();
    auto expected = [&]() {
        return c->plannedHomePosition().distanceTo(takeoff) + takeoff.distanceTo(wp1->coordinate())
               + wp1->coordinate().distanceTo(wp2->coordinate()) + wp2->coordinate().distanceTo(c->plannedHomePosition());
    };
    QCOMPARE(c->settingsItem()->missionEndAction()->rawValue().toInt(), int(MissionSettingsItem::ReturnToLaunch));

    QTRY_COMPARE_WITH_TIMEOUT(c->simpleFlightPathSegments()->count(), 3, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(std::fabs(c->missionDistance() - expected()) < 0.5, 10000);
    QVERIFY(c->missionHoverTime() > 0);
    QCOMPARE(c->waypointPath().count(), 4);

    // Moving the last waypoint 500 m further east lengthens the last leg by as much.
    QSignalSpy distance(c, &MissionController::missionDistanceChanged);
    wp2->setCoordinate(at(500, 1000));
    QTRY_VERIFY_WITH_TIMEOUT(distance.count() > 0 && std::fabs(c->missionDistance() - expected()) < 0.5, 10000);
    QVERIFY(std::fabs(wp2->distance() - 1000) < 0.5);
    QVERIFY(sameLatLon(wp1->simpleFlightPathSegment()->coordinate2(), at(500, 1000)));
}

// Takeoff and eight waypoints: the home leg and the run of simple legs are plain but
// for every sixth, and the last leg carries an arrow too.
void MissionControllerFlightStatusTest::legsAndArrowsOfARunOfWaypoints()
{
    PlanMasterController plan(vehicle(MAV_TYPE_QUADROTOR));
    Mission mission(plan);
    Step takeoff;
    takeoff.command = MAV_CMD_NAV_TAKEOFF;
    takeoff.north = 50;
    mission.add(takeoff);
    QList<SimpleMissionItem*> waypoints;
    for (int i = 1; i <= 8; i++) {
        waypoints << mission.waypoint(50 + 100 * i, 20 * i);
    }
    mission.recalc();
    MissionController* c = mission.controller;

    QCOMPARE(c->simpleFlightPathSegments()->count(), 9);
    QVERIFY(sameLatLon(mission.segment(0)->coordinate1(), kHome));
    QVERIFY(sameLatLon(mission.segment(0)->coordinate2(), at(50, 0)));
    QVERIFY(sameLatLon(mission.segment(8)->coordinate2(), waypoints[7]->coordinate()));

    QCOMPARE(c->directionArrows()->count(), 2);
    QVERIFY(sameLatLon(mission.arrow(0)->coordinate1(), waypoints[5]->coordinate()));   // WP6 -> WP7
    QVERIFY(sameLatLon(mission.arrow(0)->coordinate2(), waypoints[6]->coordinate()));
    QCOMPARE(mission.arrow(1), mission.segment(8));                                      // the last leg, WP7 -> WP8
    QCOMPARE(c->endToHomeSegment(), nullptr);

    // Each leg hangs on the item it leaves.
    QCOMPARE(mission.settings->simpleFlightPathSegment(), mission.segment(0));
    QCOMPARE(waypoints[6]->simpleFlightPathSegment(), mission.segment(8));
    QCOMPARE(waypoints[7]->simpleFlightPathSegment(), nullptr);

    QCOMPARE(c->waypointPath().count(), 10);
    QVERIFY(sameLatLon(pathPoint(c, 0), kHome));
    QVERIFY(sameLatLon(pathPoint(c, 9), waypoints[7]->coordinate()));
}

void MissionControllerFlightStatusTest::legFromHome_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<bool>("takeoff");
    QTest::addColumn<bool>("homeLeg");
    QTest::addColumn<int>("distance");
    // The flight figures count the leg from home after a takeoff only.
    QTest::newRow("multicopter without takeoff") << int(MAV_TYPE_QUADROTOR) << false << false << 200;
    QTest::newRow("multicopter with takeoff") << int(MAV_TYPE_QUADROTOR) << true << true << 300;
    QTest::newRow("rover without takeoff") << int(MAV_TYPE_GROUND_ROVER) << false << true << 200;
}

void MissionControllerFlightStatusTest::legFromHome()
{
    QFETCH(int, vehicleType);
    QFETCH(bool, takeoff);
    QFETCH(bool, homeLeg);
    QFETCH(int, distance);
    PlanMasterController plan(vehicle(static_cast<MAV_TYPE>(vehicleType)));
    Mission mission(plan);
    if (takeoff) {
        Step step;
        step.command = MAV_CMD_NAV_TAKEOFF;
        step.north = 100;
        mission.add(step);
    } else {
        mission.waypoint(100);
    }
    mission.waypoint(300);
    mission.recalc();
    MissionController* c = mission.controller;

    QCOMPARE(c->simpleFlightPathSegments()->count(), homeLeg ? 2 : 1);
    QCOMPARE(c->waypointPath().count(), homeLeg ? 3 : 2);
    QCOMPARE(sameLatLon(pathPoint(c, 0), kHome), homeLeg);
    QCOMPARE(sameLatLon(mission.segment(0)->coordinate1(), kHome), homeLeg);
    QCOMPARE(qRound(c->missionDistance()), distance);
}

// Nothing is flown after a return: the way back is drawn level at the last altitude and
// counted with its descent.
void MissionControllerFlightStatusTest::returnToLaunchEndsTheLegs()
{
    PlanMasterController plan(vehicle(MAV_TYPE_QUADROTOR));
    Mission mission(plan);
    Step takeoff;
    takeoff.command = MAV_CMD_NAV_TAKEOFF;
    takeoff.altitude = 30;
    mission.add(takeoff);
    SimpleMissionItem* wp1 = mission.waypoint(500, 0, 30);
    SimpleMissionItem* wp2 = mission.waypoint(500, 500, 60);
    Step rtl;
    rtl.command = MAV_CMD_NAV_RETURN_TO_LAUNCH;
    mission.add(rtl);
    SimpleMissionItem* after = mission.waypoint(1000, 1000);
    mission.recalc();
    MissionController* c = mission.controller;

    FlightPathSegment* home = c->endToHomeSegment();
    QVERIFY(home);
    QVERIFY(sameLatLon(home->coordinate1(), wp2->coordinate()));
    QVERIFY(sameLatLon(home->coordinate2(), kHome));
    QCOMPARE(home->coord2AMSLAlt(), kHome.altitude() + 60);
    QCOMPARE(home->coord1AMSLAlt(), kHome.altitude() + 60);
    QCOMPARE(wp2->simpleFlightPathSegment(), home);
    QCOMPARE(after->simpleFlightPathSegment(), nullptr);
    QCOMPARE(c->simpleFlightPathSegments()->count(), 4);   // home, takeoff -> WP1, WP1 -> WP2, back
    QCOMPARE(c->waypointPath().count(), 4);                // home, takeoff, WP1, WP2

    // The item after the return gets no leg values.
    QCOMPARE(after->distance(), 0.0);
    QVERIFY(std::fabs(wp1->distance() - 500) < 0.01);

    // Hover: the climb (30 m at 3 m/s), 500 m, 500 m, the way back and its descent
    // (60 m at 1 m/s), all at 5 m/s.
    const double back = wp2->coordinate().distanceTo(kHome);
    QCOMPARE(qRound(c->missionDistance()), qRound(1000 + back));
    QCOMPARE(qRound(c->missionHoverTime() * 10), qRound((10 + 1000 / 5.0 + back / 5.0 + 60) * 10));
    QCOMPARE(c->missionCruiseTime(), 0.0);
}

// The end action Return to Launch flies home from the last position as a return item
// does: its way back and the descent at home count in the distance and the times, the
// same as with the item. A mission that ends in a landing, or whose vehicle is given no
// end action (a fixed wing), has no way back.
void MissionControllerFlightStatusTest::endActionWayHomeCounts_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<int>("endAction");
    QTest::addColumn<QString>("last");   // what follows the two waypoints: "", "rtl", "land"
    QTest::addColumn<bool>("wayBack");
    const int rtl = MissionSettingsItem::ReturnToLaunch;
    const int hold = MissionSettingsItem::Hold;
    QTest::newRow("multicopter, end action Return to Launch") << int(MAV_TYPE_QUADROTOR) << rtl << QString() << true;
    QTest::newRow("multicopter, a return item") << int(MAV_TYPE_QUADROTOR) << hold << QStringLiteral("rtl") << true;
    QTest::newRow("multicopter, a return item and the end action") << int(MAV_TYPE_QUADROTOR) << rtl << QStringLiteral("rtl") << true;
    QTest::newRow("multicopter, end action Hold") << int(MAV_TYPE_QUADROTOR) << hold << QString() << false;
    QTest::newRow("multicopter, a landing last") << int(MAV_TYPE_QUADROTOR) << rtl << QStringLiteral("land") << false;
    QTest::newRow("fixed wing, given no end action") << int(MAV_TYPE_FIXED_WING) << rtl << QString() << false;
}

void MissionControllerFlightStatusTest::endActionWayHomeCounts()
{
    QFETCH(int, vehicleType);
    QFETCH(int, endAction);
    QFETCH(QString, last);
    QFETCH(bool, wayBack);
    PlanMasterController plan(vehicle(static_cast<MAV_TYPE>(vehicleType)));
    Mission mission(plan);
    mission.settings->setMissionEndAction(static_cast<MissionSettingsItem::MissionEndAction>(endAction));
    Step takeoff;
    takeoff.command = MAV_CMD_NAV_TAKEOFF;
    takeoff.altitude = 30;
    mission.add(takeoff);
    mission.waypoint(500, 0, 30);
    Step end;
    end.north = 500;
    end.east = 500;
    end.altitude = 60;
    end.command = last == QLatin1String("land") ? MAV_CMD_NAV_LAND : MAV_CMD_NAV_WAYPOINT;
    mission.add(end);
    if (last == QLatin1String("rtl")) {
        Step rtl;
        rtl.command = MAV_CMD_NAV_RETURN_TO_LAUNCH;
        mission.add(rtl);
    }
    mission.recalc();
    MissionController* c = mission.controller;

    // Takeoff at home, 500 m, 500 m; back home from 500 m north and east of it at 60 m,
    // descending at 1 m/s. A multicopter hovers at 5 m/s and climbs 30 m at 3 m/s; a
    // fixed wing cruises at 15 m/s.
    const double back = wayBack ? at(500, 500).distanceTo(kHome) : 0.0;
    QCOMPARE(qRound(c->missionDistance()), qRound(1000 + back));
    if (vehicleType == MAV_TYPE_QUADROTOR) {
        QCOMPARE(qRound(c->missionHoverTime() * 10), qRound((10 + (1000 + back) / 5.0 + (wayBack ? 60 : 0)) * 10));
        QCOMPARE(c->missionCruiseTime(), 0.0);
    } else {
        QCOMPARE(qRound(c->missionCruiseTime() * 10), qRound(1000 / 15.0 * 10));
    }
}

// A pair that stays adjacent keeps its segment (with its terrain heights); the segment of
// a pair that went is deleted.
void MissionControllerFlightStatusTest::segmentsOutliveARecalculation()
{
    PlanMasterController plan(vehicle(MAV_TYPE_QUADROTOR));
    Mission mission(plan);
    SimpleMissionItem* wp1 = mission.waypoint(100);
    SimpleMissionItem* wp2 = mission.waypoint(200);
    SimpleMissionItem* wp3 = mission.waypoint(300);
    mission.recalc();
    QCOMPARE(mission.controller->simpleFlightPathSegments()->count(), 2);
    QPointer<FlightPathSegment> first = wp1->simpleFlightPathSegment();
    QPointer<FlightPathSegment> second = wp2->simpleFlightPathSegment();
    QVERIFY(first && second);

    mission.recalc();
    QCOMPARE(wp1->simpleFlightPathSegment(), first.data());
    QCOMPARE(wp2->simpleFlightPathSegment(), second.data());

    // WP2 goes: WP1 -> WP3 is new, both old legs are gone.
    delete mission.list()->removeAt(2);
    mission.recalc();
    QCOMPARE(mission.controller->simpleFlightPathSegments()->count(), 1);
    QVERIFY(!first);
    QVERIFY(!second);
    QVERIFY(sameLatLon(wp1->simpleFlightPathSegment()->coordinate2(), wp3->coordinate()));

    // Moving an item moves the ends of its legs.
    wp3->setCoordinate(at(400, 0));
    QVERIFY(sameLatLon(wp1->simpleFlightPathSegment()->coordinate2(), at(400, 0)));
}

void MissionControllerFlightStatusTest::onlyTheSettingsItem()
{
    PlanMasterController plan(vehicle(MAV_TYPE_QUADROTOR));
    Mission mission(plan);
    QSignalSpy path(mission.controller, &MissionController::waypointPathChanged);
    mission.recalc();
    QCOMPARE(path.count(), 1);
    const QVariantList points = mission.controller->waypointPath();
    QCOMPARE(points.count(), 2);
    QCOMPARE(points.at(0).value<QGeoCoordinate>(), QGeoCoordinate(0, 0));
    QCOMPARE(points.at(1).value<QGeoCoordinate>(), QGeoCoordinate(0, 0));
    QCOMPARE(mission.controller->simpleFlightPathSegments()->count(), 0);
    QCOMPARE(mission.controller->missionDistance(), 0.0);
    QCOMPARE(mission.controller->missionTime(), 0.0);
}

// The path the map draws through the items follows an item moved on the map, and takes
// in one placed after it was inserted (a loiter waiting for the operator's click).
void MissionControllerFlightStatusTest::pathFollowsMovedAndPlacedItems()
{
    PlanMasterController plan(vehicle(MAV_TYPE_QUADROTOR));
    MissionController* c = plan.missionController();
    c->start(false);
    c->settingsItem()->setCoordinate(kHome);
    VisualMissionItem* wp1 = c->insertSimpleMissionItem(at(300, 0), -1);
    VisualMissionItem* wp2 = c->insertSimpleMissionItem(at(600, 0), -1);
    VisualMissionItem* loiter = c->insertLoiterIndefiniteItem(-1);
    QVERIFY(wp1 && wp2 && loiter);
    QVERIFY(!loiter->coordinate().isValid());
    // Without a takeoff the multirotor's path starts at its first waypoint; the loiter
    // has no place in it yet.
    QTRY_COMPARE(c->waypointPath().count(), 2);
    QVERIFY(sameLatLon(pathPoint(c, 1), at(600, 0)));

    wp2->setCoordinate(at(600, 200));
    QTRY_VERIFY(sameLatLon(pathPoint(c, 1), at(600, 200)));
    QCOMPARE(c->waypointPath().count(), 2);

    loiter->setCoordinate(at(900, 0));
    QTRY_COMPARE(c->waypointPath().count(), 3);
    QVERIFY(sameLatLon(pathPoint(c, 2), at(900, 0)));
    QVERIFY(wp2->simpleFlightPathSegment());
    QVERIFY(sameLatLon(wp2->simpleFlightPathSegment()->coordinate2(), at(900, 0)));
}

// The legs from the region of interest being edited up to its cancel stand out; the
// others do not.
void MissionControllerFlightStatusTest::editedRegionOfInterestHighlightsItsLegs()
{
    PlanMasterController plan(vehicle(MAV_TYPE_QUADROTOR));
    MissionController* c = plan.missionController();
    c->start(false);
    c->settingsItem()->setCoordinate(kHome);
    VisualMissionItem* wp1 = c->insertSimpleMissionItem(at(300, 0), -1);
    VisualMissionItem* roi = c->insertROIMissionItem(at(300, 300), -1);
    VisualMissionItem* wp2 = c->insertSimpleMissionItem(at(600, 0), -1);
    VisualMissionItem* wp3 = c->insertSimpleMissionItem(at(900, 0), -1);
    QVERIFY(c->insertCancelROIMissionItem(-1));
    VisualMissionItem* wp4 = c->insertSimpleMissionItem(at(1200, 0), -1);
    QVERIFY(wp1 && roi && wp2 && wp3 && wp4);
    QTRY_COMPARE_WITH_TIMEOUT(c->simpleFlightPathSegments()->count(), 3, 10000);
    FlightPathSegment* leg12 = wp1->simpleFlightPathSegment();
    FlightPathSegment* leg23 = wp2->simpleFlightPathSegment();
    FlightPathSegment* leg34 = wp3->simpleFlightPathSegment();
    QVERIFY(leg12 && leg23 && leg34);

    c->setCurrentPlanViewSeqNum(roi->sequenceNumber(), true);
    QVERIFY(c->isROIBeginCurrentItem());
    QTRY_VERIFY_WITH_TIMEOUT(leg12->specialVisual(), 10000);
    QVERIFY(leg23->specialVisual());
    QVERIFY(!leg34->specialVisual());
}

void MissionControllerFlightStatusTest::ridgeMakesACollision_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<bool>("collision");
    QTest::newRow("multicopter") << int(MAV_TYPE_QUADROTOR) << true;
    QTest::newRow("boat") << int(MAV_TYPE_SURFACE_BOAT) << false;
}

// Terrain at 432.5 m with a ridge of 700 m half way between two waypoints 100 m above
// home: the leg across it collides, except for a boat.
void MissionControllerFlightStatusTest::ridgeMakesACollision()
{
    QFETCH(int, vehicleType);
    QFETCH(bool, collision);
    const double ridgeLongitude = at(0, 500).longitude();
    const double halfWidth = at(0, 520).longitude() - ridgeLongitude;
    _bed.terrainAt = [=](double, double longitude) {
        return std::fabs(longitude - ridgeLongitude) < halfWidth ? 700.0 : 432.5;
    };
    PlanMasterController plan(vehicle(static_cast<MAV_TYPE>(vehicleType)));
    Mission mission(plan);
    mission.waypoint(0, 0, 100);
    mission.waypoint(0, 1000, 100);
    QSignalSpy warning(mission.controller, &MissionController::missionHasCollisionChanged);
    mission.recalc();
    FlightPathSegment* leg = mission.segment(0);
    QVERIFY(leg);
    QTRY_VERIFY_WITH_TIMEOUT(!leg->amslTerrainHeights().isEmpty(), 30000);

    if (collision) {
        QTRY_VERIFY_WITH_TIMEOUT(mission.controller->missionHasCollision(), 30000);
        QCOMPARE(warning.count(), 1);
        QCOMPARE(warning.first().first().toBool(), true);
        QVERIFY(mission.controller->checkMissionCollisions());
    } else {
        QVERIFY(!leg->terrainCollision());
        QVERIFY(!mission.controller->missionHasCollision());
        QCOMPARE(warning.count(), 0);
    }
}

// A colliding pattern marks its own plan only; its removal clears the warning.
void MissionControllerFlightStatusTest::collidingPatternsCountPerPlan()
{
    PlanMasterController planA(vehicle(MAV_TYPE_QUADROTOR));
    PlanMasterController planB(vehicle(MAV_TYPE_QUADROTOR));
    MissionController* a = planA.missionController();
    MissionController* b = planB.missionController();
    QSignalSpy warningA(a, &MissionController::missionHasCollisionChanged);

    a->setComplexItemsColliding(true);
    QVERIFY(a->missionHasCollision());
    QVERIFY(a->checkMissionCollisions());
    QVERIFY(!b->checkMissionCollisions());
    QVERIFY(!b->missionHasCollision());

    a->setComplexItemsColliding(false);
    QVERIFY(!a->missionHasCollision());
    QCOMPARE(warningA.count(), 2);
}

void MissionControllerFlightStatusTest::flightFigures_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<double>("hoverSpeed");
    QTest::addColumn<QVector<Step>>("steps");
    QTest::addColumn<double>("hoverTime");
    QTest::addColumn<double>("cruiseTime");
    QTest::addColumn<double>("distance");

    auto step = [](int command, double north, double param1 = 0, double param2 = 0) {
        Step s;
        s.command = command;
        s.north = north;
        s.param1 = param1;
        s.param2 = param2;
        return s;
    };
    const int takeoff = MAV_CMD_NAV_TAKEOFF;
    const int vtolTakeoff = MAV_CMD_NAV_VTOL_TAKEOFF;
    const int wp = MAV_CMD_NAV_WAYPOINT;

    // Takeoff 30 m above home: the climb at 3 m/s is 10 s of hover.
    QTest::newRow("multicopter: climb and one leg in hover")
        << int(MAV_TYPE_QUADROTOR) << 5.0 << QVector<Step>{ step(takeoff, 0), step(wp, 1000) } << 10.0 + 200 << 0.0 << 1000.0;
    QTest::newRow("fixed wing: legs in cruise, no climb time")
        << int(MAV_TYPE_FIXED_WING) << 5.0 << QVector<Step>{ step(takeoff, 0), step(wp, 1000) } << 0.0 << 1000 / 15.0 << 1000.0;
    QTest::newRow("VTOL: cruise until the VTOL land, hover into it")
        << int(MAV_TYPE_VTOL_QUADROTOR) << 5.0
        << QVector<Step>{ step(vtolTakeoff, 0), step(wp, 1000), step(MAV_CMD_NAV_VTOL_LAND, 1500) } << 10.0 + 500 / 5.0
        << 1000 / 15.0 << 1500.0;
    QTest::newRow("VTOL: transition to multicopter hovers the later legs")
        << int(MAV_TYPE_VTOL_QUADROTOR) << 5.0
        << QVector<Step>{ step(vtolTakeoff, 0), step(wp, 1000), step(MAV_CMD_DO_VTOL_TRANSITION, 0, MAV_VTOL_STATE_MC), step(wp, 1500) }
        << 10.0 + 500 / 5.0 << 1000 / 15.0 << 1500.0;
    QTest::newRow("VTOL: transition to forward flight cruises the later legs")
        << int(MAV_TYPE_VTOL_QUADROTOR) << 5.0
        << QVector<Step>{ step(vtolTakeoff, 0), step(wp, 1000), step(MAV_CMD_DO_VTOL_TRANSITION, 0, MAV_VTOL_STATE_FW), step(wp, 1500) }
        << 10.0 << 1500 / 15.0 << 1500.0;
    QTest::newRow("multicopter: a speed change applies to the later legs")
        << int(MAV_TYPE_QUADROTOR) << 5.0
        << QVector<Step>{ step(takeoff, 0), step(wp, 1000), step(MAV_CMD_DO_CHANGE_SPEED, 0, 1, 10), step(wp, 2000) }
        << 10.0 + 200 + 100 << 0.0 << 2000.0;
    QTest::newRow("multicopter: a loiter adds its time")
        << int(MAV_TYPE_QUADROTOR) << 5.0 << QVector<Step>{ step(takeoff, 0), step(MAV_CMD_NAV_LOITER_TIME, 1000, 45) }
        << 10.0 + 200 + 45 << 0.0 << 1000.0;
    // A vehicle that knows no hover speed yet flies its legs in no time rather than in an
    // infinite one; the climb still counts.
    QTest::newRow("multicopter: no hover speed")
        << int(MAV_TYPE_QUADROTOR) << 0.0 << QVector<Step>{ step(takeoff, 0), step(wp, 1000), step(wp, 2000) } << 10.0 << 0.0
        << 2000.0;
}

void MissionControllerFlightStatusTest::flightFigures()
{
    QFETCH(int, vehicleType);
    QFETCH(double, hoverSpeed);
    QFETCH(QVector<Step>, steps);
    QFETCH(double, hoverTime);
    QFETCH(double, cruiseTime);
    QFETCH(double, distance);
    PlanMasterController plan(vehicle(static_cast<MAV_TYPE>(vehicleType), hoverSpeed));
    Mission mission(plan);
    for (const Step& step : steps) {
        mission.add(step);
    }
    QSignalSpy distanceChanged(mission.controller, &MissionController::missionDistanceChanged);
    mission.recalc();
    MissionController* c = mission.controller;

    auto close = [](double a, double b) { return std::fabs(a - b) < 0.01; };
    QVERIFY2(close(c->missionHoverTime(), hoverTime), qPrintable(QString::number(c->missionHoverTime())));
    QVERIFY2(close(c->missionCruiseTime(), cruiseTime), qPrintable(QString::number(c->missionCruiseTime())));
    QVERIFY2(close(c->missionDistance(), distance), qPrintable(QString::number(c->missionDistance())));
    QVERIFY(close(c->missionHoverDistance() + c->missionCruiseDistance(), distance));
    QVERIFY(std::isfinite(c->missionTime()));
    QVERIFY(close(c->missionTime(), hoverTime + cruiseTime));
    QVERIFY(close(c->missionMaxTelemetry(), steps.last().north));
    QVERIFY(distanceChanged.count() > 0);
    QVERIFY(close(distanceChanged.last().first().toDouble(), distance));
    // Without a battery estimate from the plugin the battery figures are not supported.
    QCOMPARE(c->batteriesRequired(), -1);
    QCOMPARE(c->batteryChangePoint(), -1);
}

void MissionControllerFlightStatusTest::batteryFigures_data()
{
    QTest::addColumn<int>("announcePercent");
    QTest::addColumn<int>("waypoints");
    QTest::addColumn<int>("batteries");
    QTest::addColumn<int>("changePoint");

    // 5000 mAh, 20 A in hover, 30 % kept: 210 A min a battery. Climb 10 s, then legs
    // of 1000 m at 5 m/s (200 s, 66.7 A min each).
    QTest::newRow("one battery") << 30 << 2 << 1 << 0;
    // The fourth leg (to the item of sequence number 5) passes 210 A min: change before it.
    QTest::newRow("two batteries") << 30 << 4 << 2 << 4;
    // Keeping the whole battery leaves nothing to fly on: no estimate, rather than a
    // division by zero.
    QTest::newRow("nothing usable") << 100 << 2 << -1 << -1;
}

void MissionControllerFlightStatusTest::batteryFigures()
{
    QFETCH(int, announcePercent);
    QFETCH(int, waypoints);
    QFETCH(int, batteries);
    QFETCH(int, changePoint);
    _bed.settings->manager->appSettings()->batteryPercentRemainingAnnounce()->setRawValue(announcePercent);

    PlanMasterController plan(vehicle(MAV_TYPE_QUADROTOR, 5, 15, MAV_AUTOPILOT_ARDUPILOTMEGA));
    Mission mission(plan);
    Step takeoff;
    takeoff.command = MAV_CMD_NAV_TAKEOFF;
    mission.add(takeoff);
    for (int i = 1; i <= waypoints; i++) {
        mission.waypoint(1000 * i);
    }
    QSignalSpy required(mission.controller, &MissionController::batteriesRequiredChanged);
    mission.recalc();

    QCOMPARE(mission.controller->batteriesRequired(), batteries);
    QCOMPARE(mission.controller->batteryChangePoint(), changePoint);
    QVERIFY(required.count() > 0);
    QCOMPARE(required.last().first().toInt(), batteries);
}

void MissionControllerFlightStatusTest::labelsOnlyForVtol_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<bool>("labels");
    QTest::newRow("VTOL") << int(MAV_TYPE_VTOL_QUADROTOR) << true;
    QTest::newRow("multicopter") << int(MAV_TYPE_QUADROTOR) << false;
}

void MissionControllerFlightStatusTest::labelsOnlyForVtol()
{
    QFETCH(int, vehicleType);
    QFETCH(bool, labels);
    PlanMasterController plan(vehicle(static_cast<MAV_TYPE>(vehicleType)));
    Mission mission(plan);
    mission.waypoint(100);
    mission.waypoint(1100);
    mission.waypoint(1100, 1000);
    mission.recalc();
    const QList<WaypointLabel> built = mission.controller->property("wayPointLabels").value<QList<WaypointLabel>>();
    QCOMPARE(built.count(), labels ? 2 : 0);
    if (labels) {
        // 30 % along each leg, with its heading; no prediction yet, so no leg time.
        QVERIFY(built[0].location().distanceTo(at(400, 0)) < 1);
        QCOMPARE(built[0].heading(), 0);
        QCOMPARE(built[1].heading(), 90);
        QVERIFY(!built[0].eta().isValid());
    }
}

void MissionControllerFlightStatusTest::stationTimeWithoutHome_data()
{
    QTest::addColumn<double>("battery1");
    QTest::addColumn<double>("battery2");
    QTest::addColumn<double>("transit");
    QTest::addColumn<double>("stationTime");
    QTest::newRow("both batteries, the smaller counts") << 900.0 << 600.0 << 0.0 << 600.0;
    QTest::newRow("one battery unknown") << qQNaN() << 600.0 << 100.0 << 500.0;
    QTest::newRow("no battery known") << qQNaN() << qQNaN() << 0.0 << 0.0;
    QTest::newRow("battery empty") << 0.0 << qQNaN() << 0.0 << 0.0;
}

// An offline vehicle knows no home: the point is taken as reached, only the transit
// counts against the battery.
void MissionControllerFlightStatusTest::stationTimeWithoutHome()
{
    QFETCH(double, battery1);
    QFETCH(double, battery2);
    QFETCH(double, transit);
    QFETCH(double, stationTime);
    PlanMasterController plan(vehicle(MAV_TYPE_VTOL_QUADROTOR));
    const double result = plan.missionController()->getStationTime(at(1500, 0), static_cast<float>(transit), battery1, battery2,
                                                                   15, 2, 5);
    QCOMPARE(result, stationTime);
}

// Every item of a plan asking for the mission's figures at once (as a loaded plan's
// items do) gives one recalculation after the burst, with the figures a single run
// gives; no application object merges the requests here.
void MissionControllerFlightStatusTest::burstOfChangesGivesOneRecalculation()
{
    PlanMasterController plan(vehicle(MAV_TYPE_QUADROTOR));
    plan.setFlyView(false);
    plan.start();
    MissionController* mission = plan.missionController();
    mission->insertTakeoffItem(at(50, 0), false);
    for (int i = 1; i <= 30; i++) {
        mission->insertSimpleMissionItem(at(50 + 100 * i, 20 * i), -1);
    }
    // What the inserts left queued and timed has run (each item's terrain query waits
    // 500 ms after its last change, and what its answer moves asks for a recalculation):
    // the plan is quiet once no recalculation ran for a second (a sanitized build on a
    // loaded machine takes its time).
    QLoggingCategory::setFilterRules(QStringLiteral("MissionControllerLog.debug=true"));
    g_flightStatusRuns = 0;
    g_previousHandler = qInstallMessageHandler(countFlightStatusRuns);
    QTest::qWait(1500);
    QElapsedTimer settling;
    settling.start();
    do {
        g_flightStatusRuns = 0;
        QTest::qWait(1000);
    } while (g_flightStatusRuns > 0 && settling.elapsed() < 30000);
    QVERIFY(QMetaObject::invokeMethod(mission, "_recalcMissionFlightStatus", Qt::DirectConnection));
    const double distance = mission->missionDistance();
    const double time = mission->missionTime();
    QVERIFY2(distance > 1000, qPrintable(QString::number(distance)));
    g_flightStatusRuns = 0;
    for (int i = 0; i < mission->visualItems()->count(); i++) {
        QVERIFY(QMetaObject::invokeMethod(mission->visualItems()->get(i), "specifiedFlightSpeedChanged", Qt::DirectConnection));
    }
    QCOMPARE(g_flightStatusRuns, 0);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const int runs = g_flightStatusRuns;
    // Later requests run again.
    QVERIFY(QMetaObject::invokeMethod(mission->visualItems()->get(3), "specifiedFlightSpeedChanged", Qt::DirectConnection));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const int later = g_flightStatusRuns;
    // So do the flight path's legs when every item says its coordinate changed (as each
    // item of a plan being loaded does), with or without an application that merges
    // pending deliveries of a signal.
    g_segmentRuns = 0;
    for (int i = 0; i < mission->visualItems()->count(); i++) {
        QVERIFY(QMetaObject::invokeMethod(mission->visualItems()->get(i), "specifiesCoordinateChanged", Qt::DirectConnection));
    }
    for (int pass = 0; pass < 3; pass++) {
        QCoreApplication::processEvents();
    }
    const int segmentRuns = g_segmentRuns;
    qInstallMessageHandler(g_previousHandler);
    QLoggingCategory::setFilterRules(QString());

    QCOMPARE(runs, 1);
    QCOMPARE(later, 2);
    QCOMPARE(segmentRuns, 1);
    QCOMPARE(mission->missionDistance(), distance);
    QCOMPARE(mission->missionTime(), time);
}

namespace {

// The positions a vehicle flies to, in order, from a plan file's mission section: its
// simple items' and its patterns' own mission items (their "Items", as uploaded).
void flownPositions(const QJsonArray& items, QList<QGeoCoordinate>& positions)
{
    static const QList<int> flownCommands { MAV_CMD_NAV_WAYPOINT, MAV_CMD_NAV_TAKEOFF, MAV_CMD_NAV_LAND,
                                            MAV_CMD_NAV_LOITER_UNLIM, MAV_CMD_NAV_LOITER_TURNS, MAV_CMD_NAV_LOITER_TIME,
                                            MAV_CMD_NAV_LOITER_TO_ALT, MAV_CMD_NAV_VTOL_TAKEOFF, MAV_CMD_NAV_VTOL_LAND };
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        if (item.value(QStringLiteral("type")).toString() == QLatin1String("SimpleItem")) {
            const QJsonArray params = item.value(QStringLiteral("params")).toArray();
            if (flownCommands.contains(item.value(QStringLiteral("command")).toInt()) && params.count() == 7
                && params.at(4).isDouble() && params.at(5).isDouble()) {
                positions << QGeoCoordinate(params.at(4).toDouble(), params.at(5).toDouble());
            }
            continue;
        }
        // A pattern: its items are in its transect section, or (an older layout) beside it.
        QJsonArray own = item.value(QStringLiteral("TransectStyleComplexItem")).toObject().value(QStringLiteral("Items")).toArray();
        if (own.isEmpty()) {
            own = item.value(QStringLiteral("Items")).toArray();
        }
        flownPositions(own, positions);
    }
}

}   // namespace

void MissionControllerFlightStatusTest::patternDistanceIsItsLegs_data()
{
    QTest::addColumn<bool>("turnaround");
    QTest::addColumn<bool>("landing");

    QTest::newRow("survey with turnarounds") << true << false;
    QTest::newRow("survey without turnarounds") << false << false;
    QTest::newRow("survey, then the landing (a return home)") << true << true;
}

// A take-off at home, a survey, a waypoint or a landing after it: the plan's distance is the sum of
// the legs between the positions the vehicle is sent to, as the same mission reads once
// downloaded, item by item.
void MissionControllerFlightStatusTest::patternDistanceIsItsLegs()
{
    QFETCH(bool, turnaround);
    QFETCH(bool, landing);

    PlanMasterController plan(vehicle(MAV_TYPE_QUADROTOR));
    MissionController* c = plan.missionController();
    c->start(false);
    c->settingsItem()->setCoordinate(kHome);
    QVERIFY(c->insertTakeoffItem(kHome));
    auto* item = qobject_cast<SurveyComplexItem*>(c->insertComplexMissionItem(SurveyComplexItem::name, at(-300, 200), -1));
    QVERIFY(item);
    item->cameraCalc()->cameraName()->setRawValue(CameraCalc::manualCameraName());
    item->cameraCalc()->adjustedFootprintSide()->setRawValue(40.0);
    item->cameraCalc()->adjustedFootprintFrontal()->setRawValue(20.0);
    item->turnAroundDistance()->setRawValue(turnaround ? 30.0 : 0.0);
    item->surveyAreaPolygon()->clear();
    item->surveyAreaPolygon()->appendVertices({ QVariant::fromValue(at(-300, 200)), QVariant::fromValue(at(-300, 600)),
                                                QVariant::fromValue(at(-700, 600)), QVariant::fromValue(at(-700, 200)) });
    if (landing) {
        QVERIFY(c->insertLandItem(kHome, -1, false, MissionSegmentModel::None));
    } else {
        QVERIFY(c->insertSimpleMissionItem(at(-900, -400), -1));
    }
    QTRY_VERIFY_WITH_TIMEOUT(item->cameraShots() > 0, 15000);

    QList<QGeoCoordinate> positions { kHome };
    const QJsonArray saved
        = plan.saveToJson().object().value(QStringLiteral("mission")).toObject().value(QStringLiteral("items")).toArray();
    flownPositions(saved, positions);
    QVERIFY2(positions.count() > 6, qPrintable(QString::number(positions.count())));
    // A return last, the vehicle flies back home from the last position: the
    // multirotor's landing is one, and so is the end action (Return to Launch, the plan's
    // default) written after a mission that ends elsewhere.
    QCOMPARE(saved.last().toObject().value(QStringLiteral("command")).toInt(), int(MAV_CMD_NAV_RETURN_TO_LAUNCH));
    positions << kHome;
    double legs = 0;
    for (int i = 1; i < positions.count(); i++) {
        legs += positions[i - 1].distanceTo(positions[i]);
    }
    QTRY_VERIFY2_WITH_TIMEOUT(std::fabs(c->missionDistance() - legs) < 0.5,
                              qPrintable(QStringLiteral("planned %1 m, legs %2 m").arg(c->missionDistance()).arg(legs)), 10000);
}

// A short plan is walked inside the call: its figures are reset and then told with the
// new values, every walk, changed or not; a moved waypoint is told with its new total.
void MissionControllerFlightStatusTest::shortWalkTellsResetThenTotals()
{
    PlanMasterController plan(vehicle(MAV_TYPE_QUADROTOR));
    Mission mission(plan);
    mission.waypoint(100);
    mission.waypoint(600);
    SimpleMissionItem* last = mission.waypoint(600, 400);
    mission.recalc();
    MissionController* c = mission.controller;
    QVERIFY(std::fabs(c->missionDistance() - 900) < 0.01);

    QSignalSpy distance(c, &MissionController::missionDistanceChanged);
    QSignalSpy time(c, &MissionController::missionTimeChanged);
    QSignalSpy telemetry(c, &MissionController::missionMaxTelemetryChanged);
    QVERIFY(QMetaObject::invokeMethod(c, "_recalcMissionFlightStatus", Qt::DirectConnection));
    QVERIFY(!c->flightStatusWalkRunning());
    QCOMPARE(distance.count(), 2);
    QCOMPARE(distance.at(0).at(0).toDouble(), 0.0);
    QVERIFY(std::fabs(distance.at(1).at(0).toDouble() - 900) < 0.01);
    QCOMPARE(time.count(), 2);
    QCOMPARE(telemetry.count(), 2);
    QVERIFY(std::fabs(c->missionDistance() - 900) < 0.01);

    last->setCoordinate(at(600, 700));
    distance.clear();
    QVERIFY(QMetaObject::invokeMethod(c, "_recalcMissionFlightStatus", Qt::DirectConnection));
    QCOMPARE(distance.count(), 2);
    QVERIFY(std::fabs(distance.last().first().toDouble() - 1200) < 0.01);
    QVERIFY(std::fabs(last->distance() - 700) < 0.01);
}

namespace {

// A plan of n waypoints zigzagging north from home, 20 m apart and 15 m to either side.
QList<SimpleMissionItem*> zigzag(Mission& mission, int n)
{
    QList<SimpleMissionItem*> waypoints;
    for (int i = 0; i < n; i++) {
        waypoints << mission.waypoint(100 + 20.0 * i, (i % 2) * 15.0, 30 + (i % 7));
    }
    return waypoints;
}

// The legs of a multicopter's plan without a takeoff: from each waypoint to the next,
// none from home.
double legsOf(const QList<SimpleMissionItem*>& waypoints)
{
    double total = 0;
    for (int i = 1; i < waypoints.count(); i++) {
        total += waypoints[i - 1]->coordinate().distanceTo(waypoints[i]->coordinate());
    }
    return total;
}

// Each item's leg values and its place in the altitude band, as the walk left them.
struct ItemValues {
    double distance;
    double azimuth;
    double altDifference;
    double distanceFromStart;
    double altPercent;
    double vehicleYaw;
    bool operator==(const ItemValues& other) const
    {
        return distance == other.distance && azimuth == other.azimuth && altDifference == other.altDifference
               && distanceFromStart == other.distanceFromStart && altPercent == other.altPercent && vehicleYaw == other.vehicleYaw;
    }
};

QVector<ItemValues> itemValues(QmlObjectListModel* list)
{
    QVector<ItemValues> values;
    for (int i = 0; i < list->count(); i++) {
        auto* item = list->value<VisualMissionItem*>(i);
        values << ItemValues { item->distance(), item->azimuth(), item->altDifference(), item->distanceFromStart(),
                               item->altPercent(), item->missionVehicleYaw() };
    }
    return values;
}

// Counts the turns of the event loop while it lives.
class TurnCounter
{
public:
    TurnCounter()
    {
        _timer.setInterval(0);
        QObject::connect(&_timer, &QTimer::timeout, [this]() { ++turns; });
        _timer.start();
    }
    int turns = 0;

private:
    QTimer _timer;
};

bool recalcFlightStatus(MissionController* controller)
{
    return QMetaObject::invokeMethod(controller, "_recalcMissionFlightStatus", Qt::DirectConnection);
}

constexpr int kLargePlan = 4000;

// Turns the event loop, a turn at a time, until the condition holds (false if it does not
// within a minute): a walk is caught between two of its slices.
bool turnUntil(const std::function<bool()>& condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > 60000) {
            return false;
        }
        QCoreApplication::processEvents();
    }
    return true;
}

}   // namespace

// Some thousands of waypoints are walked a slice a turn: the figures are not there right
// after the request and arrive turns later, the same as the sum of the legs and the same,
// item by item, as a walk in one piece gives.
void MissionControllerFlightStatusTest::largePlanWalkedOverSeveralTurns()
{
    PlanMasterController plan(vehicle(MAV_TYPE_QUADROTOR));
    Mission mission(plan);
    const QList<SimpleMissionItem*> waypoints = zigzag(mission, kLargePlan);
    MissionController* c = mission.controller;
    c->setFlightStatusSliceMsecsForTesting(0);
    QSignalSpy distance(c, &MissionController::missionDistanceChanged);
    QSignalSpy band(c, &MissionController::recalcTerrainProfile);

    QVERIFY(recalcFlightStatus(c));
    QVERIFY(c->flightStatusWalkRunning());
    QCOMPARE(c->missionDistance(), 0.0);
    QCOMPARE(distance.count(), 0);
    // The walk's first slice has given its items their legs, and no more.
    QVERIFY(waypoints[2]->distance() > 0);
    QCOMPARE(waypoints.last()->distance(), 0.0);

    TurnCounter counter;
    QTRY_VERIFY_WITH_TIMEOUT(!c->flightStatusWalkRunning(), 60000);
    QVERIFY2(counter.turns >= 4, qPrintable(QString::number(counter.turns)));
    QCOMPARE(distance.count(), 1);
    QVERIFY(band.count() > 0);

    const double legs = legsOf(waypoints);
    QVERIFY2(std::fabs(c->missionDistance() - legs) < 1e-6 * legs, qPrintable(QStringLiteral("%1 against %2").arg(c->missionDistance()).arg(legs)));
    QVERIFY(std::fabs(c->missionHoverTime() - legs / 5) < 1e-6 * legs);
    QVERIFY(std::fabs(waypoints[9]->distance() - waypoints[8]->coordinate().distanceTo(waypoints[9]->coordinate())) < 1e-9);
    QVERIFY(std::fabs(waypoints[9]->azimuth() - waypoints[8]->coordinate().azimuthTo(waypoints[9]->coordinate())) < 1e-9);
    QVERIFY(std::fabs(waypoints.last()->distanceFromStart() - legs) < 1e-6 * legs);
    // Altitudes of 30 to 36 m above home: the highest waypoints top the band.
    QCOMPARE(c->maxAMSLAltitude(), kHome.altitude() + 36);
    QCOMPARE(waypoints[6]->altPercent(), 1.0);

    const QVector<ItemValues> spread = itemValues(mission.list());
    const double spreadDistance = c->missionDistance();
    const double spreadTime = c->missionTime();
    const double spreadTelemetry = c->missionMaxTelemetry();

    // The same plan in one piece: the same values, told again.
    c->setFlightStatusSliceMsecsForTesting(1000000);
    QVERIFY(recalcFlightStatus(c));
    QVERIFY(!c->flightStatusWalkRunning());
    QCOMPARE(distance.count(), 2);
    QCOMPARE(distance.last().first().toDouble(), spreadDistance);
    QCOMPARE(c->missionDistance(), spreadDistance);
    QCOMPARE(c->missionTime(), spreadTime);
    QCOMPARE(c->missionMaxTelemetry(), spreadTelemetry);
    const QVector<ItemValues> whole = itemValues(mission.list());
    QCOMPARE(whole.count(), spread.count());
    for (int i = 0; i < whole.count(); i++) {
        QVERIFY2(whole[i] == spread[i], qPrintable(QStringLiteral("item %1").arg(i)));
    }
}

void MissionControllerFlightStatusTest::changeWhileWalking_data()
{
    QTest::addColumn<QString>("change");
    // A waypoint moved asks for a walk: it comes once the walk under way is done.
    QTest::newRow("last waypoint moved") << QStringLiteral("move last");
    QTest::newRow("first waypoint moved") << QStringLiteral("move first");
    // An item taken from the list starts the walk over, asked or not.
    QTest::newRow("waypoint removed") << QStringLiteral("remove");
    QTest::newRow("waypoint inserted") << QStringLiteral("insert");
}

// A change made while a large plan is walked ends with the figures of the plan as it is
// after the change; nothing older is told after them.
void MissionControllerFlightStatusTest::changeWhileWalking()
{
    QFETCH(QString, change);
    PlanMasterController plan(vehicle(MAV_TYPE_QUADROTOR));
    Mission mission(plan);
    QList<SimpleMissionItem*> waypoints = zigzag(mission, kLargePlan);
    MissionController* c = mission.controller;
    c->setFlightStatusSliceMsecsForTesting(0);
    QSignalSpy distance(c, &MissionController::missionDistanceChanged);

    QVERIFY(recalcFlightStatus(c));
    QVERIFY(c->flightStatusWalkRunning());
    // Into the walk: its second slice has run, its third not.
    QVERIFY(turnUntil([&]() { return waypoints[1500]->distance() > 0; }));
    QCOMPARE(waypoints[2500]->distance(), 0.0);
    QVERIFY(c->flightStatusWalkRunning());
    if (change == QLatin1String("move last")) {
        waypoints.last()->setCoordinate(at(100 + 20.0 * kLargePlan + 5000, 0));
        QVERIFY(recalcFlightStatus(c));
    } else if (change == QLatin1String("move first")) {
        waypoints.first()->setCoordinate(at(-3000, 0));
        QVERIFY(recalcFlightStatus(c));
    } else if (change == QLatin1String("remove")) {
        // The list's index 0 is the settings item.
        delete mission.list()->removeAt(1000);
        waypoints.removeAt(999);
    } else {
        MissionItem missionItem(kLargePlan + 1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(),
                                at(-2000, -2000).latitude(), at(-2000, -2000).longitude(), 40, true, false);
        auto* item = new SimpleMissionItem(&plan, false, missionItem, mission.list());
        mission.list()->insert(500, item);
        waypoints.insert(499, item);
    }

    QTRY_VERIFY_WITH_TIMEOUT(!c->flightStatusWalkRunning(), 60000);
    const double legs = legsOf(waypoints);
    QVERIFY2(std::fabs(c->missionDistance() - legs) < 1e-6 * legs, qPrintable(QStringLiteral("%1 against %2").arg(c->missionDistance()).arg(legs)));
    QVERIFY(distance.count() >= 1);
    QCOMPARE(distance.last().first().toDouble(), c->missionDistance());
    QVERIFY(std::fabs(waypoints.last()->distanceFromStart() - legs) < 1e-6 * legs);
    // Nothing is left to come.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(!c->flightStatusWalkRunning());
    QVERIFY(std::fabs(c->missionDistance() - legs) < 1e-6 * legs);
}

// Requests that keep coming, one a turn (terrain answers arriving for a large plan), do
// not keep the figures from being told: each walk ends, and the last one comes after the
// last request.
void MissionControllerFlightStatusTest::steadyRequestsStillPublish()
{
    PlanMasterController plan(vehicle(MAV_TYPE_QUADROTOR));
    Mission mission(plan);
    const QList<SimpleMissionItem*> waypoints = zigzag(mission, kLargePlan);
    MissionController* c = mission.controller;
    c->setFlightStatusSliceMsecsForTesting(0);
    QSignalSpy distance(c, &MissionController::missionDistanceChanged);

    QTimer requests;
    requests.setInterval(0);
    int sent = 0;
    connect(&requests, &QTimer::timeout, c, [&]() {
        ++sent;
        QVERIFY(recalcFlightStatus(c));
    });
    // The requests made before the figures were first told.
    int sentBeforeTold = -1;
    connect(c, &MissionController::missionDistanceChanged, c, [&]() {
        if (sentBeforeTold < 0) {
            sentBeforeTold = sent;
        }
    });
    QVERIFY(recalcFlightStatus(c));
    requests.start();
    QTRY_VERIFY_WITH_TIMEOUT(distance.count() > 0, 60000);
    QVERIFY(requests.isActive());
    QVERIFY2(sentBeforeTold >= 3, qPrintable(QString::number(sentBeforeTold)));
    requests.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!c->flightStatusWalkRunning(), 60000);
    const double legs = legsOf(waypoints);
    QVERIFY(std::fabs(c->missionDistance() - legs) < 1e-6 * legs);
    // Every walk told the whole plan's figures, none a part of it.
    for (const QList<QVariant>& told : qAsConst(distance)) {
        QVERIFY(std::fabs(told.first().toDouble() - legs) < 1e-6 * legs);
    }
}

void MissionControllerFlightStatusTest::planLetGoWhileWalking_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("plan deleted") << QStringLiteral("delete");
    QTest::newRow("plan cleared") << QStringLiteral("clear");
}

// A plan cleared or deleted while it is walked leaves no walk on its items: a cleared
// plan ends with the figures of its empty mission, a deleted one with nothing running
// (the sanitized build catches a walk on items let go).
void MissionControllerFlightStatusTest::planLetGoWhileWalking()
{
    QFETCH(QString, how);
    auto plan = std::make_unique<PlanMasterController>(vehicle(MAV_TYPE_QUADROTOR));
    QPointer<MissionController> c = plan->missionController();
    Mission mission(*plan);
    QList<SimpleMissionItem*> waypoints = zigzag(mission, kLargePlan);
    c->setFlightStatusSliceMsecsForTesting(0);
    QVERIFY(recalcFlightStatus(c));
    // Into the walk: its second slice has run, its third not.
    QVERIFY(turnUntil([&]() { return waypoints[1500]->distance() > 0; }));
    QCOMPARE(waypoints[2500]->distance(), 0.0);
    QVERIFY(c->flightStatusWalkRunning());
    QPointer<SimpleMissionItem> item = waypoints.last();

    if (how == QLatin1String("delete")) {
        plan.reset();
        QVERIFY(!c);
        TurnCounter counter;
        QTRY_VERIFY_WITH_TIMEOUT(counter.turns > 20 && !item, 30000);
        return;
    }
    c->removeAll();
    QTRY_VERIFY_WITH_TIMEOUT(!c->flightStatusWalkRunning() && !item, 60000);
    QCOMPARE(c->visualItems()->count(), 1);
    QCOMPARE(c->missionDistance(), 0.0);
    QCOMPARE(c->missionTime(), 0.0);
}

// The box around a large plan (what the airspace flight plan is drawn from) is walked a
// slice a turn; a change while it is walked ends in the box of the plan as it then is,
// and a plan let go mid-walk leaves nothing running.
void MissionControllerFlightStatusTest::largePlanBoxOverSeveralTurns_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("none") << QString();
    QTest::newRow("first moved south once walked, asked again") << QStringLiteral("move first");
    QTest::newRow("one inserted south-west") << QStringLiteral("insert");
    QTest::newRow("last removed") << QStringLiteral("remove");
    QTest::newRow("plan let go") << QStringLiteral("delete");
}

void MissionControllerFlightStatusTest::largePlanBoxOverSeveralTurns()
{
    QFETCH(QString, change);
    auto plan = std::make_unique<PlanMasterController>(vehicle(MAV_TYPE_QUADROTOR));
    QPointer<MissionController> c = plan->missionController();
    Mission mission(*plan);
    zigzag(mission, kLargePlan);
    c->setFlightStatusSliceMsecsForTesting(0);
    QSignalSpy boxChanged(c.data(), &MissionController::missionBoundingCubeChanged);

    // The box the test lays: the zigzag's corners, its altitudes of 30 to 36 m above home.
    QVector<QGeoCoordinate> laid;
    for (int i = 0; i < kLargePlan; i++) {
        laid.append(at(100 + 20.0 * i, (i % 2) * 15.0));
    }
    double lowest = kHome.altitude() + 30;
    const double highest = kHome.altitude() + 36;

    QVERIFY(QMetaObject::invokeMethod(c, "_updateTimeout", Qt::DirectConnection));
    QVERIFY(c->boundingWalkRunning());
    QCOMPARE(boxChanged.count(), 0);

    if (change == QLatin1String("delete")) {
        plan.reset();
        QVERIFY(!c);
        TurnCounter counter;
        QTRY_VERIFY_WITH_TIMEOUT(counter.turns > 20, 30000);
        return;
    }
    if (change == QLatin1String("move first")) {
        // Walked in the first slice: only a walk after this one sees it.
        auto* first = mission.list()->value<SimpleMissionItem*>(1);
        laid.first() = at(-3000, 0);
        first->setCoordinate(laid.first());
        // As the update timer firing again while the plan is walked.
        QVERIFY(QMetaObject::invokeMethod(c, "_updateTimeout", Qt::DirectConnection));
    } else if (change == QLatin1String("insert")) {
        const QGeoCoordinate far = at(-2000, -2000);
        MissionItem missionItem(kLargePlan + 1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(),
                                far.latitude(), far.longitude(), 20, true, false);
        mission.list()->insert(500, new SimpleMissionItem(plan.get(), false, missionItem, mission.list()));
        laid.append(far);
        lowest = kHome.altitude() + 20;
    } else if (change == QLatin1String("remove")) {
        delete mission.list()->removeAt(kLargePlan);
        laid.removeLast();
    }
    double south = 90;
    double north = -90;
    double west = 180;
    double east = -180;
    for (const QGeoCoordinate& coordinate : qAsConst(laid)) {
        south = std::min(south, coordinate.latitude());
        north = std::max(north, coordinate.latitude());
        west = std::min(west, coordinate.longitude());
        east = std::max(east, coordinate.longitude());
    }

    TurnCounter counter;
    QTRY_VERIFY_WITH_TIMEOUT(!c->boundingWalkRunning(), 60000);
    QVERIFY2(counter.turns >= 3, qPrintable(QString::number(counter.turns)));
    QVERIFY(boxChanged.count() >= 1);
    const OrvGeoBoundingCube* box = c->travelBoundingCube();
    QVERIFY(std::fabs(box->pointNW.latitude() - north) < 1e-9);
    QVERIFY(std::fabs(box->pointNW.longitude() - west) < 1e-9);
    QVERIFY(std::fabs(box->pointSE.latitude() - south) < 1e-9);
    QVERIFY(std::fabs(box->pointSE.longitude() - east) < 1e-9);
    QCOMPARE(box->pointNW.altitude(), lowest);
    QCOMPARE(box->pointSE.altitude(), highest);
}

QTEST_MAIN(MissionControllerFlightStatusTest)
#include "tst_MissionControllerFlightStatus.moc"
