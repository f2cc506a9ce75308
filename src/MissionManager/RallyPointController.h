#pragma once

#include <QGeoCoordinate>
#include <QPointer>

#include "OrvLoggingCategory.h"
#include "PlanElementController.h"
#include "QmlObjectListModel.h"

ORV_DECLARE_LOGGING_CATEGORY(RallyPointControllerLog)

class RallyPoint;
class RallyPointManager;
class Vehicle;

// The plan's rally points: positions with an altitude above home that the vehicle may
// fly to instead of its launch point, one of them current in the editor. It reads and
// writes the plan file's "rallyPoints" section and moves the points to and from the
// vehicle through the manager vehicle's RallyPointManager.
class RallyPointController : public PlanElementController
{
    Q_OBJECT
    Q_PROPERTY(QString              editorQml               READ editorQml                                      CONSTANT)
    Q_PROPERTY(QmlObjectListModel*  points                  READ points                                         NOTIFY currentRallyPointChanged)
    Q_PROPERTY(int                  currentRallyPointIndex  READ currentRallyPointIndex                         NOTIFY currentRallyPointIndexChanged)
    Q_PROPERTY(QObject*             currentRallyPoint       READ currentRallyPoint  WRITE setCurrentRallyPoint  NOTIFY currentRallyPointChanged)

public:
    explicit RallyPointController(PlanMasterController* masterController, QObject* parent = nullptr);

    Q_INVOKABLE void addPoint(QGeoCoordinate point);
    Q_INVOKABLE void removePoint(QObject* rallyPoint);

    void setDirty(bool dirty) override;
    void start(bool flyView) override;
    void save(QJsonObject& json) override;
    bool load(const QJsonObject& json, QString& errorString) override;
    void loadFromVehicle() override;
    void removeAll() override;
    bool showPlanFromManagerVehicle() override;
    void offerPlanFromManagerVehicle() override { _managerLoadComplete(); }
    bool supported() const override;
    bool containsItems() const override;
    bool syncInProgress() const override;
    void sendToVehicle() override;
    void removeAllFromVehicle() override;

    QString editorQml() const;
    QmlObjectListModel* points() { return &_points; }
    int currentRallyPointIndex() const { return _currentRallyPointIndex; }
    QObject* currentRallyPoint() const { return _currentRallyPoint; }
    void setCurrentRallyPoint(QObject* rallyPoint);
    bool isEmpty() const { return _points.count() == 0; }

signals:
    void currentRallyPointChanged(QObject* rallyPoint);
    void loadComplete();
    void currentRallyPointIndexChanged();

private slots:
    void _managerLoadComplete();
    void _managerSendComplete(bool error);
    void _managerRemoveAllComplete(bool error);
    void _setFirstPointCurrent();
    void _updateContainsItems();
    void _managerVehicleChanged(Vehicle* managerVehicle);

private:
    void _pointEdited();
    bool _offline() const;
    // A point of the plan: every change of its position, by drag or in the editor's
    // fields, is an edit of the plan.
    void _watchPoint(RallyPoint* point);
    // The plan's points become these (already the controller's children).
    void _replacePoints(const QList<QObject*>& points);

    static constexpr const char* _jsonPointsKey = "points";
    static constexpr int _jsonCurrentVersion = 2;

    // Guarded: a vehicle that goes away takes its managers along before the plan
    // master names the next one.
    QPointer<Vehicle>           _managerVehicle;
    QPointer<RallyPointManager> _rallyPointManager;
    QmlObjectListModel          _points;
    QObject*                    _currentRallyPoint = nullptr;
    bool                        _loadRequested = false;
    int                         _currentRallyPointIndex = -1;
    // An upload is under way: its outcome decides whether the plan is clean, unless
    // the points were edited while it ran.
    bool                        _sendPending = false;
    bool                        _editedDuringSend = false;
};
