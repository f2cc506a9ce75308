/*
 * Replaces the current plan with a takeoff, an area survey and a landing, inserted in that order
 * at the given map centre, and then makes the takeoff the current item.
 */
#include "SurveyPlanCreator.h"

#include "MissionController.h"
#include "MissionSegmentModel.h"
#include "PlanMasterController.h"
#include "VisualMissionItem.h"

SurveyPlanCreator::SurveyPlanCreator(PlanMasterController* planMasterController, QObject* parent)
    : PlanCreator(planMasterController, MissionController::surveyComplexItemName(),
                  QStringLiteral("/images/PlanCreator/SurveyPlanCreator.png"), parent)
{
    // Qt resources built into a static library can be dropped by the linker unless they are
    // initialised explicitly.
    Q_INIT_RESOURCE(PlanCreators);
}

void SurveyPlanCreator::createPlan(const QGeoCoordinate& mapCenterCoord)
{
    // Must precede removeAll(), so that a refused request leaves the existing plan untouched.
    if (_planMasterController->refusedWhileLoading(tr("no new plan was made."))) {
        return;
    }
    _planMasterController->removeAll();
    MissionController* missionController = _planMasterController->missionController();
    VisualMissionItem* takeoff = missionController->insertTakeoffItem(mapCenterCoord, false);
    missionController->insertComplexMissionItem(MissionController::surveyComplexItemName(), mapCenterCoord, -1, false);
    missionController->insertLandItem(mapCenterCoord, -1, false, MissionSegmentModel::None);
    // The sequence number is read only after all three inserts; with a null takeoff, no item is
    // selected here.
    if (takeoff) {
        missionController->setCurrentPlanViewSeqNum(takeoff->sequenceNumber(), true);
    }
}
