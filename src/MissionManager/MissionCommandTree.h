#pragma once

#include <QObject>
#include <QString>

#include "MAVLinkLib.h"

class Vehicle;

// Names and metadata of the mission commands. The station's one tree registers
// itself when it is created; code that only needs a command's name for a log or an
// error text asks through the static helpers, which answer without a tree too.
class MissionCommandTree : public QObject
{
    Q_OBJECT

public:
    explicit MissionCommandTree(QObject* parent = nullptr);
    ~MissionCommandTree() override;

    static MissionCommandTree* instance();

    QString friendlyName(MAV_CMD command) const;
    QString rawName(MAV_CMD command) const;

    // The friendly name from the station's tree, "MAV_CMD(%1)" without one.
    static QString commandFriendlyName(MAV_CMD command);
    // Whether the command flies to a position that is part of the flight path (it
    // specifies a coordinate that is not a standalone one), for the vehicle's type.
    static bool commandIsFlightPathPosition(Vehicle* vehicle, MAV_CMD command);
};
