/*
 * Takes the mission controller from the given master controller at construction, so that pointer
 * must not be null.
 */
#include "PlanCreator.h"

#include "PlanMasterController.h"

PlanCreator::PlanCreator(PlanMasterController* planMasterController, QString name, QString imageResource, QObject* parent)
    : QObject(parent)
    , _planMasterController(planMasterController)
    , _missionController(planMasterController->missionController())
    , _name(std::move(name))
    , _imageResource(std::move(imageResource))
{
}
