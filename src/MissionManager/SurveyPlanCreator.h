#pragma once

#include "PlanCreator.h"

// A plan that surveys an area: takeoff, the survey, then landing.
class SurveyPlanCreator : public PlanCreator
{
    Q_OBJECT

public:
    SurveyPlanCreator(PlanMasterController* planMasterController, QObject* parent);

    // Replaces the plan; the items start around the given map centre.
    Q_INVOKABLE void createPlan(const QGeoCoordinate& mapCenterCoord) override;
};
