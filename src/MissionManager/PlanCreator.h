#pragma once

#include <QGeoCoordinate>
#include <QObject>
#include <QString>

class MissionController;
class PlanMasterController;

// A ready-made starting point for a new plan, offered in the plan view as a picture with
// a name: createPlan replaces the plan of its master controller, without asking (any
// confirmation is the caller's), with one placed at the centre of the map.
class PlanCreator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name             READ name           CONSTANT)
    Q_PROPERTY(QString imageResource    READ imageResource  CONSTANT)

public:
    PlanCreator(PlanMasterController* planMasterController, QString name, QString imageResource, QObject* parent);

    QString name() const            { return _name; }
    QString imageResource() const   { return _imageResource; }

    Q_INVOKABLE virtual void createPlan(const QGeoCoordinate& mapCenterCoord) = 0;

protected:
    PlanMasterController*   _planMasterController;
    MissionController*      _missionController;
    QString                 _name;
    QString                 _imageResource;
};
