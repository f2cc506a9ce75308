#pragma once

#include "PlanCreator.h"

// A plan that scans a structure: takeoff, the structure scan (its outline drawn next),
// then landing.
class StructureScanPlanCreator : public PlanCreator
{
    Q_OBJECT

public:
    StructureScanPlanCreator(PlanMasterController* planMasterController, QObject* parent);

    // Replaces the plan; the items start around the given map centre.
    Q_INVOKABLE void createPlan(const QGeoCoordinate& mapCenterCoord) override;
};
