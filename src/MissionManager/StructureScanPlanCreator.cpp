/*
 * Replaces the current plan with takeoff, structure scan and landing, all inserted at the map
 * centre, and finally selects the takeoff.
 */
#include "StructureScanPlanCreator.h"

#include "MissionController.h"
#include "MissionSegmentModel.h"
#include "PlanMasterController.h"
#include "VisualMissionItem.h"

StructureScanPlanCreator::StructureScanPlanCreator(PlanMasterController* planMasterController, QObject* parent)
    : PlanCreator(planMasterController, MissionController::structureScanComplexItemName(),
                  QStringLiteral("/images/PlanCreator/StructureScanPlanCreator.png"), parent)
{
    // Registers the image resource explicitly, since a linker may drop the automatic registration
    // when resources sit in a static library.
    Q_INIT_RESOURCE(PlanCreators);
}

void StructureScanPlanCreator::createPlan(const QGeoCoordinate& mapCenterCoord)
{
    if (_planMasterController->refusedWhileLoading(tr("no new plan was made."))) {
        return;
    }
    // Clearing comes after the refusal check, so a refused call leaves the existing plan
    // untouched.
    _planMasterController->removeAll();
    MissionController* missionController = _planMasterController->missionController();
    VisualMissionItem* takeoff = missionController->insertTakeoffItem(mapCenterCoord, false);
    VisualMissionItem* scan = missionController->insertComplexMissionItem(MissionController::structureScanComplexItemName(),
                                                                          mapCenterCoord, -1, false);
    // A null scan only skips wizard mode; the landing is still inserted.
    if (scan) {
        scan->setWizardMode(true);
    }
    missionController->insertLandItem(mapCenterCoord, -1, false, MissionSegmentModel::None);
    if (takeoff) {
        missionController->setCurrentPlanViewSeqNum(takeoff->sequenceNumber(), true);
    }
}
