// The mission controller against the PX4 autopilot kit (SIH quadrotor): a mission
// uploaded with the vehicle's mission manager is taken over by a fresh plan view and a
// fresh fly view, item for item; the plan view's edit goes back up through the
// controller and comes back the same. The test runs itself again in a network namespace
// of its own and skips without the kit.

#include "PlanItemTestSupport.h"
#include "PlanKitSupport.h"

#include "CustomFirmwarePlugin.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "MissionSettingsItem.h"
#include "Px4Kit.h"
#include "SimpleMissionItem.h"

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

private:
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

void MissionControllerPX4SitlTest::takeOverAndSendBack()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);
    _bed.reset();

    auto station = std::make_unique<KitPlanStation>();
    QVERIFY(station->link);
    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));
    Vehicle* vehicle = station->f.waitForVehicle(_kit->systemId(), 15000);
    QVERIFY(vehicle);
    WAIT_UNTIL(vehicle->initialPlanRequestComplete(), 90000);
    QVERIFY(vehicle->initialPlanRequestComplete());
    WAIT_UNTIL(vehicle->homePosition().isValid(), 60000);
    QVERIFY(vehicle->homePosition().isValid());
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

QTEST_GUILESS_MAIN(MissionControllerPX4SitlTest)
#include "tst_MissionControllerPX4Sitl.moc"
