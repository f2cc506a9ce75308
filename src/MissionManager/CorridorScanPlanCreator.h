#pragma once

#include "PlanCreator.h"

// A plan that scans a corridor: takeoff, the corridor (its line drawn next by clicks on
// the map), then landing.
class CorridorScanPlanCreator : public PlanCreator
{
    Q_OBJECT

public:
    CorridorScanPlanCreator(PlanMasterController* planMasterController, QObject* parent);

    // Replaces the plan; the items start around the given map centre.
    Q_INVOKABLE void createPlan(const QGeoCoordinate& mapCenterCoord) override;
};
