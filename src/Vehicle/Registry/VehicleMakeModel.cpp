/*
 * Registers the profile's pointer type with Qt and supplies an empty upload list as default.
 */
#include "VehicleMakeModel.h"

VehicleMakeModel::VehicleMakeModel(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<VehicleMakeModel*>("VehicleMakeModel*");
}

VehicleMakeModel::~VehicleMakeModel() = default;

std::vector<MAV_CMD> VehicleMakeModel::crosscheckCommands()
{
    return {};
}
