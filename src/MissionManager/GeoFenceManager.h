#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QObject>

#include "OrvFenceCircle.h"
#include "OrvFencePolygon.h"
#include "OrvLoggingCategory.h"
#include "PlanManager.h"

ORV_DECLARE_LOGGING_CATEGORY(GeoFenceManagerLog)

class QmlObjectListModel;
class Vehicle;

// Moves a vehicle's geofence (inclusion and exclusion polygons and circles and a
// breach return point) between the station and the vehicle, as fence items of the
// MAVLink mission protocol.
class GeoFenceManager : public QObject
{
    Q_OBJECT

public:
    explicit GeoFenceManager(Vehicle* vehicle);
    ~GeoFenceManager() override;

    // Load error codes, given with the error signal beside the plan manager's own.
    enum LoadErrorCode {
        LoadErrorIncompletePolygon = 3,
        LoadErrorUnsupportedCommand = 4,
        LoadErrorBadPolygonItem = 5,
    };

    virtual bool supported() const;
    virtual bool inProgress() const { return _planManager.inProgress(); }
    virtual void loadFromVehicle();
    virtual void sendToVehicle(const QGeoCoordinate& breachReturn, QmlObjectListModel& polygons, QmlObjectListModel& circles);
    virtual void removeAll();
    // Fences may hold polygons on every vehicle this manager serves.
    virtual bool polygonEnabled() const { return true; }

    const QList<OrvFencePolygon>& fencePolygons() const { return _fencePolygons; }
    const QList<OrvFenceCircle>&  fenceCircles() const  { return _fenceCircles; }
    QGeoCoordinate breachReturnPoint() const            { return _breachReturnPoint; }
    bool isController() const                           { return _isController; }
    void setIsController(bool isController)             { _isController = isController; }
    PlanManager* planManager()                          { return &_planManager; }

signals:
    void loadComplete();
    void inProgressChanged(bool inProgress);
    void error(int errorCode, const QString& errorMsg);
    void removeAllComplete(bool error);
    void sendComplete(bool error);
    void fenceIdChanged();

private slots:
    void _sendComplete(bool error);
    void _planManagerLoadComplete();

private:
    void _removeAllComplete(bool error);
    void _sendError(int errorCode, const QString& errorMsg);

    Vehicle*                _vehicle;
    PlanManager             _planManager;
    QList<OrvFencePolygon>  _fencePolygons;
    QList<OrvFenceCircle>   _fenceCircles;
    QGeoCoordinate          _breachReturnPoint;
    bool                    _isController = true;
    QList<OrvFencePolygon>  _pendingPolygons;
    QList<OrvFenceCircle>   _pendingCircles;
    QGeoCoordinate          _pendingBreachReturnPoint;
};
