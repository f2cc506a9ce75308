#include "HealthAndArmingCheckReport.h"

HealthAndArmingCheckReport::HealthAndArmingCheckReport(QObject* parent)
    : QObject(parent)
    , _problemsForCurrentMode(new QmlObjectListModel(this))
    , _problemsForOtherModes(new QmlObjectListModel(this))
{
}

HealthAndArmingCheckReport::~HealthAndArmingCheckReport()
{
    _problemsForCurrentMode->clearAndDeleteContents();
    _problemsForOtherModes->clearAndDeleteContents();
}
