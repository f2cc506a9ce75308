// The mission controller against the PX4 autopilot kit (SIH quadrotor): a mission
// uploaded with the vehicle's mission manager is taken over by a fresh plan view and a
// fresh fly view, item for item; the plan view's edit goes back up through the
// controller and comes back the same; a plan whose waypoint lies outside its inclusion
// fence is taken by the vehicle and then refused, in its own words; a plan whose leg runs
// through an exclusion circle between two waypoints outside it is taken without a word,
// and only the station warns of it; waypoints a few metres either side of a fence's edges
// along parallels at 60 and 88 degrees north are warned of exactly when the vehicle,
// which reads the edges straight in latitude and longitude, refuses them; the shapes of a
// fence that leave the kit's home out are named as ignored, as the kit ignores them, and a
// band whose corners lie at 179 and -179 is read the long way round, as the kit reads it;
// a plane's plan without a landing, refused by the kit
// flying as a plane, stays in the plan view when another station clears the vehicle's
// mission; a plan made far from where the vehicle stands is warned of. The tests run
// themselves again in a network namespace of their own and skip without the kit.

#include "PlanItemTestSupport.h"
#include "PlanKitSupport.h"
#include "SecondKitStation.h"

#include "CustomFirmwarePlugin.h"
#include "GeoFenceController.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "MissionSettingsItem.h"
#include "MissionVerdict.h"
#include "OrvFenceCircle.h"
#include "OrvFencePolygon.h"
#include "Px4Kit.h"
#include "SimpleMissionItem.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QtMath>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

class MissionControllerPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void takeOverAndSendBack();
    void waypointOutsideTheFenceRefused();
    void legThroughAnExclusionTakenByTheVehicle();
    void fenceEdgesAsTheVehicleReadsThem_data();
    void fenceEdgesAsTheVehicleReadsThem();
    void fenceShapesAsTheVehicleKeepsThem_data();
    void fenceShapesAsTheVehicleKeepsThem();
    void planFarFromTheVehicleIsWarned();
    void planeWithoutLandingRefusedAndKept();

private:
    // The kit started beside a fresh station; the station's vehicle once its plans have
    // come in and its home is known, else null.
    Vehicle* _startKitStation(std::unique_ptr<KitPlanStation>& station, const QString& model = QStringLiteral("sihsim_quadx"));
    // The vehicle's own verdict on the mission it holds: the result its navigator publishes
    // once it has checked the mission of that identity. False while there is none.
    bool _kitVerdict(uint32_t missionId, bool* valid) const;
    // The vehicle refuses a first waypoint farther than 900 m from it unless told not to;
    // the fence tests weigh the fence alone. False when the kit did not take the setting.
    // Empty once set, else what the kit's shell said.
    QString _allowFarFirstWaypoint() const;

    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void MissionControllerPX4SitlTest::initTestCase()
{
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void MissionControllerPX4SitlTest::cleanupTestCase()
{
    _kit.reset();
    _tree.reset();
    _bed.stop();
}

Vehicle* MissionControllerPX4SitlTest::_startKitStation(std::unique_ptr<KitPlanStation>& station, const QString& model)
{
    _bed.reset();
    station = std::make_unique<KitPlanStation>();
    QString error;
    if (!station->link || !_kit->start(&error, model)) {
        qWarning() << "the kit did not start" << error;
        return nullptr;
    }
    Vehicle* vehicle = station->f.waitForVehicle(_kit->systemId(), 15000);
    if (!vehicle) {
        return nullptr;
    }
    WAIT_UNTIL(vehicle->initialPlanRequestComplete(), 90000);
    WAIT_UNTIL(vehicle->homePosition().isValid(), 60000);
    return vehicle->initialPlanRequestComplete() && vehicle->homePosition().isValid() ? vehicle : nullptr;
}

QString MissionControllerPX4SitlTest::_allowFarFirstWaypoint() const
{
    return _kit->setParameter(QStringLiteral("MIS_DIST_1WP"), QStringLiteral("0"));
}

bool MissionControllerPX4SitlTest::_kitVerdict(uint32_t missionId, bool* valid) const
{
    const QString result = _kit->command(QStringLiteral("listener"), { QStringLiteral("mission_result") });
    const QRegularExpressionMatch checked = QRegularExpression(QStringLiteral("\\bvalid: (True|False)")).match(result);
    if (!result.contains(QStringLiteral("mission_id: %1\n").arg(missionId)) || !checked.hasMatch()) {
        return false;
    }
    *valid = checked.captured(1) == QLatin1String("True");
    return true;
}

void MissionControllerPX4SitlTest::takeOverAndSendBack()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);
    std::unique_ptr<KitPlanStation> station;
    Vehicle* vehicle = _startKitStation(station);
    QVERIFY(vehicle);
    const QGeoCoordinate home = vehicle->homePosition();

    uploadThreeWaypoints(vehicle->missionManager(), home);
    QCOMPARE(vehicle->missionManager()->vehicleItems().count(), 3);

    Vehicle* offline = _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    for (const bool flyView : { false, true }) {
        PlanMasterController master(offline);
        master.setManagerVehicle(vehicle);
        MissionController* controller = master.missionController();
        controller->start(flyView);
        QCOMPARE(controller->visualItems()->count(), 1);
        QCOMPARE(controller->showPlanFromManagerVehicle(), false);
        QCOMPARE(controller->visualItems()->count(), 4);
        QCOMPARE(controller->missionItemCount(), 3);
        for (int i = 1; i <= 3; i++) {
            auto* item = controller->visualItems()->value<SimpleMissionItem*>(i);
            QVERIFY(item);
            QCOMPARE(item->command(), int(MAV_CMD_NAV_WAYPOINT));
            QCOMPARE(item->sequenceNumber(), i);
            QVERIFY(sameKitCoordinate(item->coordinate().latitude(), home.latitude() + 0.0002 * i));
            QVERIFY(sameKitCoordinate(item->coordinate().longitude(), home.longitude()));
            QCOMPARE(item->altitude()->rawValue().toDouble(), 15.0);
        }
        QVERIFY(!controller->dirty());
    }

    // The plan view's edit goes up through the controller; a fresh download brings it back.
    PlanMasterController master(offline);
    master.setManagerVehicle(vehicle);
    MissionController* controller = master.missionController();
    controller->start(false);
    QCOMPARE(controller->showPlanFromManagerVehicle(), false);
    controller->visualItems()->value<SimpleMissionItem*>(2)->altitude()->setRawValue(25.0);
    QVERIFY(controller->dirty());
    QSignalSpy sent(vehicle->missionManager(), &PlanManager::sendComplete);
    controller->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 30000);
    QCOMPARE(sent.first().first().toBool(), false);
    QVERIFY(!controller->dirty());

    PlanMasterController fresh(offline);
    fresh.setManagerVehicle(vehicle);
    MissionController* again = fresh.missionController();
    again->start(false);
    QSignalSpy newItems(again, &MissionController::newItemsFromVehicle);
    again->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(newItems.count(), 1, 30000);
    QCOMPARE(again->visualItems()->count(), 4);
    QCOMPARE(again->visualItems()->value<SimpleMissionItem*>(2)->altitude()->rawValue().toDouble(), 25.0);
    QCOMPARE(again->visualItems()->value<SimpleMissionItem*>(3)->altitude()->rawValue().toDouble(), 15.0);

    // Clearing the plan and sending it clears the vehicle's mission.
    again->removeAll();
    QSignalSpy cleared(vehicle->missionManager(), &PlanManager::sendComplete);
    again->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(cleared.count(), 1, 30000);
    QCOMPARE(cleared.first().first().toBool(), false);
    QSignalSpy loaded(vehicle->missionManager(), &PlanManager::newMissionItemsAvailable);
    vehicle->missionManager()->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
    QVERIFY(vehicle->missionManager()->vehicleItems().isEmpty());
}

// The kit takes a plan whose second waypoint lies 1 km outside its inclusion fence, checks it
// (at once, or once its position has settled) and refuses it with a text naming the
// waypoint. Moved inside, the same plan goes up
// without a word against it.
void MissionControllerPX4SitlTest::waypointOutsideTheFenceRefused()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);
    std::unique_ptr<KitPlanStation> station;
    Vehicle* vehicle = _startKitStation(station);
    QVERIFY(vehicle);
    const QGeoCoordinate home = vehicle->homePosition();

    Vehicle* offline = _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    PlanMasterController master(offline);
    master.setManagerVehicle(vehicle);
    MissionController* controller = master.missionController();
    controller->start(false);
    master.geoFenceController()->start(false);
    // An inclusion square of about 300 m around home.
    master.geoFenceController()->addPolygon(home.atDistanceAndAzimuth(200, 0).atDistanceAndAzimuth(200, -90),
                                            home.atDistanceAndAzimuth(200, 180).atDistanceAndAzimuth(200, 90));
    QCOMPARE(master.geoFenceController()->polygons()->count(), 1);
    // Waypoints only: the multirotor's command profile sends no take-off.
    QVERIFY(controller->insertSimpleMissionItem(home.atDistanceAndAzimuth(50, 0), -1));
    VisualMissionItem* outside = controller->insertSimpleMissionItem(home.atDistanceAndAzimuth(1000, 0), -1);
    QVERIFY(outside);
    QCOMPARE(outside->sequenceNumber(), 2);
    // Warned before the upload.
    QCOMPARE(controller->fenceWarnings(),
             QStringList { QStringLiteral("Waypoint 2 lies outside the inclusion fence: the vehicle refuses the mission.") });

    MissionVerdict* verdict = controller->vehicleVerdict();
    QVERIFY(verdict);
    QSignalSpy sent(vehicle->missionManager(), &PlanManager::sendComplete);
    master.sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 30000);
    QCOMPARE(sent.first().first().toBool(), false);
    // PX4 checks once its position has settled, which may take it most of a minute.
    QTRY_VERIFY_WITH_TIMEOUT(!verdict->refusal().isEmpty(), 90000);
    qInfo() << "the kit said:" << verdict->refusal();
    QCOMPARE(verdict->refusal(), QStringLiteral("Geofence violation for waypoint 2"));
    QVERIFY(!verdict->awaiting());

    // Moved inside: up again, and no refusal once the vehicle has had its time to answer
    // (its position has settled, so it checks at once).
    outside->setCoordinate(home.atDistanceAndAzimuth(100, 0));
    QVERIFY(master.dirty());
    QCOMPARE(controller->fenceWarnings(), QStringList());
    master.sendToVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!master.syncInProgress() && sent.count() >= 2, 30000);
    QCOMPARE(sent.last().first().toBool(), false);
    QVERIFY(verdict->refusal().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!verdict->awaiting(), MissionVerdict::kAwaitMsecs * 4);
    QCOMPARE(verdict->refusal(), QString());
}

// An exclusion circle of 40 m, 100 m north of home. With the second waypoint inside it
// the kit refuses the plan once it checks it (so it checks it now); moved 70 m past it,
// the leg from the first waypoint still runs through the circle, and the kit takes the
// plan without a word: the station's warning is the only one.
void MissionControllerPX4SitlTest::legThroughAnExclusionTakenByTheVehicle()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);
    std::unique_ptr<KitPlanStation> station;
    Vehicle* vehicle = _startKitStation(station);
    QVERIFY(vehicle);
    const QGeoCoordinate home = vehicle->homePosition();

    Vehicle* offline = _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    PlanMasterController master(offline);
    master.setManagerVehicle(vehicle);
    MissionController* controller = master.missionController();
    controller->start(false);
    GeoFenceController* fence = master.geoFenceController();
    fence->start(false);
    fence->circles()->append(new OrvFenceCircle(home.atDistanceAndAzimuth(100, 0), 40, false, fence));
    // Waypoints only: the multirotor's command profile sends no take-off.
    QVERIFY(controller->insertSimpleMissionItem(home.atDistanceAndAzimuth(30, 0), -1));
    VisualMissionItem* second = controller->insertSimpleMissionItem(home.atDistanceAndAzimuth(100, 0), -1);
    QVERIFY(second);
    QCOMPARE(controller->fenceWarnings(),
             QStringList { QStringLiteral("Waypoint 2 lies inside an exclusion fence: the vehicle refuses the mission.") });

    MissionVerdict* verdict = controller->vehicleVerdict();
    QVERIFY(verdict);
    QSignalSpy sent(vehicle->missionManager(), &PlanManager::sendComplete);
    master.sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 30000);
    QCOMPARE(sent.first().first().toBool(), false);
    // PX4 checks once its position has settled, which may take it most of a minute.
    QTRY_VERIFY_WITH_TIMEOUT(!verdict->refusal().isEmpty(), 90000);
    qInfo() << "the kit said:" << verdict->refusal();
    QVERIFY2(verdict->refusal().startsWith(QStringLiteral("Geofence violation")), qPrintable(verdict->refusal()));

    second->setCoordinate(home.atDistanceAndAzimuth(170, 0));
    // The plan's end action, Return to Launch, flies back through the circle as well.
    QCOMPARE(controller->fenceWarnings(),
             QStringList({ QStringLiteral("The leg from Waypoint 1 to Waypoint 2 passes through an exclusion fence: the vehicle "
                                          "takes the mission and meets the fence in flight."),
                           QStringLiteral("The leg from Waypoint 2 to the planned home passes through an exclusion fence: the "
                                          "vehicle takes the mission and meets the fence in flight.") }));
    master.sendToVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!master.syncInProgress() && sent.count() >= 2, 30000);
    QCOMPARE(sent.last().first().toBool(), false);
    QTRY_VERIFY_WITH_TIMEOUT(!verdict->awaiting(), MissionVerdict::kAwaitMsecs * 4);
    QCOMPARE(verdict->refusal(), QString());
}

void MissionControllerPX4SitlTest::fenceEdgesAsTheVehicleReadsThem_data()
{
    QTest::addColumn<double>("latitude");
    // How far north (m) of an edge's parallel each waypoint lies: of a south edge, inside
    // the fence, and of the north edge, outside it.
    QTest::addColumn<QList<double>>("metres");
    // Great circles between the corners would bulge from the parallels by 7.6 m over the
    // 15 km of a south edge at 60 degrees and 30 m over the north edge, by 131 m and 520 m
    // at 88.
    QTest::newRow("at 60 N") << 60.0 << QList<double> { 1, 3, 5 };
    QTest::newRow("at 88 N") << 88.0 << QList<double> { 1, 3, 5 };
}

// An inclusion fence shaped as a T: a bar 30 km wide and 10 km high whose edges run along
// parallels, far north of the kit's vehicle, on a stem 2 km wide that runs north along
// two meridians from the vehicle (which takes a fence only when its home lies inside).
// A plan of one waypoint at a time: a few metres inside a south edge of the bar, then as
// far outside its north edge. The vehicle weighs each, and its answer is the reference:
// the plan view warns that the vehicle refuses the mission exactly when the vehicle then
// refuses it, and with the mission taken the plan is in step with the vehicle without a
// warning against it.
void MissionControllerPX4SitlTest::fenceEdgesAsTheVehicleReadsThem()
{
    PX4KIT_IN_OWN_NAMESPACE(540000);
    QFETCH(double, latitude);
    QFETCH(QList<double>, metres);
    std::unique_ptr<KitPlanStation> station;
    Vehicle* vehicle = _startKitStation(station);
    QVERIFY(vehicle);
    const QString farFirstRefused = _allowFarFirstWaypoint();
    QVERIFY2(farFirstRefused.isEmpty(), qPrintable(farFirstRefused));

    const double metresPerDegree = 6371000.0 * M_PI / 180.0;
    const QGeoCoordinate home = vehicle->homePosition();
    const double longitude = home.longitude();
    const auto east = [&](double metresAtLatitude, double at) {
        return metresAtLatitude / (metresPerDegree * std::cos(qDegreesToRadians(at)));
    };
    const double stem = east(1000, home.latitude());
    const double bar = east(15000, latitude);
    const double south = latitude;
    const double north = latitude + 10000.0 / metresPerDegree;
    const double bottom = home.latitude() - 1000.0 / metresPerDegree;

    Vehicle* offline = _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    PlanMasterController master(offline);
    master.setManagerVehicle(vehicle);
    MissionController* controller = master.missionController();
    controller->start(false);
    GeoFenceController* fence = master.geoFenceController();
    fence->start(false);
    auto* tee = new OrvFencePolygon(true, fence);
    QVariantList corners;
    for (const QPointF& corner : { QPointF(-stem, bottom), QPointF(-stem, south), QPointF(-bar, south), QPointF(-bar, north),
                                   QPointF(bar, north), QPointF(bar, south), QPointF(stem, south), QPointF(stem, bottom) }) {
        corners << QVariant::fromValue(QGeoCoordinate(corner.y(), longitude + corner.x()));
    }
    tee->appendVertices(corners);
    fence->polygons()->append(tee);
    // Waypoints only: the multirotor's command profile sends no take-off.
    VisualMissionItem* waypoint = controller->insertSimpleMissionItem(QGeoCoordinate(south, longitude), -1);
    QVERIFY(waypoint);
    const QString refusedText = QStringLiteral("Waypoint 1 lies outside the inclusion fence: the vehicle refuses the mission.");
    MissionVerdict* verdict = controller->vehicleVerdict();
    QVERIFY(verdict);
    QSignalSpy sent(vehicle->missionManager(), &PlanManager::sendComplete);


    QStringList disagreements;
    bool first = true;
    for (const bool inside : { true, false }) {
        for (const double past : metres) {
            // At the middle of the edge, where a great circle would lie farthest from it:
            // of the bar's south-east edge, and of its north edge.
            const QGeoCoordinate at = inside ? QGeoCoordinate(south + past / metresPerDegree, longitude + (stem + bar) / 2)
                                             : QGeoCoordinate(north + past / metresPerDegree, longitude);
            waypoint->setCoordinate(at);
            const bool warned = controller->fenceWarnings().contains(refusedText);
            const int before = sent.count();
            if (first) {
                master.sendToVehicle();
                first = false;
            } else {
                controller->sendToVehicle();
            }
            QTRY_VERIFY_WITH_TIMEOUT(!master.syncInProgress() && sent.count() > before, 60000);
            QCOMPARE(sent.last().first().toBool(), false);
            // The first check waits for the vehicle's position to settle.
            bool valid = false;
            QTRY_VERIFY_WITH_TIMEOUT(_kitVerdict(vehicle->missionManager()->opaqueId(), &valid), 90000);
            qInfo() << (inside ? "inside a south edge by" : "outside the north edge by") << past << "m: the kit"
                    << (valid ? "took it" : "refused it") << "; the plan view" << (warned ? "warned" : "did not warn");
            // The vehicle reads the edges straight in latitude and longitude.
            QCOMPARE(valid, inside);
            if (warned == valid) {
                disagreements << QStringLiteral("%1 m %2").arg(past).arg(inside ? "inside a south edge" : "outside the north edge");
            }
            // The plan view says what the vehicle said: refused, or in step.
            QTRY_COMPARE_WITH_TIMEOUT(controller->vehicleRefusal().isEmpty(), valid, 30000);
            QTRY_VERIFY_WITH_TIMEOUT(!verdict->awaiting(), MissionVerdict::kAwaitMsecs * 4);
            QCOMPARE(controller->vehicleRefusal().isEmpty(), valid);
        }
    }
    QVERIFY2(disagreements.isEmpty(), qPrintable(disagreements.join(QStringLiteral(", "))));
}

namespace {

// A shape of a fence about the kit's home: a square (half side size) or a circle (radius
// size) centred that far north and east of home (m); or a band one degree high about
// home's latitude between longitudes 179 and -179, which the vehicle reads the long way
// round, across home's meridian.
struct KitFenceShape {
    enum Kind { Square, Circle, DateLineBand } kind;
    bool inclusion;
    double north;
    double east;
    double size;
};

// A waypoint that far north and east of home (m), or at that longitude (when given), and
// whether the vehicle takes a mission of it.
struct KitFenceProbe {
    double north;
    double east;
    double longitude;
    bool taken;
};

} // namespace

Q_DECLARE_METATYPE(QList<KitFenceShape>)
Q_DECLARE_METATYPE(QList<KitFenceProbe>)

void MissionControllerPX4SitlTest::fenceShapesAsTheVehicleKeepsThem_data()
{
    QTest::addColumn<QList<KitFenceShape>>("shapes");
    QTest::addColumn<QList<KitFenceProbe>>("probes");
    // What the plan says of the shapes the vehicle ignores.
    QTest::addColumn<QStringList>("ignored");

    const double none = qQNaN();
    QTest::newRow("an inclusion away from home, an exclusion over it, an exclusion away")
        << QList<KitFenceShape> { { KitFenceShape::Square, true, 5000, 0, 300 }, { KitFenceShape::Circle, false, 0, 0, 200 },
                                  { KitFenceShape::Square, false, -3000, 0, 300 } }
        << QList<KitFenceProbe> { { -3000, 0, none, false }, { 50, 0, none, true }, { 5000, 0, none, true }, { -1500, 20, none, true } }
        << QStringList { QStringLiteral("Polygon 1, an inclusion fence, does not contain the planned home: the vehicle ignores it."),
                         QStringLiteral("Circle 1, an exclusion fence, contains the planned home: the vehicle ignores it.") };
    QTest::newRow("an inclusion about home, another away")
        << QList<KitFenceShape> { { KitFenceShape::Square, true, 0, 0, 300 }, { KitFenceShape::Square, true, 5000, 0, 300 } }
        << QList<KitFenceProbe> { { 5000, 0, none, false }, { 50, 0, none, true }, { 2500, 0, none, false } }
        << QStringList { QStringLiteral("Polygon 2, an inclusion fence, does not contain the planned home: the vehicle ignores it.") };
    QTest::newRow("an inclusion band across the date line, about home the long way round")
        << QList<KitFenceShape> { { KitFenceShape::DateLineBand, true, 0, 0, 0 } }
        << QList<KitFenceProbe> { { 100, 0, none, true }, { 111000, 0, none, false }, { 0, 0, -179.5, false }, { 1000, 0, 178.5, true } }
        << QStringList();
}

// A fence about the kit's home, and a plan of one waypoint at a time. The vehicle weighs
// each (its answer is the reference): it ignores an inclusion shape its home does not lie
// inside and an exclusion shape its home lies inside, and says in its log that its fence
// does not contain its home; it reads a polygon's longitudes as they stand, so a band
// whose corners lie at 179 and -179 runs the long way round, through home's meridian. The
// plan view names the shapes the vehicle ignores, exactly when the vehicle says its fence
// leaves its home out, and warns that the vehicle refuses the mission exactly when it
// does.
void MissionControllerPX4SitlTest::fenceShapesAsTheVehicleKeepsThem()
{
    PX4KIT_IN_OWN_NAMESPACE(540000);
    QFETCH(QList<KitFenceShape>, shapes);
    QFETCH(QList<KitFenceProbe>, probes);
    QFETCH(QStringList, ignored);
    std::unique_ptr<KitPlanStation> station;
    Vehicle* vehicle = _startKitStation(station);
    QVERIFY(vehicle);
    const QString farFirstRefused = _allowFarFirstWaypoint();
    QVERIFY2(farFirstRefused.isEmpty(), qPrintable(farFirstRefused));
    const QGeoCoordinate home = vehicle->homePosition();
    const auto offset = [&home](double north, double east) {
        return home.atDistanceAndAzimuth(std::hypot(north, east), qRadiansToDegrees(std::atan2(east, north)));
    };

    Vehicle* offline = _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    PlanMasterController master(offline);
    master.setManagerVehicle(vehicle);
    MissionController* controller = master.missionController();
    controller->start(false);
    // The plan's home is where the kit's vehicle stands, the home the vehicle weighs its
    // fence against.
    controller->settingsItem()->setCoordinate(home);
    GeoFenceController* fence = master.geoFenceController();
    fence->start(false);
    // The whole plan goes up, rally points too, as the plan view sends it.
    master.rallyPointController()->start(false);
    for (const KitFenceShape& shape : shapes) {
        if (shape.kind == KitFenceShape::Circle) {
            fence->circles()->append(new OrvFenceCircle(offset(shape.north, shape.east), shape.size, shape.inclusion, fence));
            continue;
        }
        QVariantList corners;
        if (shape.kind == KitFenceShape::Square) {
            for (const double azimuth : { 315.0, 45.0, 135.0, 225.0 }) {
                corners << QVariant::fromValue(offset(shape.north, shape.east).atDistanceAndAzimuth(shape.size * std::sqrt(2.0), azimuth));
            }
        } else {
            for (const QPointF& corner : { QPointF(-179, -0.5), QPointF(179, -0.5), QPointF(179, 0.5), QPointF(-179, 0.5) }) {
                corners << QVariant::fromValue(QGeoCoordinate(home.latitude() + corner.y(), corner.x()));
            }
        }
        auto* polygon = new OrvFencePolygon(shape.inclusion, fence);
        polygon->appendVertices(corners);
        fence->polygons()->append(polygon);
    }
    // Waypoints only: the multirotor's command profile sends no take-off.
    VisualMissionItem* waypoint = controller->insertSimpleMissionItem(offset(probes.first().north, probes.first().east), -1);
    QVERIFY(waypoint);
    QVERIFY2(controller->plannedHomePosition().distanceTo(home) < 1, qPrintable(controller->plannedHomePosition().toString()));
    const QRegularExpression refusedText(QStringLiteral("^Waypoint 1 lies (outside the inclusion|inside an exclusion) fence: "
                                                        "the vehicle refuses the mission\\.$"));
    const QRegularExpression ignoredText(QStringLiteral("the planned home: the vehicle ignores it\\.$"));
    MissionVerdict* verdict = controller->vehicleVerdict();
    QVERIFY(verdict);
    QSignalSpy sent(vehicle->missionManager(), &PlanManager::sendComplete);

    QStringList disagreements;
    bool first = true;
    for (const KitFenceProbe& probe : probes) {
        QGeoCoordinate at = offset(probe.north, probe.east);
        if (!qIsNaN(probe.longitude)) {
            at.setLongitude(probe.longitude);
        }
        waypoint->setCoordinate(at);
        const QStringList warnings = controller->fenceWarnings();
        QCOMPARE(warnings.filter(ignoredText), ignored);
        const bool warned = !warnings.filter(refusedText).isEmpty();
        const int before = sent.count();
        if (first) {
            master.sendToVehicle();
        } else {
            controller->sendToVehicle();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!master.syncInProgress() && sent.count() > before, 60000);
        QCOMPARE(sent.last().first().toBool(), false);
        // The first check waits for the vehicle's position to settle.
        bool valid = false;
        QTRY_VERIFY_WITH_TIMEOUT(_kitVerdict(vehicle->missionManager()->opaqueId(), &valid), 90000);
        qInfo() << "a waypoint at" << at << ": the kit" << (valid ? "took it" : "refused it") << "; the plan view"
                << (warned ? "warned" : "did not warn");
        QCOMPARE(valid, probe.taken);
        if (warned == valid) {
            disagreements << at.toString();
        }
        // The plan view says what the vehicle said, of the whole plan's first upload as of
        // the mission's alone: refused, or in step.
        QTRY_COMPARE_WITH_TIMEOUT(controller->vehicleRefusal().isEmpty(), valid, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!verdict->awaiting(), MissionVerdict::kAwaitMsecs * 4);
        QCOMPARE(controller->vehicleRefusal().isEmpty(), valid);
        // Every part of the plan went: none is left to send.
        QVERIFY(!master.dirty());
        if (first) {
            // What the vehicle said of the fence when it took it.
            const auto saidHomeLeftOut = [this]() {
                QFile log(_kit->logPath());
                return log.open(QIODevice::ReadOnly) && log.readAll().contains("Geofence invalid, doesn't contain Home position");
            };
            if (ignored.isEmpty()) {
                QVERIFY(!saidHomeLeftOut());
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(saidHomeLeftOut(), 30000);
            }
            first = false;
        }
    }
    QVERIFY2(disagreements.isEmpty(), qPrintable(disagreements.join(QStringLiteral("; "))));
}

// The vehicle on the ground where the kit starts it; a plan clicked near latitude and
// longitude 0 (a map that never came to the vehicle) is said to lie thousands of
// kilometres from it, the same plan where the vehicle stands is not.
void MissionControllerPX4SitlTest::planFarFromTheVehicleIsWarned()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);
    std::unique_ptr<KitPlanStation> station;
    Vehicle* vehicle = _startKitStation(station);
    QVERIFY(vehicle);
    WAIT_UNTIL(vehicle->coordinate().isValid(), 60000);
    QVERIFY(vehicle->coordinate().isValid());
    QVERIFY(!vehicle->flying());
    const QGeoCoordinate standing = vehicle->coordinate();

    Vehicle* offline = _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    const auto warningsFor = [&](const QGeoCoordinate& where) {
        PlanMasterController master(offline);
        master.setManagerVehicle(vehicle);
        MissionController* controller = master.missionController();
        controller->start(false);
        controller->settingsItem()->setCoordinate(where);
        controller->insertTakeoffItem(where);
        controller->insertSimpleMissionItem(where.atDistanceAndAzimuth(500, 0), -1);
        return controller->implausibilityWarnings();
    };
    const QStringList far = warningsFor(QGeoCoordinate(0.0005, 0.0005));
    // Thousands of kilometres: the kit's vehicle stands in the northern mid-latitudes.
    QVERIFY2(standing.distanceTo(QGeoCoordinate(0.0005, 0.0005)) > 1000000, qPrintable(standing.toString()));
    QCOMPARE(far.count(), 2);
    QVERIFY2(QRegularExpression(QStringLiteral("^The planned home lies \\d+ km from the vehicle: ")).match(far.at(0)).hasMatch(),
             qPrintable(far.at(0)));
    QVERIFY2(QRegularExpression(QStringLiteral("^Takeoff 1, the plan's first item, lies \\d+ km from the vehicle: ")).match(far.at(1)).hasMatch(),
             qPrintable(far.at(1)));
    QCOMPARE(warningsFor(standing), QStringList());
}

// The kit flying as a plane takes a plan of a take-off and three waypoints and then
// refuses it: a plane's mission needs a landing. The plan view's plan keeps the kit's
// words. When a second station on the kit's API link (one this station cannot hear)
// clears the vehicle's mission, the station learns the mission changed and downloads it;
// the refused plan stays in the plan view, and nothing puts the change down to another
// station. The operator's own download then shows the vehicle's empty mission.
void MissionControllerPX4SitlTest::planeWithoutLandingRefusedAndKept()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);
    std::unique_ptr<KitPlanStation> station;
    Vehicle* vehicle = _startKitStation(station, QStringLiteral("sihsim_airplane"));
    QVERIFY(vehicle);
    QVERIFY(vehicle->fixedWing());
    const QGeoCoordinate home = vehicle->homePosition();

    Vehicle* offline = _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING);
    PlanMasterController master(offline);
    master.setManagerVehicle(vehicle);
    MissionController* controller = master.missionController();
    controller->start(false);
    master.geoFenceController()->start(false);
    master.rallyPointController()->start(false);
    QVERIFY(controller->insertTakeoffItem(home.atDistanceAndAzimuth(100, 0)));
    for (const double azimuth : { 0.0, 90.0, 180.0 }) {
        QVERIFY(controller->insertSimpleMissionItem(home.atDistanceAndAzimuth(400, azimuth), -1));
    }
    const int count = controller->visualItems()->count();
    QCOMPARE(count, 5);
    // Above home, as the operator plans a plane where no terrain heights come: what goes
    // up stays as it was planned.
    for (int i = 1; i < count; i++) {
        controller->visualItems()->value<VisualMissionItem*>(i)->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeRelative);
    }

    QSignalSpy sent(vehicle->missionManager(), &PlanManager::sendComplete);
    master.sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 30000);
    QCOMPARE(sent.first().first().toBool(), false);
    // PX4 checks once its position has settled, which may take it most of a minute.
    QTRY_VERIFY_WITH_TIMEOUT(!controller->vehicleRefusal().isEmpty(), 90000);
    qInfo() << "the kit said:" << controller->vehicleRefusal();
    QVERIFY2(controller->vehicleRefusal().startsWith(QStringLiteral("Mission rejected")), qPrintable(controller->vehicleRefusal()));
    QVERIFY2(controller->vehicleRefusal().contains(QStringLiteral("Landing")), qPrintable(controller->vehicleRefusal()));
    QVERIFY(master.unsavedWork());

    // Another station clears the vehicle's mission on the kit's API link.
    SecondStation second(_kit->instance());
    QVERIFY(second.ok());
    QSignalSpy identity(vehicle->missionManager(), &PlanManager::opaqueIdChanged);
    QSignalSpy loaded(vehicle->missionManager(), &PlanManager::newMissionItemsAvailable);
    QSignalSpy newItems(controller, &MissionController::newItemsFromVehicle);
    QVERIFY(second.clearMission());
    QTRY_VERIFY_WITH_TIMEOUT(identity.count() >= 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() >= 1 && !vehicle->missionManager()->inProgress(), 30000);
    QCOMPARE(vehicle->missionManager()->vehicleItems().count(), 0);
    QCOMPARE(newItems.count(), 0);
    QCOMPARE(controller->visualItems()->count(), count);
    QVERIFY2(controller->vehicleRefusal().startsWith(QStringLiteral("Mission rejected")), qPrintable(controller->vehicleRefusal()));
    QVERIFY(!controller->otherStationSeen());

    // The operator's download.
    controller->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(newItems.count(), 1, 30000);
    QCOMPARE(controller->visualItems()->count(), 1);
    QCOMPARE(controller->vehicleRefusal(), QString());
}

QTEST_GUILESS_MAIN(MissionControllerPX4SitlTest)
#include "tst_MissionControllerPX4Sitl.moc"
