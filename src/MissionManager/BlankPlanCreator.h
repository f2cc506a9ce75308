#pragma once

#include "PlanCreator.h"

// The empty plan.
class BlankPlanCreator : public PlanCreator
{
    Q_OBJECT

public:
    BlankPlanCreator(PlanMasterController* planMasterController, QObject* parent);

    // Empties the plan as removeAll does; the coordinate is not used.
    Q_INVOKABLE void createPlan(const QGeoCoordinate& mapCenterCoord) override;
};
