/*
 * Offers the empty plan: the constructor hands title and picture to the base class, and createPlan
 * clears the plan that the master controller holds.
 */
#include "BlankPlanCreator.h"

#include "PlanMasterController.h"

static void initPlanCreatorResources()
{
    // The pictures are built into the library that holds the plans.
    Q_INIT_RESOURCE(PlanCreators);
}

BlankPlanCreator::BlankPlanCreator(PlanMasterController* planMasterController, QObject* parent)
    : PlanCreator(planMasterController, tr("Blank"), QStringLiteral("/images/PlanCreator/BlankPlanCreator.png"), parent)
{
    initPlanCreatorResources();
}

void BlankPlanCreator::createPlan(const QGeoCoordinate& mapCenterCoord)
{
    Q_UNUSED(mapCenterCoord)
    if (_planMasterController->refusedWhileLoading(tr("no new plan was made."))) {
        // A refusal leaves the current plan as it was, since nothing has been removed yet.
        return;
    }
    _planMasterController->removeAll();
}
