// The plan master controller against the PX4 autopilot kit (SIH quadrotor): a plan of a
// fence circle, three waypoints and a rally point goes up as geofence, mission and rally
// points, each taken by the autopilot, and a fresh plan view controller reads the same
// plan back. The test runs itself again in a network namespace of its own and skips
// without the kit.

#include "PlanItemTestSupport.h"
#include "PlanKitSupport.h"

#include "GeoFenceController.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "OrvFenceCircle.h"
#include "PlanMasterController.h"
#include "Px4Kit.h"
#include "QmlObjectListModel.h"
#include "RallyPoint.h"
#include "RallyPointController.h"
#include "VisualMissionItem.h"

#include <memory>

class PlanMasterControllerPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void planUpAndBack();

private:
    QTemporaryDir _work;
    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    std::unique_ptr<Px4Kit> _kit;
};

void PlanMasterControllerPX4SitlTest::initTestCase()
{
    _bed.start();
    _bed.reset();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void PlanMasterControllerPX4SitlTest::cleanupTestCase()
{
    _kit.reset();
    _tree.reset();
    _bed.stop();
}

void PlanMasterControllerPX4SitlTest::planUpAndBack()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);

    auto station = std::make_unique<KitPlanStation>();
    QVERIFY(station->link);
    station->f.manager.setToolbox(nullptr);
    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));

    Vehicle* vehicle = station->f.waitForVehicle(_kit->systemId(), 15000);
    QVERIFY(vehicle);
    WAIT_UNTIL(vehicle->initialPlanRequestComplete(), 90000);
    QVERIFY(vehicle->initialPlanRequestComplete());
    WAIT_UNTIL(vehicle->homePosition().isValid(), 60000);
    QVERIFY(vehicle->homePosition().isValid());
    const QGeoCoordinate home = vehicle->homePosition();

    auto plan = std::make_unique<PlanMasterController>();
    plan->setFlyView(false);
    plan->start();
    QTRY_COMPARE_WITH_TIMEOUT(plan->managerVehicle(), vehicle, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->syncInProgress(), 30000);
    plan->removeAll();

    QList<QGeoCoordinate> waypoints;
    for (int i = 1; i <= 3; i++) {
        waypoints << QGeoCoordinate(home.latitude() + 0.0002 * i, home.longitude() + 0.0001 * i);
        plan->missionController()->insertSimpleMissionItem(waypoints.last(), i);
    }
    plan->geoFenceController()->addCircle(home.atDistanceAndAzimuth(400, 315), home.atDistanceAndAzimuth(400, 135));
    QCOMPARE(plan->geoFenceController()->circles()->count(), 1);
    const QGeoCoordinate rally(home.latitude() - 0.0003, home.longitude() + 0.0002);
    plan->rallyPointController()->addPoint(rally);
    QVERIFY(plan->dirty());

    // The phases in order, each acknowledged as accepted (MAV_MISSION_ACCEPTED).
    QStringList phases;
    QList<bool> errors;
    const auto follow = [&](auto* manager, const QString& name) {
        QObject::connect(manager, &std::remove_pointer_t<decltype(manager)>::sendComplete, plan.get(), [&, name](bool sendError) {
            phases << name;
            errors << sendError;
        });
    };
    follow(vehicle->geoFenceManager(), QStringLiteral("geofence"));
    follow(vehicle->missionManager(), QStringLiteral("mission"));
    follow(vehicle->rallyPointManager(), QStringLiteral("rally"));
    plan->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(phases.count(), 3, 90000);
    QCOMPARE(phases, QStringList({ "geofence", "mission", "rally" }));
    QCOMPARE(errors, QList<bool>({ false, false, false }));
    QTRY_VERIFY_WITH_TIMEOUT(!plan->syncInProgress(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->dirty(), 5000);
    QCOMPARE(_bed.settings->env.messages, QStringList());

    // A fresh controller reads the plan the autopilot holds.
    auto fresh = std::make_unique<PlanMasterController>();
    fresh->setFlyView(false);
    fresh->start();
    QTRY_COMPARE_WITH_TIMEOUT(fresh->managerVehicle(), vehicle, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!fresh->syncInProgress(), 30000);
    fresh->loadFromVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!fresh->syncInProgress(), 90000);
    QTRY_COMPARE_WITH_TIMEOUT(fresh->missionController()->visualItems()->count(), 1 + waypoints.count(), 30000);
    for (int i = 0; i < waypoints.count(); i++) {
        auto* item = fresh->missionController()->visualItems()->value<VisualMissionItem*>(i + 1);
        QVERIFY(sameKitCoordinate(item->coordinate().latitude(), waypoints[i].latitude()));
        QVERIFY(sameKitCoordinate(item->coordinate().longitude(), waypoints[i].longitude()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(fresh->geoFenceController()->circles()->count(), 1, 30000);
    auto* sent = plan->geoFenceController()->circles()->value<OrvFenceCircle*>(0);
    auto* read = fresh->geoFenceController()->circles()->value<OrvFenceCircle*>(0);
    QVERIFY(sameKitCoordinate(read->center().latitude(), sent->center().latitude()));
    QVERIFY(sameKitCoordinate(read->center().longitude(), sent->center().longitude()));
    QVERIFY(qAbs(read->radius()->rawValue().toDouble() - sent->radius()->rawValue().toDouble()) < 0.5);
    QTRY_COMPARE_WITH_TIMEOUT(fresh->rallyPointController()->points()->count(), 1, 30000);
    auto* point = fresh->rallyPointController()->points()->value<RallyPoint*>(0);
    QVERIFY(sameKitCoordinate(point->coordinate().latitude(), rally.latitude()));
    QVERIFY(sameKitCoordinate(point->coordinate().longitude(), rally.longitude()));
    QVERIFY(!fresh->dirty());

    fresh.reset();
    plan.reset();
    station.reset();
}

QTEST_MAIN(PlanMasterControllerPX4SitlTest)
#include "tst_PlanMasterControllerPX4Sitl.moc"
