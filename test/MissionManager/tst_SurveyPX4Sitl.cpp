// A survey, a corridor scan and a structure scan near the PX4 kit's home (SIH
// quadrotor) go up as the mission: the autopilot accepts every item the three patterns
// emit (gimbal, camera, trigger distance, speed and waypoints, the corridor's turnaround
// legs, the structure scan's region of interest beside the path). Then a small survey
// alone goes up and is flown in the mission mode: the current item steps forward through
// the survey's waypoints to the return, and the quadrotor lands and disarms. The kit sends
// no camera trigger messages, so the survey's shots are counted in the item. The test
// runs itself again in a network namespace of its own and skips without the kit.

#include "PlanItemTestSupport.h"
#include "PlanKitSupport.h"

#include "MissionCommandTree.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "PlanMasterController.h"
#include "Px4Kit.h"
#include "MissionSettingsItem.h"
#include "QmlObjectListModel.h"
#include "StandardModes.h"
#include "SurveyComplexItem.h"
#include "CorridorScanComplexItem.h"
#include "StructureScanComplexItem.h"

#include <QtCore/QElapsedTimer>

#include <cmath>
#include <memory>

namespace {

// A camera given by hand: its distance to the surface and its footprint on it, in metres.
void manualCamera(CameraCalc* camera, double distance, double side, double frontal)
{
    camera->cameraName()->setRawValue(CameraCalc::manualCameraName());
    camera->distanceToSurface()->setRawValue(distance);
    camera->adjustedFootprintSide()->setRawValue(side);
    camera->adjustedFootprintFrontal()->setRawValue(frontal);
}

} // namespace

class SurveyPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void kitAcceptsTheSurvey();

private:
    // Uploads a small survey alone and flies it in the mission mode.
    void _flySurvey(Vehicle* vehicle, PlanMasterController* plan, const QGeoCoordinate& home);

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
    PX4KIT_IN_OWN_NAMESPACE(360000);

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

    auto plan = startPlanController(vehicle);
    if (!plan) {
        return;
    }
    plan->removeAll();

    MissionController* missions = plan->missionController();
    auto* survey = qobject_cast<SurveyComplexItem*>(
        missions->insertComplexMissionItem(MissionController::surveyComplexItemName(), home, -1, false));
    QVERIFY(survey);
    manualCamera(survey->cameraCalc(), 30.0, 30.0, 20.0);
    survey->surveyAreaPolygon()->appendVertices(squareAround(home.atDistanceAndAzimuth(80, 45), 0.0004));
    QVERIFY(survey->transects().count() >= 2);
    QVERIFY(survey->cameraShots() > 0);
    auto* corridor = qobject_cast<CorridorScanComplexItem*>(
        missions->insertComplexMissionItem(MissionController::corridorScanComplexItemName(), home, -1, false));
    QVERIFY(corridor);
    manualCamera(corridor->cameraCalc(), 25.0, 15.0, 10.0);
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

    _flySurvey(vehicle, plan.get(), home);
    if (QTest::currentTestFailed()) {
        return;
    }

    plan.reset();
    station.reset();
}

void SurveyPX4SitlTest::_flySurvey(Vehicle* vehicle, PlanMasterController* plan, const QGeoCoordinate& home)
{
    // Low and quick: the return at the survey's altitude, a brisk climb and landing.
    for (const auto& [parameter, value] : { std::pair<const char*, const char*> { "RTL_RETURN_ALT", "10" }, { "RTL_DESCEND_ALT", "10" },
                                            { "MPC_TKO_SPEED", "3" }, { "MPC_LAND_SPEED", "1.5" }, { "MPC_LAND_ALT1", "4" },
                                            { "MPC_LAND_ALT2", "2" }, { "COM_DISARM_LAND", "0.5" } }) {
        const QString refused = _kit->setParameter(QLatin1String(parameter), QLatin1String(value));
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
    }

    plan->removeAll();
    MissionController* missions = plan->missionController();
    QCOMPARE(missions->visualItems()->count(), 1);
    missions->settingsItem()->missionEndAction()->setRawValue(int(MissionSettingsItem::ReturnToLaunch));
    auto* survey = qobject_cast<SurveyComplexItem*>(
        missions->insertComplexMissionItem(MissionController::surveyComplexItemName(), home, -1, false));
    QVERIFY(survey);
    manualCamera(survey->cameraCalc(), 10.0, 12.0, 10.0);
    survey->turnAroundDistance()->setRawValue(0.0);
    // About 33 m by 23 m, its near side some 15 m from home: two transects.
    survey->surveyAreaPolygon()->appendVertices(squareAround(home.atDistanceAndAzimuth(35, 0), 0.00015));
    QVERIFY(!survey->wizardMode());
    QVERIFY2(survey->transects().count() >= 2, qPrintable(QString::number(survey->transects().count())));
    QVERIFY(survey->cameraShots() > 0);
    QCOMPARE(survey->readyForSaveState(), VisualMissionItem::ReadyForSave);

    QList<bool> errors;
    QObject sent;
    QObject::connect(vehicle->missionManager(), &MissionManager::sendComplete, &sent, [&](bool sendError) { errors << sendError; });
    plan->sendToVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 60000);
    QCOMPARE(errors.first(), false);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->syncInProgress(), 30000);

    // The mission as held: the survey's items, then the return.
    const QList<MissionItem*> held = vehicle->missionManager()->vehicleItems();
    QVERIFY(!held.isEmpty());
    QCOMPARE(held.last()->command(), MAV_CMD_NAV_RETURN_TO_LAUNCH);
    const int returnIndex = held.count() - 1;
    QObject holder;
    QList<MissionItem*> emitted;
    survey->appendMissionItems(emitted, &holder, 0);
    QList<int> heldCommands;
    for (const MissionItem* item : held) {
        heldCommands << item->command();
    }
    QList<int> emittedCommands;
    for (const MissionItem* item : emitted) {
        emittedCommands << item->command();
    }
    int first = -1;
    for (int j = 0; j + emittedCommands.count() <= heldCommands.count() && first < 0; ++j) {
        first = heldCommands.mid(j, emittedCommands.count()) == emittedCommands ? j : -1;
    }
    QVERIFY(first >= 0);
    QList<int> surveyWaypoints;
    for (int i = 0; i < emitted.count(); ++i) {
        if (emittedCommands[i] == MAV_CMD_NAV_WAYPOINT) {
            surveyWaypoints << first + i;
        }
    }
    QVERIFY(surveyWaypoints.count() >= 4);
    // The camera triggers by distance along each transect and stops between them.
    QList<double> triggerDistances;
    for (int i = first; i < first + emitted.count(); ++i) {
        if (held[i]->command() == MAV_CMD_DO_SET_CAM_TRIGG_DIST) {
            triggerDistances << held[i]->param1();
        }
    }
    QCOMPARE(triggerDistances.count(), 2 * survey->transects().count());
    for (int i = 0; i < triggerDistances.count(); ++i) {
        QCOMPARE(triggerDistances[i], i % 2 == 0 ? 10.0 : 0.0);
    }

    // Flown in the mission mode, from the ground.
    HealthAndArmingCheckReport* report = vehicle->healthAndArmingCheckReport();
    WAIT_UNTIL(report->supported() && vehicle->canArm() && vehicle->standardModes()->hasModes()
               && !std::isnan(vehicle->altitudeAMSL()->rawValue().toDouble()), 120000);
    QVERIFY2(vehicle->canArm(), qPrintable(vehicle->armingProhibitedText()));
    QList<int> currents;
    QList<double> currentTimes;
    QElapsedTimer clock;
    bool flying = false;
    double farthest = 0;
    QObject flight;
    QObject::connect(vehicle->missionManager(), &PlanManager::currentIndexChanged, &flight, [&](int index) {
        if (flying && (currents.isEmpty() || currents.last() != index)) {
            currents << index;
            currentTimes << clock.elapsed() / 1000.0;
        }
    });
    QObject::connect(vehicle, &Vehicle::coordinateChanged, &flight, [&](const QGeoCoordinate& coordinate) {
        if (flying && coordinate.isValid()) {
            farthest = qMax(farthest, coordinate.distanceTo(home));
        }
    });
    for (int attempt = 0; attempt < 3 && !vehicle->armed(); attempt++) {
        vehicle->setArmed(true);
        WAIT_UNTIL(vehicle->armed(), 10000);
    }
    QVERIFY(vehicle->armed());
    vehicle->setFlightMode(vehicle->missionFlightMode());
    WAIT_UNTIL(vehicle->flightMode() == vehicle->missionFlightMode(), 10000);
    QCOMPARE(vehicle->flightMode(), vehicle->missionFlightMode());
    clock.start();
    flying = true;
    WAIT_UNTIL(!vehicle->armed(), 120000);
    flying = false;
    QStringList currentText;
    for (int i = 0; i < currents.count(); ++i) {
        currentText << QStringLiteral("%1@%2s").arg(currents[i]).arg(currentTimes[i], 0, 'f', 1);
    }
    QStringList heldText;
    for (int i = 0; i < held.count(); ++i) {
        heldText << QStringLiteral("%1:%2").arg(i).arg(held[i]->command());
    }
    qInfo() << "survey flown in" << clock.elapsed() / 1000.0 << "s; MISSION_CURRENT" << currentText.join(QLatin1Char(' '))
            << "; mission" << heldText.join(QLatin1Char(' '));
    QVERIFY2(!vehicle->armed(), qPrintable(currentText.join(QLatin1Char(' '))));

    // The current item only moves forward, passes through the survey's waypoints and ends
    // at the return.
    QVERIFY(!currents.isEmpty());
    for (int i = 1; i < currents.count(); ++i) {
        QVERIFY2(currents[i] > currents[i - 1], qPrintable(currentText.join(QLatin1Char(' '))));
    }
    QCOMPARE(currents.last(), returnIndex);
    int waypointsSeen = 0;
    for (int index : currents) {
        waypointsSeen += surveyWaypoints.contains(index) ? 1 : 0;
    }
    QVERIFY2(waypointsSeen * 2 >= surveyWaypoints.count(), qPrintable(currentText.join(QLatin1Char(' '))));
    QVERIFY2(currents.contains(surveyWaypoints.last()), qPrintable(currentText.join(QLatin1Char(' '))));
    // It went out over the area (its far side some 50 m from home) and came back down at home.
    QVERIFY2(farthest > 40, qPrintable(QString::number(farthest)));
    QVERIFY2(vehicle->coordinate().distanceTo(home) < 5, qPrintable(QString::number(vehicle->coordinate().distanceTo(home))));
}

QTEST_MAIN(SurveyPX4SitlTest)
#include "tst_SurveyPX4Sitl.moc"
