#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QObject>

#include <vector>

#include "OrvLoggingCategory.h"
#include "PlanManager.h"

ORV_DECLARE_LOGGING_CATEGORY(RallyPointManagerLog)

class MissionItem;
struct SafePointLandArea;
class Vehicle;

// Moves a vehicle's rally list between the station and the vehicle. The list holds
// the mission rally points the user plans (rally items with param1 1) and one group
// of home land approaches of a VTOL vehicle (a land point, a rally item with param1
// 0, then its loiter-to-altitude approach points); each kind of upload keeps the
// other kind as stored.
class RallyPointManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasHomeLandApproaches READ hasHomeLandApproaches NOTIFY hasHomeLandApproachesChanged)

public:
    explicit RallyPointManager(Vehicle* vehicle);
    ~RallyPointManager() override;

    virtual bool supported() const;
    virtual bool inProgress() const { return _planManager.inProgress(); }
    virtual void loadFromVehicle();
    virtual void sendToVehicle(const QList<QGeoCoordinate>& rgPoints);
    virtual void removeAll();
    virtual QString editorQml() const { return QStringLiteral("qrc:/FirmwarePlugin/RallyPointEditor.qml"); }

    QList<QGeoCoordinate> rallyPoints() const   { return _rallyPoints; }
    bool isController() const                   { return _isController; }
    void setIsController(bool isController)     { _isController = isController; }
    bool loadFinished() const                   { return _loadFinished; }
    bool hasHomeLandApproaches() const          { return _hasHomeLandApproaches; }
    PlanManager* planManager()                  { return &_planManager; }

    // New copies the caller owns.
    QList<MissionItem*> getMissionRallyPointsFromStorage() const;
    QList<MissionItem*> getHomeLandApproachesFromStorage() const;

    void sendHomeLandApproachesToVehicle(const QGeoCoordinate& landCoord, const std::vector<QGeoCoordinate>& loiterCoords,
                                         double loiterRadius, double backTransitionMsl);
    // The land point and one loiter point per approach of a VTOL vehicle's safe area.
    void sendHomeLandApproachesToVehicle(const SafePointLandArea& area);

signals:
    void loadComplete();
    void inProgressChanged(bool inProgress);
    void error(int errorCode, const QString& errorMsg);
    void removeAllComplete(bool error);
    void sendComplete(bool error);
    void hasHomeLandApproachesChanged(bool hasHomeLandApproaches);
    void rallyPointsIdChanged();

private slots:
    void _sendComplete(bool error);
    void _planManagerLoadFailed();
    void _planManagerLoadComplete();
    void _updateHasHomeLandApproaches();

private:
    void _removeAllComplete(bool error);
    void _write(const QList<MissionItem*>& items);
    QList<QGeoCoordinate> _storedMissionRallyPoints() const;

    Vehicle*                _vehicle;
    PlanManager             _planManager;
    QList<QGeoCoordinate>   _rallyPoints;
    QList<QGeoCoordinate>   _rallyPointsToSend;
    bool                    _isController = true;
    bool                    _hasHomeLandApproaches = false;
    bool                    _loadFinished = false;
};
