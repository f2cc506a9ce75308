// What the plan view warns of before an upload: an item thousands of kilometres from
// the one before it or from home, a plan that starts far from home without a take-off,
// a survey of hundreds of thousands of photos; and what an item above the terrain says
// when the terrain service cannot be reached. Offline plans, a loopback terrain service.

#include "PlanItemTestSupport.h"
#include "PlanTransferSupport.h"

#include "CameraCalc.h"
#include "FixedWingLandingComplexItem.h"
#include "GeoFenceController.h"
#include "OrvFenceCircle.h"
#include "MissionItem.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SimpleMissionItem.h"
#include "SurveyComplexItem.h"
#include "TakeoffMissionItem.h"
#include "UnitsSettings.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <algorithm>
#include <memory>

namespace {

const QGeoCoordinate kHome(47.3977, 8.5456, 488);

// South of home along its meridian, so that distances between the points add up.
QGeoCoordinate south(double meters)
{
    return kHome.atDistanceAndAzimuth(meters, 180);
}

// A square area of that side, its north-west corner that far south of home.
QList<QGeoCoordinate> square(double side, double offset)
{
    const QGeoCoordinate nw = south(offset);
    const QGeoCoordinate ne = nw.atDistanceAndAzimuth(side, 90);
    return { nw, ne, ne.atDistanceAndAzimuth(side, 180), nw.atDistanceAndAzimuth(side, 180) };
}

int indexIn(const QmlObjectListModel* list, const QObject* object)
{
    const auto found = std::find(list->begin(), list->end(), object);
    return found == list->end() ? -1 : int(found - list->begin());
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

} // namespace

class MissionControllerChecksTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void farItemsAreWarned_data();
    void farItemsAreWarned();
    void distancesInTheChosenUnits();
    void surveyPhotoCount_data();
    void surveyPhotoCount();
    void warningsNumberItemsAsTheList();
    void unreachableTerrainIsSaid();
    void farFromTheVehicleIsWarned_data();
    void farFromTheVehicleIsWarned();
    void vehicleMovedAwayIsWarnedAnew();
    void openedTakeoffIsWhereTheEditorSaysIt_data();
    void openedTakeoffIsWhereTheEditorSaysIt();
    void smallPlanCheckedWithinTheCall_data();
    void smallPlanCheckedWithinTheCall();
    void largePlanCheckedOverSeveralTurns_data();
    void largePlanCheckedOverSeveralTurns();

private:
    std::unique_ptr<PlanMasterController> _plan(MAV_TYPE type);
    // A survey of a square field of that side, 100 m south of home, flown with a manual
    // camera of 50 m by 10 m footprints.
    static SurveyComplexItem* _squareSurvey(MissionController* mission, double side);
    // The fake vehicle connected, reporting its position there (and on the ground or in
    // the air), and a plan for it whose planned home has followed it there.
    std::unique_ptr<PlanMasterController> _planAtTheVehicle(PlanStation& station, const QGeoCoordinate& where, bool flying);
    void _sendPosition(PlanStation& station, const QGeoCoordinate& where, bool flying);

    // Waypoints appended to the plan's list as a loaded file's are, 10 m apart going south
    // from home (the first 10 m from it).
    static void _appendWaypoints(PlanMasterController* plan, int count);

    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
};

void MissionControllerChecksTest::initTestCase()
{
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
}

void MissionControllerChecksTest::cleanupTestCase()
{
    _tree.reset();
    _bed.stop();
}

void MissionControllerChecksTest::init()
{
    _bed.resetForEditing();
    _bed.settings->manager->unitsSettings()->horizontalDistanceUnits()->setRawValue(UnitsSettings::HorizontalDistanceUnitsMeters);
}

void MissionControllerChecksTest::cleanup()
{
    _bed.settings->manager->unitsSettings()->horizontalDistanceUnits()->setRawValue(UnitsSettings::HorizontalDistanceUnitsMeters);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

SurveyComplexItem* MissionControllerChecksTest::_squareSurvey(MissionController* mission, double side)
{
    auto* survey = qobject_cast<SurveyComplexItem*>(mission->insertComplexMissionItem(SurveyComplexItem::name, south(100), -1));
    if (survey) {
        survey->cameraCalc()->cameraName()->setRawValue(CameraCalc::manualCameraName());
        survey->cameraCalc()->adjustedFootprintSide()->setRawValue(50.0);
        survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(10.0);
        survey->surveyAreaPolygon()->clear();
        survey->surveyAreaPolygon()->appendVertices(square(side, 100));
    }
    return survey;
}

std::unique_ptr<PlanMasterController> MissionControllerChecksTest::_plan(MAV_TYPE type)
{
    auto plan = std::make_unique<PlanMasterController>(_bed.vehicle(MAV_AUTOPILOT_PX4, type));
    plan->missionController()->start(false);
    // Home where the operator put it.
    plan->missionController()->settingsItem()->setCoordinate(kHome);
    return plan;
}

// Waypoints that far south of home (metres), after a take-off at home or not.
void MissionControllerChecksTest::farItemsAreWarned_data()
{
    QTest::addColumn<bool>("takeoff");
    QTest::addColumn<QList<double>>("waypoints");
    QTest::addColumn<QStringList>("warnings");

    QTest::newRow("an ordinary plan") << true << QList<double>({ 500, 2000, 8000, 40000 }) << QStringList();
    QTest::newRow("one waypoint typed thousands of km off")
        << true << QList<double>({ 500, 5047440, 1000 })
        << QStringList({ "Waypoint 3 lies 5047 km from the item before it: check its position." });
    QTest::newRow("far from home in short legs")
        << true << QList<double>({ 60000, 120000, 180000 })
        << QStringList({ "Waypoint 3 lies 120 km from the planned home: check its position and the home position.",
                         "Waypoint 4 lies 180 km from the planned home: check its position and the home position." });
    QTest::newRow("no take-off, a start far from home")
        << false << QList<double>({ 4009490, 4010000 })
        << QStringList({ "The plan has no take-off and starts 4009 km from the planned home: check the home position, or add a take-off.",
                         "Waypoint 2 lies 4010 km from the planned home: check its position and the home position." });
    QTest::newRow("no take-off, a start near home") << false << QList<double>({ 3000, 6000 }) << QStringList();
    // Along a meridian a distance is as long as the difference of latitudes says: just
    // inside the limits nothing is said, just outside them the item is.
    QTest::newRow("just inside the limits") << true << QList<double>({ 500, 99900 }) << QStringList();
    QTest::newRow("a leg just over the limit")
        << true << QList<double>({ 500, 100700 })
        << QStringList({ "Waypoint 3 lies 100 km from the item before it: check its position." });
    QTest::newRow("just over the limit from home")
        << true << QList<double>({ 60000, 100200 })
        << QStringList({ "Waypoint 3 lies 100 km from the planned home: check its position and the home position." });
    QTest::newRow("a take-off, then far away")
        << true << QList<double>({ 4009490 })
        << QStringList({ "Waypoint 2 lies 4009 km from the item before it: check its position." });
}

void MissionControllerChecksTest::farItemsAreWarned()
{
    QFETCH(bool, takeoff);
    QFETCH(QList<double>, waypoints);
    QFETCH(QStringList, warnings);

    auto plan = _plan(MAV_TYPE_QUADROTOR);
    MissionController* mission = plan->missionController();
    if (takeoff) {
        QVERIFY(mission->insertTakeoffItem(kHome));
    }
    for (double meters : waypoints) {
        QVERIFY(mission->insertSimpleMissionItem(south(meters), -1));
    }
    QCOMPARE(mission->plannedHomePosition().distanceTo(kHome), 0.0);
    QCOMPARE(mission->implausibilityWarnings(), warnings);
    // Warned of, not changed.
    QCOMPARE(mission->visualItems()->count(), 1 + (takeoff ? 1 : 0) + waypoints.count());
}

// The distances of the warnings are in the operator's units.
void MissionControllerChecksTest::distancesInTheChosenUnits()
{
    _bed.settings->manager->unitsSettings()->horizontalDistanceUnits()->setRawValue(UnitsSettings::HorizontalDistanceUnitsFeet);
    auto plan = _plan(MAV_TYPE_QUADROTOR);
    MissionController* mission = plan->missionController();
    QVERIFY(mission->insertTakeoffItem(kHome));
    QVERIFY(mission->insertSimpleMissionItem(south(500), -1));
    QVERIFY(mission->insertSimpleMissionItem(south(5047440), -1));
    // 5046940 m are 3136.0 miles.
    QCOMPARE(mission->implausibilityWarnings(),
             QStringList({ "Waypoint 3 lies 3136 mi from the item before it: check its position." }));
}

void MissionControllerChecksTest::surveyPhotoCount_data()
{
    QTest::addColumn<double>("side");
    QTest::addColumn<bool>("warned");
    // 12.8 km square (165 km²), passes 50 m apart, a photo every 10 m: about 330000.
    QTest::newRow("165 km² at 10 m a photo") << 12845.0 << true;
    QTest::newRow("a field of 400 m") << 400.0 << false;
}

void MissionControllerChecksTest::surveyPhotoCount()
{
    QFETCH(double, side);
    QFETCH(bool, warned);

    auto plan = _plan(MAV_TYPE_QUADROTOR);
    MissionController* mission = plan->missionController();
    QVERIFY(mission->insertTakeoffItem(kHome));
    QSignalSpy changed(mission, &MissionController::implausibilityWarningsChanged);
    auto* survey = _squareSurvey(mission, side);
    QVERIFY(survey);
    QTRY_VERIFY_WITH_TIMEOUT(survey->cameraShots() > 0, 15000);
    QVERIFY(changed.count() > 0);
    const int shots = survey->cameraShots();
    const QStringList result = mission->implausibilityWarnings();
    if (warned) {
        // side / 50 passes of side / 10 photos, give or take a pass and the ends.
        const double expected = (side / 50.0) * (side / 10.0);
        QVERIFY2(shots > 0.9 * expected && shots < 1.1 * expected, qPrintable(QString::number(shots)));
        // The second position flown after the take-off, as the list and the map number it.
        QCOMPARE(result, QStringList({ QStringLiteral("Survey 2 takes %1 photos: check its area and its camera.").arg(shots) }));
    } else {
        QVERIFY2(shots < 1000, qPrintable(QString::number(shots)));
        QCOMPARE(result, QStringList());
    }
}

// The warnings name an item by the number its row and its marker show. The survey's
// camera mode goes in ahead of the take-off as a mission item of its own, and the survey
// flies as dozens of mission items: the waypoint after it is the vehicle's item 30 or so,
// and the plan's third position.
void MissionControllerChecksTest::warningsNumberItemsAsTheList()
{
    auto plan = _plan(MAV_TYPE_QUADROTOR);
    MissionController* mission = plan->missionController();
    QVERIFY(mission->insertTakeoffItem(kHome));
    auto* survey = _squareSurvey(mission, 400);
    QVERIFY(survey);
    QTRY_VERIFY_WITH_TIMEOUT(survey->cameraShots() > 0, 15000);
    QVERIFY(mission->insertSimpleMissionItem(south(5047440), -1));
    auto* far = mission->visualItems()->value<VisualMissionItem*>(mission->visualItems()->count() - 1);
    QVERIFY2(far->sequenceNumber() > 10, qPrintable(QString::number(far->sequenceNumber())));

    const QStringList warnings = mission->implausibilityWarnings();
    QCOMPARE(warnings.count(), 1);
    QVERIFY2(warnings.first().startsWith(QLatin1String("Waypoint 3 lies ")), qPrintable(warnings.first()));
}

// A fixed-wing plan takes its new waypoints above the terrain; with the terrain service
// out of reach the plan does not wait for it in silence: it says the terrain data is
// unavailable and what the operator can do, and goes back to waiting when it asks again.
void MissionControllerChecksTest::unreachableTerrainIsSaid()
{
    _bed.failing = true;
    auto plan = _plan(MAV_TYPE_FIXED_WING);
    MissionController* mission = plan->missionController();
    // Without a landed vehicle under it the take-off has no ground to be above: it climbs
    // above home, and needs no terrain data.
    auto* takeoff = qobject_cast<SimpleMissionItem*>(mission->insertTakeoffItem(kHome));
    QVERIFY(takeoff);
    QCOMPARE(int(takeoff->altitudeMode()), int(OrvaneQmlGlobal::AltitudeModeRelative));
    // The operator places the take-off point (a winged take-off starts away from home).
    takeoff->setCoordinate(kHome.atDistanceAndAzimuth(100, 0));
    QCOMPARE(takeoff->readyForSaveState(), VisualMissionItem::ReadyForSave);
    auto* waypoint = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(south(800), -1));
    QVERIFY(waypoint);
    QCOMPARE(int(waypoint->altitudeMode()), int(OrvaneQmlGlobal::AltitudeModeAboveTerrain));
    QCOMPARE(mission->readyForSaveText(), QStringLiteral("Incomplete: Waiting on terrain data."));
    QVERIFY(!waypoint->terrainUnavailable());

    QSignalSpy readiness(mission, &MissionController::readinessChanged);
    waypoint->refreshTerrainAltitude();
    QTRY_VERIFY_WITH_TIMEOUT(waypoint->terrainUnavailable(), 15000);
    QVERIFY(_bed.carpetRequests() > 0);
    QVERIFY(readiness.count() > 0);
    const QString unavailable = QStringLiteral(
        "Incomplete: Terrain data unavailable, so AGL altitudes cannot be set. The plan can be saved as it is; "
        "give its items an HGT or MSL altitude, or open it again once terrain data can be fetched.");
    QCOMPARE(mission->readyForSaveText(), unavailable);
    QCOMPARE(mission->readyForUploadText(), unavailable);
    // Still not to be uploaded: there is no altitude to send.
    QCOMPARE(mission->readyForUploadState(), int(VisualMissionItem::NotReadyForUploadTerrain));
    QVERIFY(std::isnan(waypoint->missionItem().param7()));

    // The plan can be saved as it is, and opens again with the waypoint above terrain.
    QTemporaryDir dir;
    const QString file = plan->saveToFile(dir.filePath(QStringLiteral("offline")));
    QVERIFY(!file.isEmpty());
    QVERIFY(!plan->dirty());
    {
        auto reopened = _plan(MAV_TYPE_FIXED_WING);
        QVERIFY(reopened->loadFromFile(file));
        QmlObjectListModel* items = reopened->missionController()->visualItems();
        SimpleMissionItem* loaded = nullptr;
        for (int i = 1; i < items->count() && !loaded; ++i) {
            auto* item = items->value<SimpleMissionItem*>(i);
            loaded = item && item->command() == MAV_CMD_NAV_WAYPOINT ? item : nullptr;
        }
        QVERIFY(loaded);
        QCOMPARE(int(loaded->altitudeMode()), int(OrvaneQmlGlobal::AltitudeModeAboveTerrain));
        QCOMPARE(loaded->altitude()->rawValue().toDouble(), waypoint->altitude()->rawValue().toDouble());
    }

    // The service back: asked again, the waypoint gets its height and the plan is ready.
    _bed.failing = false;
    _bed.terrainHeight = 300.0;
    waypoint->refreshTerrainAltitude();
    QVERIFY(!waypoint->terrainUnavailable());
    QCOMPARE(mission->readyForSaveText(), QStringLiteral("Incomplete: Waiting on terrain data."));
    QTRY_COMPARE_WITH_TIMEOUT(waypoint->missionItem().param7(), 300.0 + waypoint->altitude()->rawValue().toDouble(), 60000);
    QVERIFY(!waypoint->terrainUnavailable());
    QCOMPARE(mission->readyForSaveText(), QString());
    QCOMPARE(mission->readyForUploadState(), int(VisualMissionItem::ReadyForUpload));

    // Another frame lets the operator go on without terrain data at all.
    _bed.failing = true;
    waypoint->setCoordinate(south(2000));
    waypoint->refreshTerrainAltitude();
    QTRY_VERIFY_WITH_TIMEOUT(waypoint->terrainUnavailable(), 15000);
    QCOMPARE(mission->readyForSaveText(), unavailable);
    waypoint->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeRelative);
    QCOMPARE(mission->readyForSaveText(), QString());
    QCOMPARE(mission->readyForUploadState(), int(VisualMissionItem::ReadyForUpload));
}

void MissionControllerChecksTest::_sendPosition(PlanStation& station, const QGeoCoordinate& where, bool flying)
{
    mavlink_message_t message;
    mavlink_msg_global_position_int_pack(0, 0, &message, 0, int32_t(std::lround(where.latitude() * 1e7)),
                                         int32_t(std::lround(where.longitude() * 1e7)), 30000, 0, 0, 0, 0, 0);
    station.fake.finalize(message);
    station.fake.sendMessage(message);
    mavlink_msg_extended_sys_state_pack(0, 0, &message, MAV_VTOL_STATE_UNDEFINED,
                                        flying ? MAV_LANDED_STATE_IN_AIR : MAV_LANDED_STATE_ON_GROUND);
    station.fake.finalize(message);
    station.fake.sendMessage(message);
}

std::unique_ptr<PlanMasterController> MissionControllerChecksTest::_planAtTheVehicle(PlanStation& station, const QGeoCoordinate& where,
                                                                                     bool flying)
{
    if (!station.start()) {
        return nullptr;
    }
    _sendPosition(station, where, flying);
    WAIT_UNTIL(station.vehicle->coordinate().isValid() && station.vehicle->coordinate().distanceTo(where) < 1
                   && station.vehicle->flying() == flying,
               10000);
    if (!station.vehicle->coordinate().isValid()) {
        return nullptr;
    }
    auto plan = std::make_unique<PlanMasterController>(station.vehicle);
    plan->missionController()->start(false);
    return plan;
}

// The vehicle standing at 45.47 N 73.76 W; the plan's planned home and its first waypoint
// that far east of it (metres), after a take-off (which a quad makes at the planned home)
// or not. What the tool bar says of the plan against the vehicle.
void MissionControllerChecksTest::farFromTheVehicleIsWarned_data()
{
    QTest::addColumn<double>("home");
    QTest::addColumn<bool>("takeoff");
    QTest::addColumn<double>("waypoint");
    QTest::addColumn<bool>("flying");
    QTest::addColumn<QStringList>("warnings");

    QTest::newRow("planned where the vehicle stands") << 0.0 << true << 1000.0 << false << QStringList();
    QTest::newRow("another site 9 km off") << 9000.0 << true << 10000.0 << false << QStringList();
    // 8750 km by the haversine formula on a sphere of the earth's mean radius.
    QTest::newRow("clicked near (0, 0), the map never at the vehicle")
        << -1.0 << true << -1.0 << false
        << QStringList({ "The planned home lies 8750 km from the vehicle: check the home position, or plan where the vehicle is.",
                         "Takeoff 1, the plan's first item, lies 8750 km from the vehicle: check its position." });
    QTest::newRow("another site 30 km off")
        << 30000.0 << true << 31000.0 << false
        << QStringList({ "The planned home lies 30.0 km from the vehicle: check the home position, or plan where the vehicle is.",
                         "Takeoff 1, the plan's first item, lies 30.0 km from the vehicle: check its position." });
    QTest::newRow("no take-off, home at the vehicle, the first waypoint 30 km off")
        << 0.0 << false << 30000.0 << false
        << QStringList({ "Waypoint 1, the plan's first item, lies 30.0 km from the vehicle: check its position.",
                         "The plan has no take-off and starts 30.0 km from the planned home: check the home position, or add a take-off." });
    // In the air the vehicle is wherever its flight took it.
    QTest::newRow("another site, the vehicle flying") << 30000.0 << true << 31000.0 << true << QStringList();
}

void MissionControllerChecksTest::farFromTheVehicleIsWarned()
{
    QFETCH(double, home);
    QFETCH(bool, takeoff);
    QFETCH(double, waypoint);
    QFETCH(bool, flying);
    QFETCH(QStringList, warnings);

    const QGeoCoordinate standing(45.4700, -73.7600, 30);
    // -1: near latitude and longitude 0, where a map that never moved sits.
    const auto east = [&standing](double meters) {
        return meters < 0 ? QGeoCoordinate(0.0005, 0.0005) : standing.atDistanceAndAzimuth(meters, 90);
    };
    PlanStation station;
    auto plan = _planAtTheVehicle(station, standing, flying);
    QVERIFY(plan);
    MissionController* mission = plan->missionController();
    // The plan's home followed the vehicle when it was bound; the operator may move it.
    QTRY_VERIFY_WITH_TIMEOUT(mission->plannedHomePosition().isValid() && mission->plannedHomePosition().distanceTo(standing) < 1, 10000);
    mission->settingsItem()->setCoordinate(east(home));
    if (takeoff) {
        QVERIFY(mission->insertTakeoffItem(east(home)));
    }
    QVERIFY(mission->insertSimpleMissionItem(east(waypoint), -1));
    QCOMPARE(mission->implausibilityWarnings(), warnings);
}

// A plan saved with its take-off at its planned home 230 m east of where the vehicle now
// stands (or 60 m north of that home), opened again: the planned home is the vehicle's
// position; a take-off made where the vehicle is launched is there too, on the map, in
// the editor and in the fence's check; one made apart from the launch keeps its place.
// A 40 m exclusion circle lies round the file's take-off spot or round the vehicle.
void MissionControllerChecksTest::openedTakeoffIsWhereTheEditorSaysIt_data()
{
    QTest::addColumn<double>("takeoffNorthOfHome");
    QTest::addColumn<bool>("fenceRoundTheVehicle");
    QTest::addColumn<bool>("takeoffAtTheVehicle");
    QTest::addColumn<bool>("takeoffWarned");

    QTest::newRow("at the launch, fence round the file's spot") << 0.0 << false << true << false;
    // The take-off on the planned home, inside the exclusion: the vehicle ignores a fence
    // that its home lies in, and the plan says so in place of a warning of the take-off.
    QTest::newRow("at the launch, fence round the vehicle") << 0.0 << true << true << false;
    QTest::newRow("apart from the launch, fence round its spot") << 60.0 << false << false << true;
}

void MissionControllerChecksTest::openedTakeoffIsWhereTheEditorSaysIt()
{
    QFETCH(double, takeoffNorthOfHome);
    QFETCH(bool, fenceRoundTheVehicle);
    QFETCH(bool, takeoffAtTheVehicle);
    QFETCH(bool, takeoffWarned);

    const QGeoCoordinate standing(45.4700, -73.7600, 30);
    const QGeoCoordinate fileHome = standing.atDistanceAndAzimuth(230, 90);
    const QGeoCoordinate fileTakeoff = fileHome.atDistanceAndAzimuth(takeoffNorthOfHome, 0);
    PlanStation station;
    auto saved = _planAtTheVehicle(station, standing, false);
    QVERIFY(saved);
    MissionController* before = saved->missionController();
    QTRY_VERIFY_WITH_TIMEOUT(before->plannedHomePosition().isValid(), 10000);
    before->settingsItem()->setCoordinate(fileHome);
    auto* made = qobject_cast<TakeoffMissionItem*>(before->insertTakeoffItem(fileHome));
    QVERIFY(made);
    QVERIFY(made->launchTakeoffAtSameLocation());
    if (takeoffNorthOfHome > 0) {
        made->setLaunchTakeoffAtSameLocation(false);
        made->setCoordinate(fileTakeoff);
    }
    QVERIFY(before->insertSimpleMissionItem(standing.atDistanceAndAzimuth(600, 0), -1));
    QVERIFY(made->coordinate().distanceTo(fileTakeoff) < 0.01);
    QJsonObject json;
    before->save(json);

    // Opened again with the vehicle where it stands.
    PlanMasterController plan(station.vehicle);
    MissionController* mission = plan.missionController();
    mission->start(false);
    QString error;
    QVERIFY2(mission->load(json, error), qPrintable(error));
    auto* takeoff = mission->takeoffMissionItem();
    QVERIFY(takeoff);
    QTRY_VERIFY_WITH_TIMEOUT(mission->plannedHomePosition().distanceTo(standing) < 1, 10000);
    QCOMPARE(takeoff->launchTakeoffAtSameLocation(), takeoffNorthOfHome == 0);
    QVERIFY(takeoff->launchCoordinate().distanceTo(standing) < 1);
    const QGeoCoordinate expected = takeoffAtTheVehicle ? standing : fileTakeoff;
    QVERIFY2(takeoff->coordinate().distanceTo(expected) < 1,
             qPrintable(QStringLiteral("take-off %1 m from where it belongs").arg(takeoff->coordinate().distanceTo(expected))));

    plan.geoFenceController()->circles()->append(
        new OrvFenceCircle(fenceRoundTheVehicle ? standing : fileTakeoff, 40, false, plan.geoFenceController()));
    const QStringList warnings = mission->fenceWarnings();
    const QString title = QStringLiteral("%1 %2").arg(takeoff->commandName()).arg(takeoff->displayedSequenceNumber());
    const bool warned = std::any_of(warnings.cbegin(), warnings.cend(), [&title](const QString& warning) {
        return warning.startsWith(title + QStringLiteral(" lies inside an exclusion fence"));
    });
    const bool homeInFence = warnings.contains(QStringLiteral("Circle 1, an exclusion fence, contains the planned home: the vehicle ignores it."));
    QVERIFY2(warned == takeoffWarned && homeInFence == fenceRoundTheVehicle,
             qPrintable(QStringLiteral("%1 items, take-off %2 m from the vehicle, specifies %3: %4")
                            .arg(mission->visualItems()->count())
                            .arg(takeoff->coordinate().distanceTo(standing))
                            .arg(takeoff->specifiesCoordinate())
                            .arg(warnings.join(QStringLiteral(" | ")))));
}

// A plan made where the vehicle stood, the vehicle taken 50 km away on the ground (another
// site): the warnings are asked for again, and say so; back, they go.
void MissionControllerChecksTest::vehicleMovedAwayIsWarnedAnew()
{
    const QGeoCoordinate standing(45.4700, -73.7600, 30);
    PlanStation station;
    auto plan = _planAtTheVehicle(station, standing, false);
    QVERIFY(plan);
    MissionController* mission = plan->missionController();
    QTRY_VERIFY_WITH_TIMEOUT(mission->plannedHomePosition().isValid(), 10000);
    QVERIFY(mission->insertTakeoffItem(standing));
    QVERIFY(mission->insertSimpleMissionItem(standing.atDistanceAndAzimuth(1000, 0), -1));
    QCOMPARE(mission->implausibilityWarnings(), QStringList());

    QSignalSpy changed(mission, &MissionController::implausibilityWarningsChanged);
    const QGeoCoordinate elsewhere = standing.atDistanceAndAzimuth(50000, 180);
    _sendPosition(station, elsewhere, false);
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 10000);
    const QStringList warnings = mission->implausibilityWarnings();
    QCOMPARE(warnings.count(), 2);
    QVERIFY2(warnings.at(0).startsWith(QStringLiteral("The planned home lies 50")), qPrintable(warnings.at(0)));
    QVERIFY2(warnings.at(1).startsWith(QStringLiteral("Takeoff 1, the plan's first item, lies 50")), qPrintable(warnings.at(1)));
    // Nothing more is said while the vehicle stays there.
    changed.clear();
    _sendPosition(station, elsewhere.atDistanceAndAzimuth(5, 0), false);
    QTRY_VERIFY_WITH_TIMEOUT(station.vehicle->coordinate().distanceTo(elsewhere) > 4, 10000);
    QCOMPARE(changed.count(), 0);

    _sendPosition(station, standing, false);
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 10000);
    QCOMPARE(mission->implausibilityWarnings(), QStringList());
}

void MissionControllerChecksTest::_appendWaypoints(PlanMasterController* plan, int count)
{
    QmlObjectListModel* list = plan->missionController()->visualItems();
    for (int i = 1; i <= count; ++i) {
        const QGeoCoordinate at = south(10.0 * i);
        MissionItem missionItem(i, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), at.latitude(),
                                at.longitude(), 50, true, false);
        list->append(new SimpleMissionItem(plan, false, missionItem, list));
    }
}

// The tool bar's checks of a plan that one slice walks are answered within the call, as
// the checks asked alone answer them.
void MissionControllerChecksTest::smallPlanCheckedWithinTheCall_data()
{
    QTest::addColumn<int>("waypoints");
    QTest::newRow("a few waypoints") << 3;
    QTest::newRow("999 waypoints and the settings") << 999;
}

void MissionControllerChecksTest::smallPlanCheckedWithinTheCall()
{
    QFETCH(int, waypoints);
    auto plan = _plan(MAV_TYPE_QUADROTOR);
    MissionController* mission = plan->missionController();
    mission->setCheckSliceMsecsForTesting(0);
    _appendWaypoints(plan.get(), waypoints);
    // The last one far off, and still being drawn.
    auto* far = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(south(5000000), -1));
    QVERIFY(far);
    far->setWizardMode(true);
    const QString leg = QStringLiteral("Waypoint %1 lies %2 km from the item before it: check its position.")
                            .arg(waypoints + 1)
                            .arg(qRound((5000000 - 10.0 * waypoints) / 1000));

    QSignalSpy readiness(mission, &MissionController::readinessChecked);
    QSignalSpy warnings(mission, &MissionController::implausibilityChecked);
    mission->checkReadiness();
    mission->checkImplausibility();
    QCOMPARE(readiness.count(), 1);
    QCOMPARE(warnings.count(), 1);
    QVERIFY(!mission->readinessCheckRunning());
    QVERIFY(!mission->implausibilityCheckRunning());
    const QVariantMap told = readiness.first().first().toMap();
    QCOMPARE(told.value(QStringLiteral("saveText")).toString(), QStringLiteral("Incomplete: Item not fully specified."));
    QCOMPARE(told.value(QStringLiteral("uploadState")).toInt(), int(VisualMissionItem::NotReadyForUploadData));
    QCOMPARE(told, mission->readiness());
    QCOMPARE(warnings.first().first().toStringList(), QStringList({ leg }));
}

// A large plan: 4000 waypoints, one of them typed 5000 km off, one still being drawn, and
// a landing steeper than the vehicle lands, last. The tool bar's checks walk it a slice a
// turn and answer once, with what the test laid; a change of the plan while they walk ends
// in the answers of the plan as it then is, and a plan let go leaves nothing running.
void MissionControllerChecksTest::largePlanCheckedOverSeveralTurns_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("none") << QString();
    // Walked already when the change comes.
    QTest::newRow("the drawn item done") << QStringLiteral("done");
    QTest::newRow("the drawn item removed") << QStringLiteral("remove");
    QTest::newRow("an early waypoint moved far off") << QStringLiteral("move");
    QTest::newRow("the landing made shallow") << QStringLiteral("shallow");
    QTest::newRow("everything removed") << QStringLiteral("clear");
    QTest::newRow("the plan let go") << QStringLiteral("delete");
}

void MissionControllerChecksTest::largePlanCheckedOverSeveralTurns()
{
    QFETCH(QString, change);
    constexpr int kWaypoints = 4000;

    PlanStation station;
    station.fake.setVehicleType(MAV_TYPE_FIXED_WING, MAV_AUTOPILOT_PX4);
    station.params.addParameter(1, QStringLiteral("FW_LND_ANG"), MAV_PARAM_TYPE_REAL32, 5.0);
    QVERIFY(station.start());
    QTRY_VERIFY_WITH_TIMEOUT(station.vehicle->parameterManager()->parametersReady(), 20000);
    auto plan = std::make_unique<PlanMasterController>(station.vehicle);
    QPointer<MissionController> mission = plan->missionController();
    mission->start(false);
    mission->settingsItem()->setCoordinate(kHome);
    mission->setCheckSliceMsecsForTesting(0);
    QmlObjectListModel* list = mission->visualItems();
    _appendWaypoints(plan.get(), kWaypoints);

    // Items the controller places itself: at the heights the waypoints around them have.
    const auto place = [&](const QGeoCoordinate& at, int index) {
        auto* item = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(at, index));
        if (item) {
            item->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeRelative);
        }
        return item;
    };
    // Early in the list, walked by the checks' first slice.
    SimpleMissionItem* drawn = place(south(10.0 * 300 + 5), 300);
    SimpleMissionItem* early = place(south(10.0 * 600 + 5), 600);
    // Past the first slice.
    SimpleMissionItem* far = place(list->value<VisualMissionItem*>(2499)->coordinate().atDistanceAndAzimuth(5000000, 180), 2500);
    QVERIFY(drawn && early && far);
    drawn->setWizardMode(true);
    auto* landing = qobject_cast<FixedWingLandingComplexItem*>(
        mission->insertComplexMissionItem(FixedWingLandingComplexItem::name, south(1000), -1, false));
    QVERIFY(landing);
    // Above home as the waypoints are (a plane's plan starts above the terrain, and a new
    // landing with it).
    landing->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeRelative);
    landing->setLandingCoordinate(south(1000));
    // Placed: no longer being drawn.
    landing->setWizardMode(false);
    landing->glideSlope()->setRawValue(8.0);
    QCOMPARE(list->count(), 1 + kWaypoints + 4);

    const QString notSpecified = QStringLiteral("Incomplete: Item not fully specified.");
    const QString steep = landing->vehicleGlideSlopeWarning();
    QVERIFY2(steep.contains(QStringLiteral("FW_LND_ANG")), qPrintable(steep));
    // The plan's own numbering: the settings item 0, then each item a number of its own.
    const auto legWarning = [&](SimpleMissionItem* item, double kilometres) {
        return QStringLiteral("Waypoint %1 lies %2 km from the item before it: check its position.")
            .arg(indexIn(list, item))
            .arg(qRound(kilometres));
    };

    QSignalSpy readiness(mission.data(), &MissionController::readinessChecked);
    QSignalSpy warnings(mission.data(), &MissionController::implausibilityChecked);
    mission->checkReadiness();
    mission->checkImplausibility();
    QCOMPARE(readiness.count(), 0);
    QCOMPARE(warnings.count(), 0);
    QVERIFY(mission->readinessCheckRunning());
    QVERIFY(mission->implausibilityCheckRunning());

    QString saveText = notSpecified;
    int uploadState = VisualMissionItem::NotReadyForUploadData;
    QString settingsWarning = steep;
    QStringList expected = { legWarning(far, 5000) };
    if (change == QLatin1String("done")) {
        drawn->setWizardMode(false);
        saveText.clear();
        uploadState = VisualMissionItem::ReadyForUpload;
    } else if (change == QLatin1String("remove")) {
        mission->removeVisualItem(indexIn(list, drawn));
        saveText.clear();
        uploadState = VisualMissionItem::ReadyForUpload;
        expected = QStringList({ legWarning(far, 5000) });
    } else if (change == QLatin1String("move")) {
        const QGeoCoordinate before = list->value<VisualMissionItem*>(indexIn(list, early) - 1)->coordinate();
        early->setCoordinate(before.atDistanceAndAzimuth(3000000, 0));
        expected.prepend(legWarning(early, 3000));
    } else if (change == QLatin1String("shallow")) {
        landing->glideSlope()->setRawValue(4.0);
        QCOMPARE(landing->vehicleGlideSlopeWarning(), QString());
        settingsWarning.clear();
    } else if (change == QLatin1String("clear")) {
        mission->removeAll();
        saveText.clear();
        uploadState = VisualMissionItem::ReadyForUpload;
        settingsWarning.clear();
        expected.clear();
    } else if (change == QLatin1String("delete")) {
        QPointer<SimpleMissionItem> item = far;
        plan.reset();
        QVERIFY(!mission);
        TurnCounter counter;
        QTRY_VERIFY_WITH_TIMEOUT(counter.turns > 20 && !item, 30000);
        return;
    }

    TurnCounter counter;
    QTRY_VERIFY_WITH_TIMEOUT(readiness.count() > 0 && warnings.count() > 0, 60000);
    // The least a slice walks, 1024 items, out of 4005 (fewer for a cleared plan).
    if (change != QLatin1String("clear")) {
        QVERIFY2(counter.turns >= 3, qPrintable(QString::number(counter.turns)));
    }
    QVERIFY(!mission->readinessCheckRunning());
    QVERIFY(!mission->implausibilityCheckRunning());
    const QVariantMap told = readiness.first().first().toMap();
    QCOMPARE(told.value(QStringLiteral("saveText")).toString(), saveText);
    QCOMPARE(told.value(QStringLiteral("uploadText")).toString(), saveText);
    QCOMPARE(told.value(QStringLiteral("uploadState")).toInt(), uploadState);
    QCOMPARE(told.value(QStringLiteral("vehicleSettingsWarning")).toString(), settingsWarning);
    QCOMPARE(warnings.first().first().toStringList(), expected);
    // As the checks asked alone, in one walk, answer them.
    QCOMPARE(told, mission->readiness());
    QCOMPARE(mission->implausibilityWarnings(), expected);

    // Told once: nothing older comes after.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    QCOMPARE(readiness.count(), 1);
    QCOMPARE(warnings.count(), 1);
}

QTEST_MAIN(MissionControllerChecksTest)
#include "tst_MissionControllerChecks.moc"
