#include "RallyPointController.h"

RallyPointController::RallyPointController(PlanMasterController* masterController, QObject* parent)
    : PlanElementController(masterController, parent)
{
}

void RallyPointController::save(QJsonObject& /*json*/)
{
}

bool RallyPointController::load(const QJsonObject& /*json*/, QString& /*errorString*/)
{
    return true;
}
