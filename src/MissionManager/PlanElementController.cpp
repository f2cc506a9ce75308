/*
 * Keeps the master controller and the view flag that the plan parts share.
 */
#include "PlanElementController.h"

PlanElementController::PlanElementController(PlanMasterController* masterController, QObject* parent)
    : DirtyState(parent)
    , _masterController(masterController)
{
}

void PlanElementController::start(bool flyView)
{
    _flyView = flyView;
}
