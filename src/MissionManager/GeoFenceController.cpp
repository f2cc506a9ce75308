#include "GeoFenceController.h"

GeoFenceController::GeoFenceController(PlanMasterController* masterController, QObject* parent)
    : PlanElementController(masterController, parent)
{
}

void GeoFenceController::save(QJsonObject& /*json*/)
{
}

bool GeoFenceController::load(const QJsonObject& /*json*/, QString& /*errorString*/)
{
    return true;
}
