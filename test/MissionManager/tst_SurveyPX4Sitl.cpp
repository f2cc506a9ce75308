// A survey, a corridor scan and a structure scan near the PX4 kit's home (SIH
// quadrotor) go up as the mission: the autopilot accepts every item the three patterns
// emit (gimbal, camera, trigger distance, speed and waypoints, the corridor's turnaround
// legs, the structure scan's region of interest beside the path). The test runs itself again in a network namespace of its own and
// skips without the kit.

#include "PlanItemTestSupport.h"
#include "PlanKitSupport.h"

#include "MissionCommandTree.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "PlanMasterController.h"
#include "Px4Kit.h"
#include "QmlObjectListModel.h"
#include "SurveyComplexItem.h"
#include "CorridorScanComplexItem.h"
#include "StructureScanComplexItem.h"

#include <cmath>
#include <memory>

class SurveyPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void kitAcceptsTheSurvey();

private:
    QTemporaryDir _work;
    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    std::unique_ptr<Px4Kit> _kit;
};

void SurveyPX4SitlTest::initTestCase()
{
    _bed.start();
    _bed.reset();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void SurveyPX4SitlTest::cleanupTestCase()
{
    _kit.reset();
    _tree.reset();
    _bed.stop();
}

void SurveyPX4SitlTest::kitAcceptsTheSurvey()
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

    MissionController* missions = plan->missionController();
    auto* survey = qobject_cast<SurveyComplexItem*>(
        missions->insertComplexMissionItem(MissionController::surveyComplexItemName(), home, -1, false));
    QVERIFY(survey);
    survey->cameraCalc()->cameraName()->setRawValue(CameraCalc::manualCameraName());
    survey->cameraCalc()->distanceToSurface()->setRawValue(30.0);
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(30.0);
    survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(20.0);
    survey->surveyAreaPolygon()->appendVertices(squareAround(home.atDistanceAndAzimuth(80, 45), 0.0004));
    QVERIFY(survey->transects().count() >= 2);
    QVERIFY(survey->cameraShots() > 0);
    auto* corridor = qobject_cast<CorridorScanComplexItem*>(
        missions->insertComplexMissionItem(MissionController::corridorScanComplexItemName(), home, -1, false));
    QVERIFY(corridor);
    corridor->cameraCalc()->cameraName()->setRawValue(CameraCalc::manualCameraName());
    corridor->cameraCalc()->distanceToSurface()->setRawValue(25.0);
    corridor->cameraCalc()->adjustedFootprintSide()->setRawValue(15.0);
    corridor->cameraCalc()->adjustedFootprintFrontal()->setRawValue(10.0);
    corridor->corridorWidth()->setRawValue(30.0);
    corridor->turnAroundDistance()->setRawValue(10.0);
    const QGeoCoordinate bend = home.atDistanceAndAzimuth(120, 200);
    corridor->corridorPolyline()->appendVertices({ home.atDistanceAndAzimuth(40, 180), bend, bend.atDistanceAndAzimuth(100, 260) });
    corridor->corridorPolyline()->setTraceMode(false);
    QVERIFY(!corridor->wizardMode());
    QCOMPARE(corridor->transects().count(), 2);
    QCOMPARE(corridor->readyForSaveState(), VisualMissionItem::ReadyForSave);
    auto* structure = qobject_cast<StructureScanComplexItem*>(
        missions->insertComplexMissionItem(MissionController::structureScanComplexItemName(), home, -1, false));
    QVERIFY(structure);
    structure->cameraCalc()->cameraName()->setRawValue(CameraCalc::manualCameraName());
    structure->cameraCalc()->distanceToSurface()->setRawValue(15.0);
    structure->cameraCalc()->adjustedFootprintFrontal()->setRawValue(10.0);
    structure->cameraCalc()->adjustedFootprintSide()->setRawValue(8.0);
    structure->structureHeight()->setRawValue(40.0);
    structure->scanBottomAlt()->setRawValue(20.0);
    structure->entranceAlt()->setRawValue(45.0);
    structure->gimbalPitch()->setRawValue(-20.0);
    structure->structurePolygon()->appendVertices(squareAround(home.atDistanceAndAzimuth(150, 300), 0.0002));
    QCOMPARE(structure->layers()->rawValue().toInt(), 2);
    QCOMPARE(structure->readyForSaveState(), VisualMissionItem::ReadyForSave);

    QList<bool> errors;
    QObject::connect(vehicle->missionManager(), &MissionManager::sendComplete, plan.get(),
                     [&](bool sendError) { errors << sendError; });
    plan->sendToVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 90000);
    QCOMPARE(errors.first(), false);
    QCOMPARE(_bed.settings->env.messages, QStringList());
    QTRY_VERIFY_WITH_TIMEOUT(!plan->syncInProgress(), 30000);

    // What the autopilot holds is what each pattern emitted, in place.
    const QList<MissionItem*>& held = vehicle->missionManager()->vehicleItems();
    QList<int> heldCommands;
    for (const MissionItem* item : held) {
        heldCommands << item->command();
    }
    for (ComplexMissionItem* pattern : { static_cast<ComplexMissionItem*>(survey), static_cast<ComplexMissionItem*>(corridor),
                                         static_cast<ComplexMissionItem*>(structure) }) {
        QObject holder;
        QList<MissionItem*> emitted;
        pattern->appendMissionItems(emitted, &holder, 0);
        QList<int> emittedCommands;
        for (const MissionItem* item : emitted) {
            emittedCommands << item->command();
        }
        // The pattern's items, in order and one after another, among the mission's.
        int first = -1;
        for (int j = 0; j + emittedCommands.count() <= heldCommands.count() && first < 0; ++j) {
            first = heldCommands.mid(j, emittedCommands.count()) == emittedCommands ? j : -1;
        }
        QVERIFY2(first >= 0, qPrintable(QStringLiteral("%1, held %2").arg(pattern->commandName()).arg(heldCommands.count())));
        QVERIFY(emittedCommands.contains(MAV_CMD_DO_SET_CAM_TRIGG_DIST));
        // The vehicle holds the positions as emitted (none missing or NaN).
        for (int i = 0; i < emitted.count(); ++i) {
            const MissionItem* item = held[first + i];
            if (item->command() == MAV_CMD_NAV_WAYPOINT) {
                QVERIFY(qAbs(item->param5() - emitted[i]->param5()) < 1e-6);
                QVERIFY(qAbs(item->param6() - emitted[i]->param6()) < 1e-6);
                QVERIFY(!std::isnan(item->param7()));
            }
        }
    }

    plan.reset();
    station.reset();
}

QTEST_MAIN(SurveyPX4SitlTest)
#include "tst_SurveyPX4Sitl.moc"
