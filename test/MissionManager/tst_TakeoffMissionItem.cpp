// The takeoff item: where its takeoff point goes from the launch point for each kind
// of vehicle (a fixed-wing's within 45 degrees of its heading, reported by a fake
// vehicle over UDP loopback), its altitude range from the vehicle registry, the ground
// under the launch point from a landed vehicle, its readiness and its loads.

#include "PlanItemTestSupport.h"
#include "PlanTransferSupport.h"

#include "MissionCommandTree.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "TakeoffMissionItem.h"

#include <QtCore/QJsonArray>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr double kLatitude = 47.3705;
constexpr double kLongitude = 8.5505;

const QGeoCoordinate kLaunch(kLatitude, kLongitude);

// What a PX4 vehicle on the ground reports: its attitude (heading), position,
// landed state and estimator status.
void reportOnGround(FakeVehicle& fake, double headingDegrees, const QGeoCoordinate& position, double altitudeAmsl,
                    bool verticalValid = true)
{
    mavlink_message_t message;
    // The vehicle shows whole degrees: a little over the heading truncates to it.
    mavlink_msg_attitude_pack_chan(fake.systemId(), 1, MAVLINK_COMM_0, &message, 0, 0, 0,
                                   static_cast<float>((headingDegrees + 0.4) * M_PI / 180.0), 0, 0, 0);
    fake.sendMessage(message);
    mavlink_msg_global_position_int_pack_chan(fake.systemId(), 1, MAVLINK_COMM_0, &message, 0,
                                              int32_t(std::lround(position.latitude() * 1e7)),
                                              int32_t(std::lround(position.longitude() * 1e7)),
                                              int32_t(std::lround(altitudeAmsl * 1000)), 0, 0, 0, 0, UINT16_MAX);
    fake.sendMessage(message);
    const uint16_t flags = ESTIMATOR_ATTITUDE | ESTIMATOR_POS_HORIZ_ABS | (verticalValid ? ESTIMATOR_POS_VERT_ABS : 0);
    mavlink_msg_estimator_status_pack_chan(fake.systemId(), 1, MAVLINK_COMM_0, &message, 0, flags, 0, 0, 0, 0, 0, 0, 0, 0);
    fake.sendMessage(message);
    mavlink_msg_extended_sys_state_pack_chan(fake.systemId(), 1, MAVLINK_COMM_0, &message,
                                             MAV_VTOL_STATE_UNDEFINED, MAV_LANDED_STATE_ON_GROUND);
    fake.sendMessage(message);
}

} // namespace

class TakeoffMissionItemTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void isTakeoffCommand_data();
    void isTakeoffCommand();
    void multiRotorTakesOffAtTheLaunchPoint();
    void outlivesItsSettingsItem();
    void altitudeRangeFromTheRegistry();
    void offlineFixedWingGoesNorth();
    void vtolKeepsItsTransitionDistance();
    void fixedWingFollowsItsHeading_data();
    void fixedWingFollowsItsHeading();
    void groundReferenceFromALandedVehicle();
    void noGroundReferenceNoAboveTerrain();
    void insertedInMissionStartsFrame_data();
    void insertedInMissionStartsFrame();
    void clampedAltitudeIsReported_data();
    void clampedAltitudeIsReported();
    void texts();

private:
    // A station with a live vehicle of that type reporting from the ground at the
    // launch point (heading, altitude AMSL).
    std::unique_ptr<PlanStation> _liveVehicle(MAV_TYPE type, double heading, double altitudeAmsl = 488.25);

    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    std::unique_ptr<PlanStation> _fixedWing;   // shared by the heading rows
};

void TakeoffMissionItemTest::initTestCase()
{
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
}

void TakeoffMissionItemTest::cleanupTestCase()
{
    _fixedWing.reset();
    _tree.reset();
    _bed.stop();
}

void TakeoffMissionItemTest::init()
{
    _bed.reset();
    _bed.settings->env.unitTestMode = true;
    _bed.planView()->vtolTransitionDistance()->setRawValue(70.0);
}

void TakeoffMissionItemTest::cleanup()
{
    _bed.settings->env.messages.clear();
}

std::unique_ptr<PlanStation> TakeoffMissionItemTest::_liveVehicle(MAV_TYPE type, double heading, double altitudeAmsl)
{
    auto station = std::make_unique<PlanStation>();
    station->fake.setVehicleType(type, MAV_AUTOPILOT_PX4);
    if (!station->start()) {
        return nullptr;
    }
    reportOnGround(station->fake, heading, kLaunch, altitudeAmsl);
    Vehicle* vehicle = station->vehicle;
    WAIT_UNTIL(vehicle->landedPosition().isValid() && vehicle->heading()->rawValue().toDouble() == std::trunc(heading)
               && vehicle->absoluteVerticalPositionValid(), 20000);
    return station;
}

void TakeoffMissionItemTest::isTakeoffCommand_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("takeoff");
    QTest::newRow("takeoff") << int(MAV_CMD_NAV_TAKEOFF) << true;
    QTest::newRow("VTOL takeoff") << int(MAV_CMD_NAV_VTOL_TAKEOFF) << true;
    QTest::newRow("waypoint") << int(MAV_CMD_NAV_WAYPOINT) << false;
}

void TakeoffMissionItemTest::isTakeoffCommand()
{
    QFETCH(int, command);
    QFETCH(bool, takeoff);
    // The command metadata of the offline-editing vehicle decides.
    VehicleFixture fixture;
    fixture.manager.setToolbox(nullptr);
    QVERIFY(fixture.manager.offlineEditingVehicle());
    QCOMPARE(TakeoffMissionItem::isTakeoffCommand(static_cast<MAV_CMD>(command)), takeoff);
}

void TakeoffMissionItemTest::multiRotorTakesOffAtTheLaunchPoint()
{
    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    MissionSettingsItem settings(&plan, false, nullptr);
    settings.setCoordinate(kLaunch);

    TakeoffMissionItem takeoff(MAV_CMD_NAV_TAKEOFF, &plan, false, &settings, nullptr);
    QVERIFY(takeoff.isTakeoffItem());
    QVERIFY(takeoff.launchTakeoffAtSameLocation());
    QCOMPARE(takeoff.coordinate().latitude(), kLatitude);
    QCOMPARE(takeoff.coordinate().longitude(), kLongitude);
    QVERIFY(!takeoff.wizardMode());
    QVERIFY(!takeoff.dirty());
    QCOMPARE(takeoff.editorQml(), QStringLiteral("qrc:/qml/SimpleItemEditor.qml"));
    QCOMPARE(takeoff.mapVisualQML(), QStringLiteral("TakeoffItemMapVisual.qml"));

    // One place: moving the takeoff moves the launch point.
    QSignalSpy launch(&takeoff, &TakeoffMissionItem::launchCoordinateChanged);
    const QGeoCoordinate moved = kLaunch.atDistanceAndAzimuth(30, 200);
    takeoff.setCoordinate(moved);
    QCOMPARE(settings.coordinate().latitude(), moved.latitude());
    QCOMPARE(settings.coordinate().longitude(), moved.longitude());
    QCOMPARE(launch.count(), 1);

    // Two places: the launch point stays.
    takeoff.setLaunchTakeoffAtSameLocation(false);
    QVERIFY(takeoff.dirty());
    takeoff.setCoordinate(kLaunch);
    QCOMPARE(settings.coordinate().latitude(), moved.latitude());
    // Back to one place: the launch point comes to the takeoff.
    takeoff.setLaunchTakeoffAtSameLocation(true);
    QCOMPARE(settings.coordinate().latitude(), kLatitude);
    QCOMPARE(settings.coordinate().longitude(), kLongitude);
}

// The takeoff of a replaced plan may still stand when its settings item has gone (the
// items go a few at a time): it reads and moves no launch point then.
void TakeoffMissionItemTest::outlivesItsSettingsItem()
{
    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    auto* settings = new MissionSettingsItem(&plan, false, nullptr);
    settings->setCoordinate(kLaunch);
    TakeoffMissionItem takeoff(MAV_CMD_NAV_TAKEOFF, &plan, false, settings, nullptr);
    QCOMPARE(takeoff.launchCoordinate().latitude(), kLatitude);

    delete settings;
    QVERIFY(!takeoff.launchCoordinate().isValid());
    takeoff.setLaunchCoordinate(kLaunch.atDistanceAndAzimuth(40, 90));
    QVERIFY(!takeoff.launchCoordinate().isValid());
    // Moved on its own, it takes no launch point along.
    takeoff.setCoordinate(kLaunch.atDistanceAndAzimuth(25, 10));
    QVERIFY(!takeoff.launchCoordinate().isValid());
}

void TakeoffMissionItemTest::altitudeRangeFromTheRegistry()
{
    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    MissionSettingsItem settings(&plan, false, nullptr);
    settings.setCoordinate(kLaunch);
    TakeoffMissionItem takeoff(MAV_CMD_NAV_TAKEOFF, &plan, false, &settings, nullptr);
    // The base registry: 1 to 100 m, 3 m by default.
    QCOMPARE(takeoff.altitude()->rawValue().toDouble(), 3.0);
    QCOMPARE(takeoff.altitude()->rawMin().toDouble(), 1.0);
    QCOMPARE(takeoff.altitude()->rawMax().toDouble(), 100.0);
    QVERIFY(_bed.settings->env.messages.isEmpty());
}

void TakeoffMissionItemTest::offlineFixedWingGoesNorth()
{
    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING));
    MissionSettingsItem settings(&plan, false, nullptr);
    TakeoffMissionItem takeoff(MAV_CMD_NAV_TAKEOFF, &plan, false, &settings, nullptr);
    // Nowhere yet: the item waits in wizard mode for its place.
    QVERIFY(!takeoff.launchTakeoffAtSameLocation());
    QVERIFY(takeoff.wizardMode());
    QVERIFY(!takeoff.coordinate().isValid());

    takeoff.setLaunchCoordinate(kLaunch);
    // The planned home there, at the altitude its field shows.
    QCOMPARE(settings.coordinate(), QGeoCoordinate(kLaunch.latitude(), kLaunch.longitude(),
                                                   settings.plannedHomePositionAltitude()->rawValue().toDouble()));
    QVERIFY(takeoff.coordinate().isValid());
    QCOMPARE(std::round(kLaunch.distanceTo(takeoff.coordinate()) * 100) / 100, 100.0);
    QVERIFY(std::fabs(kLaunch.azimuthTo(takeoff.coordinate())) < 1e-6);
    QVERIFY(!takeoff.wizardMode());
}

void TakeoffMissionItemTest::vtolKeepsItsTransitionDistance()
{
    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_VTOL_QUADROTOR));
    MissionSettingsItem settings(&plan, false, nullptr);
    TakeoffMissionItem takeoff(MAV_CMD_NAV_VTOL_TAKEOFF, &plan, false, &settings, nullptr);
    takeoff.setLaunchCoordinate(kLaunch);
    QVERIFY(std::fabs(kLaunch.distanceTo(takeoff.coordinate()) - 70) < 0.01);

    // The launch point moves: the takeoff point stays 70 m away, on its bearing from the new launch point.
    const QGeoCoordinate before = takeoff.coordinate();
    const QGeoCoordinate newLaunch = kLaunch.atDistanceAndAzimuth(200, 90);
    takeoff.setLaunchCoordinate(newLaunch);
    QVERIFY(std::fabs(newLaunch.distanceTo(takeoff.coordinate()) - 70) < 0.01);
    QVERIFY(std::fabs(newLaunch.azimuthTo(takeoff.coordinate()) - newLaunch.azimuthTo(before)) < 1e-6);

    // Within 0.2 m of the distance nothing moves.
    const QGeoCoordinate nearly = newLaunch.atDistanceAndAzimuth(70.1, 33);
    takeoff.setConstrainedTakeoff(nearly);
    QCOMPARE(takeoff.coordinate(), QGeoCoordinate(nearly.latitude(), nearly.longitude()));
    // Further out it comes back to 70 m on the bearing it was dragged to.
    takeoff.setConstrainedTakeoff(newLaunch.atDistanceAndAzimuth(150, 250));
    QVERIFY(std::fabs(newLaunch.distanceTo(takeoff.coordinate()) - 70) < 0.01);
    QVERIFY(std::fabs(newLaunch.azimuthTo(takeoff.coordinate()) - 250) < 1e-6);
}

void TakeoffMissionItemTest::fixedWingFollowsItsHeading_data()
{
    QTest::addColumn<double>("heading");
    QTest::addColumn<double>("dragAzimuth");     // NaN: no drag, only the launch point is set
    QTest::addColumn<double>("dragDistance");
    QTest::addColumn<double>("azimuth");
    QTest::addColumn<double>("distance");
    QTest::newRow("first launch point, heading 90") << 90.0 << qQNaN() << 0.0 << 45.0 << 100.0;
    QTest::newRow("heading 0, dragged to 120") << 0.0 << 120.0 << 300.0 << 45.0 << 100.0;
    QTest::newRow("heading 350, dragged to 10") << 350.0 << 10.0 << 200.0 << 10.0 << 100.0;
    QTest::newRow("heading 90, dragged to 100.1 m") << 90.0 << 100.0 << 100.1 << 100.0 << 100.1;
}

void TakeoffMissionItemTest::fixedWingFollowsItsHeading()
{
    QFETCH(double, heading);
    QFETCH(double, dragAzimuth);
    QFETCH(double, dragDistance);
    QFETCH(double, azimuth);
    QFETCH(double, distance);

    if (!_fixedWing) {
        _fixedWing = _liveVehicle(MAV_TYPE_FIXED_WING, heading);
        QVERIFY(_fixedWing);
    }
    // The vehicle takes one attitude per 100 ms: report until it shows the new heading.
    Vehicle* vehicle = _fixedWing->vehicle;
    QElapsedTimer waited;
    waited.start();
    while (vehicle->heading()->rawValue().toDouble() != heading && waited.elapsed() < 20000) {
        reportOnGround(_fixedWing->fake, heading, kLaunch, 488.25);
        QTest::qWait(150);
    }
    QCOMPARE(vehicle->heading()->rawValue().toDouble(), heading);
    PlanMasterController plan(vehicle);
    MissionSettingsItem settings(&plan, false, nullptr);
    settings.setCoordinate(QGeoCoordinate());
    TakeoffMissionItem takeoff(MAV_CMD_NAV_TAKEOFF, &plan, false, &settings, nullptr);
    takeoff.setLaunchCoordinate(kLaunch);
    if (!std::isnan(dragAzimuth)) {
        takeoff.setConstrainedTakeoff(kLaunch.atDistanceAndAzimuth(dragDistance, dragAzimuth));
    }
    double actualAzimuth = kLaunch.azimuthTo(takeoff.coordinate());
    QVERIFY2(std::fabs(actualAzimuth - azimuth) < 1e-6, qPrintable(QString::number(actualAzimuth)));
    QVERIFY2(std::fabs(kLaunch.distanceTo(takeoff.coordinate()) - distance) < 0.01,
             qPrintable(QString::number(kLaunch.distanceTo(takeoff.coordinate()))));
}

// A plane landed at its launch point may take off above the ground it reports; inserted,
// its takeoff takes the frame Mission Start shows, not the plan's default one, and keeps
// the vehicle's own takeoff altitude.
void TakeoffMissionItemTest::insertedInMissionStartsFrame_data()
{
    QTest::addColumn<int>("planFrame");
    QTest::addColumn<int>("startFrame");

    QTest::newRow("HGT in an AGL plan") << int(OrvaneQmlGlobal::AltitudeModeAboveTerrain) << int(OrvaneQmlGlobal::AltitudeModeRelative);
    QTest::newRow("AGL in an HGT plan") << int(OrvaneQmlGlobal::AltitudeModeRelative) << int(OrvaneQmlGlobal::AltitudeModeAboveTerrain);
}

void TakeoffMissionItemTest::insertedInMissionStartsFrame()
{
    QFETCH(int, planFrame);
    QFETCH(int, startFrame);

    if (!_fixedWing) {
        _fixedWing = _liveVehicle(MAV_TYPE_FIXED_WING, 90);
        QVERIFY(_fixedWing);
    }
    PlanMasterController plan(_fixedWing->vehicle);
    MissionController* mission = plan.missionController();
    mission->start(false);
    _bed.planView()->missionAltitudeMode()->setRawValue(planFrame);
    QCOMPARE(int(mission->globalAltitudeMode()), planFrame);
    mission->settingsItem()->setAltitudeMode(static_cast<OrvaneQmlGlobal::AltitudeMode>(startFrame));
    mission->settingsItem()->missionAltitude()->setRawValue(80.0);

    auto* takeoff = qobject_cast<TakeoffMissionItem*>(mission->insertTakeoffItem(QGeoCoordinate()));
    QVERIFY(takeoff);
    QCOMPARE(takeoff->getAltitudeModeLabels(), QStringList({ "HGT", "AGL" }));
    QCOMPARE(int(takeoff->altitudeMode()), startFrame);
    QCOMPARE(takeoff->altitude()->rawValue(), takeoff->altitude()->rawDefaultValue());
}

void TakeoffMissionItemTest::groundReferenceFromALandedVehicle()
{
    std::unique_ptr<PlanStation> station = _liveVehicle(MAV_TYPE_QUADROTOR, 0, 488.25);
    QVERIFY(station);
    PlanMasterController plan(station->vehicle);
    MissionSettingsItem settings(&plan, false, nullptr);
    settings.setCoordinate(kLaunch.atDistanceAndAzimuth(5, 0));
    TakeoffMissionItem takeoff(MAV_CMD_NAV_TAKEOFF, &plan, false, &settings, nullptr);

    // A landed vehicle is a ground reference: above terrain is offered.
    QCOMPARE(takeoff.getAltitudeModeLabels(), QStringList({ "HGT", "AGL" }));
    takeoff.setAltitudeMode(OrvaneQmlGlobal::AltitudeModeAbsolute);
    QCOMPARE(takeoff.getAltitudeModeLabels(), QStringList({ "HGT", "AGL", "MSL" }));

    // 5 m from the vehicle: its altitude is the ground's.
    takeoff.setAltitudeMode(OrvaneQmlGlobal::AltitudeModeAboveTerrain);
    QTRY_COMPARE_WITH_TIMEOUT(takeoff.terrainAltitude(), 488.25, 20000);
    QCOMPARE(takeoff.readyForSaveState(), VisualMissionItem::ReadyForSave);

    // 15 m away the ground is unknown: not ready, and the vehicle is asked again.
    QSignalSpy terrain(&takeoff, &VisualMissionItem::terrainAltitudeChanged);
    settings.setCoordinate(kLaunch.atDistanceAndAzimuth(15, 0));
    takeoff.refreshTerrainAltitude();
    QVERIFY(std::isnan(takeoff.terrainAltitude()));
    QCOMPARE(takeoff.readyForSaveState(), VisualMissionItem::NotReadyForSaveTerrain);
    QCOMPARE(takeoff.readyForSaveText(), QStringLiteral("Incomplete: Waiting on terrain data."));
    QCOMPARE(takeoff.readyForUploadState(), VisualMissionItem::NotReadyForUploadTerrain);
    // Still too far after another sample.
    QTRY_VERIFY_WITH_TIMEOUT(terrain.count() >= 2, 20000);
    QVERIFY(std::isnan(takeoff.terrainAltitude()));

    // An estimator without a vertical position makes it a position problem.
    reportOnGround(station->fake, 0, kLaunch, 488.25, false);
    QTRY_VERIFY_WITH_TIMEOUT(!station->vehicle->absoluteVerticalPositionValid(), 20000);
    QCOMPARE(takeoff.readyForUploadState(), VisualMissionItem::NotReadyForUploadGlobalPositionInvalid);

    // Another mode needs no ground: the sampling stops.
    takeoff.setAltitudeMode(OrvaneQmlGlobal::AltitudeModeRelative);
    const int samples = terrain.count();
    QTest::qWait(3500);
    QCOMPARE(terrain.count(), samples);
}

void TakeoffMissionItemTest::noGroundReferenceNoAboveTerrain()
{
    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    MissionSettingsItem settings(&plan, false, nullptr);
    settings.setCoordinate(kLaunch);
    TakeoffMissionItem takeoff(MAV_CMD_NAV_TAKEOFF, &plan, false, &settings, nullptr);
    QCOMPARE(takeoff.getAltitudeModeLabels(), QStringList({ "HGT" }));
    QVERIFY(takeoff.getAltitudeModeHelpText().endsWith(QStringLiteral("\nAGL not available due to missing ground reference.")));
    takeoff.setAltitudeMode(OrvaneQmlGlobal::AltitudeModeAbsolute);
    QCOMPARE(takeoff.getAltitudeModeLabels(), QStringList({ "HGT", "MSL" }));

    // A downloaded takeoff above terrain falls back to relative.
    MissionItem record(1, MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL, 0, 0, 0, qQNaN(), kLatitude, kLongitude, 20, true, false);
    TakeoffMissionItem downloaded(record, &plan, false, &settings, nullptr);
    QVERIFY(downloaded.altitudeMode() != OrvaneQmlGlobal::AltitudeModeAboveTerrain);
    QVERIFY(!downloaded.wizardMode());
}

void TakeoffMissionItemTest::clampedAltitudeIsReported_data()
{
    QTest::addColumn<double>("altitude");
    QTest::addColumn<double>("loaded");
    QTest::addColumn<bool>("reported");
    QTest::newRow("above the range") << 150.0 << 100.0 << true;
    QTest::newRow("within") << 40.0 << 40.0 << false;
}

void TakeoffMissionItemTest::clampedAltitudeIsReported()
{
    QFETCH(double, altitude);
    QFETCH(double, loaded);
    QFETCH(bool, reported);

    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    MissionSettingsItem settings(&plan, false, nullptr);
    settings.setCoordinate(kLaunch);

    // From the vehicle.
    MissionItem record(1, MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), kLatitude, kLongitude, altitude, true, false);
    TakeoffMissionItem downloaded(record, &plan, false, &settings, nullptr);
    QCOMPARE(downloaded.altitude()->rawValue().toDouble(), loaded);
    QCOMPARE(_bed.settings->env.messages.count(), reported ? 1 : 0);
    if (reported) {
        QVERIFY2(_bed.settings->env.messages.first().contains(QStringLiteral("range of 1 m to 100 m and was changed to 100 m")),
                 qPrintable(_bed.settings->env.messages.first()));
    }

    // From a plan file.
    QJsonArray saved;
    TakeoffMissionItem source(MAV_CMD_NAV_TAKEOFF, &plan, false, &settings, nullptr);
    source.altitude()->metaData()->setRawMax(1000.0);
    source.altitude()->setRawValue(altitude);
    source.save(saved);
    QVERIFY(!saved.isEmpty());
    _bed.settings->env.messages.clear();
    TakeoffMissionItem fromFile(&plan, false, &settings, true, nullptr);
    QString error;
    QVERIFY2(fromFile.load(saved.first().toObject(), 1, error), qPrintable(error));
    QCOMPARE(fromFile.altitude()->rawValue().toDouble(), loaded);
    QCOMPARE(_bed.settings->env.messages.count(), reported ? 1 : 0);
    QVERIFY(!fromFile.wizardMode());
}

void TakeoffMissionItemTest::texts()
{
    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_VTOL_QUADROTOR));
    MissionSettingsItem settings(&plan, false, nullptr);
    settings.setCoordinate(kLaunch);
    TakeoffMissionItem vtol(MAV_CMD_NAV_VTOL_TAKEOFF, &plan, false, &settings, nullptr);
    QCOMPARE(vtol.abbreviation(), QStringLiteral("Transition Direction"));
    QCOMPARE(vtol.displayTextPromptMapClick(), QStringLiteral("Click on map to set planned Launch location"));
    QVERIFY(std::isnan(vtol.specifiedFlightSpeed()));
    QVERIFY(std::isnan(vtol.specifiedGimbalPitch()));

    PlanMasterController quadPlan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    MissionSettingsItem quadSettings(&quadPlan, false, nullptr);
    quadSettings.setCoordinate(kLaunch);
    TakeoffMissionItem quad(MAV_CMD_NAV_TAKEOFF, &quadPlan, false, &quadSettings, nullptr);
    QCOMPARE(quad.abbreviation(), QStringLiteral("Takeoff Direction"));
    QCOMPARE(quad.displayTextPromptMapClick(), QStringLiteral("Click on map to set planned Takeoff location"));
}

QTEST_GUILESS_MAIN(TakeoffMissionItemTest)
#include "tst_TakeoffMissionItem.moc"
