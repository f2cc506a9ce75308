#pragma once

#include <QObject>

// The airspace manager's class. For now it carries the scale of restriction levels that
// the restriction zones and the airspace restrictions share; QML reads the values by
// name through the meta-object system.
class AirspaceManager : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    enum RestrictionLevel {
        LEVEL_UNKNOWN = 0,
        LEVEL_ALTITUDE = 1,
        LEVEL_RESTRICTED = 2,
        LEVEL_PROHIBITED = 3,
        LEVEL_REQ_AUTHORIZATION = 4,
        LEVEL_CONDITIONAL = 5,
        LEVEL_NO_RESTRICTION = 6,
    };
    Q_ENUM(RestrictionLevel)
};
