#include "MissionCommandTree.h"

namespace {
MissionCommandTree* s_instance = nullptr;
}

MissionCommandTree::MissionCommandTree(QObject* parent)
    : QObject(parent)
{
    if (!s_instance) {
        s_instance = this;
    }
}

MissionCommandTree::~MissionCommandTree()
{
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

MissionCommandTree* MissionCommandTree::instance()
{
    return s_instance;
}

QString MissionCommandTree::friendlyName(MAV_CMD command) const
{
    return QStringLiteral("MAV_CMD(%1)").arg(static_cast<int>(command));
}

QString MissionCommandTree::rawName(MAV_CMD command) const
{
    return QStringLiteral("MAV_CMD(%1)").arg(static_cast<int>(command));
}

QString MissionCommandTree::commandFriendlyName(MAV_CMD command)
{
    if (s_instance) {
        return s_instance->friendlyName(command);
    }
    return QStringLiteral("MAV_CMD(%1)").arg(static_cast<int>(command));
}

bool MissionCommandTree::commandIsFlightPathPosition(Vehicle* vehicle, MAV_CMD command)
{
    Q_UNUSED(vehicle)
    switch (command) {
    case MAV_CMD_NAV_WAYPOINT:
    case MAV_CMD_NAV_LOITER_UNLIM:
    case MAV_CMD_NAV_LOITER_TURNS:
    case MAV_CMD_NAV_LOITER_TIME:
    case MAV_CMD_NAV_LAND:
    case MAV_CMD_NAV_TAKEOFF:
    case MAV_CMD_NAV_LOITER_TO_ALT:
    case MAV_CMD_NAV_PATHPLANNING:
    case MAV_CMD_NAV_SPLINE_WAYPOINT:
    case MAV_CMD_NAV_VTOL_TAKEOFF:
    case MAV_CMD_NAV_VTOL_LAND:
    case MAV_CMD_CONDITION_GATE:
        return true;
    default:
        return false;
    }
}
