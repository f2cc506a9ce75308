/*
 * Replaces the plan with a takeoff, a corridor scan and a landing at the map centre, then makes
 * the takeoff current.
 */
#include "CorridorScanPlanCreator.h"

#include "MissionController.h"
#include "MissionSegmentModel.h"
#include "PlanMasterController.h"
#include "VisualMissionItem.h"

CorridorScanPlanCreator::CorridorScanPlanCreator(PlanMasterController* planMasterController, QObject* parent)
    : PlanCreator(planMasterController, MissionController::corridorScanComplexItemName(),
                  QStringLiteral("/images/PlanCreator/CorridorScanPlanCreator.png"), parent)
{
    Q_INIT_RESOURCE(PlanCreators);
}

void CorridorScanPlanCreator::createPlan(const QGeoCoordinate& mapCenterCoord)
{
    // Checked before removeAll, so a refusal leaves the existing plan untouched.
    if (_planMasterController->refusedWhileLoading(tr("no new plan was made."))) {
        return;
    }
    _planMasterController->removeAll();
    MissionController* missionController = _planMasterController->missionController();
    VisualMissionItem* takeoff = missionController->insertTakeoffItem(mapCenterCoord, false);
    missionController->insertComplexMissionItem(MissionController::corridorScanComplexItemName(), mapCenterCoord, -1, false);
    missionController->insertLandItem(mapCenterCoord, -1, false, MissionSegmentModel::None);
    if (takeoff) {
        // The number is read after all three inserts, so it is the takeoff's place in the finished
        // plan.
        missionController->setCurrentPlanViewSeqNum(takeoff->sequenceNumber(), true);
    }
}
